#include "text/scan.h"

#include <gtest/gtest.h>

#include <random>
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

TEST(ScanTest, FoldingComparesAndHashesWithAsciiCaseFoldedWhereLettersStandAlone) {
  struct Case {
    std::string a, b;
    CharBytes bytes;
    bool equal;
  };
  constexpr CharBytes k936 = CharBytes::kCodePage936, kAlone = CharBytes::kAsciiAlone;
  const Case cases[] = {
      {"Tom", "tOM", k936, true},
      {"\xB0"
       "A",
       "\xB0"
       "a",
       k936, false},  // a second byte never folds
      {"\xB0\xB0"
       "A",
       "\xB0\xB0"
       "a",
       k936, true},                           // after a pair, a letter is a character of its own
      {"\xC4\xE3", "\xC4\xC3", k936, false},  // bytes of 0x80 and more never fold
      {"a", "ab", k936, false},
      {"", "", k936, true},
      {"[", "{", k936, false},  // 0x5B and 0x7B are not letters
      // UTF-8 bytes: no byte below 0x80 is inside a character, so a letter
      // after an odd number of high bytes folds.
      {"\xE4\xBD\xA0"
       "A",
       "\xE4\xBD\xA0"
       "a",
       kAlone, true},
      {"\xE4\xBD\xA0"
       "A",
       "\xE4\xBD\xA0"
       "a",
       k936, false},
      {"\xC3\xA9", "\xC3\x89", kAlone, false},  // and no high byte folds
      {"[", "{", kAlone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.a) + " / " + ::testing::PrintToString(c.b));
    EXPECT_EQ(EqualFoldingAscii(c.a, c.b, c.bytes), c.equal);
    EXPECT_EQ(EqualFoldingAscii(c.b, c.a, c.bytes), c.equal);
    EXPECT_EQ(HashFoldingAscii(c.a, 7, c.bytes) == HashFoldingAscii(c.b, 7, c.bytes), c.equal);
  }
}

// Every byte value, before a letter, at each place in an eight-byte word: the
// letter folds exactly when the byte is no lead byte (IsLeadByte).
TEST(ScanTest, ALetterAfterEachByteFoldsUnlessTheByteIsALeadByte) {
  for (std::size_t before = 0; before < 9; ++before) {
    for (int value = 1; value <= 0xFF; ++value) {
      const std::string head = std::string(before, 'x') + static_cast<char>(value);
      const bool folds = !IsLeadByte(static_cast<unsigned char>(value));
      EXPECT_EQ(EqualFoldingAscii(head + "A", head + "a"), folds) << before << " " << value;
    }
  }
}

// Folds t as the rule says, stepping over its characters one by one from its
// first byte: a letter folds where it is a character of its own.
std::string FoldByStepping(const std::string& t, CharBytes bytes) {
  std::string out = t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    const bool pair = bytes == CharBytes::kCodePage936 &&
                      IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size();
    if (pair) ++i;
  }
  return out;
}

// The eight-bytes-at-a-time comparing and hashing against stepping over
// characters: texts of lead bytes, letters and bytes that stand alone,
// compared with copies with some letters' case changed and with other texts.
TEST(ScanTest, FoldingAgreesWithSteppingOverCharacters) {
  std::mt19937 rng(936);
  static const char kAlphabet[] = {'a',    'A',    'z',    'Z',    '@',    '[', '\x80',
                                   '\xFF', '\x81', '\xB0', '\xFE', '\xDF', 'M', 'm'};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int iter = 0; iter < 20000; ++iter) {
    // Every other text is mostly lead bytes, so that runs of them fill words.
    const bool leadBytes = iter % 2 == 1;
    std::string a(static_cast<std::size_t>(pick(30)), ' ');
    for (char& c : a) c = leadBytes && pick(8) != 0 ? '\xB0' : kAlphabet[pick(sizeof kAlphabet)];
    std::string b = a;
    if (pick(4) == 0) {
      for (char& c : b) c = kAlphabet[pick(sizeof kAlphabet)];
    } else {
      for (char& c : b) {
        if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && pick(3) == 0) c ^= 0x20;
      }
    }
    for (CharBytes bytes : {CharBytes::kCodePage936, CharBytes::kAsciiAlone}) {
      SCOPED_TRACE(::testing::PrintToString(a) + " / " + ::testing::PrintToString(b) +
                   (bytes == CharBytes::kAsciiAlone ? " ASCII alone" : " 936"));
      const std::string fa = FoldByStepping(a, bytes), fb = FoldByStepping(b, bytes);
      ASSERT_EQ(EqualFoldingAscii(a, b, bytes), fa == fb);
      ASSERT_EQ(HashFoldingAscii(a, 1, bytes) == HashFoldingAscii(b, 1, bytes), fa == fb);
      if (bytes != CharBytes::kCodePage936) continue;
      // CompareText orders as the texts folded so compare byte by byte.
      const int want = fa == fb ? 0 : (fa < fb ? -1 : 1);
      const int got = CompareText(a, b);
      ASSERT_EQ((got > 0) - (got < 0), want);
    }
  }
}

}  // namespace
}  // namespace tieba
