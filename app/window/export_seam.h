// What the export needs from the platform, below the one export routine
// (app/export.h): creating a new file exclusively and writing it, and the
// folder exports go to. export_posix.cpp and export_win.cpp implement it.
#pragma once

#include <string>
#include <string_view>

namespace tieba::export_seam {

enum class CreateOutcome {
  kCreated,    // the file is new and holds content exactly
  kNameTaken,  // a file of that name exists; nothing was touched
  kFailed,     // it could not be created or filled; nothing is left behind
};

// Creates the file at path (UTF-8) only when nothing of that name exists yet,
// writes content to it exactly and closes it. A file it created but could not
// fill is removed again. On kFailed, *reason says why (UTF-8, in the
// platform's words). CreateNewFile("/tmp/a.TXT", "x", &why) == kCreated.
CreateOutcome CreateNewFile(const std::string& path, std::string_view content, std::string* reason);

// The platform's words for "the file exists", for an export that found no
// free name.
std::string NameTakenReason();

// True for a character that ends a folder path (POSIX '/', Windows also '\').
bool IsPathSeparator(char c);
// The separator put between a folder and a file name.
inline constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace tieba::export_seam
