// Compressing with zlib, for the sample server's gzip answers and for the
// tests that need gzip bodies of their own.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace sample {

// data compressed: as gzip with windowBits 31 (the default), as zlib data
// (what "deflate" names) with 15.
// GzipEncode("abc") starts with the gzip magic bytes 1f 8b.
inline std::string GzipEncode(std::string_view data, int windowBits = 31) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace sample
