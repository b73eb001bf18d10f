// tieba-sample-server: serves a few sample forum threads on 127.0.0.1, so the
// tool can be tried, tested and timed with no forum at hand.
//
//   tieba-sample-server [--port N] [--max-seconds N] [--log-requests]
//                       [--tls [--cert FILE --key FILE]] [--delay-ms N]
//
// The first line printed is the address of the main sample thread; the lines
// after it list every thread and then the sample forums, each indented by two
// spaces (with --tls one more indented line names the certificate to trust).
// Page k of a thread is "<thread>?pn=k": the query, after the first '?', is
// read as parameters separated by '&', and the one named exactly "pn" gives
// the page (the last one when there are several); without one the page is 1,
// and a value that is not a number finds no page. So "/p/1001?see_lz=1?pn=2"
// is page 1 (its one parameter is see_lz, "1?pn=2"), and "/p/1001?pn=2x" is
// no page.
// With --log-requests every request received is then printed as one more
// line, its method and target ("GET /p/1001?pn=1"), as soon as it is read and
// before it is answered.
//
// Connections are kept open between requests, as HTTP/1.1 has it, until the
// client closes them, asks for "Connection: close" or stays silent for five
// seconds. --tls serves https instead, with the certificate and key given or
// with a self-signed one for 127.0.0.1 made at start-up (removed at exit); a
// plain http request on its port is answered 400 and logged with
// " (plain http on the https port)" after it.
// --delay-ms N models a network with a round trip of N ms: a new connection
// waits N ms before anything is read (the TCP handshake), a TLS one N ms more
// (the TLS 1.3 handshake, one round trip), and every request waits N ms
// before its answer goes out (the request going there and the answer coming
// back). Bandwidth is not modelled. Threads:
//   /p/1001  a modern UTF-8 page, 3 pages: repeated names, Tom/TOM, a tag
//            without a name, Chinese names, one poster on every page
//   /p/2002  an older GBK page, 2 pages, Chinese names
//   /p/3003  3 pages; page 2 never answers (the connection is dropped)
//   /p/4004  3 pages; page 2 is cut short: the connection closes before the
//            last post, short of the length announced
//   /p/5005  2 pages; every request gets the forum's verification page
//   /p/5050  2 pages; the first request of each page gets the verification
//            page, the next one the thread, and so on by turns
//   /p/6006  2 pages; every request is redirected to a captcha address on
//            this server, which answers a page without poster tags
//   /p/7007  2 pages; every request is answered 403 Forbidden
//   /p/8008  2 pages of 4 posters; a request without the login cookie
//            "login=sample-user" gets only the first 2 posters of a page
//   /p/8800  1 page without a single post (all deleted)
//   /p/9009  as many pages as asked, each about 300 KB with 30 posters
//   /p/10989983023  an 11-digit id, listed as the app's share link copies it
//            (its query ends in "&pn=4", a page the thread lacks); 3 pages of
//            UTF-8, kai (who started the thread) and others on each page:
//            kai, 花🌸, ming, kai; 张伟, lena, kai; otto, kai, yuki. With
//            see_lz=1 a page holds only kai's posts.
//   /p/2323  1 page of UTF-8 names: 李四🌸, 李四🍀, 김민준, 𠀀字, Lee, LEE,
//            胡進, 胡適 (the last two differ in code page 936 only in a
//            second byte's letter case)
// And threads in the forum's 2026 form: their thread page is a script app's
// shell without a single poster tag, whatever page is asked for, and their
// posts come from the client interface this server also plays
// (POST /c/f/pb/page?cmd=302001 and /c/f/pb/floor?cmd=302002; see
// sample_client_interface.h). Point TIEBA_CLIENT_API at this server to use it.
//   /p/2026  3 pages of posts; replies under two floors of page 1, over two
//            pages under the first
//   /p/2604  the interface answers errorno 4 (the thread is deleted)
//   /p/2640  the interface answers an HTML page instead (its rate limit)
//   /p/2620  2 pages, answered gzip-encoded
// And the interface's slow-down answers, to every posts call:
//   /p/4011  errorno 4011, "需要输入验证码" (a verification code is needed)
//   /p/220034  errorno 220034, "访问过于频繁" (too frequent)
//   /p/4290  HTTP 429 with "Retry-After: 1"
//   /p/4291  by turns for each page: the first call 429 with "Retry-After: 1",
//            the next one the posts (1 page, one floor by psi), and so on
// The interface also knows /p/5005, whose pages are the verification page,
// and /p/1001 and /p/10989983023, whose pages hold their poster tags: the
// former with the posters of /p/2026, the latter with those of its pages.
// It answers lz=1 (the thread starter's posts only, 30 a page) for every
// thread it knows. With --log-requests an interface call's line also names
// its thread, floor and page ("POST /c/f/pb/page?cmd=302001 kz=2026 pn=1"),
// and " lz=1" after them when the call asks for it; a thread list call's line
// names its forum, threads per page, page and order
// ("POST /c/f/frs/page?cmd=301001 kw=示例 rn=30 pn=0 sort_type=1").
// And forums, whose threads come from the interface's thread list call
// (POST /c/f/frs/page?cmd=301001), listed by their address
// "/f?kw=<name, percent-encoded UTF-8>&ie=utf-8"; a GET of that address
// answers a small page with links to the forum's threads, for a browser:
//   示例  130 threads, 30001 to 30130, newest first; 30003 is pinned (first on
//         page 1 and again at its own place), an advertisement third on
//         page 1
//   热闹  6 threads, 30131 to 30136, in the feed form of the thread list,
//         with a banner and a feed entry that is no thread among them
//   慢慢  2 threads, 30137 and 30138; the thread list call answers 429 and
//         the list by turns, for each page
//   and any other name: the interface answers errorno 3 (no such forum)
// Of the forums' threads, those with odd ids have UTF-8 pages with poster tags
// (1 page, 2 when the id is a multiple of 3, of 3 or 4 floors each), those
// with even ids the 2026 form's shell; the posts call knows them all, with
// the same posters in the same order as the pages. Their twelve posters
// (fan01 to fan10, 风中走, 星海🌊) are shared between the threads: 30001 is
// fan06, fan01, fan08, fan03; 30002 风中走, fan06, fan01; 30003 fan04,
// 风中走, fan06, fan01 and on page 2 fan07, fan02, fan09 (see
// ForumThreadAuthors in sample_client_interface.cpp).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harvest/name_tags.h"
#include "text/codepage.h"
#include "text/text.h"
#include "tools/sample_client_interface.h"

namespace {

using tieba::Text;

struct Post {
  std::u16string name;
  std::u16string content;
};

struct Page {
  std::vector<Post> posts;
};

// An ASCII text as UTF-16.
std::u16string Ascii(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// One post as the forum marks it up: the poster's avatar carries the name in
// its username attribute, followed by a class attribute.
std::u16string PostHtml(const Post& post) {
  return u"<div class=\"l_post\"><div class=\"d_author\"><a class=\"p_author_face\" "
         u"href=\"/home/main?un=" +
         post.name + u"\"><" + Ascii(tieba::kPosterTagLeft) + post.name +
         Ascii(tieba::kPosterTagRight) +
         u"=\"\" src=\"/static/avatar.png\"></a><a class=\"p_author_name\">" + post.name +
         u"</a></div><div class=\"d_post_content\">" + post.content + u"</div></div>\n";
}

std::u16string PageHtml(std::u16string_view metaTag, std::u16string_view title, const Page& page,
                        int number) {
  std::u16string html = u"<!DOCTYPE html>\n<html><head>";
  html += metaTag;
  html += u"<title>";
  html += title;
  html += u"</title></head>\n<body><h1>";
  html += title;
  html += u"</h1><p class=\"pager\">";
  std::string digits = std::to_string(number);
  html += u"\u7b2c";
  html.append(digits.begin(), digits.end());
  html += u"\u9875";
  html += u"</p>\n";
  for (const Post& p : page.posts) html += PostHtml(p);
  html += u"</body></html>\n";
  return html;
}

const std::u16string kModernMeta = u"<meta charset=\"utf-8\">";
const std::u16string kOldMeta =
    u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">";

// /p/1001: the modern thread (served as UTF-8).
std::vector<Page> ModernThread() {
  return {
      Page{{{u"abc", u"\u9876\u4e00\u4e0b"},
            {u"Tom", u"first!"},
            {u"\u6797\u6d77\u96ea\u539f", u"\u4f60\u597d"},
            {u"", u"(an account without a user name)"},
            {u"abc", u"again"},
            {u"TOM", u"shouting"},
            {u"d", u"last on page 1"}}},
      Page{{{u"\u5c0f\u660e", u"\u7b2c\u4e8c\u9875"}, {u"abc", u"still here"}, {u"Jerry", u"hi"}}},
      Page{{{u"abc", u"the end"}, {u"\u5c0f\u660e", u"\u518d\u89c1"}}},
  };
}

// /p/2002: the older thread (served as GBK).
std::vector<Page> OldThread() {
  return {
      Page{{{u"\u5f20\u4e09", u"\u6c99\u53d1"},
            {u"\u674e\u56db", u"\u677f\u51f3"},
            {u"\u5f20\u4e09", u"\u53c8\u662f\u6211"}}},
      Page{{{u"\u738b\u4e94", u"\u5730\u677f"}, {u"lisi_2008", u"ok"}}},
  };
}

// /p/3003: page 2 fails.
std::vector<Page> FlakyThread() {
  return {
      Page{{{u"alpha", u"one"}}},
      Page{{{u"beta", u"two"}}},
      Page{{{u"gamma", u"three"}}},
  };
}

// /p/4004: page 2 breaks off before its last poster, eta.
std::vector<Page> CutShortThread() {
  return {
      Page{{{u"delta", u"one"}}},
      Page{{{u"epsilon", u"two"}, {u"zeta", u"two more"}, {u"eta", u"never arrives"}}},
      Page{{{u"theta", u"three"}}},
  };
}

// /p/9009 page k: about 300 KB, 30 posters, each posting ten times.
Text BigPage(int number) {
  std::string filler(780, 'x');
  for (std::size_t i = 0; i < filler.size(); i += 61) filler[i] = ' ';
  std::u16string filler16(filler.begin(), filler.end());
  Page page;
  for (int round = 0; round < 10; ++round) {
    for (int u = 0; u < 30; ++u) {
      std::string name = "user" + std::to_string(number) + "_" + std::to_string(u);
      page.posts.push_back({std::u16string(name.begin(), name.end()), filler16});
    }
  }
  return tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"big thread", page, number));
}

// /p/10989983023: kai started it and posts on every page.
std::vector<Page> SharedThread() {
  return {
      Page{{{u"kai", u"\u5206\u4eab\u4e00\u4e0b"},   // 分享一下
            {u"\u82b1\U0001F338", u"\u597d\u770b"},  // 花🌸: 好看
            {u"ming", u"+1"},
            {u"kai", u"thanks"}}},
      Page{{{u"\u5f20\u4f1f", u"\u6765\u4e86"},  // 张伟: 来了
            {u"lena", u"page two"},
            {u"kai", u"more below"}}},
      Page{{{u"otto", u"page three"}, {u"kai", u"the end"}, {u"yuki", u"bye"}}},
  };
}
constexpr std::string_view kSharedThread = "/p/10989983023";

// /p/2323: names as people choose them today, on one UTF-8 page: an emoji
// each after the same two characters, Hangul, a character code page 936
// lacks beside one it has, ASCII case twins, and two names whose code page
// 936 forms differ only in a second byte's letter case (DF 4D, DF 6D).
Page NamesThread() {
  return Page{{{u"\u674e\u56db\U0001F338", u"flower"},  // 李四🌸
               {u"\u674e\u56db\U0001F340", u"clover"},  // 李四🍀
               {u"\uae40\ubbfc\uc900", u"hangul"},      // 김민준
               {u"\U00020000\u5b57", u"outside"},       // 𠀀字
               {u"Lee", u"first"},
               {u"LEE", u"shouting"},
               {u"\u80e1\u9032", u"one"},    // 胡進
               {u"\u80e1\u9069", u"two"}}};  // 胡適
}
// How the app's share link copies it.
constexpr std::string_view kShareQuery =
    "?share=9105&fr=sharewise&see_lz=0&share_from=post&sfc=copy&client_type=2"
    "&client_version=22.1.1.0&st=1765432100&is_video=false&unique=9F3A1C0B7E2D4F6A&pn=4";

// /p/8008: the logged-in view; logged out, only each page's first half.
std::vector<Page> LoginThread() {
  return {
      Page{{{u"kappa", u"one"}, {u"lambda", u"two"}, {u"mu", u"three"}, {u"nu", u"four"}}},
      Page{{{u"xi", u"five"}, {u"omicron", u"six"}, {u"pi", u"seven"}, {u"rho", u"eight"}}},
  };
}
constexpr std::string_view kLoginCookie = "login=sample-user";

// What the forum answers instead of a thread when it wants a person to prove
// they are one: "百度安全验证" as the title, a captcha, no posts.
std::string VerificationPage() {
  return tieba::Utf16ToUtf8(
      u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>\u767e\u5ea6\u5b89\u5168"
      u"\u9a8c\u8bc1</title></head>\n<body><div class=\"captcha\">\u8bf7\u5b8c\u6210\u4e0b"
      u"\u65b9\u9a8c\u8bc1</div></body></html>\n");
}

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=utf-8";
  bool drop = false;  // close without answering
  // Close after this many body bytes, though the whole length is announced.
  std::size_t cutAt = std::string::npos;
  std::string location = "";                  // a Location header line's value, for a redirect
  std::string contentEncoding = "";           // a Content-Encoding header line's value
  std::vector<std::string> headerLines = {};  // more header lines, each whole
};

// Requests of /p/5050 so far, by page: its answers take turns.
std::mutex g_turnsMutex;
std::vector<int> g_turns(16);

bool FirstOfATurn(int page) {
  std::lock_guard<std::mutex> lock(g_turnsMutex);
  if (page >= static_cast<int>(g_turns.size())) return true;
  return g_turns[page]++ % 2 == 0;
}

// The value of the query parameter named name (exactly, letter case and
// all) in target: the query is what follows the first '?', its parameters
// are separated by '&', and a parameter without '=' has the empty value. The
// last one when name is there more than once; nullopt when it is not there.
// QueryValue("/p/1?see_lz=1&pn=2", "pn") is "2",
// QueryValue("/p/1?see_lz=1?pn=2", "pn") nullopt.
std::optional<std::string_view> QueryValue(std::string_view target, std::string_view name) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  std::optional<std::string_view> value;
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    const std::size_t eq = parameter.find('=');
    if (parameter.substr(0, eq) == name) {
      value = eq == std::string_view::npos ? std::string_view() : parameter.substr(eq + 1);
    }
    if (amp == std::string_view::npos) return value;
    query.remove_prefix(amp + 1);
  }
}

// The page target asks for: its pn parameter, 1 without one; nullopt when
// the value is not a number ("pn=", "pn=2x", "pn=-1").
std::optional<int> PageNumber(std::string_view target) {
  const std::optional<std::string_view> pn = QueryValue(target, "pn");
  if (!pn) return 1;
  if (pn->empty()) return std::nullopt;
  int n = 0;
  for (const char c : *pn) {
    if (c < '0' || c > '9' || n > 100000) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The thread id of a path "/p/<digits>"; nullopt for any other path.
std::optional<std::int64_t> ThreadIdOf(std::string_view path) {
  if (!path.starts_with("/p/") || path.size() == 3 || path.size() > 3 + 15) return std::nullopt;
  std::int64_t id = 0;
  for (const char c : path.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

// Page k of a sample forum's thread with an odd id, with the posters the
// client interface also answers; nullopt past the thread's last page.
std::optional<std::string> ForumThreadPage(std::int64_t id,
                                           const std::vector<std::vector<std::string>>& posters,
                                           int k) {
  if (k > static_cast<int>(posters.size())) return std::nullopt;
  int floor = 1;
  for (int p = 1; p < k; ++p) floor += static_cast<int>(posters[p - 1].size());
  Page page;
  for (const std::string& name : posters[k - 1]) {
    const std::string floorText = std::to_string(floor++);
    page.posts.push_back({tieba::Utf8ToUtf16(name).value_or(u""),
                          u"\u7b2c" + Ascii(floorText) + u"\u697c"});  // 第 N 楼
  }
  const std::u16string title = u"\u793a\u4f8b\u5e16\u5b50 " + Ascii(std::to_string(id));
  return tieba::Utf16ToUtf8(PageHtml(kModernMeta, title, page, k));
}

// The bytes of a percent-encoded query value ("%E7%A4%BA" and '+' for a
// space); a '%' without two hex digits after it stays as it is.
std::string PercentDecoded(std::string_view value) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 &&
        hex(value[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
      i += 2;
    } else {
      bytes += value[i] == '+' ? ' ' : value[i];
    }
  }
  return bytes;
}

// Every byte of text but ASCII letters and digits as %XX, for a query value.
std::string PercentEncoded(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += "0123456789ABCDEF"[b >> 4];
      encoded += "0123456789ABCDEF"[b & 15];
    }
  }
  return encoded;
}

// The forum page a browser gets for "/f?kw=<name>": the forum's name and a
// link to each of its threads, newest first. The tool reads a forum's
// threads from the client interface's thread list call, not from here.
Response ForumPage(std::string_view target) {
  std::string name = PercentDecoded(QueryValue(target, "kw").value_or(""));
  // People often write the forum's name with the "吧" that follows it.
  const std::string_view suffix = "\u5427";
  if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  const std::optional<std::vector<std::int64_t>> threads = sample::ForumThreadIds(name);
  if (!threads) return {404, "<html><body>no such forum</body></html>\n", "text/html"};
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + name +
                     "</title></head>\n<body><h1>" + name + "\u5427</h1><ul>\n";
  for (const std::int64_t id : *threads) {
    const std::string kz = std::to_string(id);
    html += "<li><a href=\"/p/" + kz + "\">\u793a\u4f8b\u5e16\u5b50 " + kz + "</a></li>\n";
  }
  html += "</ul></body></html>\n";
  return {200, std::move(html)};
}

// headers: the request's header lines, for the ones a thread looks at.
Response Serve(const sample::Request& request) {
  const std::string_view target = request.target;
  const std::string_view headers = request.headers;
  if (sample::IsClientInterfaceCall(target)) {
    sample::Answer answer = sample::AnswerClientCall(request);
    Response r{answer.status, std::move(answer.body), std::move(answer.contentType)};
    r.contentEncoding = std::move(answer.contentEncoding);
    r.headerLines = std::move(answer.headerLines);
    return r;
  }
  std::string_view path = target.substr(0, target.find('?'));
  if (path == "/f") return ForumPage(target);
  std::optional<int> number = PageNumber(target);
  Response notFound{404, "<html><body>no such page</body></html>\n", "text/html", false};
  if (!number || *number < 1) return notFound;
  int k = *number;
  if (path == "/p/9009") return {200, BigPage(k)};
  if (std::optional<std::string> shell = sample::ShellPage(path)) return {200, std::move(*shell)};
  if (const std::optional<std::int64_t> id = ThreadIdOf(path)) {
    if (const auto posters = sample::ForumThreadPosters(*id)) {
      std::optional<std::string> page = ForumThreadPage(*id, *posters, k);
      return page ? Response{200, std::move(*page)} : notFound;
    }
  }
  if (path == "/captcha/verify") {
    return {200, "<html><head><title>check</title></head><body>drag the slider</body></html>\n"};
  }
  if (path == "/p/5005" || path == "/p/5050" || path == "/p/6006" || path == "/p/7007") {
    if (k > 2) return notFound;
    if (path == "/p/6006") {
      Response r{302, "", "text/html"};
      r.location = "/captcha/verify?from=" + std::string(target);
      return r;
    }
    if (path == "/p/7007") return {403, "<html><body>forbidden</body></html>\n"};
    if (path == "/p/5005" || FirstOfATurn(k)) return {200, VerificationPage()};
    Page page{{{u"sigma" + std::u16string(1, u'0' + k), u"once verified"}}};
    return {200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"verified", page, k))};
  }
  if (path == "/p/8008") {
    auto pages = LoginThread();
    if (k > static_cast<int>(pages.size())) return notFound;
    Page page = pages[k - 1];
    // The Cookie line holds the login among others, or the visitor is a guest.
    bool loggedIn = false;
    for (std::size_t at = 0; (at = headers.find("\r\n", at)) != std::string_view::npos;) {
      at += 2;
      std::string_view line = headers.substr(at, headers.find("\r\n", at) - at);
      if (line.size() > 7 && tieba::CompareText(line.substr(0, 7), "Cookie:") == 0) {
        std::string value = "; " + std::string(line.substr(7)) + ";";
        value.erase(0, value.find_first_not_of("; "));
        loggedIn = loggedIn ||
                   ("; " + value).find("; " + std::string(kLoginCookie) + ";") != std::string::npos;
      }
    }
    if (!loggedIn) page.posts.resize(2);
    return {200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"login", page, k))};
  }
  if (path == "/p/8800") {
    if (k > 1) return notFound;
    return {200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"\u5df2\u5220\u9664", Page{}, k))};
  }
  if (path == "/p/1001") {
    auto pages = ModernThread();
    if (k > static_cast<int>(pages.size())) return notFound;
    return {200, tieba::Utf16ToUtf8(
                     PageHtml(kModernMeta, u"\u793a\u4f8b\u5e16\u5b50", pages[k - 1], k))};
  }
  if (path == "/p/2323") {
    if (k > 1) return notFound;
    return {200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"names", NamesThread(), k))};
  }
  if (path == kSharedThread) {
    auto pages = SharedThread();
    if (k > static_cast<int>(pages.size())) return notFound;
    Page page = pages[k - 1];
    // see_lz=1: the posts of the thread's starter, the first poster of page 1.
    if (QueryValue(target, "see_lz") == "1") {
      const std::u16string starter = pages[0].posts[0].name;
      std::erase_if(page.posts, [&](const Post& p) { return p.name != starter; });
    }
    const std::u16string title = u"\u5206\u4eab\u7684\u5e16\u5b50";  // 分享的帖子
    return {200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, title, page, k))};
  }
  if (path == "/p/2002") {
    auto pages = OldThread();
    if (k > static_cast<int>(pages.size())) return notFound;
    return {200, tieba::Utf16ToAnsi(PageHtml(kOldMeta, u"\u8001\u5e16\u5b50", pages[k - 1], k)),
            "text/html; charset=gbk"};
  }
  if (path == "/p/3003") {
    auto pages = FlakyThread();
    if (k > static_cast<int>(pages.size())) return notFound;
    if (k == 2) return {0, "", "", true};
    return {200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"flaky", pages[k - 1], k))};
  }
  if (path == "/p/4004") {
    auto pages = CutShortThread();
    if (k > static_cast<int>(pages.size())) return notFound;
    Response r{200, tieba::Utf16ToUtf8(PageHtml(kModernMeta, u"cut short", pages[k - 1], k))};
    if (k == 2) r.cutAt = r.body.rfind("<div class=\"l_post\"");
    return r;
  }
  return notFound;
}

// Set by --log-requests.
bool g_logRequests = false;
std::mutex g_logMutex;

void LogRequest(std::string_view requestLine) {
  requestLine = requestLine.substr(0, requestLine.find_first_of("\r\n"));
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::fwrite(requestLine.data(), 1, requestLine.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Set by --tls and --delay-ms.
SSL_CTX* g_tls = nullptr;
std::chrono::milliseconds g_delay{0};

// One accepted connection, plain or TLS, with blocking reads and writes that
// give up after five quiet seconds.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // The end of an answer goes out at once, not held back until the
    // client acknowledges the bytes before it.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (tls_ != nullptr) {
      SSL_shutdown(tls_);
      SSL_free(tls_);
    }
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
  }

  // The TLS handshake; false when it failed.
  bool StartTls() {
    tls_ = SSL_new(g_tls);
    return tls_ != nullptr && SSL_set_fd(tls_, fd_) == 1 && SSL_accept(tls_) == 1;
  }
  // Some bytes; 0 when the peer closed, the time ran out or the link broke.
  std::size_t Receive(char* into, std::size_t size) {
    if (tls_ != nullptr) {
      const int n = SSL_read(tls_, into, static_cast<int>(size));
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    const ssize_t n = recv(fd_, into, size, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  bool SendAll(std::string_view data) {
    while (!data.empty()) {
      const std::size_t chunk = std::min<std::size_t>(data.size(), 1 << 20);
      const long n = tls_ != nullptr ? SSL_write(tls_, data.data(), static_cast<int>(chunk))
                                     : send(fd_, data.data(), chunk, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  SSL* tls_ = nullptr;
};

// Whether the request's header block holds "Connection: close" (any case).
bool AsksToClose(std::string_view head) {
  const std::string lower = tieba::LowerAscii(head);
  return lower.find("\r\nconnection: close") != std::string::npos ||
         lower.find("\r\nconnection:close") != std::string::npos;
}

// The length its Content-Length line announces; 0 without one.
std::size_t AnnouncedLength(std::string_view head) {
  const std::string lower = tieba::LowerAscii(head);
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

// What a plain http request on the https port gets, and what its log line
// ends in.
constexpr std::string_view kPlainOnTls = " (plain http on the https port)";
Response PlainRequestOnTlsPort() {
  return {400, "<html><body>a plain http request was sent to the https port</body></html>\n"};
}

// Serves the requests of one connection, one after the other, until the
// client is done with it or a thread's page ends it.
void HandleConnection(int fd) {
  Channel channel(fd);
  std::this_thread::sleep_for(g_delay);
  bool plain = false;  // a plain http client on the https port
  if (g_tls != nullptr) {
    std::this_thread::sleep_for(g_delay);
    // A TLS client opens with a handshake record, whose first byte is 0x16.
    char first = 0;
    if (recv(fd, &first, 1, MSG_PEEK) != 1) return;
    plain = first != 0x16;
    if (!plain && !channel.StartTls()) return;
  }
  std::string pending;
  char buf[16384];
  for (;;) {
    std::size_t end = pending.find("\r\n\r\n");
    while (end == std::string::npos && pending.size() < 65536) {
      const std::size_t n = channel.Receive(buf, sizeof buf);
      if (n == 0) return;
      pending.append(buf, n);
      end = pending.find("\r\n\r\n");
    }
    if (end == std::string::npos) return;
    const std::string head = pending.substr(0, end + 4);
    // A request body is read; only the client interface's calls look at it.
    const std::size_t whole = head.size() + AnnouncedLength(head);
    while (pending.size() < whole) {
      const std::size_t n = channel.Receive(buf, sizeof buf);
      if (n == 0) return;
      pending.append(buf, n);
    }
    pending.erase(0, head.size());

    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || sp2 > head.find("\r\n")) return;
    const bool headOnly = head.compare(0, sp1, "HEAD") == 0;
    const bool closing = plain || AsksToClose(head) || head.compare(sp2, 10, " HTTP/1.0\r") == 0;
    const std::size_t headersAt = head.find("\r\n");
    const std::string body = pending.substr(0, whole - head.size());
    const sample::Request request{std::string_view(head).substr(0, sp1),
                                  std::string_view(head).substr(sp1 + 1, sp2 - sp1 - 1),
                                  std::string_view(head).substr(headersAt), body};
    if (g_logRequests) {
      std::string line(std::string_view(head).substr(0, sp2));
      if (plain) {
        line += kPlainOnTls;
      } else if (sample::IsClientInterfaceCall(request.target)) {
        line += sample::CallSummary(request);
      }
      LogRequest(line);
    }
    pending.erase(0, whole - head.size());
    Response r = plain ? PlainRequestOnTlsPort() : Serve(request);
    std::this_thread::sleep_for(g_delay);
    if (r.drop) return;
    std::string reason = r.status == 200   ? "OK"
                         : r.status == 302 ? "Found"
                         : r.status == 400 ? "Bad Request"
                         : r.status == 403 ? "Forbidden"
                         : r.status == 429 ? "Too Many Requests"
                                           : "Not Found";
    std::string header =
        "HTTP/1.1 " + std::to_string(r.status) + " " + reason +
        (r.location.empty() ? "" : "\r\nLocation: " + r.location) +
        "\r\nContent-Type: " + r.contentType +
        (r.contentEncoding.empty() ? "" : "\r\nContent-Encoding: " + r.contentEncoding);
    for (const std::string& line : r.headerLines) header += "\r\n" + line;
    header += "\r\nContent-Length: " + std::to_string(r.body.size()) +
              (closing ? "\r\nConnection: close" : "") + "\r\n\r\n";
    // Header block and body in one write.
    if (!headOnly) header.append(std::string_view(r.body).substr(0, r.cutAt));
    if (!channel.SendAll(header)) return;
    if (closing || r.cutAt != std::string::npos) return;
  }
}

// The self-signed certificate made at start-up, removed at exit.
char g_madeFolder[4096] = {};
char g_madeCert[4096] = {};
char g_madeKey[4096] = {};

void RemoveMadeCertificate() {
  // Only calls that are safe in a signal handler.
  if (g_madeKey[0] != 0) unlink(g_madeKey);
  if (g_madeCert[0] != 0) unlink(g_madeCert);
  if (g_madeFolder[0] != 0) rmdir(g_madeFolder);
}

void OnStopSignal(int signalNumber) {
  RemoveMadeCertificate();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Makes a self-signed certificate for 127.0.0.1 and localhost with the
// openssl command; false when that failed.
bool MakeCertificate(std::string& certFile, std::string& keyFile) {
  std::string folder =
      (std::filesystem::temp_directory_path() / "tieba-sample-tls-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr || folder.size() + 16 > sizeof g_madeFolder) return false;
  certFile = folder + "/cert.pem";
  keyFile = folder + "/key.pem";
  std::strcpy(g_madeFolder, folder.c_str());
  std::strcpy(g_madeCert, certFile.c_str());
  std::strcpy(g_madeKey, keyFile.c_str());
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 7"
      " -subj '/CN=tieba-sample-server' -addext 'subjectAltName=IP:127.0.0.1,DNS:localhost'"
      " -keyout '" +
      keyFile + "' -out '" + certFile + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The TLS context with the certificate and key; nullptr (and why, on
// stderr) when they cannot be used.
SSL_CTX* TlsContext(const std::string& certFile, const std::string& keyFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    ERR_print_errors_fp(stderr);
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

int Usage(const char* argv0, int code) {
  std::fprintf(code == 0 ? stdout : stderr,
               "usage: %s [--port N] [--max-seconds N] [--log-requests]\n"
               "          [--tls [--cert FILE --key FILE]] [--delay-ms N]\n"
               "Serves sample forum threads on 127.0.0.1 and prints their addresses.\n"
               "  --port N          port to listen on (default: any free port)\n"
               "  --max-seconds N   exit by itself after N seconds\n"
               "  --log-requests    print each request received (\"GET /p/1001?pn=1\")\n"
               "  --tls             serve https; without --cert and --key with a\n"
               "                    self-signed certificate made now (its file is listed)\n"
               "  --cert FILE       the certificate chain for --tls (PEM)\n"
               "  --key FILE        its private key (PEM)\n"
               "  --delay-ms N      model a round trip of N ms: N ms before each answer,\n"
               "                    and N ms per handshake (TCP, TLS) of a new connection\n",
               argv0);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, maxSeconds = 0, delayMs = 0;
  bool tls = false;
  std::string certFile, keyFile;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return Usage(argv[0], 0);
    if (a == "--log-requests") {
      g_logRequests = true;
    } else if (a == "--tls") {
      tls = true;
    } else if ((a == "--port" || a == "--max-seconds" || a == "--delay-ms") && i + 1 < argc) {
      int v = std::atoi(argv[++i]);
      (a == "--port" ? port : a == "--delay-ms" ? delayMs : maxSeconds) = v;
    } else if ((a == "--cert" || a == "--key") && i + 1 < argc) {
      (a == "--cert" ? certFile : keyFile) = argv[++i];
    } else {
      return Usage(argv[0], 2);
    }
  }
  if (delayMs < 0 || (!tls && (!certFile.empty() || !keyFile.empty())) ||
      certFile.empty() != keyFile.empty()) {
    return Usage(argv[0], 2);
  }
  g_delay = std::chrono::milliseconds(delayMs);
  signal(SIGPIPE, SIG_IGN);
  if (tls) {
    if (certFile.empty()) {
      signal(SIGTERM, OnStopSignal);
      signal(SIGINT, OnStopSignal);
      signal(SIGHUP, OnStopSignal);
      std::atexit(RemoveMadeCertificate);
      if (!MakeCertificate(certFile, keyFile)) {
        std::fprintf(stderr, "tieba-sample-server: cannot make a certificate with openssl\n");
        return 1;
      }
    }
    g_tls = TlsContext(certFile, keyFile);
    if (g_tls == nullptr) {
      std::fprintf(stderr, "tieba-sample-server: cannot use the certificate and key given\n");
      return 1;
    }
  }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0) {
    std::perror("tieba-sample-server: cannot listen");
    return 1;
  }
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string base =
      std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  std::printf("%s/p/1001\n", base.c_str());
  std::printf("  %s/p/1001  modern UTF-8 thread, 3 pages\n", base.c_str());
  std::printf("  %s/p/2002  older GBK thread, 2 pages\n", base.c_str());
  std::printf("  %s/p/3003  3 pages, page 2 never answers\n", base.c_str());
  std::printf("  %s/p/4004  3 pages, page 2 cut short\n", base.c_str());
  std::printf("  %s/p/5005  2 pages, the forum's verification page every time\n", base.c_str());
  std::printf("  %s/p/5050  2 pages, the verification page every other time\n", base.c_str());
  std::printf("  %s/p/6006  2 pages, redirected to a captcha address\n", base.c_str());
  std::printf("  %s/p/7007  2 pages, 403 Forbidden\n", base.c_str());
  std::printf("  %s/p/8008  2 pages, half the posts unless the cookie %s is sent\n", base.c_str(),
              std::string(kLoginCookie).c_str());
  std::printf("  %s/p/8800  1 page without posts\n", base.c_str());
  std::printf("  %s/p/9009  any number of pages of about 300 KB, 30 posters each\n", base.c_str());
  std::printf(
      "  %s%s%s  UTF-8, 3 pages, as the app's share link copies it"
      " (see_lz=1: the starter's posts only)\n",
      base.c_str(), std::string(kSharedThread).c_str(), std::string(kShareQuery).c_str());
  std::printf(
      "  %s/p/2026  2026 form: a page without poster tags, 3 pages of posts from the client"
      " interface (TIEBA_CLIENT_API=%s)\n",
      base.c_str(), base.c_str());
  std::printf("  %s/p/2604  2026 form: the client interface says the thread is deleted\n",
              base.c_str());
  std::printf("  %s/p/2640  2026 form: the client interface answers an HTML page\n", base.c_str());
  std::printf("  %s/p/2620  2026 form: 2 pages, the client interface answers gzip-encoded\n",
              base.c_str());
  std::printf("  %s/p/4011  2026 form: the client interface answers errorno 4011 (verification)\n",
              base.c_str());
  std::printf(
      "  %s/p/220034  2026 form: the client interface answers errorno 220034 (too"
      " frequent)\n",
      base.c_str());
  std::printf("  %s/p/4290  2026 form: the client interface answers 429, Retry-After: 1\n",
              base.c_str());
  std::printf(
      "  %s/p/4291  2026 form: the client interface answers 429 and 1 page of posts by"
      " turns\n",
      base.c_str());
  // The sample forums, by the address people copy from a browser.
  const auto forum = [&base](std::string_view name) {
    return base + "/f?kw=" + PercentEncoded(name) + "&ie=utf-8";
  };
  std::printf(
      "  %s  forum \u793a\u4f8b: 130 threads over list pages (one pinned, one advertisement, one"
      " listed twice); thread list from the client interface (TIEBA_CLIENT_API=%s)\n",
      forum("\u793a\u4f8b").c_str(), base.c_str());
  std::printf(
      "  %s  forum \u70ed\u95f9: 6 threads in the feed form of the thread list (a banner and a"
      " feed entry without a thread among them)\n",
      forum("\u70ed\u95f9").c_str());
  std::printf(
      "  %s  forum \u6162\u6162: 2 threads; the thread list call answers 429 and the list by"
      " turns\n",
      forum("\u6162\u6162").c_str());
  std::printf("  %s  no such forum: the thread list call answers errorno 3\n",
              forum("\u6ca1\u6709").c_str());  // 没有
  if (tls) std::printf("  certificate %s\n", certFile.c_str());
  std::fflush(stdout);

  if (maxSeconds > 0) {
    std::thread([maxSeconds] {
      std::this_thread::sleep_for(std::chrono::seconds(maxSeconds));
      RemoveMadeCertificate();
      std::_Exit(0);
    }).detach();
  }
  std::atomic<int> active{0};
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    if (active.load() >= 64) {
      close(fd);
      continue;
    }
    ++active;
    std::thread([fd, &active] {
      HandleConnection(fd);
      --active;
    }).detach();
  }
}
