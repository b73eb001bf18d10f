// The charset search of the body-decoding step: one RegexObject::Search of the
// charset pattern over a 1024-byte page head (head.html, code page 936, the
// declaration on its last line), then the first sub-match.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "regex/regex_object.h"
#include "text/codepage.h"

namespace {

constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

std::string ReadHead() {
  std::ifstream file(TIEBA_BENCH_HEAD, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void BM_CharsetSearch(benchmark::State& state) {
  const std::string head = ReadHead();
  if (head.size() != 1024) {
    state.SkipWithError("head.html is not 1024 bytes");
    return;
  }
  for (auto _ : state) {
    tieba::RegexObject re;
    re.Search(kCharsetPattern, head);
    benchmark::DoNotOptimize(re.SubMatchText(1, 1));
  }
  tieba::RegexObject re;
  re.Search(kCharsetPattern, head);
  if (re.SubMatchText(1, 1) != "utf-8") state.SkipWithError("charset not found");
}
BENCHMARK(BM_CharsetSearch)->Unit(benchmark::kMicrosecond);

// The part of it that is conversion: the head into UTF-16.
void BM_HeadToUtf16(benchmark::State& state) {
  const std::string head = ReadHead();
  for (auto _ : state) benchmark::DoNotOptimize(tieba::AnsiToUtf16(head));
}
BENCHMARK(BM_HeadToUtf16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
