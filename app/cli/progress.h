// What tieba-harvest says on standard error: complaints, the progress line
// of each page (on a terminal one status line updated in place) and the
// last words of a run, with the exit status they come to.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "app/cli/system.h"
#include "harvest/forum_threads.h"
#include "harvest/harvest.h"

namespace tieba {

// The word that says where a page's names came from, in the progress line,
// the tsv column and the jsonl field "source". SourceWord(NameSource::kClient) == "client".
std::string_view SourceWord(NameSource source);

// Writes "tieba-harvest: " and text, its control characters escaped, as one
// line on standard error. Complain("unknown option -x");
void Complain(const std::string& text);

// A code page 936 text as UTF-8 with its control characters escaped, fit for
// a terminal. ForTerminal("a\r\n") -> "a\\r\\n".
std::string ForTerminal(std::string_view text);

// The line that tells what became of a page, without its line end: "page 2
// of 5: 3 names (page): http://h/p/1?pn=2", or "failed (...)", "verification
// page (...)" and the like in place of the names, ", text cut at a zero byte
// (the rest of the page unread)" after them when so.
std::string PageLine(const PageOutcome& page);

// The line that tells what became of a page of a forum's thread list (the
// --forum name forum), without its line end: "forum 示例, list page 2:
// failed (client interface: errorno 3 ...): http://h/c/f/frs/page?cmd=301001".
std::string ListPageLine(std::string_view forum, const PageOutcome& page);

// The line that tells what a forum's list came to: its name as the forum
// spells it, how many threads it has, how many were listed. ForumLine("示例",
// listing) -> "forum 示例: 40 threads; 30 listed, newest first (1 pinned)".
std::string ForumLine(std::string_view forum, const ForumListing& listing);

// The progress on stream (standard error): plain lines, or on a terminal one
// status line updated in place between the lines that stay. Progress that
// goes into a closed pipe stops the run as Ctrl-C does (StopForBrokenPipe):
// whoever read it is gone.
// Progress progress(stderr, false, IsTerminal(stderr)); progress.Line("page 1 of 1: ...");
class Progress {
 public:
  Progress(std::FILE* stream, bool quiet, bool terminal)
      : stream_(stream), quiet_(quiet), terminal_(terminal && !quiet) {}

  // A line that stays (always shown, even with --quiet, when important).
  void Line(const std::string& text, bool important = false);
  // The status line on a terminal; nothing otherwise.
  void Status(std::string text);
  bool terminal() const { return terminal_; }
  // Takes the status line away until the next Status, for names that go to
  // the same terminal.
  void Hide();
  // Ends the status line, when there is one, with a line break.
  void Finish();

 private:
  void ClearStatus();
  void ShowStatus();
  static void Checked(int written);

  std::FILE* stream_;
  bool quiet_;
  bool terminal_;
  std::string status_;
};

// How the whole run went, for the exit status and the last words.
struct RunTally {
  long long names = 0;
  int pagesRead = 0;
  // Some page failed, or had neither poster tags nor names.
  bool anyFailed = false;
  int verificationPages = 0;
  int refusedPages = 0;
  int slowDownPages = 0;
  bool badAddress = false;
  bool writeFailed = false;
};

// The complaints that end a run, after the one about names not written:
// verification pages, refusals, requests to slow down, and what stopped it
// (cause kNone: nothing).
// SayHowItEnded(tally, StopCause::kInterrupt) -> "tieba-harvest: stopped by
// Ctrl-C after 2 pages; the names harvested so far are written".
void SayHowItEnded(const RunTally& tally, StopCause cause);

// The exit status: 3 names not written, then the stop's (StopStatus), 2 a
// bad address, 1 a page that failed (or was cut, or was a verification page,
// a refusal or a request to slow down), else 0. ExitStatus({.anyFailed = true}, StopCause::kNone)
// == 1.
int ExitStatus(const RunTally& tally, StopCause cause);

}  // namespace tieba
