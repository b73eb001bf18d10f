// window_driver.exe: runs tieba-harvester.exe and works its window from
// outside the process, as a person at the keyboard would, through the real
// controls: the address and the page count typed in (WM_SETTEXT), the "@"
// check box, the start and export buttons clicked (BM_CLICK, posted, so that
// a click that runs a whole harvest never blocks the driver), a message box
// read and answered with its OK button. Then it closes the window and waits
// for the program to end.
//
//   window_driver EXE [--keys] [--address TEXT] [--pages N] [--at]
//                     [--export-to PATH] [--settle-ms N] [--hold-ms N]
//
// --keys first works the keyboard (SendInput, to whatever window has the
// focus, as a person at the keyboard): it notes which control has the focus
// once the window shows, types "x" without a click, then presses Tab and
// Shift+Tab once round all the controls each way and notes where the focus
// went after each press.
// --export-to clicks export after the run, waits for the new file in the
// user's Desktop known folder and moves its bytes to PATH, so no file is left
// on the Desktop. --hold-ms keeps the window open that long after the run (for
// a screenshot). A run has ended when the results box has not changed for
// --settle-ms (default 1500) or a message box is open.
//
// Standard output gets one "key: value" line per fact, in UTF-8:
//   shown-ms       CreateProcess until the main window is visible
//   rect           the window's rectangle on the screen: left top width height
//   focus          (--keys) the layout key of the control with the focus at
//                  first ("none" for no control of the window)
//   typed          (--keys) the address box's text after "x" was typed
//   tab-walk       (--keys) the focus at first and after each Tab, by key
//   shift-tab-walk (--keys) the same for Shift+Tab
//   checked        the check box's state after the clicks (0 or 1)
//   run-ms         start clicked until the results box last changed
//   results-lines  lines in the results box after the run
//   box            the text of a message box (CR and LF written as \r, \n),
//   box-caption    and its caption
//   export         the export file's path on the Desktop, export-bytes its size
//   exit-code      the program's exit status after WM_CLOSE
// The driver's own status is 0 when every step could be taken, 1 when one
// timed out or failed (the reason goes to standard error; the program is
// then ended).
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/win32/win32_window.h"
#include "app/window/window_description.h"
#include "text/codepage.h"

namespace {

using tieba::Control;

constexpr wchar_t kMainClass[] = L"TiebaHarvesterMainWindow";
constexpr DWORD kShowTimeoutMs = 30000;
constexpr DWORD kRunTimeoutMs = 120000;
constexpr DWORD kStepTimeoutMs = 10000;
constexpr UINT kSendTimeoutMs = 5000;
// How long a key press may take to move the focus; a press that moves
// nothing costs this much.
constexpr DWORD kKeyTimeoutMs = 2000;

struct Options {
  std::wstring exe;
  bool keys = false;
  std::optional<std::wstring> address;
  std::optional<std::wstring> pages;
  bool at = false;
  std::optional<std::wstring> exportTo;
  DWORD settleMs = 1500;
  DWORD holdMs = 0;
};

// Bytes straight to the handle: no text-mode translation of line ends.
void Write(DWORD handle, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(handle), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Fact(const std::string& key, const std::string& value) {
  Write(STD_OUTPUT_HANDLE, key + ": " + value + "\n");
}

void Fact(const std::string& key, const std::wstring& value) {
  std::string escaped;
  for (char c : tieba::WideToUtf8(value)) {
    if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  Fact(key, escaped);
}

bool Fail(const std::string& why) {
  Write(STD_ERROR_HANDLE, "window_driver: " + why + "\n");
  return false;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

std::string Whole(double ms) {
  return std::to_string(static_cast<long long>(ms + 0.5));
}

// Calls until() every few milliseconds until it answers true or timeoutMs
// passes; answers whether it did.
template <typename Until>
bool WaitFor(DWORD timeoutMs, Until until) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (until()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(5);
  }
}

struct WindowSearch {
  const wchar_t* windowClass;
  std::vector<HWND> found;
};

BOOL CALLBACK NoteWindowOfClass(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (IsWindowVisible(window) && lstrcmpiW(name, search->windowClass) == 0) {
    search->found.push_back(window);
  }
  return TRUE;
}

// The visible top-level windows of one thread with the given class.
std::vector<HWND> ThreadWindows(DWORD thread, const wchar_t* windowClass) {
  WindowSearch search{windowClass, {}};
  EnumThreadWindows(thread, &NoteWindowOfClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A window's text through the window's own thread (WM_GETTEXT), or nothing
// when the thread does not answer in time.
std::optional<std::wstring> TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return std::nullopt;
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return std::nullopt;
  }
  text.resize(std::min<std::size_t>(copied, length));
  return text;
}

bool SetText(HWND window, const std::wstring& text) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) != 0 &&
         result == TRUE;
}

std::optional<LRESULT> Ask(HWND window, UINT message) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

BOOL CALLBACK NoteStaticText(HWND child, LPARAM data) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, L"Static") == 0) {
    if (auto text = TextOf(child); text && !text->empty()) {
      *reinterpret_cast<std::wstring*>(data) = *text;
    }
  }
  return TRUE;
}

// Reads the open message box (its text is the static control that is not the
// icon), notes it and presses OK; answers once the box is gone.
bool AnswerBox(HWND box) {
  std::wstring text;
  EnumChildWindows(box, &NoteStaticText, reinterpret_cast<LPARAM>(&text));
  Fact("box", text);
  Fact("box-caption", TextOf(box).value_or(L""));
  HWND ok = GetDlgItem(box, IDOK);
  if (ok == nullptr) return Fail("the message box has no OK button");
  PostMessageW(ok, BM_CLICK, 0, 0);
  if (!WaitFor(kStepTimeoutMs, [&] { return !IsWindow(box) || !IsWindowVisible(box); })) {
    return Fail("the message box stayed open after OK");
  }
  return true;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// The export files in folder: 获取结果<n>.TXT.
std::set<std::wstring> ExportFiles(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\获取结果*.TXT").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The whole file, once its writer has closed it (it is written with no
// sharing, so opening it fails until then).
std::optional<std::string> ReadClosedFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  return CloseHandle(file) && ok;
}

// Presses key, with Shift held when shift is set, on the keyboard: the keys
// go to whichever window has the focus.
void PressKey(WORD key, bool shift) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD code, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

class Driver {
 public:
  explicit Driver(const Options& options) : options_(options) {}
  ~Driver() {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  bool Run() { return Start() && Keys() && Fill() && Harvest() && Export() && Hold() && Close(); }

 private:
  HWND Part(Control part) const { return GetDlgItem(main_, tieba::Win32MainWindow::IdOf(part)); }

  // The first message box the program shows, if one is open.
  HWND OpenBox() const {
    const std::vector<HWND> boxes = ThreadWindows(process_.dwThreadId, L"#32770");
    return boxes.empty() ? nullptr : boxes.front();
  }

  bool Start() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + options_.exe + L"\"";
    const LARGE_INTEGER before = Now();
    if (!CreateProcessW(options_.exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process_)) {
      return Fail("cannot start the program (error " + std::to_string(GetLastError()) + ")");
    }
    // The process's first thread runs WinMain, so it owns the window.
    bool ended = false;
    const bool shown = WaitFor(kShowTimeoutMs, [&] {
      const std::vector<HWND> windows = ThreadWindows(process_.dwThreadId, kMainClass);
      if (!windows.empty()) {
        main_ = windows.front();
        return true;
      }
      ended = WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
      return ended;
    });
    if (ended) {
      DWORD code = 0;
      GetExitCodeProcess(process_.hProcess, &code);
      return Fail("the program ended with status " + std::to_string(code) +
                  " before its window showed");
    }
    if (!shown) return Fail("no main window within " + std::to_string(kShowTimeoutMs) + " ms");
    Fact("shown-ms", Whole(Milliseconds(before, Now())));
    RECT r;
    GetWindowRect(main_, &r);
    Fact("rect", std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                     std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    return true;
  }

  // The layout key of the control of the main window that has the focus in
  // the program's window thread, "none" for none.
  std::string FocusKey() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(process_.dwThreadId, &info)) {
      for (const tieba::ControlDescription& place : tieba::kWindowControls) {
        if (info.hwndFocus == Part(place.control)) return place.key;
      }
    }
    return "none";
  }

  // Presses Tab (or Shift+Tab) n times; answers the focus at first and after
  // each press, blank-separated.
  std::string Walk(bool shift, int n) const {
    std::string walk = FocusKey();
    for (int i = 0; i < n; ++i) {
      const std::string before = FocusKey();
      PressKey(VK_TAB, shift);
      WaitFor(kKeyTimeoutMs, [&] { return FocusKey() != before; });
      walk += " " + FocusKey();
    }
    return walk;
  }

  bool Keys() {
    if (!options_.keys) return true;
    WaitFor(kStepTimeoutMs, [&] { return FocusKey() != "none"; });
    Fact("focus", FocusKey());
    HWND address = Part(Control::kAddress);
    const std::wstring before = TextOf(address).value_or(L"");
    PressKey('X', false);
    WaitFor(kKeyTimeoutMs, [&] { return TextOf(address).value_or(L"") != before; });
    Fact("typed", TextOf(address).value_or(L""));
    // Seven controls take the focus: seven presses go once round.
    Fact("tab-walk", Walk(false, 7));
    Fact("shift-tab-walk", Walk(true, 7));
    return true;
  }

  bool Fill() {
    if (options_.address && !SetText(Part(Control::kAddress), *options_.address)) {
      return Fail("the address box took no text");
    }
    if (options_.pages && !SetText(Part(Control::kPageCount), *options_.pages)) {
      return Fail("the page-count box took no text");
    }
    HWND box = Part(Control::kAtPrefix);
    if (options_.at) {
      PostMessageW(box, BM_CLICK, 0, 0);
      if (!WaitFor(kStepTimeoutMs, [&] { return Ask(box, BM_GETCHECK) == BST_CHECKED; })) {
        return Fail("the check box did not become checked");
      }
    }
    Fact("checked", Ask(box, BM_GETCHECK) == BST_CHECKED ? "1" : "0");
    return true;
  }

  // Clicks start and waits until the results box has settled or a box opens.
  bool Harvest() {
    HWND results = Part(Control::kResults);
    std::wstring last = TextOf(results).value_or(L"");
    const LARGE_INTEGER clicked = Now();
    PostMessageW(Part(Control::kStart), BM_CLICK, 0, 0);
    LARGE_INTEGER changed = clicked;
    ULONGLONG quietSince = GetTickCount64();
    HWND box = nullptr;
    const bool ended = WaitFor(kRunTimeoutMs, [&] {
      if ((box = OpenBox()) != nullptr) return true;
      const std::optional<std::wstring> now = TextOf(results);
      // A window that does not answer is busy, not quiet.
      if (!now) {
        quietSince = GetTickCount64();
        return false;
      }
      if (*now != last) {
        last = *now;
        changed = Now();
        quietSince = GetTickCount64();
      }
      return GetTickCount64() - quietSince >= options_.settleMs;
    });
    if (!ended) return Fail("the run did not end within " + std::to_string(kRunTimeoutMs) + " ms");
    Fact("run-ms", Whole(Milliseconds(clicked, changed)));
    if (box != nullptr && !AnswerBox(box)) return false;
    const std::wstring text = TextOf(results).value_or(L"");
    Fact("results-lines", std::to_string(std::count(text.begin(), text.end(), L'\n')));
    return true;
  }

  bool Export() {
    if (!options_.exportTo) return true;
    const std::wstring desktop = KnownFolder(FOLDERID_Desktop);
    if (desktop.empty()) return Fail("no Desktop known folder");
    const std::set<std::wstring> before = ExportFiles(desktop);
    PostMessageW(Part(Control::kExport), BM_CLICK, 0, 0);
    std::wstring path;
    std::optional<std::string> bytes;
    HWND box = nullptr;
    const bool done = WaitFor(kStepTimeoutMs, [&] {
      if ((box = OpenBox()) != nullptr) return true;
      std::vector<std::wstring> added;
      for (const std::wstring& name : ExportFiles(desktop)) {
        if (!before.contains(name)) added.push_back(name);
      }
      if (added.size() != 1) return false;
      path = desktop + L"\\" + added.front();
      bytes = ReadClosedFile(path);
      return bytes.has_value();
    });
    if (!done) return Fail("no new export file on the Desktop");
    if (box != nullptr) return AnswerBox(box);
    Fact("export", path);
    Fact("export-bytes", std::to_string(bytes->size()));
    if (!WriteNewFile(*options_.exportTo, *bytes)) return Fail("cannot write the export copy");
    if (!DeleteFileW(path.c_str())) return Fail("cannot remove the export file");
    return true;
  }

  bool Hold() {
    if (options_.holdMs > 0) Sleep(options_.holdMs);
    return true;
  }

  bool Close() {
    PostMessageW(main_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, kStepTimeoutMs) != WAIT_OBJECT_0) {
      return Fail("the program did not end after WM_CLOSE");
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    Fact("exit-code", std::to_string(code));
    return true;
  }

  const Options& options_;
  PROCESS_INFORMATION process_ = {};
  HWND main_ = nullptr;
};

std::optional<Options> ReadOptions() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return std::nullopt;
  std::vector<std::wstring> a(args + 1, args + count);
  LocalFree(args);
  Options options;
  auto number = [](const std::wstring& text) {
    return static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool hasValue = i + 1 < a.size();
    if (a[i] == L"--at") {
      options.at = true;
    } else if (a[i] == L"--keys") {
      options.keys = true;
    } else if (a[i] == L"--address" && hasValue) {
      options.address = a[++i];
    } else if (a[i] == L"--pages" && hasValue) {
      options.pages = a[++i];
    } else if (a[i] == L"--export-to" && hasValue) {
      options.exportTo = a[++i];
    } else if (a[i] == L"--settle-ms" && hasValue) {
      options.settleMs = number(a[++i]);
    } else if (a[i] == L"--hold-ms" && hasValue) {
      options.holdMs = number(a[++i]);
    } else if (options.exe.empty() && !a[i].starts_with(L"--")) {
      options.exe = a[i];
    } else {
      return std::nullopt;
    }
  }
  if (options.exe.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main() {
  const std::optional<Options> options = ReadOptions();
  if (!options) {
    Write(STD_ERROR_HANDLE,
          "usage: window_driver EXE [--keys] [--address TEXT] [--pages N] [--at]\n"
          "                         [--export-to PATH] [--settle-ms N] [--hold-ms N]\n");
    return 2;
  }
  Driver driver(*options);
  return driver.Run() ? 0 : 1;
}
