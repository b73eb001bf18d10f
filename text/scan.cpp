#include "text/scan.h"

#include <algorithm>

#include "text/text.h"

namespace tieba {

bool BeginsCharacter(std::string_view t, std::size_t pos) {
  if (pos > t.size()) return false;
  // A lead byte with nothing after it stands alone.
  if (pos == t.size()) return true;
  // A byte that cannot start a two-byte character always ends one (alone or as
  // a second byte), so a character begins right after it. From there the lead
  // bytes pair up: pos begins a character when an even number of them come
  // right before it.
  std::size_t leads = 0;
  while (leads < pos && IsLeadByte(static_cast<unsigned char>(t[pos - leads - 1]))) ++leads;
  return leads % 2 == 0;
}

namespace scan_detail {

bool EqualFoldingWords(std::string_view a, std::string_view b, CharBytes bytes) {
  FoldingLetters folding(bytes);
  for (std::size_t i = 0; i < a.size(); i += 8) {
    const std::size_t n = std::min<std::size_t>(8, a.size() - i);
    const std::uint64_t x = LoadWord(a.data() + i, n), y = LoadWord(b.data() + i, n);
    const std::uint64_t folds = folding.Next(x);
    if (x != y && FoldWord(x, folds) != FoldWord(y, folds)) return false;
  }
  return true;
}

}  // namespace scan_detail

std::uint64_t HashFoldingAscii64(std::string_view t, std::uint64_t seed, CharBytes bytes) {
  using namespace scan_detail;
  // Eight folded bytes at a time, each word mixed in by a multiply; the end
  // is mixed again so that every byte reaches the low bits.
  FoldingLetters folding(bytes);
  std::uint64_t h = (0x9E3779B97F4A7C15ull + seed) * 0xD6E8FEB86659FD93ull ^ t.size();
  for (std::size_t i = 0; i < t.size(); i += 8) {
    const std::uint64_t x = LoadWord(t.data() + i, std::min<std::size_t>(8, t.size() - i));
    h = (h ^ FoldWord(x, folding.Next(x))) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

std::size_t HashFoldingAscii(std::string_view t, std::uint64_t seed, CharBytes bytes) {
  return static_cast<std::size_t>(HashFoldingAscii64(t, seed, bytes));
}

}  // namespace tieba
