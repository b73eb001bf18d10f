/*
 * Tests the cookie-string helpers. MergeCookies folds received cookies into an old cookie string
 * and rewrites both arguments. CookieName takes the trimmed name before the first equals sign.
 * ListHasCookieName and IndexInList search a list of entries, and RemoveDuplicateItems drops
 * repeated items from a separator-joined string. The tables fix the edge cases: blanks, code page
 * 936 full-width ones included, are stripped from entries, a "deleted" value removes the old
 * cookie of that name, and names compare with letter case.
 */
#include "web/cookies.h"

#include <gtest/gtest.h>

namespace tieba {
namespace {

// Code page 936 full-width space (A1 A1) and one Chinese character.
#define WIDE_SPACE "\xA1\xA1"
#define NI "\xC4\xE3"  // 你

struct MergeCase {
  const char* name;
  const char* oldCookies;
  const char* newCookies;
  // Expected return value, which oldCookies must also hold after the call, joined by "; ".
  const char* merged;
  // What newCookies holds after the call: its own entries joined by ";" with no space, blanks
  // stripped.
  const char* newAfter;
};

TEST(MergeCookiesTest, Cases) {
  const MergeCase cases[] = {
      {"received replace and delete", "a=1; b=2; c=3", "b=9; c=deleted", "b=9; a=1",
       "b=9;c=deleted"},
      {"both empty", "", "", "", ""},
      {"nothing received", "x=1", "", "x=1", ""},
      {"nothing old", "", "k=v", "k=v", "k=v"},
      {"spaces inside values are lost", "a=hello world", "", "a=helloworld", ""},
      {"full-width spaces too", "a=" NI WIDE_SPACE "1", "b" WIDE_SPACE "=2", "b=2; a=" NI "1",
       "b=2"},
      {"first old cookie of a name wins", "a=1;a=2", "", "a=1", ""},
      {"received cookies of one name all stay", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
      {"equal received entries kept once", "", "a=1; a=1", "a=1", "a=1;a=1"},
      {"names compare with letter case", "A=1", "a=2", "a=2; A=1", "a=2"},
      {"entry without equals sign", "flag", "", "flag", ""},
      {"entry without equals sign received", "flag", "flag", "flag", "flag"},
      {"DELETED in capitals is a value", "x=1", "x=DELETED", "x=DELETED", "x=DELETED"},
      {"deleted without an old cookie", "a=1", "z=deleted", "a=1", "z=deleted"},
      {"deleted drops the old cookie", "a=1; z=5", "z=deleted", "a=1", "z=deleted"},
      {"bare =deleted entry", "=deleted", "", "", ""},
      {"empty entry survives", "a=1;;b=2", "", "a=1; ; b=2", ""},
      {"trailing separator adds nothing", "a=1;", "", "a=1", ""},
      {"value with further equals signs", "a=b=c", "a=x=y", "a=x=y", "a=x=y"},
      {"name with spaces around it", " a =1", "a=2", "a=2", "a=2"},
      {"old order kept after the received", "c=3; a=1; b=2", "b=0", "b=0; c=3; a=1", "b=0"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Text oldCookies = c.oldCookies;
    Text newCookies = c.newCookies;
    const Text answer = MergeCookies(oldCookies, newCookies);
    EXPECT_EQ(answer, c.merged);
    EXPECT_EQ(oldCookies, c.merged);
    EXPECT_EQ(newCookies, c.newAfter);
  }
}

TEST(CookieNameTest, Cases) {
  EXPECT_EQ(CookieName(" a =1"), "a");
  EXPECT_EQ(CookieName("a=b=c"), "a");
  EXPECT_EQ(CookieName("flag"), "flag");
  EXPECT_EQ(CookieName(WIDE_SPACE "flag "), "flag");
  EXPECT_EQ(CookieName("=v"), "");
  EXPECT_EQ(CookieName(""), "");
  EXPECT_EQ(CookieName(NI "=1"), NI);
}

TEST(CookieListTest, HasNameAndIndex) {
  const TextList list = {"a=1", "B=2", "c", "", "a=1"};
  EXPECT_TRUE(ListHasCookieName(list, "a"));
  EXPECT_TRUE(ListHasCookieName(list, "c"));
  EXPECT_TRUE(ListHasCookieName(list, ""));
  EXPECT_FALSE(ListHasCookieName(list, "b"));
  EXPECT_FALSE(ListHasCookieName({}, "a"));

  // IndexInList counts from 1 and returns the first match: "a=1" is found at 1, not 5, and the
  // empty entry at 4. A miss gives -1, and the match is exact, so "b=2" does not find "B=2".
  EXPECT_EQ(IndexInList(list, "a=1"), 1);
  EXPECT_EQ(IndexInList(list, ""), 4);
  EXPECT_EQ(IndexInList(list, "b=2"), -1);
  EXPECT_EQ(IndexInList({}, ""), -1);
}

TEST(RemoveDuplicateItemsTest, Cases) {
  EXPECT_EQ(RemoveDuplicateItems("a; b; a", "; "), "a; b");
  EXPECT_EQ(RemoveDuplicateItems("a; A; a; b; b", "; "), "a; A; b");
  EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
  EXPECT_EQ(RemoveDuplicateItems("x", "; "), "x");
  // Empty items count as items: the leading one is kept and the later empty one dropped as its
  // duplicate.
  EXPECT_EQ(RemoveDuplicateItems("; a; ; a", "; "), "; a");
  // A trailing separator adds no item, as in the merge table.
  EXPECT_EQ(RemoveDuplicateItems("a,b,a,", ","), "a,b");
  EXPECT_EQ(RemoveDuplicateItems("a--b--a", "--"), "a--b");
}

}  // namespace
}  // namespace tieba
