// The user's own certificate through the logged entry points on a SoftHSM
// token: a renewed certificate for the token's key is installed (a revoked one
// too, with its warning) and read back; the device queries of a token profile;
// CRLs checked without storing them. Certificates and CRLs come from the
// openssl command line, the token objects are listed by pkcs11-tool.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "signcert.h"
#include "src/api/core/crlapi_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "suite_faketime.h"
#include "suite_cli.h"
#include "suite_env.h"

namespace {

constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
constexpr const char* kPin = "1234";

std::string le8(std::int64_t v)
{
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}

std::string derOf(const SignedCertificate& c)
{
  std::vector<char> v;
  c.writeToVector(v);
  return std::string(v.begin(), v.end());
}

// A root with an openssl CA database; a SoftHSM token "main" with an EC key
// and the certificate "CN=alice" of the root for it, and "CN=alice renewed"
// for the same key; a token "bare" with an RSA key and no certificate, and two
// certificates of the root for that key ("CN=bob", "CN=bob revoked", the
// latter revoked in the root's CRL); CRLs: now, stale (nextUpdate passed) and
// one with a broken signature.
class Material {
public:
  Material()
  {
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[req]\ndistinguished_name=dn\n[dn]\n[ca]\ndefault_ca=c\n[c]\ndatabase=" +
                             dir.file("index.txt") + "\nnew_certs_dir=" + dir.path() + "\nserial=" +
                             dir.file("serial") +
                             "\ndefault_md=sha256\npolicy=p\nunique_subject=no\ndefault_days=365\n"
                             "default_crl_days=30\n[p]\ncommonName=supplied\n"
                             "[ca_ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                             "subjectKeyIdentifier=hash\n"
                             "[crl_ext]\nauthorityKeyIdentifier=keyid\n");
    const std::string tool =
        std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label main ";
    const std::string bare =
        std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label bare ";
    auto leaf = [](const std::string& name, const std::string& cn, const std::string& serial,
                   const std::string& pub = "pub.pem") {
      return "openssl x509 -req -in t.csr -CA root.pem -CAkey root.key -days 30 -force_pubkey " + pub + " -subj '/CN=" +
             cn + "' -set_serial " + serial + " -extfile ext.cnf -outform DER -out " + name +
             ".der && openssl x509 -inform DER -in " + name + ".der -out " + name + ".pem";
    };
    const std::vector<std::string> commands = {
        "mkdir -p tokens && touch index.txt && echo 1000 > serial",
        std::string("softhsm2-util --init-token --free --label main --so-pin 12345678 --pin ") + kPin,
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout root.key -out root.pem "
        "-subj '/CN=User Root' -days 3650 -config ca.cnf -extensions ca_ext",
        "openssl x509 -in root.pem -outform DER -out root.der",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=u -out t.csr",
        tool + "--keypairgen --key-type EC:prime256v1 --id 01 --label k01",
        tool + "--read-object --type pubkey --id 01 -o pub.der",
        "openssl pkey -pubin -inform DER -in pub.der -out pub.pem",
        "printf 'keyUsage=digitalSignature\\n' > ext.cnf",
        leaf("cert", "alice", "0x2001"),
        leaf("renewed", "alice renewed", "0x2002"),
        tool + "--write-object cert.der --type cert --id 01 --label c01",
        std::string("softhsm2-util --init-token --free --label bare --so-pin 12345678 --pin ") + kPin,
        bare + "--keypairgen --key-type rsa:2048 --id 02 --label k02",
        bare + "--read-object --type pubkey --id 02 -o rsa.der",
        "openssl pkey -pubin -inform DER -in rsa.der -out rsa.pem",
        leaf("bob", "bob", "0x2004", "rsa.pem"),
        leaf("revoked", "bob revoked", "0x2003", "rsa.pem"),
        suitetest::fakeClockFrom("2020-01-01 00:00:00") + leaf("expired", "bob expired", "0x2005", "rsa.pem"),
        // The key file: an RSA key with "CN=carol", and "CN=carol renewed" for it.
        "openssl req -new -newkey rsa:2048 -nodes -keyout soft.key -subj /CN=carol -out soft.csr",
        "openssl x509 -req -in soft.csr -CA root.pem -CAkey root.key -days 30 -set_serial 0x2101 -extfile ext.cnf "
        "-out soft.pem",
        "openssl x509 -req -in soft.csr -CA root.pem -CAkey root.key -days 30 -set_serial 0x2102 -extfile ext.cnf "
        "-subj '/CN=carol renewed' -outform DER -out softnew.der",
        std::string("openssl pkcs12 -export -legacy -in soft.pem -inkey soft.key -passout pass:") + kPin +
            " -out soft.p12",
        "openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -revoke revoked.pem",
        "openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -gencrl -crlexts crl_ext -out now.pem "
        "&& openssl crl -in now.pem -outform DER -out now.crl",
        "openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -gencrl -crlexts crl_ext "
        "-crl_lastupdate 20200101000000Z -crl_nextupdate 20210101000000Z -out stale.pem "
        "&& openssl crl -in stale.pem -outform DER -out stale.crl",
    };
    failed = suitetest::runAll(dir, commands);
    if (failed.empty()) {
      std::vector<char> bad = suitetest::readFile<std::vector<char>>(dir.file("now.crl"));
      bad[bad.size() - 3] ^= 0x01;
      suitetest::writeFile(dir.file("badsig.crl"), std::string(bad.begin(), bad.end()));
    }
    PKCS11Device::unloadHandles();
  }
  ~Material() { PKCS11Device::unloadHandles(); }

  std::string bytes(const std::string& name) const
  {
    const std::vector<char> b = suitetest::readFile<std::vector<char>>(dir.file(name));
    return std::string(b.begin(), b.end());
  }
  std::shared_ptr<SignedCertificate> cert(const std::string& name) const
  {
    const std::string b = bytes(name + ".der");
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_EQ(c->readFromBuff(b.data(), static_cast<long>(b.size()), 0), static_cast<long>(b.size())) << name;
    return c;
  }
  std::string objects(const std::string& token) const
  {
    std::string out;
    suitetest::run(dir, std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin +
                            " --token-label " + token + " --list-objects --type cert",
                   out);
    return out;
  }

  suitetest::ScratchDir dir;
  std::string failed;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

class CoreUserCrt : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    ASSERT_TRUE(material_->failed.empty()) << material_->failed;
    home_.reset(new suitetest::EnvScope("HOME", scratch.path().c_str()));
    run_.reset(new suitetest::EnvScope("XDG_RUNTIME_DIR", scratch.path().c_str()));
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr)
      oldCwd_ = buf;
    ASSERT_EQ(0, chdir(scratch.path().c_str()));
  }
  void TearDown() override
  {
    for (MRVctx* c : live)
      EXPECT_EQ(0, mrvDeinit(c));
    PKCS11Device::unloadHandles();
    if (!oldCwd_.empty())
      (void)chdir(oldCwd_.c_str());
  }

  // An initialised (not yet authenticated) context on a token's profile.
  MRVctx* init(const std::string& token = "main", char keyId = '\x01')
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS11);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CORE_USER_CRT")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kModule)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(0)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, token));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, keyId)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_NAME, "usercrt_" + token));
    MRVctx* ctx = nullptr;
    EXPECT_EQ(2, mrvInitEx(&ctx, p));
    if (ctx != nullptr)
      live.push_back(ctx);
    return ctx;
  }
  // Authenticated, trusting the root, the PIN stored for what follows; the
  // profile's database (in memory) is made when it is not there yet.
  MRVctx* authenticated(const std::string& token = "main", char keyId = '\x01')
  {
    MRVctx* ctx = init(token, keyId);
    if (ctx == nullptr)
      return nullptr;
    EXPECT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    EXPECT_EQ(0, mrvAuthenticateEx(ctx, 0));
    ctx->keyManager.certsWithDesc.push_back({material_->cert("root"), KeyManager::KML_TOKEN});
    EXPECT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    if (ctx->dbManager.isDbCreated() != 0) {
      EXPECT_EQ(1, ctx->dbManager.createDb());
    }
    return ctx;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
  std::vector<MRVctx*> live;

private:
  std::unique_ptr<suitetest::EnvScope> home_, run_;
  std::string oldCwd_;
};

// A certificate for the token's key without one is written to the token and
// becomes the context's; a revoked one is installed all the same, with its
// warning; a later one for the same key renews it.
TEST_F(CoreUserCrt, InstalledCertificateReachesTheTokenAndTheContext)
{
  MRVctx* ctx = authenticated("bare", '\x02');
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->userCert, nullptr);
  void* der = nullptr;
  long len = 0;
  EXPECT_EQ(72, mrvGetUserCrt(ctx, true, &der, &len));

  // The root's CRL first, so that the status check finds the revocation.
  const std::string crl = material_->bytes("now.crl");
  ASSERT_EQ(0, mrvInstallMemCrl(ctx, crl.data(), static_cast<int>(crl.size()), 1)) << mrvReportText(ctx);
  ASSERT_EQ(10, mrvInstallUsrCrtFile(ctx, material_->dir.file("revoked.der").c_str())) << mrvReportText(ctx);
  EXPECT_EQ(static_cast<unsigned long>(WARN_CRT_UN), mrvGetWarnings(ctx));
  std::string objects = material_->objects("bare");
  EXPECT_NE(objects.find("bob revoked"), std::string::npos) << objects;
  ASSERT_NE(ctx->userCert, nullptr);
  EXPECT_EQ(derOf(*ctx->userCert), material_->bytes("revoked.der"));

  // Read back through the queries.
  ASSERT_EQ(0, mrvGetUserCrt(ctx, true, &der, &len));
  EXPECT_EQ(std::string(static_cast<char*>(der), static_cast<std::size_t>(len)), material_->bytes("revoked.der"));
  EXPECT_EQ(0, mrvDeleteBuffer(der, len));
  DistinguishedName* dn = nullptr;
  ASSERT_EQ(0, mrvGetUserDN2(ctx, 1, &dn));
  EXPECT_TRUE(*dn == material_->cert("revoked")->tbsCertificate.subject);
  EXPECT_EQ(0, mrvDeleteObject(dn));
  CertificateList* all = nullptr;
  ASSERT_EQ(0, mrvGetUserAllCerts(ctx, &all));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(1, all->GetCount());
  EXPECT_EQ(derOf(*all->GetAt(all->GetHeadPosition())), material_->bytes("revoked.der"));
  EXPECT_EQ(0, mrvDeleteObject(all));

  // One outside its validity period is installed with its own warning.
  ASSERT_EQ(10, mrvInstallUsrCrtFile(ctx, material_->dir.file("expired.der").c_str())) << mrvReportText(ctx);
  EXPECT_EQ(static_cast<unsigned long>(WARN_CRT_PTERM), mrvGetWarnings(ctx));

  // A valid certificate for the same key renews it: it takes the earlier
  // one's place on the token.
  const std::string bob = material_->bytes("bob.pem");
  EXPECT_EQ(0, mrvInstallUsrCrtMem(ctx, bob.data(), static_cast<long>(bob.size()))) << mrvReportText(ctx);
  EXPECT_EQ(0u, mrvGetWarnings(ctx));
  objects = material_->objects("bare");
  EXPECT_NE(objects.find("CN=bob\n"), std::string::npos) << objects;
  EXPECT_EQ(objects.find("bob revoked"), std::string::npos) << objects;
  EXPECT_EQ(objects.find("bob expired"), std::string::npos) << objects;
  ASSERT_NE(ctx->userCert, nullptr);
  EXPECT_EQ(derOf(*ctx->userCert), material_->bytes("bob.der"));

  // A new context on the token finds the installed certificate.
  MRVctx* again = authenticated("bare", '\x02');
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->userCert, nullptr);
  EXPECT_TRUE(derOf(*again->userCert) == material_->bytes("bob.der"));
}

// On a key file the renewed certificate is written into the file with the
// signed configuration, under the same password.
TEST_F(CoreUserCrt, KeyFileTakesTheRenewedCertificate)
{
  const std::string file = scratch.path() + "/soft.p12";
  ASSERT_TRUE(suitetest::run(material_->dir, "cp soft.p12 " + file));
  MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CORE_USER_CRT_FILE")));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, file));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
  MRVctx* ctx = nullptr;
  ASSERT_EQ(0, mrvInitEx(&ctx, p));
  live.push_back(ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << mrvReportText(ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, kPin));
  ASSERT_EQ(0, mrvInstallUsrCrtFile(ctx, material_->dir.file("softnew.der").c_str())) << mrvReportText(ctx);
  ASSERT_NE(ctx->userCert, nullptr);
  EXPECT_EQ(derOf(*ctx->userCert), material_->bytes("softnew.der"));
  std::string out;
  ASSERT_TRUE(suitetest::run(material_->dir,
                             "openssl pkcs12 -legacy -in " + file + " -nokeys -passin pass:" + std::string(kPin) +
                                 " | openssl x509 -noout -subject",
                             out))
      << out;
  EXPECT_NE(out.find("carol renewed"), std::string::npos) << out;
}

// The order of the checks: the handle, authentication, the arguments, the
// file, the data.
TEST_F(CoreUserCrt, InstallRefusesBeforeReadingAnything)
{
  MRVctx* ctx = init();
  ASSERT_NE(ctx, nullptr);
  const std::string pem = material_->bytes("renewed.pem");
  char foreign[sizeof(MRVctx)];
  std::memset(foreign, 'x', sizeof foreign);
  MRVctx* bad = reinterpret_cast<MRVctx*>(foreign);
  EXPECT_EQ(20, mrvInstallUsrCrtMem(nullptr, pem.data(), static_cast<long>(pem.size())));
  EXPECT_EQ(21, mrvInstallUsrCrtMem(bad, pem.data(), static_cast<long>(pem.size())));
  EXPECT_EQ(22, mrvInstallUsrCrtMem(ctx, pem.data(), static_cast<long>(pem.size())));
  EXPECT_EQ(22, mrvInstallUsrCrtFile(ctx, material_->dir.file("renewed.pem").c_str()));

  MRVctx* authed = authenticated();
  ASSERT_NE(authed, nullptr);
  EXPECT_EQ(20, mrvInstallUsrCrtMem(authed, nullptr, 10));
  EXPECT_EQ(20, mrvInstallUsrCrtMem(authed, pem.data(), 0));
  EXPECT_EQ(20, mrvInstallUsrCrtFile(authed, nullptr));
  EXPECT_EQ(56, mrvInstallUsrCrtFile(authed, material_->dir.file("missing.pem").c_str()));
  const std::string junk = "not a certificate";
  EXPECT_EQ(20, mrvInstallUsrCrtMem(authed, junk.data(), static_cast<long>(junk.size())));
  // A CA certificate has no use for the user's key; the key of the token
  // already has its signing certificate.
  EXPECT_EQ(74, mrvInstallUsrCrtFile(authed, material_->dir.file("root.der").c_str()));
  EXPECT_EQ(148, mrvInstallUsrCrtFile(authed, material_->dir.file("renewed.der").c_str()));
  const std::string objects = material_->objects("main");
  EXPECT_EQ(objects.find("User Root"), std::string::npos) << objects;
  EXPECT_EQ(objects.find("alice renewed"), std::string::npos) << objects;
}

// User-certificate queries before initialisation answer 21, the others 22;
// the device queries of a token profile are not implemented there.
TEST_F(CoreUserCrt, QueriesCheckTheirContextAndArguments)
{
  MRVctx* ctx = init();
  ASSERT_NE(ctx, nullptr);
  void* der = nullptr;
  long len = 0;
  DistinguishedName* dn = nullptr;
  CertificateList* list = reinterpret_cast<CertificateList*>(&len);
  EXPECT_EQ(20, mrvGetUserCrt(ctx, true, nullptr, &len));
  EXPECT_EQ(20, mrvGetUserDN2(ctx, 1, nullptr));
  EXPECT_EQ(20, mrvGetUserAllCerts(ctx, nullptr));
  EXPECT_EQ(22, mrvGetUserAllCerts(ctx, &list));
  EXPECT_EQ(list, nullptr);
  long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  EXPECT_EQ(22, mrvGetDeviceTime(ctx, &y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ(20, mrvGetDeviceTime(ctx, &y, &mo, &d, &h, nullptr, &s));
  char id[16];
  int idLen = sizeof id;
  EXPECT_EQ(22, mrvGetVortaId(ctx, id, &idLen));

  ctx->initDone = 0;
  EXPECT_EQ(21, mrvGetUserCrt(ctx, true, &der, &len));
  EXPECT_EQ(21, mrvGetUserDN2(ctx, 1, &dn));
  ctx->initDone = 1;

  MRVctx* authed = authenticated();
  ASSERT_NE(authed, nullptr);
  EXPECT_EQ(137, mrvGetDeviceTime(authed, &y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ(137, mrvGetVortaId(authed, id, &idLen));
  EXPECT_EQ(static_cast<int>(sizeof id), idLen);
  idLen = 0;
  EXPECT_EQ(20, mrvGetVortaId(authed, id, &idLen));
  // The token's certificate serves signing only: no encryption certificate.
  EXPECT_EQ(72, mrvGetUserCrt(authed, false, &der, &len));
  EXPECT_EQ(72, mrvGetUserDN2(authed, 0, &dn));
  EXPECT_EQ(dn, nullptr);
  ASSERT_EQ(0, mrvGetUserDN2(authed, 1, &dn));
  EXPECT_TRUE(*dn == material_->cert("cert")->tbsCertificate.subject);
  delete dn;
}

struct CrlCase {
  const char* file;
  int rc;
  long verified;
  bool expired;
};

// A CRL is checked now, against the trusted root, and never stored.
TEST_F(CoreUserCrt, CrlVerificationAnswers)
{
  MRVctx* ctx = authenticated();
  ASSERT_NE(ctx, nullptr);
  const CrlCase cases[] = {
      {"now.crl", 0, 1, false},
      {"stale.crl", 0, 1, true},
      {"badsig.crl", 0, 0, false},
  };
  for (const CrlCase& c : cases) {
    SCOPED_TRACE(c.file);
    SignedCertRevList* crl = nullptr;
    ASSERT_EQ(0, mrvAllocateCrlFromFile(material_->dir.file(c.file).c_str(), &crl));
    long verified = -1;
    bool expired = !c.expired;
    EXPECT_EQ(c.rc, mrvVerifyCrl(ctx, crl, &verified, &expired)) << mrvReportText(ctx);
    EXPECT_EQ(c.verified, verified);
    EXPECT_EQ(c.expired, expired);
    EXPECT_EQ(0, mrvDeleteObject(crl));
  }
  // Nothing was stored: the database has no CRL of the root.
  char* der = nullptr;
  int len = 0;
  DistinguishedName* issuer = nullptr;
  ASSERT_EQ(0, mrvGetCopyOfSubjectDn(material_->cert("root").get(), &issuer));
  EXPECT_EQ(102, mrvGetVerifiedCrlForIssuer(ctx, issuer, 0, &der, &len));
  EXPECT_EQ(0, mrvDeleteObject(issuer));

  // Arguments are checked first, then authentication.
  SignedCertRevList* crl = nullptr;
  ASSERT_EQ(0, mrvAllocateCrlFromFile(material_->dir.file("now.crl").c_str(), &crl));
  long verified = 5;
  bool expired = true;
  EXPECT_EQ(20, mrvVerifyCrl(ctx, nullptr, &verified, &expired));
  EXPECT_EQ(20, mrvVerifyCrl(ctx, crl, nullptr, &expired));
  MRVctx* fresh = init();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(22, mrvVerifyCrl(fresh, crl, &verified, &expired));
  EXPECT_EQ(0, verified);
  EXPECT_FALSE(expired);
  EXPECT_EQ(0, mrvDeleteObject(crl));
}

}  // namespace

namespace {

// A context bound to a Vorta profile, as after authentication, with a card
// record whose identifier is 0x40..0x4F. The system's device functions
// answer nothing, so the device's clock cannot be read.
TEST(CoreVortaQueries, CardIdentifierAndClock)
{
  MRVctx ctx;
  ctx.cfgManager.init(&ctx);
  MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_VORTA23);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CORE_VORTA")));
  ASSERT_EQ(0, ctx.cfgManager.setup(p, false));
  ASSERT_EQ(0, ctx.keyManager.init(&ctx));
  ASSERT_EQ(2, ctx.cfgManager.getDevType());
  ctx.initDone = 1;
  ctx.authDone = 1;
  for (std::size_t i = 0; i < TMR_ID_LENGTH; ++i)
    ctx.keyManager.tmrStatus.raw[TMR_ID_OFFSET + i] = static_cast<unsigned char>(0x40 + i);

  char id[32];
  std::memset(id, 0, sizeof id);
  int len = 8;
  EXPECT_EQ(120, mrvGetVortaId(&ctx, id, &len));
  EXPECT_EQ(8, len);
  EXPECT_EQ(0, id[0]);
  len = sizeof id;
  ASSERT_EQ(0, mrvGetVortaId(&ctx, id, &len));
  ASSERT_EQ(16, len);
  EXPECT_EQ(std::string(id, 16), "@ABCDEFGHIJKLMNO");
  EXPECT_EQ(0, id[16]);

  long y = 1, mo = 2, d = 3, h = 4, mi = 5, s = 6;
  EXPECT_EQ(39, mrvGetDeviceTime(&ctx, &y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ(1, y);
  EXPECT_EQ(6, s);
}

}  // namespace
