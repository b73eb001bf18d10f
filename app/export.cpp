#include "app/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "text/codepage.h"

namespace tieba {

namespace {

// How many numbers an export tries before it gives up on finding a free name.
constexpr int kNameTries = 200;

std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that need not be buffer.
  const char* message = strerror_r(error, buffer, sizeof buffer);
  return message != nullptr ? std::string(message) : std::string("error ") + std::to_string(error);
}

// Writes all of content to fd; errno tells why when it answers false.
bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void ReseedExportNumbers() {
  static std::uint32_t reseeds = 0;
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  const auto t = static_cast<std::uint64_t>(ticks);
  std::seed_seq seed{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t >> 32), ++reseeds};
  Generator().seed(seed);
}

int NextExportNumber() {
  std::uniform_int_distribution<int> numbers(kExportNumberMin, kExportNumberMax);
  return numbers(Generator());
}

std::string ExportFileName(int n) {
  return "获取结果" + std::to_string(n) + ".TXT";
}

ExportResult WriteExportFile(const std::string& folder, std::string_view content) {
  ExportResult result;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base.push_back('/');
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    result.path = base + ExportFileName(NextExportNumber());
    int fd;
    do {
      fd = ::open(result.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      result.reason = ErrorText(errno);
      return result;
    }
    bool written = WriteAll(fd, content);
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (!written) {
      ::unlink(result.path.c_str());
      result.reason = ErrorText(error);
      return result;
    }
    result.ok = true;
    return result;
  }
  result.reason = ErrorText(EEXIST);
  return result;
}

std::string ExportFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string path = QFile::encodeName(desktop).toStdString();
  struct stat info;
  // Only a desktop that is not there at all sends the file home; one that
  // exists but cannot take it makes the export fail visibly.
  if (!path.empty() && ::stat(path.c_str(), &info) == 0) return path;
  return QFile::encodeName(QDir::homePath()).toStdString();
}

Text ExportFailureMessage(const ExportResult& result) {
  // "导出失败，结果未保存：" (export failed, the results were not saved:)
  const Text heading =
      "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC\xA3\xAC\xBD\xE1\xB9\xFB\xCE\xB4\xB1\xA3\xB4\xE6\xA3\xBA";
  return heading + "\r\n" + Utf8ToAnsi(result.path) + "\r\n" + Utf8ToAnsi(result.reason);
}

}  // namespace tieba
