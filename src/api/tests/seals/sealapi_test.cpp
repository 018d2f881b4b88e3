// The e-seal operations of the C interface against the REST double: the
// password and configuration checks before any request, what the service
// receives from the profile and the PIN cache, and the codes passed through.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "LvHash.h"
#include "signcert.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/seals/sealapi_int.h"
#include "src/pdf/pdfappearance.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/net/rest_double.h"
#include "src/src/tests/net/silent_server.h"
#include "src/src/tsl/tslmanager.h"
#include "suite_need.h"

namespace {

using resttest::quoted;
using resttest::RestDouble;

// A context bound to an in-memory profile.
class SealCtx {
public:
  SealCtx()
  {
    TSLManager::getInstance()->getProxy(m_tslAddress, m_tslPort, m_tslUser, m_tslPassword);
    ctx->cfgManager.init(ctx.get());
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    p->setAttr(MRVPROFILE_ATTR_NAME, std::string("SEAL_API_TEST"));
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

  std::unique_ptr<MRVctx> ctx = std::make_unique<MRVctx>();

private:
  std::string m_tslAddress, m_tslUser, m_tslPassword;
  int m_tslPort = 0;
};

enum Op { TEST, TIMESTAMP, CERTIFICATE, SEAL };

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
  EXPECT_EQ(0, service->count("checks", "configuration"));
  EXPECT_EQ(0, service->count("checks", "login/check-login-credentials"));

  char foreign[64] = "not a context";
  EXPECT_EQ(20, mrvTestVardoConnectionAPI(nullptr, false));
  EXPECT_EQ(21, mrvSignSealAPI(reinterpret_cast<MRVctx*>(foreign), "a", "b", "c", "d", "e", nullptr));
  SealCtx s;
  s.configure(service->base("checks"));
  s.password("secret");
  EXPECT_EQ(20, mrvGetSealCertificateAPI(s.ctx.get(), false, nullptr));
  EXPECT_EQ(20, mrvTimestampSealAPI(s.ctx.get(), nullptr, out.c_str()));
}

TEST_F(SealApi, ProfileAndPasswordReachTheService)
{
  SealCtx s;
  s.configure(service->base("api"), "seal 7&x", "user-1");
  s.password("pa:ss");
  // Remembered by the connection test, the password serves the seal too.
  EXPECT_EQ(0, mrvTestVardoConnectionAPI(s.ctx.get(), true));
  EXPECT_EQ(0, call(SEAL, s.ctx.get(), in, out, "DETACHED"));
  EXPECT_EQ("OK-sign", srvtest::readBytes(out));
  const auto seen = service->seen("api", "sign");
  EXPECT_EQ(R"(["user-1", "pa:ss"])", seen.at("auth"));
  EXPECT_EQ(quoted("seal 7&x"), seen.at("request.json.certificateAlias"));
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
  EXPECT_EQ(35, call(TIMESTAMP, s.ctx.get(), in, out));
  EXPECT_EQ(1, service->count("once", "timestamp"));
}

// A service that takes the connection and never answers: the connection
// test gives up with the timeout code after the context's network timeout
// (5 s here), well within a bound of a minute, where the call's own bound of
// 100 s would otherwise hold it.
TEST_F(SealApi, SilentServiceEndsTheTestAfterTheNetworkTimeout)
{
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, ::listen(listener, 4));  // queued, never accepted nor answered
  ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length));
  SealCtx s;
  s.configure("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/silent");
  s.password("secret");
  s.ctx->cfgManager.setIntOpt(17, 5, true);
  auto test = std::async(std::launch::async, [&s] { return mrvTestVardoConnectionAPI(s.ctx.get(), false); });
  const bool ended = test.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  ::close(listener);  // resets the queued connection, so a call still held ends too
  EXPECT_TRUE(ended) << "the test did not give up within a minute";
  EXPECT_EQ(106, test.get());  // EMRV_TCP_TIMEOUT
}

// A service that takes the connection and never answers, with every
// time-out of the call far beyond the bound: a cancel of the context's calls
// from another thread ends each operation with 165, and a call that starts
// after the cancel does not even connect.
TEST_F(SealApi, CancelEndsTheCallOnASilentService)
{
  constexpr int kBoundMs = 10000;
  const struct {
    const char* name;
    Op op;
  } ops[] = {
      {"connection test", TEST},
      {"time-stamp", TIMESTAMP},
      {"certificate", CERTIFICATE},
      {"seal", SEAL},
  };
  for (const auto& o : ops) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(std::string(o.name) + (before ? ", cancelled before the call" : ", cancelled during the call"));
      nettest::SilentServer server;
      ASSERT_GT(server.port(), 0);
      SealCtx s;
      s.configure("http://127.0.0.1:" + std::to_string(server.port()) + "/silent");
      s.password("secret");
      s.ctx->cfgManager.setIntOpt(17, 120, true);
      MRVctx* ctx = s.ctx.get();
      if (before)
        ASSERT_EQ(0, mrvCancelPendingCalls(ctx, 1));
      auto result = std::async(std::launch::async, [&] { return call(o.op, ctx, in, out); });
      if (!before) {
        EXPECT_TRUE(server.waitForClient(kBoundMs)) << "the call never reached the service";
        ASSERT_EQ(0, mrvCancelPendingCalls(ctx, 1));
      }
      const bool ended = result.wait_for(std::chrono::milliseconds(kBoundMs)) == std::future_status::ready;
      if (before)
        EXPECT_FALSE(server.waitForClient(0)) << "a cancelled call connected";
      // Lets a call that still waits go, so that the test ends either way.
      server.stop();
      EXPECT_TRUE(ended) << "the call still waits after the cancel";
      EXPECT_EQ(165, result.get());
      EXPECT_EQ(0, mrvCancelPendingCalls(ctx, 0));
    }
  }
}

TEST_F(SealApi, ClientCodesPassThrough)
{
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
    ASSERT_EQ(1, s.ctx->cfgManager.setHashAlgo(c.sealHash, true, true));
    EXPECT_EQ(c.code, call(c.op, s.ctx.get(), in, out));
  }
  EXPECT_EQ(quoted("SHA512"), service->seen("hash", "sign").at("request.json.digestAlgorithm"));
}

// A JPEG header of a 64 x 48 picture: start of image, a baseline frame, a
// scan header and the end; the appearance context takes it as the picture.
const char kJpeg[] =
    "\xff\xd8\xff\xc0\x00\x11\x08\x00\x30\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xda\x00\x0c"
    "\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\x00\xff\xd9";
// Its Base64 on one line, as `base64 -w 0` writes it.
const char kJpegBase64[] = "/9j/wAARCAAwAEADASIAAhEBAxEB/9oADAMBAAIRAxEAPwAA/9k=";

// An appearance context released at the end of the test.
struct AppCtx {
  PdfSigAppCtx* app = nullptr;
  AppCtx() { EXPECT_EQ(0, mrvCreatePdfSigAppCtxAPI(&app)); }
  ~AppCtx() { EXPECT_EQ(0, mrvDeleteObjectAPI(app)); }
};

const char* const kGraphical[] = {"pageNum", "x", "y", "imageHeight", "imageWidth", "onPdfHeight", "onPdfWidth",
                                  "image"};

std::string graphicalField(const std::map<std::string, std::string>& seen, const char* name)
{
  const auto it = seen.find(std::string("request.json.graphicSignature.") + name);
  return it == seen.end() ? "" : it->second;
}

// A visible seal: the service receives the eight fields of the picture and
// its place, the three texts, the alias, the digest and the credentials.
// Runs against the URL in SEAL_API_URL (the HTTPS child) or the plain double.
void visibleSeal(const std::string& base, const std::string& in, const std::string& out)
{
  SealCtx s;
  s.configure(base, "seal-key-3", "sealer");
  s.password("s3cret");
  AppCtx a;
  ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(a.app, kJpeg, sizeof kJpeg - 1, 64, 48));
  ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(a.app, 30, 40, 200, 80));
  ASSERT_EQ(0, mrvSetPdfSigAppOptionAPI(a.app, PDF_SIG_APP_PAGE, 3));
  ASSERT_EQ(1, s.ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, true, true));
  EXPECT_EQ(0, mrvSignSealAPI(s.ctx.get(), in.c_str(), out.c_str(), "PAdES", "DETACHED", "T", a.app));
  EXPECT_EQ("OK-sign", srvtest::readBytes(out));
}

void checkVisibleSeal(const RestDouble& service, const std::string& scenario)
{
  const auto seen = service.seen(scenario, "sign");
  EXPECT_EQ(R"(["sealer", "s3cret"])", seen.at("auth"));
  EXPECT_EQ(quoted("seal-key-3"), seen.at("request.json.certificateAlias"));
  EXPECT_EQ(quoted("SHA384"), seen.at("request.json.digestAlgorithm"));
  EXPECT_EQ(quoted("PAdES"), seen.at("request.json.signatureFormat"));
  EXPECT_EQ(quoted("DETACHED"), seen.at("request.json.signatureType"));
  EXPECT_EQ(quoted("T"), seen.at("request.json.signatureForm"));
  EXPECT_EQ(quoted("doc.pdf"), seen.at("request.json.detachedSignatureFileName"));
  EXPECT_EQ(quoted(srvtest::hex("%PDF-1.7 document")), seen.at("file.hex"));
  // Page, origin, the rectangle's height and width, the picture's height and
  // width in pixels, the picture.
  const double numbers[] = {3, 30, 40, 80, 200, 48, 64};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(kGraphical[i]);
    const std::string v = graphicalField(seen, kGraphical[i]);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(numbers[i], std::strtod(v.c_str(), nullptr));
  }
  EXPECT_EQ(quoted(kJpegBase64), graphicalField(seen, "image"));
}

TEST_F(SealApi, VisibleSealSendsThePictureAndItsPlace)
{
  visibleSeal(service->base("visible"), in, out);
  checkVisibleSeal(*service, "visible");
}

// What decides between a visible and an invisible seal, and when the input's
// name goes with the request.
TEST_F(SealApi, InvisibleSealAndDetachedName)
{
  struct Case {
    const char* scenario;
    const char* type;
    bool withApp, rectSet;
    bool graphical, detachedName;
  } cases[] = {
      {"plain", "ENVELOPED", false, false, false, false},
      {"norect", "DETACHED", true, false, false, true},
      {"lower", "detached", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    SealCtx s;
    s.configure(service->base(c.scenario));
    s.password("secret");
    AppCtx a;
    ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(a.app, kJpeg, sizeof kJpeg - 1, 64, 48));
    if (c.rectSet) {
      ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(a.app, 1, 2, 3, 4));
    }
    EXPECT_EQ(0, mrvSignSealAPI(s.ctx.get(), in.c_str(), out.c_str(), "PAdES", c.type, "BES",
                                c.withApp ? a.app : nullptr));
    const auto seen = service->seen(c.scenario, "sign");
    EXPECT_EQ(c.graphical, !graphicalField(seen, "pageNum").empty());
    EXPECT_EQ(c.detachedName, seen.count("request.json.detachedSignatureFileName") == 1);
    EXPECT_EQ(quoted(c.type), seen.at("request.json.signatureType"));
  }
  // A pointer that is no appearance context is refused before the password
  // is used.
  SealCtx s;
  s.configure(service->base("plain"));
  s.password("secret");
  char notApp[sizeof(PdfSigAppCtx)] = {};
  struct OtherObject : MRVObject {
    char room[sizeof(PdfSigAppCtx)] = {};
  } other;
  for (const void* bad : {static_cast<const void*>(notApp), static_cast<const void*>(&other)})
    EXPECT_EQ(20, mrvSignSealAPI(s.ctx.get(), in.c_str(), out.c_str(), "PAdES", "ENVELOPED", "BES",
                                 static_cast<const PdfSigAppCtx*>(bad)));
  EXPECT_EQ(0, call(SEAL, s.ctx.get(), in, out));
}

// The service's size limit and files that cannot be opened, for the seal and
// the time-stamp; no request is sent.
TEST_F(SealApi, FileChecksBeforeTheUpload)
{
  service->scenario("small", R"({"configuration": {"body": "{\"maxFileUploadSize\": 5}"}})");
  const std::string missing = files.file("none/doc.pdf");
  const std::string noDir = files.file("none/out.pdf");
  struct Case {
    const char* what;
    Op op;
    const char* scenario;
    std::string in, out;
    int code;
  } cases[] = {
      {"seal larger than the limit", SEAL, "small", in, out, 217},
      {"time-stamp larger than the limit", TIMESTAMP, "small", in, out, 217},
      {"seal of a missing input", SEAL, "files", missing, out, 56},
      {"time-stamp into a missing folder", TIMESTAMP, "files", in, noDir, 57},
      // The output names the input, also through another path: refused before
      // the input could be emptied.
      {"seal over its input", SEAL, "files", in, in, 57},
      {"time-stamp over its input", TIMESTAMP, "files", in, files.file("link.pdf"), 57},
  };
  ASSERT_EQ(0, ::symlink(in.c_str(), files.file("link.pdf").c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealCtx s;
    s.configure(service->base(c.scenario));
    s.password("secret");
    EXPECT_EQ(c.code, call(c.op, s.ctx.get(), c.in, c.out));
  }
  for (const char* sc : {"small", "files"}) {
    EXPECT_EQ(0, service->count(sc, "sign"));
    EXPECT_EQ(0, service->count(sc, "timestamp"));
  }
  EXPECT_EQ("%PDF-1.7 document", srvtest::readBytes(in));
}

// ---------------------------------------------------------------- HTTPS

// The child half of SealApiHttps.VisibleSeal, in a namespace whose bundle
// trusts the test CA; disabled so that it never runs on its own.
TEST(SealApiHttpsChild, DISABLED_VisibleSeal)
{
  const char* url = std::getenv("SEAL_API_URL");
  const char* dir = std::getenv("SEAL_API_DIR");
  if (url == nullptr || dir == nullptr)
    FAIL() << "no SEAL_API_URL or SEAL_API_DIR; SealApiHttps.VisibleSeal starts this one";
  const std::string in = std::string(dir) + "/doc.pdf";
  srvtest::writeBytes(in, "%PDF-1.7 document");
  visibleSeal(url, in, std::string(dir) + "/doc.out");
}

TEST(SealApiHttps, VisibleSeal)
{
  SUITE_SKIP_UNLESS(resttest::canUnshareMounts(), "no private mount namespace here");
  resttest::TestPki pki;
  SUITE_NEED(pki.ok(), "openssl could not make the test PKI", "openssl");
  RestDouble service(pki.file("srv.pem"), pki.file("srv.key"));
  ASSERT_GT(service.port(), 0);
  srvtest::TempDir files;
  const int status = resttest::runTrustingCa("SealApiHttpsChild.DISABLED_VisibleSeal", pki.file("ca.pem"),
                                             pki.file("bundle.pem"),
                                             "SEAL_API_URL='" + service.base("tls") + "' SEAL_API_DIR='" +
                                                 files.path() + "'");
  EXPECT_EQ(0, status) << srvtest::readBytes(pki.file("bundle.pem.log"));
  EXPECT_EQ(1, service.count("tls", "sign"));
  checkVisibleSeal(service, "tls");
}

}  // namespace
