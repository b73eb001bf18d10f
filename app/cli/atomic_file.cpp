#include "app/cli/atomic_file.h"

#include <algorithm>

namespace tieba {

std::string TemporaryName(std::string_view name, std::size_t most, bool utf16) {
  constexpr std::string_view kSuffix = ".partial-XXXXXX";
  const std::size_t room = most > kSuffix.size() ? most - kSuffix.size() : 0;
  // Whole characters of name while they fit, each counted as the file
  // system counts it.
  std::size_t used = 0, keep = 0;
  while (keep < name.size()) {
    const auto lead = static_cast<unsigned char>(name[keep]);
    const std::size_t bytes = std::min<std::size_t>(lead >= 0xF0   ? 4
                                                    : lead >= 0xE0 ? 3
                                                    : lead >= 0xC0 ? 2
                                                                   : 1,
                                                    name.size() - keep);
    const std::size_t units = utf16 ? (bytes == 4 ? 2 : 1) : bytes;
    if (used + units > room) break;
    used += units;
    keep += bytes;
  }
  return std::string(name.substr(0, keep)) + std::string(kSuffix);
}

}  // namespace tieba
