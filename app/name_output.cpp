#include "app/name_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/console_text.h"
#include "text/codepage.h"

namespace tieba {
namespace {

constexpr std::string_view kLineEnd = " \r\n";

std::string ForOutput(std::string_view text) {
  return EscapeControls(AnsiToUtf8(text));
}

// One JSON object a line, the texts as they are: JSON escapes the C0
// controls itself, so a reader gets the name back exactly. DEL and U+0080 to
// U+009F may stand raw in JSON, but they can drive a terminal, so they are
// written as JSON escapes too (they occur only inside strings).
std::string JsonLine(std::string_view thread, int page, std::string_view name) {
  const nlohmann::ordered_json line = {
      {"thread", AnsiToUtf8(thread)}, {"page", page}, {"name", AnsiToUtf8(name)}};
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
  return format == NameFormat::kTsv ? "thread\tpage\tname\n" : "";
}

std::string NameLine(NameFormat format, std::string_view thread, int page, std::string_view name) {
  if (format == NameFormat::kRaw) return std::string(name);
  if (name.ends_with(kLineEnd)) name.remove_suffix(kLineEnd.size());
  switch (format) {
    case NameFormat::kTsv:
      return ForOutput(thread) + '\t' + std::to_string(page) + '\t' + ForOutput(name) + '\n';
    case NameFormat::kJsonl:
      return JsonLine(thread, page, name);
    default:
      return ForOutput(name) + '\n';
  }
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool AtomicFile::Open(const std::string& path) {
  target_ = path;
  std::string pattern = path + ".partial-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  temporary_ = pattern;
  // mkstemp makes the file private; the names get the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (stream_ == nullptr) return false;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok || std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

}  // namespace tieba
