// What a request is given beside its address, and how it ended: the
// parameters of HttpRequest, for the request's own steps as for its callers.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "text/text.h"
#include "web/connection_pool.h"
#include "web/request_failure.h"
#include "web/verb.h"

namespace tieba {

// How a request ended, as values to act on; statusText says the same for
// display. A body cut short (713) is a failure even though the response's
// status code arrived.
struct RequestOutcome {
  // The step that failed; nullopt when a whole response arrived.
  std::optional<RequestFailure> failure;
  // The status code of the response answered (200, 404, ...); 0 when no
  // response header block arrived.
  int statusCode = 0;
  // What the failure is known to be beyond its step; kNone when nothing more
  // is known, or nothing failed.
  FailureCause cause = FailureCause::kNone;
  // The page text stopped at a zero byte of the body and left out what came
  // after it (see DecodeBodyText).
  bool textCutAtZeroByte = false;
  // Reading stopped once the body passed its bound (maxBodyBytes); a 713
  // failure with what arrived up to the bound.
  bool bodyTooLarge = false;
  // keepGoing said no: the request was abandoned, a failure at the step it
  // was in, and nothing of it is to be used.
  bool abandoned = false;
};

// The optional parameters of HttpRequest, in their order. Inputs left out
// behave as 0, false or ""; outputs left out (nullptr) are discarded.
// Outputs are written only by the steps that produce them and are never
// cleared up front: an early failure leaves them as the caller passed them.
struct HttpRequestArgs {
  // GET, POST, HEAD or PUT; a value outside the four goes out as GET.
  Verb method = Verb::kGet;
  // The request body, sent as it stands (also with GET or HEAD).
  std::string_view postData = {};
  // In and out. nullptr: no cookie handling at all. Given (even empty): sent
  // as the Cookie line when not empty, cookies set by a redirect are merged
  // into the one Cookie line of the hops to that origin that follow, and the
  // cookies received with the final response are merged into it at the end.
  Text* cookies = nullptr;
  // In: the caller's cookies worked out for each hop, the first included:
  // called with the hop's address (as HttpRequest writes it,
  // "https://h:8/p/1?pn=2"), it answers that hop's Cookie line ("" for
  // none). Given, it takes the place of *cookies as what the caller sends,
  // on every hop whatever its origin, and turns cookie handling on as
  // cookies does: cookies set by a redirect are merged into the lines of the
  // hops to that origin that follow, and cookies, when also given, receives
  // the final merge. A Cookie line of extraHeaders still goes first, to the
  // first origin only.
  // .cookieLineFor = [](std::string_view a) { return a.starts_with("https:") ? "s=1" : ""; }
  std::function<Text(std::string_view address)> cookieLineFor = {};
  // Out, appended to: the Set-Cookie values of the response joined by "; ".
  Text* receivedCookies = nullptr;
  // Request header lines separated by "\r\n", without a final line break.
  // A later line replaces an earlier one of the same name (letter case
  // ignored) and a default line of that name; "Name:" with an empty value
  // sends no header of that name at all.
  std::string_view extraHeaders = {};
  // Out: the raw header block of the final response.
  Text* responseHeaders = nullptr;
  // Redirects are followed by default: at most 10, to http or https only,
  // never from https back to http (that redirect is then the answer).
  bool disableRedirects = false;
  // Basic credentials for the server; used only when both are non-empty, and
  // only on hops to the url's own scheme, host and port (so are the Host,
  // Authorization and Cookie lines of extraHeaders and *cookies).
  std::string_view userName = {};
  std::string_view password = {};
  // Proxy host or host:port; empty: none. It serves plain http requests, and
  // https ones too when the url itself is https.
  std::string_view proxy = {};
  // Basic credentials for the proxy; used only when both are non-empty.
  std::string_view proxyUserName = {};
  std::string_view proxyPassword = {};
  // Per-phase time-out; 0 or less: 30 seconds.
  int timeoutSeconds = 0;
  // Out: the value of the last "Location: " header line.
  Text* redirectLocation = nullptr;
  // Out: the address of the last hop requested, so the one a followed
  // redirect led to ("http://127.0.0.1:8080/b" after a redirect from "/a");
  // written once a request went out, also when that hop failed.
  Text* finalAddress = nullptr;
  // Out: "200 OK" and the like, or a numbered failure message (700 to 713).
  // A body cut short keeps "713 ..." here.
  Text* statusText = nullptr;
  // Out: the body exactly as received (what arrived of it, when cut short).
  Bytes* responseBytes = nullptr;
  // In: the most body bytes read; past them reading stops (713, with the
  // outcome's bodyTooLarge). 0, or more than 64 MiB: 64 MiB.
  // .maxBodyBytes = std::size_t{16} << 20
  std::size_t maxBodyBytes = 0;
  // In: no page text is made: HttpRequest answers "" and leaves reading the
  // body (responseBytes) to the caller; outcome's textCutAtZeroByte stays
  // false. For the harvest, which reads a page in its own bytes.
  bool leaveBodyUndecoded = false;
  // Out: how the request ended; written on every way out.
  RequestOutcome* outcome = nullptr;
  // The connections kept open between the requests of one run: the request
  // may go over one of them and leaves its own open for the next. nullptr: a
  // new connection, closed when the request ends. What is sent is the same
  // either way. A hop through a proxy always opens a new connection. A kept
  // connection the server closed or dropped before answering is replaced by
  // a new one within the same time bound, so it never fails a request.
  ConnectionPool* connections = nullptr;
  // In: asked while the request runs, about once a second and more often
  // while bytes move; false abandons the request at once (outcome's
  // abandoned). Empty: the request runs to its end or its time-outs.
  // .keepGoing = [] { return !StopRequested(); }
  std::function<bool()> keepGoing = {};
};

}  // namespace tieba
