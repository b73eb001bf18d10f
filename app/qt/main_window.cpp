/*
 * Builds the main window from the control table and gives actions their way into it. Each
 * description becomes a label, line edit, results box, check box or button, placed at its
 * rectangle and stored under its control's index. A button click makes a fresh MainWindowOps and
 * runs RunButtonAction with it. MainWindowOps reaches the widgets through a QPointer and the
 * window's closed flag, so an action still running after a close does nothing. One lazily made
 * "Windows" style is laid on the window, its children and every message box, and a message box is
 * offered to the hook before it is shown.
 */
#include "app/qt/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>

#include "app/qt/qt_text.h"
#include "app/qt/whole_number_edit.h"
#include "app/window/actions.h"
#include "app/window/message_box_hook.h"

namespace tieba {

namespace {

QColor ToQColor(const Rgb& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

// Gives widget the object name and the rectangle of control.
void Place(QWidget* widget, Control control) {
  const ControlDescription& description = DescriptionOf(control);
  // The object name comes from the table's UTF-16 name, and the geometry is the table's rectangle
  // unchanged.
  widget->setObjectName(QString::fromUtf16(description.name));
  widget->setGeometry(ToQRect(description.rect));
}

// A label: one line, left-aligned, vertically centred, its colour on its
// background.
QLabel* MakeLabel(QWidget* parent, const ControlDescription& description) {
  auto* label = new QLabel(QString::fromUtf16(description.text), parent);
  Place(label, description.control);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  // Only the colours the description gives are overridden; a missing one keeps the palette's
  // default.
  QPalette p = label->palette();
  if (description.colours.text)
    p.setColor(QPalette::WindowText, ToQColor(*description.colours.text));
  if (description.colours.background) {
    p.setColor(QPalette::Window, ToQColor(*description.colours.background));
  }
  label->setPalette(p);
  // Without this, the Window colour set above would not be painted behind the text.
  label->setAutoFillBackground(true);
  return label;
}

// Text and background of an edit box. Without the focus its selection is
// drawn in the box's own colours, that is, not at all.
void ColourEditBox(QWidget* box, const ControlColours& colours) {
  // Both colours or neither: a box with only one given keeps its default palette.
  if (!colours.text || !colours.background) return;
  const QColor text = ToQColor(*colours.text);
  const QColor base = ToQColor(*colours.background);
  QPalette p = box->palette();
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Base, base);
  // The Inactive group is used while the box lacks the focus, so a selection made there draws as
  // plain text on its base.
  p.setColor(QPalette::Inactive, QPalette::Highlight, base);
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  box->setPalette(p);
}

void SetUpLineEdit(QLineEdit* box, const ControlDescription& description) {
  Place(box, description.control);
  box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  box->setFrame(true);
  // No length limit of the box's own (Qt's default stops at 32,767).
  box->setMaxLength(std::numeric_limits<int>::max());
  box->setFocusPolicy(Qt::StrongFocus);
  box->setText(QString::fromUtf16(description.text));
  ColourEditBox(box, description.colours);
}

void SetUpResultsBox(QPlainTextEdit* box, const ControlDescription& description) {
  Place(box, description.control);
  box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Word boundary or anywhere: a long run without spaces still wraps, which is why no horizontal
  // scroll bar is needed.
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setReadOnly(true);
  // Read-only, yet selectable by mouse and keyboard, so results can be copied.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // No undo stack, so appended results are not also kept as undo steps.
  box->setUndoRedoEnabled(false);
  box->setFocusPolicy(Qt::StrongFocus);
  // Reads the first unit, so description.text must not be null; an empty text leaves the box
  // untouched.
  if (*description.text != u'\0') box->setPlainText(QString::fromUtf16(description.text));
  ColourEditBox(box, description.colours);
}

QPushButton* MakeButton(QWidget* parent, const ControlDescription& description) {
  auto* button = new QPushButton(QString::fromUtf16(description.text), parent);
  Place(button, description.control);
  button->setAutoDefault(false);
  // Neither flag is set, so no button becomes the default that Enter presses.
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

// A check box that toggles on a click anywhere in its rectangle, not only on
// its square (the rectangle is much larger than the square and shows nothing
// else, as the box has no text).
class WholeAreaCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // Any point of the widget counts as a hit, so a click beside the square still toggles it.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QStyle* ToolStyle() {
  // A QPointer, so once the style is deleted with qApp a later call makes a new one instead of
  // using a dangling pointer.
  static QPointer<QStyle> style;
  // Nothing is made before the application exists; if the factory has no "Windows" style the
  // answer is null and ApplyToolStyle does nothing.
  if (style.isNull() && qApp != nullptr) {
    QStyle* created = QStyleFactory::create(QStringLiteral("Windows"));
    if (created != nullptr) created->setParent(qApp);
    style = created;
  }
  return style.data();
}

// The check box: no text, standing on its background.
QCheckBox* MakeCheckBox(QWidget* parent, const ControlDescription& description) {
  auto* box = new WholeAreaCheckBox(QString::fromUtf16(description.text), parent);
  Place(box, description.control);
  // Each run starts with the box cleared.
  box->setChecked(false);
  box->setFocusPolicy(Qt::StrongFocus);
  QPalette p = box->palette();
  if (description.colours.background) {
    p.setColor(QPalette::Window, ToQColor(*description.colours.background));
  }
  box->setPalette(p);
  // A button fills with its Button colour unless told otherwise.
  box->setBackgroundRole(QPalette::Window);
  box->setAutoFillBackground(true);
  return box;
}

// The widget of one control, made as its description says; the page-count box
// keeps to the whole-number rule.
QWidget* MakeControl(QWidget* parent, const ControlDescription& description) {
  QWidget* widget = nullptr;
  // Labels, check boxes and buttons return at once, so only the two kinds of edit box can reach
  // the bold-font step below; a kind the switch lacks yields null.
  switch (description.kind) {
    case ControlKind::kLabel:
      return MakeLabel(parent, description);
    case ControlKind::kLineEdit: {
      // Only the page-count box is a WholeNumberEdit; PageCountBox's static_cast depends on this.
      QLineEdit* box = description.control == Control::kPageCount ? new WholeNumberEdit(parent)
                                                                  : new QLineEdit(parent);
      SetUpLineEdit(box, description);
      widget = box;
      break;
    }
    case ControlKind::kMultiLineEdit: {
      auto* box = new QPlainTextEdit(parent);
      SetUpResultsBox(box, description);
      widget = box;
      break;
    }
    case ControlKind::kCheckBox:
      return MakeCheckBox(parent, description);
    case ControlKind::kButton:
      return MakeButton(parent, description);
  }
  if (widget != nullptr && description.font == ControlFont::kBold12Pixels) {
    QFont bold = widget->font();
    bold.setPixelSize(12);
    bold.setBold(true);
    widget->setFont(bold);
  }
  return widget;
}

}  // namespace

void ApplyToolStyle(QWidget* widget) {
  QStyle* style = ToolStyle();
  // Either one missing makes this a no-op.
  if (style == nullptr || widget == nullptr) return;
  widget->setStyle(style);
  // findChildren searches recursively by default, and setStyle does not pass on to children, so
  // every descendant is set one by one.
  const QList<QWidget*> children = widget->findChildren<QWidget*>();
  for (QWidget* child : children) child->setStyle(style);
}

MainWindow::MainWindow() : QWidget(nullptr) {
  // Title, system menu, minimise and close only: no maximise button, and a fixed-size frame.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Closing hides the window but keeps it alive; ProgramStart destroys it when the loop ends.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromUtf16(kWindowTitle));
  setFixedSize(kClientWidth, kClientHeight);
  QPalette p = palette();
  p.setColor(QPalette::Window, ToQColor(kBlack));
  setPalette(p);
  setAutoFillBackground(true);

  // Created in table order, which is also the order Tab walks.
  for (const ControlDescription& description : kWindowControls) {
    QWidget* widget = MakeControl(this, description);
    // Indexed by the control's enum value, which must be below the table's size.
    controls_[static_cast<std::size_t>(description.control)] = widget;
    // Only buttons get a click handler.
    auto* button = qobject_cast<QPushButton*>(widget);
    if (button == nullptr) continue;
    // Each click runs its action over a fresh set of window operations, which
    // notice when the window goes away under a running action.
    connect(button, &QPushButton::clicked, this, [this, control = description.control] {
      MainWindowOps ops(this);
      RunButtonAction(control, &OnStartClicked, ops);
    });
  }

  // Applied last, since ApplyToolStyle only reaches children that already exist.
  ApplyToolStyle(this);
}

MainWindow::~MainWindow() = default;

// These casts hold because MakeControl made each of these controls with that widget type.
QLineEdit* MainWindow::AddressBox() const {
  return static_cast<QLineEdit*>(Widget(Control::kAddress));
}
WholeNumberEdit* MainWindow::PageCountBox() const {
  return static_cast<WholeNumberEdit*>(Widget(Control::kPageCount));
}
QPlainTextEdit* MainWindow::ResultsBox() const {
  return static_cast<QPlainTextEdit*>(Widget(Control::kResults));
}
QCheckBox* MainWindow::AtCheckBox() const {
  return static_cast<QCheckBox*>(Widget(Control::kAtPrefix));
}
QPushButton* MainWindow::StartButton() const {
  return static_cast<QPushButton*>(Widget(Control::kStart));
}
QPushButton* MainWindow::ExportButton() const {
  return static_cast<QPushButton*>(Widget(Control::kExport));
}
QPushButton* MainWindow::ClearButton() const {
  return static_cast<QPushButton*>(Widget(Control::kClear));
}

void MainWindow::ShowCentred() {
  // With no primary screen the window is shown wherever the system puts it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centred by the outer size, so the frame is centred: a 1920-pixel-wide screen at x 0 and an
    // outer width of 500 give x = (1920 - 500) / 2 = 710.
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kOuterWidth) / 2,
         area.y() + (area.height() - kOuterHeight) / 2);
  }
  show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Accepting hides the window without deleting it; the flag is what MainWindowOps::IsOpen sees.
  closed_ = true;
  event->accept();
}

bool MainWindowOps::IsOpen() const {
  // The QPointer goes null once the window is destroyed; the flag covers a window that is closed
  // but still alive.
  return !window_.isNull() && !window_->IsClosed();
}

Text MainWindowOps::GetText(Control control) {
  if (!IsOpen()) return Text();
  switch (control) {
    case Control::kAddress:
      return QStringToText(window_->AddressBox()->text());
    case Control::kPageCount:
      return QStringToText(window_->PageCountBox()->text());
    case Control::kResults:
      // toRawText keeps the block breaks and line separators that ResultsToText turns back into CR
      // LF and LF; toPlainText would turn both into LF.
      return ResultsToText(window_->ResultsBox()->document()->toRawText());
    case Control::kAtPrefix:
      // For the check box this is its label text, not its state.
      return QStringToText(window_->AtCheckBox()->text());
    default:
      return Text();
  }
}

// Controls outside the four cases are ignored, as are all of them once the window is closed.
void MainWindowOps::SetText(Control control, const Text& text) {
  if (!IsOpen()) return;
  switch (control) {
    case Control::kAddress:
      window_->AddressBox()->setText(TextToQString(text));
      break;
    case Control::kPageCount:
      window_->PageCountBox()->setText(TextToQString(text));
      break;
    case Control::kResults:
      window_->ResultsBox()->setPlainText(TextToResults(text));
      break;
    case Control::kAtPrefix:
      window_->AtCheckBox()->setText(TextToQString(text));
      break;
    default:
      break;
  }
}

int MainWindowOps::IsChecked(Control control) {
  // Only the at-prefix check box has a state; any other control answers 0.
  if (!IsOpen() || control != Control::kAtPrefix) return 0;
  return window_->AtCheckBox()->isChecked() ? 1 : 0;
}

void MainWindowOps::AppendText(Control control, const Text& text) {
  if (!IsOpen()) return;
  QLineEdit* line = nullptr;
  switch (control) {
    case Control::kAddress:
      line = window_->AddressBox();
      break;
    case Control::kPageCount:
      line = window_->PageCountBox();
      break;
    case Control::kResults: {
      QPlainTextEdit* box = window_->ResultsBox();
      // The box's own cursor is moved to the end first, so the text goes after everything already
      // there, whatever the user had placed or selected.
      QTextCursor cursor = box->textCursor();
      cursor.movePosition(QTextCursor::End);
      box->setTextCursor(cursor);
      box->ensureCursorVisible();
      // The copy edits the shared document; setting it back and scrolling keeps the newest line in
      // view.
      cursor.insertText(TextToResults(text));
      box->setTextCursor(cursor);
      box->ensureCursorVisible();
      return;
    }
    default:
      return;
  }
  // setText keeps the insertion out of the user's undo.
  line->setText(line->text() + TextToQString(text));
  // Moves the cursor past the appended text without selecting anything.
  line->end(false);
}

void MainWindowOps::ShowMessage(const Text& text) {
  if (!IsOpen()) return;
  ShowMessageBox(TextToQString(text));
}

void ShowMessageBox(const QString& text) {
  // No parent: the box has no owner window, and modality is set for the whole application instead.
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf16(kMessageCaption), text, QMessageBox::Ok,
                  nullptr);
  // Plain text, so text that looks like markup is shown as written.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  ApplyToolStyle(&box);
  // A plain OK button, without the style's decoration.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  // The hook sees the box fully set up; when it answers true the box is never shown.
  if (OfferToMessageBoxHook(box)) return;
  box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // Answers the hook that was in place, so a caller can put it back later.
  return SwapMessageBoxHook(std::move(hook));
}

}  // namespace tieba
