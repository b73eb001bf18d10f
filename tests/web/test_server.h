// A scriptable HTTP(S) server on 127.0.0.1 for the web tests. Every accepted
// connection runs the script on a thread of its own; the script reads
// requests and writes raw bytes, so it can answer with exact header blocks,
// stall, trickle, close early or reset. Every request read is recorded byte
// for byte. The server stops (and joins its threads) when destroyed.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tieba::test {

using namespace std::chrono_literals;

class TestServer;

// One accepted connection as the script sees it.
class ServerConnection {
 public:
  ServerConnection(TestServer& server, int fd, SSL* tls) : server_(server), fd_(fd), tls_(tls) {}
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;
  ~ServerConnection();

  // Reads one request: the header block and as many body bytes as its
  // Content-Length announces. The request is recorded. "" when the peer
  // closed first, the time ran out or the server is stopping.
  std::string ReadRequest(std::chrono::milliseconds limit = 10s);
  // Writes all of bytes; false when the peer is gone or the server stops.
  bool Send(std::string_view bytes);
  // Writes bytes one at a time, gap apart.
  bool Trickle(std::string_view bytes, std::chrono::milliseconds gap);
  // Waits for duration, or less when the server stops.
  void Pause(std::chrono::milliseconds duration);
  // Waits until the peer closes the connection (or the limit passes).
  void WaitForPeerClose(std::chrono::milliseconds limit = 10s);
  // Ends the connection with a reset instead of an orderly close.
  void Reset();

 private:
  enum class Io { kDone, kRetryRead, kRetryWrite, kClosed };
  Io ReadSome(std::string& into);
  bool WaitReady(short events, std::chrono::steady_clock::time_point deadline);

  TestServer& server_;
  int fd_;
  SSL* tls_;
  std::string pending_;  // bytes read past the last request
  bool reset_ = false;
};

class TestServer {
 public:
  using Script = std::function<void(ServerConnection&)>;

  // Serves plain HTTP, or HTTPS with the certificate chain and key given.
  struct Tls {
    std::string certFile;
    std::string keyFile;
  };

  explicit TestServer(Script script, std::optional<Tls> tls = std::nullopt);
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path; "https://127.0.0.1:<port>" + path for a
  // TLS server (its host is localhost in the tests built for Wine).
  std::string Url(std::string_view path = "/") const;
  // "127.0.0.1:<port>" + path.
  std::string HostPort() const;
  // The requests read so far, in the order they were read.
  std::vector<std::string> Requests() const;
  // Connections accepted so far.
  int Connections() const { return connections_.load(); }

 private:
  friend class ServerConnection;
  void AcceptLoop();
  void Serve(int fd);
  void Record(std::string request);
  bool stopping() const { return stop_.load(); }

  Script script_;
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Scripts for the usual cases.
// Reads one request and answers response, then closes.
TestServer::Script Reply(std::string response);
// Reads one request and answers the response of its target ("/a?b"); 404
// for a target not listed.
TestServer::Script Route(std::map<std::string, std::string> responses);

// A complete response: status line, the header lines given (each without its
// line break), Content-Length, and body.
std::string Response(std::string_view status, std::vector<std::string> headers,
                     std::string_view body);

// Pieces of a recorded request.
std::string RequestLine(std::string_view request);     // "GET / HTTP/1.1"
std::string RequestTarget(std::string_view request);   // "/"
std::string RequestHeaders(std::string_view request);  // lines after the request line, "\r\n" each
std::string RequestBody(std::string_view request);     // bytes after the empty line
// Value of the first header line named name (any case); nullopt when none.
std::optional<std::string> HeaderValue(std::string_view request, std::string_view name);

// A port on 127.0.0.1 that refuses connections: bound, never listening. The
// port stays reserved while the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tieba::test
