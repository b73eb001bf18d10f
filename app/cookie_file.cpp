/*
 * Parses cookie files of seven tab-separated fields per line into FileCookie records and builds a
 * Cookie header value for a URL. ReadCookieFile walks the text line by line, skips comments and
 * blank lines but accepts the "#HttpOnly_" prefix, records a numbered problem for each malformed
 * line and drops cookies already expired. CookieLineFor splits the URL into https or not, host and
 * path, keeps cookies whose domain, path and secure flag fit, and joins them longest path first.
 */
#include "app/cookie_file.h"

#include <algorithm>
#include <charconv>

namespace tieba {
namespace {

// ASCII only: bytes outside A to Z, UTF-8 included, pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "TRUE", "True" and "true" all read as true; *value is untouched on failure.
bool ReadFlag(std::string_view field, bool* value) {
  const std::string f = Lower(field);
  if (f != "true" && f != "false") return false;
  *value = f == "true";
  return true;
}

bool HasControls(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL.
    return b < 0x20 || b == 0x7f;
  });
}

// Empty fields are kept: "a\t\tb" gives three fields with an empty middle, and a line without a
// tab gives one.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Why line is not a cookie, or "" when cookie now holds it.
std::string ReadCookie(std::string_view line, FileCookie* cookie) {
  const std::vector<std::string_view> f = SplitTabs(line);
  if (f.size() != 7) {
    return "expected 7 fields separated by tabs, found " + std::to_string(f.size());
  }
  std::string_view domain = f[0];
  // ".example.com" and "example.com" store the same domain; the dot only forces subdomains on
  // below.
  if (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain.empty() || HasControls(domain) || domain.find_first_of(" /") != domain.npos) {
    return "no domain";
  }
  cookie->domain = Lower(domain);
  if (!ReadFlag(f[1], &cookie->subdomains)) return "the second field is not TRUE or FALSE";
  // A domain written with a leading dot takes the hosts below it anyway.
  if (f[0].starts_with('.')) cookie->subdomains = true;
  if (!f[2].starts_with('/') || HasControls(f[2])) return "the path does not start with /";
  cookie->path = f[2];
  if (!ReadFlag(f[3], &cookie->secure)) return "the fourth field is not TRUE or FALSE";
  // The end check refuses trailing text such as "12x"; ec catches no digits or an overflow.
  const auto [end, ec] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), cookie->expires);
  if (f[4].empty() || ec != std::errc() || end != f[4].data() + f[4].size()) {
    return "the expiry is not a whole number";
  }
  if (f[5].empty() || HasControls(f[5]) || f[5].find_first_of("=; ") != f[5].npos) {
    return "no usable cookie name";
  }
  // An empty value is allowed.
  if (HasControls(f[6]) || f[6].find(';') != f[6].npos) return "the value holds ';' or a control";
  cookie->name = f[5];
  cookie->value = f[6];
  return "";
}

struct UrlParts {
  bool secure = false;
  std::string host;  // lower case, no port
  std::string path;  // "/" at least
};

bool SplitUrl(std::string_view url, UrlParts* parts) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  parts->secure = Lower(url.substr(0, scheme)) == "https";
  url.remove_prefix(scheme + 3);
  const std::size_t authorityEnd = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, authorityEnd);
  // Anything up to the last '@' is user information: "u@h:8080" leaves "h:8080".
  if (const std::size_t at = authority.rfind('@'); at != authority.npos) {
    authority.remove_prefix(at + 1);
  }
  // An IPv6 literal keeps its brackets and loses the port after ']'; with no ']' the host comes
  // out empty and the URL is refused.
  if (authority.starts_with('[')) {
    authority = authority.substr(0, authority.find(']') + 1);
  } else {
    authority = authority.substr(0, authority.find(':'));
  }
  parts->host = Lower(authority);
  std::string_view rest =
      authorityEnd == std::string_view::npos ? std::string_view() : url.substr(authorityEnd);
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  parts->path = path.starts_with('/') ? std::string(path) : "/";
  return !parts->host.empty();
}

bool DomainTakes(const FileCookie& c, std::string_view host) {
  if (host == c.domain) return true;
  // A subdomain needs a dot boundary: "a.example.com" fits "example.com", "badexample.com" does
  // not.
  return c.subdomains && host.size() > c.domain.size() && host.ends_with(c.domain) &&
         host[host.size() - c.domain.size() - 1] == '.';
}

// Cookie path "/p" takes "/p" and "/p/1" but not "/pq"; "/p/" takes "/p/1".
bool PathTakes(std::string_view cookiePath, std::string_view path) {
  if (!path.starts_with(cookiePath)) return false;
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         path[cookiePath.size()] == '/';
}

}  // namespace

CookieFile ReadCookieFile(std::string_view text, std::int64_t now) {
  CookieFile file;
  int number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    ++number;
    // CRLF files read the same as LF files.
    if (line.ends_with('\r')) line.remove_suffix(1);
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.starts_with(kHttpOnly)) {
      line.remove_prefix(kHttpOnly.size());
    } else if (line.starts_with('#') || line.find_first_not_of(" \t") == std::string_view::npos) {
      continue;
    }
    FileCookie cookie;
    const std::string problem = ReadCookie(line, &cookie);
    if (!problem.empty()) {
      file.problems.push_back("line " + std::to_string(number) + ": " + problem);
    } else if (cookie.expires == 0 || cookie.expires > now) {
      file.cookies.push_back(std::move(cookie));
    }
  }
  return file;
}

std::string CookieLineFor(const std::vector<FileCookie>& cookies, std::string_view url) {
  UrlParts parts;
  if (!SplitUrl(url, &parts)) return "";
  std::vector<const FileCookie*> matching;
  for (const FileCookie& c : cookies) {
    // A secure cookie only goes to an https URL.
    if (DomainTakes(c, parts.host) && PathTakes(c.path, parts.path) &&
        (parts.secure || !c.secure)) {
      matching.push_back(&c);
    }
  }
  // Longer paths first; stable_sort keeps file order among cookies whose paths have the same
  // length.
  std::stable_sort(matching.begin(), matching.end(), [](const FileCookie* a, const FileCookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string line;
  for (const FileCookie* c : matching) {
    if (!line.empty()) line += "; ";
    line += c->name + "=" + c->value;
  }
  return line;
}

}  // namespace tieba
