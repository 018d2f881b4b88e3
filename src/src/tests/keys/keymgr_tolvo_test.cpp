// The key manager's remote-signing device against the REST double: the
// profile's address and session set the client up, a digest goes out as the
// Base64 of its DER DigestInfo within that session, and the service's
// signature (counted only when the profile certificate's key verifies it),
// refusal or faulty success comes back as the key manager's result.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "src/src/keys/keymgr.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/keys/msgctx.h"
#include "src/src/tests/net/rest_double.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

using resttest::quoted;
using resttest::RestDouble;

std::string b64(const std::vector<unsigned char>& bytes)
{
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

class KeyMgrTolvo : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    service = new RestDouble();
    keys = new suitetest::ScratchDir;
    keysMade = suitetest::run(*keys, "openssl req -x509 -nodes -days 2 -newkey rsa:2048 -keyout k.pem -subj /CN=t "
                                     "-outform DER -out c.der");
  }
  static void TearDownTestSuite()
  {
    delete service;
    service = nullptr;
    delete keys;
    keys = nullptr;
  }
  // The test key's PKCS#1 v1.5 signature of a SHA-256 digest.
  static std::vector<unsigned char> signedBy(const std::vector<unsigned char>& digest)
  {
    suitetest::writeFile(keys->file("d"), digest);
    EXPECT_TRUE(suitetest::run(*keys, "openssl pkeyutl -sign -inkey k.pem -pkeyopt digest:sha256 -in d -out s"));
    return suitetest::readFile(keys->file("s"));
  }
  void SetUp() override
  {
    ASSERT_GT(service->port(), 0) << "the REST double did not start";
    ASSERT_TRUE(keysMade);
  }

  // A context with a remote-signing profile; an empty text leaves its
  // attribute unset.
  MRVctx& makeCtx(const std::string& url, const std::string& session)
  {
    ctx.reset(new MRVctx);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_TOLVO));
    EXPECT_NE(nullptr, p.get());
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_TOLVO_TEST")));
    if (!url.empty()) {
      EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_TOLVO_URL, url));
    }
    if (!session.empty()) {
      EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_TOLVO_PARAM, session));
    }
    const std::vector<unsigned char> cert = suitetest::readFile(keys->file("c.der"));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_CERT, std::string(cert.begin(), cert.end())));
    ctx->cfgManager.init(ctx.get());
    EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
    EXPECT_EQ(0, ctx->keyManager.init(ctx.get()));
    return *ctx;
  }
  static std::string endpoint(const std::string& scenario) { return service->base(scenario) + "/sign"; }

  static RestDouble* service;
  static suitetest::ScratchDir* keys;
  static bool keysMade;
  std::unique_ptr<MRVctx> ctx;
};

RestDouble* KeyMgrTolvo::service = nullptr;
suitetest::ScratchDir* KeyMgrTolvo::keys = nullptr;
bool KeyMgrTolvo::keysMade = false;

// SHA-256 DigestInfo prefix (RFC 8017, 9.2 note 1).
const std::vector<unsigned char> kSha256Prefix = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                  0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

TEST_F(KeyMgrTolvo, DeviceInitNeedsAddressAndSession)
{
  EXPECT_EQ(31, makeCtx("", "sess").keyManager.deviceInit());
  EXPECT_EQ(31, makeCtx(endpoint("x"), "").keyManager.deviceInit());
  EXPECT_EQ(0, makeCtx(endpoint("x"), "sess").keyManager.deviceInit());
}

TEST_F(KeyMgrTolvo, SignsTheDigestInfoWithinTheSession)
{
  std::vector<unsigned char> digest(32);
  for (size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> signature = signedBy(digest);
  service->scenario("ok", "{\"sign\": {\"body\": " +
                              quoted("{\"signData\":\"" + b64(signature) +
                                     "\",\"sessionValidUntil\":\"2026-12-31\",\"remainingSignatures\":3}") +
                              "}}");
  MRVctx& c = makeCtx(endpoint("ok"), "hsm-session-1");
  ASSERT_EQ(0, c.keyManager.deviceInit());
  ASSERT_EQ(0, c.keyManager.initProfile(false));
  MsgCtx msg;
  unsigned char out[512];
  int outLen = sizeof out;
  ASSERT_EQ(0, c.keyManager.createMsgSignature(&msg, digest.data(), static_cast<int>(digest.size()), out, outLen,
                                               LV_HASH_DHF_ALGO_SHA256, nullptr));
  EXPECT_EQ(signature, std::vector<unsigned char>(out, out + outLen));

  std::vector<unsigned char> info = kSha256Prefix;
  info.insert(info.end(), digest.begin(), digest.end());
  const auto seen = service->seen("ok", "sign");
  ASSERT_EQ(0u, seen.count("body.error")) << seen.at("body.error");
  EXPECT_EQ(quoted(b64(info)), seen.at("body.json.data"));
  EXPECT_EQ(quoted("hsm-session-1"), seen.at("body.json.sessionHsmId"));
}

// The profile's certificate is the remote key's: a second preparation of the
// profile in the same context keeps one copy of it among the user's.
TEST_F(KeyMgrTolvo, PreparedAgainListsTheCertificateOnce)
{
  MRVctx& c = makeCtx(endpoint("x"), "sess");
  ASSERT_EQ(0, c.keyManager.deviceInit());
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(0, c.keyManager.initProfile(false)) << round;
    EXPECT_EQ(1, c.keyManager.userCerts.GetCount()) << round;
  }
}

TEST_F(KeyMgrTolvo, ResultsOfTheService)
{
  struct Case {
    const char* scenario;
    int status;
    std::string body;
    int capacity;
    int code;
  } cases[] = {
      {"blocked", 500, R"({"code":"KEY_BLOCKED"})", 512, 83},
      {"unauth", 401, R"({"code":"KEY_BLOCKED"})", 512, 13},
      {"nosession", 404, R"({"code":"SESSION_NOT_FOUND"})", 512, 91},
      // A success without a usable signature is the service's fault.
      {"nosig", 200, R"({"sessionValidUntil":"x"})", 512, 82},
      {"emptysig", 200, R"({"signData":""})", 512, 82},
      {"badsig", 200, R"({"signData":"@@@@"})", 512, 82},
      // A signature that is not the certificate key's.
      {"notours", 200, R"({"signData":"AAECAwQF"})", 512, 82},
      // Less room than the modulus: refused before the service is asked.
      {"small", 200, R"({"signData":"AAECAwQF"})", 255, 1},
      {"fits", 200, "", 256, 0},
  };
  const std::vector<unsigned char> digest(32, 0x5A);
  const std::string good = "{\"signData\":\"" + b64(signedBy(digest)) + "\"}";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scenario);
    service->scenario(k.scenario, "{\"sign\": {\"status\": " + std::to_string(k.status) + ", \"body\": " +
                                      quoted(k.body.empty() ? good : k.body) + "}}");
    MRVctx& c = makeCtx(endpoint(k.scenario), "s");
    ASSERT_EQ(0, c.keyManager.deviceInit());
    ASSERT_EQ(0, c.keyManager.initProfile(false));
    MsgCtx msg;
    std::vector<unsigned char> out(static_cast<size_t>(k.capacity));
    int outLen = k.capacity;
    EXPECT_EQ(k.code, c.keyManager.createMsgSignature(&msg, digest.data(), 32, out.data(), outLen,
                                                      LV_HASH_DHF_ALGO_SHA256, nullptr));
    if (k.code == 0) {
      EXPECT_EQ(256, outLen);
    }
  }
}

TEST_F(KeyMgrTolvo, DigestOfTheWrongLengthIsRefusedBeforeSending)
{
  service->scenario("short", R"({"sign": {"body": "{\"signData\":\"AAAA\"}"}})");
  MRVctx& c = makeCtx(endpoint("short"), "s");
  ASSERT_EQ(0, c.keyManager.deviceInit());
  ASSERT_EQ(0, c.keyManager.initProfile(false));
  MsgCtx msg;
  const std::vector<unsigned char> digest(20, 1);
  unsigned char out[512];
  int outLen = sizeof out;
  EXPECT_EQ(1, c.keyManager.createMsgSignature(&msg, digest.data(), 20, out, outLen, LV_HASH_DHF_ALGO_SHA256, nullptr));
  EXPECT_EQ(0, service->count("short", "sign"));
}

}  // namespace
