#include "harvest/name_tags.h"

#include <cstdint>
#include <cstring>

#include "harvest/folded_names.h"
#include "text/markers.h"
#include "text/replace_many.h"
#include "text/scan.h"
#include "text/text.h"
#include "text/vector_loops.h"

namespace tieba {
namespace {

// The quote scan below looks at the bytes around each quote before comparing
// a whole marker: "i...e=\"" on the left, "\" c..." on the right.
static_assert(kPosterTagLeft.size() >= 3 && kPosterTagLeft.front() == 'i' &&
              kPosterTagLeft.ends_with("e=\""));
static_assert(kPosterTagRight.size() >= 3 && kPosterTagRight.starts_with("\" c"));
constexpr std::size_t kNone = std::string_view::npos;

// Calls visit(q), in order, for the offset q of every double quote in page
// that has "e=" (any case) before it or " c" (any case) after it: the only
// quotes a left marker can end on or a right marker start on. Sixteen bytes
// are tested at a time.
template <typename Visit>
void ForEachMarkerQuote(std::string_view page, Visit&& visit) {
  const char* data = page.data();
  const std::size_t n = page.size();
  auto single = [&](std::size_t i) {
    if (data[i] != '"') return;
    if ((i >= 2 && data[i - 1] == '=' && (data[i - 2] | 0x20) == 'e') ||
        (i + 2 < n && data[i + 1] == ' ' && (data[i + 2] | 0x20) == 'c'))
      visit(i);
  };
  std::size_t i = 0;
#if defined(TIEBA_SSE2_LOOPS)
  if (n >= 20) {
    single(0);
    single(1);
    auto load = [&](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // Or-ing 0x20 folds A-Z; only 'E' and 'e' then read as 'e', 'C' and 'c' as 'c'.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (i = 2; i + 18 <= n; i += 16) {
      // Most blocks of post text hold no quote at all: four of them are
      // passed over with one test.
      while (i + 66 <= n) {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(is(load(i), '"'), is(load(i + 16), '"')),
                         _mm_or_si128(is(load(i + 32), '"'), is(load(i + 48), '"')));
        if (_mm_movemask_epi8(any) != 0) break;
        i += 64;
      }
      if (i + 18 > n) break;
      const __m128i quotes = is(load(i), '"');
      if (_mm_movemask_epi8(quotes) == 0) continue;
      const __m128i left =
          _mm_and_si128(is(load(i - 1), '='), is(_mm_or_si128(load(i - 2), caseBit), 'e'));
      const __m128i right =
          _mm_and_si128(is(load(i + 1), ' '), is(_mm_or_si128(load(i + 2), caseBit), 'c'));
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(quotes, _mm_or_si128(left, right))));
      for (; mask != 0; mask &= mask - 1) visit(i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; i < n; ++i) single(i);
}

}  // namespace

NameTags ReadNameTags(std::string_view page, CharBytes bytes) {
  NameTags tags;
  const bool asciiAlone = bytes == CharBytes::kAsciiAlone;
  // Markers are ASCII: where such bytes stand alone, each begins a character.
  const auto begins = [&](std::size_t at) { return asciiAlone || BeginsCharacter(page, at); };
  FoldedNames seen(tags.names, bytes);
  // Both markers hold a double quote, so the scan visits only the quotes: a
  // left marker ends on one, a right marker starts on one.
  const std::size_t leftQuote = kPosterTagLeft.size() - 1;
  std::size_t open = kNone;  // the left marker of the tag not yet closed
  bool openExact = false;
  const char* data = page.data();
  ForEachMarkerQuote(
      page, [&](std::size_t q) __attribute__((always_inline)) {
        // Most quotes are attribute quotes: the byte next to them rules them out
        // before the whole marker is compared.
        if (q >= leftQuote && data[q - 1] == '=' && (data[q - 2] | 0x20) == 'e' &&
            (data[q - leftQuote] | 0x20) == 'i') {
          const std::size_t at = q - leftQuote;
          const std::string_view marker = page.substr(at, kPosterTagLeft.size());
          if (EqualFoldingAscii(marker, kPosterTagLeft, bytes) && begins(at)) {
            const bool exact = marker == kPosterTagLeft;
            if (exact) ++tags.leftMarkers;
            if (open != kNone) {
              // A tag opens inside another: blanking either can cut into the
              // other. An exact tag keeps reading up to its right marker.
              tags.plain = false;
              if (!openExact) open = at, openExact = exact;
            } else {
              open = at;
              openExact = exact;
            }
          }
        }

        if (open != kNone && q >= open + kPosterTagLeft.size() && q + 2 < page.size() &&
            data[q + 1] == ' ' && (data[q + 2] | 0x20) == 'c') {
          const std::string_view marker = page.substr(q, kPosterTagRight.size());
          if (EqualFoldingAscii(marker, kPosterTagRight, bytes) && begins(q)) {
            const std::size_t after = q + kPosterTagRight.size();
            if (after < page.size() && static_cast<unsigned char>(data[after]) >= 0x80) {
              tags.rightMarkerBeforeHighByte = true;
            }
            if (openExact && marker != kPosterTagRight) {
              // The exact tag's name runs on past this case variant.
              tags.plain = false;
              return;
            }
            if (openExact) {
              const std::size_t from = open + kPosterTagLeft.size();
              seen.Add(page.substr(from, q - from));
            }
            open = kNone;
          }
        }
      });
  return tags;
}

namespace {

// What a harvested tag run is replaced with.
constexpr std::string_view kBlank = "/////";
// Most page bytes the rewriting loop may rewrite for one page (under a second
// on a 64 MiB page).
constexpr std::size_t kRewriteBudget = std::size_t{1} << 30;

}  // namespace

namespace {

// The page loop as it always ran: cut the first name out between the markers,
// blank every run of its tag, repeat. Each round rewrites the whole page, so
// it serves only pages whose tags are not plain, and only while small enough.
void HarvestByRewriting(std::string_view pageText, const std::function<void(const Text&)>& onName) {
  Text page(pageText);
  for (;;) {
    Text name = TextBetween(page, kPosterTagLeft, kPosterTagRight);
    if (name.empty()) {
      // Either no complete tag is left, or the first one carries no name: an
      // account without a user name. Skip that tag and go on with the page.
      const Text emptyTag = ConcatText({kPosterTagLeft, kPosterTagRight});
      int left = FindText(page, kPosterTagLeft);
      if (left == -1 || FindText(page, emptyTag) != left) return;
    } else {
      onName(name);
    }
    // Blank every run of the tag just read, so the next search reaches the
    // next name. Each pass removes at least the run that was found.
    const Text run = ConcatText({kPosterTagLeft, name, kPosterTagRight});
    page = ReplaceMany(page, {.find1 = run, .replacement1 = kBlank});
  }
}

}  // namespace

void HarvestNames(std::string_view pageText, const std::function<void(const Text&)>& onName) {
  NameTags tags = ReadNameTags(pageText);
  // Each round of the rewriting loop removes at least one exact left marker,
  // so the bytes it rewrites are bounded by the page size times their count.
  const double rewritten =
      static_cast<double>(pageText.size()) * static_cast<double>(tags.leftMarkers + 1);
  if (!tags.plain && rewritten <= static_cast<double>(kRewriteBudget)) {
    HarvestByRewriting(pageText, onName);
    return;
  }
  for (std::string_view name : tags.names) onName(Text(name));
}

namespace {

// The first word (which starts with '<') at or after from, ASCII case
// ignored, where a character begins as bytes makes them; npos for none.
std::size_t FindMarkup(std::string_view page, std::string_view word, std::size_t from,
                       CharBytes bytes) {
  if (bytes == CharBytes::kCodePage936) {
    const int at = FindText(page, word, static_cast<int>(from) + 1, /*ignoreCase=*/true);
    return at < 1 ? std::string_view::npos : static_cast<std::size_t>(at - 1);
  }
  for (std::size_t at = page.find('<', from); at != std::string_view::npos;
       at = page.find('<', at + 1)) {
    if (page.size() - at >= word.size() &&
        EqualFoldingAscii(page.substr(at, word.size()), word, CharBytes::kAsciiAlone)) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

TitleTag FindTitleTag(std::string_view page, CharBytes bytes) {
  TitleTag tag;
  tag.open = FindMarkup(page, "<title", 0, bytes);
  if (tag.open == std::string_view::npos) return tag;
  // '>' is never the second byte of a two-byte character.
  tag.start = page.find('>', tag.open);
  if (tag.start == std::string_view::npos) return tag;
  tag.close = FindMarkup(page, "</title>", tag.start + 1, bytes);
  return tag;
}

std::string_view TitleText(std::string_view page, CharBytes bytes) {
  const TitleTag tag = FindTitleTag(page, bytes);
  if (tag.close == std::string_view::npos) return {};
  return page.substr(tag.start + 1, tag.close - tag.start - 1);
}

}  // namespace tieba
