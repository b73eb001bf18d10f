// MergeCookies on arbitrary old and received cookie strings (split at the
// first line break): the answer is what oldCookies holds, newCookies loses
// its spaces, and the merged entries are unique and never deleted ones.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

#include "text/text.h"
#include "web/cookies.h"

using tieba::fuzz::Check;
using tieba::fuzz::WithoutZeros;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  const std::string input = WithoutZeros(std::string(reinterpret_cast<const char*>(data), size));
  const std::size_t cut = input.find('\n');
  Text oldCookies = input.substr(0, cut);
  Text newCookies = cut == std::string::npos ? Text() : input.substr(cut + 1);

  const Text answer = MergeCookies(oldCookies, newCookies);
  Check(answer == oldCookies);
  Check(RemoveSpaces(newCookies) == newCookies);

  const TextList entries = SplitText(answer, "; ");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Check(IndexInList(entries, entries[i]) == static_cast<int>(i) + 1);
    Check(TextRight(entries[i], 8) != "=deleted");
  }
  return 0;
}
