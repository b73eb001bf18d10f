#include "web/content_encoding.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "text/text.h"
#include "web/response_headers.h"

namespace tieba {
namespace {

// zlib's window bits: 15 with 16 added reads gzip only, 15 alone zlib data.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZlibWindow = 15;

// Inflates data into out (up to maxBytes). Gzip members may follow one
// another; bytes after the last one that do not start another member make the
// data invalid.
ContentDecoding Inflate(const Bytes& data, int windowBits, std::size_t maxBytes, Bytes& out) {
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) return ContentDecoding::kInvalidData;
  struct Ender {
    z_stream* s;
    ~Ender() { inflateEnd(s); }
  } ender{&stream};

  std::size_t in = 0;
  unsigned char chunk[64 * 1024];
  for (;;) {
    // zlib counts in unsigned int: feed at most a chunk of that size at a time.
    const std::size_t feed = std::min<std::size_t>(data.size() - in, 1u << 30);
    stream.next_in = const_cast<unsigned char*>(data.data() + in);
    stream.avail_in = static_cast<unsigned>(feed);
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    const int status = inflate(&stream, Z_NO_FLUSH);
    in += feed - stream.avail_in;
    const std::size_t produced = sizeof chunk - stream.avail_out;
    if (out.size() + produced > maxBytes) return ContentDecoding::kTooLarge;
    out.insert(out.end(), chunk, chunk + produced);
    if (status == Z_STREAM_END) {
      if (in == data.size()) return ContentDecoding::kDone;
      if (windowBits != kGzipWindow || inflateReset(&stream) != Z_OK) {
        return ContentDecoding::kInvalidData;
      }
      continue;
    }
    if (status == Z_BUF_ERROR && produced == 0 && in == data.size()) {
      return ContentDecoding::kInvalidData;  // the data ends inside the stream
    }
    if (status != Z_OK && status != Z_BUF_ERROR) return ContentDecoding::kInvalidData;
  }
}

}  // namespace

ContentDecoding DecodeContentEncoding(std::string_view headerBlock, Bytes& body,
                                      std::size_t maxBytes) {
  if (body.size() > maxBytes) return ContentDecoding::kTooLarge;
  const std::optional<Text> encoding = LastHeaderValue(headerBlock, "Content-Encoding");
  if (!encoding || encoding->empty() || CompareText(*encoding, "identity", false) == 0) {
    return ContentDecoding::kDone;
  }
  int windowBits = 0;
  if (CompareText(*encoding, "gzip", false) == 0 || CompareText(*encoding, "x-gzip", false) == 0) {
    windowBits = kGzipWindow;
  } else if (CompareText(*encoding, "deflate", false) == 0) {
    windowBits = kZlibWindow;
  } else {
    return ContentDecoding::kUnknownEncoding;
  }
  Bytes decoded;
  const ContentDecoding result = Inflate(body, windowBits, maxBytes, decoded);
  if (result == ContentDecoding::kDone) body = std::move(decoded);
  return result;
}

}  // namespace tieba
