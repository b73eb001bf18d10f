// Byte-level helpers for reading a page in one left-to-right pass: where
// characters begin, and comparing and hashing with ASCII case folded eight
// bytes at a time, by the folding rule of text/folding.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/folding.h"

namespace tieba {

// True when a character begins at byte offset pos of t, characters being
// stepped over from the start of t as FindText steps them; t.size() counts as
// one. Looks back only over the lead bytes right before pos, so checking
// positions that each hold a byte below 0x80 costs one look at each byte of t
// in all. BeginsCharacter("\xB0\x61\x62", 1) == false (0x61 is the second
// byte of a character); BeginsCharacter("\xB0\x61\x62", 2) == true.
bool BeginsCharacter(std::string_view t, std::size_t pos);

namespace scan_detail {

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
// HashFoldingAscii("Ab", 7) == HashFoldingAscii("aB", 7). HashFoldingAscii64
// is the whole 64-bit hash whatever the size of size_t, of which
// HashFoldingAscii is the low part: for a set that keeps the hashes alone.
std::uint64_t HashFoldingAscii64(std::string_view t, std::uint64_t seed = 0,
                                 CharBytes bytes = CharBytes::kCodePage936);
std::size_t HashFoldingAscii(std::string_view t, std::uint64_t seed = 0,
                             CharBytes bytes = CharBytes::kCodePage936);

}  // namespace tieba
