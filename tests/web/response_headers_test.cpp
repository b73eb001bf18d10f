/*
 * Checks ReadResponseHeaders and RetryAfterSeconds against fixed header blocks. The parameterised
 * suite runs each HeaderCase through ReadResponseHeaders with location preset to "(kept)" and
 * status to "old status". It then compares the status, the received cookies, the location, the
 * merged cookies when some were given, the copy of the headers, and how often the pending-messages
 * hook ran. The fixture installs a counting hook in SetUp and restores the previous hook in
 * TearDown, so g_pendingCalls is shared state reset for each test.
 */
#include "web/response_headers.h"

#include <gtest/gtest.h>

#include <optional>

#include "web/pending_messages.h"

namespace tieba {
namespace {

// Bumped by the hook that the fixture installs; each test reads it after one ReadResponseHeaders
// call.
int g_pendingCalls = 0;
void CountPendingCall() {
  ++g_pendingCalls;
}

struct HeaderCase {
  const char* name;
  std::string_view block;
  std::optional<Text> cookies;  // nullopt: left out
  std::string_view status;
  std::string_view received;
  std::string_view location;  // "(kept)" when no Location line may set it
  // The cookies after the call; compared only when the case gives cookies.
  std::string_view cookiesAfter;
};

// The preset for location, so a case can tell "no Location line applied" apart from an empty
// value.
constexpr std::string_view kKept = "(kept)";

// In MergeStripsSpacesFromReceived, the given "c=1" meets the received "b=2;c=3", and the result
// is "b=2; c=3": the received c=3 replaces c=1. In NoLineBreakNoStatus, a block without CRLF still
// overwrites "old status" with "".
const HeaderCase kCases[] = {
    {"StatusNotFound", "HTTP/1.1 404 Not Found\r\n\r\n", std::nullopt, "404 Not Found", "", kKept,
     ""},
    {"StatusHttp10", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", std::nullopt, "200 OK", "", kKept, ""},
    {"TwoCookies", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n",
     std::nullopt, "200 OK", "a=1; b=2", kKept, ""},
    {"CookieWithoutBlank", "HTTP/1.1 200 OK\r\nSet-Cookie:a=1\r\n\r\n", std::nullopt, "200 OK",
     "a=1", kKept, ""},
    {"EmptyValue", "HTTP/1.1 200 OK\r\nSet-Cookie: a=; Path=/\r\n\r\n", std::nullopt, "200 OK",
     "a=", kKept, ""},
    {"DeletedValueKept", "HTTP/1.1 200 OK\r\nSet-Cookie: x=deleted; Path=/\r\n\r\n", std::nullopt,
     "200 OK", "x=deleted", kKept, ""},
    {"NameWithoutColonGivesEmptyValue",
     "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Note: Set-Cookie; 1\r\n\r\n", std::nullopt, "200 OK",
     "a=1; ", kKept, ""},
    {"LocationValue", "HTTP/1.1 302 Found\r\nLocation: http://h/p\r\n\r\n", std::nullopt,
     "302 Found", "", "http://h/p", ""},
    {"LocationAnyCase", "HTTP/1.1 302 Found\r\nlocation: /p\r\n\r\n", std::nullopt, "302 Found", "",
     "/p", ""},
    {"LocationNeedsBlank", "HTTP/1.1 302 Found\r\nLocation:/p\r\nContent-Location: /q\r\n\r\n",
     std::nullopt, "302 Found", "", kKept, ""},
    {"LaterLocationWins", "HTTP/1.1 302 Found\r\nLocation: /first\r\nLocation: /second\r\n\r\n",
     std::nullopt, "302 Found", "", "/second", ""},
    {"MergedIntoGivenCookies", "HTTP/1.1 200 OK\r\nSet-Cookie: b=2; Path=/\r\n\r\n", Text("a=1"),
     "200 OK", "b=2", kKept, "b=2; a=1"},
    {"GivenEmptyCookiesTakeReceived", "HTTP/1.1 200 OK\r\nSet-Cookie: k=v\r\n\r\n", Text(""),
     "200 OK", "k=v", kKept, "k=v"},
    {"MergeStripsSpacesFromReceived",
     "HTTP/1.1 200 OK\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3\r\n\r\n", Text("c=1"), "200 OK",
     "b=2;c=3", kKept, "b=2; c=3"},
    {"OmittedCookiesKeepSpaces", "HTTP/1.1 200 OK\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3\r\n\r\n",
     std::nullopt, "200 OK", "b=2; c=3", kKept, ""},
    {"NoLineBreakNoStatus", "HTTP/1.1 200 OK", std::nullopt, "", "", kKept, ""},
};

class ResponseHeadersTest : public ::testing::TestWithParam<HeaderCase> {
 protected:
  void SetUp() override {
    g_pendingCalls = 0;
    // Keeps the previous hook for TearDown; without this the counting hook would stay installed
    // for the tests that follow.
    previous_ = SetPendingMessagesHook(&CountPendingCall);
  }
  void TearDown() override { SetPendingMessagesHook(previous_); }

 private:
  PendingMessagesHook previous_ = nullptr;
};

TEST_P(ResponseHeadersTest, DrawsStatusCookiesAndLocation) {
  const HeaderCase& c = GetParam();
  std::optional<Text> cookies = c.cookies;
  Text received;
  Text headers;
  Text location(kKept);
  Text status = "old status";
  // A case without cookies passes a null pointer, so nothing is merged.
  ReadResponseHeaders(c.block, cookies ? &*cookies : nullptr, received, headers, location, status);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(received, c.received);
  EXPECT_EQ(location, c.location);
  if (cookies) {
    EXPECT_EQ(*cookies, c.cookiesAfter);
  }
  // The headers output must equal the block after ReplaceText with "Set-Cookie" as both the text
  // sought and its replacement, the same rewrite that the next test shows for other casings.
  EXPECT_EQ(headers, ReplaceText(c.block, "Set-Cookie", "Set-Cookie", 1, std::nullopt, false));
  // Once per line of the block, the final empty one included.
  EXPECT_EQ(g_pendingCalls, static_cast<int>(SplitText(c.block, "\r\n").size()));
}

// The name lambda gives each instance its case name, such as
// Blocks/ResponseHeadersTest.DrawsStatusCookiesAndLocation/TwoCookies.
INSTANTIATE_TEST_SUITE_P(Blocks, ResponseHeadersTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHeaders, SetCookieInAnyCaseIsNormalisedEverywhere) {
  Text received;
  Text headers;
  Text location;
  Text status;
  ReadResponseHeaders("HTTP/1.1 200 OK\r\nset-cookie: A=1; Path=/\r\nX-Echo: SET-COOKIE\r\n\r\n",
                      nullptr, received, headers, location, status);
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: A=1; Path=/\r\nX-Echo: Set-Cookie\r\n\r\n");
  // The echo line holds the name but neither ";" nor "Set-Cookie:": the whole
  // line counts as a value.
  EXPECT_EQ(received, "A=1; X-Echo: Set-Cookie");
}

TEST(ResponseHeaders, ReceivedCookiesAreAppendedToWhatTheCallerPassed) {
  // The caller's text already ends in "; ", and the expected "z=9; a=1" shows the new cookie added
  // directly after it with no second separator.
  Text received = "z=9; ";
  Text headers;
  Text location;
  Text status;
  ReadResponseHeaders("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", nullptr, received, headers,
                      location, status);
  EXPECT_EQ(received, "z=9; a=1");
}

TEST(ResponseHeaders, RetryAfterIsWholeSecondsUpToTheLimit) {
  // The cap is 300. A later line wins (1 then 3 gives 3), a number too large for any integer still
  // gives 300, and a date, a negative number or an empty value gives 0. "Retry-After" that appears
  // only in the status line is not a header and gives 0.
  const struct {
    const char* block;
    int seconds;
  } cases[] = {
      {"HTTP/1.1 429 x\r\nRetry-After: 5\r\n\r\n", 5},
      {"HTTP/1.1 429 x\r\nretry-after:\t 12 \r\n\r\n", 12},
      {"HTTP/1.1 429 x\r\nRetry-After: 1\r\nRetry-After: 3\r\n\r\n", 3},
      {"HTTP/1.1 429 x\r\nRetry-After: 99999999999999999999999\r\n\r\n", 300},
      {"HTTP/1.1 429 x\r\nRetry-After: 301\r\n\r\n", 300},
      {"HTTP/1.1 429 x\r\nRetry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n\r\n", 0},
      {"HTTP/1.1 429 x\r\nRetry-After: -5\r\n\r\n", 0},
      {"HTTP/1.1 429 x\r\nRetry-After:\r\n\r\n", 0},
      {"HTTP/1.1 429 Retry-After: 5\r\n\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(RetryAfterSeconds(c.block, 300), c.seconds);
  }
}

}  // namespace
}  // namespace tieba
