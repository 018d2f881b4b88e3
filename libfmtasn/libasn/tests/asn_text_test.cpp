// Text envelopes of encoded objects and UTF-8 decoding of octet strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "Dud.h"
#include "WideString.h"
#include "asnany.h"
#include "asnocstr.h"

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// for emptiness where it matters.
std::vector<char> readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Scratch directory removed by the destructor, which also runs when an ASSERT leaves the test
// early.
struct TempDir {
  std::string path;
  TempDir()
  {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/asntextXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Round trip through the openssl command, which must be on the path: it makes a DER certificate,
// the library wraps it as text, and openssl turns that back into DER that must match octet for
// octet.
TEST(AsnTextEnvelope, CertificateSavedAsTextReadsBackInOpenssl)
{
  TempDir dir;
  const std::string der = dir.path + "/cert.der", pem = dir.path + "/cert.pem", back = dir.path + "/back.der";
  std::string make = "openssl req -x509 -newkey rsa:1024 -nodes -keyout " + dir.path + "/k.pem -subj /CN=envelope"
                     " -days 1 -outform DER -out " + der + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::vector<char> original = readAll(der);
  ASSERT_FALSE(original.empty());

  ASNany any(TAG_ANY);
  ASSERT_GT(any.readFromBuff(original.data(), static_cast<long>(original.size()), 0), 0);
  // The header and footer carry their own line breaks, because saveTxtToFile adds none around the
  // Base64 text.
  ASSERT_EQ(saveTxtToFile(pem.c_str(), "-----BEGIN CERTIFICATE-----\r\n", &any, "\r\n-----END CERTIFICATE-----\r\n"), 1);

  std::string conv = "openssl x509 -in " + pem + " -outform DER -out " + back + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(conv.c_str()), 0);
  EXPECT_EQ(readAll(back), original);
}

TEST(AsnTextEnvelope, FailuresAreReportedByResult)
{
  TempDir dir;
  ASNoctstr value;
  ASSERT_GT(value.build("abc", 3), 0);
  // The directory "none" does not exist, so the file cannot be opened.
  EXPECT_EQ(saveTxtToFile((dir.path + "/none/x.pem").c_str(), "H", &value, "F"), -1);
  EXPECT_EQ(saveTxtToFile((dir.path + "/y.pem").c_str(), "H", nullptr, "F"), -1);
  // The device accepts the open and refuses every write.
  EXPECT_EQ(saveTxtToFile("/dev/full", "H", &value, "F"), -2);
  // The Base64 text covers the whole encoding, not just the contents: 04 03 61 62 63 becomes
  // BANhYmM=.
  ASSERT_EQ(saveTxtToFile((dir.path + "/z.pem").c_str(), "H\n", &value, "\nF"), 1);
  std::vector<char> text = readAll(dir.path + "/z.pem");
  EXPECT_EQ(std::string(text.begin(), text.end()), "H\nBANhYmM=\nF");
}

TEST(AsnTextUtf8, OctetStringContentsDecodeAsUtf8UpToZero)
{
  // The row with an embedded zero passes its length of 5, as a string made from the bare literal
  // would already end at "ab".
  struct Case {
    std::string bytes;
    std::wstring expected;
  } cases[] = {
      {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", L"za\u017c\u00f3\u0142\u0107"},
      {std::string("ab\0cd", 5), L"ab"},
      {"", L""},
      {"\xf0\x9f\x98\x80", L"\U0001F600"},
  };
  for (const Case& c : cases) {
    ASNoctstr s;
    ASSERT_GT(s.build(c.bytes.data(), c.bytes.size()), 0) << c.bytes;
    EXPECT_EQ(Utf8ToUnicode(s), c.expected);
  }
  ASNoctstr bad;
  // The literal is split because \xffb would be read as one hex escape. FF cannot occur in UTF-8,
  // so decoding throws.
  ASSERT_GT(bad.build("a\xff" "b", 3), 0);
  EXPECT_THROW(Utf8ToUnicode(bad), std::range_error);
}

}  // namespace
