// The harvest's page loop against the rewriting loop it replaced: both read
// the same page and must list the same names, byte for byte and in the same
// order. Half the inputs are raw page bytes; the other half are read as a
// list of tokens (markers in every case, whole tags, blanks, names that differ
// only in case, bytes of 0x80 and more, second bytes that look like marker
// letters), so overlapping and nested tags come up often. Where the one-pass
// reading calls a page plain, its names must match without any fall-back.
//
// One input in two is also a page body, with a character set declaration in
// front (UTF-8 in several spellings, code page 936's names, GB18030, one-byte
// sets, Big5, a name no converter knows, none) and more tokens in its bytes:
// UTF-8 characters, characters code page 936 writes as ASCII, combining
// marks (after letters of either case too), byte order marks, invalid
// sequences, CESU-8's surrogate pairs, zero bytes, title tags, a late
// declaration; some bodies are stretched so their tokens straddle the
// 256 KiB pieces a large body is converted in. The body read as the harvest reads it (PageReading, in its own
// bytes where it can) must give the names, the verdict's facts and the
// zero-byte flag that converting it whole first gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "harvest/harvest.h"
#include "harvest/name_tags.h"
#include "harvest/page_reading.h"
#include "harvest/page_verdict.h"
#include "tests/harvest/rewrite_reference.h"
#include "text/markers.h"
#include "text/text.h"
#include "web/decode_body.h"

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

// The tokens of a body beyond those of a page text.
constexpr std::string_view kBodyTokens[] = {
    "\xE4\xBD\xA0",      // a Chinese character in UTF-8
    "\xC3\xA9",          // U+00E9, in code page 936 too
    "\xC3\xB0",          // U+00F0, which code page 936 writes as "e"
    "\xC3\xA2",          // U+00E2, written as "a"
    "\xCC\x81",          // U+0301, composes with "e" (and "s")
    "\xCC\xB8",          // U+0338, composes with "=", "<", ">"
    "\xEF\xBB\xBF",      // a byte order mark
    "\xE4",              // a lead byte alone
    "\xE4\xBD",          // a sequence cut short
    "\xC0\x80",          // an overlong zero
    "\xED\xA0\x80",      // a surrogate
    "\xF0\x9F\x98\x80",  // beyond the BMP: "?"
    std::string_view("\0", 1),
    "<title>",
    "</title>",
    "<TITLE x>",
    "e",
    "s",
    ">",
    "=",
    "<meta charset=utf-8>",
    "\xF0",  // U+00F0 in Latin-1
    "\xE9",
    "n\xCC\x8C",                // "n" and a caron: one character of code page 936
    "N\xCC\x8C",                // "N" and a caron: none
    "\xED\xA0\xBD\xED\xB8\x80",  // U+1F600 in CESU-8
    "\xD2",                      // a combining mark in windows-1258
};
constexpr std::string_view kDeclarations[] = {
    "",
    "<meta charset=utf-8>",
    "<meta charset=\"UTF-8\">",
    "<META http-equiv=x content=\"text/html; charset=utf8\">",
    "<meta charset=gbk>",
    "<meta charset=GBK>",
    "<meta charset=gb2312>",
    "<meta charset=gb18030>",
    "<meta charset=iso-8859-1>",
    "<meta charset=windows-1252>",
    "<meta charset=windows-1258>",
    "<meta charset=koi8-r>",
    "<meta charset=big5>",
    "<meta charset=x-none>",
    "<meta charset=CESU-8>",
    "<meta charset=latin1>",
    "<meta charset=l1>",
    "<meta charset=windows-874>",
    "<meta charset=macintosh>",
};

// How far a stretched body's tokens are put: around the first boundary of
// the pieces a large body is converted in.
constexpr std::size_t kPieceBytes = 256 * 1024;

template <std::size_t N>
constexpr std::size_t CountOf(const std::string_view (&)[N]) {
  return N;
}

// Token bytes: the low bits pick a token (of the page text's, then, with
// body, of the body's), a whole tag with a short name, or the next input
// byte as it is.
std::string PageFromTokens(const std::uint8_t* data, std::size_t size, bool body = false) {
  const std::size_t tokenCount = CountOf(kTokens) + (body ? CountOf(kBodyTokens) : 0);
  std::string page;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t pick = data[i] % (tokenCount + 2);
    if (pick < CountOf(kTokens)) {
      page += kTokens[pick];
    } else if (pick < tokenCount) {
      page += kBodyTokens[pick - CountOf(kTokens)];
    } else if (pick == tokenCount) {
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

// What a body gave one way or the other.
struct BodyRead {
  std::vector<tieba::Text> names;
  tieba::PageFacts facts;
  bool cut = false;
};

void CheckBody(const tieba::Bytes& body) {
  using namespace tieba;
  RegexObject regex;
  BodyRead first;
  const Text text = DecodeBodyText(body, regex, &first.cut);
  HarvestNames(text, [&](const Text& name) { first.names.push_back(name); });
  first.facts = FactsOf(text);

  const PageReading page(body, regex);
  BodyRead read;
  page.ListNames([&](const Text& name) { read.names.push_back(name); });
  read.facts = page.Facts();
  read.cut = page.TextCutAtZeroByte();
  Check(read.names == first.names);
  Check(read.facts.title == first.facts.title);
  Check(read.facts.posterTag == first.facts.posterTag);
  Check(read.cut == first.cut);
  if (!page.InOwnBytes()) Check(page.PageText() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  if (size == 0) return 0;
  if (data[0] & 2) {
    // A body: a declaration picked by the next byte, then tokens or bytes.
    if (size < 2) return 0;
    const std::string rest = (data[0] & 1)
                                 ? PageFromTokens(data + 2, size - 2, true)
                                 : std::string(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string body = std::string(kDeclarations[data[1] % CountOf(kDeclarations)]);
    if ((data[0] & 0x1C) == 0x1C && body.size() < kPieceBytes) {
      // Half the tokens before the boundary, half after, plain ASCII between.
      const std::size_t half = rest.size() / 2;
      body += rest.substr(0, half);
      if (body.size() < kPieceBytes - 8) body.append(kPieceBytes - 8 - body.size(), 'x');
      body += rest.substr(half);
    } else {
      body += rest;
    }
    CheckBody(Bytes(body.begin(), body.end()));
  }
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
