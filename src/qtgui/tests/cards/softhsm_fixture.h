#pragma once
// SoftHSM as another maker's module for the card tests: a private
// SOFTHSM2_CONF and token folder per test, tokens made with softhsm2-util,
// pkcs11-tool at hand as the independent client. Every test ends with no
// module of the utility service or the core loaded.
#include <memory>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "src/pkcs11/pkcs11dev.h"

namespace cardtest {

inline constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr const char* kSoftHsmSoPin = "12345678";

// A SoftHSM of the test's own: its configuration in `dir`, SOFTHSM2_CONF
// naming it while `scope` lives, and an empty token folder. The caller
// returns when this skipped or failed.
inline void softHsmHome(const suitetest::ScratchDir& dir, std::unique_ptr<suitetest::EnvScope>& scope)
{
  SUITE_NEED_PATH(kSoftHsm, "softhsm2");
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                      "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
  scope.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
  ASSERT_TRUE(suitetest::run(dir, "mkdir -p tokens"));
}

class SoftHsmTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    softHsmHome(dir, conf);
  }
  void TearDown() override
  {
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    conf.reset();
    guitest::GuiTest::TearDown();
  }

  // A new token in the next free slot.
  ::testing::AssertionResult makeToken(const std::string& label, const std::string& userPin)
  {
    std::string out;
    if (!suitetest::run(dir, "softhsm2-util --init-token --free --label '" + label + "' --so-pin " +
                                 kSoftHsmSoPin + " --pin " + userPin, out))
      return ::testing::AssertionFailure() << out;
    return ::testing::AssertionSuccess();
  }
  // pkcs11-tool on SoftHSM with the arguments; its output in `out`.
  bool tool(const std::string& arguments, std::string& out)
  {
    return suitetest::run(dir, std::string("pkcs11-tool --module ") + kSoftHsm + " " + arguments, out);
  }
  bool tool(const std::string& arguments)
  {
    std::string out;
    return tool(arguments, out);
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const QString hsmPath = QString::fromLatin1(kSoftHsm);
};

}  // namespace cardtest
