// What the request routine hands the client for one hop, where the wire cannot
// show it quickly: the time-outs, and where redirect targets lead.
#include "web/request_plan.h"

#include <gtest/gtest.h>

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
