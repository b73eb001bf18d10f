#include "web/decode_body.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "web/pending_messages.h"

namespace tieba {
namespace {

Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// 你好 in UTF-8, in code page 936 and in Big5.
constexpr std::string_view kHelloUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";
constexpr std::string_view kHelloCp936 = "\xC4\xE3\xBA\xC3";
constexpr std::string_view kHelloBig5 = "\xA7\x41\xA6\x6E";

struct DecodeCase {
  const char* name;
  std::string body;
  std::string page;
};

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

const std::string kPadding(1100, 'x');

const DecodeCase kCases[] = {
    {"Utf8PageBecomesCodePage936",
     Cat({"<meta content='text/html; charset=utf-8'><p>", kHelloUtf8, "</p>"}),
     Cat({"<meta content='text/html; charset=utf-8'><p>", kHelloCp936, "</p>"})},
    {"TagAndNameInCapitals",
     Cat({"<META HTTP-EQUIV=x CONTENT=\"text/html; CHARSET=UTF-8\">", kHelloUtf8}),
     Cat({"<META HTTP-EQUIV=x CONTENT=\"text/html; CHARSET=UTF-8\">", kHelloCp936})},
    // "\x81 " is no code page 936 character: decoding would change it to "? ".
    {"GbkTakenAsItStands", Cat({"<meta charset=gbk>", kHelloCp936, "\x81 x"}),
     Cat({"<meta charset=gbk>", kHelloCp936, "\x81 x"})},
    {"Gb2312TakenAsItStands", Cat({"<meta charset=\"gb2312\">", kHelloCp936, "\x81 x"}),
     Cat({"<meta charset=\"gb2312\">", kHelloCp936, "\x81 x"})},
    {"GbkInCapitalsIsDecoded", Cat({"<meta charset=GBK>", kHelloCp936, "\x81 x"}),
     Cat({"<meta charset=GBK>", kHelloCp936, "? x"})},
    {"QuotedBig5", Cat({"<meta charset='big5'>", kHelloBig5}),
     Cat({"<meta charset='big5'>", kHelloCp936})},
    {"DeclarationAfterTheHeadIsNotSeen", Cat({kPadding, "<meta charset=utf-8>", kHelloUtf8}),
     Cat({kPadding, "<meta charset=utf-8>", kHelloUtf8})},
    {"TagAndCharsetOnDifferentLines", Cat({"<meta\ncharset=utf-8>", kHelloUtf8}),
     Cat({"<meta\ncharset=utf-8>", kHelloUtf8})},
    {"UnknownNameKeepsTheBody", Cat({"<meta charset=x-no-such-set>", kHelloCp936}),
     Cat({"<meta charset=x-no-such-set>", kHelloCp936})},
    {"InvalidUtf8IsReplaced", Cat({"<meta charset=utf-8>\xC3(", kHelloUtf8, "\xFF"}),
     Cat({"<meta charset=utf-8>?(", kHelloCp936, "?"})},
    {"NoDeclarationStopsAtZeroByte", std::string("ab\0cd", 5), "ab"},
    {"Empty", "", ""},
};

// Large pages are converted in pieces: the result must be what converting the
// whole body at once gives, wherever the pieces are cut.
TEST(DecodeBody, LargeBodiesConvertLikeAWhole) {
  struct Case {
    const char* name;
    std::vector<std::string_view> alphabet;  // a page is a random string of these
  };
  const Case cases[] = {
      {"utf-8",
       {"a", "bc ", "\n", "<p>", "\xE5\x90\x8D", "\xE5\xAD\x97", "\xF0\x9F\x98\x80", "\xFF",
        "\xE5\x90"}},
      {"GB18030", {"a", " ", "\xC4\xE3", "\x81\x30\x81\x30", "\x81", "\x95\x32\x82\x36"}},
      {"big5", {"a", " ", "\xA7\x41", "\xA6\x6E", "\xA7"}},
      {"Shift_JIS", {"a", " ", "\x82\xA0", "\x88\x9F", "\x82"}},
      {"windows-1252", {"a", " ", "\xE9", "\x80", "\x81"}},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = Cat({"<meta charset=", c.name, ">"});
    while (body.size() < (1100u << 10)) {
      body += c.alphabet[random() % c.alphabet.size()];
      // Now and then a long stretch with no byte to cut after.
      if (random() % 50000 == 0) {
        for (int i = 0; i < 150000; ++i) body += c.alphabet[4 % c.alphabet.size()];
      }
    }
    for (int i = 0; i < 150000; ++i) body += c.alphabet[2];
    const std::optional<Text> whole = CharsetToAnsi(B(body), c.name);
    ASSERT_TRUE(whole.has_value());
    RegexObject regex;
    const Text page = DecodeBodyText(B(body), regex);
    EXPECT_GT(page.size(), 1u << 19);
    EXPECT_TRUE(page == *whole);  // not printed: a megabyte each

    // A zero byte ends the page there, as it ends the whole conversion.
    body[700u << 10] = '\0';
    EXPECT_TRUE(DecodeBodyText(B(body), regex) == CharsetToAnsi(B(body), c.name));
  }
}

TEST(DecodeBody, AByteOrderMarkIsDroppedOnlyAtTheStartOfTheBody) {
  // The last byte to cut after in the first 256 KiB is the space right
  // before the second mark, so the second piece opens with it.
  const std::string bom = "\xEF\xBB\xBF";
  std::string body = bom + "<meta charset=utf-8>";
  body += std::string((256u << 10) - 1 - body.size(), 'a') + " " + bom + "b";
  body += std::string(100000, 'c');
  ASSERT_EQ(body.substr(256u << 10, 3), bom);
  const std::optional<Text> whole = CharsetToAnsi(B(body), "utf-8");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->find("a ?b"), (256u << 10) - 5);  // the first mark dropped, the second "?"
  RegexObject regex;
  EXPECT_TRUE(DecodeBodyText(B(body), regex) == *whole);
}

TEST(DecodeBody, TellsWhenAZeroByteCutTheTextShort) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string body;
    bool cut;
  } cases[] = {
      {"a name after the zero byte is lost", "<i a>\0<i b>"s, true},
      {"no zero byte", "<i a><i b>", false},
      {"zero bytes at the very end only", "<i a>\0\0"s, false},
      {"converted from UTF-8", "<meta charset=utf-8>a\0b"s, true},
      {"a character set no converter knows", "<meta charset=x-no-such-set>a\0b"s, true},
      // Every other byte of UTF-16 text is zero: no byte rule tells a cut.
      {"UTF-16 is not told", "<meta charset=utf-16le>\0a\0\0\0b\0"s, false},
      // However the page spells a set whose zero byte is a character.
      {"latin1", "<meta charset=latin1>a\0b"s, true},
      {"l1", "<meta charset=l1>a\0b"s, true},
      {"ascii", "<meta charset=ascii>a\0b"s, true},
      {"windows-874", "<meta charset=windows-874>a\0b"s, true},
      {"macintosh", "<meta charset=macintosh>a\0b"s, true},
      {"CESU-8", "<meta charset=CESU-8>a\0b"s, true},
      {"windows-936", "<meta charset=windows-936>a\0b"s, true},
      {"ISO_8859-1", "<meta charset=ISO_8859-1>a\0b"s, true},
  };
  RegexObject regex;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool cut = !c.cut;
    DecodeBodyText(B(c.body), regex, &cut);
    EXPECT_EQ(cut, c.cut);
  }
}

int g_pendingCalls = 0;
void CountPendingCall() {
  ++g_pendingCalls;
}

class DecodeBodyTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBodyTest, Decodes) {
  RegexObject regex;
  EXPECT_EQ(DecodeBodyText(B(GetParam().body), regex), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Pages, DecodeBodyTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeBody, LetsTheWindowBreatheAfterTheSearchAndAtTheEnd) {
  PendingMessagesHook previous = SetPendingMessagesHook(&CountPendingCall);
  RegexObject regex;
  g_pendingCalls = 0;
  DecodeBodyText(B(Cat({"<meta charset=utf-8>", kHelloUtf8})), regex);
  EXPECT_EQ(g_pendingCalls, 2);
  g_pendingCalls = 0;
  DecodeBodyText(B("no declaration"), regex);
  EXPECT_EQ(g_pendingCalls, 2);
  SetPendingMessagesHook(previous);
}

}  // namespace
}  // namespace tieba
