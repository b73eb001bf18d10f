// A login for tieba-harvest: the cookies of a cookie file in the Netscape
// format (what browser export add-ons and curl/wget write), and the Cookie
// line each page address gets from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tieba {

struct Cookie {
  std::string domain;        // lower case, without a leading dot or brackets
  bool subdomains = false;   // also sent to hosts below domain
  std::string path;          // "/" and the like
  bool secure = false;       // https only
  std::int64_t expires = 0;  // seconds since 1970; 0: for the session
  std::string name;
  std::string value;
};

// How many lines that are not a cookie a CookieFileContents names one by one.
constexpr std::size_t kCookieProblemsNamed = 10;

struct CookieFileContents {
  std::vector<Cookie> cookies;  // in file order, expired ones left out
  // Lines that hold a cookie, expired ones included.
  std::int64_t cookieLines = 0;
  // One entry for each of the first kCookieProblemsNamed lines that are not
  // a cookie: "line 4: ...".
  std::vector<std::string> problems;
  // How many more lines are not a cookie.
  std::int64_t problemsUnnamed = 0;
};

// The cookies in text, the whole content of a cookie file: one cookie a line,
// seven fields separated by tabs (domain, subdomains TRUE/FALSE, path, secure
// TRUE/FALSE, expiry, name, value). A UTF-8 byte order mark before the first
// line is skipped. "#HttpOnly_" before a domain is part of no domain; other
// lines starting with "#" and blank lines are skipped. An IPv6 address as
// domain may stand in brackets. The expiry is in seconds since 1970, maybe
// with a fraction ("1700000000.5"); a cookie whose expiry (not 0) is not
// after now is left out. However long text is, what is kept beyond the
// cookies is bounded.
// ReadCookieFile(".example.org\tTRUE\t/\tFALSE\t0\tsid\tabc\n", now) -> one
// cookie "sid" for example.org and the hosts below it.
CookieFileContents ReadCookieFile(std::string_view text, std::int64_t now);

// The Cookie line for url from cookies: those whose domain takes url's host
// and whose path takes url's path (secure ones for https only), longest path
// first, as "name=value; name2=value2"; "" when none matches. A domain takes
// the host that is the domain, and a cookie for subdomains the names below it
// too, never an address: "example.org" takes "www.example.org", "0.0.1" takes
// no "127.0.0.1". "[::1]" in url is the domain "::1" (or "[::1]").
// CookieLineFor(cookies, "http://tieba.example.org/p/1?pn=2") -> "sid=abc".
std::string CookieLineFor(const std::vector<Cookie>& cookies, std::string_view url);

// The cookies of the cookie file at path for a run at now (seconds since
// 1970), its lines that are no cookie named on standard error (the first few
// of them); nullopt, said why, when it cannot be read or holds no cookie
// line at all (expired ones count).
// LoadCookieFile("cookies.txt", time(nullptr)) -> the cookies of ReadCookieFile.
std::optional<std::vector<Cookie>> LoadCookieFile(const std::string& path, std::int64_t now);

}  // namespace tieba
