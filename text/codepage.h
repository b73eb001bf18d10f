// Conversion between code page 936 text and UTF-16, and decoding of bytes in a
// character set named by a page. This file's implementation (with the
// platform's converters below it, see codepage_seam.h) is the only code that
// talks to a converter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/text.h"

namespace tieba {

// UTF-16LE code units of text, followed by one zero unit unless
// dropTerminator. "" gives empty Bytes either way.
// AnsiToUnicode("A") == {0x41, 0, 0, 0}; AnsiToUnicode("\xC4\xE3", true) == {0x60, 0x4F}.
Bytes AnsiToUnicode(std::string_view text, bool dropTerminator = false);

// Code page 936 text of UTF-16LE data: a trailing odd byte is ignored, the
// answer stops at the first zero unit, and a character code page 936 lacks
// becomes "?". UnicodeToAnsi({0x41, 0, 0, 0, 0x42, 0}) == "A".
Text UnicodeToAnsi(const Bytes& data);

// The same two conversions over UTF-16 code units directly.
std::u16string AnsiToUtf16(std::string_view text);
Text Utf16ToAnsi(std::u16string_view units);

// UTF-8 at the edges of the program (command line, terminal output).
// Utf8ToAnsi turns invalid UTF-8 into "?" like any character code page 936
// lacks. AnsiToUtf8("\xC4\xE3") == "\xE4\xBD\xA0" (U+4F60).
std::string AnsiToUtf8(std::string_view text);
Text Utf8ToAnsi(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);

// One character of UTF-8 data: its code point and its length in bytes, or
// for bytes that begin no valid sequence, kNotACharacter and the length of
// the longest start of a valid sequence there, at least 1 (the Unicode
// standard's maximal subpart: what a decoder replaces with one U+FFFD). The
// only reader of UTF-8 sequences; everything else steps with it.
inline constexpr char32_t kNotACharacter = 0xFFFFFFFF;
struct Utf8Character {
  char32_t code;
  std::size_t length;
};
// Utf8At("a\xE4\xBD\xA0", 1) == {U+4F60, 3}; Utf8At("\xE4\xBDa", 0) == {kNotACharacter, 2};
// Utf8At("\xC0\x80", 0) == {kNotACharacter, 1}.
Utf8Character Utf8At(std::string_view data, std::size_t i);

// The UTF-16 form of strict UTF-8; nullopt when utf8 is not valid UTF-8 (a
// stray or missing continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF), so that a path or a name is never turned into another
// one. A zero byte is a character like any other.
// Utf8ToUtf16("a\xE4\xBD\xA0") == u"a\u4F60"; Utf8ToUtf16("\xC0\x80") == nullopt.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

#ifdef _WIN32
// The same two conversions for the wide strings of Windows' own calls, where
// wchar_t is a UTF-16 unit: Utf8ToWide is empty when utf8 is not valid UTF-8;
// WideToUtf8 turns a lone surrogate into U+FFFD.
// Utf8ToWide("C:\\\xE4\xBD\xA0") == L"C:\\\u4F60".
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
#endif

// data decoded from the character set called charsetName (an IANA or MIME
// name such as "utf-8", "big5", "GBK"; letter case does not matter), then
// converted to code page 936 with "?" for what it cannot hold. An invalid
// byte sequence decodes to U+FFFD, so it also ends up as "?". A character
// U+0000 ends the text; a byte order mark that opens UTF-8 data is dropped. A base letter followed
// by a combining mark becomes the precomposed letter where the code page has one. nullopt when no
// converter knows the name, or the name is not a plain charset name (a path
// separator, a comma). CharsetToAnsi(bytes of u8"你", "utf-8") == "\xC4\xE3".
std::optional<Text> CharsetToAnsi(std::span<const std::uint8_t> data, std::string_view charsetName);

// Whether data in the character set called charsetName may be cut after any
// byte below 0x30 and converted piece by piece with the same result, as its
// converter itself shows for every spelling and alias of the name: such a
// byte is a character of its own, never part of a longer sequence, and no
// state outlives it (not so in UTF-16, UTF-32, ISO-2022, HZ or UTF-7). In
// such a set a zero byte is the character U+0000, which ends the text.
// False for a name no converter knows.
// CharsetConvertsInPieces("l1") == true; CharsetConvertsInPieces("utf-16le") == false.
bool CharsetConvertsInPieces(std::string_view charsetName);

namespace seam {
class CharsetDecoder;
}

// One page's character set, for a reader that looks for ASCII markers in the
// page's own bytes and converts only the pieces it takes, with one converter
// kept open. In UTF-8 and in the one-byte character sets whose bytes below
// 0x80 are ASCII (ISO 8859, Windows 125x, KOI8, ...), each such byte is a
// character of its own, and CharsetToAnsi keeps it as it is.
//   CharsetPieces utf8("utf-8");  // form() == kUtf8
//   utf8.Convert(bytes of u8"\"你\"") == "\"\xC4\xE3\"".
class CharsetPieces {
 public:
  enum class Form {
    kUnknown,     // no converter knows the name (or it is no plain name)
    kUtf8,        // UTF-8
    kSingleByte,  // one byte a character, every byte below 0x80 ASCII
    kOther,       // any other character set
  };

  explicit CharsetPieces(std::string_view charsetName);
  ~CharsetPieces();
  CharsetPieces(const CharsetPieces&) = delete;
  CharsetPieces& operator=(const CharsetPieces&) = delete;

  Form form() const { return form_; }

  // Whether data holds a character that code page 936 writes as a single
  // byte below 0x80 other than "?" (its best fit: U+00F0 becomes "e"), or
  // one that may do so: only then can the converted text hold ASCII that
  // the data's own bytes lack. Always true for kUnknown and kOther. One pass
  // over data. HasAsciiLookalike(bytes of u8"\u00F0") == true for UTF-8.
  bool HasAsciiLookalike(std::span<const std::uint8_t> data) const;

  // Whether an ASCII letter of data is followed right away by a combining
  // mark that composes with it in either case: converted, the two may
  // become one character, and which one (or none) depends on the letter's
  // case, so names equal but for ASCII case in their own bytes may be two
  // once converted. Always true for kUnknown and kOther. HasMarkAfterAsciiLetter(bytes of
  // u8"n\u030C") == true.
  bool HasMarkAfterAsciiLetter(std::span<const std::uint8_t> data) const;

  // piece converted as CharsetToAnsi converts the same bytes within the
  // whole body, for a piece that neither opens the body nor holds a zero
  // byte, starts and ends where characters do, and whose last character
  // composes with none after it (a quote, say); nullopt for kUnknown.
  std::optional<Text> Convert(std::span<const std::uint8_t> piece);

 private:
  std::unique_ptr<seam::CharsetDecoder> decoder_;
  Form form_ = Form::kUnknown;
  // kSingleByte: the bytes that become an ASCII lookalike, and those that
  // become a combining mark.
  std::array<bool, 256> lookalikeBytes_{};
  std::array<bool, 256> markBytes_{};
  std::array<char16_t, 256> markUnits_{};
};

}  // namespace tieba
