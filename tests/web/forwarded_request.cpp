// HttpRequest and ConnectionPool for the request tests built for Wine: each
// call goes to the request agent (tests/web/request_agent.cpp), the Windows
// program that runs the Windows build of HttpRequest under Wine, and what it
// answers is written into the caller's objects. Nothing here knows HTTP: the
// tests' servers, running in this process on Linux, see the Windows code's
// requests. The agent is started once, when the test program starts, as
//   $TIEBA_WINE $TIEBA_REQUEST_AGENT     (TIEBA_WINE: "wine" when not set)
// and ends when the test program closes its input. A call that cannot reach
// the agent ends the test program: a test must never pass without it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/web/request_wire.h"
#include "web/connection_pool.h"
#include "web/http_request.h"
#include "web/pending_messages.h"

extern char** environ;

namespace tieba {

struct ConnectionPoolState {
  std::int64_t id;
};

namespace {

[[noreturn]] void Fatal(const std::string& what) {
  std::fprintf(stderr, "request agent: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

class AgentProcess {
 public:
  static AgentProcess& Instance() {
    static AgentProcess agent;
    return agent;
  }

  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  ~AgentProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool running() const { return pid_ > 0; }

  void Send(const std::string& payload) {
    if (!WriteAll(test::FrameHeader(payload.size()) + payload)) Fatal("the agent stopped reading");
  }

  std::string Receive() {
    unsigned char header[4];
    if (!ReadAll(header, sizeof header)) Fatal("the agent ended without answering");
    const std::uint32_t size = test::FrameLength(header);
    if (size > test::kMaxFrame) Fatal("the agent's answer is too large");
    std::string payload(size, '\0');
    if (!ReadAll(payload.data(), size)) Fatal("the agent's answer was cut short");
    return payload;
  }

 private:
  AgentProcess() {
    // A dead agent must show as a failed call, not end us by a signal.
    signal(SIGPIPE, SIG_IGN);
    const char* agent = std::getenv("TIEBA_REQUEST_AGENT");
    if (agent == nullptr || *agent == '\0') Fatal("TIEBA_REQUEST_AGENT names no program");
    const char* wine = std::getenv("TIEBA_WINE");
    if (wine == nullptr || *wine == '\0') wine = "wine";
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Fatal("no pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string wineArg = wine;
    std::string agentArg = agent;
    char* argv[] = {wineArg.data(), agentArg.data(), nullptr};
    const int spawned = posix_spawnp(&pid_, wine, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (spawned != 0) {
      pid_ = -1;
      Fatal(std::string("cannot start ") + wine);
    }
  }

  bool WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(to_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool ReadAll(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = read(from_, bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// Started with the test program, so that Wine's start-up is not timed as part
// of whichever test makes the first request.
[[maybe_unused]] const bool g_agentStarted = AgentProcess::Instance().running();

bool operator==(const RequestOutcome& a, const RequestOutcome& b) {
  return a.failure == b.failure && a.statusCode == b.statusCode;
}

template <typename T>
std::optional<T> Given(const T* output) {
  if (output == nullptr) return std::nullopt;
  return *output;
}

// Writes what the agent left in an output the caller gave; one the call left
// as it was is not written at all.
template <typename T>
void Replay(T* output, const std::optional<T>& value) {
  if (output == nullptr) return;
  if (!value) Fatal("the agent's answer lacks an output");
  if (!(*output == *value)) *output = *value;
}

std::int64_t g_nextPoolId = 1;

}  // namespace

ConnectionPool::ConnectionPool() : state_(new ConnectionPoolState{g_nextPoolId++}) {}
ConnectionPool::ConnectionPool(ConnectionPool&& other) noexcept = default;
ConnectionPool& ConnectionPool::operator=(ConnectionPool&& other) noexcept = default;
ConnectionPool::~ConnectionPool() = default;

void ConnectionPool::Deleter::operator()(ConnectionPoolState* state) const noexcept {
  // The agent's pool of that id goes too, closing its connections.
  AgentProcess& agent = AgentProcess::Instance();
  if (agent.running()) agent.Send(test::EncodeDropPool(state->id));
  delete state;
}

Text HttpRequest(std::string_view url, const HttpRequestArgs& args) {
  test::WireRequest r;
  r.url = url;
  r.method = static_cast<int>(args.method);
  r.postData = args.postData;
  r.cookies = Given(args.cookies);
  r.receivedCookies = Given(args.receivedCookies);
  r.extraHeaders = args.extraHeaders;
  r.responseHeaders = Given(args.responseHeaders);
  r.disableRedirects = args.disableRedirects;
  r.userName = args.userName;
  r.password = args.password;
  r.proxy = args.proxy;
  r.proxyUserName = args.proxyUserName;
  r.proxyPassword = args.proxyPassword;
  r.timeoutSeconds = args.timeoutSeconds;
  r.redirectLocation = Given(args.redirectLocation);
  r.finalAddress = Given(args.finalAddress);
  r.statusText = Given(args.statusText);
  r.responseBytes = Given(args.responseBytes);
  r.outcome = Given(args.outcome);
  if (args.connections == nullptr) {
    r.pool = test::kNoPool;
  } else if (args.connections->State() == nullptr) {
    r.pool = test::kStatelessPool;
  } else {
    r.pool = args.connections->State()->id;
  }
  if (const char* caFile = std::getenv("SSL_CERT_FILE")) r.caFile = caFile;

  AgentProcess& agent = AgentProcess::Instance();
  agent.Send(test::EncodeRequest(r));
  const std::optional<test::WireReply> reply = test::DecodeReply(agent.Receive());
  if (!reply) Fatal("the agent's answer cannot be read");
  Replay(args.cookies, reply->cookies);
  Replay(args.receivedCookies, reply->receivedCookies);
  Replay(args.responseHeaders, reply->responseHeaders);
  Replay(args.redirectLocation, reply->redirectLocation);
  Replay(args.finalAddress, reply->finalAddress);
  Replay(args.statusText, reply->statusText);
  Replay(args.responseBytes, reply->responseBytes);
  Replay(args.outcome, reply->outcome);
  for (int i = 0; i < reply->pendingMessageCalls; ++i) ProcessPendingMessages();
  return reply->page;
}

}  // namespace tieba
