// Kept connections between the requests of one run, against our scriptable
// server on 127.0.0.1 (plain and TLS): one connection serves a run, the
// bytes sent are those of a request without kept connections, and a kept
// connection that went bad is replaced without failing a request.
#include "web/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/test_pki.h"
#include "tests/web/test_server.h"
#include "web/http_request.h"

namespace tieba {
namespace {

using namespace std::chrono_literals;
using test::Response;
using test::ServerConnection;
using test::TestServer;

// Answers every request on a connection from routes, keeping the connection
// open, until the client closes it. A HEAD request gets the header block only.
void ServeRoutes(ServerConnection& c, const std::map<std::string, std::string>& routes) {
  for (;;) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    const auto found = routes.find(test::RequestTarget(request));
    std::string response =
        found != routes.end() ? found->second : Response("404 Not Found", {}, "missing");
    if (request.starts_with("HEAD ")) response.resize(response.find("\r\n\r\n") + 4);
    if (!c.Send(response)) return;
  }
}

TestServer::Script KeepAlive(std::map<std::string, std::string> routes) {
  return [routes = std::move(routes)](ServerConnection& c) { ServeRoutes(c, routes); };
}

// Points SSL_CERT_FILE at the test CA for one scope.
class TrustTestCa {
 public:
  TrustTestCa() {
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    setenv("SSL_CERT_FILE", test::TestCertificates().caFile.c_str(), 1);
  }
  ~TrustTestCa() {
    if (old_) {
      setenv("SSL_CERT_FILE", old_->c_str(), 1);
    } else {
      unsetenv("SSL_CERT_FILE");
    }
  }

 private:
  std::optional<std::string> old_;
};

std::optional<TestServer::Tls> Identity(bool tls) {
  if (!tls) return std::nullopt;
  return TestServer::Tls{test::TestCertificates().serverCert, test::TestCertificates().serverKey};
}

// Every request recorded, with the server's own port written as PORT so two
// servers' records compare.
std::vector<std::string> Recorded(const TestServer& server) {
  std::vector<std::string> requests = server.Requests();
  const std::string port = ":" + std::to_string(server.port());
  for (std::string& r : requests) {
    for (std::size_t at = r.find(port); at != std::string::npos; at = r.find(port, at)) {
      r.replace(at, port.size(), ":PORT");
    }
  }
  return requests;
}

class KeptConnections : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !test::TestCertificates().ok) GTEST_FAIL() << "no test certificates";
  }
  bool tls() const { return GetParam(); }
  TrustTestCa trust_;
};

INSTANTIATE_TEST_SUITE_P(Scheme, KeptConnections, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

// A run of requests that differ in everything a request can carry. Over
// kept connections it sends byte for byte what it sends without them, and
// one connection serves it all, redirect hops included.
TEST_P(KeptConnections, OneConnectionServesARunWithTheSameBytesOnTheWire) {
  const std::map<std::string, std::string> routes = {
      {"/p?pn=1", Response("200 OK", {"Set-Cookie: s=1"}, "one")},
      {"/p?pn=2", Response("200 OK", {}, "two")},
      {"/form", Response("200 OK", {}, "posted")},
      {"/moved", Response("302 Found", {"Location: /p?pn=2", "Set-Cookie: r=9"}, "")},
      {"/gone", Response("404 Not Found", {}, "nothing here")},
  };
  struct Step {
    const char* url;
    Verb method;
    const char* postData;
    const char* cookies;  // nullptr: no cookie handling
    const char* extraHeaders;
    const char* userName;
    const char* password;
    const char* answer;
  };
  const Step steps[] = {
      {"/p?pn=1", Verb::kGet, "", "a=1", "", "u", "p", "one"},
      {"/p?pn=2", Verb::kGet, "", nullptr, "", "", "", "two"},
      {"/form", Verb::kPost, "k=v&x=y", nullptr, "X-Extra: 1", "", "", "posted"},
      {"/p?pn=1", Verb::kHead, "", nullptr, "", "", "", ""},
      {"/moved", Verb::kGet, "", "b=2", "Accept:", "", "", "two"},
      {"/gone", Verb::kGet, "", nullptr, "", "", "", "nothing here"},
      {"/p?pn=2", Verb::kPut, "put body", nullptr, "", "x", "y", "two"},
  };
  auto run = [&](ConnectionPool* pool) {
    TestServer server(KeepAlive(routes), Identity(tls()));
    for (const Step& s : steps) {
      SCOPED_TRACE(s.url);
      Text cookies = s.cookies != nullptr ? s.cookies : "";
      Text status;
      RequestOutcome outcome;
      EXPECT_EQ(HttpRequest(server.Url(s.url), {.method = s.method,
                                                .postData = s.postData,
                                                .cookies = s.cookies ? &cookies : nullptr,
                                                .extraHeaders = s.extraHeaders,
                                                .userName = s.userName,
                                                .password = s.password,
                                                .statusText = &status,
                                                .outcome = &outcome,
                                                .connections = pool}),
                s.answer);
      EXPECT_EQ(outcome.failure, std::nullopt) << status;
    }
    return std::pair(Recorded(server), server.Connections());
  };

  const auto [fresh, freshConnections] = run(nullptr);
  ConnectionPool pool;
  const auto [kept, keptConnections] = run(&pool);
  ASSERT_EQ(fresh.size(), std::size(steps) + 1);  // the redirect took two hops
  EXPECT_EQ(kept, fresh);
  EXPECT_EQ(freshConnections, static_cast<int>(fresh.size()));
  EXPECT_EQ(keptConnections, 1);
}

// The server gives up a kept connection in every way it can; each page is
// still served, over a new connection where needed.
TEST_P(KeptConnections, ConnectionTheServerGaveUpIsReplacedWithoutAFailedPage) {
  enum class Then { kCloseHeader, kCloseWhileIdle, kCloseOnNextRequest, kResetOnNextRequest };
  struct Case {
    const char* name;
    Then then;
    int connections;  // for three pages
  };
  const Case cases[] = {
      // "Connection: close" and closed after every response.
      {"ConnectionCloseHeader", Then::kCloseHeader, 3},
      // Each connection serves one request; the first is closed while idle.
      {"ClosedWhileIdle", Then::kCloseWhileIdle, 2},
      // The first connection reads the second request and closes unanswered.
      {"ClosedOnTheNextRequest", Then::kCloseOnNextRequest, 2},
      // The same, with a reset.
      {"ResetOnTheNextRequest", Then::kResetOnNextRequest, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = Response("200 OK", {}, "page");
    std::atomic<int> accepted{0};
    TestServer server(
        [&](ServerConnection& conn) {
          const bool first = accepted++ == 0;
          if (c.then == Then::kCloseHeader) {
            if (!conn.ReadRequest().empty()) {
              conn.Send(Response("200 OK", {"Connection: close"}, "page"));
            }
            return;
          }
          if (!first) return ServeRoutes(conn, {{"/p", page}});
          if (conn.ReadRequest().empty() || !conn.Send(page)) return;
          if (c.then == Then::kCloseWhileIdle) return;
          conn.ReadRequest();
          if (c.then == Then::kResetOnNextRequest) conn.Reset();
        },
        Identity(tls()));
    ConnectionPool pool;
    for (int i = 0; i < 3; ++i) {
      Text status;
      RequestOutcome outcome;
      EXPECT_EQ(HttpRequest(server.Url("/p"), {.timeoutSeconds = 5,
                                               .statusText = &status,
                                               .outcome = &outcome,
                                               .connections = &pool}),
                "page");
      EXPECT_EQ(outcome.failure, std::nullopt) << i << ": " << status;
      // Let a close at the server reach us before the next page.
      if (c.then == Then::kCloseWhileIdle) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(server.Connections(), c.connections);
  }
}

// What fails over a new connection fails as before, kept connections or not:
// a server that drops the request is asked once on a new connection and at
// most once more after a kept one (the drop looks like a kept connection the
// server closed), and one that stalls on a kept connection times out as it
// would on a new one.
TEST_P(KeptConnections, FailuresOfTheServerItselfStayFailures) {
  {
    std::atomic<int> accepted{0};
    TestServer server(
        [&](ServerConnection& c) {
          const bool first = accepted++ == 0;
          if (c.ReadRequest().empty() || !first) return;
          if (c.Send(Response("200 OK", {}, "page"))) c.ReadRequest();
        },
        Identity(tls()));
    ConnectionPool pool;
    EXPECT_EQ(HttpRequest(server.Url("/1"), {.connections = &pool}), "page");
    RequestOutcome outcome;
    EXPECT_EQ(HttpRequest(server.Url("/2"), {.outcome = &outcome, .connections = &pool}), "");
    EXPECT_EQ(outcome.failure, RequestFailure::kNoResponse);
    EXPECT_EQ(HttpRequest(server.Url("/3"), {.outcome = &outcome, .connections = &pool}), "");
    EXPECT_EQ(outcome.failure, RequestFailure::kNoResponse);
    std::vector<std::string> targets;
    for (const std::string& r : server.Requests()) targets.push_back(test::RequestTarget(r));
    EXPECT_EQ(targets, (std::vector<std::string>{"/1", "/2", "/2", "/3"}));
  }
  {
    TestServer server(
        [](ServerConnection& c) {
          if (c.ReadRequest().empty() || !c.Send(Response("200 OK", {}, "page"))) return;
          c.ReadRequest();
          c.Pause(5s);
        },
        Identity(tls()));
    ConnectionPool pool;
    EXPECT_EQ(HttpRequest(server.Url("/p"), {.connections = &pool}), "page");
    RequestOutcome outcome;
    EXPECT_EQ(HttpRequest(server.Url("/p"),
                          {.timeoutSeconds = 1, .outcome = &outcome, .connections = &pool}),
              "");
    EXPECT_EQ(outcome.failure, RequestFailure::kNoResponse);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), 1);
  }
}

// What was said to a proxy stays with its connection: hops through one never
// share a connection, pool or not.
TEST(ConnectionPool, HopsThroughAProxyOpenANewConnectionEach) {
  const std::string upstream = "http://127.0.0.1:9/";
  TestServer proxy(KeepAlive({{upstream + "a", Response("200 OK", {}, "via proxy")}}));
  ConnectionPool pool;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(HttpRequest(upstream + "a", {.proxy = proxy.HostPort(),
                                           .proxyUserName = "u",
                                           .proxyPassword = "p",
                                           .connections = &pool}),
              "via proxy");
  }
  EXPECT_EQ(proxy.Connections(), 2);
}

// A pool moved from (or dropped before the requests) leaves them on new
// connections; the moved-to pool keeps serving.
TEST(ConnectionPool, MovedPoolKeepsItsConnections) {
  TestServer server(KeepAlive({{"/p", Response("200 OK", {}, "page")}}));
  ConnectionPool first;
  EXPECT_EQ(HttpRequest(server.Url("/p"), {.connections = &first}), "page");
  ConnectionPool second = std::move(first);
  EXPECT_EQ(HttpRequest(server.Url("/p"), {.connections = &second}), "page");
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(HttpRequest(server.Url("/p"), {.connections = &first}), "page");
  EXPECT_EQ(server.Connections(), 2);
}

}  // namespace
}  // namespace tieba
