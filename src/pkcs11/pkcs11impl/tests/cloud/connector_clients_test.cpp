// The cloud-service clients over our TLS against the services' double: every
// operation's success, the scripted refusals, what is sent and what is not,
// and failures of the connection.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/pkcs11/pkcs11impl/cloud/sealauthenticationtoken.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"
#include "src/src/net/soapcryptctx.h"

// The clients serve the module alone: these run in the module's build,
// whose transport offers TLS 1.3.
#if defined(CLOUD_SERVICE_DOUBLE) && defined(SUITE_MODULE_BUILD)

namespace {

using connector::SSKeyInfo;
using connector::TolvoOpenSessionInfo;
using connector::TolvoServiceManager;
using connector::TolvoSessionState;
using connector::VardoServiceManager;

// A DER DigestInfo of SHA-256 over 32 bytes 00..1f.
const std::vector<char> kDigestInfo = {
    0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, static_cast<char>(0x86), 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01,
    0x05, 0x00, 0x04, 0x20, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
    0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d,
    0x1e, 0x1f};

std::string hexOf(const std::vector<unsigned char>& b)
{
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// The double's signature checked with libcrypto against its certificate.
bool verifiesWithServiceCert(const std::vector<char>& data, const std::vector<char>& sig)
{
  FILE* f = std::fopen(tlspeer::sessionPki().file("srv-rsa.pem").c_str(), "r");
  if (f == nullptr)
    return false;
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  EVP_PKEY* key = cert ? X509_get_pubkey(cert) : nullptr;
  EVP_PKEY_CTX* c = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  const bool ok = c != nullptr && EVP_PKEY_verify_init(c) > 0 &&
                  EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0 &&
                  EVP_PKEY_verify(c, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                  reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_PKEY_CTX_free(c);
  EVP_PKEY_free(key);
  X509_free(cert);
  return ok;
}

// The seal token: Base64 text and the bytes the double must receive.
const std::vector<unsigned char> kTokenBytes = {0x30, 0x82, 0x01, 0x00, 0xde, 0xad, 0xbe, 0xef, 0x00, 0xff, 0x7f};
const std::string kToken64 = "MIIBAN6tvu8A/38=";

class ConnectorClients : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    core = new tlspeer::SessionCore();
    service = new CloudServiceDouble({"--pin", "1234", "--password", "seal-pass", "--token", hexOf(kTokenBytes),
                                      "--polls", "2", "--count", "200"});
  }
  static void TearDownTestSuite()
  {
    delete service;
    delete core;
    service = nullptr;
    core = nullptr;
  }
  void SetUp() override
  {
    ASSERT_TRUE(tlspeer::sessionPki().ok);
    ASSERT_NE(0, service->port) << "the service double did not start";
    sign = std::make_unique<TolvoServiceManager>(&core->ctx, service->url("signEndpoint").c_str(), CtxProxyParam());
    seal = std::make_unique<VardoServiceManager>(&core->ctx, service->url("signService").c_str(), CtxProxyParam());
  }
  std::size_t requests() const { return service->lines().size(); }

  static tlspeer::SessionCore* core;
  static CloudServiceDouble* service;
  std::unique_ptr<TolvoServiceManager> sign;
  std::unique_ptr<VardoServiceManager> seal;
  suitetest::ScratchDir folder;
};

tlspeer::SessionCore* ConnectorClients::core = nullptr;
CloudServiceDouble* ConnectorClients::service = nullptr;

// ---- remote signing

TEST_F(ConnectorClients, SigningSessionOpensAfterPollsAndSigns)
{
  std::string description = "podpis faktury";
  TolvoOpenSessionInfo info;
  info.internalId = "stale";
  ASSERT_EQ(0, sign->openSession("accept", "1234", &description, info)) << info.errorText;
  EXPECT_EQ("int-accept", info.internalId);
  EXPECT_EQ(120, info.timeoutSeconds);
  EXPECT_EQ("openSignSession devId=accept description=podpis faktury signPin=1234", service->lastRequest());

  TolvoSessionState state;
  ASSERT_EQ(0, sign->getSignSessionState(info.internalId, state)) << state.errorText;
  EXPECT_EQ(connector::SESSION_AWAITING_ACCEPTANCE, state.state);
  EXPECT_EQ("", state.sessionHsmId);
  EXPECT_EQ(0, state.ttlAfterSign);
  const std::int64_t before = time(nullptr);
  ASSERT_EQ(0, sign->getSignSessionState(info.internalId, state)) << state.errorText;
  const std::int64_t after = time(nullptr);
  EXPECT_EQ(connector::SESSION_OPEN, state.state);
  EXPECT_EQ("hsm-int-accept", state.sessionHsmId);
  EXPECT_EQ(300, state.ttlAfterSign);
  // The double's default: valid for an hour, in seconds since 1970.
  EXPECT_GE(state.validUntil, before + 3600);
  EXPECT_LE(state.validUntil, after + 3600);
  EXPECT_EQ("", state.errorText);

  std::vector<char> signature;
  std::string text;
  ASSERT_EQ(0, sign->sign(state.sessionHsmId, kDigestInfo, signature, &text)) << text;
  EXPECT_TRUE(verifiesWithServiceCert(kDigestInfo, signature));
  EXPECT_EQ(0u, service->lastRequest().find("signNoVerify sessionHsmId=hsm-int-accept data=3031300d"));

  ASSERT_EQ(0, sign->closeSignSession(state.sessionHsmId, text)) << text;
  EXPECT_EQ("closeSignSession sessionHsmId=hsm-int-accept", service->lastRequest());

  // Each operation's SOAP action, as the service's binding names it.
  const std::vector<std::string> heads = service->lines("HTTP ");
  ASSERT_LE(5u, heads.size());
  const char* const actions[] = {"urn:openSignSession", "urn:getSignSession", "urn:getSignSession",
                                 "urn:signNoVerify", "urn:closeSignSession"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(std::string("path=/signEndpoint proxyauth=0 action=") + actions[i], heads[heads.size() - 5 + i]);
}

TEST_F(ConnectorClients, SigningSessionStates)
{
  struct Case {
    const char* devId;
    const char* pin;
    int state;
    bool hsmId;
  } cases[] = {
      {"reject", "1234", connector::SESSION_TRANSACTION_REJECTED, false},
      {"timeout", "1234", connector::SESSION_TRANSACTION_TIMED_OUT, false},
      {"any", "9999", connector::SESSION_WRONG_PIN, false},
      {"nottl", "1234", connector::SESSION_OPEN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devId);
    TolvoOpenSessionInfo info;
    ASSERT_EQ(0, sign->openSession(c.devId, c.pin, nullptr, info)) << info.errorText;
    EXPECT_NE(std::string::npos, service->lastRequest().find(" description=- ")) << service->lastRequest();
    TolvoSessionState state;
    state.sessionHsmId = "old";
    state.ttlAfterSign = -5;
    state.validUntil = -6;
    ASSERT_EQ(0, sign->getSignSessionState(info.internalId, state)) << state.errorText;
    EXPECT_EQ(c.state, state.state);
    EXPECT_EQ(c.hsmId ? "hsm-" + info.internalId : "", state.sessionHsmId);
    // The TTL comes only with OPEN and sessionTtlAfterSignSeconds.
    EXPECT_EQ(-5, state.ttlAfterSign);
    EXPECT_EQ(-6, state.validUntil);
  }
}

TEST_F(ConnectorClients, SigningResponsesWithoutContent)
{
  TolvoOpenSessionInfo info;
  info.internalId = "old";
  info.timeoutSeconds = 7;
  EXPECT_EQ(0, sign->openSession("missing", "1234", nullptr, info));
  EXPECT_EQ("", info.internalId);
  EXPECT_EQ(7, info.timeoutSeconds);

  TolvoSessionState state;
  EXPECT_EQ(0, sign->getSignSessionState("missing", state));
  EXPECT_EQ(connector::SESSION_ERROR, state.state);
  EXPECT_EQ(" out.signSessionDto missing", state.errorText);

  // After a fault the note follows the fault's text.
  TolvoSessionState failed;
  EXPECT_EQ(56, sign->getSignSessionState("fault:e=SESSION_NOT_FOUND/no such session", failed));
  EXPECT_EQ(connector::SESSION_ERROR, failed.state);
  EXPECT_EQ("error : [no such session] out.signSessionDto missing", failed.errorText);

  std::vector<char> signature = {'k'};
  std::string text;
  EXPECT_EQ(0, sign->sign("missing", kDigestInfo, signature, &text));
  EXPECT_EQ(std::vector<char>{'k'}, signature);
}

TEST_F(ConnectorClients, SigningRefusals)
{
  TolvoOpenSessionInfo info;
  EXPECT_EQ(53, sign->openSession("fault:e=WRONG_KEY_PSWD/bad password", "1234", nullptr, info));
  EXPECT_EQ("error : [bad password]", info.errorText);

  std::string text = "before:";
  EXPECT_EQ(50, sign->closeSignSession("fault:e=ACCOUNT_NOT_FOUND/a,e=SMS_LIMIT_REACHED/b,v=field/msg", text));
  EXPECT_EQ("before:error : [a]error : [b] violation : [field:msg]", text);

  text.clear();
  EXPECT_EQ(2, sign->closeSignSession("noproblem", text));
  EXPECT_EQ("", text);
  EXPECT_EQ(2, sign->closeSignSession("junk", text));
  EXPECT_EQ("", text);

  // A raw fault: its string and the runtime's error number.
  EXPECT_EQ(2, sign->closeSignSession("nodetail", text));
  EXPECT_EQ(0u, text.find("refused by the service double error_code=2")) << text;

  std::vector<char> signature = {'k'};
  text.clear();
  EXPECT_EQ(62, sign->sign("fault:e=SIGN_ERROR/", kDigestInfo, signature, &text));
  EXPECT_EQ(std::vector<char>{'k'}, signature);
  EXPECT_EQ("error : []", text);

  // Too much data: refused here, nothing sent.
  const std::size_t before = requests();
  EXPECT_EQ(2, sign->sign("hsm", std::vector<char>(connector::TOLVO_MAX_SIGN_DATA + 1, 'x'), signature, &text));
  EXPECT_EQ(before, requests());
  EXPECT_EQ(0, sign->sign("hsm", std::vector<char>(connector::TOLVO_MAX_SIGN_DATA, 'x'), signature, &text)) << text;
  EXPECT_EQ(std::vector<char>(4, 0x5a), signature);
  std::string hex;
  for (std::size_t i = 0; i < connector::TOLVO_MAX_SIGN_DATA; ++i)
    hex += "78";
  EXPECT_EQ("signNoVerify sessionHsmId=hsm data=" + hex, service->lastRequest());
}

// ---- remote seal

TEST_F(ConnectorClients, SealSessionWithLowerCasedPasswordAndToken)
{
  ASSERT_TRUE(connector::setToken(kToken64, folder.path()));
  std::string password = "SEAL-Pass";
  std::string sessionId = "old";
  std::string text;
  ASSERT_EQ(0, seal->openSession("key1", &password, sessionId, folder.path(), &text)) << text;
  EXPECT_EQ("seal-pass", password);
  EXPECT_EQ("sess-key1", sessionId);
  EXPECT_EQ("CSCreateSignSession keyId=key1 password=seal-pass token=" + hexOf(kTokenBytes), service->lastRequest());

  std::string newId = "old";
  EXPECT_EQ(0, seal->cloneSession(sessionId, newId, &text));
  EXPECT_EQ("clone-sess-key1", newId);
  EXPECT_EQ(0, seal->cloneSession("missing", newId, &text));
  EXPECT_EQ("clone-sess-key1", newId);

  std::string challenge = "old";
  EXPECT_EQ(0, seal->getChellenge("key1", challenge, &text));
  EXPECT_EQ("challenge-key1", challenge);
  EXPECT_EQ(0, seal->getChellenge("missing", challenge, &text));
  EXPECT_EQ("challenge-key1", challenge);

  std::vector<char> signature;
  std::string empty;
  EXPECT_EQ(0, seal->sign(sessionId, &empty, kDigestInfo, nullptr, signature, &text)) << text;
  EXPECT_TRUE(verifiesWithServiceCert(kDigestInfo, signature));
  EXPECT_EQ(0u, service->lastRequest().find("CSSignDigest sessionId=sess-key1 password=- description=- hash=3031"));
  std::string description = "opis";
  EXPECT_EQ(0, seal->sign(sessionId, &password, kDigestInfo, &description, signature, &text)) << text;
  EXPECT_EQ(0u, service->lastRequest().find("CSSignDigest sessionId=sess-key1 password=seal-pass description=opis"));

  EXPECT_EQ(0, seal->closeSession(sessionId, &text));
  EXPECT_EQ("CSCloseSignSession sessionId=sess-key1", service->lastRequest());
  // The seal service's actions are empty.
  for (const std::string& h : service->lines("HTTP ")) {
    if (h.find("/signService") != std::string::npos) {
      EXPECT_EQ("path=/signService proxyauth=0 action=", h);
    }
  }
}

TEST_F(ConnectorClients, SealSessionTokenAndPasswordRefusals)
{
  std::string text;
  std::string sessionId = "old";
  // A password and no token in the store: nothing is sent.
  std::string password = "x";
  const std::size_t before = requests();
  EXPECT_EQ(10, seal->openSession("key1", &password, sessionId, folder.path(), &text));
  EXPECT_EQ(before, requests());
  EXPECT_EQ("old", sessionId);

  // No password: neither password nor token is sent, the store is not read.
  std::string none;
  EXPECT_EQ(0, seal->openSession("key2", &none, sessionId, folder.path() + "/absent", &text));
  EXPECT_EQ("CSCreateSignSession keyId=key2 password=- token=-", service->lastRequest());

  ASSERT_TRUE(connector::setToken(kToken64, folder.path()));
  password = "Wrong";
  EXPECT_EQ(14, seal->openSession("key1", &password, sessionId, folder.path(), &text));
  EXPECT_EQ("wrong password", text);
  EXPECT_EQ("", sessionId);

  // Not Base64: sent as an empty token, which the service refuses.
  ASSERT_TRUE(connector::setToken("not base64!", folder.path()));
  password = "seal-pass";
  EXPECT_EQ(21, seal->openSession("key1", &password, sessionId, folder.path(), &text));
  EXPECT_EQ("CSCreateSignSession keyId=key1 password=seal-pass token=", service->lastRequest());

  // A token over 10,000 bytes: refused here, nothing sent, no cut.
  ASSERT_TRUE(connector::setToken(std::string(13336, 'A'), folder.path()));
  const std::size_t count = requests();
  EXPECT_EQ(2, seal->openSession("key1", &password, sessionId, folder.path(), &text));
  EXPECT_EQ(count, requests());
}

TEST_F(ConnectorClients, SealRefusals)
{
  struct Case {
    const char* session;
    int rc;
    const char* text;
  } cases[] = {
      {"fault:WrongPswd/m", 14, "m"},
      {"fault:NoKeyToSign/n", 11, "n"},
      {"fault:/only a message", 9, "only a message"},
      {"fault:KeyCrtExpired", 28, "keep"},
      {"fault:3/", 11, "keep"},
      {"rawfault:OutOfBandwidth/o", 25, "o"},
      {"rawfault:Unknown", 9, "unknown seal fault code Unknown"},
      {"junk", 2, "refused by the service double"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    std::string text = "keep";
    EXPECT_EQ(c.rc, seal->closeSession(c.session, &text));
    EXPECT_EQ(c.text, text);
  }
  std::string text;
  EXPECT_EQ(2, seal->closeSession("nodetail", &text));
  EXPECT_EQ(0u, text.find("refused by the service double error_code=2")) << text;

  std::vector<char> signature = {'k'};
  EXPECT_EQ(4, seal->sign("fault:SignError/s", nullptr, kDigestInfo, nullptr, signature, &text));
  EXPECT_EQ(std::vector<char>{'k'}, signature);
  const std::size_t before = requests();
  EXPECT_EQ(2, seal->sign("s", nullptr, std::vector<char>(connector::VARDO_MAX_HASH + 1), nullptr, signature, &text));
  EXPECT_EQ(before, requests());
}

TEST_F(ConnectorClients, SealKeyOperations)
{
  std::string text;
  std::vector<SSKeyInfo> keys(1);
  keys[0].sid = "kept";
  ASSERT_EQ(0, seal->getKeyInfo(kToken64, keys, &text)) << text;
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ("kept", keys[0].sid);
  EXPECT_EQ("key-1", keys[1].sid);
  EXPECT_EQ(1, keys[1].status);
  EXPECT_EQ(1767225600, keys[1].expirationUseKey);
  EXPECT_EQ(2, keys[1].numberOpenSession);
  EXPECT_EQ("key-2", keys[2].sid);
  EXPECT_EQ(-1, keys[2].status);
  EXPECT_EQ(0, keys[2].expirationUseKey);
  EXPECT_EQ("CSGetKeysInformation token=" + hexOf(kTokenBytes), service->lastRequest());

  EXPECT_EQ(0, seal->unloadSealKey(kToken64, &text)) << text;
  EXPECT_EQ("CSUnloadSealKey token=" + hexOf(kTokenBytes), service->lastRequest());
  EXPECT_EQ(0, seal->updateSealKeyUsagePeriod(kToken64, &text)) << text;
  EXPECT_EQ("CSUpdateSealKeyUsagePeriod token=" + hexOf(kTokenBytes), service->lastRequest());
  EXPECT_EQ(21, seal->unloadSealKey("AAAA", &text));
  EXPECT_EQ("bad token", text);

  // Empty tokens: nothing is sent.
  const std::size_t before = requests();
  EXPECT_EQ(10, seal->getKeyInfo("", keys, &text));
  EXPECT_EQ(10, seal->unloadSealKey("", &text));
  EXPECT_EQ(10, seal->updateSealKeyUsagePeriod("", &text));
  EXPECT_EQ(2, seal->unloadSealKey(std::string(13336, 'A'), &text));
  EXPECT_EQ(before, requests());
}

// ---- the connection

TEST_F(ConnectorClients, RefusedConnection)
{
  uint16_t port = 0;
  {
    tlspeer::Socket probe = tlspeer::Socket::listenLoopback(port);
  }
  TolvoServiceManager closed(&core->ctx, ("https://localhost:" + std::to_string(port) + "/x").c_str(),
                             CtxProxyParam());
  TolvoOpenSessionInfo info;
  // No answer from the service: 2, never success, with the runtime's text
  // and error number.
  EXPECT_EQ(2, closed.openSession("accept", "1234", nullptr, info));
  EXPECT_NE(std::string::npos, info.errorText.find(" error_code=")) << info.errorText;
  VardoServiceManager sealClosed(&core->ctx, ("https://localhost:" + std::to_string(port) + "/x").c_str(),
                                 CtxProxyParam());
  std::string text;
  EXPECT_EQ(2, sealClosed.closeSession("s", &text));
}

TEST_F(ConnectorClients, EachCallForgetsTheLastFault)
{
  TolvoOpenSessionInfo info;
  ASSERT_EQ(53, sign->openSession("fault:e=WRONG_KEY_PSWD/m", "1234", nullptr, info));
  std::string text = "x";
  ASSERT_EQ(14, seal->closeSession("fault:WrongPswd/m", &text));
  // The next calls fail without any answer: the old fault must not count.
  uint16_t port = 0;
  {
    tlspeer::Socket probe = tlspeer::Socket::listenLoopback(port);
  }
  sign->setUrl("https://localhost:" + std::to_string(port) + "/signEndpoint");
  seal->setUrl("https://localhost:" + std::to_string(port) + "/signService");
  TolvoOpenSessionInfo again;
  EXPECT_EQ(2, sign->openSession("accept", "1234", nullptr, again));
  EXPECT_NE(std::string::npos, again.errorText.find(" error_code=28")) << again.errorText;
  EXPECT_EQ(std::string::npos, again.errorText.find("error : [")) << again.errorText;
  text = "x";
  EXPECT_EQ(2, seal->closeSession("s", &text));
  EXPECT_NE(std::string::npos, text.find(" error_code=28")) << text;
}

TEST_F(ConnectorClients, SilentServiceEndsWithinTheTimeout)
{
  // A double of its own: the silent one is stopped at the end of the test.
  CloudServiceDouble quiet;
  ASSERT_NE(0, quiet.port);
  TolvoServiceManager client(&core->ctx, quiet.url("signEndpoint").c_str(), CtxProxyParam());
  client.setTimeouts(2, 2);
  TolvoSessionState state;
  const int rc = client.getSignSessionState("silent", state);
  EXPECT_TRUE(rc == 1 || rc == 2) << rc << " " << state.errorText;
  EXPECT_EQ(connector::SESSION_ERROR, state.state);
}

// abort() from another thread ends the call the service holds (before the
// service answers), and the client connects no more afterwards.
TEST_F(ConnectorClients, AbortEndsTheCallInFlightAndRefusesTheNext)
{
  suitetest::ScratchDir scratch;
  const std::string release = scratch.file("release");
  CloudServiceDouble stalling({"--release", release});
  ASSERT_NE(0, stalling.port);
  TolvoServiceManager client(&core->ctx, stalling.url("signEndpoint").c_str(), CtxProxyParam());
  int rc = -1;
  std::string text;
  std::thread call([&] {
    std::vector<char> signature;
    rc = client.sign("hsm-int-signstall", std::vector<char>{1, 2, 3}, signature, &text);
  });
  struct Release {
    const std::string& file;
    std::thread& call;
    ~Release()
    {
      suitetest::writeFile(file, "go");
      if (call.joinable()) call.join();
    }
  } releaseAtEnd{release, call};
  ASSERT_FALSE(tlspeer::waitForLine(stalling.log, "STALLED signNoVerify", 20000).empty())
    << suitetest::readFile<std::string>(stalling.log);
  client.abort();
  call.join();
  EXPECT_TRUE(rc == 1 || rc == 2) << rc << " " << text;
  EXPECT_TRUE(stalling.lines("RELEASED ").empty()) << "the call waited for the service's answer";
  // The double ends the answer nobody waits for.
  ASSERT_FALSE(tlspeer::waitForLine(stalling.log, "CLIENT CLOSED signNoVerify", 20000).empty());

  const std::size_t connections = stalling.lines("CONN ").size();
  TolvoSessionState state;
  const int again = client.getSignSessionState("int-accept", state);
  EXPECT_TRUE(again == 1 || again == 2) << again;
  EXPECT_EQ(connections, stalling.lines("CONN ").size()) << "the aborted client connected again";
}

// ---- secrets in the clients' own storage

// A client whose proxy password the tests read.
template <class Client>
class Opened : public Client {
public:
  using Client::Client;
  const std::string& proxyPassword() const { return this->m_proxyPassword; }
};

// The client's copy of the proxy password is overwritten in its own buffer
// where it stops being used: cleared for a proxy without a host, or replaced
// by a shorter password (which would leave the old one's tail behind it).
// Sockets in SYN_SENT towards 127.0.0.1:port: a connect still waiting.
int connectsWaitingFor(uint16_t port)
{
  std::ifstream f("/proc/net/tcp");
  std::string line;
  std::getline(f, line);
  int n = 0;
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(f, line)) {
    unsigned state = 0;
    char local[64], rem[64];
    if (std::sscanf(line.c_str(), "%*d: %63s %63s %x", local, rem, &state) == 3 && state == 2)
      n += std::string(rem) == wanted;
  }
  return n;
}

// A service whose accept queue is full never completes a connect: the call
// waits in its connect, which the call's cancel flag and an abort of the
// client (C_Finalize) end at once, not the connect's own time-out. The
// client's text names the cancel.
TEST(ConnectorConnect, CancelAndAbortEndAConnectInFlight)
{
  enum class End { Cancel, Abort };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"the call's cancel flag", End::Cancel}, {"an abort of the client", End::Abort}};
  tlspeer::SessionCore core;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t port = ntohs(a.sin_port);
    // One connection fills the queue; it is never accepted.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    struct Close {
      int a, b;
      ~Close()
      {
        ::close(a);
        ::close(b);
      }
    } closeAtEnd{listener, filler};

    TolvoServiceManager client(&core.ctx, ("https://127.0.0.1:" + std::to_string(port) + "/x").c_str(),
                               CtxProxyParam());
    std::atomic<bool> cancel{false};
    if (c.end == End::Cancel)
      client.getTransport()->cancelFlag = &cancel;
    int rc = -1;
    TolvoSessionState state;
    std::thread call([&] { rc = client.getSignSessionState("int-accept", state); });
    struct Join {
      std::thread& t;
      std::atomic<bool>& cancel;
      TolvoServiceManager& client;
      ~Join()
      {
        cancel = true;
        client.abort();
        if (t.joinable()) t.join();
      }
    } joinAtEnd{call, cancel, client};
    // The call's connect is under way.
    for (int i = 0; i < 2000 && connectsWaitingFor(port) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(connectsWaitingFor(port), 0) << "no connect waiting for the full queue";
    if (c.end == End::Cancel)
      cancel = true;
    else
      client.abort();
    call.join();
    EXPECT_EQ(rc, 2);
    EXPECT_NE(state.errorText.find("Operacja anulowana"), std::string::npos) << state.errorText;
    EXPECT_EQ(connectsWaitingFor(port), 0) << "the connect was left waiting";
    client.getTransport()->cancelFlag = nullptr;
  }
}

TEST(ConnectorProxyPassword, OldPasswordIsOverwrittenInItsOwnBuffer)
{
  tlspeer::SessionCore core;
  const std::string old = "an-old-proxy-password-of-some-length";
  auto proxyOf = [](const std::string& host, const std::string& password) {
    CtxProxyParam p;
    p.host = host;
    p.port = host.empty() ? 0 : 3128;
    p.user = "jan";
    p.password = password;
    return p;
  };
  const struct {
    const char* what;
    CtxProxyParam first;
    CtxProxyParam then;
    bool replace;
    const char* kept;
  } cases[] = {
      {"built without a proxy host", proxyOf("", old), CtxProxyParam(), false, ""},
      {"replaced by a shorter one", proxyOf("127.0.0.1", old), proxyOf("127.0.0.1", "short"), true, "short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened<TolvoServiceManager> client(&core.ctx, "https://127.0.0.1/signEndpoint", c.first);
    if (c.replace) client.setProxy(c.then);
    const std::string& kept = client.proxyPassword();
    ASSERT_EQ(c.kept, kept);
    // The storage behind the text, up to its capacity, holds zeros.
    const std::string storage(kept.data() + kept.size(), kept.capacity() - kept.size());
    EXPECT_EQ(std::string(storage.size(), '\0'), storage);
  }
}

TEST_F(ConnectorClients, UntrustedServiceIsRefused)
{
  // A context that trusts no root: the handshake fails, nothing is sent.
  MRVctx bare;
  bare.cfgManager.setIntOpt(18, 1, true);
  TolvoServiceManager untrusted(&bare, service->url("signEndpoint").c_str(), CtxProxyParam());
  TolvoOpenSessionInfo info;
  const std::size_t before = requests();
  const int rc = untrusted.openSession("accept", "1234", nullptr, info);
  EXPECT_TRUE(rc == 1 || rc == 2) << rc;
  EXPECT_EQ(before, requests());
}

}  // namespace

#endif
