#include "app/win32/win32_window.h"

#include <commctrl.h>

#include <iterator>
#include <string_view>

#include "app/window/actions.h"
#include "app/window/whole_number.h"
#include "text/codepage.h"

namespace tieba {

namespace {

constexpr wchar_t kWindowClass[] = L"TiebaHarvesterMainWindow";

// The window's fixed texts, in code page 936.
// "【栎舟】百度贴吧-帖子内用户ID获取"
constexpr const char* kTitle =
    "\xA1\xBE\xE8\xDD\xD6\xDB\xA1\xBF\xB0\xD9\xB6\xC8\xCC\xF9\xB0\xC9-"
    "\xCC\xFB\xD7\xD3\xC4\xDA\xD3\xC3\xBB\xA7ID\xBB\xF1\xC8\xA1";
// "信息：", the message box caption.
constexpr const char* kMessageCaption = "\xD0\xC5\xCF\xA2\xA3\xBA";

constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kPurple = RGB(128, 0, 128);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kSage = RGB(128, 160, 128);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// How each part is made: its window class, styles and first text.
struct PartKind {
  WindowPart part;
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
  const char* text;  // code page 936
};

constexpr DWORD kLabel = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
constexpr DWORD kLineEdit = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;

// In kWindowLayout's order, which is the order of creation and of Tab.
constexpr PartKind kPartKinds[] = {
    // "帖子地址："
    {WindowPart::kAddressLabel, L"STATIC", kLabel, 0, "\xCC\xFB\xD7\xD3\xB5\xD8\xD6\xB7\xA3\xBA"},
    {WindowPart::kAddress, L"EDIT", kLineEdit, WS_EX_CLIENTEDGE, "Http://"},
    // "获取页数"
    {WindowPart::kPageCountLabel, L"STATIC", kLabel, 0, "\xBB\xF1\xC8\xA1\xD2\xB3\xCA\xFD"},
    {WindowPart::kPageCount, L"EDIT", kLineEdit, WS_EX_CLIENTEDGE, "1"},
    {WindowPart::kResults, L"EDIT",
     WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY |
         ES_WANTRETURN,
     WS_EX_CLIENTEDGE, ""},
    // "ID前加@"
    {WindowPart::kAtPrefixLabel, L"STATIC", kLabel, 0, "ID\xC7\xB0\xBC\xD3@"},
    {WindowPart::kAtPrefix, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, ""},
    // "开始获取", "导出结果", "清空数据"
    {WindowPart::kStart, L"BUTTON", kButton, 0, "\xBF\xAA\xCA\xBC\xBB\xF1\xC8\xA1"},
    {WindowPart::kExport, L"BUTTON", kButton, 0, "\xB5\xBC\xB3\xF6\xBD\xE1\xB9\xFB"},
    {WindowPart::kClear, L"BUTTON", kButton, 0, "\xC7\xE5\xBF\xD5\xCA\xFD\xBE\xDD"},
    // "找软件到岚桥软件站"
    {WindowPart::kSiteLabel, L"STATIC", kLabel, 0,
     "\xD5\xD2\xC8\xED\xBC\xFE\xB5\xBD\xE1\xB0\xC7\xC5\xC8\xED\xBC\xFE\xD5\xBE"},
};
static_assert(std::size(kPartKinds) == std::size(kWindowLayout));

constexpr bool KindsAreInPartOrder() {
  int index = 0;
  for (const PartKind& kind : kPartKinds) {
    if (static_cast<int>(kind.part) != index++) return false;
  }
  return true;
}
static_assert(KindsAreInPartOrder());

// How many messages one ProcessPendingWindowMessages call handles at most, so
// that a steady stream of input cannot keep it from returning.
constexpr int kMaxPendingMessages = 10000;

std::wstring Wide(std::string_view text) {
  const std::u16string units = AnsiToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

Text AnsiOf(const std::wstring& text) {
  return Utf16ToAnsi(std::u16string(text.begin(), text.end()));
}

MessageBoxHook& MessageBoxHookSlot() {
  static MessageBoxHook hook;
  return hook;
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
      const std::wstring wide(normalised.begin(), normalised.end());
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
  sageBrush_ = CreateSolidBrush(kSage);
  greyBrush_ = CreateSolidBrush(kGrey);
  // The class procedure is DefWindowProcW; WindowProc takes over once the
  // window knows its object.
  HWND window = CreateWindowExW(0, kWindowClass, Wide(kTitle).c_str(),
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
  if (sageBrush_ != nullptr) DeleteObject(sageBrush_);
  if (greyBrush_ != nullptr) DeleteObject(greyBrush_);
}

void Win32MainWindow::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The address box: the GUI font's face, bold, 12 pixels high.
  LOGFONTW bold = {};
  GetObjectW(guiFont, sizeof bold, &bold);
  bold.lfHeight = -12;
  bold.lfWidth = 0;
  bold.lfWeight = FW_BOLD;
  boldFont_ = CreateFontIndirectW(&bold);

  for (const PartKind& kind : kPartKinds) {
    const LayoutRect& r = PlaceOf(kind.part).rect;
    HWND control = CreateWindowExW(
        kind.exStyle, kind.windowClass, Wide(kind.text).c_str(), WS_CHILD | WS_VISIBLE | kind.style,
        r.left, r.top, r.width, r.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(kind.part))), instance, nullptr);
    if (control == nullptr) continue;
    const bool isAddress = kind.part == WindowPart::kAddress;
    SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(isAddress && boldFont_ != nullptr ? boldFont_ : guiFont),
                 FALSE);
    // No length limit of the box's own (the platform's maximum).
    if (std::wstring_view(kind.windowClass) == L"EDIT")
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (kind.part == WindowPart::kPageCount) SetWindowSubclass(control, &PageCountProc, 1, 0);
    if (kind.part == WindowPart::kResults) SetWindowSubclass(control, &ResultsProc, 1, 0);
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

HWND Win32MainWindow::Part(WindowPart part) const {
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
        const int id = LOWORD(wParam);
        if (id == IdOf(WindowPart::kStart)) {
          if (startAction_ != nullptr) startAction_(ops);
          return 0;
        }
        if (id == IdOf(WindowPart::kExport)) {
          OnExportClicked(ops);
          return 0;
        }
        if (id == IdOf(WindowPart::kClear)) {
          OnClearClicked(ops);
          return 0;
        }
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
  HWND address = Part(WindowPart::kAddress);
  if (address == nullptr) return;
  const int end = GetWindowTextLengthW(address);
  SendMessageW(address, EM_SETSEL, end, end);
  SetFocus(address);
}

LRESULT Win32MainWindow::ControlColour(UINT message, HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  auto black = [] { return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH)); };
  auto label = [&](COLORREF colour) {
    SetTextColor(dc, colour);
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    return black();
  };
  auto box = [&](COLORREF text, COLORREF background, HBRUSH brush) {
    SetTextColor(dc, text);
    SetBkColor(dc, background);
    SetBkMode(dc, OPAQUE);
    return reinterpret_cast<LRESULT>(brush);
  };
  if (id == IdOf(WindowPart::kAddressLabel) || id == IdOf(WindowPart::kPageCountLabel) ||
      id == IdOf(WindowPart::kAtPrefixLabel)) {
    return label(kGreen);
  }
  if (id == IdOf(WindowPart::kSiteLabel)) return label(kPurple);
  if (id == IdOf(WindowPart::kAddress) || id == IdOf(WindowPart::kResults)) {
    return box(kDarkRed, kSage, sageBrush_);
  }
  if (id == IdOf(WindowPart::kPageCount)) return box(kPurple, kGrey, greyBrush_);
  if (id == IdOf(WindowPart::kAtPrefix)) {
    SetBkColor(dc, RGB(0, 0, 0));
    return black();
  }
  return DefWindowProcW(window_, message, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(control));
}

bool Win32WindowOps::IsOpen() const {
  return window_ != nullptr && !window_->IsClosed() && window_->Handle() != nullptr;
}

HWND Win32WindowOps::ControlOf(Control control) const {
  switch (control) {
    case Control::kAddress:
      return window_->Part(WindowPart::kAddress);
    case Control::kPageCount:
      return window_->Part(WindowPart::kPageCount);
    case Control::kResults:
      return window_->Part(WindowPart::kResults);
    case Control::kAtPrefix:
      return window_->Part(WindowPart::kAtPrefix);
  }
  return nullptr;
}

Text Win32WindowOps::GetText(Control control) {
  if (!IsOpen()) return Text();
  HWND box = ControlOf(control);
  return box != nullptr ? AnsiOf(WindowText(box)) : Text();
}

void Win32WindowOps::SetText(Control control, const Text& text) {
  if (!IsOpen()) return;
  if (HWND box = ControlOf(control)) SetWindowTextW(box, Wide(text).c_str());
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
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void Win32WindowOps::ShowMessage(const Text& text) {
  if (!IsOpen()) return;
  ShowMessageBox(text);
}

void ShowMessageBox(const Text& text) {
  const MessageBoxCall box{Wide(kMessageCaption), Wide(text), MB_OK | MB_TASKMODAL};
  // A copy, so that a hook may replace itself while it runs.
  const MessageBoxHook hook = MessageBoxHookSlot();
  if (hook && hook(box)) return;
  MessageBoxW(nullptr, box.text.c_str(), box.caption.c_str(), box.style);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook previous = std::move(MessageBoxHookSlot());
  MessageBoxHookSlot() = std::move(hook);
  return previous;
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
