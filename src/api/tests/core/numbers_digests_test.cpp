// Numbers, digests, Base64 and the signature policy of the interface, against
// `openssl asn1parse`, `openssl dgst` and coreutils `base64`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/api/core/base64api.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/hashapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/numberapi.h"
#include "src/api/cades/sigpolicyapi.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

// Writes two digits per byte, high half first, so 0x0F becomes "0f". The bytes are unsigned, which
// keeps p[i] >> 4 within 0 to 15, the range of the digit table.
std::string hex(const unsigned char* p, std::size_t n)
{
  static const char* const d = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Cuts line ends and blanks from the end only. Command output ends with a line feed, which would
// spoil a comparison with hex().
std::string trim(std::string s)
{
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
    s.pop_back();
  return s;
}

// Shows the contents without tag and length. The sign byte stays visible: 255 gives "00ff",
// because a lone FF would be a negative INTEGER in DER.
std::string contentsHex(const ASNinteger& n)
{
  return hex(reinterpret_cast<const unsigned char*>(n.getMemory()), static_cast<std::size_t>(n.getContentsLength()));
}

TEST(ApiNumbers, ReadingTheThreeFormats)
{
  // Refused rows have null contents, which the loop does not read; for them it checks that no
  // number was handed out.
  struct Row {
    const char* what;
    NumberFormat format;
    // A std::string, so that data may hold zero bytes, with its length given where it does. The
    // literal "12\0" "34" is split because "\034" would be read as a single octal escape.
    std::string data;
    int rc;
    const char* contents;  // hex of the INTEGER's contents
  } rows[] = {
      {"hex 00FF", NUMBER_FORMAT_HEX, "00FF", 0, "00ff"},
      {"hex FF gets a zero in front", NUMBER_FORMAT_HEX, "FF", 0, "00ff"},
      {"hex ABC: AB, then 0C", NUMBER_FORMAT_HEX, "ABC", 0, "00ab0c"},
      {"hex lower case, blanks", NUMBER_FORMAT_HEX, "12 3a\n4b", 0, "123a4b"},
      {"hex two spaces", NUMBER_FORMAT_HEX, "  ", 20, nullptr},
      {"hex 12G4", NUMBER_FORMAT_HEX, "12G4", 20, nullptr},
      {"hex with a zero byte", NUMBER_FORMAT_HEX, std::string("12\0" "34", 5), 20, nullptr},
      {"DER", NUMBER_FORMAT_DER, std::string("\x02\x03\x01\x00\x01", 5), 0, "010001"},
      {"DER not an INTEGER", NUMBER_FORMAT_DER, std::string("\x04\x01\x01", 3), 20, nullptr},
      {"DER cut", NUMBER_FORMAT_DER, std::string("\x02\x05\x01", 3), 20, nullptr},
      {"7 bytes", NUMBER_FORMAT_UINT64, std::string(7, '\x01'), 20, nullptr},
      {"unknown format", static_cast<NumberFormat>(3), "00", 20, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starts as null in each round, so a refused read can be seen to leave it alone.
    ASNinteger* n = nullptr;
    EXPECT_EQ(r.rc, mrvReadNumberFromMemAPI(&n, r.format, r.data.data(), static_cast<long>(r.data.size())));
    if (r.rc == 0) {
      ASSERT_NE(nullptr, n);
      EXPECT_EQ(r.contents, contentsHex(*n));
      EXPECT_EQ(0, mrvDeleteNumberAPI(n));
    } else {
      EXPECT_EQ(nullptr, n);
    }
  }
  // 8 bytes in the machine's order.
  const unsigned long long v = 0x0102030405060708ull;
  ASNinteger* n = nullptr;
  // The value is passed by its address, so its byte order is that of the machine, while the
  // contents expected below are high byte first on either kind. The top byte 01 has its high bit
  // clear, so no zero goes in front.
  ASSERT_EQ(0, mrvReadNumberFromMemAPI(&n, NUMBER_FORMAT_UINT64, reinterpret_cast<const char*>(&v), 8));
  EXPECT_EQ("0102030405060708", contentsHex(*n));
  mrvDeleteNumberAPI(n);
  EXPECT_EQ(20, mrvReadNumberFromMemAPI(nullptr, NUMBER_FORMAT_HEX, "01", 2));
  EXPECT_EQ(20, mrvReadNumberFromMemAPI(&n, NUMBER_FORMAT_HEX, "01", 0));
  EXPECT_EQ(20, mrvDeleteNumberAPI(nullptr));
}

// Uses the number 255 for the buffer rules of the three formats, then one number too large for 64
// bits, then zero.
TEST(ApiNumbers, WritingTheThreeFormats)
{
  ASNinteger* n = nullptr;
  ASSERT_EQ(0, mrvReadNumberFromMemAPI(&n, NUMBER_FORMAT_HEX, "FF", 2));
  char buf[16];
  struct Row {
    // The length argument works both ways: the room goes in, the length of the text comes out
    // without the closing zero. For "FF", room 4 also gets the zero, room 2 is an exact fit
    // without it, and room 1 gives 120 and reports the 2 that are needed.
    long room;
    int rc;
    long len;
    const char* text;  // what buf holds afterwards (from its start)
    bool zero;         // a zero byte after the text
  } rows[] = {{4, 0, 2, "FF", true}, {2, 0, 2, "FF", false}, {1, 120, 2, "xx", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.room);
    // Filling with 'x' makes each written byte visible, so the row with too little room can show
    // that the buffer was not touched.
    std::memset(buf, 'x', sizeof buf);
    long len = r.room;
    EXPECT_EQ(r.rc, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_HEX, buf, &len));
    EXPECT_EQ(r.len, len);
    EXPECT_EQ(0, std::memcmp(buf, r.text, 2));
    EXPECT_EQ(r.zero ? '\0' : 'x', buf[2]);
  }
  // DER: the size asked for without a buffer, a short buffer, openssl reads it.
  long len = 0;
  ASSERT_EQ(0, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_DER, nullptr, &len));
  // The four bytes are 02 02 00 FF: tag, length, sign byte and value. A null buffer makes the call
  // a plain question for the size and returns 0, while a short buffer gives 120 with the same
  // size.
  EXPECT_EQ(4, len);
  len = 3;
  EXPECT_EQ(120, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_DER, buf, &len));
  EXPECT_EQ(4, len);
  len = sizeof buf;
  ASSERT_EQ(0, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_DER, buf, &len));
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("n.der"), Bytes(buf, buf + len));
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in n.der", out));
  // asn1parse prints the value and not the raw contents, so the sign byte does not show.
  EXPECT_NE(std::string::npos, out.find("INTEGER           :FF")) << out;
  // Format 2 wants exactly 8 bytes of room; 255 comes back in machine order.
  len = 7;
  EXPECT_EQ(20, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_UINT64, buf, &len));
  len = 8;
  ASSERT_EQ(0, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_UINT64, buf, &len));
  unsigned long long v = 0;
  std::memcpy(&v, buf, 8);
  EXPECT_EQ(255u, v);
  mrvDeleteNumberAPI(n);

  // Nine significant bytes do not fit 64 bits; zero is "0".
  ASSERT_EQ(0, mrvReadNumberFromMemAPI(&n, NUMBER_FORMAT_HEX, "010203040506070809", 18));
  len = 8;
  // The room is right here but the value is too large, hence 141 and not 20 or 120.
  EXPECT_EQ(141, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_UINT64, buf, &len));
  mrvDeleteNumberAPI(n);
  ASSERT_EQ(0, mrvReadNumberFromMemAPI(&n, NUMBER_FORMAT_DER, "\x02\x01\x00", 3));
  len = sizeof buf;
  ASSERT_EQ(0, mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_HEX, buf, &len));
  // Zero is written as one digit, not as a pair. The buffer has space left, so the closing zero
  // that EXPECT_STREQ relies on is there.
  EXPECT_EQ(1, len);
  EXPECT_STREQ("0", buf);
  mrvDeleteNumberAPI(n);
}

// Compares each digest number with openssl for a long and an empty file, and the long data through
// the memory call as well, so both entry points have to agree.
TEST(ApiDigests, EveryNumberAgreesWithOpenssl)
{
  suitetest::ScratchDir dir;
  Bytes data(100000);
  // The second term shifts the pattern in each block of 256 bytes. With i * 13 alone the data
  // would repeat every 256 bytes, and blocks that were swapped or read twice could go unnoticed.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  suitetest::writeFile(dir.file("data"), data);
  suitetest::writeFile(dir.file("empty"), Bytes());
  struct Row {
    long number;
    const char* name;  // openssl dgst's name; null: its authors' vector below
    long size;
  } rows[] = {{1, "sha1", 20},      {2, "md5", 16},        {3, "sha224", 28},     {4, "sha256", 32},
              {5, "sha384", 48},    {6, "sha512", 64},     {7, nullptr, 16},      {8, "ripemd160", 20},
              {9, "sha3-224", 28},  {10, "sha3-256", 32},  {11, "sha3-384", 48},  {12, "sha3-512", 64}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    unsigned char out[64];
    // Room on the way in, digest size on the way out. It is therefore set back to the full size
    // before each further call; otherwise a call would see the previous digest's size as its room.
    long len = sizeof out;
    // Number 7 has no openssl name in the table, so fixed digests take the place of the command.
    // The continue also skips the check with a short buffer.
    if (r.name == nullptr) {
      // RIPEMD-128 of "abc" and of "" (its authors' test values).
      ASSERT_EQ(0, mrvHashMem("abc", 3, r.number, out, &len));
      EXPECT_EQ("c14a12199c66e4ba84636b0f69144c77", hex(out, static_cast<std::size_t>(len)));
      len = sizeof out;
      ASSERT_EQ(0, mrvHashFileAPI(dir.file("empty").c_str(), r.number, out, &len));
      EXPECT_EQ("cdf26213a150dc3ecb610f18f6b38b46", hex(out, static_cast<std::size_t>(len)));
      continue;
    }
    for (const char* file : {"data", "empty"}) {
      SCOPED_TRACE(file);
      std::string expected;
      // With -r the digest comes first on the line, followed by the file name, so cut keeps the
      // first field.
      ASSERT_TRUE(suitetest::run(dir, std::string("openssl dgst -") + r.name + " -r " + file + " | cut -d' ' -f1",
                                 expected));
      len = sizeof out;
      ASSERT_EQ(0, mrvHashFileAPI(dir.file(file).c_str(), r.number, out, &len));
      EXPECT_EQ(r.size, len);
      EXPECT_EQ(trim(expected), hex(out, static_cast<std::size_t>(len)));
      // The empty input goes through the file call only, because mrvHashMem refuses a length of 0
      // with 20, as checked at the end.
      if (std::string(file) == "data") {
        len = sizeof out;
        ASSERT_EQ(0, mrvHashMem(data.data(), static_cast<long>(data.size()), r.number, out, &len));
        EXPECT_EQ(trim(expected), hex(out, static_cast<std::size_t>(len)));
      }
    }
    // One byte short: 120, the length left as it was.
    len = r.size - 1;
    EXPECT_EQ(120, mrvHashMem("x", 1, r.number, out, &len));
    EXPECT_EQ(r.size - 1, len);
  }
  unsigned char out[64];
  long len = sizeof out;
  // 13 is the first number after the last row of the table.
  EXPECT_EQ(20, mrvHashMem("x", 1, 13, out, &len));
  EXPECT_EQ(20, mrvHashMem("x", 0, 1, out, &len));
  EXPECT_EQ(20, mrvHashFileAPI(nullptr, 1, out, &len));
  EXPECT_EQ(56, mrvHashFileAPI(dir.file("missing").c_str(), 1, out, &len));
}

// `base64 -w L` with CR LF: a break after every full line, none after a
// final group that carries padding.
std::string expectedBase64(const suitetest::ScratchDir& dir, long line)
{
  std::string out;
  // A failed command yields "?", which is no Base64 character, so the comparison in the test fails
  // instead of matching by accident.
  if (!suitetest::run(dir, "base64 -w " + std::to_string(line) + " in", out))
    return "?";
  std::vector<std::string> lines;
  std::string cur;
  for (char c : out) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty())  // -w 0 ends without a line feed
    lines.push_back(cur);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    const bool last = i + 1 == lines.size();
    if (!last || (line > 0 && static_cast<long>(lines[i].size()) == line && lines[i].back() != '='))
      text += "\r\n";
  }
  return text;
}

TEST(ApiBase64, MemoryAndFilesAgreeWithCoreutils)
{
  suitetest::ScratchDir dir;
  struct Row {
    std::size_t size;
    long line;       // asked for
    // Base64 comes in groups of four characters, so a line length that is no multiple of four is
    // rounded up: 5 becomes 8. 0 means no breaks at all.
    long rounded;    // what base64 -w is given
  } rows[] = {{1, 0, 0}, {45, 64, 64}, {47, 64, 64}, {48, 64, 64}, {96, 64, 64}, {100, 64, 64}, {30, 5, 8},
              {3000, 76, 76}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.size) + "/" + std::to_string(r.line));
    Bytes data(r.size);
    for (std::size_t i = 0; i < r.size; ++i)
      data[i] = static_cast<uint8_t>(i * 7 + 3);
    suitetest::writeFile(dir.file("in"), data);
    const std::string expected = expectedBase64(dir, r.rounded);
    char* text = nullptr;
    long n = 0;
    ASSERT_EQ(0, mrvBase64EncodeMemAPI(data.data(), static_cast<long>(data.size()), &text, &n, r.line));
    EXPECT_EQ(expected, std::string(text, static_cast<std::size_t>(n)));
    // n does not count the closing zero, but the zero is there, so the text can also be used as a
    // C string.
    EXPECT_EQ('\0', text[n]);
    void* back = nullptr;
    long m = 0;
    ASSERT_EQ(0, mrvBase64DecodeMemAPI(text, n, &back, &m));
    EXPECT_EQ(data, Bytes(static_cast<uint8_t*>(back), static_cast<uint8_t*>(back) + m));
    // Both buffers were allocated by the interface and go back to it together with their length.
    mrvDeleteBufferAPI(back, m);
    mrvDeleteBufferAPI(text, n);

    // The file calls are held to the same expected text as the memory calls, so the two ways
    // cannot drift apart.
    ASSERT_EQ(0, mrvBase64EncodeFileAPI(dir.file("in").c_str(), dir.file("in.b64").c_str(), r.line));
    EXPECT_EQ(expected, suitetest::readFile<std::string>(dir.file("in.b64")));
    ASSERT_EQ(0, mrvBase64DecodeFileAPI(dir.file("in.b64").c_str(), dir.file("back").c_str()));
    EXPECT_EQ(data, suitetest::readFile(dir.file("back")));
  }

  // An empty file encodes to an empty file; text that does not decode is 164.
  suitetest::writeFile(dir.file("empty"), Bytes());
  EXPECT_EQ(0, mrvBase64EncodeFileAPI(dir.file("empty").c_str(), dir.file("empty.b64").c_str(), 64));
  EXPECT_TRUE(suitetest::readFile(dir.file("empty.b64")).empty());
  // The first group of four is valid, so the decoder meets the bad characters only after it has
  // had something to decode.
  suitetest::writeFile(dir.file("bad"), std::string("QUJD@@@@"));
  EXPECT_EQ(164, mrvBase64DecodeFileAPI(dir.file("bad").c_str(), dir.file("bad.out").c_str()));
  // 56 stands for an input that cannot be read and 57 for an output that cannot be written; the
  // second case names a directory that does not exist.
  EXPECT_EQ(56, mrvBase64DecodeFileAPI(dir.file("missing").c_str(), dir.file("x").c_str()));
  EXPECT_EQ(57, mrvBase64EncodeFileAPI(dir.file("in").c_str(), dir.file("no/dir/x").c_str(), 0));
  EXPECT_EQ(20, mrvBase64EncodeFileAPI(dir.file("in").c_str(), dir.file("x").c_str(), -1));
  EXPECT_EQ(20, mrvBase64DecodeFileAPI(nullptr, dir.file("x").c_str()));
  // The output never replaces its own input.
  const Bytes before = suitetest::readFile(dir.file("in.b64"));
  EXPECT_EQ(57, mrvBase64DecodeFileAPI(dir.file("in.b64").c_str(), dir.file("in.b64").c_str()));
  EXPECT_EQ(before, suitetest::readFile(dir.file("in.b64")));
}

TEST(ApiSigPolicy, StoredInTheContext)
{
  MRVctx ctx;
  ASSERT_EQ(0, mrvSetSigPolicyAPI(&ctx, "1.2.3.4", HASH_ALGO_SHA256, "ZGlnZXN0", "http://policy.example/p"));
  EXPECT_EQ("1.2.3.4", ctx.cfgManager.getSigPolicyOid());
  EXPECT_EQ(LV_HASH_DHF_ALGO_SHA256, ctx.cfgManager.getSigPolicyHashAlgo());
  EXPECT_EQ("ZGlnZXN0", ctx.cfgManager.getSigPolicyHashB64());
  EXPECT_EQ("http://policy.example/p", ctx.cfgManager.getSigPolicyURI());
  // No URI, an algorithm outside the table.
  ASSERT_EQ(0, mrvSetSigPolicyAPI(&ctx, "1.2.3.5", static_cast<HashAlgo>(99), "eA==", nullptr));
  EXPECT_EQ(static_cast<LvHashAlgo>(0), ctx.cfgManager.getSigPolicyHashAlgo());
  EXPECT_EQ("", ctx.cfgManager.getSigPolicyURI());
  EXPECT_EQ(20, mrvSetSigPolicyAPI(&ctx, nullptr, HASH_ALGO_SHA256, "eA==", nullptr));
  EXPECT_EQ(20, mrvSetSigPolicyAPI(&ctx, "1.2", HASH_ALGO_SHA256, nullptr, nullptr));
  EXPECT_EQ(20, mrvSetSigPolicyAPI(nullptr, "1.2", HASH_ALGO_SHA256, "eA==", nullptr));
  // As large as a context, so a look at the handle stays inside the array. The zeros do not pass
  // for a context and give 21, while a null handle gives 20.
  char junk[sizeof(MRVctx)] = {};
  EXPECT_EQ(21, mrvSetSigPolicyAPI(reinterpret_cast<MRVctx*>(junk), "1.2", HASH_ALGO_SHA256, "eA==", nullptr));
}

}  // namespace
