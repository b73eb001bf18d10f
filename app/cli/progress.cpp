/*
 * Turns what became of pages, forum lists and a whole run into the words tieba-harvest writes on
 * standard error, and keeps one terminal status line in place around them. Progress clears the
 * status line before each lasting line and redraws it after, so a line never lands inside it.
 * Every write passes through Checked, which turns a write into a closed pipe into a stop of the
 * run. At the end SayHowItEnded and ExitStatus read the same RunTally, so the complaints and the
 * status agree.
 */
#include "app/cli/progress.h"

#include <cerrno>
#include <utility>

#include "app/cli/escape.h"
#include "text/codepage.h"

namespace tieba {
namespace {

// What stopped a run, for its last line.
const char* StopWords(StopCause cause) {
  // kInterrupt falls to the default and reads as "Ctrl-C", as does any cause not named here.
  switch (cause) {
    case StopCause::kHangUp:
      return "a hang-up";
    case StopCause::kTerminate:
      return "a request to end";
    case StopCause::kBrokenPipe:
      return "a closed pipe";
    default:
      return "Ctrl-C";
  }
}

// The most bytes of a text a server gave that one progress line shows.
constexpr std::size_t kMostServerTextBytes = 300;

// utf8, given by a server, for a progress line: cut after
// kMostServerTextBytes at the start of a character ("..." then tells it was
// cut), then escaped. ServerWords(std::string(5000, 'x')) is 303 bytes long.
std::string ServerWords(std::string_view utf8) {
  // Text up to the limit is only escaped; "..." is added only when bytes were dropped.
  if (utf8.size() <= kMostServerTextBytes) return EscapeControls(utf8);
  std::size_t end = kMostServerTextBytes;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  // The loop backs up over UTF-8 continuation bytes (10xxxxxx), so the cut falls on a character's
  // first byte. For 5000 'x' the end stays at 300, giving 300 bytes plus "...", 303 in all.
  return EscapeControls(utf8.substr(0, end)) + "...";
}

// What became of a page, for its progress line.
std::string PageWords(const PageOutcome& page) {
  const PageVerdict& verdict = page.verdict;
  // The client flag adds "client interface: " only where both sources can give the verdict:
  // slow-down and failure.
  const bool client = page.source == NameSource::kClient;
  switch (verdict.kind) {
    case PageKind::kVerification:
      return "verification page (" + ServerWords(verdict.sign) + ")";
    case PageKind::kRefused:
      return "refused by the client interface (" + ServerWords(verdict.sign) + ")";
    case PageKind::kSlowDown:
      return std::string("asked to slow down (") + (client ? "client interface: " : "") +
             ServerWords(verdict.sign) + ")";
    case PageKind::kFailed:
      // An empty status means no response headers came; otherwise the status line is converted
      // with AnsiToUtf8 before it is cut and escaped.
      return std::string("failed (") + (client ? "client interface: " : "") +
             (page.status.empty() ? "no response headers" : ServerWords(AnsiToUtf8(page.status))) +
             ")";
    case PageKind::kNoPosterTags:
      return "no poster tags on the page";
    case PageKind::kNoNames:
      return "no names from the client interface";
    case PageKind::kNames:
      // kNames leaves the switch so the name count is built below, e.g. "1 name (page)" or "3
      // names (client)".
      break;
  }
  return std::to_string(page.names) + " name" + (page.names == 1 ? "" : "s") + " (" +
         std::string(SourceWord(page.source)) + ")";
}

// "1 page", "2 pages".
std::string Pages(int count) {
  return std::to_string(count) + (count == 1 ? " page" : " pages");
}

}  // namespace

std::string_view SourceWord(NameSource source) {
  return source == NameSource::kClient ? "client" : "page";
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "tieba-harvest: %s\n", EscapeControls(text).c_str());
}

std::string ForTerminal(std::string_view text) {
  return EscapeControls(AnsiToUtf8(text));
}

std::string PageLine(const PageOutcome& page) {
  // A pageCount of 0 or less is shown as "all", e.g. "page 4 of all: ...".
  return "page " + std::to_string(page.page) + " of " +
         (page.pageCount > 0 ? std::to_string(page.pageCount) : std::string("all")) + ": " +
         PageWords(page) +
         (page.textCutAtZeroByte ? ", text cut at a zero byte (the rest of the page unread)" : "") +
         ": " + ForTerminal(page.address);
}

std::string ListPageLine(std::string_view forum, const PageOutcome& page) {
  return "forum " + EscapeControls(forum) + ", list page " + std::to_string(page.page) + ": " +
         PageWords(page) + ": " + ForTerminal(page.finalAddress);
}

std::string ForumLine(std::string_view forum, const ForumListing& listing) {
  // The forum's own spelling from the listing is used when it has one; otherwise the name as given
  // on the command line.
  const std::string& spelled = listing.forum.name.empty() ? std::string(forum) : listing.forum.name;
  const std::size_t listed = listing.threads.size();
  // The name may come from the server, so it is cut and escaped like any other server text.
  return "forum " + ServerWords(spelled) + ": " + std::to_string(listing.forum.threads) +
         (listing.forum.threads == 1 ? " thread; " : " threads; ") + std::to_string(listed) +
         " listed, newest first" +
         (listing.pinned > 0 ? " (" + std::to_string(listing.pinned) + " pinned)" : "");
}

void Progress::Line(const std::string& text, bool important) {
  // Under quiet only important lines pass; terminal_ is already false then, so the status calls
  // below do nothing.
  if (quiet_ && !important) return;
  // Clearing before the line and redrawing after keeps the status as the last line on the
  // terminal.
  ClearStatus();
  Checked(std::fprintf(stream_, "%s\n", text.c_str()));
  ShowStatus();
}

void Progress::Status(std::string text) {
  // Off a terminal status_ stays empty, which makes ClearStatus, ShowStatus and Finish do nothing.
  if (!terminal_) return;
  status_ = std::move(text);
  ClearStatus();
  ShowStatus();
}

void Progress::Hide() {
  ClearStatus();
  std::fflush(stream_);
  // With status_ empty, Line does not redraw the status until the next Status call.
  status_.clear();
}

void Progress::Finish() {
  if (terminal_ && !status_.empty()) Checked(std::fputc('\n', stream_));
  status_.clear();
}

void Progress::ClearStatus() {
  // "\r" returns to the line's start and "\x1b[K" erases to its end.
  if (terminal_ && !status_.empty()) Checked(std::fputs("\r\x1b[K", stream_));
}

void Progress::ShowStatus() {
  if (terminal_ && !status_.empty()) Checked(std::fputs(status_.c_str(), stream_));
  // The stream is flushed even without a status, so plain lines reach a pipe at once.
  std::fflush(stream_);
}

void Progress::Checked(int written) {
  // Writes return a negative value on failure; EPIPE then stops the run instead of being ignored.
  if (written < 0 && errno == EPIPE) StopForBrokenPipe();
}

void SayHowItEnded(const RunTally& tally, StopCause cause) {
  if (tally.verificationPages > 0) {
    Complain("the forum answered " + Pages(tally.verificationPages) +
             " with its verification page instead of the thread; wait a while, slow down "
             "(--delay SECONDS) or use a login (--cookies FILE)");
  }
  if (tally.refusedPages > 0) {
    // The interface is asked without a login, so only time helps.
    Complain("the forum's client interface refused " + Pages(tally.refusedPages) +
             " with something other than its answer, as it does over its rate limit; wait a "
             "while or slow down (--delay SECONDS)");
  }
  if (tally.slowDownPages > 0) {
    Complain("the forum asked to slow down for " + Pages(tally.slowDownPages) +
             "; wait a while or slow down (--delay SECONDS)");
  }
  // A stop before any page was read has nothing to write; after that, writeFailed tells whether
  // the names were kept.
  if (cause != StopCause::kNone && tally.pagesRead == 0) {
    Complain("stopped by " + std::string(StopWords(cause)) +
             " before the first page was read; nothing is written");
  } else if (cause != StopCause::kNone) {
    Complain("stopped by " + std::string(StopWords(cause)) + " after " + Pages(tally.pagesRead) +
             "; the names harvested so far are " + (tally.writeFailed ? "lost" : "written"));
  }
}

int ExitStatus(const RunTally& tally, StopCause cause) {
  // A failed write outranks a stop's status, which outranks a bad address (2), which outranks page
  // trouble (1).
  if (tally.writeFailed) return 3;
  if (cause != StopCause::kNone) return StopStatus(cause);
  if (tally.badAddress) return 2;
  return tally.anyFailed || tally.verificationPages > 0 || tally.refusedPages > 0 ||
                 tally.slowDownPages > 0
             ? 1
             : 0;
}

}  // namespace tieba
