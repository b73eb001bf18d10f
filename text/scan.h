// Byte-level helpers for reading a page in one left-to-right pass: where
// characters begin, and comparing and hashing with ASCII case folded eight
// bytes at a time. The folding rule of text/text.h is written here once
// (FoldingLetters): a letter A-Z or a-z folds only where its byte is a
// character of its own, never as the second byte of a two-byte character.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tieba {

// True when a character begins at byte offset pos of t, characters being
// stepped over from the start of t as FindText steps them; t.size() counts as
// one. Looks back only over the lead bytes right before pos, so checking
// positions that each hold a byte below 0x80 costs one look at each byte of t
// in all. BeginsCharacter("\xB0\x61\x62", 1) == false (0x61 is the second
// byte of a character); BeginsCharacter("\xB0\x61\x62", 2) == true.
bool BeginsCharacter(std::string_view t, std::size_t pos);

// How the bytes of a text make up its characters, which decides which of its
// ASCII letters fold.
enum class CharBytes {
  // Code page 936 text (Text): a lead byte and the byte after it are one
  // character, stepped over from the text's first byte; a letter that is a
  // second byte never folds.
  kCodePage936,
  // Bytes in which every byte below 0x80 is a character of its own (UTF-8,
  // the one-byte character sets): every ASCII letter folds.
  kAsciiAlone,
};

namespace scan_detail {

// A word holds byte k of a text in its bits 8k to 8k+7.
static_assert(std::endian::native == std::endian::little, "words are read little-endian");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x80 * kOnes;

// The n <= 8 bytes at p as one word, the bytes past n zero.
inline std::uint64_t LoadWord(const char* p, std::size_t n) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, n);
  return x;
}

// 0x80 in each byte of x that lies in lo..hi (both below 0x80): adding to a
// byte's low seven bits never carries into the next byte.
inline std::uint64_t BytesIn(std::uint64_t x, unsigned char lo, unsigned char hi) {
  const std::uint64_t low = x & (0x7F * kOnes);
  const std::uint64_t atLeastLo = low + (0x80 - lo) * kOnes;
  const std::uint64_t pastHi = low + (0x80 - hi - 1) * kOnes;
  return atLeastLo & ~pastHi & ~x & kHighBits;
}

// 0x80 in each byte of x that is a letter, A-Z or a-z.
inline std::uint64_t LetterBytes(std::uint64_t x) {
  return BytesIn(x | 0x20 * kOnes, 'a', 'z');
}

// 0x80 in each byte of x that is a lead byte, 0x81 to 0xFE (IsLeadByte): the
// top bit set, the low seven bits neither all clear nor all set.
inline std::uint64_t LeadBytes(std::uint64_t x) {
  const std::uint64_t low = x & (0x7F * kOnes);
  return x & (low + 0x7F * kOnes) & ~(low + kOnes) & kHighBits;
}

// x with A-Z made a-z in each byte where folding has 0x80; no other byte
// changes. FoldWord of "aB\xDF" "M" with 0x80 in bytes 0 and 1 is "ab\xDF" "M".
inline std::uint64_t FoldWord(std::uint64_t x, std::uint64_t folding) {
  return x | ((BytesIn(x, 'A', 'Z') & folding) >> 2);
}

// Where the letters of one text fold, told a word at a time from the text's
// first byte: in the bytes that are characters of their own. In code page 936
// text a byte is a second byte when the byte before it is a lead byte that
// begins a character; a lead byte begins one when the run of lead bytes it
// ends, counted from the last byte that is no lead byte (or the text's start),
// is of odd length, as IsLeadByte's stepping pairs them two by two.
// For "\xB0\xB0" "A\xDF" "Mb" the first word's answer has 0x80 in bytes 2 (A)
// and 5 (b), not in byte 4 (M, the second byte of DF M).
class FoldingLetters {
 public:
  explicit FoldingLetters(CharBytes bytes) : asciiAlone_(bytes == CharBytes::kAsciiAlone) {}

  // 0x80 in each byte of the text's next word x (its bytes past the text's
  // end zero) that is a character of its own, told for the bytes that hold a
  // letter: a letter folds where it has 0x80. What the answer holds for any
  // other byte says nothing.
  std::uint64_t Next(std::uint64_t x) {
    if (asciiAlone_) return kHighBits;
    const std::uint64_t lead = LeadBytes(x);
    const unsigned pairBefore = pairBefore_;
    // The run of lead bytes that ends the word: after a byte that is no lead
    // byte a character begins, so byte 7 begins a pair when the run is odd;
    // a word of lead bytes only goes on as the word before it ended.
    const int run = std::countl_zero(~lead & kHighBits) / 8;
    pairBefore_ = run < 8 ? static_cast<unsigned>(run & 1) : pairBefore;
    // Only a byte right after a lead byte can be a second byte, and only one
    // of 0x40 to 0x7F can be a letter.
    const std::uint64_t afterLead = (lead << 8) | (std::uint64_t{pairBefore} << 7);
    if ((afterLead & (x << 1) & ~x) == 0) return kHighBits;
    // Bit k + 1 for byte k's lead byte; bit 0 for the word before's last
    // byte when it begins a pair. A run of lead bytes begins pairs on the bits
    // of its first bit's parity: adding each even-started run's first bit
    // clears that run.
    const unsigned leads =
        (static_cast<unsigned>(((lead >> 7) * 0x0102040810204080ull) >> 56) << 1) | pairBefore;
    constexpr unsigned kEvenBits = 0x155;
    const unsigned runStarts = leads & ~(leads << 1);
    const unsigned evenRuns = leads & ~(leads + (runStarts & kEvenBits));
    const unsigned pairs = (evenRuns & kEvenBits) | (leads & ~evenRuns & ~kEvenBits);
    // Byte k is a second byte when bit k (the byte before it) begins a pair:
    // the eight bits spread into the bytes' top bits.
    const std::uint64_t spread = ((pairs & 0xFFu) * kOnes) & 0x8040201008040201ull;
    return ~(spread + 0x7F * kOnes) & kHighBits;
  }

 private:
  bool asciiAlone_;
  // 1 when the last byte told is a lead byte that begins a pair.
  unsigned pairBefore_ = 0;
};

// EqualFoldingAscii of two texts of the same length, word by word.
bool EqualFoldingWords(std::string_view a, std::string_view b, CharBytes bytes);

}  // namespace scan_detail

// True when a and b have the same length and the same bytes once ASCII case
// is folded where a letter is a character of its own (bytes says how the
// characters fall; text/text.h states the rule). Texts equal so step over
// their characters alike (a lead byte is no letter and matches only itself),
// so the letters of a that fold tell which bytes fold in both: where a holds
// no letter, b must hold the same byte.
// EqualFoldingAscii("Tom", "tOM") == true;
// EqualFoldingAscii("\xDF\x4D", "\xDF\x6D") == false (two characters' second bytes);
// EqualFoldingAscii("\xB0\xB0" "A", "\xB0\xB0" "a") == true;
// EqualFoldingAscii("\xB0" "A", "\xB0" "a", CharBytes::kAsciiAlone) == true.
inline bool EqualFoldingAscii(std::string_view a, std::string_view b,
                              CharBytes bytes = CharBytes::kCodePage936) {
  // Most texts compared are the same bytes (a name met again, a marker): the
  // word loop stays out of the callers' scanning loops.
  if (a.size() != b.size()) return false;
  return a == b || scan_detail::EqualFoldingWords(a, b, bytes);
}

// A hash of t with ASCII case folded as EqualFoldingAscii folds it: texts
// that EqualFoldingAscii calls equal (with the same bytes) hash alike under
// the same seed, and texts it keeps apart, such as names that differ only in
// a second byte's case, do not collide for that. A table fed by a server
// picks its seed at random, so the server cannot send a page of names that
// all land on the same slots.
// HashFoldingAscii("Ab", 7) == HashFoldingAscii("aB", 7).
std::size_t HashFoldingAscii(std::string_view t, std::uint64_t seed = 0,
                             CharBytes bytes = CharBytes::kCodePage936);

}  // namespace tieba
