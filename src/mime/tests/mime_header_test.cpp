// The MIME header model: header blocks read whole and in pieces, the
// Content-Type parameter lookup and rewrite, quoted-printable decoding and
// the result mapping. Python's email package cross-checks real messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/mime/mimeerr.h"
#include "src/mime/mimeheader.h"
#include "src/mime/mimeheaderparser.h"
#include "src/mime/quotedprintable.h"
#include "suite_cli.h"
#include "suite_need.h"

using mime::DecodeQuotedPrintable;
using mime::MIMEHeader;
using mime::MIMEHeaderParser;

namespace {

// A read-only stream over its own copy of a text.
struct TextHolder {
  std::string text;
};
class TextFile : private TextHolder, public MemFile {
public:
  explicit TextFile(const std::string& s)
      : TextHolder{s}, MemFile(&text[0], static_cast<long>(text.size()), 0)
  {
  }
};

// A stream whose reads always fail.
class FailingFile : public GenericFile {
public:
  short read(std::uint64_t, void*, std::uint64_t* readCount) override
  {
    if (readCount != nullptr)
      *readCount = 0;
    return -1;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t) override { return 0; }
  std::int64_t get_pos() const override { return 0; }
  std::int64_t length() const override { return -1; }
};

// The interpreted fields of a header, for comparing readings.
struct Fields {
  int rc = -1;
  long consumed = 0;  // bytes taken from the input
  int versionMajor = 0, versionMinor = 0, mediaType = 0, subtype = 0, smimeType = 0, protocol = 0;
  std::list<LvHashAlgo> micalgs;
  std::string boundary, name, filename;
  int transferEncoding = 0, disposition = 0;

  bool operator==(const Fields& o) const
  {
    return rc == o.rc && consumed == o.consumed && versionMajor == o.versionMajor &&
           versionMinor == o.versionMinor && mediaType == o.mediaType && subtype == o.subtype &&
           smimeType == o.smimeType && protocol == o.protocol && micalgs == o.micalgs && boundary == o.boundary &&
           name == o.name && filename == o.filename && transferEncoding == o.transferEncoding &&
           disposition == o.disposition;
  }
};

std::ostream& operator<<(std::ostream& os, const Fields& f)
{
  os << "rc=" << f.rc << " consumed=" << f.consumed << " version=" << f.versionMajor << "." << f.versionMinor
     << " type=" << f.mediaType << "/" << f.subtype << " smime=" << f.smimeType << " protocol=" << f.protocol
     << " micalgs=[";
  for (LvHashAlgo a : f.micalgs)
    os << a << " ";
  return os << "] boundary=" << f.boundary << " name=" << f.name << " filename=" << f.filename
            << " cte=" << f.transferEncoding << " disp=" << f.disposition;
}

Fields snapshot(const MIMEHeader& h, int rc, long consumed)
{
  Fields f;
  f.rc = rc;
  f.consumed = consumed;
  f.versionMajor = h.versionMajor;
  f.versionMinor = h.versionMinor;
  f.mediaType = h.mediaType;
  f.subtype = h.subtype;
  f.smimeType = h.smimeType;
  f.protocol = h.signatureProtocol;
  f.micalgs = h.micalgs;
  f.boundary.assign(h.boundary, static_cast<std::size_t>(h.boundaryLength));
  f.name.assign(h.name, static_cast<std::size_t>(h.nameLength));
  f.filename.assign(h.filename, static_cast<std::size_t>(h.filenameLength));
  f.transferEncoding = h.transferEncoding;
  f.disposition = h.disposition;
  return f;
}

Fields readWhole(const std::string& text)
{
  MIMEHeader h;
  TextFile in(text);
  const int rc = h.doData(in);
  return snapshot(h, rc, static_cast<long>(in.get_pos()));
}

// Reads the text in pieces cut at the given offsets; every piece but the last
// must report that it wants more unless the header ended or failed in it.
Fields readPieces(const std::string& text, const std::vector<std::size_t>& cuts)
{
  MIMEHeader h;
  std::size_t from = 0;
  long consumed = 0;
  int rc = mime::MIME_NEED_MORE;
  std::vector<std::size_t> ends(cuts);
  ends.push_back(text.size());
  for (std::size_t to : ends) {
    const std::string piece = text.substr(from, to - from);
    TextFile in(piece);
    rc = h.doData(in);
    consumed += static_cast<long>(in.get_pos());
    from = to;
    if (rc != mime::MIME_NEED_MORE)
      break;
  }
  return snapshot(h, rc, consumed);
}

const std::string kBody = "body\r\n";

struct HeaderCase {
  const char* what;
  std::string text;  // the header block with its empty line
  int rc;
  int mediaType;
  int subtype;
  std::list<LvHashAlgo> micalgs;
  const char* boundary;
  int protocol;
};

const std::vector<HeaderCase>& headerCases()
{
  static const std::vector<HeaderCase> cases = {
      {"multipart/signed with quoted protocol and boundary",
       "Content-Type: Multipart/Signed; Protocol=\"application/pkcs7-signature\"; micalg=SHA-256; "
       "boundary=\"b1\"\r\n\r\n",
       0, 7, 6, {LV_HASH_DHF_ALGO_SHA256}, "b1", 1},
      {"x- protocol, unquoted boundary", "content-type: multipart/signed; protocol=\"application/x-pkcs7-signature\";"
       " boundary=----ABC\r\n\r\n", 0, 7, 6, {}, "----ABC", 1},
      {"unquoted protocol reads as application and is ignored",
       "Content-Type: multipart/signed; protocol=application/x-pkcs7-signature\r\n\r\n", 0, 7, 6, {}, "", 0},
      {"application/pdf is refused", "Content-Type: application/pdf\r\n\r\n", 106, 5, 0, {}, "", 0},
      {"an unknown media type is refused", "Content-Type: font/woff\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"text/xml: an unlisted text subtype", "Content-Type: text/xml\r\n\r\n", 0, 1, 0, {}, "", 0},
      {"x-pkcs7-mime", "Content-Type: application/x-pkcs7-mime\r\n\r\n", 0, 5, 4, {}, "", 0},
      {"a subtype is required", "Content-Type: text\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"micalg quoted list in recognition order", "Content-Type: multipart/signed; micalg=\"sha-256, sha1\"\r\n\r\n",
       0, 7, 6, {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256}, "", 0},
      {"micalg unquoted list joined", "Content-Type: multipart/signed; micalg=sha256,sha1\r\n\r\n", 0, 7, 6,
       {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256}, "", 0},
      {"micalg list with spaces and comments joined",
       "Content-Type: multipart/signed; micalg=sha512 (a) , (b) md5\r\n\r\n", 0, 7, 6,
       {LV_HASH_DHF_ALGO_MD5, LV_HASH_DHF_ALGO_SHA512}, "", 0},
      {"every micalg name",
       "Content-Type: multipart/signed; micalg=\"ripemd160,sha3_224,sha3_512,sha3_384,sha3_256,sha-224,sha512,"
       "sha384,sha256,md5,sha1,ripemd128\"\r\n\r\n",
       0, 7, 6,
       {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_MD5, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384,
        LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA224, LV_HASH_DHF_ALGO_SHA3_256, LV_HASH_DHF_ALGO_SHA3_384,
        LV_HASH_DHF_ALGO_SHA3_512, LV_HASH_DHF_ALGO_SHA3_224, LV_HASH_DHF_ALGO_RIPEMD128, LV_HASH_DHF_ALGO_RIPEMD160},
       "", 0},
      {"micalg of an unknown algorithm gives an empty list",
       "Content-Type: multipart/signed; micalg=whirlpool\r\n\r\n", 0, 7, 6, {}, "", 0},
      {"folded parameter joins without the white space",
       "Content-Type: multipart/signed;\r\n\tmicalg=sha1;\r\n boundary=\"ab\r\n cd\"\r\n\r\n", 0, 7, 6,
       {LV_HASH_DHF_ALGO_SHA1}, "abcd", 0},
      {"a white-space-only continuation", "Content-Type: text/plain;\r\n \r\n boundary=x\r\n\r\n", 0, 1, 1, {}, "x",
       0},
      {"bare LF line ends", "Content-Type: multipart/signed; micalg=sha1;\n boundary=\"b2\"\nX-A: 1\n\n", 0, 7, 6,
       {LV_HASH_DHF_ALGO_SHA1}, "b2", 0},
      {"mixed line ends", "X-A: 1\nContent-Type: text/html\r\n\n", 0, 1, 2, {}, "", 0},
      {"comments around every part",
       "Content-Type: (c) multipart (x)/(y) signed (z); (w) boundary (v) = (u) b3 (t)\r\n\r\n", 0, 7, 6, {}, "b3",
       0},
      {"an unclosed comment", "Content-Type: multipart/signed (oops\r\n\r\n", 106, 7, 6, {}, "", 0},
      {"an unclosed comment before the field name", "(Content-Type: text/plain\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"trailing semicolon after Content-Type", "Content-Type: text/plain;\r\n\r\n", 0, 1, 1, {}, "", 0},
      {"trailing semicolon and space", "Content-Type: text/plain; \r\n\r\n", 0, 1, 1, {}, "", 0},
      {"a parameter without =", "Content-Type: text/plain; charset\r\n\r\n", 106, 1, 1, {}, "", 0},
      {"a parameter without a value", "Content-Type: text/plain; charset=\r\n\r\n", 106, 1, 1, {}, "", 0},
      {"text after the type without ;", "Content-Type: text/plain junk\r\n\r\n", 106, 1, 1, {}, "", 0},
      {"garbage after a value is skipped", "Content-Type: text/plain; a=b c d; boundary=q\r\n\r\n", 0, 1, 1, {}, "q",
       0},
      {"a field line without colon is ignored", "Content-Type: text/plain\r\nno colon here\r\n\r\n", 0, 1, 1, {}, "",
       0},
      {"other fields are ignored, also repeated", "Subject: a\r\nSubject: b\r\nContent-Type: text/plain\r\n\r\n", 0,
       1, 1, {}, "", 0},
      {"a second Content-Type", "Content-Type: text/plain\r\ncontent-type: text/plain\r\n\r\n", 106, 1, 1, {}, "", 0},
      {"a second MIME-Version", "MIME-Version: 1.0\r\nMIME-Version: 1.0\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"a second Content-Transfer-Encoding",
       "Content-Transfer-Encoding: base64\r\nContent-Transfer-Encoding: base64\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"a second Content-Disposition", "Content-Disposition: inline\r\nContent-Disposition: inline\r\n\r\n", 106, 0,
       0, {}, "", 0},
      {"a bare CR", "Content-Type: text/plain\rX: y\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"two CRs", "Content-Type: text/plain\r\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"an empty first line", "\r\nContent-Type: text/plain\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"an empty block", "\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"a quoted string without its closing quote", "Content-Type: multipart/signed; boundary=\"abc\r\n\r\n", 106, 7,
       6, {}, "", 0},
      {"a quoted field name", "\"Content-Type\": text/plain\r\n\r\n", 106, 0, 0, {}, "", 0},
      {"a boundary of 100 characters", "Content-Type: multipart/mixed; boundary=" + std::string(100, 'B') + "\r\n\r\n",
       0, 7, 7, {}, nullptr, 0},
      {"a boundary token of 101 characters",
       "Content-Type: multipart/mixed; boundary=" + std::string(101, 'B') + "\r\n\r\n", 106, 7, 7, {}, "", 0},
      {"a joined boundary above 100 characters",
       "Content-Type: multipart/mixed; boundary=" + std::string(50, 'B') + "," + std::string(50, 'C') + "\r\n\r\n",
       106, 7, 7, {}, "", 0},
      {"an empty boundary", "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n", 106, 7, 7, {}, "", 0},
      {"a joined list of 103 characters",
       "Content-Type: text/plain; x=" + std::string(51, 'a') + "," + std::string(51, 'b') + "\r\n\r\n", 0, 1, 1, {},
       "", 0},
      {"a joined list of 104 characters",
       "Content-Type: text/plain; x=" + std::string(51, 'a') + "," + std::string(52, 'b') + "\r\n\r\n", 106, 1, 1, {},
       "", 0},
      {"a quoted string of 100 characters", "Content-Type: text/plain; x=\"" + std::string(100, ' ') + "\"\r\n\r\n", 0,
       1, 1, {}, "", 0},
      {"a quoted string of 101 characters", "Content-Type: text/plain; x=\"" + std::string(101, 'q') + "\"\r\n\r\n",
       106, 1, 1, {}, "", 0},
  };
  return cases;
}

TEST(MimeHeaderRead, Cases)
{
  for (const HeaderCase& c : headerCases()) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text + kBody;
    const Fields f = readWhole(text);
    EXPECT_EQ(f.rc, c.rc);
    EXPECT_EQ(f.mediaType, c.mediaType);
    EXPECT_EQ(f.subtype, c.subtype);
    EXPECT_EQ(f.micalgs, c.micalgs);
    EXPECT_EQ(f.boundary, c.boundary != nullptr ? std::string(c.boundary) : std::string(100, 'B'));
    EXPECT_EQ(f.protocol, c.protocol);
    if (c.rc == 0) {  // the input stands just after the empty line
      EXPECT_EQ(text.substr(static_cast<std::size_t>(f.consumed)), kBody);
    }
  }
}

// A header read in two pieces, cut at every offset, and in random pieces
// reads as when read whole: state carries over between chunks, including a
// CR LF split between them.
TEST(MimeHeaderRead, PiecesReadAsWhole)
{
  std::mt19937 rng(4711);
  for (const HeaderCase& c : headerCases()) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text + kBody;
    const Fields whole = readWhole(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
      ASSERT_EQ(readPieces(text, {cut}), whole) << "cut at " << cut;
    for (int round = 0; round < 20; ++round) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = 0; at < text.size();) {
        at += std::uniform_int_distribution<std::size_t>(0, 7)(rng);
        cuts.push_back(std::min(at, text.size()));
      }
      ASSERT_EQ(readPieces(text, cuts), whole);
    }
  }
}

TEST(MimeHeaderRead, OtherFields)
{
  struct Case {
    const char* what;
    const char* text;
    int rc, major, minor, cte, disposition;
    const char* filename;
    const char* name;
    int smimeType;
  };
  const Case cases[] = {
      {"version 1.0", "MIME-Version: 1.0\r\n\r\n", 0, 1, 0, 0, 0, "", "", 0},
      {"version with comments and spaces", "MIME-Version: (x) 1 (produced by us) . 0 trailing\r\n\r\n", 0, 1, 0, 0, 0,
       "", "", 0},
      {"version 10.0", "MIME-Version: 10.0\r\n\r\n", 106, -1, -1, 0, 0, "", "", 0},
      {"version without minor", "MIME-Version: 1.\r\n\r\n", 106, -1, -1, 0, 0, "", "", 0},
      {"encodings compare without case", "Content-Transfer-Encoding: BASE64\r\n\r\n", 0, -1, -1, 7, 0, "", "", 0},
      {"quoted-printable", "Content-Transfer-Encoding: quoted-printable (qp)\r\n\r\n", 0, -1, -1, 4, 0, "", "", 0},
      {"x-token", "Content-Transfer-Encoding: x-token\r\n\r\n", 0, -1, -1, 6, 0, "", "", 0},
      {"an unknown encoding", "Content-Transfer-Encoding: gzip\r\n\r\n", 106, -1, -1, 0, 0, "", "", 0},
      {"attachment with filename",
       "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n\r\n", 0, -1, -1, 0, 1, "smime.p7m", "", 0},
      {"inline", "Content-Disposition: INLINE; size=10\r\n\r\n", 0, -1, -1, 0, 2, "", "", 0},
      {"trailing ; after a disposition", "Content-Disposition: attachment;\r\n\r\n", 106, -1, -1, 0, 1, "", "", 0},
      {"form-data leaves its parameters unread", "Content-Disposition: form-data; name=x;;;\r\n\r\n", 0, -1, -1, 0, 0,
       "", "", 0},
      {"no lists in a disposition", "Content-Disposition: attachment; filename=a,b\r\n\r\n", 0, -1, -1, 0, 1, "a", "",
       0},
      {"smime-type enveloped-data with name",
       "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\r\n\r\n", 0, -1, -1, 0, 0, "",
       "smime.p7m", 1},
      {"smime-type signed-data", "Content-Type: application/pkcs7-mime; smime-type=\"Signed-Data\"\r\n\r\n", 0, -1,
       -1, 0, 0, "", "", 2},
      {"smime-type certs-only is refused", "Content-Type: application/pkcs7-mime; smime-type=certs-only\r\n\r\n",
       106, -1, -1, 0, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields f = readWhole(std::string(c.text) + kBody);
    EXPECT_EQ(f.rc, c.rc);
    EXPECT_EQ(f.versionMajor, c.major);
    EXPECT_EQ(f.versionMinor, c.minor);
    EXPECT_EQ(f.transferEncoding, c.cte);
    EXPECT_EQ(f.disposition, c.disposition);
    EXPECT_EQ(f.filename, c.filename);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.smimeType, c.smimeType);
  }
}

TEST(MimeHeaderRead, Limits)
{
  const std::string field = "X-Long: ";
  struct Case {
    const char* what;
    std::string text;
    int rc;
  };
  const std::string longLine = field + std::string(MIMEHeader::kMaxLine - field.size(), 'x');
  std::string block;
  while (block.size() + 20 <= 100000 - 2)
    block += "X-Field: 0123456\r\n";  // 18 bytes a line
  // A last line without colon (ignored) fills the block up to 100,000 bytes
  // with its empty line.
  block += "Y" + std::string(100000 - 4 - block.size() - 1, 'y') + "\r\n";
  const Case cases[] = {
      {"a line of 50,000 characters", longLine + "\r\n\r\n", 0},
      {"a line of 50,001 characters", longLine + "x\r\n\r\n", 105},
      {"a folded line above 50,000 characters", longLine + "\r\n x\r\n\r\n", 105},
      {"a block of exactly 100,000 bytes", block + "\r\n", 0},
      {"a block above 100,000 bytes", block + "X\r\n\r\n", 104},
  };
  ASSERT_EQ((block + "\r\n").size(), 100000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readWhole(c.text).rc, c.rc);
  }
}

TEST(MimeHeaderRead, StreamStates)
{
  // An empty stream wants more; a failing one is a read error.
  MIMEHeader h;
  TextFile empty("");
  EXPECT_EQ(h.doData(empty), mime::MIME_NEED_MORE);
  FailingFile failing;
  EXPECT_EQ(h.doData(failing), mime::MIME_ERR_READ);

  // clean() forgets the entity: the seen-flags allow the fields again.
  const std::string text = "Content-Type: multipart/signed; micalg=sha1; boundary=zz\r\n\r\n";
  TextFile first(text);
  ASSERT_EQ(h.doData(first), mime::MIME_OK);
  EXPECT_EQ(h.bytesRead, static_cast<std::int32_t>(text.size()));
  h.clean();
  EXPECT_EQ(h.versionMajor, -1);
  EXPECT_EQ(h.mediaType, 0);
  EXPECT_TRUE(h.micalgs.empty());
  EXPECT_EQ(h.boundaryLength, 0);
  EXPECT_EQ(h.bytesRead, 0);
  TextFile again(text);
  EXPECT_EQ(h.doData(again), mime::MIME_OK);
  EXPECT_EQ(std::string(h.boundary), "zz");
}

TEST(MimeHeaderLexer, GetTextIDAndAcceptSpace)
{
  struct Case {
    const char* in;
    bool ok;
    const char* out;
    const char* rest;  // where the cursor stands after a success
  };
  const Case cases[] = {
      {"  abc;x", true, "abc", ";x"},
      {"(c) \"a b(c)\" rest", true, "a b(c)", " rest"},
      {"\"\"x", true, "", "x"},
      {"\"open", false, "", ""},
      {"(open", false, "", ""},
      {";", false, "", ""},
      {"", false, "", ""},
      {"a\\b", true, "a", "\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string buf(c.in);
    char* cursor = &buf[0];
    char out[MIMEHeader::kMaxToken + 1] = {};
    ASSERT_EQ(MIMEHeader::getTextID(cursor, out), c.ok);
    if (c.ok) {
      EXPECT_STREQ(out, c.out);
      EXPECT_STREQ(cursor, c.rest);
    }
  }
  std::string open = " (never closed";
  char* cursor = &open[0];
  EXPECT_FALSE(MIMEHeader::acceptSpace(cursor));
  EXPECT_EQ(cursor, nullptr);
  std::string fine = " (a)\t(b) x";
  cursor = &fine[0];
  EXPECT_TRUE(MIMEHeader::acceptSpace(cursor));
  EXPECT_STREQ(cursor, "x");
}

// ---------------------------------------------------------------------------
// Parameter lookup and rewrite

struct ParserFixture {
  MIMEHeaderParser parser;
  bool load(const std::string& text)
  {
    TextFile in(text);
    in.set_pos(static_cast<std::int64_t>(text.size()));  // parse rewinds
    return parser.parse(in);
  }
  std::string written()
  {
    MemFile out;
    EXPECT_TRUE(parser.writeParsed(out));
    return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
  }
};

TEST(MimeHeaderParser, LookupOffsets)
{
  struct Case {
    const char* what;
    std::string text;
    const char* parameter;
    int rc;
    long offset;  // -1 absent; else where the value starts in the text
  };
  const std::string folded = "MIME-Version: 1.0\r\nContent-Type: multipart/signed;\r\n\tmicalg=\r\n sha1\r\n\r\n";
  const Case cases[] = {
      {"plain", "Content-Type: multipart/signed; micalg=sha1\r\n\r\n", "micalg", 0, 39},
      {"quoted: at the opening quote", "Content-Type: multipart/signed; MICALG=\"sha1\"\r\n\r\n", "micalg", 0, 39},
      {"across folds, counted as stored", folded, "micalg", 0, static_cast<long>(folded.find("sha1"))},
      {"absent", "Content-Type: text/plain\r\n\r\n", "micalg", 0, -1},
      {"a field line without colon fails the lookup", "Content-Type: text/plain\r\nno colon\r\n\r\n", "micalg",
       106, -1},
      {"a bare LF reads as CR LF", "X: 1\nContent-Type: text/plain; a=b\n\n", "a", 0, 33},
      {"a lone CR", "Content-Type: text/plain\rX\r\n\r\n", "a", 106, -1},
      {"no empty line", "Content-Type: text/plain; a=b\r\n", "a", 4, -1},
      {"a line above 50,000 characters",
       "Content-Type: text/plain; a=b; c=" + std::string(50000, 'x') + "\r\n\r\n", "a", 105, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MIMEHeader h;
    TextFile in(c.text);
    long offset = 12345;
    EXPECT_EQ(MIMEHeaderParser::findContentTypeParameterInFile(h, in, c.parameter, offset), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(offset, c.offset);
    }
  }
  MIMEHeader h;
  long offset = 0;
  EXPECT_THROW(MIMEHeaderParser::findContentTypeParameterInLine(h, nullptr, "micalg", offset), ZirizException);
  try {
    MIMEHeaderParser::findContentTypeParameterInLine(h, "Content-Type: text/plain", nullptr, offset);
    ADD_FAILURE() << "no exception";
  } catch (const ZirizException& e) {
    EXPECT_NE(std::string(e.what()).find("Assertion lineBuf != NULL && parameterName != NULL failed in "
                                          "src/mime/mimeheaderparser.cpp"),
              std::string::npos)
        << e.what();
  }
}

TEST(MimeHeaderParser, ReadAndReplace)
{
  struct Case {
    const char* what;
    std::string text;
    const char* parameter;
    const char* oldValue;  // null: the read fails
    const char* newValue;
    const char* result;    // null: the replacement is refused and the copy unchanged
  };
  const Case cases[] = {
      {"unquoted value becomes a quoted list",
       "MIME-Version: 1.0\r\nContent-Type: multipart/signed; micalg=sha256; boundary=\"b\"\r\n\r\nbody",
       "micalg", "sha256", "sha512,sha256",
       "MIME-Version: 1.0\r\nContent-Type: multipart/signed; micalg=\"sha512,sha256\"; boundary=\"b\"\r\n\r\nbody"},
      {"quoted value keeps its quotes", "Content-Type: multipart/signed; micalg=\"sha-256\"\r\n\r\n", "micalg",
       "sha-256", "sha512,sha-256", "Content-Type: multipart/signed; micalg=\"sha512,sha-256\"\r\n\r\n"},
      {"a token stays bare", "Content-Type: multipart/signed; boundary=abc; micalg=sha1\r\n\r\n", "boundary", "abc",
       "xyz", "Content-Type: multipart/signed; boundary=xyz; micalg=sha1\r\n\r\n"},
      {"the first item of a bare list", "Content-Type: multipart/signed; micalg=sha256,sha1\r\n\r\n", "micalg",
       "sha256", "sha512,sha256", "Content-Type: multipart/signed; micalg=\"sha512,sha256\",sha1\r\n\r\n"},
      {"a value after a fold, bare LF kept as stored", "Content-Type: multipart/signed;\n micalg=sha1\n\n", "micalg",
       "sha1", "sha256,sha1", "Content-Type: multipart/signed;\n micalg=\"sha256,sha1\"\n\n"},
      {"a quoted value folded inside", "Content-Type: multipart/signed; boundary=\"ab\r\n cd\"\r\n\r\n", "boundary",
       "abcd", "q", "Content-Type: multipart/signed; boundary=\"q\"\r\n\r\n"},
      {"a value with a quote cannot be written", "Content-Type: text/plain; a=b\r\n\r\n", "a", "b", "x\"y", nullptr},
      {"a value with a line end cannot be written", "Content-Type: text/plain; a=b\r\n\r\n", "a", "b",
       "x\r\nBcc: y", nullptr},
      {"a value above 100 characters cannot be written", "Content-Type: text/plain; a=b\r\n\r\n", "a", "b",
       "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789x",
       nullptr},
      {"a missing parameter", "Content-Type: text/plain\r\n\r\n", "micalg", nullptr, "sha1", nullptr},
      {"a header that does not read", "Content-Type: application/pdf; micalg=sha1\r\n\r\n", "micalg", nullptr,
       "sha1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParserFixture f;
    ASSERT_TRUE(f.load(c.text));
    std::string value;
    ASSERT_EQ(f.parser.getContentTypeParameterValue(c.parameter, value), c.oldValue != nullptr);
    if (c.oldValue != nullptr) {
      EXPECT_EQ(value, c.oldValue);
    }
    EXPECT_EQ(f.parser.setContentTypeParameterValue(c.parameter, c.newValue), c.result != nullptr);
    EXPECT_EQ(f.written(), c.result != nullptr ? std::string(c.result) : c.text);
    if (c.result != nullptr) {
      ASSERT_TRUE(f.parser.getContentTypeParameterValue(c.parameter, value));
      EXPECT_EQ(value, c.newValue);
    }
  }
}

TEST(MimeHeaderParser, RewrittenMicalgReadsBack)
{
  // What the reader interprets after the rewrite: both algorithms.
  ParserFixture f;
  ASSERT_TRUE(f.load("Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256;"
                     " boundary=\"----X\"\r\n\r\n"));
  std::string old;
  ASSERT_TRUE(f.parser.getContentTypeParameterValue("micalg", old));
  ASSERT_TRUE(f.parser.setContentTypeParameterValue("micalg", ("sha512," + old).c_str()));
  const Fields r = readWhole(f.written());
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.micalgs, (std::list<LvHashAlgo>{LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA512}));
  EXPECT_EQ(r.boundary, "----X");
  EXPECT_EQ(r.protocol, 1);
}

TEST(MimeHeaderParser, StreamFailures)
{
  MIMEHeaderParser p;
  FailingFile failing;
  EXPECT_FALSE(p.parse(failing));
  std::string v;
  EXPECT_FALSE(p.getContentTypeParameterValue("micalg", v));  // nothing parsed
  EXPECT_FALSE(p.setContentTypeParameterValue("micalg", "sha1"));
  ParserFixture f;
  ASSERT_TRUE(f.load("Content-Type: text/plain; a=b\r\n\r\n"));
  EXPECT_FALSE(f.parser.writeParsed(failing));
}

// ---------------------------------------------------------------------------
// Real messages against Python's email package

std::string pkitsDir()
{
  const char* env = std::getenv("PKITS_SMIME_DIR");
  if (env != nullptr && *env != '\0')
    return env;
  return "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/smime";
}

// The header of the message and of each part of a multipart body, as Python
// reads them: type, boundary, micalg, protocol, name, filename,
// transfer encoding, disposition; one line each, tab-separated.
const char kOracle[] = R"PY(
import email, email.policy, sys
def show(m):
    p = m.get_params() or []
    d = dict((k.lower(), v) for k, v in p[1:])
    print('\t'.join([m.get_content_type(), d.get('boundary', ''), d.get('micalg', ''), d.get('protocol', ''),
                     d.get('name', ''), m.get_param('filename', '', 'content-disposition') or '',
                     (m.get('content-transfer-encoding') or '').strip().lower(),
                     (m.get_content_disposition() or '')]))
for path in sys.argv[1:]:
    m = email.message_from_binary_file(open(path, 'rb'), policy=email.policy.compat32)
    print('#' + path)
    show(m)
    if m.is_multipart():
        for part in m.get_payload():
            show(part)
)PY";

std::string typeName(const MIMEHeader& h)
{
  static const char* media[] = {"", "text", "image", "audio", "video", "application", "message", "multipart"};
  static const std::map<std::pair<int, int>, std::string> subs = {
      {{1, 1}, "plain"}, {{1, 2}, "html"}, {{5, 3}, "octet-stream"}, {{5, 4}, "pkcs7-mime"},
      {{5, 5}, "pkcs7-signature"}, {{7, 6}, "signed"}, {{7, 7}, "mixed"}};
  const auto it = subs.find({h.mediaType, h.subtype});
  return std::string(media[h.mediaType]) + "/" + (it != subs.end() ? it->second : "?");
}

std::string micalgText(const std::list<LvHashAlgo>& l)
{
  std::string s;
  for (LvHashAlgo a : l)
    s += std::to_string(a) + ",";
  return s;
}

TEST(MimeHeaderOracle, PkitsMessagesAgreeWithPython)
{
  namespace fs = std::filesystem;
  const std::string dir = pkitsDir();
  SUITE_NEED_PATH(dir, "python3-cryptography-vectors");
  SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".eml")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  suitetest::ScratchDir scratch;
  suitetest::writeFile(scratch.file("oracle.py"), std::string(kOracle));
  std::string cmd = "/usr/bin/python3 '" + scratch.file("oracle.py") + "'";
  for (const std::string& f : files)
    cmd += " '" + f + "'";
  int status = 0;
  const std::string out = suitetest::runCommand(cmd, &status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_FALSE(out.empty());

  std::map<std::string, std::vector<std::string>> expected;
  {
    std::istringstream is(out);
    std::string line, current;
    while (std::getline(is, line)) {
      if (!line.empty() && line[0] == '#')
        current = line.substr(1);
      else
        expected[current].push_back(line);
    }
  }

  static const char* encodings[] = {"", "7bit", "8bit", "binary", "quoted-printable", "ietf-token", "x-token",
                                    "base64"};
  static const char* dispositions[] = {"", "attachment", "inline"};
  std::size_t parts = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string msg = suitetest::readFile<std::string>(file);
    const std::vector<std::string>& want = expected[file];
    ASSERT_FALSE(want.empty());
    // The message header, then each part's header after its delimiter line.
    std::vector<std::size_t> starts = {0};
    MIMEHeader top;
    {
      TextFile in(msg);
      ASSERT_EQ(top.doData(in), mime::MIME_OK);
    }
    if (top.boundaryLength > 0) {
      const std::string delim = "\n--" + std::string(top.boundary) + "\n";
      for (std::size_t p = msg.find(delim); p != std::string::npos; p = msg.find(delim, p + 1))
        starts.push_back(p + delim.size());
    }
    ASSERT_EQ(starts.size(), want.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      MIMEHeader h;
      TextFile in(msg);
      in.set_pos(static_cast<std::int64_t>(starts[i]));
      ASSERT_EQ(h.doData(in), mime::MIME_OK) << "part " << i;
      std::vector<std::string> col;
      std::stringstream ss(want[i]);
      std::string item;
      while (std::getline(ss, item, '\t'))
        col.push_back(item);
      col.resize(8);
      EXPECT_EQ(typeName(h), col[0]);
      EXPECT_EQ(std::string(h.boundary), col[1]);
      MIMEHeader fromPython;
      const std::string synth = "Content-Type: multipart/signed; micalg=\"" + col[2] + "\"\r\n\r\n";
      TextFile sin(synth);
      ASSERT_EQ(fromPython.doData(sin), mime::MIME_OK);
      EXPECT_EQ(micalgText(h.micalgs), micalgText(fromPython.micalgs));
      EXPECT_EQ(h.signatureProtocol,
                col[3] == "application/pkcs7-signature" || col[3] == "application/x-pkcs7-signature" ? 1 : 0);
      EXPECT_EQ(std::string(h.name), col[4]);
      EXPECT_EQ(std::string(h.filename), col[5]);
      EXPECT_EQ(encodings[h.transferEncoding], col[6]);
      EXPECT_EQ(dispositions[h.disposition], col[7]);
      ++parts;
    }
  }
  EXPECT_GT(parts, files.size());
}

// ---------------------------------------------------------------------------
// Quoted-printable

std::string decodeQp(const std::string& text, const std::vector<std::size_t>& cuts, int& rc)
{
  DecodeQuotedPrintable d;
  MemFile out;
  std::size_t from = 0;
  rc = mime::MIME_NEED_MORE;
  std::vector<std::size_t> ends(cuts);
  ends.push_back(text.size());
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const std::string piece = text.substr(from, ends[k] - from);
    TextFile in(piece);
    rc = d.doData(in, k + 1 == ends.size(), out);
    from = ends[k];
    if (rc != mime::MIME_NEED_MORE && k + 1 < ends.size())
      break;
  }
  return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

struct QpCase {
  const char* what;
  std::string in;
  int rc;
  std::string out;  // when rc is 0
};

const std::vector<QpCase>& qpCases()
{
  static const std::vector<QpCase> cases = {
      {"=3D is an equals sign", "a=3Db\r\n", 0, "a=b\r\n"},
      {"lower-case hex is refused", "a=3db\r\n", 107, ""},
      {"soft line break", "abc=\r\ndef\r\n", 0, "abcdef\r\n"},
      {"trailing white space removed", "abc  \r\n", 0, "abc\r\n"},
      {"white space before a soft break", "abc= \t\r\nx", 0, "abcx"},
      {"a line of white space", " \t \r\n", 0, "\r\n"},
      {"bytes above 127 by escape", "=C3=A9=00=FF\r\n", 0, std::string("\xC3\xA9\x00\xFF\r\n", 6)},
      {"unfinished last line", "abc\r\nxyz", 0, "abc\r\nxyz"},
      {"unfinished last line with soft break", "abc=", 107, ""},
      {"escape cut short", "ab=4\r\n", 107, ""},
      {"escape cut short at the end", "ab=4", 107, ""},
      {"invalid digit", "=G0\r\n", 107, ""},
      {"a bare LF", "abc\ndef\r\n", 107, ""},
      {"a CR without LF", "abc\rdef\r\n", 107, ""},
      {"a pending CR at the end", "abc\r", 107, ""},
      {"a control byte", std::string("a\x01") + "\r\n", 107, ""},
      {"an 8-bit byte", "a\xE9\r\n", 107, ""},
      {"76 characters", std::string(76, 'x') + "\r\n", 0, std::string(76, 'x') + "\r\n"},
      {"77 characters", std::string(77, 'x') + "\r\n", 107, ""},
      {"empty input", "", 0, ""},
      {"tabs stand for themselves", "a\tb\r\n", 0, "a\tb\r\n"},
  };
  return cases;
}

TEST(QuotedPrintable, Cases)
{
  for (const QpCase& c : qpCases()) {
    SCOPED_TRACE(c.what);
    int rc = -1;
    const std::string out = decodeQp(c.in, {}, rc);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(QuotedPrintable, SplitAtEveryPointAsWhole)
{
  for (const QpCase& c : qpCases()) {
    SCOPED_TRACE(c.what);
    int whole = -1;
    const std::string expected = decodeQp(c.in, {}, whole);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      int rc = -1;
      const std::string out = decodeQp(c.in, {cut}, rc);
      ASSERT_EQ(rc, whole) << "cut at " << cut;
      if (rc == 0) {
        ASSERT_EQ(out, expected) << "cut at " << cut;
      }
    }
  }
}

TEST(QuotedPrintable, AgreesWithPythonQuopri)
{
  // Python's encoder output for bytes of every value decodes to those bytes.
  std::string data;
  for (int i = 0; i < 256; ++i)
    data.push_back(static_cast<char>(i));
  data += "line one\r\nline two with trailing space \r\n" + std::string(200, 'L') + "\r\n";
  SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
  suitetest::ScratchDir scratch;
  suitetest::writeFile(scratch.file("in.bin"), data);
  int status = 0;
  // binascii.b2a_qp with istext=False escapes CR and LF; the text lines are
  // encoded one by one so that CR LF stays a line break.
  const std::string cmd = "/usr/bin/python3 -c \"import binascii,sys; d=open(sys.argv[1],'rb').read(); "
                          "sys.stdout.buffer.write(b'\\r\\n'.join(binascii.b2a_qp(l, quotetabs=True, istext=False)"
                          ".replace(b'\\n', b'\\r\\n') for l in d.split(b'\\r\\n')))\" '" +
                          scratch.file("in.bin") + "'";
  const std::string encoded = suitetest::runCommand(cmd, &status);
  ASSERT_EQ(status, 0) << encoded;
  ASSERT_FALSE(encoded.empty());
  int rc = -1;
  EXPECT_EQ(decodeQp(encoded, {}, rc), data);
  EXPECT_EQ(rc, 0);
}

TEST(QuotedPrintable, CleanDropsTheUnfinishedLine)
{
  DecodeQuotedPrintable d;
  MemFile out;
  TextFile first("abc=");
  ASSERT_EQ(d.doData(first, false, out), mime::MIME_NEED_MORE);
  d.clean();
  TextFile second("xyz\r\n");
  ASSERT_EQ(d.doData(second, true, out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len)), "xyz\r\n");
  FailingFile failing;
  EXPECT_EQ(d.doData(failing, true, out), mime::MIME_ERR_READ);
  TextFile line("x\r\n");
  EXPECT_EQ(d.doData(line, true, failing), mime::MIME_ERR_WRITE);
}

// ---------------------------------------------------------------------------
// Result mapping

TEST(MimeErrorMapping, Table)
{
  struct Case {
    int code, result, kind;
  };
  const Case cases[] = {
      {0, 0, 0},     {1, 0, 1},     {2, 0, 2},     {3, 0, 3},     {4, 0, 0},     {5, 89, 0},   {99, 89, 0},
      {100, 94, 0},  {101, 59, 0},  {102, 59, 0},  {103, 62, 0},  {104, 89, 0},  {105, 89, 0}, {106, 89, 0},
      {107, 89, 0},  {108, 100, 0}, {109, 89, 0},  {111, 89, 0},  {112, 92, 0},  {113, 89, 0}, {-1, 89, 0},
  };
  for (const Case& c : cases) {
    int kind = 77;
    EXPECT_EQ(mime::mimeErrToMrvErr(kind, c.code), c.result) << c.code;
    EXPECT_EQ(kind, c.kind) << c.code;
  }
}

}  // namespace
