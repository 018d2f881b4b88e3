#pragma once
// The material and the fixture of the context tests: a SoftHSM token "main"
// holding an EC key with its certificate, and a PKCS#12 key file, both under
// PIN 1234 and certified by one CA; contexts made by the fixture are ended by
// it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/pinapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

namespace ctxtest {

inline constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr const char* kPin = "1234";

inline std::string le8(std::int64_t v)
{
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}

inline std::string reportOf(const MRVctx* ctx)
{
  if (ctx->reportMem.pBuf == nullptr || ctx->reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx->reportMem.pBuf), static_cast<std::size_t>(ctx->reportMem.len));
}

// Material shared by the suite: a SoftHSM token "main" holding an EC key with
// its certificate, and a PKCS#12 key file, both under PIN 1234.
class Material {
public:
  Material()
  {
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    const std::string tool =
        std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label main ";
    const std::vector<std::string> commands = {
        "mkdir -p tokens",
        std::string("softhsm2-util --init-token --free --label main --so-pin 12345678 --pin ") + kPin,
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca "
        "-days 30 -out ca.crt",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=u -out t.csr",
        tool + "--keypairgen --key-type EC:prime256v1 --id 01 --label k01",
        tool + "--read-object --type pubkey --id 01 -o pub.der",
        "openssl pkey -pubin -inform DER -in pub.der -out pub.pem",
        "printf 'keyUsage=digitalSignature\\n' > ext.cnf",
        "openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days 30 -force_pubkey pub.pem -subj /CN=alice "
        "-extfile ext.cnf -outform DER -out cert.der",
        tool + "--write-object cert.der --type cert --id 01 --label c01",
        // The key file: an RSA key certified by the same CA.
        "openssl req -new -newkey rsa:2048 -nodes -keyout soft.key -subj /CN=bob -out soft.csr",
        "openssl x509 -req -in soft.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -out soft.pem",
        std::string("openssl pkcs12 -export -legacy -in soft.pem -inkey soft.key -passout pass:") + kPin +
            " -out soft.p12",
    };
    failed = suitetest::runAll(dir, commands);
    PKCS11Device::unloadHandles();
  }
  ~Material() { PKCS11Device::unloadHandles(); }

  suitetest::ScratchDir dir;
  std::string failed;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

class CoreCtx : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    // The material is made by SoftHSM's tool, pkcs11-tool and openssl.
    SUITE_NEED_PATH(kModule, "softhsm2");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    SUITE_NEED_PROGRAM("openssl", "openssl");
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

  static MrvProfile* tokenProfile(const std::string& module, const std::string& label)
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS11);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CORE_CTX_TOKEN")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, module));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(0)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, label));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    return p;
  }
  static MrvProfile* fileProfile()
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CORE_CTX_FILE")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, material_->dir.file("soft.p12")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    return p;
  }
  // mrvInitEx, expecting `want`; the context is ended by TearDown.
  MRVctx* init(MrvProfile* p, int want)
  {
    MRVctx* ctx = nullptr;
    EXPECT_EQ(want, mrvInitEx(&ctx, p));
    if (ctx != nullptr)
      live.push_back(ctx);
    return ctx;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
  std::vector<MRVctx*> live;

private:
  std::unique_ptr<suitetest::EnvScope> home_, run_;
  std::string oldCwd_;
};

}  // namespace ctxtest
