// The Win32 window, driven in-process with messages to its real controls.
#include "app/win32/win32_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "app/window/actions.h"
#include "app/window/export.h"
#include "app/window/export_seam.h"
#include "text/codepage.h"

namespace tieba {
namespace {

// At most 4095 characters plus the terminator; a result of 0 or less gives an empty string.
std::wstring TextOf(HWND window) {
  wchar_t buffer[4096];
  const int n = GetWindowTextW(window, buffer, 4096);
  return std::wstring(buffer, n > 0 ? n : 0);
}

// wchar_t is 16 bits on Windows, so each element becomes one UTF-16 unit unchanged.
std::string Utf8(const std::wstring& wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// What the start button ran: how often, and how deep runs were nested.
struct StartLog {
  // Every call of the start action.
  int runs = 0;
  // Current nesting: 1 inside an outer run, 2 inside a run started from within it.
  int depth = 0;
  // Greatest depth seen since SetUp.
  int deepest = 0;
  // Whether the window's operations reported it open during the latest run.
  bool sawOpenWindow = false;
};
StartLog g_start;
// Set by a test: the start action clicks start again and lets it through.
HWND g_clickAgain = nullptr;

// Start action given to the window under test. With g_clickAgain set, the outermost run queues a
// second click and lets pending messages through, so the second run happens inside the first; the
// depth 1 check keeps the inner run from queuing a third.
void LoggingStart(WindowOps& ops) {
  ++g_start.runs;
  ++g_start.depth;
  g_start.deepest = std::max(g_start.deepest, g_start.depth);
  g_start.sawOpenWindow = ops.IsOpen();
  if (g_clickAgain != nullptr && g_start.depth == 1) {
    PostMessageW(g_clickAgain, BM_CLICK, 0, 0);
    ProcessPendingWindowMessages();
  }
  --g_start.depth;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test object, so they are reset here.
    g_start = StartLog();
    g_clickAgain = nullptr;
    // Every message box is recorded instead of shown, so no test blocks on a dialog.
    previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& box) {
      boxes_.push_back(box);
      return true;
    });
    ASSERT_TRUE(window_.IsCreated());
    // Shown so that focus, visibility and hit tests behave as they do for a real window.
    window_.ShowCentred(SW_SHOW);
  }
  void TearDown() override {
    SetMessageBoxHook(previousHook_);
    // Nothing a test left queued reaches the next one (painting included: a
    // window with something to paint keeps answering WM_PAINT until it has).
    MSG msg;
    // Capped at 1000 messages so a message that keeps coming back cannot loop forever; a WM_QUIT
    // is removed without being dispatched.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (msg.message != WM_QUIT) DispatchMessageW(&msg);
    }
  }

  HWND Part(Control part) const { return window_.Part(part); }
  // SendMessage handles the click synchronously, so its effects are visible on return.
  void Click(Control part) { SendMessageW(Part(part), BM_CLICK, 0, 0); }

  // Built with the logging start action; each test gets a new window.
  Win32MainWindow window_{&LoggingStart};
  Win32WindowOps ops_{&window_};
  std::vector<MessageBoxCall> boxes_;
  MessageBoxHook previousHook_;
};

TEST_F(Win32WindowTest, WindowIsFixedCentredAndTitled) {
  HWND main = window_.Handle();
  RECT outer;
  GetWindowRect(main, &outer);
  // The outer size, 355 by 429, includes the frame and caption.
  EXPECT_EQ(outer.right - outer.left, 355);
  EXPECT_EQ(outer.bottom - outer.top, 429);
  // Centred by integer halving of the spare screen width: a 1920-pixel screen gives (1920 - 355) /
  // 2 = 782.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 355) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 429) / 2);
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  // No maximize box and no sizing frame, so the size stays fixed.
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_TRUE(IsWindowVisible(main));
  // "【栎舟】百度贴吧-帖子内用户ID获取", in code page 936 on our side.
  const std::wstring title = TextOf(main);
  EXPECT_EQ(Utf16ToAnsi(std::u16string(title.begin(), title.end())),
            "\xA1\xBE\xE8\xDD\xD6\xDB\xA1\xBF\xB0\xD9\xB6\xC8\xCC\xF9\xB0\xC9-"
            "\xCC\xFB\xD7\xD3\xC4\xDA\xD3\xC3\xBB\xA7ID\xBB\xF1\xC8\xA1");
}

TEST_F(Win32WindowTest, ControlsSitWhereTheLayoutPutsThem) {
  struct Case {
    Control part;
    const wchar_t* windowClass;
    const wchar_t* text;
    LONG style;  // bits that must be set
    LONG exStyle;
  };
  const Case cases[] = {
      {Control::kAddressLabel, L"Static", L"帖子地址：", SS_CENTERIMAGE | SS_NOPREFIX, 0},
      {Control::kAddress, L"Edit", L"Http://", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
      {Control::kPageCountLabel, L"Static", L"获取页数", SS_CENTERIMAGE, 0},
      {Control::kPageCount, L"Edit", L"1", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
      {Control::kResults, L"Edit", L"",
       WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN,
       WS_EX_CLIENTEDGE},
      {Control::kAtPrefixLabel, L"Static", L"ID前加@", SS_CENTERIMAGE, 0},
      {Control::kAtPrefix, L"Button", L"", WS_TABSTOP | BS_AUTOCHECKBOX, 0},
      {Control::kStart, L"Button", L"开始获取", WS_TABSTOP, 0},
      {Control::kExport, L"Button", L"导出结果", WS_TABSTOP, 0},
      {Control::kClear, L"Button", L"清空数据", WS_TABSTOP, 0},
      {Control::kSiteLabel, L"Static", L"找软件到岚桥软件站", SS_CENTERIMAGE, 0},
  };
  // Keeps the table complete: one case for each window control.
  ASSERT_EQ(std::size(cases), std::size(kWindowControls));
  RECT client;
  GetClientRect(window_.Handle(), &client);
  HWND previous = nullptr;
  for (const Case& c : cases) {
    const ControlDescription& place = DescriptionOf(c.part);
    SCOPED_TRACE(place.key);
    HWND control = Part(c.part);
    ASSERT_NE(control, nullptr);
    wchar_t windowClass[32];
    GetClassNameW(control, windowClass, 32);
    // Class names are compared ignoring case.
    EXPECT_EQ(CompareStringOrdinal(windowClass, -1, c.windowClass, -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(TextOf(control), c.text);
    RECT r;
    GetWindowRect(control, &r);
    // Maps both corners of the screen rectangle into the main window's client coordinates, the
    // ones the layout rectangles use.
    MapWindowPoints(nullptr, window_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ((LayoutRect{r.left, r.top, r.right - r.left, r.bottom - r.top}), place.rect);
    EXPECT_LE(r.right, client.right);
    EXPECT_LE(r.bottom, client.bottom);
    // WS_VISIBLE is required along with the case's own bits.
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & (c.style | WS_VISIBLE), c.style | WS_VISIBLE);
    // Only WS_EX_CLIENTEDGE is looked at; exStyle is either that bit or 0.
    EXPECT_EQ(GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, c.exStyle);
    // Created in table order, which is the order Tab walks.
    EXPECT_EQ(GetWindow(control, GW_HWNDPREV), previous);
    previous = control;
  }
  // The last control has no sibling after it.
  EXPECT_EQ(GetWindow(previous, GW_HWNDNEXT), nullptr);
  // The results box wraps: no horizontal scrolling.
  EXPECT_EQ(GetWindowLongW(Part(Control::kResults), GWL_STYLE) & (ES_AUTOHSCROLL | WS_HSCROLL), 0);
  // Boxes without a limit of their own.
  for (Control box : {Control::kAddress, Control::kPageCount, Control::kResults}) {
    // A limit of 0x7FFFFFFE or more means no smaller limit was set on the box.
    EXPECT_GE(static_cast<DWORD>(SendMessageW(Part(box), EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
  }
  EXPECT_EQ(ops_.GetText(Control::kAddress), "Http://");
  EXPECT_EQ(ops_.GetText(Control::kPageCount), "1");
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
  // IsChecked answers 0 for an unchecked box.
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 0);
  EXPECT_TRUE(ops_.IsOpen());
}

// Reads the colour of the brush a WM_CTLCOLOR handler returned; a handle GetObjectW cannot read
// leaves info zeroed, which reads as black.
COLORREF BrushColour(LRESULT brush) {
  LOGBRUSH info = {};
  GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof info, &info);
  return info.lbColor;
}

TEST_F(Win32WindowTest, ControlsAnswerTheirColours) {
  constexpr COLORREF kBlack = RGB(0, 0, 0);
  struct Case {
    Control part;
    UINT message;  // what the control sends its parent before it paints
    COLORREF text;
    int backgroundMode;
    COLORREF background;  // the brush, and the text background when opaque
  };
  const Case cases[] = {
      {Control::kAddressLabel, WM_CTLCOLORSTATIC, RGB(0, 255, 0), TRANSPARENT, kBlack},
      {Control::kPageCountLabel, WM_CTLCOLORSTATIC, RGB(0, 255, 0), TRANSPARENT, kBlack},
      {Control::kAtPrefixLabel, WM_CTLCOLORSTATIC, RGB(0, 255, 0), TRANSPARENT, kBlack},
      {Control::kSiteLabel, WM_CTLCOLORSTATIC, RGB(128, 0, 128), TRANSPARENT, kBlack},
      {Control::kAddress, WM_CTLCOLOREDIT, RGB(128, 0, 0), OPAQUE, RGB(128, 160, 128)},
      {Control::kPageCount, WM_CTLCOLOREDIT, RGB(128, 0, 128), OPAQUE, RGB(128, 128, 128)},
      // A read-only edit box asks as a static control does.
      {Control::kResults, WM_CTLCOLORSTATIC, RGB(128, 0, 0), OPAQUE, RGB(128, 160, 128)},
  };
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(DescriptionOf(c.part).key);
    // The DC starts with odd colours and the opposite background mode, so a handler that leaves
    // them alone fails the checks.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, c.backgroundMode == OPAQUE ? TRANSPARENT : OPAQUE);
    // Sent as the control sends it before painting: the DC in wParam, the control in lParam.
    const LRESULT brush = SendMessageW(window_.Handle(), c.message, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(Part(c.part)));
    ASSERT_NE(brush, 0);
    EXPECT_EQ(BrushColour(brush), c.background);
    EXPECT_EQ(GetTextColor(dc), c.text);
    EXPECT_EQ(GetBkMode(dc), c.backgroundMode);
    // The background colour matters only when opaque, so only then is it checked.
    if (c.backgroundMode == OPAQUE) {
      EXPECT_EQ(GetBkColor(dc), c.background);
    }
  }
  // The check box stands on black like the window.
  const LRESULT brush =
      SendMessageW(window_.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(Part(Control::kAtPrefix)));
  EXPECT_EQ(BrushColour(brush), kBlack);
  DeleteDC(dc);
  // The class brush paints the main window itself.
  EXPECT_EQ(BrushColour(GetClassLongPtrW(window_.Handle(), GCLP_HBRBACKGROUND)), kBlack);
}

// Widens unit for unit, since wchar_t holds UTF-16 on Windows.
std::wstring WideOf(const char16_t* text) {
  const std::u16string_view units(text);
  return std::wstring(units.begin(), units.end());
}

COLORREF ColorRefOf(const Rgb& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// The window class, the style bits and the colour message each kind of
// control is made with.
struct KindCase {
  ControlKind kind;
  const wchar_t* windowClass;
  // The bits expected once the style is masked with mask.
  LONG style;  // under the mask
  LONG mask;
  UINT message;  // what the control sends its parent before it paints
};

TEST_F(Win32WindowTest, EveryControlIsMadeAsTheWindowDescriptionSays) {
  // kType is BS_TYPEMASK; since BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, clearing that bit
  // from the button's mask accepts either style.
  constexpr LONG kType = BS_TYPEMASK;
  const KindCase kinds[] = {
      {ControlKind::kLabel, L"Static", SS_LEFT, SS_TYPEMASK, WM_CTLCOLORSTATIC},
      {ControlKind::kLineEdit, L"Edit", 0, ES_MULTILINE | ES_READONLY, WM_CTLCOLOREDIT},
      // A read-only edit box asks as a static control does.
      {ControlKind::kMultiLineEdit, L"Edit", ES_MULTILINE | ES_READONLY, ES_MULTILINE | ES_READONLY,
       WM_CTLCOLORSTATIC},
      {ControlKind::kCheckBox, L"Button", BS_AUTOCHECKBOX, kType, WM_CTLCOLORSTATIC},
      // A push button may carry the default-button bit while it has the focus.
      {ControlKind::kButton, L"Button", BS_PUSHBUTTON, kType & ~BS_DEFPUSHBUTTON, WM_CTLCOLORBTN},
  };
  EXPECT_EQ(TextOf(window_.Handle()), WideOf(kWindowTitle));
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // Every description in the shared table is checked against the control actually made from it.
  for (const ControlDescription& description : kWindowControls) {
    SCOPED_TRACE(description.key);
    const KindCase* kind = nullptr;
    // The last matching kind wins; each kind appears once in kinds.
    for (const KindCase& k : kinds) {
      if (k.kind == description.kind) kind = &k;
    }
    ASSERT_NE(kind, nullptr);
    HWND control = Part(description.control);
    ASSERT_NE(control, nullptr);
    wchar_t windowClass[32];
    GetClassNameW(control, windowClass, 32);
    EXPECT_EQ(CompareStringOrdinal(windowClass, -1, kind->windowClass, -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & kind->mask, kind->style);
    EXPECT_EQ(TextOf(control), WideOf(description.text));
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ((LayoutRect{r.left, r.top, r.right - r.left, r.bottom - r.top}), description.rect);

    LOGFONTW font = {};
    const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_GT(GetObjectW(handle, sizeof font, &font), 0);
    // Bold 12-pixel controls must have exactly that font; all the others must hold the stock GUI
    // font handle itself.
    const bool bold = description.font == ControlFont::kBold12Pixels;
    EXPECT_EQ(font.lfWeight == FW_BOLD && font.lfHeight == -12, bold);
    EXPECT_EQ(handle == GetStockObject(DEFAULT_GUI_FONT), !bold);

    const ControlColours& colours = description.colours;
    // Controls with no background colour of their own skip the colour check.
    if (!colours.background) continue;
    SetTextColor(dc, RGB(1, 2, 3));
    const LRESULT brush =
        SendMessageW(window_.Handle(), kind->message, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(control));
    ASSERT_NE(brush, 0);
    EXPECT_EQ(BrushColour(brush), ColorRefOf(*colours.background));
    EXPECT_EQ(GetBkColor(dc), ColorRefOf(*colours.background));
    // Without a text colour of its own the handler must leave the DC's text colour as it was set.
    EXPECT_EQ(GetTextColor(dc), colours.text ? ColorRefOf(*colours.text) : RGB(1, 2, 3));
  }
  DeleteDC(dc);
  // The hook records the caption that ShowMessage used.
  ops_.ShowMessage("x");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, WideOf(kMessageCaption));
}

TEST_F(Win32WindowTest, AddressBoxIsBoldTwelvePixelsOthersTheGuiFont) {
  const auto address =
      reinterpret_cast<HFONT>(SendMessageW(Part(Control::kAddress), WM_GETFONT, 0, 0));
  LOGFONTW font = {};
  ASSERT_GT(GetObjectW(address, sizeof font, &font), 0);
  // A negative height selects by character height: 12 pixels.
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  for (const ControlDescription& place : kWindowControls) {
    if (place.control == Control::kAddress) continue;
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(Part(place.control), WM_GETFONT, 0, 0)), gui)
        << place.key;
  }
}

TEST_F(Win32WindowTest, PageCountBoxTakesOnlyDigitsAndMinusWhenTyped) {
  HWND box = Part(Control::kPageCount);
  struct Case {
    std::wstring typed;
    std::wstring want;
  };
  const Case cases[] = {
      {L"12", L"12"},
      {L"1a-b2", L"1-2"},
      {L"中 +.3", L"3"},
      {L"45\b", L"4"},  // Backspace is a control character: it passes
      {L"\xD83D\xDE00"
       L"7",
       L"7"},  // both halves of a pair are refused
  };
  for (const Case& c : cases) {
    SetWindowTextW(box, L"");
    // lParam 1 is a repeat count of one; each character goes through the box's filter as if typed.
    for (wchar_t ch : c.typed) SendMessageW(box, WM_CHAR, ch, 1);
    EXPECT_EQ(TextOf(box), c.want) << Utf8(c.typed);
  }
  // Pasted text is not filtered.
  SetWindowTextW(box, L"");
  ASSERT_TRUE(OpenClipboard(window_.Handle()));
  EmptyClipboard();
  const wchar_t pasted[] = L"x9";
  // After SetClipboardData the clipboard owns the memory, so it is not freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
  memcpy(GlobalLock(memory), pasted, sizeof pasted);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  // WM_PASTE inserts into the emptied box without passing through the WM_CHAR filter.
  SendMessageW(box, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(box), L"x9");
}

TEST_F(Win32WindowTest, PageCountBoxIsRewrittenWhenItLosesTheFocus) {
  HWND box = Part(Control::kPageCount);
  struct Case {
    const wchar_t* text;
    const wchar_t* want;
  };
  const Case cases[] = {
      {L"0012ab", L"12"},
      {L" \t-7x", L"-7"},
      {L"abc", L""},
      {L"0", L""},
      {L"-", L""},
      {L"99999999999", L"2147483647"},
      {L"-2147483649", L"-2147483648"},
      {L"+5", L"5"},
  };
  for (const Case& c : cases) {
    // The focus has to be in the box first so that moving it away makes the box lose the focus.
    SetFocus(box);
    ASSERT_EQ(GetFocus(), box);
    SetWindowTextW(box, c.text);
    // Moving the focus rewrites the box: a leading integer after white space, clamped to the
    // 32-bit range, and 0 or no number gives an empty box.
    SetFocus(Part(Control::kAddress));
    EXPECT_EQ(TextOf(box), c.want) << Utf8(c.text);
  }
  // The address box keeps what it holds.
  SetWindowTextW(Part(Control::kAddress), L"abc");
  SetFocus(box);
  EXPECT_EQ(TextOf(Part(Control::kAddress)), L"abc");
}

TEST_F(Win32WindowTest, CheckBoxTogglesOnAClickAnywhereInItsRectangle) {
  HWND check = Part(Control::kAtPrefix);
  const LayoutRect& r = DescriptionOf(Control::kAtPrefix).rect;
  // The points below are the four corners, the centre and one point near the right edge.
  ASSERT_EQ(r.width, 40);
  ASSERT_EQ(r.height, 32);
  const POINT points[] = {{0, 0}, {39, 0}, {0, 31}, {39, 31}, {20, 16}, {35, 4}};
  int want = 0;
  for (const POINT& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // The window under that point of the main window is the check box...
    POINT inParent = {r.left + p.x, r.top + p.y};
    // CWP_SKIPINVISIBLE keeps hidden windows from answering for that point.
    EXPECT_EQ(ChildWindowFromPointEx(window_.Handle(), inParent, CWP_SKIPINVISIBLE), check);
    // ...and a click there toggles it.
    SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageW(check, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    // Each click flips the expected state: 1, 0, 1 and so on.
    want = 1 - want;
    EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), want);
  }
  // Released outside, a press does not count.
  SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 16));
  // Released at x 60, outside the 40-pixel width.
  SendMessageW(check, WM_LBUTTONUP, 0, MAKELPARAM(60, 16));
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), want);
  // IsChecked on an edit box answers 0.
  EXPECT_EQ(ops_.IsChecked(Control::kAddress), 0);
}

// Presses key as the keyboard would, with Shift held or not: its key-down and
// key-up go to the control with the focus through the program's own message
// loop (ProcessPendingWindowMessages: IsDialogMessage, then TranslateMessage
// for the characters).
void Press(WORD key, bool shift = false) {
  BYTE keys[256];
  GetKeyboardState(keys);
  // 0x80 marks Shift as down in the thread's keyboard state, which the Tab handling and
  // TranslateMessage read.
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  // Scan code in bits 16 to 23 and a repeat count of 1; the key-up also sets bits 30 and 31,
  // previous state down and key released.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, key, scan | 1);
  PostMessageW(focus, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
  ProcessPendingWindowMessages();
  // Shift is released again so later presses are unshifted.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

std::pair<DWORD, DWORD> Selection(HWND box) {
  DWORD start = 0, end = 0;
  // EM_GETSEL fills start and end through the two pointers.
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

// The controls that take the focus, in the order Tab walks them.
constexpr Control kTabOrder[] = {
    Control::kAddress, Control::kPageCount, Control::kResults, Control::kAtPrefix,
    Control::kStart,   Control::kExport,    Control::kClear,
};

TEST_F(Win32WindowTest, FocusStartsInTheAddressBoxAfterItsText) {
  HWND address = Part(Control::kAddress);
  EXPECT_EQ(GetFocus(), address);
  EXPECT_EQ(Selection(address), std::make_pair(DWORD{7}, DWORD{7}));
  // Typed without a click first, the keys land there.
  Press('T');
  // The T comes out lower-case because Shift is up.
  Press(VK_OEM_PERIOD);
  EXPECT_EQ(TextOf(address), L"Http://t.");
}

TEST_F(Win32WindowTest, TabAndShiftTabWalkEveryControlBothWays) {
  const int n = static_cast<int>(std::size(kTabOrder));
  ASSERT_EQ(GetFocus(), Part(Control::kAddress));
  // Twice round each way, so that each control is left by both keys.
  for (int step = 1; step <= 2 * n; ++step) {
    Press(VK_TAB);
    // From index 0, step k lands on kTabOrder[k % n]; with n 7, step 7 is back on the address box.
    const ControlDescription& want = DescriptionOf(kTabOrder[step % n]);
    EXPECT_EQ(GetFocus(), Part(want.control)) << "Tab " << step << " should reach " << want.key;
  }
  for (int step = 1; step <= 2 * n; ++step) {
    Press(VK_TAB, true);
    // Backwards: step 1 gives (14 - 1) % 7 = 6, the clear button.
    const ControlDescription& want = DescriptionOf(kTabOrder[(2 * n - step) % n]);
    EXPECT_EQ(GetFocus(), Part(want.control))
        << "Shift+Tab " << step << " should reach " << want.key;
  }
  // Tab into an edit box selects its text, so typing replaces it.
  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), Part(Control::kPageCount));
  // 0 to 1 selects the whole starting text "1".
  EXPECT_EQ(Selection(Part(Control::kPageCount)), std::make_pair(DWORD{0}, DWORD{1}));
  Press('5');
  EXPECT_EQ(TextOf(Part(Control::kPageCount)), L"5");
}

TEST_F(Win32WindowTest, EnterInTheResultsBoxIsItsOwnLineKey) {
  HWND results = Part(Control::kResults);
  ops_.SetText(Control::kResults, "a \r\nb \r\nc \r\n");
  // Two Tabs from the address box reach the results box.
  Press(VK_TAB);
  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), results);
  // Caret just after "a", inside the first line.
  SendMessageW(results, EM_SETSEL, 1, 1);
  // Enter takes the caret to the start of the next line; the box is read-only
  // (as in the Qt window), so the text stays as the harvest wrote it.
  Press(VK_RETURN);
  // Each line is 4 characters, letter, space, CR and LF, so the next lines start at 4 and 8.
  EXPECT_EQ(Selection(results), std::make_pair(DWORD{4}, DWORD{4}));
  Press(VK_RETURN);
  EXPECT_EQ(Selection(results), std::make_pair(DWORD{8}, DWORD{8}));
  EXPECT_EQ(ops_.GetText(Control::kResults), "a \r\nb \r\nc \r\n");
  EXPECT_EQ(GetFocus(), results);
  // Enter in the box never reaches the start button.
  EXPECT_EQ(g_start.runs, 0);
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Part(Control::kAtPrefix));
}

TEST_F(Win32WindowTest, EscapeNeverClosesTheWindow) {
  // A multi-line edit box takes Escape as a dialog box's: it would close its
  // parent, and with it the program.
  for (Control part : kTabOrder) {
    ASSERT_EQ(GetFocus(), Part(part)) << DescriptionOf(part).key;
    Press(VK_ESCAPE);
    EXPECT_FALSE(window_.IsClosed()) << DescriptionOf(part).key;
    EXPECT_EQ(GetFocus(), Part(part));
    Press(VK_TAB);
  }
  MSG msg;
  // No quit was posted either, so the program would not have ended.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Win32WindowTest, ComingBackToTheWindowGivesTheFocusBackWhereItWas) {
  // Two Shift+Tabs from the address box pass the clear button and stop on export.
  Press(VK_TAB, true);
  Press(VK_TAB, true);
  ASSERT_EQ(GetFocus(), Part(Control::kExport));
  // A visible popup of this process takes the activation away.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetActiveWindow(other);
  EXPECT_NE(GetFocus(), Part(Control::kExport));
  SetActiveWindow(window_.Handle());
  EXPECT_EQ(GetFocus(), Part(Control::kExport));
  DestroyWindow(other);
}

TEST_F(Win32WindowTest, MessageGoesToTheHookWithCaptionTextAndStyle) {
  // "张三\r\n?": two-byte characters and a line break.
  ops_.ShowMessage("\xD5\xC5\xC8\xFD\r\n?");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, L"信息：");
  EXPECT_EQ(boxes_[0].text, L"张三\r\n?");
  // Only the type, icon and modality bits are compared: one OK button, no icon, task-modal.
  EXPECT_EQ(boxes_[0].style & (MB_TYPEMASK | MB_ICONMASK | MB_MODEMASK), MB_OK | MB_TASKMODAL);
}

// Finds the open message box, notes what it shows and presses its OK button.
struct SeenBox {
  bool found = false;
  std::wstring text;
  int buttons = 0;
  bool mainEnabled = true;
};
SeenBox g_seen;
// The window whose enabled state is sampled while the box is open.
HWND g_main = nullptr;

// Only visible Button children count.
BOOL CALLBACK CountButtons(HWND child, LPARAM) {
  wchar_t name[32];
  GetClassNameW(child, name, 32);
  if (CompareStringOrdinal(name, -1, L"Button", -1, TRUE) == CSTR_EQUAL && IsWindowVisible(child)) {
    ++g_seen.buttons;
  }
  return TRUE;
}

// Timer callback that the message box's own loop runs every 20 ms until the box is found; then the
// timer stops, the box is read, and OK is posted to close it.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = FindWindowW(nullptr, L"信息：");
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  g_seen.found = true;
  wchar_t text[256] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 256);
  g_seen.text = text;
  EnumChildWindows(box, &CountButtons, 0);
  g_seen.mainEnabled = IsWindowEnabled(g_main) != FALSE;
  // Posted so the box's loop handles it after this callback returns.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST_F(Win32WindowTest, RealMessageBoxIsTaskModalWithOneOkButton) {
  // No hook, so the real message box appears; TearDown restores the previous hook.
  SetMessageBoxHook(nullptr);
  g_seen = SeenBox();
  g_main = window_.Handle();
  // A thread timer, which the message box's loop dispatches while ShowMessage blocks.
  SetTimer(nullptr, 0, 20, &AnswerBox);
  ops_.ShowMessage("abc");
  EXPECT_TRUE(g_seen.found);
  EXPECT_EQ(g_seen.text, L"abc");
  EXPECT_EQ(g_seen.buttons, 1);
  EXPECT_FALSE(g_seen.mainEnabled);  // the window waits while the box is open
  // Enabled again once the box has closed.
  EXPECT_TRUE(IsWindowEnabled(window_.Handle()));
}

// A folder of its own under the temporary folder, with Chinese in its name so
// that paths go through every encoding; removed with what is in it.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id and tick count make a clash between runs unlikely.
    path_ = std::wstring(base) + L"导出-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // Only files are deleted, so the folder is removed only if no subfolder was made in it.
    for (const std::wstring& name : Files()) DeleteFileW((path_ + L"\\" + name).c_str());
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }
  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      // Skips the . and .. entries and any subfolder.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

 private:
  std::wstring path_;
};

std::string ReadBytes(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // "<missing>" marks a file that could not be opened, so comparing it with expected content fails
  // plainly.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

bool IsExportName(const std::wstring& name) {
  // 13 characters: the 4-character prefix, 5 digits at 4 to 8 and .TXT at 9 to 12; 获取结果12345.TXT
  // gives 12345, which is then checked against the export number range.
  if (name.size() != 13 || name.compare(0, 4, L"获取结果") != 0 ||
      name.compare(9, 4, L".TXT") != 0) {
    return false;
  }
  const int n = std::stoi(name.substr(4, 5));
  return n >= kExportNumberMin && n <= kExportNumberMax;
}

TEST_F(Win32WindowTest, ExportWritesTheResultsBytesToANewFile) {
  TempFolder folder;
  // "张三", "@李四": two bytes each, lines as the harvest writes them.
  const Text results = "\xD5\xC5\xC8\xFD \r\n@\xC0\xEE\xCB\xC4 \r\n";
  ops_.SetText(Control::kResults, results);
  ASSERT_EQ(ops_.GetText(Control::kResults), results);
  // Exports into the temporary folder rather than the desktop.
  ExportResults(ops_, Utf8(folder.Path()));
  // A successful export shows no message.
  EXPECT_TRUE(boxes_.empty());
  const std::vector<std::wstring> files = folder.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(IsExportName(files[0])) << Utf8(files[0]);
  // The file holds the results' code-page bytes exactly, with CRLF as given.
  EXPECT_EQ(ReadBytes(folder.Path() + L"\\" + files[0]), results);
  EXPECT_EQ(ops_.GetText(Control::kResults), results);  // left as it was
}

TEST_F(Win32WindowTest, ExportFailureIsToldInCodePage936) {
  TempFolder folder;
  // A folder that does not exist, so creating the file has to fail.
  const std::wstring missing = folder.Path() + L"\\不在";
  ops_.SetText(Control::kResults, "a \r\n");
  ExportResults(ops_, Utf8(missing));
  ASSERT_EQ(boxes_.size(), 1u);
  // The message starts with the failure text, then the full path of the file it tried.
  const std::wstring prefix = L"导出失败，结果未保存：\r\n" + missing + L"\\获取结果";
  EXPECT_EQ(boxes_[0].text.compare(0, prefix.size(), prefix), 0) << Utf8(boxes_[0].text);
  const std::size_t reason = boxes_[0].text.find(L".TXT\r\n");
  ASSERT_NE(reason, std::wstring::npos);
  // 6 is the length of ".TXT\r\n".
  EXPECT_GT(boxes_[0].text.size(), reason + 6);  // the system's words follow
  EXPECT_TRUE(folder.Files().empty());
}

TEST_F(Win32WindowTest, CreateNewFileNeverReplacesAFile) {
  TempFolder folder;
  const std::string path = Utf8(folder.Path() + L"\\获取结果12345.TXT");
  std::string reason;
  // kCreated the first time; the second call on the same path answers kNameTaken and keeps the
  // first bytes.
  EXPECT_EQ(export_seam::CreateNewFile(path, "first", &reason),
            export_seam::CreateOutcome::kCreated);
  EXPECT_EQ(export_seam::CreateNewFile(path, "second", &reason),
            export_seam::CreateOutcome::kNameTaken);
  EXPECT_EQ(ReadBytes(folder.Path() + L"\\获取结果12345.TXT"), "first");
  // A missing subfolder gives kFailed with a reason.
  EXPECT_EQ(export_seam::CreateNewFile(Utf8(folder.Path() + L"\\no\\x.TXT"), "x", &reason),
            export_seam::CreateOutcome::kFailed);
  EXPECT_FALSE(reason.empty());
  // Invalid UTF-8 is never guessed at.
  reason.clear();
  // 0xFF never occurs in valid UTF-8, so the path cannot be converted and kFailed comes with a
  // reason.
  EXPECT_EQ(export_seam::CreateNewFile(Utf8(folder.Path()) + "\\\xFF.TXT", "x", &reason),
            export_seam::CreateOutcome::kFailed);
  EXPECT_FALSE(reason.empty());
  // Only the first file exists afterwards.
  EXPECT_EQ(folder.Files().size(), 1u);
}

TEST_F(Win32WindowTest, ExportButtonWritesToTheDesktopFolder) {
  const std::string folder = ExportFolder();
  ASSERT_FALSE(folder.empty());
  wchar_t desktop[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
  // ExportFolder answers the desktop folder in UTF-8.
  EXPECT_EQ(folder, Utf8(desktop));
  ops_.SetText(Control::kResults, "x \r\n");
  // The file appears among the desktop's export files.
  auto exportFiles = [&] {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(desktop) + L"\\获取结果*.TXT").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  };
  // Export files already on the desktop are left alone; only the one the click adds is read and
  // deleted.
  const std::vector<std::wstring> before = exportFiles();
  Click(Control::kExport);
  EXPECT_TRUE(boxes_.empty());
  std::vector<std::wstring> after = exportFiles();
  ASSERT_EQ(after.size(), before.size() + 1);
  for (const std::wstring& name : after) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    const std::wstring path = std::wstring(desktop) + L"\\" + name;
    EXPECT_EQ(ReadBytes(path), "x \r\n");
    DeleteFileW(path.c_str());
  }
}

TEST_F(Win32WindowTest, ClearEmptiesOnlyTheResultsBox) {
  ops_.SetText(Control::kResults, "a \r\nb \r\n");
  ops_.SetText(Control::kPageCount, "3");
  Click(Control::kClear);
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
  EXPECT_EQ(ops_.GetText(Control::kPageCount), "3");
  EXPECT_EQ(ops_.GetText(Control::kAddress), "Http://");
}

TEST_F(Win32WindowTest, AppendGoesToTheEndWhereverTheCaretIsAndCannotBeUndone) {
  HWND results = Part(Control::kResults);
  ops_.SetText(Control::kResults, "a \r\n");
  // Caret at the start, so an insert at the caret would put the text first.
  SendMessageW(results, EM_SETSEL, 0, 0);
  ops_.AppendText(Control::kResults, "\xD5\xC5 \r\n");  // "张"
  EXPECT_EQ(ops_.GetText(Control::kResults), "a \r\n\xD5\xC5 \r\n");
  // EM_CANUNDO answers 0: the append left nothing to undo.
  EXPECT_EQ(SendMessageW(results, EM_CANUNDO, 0, 0), 0);
  // Appending also works on a one-line box.
  ops_.AppendText(Control::kAddress, "x");
  EXPECT_EQ(ops_.GetText(Control::kAddress), "Http://x");
}

TEST_F(Win32WindowTest, PendingMessagesRunClicksNestedAndKeepTheQuit) {
  // A click queued while nothing runs is handled by the pending-messages loop.
  PostMessageW(Part(Control::kStart), BM_CLICK, 0, 0);
  // Runs the posted click, which calls LoggingStart once at depth 1.
  ProcessPendingWindowMessages();
  EXPECT_EQ(g_start.runs, 1);
  EXPECT_TRUE(g_start.sawOpenWindow);
  // A click handled while a run lets messages through runs inside that run.
  g_clickAgain = Part(Control::kStart);
  // This click is run 2; inside it the posted click runs as run 3 at depth 2.
  Click(Control::kStart);
  EXPECT_EQ(g_start.runs, 3);
  EXPECT_EQ(g_start.deepest, 2);
  // The loop leaves a quit for the program's own loop.
  PostQuitMessage(7);
  // Called twice, so the quit has to survive more than one pass.
  ProcessPendingWindowMessages();
  ProcessPendingWindowMessages();
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Win32WindowTest, ClosingHidesTheWindowAndStopsTheOperations) {
  // WM_CLOSE hides the window without destroying it, so its handles stay usable below.
  SendMessageW(window_.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(window_.IsClosed());
  EXPECT_FALSE(IsWindowVisible(window_.Handle()));
  EXPECT_FALSE(ops_.IsOpen());
  ops_.SetText(Control::kAddress, "x");
  // SetText on a closed window does nothing, and GetText answers empty.
  EXPECT_EQ(TextOf(Part(Control::kAddress)), L"Http://");
  EXPECT_EQ(ops_.GetText(Control::kAddress), "");
  ops_.ShowMessage("x");
  EXPECT_TRUE(boxes_.empty());
  Click(Control::kStart);  // a click that was already on its way
  // The click still runs the start action, which sees the window closed.
  EXPECT_EQ(g_start.runs, 1);
  EXPECT_FALSE(g_start.sawOpenWindow);
  MSG msg;
  // Closing posted a quit for the program's own loop.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
}  // namespace tieba
