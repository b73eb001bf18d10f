/*
 * Runs helper programs as child processes for the end-to-end tests and drives the sample thread
 * server through its standard output. Spawn is the common start path: it sets standard input,
 * redirects the output descriptors and restores the default stop signals. Reap polls waitpid
 * against a monotonic deadline and kills the child when that deadline passes. RunProgram drains
 * stdout and stderr with poll before reaping, so a child that fills a pipe cannot stall.
 * SampleServer reads its start-up lines and later its request log from one pipe through ReadLine's
 * buffer, so every read of that log has to go through ReadLine.
 */
#include "tests/app/sample_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Passed to posix_spawn so the child gets this process's environment, including variables a test
// sets here such as SSL_CERT_FILE.
extern char** environ;

namespace tieba::testing {

namespace {

// What the server's log adds to a plain http request on its https port.
constexpr std::string_view kPlainOnTls = " (plain http on the https port)";

// Monotonic milliseconds, so deadlines do not move with wall-clock changes; for example 3 s and
// 250000000 ns give 3250.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Waits for pid until deadline (monotonic ms); kills it when it is not done
// by then. Answers its exit code, or -1 when it had to be killed or died of
// a signal.
int Reap(pid_t pid, long long deadline, bool* timedOut) {
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, which lets the loop check the deadline between polls
    // instead of blocking.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    // A failure other than an interrupted call gives up at once with -1 and leaves timedOut
    // untouched.
    if (r < 0 && errno != EINTR) return -1;
    if (NowMs() >= deadline) {
      if (timedOut != nullptr) *timedOut = true;
      kill(pid, SIGKILL);
      // The blocking wait after SIGKILL collects the child so it is not left as a zombie; it
      // retries only on EINTR.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    // Polls about every 2 ms, so the deadline is overshot by roughly that much.
    usleep(2000);
  }
  // Death by a signal gives -1 like a timeout, but without setting timedOut.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts program with args; stdin from /dev/null, stdout and stderr onto the
// given descriptors (-1: left as they are). Answers the pid or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int outFd, int errFd,
            const std::string& stdinPath = {}) {
  // argv[0] is the program path itself, followed by args, then a null terminator below.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The char pointers point into strings owned by all, which stays alive until posix_spawn has
  // returned.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is always replaced: by /dev/null unless stdinPath is given.
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                   O_RDONLY, 0);
  // dup2 in the child clears close-on-exec on fds 1 and 2, while the O_CLOEXEC originals do not
  // reach the new program; the caller closes its own copies.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  // The stop signals at their defaults, whatever this process inherited (a
  // test run under nohup ignores SIGHUP, and an ignored signal is passed on).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without POSIX_SPAWN_SETSIGDEF the set given to setsigdefault is ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure through its return value, not errno; the caller only sees -1.
  return rc == 0 ? pid : -1;
}

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& stdoutPath, const std::string& stderrPath) {
  // O_TRUNC empties a file left by an earlier run at the same path.
  const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // If either open fails nothing is spawned, and whichever descriptor did open is still closed
  // below.
  const pid_t pid = out >= 0 && err >= 0 ? Spawn(program, args, out, err) : -1;
  // The child holds its own copies after spawning, so the parent's can be closed at once.
  for (int fd : {out, err}) {
    if (fd >= 0) close(fd);
  }
  return pid;
}

int WaitForProgram(pid_t pid, int timeoutMs) {
  // timeoutMs is counted from this call, not from StartProgram.
  return Reap(pid, NowMs() + timeoutMs, nullptr);
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs, const std::string& stdoutPath, const std::string& stdinPath) {
  ProgramRun run;
  // One deadline covers both reading output and waiting for exit, so the whole run is bounded by
  // timeoutMs rather than twice that.
  const long long deadline = NowMs() + timeoutMs;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  int outFile = -1;
  if (stdoutPath.empty()) {
    // Standard output goes to a pipe only without stdoutPath; with a path the file is opened
    // without O_CREAT or O_TRUNC, so it has to exist already.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  } else {
    outFile = open(stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (outFile < 0) return run;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) return run;
  const pid_t pid =
      Spawn(program, args, stdoutPath.empty() ? outPipe[1] : outFile, errPipe[1], stdinPath);
  // The write ends are closed in the parent so that the pipes reach end-of-file once the child's
  // copies are closed.
  for (int fd : {outPipe[1], errPipe[1], outFile}) {
    if (fd >= 0) close(fd);
  }
  if (pid < 0) {
    for (int fd : {outPipe[0], errPipe[0]}) {
      if (fd >= 0) close(fd);
    }
    return run;
  }
  run.started = true;

  // Read both pipes to their ends, or until the time is up.
  struct Stream {
    int fd;
    std::string* into;
  } streams[2] = {{outPipe[0], &run.out}, {errPipe[0], &run.err}};
  for (;;) {
    pollfd fds[2];
    int n = 0;
    for (const Stream& s : streams) {
      // Only streams still open are polled; n counts them.
      if (s.fd >= 0) fds[n++] = {s.fd, POLLIN, 0};
    }
    const long long left = deadline - NowMs();
    // Ends once both pipes have reached end-of-file or the deadline has passed; a child still
    // running then is left to Reap with whatever time remains.
    if (n == 0 || left <= 0) break;
    // An interrupted poll goes round again with the time left recomputed.
    if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      // POLLHUP or POLLERR also lands here; the read then returns 0 or fails, which closes that
      // stream.
      if (fds[i].revents == 0) continue;
      for (Stream& s : streams) {
        if (s.fd != fds[i].fd) continue;
        char buf[8192];
        const ssize_t got = read(s.fd, buf, sizeof buf);
        if (got > 0) {
          s.into->append(buf, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          close(s.fd);
          s.fd = -1;
        }
      }
    }
  }
  for (const Stream& s : streams) {
    if (s.fd >= 0) close(s.fd);
  }
  // With the deadline already passed, Reap kills the child on its first check and sets timedOut.
  run.exitCode = Reap(pid, deadline, &run.timedOut);
  return run;
}

// hostPort_ is set only after every check below passes, so any early return leaves Ok() false.
SampleServer::SampleServer(SampleServerOptions options) : scheme_(options.tls ? "https" : "http") {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {"--log-requests", "--max-seconds", "120"};
  if (options.tls) args.push_back("--tls");
  // Only standard output is piped; standard error stays shared with the test process.
  pid_ = Spawn(TIEBA_SAMPLE_SERVER, args, pipeFds[1], -1);
  close(pipeFds[1]);
  // out_ takes the read end even when spawning failed, so the destructor still closes it.
  out_ = pipeFds[0];
  if (pid_ < 0) return;
  // The first line is the address of the main thread: http://HOST:PORT/p/1001
  // (https:// with TLS).
  std::string first;
  if (!ReadLine(&first, 10000)) return;
  const std::string scheme = scheme_ + "://";
  // rfind at position 0 is a prefix test: the line must start with the scheme.
  if (first.rfind(scheme, 0) != 0) return;
  const std::size_t slash = first.find('/', scheme.size());
  if (slash == std::string::npos) return;
  // With TLS the list of threads ends in "  certificate FILE".
  if (options.tls) {
    constexpr std::string_view kCertificate = "  certificate ";
    std::string line;
    // Lines before the certificate line are consumed from buffer_ and dropped; each may wait up to
    // 10 s.
    while (certificateFile_.empty() && ReadLine(&line, 10000)) {
      if (line.starts_with(kCertificate)) certificateFile_ = line.substr(kCertificate.size());
    }
    if (certificateFile_.empty()) return;
  }
  hostPort_ = first.substr(scheme.size(), slash - scheme.size());
}

SampleServer::~SampleServer() {
  if (pid_ > 0) {
    // SIGTERM first; Reap then waits up to 5 s and sends SIGKILL if the server is still running.
    kill(pid_, SIGTERM);
    Reap(pid_, NowMs() + 5000, nullptr);
  }
  if (out_ >= 0) close(out_);
}

std::string SampleServer::Url(std::string_view path) const {
  return scheme_ + "://" + hostPort_ + std::string(path);
}

std::vector<std::string> SampleServer::Filled(std::vector<std::string> args) const {
  for (std::string& a : args) {
    const std::size_t at = a.find("{server}");
    // 8 is the length of "{server}"; only the first occurrence in each argument is replaced.
    if (at != std::string::npos) a.replace(at, 8, hostPort_);
  }
  return args;
}

bool SampleServer::ReadLine(std::string* line, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  for (;;) {
    // Lines already buffered are answered without touching the pipe, since one read can bring in
    // several lines.
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      *line = buffer_.substr(0, end);
      // The newline itself is dropped; a partial line without one stays in buffer_ for the next
      // call.
      buffer_.erase(0, end + 1);
      return true;
    }
    const long long left = deadline - NowMs();
    // A timeout, end-of-file or read error answers false.
    if (out_ < 0 || left <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[4096];
    const ssize_t got = read(out_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(buf, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> SampleServer::TakeRequests() {
  std::vector<std::string> requests;
  if (!Ok()) return {"(no sample server)"};
  // A fresh number on each call keeps an earlier marker from ending this list; the second call
  // sends /end-of-requests-2.
  const std::string mark = "/end-of-requests-" + std::to_string(++marks_);

  // The mark itself: one plain request, its answer read to the end (with TLS
  // the server logs it and turns it down).
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is the text after the last colon of hostPort_; the connection always goes to
  // loopback.
  addr.sin_port =
      htons(static_cast<uint16_t>(std::atoi(hostPort_.substr(hostPort_.rfind(':') + 1).c_str())));
  // The 5 s send and receive timeouts keep a stalled server from hanging the test.
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + mark + " HTTP/1.0\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buf[1024];
      // Drains the answer until the server closes the connection or the receive timeout ends the
      // wait.
      while (recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
  }
  if (fd >= 0) close(fd);

  // With TLS the marker arrives as plain http, so the expected line is e.g. "GET
  // /end-of-requests-1 (plain http on the https port)".
  const std::string logged = "GET " + mark + std::string(scheme_ == "https" ? kPlainOnTls : "");
  std::string line;
  // Every log line before the marker is collected; each read may wait up to 10 s.
  while (ReadLine(&line, 10000)) {
    if (line == logged) return requests;
    // The list of threads after the first line is indented.
    if (!line.starts_with(" ")) requests.push_back(line);
  }
  // Reached when ReadLine fails before the marker shows up, for a timeout or an ended log.
  requests.push_back("(the request log ended before " + mark + ")");
  return requests;
}

}  // namespace tieba::testing
