#include "app/cli/harvester.h"

#include <optional>
#include <string_view>
#include <utility>

#include "app/cli/escape.h"
#include "app/cli/request_pacing.h"
#include "harvest/thread_address.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {
namespace {

// What the run of a thread could not start for, as standard error says it;
// nullopt when it ran.
std::optional<std::string_view> WhyNotRun(RunEnd end) {
  switch (end) {
    case RunEnd::kNoThread:
      return kNoThreadMessage;
    case RunEnd::kNoPageCount:
      return kNoPageCountMessage;
    default:
      return std::nullopt;
  }
}

}  // namespace

Harvester::Harvester(const Options& options, std::vector<Cookie> cookies, NameOutput& output)
    : options_(options),
      cookies_(std::move(cookies)),
      output_(output),
      progress_(stderr, options.quiet, IsTerminal(stderr)),
      namesOnTerminal_(output.stream() == stdout && IsTerminal(stdout)),
      random_(std::random_device{}()) {}

void Harvester::RunThread(int t, const HarvestSettings& settings) {
  thread_ = t;
  pages_ = options_.allPages ? 0 : static_cast<int>(options_.pages);
  toldPages_ = false;
  const std::string& address = options_.addresses[t];
  RunHooks hooks;
  hooks.retries = options_.retry;
  hooks.connections = &connections_;
  hooks.clientBase = &clientBase_;
  hooks.beforeRequest = [&](int page, int attempt) { return BeforeRequest(page, attempt); };
  // A stop does not wait for the request in flight: its page is dropped.
  hooks.abandonRequest = [] { return StopRequested(); };
  hooks.onSetAside = [&](const PageOutcome& page, NextStep next) { OnSetAside(page, next); };
  hooks.onClientBase = [&](std::string_view base) {
    progress_.Line("the client interface answers at " + std::string(base) +
                   "; it is asked there from now on");
  };
  if (options_.cookiesPath) {
    // Each hop of a redirect gets the cookies of its own address.
    hooks.pageRequestSettings = [&](std::string_view, HttpRequestArgs& args) {
      args.cookieLineFor = [this](std::string_view hop) { return CookieLineFor(cookies_, hop); };
    };
  }
  const std::optional<Text> link = LinkInText(Utf8ToAnsi(address));
  std::optional<std::string_view> why = std::string_view(kAddressMessage);
  if (link) {
    why = WhyNotRun(RunHarvest(
        *link, static_cast<int>(options_.pages), settings,
        [&](const PageOutcome& page, const PageNames& names) { OnPage(page, names); }, hooks));
  }
  if (why) {
    tally_.badAddress = true;
    const std::string message = "tieba-harvest: " + ForTerminal(*why);
    progress_.Line(
        options_.addresses.size() == 1 ? message : message + ": " + EscapeControls(address),
        /*important=*/true);
  }
}

std::string Harvester::Status(int page) const {
  return "thread " + std::to_string(thread_ + 1) + " of " +
         std::to_string(options_.addresses.size()) + ", page " + std::to_string(page) + " of " +
         (pages_ > 0 ? std::to_string(pages_) : std::string("all")) +
         ", names so far: " + std::to_string(tally_.names);
}

void Harvester::OnSetAside(const PageOutcome& page, NextStep next) {
  askedWait_ = next == NextStep::kAskAgain ? page.retryAfterSeconds : 0;
  const char* what = next == NextStep::kAskAgain ? " (asking again)"
                     : next == NextStep::kAskTheClientInterface
                         ? " (asking the client interface)"
                         : " (asking the client interface at its next address)";
  progress_.Line(PageLine(page) + what);
}

// Waits the --delay (none before the very first request), or the back-off
// of a retry; false when the run is to stop.
bool Harvester::BeforeRequest(int page, int attempt) {
  if (!Going()) return false;
  const double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  const double asked = attempt > 0 ? askedWait_ : 0;
  if (!WaitUnlessStopped(
          PauseBeforeRequest(options_.delay, attempt, firstRequest_, jitter, asked))) {
    return false;
  }
  firstRequest_ = false;
  progress_.Status(Status(page));
  return true;
}

void Harvester::OnPage(const PageOutcome& page, const PageNames& names) {
  const PageKind kind = page.verdict.kind;
  pages_ = page.pageCount;
  if (namesOnTerminal_) progress_.Hide();
  // Names that cannot be written (a full disk, a closed pipe) end the run.
  int written = 0;
  if (!output_.WritePage(page.thread, page.page, names, options_.at, SourceWord(page.source),
                         &written)) {
    tally_.writeFailed = true;
  }
  // A page handed out in parts is told once, at its last part, with all of
  // its names.
  partWritten_ += written;
  if (page.partial) return;
  written = std::exchange(partWritten_, 0);
  ++tally_.pagesRead;
  tally_.names += written;
  // The progress counts the names that went out.
  PageOutcome told = page;
  told.names = written;
  tally_.anyFailed = tally_.anyFailed || page.failed || kind == PageKind::kNoPosterTags ||
                     kind == PageKind::kNoNames || page.textCutAtZeroByte;
  if (kind == PageKind::kVerification) ++tally_.verificationPages;
  if (kind == PageKind::kRefused) ++tally_.refusedPages;
  if (kind == PageKind::kSlowDown) ++tally_.slowDownPages;
  if (!progress_.terminal() || kind != PageKind::kNames || page.textCutAtZeroByte) {
    progress_.Line(PageLine(told));
  }
  if (!options_.allPages && !toldPages_ && page.threadPages > 0 &&
      page.threadPages < options_.pages) {
    // No failure: the pages past it are not there to ask for.
    toldPages_ = true;
    progress_.Line("the thread has " + std::to_string(page.threadPages) +
                   (page.threadPages == 1 ? " page" : " pages") +
                   ", so no page past it is asked for: " + ForTerminal(page.thread));
  }
  progress_.Status(Status(page.page));
}

}  // namespace tieba
