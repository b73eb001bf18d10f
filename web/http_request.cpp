#include "web/http_request.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "regex/regex_object.h"
#include "web/curl_easy.h"
#include "web/decode_body.h"
#include "web/pending_messages.h"
#include "web/request_plan.h"
#include "web/response_headers.h"

namespace tieba {

namespace {

using Clock = std::chrono::steady_clock;

// The Set-Cookie values picked up from the redirects of one request, per
// origin, in the order they came.
class PickedUpCookies {
 public:
  TextList For(std::string_view address) const {
    TextList cookies;
    for (const auto& [from, received] : picked_) {
      if (SameOrigin(from, address)) cookies.push_back(received);
    }
    return cookies;
  }
  // Keeps the Set-Cookie values of a response from address.
  void Add(std::string_view address, std::string_view headerBlock) {
    Text received = SetCookieValues(headerBlock);
    if (TextLength(received) > 0) picked_.emplace_back(std::string(address), std::move(received));
  }

 private:
  std::vector<std::pair<std::string, Text>> picked_;
};

// One exchange for hop; the handle is closed when this returns (its
// connection stays open when kept connections were given). A kept connection
// the server had closed or dropped before any byte of an answer came back is
// replaced by curl with a new one, and the request sent again, within the
// same time bound.
std::optional<RequestFailure> RunHop(const HttpRequestArgs& args, const Hop& hop,
                                     CurlExchange& exchange) {
  const CurlOptions options = HopOptions(args, hop);
  std::optional<CurlEasy> easy = CurlEasy::Open();
  if (!easy) return RequestFailure::kSession;
  if (std::optional<RequestFailure> refused = easy->Apply(options, exchange)) return refused;
  return easy->Perform(exchange);
}

// The whole request, hop by hop: each redirect is one more exchange, built
// by HopOptions. exchange ends up holding the answer. A hop after the first
// that fails before its body counts as no response (712), as does a
// redirect that cannot be followed: to another scheme, past kMaxRedirects,
// or past the request's time bound. A redirect from https to plain http is
// not followed and is itself the answer. cause tells more of a failure where
// more is known: a request that never went out, a redirect loop, a Location
// that names no address to follow.
std::optional<RequestFailure> RunHops(std::string_view url, const HttpRequestArgs& args,
                                      CurlExchange& exchange, FailureCause& cause) {
  if (!CurlAvailable()) return RequestFailure::kPlatform;
  std::optional<std::string> address = RequestAddress(url);
  if (!address) return RequestFailure::kUrl;

  Hop hop = FirstHop(args, std::move(*address));
  const Clock::time_point deadline = Clock::now() + hop.timeLeft;
  PickedUpCookies pickedUp;
  for (int redirects = 0;; ++redirects) {
    if (redirects > 0) {
      hop.timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (hop.timeLeft <= std::chrono::milliseconds::zero()) return RequestFailure::kNoResponse;
      if (HandlesCookies(args)) hop.pickedUpCookies = pickedUp.For(hop.address);
    }
    exchange = CurlExchange{};
    if (args.finalAddress != nullptr) *args.finalAddress = hop.address;
    const std::optional<RequestFailure> failure = RunHop(args, hop, exchange);
    if (failure) {
      if (exchange.requestsStarted > 0 && exchange.requestBytesSent == 0) {
        cause = FailureCause::kNotSent;
      }
      const bool keep = redirects == 0 || *failure == RequestFailure::kRead;
      return keep ? *failure : RequestFailure::kNoResponse;
    }
    if (args.disableRedirects || !IsRedirectStatus(exchange.statusCode)) return std::nullopt;
    const std::optional<Text> location = LastHeaderValue(exchange.headerBlock, "Location");
    // A redirect without a target is an answer like any other.
    if (!location) return std::nullopt;
    if (redirects == kMaxRedirects) {
      cause = FailureCause::kRedirectLoop;
      return RequestFailure::kNoResponse;
    }
    std::optional<std::string> target = RedirectTarget(hop.address, *location);
    if (!target) {
      cause = FailureCause::kBadRedirect;
      return RequestFailure::kNoResponse;
    }
    if (IsSecureAddress(hop.address) && !IsSecureAddress(*target)) return std::nullopt;
    if (HandlesCookies(args)) pickedUp.Add(hop.address, exchange.headerBlock);
    hop = NextHop(hop, exchange.statusCode, std::move(*target));
  }
}

Text RunRequest(std::string_view url, const HttpRequestArgs& args) {
  // Outputs the caller left out are written here and dropped.
  Text scratchReceivedCookies;
  Text scratchResponseHeaders;
  Text scratchRedirectLocation;
  Text scratchStatusText;
  Text& receivedCookies = args.receivedCookies ? *args.receivedCookies : scratchReceivedCookies;
  Text& responseHeaders = args.responseHeaders ? *args.responseHeaders : scratchResponseHeaders;
  Text& redirectLocation = args.redirectLocation ? *args.redirectLocation : scratchRedirectLocation;
  Text& statusText = args.statusText ? *args.statusText : scratchStatusText;
  RequestOutcome scratchOutcome;
  RequestOutcome& outcome = args.outcome ? *args.outcome : scratchOutcome;
  outcome = {};

  RegexObject regex;
  CurlExchange exchange;
  const std::optional<RequestFailure> failure = RunHops(url, args, exchange, outcome.cause);
  outcome.failure = failure;
  outcome.abandoned = exchange.abandoned;
  if (failure && *failure != RequestFailure::kRead) {
    statusText = FailureMessage(*failure);
    // Refused credentials, cookie or redirect switches end without letting
    // the window run.
    const bool quiet = *failure >= RequestFailure::kServerCredentials &&
                       *failure <= RequestFailure::kRedirectOption;
    if (!quiet) ProcessPendingMessages();
    return "";
  }
  outcome.statusCode = exchange.statusCode;
  outcome.bodyTooLarge = exchange.bodyTooLarge;
  ReadResponseHeaders(exchange.headerBlock, args.cookies, receivedCookies, responseHeaders,
                      redirectLocation, statusText);
  // A body broken off keeps what arrived, and the message says the page is
  // not whole: the status line must not pass it for a complete answer.
  if (failure) statusText = FailureMessage(RequestFailure::kRead);
  Text page;
  if (!args.leaveBodyUndecoded)
    page = DecodeBodyText(exchange.body, regex, &outcome.textCutAtZeroByte);
  if (args.responseBytes != nullptr) *args.responseBytes = std::move(exchange.body);
  ProcessPendingMessages();
  return page;
}

}  // namespace

Text HttpRequest(std::string_view url, const HttpRequestArgs& args) {
  try {
    return RunRequest(url, args);
  } catch (...) {
    // Out of memory: no answer, and nothing thrown at the window.
    if (args.outcome != nullptr) *args.outcome = {RequestFailure::kRead, 0};
    return "";
  }
}

}  // namespace tieba
