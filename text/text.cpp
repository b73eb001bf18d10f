#include "text/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "text/folding.h"
#include "text/memmem_compat.h"
#include "text/vector_loops.h"

namespace tieba {
namespace {

constexpr std::size_t npos = std::string_view::npos;

inline char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

// Length of the character that begins at i: two bytes for a lead byte that has
// a byte after it, otherwise one.
inline std::size_t CharLen(std::string_view t, std::size_t i) {
  return (IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ? 2 : 1;
}

int ClampToInt(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(n);
}

// Folds the ASCII letters of in[0, n) to lower case into out.
void FoldInto(const char* in, char* out, std::size_t n) {
  std::size_t i = 0;
#if defined(TIEBA_SSE2_LOOPS)
  // 'A'..'Z' shifted by 0x80 - 'A' are the 26 smallest signed bytes.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(v, _mm_and_si128(upper, bit)));
  }
#endif
  for (; i < n; ++i) out[i] = FoldAscii(in[i]);
}

// Finds the occurrences of a needle that begin a character, scanning forward.
//
// Characters are stepped over from a known character start (the anchor): the
// start of the scan, or the byte after the last match a caller consumed. A byte
// that is no lead byte (below 0x81, or 0xFF) always ends a character, whether it
// stands alone or is a second byte. So a candidate begins a character exactly
// when the run of lead bytes (0x81 to 0xFE) right before it, not reaching back
// past the anchor, has even length: from the start of that run its bytes pair
// up two by two. Candidates come from memmem; when case is ignored, from memmem
// of the needle with every letter folded over a copy of a window of the text
// with every letter folded (so the cost follows the bytes searched, not the
// start offset). That finds every match and some more: the needle's letters
// that are second bytes (FoldingLetters tells which) must then match exactly. At
// a match the text's characters fall as the needle's, so those are the text's
// second bytes too. After a candidate inside a character or one whose second
// bytes differ, a short stretch is checked character by character before
// memmem takes over again: in text made only of two-byte characters,
// misaligned candidates can come every other byte. Every byte is looked at a
// bounded number of times.
class Matcher {
 public:
  Matcher(std::string_view text, std::string_view needle, bool ignoreCase)
      : text_(text), needle_(needle) {
    if (ignoreCase) ReadNeedleLetters();
    if (ignoreCase_) {
      foldedNeedle_.resize(needle.size());
      FoldInto(needle.data(), foldedNeedle_.data(), needle.size());
    } else {
      // No letter of the needle folds: the text must match it exactly.
      secondByteLetters_.clear();
    }
  }

  // The first match at or after anchor, which must begin a character; npos
  // when there is none. Needle must not be empty.
  std::size_t Next(std::size_t anchor) {
    const std::size_t n = text_.size();
    for (;;) {
      std::size_t cand = RawFind(anchor);
      if (cand == npos) return npos;
      std::size_t run = 0;
      for (std::size_t q = cand; q > anchor && IsLeadByte(static_cast<unsigned char>(text_[q - 1]));
           --q) {
        ++run;
      }
      if (run % 2 == 0) {
        if (SecondBytesMatchAt(cand)) return cand;
        // A second byte differs in case: the next character on.
        anchor = cand + CharLen(text_, cand);
      } else {
        // cand is the second byte of a character; the next one starts after it.
        anchor = cand + 1;
      }
      const std::size_t stretchEnd = std::min(n, anchor + kStretch);
      while (anchor < stretchEnd) {
        if (MatchesAt(anchor)) return anchor;
        anchor += CharLen(text_, anchor);
      }
    }
  }

 private:
  static constexpr std::size_t kStretch = 64;
  static constexpr std::size_t kFirstWindow = 1024;
  static constexpr std::size_t kMaxWindow = 64 * 1024;

  // Notes which of the needle's letters fold (those that are characters of
  // their own) and where its letters that are second bytes stand.
  void ReadNeedleLetters() {
    using namespace scan_detail;
    FoldingLetters folding(CharBytes::kCodePage936);
    for (std::size_t i = 0; i < needle_.size(); i += 8) {
      const std::uint64_t x =
          LoadWord(needle_.data() + i, std::min<std::size_t>(8, needle_.size() - i));
      const std::uint64_t letters = LetterBytes(x), folds = folding.Next(x);
      if ((letters & folds) != 0) ignoreCase_ = true;
      for (std::uint64_t second = letters & ~folds; second != 0; second &= second - 1) {
        secondByteLetters_.push_back(i + static_cast<std::size_t>(std::countr_zero(second)) / 8);
      }
    }
  }

  // Whether the needle's letters that are second bytes match exactly at i.
  bool SecondBytesMatchAt(std::size_t i) const {
    for (std::size_t k : secondByteLetters_) {
      if (text_[i + k] != needle_[k]) return false;
    }
    return true;
  }

  bool MatchesAt(std::size_t i) const {
    const std::size_t m = needle_.size();
    if (text_.size() - i < m) return false;
    if (!ignoreCase_) {
      return text_[i] == needle_[0] && std::memcmp(text_.data() + i, needle_.data(), m) == 0;
    }
    for (std::size_t k = 0; k < m; ++k) {
      if (FoldAscii(text_[i + k]) != foldedNeedle_[k]) return false;
    }
    return SecondBytesMatchAt(i);
  }

  // The first occurrence at or after from, character start or not.
  std::size_t RawFind(std::size_t from) {
    const std::size_t n = text_.size(), m = needle_.size();
    if (from > n || n - from < m) return npos;
    if (!ignoreCase_) {
      const void* hit = memmem(text_.data() + from, n - from, needle_.data(), m);
      return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : npos;
    }
    for (;;) {
      if (from < windowBegin_ || from > windowEnd_ || windowEnd_ - from < m) Refill(from);
      const char* window = folded_.get();
      const void* hit =
          memmem(window + (from - windowBegin_), windowEnd_ - from, foldedNeedle_.data(), m);
      if (hit)
        return windowBegin_ + static_cast<std::size_t>(static_cast<const char*>(hit) - window);
      if (windowEnd_ == n) return npos;
      // The next window overlaps this one by m - 1 bytes, so no match is
      // missed at the seam.
      from = windowEnd_ - (m - 1);
    }
  }

  // Folds a window of the text that begins at from and holds at least one
  // needle length; windows grow from small (a match is often near) to a size
  // that stays in cache.
  void Refill(std::size_t from) {
    const std::size_t n = text_.size(), m = needle_.size();
    const std::size_t length = std::min(n - from, windowSize_ + m - 1);
    windowSize_ = std::min(windowSize_ * 2, kMaxWindow);
    if (foldedCapacity_ < length) {
      // Every byte is written by the fold: no need to clear the buffer first.
      foldedCapacity_ = std::min(n, std::max(length, kMaxWindow + m));
      folded_ = std::make_unique_for_overwrite<char[]>(foldedCapacity_);
    }
    FoldInto(text_.data() + from, folded_.get(), length);
    windowBegin_ = from;
    windowEnd_ = from + length;
  }

  std::string_view text_, needle_;
  // Whether any letter of the needle folds.
  bool ignoreCase_ = false;
  // The needle with every letter folded, as the text's windows are.
  std::string foldedNeedle_;
  // The offsets of the needle's letters that are second bytes.
  std::vector<std::size_t> secondByteLetters_;
  std::unique_ptr<char[]> folded_;
  std::size_t foldedCapacity_ = 0;
  std::size_t windowBegin_ = 0, windowEnd_ = 0;
  std::size_t windowSize_ = kFirstWindow;
};

// Calls fn(begin, len) for each character of t from byte offset start.
template <typename Fn>
void ForEachChar(std::string_view t, std::size_t start, Fn fn) {
  for (std::size_t i = start; i < t.size();) {
    std::size_t len = CharLen(t, i);
    fn(i, len);
    i += len;
  }
}

inline bool IsFullWidthSpace(std::string_view t, std::size_t i, std::size_t len) {
  return len == 2 && static_cast<unsigned char>(t[i]) == 0xA1 &&
         static_cast<unsigned char>(t[i + 1]) == 0xA1;
}

}  // namespace

int TextLength(std::string_view t) {
  return ClampToInt(t.size());
}

Text ConcatText(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (auto p : parts) total += p.size();
  Text out;
  out.reserve(total);
  for (auto p : parts) out.append(p);
  return out;
}

Text TextLeft(std::string_view t, int n) {
  if (n <= 0) return {};
  return Text(t.substr(0, static_cast<std::size_t>(n)));
}

Text TextRight(std::string_view t, int n) {
  if (n <= 0) return {};
  std::size_t k = std::min(t.size(), static_cast<std::size_t>(n));
  return Text(t.substr(t.size() - k));
}

Text TextMid(std::string_view t, int p, int n) {
  if (p < 1 || n <= 0 || static_cast<std::size_t>(p) > t.size()) return {};
  return Text(t.substr(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n)));
}

int FindText(std::string_view t, std::string_view s, int startPos, bool ignoreCase) {
  std::size_t start = startPos > 1 ? static_cast<std::size_t>(startPos) - 1 : 0;
  if (start >= t.size()) return -1;
  if (s.empty()) return 1;
  std::size_t hit = Matcher(t, s, ignoreCase).Next(start);
  return hit == npos ? -1 : ClampToInt(hit + 1);
}

Text ReplaceText(std::string_view t, std::string_view s, std::string_view r, int startPos,
                 std::optional<int> count, bool caseSensitive) {
  std::size_t start = startPos > 1 ? static_cast<std::size_t>(startPos) - 1 : 0;
  if (t.empty() || s.empty() || start >= t.size() || (count && *count == 0)) return Text(t);
  long long left = (count && *count > 0) ? *count : -1;
  Matcher matcher(t, s, !caseSensitive);
  Text out;
  out.reserve(t.size());
  out.append(t.substr(0, start));
  std::size_t pos = start;
  while (left != 0) {
    std::size_t hit = matcher.Next(pos);
    if (hit == npos) break;
    out.append(t.substr(pos, hit - pos));
    out.append(r);
    pos = hit + s.size();
    if (left > 0) --left;
  }
  out.append(t.substr(pos));
  return out;
}

TextList SplitText(std::string_view t, std::string_view sep) {
  TextList pieces;
  if (t.empty()) return pieces;
  if (sep.empty()) {
    pieces.emplace_back(t);
    return pieces;
  }
  Matcher matcher(t, sep, false);
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = matcher.Next(pos);
    if (hit == npos) break;
    pieces.emplace_back(t.substr(pos, hit - pos));
    pos = hit + sep.size();
  }
  if (pos < t.size()) pieces.emplace_back(t.substr(pos));
  return pieces;
}

Text TrimSpaces(std::string_view t) {
  std::size_t first = npos, end = 0;
  ForEachChar(t, 0, [&](std::size_t i, std::size_t len) {
    if (len == 1 ? t[i] == ' ' : IsFullWidthSpace(t, i, len)) return;
    if (first == npos) first = i;
    end = i + len;
  });
  if (first == npos) return {};
  return Text(t.substr(first, end - first));
}

std::string_view TrimAsciiBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

Text RemoveSpaces(std::string_view t) {
  Text out;
  out.reserve(t.size());
  ForEachChar(t, 0, [&](std::size_t i, std::size_t len) {
    if (len == 1 ? t[i] == ' ' : IsFullWidthSpace(t, i, len)) return;
    out.append(t.substr(i, len));
  });
  return out;
}

int TextToInt(std::string_view t) {
  // Reads one character at i as ASCII: full-width forms A3 A1..A3 FE become
  // 0x21..0x7E and the full-width space a blank; others are left as they are.
  auto asciiAt = [&](std::size_t i, std::size_t* len) -> int {
    *len = CharLen(t, i);
    auto b0 = static_cast<unsigned char>(t[i]);
    if (*len == 2) {
      auto b1 = static_cast<unsigned char>(t[i + 1]);
      if (b0 == 0xA3 && b1 >= 0xA1 && b1 <= 0xFE) return b1 - 0x80;
      if (b0 == 0xA1 && b1 == 0xA1) return ' ';
      return -1;
    }
    return b0;
  };
  std::size_t i = 0, len = 0;
  int c = 0;
  while (i < t.size()) {
    c = asciiAt(i, &len);
    if (c != ' ' && !(c >= '\t' && c <= '\r')) break;
    i += len;
  }
  bool negative = false;
  if (i < t.size() && (c == '+' || c == '-')) {
    negative = c == '-';
    i += len;
  }
  std::uint32_t value = 0;
  while (i < t.size()) {
    c = asciiAt(i, &len);
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
    i += len;
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

Text IntToText(std::int64_t n) {
  return std::to_string(n);
}

std::optional<std::uint64_t> ParseDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

Text LowerAscii(std::string_view t) {
  Text out(t.size(), '\0');
  FoldInto(t.data(), out.data(), t.size());
  return out;
}

int CompareText(std::string_view a, std::string_view b, bool caseSensitive) {
  const std::size_t common = std::min(a.size(), b.size());
  if (caseSensitive) {
    int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c;
  } else {
    // Each folded as it steps over its characters. Up to the first byte that
    // differs once folded, a and b step alike; a two-byte character's bytes
    // never fold, so comparing it byte by byte orders it as comparing it
    // whole does.
    using namespace scan_detail;
    FoldingLetters foldingA(CharBytes::kCodePage936), foldingB(CharBytes::kCodePage936);
    for (std::size_t i = 0; i < common; i += 8) {
      const std::size_t n = std::min<std::size_t>(8, common - i);
      const std::uint64_t x = LoadWord(a.data() + i, n), y = LoadWord(b.data() + i, n);
      const std::uint64_t fx = FoldWord(x, foldingA.Next(x)), fy = FoldWord(y, foldingB.Next(y));
      if (fx != fy) {
        const int shift = std::countr_zero(fx ^ fy) & ~7;
        return ((fx >> shift) & 0xFF) < ((fy >> shift) & 0xFF) ? -1 : 1;
      }
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Bytes TextToBytes(std::string_view t) {
  return Bytes(t.begin(), t.end());
}

Text BytesToText(const Bytes& b) {
  auto zero = std::find(b.begin(), b.end(), std::uint8_t{0});
  return Text(b.begin(), zero);
}

int BytesLength(const Bytes& b) {
  return ClampToInt(b.size());
}

Bytes BytesLeft(const Bytes& b, int n) {
  std::size_t k = n <= 0 ? 0 : std::min(b.size(), static_cast<std::size_t>(n));
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k));
}

Bytes ZeroBytes(int n) {
  return Bytes(n > 0 ? static_cast<std::size_t>(n) : 0, 0);
}

Bytes ConcatBytes(std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::size_t total = 0;
  for (auto p : parts) total += p.size();
  Bytes out;
  out.reserve(total);
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes BytesFromMemory(const void* address, int n) {
  if (address == nullptr || n <= 0) return {};
  const auto* p = static_cast<const std::uint8_t*>(address);
  return Bytes(p, p + n);
}

}  // namespace tieba
