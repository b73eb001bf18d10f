#include "app/cli/atomic_file.h"

#include <algorithm>

#include "text/codepage.h"

namespace tieba {

std::string TemporaryName(std::string_view name, std::size_t most, bool utf16) {
  constexpr std::string_view kSuffix = ".partial-XXXXXX";
  const std::size_t room = most > kSuffix.size() ? most - kSuffix.size() : 0;
  // Whole characters of name while they fit, each counted as the file
  // system counts it.
  std::size_t used = 0, keep = 0;
  while (keep < name.size()) {
    const Utf8Character c = Utf8At(name, keep);
    const std::size_t bytes = c.length;
    const std::size_t units =
        utf16 ? (c.code != kNotACharacter && c.code >= 0x10000 ? 2 : 1) : bytes;
    if (used + units > room) break;
    used += units;
    keep += bytes;
  }
  return std::string(name.substr(0, keep)) + std::string(kSuffix);
}

}  // namespace tieba
