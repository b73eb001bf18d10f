// The request agent: a Windows program that runs HttpRequest for the request
// tests built for Wine. It reads frames (tests/web/request_wire.h) from
// standard input, runs each request with exactly the arguments given, and
// writes every output back on standard output. Pools are kept by id for as
// long as the tests' ConnectionPool objects live. It ends at the end of its
// input, or with status 2 on a message it cannot read.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "tests/web/request_wire.h"
#include "web/connection_pool.h"
#include "web/http_request.h"
#include "web/pending_messages.h"

namespace tieba::test {
namespace {

int g_pendingMessageCalls = 0;
void CountPendingMessageCall() {
  ++g_pendingMessageCalls;
}

// The next payload; nullopt at the end of the input, and with cleanEnd false
// for a frame cut short or too large.
std::optional<std::string> ReadFrame(bool& cleanEnd) {
  cleanEnd = false;
  unsigned char header[4];
  const std::size_t got = std::fread(header, 1, sizeof header, stdin);
  if (got != sizeof header) {
    cleanEnd = got == 0 && std::feof(stdin);
    return std::nullopt;
  }
  const std::uint32_t size = FrameLength(header);
  if (size > kMaxFrame) return std::nullopt;
  std::string payload(size, '\0');
  if (std::fread(payload.data(), 1, size, stdin) != size) return std::nullopt;
  return payload;
}

bool WriteFrame(const std::string& payload) {
  const std::string header = FrameHeader(payload.size());
  return std::fwrite(header.data(), 1, header.size(), stdout) == header.size() &&
         std::fwrite(payload.data(), 1, payload.size(), stdout) == payload.size() &&
         std::fflush(stdout) == 0;
}

// A Linux path as Wine shows it: the root of the Linux file system is drive
// Z:. Anything else is kept as it is.
std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:";
  for (char c : path) windows.push_back(c == '/' ? '\\' : c);
  return windows;
}

// The environment the request reads, as the tests' process had it.
void SetCaFile(const std::optional<std::string>& caFile) {
  // An empty value removes the variable.
  _putenv_s("SSL_CERT_FILE", caFile ? WindowsPath(*caFile).c_str() : "");
}

class Agent {
 public:
  Agent() { ConnectionPool taker = std::move(stateless_); }

  WireReply Run(WireRequest& r) {
    SetCaFile(r.caFile);
    HttpRequestArgs args;
    args.method = static_cast<Verb>(r.method);
    args.postData = r.postData;
    args.cookies = r.cookies ? &*r.cookies : nullptr;
    args.receivedCookies = r.receivedCookies ? &*r.receivedCookies : nullptr;
    args.extraHeaders = r.extraHeaders;
    args.responseHeaders = r.responseHeaders ? &*r.responseHeaders : nullptr;
    args.disableRedirects = r.disableRedirects;
    args.userName = r.userName;
    args.password = r.password;
    args.proxy = r.proxy;
    args.proxyUserName = r.proxyUserName;
    args.proxyPassword = r.proxyPassword;
    args.timeoutSeconds = r.timeoutSeconds;
    args.redirectLocation = r.redirectLocation ? &*r.redirectLocation : nullptr;
    args.finalAddress = r.finalAddress ? &*r.finalAddress : nullptr;
    args.statusText = r.statusText ? &*r.statusText : nullptr;
    args.responseBytes = r.responseBytes ? &*r.responseBytes : nullptr;
    args.outcome = r.outcome ? &*r.outcome : nullptr;
    args.connections = Pool(r.pool);

    g_pendingMessageCalls = 0;
    WireReply reply;
    reply.page = HttpRequest(r.url, args);
    reply.pendingMessageCalls = g_pendingMessageCalls;
    reply.cookies = std::move(r.cookies);
    reply.receivedCookies = std::move(r.receivedCookies);
    reply.responseHeaders = std::move(r.responseHeaders);
    reply.redirectLocation = std::move(r.redirectLocation);
    reply.finalAddress = std::move(r.finalAddress);
    reply.statusText = std::move(r.statusText);
    reply.responseBytes = std::move(r.responseBytes);
    reply.outcome = std::move(r.outcome);
    return reply;
  }

  void Drop(std::int64_t pool) { pools_.erase(pool); }

 private:
  ConnectionPool* Pool(std::int64_t id) {
    if (id == kNoPool) return nullptr;
    if (id == kStatelessPool) return &stateless_;
    return &pools_[id];
  }

  std::map<std::int64_t, ConnectionPool> pools_;
  // A pool moved from, as the tests' own is when they pass one without state.
  ConnectionPool stateless_;
};

int Main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  SetPendingMessagesHook(&CountPendingMessageCall);
  Agent agent;
  bool cleanEnd = false;
  while (std::optional<std::string> payload = ReadFrame(cleanEnd)) {
    const std::optional<AgentCommand> command = CommandOf(*payload);
    if (command == AgentCommand::kDropPool) {
      const std::optional<std::int64_t> pool = DecodeDropPool(*payload);
      if (!pool) break;
      agent.Drop(*pool);
      continue;
    }
    std::optional<WireRequest> request = DecodeRequest(*payload);
    if (!request) break;
    if (!WriteFrame(EncodeReply(agent.Run(*request)))) return 1;
  }
  if (!cleanEnd) {
    std::fputs("tieba-request-agent: a message could not be read\n", stderr);
    return 2;
  }
  return 0;
}

}  // namespace
}  // namespace tieba::test

int main() {
  return tieba::test::Main();
}
