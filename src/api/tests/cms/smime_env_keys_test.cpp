// Session keys of enveloped messages as the key manager handles them: an
// RSA-transported key that fails its padding opens exactly like a
// well-padded wrong key (no answer of its own before the content is
// decrypted), and EC recipients on P-256 and P-384 get a fresh ephemeral key
// for every message, both ways with openssl cms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "asnbool.h"
#include "src/api/tests/cms/smime_testutil.h"

using namespace smimetest;

namespace {

std::string hexOf(const Bytes& b)
{
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

Bytes octetsOf(const ASNoctstr& o)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(o.getMemory());
  return p != nullptr && o.getContentsLength() > 0 ? Bytes(p, p + o.getContentsLength()) : Bytes();
}

class SmimeEnvelopeKeys : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    material_ = new Material;
    // A P-384 user beside the material's P-256 one.
    if (material_->failed.empty()) {
      std::string out;
      if (!suitetest::run(material_->dir,
                          "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -keyout ec384.key "
                          "-subj /CN=ec384-user -out ec384.csr && openssl x509 -req -in ec384.csr -CA ca.crt -CAkey "
                          "ca.key -days 30 -extfile ext.cnf -out ec384.crt && openssl pkcs8 -topk8 -nocrypt -in "
                          "ec384.key -outform DER -out ec384.p8 && openssl x509 -in ec384.crt -outform DER -out "
                          "ec384.der",
                          out))
        material_->failed = out;
    }
  }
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
    for (int i = 0; s.size() < 20000; ++i)
      s += "enveloped line " + std::to_string(i) + "\n";
    return s;
  }
  Bytes opensslEncrypt(const std::string& options, const std::string& recipient)
  {
    std::string log;
    EXPECT_TRUE(suitetest::run(scratch,
                               "openssl cms -encrypt -binary -in plain.bin -outform DER -out msg.der -recip " +
                                   file(recipient + ".crt") + " " + options,
                               log))
        << log;
    return suitetest::readFile(scratch.file("msg.der"));
  }
  // Opens a bare CMS message with the key `name`; the report is handed back.
  int open(const std::string& name, const Bytes& msg, std::string& plainOut, std::string& report)
  {
    KeyCtx k(*material_, name);
    k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
    SMIMEctx s(true, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.pkcs7Only = true;
    s.streamMode = true;
    MemOut out;
    int rc = s.unprotectMsgInit(MSG_DECRYPT);
    if (rc == 0) {
      MemFile in(const_cast<unsigned char*>(msg.data()), static_cast<long>(msg.size()), 0, 0);
      rc = s.unprotectMsgStep(&in, &out);
    }
    if (rc == 0)
      rc = s.unprotectMsgFinish(&out);
    plainOut = out.text();
    report = reportOf(k.ctx);
    return rc;
  }
  // Our bare CMS message for `recipient`, with the content cipher `cipher`.
  Bytes ours(const std::string& recipient, const char* cipher)
  {
    KeyCtx k(*material_, "rsa");
    EXPECT_EQ(1, k.ctx.cfgManager.getCfgFile().setSymAlgo(ASNobjectId(cipher)));
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    const Bytes der = suitetest::readFile(file(recipient + ".der"));
    auto cert = std::make_shared<SignedCertificate>();
    EXPECT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    s.recipients.push_back(cert);
    MemOut out;
    EXPECT_EQ(0, produce(s, MSG_ENCRYPT, {plain()}, out)) << reportOf(k.ctx);
    return out.bytes();
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

// The encrypted key of the first recipient entry of a key-transport message.
Bytes transportedKey(const Bytes& msg)
{
  ContentInfo<EnvelopedData> ci;
  EXPECT_GT(ci.readFromBuff(reinterpret_cast<const char*>(msg.data()), static_cast<long>(msg.size()), 0), 0);
  __ListPosition* p = ci.content.inner.recipientInfos.GetHeadPosition();
  if (p == nullptr)
    return Bytes();
  RecipientInfo* ri = ci.content.inner.recipientInfos.GetNext(p);
  return ri->getChosen() == &ri->ktri ? octetsOf(ri->ktri.encryptedKey) : Bytes();
}

// The originator point of the first entry of a key-agreement message.
Bytes originatorPoint(const Bytes& msg)
{
  ContentInfo<EnvelopedData> ci;
  EXPECT_GT(ci.readFromBuff(reinterpret_cast<const char*>(msg.data()), static_cast<long>(msg.size()), 0), 0);
  __ListPosition* p = ci.content.inner.recipientInfos.GetHeadPosition();
  if (p == nullptr)
    return Bytes();
  RecipientInfo* ri = ci.content.inner.recipientInfos.GetNext(p);
  if (ri->getChosen() != &ri->kari)
    return Bytes();
  const ASNbitstr& bits = ri->kari.originator.inner.originatorKey.publicKey;
  const unsigned char* m = reinterpret_cast<const unsigned char*>(bits.getMemory());
  // The contents start with the count of unused bits.
  return m != nullptr && bits.getContentsLength() > 1 ? Bytes(m + 1, m + bits.getContentsLength()) : Bytes();
}

}  // namespace

// Raw RSA blocks, put in place of the message's encrypted key: every block
// that does not carry a well-formed key of the cipher's length opens like the
// well-padded wrong key, with the session-key step reported as done and the
// failure, if any, only from the decrypted content.
TEST_F(SmimeEnvelopeKeys, RsaPaddingFailureLooksLikeAWrongKey)
{
  const Bytes msg = opensslEncrypt("-aes256", "rsa");
  const Bytes original = transportedKey(msg);
  ASSERT_EQ(256u, original.size());
  const auto at = std::search(msg.begin(), msg.end(), original.begin(), original.end());
  ASSERT_NE(msg.end(), at);

  auto block = [](unsigned char type, std::size_t keyLen, std::size_t zeroAt) {
    Bytes b(256, 0x5C);
    b[0] = 0x00;
    b[1] = type;
    if (zeroAt < b.size())
      b[zeroAt] = 0x00;
    for (std::size_t i = 256 - keyLen; i < 256; ++i)
      b[i] = static_cast<unsigned char>(i * 7 + 1);
    return b;
  };
  struct Case {
    const char* what;
    Bytes raw;       // the block before RSA; empty: the ciphertext as it is
    Bytes cipher;    // a ciphertext given as it is
  } cases[] = {
      {"well padded, wrong key", block(2, 32, 256 - 33), {}},
      {"block type 1", block(1, 32, 256 - 33), {}},
      {"no zero separator", block(2, 0, 256), {}},
      {"padding of five octets", block(2, 32, 7), {}},
      {"well padded, 16-octet key for AES-256", block(2, 16, 256 - 17), {}},
      {"well padded, 31-octet key", block(2, 31, 256 - 32), {}},
      {"ciphertext above the modulus", {}, Bytes(256, 0xFF)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes cipher = c.cipher;
    if (cipher.empty()) {
      suitetest::writeFile(scratch.file("block.bin"), c.raw);
      std::string log;
      ASSERT_TRUE(suitetest::run(scratch,
                                 "openssl pkeyutl -encrypt -certin -inkey " + file("rsa.crt") +
                                     " -pkeyopt rsa_padding_mode:none -in block.bin -out ek.bin",
                                 log))
          << log;
      cipher = suitetest::readFile(scratch.file("ek.bin"));
    }
    ASSERT_EQ(256u, cipher.size());
    Bytes damaged = msg;
    std::copy(cipher.begin(), cipher.end(), damaged.begin() + (at - msg.begin()));
    std::string got, report;
    const int rc = open("rsa", damaged, got, report);
    // Either the last block's padding fails (89) or garbage comes out; never
    // a session-key error.
    EXPECT_TRUE(rc == 0 || rc == 89) << rc << "\n" << report;
    EXPECT_NE(plain(), got);
    EXPECT_NE(std::string::npos, report.find("Klucz sesyjny został poprawnie odszyfrowany")) << report;
    EXPECT_EQ(std::string::npos, report.find("Odszyfrowanie klucza sesyjnego nie powiodło się")) << report;
  }
  // The untouched message still opens.
  std::string got, report;
  ASSERT_EQ(0, open("rsa", msg, got, report)) << report;
  EXPECT_EQ(plain(), got);
}

// openssl's messages open for RSA and EC recipients on both curves, with
// AES-128 and AES-256 and the wrap and derivation hash the message names.
TEST_F(SmimeEnvelopeKeys, OpensslMessagesOpen)
{
  struct Case {
    const char* key;
    const char* options;
  } cases[] = {
      {"rsa", "-aes128"},
      {"rsa", "-aes256"},
      {"ec", "-aes128 -aes128-wrap -keyopt ecdh_kdf_md:sha256"},
      {"ec", "-aes256 -aes256-wrap -keyopt ecdh_kdf_md:sha384"},
      {"ec384", "-aes128"},
      {"ec384", "-aes256 -aes256-wrap -keyopt ecdh_kdf_md:sha512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.options);
    const Bytes msg = opensslEncrypt(c.options, c.key);
    ASSERT_FALSE(msg.empty());
    std::string got, report;
    ASSERT_EQ(0, open(c.key, msg, got, report)) << report;
    EXPECT_EQ(plain(), got);
  }
}

// Ours open with openssl cms -decrypt and with ourselves; each message to an
// EC recipient carries a fresh ephemeral point on the recipient's curve,
// never the recipient's or the sender's own key.
TEST_F(SmimeEnvelopeKeys, OursOpenWithOpensslAndCarryFreshEphemeralKeys)
{
  struct Case {
    const char* recipient;
    const char* cipher;
    std::size_t pointLen;  // uncompressed point, 0 for RSA
  } cases[] = {
      {"rsa", "2.16.840.1.101.3.4.1.2", 0},
      {"rsa", "2.16.840.1.101.3.4.1.42", 0},
      {"ec", "2.16.840.1.101.3.4.1.2", 65},
      {"ec384", "2.16.840.1.101.3.4.1.42", 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recipient) + " " + c.cipher);
    std::set<std::string> points;
    for (int round = 0; round < 2; ++round) {
      const Bytes msg = ours(c.recipient, c.cipher);
      ASSERT_FALSE(msg.empty());
      suitetest::writeFile(scratch.file("ours.der"), msg);
      std::string log;
      ASSERT_TRUE(suitetest::run(scratch,
                                 "openssl cms -decrypt -binary -inform DER -in ours.der -recip " +
                                     file(std::string(c.recipient) + ".crt") + " -inkey " +
                                     file(std::string(c.recipient) + ".key") + " -out dec.txt",
                                 log))
          << log;
      EXPECT_EQ(plain(), suitetest::readFile<std::string>(scratch.file("dec.txt")));
      std::string got, report;
      EXPECT_EQ(0, open(c.recipient, msg, got, report)) << report;
      EXPECT_EQ(plain(), got);
      if (c.pointLen == 0)
        continue;
      const Bytes point = originatorPoint(msg);
      ASSERT_EQ(c.pointLen, point.size());
      EXPECT_EQ(0x04, point[0]);
      points.insert(hexOf(point));
      // Neither the recipient's key nor the sender's own key.
      for (const char* own : {c.recipient, "ec"}) {
        const Bytes der = suitetest::readFile(file(std::string(own) + ".der"));
        EXPECT_EQ(der.end(), std::search(der.begin(), der.end(), point.begin() + 1, point.end())) << own;
      }
    }
    if (c.pointLen != 0) {
      EXPECT_EQ(2u, points.size()) << "the ephemeral key was used twice";
    }
  }
}

// The message `msg` with the originator key's algorithm identifier of its
// first entry made `oid` with `params` (none when null), encoded again.
Bytes withOriginatorAlgorithm(const Bytes& msg, const char* oid, const ASNobject* params)
{
  ContentInfo<EnvelopedData> ci;
  EXPECT_GT(ci.readFromBuff(reinterpret_cast<const char*>(msg.data()), static_cast<long>(msg.size()), 0), 0);
  __ListPosition* p = ci.content.inner.recipientInfos.GetHeadPosition();
  if (p == nullptr)
    return Bytes();
  RecipientInfo* ri = ci.content.inner.recipientInfos.GetNext(p);
  if (ri->getChosen() != &ri->kari || !ri->kari.originator.inner.originatorKey.algorithm.build(oid, params))
    return Bytes();
  std::vector<char> der;
  EXPECT_GT(ci.writeToVector(der), 0);
  return Bytes(der.begin(), der.end());
}

// A key-agreement entry that cannot be used ends with a code of its own and
// no content, as openssl cms -decrypt refuses it: an originator point off the
// curve, a wrapped key that fails its integrity check, an originator key
// that is no EC key or lies on another curve than the recipient's (RFC 5753:
// id-ecPublicKey, on the recipient's curve). The unchanged message, and the
// originator key that names the recipient's curve or NULL, open in both.
TEST_F(SmimeEnvelopeKeys, DamagedAgreementEntriesAreRefused)
{
  const Bytes msg = opensslEncrypt("-aes256 -aes256-wrap -keyopt ecdh_kdf_md:sha256", "ec");
  const Bytes point = originatorPoint(msg);
  ASSERT_EQ(65u, point.size());
  ContentInfo<EnvelopedData> ci;
  ASSERT_GT(ci.readFromBuff(reinterpret_cast<const char*>(msg.data()), static_cast<long>(msg.size()), 0), 0);
  __ListPosition* p = ci.content.inner.recipientInfos.GetHeadPosition();
  ASSERT_NE(nullptr, p);
  RecipientInfo* ri = ci.content.inner.recipientInfos.GetNext(p);
  __ListPosition* q = ri->kari.recipientEncryptedKeys.GetHeadPosition();
  ASSERT_NE(nullptr, q);
  const Bytes wrapped = octetsOf(ri->kari.recipientEncryptedKeys.GetNext(q)->encryptedKey);
  ASSERT_EQ(40u, wrapped.size());
  // openssl writes the originator's id-ecPublicKey without parameters: the
  // identifier, then the point's BIT STRING.
  const Bytes ecPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x03};
  ASSERT_NE(msg.end(), std::search(msg.begin(), msg.end(), ecPublicKey.begin(), ecPublicKey.end()));

  // One octet flipped in a part, or octets of the originator's identifier
  // put in place of its own.
  auto flipped = [&](const Bytes& part, std::size_t offset) {
    const auto at = std::search(msg.begin(), msg.end(), part.begin(), part.end());
    EXPECT_NE(msg.end(), at);
    Bytes m = msg;
    if (at != msg.end())
      m[static_cast<std::size_t>(at - msg.begin()) + offset] ^= 0x01;
    return m;
  };
  auto renamed = [&](const Bytes& oid) {
    const auto at = std::search(msg.begin(), msg.end(), ecPublicKey.begin(), ecPublicKey.end());
    Bytes m = msg;
    std::copy(oid.begin(), oid.end(), m.begin() + (at - msg.begin()) + 2);
    return m;
  };
  const ASNobjectId p256("1.2.840.10045.3.1.7"), p384("1.3.132.0.34"), p521("1.3.132.0.35");
  ASNnull null;
  struct Case {
    const char* what;
    Bytes message;
    int rc;  // 0: opens in both
  } cases[] = {
      {"unchanged", msg, 0},
      {"originator names the recipient's curve", withOriginatorAlgorithm(msg, "1.2.840.10045.2.1", &p256), 0},
      {"originator with NULL parameters", withOriginatorAlgorithm(msg, "1.2.840.10045.2.1", &null), 0},
      {"originator point off the curve", flipped(point, 64), 80},
      {"wrapped key damaged", flipped(wrapped, 3), 77},
      // id-dsa, of the same length.
      {"originator key named DSA", renamed({0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01}), 80},
      // 1.2.840.10045.2.99, which names no key.
      {"originator key of an unknown algorithm", renamed({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x63}), 80},
      {"originator key's last identifier octet flipped", flipped(ecPublicKey, 8), 80},
      {"originator key named rsaEncryption", withOriginatorAlgorithm(msg, "1.2.840.113549.1.1.1", &null), 80},
      {"originator key on P-384", withOriginatorAlgorithm(msg, "1.2.840.10045.2.1", &p384), 80},
      {"originator key on P-521", withOriginatorAlgorithm(msg, "1.2.840.10045.2.1", &p521), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.message.empty());
    suitetest::writeFile(scratch.file("changed.der"), c.message);
    std::remove(scratch.file("dec.txt").c_str());
    std::string log;
    const bool theirs = suitetest::run(scratch,
                                       "openssl cms -decrypt -binary -inform DER -in changed.der -recip " +
                                           file("ec.crt") + " -inkey " + file("ec.key") + " -out dec.txt",
                                       log);
    std::string got, report;
    const int rc = open("ec", c.message, got, report);
    if (c.rc == 0) {
      EXPECT_TRUE(theirs) << log;
      EXPECT_EQ(plain(), suitetest::readFile<std::string>(scratch.file("dec.txt")));
      EXPECT_EQ(0, rc) << report;
      EXPECT_EQ(plain(), got);
      continue;
    }
    EXPECT_FALSE(theirs) << "openssl opened it";
    EXPECT_EQ(c.rc, rc) << report;
    EXPECT_TRUE(got.empty());
    EXPECT_NE(std::string::npos, report.find("Odszyfrowanie klucza sesyjnego nie powiodło się")) << report;
  }
}
