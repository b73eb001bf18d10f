/*
 * Reads a Netscape-format cookie file into Cookie records, and builds from them the Cookie header
 * value for a page address. ReadCookieFile walks the text line by line and hands each candidate
 * line to ReadCookie, which splits seven tab-separated fields and checks them with ReadFlag,
 * ReadExpiry and HasControls. CookieLineFor splits the address, keeps the cookies that DomainTakes
 * and PathTakes accept, and joins them longest path first. LoadCookieFile reads the file, reports
 * skipped lines through Complain, and turns a file without any cookie line into nullopt.
 */
#include "app/cli/cookie_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "app/cli/progress.h"
#include "app/files/files.h"
#include "text/text.h"
#include "web/address_parts.h"

namespace tieba {
namespace {

// Case is ignored: "True" and "FALSE" are read, while "yes" or "1" are refused and leave *value
// untouched.
bool ReadFlag(std::string_view field, bool* value) {
  const std::string f = LowerAscii(field);
  if (f != "true" && f != "false") return false;
  *value = f == "true";
  return true;
}

bool HasControls(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == s.npos;
}

// An IPv6 address without its brackets; anything else as it is.
std::string_view Unbracketed(std::string_view host) {
  if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// The expiry field: whole seconds, a fraction rounded up, a number past the
// range as the largest; one below 0 as -1 (so never "for the session").
bool ReadExpiry(std::string_view field, std::int64_t* expires) {
  const bool negative = field.starts_with('-');
  if (negative) field.remove_prefix(1);
  const std::size_t point = field.find('.');
  const std::string_view whole = field.substr(0, point);
  const std::string_view fraction = point == field.npos ? "0" : field.substr(point + 1);
  if (!AllDigits(whole) || !AllDigits(fraction)) return false;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // A number too long for int64 makes from_chars fail with an out-of-range error, and it is taken
  // as the largest value.
  if (std::from_chars(whole.data(), whole.data() + whole.size(), *expires).ec != std::errc()) {
    *expires = kLargest;
  }
  // "12.5" reads 12 and then 13, since its fraction holds a non-zero digit; "12.000" stays 12; the
  // largest value is never bumped past.
  if (fraction.find_first_not_of('0') != fraction.npos && *expires < kLargest) ++*expires;
  // Any negative expiry other than zero becomes -1: "-0.5" rounds up to 1 and then becomes -1,
  // while "-0" stays 0.
  if (negative && *expires != 0) *expires = -1;
  return true;
}

// Answers false, with reason in why when that is given.
bool Refuse(std::string* why, std::string_view reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Whether line holds a cookie, then read into cookie; otherwise why (when
// given) says why not.
bool ReadCookie(std::string_view line, Cookie* cookie, std::string* why) {
  std::array<std::string_view, 7> f;
  // Exactly six tabs are needed, so a value holding a tab makes the line fail here rather than
  // being cut.
  const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
  if (tabs + 1 != f.size()) {
    if (why != nullptr)
      *why = "expected 7 fields separated by tabs, found " + std::to_string(tabs + 1);
    return false;
  }
  for (std::string_view& field : f) {
    const std::size_t tab = line.find('\t');
    field = line.substr(0, tab);
    line.remove_prefix(tab == line.npos ? line.size() : tab + 1);
  }
  std::string_view domain = f[0];
  if (domain.starts_with('.')) domain.remove_prefix(1);
  domain = Unbracketed(domain);
  // Brackets are removed first, so "[::1]" passes as "::1"; a leftover bracket, a space or a slash
  // rejects the domain.
  if (domain.empty() || HasControls(domain) || domain.find_first_of(" /[]") != domain.npos) {
    return Refuse(why, "no domain");
  }
  cookie->domain = LowerAscii(domain);
  if (!ReadFlag(f[1], &cookie->subdomains)) {
    return Refuse(why, "the second field is not TRUE or FALSE");
  }
  // A domain written with a leading dot takes the hosts below it anyway.
  if (f[0].starts_with('.')) cookie->subdomains = true;
  if (!f[2].starts_with('/') || HasControls(f[2])) {
    return Refuse(why, "the path does not start with /");
  }
  cookie->path = f[2];
  if (!ReadFlag(f[3], &cookie->secure)) {
    return Refuse(why, "the fourth field is not TRUE or FALSE");
  }
  if (!ReadExpiry(f[4], &cookie->expires)) return Refuse(why, "the expiry is not a number");
  // The name may not be empty or hold "=", ";" or a space, any of which would break the joined
  // Cookie line.
  if (f[5].empty() || HasControls(f[5]) || f[5].find_first_of("=; ") != f[5].npos) {
    return Refuse(why, "no usable cookie name");
  }
  if (HasControls(f[6]) || f[6].find(';') != f[6].npos) {
    return Refuse(why, "the value holds ';' or a control");
  }
  cookie->name = f[5];
  cookie->value = f[6];
  return true;
}

// Whether host (lower case, an IPv6 address without brackets) is an address
// rather than a name: IPv6, or IPv4 with its number as last label (no
// top-level domain is a number).
bool IsAddress(std::string_view host) {
  // With no dot, rfind gives npos and npos + 1 wraps to 0, so the whole host is checked: "127"
  // counts as an address, "localhost" as a name.
  return host.find(':') != host.npos || AllDigits(host.substr(host.rfind('.') + 1));
}

bool DomainTakes(const Cookie& c, std::string_view host) {
  if (host == c.domain) return true;
  return c.subdomains && !IsAddress(host) && host.size() > c.domain.size() &&
         host.ends_with(c.domain) && host[host.size() - c.domain.size() - 1] == '.';
}

bool PathTakes(std::string_view cookiePath, std::string_view path) {
  if (!path.starts_with(cookiePath)) return false;
  // Cookie path "/p" takes "/p" and "/p/1" but not "/pq"; "/p/" takes "/p/x" because it already
  // ends in a slash.
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         path[cookiePath.size()] == '/';
}

}  // namespace

CookieFileContents ReadCookieFile(std::string_view text, std::int64_t now) {
  CookieFileContents file;
  // The UTF-8 byte order mark is dropped only at the very start of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::int64_t number = 0;
  std::string why;
  // One for all lines: a cookie read sets each field.
  Cookie cookie;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.starts_with(kHttpOnly)) {
      line.remove_prefix(kHttpOnly.size());
    } else if (line.starts_with('#') || line.find_first_not_of(" \t") == std::string_view::npos) {
      continue;
    }
    // Once kCookieProblemsNamed messages are kept, ReadCookie gets nullptr and builds no reason,
    // so later bad lines only raise problemsUnnamed.
    const bool named = file.problems.size() < kCookieProblemsNamed;
    if (!ReadCookie(line, &cookie, named ? &why : nullptr)) {
      if (named) {
        file.problems.push_back("line " + std::to_string(number) + ": " + why);
      } else {
        ++file.problemsUnnamed;
      }
      continue;
    }
    ++file.cookieLines;
    // An expires of 0 keeps the cookie for the session; the -1 from a negative expiry is dropped
    // for any now of -1 or later.
    if (cookie.expires == 0 || cookie.expires > now) file.cookies.push_back(std::move(cookie));
  }
  return file;
}

std::string CookieLineFor(const std::vector<Cookie>& cookies, std::string_view url) {
  const std::optional<AddressParts> parts = SplitAddress(url);
  if (!parts) return "";
  const std::string host = LowerAscii(Unbracketed(parts->host));
  const bool secure = parts->scheme == "https";
  std::vector<const Cookie*> matching;
  for (const Cookie& c : cookies) {
    if (DomainTakes(c, host) && PathTakes(c.path, parts->path) && (secure || !c.secure)) {
      matching.push_back(&c);
    }
  }
  // stable_sort keeps file order among cookies whose paths have equal length.
  std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string line;
  for (const Cookie* c : matching) {
    if (!line.empty()) line += "; ";
    line += c->name + "=" + c->value;
  }
  return line;
}

std::optional<std::vector<Cookie>> LoadCookieFile(const std::string& path, std::int64_t now) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    Complain("cannot read the cookie file " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  CookieFileContents file = ReadCookieFile(*text, now);
  for (const std::string& problem : file.problems) {
    Complain(path + ": " + problem + " (line skipped)");
  }
  if (file.problemsUnnamed > 0) {
    Complain(path + ": ... and " + std::to_string(file.problemsUnnamed) + " more lines skipped");
  }
  // cookieLines counts expired cookies too, so a file holding only expired ones yields an empty
  // vector, not nullopt.
  if (file.cookieLines == 0) {
    Complain(path +
             " holds no cookie: a cookie file in the Netscape format has one cookie a line, "
             "seven fields separated by tabs (domain, TRUE or FALSE, path, TRUE or FALSE, "
             "expiry, name, value)");
    return std::nullopt;
  }
  return std::move(file.cookies);
}

}  // namespace tieba
