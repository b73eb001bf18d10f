// Files as the window's export and the command line both need them: a new
// file created and filled in one go, a file read whole, and on Linux writes
// past a file-size limit failing instead of ending the program. Paths are
// UTF-8 on every system; files_posix.cpp and files_win.cpp each define all
// of it for their system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tieba {

enum class CreateOutcome {
  kCreated,    // the file is new and holds content exactly
  kNameTaken,  // a file of that name exists; nothing was touched
  kFailed,     // it could not be created or filled; nothing is left behind
};

// Creates the file at path only when nothing of that name exists yet,
// writes content to it exactly and closes it. A file it created but could not
// fill is removed again. On kFailed, *reason says why (UTF-8, in the
// system's words). CreateNewFile("/tmp/a.TXT", "x", &why) == kCreated.
CreateOutcome CreateNewFile(const std::string& path, std::string_view content, std::string* reason);

// The system's words for "the file exists", for a caller that found no free
// name. NameTakenReason() == "File exists" on Linux.
std::string NameTakenReason();

// How much ReadWholeFile reads at most, unless told otherwise: 16 MiB.
inline constexpr std::size_t kMostReadBytes = std::size_t{16} << 20;

// The whole of the file at path ("-": standard input, read in binary);
// nullopt, with errno set, when it cannot be read: a missing file (ENOENT),
// a folder (EISDIR), a file past most bytes (EFBIG).
// ReadWholeFile("list.txt") -> "http://h/p/1\nhttp://h/p/2\n".
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t most = kMostReadBytes);

#ifndef _WIN32
// Ignores SIGXFSZ from now on, so that a write past the file-size limit
// fails with EFBIG, which the caller reports (and cleans up after), instead
// of the signal ending the program with its results unwritten.
// LetWritesPastTheSizeLimitFail(); then write() -> -1, errno EFBIG.
void LetWritesPastTheSizeLimitFail();
#endif

}  // namespace tieba
