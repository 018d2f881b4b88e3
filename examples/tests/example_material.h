#pragma once
// The material of the example programs' tests, made by openssl in a scratch
// directory: a CA (ca.pem, ca.key) with its CRL (ca.crl), another CA
// (other.pem), a user certificate (user.pem, user.key) with its PKCS#12 key
// file (user.p12) under `password`, the password in pw.txt and 70000 random
// bytes in input.bin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite_cli.h"
#include "suite_need.h"

namespace examplematerial {

// Empty on success, else the command that failed and its output.
inline std::string make(const suitetest::ScratchDir& dir, const std::string& password)
{
  const std::vector<std::string> commands = {
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=example-ca "
      "-days 30 -out ca.pem",
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout other.key "
      "-subj /CN=other-ca -days 30 -out other.pem",
      "printf 'keyUsage=digitalSignature,keyEncipherment\\n' > ext.cnf",
      "openssl req -new -newkey rsa:2048 -nodes -keyout user.key -subj /CN=example-user -out user.csr",
      "openssl x509 -req -in user.csr -CA ca.pem -CAkey ca.key -days 30 -extfile ext.cnf -out user.pem",
      "openssl pkcs12 -export -legacy -in user.pem -inkey user.key -passout pass:" + password + " -out user.p12",
      "mkdir -p cadb && : > cadb/index.txt && echo 01 > cadb/crlnumber",
      "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=cadb/index.txt\\ncrlnumber=cadb/crlnumber\\n"
      "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf",
      "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out ca.crl",
      "head -c 70000 /dev/urandom > input.bin",
      "printf '%s\\n' " + password + " > pw.txt",
  };
  for (const std::string& c : commands) {
    std::string out;
    if (!suitetest::run(dir, c, out))
      return c + "\n" + out;
  }
  return std::string();
}

// A test suite over one scratch directory with the material, made once for the
// suite under `Password`; each test needs openssl and the material.
template <const char* Password>
class Suite : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir;
    failed_ = make(*dir_, Password);
  }
  static void TearDownTestSuite()
  {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(failed_.empty()) << failed_;
  }
  static bool sh(const std::string& command, std::string& out) { return suitetest::run(*dir_, command, out); }

  static inline suitetest::ScratchDir* dir_ = nullptr;
  static inline std::string failed_;
};

}  // namespace examplematerial
