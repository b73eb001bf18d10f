#include "text/scan.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace tieba {
namespace {

TEST(ScanTest, BeginsCharacterStepsFromTheStartOfTheText) {
  // The characters of "a\xB0\xA1\xB0\x22\x22\xC4" are a, B0A1, B0", ", C4:
  // they begin at 0, 1, 3, 5 and 6; the end, 7, counts too.
  const std::string t = "a\xB0\xA1\xB0\"\"\xC4";
  const bool begins[] = {true, true, false, true, false, true, true, true};
  for (std::size_t pos = 0; pos <= t.size(); ++pos) {
    EXPECT_EQ(BeginsCharacter(t, pos), begins[pos]) << pos;
  }
  EXPECT_FALSE(BeginsCharacter(t, t.size() + 1));
}

TEST(ScanTest, BeginsCharacterAgreesWithReplaceText) {
  // ReplaceText replaces a one-byte needle only where a character begins.
  const std::string t = "\xB0i\xB0\xB0i\xB0\xB1\xB2i i\xFFi\x80i";
  const std::string replaced = ReplaceText(t, "i", "X");
  for (std::size_t pos = 0; pos < t.size(); ++pos) {
    if (t[pos] != 'i') continue;
    EXPECT_EQ(replaced[pos] == 'X', BeginsCharacter(t, pos)) << pos;
  }
}

TEST(ScanTest, FoldingComparesAndHashesEveryByteWithAsciiCaseFolded) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Tom", "tOM", true},
      {"\xB0"
       "A",
       "\xB0"
       "a",
       true},                           // a second byte folds too
      {"\xC4\xE3", "\xC4\xC3", false},  // bytes of 0x80 and more never fold
      {"a", "ab", false},
      {"", "", true},
      {"[", "{", false},  // 0x5B and 0x7B are not letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFoldingAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
    if (c.equal) {
      EXPECT_EQ(HashFoldingAscii(c.a), HashFoldingAscii(c.b)) << c.a;
    }
  }
}

}  // namespace
}  // namespace tieba
