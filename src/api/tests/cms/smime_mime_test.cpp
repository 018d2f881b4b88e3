// The MIME reader: multipart/signed messages cut into their signed part and
// signature (the hash of the signed part matches the signature's message
// digest, at every split of the input), single-part bodies and their
// encodings, pass-through of other multiparts, malformed messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asnoids.h"
#include "attribute.h"
#include "src/api/cms/mimemessagereader.h"
#include "src/api/tests/cms/smime_testutil.h"

using namespace smimetest;

namespace {

std::string textOf(GenericFile& f)
{
  std::string s;
  char b[4096];
  for (;;) {
    std::uint64_t got = 0;
    if (f.read(sizeof b, b, &got) != 0 || got == 0)
      return s;
    s.append(b, static_cast<std::size_t>(got));
  }
}

// Records what the reader reports.
class Collector : public MimeMessageReader {
public:
  std::string note, attachment, signature;
  int starts = 0, finishes = 0, headers = 0, signedStarts = 0, lastCalls = 0;
  int kind = -1;

protected:
  int OnHeaderReaded(mime::MIMEHeader& h) override
  {
    ++headers;
    kind = h.mediaType;
    return 0;
  }
  int OnStartReadingSignedMultipart() override { return ++signedStarts, 0; }
  int OnStartReadingNote() override { return ++starts, 0; }
  int OnStepReadingNote(GenericFile& d) override { return note += textOf(d), 0; }
  int OnFinishReadingNote(GenericFile& d) override { return note += textOf(d), ++finishes, 0; }
  int OnStartReadingAttachment(mime::MIMEHeader&) override { return ++starts, 0; }
  int OnStepReadingAttachment(GenericFile& d) override { return attachment += textOf(d), 0; }
  int OnFinishReadingAttachment(GenericFile& d) override { return attachment += textOf(d), ++finishes, 0; }
  int OnStartReadingMultipart(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingMultipart(GenericFile&) override { return 0; }
  int OnFinishReadingMultipart(GenericFile&) override { return 0; }
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader&) override { return 0; }
  int OnAnalyzeMultipartSignature(GenericFile& d, bool last, bool& analysed) override
  {
    signature += textOf(d);
    if (last) {
      ++lastCalls;
      analysed = !signature.empty();
    }
    return 0;
  }
};

// Feeds `msg` in pieces of `piece` bytes (0: whole); the result of the first
// failing call or of the finish.
int readAll(MimeMessageReader& r, const std::string& msg, std::size_t piece)
{
  int rc = r.startAnalyzeMsg();
  const std::size_t step = piece == 0 ? std::max<std::size_t>(msg.size(), 1) : piece;
  for (std::size_t at = 0; rc == 0 && at < msg.size(); at += step) {
    const std::string part = msg.substr(at, step);
    MemFile in(const_cast<char*>(part.data()), static_cast<long>(part.size()), 0, 0);
    rc = r.stepAnalyzeMsg(in);
  }
  return rc != 0 ? rc : r.finishAnalyzeMsg();
}

// The messageDigest attribute of the first signer of a DER ContentInfo.
std::string messageDigestOf(const std::string& der)
{
  ContentInfo<SignedData> ci;
  if (ci.readFromBuff(der.data(), static_cast<long>(der.size()), 0) <= 0)
    return "";
  SignedData& sd = ci.content.inner;
  if (sd.signerInfos.GetCount() < 1)
    return "";
  __ListPosition* p = sd.signerInfos.GetHeadPosition();
  SignerInfo* si = sd.signerInfos.GetNext(p);
  const Attribute* a = findAttribute(si->signedAttrs, OID_PKCS9_MESSAGE_DIGEST);
  ASNoctstr v;
  if (a == nullptr || !a->getValue(v, 0))
    return "";
  return std::string(v.getMemory(), static_cast<std::size_t>(v.getContentsLength()));
}

class SmimeMime : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(material_->failed.empty()) << material_->failed; }
  static std::string file(const std::string& n) { return material_->dir.file(n); }

  // Reads a multipart/signed message with hashing on, at several splits:
  // the hash of the signed part must be the signature's message digest.
  void checkSignedCut(const std::string& msg, const std::string& wantNote)
  {
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(37), std::size_t(4096)}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      KeyCtx k(*material_, "rsa");
      SMIMEctx s(true, &k.ctx.report);
      s.mrvCtx = &k.ctx;
      Collector r;
      r.owner = &s;
      ASSERT_EQ(0, readAll(r, msg, piece));
      EXPECT_EQ(1, r.signedStarts);
      EXPECT_EQ(1, r.lastCalls);
      if (!wantNote.empty()) {
        EXPECT_EQ(wantNote, r.note);
      }
      MessageDigestCtx* d = s.getSignEnvMsgCtx()->digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256);
      ASSERT_NE(nullptr, d);
      d->finish();
      std::string digest;
      d->getHash(digest);
      EXPECT_EQ(messageDigestOf(r.signature), digest);
      EXPECT_EQ(32u, digest.size());
    }
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

}  // namespace

// Our multipart/signed message read back: the signed part hashes to the
// message digest of the signature, however the input is split.
TEST_F(SmimeMime, OurMultipartSignedCutsExactly)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.mimeMultipart = true;
  s.base64Body = true;
  s.mimeAttach = false;
  std::string data;
  for (int i = 0; i < 300; ++i)
    data += "row " + std::to_string(i) + "\r\n";
  data += "--not a delimiter\r\n\r\n";  // ends with a blank line
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_SIGN, {data}, out));
  checkSignedCut(out.text(), data);
}

// openssl smime -sign output with CR LF line ends reads the same way.
TEST_F(SmimeMime, OpensslMultipartSignedCutsExactly)
{
  std::string content;
  for (int i = 0; i < 200; ++i)
    content += "openssl line " + std::to_string(i) + "\n";
  suitetest::writeFile(scratch.file("c.txt"), content);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl smime -sign -md sha256 -crlfeol -text -in c.txt -signer " + file("rsa.crt") +
                                 " -inkey " + file("rsa.key") + " -out m.eml",
                             log))
      << log;
  checkSignedCut(suitetest::readFile<std::string>(scratch.file("m.eml")), "");

  // The same message with bare LF line ends reads through as well.
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl smime -sign -md sha256 -text -in c.txt -signer " + file("rsa.crt") +
                                 " -inkey " + file("rsa.key") + " -out lf.eml",
                             log))
      << log;
  Collector r;
  EXPECT_EQ(0, readAll(r, suitetest::readFile<std::string>(scratch.file("lf.eml")), 100));
  EXPECT_NE(std::string::npos, r.note.find("openssl line 199"));
  EXPECT_FALSE(messageDigestOf(r.signature).empty());
}

// The preamble of a multipart/signed message is at most kMaxHeader octets:
// a first delimiter at that offset is read, one octet further is refused,
// however the input is cut (the reader takes each step in pieces of its own),
// also when a cut falls inside that delimiter.
TEST_F(SmimeMime, PreambleLimitHoldsAcrossPieces)
{
  suitetest::writeFile(scratch.file("c.txt"), std::string("preamble limit\n"));
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl smime -sign -md sha256 -text -in c.txt -signer " + file("rsa.crt") +
                                 " -inkey " + file("rsa.key") + " -out m.eml",
                             log))
      << log;
  const std::string msg = suitetest::readFile<std::string>(scratch.file("m.eml"));
  const std::size_t body = msg.find("\n\n");
  ASSERT_NE(std::string::npos, body);
  const std::size_t delimiter = msg.find("\n------", body + 2);
  ASSERT_NE(std::string::npos, delimiter);
  // Where the first delimiter starts within the body as openssl wrote it.
  const std::size_t at = delimiter + 1 - (body + 2);
  for (const std::size_t extra : {std::size_t(0), std::size_t(1)}) {
    const std::size_t pad = MimeMessageReader::kMaxHeader + extra - at;
    const std::string padded = msg.substr(0, body + 2) + std::string(pad - 1, 'x') + "\n" + msg.substr(body + 2);
    // The last cut falls inside the delimiter at the limit.
    const std::size_t inside = body + 2 + MimeMessageReader::kMaxHeader + 3;
    for (const std::size_t piece : {std::size_t(0), std::size_t(1000), MimeMessageReader::kReadPiece + 7, inside}) {
      SCOPED_TRACE("extra " + std::to_string(extra) + " / piece " + std::to_string(piece));
      Collector r;
      const int rc = readAll(r, padded, piece);
      if (extra == 0) {
        EXPECT_EQ(0, rc);
        EXPECT_NE(std::string::npos, r.note.find("preamble limit"));
        EXPECT_FALSE(messageDigestOf(r.signature).empty());
      } else {
        EXPECT_EQ(89, rc);
      }
    }
  }
}

// Single-part bodies: the transfer encoding is undone, the disposition picks
// the callbacks, a header split across pieces is read once.
TEST_F(SmimeMime, SinglePartBodies)
{
  struct Case {
    const char* message;
    const char* note;
    const char* attachment;
  } cases[] = {
      {"Content-Type: text/plain\r\n\r\nplain text\r\n", "plain text\r\n", ""},
      {"Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nz=C5=BC=\nx=3D1\n", "z\xC5\xBCx=1\r\n",
       ""},
      {"Content-Type: application/octet-stream\r\nContent-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n"
       "\r\naGVs\r\nbG8g\r\nd29y\r\nbGQ=\r\n",
       "", "hello world"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
      SCOPED_TRACE(std::string(c.message).substr(0, 40) + " / " + std::to_string(piece));
      Collector r;
      ASSERT_EQ(0, readAll(r, c.message, piece));
      EXPECT_EQ(1, r.headers);
      EXPECT_EQ(1, r.starts);
      EXPECT_EQ(1, r.finishes);
      EXPECT_EQ(c.note, r.note);
      EXPECT_EQ(c.attachment, r.attachment);
    }
  }
}

// Malformed and unusual messages.
TEST_F(SmimeMime, MalformedMessages)
{
  // `n` times sha-256 joined with commas: 8 n - 1 characters.
  const auto micalgList = [](int n) {
    std::string l = "sha-256";
    for (int i = 1; i < n; ++i)
      l += ",sha-256";
    return l;
  };
  const std::string body = "\r\n--B\r\nContent-Type: text/plain\r\n\r\nhi\r\n--B\r\nContent-Type: "
                           "application/pkcs7-signature\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--B--\r\n";
  struct Case {
    std::string message;
    int result;
  } cases[] = {
      // No micalg: fails at the first delimiter.
      {"Content-Type: multipart/signed; boundary=B\r\n" + body, 89},
      {"Content-Type: multipart/signed; micalg=sha-256; boundary=B\r\n" + body + "\r\n \r\n", 0},
      {"Content-Type: multipart/signed; micalg=sha-256; boundary=B\r\n" + body + "epilogue\r\n", 89},
      // The closing delimiter missing.
      {"Content-Type: multipart/signed; micalg=sha-256; boundary=B\r\n" + body.substr(0, body.size() - 9), 89},
      {"Content-Type: text/plain\r\nContent-Transfer-Encoding: x-token\r\n\r\nabc", 89},
      // No recognisable header: delivered as a note, then 89 at the end.
      {"just some text\r\nwithout a header\r\n", 89},
      {"Content-Type: multipart/mixed; boundary=\"" + std::string(101, 'b') + "\"\r\n\r\n", 89},
      {"", 89},
      // Header values the header model refuses.
      {"Content-Type: multipart/signed; micalg=\"sha-256; boundary=B\r\n" + body, 89},
      {"Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n", 89},
      // A joined micalg list of 103 characters is the longest.
      {"Content-Type: multipart/signed; boundary=B; micalg=" + micalgList(13) + "\r\n" + body, 0},
      {"Content-Type: multipart/signed; boundary=B; micalg=" + micalgList(14) + "\r\n" + body, 89},
      // A multipart without a boundary cannot be cut.
      {"Content-Type: multipart/mixed\r\n\r\n--X--\r\n", 89},
      // Part headers: an unclosed quoted string, a CR that ends no line.
      {"Content-Type: multipart/signed; micalg=sha-256; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain; "
       "charset=\"x\r\n\r\nhi\r\n--B--\r\n",
       89},
      {"Content-Type: multipart/signed; micalg=sha-256; boundary=B\r\n\r\n--B\r\n\rhi\r\n--B--\r\n", 89},
      // Quoted-printable escapes are upper-case hexadecimal.
      {"Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nz=c5\r\n", 89},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t(0), std::size_t(3)}) {
      SCOPED_TRACE(c.message.substr(0, 60) + " / " + std::to_string(piece));
      Collector r;
      EXPECT_EQ(c.result, readAll(r, c.message, piece));
    }
  }
  Collector r;
  EXPECT_EQ(89, readAll(r, "just some text\r\nwithout a header\r\n", 4));
  EXPECT_EQ("just some text\r\nwithout a header\r\n", r.note);
  EXPECT_EQ(0, r.finishes);
}

// The parts of a multipart/signed message: a part may have no fields at all
// (it starts with its empty line), any header or delimiter line may end in a
// bare LF, and the signed part's own encoding is undone for the note.
TEST_F(SmimeMime, SignedPartHeaders)
{
  struct Case {
    const char* part;
    const char* note;
  } cases[] = {
      {"\r\nhi there", "hi there"},
      {"\nhi there", "hi there"},
      {"Content-Type: text/plain;\r\n\tcharset=us-ascii\r\n\r\nfolded", "folded"},
      {"Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\na=3Db=\n c\nd", "a=b c\r\nd"},
  };
  for (const Case& c : cases) {
    const std::string msg = std::string("Content-Type: multipart/signed; micalg=sha-256; boundary=B\n\n--B\n") +
                            c.part +
                            "\n--B\nContent-Type: application/pkcs7-signature\nContent-Transfer-Encoding: "
                            "base64\n\nAAAA\n--B--\n";
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3)}) {
      SCOPED_TRACE(std::string(c.part) + " / " + std::to_string(piece));
      Collector r;
      ASSERT_EQ(0, readAll(r, msg, piece));
      EXPECT_EQ(c.note, r.note);
      EXPECT_EQ(std::string(3, '\0'), r.signature);
      EXPECT_EQ(1, r.lastCalls);
    }
  }
}

// A multipart/mixed message passes through to the output unchanged.
TEST_F(SmimeMime, MixedMultipartPassesThrough)
{
  const std::string msg = "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\n\r\na\r\n--X--\r\n";
  SMIMEctx s(true, nullptr);
  MemOut out;
  s.reprocessOutput = &out;
  Collector r;
  r.owner = &s;
  EXPECT_EQ(0, readAll(r, msg, 7));
  EXPECT_EQ(msg, out.text());
}
