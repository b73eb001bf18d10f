// How a name stands in the results box, and so in the export file.
#pragma once

#include <string_view>

#include "text/text.h"

namespace tieba {

// What follows each name listed in the results box, the only spelling of it:
// a space, CR and LF.
inline constexpr std::string_view kNameLineEnd = " \r\n";

// The results box's line for name: "@" in front when at, kNameLineEnd after.
// ResultsLine("ab", true) == "@ab \r\n".
inline Text ResultsLine(std::string_view name, bool at) {
  return ConcatText({at ? "@" : "", name, kNameLineEnd});
}

}  // namespace tieba
