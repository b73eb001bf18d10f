// The few things tieba-harvest does differently on Linux and on Windows:
// reading a file whole, Ctrl-C and the waits it cuts short, telling a
// terminal apart, and the output file's create-then-rename (AtomicFile in
// name_output.h). Paths are UTF-8 here; each platform file converts them to
// what its system calls take. console_platform_posix.cpp and
// console_platform_win.cpp each define all of them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tieba {

// Readies the process for the console: on Windows argv becomes UTF-8 (from
// the wide command line) and the standard streams carry bytes unchanged;
// on Linux output past a file-size limit becomes a failed write instead of
// a death. Called first thing in main. PrepareConsole(argc, argv);
void PrepareConsole(int& argc, char**& argv);

// The whole of the file at path ("-": standard input, read in binary);
// nullopt, with errno set, when it cannot be read: a missing file (ENOENT),
// a folder (EISDIR), a file past 16 MiB (EFBIG).
// ReadWholeFile("list.txt") -> "http://h/p/1\nhttp://h/p/2\n".
std::optional<std::string> ReadWholeFile(const std::string& path);

// From now on the first Ctrl-C only sets the stop flag (and ends a
// WaitUnlessStopped early); a second one ends the program at once.
// CatchInterrupts(); ... if (StopRequested()) break;
void CatchInterrupts();

// Whether Ctrl-C came since CatchInterrupts. StopRequested() -> false.
bool StopRequested();

// Sleeps for seconds (0 or less: not at all); false when Ctrl-C came before
// or during the wait. WaitUnlessStopped(1.5) -> true after 1.5 s.
bool WaitUnlessStopped(double seconds);

// Whether stream is an interactive terminal (on Windows a console; never a
// file, a pipe or the null device). IsTerminal(stderr) -> false in a pipe.
bool IsTerminal(std::FILE* stream);

}  // namespace tieba
