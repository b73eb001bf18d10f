// Start-up of the tool.
#pragma once

namespace tieba {

// Creates the main window, shows it centred on the primary screen and runs the
// event loop until the window is closed; answers the loop's exit code. Only
// the program name is handed on: the tool reads no command line. SIGXFSZ is
// ignored from then on, so a file-size limit fails an export instead of
// ending the program.
int ProgramStart(char* programName);

// The pending-messages hook ProgramStart installs: handles the events that are
// waiting, a click that runs another action included, and returns; never
// waits.
void HandlePendingEvents();

}  // namespace tieba
