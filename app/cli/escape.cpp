#include "app/cli/escape.h"

namespace tieba {

namespace {

// The control character that starts at text[i], when one does: a C0 control
// or DEL (one byte), or a C1 control U+0080 to U+009F (encoded as C2 80 to
// C2 9F). Its length in bytes, 0 for none; *codePoint gets its code point.
std::size_t ControlAt(std::string_view text, std::size_t i, unsigned* codePoint) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) {
    *codePoint = byte;
    return 1;
  }
  if (byte == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      *codePoint = next;
      return 2;
    }
  }
  return 0;
}

// prefix and the code point (below 0x100) in two lower-case hex digits.
void AppendHexEscape(std::string& out, std::string_view prefix, unsigned codePoint) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  out += kDigits[(codePoint >> 4) & 0xF];
  out += kDigits[codePoint & 0xF];
}

// text with each control character (ControlAt) written by escape(out,
// codePoint) and each other byte by copy(out, byte).
template <typename Escape, typename Copy>
std::string Rewrite(std::string_view text, Escape escape, Copy copy) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned codePoint = 0;
    const std::size_t length = ControlAt(text, i, &codePoint);
    if (length == 0) {
      copy(out, text[i]);
    } else {
      escape(out, codePoint);
      i += length - 1;
    }
  }
  return out;
}

}  // namespace

std::string EscapeControls(std::string_view utf8) {
  return Rewrite(
      utf8,
      [](std::string& out, unsigned codePoint) {
        switch (codePoint) {
          case '\t':
            out += "\\t";
            break;
          case '\n':
            out += "\\n";
            break;
          case '\r':
            out += "\\r";
            break;
          default:
            AppendHexEscape(out, "\\x", codePoint);
        }
      },
      [](std::string& out, char byte) {
        if (byte == '\\') out += '\\';
        out += byte;
      });
}

std::string EscapeControlsInJson(std::string_view json) {
  return Rewrite(
      json, [](std::string& out, unsigned codePoint) { AppendHexEscape(out, "\\u00", codePoint); },
      [](std::string& out, char byte) { out += byte; });
}

}  // namespace tieba
