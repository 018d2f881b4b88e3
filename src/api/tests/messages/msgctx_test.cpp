// The streaming message context through its logged entry points: signatures
// made in steps of any size on the key file (RSA) and on the token (EC) that
// the openssl command line verifies, the start rules, the document digest,
// bare signature values, the session keys of enveloped messages and the
// serial number text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MemFile.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "src/api/tests/messages/msgctx_testutil.h"
#include "signcert.h"
#include "src/api/cms/cmsreaders.h"

namespace {

using msgctxtest::Bytes;
using msgctxtest::MsgCtxHandle;

class MsgCtx : public msgctxtest::MsgCtxBase {
protected:
  MRVctx* keyFile() { return authenticated(fileProfile()); }
  MRVctx* token() { return authenticated(tokenProfile(ctxtest::kModule, "main")); }

  // openssl cms -verify over `sig` (DER), with `detachedContent` when given;
  // the content it recovers goes to `*recovered`.
  bool opensslVerifies(const Bytes& sig, const Bytes* detachedContent, Bytes* recovered, std::string& log)
  {
    suitetest::writeFile(scratch.file("s.der"), sig);
    std::string cmd = "openssl cms -verify -binary -inform DER -in s.der -CAfile " + caFile() + " -out got.bin";
    if (detachedContent != nullptr) {
      suitetest::writeFile(scratch.file("content.bin"), *detachedContent);
      cmd += " -content content.bin";
    }
    const bool ok = suitetest::run(scratch, cmd, log);
    if (recovered != nullptr)
      *recovered = suitetest::readFile(scratch.file("got.bin"));
    return ok;
  }
};

// Signatures in every combination of key, attachment and step pattern verify
// with openssl and carry exactly the content.
TEST_F(MsgCtx, StreamedSignaturesVerifyWithOpenssl)
{
  struct Case {
    const char* name;
    bool onToken;
    bool attached;
    std::size_t size;
    unsigned seed;
  };
  const Case cases[] = {
      {"key file, detached, many steps", false, false, 70000, 1},
      {"key file, attached, many steps", false, true, 70000, 2},
      {"key file, attached, empty content", false, true, 0, 3},
      {"token, detached", true, false, 20000, 4},
      {"token, attached", true, true, 9000, 5},
  };
  MRVctx* file = keyFile();
  ASSERT_NE(nullptr, file);
  MRVctx* tok = token();
  ASSERT_NE(nullptr, tok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVctx* ctx = c.onToken ? tok : file;
    ASSERT_EQ(0, mrvSetOptionInt(ctx, 14, 1));
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, m.rc);
    const Bytes data = msgctxtest::content(c.size, c.seed);
    Bytes out;
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_SIGN | (c.attached ? static_cast<int>(MSG_ENCAPS) : 0), data, c.seed, &out))
        << ctxtest::reportOf(ctx);
    EXPECT_TRUE(out.empty()) << "a signature of a message context is fetched, not streamed";
    int rc = -1;
    const Bytes sig = msgctxtest::signatureOf(m.get(), &rc);
    ASSERT_EQ(0, rc);
    std::string log;
    Bytes recovered;
    EXPECT_TRUE(opensslVerifies(sig, c.attached ? nullptr : &data, &recovered, log)) << log;
    EXPECT_EQ(data, recovered);
    if (!c.attached) {
      Bytes changed = data;
      changed.push_back('x');
      EXPECT_FALSE(opensslVerifies(sig, &changed, nullptr, log)) << "other content verified";
    }
  }
}

// The signature is a ContentInfo of id-signedData whatever option 14 says at
// the start or later, attached or detached, and openssl verifies it; a
// changed content fails with openssl.
TEST_F(MsgCtx, SignatureIsAContentInfo)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(5000, 7);
  Bytes changed = data;
  changed[2500] ^= 0x01;
  for (const bool attached : {false, true}) {
    for (const bool optionAtStart : {false, true}) {
      SCOPED_TRACE(std::string(attached ? "attached, " : "detached, ") +
                   (optionAtStart ? "option on at start" : "option off at start"));
      ASSERT_EQ(0, mrvSetOptionInt(ctx, 14, optionAtStart ? 1 : 0));
      MsgCtxHandle m(ctx);
      ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_SIGN | (attached ? static_cast<int>(MSG_ENCAPS) : 0)));
      ASSERT_EQ(0, mrvSetOptionInt(ctx, 14, optionAtStart ? 0 : 1));
      ASSERT_EQ(0, mrvProcessMsgStep(m.get(), const_cast<std::uint8_t*>(data.data()),
                                     static_cast<long>(data.size()), nullptr, nullptr));
      ASSERT_EQ(0, mrvProcessMsgFinish(m.get(), nullptr, nullptr)) << ctxtest::reportOf(ctx);
      int rc = -1;
      const Bytes sig = msgctxtest::signatureOf(m.get(), &rc);
      ASSERT_EQ(0, rc);
      MemFile in(const_cast<std::uint8_t*>(sig.data()), static_cast<long>(sig.size()), 0, 0);
      SignedDataReader reader;
      ASSERT_EQ(0, reader.read(in));
      EXPECT_TRUE(reader.wrapped);
      EXPECT_EQ(1, reader.current->signerInfos.GetCount());
      std::string log;
      Bytes recovered;
      EXPECT_TRUE(opensslVerifies(sig, attached ? nullptr : &data, &recovered, log)) << log;
      EXPECT_EQ(data, recovered);
      if (!attached) {
        EXPECT_FALSE(opensslVerifies(sig, &changed, nullptr, log)) << "changed content verified";
      }
    }
  }
}

// The start rules: argument and exclusion checks, availability.
TEST_F(MsgCtx, StartRules)
{
  MRVctx* signing = keyFile();
  ASSERT_NE(nullptr, signing);
  MRVctx* plain = init(fileProfile(), 0);
  ASSERT_NE(nullptr, plain);
  struct Case {
    const char* name;
    bool authenticatedCtx;
    int mode;
    int want;
  };
  const Case cases[] = {
      {"content carried without signing or enveloping", true, MSG_ENCAPS, 20},
      {"bare value and a signature", true, MSG_SIGN_SIG_ONLY | MSG_SIGN, 113},
      {"bare value and a time-stamp", true, MSG_SIGN_SIG_ONLY | MSG_ADD_TIME_STAMP, 113},
      {"bare value and the raw flag", true, MSG_SIGN_SIG_ONLY | MSG_SIGN_RAW, 113},
      {"bare verification with an external signature", true, MSG_VER_SIG_ONLY | MSG_EXTERNAL_SIGN, 113},
      {"bare verification and a digest verification", true, MSG_VER_SIG_ONLY | MSG_VER_SIGN, 113},
      {"signing without authentication", false, MSG_SIGN, 22},
      {"decrypting on a context that cannot", true, MSG_DECRYPT, 25},
      {"decrypting without authentication", false, MSG_DECRYPT, 22},
      {"external signature without authentication", false, MSG_SIGN | MSG_EXTERNAL_SIGN, 0},
      {"digest verification", false, MSG_VER_SIGN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgCtxHandle m(c.authenticatedCtx ? signing : plain);
    ASSERT_EQ(0, m.rc);
    EXPECT_EQ(c.want, mrvProcessMsgInit(m.get(), c.mode));
  }
  // Signing and verifying bare values together is not excluded.
  MsgCtxHandle both(signing);
  const int rc = mrvProcessMsgInit(both.get(), MSG_SIGN_SIG_ONLY | MSG_VER_SIG_ONLY);
  EXPECT_NE(113, rc);
  EXPECT_NE(20, rc);
}

// Every call of the message context refuses a handle that is not one.
TEST_F(MsgCtx, ForeignHandleIsRefused)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  auto* h = reinterpret_cast<SMIMEctx*>(ctx);
  std::uint8_t byte = 0;
  void* out = nullptr;
  long len = 0;
  const char digest[32] = {};
  EXPECT_EQ(20, mrvProcessMsgInit(h, MSG_SIGN));
  EXPECT_EQ(20, mrvProcessMsgStep(h, &byte, 1, &out, &len));
  EXPECT_EQ(20, mrvProcessMsgFinish(h, &out, &len));
  EXPECT_EQ(20, mrvCreateMsgSignature(h, &out, &len));
  EXPECT_EQ(20, mrvSetDigest(h, HASH_ALGO_SHA256, digest, 32));
  EXPECT_EQ(20, mrvGenerateSessionKey(h));
  EXPECT_EQ(20, mrvDecryptSessionKey(h, &byte, 1));
  EXPECT_EQ(20, mrvEncryptSessionKey(h, "x@example.org", &out, &len));
  EXPECT_EQ(nullptr, out);
  // A released message context is no handle either.
  SMIMEctx* m = nullptr;
  ASSERT_EQ(0, mrvCreateMsgCtx(&m, ctx));
  ASSERT_EQ(0, mrvDeleteObject(m));
  EXPECT_EQ(20, mrvProcessMsgInit(m, MSG_SIGN));
  EXPECT_EQ(20, mrvCreateMsgCtx(nullptr, ctx));
}

// The document digest: refused unless its algorithm is known and its length
// is that algorithm's; a set digest is what the signature covers, whatever
// was streamed.
TEST_F(MsgCtx, DocumentDigest)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  MsgCtxHandle m(ctx);
  const char d64[64] = {1};
  struct Case {
    const char* name;
    int algo;
    long length;
  };
  const Case refused[] = {
      {"unknown algorithm", 13, 32}, {"no algorithm", 0, 32},       {"empty digest", HASH_ALGO_SHA256, 0},
      {"short digest", HASH_ALGO_SHA256, 31}, {"long digest", HASH_ALGO_SHA1, 21}, {"negative length", 3, -1},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(20, mrvSetDigest(m.get(), static_cast<HashAlgo>(c.algo), d64, c.length));
  }
  EXPECT_EQ(20, mrvSetDigest(m.get(), HASH_ALGO_SHA256, nullptr, 32));

  const Bytes signedContent = msgctxtest::content(5000, 11);
  suitetest::writeFile(scratch.file("doc.bin"), signedContent);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch, "openssl dgst -sha256 -binary doc.bin > doc.sha256", log)) << log;
  const std::string digest = suitetest::readFile<std::string>(scratch.file("doc.sha256"));
  ASSERT_EQ(32u, digest.size());
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 14, 1));
  ASSERT_EQ(0, mrvSetDigest(m.get(), HASH_ALGO_SHA256, digest.data(), 32));
  const Bytes streamed = msgctxtest::content(77, 12);
  ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_SIGN, streamed, 3)) << ctxtest::reportOf(ctx);
  int rc = -1;
  suitetest::writeFile(scratch.file("d.der"), msgctxtest::signatureOf(m.get(), &rc));
  ASSERT_EQ(0, rc);
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in d.der -content doc.bin -CAfile " + caFile() +
                                 " -out /dev/null",
                             log))
      << log;
}

// A bare signature value of the streamed content, on RSA and on EC, verifies
// with openssl pkeyutl over the content's SHA-256.
TEST_F(MsgCtx, BareSignatureValueVerifiesWithPkeyutl)
{
  struct Case {
    const char* name;
    bool onToken;
    const char* publicKey;
  };
  const Case cases[] = {{"key file RSA", false, "soft.pub"}, {"token EC", true, "token.pub"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVctx* ctx = c.onToken ? token() : keyFile();
    ASSERT_NE(nullptr, ctx);
    MsgCtxHandle m(ctx);
    const Bytes data = msgctxtest::content(30000, 21);
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_SIGN_SIG_ONLY, data, 9)) << ctxtest::reportOf(ctx);
    int rc = -1;
    const Bytes value = msgctxtest::signatureOf(m.get(), &rc);
    ASSERT_EQ(0, rc);
    ASSERT_FALSE(value.empty());
    suitetest::writeFile(scratch.file("v.sig"), value);
    suitetest::writeFile(scratch.file("v.bin"), data);
    std::string log;
    EXPECT_TRUE(suitetest::run(scratch,
                               "openssl dgst -sha256 -binary v.bin > v.dgst && openssl pkeyutl -verify -pubin -inkey " +
                                   materialFile(c.publicKey) + " -in v.dgst -sigfile v.sig -pkeyopt digest:sha256",
                               log))
        << log;
  }
}

// The serial number as decimal text, without a terminator.
TEST_F(MsgCtx, SerialNumberText)
{
  const Bytes der = suitetest::readFile(materialFile("enc.der"));
  SignedCertificate cert;
  ASSERT_GT(cert.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
  char* text = nullptr;
  long len = 0;
  ASSERT_EQ(0, mrvCertGetSerialNumberText(&cert, &text, &len));
  ASSERT_EQ(3, len);
  EXPECT_EQ("256", std::string(text, 3));
  EXPECT_EQ(0, mrvDeleteBuffer(text, len));
  EXPECT_EQ(20, mrvCertGetSerialNumberText(nullptr, &text, &len));
  EXPECT_EQ(20, mrvCertGetSerialNumberText(&cert, nullptr, &len));
}

// The encrypted content of an EnvelopedData as openssl wrote it.
Bytes encryptedContentOf(const Bytes& der)
{
  MemFile in(const_cast<std::uint8_t*>(der.data()), static_cast<long>(der.size()), 0, 0);
  EnvelopedDataReader env;
  if (env.read(in) != 0 || !env.current->encryptedContentInfo.encryptedContentPresent)
    return Bytes();
  const ASNoctstr& o = env.current->encryptedContentInfo.encryptedContent;
  std::vector<char> v;
  if (o.writeToVector(v) <= 0)
    return Bytes();
  // The OCTET STRING's contents, after its header.
  const long header = static_cast<long>(v.size()) - o.getContentLength();
  return Bytes(v.begin() + header, v.end());
}

// A session key that openssl enveloped for the user, in every encoding, opens
// the content that openssl encrypted under it.
TEST_F(MsgCtx, DecryptSessionKeyFromOpenssl)
{
  MRVctx* ctx = authenticated(encProfile());
  ASSERT_NE(nullptr, ctx);
  ASSERT_NE(0u, ctx->funAvailable & FUNA_DEC);
  const Bytes plain = msgctxtest::content(10000, 31);
  suitetest::writeFile(scratch.file("plain.bin"), plain);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -encrypt -binary -aes-256-cbc -in plain.bin -outform DER -out env.der " +
                                 materialFile("enc.pem") +
                                 " && openssl asn1parse -inform DER -in env.der -strparse 19 -noout -out bare.der"
                                 " && base64 -w 64 env.der > env.b64 && base64 -w 64 bare.der > bare.b64",
                             log))
      << log;
  const Bytes wrapped = suitetest::readFile(scratch.file("env.der"));
  const Bytes ciphertext = encryptedContentOf(wrapped);
  ASSERT_FALSE(ciphertext.empty());
  for (const char* name : {"env.der", "bare.der", "env.b64", "bare.b64"}) {
    SCOPED_TRACE(name);
    Bytes input = suitetest::readFile(scratch.file(name));
    ASSERT_FALSE(input.empty());
    MsgCtxHandle m(ctx);
    EXPECT_EQ(113, mrvProcessMsgInit(m.get(), MSG_DECRYPT)) << "no session key yet";
    ASSERT_EQ(0, mrvDecryptSessionKey(m.get(), input.data(), static_cast<long>(input.size())))
        << ctxtest::reportOf(ctx);
    Bytes out;
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_DECRYPT, ciphertext, 5, &out)) << ctxtest::reportOf(ctx);
    EXPECT_EQ(plain, out);
  }
  MsgCtxHandle m(ctx);
  std::uint8_t junk[40] = {0x30, 0x26};
  EXPECT_EQ(89, mrvDecryptSessionKey(m.get(), junk, sizeof junk));
  EXPECT_EQ(20, mrvDecryptSessionKey(m.get(), junk, -1));
}

// A kind-4 address list naming one certificate.
std::string certificateList(const Bytes& der)
{
  std::string list("\0\4", 2);
  std::uint64_t n = der.size();
  for (int i = 0; i < 8; ++i)
    list.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  list.append(der.begin(), der.end());
  list.append("\0\0", 2);
  return list;
}

// A session key made on one context and enveloped for the recipient opens on
// the recipient's own context the content encrypted under it.
TEST_F(MsgCtx, EncryptSessionKeyOpensOnRecipient)
{
  MRVctx* sender = keyFile();
  ASSERT_NE(nullptr, sender);
  MRVctx* recipient = authenticated(encProfile());
  ASSERT_NE(nullptr, recipient);
  // The recipient is taken without a path check.
  sender->serverMode = true;
  const std::string list = certificateList(suitetest::readFile(materialFile("enc.der")));
  for (const bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "ContentInfo" : "bare");
    ASSERT_EQ(0, mrvSetOptionInt(sender, 14, wrapped ? 1 : 0));
    MsgCtxHandle s(sender);
    ASSERT_EQ(0, mrvGenerateSessionKey(s.get())) << ctxtest::reportOf(sender);
    void* kb = nullptr;
    long kl = 0;
    ASSERT_EQ(0, mrvEncryptSessionKey(s.get(), list.data(), &kb, &kl)) << ctxtest::reportOf(sender);
    Bytes key = msgctxtest::take(kb, kl);
    MemFile kin(key.data(), static_cast<long>(key.size()), 0, 0);
    EnvelopedDataReader shape;
    ASSERT_EQ(0, shape.read(kin));
    EXPECT_EQ(wrapped, shape.wrapped);
    EXPECT_EQ(1, shape.current->recipientInfos.GetCount());

    const Bytes plain = msgctxtest::content(12345, 41);
    Bytes ciphertext;
    ASSERT_EQ(0, msgctxtest::stream(s.get(), MSG_ENCRYPT, plain, 8, &ciphertext)) << ctxtest::reportOf(sender);
    ASSERT_GT(ciphertext.size(), plain.size());

    MsgCtxHandle r(recipient);
    ASSERT_EQ(0, mrvDecryptSessionKey(r.get(), key.data(), static_cast<long>(key.size())))
        << ctxtest::reportOf(recipient);
    Bytes opened;
    ASSERT_EQ(0, msgctxtest::stream(r.get(), MSG_DECRYPT, ciphertext, 6, &opened)) << ctxtest::reportOf(recipient);
    EXPECT_EQ(plain, opened);
  }
  MsgCtxHandle s(sender);
  void* kb = nullptr;
  long kl = 0;
  EXPECT_EQ(91, mrvEncryptSessionKey(s.get(), nullptr, &kb, &kl));
  EXPECT_EQ(nullptr, kb);
}

// The two steps of a signature whose value is made outside hand the
// engine's refusals on instead of a success.
TEST_F(MsgCtx, ExternalSignatureStepsPassTheEngineResultOn)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  ASSERT_NE(nullptr, ctx->userCert);
  MsgCtxHandle m(ctx);
  ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_SIGN | MSG_EXTERNAL_SIGN));
  MemFile out;
  const std::string shortDigest = "AAAA";
  EXPECT_EQ(20, mrvPrepareSignedDataForPDFGF(m.get(), shortDigest.data(), static_cast<long>(shortDigest.size()),
                                             LV_HASH_DHF_ALGO_SHA256, ctx->userCert, &out));
  // The Base64 text of 32 zero bytes.
  const std::string digest = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  ASSERT_EQ(0, mrvPrepareSignedDataForPDFGF(m.get(), digest.data(), static_cast<long>(digest.size()),
                                            LV_HASH_DHF_ALGO_SHA256, ctx->userCert, &out))
      << ctxtest::reportOf(ctx);
  EXPECT_GT(out.len, 32);
  const std::string value = "AAAA";
  EXPECT_EQ(125, mrvAddSignAndTimeStampToSignerInfoGF(m.get(), value.data(), static_cast<long>(value.size()),
                                                      LV_HASH_DHF_ALGO_SHA256, true));
  EXPECT_EQ(20, mrvPrepareSignedDataForPDFGF(reinterpret_cast<SMIMEctx*>(ctx), digest.data(), 44,
                                             LV_HASH_DHF_ALGO_SHA256, ctx->userCert, &out));
}

// Streamed content is always digested with SHA-1 besides the configured
// hash, each once.
TEST_F(MsgCtx, DigestsOfANewContext)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  for (const LvHashAlgo configured : {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1}) {
    SCOPED_TRACE(configured);
    ctx->cfgManager.setHashAlgo(configured, true, false);
    MsgCtxHandle m(ctx);
    const MessageDigestCtxList& list = m.get()->getSignEnvMsgCtx()->digests;
    EXPECT_NE(nullptr, list.getHashCtx(LV_HASH_DHF_ALGO_SHA1));
    EXPECT_EQ(configured == LV_HASH_DHF_ALGO_SHA256, list.getHashCtx(LV_HASH_DHF_ALGO_SHA256) != nullptr);
    EXPECT_EQ(configured == LV_HASH_DHF_ALGO_SHA256 ? LV_HASH_DHF_ALGO_SHA256 : LV_HASH_DHF_ALGO_SHA1,
              list.getHashAlgo(configured == LV_HASH_DHF_ALGO_SHA256 ? 1 : 0));
    EXPECT_ANY_THROW(list.getHashAlgo(configured == LV_HASH_DHF_ALGO_SHA256 ? 2 : 1));
  }
}

// After a streamed message the signed layer digests SHA-1 only where a later
// call may read it: a plain signature under SHA-256 digests SHA-256 alone, a
// verification (whose signature comes after the content) and a signature
// under SHA-1 digest SHA-1 too. A context that signed and starts a
// verification gets SHA-1 back at the head of its list.
TEST_F(MsgCtx, DigestsAfterStreaming)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  using Algos = std::vector<LvHashAlgo>;
  const LvHashAlgo sha1 = LV_HASH_DHF_ALGO_SHA1, sha256 = LV_HASH_DHF_ALGO_SHA256;
  struct Case {
    const char* name;
    LvHashAlgo configured;
    int mode;
    Algos listed;  // the list after the message
  };
  const Case cases[] = {
      {"detached signature", sha256, MSG_SIGN, {sha256}},
      {"attached signature", sha256, MSG_SIGN | MSG_ENCAPS, {sha256}},
      {"signature under SHA-1", sha1, MSG_SIGN, {sha1}},
      {"verification", sha256, MSG_VER_SIGN, {sha1, sha256}},
      {"bare signature value", sha256, MSG_SIGN_SIG_ONLY, {sha1, sha256}},
  };
  auto listOf = [](const MessageDigestCtxList& list) {
    Algos listed;
    for (std::size_t i = 0; i < list.size(); ++i)
      listed.push_back(list.getHashAlgo(static_cast<int>(i)));
    return listed;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx->cfgManager.setHashAlgo(c.configured, true, false);
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, m.rc);
    const Bytes data = msgctxtest::content(600000, 71);
    ASSERT_EQ(0, msgctxtest::stream(m.get(), c.mode, data, 71)) << ctxtest::reportOf(ctx);
    if (c.mode & (MSG_SIGN | MSG_SIGN_SIG_ONLY)) {
      int rc = -1;
      EXPECT_FALSE(msgctxtest::signatureOf(m.get(), &rc).empty());
      EXPECT_EQ(0, rc) << ctxtest::reportOf(ctx);
    }
    const MessageDigestCtxList& list = m.get()->getSignEnvMsgCtx()->digests;
    EXPECT_EQ(c.listed, listOf(list));
    for (const LvHashAlgo a : c.listed) {
      const MessageDigestCtx* d = list.getHashCtx(a);
      ASSERT_NE(nullptr, d);
      EXPECT_EQ(data.size(), d->getByteCount()) << "algorithm " << a;
    }
    if (c.mode == MSG_SIGN && c.configured == sha256) {
      SCOPED_TRACE("verification started after the signature");
      ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_VER_SIGN)) << ctxtest::reportOf(ctx);
      EXPECT_EQ((Algos{sha1, sha256}), listOf(list));
      ASSERT_NE(nullptr, list.getHashCtx(sha1));
      EXPECT_EQ(0u, list.getHashCtx(sha1)->getByteCount());
    }
  }
  ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
}

// A wrong PIN when the token signs at the finish: 46, the cached PINs gone,
// no signature.
TEST_F(MsgCtx, WrongPinAtFinish)
{
  MRVctx* ctx = token();
  ASSERT_NE(nullptr, ctx);
  MsgCtxHandle m(ctx);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, "9999"));
  const Bytes data = msgctxtest::content(100, 61);
  EXPECT_EQ(46, msgctxtest::stream(m.get(), MSG_SIGN, data, 1));
  for (const MRVctx::StoredPin& p : ctx->pins)
    EXPECT_FALSE(p.stored);
}

TEST(BufferGuard, ReleasesOnceAndClears)
{
  void* buffer = new char[8];
  long length = 8;
  {
    BufferGuard guard(buffer, length);
    guard.executeNow();
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0, length);
    guard.executeNow();
  }
  EXPECT_EQ(nullptr, buffer);
}

}  // namespace
