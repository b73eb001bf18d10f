// One HTTP or HTTPS exchange: request, response headers, body, page text.
#pragma once

#include <string_view>

#include "text/text.h"
#include "web/request_args.h"

namespace tieba {

// Requests url (http or https; blanks in it go out as "%20") and answers the
// body as code page 936 page text, decoded from the character set the page
// declares and ending at its first zero byte (outcome tells when that left
// bytes out); "" on failure, with the reason in statusText. A body cut short
// answers the text of what arrived, with "713 ..." in statusText. Never throws.
// HttpRequest("http://127.0.0.1:8080/p", {.statusText = &status}).
Text HttpRequest(std::string_view url, const HttpRequestArgs& args = {});

}  // namespace tieba
