// Literal marker search: counting markers and cutting text before or between
// them. All searching goes through FindText, so positions are 1-based byte
// positions, a match only begins on the first byte of a character, and
// ignoring case folds only the ASCII letters that are characters of their own
// (never a second byte; text/text.h).
// A missing marker gives 0 or "": none of these can fail.
#pragma once

#include <string_view>

#include "text/text.h"

namespace tieba {

// Written in a marker, this token stands for one double quote (0x22): the
// code page 936 bytes of "#引号".
inline constexpr std::string_view kQuoteToken = "#\xD2\xFD\xBA\xC5";

// Non-overlapping occurrences of marker; 0 when text or marker is empty.
// caseSensitive false (the default) folds ASCII letters as FindText does.
// CountOccurrences("aaaa", "aa") == 2; CountOccurrences("HTTP://x/", "http://") == 1;
// CountOccurrences("\xDF" "M\xDF" "m", "\xDF" "m") == 1.
int CountOccurrences(std::string_view text, std::string_view marker, bool caseSensitive = false);

// Everything from byte 1 up to the first marker found at or after startPos
// (0 or less: 1); "" when there is none. ignoreCase false compares exactly;
// true folds as FindText does. TextBeforeMarker("a?pn b?pn", "?pn", 4) == "a?pn b";
// TextBeforeMarker("x?PN", "?pn", 0, true) == "x".
Text TextBeforeMarker(std::string_view text, std::string_view marker, int startPos = 0,
                      bool ignoreCase = false);

// The bytes strictly between the first leftMarker at or after startPos and the
// first rightMarker after it; "" when either is missing or they are adjacent.
// kQuoteToken in either marker stands for a double quote. ignoreCase folds
// as FindText does.
// TextBetween("<img username=\"ab\" class=\"c\">", "img username=\"", "\" class") == "ab".
Text TextBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 int startPos = 0, bool ignoreCase = false);

}  // namespace tieba
