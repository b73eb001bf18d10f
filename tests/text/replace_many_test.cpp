/*
 * Checks ReplaceMany, which applies up to five find/replacement pairs in order, each pair working
 * on the output of the pairs before it, with the count, start byte and case flag from
 * ReplaceManyArgs applying to each pair by itself. The second test builds the harvest loop on it:
 * TextBetween takes the first name between the img username markers, ReplaceMany blanks every
 * case-folded run of that name, and the loop repeats until TextBetween finds nothing.
 */
#include "text/replace_many.h"

#include <gtest/gtest.h>

#include <string>

#include "text/markers.h"

namespace tieba {
namespace {

TEST(ReplaceMany, PairsCountStartAndCase) {
  struct Case {
    const char* name;
    std::string text;
    ReplaceManyArgs args;
    std::string want;
  };
  // A count of 0 replaces nothing, while -1 or no count replaces all. A start of 0 or below acts
  // as byte 1, and a start past the end changes nothing. Each pair scans once from left to right:
  // "aa" with a→aa gives "aaaa", and "aaa" with aa→x leaves the last a.
  const Case cases[] = {
      {"all", "aXa", {.find1 = "a", .replacement1 = "b"}, "bXb"},
      {"count 1", "aXa", {.count = 1, .find1 = "a", .replacement1 = "b"}, "bXa"},
      {"count given as 0", "aXa", {.count = 0, .find1 = "a", .replacement1 = "b"}, "aXa"},
      {"count -1", "aXa", {.count = -1, .find1 = "a", .replacement1 = "b"}, "bXb"},
      {"start 2", "aaa", {.startPos = 2, .find1 = "a", .replacement1 = "b"}, "abb"},
      {"start past the end", "aaa", {.startPos = 4, .find1 = "a", .replacement1 = "b"}, "aaa"},
      {"start 0", "aaa", {.startPos = 0, .find1 = "a", .replacement1 = "b"}, "bbb"},
      {"start -3", "aaa", {.startPos = -3, .find1 = "a", .replacement1 = "b"}, "bbb"},
      {"folded by default", "Ab ab", {.find1 = "AB", .replacement1 = "x"}, "x x"},
      {"case-sensitive",
       "Ab ab",
       {.caseSensitive = true, .find1 = "AB", .replacement1 = "x"},
       "Ab ab"},
      {"later pair sees earlier output",
       "ab",
       {.find1 = "a", .replacement1 = "b", .find2 = "b", .replacement2 = "c"},
       "cc"},
      {"no rescan", "aa", {.find1 = "a", .replacement1 = "aa"}, "aaaa"},
      {"no overlap", "aaa", {.find1 = "aa", .replacement1 = "x"}, "xa"},
      {"empty replacement deletes", "banana", {.find1 = "a", .replacement1 = ""}, "bnn"},
      {"empty first pair, second applies",
       "abc",
       {.find1 = "", .replacement1 = "zz", .find2 = "b", .replacement2 = "B"},
       "aBc"},
      {"empty text", "", {.find1 = "a", .replacement1 = "b"}, ""},
      {"across two characters",
       "\xB0\xA1\xB0\xA1",
       {.find1 = "\xA1\xB0", .replacement1 = "x"},
       "\xB0\xA1\xB0\xA1"},
      {"count limits each pair by itself",
       "aabb",
       {.count = 1, .find1 = "a", .replacement1 = "x", .find2 = "b", .replacement2 = "y"},
       "xayb"},
      {"all five pairs in order",
       "1",
       {.find1 = "1",
        .replacement1 = "2",
        .find2 = "2",
        .replacement2 = "3",
        .find3 = "3",
        .replacement3 = "4",
        .find4 = "4",
        .replacement4 = "5",
        .find5 = "5",
        .replacement5 = "done"},
       "done"},
      {"start applies to every pair",
       "abab",
       {.startPos = 3, .find1 = "a", .replacement1 = "b", .find2 = "b", .replacement2 = "c"},
       "abcc"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceMany(c.text, c.args), c.want) << c.name;
}

TEST(ReplaceMany, HarvestLoopBlanksEveryCaseVariantOfAName) {
  const std::string left = "img username=\"", right = "\" class";
  const std::string page =
      "<p><img username=\"Tom\" class=\"a\"></p>"
      "<p><img username=\"TOM\" class=\"a\"></p>"
      "<p><img username=\"Ann\" class=\"a\"></p>"
      "<p><img username=\"Tom\" class=\"a\"></p>";
  // The harvest blanks the whole marked run of a found name, case folded.
  std::string blanked = ReplaceMany(page, {.find1 = left + "Tom" + right, .replacement1 = "/////"});
  // Tom and TOM fold together, so three of the four runs become "/////" and the first name left is
  // Ann.
  EXPECT_EQ(CountOccurrences(blanked, "/////", true), 3);
  EXPECT_EQ(TextBetween(blanked, left, right), "Ann");

  // The whole loop: find a name, blank its runs, repeat until none is left.
  std::string text = page;
  std::string names;
  // guard stops the loop after ten passes, even if a name's runs are still in the text after
  // blanking.
  for (int guard = 0; guard < 10; ++guard) {
    std::string name = TextBetween(text, left, right);
    if (name.empty()) break;
    names += name + "\n";
    // Blanking the whole marked run, not just the name, means the next TextBetween starts at a
    // left marker of a poster not seen yet.
    text = ReplaceMany(text, {.find1 = left + name + right, .replacement1 = "/////"});
  }
  // TOM is never reported, because it was blanked together with Tom in the first pass.
  EXPECT_EQ(names, "Tom\nAnn\n");
}

}  // namespace
}  // namespace tieba
