// A login for tieba-harvest: the cookies of a cookie file in the Netscape
// format (what browser export add-ons and curl/wget write), and the Cookie
// line each page address gets from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tieba {

struct FileCookie {
  std::string domain;        // lower case, without a leading dot
  bool subdomains = false;   // also sent to hosts below domain
  std::string path;          // "/" and the like
  bool secure = false;       // https only
  std::int64_t expires = 0;  // seconds since 1970; 0: for the session
  std::string name;
  std::string value;
};

struct CookieFile {
  std::vector<FileCookie> cookies;  // in file order, expired ones left out
  // One line per line that is not a cookie: "line 4: ...".
  std::vector<std::string> problems;
};

// The cookies in text, the whole content of a cookie file: one cookie a line,
// seven fields separated by tabs (domain, subdomains TRUE/FALSE, path, secure
// TRUE/FALSE, expiry, name, value). "#HttpOnly_" before a domain is part of
// no domain; other lines starting with "#" and blank lines are skipped; a
// cookie whose expiry (not 0) is before now is left out.
// ReadCookieFile(".example.org\tTRUE\t/\tFALSE\t0\tsid\tabc\n", now) -> one
// cookie "sid" for example.org and the hosts below it.
CookieFile ReadCookieFile(std::string_view text, std::int64_t now);

// The Cookie line for url from cookies: those whose domain takes url's host
// and whose path takes url's path (secure ones for https only), longest path
// first, as "name=value; name2=value2"; "" when none matches.
// CookieLineFor(cookies, "http://tieba.example.org/p/1?pn=2") -> "sid=abc".
std::string CookieLineFor(const std::vector<FileCookie>& cookies, std::string_view url);

}  // namespace tieba
