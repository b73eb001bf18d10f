// The export's platform part on Linux: open(2) with O_EXCL, and the desktop
// folder as Qt finds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "app/window/export.h"
#include "app/window/export_seam.h"

namespace tieba {

namespace {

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

namespace export_seam {

CreateOutcome CreateNewFile(const std::string& path, std::string_view content,
                            std::string* reason) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EEXIST) return CreateOutcome::kNameTaken;
    *reason = ErrorText(errno);
    return CreateOutcome::kFailed;
  }
  bool written = WriteAll(fd, content);
  int error = written ? 0 : errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(path.c_str());
    *reason = ErrorText(error);
    return CreateOutcome::kFailed;
  }
  return CreateOutcome::kCreated;
}

std::string NameTakenReason() {
  return ErrorText(EEXIST);
}

bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace export_seam

std::string ExportFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string path = QFile::encodeName(desktop).toStdString();
  struct stat info;
  // Only a desktop that is not there at all sends the file home; one that
  // exists but cannot take it makes the export fail visibly.
  if (!path.empty() && ::stat(path.c_str(), &info) == 0) return path;
  return QFile::encodeName(QDir::homePath()).toStdString();
}

}  // namespace tieba
