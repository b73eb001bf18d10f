// The page loop as it ran before names were read in one pass, kept word for
// word as the yardstick HarvestNames is compared with: cut the first name out
// between the markers, blank every run of its tag (ASCII case ignored) with
// "/////", repeat. A tag with an empty name is skipped; a left marker without
// a right one ends the page.
#pragma once

#include <string_view>
#include <vector>

#include "harvest/name_tags.h"
#include "text/markers.h"
#include "text/replace_many.h"
#include "text/text.h"

namespace tieba::reference {

inline std::vector<Text> NamesByRewriting(std::string_view pageText) {
  constexpr std::string_view kLeftMarker = kPosterTagLeft;
  constexpr std::string_view kRightMarker = kPosterTagRight;
  std::vector<Text> names;
  Text page(pageText);
  for (;;) {
    Text name = TextBetween(page, kLeftMarker, kRightMarker);
    if (name.empty()) {
      const Text emptyTag = ConcatText({kLeftMarker, kRightMarker});
      int left = FindText(page, kLeftMarker);
      if (left == -1 || FindText(page, emptyTag) != left) return names;
    } else {
      names.push_back(name);
    }
    const Text run = ConcatText({kLeftMarker, name, kRightMarker});
    page = ReplaceMany(page, {.find1 = run, .replacement1 = "/////"});
  }
}

}  // namespace tieba::reference
