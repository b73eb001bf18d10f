// Text for a terminal: what tieba-harvest prints of names, status lines and
// addresses it got from a server goes through here first. One rule says
// which characters are controls, for the plain escapes and the JSON ones.
#pragma once

#include <string>
#include <string_view>

namespace tieba {

// utf8 with every control character written as an escape, so that it prints
// on one line and cannot drive the terminal: a backslash becomes "\\"; tab,
// LF and CR become "\t", "\n", "\r"; every other C0 control, DEL and the C1
// controls U+0080 to U+009F become "\x" and the code point in two lower-case
// hex digits. Everything else passes as it is, so a backslash in the result
// always starts an escape.
// EscapeControls("a\r\n\x1b[1m\\") -> "a\\r\\n\\x1b[1m\\\\"
std::string EscapeControls(std::string_view utf8);

// The same control characters in json, a JSON text in UTF-8, written as
// JSON's escapes "\u00" and two lower-case hex digits. JSON escapes the C0
// controls itself but lets DEL and the C1 controls stand raw, and those can
// drive a terminal too; they only ever occur inside strings, where the
// escape reads back as the character. Backslashes are left alone.
// EscapeControlsInJson("{\"n\":\"a\x7f\xc2\x9b\"}") -> "{\"n\":\"a\\u007f\\u009b\"}"
std::string EscapeControlsInJson(std::string_view json);

}  // namespace tieba
