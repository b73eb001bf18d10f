// The export's platform part on Windows: CreateFileW with CREATE_NEW, and the
// user's Desktop known folder. Paths are UTF-8 above this file and UTF-16
// below it.
#include <shlobj.h>
#include <windows.h>

#include <cwchar>
#include <limits>

#include "app/window/export.h"
#include "app/window/export_seam.h"
#include "text/codepage.h"

namespace tieba {

namespace {

std::string Utf8Of(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The UTF-16 path of a UTF-8 one; empty when path is not valid UTF-8.
std::wstring WidePath(const std::string& path) {
  if (path.empty() || path.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::wstring();
  }
  const int size = static_cast<int>(path.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
  return wide;
}

// The system's words for error, without the line break it ends them with.
std::string ErrorText(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : L"";
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(error);
  return Utf8Of(text);
}

// The path of a known folder, or "" when the system has none.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) folder = path;
  CoTaskMemFree(path);
  return folder;
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes all of content to file; GetLastError() tells why when it answers
// false.
bool WriteAll(HANDLE file, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr)) return false;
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

namespace export_seam {

CreateOutcome CreateNewFile(const std::string& path, std::string_view content,
                            std::string* reason) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) {
    *reason = ErrorText(ERROR_INVALID_NAME);
    return CreateOutcome::kFailed;
  }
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

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace export_seam

std::string ExportFolder() {
  // Only a desktop that is not there at all sends the file home; one that
  // exists but cannot take it makes the export fail visibly.
  const std::wstring desktop = KnownFolder(FOLDERID_Desktop);
  if (!desktop.empty() && FolderExists(desktop)) return Utf8Of(desktop);
  std::wstring home = KnownFolder(FOLDERID_Profile);
  if (home.empty()) {
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE")) home = profile;
  }
  return Utf8Of(home);
}

}  // namespace tieba
