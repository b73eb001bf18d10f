#include "harvest/harvest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/name_tags.h"
#include "tests/harvest/rewrite_reference.h"

namespace tieba {
namespace {

std::vector<Text> Names(std::string_view page) {
  std::vector<Text> names;
  HarvestNames(page, [&](const Text& name) { names.push_back(name); });
  return names;
}

std::string Tag(std::string_view name) {
  return "<img username=\"" + std::string(name) + "\" class=\"\" src=\"a.png\">";
}

constexpr const char* kL = "img username=\"";
constexpr const char* kR = "\" class";

struct NamesCase {
  const char* what;
  std::string page;
  std::vector<Text> names;
  bool plain;  // whether one pass over the page reads it without the rewriting loop
};

// Every case is read three ways: by HarvestNames, by the rewriting loop it
// replaced, and by the one-pass reading when that calls the page plain.
TEST(HarvestNamesTest, ReadsEveryPageAsTheRewritingLoopDoes) {
  const NamesCase cases[] = {
      {"order and duplicates", Tag("abc") + "<p>x</p>" + Tag("d") + Tag("abc"), {"abc", "d"}, true},
      {"ASCII case variants blank together, first spelling wins",
       Tag("Tom") + Tag("TOM") + Tag("tom"),
       {"Tom"},
       true},
      {"an empty name adds nothing and the page goes on",
       Tag("") + Tag("abc") + Tag(""),
       {"abc"},
       true},
      {"a left marker without a right one ends the page",
       Tag("a") + "<img username=\"b\" src=\"x\">" + Tag("c").substr(0, 20),
       {"a"},
       false},
      {"a left marker without a right one, last on the page",
       Tag("a") + "<img username=\"b\" src=\"x\">",
       {"a"},
       true},
      {"markers at the very edges of the page", "img username=\"edge\" class", {"edge"}, true},
      {"code page 936 names",
       Tag("\xD5\xC5\xC8\xFD") + Tag("\xC0\xEE\xCB\xC4"),
       {"\xD5\xC5\xC8\xFD", "\xC0\xEE\xCB\xC4"},
       true},
      {"a left marker that starts inside a two-byte character is not a marker",
       "\xB0" + std::string(kL) + "hidden" + kR + Tag("seen"),
       {"seen"},
       true},
      {"a right marker that starts inside a two-byte character does not close the tag",
       std::string(kL) + "\xB0\" class" + kR + Tag("x"),
       {"\xB0\" class", "x"},
       true},
      {"a second byte never folds: two names",
       Tag("\xB0"
           "A") +
           Tag("\xB0"
               "a"),
       {"\xB0"
        "A",
        "\xB0"
        "a"},
       true},
      // 胡進 (BA FA DF 4D) and 胡適 (BA FA DF 6D) are two posters; Tom and TOM one.
      {"names apart only in a second byte's case are two, ASCII case variants one",
       Tag("\xBA\xFA\xDF\x4D") + Tag("Tom") + Tag("\xBA\xFA\xDF\x6D") + Tag("TOM") +
           Tag("\xBA\xFA\xDF\x4D") + Tag("tom\xBA\xFA\xDF\x4D") + Tag("TOM\xBA\xFA\xDF\x4D") +
           Tag("Tom\xBA\xFA\xDF\x6D"),
       {"\xBA\xFA\xDF\x4D", "Tom", "\xBA\xFA\xDF\x6D", "tom\xBA\xFA\xDF\x4D",
        "Tom\xBA\xFA\xDF\x6D"},
       true},
      {"a letter after a pair is a character of its own",
       Tag("\xB0\xB0"
           "A") +
           Tag("\xB0\xB0"
               "a"),
       {"\xB0\xB0"
        "A"},
       true},
      {"a right marker overlapping the left one's quote",
       std::string(kL) + " class" + kR,
       {" class"},
       true},
      {"a blank as a name", Tag("/////") + Tag("a") + Tag("/////"), {"/////", "a"}, true},
      {"a case-variant tag is never read but is blanked with its name",
       std::string("IMG USERNAME=\"Zed\" CLASS ") + Tag("zed") + "IMG USERNAME=\"x\" class",
       {"zed"},
       true},
      {"a name that holds a left marker swallows the tag inside it",
       std::string(kL) + kL + "x" + kR + Tag("x"),
       {"img username=\"x", "x"},
       false},
      {"an exact left marker closed only by a case variant reads on to the next exact one",
       std::string(kL) + "a\" CLASS>" + Tag("b") + Tag("a\" CLASS><img username=\"b"),
       {"a\" CLASS><img username=\"b"},
       false},
      {"a long name blanks two plain tags elsewhere at once",
       std::string(kL) + "a\" CLASS> <img username=\"b" + kR + " " + kL + "a" + kR + "> <" + kL +
           "b" + kR,
       {"a\" CLASS> <img username=\"b"},
       false},
      {"a case-variant tag left open takes in the next tag's left marker",
       std::string("IMG USERNAME=\"a ") + Tag("b") + Tag("c"),
       {"b", "c"},
       false},
      {"no markers at all", "<html><body>nothing here</body></html>", {}, true},
      {"an empty page", "", {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reference::NamesByRewriting(c.page), c.names) << c.what;
    EXPECT_EQ(Names(c.page), c.names) << c.what;
    const NameTags tags = ReadNameTags(c.page);
    EXPECT_EQ(tags.plain, c.plain) << c.what;
    if (tags.plain) {
      EXPECT_EQ(std::vector<Text>(tags.names.begin(), tags.names.end()), c.names) << c.what;
    }
  }
}

TEST(HarvestNamesTest, OnePassFoldsNamesByHowThePageBytesMakeCharacters) {
  // "\xE4\xBD\xA0" is one UTF-8 character: the letter after it is a character
  // of its own. Read as code page 936, A0 41 and A0 61 are two characters.
  const std::string utf8Page = Tag("\xE4\xBD\xA0"
                                   "A") +
                               Tag("\xE4\xBD\xA0"
                                   "a");
  auto names = [](std::string_view page, CharBytes bytes) {
    const NameTags tags = ReadNameTags(page, bytes);
    return std::vector<Text>(tags.names.begin(), tags.names.end());
  };
  EXPECT_EQ(names(utf8Page, CharBytes::kAsciiAlone), std::vector<Text>{"\xE4\xBD\xA0"
                                                                       "A"});
  EXPECT_EQ(names(utf8Page, CharBytes::kCodePage936), (std::vector<Text>{"\xE4\xBD\xA0"
                                                                         "A",
                                                                         "\xE4\xBD\xA0"
                                                                         "a"}));
}

TEST(HarvestNamesTest, NamesAreCutAtTheFirstRightMarker) {
  // Only the tag run that carried the name is blanked; text that merely
  // contains the name stays, so a longer name that starts alike is still found.
  EXPECT_EQ(Names(Tag("ab") + "ab" + Tag("abc") + Tag("ab")), (std::vector<Text>{"ab", "abc"}));
}

TEST(HarvestNamesTest, APageTooBigToRewriteIsReadTagByTag) {
  // Every tag is closed by a case variant before its exact right marker, so
  // the page is not plain; rewriting it once per name would cost the page size
  // times 40,000. Each exact tag's name runs on to its exact right marker,
  // which is also what the rewriting loop would list.
  std::string page;
  std::vector<Text> expected;
  for (int i = 0; i < 40000; ++i) {
    const std::string name = "u" + std::to_string(i) + "\" CLASS";
    page += "<" + std::string(kL) + name + kR + ">";
    expected.push_back(name);
  }
  EXPECT_FALSE(ReadNameTags(page).plain);
  EXPECT_EQ(Names(page), expected);
}

TEST(TitleTextTest, TheTitleAsEachKindOfPageBytesMakesCharacters) {
  const struct {
    const char* page;
    CharBytes bytes;
    const char* title;
  } cases[] = {
      {"<TITLE lang=zh>t</title>", CharBytes::kCodePage936, "t"},
      {"<title>a</TITLE><title>b</title>", CharBytes::kAsciiAlone, "a"},
      // After a lead byte the '<' is its second byte in code page 936.
      {"\xB0<title>t</title>", CharBytes::kCodePage936, ""},
      {"\xB0<title>t</title>", CharBytes::kAsciiAlone, "t"},
      {"<title>t", CharBytes::kCodePage936, ""},
      {"<title", CharBytes::kAsciiAlone, ""},
      {"<titl>t</title>", CharBytes::kAsciiAlone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(TitleText(c.page, c.bytes), c.title);
  }
}

}  // namespace
}  // namespace tieba
