// The S/MIME header writer: the frames it writes around CMS data made by
// openssl are read back by openssl smime; boundaries, micalg lists, the
// inner headers' buffer rules and write failures.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/mime/writesmimeheader.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

std::string textOf(const MemFile& m)
{
  return m.len > 0 ? std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len)) : "";
}

bool isBoundary(const std::string& b)
{
  if (b.size() != 40 || b.compare(0, 2, "--") != 0)
    return false;
  for (std::size_t i = 2; i < b.size(); ++i)
    if (b[i] < 'A' || b[i] > 'Z')
      return false;
  return true;
}

// Base64 of `data` in lines of 64 characters ending in CR LF.
std::string base64Lines(const Bytes& data)
{
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string flat;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned v = data[i] << 16;
    if (i + 1 < data.size())
      v |= data[i + 1] << 8;
    if (i + 2 < data.size())
      v |= data[i + 2];
    flat += a[(v >> 18) & 63];
    flat += a[(v >> 12) & 63];
    flat += i + 1 < data.size() ? a[(v >> 6) & 63] : '=';
    flat += i + 2 < data.size() ? a[v & 63] : '=';
  }
  std::string out;
  for (std::size_t i = 0; i < flat.size(); i += 64)
    out += flat.substr(i, 64) + "\r\n";
  return out;
}

class HeaderWriterOpenssl : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir;
    ok_ = suitetest::run(*dir_,
                         "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=writer -days 30 "
                         "-out c.pem");
  }
  static void TearDownTestSuite()
  {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  static std::string file(const std::string& n) { return dir_->file(n); }
  static bool openssl(const std::string& cmd) { return suitetest::run(*dir_, cmd); }

  static inline suitetest::ScratchDir* dir_ = nullptr;
  static inline bool ok_ = false;
};

}  // namespace

// A multipart/signed frame around a detached signature of openssl, with a
// micalg list and both transfer encodings of the signature part wording:
// openssl smime -verify accepts the message and hands back the signed part.
TEST_F(HeaderWriterOpenssl, MultipartFramePassesOpensslVerify)
{
  const std::string part = "Content-Type: text/plain\r\n\r\nsigned text\r\nsecond line\r\n";
  suitetest::writeFile(file("part.txt"), part);
  ASSERT_TRUE(openssl("openssl cms -sign -binary -md sha256 -in part.txt -signer c.pem -inkey k.pem -outform DER "
                      "-out sig.der"));
  const Bytes sig = suitetest::readFile(file("sig.der"));
  SMIMEHeaderWriter w;
  MemFile out;
  ASSERT_EQ(0, w.writeSignMultiPartMIMEHeader(&out, {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1}));
  ASSERT_EQ(0, out.write(part.size(), part.data()));
  ASSERT_EQ(0, w.writeSignMIMESignature(&out, 1));
  const std::string b64 = base64Lines(sig);
  ASSERT_EQ(0, out.write(b64.size(), b64.data()));
  ASSERT_EQ(0, w.writeSignMIMEendboundary(&out));
  const std::string msg = textOf(out);
  EXPECT_NE(std::string::npos, msg.find("micalg=sha-256,sha-1;\r\n\tprotocol=\"application/x-pkcs7-signature\";"));
  suitetest::writeFile(file("m.eml"), msg);
  ASSERT_TRUE(openssl("openssl smime -verify -in m.eml -CAfile c.pem -out inner.txt")) << msg;
  EXPECT_EQ(part, suitetest::readFile<std::string>(file("inner.txt")));

  // Every delimiter line repeats the one boundary: four hyphens and the
  // 38 letters, the last one closed by two more hyphens.
  const std::string b(w.boundary, static_cast<std::size_t>(w.boundaryLength));
  EXPECT_TRUE(isBoundary(b)) << b;
  EXPECT_NE(std::string::npos, msg.find("boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" + part));
  EXPECT_NE(std::string::npos, msg.find(part + "\r\n--" + b + "\r\nContent-Type: application/x-pkcs7-signature"));
  EXPECT_EQ(msg.size() - b.size() - 8, msg.rfind("\r\n--" + b + "--\r\n"));
}

// The single-part forms: an encapsulating signature and an enveloped
// message of openssl in the frames, Base64 and binary.
TEST_F(HeaderWriterOpenssl, SinglePartFramesPassOpenssl)
{
  suitetest::writeFile(file("plain.txt"), std::string("Content-Type: text/plain\r\n\r\nsingle part body\r\n"));
  ASSERT_TRUE(openssl("openssl cms -sign -nodetach -binary -in plain.txt -signer c.pem -inkey k.pem -outform DER "
                      "-out signed.der"));
  ASSERT_TRUE(openssl("openssl cms -encrypt -aes256 -binary -in plain.txt -outform DER -out env.der c.pem"));
  struct Case {
    const char* name;
    bool enveloped;
    int base64;
  } cases[] = {
      {"signed, base64", false, 1},
      {"signed, binary", false, 0},
      {"enveloped, base64", true, 1},
      {"enveloped, binary", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SMIMEHeaderWriter w;
    MemFile out;
    ASSERT_EQ(0, c.enveloped ? w.writeEncMIMEHeader(&out, c.base64) : w.writeSignSinglePartMIMEHeader(&out, c.base64));
    const std::string header = textOf(out);
    EXPECT_EQ(std::string(c.enveloped ? "enveloped" : "signed") + "-data",
              header.substr(header.find("smime-type=") + 11, c.enveloped ? 14 : 11));
    EXPECT_EQ((c.enveloped ? 137u : 134u) + 6u + 61u, header.size());
    const Bytes der = suitetest::readFile(file(c.enveloped ? "env.der" : "signed.der"));
    const std::string body = c.base64 ? base64Lines(der) : std::string(der.begin(), der.end());
    ASSERT_EQ(0, out.write(body.size(), body.data()));
    suitetest::writeFile(file("s.eml"), textOf(out));
    if (c.base64) {
      EXPECT_TRUE(openssl(c.enveloped ? "openssl smime -decrypt -in s.eml -recip c.pem -inkey k.pem -out o.txt"
                                      : "openssl smime -verify -in s.eml -CAfile c.pem -out o.txt"));
    } else {
      // openssl smime reads only Base64 bodies; the binary frame is read
      // through its MIME parser as DER after the header.
      EXPECT_TRUE(openssl(std::string("tail -c ") + std::to_string(der.size()) + " s.eml > d.der && " +
                          (c.enveloped ? "openssl cms -decrypt -inform DER -in d.der -recip c.pem -inkey k.pem -out o.txt"
                                       : "openssl cms -verify -inform DER -in d.der -CAfile c.pem -out o.txt")));
      EXPECT_EQ(0u, textOf(out).find(header));
      EXPECT_NE(std::string::npos, header.find("Content-Transfer-Encoding: binary\r\n"));
    }
    EXPECT_NE(std::string::npos, suitetest::readFile<std::string>(file("o.txt")).find("single part body"));
  }
}

// Boundaries are drawn from the generator: distinct across writers and
// across the messages of one writer made in the same second, as a message
// nested in another's signed part needs.
TEST(HeaderWriter, BoundariesAreFreshAndWellFormed)
{
  std::set<std::string> seen;
  SMIMEHeaderWriter outer;
  for (int i = 0; i < 200; ++i) {
    SMIMEHeaderWriter inner;
    for (SMIMEHeaderWriter* w : {&outer, &inner}) {
      MemFile out;
      ASSERT_EQ(0, w->writeSignMultiPartMIMEHeader(&out, {LV_HASH_DHF_ALGO_SHA256}));
      ASSERT_EQ(40, w->boundaryLength);
      const std::string b(w->boundary, 40);
      EXPECT_TRUE(isBoundary(b)) << b;
      EXPECT_EQ('\0', w->boundary[40]);
      EXPECT_TRUE(seen.insert(b).second) << b;
    }
  }
  // Every letter turns up: the draw is not stuck on part of the alphabet.
  std::set<char> letters;
  for (const std::string& b : seen)
    letters.insert(b.begin() + 2, b.end());
  EXPECT_EQ(26u, letters.size());
  outer.clean();
  EXPECT_EQ(0, outer.boundaryLength);
  EXPECT_EQ('\0', outer.boundary[0]);
}

TEST(HeaderWriter, MicalgParameter)
{
  struct Case {
    std::list<LvHashAlgo> list;
    const char* parameter;
  } cases[] = {
      {{LV_HASH_DHF_ALGO_SHA256}, "micalg=sha-256;"},
      {{LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256}, "micalg=sha-256,sha-1;"},
      {{LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA256}, "micalg=sha-512,sha-256;"},
      {{LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA224, LV_HASH_DHF_ALGO_SHA384, LV_HASH_DHF_ALGO_RIPEMD128,
        LV_HASH_DHF_ALGO_RIPEMD160, LV_HASH_DHF_ALGO_MD5},
       "micalg=sha-1,sha-224,sha-384,ripemd128,ripemd160,md5;"},
      {{LV_HASH_DHF_ALGO_SHA3_224, LV_HASH_DHF_ALGO_SHA3_256, LV_HASH_DHF_ALGO_SHA3_384, LV_HASH_DHF_ALGO_SHA3_512},
       "micalg=sha3_224,sha3_256,sha3_384,sha3_512;"},
  };
  for (const Case& c : cases) {
    SMIMEHeaderWriter w;
    MemFile out;
    ASSERT_EQ(0, w.writeSignMultiPartMIMEHeader(&out, c.list));
    const std::string expected = std::string("MIME-Version: 1.0\r\nContent-Type: multipart/signed; ") + c.parameter +
                                 "\r\n\tprotocol=\"application/x-pkcs7-signature\";\r\n\tboundary=\"";
    EXPECT_EQ(0u, textOf(out).find(expected)) << textOf(out);
  }
  // A hash without a micalg name is an internal error, and nothing is written.
  SMIMEHeaderWriter w;
  MemFile out;
  EXPECT_THROW(w.writeSignMultiPartMIMEHeader(&out, {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_GHASH128}),
               ZirizException);
  EXPECT_EQ(0, out.len);
}

// The inner headers go into the caller's buffer only when they fit, and
// only once per message.
TEST(HeaderWriter, InnerHeaderBufferRules)
{
  struct Case {
    const char* what;
    bool attach;
    const char* name;
    int capacity;
    int rc;
    int size;  // after the call
  } cases[] = {
      {"note, exact fit", false, nullptr, 83, 0, 83},
      {"note, one short", false, nullptr, 82, 120, 82},
      {"attachment a.txt, exact fit", true, "a.txt", 146, 0, 146},
      {"attachment a.txt, one short", true, "a.txt", 145, 120, 145},
      {"attachment without a name", true, nullptr, 136, 0, 136},
      {"attachment, room to spare", true, "report.pdf", 4096, 0, 156},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SMIMEHeaderWriter w;
    std::vector<char> buf(static_cast<std::size_t>(c.capacity) + 1, '#');
    int size = c.capacity;
    EXPECT_EQ(c.rc, c.attach ? w.writeMIMEAttachHeader(buf.data(), size, 1, c.name)
                             : w.writeMIMENoteHeader(buf.data(), size));
    EXPECT_EQ(c.size, size);
    EXPECT_EQ('#', buf[static_cast<std::size_t>(c.capacity)]);
    EXPECT_EQ(c.rc == 0, w.innerHeaderWritten);
    if (c.rc != 0)
      continue;
    const std::string h(buf.data(), static_cast<std::size_t>(size));
    EXPECT_EQ(size - 4, static_cast<int>(h.find("\r\n\r\n")));
    // A second call writes nothing, whatever it is given.
    int again = 10;
    EXPECT_EQ(0, w.writeMIMENoteHeader(buf.data(), again));
    EXPECT_EQ(10, again);
    EXPECT_EQ(0, w.writeMIMEAttachHeader(buf.data(), again, 0, "x"));
    w.clean();
    EXPECT_FALSE(w.innerHeaderWritten);
  }
  SMIMEHeaderWriter w;
  char buf[400];
  int size = sizeof buf;
  ASSERT_EQ(0, w.writeMIMEAttachHeader(buf, size, 0, "a.txt"));
  EXPECT_EQ("Content-Type: application/octet-stream;\r\n\tname=\"a.txt\"\r\nContent-Transfer-Encoding: binary\r\n"
            "Content-Disposition: attachment;\r\n\tfilename=\"a.txt\"\r\n\r\n",
            std::string(buf, static_cast<std::size_t>(size)));
}

// A name that would break out of its quoted parameter (quotes, line
// breaks, backslashes) loses those characters; an overlong one is cut.
TEST(HeaderWriter, AttachmentNameCannotInjectFields)
{
  struct Case {
    std::string name;
    std::string kept;
  } cases[] = {
      {"a\"b\r\nX-Injected: 1.txt", "abX-Injected: 1.txt"},
      {"back\\slash\ttab.bin", "backslashtab.bin"},
      {std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const Case& c : cases) {
    SMIMEHeaderWriter w;
    std::vector<char> buf(2000);
    int size = static_cast<int>(buf.size());
    ASSERT_EQ(0, w.writeMIMEAttachHeader(buf.data(), size, 1, c.name.c_str()));
    const std::string h(buf.data(), static_cast<std::size_t>(size));
    EXPECT_EQ(136 + 2 * static_cast<int>(c.kept.size()), size);
    EXPECT_NE(std::string::npos, h.find("filename=\"" + c.kept + "\"\r\n\r\n"));
    // Exactly the writer's own five header lines and the blank line.
    int lines = 0;
    for (std::size_t p = h.find("\r\n"); p != std::string::npos; p = h.find("\r\n", p + 2))
      ++lines;
    EXPECT_EQ(6, lines);
  }
}

// A full output gives 62 from every writer, at any point of its writes.
TEST(HeaderWriter, WriteFailuresGive62)
{
  for (long room : {0L, 5L, 60L, 150L}) {
    SCOPED_TRACE(room);
    std::vector<char> space(static_cast<std::size_t>(room) + 1);
    SMIMEHeaderWriter w;
    {
      ZUDAVARUVO::DetachedMemFile out(space.data(), room);
      EXPECT_EQ(62, w.writeEncMIMEHeader(&out, 1));
    }
    {
      ZUDAVARUVO::DetachedMemFile out(space.data(), room);
      EXPECT_EQ(62, w.writeSignSinglePartMIMEHeader(&out, 0));
    }
    {
      ZUDAVARUVO::DetachedMemFile out(space.data(), room);
      EXPECT_EQ(62, w.writeSignMultiPartMIMEHeader(&out, {LV_HASH_DHF_ALGO_SHA256}));
    }
    if (room < 48) {
      ZUDAVARUVO::DetachedMemFile out(space.data(), room);
      EXPECT_EQ(62, w.writeSignMIMEendboundary(&out));
    }
    {
      ZUDAVARUVO::DetachedMemFile out(space.data(), room);
      EXPECT_EQ(62, w.writeSignMIMESignature(&out, 1));
    }
  }
  SMIMEHeaderWriter w;
  EXPECT_EQ(62, w.writeEncMIMEHeader(nullptr, 1));
}
