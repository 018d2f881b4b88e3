// Remote-signing and remote-seal logins and signatures through the real SOAP
// clients over TLS, against the service double in a process of its own;
// signatures are checked with openssl.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include <stdsoap2.h>

#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"
#include "libut/SystemRoot.h"
#include "logapi.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"

using cloudtest::Certs;
using cloudtest::Manager;

#ifdef CLOUD_SERVICE_DOUBLE

namespace {

// The token's certificate is the double's own: it signs with that key.
struct Keys {
  std::string tokenB64;
  std::string tokenCert;
  std::string root;
  static const Keys& get()
  {
    static Keys* k = new Keys();
    return *k;
  }

private:
  Keys()
  {
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    EXPECT_TRUE(pki.ok);
    tokenCert = pki.file("srv-rsa.pem");
    root = pki.file("root.pem");
    tokenB64 = suitetest::runCommand("openssl base64 -A -in '" + pki.file("srv-rsa.der") + "'");
    while (!tokenB64.empty() && tokenB64.back() == '\n') tokenB64.pop_back();
  }
};

// One run of the double; stopped when the object ends.
class Double {
public:
  explicit Double(std::vector<std::string> args) : service((args.push_back("--count"), args.push_back("200"), args))
  {
    EXPECT_NE(service.port, 0) << "the double did not start";
  }
  // Request lines of the double that contain `what`.
  int count(const std::string& what) const
  {
    int n = 0;
    for (const std::string& line : service.lines("")) n += line.find(what) != std::string::npos;
    return n;
  }
  std::string log() const { return suitetest::readFile<std::string>(service.log); }
  std::string url(const char* path) const { return service.url(path + 1); }

  CloudServiceDouble service;
  suitetest::ScratchDir dir;
};

std::string tlsSection(const Double& d, const char* table, const char* path)
{
  return std::string("[") + table + "]\nURL = \"" + d.url(path) + "\"\nTLS_CERT = \"" + Keys::get().root +
         "\"\n";
}

std::string signConfig(const Double& d, const std::string& devId)
{
  return "[KarvenCloud]\nNO_NET = 1\n" + tlsSection(d, "tolvo", "/sign") +
         cloudtest::signToken(devId, Keys::get().tokenB64);
}

CK_RV loginWith(Manager& m, CK_SESSION_HANDLE h, const std::string& pin) { return m.login(h, pin); }

// openssl verifies `sig` as the PKCS#1 v1.5 signature of `data` by the key
// of the certificate file `cert`.
void expectOpensslVerifies(const suitetest::ScratchDir& dir, const std::string& cert,
                           const std::vector<unsigned char>& data, const std::vector<unsigned char>& sig)
{
  suitetest::writeFile(dir.file("sig.bin"), suitetest::Bytes(sig.begin(), sig.end()));
  suitetest::writeFile(dir.file("data.bin"), suitetest::Bytes(data.begin(), data.end()));
  std::string out;
  EXPECT_TRUE(suitetest::run(dir,
                             "openssl x509 -in '" + cert +
                               "' -pubkey -noout > pub.pem && openssl pkeyutl -verify -pubin -inkey pub.pem -pkeyopt "
                               "rsa_padding_mode:pkcs1 -in data.bin -sigfile sig.bin",
                             out))
    << out;
}

TEST(CloudSignLogin, OutcomesOfTheAcceptanceWait)
{
  struct Case {
    const char* name;
    const char* devId;
    std::vector<std::string> args;
    long waitLimit;
    long interval;
    CK_RV rv;
    int polls;
    unsigned pinState;
    int lastError;
  } cases[] = {
    {"OpenAtOnce", "accept", {"--polls", "1"}, 120, 0, CKR_OK, 1, 1, 0},
    {"OpenAfterTwoPolls", "accept", {"--polls", "3"}, 120, 0, CKR_OK, 3, 1, 0},
    {"Rejected", "reject", {}, 120, 0, CKR_FUNCTION_CANCELED, 1, 0, 0},
    {"TimedOut", "timeout", {}, 120, 0, CKR_FUNCTION_CANCELED, 1, 0, 0},
    {"WrongPin", "accept", {"--pin", "9999"}, 120, 0, CKR_PIN_INCORRECT, 1, 2, 0},
    // A session state the module does not know is no answer about the PIN.
    {"ErrorState", "other", {}, 120, 0, CKR_FUNCTION_FAILED, 1, 0, 0},
    {"WaitLimit", "accept", {"--polls", "1000"}, 24, 0, CKR_FUNCTION_CANCELED, 24, 0, 0},
    // Each pause counts against the limit: 3 seconds at 1-second pauses.
    {"WaitLimitCountsThePauses", "accept", {"--polls", "1000"}, 3, 1, CKR_FUNCTION_CANCELED, 3, 0, 0},
    {"WrongKeyPassword", "fault:e=WRONG_KEY_PSWD/bad", {}, 120, 0, CKR_PIN_INCORRECT, 0, 2, 0},
    // The service's refusal for another reason than the PIN.
    {"AccountFault", "fault:e=ACCOUNT_NOT_FOUND/none", {}, 120, 0, CKR_GENERAL_ERROR, 0, 0, 30},
    {"FaultWithoutDetail", "nodetail", {}, 120, 0, CKR_DEVICE_ERROR, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Double d(c.args);
    Manager m(signConfig(d, c.devId));
    ASSERT_TRUE(m.mgr.signServer) << "no client";
    m.mgr.sessionWaitLimit = c.waitLimit;
    m.mgr.sessionPollInterval = c.interval;
    const CK_SESSION_HANDLE h = m.open(2);
    const CK_SESSION_HANDLE other = m.open(2, true);
    EXPECT_EQ(loginWith(m, h, "1234"), c.rv);
    EXPECT_EQ(d.count("REQUEST openSignSession"), 1);
    EXPECT_EQ(d.count("REQUEST getSignSession"), c.polls);
    EXPECT_EQ(m.mgr.sessions[h].pinState, c.pinState);
    EXPECT_EQ(m.mgr.sessions[other].pinState, c.pinState);
    EXPECT_EQ(m.mgr.getLastError(), c.lastError);
    auto slot = m.mgr.getSlot(2);
    if (c.rv == CKR_OK) {
      EXPECT_EQ(slot->sessionId, "hsm-int-accept");
      EXPECT_EQ(slot->maxInactivity, 300);
      EXPECT_EQ(m.state(other), CKS_RW_USER_FUNCTIONS);
      EXPECT_EQ(m.mgr.sessions[h].userType, CKU_USER);
    } else {
      EXPECT_TRUE(slot->sessionId.empty());
      EXPECT_EQ(m.state(other), CKS_RW_PUBLIC_SESSION);
    }
    EXPECT_EQ(m.mgr.lastSignPin, c.rv == CKR_OK ? "1234" : "");
  }
}

// Whether the PIN's text is anywhere in the signing client's runtime buffers
// (the request as sent stays there where no answer overwrote it).
bool runtimeHolds(const novaricloud::CPkcs11ColudManager& mgr, const std::string& pin)
{
  const soap* s = mgr.signServer ? mgr.signServer->getRuntime() : nullptr;
  if (!s) return false;
  for (const auto& area : {std::string(s->buf, sizeof s->buf), std::string(s->msgbuf, sizeof s->msgbuf),
                           std::string(s->tmpbuf, sizeof s->tmpbuf)})
    if (area.find(pin) != std::string::npos) return true;
  return false;
}

// A service that is not there is no answer about the PIN: a connection
// refused, a service that takes the connection and never answers the
// ClientHello, a request never answered are device errors, never
// CKR_PIN_INCORRECT, and the sessions stay as they were. Only the service's
// own answer that the PIN is wrong is CKR_PIN_INCORRECT. No copy of the PIN
// stays in the client's buffers after any of them.
TEST(CloudSignLogin, ServiceFaultsAreDeviceErrorsAndLeaveNoPinBehind)
{
  enum Where { Refused, StalledHandshake, Silent, WrongPin };
  struct Case {
    const char* name;
    Where where;
    CK_RV rv;
    unsigned pinState;
  } cases[] = {
    {"RefusedConnection", Refused, CKR_DEVICE_ERROR, 0},
    {"HandshakeNeverCompletes", StalledHandshake, CKR_DEVICE_ERROR, 0},
    {"RequestNeverAnswered", Silent, CKR_DEVICE_ERROR, 0},
    {"WrongPin", WrongPin, CKR_PIN_INCORRECT, 2},
  };
  const std::string pin = "731946";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The double serves the silent and the wrong-PIN cases; the others go to
    // a loopback port that is closed, or open and never read.
    Double d(c.where == WrongPin ? std::vector<std::string>{"--pin", "9999"} : std::vector<std::string>{});
    uint16_t port = 0;
    std::unique_ptr<tlspeer::Socket> listener(new tlspeer::Socket(tlspeer::Socket::listenLoopback(port)));
    if (c.where == Refused) listener.reset();
    std::string text = signConfig(d, c.where == Silent ? "silent" : "accept");
    if (c.where == Refused || c.where == StalledHandshake) {
      const std::string url = d.url("/sign");
      text.replace(text.find(url), url.size(), "https://localhost:" + std::to_string(port) + "/sign");
    }
    Manager m(text);
    ASSERT_TRUE(m.mgr.signServer) << "no client";
    m.mgr.signServer->setTimeouts(2, 2);
    m.mgr.sessionPollInterval = 0;
    const CK_SESSION_HANDLE h = m.open(2);
    EXPECT_EQ(loginWith(m, h, pin), c.rv);
    EXPECT_EQ(m.mgr.sessions[h].pinState, c.pinState);
    EXPECT_EQ(m.state(h), CKS_RO_PUBLIC_SESSION);
    EXPECT_TRUE(m.mgr.getSlot(2)->sessionId.empty());
    EXPECT_EQ(m.mgr.lastSignPin, "");
    EXPECT_FALSE(runtimeHolds(m.mgr, pin));
  }
}

TEST(CloudSignLogin, SessionIdsAreMaskedInTheLog)
{
  suitetest::ScratchDir logDir;
  const std::string logPath = logDir.file("card.log");
  ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
  {
    Double d({"--polls", "1"});
    Manager m(signConfig(d, "accept"));
    m.mgr.sessionPollInterval = 0;
    const CK_SESSION_HANDLE h = m.open(2);
    ASSERT_EQ(loginWith(m, h, "secret-pin"), CKR_OK);
    CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);
    std::vector<unsigned char> data(51, 1), sig(512);
    CK_ULONG len = sig.size();
    ASSERT_EQ(m.mgr.sign(h, data.data(), data.size(), sig.data(), &len), CKR_OK);
  }
  logDelFileLog();
  const std::string log = suitetest::readFile<std::string>(logPath);
  EXPECT_NE(log.find("New session ID: hs**pt"), std::string::npos) << log;
  EXPECT_EQ(log.find("hsm-int-accept"), std::string::npos);
  EXPECT_EQ(log.find("int-accept"), std::string::npos);
  EXPECT_EQ(log.find("secret-pin"), std::string::npos);
}

TEST(CloudSignLogin, ClientsAndTlsContextOutliveReloads)
{
  Double d({"--polls", "1"});
  Manager m(signConfig(d, "accept"));
  MRVctx* const ctx = m.mgr.signTlsCtx;
  const connector::TolvoServiceManager* const client = m.mgr.signServer.get();
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(client, nullptr);
  // Another TLS root and address in the file: what was built stays in use.
  std::string text = signConfig(d, "accept");
  text.replace(text.find("TLS_CERT = \""), 12, "TLS_CERT = \"/nonexistent");
  text.replace(text.find("https://localhost"), 17, "https://elsewhere");
  suitetest::writeFile(m.path, text);
  ASSERT_TRUE(m.relist());
  EXPECT_EQ(m.mgr.signTlsCtx, ctx);
  EXPECT_EQ(m.mgr.signServer.get(), client);
  m.mgr.sessionPollInterval = 0;
  EXPECT_EQ(loginWith(m, m.open(2), "1234"), CKR_OK);
  // The proxy set at run time reaches the client.
  ASSERT_EQ(m.mgr.SetRemoteProxy("proxy.local", 11, 3128, nullptr, 0, nullptr, 0), CKR_OK);
  EXPECT_EQ(m.mgr.signServer->getProxyHost(), "proxy.local");
  EXPECT_EQ(m.mgr.signServer->getProxyPort(), 3128);
  // A refused setting clears the proxy in the client as in the manager, so
  // that no call goes on through the old one.
  EXPECT_EQ(m.mgr.SetRemoteProxy("proxy.local", 11, 0, nullptr, 0, nullptr, 0), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(m.mgr.proxy.host, "");
  EXPECT_EQ(m.mgr.signServer->getProxyHost(), "");
  EXPECT_EQ(m.mgr.signServer->getProxyPort(), 0);
}

TEST(CloudSignLogin, NoRightsPinsMakeNoServiceCall)
{
  Double d({});
  Manager m(signConfig(d, "accept"));
  for (const std::string pin : {"", "274905"}) {
    const CK_SESSION_HANDLE h = m.open(2);
    ASSERT_EQ(loginWith(m, h, pin), CKR_OK);
    EXPECT_EQ(m.state(h), CKS_RO_USER_FUNCTIONS);
    // Signing rights are missing: there is no service session to sign in.
    CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);
    unsigned char data[4] = {1, 2, 3, 4}, sig[512];
    CK_ULONG len = sizeof sig;
    EXPECT_EQ(m.mgr.sign(h, data, 4, sig, &len), CKR_TOKEN_NOT_PRESENT);
  }
  EXPECT_EQ(d.count("REQUEST"), 0) << d.log();
}

TEST(CloudSignLogin, ValidSessionIsReusedAndAnotherPinReplacesIt)
{
  Double d({"--polls", "1"});
  Manager m(signConfig(d, "accept"));
  m.mgr.sessionPollInterval = 0;
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK);
  // The service reports the session open under its id: the next login with
  // the same PIN asks nobody.
  auto slot = m.mgr.getSlot(2);
  slot->sessionId = "int-accept";
  slot->validTo = time(nullptr) + 3600;
  ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK);
  EXPECT_EQ(d.count("REQUEST openSignSession"), 1);
  EXPECT_EQ(slot->sessionId, "hsm-int-accept");

  // Another PIN: the old service session is closed first.
  ASSERT_EQ(loginWith(m, h, "5678"), CKR_OK);
  EXPECT_EQ(d.count("REQUEST closeSignSession sessionHsmId=hsm-int-accept"), 1);
  EXPECT_EQ(d.count("REQUEST openSignSession"), 2);
  EXPECT_EQ(m.mgr.lastSignPin, "5678");
  EXPECT_FALSE(m.mgr.forceSignLogout);
}

// The service states how long its session stays valid (validUntil, seconds
// since 1970): a second login with the same PIN reuses the session while it
// is valid and opens a new one once it is past.
TEST(CloudSignLogin, ServiceValidityDecidesReuse)
{
  struct Case {
    const char* name;
    long validSeconds;
    bool reused;
  } cases[] = {
    {"ValidForAnHour", 3600, true},
    {"PastAMinuteAgo", -60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Double d({"--polls", "1", "--valid", std::to_string(c.validSeconds)});
    Manager m(signConfig(d, "accept"));
    m.mgr.sessionPollInterval = 0;
    const CK_SESSION_HANDLE h = m.open(2);
    const time_t before = time(nullptr);
    ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK) << d.log();
    const time_t after = time(nullptr);
    auto slot = m.mgr.getSlot(2);
    EXPECT_GE(slot->validTo, before + c.validSeconds);
    EXPECT_LE(slot->validTo, after + c.validSeconds);
    ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK) << d.log();
    EXPECT_EQ(d.count("REQUEST openSignSession"), c.reused ? 1 : 2) << d.log();
    // A valid session is confirmed at the service under its HSM id.
    EXPECT_EQ(d.count("REQUEST getSignSession sessionId=hsm-int-accept"), c.reused ? 1 : 0) << d.log();
    EXPECT_EQ(slot->sessionId, "hsm-int-accept");
  }
}

TEST(CloudSignLogin, ValidityChecksBeforeAnyServiceCall)
{
  Double d({});
  Manager m(signConfig(d, "accept"));
  auto slot = m.mgr.getSlot(2);
  struct Case {
    const char* name;
    const char* sessionId;
    const char* pin;
    int maxInactivity;
    long validToFromNow;
  } cases[] = {
    {"NoSession", "", "1", 300, 100},
    {"OtherPin", "int-accept", "2", 300, 100},
    {"NoTtl", "int-accept", "1", 0, 100},
    {"ExpiredOneSecondAgo", "int-accept", "1", 300, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slot->sessionId = c.sessionId;
    slot->sessionPin = "1";
    slot->maxInactivity = c.maxInactivity;
    slot->validTo = time(nullptr) + c.validToFromNow;
    EXPECT_FALSE(m.mgr.hasValidSession(*slot, c.pin));
  }
  EXPECT_EQ(d.count("REQUEST"), 0);
}

TEST(CloudSign, TwoCallsDeliverOneSignatureThatOpensslVerifies)
{
  const Keys& k = Keys::get();
  Double d({"--polls", "1"});
  Manager m(signConfig(d, "accept"));
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK) << d.log();
  CK_MECHANISM bad{CKM_SHA256_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(m.mgr.signInit(h, &bad, 1), CKR_MECHANISM_INVALID);
  CK_MECHANISM ec{CKM_ECDSA, nullptr, 0};
  EXPECT_EQ(m.mgr.signInit(h, &ec, 1), CKR_MECHANISM_INVALID);
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);

  // DigestInfo of SHA-256 over "abc".
  std::string dinfo = "3031300d060960864801650304020105000420" +
                      suitetest::runCommand("printf abc | openssl dgst -sha256 -r | cut -c1-64");
  while (!dinfo.empty() && dinfo.back() == '\n') dinfo.pop_back();
  std::vector<unsigned char> data;
  for (size_t i = 0; i + 1 < dinfo.size(); i += 2) data.push_back(std::stoi(dinfo.substr(i, 2), nullptr, 16));
  ASSERT_EQ(data.size(), 51u);

  // The length query and a buffer too small are answered from the key: the
  // service signs once, for the call that brings the room.
  CK_ULONG len = 0;
  ASSERT_EQ(m.mgr.sign(h, data.data(), data.size(), nullptr, &len), CKR_OK);
  EXPECT_EQ(len, 256u);
  std::vector<unsigned char> sig(len + 8);
  CK_ULONG shortLen = len - 1;
  EXPECT_EQ(m.mgr.sign(h, data.data(), data.size(), sig.data(), &shortLen), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(shortLen, len);
  EXPECT_EQ(d.count("REQUEST signNoVerify"), 0);
  CK_ULONG big = sig.size();
  ASSERT_EQ(m.mgr.sign(h, data.data(), data.size(), sig.data(), &big), CKR_OK);
  EXPECT_EQ(big, len);
  EXPECT_EQ(d.count("REQUEST signNoVerify"), 1);
  EXPECT_GT(m.mgr.getSlot(2)->inactivityExpiry, time(nullptr));
  sig.resize(big);
  expectOpensslVerifies(d.dir, k.tokenCert, data, sig);
}

// Where the slot does not know its key's signature length, the length query
// has the service sign and keeps the signature for the call that brings the
// buffer: only for the same data; other data are signed anew.
TEST(CloudSign, KeptSignatureGoesToItsOwnDataOnly)
{
  const Keys& k = Keys::get();
  Double d({"--polls", "1"});
  Manager m(signConfig(d, "accept"));
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK) << d.log();
  m.mgr.getSlot(2)->certInfo.signatureLength = 0;
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);
  std::vector<unsigned char> first(51, 0x11), second(51, 0x22), sig(512);
  CK_ULONG len = 0;
  ASSERT_EQ(m.mgr.sign(h, first.data(), first.size(), nullptr, &len), CKR_OK);
  EXPECT_EQ(len, 256u);
  EXPECT_EQ(d.count("REQUEST signNoVerify"), 1);
  len = sig.size();
  ASSERT_EQ(m.mgr.sign(h, second.data(), second.size(), sig.data(), &len), CKR_OK);
  EXPECT_EQ(d.count("REQUEST signNoVerify"), 2) << "the signature kept for other data was delivered";
  sig.resize(len);
  expectOpensslVerifies(d.dir, k.tokenCert, second, sig);
}

TEST(CloudSign, FailedSignatureDropsTheServiceSession)
{
  Double d({"--polls", "1"});
  Manager m(signConfig(d, "accept"));
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(loginWith(m, h, "1234"), CKR_OK);
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);
  auto slot = m.mgr.getSlot(2);
  slot->sessionId = "fault:e=SIGN_ERROR/failed";
  unsigned char data[4] = {1, 2, 3, 4}, sig[512];
  CK_ULONG len = sizeof sig;
  EXPECT_EQ(m.mgr.sign(h, data, 4, sig, &len), CKR_TOKEN_NOT_PRESENT);
  EXPECT_TRUE(slot->sessionId.empty());
  EXPECT_EQ(slot->maxInactivity, 0);
  // The PKCS#11 login stays; the next signature needs a new login.
  EXPECT_EQ(m.mgr.sessions[h].userType, CKU_USER);
  len = sizeof sig;
  EXPECT_EQ(m.mgr.sign(h, data, 4, sig, &len), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(d.count("REQUEST signNoVerify"), 1);
}

// ---- remote seal --------------------------------------------------------------------

struct SealSetup {
  std::string pin = "2468";
  std::string password = "00112233445566778899AABBCCDDEEFF";
  std::string lower = "00112233445566778899aabbccddeeff";
  std::string token = "c2VhbC10b2tlbg==";  // "seal-token"
  std::string tokenHex = "7365616c2d746f6b656e";
  suitetest::ScratchDir folder;

  // `inFolder`: the token is read from a file in `folder`, else from the
  // store's shared memory (no AUTH_TOKEN_FOLDER).
  std::string config(const Double& d, const std::string& keyId, bool withToken = true, bool inFolder = true)
  {
    if (withToken && inFolder) {
      suitetest::writeFile(folder.file("NovariCloudShered"), token);
      chmod(folder.file("NovariCloudShered").c_str(), 0600);
    }
    novaricloud::CPkcs11ColudManager enc;
    const std::string pwd =
      enc.getSealPasswordEncrypted(reinterpret_cast<const unsigned char*>(pin.data()), pin.size(), password);
    return "[KarvenCloud]\nNO_NET = 1\n" + tlsSection(d, "vardo", "/seal") +
           cloudtest::sealToken(keyId, Keys::get().tokenB64, pwd, inFolder ? folder.path() : std::string());
  }
};

TEST(CloudSeal, LoginOpensOneSessionWithPasswordAndToken)
{
  SealSetup s;
  Double d({"--password", s.lower, "--token", s.tokenHex});
  Manager m(s.config(d, "key1"));
  ASSERT_TRUE(m.mgr.sealServer) << "no client";
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.login(h, s.pin), CKR_OK);
  EXPECT_EQ(m.mgr.getSlot(2)->sessionId, "sess-key1");
  EXPECT_EQ(m.mgr.sessions[h].pin, s.lower);
  EXPECT_EQ(d.count("REQUEST CSCreateSignSession keyId=key1 password=" + s.lower + " token=" + s.tokenHex), 1)
    << d.log();
  // A session already open: no further service call.
  const CK_SESSION_HANDLE h2 = m.open(2);
  ASSERT_EQ(m.login(h2, s.pin), CKR_OK);
  EXPECT_EQ(d.count("REQUEST CSCreateSignSession"), 1);

  // The seal signature carries the password and the description once.
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);
  ASSERT_EQ(m.find(h).size(), 3u);
  const char desc[] = "opis";
  CK_ATTRIBUTE a{CKA_KARVEN_OBJECT_DESCRIPTION, const_cast<char*>(desc), 4};
  ASSERT_EQ(m.mgr.SetAttributeValue(h, 1, &a, 1), CKR_OK);
  std::vector<unsigned char> dinfo(51, 0x11), sig(512);
  CK_ULONG len = sig.size();
  ASSERT_EQ(m.mgr.sign(h, dinfo.data(), dinfo.size(), sig.data(), &len), CKR_OK);
  EXPECT_EQ(len, 256u);
  EXPECT_EQ(d.count("REQUEST CSSignDigest sessionId=sess-key1 password=" + s.lower + " description=opis"), 1)
    << d.log();
  EXPECT_TRUE(m.mgr.sessions[h].description.empty());
}

TEST(CloudSeal, PwdOfPartialBlocksOpensWithTheKeyIdAlone)
{
  SealSetup s;
  Double d({});
  std::string text = s.config(d, "key1");
  // 40 digits: not whole AES blocks, so the password is empty.
  const size_t at = text.find("PWD = \"") + 7;
  text.replace(at, text.find('"', at) - at, std::string(40, 'A'));
  Manager m(text);
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.login(h, s.pin), CKR_OK);
  EXPECT_EQ(d.count("REQUEST CSCreateSignSession keyId=key1 password=- token=-"), 1) << d.log();
  EXPECT_TRUE(m.mgr.sessions[h].pin.empty());
}

TEST(CloudSeal, RefusedSessionCloseStillDropsTheId)
{
  SealSetup s;
  Double d({});
  Manager m(s.config(d, "key1"));
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.login(h, s.pin), CKR_OK);
  m.mgr.getSlot(2)->sessionId = "fault:KeyError/no";
  EXPECT_FALSE(m.mgr.closeSlotServerSession(2));
  EXPECT_TRUE(m.mgr.getSlot(2)->sessionId.empty());
  EXPECT_EQ(d.count("REQUEST CSCloseSignSession"), 1) << d.log();
  // Logging out closes the session at the service and logs every session out.
  ASSERT_EQ(m.login(h, s.pin), CKR_OK);
  EXPECT_EQ(m.mgr.getSlot(2)->sessionId, "sess-key1");
  EXPECT_EQ(m.mgr.logout(h), CKR_OK);
  EXPECT_EQ(d.count("REQUEST CSCloseSignSession sessionId=sess-key1"), 1) << d.log();
  EXPECT_EQ(m.state(h), CKS_RO_PUBLIC_SESSION);
}

TEST(CloudSeal, Failures)
{
  struct Case {
    const char* name;
    bool withToken;
    const char* pin;
    int lastError;
  } cases[] = {
    {"NoAuthToken", false, "2468", 10},
    {"WrongPin", true, "1111", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealSetup s;
    Double d({"--password", s.lower});
    Manager m(s.config(d, "key1", c.withToken));
    const CK_SESSION_HANDLE h = m.open(2, true);
    EXPECT_EQ(m.login(h, c.pin), CKR_GENERAL_ERROR);
    EXPECT_EQ(m.mgr.getLastError(), c.lastError);
    EXPECT_EQ(m.mgr.sessions[h].pinState, 2u);
    EXPECT_EQ(m.state(h), CKS_RW_PUBLIC_SESSION);
    EXPECT_TRUE(m.mgr.getSlot(2)->sessionId.empty());
  }
}

// The seal service not there: a refused connection and a service that takes
// the connection and never answers the ClientHello are device errors; the
// session stays as it was and the client's buffers hold no password.
TEST(CloudSeal, ServiceNotAnsweringIsADeviceError)
{
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "HandshakeNeverCompletes" : "RefusedConnection");
    SealSetup s;
    Double d({});
    uint16_t port = 0;
    std::unique_ptr<tlspeer::Socket> listener(new tlspeer::Socket(tlspeer::Socket::listenLoopback(port)));
    if (!listening) listener.reset();
    std::string text = s.config(d, "key1");
    const std::string url = d.url("/seal");
    text.replace(text.find(url), url.size(), "https://localhost:" + std::to_string(port) + "/seal");
    Manager m(text);
    ASSERT_TRUE(m.mgr.sealServer) << "no client";
    m.mgr.sealServer->setTimeouts(2, 2);
    const CK_SESSION_HANDLE h = m.open(2, true);
    EXPECT_EQ(m.login(h, s.pin), CKR_DEVICE_ERROR);
    EXPECT_EQ(m.mgr.sessions[h].pinState, 0u);
    EXPECT_EQ(m.state(h), CKS_RW_PUBLIC_SESSION);
    EXPECT_TRUE(m.mgr.getSlot(2)->sessionId.empty());
    const soap* runtime = m.mgr.sealServer->getRuntime();
    EXPECT_EQ(std::string(runtime->buf, sizeof runtime->buf).find(s.lower), std::string::npos);
  }
}

// Storage of a string that held a secret, kept to read it after the use ends.
struct HeldStorage {
  const std::string* owner;
  const char* bytes;
  size_t capacity;
  explicit HeldStorage(const std::string& s) : owner(&s), bytes(s.data()), capacity(s.capacity()) {}
  // Whether the string still owns the buffer and every byte of it is zero.
  bool wiped() const
  {
    if (owner->data() != bytes) return false;
    for (size_t i = 0; i < capacity; ++i)
      if (bytes[i] != 0) return false;
    return true;
  }
};

// Where a login's use of the seal password ends, the copies of it in the
// open sessions and in the slot are overwritten in their own buffers: when
// the user logs out, and when a later login fails (the sessions turn public).
TEST(CloudSeal, PasswordCopiesAreOverwrittenWhereTheLoginEnds)
{
  const struct {
    const char* name;
    bool logout;  // else a later login with a wrong PIN
  } cases[] = {
    {"LoggedOut", true},
    {"LaterLoginFailed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SealSetup s;
    Double d({"--password", s.lower, "--token", s.tokenHex});
    Manager m(s.config(d, "key1"));
    const CK_SESSION_HANDLE h = m.open(2);
    const CK_SESSION_HANDLE other = m.open(2);
    ASSERT_EQ(m.login(h, s.pin), CKR_OK);
    ASSERT_EQ(m.mgr.sessions[other].pin, s.lower);
    ASSERT_EQ(m.mgr.getSlot(2)->sessionPin, s.lower);
    const HeldStorage own(m.mgr.sessions[h].pin), second(m.mgr.sessions[other].pin),
      slot(m.mgr.getSlot(2)->sessionPin);
    if (c.logout) {
      ASSERT_EQ(m.mgr.logout(h), CKR_OK);
    } else {
      // The service session is gone, so that the next login asks again.
      m.mgr.getSlot(2)->sessionId.clear();
      ASSERT_EQ(m.login(other, "1111"), CKR_GENERAL_ERROR);
    }
    ASSERT_EQ(m.state(h), CKS_RO_PUBLIC_SESSION);
    EXPECT_TRUE(own.wiped());
    EXPECT_TRUE(second.wiped());
    EXPECT_TRUE(slot.wiped());
  }
}

TEST(CloudSeal, SignFailuresKeepOrDropTheSession)
{
  struct Case {
    const char* name;
    const char* sessionId;
    int lastError;
    bool kept;
  } cases[] = {
    {"UnqualifiedFaultKeeps", "fault:/no code", 9, true},
    {"WrongPasswordDrops", "fault:WrongPswd/x", 14, false},
    // A code the client's enumeration does not know: still the service's
    // refusal, not a failed call.
    {"UnknownCodeKeeps", "fault:19/brand new", 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealSetup s;
    Double d({});
    Manager m(s.config(d, "key1"));
    const CK_SESSION_HANDLE h = m.open(2);
    ASSERT_EQ(m.login(h, s.pin), CKR_OK);
    m.mgr.getSlot(2)->sessionId = c.sessionId;
    CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(m.mgr.signInit(h, &mech, 1), CKR_OK);
    unsigned char data[20] = {}, sig[512];
    CK_ULONG len = sizeof sig;
    EXPECT_EQ(m.mgr.sign(h, data, sizeof data, sig, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(m.mgr.getLastError(), c.lastError);
    EXPECT_EQ(m.mgr.getSlot(2)->sessionId, c.kept ? c.sessionId : "");
  }
}

// A seal fault with a code outside the service's enumeration, as the client
// reads it over TLS from the double: the code and message in the text.
TEST(CloudSeal, UnknownFaultCodeIsReadableWithItsCode)
{
  SealSetup s;
  Double d({});
  Manager m(s.config(d, "key1"));
  ASSERT_TRUE(m.mgr.sealServer) << "no client";
  struct Case {
    const char* sessionId;
    int rc;
    std::string text;
  } cases[] = {
    {"fault:19/brand new", 9, "unknown seal fault code 19: brand new"},
    {"fault:QuotaGone", 9, "unknown seal fault code QuotaGone"},
    {"fault:KeyNotLoaded/not loaded", 27, "not loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessionId);
    std::string password = "00", description, text;
    std::vector<char> signature;
    EXPECT_EQ(m.mgr.sealServer->sign(c.sessionId, &password, std::vector<char>(32, 1), &description, signature, &text),
              c.rc);
    EXPECT_EQ(text, c.text);
  }
}

// The seal token in the store's shared memory, which is one per system (one
// per test tree): CTest runs this test under a lock on its name
// (soapdoubles.cmake). python3 writes the object as the store's writers do:
// 10000 bytes, the token, NULs.
const std::string kSealShm = std::string("/NovariCloudShered") + suiteSystemTag();

TEST(CloudSealSharedMemory, LoginReadsTheTokenFromSharedMemory)
{
  struct Unlink {
    Unlink() { shm_unlink(kSealShm.c_str()); }
    ~Unlink() { shm_unlink(kSealShm.c_str()); }
  } unlinkAround;
  struct Case {
    const char* name;
    int mode;  // of the object python3 writes; 0: no object
    bool opens;
  } cases[] = {
    {"OwnerOnly", 0600, true},
    {"NoObject", 0, false},
    // Another user could have put it there: read as no token.
    {"GroupWritable", 0620, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealSetup s;
    shm_unlink(kSealShm.c_str());
    if (c.mode != 0) {
      std::string out;
      ASSERT_TRUE(suitetest::run(s.folder,
                                 "/usr/bin/python3 -c 'import _posixshmem, os\n"
                                 "fd = _posixshmem.shm_open(\"" + kSealShm + "\", os.O_CREAT | os.O_EXCL | "
                                 "os.O_RDWR, 0o600)\n"
                                 "os.fchmod(fd, " + std::to_string(c.mode) + ")\n"
                                 "os.ftruncate(fd, 10000)\n"
                                 "os.pwrite(fd, b\"" + s.token + "\", 0)\n"
                                 "os.close(fd)'",
                                 out))
        << out;
    }
    Double d({"--password", s.lower, "--token", s.tokenHex});
    Manager m(s.config(d, "key1", true, false));
    ASSERT_TRUE(m.mgr.sealServer) << "no client";
    const CK_SESSION_HANDLE h = m.open(2);
    if (c.opens) {
      ASSERT_EQ(m.login(h, s.pin), CKR_OK);
      EXPECT_EQ(m.mgr.getSlot(2)->sessionId, "sess-key1");
      EXPECT_EQ(d.count("REQUEST CSCreateSignSession keyId=key1 password=" + s.lower + " token=" + s.tokenHex), 1)
        << d.log();
    } else {
      EXPECT_EQ(m.login(h, s.pin), CKR_GENERAL_ERROR);
      EXPECT_EQ(m.mgr.getLastError(), 10);
      EXPECT_TRUE(m.mgr.getSlot(2)->sessionId.empty());
      EXPECT_EQ(d.count("REQUEST CSCreateSignSession"), 0) << d.log();
    }
  }
}

}  // namespace

#endif
