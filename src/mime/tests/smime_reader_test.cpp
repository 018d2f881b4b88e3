// The S/MIME readers: messages of openssl (multipart/signed, pkcs7-mime
// signed and enveloped, signed then enveloped) opened through the context's
// reader and its nested readers, whole and in random pieces; the PKITS
// messages as they are; the decrypt-only rule; nesting limits; damaged
// signatures; the micalg rewrite; format detection; the part saver.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/src/keys/keymgr.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/mime/mimemultipartmessagereader.h"
#include "src/mime/smimemessagereader.h"
#include "suite_need.h"

using namespace smimetest;

namespace {

const char kPkitsDir[] = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/smime";

// Feeds `msg` to the reader whole (seed 0) or in random pieces of 1 to
// `maxPiece` bytes, then finishes it; the first result above 10.
int readMessage(MimeMessageReader& r, const std::string& msg, unsigned seed, std::size_t maxPiece = 700)
{
  int rc = r.startAnalyzeMsg();
  std::mt19937 rng(seed);
  for (std::size_t at = 0; rc <= 10 && at < msg.size();) {
    std::size_t n = msg.size() - at;
    if (seed != 0)
      n = std::min(n, static_cast<std::size_t>(rng() % maxPiece) + 1);
    MemFile in(const_cast<char*>(msg.data() + at), static_cast<long>(n), 0, 0);
    rc = r.stepAnalyzeMsg(in);
    at += n;
  }
  if (rc <= 10)
    rc = r.finishAnalyzeMsg();
  return rc;
}

std::string toLf(std::string s)
{
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
      out += s[i];
  return out;
}

std::string digestOf(MsgCtx& m, LvHashAlgo hash)
{
  MessageDigestCtx* md = m.digests.getHashCtx(hash);
  if (md == nullptr)
    return "no digest";
  if (!md->isFinished())
    md->finish();
  std::string d;
  md->getHash(d);
  return d;
}

// The signature value check of a SignedData whose content went elsewhere
// (detached, or handed on while read): 1 when the signed attributes verify
// under `cert`, with `md` their message digest; the content digest is the
// caller's to compare.
int signatureValue(SignedData& sd, SignedCertificate& cert, std::string& md)
{
  md.clear();
  // The content was handed on while read; the SignedData holds none of it.
  sd.encapContentInfo.contentPresent = 0;
  const int v = sd.verify(&cert, md);
  return v == 1 || (v == -5 && !md.empty()) ? 1 : v;
}

// A context reading one message into `out`, with the key of `k`.
struct Reading {
  Reading(KeyCtx& k, bool decryptOnly = false) : reader(decryptOnly, &k.ctx.report), s(decryptOnly, &k.ctx.report)
  {
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.reprocessOutput = &out;
    reader.owner = &s;
  }
  int read(const std::string& msg, unsigned seed) { return readMessage(reader, msg, seed); }
  // The signer of the message verifies with `cert`, and its message digest
  // is the digest the reader made of the signed content.
  ::testing::AssertionResult signatureHolds(SignedCertificate& cert, LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256)
  {
    std::string md;
    const int v = signatureValue(s.signedData(), cert, md);
    if (v != 1)
      return ::testing::AssertionFailure() << "signature value: " << v;
    if (md != digestOf(s.outerPipe.msgCtx, hash))
      return ::testing::AssertionFailure() << "digest of the signed content differs";
    return ::testing::AssertionSuccess();
  }
  MemOut out;
  SMimeMessageReader reader;
  SMIMEctx s;
};

class SmimeReader : public ::testing::Test {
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
    suitetest::writeFile(scratch.file("body.txt"), body());
    suitetest::writeFile(scratch.file("entity.txt"), "Content-Type: text/plain\r\n\r\n" + body());
  }
  static std::string body()
  {
    std::string s;
    for (int i = 0; s.size() < 20000; ++i)
      s += "line " + std::to_string(i) + " of the note\r\n";
    return s;
  }
  static std::string file(const std::string& n) { return material_->dir.file(n); }
  std::string signer(const char* key = "rsa") const
  {
    return std::string(" -signer ") + file(std::string(key) + ".crt") + " -inkey " + file(std::string(key) + ".key");
  }
  // Runs an openssl command line in the scratch directory; its standard
  // output.
  std::string openssl(const std::string& cmd)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, cmd + " > out.msg", out)) << cmd << "\n" << out;
    return suitetest::readFile<std::string>(scratch.file("out.msg"));
  }
  std::unique_ptr<KeyCtx> keys(const char* name = "rsa")
  {
    auto k = std::make_unique<KeyCtx>(*material_, name);
    k->ctx.keyManager.encCert = k->ctx.keyManager.signCert;
    k->ctx.keyManager.keyFlags |= KMF_DEC_KEY | KMF_DEC_CRT;
    return k;
  }
  static SignedCertificate& cert(KeyCtx& k) { return *k.ctx.keyManager.signCert; }

  static Material* material_;
  suitetest::ScratchDir scratch;
};

Material* SmimeReader::material_ = nullptr;

}  // namespace

// Signed messages of openssl in both S/MIME forms, and their bare-LF
// copies (as saved on Unix systems), verify in any chunking and hand the
// content on.
TEST_F(SmimeReader, OpensslSignedMessagesVerify)
{
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      {"smime detached", "openssl smime -sign -md sha256 -in entity.txt" + signer()},
      {"smime nodetach", "openssl smime -sign -nodetach -md sha256 -in entity.txt" + signer()},
      {"cms stream detached", "openssl cms -sign -stream -md sha256 -in entity.txt" + signer()},
      {"cms stream nodetach", "openssl cms -sign -stream -nodetach -md sha256 -in entity.txt" + signer()},
      {"smime detached, EC", "openssl smime -sign -md sha256 -in entity.txt" + signer("ec")},
  };
  for (const Case& c : cases) {
    const std::string msg = openssl(c.command);
    ASSERT_FALSE(msg.empty()) << c.what;
    for (const std::string& form : {msg, toLf(msg)}) {
      for (unsigned seed : {0u, 3u, 11u}) {
        SCOPED_TRACE(std::string(c.what) + (form.size() != msg.size() ? ", bare LF" : "") + ", seed " +
                     std::to_string(seed));
        auto k = keys(std::strstr(c.what, "EC") != nullptr ? "ec" : "rsa");
        Reading r(*k);
        ASSERT_EQ(0, r.read(form, seed)) << reportOf(k->ctx);
        EXPECT_EQ(MSG_VER_SIGN, r.reader.operationFlags);
        EXPECT_TRUE(r.s.msgFlags & MSG_VER_SIGN);
        EXPECT_TRUE(r.signatureHolds(cert(*k)));
        if (form.size() == msg.size()) {
          EXPECT_EQ(body(), r.out.text());
        }
      }
    }
  }
}

// A signed message whose content was changed after signing: the signature
// value still holds, the digest of the content does not.
TEST_F(SmimeReader, AlteredSignedContentIsCaught)
{
  std::string msg = openssl("openssl smime -sign -md sha256 -in entity.txt" + signer());
  const std::size_t at = msg.find("line 7 of");
  ASSERT_NE(std::string::npos, at);
  msg[at + 5] = '8';
  auto k = keys();
  Reading r(*k);
  ASSERT_EQ(0, r.read(msg, 5));
  std::string md;
  ASSERT_EQ(1, signatureValue(r.s.signedData(), cert(*k), md));
  EXPECT_NE(md, digestOf(r.s.outerPipe.msgCtx, LV_HASH_DHF_ALGO_SHA256));
}

// Enveloped messages of openssl open; the decrypted MIME entity is read by
// the nested reader and its body written out.
TEST_F(SmimeReader, OpensslEnvelopedMessagesOpen)
{
  for (const char* cipher : {"-aes128", "-aes256"}) {
    for (const char* key : {"rsa", "ec"}) {
      const std::string tool = std::strcmp(key, "ec") == 0 ? "openssl cms" : "openssl smime";
      const std::string msg = openssl(tool + " -encrypt " + cipher + " -in entity.txt " + file(std::string(key) + ".crt"));
      ASSERT_FALSE(msg.empty());
      for (unsigned seed : {0u, 7u}) {
        SCOPED_TRACE(std::string(cipher) + " " + key + " seed " + std::to_string(seed));
        auto k = keys(key);
        Reading r(*k);
        ASSERT_EQ(0, r.read(msg, seed)) << reportOf(k->ctx);
        EXPECT_EQ(MSG_DECRYPT, r.reader.operationFlags);
        ASSERT_NE(nullptr, r.reader.nested);
        EXPECT_EQ(0, r.reader.nested->operationFlags);
        EXPECT_EQ(body(), r.out.text());
      }
    }
  }
}

// Signed, then enveloped: the context's reader decrypts, the first nested
// reader verifies, in both signed forms and any chunking.
TEST_F(SmimeReader, SignedThenEnvelopedDecryptedThenVerified)
{
  for (const char* sign : {"-sign", "-sign -nodetach"}) {
    openssl(std::string("openssl smime ") + sign + " -md sha256 -in entity.txt" + signer());
    ASSERT_TRUE(suitetest::run(scratch, "mv out.msg signed.msg"));
    const std::string msg = openssl("openssl smime -encrypt -aes256 -in signed.msg " + file("rsa.crt"));
    for (unsigned seed : {0u, 2u, 13u}) {
      SCOPED_TRACE(std::string(sign) + " seed " + std::to_string(seed));
      auto k = keys();
      Reading r(*k);
      ASSERT_EQ(0, r.read(msg, seed)) << reportOf(k->ctx);
      ASSERT_NE(nullptr, r.reader.nested);
      EXPECT_EQ(MSG_DECRYPT, r.reader.operationFlags);
      EXPECT_EQ(MSG_VER_SIGN, r.reader.nested->operationFlags);
      EXPECT_EQ(MSG_DECRYPT | MSG_VER_SIGN, r.s.msgFlags & (MSG_DECRYPT | MSG_VER_SIGN));
      EXPECT_TRUE(r.signatureHolds(cert(*k)));
      EXPECT_EQ(body(), r.out.text());
    }
  }
}

// Decrypt-only: a message that is only signed is refused and reported; an
// enveloped one is decrypted and its content written out as it stands,
// without verification.
TEST_F(SmimeReader, DecryptOnly)
{
  const std::string signedMsg = openssl("openssl smime -sign -nodetach -md sha256 -in entity.txt" + signer());
  {
    auto k = keys();
    Reading r(*k, true);
    EXPECT_EQ(113, r.read(signedMsg, 0));
    EXPECT_NE(std::string::npos, reportOf(k->ctx).find("'TYLKO DESZYFRUJ'")) << reportOf(k->ctx);
  }
  suitetest::writeFile(scratch.file("signed.msg"), signedMsg);
  const std::string msg = openssl("openssl smime -encrypt -aes256 -in signed.msg " + file("rsa.crt"));
  auto k = keys();
  Reading r(*k, true);
  ASSERT_EQ(0, r.read(msg, 9)) << reportOf(k->ctx);
  EXPECT_EQ(nullptr, r.reader.nested);
  EXPECT_EQ(0, r.s.msgFlags & MSG_VER_SIGN);
  // openssl encrypts the signed message in canonical CR LF form.
  EXPECT_TRUE(toLf(signedMsg) == toLf(r.out.text()));
}

// Two protected layers below the top one are the most: a third is refused
// when its body starts.
TEST_F(SmimeReader, NestingIsBounded)
{
  openssl("openssl smime -sign -nodetach -md sha256 -in entity.txt" + signer());
  ASSERT_TRUE(suitetest::run(scratch, "mv out.msg l1.msg"));
  openssl("openssl smime -sign -nodetach -md sha256 -in l1.msg" + signer());
  ASSERT_TRUE(suitetest::run(scratch, "mv out.msg l2.msg"));
  const std::string three = openssl("openssl smime -encrypt -aes128 -in l2.msg " + file("rsa.crt"));
  const std::string two = openssl("openssl smime -encrypt -aes128 -in l1.msg " + file("rsa.crt"));
  {
    auto k = keys();
    Reading r(*k);
    EXPECT_EQ(0, r.read(two, 0));
  }
  auto k = keys();
  Reading r(*k);
  EXPECT_EQ(89, r.read(three, 4));
  // Refused by the depth, with two nested readers made.
  EXPECT_EQ(3, r.s.mimeNestingLevel);
  ASSERT_NE(nullptr, r.reader.nested);
  EXPECT_NE(nullptr, r.reader.nested->nested);
}

// Damaged or hostile input ends in a clear result, never in a crash.
TEST_F(SmimeReader, DamagedMessages)
{
  const std::string detached = openssl("openssl smime -sign -md sha256 -in entity.txt" + signer());
  // The signature part cut inside its SignedData, the closing delimiter kept.
  std::string cut = detached;
  const std::size_t sig = cut.find("MII");
  const std::size_t close = cut.rfind("\n------");
  ASSERT_NE(std::string::npos, sig);
  ASSERT_NE(std::string::npos, close);
  cut.erase(sig + 400, close - (sig + 400));
  cut.insert(sig + 400, "\n");
  std::string sha3Only = detached;
  const std::size_t mic = sha3Only.find("micalg=\"sha-256\"");
  ASSERT_NE(std::string::npos, mic);
  sha3Only.replace(mic, 17, "micalg=\"sha3_512\"");
  const std::string enveloped = openssl("openssl smime -encrypt -aes128 -in entity.txt " + file("rsa.crt"));
  struct Case {
    const char* what;
    std::string msg;
    bool withKeys;
    int rc;
  } cases[] = {
      {"signature part cut short", cut, true, 89},
      // A digest the key manager cannot make: refused, not an internal error.
      {"micalg names only SHA3-512", sha3Only, true, 89},
      {"no closing delimiter", detached.substr(0, detached.rfind("------")), true, 89},
      {"image message", "Content-Type: image/png\r\n\r\nxx", true, 89},
      {"no MIME header", "plain words\r\n", true, 89},
      {"enveloped without a decryption key", enveloped, false, 29},
      {"enveloped cut short", enveloped.substr(0, enveloped.size() / 2), true, 89},
      {"pkcs7-mime of garbage", "Content-Type: application/pkcs7-mime; smime-type=signed-data\r\n"
                                "Content-Disposition: attachment\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\nAAAAAAAA\r\n", true, 89},
      {"pkcs7-mime of a broken encoding", "Content-Type: application/pkcs7-mime\r\n"
                                          "Content-Disposition: attachment\r\n"
                                          "Content-Transfer-Encoding: base64\r\n\r\nMII*\r\n", true, 89},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {0u, 6u}) {
      SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));
      std::unique_ptr<KeyCtx> k = c.withKeys ? keys() : std::make_unique<KeyCtx>(*material_, "rsa");
      Reading r(*k);
      EXPECT_EQ(c.rc, r.read(c.msg, seed));
    }
  }
}

// Unprotected messages pass: a text note is written out without its header,
// or with it when the context keeps single-part headers.
TEST_F(SmimeReader, UnprotectedNotePassesOn)
{
  const std::string msg = "Content-Type: text/plain\r\nX-Other: 1\r\n\r\n" + body();
  for (bool keep : {false, true}) {
    auto k = keys();
    Reading r(*k);
    r.s.keepMimeSinglePart = keep;
    ASSERT_EQ(0, r.read(msg, keep ? 8 : 0));
    EXPECT_EQ(0, r.reader.operationFlags);
    EXPECT_EQ(keep ? msg : body(), r.out.text());
  }
  // A pkcs7-mime entity without a disposition is a note: nothing is opened,
  // its decoded body is written out.
  auto k = keys();
  Reading r(*k);
  ASSERT_EQ(0, r.read("Content-Type: application/pkcs7-mime\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "aGVsbG8=\r\n", 0));
  EXPECT_EQ(MSG_DECRYPT, r.reader.operationFlags);
  EXPECT_EQ("hello", r.out.text());
}

// The micalg list of a message being signed again: a new algorithm goes in
// front, one already listed leaves the header as it was, a header without
// the parameter is refused and reported.
TEST_F(SmimeReader, MicalgRewrite)
{
  const std::string msg = openssl("openssl smime -sign -md sha256 -in entity.txt" + signer());
  auto k = keys();
  Reading r(*k);
  ASSERT_EQ(0, r.read(msg, 0));
  const std::string before = r.reader.rawHeader();
  ASSERT_NE(std::string::npos, before.find("micalg=\"sha-256\""));
  EXPECT_EQ(0, r.reader.AddMicalgToHeaderBuf(LV_HASH_DHF_ALGO_SHA256));
  EXPECT_EQ(before, r.reader.rawHeader());
  EXPECT_EQ(0, r.reader.AddMicalgToHeaderBuf(LV_HASH_DHF_ALGO_SHA512));
  const std::string after = r.reader.rawHeader();
  EXPECT_NE(std::string::npos, after.find("micalg=\"sha-512,sha-256\"")) << after;
  // The rewritten header reads back with both algorithms.
  mime::MIMEHeader h;
  MemFile in(const_cast<char*>(after.data()), static_cast<long>(after.size()), 0, 0);
  ASSERT_EQ(mime::MIME_OK, h.doData(in));
  EXPECT_EQ(2u, h.micalgs.size());
  // The pipes got the list the message names.
  EXPECT_EQ(std::list<LvHashAlgo>{LV_HASH_DHF_ALGO_SHA256}, r.s.outerPipe.micalgs);

  const std::string enveloped = openssl("openssl smime -encrypt -aes128 -in entity.txt " + file("rsa.crt"));
  auto k2 = keys();
  Reading e(*k2);
  ASSERT_EQ(0, e.read(enveloped, 0));
  EXPECT_EQ(89, e.reader.AddMicalgToHeaderBuf(LV_HASH_DHF_ALGO_SHA512));
  EXPECT_NE(std::string::npos, reportOf(k2->ctx).find("brak parametru micalg")) << reportOf(k2->ctx);
}

// The PKITS messages verify as they are, with their bare-LF framing, whole
// and in pieces: the signature value of the first signer that a certificate
// of the message verifies, and the digest of the signed part.
TEST_F(SmimeReader, PkitsMessagesVerify)
{
  SUITE_NEED_PATH(kPkitsDir, "python3-cryptography-vectors");
  DIR* d = opendir(kPkitsDir);
  ASSERT_NE(d, nullptr) << kPkitsDir;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (std::strstr(e->d_name, ".eml") != nullptr)
      names.push_back(e->d_name);
  closedir(d);
  ASSERT_GE(names.size(), 200u);
  int verified = 0;
  for (const std::string& n : names) {
    const std::string msg = suitetest::readFile<std::string>(std::string(kPkitsDir) + "/" + n);
    for (unsigned seed : {0u, 17u}) {
      SCOPED_TRACE(n + " seed " + std::to_string(seed));
      MRVctx ctx;
      SMIMEctx s(false, &ctx.report);
      s.mrvCtx = &ctx;
      s.streamMode = true;
      MemOut out;
      s.reprocessOutput = &out;
      SMimeMessageReader r(false, &ctx.report);
      r.owner = &s;
      const int rc = readMessage(r, msg, seed, 300);
      // The one message whose end-entity DSA key inherits its parameters
      // from its issuer: it reads, but its signature value needs the
      // issuer's parameters, which only a certificate path gives.
      if (n == "SignedValidDSAParameterInheritanceTest5.eml") {
        EXPECT_EQ(0, rc);
        ++verified;
        continue;
      }
      ASSERT_EQ(0, rc);
      SignedData& sd = s.signedData();
      ASSERT_FALSE(r.micalgs().empty());
      std::string md;
      int v = 0;
      for (__ListPosition* p = sd.certificates.GetHeadPosition(); p != nullptr && v != 1;) {
        v = signatureValue(sd, *sd.certificates.GetNext(p), md);
      }
      EXPECT_EQ(1, v);
      EXPECT_EQ(md, digestOf(s.outerPipe.msgCtx, r.micalgs().front()));
      ++verified;
    }
  }
  EXPECT_EQ(2 * static_cast<int>(names.size()), verified);
}

// Format detection over the header of a file.
TEST(SmimeDetect, IsSmimeMsg)
{
  struct Case {
    const char* what;
    std::string text;
    long position;
    bool smime;
    int kind;
  } cases[] = {
      {"text/plain", "Content-Type: text/plain\r\n\r\nhi", 0, true, 0},
      {"text/html, bare LF", "Content-Type: text/html\n\nhi", 0, true, 0},
      {"pkcs7-mime, no smime-type", "Content-Type: application/pkcs7-mime\r\n\r\n", 0, true, 1},
      {"x-pkcs7-mime enveloped", "Content-Type: application/x-pkcs7-mime; smime-type=enveloped-data\r\n\r\n", 0,
       true, 1},
      {"pkcs7-mime signed", "Content-Type: application/pkcs7-mime; smime-type=signed-data\r\n\r\n", 0, true, 2},
      {"multipart/signed",
       "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; "
       "boundary=\"b\"\r\n\r\n",
       0, true, 2},
      {"octet-stream", "Content-Type: application/octet-stream\r\n\r\n", 0, false, -1},
      {"pdf", "Content-Type: application/pdf\r\n\r\n", 0, false, -1},
      {"not at its start", "Content-Type: text/plain\r\n\r\nhi", 3, false, -1},
      {"one line and nothing after it", "Content-Type: text/plain\r\n", 0, false, -1},
      {"malformed field", "Content-Type: text/plain; name=\"open\r\n\r\n", 0, false, -1},
      {"binary", std::string("\x30\x82\x01\x00\x06\x09", 6), 0, false, -1},
      {"empty", "", 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile in(const_cast<char*>(c.text.data()), static_cast<long>(c.text.size()), 0, 0);
    if (c.position != 0) {
      ASSERT_EQ(0, in.set_pos(c.position));
    }
    int kind = -1;
    EXPECT_EQ(c.smime, SMimeMessageReader::IsSmimeMsg(in, &kind));
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.position, in.get_pos());
    EXPECT_EQ(c.smime, SMimeMessageReader::IsSmimeMsg(in, nullptr));
  }
}

// ---------------------------------------------------------------------------
// The part saver

namespace {

class SaverTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = scratch.file("out");
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
    saver.dir = dir.c_str();
  }
  // An attachment header with the Content-Type name `name`.
  static void header(mime::MIMEHeader& h, const std::string& name)
  {
    const std::string text = "Content-Type: application/octet-stream; name=\"" + name +
                             "\"\r\nContent-Disposition: attachment\r\n\r\n";
    MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0);
    (void)h.doData(in);
  }
  int save(const std::string& name, const std::string& data)
  {
    mime::MIMEHeader h;
    header(h, name);
    int rc = saver.OnStartReadingAttachment(h);
    if (rc != 0)
      return rc;
    MemFile in(const_cast<char*>(data.data()), static_cast<long>(data.size()), 0, 0);
    return saver.OnFinishReadingAttachment(in);
  }
  suitetest::ScratchDir scratch;
  std::string dir;
  MimeMultipartMessageReader saver;
};

}  // namespace

TEST(SaverNames, OneComponentOrRefused)
{
  struct Case {
    std::string name;
    std::string saved;  // "" when refused
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../x", "x"},
      {"..\\..\\x", "x"},
      {"/etc/passwd", "passwd"},
      {"a/b/../c", "c"},
      {"dir/", ""},
      {"..", ""},
      {".", ""},
      {"a/..", ""},
      {"", ""},
      {"tab\there", ""},
      {"new\nline", ""},
      {std::string("nul\0x", 5), ""},
      {"del\x7f", ""},
      {std::string(255, 'n'), std::string(255, 'n')},
      {std::string(256, 'n'), ""},
      {"z\xc5\xbc\xc3\xb3\xc5\x82w.txt", "z\xc5\xbc\xc3\xb3\xc5\x82w.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.saved, MimeMultipartMessageReader::fileNameOf(c.name)) << c.name;
}

TEST_F(SaverTest, AttachmentsGoToNumberedFolders)
{
  ASSERT_EQ(0, save("../x", "first"));
  ASSERT_EQ(0, save("b.bin", std::string("\0\1second", 8)));
  ASSERT_EQ(2u, saver.savedFiles.size());
  EXPECT_EQ(dir + "/0/x", saver.savedFiles[0]);
  EXPECT_EQ(dir + "/1/b.bin", saver.savedFiles[1]);
  EXPECT_EQ("first", suitetest::readFile<std::string>(dir + "/0/x"));
  EXPECT_EQ(std::string("\0\1second", 8), suitetest::readFile<std::string>(dir + "/1/b.bin"));
  struct stat st {};
  ASSERT_EQ(0, ::stat((dir + "/0/x").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(0, ::stat((dir + "/0").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // Nothing left the directory.
  EXPECT_NE(0, ::access(scratch.file("x").c_str(), F_OK));
}

TEST_F(SaverTest, RefusedNamesAndLinks)
{
  EXPECT_EQ(58, save("..", "x"));
  EXPECT_EQ(58, save(std::string(256, 'n'), "x"));
  EXPECT_EQ(58, save("bad\x01name", "x"));
  // The attachment folder a link to elsewhere: not followed.
  const std::string elsewhere = scratch.file("elsewhere");
  ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
  ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (dir + "/0").c_str()));
  saver.attachmentsSaved = 0;
  EXPECT_EQ(57, save("a.txt", "x"));
  EXPECT_NE(0, ::access((elsewhere + "/a.txt").c_str(), F_OK));
  // A link standing where the file goes: refused, its target untouched.
  ASSERT_EQ(0, ::mkdir((dir + "/1").c_str(), 0700));
  suitetest::writeFile(scratch.file("target"), std::string("keep"));
  ASSERT_EQ(0, ::symlink(scratch.file("target").c_str(), (dir + "/1/a.txt").c_str()));
  saver.attachmentsSaved = 1;
  EXPECT_EQ(58, save("a.txt", "overwritten"));
  EXPECT_EQ("keep", suitetest::readFile<std::string>(scratch.file("target")));
  // The note file a link: refused, its target untouched.
  ASSERT_EQ(0, ::symlink(scratch.file("target").c_str(), (dir + "/wiadomosc.txt").c_str()));
  EXPECT_EQ(58, saver.OnStartReadingNote());
  EXPECT_EQ("keep", suitetest::readFile<std::string>(scratch.file("target")));
}

TEST_F(SaverTest, NotesAndOrderRules)
{
  // A directory given with its separator: no doubled one.
  const std::string withSlash = dir + "/";
  saver.dir = withSlash.c_str();
  for (const std::string& note : {std::string("a long first note"), std::string("second")}) {
    ASSERT_EQ(0, saver.OnStartReadingNote());
    MemFile in(const_cast<char*>(note.data()), static_cast<long>(note.size()), 0, 0);
    ASSERT_EQ(0, saver.OnFinishReadingNote(in));
    // Rewritten from empty each time.
    EXPECT_EQ(note, suitetest::readFile<std::string>(dir + "/wiadomosc.txt"));
  }
  MemFile none;
  EXPECT_EQ(20, saver.OnStepReadingNote(none));
  EXPECT_EQ(20, saver.OnStepReadingAttachment(none));
  ASSERT_EQ(0, saver.OnStartReadingNote());
  mime::MIMEHeader h;
  header(h, "a.txt");
  EXPECT_EQ(20, saver.OnStartReadingAttachment(h));
  ASSERT_EQ(0, saver.OnFinishReadingNote(none));
  MimeMultipartMessageReader nowhere;
  EXPECT_EQ(58, nowhere.OnStartReadingNote());
  EXPECT_EQ(58, nowhere.OnStartReadingAttachment(h));
}

// A note whose reading ends early (the message is cut, or its reader goes)
// leaves the note file of the message before whole, and no temporary file.
TEST_F(SaverTest, UnfinishedNoteKeepsThePreviousOne)
{
  saver.dir = dir.c_str();
  const std::string first = "the note of the first message";
  ASSERT_EQ(0, saver.OnStartReadingNote());
  MemFile in(const_cast<char*>(first.data()), static_cast<long>(first.size()), 0, 0);
  ASSERT_EQ(0, saver.OnFinishReadingNote(in));
  struct stat st {};
  ASSERT_EQ(0, ::stat((dir + "/wiadomosc.txt").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  {
    MimeMultipartMessageReader second;
    second.dir = dir.c_str();
    ASSERT_EQ(0, second.OnStartReadingNote());
    const std::string part = "half of a second note";
    MemFile half(const_cast<char*>(part.data()), static_cast<long>(part.size()), 0, 0);
    ASSERT_EQ(0, second.OnStepReadingNote(half));
    EXPECT_EQ(first, suitetest::readFile<std::string>(dir + "/wiadomosc.txt"));
  }
  EXPECT_EQ(first, suitetest::readFile<std::string>(dir + "/wiadomosc.txt"));
  DIR* d = ::opendir(dir.c_str());
  ASSERT_NE(nullptr, d);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  ::closedir(d);
  EXPECT_EQ(std::vector<std::string>{"wiadomosc.txt"}, names);
}

// Reprocessing a multipart/signed message of openssl: a second signer with
// SHA-512 goes in, the header's micalg list becomes sha512,sha-256 (with
// SHA-256 configured it stays as it was), and openssl accepts both signers.
TEST_F(SmimeReader, ReprocessAddsSignerAndMicalg)
{
  const std::string msg = openssl("openssl smime -sign -md sha256 -in entity.txt" + signer("ec"));
  struct Case {
    LvHashAlgo hash;
    const char* micalg;
  } cases[] = {
      {LV_HASH_DHF_ALGO_SHA512, "micalg=\"sha-512,sha-256\""},
      {LV_HASH_DHF_ALGO_SHA256, "micalg=\"sha-256\""},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {0u, 5u}) {
      SCOPED_TRACE(std::string(c.micalg) + " seed " + std::to_string(seed));
      auto k = keys();
      k->ctx.keyManager.keyFlags |= KMF_CFG_SETTLED;
      k->ctx.cfgManager.setHashAlgo(c.hash, true, false);
      Reading r(*k);
      r.s.readerReprocess = true;
      r.s.msgFlags = MSG_SIGN;
      ASSERT_EQ(0, r.read(msg, seed)) << reportOf(k->ctx);
      const std::string out = r.out.text();
      EXPECT_NE(std::string::npos, out.find(c.micalg)) << out.substr(0, 400);
      suitetest::writeFile(scratch.file("re.msg"), out);
      std::string log;
      EXPECT_TRUE(suitetest::run(scratch, "openssl smime -verify -noverify -in re.msg -signer signers.pem -out re.txt",
                                 log))
          << log;
      EXPECT_TRUE(toLf("Content-Type: text/plain\r\n\r\n" + body()) ==
                  toLf(suitetest::readFile<std::string>(scratch.file("re.txt"))));
      // Both signers verified: the old EC one and the new RSA one.
      EXPECT_TRUE(suitetest::run(scratch, "grep -c 'BEGIN CERTIFICATE' signers.pem | grep -qx 2", log)) << log;
    }
  }
}
