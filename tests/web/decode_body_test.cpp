#include "web/decode_body.h"

#include <gtest/gtest.h>

#include <string>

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
