// The CMS message pipe: signed and enveloped messages of openssl opened and
// verified through it in random chunk sizes, as whole; multipart/signed
// signatures; what the engine writes read back by openssl and by the pipe;
// a signer added by reprocessing; damaged input; the digest lists.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/mime/protmsgpipe.h"

using namespace smimetest;

namespace {

std::string digestOf(LvHashAlgo hash, const std::string& s)
{
  const EVP_MD* md = hash == LV_HASH_DHF_ALGO_SHA384   ? EVP_sha384()
                     : hash == LV_HASH_DHF_ALGO_SHA512 ? EVP_sha512()
                                                       : EVP_sha256();
  unsigned char out[64];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), out, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string sha256(const std::string& s) { return digestOf(LV_HASH_DHF_ALGO_SHA256, s); }

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Feeds `msg` to `step` in chunks: all at once (seed 0) or of random sizes
// from 1 to `maxChunk`; the last chunk is marked. The first result above 10
// ends it.
template <class Step>
int feed(const Bytes& msg, unsigned seed, std::size_t maxChunk, Step step)
{
  std::mt19937 rng(seed);
  std::size_t at = 0;
  do {
    std::size_t n = msg.size() - at;
    if (seed != 0)
      n = std::min(n, static_cast<std::size_t>(rng() % maxChunk) + 1);
    MemFile in(const_cast<unsigned char*>(msg.data() + at), static_cast<long>(n), 0, 0);
    at += n;
    const int rc = step(in, at == msg.size());
    if (rc > 10)
      return rc;
  } while (at < msg.size());
  return 0;
}

class SmimePipe : public ::testing::Test {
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
    suitetest::writeFile(scratch.file("content.bin"), content());
  }
  static std::string file(const std::string& n) { return material_->dir.file(n); }
  static std::string content()
  {
    std::string s;
    for (int i = 0; s.size() < 30000; ++i)
      s += "line " + std::to_string(i) + " of the content\r\n";
    s += std::string("\0\x01\xff binary tail", 16);
    return s;
  }
  // Runs "openssl <command> ..." with its output into out.bin, which it
  // returns.
  Bytes openssl(std::string cmd)
  {
    std::string log;
    const std::size_t verb = cmd.find(' ', cmd.find(' ') + 1);
    cmd.insert(verb == std::string::npos ? cmd.size() : verb, " -out out.bin");
    (void)std::remove(scratch.file("out.bin").c_str());
    EXPECT_TRUE(suitetest::run(scratch, cmd, log)) << cmd << "\n" << log;
    return suitetest::readFile(scratch.file("out.bin"));
  }
  bool opensslOk(const std::string& cmd)
  {
    std::string log;
    const bool ok = suitetest::run(scratch, cmd, log);
    EXPECT_TRUE(ok) << cmd << "\n" << log;
    return ok;
  }
  static SignedCertificate& cert(KeyCtx& k) { return *k.ctx.keyManager.signCert; }

  // The content the pipe handed on put back into the SignedData: its signer
  // verifies, and `md` receives the signed message digest.
  static bool signerVerifies(KeyCtx& k, SignedData& sd, const std::string& data, std::string& md)
  {
    ASNoctstr& body = sd.encapContentInfo.content.inner;
    body.setMoveBodyToOut(false, -1);
    if (body.build(data.data(), static_cast<unsigned long>(data.size())) <= 0 && !data.empty())
      return false;
    sd.encapContentInfo.contentPresent = 1;
    return sd.verify(&cert(k), md) == 1;
  }

  // Opens a SignedData of `msg` through a verifying pipe; `content` gets
  // what it hands on. The result of the job.
  static int verify(KeyCtx& k, const Bytes& msg, unsigned seed, std::string& got, std::string* digest = nullptr,
                    std::string* signedDigest = nullptr, LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256)
  {
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    ProtectMessagePipe& p = s.innerPipe;
    p.streamMode = true;
    MemOut out;
    int rc = p.startUnprotectMsg(&s, MSG_VER_SIGN, nullptr);
    if (rc == 0)
      rc = feed(msg, seed, 700, [&](MemFile& in, bool last) { return p.stepUnprotectMsg(&in, &out, last); });
    if (rc == 0)
      rc = p.finishUnprotectMsg(&out);
    got = out.text();
    if (rc != 0)
      return rc;
    p.msgCtx.digests.finish();
    if (digest != nullptr)
      p.msgCtx.digests.getHash(hash, *digest);
    if (signedDigest != nullptr && !signerVerifies(k, p.readSignedData()->content.inner, got, *signedDigest))
      return -1;
    return 0;
  }

  // Opens an EnvelopedData through a decrypting pipe.
  static int decrypt(KeyCtx& k, const Bytes& msg, unsigned seed, std::string& got)
  {
    k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
    SMIMEctx s(true, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    ProtectMessagePipe& p = s.innerPipe;
    p.streamMode = true;
    MemOut out;
    int rc = p.startUnprotectMsg(&s, MSG_DECRYPT, &s.envelopedContentInfo);
    if (rc == 0)
      rc = feed(msg, seed, 700, [&](MemFile& in, bool last) { return p.stepUnprotectMsg(&in, &out, last); });
    if (rc == 0)
      rc = p.finishUnprotectMsg(&out);
    got = out.text();
    return rc;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

}  // namespace

// Signed messages of openssl, definite and indefinite (streamed), with and
// without signed attributes: the pipe hands on the content, digests it
// with the listed hash, and the signer verifies over that digest. Every
// chunking gives what the whole message gives.
TEST_F(SmimePipe, OpensslSignedMessagesVerify)
{
  struct Case {
    const char* key;
    const char* command;
    LvHashAlgo hash;
  } cases[] = {
      {"rsa", "openssl cms -sign -nodetach -binary -md sha256 -outform DER", LV_HASH_DHF_ALGO_SHA256},
      {"rsa", "openssl cms -sign -nodetach -binary -stream -md sha256 -outform DER", LV_HASH_DHF_ALGO_SHA256},
      {"rsa", "openssl smime -sign -nodetach -binary -md sha384 -outform DER", LV_HASH_DHF_ALGO_SHA384},
      {"ec", "openssl cms -sign -nodetach -binary -stream -md sha256 -noattr -outform DER", LV_HASH_DHF_ALGO_SHA256},
      {"ec", "openssl cms -sign -nodetach -binary -md sha512 -outform DER", LV_HASH_DHF_ALGO_SHA512},
  };
  const std::string data = content();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.command);
    const Bytes msg = openssl(std::string(c.command) + " -in content.bin -signer " + file(std::string(c.key) + ".crt") +
                              " -inkey " + file(std::string(c.key) + ".key"));
    ASSERT_FALSE(msg.empty());
    KeyCtx k(*material_, c.key);
    for (unsigned seed : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(seed);
      std::string got, digest, signedDigest;
      ASSERT_EQ(0, verify(k, msg, seed, got, &digest, &signedDigest, c.hash)) << reportOf(k.ctx);
      EXPECT_EQ(data, got);
      EXPECT_EQ(digestOf(c.hash, data), digest);
      EXPECT_FALSE(signedDigest.empty());
    }
  }
}

// A detached multipart/signed message of openssl smime (bare LF lines): the
// signature part reads through the pipe without content, and its signer
// verifies over the signed part in canonical CR LF form.
TEST_F(SmimePipe, OpensslMultipartSignatureVerifies)
{
  suitetest::writeFile(scratch.file("note.txt"), std::string("first line\nsecond line\n"));
  const std::string m = text(openssl("openssl smime -sign -md sha256 -in note.txt -signer " + file("rsa.crt") +
                                     " -inkey " + file("rsa.key")));
  const std::size_t bp = m.find("boundary=\"");
  ASSERT_NE(std::string::npos, bp);
  const std::string boundary = "--" + m.substr(bp + 10, m.find('"', bp + 10) - bp - 10);
  const std::size_t first = m.find(boundary + "\n");
  const std::size_t second = m.find("\n" + boundary + "\n", first);
  ASSERT_NE(std::string::npos, second);
  const std::string part = m.substr(first + boundary.size() + 1, second - first - boundary.size() - 1);
  std::string canonical;
  for (char ch : part) {
    if (ch == '\n' && (canonical.empty() || canonical.back() != '\r'))
      canonical += '\r';
    canonical += ch;
  }
  const std::size_t body = m.find("\n\n", second + 1);
  const std::size_t end = m.find("\n" + boundary + "--", body);
  ASSERT_NE(std::string::npos, end);
  suitetest::writeFile(scratch.file("sig.b64"), m.substr(body + 2, end - body - 2));
  const Bytes sig = openssl("openssl base64 -d -in sig.b64");
  ASSERT_FALSE(sig.empty());

  KeyCtx k(*material_, "rsa");
  for (unsigned seed : {0u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    ProtectMessagePipe& p = s.innerPipe;
    p.streamMode = true;
    ASSERT_EQ(0, p.startUnprotectMsg(&s, MSG_VER_SIGN, nullptr));
    MemOut out;
    ASSERT_EQ(0, feed(sig, seed, 300, [&](MemFile& in, bool last) { return p.stepUnprotectMsg(&in, &out, last); }));
    // No content: nothing was digested here, and the finish succeeds.
    ASSERT_EQ(0, p.finishUnprotectMsg(&out));
    EXPECT_EQ(0, out.len);
    EXPECT_FALSE(p.digestsReady);
    SignedData& sd = p.readSignedData()->content.inner;
    EXPECT_FALSE(sd.encapContentInfo.contentPresent);
    std::string md;
    ASSERT_TRUE(signerVerifies(k, sd, canonical, md));
    EXPECT_EQ(sha256(canonical), md);
  }
}

// Enveloped messages of openssl for an RSA and an EC recipient decrypt
// through the pipe in any chunking.
TEST_F(SmimePipe, OpensslEnvelopedMessagesDecrypt)
{
  struct Case {
    const char* key;
    const char* options;
  } cases[] = {
      {"rsa", "openssl smime -encrypt -aes256 -binary -outform DER"},
      {"rsa", "openssl cms -encrypt -aes128 -binary -stream -outform DER"},
      {"ec", "openssl cms -encrypt -aes256 -binary -stream -outform DER"},
  };
  const std::string data = content();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.options);
    const Bytes msg = openssl(std::string(c.options) + " -in content.bin " + file(std::string(c.key) + ".crt"));
    ASSERT_FALSE(msg.empty());
    for (unsigned seed : {0u, 4u, 5u}) {
      SCOPED_TRACE(seed);
      KeyCtx k(*material_, c.key);
      std::string got;
      ASSERT_EQ(0, decrypt(k, msg, seed, got)) << reportOf(k.ctx);
      EXPECT_EQ(data, got);
    }
  }
}

// Signed, then enveloped by openssl: the first pipe decrypts and hands
// each piece of plain text to the second one, which verifies the inner
// SignedData as it arrives.
TEST_F(SmimePipe, SignedThenEnvelopedThroughTwoPipes)
{
  openssl("openssl cms -sign -nodetach -binary -md sha256 -outform DER -in content.bin -signer " + file("rsa.crt") +
          " -inkey " + file("rsa.key"));
  ASSERT_TRUE(opensslOk("mv out.bin signed.der"));
  const Bytes msg = openssl("openssl cms -encrypt -aes256 -binary -stream -outform DER -in signed.der " +
                            file("rsa.crt"));
  for (unsigned seed : {0u, 9u}) {
    SCOPED_TRACE(seed);
    KeyCtx k(*material_, "rsa");
    k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
    SMIMEctx s(true, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.innerPipe.streamMode = s.outerPipe.streamMode = true;
    ASSERT_EQ(0, s.innerPipe.startUnprotectMsg(&s, MSG_DECRYPT, nullptr));
    ASSERT_EQ(0, s.outerPipe.startUnprotectMsg(&s, MSG_VER_SIGN, nullptr));
    MemOut out;
    auto pass = [&](MemFile& plain, bool last) {
      (void)plain.set_pos(0);
      return s.outerPipe.stepUnprotectMsg(&plain, &out, last);
    };
    ASSERT_EQ(0, feed(msg, seed, 500, [&](MemFile& in, bool) {
      MemFile plain;
      const int rc = s.innerPipe.stepUnprotectMsg(&in, &plain, false);
      return rc != 0 ? rc : pass(plain, false);
    }));
    MemFile last;
    ASSERT_EQ(0, s.innerPipe.finishUnprotectMsg(&last));
    ASSERT_EQ(0, pass(last, true));
    ASSERT_EQ(0, s.outerPipe.finishUnprotectMsg(&out));
    EXPECT_EQ(content(), out.text());
    std::string md;
    EXPECT_TRUE(signerVerifies(k, s.outerPipe.readSignedData()->content.inner, out.text(), md));
  }
}

// What the engine writes (bare CMS signed, S/MIME signed, enveloped)
// passes openssl and reads back through the pipe in any chunking.
TEST_F(SmimePipe, OursReadBackByOpensslAndThePipe)
{
  struct Case {
    const char* what;
    std::uint32_t flags;
    bool pkcs7Only;
    const char* oracle;
  } cases[] = {
      {"bare signed", MSG_SIGN, true, "openssl cms -verify -binary -inform DER -in m.bin -CAfile %ca -out o.bin"},
      {"S/MIME signed", MSG_SIGN, false, "openssl smime -verify -in m.bin -CAfile %ca -out o.bin"},
      {"bare enveloped", MSG_ENCRYPT, true,
       "openssl cms -decrypt -binary -inform DER -in m.bin -recip %crt -inkey %key -out o.bin"},
      {"S/MIME enveloped", MSG_ENCRYPT, false, "openssl smime -decrypt -in m.bin -recip %crt -inkey %key -out o.bin"},
  };
  const std::string data = content();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = c.pkcs7Only;
    s.base64Body = !c.pkcs7Only;
    s.mimeAttach = false;
    s.recipients.push_back(k.ctx.keyManager.signCert);
    MemOut out;
    ASSERT_EQ(0, produce(s, c.flags, {data.substr(0, 5000), data.substr(5000)}, out)) << reportOf(k.ctx);
    suitetest::writeFile(scratch.file("m.bin"), out.bytes());
    std::string cmd = c.oracle;
    for (const auto& r : {std::make_pair("%ca", file("ca.crt")), std::make_pair("%crt", file("rsa.crt")),
                          std::make_pair("%key", file("rsa.key"))})
      for (std::size_t at; (at = cmd.find(r.first)) != std::string::npos;)
        cmd.replace(at, std::string(r.first).size(), r.second);
    ASSERT_TRUE(opensslOk(cmd));
    const std::string inner = suitetest::readFile<std::string>(scratch.file("o.bin"));
    EXPECT_NE(std::string::npos, inner.find(data.substr(0, 200)));
    if (!c.pkcs7Only)
      continue;
    ASSERT_TRUE(opensslOk("openssl cms -cmsout -print -inform DER -in m.bin > p.txt"));
    EXPECT_NE(std::string::npos, suitetest::readFile<std::string>(scratch.file("p.txt"))
                                     .find(c.flags & MSG_SIGN ? "pkcs7-signedData" : "pkcs7-envelopedData"));
    // The bare forms back through the pipe.
    for (unsigned seed : {0u, 11u}) {
      std::string got, md;
      KeyCtx r(*material_, "rsa");
      if (c.flags & MSG_SIGN) {
        ASSERT_EQ(0, verify(r, out.bytes(), seed, got, nullptr, &md));
      } else {
        ASSERT_EQ(0, decrypt(r, out.bytes(), seed, got)) << reportOf(r.ctx);
      }
      EXPECT_EQ(data, got);
    }
  }
}

// Reprocessing adds a signer to an openssl message while the content
// streams through; openssl accepts both signers of the new message.
TEST_F(SmimePipe, ReprocessAddsASigner)
{
  openssl("openssl cms -sign -nodetach -binary -md sha256 -outform DER -in content.bin -signer " + file("ec.crt") +
          " -inkey " + file("ec.key"));
  const Bytes old = suitetest::readFile(scratch.file("out.bin"));
  for (unsigned seed : {0u, 12u}) {
    SCOPED_TRACE(seed);
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    s.msgFlags = MSG_SIGN;
    ProtectMessagePipe& p = s.innerPipe;
    p.streamMode = true;
    SignedData& fresh = s.reprocessedContentInfo.content.inner;
    ASSERT_EQ(0, s.initSignedData(fresh));
    ASSERT_EQ(0, s.addDigestAlgorithmToSignedData(fresh, s.messageHashes().front()));
    ASSERT_EQ(0, p.startReprocessMsg(&s, MSG_SIGN, &s.signedContentInfo, &s.reprocessedContentInfo));
    MemOut out;
    int first = 1;
    ASSERT_EQ(0, feed(old, seed, 600, [&](MemFile& in, bool) {
      const int rc = p.stepReprocessMsg(&in, &out, first);
      first = 0;
      return rc;
    }));
    ASSERT_EQ(0, p.finishReprocessMsg(&out)) << reportOf(k.ctx);
    EXPECT_EQ(2, fresh.signerInfos.GetCount());
    suitetest::writeFile(scratch.file("two.der"), out.bytes());
    ASSERT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in two.der -CAfile " + file("ca.crt") +
                          " -out o.bin"));
    EXPECT_EQ(content(), suitetest::readFile<std::string>(scratch.file("o.bin")));
    ASSERT_TRUE(opensslOk("openssl cms -cmsout -print -inform DER -in two.der > p.txt"));
    const std::string printed = suitetest::readFile<std::string>(scratch.file("p.txt"));
    EXPECT_NE(std::string::npos, printed.find("CN=rsa-user"));
    EXPECT_NE(std::string::npos, printed.find("CN=ec-user"));
  }
}

// Damaged and foreign input: refused with 89 on the chunk marked last or
// at the finish; input after the end of the structure is ignored.
TEST_F(SmimePipe, DamagedInput)
{
  openssl("openssl cms -sign -nodetach -binary -md sha256 -outform DER -in content.bin -signer " + file("rsa.crt") +
          " -inkey " + file("rsa.key"));
  const Bytes good = suitetest::readFile(scratch.file("out.bin"));
  // Definite lengths: the cipher text ends the message.
  const Bytes env = openssl("openssl cms -encrypt -aes128 -binary -outform DER -in content.bin " + file("rsa.crt"));
  Bytes trailing = good;
  trailing.insert(trailing.end(), {'t', 'r', 'a', 'i', 'l', 0x30, 0x80});
  Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes flipped = good;
  flipped[1] ^= 0x40;
  // An enveloped message whose encrypted content is absent.
  const Bytes noContent = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03,
                           0xA0, 0x80, 0x30, 0x80, 0x02, 0x01, 0x00, 0x31, 0x00, 0x30, 0x80, 0x06, 0x09,
                           0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01, 0x30, 0x0B, 0x06, 0x09,
                           0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00};
  // The last octet of the next-to-last cipher block, flipped, turns the
  // last padding octet of the plain text into 17.
  Bytes badPad = env;
  const std::size_t pad = 16 - content().size() % 16;
  badPad[badPad.size() - 17] ^= static_cast<unsigned char>(pad ^ 17);
  struct Case {
    const char* what;
    const Bytes* msg;
    bool decrypt;
    bool markLast;
    int rc;
  } cases[] = {
      {"wrong padding of the last block", &badPad, true, true, 78},
      {"trailing octets are ignored", &trailing, false, true, 0},
      {"cut in half, last chunk marked", &cut, false, true, 89},
      {"cut in half, never marked", &cut, false, false, 89},
      {"a damaged length", &flipped, false, true, 89},
      {"an enveloped message read as signed", &env, false, true, 89},
      {"a signed message read as enveloped", &good, true, true, 89},
      {"an enveloped message without content", &noContent, true, true, 89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned seed : {0u, 13u}) {
      KeyCtx k(*material_, "rsa");
      k.ctx.keyManager.encCert = k.ctx.keyManager.signCert;
      SMIMEctx s(c.decrypt, &k.ctx.report);
      s.mrvCtx = &k.ctx;
      ProtectMessagePipe& p = s.innerPipe;
      p.streamMode = true;
      MemOut out;
      int rc = p.startUnprotectMsg(&s, c.decrypt ? MSG_DECRYPT : MSG_VER_SIGN, nullptr);
      if (rc == 0)
        rc = feed(*c.msg, seed, 400,
                  [&](MemFile& in, bool last) { return p.stepUnprotectMsg(&in, &out, last && c.markLast); });
      if (rc == 0)
        rc = p.finishUnprotectMsg(&out);
      EXPECT_EQ(c.rc, rc) << seed;
      if (c.rc == 0) {
        EXPECT_EQ(content(), out.text());
      }
    }
  }
}

// The digests of a verification follow the SignedData's list: SHA-1 joins
// the listed ones, sha1WithRSAEncryption stands for SHA-1, and a list
// without a usable digest gives the default list.
TEST(SmimePipeDigests, VerificationDigestList)
{
  struct Case {
    std::vector<const char*> oids;
    std::vector<LvHashAlgo> digests;
  } cases[] = {
      {{"2.16.840.1.101.3.4.2.1"}, {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1}},
      {{"2.16.840.1.101.3.4.2.3", "1.3.14.3.2.26"}, {LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA1}},
      {{"1.2.840.113549.1.1.5"}, {LV_HASH_DHF_ALGO_SHA1}},
      {{"1.2.3.4", "2.16.840.1.101.3.4.2.2"}, {LV_HASH_DHF_ALGO_SHA384, LV_HASH_DHF_ALGO_SHA1}},
      // SHA3-256 is computed as listed.
      {{"2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.2.1"},
       {LV_HASH_DHF_ALGO_SHA3_256, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1}},
      {{"1.2.3.4"},
       {LV_HASH_DHF_ALGO_MD5, LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA224, LV_HASH_DHF_ALGO_SHA256,
        LV_HASH_DHF_ALGO_SHA384, LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_RIPEMD160}},
      {{}, ProtectMessagePipe::defaultDigests()},
  };
  for (const Case& c : cases) {
    SignedData sd;
    for (const char* oid : c.oids) {
      AlgorithmIdentifier* a = new AlgorithmIdentifier();
      ASSERT_TRUE(a->build(oid, nullptr));
      ASSERT_EQ(1, sd.digestAlgorithms.Add(a));
    }
    EXPECT_EQ(c.digests, ProtectMessagePipe::verificationDigests(sd)) << (c.oids.empty() ? "" : c.oids[0]);
  }
}

// Reprocessing for a counter-signature alone digests nothing and changes
// only the signer's unsigned attributes; openssl still verifies the message.
TEST_F(SmimePipe, ReprocessCounterSignatureAlone)
{
  openssl("openssl cms -sign -nodetach -binary -md sha256 -outform DER -in content.bin -signer " + file("ec.crt") +
          " -inkey " + file("ec.key"));
  const Bytes old = suitetest::readFile(scratch.file("out.bin"));
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  s.msgFlags = MSG_COUNTER_SIGN;
  ProtectMessagePipe& p = s.innerPipe;
  p.streamMode = true;
  ASSERT_EQ(0, s.initSignedData(s.reprocessedContentInfo.content.inner));
  ASSERT_EQ(0, p.startReprocessMsg(&s, MSG_COUNTER_SIGN, &s.signedContentInfo, &s.reprocessedContentInfo));
  MemOut out;
  int first = 1;
  ASSERT_EQ(0, feed(old, 14, 900, [&](MemFile& in, bool) { return p.stepReprocessMsg(&in, &out, std::exchange(first, 0)); }));
  ASSERT_EQ(0, p.finishReprocessMsg(&out)) << reportOf(k.ctx);
  EXPECT_FALSE(p.digestsReady);
  EXPECT_EQ(nullptr, p.msgCtx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256));
  SignedData& fresh = s.reprocessedContentInfo.content.inner;
  ASSERT_EQ(1, fresh.signerInfos.GetCount());
  suitetest::writeFile(scratch.file("cs.der"), out.bytes());
  ASSERT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in cs.der -CAfile " + file("ca.crt") +
                        " -out o.bin"));
  EXPECT_EQ(content(), suitetest::readFile<std::string>(scratch.file("o.bin")));
  ASSERT_TRUE(opensslOk("openssl cms -cmsout -print -inform DER -in cs.der > p.txt"));
  EXPECT_NE(std::string::npos, suitetest::readFile<std::string>(scratch.file("p.txt")).find("(1.2.840.113549.1.9.6)"));
}

// A multipart/signed message signed once more as the content of another,
// in the same second: each has its own boundary, and openssl verifies the
// outer message and then the inner one it hands back.
TEST_F(SmimePipe, NestedMultipartMessagesHaveTheirOwnBoundaries)
{
  std::string message = content().substr(0, 3000);
  std::vector<std::string> boundaries;
  for (int level = 0; level < 2; ++level) {
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.mimeMultipart = true;
    s.base64Body = true;
    // The input is a MIME entity already: no inner header, no encoding.
    s.mimeAttach = false;
    k.ctx.cfgManager.setIntOpt(24, 1, true);
    MemOut out;
    if (level == 0)
      message = "Content-Type: text/plain\r\n\r\n" + message;
    ASSERT_EQ(0, produce(s, MSG_SIGN, {message}, out)) << reportOf(k.ctx);
    message = out.text();
    boundaries.emplace_back(s.headerWriter.boundary, static_cast<std::size_t>(s.headerWriter.boundaryLength));
  }
  ASSERT_EQ(2u, boundaries.size());
  EXPECT_NE(boundaries[0], boundaries[1]);
  suitetest::writeFile(scratch.file("outer.eml"), message);
  ASSERT_TRUE(opensslOk("openssl smime -verify -in outer.eml -CAfile " + file("ca.crt") + " -out inner.eml"));
  const std::string inner = suitetest::readFile<std::string>(scratch.file("inner.eml"));
  EXPECT_NE(std::string::npos, inner.find("boundary=\"" + boundaries[0] + "\"")) << inner.substr(0, 400);
  ASSERT_TRUE(opensslOk("openssl smime -verify -in inner.eml -CAfile " + file("ca.crt") + " -out text.txt"));
  EXPECT_NE(std::string::npos, suitetest::readFile<std::string>(scratch.file("text.txt")).find("line 0 of the content"));
}

// A signature made outside the key manager starts without its message
// context.
TEST_F(SmimePipe, ExternalSignatureLeavesTheKeyManagerAlone)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  EXPECT_EQ(0, s.innerPipe.startGenerateMsg(&s, MSG_SIGN | MSG_EXTERNAL_SIGNATURE, nullptr, nullptr));
  EXPECT_EQ(0, s.innerPipe.msgCtx.processMode);
  EXPECT_EQ(nullptr, s.innerPipe.msgCtx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256));
  // The same start without the mark does start the digests.
  EXPECT_EQ(0, s.outerPipe.startGenerateMsg(&s, MSG_SIGN, nullptr, nullptr));
  EXPECT_EQ(MSG_SIGN, s.outerPipe.msgCtx.processMode & MSG_SIGN);
  EXPECT_NE(nullptr, s.outerPipe.msgCtx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256));
}
