// The tool's one window and the window operations over it.
#pragma once

#include <functional>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/window/window_description.h"
#include "harvest/window_ops.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace tieba {

class WholeNumberEdit;

// The Qt rectangle of a layout rectangle.
inline QRect ToQRect(const LayoutRect& rect) {
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

// The main window: a fixed client area of kClientWidth x kClientHeight on
// black, the controls where kWindowLayout puts them, each carrying its own name
// as its Qt object name (标签1, 编辑框1, ..., 按钮3). The buttons run
// OnStartClicked, OnExportClicked and OnClearClicked. Closing the window only
// hides it and marks it closed; its owner keeps it until the event loop ends,
// so a handler that is still running finds it closed, not gone.
class MainWindow : public QWidget {
 public:
  static constexpr int kClientWidth = kWindowClientWidth;
  static constexpr int kClientHeight = kWindowClientHeight;
  // The outer size the window is centred by.
  static constexpr int kOuterWidth = kWindowOuterWidth;
  static constexpr int kOuterHeight = kWindowOuterHeight;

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
