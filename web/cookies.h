// Cookie strings: entries name=value joined by "; ". Names and entries compare
// byte for byte, letter case counting.
#pragma once

#include <string_view>

#include "text/text.h"

namespace tieba {

// Merges the received cookies newCookies into oldCookies, both first stripped
// of spaces: received entries first in their order, then the old ones whose
// names were not received; entries ending in "=deleted" are dropped, whole
// duplicate entries kept once. oldCookies receives the answer, newCookies is
// left without spaces.
// old "a=1; b=2; c=3", new "b=9; c=deleted" -> old "b=9; a=1", new "b=9;c=deleted".
Text MergeCookies(Text& oldCookies, Text& newCookies);

// The text before an entry's first "=" (all of it when there is none), with
// spaces trimmed at both ends. CookieName(" a =1") == "a".
Text CookieName(std::string_view entry);

// Whether some entry of list has the name name.
bool ListHasCookieName(const TextList& list, std::string_view name);

// 1-based index of the first entry equal to text; -1 when none is.
int IndexInList(const TextList& list, std::string_view text);

// The items of text between separators, each kept at its first occurrence,
// joined with separator. RemoveDuplicateItems("a; b; a", "; ") == "a; b".
Text RemoveDuplicateItems(std::string_view text, std::string_view separator);

}  // namespace tieba
