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

#include "app/window/actions.h"
#include "app/qt/whole_number_edit.h"
#include "app/qt/qt_text.h"

namespace tieba {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kPurple(128, 0, 128);
const QColor kDarkRed(128, 0, 0);
const QColor kSage(128, 160, 128);
const QColor kGrey(128, 128, 128);

// A label: one line, left-aligned, vertically centred, colour on black.
// Gives widget the object name and the rectangle of part.
void Place(QWidget* widget, WindowPart part) {
  widget->setObjectName(QString::fromUtf16(PlaceOf(part).name));
  widget->setGeometry(ToQRect(PlaceOf(part).rect));
}

QLabel* MakeLabel(QWidget* parent, WindowPart part, const QString& text, const QColor& colour) {
  auto* label = new QLabel(text, parent);
  Place(label, part);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Window, kBlack);
  label->setPalette(p);
  label->setAutoFillBackground(true);
  return label;
}

// Text and background of an edit box. Without the focus its selection is
// drawn in the box's own colours, that is, not at all.
void ColourEditBox(QWidget* box, const QColor& text, const QColor& base) {
  QPalette p = box->palette();
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::Inactive, QPalette::Highlight, base);
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  box->setPalette(p);
}

void SetUpLineEdit(QLineEdit* box, WindowPart part, const QString& text) {
  Place(box, part);
  box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  box->setFrame(true);
  // No length limit of the box's own (Qt's default stops at 32,767).
  box->setMaxLength(std::numeric_limits<int>::max());
  box->setFocusPolicy(Qt::StrongFocus);
  box->setText(text);
}

QPushButton* MakeButton(QWidget* parent, WindowPart part, const QString& text) {
  auto* button = new QPushButton(text, parent);
  Place(button, part);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

MessageBoxHook& MessageBoxHookSlot() {
  static MessageBoxHook hook;
  return hook;
}

// A check box that toggles on a click anywhere in its rectangle, not only on
// its square (the rectangle is much larger than the square and shows nothing
// else, as the box has no text).
class WholeAreaCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QStyle* ToolStyle() {
  static QPointer<QStyle> style;
  if (style.isNull() && qApp != nullptr) {
    QStyle* created = QStyleFactory::create(QStringLiteral("Windows"));
    if (created != nullptr) created->setParent(qApp);
    style = created;
  }
  return style.data();
}

}  // namespace

void ApplyToolStyle(QWidget* widget) {
  QStyle* style = ToolStyle();
  if (style == nullptr || widget == nullptr) return;
  widget->setStyle(style);
  const QList<QWidget*> children = widget->findChildren<QWidget*>();
  for (QWidget* child : children) child->setStyle(style);
}

MainWindow::MainWindow() : QWidget(nullptr) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromUtf16(u"【栎舟】百度贴吧-帖子内用户ID获取"));
  setFixedSize(kClientWidth, kClientHeight);
  QPalette p = palette();
  p.setColor(QPalette::Window, kBlack);
  setPalette(p);
  setAutoFillBackground(true);

  // Created in this order, which is also the order Tab walks.
  MakeLabel(this, WindowPart::kAddressLabel, QString::fromUtf16(u"帖子地址："), kGreen);

  address_ = new QLineEdit(this);
  SetUpLineEdit(address_, WindowPart::kAddress, QStringLiteral("Http://"));
  QFont bold = address_->font();
  bold.setPixelSize(12);
  bold.setBold(true);
  address_->setFont(bold);
  ColourEditBox(address_, kDarkRed, kSage);

  MakeLabel(this, WindowPart::kPageCountLabel, QString::fromUtf16(u"获取页数"), kGreen);

  pageCount_ = new WholeNumberEdit(this);
  SetUpLineEdit(pageCount_, WindowPart::kPageCount, QStringLiteral("1"));
  ColourEditBox(pageCount_, kPurple, kGrey);

  results_ = new QPlainTextEdit(this);
  Place(results_, WindowPart::kResults);
  results_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  results_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  results_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  results_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  results_->setReadOnly(true);
  results_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  results_->setUndoRedoEnabled(false);
  results_->setFocusPolicy(Qt::StrongFocus);
  ColourEditBox(results_, kDarkRed, kSage);

  MakeLabel(this, WindowPart::kAtPrefixLabel, QString::fromUtf16(u"ID前加@"), kGreen);

  at_ = new WholeAreaCheckBox(this);
  Place(at_, WindowPart::kAtPrefix);
  at_->setChecked(false);
  at_->setFocusPolicy(Qt::StrongFocus);
  {
    QPalette cp = at_->palette();
    cp.setColor(QPalette::Window, kBlack);
    at_->setPalette(cp);
    // A button fills with its Button colour unless told otherwise.
    at_->setBackgroundRole(QPalette::Window);
    at_->setAutoFillBackground(true);
  }

  start_ = MakeButton(this, WindowPart::kStart, QString::fromUtf16(u"开始获取"));
  export_ = MakeButton(this, WindowPart::kExport, QString::fromUtf16(u"导出结果"));
  clear_ = MakeButton(this, WindowPart::kClear, QString::fromUtf16(u"清空数据"));

  MakeLabel(this, WindowPart::kSiteLabel, QString::fromUtf16(u"找软件到岚桥软件站"), kPurple);

  // Each click runs its action over a fresh set of window operations, which
  // notice when the window goes away under a running action.
  connect(start_, &QPushButton::clicked, this, [this] {
    MainWindowOps ops(this);
    OnStartClicked(ops);
  });
  connect(export_, &QPushButton::clicked, this, [this] {
    MainWindowOps ops(this);
    OnExportClicked(ops);
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    MainWindowOps ops(this);
    OnClearClicked(ops);
  });

  ApplyToolStyle(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::ShowCentred() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kOuterWidth) / 2,
         area.y() + (area.height() - kOuterHeight) / 2);
  }
  show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  closed_ = true;
  event->accept();
}

bool MainWindowOps::IsOpen() const {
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
      return ResultsToText(window_->ResultsBox()->document()->toRawText());
    case Control::kAtPrefix:
      return QStringToText(window_->AtCheckBox()->text());
  }
  return Text();
}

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
  }
}

int MainWindowOps::IsChecked(Control control) {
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
      QTextCursor cursor = box->textCursor();
      cursor.movePosition(QTextCursor::End);
      box->setTextCursor(cursor);
      box->ensureCursorVisible();
      cursor.insertText(TextToResults(text));
      box->setTextCursor(cursor);
      box->ensureCursorVisible();
      return;
    }
    case Control::kAtPrefix:
      return;
  }
  // setText keeps the insertion out of the user's undo.
  line->setText(line->text() + TextToQString(text));
  line->end(false);
}

void MainWindowOps::ShowMessage(const Text& text) {
  if (!IsOpen()) return;
  ShowMessageBox(TextToQString(text));
}

void ShowMessageBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf16(u"信息："), text, QMessageBox::Ok,
                  nullptr);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  ApplyToolStyle(&box);
  // A plain OK button, without the style's decoration.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  // A copy, so that a hook may replace itself while it runs.
  const MessageBoxHook hook = MessageBoxHookSlot();
  if (hook && hook(box)) return;
  box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook previous = std::move(MessageBoxHookSlot());
  MessageBoxHookSlot() = std::move(hook);
  return previous;
}

}  // namespace tieba
