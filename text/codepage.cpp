#include "text/codepage.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace tieba {
namespace {

// ICU's table for code page 936 as Windows defines it (0x80 is the euro sign).
constexpr const char* kCodePage936 = "windows-936-2000";

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Decoding callback: every invalid or unmappable byte sequence becomes one
// U+FFFD. ICU's own substitute callback writes U+001A instead for a single bad
// byte in charsets that define a one-byte substitute (gb2312, for one), which
// would put a control character into page text.
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

void UseReplacementOnDecode(UConverter* conv) {
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, ToUnicodeReplacement, nullptr, nullptr, nullptr, &err);
}

// One converter per thread, opened on first use. Encoding uses the fallback
// mappings, and what the code page cannot hold at all becomes "?".
UConverter* CodePage936() {
  thread_local ConverterPtr conv = [] {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open(kCodePage936, &err));
    if (U_FAILURE(err)) return ConverterPtr();
    ucnv_setFallback(c.get(), true);
    UseReplacementOnDecode(c.get());
    err = U_ZERO_ERROR;
    ucnv_setSubstChars(c.get(), "?", 1, &err);
    return c;
  }();
  if (conv) ucnv_reset(conv.get());
  return conv.get();
}

// Decodes bytes with conv into UTF-16; invalid sequences become U+FFFD.
std::u16string Decode(UConverter* conv, const char* data, std::size_t size) {
  std::u16string out;
  if (conv == nullptr || size == 0) return out;
  out.resize(size + 16);
  UChar* target = out.data();
  const char* source = data;
  for (;;) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, out.data() + out.size(), &source, data + size, nullptr, true,
                   &err);
    std::size_t used = static_cast<std::size_t>(target - out.data());
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      // Some charsets give more than one unit a byte: grow and go on.
      out.resize(out.size() * 2);
      target = out.data() + used;
      continue;
    }
    if (U_FAILURE(err)) return {};
    out.resize(used);
    return out;
  }
}

bool IsMappable(UConverter* conv, UChar32 c) {
  UChar units[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(units, n, c);
  char buf[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(conv);
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  int32_t len = ucnv_fromUChars(conv, buf, sizeof buf, units, n, &err);
  bool ok = U_SUCCESS(err) && len > 0;
  err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  ucnv_reset(conv);
  return ok;
}

// A base character followed by a combining mark becomes the precomposed
// character where the code page has one; otherwise both stay as they are.
// nullopt when there is nothing to compose, which is nearly always.
std::optional<std::u16string> ComposeWhereMappable(UConverter* conv, std::u16string_view units) {
  // No combining mark lies below U+0300: markup and ASCII are passed over
  // without asking ICU.
  bool anyMark = std::any_of(units.begin(), units.end(),
                             [](char16_t u) { return u >= 0x300 && u_getCombiningClass(u) != 0; });
  if (!anyMark) return std::nullopt;
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return std::nullopt;
  std::u16string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (!out.empty() && u_getCombiningClass(u) != 0 && !U16_IS_SURROGATE(out.back())) {
      UChar32 composed = unorm2_composePair(nfc, out.back(), u);
      if (composed >= 0 && composed <= 0xFFFF && IsMappable(conv, composed)) {
        out.back() = static_cast<char16_t>(composed);
        continue;
      }
    }
    out.push_back(u);
  }
  return out;
}

Text Encode(UConverter* conv, std::u16string_view units) {
  if (conv == nullptr || units.empty()) return {};
  std::optional<std::u16string> composed = ComposeWhereMappable(conv, units);
  if (composed) units = *composed;
  Text out;
  // Every UTF-16 unit becomes at most two bytes of code page 936.
  out.resize(units.size() * 2 + 2);
  char* target = out.data();
  const UChar* source = units.data();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_fromUnicode(conv, &target, out.data() + out.size(), &source, units.data() + units.size(),
                   nullptr, true, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<std::size_t>(target - out.data()));
  // A zero unit ends the text.
  std::size_t zero = out.find('\0');
  if (zero != Text::npos) out.resize(zero);
  return out;
}

bool IsSafeCharsetName(std::string_view name) {
  // ICU reads a name with a path separator as a file to load: only plain
  // charset names are let through.
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  });
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view text) {
  return Decode(CodePage936(), text.data(), text.size());
}

Text Utf16ToAnsi(std::u16string_view units) {
  return Encode(CodePage936(), units);
}

Bytes AnsiToUnicode(std::string_view text, bool dropTerminator) {
  if (text.empty()) return {};
  std::u16string units = AnsiToUtf16(text);
  if (!dropTerminator) units.push_back(u'\0');
  Bytes out(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  return out;
}

Text UnicodeToAnsi(const Bytes& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return Utf16ToAnsi(units);
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  if (units.empty()) return out;
  int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), 0xFFFD,
                     nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return out;
  out.resize(static_cast<std::size_t>(length));
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, units.data(), static_cast<int32_t>(units.size()),
                     0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  return Utf16ToUtf8(AnsiToUtf16(text));
}

Text Utf8ToAnsi(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  return CharsetToAnsi({bytes, utf8.size()}, "utf-8").value_or(Text());
}

namespace {

// UTF-8 and code page 936 agree on every byte below 0x80, and in UTF-8 such a
// byte is always a character of its own. So runs of them are copied as they
// are, and only the stretches between them go through the converters: a page
// of markup with a little Chinese costs a copy, not two conversions. Each
// stretch takes the byte before it along, so that a combining mark after an
// ASCII letter is still composed with it.
// The bytes looked at here are UTF-8, not code page 936: every byte of 0x80 or
// more belongs to a UTF-8 sequence (or is invalid and becomes "?"), so the
// code page's lead-byte rule (IsLeadByte) does not apply to them.
Text Utf8PagesToAnsi(UConverter* utf8, std::span<const std::uint8_t> data) {
  const char* bytes = reinterpret_cast<const char*>(data.data());
  const std::size_t n = data.size();
  auto high = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]) >= 0x80; };
  Text out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && !high(j)) ++j;
    if (j == n) {
      out.append(bytes + i, n - i);
      break;
    }
    std::size_t begin = j > i ? j - 1 : j;
    out.append(bytes + i, begin - i);
    std::size_t k = j;
    while (k < n && high(k)) ++k;
    ucnv_reset(utf8);
    out += Encode(CodePage936(), Decode(utf8, bytes + begin, k - begin));
    i = k;
  }
  // A zero byte ends the text.
  std::size_t zero = out.find('\0');
  if (zero != Text::npos) out.resize(zero);
  return out;
}

}  // namespace

std::optional<Text> CharsetToAnsi(std::span<const std::uint8_t> data,
                                  std::string_view charsetName) {
  if (!IsSafeCharsetName(charsetName)) return std::nullopt;
  std::string name(charsetName);
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err) || !conv) return std::nullopt;
  UseReplacementOnDecode(conv.get());
  err = U_ZERO_ERROR;
  if (std::string_view(ucnv_getName(conv.get(), &err)) == "UTF-8" && U_SUCCESS(err)) {
    return Utf8PagesToAnsi(conv.get(), data);
  }
  std::u16string units =
      Decode(conv.get(), reinterpret_cast<const char*>(data.data()), data.size());
  return Utf16ToAnsi(units);
}

}  // namespace tieba
