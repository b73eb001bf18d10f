// The steps of HttpRequest that can fail, and the numbered messages they leave.
#pragma once

#include <string_view>

#include "text/text.h"

namespace tieba {

// The request steps that can fail, numbered as the messages they leave.
enum class RequestFailure {
  kPlatform = 700,           // no HTTP client
  kUrl = 701,                // the URL cannot be split, or is not http/https
  kSession = 702,            // the session (handle, proxy, TLS, protocols) is refused
  kConnection = 703,         // the target address is refused
  kRequest = 704,            // the verb or the receiving side is refused
  kTimeouts = 705,           // the time-outs are refused
  kServerCredentials = 706,  // the server credentials are refused
  kProxyCredentials = 707,   // the proxy credentials are refused
  kCookieOption = 708,       // the cookie switch is refused
  kRedirectOption = 709,     // the redirect switch is refused
  kHeaders = 710,            // the header block is refused
  kSend = 711,               // the request could not be sent (resolve, connect, TLS, send)
  kNoResponse = 712,         // sent, but no response header block arrived
  kRead = 713,               // the body broke off after the headers
};

// What a failure is known to be beyond its step, for callers that tell more
// than the numbered message, which stays that of the step.
enum class FailureCause {
  kNone,
  kNotSent,       // connected, but not a byte of the request went out (too large a header block)
  kRedirectLoop,  // redirected more than kMaxRedirects times
  kBadRedirect,   // a Location that names no http or https address (control characters, say)
};

// The words of cause, plain ASCII (so code page 936 text as well); "" for kNone.
// FailureCauseWords(FailureCause::kRedirectLoop) == "redirect loop: too many redirects".
std::string_view FailureCauseWords(FailureCause cause);

// The numbered message of failure, code page 936 text.
// FailureMessage(RequestFailure::kRead) == "713 读取数据失败!" (in code page 936).
Text FailureMessage(RequestFailure failure);

}  // namespace tieba
