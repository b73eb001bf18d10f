// HttpRequest against real servers on 127.0.0.1: our scriptable test server
// (plain and TLS) and tinyproxy. Nothing is mocked.
#include "web/http_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/web/test_pki.h"
#include "tests/web/test_server.h"
#include "tests/web/tiny_proxy.h"
#include "web/pending_messages.h"

namespace tieba {
namespace {

using namespace std::chrono_literals;
using test::HeaderValue;
using test::RequestBody;
using test::RequestHeaders;
using test::RequestLine;
using test::RequestTarget;
using test::Response;
using test::ServerConnection;
using test::TestServer;
using Clock = std::chrono::steady_clock;

// The messages, code page 936.
const Text k701 =
    "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!";  // 701 解析URL地址失败!
// Each message starts with its number, and statusText receives it on the matching failure: 701
// URL, 710 headers, 711 send, 712 no response, 713 read.
const Text k710 =
    "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!";  // 710 设置协议头失败!
const Text k711 = "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";  // 711 发送请求失败!
const Text k712 = "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!";  // 712 服务器未响应!
const Text k713 = "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";  // 713 读取数据失败!

// Header lines the client sends after Host when the caller adds none, in this order. The wire
// tests compare whole header blocks against it, so a change to the client's defaults must be
// mirrored here.
const std::string kDefaultLines =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";

// Every output, filled with values a call must either replace or leave alone.
struct Outputs {
  // Starts empty, so ExpectUntouched can tell any write by a non-empty value.
  Text receivedCookies;
  Text responseHeaders = "old headers";
  Text redirectLocation = "old location";
  Text statusText = "old status";
  // Non-empty, so a call that clears the body or fills it is told apart from one that leaves it
  // alone.
  Bytes responseBytes = {1, 2, 3};
  // Written on every way out; this value is never a real one.
  RequestOutcome outcome = {RequestFailure::kPlatform, -1};

  // Points every output of a copy of args at this object's fields and returns it. Whatever else
  // the caller set, such as cookies or timeoutSeconds, is kept.
  HttpRequestArgs Into(HttpRequestArgs args) {
    args.receivedCookies = &receivedCookies;
    args.responseHeaders = &responseHeaders;
    args.redirectLocation = &redirectLocation;
    args.statusText = &statusText;
    args.responseBytes = &responseBytes;
    args.outcome = &outcome;
    return args;
  }
  // Checks failure, status code and cause together. cause defaults to kNone, so only the cases
  // that expect a cause name one.
  void ExpectOutcome(std::optional<RequestFailure> failure, int statusCode,
                     FailureCause cause = FailureCause::kNone) const {
    EXPECT_EQ(outcome.failure, failure);
    EXPECT_EQ(outcome.statusCode, statusCode);
    EXPECT_EQ(outcome.cause, cause);
  }
  // Everything but statusText is as the caller passed it.
  void ExpectUntouched() const {
    EXPECT_EQ(receivedCookies, "");
    EXPECT_EQ(responseHeaders, "old headers");
    EXPECT_EQ(redirectLocation, "old location");
    EXPECT_EQ(responseBytes, (Bytes{1, 2, 3}));
  }
};

// Copies the body bytes into Text, so that a partial body can be compared with the page text that
// was returned.
Text BytesAsText(const Bytes& b) {
  return Text(b.begin(), b.end());
}

// Elapsed steady-clock time in fractional seconds, used for the lower and upper limits of the
// time-out tests.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // Records the current value, if any, before changing it. A nullopt value unsets the variable,
  // which the SystemStoreOnly case uses to give the client no extra CA file.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the recorded value, or unsets the variable if it had none, so one test's trust
  // setting does not carry into the next.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the string must outlive the object; the destructor passes it back
  // to setenv or unsetenv.
  const char* name_;
  // Empty when the variable was unset beforehand, so the destructor unsets it again.
  std::optional<std::string> old_;
};

// ---- The request on the wire ----------------------------------------------

TEST(HttpRequestWire, DefaultHeaderBlockInOrder) {
  // Answers with a 200 whose body is "hi" and records the requests it reads.
  TestServer server(test::Reply(Response("200 OK", {}, "hi")));
  Text status;
  EXPECT_EQ(HttpRequest(server.Url("/p?x=1"), {.statusText = &status}), "hi");
  EXPECT_EQ(status, "200 OK");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The whole request text: the request line, Host with the server's port, the default lines and
  // the blank line that ends the block, with no body for a GET.
  EXPECT_EQ(server.Requests()[0],
            "GET /p?x=1 HTTP/1.1\r\nHost: " + server.HostPort() + "\r\n" + kDefaultLines + "\r\n");
}

// extraHeaders is the caller's header text with lines split by CRLF. cookies, when set, is passed
// as the cookie string. lines is the expected block after Host.
struct HeaderCase {
  const char* name;
  std::string_view extraHeaders;
  std::optional<Text> cookies;
  std::string lines;  // the header lines after Host, as sent
};

// The rules these cases pin down. Caller lines go before the defaults. A caller line suppresses
// the default of the same name whatever its letter case. A later caller line replaces an earlier
// one of the same name in its place. An empty value removes the header altogether, even after a
// value. The cookie string goes last unless the caller sent its own Cookie line, which wins, and
// an empty Cookie line sends no cookies.
const HeaderCase kHeaderCases[] = {
    {"CallerLineFirst", "X-A: 1", std::nullopt, "X-A: 1\r\n" + kDefaultLines},
    {"AcceptSuppressedIgnoringCase", "accept: x", std::nullopt,
     "accept: x\r\n"
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
     "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\n"},
    // The exact search finds no "Content-Type:", but the caller's line of that
    // name replaces the default one.
    {"CallerContentTypeReplacesTheDefault", "content-type: x", std::nullopt,
     "content-type: x\r\n"
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
     "Accept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
     "Accept-Language: zh-cn\r\nCache-Control: no-cache\r\n"},
    {"AcceptEncodingLeavesAccept", "Accept-Encoding: deflate", std::nullopt,
     "Accept-Encoding: deflate\r\n"
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
     "Accept: text/html, application/xhtml+xml, */*\r\nAccept-Language: zh-cn\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\n"},
    {"OwnUserAgentReplacesDefault", "User-Agent: mine\r\nX-B: 2", std::nullopt,
     "User-Agent: mine\r\nX-B: 2\r\n"
     "Accept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
     "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
     "Cache-Control: no-cache\r\n"},
    {"TrailingLineBreakAddsNothingOnTheWire", "X-A: 1\r\n", std::nullopt,
     "X-A: 1\r\n" + kDefaultLines},
    {"LaterLineOfTheSameNameReplacesTheEarlierInPlace", "X-A: 1\r\nX-B: 2\r\nx-a: 3", std::nullopt,
     "x-a: 3\r\nX-B: 2\r\n" + kDefaultLines},
    {"EmptyValueRemovesTheHeader", "X-A: 1\r\nX-Empty:\r\nX-A:  ", std::nullopt, kDefaultLines},
    {"EmptyValueThenAValueSendsTheValue", "X-A:\r\nX-A: 2", std::nullopt,
     "X-A: 2\r\n" + kDefaultLines},
    // Neither our default nor the client's own Accept line goes out.
    {"EmptyValueRemovesADefault", "Accept:\r\nCache-Control:", std::nullopt,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
     "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"EmptyCookieLineSendsNoCookies", "Cookie:", Text("a=1"), kDefaultLines},
    {"CookiesLast", "", Text("a=1; b=2"), kDefaultLines + "Cookie: a=1; b=2\r\n"},
    {"CallerCookieLineWins", "Cookie: b=2", Text("a=1"), "Cookie: b=2\r\n" + kDefaultLines},
    {"EmptyCookiesNoLine", "", Text(""), kDefaultLines},
};

TEST(HttpRequestWire, ExtraHeadersAndCookieLine) {
  TestServer server(test::Reply(Response("200 OK", {}, "")));
  // All cases go to one server and are checked afterwards by index, so the server must record the
  // requests in the order they were sent.
  for (const HeaderCase& c : kHeaderCases) {
    // A copy, because HttpRequest may write merged cookies back through the pointer while the
    // table is const.
    std::optional<Text> cookies = c.cookies;
    HttpRequest(server.Url("/"),
                {.cookies = cookies ? &*cookies : nullptr, .extraHeaders = c.extraHeaders});
  }
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), std::size(kHeaderCases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(kHeaderCases[i].name);
    EXPECT_EQ(RequestHeaders(requests[i]),
              "Host: " + server.HostPort() + "\r\n" + kHeaderCases[i].lines);
  }
}

struct VerbCase {
  Verb method;
  std::string_view postData;
  std::string_view verb;
  std::optional<std::string> contentLength;  // nullopt: no such line
};

// Values outside the named verbs, 4 and -1, fall back to GET. Content-Length is sent whenever
// there is a body or the verb is POST or PUT, so an empty POST says 0 and a GET with postData
// carries it as a body.
const VerbCase kVerbCases[] = {
    {Verb::kGet, "", "GET", std::nullopt},
    {Verb::kPost, "a=1&b=2", "POST", "7"},
    {Verb::kPost, "", "POST", "0"},
    {Verb::kHead, "", "HEAD", std::nullopt},
    {Verb::kPut, "x", "PUT", "1"},
    {static_cast<Verb>(4), "", "GET", std::nullopt},
    {static_cast<Verb>(-1), "", "GET", std::nullopt},
    {Verb::kGet, "q=1", "GET", "3"},
    {Verb::kPut, "", "PUT", "0"},
    // A HEAD carries no body: the client could not send one and still read
    // the body-less answer right.
    {Verb::kHead, "x=1", "HEAD", std::nullopt},
};

TEST(HttpRequestWire, VerbsAndBodies) {
  TestServer server(test::Reply(Response("200 OK", {}, "")));
  for (const VerbCase& c : kVerbCases) {
    Text status;
    HttpRequest(server.Url("/v"),
                {.method = c.method, .postData = c.postData, .statusText = &status});
    EXPECT_EQ(status, "200 OK") << static_cast<int>(c.method);
  }
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), std::size(kVerbCases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const VerbCase& c = kVerbCases[i];
    SCOPED_TRACE(testing::Message()
                 << "method " << static_cast<int>(c.method) << " body " << c.postData);
    EXPECT_EQ(RequestLine(requests[i]), std::string(c.verb) + " /v HTTP/1.1");
    EXPECT_EQ(HeaderValue(requests[i], "Content-Length"), c.contentLength);
    // For HEAD the expected body is empty even when postData is not.
    EXPECT_EQ(RequestBody(requests[i]), c.method == Verb::kHead ? "" : c.postData);
  }
}

// A 100000-byte POST must go out in the same exchange with no Expect line, so the client never
// waits for an interim answer before sending the body.
TEST(HttpRequestWire, LargeBodyGoesOutWithoutExpect) {
  TestServer server(test::Reply(Response("200 OK", {}, "")));
  const std::string body(100000, 'b');
  Text status;
  HttpRequest(server.Url("/"), {.method = Verb::kPost, .postData = body, .statusText = &status});
  EXPECT_EQ(status, "200 OK");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(HeaderValue(server.Requests()[0], "Expect"), std::nullopt);
  EXPECT_EQ(RequestBody(server.Requests()[0]), body);
}

// An Authorization line goes out only when both userName and password are non-empty; either one
// alone sends nothing.
TEST(HttpRequestWire, BasicCredentialsOnlyWithBothParts) {
  TestServer server(test::Reply(Response("200 OK", {}, "")));
  HttpRequest(server.Url("/"), {.userName = "u", .password = "p"});
  HttpRequest(server.Url("/"), {.userName = "u"});
  HttpRequest(server.Url("/"), {.password = "p"});
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(HeaderValue(requests[0], "Authorization"), "Basic dTpw");
  EXPECT_EQ(HeaderValue(requests[1], "Authorization"), std::nullopt);
  EXPECT_EQ(HeaderValue(requests[2], "Authorization"), std::nullopt);
}

TEST(HttpRequestWire, UrlParts) {
  TestServer server(test::Reply(Response("200 OK", {}, "")));
  const std::string hostPort = server.HostPort();
  HttpRequest("http://" + hostPort);
  HttpRequest("http://" + hostPort + "/a/b?c=1#d");
  HttpRequest("http://user:secret@" + hostPort + "/in");
  HttpRequest("HTTP://" + hostPort + "/a/../b");
  HttpRequest("http://" + hostPort + "/a b/c?d e f");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // The five requests arrive in call order, so requests[i] answers the i-th URL above. A URL with
  // no path asks for "/".
  EXPECT_EQ(RequestTarget(requests[0]), "/");
  // The fragment never goes on the wire.
  EXPECT_EQ(RequestTarget(requests[1]), "/a/b?c=1");
  // A user name and password in the URL are ignored.
  EXPECT_EQ(RequestTarget(requests[2]), "/in");
  EXPECT_EQ(HeaderValue(requests[2], "Authorization"), std::nullopt);
  // Dot segments go out as written, not resolved, and an upper-case scheme is accepted.
  EXPECT_EQ(RequestTarget(requests[3]), "/a/../b");
  // Blanks go out encoded instead of failing the request.
  EXPECT_EQ(RequestTarget(requests[4]), "/a%20b/c?d%20e%20f");
}

// ---- Failures -------------------------------------------------------------

TEST(HttpRequestFailure, UnusableUrlsFailWith701AndTouchNothing) {
  // Each URL fails before any connection is made: a scheme other than http(s), no scheme, an empty
  // string, or no host.
  for (const char* url : {"ftp://127.0.0.1/x", "127.0.0.1/x", "", "http://", "file:///etc/passwd",
                          "javascript:alert(1)", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    Outputs out;
    Text cookies = "a=1";
    // The page is empty, the 701 text goes to statusText, and the given cookies are neither sent
    // nor merged.
    EXPECT_EQ(HttpRequest(url, out.Into({.cookies = &cookies})), "");
    EXPECT_EQ(out.statusText, k701);
    out.ExpectUntouched();
    out.ExpectOutcome(RequestFailure::kUrl, 0);
    EXPECT_EQ(cookies, "a=1");
  }
}

// A listener whose accept queue is full: the kernel drops further connection
// attempts, so connecting hangs until the client gives up.
class FullListener {
 public:
  // Binds a loopback socket to port 0 with a backlog of 0 and never accepts. The filler connection
  // fills the queue, so the client's connect gets neither an accept nor a refusal.
  FullListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 0);
    // Reads back the port the kernel chose, since bind was given port 0.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The one connection the queue holds.
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~FullListener() {
    close(filler_);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// The lower limit shows the request waited rather than being refused, and the upper limit shows
// the 1-second time-out was honoured. A connect time-out counts as a send failure with the 711
// text.
TEST(HttpRequestFailure, ConnectTimesOutWithinSeconds) {
  FullListener full;
  Outputs out;
  const auto start = Clock::now();
  EXPECT_EQ(HttpRequest("http://127.0.0.1:" + std::to_string(full.port()) + "/",
                        out.Into({.timeoutSeconds = 1})),
            "");
  const double seconds = SecondsSince(start);
  EXPECT_GT(seconds, 0.5);  // it waited: no refusal
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(out.statusText, k711);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kSend, 0);
}

// A refused connection fails at once as kSend with the 711 text, without touching the outputs or
// the cookies.
TEST(HttpRequestFailure, RefusedConnectionFailsWith711AndTouchesNothing) {
  test::RefusingPort refusing;
  Outputs out;
  Text cookies = "a=1";
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  EXPECT_EQ(HttpRequest(url, out.Into({.cookies = &cookies})), "");
  EXPECT_EQ(out.statusText, k711);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kSend, 0);
  EXPECT_EQ(cookies, "a=1");
}

// script drives the server side of one connection. status and page are what statusText and the
// return value must hold afterwards.
struct BrokenServerCase {
  const char* name;
  TestServer::Script script;
  Text status;  // what statusText holds afterwards
  Text page;
};

// Servers that go wrong at each point of the exchange.
std::vector<BrokenServerCase> BrokenServers() {
  // A failure before a complete final status line gives 712 and an empty page. A failure inside
  // the body gives 713 and returns the bytes received so far. An HTTP/1.0 body ended by closing is
  // a full success.
  return {
      {"ClosesWithoutAnswer", [](ServerConnection& c) { c.ReadRequest(); }, k712, ""},
      {"ResetsWithoutAnswer",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.Reset();
       },
       k712, ""},
      {"ClosesInsideTheHeaders",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.Send("HTTP/1.1 200 OK\r\nContent-Le");
       },
       k712, ""},
      {"AnswersGarbage",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.Send("SSH-2.0-OpenSSH\r\n\r\n");
       },
       k712, ""},
      {"InterimResponseOnly",
       [](ServerConnection& c) {
         c.ReadRequest();
         // An interim 100 answer with nothing after it counts as no response at all.
         c.Send("HTTP/1.1 100 Continue\r\n\r\n");
       },
       k712, ""},
      {"TruncatedBodyKeepsWhatArrived",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
       },
       k713, "0123456789"},
      {"ResetInsideTheBodyKeepsWhatArrived",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
         c.Pause(200ms);
         c.Reset();
       },
       k713, "partial"},
      {"BrokenChunkKeepsWhatArrived",
       [](ServerConnection& c) {
         c.ReadRequest();
         // "zz" is not a chunk size, so reading stops after the first chunk's five bytes.
         c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n");
       },
       k713, "hello"},
      {"ChunkedBodyWithoutItsLastChunkKeepsWhatArrived",
       [](ServerConnection& c) {
         c.ReadRequest();
         c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
       },
       k713, "hello"},
      {"WholeBodyEndedByClosing",
       [](ServerConnection& c) {
         c.ReadRequest();
         // With no Content-Length and no chunking on HTTP/1.0, the close marks the end of the
         // body, so nothing is missing.
         c.Send("HTTP/1.0 200 OK\r\n\r\nwhole");
       },
       "200 OK", "whole"},
  };
}

TEST(HttpRequestFailure, EachBreakGivesItsMessageOrKeepsThePartialBody) {
  for (BrokenServerCase& c : BrokenServers()) {
    SCOPED_TRACE(c.name);
    // Each script is moved into a fresh server, so every case starts on its own connection.
    TestServer server(std::move(c.script));
    Outputs out;
    // 5 s per phase leaves ample room for the 200 ms pause of the reset case.
    EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 5})), c.page);
    EXPECT_EQ(out.statusText, c.status);
    // A 712 case must leave every output as given, with status code 0. The other cases received a
    // status line, so the outcome carries 200, and the 713 cases fail as kRead.
    if (c.status == k712) {
      out.ExpectUntouched();
      out.ExpectOutcome(RequestFailure::kNoResponse, 0);
    } else {
      // A cut-short body keeps what arrived and still fails, status code and all.
      EXPECT_EQ(BytesAsText(out.responseBytes), c.page);
      // Only the first 15 characters are compared: "HTTP/1.1 200 OK" is exactly 15 long, and the
      // rest of the header block differs between cases.
      EXPECT_EQ(out.responseHeaders.substr(0, 15),
                c.status == k713 ? "HTTP/1.1 200 OK" : "HTTP/1.0 200 OK");
      out.ExpectOutcome(c.status == k713 ? std::optional(RequestFailure::kRead) : std::nullopt,
                        200);
    }
  }
}

TEST(HttpRequestFailure, SilentServerTimesOutWithinSeconds) {
  // The server reads the request and then stays silent for a minute. With a 1 s time-out the wait
  // for the answer must end within 5 s as a no-response failure.
  TestServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Pause(60s);
  });
  Outputs out;
  const auto start = Clock::now();
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 1})), "");
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(out.statusText, k712);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kNoResponse, 0);
}

TEST(HttpRequestFailure, ServerThatStopsReadingFailsTheSendWithinSeconds) {
  // Far more than the socket buffers hold, and nobody reads it.
  TestServer server([](ServerConnection& c) { c.Pause(60s); });
  // 48 << 20 is 48 MiB. Because the server never reads, the writes block once the buffers fill,
  // and only the send time-out can end them.
  const std::string body(48 << 20, 'p');
  Outputs out;
  const auto start = Clock::now();
  EXPECT_EQ(HttpRequest(server.Url("/"),
                        out.Into({.method = Verb::kPost, .postData = body, .timeoutSeconds = 1})),
            "");
  // Well below the server's 60 s; the 48 MiB it cannot send take seconds of
  // their own on a loaded machine or under a sanitizer.
  EXPECT_LT(SecondsSince(start), 15.0);
  EXPECT_EQ(out.statusText, k711);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kSend, 0);
}

TEST(HttpRequestFailure, StallInsideTheBodyKeepsWhatArrived) {
  // The headers and 10 body bytes arrive, then silence. The read time-out keeps the partial body
  // and reports kRead with status 200.
  TestServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst part");
    c.Pause(60s);
  });
  Outputs out;
  const auto start = Clock::now();
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 1})), "first part");
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(out.statusText, k713);
  out.ExpectOutcome(RequestFailure::kRead, 200);
}

TEST(HttpRequestFailure, TricklingServerIsCutOffAtTheWholeExchangeBound) {
  // One byte every 300 ms: never silent for a whole second, never done.
  TestServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    c.Trickle(std::string(100000, 't'), 300ms);
  });
  Outputs out;
  const auto start = Clock::now();
  // Each 300 ms gap is inside the 1 s time-out, so no single wait ever times out. The 2.5 s lower
  // limit shows the request was not ended by a per-read silence, and the 9 s upper limit shows
  // that a limit on the whole exchange stopped it.
  const Text page = HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 1}));
  const double seconds = SecondsSince(start);
  EXPECT_GT(seconds, 2.5);
  EXPECT_LT(seconds, 9.0);
  EXPECT_EQ(out.statusText, k713);
  out.ExpectOutcome(RequestFailure::kRead, 200);
  // At one byte per 300 ms, more than 2.5 s yields about 8 bytes. The check asks only for 5, and
  // for every byte to be the trickled 't'.
  EXPECT_GE(page.size(), 5u);
  EXPECT_EQ(page, std::string(page.size(), 't'));
}

TEST(HttpRequestFailure, BodyBeyond64MiBStopsWithWhatArrived) {
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  // The server announces 64 + 4 = 68 MiB and sends 1 MiB chunks until Send fails. The client keeps
  // exactly kLimit bytes in both responseBytes and the page and fails as kRead with status 200.
  TestServer server([](ServerConnection& c) {
    c.ReadRequest();
    const std::size_t total = kLimit + (4 << 20);
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
    const std::string chunk(1 << 20, 'z');
    for (std::size_t sent = 0; sent < total && c.Send(chunk); sent += chunk.size()) {
    }
  });
  Outputs out;
  // 20 s leaves time for 64 MiB to arrive.
  const Text page = HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 20}));
  EXPECT_EQ(out.statusText, k713);
  out.ExpectOutcome(RequestFailure::kRead, 200);
  EXPECT_EQ(out.responseBytes.size(), kLimit);
  EXPECT_EQ(page.size(), kLimit);
}

// A bare line feed inside extraHeaders fails with the 710 text and kHeaders before any connection
// is made, so the second line never reaches a server as a header of its own.
TEST(HttpRequestFailure, LineBreakInsideAHeaderLineIsRefused) {
  TestServer server(test::Reply(Response("200 OK", {}, "")));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.extraHeaders = "X-A: 1\nX-Forged: 2"})), "");
  EXPECT_EQ(out.statusText, k710);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kHeaders, 0);
  EXPECT_EQ(server.Connections(), 0);
}

TEST(HttpRequestFailure, ServerCannotForgeHeaderLinesThroughCookies) {
  // A bare CR inside a Set-Cookie value comes back in the cookie string; sent
  // on in the next request's Cookie line it would start a forged line.
  TestServer server(
      test::Reply("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Forged: 1\r\n"
                  "Content-Length: 0\r\n\r\n"));
  Text cookies;
  HttpRequest(server.Url("/"), {.cookies = &cookies});
  // The client keeps the bare CR in the cookie string. The blank after the colon is stripped, as
  // blanks inside cookie values are.
  EXPECT_EQ(cookies, "a=1\rX-Forged:1");
  Outputs out;
  // Sending that cookie string back is refused with 710, so only the first request reaches the
  // server.
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.cookies = &cookies})), "");
  EXPECT_EQ(out.statusText, k710);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// ---- Response headers through the wire -------------------------------------

TEST(HttpRequestFailure, ARequestTooLargeToSendNeverGoesOutAndSaysSo) {
  // The client refuses to put together a header block of more than a MiB.
  TestServer server(test::Reply(Response("200 OK", {}, "hi")));
  Outputs out;
  // A 1 MiB value plus the name puts the header block over a MiB. The call fails as kNoResponse
  // with cause kNotSent and the 712 text, and the server records nothing.
  Text cookies = "big=" + std::string(std::size_t{1} << 20, 'x');
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.cookies = &cookies, .timeoutSeconds = 5})), "");
  EXPECT_EQ(out.statusText, k712);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kNoResponse, 0, FailureCause::kNotSent);
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpRequestHeaders, StatusCookiesAndLocationOfTheResponse) {
  // Names are matched ignoring letter case: both Set-Cookie lines are collected in order, and the
  // later Location line is the one reported.
  const std::string block =
      "HTTP/1.1 302 Moved\r\nset-cookie: A=1; Path=/\r\nSet-Cookie: b=2\r\n"
      "Location: /first\r\nlocation: /second\r\nContent-Length: 4\r\n\r\n";
  TestServer server(test::Reply(block + "body"));

  Outputs omitted;
  EXPECT_EQ(HttpRequest(server.Url("/"), omitted.Into({.disableRedirects = true})), "body");
  EXPECT_EQ(omitted.statusText, "302 Moved");
  // Only name=value of each Set-Cookie is kept, attributes such as Path dropped, joined by "; ".
  EXPECT_EQ(omitted.receivedCookies, "A=1; b=2");
  EXPECT_EQ(omitted.redirectLocation, "/second");
  // In the stored block the lower-case set-cookie name is written as Set-Cookie, while the
  // lower-case location line is kept as it came.
  EXPECT_EQ(omitted.responseHeaders,
            "HTTP/1.1 302 Moved\r\nSet-Cookie: A=1; Path=/\r\nSet-Cookie: b=2\r\n"
            "Location: /first\r\nlocation: /second\r\nContent-Length: 4\r\n\r\n");
  EXPECT_EQ(BytesAsText(omitted.responseBytes), "body");

  Outputs given;
  Text cookies = "a=0; b=1";
  HttpRequest(server.Url("/"), given.Into({.cookies = &cookies, .disableRedirects = true}));
  // The given cookies are merged: received ones first, then old ones whose names were not
  // received. Names compare with letter case, so a=0 stays beside A=1, while b=1 gives way to b=2.
  // receivedCookies is then joined by ";" with no blank, as MergeCookies leaves it.
  EXPECT_EQ(cookies, "A=1; b=2; a=0");
  EXPECT_EQ(given.receivedCookies, "A=1;b=2");
}

TEST(HttpRequestHeaders, Http10StatusLineAndBareLineFeeds) {
  // Bare line feeds and an HTTP/1.0 status line are accepted, and the stored block is rewritten
  // with CRLF line ends.
  TestServer server(test::Reply("HTTP/1.0 200 OK\nX-A: 1\n\nold"));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({})), "old");
  EXPECT_EQ(out.statusText, "200 OK");
  EXPECT_EQ(out.responseHeaders, "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\n");
}

TEST(HttpRequestHeaders, InterimResponseIsNotTheAnswer) {
  // The 100 block and its X-Early line are dropped; only the final answer's header block is kept.
  TestServer server(test::Reply("HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\n" +
                                Response("200 OK", {"X-Late: 2"}, "late")));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({})), "late");
  EXPECT_EQ(out.responseHeaders, "HTTP/1.1 200 OK\r\nX-Late: 2\r\nContent-Length: 4\r\n\r\n");
}

TEST(HttpRequestHeaders, BodyBytesKeepZeroBytesPageTextStopsAtTheFirst) {
  TestServer server(test::Reply(Response("200 OK", {}, std::string("ab\0cd", 5))));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({})), "ab");
  // responseBytes keeps all five bytes while the page text ends at the zero byte, and
  // textCutAtZeroByte reports the cut.
  EXPECT_EQ(out.responseBytes, (Bytes{'a', 'b', 0, 'c', 'd'}));
  EXPECT_TRUE(out.outcome.textCutAtZeroByte);
}

TEST(HttpRequestHeaders, EmptyBodyGivesEmptyBytes) {
  TestServer server(test::Reply(Response("204 No Content", {}, "")));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({})), "");
  EXPECT_EQ(out.statusText, "204 No Content");
  // The preset {1, 2, 3} is replaced by an empty body rather than left in place.
  EXPECT_TRUE(out.responseBytes.empty());
}

TEST(HttpRequestHeaders, Utf8PageArrivesInCodePage936) {
  // The page is converted by the charset named in its meta tag, since the Content-Type header
  // names none.
  TestServer server(test::Reply(Response(
      "200 OK", {"Content-Type: text/html"},
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\xE5\x90\x8D")));
  // 名 in code page 936.
  EXPECT_EQ(HttpRequest(server.Url("/")),
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\xC3\xFB");
}

// ---- Redirects ------------------------------------------------------------

std::map<std::string, std::string> Chain() {
  // Three hops: /a sets a cookie and points to /b, /b points to /c, and /c answers 200 with a
  // body.
  return {
      {"/a", Response("302 Found", {"Location: /b", "Set-Cookie: k=v; Path=/"}, "hop a")},
      {"/b", Response("301 Moved Permanently", {"Location: /c"}, "hop b")},
      {"/c", Response("200 OK", {"X-Final: yes"}, "final")},
  };
}

TEST(HttpRequestRedirects, OnlyTheFinalResponseIsSeen) {
  TestServer server(test::Route(Chain()));
  Outputs out;
  // After following the hops, the outputs describe /c alone: redirectLocation stays as given, and
  // receivedCookies stays empty although /a set a cookie.
  EXPECT_EQ(HttpRequest(server.Url("/a"), out.Into({})), "final");
  EXPECT_EQ(out.statusText, "200 OK");
  out.ExpectOutcome(std::nullopt, 200);
  EXPECT_EQ(out.responseHeaders, "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(out.redirectLocation, "old location");
  EXPECT_EQ(out.receivedCookies, "");
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(HttpRequestRedirects, DisabledRedirectAnswersTheRedirect) {
  TestServer server(test::Route(Chain()));
  Outputs out;
  // With disableRedirects the first 302 is the answer, with its body, its Location and its cookie,
  // after a single request.
  EXPECT_EQ(HttpRequest(server.Url("/a"), out.Into({.disableRedirects = true})), "hop a");
  EXPECT_EQ(out.statusText, "302 Found");
  out.ExpectOutcome(std::nullopt, 302);
  EXPECT_EQ(out.redirectLocation, "/b");
  EXPECT_EQ(out.receivedCookies, "k=v");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Six requests: three hops with no cookie string, then three with an empty one. Only in the second
// run does the cookie set by /a ride on the later hops. Since /c sets none, nothing is merged into
// the caller's string.
TEST(HttpRequestRedirects, CookieEngineCarriesCookiesOnlyWhenCookiesAreGiven) {
  TestServer server(test::Route(Chain()));
  HttpRequest(server.Url("/a"));
  Text cookies;
  HttpRequest(server.Url("/a"), {.cookies = &cookies});
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(HeaderValue(requests[1], "Cookie"), std::nullopt);
  EXPECT_EQ(HeaderValue(requests[2], "Cookie"), std::nullopt);
  EXPECT_EQ(HeaderValue(requests[4], "Cookie"), "k=v");
  EXPECT_EQ(HeaderValue(requests[5], "Cookie"), "k=v");
  // The final response set nothing, so nothing was merged.
  EXPECT_EQ(cookies, "");
}

// Counts the header lines named name (any case) in a recorded request.
int CountHeaderLines(const std::string& request, std::string_view name) {
  int count = 0;
  // The CRLF prefix lets the first line match like the others. At each line feed, the text from
  // the CR before it is compared with CRLF + name + ":" ignoring letter case.
  const std::string headers = "\r\n" + RequestHeaders(request);
  const std::string wanted = "\r\n" + std::string(name) + ":";
  for (std::size_t at = 0; (at = headers.find_first_of("\n", at)) != std::string::npos; ++at) {
    if (CompareText(headers.substr(at - 1, wanted.size()), wanted, false) == 0) ++count;
  }
  return count;
}

TEST(HttpRequestRedirects, EachHopIsOurOwnRequestToTheResolvedTarget) {
  // Each Location is resolved against the URL of the hop that gave it: a bare name against /dir/,
  // ../ out of /dir with the fragment dropped, a query alone against /up, and a blank sent as %20.
  TestServer server(test::Route({
      {"/dir/a", Response("302 Found", {"Location: b"}, "")},
      {"/dir/b", Response("301 Moved Permanently", {"location:../up?x=1#frag"}, "")},
      {"/up?x=1", Response("303 See Other", {"Location: ?q=2"}, "")},
      {"/up?q=2", Response("307 Temporary Redirect", {"Location: /with space"}, "")},
      {"/with%20space", Response("200 OK", {}, "landed")},
  }));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/dir/a"), out.Into({})), "landed");
  out.ExpectOutcome(std::nullopt, 200);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  const char* targets[] = {"/dir/a", "/dir/b", "/up?x=1", "/up?q=2", "/with%20space"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(targets[i]);
    EXPECT_EQ(RequestLine(requests[i]), "GET " + std::string(targets[i]) + " HTTP/1.1");
    // Every hop carries exactly our header block, nothing the client adds.
    EXPECT_EQ(RequestHeaders(requests[i]), "Host: " + server.HostPort() + "\r\n" + kDefaultLines);
  }
}

TEST(HttpRequestRedirects, PostBecomesGetOn302And303ButNotOn307) {
  TestServer server(test::Route({
      {"/302", Response("302 Found", {"Location: /land"}, "")},
      {"/303", Response("303 See Other", {"Location: /land"}, "")},
      {"/307", Response("307 Temporary Redirect", {"Location: /land"}, "")},
      {"/308", Response("308 Permanent Redirect", {"Location: /land"}, "")},
      {"/land", Response("200 OK", {}, "")},
  }));
  // Each start gives two requests, the redirect and the landing, so landing i is request 2i+1.
  for (const char* start : {"/302", "/303", "/307", "/308"}) {
    HttpRequest(server.Url(start), {.method = Verb::kPost, .postData = "a=1"});
  }
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 8u);
  const char* landings[] = {"GET", "GET", "POST", "POST"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(RequestLine(requests[2 * i]));
    // 302 and 303 turn the POST into a GET with no body or Content-Length. 307 and 308 repeat it
    // with the body a=1 and Content-Length 3.
    EXPECT_EQ(RequestLine(requests[2 * i + 1]), std::string(landings[i]) + " /land HTTP/1.1");
    const bool post = std::string_view(landings[i]) == "POST";
    EXPECT_EQ(RequestBody(requests[2 * i + 1]), post ? "a=1" : "");
    EXPECT_EQ(HeaderValue(requests[2 * i + 1], "Content-Length"),
              post ? std::optional<std::string>("3") : std::nullopt);
  }
}

TEST(HttpRequestRedirects, CookiesSetOnARedirectJoinTheCallersInOneCookieLine) {
  TestServer server(test::Route({
      {"/a", Response("302 Found", {"Location: /b", "Set-Cookie: k=v; Path=/"}, "")},
      {"/b",
       Response("302 Found", {"Location: /c", "Set-Cookie: a=2", "Set-Cookie: s=deleted"}, "")},
      {"/c", Response("200 OK", {}, "")},
  }));
  // Three runs of the /a, /b, /c chain, three requests each, indexed 0 to 8 in the table below.
  Text cookies = "a=1; s=1";
  HttpRequest(server.Url("/a"), {.cookies = &cookies});
  Text given;
  HttpRequest(server.Url("/a"), {.cookies = &given, .extraHeaders = "X-A: 1\r\ncookie: c=3"});
  // Without cookies given the client keeps none: only the caller's line goes.
  HttpRequest(server.Url("/a"), {.extraHeaders = "Cookie: c=3"});

  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 9u);
  struct Expected {
    std::size_t request;
    std::optional<std::string> cookie;
  };
  // Cookies set on a hop join the caller's at the front, received first, and s=deleted drops s. A
  // caller Cookie line is merged with them into a single line. With no cookie string given, only
  // the caller's line goes, unchanged, on every hop.
  const Expected expected[] = {
      {0, "a=1; s=1"}, {1, "k=v; a=1; s=1"}, {2, "a=2; k=v"},  // received first, deleted gone
      {3, "c=3"},      {4, "k=v; c=3"},      {5, "a=2; k=v; c=3"},
      {6, "c=3"},      {7, "c=3"},           {8, "c=3"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.request);
    EXPECT_EQ(HeaderValue(requests[e.request], "Cookie"), e.cookie);
    // Exactly one Cookie line where one is expected and none otherwise, so merging never repeats
    // the line.
    EXPECT_EQ(CountHeaderLines(requests[e.request], "Cookie"), e.cookie ? 1 : 0);
  }
  // The caller's own line keeps its place among the caller's lines.
  EXPECT_EQ(RequestHeaders(requests[4]).substr(0, RequestHeaders(requests[4]).find("User-Agent")),
            "Host: " + server.HostPort() + "\r\nX-A: 1\r\nCookie: k=v; c=3\r\n");
}

TEST(HttpRequestRedirects, EndlessRedirectsStopAfterTen) {
  // A redirect to itself: the first request plus ten followed hops make 11, and then the call
  // fails as kNoResponse with cause kRedirectLoop.
  TestServer server(test::Route({{"/loop", Response("302 Found", {"Location: /loop"}, "")}}));
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/loop"), out.Into({})), "");
  EXPECT_EQ(out.statusText, k712);
  out.ExpectUntouched();
  out.ExpectOutcome(RequestFailure::kNoResponse, 0, FailureCause::kRedirectLoop);
  EXPECT_EQ(server.Requests().size(), 11u);
}

TEST(HttpRequestRedirects, SlowRedirectsShareOneTimeBound) {
  // Each hop answers just inside the one-second phase time-out; ten of them
  // would take nine seconds, but the whole request is bounded by four phases.
  TestServer server([](ServerConnection& c) {
    // An empty read means the client has closed, so the script returns instead of answering.
    if (c.ReadRequest().empty()) return;
    c.Pause(900ms);
    c.Send(Response("302 Found", {"Location: /again"}, ""));
  });
  Outputs out;
  const auto start = Clock::now();
  EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 1})), "");
  EXPECT_LT(SecondsSince(start), 6.0);
  EXPECT_EQ(out.statusText, k712);
  out.ExpectOutcome(RequestFailure::kNoResponse, 0);
  // With each hop taking 0.9 s under one shared bound, no more than five requests reach the
  // server.
  EXPECT_LE(server.Requests().size(), 5u);
}

TEST(HttpRequestRedirects, OtherSchemesBadLocationsAndDeadTargetsAreNotFollowed) {
  test::RefusingPort refusing;
  const struct {
    std::string target;
    FailureCause cause;
  } cases[] = {
      {"ftp://127.0.0.1/x", FailureCause::kBadRedirect},
      {"file:///etc/passwd", FailureCause::kBadRedirect},
      {"gopher://127.0.0.1/", FailureCause::kBadRedirect},
      {"/next\x01page", FailureCause::kBadRedirect},
      {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/", FailureCause::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TestServer server(test::Reply(Response("302 Found", {"Location: " + c.target}, "")));
    Outputs out;
    EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({})), "");
    EXPECT_EQ(out.statusText, k712);
    out.ExpectUntouched();
    out.ExpectOutcome(RequestFailure::kNoResponse, 0, c.cause);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(HttpRequestRedirects, CredentialsStayWithTheFirstOrigin) {
  TestServer other(test::Reply(Response("200 OK", {}, "other")));
  TestServer first(test::Route({
      {"/away", Response("302 Found", {"Location: " + other.Url("/landing")}, "")},
      {"/here", Response("302 Found", {"Location: /landing"}, "")},
      {"/landing", Response("200 OK", {}, "same")},
  }));
  // Three calls. /away with cookies, a caller Host line and credentials hops to the other server.
  // /here with credentials stays on the first. /away again carries a caller Authorization line.
  Text cookies = "s=2";
  EXPECT_EQ(HttpRequest(first.Url("/away"), {.cookies = &cookies,
                                             .extraHeaders = "X-Keep: 1\r\nHost: first.test",
                                             .userName = "u",
                                             .password = "p"}),
            "other");
  EXPECT_EQ(HttpRequest(first.Url("/here"), {.userName = "u", .password = "p"}), "same");
  HttpRequest(first.Url("/away"), {.extraHeaders = "Authorization: Basic c2VjcmV0"});

  const std::vector<std::string> landed = other.Requests();
  ASSERT_EQ(landed.size(), 2u);
  for (const std::string& request : landed) {
    // Neither the server's credentials, from userName or a caller line, nor the cookies cross to
    // the other origin.
    EXPECT_EQ(HeaderValue(request, "Authorization"), std::nullopt);
    EXPECT_EQ(HeaderValue(request, "Cookie"), std::nullopt);
  }
  // A caller header with no credentials in it does go along.
  EXPECT_EQ(HeaderValue(landed[0], "X-Keep"), "1");
  // The caller's Host line named the first origin.
  EXPECT_EQ(HeaderValue(landed[0], "Host"), other.HostPort());
  const std::vector<std::string> same = first.Requests();
  // first saw four requests in order: /away, /here, its /landing, and /away. same[2] is that
  // /landing, where the credentials still go because the origin is unchanged.
  ASSERT_EQ(same.size(), 4u);
  EXPECT_EQ(HeaderValue(same[0], "Host"), "first.test");
  EXPECT_EQ(HeaderValue(same[2], "Authorization"), "Basic dTpw");
}

// ---- TLS ----------------------------------------------------------------

class HttpRequestTls : public ::testing::Test {
 protected:
  void SetUp() override {
    // TestCertificates makes the certificates for all TLS tests. Without them each test fails
    // rather than skips.
    if (!test::TestCertificates().ok) GTEST_FAIL() << "could not make test certificates";
  }
  const test::TestPki& pki() const { return test::TestCertificates(); }
  // The server certificate and key that the test CA file trusts, under the server's own host name.
  TestServer::Tls Identity() const { return {pki().serverCert, pki().serverKey}; }
};

TEST_F(HttpRequestTls, TrustedCertificateWorks) {
  // The client trusts the test CA through SSL_CERT_FILE for this test only.
  ScopedEnv trust("SSL_CERT_FILE", pki().caFile);
  TestServer server(test::Reply(Response("200 OK", {}, "secure")), Identity());
  Outputs out;
  EXPECT_EQ(HttpRequest(server.Url("/s"), out.Into({})), "secure");
  EXPECT_EQ(out.statusText, "200 OK");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(RequestLine(server.Requests()[0]), "GET /s HTTP/1.1");
}

// Each case on its own, so that a platform whose TLS layer cannot be trusted
// with one of them leaves the others running.
class HttpRequestTlsRefused : public HttpRequestTls,
                              public ::testing::WithParamInterface<const char*> {};

// Builds all three cases but runs only the one named by the parameter, then returns. A parameter
// matching no case reaches FAIL.
TEST_P(HttpRequestTlsRefused, UntrustedOrMisnamedCertificatesFail) {
  struct Case {
    const char* name;
    std::optional<std::string> trusted;
    TestServer::Tls identity;
  };
  const Case cases[] = {
      {"OtherCa", pki().otherCaFile, Identity()},
      {"SystemStoreOnly", std::nullopt, Identity()},
      {"WrongHostName", pki().caFile, {pki().otherNameCert, pki().otherNameKey}},
  };
  for (const Case& c : cases) {
    if (std::string_view(c.name) != GetParam()) continue;
    ScopedEnv trust("SSL_CERT_FILE", c.trusted);
    TestServer server(test::Reply(Response("200 OK", {}, "secret")), c.identity);
    Outputs out;
    EXPECT_EQ(HttpRequest(server.Url("/"), out.Into({.timeoutSeconds = 5})), "");
    EXPECT_EQ(out.statusText, k711);
    out.ExpectUntouched();
    // A certificate the client does not trust fails as kSend with the 711 text, and no request
    // reaches the server.
    out.ExpectOutcome(RequestFailure::kSend, 0);
    EXPECT_TRUE(server.Requests().empty());
    return;
  }
  FAIL() << "no case " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Certificate, HttpRequestTlsRefused,
                         ::testing::Values("OtherCa", "SystemStoreOnly", "WrongHostName"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(HttpRequestTls, NoRedirectFromHttpsToHttp) {
  ScopedEnv trust("SSL_CERT_FILE", pki().caFile);
  TestServer plain(test::Reply(Response("200 OK", {}, "plain")));
  TestServer secure(test::Reply(Response("302 Found", {"Location: " + plain.Url("/down")}, "")),
                    Identity());
  Outputs out;
  // The 302 itself is the answer, its Location is reported, and the plain server gets no request.
  EXPECT_EQ(HttpRequest(secure.Url("/"), out.Into({})), "");
  EXPECT_EQ(out.statusText, "302 Found");
  out.ExpectOutcome(std::nullopt, 302);
  EXPECT_EQ(out.redirectLocation, plain.Url("/down"));
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(HttpRequestTls, RedirectFromHttpToHttpsIsFollowed) {
  ScopedEnv trust("SSL_CERT_FILE", pki().caFile);
  TestServer secure(test::Reply(Response("200 OK", {}, "upgraded")), Identity());
  TestServer plain(test::Reply(Response("302 Found", {"Location: " + secure.Url("/up")}, "")));
  Outputs out;
  // The opposite step, from plain http up to https, is followed to the secure page.
  EXPECT_EQ(HttpRequest(plain.Url("/"), out.Into({})), "upgraded");
  EXPECT_EQ(out.statusText, "200 OK");
}

TEST_F(HttpRequestTls, ProxyServesPlainHttpHopsOnlyForARequestStartedOnHttp) {
  ScopedEnv trust("SSL_CERT_FILE", pki().caFile);
  TestServer secure(test::Reply(Response("200 OK", {}, "direct")), Identity());
  // A forward proxy as a plain server sees it: absolute targets for plain
  // http, CONNECT for a tunnel (refused here, so a tunnel fails the hop).
  const std::string upstream = "http://127.0.0.1:9/";
  TestServer proxy(test::Route({
      {upstream + "start", Response("302 Found", {"Location: " + upstream + "second"}, "")},
      {upstream + "second", Response("302 Found", {"Location: " + secure.Url("/end")}, "")},
  }));
  Outputs out;
  // The two plain hops go through the proxy as absolute targets. The https hop goes straight to
  // the secure server instead of through a tunnel, which this proxy would refuse.
  EXPECT_EQ(HttpRequest(
                upstream + "start",
                out.Into({.proxy = proxy.HostPort(), .proxyUserName = "u", .proxyPassword = "p"})),
            "direct");
  out.ExpectOutcome(std::nullopt, 200);
  const std::vector<std::string> proxied = proxy.Requests();
  ASSERT_EQ(proxied.size(), 2u);
  EXPECT_EQ(RequestLine(proxied[0]), "GET " + upstream + "start HTTP/1.1");
  EXPECT_EQ(RequestLine(proxied[1]), "GET " + upstream + "second HTTP/1.1");
  // Proxy credentials go on the second proxied hop too, not only on the first.
  EXPECT_EQ(HeaderValue(proxied[1], "Proxy-Authorization"), "Basic dTpw");
  ASSERT_EQ(secure.Requests().size(), 1u);
  // Straight to the server: no proxy credentials in the request.
  EXPECT_EQ(HeaderValue(secure.Requests()[0], "Proxy-Authorization"), std::nullopt);
}

// ---- Proxy ----------------------------------------------------------------

class HttpRequestProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped, not failed, when tinyproxy is missing.
    if (!test::TinyProxy::Installed()) GTEST_SKIP() << "tinyproxy is not installed";
  }
};

TEST_F(HttpRequestProxy, PlainRequestGoesThroughTheProxyWithCredentials) {
  test::TinyProxy proxy("user", "pass");
  ASSERT_TRUE(proxy.running());
  TestServer server(test::Reply(Response("200 OK", {}, "proxied")));
  Outputs out;
  EXPECT_EQ(
      HttpRequest(
          server.Url("/x"),
          out.Into({.proxy = proxy.Address(), .proxyUserName = "user", .proxyPassword = "pass"})),
      "proxied");
  EXPECT_EQ(out.statusText, "200 OK");
  ASSERT_EQ(server.Requests().size(), 1u);
  // A Via line naming tinyproxy shows the request passed through the proxy.
  const std::optional<std::string> via = HeaderValue(server.Requests()[0], "Via");
  ASSERT_TRUE(via.has_value());
  EXPECT_NE(via->find("tinyproxy"), std::string::npos);
  // The proxy does not pass our credentials on.
  EXPECT_EQ(HeaderValue(server.Requests()[0], "Proxy-Authorization"), std::nullopt);
}

TEST_F(HttpRequestProxy, MissingOrHalfCredentialsAreTurnedAway) {
  test::TinyProxy proxy("user", "pass");
  ASSERT_TRUE(proxy.running());
  TestServer server(test::Reply(Response("200 OK", {}, "proxied")));
  // Both an empty user name and a user name with no password get a 407 from the proxy.
  for (std::string_view user : {"", "user"}) {
    Outputs out;
    HttpRequest(server.Url("/x"), out.Into({.proxy = proxy.Address(), .proxyUserName = user}));
    EXPECT_EQ(out.statusText, "407 Proxy Authentication Required");
  }
  Outputs wrong;
  HttpRequest(
      server.Url("/x"),
      wrong.Into({.proxy = proxy.Address(), .proxyUserName = "user", .proxyPassword = "wrong"}));
  // tinyproxy answers a wrong password with 401.
  EXPECT_EQ(wrong.statusText.substr(0, 2), "40") << wrong.statusText;
  // None of the three turned-away requests reached the server.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpRequestProxy, HttpsRequestTunnelsThroughTheProxy) {
  // The https request goes through the proxy as a tunnel. Inside it the request is end to end, so
  // it carries no Via line.
  ASSERT_TRUE(test::TestCertificates().ok);
  ScopedEnv trust("SSL_CERT_FILE", test::TestCertificates().caFile);
  test::TinyProxy proxy("user", "pass");
  ASSERT_TRUE(proxy.running());
  TestServer server(
      test::Reply(Response("200 OK", {}, "tunnelled")),
      TestServer::Tls{test::TestCertificates().serverCert, test::TestCertificates().serverKey});
  Outputs out;
  EXPECT_EQ(
      HttpRequest(
          server.Url("/t"),
          out.Into({.proxy = proxy.Address(), .proxyUserName = "user", .proxyPassword = "pass"})),
      "tunnelled");
  EXPECT_EQ(out.statusText, "200 OK");
  // Inside the tunnel the request is ours alone: the proxy adds nothing.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(HeaderValue(server.Requests()[0], "Via"), std::nullopt);

  // Without credentials the tunnel is never opened: nothing was sent.
  Outputs refused;
  // Without credentials the tunnel is refused and the call fails as a send failure with 711,
  // leaving the outputs untouched.
  EXPECT_EQ(HttpRequest(server.Url("/t"), refused.Into({.proxy = proxy.Address()})), "");
  EXPECT_EQ(refused.statusText, k711);
  refused.ExpectUntouched();
  EXPECT_EQ(server.Requests().size(), 1u);
}

// ---- Letting the window breathe --------------------------------------------

int g_pendingCalls = 0;
// Counts how many times HttpRequest runs the pending-messages hook.
void CountPendingCall() {
  ++g_pendingCalls;
}

TEST(HttpRequestPendingMessages, CalledPerHeaderLineAfterDecodingAndBeforeAnswering) {
  // The previous hook is put back at the end, so other tests run with it.
  PendingMessagesHook previous = SetPendingMessagesHook(&CountPendingCall);
  TestServer server(test::Reply("HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nhi"));
  g_pendingCalls = 0;
  HttpRequest(server.Url("/"));
  // Four lines (the final empty one included), two in the page-text step,
  // one before answering.
  EXPECT_EQ(g_pendingCalls, 4 + 2 + 1);

  g_pendingCalls = 0;
  // A URL failure calls the hook only once, just before answering, as does the refused connection
  // below.
  HttpRequest("ftp://127.0.0.1/");
  EXPECT_EQ(g_pendingCalls, 1);

  test::RefusingPort refusing;
  g_pendingCalls = 0;
  HttpRequest("http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
  EXPECT_EQ(g_pendingCalls, 1);
  SetPendingMessagesHook(previous);
}

}  // namespace
}  // namespace tieba
