/*
 * Checks the conversion between text blocks with BEGIN and END markers and binary DER, using the
 * openssl command's output as the reference, and then checks the envelope and block padding
 * helpers on small hand-made inputs. The certificates under /etc/ssl/certs are converted once, on
 * first use, and the tests of conversion, bundles and the system store share that list. The
 * remaining tests need no system files. The expected results also pin what a refused call leaves
 * in its output buffer.
 */
#include "Base64.h"
#include "Dud.h"
#include "ut_stream_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <set>

using namespace uttest;

namespace {

// DER of every system certificate file, produced by the openssl command.
struct SystemCerts {
  // The three vectors run in parallel: index i is the same certificate in each, so an entry goes
  // into all of them or none.
  std::vector<std::string> pemPaths;
  std::vector<std::string> pem;
  std::vector<DerObject> der;
};

const SystemCerts& systemCerts()
{
  // The static is initialised on the first call only, so the openssl run over the whole directory
  // happens once per process, whichever test comes first.
  static const SystemCerts certs = [] {
    SystemCerts c;
    TempDir dir;
    // For "x.pem" the shell writes "x.pem.der", the name rebuilt below from the listing.
    runCommand("cd " + dir.path + " && for f in /etc/ssl/certs/*.pem; do "
               "openssl x509 -in \"$f\" -outform DER -out \"$(basename \"$f\").der\" 2>/dev/null; done");
    const std::string list = runCommand("ls /etc/ssl/certs/*.pem");
    std::size_t p = 0;
    while (p < list.size()) {
      const std::size_t nl = list.find('\n', p);
      const std::string path = list.substr(p, nl - p);
      // Without a final newline, find gives npos, and npos + 1 would wrap to 0 and start the list
      // again; going to the end stops the loop.
      p = nl == std::string::npos ? list.size() : nl + 1;
      const std::string base = path.substr(path.rfind('/') + 1);
      const std::string der = readFile(dir.file(base + ".der"));
      // A file without DER output is left out of all three vectors, which keeps their indexes
      // matched.
      if (der.empty()) continue;
      c.pemPaths.push_back(path);
      c.pem.push_back(readFile(path));
      c.der.emplace_back(der.begin(), der.end());
    }
    return c;
  }();
  return certs;
}

std::string enc64(const std::string& s)
{
  // Four characters for each started group of three bytes: 49 bytes give 4 * 17 = 68.
  std::string out(4 * ((s.size() + 2) / 3), '\0');
  out.resize(base64_encode_buffer(s.data(), static_cast<long>(s.size()), &out[0]));
  return out;
}

std::string toLf(const std::string& s)
{
  std::string r;
  for (char c : s) if (c != '\r') r += c;
  return r;
}

std::string toCrLf(const std::string& s)
{
  std::string r;
  // Going through toLf first keeps a text that already has CR LF from ending up with CR CR LF.
  for (char c : toLf(s)) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

}  // namespace

TEST(DudToDer, EverySystemCertificateMatchesOpenssl)
{
  const auto& certs = systemCerts();
  // With an empty list the loop below would compare nothing and still pass.
  ASSERT_GT(certs.der.size(), 100u);
  for (std::size_t i = 0; i < certs.der.size(); ++i) {
    SCOPED_TRACE(certs.pemPaths[i]);
    EXPECT_EQ(ZUDAVARUVO::dudToDer(toLf(certs.pem[i])), certs.der[i]);
    EXPECT_EQ(ZUDAVARUVO::dudToDer(toCrLf(certs.pem[i])), certs.der[i]);
    // In-place decoding of the envelope gives the same bytes at the start.
    std::string buf = certs.pem[i];
    ASSERT_EQ(removeB64Envelop(&buf[0], static_cast<int>(buf.size()), "-----BEGIN CERTIFICATE-----",
                               "-----END CERTIFICATE-----"), 1);
    EXPECT_EQ(DerObject(buf.begin(), buf.begin() + certs.der[i].size()), certs.der[i]);
  }
}

TEST(DudToDer, MalformedBlocks)
{
  // QUJD is "ABC" and RA== is "D", so the padded group ends the block at four bytes.
  const std::string good = "-----BEGIN X-----\nQUJD\nRA==\n-----END X-----\n";
  EXPECT_EQ(ZUDAVARUVO::dudToDer(good), (DerObject{'A', 'B', 'C', 'D'}));
  // Only the first block is converted; leading text is ignored.
  EXPECT_EQ(ZUDAVARUVO::dudToDer("junk\n" + good + "-----BEGIN Y-----\nRUZH\n-----END Y-----\n"),
            (DerObject{'A', 'B', 'C', 'D'}));
  const char* bad[] = {
      "-----BEGIN X-----\nQUJD\n",                       // no END marker
      "QUJD\n-----END X-----\n",                         // no BEGIN marker
      "-----BEGIN X\nQUJD\n-----END X-----\n",           // BEGIN line never closed before END
      "-----BEGIN X-----\nQUJDR\n-----END X-----\n",     // not a multiple of 4
      "-----BEGIN X-----\nQU JD\n-----END X-----\n",     // spaces are not line ends
      "-----BEGIN X-----\nQU*D\n-----END X-----\n",
      "-----BEGIN X-----\n-----END X-----\n",            // empty body
      "",
  };
  for (const char* t : bad) EXPECT_TRUE(ZUDAVARUVO::dudToDer(t).empty()) << t;
}

TEST(DudBundle, BlocksAndMalformedBlocks)
{
  const auto& certs = systemCerts();
  ASSERT_GE(certs.der.size(), 2u);
  TempDir dir;
  const std::string bundle = "header text\n" + toLf(certs.pem[0]) + "between\n" + toLf(certs.pem[1]) +
                             "-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n";
  writeFile(dir.file("b.pem"), bundle);
  auto list = ZUDAVARUVO::loadCertsFromBundle(dir.file("b.pem"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], certs.der[0]);
  EXPECT_EQ(list[1], certs.der[1]);
  // The malformed third block keeps its place as an empty entry, while the text around the blocks
  // adds none.
  EXPECT_TRUE(list[2].empty());

  writeFile(dir.file("crlf.pem"), toCrLf(bundle));
  list = ZUDAVARUVO::loadCertsFromBundle(dir.file("crlf.pem"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], certs.der[1]);

  EXPECT_TRUE(ZUDAVARUVO::loadCertsFromBundle(dir.file("missing.pem")).empty());
}

TEST(DudSystemStore, GetSystemCertificatesGivesTheSystemRoots)
{
  const auto& certs = systemCerts();
  const DerObjectList list = getSystemCertificates();
  EXPECT_GT(list.size(), 100u);
  // Sets ignore order and repeats, since the directory may hold one certificate under several
  // names.
  const std::set<DerObject> expected(certs.der.begin(), certs.der.end());
  const std::set<DerObject> got(list.begin(), list.end());
  EXPECT_EQ(got, expected);

  // The directory loader takes only "*.pem" names.
  DIR* d = opendir("/etc/ssl/certs");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ZUDAVARUVO::loadCertsFromDir(d).size(), list.size());
  closedir(d);
  EXPECT_TRUE(ZUDAVARUVO::loadCertsFromDir(nullptr).empty());
}

TEST(DudEnvelope, RemoveHeaders)
{
  // A length of -1 stands for the whole string. With 10, the text is cut between the C at index 9
  // and the D at index 10, so the end marker is incomplete.
  struct Case { const char* text; int length; int result; const char* out; } cases[] = {
      {"xxABhelloCDyy", -1, 1, "hello"},
      {"xxABhelloyy", -1, 0, "unchanged"},
      {"xxABCDyy", -1, 1, ""},
      {"xxABhelloCDyy", 10, 0, "unchanged"},   // the end marker must lie within the length
      {"xxCDABhello", -1, 0, "unchanged"},     // the end marker must follow the begin marker
  };
  for (const auto& c : cases) {
    // The prefilled word shows that a failed call leaves the output as it was, whereas an empty
    // body clears it.
    std::vector<unsigned char> out{'u', 'n', 'c', 'h', 'a', 'n', 'g', 'e', 'd'};
    const int len = c.length < 0 ? static_cast<int>(std::strlen(c.text)) : c.length;
    EXPECT_EQ(removeHeaders(c.text, len, "AB", "CD", out), c.result) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << c.text;
  }
  // A space inside the body is accepted here, unlike in dudToDer, which refuses "QU JD".
  char text[] = "xxBEGINQUJD\r\n RA==ENDyy";
  EXPECT_EQ(removeB64Envelop(text, static_cast<int>(std::strlen(text)), "BEGIN", "END"), 1);
  EXPECT_EQ(std::string(text, 4), "ABCD");
  // The two markers need eight bytes, so five cannot hold them, whatever the decoding above left
  // in text.
  EXPECT_EQ(removeB64Envelop(text, 5, "BEGIN", "END"), 0);
}

TEST(DudEnvelope, AddB64EnvelopLayoutAndCapacity)
{
  const std::string data = randomBytes(200, 9);
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  char buf[400];
  // A line holds 48 bytes as 64 characters. CR LF stands only between lines, so 48 and 96 bytes
  // end without one, and the 49th byte starts a second line.
  struct Case { int count; std::string body; } cases[] = {
      {0, ""},
      {48, enc64(data.substr(0, 48))},
      {49, enc64(data.substr(0, 48)) + "\r\n" + enc64(data.substr(48, 1))},
      {96, enc64(data.substr(0, 48)) + "\r\n" + enc64(data.substr(48, 48))},
  };
  for (const auto& c : cases) {
    const std::string expected = "H\n" + c.body + "\nF";
    ASSERT_EQ(addB64Envelop(buf, sizeof buf, "H\n", d, c.count, "\nF"), static_cast<int>(expected.size()));
    EXPECT_STREQ(buf, expected.c_str());
    // Exactly enough room for the terminating zero works; one byte less writes nothing.
    std::vector<char> exact(expected.size() + 1, 'z');
    EXPECT_EQ(addB64Envelop(exact.data(), exact.size(), "H\n", d, c.count, "\nF"), static_cast<int>(expected.size()));
    std::vector<char> tight(expected.size(), 'z');
    EXPECT_EQ(addB64Envelop(tight.data(), tight.size(), "H\n", d, c.count, "\nF"), -1);
    EXPECT_EQ(std::count(tight.begin(), tight.end(), 'z'), static_cast<long>(tight.size()));
  }
}

TEST(DudPkcs1Blocks, PadAndUnpad)
{
  const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char block[11];
  std::memset(block, 0xAA, sizeof block);
  EXPECT_EQ(mic_pad(block, 11, data, 8), 0);  // 8 >= 11 - 3
  EXPECT_EQ(block[0], 0xAA);
  EXPECT_EQ(mic_pad(block, 11, data, 0), 0);
  ASSERT_EQ(mic_pad(block, 11, data, 7), 1);
  // Two leading bytes, the zero separator and 7 data bytes leave 11 - 3 - 7 = 1 byte of 0xFF, so
  // the data starts at offset 4.
  const unsigned char expect[11] = {0x00, 0x01, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(0, std::memcmp(block, expect, 11));
  EXPECT_EQ(mic_unpad(block, 11), 4);

  // Both functions return the offset of the data, or 0 for a malformed block. The second byte
  // decides which applies: 1 for mic_unpad, 2 for dek_unpad. In the second row the separator is at
  // index 4, hence 5.
  struct Case { std::vector<unsigned char> block; int mic; int dek; } cases[] = {
      {{0x00, 0x01, 0x00, 0x42}, 3, 0},
      {{0x00, 0x01, 0xFF, 0xFF, 0x00, 0x42}, 5, 0},
      {{0x00, 0x01, 0xFF, 0xFF, 0xFF}, 0, 0},   // runs out of block: no data offset
      {{0x00, 0x01, 0xFF, 0x01, 0x00}, 0, 0},
      {{0x00, 0x02, 0x05, 0x00, 0x42}, 0, 4},
      {{0x00, 0x02, 0x05, 0x06}, 0, 0},         // no zero within the block
      {{0x01, 0x02, 0x00}, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mic_unpad(c.block.data(), static_cast<int>(c.block.size())), c.mic);
    EXPECT_EQ(dek_unpad(c.block.data(), static_cast<int>(c.block.size())), c.dek);
  }

  const unsigned char random[2] = {0x00, 0x05};
  unsigned char b2[8];
  ASSERT_EQ(dek_pad(b2, 8, random, data, 3), 1);
  // The random 0x00 appears as 0x01, because a zero among the padding would be taken for the
  // separator and give a wrong data offset; 0x05 is kept.
  const unsigned char expect2[8] = {0x00, 0x02, 0x01, 0x05, 0x00, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(b2, expect2, 8));
  EXPECT_EQ(dek_unpad(b2, 8), 5);
  // Five data bytes are refused because 5 >= 8 - 3, the same limit as in mic_pad.
  EXPECT_EQ(dek_pad(b2, 8, random, data, 5), 0);
}
