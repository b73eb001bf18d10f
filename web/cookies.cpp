#include "web/cookies.h"

namespace tieba {

namespace {
// What the server writes as the value of a cookie it deletes, with the "=".
constexpr std::string_view kDeletedSuffix = "=deleted";
// Separator of entries in a cookie string as the merge writes it.
constexpr std::string_view kEntrySeparator = "; ";
}  // namespace

Text CookieName(std::string_view entry) {
  const int equals = FindText(entry, "=", 1, false);
  if (equals == -1) return TrimSpaces(entry);
  return TrimSpaces(TextLeft(entry, equals - 1));
}

bool ListHasCookieName(const TextList& list, std::string_view name) {
  for (const Text& entry : list) {
    if (CookieName(entry) == name) return true;
  }
  return false;
}

int IndexInList(const TextList& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return static_cast<int>(i) + 1;
  }
  return -1;
}

Text RemoveDuplicateItems(std::string_view text, std::string_view separator) {
  TextList kept;
  Text result;
  for (const Text& item : SplitText(text, separator)) {
    if (IndexInList(kept, item) != -1) continue;
    kept.push_back(item);
    result += item;
    result += separator;
  }
  return TextLeft(result, TextLength(result) - TextLength(separator));
}

Text MergeCookies(Text& oldCookies, Text& newCookies) {
  oldCookies = RemoveSpaces(oldCookies);
  newCookies = RemoveSpaces(newCookies);

  const TextList oldEntries = SplitText(oldCookies, ";");
  TextList merged = SplitText(newCookies, ";");
  // The received entries come first; an old entry follows only when no entry
  // of that name is in the list yet (received ones or old ones added before).
  for (const Text& entry : oldEntries) {
    if (!ListHasCookieName(merged, CookieName(entry))) merged.push_back(entry);
  }

  Text joined;
  for (const Text& entry : merged) {
    if (TextRight(entry, TextLength(kDeletedSuffix)) == kDeletedSuffix) continue;
    joined += entry;
    joined += kEntrySeparator;
  }
  joined = TextLeft(joined, TextLength(joined) - TextLength(kEntrySeparator));

  oldCookies = RemoveDuplicateItems(joined, kEntrySeparator);
  return oldCookies;
}

}  // namespace tieba
