#include "tests/web/test_pki.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tieba::test {

namespace {

// Removes the folder when the process ends.
struct TempFolder {
  std::filesystem::path path;
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A self-signed CA named name, key and certificate in dir.
bool MakeCa(const std::filesystem::path& dir, const std::string& name) {
  return Run(
      "openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
      " -days 3 -subj '/CN=" +
      name +
      "'"
      " -keyout '" +
      (dir / (name + ".key")).string() +
      "'"
      " -out '" +
      (dir / (name + ".pem")).string() + "'");
}

// A server certificate signed by ca for the subject alternative names san.
bool MakeServerCert(const std::filesystem::path& dir, const std::string& ca,
                    const std::string& name, const std::string& san, int serial) {
  const auto ext = dir / (name + ".ext");
  std::ofstream(ext) << "subjectAltName=" << san << "\n"
                     << "basicConstraints=critical,CA:FALSE\n"
                     << "keyUsage=critical,digitalSignature\n"
                     << "extendedKeyUsage=serverAuth\n";
  const std::string base = (dir / name).string();
  return Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
             " -subj '/CN=" +
             name + "' -keyout '" + base + ".key' -out '" + base + ".csr'") &&
         Run("openssl x509 -req -days 3 -set_serial " + std::to_string(serial) + " -in '" + base +
             ".csr' -CA '" + (dir / (ca + ".pem")).string() + "' -CAkey '" +
             (dir / (ca + ".key")).string() + "' -extfile '" + ext.string() + "' -out '" + base +
             ".pem'");
}

TestPki Make(TempFolder& folder) {
  TestPki pki;
  std::string pattern = (std::filesystem::temp_directory_path() / "tieba-pki-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return pki;
  folder.path = pattern;
  const std::filesystem::path dir = folder.path;
  if (!MakeCa(dir, "test-ca") || !MakeCa(dir, "other-ca") ||
      !MakeServerCert(dir, "test-ca", "server", "IP:127.0.0.1,DNS:localhost", 1001) ||
      !MakeServerCert(dir, "test-ca", "other-name", "DNS:other.invalid", 1002)) {
    return pki;
  }
  pki.caFile = (dir / "test-ca.pem").string();
  pki.otherCaFile = (dir / "other-ca.pem").string();
  pki.serverCert = (dir / "server.pem").string();
  pki.serverKey = (dir / "server.key").string();
  pki.otherNameCert = (dir / "other-name.pem").string();
  pki.otherNameKey = (dir / "other-name.key").string();
  pki.ok = true;
  return pki;
}

}  // namespace

const TestPki& TestCertificates() {
  static TempFolder folder;
  static const TestPki pki = Make(folder);
  return pki;
}

}  // namespace tieba::test
