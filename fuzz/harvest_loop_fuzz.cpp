// The harvest's page loop on arbitrary page bytes: it must end, never read out
// of bounds, and find at most one name per exact left marker on the page
// (every round blanks at least the tag it read). A tag whose name is empty
// does not end the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/harvest.h"
#include "text/markers.h"
#include "text/text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  // A Text holds no zero byte.
  std::string page(reinterpret_cast<const char*>(data), size);
  for (char& c : page) {
    if (c == '\0') c = ' ';
  }
  const int leftMarkers = CountOccurrences(page, "img username=\"", true);
  int names = 0;
  HarvestNames(page, [&](const Text& name) {
    Check(!name.empty());
    Check(++names <= leftMarkers);
  });
  return 0;
}
