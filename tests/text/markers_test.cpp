/*
 * Table-driven checks pin down three marker helpers on code page 936 text. CountOccurrences counts
 * non-overlapping matches, TextBeforeMarker returns everything from byte 1 up to a marker found
 * from startPos, and TextBetween returns what lies between a left marker and the first right
 * marker after it. Every case steps over two-byte characters, so a marker that straddles two
 * characters or starts on a second byte is never matched, while 0x80 and 0xFF stand alone. The
 * last test walks a page poster by poster, using TextLength of the first run as the next startPos.
 */
#include "text/markers.h"

#include <gtest/gtest.h>

#include <string>

namespace tieba {
namespace {

// Harvest markers: img username=" and " class.
const std::string kLeft = "img username=\"";
// kRight begins with the quote that closes a name, so a name ending in a lead byte, 0x80 or 0xFF
// checks whether that quote is claimed by the byte before it.
const std::string kRight = "\" class";

// Worked numbers: in "aaaa" the marker "aa" matches at bytes 1 and 3, and in "aaaaa" the fifth
// byte is left over, so both give 2; an empty text or an empty marker gives 0.
TEST(CountOccurrences, NonOverlappingAndFoldedByDefault) {
  struct Case {
    const char* name;
    std::string text, marker;
    bool caseSensitive;
    int want;
  };
  // In B0 A1 B0 A1 the bytes A1 B0 span two characters and are not counted; in B0 'a' 'a' the
  // first 'a' is B0's second byte, leaving one match.
  const Case cases[] = {
      {"no overlap", "aaaa", "aa", false, 2},
      {"odd rest", "aaaaa", "aa", false, 2},
      {"empty text", "", "a", false, 0},
      {"empty marker", "abc", "", false, 0},
      {"folded", "HTTP://x/", "http://", false, 1},
      {"case-sensitive", "HTTP://x/", "http://", true, 0},
      {"mixed case, folded", "http://a http://b HTTP://c", "Http://", false, 3},
      {"across two characters", "\xB0\xA1\xB0\xA1", "\xA1\xB0", false, 0},
      {"two-byte marker", "\xB0\xA1\xB0\xA1", "\xB0\xA1", true, 2},
      {"marker as a second byte",
       "\xB0"
       "a"
       "a",
       "a", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountOccurrences(c.text, c.marker, c.caseSensitive), c.want) << c.name;
  }
  // With the flag left out the count folds ASCII case, as the false rows above do.
  EXPECT_EQ(CountOccurrences("HTTP://x/", "http://"), 1) << "flag omitted folds";
}

// startPos only moves where the marker search begins, and the answer still starts at byte 1: from
// byte 4 of "a?pn b?pn" the second ?pn at byte 7 is found and "a?pn b" comes back. A negative
// start searches from the beginning, while a missing marker, an empty marker or a start past the
// end gives "".
TEST(TextBeforeMarker, CutsFromByteOneUpToTheMarker) {
  struct Case {
    const char* name;
    std::string text, marker;
    int startPos;
    bool ignoreCase;
    std::string want;
  };
  const Case cases[] = {
      {"page parameter", "/p/7?pn=2", "?pn", 0, false, "/p/7"},
      {"marker at byte 1", "?pn=2", "?pn", 0, false, ""},
      {"missing", "/p/7", "?pn", 0, false, ""},
      {"search from startPos, answer from byte 1", "a?pn b?pn", "?pn", 4, false, "a?pn b"},
      {"negative start", "a?pn b?pn", "?pn", -4, false, "a"},
      {"start past the end", "a?pn", "?pn", 9, false, ""},
      {"empty marker", "abc", "", 0, false, ""},
      {"exact by default", "x?PN", "?pn", 0, false, ""},
      {"ignoring case", "x?PN", "?pn", 0, true, "x"},
      {"across two characters", "\xB0\xA1\xB0\xA1", "\xA1\xB0", 0, false, ""},
      {"after a two-byte character", "\xC4\xE3?pn", "?pn", 0, false, "\xC4\xE3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBeforeMarker(c.text, c.marker, c.startPos, c.ignoreCase), c.want) << c.name;
  }
  EXPECT_EQ(TextBeforeMarker("/p/7?pn=2", "?pn"), "/p/7");
}

TEST(TextBetween, QuoteTokenEmptyMarkersAndBoundaries) {
  struct Case {
    const char* name;
    std::string text, left, right;
    int startPos;
    bool ignoreCase;
    std::string want;
  };
  // A marker may hold this token where the text has a double quote, so "k=" + quote matches k=\"
  // and a bare quote closes the value.
  const std::string quote = "#\xD2\xFD\xBA\xC5";  // #引号
  // An empty right marker yields "", an empty left marker yields the text from byte 1 to the right
  // marker ("ab" even from byte 4 of "abcdc"), and the euro-sign rows show a quote after 0x80 or
  // 0xFF still begins kRight.
  const Case cases[] = {
      {"harvest markers", "<img username=\"ab\" class=\"c\">", kLeft, kRight, 0, false, "ab"},
      {"quote token in both markers", "k=\"v\"", "k=" + quote, quote, 0, false, "v"},
      {"quote token in a harvest marker", "<img username=\"ab\" class", "img username=" + quote,
       quote + " class", 0, false, "ab"},
      {"adjacent markers", "abcd", "b", "c", 0, false, ""},
      {"right marker missing", "abcd", "b", "x", 0, false, ""},
      {"left marker missing", "abcd", "x", "d", 0, false, ""},
      {"left marker ends the text", "abcd", "d", "x", 0, false, ""},
      {"empty right marker", "abcd", "a", "", 0, false, ""},
      {"empty left marker", "abcd", "", "c", 0, false, "ab"},
      {"empty left marker, later start", "abcdc", "", "c", 4, false, "ab"},
      {"empty left marker, start past the end", "abcd", "", "c", 5, false, ""},
      {"empty text", "", "a", "b", 0, false, ""},
      {"cookie", "Set-Cookie: a=1; path=/", "Set-Cookie:", ";", 0, false, " a=1"},
      {"first pair from startPos", "[1][2]", "[", "]", 3, false, "2"},
      {"right marker only after the left one", "]x[y]", "[", "]", 0, false, "y"},
      {"markers do not overlap", "aXa", "a", "a", 0, false, "X"},
      {"exact by default", "<A>v</A>", "<a>", "</a>", 0, false, ""},
      {"ignoring case", "<A>v</A>", "<a>", "</a>", 0, true, "v"},
      {"left marker across two characters",
       "\xB0\xA1\xB0\xA1"
       "x",
       "\xA1\xB0", "x", 0, false, ""},
      {"right marker across two characters", "a\xB0\xA1\xB0\xA1", "a", "\xA1\xB0", 0, false, ""},
      {"two-byte name", "<img username=\"\xC4\xE3\" class", kLeft, kRight, 0, false, "\xC4\xE3"},
      // The right marker's quote must not be taken from the second byte of
      // the name's last character.
      {"right marker after a lead byte", "img username=\"\xC4\" class\" class", kLeft, kRight, 0,
       false, "\xC4\" class"},
      // Code page 936 stores the euro sign as the single byte 0x80, and 0xFF
      // is a byte of its own too: neither takes the quote after it along.
      {"name ending in the euro sign",
       "<img username=\"abc\x80\" class=\"a\"><img username=\"def\" class=\"a\">", kLeft, kRight,
       0, false, "abc\x80"},
      {"name ending in 0xFF", "<img username=\"abc\xFF\" class=\"a\">", kLeft, kRight, 0, false,
       "abc\xFF"},
      {"euro sign before a lead byte", "img username=\"\x80\xC4\" class\" class", kLeft, kRight, 0,
       false, "\x80\xC4\" class"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.startPos, c.ignoreCase), c.want) << c.name;
  }
}

TEST(TextBetween, PosterAfterANameEndingInTheEuroSign) {
  // Walking a page poster by poster, as the harvest does: "def" must not be
  // swallowed by the name before it.
  const std::string page = "img username=\"abc\x80\" class...img username=\"def\" class";
  // The first name keeps its trailing 0x80, because that byte stands alone and the quote after it
  // starts kRight.
  EXPECT_EQ(TextBetween(page, kLeft, kRight), "abc\x80");
  // Both closing runs are counted, the first one right after 0x80, so none is absorbed by the byte
  // before it.
  EXPECT_EQ(CountOccurrences(page, kRight, true), 2);
  // The first run is 25 bytes long, so the search restarts at byte 25, its last byte, which skips
  // the first left marker and reaches the second poster.
  const int second = TextLength("img username=\"abc\x80\" class");
  EXPECT_EQ(TextBetween(page, kLeft, kRight, second), "def");
}

}  // namespace
}  // namespace tieba
