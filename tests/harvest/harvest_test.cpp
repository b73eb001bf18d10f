#include "harvest/harvest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tieba {
namespace {

std::vector<Text> Names(std::string_view page) {
  std::vector<Text> names;
  HarvestNames(page, [&](const Text& name) { names.push_back(name); });
  return names;
}

std::string Tag(std::string_view name) {
  return "<img username=\"" + std::string(name) + "\" class=\"\" src=\"a.png\">";
}

struct NamesCase {
  const char* what;
  std::string page;
  std::vector<Text> names;
};

TEST(HarvestNamesTest, ListsEachNameOncePerPageInOrderOfFirstAppearance) {
  const NamesCase cases[] = {
      {"order and duplicates", Tag("abc") + "<p>x</p>" + Tag("d") + Tag("abc"), {"abc", "d"}},
      {"ASCII case variants blank together, first spelling wins",
       Tag("Tom") + Tag("TOM") + Tag("tom"),
       {"Tom"}},
      {"an empty name adds nothing and the page goes on", Tag("") + Tag("abc") + Tag(""), {"abc"}},
      {"a left marker without a right one ends the page",
       Tag("a") + "<img username=\"b\" src=\"x\">" + Tag("c").substr(0, 20),
       {"a"}},
      {"markers at the very edges of the page", "img username=\"edge\" class", {"edge"}},
      {"code page 936 names",
       Tag("\xD5\xC5\xC8\xFD") + Tag("\xC0\xEE\xCB\xC4"),
       {"\xD5\xC5\xC8\xFD", "\xC0\xEE\xCB\xC4"}},
      {"a marker that starts inside a two-byte character is not a marker",
       "\xB0"
       "img username=\"hidden\" class" +
           Tag("seen"),
       {"seen"}},
      {"no markers at all", "<html><body>nothing here</body></html>", {}},
      {"an empty page", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Names(c.page), c.names) << c.what;
  }
}

TEST(HarvestNamesTest, NamesAreCutAtTheFirstRightMarker) {
  // Only the tag run that carried the name is blanked; text that merely
  // contains the name stays, so a longer name that starts alike is still found.
  EXPECT_EQ(Names(Tag("ab") + "ab" + Tag("abc") + Tag("ab")), (std::vector<Text>{"ab", "abc"}));
}

}  // namespace
}  // namespace tieba
