#include "app/cli/name_output.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/cli/escape.h"
#include "text/codepage.h"

namespace tieba {
namespace {

std::string ForOutput(std::string_view text) {
  return EscapeControls(AnsiToUtf8(text));
}

// One JSON object a line, the texts as they are: JSON escapes the C0
// controls itself, so a reader gets the name back exactly. DEL and U+0080 to
// U+009F may stand raw in JSON, but they can drive a terminal, so they are
// written as JSON escapes too (they occur only inside strings).
std::string JsonLine(std::string_view thread, int page, std::string_view name,
                     std::string_view source) {
  const nlohmann::ordered_json line = {{"thread", AnsiToUtf8(thread)},
                                       {"page", page},
                                       {"name", AnsiToUtf8(name)},
                                       {"source", std::string(source)}};
  // The texts are valid UTF-8 already; replace stands guard all the same, so
  // nothing throws.
  const std::string json = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size() + 1);
  constexpr char kDigits[] = "0123456789abcdef";
  auto escape = [&](unsigned codePoint) {
    out += "\\u00";
    out += kDigits[codePoint >> 4];
    out += kDigits[codePoint & 0xF];
  };
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
    if (byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      escape(next);
      ++i;
    } else {
      out += json[i];
    }
  }
  out += '\n';
  return out;
}

}  // namespace

std::optional<NameFormat> NameFormatFromWord(std::string_view word) {
  if (word == "lines") return NameFormat::kLines;
  if (word == "tsv") return NameFormat::kTsv;
  if (word == "jsonl") return NameFormat::kJsonl;
  return std::nullopt;
}

std::string NameHeader(NameFormat format) {
  return format == NameFormat::kTsv ? "thread\tpage\tname\tsource\n" : "";
}

std::string_view SourceWord(NameSource source) {
  return source == NameSource::kClient ? "client" : "page";
}

std::string NameLine(NameFormat format, std::string_view thread, int page, std::string_view name,
                     std::string_view source) {
  if (format == NameFormat::kRaw) return std::string(name);
  if (name.ends_with(kNameLineEnd)) name.remove_suffix(kNameLineEnd.size());
  switch (format) {
    case NameFormat::kTsv:
      return ForOutput(thread) + '\t' + std::to_string(page) + '\t' + ForOutput(name) + '\t' +
             ForOutput(source) + '\n';
    case NameFormat::kJsonl:
      return JsonLine(thread, page, name, source);
    default:
      return ForOutput(name) + '\n';
  }
}

std::string TemporaryName(std::string_view name, std::size_t most, bool utf16) {
  constexpr std::string_view kSuffix = ".partial-XXXXXX";
  const std::size_t room = most > kSuffix.size() ? most - kSuffix.size() : 0;
  // Whole characters of name while they fit, each counted as the file
  // system counts it.
  std::size_t used = 0, keep = 0;
  while (keep < name.size()) {
    const auto lead = static_cast<unsigned char>(name[keep]);
    const std::size_t bytes = std::min<std::size_t>(lead >= 0xF0   ? 4
                                                    : lead >= 0xE0 ? 3
                                                    : lead >= 0xC0 ? 2
                                                                   : 1,
                                                    name.size() - keep);
    const std::size_t units = utf16 ? (bytes == 4 ? 2 : 1) : bytes;
    if (used + units > room) break;
    used += units;
    keep += bytes;
  }
  return std::string(name.substr(0, keep)) + std::string(kSuffix);
}

}  // namespace tieba
