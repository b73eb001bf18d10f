// tieba-harvest's console on Windows: its arguments as UTF-8 and standard
// streams that carry exactly the bytes the program writes, as on Linux.
#pragma once

namespace tieba {

// Replaces argc and argv with the program's arguments in UTF-8, read from the
// wide command line (the char argv Windows hands a program holds them in the
// ANSI code page, which loses every character it has no code for). The new
// argv lives until the program ends; when the wide command line cannot be
// read, argc and argv stay as they are.
// UseUtf8Arguments(argc, argv);  // argv[1]: "http://127.0.0.1/p/\xe4\xb8\xad"
void UseUtf8Arguments(int& argc, char**& argv);

// Puts standard output and standard error in binary mode, so that "\n" stays
// one byte and --raw bytes pass untouched, and switches a console among them
// to UTF-8 output for as long as the program runs (the previous code page is
// put back on exit and on Ctrl+C or the console closing).
// PrepareConsoleStreams();  // then fwrite UTF-8 as on Linux
void PrepareConsoleStreams();

}  // namespace tieba
