// Byte-level helpers for reading a page in one left-to-right pass: where
// characters begin, and comparing and hashing with ASCII case folded the way
// ReplaceText folds when case is ignored (A-Z in every byte, second bytes of
// two-byte characters included).
#pragma once

#include <algorithm>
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

namespace scan_detail {

// The n <= 8 bytes at p as one word, A-Z folded to a-z in each byte: a byte
// is an upper-case letter when its low seven bits lie in 0x41..0x5A and its
// top bit is clear; adding to the seven bits never carries into the next byte.
inline std::uint64_t FoldedWord(const char* p, std::size_t n) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, n);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low = x & (0x7F * kOnes);
  const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = atLeastA & ~pastZ & ~x & (0x80 * kOnes);
  return x | (upper >> 2);
}

}  // namespace scan_detail

// True when a and b have the same length and the same bytes once A-Z are
// folded to a-z in every byte. EqualFoldingAscii("\xB0" "A", "\xB0" "a") == true.
inline bool EqualFoldingAscii(std::string_view a, std::string_view b) {
  using scan_detail::FoldedWord;
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    if (FoldedWord(a.data() + i, 8) != FoldedWord(b.data() + i, 8)) return false;
  }
  return i == a.size() ||
         FoldedWord(a.data() + i, a.size() - i) == FoldedWord(b.data() + i, b.size() - i);
}

// A hash of t with A-Z folded to a-z in every byte: texts that
// EqualFoldingAscii calls equal hash alike under the same seed. A table fed
// by a server picks its seed at random, so the server cannot send a page of
// names that all land on the same slots.
// HashFoldingAscii("Ab", 7) == HashFoldingAscii("aB", 7).
inline std::size_t HashFoldingAscii(std::string_view t, std::uint64_t seed = 0) {
  // Eight folded bytes at a time, each word mixed in by a multiply; the end
  // is mixed again so that every byte reaches the low bits.
  std::uint64_t h = (0x9E3779B97F4A7C15ull + seed) * 0xD6E8FEB86659FD93ull ^ t.size();
  for (std::size_t i = 0; i < t.size(); i += 8) {
    const std::uint64_t w =
        scan_detail::FoldedWord(t.data() + i, std::min<std::size_t>(8, t.size() - i));
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace tieba
