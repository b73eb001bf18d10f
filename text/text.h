// Text, byte and list primitives.
//
// `Text` is byte text in code page 936 (GBK) with no zero byte inside. Lengths
// and positions count bytes; positions start at 1. A lead byte, 0x81 to 0xFE
// (IsLeadByte), starts a two-byte character; every other byte (below 0x80, the
// euro sign 0x80, and 0xFF) is a character of its own. Finding, replacing and
// splitting step over both bytes of a two-byte character, so a match never
// begins on its second byte. IsLeadByte, these routines and those of
// text/scan.h (BeginsCharacter, FoldingLetters) are the only code that knows
// how characters are stepped over; everything else is written with them.
//
// Ignoring case folds the ASCII letters A-Z and a-z, and only where such a
// byte is a character of its own, characters being stepped over as each
// routine says: never the second byte of a two-byte character, so that
// "\xDF\x4D" and "\xDF\x6D" (two different characters) stay apart. No other
// byte is ever folded. A needle is stepped over from its own first byte; where
// it matches at a character start, the text's characters fall as the
// needle's, since a lead byte is no letter and matches only itself. The rule
// is written once, in text/scan.h (FoldingLetters), which also compares and
// hashes with it, and, for bytes whose every byte below 0x80 is a character of
// its own (UTF-8 pages), folds every ASCII letter (CharBytes::kAsciiAlone).
// LowerAscii alone lowers every byte, for text that is ASCII by rule.
// Searches answer a 1-based byte position, or -1 when nothing is found.
// Nothing here throws (other than std::bad_alloc) and no input is modified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tieba {

// Code page 936 bytes; no zero byte inside.
using Text = std::string;
// A byte count and that many bytes, zero bytes allowed.
using Bytes = std::vector<std::uint8_t>;
// An ordered list of texts. The list routines answer 1-based indexes.
using TextList = std::vector<Text>;

// True when b starts a two-byte character of code page 936: 0x81 to 0xFE. The
// byte after a lead byte is its second byte, whatever its value; a lead byte
// that ends the text is a character of its own. 0x80 (the euro sign), 0xFF and
// the bytes below 0x80 never start one. IsLeadByte(0xC4) && !IsLeadByte(0x80).
constexpr bool IsLeadByte(unsigned char b) {
  return b >= 0x81 && b <= 0xFE;
}

// Byte count. TextLength("ab\xC4\xE3") == 4.
int TextLength(std::string_view t);

// The parts joined in order. ConcatText({"a", "b", "c"}) == "abc".
Text ConcatText(std::initializer_list<std::string_view> parts);

// First / last n bytes: "" when n <= 0, t when n >= length. May split a
// two-byte character. TextLeft("abc", 2) == "ab"; TextRight("abc", 2) == "bc".
Text TextLeft(std::string_view t, int n);
Text TextRight(std::string_view t, int n);

// Up to n bytes from position p: "" when p < 1, p > length or n <= 0.
// TextMid("abcdef", 2, 3) == "bcd".
Text TextMid(std::string_view t, int p, int n);

// First position of s at or after byte max(startPos, 1) that begins a
// character, characters being stepped over from that start byte on; -1 when
// there is none, also for a start past the end. An empty s gives 1 (not the
// start) when a byte remains from the start, else -1. ignoreCase folds A-Z/a-z
// where they are characters of their own (in s stepped over from its first
// byte); a letter that is a second byte, and every other byte, must match
// exactly. FindText("xABc", "bc", 1, true) == 3;
// FindText("\xB0\xA1\xB0\xA1", "\xA1\xB0") == -1;
// FindText("\xDF\x6D", "\xDF\x4D", 1, true) == -1 (0x6D is a second byte);
// FindText("\xB0" "A" "a", "A", 1, true) == 3 (byte 2 is B0's second byte).
int FindText(std::string_view t, std::string_view s, int startPos = 1, bool ignoreCase = false);

// Bytes before startPos (as in FindText) are kept; from there every s, left to
// right, not overlapping and never rescanned, becomes r. Characters are stepped
// over from startPos, and after a match from the byte after it. count omitted
// or negative: all; 0: none; n: the first n. t comes back unchanged when t or s
// is empty or the start is past the end. caseSensitive false folds as
// FindText's ignoreCase does: A-Z/a-z only where they are characters of their
// own. ReplaceText("aXa", "a", "b", 1, 1) == "bXa";
// ReplaceText("\xDF" "M\xDF" "m", "\xDF" "m", "x") == "\xDF" "Mx".
Text ReplaceText(std::string_view t, std::string_view s, std::string_view r = "", int startPos = 1,
                 std::optional<int> count = std::nullopt, bool caseSensitive = false);

// The pieces between exact occurrences of sep. "" gives no pieces; no sep in
// t, or an empty sep, gives {t}; leading or doubled separators give empty
// pieces; a trailing one adds none. SplitText(";a;;b;", ";") == {"", "a", "", "b"}.
TextList SplitText(std::string_view t, std::string_view sep);

// Drops leading and trailing 0x20 and full-width spaces (A1 A1); tab, CR and
// LF stay. TrimSpaces("\xA1\xA1 a b ") == "a b".
Text TrimSpaces(std::string_view t);

// t without the ASCII blanks (space and tab) at either end; a view into t.
// TrimAsciiBlanks(" \ta b\t") == "a b".
std::string_view TrimAsciiBlanks(std::string_view t);

// Drops every 0x20 and A1 A1. RemoveSpaces("a b\xA1\xA1" "c") == "abc".
Text RemoveSpaces(std::string_view t);

// Reads a decimal 32-bit integer: full-width space and full-width ASCII forms
// (A3 A1 to A3 FE) read as ASCII; leading space, tab, LF, VT, FF, CR skipped;
// an optional sign; digits up to the first other byte; no digits: 0. Wraps
// modulo 2^32. TextToInt(" -12ab") == -12; TextToInt("4294967297") == 1.
int TextToInt(std::string_view t);

// Decimal, "-" for negatives, no leading zeros. IntToText(-7) == "-7".
Text IntToText(std::int64_t n);

// The value of digits, which must be one or more ASCII digits and nothing
// else (no sign, no blank): nullopt otherwise. Past 2^64 - 1 the value stays
// there, so a caller's bound is checked on it whatever the length.
// ParseDigits("0042") == 42; ParseDigits("4x") == nullopt; ParseDigits("") == nullopt.
std::optional<std::uint64_t> ParseDigits(std::string_view digits);

// 0 when equal, else non-zero (negative / positive like memcmp). With
// caseSensitive false the ASCII letters of one-byte characters compare without
// case (a and b each stepped over from its first byte); two-byte characters
// always compare whole. CompareText("Ab", "aB") == 0;
// CompareText("\xC4" "a", "\xC4" "A") > 0.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive = false);

// t with the ASCII letters A-Z made a-z in every byte, second bytes included;
// no other byte changes. Not the folding of ignoring case: for names that are
// ASCII by rule (header names, character set names, cookie domains and flags).
// LowerAscii("Content-TYPE \xC4\xE3") == "content-type \xC4\xE3".
Text LowerAscii(std::string_view t);

// The bytes of t.
Bytes TextToBytes(std::string_view t);
// The bytes of b up to its first zero byte (or all of them).
Text BytesToText(const Bytes& b);

// Byte count of b.
int BytesLength(const Bytes& b);
// The first n bytes of b, n clamped to 0..count.
Bytes BytesLeft(const Bytes& b, int n);
// n zero bytes; none when n <= 0.
Bytes ZeroBytes(int n);
// The parts joined in order. ConcatBytes({a, b}).
Bytes ConcatBytes(std::initializer_list<std::span<const std::uint8_t>> parts);
// n bytes copied from address; none when n <= 0 or address is null.
Bytes BytesFromMemory(const void* address, int n);

}  // namespace tieba
