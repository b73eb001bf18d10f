/*
 * Checks DecodeContentEncoding, which reads the last Content-Encoding line of a raw response
 * header block and decodes the body in place, refusing to grow it past maxBytes. On kDone the body
 * holds the decoded bytes. On every other result it stays exactly as it came. The table covers
 * identity, gzip and deflate, the refusals, and the bound, which holds for unencoded bodies too.
 */
#include "web/content_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/gzip_encode.h"

namespace tieba {
namespace {

// Builds a minimal header block that ends in the blank line. An empty encoding leaves out the
// Content-Encoding line altogether, which is how the "no Content-Encoding line" case differs from
// "identity".
std::string Headers(std::string_view encoding) {
  return "HTTP/1.1 200 OK\r\nContent-Type: x\r\n" +
         (encoding.empty() ? std::string()
                           : "Content-Encoding: " + std::string(encoding) + "\r\n") +
         "\r\n";
}

struct Case {
  const char* what;
  std::string encoding;
  std::string body;
  // Largest decoded size accepted. A decoded body of exactly this many bytes passes, and one byte
  // more gives kTooLarge.
  std::size_t maxBytes;
  ContentDecoding result;
  std::string decoded;  // when kDone
};

TEST(ContentEncodingTest, DecodesGzipAndDeflateWithinTheBoundAndRefusesTheRest) {
  std::string text = "\x08\x96\x01";
  for (int i = 0; i < 10; ++i) text += " a message, and again";
  const std::string gzip = sample::GzipEncode(text);
  // 64 MiB of zero bytes: about 64 KB of gzip.
  const std::string bomb = sample::GzipEncode(std::string(std::size_t{64} << 20, '\0'));
  // text is 3 + 10 × 21 = 213 bytes, so the gzip body fails as kTooLarge with a bound of 212 and
  // decodes with 213. The unencoded 213 bytes fail against a bound of 4, so the bound is checked
  // even with no Content-Encoding line.
  const Case cases[] = {
      {"no Content-Encoding line", "", text, 1024, ContentDecoding::kDone, text},
      {"identity", "identity", text, 1024, ContentDecoding::kDone, text},
      {"gzip", "gzip", gzip, 1024, ContentDecoding::kDone, text},
      {"letter case and x-gzip", "X-GZip", gzip, 1024, ContentDecoding::kDone, text},
      {"two gzip members make one body", "gzip", gzip + sample::GzipEncode("!"), 1024,
       ContentDecoding::kDone, text + "!"},
      {"deflate is zlib data", "deflate", sample::GzipEncode(text, 15), 1024,
       ContentDecoding::kDone, text},
      {"an empty gzip body", "gzip", "", 1024, ContentDecoding::kInvalidData, ""},
      {"a gzip body cut short", "gzip", gzip.substr(0, gzip.size() - 5), 1024,
       ContentDecoding::kInvalidData, ""},
      {"bytes that are no gzip (a page)", "gzip", "<html>rate limit</html>", 1024,
       ContentDecoding::kInvalidData, ""},
      {"garbage after the last member", "gzip", gzip + "xyz", 1024, ContentDecoding::kInvalidData,
       ""},
      {"brotli is not known", "br", text, 1024, ContentDecoding::kUnknownEncoding, ""},
      {"decoded past the bound", "gzip", gzip, text.size() - 1, ContentDecoding::kTooLarge, ""},
      {"exactly the bound", "gzip", gzip, text.size(), ContentDecoding::kDone, text},
      {"a body past the bound, not encoded", "", text, 4, ContentDecoding::kTooLarge, ""},
      {"a gzip bomb stops at the bound", "gzip", bomb, std::size_t{1} << 20,
       ContentDecoding::kTooLarge, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body(c.body.begin(), c.body.end());
    EXPECT_EQ(DecodeContentEncoding(Headers(c.encoding), body, c.maxBytes), c.result);
    // What could not be decoded is left as it came.
    EXPECT_EQ(std::string(body.begin(), body.end()),
              c.result == ContentDecoding::kDone ? c.decoded : c.body);
  }
}

// Of two Content-Encoding lines the later one, gzip, is used. Names match whatever their letter
// case, and blanks around the value are ignored.
TEST(ContentEncodingTest, TheLastContentEncodingLineCounts) {
  const std::string gzip = sample::GzipEncode("abc");
  Bytes body(gzip.begin(), gzip.end());
  EXPECT_EQ(DecodeContentEncoding("HTTP/1.1 200 OK\r\ncontent-encoding: br\r\n"
                                  "Content-Encoding:  gzip \r\n\r\n",
                                  body, 1024),
            ContentDecoding::kDone);
  EXPECT_EQ(std::string(body.begin(), body.end()), "abc");
}

}  // namespace
}  // namespace tieba
