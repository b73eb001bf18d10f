// A regular-expression object with ECMAScript pattern semantics over code page
// 936 texts. One Search sets a pattern and its options and runs it over a
// subject; the reading operations then refer to that last Search. Subjects
// are matched as UTF-16, so match indexes inside the engine count UTF-16 code
// units; positions handed back to callers are byte offsets into the code page
// 936 subject. Nothing here throws and nothing is shown: a bad pattern, an
// engine limit or an index out of range gives false, "" or 0.
#pragma once

#include <memory>
#include <string_view>

#include "text/text.h"

namespace tieba {

class RegexObject {
 public:
  RegexObject();
  ~RegexObject();
  RegexObject(const RegexObject& other);
  RegexObject& operator=(const RegexObject& other);
  RegexObject(RegexObject&&) noexcept;
  RegexObject& operator=(RegexObject&&) noexcept;

  // Compiles pattern and runs it over subject. caseSensitive false ignores
  // letter case; multiline lets "^" and "$" match at line breaks; global
  // collects every match instead of the first; expandQuoteMarker turns each
  // "#引号" (code page 936) in the pattern into a double quote. True when the
  // search ran (also with zero matches); false for a pattern the engine
  // rejects or a match that hit an engine limit.
  // Search("abc", "xABCxabc") -> true, MatchCount() == 2.
  bool Search(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
              bool multiline = true, bool global = true, bool expandQuoteMarker = false);

  // Does nothing.
  void NoOperation();

  // The pattern of the last Search with the quote marker expanded, as the
  // caller wrote it otherwise (not as rewritten for the engine); "" before any.
  Text GetPattern() const;

  // The subject of the last Search with its matches (all, or the first when
  // global was false) replaced by replacement; "" before any Search.
  Text ReplaceMatches(std::string_view replacement = "") const;

  // Number of matches of the last Search; 0 when none or no Search ran.
  int MatchCount() const;

  // Text of match index (1-based); "" when there is no such match. When
  // position is given it receives the 0-based byte offset of the match in the
  // code page 936 subject, or -2 when there is no such match.
  // After Search("abc", "xxabc"): MatchText(1, &p) == "abc", p == 2.
  Text MatchText(int index, int* position = nullptr) const;

  // Text captured by group subIndex (1-based) in match matchIndex (1-based);
  // "" when there is none or the group took no part. position as in MatchText.
  Text SubMatchText(int matchIndex, int subIndex, int* position = nullptr) const;

  // Number of capturing groups of the first match; 0 when there is no match.
  int SubMatchCount() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

}  // namespace tieba
