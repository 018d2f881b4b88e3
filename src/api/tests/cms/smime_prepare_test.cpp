// A signature made outside the engine in two calls: the DigestInfo that the
// first call hands out is signed by the openssl command line (as the outside
// party), the value goes back in with the second call, and the detached
// SignedData must pass `openssl cms -verify -cades` over the document; a
// requested time-stamp must pass `openssl ts -verify` over the value.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "asnoids.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using smimetest::KeyCtx;
using smimetest::Material;
using smimetest::MemOut;
using smimetest::reportOf;
using suitetest::Bytes;

const std::string kTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";
const std::string kDocument = "%PDF-1.7 the byte ranges of a document signed outside\n";

std::string base64(const std::string& bytes)
{
  static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

std::string digest(const EVP_MD* md, const std::string& data)
{
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(d), n);
}

std::shared_ptr<SignedCertificate> certOf(const std::string& derPath)
{
  const Bytes der = suitetest::readFile(derPath);
  auto cert = std::make_shared<SignedCertificate>();
  EXPECT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
  return cert;
}

class SmimePrepare : public ::testing::Test {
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
    suitetest::writeFile(scratch.file("doc.bin"), kDocument);
  }

  static std::string mat(const std::string& n) { return material_->dir.file(n); }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }

  static SMIMEctx& fresh(std::unique_ptr<SMIMEctx>& s, MRVctx& ctx)
  {
    s.reset(new SMIMEctx(false, &ctx.report));
    s->mrvCtx = &ctx;
    s->initSignedData(s->signedData());
    return *s;
  }

  // The outside party: signs the DigestInfo with `key` ("rsa": PKCS#1 v1.5
  // over the DigestInfo as it is; "ec": ECDSA over the digest it carries).
  std::string signOutside(const std::string& key, const Bytes& digestInfo, std::size_t digestLength)
  {
    std::string log;
    const Bytes toSign = key == "rsa" ? digestInfo : Bytes(digestInfo.end() - static_cast<long>(digestLength), digestInfo.end());
    suitetest::writeFile(scratch.file("tbs.bin"), toSign);
    EXPECT_TRUE(sh("openssl pkeyutl -sign -inkey " + mat(key + ".key") + " -in tbs.bin -out sig.bin", log)) << log;
    return suitetest::readFile<std::string>(scratch.file("sig.bin"));
  }

  // The SignedData of the context as a detached message.
  Bytes message(SMIMEctx& s)
  {
    s.signedContentInfo.contentType = OID_PKCS7_SIGNED_DATA;
    s.signedContentInfo.contentPresent = 1;
    MemOut der;
    EXPECT_GT(s.signedContentInfo.write(&der), 0);
    return der.bytes();
  }

  bool opensslVerifies(const Bytes& der, std::string& log)
  {
    suitetest::writeFile(scratch.file("m.der"), der);
    return sh("openssl cms -verify -cades -binary -inform DER -in m.der -content doc.bin -CAfile " + mat("ca.crt") +
                  " -out /dev/null",
              log);
  }

  static inline Material* material_ = nullptr;
  std::unique_ptr<SMIMEctx> s;
  suitetest::ScratchDir scratch;
};

}  // namespace

// Both halves with RSA and ECDSA keys and with SHA-2 and SHA-1 (first form of
// the signing-certificate attribute): openssl verifies the result, which
// holds one signer and its certificate once; the DigestInfo names the hash.
TEST_F(SmimePrepare, ExternallySignedDigestVerifies)
{
  struct Case {
    const char* key;
    LvHashAlgo hash;
    const EVP_MD* (*md)();
    const char* name;
  } cases[] = {
      {"rsa", LV_HASH_DHF_ALGO_SHA256, EVP_sha256, "sha256"},
      {"rsa", LV_HASH_DHF_ALGO_SHA1, EVP_sha1, "sha1"},
      {"ec", LV_HASH_DHF_ALGO_SHA384, EVP_sha384, "sha384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.name);
    KeyCtx k(*material_, c.key);
    SMIMEctx& ctx = fresh(s, k.ctx);
    const std::string text = base64(digest(c.md(), kDocument));
    const auto cert = certOf(mat(std::string(c.key) + ".der"));
    MemOut digestInfo;
    ASSERT_EQ(0, ctx.prepareSignedData(&ctx.signedData(), text.data(), static_cast<long>(text.size()), c.hash,
                                       cert.get(), &digestInfo))
        << reportOf(k.ctx);
    ASSERT_EQ(1u, ctx.signedData().signerInfos.GetCount());
    // The DigestInfo as openssl reads it.
    suitetest::writeFile(scratch.file("di.der"), digestInfo.bytes());
    std::string parsed;
    ASSERT_TRUE(sh("openssl asn1parse -inform DER -in di.der", parsed)) << parsed;
    EXPECT_NE(std::string::npos, parsed.find(c.name)) << parsed;

    const std::size_t n = static_cast<std::size_t>(EVP_MD_get_size(c.md()));
    const std::string sig = base64(signOutside(c.key, digestInfo.bytes(), n));
    SignerInfo* si = ASNsetList<SignerInfo>::GetAt(ctx.signedData().signerInfos.GetHeadPosition());
    ASSERT_EQ(0, ctx.addSignAndTimeStampToSignerInfo(si, sig.data(), static_cast<long>(sig.size()), c.hash, false));
    EXPECT_FALSE(si->unsignedAttrsPresent);

    const Bytes der = message(ctx);
    std::string log;
    EXPECT_TRUE(opensslVerifies(der, log)) << log;
    // A different document does not verify against the signer.
    suitetest::writeFile(scratch.file("doc.bin"), kDocument + "x");
    EXPECT_FALSE(opensslVerifies(der, log));
    suitetest::writeFile(scratch.file("doc.bin"), kDocument);
    // A second preparation with the same certificate does not repeat it.
    MemOut again;
    ASSERT_EQ(0, ctx.prepareSignedData(&ctx.signedData(), text.data(), static_cast<long>(text.size()), c.hash,
                                       cert.get(), &again));
    EXPECT_EQ(1u, ctx.signedData().certificates.GetCount());
    EXPECT_EQ(2u, ctx.signedData().signerInfos.GetCount());
  }
}

// The second call with a time-stamp: one signature time-stamp over the
// value made outside, which openssl accepts over that value; the message
// still verifies.
TEST_F(SmimePrepare, SecondHalfTimeStampsTheOutsideValue)
{
  ASSERT_TRUE(tstest::TsaWorld::get().ready);
  std::unique_ptr<nettest::NetContext> net = tstest::TsaWorld::get().context();
  MRVctx& ctx = net->ctx;
  ctx.cfgManager.setIntOpt(52, 1, true);
  ctx.cfgManager.setIntOpt(28, 0, true);
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  SMIMEctx& m = fresh(s, ctx);
  const std::string text = base64(digest(EVP_sha256(), kDocument));
  const auto cert = certOf(mat("rsa.der"));
  MemOut digestInfo;
  ASSERT_EQ(0, m.prepareSignedData(&m.signedData(), text.data(), static_cast<long>(text.size()),
                                   LV_HASH_DHF_ALGO_SHA256, cert.get(), &digestInfo))
      << reportOf(ctx);
  const std::string sig = base64(signOutside("rsa", digestInfo.bytes(), 32));
  SignerInfo* si = ASNsetList<SignerInfo>::GetAt(m.signedData().signerInfos.GetHeadPosition());
  ASSERT_EQ(0, m.addSignAndTimeStampToSignerInfo(si, sig.data(), static_cast<long>(sig.size()),
                                                 LV_HASH_DHF_ALGO_SHA256, true))
      << reportOf(ctx);

  const Bytes der = message(m);
  std::string log;
  EXPECT_TRUE(opensslVerifies(der, log)) << log;
  ASSERT_TRUE(sh("rm -rf cut && mkdir cut && " + kTool + " stamps m.der cut", log)) << log;
  EXPECT_EQ("rsa-user stamps=1\n", log);
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  EXPECT_TRUE(sh("openssl ts -verify -token_in -in cut/rsa-user.tst1 -data cut/rsa-user.sig -CAfile " +
                     w.file("root.pem") + " -untrusted " + w.file("tsa.pem"),
                 log))
      << log;
}

// What the first call refuses: nothing is written and no signer joins.
TEST_F(SmimePrepare, FirstHalfRefusals)
{
  std::string log;
  ASSERT_TRUE(sh("openssl req -new -key " + mat("rsa.key") + " -subj /CN=zero-serial -out z.csr && "
                 "openssl x509 -req -in z.csr -CA " + mat("ca.crt") + " -CAkey " + mat("ca.key") +
                 " -set_serial 0 -days 30 -outform DER -out z.der",
                 log))
      << log;
  const auto rsa = certOf(mat("rsa.der"));
  const auto zero = certOf(scratch.file("z.der"));
  const std::string good = base64(digest(EVP_sha256(), kDocument));
  const std::string sha1 = base64(digest(EVP_sha1(), kDocument));
  struct Case {
    const char* name;
    const SignedCertificate* cert;
    std::string text;
    LvHashAlgo hash;
    int rc;
    const char* report;
  } cases[] = {
      {"no certificate", nullptr, good, LV_HASH_DHF_ALGO_SHA256, 72, nullptr},
      {"serial number zero", zero.get(), good, LV_HASH_DHF_ALGO_SHA256, 113,
       "Nie znaleziono numeru seryjnego certyfikatu"},
      {"hash without a digest", rsa.get(), good, static_cast<LvHashAlgo>(250), 113,
       "Niepoprawna warto"},
      {"digest of another hash", rsa.get(), sha1, LV_HASH_DHF_ALGO_SHA256, 20, nullptr},
      {"digest text that is no Base64", rsa.get(), "!!!!", LV_HASH_DHF_ALGO_SHA256, 20, nullptr},
      {"empty digest text", rsa.get(), "", LV_HASH_DHF_ALGO_SHA256, 20, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCtx k(*material_, "rsa");
    SMIMEctx& ctx = fresh(s, k.ctx);
    MemOut out;
    EXPECT_EQ(c.rc, ctx.prepareSignedData(&ctx.signedData(), c.text.data(), static_cast<long>(c.text.size()), c.hash,
                                          c.cert, &out));
    EXPECT_EQ(0, out.len);
    EXPECT_EQ(0u, ctx.signedData().signerInfos.GetCount());
    if (c.report != nullptr) {
      EXPECT_NE(std::string::npos, reportOf(k.ctx).find(c.report)) << reportOf(k.ctx);
    }
  }
}

// What the second call refuses: a value that decodes to nothing leaves the
// signer as it was; a time-stamp without a server gives 125 and adds no
// attribute.
TEST_F(SmimePrepare, SecondHalfRefusals)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx& ctx = fresh(s, k.ctx);
  const std::string text = base64(digest(EVP_sha256(), kDocument));
  const auto cert = certOf(mat("rsa.der"));
  MemOut di;
  ASSERT_EQ(0, ctx.prepareSignedData(&ctx.signedData(), text.data(), static_cast<long>(text.size()),
                                     LV_HASH_DHF_ALGO_SHA256, cert.get(), &di));
  SignerInfo* si = ASNsetList<SignerInfo>::GetAt(ctx.signedData().signerInfos.GetHeadPosition());
  for (const std::string& bad : {std::string(), std::string("@@@@"), std::string("=")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(20, ctx.addSignAndTimeStampToSignerInfo(si, bad.data(), static_cast<long>(bad.size()),
                                                       LV_HASH_DHF_ALGO_SHA256, false));
    EXPECT_EQ(0, si->signature.getContentsLength());
  }
  EXPECT_EQ(20, ctx.addSignAndTimeStampToSignerInfo(nullptr, text.data(), static_cast<long>(text.size()),
                                                     LV_HASH_DHF_ALGO_SHA256, false));
  EXPECT_EQ(125, ctx.addSignAndTimeStampToSignerInfo(si, text.data(), static_cast<long>(text.size()),
                                                      LV_HASH_DHF_ALGO_SHA256, true));
  EXPECT_NE(std::string::npos, reportOf(k.ctx).find("brak zdefiniowanych serwer")) << reportOf(k.ctx);
  EXPECT_FALSE(si->unsignedAttrsPresent);
}
