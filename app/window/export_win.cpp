// The export's platform part on Windows: the user's Desktop known folder
// (the file itself is created by app/files). Paths are UTF-8 above this
// file and UTF-16 below it.
#include <shlobj.h>
#include <windows.h>

#include <cwchar>

#include "app/window/export.h"
#include "app/window/export_seam.h"
#include "text/codepage.h"

namespace tieba {

namespace {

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

}  // namespace

namespace export_seam {

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace export_seam

std::string ExportFolder() {
  // Only a desktop that is not there at all sends the file home; one that
  // exists but cannot take it makes the export fail visibly.
  const std::wstring desktop = KnownFolder(FOLDERID_Desktop);
  if (!desktop.empty() && FolderExists(desktop)) return WideToUtf8(desktop);
  std::wstring home = KnownFolder(FOLDERID_Profile);
  if (home.empty()) {
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE")) home = profile;
  }
  return WideToUtf8(home);
}

}  // namespace tieba
