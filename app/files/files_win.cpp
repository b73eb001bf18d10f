// Paths are UTF-8 above this file and UTF-16 below it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "app/files/files.h"
#include "text/codepage.h"

namespace tieba {
namespace {

// The system's words for error, without the line break it ends them with.
std::string ErrorText(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // FormatMessageW allocates the buffer itself and hands back a pointer to it through message.
  // That buffer is freed with LocalFree whenever a pointer came back, whether or not it held text.
  std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : L"";
  if (message != nullptr) LocalFree(message);
  // Trailing spaces go along with the line break. A message that trims to nothing falls back to
  // "error " and the number.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(error);
  return WideToUtf8(text);
}

// Writes all of content to file; GetLastError() tells why when it answers
// false.
bool WriteAll(HANDLE file, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // WriteFile takes a DWORD count, so content goes out in pieces of at most 1 GiB each. For
    // example, 3 GiB of content takes three calls.
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr)) return false;
    // A call that succeeds but takes no bytes would loop forever. It becomes a failure with an
    // error code that ErrorText can word.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += written;
    left -= written;
  }
  return true;
}

}  // namespace

CreateOutcome CreateNewFile(const std::string& path, std::string_view content,
                            std::string* reason) {
  const std::wstring wide = Utf8ToWide(path);
  // An empty wide path is reported as an invalid name before any file call is made.
  if (wide.empty()) {
    *reason = ErrorText(ERROR_INVALID_NAME);
    return CreateOutcome::kFailed;
  }
  // CREATE_NEW fails when the name exists. Both "exists" codes map to kNameTaken, as EEXIST does
  // on POSIX.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return CreateOutcome::kNameTaken;
    }
    *reason = ErrorText(error);
    return CreateOutcome::kFailed;
  }
  bool written = WriteAll(file, content);
  DWORD error = written ? 0 : GetLastError();
  // As on POSIX, a close error matters only if the writing succeeded. Either way, the unfinished
  // file is deleted.
  if (!CloseHandle(file) && written) {
    written = false;
    error = GetLastError();
  }
  if (!written) {
    DeleteFileW(wide.c_str());
    *reason = ErrorText(error);
    return CreateOutcome::kFailed;
  }
  return CreateOutcome::kCreated;
}

std::string NameTakenReason() {
  return ErrorText(ERROR_FILE_EXISTS);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t most) {
  int fd = 0;
  if (path == "-") {
    // Descriptor 0 is standard input. Binary mode keeps CR LF pairs exactly as they arrive.
    _setmode(0, _O_BINARY);
  } else {
    const std::wstring wide = Utf8ToWide(path);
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
    // _O_NOINHERIT keeps the descriptor out of child processes.
    fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const int got = _read(fd, buffer, sizeof buffer);
    // The limit is checked before appending, so content stays within most, and reading past it
    // answers EFBIG.
    if (got <= 0 || content.size() + static_cast<std::size_t>(got) > most) {
      const int saved = got == 0 ? 0 : got < 0 ? errno : EFBIG;
      // Standard input (descriptor 0) is left open.
      if (fd != 0) _close(fd);
      if (saved == 0) return content;
      errno = saved;
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace tieba
