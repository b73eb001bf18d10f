// What the request routine hands the client for one hop, where the wire cannot
// show it quickly: the time-outs, the Cookie line of each hop, and where
// redirect targets lead.
#include "web/request_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tieba {
namespace {

using namespace std::chrono_literals;

TEST(HopOptionsTest, TimeoutsDefaultToThirtySecondsAPhase) {
  struct Case {
    const char* what;
    HttpRequestArgs args;
    std::chrono::milliseconds phase;
  };
  const Case cases[] = {
      {"omitted", {}, 30s},
      {"0", {.timeoutSeconds = 0}, 30s},
      {"negative", {.timeoutSeconds = -5}, 30s},
      {"7", {.timeoutSeconds = 7}, 7s},
      {"1", {.timeoutSeconds = 1}, 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CurlOptions options = HopOptions(c.args, FirstHop(c.args, "http://127.0.0.1/"));
    EXPECT_EQ(options.phaseTimeout, c.phase);
    // The first hop has the whole request's bound: four phases.
    EXPECT_EQ(options.totalTimeout, c.phase * 4);
  }
  // A later hop gets only what is left, and never "no bound at all" (0).
  Hop late = FirstHop({}, "http://127.0.0.1/");
  late.timeLeft = 0ms;
  EXPECT_EQ(HopOptions({}, late).totalTimeout, 1ms);
}

// The value of the Cookie line among lines; nullopt when there is none.
std::optional<std::string> CookieLine(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.starts_with("Cookie: ")) return line.substr(8);
  }
  return std::nullopt;
}

TEST(HopHeaderLinesTest, ACookieLineAskedPerHopGoesToEveryOriginWithWhatRedirectsSet) {
  const std::map<std::string, std::string> lines = {
      {"http://h/a", "a=1"}, {"https://h/b", "b=2"}, {"http://h:81/c", ""}};
  std::vector<std::string> asked;
  Text given = "given=0";
  const HttpRequestArgs perHop{.cookies = &given, .cookieLineFor = [&](std::string_view address) {
                                 asked.emplace_back(address);
                                 return lines.at(std::string(address));
                               }};
  HttpRequestArgs ownLine = perHop;
  ownLine.extraHeaders = "Cookie: own=3";
  struct Case {
    const char* what;
    const HttpRequestArgs& args;
    std::string address;
    TextList pickedUp;
    std::optional<std::string> line;
    bool askedFor;
  } cases[] = {
      {"the first hop", perHop, "http://h/a", {}, "a=1", true},
      {"another origin", perHop, "https://h/b", {}, "b=2", true},
      {"nothing for this one", perHop, "http://h:81/c", {}, std::nullopt, true},
      {"set by a redirect", perHop, "https://h/b", {"p=4"}, "p=4; b=2", true},
      {"the caller's own line first", ownLine, "http://h/a", {}, "own=3", false},
      {"but for its origin only", ownLine, "https://h/b", {}, "b=2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    Hop hop = FirstHop(c.args, "http://h/a");
    if (c.address != hop.address) hop = NextHop(hop, 302, c.address);
    hop.pickedUpCookies = c.pickedUp;
    EXPECT_EQ(CookieLine(HopHeaderLines(c.args, hop)), c.line);
    EXPECT_EQ(asked, c.askedFor ? std::vector<std::string>{c.address} : std::vector<std::string>{});
  }
  // Without it, the cookies given go to the first origin only.
  const HttpRequestArgs plain{.cookies = &given};
  const Hop first = FirstHop(plain, "http://h/a");
  EXPECT_EQ(CookieLine(HopHeaderLines(plain, first)), "given=0");
  EXPECT_EQ(CookieLine(HopHeaderLines(plain, NextHop(first, 302, "https://h/b"))), std::nullopt);
}

TEST(RedirectTargetTest, ResolvesAgainstTheCurrentAddressHttpAndHttpsOnly) {
  struct Case {
    std::string_view location;
    std::optional<std::string> target;
  };
  const std::string_view current = "http://h:81/a/b?x=1";
  const Case cases[] = {
      {"c", "http://h:81/a/c"},
      {"../c?y=2", "http://h:81/c?y=2"},
      {"?y=2", "http://h:81/a/b?y=2"},
      {"/p q", "http://h:81/p%20q"},
      {"/\xC4\xE3?k=\xC4\xE3%41", "http://h:81/%c4%e3?k=%c4%e3%41"},
      {"http://other/\xC4\xE3", "http://other/%c4%e3"},
      {"//other/p", "http://other/p"},
      {"https://user:pw@other/p#frag", "https://other/p"},
      {"HTTP://Other:8080", "http://Other:8080/"},
      {"ftp://other/p", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedirectTarget(current, c.location), c.target) << c.location;
  }
}

}  // namespace
}  // namespace tieba
