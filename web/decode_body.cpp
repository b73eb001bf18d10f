#include "web/decode_body.h"

#include "text/codepage.h"
#include "web/pending_messages.h"

namespace tieba {

namespace {
// A meta tag naming the page's character set; the name is group 1.
constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
// Only the page's first bytes are searched for a declaration.
constexpr int kHeadBytes = 1024;
}  // namespace

Text DecodeBodyText(const Bytes& body, RegexObject& regex) {
  Text page = BytesToText(body);
  const Text head = TextLeft(page, kHeadBytes);
  if (regex.Search(kCharsetPattern, head)) {
    const Text name = regex.SubMatchText(1, 1);
    if (!name.empty() && name != "gbk" && name != "gb2312") {
      // A name no converter knows leaves the page as it stands: an empty page
      // would silently lose everything on it.
      if (std::optional<Text> decoded = CharsetToAnsi(body, name)) page = std::move(*decoded);
    }
    ProcessPendingMessages();
  }
  ProcessPendingMessages();
  return page;
}

}  // namespace tieba
