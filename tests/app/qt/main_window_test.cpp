/*
 * Drives a real MainWindow through Qt's test helpers and checks it against the description table
 * kWindowControls: placement, Qt class, text, palette, fonts, focus and window flags. Before each
 * test the fixture shows the window centred and waits until it is exposed and active; ops_ is
 * built on that window and carries byte texts across, so most checks compare what ops_ returns
 * with what the widgets hold. Pixel checks render the window with grab and probe client
 * coordinates. Message boxes are caught through the message-box hook. The last tests close or
 * delete the window and expect every operation to do nothing and return empty or zero.
 */
#include "app/qt/main_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>

#include "app/qt/whole_number_edit.h"
#include "tests/app/qt/app_test_support.h"

namespace tieba {
namespace {

using testing::CatchMessage;

// The literals are null-terminated UTF-16, which is how the Chinese object names and captions are
// written.
QString U(const char16_t* s) {
  return QString::fromUtf16(s);
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Focus, key and pixel tests rely on an exposed, active window. An ASSERT failing here ends the
  // test before its body runs.
  void SetUp() override {
    window_.ShowCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  template <typename T>
  T* Find(const char16_t* name) {
    // The lookup is by objectName. It yields null when no child has that name or when the child is
    // not a T.
    return window_.findChild<T*>(U(name));
  }

  // Whether some pixel of rect (client coordinates) has colour, give or take
  // tolerance in each channel (the edges of glyphs are blended).
  static bool HasColour(const QImage& image, const QRect& rect, const QColor& colour,
                        int tolerance = 0) {
    // QRect's right() and bottom() are inclusive (left + width - 1), hence <=. Every pixel is
    // tried until one matches; a 40x32 rect takes at most 1280 probes.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor p = image.pixelColor(x, y);
        if (std::abs(p.red() - colour.red()) <= tolerance &&
            std::abs(p.green() - colour.green()) <= tolerance &&
            std::abs(p.blue() - colour.blue()) <= tolerance) {
          return true;
        }
      }
    }
    return false;
  }

  // The image is the client area at its own size (347x400, checked below), so widget geometry can
  // serve as image coordinates.
  QImage Render() { return window_.grab().toImage(); }

  MainWindow window_;
  // ops_ is declared after window_ and so is built after it; it must stay in this order.
  MainWindowOps ops_{&window_};
};

struct ControlCase {
  Control part;
  const char* kind;  // the Qt class the control is made of
  const char16_t* text;
};

TEST_F(MainWindowTest, EveryControlSitsWhereTheLayoutSaysWithItsNameAndInitialText) {
  const ControlCase cases[] = {
      {Control::kAddressLabel, "QLabel", u"帖子地址："},
      {Control::kAddress, "QLineEdit", u"Http://"},
      {Control::kPageCountLabel, "QLabel", u"获取页数"},
      {Control::kPageCount, "QLineEdit", u"1"},
      {Control::kResults, "QPlainTextEdit", u""},
      {Control::kAtPrefixLabel, "QLabel", u"ID前加@"},
      {Control::kAtPrefix, "QCheckBox", u""},
      {Control::kStart, "QPushButton", u"开始获取"},
      {Control::kExport, "QPushButton", u"导出结果"},
      {Control::kClear, "QPushButton", u"清空数据"},
      {Control::kSiteLabel, "QLabel", u"找软件到岚桥软件站"},
  };
  // Both tables must stay in step with kWindowControls, and the count of direct children rules out
  // any widget the description does not list.
  ASSERT_EQ(std::size(cases), std::size(kWindowControls));
  EXPECT_EQ(window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
            qsizetype(std::size(kWindowControls)));
  for (const auto& c : cases) {
    const ControlDescription& place = DescriptionOf(c.part);
    SCOPED_TRACE(place.key);
    QWidget* w = Find<QWidget>(place.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind));
    EXPECT_EQ(w->parentWidget(), &window_);
    EXPECT_EQ(w->geometry(), ToQRect(place.rect));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    // One cast matches each kind. The check box is a QAbstractButton whose caption is empty, and
    // the results box is compared as plain text.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* line = qobject_cast<QLineEdit*>(w)) text = line->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) text = box->toPlainText();
    EXPECT_EQ(text, U(c.text));
  }
  // Each accessor must return the very widget found under its description's object name.
  EXPECT_EQ(window_.AddressBox(), Find<QWidget>(DescriptionOf(Control::kAddress).name));
  EXPECT_EQ(window_.PageCountBox(), Find<QWidget>(DescriptionOf(Control::kPageCount).name));
  EXPECT_EQ(window_.ResultsBox(), Find<QWidget>(DescriptionOf(Control::kResults).name));
  EXPECT_EQ(window_.AtCheckBox(), Find<QWidget>(DescriptionOf(Control::kAtPrefix).name));
  EXPECT_EQ(window_.StartButton(), Find<QWidget>(DescriptionOf(Control::kStart).name));
  EXPECT_EQ(window_.ExportButton(), Find<QWidget>(DescriptionOf(Control::kExport).name));
  EXPECT_EQ(window_.ClearButton(), Find<QWidget>(DescriptionOf(Control::kClear).name));
  EXPECT_EQ(ops_.GetText(Control::kAddress), "Http://");
  EXPECT_EQ(ops_.GetText(Control::kPageCount), "1");
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
  // IsChecked answers 0 or 1 as an int, not as a bool.
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 0);
  EXPECT_TRUE(ops_.IsOpen());
}

QColor ToQColor(const Rgb& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

// The Qt class each kind of control is made of, and the palette roles its
// text and background colours go to.
struct KindCase {
  ControlKind kind;
  const char* qtClass;
  QPalette::ColorRole text;
  QPalette::ColorRole background;
};

TEST_F(MainWindowTest, EveryControlIsMadeAsTheWindowDescriptionSays) {
  const KindCase kinds[] = {
      {ControlKind::kLabel, "QLabel", QPalette::WindowText, QPalette::Window},
      {ControlKind::kLineEdit, "QLineEdit", QPalette::Text, QPalette::Base},
      {ControlKind::kMultiLineEdit, "QPlainTextEdit", QPalette::Text, QPalette::Base},
      {ControlKind::kCheckBox, "QCheckBox", QPalette::WindowText, QPalette::Window},
      {ControlKind::kButton, "QPushButton", QPalette::ButtonText, QPalette::Button},
  };
  EXPECT_EQ(window_.windowTitle(), U(kWindowTitle));
  const QPalette standard = QApplication::palette();
  for (const ControlDescription& description : kWindowControls) {
    SCOPED_TRACE(description.key);
    const KindCase* kind = nullptr;
    // The inner loop keeps the last matching kind. The ASSERT below fails on any description kind
    // missing from the table.
    for (const KindCase& k : kinds) {
      if (k.kind == description.kind) kind = &k;
    }
    ASSERT_NE(kind, nullptr);
    QWidget* w = window_.Widget(description.control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, Find<QWidget>(description.name));
    EXPECT_TRUE(w->inherits(kind->qtClass));
    EXPECT_EQ(w->geometry(), ToQRect(description.rect));
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* line = qobject_cast<QLineEdit*>(w)) text = line->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) text = box->toPlainText();
    EXPECT_EQ(text, U(description.text));
    const QPalette palette = w->palette();
    const ControlColours& colours = description.colours;
    // A description with no colour of its own must leave the application palette's colour in that
    // role; only a given colour replaces it.
    EXPECT_EQ(palette.color(kind->text).rgb(),
              colours.text ? ToQColor(*colours.text).rgb() : standard.color(kind->text).rgb());
    EXPECT_EQ(palette.color(kind->background).rgb(), colours.background
                                                         ? ToQColor(*colours.background).rgb()
                                                         : standard.color(kind->background).rgb());
    // Bold and a 12-pixel size go together: only kBold12Pixels controls may have either, and the
    // others must have neither.
    const bool bold = description.font == ControlFont::kBold12Pixels;
    EXPECT_EQ(w->font().bold(), bold);
    EXPECT_EQ(w->font().pixelSize() == 12, bold);
  }
  // The caption is read from a caught box, so nothing is shown on screen.
  const testing::CaughtMessage m = CatchMessage([&] { ops_.ShowMessage("x"); });
  EXPECT_EQ(m.caption, U(kMessageCaption));
}

// Every ordered pair is compared, so an overlap is reported twice. The address comparison skips a
// control paired with itself.
TEST(WindowLayoutTest, NoTwoControlsOverlap) {
  for (const ControlDescription& a : kWindowControls) {
    for (const ControlDescription& b : kWindowControls) {
      if (&a != &b) {
        EXPECT_FALSE(a.rect.Intersects(b.rect)) << a.key << " and " << b.key;
      }
    }
  }
}

struct ColourCase {
  const char16_t* name;
  QPoint background;  // a client point inside the control that shows no text
  QColor backgroundColour;
  std::optional<QColor> textColour;  // drawn somewhere inside the control
};

TEST_F(MainWindowTest, ControlsAndClientAreaAreDrawnInTheirColours) {
  const QColor black(0, 0, 0), green(0, 255, 0), purple(128, 0, 128), darkRed(128, 0, 0),
      sage(128, 160, 128), grey(128, 128, 128);
  // Each background point is picked inside its control away from any text. The text colour is
  // looked for anywhere in the control's rect.
  const ColourCase cases[] = {
      {u"标签1", QPoint(9, 9), black, green},
      {u"编辑框1", QPoint(330, 26), sage, darkRed},
      {u"标签2", QPoint(217, 49), black, green},
      {u"编辑框2", QPoint(292, 66), grey, purple},
      {u"编辑框3", QPoint(20, 380), sage, std::nullopt},
      {u"标签3", QPoint(220, 92), black, green},
      {u"选择框1", QPoint(308, 91), black, std::nullopt},
      {u"标签4", QPoint(233, 353), black, purple},
  };
  const QImage image = Render();
  ASSERT_EQ(image.size(), QSize(347, 400));
  for (const auto& c : cases) {
    SCOPED_TRACE(U(c.name).toStdString());
    const QWidget* w = Find<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(image.pixelColor(c.background).rgb(), c.backgroundColour.rgb());
    if (c.textColour) {
      // The tolerance of 48 per channel allows for glyph edges blended into the background;
      // background pixels must match exactly.
      EXPECT_TRUE(HasColour(image, w->geometry(), *c.textColour, 48));
    }
  }
  // The client area around and between the controls.
  for (QPoint p : {QPoint(1, 1), QPoint(345, 398), QPoint(210, 200), QPoint(340, 150)}) {
    // These points fall outside every control, in the black client area.
    EXPECT_EQ(image.pixelColor(p).rgb(), QColor(0, 0, 0).rgb()) << p.x() << "," << p.y();
  }
  // The check box sits at the left of its area, vertically centred.
  const QRect box = Find<QWidget>(u"选择框1")->geometry();
  // Six pixels in from the left edge at mid-height is the check indicator, so it is not black; the
  // same column near the top edge is, which shows the indicator is centred vertically.
  EXPECT_NE(image.pixelColor(box.left() + 6, box.center().y()).rgb(), QColor(0, 0, 0).rgb());
  EXPECT_EQ(image.pixelColor(box.left() + 6, box.top() + 1).rgb(), QColor(0, 0, 0).rgb());
}

TEST_F(MainWindowTest, FontsAreTheDefaultGuiFontExceptTheBoldAddressBox) {
  const QFont address = Find<QWidget>(u"编辑框1")->font();
  EXPECT_TRUE(address.bold());
  EXPECT_EQ(address.pixelSize(), 12);
  const QFont gui = QApplication::font();
  for (const char16_t* name : {u"标签1", u"标签2", u"编辑框2", u"编辑框3", u"标签3", u"选择框1",
                               u"按钮3", u"按钮1", u"按钮2", u"标签4"}) {
    SCOPED_TRACE(U(name).toStdString());
    const QFont f = Find<QWidget>(name)->font();
    // Family and point size are compared with the application font, so the check holds whatever
    // default font the platform has.
    EXPECT_EQ(f.family(), gui.family());
    EXPECT_EQ(f.pointSizeF(), gui.pointSizeF());
    EXPECT_FALSE(f.bold());
  }
}

TEST_F(MainWindowTest, WindowIsFixedSizeWithTitleMinimiseAndNoMaximise) {
  EXPECT_EQ(window_.windowTitle(), U(u"【栎舟】百度贴吧-帖子内用户ID获取"));
  EXPECT_EQ(window_.size(), QSize(347, 400));
  EXPECT_EQ(window_.minimumSize(), QSize(347, 400));
  // Equal minimum and maximum sizes fix the size, which is why the resize below has no effect.
  EXPECT_EQ(window_.maximumSize(), QSize(347, 400));
  // Every control lies inside the client area.
  for (QWidget* child : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(window_.rect().contains(child->geometry())) << child->objectName().toStdString();
  }
  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
  // The window is not deleted on close, which the close tests below depend on.
  EXPECT_FALSE(window_.testAttribute(Qt::WA_DeleteOnClose));
  window_.resize(500, 500);
  EXPECT_EQ(window_.size(), QSize(347, 400));
  window_.showMinimized();
  EXPECT_TRUE(window_.isMinimized());
}

TEST_F(MainWindowTest, ShownCentredOnThePrimaryScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The frame is centred, not the client area, so kOuterWidth and kOuterHeight are the outer size.
  // Integer division rounds any odd remainder toward the top-left.
  const QPoint expected(screen.x() + (screen.width() - MainWindow::kOuterWidth) / 2,
                        screen.y() + (screen.height() - MainWindow::kOuterHeight) / 2);
  EXPECT_EQ(window_.frameGeometry().topLeft(), expected);
}

TEST_F(MainWindowTest, EditBoxesCheckBoxAndButtonsAreTabStopsButLabelsNeverTakeFocus) {
  for (const char16_t* name : {u"标签1", u"标签2", u"标签3", u"标签4"}) {
    EXPECT_EQ(Find<QWidget>(name)->focusPolicy(), Qt::NoFocus) << U(name).toStdString();
  }
  for (const char16_t* name :
       {u"编辑框1", u"编辑框2", u"编辑框3", u"选择框1", u"按钮3", u"按钮1", u"按钮2"}) {
    // Testing the TabFocus bit accepts StrongFocus as well, since StrongFocus includes it.
    EXPECT_TRUE(Find<QWidget>(name)->focusPolicy() & Qt::TabFocus) << U(name).toStdString();
  }
  for (const char16_t* name : {u"按钮3", u"按钮1", u"按钮2"}) {
    auto* button = Find<QPushButton>(name);
    // No button is default or auto-default, so Return in an edit box clicks nothing.
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
}

TEST_F(MainWindowTest, ResultsBoxIsReadOnlyButAppendTextAndSetTextChangeIt) {
  auto* box = Find<QPlainTextEdit>(u"编辑框3");
  box->setFocus();
  // The results box is read-only, so neither typed keys nor Return change its text.
  QTest::keyClicks(box, "typed");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(ops_.GetText(Control::kResults), "");

  ops_.AppendText(Control::kResults, "abc \r\n");
  ops_.AppendText(Control::kResults, "d \r\n");
  EXPECT_EQ(ops_.GetText(Control::kResults), "abc \r\nd \r\n");
  QTest::keyClicks(box, "x");
  // Ctrl+Z after appends restores nothing, and the document keeps no undo history at all.
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ops_.GetText(Control::kResults), "abc \r\nd \r\n");
  EXPECT_FALSE(box->document()->isUndoAvailable());

  ops_.SetText(Control::kResults, "new");
  EXPECT_EQ(ops_.GetText(Control::kResults), "new");
  ops_.SetText(Control::kResults, "");
  EXPECT_EQ(ops_.GetText(Control::kResults), "");

  // Long lines wrap instead of scrolling sideways; the vertical bar stays.
  EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // A single 300-character run with no spaces must still break over several lines.
  ops_.AppendText(Control::kResults, Text(300, 'w'));
  // Layout and scroll-bar visibility update only once the event loop has run.
  QApplication::processEvents();
  EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(box->verticalScrollBar()->isVisible());
  EXPECT_GT(box->document()->firstBlock().layout()->lineCount(), 1);
}

TEST_F(MainWindowTest, TextsCrossTheBoundaryByteForByte) {
  const Text cases[] = {
      "",
      "abc \r\nd \r\n",
      "\r\n\r\n",
      "a\rb\nc\r\r\n\n\r",
      "\xD5\xC5\xC8\xFD \r\n@\xC0\xEE\xCB\xC4 \r\n",  // "张三", "@李四"
      "\x80\xA1\xA1x",                                // the euro sign, a full-width space
  };
  for (const Text& text : cases) {
    SCOPED_TRACE(text);
    // The cases hold lone CR and lone LF, which must come back as they went in, not turned into CR
    // LF. Appending twice must give the exact concatenation.
    ops_.SetText(Control::kResults, text);
    EXPECT_EQ(ops_.GetText(Control::kResults), text);
    ops_.SetText(Control::kResults, "");
    ops_.AppendText(Control::kResults, text);
    ops_.AppendText(Control::kResults, text);
    EXPECT_EQ(ops_.GetText(Control::kResults), text + text);
  }
  // A CR LF split across two appends is still a CR LF.
  ops_.SetText(Control::kResults, "");
  // The box keeps CR LF as a single line break. A CR at the end of one append and an LF at the
  // start of the next must join into one break, with nothing added.
  ops_.AppendText(Control::kResults, "a \r");
  ops_.AppendText(Control::kResults, "\nb");
  EXPECT_EQ(ops_.GetText(Control::kResults), "a \r\nb");

  ops_.SetText(Control::kAddress, "http://x/\xD5\xC5");
  // The widget shows the bytes decoded, while GetText returns the original bytes.
  EXPECT_EQ(Find<QLineEdit>(u"编辑框1")->text(), U(u"http://x/张"));
  EXPECT_EQ(ops_.GetText(Control::kAddress), "http://x/\xD5\xC5");
  ops_.AppendText(Control::kAddress, "?pn=1");
  EXPECT_EQ(ops_.GetText(Control::kAddress), "http://x/\xD5\xC5?pn=1");
  ops_.SetText(Control::kPageCount, "-5");
  // SetText puts "-5" into the page count box without any check.
  EXPECT_EQ(ops_.GetText(Control::kPageCount), "-5");
  // A character code page 936 lacks reads back as "?".
  Find<QLineEdit>(u"编辑框1")->setText(U(u"a\uAC00b"));
  // Text typed into the widget goes through the same encoding on the way out, with substitution
  // where needed.
  EXPECT_EQ(ops_.GetText(Control::kAddress), "a?b");
}

TEST_F(MainWindowTest, EditBoxesTakeTextsFarBeyond32767Characters) {
  // Compared by length first, so that a failure does not print 40,000 bytes.
  auto same = [](const Text& got, const Text& want) {
    // An AssertionResult carries the sizes as its message instead of gtest printing both strings.
    return ::testing::AssertionResult(got == want)
           << "got " << got.size() << " bytes, want " << want.size();
  };
  const Text longText = "http://x/" + Text(40000, 'a');
  // 40009 characters is past QLineEdit's default maxLength of 32767, so both line edits must take
  // more than the default.
  for (Control control : {Control::kAddress, Control::kPageCount, Control::kResults}) {
    SCOPED_TRACE(static_cast<int>(control));
    ops_.SetText(control, longText);
    EXPECT_TRUE(same(ops_.GetText(control), longText));
    ops_.AppendText(control, "b");
    EXPECT_TRUE(same(ops_.GetText(control), longText + "b"));
  }
  // Typing and pasting go on past the old limit too.
  QLineEdit* address = window_.AddressBox();
  address->setFocus();
  // end(false) moves the caret to the end without selecting, so the typed "cd" follows the
  // appended "b".
  address->end(false);
  QTest::keyClicks(address, "cd");
  EXPECT_TRUE(same(ops_.GetText(Control::kAddress), longText + "bcd"));
  address->selectAll();
  // selectAll then insert replaces everything, so the length is exactly 50000.
  address->insert(QString(50000, u'e'));
  EXPECT_EQ(address->text().size(), 50000);
}

TEST_F(MainWindowTest, AppendTextAddsAtTheEndWhereverTheCaretWasAndScrollsThere) {
  auto* box = Find<QPlainTextEdit>(u"编辑框3");
  // Sixty lines are more than the box shows, so the scroll position means something.
  for (int i = 0; i < 60; ++i)
    ops_.AppendText(Control::kResults, "line " + std::to_string(i) + " \r\n");
  // The user puts the caret at the start, selects a word and scrolls up.
  QTextCursor start(box->document());
  start.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
  box->setTextCursor(start);
  box->verticalScrollBar()->setValue(0);
  ops_.AppendText(Control::kResults, "last \r\n");
  Text all = ops_.GetText(Control::kResults);
  EXPECT_EQ(all.substr(0, 9), "line 0 \r\n");
  EXPECT_EQ(all.substr(all.size() - 7), "last \r\n");
  // characterCount includes the final paragraph separator, so count - 1 is the last position where
  // the caret can sit.
  EXPECT_EQ(box->textCursor().position(), box->document()->characterCount() - 1);
  QApplication::processEvents();
  EXPECT_GT(box->verticalScrollBar()->value(), 0);
  // cursorRect is in viewport coordinates; containment means the caret is in view after the
  // append.
  EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()));
}

TEST_F(MainWindowTest, ResultsSelectionIsHiddenWhileTheBoxHasNoFocus) {
  auto* box = Find<QPlainTextEdit>(u"编辑框3");
  ops_.SetText(Control::kResults, "selected \r\ntext \r\n");
  box->selectAll();
  // The Active highlight is the colour a focused selection is drawn in.
  const QColor highlight = box->palette().color(QPalette::Active, QPalette::Highlight);
  // The insets skip the frame, and 20 pixels on the right skip the vertical scroll bar, so only
  // text area pixels are probed.
  const QRect inside = box->geometry().adjusted(3, 3, -20, -3);

  Find<QWidget>(u"编辑框1")->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(HasColour(Render(), inside, highlight));

  box->setFocus();
  QApplication::processEvents();
  // Losing focus hides the selection but does not clear it; it shows again once focus returns.
  EXPECT_TRUE(box->textCursor().hasSelection());
  EXPECT_TRUE(HasColour(Render(), inside, highlight));
}

TEST_F(MainWindowTest, IsCheckedFollowsTheCheckBoxAndItsCaptionLabelDoesNothing) {
  auto* check = Find<QCheckBox>(u"选择框1");
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 0);
  // The point (6, 16) lies inside the 40x32 check box.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, 16));
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 1);
  // IsChecked on a control that is not a check box answers 0.
  EXPECT_EQ(ops_.IsChecked(Control::kAddress), 0);
  // The labels have no tie to the check box, so clicks on them change nothing.
  QTest::mouseClick(Find<QWidget>(u"标签3"), Qt::LeftButton);
  QTest::mouseClick(Find<QWidget>(u"标签4"), Qt::LeftButton);
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 1);
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, 16));
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 0);
}

TEST_F(MainWindowTest, ACheckBoxClickAnywhereInItsRectangleToggles) {
  auto* check = window_.AtCheckBox();
  ASSERT_EQ(check->size(), QSize(40, 32));
  // The square itself, beside it, at the far end and in the corners.
  const QPoint points[] = {QPoint(6, 16),  QPoint(15, 16), QPoint(30, 16),
                           QPoint(38, 30), QPoint(0, 0),   QPoint(39, 31)};
  for (const QPoint& p : points) {
    SCOPED_TRACE(std::to_string(p.x()) + "," + std::to_string(p.y()));
    const int before = ops_.IsChecked(Control::kAtPrefix);
    QTest::mouseClick(check, Qt::LeftButton, {}, p);
    // 1 - before flips 0 and 1, so each of the six clicks must toggle, corners included.
    EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 1 - before);
  }
  // A press that leaves the box before the release is no click.
  const int before = ops_.IsChecked(Control::kAtPrefix);
  // x = 60 is past the 40-pixel width, so the release happens outside the box.
  QTest::mousePress(check, Qt::LeftButton, {}, QPoint(30, 16));
  QTest::mouseMove(check, QPoint(60, 16));
  QTest::mouseRelease(check, Qt::LeftButton, {}, QPoint(60, 16));
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), before);
}

TEST_F(MainWindowTest, ShowMessageIsAModalOwnerlessBoxWithOneOkButton) {
  // "测试" and markup that must show as it stands.
  const testing::CaughtMessage m =
      CatchMessage([&] { ops_.ShowMessage("\xB2\xE2\xCA\xD4 <b>x</b>\r\nline"); });
  ASSERT_TRUE(m.seen);
  EXPECT_EQ(m.caption, U(u"信息："));
  EXPECT_EQ(m.text, U(u"测试 <b>x</b>\r\nline"));
  EXPECT_EQ(m.buttons, 1);
  EXPECT_TRUE(m.okButton);
  EXPECT_TRUE(m.plainOk);
  EXPECT_TRUE(m.noIcon);
  EXPECT_TRUE(m.applicationModal);
  EXPECT_TRUE(m.ownerless);

  // Let through by the hook, the box shows as the modal window and holds
  // ShowMessage until its OK button is pressed.
  bool shownModal = false;
  int answered = 0;
  const MessageBoxHook previous = SetMessageBoxHook([&](QMessageBox& box) {
    // With the box as context, the timer fires inside the box's own modal loop, once it is
    // showing. Clicking OK there ends the loop and lets ShowMessage return.
    QTimer::singleShot(0, &box, [&] {
      shownModal = box.isVisible() && QApplication::activeModalWidget() == &box;
      box.button(QMessageBox::Ok)->click();
      ++answered;
    });
    // Returning false lets the box actually show.
    return false;
  });
  ops_.ShowMessage("x");
  SetMessageBoxHook(previous);
  EXPECT_TRUE(shownModal);
  EXPECT_EQ(answered, 1);
}

TEST_F(MainWindowTest, OperationsDoNothingOnceTheWindowIsClosed) {
  ops_.AppendText(Control::kResults, "kept \r\n");
  Find<QCheckBox>(u"选择框1")->setChecked(true);
  // The window is hidden but not deleted, so its widgets still hold their old contents.
  window_.close();
  EXPECT_FALSE(ops_.IsOpen());
  EXPECT_EQ(ops_.GetText(Control::kAddress), "");
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
  EXPECT_EQ(ops_.IsChecked(Control::kAtPrefix), 0);
  ops_.SetText(Control::kResults, "");
  ops_.AppendText(Control::kResults, "more");
  // The plain text shows CR LF as "\n", and it is unchanged because SetText and AppendText after
  // the close did nothing.
  EXPECT_EQ(Find<QPlainTextEdit>(u"编辑框3")->toPlainText(), U(u"kept \n"));
  // After the close, ShowMessage puts up no box at all.
  EXPECT_FALSE(CatchMessage([&] { ops_.ShowMessage("x"); }).seen);
}

TEST(MainWindowOpsTest, OperationsOutliveADeletedWindow) {
  auto window = std::make_unique<MainWindow>();
  MainWindowOps ops(window.get());
  EXPECT_TRUE(ops.IsOpen());
  // The window is destroyed while ops still refers to it; every call after this returns empty or 0
  // and changes nothing.
  window.reset();
  EXPECT_FALSE(ops.IsOpen());
  EXPECT_EQ(ops.GetText(Control::kResults), "");
  ops.SetText(Control::kResults, "x");
  ops.AppendText(Control::kResults, "x");
  EXPECT_EQ(ops.IsChecked(Control::kAtPrefix), 0);
}

}  // namespace
}  // namespace tieba
