#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace tieba {
namespace {

// Code page 936 bytes of a few characters.
#define NI "\xC4\xE3"              // 你
#define HAO "\xBA\xC3"             // 好
#define MEN "\xC3\xC7"             // 们
#define SHI "\xCA\xC0"             // 世
#define JIE "\xBD\xE7"             // 界
#define QUOTE "#\xD2\xFD\xBA\xC5"  // #引号
#define FWSP "\xA1\xA1"              // U+3000, the ideographic (full-width) space

constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexObjectTest, NothingBeforeTheFirstSearch) {
  // Before any Search, every query answers empty or zero.
  RegexObject re;
  int position = 7;
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_EQ(re.SubMatchCount(), 0);
  EXPECT_EQ(re.GetPattern(), "");
  EXPECT_EQ(re.ReplaceMatches("x"), "");
  EXPECT_EQ(re.MatchText(1, &position), "");
  // -2 is the position reported for a match that does not exist.
  EXPECT_EQ(position, -2);
  EXPECT_EQ(re.SubMatchText(1, 1), "");
  re.NoOperation();
}

struct SearchCase {
  // One Search call: its pattern, subject and three flags, and the match texts expected in order.
  const char* name;
  const char* pattern;
  const char* subject;
  bool caseSensitive;
  bool multiline;
  bool global;
  std::vector<std::string> matches;
};

TEST(RegexObjectTest, SearchFlags) {
  // A Search with only pattern and subject uses false, true, true for these flags, as the first
  // case shows.
  const SearchCase cases[] = {
      {"defaults ignore case and collect all",
       "abc",
       "xABCxabc",
       false,
       true,
       true,
       {"ABC", "abc"}},
      {"case sensitive", "abc", "xABCxabc", true, true, true, {"abc"}},
      {"not global stops at the first", "abc", "xABCxabc", false, true, false, {"ABC"}},
      {"no match", "q", "xABCxabc", false, true, true, {}},
      {"multiline anchors",
       "^\\w+$",
       "one\ntwo\r\nthree",
       false,
       true,
       true,
       {"one", "two", "three"}},
      {"single-line anchors", "^\\w+$", "one\ntwo", false, false, true, {}},
      {"dollar only at the very end", "b$", "ab\n", false, false, true, {}},
      {"dot stops at CR and LF", "a.+", "abc\rabd\nae", false, true, true, {"abc", "abd", "ae"}},
      {"case folding of ASCII only in classes",
       "[a-c]+",
       "ABCabcxyz",
       false,
       true,
       true,
       {"ABCabc"}},
      {"white space includes the ideographic space",
       "\\s+",
       "a" FWSP "b \t",
       false,
       true,
       true,
       {FWSP, " \t"}},
      {"not white space", "[^\\s]+", "a" FWSP NI, false, true, true, {"a", NI}},
      {"empty class", "[]", "abc", false, true, true, {}},
      {"negated empty class crosses lines", "a[^]b", "a\nb", false, true, true, {"a\nb"}},
  };
  for (const SearchCase& c : cases) {
    // Search answers true whenever the pattern compiles, even if nothing matched.
    SCOPED_TRACE(c.name);
    RegexObject re;
    ASSERT_TRUE(re.Search(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global));
    ASSERT_EQ(re.MatchCount(), static_cast<int>(c.matches.size()));
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
      EXPECT_EQ(re.MatchText(static_cast<int>(i) + 1), c.matches[i]);
    }
    EXPECT_EQ(re.MatchText(0), "");
    EXPECT_EQ(re.MatchText(re.MatchCount() + 1), "");
  }
}

TEST(RegexObjectTest, NoMatchStillAnswersTrue) {
  // "(z)" compiles but finds nothing. The group count is 0 as well, and ReplaceMatches hands back
  // the subject unchanged.
  RegexObject re;
  ASSERT_TRUE(re.Search("(z)", "abc"));
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_EQ(re.SubMatchCount(), 0);
  EXPECT_EQ(re.MatchText(1), "");
  EXPECT_EQ(re.SubMatchText(1, 1), "");
  EXPECT_EQ(re.ReplaceMatches("x"), "abc");
}

TEST(RegexObjectTest, RejectedPatternFailsQuietly) {
  // A rejected pattern makes Search return false and clears the previous results. GetPattern still
  // shows the rejected pattern.
  RegexObject re;
  ASSERT_TRUE(re.Search("a", "a"));
  EXPECT_FALSE(re.Search("(ab", "ab"));
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_EQ(re.SubMatchCount(), 0);
  EXPECT_EQ(re.MatchText(1), "");
  EXPECT_EQ(re.ReplaceMatches("x"), "");
  EXPECT_EQ(re.GetPattern(), "(ab");
  // The object stays usable.
  EXPECT_TRUE(re.Search("b", "ab"));
  EXPECT_EQ(re.MatchCount(), 1);
}

TEST(RegexObjectTest, QuoteMarkerExpansion) {
  // The sixth argument turns each QUOTE marker into a double quote before compiling, and
  // GetPattern shows the expanded form. Without it the marker stays literal, so the same subject
  // gives no match.
  RegexObject re;
  const std::string pattern = "k=" QUOTE "(\\w+)" QUOTE;
  ASSERT_TRUE(re.Search(pattern, "k=\"v1\"", false, true, true, true));
  EXPECT_EQ(re.GetPattern(), "k=\"(\\w+)\"");
  EXPECT_EQ(re.SubMatchText(1, 1), "v1");

  ASSERT_TRUE(re.Search(pattern, "k=\"v1\""));
  EXPECT_EQ(re.GetPattern(), pattern);
  EXPECT_EQ(re.MatchCount(), 0);
}

TEST(RegexObjectTest, SubMatches) {
  // SubMatchText takes a 1-based match number, then a 1-based group number. Out-of-range numbers
  // give empty text.
  RegexObject re;
  ASSERT_TRUE(re.Search("(a)|(b)", "xb a"));
  ASSERT_EQ(re.MatchCount(), 2);
  EXPECT_EQ(re.SubMatchCount(), 2);
  int position = 0;
  // Group 1 took no part in the first match.
  EXPECT_EQ(re.SubMatchText(1, 1, &position), "");
  EXPECT_EQ(position, -2);
  // In the second match "b" sits at byte 1 of "xb a", and in the first match "a" sits at byte 3.
  EXPECT_EQ(re.SubMatchText(1, 2, &position), "b");
  EXPECT_EQ(position, 1);
  EXPECT_EQ(re.SubMatchText(2, 1, &position), "a");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(re.SubMatchText(2, 2), "");
  EXPECT_EQ(re.SubMatchText(1, 0), "");
  EXPECT_EQ(re.SubMatchText(1, 3), "");
  EXPECT_EQ(re.SubMatchText(3, 1), "");

  // A group that matched the empty text is there, at its place.
  ASSERT_TRUE(re.Search("x(y*)z", "--xz"));
  // "--xz": x is at byte 2, so the empty y* group starts at byte 3. Its position is set, unlike
  // the -2 of a group that took no part.
  EXPECT_EQ(re.SubMatchText(1, 1, &position), "");
  EXPECT_EQ(position, 3);
}

struct HeadCase {
  // The matches field is the expected MatchCount. The charset field is the text of group 1 in the
  // first match, or empty when there is none.
  const char* name;
  const char* head;
  int matches;
  const char* charset;
};

TEST(RegexObjectTest, CharsetDeclarations) {
  const HeadCase cases[] = {
      {"upper-case tag, quoted content", "<META CONTENT='text/html; charset=UTF-8'>", 1, "UTF-8"},
      {"quote taken by the optional character", "<meta charset='gbk'>", 1, "gbk"},
      {"double quote", "<meta charset=\"big5\">", 1, "big5"},
      {"nearest charset on the line", "<meta a='charset=x1' charset=y2>", 1, "x1"},
      {"tag and declaration on different lines", "<meta http-equiv='c'\ncontent='charset=gbk'>", 0,
       ""},
      {"after a CRLF line", "<html>\r\n<meta charset=utf-8>\r\n", 1, "utf-8"},
      {"Chinese title before it",
       "<title>" NI HAO "</title><meta content=\"text/html; charset=gb2312\"/>", 1, "gb2312"},
      {"two declarations", "<meta charset=a1>\n<meta charset=b2>", 2, "a1"},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject re;
    ASSERT_TRUE(re.Search(kCharsetPattern, c.head));
    // With two declarations both are counted, but only the first one's group is checked.
    EXPECT_EQ(re.MatchCount(), c.matches);
    EXPECT_EQ(re.SubMatchText(1, 1), c.charset);
  }
}

TEST(RegexObjectTest, CharsetAfterTwoByteCharactersCutHead) {
  // The head is cut at 1024 bytes, which can split a two-byte character.
  std::string head = "<meta charset=utf-8>";
  while (head.size() < 1023) head += NI;
  head.resize(1024);
  RegexObject re;
  ASSERT_TRUE(re.Search(kCharsetPattern, head));
  // The declaration at the start is still found with a run of two-byte characters after it.
  EXPECT_EQ(re.SubMatchText(1, 1), "utf-8");
}

TEST(RegexObjectTest, PositionOfSingleByteMatch) {
  RegexObject re;
  ASSERT_TRUE(re.Search("abc", "xxabc"));
  int position = -1;
  // Positions are byte offsets: "abc" starts at byte 2 of "xxabc". Asking past the last match
  // gives empty text and -2.
  EXPECT_EQ(re.MatchText(1, &position), "abc");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(re.MatchText(2, &position), "");
  EXPECT_EQ(position, -2);
}

struct PositionCase {
  // Expected byte offsets of every match, in order.
  const char* name;
  const char* pattern;
  std::string subject;
  std::vector<int> positions;
};

// Positions are byte offsets into the code page 936 subject; a search for the
// match text from the UTF-16 index would land on an earlier equal text.
TEST(RegexObjectTest, PositionsAfterTwoByteCharacters) {
  const PositionCase cases[] = {
      {"second equal match", "abc", NI NI NI NI "abc abc", {8, 12}},
      {"letter case ignored", "abc", NI HAO NI HAO "ABC abc", {8, 12}},
      {"two-byte match", HAO, NI HAO "a" HAO, {2, 5}},
      {"empty matches", "^", NI "\n" HAO "\n", {0, 3, 6}},
      {"lone lead byte at the end", "c", "abc\xC4", {2}},
      {"invalid trail byte", "abc", "\x81 abc", {2}},
      {"byte that is no character",
       "abc",
       "\xFF"
       "abc" NI "abc",
       {1, 6}},
      {"euro sign",
       "abc",
       "\x80"
       "abc",
       {1}},
      // 0x80 and 0xFF are one character each, so the quote after them is one
      // too and the conversion of the subject lines up in one go.
      {"quote after the euro sign", "\"(\\w)", "abc\x80\"d" NI "\"e", {4, 8}},
      {"quote after 0xFF", "\"(\\w)", "abc\xFF\"d" NI "\xFF\"e", {4, 9}},
      {"euro sign as a match", "\\u20ac" NI, "a\x80\x80" NI, {2}},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject re;
    ASSERT_TRUE(re.Search(c.pattern, c.subject));
    ASSERT_EQ(re.MatchCount(), static_cast<int>(c.positions.size()));
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      int position = -1;
      // Position starts at -1, so a call that never set it fails the comparison.
      const Text text = re.MatchText(static_cast<int>(i) + 1, &position);
      EXPECT_EQ(position, c.positions[i]) << "match " << i + 1;
      // The bytes of the subject at the reported offset must equal the match text, which proves
      // the offset points at this match and not at an earlier equal one.
      EXPECT_TRUE(CompareText(c.subject.substr(position, text.size()), text) == 0)
          << "match " << i + 1;
    }
  }

  RegexObject re;
  // Bytes: 4 for two characters, 5 for "abbc ", 4 more, so the second "abc" starts at byte 13 and
  // its "b" group at 14.
  ASSERT_TRUE(re.Search("a(b+)c", NI HAO "abbc " SHI JIE "abc"));
  int position = -1;
  EXPECT_EQ(re.SubMatchText(2, 1, &position), "b");
  EXPECT_EQ(position, 14);
}

TEST(RegexObjectTest, EmptyMatchesAdvanceOneCharacter) {
  RegexObject re;
  // "a*" on "baaac" gives an empty match at 0, "aaa" at 1, an empty one at 4 before "c" and
  // another at the end, 5.
  ASSERT_TRUE(re.Search("a*", "baaac"));
  ASSERT_EQ(re.MatchCount(), 4);
  const char* expected[] = {"", "aaa", "", ""};
  const int positions[] = {0, 1, 4, 5};
  for (int i = 0; i < 4; ++i) {
    int position = -1;
    EXPECT_EQ(re.MatchText(i + 1, &position), expected[i]);
    EXPECT_EQ(position, positions[i]);
  }

  // Over two two-byte characters the empty matches fall at 0, 2 and 4. Each step moves over a
  // whole character, not a single byte.
  ASSERT_TRUE(re.Search("x*", NI HAO));
  EXPECT_EQ(re.MatchCount(), 3);
  int position = -1;
  re.MatchText(3, &position);
  EXPECT_EQ(position, 4);

  // An empty pattern on an empty subject still counts one empty match.
  ASSERT_TRUE(re.Search("", ""));
  EXPECT_EQ(re.MatchCount(), 1);
}

TEST(RegexObjectTest, ReplaceMatches) {
  RegexObject re;
  ASSERT_TRUE(re.Search("a", "banana"));
  EXPECT_EQ(re.ReplaceMatches("o"), "bonono");
  // With no argument the replacement is empty, so the matches are removed.
  EXPECT_EQ(re.ReplaceMatches(), "bnn");
  ASSERT_TRUE(re.Search("a", "banana", false, true, false));
  // With global off only the first "a" is replaced.
  EXPECT_EQ(re.ReplaceMatches("o"), "bonana");
  ASSERT_TRUE(re.Search("(\\w+)@(\\w+)", "tom@x, " NI "@y"));
  // $2 and $1 are groups, $& is the whole match and $$ is one dollar sign. $3 names no group and a
  // lone "$" has nothing after it, so both stay as written. The two-byte match after the comma is
  // replaced too.
  EXPECT_EQ(re.ReplaceMatches("$2 at $1 ($&) $$ $3 $"), "x at tom (tom@x) $ $3 $, " NI "@y");
  ASSERT_TRUE(re.Search("b", "abc"));
  // $` is the text before the match and $' the text after it, so "b" in "abc" becomes "[a|c]".
  EXPECT_EQ(re.ReplaceMatches("[$`|$']"), "a[a|c]c");
  ASSERT_TRUE(re.Search("a*", "baaac"));
  // Each of the four matches from the "a*" search above gives one "-". Empty matches insert one
  // and "aaa" is replaced by one.
  EXPECT_EQ(re.ReplaceMatches("-"), "-b--c-");
  ASSERT_TRUE(re.Search(HAO, NI HAO SHI HAO));
  EXPECT_EQ(re.ReplaceMatches(JIE), NI JIE SHI JIE);
}

TEST(RegexObjectTest, CopiesShareResultsAndSearchApart) {
  // A copy starts with the original's results. A Search on the copy changes only the copy.
  RegexObject original;
  ASSERT_TRUE(original.Search("(b)", "abcb"));
  RegexObject copy(original);
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.SubMatchText(2, 1), "b");
  ASSERT_TRUE(copy.Search("c", "abcb"));
  EXPECT_EQ(copy.MatchCount(), 1);
  EXPECT_EQ(original.MatchCount(), 2);
  EXPECT_EQ(original.GetPattern(), "(b)");

  RegexObject assigned;
  assigned = original;
  EXPECT_EQ(assigned.MatchText(1), "b");
  // A moved-to object keeps the results of the object it came from.
  RegexObject moved(std::move(assigned));
  EXPECT_EQ(moved.MatchCount(), 2);
}

// Subjects of 1 MiB: the engine's limits turn runaway matching into a failed
// Search; nothing may crash.
TEST(RegexObjectTest, MebibyteSubjects) {
  constexpr std::size_t kSize = 1 << 20;
  RegexObject re;

  std::string ab;
  while (ab.size() < kSize) ab += "ab";
  // One backtracking point per character.
  ASSERT_TRUE(re.Search("(a|b)*", ab));
  // The whole 1 MiB is one match. The last repeat of the group took the final "b".
  EXPECT_EQ(re.MatchText(1).size(), kSize);
  EXPECT_EQ(re.SubMatchText(1, 1), "b");

  // Exponential backtracking hits the match limit.
  const std::string as(kSize, 'a');
  EXPECT_FALSE(re.Search("(a+)+b", as));
  EXPECT_EQ(re.MatchCount(), 0);

  // A declaration at the end of a 1 MiB line.
  std::string page = "<meta " + std::string(kSize, 'x') + " charset=utf-8>";
  ASSERT_TRUE(re.Search(kCharsetPattern, page));
  EXPECT_EQ(re.SubMatchText(1, 1), "utf-8");

  // Many small matches over two-byte text.
  std::string chinese;
  while (chinese.size() < kSize) chinese += NI HAO "ab";
  ASSERT_TRUE(re.Search("b", chinese));
  EXPECT_EQ(re.MatchCount(), static_cast<int>(kSize / 6) + 1);
  int position = -1;
  re.MatchText(re.MatchCount(), &position);
  // The string ends with a block's "b", so the last match is the final byte.
  EXPECT_EQ(position, static_cast<int>(chinese.size()) - 1);
}

// --- Differential check against Node.js's RegExp -------------------------

struct DiffCase {
  // The defaults match those of Search, so a case names only the flags it changes.
  const char* pattern;
  const char* subject;
  bool caseSensitive = false;
  bool multiline = true;
  bool global = true;
};

const DiffCase kDiffCases[] = {
    {"abc", "xABCxabc"},
    {"abc", "xABCxabc", true},
    {"abc", "xABCxabc", false, true, false},
    {"a.c", "abc a\nc a\rc a-c a" NI "c"},
    {".+", "ab\r\ncd\ref\n"},
    {".*", "ab\ncd"},
    {"^\\w+$", "one\ntwo\r\nthree\rfour"},
    {"^\\w+$", "one\ntwo", false, false},
    {"$", "ab\n", false, false},
    {"b$", "ab\r\ncb\rdb\n"},
    {"^", "a\nb\r\nc"},
    {"$", "a\nb\r\nc"},
    {"^$", "a\n\nb\r\n\r\nc"},
    {"^", "a\n"},
    {"[^x]b", "a\r\nb"},
    {"\\s\\w", "a\r\nb \tc"},
    {"(?:\r|x)\n?", "a\r\nb\rx\n"},
    {"\\w$", "ab\r\ncd\r\n"},
    {"^\\s*$", "a\n  \n\tb"},
    {"a*", "baaac"},
    {"a*?", "aa"},
    {"a+?", "aaa"},
    {"x*", NI HAO "x"},
    {"<a.+?>", "<ab><ac>\n<ad\n>"},
    {"<meta.+?charset=[^\\w]?([-\\w]+)", "<META CONTENT='text/html; charset=UTF-8'>"},
    {"<meta.+?charset=[^\\w]?([-\\w]+)", "<meta charset='gbk'>"},
    {"<meta.+?charset=[^\\w]?([-\\w]+)", "<meta a\ncharset=x>\r\n<meta b charset= y-z_1>"},
    {"[^\\w]", "a-b c_d!" NI},
    {"\\w+", "abc " NI HAO " def_1 \xA3\xC1"},
    {"\\W+", "ab, cd!" NI},
    {"[-\\w]+", "a-b_c d--e"},
    {"\\bfoo\\b", "foo foobar barfoo foo"},
    {"colou?r", "Color colour COLOUR"},
    {"x|yz|z", "axyzbz"},
    {"(a)|b", "ab"},
    {"(a)?b\\1", "b ab aba"},
    {"(a)\\1", "aa aA Aa"},
    {"(a)\\1", "aa aA Aa", true},
    {"(\\w)(\\w)\\2\\1", "abba xyyx abab"},
    {"(\\d+)-(\\d+)", "10-20 3-4"},
    {"(?:ab)+", "ababab abx"},
    {"a(?=b)", "ab ac ab"},
    {"a(?!b)", "ab ac a"},
    {"\\d{2,3}", "1 12 1234 12345"},
    {"a{2}", "aaaaa"},
    {"\\u4f60.", NI HAO NI MEN},
    {"[\\u4e00-\\u9fa5]+", "abc" NI HAO "def" SHI JIE},
    {"\\x41\\x62", "xAbxab"},
    {"\\u12", "u12"},
    {"\\xg", "xg"},
    {NI "+", NI NI "a" NI},
    {"abc" NI, "ABC" NI},
    {"[.]", "a.b"},
    {"[\\]]", "a]b"},
    {"\\.", "a.b"},
    {"(", "a"},
    {"*a", "a"},
    {"[b-a]", "a"},
    // The euro sign (0x80) and 0xFF are one character each.
    {"\"(\\w)", "abc\x80\"d\xFF\"e"},
    {"\\S", "\x80\xFF"},
    // "\s" is ECMAScript's white space, the ideographic space U+3000 (A1 A1)
    // included, also inside classes and negated.
    {"\\s+", "a" FWSP "b \t\v\f\r\nc" NI FWSP},
    {"\\s", "a" FWSP "b", true},
    {"\\S+", "a" FWSP "b" NI FWSP " c\x80"},
    {"\\s\\S\\s", "a" FWSP NI FWSP "b"},
    {"^\\s*$", "a\n" FWSP "\n " FWSP "\t\nb"},
    {"\\u3000", "a" FWSP "b"},
    {"[\\s]+", "a" FWSP " \tb"},
    {"[^\\s]+", "a" FWSP NI " b"},
    {"[\\S]+", "a" FWSP NI " b"},
    {"[^\\S]+", "a" FWSP "\t b"},
    {"[^\\S]", "A" FWSP "a"},
    {"[\\s\\S]+", "a" FWSP "\r\nb"},
    {"[^\\s\\S]", "a b"},
    {"[x\\s]+", "ax" FWSP "x b"},
    {"[^x\\S]+", "ax" FWSP "\t b"},
    {"[\\u00a0\\s]", "a" FWSP},
    // A "-" next to a class escape is a member, not a range.
    {"[\\s-a]+", "x-a " FWSP "y"},
    {"[a-\\s]+", "x-a " FWSP "b"},
    {"[\\S-\\s]+", "a-b"},
    {"[\\d-z]+", "5-z y"},
    {"[\\w-]+", "a-b c"},
    {"[a-c-e]+", "b-d e"},
    // "[]" matches nothing, "[^]" any character, line breaks included.
    {"[]", "abc"},
    {"[^]", "a\nb\r\n"},
    {"a[^]b", "a\nb a\rb aab"},
    {"[^]*", "ab\r\ncd"},
    {"[]|b", "ab"},
    {"[]a]", "a] ]"},
    {"[^]a]", "xa] a"},
    {"x[]*y", "xy xay"},
    {"x[]?y|x[^]{2}", "xy xaay"},
    {"(a[]|b)+", "ab"},
    {"[^]+?", "ab"},
    // "\v" is the vertical tab alone; "[" inside a class is a member.
    {"\\v", "a\vb\nc\f"},
    {"[\\v]", "a\vb\nc"},
    {"[[:alpha:]]+", "a] b:] p"},
    {"[[]", "a[b"},
    // An escaped backslash before "s" is no "\s".
    {"\\\\s", "a\\s b"},
    {"[\\\\s]+", "a\\s b"},
};

// Every UTF-16 unit as \uXXXX, in a JavaScript string literal.
std::string JsString(std::string_view text) {
  std::string out = "\"";
  char buf[8];
  // AnsiToUtf16 decodes the code page 936 bytes, so both sides work on the same characters.
  for (char16_t u : AnsiToUtf16(text)) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
    out += buf;
  }
  return out + "\"";
}

// UTF-16 units as hex, dot-separated: the form both sides print.
std::string HexUnits(std::string_view text) {
  // For example, "ab" gives "61.62". Lower-case hex without padding is also what the script's
  // toString(16) prints.
  std::string out;
  char buf[8];
  for (char16_t u : AnsiToUtf16(text)) {
    if (!out.empty()) out += '.';
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

// The whole match followed by group 1. Where a pattern has no group 1, "$1" stays literal on both
// sides.
constexpr const char* kReplacement = "[$&$1]";

// "E" for a rejected pattern; otherwise the match count, then per match its
// UTF-16 index, its text and its groups ("~" for a group that took no part),
// then the subject with the matches replaced by kReplacement.
//
// The line is built by appending piece after piece: GCC 12 at -O3 reports a
// false -Wrestrict for a literal prepended to a temporary string
// ("," + HexUnits(...)), https://gcc.gnu.org/bugzilla/show_bug.cgi?id=105329.
std::string OurOutcome(const DiffCase& c) {
  RegexObject re;
  // "E" lines up with the script's catch branch for a pattern RegExp rejects.
  if (!re.Search(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global)) return "E";
  std::string out = std::to_string(re.MatchCount());
  for (int i = 1; i <= re.MatchCount(); ++i) {
    int position = -1;
    const Text text = re.MatchText(i, &position);
    out += ' ';
    // The byte offset becomes a UTF-16 index by converting the subject up to it. For example, NI
    // followed by "abc" puts the match at byte 2, which is index 1, as Node's m.index gives.
    out += std::to_string(AnsiToUtf16(std::string_view(c.subject).substr(0, position)).size());
    out += ',';
    out += HexUnits(text);
    for (int g = 1; g <= re.SubMatchCount(); ++g) {
      const Text group = re.SubMatchText(i, g, &position);
      out += ',';
      // A group that took no part (-2) prints "~", as the script prints for undefined.
      out += position == -2 ? std::string("~") : HexUnits(group);
    }
  }
  out += " R";
  out += HexUnits(re.ReplaceMatches(kReplacement));
  return out;
}

// For each case the script prints one line in OurOutcome's form: "E", or the count, then index,
// match and groups for each match, then " R" and the replaced subject. Global cases collect every
// match with matchAll, and other cases use a single exec.
constexpr const char* kNodeScript = R"JS(
const hex = (t) => {
  if (t === undefined) return "~";
  const units = [];
  for (let i = 0; i < t.length; i++) units.push(t.charCodeAt(i).toString(16));
  return units.join(".");
};
for (const [pattern, subject, flags, replacement] of cases) {
  let re;
  try { re = new RegExp(pattern, flags); } catch (e) { console.log("E"); continue; }
  const found = flags.includes("g") ? [...subject.matchAll(re)]
                                    : [re.exec(subject)].filter((m) => m !== null);
  let line = String(found.length);
  for (const m of found) line += " " + [m.index, ...Array.from(m, hex)].join(",");
  re.lastIndex = 0;
  console.log(line + " R" + hex(subject.replace(re, replacement)));
}
)JS";

// A build that cannot run node itself (a Windows build under Wine) compares
// with the answers a run that could saved: TIEBA_NODE_ANSWERS names the file,
// which a run with node writes and a run without node reads.
TEST(RegexObjectTest, AgreesWithNodeRegExp) {
  // When set, this names the answers file. Written when node runs, it is read when node is absent.
  const char* answers = std::getenv("TIEBA_NODE_ANSWERS");
  std::string output;
#ifndef TIEBA_NODE
  // With neither node nor saved answers there is nothing to compare against.
  if (answers == nullptr) GTEST_SKIP() << "node is not installed";
  {
    // The file is read whole and in binary, so its line endings reach getline unchanged.
    std::ifstream file(answers, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << answers;
    output.assign(std::istreambuf_iterator<char>(file), {});
  }
#else
  std::ostringstream script;
  // The cases become a JavaScript array ahead of the script that walks it.
  script << "const cases = [\n";
  for (const DiffCase& c : kDiffCases) {
    // The flags are "g" for global, "i" unless case-sensitive and "m" for multiline, matching the
    // order Search takes them.
    std::string flags = c.global ? "g" : "";
    if (!c.caseSensitive) flags += "i";
    if (c.multiline) flags += "m";
    script << "[" << JsString(c.pattern) << ", " << JsString(c.subject) << ", \"" << flags << "\", "
           << JsString(kReplacement) << "],\n";
  }
  script << "];\n" << kNodeScript;

  std::random_device random;
  // Two random numbers in the name keep two runs at the same time from sharing one script file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("regex_diff_" + std::to_string(random()) + std::to_string(random()) + ".js");
  {
    std::ofstream file(path);
    file << script.str();
  }
  const std::string command = std::string(TIEBA_NODE) + " " + path.string();
  // popen runs node and the loop below collects everything it prints on standard output.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  const int status = pclose(pipe);
  // The script is removed before the status is checked, so a failing run does not leave it behind.
  std::filesystem::remove(path);
  ASSERT_EQ(status, 0) << output;
  if (answers != nullptr) {
    // The answers are saved only after node succeeded, for a later run that cannot start node.
    std::ofstream file(answers, std::ios::binary);
    file << output;
    ASSERT_TRUE(file) << "cannot write " << answers;
  }
#endif

  std::istringstream lines(output);
  std::string line;
  std::size_t i = 0;
  // Line i of the output answers case i. Extra lines are ignored by the bound on i.
  for (; std::getline(lines, line) && i < std::size(kDiffCases); ++i) {
    const DiffCase& c = kDiffCases[i];
    EXPECT_EQ(OurOutcome(c), line)
        << "case " << i << ": pattern " << JsString(c.pattern) << " subject " << JsString(c.subject)
        << (c.caseSensitive ? " case-sensitive" : "") << (c.multiline ? " multiline" : "")
        << (c.global ? " global" : "");
  }
  // If the output ran out early, i stays below the case count.
  EXPECT_EQ(i, std::size(kDiffCases)) << "node answered fewer cases";
}

}  // namespace
}  // namespace tieba
