#include "text/scan.h"

#include <cstdint>

namespace tieba {
namespace {

// TODO: IsLeadByte
inline bool IsLeadByte(unsigned char b) {
  return b >= 0x80;
}

inline unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

}  // namespace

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

bool EqualFoldingAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::size_t HashFoldingAscii(std::string_view t) {
  // FNV-1a over the folded bytes.
  std::uint64_t h = 14695981039346656037ull;
  for (char c : t) {
    h ^= FoldAscii(static_cast<unsigned char>(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace tieba
