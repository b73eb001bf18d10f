// What the code page conversions in codepage.cpp need from the platform: ICU
// on Linux (codepage_icu.cpp), the system's own code page tables on Windows
// (codepage_win.cpp). Everything built on these routines is shared.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace tieba::seam {

// Code page 936 bytes as UTF-16. Every invalid or incomplete byte sequence
// becomes one U+FFFD and the bytes after it are read afresh.
// DecodeAnsi("a\xC4\xE3") == u"a\u4F60"; DecodeAnsi("\x81" "0") == u"\uFFFD0".
std::u16string DecodeAnsi(std::string_view text);

// UTF-16 as code page 936, best-fit mappings included. A character the code
// page cannot hold (a surrogate pair counts as one) and an unpaired surrogate
// each become "?". A zero unit is kept. EncodeAnsi(u"\u20AC\uAC00") == "\x80?".
Text EncodeAnsi(std::u16string_view units);

// Whether code page 936 holds c, best fit included. IsAnsiMappable(u'\u00E9').
bool IsAnsiMappable(char16_t c);

// The BMP characters from U+0080 on that code page 936 may hold, best fit
// included, in order: every other one becomes "?". At most all of them (no
// surrogates); where the converter cannot tell, all of them.
std::u16string AnsiMappableUnits();

// Whether u is a combining mark (nonzero canonical combining class).
// IsCombiningMark(u'\u0301') == true; IsCombiningMark(u'e') == false.
bool IsCombiningMark(char16_t u);

// The precomposed character that base followed by mark stands for, if Unicode
// defines one within the BMP. ComposePair(u'e', u'\u0301') == u'\u00E9'.
std::optional<char16_t> ComposePair(char16_t base, char16_t mark);

// A decoder for one character set named by a page.
class CharsetDecoder {
 public:
  virtual ~CharsetDecoder() = default;
  // Whether the character set is UTF-8.
  virtual bool IsUtf8() const = 0;
  // Whether every character is one byte (ISO 8859, Windows 125x, KOI8, ...);
  // false for every multi-byte set, CESU-8 and UTF-8 included.
  virtual bool IsOneByte() const = 0;
  // Whether reading a byte depends on nothing before it but the character it
  // is in: false for the sets that shift between modes (ISO-2022, HZ, UTF-7,
  // stateful EBCDIC, SCSU, BOCU-1, ISCII) and for UTF-16 and UTF-32, whose
  // units span bytes of any value.
  virtual bool KeepsNoState() const = 0;
  // data as UTF-16, each call on its own (nothing is carried over from the
  // previous one); an invalid byte sequence becomes U+FFFD.
  virtual std::u16string Decode(std::string_view data) = 0;
};

// The decoder for the character set called name (a plain IANA or MIME name;
// letter case does not matter); nullptr when the name is unknown.
// OpenCharset("GBK") decodes code page 936.
std::unique_ptr<CharsetDecoder> OpenCharset(const std::string& name);

}  // namespace tieba::seam
