// The window boundary: code page 936 texts in, UTF-16 strings on the widgets.
#pragma once

#include <QString>

#include "text/text.h"

namespace tieba {

// The UTF-16 form of a code page 936 text.
QString TextToQString(std::string_view text);
// The code page 936 form of a UTF-16 string; "?" for what the code page lacks.
Text QStringToText(const QString& string);

// The results box keeps its lines as blocks. A CR LF of a text becomes a block
// break (U+2029), a lone LF a line separator (U+2028) and a lone CR the symbol
// U+240D. None of the three is a character of code page 936, so reading the
// box back with ResultsToText gives the very bytes that went in.
QString TextToResults(std::string_view text);
Text ResultsToText(const QString& raw);

}  // namespace tieba
