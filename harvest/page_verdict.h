// What one page of a run turned out to be: the run decides by it whether to
// ask again or to ask the forum's client interface, and tieba-harvest writes
// its progress line and exit status from it.
#pragma once

#include <string_view>

#include "harvest/page_outcome.h"
#include "text/text.h"

namespace tieba {

// What the verdict reads of a page's text.
struct PageFacts {
  // The text between "<title" ... ">" and "</title>" (ASCII case ignored),
  // or "" when there is none.
  Text title;
  // Whether the text holds "img username=\"" where a character begins.
  bool posterTag = false;
};
// FactsOf("<TITLE x>t</title>") == {.title = "t", .posterTag = false}.
PageFacts FactsOf(std::string_view pageText);

// Sorts a thread page into one of the kinds kNames, kNoPosterTags,
// kVerification, kSlowDown (a 429 answer) and kFailed. The verification page
// is recognised by the signs in one table: its title, a 403 answer, or a
// redirect whose target address names a captcha; it wins over a failure,
// since a 403 fails.
// ClassifyPage({.failed = true, .statusCode = 403}) -> kVerification.
PageVerdict ClassifyPage(const PageOutcome& page);
// The same with the facts of the page's text given (page.pageText is not
// read): for a page read in its own bytes.
PageVerdict ClassifyPage(const PageOutcome& page, const PageFacts& facts);

// Whether a page of this kind is worth asking for again: it failed, or was
// the verification page, a refusal or a request to slow down.
// AskAgain(PageKind::kRefused) is true.
bool AskAgain(PageKind kind);

}  // namespace tieba
