/*
 * Computes each wait before a request from the delay, the retry number, the caller's random draw
 * and any server-asked wait.
 */
#include "app/cli/request_pacing.h"

#include <algorithm>
#include <cmath>

namespace tieba {

double PauseBeforeRequest(double delaySeconds, int attempt, bool firstRequest, double jitter,
                          double askedSeconds) {
  if (attempt <= 0) return firstRequest ? 0 : delaySeconds;
  const double base = delaySeconds > 0 ? delaySeconds : 1.0;
  const double cap = std::max(kMaxBackoffSeconds, delaySeconds);
  // Delay 2, attempt 3: 2 times 2^2 gives 8, under the cap.
  const double backoff = std::min(base * std::ldexp(1.0, attempt - 1), cap);
  return std::max(backoff * (1 + jitter / 2), std::min(askedSeconds, cap));
}

}  // namespace tieba
