/*
 * Turns the page-count box's text into what it shows after losing the focus: skips C white space,
 * reads a sign and the leading digits, clamps them to the 32-bit signed range and prints the
 * result in decimal.
 */
#include "app/window/whole_number.h"

#include <cstdint>
#include <limits>

namespace tieba {

namespace {

bool IsCSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

std::u16string WholeNumberText(std::u16string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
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
    const unsigned digit = text[i] - u'0';
    // Saturates to kMax exactly when magnitude * 10 + digit would overflow 64 bits.
    magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
  }
  std::int64_t value;
  if (negative) {
    // The negative side reaches one further, so "-2147483649" clamps to -2147483648.
    value = magnitude > 2147483648u ? -2147483648LL : -static_cast<std::int64_t>(magnitude);
  } else {
    value = magnitude > 2147483647u ? 2147483647LL : static_cast<std::int64_t>(magnitude);
  }
  // No digits, "-0" and "000" all give the empty box.
  if (value == 0) return std::u16string();
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace tieba
