// Inside the harvest run: what its requests share, and the loop that asks
// again. Not for use outside harvest/.
#pragma once

#include <optional>

#include "harvest/harvest.h"

namespace tieba {

// What every request of one run shares.
struct RunContext {
  WindowOps& window;
  const HarvestSettings& settings;
  const RunHooks& hooks;
  ConnectionPool* connections;  // nullptr: a new connection per request
};

// Makes a request through ask (one request; it answers a reply whose
// outcome says how it went) and asks again while worthAsking(outcome) and
// retries are left, calling the run's hooks around each. nullopt when the run
// is to stop: the caller's hook said so, or the window closed while the
// request let events through.
template <typename Ask, typename WorthAsking>
auto AskWithRetries(const RunContext& run, int page, Ask&& ask, WorthAsking&& worthAsking)
    -> std::optional<decltype(ask())> {
  for (int attempt = 0;; ++attempt) {
    if (run.hooks.beforeRequest && !run.hooks.beforeRequest(page, attempt)) return std::nullopt;
    auto reply = ask();
    if (!run.window.IsOpen()) return std::nullopt;
    if (attempt >= run.hooks.retries || !worthAsking(reply.outcome)) return reply;
    if (run.hooks.onSetAside) run.hooks.onSetAside(reply.outcome, NextStep::kAskAgain);
  }
}

}  // namespace tieba
