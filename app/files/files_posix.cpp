/*
 * Defines the POSIX side of files.h with plain system calls. CreateNewFile claims a name with an
 * exclusive open, fills it through WriteAll, and removes the file again if the write or the close
 * fails, so a caller ends up with a full file, kNameTaken, or nothing on disk. ReadWholeFile reads
 * a descriptor in 64 KiB pieces until end of file, an error or the size limit, and leaves the
 * reason in errno. ErrorText turns an errno value into the system's words, both for failures and
 * for NameTakenReason.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/files/files.h"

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
    // A short write moves p forward by what was taken, and the loop writes the rest. EINTR retries
    // without moving p.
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

CreateOutcome CreateNewFile(const std::string& path, std::string_view content,
                            std::string* reason) {
  int fd;
  do {
    // O_EXCL makes the open fail with EEXIST when the name exists, which is answered as kNameTaken
    // rather than as a failure.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EEXIST) return CreateOutcome::kNameTaken;
    *reason = ErrorText(errno);
    return CreateOutcome::kFailed;
  }
  bool written = WriteAll(fd, content);
  int error = written ? 0 : errno;
  // A close error counts only when the write succeeded, so the first error is the one reported.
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

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t most) {
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The limit is checked before appending, so content never grows past most. With 16 MiB already
    // held and most at 16 MiB, any further byte read gives EFBIG.
    if (got <= 0 || content.size() + static_cast<std::size_t>(got) > most) {
      const int saved = got == 0 ? 0 : got < 0 ? errno : EFBIG;
      if (fd != STDIN_FILENO) close(fd);
      // Standard input is left open for the rest of the program.
      if (saved == 0) return content;
      errno = saved;
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

void LetWritesPastTheSizeLimitFail() {
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tieba
