// Searching, replacing and splitting over a 4 MiB page of mixed ASCII markup
// and two-byte characters, each beside glibc memmem / std::string_view::find
// on the same data, plus the worst case for the character-boundary check: a
// page of nothing but two-byte characters in which the needle occurs
// misaligned (across two characters) at nearly every other byte.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace {

using tieba::Text;

constexpr std::size_t kPageSize = 4u << 20;

// The needle that the searches look for, placed once at 99% of the page.
const std::string kNeedle = "img username=\"Needle\xC4\xE3Name\" class";
// The same needle in other ASCII case, for the case-ignoring searches.
const std::string kNeedleOtherCase = "IMG USERNAME=\"nEEDLE\xC4\xE3nAME\" CLASS";
// Never generated: the page holds no '~'.
const std::string kAbsent = "img username=\"~absent~\" class";

// Markup-like text: ASCII tags and words of both letter cases, runs of
// Chinese (two-byte characters B0..F7 / A1..FE) and line breaks.
const std::string& MixedPage() {
  static const std::string page = [] {
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string t;
    t.reserve(kPageSize + 256);
    while (t.size() < kPageSize) {
      switch (pick(0, 5)) {
        case 0:
          t += "<div class=\"l_post\"><img username=\"";
          for (int i = pick(2, 6); i > 0; --i) {
            t += static_cast<char>(pick(0xB0, 0xF7));
            t += static_cast<char>(pick(0xA1, 0xFE));
          }
          t += "\" class=\"p_author\">";
          break;
        case 1:
        case 2:
          for (int i = pick(4, 40); i > 0; --i) {
            t += static_cast<char>(pick(0xB0, 0xF7));
            t += static_cast<char>(pick(0xA1, 0xFE));
          }
          break;
        case 3:
          for (int i = pick(3, 12); i > 0; --i) {
            t += static_cast<char>(pick(0, 1) ? pick('a', 'z') : pick('A', 'Z'));
          }
          t += ' ';
          break;
        case 4:
          t += "</div>\n";
          break;
        default:
          t += "<a href=\"/p/123?pn=2\" target=\"_blank\">";
          break;
      }
    }
    t.resize(kPageSize);
    // A whole character must not be cut in two by the needle placed below.
    std::size_t at = kPageSize / 100 * 99;
    while (at > 0 && tieba::IsLeadByte(static_cast<unsigned char>(t[at - 1]))) --at;
    t.replace(at, kNeedle.size(), kNeedle);
    return t;
  }();
  return page;
}

// Nothing but the characters B0 A1 and C4 B0: the needle A1 B0 occurs
// misaligned wherever B0 A1 is followed by B0 A1 (at over half of all
// character seams) and never aligned.
const std::string& ChinesePage(std::size_t size) {
  static std::vector<std::pair<std::size_t, std::string>> cache;
  for (auto& [n, t] : cache) {
    if (n == size) return t;
  }
  std::mt19937 rng(777);
  std::string t;
  t.reserve(size);
  while (t.size() < size) t += (rng() & 3) ? "\xB0\xA1" : "\xC4\xB0";
  t.resize(size);
  cache.emplace_back(size, std::move(t));
  return cache.back().second;
}
const std::string kMisaligned = "\xA1\xB0";

void SetBytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// --- Searching for a needle near the end / absent -------------------------

void BM_Memmem(benchmark::State& state, const std::string* needle) {
  const std::string& t = MixedPage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(t.data(), t.size(), needle->data(), needle->size()));
  }
  SetBytes(state, t.size());
}
void BM_StringViewFind(benchmark::State& state, const std::string* needle) {
  const std::string_view t = MixedPage();
  for (auto _ : state) benchmark::DoNotOptimize(t.find(*needle));
  SetBytes(state, t.size());
}
void BM_FindText(benchmark::State& state, const std::string* needle, bool ignoreCase) {
  const std::string& t = MixedPage();
  int pos = 0;
  for (auto _ : state) {
    pos = tieba::FindText(t, *needle, 1, ignoreCase);
    benchmark::DoNotOptimize(pos);
  }
  if (*needle != kAbsent && pos < 0) state.SkipWithError("needle not found");
  SetBytes(state, t.size());
}
BENCHMARK_CAPTURE(BM_Memmem, near_end, &kNeedle);
BENCHMARK_CAPTURE(BM_StringViewFind, near_end, &kNeedle);
BENCHMARK_CAPTURE(BM_FindText, exact_near_end, &kNeedle, false);
BENCHMARK_CAPTURE(BM_FindText, ignore_case_near_end, &kNeedleOtherCase, true);
BENCHMARK_CAPTURE(BM_Memmem, absent, &kAbsent);
BENCHMARK_CAPTURE(BM_StringViewFind, absent, &kAbsent);
BENCHMARK_CAPTURE(BM_FindText, exact_absent, &kAbsent, false);
BENCHMARK_CAPTURE(BM_FindText, ignore_case_absent, &kAbsent, true);

// A search from far into the page (the harvest searches on from where it
// stopped): the cost must follow the bytes searched, not the start offset.
void BM_FindText_FromLastPercent(benchmark::State& state, bool ignoreCase) {
  const std::string& t = MixedPage();
  const int start = static_cast<int>(t.size() / 100 * 99) - 4096;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tieba::FindText(t, ignoreCase ? kNeedleOtherCase : kNeedle, start, ignoreCase));
  }
  SetBytes(state, t.size() - static_cast<std::size_t>(start));
}
BENCHMARK_CAPTURE(BM_FindText_FromLastPercent, exact, false);
BENCHMARK_CAPTURE(BM_FindText_FromLastPercent, ignore_case, true);

// --- Replacing many matches -----------------------------------------------

// Every harvest left marker (tens of thousands) becomes another text.
const std::string kMany = "img username=\"";
const std::string kManyReplacement = "/////";

void BM_ReplaceLoop_StringViewFind(benchmark::State& state) {
  const std::string_view t = MixedPage();
  for (auto _ : state) {
    std::string out;
    out.reserve(t.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = t.find(kMany, pos)) != std::string_view::npos;
         pos = hit + kMany.size()) {
      out.append(t, pos, hit - pos);
      out += kManyReplacement;
    }
    out.append(t, pos);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, t.size());
}
void BM_ReplaceText(benchmark::State& state, bool caseSensitive) {
  const std::string& t = MixedPage();
  for (auto _ : state) {
    Text out = tieba::ReplaceText(t, kMany, kManyReplacement, 1, std::nullopt, caseSensitive);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, t.size());
}
BENCHMARK(BM_ReplaceLoop_StringViewFind);
BENCHMARK_CAPTURE(BM_ReplaceText, case_sensitive, true);
BENCHMARK_CAPTURE(BM_ReplaceText, ignore_case, false);

// --- Splitting into lines -------------------------------------------------

void BM_SplitLoop_StringViewFind(benchmark::State& state) {
  const std::string_view t = MixedPage();
  for (auto _ : state) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = t.find('\n', pos)) != std::string_view::npos; pos = hit + 1) {
      pieces.emplace_back(t.substr(pos, hit - pos));
    }
    if (pos < t.size()) pieces.emplace_back(t.substr(pos));
    benchmark::DoNotOptimize(pieces.data());
  }
  SetBytes(state, t.size());
}
void BM_SplitText(benchmark::State& state) {
  const std::string& t = MixedPage();
  for (auto _ : state) {
    tieba::TextList pieces = tieba::SplitText(t, "\n");
    benchmark::DoNotOptimize(pieces.data());
  }
  SetBytes(state, t.size());
}
BENCHMARK(BM_SplitLoop_StringViewFind);
BENCHMARK(BM_SplitText);

// --- Worst case for the boundary check --------------------------------------

// Every misaligned occurrence, found with memmem: the raw candidate stream.
void BM_Chinese_MemmemAllCandidates(benchmark::State& state) {
  const std::string& t = ChinesePage(static_cast<std::size_t>(state.range(0)));
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    const char* p = t.data();
    const char* end = t.data() + t.size();
    while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), kMisaligned.data(),
                                    kMisaligned.size())) {
      ++count;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(count);
  }
  state.counters["candidates"] = static_cast<double>(count);
  SetBytes(state, t.size());
  state.SetComplexityN(state.range(0));
}
// FindText must reject every one of those candidates and answer -1.
void BM_Chinese_FindTextMisaligned(benchmark::State& state, bool ignoreCase) {
  const std::string& t = ChinesePage(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    int pos = tieba::FindText(t, kMisaligned, 1, ignoreCase);
    if (pos != -1) state.SkipWithError("misaligned match accepted");
    benchmark::DoNotOptimize(pos);
  }
  SetBytes(state, t.size());
  state.SetComplexityN(state.range(0));
}
void BM_Chinese_ReplaceTextMisaligned(benchmark::State& state) {
  const std::string& t = ChinesePage(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Text out = tieba::ReplaceText(t, kMisaligned, "x", 1, std::nullopt, true);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, t.size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Chinese_MemmemAllCandidates)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 4 << 20)
    ->Complexity();
BENCHMARK_CAPTURE(BM_Chinese_FindTextMisaligned, exact, false)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 4 << 20)
    ->Complexity();
BENCHMARK_CAPTURE(BM_Chinese_FindTextMisaligned, ignore_case, true)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 4 << 20)
    ->Complexity();
BENCHMARK(BM_Chinese_ReplaceTextMisaligned)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 4 << 20)
    ->Complexity();

// A long needle made of misaligned pairs: each candidate costs memmem a full
// comparison before the boundary check rejects it.
const std::string kLongMisaligned = [] {
  std::string s;
  for (int i = 0; i < 16; ++i) s += "\xA1\xB0";
  return s;
}();
void BM_AllPairs_FindTextLongMisaligned(benchmark::State& state) {
  static const std::string t = [] {
    std::string s;
    while (s.size() < kPageSize) s += "\xB0\xA1";
    return s;
  }();
  for (auto _ : state) {
    int pos = tieba::FindText(t, kLongMisaligned);
    if (pos != -1) state.SkipWithError("misaligned match accepted");
    benchmark::DoNotOptimize(pos);
  }
  SetBytes(state, t.size());
}
BENCHMARK(BM_AllPairs_FindTextLongMisaligned);

}  // namespace

BENCHMARK_MAIN();
