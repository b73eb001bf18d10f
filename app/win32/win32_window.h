// The tool's one window as a native Win32 window, and the window operations
// over it. Its controls are made as app/window/window_description.h describes
// them, as for the Qt window.
#pragma once

#include <windows.h>

#include <array>
#include <iterator>
#include <string>

#include "app/window/actions.h"
#include "app/window/message_box_hook.h"
#include "app/window/window_description.h"
#include "app/window/window_ops.h"

namespace tieba {

// What the start button runs: OnStartClicked in the program, something of
// their own in tests.
using StartAction = WindowAction;

// The main window: outer size kWindowOuterWidth x kWindowOuterHeight, a fixed
// single frame with the system menu and a minimise button, a black client
// area, the controls where kWindowControls puts them (each with the control id
// IdOf(part)). The buttons run the start action, OnExportClicked and
// OnClearClicked over a Win32WindowOps of this window. The keyboard works it
// as a dialog box: Tab and Shift+Tab walk the seven controls that take the
// focus in layout order (the results box included, which keeps Enter as a line
// key of its own and ignores Escape), and whenever the window is activated the
// focus goes back to the control that had it, at first to the address box.
// Closing the window only hides it, marks it closed and ends the message loop
// (WM_QUIT); the object keeps its window until it is destroyed, so a handler
// that is still running finds it closed, not gone.
class Win32MainWindow {
 public:
  // Creates the window and its controls, hidden. startAction may be nullptr:
  // the start button then does nothing. IsCreated() tells whether it worked.
  explicit Win32MainWindow(StartAction startAction);
  ~Win32MainWindow();
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  bool IsCreated() const { return window_ != nullptr; }
  // Places the window in the middle of the primary screen and shows it with
  // showCommand (SW_SHOWNORMAL, SW_SHOWNOACTIVATE, ...).
  void ShowCentred(int showCommand);

  bool IsClosed() const { return closed_; }
  HWND Handle() const { return window_; }
  // The control of part (nullptr while there is no window).
  HWND Part(Control part) const;
  // The control id of part: the same for every window.
  static int IdOf(Control part) { return kFirstId + static_cast<int>(part); }

 private:
  static constexpr int kFirstId = 100;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ControlColour(UINT message, HDC dc, HWND control);
  // Tab's move: gives the focus to control, one of this window's controls
  // (anything else is ignored), with all its text selected when it is an edit
  // box, as a dialog box does. TabTo(Part(Control::kPageCount)) selects
  // "1" and focuses the box.
  void TabTo(HWND control);
  // Gives the focus back to the control that had it when the window was last
  // deactivated, as it left it; the first time to the address box with the
  // caret after "Http://", so that typing goes on from there.
  void RestoreFocus();
  void CreateControls();

  StartAction startAction_;
  HWND window_ = nullptr;
  HFONT boldFont_ = nullptr;
  // The brush of each control that fills its area in a colour other than
  // black.
  std::array<HBRUSH, std::size(kWindowControls)> brushes_{};
  bool closed_ = false;
  // The control that had the focus when the window was last deactivated.
  HWND lastFocus_ = nullptr;
};

// The window operations over one main window. Once the window is closed or
// gone, IsOpen() is false and the other operations do nothing (GetText
// answers "", IsChecked 0). Texts go to and come from the controls through
// UTF-16, in code page 936 on this side.
class Win32WindowOps final : public WindowOps {
 public:
  explicit Win32WindowOps(Win32MainWindow* window) : window_(window) {}

  Text GetText(Control control) override;
  void SetText(Control control, const Text& text) override;
  int IsChecked(Control control) override;
  void AppendText(Control control, const Text& text) override;
  void ShowMessage(const Text& text) override;
  bool IsOpen() const override;

 private:
  HWND ControlOf(Control control) const;

  Win32MainWindow* window_;
};

// The tool's message box: caption kMessageCaption, the text, one OK button, no icon,
// no owner window, modal for the whole thread (MB_TASKMODAL). Returns when it
// is closed, or at once when the message-box hook answers it.
void ShowMessageBox(const Text& text);

// What ShowMessageBox is about to show: caption and text in UTF-16 and the
// MessageBoxW style.
struct MessageBoxCall {
  std::wstring caption;
  std::wstring text;
  UINT style;
};

// Called by ShowMessageBox just before it shows a box (see
// MessageBoxHookOf): answering true means ShowMessageBox returns at once.
using MessageBoxHook = MessageBoxHookOf<const MessageBoxCall>;

// Installs hook (an empty one removes it) and answers the hook it replaces.
// SetMessageBoxHook([](const MessageBoxCall&) { return true; }) silences every
// box.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Handles the messages that are waiting in this thread's queue, a click that
// runs another action included, and returns; never waits. A WM_QUIT it meets
// is put back and ends the loop, so the program's own loop still sees it.
void ProcessPendingWindowMessages();

// Runs the message loop until WM_QUIT and answers its exit code. Keys for the
// main window go through IsDialogMessage, so Tab and Shift+Tab walk its
// controls (ProcessPendingWindowMessages handles them the same way).
int RunMessageLoop();

}  // namespace tieba
