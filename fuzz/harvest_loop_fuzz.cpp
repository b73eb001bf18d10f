// The harvest loop on arbitrary page bytes: cut the first name out between the
// two markers, blank every run of it, repeat. It must end, every round must
// shrink the page, and nothing may read out of bounds. A tag whose name is
// empty does not end the page: its run is blanked like any other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/markers.h"
#include "text/replace_many.h"
#include "text/text.h"

namespace {

constexpr std::string_view kLeft = "img username=\"";
constexpr std::string_view kRight = "\" class";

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

  for (;;) {
    const Text name = TextBetween(page, kLeft, kRight);
    if (name.empty()) {
      // Nothing between the markers: either a tag with an empty name, or no
      // complete tag is left.
      const int left = FindText(page, kLeft);
      if (left == -1 || TextMid(page, left + TextLength(kLeft), TextLength(kRight)) != kRight) {
        break;
      }
    }
    const Text run = ConcatText({kLeft, name, kRight});
    Check(FindText(page, run) != -1);
    Check(CountOccurrences(page, run) >= 1);
    Text next = ReplaceMany(page, {.find1 = run, .replacement1 = "/////"});
    // At least one run of at least 21 bytes became 5 bytes.
    Check(next.size() + 16 <= page.size());
    page = std::move(next);
  }
  return 0;
}
