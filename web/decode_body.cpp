#include "web/decode_body.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "text/codepage.h"
#include "web/pending_messages.h"

namespace tieba {

namespace {

// A meta tag naming the page's character set; the name is group 1.
constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
// Only the page's first bytes are searched for a declaration.
constexpr int kHeadBytes = 1024;
// Bodies above this size are converted in pieces of about this size, so that
// the converter's working copies stay small beside a large page.
constexpr std::size_t kPieceBytes = 256 * 1024;

// CharsetToAnsi of body, piece by piece where the character set allows it.
std::optional<Text> Convert(const Bytes& body, std::string_view name) {
  if (body.size() <= kPieceBytes || !CharsetConvertsInPieces(name)) {
    return CharsetToAnsi(body, name);
  }
  // A zero byte ends the text, as it does when the whole body is converted.
  const auto end = body.begin() + static_cast<std::ptrdiff_t>(BodyAsItStands(body).size());
  const auto safeCut = [](std::uint8_t b) { return b < 0x30; };
  Text page;
  page.reserve(static_cast<std::size_t>(end - body.begin()));
  for (auto start = body.begin(); start != end;) {
    auto cut = end;
    if (end - start > static_cast<std::ptrdiff_t>(kPieceBytes)) {
      // Just after the last safe byte of the piece, else after the next one.
      const auto limit = start + static_cast<std::ptrdiff_t>(kPieceBytes);
      const auto first = std::make_reverse_iterator(start);
      const auto safe = std::find_if(std::make_reverse_iterator(limit), first, safeCut);
      if (safe != first) {
        cut = safe.base();
      } else {
        cut = std::find_if(limit, end, safeCut);
        if (cut != end) ++cut;
      }
    }
    // Each piece is read where it stands in the body, not copied out. A
    // piece after the first is read with the safe byte before it, which
    // comes out as itself and is dropped: only the body's own start is a
    // start of the data (a byte order mark there, and only there, is no
    // character).
    const bool first = start == body.begin();
    std::optional<Text> part = CharsetToAnsi(std::span(first ? start : start - 1, cut), name);
    if (!part || (!first && part->empty())) return std::nullopt;
    page.append(*part, first ? 0 : 1, Text::npos);
    start = cut;
  }
  return page;
}

// Whether a text that ends at the first zero byte of body leaves out a byte
// other than zero.
bool LeavesBytesOut(const Bytes& body, std::size_t textBytes) {
  return std::any_of(body.begin() + static_cast<std::ptrdiff_t>(textBytes), body.end(),
                     [](std::uint8_t b) { return b != 0; });
}

}  // namespace

Text DeclaredCharset(const Bytes& body, RegexObject& regex) {
  // The head of the page text (the body up to its first zero byte), made
  // without copying the whole body first.
  const Text head = BytesToText(BytesLeft(body, kHeadBytes));
  if (!regex.Search(kCharsetPattern, head)) return {};
  Text name = regex.SubMatchText(1, 1);
  ProcessPendingMessages();
  return name;
}

bool KeptAsItStands(std::string_view charsetName) {
  return charsetName.empty() || charsetName == "gbk" || charsetName == "gb2312";
}

std::string_view BodyAsItStands(const Bytes& body) {
  const auto* bytes = reinterpret_cast<const char*>(body.data());
  const void* zero = body.empty() ? nullptr : std::memchr(bytes, 0, body.size());
  return {bytes,
          zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : body.size()};
}

bool TextCutAtZeroByte(const Bytes& body, std::size_t textBytes, std::string_view charsetName,
                       bool converted) {
  // In the character sets that convert in pieces a zero byte is the zero
  // character, so the text ends there as the bytes do.
  return (!converted || CharsetConvertsInPieces(charsetName)) && LeavesBytesOut(body, textBytes);
}

Text DecodeBodyText(const Bytes& body, RegexObject& regex, bool* cutAtZeroByte) {
  return DecodeBodyText(body, DeclaredCharset(body, regex), cutAtZeroByte);
}

Text DecodeBodyText(const Bytes& body, std::string_view name, bool* cutAtZeroByte) {
  std::optional<Text> decoded;
  // A name no converter knows leaves the page as it stands: an empty page
  // would silently lose everything on it.
  if (!KeptAsItStands(name)) decoded = Convert(body, name);
  if (cutAtZeroByte != nullptr) {
    *cutAtZeroByte =
        TextCutAtZeroByte(body, BodyAsItStands(body).size(), name, decoded.has_value());
  }
  Text page = decoded ? std::move(*decoded) : BytesToText(body);
  ProcessPendingMessages();
  return page;
}

}  // namespace tieba
