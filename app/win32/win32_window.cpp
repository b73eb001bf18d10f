#include "app/win32/win32_window.h"

#include <commctrl.h>

#include <iterator>
#include <optional>
#include <string_view>

#include "app/window/actions.h"
#include "app/window/message_box_hook.h"
#include "app/window/whole_number.h"
#include "text/codepage.h"

namespace tieba {

namespace {

constexpr wchar_t kWindowClass[] = L"TiebaHarvesterMainWindow";

COLORREF ToColorRef(const Rgb& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// The window class and styles each kind of control is made with.
struct KindStyle {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
};

KindStyle StyleOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel:
      return {L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kLineEdit:
      return {L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kMultiLineEdit:
      return {L"EDIT",
              WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY |
                  ES_WANTRETURN,
              WS_EX_CLIENTEDGE};
    case ControlKind::kCheckBox:
      return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ControlKind::kButton:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
  }
  return {L"STATIC", 0, 0};
}

bool IsEditBox(ControlKind kind) {
  return kind == ControlKind::kLineEdit || kind == ControlKind::kMultiLineEdit;
}

// How many messages one ProcessPendingWindowMessages call handles at most, so
// that a steady stream of input cannot keep it from returning.
constexpr int kMaxPendingMessages = 10000;

// The same UTF-16 units as a wide string, which is UTF-16 on Windows.
std::wstring WideOf(std::u16string_view units) {
  return std::wstring(units.begin(), units.end());
}

// Code page 936 text as a wide string.
std::wstring AnsiToWide(std::string_view text) {
  return WideOf(AnsiToUtf16(text));
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

// A wide string as code page 936 text ("?" for what the code page lacks).
Text WideToAnsi(const std::wstring& text) {
  return Utf16ToAnsi(std::u16string(text.begin(), text.end()));
}

// The page-count box: typed characters other than the digits and "-" are
// refused (control characters such as Backspace and Ctrl+V pass, so pasted
// text is not filtered); losing the focus rewrites the text by the whole-number
// rule.
LRESULT CALLBACK PageCountProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR subclassId, DWORD_PTR) {
  switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR:
      if (!IsWholeNumberKey(static_cast<char16_t>(wParam))) return 0;
      break;
    case WM_KILLFOCUS: {
      const LRESULT result = DefSubclassProc(box, message, wParam, lParam);
      const std::wstring text = WindowText(box);
      const std::u16string normalised = WholeNumberText(std::u16string(text.begin(), text.end()));
      const std::wstring wide = WideOf(normalised);
      if (wide != text) SetWindowTextW(box, wide.c_str());
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, &PageCountProc, subclassId);
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

// The results box: Escape does nothing. A multi-line edit box in a window
// that handles keys as a dialog box does would close its parent on Escape.
LRESULT CALLBACK ResultsProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                             UINT_PTR subclassId, DWORD_PTR) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, &ResultsProc, subclassId);
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The program's own icon (resource 1) where the program carries one, the
    // system's otherwise (the tests' programs).
    const auto icon = [](int side) {
      HANDLE own = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, side,
                              side, LR_SHARED);
      return own != nullptr ? static_cast<HICON>(own)
                            : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    };
    windowClass.hIcon = icon(GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = icon(GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

bool IsMainWindow(HWND window) {
  wchar_t name[64];
  return window != nullptr && GetClassNameW(window, name, 64) > 0 &&
         std::wstring_view(name) == kWindowClass;
}

// Dispatches one message; Tab and Shift+Tab move between the main window's
// controls.
void Dispatch(MSG& msg) {
  if (msg.hwnd != nullptr) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (IsMainWindow(root) && IsDialogMessageW(root, &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace

Win32MainWindow::Win32MainWindow(StartAction startAction) : startAction_(startAction) {
  static const bool controlsReady = [] {
    INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)controlsReady;
  if (!RegisterWindowClass()) return;
  // A brush for every control that fills its area; black is the stock one.
  for (const ControlDescription& description : kWindowControls) {
    const std::optional<Rgb>& background = description.colours.background;
    if (background && *background != kBlack) {
      brushes_[static_cast<std::size_t>(description.control)] =
          CreateSolidBrush(ToColorRef(*background));
    }
  }
  // The class procedure is DefWindowProcW; WindowProc takes over once the
  // window knows its object.
  HWND window = CreateWindowExW(0, kWindowClass, WideOf(kWindowTitle).c_str(),
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                CW_USEDEFAULT, CW_USEDEFAULT, kWindowOuterWidth, kWindowOuterHeight,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return;
  window_ = window;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  CreateControls();
}

Win32MainWindow::~Win32MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (boldFont_ != nullptr) DeleteObject(boldFont_);
  for (HBRUSH brush : brushes_) {
    if (brush != nullptr) DeleteObject(brush);
  }
}

void Win32MainWindow::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The bold font (the address box's): the GUI font's face, bold, 12 pixels
  // high.
  LOGFONTW bold = {};
  GetObjectW(guiFont, sizeof bold, &bold);
  bold.lfHeight = -12;
  bold.lfWidth = 0;
  bold.lfWeight = FW_BOLD;
  boldFont_ = CreateFontIndirectW(&bold);

  for (const ControlDescription& description : kWindowControls) {
    const KindStyle kind = StyleOf(description.kind);
    const LayoutRect& r = description.rect;
    HWND control = CreateWindowExW(
        kind.exStyle, kind.windowClass, WideOf(description.text).c_str(),
        WS_CHILD | WS_VISIBLE | kind.style, r.left, r.top, r.width, r.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(description.control))), instance,
        nullptr);
    if (control == nullptr) continue;
    const bool bold = description.font == ControlFont::kBold12Pixels;
    SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(bold && boldFont_ != nullptr ? boldFont_ : guiFont),
                 FALSE);
    // No length limit of the box's own (the platform's maximum).
    if (IsEditBox(description.kind)) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (description.control == Control::kPageCount) {
      SetWindowSubclass(control, &PageCountProc, 1, 0);
    }
    if (description.control == Control::kResults) SetWindowSubclass(control, &ResultsProc, 1, 0);
  }
}

void Win32MainWindow::ShowCentred(int showCommand) {
  if (window_ == nullptr) return;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - kWindowOuterWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kWindowOuterHeight) / 2;
  SetWindowPos(window_, nullptr, x, y, kWindowOuterWidth, kWindowOuterHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
}

HWND Win32MainWindow::Part(Control part) const {
  return window_ != nullptr ? GetDlgItem(window_, IdOf(part)) : nullptr;
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return ControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        // Each click runs its action over a fresh set of window operations,
        // which notice when the window is closed under a running action.
        Win32WindowOps ops(this);
        const auto control = static_cast<Control>(LOWORD(wParam) - kFirstId);
        if (RunButtonAction(control, startAction_, ops)) return 0;
      }
      break;
    case WM_NEXTDLGCTL: {
      // Sent by IsDialogMessage's helpers and by the results box, which as a
      // multi-line edit box handles Tab itself and asks its parent to move on.
      HWND focus = GetFocus();
      if (!IsChild(window_, focus)) focus = nullptr;
      TabTo(LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                : GetNextDlgTabItem(window_, focus, wParam != 0));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (IsChild(window_, focus)) lastFocus_ = focus;
      }
      break;
    case WM_SETFOCUS:
      // The window itself takes no keys: the focus goes on to the control
      // that had it, at first to the address box.
      RestoreFocus();
      return 0;
    case WM_CLOSE:
      closed_ = true;
      ShowWindow(window_, SW_HIDE);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32MainWindow::TabTo(HWND control) {
  if (!IsChild(window_, control)) return;
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    SendMessageW(control, EM_SETSEL, 0, -1);
  }
  SetFocus(control);
}

void Win32MainWindow::RestoreFocus() {
  if (IsChild(window_, lastFocus_)) {
    SetFocus(lastFocus_);
    return;
  }
  HWND address = Part(Control::kAddress);
  if (address == nullptr) return;
  const int end = GetWindowTextLengthW(address);
  SendMessageW(address, EM_SETSEL, end, end);
  SetFocus(address);
}

LRESULT Win32MainWindow::ControlColour(UINT message, HDC dc, HWND control) {
  const int index = GetDlgCtrlID(control) - kFirstId;
  if (index < 0 || index >= static_cast<int>(std::size(kWindowControls))) {
    return DefWindowProcW(window_, message, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
  }
  const ControlDescription& description = kWindowControls[index];
  const ControlColours& colours = description.colours;
  if (!colours.background) {
    return DefWindowProcW(window_, message, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
  }
  if (colours.text) SetTextColor(dc, ToColorRef(*colours.text));
  SetBkColor(dc, ToColorRef(*colours.background));
  // A label's text stands on the area its brush fills; an edit box paints the
  // background behind each character itself.
  if (description.kind == ControlKind::kLabel) SetBkMode(dc, TRANSPARENT);
  if (IsEditBox(description.kind)) SetBkMode(dc, OPAQUE);
  HBRUSH brush = brushes_[static_cast<std::size_t>(index)];
  return reinterpret_cast<LRESULT>(brush != nullptr ? brush : GetStockObject(BLACK_BRUSH));
}

bool Win32WindowOps::IsOpen() const {
  return window_ != nullptr && !window_->IsClosed() && window_->Handle() != nullptr;
}

HWND Win32WindowOps::ControlOf(Control control) const {
  return window_->Part(control);
}

Text Win32WindowOps::GetText(Control control) {
  if (!IsOpen()) return Text();
  HWND box = ControlOf(control);
  return box != nullptr ? WideToAnsi(WindowText(box)) : Text();
}

void Win32WindowOps::SetText(Control control, const Text& text) {
  if (!IsOpen()) return;
  if (HWND box = ControlOf(control)) SetWindowTextW(box, AnsiToWide(text).c_str());
}

int Win32WindowOps::IsChecked(Control control) {
  if (!IsOpen() || control != Control::kAtPrefix) return 0;
  return SendMessageW(ControlOf(control), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void Win32WindowOps::AppendText(Control control, const Text& text) {
  if (!IsOpen() || control == Control::kAtPrefix) return;
  HWND box = ControlOf(control);
  if (box == nullptr) return;
  const int end = GetWindowTextLengthW(box);
  SendMessageW(box, EM_SETSEL, end, end);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  // FALSE: the insertion is not the user's to undo.
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(AnsiToWide(text).c_str()));
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void Win32WindowOps::ShowMessage(const Text& text) {
  if (!IsOpen()) return;
  ShowMessageBox(text);
}

void ShowMessageBox(const Text& text) {
  const MessageBoxCall box{WideOf(kMessageCaption), AnsiToWide(text), MB_OK | MB_TASKMODAL};
  if (OfferToMessageBoxHook(box)) return;
  MessageBoxW(nullptr, box.text.c_str(), box.caption.c_str(), box.style);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  return SwapMessageBoxHook(std::move(hook));
}

void ProcessPendingWindowMessages() {
  MSG msg;
  for (int handled = 0; handled < kMaxPendingMessages; ++handled) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

int RunMessageLoop() {
  MSG msg = {};
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    Dispatch(msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace tieba
