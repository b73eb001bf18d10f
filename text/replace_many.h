// Up to five (find, replacement) pairs applied one after the other with
// ReplaceText, all with the same start position, count limit and case flag.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace tieba {

// Every member has a default, so callers name only what they give
// ({.find1 = ..., .replacement1 = ...}) without missing-initializer warnings.
struct ReplaceManyArgs {
  // Most replacements made by each pair; omitted: no limit, 0: none.
  std::optional<int> count = std::nullopt;
  // Where each pair's scan begins, 1-based; 0 means 1.
  int startPos = 0;
  // false: ASCII letters that are characters of their own match either case,
  // as ReplaceText folds them (never a second byte).
  bool caseSensitive = false;
  std::string_view find1 = {}, replacement1 = {};
  std::string_view find2 = {}, replacement2 = {};
  std::string_view find3 = {}, replacement3 = {};
  std::string_view find4 = {}, replacement4 = {};
  std::string_view find5 = {}, replacement5 = {};
};

// Each pair works on the output of the pair before it; an empty find does
// nothing. ReplaceMany("ab", {.find1 = "a", .replacement1 = "b",
//                             .find2 = "b", .replacement2 = "c"}) == "cc".
Text ReplaceMany(std::string_view text, const ReplaceManyArgs& args);

}  // namespace tieba
