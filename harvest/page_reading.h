// A thread page's body as the harvest reads it. Where the page's character
// set keeps every byte below 0x80 a character of its own (UTF-8 and the
// one-byte sets), the poster tags and the title are found in the body's own
// bytes and only the names and the title are converted to code page 936;
// a body taken as it stands (no character set, "gbk", "gb2312", a name no
// converter knows) is read in place. Either way the names, the verdict's
// facts and the zero-byte flag are exactly those the page text made first
// (DecodeBodyText) gives. Where the page's bytes could make the two differ
// (a character the code page writes as ASCII, a mark that may compose with
// a marker's last letter, tags inside tags), the body is made into page
// text first, as HttpRequest does.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/page_names.h"
#include "harvest/page_verdict.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {

class PageReading {
 public:
  PageReading() = default;
  // Reads body; regex is the one the charset declaration is searched with.
  // Lets the window handle its waiting messages as DecodeBodyText does.
  // PageReading(bytes of "<meta charset=utf-8><img username=\"\xE4\xBD\xA0\" class>", regex)
  //   lists the name "\xC4\xE3" and InOwnBytes() is true.
  PageReading(Bytes body, RegexObject& regex);

  // Whether the page was read in its own bytes; PageText() is then "".
  bool InOwnBytes() const { return ownBytes_; }
  // The page text otherwise: the body as it stands, or converted whole.
  std::string_view PageText() const;
  // What the verdict reads of the page.
  PageFacts Facts() const;
  // Calls onName for each name, as HarvestNames(page text, onName) does.
  void ListNames(const std::function<void(const Text&)>& onName) const;
  // Adds the page's names to names. A UTF-8 page read in its own bytes gives
  // each name as it stands there (once each, ASCII case folded) beside its
  // code page 936 form, so names that meet only in code page 936 stay apart;
  // any other page gives the names ListNames lists (PageNames::AddAnsi).
  void AddNamesTo(PageNames& names) const;
  // Whether the page text stopped at a zero byte and left bytes out.
  bool TextCutAtZeroByte() const { return cutAtZeroByte_; }

 private:
  bool ReadInOwnBytes(CharsetPieces& pieces);
  // The body up to its first zero byte.
  std::string_view BodyText() const;

  Bytes body_;
  std::size_t textBytes_ = 0;
  // The page text made whole, when it was.
  Text converted_;
  bool keptAsItStands_ = false;
  bool ownBytes_ = false;
  bool cutAtZeroByte_ = false;
  // In own bytes: the names to list, views into body_ or names_' storage.
  std::vector<std::string_view> names_;
  // A UTF-8 page in own bytes: each name as it stands in body_ beside its
  // code page 936 form, before those forms met.
  std::vector<std::pair<std::string_view, std::string_view>> utf8Names_;
  std::vector<char> convertedNames_;
  PageFacts facts_;
};

}  // namespace tieba
