// Context options checked against the signing key: SoftHSM tokens with an
// RSA-1024 key and a P-256 key (each with its certificate from the openssl
// command line) are authenticated through the entry points, and each choice of
// hash or signature scheme is accepted or refused by what the key can do, with
// the reason in the report. An RSA-PSS certificate bound to its parameters
// decides the scheme it is read as.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "signcert.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/profiles/mrvprofile_int.h"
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

std::string reportOf(const MRVctx* ctx)
{
  if (ctx->reportMem.pBuf == nullptr || ctx->reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx->reportMem.pBuf), static_cast<std::size_t>(ctx->reportMem.len));
}

// Tokens "rsa" (RSA-1024) and "ec" (P-256), each with key 01 and a
// certificate of a self-signed CA for it; a certificate of an RSA-PSS key
// bound to SHA-256 parameters.
class Material {
public:
  Material()
  {
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    std::vector<std::string> commands = {
        "mkdir -p tokens",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca "
        "-days 30 -out ca.crt",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=u -out t.csr",
        "printf 'keyUsage=digitalSignature\\n' > ext.cnf",
        "openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 "
        "-pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32 -nodes -keyout pss.key "
        "-subj /CN=pss -days 30 -outform DER -out pss.der",
    };
    for (const char* t : {"rsa", "ec"}) {
      const std::string token(t);
      const std::string tool =
          std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label " + token + " ";
      commands.push_back(std::string("softhsm2-util --init-token --free --label ") + token +
                         " --so-pin 12345678 --pin " + kPin);
      commands.push_back(tool + "--keypairgen --key-type " + (token == "rsa" ? "rsa:1024" : "EC:prime256v1") +
                         " --id 01 --label k01");
      commands.push_back(tool + "--read-object --type pubkey --id 01 -o " + token + "pub.der");
      commands.push_back("openssl pkey -pubin -inform DER -in " + token + "pub.der -out " + token + "pub.pem");
      commands.push_back("openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days 30 -force_pubkey " + token +
                         "pub.pem -subj /CN=" + token + " -extfile ext.cnf -outform DER -out " + token + ".der");
      commands.push_back(tool + "--write-object " + token + ".der --type cert --id 01 --label c01");
    }
    failed = suitetest::runAll(dir, commands);
    PKCS11Device::unloadHandles();
  }
  ~Material() { PKCS11Device::unloadHandles(); }

  suitetest::ScratchDir dir;
  std::string failed;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

class CoreOptKey : public ::testing::Test {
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

  MRVctx* authenticated(const std::string& token)
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS11);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, "CORE_OPT_" + token));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kModule)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(0)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, token));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    MRVctx* ctx = nullptr;
    EXPECT_EQ(2, mrvInitEx(&ctx, p));
    if (ctx == nullptr)
      return nullptr;
    live.push_back(ctx);
    EXPECT_EQ(0, mrvStorePIN(ctx, 1, kPin));
    EXPECT_EQ(0, mrvAuthenticateEx(ctx, 0));
    return ctx;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
  std::vector<MRVctx*> live;

private:
  std::unique_ptr<suitetest::EnvScope> home_, run_;
  std::string oldCwd_;
};

struct KeyCase {
  const char* name;
  const char* token;
  long id;
  long value;
  int rc;
  long readBack;      // of the same option, when rc is 0
  const char* report; // a text the report holds, or "" for an empty report
};

const char kNotUsable[] = " nie może być użyty z aktualnym kluczem do podpisywania (który jest typu ";
const char kHashRefused[] = " nie jest wspierana z aktualnym schematem klucza do podpisywania";

const KeyCase kKeyCases[] = {
    // RSA-1024: 128 bytes.
    {"RSA PKCS#1 SHA-256", "rsa", 25, 0x0104, 0, 0x0104, ""},
    {"RSA PKCS#1 SHA-512", "rsa", 25, 0x0106, 0, 0x0106, ""},
    {"RSA-PSS SHA-256 on a plain RSA key", "rsa", 25, 0x0404, 0, 0x0404, ""},
    {"RSA-PSS SHA-384 fits 2x48+2", "rsa", 25, 0x0405, 0, 0x0405, ""},
    {"RSA-PSS SHA-512 is too long", "rsa", 25, 0x0406, 159, 0, "Podane parametry podpisu RSA PSS "},
    {"ECDSA on an RSA key", "rsa", 25, 0x0304, 159, 0, kNotUsable},
    {"DSA on an RSA key", "rsa", 25, 0x0201, 159, 0, kNotUsable},
    {"hash SHA-256", "rsa", 15, 4, 0, 4, ""},
    {"second hash SHA3-256", "rsa", 53, 10, 0, 10, ""},
    {"hash RIPEMD-160 with RSA", "rsa", 15, 8, 0, 8, ""},
    // P-256: 32 bytes.
    {"ECDSA SHA-256", "ec", 25, 0x0304, 0, 0x0304, ""},
    {"ECDSA SHA-512", "ec", 25, 0x0306, 0, 0x0306, ""},
    {"RSA PKCS#1 on an EC key", "ec", 25, 0x0104, 159, 0, "Podane parametry podpisu RSA PKCS#1 "},
    // 2x20+2 bytes are more than the EC key's 32: the length check comes first.
    {"RSA-PSS SHA-1 on an EC key", "ec", 25, 0x0401, 159, 0, "Podane parametry podpisu RSA PSS "},
    {"hash SHA-256", "ec", 15, 4, 0, 4, ""},
    {"hash RIPEMD-160 with ECDSA", "ec", 15, 8, 159, 0, kHashRefused},
    {"second hash RIPEMD-160 with ECDSA", "ec", 53, 8, 159, 0, kHashRefused},
};

}  // namespace

// Each row on a fresh authenticated context: set, the report, and the value
// read back (a refused choice leaves the default).
TEST_F(CoreOptKey, ChoicesFollowTheSigningKey)
{
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(std::string(c.token) + ": " + c.name);
    MRVctx* ctx = authenticated(c.token);
    ASSERT_NE(ctx, nullptr);
    long before = 0;
    ASSERT_EQ(0, mrvGetOption(ctx, c.id, &before));
    EXPECT_EQ(c.rc, mrvSetOption(ctx, c.id, c.value));
    const std::string report = reportOf(ctx);
    if (c.report[0] == '\0')
      EXPECT_EQ(report, "");
    else
      EXPECT_NE(report.find(c.report), std::string::npos) << report;
    long out = -1;
    ASSERT_EQ(0, mrvGetOption(ctx, c.id, &out));
    EXPECT_EQ(out, c.rc == 0 ? c.readBack : before);
  }
}

// The scheme read before any choice is the key's default; a scheme choice
// also sets the session hash.
TEST_F(CoreOptKey, DefaultsFollowTheKey)
{
  MRVctx* rsa = authenticated("rsa");
  MRVctx* ec = authenticated("ec");
  ASSERT_NE(rsa, nullptr);
  ASSERT_NE(ec, nullptr);
  long out = 0;
  ASSERT_EQ(0, mrvGetOption(rsa, 25, &out));
  EXPECT_EQ(out >> 8, 1);
  ASSERT_EQ(0, mrvGetOption(ec, 25, &out));
  EXPECT_EQ(out >> 8, 3);
  ASSERT_EQ(0, mrvSetOption(ec, 25, 0x0305));
  ASSERT_EQ(0, mrvGetOption(ec, 15, &out));
  EXPECT_EQ(out, 5);
  // The message names both schemes.
  EXPECT_EQ(159, mrvSetOption(ec, 25, 0x0201));
  const std::string report = reportOf(ec);
  EXPECT_NE(report.find("Podany schemat podpisu DSA"), std::string::npos) << report;
  EXPECT_NE(report.find("typu ECDSA)"), std::string::npos) << report;
}

// A certificate whose RSA-PSS key is bound to its parameters: other
// parameters are refused with 166, and the scheme reads as the certificate's.
TEST_F(CoreOptKey, BoundPssParametersDecide)
{
  const std::vector<char> der = suitetest::readFile<std::vector<char>>(material_->dir.file("pss.der"));
  auto cert = std::make_shared<SignedCertificate>();
  ASSERT_EQ(cert->readFromVector(der, 0), static_cast<long>(der.size()));
  MRVctx ctx;
  ctx.cfgManager.init(&ctx);
  ctx.keyManager.signCert = cert;
  long out = 0;
  ASSERT_EQ(0, mrvGetOptionAPI(&ctx, 25, &out));
  EXPECT_EQ(out, 0x0404);
  EXPECT_EQ(166, mrvSetOptionAPI(&ctx, 25, 0x0405));
  const std::string report = reportOf(&ctx);
  EXPECT_NE(report.find("Podany schemat podpisu "), std::string::npos) << report;
  EXPECT_NE(report.find("  wymuszonym przez certyfikat"), std::string::npos) << report;
  // The certificate's own parameters are accepted; another scheme is not.
  EXPECT_EQ(0, mrvSetOptionAPI(&ctx, 25, 0x0404));
  EXPECT_EQ(159, mrvSetOptionAPI(&ctx, 25, 0x0104));
}
