// The few things tieba-harvest does differently on Linux and on Windows:
// its arguments and standard streams, stop signals and the waits they cut
// short, telling a terminal apart, and the output file's create-then-rename
// (AtomicFile in atomic_file.h; files are read whole by app/files). Paths are UTF-8 here; each
// platform file converts them to what its system calls take. system_posix.cpp and system_win.cpp
// each define all of them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tieba {

// Readies the arguments and the standard streams: on Windows argv becomes
// UTF-8 (from the wide command line) and the standard streams carry bytes
// unchanged; on Linux output past a file-size limit or into a closed pipe
// becomes a failed write instead of a death. Called first thing in main.
// PrepareArgumentsAndStreams(argc, argv);
void PrepareArgumentsAndStreams(int& argc, char**& argv);

// Why a run was asked to stop: the first of Ctrl-C (SIGINT; Ctrl-Break on
// Windows), a hang-up (SIGHUP; the console window closed), a request to end
// (SIGTERM; logoff or shutdown) or progress lines going into a closed pipe.
enum class StopCause { kNone, kInterrupt, kHangUp, kTerminate, kBrokenPipe };

// The exit status of a run stopped for cause: 128 + the number of the
// matching signal, as a shell reports a program that signal ended, on
// Windows too. StopStatus(StopCause::kTerminate) == 143.
constexpr int StopStatus(StopCause cause) {
  switch (cause) {
    case StopCause::kHangUp:
      return 129;
    case StopCause::kTerminate:
      return 143;
    case StopCause::kBrokenPipe:
      return 141;
    default:
      return 130;
  }
}

// From now on the first Ctrl-C, SIGTERM or SIGHUP (on Windows: Ctrl-C,
// Ctrl-Break, the console's close, logoff and shutdown events) only asks the
// run to stop (and ends a WaitUnlessStopped early); a second one ends the
// program at once, as does any signal that ends it otherwise, and removes
// the temporary file of an AtomicFile first. On Windows the close, logoff
// and shutdown events end the program a few seconds later whatever it does,
// the time the system gives: the run has until then to write its names.
// CatchStopSignals(); ... if (StopRequested()) break;
void CatchStopSignals();

// Asks the run to stop as a first Ctrl-C does, for progress lines that went
// into a closed pipe (when no other cause came first). StopForBrokenPipe();
void StopForBrokenPipe();

// Whether the run was asked to stop since CatchStopSignals. StopRequested() -> false.
bool StopRequested();

// What asked the run to stop; kNone while nothing did. WhyStopped() -> StopCause::kInterrupt.
StopCause WhyStopped();

// Sleeps for seconds (0 or less: not at all); false when Ctrl-C came before
// or during the wait. WaitUnlessStopped(1.5) -> true after 1.5 s.
bool WaitUnlessStopped(double seconds);

// Whether stream is an interactive terminal (on Windows a console; never a
// file, a pipe or the null device). IsTerminal(stderr) -> false in a pipe.
bool IsTerminal(std::FILE* stream);

}  // namespace tieba
