// The thread addresses of a --from file for tieba-harvest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tieba {

// The addresses in text, one a line in file order: blanks around a line are
// dropped, and blank lines and lines starting with "#" are skipped.
// AddressList("# mine\nhttp://h/p/1\n\n  http://h/p/2\r\n") -> {"http://h/p/1", "http://h/p/2"}.
std::vector<std::string> AddressList(std::string_view text);

}  // namespace tieba
