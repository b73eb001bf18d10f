/*
 * Converts the program's arguments to UTF-8 from the wide command line and puts the standard
 * streams in binary mode, switching a console's output code page to UTF-8. The earlier code page
 * is kept in one global and put back both by an atexit hook and by a console control handler,
 * which then lets the default handling end the program.
 */
#include "app/cli/utf8_console_win.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace tieba {

namespace {

// The console output code page found at start; 0 while unchanged.
UINT g_savedOutputCodePage = 0;

void RestoreOutputCodePage() {
  if (g_savedOutputCodePage != 0) SetConsoleOutputCP(g_savedOutputCodePage);
}

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
  RestoreOutputCodePage();
  return FALSE;  // the default handling ends the program
}

bool IsConsole(FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void UseUtf8Arguments(int& argc, char**& argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  // Kept for the whole run: argv points into them.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

void PrepareConsoleStreams() {
  // Decided before _setmode; a file or pipe only gets binary mode, never a code page change.
  const bool console = IsConsole(stdout) || IsConsole(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (!console) return;
  const UINT previous = GetConsoleOutputCP();
  // 0 is a failed query; CP_UTF8 needs no switch and nothing to restore.
  if (previous == 0 || previous == CP_UTF8) return;
  if (SetConsoleOutputCP(CP_UTF8) == 0) return;
  // Saved only after the switch succeeds, so a restore never sets a page that was not left.
  g_savedOutputCodePage = previous;
  std::atexit(RestoreOutputCodePage);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace tieba
