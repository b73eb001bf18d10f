/*
 * Runs a loopback HTTP or HTTPS server. An accept thread hands each connection to a worker thread,
 * which runs the script through a ServerConnection. ServerConnection reads and writes either the
 * raw nonblocking socket or an OpenSSL session over it. Every wait polls in slices of at most 20
 * ms, so the stop flag ends any script promptly; the destructor sets that flag under mutex_ and
 * announces it on stopped_. Requests read are appended to a shared list under the same mutex. The
 * free functions build responses and cut recorded requests into request line, target, headers,
 * body and single header values.
 */
#include "tests/web/test_server.h"

// The host of an HTTPS server's address. The test certificate names both
// 127.0.0.1 and localhost; the Windows TLS layer matches DNS names only, so
// the tests that drive it under Wine are built with "localhost".
#ifndef TIEBA_TEST_TLS_HOST
#define TIEBA_TEST_TLS_HOST "127.0.0.1"
#endif

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/text.h"

namespace tieba::test {

namespace {

using Clock = std::chrono::steady_clock;
// How often a waiting connection looks whether the server is stopping.
constexpr auto kTick = 20ms;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads back the port that bind chose; answers 0 when getsockname fails.
int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// perror adds errno's text, so this must be called right after the failing call, before anything
// else can change errno.
[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

// ---- ServerConnection ----------------------------------------------------

ServerConnection::~ServerConnection() {
  // After Reset the socket closes with a zero linger, so no TLS close notify and no draining are
  // wanted.
  if (reset_) return;
  if (tls_ != nullptr) SSL_shutdown(tls_);
  // An orderly close: no more bytes from us, then drain what the peer still
  // sends for a moment so that closing does not turn into a reset.
  shutdown(fd_, SHUT_WR);
  // The drain ends after 200 ms, on the peer's close or an error, or when the server stops.
  const auto deadline = Clock::now() + 200ms;
  char buffer[4096];
  while (Clock::now() < deadline && !server_.stopping()) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    if (recv(fd_, buffer, sizeof buffer, 0) <= 0) break;
  }
}

// Polls in slices of at most 20 ms so that a stopping server is seen; answers true only when the
// socket is ready for events before deadline. With 50 ms left it polls for 20, 20 and then 10 ms,
// and EINTR just goes round again.
bool ServerConnection::WaitReady(short events, Clock::time_point deadline) {
  while (!server_.stopping()) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd p{fd_, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 20)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// The socket is nonblocking, so a read with nothing ready comes back as a retry rather than a
// wait. Under TLS a read may also need the socket writable, which kRetryWrite reports. End of
// stream and errors both give kClosed.
ServerConnection::Io ServerConnection::ReadSome(std::string& into) {
  char buffer[16384];
  if (tls_ != nullptr) {
    const int n = SSL_read(tls_, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return Io::kDone;
    }
    const int error = SSL_get_error(tls_, n);
    if (error == SSL_ERROR_WANT_READ) return Io::kRetryRead;
    if (error == SSL_ERROR_WANT_WRITE) return Io::kRetryWrite;
    return Io::kClosed;
  }
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return Io::kDone;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Io::kRetryRead;
  return Io::kClosed;
}

std::string ServerConnection::ReadRequest(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Bytes read past the previous request on this connection count as the start of this one.
  std::string data = std::move(pending_);
  pending_.clear();
  std::size_t headerEnd = std::string::npos;
  std::size_t wanted = std::string::npos;
  for (;;) {
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::size_t bodyLength = 0;
        // Only the header block is searched, so body text cannot pass for a header. With no
        // Content-Length the body is empty, and a non-numeric value reads as 0. For a 15-byte
        // request line and one header line Content-Length: 3, the blank line starts at 15 + 2 + 17
        // = 34, so wanted is 34 + 4 + 3 = 41.
        if (auto value = HeaderValue(data.substr(0, headerEnd + 4), "Content-Length")) {
          bodyLength = static_cast<std::size_t>(std::strtoull(value->c_str(), nullptr, 10));
        }
        wanted = headerEnd + 4 + bodyLength;
      }
    }
    // The check comes before the read, so bytes already held in pending_ can complete a request
    // without touching the socket.
    if (wanted != std::string::npos && data.size() >= wanted) break;
    const Io io = ReadSome(data);
    if (io == Io::kClosed) return "";
    if (io == Io::kRetryRead && !WaitReady(POLLIN, deadline)) return "";
    if (io == Io::kRetryWrite && !WaitReady(POLLOUT, deadline)) return "";
  }
  // Whatever follows the request stays in pending_ for the next ReadRequest, as happens with
  // pipelined requests.
  pending_ = data.substr(wanted);
  data.resize(wanted);
  server_.Record(data);
  return data;
}

bool ServerConnection::Send(std::string_view bytes) {
  // The 30 s deadline covers the whole write, not each chunk.
  const auto deadline = Clock::now() + 30s;
  while (!bytes.empty()) {
    if (server_.stopping()) return false;
    if (tls_ != nullptr) {
      // SSL_write takes an int length, so at most 1 MiB goes per call. A partial write is advanced
      // past and the rest is sent in later rounds.
      const int n = SSL_write(tls_, bytes.data(),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      const int error = SSL_get_error(tls_, n);
      short events = 0;
      if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
      if (error == SSL_ERROR_WANT_READ) events = POLLIN;
      // Any other TLS error means the session cannot go on, so the write gives up.
      if (events == 0 || !WaitReady(events, deadline)) return false;
      continue;
    }
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure shows up as an error and
    // Send answers false.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!WaitReady(POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Each byte is its own Send, so under TLS each byte becomes its own record. A stop wakes Pause
// early, and the next Send then answers false.
bool ServerConnection::Trickle(std::string_view bytes, std::chrono::milliseconds gap) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) Pause(gap);
    if (!Send(bytes.substr(i, 1))) return false;
  }
  return true;
}

void ServerConnection::Pause(std::chrono::milliseconds duration) {
  // Waits on the server's condition variable with its mutex, the pair the destructor sets stop_
  // under and notifies, so a stop that comes during the wait ends it.
  std::unique_lock lock(server_.mutex_);
  server_.stopped_.wait_for(lock, duration, [this] { return server_.stopping(); });
}

// Reads and throws away whatever the peer still sends. Returns on end of stream or error, at the
// limit, or when the server stops.
void ServerConnection::WaitForPeerClose(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string sink;
  for (;;) {
    sink.clear();
    const Io io = ReadSome(sink);
    if (io == Io::kClosed) return;
    if (io == Io::kRetryRead && !WaitReady(POLLIN, deadline)) return;
    if (io == Io::kRetryWrite && !WaitReady(POLLOUT, deadline)) return;
  }
}

void ServerConnection::Reset() {
  // An enabled linger of zero seconds makes close discard unsent data and send a reset. reset_
  // keeps the destructor from shutting down and draining first.
  linger option{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  reset_ = true;
}

// ---- TestServer ----------------------------------------------------------

TestServer::TestServer(Script script, std::optional<Tls> tls) : script_(std::move(script)) {
  // A client that goes away mid-write must not end the test process (TLS
  // writes do not pass MSG_NOSIGNAL).
  signal(SIGPIPE, SIG_IGN);
  // Any failure loading the chain or the key aborts the test process, after OpenSSL's error queue
  // is printed.
  if (tls) {
    tls_ = SSL_CTX_new(TLS_server_method());
    if (tls_ == nullptr || SSL_CTX_use_certificate_chain_file(tls_, tls->certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      ERR_print_errors_fp(stderr);
      Die("test server: TLS identity");
    }
  }
  // SOCK_CLOEXEC keeps the listener out of processes the tests spawn.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Die("test server: socket");
  sockaddr_in address = Loopback(0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0) {
    Die("test server: bind/listen");
  }
  // Set before the acceptor thread starts and never changed afterwards, so port() and Url() need
  // no lock.
  port_ = BoundPort(listener_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
  {
    // stop_ is set under mutex_ so that a Pause between checking its predicate and sleeping cannot
    // miss the notify.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  // The acceptor is joined first because until it ends it may still add to workers_, which nothing
  // else locks.
  acceptor_.join();
  for (std::thread& worker : workers_) worker.join();
  close(listener_);
  if (tls_ != nullptr) SSL_CTX_free(tls_);
}

std::string TestServer::Url(std::string_view path) const {
  // For TLS the host comes from TIEBA_TEST_TLS_HOST so that it matches a name in the test
  // certificate; the plain URL always uses 127.0.0.1.
  if (tls_ == nullptr) return "http://" + HostPort() + std::string(path);
  return "https://" TIEBA_TEST_TLS_HOST ":" + std::to_string(port_) + std::string(path);
}

std::string TestServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> TestServer::Requests() const {
  // Returns a copy, so callers can read it while workers keep recording.
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestServer::Record(std::string request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

void TestServer::AcceptLoop() {
  while (!stopping()) {
    pollfd p{listener_, POLLIN, 0};
    // Waits at most kTick for a connection, so a stop is seen within about 20 ms.
    if (poll(&p, 1, static_cast<int>(kTick.count())) <= 0) continue;
    // Accepted sockets are nonblocking, which is why every read and write in ServerConnection
    // handles retries.
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    ++connections_;
    // Each connection gets a thread that lives until the destructor joins it, so workers_ grows by
    // one per connection.
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TestServer::Serve(int fd) {
  SSL* tls = nullptr;
  bool ready = true;
  if (tls_ != nullptr) {
    tls = SSL_new(tls_);
    SSL_set_fd(tls, fd);
    // The handshake gets 10 s in total, polled in 20 ms steps so that a stop ends it too.
    const auto deadline = Clock::now() + 10s;
    for (;;) {
      const int result = SSL_accept(tls);
      if (result == 1) break;
      const int error = SSL_get_error(tls, result);
      const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                           : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                           : 0;
      pollfd p{fd, events, 0};
      // A poll that times out with nothing ready just goes round and calls SSL_accept again.
      if (events == 0 || stopping() || Clock::now() >= deadline || poll(&p, 1, 20) < 0) {
        ready = false;  // the client turned the certificate down, or went away
        break;
      }
    }
  }
  if (ready) {
    // The connection is destroyed at the end of this block, so its orderly close or reset runs
    // before the session is freed and the descriptor is closed.
    ServerConnection connection(*this, fd, tls);
    script_(connection);
  }
  if (tls != nullptr) SSL_free(tls);
  close(fd);
}

// ---- Scripts and request pieces -------------------------------------------

TestServer::Script Reply(std::string response) {
  return [response = std::move(response)](ServerConnection& c) {
    // Nothing is sent when no request arrived; either way the connection closes when the script
    // returns.
    if (!c.ReadRequest().empty()) c.Send(response);
  };
}

TestServer::Script Route(std::map<std::string, std::string> responses) {
  return [responses = std::move(responses)](ServerConnection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    // The key is the target exactly as sent, query included; a request line without two spaces
    // maps to the empty target.
    const auto found = responses.find(RequestTarget(request));
    c.Send(found != responses.end() ? found->second : Response("404 Not Found", {}, "missing"));
  };
}

std::string Response(std::string_view status, std::vector<std::string> headers,
                     std::string_view body) {
  std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
  for (const std::string& line : headers) out += line + "\r\n";
  // Content-Length is always written from body, so the headers given should not carry one of their
  // own.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

std::string RequestLine(std::string_view request) {
  return std::string(request.substr(0, request.find("\r\n")));
}

// The target is what lies between the first and the last space. For "GET /a HTTP/1.1" first is 3
// and last is 6, giving "/a". A line with one space or none gives "".
std::string RequestTarget(std::string_view request) {
  const std::string line = RequestLine(request);
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  if (first == std::string::npos || last == first) return "";
  return line.substr(first + 1, last - first - 1);
}

// The length end - start keeps the last header line's CRLF. For a 14-byte request line and one
// header A: 1, start is 14, end is 20, and the result is A: 1 followed by CRLF. With no header
// lines start equals end and the result is empty.
std::string RequestHeaders(std::string_view request) {
  const std::size_t start = request.find("\r\n");
  const std::size_t end = request.find("\r\n\r\n");
  if (start == std::string_view::npos || end == std::string_view::npos) return "";
  return std::string(request.substr(start + 2, end - start));
}

std::string RequestBody(std::string_view request) {
  const std::size_t end = request.find("\r\n\r\n");
  if (end == std::string_view::npos) return "";
  return std::string(request.substr(end + 4));
}

// Compares name plus a colon with each line's prefix, both lowered, and the first match wins.
// Leading spaces of the value are skipped and trailing ones kept. A header that is present but
// empty gives "" rather than nullopt. Content-Length: 3, asked for as content-length, gives "3".
std::optional<std::string> HeaderValue(std::string_view request, std::string_view name) {
  const std::string wanted = LowerAscii(name) + ":";
  const std::string headers = RequestHeaders(request);
  std::size_t start = 0;
  while (start < headers.size()) {
    const std::size_t end = headers.find("\r\n", start);
    const std::string line = headers.substr(start, end - start);
    if (LowerAscii(line.substr(0, wanted.size())) == wanted) {
      const std::size_t value = line.find_first_not_of(' ', wanted.size());
      return value == std::string::npos ? "" : line.substr(value);
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return std::nullopt;
}

RefusingPort::RefusingPort() {
  // The socket is bound but never listens, so connections to its port are refused while the port
  // stays taken.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Die("refusing port");
  }
  port_ = BoundPort(fd_);
}

RefusingPort::~RefusingPort() {
  close(fd_);
}

}  // namespace tieba::test
