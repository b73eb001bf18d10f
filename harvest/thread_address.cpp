/*
 * Reads a pasted link into a ThreadAddress and builds each page's address from it; it also reads a
 * forum's name from a typed name or a forum address. LinkInText cuts the first http or https link
 * out of code page 936 text, using LinkEnds to stop at full-width punctuation. ReadThreadAddress
 * splits the link and decides through IsForumHost and ForumThreadIdOf whether it is a forum
 * thread. It then fills base and thread, and PageAddress adds a pn parameter to base. ForumNameOf
 * decodes a kw parameter by its ie, and ForumThreadAddress builds a thread address from an id.
 */
#include "harvest/thread_address.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <string>

#include "text/codepage.h"
#include "web/address_parts.h"

namespace tieba {
namespace {

// Besides the exact match, IsForumHost also treats kForumHost as a suffix for subdomains.
constexpr std::string_view kForumHost = "tieba.baidu.com";
// The forum's other hosts, whole names; any subdomain of kForumHost counts too.
constexpr std::string_view kOtherForumHosts[] = {"waptieba.baidu.com", "wapp.baidu.com",
                                                 "tiebac.baidu.com", "jump.bdimg.com",
                                                 "jump2.bdimg.com"};
// The paths on which "kz=<digits>" names a thread.
constexpr std::string_view kThreadQueryPaths[] = {"/f", "/m", "/mo/q/m", "/mo/m"};

// The two-byte characters of code page 936 that end a link: full-width
// punctuation and the curly quotes, found once from the converter itself.
class LinkEnds {
 public:
  // Each candidate unit is converted through the code page. Only units that become two bytes
  // starting with a lead byte are recorded; units the code page cannot hold as such are skipped.
  LinkEnds() {
    auto add = [this](char16_t unit) {
      const Text bytes = Utf16ToAnsi(std::u16string_view(&unit, 1));
      if (bytes.size() == 2 && IsLeadByte(static_cast<unsigned char>(bytes[0]))) {
        ends_.set(
            Index(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])));
      }
    };
    for (char16_t u = 0x3000; u <= 0x303F; ++u) add(u);
    for (char16_t u = 0xFF01; u <= 0xFF65; ++u) add(u);
    for (char16_t u : {u'\u2018', u'\u2019', u'\u201C', u'\u201D'}) add(u);
  }
  bool Ends(unsigned char lead, unsigned char trail) const {
    return ends_.test(Index(lead, trail));
  }

 private:
  // Lead bytes run from 0x80, one row of 256 each. Lead 0x81 with trail 0x40 gives 1*256+64 = 320,
  // and the bitset's 128 rows cover leads 0x80 to 0xFF.
  static std::size_t Index(unsigned char lead, unsigned char trail) {
    return static_cast<std::size_t>(lead - 0x80) * 256 + trail;
  }
  std::bitset<128 * 256> ends_;
};

// Blanks, control bytes, DEL, both ASCII quotes and angle brackets end a link on their own.
bool EndsLinkAlone(unsigned char b) {
  return b <= 0x20 || b == 0x7F || b == '"' || b == '\'' || b == '<' || b == '>';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// "<digits>" as a thread id: 1 to 18 digits, not 0.
std::optional<std::int64_t> IdOfDigits(std::string_view id) {
  // At most 18 digits keeps the value below 10^18, under the int64 maximum, so the loop cannot
  // overflow. Empty or non-digit text is rejected.
  if (id.empty() || id.size() > 18 ||
      id.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : id) value = value * 10 + (c - '0');
  // "0" and "000" are rejected.
  if (value == 0) return std::nullopt;
  return value;
}

// The thread id of a path that begins "/p/<digits>", ending there or at a
// "/"; nullopt for any other path.
std::optional<std::int64_t> ThreadIdOfPath(std::string_view path) {
  // "/p/123/x" gives 123; "/p/" gives an empty id and so nullopt.
  if (!path.starts_with("/p/")) return std::nullopt;
  path.remove_prefix(3);
  return IdOfDigits(path.substr(0, path.find('/')));
}

// Calls visit(name, value, whole) for each "&"-separated parameter of query.
template <typename Visit>
void ForEachParameter(std::string_view query, Visit&& visit) {
  // query is visited at least once: an empty query gives one visit with everything empty. A
  // parameter without "=" has an empty value.
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view whole = query.substr(0, amp);
    const std::size_t equals = whole.find('=');
    visit(whole.substr(0, equals),
          equals == std::string_view::npos ? std::string_view() : whole.substr(equals + 1), whole);
    if (amp == std::string_view::npos) return;
    query.remove_prefix(amp + 1);
  }
}

// The value of the first parameter of query named name (ASCII case ignored).
std::optional<std::string_view> ParameterValue(std::string_view query, std::string_view name) {
  std::optional<std::string_view> found;
  ForEachParameter(query, [&](std::string_view n, std::string_view value, std::string_view) {
    // Only the first parameter with the name is taken; later duplicates are ignored.
    if (!found && EqualsNoCase(n, name)) found = value;
  });
  return found;
}

// The forum thread's id that parts name, if they name one.
std::optional<std::int64_t> ForumThreadIdOf(const AddressParts& parts) {
  // A /p/<digits> path wins over any kz parameter.
  if (std::optional<std::int64_t> id = ThreadIdOfPath(parts.path)) return id;
  const bool threadPath = std::any_of(std::begin(kThreadQueryPaths), std::end(kThreadQueryPaths),
                                      [&](std::string_view p) {
                                        std::string_view path = parts.path;
                                        // One trailing slash is allowed ("/f/" matches "/f"); the
                                        // size check keeps "/" itself intact.
                                        if (path.size() > 1 && path.ends_with('/')) {
                                          path.remove_suffix(1);
                                        }
                                        return path == p;
                                      });
  if (!threadPath) return std::nullopt;
  const std::optional<std::string_view> kz = ParameterValue(parts.query, "kz");
  // A kz that is not 1 to 18 digits gives no thread.
  return kz ? IdOfDigits(*kz) : std::nullopt;
}

// link without its "#..." part.
std::string_view WithoutFragment(std::string_view link) {
  // Without a '#', find returns npos and the whole link is kept.
  return link.substr(0, link.find('#'));
}

// address (no fragment) with its pn parameters taken out, or the first one
// set to pageParameter where it stands ("" takes it out too).
Text WithPageParameter(std::string_view address, std::string_view pageParameter) {
  const std::size_t question = address.find('?');
  // With no query, or a bare trailing "?", the "?" is dropped; a non-empty pageParameter is
  // appended as a fresh query.
  if (question == std::string_view::npos || question + 1 == address.size()) {
    const std::string_view bare = address.substr(0, question);
    return pageParameter.empty() ? Text(bare) : ConcatText({bare, "?", pageParameter});
  }
  Text out(address.substr(0, question + 1));
  bool placed = false, first = true;
  ForEachParameter(address.substr(question + 1),
                   [&](std::string_view name, std::string_view, std::string_view whole) {
                     std::string_view part = whole;
                     if (EqualsNoCase(name, "pn")) {
                       // Every pn after the first is dropped. With an empty pageParameter every pn
                       // is dropped.
                       if (placed || pageParameter.empty()) return;
                       part = pageParameter;
                       placed = true;
                     }
                     if (!first) out += '&';
                     out += part;
                     first = false;
                   });
  // If no pn was present, the parameter is appended, with "&" only when something was already
  // written.
  if (!placed && !pageParameter.empty()) out += ConcatText({first ? "" : "&", pageParameter});
  if (out.ends_with('?')) out.pop_back();
  return out;
}

}  // namespace

// "地址格式不符，请输入 http:// 开头的正确帖子地址"
const std::string_view kAddressMessage =
    "\xB5\xD8\xD6\xB7\xB8\xF1\xCA\xBD\xB2\xBB\xB7\xFB\xA3\xAC\xC7\xEB\xCA\xE4\xC8\xEB http:// "
    "\xBF\xAA\xCD\xB7\xB5\xC4\xD5\xFD\xC8\xB7\xCC\xFB\xD7\xD3\xB5\xD8\xD6\xB7";

std::optional<Text> LinkInText(std::string_view text) {
  int start = -1;
  for (std::string_view scheme : {"http://", "https://"}) {
    const int at = FindText(text, scheme, 1, /*ignoreCase=*/true);
    // The earlier of the two schemes wins. Positions are 1-based, so start-1 below is the 0-based
    // index.
    if (at > 0 && (start < 0 || at < start)) start = at;
  }
  if (start < 0) return std::nullopt;
  // The table is built once, on first use; building it converts each candidate unit.
  static const std::unique_ptr<const LinkEnds> ends = std::make_unique<const LinkEnds>();
  std::size_t end = static_cast<std::size_t>(start - 1);
  while (end < text.size()) {
    const auto b = static_cast<unsigned char>(text[end]);
    // A lead byte with a byte after it is stepped over as one character, so its trail byte is
    // never read as an ASCII end. A lead byte at the very end falls through to the single-byte
    // test.
    if (IsLeadByte(b) && end + 1 < text.size()) {
      if (ends->Ends(b, static_cast<unsigned char>(text[end + 1]))) break;
      end += 2;
      continue;
    }
    if (EndsLinkAlone(b)) break;
    ++end;
  }
  return Text(text.substr(static_cast<std::size_t>(start - 1), end - (start - 1)));
}

bool IsForumHost(std::string_view host) {
  if (EqualsNoCase(host, kForumHost)) return true;
  // With kForumHost 15 bytes long, "m.tieba.baidu.com" (17) passes. The dot test rejects hosts
  // that merely end in the same letters, and the size test needs at least one byte before the dot.
  if (host.size() > kForumHost.size() + 1 &&
      EqualsNoCase(host.substr(host.size() - kForumHost.size()), kForumHost) &&
      host[host.size() - kForumHost.size() - 1] == '.') {
    return true;
  }
  return std::any_of(std::begin(kOtherForumHosts), std::end(kOtherForumHosts),
                     [&](std::string_view h) { return EqualsNoCase(host, h); });
}

ThreadAddress ReadThreadAddress(std::string_view link, const ClientApi& api) {
  ThreadAddress thread;
  const std::string_view address = WithoutFragment(link);
  const std::optional<AddressParts> parts = SplitAddress(address);
  if (parts) {
    const std::optional<std::string_view> seeLz = ParameterValue(parts->query, "see_lz");
    // Only the value exactly "1" asks for the starter's posts.
    thread.onlyStarter = seeLz && *seeLz == "1";
    // A thread id is only looked for on forum hosts, unless api.set.
    if (api.set || IsForumHost(parts->host)) thread.threadId = ForumThreadIdOf(*parts);
    thread.forumThread = thread.threadId.has_value();
    // Any other address still gets an id from a /p/<digits> path, but forumThread stays false.
    if (!thread.forumThread) thread.threadId = ThreadIdOfPath(parts->path);
  }
  // forumThread is only set when parts was read, so parts is present here.
  if (thread.forumThread) {
    // The address is rebuilt from scheme, host, port and id; every other parameter is dropped.
    thread.base = ConcatText({parts->scheme, "://", parts->host, parts->port.empty() ? "" : ":",
                              parts->port, "/p/", IntToText(*thread.threadId)});
    thread.thread = ConcatText({thread.base, thread.onlyStarter ? "?see_lz=1" : ""});
  } else {
    // base keeps the whole query, including pn, and PageAddress replaces pn there. thread drops
    // pn.
    thread.base = Text(address);
    thread.thread = WithPageParameter(address, "");
  }
  return thread;
}

Text PageAddress(const ThreadAddress& thread, int page) {
  const Text pn = ConcatText({"pn=", IntToText(page)});
  if (thread.forumThread) {
    return ConcatText({thread.base, thread.onlyStarter ? "?see_lz=1&" : "?", pn});
  }
  return WithPageParameter(thread.base, pn);
}

// There is no host check here, unlike ReadThreadAddress.
std::optional<std::int64_t> ThreadIdOf(std::string_view address) {
  const std::optional<AddressParts> parts = SplitAddress(address);
  return parts ? ThreadIdOfPath(parts->path) : std::nullopt;
}

bool IsForumThread(std::string_view address, const ClientApi& api) {
  return ReadThreadAddress(address, api).forumThread;
}

namespace {

// The forum's name "吧" ends with, in UTF-8.
constexpr std::string_view kForumWord = "\xE5\x90\xA7";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// value with its "%XX" escapes undone and "+" made a blank, as a form's
// parameter is written; *escaped tells whether a byte of 0x80 or above came
// from an escape.
std::string FormValue(std::string_view value, bool* escaped) {
  std::string out;
  *escaped = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      out += ' ';
    } else if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
               HexDigit(value[i + 2]) >= 0) {
      // "%C3" becomes byte 0xC3 and sets escaped. A '%' without two hex digits after it is kept
      // literally.
      const char byte = static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
      *escaped = *escaped || static_cast<unsigned char>(byte) >= 0x80;
      out += byte;
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The UTF-8 of GBK bytes; nullopt when they are no GBK text.
std::optional<std::string> GbkToUtf8(std::string_view gbk) {
  // The bytes count as GBK only when converting back gives the same bytes, so sequences the
  // converter altered are rejected.
  const std::u16string units = AnsiToUtf16(gbk);
  if (Utf16ToAnsi(units) != gbk) return std::nullopt;
  return Utf16ToUtf8(units);
}

// The forum's name a forum address's kw parameter holds, by its ie.
std::optional<std::string> ForumNameOfAddress(std::string_view address, const ClientApi& api) {
  const std::optional<AddressParts> parts = SplitAddress(WithoutFragment(address));
  // The address must parse, be on a forum host (or api.set), and not name a thread.
  if (!parts || !(api.set || IsForumHost(parts->host)) || ForumThreadIdOf(*parts)) {
    return std::nullopt;
  }
  std::string_view path = parts->path;
  if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (std::find(std::begin(kThreadQueryPaths), std::end(kThreadQueryPaths), path) ==
      std::end(kThreadQueryPaths)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> kw = ParameterValue(parts->query, "kw");
  if (!kw) return std::nullopt;
  bool escaped = false;
  const std::string bytes = FormValue(*kw, &escaped);
  const std::optional<std::string_view> ie = ParameterValue(parts->query, "ie");
  // ie decides the encoding when present. Without it, a value whose high bytes were not escaped is
  // taken as UTF-8, and escaped high bytes are tried as GBK first.
  const bool utf8 = ie ? EqualsNoCase(*ie, "utf-8") || EqualsNoCase(*ie, "utf8") : !escaped;
  if (utf8) return Utf8ToUtf16(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
  std::optional<std::string> name = GbkToUtf8(bytes);
  // Without ie, escaped bytes that are no GBK may still be UTF-8.
  if (!name && !ie && Utf8ToUtf16(bytes)) name = bytes;
  return name;
}

}  // namespace

std::optional<std::string> ForumNameOf(std::string_view given, const ClientApi& api) {
  given = TrimAsciiBlanks(given);
  std::optional<std::string> name;
  // The scheme is matched in any letter case. Any other text must be valid UTF-8 to count as a
  // name.
  if (given.size() >= 7 && (EqualsNoCase(given.substr(0, 7), "http://") ||
                            (given.size() >= 8 && EqualsNoCase(given.substr(0, 8), "https://")))) {
    name = ForumNameOfAddress(given, api);
  } else if (Utf8ToUtf16(given)) {
    name = std::string(given);
  }
  if (!name) return std::nullopt;
  std::string_view bare = TrimAsciiBlanks(*name);
  // kForumWord is three UTF-8 bytes, and blanks before it are trimmed too. A name that was only
  // that word is left empty and gives nullopt.
  if (bare.ends_with(kForumWord)) bare = TrimAsciiBlanks(bare.substr(0, bare.size() - 3));
  if (bare.empty()) return std::nullopt;
  return std::string(bare);
}

std::string ForumThreadAddress(std::int64_t id, const ClientApi& api, std::size_t baseIndex) {
  // A baseIndex past the end falls back to bases[0]: index 5 with two bases takes the first. An
  // unset api or empty bases gives the fixed default address.
  const std::string base = api.set && !api.bases.empty()
                               ? api.bases[baseIndex < api.bases.size() ? baseIndex : 0]
                               : std::string("https://tieba.baidu.com");
  return base + "/p/" + std::to_string(id);
}

}  // namespace tieba
