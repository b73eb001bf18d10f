#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/markers.h"
#include "text/replace_many.h"
#include "text/scan.h"

namespace tieba {
namespace {

// Two-byte characters used below (code page 936):
//   B0 A1 "啊", C4 E3 "你", A1 A1 full-width space, A3 C1 / A3 E1 full-width
//   "Ａ" / "ａ", A3 B1 full-width "１"; with a letter as second byte: BA FA DF
//   4D "胡進" and BA FA DF 6D "胡適", B0 41 "癆" and B0 61 "癮".

TEST(IsLeadByte, OnlyBytes81ToFEStartACharacter) {
  static_assert(IsLeadByte(0x81) && IsLeadByte(0xC4) && IsLeadByte(0xFE));
  static_assert(!IsLeadByte(0x80) && !IsLeadByte(0xFF) && !IsLeadByte(0x7F) && !IsLeadByte(0));
  int leads = 0;
  for (int b = 0; b <= 0xFF; ++b) {
    // The euro sign (0x80) and 0xFF are one-byte characters in code page 936.
    const bool want = b >= 0x80 && b != 0x80 && b != 0xFF;
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), want) << std::hex << b;
    leads += IsLeadByte(static_cast<unsigned char>(b)) ? 1 : 0;
  }
  EXPECT_EQ(leads, 126);
}

TEST(TextSlices, LeftRightMidCountBytes) {
  struct Case {
    const char* name;
    Text got;
    Text want;
  };
  const std::string t =
      "a\xC4\xE3"
      "b";  // a 你 b
  const Case cases[] = {
      {"left 0", TextLeft(t, 0), ""},
      {"left negative", TextLeft(t, -3), ""},
      {"left splits a character", TextLeft(t, 2), "a\xC4"},
      {"left past end", TextLeft(t, 99), t},
      {"right splits a character", TextRight(t, 2),
       "\xE3"
       "b"},
      {"right 0", TextRight(t, 0), ""},
      {"right past end", TextRight(t, 99), t},
      {"mid", TextMid(t, 2, 2), "\xC4\xE3"},
      {"mid runs off the end", TextMid(t, 3, 99),
       "\xE3"
       "b"},
      {"mid at last byte", TextMid(t, 4, 1), "b"},
      {"mid p 0", TextMid(t, 0, 2), ""},
      {"mid p past end", TextMid(t, 5, 1), ""},
      {"mid n 0", TextMid(t, 1, 0), ""},
      {"mid n negative", TextMid(t, 1, -1), ""},
      {"concat", ConcatText({"a", "", "\xC4\xE3", "b"}), t},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(TextLength(t), 4);
  EXPECT_EQ(TextLength(""), 0);
}

TEST(FindText, StepsOverTwoByteCharactersAndFoldsOnlyAsciiLetters) {
  struct Case {
    const char* name;
    std::string t, s;
    int startPos;
    bool ignoreCase;
    int want;
  };
  const Case cases[] = {
      {"plain", "xabc", "bc", 1, false, 3},
      {"case differs", "xABc", "bc", 1, false, -1},
      {"ignoring case", "xABc", "bc", 1, true, 3},
      {"needle across two characters", "\xB0\xA1\xB0\xA1", "\xA1\xB0", 1, false, -1},
      {"ASCII second byte is not a character",
       "\xB0"
       "A",
       "A", 1, false, -1},
      {"found after the pair",
       "\xB0"
       "AA",
       "A", 1, false, 3},
      {"stepping begins at startPos",
       "\xB0"
       "AA",
       "A", 2, false, 2},
      {"startPos on a second byte re-aligns", "\xB0\xA1\xB0\xA1", "\xA1\xB0", 2, false, 2},
      {"aligned after a pair",
       "a\xB0\xA1\xB0"
       "b",
       "\xB0"
       "b",
       1, false, 4},
      {"misaligned after a pair",
       "a\xB0\xA1\xB0\xA1"
       "b",
       "\xA1"
       "b",
       1, false, -1},
      {"lone lead byte at end", "a\xB0", "\xB0", 1, false, 2},
      {"a second byte never folds",
       "\xC4"
       "a",
       "\xC4"
       "A",
       1, true, -1},
      {"second byte exact",
       "\xC4"
       "a",
       "\xC4"
       "A",
       1, false, -1},
      {"full-width letters are not folded", "\xA3\xC1", "\xA3\xE1", 1, true, -1},
      {"high bytes 0x20 apart are not folded", "\xC1\xA1", "\xE1\xA1", 1, true, -1},
      {"punctuation 0x20 apart is not folded", "[", "{", 1, true, -1},
      {"@ is not `", "@", "`", 1, true, -1},
      {"start in the middle", "abcabc", "abc", 2, false, 4},
      {"start on the match", "abcabc", "abc", 4, false, 4},
      {"start 0 means 1", "abc", "a", 0, false, 1},
      {"negative start means 1", "abc", "a", -5, false, 1},
      {"start past the end", "abc", "c", 4, false, -1},
      {"start far past the end", "abc", "c", 1000, false, -1},
      {"needle longer than the rest", "abc", "bcd", 1, false, -1},
      {"empty needle", "abc", "", 1, false, 1},
      {"empty needle from the last byte", "abc", "", 3, false, 1},
      {"empty needle past the end", "abc", "", 4, false, -1},
      {"empty text and needle", "", "", 1, false, -1},
      {"empty text", "", "a", 1, false, -1},
      {"whole text", "\xC4\xE3", "\xC4\xE3", 1, false, 1},
      {"euro sign stands alone",
       "\x80"
       "A",
       "A", 1, false, 2},
      {"0xFF stands alone",
       "\xFF"
       "A",
       "A", 1, false, 2},
      {"first lead byte 0x81",
       "\x81"
       "A",
       "A", 1, false, -1},
      {"last lead byte 0xFE",
       "\xFE"
       "A",
       "A", 1, false, -1},
      {"euro sign as a second byte", "\xC4\x80\x80", "\x80", 1, false, 3},
      {"character after a euro sign", "\x80\xC4\xE3", "\xE3", 1, false, -1},
      {"euro sign then a quote", "a\x80\" class", "\" class", 1, false, 3},
      {"runs of lead bytes restart after 0xFF", "\xB0\xFF\xB0\xA1\xB0", "\xA1\xB0", 1, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.t, c.s, c.startPos, c.ignoreCase), c.want) << c.name;
  }
  EXPECT_EQ(FindText("xabc", "c"), 4) << "defaults: from byte 1, exact";
  EXPECT_EQ(FindText("xabc", "C"), -1) << "defaults: from byte 1, exact";
}

TEST(FindText, LongRunsOfTwoByteCharactersKeepTheirAlignment) {
  // 5000 characters B0 A1: every A1 B0 is misaligned, the aligned B0 A1 at
  // each even offset.
  std::string t;
  for (int i = 0; i < 5000; ++i) t += "\xB0\xA1";
  EXPECT_EQ(FindText(t, "\xA1\xB0"), -1);
  EXPECT_EQ(FindText(t, "\xA1\xB0", 2), 2);
  EXPECT_EQ(FindText(t, "\xB0\xA1", 2), -1) << "from byte 2 every character starts at an odd byte";
  EXPECT_EQ(FindText(t, "\xB0\xA1", 3), 3);
  EXPECT_EQ(FindText(t + "x", "\xA1x"), -1);
  EXPECT_EQ(FindText(t + "\xB0x", "x"), -1);
  EXPECT_EQ(FindText(t + "\xB0xx", "x"), 10003);
  EXPECT_EQ(FindText("a" + t + "x", "\xA1x"), -1);
  EXPECT_EQ(FindText(t + "Ab", "aB", 1, true), 10001);
}

struct ReplaceCase {
  const char* name;
  std::string t, s, r;
  int startPos;
  std::optional<int> count;
  bool caseSensitive;
  std::string want;
};

TEST(ReplaceText, CountStartAndCase) {
  const ReplaceCase cases[] = {
      {"all", "aXa", "a", "b", 1, std::nullopt, true, "bXb"},
      {"count 1", "aXa", "a", "b", 1, 1, true, "bXa"},
      {"count 0 replaces nothing", "aXa", "a", "b", 1, 0, true, "aXa"},
      {"negative count replaces all", "aXa", "a", "b", 1, -1, true, "bXb"},
      {"count above the matches", "aXa", "a", "b", 1, 7, true, "bXb"},
      {"start 2 keeps byte 1", "aaa", "a", "b", 2, std::nullopt, true, "abb"},
      {"start past the end", "aaa", "a", "b", 4, std::nullopt, true, "aaa"},
      {"start 0", "aaa", "a", "b", 0, std::nullopt, true, "bbb"},
      {"start negative", "aaa", "a", "b", -3, std::nullopt, true, "bbb"},
      {"start and count", "aaaa", "a", "b", 2, 2, true, "abba"},
      {"no rescan", "aa", "a", "aa", 1, std::nullopt, true, "aaaa"},
      {"no overlap", "aaa", "aa", "x", 1, std::nullopt, true, "xa"},
      {"deletes", "banana", "a", "", 1, std::nullopt, true, "bnn"},
      {"empty text", "", "a", "b", 1, std::nullopt, true, ""},
      {"empty needle", "abc", "", "x", 1, std::nullopt, true, "abc"},
      {"folds ASCII", "Ab ab", "AB", "x", 1, std::nullopt, false, "x x"},
      {"case-sensitive", "Ab ab", "AB", "x", 1, std::nullopt, true, "Ab ab"},
      {"never folds second bytes",
       "\xC4"
       "a\xC4"
       "A",
       "\xC4"
       "a",
       "x", 1, std::nullopt, false,
       "x\xC4"
       "A"},
      {"does not fold full-width", "\xA3\xC1", "\xA3\xE1", "x", 1, std::nullopt, false, "\xA3\xC1"},
      {"not across two characters", "\xB0\xA1\xB0\xA1", "\xA1\xB0", "x", 1, std::nullopt, true,
       "\xB0\xA1\xB0\xA1"},
      {"not on a second byte",
       "\xB0"
       "aa",
       "a", "x", 1, std::nullopt, true,
       "\xB0"
       "ax"},
      {"stepping begins at startPos",
       "\xB0"
       "aa",
       "a", "x", 2, std::nullopt, true,
       "\xB0"
       "xx"},
      {"two-byte needle",
       "a\xC4\xE3"
       "b\xC4\xE3",
       "\xC4\xE3", "-", 1, std::nullopt, true, "a-b-"},
      {"stepping restarts after a match",
       // The match ends inside a character (a lone lead byte as needle); the
       // scan goes on from the byte after it.
       "\xB0\xA1\xB0", "\xB0", "x", 1, std::nullopt, true, "x\xA1\xB0"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceText(c.t, c.s, c.r, c.startPos, c.count, c.caseSensitive), c.want) << c.name;
  }
  // Defaults: replacement "", from byte 1, no limit, ASCII case folded.
  EXPECT_EQ(ReplaceText("xAxa", "a"), "xx");
}

// Ignoring case folds a letter only where it is a character of its own:
// never the second byte of a two-byte character. Each row is a text, a needle
// and where the needle is found in it, left to right and not overlapping,
// with case ignored; every routine that ignores case must find exactly these.
TEST(IgnoringCase, FoldsOnlyLettersThatAreCharactersOfTheirOwn) {
  struct Case {
    const char* name;
    std::string t, s;
    std::vector<int> at;  // 1-based
  };
  const std::string hu = "\xBA\xFA", jin = "\xDF\x4D", shi = "\xDF\x6D";
  const std::string b0 = "\xB0", eightLeads(8, '\xB0'), nineLeads(9, '\xB0');
  const Case cases[] = {
      {"two names apart only in a second byte", hu + jin, hu + shi, {}},
      {"the other way", hu + shi, hu + jin, {}},
      {"each found as itself", hu + jin + hu + shi, hu + shi, {5}},
      {"second bytes 0x41 and 0x61", b0 + "A", b0 + "a", {}},
      {"second bytes 0x5A and 0x7A, first lead byte", "\x81Z", "\x81z", {}},
      {"last lead byte",
       "\xFE"
       "a",
       "\xFE"
       "A",
       {}},
      {"ASCII case still folds", "Tom TOM tom", "tOm", {1, 5, 9}},
      {"a name with letters on both sides", "Tom" + hu + jin, "tOM" + hu + jin, {1}},
      {"the same, a second byte in other case", "Tom" + hu + jin, "tOM" + hu + shi, {}},
      {"a needle starting with a letter right after a lead byte", b0 + "Ab" + "ab", "AB", {4}},
      {"the letter after a pair is a character", b0 + b0 + "Ab", "aB", {3}},
      {"odd run of lead bytes: the letter is a second byte", b0 + b0 + b0 + "Aa", "A", {5}},
      {"a needle's lead byte and letter, before its own letter",
       "X" + b0 + "a" + "x" + b0 + "A",
       "x" + b0 + "A",
       {4}},
      {"a letter and a second byte", "A" + shi + "A" + jin, "a" + jin, {4}},
      {"letters after the euro sign and 0xFF fold",
       "\x80"
       "a\xFF"
       "a",
       "\x80"
       "A\xFF"
       "A",
       {1}},
      {"full-width letters never fold", "\xA3\xC1", "\xA3\xE1", {}},
      // Eight bytes at a time: a character across two words.
      {"a pair across eight bytes", "ABCDEFG" + jin + "HIJ", "abcdefg" + jin + "hij", {1}},
      {"its second byte in other case", "ABCDEFG" + jin + "HIJ", "abcdefg" + shi + "hij", {}},
      {"eight lead bytes, then a letter of its own", eightLeads + "A", eightLeads + "a", {1}},
      {"nine lead bytes, then a second byte", nineLeads + "A", nineLeads + "a", {}},
      // A word of lead bytes only, after a pair begun in the word before.
      {"lead bytes over three words, then a second byte",
       "xxxxxxx" + nineLeads + "A",
       "xxxxxxx" + nineLeads + "a",
       {}},
      {"the same with one lead byte more",
       "xxxxxxx" + nineLeads + b0 + "A",
       "xxxxxxx" + nineLeads + b0 + "a",
       {1}},
  };
  auto replaced = [](const Case& c) {
    std::string out = c.t;
    for (auto it = c.at.rbegin(); it != c.at.rend(); ++it) {
      out.replace(static_cast<std::size_t>(*it - 1), c.s.size(), "#");
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindText(c.t, c.s, 1, true), c.at.empty() ? -1 : c.at.front());
    EXPECT_EQ(CountOccurrences(c.t, c.s), static_cast<int>(c.at.size()));
    EXPECT_EQ(ReplaceText(c.t, c.s, "#"), replaced(c));
    EXPECT_EQ(ReplaceMany(c.t, {.find1 = c.s, .replacement1 = "#"}), replaced(c));
    if (c.t.size() != c.s.size()) continue;
    // The whole text against the needle: equal when found at byte 1.
    const bool equal = c.at == std::vector<int>{1};
    EXPECT_EQ(EqualFoldingAscii(c.t, c.s), equal);
    EXPECT_EQ(EqualFoldingAscii(c.s, c.t), equal);
    EXPECT_EQ(CompareText(c.t, c.s) == 0, equal);
    // Equal texts hash alike; these, apart only in case, do not collide.
    for (std::uint64_t seed : {0, 7}) {
      EXPECT_EQ(HashFoldingAscii(c.t, seed) == HashFoldingAscii(c.s, seed), equal) << seed;
    }
  }
}

TEST(SplitText, PiecesBetweenExactSeparators) {
  struct Case {
    const char* name;
    std::string t, sep;
    TextList want;
  };
  const Case cases[] = {
      {"empty text", "", ";", {}},
      {"empty text, empty sep", "", "", {}},
      {"no separator", "abc", ";", {"abc"}},
      {"empty separator", "a;b", "", {"a;b"}},
      {"plain", "a;b", ";", {"a", "b"}},
      {"leading, doubled, trailing", ";a;;b;", ";", {"", "a", "", "b"}},
      {"separator only", ";", ";", {""}},
      {"two separators only", ";;", ";", {"", ""}},
      {"multi-byte separator", "a<>b<><>c", "<>", {"a", "b", "", "c"}},
      {"exact case", "aXbxc", "x", {"aXb", "c"}},
      {"second byte is not a separator", "\xB0;a;b", ";", {"\xB0;a", "b"}},
      {"not across two characters", "\xB0\xA1\xB0\xA1", "\xA1\xB0", {"\xB0\xA1\xB0\xA1"}},
      {"two-byte separator",
       "a\xA1\xA1"
       "b",
       "\xA1\xA1",
       {"a", "b"}},
      {"separator after the euro sign", "a\x80;b\xFF;c", ";", {"a\x80", "b\xFF", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.t, c.sep), c.want) << c.name;
}

TEST(Spaces, TrimAndRemoveHalfAndFullWidthSpacesOnly) {
  struct Case {
    const char* name;
    std::string t, trimmed, removed;
  };
  const Case cases[] = {
      {"both kinds", "\xA1\xA1 a b \xA1\xA1", "a b", "ab"},
      {"tab CR LF stay", "\t a\r\n ", "\t a\r\n", "\ta\r\n"},
      {"only spaces", " \xA1\xA1 ", "", ""},
      {"empty", "", "", ""},
      // B0 A1 is one character; the A1 after it is a lone byte, not a
      // full-width space.
      {"trailing A1 A1 that is not a character", "\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
      {"full-width space after a character", "\xB0\xA1\xA1\xA1", "\xB0\xA1", "\xB0\xA1"},
      {"A1 A1 straddling two characters", "\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0",
       "\xB0\xA1\xA1\xB0"},
      {"space as a second byte", "\xB0 x", "\xB0 x", "\xB0 x"},
      {"inner spaces", "a \xA1\xA1 b", "a \xA1\xA1 b", "ab"},
      {"full-width space after the euro sign", "\x80\xA1\xA1", "\x80", "\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpaces(c.t), c.trimmed) << c.name;
    EXPECT_EQ(RemoveSpaces(c.t), c.removed) << c.name;
  }
}

TEST(TextToInt, FullWidthFormsSignsAndWrap) {
  struct Case {
    const char* name;
    std::string t;
    int want;
  };
  const Case cases[] = {
      {"plain", "42", 42},
      {"skips blanks and stops at a letter", " -12ab", -12},
      {"plus sign", "+7", 7},
      {"all skipped blanks", " \t\n\v\f\r9", 9},
      {"empty", "", 0},
      {"no digits", "abc", 0},
      {"sign only", "-", 0},
      {"two signs", "+-1", 0},
      {"blank after sign", "- 1", 0},
      {"stops at a blank", "12 3", 12},
      {"leading zeros", "007", 7},
      {"full-width digits", "\xA3\xB1\xA3\xB2", 12},
      {"full-width minus", "\xA3\xAD\xA3\xB5", -5},
      {"full-width plus",
       "\xA3\xAB"
       "3",
       3},
      {"full-width space skipped",
       "\xA1\xA1 \xA1\xA1"
       "8",
       8},
      {"mixed widths",
       "1\xA3\xB2"
       "3",
       123},
      {"other two-byte character stops",
       "1\xC4\xE3"
       "2",
       1},
      {"digit as a second byte is no digit",
       "\xB0"
       "12",
       0},
      {"full-width letter stops", "\xA3\xB1\xA3\xC1", 1},
      {"max", "2147483647", 2147483647},
      {"min", "-2147483648", std::numeric_limits<int>::min()},
      {"wraps past max", "2147483648", std::numeric_limits<int>::min()},
      {"wraps past min", "-2147483649", 2147483647},
      {"wraps modulo 2^32", "4294967297", 1},
      {"long number wraps", "99999999999999999999", static_cast<int>(1661992959u)},
      {"vertical tab-like bytes are not blanks",
       "\x1c"
       "5",
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.t), c.want) << c.name;
}

TEST(IntToText, Decimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-7), "-7");
  EXPECT_EQ(IntToText(1050), "1050");
  EXPECT_EQ(IntToText(std::numeric_limits<int>::min()), "-2147483648");
  EXPECT_EQ(IntToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(CompareText, AsciiFoldingAndWholeTwoByteCharacters) {
  struct Case {
    const char* name;
    std::string a, b;
    bool caseSensitive;
    int wantSign;
  };
  const Case cases[] = {
      {"equal", "ab\xC4\xE3", "ab\xC4\xE3", true, 0},
      {"empty", "", "", false, 0},
      {"case differs, sensitive", "Ab", "ab", true, -1},
      {"case differs, folded", "Ab", "aB", false, 0},
      {"prefix is smaller", "ab", "abc", false, -1},
      {"longer is greater", "abc", "ab", true, 1},
      {"byte order", "a", "b", false, -1},
      {"high bytes are above ASCII", "\xC4\xE3", "z", false, 1},
      {"second byte not folded",
       "\xC4"
       "a",
       "\xC4"
       "A",
       false, 1},
      {"full-width letters not folded", "\xA3\xC1", "\xA3\xE1", false, -1},
      {"folded letter against a second byte", "a",
       "\xC4"
       "a",
       false, -1},
      {"[ vs { not folded", "[", "{", false, -1},
      {"letter after the euro sign folded",
       "\x80"
       "a",
       "\x80"
       "A",
       false, 0},
      {"letter after 0xFF folded",
       "\xFF"
       "a",
       "\xFF"
       "A",
       false, 0},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(CompareText(c.a, c.b, c.caseSensitive)), c.wantSign) << c.name;
    EXPECT_EQ(sign(CompareText(c.b, c.a, c.caseSensitive)), -c.wantSign) << c.name << " swapped";
  }
  EXPECT_EQ(CompareText("ABC", "abc"), 0) << "default ignores ASCII case";
}

TEST(LowerAscii, FoldsOnlyAToZInEveryByte) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  // Longer than 16 bytes too, so the wide loop and its tail both run.
  const Case cases[] = {
      {"empty", "", ""},
      {"letters", "Content-TYPE: GBK", "content-type: gbk"},
      {"neighbours of the letters", "@[`{AZaz", "@[`{azaz"},
      {"second byte folded too, unlike when case is ignored",
       "\xB0"
       "A",
       "\xB0"
       "a"},
      {"high bytes kept", "\x80\xC1\xDA\xFF\xA3\xC1", "\x80\xC1\xDA\xFF\xA3\xC1"},
      {"long mixed", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC4\xE3@[0",
       "abcdefghijklmnopqrstuvwxyz\xC4\xE3@[0"},
  };
  for (const Case& c : cases) EXPECT_EQ(LowerAscii(c.in), c.want) << c.name;
}

TEST(BytesPrimitives, CountsClampsAndZeroBytes) {
  const Bytes b = {'a', 0, 'b'};
  EXPECT_EQ(BytesLength(b), 3);
  EXPECT_EQ(BytesToText(b), "a");
  EXPECT_EQ(BytesToText(Bytes{'x', 'y'}), "xy");
  EXPECT_EQ(BytesToText(Bytes{}), "");
  EXPECT_EQ(TextToBytes("a\xC4\xE3"), (Bytes{'a', 0xC4, 0xE3}));
  EXPECT_EQ(BytesLeft(b, 2), (Bytes{'a', 0}));
  EXPECT_EQ(BytesLeft(b, 9), b);
  EXPECT_EQ(BytesLeft(b, -1), Bytes{});
  EXPECT_EQ(ZeroBytes(3), (Bytes{0, 0, 0}));
  EXPECT_EQ(ZeroBytes(0), Bytes{});
  EXPECT_EQ(ZeroBytes(-4), Bytes{});
  EXPECT_EQ(ConcatBytes({b, Bytes{}, Bytes{7}}), (Bytes{'a', 0, 'b', 7}));
  const char raw[] = {'q', 0, 'r'};
  EXPECT_EQ(BytesFromMemory(raw, 3), (Bytes{'q', 0, 'r'}));
  EXPECT_EQ(BytesFromMemory(raw, 0), Bytes{});
  EXPECT_EQ(BytesFromMemory(nullptr, 5), Bytes{});
}

// --- Differential check against a deliberately naive byte loop -------------

// One character from i: two bytes for a lead byte with a byte after it. The
// lead-byte rule itself is IsLeadByte's (pinned down byte by byte in
// IsLeadByte.OnlyBytes81ToFEStartACharacter); this loop checks the searcher's
// shortcuts against plain stepping.
std::size_t NaiveStep(const std::string& t, std::size_t i) {
  return IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size() ? 2 : 1;
}

// t with A-Z made a-z where it is a character of its own, stepping from t's
// first byte.
std::string NaiveFold(const std::string& t) {
  std::string out = t;
  for (std::size_t i = 0; i < t.size(); i += NaiveStep(t, i)) {
    if (NaiveStep(t, i) == 1 && t[i] >= 'A' && t[i] <= 'Z') out[i] = static_cast<char>(t[i] + 32);
  }
  return out;
}

// Whether s is at byte i of t, which begins a character; with fold, each of
// the two folded where its bytes are characters of their own, t's stepped
// over from i and s's from its first byte.
bool NaiveMatchAt(const std::string& t, std::size_t i, const std::string& s, bool fold) {
  if (i + s.size() > t.size()) return false;
  const std::string here = t.substr(i, s.size());
  // A character of t's that runs past the match steps as a lone lead byte in
  // here, and a lead byte never folds either way.
  return fold ? NaiveFold(here) == NaiveFold(s) : here == s;
}

int NaiveFind(const std::string& t, const std::string& s, int startPos, bool ignoreCase) {
  std::size_t i = startPos > 1 ? static_cast<std::size_t>(startPos - 1) : 0;
  if (i >= t.size()) return -1;
  if (s.empty()) return 1;
  for (; i < t.size(); i += NaiveStep(t, i)) {
    if (NaiveMatchAt(t, i, s, ignoreCase)) return static_cast<int>(i + 1);
  }
  return -1;
}

std::string NaiveReplace(const std::string& t, const std::string& s, const std::string& r,
                         int startPos, std::optional<int> count, bool caseSensitive) {
  std::size_t i = startPos > 1 ? static_cast<std::size_t>(startPos - 1) : 0;
  if (t.empty() || s.empty() || i >= t.size() || count == 0) return t;
  int left = count && *count > 0 ? *count : -1;
  std::string out = t.substr(0, i);
  while (i < t.size()) {
    if (left != 0 && NaiveMatchAt(t, i, s, !caseSensitive)) {
      out += r;
      i += s.size();
      if (left > 0) --left;
    } else {
      std::size_t n = NaiveStep(t, i);
      out += t.substr(i, n);
      i += n;
    }
  }
  return out;
}

TextList NaiveSplit(const std::string& t, const std::string& sep) {
  if (t.empty()) return {};
  if (sep.empty()) return {t};
  TextList out;
  std::string piece;
  std::size_t i = 0;
  while (i < t.size()) {
    if (NaiveMatchAt(t, i, sep, false)) {
      out.push_back(piece);
      piece.clear();
      i += sep.size();
    } else {
      std::size_t n = NaiveStep(t, i);
      piece += t.substr(i, n);
      i += n;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

class Differential : public ::testing::Test {
 protected:
  // Few distinct bytes so that matches, near misses and misaligned matches
  // are frequent: letters in both cases, a separator, lead/trail bytes, the
  // first and last lead bytes (81, FE), and the high bytes that stand alone
  // (80, the euro sign, and FF), which end a character like ASCII does.
  std::string RandomText(std::size_t len) {
    static const char kAlphabet[] = {'a',    'A',    'b',    'B',    ';',    ' ',    '\xB0',
                                     '\xA1', '\xC4', '\xE3', '\x80', '\xFF', '\x81', '\xFE'};
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 1);
    std::string t(len, ' ');
    for (char& c : t) c = kAlphabet[pick(rng_)];
    return t;
  }
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Half the needles are cut out of the text at any byte, so they often match
  // misaligned; the rest are random.
  std::string RandomNeedle(const std::string& t) {
    if (!t.empty() && Uniform(0, 1) == 0) {
      std::size_t at = static_cast<std::size_t>(Uniform(0, static_cast<int>(t.size()) - 1));
      return t.substr(at, static_cast<std::size_t>(Uniform(1, 4)));
    }
    return RandomText(static_cast<std::size_t>(Uniform(0, 3)));
  }
  std::mt19937 rng_{20240611};
};

TEST_F(Differential, FindReplaceSplitAgreeWithNaiveLoop) {
  for (int iter = 0; iter < 6000; ++iter) {
    const std::string t = RandomText(static_cast<std::size_t>(Uniform(0, 40)));
    const std::string s = RandomNeedle(t);
    const std::string r = RandomText(static_cast<std::size_t>(Uniform(0, 3)));
    const int len = static_cast<int>(t.size());
    const int startPos = Uniform(-2, len + 2);
    const bool flag = Uniform(0, 1) == 1;
    const int c = Uniform(-2, 4);
    const std::optional<int> count = c == 4 ? std::nullopt : std::optional<int>(c);
    SCOPED_TRACE(::testing::Message() << "iteration " << iter << " start " << startPos << " flag "
                                      << flag << " count " << (count ? *count : 999));
    ASSERT_EQ(FindText(t, s, startPos, flag), NaiveFind(t, s, startPos, flag))
        << ::testing::PrintToString(t) << " / " << ::testing::PrintToString(s);
    ASSERT_EQ(ReplaceText(t, s, r, startPos, count, flag),
              NaiveReplace(t, s, r, startPos, count, flag))
        << ::testing::PrintToString(t) << " / " << ::testing::PrintToString(s);
    ASSERT_EQ(SplitText(t, s), NaiveSplit(t, s))
        << ::testing::PrintToString(t) << " / " << ::testing::PrintToString(s);
  }
}

TEST_F(Differential, LargeTextsAcrossInternalChunkSeams) {
  // Texts of tens of kilobytes, searched from random starts, so that matches
  // fall on every kind of internal boundary of the searcher.
  for (int iter = 0; iter < 40; ++iter) {
    const std::string t = RandomText(static_cast<std::size_t>(Uniform(4000, 70000)));
    const int len = static_cast<int>(t.size());
    for (int k = 0; k < 5; ++k) {
      // Long needles from the text make matches rare and far apart.
      const std::size_t at = static_cast<std::size_t>(Uniform(0, len - 1));
      const std::string s = t.substr(at, static_cast<std::size_t>(Uniform(1, 12)));
      const int startPos = Uniform(-1, len + 1);
      const bool flag = Uniform(0, 1) == 1;
      SCOPED_TRACE(::testing::Message() << "iteration " << iter << "." << k << " length " << len
                                        << " start " << startPos << " flag " << flag);
      ASSERT_EQ(FindText(t, s, startPos, flag), NaiveFind(t, s, startPos, flag));
      ASSERT_EQ(ReplaceText(t, s, "#", startPos, std::nullopt, flag),
                NaiveReplace(t, s, "#", startPos, std::nullopt, flag));
      ASSERT_EQ(SplitText(t, s), NaiveSplit(t, s));
    }
  }
}

}  // namespace
}  // namespace tieba
