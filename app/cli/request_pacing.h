// How long tieba-harvest waits before each request: the --delay between
// requests and the growing wait before asking again.
#pragma once

namespace tieba {

// The longest back-off of a retry, unless the --delay is longer.
inline constexpr double kMaxBackoffSeconds = 300;

// Seconds to wait before a request: none before the run's first request, and
// delaySeconds before any other first try. Before retry number attempt (1, 2,
// ...) the back-off: 2^(attempt-1) times delaySeconds (1 second when it is 0),
// at most kMaxBackoffSeconds or delaySeconds, whichever is longer, and then
// longer by half of jitter times itself. jitter is a random draw from [0, 1)
// made by the caller, so no retry waits less than the delay. A retry the
// server asked to wait for (Retry-After, askedSeconds) waits at least that
// long, up to the same cap.
// PauseBeforeRequest(2, 3, false, 0) == 8; PauseBeforeRequest(1000, 2, false, 0.5) == 1250;
// PauseBeforeRequest(0, 1, false, 0, 5) == 5; PauseBeforeRequest(0, 1, false, 0, 900) == 300.
double PauseBeforeRequest(double delaySeconds, int attempt, bool firstRequest, double jitter,
                          double askedSeconds = 0);

}  // namespace tieba
