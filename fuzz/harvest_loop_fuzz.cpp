// The harvest's page loop against the rewriting loop it replaced: both read
// the same page and must list the same names, byte for byte and in the same
// order. Half the inputs are raw page bytes; the other half are read as a
// list of tokens (markers in every case, whole tags, blanks, names that differ
// only in case, bytes of 0x80 and more, second bytes that look like marker
// letters), so overlapping and nested tags come up often. Where the one-pass
// reading calls a page plain, its names must match without any fall-back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "harvest/harvest.h"
#include "harvest/name_tags.h"
#include "tests/harvest/rewrite_reference.h"
#include "text/markers.h"
#include "text/text.h"

using tieba::fuzz::Check;
using tieba::fuzz::WithoutZeros;

namespace {

constexpr std::string_view kTokens[] = {
    tieba::kPosterTagLeft,
    tieba::kPosterTagRight,
    "IMG USERNAME=\"",
    "Img userName=\"",
    "\" CLASS",
    "\" Class",
    "/////",
    "img username=\"\" class",
    "a",
    "A",
    "b",
    "B",
    "\"",
    " ",
    "<",
    "\xB0",
    "\xB0i",
    "\xB0\"",
    "\x80",
    "\xFF",
    "img username=",
    "class",
    "=\"",
    "\xC4\xE3",
};
constexpr std::size_t kTokenCount = sizeof(kTokens) / sizeof(kTokens[0]);

// Token bytes: the low bits pick a token, a whole tag with a short name, or
// the next input byte as it is.
std::string PageFromTokens(const std::uint8_t* data, std::size_t size) {
  std::string page;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t pick = data[i] % (kTokenCount + 2);
    if (pick < kTokenCount) {
      page += kTokens[pick];
    } else if (pick == kTokenCount) {
      // A whole tag whose name is made of the next byte's bits: a/A/b/\xB0 x.
      const std::uint8_t bits = i + 1 < size ? data[++i] : 0;
      std::string name;
      for (int k = 0; k < (bits & 3); ++k) name += "aAb\xB0"[(bits >> (2 + 2 * k)) & 3];
      page += tieba::ConcatText({tieba::kPosterTagLeft, name, tieba::kPosterTagRight});
    } else if (i + 1 < size) {
      page += static_cast<char>(data[++i]);
    }
  }
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  if (size == 0) return 0;
  const std::string page =
      WithoutZeros((data[0] & 1) ? PageFromTokens(data + 1, size - 1)
                                 : std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  const std::vector<Text> expected = reference::NamesByRewriting(page);
  std::vector<Text> names;
  HarvestNames(page, [&](const Text& name) { names.push_back(name); });
  Check(names == expected);

  const NameTags tags = ReadNameTags(page);
  Check(tags.leftMarkers == static_cast<std::size_t>(CountOccurrences(page, kPosterTagLeft, true)));
  if (tags.plain) Check(std::vector<Text>(tags.names.begin(), tags.names.end()) == expected);
  return 0;
}
