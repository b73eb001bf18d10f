#include "text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/codepage_seam.h"

namespace tieba {
namespace {

Bytes Le(std::u16string_view units) {
  Bytes out;
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

TEST(AnsiToUnicode, LittleEndianUnitsWithTerminator) {
  struct Case {
    const char* name;
    std::string text;
    bool dropTerminator;
    Bytes want;
  };
  const Case cases[] = {
      {"ASCII", "A", false, {0x41, 0, 0, 0}},
      {"ASCII, no terminator", "A", true, {0x41, 0}},
      {"Chinese", "\xC4\xE3", false, {0x60, 0x4F, 0, 0}},  // 你 U+4F60
      {"empty", "", false, {}},
      {"empty, no terminator", "", true, {}},
      {"euro at 0x80", "\x80", true, {0xAC, 0x20}},
      {"full-width space", "\xA1\xA1", true, {0x00, 0x30}},
      {"mixed",
       "a\xC4\xE3"
       "b",
       true,
       {0x61, 0, 0x60, 0x4F, 0x62, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiToUnicode(c.text, c.dropTerminator), c.want) << c.name;
  EXPECT_EQ(AnsiToUnicode("A"), (Bytes{0x41, 0, 0, 0})) << "terminator by default";
}

TEST(UnicodeToAnsi, StopsAtZeroUnitAndIgnoresOddByte) {
  struct Case {
    const char* name;
    Bytes data;
    std::string want;
  };
  const Case cases[] = {
      {"Chinese", {0x60, 0x4F}, "\xC4\xE3"},
      {"Chinese with terminator", {0x60, 0x4F, 0, 0}, "\xC4\xE3"},
      {"stops at the zero unit", {0x41, 0, 0, 0, 0x42, 0}, "A"},
      {"odd trailing byte", {0x41, 0, 0x42}, "A"},
      {"one byte", {0x41}, ""},
      {"empty", {}, ""},
      {"euro", {0xAC, 0x20}, "\x80"},
      {"host-name slice", Le(u"www.\u4F60.cn"), "www.\xC4\xE3.cn"},
      {"character the code page lacks", Le(u"a\uAC00b"), "a?b"},  // Hangul 가
      {"astral character", Le(u"a\U0001F600b"), "a?b"},
      // Invisible characters are not dropped, and nothing becomes a control
      // byte: the halfwidth arrow has no mapping, as on Windows.
      {"zero-width space", Le(u"a\u200Bb"), "a?b"},
      {"byte order mark", Le(u"\uFEFFa"), "?a"},
      {"halfwidth arrow", Le(u"a\uFFE9b"), "a?b"},
      {"halfwidth white circle", Le(u"a\uFFEEb"), "a?b"},
      {"unpaired high surrogate at the end", Le(u"a\xD800"), "a?"},
      {"unpaired low surrogate",
       Le(u"a\xDC00"
          "b"),
       "a?b"},
      {"precomposed with a combining mark", Le(u"e\u0301"), "\xA8\xA6"},  // é
      {"combining acute tone mark", Le(u"e\u0341"), "\xA8\xA6"},          // é
      {"combining mark on a letter without precomposed form", Le(u"x\u0301y"), "x?y"},
      {"combining mark first", Le(u"\u0301a"), "?a"},
      {"kana voicing mark", Le(u"\u304B\u3099"), "\xA4\xAC"},                // が
      {"kana semi-voicing mark", Le(u"\u306F\u309A"), "\xA4\xD1"},           // ぱ
      {"Cyrillic breve", Le(u"\u0438\u0306"), "\xA7\xDB"},                   // й
      {"two marks, composed one by one", Le(u"u\u0308\u0301"), "\xA8\xB6"},  // ǘ
      {"long solidus overlay", Le(u"<\u0338"), "\xA1\xDA"},                  // ≮
      {"composed form the code page lacks", Le(u"\u03B9\u0344"), "\xA6\xC9?"},
      {"ideographic tone mark", Le(u"\u4F60\u302A"), "\xC4\xE3?"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeToAnsi(c.data), c.want) << c.name;
}

TEST(CodePage936, EveryTwoByteCodeRoundTrips) {
  int decoded = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string units = AnsiToUtf16(code);
      ASSERT_EQ(units.size(), 1u) << std::hex << lead << " " << trail;
      ASSERT_NE(units[0], u'\uFFFD') << std::hex << lead << " " << trail;
      ++decoded;
      ASSERT_EQ(Utf16ToAnsi(units), code) << std::hex << lead << " " << trail;
      ASSERT_EQ(UnicodeToAnsi(AnsiToUnicode(code)), code) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_EQ(decoded, 23940);
}

TEST(CodePage936, SingleBytes) {
  for (int b = 1; b < 0x80; ++b) {
    const std::string s(1, static_cast<char>(b));
    ASSERT_EQ(AnsiToUtf16(s), std::u16string(1, static_cast<char16_t>(b)));
    ASSERT_EQ(Utf16ToAnsi(AnsiToUtf16(s)), s);
  }
  EXPECT_EQ(AnsiToUtf16("\x80"), u"\u20AC");
  EXPECT_EQ(Utf16ToAnsi(u"\u20AC"), "\x80");
  EXPECT_EQ(AnsiToUtf16("\xFF"), u"\uF8F5");
  // A lead byte without its second byte, or with an invalid one, decodes to
  // one replacement character and loses no ASCII byte after it.
  EXPECT_EQ(AnsiToUtf16("a\x81"), u"a\uFFFD");
  EXPECT_EQ(AnsiToUtf16("\x81"
                        "0"),
            u"\uFFFD"
            "0");
}

// The converter and IsLeadByte agree on where characters begin: a byte that
// is no lead byte is one character whatever follows it, so the quote after a
// euro sign (0x80) or 0xFF stays a quote.
TEST(CodePage936, BytesThatAreNoLeadByteStandAlone) {
  for (int b = 1; b <= 0xFF; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b))) continue;
    const std::string alone(1, static_cast<char>(b));
    const std::u16string units = AnsiToUtf16(alone);
    ASSERT_EQ(units.size(), 1u) << std::hex << b;
    ASSERT_EQ(AnsiToUtf16(alone + "\""), units + u"\"") << std::hex << b;
    ASSERT_EQ(AnsiToUtf16(alone + "\xC4\xE3"), units + u"\u4F60") << std::hex << b;
    ASSERT_EQ(Utf16ToAnsi(units + u"\""), alone + "\"") << std::hex << b;
  }
  EXPECT_EQ(AnsiToUtf16("abc\x80\" class"), u"abc\u20AC\" class");
}

TEST(Utf8Edges, RoundTripAndInvalidInput) {
  EXPECT_EQ(AnsiToUtf8("a\xC4\xE3"), "a\xE4\xBD\xA0");
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xBD\xA0"), "a\xC4\xE3");
  EXPECT_EQ(Utf8ToAnsi("a\xFF"
                       "b"),
            "a?b");
  EXPECT_EQ(Utf16ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8(""), "");
}

// Strict UTF-8 for paths and arguments: what is not UTF-8 is refused whole,
// never turned into some other name.
TEST(Utf8ToUtf16, ValidFormsAndEveryKindOfInvalidOne) {
  struct Case {
    std::string utf8;
    std::optional<std::u16string> units;
  };
  const Case cases[] = {
      {"", u""},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\x7F\xC2\x80\xDF\xBF", u"\u007F\u0080\u07FF"},
      {"\xE0\xA0\x80\xE4\xBD\xA0\xEF\xBF\xBF", u"\u0800\u4F60\uFFFF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
      {"\x80", std::nullopt},              // a continuation byte alone
      {"\xC0\x80", std::nullopt},          // overlong zero
      {"\xC1\xBF", std::nullopt},          // overlong
      {"\xE0\x9F\xBF", std::nullopt},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", std::nullopt},  // overlong four-byte form
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
      {"\xF5\x80\x80\x80", std::nullopt},  // no such lead byte
      {"a\xE4\xBD", std::nullopt},         // cut short at the end
      {"\xE4\x41\xA0", std::nullopt},      // ASCII where a continuation belongs
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.units) << testing::PrintToString(c.utf8);
  }
}

TEST(Utf8At, EachCharacterOrTheMaximalPartOfAnInvalidOne) {
  const struct {
    const char* utf8;
    char32_t code;
    std::size_t length;
  } cases[] = {
      {"a", U'a', 1},
      {"\xC2\x80", U'\u0080', 2},
      {"\xE4\xBD\xA0x", U'\u4F60', 3},
      {"\xF0\x9F\x8C\xB8", U'\U0001F338', 4},
      {"\x80", kNotACharacter, 1},
      {"\xC0\x80", kNotACharacter, 1},      // no lead byte of a valid sequence
      {"\xE0\x80\x80", kNotACharacter, 1},  // overlong: E0 wants A0-BF next
      {"\xE4\xBD", kNotACharacter, 2},      // cut short at the end
      {"\xE4\xBD"
       "a",
       kNotACharacter, 2},                      // cut short by ASCII
      {"\xED\xA0\x80", kNotACharacter, 1},      // a surrogate
      {"\xF4\x90\x80\x80", kNotACharacter, 1},  // past U+10FFFF
      {"\xF0\x9F\x8C", kNotACharacter, 3},
      {"\xFF", kNotACharacter, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
    const Utf8Character got = Utf8At(c.utf8, 0);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.length, c.length);
  }
}

TEST(CharsetToAnsi, NamedCharsets) {
  struct Case {
    const char* name;
    Bytes data;
    std::string charset;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"utf-8",
       {0xE4, 0xBD, 0xA0, 'a'},
       "utf-8",
       "\xC4\xE3"
       "a"},
      {"UTF-8 upper case", {0xE4, 0xBD, 0xA0}, "UTF-8", "\xC4\xE3"},
      {"GBK is passed through",
       {0xC4, 0xE3, 'a', 0x80},
       "GBK",
       "\xC4\xE3"
       "a\x80"},
      {"gbk lower case", {0xC4, 0xE3}, "gbk", "\xC4\xE3"},
      {"big5", {0xA7, 0x41}, "big5", "\xC4\xE3"},  // 你 in Big5
      {"windows-1252 euro", {0x80}, "windows-1252", "\x80"},
      {"character the code page lacks", {0xEA, 0xB0, 0x80}, "utf-8", "?"},  // 가
      {"invalid utf-8", {'a', 0xFF, 'b'}, "utf-8", "a?b"},
      {"truncated utf-8", {'a', 0xE4, 0xBD}, "utf-8", "a?"},
      // 0x80 cannot follow 0xE0: each is a sequence of its own.
      {"utf-8 lead with a byte that cannot follow it", {'a', 0xE0, 0x80, 'b'}, "utf-8", "a??b"},
      {"utf-8 surrogate", {0xED, 0xA0, 0x80}, "utf-8", "???"},
      {"invalid gb2312 byte", {'a', 0xFF, 'b'}, "gb2312", "a?b"},
      {"empty data", {}, "utf-8", ""},
      {"unknown name", {'a'}, "x-no-such-charset", std::nullopt},
      {"empty name", {'a'}, "", std::nullopt},
      {"path separator", {'a'}, "../../tmp/x", std::nullopt},
      {"backslash", {'a'}, "..\\x", std::nullopt},
      {"option syntax", {'a'}, "utf-8,version=1", std::nullopt},
      // UTF-8 pages skip the converters for ASCII runs; the stretches between
      // them must come out as a whole-page conversion would give them.
      {"combining mark after an ASCII letter",
       {'c', 'a', 'f', 'e', 0xCC, 0x81, '!'},
       "utf8",
       "caf\xA8\xA6!"},
      {"truncated sequence before ASCII",
       {0xE4, 0xBD, 'a', 0xE4, 0xBD, 0xA0},
       "utf-8",
       "?a\xC4\xE3"},
      {"lone continuation bytes",
       {'<', 0x80, 0x80, '>'},
       "utf-8",
       "<?"
       "?>"},
      {"a zero byte ends the text", {'a', 0, 0xE4, 0xBD, 0xA0}, "utf-8", "a"},
      {"zero after Chinese", {0xE4, 0xBD, 0xA0, 0, 'b'}, "utf-8", "\xC4\xE3"},
      // A byte order mark that opens a UTF-8 page is a signature, not text;
      // anywhere else it is a character the code page lacks.
      {"utf-8 page opening with a byte order mark", {0xEF, 0xBB, 0xBF, 'a'}, "utf-8", "a"},
      {"byte order mark inside a utf-8 page", {'a', 0xEF, 0xBB, 0xBF, 'b'}, "utf-8", "a?b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetToAnsi(c.data, c.charset), c.want) << c.name;
  }
}

// Whatever follows a zero byte is dropped, however the page around it is
// split for conversion: also after a stretch that a zero byte begins, and
// after a run of ASCII long enough to be copied as it is.
TEST(CharsetToAnsi, ZeroByteEndsUtf8TextWherever) {
  const std::string chinese = "\xE4\xBD\xA0";  // 你
  const std::string run(600, 'x');
  struct Case {
    const char* name;
    std::string data;
    std::string want;
  };
  const Case cases[] = {
      {"zero just before Chinese", "a" + std::string(1, '\0') + chinese + "b", "a"},
      {"zero before Chinese and a long run", "a" + std::string(1, '\0') + chinese + run, "a"},
      {"zero inside a long run", run + std::string(1, '\0') + chinese, run},
      {"zero after a long run", chinese + run + std::string(1, '\0') + "b", "\xC4\xE3" + run},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetToAnsi(Bytes(c.data.begin(), c.data.end()), "utf-8"), c.want) << c.name;
  }
}

TEST(CharsetToAnsi, CharsetsTheWebNames) {
  // One character of each, chosen so that code page 936 holds it.
  struct Case {
    const char* charset;
    Bytes data;
    std::string want;
  };
  const Case cases[] = {
      {"utf-8", {0xE4, 0xBD, 0xA0}, "\xC4\xE3"},  // 你
      {"gbk", {0xC4, 0xE3}, "\xC4\xE3"},          // 你
      {"gb2312", {0xC4, 0xE3}, "\xC4\xE3"},       // 你
      {"gb18030", {0xC4, 0xE3}, "\xC4\xE3"},      // 你
      // A four-byte code for a character code page 936 lacks (U+0080), and a
      // byte GB18030 does not use alone.
      {"gb18030", {'a', 0x81, 0x30, 0x81, 0x30, 0x80, 'b'}, "a??b"},
      {"big5", {0xA7, 0x41}, "\xC4\xE3"},        // 你
      {"shift_jis", {0x82, 0xA0}, "\xA4\xA2"},   // あ
      {"euc-jp", {0xA4, 0xA2}, "\xA4\xA2"},      // あ
      {"euc-kr", {0xAC, 0xA1}, "\xA7\xA1"},      // Cyrillic А
      {"iso-8859-1", {'a', 0xE9}, "a\xA8\xA6"},  // é
      {"ISO-8859-2", {0xE1}, "\xA8\xA2"},        // á
      {"iso-8859-5", {0xB0}, "\xA7\xA1"},        // А
      {"iso-8859-7", {0xC1}, "\xA6\xA1"},        // Α
      {"iso-8859-15", {0xA4}, "\x80"},           // €
      {"windows-874", {0x80}, "\x80"},           // €
      {"windows-1250", {0x80}, "\x80"},          // €
      {"windows-1251", {0xC0}, "\xA7\xA1"},      // А
      {"windows-1253", {0xC1}, "\xA6\xA1"},      // Α
      {"koi8-r", {0xE1}, "\xA7\xA1"},            // А
      {"koi8-u", {0xE1}, "\xA7\xA1"},            // А
      {"utf-16le",
       {0x60, 0x4F, 'a', 0},
       "\xC4\xE3"
       "a"},  // 你a
      {"utf-16be",
       {0x4F, 0x60, 0, 'a'},
       "\xC4\xE3"
       "a"},  // 你a
  };
  for (const Case& c : cases) EXPECT_EQ(CharsetToAnsi(c.data, c.charset), c.want) << c.charset;
}

TEST(CharsetToAnsi, Utf8PagesMixingAsciiAndChineseRoundTrip) {
  // Random mixes of ASCII and two-byte characters, as UTF-8, must come back
  // byte for byte: the ASCII runs and the stretches between them join up.
  std::mt19937 rng(936);
  const char* pieces[] = {"a", "<p>", " ", "\xC4\xE3", "\xBA\xC3", "\xA1\xA1", "\x80", "\r\n"};
  for (int round = 0; round < 500; ++round) {
    std::string ansi;
    const int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) ansi += pieces[rng() % std::size(pieces)];
    const std::string utf8 = AnsiToUtf8(ansi);
    EXPECT_EQ(CharsetToAnsi(Bytes(utf8.begin(), utf8.end()), "utf-8"), ansi) << utf8;
  }
}

// The conversion as it was when every unit from U+0300 up was checked for a
// combining mark, and UTF-8 pages were converted one stretch of non-ASCII
// bytes at a time: the paths that skip that work must give the same bytes.
namespace reference {

std::optional<std::u16string> ComposeWhereMappable(std::u16string_view units) {
  const bool anyMark = std::any_of(units.begin(), units.end(), [](char16_t u) {
    return u >= 0x300 && seam::IsCombiningMark(u);
  });
  if (!anyMark) return std::nullopt;
  std::u16string out;
  for (char16_t u : units) {
    if (!out.empty() && seam::IsCombiningMark(u) &&
        !(out.back() >= 0xD800 && out.back() <= 0xDFFF)) {
      std::optional<char16_t> composed = seam::ComposePair(out.back(), u);
      if (composed && seam::IsAnsiMappable(*composed)) {
        out.back() = *composed;
        continue;
      }
    }
    out.push_back(u);
  }
  return out;
}

Text Encode(std::u16string_view units) {
  if (units.empty()) return {};
  std::optional<std::u16string> composed = ComposeWhereMappable(units);
  if (composed) units = *composed;
  Text out = seam::EncodeAnsi(units);
  return out.substr(0, out.find('\0'));
}

// Pages without zero bytes only.
Text CharsetToAnsi(const std::string& data, const std::string& charset) {
  std::unique_ptr<seam::CharsetDecoder> conv = seam::OpenCharset(charset);
  if (!conv->IsUtf8()) return Encode(conv->Decode(data));
  auto high = [&](std::size_t i) { return static_cast<unsigned char>(data[i]) >= 0x80; };
  Text out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t j = i;
    while (j < data.size() && !high(j)) ++j;
    if (j == data.size()) {
      out.append(data, i);
      break;
    }
    const std::size_t begin = j > i ? j - 1 : j;
    out.append(data, i, begin - i);
    std::size_t k = j;
    while (k < data.size() && high(k)) ++k;
    out += Encode(conv->Decode(std::string_view(data).substr(begin, k - begin)));
    i = k;
  }
  return out;
}

}  // namespace reference

std::string Hex(std::u16string_view units) {
  std::string out;
  char buf[8];
  for (char16_t u : units) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

std::vector<char16_t> CombiningMarks() {
  std::vector<char16_t> marks;
  for (int u = 0; u <= 0xFFFF; ++u) {
    if (seam::IsCombiningMark(static_cast<char16_t>(u))) marks.push_back(static_cast<char16_t>(u));
  }
  return marks;
}

TEST(ComposeDifferential, EveryUnitAlone) {
  for (int u = 0; u <= 0xFFFF; ++u) {
    const std::u16string units(1, static_cast<char16_t>(u));
    ASSERT_EQ(Utf16ToAnsi(units), reference::Encode(units)) << Hex(units);
  }
}

// Every unit (the zero unit, which ends the text, aside) followed by each
// combining mark the platform knows: every pair the composition can see. One
// string per mark, so the reference asks the normaliser 65,535 times a mark.
TEST(ComposeDifferential, EveryUnitFollowedByEachCombiningMark) {
  const std::vector<char16_t> marks = CombiningMarks();
  ASSERT_GT(marks.size(), 100u);
  std::u16string pairs(2 * 0xFFFF, u'\0');
  for (char16_t mark : marks) {
    for (int base = 1; base <= 0xFFFF; ++base) {
      pairs[2 * (base - 1)] = static_cast<char16_t>(base);
      pairs[2 * (base - 1) + 1] = mark;
    }
    const Text got = Utf16ToAnsi(pairs);
    const Text want = reference::Encode(pairs);
    if (got == want) continue;
    // Name the first pair that differs.
    for (int base = 1; base <= 0xFFFF; ++base) {
      const std::u16string pair = {static_cast<char16_t>(base), mark};
      ASSERT_EQ(Utf16ToAnsi(pair), reference::Encode(pair)) << Hex(pair);
    }
    FAIL() << "mark " << Hex(std::u16string(1, mark));
  }
}

// Pages of markup, Chinese, pinyin and kana with combining marks, invalid
// bytes, astral characters and ASCII runs on both sides of the length that is
// copied without conversion.
TEST(ComposeDifferential, RandomPages) {
  const std::string pieces[] = {
      "<div class=\"d_post_content\">",
      "a",
      "e",
      "u",
      "<",
      " ",
      "\r\n",
      "\xE4\xBD\xA0",  // 你
      "\xE3\x80\x82",  // 。
      "\xEF\xBC\x8C",  // ，
      "\xCC\x81",
      "\xCC\x80",
      "\xCC\x88",
      "\xCC\x8C",
      "\xCC\x84",
      "\xCC\xB8",  // U+0301 ... U+0338
      "\xCD\x81",
      "\xCD\x84",
      "\xCC\xA7",  // U+0341 U+0344 U+0327
      "\xE3\x82\x99",
      "\xE3\x82\x9A",
      "\xE3\x81\x8B",
      "\xE3\x81\xAF",  // marks, か, は
      "\xD0\xB8",
      "\xCE\xB9",
      "\xC3\xBC",  // и ι ü
      "\xE2\x83\x97",
      "\xD2\x83",
      "\xE3\x80\xAA",  // U+20D7 U+0483 U+302A: marks that never compose
      "\xF0\x9F\x98\x80",
      "\xF0\x9D\x85\xA5",  // U+1F600, U+1D165 (an astral mark)
      "\xFF",
      "\xE4\xBD",
      "\x80",  // invalid, truncated, lone continuation
  };
  std::mt19937 rng(936);
  for (int round = 0; round < 400; ++round) {
    std::string page;
    const int count = static_cast<int>(rng() % 80);
    for (int i = 0; i < count; ++i) {
      if (rng() % 16 == 0) {
        page.append(500 + rng() % 30, "xyz"[rng() % 3]);
      } else {
        page += pieces[rng() % std::size(pieces)];
      }
    }
    ASSERT_EQ(CharsetToAnsi(Bytes(page.begin(), page.end()), "utf-8"),
              reference::CharsetToAnsi(page, "utf-8"))
        << page;
    const std::string gb18030 = *CharsetToAnsi(Bytes(page.begin(), page.end()), "utf-8");
    ASSERT_EQ(CharsetToAnsi(Bytes(gb18030.begin(), gb18030.end()), "gb18030"),
              reference::CharsetToAnsi(gb18030, "gb18030"));
  }
}

// A thread page of 30 posts of about 10 KB each, posts of Chinese with the odd
// pinyin word written with combining tone marks, inline scripts between them.
TEST(ComposeDifferential, ThreadPage) {
  std::mt19937 rng(30);
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\r\n";
  for (int post = 0; post < 30; ++post) {
    page += "<script>";
    for (int k = static_cast<int>(rng() % 40); k > 0; --k)
      page += "PageData.push({\"level\":1});\n";
    page += "</script><div class=\"d_post_content\">";
    while (page.size() < static_cast<std::size_t>(post + 1) * 10000) {
      const std::string ansi = {static_cast<char>(0xB0 + rng() % 40),
                                static_cast<char>(0xA1 + rng() % 94)};
      page += AnsiToUtf8(ansi);
      if (rng() % 64 == 0) page += " zho\xCC\x84ngwe\xCC\x81n <br>";
    }
    page += "</div>\r\n";
  }
  EXPECT_EQ(CharsetToAnsi(Bytes(page.begin(), page.end()), "utf-8"),
            reference::CharsetToAnsi(page, "utf-8"));
}

}  // namespace
}  // namespace tieba

namespace tieba {
namespace {

std::span<const std::uint8_t> Span(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

TEST(CharsetPieces, TellsWhichCharsetsKeepTheirAsciiBytesAlone) {
  using Form = CharsetPieces::Form;
  const struct {
    const char* name;
    Form form;
  } cases[] = {
      {"utf-8", Form::kUtf8},
      {"UTF8", Form::kUtf8},
      {"iso-8859-1", Form::kSingleByte},
      {"windows-1252", Form::kSingleByte},
      {"koi8-r", Form::kSingleByte},
      {"gb18030", Form::kOther},
      {"big5", Form::kOther},
      {"shift_jis", Form::kOther},
      {"utf-16le", Form::kOther},
#ifndef _WIN32
      // Each high byte alone is invalid, yet it is a multi-byte set.
      {"CESU-8", Form::kOther},
      {"l1", Form::kSingleByte},
#endif
      {"x-none", Form::kUnknown},
      {"a/b", Form::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharsetPieces(c.name).form(), c.form) << c.name;
  }
}

// A character code page 936 writes as ASCII (its best fit) is a lookalike;
// one it holds, or writes as "?", is not.
TEST(CharsetPieces, FindsAsciiLookalikesInTheirOwnBytes) {
  const CharsetPieces utf8("utf-8");
  const CharsetPieces latin1("iso-8859-1");
  const CharsetPieces big5("big5");
  const std::string chinese(5000, 'x');
  const struct {
    const CharsetPieces& pieces;
    std::string bytes;
    bool lookalike;
  } cases[] = {
      {utf8, "plain ascii", false},
      {utf8, "\xE4\xBD\xA0\xC3\xA9\xCC\x81\xEF\xBB\xBF\xF0\x9F\x98\x80", false},
      {utf8, "\xC3\xB0", true},                      // U+00F0: "e"
      {utf8, chinese + "\xC3\xA2" + chinese, true},  // U+00E2 far in: "a"
      {utf8, "\xC3", false},                         // cut short: "?"
      {latin1, "Jos\xE9", false},
      {latin1, chinese + "\xF0", true},
      {big5, "a", true},  // not read in its own bytes at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pieces.HasAsciiLookalike(Span(c.bytes)), c.lookalike) << c.bytes;
  }
}

TEST(CharsetPieces, ConvertsAPieceAsItConvertsWithinTheWhole) {
  CharsetPieces utf8("utf-8");
  EXPECT_EQ(utf8.Convert(Span("\"\xE4\xBD\xA0\xC3\xA9\"")), "\"\xC4\xE3\xA8\xA6\"");
  // A byte order mark that does not open the body is a character like any.
  EXPECT_EQ(utf8.Convert(Span("\"\xEF\xBB\xBF\"")), "\"?\"");
  // e and a combining acute accent: the precomposed letter.
  EXPECT_EQ(utf8.Convert(Span(">e\xCC\x81<")), ">\xA8\xA6<");
  CharsetPieces latin1("iso-8859-1");
  EXPECT_EQ(latin1.Convert(Span("\"Jos\xE9\"")), "\"Jos\xA8\xA6\"");
  EXPECT_EQ(CharsetPieces("x-none").Convert(Span("a")), std::nullopt);
}

}  // namespace
}  // namespace tieba
