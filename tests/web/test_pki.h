// Certificates for the TLS tests, made once per test process with the openssl
// command in a temporary folder that is removed when the process ends.
#pragma once

#include <string>

namespace tieba::test {

struct TestPki {
  bool ok = false;         // everything below was made
  std::string caFile;      // the test CA
  std::string serverCert;  // for 127.0.0.1 and localhost, signed by the test CA
  std::string serverKey;
  std::string otherNameCert;  // signed by the test CA for another host name only
  std::string otherNameKey;
  std::string otherCaFile;  // a CA that signed none of the above
};

const TestPki& TestCertificates();

}  // namespace tieba::test
