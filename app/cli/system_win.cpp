#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "app/cli/atomic_file.h"
#include "app/cli/system.h"
#include "app/cli/utf8_console_win.h"
#include "text/codepage.h"

namespace tieba {
namespace {

// The StopCause of the first event that asked the run to stop.
std::atomic<StopCause> g_stopCause{StopCause::kNone};
// Set by the first event, so that a wait in progress ends at once.
HANDLE g_stopEvent = nullptr;

// The temporary file of the AtomicFile opened last, for the control handler
// to remove: the name is in place before the flag is set.
wchar_t g_temporary[32768];
std::atomic<bool> g_haveTemporary{false};

// Of the few seconds Windows waits after the console's close, logoff or
// shutdown event before it ends the program, the part the run gets to
// finish its page and write the names.
constexpr DWORD kGraceMs = 4000;

// Removes the temporary file; it was opened to be deletable while open, and
// goes with its last handle.
void RemoveTemporary() {
  if (g_haveTemporary.exchange(false)) DeleteFileW(g_temporary);
}

StopCause CauseOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return StopCause::kInterrupt;
    case CTRL_CLOSE_EVENT:
      return StopCause::kHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return StopCause::kTerminate;
    default:
      return StopCause::kNone;
  }
}

// Runs on a thread of its own, which Windows starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  const StopCause cause = CauseOf(event);
  if (cause == StopCause::kNone) return FALSE;
  // The second one ends the program at once, as a second signal does on
  // Linux: no clean-up that could wait on a lock the interrupted thread
  // holds, and a status that cannot be taken for success (the default
  // handling can end it with 0).
  StopCause none = StopCause::kNone;
  if (!g_stopCause.compare_exchange_strong(none, cause)) {
    RemoveTemporary();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(StopStatus(cause)));
    return TRUE;
  }
  if (g_stopEvent != nullptr) SetEvent(g_stopEvent);
  if (cause == StopCause::kInterrupt) return TRUE;
  // Windows ends the program once this returns, or a few seconds after the
  // event if it does not: the run has most of them, and when it is not done
  // by then (a main that returns ends this thread too), the names are lost
  // and the temporary file goes.
  Sleep(kGraceMs);
  RemoveTemporary();
  return TRUE;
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

// The UTF-8 path of what handle opened, links followed ("\\\\?\\C:\\..."); empty
// when the system cannot tell.
std::string FinalPath(HANDLE handle) {
  std::wstring wide(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, wide.data(), 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= 32768) return {};
  return WideToUtf8(std::wstring_view(wide.data(), length));
}

// A stream ("wb") over handle; nullptr (the handle closed) on failure.
std::FILE* StreamOf(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    const int saved = errno;
    _close(fd);
    errno = saved;
  }
  return stream;
}

// Whether the file open at handle goes when its last handle closes.
bool MarkForDeletion(HANDLE handle, bool doomed) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = doomed ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Creates a file of its own beside target, which it is to replace, under a
// name no one else holds (created exclusively, as mkstemp does), and
// registers it for the control handler; INVALID_HANDLE_VALUE (with errno)
// on failure. *path gets its UTF-8 path.
HANDLE CreateTemporary(const std::string& target, std::string* path) {
  const std::size_t cut = target.find_last_of("\\/:") + 1;  // 0 when there is none
  // NTFS and FAT count a name's length in UTF-16 units, 255 at most.
  std::string pattern = target.substr(0, cut) + TemporaryName(target.substr(cut), 255, true);
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
  std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
      pattern[i] = kLetters[letter(random)];
    }
    const std::wstring wide = Utf8ToWide(pattern);
    if (wide.empty() || wide.size() >= std::size(g_temporary)) {
      errno = ENAMETOOLONG;
      return INVALID_HANDLE_VALUE;
    }
    // FILE_SHARE_DELETE: the handler can remove it while it is open.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      // Doomed until Commit: whatever ends the program (TerminateProcess, a
      // crash, Wine killed by a Linux signal) closes the handle and so
      // removes the file. A file system that cannot leaves it to the handler.
      MarkForDeletion(handle, true);
      g_haveTemporary = false;
      wide.copy(g_temporary, wide.size());
      g_temporary[wide.size()] = L'\0';
      g_haveTemporary = true;
      *path = pattern;
      return handle;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    errno = ErrnoOf(error);
    return INVALID_HANDLE_VALUE;
  }
  errno = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// Unregisters the temporary file at path, when it is the one registered.
void Forget(const std::string& path) {
  if (g_haveTemporary && Utf8ToWide(path) == g_temporary) g_haveTemporary = false;
}

}  // namespace

void PrepareArgumentsAndStreams(int& argc, char**& argv) {
  PrepareConsoleStreams();
  UseUtf8Arguments(argc, argv);
}

void CatchStopSignals() {
  if (g_stopEvent == nullptr) g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void StopForBrokenPipe() {
  StopCause none = StopCause::kNone;
  if (g_stopCause.compare_exchange_strong(none, StopCause::kBrokenPipe) && g_stopEvent != nullptr) {
    SetEvent(g_stopEvent);
  }
}

bool StopRequested() {
  return g_stopCause.load() != StopCause::kNone;
}

StopCause WhyStopped() {
  return g_stopCause.load();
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
  if (!temporary_.empty()) {
    Forget(temporary_);
    DeleteFileW(Utf8ToWide(temporary_).c_str());
  }
}

// The folder part of path, with its separator ("./" for a bare name), as
// a refusal names it. FolderPart("a\\b/c.txt") == "a\\b/".
static std::string FolderPart(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? "./" : path.substr(0, separator + 1);
}

bool AtomicFile::Open(const std::string& path) {
  target_ = path;
  const std::wstring wide = Utf8ToWide(path);
  if (wide.empty()) {
    errno = ENOENT;
    return false;
  }
  // Opening tells a file from a device or a pipe, and a file the user may
  // not write from one that may be replaced; it changes nothing.
  const HANDLE existing =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
      errno = ENOENT;
      refusal_ = "the folder " + FolderPart(path) + " cannot be written: " + std::strerror(errno);
      return false;
    }
    if (error != ERROR_FILE_NOT_FOUND) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      const bool folder =
          attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      errno = folder ? EISDIR : ErrnoOf(error);
      return false;
    }
  } else if (GetFileType(existing) != FILE_TYPE_DISK) {
    // NUL, CON, a pipe: the names go into it, nothing is replaced.
    stream_ = StreamOf(existing);
    return stream_ != nullptr;
  } else {
    // A link is followed: the file it leads to is the one replaced.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      target_ = FinalPath(existing);
    }
    CloseHandle(existing);
    if (target_.empty()) {
      errno = ENOENT;
      return false;
    }
  }
  const HANDLE created = CreateTemporary(target_, &temporary_);
  if (created == INVALID_HANDLE_VALUE) {
    refusal_ = "the folder " + FolderPart(target_) + " cannot be written: " + std::strerror(errno);
    return false;
  }
  stream_ = StreamOf(created);
  return stream_ != nullptr;
}

bool AtomicFile::Commit() {
  if (stream_ == nullptr) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) &&
            (temporary_.empty() || FlushFileBuffers(handle) != 0);
  // Kept from now on; should that fail, the rename below fails.
  if (ok && !temporary_.empty()) MarkForDeletion(handle, false);
  if (!ok && errno == 0) errno = ErrnoOf(GetLastError());
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok || temporary_.empty()) return ok;
  if (MoveFileExW(Utf8ToWide(temporary_).c_str(), Utf8ToWide(target_).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  Forget(temporary_);
  temporary_.clear();
  return true;
}

}  // namespace tieba
