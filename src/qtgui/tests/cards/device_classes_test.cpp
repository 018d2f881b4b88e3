// The two device classes of the utility service. Another maker's module
// (SoftHSM, the scripted fake): the user PIN set as security officer and
// checked with pkcs11-tool, the PIN state from the token flags, the PIN
// change by user type without the extended function list, and the suite's
// operations refused. The suite's module without its PIN functions (the fake
// under the suite's module name): every vendor PIN operation refused, the
// cloud part's last error read through its function.
#include <dlfcn.h>

#include <memory>
#include <string>

#include "cards/IdPrimePKCS11Device.h"
#include "cards/KarvenPKCS11Device.h"
#include "gui_support.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// The fake's script; the module stays loaded for the process, so that what it
// holds stays reachable for the leak checker.
struct Script {
  void* handle = nullptr;
  void (*set)(const char*, unsigned long) = nullptr;
  unsigned long (*get)(const char*) = nullptr;

  bool open(const std::string& path)
  {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return false;
    auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "fakep11_reset"));
    set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(handle, "fakep11_set"));
    get = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(handle, "fakep11_get"));
    if (reset == nullptr || set == nullptr || get == nullptr)
      return false;
    reset();
    return true;
  }
};

class DeviceClasses : public ::testing::Test {
protected:
  void TearDown() override
  {
    idprime.reset();
    karven.reset();
    PKCS11Device::unloadHandles();
  }
  std::unique_ptr<IdPrimePKCS11Device> idprime{new IdPrimePKCS11Device};
  std::unique_ptr<KarvenPKCS11Device> karven{new KarvenPKCS11Device};
};

TEST_F(DeviceClasses, OtherMakersModuleSetsTheUserPinAsSecurityOfficer)
{
  SUITE_NEED_PATH(kSoftHsm, "softhsm2");
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                      "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
  suitetest::EnvScope conf("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str());
  ASSERT_TRUE(suitetest::runAll(dir, {"mkdir -p tokens", "softhsm2-util --init-token --free --label card "
                                                         "--so-pin 12345678 --pin 123456"})
                  .empty());
  ASSERT_EQ(0, idprime->initLib(kSoftHsm));
  EXPECT_EQ(nullptr, idprime->extendedFunctionList());
  ASSERT_EQ(0, idprime->initSlots(1));
  ASSERT_GE(idprime->slotNum, 1);

  PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
  EXPECT_EQ(0, idprime->getPinState(state, 0));
  EXPECT_EQ(PKCS11Device::PINSTATE_OK, state);

  EXPECT_EQ(E_P11D_PKCS, idprime->initPin("87654321", "777777", 0));
  EXPECT_EQ(CKR_PIN_INCORRECT, idprime->lastRv);
  (void)idprime->closeSession();
  ASSERT_EQ(0, idprime->initPin("12345678", "777777", 0));
  // The session stays logged in as security officer.
  EXPECT_EQ(0, idprime->isSession);
  (void)idprime->closeSession();

  const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm + " --token-label card --login -O";
  std::string out;
  EXPECT_TRUE(suitetest::run(dir, tool + " --pin 777777", out)) << out;
  EXPECT_FALSE(suitetest::run(dir, tool + " --pin 123456", out)) << out;
}

TEST_F(DeviceClasses, OtherMakersModuleOnTheScriptedFake)
{
  Script fake;
  ASSERT_TRUE(fake.open(FAKEP11_PATH)) << dlerror();
  ASSERT_EQ(0, idprime->initLib(FAKEP11_PATH));
  ASSERT_EQ(0, idprime->initSlots(1));

  struct StateCase {
    unsigned long flagsSet;
    CK_RV tokenInfoRv;
    int result;
    PKCS11Device::PINState state;
  };
  const StateCase states[] = {
      {0, CKR_OK, 0, PKCS11Device::PINSTATE_OK},
      {0x00080000UL, CKR_OK, 0, PKCS11Device::PINSTATE_NOT_INITIALIZED},
      {CKF_USER_PIN_LOCKED, CKR_OK, 0, PKCS11Device::PINSTATE_OK},  // only the flag of a PIN to be changed counts
      {0, CKR_DEVICE_ERROR, E_P11D_PKCS, PKCS11Device::PINSTATE_EXPIRED},  // failure: state untouched
  };
  for (const StateCase& c : states) {
    fake.set("token.flags.set", c.flagsSet);
    fake.set("rv.C_GetTokenInfo", c.tokenInfoRv);
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_EXPIRED;
    EXPECT_EQ(c.result, idprime->getPinState(state, 0)) << c.flagsSet;
    EXPECT_EQ(c.state, state) << c.flagsSet;
  }
  fake.set("rv.C_GetTokenInfo", CKR_OK);

  const unsigned char old[] = "1111", neu[] = "2222";
  EXPECT_EQ(E_P11D_NO_SESSION, idprime->changePIN(old, 4, neu, 4, CKU_SO));
  ASSERT_EQ(0, idprime->openSession(0, 0));
  idprime->lastRv = CKR_OK;
  EXPECT_EQ(E_P11D_PKCS, idprime->changePIN(old, 4, neu, 4, CKU_SO));
  EXPECT_EQ(CKR_FUNCTION_NOT_SUPPORTED, idprime->lastRv);

  // The suite's own operations are not offered.
  std::string none;
  unsigned long status = 5;
  bool expired = false, a = false, b = false, c = false;
  int minLength = 0, maxLength = 0, tries = 0;
  bool cannot = false;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_OK;
  EXPECT_EQ(-13, idprime->unlockPin(none, none, 0, &status));
  EXPECT_EQ(-13, idprime->initCard(none, none, none, 0, &status, &expired));
  EXPECT_EQ(-13, idprime->getPinInfo(minLength, maxLength, state, tries, cannot, 0));
  EXPECT_EQ(-13, idprime->setProxy(none, 1, none, none));
  EXPECT_EQ(-13, idprime->getTokenData(a, b, c));
  EXPECT_EQ(-13, idprime->activateCard(none, 0));
  EXPECT_EQ(0, idprime->getLastError());
  EXPECT_EQ(0u, fake.get("calls.KARVEN_PKCS_CLOUD_SetRemoteProxy"));
}

TEST_F(DeviceClasses, SuitesModuleWithoutItsPinFunctions)
{
  suitetest::ScratchDir dir;
  const std::string path = dir.file("libkarvenp11.so");
  ASSERT_TRUE(suitetest::run(dir, std::string("cp '") + FAKEP11_PATH + "' '" + path + "'"));
  Script fake;
  ASSERT_TRUE(fake.open(path)) << dlerror();
  ASSERT_EQ(0, karven->initLib(path.c_str()));
  EXPECT_FALSE(karven->hasVendorPinFunctions());
  ASSERT_EQ(0, karven->initSlots(1));

  int minLength = 0, maxLength = 0, tries = 0;
  bool cannot = false;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_OK;
  EXPECT_EQ(-13, karven->getPinInfo(minLength, maxLength, state, tries, cannot, 0));
  EXPECT_EQ(0, karven->isSession);  // the session it opened stays
  EXPECT_EQ(-13, karven->getPINList());
  EXPECT_EQ(nullptr, karven->pinInfo(0));
  EXPECT_EQ(-1, karven->findUserPinIndex(0));
  EXPECT_EQ(-13, karven->updatePINStatus(0, 0));
  unsigned long status = 9;
  EXPECT_EQ(-13, karven->unlockPin("1", "2", 0, &status));
  EXPECT_EQ(0u, status);
  bool expired = true;
  EXPECT_EQ(-13, karven->initCard("1", "2", "3", 0, &status, &expired));
  EXPECT_EQ(-13, karven->initPin("1", "2", 0));
  EXPECT_EQ(-13, karven->activateCard("1", 0));
  EXPECT_EQ(-13, karven->getPinState(state, 0));

  bool notActivated = false, agent = false, cloud = false;
  karven->lastRv = CKR_OK;
  EXPECT_EQ(-13, karven->getTokenData(notActivated, agent, cloud));
  EXPECT_EQ(CKR_FUNCTION_NOT_SUPPORTED, karven->lastRv);
  EXPECT_FALSE(notActivated || agent || cloud);
  (void)karven->closeSession();
  EXPECT_EQ(E_P11D_NO_SESSION, karven->getTokenData(notActivated, agent, cloud));

  fake.set("cloud.error", 4711);
  EXPECT_EQ(4711, karven->getLastError());
  // A reset forgets the module and every binding.
  ASSERT_EQ(0, karven->initLib(static_cast<const char*>(nullptr)));
  EXPECT_EQ(0, karven->getLastError());
  EXPECT_EQ(-13, karven->setProxy("h", 1, "u", "p"));
}

}  // namespace
