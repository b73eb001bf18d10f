// Byte-level helpers for reading a page in one left-to-right pass: where
// characters begin, and comparing and hashing with ASCII case folded the way
// ReplaceText folds when case is ignored (A-Z in every byte, second bytes of
// two-byte characters included).
#pragma once

#include <cstddef>
#include <string_view>

namespace tieba {

// True when a character begins at byte offset pos of t, characters being
// stepped over from the start of t as FindText steps them; t.size() counts as
// one. Looks back only over the lead bytes right before pos,
// so checking positions that each hold a byte below 0x80 costs one look at
// each byte of t in all. BeginsCharacter("\xB0\x61\x62", 1) == false (0x61 is
// the second byte of a character); BeginsCharacter("\xB0\x61\x62", 2) == true.
bool BeginsCharacter(std::string_view t, std::size_t pos);

// True when a and b have the same length and the same bytes once A-Z are
// folded to a-z in every byte. EqualFoldingAscii("\xB0" "A", "\xB0" "a") == true.
bool EqualFoldingAscii(std::string_view a, std::string_view b);

// A hash of t with A-Z folded to a-z in every byte: texts that
// EqualFoldingAscii calls equal hash alike. HashFoldingAscii("Ab") == HashFoldingAscii("aB").
std::size_t HashFoldingAscii(std::string_view t);

}  // namespace tieba
