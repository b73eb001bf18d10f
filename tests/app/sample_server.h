// Shared pieces of the end-to-end tests: the sample thread server as a child
// process with its request log, and a runner for the command-line program.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tieba::testing {

// How a finished program run went.
struct ProgramRun {
  bool started = false;
  bool timedOut = false;  // killed after the time limit
  int exitCode = -1;      // -1 when it did not exit by itself
  std::string out;        // standard output, unless it went to a file
  std::string err;        // standard error
};

// Runs program with args (standard input from /dev/null) and collects what it
// writes. With stdoutPath, standard output goes to that file instead. A
// program still running after timeoutMs is killed.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs = 30000, const std::string& stdoutPath = {});

// The sample thread server (tools/sample_thread_server.cpp) started for one
// test with its request log on, on a port of its own, and stopped again when
// the object goes. It also ends by itself after two minutes, whatever
// happens to the test.
class SampleServer {
 public:
  SampleServer();
  ~SampleServer();
  SampleServer(const SampleServer&) = delete;
  SampleServer& operator=(const SampleServer&) = delete;

  // True once the server has printed its address.
  bool Ok() const { return !hostPort_.empty(); }
  // "127.0.0.1:PORT".
  const std::string& HostPort() const { return hostPort_; }
  // "http://127.0.0.1:PORT" + path.
  std::string Url(std::string_view path) const;

  // The requests the server received since the last call, in order, as
  // "GET /p/1001?pn=1". It sends a request of its own first and waits for
  // that one in the log, so every request answered before the call is in the
  // list. A log that ends early gives a last line saying so.
  std::vector<std::string> TakeRequests();

 private:
  bool ReadLine(std::string* line, int timeoutMs);

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string hostPort_;
  int marks_ = 0;
};

}  // namespace tieba::testing
