#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli/atomic_file.h"
#include "app/cli/system.h"
#include "app/files/files.h"

namespace tieba {
namespace {

// A StopCause, set by the first stop signal.
volatile sig_atomic_t g_stopCause = 0;

// The temporary file of the AtomicFile opened last, for the signal handlers
// to remove: the path is in place before the flag is set.
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_haveTemporary = 0;

// The signals that ask the run to stop, and those that end the program
// outright, after which no temporary file may stay: every signal whose
// default is to end the program and that can be caught, the real-time ones
// (SIGRTMIN to SIGRTMAX, see ForEachEndingSignal) included. SIGPIPE and
// SIGXFSZ are ignored instead: the write fails.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kEndingSignals[] = {
    SIGQUIT,   SIGABRT, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,    SIGALRM, SIGUSR1,
    SIGUSR2,   SIGXCPU, SIGTRAP, SIGSYS, SIGPROF, SIGVTALRM, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <typename Each>
void ForEachEndingSignal(Each&& each) {
  for (int signal : kEndingSignals) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

// Removes the temporary file and ends the program by signal, as its default
// action would have. Async-signal-safe.
void EndBySignal(int signal) {
  if (g_haveTemporary != 0) unlink(g_temporary);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Blocked while its handler runs: it ends the program on the way out.
  raise(signal);
}

void OnStopSignal(int signal) {
  if (g_stopCause != 0) return EndBySignal(signal);
  g_stopCause = static_cast<int>(signal == SIGHUP    ? StopCause::kHangUp
                                 : signal == SIGTERM ? StopCause::kTerminate
                                                     : StopCause::kInterrupt);
}

// All the signals above, blocked or handled as one.
sigset_t CaughtSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  ForEachEndingSignal([&](int signal) { sigaddset(&set, signal); });
  return set;
}

// Handles signal unless whoever started us set it to be ignored (nohup for
// SIGHUP, a shell's background job for SIGINT): that choice is kept. A
// write or read the signal comes into goes on afterwards (SA_RESTART):
// names on their way into a slow pipe are not lost to a stop; the waits a
// stop cuts short (sleeps, the request's poll) are never restarted.
void Handle(int signal, void (*handler)(int)) {
  struct sigaction before {};
  if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = CaughtSignals();
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// The folder part of path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The path the symbolic link at path finally names, link after link (a
// relative link counts from its folder); path itself when it is no link. A
// link to nothing gives where it points. False (with errno) when a link
// cannot be read or links loop.
bool FollowLinks(std::string path, std::string* final) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0 && errno != ENOENT) return false;
    if (!S_ISLNK(seen.st_mode)) {
      *final = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == sizeof link) {
      errno = ENAMETOOLONG;
      return false;
    }
    path = link[0] == '/' ? std::string(link, static_cast<std::size_t>(length))
                          : FolderOf(path) + std::string(link, static_cast<std::size_t>(length));
  }
  errno = ELOOP;
  return false;
}

// A stream over fd ("wb"); nullptr (fd closed, errno kept) on failure.
std::FILE* StreamOf(int fd) {
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return stream;
}

// The temporary name beside the target name in folder ("" or ending in
// "/"), its X's still to be filled; "" (with errno) when it is too long.
std::string TemporaryPattern(const std::string& folder, const std::string& name) {
  const long most = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::string pattern =
      folder + TemporaryName(name, most > 0 ? static_cast<std::size_t>(most) : 255, false);
  if (pattern.size() >= sizeof g_temporary) {
    errno = ENAMETOOLONG;
    return {};
  }
  return pattern;
}

// A file without a name in folder ("" or ending in "/"), so that nothing
// is left of it whatever ends the program, even SIGKILL; its descriptor,
// or -1 where the file system (or a missing /proc, through which it gets
// its name at the end) does not allow it.
int CreateNameless(const std::string& folder) {
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)folder;
  return -1;
#endif
}

// Gives the nameless file fd the name of pattern, its X's made random
// letters, registered for the signal handlers until it is renamed; false
// (with errno) when no name could be given. *path gets the name.
bool NameNameless(int fd, const std::string& pattern, std::string* path) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t random = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                         static_cast<std::uint64_t>(now.tv_nsec) ^
                         (static_cast<std::uint64_t>(now.tv_sec) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = pattern;
    for (std::size_t at = name.size() - 6; at < name.size(); ++at) {
      random = random * 6364136223846793005ull + 1442695040888963407ull;
      name[at] = kLetters[(random >> 33) % (sizeof kLetters - 1)];
    }
    sigset_t all = CaughtSignals(), before;
    sigprocmask(SIG_BLOCK, &all, &before);
    const bool linked =
        linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const int saved = errno;
    if (linked) {
      std::memcpy(g_temporary, name.c_str(), name.size() + 1);
      g_haveTemporary = 1;
      *path = name;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (linked) return true;
    errno = saved;
    if (saved != EEXIST) return false;
  }
  return false;
}

// Creates an empty file of its own beside the target name in folder ("" or
// ending in "/") and registers it for the signal handlers; its descriptor,
// or -1 (with errno). *path gets its path.
int CreateTemporary(const std::string& folder, const std::string& name, std::string* path) {
  const std::string pattern = TemporaryPattern(folder, name);
  if (pattern.empty()) return -1;
  // No signal between the file's creation and its registration.
  sigset_t all = CaughtSignals(), before;
  sigprocmask(SIG_BLOCK, &all, &before);
  g_haveTemporary = 0;
  std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
  const int fd = mkostemp(g_temporary, O_CLOEXEC);
  const int saved = errno;
  if (fd >= 0) {
    *path = g_temporary;
    g_haveTemporary = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return fd;
}

// Unregisters the temporary file at path, when it is the one registered.
void Forget(const std::string& path) {
  if (g_haveTemporary != 0 && path == g_temporary) g_haveTemporary = 0;
}

// Gives the new file fd what the old one at seen had: owner (where the user
// may set it; no error otherwise), then mode, which a change of owner may
// have cut. Without an old file, the usual mode for new files.
void TakeOver(int fd, const struct stat* seen) {
  if (seen == nullptr) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  if (fchown(fd, seen->st_uid, seen->st_gid) != 0 && fchown(fd, -1, seen->st_gid) != 0) {
    // Left to the user's own: a file of someone else's is no error.
  }
  fchmod(fd, seen->st_mode & 07777);
}

// Whether the rename at the end may replace the file seen in folder: a
// sticky folder (/tmp) lets only the file's owner, its own owner or root do
// so, whoever may write the file.
bool MayReplace(const std::string& folder, const struct stat& seen) {
  struct stat where {};
  if (stat(folder.empty() ? "." : folder.c_str(), &where) != 0) return true;
  const uid_t me = geteuid();
  return (where.st_mode & S_ISVTX) == 0 || me == 0 || seen.st_uid == me || where.st_uid == me;
}

// Gives fd the extended attributes of the file at path, its POSIX ACL (kept
// as one) included, so the new file is read by whom the old one was and no
// one else. The security label is the system's to give. False (with errno)
// when one could not be read or set; a file system without them is no error.
bool CopyAttributes(const std::string& path, int fd) {
  constexpr char kAcl[] = "system.posix_acl_access";
  ssize_t size = listxattr(path.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = size == 0 ? 0 : listxattr(path.c_str(), names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  bool acl = false;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    if (std::strncmp(name, "security.", 9) == 0) continue;
    acl = acl || std::strcmp(name, kAcl) == 0;
    ssize_t length = getxattr(path.c_str(), name, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    length = getxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0) {
      return false;
    }
  }
  // Without an ACL of its own the old file was read by its mode alone: one
  // the new file took from its folder's default ACL goes.
  return acl || fremovexattr(fd, kAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

}  // namespace

void PrepareArgumentsAndStreams(int& /*argc*/, char**& /*argv*/) {
  // A write past the limit or into a closed pipe then fails (status 3)
  // instead of killing us; progress into a closed pipe stops the run.
  LetWritesPastTheSizeLimitFail();
  signal(SIGPIPE, SIG_IGN);
}

void CatchStopSignals() {
  for (int signal : kStopSignals) Handle(signal, OnStopSignal);
  ForEachEndingSignal([](int signal) { Handle(signal, EndBySignal); });
}

void StopForBrokenPipe() {
  sigset_t all = CaughtSignals(), before;
  sigprocmask(SIG_BLOCK, &all, &before);
  if (g_stopCause == 0) g_stopCause = static_cast<int>(StopCause::kBrokenPipe);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool StopRequested() {
  return g_stopCause != 0;
}

StopCause WhyStopped() {
  return static_cast<StopCause>(g_stopCause);
}

bool WaitUnlessStopped(double seconds) {
  if (seconds <= 0) return !StopRequested();
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const double whole = std::floor(seconds);
  until.tv_sec += static_cast<time_t>(whole);
  until.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (!StopRequested()) {
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    if (rc != EINTR) break;
  }
  return !StopRequested();
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!temporary_.empty()) {
    Forget(temporary_);
    unlink(temporary_.c_str());
  }
}

bool AtomicFile::Open(const std::string& path) {
  target_ = path;
  struct stat seen {};
  const bool exists = stat(path.c_str(), &seen) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISDIR(seen.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && S_ISBLK(seen.st_mode)) {
    errno = EPERM;  // a disk is never written over
    return false;
  }
  int fd = -1;
  if (exists && !S_ISREG(seen.st_mode)) {
    // A device or a pipe: the names go into it, nothing is replaced.
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else {
    if (!FollowLinks(path, &target_)) return false;
    struct stat reached {};
    if (exists && (lstat(target_.c_str(), &reached) != 0 || reached.st_dev != seen.st_dev ||
                   reached.st_ino != seen.st_ino)) {
      // A link that names no path (as /proc's descriptor links may):
      // nothing to put beside it, so the names are added in place.
      fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    } else if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      return false;  // a file the user may not write is not replaced either
    } else {
      const std::string folder = FolderOf(target_);
      const std::string folderName = folder.empty() ? "./" : folder;
      if (exists && !MayReplace(folder, seen)) {
        refusal_ = "it is another user's file in the sticky folder " + folderName +
                   ", where only its owner may replace it";
        errno = EPERM;
        return false;
      }
      const std::string name = target_.substr(folder.size());
      pattern_ = TemporaryPattern(folder, name);
      fd = pattern_.empty() ? -1 : CreateNameless(folder);
      if (fd < 0 && !pattern_.empty()) {
        pattern_.clear();
        fd = CreateTemporary(folder, name, &temporary_);
      }
      if (fd < 0) {
        refusal_ = "the folder " + folderName + " cannot be written: " + std::strerror(errno);
        return false;
      }
      TakeOver(fd, exists ? &seen : nullptr);
      if (exists && !CopyAttributes(target_, fd)) {
        const int saved = errno;
        refusal_ = std::string(
                       "its extended attributes (its ACL among them) cannot be given "
                       "to the new file: ") +
                   std::strerror(saved);
        close(fd);
        if (!temporary_.empty()) {
          Forget(temporary_);
          unlink(temporary_.c_str());
          temporary_.clear();
        }
        pattern_.clear();
        errno = saved;
        return false;
      }
    }
  }
  if (fd < 0) return false;
  stream_ = StreamOf(fd);
  return stream_ != nullptr;
}

bool AtomicFile::Commit() {
  if (stream_ == nullptr) return false;
  const bool replaces = !temporary_.empty() || !pattern_.empty();
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) &&
            (!replaces || fsync(fileno(stream_)) == 0);
  // The nameless file gets its temporary name only now, whole.
  if (ok && !pattern_.empty()) ok = NameNameless(fileno(stream_), pattern_, &temporary_);
  pattern_.clear();
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok || temporary_.empty()) return ok;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  Forget(temporary_);
  temporary_.clear();
  return true;
}

}  // namespace tieba
