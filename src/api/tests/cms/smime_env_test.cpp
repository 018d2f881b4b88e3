// Enveloped messages made by openssl cms -encrypt opened by the message
// context: RSA key transport and ECDH recipients with the key-derivation
// hash and wrap algorithm of the message, several recipients, foreign and
// damaged messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/api/tests/cms/smime_testutil.h"

using namespace smimetest;

namespace {

class SmimeEnvelope : public ::testing::Test {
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
    suitetest::writeFile(scratch.file("plain.bin"), plain());
  }
  static std::string file(const std::string& n) { return material_->dir.file(n); }
  static std::string plain()
  {
    std::string s;
    for (int i = 0; s.size() < 70000; ++i)
      s += "secret line " + std::to_string(i) + "\n";
    return s;
  }
  // openssl cms -encrypt with `options`, DER output.
  Bytes encrypt(const std::string& options, const std::string& recipients)
  {
    std::string log;
    EXPECT_TRUE(suitetest::run(scratch, "openssl cms -encrypt -binary -in plain.bin -outform DER -out msg.der " +
                                            recipients + " " + options,
                               log))
        << log;
    return suitetest::readFile(scratch.file("msg.der"));
  }
  // Opens `msg` with the key `name`, the input in three step calls.
  int open(const std::string& name, const Bytes& msg, std::string& plainOut, std::string* report = nullptr)
  {
    KeyCtx k(*material_, name);
    k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
    SMIMEctx s(true, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.pkcs7Only = true;
    s.streamMode = true;
    MemOut out;
    int rc = s.unprotectMsgInit(MSG_DECRYPT);
    const std::size_t cut[] = {0, std::min<std::size_t>(7, msg.size()), msg.size() / 2, msg.size()};
    for (int i = 0; rc == 0 && i < 3; ++i) {
      MemFile in(const_cast<unsigned char*>(msg.data() + cut[i]), static_cast<long>(cut[i + 1] - cut[i]), 0, 0);
      rc = s.unprotectMsgStep(&in, &out);
    }
    if (rc == 0)
      rc = s.unprotectMsgFinish(&out);
    plainOut = out.text();
    if (report != nullptr)
      *report = reportOf(k.ctx);
    return rc;
  }

  // Opens `msg` with the key `name`, the input in step calls of `piece`
  // bytes each.
  int openInPieces(const std::string& name, const Bytes& msg, std::size_t piece, std::string& plainOut)
  {
    KeyCtx k(*material_, name);
    k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
    SMIMEctx s(true, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.pkcs7Only = true;
    s.streamMode = true;
    MemOut out;
    int rc = s.unprotectMsgInit(MSG_DECRYPT);
    for (std::size_t at = 0; rc == 0 && at < msg.size(); at += piece) {
      const std::size_t n = std::min(piece, msg.size() - at);
      MemFile in(const_cast<unsigned char*>(msg.data() + at), static_cast<long>(n), 0, 0);
      rc = s.unprotectMsgStep(&in, &out);
    }
    if (rc == 0)
      rc = s.unprotectMsgFinish(&out);
    plainOut = out.text();
    return rc;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

}  // namespace

TEST_F(SmimeEnvelope, OpensOpensslMessages)
{
  struct Case {
    const char* key;
    const char* options;
  } cases[] = {
      {"rsa", "-aes256"},
      {"rsa", "-aes128 -stream"},
      {"rsa", "-des3"},
      // The X9.63 derivation with SHA-1 is openssl's default scheme.
      {"ec", "-aes256"},
      {"ec", "-aes128 -aes128-wrap -keyopt ecdh_kdf_md:sha256"},
      {"ec", "-aes256 -aes256-wrap -keyopt ecdh_kdf_md:sha384 -stream"},
      {"ec", "-aes192 -aes192-wrap -keyopt ecdh_kdf_md:sha512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.options);
    const Bytes msg = encrypt(std::string(c.options), "-recip " + file(std::string(c.key) + ".crt"));
    ASSERT_FALSE(msg.empty());
    std::string got, report;
    ASSERT_EQ(0, open(c.key, msg, got, &report)) << report;
    EXPECT_EQ(plain(), got);
    EXPECT_NE(std::string::npos, report.find("Klucz sesyjny zosta")) << report;
  }
}

// A message for an RSA and an EC recipient opens with either key.
TEST_F(SmimeEnvelope, SeveralRecipients)
{
  const Bytes msg = encrypt("-aes256", "-recip " + file("ec.crt") + " -recip " + file("rsa.crt"));
  for (const char* key : {"rsa", "ec"}) {
    std::string got;
    EXPECT_EQ(0, open(key, msg, got)) << key;
    EXPECT_EQ(plain(), got) << key;
  }
}

// Not addressed to the user: 95 with the report's error element, after one
// element per recipient entry.
TEST_F(SmimeEnvelope, NotAddressedToTheUser)
{
  const Bytes msg = encrypt("-aes256", "-recip " + file("ec.crt"));
  std::string got, report;
  EXPECT_EQ(95, open("rsa", msg, got, &report));
  EXPECT_TRUE(got.empty());
  EXPECT_NE(std::string::npos, report.find("Certyfikat adresata1")) << report;
  EXPECT_NE(std::string::npos, report.find("adresatów wiadomości nie odpowiada")) << report;
}

// Damaged messages end with an error code and no plain text of the damaged
// part: a flipped byte in the last cipher block, a cut message, garbage, an
// IV of the wrong length.
TEST_F(SmimeEnvelope, DamagedMessagesAreRefused)
{
  const Bytes msg = encrypt("-aes256", "-recip " + file("rsa.crt"));
  std::string got;
  Bytes flipped = msg;
  flipped[flipped.size() - 1] ^= 0x5A;
  const int rc = open("rsa", flipped, got);
  EXPECT_TRUE(rc != 0 || got != plain()) << rc;
  EXPECT_NE(0, rc);

  Bytes trailing = msg;
  trailing.push_back(0x00);
  EXPECT_EQ(89, open("rsa", trailing, got));
  Bytes cut(msg.begin(), msg.begin() + static_cast<long>(msg.size() / 2));
  EXPECT_EQ(89, open("rsa", cut, got));
  const Bytes garbage = {0x30, 0x80, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x00, 0x00};
  EXPECT_EQ(89, open("rsa", garbage, got));
  EXPECT_EQ(89, open("rsa", Bytes(), got));

  // The IV must be one cipher block: 15 bytes for AES are refused, as is
  // an algorithm without parameters.
  ContentInfo<EnvelopedData> ci;
  ASSERT_GT(ci.readFromBuff(reinterpret_cast<const char*>(msg.data()), static_cast<long>(msg.size()), 0), 0);
  EnvelopedData& env = ci.content.inner;
  AlgorithmIdentifier& algo = env.encryptedContentInfo.contentEncryptionAlgorithm;
  KeyCtx k(*material_, "rsa");
  k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
  SMIMEctx s(true, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  ASNoctstr shortIv;
  ASSERT_GT(shortIv.build("0123456789abcde", 15), 0);
  AlgorithmIdentifier bad;
  ASSERT_TRUE(bad.build(algo.algorithm, &shortIv));
  AlgorithmIdentifier good(algo);
  algo = bad;
  EXPECT_EQ(89, s.decryptSessionKey(&env));
  algo.parametersPresent = false;
  EXPECT_EQ(89, s.decryptSessionKey(&env));
  // The untouched message decrypts its session key.
  algo = good;
  EXPECT_EQ(0, s.decryptSessionKey(&env)) << reportOf(k.ctx);
  EXPECT_EQ(32, s.getEncEnvMsgCtx()->sesKeyLen);
}

// Bare CMS in a text envelope streams through the opening as its DER does,
// in pieces of any size (a piece of 3 splits every line and the BEGIN line
// itself); the whole text is never needed at once.
TEST_F(SmimeEnvelope, ArmouredMessagesStreamInPieces)
{
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -encrypt -binary -aes256 -in plain.bin -outform PEM -out cms.pem " +
                                 file("rsa.crt") + " && openssl smime -encrypt -binary -aes128 -in plain.bin "
                                 "-outform PEM -out pkcs7.pem " + file("rsa.crt"),
                             log))
      << log;
  for (const char* name : {"cms.pem", "pkcs7.pem"}) {
    const Bytes pem = suitetest::readFile(scratch.file(name));
    for (const std::size_t piece : {std::size_t{3}, std::size_t{4096}, pem.size()}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
      std::string got;
      ASSERT_EQ(0, openInPieces("rsa", pem, piece, got));
      EXPECT_EQ(plain(), got);
    }
  }
}

// A text envelope that is broken, cut or followed by more text is refused
// with the format error, while streaming.
TEST_F(SmimeEnvelope, BrokenArmourIsRefusedWhileStreaming)
{
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -encrypt -binary -aes256 -in plain.bin -outform PEM -out cms.pem " +
                                 file("rsa.crt"),
                             log))
      << log;
  const Bytes b = suitetest::readFile(scratch.file("cms.pem"));
  const std::string pem(b.begin(), b.end());
  const std::size_t end = pem.find("-----END CMS-----");
  ASSERT_NE(std::string::npos, end);
  const std::string body = pem.substr(0, end);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no END line", body},
      {"cut in the Base64", pem.substr(0, pem.size() / 2)},
      {"END of another label", body + "-----END PKCS7-----\n"},
      {"text after the END line", pem + "more\n"},
      {"character outside Base64", body.substr(0, 100) + "*" + body.substr(100) + "-----END CMS-----\n"},
      {"Base64 after the padding", "-----BEGIN CMS-----\nMA==AAAA\n-----END CMS-----\n"},
      {"another label", "-----BEGIN CERTIFICATE-----\n" + pem.substr(pem.find('\n') + 1)},
      {"a BEGIN line that never ends", std::string(100000, '-')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    EXPECT_EQ(89, openInPieces("rsa", Bytes(c.text.begin(), c.text.end()), 1000, got));
  }
}

namespace {

std::shared_ptr<SignedCertificate> certOf(const std::string& derPath)
{
  const Bytes der = suitetest::readFile(derPath);
  auto c = std::make_shared<SignedCertificate>();
  EXPECT_GT(c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
  return c;
}

}  // namespace

// Our enveloped messages, bare CMS and S/MIME, open with openssl cms
// -decrypt for RSA and EC recipients and several content ciphers, and with
// our own opening.
TEST_F(SmimeEnvelope, OursOpenWithOpenssl)
{
  struct Case {
    const char* recipient;
    const char* cipher;  // dotted OID of the content cipher
    bool smime;
  } cases[] = {
      {"rsa", "2.16.840.1.101.3.4.1.42", false},
      {"ec", "2.16.840.1.101.3.4.1.2", false},
      {"rsa", "1.2.840.113549.3.7", true},
      {"ec", "2.16.840.1.101.3.4.1.42", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recipient) + " " + c.cipher + (c.smime ? " S/MIME" : " CMS"));
    KeyCtx k(*material_, "rsa");
    ASSERT_EQ(1, k.ctx.cfgManager.getCfgFile().setSymAlgo(ASNobjectId(c.cipher)));
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = !c.smime;
    s.base64Body = c.smime;
    s.mimeAttach = false;
    s.recipients.push_back(certOf(file(std::string(c.recipient) + ".der")));
    const std::string data = plain();
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_ENCRYPT, {data.substr(0, 5000), data.substr(5000)}, out)) << reportOf(k.ctx);
    suitetest::writeFile(scratch.file("ours.msg"), out.bytes());
    const std::string key = file(std::string(c.recipient) + ".key"), crt = file(std::string(c.recipient) + ".crt");
    std::string log;
    ASSERT_TRUE(suitetest::run(scratch,
                               std::string(c.smime ? "openssl cms -decrypt -in ours.msg"
                                                   : "openssl cms -decrypt -binary -inform DER -in ours.msg") +
                                   " -recip " + crt + " -inkey " + key + " -out dec.txt",
                               log))
        << log;
    const std::string dec = suitetest::readFile<std::string>(scratch.file("dec.txt"));
    if (c.smime) {
      EXPECT_EQ(0u, dec.find("Content-Type: text/plain"));
      EXPECT_NE(std::string::npos, dec.find(data.substr(0, 200)));
    } else {
      EXPECT_EQ(data, dec);
      std::string again;
      EXPECT_EQ(0, open(c.recipient, out.bytes(), again));
      EXPECT_EQ(data, again);
    }
  }
}

// Recipients whose key is neither RSA nor EC are passed over with a
// warning; with no other recipient the message cannot be made (91).
TEST_F(SmimeEnvelope, UnusableRecipientsAreSkipped)
{
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl req -x509 -newkey ed25519 -nodes -keyout ed.key -subj /CN=ed -days 2 "
                             "-outform DER -out ed.der",
                             log))
      << log;
  {
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    s.recipients.push_back(certOf(scratch.file("ed.der")));
    MemOut out;
    EXPECT_EQ(91, produce(s, MSG_ENCRYPT, {"x"}, out));
    EXPECT_NE(std::string::npos, reportOf(k.ctx).find("Certyfikat pominięty"));
  }
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  s.recipients = {certOf(scratch.file("ed.der")), certOf(file("rsa.der")), certOf(file("ec.der"))};
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_ENCRYPT, {"hello"}, out));
  suitetest::writeFile(scratch.file("m.der"), out.bytes());
  ASSERT_TRUE(suitetest::run(scratch, "openssl cms -cmsout -print -inform DER -in m.der", log)) << log;
  EXPECT_NE(std::string::npos, log.find("version: 2")) << log;
  EXPECT_NE(std::string::npos, log.find("dhSinglePass-stdDH-sha256kdf-scheme")) << log;
  // The wrap algorithm is written without parameters.
  EXPECT_NE(std::string::npos, log.find("id-aes256-wrap")) << log;
  for (const char* key : {"rsa", "ec"}) {
    std::string got;
    EXPECT_EQ(0, open(key, out.bytes(), got)) << key;
    EXPECT_EQ("hello", got);
  }
}

// Signed, then enveloped, in one pass: openssl decrypts the message and
// verifies the signed S/MIME message inside.
TEST_F(SmimeEnvelope, SignedThenEnveloped)
{
  for (bool multipart : {false, true}) {
    SCOPED_TRACE(multipart ? "multipart/signed inside" : "single part inside");
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.base64Body = true;
    s.mimeMultipart = multipart;
    s.mimeAttach = false;
    s.recipients.push_back(certOf(file("ec.der")));
    // MIME text in canonical form: a multipart reader restores CRLF line ends.
    std::string data;
    for (char ch : plain()) {
      if (ch == '\n')
        data += '\r';
      data += ch;
    }
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_SIGN | MSG_ENCRYPT, {data.substr(0, 10000), data.substr(10000)}, out))
        << reportOf(k.ctx);
    EXPECT_NE(std::string::npos, out.text().find("smime-type=enveloped-data"));
    suitetest::writeFile(scratch.file("se.eml"), out.bytes());
    std::string log;
    ASSERT_TRUE(suitetest::run(scratch,
                               "openssl cms -decrypt -binary -in se.eml -recip " + file("ec.crt") + " -inkey " +
                                   file("ec.key") + " -out signed.eml",
                               log))
        << log;
    ASSERT_TRUE(suitetest::run(scratch,
                               "openssl smime -verify -binary -in signed.eml -CAfile " + file("ca.crt") + " -out inner.txt",
                               log))
        << log;
    EXPECT_NE(std::string::npos,
              suitetest::readFile<std::string>(scratch.file("inner.txt")).find(data.substr(0, 300)));
  }
}

// S/MIME enveloped messages (Base64 body under a MIME header) open as well:
// openssl's, in small pieces, and our own; a signed message is refused.
TEST_F(SmimeEnvelope, OpensSmimeMessages)
{
  auto openSmime = [&](const std::string& key, const std::string& msg, std::size_t piece, std::string& plainOut) {
    KeyCtx k(*material_, key);
    k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
    SMIMEctx s(true, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    MemOut out;
    int rc = s.unprotectMsgInit(MSG_DECRYPT);
    for (std::size_t at = 0; rc == 0 && at < msg.size(); at += piece) {
      const std::string part = msg.substr(at, piece);
      MemFile in(const_cast<char*>(part.data()), static_cast<long>(part.size()), 0, 0);
      rc = s.unprotectMsgStep(&in, &out);
    }
    if (rc == 0)
      rc = s.unprotectMsgFinish(&out);
    plainOut = out.text();
    return rc;
  };
  for (const char* key : {"rsa", "ec"}) {
    SCOPED_TRACE(key);
    std::string log;
    ASSERT_TRUE(suitetest::run(scratch,
                               "openssl cms -encrypt -binary -in plain.bin -out m.eml -aes256 -recip " +
                                   file(std::string(key) + ".crt"),
                               log))
        << log;
    const std::string msg = suitetest::readFile<std::string>(scratch.file("m.eml"));
    std::string got;
    EXPECT_EQ(0, openSmime(key, msg, 333, got));
    EXPECT_EQ(plain(), got);
  }
  // Ours, with an attachment inside.
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.base64Body = true;
  s.recipients.push_back(certOf(file("ec.der")));
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_ENCRYPT, {"attached bytes"}, out));
  std::string got;
  ASSERT_EQ(0, openSmime("ec", out.text(), 100, got));
  EXPECT_NE(std::string::npos, got.find("Content-Disposition: attachment"));
  EXPECT_NE(std::string::npos, got.find("YXR0YWNoZWQgYnl0ZXM="));  // the attachment, Base64

  // A signed message is no enveloped one.
  KeyCtx k2(*material_, "rsa");
  SMIMEctx sig(false, &k2.ctx.report);
  sig.mrvCtx = &k2.ctx;
  sig.streamMode = true;
  sig.base64Body = true;
  MemOut signedOut;
  ASSERT_EQ(0, produce(sig, MSG_SIGN, {"x"}, signedOut));
  const std::string signedMsg = signedOut.text();
  std::string none;
  EXPECT_EQ(89, openSmime("rsa", signedMsg.substr(0, signedMsg.find("smime-type")) + "smime-type=x\r\n\r\n", 50, none));
}
