// Signed-then-enveloped messages opened and verified in one pass: openssl
// signs, then encrypts its signed message for an RSA or an EC recipient; the
// message context decrypts, hands the clear text straight to the signed
// layer and judges the signer. Bare CMS inside bare CMS and S/MIME inside
// S/MIME, fed whole and in random pieces.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cms/smimectx.h"
#include "src/src/tests/validation/certpath_support.h"
#include "suite_cli.h"

using namespace certpath_test;

namespace {

void writeKey(const std::string& path, const Key& key)
{
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

std::vector<unsigned char> pkcs8Of(const Key& key)
{
  PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key.get());
  unsigned char* der = nullptr;
  const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
  std::vector<unsigned char> out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  PKCS8_PRIV_KEY_INFO_free(p8);
  return out;
}

// A root over a signer and two recipients (RSA and P-256), with its CRL.
struct Pki {
  Pki()
  {
    rootKey = ecKey();
    signerKey = rsaKey(2048);
    rsaRecipKey = rsaKey(2048);
    ecRecipKey = ecKey();
    CertSpec r = plan("Envelope Root", 1);
    r.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
    CertSpec s = plan("Envelope Signer", 2, false);
    s.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
    CertSpec rr = plan("Envelope RSA Recipient", 3, false);
    rr.extra = {{NID_key_usage, "critical,keyEncipherment"}};
    CertSpec er = plan("Envelope EC Recipient", 4, false);
    er.extra = {{NID_key_usage, "critical,keyAgreement"}};
    root = makeCert(r, rootKey, nullptr, nullptr);
    signer = makeCert(s, signerKey, root, rootKey);
    rsaRecip = makeCert(rr, rsaRecipKey, root, rootKey);
    ecRecip = makeCert(er, ecRecipKey, root, rootKey);
    crl = makeCrl(CrlSpec{}, root, rootKey);
    appendPem(file("signer.pem"), signer);
    appendPem(file("rsa.pem"), rsaRecip);
    appendPem(file("ec.pem"), ecRecip);
    writeKey(file("signer.key"), signerKey);
  }
  std::string file(const std::string& n) const { return dir.path + "/" + n; }

  TempDir dir;
  Key rootKey, signerKey, rsaRecipKey, ecRecipKey;
  Cert root, signer, rsaRecip, ecRecip;
  Crl crl;
};

// A core context of one recipient: it trusts the root, knows its CRL and
// holds the recipient's key for decryption.
struct Recipient {
  Recipient(const Pki& pki, bool ec)
  {
    ctx.keyManager.certsWithDesc.push_back({ours(pki.root), KeyManager::KML_USER_LIST});
    SignedCertRevList* c = oursCrl(pki.crl);
    if (c != nullptr && ctx.revManager.insertNonVer(c) == 0)
      delete c;
    const std::vector<unsigned char> key = pkcs8Of(ec ? pki.ecRecipKey : pki.rsaRecipKey);
    EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
    ctx.keyManager.encCert = ours(ec ? pki.ecRecip : pki.rsaRecip);
    ctx.keyManager.signCert = ctx.keyManager.encCert;
  }
  std::string report() const
  {
    return ctx.reportMem.len > 0 ? std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), ctx.reportMem.len)
                                 : std::string();
  }
  MRVctx ctx;
};

struct Opened {
  int rc = -1;
  std::string content;
  std::vector<long long> status;
};

// Opens `msg` with MSG_VER_SIGN | MSG_DECRYPT; seed 0 feeds it in one step
// call, any other seed in random pieces of 1 to 9000 bytes.
Opened open(Recipient& r, const std::string& msg, bool bare, unsigned seed)
{
  Opened o;
  SMIMEctx s(false, &r.ctx.report);
  s.mrvCtx = &r.ctx;
  s.streamMode = true;
  s.pkcs7Only = bare;
  s.localPathOnly = true;
  // Verified for a time before the CRL was issued.
  ASNgenTime mark;
  X509time t;
  t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
  mark.assign(t);
  s.timemark = &mark;
  MemFile out;
  o.rc = s.unprotectMsgInit(MSG_VER_SIGN | MSG_DECRYPT);
  std::mt19937 rng(seed);
  std::size_t at = 0;
  while (o.rc == 0 && at < msg.size()) {
    std::size_t n = seed == 0 ? msg.size() : 1 + rng() % 9000;
    n = std::min(n, msg.size() - at);
    MemFile in(const_cast<char*>(msg.data() + at), static_cast<long>(n), 0, 0);
    o.rc = s.unprotectMsgStep(&in, &out);
    at += n;
  }
  if (o.rc == 0)
    o.rc = s.unprotectMsgFinish(&out);
  o.content = out.len > 0 ? std::string(reinterpret_cast<const char*>(out.pBuf), out.len) : "";
  for (const auto& res : s.signatureResults)
    o.status.push_back(res->status);
  return o;
}

class SmimeVerDecrypt : public ::testing::Test {
protected:
  static void SetUpTestSuite() { pki_ = new Pki; }
  static void TearDownTestSuite()
  {
    delete pki_;
    pki_ = nullptr;
  }
  void SetUp() override { suitetest::writeFile(pki_->file("content.txt"), content()); }
  // Long enough for many cipher chunks; CR LF line ends, so that text-mode
  // signing and encrypting leave the lines as they are.
  static std::string content()
  {
    std::string s;
    for (int i = 0; s.size() < 150000; ++i)
      s += "enveloped line " + std::to_string(i) + "\r\n";
    return s;
  }
  static std::string sh(const std::string& cmd)
  {
    int status = -1;
    const std::string log = suitetest::runCommand("cd '" + pki_->dir.path + "' && (" + cmd + ") 2>&1", &status);
    EXPECT_EQ(0, status) << cmd << "\n" << log;
    return log;
  }
  // openssl's signed message (bare DER, attached; or S/MIME multipart/signed),
  // `edit` applied to it, then encrypted for `recipient` ("rsa" or "ec").
  static std::string signThenEncrypt(bool bare, const std::string& recipient,
                                     void (*edit)(std::string&) = nullptr)
  {
    if (bare)
      sh("openssl cms -sign -binary -nodetach -md sha256 -in content.txt -signer signer.pem -inkey signer.key "
         "-outform DER -out signed.msg");
    else
      sh("openssl cms -sign -md sha256 -in content.txt -signer signer.pem -inkey signer.key -out signed.msg");
    std::string signedMsg = suitetest::readFile<std::string>(pki_->file("signed.msg"));
    if (edit != nullptr) {
      edit(signedMsg);
      suitetest::writeFile(pki_->file("signed.msg"), signedMsg);
    }
    const std::string ecOptions = recipient == "ec" ? " -aes256-wrap -keyopt ecdh_kdf_md:sha256" : "";
    if (bare)
      sh("openssl cms -encrypt -binary -aes256 -in signed.msg -outform DER -out env.msg -recip " + recipient + ".pem" +
         ecOptions);
    else
      sh("openssl cms -encrypt -aes128 -in signed.msg -out env.msg -recip " + recipient + ".pem" + ecOptions);
    return suitetest::readFile<std::string>(pki_->file("env.msg"));
  }
  static inline Pki* pki_ = nullptr;
};

}  // namespace

// Both recipients' keys, both framings: the content comes out as signed and
// the signer is positive, however the input is cut.
TEST_F(SmimeVerDecrypt, OpensAndVerifiesInOnePass)
{
  struct Case {
    const char* name;
    bool bare;
    const char* recipient;
  } cases[] = {
      {"cms in cms, RSA recipient", true, "rsa"},
      {"cms in cms, EC recipient", true, "ec"},
      {"smime in smime, RSA recipient", false, "rsa"},
      {"smime in smime, EC recipient", false, "ec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string msg = signThenEncrypt(c.bare, c.recipient);
    ASSERT_FALSE(msg.empty());
    for (unsigned seed : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      Recipient r(*pki_, std::string(c.recipient) == "ec");
      const Opened o = open(r, msg, c.bare, seed);
      ASSERT_EQ(0, o.rc) << r.report();
      EXPECT_EQ(std::vector<long long>{4}, o.status) << r.report();
      // S/MIME hands on the signed part with its MIME header.
      if (c.bare) {
        EXPECT_EQ(content(), o.content);
      } else {
        EXPECT_NE(std::string::npos, o.content.find(content().substr(0, 3000)));
      }
      EXPECT_NE(std::string::npos, r.report().find("Klucz sesyjny zosta")) << r.report();
    }
  }
}

// One changed byte inside the encrypted signed message: in the signature
// value, or in the signed content of the S/MIME form. The message decrypts,
// and the signer is negative.
TEST_F(SmimeVerDecrypt, ChangedSignedMessageIsNegative)
{
  struct Case {
    const char* name;
    bool bare;
    void (*edit)(std::string&);
  } cases[] = {
      // The RSA signature value is the last field of the bare message.
      {"signature value", true, [](std::string& m) { m[m.size() - 10] ^= 0x01; }},
      {"signed content", false,
       [](std::string& m) {
         const std::size_t at = m.find("enveloped line 1234");
         if (at != std::string::npos)
           m[at + 3] ^= 0x01;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string msg = signThenEncrypt(c.bare, "rsa", c.edit);
    Recipient r(*pki_, false);
    const Opened o = open(r, msg, c.bare, 5);
    ASSERT_EQ(0, o.rc) << r.report();
    EXPECT_EQ(std::vector<long long>{2}, o.status) << r.report();
  }
}

// Not addressed to the user's key: 95 and no signer judged. A clear text
// that is not a signed message, or that has octets after its SignedData:
// 89. Enveloped only, opened with MSG_VER_SIGN too, is no signed message.
TEST_F(SmimeVerDecrypt, WrongRecipientOrWrongInnerMessage)
{
  {
    const std::string msg = signThenEncrypt(true, "ec");
    Recipient r(*pki_, false);
    const Opened o = open(r, msg, true, 0);
    EXPECT_EQ(95, o.rc) << r.report();
    EXPECT_TRUE(o.status.empty());
    EXPECT_TRUE(o.content.empty());
  }
  struct Case {
    const char* name;
    const char* prepare;
  } cases[] = {
      {"plain data inside", "cp content.txt signed.msg"},
      {"octets after the SignedData",
       "openssl cms -sign -binary -nodetach -md sha256 -in content.txt -signer signer.pem -inkey signer.key "
       "-outform DER -out signed.msg && printf 'x' >> signed.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sh(c.prepare);
    sh("openssl cms -encrypt -binary -aes256 -in signed.msg -outform DER -out env.msg -recip rsa.pem");
    const std::string msg = suitetest::readFile<std::string>(pki_->file("env.msg"));
    for (unsigned seed : {0u, 7u}) {
      Recipient r(*pki_, false);
      const Opened o = open(r, msg, true, seed);
      EXPECT_EQ(89, o.rc) << r.report();
      EXPECT_TRUE(o.status.empty());
    }
  }
}

// Our own signed-then-enveloped messages, bare and S/MIME (single part and
// multipart/signed inside), open and verify in one pass for both recipients.
TEST_F(SmimeVerDecrypt, OursOpenInOnePass)
{
  struct Case {
    const char* name;
    bool bare;
    bool multipart;
    bool ec;
  } cases[] = {
      {"cms in cms, EC recipient", true, false, true},
      {"single part in smime, RSA recipient", false, false, false},
      {"multipart/signed in smime, EC recipient", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVctx signerCtx;
    const std::vector<unsigned char> key = pkcs8Of(pki_->signerKey);
    ASSERT_EQ(0, signerCtx.keyManager.loadSoftwareKey(key.data(), key.size()));
    signerCtx.keyManager.signCert = ours(pki_->signer);
    signerCtx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*signerCtx.keyManager.signCert);
    signerCtx.cfgManager.setIntOpt(52, 1, true);
    signerCtx.cfgManager.setIntOpt(2, 1, true);
    signerCtx.cfgManager.setIntOpt(28, 0, true);
    SMIMEctx s(false, &signerCtx.report);
    s.mrvCtx = &signerCtx;
    s.streamMode = true;
    s.pkcs7Only = c.bare;
    s.base64Body = !c.bare;
    s.mimeMultipart = c.multipart;
    s.mimeAttach = false;
    s.recipients.push_back(ours(c.ec ? pki_->ecRecip : pki_->rsaRecip));
    const std::string data = content();
    MemFile out;
    ASSERT_EQ(0, s.processMsgInit(MSG_SIGN | MSG_ENCRYPT, &out));
    for (std::size_t at = 0; at < data.size(); at += 50000) {
      const std::string piece = data.substr(at, 50000);
      MemFile in(const_cast<char*>(piece.data()), static_cast<long>(piece.size()), 0, 0);
      ASSERT_EQ(0, s.processMsgStep(&in, &out));
    }
    ASSERT_EQ(0, s.processMsgFinish(&out));
    const std::string msg(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
    for (unsigned seed : {0u, 11u}) {
      Recipient r(*pki_, c.ec);
      const Opened o = open(r, msg, c.bare, seed);
      ASSERT_EQ(0, o.rc) << r.report();
      EXPECT_EQ(std::vector<long long>{4}, o.status) << r.report();
      EXPECT_NE(std::string::npos, o.content.find(data.substr(data.size() - 3000))) << "seed " << seed;
    }
  }
}
