// The example programs (C and C++) end to end: openssl makes a CA, its CRL and a PKCS#12
// key file in a scratch directory; the example signs and verifies a file with
// them, and openssl verifies the detached signature it wrote. Its exit codes
// tell a good verification (0) from failures and other verdicts (1) and
// usage errors (2).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_material.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

constexpr char kPassword[] = "example-test-pw";

// The C program and its C++ build answer alike.
const char* const kPrograms[] = {EXAMPLE_SIGN_VERIFY_C, EXAMPLE_SIGN_VERIFY};

class ExampleSignVerify : public examplematerial::Suite<kPassword> {
protected:
  // The example's exit code with `env` before it and `args` after it; its
  // output goes to `out`.
  static int example(const char* program, const std::string& env, const std::string& args, std::string& out)
  {
    int status = -1;
    out = suitetest::runCommand("cd '" + dir_->path() + "' && env -u MRV_KEY_PASSWORD -u MRV_KEY_PASSWORD_FILE " +
                                    env + " '" + program + "' " + args + " 2>&1",
                                &status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string password() { return std::string("MRV_KEY_PASSWORD=") + kPassword; }
};

// The password from the environment and from a file: the example exits with
// 0 and names the signer, and openssl accepts the signature over the input
// and refuses it over changed input.
TEST_F(ExampleSignVerify, SignsAndVerifiesPositively)
{
  struct Case {
    const char* name;
    std::string env;
  } cases[] = {
      {"password in the environment", password()},
      {"password in a file", "MRV_KEY_PASSWORD_FILE=pw.txt"},
  };
  for (const char* program : kPrograms)
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(program) + ": " + c.name);
    std::string out;
    ASSERT_TRUE(sh("rm -f sig.p7s", out));
    ASSERT_EQ(0, example(program, c.env, "--crl ca.crl user.p12 ca.pem input.bin sig.p7s", out)) << out;
    EXPECT_NE(std::string::npos, out.find("example-user")) << out;
    // Our CRL predates the signature: the one verdict short of positive
    // that the example accepts.
    EXPECT_NE(std::string::npos, out.find("signer 0: CN=example-user: status 3, reason 11")) << out;
    EXPECT_NE(std::string::npos, out.find("message status 3 (1 signer)")) << out;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in sig.p7s -content input.bin -CAfile ca.pem -out /dev/null",
                   out))
        << out;
    EXPECT_FALSE(sh("cp input.bin changed.bin && printf x >> changed.bin && openssl cms -verify -binary -inform DER "
                    "-in sig.p7s -content changed.bin -CAfile ca.pem -out /dev/null",
                    out));
  }
}

// Failures exit with 1 and usage errors with 2, each with a message. A root
// that did not issue the signer's certificate, or no CRL for it, leaves the
// verification short of good, which is a failure too.
TEST_F(ExampleSignVerify, ExitCodesOfFailuresAndUsageErrors)
{
  struct Case {
    const char* name;
    std::string env;
    std::string args;
    int exitCode;
  } cases[] = {
      {"no arguments", password(), "", 2},
      {"an argument missing", password(), "user.p12 ca.pem input.bin", 2},
      {"--crl without its file", password(), "--crl", 2},
      {"an unknown option", password(), "-x user.p12 ca.pem input.bin sig.p7s", 2},
      {"no password", "", "user.p12 ca.pem input.bin sig.p7s", 2},
      {"password file missing", "MRV_KEY_PASSWORD_FILE=nonexistent", "user.p12 ca.pem input.bin sig.p7s", 2},
      {"wrong password", "MRV_KEY_PASSWORD=wrong", "--crl ca.crl user.p12 ca.pem input.bin sig.p7s", 1},
      {"key file missing", password(), "nonexistent.p12 ca.pem input.bin sig.p7s", 1},
      {"roots file missing", password(), "user.p12 nonexistent.pem input.bin sig.p7s", 1},
      {"roots file without a certificate", password(), "user.p12 ext.cnf input.bin sig.p7s", 1},
      {"input missing", password(), "--crl ca.crl user.p12 ca.pem nonexistent.bin sig.p7s", 1},
      {"CRL missing", password(), "--crl nonexistent.crl user.p12 ca.pem input.bin sig.p7s", 1},
      {"another root", password(), "user.p12 other.pem input.bin sig.p7s", 1},
      {"no CRL for the signer", password(), "user.p12 ca.pem input.bin sig.p7s", 1},
  };
  for (const char* program : kPrograms)
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(program) + ": " + c.name);
    std::string out;
    EXPECT_EQ(c.exitCode, example(program, c.env, c.args, out)) << out;
    EXPECT_NE(std::string::npos, out.find("example_sign_verify")) << out;
    // The password never shows in what the example prints.
    EXPECT_EQ(std::string::npos, out.find(kPassword)) << out;
  }
}

}  // namespace
