#include "text/codepage.h"

#include <algorithm>
#include <memory>

#include "text/codepage_seam.h"

namespace tieba {
namespace {

bool IsSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDFFF;
}

// A base character followed by a combining mark becomes the precomposed
// character where the code page has one; otherwise both stay as they are.
// nullopt when there is nothing to compose, which is nearly always.
std::optional<std::u16string> ComposeWhereMappable(std::u16string_view units) {
  // No combining mark lies below U+0300: markup and ASCII are passed over
  // without asking the converter.
  bool anyMark = std::any_of(units.begin(), units.end(),
                             [](char16_t u) { return u >= 0x300 && seam::IsCombiningMark(u); });
  if (!anyMark) return std::nullopt;
  std::u16string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (!out.empty() && seam::IsCombiningMark(u) && !IsSurrogate(out.back())) {
      std::optional<char16_t> composed = seam::ComposePair(out.back(), u);
      if (composed && seam::IsAnsiMappable(*composed)) {
        out.back() = *composed;
        continue;
      }
    }
    out.push_back(u);
  }
  return out;
}

Text Encode(std::u16string_view units) {
  if (units.empty()) return {};
  std::optional<std::u16string> composed = ComposeWhereMappable(units);
  if (composed) units = *composed;
  Text out = seam::EncodeAnsi(units);
  // A zero unit ends the text.
  std::size_t zero = out.find('\0');
  if (zero != Text::npos) out.resize(zero);
  return out;
}

bool IsSafeCharsetName(std::string_view name) {
  // A converter may read a name with a path separator as a file to load: only
  // plain charset names are let through.
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  });
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view text) {
  return seam::DecodeAnsi(text);
}

Text Utf16ToAnsi(std::u16string_view units) {
  return Encode(units);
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
Text Utf8PagesToAnsi(seam::CharsetDecoder& utf8, std::span<const std::uint8_t> data) {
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
    out += Encode(utf8.Decode(std::string_view(bytes + begin, k - begin)));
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
  std::unique_ptr<seam::CharsetDecoder> conv = seam::OpenCharset(name);
  if (!conv) return std::nullopt;
  if (conv->IsUtf8()) return Utf8PagesToAnsi(*conv, data);
  std::u16string units =
      conv->Decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  return Utf16ToAnsi(units);
}

}  // namespace tieba
