// The page-count box's rule, without any toolkit: both windows rewrite the box
// with it when it loses the focus, and filter typed characters with it.
#pragma once

#include <string>
#include <string_view>

namespace tieba {

// The text the page-count box shows after it has lost the focus: leading
// white space skipped, an optional sign, the digits up to the first other
// character (none: 0), clamped to -2147483648..2147483647, in decimal; 0
// gives "". WholeNumberText(u" 0012ab") == u"12"; WholeNumberText(u"x") == u"".
std::u16string WholeNumberText(std::u16string_view text);

// True for a character the box takes when it is typed: a digit, "-", or a
// control character such as Backspace. IsWholeNumberKey(u'7') is true,
// IsWholeNumberKey(u'a') false.
constexpr bool IsWholeNumberKey(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'-' || c < 0x20 || c == 0x7F;
}

}  // namespace tieba
