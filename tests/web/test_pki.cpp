#include "tests/web/test_pki.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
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

// Whether the certificate in pem is signed with an ECDSA signature whose r
// and s both take the curve's full 32 bytes. Wine's certificate chain check
// refuses a valid signature with a shorter r or s (about one certificate in a
// hundred), so the tests that run under Wine would fail now and then for no
// fault of the program.
bool FullSizeSignature(const std::filesystem::path& pem) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(pem.c_str(), "r"), &std::fclose);
  if (!file) return false;
  std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr),
                                              &X509_free);
  if (!cert) return false;
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert.get());
  if (signature == nullptr) return false;
  const unsigned char* der = signature->data;
  std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG*)> ecdsa(
      d2i_ECDSA_SIG(nullptr, &der, signature->length), &ECDSA_SIG_free);
  if (!ecdsa) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(ecdsa.get(), &r, &s);
  return BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
}

// Runs command, which writes the certificate pem, until its signature is full
// size (FullSizeSignature); each run signs anew.
bool SignFullSize(const std::string& command, const std::filesystem::path& pem) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!Run(command)) return false;
    if (FullSizeSignature(pem)) return true;
  }
  return false;
}

// A self-signed CA named name, key and certificate in dir.
bool MakeCa(const std::filesystem::path& dir, const std::string& name) {
  return SignFullSize(
      "openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
      " -days 3 -subj '/CN=" +
          name +
          "'"
          " -keyout '" +
          (dir / (name + ".key")).string() +
          "'"
          " -out '" +
          (dir / (name + ".pem")).string() + "'",
      dir / (name + ".pem"));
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
         SignFullSize("openssl x509 -req -days 3 -set_serial " + std::to_string(serial) + " -in '" +
                          base + ".csr' -CA '" + (dir / (ca + ".pem")).string() + "' -CAkey '" +
                          (dir / (ca + ".key")).string() + "' -extfile '" + ext.string() +
                          "' -out '" + base + ".pem'",
                      base + ".pem");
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
