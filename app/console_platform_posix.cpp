/*
 * Implements the platform functions for Linux: a capped whole-file read, a SIGINT flag that cuts
 * waits short, a terminal check, and AtomicFile's write-to-temporary-then-rename. The handler only
 * sets a sig_atomic_t flag. WaitUnlessStopped sleeps toward one absolute monotonic deadline, so a
 * signal that wakes it early does not restart the delay. Open must come before Commit; the
 * destructor removes the temporary file unless Commit renamed it.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "app/console_platform.h"
#include "app/name_output.h"

namespace tieba {
namespace {

// 16 << 20 = 16777216 bytes, the most ReadWholeFile returns.
constexpr std::size_t kMostBytes = 16u << 20;

volatile sig_atomic_t g_stopRequested = 0;

void OnInterrupt(int) {
  g_stopRequested = 1;
}

}  // namespace

void PrepareConsole(int& /*argc*/, char**& /*argv*/) {
  // A write past the limit then fails (status 3) instead of killing us.
  signal(SIGXFSZ, SIG_IGN);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read that would take content past kMostBytes stops with EFBIG: exactly 16 MiB is accepted,
    // one byte more is refused.
    if (got <= 0 || content.size() + static_cast<std::size_t>(got) > kMostBytes) {
      // 0 is end of file and success; a negative count keeps read's errno.
      const int saved = got == 0 ? 0 : got < 0 ? errno : EFBIG;
      // Standard input stays open for whoever reads it next.
      if (fd != STDIN_FILENO) close(fd);
      if (saved == 0) return content;
      errno = saved;
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

void CatchInterrupts() {
  // SA_RESETHAND: the second Ctrl-C meets the default action and ends us.
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  interrupt.sa_flags = SA_RESETHAND;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
}

bool StopRequested() {
  return g_stopRequested != 0;
}

bool WaitUnlessStopped(double seconds) {
  if (seconds <= 0) return !StopRequested();
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const double whole = std::floor(seconds);
  until.tv_sec += static_cast<time_t>(whole);
  // For 1.5 s this adds 1 s and 500000000 ns; the carry below keeps tv_nsec under one second.
  until.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (!StopRequested()) {
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    // EINTR loops back to check the flag; the deadline or any error ends the wait.
    if (rc != EINTR) break;
  }
  return !StopRequested();
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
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
  // fsync before the rename, so the data is on disk before the new name replaces the target.
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok || std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

}  // namespace tieba
