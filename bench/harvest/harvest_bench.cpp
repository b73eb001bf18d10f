// HarvestNames on generated thread pages, each beside one linear memmem scan
// of the same page for the left marker (the floor any harvest pays):
//   Harvest/<size>/<names>, MemmemScan/<size>/<names>  300 KB to 16 MiB pages
//       with 30 posters (three posts each) and 3,000 posters (one post each);
//   WorstPage  64 MiB of nothing but distinct tags (about two million names),
//       every name made into the line the window would get;
//   PageArrives/<size>  the page copied into a fresh buffer, as a page body
//       arrives, then harvested: the cost per byte by page size, under the
//       allocator setting chosen by TIEBA_BENCH_MALLOC (unset: the C library's
//       own; "keep": KeepFreedMemoryForReuse first);
//   Rewriting/<size>/<names>  the loop HarvestNames replaced, for comparison;
//   Fallback/<size>/<names>  the slowest pages HarvestNames still hands to
//       that loop (tags inside tags, as many as its budget allows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/results_line.h"
#include "harvest/harvest.h"
#include "harvest/name_tags.h"
#include "harvest/page_reading.h"
#include "tests/harvest/rewrite_reference.h"
#include "text/codepage.h"
#include "web/decode_body.h"

namespace {

// Name i: ASCII for even i, two to four code page 936 characters for odd i.
std::string Name(int i, std::mt19937& random) {
  if (i % 2 == 0) return "user_" + std::to_string(i);
  std::string name;
  const int characters = 2 + static_cast<int>(random() % 3);
  for (int k = 0; k < characters; ++k) {
    name += static_cast<char>(0xB0 + random() % 40);
    name += static_cast<char>(0xA1 + random() % 94);
  }
  return name + std::to_string(i);
}

// A thread page of posts, each carrying its poster's name in the image tag
// and in the name link, padded with Chinese post text to the target size.
// Every name posts `posts` times, in shuffled order.
std::string MakePage(std::size_t targetBytes, int names, int postsPerName) {
  std::mt19937 random(12345);
  std::vector<std::string> posters;
  for (int i = 0; i < names; ++i) {
    const std::string name = Name(i, random);
    for (int k = 0; k < postsPerName; ++k) posters.push_back(name);
  }
  std::shuffle(posters.begin(), posters.end(), random);
  const std::size_t perPost = targetBytes / posters.size();
  std::string page = "<html><head><title>thread</title></head><body>\r\n";
  for (const std::string& name : posters) {
    std::string post = "<div class=\"l_post\"><ul class=\"p_author\"><li class=\"icon\"><a>";
    post += "<img username=\"" + name + "\" class=\"\" src=\"//img/portrait/abc.jpg\"></a></li>";
    post += "<li class=\"d_name\"><a class=\"p_author_name\">" + name + "</a></li></ul>";
    post += "<div class=\"d_post_content\">";
    while (post.size() + 8 < perPost) {
      post += static_cast<char>(0xB0 + random() % 40);
      post += static_cast<char>(0xA1 + random() % 94);
      if (random() % 16 == 0) post += "<br>";
    }
    post += "</div></div>\r\n";
    page += post;
  }
  return page + "</body></html>\r\n";
}

// The worst page a server can send under the body cap: distinct tags only.
std::string MakeWorstPage(std::size_t bytes, int* names) {
  std::string page;
  page.reserve(bytes + 64);
  *names = 0;
  for (;;) {
    std::string tag = "<img username=\"u" + std::to_string(*names) + "\" class>";
    if (page.size() + tag.size() > bytes) break;
    page += tag;
    ++*names;
  }
  return page;
}

int Harvest(std::string_view page) {
  int names = 0;
  tieba::HarvestNames(page, [&](const tieba::Text&) { ++names; });
  return names;
}

int MemmemScan(const std::string& page) {
  int found = 0;
  const char* at = page.data();
  const char* end = page.data() + page.size();
  while (const void* hit =
             memmem(at, end - at, tieba::kPosterTagLeft.data(), tieba::kPosterTagLeft.size())) {
    ++found;
    at = static_cast<const char*>(hit) + tieba::kPosterTagLeft.size();
  }
  return found;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["ns_per_byte"] =
      benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::string SizeLabel(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + "MiB"
                              : std::to_string(bytes / 1024) + "KB";
}

void RegisterPage(std::size_t bytes, int names, int postsPerName, bool rewriting) {
  const std::string page = MakePage(bytes, names, postsPerName);
  const std::string label = SizeLabel(bytes) + "/" + std::to_string(names);
  benchmark::RegisterBenchmark(("Harvest/" + label).c_str(), [page,
                                                              names](benchmark::State& state) {
    int found = 0;
    for (auto _ : state) benchmark::DoNotOptimize(found = Harvest(page));
    if (found != names) state.SkipWithError("wrong number of names");
    SetBytes(state, page.size());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("MemmemScan/" + label).c_str(), [page, names, postsPerName](
                                                                    benchmark::State& state) {
    int found = 0;
    for (auto _ : state) benchmark::DoNotOptimize(found = MemmemScan(page));
    if (found != names * postsPerName) state.SkipWithError("wrong number of tags");
    SetBytes(state, page.size());
  })->Unit(benchmark::kMillisecond);
  if (!rewriting) return;
  benchmark::RegisterBenchmark(("Rewriting/" + label).c_str(), [page,
                                                                names](benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) found = tieba::reference::NamesByRewriting(page).size();
    if (found != static_cast<std::size_t>(names)) state.SkipWithError("wrong number of names");
    SetBytes(state, page.size());
  })->Unit(benchmark::kMillisecond);
}

void RegisterWorstPage() {
  int names = 0;
  const std::string page = MakeWorstPage(64 * 1024 * 1024, &names);
  benchmark::RegisterBenchmark("WorstPage/64MiB", [page, names](benchmark::State& state) {
    std::size_t lines = 0, bytes = 0;
    for (auto _ : state) {
      // Each name becomes its line, as the window's results box gets it.
      std::string results;
      lines = 0;
      tieba::HarvestNames(page, [&](const tieba::Text& name) {
        results += tieba::ResultsLine(name, false);
        ++lines;
      });
      bytes = results.size();
      benchmark::DoNotOptimize(results.data());
    }
    if (lines != static_cast<std::size_t>(names)) state.SkipWithError("wrong number of names");
    state.counters["names"] = static_cast<double>(lines);
    state.counters["result_bytes"] = static_cast<double>(bytes);
    SetBytes(state, page.size());
  })->Unit(benchmark::kMillisecond);
}

// A page whose first tag holds another tag's left marker, so it is not plain,
// with close to as many tags as the rewriting loop's budget lets it take at
// this size (page bytes times left markers plus one up to 2^30), spread through
// generated post text: the slowest page HarvestNames still rewrites.
void RegisterFallback(std::size_t bytes) {
  // A tenth of the budget is left for the markup around the post text.
  const int tags = static_cast<int>((std::size_t{1} << 30) / bytes * 9 / 10) - 1;
  std::string page = MakePage(bytes, tags, 1);
  const std::size_t first = page.find(tieba::kPosterTagLeft);
  page.insert(first + tieba::kPosterTagLeft.size(), std::string(tieba::kPosterTagLeft) + "x");
  benchmark::RegisterBenchmark(
      ("Fallback/" + SizeLabel(bytes) + "/" + std::to_string(tags)).c_str(),
      [page, tags](benchmark::State& state) {
        int found = 0;
        for (auto _ : state) found = Harvest(page);
        if (found != tags) state.SkipWithError("wrong number of names");
        SetBytes(state, page.size());
      })
      ->Unit(benchmark::kMillisecond);
}

void RegisterArrivals() {
  for (std::size_t bytes : {256u << 10, 1u << 20, 2u << 20, 4u << 20, 6u << 20, 8u << 20, 16u << 20,
                            32u << 20, 64u << 20}) {
    const std::string page = MakePage(bytes, 30, 3);
    benchmark::RegisterBenchmark(
        ("PageArrives/" + SizeLabel(bytes)).c_str(),
        [page](benchmark::State& state) {
          int found = 0;
          for (auto _ : state) {
            std::string body(page.size(), '\0');
            std::memcpy(body.data(), page.data(), page.size());
            benchmark::DoNotOptimize(found = Harvest(body));
          }
          if (found != 30)
            state.SkipWithError(("wrong number of names: " + std::to_string(found)).c_str());
          SetBytes(state, page.size());
        })
        ->Unit(benchmark::kMillisecond);
  }
}

// UTF-8 of a code page 936 page, as a server that declares UTF-8 sends it.
std::string Utf8PageOf(const std::string& ansiPage) {
  return "<meta charset=\"UTF-8\">" + tieba::AnsiToUtf8(ansiPage);
}

// One UTF-8 page the way it comes from the wire (the bytes of a body), read
// three ways beside the memmem floor:
//   OwnBytes/<size>      PageReading: tags found in the page's own bytes,
//                        only names and title converted;
//   ConvertFirst/<size>  the whole page converted to code page 936, then
//                        harvested (what every page took before);
//   MemmemScan/<size>    one memmem scan for the left marker.
// Each takes its body from a copy made with the clock stopped.
void RegisterUtf8Page(std::size_t bytes) {
  // Chinese text grows by half in UTF-8: the code page 936 page is made smaller.
  const std::string page = Utf8PageOf(MakePage(bytes * 2 / 3, 30, 3));
  const tieba::Bytes body(page.begin(), page.end());
  const std::string label = "/UTF-8 " + SizeLabel(page.size());
  benchmark::RegisterBenchmark(("OwnBytes" + label).c_str(), [body](benchmark::State& state) {
    tieba::RegexObject regex;
    int found = 0;
    bool own = false;
    for (auto _ : state) {
      state.PauseTiming();
      tieba::Bytes arrived = body;
      state.ResumeTiming();
      const tieba::PageReading reading(std::move(arrived), regex);
      own = reading.InOwnBytes();
      found = 0;
      reading.ListNames([&](const tieba::Text&) { ++found; });
    }
    if (found != 30 || !own) state.SkipWithError("wrong names, or not read in its own bytes");
    SetBytes(state, body.size());
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("ConvertFirst" + label).c_str(), [body](benchmark::State& state) {
    tieba::RegexObject regex;
    int found = 0;
    for (auto _ : state) {
      const tieba::Text text = tieba::DecodeBodyText(body, regex);
      found = Harvest(text);
    }
    if (found != 30) state.SkipWithError("wrong number of names");
    SetBytes(state, body.size());
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("MemmemScan" + label).c_str(), [page](benchmark::State& state) {
    int found = 0;
    for (auto _ : state) benchmark::DoNotOptimize(found = MemmemScan(page));
    if (found != 90) state.SkipWithError("wrong number of tags");
    SetBytes(state, page.size());
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  const char* setting = std::getenv("TIEBA_BENCH_MALLOC");
  if (setting != nullptr && std::string_view(setting) == "keep") tieba::KeepFreedMemoryForReuse();
  for (std::size_t bytes : {300u << 10, 1u << 20, 4u << 20, 16u << 20}) {
    const bool rewriting = bytes <= (1u << 20);
    RegisterPage(bytes, 30, 3, rewriting);
    RegisterPage(bytes, 3000, 1, false);
  }
  RegisterWorstPage();
  for (std::size_t bytes : {1u << 20, 16u << 20, 64u << 20}) RegisterFallback(bytes);
  RegisterArrivals();
  RegisterUtf8Page(450u << 10);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
