// The client's PIN change, the security officer's setting of the user PIN and
// the termination of a token, on a SoftHSM token made afresh for each test;
// pkcs11-tool on the same token is the independent check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "pkcs11_test_support.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

using p11test::Report;

namespace {

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
// The PINs are pasted into command lines without quotes, so they must stay free of blanks and
// shell characters.
const std::string kUserPin = "1234", kSoPin = "12345678";

// The pointer is valid only as long as the string. A temporary passed in lives until the end of
// the full call expression, which is enough for the calls here.
const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
int n(const std::string& s) { return static_cast<int>(s.size()); }

// Gives each test its own token directory, configuration and client device. The helpers check a
// PIN in two ways: through a second client in this process and through pkcs11-tool in a process of
// its own.
class Pkcs11SoftHsmPin : public ::testing::Test {
protected:
  void SetUp() override
  {
    SUITE_NEED(suitetest::havePath(kSoftHsm), "SoftHSM's module libsofthsm2.so", "softhsm2");
    SUITE_NEED(suitetest::haveProgram("softhsm2-util"), "no program softhsm2-util", "softhsm2");
    SUITE_NEED(suitetest::haveProgram("pkcs11-tool"), "no program pkcs11-tool", "opensc");
    dir_.reset(new suitetest::ScratchDir);
    ASSERT_EQ(mkdir(dir_->file("tokens").c_str(), 0700), 0);
    suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->path() +
                                                          "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    // SoftHSM finds its token directory through this variable, so it must be set before
    // softhsm2-util runs and before the client loads the module.
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str()));
    ASSERT_TRUE(tool("softhsm2-util --init-token --free --label pins --so-pin " + kSoPin + " --pin " + kUserPin));
    // The call is on the class, not on dev, so it also drops what an earlier test left loaded,
    // before the module starts with the new configuration.
    PKCS11Device::unloadHandles();
    dev.report = report.get();
    ASSERT_EQ(dev.initLib(kSoftHsm), 0);
    ASSERT_EQ(dev.initSlots(1), 0);
    // SoftHSM may renumber a slot when its token is initialized, so the token is found by label.
    slot = findSlot(dev);
    ASSERT_GE(slot, 0);
  }

  // This also runs after a failed assertion in SetUp or a test body, so a session may or may not
  // be open. It is closed while the module is still loaded.
  void TearDown() override
  {
    if (dev.isSession != -1)
      dev.closeSession();
    PKCS11Device::unloadHandles();
  }

  static int findSlot(PKCS11Device& d)
  {
    for (int i = 0; i < d.slotNum; ++i) {
      CK_TOKEN_INFO ti;
      // A token label is 32 bytes padded with blanks and has no terminator, so strcmp would not
      // do. Comparing the blank as the fifth byte keeps a label such as "pins2" from matching.
      if (d.getTokenInfo(i, &ti) == 0 && std::memcmp(ti.label, "pins ", 5) == 0)
        return i;
    }
    return -1;
  }

  bool tool(const std::string& cmd, std::string* out = nullptr)
  {
    std::string o;
    const bool ok = suitetest::run(*dir_, cmd, o);
    // The output is handed over even when the command fails, so a test can print it.
    if (out != nullptr)
      *out = o;
    return ok;
  }

  // Whether pkcs11-tool logs in to the token with `pin`.
  bool toolLogsIn(const std::string& pin)
  {
    return tool("pkcs11-tool --module " + std::string(kSoftHsm) + " --token-label pins --login --pin " + pin +
                " --list-objects");
  }

  // Whether pkcs11-tool, logged in as the security officer with `soPin`,
  // sets the user PIN to `userPin`.
  bool soSetsUserPin(const std::string& soPin, const std::string& userPin)
  {
    // The blank after "so" is needed: the two adjacent literals are joined as they stand.
    return tool("pkcs11-tool --module " + std::string(kSoftHsm) + " --token-label pins --login --login-type so "
                "--so-pin " + soPin + " --init-pin --new-pin " + userPin);
  }

  // The answer of a fresh client's login with `pin` as the user, and its lastRv.
  int loginWith(const std::string& pin, CK_RV& rv)
  {
    PKCS11Device other;
    // 99 means that the login was never tried. Callers expect 0 or 1, so it fails their check; rv
    // is then left unchanged.
    if (other.cloneDevice(dev) != 0 || other.openSession(slot, true) != 0)
      return 99;
    const int r = other.login(u(pin), n(pin), false, false);
    // The code is saved before logout and closeSession, which may change it.
    rv = other.lastRv;
    // PKCS#11 shares the login state among all sessions an application has with a token, so a
    // login left behind would reach dev's next session.
    if (r == 0)
      other.logout();
    other.closeSession();
    return r;
  }

  // Members are destroyed in reverse order, so dev goes before the report it points to, and the
  // directory goes last.
  std::unique_ptr<suitetest::ScratchDir> dir_;
  std::unique_ptr<suitetest::EnvScope> conf_;
  Report report;
  PKCS11Device dev;
  int slot = -1;
};

TEST_F(Pkcs11SoftHsmPin, ChangedPinLogsInAndTheOldOneIsRefused)
{
  struct Case {
    const char* what;
    bool loggedInBefore;
  };
  const Case cases[] = {{"session not logged in", false}, {"session logged in", true}};
  // Holds the PIN now valid on the token; the rounds go from 1234 to 98761 and then to 98762.
  std::string current = kUserPin;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string next = "9876" + std::to_string(++round);
    ASSERT_EQ(dev.openSession(slot, false), 0);
    if (c.loggedInBefore)
      ASSERT_EQ(dev.login(u(current), n(current), false, false), 0);
    EXPECT_EQ(dev.changePIN(u(current), n(current), u(next), n(next)), 0);
    // The login state of the session is as it was.
    EXPECT_EQ(dev.loggedIn, c.loggedInBefore ? 1 : 0);
    // Ends dev's login too, so that loginWith starts from a token where nobody is logged in.
    dev.closeSession();

    CK_RV rv = 0;
    EXPECT_EQ(loginWith(current, rv), 1);
    EXPECT_EQ(rv, CKR_PIN_INCORRECT);
    EXPECT_EQ(loginWith(next, rv), 0);
    EXPECT_TRUE(toolLogsIn(next));
    EXPECT_FALSE(toolLogsIn(current));
    current = next;
  }
  // The refused logins went through the cloned device and are expected to leave nothing in this
  // report.
  EXPECT_EQ(report.text(), "");
}

TEST_F(Pkcs11SoftHsmPin, RefusedChangeKeepsThePin)
{
  struct Case {
    const char* what;
    bool openSession;
    bool readOnly;
    std::string oldPin;
    int code;
    // Zero means that no module call is expected to fail, and lastRv is then not compared.
    CK_RV rv;
    const char* report;
  };
  const Case cases[] = {
      {"wrong current PIN", true, false, "4321", 1, CKR_PIN_INCORRECT,
       "changePIN: C_Login PIN zwróciła błąd: Błąd biblioteki PKCS#11: Błędny PIN (CKR_PIN_INCORRECT)"},
      {"read-only session", true, true, kUserPin, 1, CKR_SESSION_READ_ONLY,
       "changePIN: C_SetPIN zwróciła błąd: Błąd biblioteki PKCS#11: Sesja tylko do odczytu "
       "(CKR_SESSION_READ_ONLY)"},
      {"no session", false, false, kUserPin, E_P11D_NO_SESSION, 0, "changePIN: isSession == -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.openSession)
      ASSERT_EQ(dev.openSession(slot, c.readOnly), 0);
    // Cleared so that the code compared below comes from this changePIN and not from an earlier
    // call.
    dev.lastRv = 0;
    EXPECT_EQ(dev.changePIN(u(c.oldPin), n(c.oldPin), u(std::string("555555")), 6), c.code);
    if (c.rv != 0)
      EXPECT_EQ(dev.lastRv, c.rv);
    // In the read-only case the correct PIN passes C_Login and only C_SetPIN refuses, so this also
    // requires changePIN to undo its own login.
    EXPECT_EQ(dev.loggedIn, 0);
    // The report is not emptied between cases. The three expected texts differ, so an earlier
    // message cannot satisfy a later case.
    EXPECT_NE(report.text().find(c.report), std::string::npos);
    if (c.openSession)
      dev.closeSession();
    CK_RV rv = 0;
    EXPECT_EQ(loginWith(kUserPin, rv), 0);
  }
  EXPECT_TRUE(toolLogsIn(kUserPin));
}

TEST_F(Pkcs11SoftHsmPin, SecurityOfficerChangesItsPinAndSetsTheUserPin)
{
  const std::string so2 = "87654321", user2 = "246810";
  // The session is read-write, because PKCS#11 allows no security officer login while a read-only
  // session is open.
  ASSERT_EQ(dev.openSession(slot, false), 0);
  EXPECT_EQ(dev.changePIN(u(kSoPin), n(kSoPin), u(so2), n(so2), CKU_SO), 0);
  // The old security officer's PIN no longer sets the user PIN; the new one does.
  EXPECT_EQ(dev.initPIN(u(kSoPin), n(kSoPin), u(user2), n(user2)), 1);
  EXPECT_EQ(dev.lastRv, CKR_PIN_INCORRECT);
  EXPECT_EQ(dev.initPIN(u(so2), n(so2), u(user2), n(user2)), 0);
  EXPECT_EQ(dev.loggedIn, 0);
  dev.closeSession();

  CK_RV rv = 0;
  EXPECT_EQ(loginWith(user2, rv), 0);
  EXPECT_EQ(loginWith(kUserPin, rv), 1);
  EXPECT_TRUE(toolLogsIn(user2));
  // pkcs11-tool sets the user PIN with the new security officer's PIN only.
  EXPECT_FALSE(soSetsUserPin(kSoPin, "135790"));
  EXPECT_TRUE(soSetsUserPin(so2, "135790"));
  EXPECT_TRUE(toolLogsIn("135790"));
}

TEST_F(Pkcs11SoftHsmPin, TerminatedTokenIsEmptyWithoutAUserPin)
{
  // A private data object of the user, then a wrong security officer's PIN
  // that terminates nothing.
  ASSERT_EQ(dev.openSession(slot, false), 0);
  ASSERT_EQ(dev.login(u(kUserPin), n(kUserPin), false, false), 0);
  CK_OBJECT_HANDLE h = 0;
  const unsigned char value[] = "kept until the token is terminated";
  // sizeof counts the terminating zero, so 35 bytes are stored for 34 characters.
  ASSERT_EQ(dev.createDataObject(h, "note", 1, 1, "suite", value, sizeof value), 0);
  // The wrong PIN has the same length as the right one, so its value and not its length is what
  // gets refused.
  EXPECT_EQ(dev.terminateToken(slot, u(std::string("00000000")), 8), 1);
  EXPECT_EQ(dev.lastRv, CKR_PIN_INCORRECT);
  EXPECT_NE(report.text().find("terminateToken: C_InitToken zwróciła błąd: Błąd biblioteki PKCS#11: Błędny PIN "
                               "(CKR_PIN_INCORRECT)"),
            std::string::npos);
  std::string listed;
  ASSERT_TRUE(tool("pkcs11-tool --module " + std::string(kSoftHsm) + " --token-label pins --login --pin " +
                       kUserPin + " --list-objects",
                   &listed));
  EXPECT_NE(listed.find("note"), std::string::npos) << listed;

  // The right one ends the client's session, every object and the user PIN;
  // the label stays.
  EXPECT_EQ(dev.isSession, -1);
  // The refused attempt already closed the session, so a new one is opened to show that a
  // successful termination ends it as well.
  ASSERT_EQ(dev.openSession(slot, false), 0);
  ASSERT_EQ(dev.terminateToken(slot, u(kSoPin), n(kSoPin)), 0);
  EXPECT_EQ(dev.isSession, -1);
  EXPECT_EQ(dev.loggedIn, 0);
  // The slot list is read again because the index may have changed; finding the token by label
  // also shows that the label stayed.
  ASSERT_EQ(dev.initSlots(1), 0);
  slot = findSlot(dev);
  ASSERT_GE(slot, 0);
  CK_TOKEN_INFO ti;
  ASSERT_EQ(dev.getTokenInfo(slot, &ti), 0);
  EXPECT_NE(ti.flags & CKF_TOKEN_INITIALIZED, 0u);
  EXPECT_EQ(ti.flags & CKF_USER_PIN_INITIALIZED, 0u);
  CK_RV rv = 0;
  EXPECT_EQ(loginWith(kUserPin, rv), 1);
  // This code tells a missing user PIN from a wrong one, which would give CKR_PIN_INCORRECT.
  EXPECT_EQ(rv, CKR_USER_PIN_NOT_INITIALIZED);

  // pkcs11-tool sees the same: no user PIN, and once it set one, no object.
  ASSERT_TRUE(tool("pkcs11-tool --module " + std::string(kSoftHsm) + " -L", &listed));
  EXPECT_NE(listed.find("token label        : pins"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("PIN initialized"), std::string::npos) << listed;
  PKCS11Device::unloadHandles();
  // Private objects are listed only after a user login, so without a new PIN a missing "note"
  // would prove nothing.
  ASSERT_TRUE(soSetsUserPin(kSoPin, "135790"));
  ASSERT_TRUE(tool("pkcs11-tool --module " + std::string(kSoftHsm) + " --token-label pins --login --pin 135790 "
                   "--list-objects",
                   &listed));
  EXPECT_EQ(listed.find("note"), std::string::npos) << listed;
  // Catches a data object left under any other label.
  EXPECT_EQ(listed.find("Data object"), std::string::npos) << listed;
}

}  // namespace
