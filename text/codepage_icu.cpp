// The code page seam over ICU.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "text/codepage.h"
#include "text/codepage_seam.h"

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

// Encoding callback: every character the code page lacks becomes one "?", as
// with the system's converter on Windows. ICU's own substitute callback drops
// the characters Unicode calls default-ignorable (U+200B, U+FEFF, ...)
// instead.
void FromUnicodeQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                             UChar32, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

void UseQuestionMarkOnEncode(UConverter* conv) {
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, FromUnicodeQuestionMark, nullptr, nullptr, nullptr, &err);
}

// ICU's table sends the halfwidth arrows U+FFE9..U+FFEC and the halfwidth
// white circle U+FFEE to control bytes (ESC, CAN, SUB, EM, TAB) as fallbacks.
// The system's table on Windows has no mapping for them, and a control byte
// has no place in page text: they are taken as characters the code page lacks.
bool HasControlFallback(char16_t u) {
  return u >= 0xFFE9 && u <= 0xFFEE && u != 0xFFED;
}

// Whether any of units HasControlFallback, in blocks the compiler turns into
// vector instructions: such characters are rare, and every page passes here.
bool AnyHasControlFallback(std::u16string_view units) {
  constexpr std::size_t kBlock = 32;
  std::size_t i = 0;
  for (; units.size() - i >= kBlock; i += kBlock) {
    std::uint16_t any = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
      const auto offset = static_cast<std::uint16_t>(units[i + k] - 0xFFE9);
      any |= static_cast<std::uint16_t>((offset <= 5) & (offset != 0xFFED - 0xFFE9));
    }
    if (any != 0) return true;
  }
  return std::any_of(units.begin() + static_cast<std::ptrdiff_t>(i), units.end(),
                     HasControlFallback);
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
    UseQuestionMarkOnEncode(c.get());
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

class IcuCharsetDecoder : public seam::CharsetDecoder {
 public:
  explicit IcuCharsetDecoder(ConverterPtr conv) : conv_(std::move(conv)) {
    UErrorCode err = U_ZERO_ERROR;
    utf8_ = std::string_view(ucnv_getName(conv_.get(), &err)) == "UTF-8" && U_SUCCESS(err);
  }
  bool IsUtf8() const override { return utf8_; }
  bool IsOneByte() const override { return ucnv_getMaxCharSize(conv_.get()) == 1; }
  bool KeepsNoState() const override {
    switch (ucnv_getType(conv_.get())) {
      case UCNV_SBCS:
      case UCNV_DBCS:
      case UCNV_MBCS:
      case UCNV_LATIN_1:
      case UCNV_UTF8:
      case UCNV_US_ASCII:
      case UCNV_CESU8:
        return true;
      default:
        return false;
    }
  }
  std::u16string Decode(std::string_view data) override {
    ucnv_reset(conv_.get());
    return tieba::Decode(conv_.get(), data.data(), data.size());
  }

 private:
  ConverterPtr conv_;
  bool utf8_ = false;
};

}  // namespace

namespace seam {

std::u16string DecodeAnsi(std::string_view text) {
  return Decode(CodePage936(), text.data(), text.size());
}

Text EncodeAnsi(std::u16string_view units) {
  UConverter* conv = CodePage936();
  if (conv == nullptr || units.empty()) return {};
  std::u16string replaced;
  if (AnyHasControlFallback(units)) {
    replaced.assign(units);
    std::replace_if(replaced.begin(), replaced.end(), HasControlFallback, u'\uFFFD');
    units = replaced;
  }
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
  return out;
}

bool IsAnsiMappable(char16_t c) {
  UConverter* conv = CodePage936();
  if (conv == nullptr || HasControlFallback(c)) return false;
  UChar units[1] = {c};
  char buf[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  int32_t len = ucnv_fromUChars(conv, buf, sizeof buf, units, 1, &err);
  bool ok = U_SUCCESS(err) && len > 0;
  UseQuestionMarkOnEncode(conv);
  ucnv_reset(conv);
  return ok;
}

std::u16string AnsiMappableUnits() {
  std::u16string units;
  UConverter* conv = CodePage936();
  USet* set = uset_openEmpty();
  UErrorCode err = U_ZERO_ERROR;
  if (conv != nullptr && set != nullptr) {
    ucnv_getUnicodeSet(conv, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
  }
  const int32_t items = U_SUCCESS(err) && set != nullptr ? uset_getItemCount(set) : 0;
  for (int32_t i = 0; i < items && U_SUCCESS(err); ++i) {
    UChar32 first = 0, last = 0;
    // A string item (length above 0) is no single character.
    if (uset_getItem(set, i, &first, &last, nullptr, 0, &err) != 0) continue;
    for (UChar32 u = std::max<UChar32>(first, 0x80); u <= std::min<UChar32>(last, 0xFFFF); ++u) {
      if (!U16_IS_SURROGATE(u)) units.push_back(static_cast<char16_t>(u));
    }
  }
  if (set != nullptr) uset_close(set);
  if (U_FAILURE(err) || units.empty()) {
    units.clear();
    for (char32_t u = 0x80; u <= 0xFFFF; ++u) {
      if (!U16_IS_SURROGATE(u)) units.push_back(static_cast<char16_t>(u));
    }
  }
  return units;
}

bool IsCombiningMark(char16_t u) {
  return u_getCombiningClass(u) != 0;
}

std::optional<char16_t> ComposePair(char16_t base, char16_t mark) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return std::nullopt;
  // The pair in NFC rather than unorm2_composePair: a mark that stands for
  // another (U+0341 for U+0301) composes too, as it does on Windows.
  const UChar pair[2] = {base, mark};
  UChar composed[4];
  const int32_t n = unorm2_normalize(nfc, pair, 2, composed, 4, &err);
  if (U_FAILURE(err) || n != 1 || U16_IS_SURROGATE(composed[0])) return std::nullopt;
  return static_cast<char16_t>(composed[0]);
}

std::unique_ptr<CharsetDecoder> OpenCharset(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err) || !conv) return nullptr;
  UseReplacementOnDecode(conv.get());
  return std::make_unique<IcuCharsetDecoder>(std::move(conv));
}

}  // namespace seam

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

}  // namespace tieba
