/*
 * Splits a --from file's text into addresses, one per line in order, trimming blanks and skipping
 * blank lines and lines starting with "#".
 */
#include "app/cli/address_list.h"

namespace tieba {

std::vector<std::string> AddressList(std::string_view text) {
  std::vector<std::string> addresses;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    // A non-blank exists at first, so find_last_not_of finds one at or after it.
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    addresses.emplace_back(line);
  }
  return addresses;
}

}  // namespace tieba
