#include "app/cli/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tieba {
namespace {

TEST(EscapeControlsTest, ControlCharactersAndBackslashesBecomeEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain name_2008", "plain name_2008"},
      {"\u5f20\u4e09 \u20ac", "\u5f20\u4e09 \u20ac"},  // 张三 €: untouched
      {"two\r\nlines", "two\\r\\nlines"},
      {"a\tb", "a\\tb"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {std::string("\x00\x01\x1f", 3), "\\x00\\x01\\x1f"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      // An escape read back is never mistaken for the character it stands for.
      {"\\x1b", "\\\\x1b"},
      // The C1 controls U+0080 (PAD), U+0085 (NEL) and U+009B (CSI).
      {"\u0080\u0085x\u009b31m", "\\x80\\x85x\\x9b31m"},
      // U+00A0 and U+00C2 are no controls; neither is a stray C2 at the end.
      {"\u00a0\u00c2\xc2", "\u00a0\u00c2\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeControls(c.in), c.out);
  }
}

TEST(EscapeControlsTest, InJsonTheSameCharactersBecomeJsonEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"n":"plain \\ \n"})", R"({"n":"plain \\ \n"})"},  // JSON's own escapes stay
      {"{\"n\":\"del\x7f\"}", R"({"n":"del\u007f"})"},
      {"{\"n\":\"\u0080\u0085x\u009b31m\"}", R"({"n":"\u0080\u0085x\u009b31m"})"},
      {"{\"n\":\"\u00a0\u00c2\"}", "{\"n\":\"\u00a0\u00c2\"}"},
      {"\xc2", "\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeControlsInJson(c.in), c.out);
  }
}

}  // namespace
}  // namespace tieba
