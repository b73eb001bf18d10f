#include "harvest/page_reading.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/harvest.h"
#include "harvest/name_tags.h"
#include "harvest/page_verdict.h"
#include "text/codepage.h"
#include "web/decode_body.h"

namespace tieba {
namespace {

// What a page gave: the names, the verdict's facts, the zero-byte flag.
struct Read {
  std::vector<Text> names;
  Text title;
  bool posterTag = false;
  bool cut = false;
  bool operator==(const Read&) const = default;
};

// The page made into code page 936 text first, then harvested: the way every
// page was read before.
Read ConvertFirst(const Bytes& body) {
  RegexObject regex;
  Read read;
  const Text text = DecodeBodyText(body, regex, &read.cut);
  HarvestNames(text, [&](const Text& name) { read.names.push_back(name); });
  const PageFacts facts = FactsOf(text);
  read.title = facts.title;
  read.posterTag = facts.posterTag;
  return read;
}

Read ByReading(const PageReading& page) {
  Read read;
  page.ListNames([&](const Text& name) { read.names.push_back(name); });
  const PageFacts facts = page.Facts();
  read.title = facts.title;
  read.posterTag = facts.posterTag;
  read.cut = page.TextCutAtZeroByte();
  return read;
}

Bytes BodyOf(std::string_view bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

constexpr std::string_view kUtf8 = "<meta charset=\"utf-8\">";

struct PageCase {
  const char* name;
  std::string body;
  // Whether the page is read in its own bytes; otherwise it is converted
  // whole (or kept as it stands) first.
  bool ownBytes;
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Utf8(std::string_view rest) {
  return std::string(kUtf8) + std::string(rest);
}

const PageCase kCases[] = {
    // UTF-8 names beside ASCII ones, a case variant listed once, the empty
    // name left out, a title.
    {"Utf8NamesAndTitle",
     Utf8("<title>\xE7\xAC\xAC 1 \xE9\xA1\xB5</title><img username=\"\xE4\xBD\xA0\xE5\xA5\xBD\" "
          "class><img username=\"Tom\" class><img username=\"\" class><img username=\"tOM\" "
          "class><img username=\"\xE4\xBD\xA0\xE5\xA5\xBD\" class>"),
     true},
    // The verification page's title in UTF-8.
    {"VerificationTitle",
     Utf8("<TITLE lang=zh>\xE7\x99\xBE\xE5\xBA\xA6\xE5\xAE\x89\xE5\x85\xA8\xE9\xAA\x8C\xE8\xAF\x81"
          "</Title>"),
     true},
    // No tag at all: a page of the script app.
    {"NoTags", Utf8("<title>x</title><div id=app></div>"), true},
    // U+00F0 becomes "e" in code page 936: the converted page holds a tag that
    // the page's own bytes do not.
    {"LookalikeMakesATag", Utf8("<img usernam\xC3\xB0=\"ghost\" class><img username=\"a\" class>"),
     false},
    // A lookalike anywhere sends the page the old way.
    {"LookalikeInAName", Utf8("<img username=\"\xC3\xA2x\" class>"), false},
    // "s" and a combining mark after the right marker.
    {"MarkAfterRightMarker", Utf8("<img username=\"a\" class\xCC\x81><img username=\"b\" class>"),
     false},
    // "e" of "<title" and U+0301, ">" of "</title>" and U+0338 (which
    // compose in code page 936), ">" of the title tag and U+0338.
    {"MarkAfterTitleOpen", Utf8("<title\xCC\x81>t</title>"), false},
    {"MarkAfterTitleClose", Utf8("<title>t</title>\xCC\xB8<title>u</title>"), false},
    {"MarkAfterTitleTag", Utf8("<title>\xCC\xB8t</title>>x</title>"), false},
    // A mark right after a name's quote has no letter to compose with.
    {"MarkOpensAName", Utf8("<img username=\"\xCC\x81x\" class>"), true},
    // Byte order marks: at the start (dropped), inside a name (kept, as "?").
    {"ByteOrderMarks",
     "\xEF\xBB\xBF" + Utf8("<img username=\"\xEF\xBB\xBF"
                           "a\" class><img username=\"a\" class>"),
     true},
    // Invalid UTF-8 next to the markers and at a name's end: "?" each.
    {"InvalidSequences",
     Utf8("\xE4<img username=\"\xE4\xBD\" class>\xC0\x80<img username=\"x\xED\xA0\x80\" class>"),
     true},
    // A letter after three high bytes is a character of its own in UTF-8, as
    // after a two-byte character once converted: one name. 胡進 and 胡適,
    // whose converted second bytes are "M" and "m": two.
    {"CaseAfterHighBytes",
     Utf8("<img username=\"\xE4\xBD\xA0"
          "A\" class><img username=\"\xE4\xBD\xA0"
          "a\" class>"),
     true},
    {"SecondBytesApartInCase",
     Utf8("<img username=\"\xE8\x83\xA1\xE9\x80\xB2\" class><img username=\"\xE8\x83\xA1\xE9\x81"
          "\xA9\" class><img username=\"\xE8\x83\xA1\xE9\x80\xB2\" class>"),
     true},
    // Two names apart in their own bytes but both "?" once converted.
    {"NamesThatMeetOnceConverted",
     Utf8("<img username=\"\xF0\x9F\x98\x80\" class><img username=\"\xF0\x9F\x98\x81\" class>"),
     true},
    // Equal but for ASCII case, each with a mark after its letter: converted,
    // "n" and the caron compose and "N" and the caron do not, so they are
    // two names ("\xA8\xBD" "b" and "N?b"), as converting first gives.
    {"MarkAfterLettersApartInCase",
     Utf8("<img username=\"n\xCC\x8C"
          "b\" class><img username=\"N\xCC\x8C"
          "b\" class>"),
     false},
    // CESU-8 is no one-byte set though each of its high bytes alone is
    // invalid: read whole, so the lookalike inside its sequence is seen.
    {"Cesu8", "<meta charset=CESU-8><img username=\"\xC3\xB0\" class>", false},
    // A zero byte ends the text: the tag after it is never read.
    {"ZeroByte",
     Utf8("<img username=\"a\" class>" + std::string(1, '\0') + "<img username=\"b\" class>"),
     true},
    // Tags inside tags are read the old way.
    {"TagInsideATag", Utf8("<img username=\"a<img username=\"b\" class>\" class>"), false},
    // A one-byte character set: Latin-1 names, then one with a lookalike.
    {"Latin1", "<meta charset=iso-8859-1><img username=\"Jos\xE9\" class>", true},
    {"Latin1Lookalike", "<meta charset=iso-8859-1><img username=\"\xF0\" class>", false},
    // Code page 936 as it stands, where a second byte looks like "i": read in
    // place, never converted.
    {"GbkAsItStands",
     "<meta charset=gbk><img username=\"\xC4\xE3\" class>\xB0img username=\"x\" class>", false},
    {"NoCharset", "<img username=\"\xC4\xE3\" class>", false},
    // A declaration past the first 1024 bytes is not seen.
    {"LateCharset", std::string(1100, ' ') + Utf8("<img username=\"\xE4\xBD\xA0\" class>"), false},
    // Character sets whose bytes below 0x80 are not all characters of their
    // own are converted whole first.
    {"Gb18030", "<meta charset=gb18030><img username=\"\x81\x30\x81\x30\" class>", false},
    {"Big5", "<meta charset=big5><img username=\"\xA4\x40\" class>", false},
    {"UnknownCharset", "<meta charset=x-none><img username=\"a\" class>", false},
};

class PageReadingTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageReadingTest, GivesWhatConvertingFirstGives) {
  const PageCase& c = GetParam();
  const Bytes body = BodyOf(c.body);
  RegexObject regex;
  const PageReading page(body, regex);
  EXPECT_EQ(ByReading(page), ConvertFirst(body));
  EXPECT_EQ(page.InOwnBytes(), c.ownBytes);
  if (!page.InOwnBytes()) {
    EXPECT_EQ(page.PageText(), DecodeBodyText(body, regex));
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageReadingTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageReading, ConvertsTheNamesOfAUtf8PageOnly) {
  RegexObject regex;
  const PageReading page(
      BodyOf(Utf8("<title>\xE4\xBD\xA0</title><img username=\"\xE4\xBD\xA0\" class>")), regex);
  ASSERT_TRUE(page.InOwnBytes());
  EXPECT_EQ(page.PageText(), "");
  std::vector<Text> names;
  page.ListNames([&](const Text& name) { names.push_back(name); });
  EXPECT_EQ(names, std::vector<Text>{"\xC4\xE3"});
  EXPECT_EQ(page.Facts().title, "\xC4\xE3");
  EXPECT_TRUE(page.Facts().posterTag);
}

// A quote never composes with a mark after it: a name may start with any
// mark, and its tag's quote stays.
TEST(PageReading, NoMarkComposesWithAQuote) {
  for (char16_t mark = 0x0300; mark <= 0x036F; ++mark) {
    const Text text = Utf16ToAnsi(std::u16string{u'"', mark});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '"') << static_cast<int>(mark);
  }
}

}  // namespace
}  // namespace tieba
