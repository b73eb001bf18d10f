// The header step of HttpRequest: what the request routine draws from the
// header block of the final response.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace tieba {

// Works through headerBlock (status line, header lines, final empty line, each
// ended by "\r\n"):
// - statusText: the status line from byte 10 on ("HTTP/1.1 200 OK" -> "200 OK");
// - responseHeaders: the block with every "Set-Cookie" in any letter case
//   written "Set-Cookie";
// - receivedCookies: appended to, the name=value of each Set-Cookie line
//   followed by "; ", then the last two bytes cut;
// - redirectLocation: the value of the last line starting "Location: " (any case);
// - cookies, when given (even empty): the received cookies merged in
//   (MergeCookies), which also strips the spaces from receivedCookies.
// Lets the window handle its waiting messages after each line.
void ReadResponseHeaders(std::string_view headerBlock, Text* cookies, Text& receivedCookies,
                         Text& responseHeaders, Text& redirectLocation, Text& statusText);

// The cookie values of headerBlock's Set-Cookie lines joined by "; ", read
// as ReadResponseHeaders reads them into receivedCookies (starting empty),
// with no messages handled.
// SetCookieValues("HTTP/1.1 302 x\r\nSet-Cookie: a=1; Path=/\r\n\r\n") == "a=1".
Text SetCookieValues(std::string_view headerBlock);

// The name of a header line: the text before its first colon, blanks
// trimmed; nullopt for a line without a colon. HeaderName(" A : b") == "A".
std::optional<Text> HeaderName(std::string_view line);

// The value of a header line: the text after its first colon, blanks and
// tabs around it dropped. HeaderLineValue("A:\t b ") == "b".
Text HeaderLineValue(std::string_view line);

// The value of the last line of headerBlock named name (letter case ignored),
// blanks around it dropped; nullopt when there is none. The status line is
// not a header line.
// LastHeaderValue("HTTP/1.1 302 x\r\nLocation: /a\r\n\r\n", "location") == "/a".
std::optional<Text> LastHeaderValue(std::string_view headerBlock, std::string_view name);

// The wait a Retry-After line of headerBlock asks for, in whole seconds (the
// delay form; its date form, and a value that is no number, count as none):
// 0 when there is none, at most limit.
// RetryAfterSeconds("HTTP/1.1 429 x\r\nRetry-After: 5\r\n\r\n", 300) == 5.
int RetryAfterSeconds(std::string_view headerBlock, int limit);

}  // namespace tieba
