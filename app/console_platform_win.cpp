#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <random>

#include "app/console_platform.h"
#include "app/name_output.h"
#include "app/windows_console.h"

namespace tieba {
namespace {

constexpr std::size_t kMostBytes = 16u << 20;

std::atomic<bool> g_stopRequested{false};
// Set by the first Ctrl-C, so that a wait in progress ends at once.
HANDLE g_stopEvent = nullptr;

// The status of a program ended by Ctrl-C, as a shell reports one that
// SIGINT ended.
constexpr UINT kEndedByCtrlC = 130;

// Runs on a thread of its own, which Windows starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second one ends the program at once, as SIGINT's default does: no
  // clean-up that could wait on a lock the interrupted thread holds, and a
  // status that cannot be taken for success (the default handling can end
  // it with 0).
  if (g_stopRequested.exchange(true)) {
    TerminateProcess(GetCurrentProcess(), kEndedByCtrlC);
    return TRUE;
  }
  if (g_stopEvent != nullptr) SetEvent(g_stopEvent);
  return TRUE;
}

// UTF-8 to UTF-16 for the wide file functions; empty when path is not UTF-8.
std::wstring Wide(const std::string& path) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      wide.data(), length);
  return wide;
}

// errno for the system's last error, as the C library would set it.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

}  // namespace

void PrepareConsole(int& argc, char**& argv) {
  PrepareConsoleStreams();
  UseUtf8Arguments(argc, argv);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = 0;
  if (path == "-") {
    _setmode(0, _O_BINARY);
  } else {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
      errno = ENOENT;
      return std::nullopt;
    }
    // The C library answers a folder with "permission denied"; say what it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return std::nullopt;
    }
    fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const int got = _read(fd, buffer, sizeof buffer);
    if (got <= 0 || content.size() + static_cast<std::size_t>(got) > kMostBytes) {
      const int saved = got == 0 ? 0 : got < 0 ? errno : EFBIG;
      if (fd != 0) _close(fd);
      if (saved == 0) return content;
      errno = saved;
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

void CatchInterrupts() {
  if (g_stopEvent == nullptr) g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() {
  return g_stopRequested.load();
}

bool WaitUnlessStopped(double seconds) {
  if (seconds <= 0 || StopRequested()) return !StopRequested();
  const auto milliseconds = static_cast<DWORD>(std::ceil(seconds * 1000));
  if (g_stopEvent != nullptr) {
    WaitForSingleObject(g_stopEvent, milliseconds);
  } else {
    Sleep(milliseconds);
  }
  return !StopRequested();
}

bool IsTerminal(std::FILE* stream) {
  // _isatty also says yes for NUL; a console is what shows the status line.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!temporary_.empty()) DeleteFileW(Wide(temporary_).c_str());
}

bool AtomicFile::Open(const std::string& path) {
  target_ = path;
  if (Wide(path).empty()) {
    errno = ENOENT;
    return false;
  }
  // A name no one else holds, created exclusively, as mkstemp does.
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
  std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = path + ".partial-";
    for (int i = 0; i < 6; ++i) candidate += kLetters[letter(random)];
    const HANDLE handle = CreateFileW(Wide(candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      errno = ErrnoOf(error);
      return false;
    }
    temporary_ = candidate;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return false;
    }
    stream_ = _fdopen(fd, "wb");
    if (stream_ == nullptr) {
      const int saved = errno;
      _close(fd);
      errno = saved;
      return false;
    }
    return true;
  }
  errno = EEXIST;
  return false;
}

bool AtomicFile::Commit() {
  if (stream_ == nullptr) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && FlushFileBuffers(handle) != 0;
  if (!ok && errno == 0) errno = ErrnoOf(GetLastError());
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok) return false;
  if (MoveFileExW(Wide(temporary_).c_str(), Wide(target_).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace tieba
