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
    case NameFormat::kJsonl: {
      const nlohmann::ordered_json line = {
          {"thread", ForOutput(thread)}, {"page", page}, {"name", ForOutput(name)}};
      // The texts are valid UTF-8 already; replace stands guard all the same,
      // so nothing throws.
      return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    }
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
