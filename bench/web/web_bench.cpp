// Whole-process figures for HttpRequest on loopback.
//
//   web_bench speed [rounds]   200 pages one after the other through HttpRequest
//                              (a new connection each), beside one curl process
//                              fetching the same 200 URLs without reusing
//                              connections; median of the rounds and the ratio.
//   web_bench memory [utf8]    peak memory for one 10 MiB body above the
//                              process baseline: a page taken as it stands, or
//                              one that declares UTF-8 and is converted.
//
// Both sides talk to the same small server in this process: it reads a
// request, answers with "Connection: close" and closes, so every request
// costs a new connection for either client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "web/http_request.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPages = 200;
constexpr std::size_t kPageBytes = 16 * 1024;
constexpr std::size_t kBigBytes = std::size_t{10} << 20;

// A thread page of about kPageBytes, as the forum serves them: a declared
// character set and many posts.
std::string MakePage(int n) {
  std::string page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=gbk\"><title>page " +
      std::to_string(n) + "</title></head><body>";
  for (int i = 0; page.size() < kPageBytes; ++i) {
    page += "<div class=\"post\"><img username=\"user" + std::to_string(i) +
            "\" class=\"avatar\"><p>some text of the post</p></div>\n";
  }
  return page + "</body></html>";
}

std::string ResponseFor(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Answers every connection, one after the other, until stopped.
class LoopbackServer {
 public:
  LoopbackServer() : pages_(kPages + 1) {
    for (int i = 1; i <= kPages; ++i) pages_[i] = ResponseFor(MakePage(i));
    big_ = ResponseFor(std::string(kBigBytes, 'x'));
    // Mostly Chinese text in UTF-8, as a modern page carries it.
    std::string utf8 = "<html><head><meta charset=\"utf-8\"></head><body>";
    while (utf8.size() < kBigBytes) utf8 += "<p>\xE5\x90\x8D\xE5\xAD\x97 name</p>\n";
    utf8.resize(kBigBytes);
    bigUtf8_ = ResponseFor(utf8);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 128) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("bench server");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Run() {
    while (!stop_) {
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string& response = Pick(request);
      for (std::size_t sent = 0; sent < response.size();) {
        const ssize_t n =
            send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(client, SHUT_WR);
      while (recv(client, buffer, sizeof buffer, 0) > 0) {
      }
      close(client);
    }
  }
  const std::string& Pick(const std::string& request) {
    if (request.starts_with("GET /big ")) return big_;
    if (request.starts_with("GET /big-utf8 ")) return bigUtf8_;
    const std::size_t at = request.find("/page/");
    const int n = at == std::string::npos ? 1 : std::atoi(request.c_str() + at + 6);
    return pages_[std::clamp(n, 1, kPages)];
  }

  std::vector<std::string> pages_;
  std::string big_;
  std::string bigUtf8_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 200 pages through HttpRequest; false when one did not come back whole.
bool RunHttpRequest(const LoopbackServer& server) {
  for (int i = 1; i <= kPages; ++i) {
    tieba::Text status;
    const tieba::Text page =
        tieba::HttpRequest(server.Url("/page/" + std::to_string(i)), {.statusText = &status});
    if (status != "200 OK" || page.size() < kPageBytes) return false;
  }
  return true;
}

// One curl process fetching the same 200 URLs; false when it failed.
bool RunCurl(const std::string& config) {
  std::string program = "curl";
  std::string silent = "-sS";
  std::string flag = "--config";
  std::string path = config;
  char* argv[] = {program.data(), silent.data(), flag.data(), path.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Speed(int rounds) {
  LoopbackServer server;
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("web_bench_" + std::to_string(getpid()) + ".cfg");
  {
    std::ofstream out(config);
    // Say nothing curl the command would add on its own, as HttpRequest does.
    out << "header = \"Connection: close\"\n";
    for (int i = 1; i <= kPages; ++i) {
      out << "url = \"" << server.Url("/page/" + std::to_string(i)) << "\"\n"
          << "output = \"/dev/null\"\n";
    }
  }
  // Warm both paths (libraries, certificates store, page cache).
  if (!RunHttpRequest(server) || !RunCurl(config)) {
    std::fprintf(stderr, "warm-up failed\n");
    return 1;
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    if (!RunHttpRequest(server)) return 1;
    ours.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    if (!RunCurl(config)) return 1;
    theirs.push_back(Seconds(Clock::now() - start));
  }
  std::filesystem::remove(config);
  const double a = Median(ours);
  const double b = Median(theirs);
  std::printf("%d pages of %zu bytes, median of %d rounds\n", kPages, kPageBytes, rounds);
  std::printf("HttpRequest      %8.1f ms  (%.0f us per page)\n", a * 1e3, a * 1e6 / kPages);
  std::printf("curl, 1 process  %8.1f ms  (%.0f us per page)\n", b * 1e3, b * 1e6 / kPages);
  std::printf("ratio            %8.2f x\n", a / b);
  return 0;
}

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Memory(bool utf8) {
  LoopbackServer server;
  // Warm up so that libraries and first-use buffers are in the baseline.
  tieba::HttpRequest(server.Url("/page/1"));
  const long baseline = MaxRssKiB();
  tieba::Text status;
  tieba::Bytes bytes;
  const tieba::Text page = tieba::HttpRequest(server.Url(utf8 ? "/big-utf8" : "/big"),
                                              {.statusText = &status, .responseBytes = &bytes});
  const long peak = MaxRssKiB();
  const bool whole = utf8 ? page.size() > kBigBytes / 2 : page.size() == kBigBytes;
  if (status != "200 OK" || bytes.size() != kBigBytes || !whole) {
    std::fprintf(stderr, "big body did not arrive whole\n");
    return 1;
  }
  const double above = static_cast<double>(peak - baseline) / 1024.0;
  std::printf("10 MiB %s body: peak %.1f MiB above a baseline of %.1f MiB = %.2f x the body\n",
              utf8 ? "UTF-8" : "plain", above, static_cast<double>(baseline) / 1024.0,
              above / 10.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "speed";
  if (mode == "speed") return Speed(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
  if (mode == "memory") return Memory(argc > 2 && std::string(argv[2]) == "utf8");
  std::fprintf(stderr, "usage: web_bench speed [rounds] | memory [utf8]\n");
  return 2;
}
