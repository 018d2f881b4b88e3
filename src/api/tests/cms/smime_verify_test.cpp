// Signed messages opened by the message context: openssl's and ours, bare
// CMS and S/MIME, attached and detached, one and two signers, fed whole and
// in random pieces; every signer is judged by the verifier, and one changed
// byte makes the signature negative.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cms/smimectx.h"
#include "src/src/tests/validation/certpath_support.h"

using namespace certpath_test;

namespace {

std::string readAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& data)
{
  std::ofstream(path, std::ios::binary) << data;
}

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

class MemOut : public MemFile {
public:
  std::string text() const { return len > 0 ? std::string(reinterpret_cast<const char*>(pBuf), len) : ""; }
};

// A root and an intermediate CA over an RSA and an EC signer, with CRLs;
// the files openssl signs with lie in `dir`.
struct Pki {
  Pki()
  {
    rootKey = ecKey();
    caKey = ecKey();
    rsa = rsaKey(2048);
    ec = ecKey();
    CertSpec r = plan("Verify Root", 1), c = plan("Verify CA", 2);
    CertSpec s1 = plan("Verify RSA Signer", 3, false), s2 = plan("Verify EC Signer", 4, false);
    r.extra = c.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
    s1.extra = s2.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
    root = makeCert(r, rootKey, nullptr, nullptr);
    ca = makeCert(c, caKey, root, rootKey);
    rsaCert = makeCert(s1, rsa, ca, caKey);
    ecCert = makeCert(s2, ec, ca, caKey);
    crls = {makeCrl(CrlSpec{}, root, rootKey), makeCrl(CrlSpec{}, ca, caKey)};
    appendPem(file("rsa.pem"), rsaCert);
    appendPem(file("ec.pem"), ecCert);
    appendPem(file("ca.pem"), ca);
    writeKey(file("rsa.key"), rsa);
    writeKey(file("ec.key"), ec);
  }
  std::string file(const std::string& n) const { return dir.path + "/" + n; }

  TempDir dir;
  Key rootKey, caKey, rsa, ec;
  Cert root, ca, rsaCert, ecCert;
  std::vector<Crl> crls;
};

// A core context that trusts the root, knows the CRLs and holds the RSA
// signer's key as its software key.
struct Ctx {
  explicit Ctx(const Pki& pki)
  {
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(pki.root), KeyManager::KML_USER_LIST});
    // Our messages carry the signer's certificate alone: the CA is known here.
    ctx.keyManager.certsWithDesc.push_back({ours(pki.ca), KeyManager::KML_USER_LIST});
    for (const Crl& crl : pki.crls) {
      SignedCertRevList* c = oursCrl(crl);
      if (c != nullptr && ctx.revManager.insertNonVer(c) == 0)
        delete c;
    }
    const std::vector<unsigned char> key = pkcs8Of(pki.rsa);
    EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
    ctx.keyManager.signCert = ours(pki.rsaCert);
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*ctx.keyManager.signCert);
    ctx.cfgManager.setIntOpt(52, 1, true);
    ctx.cfgManager.setIntOpt(2, 1, true);
    ctx.cfgManager.setIntOpt(28, 0, true);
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

// Opens `msg` with MSG_VER_SIGN; seed 0 feeds it in one step call, any other
// seed in random pieces of 1 to 5000 bytes.
Opened open(Ctx& c, const std::string& msg, bool bare, unsigned seed, const std::string* detached = nullptr)
{
  Opened o;
  SMIMEctx s(false, &c.ctx.report);
  s.mrvCtx = &c.ctx;
  s.streamMode = true;
  s.pkcs7Only = bare;
  s.localPathOnly = true;
  // Verified for a time before the CRLs were issued.
  ASNgenTime mark;
  X509time t;
  t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
  mark.assign(t);
  s.timemark = &mark;
  MemFile content;
  if (detached != nullptr) {
    content.write(detached->size(), detached->data());
    content.set_pos(0);
    s.detachedContent = &content;
  }
  MemOut out;
  o.rc = s.unprotectMsgInit(MSG_VER_SIGN);
  std::mt19937 rng(seed);
  std::size_t at = 0;
  while (o.rc == 0 && at < msg.size()) {
    std::size_t n = seed == 0 ? msg.size() : 1 + rng() % 5000;
    n = std::min(n, msg.size() - at);
    MemFile in(const_cast<char*>(msg.data() + at), static_cast<long>(n), 0, 0);
    o.rc = s.unprotectMsgStep(&in, &out);
    at += n;
  }
  if (o.rc == 0)
    o.rc = s.unprotectMsgFinish(&out);
  o.content = out.text();
  for (const auto& r : s.signatureResults)
    o.status.push_back(r->status);
  return o;
}

// Our message over `data`: bare or S/MIME (single part or multipart/signed),
// attached or detached.
std::string produce(Ctx& c, const std::string& data, bool bare, bool detached, bool multipart)
{
  SMIMEctx s(false, &c.ctx.report);
  s.mrvCtx = &c.ctx;
  s.streamMode = true;
  s.pkcs7Only = bare;
  s.detachedContentInfo = detached;
  s.mimeMultipart = multipart;
  s.base64Body = !bare;
  // A text note: the content follows the inner header unencoded.
  s.mimeAttach = false;
  MemOut out;
  MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
  if (s.processMsgInit(MSG_SIGN, &out) != 0 || s.processMsgStep(&in, &out) != 0 || s.processMsgFinish(&out) != 0)
    return std::string();
  return out.text();
}

class SmimeVerify : public ::testing::Test {
protected:
  static void SetUpTestSuite() { pki_ = new Pki; }
  static void TearDownTestSuite()
  {
    delete pki_;
    pki_ = nullptr;
  }
  // Lines with CR LF ends, so that text-mode signing leaves them as they are.
  static std::string content()
  {
    std::string s;
    for (int i = 0; s.size() < 150000; ++i)
      s += "signed line " + std::to_string(i) + "\r\n";
    return s;
  }
  // openssl with `args`; %d is the content file, %rsa and %ec a signer's
  // certificate and key. The output file's bytes.
  static std::string openssl(std::string args)
  {
    const Pki& p = *pki_;
    auto put = [&](const std::string& from, const std::string& to) {
      for (std::size_t at; (at = args.find(from)) != std::string::npos;)
        args.replace(at, from.size(), to);
    };
    put("%rsa", "-signer '" + p.file("rsa.pem") + "' -inkey '" + p.file("rsa.key") + "'");
    put("%ec", "-signer '" + p.file("ec.pem") + "' -inkey '" + p.file("ec.key") + "'");
    put("%d", "'" + p.file("content.txt") + "'");
    const std::string out = p.file("out.msg");
    std::remove(out.c_str());
    const std::string chain = args.find(" -sign") != std::string::npos ? " -certfile '" + p.file("ca.pem") + "'" : "";
    const std::string cmd = args + chain + " -out '" + out + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      return std::string();
    return readAll(out);
  }
  void SetUp() override { writeAll(pki_->file("content.txt"), content()); }
  static inline Pki* pki_ = nullptr;
};

void flipAt(std::string& m, const std::string& what, std::size_t offset = 0)
{
  const std::size_t at = m.find(what);
  ASSERT_NE(std::string::npos, at) << what;
  m[at + offset] ^= 0x01;
}

}  // namespace

// Without a time mark of the caller's, the opening takes the context's
// verify time as it stands at the init: it is the signers' reference time and
// the report's "Timemark (UTC)", and the context's time set, changed or
// removed while the message streams does not reach the verdict.
TEST_F(SmimeVerify, ContextVerifyTimeAtTheInitIsTheTimeMark)
{
  Ctx c(*pki_);
  const std::string msg = produce(c, "time mark\r\n", true, false, false);
  ASSERT_FALSE(msg.empty());
  const long now = static_cast<long>(std::time(nullptr));
  // Before the CRLs were issued the signer verifies; a year before, its
  // certificate was not yet valid.
  const long good = now - 2 * 86400L, early = now - 400 * 86400L;
  auto utc = [](const X509time& t) {
    char text[32] = {};
    t.encodeUTCTime(text, sizeof text - 1);
    return std::string(text);
  };
  auto timeAt = [](long seconds) {
    X509time t;
    t.build(seconds, true);
    return t;
  };
  auto setVerifyTime = [&](long seconds) {
    delete c.ctx.verifyTime;
    c.ctx.verifyTime = nullptr;
    if (seconds != 0) {
      c.ctx.verifyTime = new ASNgenTime;
      c.ctx.verifyTime->assign(timeAt(seconds));
    }
  };
  struct Case {
    const char* name;
    long atInit;  // 0: none
    long later;   // 0: removed
  } cases[] = {
      {"set, then changed", good, early},
      {"set, then removed", good, 0},
      {"none, then set", 0, early},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.ctx.reportMem.free_mem();
    setVerifyTime(k.atInit);
    SMIMEctx s(false, &c.ctx.report);
    s.mrvCtx = &c.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    s.localPathOnly = true;
    MemOut out;
    ASSERT_EQ(0, s.unprotectMsgInit(MSG_VER_SIGN));
    setVerifyTime(k.later);
    MemFile in(const_cast<char*>(msg.data()), static_cast<long>(msg.size()), 0, 0);
    ASSERT_EQ(0, s.unprotectMsgStep(&in, &out));
    ASSERT_EQ(0, s.unprotectMsgFinish(&out));
    ASSERT_EQ(1u, s.signatureResults.size());
    const SigInfo& r = *s.signatureResults[0];
    // Every time mark element of the report, in its order.
    const std::string report = c.report();
    std::vector<std::string> marks;
    const std::string open = "<TimemarkUTC>", close = "</TimemarkUTC>";
    for (std::size_t at = report.find(open); at != std::string::npos; at = report.find(open, at + 1)) {
      const std::size_t end = report.find(close, at);
      ASSERT_NE(std::string::npos, end) << report;
      marks.push_back(report.substr(at + open.size(), end - at - open.size()));
    }
    ASSERT_FALSE(marks.empty()) << report;
    if (k.atInit != 0) {
      EXPECT_EQ(utc(timeAt(k.atInit)), utc(r.referenceTime));
      EXPECT_EQ(4, r.status) << report;
      std::time_t t = static_cast<std::time_t>(k.atInit);
      std::tm tm{};
      gmtime_r(&t, &tm);
      char text[32];
      std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &tm);
      for (const std::string& m : marks)
        EXPECT_EQ(text, m) << report;
    } else {
      // No time mark: the reference time is the moment of verification.
      EXPECT_NE(utc(timeAt(k.later)), utc(r.referenceTime));
      EXPECT_LE(utc(timeAt(now - 5)), utc(r.referenceTime));
      for (const std::string& m : marks)
        EXPECT_EQ("brak", m) << report;
    }
  }
  setVerifyTime(0);
}

// openssl's signed messages open: the content comes out as it was signed,
// every signer is positive, and every way of cutting the input gives what
// the whole gives.
TEST_F(SmimeVerify, OpensslMessagesVerify)
{
  struct Case {
    const char* name;
    const char* command;
    bool bare;
    bool detached;
    std::size_t signers;
  } cases[] = {
      {"cms attached", "openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa -outform DER", true, false,
       1},
      {"cms detached", "openssl cms -sign -cades -binary -md sha256 -in %d %rsa -outform DER", true, true, 1},
      {"cms streamed", "openssl cms -sign -cades -nodetach -binary -stream -md sha256 -in %d %ec -outform DER", true,
       false, 1},
      {"cms two signers", "openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa %ec -outform DER", true,
       false, 2},
      {"cms detached, SHA-384, two signers", "openssl cms -sign -binary -md sha384 -in %d %ec %rsa -outform DER", true,
       true, 2},
      // Bare CMS in a text envelope, decoded as it streams.
      {"cms attached, BEGIN CMS", "openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa -outform PEM",
       true, false, 1},
      {"pkcs7 detached, BEGIN PKCS7", "openssl smime -sign -binary -md sha256 -in %d %ec -outform PEM", true, true,
       1},
      {"smime opaque", "openssl smime -sign -nodetach -binary -md sha256 -in %d %rsa", false, false, 1},
      {"smime multipart", "openssl smime -sign -crlfeol -md sha256 -in %d %ec", false, true, 1},
      {"cms multipart, two signers", "openssl cms -sign -crlfeol -md sha256 -in %d %rsa %ec", false, true, 2},
  };
  const std::string data = content();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string msg = openssl(c.command);
    ASSERT_FALSE(msg.empty());
    Ctx ctx(*pki_);
    for (unsigned seed : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(seed);
      const Opened o = open(ctx, msg, c.bare, seed, c.bare && c.detached ? &data : nullptr);
      ASSERT_EQ(0, o.rc) << ctx.report();
      EXPECT_EQ(std::vector<long long>(c.signers, 4), o.status) << ctx.report();
      // Compared, not printed: the content is long.
      EXPECT_TRUE((c.bare && c.detached ? std::string() : data) == o.content) << o.content.size();
    }
  }
}

// Our own messages in every form open here as well.
TEST_F(SmimeVerify, OurMessagesVerify)
{
  struct Case {
    const char* name;
    bool bare, detached, multipart;
  } cases[] = {
      {"bare attached", true, false, false},
      {"bare detached", true, true, false},
      {"S/MIME single part", false, false, false},
      {"S/MIME multipart/signed", false, false, true},
  };
  const std::string data = content();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx(*pki_);
    const std::string msg = produce(ctx, data, c.bare, c.detached, c.multipart);
    ASSERT_FALSE(msg.empty()) << ctx.report();
    for (unsigned seed : {0u, 5u}) {
      const Opened o = open(ctx, msg, c.bare, seed, c.detached ? &data : nullptr);
      ASSERT_EQ(0, o.rc) << ctx.report();
      EXPECT_EQ(std::vector<long long>{4}, o.status) << ctx.report();
      if (!c.detached) {
        // The S/MIME forms carry the inner MIME header before the content.
        EXPECT_NE(std::string::npos, o.content.find(data));
        if (c.bare) {
          EXPECT_TRUE(data == o.content) << o.content.size();
        }
      }
    }
  }
}

// One changed byte of the content or of a signature value turns the signer
// negative; the message itself still opens.
TEST_F(SmimeVerify, ChangedByteIsNegative)
{
  struct Case {
    const char* name;
    const char* command;
    bool bare;
    bool changeContent;  // else the last signature value
  } cases[] = {
      {"cms attached content", "openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa -outform DER", true,
       true},
      {"cms attached signature", "openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa -outform DER", true,
       false},
      {"smime multipart content", "openssl smime -sign -crlfeol -md sha256 -in %d %rsa", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string msg = openssl(c.command);
    ASSERT_FALSE(msg.empty());
    if (c.changeContent)
      flipAt(msg, "signed line 1234\r\n", 7);
    else
      msg[msg.size() - 10] ^= 0x01;  // inside the RSA signature value, the last field
    Ctx ctx(*pki_);
    const Opened o = open(ctx, msg, c.bare, 0);
    ASSERT_EQ(0, o.rc) << ctx.report();
    EXPECT_EQ(std::vector<long long>{2}, o.status) << ctx.report();
  }
}

// Content that differs from what was signed is negative for a detached
// signature too; without its content the signature cannot be judged.
TEST_F(SmimeVerify, DetachedContentDecides)
{
  const std::string msg = openssl("openssl cms -sign -cades -binary -md sha256 -in %d %rsa -outform DER");
  ASSERT_FALSE(msg.empty());
  std::string other = content();
  other[100] ^= 0x01;
  Ctx ctx(*pki_);
  Opened o = open(ctx, msg, true, 0, &other);
  ASSERT_EQ(0, o.rc) << ctx.report();
  EXPECT_EQ(std::vector<long long>{2}, o.status);
  o = open(ctx, msg, true, 0, nullptr);
  ASSERT_EQ(0, o.rc) << ctx.report();
  ASSERT_EQ(1u, o.status.size());
  EXPECT_NE(4, o.status[0]);
  EXPECT_NE(0, o.status[0]);
}

// The SignedData's digestAlgorithms is not signed: the signer's own
// algorithm decides, so a changed identifier there leaves the signer valid,
// and one that no longer lists the signer's algorithm (RFC 5652 5.1: the set
// of the signers' algorithms) sets WARN_DIGEST_ALGO_NOT_LISTED with a report
// line. An algorithm listed besides the signer's is no warning.
TEST_F(SmimeVerify, UnlistedDigestAlgorithmIsAWarning)
{
  const std::string msg = openssl("openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa -outform DER");
  ASSERT_FALSE(msg.empty());
  // SHA-256's identifier: its first occurrence is the unsigned set, before
  // the content, the certificates and the signer.
  const std::string sha256("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
  const std::size_t at = msg.find(sha256);
  ASSERT_NE(std::string::npos, at);
  ASSERT_LT(at, msg.find("signed line 0"));
  auto changed = [&](std::size_t octet, unsigned char mask) {
    std::string m = msg;
    m[at + 2 + octet] = static_cast<char>(m[at + 2 + octet] ^ mask);
    return m;
  };
  std::string extra;
  {
    ContentInfo<SignedData> ci;
    ASSERT_GT(ci.readFromBuff(msg.data(), static_cast<long>(msg.size()), 0), 0);
    ASSERT_EQ(0, SMIMEctx::addDigestAlgorithmToSignedDataStatic(ci.content.inner, LV_HASH_DHF_ALGO_SHA512));
    std::vector<char> der;
    ASSERT_GT(ci.writeToVector(der), 0);
    extra.assign(der.begin(), der.end());
    ASSERT_NE(extra.size(), msg.size());
  }
  struct Case {
    const char* name;
    std::string msg;
    bool warned;
  } cases[] = {
      {"unchanged", msg, false},
      {"SHA-512 listed besides SHA-256", extra, false},
      // Identifiers that name no hash: every digest is taken, as for a
      // set that lists none.
      {"hash 0 of the arc", changed(8, 0x01), true},
      {"hash 33 of the arc", changed(8, 0x20), true},
      {"hash 65 of the arc", changed(8, 0x40), true},
      {"hash 127 of the arc", changed(8, 0x7E), true},
      {"arc 100 of the government", changed(5, 0x01), true},
      {"arc 0 of the country", changed(3, 0x01), true},
      {"first octet, joint arc 17", changed(0, 0x01), true},
      {"a continued arc ended early", changed(1, 0x80), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx(*pki_);
    const Opened o = open(ctx, c.msg, true, 0);
    ASSERT_EQ(0, o.rc) << ctx.report();
    EXPECT_EQ(std::vector<long long>{4}, o.status) << ctx.report();
    EXPECT_TRUE(content() == o.content) << o.content.size();
    EXPECT_EQ(c.warned, (ctx.ctx.warnings & WARN_DIGEST_ALGO_NOT_LISTED) != 0) << ctx.ctx.warnings;
    EXPECT_EQ(c.warned, ctx.report().find("Lista algorytmów skrótu wiadomości nie zawiera algorytmu skrótu podpisu") !=
                            std::string::npos)
        << ctx.report();
  }
}

// Input that is not a complete signed message is refused, never judged.
TEST_F(SmimeVerify, BrokenMessagesAreRefused)
{
  const std::string cms = openssl("openssl cms -sign -cades -nodetach -binary -md sha256 -in %d %rsa -outform DER");
  const std::string smime = openssl("openssl smime -sign -crlfeol -md sha256 -in %d %rsa");
  const std::string enveloped =
      openssl("openssl cms -encrypt -binary -aes256 -in %d -outform DER -recip '" + pki_->file("rsa.pem") + "'");
  ASSERT_FALSE(cms.empty());
  ASSERT_FALSE(smime.empty());
  ASSERT_FALSE(enveloped.empty());
  // A clear-signed message whose signature part is an attached signature:
  // content after the signed part, which its digest no longer takes.
  std::string withContent = smime;
  {
    std::string pem = openssl("openssl cms -sign -nodetach -binary -md sha256 -in %d %rsa -outform PEM");
    ASSERT_NE(std::string::npos, pem.find("-----BEGIN CMS-----\n"));
    pem = pem.substr(pem.find('\n') + 1);
    pem = pem.substr(0, pem.find("-----END"));
    const std::size_t part = withContent.rfind("Content-Type: application");
    ASSERT_NE(std::string::npos, part);
    std::string crlf;
    for (char ch : pem)
      crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::size_t body = withContent.find("\r\n\r\n", part);
    const std::size_t end = withContent.find("\r\n------", body);
    ASSERT_NE(std::string::npos, end);
    withContent.replace(body + 4, end - body - 4, crlf);
  }
  struct Case {
    const char* name;
    std::string msg;
    bool bare;
  } cases[] = {
      {"truncated", cms.substr(0, cms.size() - 40), true},
      {"cut in the content", cms.substr(0, cms.size() / 2), true},
      {"empty", "", true},
      {"not ASN.1", std::string(3000, 'x'), true},
      {"enveloped, not signed", enveloped, true},
      {"plain text mail", "Content-Type: text/plain\r\n\r\nhello\r\n", false},
      {"multipart without its signature part", smime.substr(0, smime.rfind("Content-Type: application")), false},
      {"multipart whose signature part holds content", withContent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx(*pki_);
    for (unsigned seed : {0u, 7u}) {
      const Opened o = open(ctx, c.msg, c.bare, seed);
      EXPECT_GT(o.rc, 10);
      EXPECT_TRUE(o.status.empty());
    }
  }
}

namespace {

// Text with LF line ends, text with CR LF ends, and binary octets (every
// value, bare CRs and LFs among them, and no line end at the close).
struct ClearCase {
  const char* name;
  std::string data;
  bool binary;
};

std::vector<ClearCase> clearCases()
{
  std::string lf, crlf, bin;
  for (int i = 0; i < 2000; ++i) {
    lf += "text line " + std::to_string(i) + "\n";
    crlf += "text line " + std::to_string(i) + "\r\n";
  }
  for (int i = 0; i < 9000; ++i)
    bin.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
  bin += "\r\rend\n\rx";
  return {{"LF text", lf, false}, {"CRLF text", crlf, false}, {"binary", bin, true}};
}

std::string toCrlf(const std::string& s)
{
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
      out += '\r';
    out += s[i];
  }
  return out;
}

}  // namespace

// multipart/signed as peers write it: our text goes out in CR LF lines and
// our binary content in Base64, so openssl smime -verify accepts them; and
// openssl's clear-signed messages (outer header in LF lines, text made
// canonical, binary left as it is) verify here.
TEST_F(SmimeVerify, ClearSignedBothWays)
{
  const std::string anchors = pki_->file("clear-anchors.pem");
  std::remove(anchors.c_str());
  appendPem(anchors, pki_->root);
  appendPem(anchors, pki_->ca);
  for (const ClearCase& c : clearCases()) {
    SCOPED_TRACE(c.name);
    // Ours, read by openssl.
    {
      Ctx ctx(*pki_);
      SMIMEctx s(false, &ctx.ctx.report);
      s.mrvCtx = &ctx.ctx;
      s.streamMode = true;
      s.mimeMultipart = true;
      s.base64Body = false;  // binary content is Base64 in a clear-signed message all the same
      s.mimeAttach = c.binary;
      ctx.ctx.attachName = "data.bin";
      MemOut out;
      ASSERT_EQ(0, s.processMsgInit(MSG_SIGN, &out)) << ctx.report();
      // Pieces cut inside CR LF pairs.
      for (std::size_t at = 0, n = 1; at < c.data.size(); at += n, n = n * 3 + 1) {
        const std::string piece = c.data.substr(at, n);
        MemFile in(const_cast<char*>(piece.data()), static_cast<long>(piece.size()), 0, 0);
        ASSERT_EQ(0, s.processMsgStep(&in, &out)) << ctx.report();
      }
      ASSERT_EQ(0, s.processMsgFinish(&out)) << ctx.report();
      const std::string msg = out.text();
      const std::size_t partStart = msg.find("\r\n\r\n--") + 4;
      const std::size_t sigPart = msg.find("Content-Type: application/x-pkcs7-signature");
      ASSERT_NE(std::string::npos, sigPart);
      const std::string signedPart = msg.substr(partStart, sigPart - partStart);
      EXPECT_EQ(toCrlf(signedPart), signedPart) << "a bare LF in the signed part";
      if (!c.binary) {
        EXPECT_NE(std::string::npos, msg.find(toCrlf(c.data)));
      } else {
        EXPECT_NE(std::string::npos, msg.find("Content-Transfer-Encoding: base64\r\nContent-Disposition"));
      }
      const std::string eml = pki_->file("ours.eml"), got = pki_->file("ours.out");
      writeAll(eml, msg);
      std::remove(got.c_str());
      const std::string cmd = std::string("openssl smime -verify") + (c.binary ? " -binary" : "") + " -in '" + eml +
                              "' -CAfile '" + anchors + "' -out '" + got + "' > /dev/null 2>&1";
      ASSERT_EQ(0, std::system(cmd.c_str())) << msg.substr(0, 800);
      const std::string inner = readAll(got);
      const std::size_t body = inner.find("\r\n\r\n");
      ASSERT_NE(std::string::npos, body);
      if (c.binary) {
        writeAll(pki_->file("ours.b64"), inner.substr(body + 4));
        const std::string dec = "openssl base64 -d -in '" + pki_->file("ours.b64") + "' -out '" +
                                pki_->file("ours.bin") + "'";
        ASSERT_EQ(0, std::system(dec.c_str()));
        EXPECT_TRUE(c.data == readAll(pki_->file("ours.bin")));
      } else {
        EXPECT_TRUE(toCrlf(c.data) == inner.substr(body + 4)) << inner.substr(0, 200);
      }
    }
    // openssl's, read here. Binary content goes in as a Base64 MIME part
    // (raw octets with bare LFs are no canonical MIME, and openssl does not
    // verify its own message of them either).
    {
      std::string signedPart = c.data;
      if (c.binary) {
        writeAll(pki_->file("clear.bin"), c.data);
        const std::string enc = "openssl base64 -in '" + pki_->file("clear.bin") + "' -out '" +
                                pki_->file("clear.b64") + "'";
        ASSERT_EQ(0, std::system(enc.c_str()));
        signedPart = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                     toCrlf(readAll(pki_->file("clear.b64")));
      }
      writeAll(pki_->file("clear.in"), signedPart);
      const std::string msg = openssl(std::string("openssl smime -sign") + (c.binary ? " -binary" : "") +
                                      " -md sha256 -in '" + pki_->file("clear.in") + "' %rsa");
      ASSERT_FALSE(msg.empty());
      Ctx ctx(*pki_);
      for (unsigned seed : {0u, 3u}) {
        SCOPED_TRACE(seed);
        const Opened o = open(ctx, msg, false, seed);
        ASSERT_EQ(0, o.rc) << ctx.report();
        EXPECT_EQ(std::vector<long long>{4}, o.status) << ctx.report();
        EXPECT_TRUE(toCrlf(signedPart) == o.content) << o.content.substr(0, 200);
      }
    }
  }
}

// The line ends of clear-signed text, made canonical as openssl makes them
// (a lone CR inside a line stays, CRs before a line end or at the end of the
// text go): what we sign, fed a byte at a time, verifies with openssl smime
// and carries the text in openssl's own canonical form; a message whose
// signed part keeps the text as it was, under openssl's signature over it,
// verifies with openssl and here, fed whole and in pieces.
TEST_F(SmimeVerify, LineEndsCanonicalAsOpensslMakesThem)
{
  const std::string anchors = pki_->file("canon-anchors.pem");
  std::remove(anchors.c_str());
  appendPem(anchors, pki_->root);
  appendPem(anchors, pki_->ca);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"CR LF", "first line\r\nsecond line\r\n"},
      {"LF", "first line\nsecond line\n"},
      {"lone CR inside a line", "first\rline\r\nsecond\rline"},
      {"CR at the end", "first line\r\nlast line\r"},
      {"CRs at the end", "first line\r\nlast line\r\r\r"},
      {"CRs before a line end", "first line\r\r\nsecond line\r\r\r\n"},
      {"mixed", "a\nb\r\nc\rd\r\r\ne\n\r\nf\r"},
      {"CR alone", "\r"},
  };
  auto shell = [](const std::string& cmd) { return std::system((cmd + " > /dev/null 2>&1").c_str()) == 0; };
  const std::string signer = "-signer '" + pki_->file("rsa.pem") + "' -inkey '" + pki_->file("rsa.key") + "'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // openssl's canonical form of the text: what it signs without -binary.
    const std::string text = pki_->file("canon.txt"), embedded = pki_->file("canon.der"),
                      canon = pki_->file("canon.out");
    writeAll(text, c.text);
    ASSERT_TRUE(shell("openssl cms -sign -nodetach -md sha256 -in '" + text + "' " + signer +
                      " -outform DER -out '" + embedded + "'"));
    ASSERT_TRUE(shell("openssl cms -verify -noverify -binary -inform DER -in '" + embedded + "' -out '" + canon + "'"));
    const std::string canonical = readAll(canon);

    // Ours, read by openssl.
    {
      Ctx ctx(*pki_);
      SMIMEctx s(false, &ctx.ctx.report);
      s.mrvCtx = &ctx.ctx;
      s.streamMode = true;
      s.mimeMultipart = true;
      s.mimeAttach = false;
      MemOut out;
      ASSERT_EQ(0, s.processMsgInit(MSG_SIGN, &out)) << ctx.report();
      for (char octet : c.text) {
        MemFile in(&octet, 1, 0, 0);
        ASSERT_EQ(0, s.processMsgStep(&in, &out)) << ctx.report();
      }
      ASSERT_EQ(0, s.processMsgFinish(&out)) << ctx.report();
      const std::string eml = pki_->file("canon-ours.eml"), got = pki_->file("canon-ours.out");
      writeAll(eml, out.text());
      std::remove(got.c_str());
      ASSERT_TRUE(shell("openssl smime -verify -in '" + eml + "' -CAfile '" + anchors + "' -out '" + got + "'"))
          << out.text().substr(0, 600);
      const std::string inner = readAll(got);
      const std::size_t body = inner.find("\r\n\r\n");
      ASSERT_NE(std::string::npos, body) << inner;
      EXPECT_EQ(canonical, inner.substr(body + 4));
    }

    // The text as it was under openssl's detached signature, read by both.
    {
      const std::string part = "Content-Type: text/plain\r\n\r\n" + c.text;
      const std::string partFile = pki_->file("canon-part.txt"), sig = pki_->file("canon-sig.der"),
                        b64 = pki_->file("canon-sig.b64");
      writeAll(partFile, part);
      ASSERT_TRUE(shell("openssl cms -sign -md sha256 -in '" + partFile + "' " + signer + " -certfile '" +
                        pki_->file("ca.pem") + "' -outform DER -out '" + sig + "'"));
      ASSERT_TRUE(shell("openssl base64 -in '" + sig + "' -out '" + b64 + "'"));
      const std::string msg =
          "MIME-Version: 1.0\r\nContent-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
          "micalg=sha-256; boundary=\"B0undary\"\r\n\r\nThis is an S/MIME signed message\r\n\r\n--B0undary\r\n" +
          part + "\r\n--B0undary\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
                 "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n" +
          toCrlf(readAll(b64)) + "\r\n--B0undary--\r\n";
      const std::string eml = pki_->file("canon-theirs.eml");
      writeAll(eml, msg);
      EXPECT_TRUE(shell("openssl smime -verify -in '" + eml + "' -CAfile '" + anchors + "' -out /dev/null"));
      Ctx ctx(*pki_);
      for (unsigned seed : {0u, 5u}) {
        SCOPED_TRACE(seed);
        const Opened o = open(ctx, msg, false, seed);
        ASSERT_EQ(0, o.rc) << ctx.report();
        EXPECT_EQ(std::vector<long long>{4}, o.status) << ctx.report();
      }
    }
  }
}
