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

// Runs program with args (standard input from /dev/null, or from the file
// stdinPath) and collects what it writes. With stdoutPath, standard output
// goes to that file instead. A program still running after timeoutMs is
// killed.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs = 30000, const std::string& stdoutPath = {},
                      const std::string& stdinPath = {});

// Starts program with args and returns at once, for a test that signals it:
// standard input from /dev/null, standard output and error into the files
// given (created or emptied). Answers its pid, or -1.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& stdoutPath, const std::string& stderrPath);
// Waits for a started program to end; its exit code, or -1 when it died of a
// signal or had to be killed after timeoutMs.
int WaitForProgram(pid_t pid, int timeoutMs);

// Whether text holds part.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// How a SampleServer serves.
struct SampleServerOptions {
  // https, with the certificate the server makes at start-up (a client
  // trusts it with SSL_CERT_FILE=CertificateFile()).
  bool tls = false;
};

// The sample thread server (tools/sample_thread_server.cpp) started for one
// test with its request log on, on a port of its own, and stopped again when
// the object goes. It also ends by itself after two minutes, whatever
// happens to the test.
class SampleServer {
 public:
  explicit SampleServer(SampleServerOptions options = {});
  ~SampleServer();
  SampleServer(const SampleServer&) = delete;
  SampleServer& operator=(const SampleServer&) = delete;

  // True once the server has printed its address (and with TLS its
  // certificate's file).
  bool Ok() const { return !hostPort_.empty(); }
  // "127.0.0.1:PORT".
  const std::string& HostPort() const { return hostPort_; }
  // "http://127.0.0.1:PORT" + path; "https://..." with TLS.
  std::string Url(std::string_view path) const;
  // args with the first "{server}" in each replaced by HostPort().
  // Filled({"http://{server}/p/1"}) -> {"http://127.0.0.1:PORT/p/1"}.
  std::vector<std::string> Filled(std::vector<std::string> args) const;
  // With TLS the file of the certificate the server made, to trust through
  // SSL_CERT_FILE ("/tmp/tieba-sample-tls-XXXXXX/cert.pem"; removed when the
  // server ends); "" without.
  const std::string& CertificateFile() const { return certificateFile_; }

  // The requests the server received since the last call, in order, as
  // "GET /p/1001?pn=1". It sends a request of its own first and waits for
  // that one in the log, so every request answered before the call is in the
  // list. A log that ends early gives a last line saying so. With TLS, a
  // plain http request to the server shows as
  // "GET /p/1001 (plain http on the https port)"; the request of its own is
  // one of those.
  std::vector<std::string> TakeRequests();

 private:
  bool ReadLine(std::string* line, int timeoutMs);

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string hostPort_;
  std::string scheme_;  // "http" or "https"
  std::string certificateFile_;
  int marks_ = 0;
};

}  // namespace tieba::testing
