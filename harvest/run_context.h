// Inside the harvest run: what its requests share, and the loop that asks
// again. Not for use outside harvest/.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>

#include "harvest/page_verdict.h"
#include "harvest/run_hooks.h"

namespace tieba {

// What every request of one run shares.
struct RunContext {
  const HarvestSettings& settings;
  const RunHooks& hooks;
  ConnectionPool* connections;  // nullptr: a new connection per request
  // The client interface's base address asked first (RunHooks::clientBase).
  std::size_t& clientBase;
};

// What the requests of one run share, set up from the caller's hooks: the
// caller's kept connections or the run's own (none at all with
// kFreshConnectionsVariable set), and the client interface's base address
// asked first. SharedByRun shared(hooks); RunContext run = shared.Context(settings, hooks);
class SharedByRun {
 public:
  explicit SharedByRun(const RunHooks& hooks)
      : clientBase_(hooks.clientBase != nullptr ? *hooks.clientBase : ownBase_) {
    if (std::getenv(kFreshConnectionsVariable) == nullptr) {
      connections_ = hooks.connections != nullptr ? hooks.connections : &own_.emplace();
    }
  }
  SharedByRun(const SharedByRun&) = delete;
  SharedByRun& operator=(const SharedByRun&) = delete;
  RunContext Context(const HarvestSettings& settings, const RunHooks& hooks) {
    return {settings, hooks, connections_, clientBase_};
  }

 private:
  std::optional<ConnectionPool> own_;
  ConnectionPool* connections_ = nullptr;
  std::size_t ownBase_ = 0;
  std::size_t& clientBase_;
};

// Whether the run goes on after a request (RunHooks::goOn and
// RunHooks::abandonRequest).
inline bool GoOn(const RunContext& run) {
  return (!run.hooks.goOn || run.hooks.goOn()) &&
         !(run.hooks.abandonRequest && run.hooks.abandonRequest());
}

// What a request of the run is given as its keepGoing
// (RunHooks::abandonRequest); empty when the caller gave no such hook.
inline std::function<bool()> KeepRequesting(const RunContext& run) {
  if (!run.hooks.abandonRequest) return {};
  return [&hooks = run.hooks] { return !hooks.abandonRequest(); };
}

// What a page outcome keeps as the status of a request that left statusText:
// statusText, unless the request knows more of its failure than the numbered
// message says. PageStatus({.cause = FailureCause::kRedirectLoop}, "712 ...")
// == "redirect loop: too many redirects".
inline Text PageStatus(const RequestOutcome& request, Text statusText) {
  if (request.cause == FailureCause::kNone) return statusText;
  return Text(FailureCauseWords(request.cause));
}

// Makes a request through ask (one request; it answers a reply whose
// outcome says how it went) and asks again while worthAsking(outcome) and
// retries are left, calling the run's hooks around each. nullopt when the run
// is to stop: the caller's hooks said so before the request or after it.
template <typename Ask, typename WorthAsking>
auto AskWithRetries(const RunContext& run, int page, Ask&& ask, WorthAsking&& worthAsking)
    -> std::optional<decltype(ask())> {
  for (int attempt = 0;; ++attempt) {
    if (run.hooks.beforeRequest && !run.hooks.beforeRequest(page, attempt)) return std::nullopt;
    auto reply = ask();
    if (!GoOn(run)) return std::nullopt;
    if (attempt >= run.hooks.retries || !worthAsking(reply.outcome)) return reply;
    if (run.hooks.onSetAside) run.hooks.onSetAside(reply.outcome, NextStep::kAskAgain);
  }
}

}  // namespace tieba
