// The page-text step of HttpRequest: the body bytes as code page 936 text.
#pragma once

#include "regex/regex_object.h"
#include "text/text.h"

namespace tieba {

// The body up to its first zero byte, taken as code page 936 text as it
// stands, unless the first 1024 bytes declare another character set in a meta
// tag ("<meta.+?charset=[^\w]?([-\w]+)", letter case ignored, on one line).
// A declared name other than "gbk" and "gb2312" (letter case counts) decodes
// the whole body from that character set to code page 936, "?" for what it
// cannot hold and invalid sequences replaced; a name no converter knows keeps
// the body as it stands. regex is the request's object, used for the search.
// Lets the window handle its waiting messages after the search and at the end.
// cutAtZeroByte, when given, tells whether the text stopped at a zero byte and
// left out a byte other than zero after it: for a body kept as it came, or
// decoded from a character set whose zero byte is always the zero character
// (UTF-8, GB18030, Big5, the ISO 8859 and Windows sets: those converted in
// pieces). For the others (UTF-16 and UTF-32 among them) it stays false.
// DecodeBodyText(bytes of "<meta charset=utf-8>" + u8"你", regex)
//   == "<meta charset=utf-8>\xC4\xE3";
// DecodeBodyText(bytes of "a\0b", regex, &cut) == "a", with cut true.
Text DecodeBodyText(const Bytes& body, RegexObject& regex, bool* cutAtZeroByte = nullptr);

// The steps of DecodeBodyText, for a caller that reads the body in its own
// bytes where it can (the harvest):
// The character set name the first 1024 bytes of body declare, as written,
// or "" when they declare none; lets the window handle its waiting messages
// after a search that found one. DeclaredCharset(bytes of "<meta charset=UTF-8>") == "UTF-8".
Text DeclaredCharset(const Bytes& body, RegexObject& regex);
// Whether a body declaring charsetName is its page text as it stands (up to
// its first zero byte) without asking a converter: "", "gbk" and "gb2312".
// A name no converter knows keeps the body as it stands too.
bool KeptAsItStands(std::string_view charsetName);
// The page text of a body kept as it stands, seen in place: its bytes up to
// the first zero byte. BodyAsItStands(bytes of "a\0b") == "a".
std::string_view BodyAsItStands(const Bytes& body);
// DecodeBodyText for a body whose declaration was read already
// (DeclaredCharset): the same text and flag, without searching again.
Text DecodeBodyText(const Bytes& body, std::string_view declaredCharset,
                    bool* cutAtZeroByte = nullptr);
// What DecodeBodyText tells in cutAtZeroByte for body, declaring
// charsetName, when converted (or kept as it stands, when not); textBytes is
// BodyAsItStands(body).size().
bool TextCutAtZeroByte(const Bytes& body, std::size_t textBytes, std::string_view charsetName,
                       bool converted);

}  // namespace tieba
