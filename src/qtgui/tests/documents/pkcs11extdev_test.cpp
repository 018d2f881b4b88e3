// The card tools' own PKCS#11 client on SoftHSM (two tokens of a private
// configuration, objects written and read back by pkcs11-tool) and on the
// scripted fake module (slot lists with repeated or growing entries, lengths
// beyond the buffer, searches that never end, call counts).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "documents/pkcs11extdev.h"
#include "tests/documents/vendorless_device.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

namespace {

constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
constexpr const char* kSoPin = "12345678";
// Both user PINs have six digits, and the PIN change test passes the literal length 6 for them; a
// PIN of another length would need that changed as well.
constexpr const char* kPinFirst = "318275";
constexpr const char* kPinSecond = "640192";

int len(const char* text) { return static_cast<int>(std::strlen(text)); }

const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// DER of the name CN=<cn> (cn shorter than 100 characters).
std::vector<unsigned char> commonName(const std::string& cn)
{
  // The length goes into a single byte. For "big" this vector is 7 + 3 = 10 bytes, and the three
  // wraps below add two bytes each, which gives 16.
  std::vector<unsigned char> atv = {0x06, 0x03, 0x55, 0x04, 0x03, 0x0C, static_cast<unsigned char>(cn.size())};
  atv.insert(atv.end(), cn.begin(), cn.end());
  // Writes a one-byte length, which DER allows up to 127. The longest name permitted, 99
  // characters, gives 106 bytes here and an outermost length of 110, still within that range.
  auto wrap = [](unsigned char tag, const std::vector<unsigned char>& inner) {
    std::vector<unsigned char> out = {tag, static_cast<unsigned char>(inner.size())};
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
  };
  return wrap(0x30, wrap(0x31, wrap(0x30, atv)));
}

// Every test ends with no module loaded in the process, so that the next one
// loads its module (and SoftHSM its configuration) afresh.
class ExtDeviceBase : public ::testing::Test {
protected:
  void TearDown() override
  {
    // The device shares the module record with the registry, so it has to go before the registry
    // is emptied; otherwise its reference would keep the record alive past this call.
    device.reset();
    PKCS11Device::unloadHandles();
  }

  std::unique_ptr<VendorlessDevice> device{new VendorlessDevice};
};

// ---------------------------------------------------------------------------
// SoftHSM

class ExtDeviceSoftHsm : public ExtDeviceBase {
protected:
  void SetUp() override
  {
    SUITE_NEED_PATH(kSoftHsm, "softhsm2");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    // Set before the tools run, since they are child processes that inherit the variable, and
    // before a test loads the module into this process, so that both work on the same private
    // token directory.
    conf.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    // Returns an empty string when every command succeeded, and otherwise text that the assertion
    // prints.
    const std::string failed = suitetest::runAll(
        dir, {"mkdir -p tokens",
              std::string("softhsm2-util --init-token --free --label first --so-pin ") + kSoPin + " --pin " +
                  kPinFirst,
              std::string("softhsm2-util --init-token --free --label second --so-pin ") + kSoPin + " --pin " +
                  kPinSecond,
              "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem"});
    ASSERT_TRUE(failed.empty()) << failed;
  }
  void TearDown() override
  {
    // The base class unloads the module while SOFTHSM2_CONF still names the private configuration;
    // only then is the variable put back.
    ExtDeviceBase::TearDown();
    conf.reset();
  }

  // The token is chosen by its label and not by slot number, so the commands do not depend on the
  // order in which the slots are listed.
  std::string tool(const std::string& token, const std::string& args) const
  {
    return std::string("pkcs11-tool --module ") + kSoftHsm + " --token-label " + token + " " + args;
  }
  // Writes a self-signed certificate (DER in <label>.der) as a token object.
  std::string certificateCommand(const std::string& token, const char* pin, const std::string& label,
                                 const std::string& extra = std::string()) const
  {
    // The label serves as common name, file name and object label at once. It goes to the shell
    // unquoted, which lets a caller pass "c$i" and have a shell loop fill it in. The parts are
    // joined with &&, so nothing is written to the token if the certificate could not be made.
    return "openssl req -x509 -key key.pem -subj /CN=" + label + " -days 30 " + extra + " -outform DER -out " +
           label + ".der && " +
           tool(token, std::string("--login --pin ") + pin + " --write-object " + label +
                           ".der --type cert --label " + label);
  }

  // Loads SoftHSM, reads its slots and opens a session on the token.
  void openToken(const std::string& label, int readOnly = 1)
  {
    // A failed ASSERT returns from this helper only, and slot then keeps its earlier value, -1 at
    // the start of a test.
    ASSERT_EQ(0, device->initLib(kSoftHsm));
    ASSERT_EQ(0, device->initSlots(1));
    for (int i = 0; i < device->slotNum; ++i) {
      CK_TOKEN_INFO info;
      std::memset(&info, 0, sizeof info);
      // A slot whose token information cannot be read is passed over, as another slot may still
      // hold the token looked for.
      if (device->getTokenInfo(i, &info) != 0)
        continue;
      // A PKCS#11 token label is a field of 32 characters padded with blanks and has no
      // terminating null, so it is built with its full size and trimmed. For "first" the last
      // non-blank is at index 4 and erase(5) drops the 27 blanks; for an all-blank label npos + 1
      // is 0 and the string becomes empty.
      std::string name(reinterpret_cast<const char*>(info.label), sizeof info.label);
      name.erase(name.find_last_not_of(' ') + 1);
      if (name == label) {
        slot = i;
        ASSERT_EQ(0, device->openSession(i, readOnly));
        return;
      }
    }
    FAIL() << "no token " << label;
  }

  // An empty vector can mean a failure or an empty value, so a caller who needs to know which must
  // look at rc.
  std::vector<unsigned char> value(CK_OBJECT_HANDLE h, CK_ATTRIBUTE_TYPE type, int& rc)
  {
    char* v = nullptr;
    unsigned long n = 0;
    rc = device->getObjectAttribute(h, type, &v, n);
    // The caller owns the array handed over by the device. It is adopted before rc is looked at,
    // so it is freed on both paths; a null pointer does no harm here.
    std::unique_ptr<char[]> owned(v);
    return rc == 0 ? std::vector<unsigned char>(v, v + n) : std::vector<unsigned char>();
  }

  // Declared before conf and so destroyed after it: the directory with the configuration outlives
  // the variable that points to it.
  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  int slot = -1;
};

TEST_F(ExtDeviceSoftHsm, SessionsLoginAndLogout)
{
  openToken("first");
  // The device has one session of its own; opening a second one this way is refused with -5 while
  // the first is open.
  EXPECT_EQ(-5, device->openSession(slot, 1));
  // Valid indexes run from 0 to slotNum - 1. The own session is still open here and the answer is
  // nevertheless -4 and not -5, so a bad index takes precedence.
  EXPECT_EQ(-4, device->openSession(device->slotNum, 1));
  EXPECT_EQ(-4, device->openSession(-1, 1));
  EXPECT_TRUE(device->readOnlySession);

  // The method returns the general code 1 for a refusal by the module, and lastRv keeps the
  // module's own answer, which is what tells a wrong PIN from other failures.
  EXPECT_EQ(1, device->login("000000", 6, CKU_USER));
  EXPECT_EQ(CKR_PIN_INCORRECT, device->lastRv);
  EXPECT_EQ(0, device->loggedIn);

  EXPECT_EQ(0, device->login(kPinFirst, len(kPinFirst), CKU_USER));
  EXPECT_EQ(1, device->loggedIn);
  // The token has the user logged in already.
  EXPECT_EQ(0, device->login(kPinFirst, len(kPinFirst), CKU_USER));
  EXPECT_EQ(CKR_USER_ALREADY_LOGGED_IN, device->lastRv);
  EXPECT_EQ(1, device->loggedIn);

  EXPECT_EQ(0, device->logout());
  EXPECT_EQ(0, device->loggedIn);

  // A second session of the caller's, logged in on its own.
  CK_SESSION_HANDLE other = 0;
  // This form hands the session to the caller and leaves the device's own hSession and isSession
  // as they were. isSession holds the slot index of the own session, -1 when there is none.
  ASSERT_EQ(0, device->openSession(slot, &other, 1));
  EXPECT_NE(device->hSession, other);
  EXPECT_EQ(slot, device->isSession);
  // PKCS#11 keeps the login state per token for the whole application, not per session, so logging
  // in and out through the other handle moves the device's one flag as well.
  EXPECT_EQ(0, device->loginOnSession(kPinFirst, len(kPinFirst), &other, CKU_USER));
  EXPECT_EQ(1, device->loggedIn);
  EXPECT_EQ(0, device->logout(other));
  EXPECT_EQ(0, device->closeSession(other));

  // The own session closed behind the device's back: the logout fails, and
  // nobody is logged in any more, whatever the flag said. (SoftHSM answers
  // CKR_OK to a logout without a login; CKR_USER_NOT_LOGGED_IN is the fake
  // module's case.)
  ASSERT_EQ(0, device->closeSession(device->hSession));
  device->loggedIn = 1;
  EXPECT_EQ(1, device->logout());
  EXPECT_EQ(CKR_SESSION_HANDLE_INVALID, device->lastRv);
  EXPECT_EQ(0, device->loggedIn);

  // Reports the failure with 1, because the handle is already invalid, but forgets the session all
  // the same; from then on login and logout answer -6.
  EXPECT_EQ(1, device->closeSession());
  EXPECT_EQ(-1, device->isSession);
  EXPECT_EQ(-6, device->login(kPinFirst, len(kPinFirst), CKU_USER));
  EXPECT_EQ(-6, device->logout());
}

struct PinChangeCase {
  const char* name;
  bool withUserType;  // the five-argument form, given the security officer
};

void PrintTo(const PinChangeCase& c, std::ostream* os) { *os << c.name; }

class ExtDevicePinChange : public ExtDeviceSoftHsm, public ::testing::WithParamInterface<PinChangeCase> {};

TEST_P(ExtDevicePinChange, NewUserPinWorksForPkcs11Tool)
{
  const char* newPin = "907153";
  // Without an own session the answer is -6, before a module has even been loaded.
  EXPECT_EQ(-6, device->changePIN(bytes(kPinSecond), 6, bytes(newPin), 6));
  // The second argument 0 asks for a read-write session, which PKCS#11 requires for changing a
  // PIN.
  openToken("second", 0);
  // Both forms get the user's old PIN and are expected to change the user's PIN. The checks below
  // hold for CKU_SO as well: the officer can still log in with the PIN from SetUp.
  const int rc = GetParam().withUserType
                     ? device->changePIN(bytes(kPinSecond), 6, bytes(newPin), 6, static_cast<unsigned int>(CKU_SO))
                     : device->changePIN(bytes(kPinSecond), 6, bytes(newPin), 6);
  ASSERT_EQ(0, rc);
  ASSERT_EQ(0, device->closeSession());
  // The security officer's PIN is the one it was.
  ASSERT_EQ(0, device->openSession(slot, 0));
  EXPECT_EQ(0, device->login(kSoPin, len(kSoPin), CKU_SO));
  EXPECT_EQ(0, device->logout());
  ASSERT_EQ(0, device->closeSession());
  // The new PIN is tried from another process, after this one has given up the module, so the
  // answer comes from the stored token and not from state held here.
  device.reset();
  PKCS11Device::unloadHandles();

  EXPECT_TRUE(suitetest::run(dir, tool("second", std::string("--login --pin ") + newPin + " --list-objects")));
  EXPECT_FALSE(suitetest::run(dir, tool("second", std::string("--login --pin ") + kPinSecond + " --list-objects")));
}

INSTANTIATE_TEST_SUITE_P(Forms, ExtDevicePinChange,
                         ::testing::Values(PinChangeCase{"fourArguments", false}, PinChangeCase{"userType", true}),
                         [](const ::testing::TestParamInfo<PinChangeCase>& i) { return std::string(i.param.name); });

// A subjectAltName of `names` DNS names, for certificates of a size chosen.
std::string manyNames(int names)
{
  // Each name has 27 characters, such as host1001.token-read.example, and takes 29 bytes in the
  // certificate with its tag and length. 150 names make 4350 bytes, above 4096, and 210 make 6090,
  // which the rest of the certificate lifts over 6144. Starting at 1001 keeps the number at four
  // digits.
  std::string san = "-addext subjectAltName=";
  for (int i = 1; i <= names; ++i)
    san += (i > 1 ? ",DNS:host" : "DNS:host") + std::to_string(1000 + i) + ".token-read.example";
  return san;
}

TEST_F(ExtDeviceSoftHsm, ReadsValuesBeyondTheFirstBuffer)
{
  // pkcs11-tool writes at most 5000 bytes of an object: the largest value it
  // writes is below that, the 6 KB one the device writes itself.
  ASSERT_TRUE(suitetest::run(dir, certificateCommand("first", kPinFirst, "near5k", manyNames(150))));
  ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -key key.pem -subj /CN=nolabel -days 30 -outform DER -out "
                                  "nolabel.der && " +
                                      tool("first", std::string("--login --pin ") + kPinFirst +
                                                        " --write-object nolabel.der --type cert")));
  ASSERT_TRUE(suitetest::run(
      dir, "openssl req -x509 -key key.pem -subj /CN=big -days 30 " + manyNames(210) + " -outform DER -out big.der"));
  const auto near5k = suitetest::readFile(dir.file("near5k.der"));
  const auto big = suitetest::readFile(dir.file("big.der"));
  // These bounds guard the test's own premise: if the certificates came out at other sizes, the
  // reads below would no longer exercise a value above 4096 bytes or one above 6144.
  ASSERT_GT(near5k.size(), 4096u);
  ASSERT_LT(near5k.size(), 5000u);
  ASSERT_GE(big.size(), 6144u);

  // Read-write, because the certificate is created as a token object in this session.
  openToken("first", 0);
  ASSERT_EQ(0, device->login(kPinFirst, len(kPinFirst), CKU_USER));
  const auto subject = commonName("big");
  CK_OBJECT_HANDLE created = 0;
  ASSERT_EQ(0, device->addKeyCertificate(created, big.data(), big.size(), subject.data(), subject.size(), "big",
                                         nullptr, 0, nullptr, 0, nullptr, 0));
  // Starts at a value no check here expects, so an rc that was never written cannot pass for 0.
  int rc = -100;
  std::vector<CK_OBJECT_HANDLE> peer;
  ASSERT_EQ(0, device->getAllKeyCertHandles(peer, "near5k", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false));
  ASSERT_EQ(1u, peer.size());
  EXPECT_EQ(near5k, value(peer[0], CKA_VALUE, rc));
  EXPECT_EQ(0, rc);

  std::vector<CK_OBJECT_HANDLE> found;
  ASSERT_EQ(0, device->getAllKeyCertHandles(found, "big", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false));
  ASSERT_EQ(1u, found.size());
  // The search runs in the same session that created the object, so the handle itself can be
  // compared and not only the content.
  EXPECT_EQ(created, found[0]);
  EXPECT_EQ(big, value(found[0], CKA_VALUE, rc));
  EXPECT_EQ(0, rc);
  const auto cls = value(found[0], CKA_CLASS, rc);
  ASSERT_EQ(sizeof(CK_OBJECT_CLASS), cls.size());
  CK_OBJECT_CLASS c = 99;
  // The attribute arrives as raw bytes; its size is checked against the type first, and memcpy
  // avoids reading it through a pointer that may not be aligned.
  std::memcpy(&c, cls.data(), sizeof c);
  EXPECT_EQ(CKO_CERTIFICATE, c);
  EXPECT_EQ(std::vector<unsigned char>{CK_TRUE}, value(found[0], CKA_TOKEN, rc));

  // Every certificate of the token; the one written without a label has an
  // empty one.
  std::vector<CK_OBJECT_HANDLE> all;
  ASSERT_EQ(0, device->getAllKeyCertHandles(all, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false));
  // The three are near5k, nolabel and big.
  ASSERT_EQ(3u, all.size());
  std::vector<CK_OBJECT_HANDLE> unlabelled;
  for (CK_OBJECT_HANDLE h : all) {
    // The device answers -9 for an attribute that exists but has length 0. An empty vector alone
    // would also match a failed read, hence the check of both.
    if (value(h, CKA_LABEL, rc).empty() && rc == -9)
      unlabelled.push_back(h);
  }
  ASSERT_EQ(1u, unlabelled.size());
  EXPECT_EQ(suitetest::readFile(dir.file("nolabel.der")), value(unlabelled[0], CKA_VALUE, rc));
  // A certificate object has no modulus, so the module refuses the attribute: code 1 with the
  // reason in lastRv, as opposed to -9 for the empty label.
  EXPECT_TRUE(value(unlabelled[0], CKA_MODULUS, rc).empty());
  EXPECT_EQ(1, rc);
  EXPECT_EQ(CKR_ATTRIBUTE_TYPE_INVALID, device->lastRv);
  // Only public certificates here.
  all.clear();
  // The last argument limits the search to private objects. The vector is cleared beforehand
  // because this form appends to what is there.
  EXPECT_EQ(0, device->getAllKeyCertHandles(all, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, true));
  EXPECT_TRUE(all.empty());

  // pkcs11-tool reads the 6 KB value the device wrote.
  device.reset();
  PKCS11Device::unloadHandles();
  ASSERT_TRUE(suitetest::run(dir, tool("first", "--read-object --type cert --label big -o back.der")));
  EXPECT_EQ(big, suitetest::readFile(dir.file("back.der")));
}

TEST_F(ExtDeviceSoftHsm, FindsSixtyCertificates)
{
  // The shell, not this code, expands $i in the file name, subject and object label. "|| exit 1"
  // ends the loop at the first certificate that fails, so run() does not judge by the last one
  // alone.
  std::string loop = "for i in $(seq 1 60); do " + certificateCommand("second", kPinSecond, "c$i") +
                     " || exit 1; done";
  ASSERT_TRUE(suitetest::run(dir, loop));
  // The other token holds one certificate that must not turn up.
  ASSERT_TRUE(suitetest::run(dir, certificateCommand("first", kPinFirst, "elsewhere")));

  // Sets make the comparison independent of the order in which the module lists objects. The size
  // check shows that the 60 certificates differ; with a count of 60 as well, a certificate read
  // twice would leave another one missing.
  std::set<std::vector<unsigned char>> written;
  for (int i = 1; i <= 60; ++i)
    written.insert(suitetest::readFile(dir.file("c" + std::to_string(i) + ".der")));
  ASSERT_EQ(60u, written.size());

  openToken("second");
  CK_OBJECT_HANDLE* handles = nullptr;
  unsigned long count = 99;
  ASSERT_EQ(0, device->getAllKeyCertHandles(&handles, count, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                            0, false));
  // The array form gives the caller an array to release with delete[], which this pointer takes
  // care of.
  std::unique_ptr<CK_OBJECT_HANDLE[]> owned(handles);
  ASSERT_EQ(60u, count);
  std::set<std::vector<unsigned char>> read;
  for (unsigned long i = 0; i < count; ++i) {
    int rc = -100;
    read.insert(value(handles[i], CKA_VALUE, rc));
    EXPECT_EQ(0, rc);
  }
  EXPECT_EQ(written, read);

  // The vector form appends; a label narrows the search to one.
  std::vector<CK_OBJECT_HANDLE> some = {7};
  ASSERT_EQ(0, device->getAllKeyCertHandles(some, "c42", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false));
  ASSERT_EQ(2u, some.size());
  EXPECT_EQ(7u, some[0]);
  int rc = -100;
  EXPECT_EQ(suitetest::readFile(dir.file("c42.der")), value(some[1], CKA_VALUE, rc));

  CK_OBJECT_HANDLE* none = nullptr;
  // count still holds 60 from the first search, so the 0 below must have been written by this
  // call. Finding nothing is a success with a null array.
  ASSERT_EQ(0, device->getAllKeyCertHandles(&none, count, "absent", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                            false));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, none);
}

TEST_F(ExtDeviceSoftHsm, AddedCertificateIsSeenByPkcs11Tool)
{
  ASSERT_TRUE(suitetest::run(
      dir, "openssl req -x509 -key key.pem -subj /CN=added -days 30 -set_serial 4660 -outform DER -out added.der"));
  const auto der = suitetest::readFile(dir.file("added.der"));
  const auto subject = commonName("added");
  const unsigned char id[] = {0xA1, 0xB2, 0xC3};
  // The last two bytes are the serial number given to openssl above: 0x12 * 256 + 0x34 = 4608 + 52
  // = 4660.
  const unsigned char serial[] = {0x02, 0x02, 0x12, 0x34};

  openToken("first", 0);
  ASSERT_EQ(0, device->login(kPinFirst, len(kPinFirst), CKU_USER));
  CK_OBJECT_HANDLE h = 0;
  // A missing subject and, in the next call, a certificate of length 0 are both refused with -10.
  // Neither call may leave an object behind, since the label "added" is searched for below.
  EXPECT_EQ(-10, device->addKeyCertificate(h, der.data(), der.size(), nullptr, 0, "added", id, 3, subject.data(),
                                           subject.size(), serial, sizeof serial));
  EXPECT_EQ(-10, device->addKeyCertificate(h, der.data(), 0, subject.data(), subject.size(), "added", id, 3,
                                           nullptr, 0, nullptr, 0));
  ASSERT_EQ(0, device->addKeyCertificate(h, der.data(), der.size(), subject.data(), subject.size(), "added", id, 3,
                                         subject.data(), subject.size(), serial, sizeof serial));
  EXPECT_NE(0u, h);
  ASSERT_EQ(0, device->closeSession());
  device.reset();
  PKCS11Device::unloadHandles();

  std::string listing;
  ASSERT_TRUE(suitetest::run(dir, tool("first", "--list-objects --type cert"), listing));
  EXPECT_NE(std::string::npos, listing.find("label:      added")) << listing;
  // The tool prints the three id bytes as lower-case hexadecimal, so the text looked for is not in
  // the form used in the array.
  EXPECT_NE(std::string::npos, listing.find("a1b2c3")) << listing;
  EXPECT_NE(std::string::npos, listing.find("CN=added")) << listing;
  ASSERT_TRUE(suitetest::run(dir, tool("first", "--read-object --type cert --label added -o back.der")));
  EXPECT_EQ(der, suitetest::readFile(dir.file("back.der")));
}

TEST_F(ExtDeviceSoftHsm, SharesTheModuleTheCoreLoaded)
{
  // The core loads with OS locking, so that it keeps no lock file here.
  PKCS11Device core;
  ASSERT_EQ(0, core.initLib(kSoftHsm, true));
  ASSERT_EQ(0, core.initSlots(1));
  // The same path leads to the record the core has registered, so both clients end up with the
  // same module pointer.
  openToken("first");
  EXPECT_EQ(core.module.get(), device->module.get());
  EXPECT_TRUE(device->libLoaded);
  EXPECT_EQ(std::string(kSoftHsm), device->libPath);
  // Both clients work on the one module, each in its own session.
  ASSERT_EQ(0, core.openSession(0, true));
  EXPECT_EQ(0, device->login(kPinFirst, len(kPinFirst), CKU_USER));
  EXPECT_EQ(0, core.closeSession());
  // Forgetting the module leaves it loaded for the core.
  EXPECT_EQ(0, device->initLib(nullptr));
  EXPECT_FALSE(device->libLoaded);
  EXPECT_EQ(-1, device->isSession);
  EXPECT_EQ(0, core.initSlots(1));
  EXPECT_GT(core.slotNum, 0);
}

// ---------------------------------------------------------------------------
// The scripted module

struct Fake {
  // Opening a library that is already loaded yields the same instance, so what is set through this
  // handle acts on the very module the device loads from the same path. If loading fails, the
  // function pointers stay null and SetUp reports it.
  Fake()
  {
    handle = dlopen(FAKEP11_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return;
    reset = reinterpret_cast<void (*)()>(dlsym(handle, "fakep11_reset"));
    set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(handle, "fakep11_set"));
    get = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(handle, "fakep11_get"));
  }
  // Runs after TearDown, with the fixture's members. Until then this handle keeps the library in
  // the process, even once the registry has let go of it.
  ~Fake()
  {
    if (handle != nullptr)
      dlclose(handle);
  }
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;
  // The counters run on within a test, so a check made after several operations sees their sum.
  unsigned long calls(const std::string& fn) const { return get(("calls." + fn).c_str()); }

  void* handle = nullptr;
  void (*reset)() = nullptr;
  void (*set)(const char*, unsigned long) = nullptr;
  unsigned long (*get)(const char*) = nullptr;
};

using Knobs = std::vector<std::pair<const char*, unsigned long>>;

class ExtDeviceFake : public ExtDeviceBase {
protected:
  void SetUp() override
  {
    ASSERT_NE(nullptr, fake.handle) << dlerror();
    ASSERT_TRUE(fake.reset && fake.set && fake.get);
    // The library's settings and counters are global to it, so they are cleared before each test
    // rather than relied on to be fresh.
    fake.reset();
  }
  // Applies the settings in the order given. Where it is called matters: after openFirst, a
  // scripted failure meets only the call under test and not the loading or the opening of the
  // session.
  void script(const Knobs& knobs)
  {
    for (const auto& k : knobs)
      fake.set(k.first, k.second);
  }
  // Loaded, slots read, own session open on the first slot.
  void openFirst()
  {
    ASSERT_EQ(0, device->initLib(FAKEP11_PATH));
    ASSERT_EQ(0, device->initSlots(1));
    ASSERT_EQ(0, device->openSession(0, 1));
  }

  Fake fake;
};

TEST_F(ExtDeviceFake, LoadsOnceWithOsLocking)
{
  // A file that cannot be loaded gives -2, unlike a module that loads but refuses, which gives 1.
  EXPECT_EQ(-2, device->initLib("/nonexistent/libnone-p11.so"));
  EXPECT_FALSE(device->libLoaded);

  ASSERT_EQ(0, device->initLib(FAKEP11_PATH));
  EXPECT_TRUE(device->libLoaded);
  EXPECT_EQ(1u, fake.calls("C_Initialize"));
  EXPECT_EQ(0u, fake.get("init.null"));
  // The flags are compared as a whole, so an additional flag would fail here too.
  EXPECT_EQ(CKF_OS_LOCKING_OK, fake.get("init.flags"));
  EXPECT_EQ(0u, fake.get("init.mutexes"));
  std::shared_ptr<PKCS11LibInfo> registered;
  ASSERT_TRUE(PKCS11Device::getHandle(FAKEP11_PATH, registered));
  EXPECT_EQ(registered.get(), device->module.get());

  // Another device, and the core, share the record without initialising again.
  VendorlessDevice second;
  // Three clients now use the module, and the count of C_Initialize calls below must still be 1.
  ASSERT_EQ(0, second.initLib(FAKEP11_PATH));
  PKCS11Device core;
  ASSERT_EQ(0, core.initLib(FAKEP11_PATH));
  EXPECT_EQ(1u, fake.calls("C_Initialize"));
  EXPECT_EQ(registered.get(), second.module.get());
  EXPECT_EQ(registered.get(), core.module.get());
}

TEST_F(ExtDeviceFake, NoSecondInitializeOnAModuleTheCoreLoaded)
{
  // The reverse order of the test before: here the core comes first and the device must join its
  // record, then still be able to read slots and open a session.
  PKCS11Device core;
  ASSERT_EQ(0, core.initLib(FAKEP11_PATH));
  ASSERT_EQ(1u, fake.calls("C_Initialize"));
  ASSERT_EQ(0, device->initLib(FAKEP11_PATH));
  EXPECT_EQ(1u, fake.calls("C_Initialize"));
  EXPECT_EQ(core.module.get(), device->module.get());
  ASSERT_EQ(0, device->initSlots(1));
  EXPECT_EQ(0, device->openSession(0, 1));
}

// One value, registered, is checked against both the shared registry and the device's own
// libLoaded, as the two must agree after each outcome.
struct LoadCase {
  const char* name;
  Knobs knobs;
  int code;
  bool registered;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ExtDeviceLoad : public ExtDeviceFake, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ExtDeviceLoad, RegistersOnlyAnInitialisedModule)
{
  const LoadCase& c = GetParam();
  // Scripted before initLib, because the loading itself is under test here.
  script(c.knobs);
  EXPECT_EQ(c.code, device->initLib(FAKEP11_PATH));
  std::shared_ptr<PKCS11LibInfo> record;
  EXPECT_EQ(c.registered, PKCS11Device::getHandle(FAKEP11_PATH, record));
  EXPECT_EQ(c.registered, device->libLoaded);
  if (c.code == 1) {
    EXPECT_NE(CKR_OK, device->lastRv);
  }
}

// A module that says it is already initialised counts as loaded, with code 0. Any other refusal in
// these cases gives 1 and leaves nothing in the registry for a later client to pick up.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExtDeviceLoad,
    ::testing::Values(LoadCase{"initialised", {}, 0, true},
                      LoadCase{"alreadyInitialised", {{"init.rv", CKR_CRYPTOKI_ALREADY_INITIALIZED}}, 0, true},
                      LoadCase{"initialiseFails", {{"rv.C_Initialize", CKR_DEVICE_ERROR}}, 1, false},
                      LoadCase{"functionListFails", {{"rv.C_GetFunctionList", CKR_GENERAL_ERROR}}, 1, false}),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST_F(ExtDeviceFake, ReloadingClosesTheSession)
{
  openFirst();
  // Set by hand, without a login, so that the check below shows the reload clearing it.
  device->loggedIn = 1;
  ASSERT_EQ(0, device->initLib(FAKEP11_PATH));
  EXPECT_EQ(1u, fake.calls("C_CloseSession"));
  EXPECT_EQ(-1, device->isSession);
  EXPECT_EQ(0, device->loggedIn);
  EXPECT_EQ(0, device->slotNum);
  EXPECT_TRUE(device->slotList.empty());
  // Rereading the slots closes the session too.
  ASSERT_EQ(0, device->initSlots(1));
  ASSERT_EQ(0, device->openSession(0, 0));
  // PKCS#11 requires the serial flag in every C_OpenSession call; the read-only argument 0 adds
  // the read-write flag to it.
  EXPECT_EQ(CKF_SERIAL_SESSION | CKF_RW_SESSION, fake.get("session.flags"));
  ASSERT_EQ(0, device->initSlots(1));
  EXPECT_EQ(2u, fake.calls("C_CloseSession"));
  EXPECT_EQ(-1, device->isSession);
}

struct SlotCase {
  const char* name;
  Knobs knobs;
  int code;
  std::vector<CK_SLOT_ID> slots;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class ExtDeviceSlots : public ExtDeviceFake, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(ExtDeviceSlots, ListsWhatTheModuleReports)
{
  const SlotCase& c = GetParam();
  // The module is loaded before the script is applied, so only the reading of the slots meets the
  // odd answers.
  ASSERT_EQ(0, device->initLib(FAKEP11_PATH));
  script(c.knobs);
  EXPECT_EQ(c.code, device->initSlots(1));
  EXPECT_EQ(c.slots, device->slotList);
  EXPECT_EQ(static_cast<int>(c.slots.size()), device->slotNum);
  if (c.code == 1) {
    EXPECT_NE(CKR_OK, device->lastRv);
  }
  // Slot indexes refer to the list kept.
  CK_SLOT_INFO info;
  // slotNum is one past the last valid index. With an empty list, after a failure too, it is 0,
  // and then even index 0 is refused.
  EXPECT_EQ(-4, device->getSlotInfo(device->slotNum, &info));
  if (!c.slots.empty()) {
    EXPECT_EQ(0, device->getSlotInfo(device->slotNum - 1, &info));
  }
}

// A list without repeats keeps the module's order, one with repeats comes out distinct and
// ascending. When the list grows between the two calls, 2 announced slots and 3 more make the 5
// ids 10 to 14. A count larger than the room given, or an absurd one, fails with 1 and leaves no
// slots.
INSTANTIATE_TEST_SUITE_P(
    Modules, ExtDeviceSlots,
    ::testing::Values(
        SlotCase{"distinctInOrder", {{"slots", 3}}, 0, {10, 11, 12}},
        SlotCase{"distinctKeepTheModulesOrder", {{"slots", 3}, {"slots.descending", 1}}, 0, {12, 11, 10}},
        SlotCase{"repeatedBecomeDistinctAscending", {{"slots", 5}, {"slots.dup", 3}}, 0, {10, 11, 12}},
        SlotCase{"allTheSame", {{"slots", 4}, {"slots.dup", 1}}, 0, {10}},
        SlotCase{"noSlot", {{"slots", 0}}, 0, {}},
        SlotCase{"growsBetweenTheCalls", {{"slots", 2}, {"slots.grow", 3}}, 0, {10, 11, 12, 13, 14}},
        // The longer list is kept as the module gives it.
        SlotCase{"grownListKeptAsGiven", {{"slots", 2}, {"slots.grow", 2}, {"slots.dup", 2}}, 0, {11, 10, 11, 10}},
        SlotCase{"countAboveTheRoomGiven", {{"slots", 2}, {"slots.over", 5}}, 1, {}},
        SlotCase{"absurdSlotCount", {{"slots", 1UL << 40}}, 1, {}},
        SlotCase{"countQueryTooSmall", {{"rv.C_GetSlotList", CKR_BUFFER_TOO_SMALL}}, -1, {}},
        SlotCase{"countQueryFails", {{"rv.C_GetSlotList", CKR_DEVICE_ERROR}}, 1, {}}),
    [](const ::testing::TestParamInfo<SlotCase>& i) { return std::string(i.param.name); });

struct AttributeCase {
  const char* name;
  Knobs knobs;
  CK_ATTRIBUTE_TYPE type;
  int code;
  unsigned long length;  // of the value handed over
  unsigned long calls;   // of C_GetAttributeValue
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class ExtDeviceAttribute : public ExtDeviceFake, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(ExtDeviceAttribute, HandsOverTheWholeValueOrNothing)
{
  // The object handle 100 used below is arbitrary; the length and content of the value come from
  // the scripted module.
  const AttributeCase& c = GetParam();
  openFirst();
  script(c.knobs);
  char* value = nullptr;
  unsigned long length = 0;
  EXPECT_EQ(c.code, device->getObjectAttribute(100, c.type, &value, length));
  std::unique_ptr<char[]> owned(value);
  EXPECT_EQ(c.calls, fake.calls("C_GetAttributeValue"));
  // After a failure the caller must receive a null pointer, so there is nothing to free and no
  // partial value to mistake for a whole one.
  if (c.code != 0) {
    EXPECT_EQ(nullptr, value);
    if (c.code == 1) {
      EXPECT_NE(CKR_OK, device->lastRv);
    }
    return;
  }
  ASSERT_NE(nullptr, value);
  ASSERT_EQ(c.length, length);
  // The fake's value: 'a', 'b', ... counting on modulo 256.
  std::vector<char> expected(length);
  // The cast wraps around: 'a' is 97, so index 159 gives 256 and thus a zero byte. Long values
  // therefore contain zeros, and the comparison has to go by length and not stop at a null.
  for (unsigned long i = 0; i < length; ++i)
    expected[i] = static_cast<char>('a' + i);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), value));
}

// One byte more than 16 MiB, 16777217. The cases below show that 16777216 is still read, while
// this length is refused.
constexpr unsigned long kAboveLimit = 16UL * 1024 * 1024 + 1;

// The call counts show the path taken. One call: the value fitted the first buffer, or was refused
// or empty at once. Two: the first answer gave the length and the second fetched the value. Three:
// the length was missing and had to be asked for in between. Lengths above the limit end after one
// call, before a second fetch.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ExtDeviceAttribute,
    ::testing::Values(
        AttributeCase{"fitsTheFirstBuffer", {{"attr.len", 100}}, CKA_VALUE, 0, 100, 1},
        AttributeCase{"flagInOneByte", {{"attr.len", 1}}, CKA_TOKEN, 0, 1, 1},
        AttributeCase{"numberBeyondEightBytes", {{"attr.len", 20}}, CKA_CLASS, 0, 20, 2},
        AttributeCase{"tooSmallWithTheLength", {{"attr.len", 6144}}, CKA_VALUE, 0, 6144, 2},
        AttributeCase{"tooSmallWithoutTheLength", {{"attr.len", 6144}, {"attr.mode", 1}}, CKA_VALUE, 0, 6144, 3},
        // CKR_OK with a length above the buffer: fetched again, as "too small".
        AttributeCase{"successWithALengthAboveTheBuffer", {{"attr.len", 6144}, {"attr.mode", 4}}, CKA_VALUE, 0,
                      6144, 2},
        AttributeCase{"alwaysALengthAboveTheBuffer", {{"attr.len", 6144}, {"attr.mode", 2}}, CKA_VALUE, 1, 0, 2},
        AttributeCase{"lengthUnavailable", {{"attr.mode", 3}}, CKA_VALUE, 1, 0, 2},
        AttributeCase{"emptyValue", {{"attr.len", 0}}, CKA_LABEL, -9, 0, 1},
        AttributeCase{"tooSmallAboveTheLimit", {{"attr.len", kAboveLimit}}, CKA_VALUE, 1, 0, 1},
        AttributeCase{"successAboveTheLimit", {{"attr.len", kAboveLimit}, {"attr.mode", 4}}, CKA_VALUE, 1, 0, 1},
        AttributeCase{"atTheLimit", {{"attr.len", kAboveLimit - 1}}, CKA_VALUE, 0, kAboveLimit - 1, 2},
        AttributeCase{"moduleRefuses", {{"rv.C_GetAttributeValue", CKR_ATTRIBUTE_SENSITIVE}}, CKA_VALUE, 1, 0, 1}),
    [](const ::testing::TestParamInfo<AttributeCase>& i) { return std::string(i.param.name); });

TEST_F(ExtDeviceFake, AttributeNeedsTheOwnSession)
{
  ASSERT_EQ(0, device->initLib(FAKEP11_PATH));
  char* value = nullptr;
  unsigned long length = 0;
  // The missing session is noticed by the device itself, so the module is not asked at all, as the
  // count below shows.
  EXPECT_EQ(-6, device->getObjectAttribute(100, CKA_VALUE, &value, length));
  EXPECT_EQ(0u, fake.calls("C_GetAttributeValue"));
}

struct SearchCase {
  const char* name;
  Knobs knobs;
  int code;
  std::size_t found;
  unsigned long findCalls;  // C_FindObjects calls of the certificate search
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class ExtDeviceSearch : public ExtDeviceFake, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ExtDeviceSearch, EndsWithinTheBound)
{
  const SearchCase& c = GetParam();
  openFirst();
  script(c.knobs);
  CK_OBJECT_HANDLE* handles = nullptr;
  // Starts at 1 so that the expected 0 of the failing and empty cases has to be written by the
  // call.
  unsigned long count = 1;
  EXPECT_EQ(c.code, device->getAllKeyCertHandles(&handles, count, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                                                 nullptr, 0, false));
  std::unique_ptr<CK_OBJECT_HANDLE[]> owned(handles);
  EXPECT_EQ(c.found, count);
  EXPECT_EQ(c.found == 0, handles == nullptr);
  // Checked before the second search below, which would add to the same counter.
  EXPECT_EQ(c.findCalls, fake.calls("C_FindObjects"));
  // The search must be ended once on success and on failure alike; in PKCS#11 an unfinished search
  // would block the next C_FindObjectsInit on that session.
  EXPECT_EQ(1u, fake.calls("C_FindObjectsFinal"));
  if (c.code == 1) {
    EXPECT_NE(CKR_OK, device->lastRv);
  }

  // The common search (public keys) under the same module.
  std::list<CK_OBJECT_HANDLE> keys;
  // The second search uses the same session, so it also shows that the first one was properly
  // ended. After a failure only the upper bound on the number of keys is checked.
  EXPECT_EQ(c.code, device->getAllPublicKeyHandles(keys, nullptr, nullptr, 0, nullptr, 0));
  if (c.code == 0) {
    EXPECT_EQ(c.found, keys.size());
  }
  EXPECT_LE(keys.size(), PKCS11ExtDevice::kMaxSearchHandles);
  EXPECT_EQ(2u, fake.calls("C_FindObjectsFinal"));
}

// Handles come in portions of 25, and a portion that is not full ends the search. 60 takes 25 + 25
// + 10, three calls; 50 also takes three, the last one being empty. 100000 takes 4000 full
// portions and an empty one, 4001 calls; with one handle more, call 4001 returns something and the
// search fails.
INSTANTIATE_TEST_SUITE_P(
    Modules, ExtDeviceSearch,
    ::testing::Values(SearchCase{"nothing", {{"find.count", 0}}, 0, 0, 1},
                      SearchCase{"sixtyInPortionsOfTwentyFive", {{"find.count", 60}}, 0, 60, 3},
                      SearchCase{"exactlyTwoPortions", {{"find.count", 50}}, 0, 50, 3},
                      SearchCase{"atTheBound", {{"find.count", 100000}}, 0, 100000, 4001},
                      SearchCase{"aboveTheBound", {{"find.count", 100001}}, 1, 0, 4001},
                      SearchCase{"endless", {{"find.endless", 1}}, 1, 0, 4001},
                      SearchCase{"countAboveTheRoomGiven", {{"find.count", 10}, {"find.over", 30}}, 1, 0, 1},
                      SearchCase{"findFails", {{"find.count", 10}, {"rv.C_FindObjects", CKR_DEVICE_ERROR}}, 1, 0, 1}),
    [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

TEST_F(ExtDeviceFake, SearchInitFailure)
{
  openFirst();
  // The certificate search does not call C_FindObjectsFinal when the start was refused, so the
  // single call counted at the end comes from the public key search.
  fake.set("rv.C_FindObjectsInit", CKR_OPERATION_ACTIVE);
  CK_OBJECT_HANDLE* handles = nullptr;
  unsigned long count = 5;
  EXPECT_EQ(1, device->getAllKeyCertHandles(&handles, count, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                            false));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(CKR_OPERATION_ACTIVE, device->lastRv);
  std::list<CK_OBJECT_HANDLE> keys;
  EXPECT_EQ(1, device->getAllPublicKeyHandles(keys, "k", nullptr, 0, nullptr, 0));
  // The common search ends a search that did not start, too.
  EXPECT_EQ(1u, fake.calls("C_FindObjectsFinal"));
}

struct TemplateCase {
  const char* name;
  const char* label;
  int idLength;
  unsigned long subjectLength;
  unsigned long issuerLength;
  unsigned long serialLength;
  bool privateOnly;
  unsigned long count;  // of the template's entries
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class ExtDeviceTemplate : public ExtDeviceFake, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(ExtDeviceTemplate, NamesOnlyTheValuesGiven)
{
  const TemplateCase& c = GetParam();
  openFirst();
  // One array serves for each value, since only the number of template entries matters; the
  // lengths in the cases stay within its 8 bytes.
  const unsigned char v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<CK_OBJECT_HANDLE> found;
  ASSERT_EQ(0, device->getAllKeyCertHandles(found, c.label, v, c.idLength, v, c.subjectLength, v, c.issuerLength,
                                            v, c.serialLength, c.privateOnly));
  EXPECT_EQ(c.count, fake.get("find.template"));

  // The same values for a new certificate object: the value is always there,
  // CKA_PRIVATE never.
  CK_OBJECT_HANDLE h = 0;
  const int subject = c.subjectLength != 0 ? 1 : 0;
  const int rc = device->addKeyCertificate(h, v, sizeof v, subject ? v : nullptr, c.subjectLength, c.label, v,
                                           c.idLength, v, c.issuerLength, v, c.serialLength);
  // Without a subject the device refuses before it reaches the module, so the search template can
  // be checked in this case but no object is created.
  if (!subject) {
    EXPECT_EQ(-10, rc);
    EXPECT_EQ(0u, fake.calls("C_CreateObject"));
    return;
  }
  ASSERT_EQ(0, rc);
  // One entry more than the search for the certificate's value, and one less if the search asked
  // for private objects only. For "everything" that is 9 + 1 - 1 = 9, for "emptyLabelKept" 5 + 1 =
  // 6.
  EXPECT_EQ(c.count + 1 - (c.privateOnly ? 1 : 0), fake.get("create.count"));
  EXPECT_EQ(1u, fake.get("create.token"));
  EXPECT_EQ(2u, fake.get("create.private"));
  EXPECT_NE(0u, h);
}

// Three entries are always present. "everything" adds label, id, subject, issuer, serial and the
// private flag: 3 + 6 = 9. An empty label still counts as given while a null one does not, and a
// negative id length leaves the id out: 3 + subject + issuer = 5.
INSTANTIATE_TEST_SUITE_P(
    Values, ExtDeviceTemplate,
    ::testing::Values(TemplateCase{"none", nullptr, 0, 0, 0, 0, false, 3},
                      TemplateCase{"everything", "x", 3, 4, 5, 6, true, 9},
                      TemplateCase{"emptyLabelKept", "", 0, 4, 0, 0, false, 5},
                      TemplateCase{"negativeIdLength", nullptr, -3, 2, 1, 0, false, 5}),
    [](const ::testing::TestParamInfo<TemplateCase>& i) { return std::string(i.param.name); });

struct LoginCase {
  const char* name;
  const char* knob;
  CK_RV rv;
  int code;
  int loggedIn;  // afterwards, the flag having been set before
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class ExtDeviceLogin : public ExtDeviceFake, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ExtDeviceLogin, SetsAndClearsTheFlag)
{
  const LoginCase& c = GetParam();
  openFirst();
  // The flag starts opposite to what a successful call leaves: 1 before a logout, 0 before a
  // login. A call that failed to update it would therefore be noticed.
  device->loggedIn = std::string(c.knob) == "rv.C_Logout" ? 1 : 0;
  fake.set(c.knob, c.rv);
  // The scripted function's name also decides which method is called, so a new case needs no
  // further field for that.
  const int rc = std::string(c.knob) == "rv.C_Logout" ? device->logout()
                                                     : device->login("1234", 4, CKU_USER);
  EXPECT_EQ(c.code, rc);
  EXPECT_EQ(c.rv, device->lastRv);
  EXPECT_EQ(c.loggedIn, device->loggedIn);
}

// The returned code and the flag are independent. A logout that fails because nobody is logged in
// or the session is gone returns 1 and still clears the flag; after a device error the login may
// still stand, so the flag stays 1. For a login, "already logged in" counts as success.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExtDeviceLogin,
    ::testing::Values(LoginCase{"loginOk", "rv.C_Login", CKR_OK, 0, 1},
                      LoginCase{"alreadyLoggedIn", "rv.C_Login", CKR_USER_ALREADY_LOGGED_IN, 0, 1},
                      LoginCase{"wrongPin", "rv.C_Login", CKR_PIN_INCORRECT, 1, 0},
                      LoginCase{"logoutOk", "rv.C_Logout", CKR_OK, 0, 0},
                      LoginCase{"notLoggedIn", "rv.C_Logout", CKR_USER_NOT_LOGGED_IN, 1, 0},
                      LoginCase{"sessionGone", "rv.C_Logout", CKR_SESSION_HANDLE_INVALID, 1, 0},
                      LoginCase{"deviceError", "rv.C_Logout", CKR_DEVICE_ERROR, 1, 1}),
    [](const ::testing::TestParamInfo<LoginCase>& i) { return std::string(i.param.name); });

}  // namespace
