// Seal passwords (AES-128-CBC under the PIN's SHA-1, checked against
// openssl) and the remote-seal login and signing paths that need no service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"
#include "logapi.h"
#include "suite_need.h"

using cloudtest::Certs;
using cloudtest::Manager;
using novaricloud::CPkcs11ColudManager;

namespace {

// The pointer borrows the string's storage, so it is valid only while that string lives. A call
// such as bytes(std::string("1")) works because the temporary lasts until the end of the full
// expression; storing the result of such a call would leave it dangling.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// "PWD" as openssl computes it: key = the first 16 bytes of SHA-1(PIN),
// zero IV, no padding, upper-case hexadecimal.
std::string opensslPwd(const std::string& pin, const std::string& passwordHex)
{
  // openssl's -r puts the digest first on the line, so cut keeps its first 32 hexadecimal digits,
  // which are 16 key bytes. xxd's -c 1000 keeps the output on one line for the lengths used here.
  // Both arguments stand inside single quotes in the shell, so neither may contain one.
  const std::string cmd = "key=$(printf '%s' '" + pin + "' | openssl sha1 -r | cut -c1-32); printf '%s' '" +
                          passwordHex +
                          "' | xxd -r -p | openssl enc -aes-128-cbc -nopad -K $key -iv 00000000000000000000000000000000 "
                          "| xxd -p -c 1000 | tr a-f A-F";
  std::string out = suitetest::runCommand(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The cases cover one block (32 digits), two blocks with mixed-case digits (64 digits) and an
// empty PIN.
TEST(CloudSealPassword, RoundTripMatchesOpenssl)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  SUITE_NEED_PROGRAM("xxd", "xxd");
  CPkcs11ColudManager mgr;
  struct Case {
    std::string pin, password;
  } cases[] = {
    {"1234", std::string("00112233445566778899aabbccddeeff")},
    {"qwerty-pin", std::string("0123456789abcdef0123456789ABCDEFfedcba9876543210FEDCBA9876543210")},
    {"", std::string(64, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    const std::string pwd = mgr.getSealPasswordEncrypted(bytes(c.pin), c.pin.size(), c.password);
    // Without padding the length is kept: 32 digits become 16 bytes, encrypt to 16 bytes and are
    // written as 32 digits again.
    ASSERT_EQ(pwd.size(), c.password.size());
    EXPECT_EQ(pwd, opensslPwd(c.pin, c.password));
    std::string back;
    ASSERT_TRUE(mgr.getSealPassword(bytes(c.pin), c.pin.size(), pwd, back));
    // Decryption writes upper-case digits whatever case went in, so "aabb" comes back as "AABB"
    // and the expectation has to be raised first.
    std::string upper = c.password;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(back, upper);
    // Another PIN is not detected here: it yields another password.
    std::string other;
    ASSERT_TRUE(mgr.getSealPassword(bytes(std::string("x")), 1, pwd, other));
    EXPECT_NE(other, upper);
    EXPECT_EQ(other.size(), upper.size());
  }
}

TEST(CloudSealPassword, MalformedValues)
{
  CPkcs11ColudManager mgr;
  // The preset text shows that a successful call with no whole block clears the output instead of
  // leaving it alone. 40 digits are 20 bytes, which is not a multiple of 16.
  std::string out = "unchanged";
  // 40 digits: not whole blocks, decrypts to nothing.
  ASSERT_TRUE(mgr.getSealPassword(bytes(std::string("1")), 1, std::string(40, 'A'), out));
  EXPECT_EQ(out, "");
  // Empty input, non-hexadecimal characters and oversized values must be refused. 514 digits are
  // 257 bytes, one more than the longest accepted value.
  const std::string bad[] = {"", "zz", "0G", std::string(514, 'A'), std::string(10000, '0')};
  for (const std::string& pwd : bad) {
    SCOPED_TRACE(pwd.substr(0, 8));
    EXPECT_FALSE(mgr.getSealPassword(bytes(std::string("1")), 1, pwd, out));
  }
  // Exactly 256 bytes still decrypt.
  std::string longest;
  ASSERT_TRUE(mgr.getSealPassword(bytes(std::string("1")), 1, std::string(512, '5'), longest));
  EXPECT_EQ(longest.size(), 512u);
  // Encryption has no status to return, so unreadable input shows as an empty string.
  EXPECT_EQ(mgr.getSealPasswordEncrypted(bytes(std::string("1")), 1, "zz"), "");
}

// The card log of the test, without time and process columns.
class SealLog : public ::testing::Test {
protected:
  void SetUp() override
  {
    path = dir.file("card.log");
    ASSERT_EQ(logAddFileLog(path.c_str()), 0);
  }
  // gtest runs TearDown before it destroys the fixture, so the file log is dropped while the
  // scratch directory still exists.
  void TearDown() override { logDelFileLog(); }
  std::string text() { return suitetest::readFile<std::string>(path); }
  suitetest::ScratchDir dir;
  std::string path;
};

TEST_F(SealLog, UnreadablePwdIsLoggedByLengthOnly)
{
  CPkcs11ColudManager mgr;
  std::string out;
  // The length is even and the first 16 characters are valid digits, so only the tail makes it
  // unreadable. Searching the log for the leading "DEADBEEF" also catches a partly printed value.
  const std::string secret = "DEADBEEFCAFE0123NOTHEX";
  ASSERT_FALSE(mgr.getSealPassword(bytes(std::string("1")), 1, secret, out));
  const std::string log = text();
  EXPECT_NE(log.find("Hex to binary conversion error"), std::string::npos) << log;
  EXPECT_EQ(log.find("DEADBEEF"), std::string::npos) << log;
}

TEST_F(SealLog, SealLoginWithoutServiceKeepsSecretsOutOfTheLog)
{
  const std::string pin = "4321";
  const std::string password = "00112233445566778899aabbccddeeff";
  // A separate manager makes the PWD, because the configuration of the manager under test must
  // already contain it.
  CPkcs11ColudManager enc;
  const std::string pwd = enc.getSealPasswordEncrypted(bytes(pin), pin.size(), password);
  Manager m(cloudtest::commonSection() + cloudtest::sealToken("seal-a", Certs::get().rsaB64, pwd));
  const CK_SESSION_HANDLE a = m.open(2);
  const CK_SESSION_HANDLE b = m.open(2, true);
  // No client: the login succeeds without a service session.
  ASSERT_EQ(m.login(a, pin), CKR_OK);
  // Logging in on one session reaches both sessions of the slot, and each holds the decrypted seal
  // password, not the PIN that was typed.
  EXPECT_EQ(m.mgr.sessions[a].pin, password);
  EXPECT_EQ(m.mgr.sessions[b].pin, password);
  EXPECT_EQ(m.mgr.sessions[a].userType, CKU_USER);
  EXPECT_EQ(m.state(b), CKS_RW_USER_FUNCTIONS);
  EXPECT_TRUE(m.mgr.getSlot(2)->sessionId.empty());
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  // signInit succeeds without a client; the missing connection only shows when sign is called.
  ASSERT_EQ(m.mgr.signInit(a, &mech, 1), CKR_OK);
  unsigned char data[3] = {1, 2, 3}, sig[512];
  CK_ULONG len = sizeof sig;
  EXPECT_EQ(m.mgr.sign(a, data, 3, sig, &len), CKR_GENERAL_ERROR);
  const std::string log = text();
  // Finding this message proves that the log was really captured, so the two absence checks below
  // cannot pass on an empty file.
  EXPECT_NE(log.find("sealServer invalid connection"), std::string::npos);
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find(pwd), std::string::npos);
  // A "PWD" that is not hexadecimal fails the login and leaves the sessions.
  Manager bad(cloudtest::commonSection() + cloudtest::sealToken("seal-b", Certs::get().rsaB64, "NOTHEX"));
  const CK_SESSION_HANDLE c = bad.open(2);
  EXPECT_EQ(bad.login(c, pin), CKR_GENERAL_ERROR);
  EXPECT_EQ(bad.state(c), CKS_RO_PUBLIC_SESSION);
}

TEST(CloudSealLogin, NoRightsPinAndWrongTokenKind)
{
  Manager m(cloudtest::commonSection() + cloudtest::sealToken("seal-a", Certs::get().rsaB64, std::string(32, '0')));
  const CK_SESSION_HANDLE h = m.open(2);
  EXPECT_EQ(m.login(h, "x", CKU_SO), CKR_USER_TYPE_INVALID);
  // A null PIN of length 0 is accepted here, and the session records it in pinState.
  EXPECT_EQ(m.mgr.sealLogin(h, CKU_USER, nullptr, 0), CKR_OK);
  EXPECT_EQ(m.mgr.sessions[h].pinState, 1u);
  // The remote-signing login refuses a seal token and the other way round.
  EXPECT_EQ(m.mgr.signLogin(h, CKU_USER, nullptr, 0), CKR_SESSION_HANDLE_INVALID);
  Manager s(cloudtest::commonSection() + cloudtest::signToken("dev-a", Certs::get().rsaB64));
  const CK_SESSION_HANDLE t = s.open(2);
  EXPECT_EQ(s.mgr.sealLogin(t, CKU_USER, nullptr, 0), CKR_SESSION_HANDLE_INVALID);
}

}  // namespace
