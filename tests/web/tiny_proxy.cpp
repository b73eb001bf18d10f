/*
 * Runs a tinyproxy child on a loopback port for the tests. The constructor makes a temporary
 * folder, and Start writes a configuration there, spawns the program and polls until the port
 * accepts or the child exits. Because the port is picked before the proxy binds it, Start is tried
 * up to five times. Stop ends the child with SIGTERM, then SIGKILL after 3 s, and the destructor
 * removes the folder with the configuration and the log.
 */
#include "tests/web/tiny_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// The environment handed to the spawned proxy.
extern char** environ;

namespace tieba::test {

namespace {

constexpr const char* kProgram = "/usr/bin/tinyproxy";

// A port that was free a moment ago.
int FreePort() {
  // Binding to port 0 lets the kernel choose; the socket is closed at once, so the port is only
  // likely to stay free. Answers 0 on any failure.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// A successful connect shows the proxy is listening; the connection is dropped straight away.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

bool TinyProxy::Installed() {
  return access(kProgram, X_OK) == 0;
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tieba-proxy-XXXXXX").string();
  // Without a folder nothing starts and running() stays false.
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  // Another process may take the port between our look and the proxy's bind.
  for (int attempt = 0; attempt < 5 && !running(); ++attempt) Start(user, password);
}

TinyProxy::~TinyProxy() {
  Stop();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool TinyProxy::Start(const std::string& user, const std::string& password) {
  // Each attempt picks a new port and rewrites the configuration for it.
  port_ = FreePort();
  const std::string config = dir_ + "/tinyproxy.conf";
  {
    std::ofstream out(config);
    out << "Port " << port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 50\n"
        << "Allow 127.0.0.1\n"
        << "LogLevel Warning\n"
        << "LogFile \"" << dir_ << "/tinyproxy.log\"\n";
    // BasicAuth is written only for a nonempty user; without it the proxy asks for no credentials.
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard streams go to /dev/null so that its output does not mix with the test's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = kProgram;
  std::string foreground = "-d";
  std::string configFlag = "-c";
  std::string configPath = config;
  char* argv[] = {program.data(), foreground.data(), configFlag.data(), configPath.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // waitpid with WNOHANG returning the pid means the child already exited and has been reaped,
    // so pid_ is cleared without calling Stop.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // it gave up, most likely on a port taken in between
      return false;
    }
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Not accepting within 5 s counts as a failure; the child is ended so that the next attempt
  // starts clean.
  Stop();
  return false;
}

void TinyProxy::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int status = 0;
  // Polls every 10 ms for the exit; waitpid answers 0 while the child still runs.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

}  // namespace tieba::test
