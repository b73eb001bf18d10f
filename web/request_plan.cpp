#include "web/request_plan.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "web/address_parts.h"
#include "web/cookies.h"

namespace tieba {

namespace {

using namespace std::chrono_literals;

// ---- Addresses ------------------------------------------------------------

struct CurlUrlCloser {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlParts = std::unique_ptr<CURLU, CurlUrlCloser>;

// A part of parts as text; nullopt when it has none.
std::optional<std::string> Part(const UrlParts& parts, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(parts.get(), part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string result(value);
  curl_free(value);
  return result;
}

// Blanks go out as "%20"; a zero byte can never be part of an address.
std::optional<std::string> Encoded(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  return ReplaceText(url, " ", "%20");
}

// url (Encoded) in a handle of its own, its path kept as written; nullptr
// when it is no address.
UrlParts ParsedAddress(std::string_view url) {
  const std::optional<std::string> text = Encoded(url);
  if (!text) return nullptr;
  UrlParts parts(curl_url());
  if (!parts ||
      curl_url_set(parts.get(), CURLUPART_URL, text->c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return nullptr;
  }
  return parts;
}

// parts as the handle is given them: http or https only, no user name,
// password or fragment.
std::optional<std::string> AddressOf(const UrlParts& parts) {
  const std::optional<std::string> scheme = Part(parts, CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  if (CompareText(*scheme, "http", false) != 0 && CompareText(*scheme, "https", false) != 0) {
    return std::nullopt;
  }
  for (CURLUPart part :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
    if (curl_url_set(parts.get(), part, nullptr, 0) != CURLUE_OK) return std::nullopt;
  }
  return Part(parts, CURLUPART_URL);
}

// "scheme://host:port", the port written also when it is the default; ""
// when address cannot be split.
std::string OriginOf(std::string_view address) {
  UrlParts parts(curl_url());
  const std::string text(address);
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return "";
  const auto scheme = Part(parts, CURLUPART_SCHEME);
  const auto host = Part(parts, CURLUPART_HOST);
  const auto port = Part(parts, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return "";
  return ConcatText({*scheme, "://", *host, ":", *port});
}

// ---- Header lines -----------------------------------------------------------

// One row of the default header table: the line is appended to the block
// when search is not found in it.
struct DefaultHeader {
  std::string_view search;
  bool ignoreCase;
  std::string_view line;
};

// In this order; note the exact, blank-less search for "Content-Type:".
constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", true, "Cache-Control: no-cache"},
};

// The header lines of a request, one per name (letter case ignored), in the
// order the names first came. A removed name stays in its place as "Name:".
class HeaderSet {
 public:
  // Adds line, or replaces the line of its name; an empty value removes the
  // header. A line without a colon is no header.
  void Put(std::string_view line) {
    const std::optional<Text> name = HeaderName(line);
    if (!name) return;
    const bool removed = HeaderLineValue(line).empty();
    Entry entry{*name, removed ? ConcatText({*name, ":"}) : Text(line), removed};
    if (Entry* found = Find(*name)) {
      *found = std::move(entry);
    } else {
      entries_.push_back(std::move(entry));
    }
  }
  // Whether some line named name was put, removals included.
  bool Mentions(std::string_view name) const { return Find(name) != nullptr; }
  bool Removed(std::string_view name) const {
    const Entry* found = Find(name);
    return found != nullptr && found->removed;
  }
  // The value of the line named name; nullopt when there is none or it is
  // removed.
  std::optional<Text> ValueOf(std::string_view name) const {
    const Entry* found = Find(name);
    if (found == nullptr || found->removed) return std::nullopt;
    return HeaderLineValue(found->line);
  }
  // Drops whatever was put under name.
  void Forget(std::string_view name) {
    std::erase_if(entries_, [&](const Entry& e) { return CompareText(e.name, name, false) == 0; });
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Entry& e : entries_) lines.push_back(e.line);
    return lines;
  }

 private:
  struct Entry {
    Text name;
    Text line;
    bool removed;
  };
  // The entry named name in entries (this set's, const or not); nullptr when
  // there is none.
  template <typename Entries>
  static auto* FindIn(Entries& entries, std::string_view name) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return CompareText(e.name, name, false) == 0;
    });
    return found == entries.end() ? nullptr : &*found;
  }
  Entry* Find(std::string_view name) { return FindIn(entries_, name); }
  const Entry* Find(std::string_view name) const { return FindIn(entries_, name); }

  std::vector<Entry> entries_;
};

// The method a request goes out with: its own, or GET for a value outside
// the four.
Verb VerbOf(Verb method) {
  switch (method) {
    case Verb::kGet:
    case Verb::kPost:
    case Verb::kHead:
    case Verb::kPut:
      return method;
  }
  return Verb::kGet;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::chrono::milliseconds PhaseTimeout(int timeoutSeconds) {
  const std::int64_t seconds = timeoutSeconds > 0 ? timeoutSeconds : 30;
  return std::chrono::milliseconds(seconds * 1000);
}

std::chrono::milliseconds RequestTimeout(int timeoutSeconds) {
  return PhaseTimeout(timeoutSeconds) * 4;
}

std::optional<std::string> RequestAddress(std::string_view url) {
  const UrlParts parts = ParsedAddress(url);
  if (!parts) return std::nullopt;
  return AddressOf(parts);
}

std::optional<AddressParts> SplitAddress(std::string_view address) {
  const UrlParts parts = ParsedAddress(address);
  if (!parts) return std::nullopt;
  std::optional<std::string> scheme = Part(parts, CURLUPART_SCHEME);
  std::optional<std::string> host = Part(parts, CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  *scheme = LowerAscii(*scheme);
  if (*scheme != "http" && *scheme != "https") return std::nullopt;
  AddressParts split;
  split.scheme = std::move(*scheme);
  split.host = std::move(*host);
  split.port = Part(parts, CURLUPART_PORT).value_or("");
  split.path = Part(parts, CURLUPART_PATH).value_or("/");
  split.query = Part(parts, CURLUPART_QUERY).value_or("");
  split.userInfo = Part(parts, CURLUPART_USER) || Part(parts, CURLUPART_PASSWORD);
  split.fragment = Part(parts, CURLUPART_FRAGMENT).has_value();
  return split;
}

std::optional<std::string> RedirectTarget(std::string_view current, std::string_view location) {
  const std::optional<std::string> base = Encoded(current);
  const std::optional<std::string> relative = Encoded(location);
  if (!base || !relative || relative->empty()) return std::nullopt;
  UrlParts parts(curl_url());
  // Setting a second URL on the same parts resolves it against the first.
  // Bytes a server put raw into its Location (code page 936 text, say) go out
  // percent-encoded.
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK ||
      curl_url_set(parts.get(), CURLUPART_URL, relative->c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::nullopt;
  }
  return AddressOf(parts);
}

bool HandlesCookies(const HttpRequestArgs& args) {
  return args.cookies != nullptr || static_cast<bool>(args.cookieLineFor);
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::string first = OriginOf(a);
  return !first.empty() && CompareText(first, OriginOf(b), false) == 0;
}

bool IsSecureAddress(std::string_view address) {
  return CompareText(TextLeft(address, 8), "https://", false) == 0;
}

bool IsRedirectStatus(int statusCode) {
  switch (statusCode) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      return true;
    default:
      return false;
  }
}

Hop FirstHop(const HttpRequestArgs& args, std::string address) {
  Hop hop;
  hop.address = std::move(address);
  hop.verb = VerbOf(args.method);
  hop.body = std::string(args.postData);
  hop.start = hop.address;
  hop.timeLeft = RequestTimeout(args.timeoutSeconds);
  return hop;
}

Hop NextHop(const Hop& hop, int statusCode, std::string target) {
  Hop next;
  next.address = std::move(target);
  next.verb = hop.verb;
  next.body = hop.body;
  next.start = hop.start;
  const bool toGet = (statusCode == 303 && hop.verb != Verb::kHead) ||
                     ((statusCode == 301 || statusCode == 302) && hop.verb == Verb::kPost);
  if (toGet) {
    next.verb = Verb::kGet;
    next.body.clear();
  }
  return next;
}

std::vector<std::string> HopHeaderLines(const HttpRequestArgs& args, const Hop& hop) {
  const bool firstOrigin = SameOrigin(hop.address, hop.start);
  HeaderSet headers;
  for (const Text& line : SplitText(args.extraHeaders, "\r\n")) headers.Put(line);

  // The default table searches the block as it grows; a default line of a
  // name the caller's lines already set or removed is not added.
  Text block;
  if (TextLength(args.extraHeaders) > 0) block = ConcatText({args.extraHeaders, "\r\n"});
  for (const DefaultHeader& row : kDefaultHeaders) {
    if (FindText(block, row.search, 1, row.ignoreCase) != -1) continue;
    block = ConcatText({block, row.line, "\r\n"});
    if (!headers.Mentions(*HeaderName(row.line))) headers.Put(row.line);
  }

  // The caller's Host, Authorization and Cookie lines speak of the first
  // origin only.
  if (!firstOrigin) {
    for (std::string_view name : {"Host", "Authorization", "Cookie"}) headers.Forget(name);
  }

  // One Cookie line: the caller's own line for the first origin, else the
  // caller's cookies (per hop from cookieLineFor, else *cookies for the first
  // origin), with what earlier hops picked up merged in.
  if (HandlesCookies(args) && !headers.Removed("Cookie")) {
    Text cookies;
    if (firstOrigin) {
      if (std::optional<Text> own = headers.ValueOf("Cookie")) {
        cookies = *own;
      } else if (FindText(block, "Cookie: ", 1, true) == -1) {
        cookies = args.cookieLineFor ? args.cookieLineFor(hop.address) : *args.cookies;
      }
    } else if (args.cookieLineFor) {
      cookies = args.cookieLineFor(hop.address);
    }
    if (!hop.pickedUpCookies.empty()) {
      for (Text received : hop.pickedUpCookies) MergeCookies(cookies, received);
      if (TextLength(cookies) > 0) headers.Put(ConcatText({"Cookie: ", cookies}));
    } else if (!headers.Mentions("Cookie") && TextLength(cookies) > 0) {
      headers.Put(ConcatText({"Cookie: ", cookies}));
    }
  }
  return headers.Lines();
}

CurlOptions HopOptions(const HttpRequestArgs& args, const Hop& hop) {
  CurlOptions options;
  const bool firstOrigin = SameOrigin(hop.address, hop.start);
  // The proxy serves plain http; a request that started on https has it
  // serve every scheme.
  const bool proxied =
      TextLength(args.proxy) > 0 && (IsSecureAddress(hop.start) || !IsSecureAddress(hop.address));
  if (proxied) options.proxy = std::string(args.proxy);
  options.caFile = EnvironmentValue("SSL_CERT_FILE");
  // A connection through a proxy carries what was said to the proxy (a
  // tunnel opened with its credentials): never kept.
  if (args.connections != nullptr && args.connections->State() != nullptr && !proxied) {
    options.share = args.connections->State()->share;
  }
  options.url = hop.address;
  options.verb = hop.verb;
  options.phaseTimeout = PhaseTimeout(args.timeoutSeconds);
  options.keepGoing = &args.keepGoing;
  options.maxBodyBytes =
      args.maxBodyBytes == 0 ? kMaxBodyBytes : std::min(args.maxBodyBytes, kMaxBodyBytes);
  // A zero bound would mean none at all.
  options.totalTimeout = std::max(hop.timeLeft, std::chrono::milliseconds(1));
  if (firstOrigin && TextLength(args.userName) > 0 && TextLength(args.password) > 0) {
    options.userName = std::string(args.userName);
    options.password = std::string(args.password);
  }
  if (proxied && TextLength(args.proxyUserName) > 0 && TextLength(args.proxyPassword) > 0) {
    options.proxyUserName = std::string(args.proxyUserName);
    options.proxyPassword = std::string(args.proxyPassword);
  }
  options.headerLines = HopHeaderLines(args, hop);
  options.body = hop.body;
  return options;
}

}  // namespace tieba
