// What one page of a run turned out to be, for the run's caller.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"
#include "web/http_request.h"

namespace tieba {

enum class PageKind {
  kNames,         // names found (maybe 0, when every poster tag was empty)
  kNoPosterTags,  // a whole page without a single poster tag
  kNoNames,       // the client interface's answer named no one
  kVerification,  // the forum's verification page instead of the thread
  kRefused,       // the client interface answered with something other than
                  // its message (what its rate limit does)
  kSlowDown,      // asked to slow down: HTTP 429, or the client interface's
                  // errorno 4011 or 220034
  kFailed,        // the request failed; PageOutcome::status says why
};

struct PageVerdict {
  PageKind kind = PageKind::kNames;
  // For kVerification, kRefused and kSlowDown, what gave it away, for the
  // progress line: "HTTP 403", "title ..." or "redirected to ..." (UTF-8).
  std::string sign;
};

// Where a run takes its names from.
enum class NameSource {
  // The thread page; when a page of a forum thread (IsForumThread) comes
  // whole without poster tags, or is the verification page, that page and
  // every later one of the run are asked of the client interface instead.
  kAuto,
  kPage,    // the thread page only, the harvest as it always ran
  kClient,  // the forum's client interface only
};

// What one page of a run gave, for callers that report progress.
struct PageOutcome {
  int page = 0;  // 1-based
  // Pages in this run: the count asked for, or the thread's own once the
  // client interface told it and it is smaller; 0 while every page was asked
  // for and the count is not known yet.
  int pageCount = 0;
  // The thread's pages as the client interface last told them; 0 unknown.
  int threadPages = 0;
  Text address{};  // the page address ("...?pn=k"), whichever source answered
  Text thread{};   // the thread's address without its page (ThreadAddress::thread)
  int names = 0;   // names this page gave (PageNames::size)
  // The names of a page so far, handed out before the page is over because
  // they grew large (the replies of many floors): more calls for the same
  // page follow, and only the last one, without partial, tells how the page
  // went. Each name still comes once per page.
  bool partial = false;
  bool failed = false;  // the request failed or was cut short, or no 2xx page came
  // The status text ("200 OK") or why the request failed: the numbered
  // failure message, or the words of its cause where the request knows more
  // (FailureCauseWords: "redirect loop: too many redirects").
  Text status{};
  int statusCode = 0;   // of the response answered (403, ...); 0 when none came
  Text finalAddress{};  // the address a followed redirect led to; else the one asked
  // The page text the names were read from (empty for the client interface,
  // and for a page read in its own bytes, see harvest/page_reading.h); valid
  // only during the observer's call.
  std::string_view pageText{};
  // kPage or kClient: who answered.
  NameSource source = NameSource::kPage;
  PageVerdict verdict{};
  // The page text stopped at a zero byte of the body, so the names after it
  // were never read (pages have always been read so).
  bool textCutAtZeroByte = false;
  // For kSlowDown: the seconds the server asked to wait (Retry-After); 0 when
  // it named none.
  int retryAfterSeconds = 0;
};
// Whether a page counts as failed: the request failed or was cut short, or
// the answer was not a 2xx page. PageFailed({.statusCode = 404}) is true.
bool PageFailed(const RequestOutcome& request);

}  // namespace tieba
