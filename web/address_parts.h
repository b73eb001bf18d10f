// The parts of an http or https address, read the way HttpRequest reads the
// address it is given, for callers that decide by host or path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tieba {

struct AddressParts {
  std::string scheme;     // "http" or "https", lower case
  std::string host;       // as written ("Tieba.Baidu.com"); an IPv6 address in brackets
  std::string port;       // "" when none is written
  std::string path;       // "/" when none is written
  std::string query;      // without its "?"; "" when there is none
  bool userInfo = false;  // a user name or password is written in it
  bool fragment = false;  // a "#..." is written in it
};

// address split into its parts; nullopt when it cannot be split or its scheme
// is neither http nor https. Blanks count as "%20", as in a request.
// SplitAddress("HTTP://h:8/p/1?pn=2") -> {"http", "h", "8", "/p/1", "pn=2"}.
std::optional<AddressParts> SplitAddress(std::string_view address);

}  // namespace tieba
