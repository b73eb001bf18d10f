// The code page seam over the system's own code page tables
// (MultiByteToWideChar / WideCharToMultiByte) and its Unicode normalisation.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "text/codepage.h"
#include "text/codepage_seam.h"
#include "text/text.h"

namespace tieba {
namespace {

constexpr UINT kCodePage936 = 936;
constexpr UINT kUtf16Le = 1200;  // decoded here: the system converts neither UTF-16 form
constexpr UINT kUtf16Be = 1201;
// GB2312 pages are read as code page 936, as browsers read them, except that
// the two bytes that stand alone in code page 936 (0x80 for the euro sign and
// 0xFF) are invalid: GB2312 has neither.
constexpr UINT kGb2312 = 20936;
// GB18030 where the system has no table for it (Wine): see DecodeGb18030.
constexpr UINT kGb18030 = 54936;
constexpr UINT kGb18030WithoutTable = 0x10000 + kGb18030;
constexpr char16_t kReplacement = 0xFFFD;
// Code page 936 gives the byte 0xFF, standing alone, the private-use character
// U+F8F5; some copies of the system's table (Wine's) lack that one entry.
constexpr unsigned char kLastByte = 0xFF;
constexpr char16_t kLastByteCharacter = 0xF8F5;

bool IsSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDFFF;
}

int ToInt(std::size_t n) {
  return static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

// Appends the UTF-16 of data to out. False when flags include
// MB_ERR_INVALID_CHARS and data holds an invalid sequence; out may then hold
// part of the answer.
bool AppendDecoded(UINT codePage, DWORD flags, std::string_view data, std::u16string& out) {
  while (!data.empty()) {
    // Pieces below 2^30 bytes keep every count within an int.
    std::string_view piece = data.substr(0, std::size_t{1} << 30);
    const int size = ToInt(piece.size());
    const int units = MultiByteToWideChar(codePage, flags, piece.data(), size, nullptr, 0);
    if (units <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(units));
    MultiByteToWideChar(codePage, flags, piece.data(), size, reinterpret_cast<wchar_t*>(&out[at]),
                        units);
    data.remove_prefix(piece.size());
  }
  return true;
}

// UTF-8 with invalid sequences, each maximal part of a sequence that could
// have been valid becoming one U+FFFD (the Unicode standard's recommended
// practice, which ICU follows; the system's own count differs between
// versions). "\xE0\x80" is two, "\xE4\xBD" one.
std::u16string DecodeInvalidUtf8(std::string_view data) {
  std::u16string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size();) {
    const Utf8Character c = Utf8At(data, i);
    if (c.code == kNotACharacter) {
      out.push_back(kReplacement);
    } else if (c.code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c.code));
    }
    i += c.length;
  }
  return out;
}

bool IsDoubleByteCodePage(UINT codePage) {
  CPINFO info;
  return GetCPInfo(codePage, &info) && info.MaxCharSize == 2;
}

// data in codePage as UTF-16, every invalid sequence as one U+FFFD. Valid text
// takes one pass; otherwise the text is read one character at a time, a lead
// byte with a byte after it that cannot follow it standing alone, so that the
// byte after it is read afresh.
std::u16string DecodeCodePage(UINT codePage, std::string_view data) {
  std::u16string out;
  if (data.empty()) return out;
  out.reserve(data.size());
  if (AppendDecoded(codePage, MB_ERR_INVALID_CHARS, data, out)) return out;
  out.clear();
  if (codePage == CP_UTF8) return DecodeInvalidUtf8(data);
  if (!IsDoubleByteCodePage(codePage)) {
    // The other multi-byte code pages (EUC-JP) are taken as the system reads
    // them.
    const bool singleByte = [&] {
      CPINFO info;
      return GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
    }();
    if (!singleByte) {
      AppendDecoded(codePage, 0, data, out);
      return out;
    }
    for (char c : data) {
      if (!AppendDecoded(codePage, MB_ERR_INVALID_CHARS, std::string_view(&c, 1), out)) {
        out.push_back(kReplacement);
      }
    }
    return out;
  }
  std::size_t i = 0;
  while (i < data.size()) {
    // Code page 936 pairs bytes by the text primitives' rule; other
    // double-byte code pages by the system's.
    const auto byte = static_cast<unsigned char>(data[i]);
    const bool lead =
        codePage == kCodePage936 ? IsLeadByte(byte) : IsDBCSLeadByteEx(codePage, byte);
    const std::size_t length = lead && i + 1 < data.size() ? 2 : 1;
    if ((lead && length == 1) ||
        !AppendDecoded(codePage, MB_ERR_INVALID_CHARS, data.substr(i, length), out)) {
      const bool lastByte = codePage == kCodePage936 && static_cast<BYTE>(data[i]) == kLastByte;
      out.push_back(lastByte ? kLastByteCharacter : kReplacement);
      i += 1;
      continue;
    }
    i += length;
  }
  return out;
}

Text EncodeRun(std::u16string_view units) {
  Text out;
  while (!units.empty()) {
    std::u16string_view piece = units.substr(0, std::size_t{1} << 29);
    const auto* wide = reinterpret_cast<const wchar_t*>(piece.data());
    const int size = ToInt(piece.size());
    const int bytes =
        WideCharToMultiByte(kCodePage936, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return out;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(bytes));
    WideCharToMultiByte(kCodePage936, 0, wide, size, &out[at], bytes, nullptr, nullptr);
    units.remove_prefix(piece.size());
  }
  return out;
}

std::u16string DecodeUtf16(std::string_view data, bool bigEndian) {
  std::u16string out;
  out.reserve(data.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto first = static_cast<unsigned char>(data[i]);
    const auto second = static_cast<unsigned char>(data[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
  }
  if (data.size() % 2 != 0) out.push_back(kReplacement);
  return out;
}

bool IsDigitByte(char c) {
  return c >= '0' && c <= '9';
}

// GB18030 read with code page 936, which agrees with it on every one- and
// two-byte code. A four-byte code (digits as second and fourth byte) stands
// for a character code page 936 lacks, so it becomes one U+FFFD, as do the
// bytes 0x80 and 0xFF, which GB18030 does not use alone.
std::u16string DecodeGb18030(std::string_view data) {
  std::u16string out;
  std::size_t run = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) {
    out += DecodeCodePage(kCodePage936, data.substr(run, end - run));
  };
  while (i < data.size()) {
    const auto b = static_cast<unsigned char>(data[i]);
    std::size_t invalid = 0;
    if (IsLeadByte(b) && i + 3 < data.size() && IsDigitByte(data[i + 1]) &&
        IsLeadByte(static_cast<unsigned char>(data[i + 2])) && IsDigitByte(data[i + 3])) {
      invalid = 4;
    } else if (b == 0x80 || b == kLastByte) {
      invalid = 1;
    }
    if (invalid != 0) {
      flush(i);
      out.push_back(kReplacement);
      i += invalid;
      run = i;
      continue;
    }
    i += IsLeadByte(b) && i + 1 < data.size() ? 2 : 1;
  }
  flush(data.size());
  return out;
}

class WinCharsetDecoder : public seam::CharsetDecoder {
 public:
  explicit WinCharsetDecoder(UINT codePage) : codePage_(codePage) {}
  bool IsUtf8() const override { return codePage_ == CP_UTF8; }
  // Every code page of the table below but its multi-byte ones (Wine's
  // GetCPInfo does not know them all).
  bool IsOneByte() const override {
    for (UINT multiByte : {UINT{CP_UTF8}, kCodePage936, kGb2312, kGb18030, kGb18030WithoutTable,
                           UINT{950}, UINT{932}, UINT{20932}, UINT{949}, kUtf16Le, kUtf16Be}) {
      if (codePage_ == multiByte) return false;
    }
    return true;
  }
  // Every code page a page may name here reads each character on its own.
  bool KeepsNoState() const override { return codePage_ != kUtf16Le && codePage_ != kUtf16Be; }
  std::u16string Decode(std::string_view data) override {
    if (codePage_ == kUtf16Le || codePage_ == kUtf16Be) {
      return DecodeUtf16(data, codePage_ == kUtf16Be);
    }
    if (codePage_ == kGb18030WithoutTable) return DecodeGb18030(data);
    if (codePage_ == kGb2312) {
      std::u16string units = DecodeCodePage(kCodePage936, data);
      // In code page 936 only those two bytes give these two characters.
      std::replace_if(
          units.begin(), units.end(),
          [](char16_t u) { return u == 0x20AC || u == kLastByteCharacter; }, kReplacement);
      return units;
    }
    return DecodeCodePage(codePage_, data);
  }

 private:
  UINT codePage_;
};

// The character sets pages name, with the names browsers take for them.
struct NamedCodePage {
  const char* name;
  UINT codePage;
};
constexpr NamedCodePage kCharsets[] = {
    {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},       {"unicode-1-1-utf-8", CP_UTF8},
    {"gbk", 936},           {"gb2312", kGb2312},     {"gb_2312-80", kGb2312},
    {"x-gbk", 936},         {"cp936", 936},          {"windows-936", 936},
    {"csgb2312", kGb2312},  {"gb18030", kGb18030},   {"big5", 950},
    {"big5-hkscs", 950},    {"cn-big5", 950},        {"x-x-big5", 950},
    {"csbig5", 950},        {"cp950", 950},          {"shift_jis", 932},
    {"shift-jis", 932},     {"sjis", 932},           {"x-sjis", 932},
    {"ms_kanji", 932},      {"csshiftjis", 932},     {"windows-31j", 932},
    {"cp932", 932},         {"euc-jp", 20932},       {"x-euc-jp", 20932},
    {"euc-kr", 949},        {"ks_c_5601-1987", 949}, {"windows-949", 949},
    {"cp949", 949},         {"cseuckr", 949},        {"iso-8859-1", 28591},
    {"iso-8859-2", 28592},  {"iso-8859-3", 28593},   {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},   {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},  {"iso-8859-9", 28599},   {"iso-8859-13", 28603},
    {"iso-8859-15", 28605}, {"latin1", 28591},       {"windows-874", 874},
    {"windows-1250", 1250}, {"windows-1251", 1251},  {"windows-1252", 1252},
    {"windows-1253", 1253}, {"windows-1254", 1254},  {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257},  {"windows-1258", 1258},
    {"koi8-r", 20866},      {"koi8-u", 21866},       {"utf-16le", kUtf16Le},
    {"utf-16be", kUtf16Be},
};

// The code page of name: "iso8859-2" and "iso_8859-2" are taken for
// "iso-8859-2", "cp1252" for "windows-1252".
UINT CodePageOf(const std::string& name) {
  std::string key = LowerAscii(name);
  for (const char* prefix : {"iso8859-", "iso_8859-"}) {
    if (key.rfind(prefix, 0) == 0) key = "iso-8859-" + key.substr(std::strlen(prefix));
  }
  if (key.size() == 6 && key.rfind("cp125", 0) == 0) key = "windows-" + key.substr(2);
  for (const NamedCodePage& c : kCharsets) {
    if (key == c.name) return c.codePage;
  }
  return 0;
}

}  // namespace

namespace seam {

std::u16string DecodeAnsi(std::string_view text) {
  return DecodeCodePage(kCodePage936, text);
}

Text EncodeAnsi(std::u16string_view units) {
  // The system takes each half of a surrogate pair for a character of its
  // own; here a pair, like an unpaired half, is one "?".
  Text out;
  out.reserve(units.size() * 2);
  std::size_t i = 0;
  while (i < units.size()) {
    std::size_t j = i;
    while (j < units.size() && !IsSurrogate(units[j])) ++j;
    out += EncodeRun(units.substr(i, j - i));
    if (j == units.size()) break;
    const bool pair = units[j] <= 0xDBFF && j + 1 < units.size() && units[j + 1] >= 0xDC00 &&
                      units[j + 1] <= 0xDFFF;
    out += '?';
    i = j + (pair ? 2 : 1);
  }
  return out;
}

bool IsAnsiMappable(char16_t c) {
  if (IsSurrogate(c)) return false;
  const wchar_t unit = static_cast<wchar_t>(c);
  char buf[8];
  BOOL usedDefault = FALSE;
  const int n =
      WideCharToMultiByte(kCodePage936, 0, &unit, 1, buf, sizeof buf, nullptr, &usedDefault);
  return n > 0 && !usedDefault;
}

std::u16string AnsiMappableUnits() {
  // The system's converter is asked unit by unit at table speed: all of them.
  std::u16string units;
  for (char32_t u = 0x80; u <= 0xFFFF; ++u) {
    if (!IsSurrogate(static_cast<char16_t>(u))) units.push_back(static_cast<char16_t>(u));
  }
  return units;
}

bool IsCombiningMark(char16_t u) {
  const wchar_t unit = static_cast<wchar_t>(u);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) && (type & C3_NONSPACING) != 0;
}

std::optional<char16_t> ComposePair(char16_t base, char16_t mark) {
  const wchar_t pair[2] = {static_cast<wchar_t>(base), static_cast<wchar_t>(mark)};
  wchar_t composed[8];
  const int n = NormalizeString(NormalizationC, pair, 2, composed, 8);
  if (n != 1 || IsSurrogate(static_cast<char16_t>(composed[0]))) return std::nullopt;
  return static_cast<char16_t>(composed[0]);
}

std::unique_ptr<CharsetDecoder> OpenCharset(const std::string& name) {
  UINT codePage = CodePageOf(name);
  if (codePage == 0) return nullptr;
  if (codePage == kGb18030 && !IsValidCodePage(codePage)) codePage = kGb18030WithoutTable;
  const bool ours = codePage == kUtf16Le || codePage == kUtf16Be || codePage == kGb2312 ||
                    codePage == kGb18030WithoutTable;
  if (!ours && !IsValidCodePage(codePage)) return nullptr;
  return std::make_unique<WinCharsetDecoder>(codePage);
}

}  // namespace seam

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  while (!units.empty()) {
    // Pieces end between characters, never inside a surrogate pair.
    std::size_t take = std::min<std::size_t>(units.size(), std::size_t{1} << 28);
    if (take < units.size() && units[take - 1] >= 0xD800 && units[take - 1] <= 0xDBFF) --take;
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int size = ToInt(take);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return out;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, wide, size, &out[at], bytes, nullptr, nullptr);
    units.remove_prefix(take);
  }
  return out;
}

}  // namespace tieba
