// The window operations: the only way the actions reach the window. The Qt
// main window and the Win32 window implement them.
#pragma once

#include "text/text.h"

namespace tieba {

// The controls of the window, in the order the window creates them (which is
// also the order Tab walks). The actions read or write four of them: the
// address, the page count, the results and the "@" check box. In the window
// each keeps its own name as its object name (given after each), so a search
// for that name finds the widget too. Their texts, places and looks are in
// the window's description (app/window/window_description.h).
enum class Control {
  kAddressLabel,    // 标签1, the address label
  kAddress,         // 编辑框1, the thread address
  kPageCountLabel,  // 标签2, the page-count label
  kPageCount,       // 编辑框2, the page count
  kResults,         // 编辑框3, the results box, one name a line
  kAtPrefixLabel,   // 标签3, the check box's label
  kAtPrefix,        // 选择框1, the check box: "@" in front of every name
  kStart,           // 按钮3, the start button
  kExport,          // 按钮1, the export button
  kClear,           // 按钮2, the clear button
  kSiteLabel,       // 标签4, the site label
};

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  // The control's whole current text; "" when it is empty.
  virtual Text GetText(Control control) = 0;
  // Replaces the control's whole text.
  virtual void SetText(Control control, const Text& text) = 0;
  // 1 when the check box is checked at the moment of the call, otherwise 0.
  virtual int IsChecked(Control control) = 0;
  // Puts the caret at the end, scrolls it into view and inserts text there;
  // works on the read-only results box and cannot be undone by the user.
  virtual void AppendText(Control control, const Text& text) = 0;
  // A modal box captioned "信息：" with text and one OK button; returns when
  // it is closed.
  virtual void ShowMessage(const Text& text) = 0;
  // False once the window is gone (it can close while pending events are
  // handled in the middle of a harvest); the operations then do nothing.
  virtual bool IsOpen() const = 0;
};

}  // namespace tieba
