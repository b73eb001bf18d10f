#include "app/cli/harvester.h"

#include <optional>
#include <string_view>
#include <utility>

#include "app/cli/escape.h"
#include "app/cli/request_pacing.h"
#include "harvest/forum_threads.h"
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

RunHooks Harvester::SharedHooks() {
  RunHooks hooks;
  hooks.retries = options_.retry;
  hooks.connections = &connections_;
  hooks.clientBase = &clientBase_;
  // A stop does not wait for the request in flight: its page is dropped.
  hooks.abandonRequest = [] { return StopRequested(); };
  hooks.onClientBase = [this](std::string_view base) {
    progress_.Line("the client interface answers at " + std::string(base) +
                   "; it is asked there from now on");
  };
  return hooks;
}

void Harvester::RunThread(const ThreadJob& job, const HarvestSettings& settings) {
  job_ = job;
  pages_ = options_.allPages ? 0 : static_cast<int>(options_.pages);
  toldPages_ = false;
  RunHooks hooks = SharedHooks();
  hooks.beforeRequest = [&](int page, int attempt) { return Pause(attempt, Status(page)); };
  hooks.onSetAside = [&](const PageOutcome& page, NextStep next) {
    OnSetAside(PageLine(page), page, next);
  };
  if (options_.cookiesPath) {
    // Each hop of a redirect gets the cookies of its own address.
    hooks.pageRequestSettings = [&](std::string_view, HttpRequestArgs& args) {
      args.cookieLineFor = [this](std::string_view hop) { return CookieLineFor(cookies_, hop); };
    };
  }
  const std::optional<Text> link = LinkInText(Utf8ToAnsi(job.address));
  std::optional<std::string_view> why = std::string_view(kAddressMessage);
  if (link) {
    why = WhyNotRun(RunHarvest(
        *link, static_cast<int>(options_.pages), settings,
        [&](const PageOutcome& page, const PageNames& names) { OnPage(page, names); }, hooks));
  }
  if (why) {
    tally_.badAddress = true;
    const std::string message = "tieba-harvest: " + ForTerminal(*why);
    // A run of one address alone needs not name it.
    progress_.Line(job.count == 1 && options_.forums.empty()
                       ? message
                       : message + ": " + EscapeControls(job.address),
                   /*important=*/true);
  }
}

void Harvester::RunForum(const std::string& forumName, const HarvestSettings& settings) {
  RunHooks hooks = SharedHooks();
  hooks.beforeRequest = [&](int page, int attempt) {
    return Pause(attempt, "forum " + EscapeControls(forumName) + ", list page " +
                              std::to_string(page) +
                              ", names so far: " + std::to_string(tally_.names));
  };
  hooks.onSetAside = [&](const PageOutcome& page, NextStep next) {
    OnSetAside(ListPageLine(forumName, page), page, next);
  };
  const std::optional<ForumListing> listing =
      ListForumThreads(forumName, options_.threads, settings, hooks);
  if (!listing) return;  // stopped
  if (listing->failure) {
    Count(*listing->failure);
    progress_.Line(ListPageLine(forumName, *listing->failure));
  }
  if (listing->forum.id != 0) progress_.Line(ForumLine(forumName, *listing));
  const int count = static_cast<int>(listing->threads.size());
  for (int i = 0; i < count && Going(); ++i) {
    RunThread(
        {ForumThreadAddress(listing->threads[i], settings.api, clientBase_), forumName, i, count},
        settings);
  }
}

std::string Harvester::Status(int page) const {
  return (job_.forum.empty() ? "" : "forum " + EscapeControls(job_.forum) + ", ") + "thread " +
         std::to_string(job_.index + 1) + " of " + std::to_string(job_.count) + ", page " +
         std::to_string(page) + " of " +
         (pages_ > 0 ? std::to_string(pages_) : std::string("all")) +
         ", names so far: " + std::to_string(tally_.names);
}

void Harvester::OnSetAside(const std::string& line, const PageOutcome& page, NextStep next) {
  askedWait_ = next == NextStep::kAskAgain ? page.retryAfterSeconds : 0;
  const char* what = next == NextStep::kAskAgain ? " (asking again)"
                     : next == NextStep::kAskTheClientInterface
                         ? " (asking the client interface)"
                         : " (asking the client interface at its next address)";
  progress_.Line(line + what);
}

// Waits the --delay (none before the very first request), or the back-off
// of a retry, then shows status; false when the run is to stop.
bool Harvester::Pause(int attempt, std::string status) {
  if (!Going()) return false;
  const double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  const double asked = attempt > 0 ? askedWait_ : 0;
  if (!WaitUnlessStopped(
          PauseBeforeRequest(options_.delay, attempt, firstRequest_, jitter, asked))) {
    return false;
  }
  firstRequest_ = false;
  progress_.Status(std::move(status));
  return true;
}

void Harvester::Count(const PageOutcome& page) {
  const PageKind kind = page.verdict.kind;
  tally_.anyFailed = tally_.anyFailed || page.failed || kind == PageKind::kNoPosterTags ||
                     kind == PageKind::kNoNames || page.textCutAtZeroByte;
  if (kind == PageKind::kVerification) ++tally_.verificationPages;
  if (kind == PageKind::kRefused) ++tally_.refusedPages;
  if (kind == PageKind::kSlowDown) ++tally_.slowDownPages;
}

void Harvester::OnPage(const PageOutcome& page, const PageNames& names) {
  const PageKind kind = page.verdict.kind;
  pages_ = page.pageCount;
  if (namesOnTerminal_) progress_.Hide();
  // Names that cannot be written (a full disk, a closed pipe) end the run.
  int written = 0;
  if (!output_.WritePage(page.thread, page.page, names, options_.at, SourceWord(page.source),
                         job_.forum, &written)) {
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
  Count(page);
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
