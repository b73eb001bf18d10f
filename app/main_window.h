// The tool's one window and the window operations over it.
#pragma once

#include <functional>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "harvest/window_ops.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace tieba {

class WholeNumberEdit;

// The parts of the main window, in the order the window creates them (which is
// also the order Tab walks).
enum class WindowPart {
  kAddressLabel,
  kAddress,
  kPageCountLabel,
  kPageCount,
  kResults,
  kAtPrefixLabel,
  kAtPrefix,
  kStart,
  kExport,
  kClear,
  kSiteLabel,
};

// Where one part sits: a short key for scripts, the object name the widget
// carries, and its rectangle in client coordinates.
struct PartPlace {
  WindowPart part;
  const char* key;
  const char16_t* name;
  QRect rect;
};

// The one table of the window's layout; the window is built from it and the
// layout tool prints it. kWindowLayout[int(kStart)] is
// {kStart, "start", u"按钮3", QRect(224, 136, 112, 40)}.
inline constexpr PartPlace kWindowLayout[] = {
    {WindowPart::kAddressLabel, "address-label", u"标签1", QRect(8, 8, 56, 24)},
    {WindowPart::kAddress, "address", u"编辑框1", QRect(64, 8, 272, 24)},
    {WindowPart::kPageCountLabel, "page-count-label", u"标签2", QRect(216, 48, 56, 24)},
    {WindowPart::kPageCount, "page-count", u"编辑框2", QRect(272, 48, 24, 24)},
    {WindowPart::kResults, "results", u"编辑框3", QRect(8, 48, 192, 344)},
    {WindowPart::kAtPrefixLabel, "at-prefix-label", u"标签3", QRect(219, 91, 48, 24)},
    {WindowPart::kAtPrefix, "at-prefix", u"选择框1", QRect(272, 88, 40, 32)},
    {WindowPart::kStart, "start", u"按钮3", QRect(224, 136, 112, 40)},
    {WindowPart::kExport, "export", u"按钮1", QRect(224, 200, 112, 40)},
    {WindowPart::kClear, "clear", u"按钮2", QRect(224, 264, 112, 40)},
    {WindowPart::kSiteLabel, "site-label", u"标签4", QRect(232, 352, 112, 24)},
};

// The table entry of part.
constexpr const PartPlace& PlaceOf(WindowPart part) {
  return kWindowLayout[static_cast<int>(part)];
}

// The main window: a fixed client area of kClientWidth x kClientHeight on
// black, the controls where kWindowLayout puts them, each carrying its own name
// as its Qt object name (标签1, 编辑框1, ..., 按钮3). The buttons run
// OnStartClicked, OnExportClicked and OnClearClicked. Closing the window only
// hides it and marks it closed; its owner keeps it until the event loop ends,
// so a handler that is still running finds it closed, not gone.
class MainWindow : public QWidget {
 public:
  static constexpr int kClientWidth = 347;
  static constexpr int kClientHeight = 400;
  // The outer size the window is centred by.
  static constexpr int kOuterWidth = 355;
  static constexpr int kOuterHeight = 429;

  MainWindow();
  ~MainWindow() override;

  // Places the window (its frame) in the middle of the primary screen and
  // shows it.
  void ShowCentred();

  bool IsClosed() const { return closed_; }

  QLineEdit* AddressBox() const { return address_; }
  WholeNumberEdit* PageCountBox() const { return pageCount_; }
  QPlainTextEdit* ResultsBox() const { return results_; }
  QCheckBox* AtCheckBox() const { return at_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* ClearButton() const { return clear_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* address_;
  WholeNumberEdit* pageCount_;
  QPlainTextEdit* results_;
  QCheckBox* at_;
  QPushButton* start_;
  QPushButton* export_;
  QPushButton* clear_;
  bool closed_ = false;
};

// The window operations over one main window. Once the window is closed or
// gone, IsOpen() is false and the other operations do nothing (GetText
// answers "", IsChecked 0).
class MainWindowOps final : public WindowOps {
 public:
  explicit MainWindowOps(MainWindow* window) : window_(window) {}

  Text GetText(Control control) override;
  void SetText(Control control, const Text& text) override;
  int IsChecked(Control control) override;
  void AppendText(Control control, const Text& text) override;
  void ShowMessage(const Text& text) override;
  bool IsOpen() const override;

 private:
  QPointer<MainWindow> window_;
};

// The tool's message box: caption "信息：", the text, one OK button, no icon,
// no owner window, modal for the whole application. Returns when it is closed,
// or at once when the message-box hook answers it.
void ShowMessageBox(const QString& text);

// Called by ShowMessageBox with the box, set up in full, just before it shows
// it. Answering true means the hook has dealt with the box: it is not shown
// and ShowMessageBox returns. Answering false lets the box show as usual.
// Tests install one to read a box and answer it without waiting for it.
using MessageBoxHook = std::function<bool(QMessageBox& box)>;

// Installs hook (an empty one removes it) and answers the hook it replaces.
// SetMessageBoxHook([](QMessageBox& box) { return true; }) silences every box.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Lays the tool's look (the classic style with sunken edit borders) on widget
// and every widget inside it.
void ApplyToolStyle(QWidget* widget);

}  // namespace tieba
