// What the export needs from the platform, below the one export routine
// (app/window/export.h): creating a new file exclusively and writing it
// (app/files), and the folder exports go to, which export_posix.cpp and
// export_win.cpp find.
#pragma once

#include <string>
#include <string_view>

#include "app/files/files.h"

namespace tieba::export_seam {

// Creating the export file exclusively: CreateNewFile and NameTakenReason
// of app/files/files.h.
using ::tieba::CreateNewFile;
using ::tieba::CreateOutcome;
using ::tieba::NameTakenReason;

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
