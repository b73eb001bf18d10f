// A real forward proxy for the web tests: tinyproxy started on a free port of
// 127.0.0.1 with a generated configuration, stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace tieba::test {

class TinyProxy {
 public:
  // Whether the tinyproxy program is installed.
  static bool Installed();

  // Starts the proxy; with a user name, clients must give Basic credentials.
  explicit TinyProxy(const std::string& user = "", const std::string& password = "");
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  bool running() const { return pid_ > 0; }
  // "127.0.0.1:<port>".
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  bool Start(const std::string& user, const std::string& password);
  void Stop();

  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tieba::test
