// The tool's one window and the window operations over it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "harvest/window_ops.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tieba {

class WholeNumberEdit;

// The main window: a fixed client area of kClientWidth x kClientHeight on
// black, the controls at their client coordinates, each carrying its own name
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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* address_;
  WholeNumberEdit* pageCount_;
  QPlainTextEdit* results_;
  QCheckBox* at_;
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
// no owner window, modal for the whole application. Returns when it is closed.
void ShowMessageBox(const QString& text);

// Lays the tool's look (the classic style with sunken edit borders) on widget
// and every widget inside it.
void ApplyToolStyle(QWidget* widget);

}  // namespace tieba
