// Text envelopes: marker search (exact and loose), body decoding, header
// lines, name-value lists, and files checked against the openssl command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "MemFile.h"
#include "ZirizException.h"
#include "asnany.h"
#include "suite_cli.h"
#include "src/pkcs11/pkcs11impl/front/textenvelope.h"

using suitetest::Bytes;

namespace {

const uchar* U(const std::string& s) { return reinterpret_cast<const uchar*>(s.data()); }

Bytes memBytes(MemFile& m)
{
  const long n = static_cast<long>(m.length());
  return n > 0 ? Bytes(m[0], m[0] + n) : Bytes();
}

const std::string kBeginX = "-----BEGIN X-----";
const std::string kEndX = "-----END X-----";

TEST(TextEnvelope, FindMarker)
{
  struct Row {
    const char* what;
    std::string text;
    const char* marker;
    int flags;
    int start;
    int end;  // -2: untouched
  };
  const Row rows[] = {
      {"exact inside", "XXEND", "END", 0, 2, 5},
      {"exact longer than text", "EN", "END", 0, -1, -2},
      {"exact absent", "XXENX", "END", 0, -1, -2},
      {"empty text", "", "END", 0, -1, -2},
      {"empty marker", "abc", "", 0, 0, 0},
      {"loose begin takes the line feed before", "junk\n" + kBeginX + "\r\nAAAA", kBeginX.c_str(), 1, 4, 24},
      {"loose end", "AAAA\n" + kEndX + "\n", kEndX.c_str(), 1, 4, 21},
      {"loose at text start", kEndX + "\nAA==", kEndX.c_str(), 1, 0, 16},
      {"loose at text end", "AA" + kEndX, kEndX.c_str(), 1, 2, 17},
      {"loose without dashes keeps dashes out", "--END X--", "END X", 1, 2, 7},
      {"loose marker without words", "-----\n", "- -\r\n-", 1, -1, -2},
      {"loose words absent", "-----BEGIN Y-----", kBeginX.c_str(), 1, -1, -2},
      {"exact with dashes needs them", "----BEGIN X-----", kBeginX.c_str(), 0, -1, -2},
  };
  for (const Row& r : rows) {
    int end = -2;
    EXPECT_EQ(findmarker(r.text.empty() ? nullptr : U(r.text), r.text.size(), r.marker, r.flags, &end), r.start)
        << r.what;
    EXPECT_EQ(end, r.end) << r.what;
  }
  int end = -2;
  EXPECT_EQ(findmarker(U("abc"), 3, nullptr, 0, &end), 0);
  EXPECT_EQ(end, 0);
}

TEST(TextEnvelope, RemoveEnvelope)
{
  struct Row {
    const char* what;
    std::string text;
    int flags;
    int rv;
    std::string bytes;
    int trailing;  // bytes after the end marker's run
  };
  const Row rows[] = {
      {"body", kBeginX + "\nQUJD\n" + kEndX + "\n", 0, 3, "ABC", 1},
      {"loose body, CRLF", "xx\r\n" + kBeginX + "\r\nQU\r\nJD\r\n" + kEndX + "\r\n", 1, 3, "ABC", 0},
      {"empty body", kBeginX + "\n" + kEndX, 0, -1, "", 0},
      {"no end marker", kBeginX + "\nQUJD\n", 0, 0, "", 0},
      {"no begin marker", "QUJD\n" + kEndX, 0, 0, "", 0},
      {"end before begin", kEndX + "\n" + kBeginX + "\nQUJD\n", 0, 0, "", 0},
      {"bad body", kBeginX + "\nQU*D\n" + kEndX, 0, -1, "", 0},
      {"truncated group", kBeginX + "\nQUJ\n" + kEndX, 0, -1, "", 0},
  };
  for (const Row& r : rows) {
    MemFile out;
    int start = -9, end = -9;
    EXPECT_EQ(removeBase64Envelope(U(r.text), r.text.size(), &out, kBeginX.c_str(), kEndX.c_str(), r.flags, &start,
                                   &end),
              r.rv)
        << r.what;
    if (r.rv > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out[0]), out.length()), r.bytes) << r.what;
      EXPECT_EQ(static_cast<size_t>(end), r.text.size() - r.trailing) << r.what;
      EXPECT_EQ(start, r.what[0] == 'l' ? 2 : 0) << r.what;
    }
  }
  // Into an ASN.1 object: a SEQUENCE reads, anything else is -3.
  const std::string seq = kBeginX + "\nMAMCAQE=\n" + kEndX;  // 30 03 02 01 01
  ASNany any(0x30);
  EXPECT_EQ(removeBase64Envelope(U(seq), seq.size(), &any, kBeginX.c_str(), kEndX.c_str(), 0, nullptr, nullptr), 5);
  const std::string junk = kBeginX + "\nQUJD\n" + kEndX;
  ASNany other(0x30);
  EXPECT_EQ(removeBase64Envelope(U(junk), junk.size(), &other, kBeginX.c_str(), kEndX.c_str(), 0, nullptr, nullptr),
            -3);
}

TEST(TextEnvelope, SplitNameAndValue)
{
  struct Row {
    const char* text;
    bool ok;
    const char* name;
    const char* value;
  };
  const Row rows[] = {
      {"  : value", false, "old", "old"}, {"a:", true, "a", ""},
      {" Name :  v : w \t", true, "Name", "v : w"}, {"novalue", false, "old", "old"},
      {"", false, "old", "old"},
  };
  for (const Row& r : rows) {
    std::string name = "old", value = "old";
    EXPECT_EQ(splitNameAndValue(U(r.text), static_cast<ulong>(-1), name, value, ':'), r.ok) << r.text;
    EXPECT_EQ(name, r.name) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
  }
  std::string name, value;
  // The length bounds the text even without a terminator.
  EXPECT_TRUE(splitNameAndValue(U("k=v;junk"), 3, name, value, '='));
  EXPECT_EQ(value, "v");
}

TEST(TextEnvelope, DecodeHeaders)
{
  struct Row {
    const char* what;
    std::string text;
    bool strict;
    ulong offset;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const std::string pem = "Proc-Type: 4,ENCRYPTED\r\nDEK-Info: \"DES\"\r\n\r\nQUJD\r\n";
  const Row rows[] = {
      {"encrypted key headers", pem, true, 41, {{"Proc-Type", "4,ENCRYPTED"}, {"DEK-Info", "DES"}}},
      {"same, lenient", pem, false, 41, {{"Proc-Type", "4,ENCRYPTED"}, {"DEK-Info", "DES"}}},
      {"repeated names in order", "a: 1\na: 2\n\n", true, 10, {{"a", "1"}, {"a", "2"}}},
      {"backslash continuation", "k: one \\\n   two\nx\n", true, 16, {{"k", "one two"}}},
      {"strict folding", "k: one\n\t two\n three\n\n", true, 20, {{"k", "one two three"}}},
      {"lenient does not fold", "k: one\n two\n\n", false, 7, {{"k", "one"}}},
      {"strict stops at an empty name", "k: v\n: x\n", true, 5, {{"k", "v"}}},
      {"lenient stops at an empty line", "k: v\n\nz: w\n", false, 5, {{"k", "v"}}},
      {"last line without line feed", "k: v\nz: w", true, 9, {{"k", "v"}, {"z", "w"}}},
      {"backslash on the last line", "k: v\\", true, 5, {{"k", "v"}}},
      {"empty buffer", "", true, 0, {}},
      {"body only", "QUJD\n", true, 0, {}},
      {"lone quote stays", "k: \"\n\n", true, 5, {{"k", "\""}}},
  };
  for (const Row& r : rows) {
    NameAndValueList list;
    EXPECT_EQ(decodeHeaders(r.text.empty() ? U("") : U(r.text), r.text.size(), list, ':', r.strict), r.offset)
        << r.what;
    std::vector<std::pair<std::string, std::string>> got;
    for (__ListPosition* p = list.GetHeadPosition(); p;) {
      NameAndValue* e = NameAndValueList::GetNext(p);
      got.emplace_back(e->name ? e->name : "(null)", e->value ? e->value : "(null)");
    }
    EXPECT_EQ(got, r.pairs) << r.what;
  }
  // Headers, then the body of the same buffer.
  NameAndValueList list;
  MemFile out;
  EXPECT_EQ(decodeBase64ObjectWithHeaders(U(pem), pem.size(), list, &out, ':', true), 3);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(TextEnvelope, NameValueList)
{
  NameAndValueList list;
  ASSERT_NE(list.Add("name", "1"), nullptr);
  NameAndValue* e = list.SetOrAdd("Name", "x", true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(e->name, "Name");
  EXPECT_STREQ(list.FindValue("NAME", true), "x");
  EXPECT_EQ(list.FindValue("NAME", false), nullptr);
  ASSERT_NE(list.Add("Name", "y"), nullptr);  // duplicates allowed
  EXPECT_EQ(list.GetCount(), 2);
  ASSERT_NE(list.SetOrAdd("other", nullptr, false), nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.FindValue("other", false), nullptr);
  EXPECT_TRUE(list.Clean("name", true));
  EXPECT_STREQ(list.FindValue("Name", false), "y");
  EXPECT_FALSE(list.Clean("missing", true));
  e = list.Find("Name", false);
  e->clearValue();
  EXPECT_EQ(e->value, nullptr);
  e->clear();
  EXPECT_EQ(e->name, nullptr);
  EXPECT_EQ(NameAndValue::strdup(nullptr), nullptr);
}

class TextEnvelopeFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -subj /CN=env -days 2 "
                                    "-out c.pem && openssl x509 -in c.pem -outform DER -out c.der"));
  }
  suitetest::ScratchDir dir;
};

TEST_F(TextEnvelopeFiles, CertificateAndCrl)
{
  const char* begin = "-----BEGIN CERTIFICATE-----";
  const char* end = "-----END CERTIFICATE-----";
  MemFile out;
  EXPECT_EQ(loadTxtFile(dir.file("c.pem").c_str(), &out, begin, end, 0, nullptr, nullptr), 1);
  EXPECT_EQ(memBytes(out), suitetest::readFile(dir.file("c.der")));
  // Into a buffer: the size first, one byte short, then exact.
  ulong len = 0;
  EXPECT_EQ(loadTxtFile(dir.file("c.pem").c_str(), nullptr, &len, begin, end, 0, nullptr, nullptr), 1);
  EXPECT_EQ(len, suitetest::readFile(dir.file("c.der")).size());
  std::vector<uchar> buf(len);
  ulong small = len - 1;
  EXPECT_EQ(loadTxtFile(dir.file("c.pem").c_str(), buf.data(), &small, begin, end, 0, nullptr, nullptr), -5);
  EXPECT_EQ(small, len);
  EXPECT_EQ(loadTxtFile(dir.file("c.pem").c_str(), buf.data(), &len, begin, end, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.end()), suitetest::readFile(dir.file("c.der")));
  ASNany cert(0x30);
  // Loose markers take any run of dashes; without dashes of their own they
  // leave the dashes in the body, which then does not decode.
  EXPECT_EQ(loadTxtFile(dir.file("c.pem").c_str(), &cert, "--BEGIN CERTIFICATE-", "-END CERTIFICATE--", 1, nullptr,
                        nullptr),
            1);
  EXPECT_EQ(loadTxtFile(dir.file("c.pem").c_str(), &cert, "BEGIN CERTIFICATE", "END CERTIFICATE", 1, nullptr, nullptr),
            -1);
  EXPECT_EQ(loadTxtFile(dir.file("none.pem").c_str(), &out, begin, end, 0, nullptr, nullptr), -6);
  EXPECT_EQ(loadTxtFile(dir.file("k.pem").c_str(), &out, begin, end, 0, nullptr, nullptr), 0);
  EXPECT_THROW(loadTxtFile(dir.file("c.pem").c_str(), &out, begin, end, 2, nullptr, nullptr), ZirizException);

  // A CRL signed by that certificate's key.
  ASSERT_TRUE(suitetest::run(dir, "mkdir -p ca/newcerts && touch ca/index.txt && echo 01 > ca/crlnumber && "
                                  "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=ca/index.txt\\ncrlnumber=ca/crlnumber\\n"
                                  "default_md=sha256\\ndefault_crl_days=2\\n' > ca.cnf && "
                                  "openssl ca -config ca.cnf -gencrl -keyfile k.pem -cert c.pem -out l.pem && "
                                  "openssl crl -in l.pem -outform DER -out l.der"));
  MemFile crl;
  EXPECT_EQ(loadTxtFile(dir.file("l.pem").c_str(), &crl, "-----BEGIN X509 CRL-----", "-----END X509 CRL-----", 0,
                        nullptr, nullptr),
            1);
  EXPECT_EQ(memBytes(crl), suitetest::readFile(dir.file("l.der")));
}

TEST_F(TextEnvelopeFiles, EncryptedKeyHeaders)
{
  ASSERT_TRUE(suitetest::run(dir, "openssl rsa -in k.pem -des3 -traditional -passout pass:secret -out e.pem"));
  const Bytes text = suitetest::readFile(dir.file("e.pem"));
  NameAndValueList list;
  MemFile out;
  const int r = removeBase64EnvelopeWithHeaders(text.data(), text.size(), list, &out, "-----BEGIN RSA PRIVATE KEY-----",
                                                "-----END RSA PRIVATE KEY-----", 1, nullptr, nullptr, ':');
  EXPECT_GT(r, 0);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.FindValue("Proc-Type", false), "4,ENCRYPTED");
  const char* dek = list.FindValue("dek-info", true);
  ASSERT_NE(dek, nullptr);
  EXPECT_EQ(std::string(dek).rfind("DES-EDE3-CBC,", 0), 0u) << dek;
  EXPECT_EQ(out.length() % 8, 0);  // whole cipher blocks
}

TEST_F(TextEnvelopeFiles, SaveReadsBackWithOpenssl)
{
  const Bytes der = suitetest::readFile(dir.file("c.der"));
  const char* header = "-----BEGIN CERTIFICATE-----\n";
  const char* footer = "\r\n-----END CERTIFICATE-----\r\n";  // the body ends without a line break
  ASSERT_EQ(saveTxtToFile(dir.file("s.pem").c_str(), der.data(), der.size(), header, footer, false), 1);
  ASSERT_TRUE(suitetest::run(dir, "openssl x509 -in s.pem -outform DER -out s.der"));
  EXPECT_EQ(suitetest::readFile(dir.file("s.der")), der);
  // Lines of 64 characters.
  const Bytes saved = suitetest::readFile(dir.file("s.pem"));
  const std::string s(saved.begin(), saved.end());
  const size_t first = s.find('\n') + 1;
  EXPECT_EQ(s.find("\r\n", first) - first, 64u);
  // From an ASN.1 object, appended: the file then holds two certificates.
  ASNany cert(0x30);
  MemFile in;
  ASSERT_EQ(loadTxtFile(dir.file("c.pem").c_str(), &in, header, "-----END CERTIFICATE-----", 1, nullptr, nullptr), 1);
  ASSERT_EQ(in.set_pos(0), 0);
  ASSERT_GT(cert.read(&in, static_cast<long>(in.length()), 0), 0);
  ASSERT_EQ(saveTxtToFile(dir.file("s.pem").c_str(), &cert, header, footer, true), 1);
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "openssl storeutl -certs s.pem", out)) << out;
  EXPECT_NE(out.find("Total found: 2"), std::string::npos) << out;
  EXPECT_EQ(saveTxtToFile(dir.file("no/such/dir.pem").c_str(), der.data(), der.size(), header, footer, false), -1);
  // Written anew, the file is replaced whole, never rewritten in place: a
  // second name of the old file still reads the old content.
  const Bytes before = suitetest::readFile(dir.file("s.pem"));
  ASSERT_EQ(0, ::link(dir.file("s.pem").c_str(), dir.file("old.pem").c_str()));
  ASSERT_EQ(saveTxtToFile(dir.file("s.pem").c_str(), der.data(), der.size(), header, footer, false), 1);
  EXPECT_EQ(before, suitetest::readFile(dir.file("old.pem")));
  EXPECT_EQ(saved, suitetest::readFile(dir.file("s.pem")));
}

TEST_F(TextEnvelopeFiles, SaveToStandardOutput)
{
  const std::string captured = dir.file("stdout.txt");
  std::fflush(stdout);
  const int saved = dup(1);
  const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  close(fd);
  const std::string data(100, 'x');
  const int r = saveTxtToFile(nullptr, U(data), data.size(), "H\n", "F\n", false);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(r, 1);
  const Bytes got = suitetest::readFile(captured);
  const std::string b64 = "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4";
  EXPECT_EQ(std::string(got.begin(), got.end()), "H\n" + b64 + "\r\n" + b64 + "\r\neHh4eA==F\n");
  EXPECT_NE(std::fprintf(stdout, "%s", ""), -1);  // still open
}

}  // namespace
