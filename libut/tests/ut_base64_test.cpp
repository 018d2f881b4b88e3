#include "Base64.h"
#include "MemFile.h"
#include "ut_stream_testutil.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

using namespace uttest;

namespace {

std::string enc(const std::string& s)
{
  std::string out(4 * ((s.size() + 2) / 3), '\0');
  out.resize(base64_encode_buffer(s.data(), static_cast<long>(s.size()), &out[0]));
  return out;
}

// Returns "<fail>" for a zero result so that empty and failed differ.
std::string dec(const std::string& t)
{
  std::string out(t.size(), '\0');
  const long n = base64_decode_buffer(t.data(), static_cast<long>(t.size()), &out[0]);
  if (n == 0) return "<fail>";
  out.resize(n);
  return out;
}

std::string sslEncode(const std::string& s)
{
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                             reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size())));
  return out;
}

}  // namespace

// RFC 4648 section 10 vectors through every buffer form.
TEST(Base64Buffer, Rfc4648Vectors)
{
  struct Case { const char* plain; const char* text; } cases[] = {
      {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"ab", "YWI="}, {"\xff", "/w=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(enc(c.plain), c.text);
    EXPECT_EQ(dec(c.text), c.plain);
    char out[16] = {};
    EXPECT_EQ(ZUDAVARUVO::encode_text(c.plain, -1, out), static_cast<long>(std::strlen(c.text)));
    EXPECT_STREQ(out, c.text);
    unsigned char bin[16] = {};
    EXPECT_EQ(ZUDAVARUVO::decode_text(c.text, static_cast<long>(std::strlen(c.text)), bin),
              static_cast<long>(std::strlen(c.plain)));
    // A negative length means up to the terminating zero.
    EXPECT_EQ(base64_decode_buffer(c.text, -1, bin), static_cast<long>(std::strlen(c.plain)));
  }
  char out[4];
  EXPECT_EQ(base64_encode_buffer("", 0, out), 0);
}

TEST(Base64Buffer, StrictGroupRules)
{
  struct Case { const char* text; const char* plain; } cases[] = {
      {"QUJDRA", "<fail>"},         // not a multiple of 4
      {"", "<fail>"},               // not positive
      {"QQ==", "A"},
      {"QQ=A", "<fail>"},           // third "=" without a fourth
      {"Q===", "<fail>"},           // "=" as the second character
      {"=QQQ", "<fail>"},
      {"QUJ*", "<fail>"},
      {"QU J", "<fail>"},           // no whitespace in the buffer decoder
      {"QQ==QUJD", "AABC"},         // padding ends only its group
      {"QR==", "A"},                // unused bits are ignored
      {"QUI=", "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dec(c.text), c.plain);
    unsigned char bin[16];
    const long n = ZUDAVARUVO::decode_text(c.text, static_cast<long>(std::strlen(c.text)), bin);
    EXPECT_EQ(n == 0 ? std::string("<fail>") : std::string(reinterpret_cast<char*>(bin), n), c.plain);
  }
  unsigned char bin[8];
  EXPECT_EQ(ZUDAVARUVO::decode_text("QUJD", -1, bin), 0);
}

// Every byte value and length through our encoder, checked against libcrypto.
TEST(Base64Buffer, MatchesLibcryptoBothWays)
{
  for (std::size_t n = 0; n < 200; ++n) {
    const std::string data = randomBytes(n, static_cast<unsigned>(n));
    const std::string text = enc(data);
    ASSERT_EQ(text, sslEncode(data)) << n;
    if (n) {
      ASSERT_EQ(dec(text), data) << n;
    }
  }
}

TEST(Base64Stream, EncodeBufferToFileLayouts)
{
  struct Case { std::size_t n; int line; long chars; std::size_t bytes; const char* tail; } cases[] = {
      {48, 64, 64, 66, "\r\n"},        // a full line ends with CR LF
      {49, 64, 68, 70, "=="},          // the padded group is never followed by CR LF
      {48, 30, 64, 68, "\r\n"},        // 30 behaves as 32: two lines of 32
      {48, 0, 64, 64, "A"},            // no line breaks at all
      {2, 64, 4, 4, "="},
      {0, 64, 0, 0, ""},
      {3000, 76, 4000, 4000 + 2 * 52, "A"},   // last line not full
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string data(c.n, '\0');
    MemFile out;
    EXPECT_EQ(base64_encode_buffer_to_file(data.data(), c.n, &out, c.line), c.chars);
    const std::string text = memText(out);
    EXPECT_EQ(text.size(), c.bytes);
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail);
    EXPECT_EQ(stripWhitespace(text), enc(data));
  }
  MemFile out;
  EXPECT_EQ(base64_encode_buffer_to_file("abc", static_cast<std::size_t>(-1), &out, 64), 4);
  EXPECT_EQ(memText(out), "YWJj");
  std::string big(2000, 'x');
  FlakyFile failing({}, ~0ULL, 100);
  EXPECT_EQ(base64_encode_buffer_to_file(big.data(), big.size(), &failing, 64), -2);
}

TEST(Base64Stream, DecodeBufferToFile)
{
  struct Case { const char* text; long result; const char* plain; } cases[] = {
      {"QUJD\r\nRA== ", 4, "ABCD"},   // CR, LF and space are skipped
      {"QUJD\tRA==", 0, ""},          // TAB is not
      {"QUJDRA", 0, "ABC"},           // incomplete group: 0 after writing the rest
      {"QU*D", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemFile out;
    EXPECT_EQ(base64_decode_buffer_to_file(c.text, std::strlen(c.text), &out, 0), c.result);
    EXPECT_EQ(memText(out), c.plain);
  }
  // The output limit stops at the first buffer write that reaches it.
  const std::string data = randomBytes(10000, 7);
  const std::string text = enc(data);
  MemFile out;
  const long n = base64_decode_buffer_to_file(text.data(), text.size(), &out, 100);
  EXPECT_GE(n, 100);
  EXPECT_LT(n, 10000);
  EXPECT_EQ(memText(out), data.substr(0, n));
  FlakyFile failing({}, ~0ULL, 0);
  EXPECT_EQ(base64_decode_buffer_to_file(text.data(), text.size(), &failing, 0), -2);
}

// Our stream encoder and decoder against the openssl command, both directions.
TEST(Base64Stream, FileFunctionsCrossCheckOpenssl)
{
  TempDir dir;
  // Sizes around the encoder's 48 KiB input piece and its 64 KiB output buffer.
  for (std::size_t n : {0u, 1u, 2u, 47u, 48u, 2399u, 2400u, 2401u, 7201u, 20000u, 49151u, 49152u, 49153u,
                        150001u}) {
    SCOPED_TRACE(n);
    const std::string data = randomBytes(n, static_cast<unsigned>(n) + 1);
    writeFile(dir.file("bin"), data);
    const std::string theirs = runCommand("openssl base64 -in " + dir.file("bin"));

    MemFile in(const_cast<char*>(data.data()), static_cast<long>(n), 0);
    MemFile out;
    EXPECT_EQ(base64_encode_file(&in, &out, 0, 64), static_cast<long>(4 * ((n + 2) / 3)));
    // Same 64-character lines; we end lines with CR LF and leave a padded group open.
    std::string ours = memText(out);
    std::string lf;
    for (char c : ours) if (c != '\r') lf += c;
    std::string theirsTrim = theirs;
    if (!lf.empty() && lf.back() != '\n') lf += '\n';
    EXPECT_EQ(lf, theirsTrim);

    // openssl wants its last line terminated.
    writeFile(dir.file("b64"), ours + "\n");
    EXPECT_EQ(runCommand("openssl base64 -d -in " + dir.file("b64")), data);

    MemFile text(const_cast<char*>(theirs.data()), static_cast<long>(theirs.size()), 0);
    MemFile back;
    std::size_t consumed = 0;
    EXPECT_EQ(base64_decode_file(&text, &back, 0, 0, &consumed), static_cast<long>(n));
    EXPECT_EQ(memText(back), data);
    EXPECT_EQ(consumed, theirs.size());
  }
}

// Every 6-bit value in every position of a group, through the buffer and
// the stream encoder (whose two-group path and one-group tail differ).
TEST(Base64Buffer, WholeAlphabetInEveryPosition)
{
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t shift = 0; shift < 4; ++shift) {
    for (std::size_t groups : {16u, 15u, 1u, 2u, 3u}) {
      const std::string text = (alphabet.substr(shift) + alphabet.substr(0, shift)).substr(0, 4 * groups);
      SCOPED_TRACE(text);
      const std::string data = dec(text);
      ASSERT_EQ(data.size(), 3 * groups);
      EXPECT_EQ(enc(data), text);
      EXPECT_EQ(sslEncode(data), text);
      MemFile out;
      EXPECT_EQ(base64_encode_buffer_to_file(data.data(), data.size(), &out, 0), static_cast<long>(text.size()));
      EXPECT_EQ(memText(out), text);
    }
  }
}

// The stream encoders' line layout over many work buffers: lines of the
// rounded length, each followed by CR LF, the text equal to the buffer form.
TEST(Base64Stream, FileEncoderLinesAcrossBuffers)
{
  struct Case { std::size_t n; int line; } cases[] = {
      {200000, 76}, {200001, 64}, {196608, 64}, {150000, 0}, {100000, 1}, {99999, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.line));
    const std::string data = randomBytes(c.n, static_cast<unsigned>(c.n));
    MemFile in(const_cast<char*>(data.data()), static_cast<long>(c.n), 0);
    MemFile out;
    const long chars = static_cast<long>(4 * ((c.n + 2) / 3));
    ASSERT_EQ(base64_encode_file(&in, &out, 0, c.line), chars);
    const std::string text = memText(out);
    EXPECT_EQ(stripWhitespace(text), enc(data));
    // The buffer form, with its smaller work buffer, lays out the same text.
    MemFile same;
    EXPECT_EQ(base64_encode_buffer_to_file(data.data(), data.size(), &same, c.line), chars);
    EXPECT_EQ(memText(same), text);
    const std::size_t line = c.line == 0 ? 0 : (static_cast<std::size_t>(c.line) + 3) / 4 * 4;
    if (line == 0) {
      EXPECT_EQ(text.find('\r'), std::string::npos);
      continue;
    }
    // Every full line ends in CR LF, but for a last one ending in padding.
    const std::size_t total = static_cast<std::size_t>(chars);
    const std::size_t breaks = total / line - (total % line == 0 && c.n % 3 != 0 ? 1 : 0);
    EXPECT_EQ(text.size(), total + 2 * breaks);
    for (std::size_t p = line; p + 2 <= text.size(); p += line + 2)
      ASSERT_EQ(text.substr(p, 2), "\r\n") << p;
  }
}

// Reads that return less than asked (a pipe) do not end the text early, with
// or without an input limit.
TEST(Base64Stream, FileEncoderShortReads)
{
  const std::string data = randomBytes(120000, 9);
  for (std::uint64_t chunk : {1u, 7u, 4096u, 65536u}) {
    SCOPED_TRACE(chunk);
    TrickleFile in(data, chunk);
    MemFile out;
    EXPECT_EQ(base64_encode_file(&in, &out, 0, 0), static_cast<long>(4 * 40000));
    EXPECT_EQ(memText(out), enc(data));
    TrickleFile limited(data, chunk);
    MemFile part;
    EXPECT_EQ(base64_encode_file(&limited, &part, 100001, 0), static_cast<long>(4 * 33334));
    EXPECT_EQ(memText(part), enc(data.substr(0, 100001)));
  }
  // The decoder likewise reads past short reads.
  MemFile lines;
  base64_encode_buffer_to_file(data.data(), data.size(), &lines, 64);
  const std::string text = memText(lines);
  for (std::uint64_t chunk : {1u, 7u, 4096u}) {
    SCOPED_TRACE(chunk);
    TrickleFile in(text, chunk);
    MemFile out;
    std::size_t consumed = 0;
    EXPECT_EQ(base64_decode_file(&in, &out, 0, 0, &consumed), static_cast<long>(data.size()));
    EXPECT_EQ(memText(out), data);
    EXPECT_EQ(consumed, text.size());
  }
}

TEST(Base64Stream, FileFunctionLimitsAndFailures)
{
  const std::string data = randomBytes(5000, 3);
  {  // input limit: exactly that many bytes are encoded
    MemFile in(const_cast<char*>(data.data()), 5000, 0);
    MemFile out;
    EXPECT_EQ(base64_encode_file(&in, &out, 2401, 0), 4 * 801);
    EXPECT_EQ(memText(out), enc(data.substr(0, 2401)));
  }
  {  // a limit beyond the data: the short read is a failure
    MemFile in(const_cast<char*>(data.data()), 100, 0);
    MemFile out;
    EXPECT_EQ(base64_encode_file(&in, &out, 200, 64), -1);
  }
  {
    FlakyFile in(data, 0);
    MemFile out;
    EXPECT_EQ(base64_encode_file(&in, &out, 0, 64), -1);
    FlakyFile in2(data);
    FlakyFile out2({}, ~0ULL, 10);
    EXPECT_EQ(base64_encode_file(&in2, &out2, 0, 64), -2);
  }
  const std::string text = enc(data);
  {  // input limit on the decoder: only that many characters are taken
    MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
    MemFile out;
    EXPECT_EQ(base64_decode_file(&in, &out, 4000, 0), 3000);
    EXPECT_EQ(memText(out), data.substr(0, 3000));
    EXPECT_EQ(in.get_pos(), 4000);
  }
  {  // an input limit that cuts a group: incomplete group at the end
    MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
    MemFile out;
    EXPECT_EQ(base64_decode_file(&in, &out, 4001, 0), 0);
  }
  {  // output limit: stops after the chunk that reached it
    MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
    MemFile out;
    EXPECT_EQ(base64_decode_file(&in, &out, 0, 10), 2400);
  }
  {
    const std::string bad = "QUJD\r\nQU*D";
    MemFile in(const_cast<char*>(bad.data()), static_cast<long>(bad.size()), 0);
    MemFile out;
    EXPECT_EQ(base64_decode_file(&in, &out, 0, 0), 0);
    FlakyFile failing(text, 0);
    EXPECT_EQ(base64_decode_file(&failing, &out, 0, 0), -1);
    FlakyFile ok(text);
    FlakyFile noWrite({}, ~0ULL, 0);
    EXPECT_EQ(base64_decode_file(&ok, &noWrite, 0, 0), -2);
  }
}

namespace {

// Feeds `text` to a filter through a trickling input, `chunk` bytes per read,
// in several non-final calls and one final call.
int runFilter(DecodeBase& f, const std::string& text, std::size_t chunk, std::string* out)
{
  MemFile sink;
  int r = 0;
  for (std::size_t off = 0; off < text.size() && r == 0; off += chunk) {
    TrickleFile in(text.substr(off, chunk), 7);
    r = f.doData(in, false, sink);
  }
  if (r == 0) {
    MemFile empty;
    r = f.doData(empty, true, sink);
  }
  *out = memText(sink);
  return r;
}

}  // namespace

TEST(Base64Filter, DecodeInPieces)
{
  const std::string data = randomBytes(3000, 11);
  MemFile text;
  base64_encode_buffer_to_file(data.data(), data.size(), &text, 64);
  const std::string t = memText(text);
  for (std::size_t chunk : {1u, 5u, 211u, 212u, 213u, 5000u}) {
    DecodeBase64 f;
    std::string got;
    EXPECT_EQ(runFilter(f, t, chunk, &got), 0) << chunk;
    EXPECT_EQ(got, data) << chunk;
  }
  struct Case { const char* text; int result; } cases[] = {
      {"QUJD\tRA==\r\n", 0},  // TAB, CR and LF are skipped
      {"QUJD RA==", 107},     // a space is not
      {"QUJDRA", 107},        // incomplete group at the end of the final call
      {"QU-D", 107},
  };
  for (const auto& c : cases) {
    DecodeBase64 f;
    std::string got;
    EXPECT_EQ(runFilter(f, c.text, 3, &got), c.result) << c.text;
  }
  DecodeBase64 f;
  FlakyFile badRead("QUJD", 0);
  MemFile sink;
  EXPECT_EQ(f.doData(badRead, false, sink), 102);
  // With final set, a failed read of an empty input is the end of the input.
  FlakyFile emptyFailing("", 0);
  EXPECT_EQ(f.doData(emptyFailing, true, sink), 0);
  f.clean();
  MemFile in(const_cast<char*>("QUJD"), 4, 0);
  FlakyFile badWrite({}, ~0ULL, 0);
  EXPECT_EQ(f.doData(in, true, badWrite), 103);
  EXPECT_EQ(DecodeBase64::decValue('/'), 63);
  EXPECT_EQ(DecodeBase64::decValue('='), 127);
  EXPECT_EQ(DecodeBase64::decValue(0xC1), 127);
}

TEST(Base64Filter, EncodeLayout)
{
  for (std::size_t n : {0u, 1u, 3u, 47u, 48u, 49u, 128u, 129u, 130u, 1000u}) {
    SCOPED_TRACE(n);
    const std::string data = randomBytes(n, static_cast<unsigned>(n));
    EncodeBase64 f;
    MemFile sink;
    // Two non-final calls through a trickling input, then the final call.
    TrickleFile a(data.substr(0, n / 2), 10);
    ASSERT_EQ(f.doData(a, false, sink), 0);
    TrickleFile b(data.substr(n / 2), 10);
    ASSERT_EQ(f.doData(b, true, sink), 0);
    const std::string text = memText(sink);
    EXPECT_EQ(static_cast<long>(text.size()), EncodeBase64::computeLength(static_cast<long>(n)));
    EXPECT_EQ(stripWhitespace(text), sslEncode(data));
    if (n) {
      EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
      for (std::size_t p = 0; p + 66 <= text.size(); p += 66) EXPECT_EQ(text.substr(p + 64, 2), "\r\n");
    }
  }
  EncodeBase64 f;
  FlakyFile badRead("abc", 0);
  MemFile sink;
  EXPECT_EQ(f.doData(badRead, true, sink), 102);
  f.clean();
  MemFile in(const_cast<char*>("abc"), 3, 0);
  FlakyFile badWrite({}, ~0ULL, 0);
  EXPECT_EQ(f.doData(in, true, badWrite), 103);
  char four[4];
  EncodeBase64::encode(reinterpret_cast<const unsigned char*>("a"), 1, four);
  EXPECT_EQ(std::string(four, 4), "YQ==");
}

TEST(Base64Filter, IsBase64Encoded)
{
  struct Case { std::string text; bool complete; bool expected; } cases[] = {
      {"QUJD\r\nQUJD", true, true},
      {"QUJD QUJD", true, false},
      {"QUJ", true, false},
      {"QUJ", false, true},                  // shorter than one chunk: not examined
      {"", true, true},
      {std::string(211, 'A') + "*", false, false},   // inside the first full chunk
      {std::string(212, 'A') + "*", false, true},    // beyond the last full chunk
      {std::string(212, 'A') + "*", true, false},
      {std::string(210, 'A') + "\r\n", false, true}, // incomplete group in a full chunk
  };
  for (const auto& c : cases)
    EXPECT_EQ(isBase64Encoded(c.text.data(), c.text.size(), c.complete), c.expected) << c.text.size();
}

TEST(Base64Text, EncodeFileAndHeaderLines)
{
  const std::string data = randomBytes(5000, 5);
  MemFile in(const_cast<char*>(data.data()), 5000, 0);
  MemFile out;
  EXPECT_EQ(ZUDAVARUVO::encode_file(&in, &out, 4848), 6464);
  const std::string text = memText(out);
  EXPECT_EQ(text.size(), 6464u + 2 * 101);  // every line full, each with CR LF
  EXPECT_EQ(stripWhitespace(text), enc(data.substr(0, 4848)));
  MemFile in2(const_cast<char*>(data.data()), 50, 0);
  MemFile out2;
  EXPECT_EQ(ZUDAVARUVO::encode_file(&in2, &out2, 50), 68);
  EXPECT_EQ(memText(out2).size(), 70u);  // the last, shorter line has no line end
  MemFile in3(const_cast<char*>(data.data()), 10, 0);
  EXPECT_EQ(ZUDAVARUVO::encode_file(&in3, &out2, 11), -1);  // short read

  MemFile hdr;
  EXPECT_EQ(ZUDAVARUVO::encode_txt_to_file(data.data(), 48, &hdr), 64);
  EXPECT_EQ(memText(hdr), "\r\n " + enc(data.substr(0, 48)));
  MemFile hdr2;
  EXPECT_EQ(ZUDAVARUVO::encode_txt_to_file(data.data(), 49, &hdr2), 68);
  EXPECT_EQ(memText(hdr2), "\r\n " + enc(data.substr(0, 48)) + "\r\n " + enc(data.substr(48, 1)));
  EXPECT_EQ(ZUDAVARUVO::encode_txt_to_file(data.data(), 0, &hdr2), 0);
  FlakyFile failing({}, ~0ULL, 0);
  EXPECT_EQ(ZUDAVARUVO::encode_txt_to_file(data.data(), 10, &failing), 0);
}
