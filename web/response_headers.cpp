/*
 * Pulls the status text, cookie values, redirect target and single header values out of a response
 * header block split on "\r\n". SetCookieValues and ReadResponseHeaders share NormalisedSetCookie
 * and AppendSetCookieValue, so both read cookies alike. LastHeaderValue builds on HeaderName and
 * HeaderLineValue, and RetryAfterSeconds on LastHeaderValue. Positions here count from 1.
 */
#include "web/response_headers.h"

#include "text/markers.h"
#include "web/cookies.h"
#include "web/pending_messages.h"

namespace tieba {

namespace {

// Every "Set-Cookie" in any letter case written "Set-Cookie".
Text NormalisedSetCookie(std::string_view headerBlock) {
  return ReplaceText(headerBlock, "Set-Cookie", "Set-Cookie", 1, std::nullopt,
                     /*caseSensitive=*/false);
}

// Appends the cookie value of line, followed by "; ", when the line holds
// "Set-Cookie".
void AppendSetCookieValue(const Text& line, Text& receivedCookies) {
  if (FindText(line, "Set-Cookie", 1, false) == -1) return;
  Text value;
  if (FindText(line, ";", 1, false) == -1) {
    value = ReplaceText(line, "Set-Cookie:", "", 1, std::nullopt, /*caseSensitive=*/false);
  } else {
    // Cuts at the first ";", dropping the attributes: "Set-Cookie: a=1; Path=/" gives "a=1".
    value = TextBetween(line, "Set-Cookie:", ";");
  }
  receivedCookies = ConcatText({receivedCookies, TrimSpaces(value), "; "});
}

}  // namespace

Text SetCookieValues(std::string_view headerBlock) {
  Text received;
  for (const Text& line : SplitText(NormalisedSetCookie(headerBlock), "\r\n")) {
    AppendSetCookieValue(line, received);
  }
  // Drops the "; " left after the last value.
  return TextLeft(received, TextLength(received) - 2);
}

void ReadResponseHeaders(std::string_view headerBlock, Text* cookies, Text& receivedCookies,
                         Text& responseHeaders, Text& redirectLocation, Text& statusText) {
  responseHeaders = Text(headerBlock);

  // The status line after "HTTP/1.1 ", up to its line break.
  const int lineEnd = FindText(responseHeaders, "\r\n", 10, false);
  statusText = TextMid(responseHeaders, 10, lineEnd - 10);

  responseHeaders = NormalisedSetCookie(responseHeaders);

  const TextList lines = SplitText(responseHeaders, "\r\n");
  for (const Text& line : lines) {
    AppendSetCookieValue(line, receivedCookies);
    if (CompareText(TextLeft(line, 10), "Location: ", /*caseSensitive=*/false) == 0) {
      // Starts at position 11, just past the ten bytes of "Location: "; a later Location line
      // overwrites an earlier one.
      redirectLocation = TextMid(line, 11, TextLength(line) - 10);
    }
    ProcessPendingMessages();
  }

  receivedCookies = TextLeft(receivedCookies, TextLength(receivedCookies) - 2);
  if (cookies != nullptr) MergeCookies(*cookies, receivedCookies);
}

std::optional<Text> HeaderName(std::string_view line) {
  const int colon = FindText(line, ":");
  if (colon == -1) return std::nullopt;
  return TrimSpaces(TextLeft(line, colon - 1));
}

Text HeaderLineValue(std::string_view line) {
  const int colon = FindText(line, ":");
  Text value = TextMid(line, colon + 1, TextLength(line) - colon);
  // Repeats trimming blanks and one leading and one trailing tab until a pass changes nothing, so
  // mixed runs like "\t b \t" reduce to "b".
  for (;;) {
    const Text trimmed = TrimSpaces(value);
    Text stripped = trimmed;
    if (TextLeft(stripped, 1) == "\t") stripped = TextMid(stripped, 2, TextLength(stripped));
    if (TextRight(stripped, 1) == "\t") stripped = TextLeft(stripped, TextLength(stripped) - 1);
    if (stripped == value) return value;
    value = stripped;
  }
}

std::optional<Text> LastHeaderValue(std::string_view headerBlock, std::string_view name) {
  std::optional<Text> value;
  const TextList lines = SplitText(headerBlock, "\r\n");
  // Starts at 1 to skip the status line; each match overwrites value, so the last line with that
  // name wins.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::optional<Text> lineName = HeaderName(lines[i]);
    if (lineName && CompareText(*lineName, name, false) == 0) value = HeaderLineValue(lines[i]);
  }
  return value;
}

int RetryAfterSeconds(std::string_view headerBlock, int limit) {
  const std::optional<Text> value = LastHeaderValue(headerBlock, "Retry-After");
  // Only a nonempty run of digits counts; a date or a signed value gives 0.
  if (!value || value->empty() || value->find_first_not_of("0123456789") != Text::npos) return 0;
  long long seconds = 0;
  for (char c : *value) {
    seconds = seconds * 10 + (c - '0');
    // Returns limit as soon as the running total reaches it, so long digit strings never overflow:
    // "99999" with limit 300 stops at 999.
    if (seconds >= limit) return limit;
  }
  return static_cast<int>(seconds);
}

}  // namespace tieba
