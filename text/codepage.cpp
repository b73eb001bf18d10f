#include "text/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "text/codepage_seam.h"
#include "text/vector_loops.h"

namespace tieba {
namespace {

bool IsSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDFFF;
}

// The characters that can follow another and compose with it into one
// precomposed character: the combining marks of Unicode's canonical
// compositions (with the marks that stand for others, U+0340..U+0344), the
// vowel signs and length marks that compose in Indic scripts, the Hangul
// vowels and final consonants, and the kana voicing marks. Anything else, and
// so every Chinese character, passes through without asking the normaliser.
struct UnitRange {
  char16_t first;
  char16_t last;
};
constexpr UnitRange kComposingSeconds[] = {
    {0x0300, 0x0345}, {0x0653, 0x0655}, {0x093C, 0x093C}, {0x09BE, 0x09BE}, {0x09D7, 0x09D7},
    {0x0B3E, 0x0B3E}, {0x0B56, 0x0B57}, {0x0BBE, 0x0BBE}, {0x0BD7, 0x0BD7}, {0x0C56, 0x0C56},
    {0x0CC2, 0x0CC2}, {0x0CD5, 0x0CD6}, {0x0D3E, 0x0D3E}, {0x0D57, 0x0D57}, {0x0DCA, 0x0DCA},
    {0x0DCF, 0x0DCF}, {0x0DDF, 0x0DDF}, {0x102E, 0x102E}, {0x1161, 0x1175}, {0x11A8, 0x11C2},
    {0x1B35, 0x1B35}, {0x3099, 0x309A},
};

// The bounds of kComposingSeconds: below U+1B36 and the two kana marks.
bool InComposingBounds(char16_t u) {
  return static_cast<char16_t>(u - 0x0300) <= 0x1B35 - 0x0300 ||
         static_cast<char16_t>(u - 0x3099) <= 1;
}

bool MayComposeWithPrevious(char16_t u) {
  if (!InComposingBounds(u)) return false;
  for (const UnitRange& r : kComposingSeconds) {
    if (u <= r.last) return u >= r.first;
  }
  return false;
}

// Whether u is a combining mark that may compose with the unit before it.
bool IsComposingMark(char16_t u) {
  return MayComposeWithPrevious(u) && seam::IsCombiningMark(u);
}

// The index of the first composing mark in units at or after from, or
// units.size(). Blocks with no unit within the bounds (every block of Chinese
// text or markup) are passed over with a test that has no branch per unit.
std::size_t FindComposingMark(std::u16string_view units, std::size_t from) {
  constexpr std::size_t kBlock = 32;
  std::size_t i = from;
  while (i < units.size()) {
    if (units.size() - i >= kBlock) {
      // Written so that the compiler turns it into vector instructions.
      std::uint16_t any = 0;
      for (std::size_t k = 0; k < kBlock; ++k) {
        const auto low = static_cast<std::uint16_t>(units[i + k] - 0x0300);
        const auto kana = static_cast<std::uint16_t>(units[i + k] - 0x3099);
        any |= static_cast<std::uint16_t>((low <= 0x1B35 - 0x0300) | (kana <= 1));
      }
      if (any == 0) {
        i += kBlock;
        continue;
      }
    }
    const std::size_t end = std::min(units.size(), i + kBlock);
    for (; i < end; ++i) {
      if (IsComposingMark(units[i])) return i;
    }
  }
  return units.size();
}

// The precomposed character in the code page for a base and a mark, or 0,
// remembered for the pairs met last: a text with marks in it has the same few
// pairs over and over (the tones of pinyin, the voiced kana).
class ComposedPairs {
 public:
  char16_t Compose(char16_t base, char16_t mark) {
    Entry& e = entries_[(base * 31u + mark) % std::size(entries_)];
    if (!e.known || e.base != base || e.mark != mark) {
      const std::optional<char16_t> composed = seam::ComposePair(base, mark);
      e = {base, mark, composed && seam::IsAnsiMappable(*composed) ? *composed : u'\0', true};
    }
    return e.composed;
  }

 private:
  struct Entry {
    char16_t base = 0;
    char16_t mark = 0;
    char16_t composed = 0;
    bool known = false;
  };
  Entry entries_[64];
};

// A base character followed by a combining mark becomes the precomposed
// character where the code page has one; otherwise both stay as they are.
// nullopt when there is nothing to compose, which is nearly always.
std::optional<std::u16string> ComposeWhereMappable(std::u16string_view units) {
  // The first mark that may compose with the unit before it; a mark at the
  // very start has nothing to compose with.
  const std::size_t first = units.empty() ? 0 : FindComposingMark(units, 1);
  if (first >= units.size()) return std::nullopt;
  ComposedPairs pairs;
  std::u16string out;
  out.reserve(units.size());
  // Units before done are in out.
  std::size_t done = 0;
  for (std::size_t i = first; i < units.size(); i = FindComposingMark(units, i + 1)) {
    out.append(units.substr(done, i - done));
    done = i + 1;
    const char16_t u = units[i];
    if (!out.empty() && !IsSurrogate(out.back())) {
      const char16_t composed = pairs.Compose(out.back(), u);
      if (composed != 0) {
        out.back() = composed;
        continue;
      }
    }
    out.push_back(u);
  }
  out.append(units.substr(done));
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

// Whether the bytes below 0x30 of the set decoder reads are characters of
// their own (see CharsetConvertsInPieces): each decodes to itself, also
// right after any byte from 0x80 on, which therefore never takes it as the
// rest of its sequence.
bool LowBytesStandAlone(seam::CharsetDecoder& decoder) {
  if (!decoder.KeepsNoState()) return false;
  std::string low(0x30, '\0');
  for (int b = 0; b < 0x30; ++b) low[static_cast<std::size_t>(b)] = static_cast<char>(b);
  const std::u16string alone = decoder.Decode(low);
  if (alone.size() != low.size()) return false;
  for (std::size_t b = 0; b < low.size(); ++b) {
    if (alone[b] != b) return false;
  }
  for (int b = 0; b < 0x30; ++b) {
    std::string pairs;
    for (int high = 0x80; high < 0x100; ++high) {
      pairs += static_cast<char>(high);
      pairs += static_cast<char>(b);
    }
    const std::u16string units = decoder.Decode(pairs);
    if (std::count(units.begin(), units.end(), static_cast<char16_t>(b)) != 0x80) return false;
  }
  return true;
}

}  // namespace

bool CharsetConvertsInPieces(std::string_view charsetName) {
  if (!IsSafeCharsetName(charsetName)) return false;
  // Asked once per page: the answers for the names seen are kept.
  static std::mutex lock;
  static std::vector<std::pair<std::string, bool>> known;
  std::string name = LowerAscii(charsetName);
  {
    const std::lock_guard<std::mutex> held(lock);
    for (const auto& [seen, inPieces] : known) {
      if (seen == name) return inPieces;
    }
  }
  const std::unique_ptr<seam::CharsetDecoder> decoder = seam::OpenCharset(name);
  const bool inPieces = decoder && LowBytesStandAlone(*decoder);
  const std::lock_guard<std::mutex> held(lock);
  if (known.size() < 64) known.emplace_back(std::move(name), inPieces);
  return inPieces;
}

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

Utf8Character Utf8At(std::string_view data, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  // The sequence's length and the range of its second byte.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kNotACharacter, 1};
  }
  std::size_t taken = 1;
  for (; taken < length && i + taken < data.size(); ++taken) {
    const unsigned char next = byte(i + taken);
    if (next < low || next > high) break;
    code = (code << 6) | (next & 0x3F);
    low = 0x80, high = 0xBF;
  }
  if (taken < length) return {kNotACharacter, taken};
  return {code, length};
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Character c = Utf8At(utf8, i);
    if (c.code == kNotACharacter) return std::nullopt;
    if (c.code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c.code));
    }
    i += c.length;
  }
  return out;
}

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Utf8ToWide(std::string_view utf8) {
  const std::optional<std::u16string> units = Utf8ToUtf16(utf8);
  if (!units) return std::wstring();
  return std::wstring(reinterpret_cast<const wchar_t*>(units->data()), units->size());
}

std::string WideToUtf8(std::wstring_view wide) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}
#endif

std::string AnsiToUtf8(std::string_view text) {
  return Utf16ToUtf8(AnsiToUtf16(text));
}

Text Utf8ToAnsi(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  return CharsetToAnsi({bytes, utf8.size()}, "utf-8").value_or(Text());
}

namespace {

bool IsAsciiByte(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// The first run of at least kCopiedRun ASCII bytes at or after from, as
// [begin, end), or {size, size} when there is none. One pass over the bytes,
// eight at a time.
constexpr std::size_t kCopiedRun = 512;
std::pair<std::size_t, std::size_t> FindLongAsciiRun(const char* bytes, std::size_t from,
                                                     std::size_t size) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  constexpr std::size_t kWords = kCopiedRun / 8;
  std::size_t clean = 0;  // whole ASCII words just before i
  for (std::size_t i = from; size - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if ((word & kHighBits) != 0) {
      clean = 0;
    } else if (++clean == kWords) {
      std::size_t begin = i + 8 - kCopiedRun;
      while (begin > from && IsAsciiByte(bytes[begin - 1])) --begin;
      std::size_t end = i + 8;
      for (; size - end >= 8; end += 8) {
        std::memcpy(&word, bytes + end, 8);
        if ((word & kHighBits) != 0) break;
      }
      while (end < size && IsAsciiByte(bytes[end])) ++end;
      return {begin, end};
    }
  }
  return {size, size};
}

// UTF-8 and code page 936 agree on every byte below 0x80, and in UTF-8 such a
// byte is always a character of its own. So long runs of them (scripts,
// styles, markup) are copied as they are, and only the stretches between them
// go through the converters; shorter runs stay inside a stretch, so that a
// page of Chinese text with markup between its lines is converted in a few
// large calls rather than in one pair of calls per line. Each stretch takes
// the byte before it along, so that a combining mark after an ASCII letter is
// still composed with it.
// The bytes looked at here are UTF-8, not code page 936: every byte of 0x80 or
// more belongs to a UTF-8 sequence (or is invalid and becomes "?"), so the
// code page's lead-byte rule (IsLeadByte) does not apply to them.
Text Utf8PagesToAnsi(seam::CharsetDecoder& utf8, std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  const char* bytes = reinterpret_cast<const char*>(data.data());
  // A zero byte ends the text. It is cut off here, before any conversion: a
  // stretch's own conversion would end at it, and the bytes after the stretch
  // would still be added.
  const void* zero = std::memchr(bytes, 0, data.size());
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : data.size();
  Text out;
  // Everything before i is done.
  std::size_t i = 0;
  while (i < n) {
    const auto [copyBegin, copyEnd] = FindLongAsciiRun(bytes, i, n);
    if (copyBegin > i) {
      const std::string_view stretch(bytes + i, copyBegin - i);
      // A page with no long run of ASCII is one stretch: its text is the answer.
      if (stretch.size() == n) return Encode(utf8.Decode(stretch));
      out += Encode(utf8.Decode(stretch));
    }
    // The run's last byte starts the next stretch, to compose with a mark
    // after it.
    const std::size_t copied = copyEnd == n ? n : copyEnd - 1;
    out.append(bytes + copyBegin, copied - copyBegin);
    i = copied;
  }
  return out;
}

}  // namespace

std::optional<Text> CharsetToAnsi(std::span<const std::uint8_t> data,
                                  std::string_view charsetName) {
  if (!IsSafeCharsetName(charsetName)) return std::nullopt;
  std::string name(charsetName);
  std::unique_ptr<seam::CharsetDecoder> conv = seam::OpenCharset(name);
  if (!conv) return std::nullopt;
  if (conv->IsUtf8()) {
    // A byte order mark in front of UTF-8 only says what follows is UTF-8.
    constexpr std::uint8_t kSignature[] = {0xEF, 0xBB, 0xBF};
    if (data.size() >= 3 && std::equal(kSignature, kSignature + 3, data.begin())) {
      data = data.subspan(3);
    }
    return Utf8PagesToAnsi(*conv, data);
  }
  std::u16string units =
      conv->Decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  return Utf16ToAnsi(units);
}

namespace {

// The characters code page 936 writes as a single byte below 0x80 other than
// "?", though they are no ASCII: its best-fit mappings (U+00AA as "a", U+00F0
// as "e", ...). Found once by converting every character of the BMP beyond
// ASCII that it may hold in one call and pairing its output off, one
// character a unit.
struct Utf8Lookalikes {
  std::vector<bool> units = std::vector<bool>(0x10000, false);
  // The UTF-8 lead bytes of those characters lie in [lowLead, highLead].
  std::uint8_t lowLead = 0xFF;
  std::uint8_t highLead = 0;
  // The output could not be paired off: every character counts as one.
  bool unsure = false;
};

// Whether the code page 936 character at text[i] is a single byte below 0x80
// other than "?"; *length gets its byte count.
bool IsLookalikeOutput(std::string_view text, std::size_t i, std::size_t* length) {
  const auto b = static_cast<unsigned char>(text[i]);
  *length = IsLeadByte(b) && i + 1 < text.size() ? 2 : 1;
  return *length == 1 && b < 0x80 && b != '?';
}

// For each of units, whether code page 936 writes it as a lookalike: all of
// them converted in one call, the output paired off one character a unit.
// nullopt when it cannot be paired off (a surrogate among them, say).
std::optional<std::vector<bool>> LookalikeUnits(std::u16string_view units) {
  if (std::any_of(units.begin(), units.end(), IsSurrogate)) return std::nullopt;
  const Text out = seam::EncodeAnsi(units);
  std::vector<bool> lookalike(units.size(), false);
  std::size_t at = 0;
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (at >= out.size()) return std::nullopt;
    std::size_t length = 0;
    lookalike[k] = IsLookalikeOutput(out, at, &length);
    at += length;
  }
  if (at != out.size()) return std::nullopt;
  return lookalike;
}

const Utf8Lookalikes& LookalikesOfUtf8() {
  static const Utf8Lookalikes table = [] {
    Utf8Lookalikes t;
    // Every other character becomes "?", which is no lookalike.
    const std::u16string all = seam::AnsiMappableUnits();
    const std::optional<std::vector<bool>> lookalike = LookalikeUnits(all);
    if (!lookalike) {
      t.unsure = true;
      return t;
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (!(*lookalike)[k]) continue;
      const char16_t u = all[k];
      t.units[u] = true;
      const auto lead = static_cast<std::uint8_t>(u < 0x800 ? 0xC0 | (u >> 6) : 0xE0 | (u >> 12));
      t.lowLead = std::min(t.lowLead, lead);
      t.highLead = std::max(t.highLead, lead);
    }
    return t;
  }();
  return table;
}

// The code point of the valid UTF-8 sequence of two or three bytes at
// data[i], or 0 when there is none (an invalid sequence becomes U+FFFD).
char32_t TwoOrThreeByteCharacter(std::span<const std::uint8_t> data, std::size_t i) {
  const Utf8Character c =
      Utf8At(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), i);
  return c.code != kNotACharacter && (c.length == 2 || c.length == 3) ? c.code : 0;
}

// Whether utf8 holds a lookalike. Sixteen bytes at a time, blocks without a
// byte among the lookalikes' lead bytes (every block of Chinese text or
// markup) are passed over.
bool Utf8HasLookalike(std::span<const std::uint8_t> data) {
  const Utf8Lookalikes& t = LookalikesOfUtf8();
  if (t.unsure) return true;
  if (t.lowLead > t.highLead) return false;
  const auto check = [&](std::size_t i) {
    if (data[i] < t.lowLead || data[i] > t.highLead) return false;
    const char32_t u = TwoOrThreeByteCharacter(data, i);
    return u != 0 && t.units[u];
  };
  std::size_t i = 0;
#if defined(TIEBA_SSE2_LOOPS)
  const __m128i low = _mm_set1_epi8(static_cast<char>(t.lowLead));
  const __m128i high = _mm_set1_epi8(static_cast<char>(t.highLead));
  const auto inRange = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + at));
    return _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, low), high), v);
  };
  // Four blocks a round: one test for all of them.
  for (; data.size() - i >= 64; i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(inRange(i), inRange(i + 16)),
                                     _mm_or_si128(inRange(i + 32), inRange(i + 48)));
    if (_mm_movemask_epi8(any) == 0) continue;
    for (std::size_t k = i; k < i + 64; ++k) {
      if (check(k)) return true;
    }
  }
#endif
  for (; i < data.size(); ++i) {
    if (check(i)) return true;
  }
  return false;
}

}  // namespace

CharsetPieces::CharsetPieces(std::string_view charsetName) {
  if (!IsSafeCharsetName(charsetName)) return;
  decoder_ = seam::OpenCharset(std::string(charsetName));
  if (!decoder_) return;
  if (decoder_->IsUtf8()) {
    form_ = Form::kUtf8;
    return;
  }
  form_ = Form::kOther;
  if (!decoder_->IsOneByte() || !decoder_->KeepsNoState()) return;
  // One byte a character with ASCII below 0x80: all 256 bytes read in one
  // call give 256 units, the first 128 of them the bytes themselves.
  std::string every(256, '\0');
  for (int b = 0; b < 256; ++b) every[static_cast<std::size_t>(b)] = static_cast<char>(b);
  const std::u16string units = decoder_->Decode(every);
  if (units.size() != 256) return;
  for (char16_t b = 0; b < 0x80; ++b) {
    if (units[b] != b) return;
  }
  // Where the output cannot be paired off, every byte counts as a lookalike.
  const std::optional<std::vector<bool>> lookalike =
      LookalikeUnits(std::u16string_view(units).substr(0x80));
  for (std::size_t k = 0; k < 0x80; ++k) {
    lookalikeBytes_[0x80 + k] = !lookalike || (*lookalike)[k];
    markBytes_[0x80 + k] = seam::IsCombiningMark(units[0x80 + k]);
    markUnits_[0x80 + k] = units[0x80 + k];
  }
  form_ = Form::kSingleByte;
}

CharsetPieces::~CharsetPieces() = default;

bool CharsetPieces::HasAsciiLookalike(std::span<const std::uint8_t> data) const {
  switch (form_) {
    case Form::kUtf8:
      return Utf8HasLookalike(data);
    case Form::kSingleByte: {
      std::size_t i = 0;
#if defined(TIEBA_SSE2_LOOPS)
      // Blocks of ASCII are passed over.
      for (; data.size() - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + i));
        if (_mm_movemask_epi8(v) == 0) continue;
        for (std::size_t k = i; k < i + 16; ++k) {
          if (lookalikeBytes_[data[k]]) return true;
        }
      }
#endif
      for (; i < data.size(); ++i) {
        if (lookalikeBytes_[data[i]]) return true;
      }
      return false;
    }
    case Form::kUnknown:
    case Form::kOther:
      break;
  }
  return true;
}

bool CharsetPieces::HasMarkAfterAsciiLetter(std::span<const std::uint8_t> data) const {
  if (form_ != Form::kUtf8 && form_ != Form::kSingleByte) return true;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    const std::uint8_t letter = data[i] | 0x20;
    if (data[i + 1] < 0x80 || letter < 'a' || letter > 'z') continue;
    char16_t mark = 0;
    if (form_ == Form::kSingleByte) {
      if (!markBytes_[data[i + 1]]) continue;
      mark = markUnits_[data[i + 1]];
    } else {
      const Utf8Character next = Utf8At(text, i + 1);
      if (next.code > 0xFFFF || !seam::IsCombiningMark(static_cast<char16_t>(next.code))) continue;
      mark = static_cast<char16_t>(next.code);
    }
    // A mark that composes with the letter in neither case leaves both as
    // they were.
    if (seam::ComposePair(letter, mark) ||
        seam::ComposePair(static_cast<char16_t>(letter - 0x20), mark)) {
      return true;
    }
  }
  return false;
}

std::optional<Text> CharsetPieces::Convert(std::span<const std::uint8_t> piece) {
  if (!decoder_) return std::nullopt;
  if (form_ == Form::kUtf8) return Utf8PagesToAnsi(*decoder_, piece);
  return Utf16ToAnsi(decoder_->Decode(
      std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size())));
}

}  // namespace tieba
