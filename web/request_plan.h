// What each hop of an HTTP request sends: the address, the verb and body, the
// header block and the handle's options. HttpRequest follows redirects itself,
// one exchange per hop, and every rule that decides what a hop carries lives
// here: the default header lines, same-name header lines, cookies picked up on
// the way, credentials and the caller's Cookie line only for the first
// origin, the proxy per scheme, the time-outs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "web/curl_easy.h"
#include "web/request_args.h"
#include "web/response_headers.h"

namespace tieba {

// The time-out of each phase: timeoutSeconds seconds, 30 when it is 0 or less.
// PhaseTimeout(0) == 30 s; PhaseTimeout(7) == 7 s.
std::chrono::milliseconds PhaseTimeout(int timeoutSeconds);

// The bound on a whole request, all of its hops together: four phases. A
// server trickling a byte now and then never lets a phase time out.
// RequestTimeout(1) == 4 s.
std::chrono::milliseconds RequestTimeout(int timeoutSeconds);

// The address the handle is given for url: scheme, host, port, path and query,
// with a user name or password written in it left out, no fragment (it is not
// part of a request), and every blank written "%20". nullopt when url cannot
// be split or its scheme is not http or https.
// RequestAddress("http://h/a b#c") == "http://h/a%20b".
std::optional<std::string> RequestAddress(std::string_view url);

// The address a redirect leads to: location (absolute, scheme-relative, or a
// path or query relative to current) resolved against the address current,
// as RequestAddress writes it, with bytes of 0x80 and above percent-encoded.
// nullopt when it cannot be resolved or its scheme is not http or https.
// RedirectTarget("http://h/a/b?x", "../c") == "http://h/c".
std::optional<std::string> RedirectTarget(std::string_view current, std::string_view location);

// Whether address uses https. IsSecureAddress("HTTPS://h/") is true.
bool IsSecureAddress(std::string_view address);

// Whether a response with status code is a redirect to follow (301, 302, 303,
// 307, 308). IsRedirectStatus(304) is false.
bool IsRedirectStatus(int statusCode);

// One hop of a request.
struct Hop {
  std::string address;  // as RequestAddress writes it
  Verb verb = Verb::kGet;
  std::string body;
  // The address of the first hop. Its scheme decides what the proxy serves
  // (plain http only, or every scheme when it is https); only hops to its
  // origin carry the server credentials, the caller's Authorization and
  // Cookie lines and *cookies (cookieLineFor answers for every hop).
  std::string start;
  // The Set-Cookie values (as SetCookieValues reads them) that earlier hops of
  // this request received from this hop's origin, oldest first; only when the
  // request handles cookies. Merged one after the other into the one Cookie
  // line, so a later "=deleted" drops a cookie of that name.
  TextList pickedUpCookies;
  // What is left of the request's time bound.
  std::chrono::milliseconds timeLeft{0};
};

// The first hop of a request to address (as RequestAddress writes it), with
// the whole RequestTimeout left.
Hop FirstHop(const HttpRequestArgs& args, std::string address);

// The hop after hop, which answered statusCode with a redirect to target (an
// address from RedirectTarget): 303 turns every verb but HEAD into a GET
// without a body, 301 and 302 turn a POST into one; 307 and 308 keep verb and
// body. pickedUpCookies and timeLeft are left for the caller to fill.
// NextHop(post, 302, "http://h/b") is a GET of "http://h/b" without a body.
Hop NextHop(const Hop& hop, int statusCode, std::string target);

// Whether a request handles cookies: the caller gave cookies or
// cookieLineFor. HandlesCookies({}) is false.
bool HandlesCookies(const HttpRequestArgs& args);

// Whether two addresses have the same scheme, host and port.
// SameOrigin("http://h/a", "HTTP://h:80/b") is true.
bool SameOrigin(std::string_view a, std::string_view b);

// The header lines of hop, in order: the caller's extraHeaders, then each
// default line whose search finds nothing in them (the default header table),
// then the Cookie line. Among lines of one name (letter case ignored) the
// later replaces the earlier where that stood, and a caller's line replaces a
// default of its name; a line with an empty value removes the header, a
// default and the client's own included, and is written "Name:". A line
// without a colon is left out. Outside the first origin the caller's Host,
// Authorization and Cookie lines are dropped, and so is *cookies; a Cookie
// line from cookieLineFor, asked with hop's address, stands in for *cookies
// on every hop.
// HopHeaderLines({.extraHeaders = "X-A: 1\r\nx-a: 2\r\nAccept:"}, FirstHop(...))
//   == {"x-a: 2", "User-Agent: ...", "Accept-Encoding: ...", ..., "Accept:"}.
std::vector<std::string> HopHeaderLines(const HttpRequestArgs& args, const Hop& hop);

// Everything the handle is told for hop: the proxy when it serves hop's
// scheme (plain http, or every scheme for a request started on https), the
// server credentials only for the first origin, the time-outs (the whole
// exchange bounded by hop.timeLeft), the header lines and the body.
// HopOptions({}, FirstHop({}, "http://h/")).phaseTimeout == 30 s.
CurlOptions HopOptions(const HttpRequestArgs& args, const Hop& hop);

}  // namespace tieba
