/*
 * Drives a WholeNumberEdit through key presses, input-method commits, pastes and focus changes,
 * and checks the text it then shows. The fixture puts the box beside a plain line edit in an
 * active window, so moving focus to the neighbour sets off the box's focus-out rewrite. Typed and
 * committed characters are filtered as they arrive, while pasted text is filtered only when focus
 * leaves. Leaving writes the text back as a whole number clamped to the 32-bit range, or as empty.
 */
#include "app/qt/whole_number_edit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QTest>
#include <QVBoxLayout>

namespace tieba {
namespace {

// Lets the cases hold CJK and full-width characters as UTF-16 literals.
QString U(const char16_t* s) {
  return QString::fromUtf16(s);
}

// The box and a neighbour to take the focus from it, in an active window.
class WholeNumberEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&host_);
    box_ = new WholeNumberEdit(&host_);
    other_ = new QLineEdit(&host_);
    layout->addWidget(box_);
    layout->addWidget(other_);
    host_.show();
    // Focus changes and key clicks are only reliable once the window is exposed and active, so
    // every test starts with the box holding focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    host_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    Focus(box_);
  }

  // processEvents lets any events posted by the focus change run before the caller reads the box.
  static void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }

  void LeaveBox() { Focus(other_); }

  // The commit is the finished text and the preedit a composition still in progress. The event is
  // sent straight to the box, so its own input-method filtering is what runs.
  void Commit(const QString& committed, const QString& preedit = QString()) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(committed);
    QApplication::sendEvent(box_, &event);
  }

  QWidget host_;
  WholeNumberEdit* box_ = nullptr;
  QLineEdit* other_ = nullptr;
};

struct TypedCase {
  const char* typed;
  const char* shown;
};

TEST_F(WholeNumberEditTest, OnlyDigitsAndMinusCanBeTyped) {
  // Characters are filtered one by one, not checked against a number pattern: "9.5" loses only the
  // dot, and "--1" keeps both minuses.
  const TypedCase cases[] = {
      {"a", ""},    {"-5", "-5"},  {"1x2y3", "123"}, {"+7", "7"},
      {" 8 ", "8"}, {"9.5", "95"}, {"--1", "--1"},   {"0123456789", "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    box_->clear();
    QTest::keyClicks(box_, c.typed);
    EXPECT_EQ(box_->text(), QString::fromLatin1(c.shown));
  }
}

TEST_F(WholeNumberEditTest, ControlKeysAndShortcutsStillWork) {
  box_->clear();
  QTest::keyClicks(box_, "123");
  QTest::keyClick(box_, Qt::Key_Backspace);
  EXPECT_EQ(box_->text(), "12");
  QTest::keyClick(box_, Qt::Key_Home);
  QTest::keyClick(box_, Qt::Key_Delete);
  EXPECT_EQ(box_->text(), "2");
  QTest::keyClick(box_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box_, "7");
  EXPECT_EQ(box_->text(), "7");
}

TEST_F(WholeNumberEditTest, InputMethodCommitsAreFilteredLikeTypedCharacters) {
  struct Case {
    const char16_t* committed;
    const char16_t* shown;
  };
  // Only ASCII digits and '-' pass, so the full-width ５ is dropped and "ab-" keeps its minus.
  const Case cases[] = {
      {u"中", u""}, {u"3中4", u"34"}, {u"５", u""}, {u"-12", u"-12"}, {u"ab-", u"-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U(c.committed).toStdString());
    box_->clear();
    Commit(U(c.committed));
    EXPECT_EQ(box_->text(), U(c.shown));
  }
  // A composition in progress is no typed text yet; its commit is.
  box_->clear();
  Commit(QString(), U(u"zhong"));
  Commit(U(u"中"));
  EXPECT_EQ(box_->text(), "");
}

TEST_F(WholeNumberEditTest, PastedTextIsNotFilteredUntilTheBoxLosesFocus) {
  box_->clear();
  QApplication::clipboard()->setText(QStringLiteral("12ab"));
  QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box_->text(), "12ab");
  LeaveBox();
  EXPECT_EQ(box_->text(), "12");

  Focus(box_);
  box_->clear();
  QApplication::clipboard()->setText(U(u"中"));
  box_->paste();
  EXPECT_EQ(box_->text(), U(u"中"));
  LeaveBox();
  EXPECT_EQ(box_->text(), "");
}

TEST_F(WholeNumberEditTest, LeavingTheBoxWritesTheNumberBack) {
  // Parsing skips leading whitespace, reads an optional sign and stops at the first non-digit, so
  // "1 2" gives 1 and "--1" gives nothing. Values past the int range clamp to its ends, and zero
  // writes back as empty.
  const TypedCase cases[] = {
      {"0012", "12"},
      {"0", ""},
      {"-", ""},
      {"-0", ""},
      {"", ""},
      {"abc", ""},
      {"99999999999", "2147483647"},
      {"-99999999999", "-2147483648"},
      {"2147483648", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"99999999999999999999999999", "2147483647"},
      {"-99999999999999999999999999", "-2147483648"},
      {"18446744073709551617", "2147483647"},  // 2^64 + 1 does not wrap to 1
      {"12ab", "12"},
      {"  -7x", "-7"},
      {"\t\n 3", "3"},
      {"+8", "8"},
      {"1 2", "1"},
      {"--1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Focus(box_);
    box_->setText(QString::fromLatin1(c.typed));
    LeaveBox();
    EXPECT_EQ(box_->text(), QString::fromLatin1(c.shown));
  }
  // Full-width digits are not digits here.
  Focus(box_);
  box_->setText(U(u"１２"));
  LeaveBox();
  EXPECT_EQ(box_->text(), "");
}

TEST_F(WholeNumberEditTest, TextIsRewrittenOnlyWhenItChanges) {
  box_->clear();
  QTest::keyClicks(box_, "12");
  LeaveBox();
  EXPECT_EQ(box_->text(), "12");
  // Here the text stays "12", so setText is not called and the undo history survives.
  EXPECT_TRUE(box_->isUndoAvailable());  // a rewrite would have cleared it

  Focus(box_);
  // Typing "-" makes "12-", which parses to 12. The text differs, so it is rewritten, and the
  // rewrite clears the undo history.
  QTest::keyClicks(box_, "-");
  LeaveBox();
  EXPECT_EQ(box_->text(), "12");
  EXPECT_FALSE(box_->isUndoAvailable());
}

TEST_F(WholeNumberEditTest, AContextMenuTakingTheFocusDoesNotRewrite) {
  box_->clear();
  QTest::keyClicks(box_, "-");
  // A popup taking focus, as a context menu does, leaves "-" alone. A tab focus-out then rewrites
  // it to "".
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(box_, &popup);
  EXPECT_EQ(box_->text(), "-");
  QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(box_, &tab);
  EXPECT_EQ(box_->text(), "");
}

}  // namespace
}  // namespace tieba
