// Start-up of the tool.
#pragma once

namespace tieba {

// Creates the main window, shows it centred on the primary screen and runs the
// event loop until the window is closed; answers the loop's exit code. Only
// the program name is handed on: the tool reads no command line.
int ProgramStart(char* programName);

// Keeps freed page-sized blocks for reuse instead of handing them back to the
// system at once. A harvest rewrites every page once per name found; without
// this each rewrite lands on fresh memory and costs page faults. Called first
// thing by both programs.
void KeepFreedMemoryForReuse();

// The pending-messages hook ProgramStart installs: handles the events that are
// waiting, a click that runs another action included, and returns; never
// waits.
void HandlePendingEvents();

}  // namespace tieba
