// Shared pieces of the key manager's token tests: a context bound to a PKCS#11
// profile in a scratch home and working directory (module lock files land
// there), the scripted fake module of the client tests, and report text.
#ifndef SRC_SRC_TESTS_KEYMGR_TOKEN_SUPPORT_H
#define SRC_SRC_TESTS_KEYMGR_TOKEN_SUPPORT_H

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "mrvprofile.h"
#include "mrvprofile_testutil.h"
#include "src/api/mrvctx.h"
#include "src/pkcs11/tests/pkcs11_test_support.h"
#include "suite_cli.h"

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

}  // namespace kmtest

#endif
