// The tool's one window and the window operations over it.
#pragma once

#include <array>
#include <functional>
#include <iterator>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/window/message_box_hook.h"
#include "app/window/window_description.h"
#include "app/window/window_ops.h"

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
// black, titled kWindowTitle, the controls as kWindowControls describes them,
// each carrying its own name as its Qt object name (标签1, 编辑框1, ...,
// 按钮3). The buttons run their actions from kButtonActions, the start button
// OnStartClicked. Closing the window only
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

  // The widget of control, made as kWindowControls describes it.
  QWidget* Widget(Control control) const { return controls_[static_cast<std::size_t>(control)]; }
  QLineEdit* AddressBox() const;
  WholeNumberEdit* PageCountBox() const;
  QPlainTextEdit* ResultsBox() const;
  QCheckBox* AtCheckBox() const;
  QPushButton* StartButton() const;
  QPushButton* ExportButton() const;
  QPushButton* ClearButton() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::array<QWidget*, std::size(kWindowControls)> controls_{};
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

// The tool's message box: caption kMessageCaption, the text, one OK button, no icon,
// no owner window, modal for the whole application. Returns when it is closed,
// or at once when the message-box hook answers it.
void ShowMessageBox(const QString& text);

// Called by ShowMessageBox with the box, set up in full, just before it shows
// it (see MessageBoxHookOf): answering true means ShowMessageBox returns at
// once.
using MessageBoxHook = MessageBoxHookOf<QMessageBox>;

// Installs hook (an empty one removes it) and answers the hook it replaces.
// SetMessageBoxHook([](QMessageBox& box) { return true; }) silences every box.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Lays the tool's look (the classic style with sunken edit borders) on widget
// and every widget inside it.
void ApplyToolStyle(QWidget* widget);

}  // namespace tieba
