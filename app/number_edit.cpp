#include "app/number_edit.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <cstdint>
#include <limits>

namespace tieba {

namespace {

// A character the box takes when it is typed: a digit, "-", or a control
// character such as Backspace.
bool IsAccepted(QChar c) {
  return (c >= u'0' && c <= u'9') || c == u'-' || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString Accepted(const QString& typed) {
  QString kept;
  kept.reserve(typed.size());
  for (QChar c : typed) {
    if (IsAccepted(c)) kept.append(c);
  }
  return kept;
}

bool IsCSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

QString NormalisedWholeNumber(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  // The magnitude saturates: beyond 64 bits it can only end up clamped anyway.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const unsigned digit = text[i].unicode() - u'0';
    magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
  }
  std::int64_t value;
  if (negative) {
    value = magnitude > 2147483648u ? -2147483648LL : -static_cast<std::int64_t>(magnitude);
  } else {
    value = magnitude > 2147483647u ? 2147483647LL : static_cast<std::int64_t>(magnitude);
  }
  return value == 0 ? QString() : QString::number(value);
}

WholeNumberEdit::WholeNumberEdit(QWidget* parent) : QLineEdit(parent) {}

void WholeNumberEdit::keyPressEvent(QKeyEvent* event) {
  // With Ctrl (but not AltGr) a key is a command, never a typed character.
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool command = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
  const QString typed = event->text();
  if (command || typed.isEmpty()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString kept = Accepted(typed);
  if (kept == typed) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (!kept.isEmpty()) {
    QKeyEvent filtered(event->type(), event->key(), mods, event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), kept,
                       event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QLineEdit::keyPressEvent(&filtered);
  }
  event->accept();
}

void WholeNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  const QString kept = Accepted(committed);
  if (kept == committed) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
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
  QLineEdit::focusOutEvent(event);
  // A context menu only borrows the focus: its Paste must still reach the
  // text as the user left it.
  if (event->reason() == Qt::PopupFocusReason) return;
  const QString normalised = NormalisedWholeNumber(text());
  if (normalised != text()) setText(normalised);
}

}  // namespace tieba
