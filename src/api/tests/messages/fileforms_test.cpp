// Format detection over inputs the openssl command line writes (S/MIME, CMS
// in DER and Base64, bare and wrapped) and crafted ones (RFC 1421, PDF, XML,
// zip, other content types, hostile SEQUENCE headers); the run of a file or
// memory form around its core; the key-session table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "libut/Base64File.h"
#include "libut/MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/zirizbuffer.h"
#include "suite_cli.h"

namespace {

std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Messages made once by the openssl command line.
class Messages {
public:
  Messages()
  {
    const char* commands[] = {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=detect -days 30 -out c.pem",
        "printf 'Content-Type: text/plain\\r\\n\\r\\nhello detection\\r\\n' > msg.txt",
        "openssl cms -sign -binary -in msg.txt -signer c.pem -inkey k.pem -nodetach -outform DER -out signed.der",
        "openssl cms -encrypt -binary -aes256 -in msg.txt -outform DER -out env.der c.pem",
        "openssl smime -sign -in msg.txt -signer c.pem -inkey k.pem -out multipart.eml",
        "openssl cms -sign -in msg.txt -signer c.pem -inkey k.pem -nodetach -outform SMIME -out opaque.eml",
        "openssl cms -data_create -binary -in c.pem -outform DER -out data.der",
        "openssl base64 -in signed.der -out signed.b64",
        "openssl base64 -in env.der -out env.b64",
    };
    for (const char* c : commands) {
      std::string out;
      if (!suitetest::run(dir, c, out)) {
        failed = std::string(c) + "\n" + out;
        return;
      }
    }
  }
  std::string read(const char* name) const { return suitetest::readFile<std::string>(dir.file(name)); }

  suitetest::ScratchDir dir;
  std::string failed;
};

Messages& messages()
{
  static Messages m;
  return m;
}

// The SignedData inside a DER ContentInfo, without the wrapping.
std::string bareContent(const std::string& der)
{
  std::size_t pos = 1;
  auto skipLength = [&]() {
    const unsigned char b = static_cast<unsigned char>(der[pos++]);
    if (b >= 0x80)
      pos += b & 0x7F;
  };
  skipLength();                                        // ContentInfo
  pos += 2 + static_cast<unsigned char>(der[pos + 1]);  // contentType
  ++pos;                                               // [0]
  skipLength();
  return der.substr(pos);
}

struct Detected {
  int rc = -100;
  SignatureFileFormat format = SIG_UNKNOWN;
  bool isBase64 = false;
  std::int64_t posAfter = -1;
};

Detected detect(const std::string& bytes, std::int64_t start = 0)
{
  Detected d;
  MemFile in(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), 0, 0);
  EXPECT_EQ(0, in.set_pos(start));
  d.rc = getSignatureFormat(&in, &d.format, d.isBase64);
  d.posAfter = in.get_pos();
  return d;
}

std::string rfc1421Message()
{
  return "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n"
         "Proc-Type: 4,MIC-ONLY\r\n"
         "Content-Domain: RFC822\r\n"
         "Originator-ID-Asymmetric:\r\n MAwxCjAIBgNVBAMMAUE=\r\n ,12345\r\n"
         "MIC-Info: RSA-SHA256,RSA,\r\n AAECAwQF\r\n"
         "\r\nSGVsbG8=\r\n"
         "-----END PRIVACY-ENHANCED MESSAGE-----\r\n";
}

// A SEQUENCE whose header is `header`, then the signed-data identifier,
// padded to the size the detection reads.
std::string sequenceWith(const std::string& header)
{
  std::string s = header + std::string("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
  s.resize(kFormatProbeBytes + 20, '\x04');
  return s;
}

TEST(FormatDetection, TellsTheFormatsApart)
{
  Messages& m = messages();
  ASSERT_TRUE(m.failed.empty()) << m.failed;
  const std::string signedDer = m.read("signed.der");
  const std::string shortCms("\x30\x0B\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 13);
  std::string zip("PK\x03\x04", 4);
  zip.resize(300, '\x11');
  std::string hugeHeader("\x30\xFF", 2);
  hugeHeader.resize(kFormatProbeBytes + 40, '\x30');
  const std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n";
  // Base64 in lines of 64 characters, as the decoder of the second pass reads.
  const auto base64Lines = [](const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text, line;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
      if (i + 1 < bytes.size())
        v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size())
        v |= static_cast<unsigned char>(bytes[i + 2]);
      line += digits[v >> 18 & 63];
      line += digits[v >> 12 & 63];
      line += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
      line += i + 2 < bytes.size() ? digits[v & 63] : '=';
      if (line.size() == 64) {
        text += line + "\n";
        line.clear();
      }
    }
    return line.empty() ? text : text + line + "\n";
  };

  struct Case {
    const char* name;
    std::string input;
    int rc;
    SignatureFileFormat format;
    bool isBase64;
  };
  const std::vector<Case> cases = {
      {"S/MIME multipart/signed", m.read("multipart.eml"), 0, SIG_SMIME, false},
      {"S/MIME pkcs7-mime", m.read("opaque.eml"), 0, SIG_SMIME, false},
      {"CMS signed DER", signedDer, 0, SIG_PKCS7_SIGNED_DATA, false},
      {"CMS enveloped DER", m.read("env.der"), 0, SIG_PKCS7_ENVELOPED_DATA, false},
      {"CMS signed Base64", m.read("signed.b64"), 0, SIG_PKCS7_SIGNED_DATA, true},
      {"CMS enveloped Base64", m.read("env.b64"), 0, SIG_PKCS7_ENVELOPED_DATA, true},
      {"long-form SEQUENCE header", sequenceWith(std::string("\x30\x84\x00\x00\x01\x00", 6)), 0,
       SIG_PKCS7_SIGNED_DATA, false},
      // No content type leads a bare SignedData: nothing recognises it.
      {"bare SignedData", bareContent(signedDer), 89, SIG_UNKNOWN, true},
      // Another content type ends the detection at once: no Base64 pass.
      {"ContentInfo of data", m.read("data.der"), 89, SIG_UNKNOWN, false},
      {"CMS shorter than the probe", shortCms, 89, SIG_UNKNOWN, true},
      {"RFC 1421 message", rfc1421Message(), 0, SIG_DUD, false},
      {"zip container", zip, 0, SIG_ASIC, false},
      {"two bytes PK", "PK", 89, SIG_UNKNOWN, true},
      {"PDF document", pdf, 0, SIG_PDF, false},
      {"PDF header after a line break", "\n" + pdf, 0, SIG_PDF, false},
      {"PDF header later in the first line", "junk %PDF-1.4\n", 0, SIG_PDF, false},
      // Text before the header is read the way the PDF reader reads it.
      {"PDF header on the second line", "junk\n%PDF-1.4\n", 0, SIG_PDF, false},
      {"PDF header after lines of text", "line one\r\nline two\n" + pdf, 0, SIG_PDF, false},
      {"PDF header ending the probe", std::string(kPdfProbeBytes - 5, '\n') + pdf, 0, SIG_PDF, false},
      {"PDF header across the probe's end", std::string(kPdfProbeBytes - 4, '-') + pdf, 89, SIG_UNKNOWN, true},
      {"PDF header beyond the probe", std::string(kPdfProbeBytes, '-') + pdf, 89, SIG_UNKNOWN, true},
      {"Base64 of a PDF", base64Lines(pdf), 0, SIG_PDF, true},
      {"XML document", "<?xml version=\"1.0\"?><a>text</a>", 0, SIG_XML, false},
      {"XML without declaration", "<doc xmlns=\"urn:x\"><a/></doc>", 0, SIG_XML, false},
      {"XML cut short", "<?xml version=\"1.0\"?><a><b>text", 0, SIG_XML, false},
      {"XML badly nested", "<a><b></a></b>", 89, SIG_UNKNOWN, true},
      {"plain text", "Dear reader, this is no document.\n", 89, SIG_UNKNOWN, true},
      // A large input without a line break ends the PDF test within its probe.
      {"large input without line breaks", std::string(4 << 20, '#'), 89, SIG_UNKNOWN, true},
      // Length octets that reach past the probe: the header skip stays inside.
      {"SEQUENCE header longer than the probe", hugeHeader, 89, SIG_UNKNOWN, true},
      {"empty input", "", 89, SIG_UNKNOWN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detected d = detect(c.input);
    EXPECT_EQ(c.rc, d.rc);
    if (c.rc == 0) {
      EXPECT_EQ(c.format, d.format);
    }
    EXPECT_EQ(c.isBase64, d.isBase64);
    EXPECT_EQ(0, d.posAfter);
  }
}

// Detection starts where the stream stands and returns it there; Base64
// input is then read by the caller through a decoder of its own.
TEST(FormatDetection, WorksFromThePositionAndLeavesIt)
{
  Messages& m = messages();
  ASSERT_TRUE(m.failed.empty()) << m.failed;
  const std::string prefix = "garbage";
  const std::string der = m.read("signed.der");
  const std::string b64 = m.read("signed.b64");

  Detected d = detect(prefix + der, static_cast<std::int64_t>(prefix.size()));
  EXPECT_EQ(0, d.rc);
  EXPECT_EQ(SIG_PKCS7_SIGNED_DATA, d.format);
  EXPECT_EQ(static_cast<std::int64_t>(prefix.size()), d.posAfter);

  const std::string text = prefix + b64;
  MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0);
  ASSERT_EQ(0, in.set_pos(static_cast<std::int64_t>(prefix.size())));
  SignatureFileFormat format = SIG_UNKNOWN;
  bool isBase64 = false;
  ASSERT_EQ(0, getSignatureFormat(&in, &format, isBase64));
  EXPECT_TRUE(isBase64);
  EXPECT_EQ(SIG_PKCS7_SIGNED_DATA, format);
  ASSERT_EQ(static_cast<std::int64_t>(prefix.size()), in.get_pos());
  Base64File decoder(&in, 64, 0);
  std::string decoded(der.size() + 16, '\0');
  std::uint64_t got = 0;
  ASSERT_EQ(0, decoder.read(decoded.size(), &decoded[0], &got));
  decoded.resize(got);
  EXPECT_EQ(der, decoded);

  bool flag = true;
  EXPECT_EQ(20, getSignatureFormat(nullptr, &format, flag));
  EXPECT_FALSE(flag);
}

// A memory stream that counts the bytes read of it.
class CountingFile : public MemFile {
public:
  explicit CountingFile(const std::string& text)
      : MemFile(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0)
  {
  }
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    std::uint64_t got = 0;
    const short rc = MemFile::read(count, buff, &got);
    bytesRead += got;
    if (readCount != nullptr)
      *readCount = got;
    return rc;
  }
  std::uint64_t bytesRead = 0;
};

// Formats told by their first bytes are decided there: a large PDF or zip
// archive is not read through for an RFC 1421 boundary, and one that holds
// an RFC 1421 message (a content stream, a stored member) stays what it is.
// Text in front of a message keeps it an RFC 1421 message, even text that
// starts like a zip archive's name.
TEST(FormatDetection, FirstBytesDecideBeforeTheWholeInputIsRead)
{
  const std::string message = rfc1421Message();
  std::string bigPdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<</Length 99>>\nstream\n";
  bigPdf += std::string(8 << 20, 'q') + "\n" + message + "endstream\nendobj\n";
  std::string zip("PK\x03\x04\x0A\x00\x00\x00\x00\x00", 10);
  zip += std::string(20, '\0') + "note.pem" + message + std::string(4 << 20, '\x01');
  struct Case {
    const char* name;
    std::string input;
    SignatureFileFormat format;
    std::uint64_t mostRead;  // 0: no bound
  } cases[] = {
      {"PDF holding an RFC 1421 message", bigPdf, SIG_PDF, 64 * 1024},
      {"zip holding an RFC 1421 message", zip, SIG_ASIC, 64 * 1024},
      {"RFC 1421 message after text", "PKI notice\r\nread below\r\n" + message, SIG_DUD, 0},
      // The PDF test takes a first line that holds "%PDF-" for a header line.
      {"RFC 1421 message after a first line naming %PDF-", "see the %PDF- \r\n" + message, SIG_PDF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingFile in(c.input);
    SignatureFileFormat format = SIG_UNKNOWN;
    bool isBase64 = true;
    ASSERT_EQ(0, getSignatureFormat(&in, &format, isBase64));
    EXPECT_EQ(c.format, format);
    EXPECT_FALSE(isBase64);
    EXPECT_EQ(0, in.get_pos());
    if (c.mostRead != 0) {
      EXPECT_LE(in.bytesRead, c.mostRead);
    }
  }
}

// RFC 1421 messages of each processing type and in the shapes the writer
// and other writers give them; a MIC-CLEAR message is none of the supported
// types.
TEST(FormatDetection, Rfc1421Messages)
{
  Messages& m = messages();
  ASSERT_TRUE(m.failed.empty()) << m.failed;
  const std::string pem = m.read("c.pem");
  const std::size_t from = pem.find('\n') + 1;
  std::string certificate;
  for (std::size_t at = from; at < pem.find("-----END");) {
    const std::size_t eol = pem.find('\n', at);
    certificate += " " + pem.substr(at, eol - at) + "\r\n";
    at = eol + 1;
  }
  const std::string begin = "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n";
  const std::string end = "-----END PRIVACY-ENHANCED MESSAGE-----\r\n";
  const std::string signedByCertificate = begin + "Proc-Type: 4,MIC-ONLY\r\nContent-Domain: RFC822\r\n" +
                                          "Originator-Certificate:\r\n" + certificate +
                                          "MIC-Info: RSA-SHA256,RSA,\r\n AAECAwQF\r\n\r\nSGVsbG8=\r\n" + end;
  std::string lineFeeds;
  for (char c : signedByCertificate)
    if (c != '\r')
      lineFeeds += c;
  const std::string encrypted = begin + "Proc-Type: 4,ENCRYPTED\r\nContent-Domain: RFC822\r\n" +
                                "DEK-Info: DES3-EDE-CBC,0123456789ABCDEF\r\n\r\nSGVsbG8=\r\n" + end;
  const std::string binary = begin + "Proc-Type: 4,ENCRYPTED,5\r\nContent-Domain: RFC822\r\n" +
                             "DEK-Info: RIJNDAEL-128-CBC,00112233445566778899AABBCCDDEEFF\r\n\r\n\x01\x02\x03\x04\x05" +
                             "\r\n" + end;
  struct Case {
    const char* name;
    std::string input;
    int rc;
    SignatureFileFormat format;
  } cases[] = {
      {"signed, originator certificate", signedByCertificate, 0, SIG_DUD},
      {"signed, line feeds only", lineFeeds, 0, SIG_DUD},
      {"signed, after mail header lines", "From: a@example.org\r\nSubject: x\r\n\r\n" + signedByCertificate, 0,
       SIG_DUD},
      {"encrypted", encrypted, 0, SIG_DUD},
      {"encrypted, binary body", binary, 0, SIG_DUD},
      {"MIC-CLEAR", begin + "Proc-Type: 4,MIC-CLEAR\r\nContent-Domain: RFC822\r\n\r\nhello\r\n" + end, 89, SIG_UNKNOWN},
      {"boundary not at a line start", " " + signedByCertificate, 89, SIG_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detected d = detect(c.input);
    EXPECT_EQ(c.rc, d.rc);
    EXPECT_EQ(c.format, d.format);
    EXPECT_EQ(0, d.posAfter);
  }
}

// XML whose root element stands beyond the first few hundred bytes: a long
// prolog of comments, processing instructions, white space or a document
// type declaration, a byte order mark, another encoding.
TEST(FormatDetection, XmlWithALongProlog)
{
  const std::string decl = "<?xml version=\"1.0\"?>\n";
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"byte order mark", "\xEF\xBB\xBF" + decl + "<a>b</a>"},
      {"long comment", decl + "<!--" + std::string(400, 'c') + "-->\n<a>b</a>"},
      {"comment cut inside a character", decl + "<!--" + std::string(233, 'c') + "\xC5\xBC\xC5\xBC-->\n<a>b</a>"},
      {"processing instruction", decl + "<?pi " + std::string(400, 'p') + "?>\n<a>b</a>"},
      {"white space", decl + std::string(400, '\n') + "<a>b</a>"},
      {"document type with internal subset",
       decl + "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\n" + std::string(300, ' ') + "]>\n<a>b</a>"},
      {"document type with a public identifier",
       decl + "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<!--" +
           std::string(300, ' ') + "-->\n<html/>"},
      {"ISO-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n<!--" + std::string(300, '\xB1') + "-->\n<a/>"},
      {"UTF-16 with byte order mark", [] {
         std::string s("\xFF\xFE", 2);
         for (char c : "<!--" + std::string(300, 'c') + "--><a/>") {
           s += c;
           s += '\0';
         }
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detected d = detect(c.input);
    EXPECT_EQ(0, d.rc);
    EXPECT_EQ(SIG_XML, d.format);
    EXPECT_FALSE(d.isBase64);
  }
}

// ---- the forms

class FormRun : public ::testing::Test {
protected:
  std::string path(const char* name) const { return dir.file(name); }
  bool exists(const std::string& p) const
  {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
  }
  MRVctx ctx;
  suitetest::ScratchDir dir;
};

TEST_F(FormRun, StreamsThatCannotBeOpenedAreReported)
{
  File in;
  EXPECT_EQ(56, openFormInput(&ctx, in, path("missing.txt").c_str()));
  EXPECT_NE(std::string::npos, reportOf(ctx).find(path("missing.txt")));

  const std::string bad = path("no/such/dir/out.p7s");
  {
    OutputFile out(false);
    EXPECT_EQ(57, openFormOutput(&ctx, out, bad.c_str(), "wb"));
  }
  EXPECT_FALSE(exists(bad));
  EXPECT_NE(std::string::npos, reportOf(ctx).find(bad));
}

// A failing core leaves no output behind; a file the call did not open is
// never removed; a kept output stays.
TEST_F(FormRun, OutputsAreRemovedOnFailureOnly)
{
  suitetest::writeFile(path("theirs.txt"), std::string("keep me"));
  bool handed = false;
  {
    OutputFile out(false);
    const int rc = mrvRunForm(
        &ctx, kRootProtect,
        [&]() -> int {
          if (openFormOutput(&ctx, out, path("out.p7s").c_str(), "wb+") != 0)
            return 57;
          (void)out.write(4, "data");
          return 73;
        },
        [&] { handed = true; });
    EXPECT_EQ(73, rc);
  }
  EXPECT_FALSE(handed);
  EXPECT_FALSE(exists(path("out.p7s")));
  EXPECT_TRUE(exists(path("theirs.txt")));

  {
    OutputFile out(true);
    const int rc = mrvRunForm(
        &ctx, kRootUnprotect,
        [&]() -> int { return openFormOutput(&ctx, out, path("plain.txt").c_str(), "wb"); },
        [&] { keepFormOutput(out); });
    EXPECT_EQ(0, rc);
  }
  EXPECT_TRUE(exists(path("plain.txt")));
  EXPECT_NE(std::string::npos, reportOf(ctx).find("RaportOdbezpieczaniaWiadomosci"));

  // An output that cannot be put in place (its temporary file taken away)
  // fails the call with the path named; the caller's file stays.
  {
    OutputFile out(false);
    const int rc = mrvRunForm(
        &ctx, kRootProtect,
        [&]() -> int {
          if (openFormOutput(&ctx, out, path("theirs.txt").c_str(), "wb") != 0)
            return 57;
          (void)out.write(3, "new");
          return ::unlink(out.tempPath().c_str()) == 0 ? 0 : 99;
        },
        [&] { keepFormOutput(out); });
    EXPECT_EQ(141, rc);
  }
  std::string kept;
  ZirizTextBuffer::getInstance()->getZirizTxt(kept);
  EXPECT_NE(std::string::npos, kept.find(path("theirs.txt"))) << kept;
  EXPECT_EQ("keep me", suitetest::readFile<std::string>(path("theirs.txt")));
}

TEST_F(FormRun, ResultsOfTheRun)
{
  struct Case {
    const char* name;
    int core;
    unsigned long warnings;
    int result;
  };
  const Case cases[] = {
      {"success", 0, 0, 0},
      {"a result up to 10 is not passed on", 5, 0, 0},
      {"a warning gives 10", 0, 0x4, 10},
      {"the core's own warning stands without a bit", 10, 0, 10},
      {"a failure is returned", 91, 0x4, 91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rc = mrvRunForm(
        &ctx, kRootProcess,
        [&]() -> int {
          ctx.warnings |= c.warnings;
          return c.core;
        },
        [] {});
    EXPECT_EQ(c.result, rc);
  }

  EXPECT_EQ(141, mrvRunForm(
                     &ctx, kRootProcess, []() -> int { throw ZirizException("Assertion form failed"); }, [] {}));
  EXPECT_EQ(161, mrvRunForm(
                     &ctx, kRootProcess, []() -> int { throw std::bad_alloc(); }, [] {}));
  EXPECT_EQ(100, mrvRunForm(
                     &ctx, kRootProcess, []() -> int { throw std::bad_alloc(); }, [] {}, true));
  EXPECT_EQ(20, mrvRunForm(
                    nullptr, kRootProcess, []() -> int { return 0; }, [] {}));
  char notACtx[32] = "not a context";
  EXPECT_EQ(21, mrvRunForm(
                    reinterpret_cast<MRVctx*>(notACtx), kRootProcess, []() -> int { return 0; }, [] {}));
}

TEST(KeySession, AnswersMapToResults)
{
  MRVctx ctx;
  struct Case {
    int answer;
    bool decryptOnly;
    int result;
  };
  const Case cases[] = {{0, false, 0},    {23, false, 40},  {24, false, 43},  {25, false, 44}, {31, false, 42},
                        {36, false, 42},  {37, false, 131}, {48, false, 35},  {48, true, 35},  {49, false, 35},
                        {49, true, 36},   {50, false, 144}, {60, false, 165}};
  for (const Case& c : cases)
    EXPECT_EQ(c.result, mapOpenSession(&ctx, c.answer, c.decryptOnly)) << c.answer;
  EXPECT_THROW(mapOpenSession(&ctx, 7), ZirizException);

  // A wrong PIN forgets every stored PIN.
  ASSERT_TRUE(ctx.setPIN(1, "1234", 4));
  ASSERT_TRUE(ctx.setPIN(2, "5678", 4));
  EXPECT_EQ(46, mapOpenSession(&ctx, 13));
  for (const MRVctx::StoredPin& p : ctx.pins)
    EXPECT_FALSE(p.stored);
}

}  // namespace
