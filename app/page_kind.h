// What one page of a tieba-harvest run turned out to be, for its progress
// line and its exit status.
#pragma once

#include <string>

#include "harvest/harvest.h"

namespace tieba {

enum class PageKind {
  kNames,         // names found (maybe 0, when every poster tag was empty)
  kNoPosterTags,  // a normal page without a single poster tag
  kVerification,  // the forum's verification page instead of the thread
  kFailed,        // the request failed; PageOutcome::status says why
};

struct PageVerdict {
  PageKind kind = PageKind::kNames;
  // For kVerification, what gave it away, for the progress line:
  // "HTTP 403", "title ..." or "redirected to ..." (UTF-8).
  std::string sign;
};

// Sorts page into one of the kinds. The verification page is recognised by
// the signs in one table: its title, a 403 answer, or a redirect whose
// target address names a captcha; it wins over a failure, since a 403 fails.
// ClassifyPage({.failed = true, .statusCode = 403}) -> kVerification.
PageVerdict ClassifyPage(const PageOutcome& page);

}  // namespace tieba
