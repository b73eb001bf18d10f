// One HTTP or HTTPS exchange: request, response headers, body, page text.
#pragma once

#include <string_view>

#include "text/text.h"

namespace tieba {

// The optional parameters of HttpRequest, in their order. Inputs left out
// behave as 0, false or ""; outputs left out (nullptr) are discarded.
// Outputs are written only by the steps that produce them and are never
// cleared up front: an early failure leaves them as the caller passed them.
struct HttpRequestArgs {
  // 0 GET, 1 POST, 2 HEAD, 3 PUT; any other value GET.
  int method = 0;
  // The request body, sent as it stands (also with GET or HEAD).
  std::string_view postData = {};
  // In and out. nullptr: no cookie handling at all. Given (even empty): sent
  // as the Cookie line when not empty, the client keeps cookies across
  // redirects, and the received cookies are merged into it at the end.
  Text* cookies = nullptr;
  // Out, appended to: the Set-Cookie values of the response joined by "; ".
  Text* receivedCookies = nullptr;
  // Request header lines separated by "\r\n", without a final line break.
  std::string_view extraHeaders = {};
  // Out: the raw header block of the final response.
  Text* responseHeaders = nullptr;
  bool disableRedirects = false;
  // Basic credentials for the server; used only when both are non-empty.
  std::string_view userName = {};
  std::string_view password = {};
  // Proxy host or host:port; empty: none.
  std::string_view proxy = {};
  // Basic credentials for the proxy; used only when both are non-empty.
  std::string_view proxyUserName = {};
  std::string_view proxyPassword = {};
  // Per-phase time-out; 0 or less: 30 seconds.
  int timeoutSeconds = 0;
  // Out: the value of the last "Location: " header line.
  Text* redirectLocation = nullptr;
  // Out: "200 OK" and the like, or a numbered failure message (700 to 713).
  Text* statusText = nullptr;
  // Out: the body exactly as received.
  Bytes* responseBytes = nullptr;
};

// Requests url (http or https) and answers the body as code page 936 page
// text, decoded from the character set the page declares; "" on failure,
// with the reason in statusText. Never throws.
// HttpRequest("http://127.0.0.1:8080/p", {.statusText = &status}).
Text HttpRequest(std::string_view url, const HttpRequestArgs& args = {});

}  // namespace tieba
