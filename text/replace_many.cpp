#include "text/replace_many.h"

#include <optional>
#include <utility>

namespace tieba {

Text ReplaceMany(std::string_view text, const ReplaceManyArgs& args) {
  const int startPos = args.startPos == 0 ? 1 : args.startPos;
  const std::string_view pairs[5][2] = {{args.find1, args.replacement1},
                                        {args.find2, args.replacement2},
                                        {args.find3, args.replacement3},
                                        {args.find4, args.replacement4},
                                        {args.find5, args.replacement5}};
  // The first pair that does anything works on text itself, saving a copy of
  // a whole page on the harvest's path.
  std::optional<Text> result;
  for (const auto& pair : pairs) {
    if (pair[0].empty()) continue;
    result = ReplaceText(result ? std::string_view(*result) : text, pair[0], pair[1], startPos,
                         args.count, args.caseSensitive);
  }
  return result ? std::move(*result) : Text(text);
}

}  // namespace tieba
