// Signed messages made by the message context, checked with the openssl
// command line: bare CMS attached and detached, S/MIME single part and
// multipart/signed, streamed in pieces, with the CAdES signed attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asnoids.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/api/protect/protectgf.h"
#include "src/api/core/rawkeyapi.h"

using namespace smimetest;

namespace {

class SmimeSign : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(material_->failed.empty()) << material_->failed; }

  static std::string file(const std::string& n) { return material_->dir.file(n); }
  // Writes `bytes` to a scratch file and returns its name.
  std::string save(const std::string& name, const Bytes& bytes)
  {
    suitetest::writeFile(scratch.file(name), bytes);
    return scratch.file(name);
  }
  bool opensslOk(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }
  std::string print(const std::string& der)
  {
    std::string out;
    EXPECT_TRUE(opensslOk("openssl cms -cmsout -print -inform DER -in " + der, out)) << out;
    return out;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

std::string content(std::size_t n)
{
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i)
    s += "line " + std::to_string(i) + " of the signed content\r\n";
  s.resize(n);
  return s;
}

struct SignCase {
  const char* key;
  LvHashAlgo hash;
  const char* signingCertAttr;  // as openssl prints it
};

}  // namespace

// Bare CMS, content attached, fed in several step calls of different sizes:
// openssl verifies it against the CA and gets the content back; the signing
// certificate attribute follows the hash.
TEST_F(SmimeSign, AttachedPkcs7VerifiesWithOpenssl)
{
  const SignCase cases[] = {
      {"rsa", LV_HASH_DHF_ALGO_SHA256, "id-smime-aa-signingCertificateV2"},
      {"rsa", LV_HASH_DHF_ALGO_SHA1, "id-smime-aa-signingCertificate"},
      {"ec", LV_HASH_DHF_ALGO_SHA384, "id-smime-aa-signingCertificateV2"},
      {"ec", LV_HASH_DHF_ALGO_SHA512, "id-smime-aa-signingCertificateV2"},
  };
  const std::string data = content(20000);
  const std::vector<std::string> pieces = {data.substr(0, 1), data.substr(1, 4095), data.substr(4096, 9000),
                                           data.substr(13096)};
  for (const SignCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " hash " + std::to_string(c.hash));
    KeyCtx k(*material_, c.key);
    k.ctx.cfgManager.setHashAlgo(c.hash, true, false);
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_SIGN, pieces, out)) << reportOf(k.ctx);
    const std::string der = save("att.der", out.bytes());
    std::string log;
    EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + file("ca.crt") +
                              " -out got.txt",
                          log))
        << log;
    EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("got.txt")));
    const std::string p = print(der);
    EXPECT_NE(std::string::npos, p.find(c.signingCertAttr)) << p;
    EXPECT_NE(std::string::npos, p.find("signingTime")) << p;
    EXPECT_NE(std::string::npos, p.find("contentType")) << p;
  }
}

// A flipped byte anywhere in the signed content or in the signature makes the
// message fail verification.
TEST_F(SmimeSign, FlippedByteFailsVerification)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  MemOut out;
  const std::string data = content(5000);
  ASSERT_EQ(0, produce(s, MSG_SIGN, {data}, out));
  const Bytes good = out.bytes();
  std::string log;
  ASSERT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + save("g.der", good) + " -CAfile " +
                            file("ca.crt") + " -out /dev/null",
                        log))
      << log;
  // In the content (well inside the first octet string) and in the last bytes
  // of the signature value, before the closing end-of-contents octets.
  for (std::size_t at : {std::size_t(200), good.size() - 10}) {
    Bytes bad = good;
    bad[at] ^= 0x01;
    EXPECT_FALSE(opensslOk("openssl cms -verify -binary -inform DER -in " + save("b.der", bad) + " -CAfile " +
                               file("ca.crt") + " -out /dev/null",
                           log))
        << "flipped at " << at;
  }
}

// Detached bare CMS: no content inside; it verifies against the content file.
TEST_F(SmimeSign, DetachedPkcs7VerifiesAgainstContent)
{
  KeyCtx k(*material_, "ec");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  s.detachedContentInfo = true;
  MemOut out;
  const std::string data = content(9000);
  ASSERT_EQ(0, produce(s, MSG_SIGN, {data}, out));
  EXPECT_EQ(std::string::npos, out.text().find("of the signed content"));
  suitetest::writeFile(scratch.file("c.txt"), data);
  std::string log;
  const std::string der = save("d.der", out.bytes());
  EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + der + " -content c.txt -CAfile " +
                            file("ca.crt") + " -out /dev/null",
                        log))
      << log;
  suitetest::writeFile(scratch.file("c2.txt"), data + "x");
  EXPECT_FALSE(opensslOk("openssl cms -verify -binary -inform DER -in " + der + " -content c2.txt -CAfile " +
                             file("ca.crt") + " -out /dev/null",
                         log));
}

// Both S/MIME forms: the single-part Base64 message and multipart/signed
// pass openssl smime -verify, which hands back the inner MIME part.
TEST_F(SmimeSign, SmimeFormsVerifyWithOpenssl)
{
  const std::string data = content(7000);
  for (bool multipart : {false, true}) {
    SCOPED_TRACE(multipart ? "multipart/signed" : "single part");
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.mimeMultipart = multipart;
    s.base64Body = true;
    s.mimeAttach = false;  // a text note: the inner part is the text itself
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_SIGN, {data.substr(0, 3000), data.substr(3000)}, out)) << reportOf(k.ctx);
    const std::string msg = out.text();
    EXPECT_EQ(0u, msg.find("MIME-Version: 1.0\r\n"));
    if (multipart) {
      EXPECT_NE(std::string::npos, msg.find("micalg=sha-256;"));
    }
    // Only one inner header although the content came in two steps.
    EXPECT_EQ(msg.find("Content-Type: text/plain"), msg.rfind("Content-Type: text/plain"));
    std::string log;
    suitetest::writeFile(scratch.file("m.eml"), msg);
    EXPECT_TRUE(opensslOk("openssl smime -verify -in m.eml -CAfile " + file("ca.crt") + " -out inner.txt", log))
        << log << "\n" << msg.substr(0, 600);
    const std::string inner = suitetest::readFile<std::string>(scratch.file("inner.txt"));
    EXPECT_NE(std::string::npos, inner.find("line 0 of the signed content")) << inner.substr(0, 200);
    if (multipart) {
      // The signed part is readable as it stands in the message.
      EXPECT_NE(std::string::npos, msg.find(data.substr(0, 100)));
    }
  }
}

// A Base64 attachment as the inner part: the inner MIME header names the
// file, without the line breaks or quotes of a hostile name.
TEST_F(SmimeSign, AttachmentHeaderNamesTheFileSafely)
{
  KeyCtx k(*material_, "rsa");
  const char* hostile = "a\"b\r\nX-Injected: 1.txt";
  k.ctx.attachName = hostile;
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.mimeMultipart = true;
  s.base64Body = true;
  MemOut out;
  // Several chunks of Base64 text, the encoder's held bytes included.
  const std::string data = content(20011);
  ASSERT_EQ(0, produce(s, MSG_SIGN, {data.substr(0, 7), data.substr(7)}, out));
  const std::string msg = out.text();
  EXPECT_EQ(std::string::npos, msg.find("\r\nX-Injected"));
  EXPECT_NE(std::string::npos, msg.find("filename=\"abX-Injected: 1.txt\""));
  std::string log;
  suitetest::writeFile(scratch.file("a.eml"), msg);
  ASSERT_TRUE(opensslOk("openssl smime -verify -in a.eml -CAfile " + file("ca.crt") + " -out part.txt", log)) << log;
  // The part decodes back to the content.
  const std::string part = suitetest::readFile<std::string>(scratch.file("part.txt"));
  const std::size_t body = part.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, body);
  suitetest::writeFile(scratch.file("b64.txt"), part.substr(body + 4));
  ASSERT_TRUE(opensslOk("openssl base64 -d -in b64.txt -out dec.bin", log)) << log;
  EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("dec.bin")));
}

// The signed attributes follow the options: no signing time with option 52
// off, a commitment type with option 28, content hints with options 42/43;
// option 2 off leaves the signer's certificate out of the message.
TEST_F(SmimeSign, AttributesFollowTheOptions)
{
  KeyCtx k(*material_, "ec");
  k.ctx.cfgManager.setIntOpt(52, 0, true);
  k.ctx.cfgManager.setIntOpt(28, 6, true);
  k.ctx.cfgManager.setIntOpt(2, 0, true);
  k.ctx.cfgManager.setStringOpt(42, "1.2.840.113549.1.7.1");
  k.ctx.cfgManager.setStringOpt(43, "invoice");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_SIGN, {"abc"}, out)) << reportOf(k.ctx);
  const std::string der = save("o.der", out.bytes());
  const std::string p = print(der);
  EXPECT_EQ(std::string::npos, p.find("signingTime")) << p;
  EXPECT_NE(std::string::npos, p.find("id-smime-aa-ets-commitmentType")) << p;
  EXPECT_NE(std::string::npos, p.find("proofOfCreation")) << p;
  EXPECT_NE(std::string::npos, p.find("id-smime-aa-contentHint")) << p;
  EXPECT_NE(std::string::npos, p.find("certificates:\n      <ABSENT>")) << p;
  std::string log;
  EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + der + " -certfile " + file("ec.crt") +
                            " -CAfile " + file("ca.crt") + " -out /dev/null",
                        log))
      << log;
}

// The signing time attribute carries the context's current time when the
// caller set one: UTCTime through 2049, GeneralizedTime from 2050 on.
TEST_F(SmimeSign, SigningTimeIsTheContextsCurrentTime)
{
  const struct {
    long y, mo, d, h, mi, s;
    std::string encoded;  // the attribute value's DER
  } cases[] = {
      {2031, 5, 6, 7, 8, 9, std::string("\x17\x0d" "310506070809Z")},
      {2051, 12, 31, 23, 59, 58, std::string("\x18\x0f" "20511231235958Z")},
      {1999, 1, 2, 3, 4, 5, std::string("\x17\x0d" "990102030405Z")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded.substr(2));
    KeyCtx k(*material_, "ec");
    ASSERT_EQ(0, mrvSetCurrentTimeAPI(&k.ctx, c.y, c.mo, c.d, c.h, c.mi, c.s));
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_SIGN, {"abc"}, out)) << reportOf(k.ctx);
    const std::string der = out.text();
    // The signingTime attribute: its type, then the SET around the value.
    const std::string type("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x09\x05", 11);
    const std::size_t at = der.find(type);
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(std::string(1, '\x31') + static_cast<char>(c.encoded.size()) + c.encoded,
              der.substr(at + type.size(), c.encoded.size() + 2));
  }
}

// A time-stamp token's content: eContentType and content-type attribute
// id-ct-TSTInfo and version 3; a time-stamp request is bare CMS whatever the
// S/MIME options say.
TEST_F(SmimeSign, TimeStampContentAndRequestForm)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.mimeMultipart = true;
  s.base64Body = true;
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_SIGN | MSG_IS_TIME_STAMP | MSG_TIME_STAMP_REQ, {"tst"}, out)) << reportOf(k.ctx);
  const Bytes b = out.bytes();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(0x30, b[0]);  // no header, no Base64
  const std::string p = print(save("t.der", b));
  EXPECT_NE(std::string::npos, p.find("eContentType: id-smime-ct-TSTInfo")) << p;
  EXPECT_NE(std::string::npos, p.find("version: 3")) << p;
}

// Two signatures of one message share the content digest; a stored digest
// under another hash is not taken for the signer's message digest, and a
// hash without a running digest is refused.
TEST_F(SmimeSign, MessageDigestFollowsTheSignersHash)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = false;
  s.pkcs7Only = true;
  const std::string data = content(6000);
  MemOut none;
  ASSERT_EQ(0, produce(s, MSG_SIGN | MSG_ENCAPS, {data}, none)) << reportOf(k.ctx);
  SignedData& sd = s.signedData();
  ASSERT_EQ(1, sd.signerInfos.GetCount());
  // A second signer of the same message.
  ASSERT_EQ(0, s.addSignature(sd)) << reportOf(k.ctx);
  ASSERT_EQ(2, sd.signerInfos.GetCount());
  s.signedContentInfo.contentType = OID_PKCS7_SIGNED_DATA;
  s.signedContentInfo.contentPresent = 1;
  std::vector<char> der;
  ASSERT_GT(s.signedContentInfo.writeToVector(der), 0);
  const std::string f = save("two.der", Bytes(der.begin(), der.end()));
  std::string log;
  EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + f + " -CAfile " + file("ca.crt") +
                            " -out got.txt",
                        log))
      << log;
  EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("got.txt")));

  // A digest stored under SHA-1 (here a wrong value) must not become the
  // message digest of a SHA-256 signer.
  SMIMEctx t(false, &k.ctx.report);
  t.mrvCtx = &k.ctx;
  t.pkcs7Only = true;
  t.storedDigest.assign(20, 0xAB);
  t.storedDigestAlgo = LV_HASH_DHF_ALGO_SHA1;
  ASSERT_EQ(0, produce(t, MSG_SIGN | MSG_ENCAPS, {data}, none)) << reportOf(k.ctx);
  t.signedContentInfo.contentType = OID_PKCS7_SIGNED_DATA;
  t.signedContentInfo.contentPresent = 1;
  der.clear();
  ASSERT_GT(t.signedContentInfo.writeToVector(der), 0);
  EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + save("m.der", Bytes(der.begin(), der.end())) +
                            " -CAfile " + file("ca.crt") + " -out /dev/null",
                        log))
      << log;

  // The configured hash changes after the digests started: no digest of it.
  SMIMEctx u(false, &k.ctx.report);
  u.mrvCtx = &k.ctx;
  u.pkcs7Only = true;
  ASSERT_EQ(0, u.processMsgInit(MSG_SIGN, nullptr));
  MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
  ASSERT_EQ(0, u.processMsgStep(&in, nullptr));
  k.ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, true, false);
  EXPECT_EQ(113, u.processMsgFinish(nullptr));
  EXPECT_NE(std::string::npos, reportOf(k.ctx).find("Brak obliczonego skr"));
  EXPECT_EQ(0, u.signedData().signerInfos.GetCount());
}

// RSA-PSS configured for an RSA key gives id-RSASSA-PSS signatures that
// openssl accepts; ECDSA configured for an RSA key is refused.
TEST_F(SmimeSign, ConfiguredSignatureAlgorithm)
{
  {
    KeyCtx k(*material_, "rsa");
    AlgorithmIdentifier pss;
    RsaPssParams params;
    ASSERT_TRUE(params.build(LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA256, 32, 1));
    ASSERT_TRUE(pss.build(OID_RSASSA_PSS, &params));
    ASSERT_EQ(1, k.ctx.cfgManager.setSignatureAlgorithmIdentifier(pss, true, true));
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_SIGN, {content(100)}, out)) << reportOf(k.ctx);
    const std::string der = save("pss.der", out.bytes());
    EXPECT_NE(std::string::npos, print(der).find("rsassaPss"));
    std::string log;
    EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + file("ca.crt") +
                              " -out /dev/null",
                          log))
        << log;
  }
  {
    KeyCtx k(*material_, "rsa");
    AlgorithmIdentifier ecdsa;
    ASSERT_TRUE(ecdsa.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    ASSERT_EQ(1, k.ctx.cfgManager.setSignatureAlgorithmIdentifier(ecdsa, true, true));
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    MemOut out;
    EXPECT_EQ(113, produce(s, MSG_SIGN, {"x"}, out));
    EXPECT_NE(std::string::npos, reportOf(k.ctx).find("Schemat podpisu"));
  }
}

// The bare signature value of MSG_SIGN_SIG_ONLY is a PKCS#1 v1.5 signature
// of the content digest under the user's key.
TEST_F(SmimeSign, RawSignatureVerifiesWithPkeyutl)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.pkcs7Only = true;
  MemOut none;
  const std::string data = content(5000);
  ASSERT_EQ(0, produce(s, MSG_SIGN_SIG_ONLY, {data}, none)) << reportOf(k.ctx);
  ASSERT_EQ(256u, s.rawSignature.size());
  suitetest::writeFile(scratch.file("c.bin"), data);
  const std::string sig = save("raw.sig", Bytes(s.rawSignature.begin(), s.rawSignature.end()));
  std::string log;
  EXPECT_TRUE(opensslOk("openssl x509 -in " + file("rsa.crt") + " -pubkey -noout > pub.pem && openssl dgst -sha256 "
                        "-verify pub.pem -signature " + sig + " c.bin",
                        log))
      << log;
}

// An empty input still gives a complete message; with option 24 the signed
// message has no inner MIME header.
TEST_F(SmimeSign, EmptyInputAndNoInnerHeader)
{
  for (bool noInner : {false, true}) {
    SCOPED_TRACE(noInner ? "option 24" : "inner header");
    KeyCtx k(*material_, "ec");
    k.ctx.cfgManager.setIntOpt(24, noInner ? 1 : 0, true);
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.mimeMultipart = true;
    s.mimeAttach = false;
    MemOut out;
    ASSERT_EQ(0, produce(s, MSG_SIGN, {""}, out)) << reportOf(k.ctx);
    const std::string msg = out.text();
    EXPECT_EQ(noInner, msg.find("Content-Type: text/plain") == std::string::npos);
    suitetest::writeFile(scratch.file("e.eml"), msg);
    std::string log;
    EXPECT_TRUE(opensslOk("openssl smime -verify -binary -in e.eml -CAfile " + file("ca.crt") + " -out inner.txt",
                          log))
        << log << msg;
  }
  // Bare CMS over nothing: an attached message with empty content.
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_SIGN, {}, out));
  std::string log;
  EXPECT_TRUE(opensslOk("openssl cms -verify -binary -inform DER -in " + save("e.der", out.bytes()) + " -CAfile " +
                            file("ca.crt") + " -out got.txt",
                        log))
      << log;
  EXPECT_TRUE(suitetest::readFile<std::string>(scratch.file("got.txt")).empty());
}

// The whole-stream entry takes its framing from the options: bare CMS
// (option 7) verifies with openssl cms, multipart/signed (option 10) with
// openssl smime; arguments it does not serve are refused before anything is
// written.
TEST_F(SmimeSign, ProtectMessageGFFollowsTheOptions)
{
  const std::string data = content(7000);
  struct Case {
    const char* name;
    int pkcs7Only, multipart;
    const char* verify;
  } cases[] = {
      {"bare CMS", 1, 0, "openssl cms -verify -binary -inform DER -in m.out -out got.txt"},
      {"multipart/signed", 0, 1, "openssl smime -verify -in m.out -out got.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCtx k(*material_, "rsa");
    k.ctx.cfgManager.setIntOpt(7, c.pkcs7Only, true);
    k.ctx.cfgManager.setIntOpt(8, 0, true);
    k.ctx.cfgManager.setIntOpt(9, 0, true);
    k.ctx.cfgManager.setIntOpt(10, c.multipart, true);
    MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
    MemOut out;
    ASSERT_EQ(0, mrvProtectMessageGF(&k.ctx, nullptr, &in, &out, MSG_SIGN)) << reportOf(k.ctx);
    save("m.out", out.bytes());
    std::string log;
    EXPECT_TRUE(opensslOk(std::string(c.verify) + " -CAfile " + file("ca.crt"), log)) << log;
    const std::string got = suitetest::readFile<std::string>(scratch.file("got.txt"));
    EXPECT_NE(std::string::npos, got.find(data.substr(0, 100))) << got.substr(0, 200);
  }
  KeyCtx k(*material_, "rsa");
  MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
  MemOut out;
  EXPECT_EQ(113, mrvProtectMessageGF(&k.ctx, "someone@example.org", &in, &out, MSG_SIGN));
  EXPECT_EQ(113, mrvProtectMessageGF(&k.ctx, nullptr, &in, &out, MSG_SIGN | MSG_ENCRYPT));
  EXPECT_EQ(20, mrvProtectMessageGF(&k.ctx, nullptr, &in, &out, MSG_VER_SIGN));
  EXPECT_EQ(20, mrvProtectMessageGF(&k.ctx, nullptr, nullptr, &out, MSG_SIGN));
  EXPECT_EQ(0, out.len);
}
