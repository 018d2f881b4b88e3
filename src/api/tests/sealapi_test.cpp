// The e-seal operations of the C interface against the REST double: the
// password and configuration checks before any request, what the service
// receives from the profile and the PIN cache, and the codes passed through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "LvHash.h"
#include "signcert.h"
#include "src/api/mrvctx.h"
#include "src/api/sealapi.h"
#include "src/src/mrvprofile.h"
#include "src/src/tests/rest_double.h"
#include "src/src/tslmanager.h"

namespace {

using resttest::quoted;
using resttest::RestDouble;

// A context bound to an in-memory profile.
class SealCtx {
public:
  // The proxy of the shared TSLManager is read before the context is initialised, so the
  // destructor puts back the values from before this object existed and one test's context leaves
  // no proxy setting to the next.
  SealCtx()
  {
    TSLManager::getInstance()->getProxy(m_tslAddress, m_tslPort, m_tslUser, m_tslPassword);
    ctx->cfgManager.init(ctx.get());
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    p->setAttr(MRVPROFILE_ATTR_NAME, std::string("SEAL_API_TEST"));
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and do not
    // compile in a constructor.
    EXPECT_EQ(0, ctx->cfgManager.setup(p, false));
  }
  ~SealCtx()
  {
    TSLManager::getInstance()->setProxy(m_tslAddress.c_str(), m_tslPort, m_tslUser.c_str(), m_tslPassword.c_str());
  }
  void configure(const std::string& address, const std::string& keyId = "seal-7", const std::string& user = "u1")
  {
    ctx->cfgManager.getProfile()->setVardoConfiguration(address.c_str(), keyId.c_str(), user.c_str());
  }
  void password(const std::string& p) { ctx->setPIN(64, p.data(), p.size()); }

  // Built by its initialiser before the constructor body uses it, and freed only after the
  // destructor body has restored the proxy.
  std::unique_ptr<MRVctx> ctx = std::make_unique<MRVctx>();

private:
  std::string m_tslAddress, m_tslUser, m_tslPassword;
  int m_tslPort = 0;
};

enum Op { TEST, TIMESTAMP, CERTIFICATE, SEAL };

// Runs one operation and returns its code, so that the tables below can name operations as data.
// Only SEAL uses type; the fetched certificate is dropped, and -1 stands for a value outside the
// enum.
int call(Op op, MRVctx* ctx, const std::string& in, const std::string& out, const char* type = "ENVELOPED")
{
  SignedCertificate cert;
  switch (op) {
  case TEST: return mrvTestVardoConnectionAPI(ctx, false);
  case TIMESTAMP: return mrvTimestampSealAPI(ctx, in.c_str(), out.c_str());
  case CERTIFICATE: return mrvGetSealCertificateAPI(ctx, false, &cert);
  case SEAL: return mrvSignSealAPI(ctx, in.c_str(), out.c_str(), "PAdES", type, "BES", nullptr);
  }
  return -1;
}

// One double serves the whole suite, and its records are kept per scenario name, the argument of
// base(). A test that counts requests therefore needs a name that no other test uses, as with
// "checks" and "once"; the files are new for each test.
class SealApi : public ::testing::Test {
protected:
  static void SetUpTestSuite() { service = new RestDouble(); }
  static void TearDownTestSuite()
  {
    delete service;
    service = nullptr;
  }
  void SetUp() override
  {
    // A fatal failure here makes gtest skip the test body, so no test runs against a double
    // without a port.
    ASSERT_GT(service->port(), 0);
    in = files.file("doc.pdf");
    out = files.file("doc.out");
    srvtest::writeBytes(in, "%PDF-1.7 document");
  }
  static RestDouble* service;
  srvtest::TempDir files;
  std::string in, out;
};

RestDouble* SealApi::service = nullptr;

TEST_F(SealApi, ChecksBeforeTheService)
{
  // The row with neither password nor configuration expects 216, the seal's code for a missing
  // password, and not 214: the password is checked first. The seal has its own code there, where
  // the other operations return 35.
  struct Case {
    const char* name;
    bool password;
    bool configured;
    Op op;
    int code;
  } cases[] = {
      {"test without password", false, true, TEST, 35},
      {"time-stamp without password", false, true, TIMESTAMP, 35},
      {"certificate without password", false, true, CERTIFICATE, 35},
      {"seal without password", false, true, SEAL, 216},
      {"seal without password or configuration", false, false, SEAL, 216},
      {"test without configuration", true, false, TEST, 214},
      {"time-stamp without configuration", true, false, TIMESTAMP, 214},
      {"certificate without configuration", true, false, CERTIFICATE, 214},
      {"seal without configuration", true, false, SEAL, 214},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealCtx s;
    if (c.configured)
      s.configure(service->base("checks"));
    if (c.password)
      s.password("secret");
    EXPECT_EQ(c.code, call(c.op, s.ctx.get(), in, out));
  }
  // The codes alone would not show that nothing was sent; the zero counts do.
  EXPECT_EQ(0, service->count("checks", "configuration"));
  EXPECT_EQ(0, service->count("checks", "login/check-login-credentials"));

  // Null gives 20, while a pointer to something that is no context gives 21.
  char foreign[64] = "not a context";
  EXPECT_EQ(20, mrvTestVardoConnectionAPI(nullptr, false));
  EXPECT_EQ(21, mrvSignSealAPI(reinterpret_cast<MRVctx*>(foreign), "a", "b", "c", "d", "e", nullptr));
  // Password and configuration are both set, so 20 can only come from the null argument.
  SealCtx s;
  s.configure(service->base("checks"));
  s.password("secret");
  EXPECT_EQ(20, mrvGetSealCertificateAPI(s.ctx.get(), false, nullptr));
  EXPECT_EQ(20, mrvTimestampSealAPI(s.ctx.get(), nullptr, out.c_str()));
}

TEST_F(SealApi, ProfileAndPasswordReachTheService)
{
  SealCtx s;
  // The space and the ampersand would break a query string if sent raw, and the colon could shift
  // the split between user and password; the checks below expect all of them back unchanged.
  s.configure(service->base("api"), "seal 7&x", "user-1");
  s.password("pa:ss");
  // Remembered by the connection test, the password serves the seal too.
  EXPECT_EQ(0, mrvTestVardoConnectionAPI(s.ctx.get(), true));
  EXPECT_EQ(0, call(SEAL, s.ctx.get(), in, out, "DETACHED"));
  EXPECT_EQ("OK-sign", srvtest::readBytes(out));
  const auto seen = service->seen("api", "sign");
  EXPECT_EQ(R"(["user-1", "pa:ss"])", seen.at("auth"));
  EXPECT_EQ(quoted("seal 7&x"), seen.at("request.json.certificateAlias"));
  // The bare file name is expected, although the call was given the full path.
  EXPECT_EQ(quoted("doc.pdf"), seen.at("request.json.detachedSignatureFileName"));
  EXPECT_EQ(quoted("SHA256"), seen.at("request.json.digestAlgorithm"));
  EXPECT_EQ(quoted("seal 7&x"), service->seen("api", "login/check-login-credentials").at("query.alias"));
}

TEST_F(SealApi, PasswordServesOneUseUnlessRemembered)
{
  SealCtx s;
  s.configure(service->base("once"));
  s.password("secret");
  EXPECT_EQ(0, call(TIMESTAMP, s.ctx.get(), in, out));
  // The first call used up the password, so the second stops with 35, and the count of 1 confirms
  // that it sent no time-stamp request.
  EXPECT_EQ(35, call(TIMESTAMP, s.ctx.get(), in, out));
  EXPECT_EQ(1, service->count("once", "timestamp"));
}

TEST_F(SealApi, ClientCodesPassThrough)
{
  // The limit is a quoted "9" instead of a number, which the time-stamp row expects to end in 141.
  service->scenario("sizebad", R"({"configuration": {"body": "{\"maxFileUploadSize\": \"9\"}"}})");
  service->scenario("refused", R"({"sign": {"status": 500, "body": "ErrorAddLongForm"}})");
  struct Case {
    const char* name;
    const char* scenario;
    LvHashAlgo sealHash;
    Op op;
    int code;
  } cases[] = {
      {"profile hash SHA-1", "hash", LV_HASH_DHF_ALGO_SHA1, SEAL, 215},
      {"profile hash SHA-512", "hash", LV_HASH_DHF_ALGO_SHA512, SEAL, 0},
      {"refusal marker", "refused", LV_HASH_DHF_ALGO_SHA256, SEAL, 236},
      {"unreadable size answer", "sizebad", LV_HASH_DHF_ALGO_SHA256, TIMESTAMP, 141},
      {"certificate that is none", "hash", LV_HASH_DHF_ALGO_SHA256, CERTIFICATE, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealCtx s;
    s.configure(service->base(c.scenario));
    s.password("secret");
    // This setter reports success with 1, unlike the API calls, which return 0.
    ASSERT_EQ(1, s.ctx->cfgManager.setHashAlgo(c.sealHash, true, true));
    EXPECT_EQ(c.code, call(c.op, s.ctx.get(), in, out));
  }
  // Three rows share the scenario "hash"; the SHA-512 row is the one whose seal succeeds, and its
  // digest name must be in the request.
  EXPECT_EQ(quoted("SHA512"), service->seen("hash", "sign").at("request.json.digestAlgorithm"));
}

}  // namespace
