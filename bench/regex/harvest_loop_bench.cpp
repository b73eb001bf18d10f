// The harvest loop of one page: cut the first name out between the markers,
// blank every run of it with ReplaceMany, repeat until no name is left. Run on
// a generated 300 KB page with 30 distinct names and a 1 MiB page with 1,000,
// each beside one linear memmem scan of the same page for the left marker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/markers.h"
#include "text/replace_many.h"
#include "text/text.h"

namespace {

constexpr std::string_view kLeft = "img username=\"";
constexpr std::string_view kRight = "\" class";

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

int HarvestLoop(std::string page) {
  int names = 0;
  for (;;) {
    const tieba::Text name = tieba::TextBetween(page, kLeft, kRight);
    if (name.empty()) break;
    ++names;
    const tieba::Text run = tieba::ConcatText({kLeft, name, kRight});
    page = tieba::ReplaceMany(page, {.find1 = run, .replacement1 = "/////"});
  }
  return names;
}

int MemmemScan(const std::string& page) {
  int found = 0;
  const char* at = page.data();
  const char* end = page.data() + page.size();
  while (const void* hit = memmem(at, end - at, kLeft.data(), kLeft.size())) {
    ++found;
    at = static_cast<const char*>(hit) + kLeft.size();
  }
  return found;
}

void Register(const char* label, std::size_t bytes, int names, int postsPerName) {
  const std::string page = MakePage(bytes, names, postsPerName);
  benchmark::RegisterBenchmark((std::string("HarvestLoop/") + label).c_str(),
                               [page, names](benchmark::State& state) {
                                 int found = 0;
                                 for (auto _ : state) found = HarvestLoop(page);
                                 if (found != names) state.SkipWithError("wrong number of names");
                                 state.counters["names"] = found;
                                 state.counters["page_bytes"] = static_cast<double>(page.size());
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("MemmemScan/") + label).c_str(),
                               [page, names, postsPerName](benchmark::State& state) {
                                 int found = 0;
                                 for (auto _ : state)
                                   benchmark::DoNotOptimize(found = MemmemScan(page));
                                 if (found != names * postsPerName)
                                   state.SkipWithError("wrong number of tags");
                                 state.counters["tags"] = found;
                               })
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register("300KB_30names", 300 * 1024, 30, 3);
  Register("1MiB_1000names", 1024 * 1024, 1000, 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
