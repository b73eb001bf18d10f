// The harvest's page loop on arbitrary page bytes: it must end, never read out
// of bounds, and find at most one name per exact left marker on the page
// (every round blanks at least the tag it read). A tag whose name is empty
// does not end the page.
#include <cstddef>
#include <cstdint>
#include <string>

#include <string_view>
#include "fuzz/fuzz_support.h"

#include "harvest/harvest.h"
#include "text/markers.h"
#include "text/text.h"

using tieba::fuzz::Check;
using tieba::fuzz::WithoutZeros;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  const std::string page = WithoutZeros(std::string(reinterpret_cast<const char*>(data), size));
  const int leftMarkers = CountOccurrences(page, "img username=\"", true);
  int names = 0;
  HarvestNames(page, [&](const Text& name) {
    Check(!name.empty());
    Check(++names <= leftMarkers);
  });
  return 0;
}
