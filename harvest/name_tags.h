// The poster-name tags of one page, read in a single left-to-right pass.
//
// A tag is "img username=\"" (the left marker) up to the first "\" class"
// (the right marker) after it, both found only where a character begins. On a
// page whose tags are plain -- every left marker, in any ASCII case, is closed
// by a right marker before the next one opens, and a left marker in exact case
// is closed by a right marker in exact case -- blanking a name's tag (ASCII
// case ignored) removes exactly the whole tags that carry that name, so the
// names come out as each tag's name in page order, once per ASCII-case-folded
// spelling. Other pages (tags inside tags, a marker in a name, an exact left
// marker closed only by a case variant) are flagged: there the order in which
// HarvestNames blanks tags changes what later tags read.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "text/scan.h"
#include "text/text.h"

namespace tieba {

// The markers of a poster tag, the only spelling of them: a name is the text
// after the left marker up to the right marker.
// "<img username=\"ab\" class=\"\">" carries the name "ab".
inline constexpr std::string_view kPosterTagLeft = "img username=\"";
inline constexpr std::string_view kPosterTagRight = "\" class";

struct NameTags {
  // Distinct names (ASCII case folded as FoldedNames folds) in order of first appearance, the empty
  // name left out; views into the page.
  std::vector<std::string_view> names;
  // True when the page's tags are plain (see above): names is then exactly
  // what HarvestNames reports.
  bool plain = true;
  // Left markers in exact case that begin a character.
  std::size_t leftMarkers = 0;
  // A right marker (in any case) right before a byte of 0x80 or more: in a
  // page read in its own bytes, what follows may compose with the marker's
  // last letter once converted.
  bool rightMarkerBeforeHighByte = false;
};

// Reads page once; bytes says how its characters fall: kCodePage936 for page
// text, kAsciiAlone for a page in its own bytes where every byte below 0x80 is
// a character of its own (UTF-8, the one-byte character sets). Names are
// folded as EqualFoldingAscii folds them for those bytes. On a page that is
// not plain, names is still each exact tag's own name (a tag's name running on
// to the next exact right marker, tags opened inside it ignored), but
// HarvestNames may report otherwise.
// ReadNameTags("<img username=\"a\" class><img username=\"A\" class>").names == {"a"};
// ReadNameTags("<img username=\"\xDF\x4D\" class><img username=\"\xDF\x6D\" class>").names
//   holds both.
NameTags ReadNameTags(std::string_view page, CharBytes bytes = CharBytes::kCodePage936);

// Calls onName for each poster's name on pageText, in the order of first
// appearance: the name between "img username=\"" and the next "\" class",
// after which every run of that tag (ASCII case ignored where a letter is a
// character of its own, never in a second byte: ReplaceText's folding) is
// blanked. A tag with an empty name adds nothing and is blanked like any
// other, so the names after it are still found. A left marker without a right
// one ends the page. Pages read in one pass over their bytes; only a page
// whose tags overlap (see harvest/name_tags.h) is rewritten once per name,
// and only while that stays within a fixed number of rewritten bytes: past
// it, each exact tag's own name is listed.
// HarvestNames("<img username=\"a\" class><img username=\"A\" class>") -> "a";
// HarvestNames("<img username=\"\xDF\x4D\" class><img username=\"\xDF\x6D\" class>")
//   -> "\xDF\x4D", "\xDF\x6D" (the letters are second bytes).
void HarvestNames(std::string_view pageText, const std::function<void(const Text&)>& onName);

// Where a page's title stands: the '<' of its first "<title" (ASCII case
// ignored, found where a character begins as bytes makes them), the '>' that
// ends that tag, and the '<' of the first "</title>" after it; each npos when
// it is not there (and every part after it then too).
// FindTitleTag("<TITLE x>t</title>", CharBytes::kCodePage936) == {0, 8, 10}.
struct TitleTag {
  std::size_t open = std::string_view::npos;
  std::size_t start = std::string_view::npos;
  std::size_t close = std::string_view::npos;
};
TitleTag FindTitleTag(std::string_view page, CharBytes bytes);

// The page's title: the text between the title tags, "" when there is none.
// TitleText("<title>t</title>", CharBytes::kCodePage936) == "t".
std::string_view TitleText(std::string_view page, CharBytes bytes);

}  // namespace tieba
