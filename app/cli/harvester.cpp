#include "app/cli/harvester.h"

#include <optional>
#include <string_view>
#include <utility>

#include "app/cli/escape.h"
#include "app/cli/request_pacing.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {
namespace {

// The window's controls as the harvest sees them. Names wait for the end of
// their page, when the page number is known, and then go out in the format
// asked for.
class WindowStandIn : public WindowOps {
 public:
  WindowStandIn(Text address, Text pages, bool at)
      : address_(std::move(address)), pages_(std::move(pages)), at_(at) {}

  Text GetText(Control control) override {
    switch (control) {
      case Control::kAddress:
        return address_;
      case Control::kPageCount:
        return pages_;
      default:
        return {};
    }
  }
  void SetText(Control, const Text&) override {}
  int IsChecked(Control control) override { return control == Control::kAtPrefix && at_ ? 1 : 0; }
  void AppendText(Control control, const Text& text) override {
    if (control == Control::kResults) pending_.Add(text);
  }
  void ShowMessage(const Text& text) override { message_ = text; }
  // Never closes: a run is stopped through its hooks (Ctrl-C).
  bool IsOpen() const override { return true; }

  const std::optional<Text>& message() const { return message_; }
  // The names of the page just read, handed over once.
  NameLines TakeNames() { return std::exchange(pending_, {}); }

 private:
  Text address_, pages_;
  bool at_;
  std::optional<Text> message_;
  NameLines pending_;
};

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
  WindowStandIn window(Utf8ToAnsi(address), options_.allPages ? "" : IntToText(options_.pages),
                       options_.at);
  RunHooks hooks;
  hooks.retries = options_.retry;
  hooks.connections = &connections_;
  hooks.clientBase = &clientBase_;
  hooks.beforeRequest = [&](int page, int attempt) { return BeforeRequest(page, attempt); };
  hooks.onSetAside = [&](const PageOutcome& page, NextStep next) { OnSetAside(page, next); };
  hooks.onClientBase = [&](std::string_view base) {
    progress_.Line("the client interface answers at " + std::string(base) +
                   "; it is asked there from now on");
  };
  hooks.onPage = [&](const PageOutcome& page) { OnPage(page, window.TakeNames()); };
  if (options_.cookiesPath) {
    // Each hop of a redirect gets the cookies of its own address.
    hooks.pageRequestSettings = [&](std::string_view, HttpRequestArgs& args) {
      args.cookieLineFor = [this](std::string_view hop) { return CookieLineFor(cookies_, hop); };
    };
  }
  RunHarvest(window, settings, hooks);
  if (window.message()) {
    tally_.badAddress = true;
    const std::string message = "tieba-harvest: " + ForTerminal(*window.message());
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

void Harvester::OnPage(const PageOutcome& page, const NameLines& names) {
  const PageKind kind = page.verdict.kind;
  pages_ = page.pageCount;
  if (namesOnTerminal_) progress_.Hide();
  // Names that cannot be written (a full disk, a closed pipe) end the run.
  if (!output_.WritePage(page.thread, page.page, names, SourceWord(page.source))) {
    tally_.writeFailed = true;
  }
  ++tally_.pagesRead;
  tally_.names += page.names;
  tally_.anyFailed = tally_.anyFailed || page.failed || kind == PageKind::kNoPosterTags ||
                     kind == PageKind::kNoNames || page.textCutAtZeroByte;
  if (kind == PageKind::kVerification) ++tally_.verificationPages;
  if (kind == PageKind::kRefused) ++tally_.refusedPages;
  if (kind == PageKind::kSlowDown) ++tally_.slowDownPages;
  if (!progress_.terminal() || kind != PageKind::kNames || page.textCutAtZeroByte) {
    progress_.Line(PageLine(page));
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
