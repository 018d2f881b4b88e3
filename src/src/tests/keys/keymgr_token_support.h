// Shared pieces of the key manager's token tests: a context bound to a PKCS#11
// profile in a scratch home and working directory (module lock files land
// there), the scripted fake module of the client tests, report text, and a
// set of SoftHSM tokens with keys and certificates made by the command line.
#ifndef SRC_SRC_TESTS_KEYMGR_TOKEN_SUPPORT_H
#define SRC_SRC_TESTS_KEYMGR_TOKEN_SUPPORT_H

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/mrvprofile_testutil.h"
#include "src/api/core/mrvctx.h"
#include "src/pkcs11/tests/pkcs11_test_support.h"
#include "suite_cli.h"
#include "suite_env.h"

namespace kmtest {

struct ProfileSpec {
  std::string lib = FAKEP11_PATH;
  std::string libList;
  bool keepSessionOpen = false;
  bool syncByLib = false;
};

// A context with a PKCS#11 profile; HOME, XDG_RUNTIME_DIR and the working
// directory point into a scratch directory for the test's life.
class TokenTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr)
      oldCwd_ = buf;
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    saveEnv("HOME", oldHome_, hadHome_);
    saveEnv("XDG_RUNTIME_DIR", oldRun_, hadRun_);
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    PKCS11Device::unloadHandles();
    fake.reset();
  }
  void TearDown() override
  {
    ctx.reset();
    PKCS11Device::unloadHandles();
    restoreEnv("HOME", oldHome_, hadHome_);
    restoreEnv("XDG_RUNTIME_DIR", oldRun_, hadRun_);
    if (!oldCwd_.empty())
      (void)chdir(oldCwd_.c_str());
  }

  // A fresh context bound to a PKCS#11 profile, its key manager initialised.
  MRVctx& makeCtx(const ProfileSpec& want = ProfileSpec())
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS11));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_TOKEN_TEST")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, want.lib));
    if (!want.libList.empty()) {
      EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, want.libList));
    }
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, proftest::le8(want.keepSessionOpen ? 1 : 0)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB, proftest::le8(want.syncByLib ? 1 : 0)));
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    EXPECT_EQ(0, ctx->keyManager.init(ctx.get()));
    return *ctx;
  }

  // Report text written so far, XML escapes undone.
  std::string reportText()
  {
    std::string raw;
    if (ctx && ctx->reportMem.pBuf != nullptr && ctx->reportMem.len > 0)
      raw.assign(reinterpret_cast<const char*>(ctx->reportMem.pBuf), static_cast<std::size_t>(ctx->reportMem.len));
    for (const char* e : {"&lt;", "&gt;", "&quot;", "&apos;", "&amp;"}) {
      const char c = e[1] == 'l' ? '<' : e[1] == 'g' ? '>' : e[1] == 'q' ? '"' : e[2] == 'p' ? '\'' : '&';
      for (std::size_t at; (at = raw.find(e)) != std::string::npos;)
        raw.replace(at, std::string(e).size(), 1, c);
    }
    return raw;
  }

  suitetest::ScratchDir dir;
  p11test::Fake fake;
  std::unique_ptr<MRVctx> ctx;

private:
  static void saveEnv(const char* name, std::string& value, bool& had)
  {
    const char* v = std::getenv(name);
    had = v != nullptr;
    if (v != nullptr)
      value = v;
  }
  static void restoreEnv(const char* name, const std::string& value, bool had)
  {
    if (had)
      ::setenv(name, value.c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::string oldCwd_, oldHome_, oldRun_;
  bool hadHome_ = false, hadRun_ = false;
};

// Two or more SoftHSM tokens in a scratch directory for a whole test suite:
// SOFTHSM2_CONF points at it while the set lives. Commands run in the
// directory; cert() builds the command line that certifies the token key
// <id> under the set's CA (extensions <ext>, validity <days>, -1 for a
// certificate that has already expired) and writes it to the token.
class SoftHsmTokens {
public:
  static constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
  static constexpr const char* kPin = "1234";

  SoftHsmTokens()
  {
    if (mkdir(dir.file("tokens").c_str(), 0700) != 0)
      throw std::runtime_error("cannot create the token directory");
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
  }
  ~SoftHsmTokens() { PKCS11Device::unloadHandles(); }

  // Creates a token, and the CA with a request to certify once.
  std::string initToken(const std::string& label) const
  {
    return "softhsm2-util --init-token --free --label " + label + " --so-pin 12345678 --pin " + kPin +
           " && { test -f ca.crt || { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
           "ca.key -subj /CN=ca -days 30 -out ca.crt && openssl req -new -newkey ec -pkeyopt "
           "ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=u -out t.csr; } 2>/dev/null; }";
  }
  std::string tool(const std::string& label) const
  {
    return std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label " + label + " ";
  }
  std::string keyPair(const std::string& label, const std::string& id, const std::string& type) const
  {
    return tool(label) + "--keypairgen --key-type " + type + " --id " + id + " --label k" + id;
  }
  // The certificate lands in cert<name>.der (name defaults to the id).
  std::string cert(const std::string& label, const std::string& id, const std::string& subj, const std::string& ext,
                   int days = 30, std::string name = std::string()) const
  {
    if (name.empty())
      name = id;
    return tool(label) + "--read-object --type pubkey --id " + id + " -o pub" + name +
           ".der && openssl pkey -pubin -inform DER -in pub" + name + ".der -out pub" + name + ".pem && printf '" +
           ext + "\\n' > ext" + name + ".cnf && openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days " +
           std::to_string(days) + " -force_pubkey pub" + name + ".pem -subj '" + subj + "' -extfile ext" + name +
           ".cnf -outform DER -out cert" + name + ".der 2>/dev/null && " + tool(label) + "--write-object cert" +
           name + ".der --type cert --id " + id + " --label c" + name;
  }
  // Runs the commands in order; false (with the failing command and its
  // output in `why`) at the first that fails.
  bool setUp(const std::vector<std::string>& commands, std::string& why) const
  {
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(dir, c, out)) {
        why = c + "\n" + out;
        return false;
      }
    }
    PKCS11Device::unloadHandles();
    return true;
  }
  // A certificate the set made, decoded.
  std::shared_ptr<SignedCertificate> certificate(const std::string& name) const
  {
    const std::vector<char> der = suitetest::readFile<std::vector<char>>(dir.file("cert" + name + ".der"));
    auto c = std::make_shared<SignedCertificate>();
    if (der.empty() || c->readFromVector(der, 0) != static_cast<long>(der.size()))
      return nullptr;
    return c;
  }

  suitetest::ScratchDir dir;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

}  // namespace kmtest

#endif
