// Key material for the benchmarks, made once with the openssl command line
// in a new temporary directory that also serves as HOME and the runtime
// directory: a CA (ca.crt, ca.der, ca.key), an RSA-2048 signer certified by
// it (signer.pem, signer.key) and the signer as a PKCS#12 key file
// (signer.p12), read back into libcrypto objects for the peer's side.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_tmp.h"

namespace benchkeys {

inline std::vector<unsigned char> readAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct KeyRecipe {
  const char* dirPrefix;      // "<TMPDIR or /tmp>/<prefix>_XXXXXX"
  const char* caSubject;      // e.g. "/CN=bench-ca"
  const char* signerSubject;  // e.g. "/CN=bench-signer"
  const char* extensions;     // the signer's extension lines (printf text)
  const char* password;       // of signer.p12
  bool chainInKeyFile;        // the CA certificate in signer.p12 too
};

// `failed` tells why the material is not usable (empty when it is).
struct KeyFiles {
  explicit KeyFiles(const KeyRecipe& recipe)
  {
    dir = benchtmp::makeDir(std::string(recipe.dirPrefix) + "_");
    if (dir.empty()) {
      failed = "no temporary directory";
      return;
    }
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const std::string script =
        "cd '" + dir + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj '" + recipe.caSubject +
        "' -days 30 -out ca.crt && "
        "openssl x509 -in ca.crt -outform DER -out ca.der && "
        "printf '" + recipe.extensions + "' > ext.cnf && "
        "openssl req -new -newkey rsa:2048 -nodes -keyout signer.key -subj '" + recipe.signerSubject +
        "' -out signer.csr && "
        "openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -out signer.pem && "
        "openssl pkcs12 -export -legacy -in signer.pem -inkey signer.key" +
        (recipe.chainInKeyFile ? " -certfile ca.crt" : "") + " -passout pass:" + recipe.password + " -out signer.p12";
    const std::string quiet = "( " + script + " ) >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0) {
      failed = "openssl could not make the key material";
      return;
    }
    caDer = readAll(dir + "/ca.der");
    BIO* cb = BIO_new_file((dir + "/signer.pem").c_str(), "r");
    BIO* kb = BIO_new_file((dir + "/signer.key").c_str(), "r");
    BIO* ab = BIO_new_file((dir + "/ca.crt").c_str(), "r");
    if (cb != nullptr)
      cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    if (kb != nullptr)
      key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    if (ab != nullptr)
      ca = PEM_read_bio_X509(ab, nullptr, nullptr, nullptr);
    BIO_free(cb);
    BIO_free(kb);
    BIO_free(ab);
    if (cert == nullptr || key == nullptr || ca == nullptr || caDer.empty())
      failed = "key material not read";
  }
  ~KeyFiles()
  {
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    if (!dir.empty()) {
      const std::string rm = "rm -rf '" + dir + "'";
      const int rc = std::system(rm.c_str());
      (void)rc;
    }
  }
  KeyFiles(const KeyFiles&) = delete;
  KeyFiles& operator=(const KeyFiles&) = delete;

  std::string dir;
  std::string failed;
  std::vector<unsigned char> caDer;
  X509* cert = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* key = nullptr;
};

}  // namespace benchkeys
