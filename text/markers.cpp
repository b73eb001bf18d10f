/*
 * Counts a marker's occurrences and cuts text before or between markers, each search a FindText
 * call whose 1-based position feeds TextLeft or TextMid.
 */
#include "text/markers.h"

namespace tieba {

int CountOccurrences(std::string_view text, std::string_view marker, bool caseSensitive) {
  if (text.empty() || marker.empty()) return 0;
  int count = 0;
  // Each search resumes just past the whole match: "aaaa" with "aa" hits at 1 and 3, then finds
  // nothing from 5, so 2.
  for (int pos = FindText(text, marker, 1, !caseSensitive); pos != -1;
       pos = FindText(text, marker, pos + TextLength(marker), !caseSensitive)) {
    ++count;
  }
  return count;
}

Text TextBeforeMarker(std::string_view text, std::string_view marker, int startPos,
                      bool ignoreCase) {
  int pos = FindText(text, marker, startPos > 0 ? startPos : 1, ignoreCase);
  if (pos == -1) return {};
  // A hit at pos leaves pos - 1 bytes before it: "x?pn" keeps "x".
  return TextLeft(text, pos - 1);
}

Text TextBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 int startPos, bool ignoreCase) {
  const Text left = ReplaceText(leftMarker, kQuoteToken, "\"", 1, std::nullopt, true);
  const Text right = ReplaceText(rightMarker, kQuoteToken, "\"", 1, std::nullopt, true);
  int leftEnd = FindText(text, left, startPos, ignoreCase);
  if (leftEnd != -1) leftEnd += TextLength(left);
  int rightPos = FindText(text, right, leftEnd, ignoreCase);
  if (leftEnd == -1 || rightPos == -1) return {};
  // In the header's example the left marker ends at 16 and the right one begins at 18, giving
  // TextMid(16, 2) == "ab".
  return TextMid(text, leftEnd, rightPos - leftEnd);
}

}  // namespace tieba
