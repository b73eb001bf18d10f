// Writing the results box to a new file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace tieba {

// The lowest and highest number an export file name carries.
inline constexpr int kExportNumberMin = 11111;
inline constexpr int kExportNumberMax = 22222;

// The program's one random source for export numbers. Reseed draws its seed
// from the millisecond tick count and a count of reseeds, so two reseeds within
// the same millisecond still differ.
void ReseedExportNumbers();
// The next number from kExportNumberMin to kExportNumberMax, both included.
int NextExportNumber();

// "获取结果" + n + ".TXT", in UTF-8 as the file system takes it.
std::string ExportFileName(int n);

// How one attempt to write an export file went.
struct ExportOutcome {
  bool ok = false;
  // The path written, or the last one tried (UTF-8).
  std::string path;
  // Why it failed; empty on success (UTF-8, as the C library words it).
  std::string reason;
};

// Creates a new file in folder under ExportFileName(NextExportNumber()) and
// writes content to it exactly. An existing file is never replaced: a number
// that is taken makes it draw another, a bounded number of times. A file it
// created but could not fill is removed again. Does not reseed.
ExportOutcome WriteExportFile(const std::string& folder, std::string_view content);

// The folder exports go to: the desktop folder of the user running the tool,
// or the home folder when there is no desktop folder.
std::string ExportFolder();

// The message the user gets for a failed export, as a code page 936 text.
Text ExportFailureMessage(const ExportOutcome& result);

}  // namespace tieba
