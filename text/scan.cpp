#include "text/scan.h"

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

}  // namespace tieba
