/*
 * Restricts the page-count box to whole-number keys and tidies its text when it loses the focus.
 * Key presses and input-method commits are filtered by the same Accepted rule: an all-accepted
 * event passes untouched, a partly accepted one is rebuilt with only the kept characters, and one
 * with nothing kept is swallowed. On a focus loss the text goes through WholeNumberText.
 */
#include "app/qt/whole_number_edit.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "app/window/whole_number.h"

namespace tieba {

namespace {

QString Accepted(const QString& typed) {
  QString kept;
  kept.reserve(typed.size());
  for (QChar c : typed) {
    // Keeps only the characters IsWholeNumberKey accepts, in their order.
    if (IsWholeNumberKey(c.unicode())) kept.append(c);
  }
  return kept;
}

}  // namespace

QString NormalisedWholeNumber(const QString& text) {
  // A round trip through std::u16string, so WholeNumberText sets every rule of the result.
  return QString::fromStdU16String(WholeNumberText(text.toStdU16String()));
}

WholeNumberEdit::WholeNumberEdit(QWidget* parent) : QLineEdit(parent) {}

void WholeNumberEdit::keyPressEvent(QKeyEvent* event) {
  // With Ctrl (but not AltGr) a key is a command, never a typed character.
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool command = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
  const QString typed = event->text();
  // Keys with no text, such as the arrows, always reach QLineEdit as they are.
  if (command || typed.isEmpty()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString kept = Accepted(typed);
  if (kept == typed) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // A copy carrying only the kept text; with nothing kept, QLineEdit never sees the key.
  if (!kept.isEmpty()) {
    QKeyEvent filtered(event->type(), event->key(), mods, event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), kept,
                       event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QLineEdit::keyPressEvent(&filtered);
  }
  // Accepted either way, so a refused key is not passed on to the parent.
  event->accept();
}

void WholeNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  const QString kept = Accepted(committed);
  if (kept == committed) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  // Keeps the preedit and its attributes and swaps only the commit string; with nothing kept, the
  // replacement range is dropped as well.
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  if (kept.isEmpty()) {
    filtered.setCommitString(QString());
  } else {
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
  }
  QLineEdit::inputMethodEvent(&filtered);
  event->accept();
}

void WholeNumberEdit::focusOutEvent(QFocusEvent* event) {
  // The base handler runs first, so QLineEdit finishes its own focus-out work before the text is
  // replaced.
  QLineEdit::focusOutEvent(event);
  // A context menu only borrows the focus: its Paste must still reach the
  // text as the user left it.
  if (event->reason() == Qt::PopupFocusReason) return;
  const QString normalised = NormalisedWholeNumber(text());
  // Set only on a change, since setText clears the undo history.
  if (normalised != text()) setText(normalised);
}

}  // namespace tieba
