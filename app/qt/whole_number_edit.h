// The page-count box: a one-line edit box for a whole number.
#pragma once

#include <QLineEdit>

namespace tieba {

// Typed characters other than the digits and "-" are refused (control keys
// and shortcuts pass; pasted text is not filtered). When the box loses the
// focus its text is read as a whole number, clamped to 32 bits and written
// back in decimal, 0 as the empty text.
class WholeNumberEdit : public QLineEdit {
 public:
  explicit WholeNumberEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// The text the box shows after it has lost the focus: leading white space
// skipped, an optional sign, the digits up to the first other character (none:
// 0), clamped to -2147483648..2147483647, in decimal; 0 gives "".
QString NormalisedWholeNumber(const QString& text);

}  // namespace tieba
