// Undoing the content encoding of a response body (gzip), bounded, for
// callers that ask for an encoded answer with their own Accept-Encoding line.
// HttpRequest itself hands the body on exactly as it arrived.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace tieba {

enum class ContentDecoding {
  kDone,             // body holds the decoded bytes (or was not encoded)
  kUnknownEncoding,  // an encoding other than gzip, x-gzip, deflate or identity
  kInvalidData,      // the bytes are not valid data of their encoding
  kTooLarge,         // the decoded bytes would pass maxBytes
};

// Replaces body by what it encodes, as named by the last Content-Encoding
// line of headerBlock (letter case ignored): gzip (also x-gzip, and several
// members one after the other) and deflate (zlib data) are decoded; identity
// or no such line keeps body. More than maxBytes, before or after decoding,
// is kTooLarge. On anything but kDone, body is left as it was.
// DecodeContentEncoding("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n",
//                       body /* gzip of "abc" */, 1024) == kDone, body == "abc".
ContentDecoding DecodeContentEncoding(std::string_view headerBlock, Bytes& body,
                                      std::size_t maxBytes);

}  // namespace tieba
