/*
 * Converts between the code page 936 text type and Qt's UTF-16 strings through AnsiToUtf16 and
 * Utf16ToAnsi, passing code units straight between std::u16string and QString. The results pair
 * adds a one-for-one mapping of line breaks on top, so "a\r\nb\rc\n" goes into the box as a,
 * U+2029, b, U+240D, c, U+2028.
 */
#include "app/qt/qt_text.h"

#include <string>

#include "text/codepage.h"

namespace tieba {

namespace {

constexpr char16_t kBlockBreak = u'\u2029';
constexpr char16_t kLineSeparator = u'\u2028';
constexpr char16_t kCarriageReturnSymbol = u'\u240D';

// QChar and char16_t are both single UTF-16 units, so the buffer is reinterpreted and copied into
// the QString.
QString FromUnits(const std::u16string& units) {
  return QString(reinterpret_cast<const QChar*>(units.data()),
                 static_cast<qsizetype>(units.size()));
}

// The view points into the string's buffer and lasts only while that string is alive and
// unchanged.
std::u16string_view ToUnits(const QString& string) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                             static_cast<std::size_t>(string.size()));
}

}  // namespace

QString TextToQString(std::string_view text) {
  return FromUnits(AnsiToUtf16(text));
}

Text QStringToText(const QString& string) {
  return Utf16ToAnsi(ToUnits(string));
}

QString TextToResults(std::string_view text) {
  std::u16string units = AnsiToUtf16(text);
  std::u16string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    // CR LF is checked before a lone CR, so the pair becomes one block break rather than a CR
    // symbol and a line separator.
    if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
      out.push_back(kBlockBreak);
      ++i;
    } else if (c == u'\r') {
      out.push_back(kCarriageReturnSymbol);
    } else if (c == u'\n') {
      out.push_back(kLineSeparator);
    } else {
      out.push_back(c);
    }
  }
  return FromUnits(out);
}

Text ResultsToText(const QString& raw) {
  std::u16string units;
  // The slack allows for block breaks growing back into two units each.
  units.reserve(static_cast<std::size_t>(raw.size()) + 16);
  for (char16_t c : ToUnits(raw)) {
    if (c == kBlockBreak) {
      units.append(u"\r\n");
    } else if (c == kLineSeparator) {
      units.push_back(u'\n');
    } else if (c == kCarriageReturnSymbol) {
      units.push_back(u'\r');
    } else {
      units.push_back(c);
    }
  }
  return Utf16ToAnsi(units);
}

}  // namespace tieba
