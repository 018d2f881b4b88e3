// The constant-time digit arithmetic of the Base64 and hexadecimal decoders
// against the table and branch decoders it replaced (kept here as the
// reference), and against libcrypto's Base64.
#include "Base64.h"
#include "Base64Digit.h"
#include "MemFile.h"
#include "StrUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <climits>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- The reference: the decoders as they were, a table indexed by the
// character and a branch per range.

struct RefTable {
  unsigned char v[256];
  RefTable()
  {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 256; ++i) v[i] = 127;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  }
};
const RefTable kRef;

unsigned refVal(char c) { return kRef.v[static_cast<unsigned char>(c)]; }

int refDecode(const char* g, unsigned char* out)
{
  const unsigned a = refVal(g[0]), b = refVal(g[1]);
  if (a == 127 || b == 127) return 0;
  out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
  if (g[2] == '=') return g[3] == '=' ? 1 : 0;
  const unsigned c = refVal(g[2]);
  if (c == 127) return 0;
  out[1] = static_cast<unsigned char>(((b & 15) << 4) | (c >> 2));
  if (g[3] == '=') return 2;
  const unsigned d = refVal(g[3]);
  if (d == 127) return 0;
  out[2] = static_cast<unsigned char>(((c & 3) << 6) | d);
  return 3;
}

int refHex(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whole text of a stream decoder: the skipped characters dropped, then
// strict groups; "<fail>" where the decoder gives 0 or an error.
std::string refStream(const std::string& text, const char* skipped)
{
  std::string kept;
  for (char c : text)
    if (c == '\0' || std::strchr(skipped, c) == nullptr) kept += c;
  if (kept.size() % 4 != 0) return "<fail>";
  std::string out;
  for (std::size_t i = 0; i < kept.size(); i += 4) {
    unsigned char b[3];
    const int n = refDecode(kept.data() + i, b);
    if (n == 0) return "<fail>";
    out.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
  }
  return out.empty() ? "<fail>" : out;
}

// The stream function as it was: groups decoded one at a time, the work
// buffer written after the group that takes it past 2396 bytes.
long refBufferToFile(const std::string& text, GenericFile* out, std::size_t outputLimit)
{
  unsigned char obuf[2400];
  char g[4];
  int gn = 0;
  std::size_t used = 0;
  long total = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') continue;
    g[gn++] = c;
    if (gn < 4) continue;
    gn = 0;
    const int k = refDecode(g, obuf + used);
    if (k == 0) return 0;
    used += static_cast<std::size_t>(k);
    if (used > 2396) {
      if (out->write(used, obuf) != 0) return -2;
      total += static_cast<long>(used);
      used = 0;
      if (outputLimit != 0 && static_cast<std::size_t>(total) >= outputLimit) return total;
    }
  }
  if (used > 0) {
    if (out->write(used, obuf) != 0) return -2;
    total += static_cast<long>(used);
  }
  return gn != 0 ? 0 : total;
}

// The file function as it was: 3200 characters a read, one write a read.
long refFile(const std::string& text, GenericFile* out, std::size_t outputLimit)
{
  char g[4];
  int gn = 0;
  long total = 0;
  for (std::size_t at = 0;; at += 3200) {
    const std::size_t got = at < text.size() ? std::min<std::size_t>(3200, text.size() - at) : 0;
    unsigned char obuf[2400];
    std::size_t used = 0;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = text[at + i];
      if (c == '\r' || c == '\n' || c == ' ') continue;
      g[gn++] = c;
      if (gn < 4) continue;
      gn = 0;
      const int k = refDecode(g, obuf + used);
      if (k == 0) return 0;
      used += static_cast<std::size_t>(k);
    }
    if (used > 0) {
      if (out->write(used, obuf) != 0) return -2;
      total += static_cast<long>(used);
    }
    if (outputLimit != 0 && static_cast<std::size_t>(total) >= outputLimit) return total;
    if (got < 3200) break;
  }
  return gn != 0 ? 0 : total;
}

// ---- The decoders under test, each on a whole text.

std::string contents(const MemFile& f)
{
  if (f.len <= 0) return "<fail>";
  return std::string(reinterpret_cast<const char*>(f.pBuf), static_cast<std::size_t>(f.len));
}

std::string viaBuffer(const std::string& t)
{
  std::string out(t.size() + 3, '\0');
  const long n = base64_decode_buffer(t.data(), static_cast<long>(t.size()), &out[0]);
  if (n <= 0) return "<fail>";
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string viaBufferToFile(const std::string& t)
{
  MemFile out;
  const long n = base64_decode_buffer_to_file(t.data(), t.size(), &out, 0);
  if (n <= 0) return "<fail>";
  return contents(out);
}

std::string viaFile(const std::string& t)
{
  MemFile in(const_cast<char*>(t.data()), static_cast<long>(t.size()), 0);
  MemFile out;
  const long n = base64_decode_file(&in, &out, 0, 0);
  if (n <= 0) return "<fail>";
  return contents(out);
}

std::string viaFilter(const std::string& t)
{
  MemFile in(const_cast<char*>(t.data()), static_cast<long>(t.size()), 0);
  MemFile out;
  DecodeBase64 filter;
  if (filter.doData(in, true, out) != 0 || out.length() == 0) return "<fail>";
  return contents(out);
}

std::string hexOf(const std::string& s)
{
  static const char* digits = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

}  // namespace

// Every octet as a digit: the Base64 and hexadecimal values, and the
// invalid marks (-1, 127), as the table and the branches gave them.
TEST(CtDecodeDigits, EveryOctetAgreesWithTheTable)
{
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const int want = refVal(static_cast<char>(c));
    EXPECT_EQ(DecodeBase64::decValue(c), want);
    EXPECT_EQ(base64DigitValue(static_cast<unsigned char>(c)), want == 127 ? -1 : want);
    EXPECT_EQ(hex2char(static_cast<char>(c)), refHex(static_cast<char>(c)));
  }
}

// The lower case of a password: every octet as the C locale's tolower gives it.
TEST(CtDecodeDigits, AsciiLowerAgreesWithTheCLocale)
{
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(static_cast<std::uint32_t>(std::tolower(c)), utct::asciiLower(static_cast<std::uint32_t>(c)));
  }
}

// Every octet in every position of a group, beside digits, padding and the
// octets just outside each range of the alphabet: the result and the bytes
// stored (also those of a group that then turns out malformed) are the same.
TEST(CtDecodeDigits, EveryGroupAgreesWithTheTableDecoder)
{
  const std::string around = "AZaz09+/=@[`{/:,-.\x7f\x80\xff";
  std::string group = "QUJD";
  for (int pos = 0; pos < 4; ++pos) {
    for (int c = 0; c < 256; ++c) {
      for (char x : around) {
        for (char y : std::string("=A")) {
          group = "QUJD";
          group[static_cast<std::size_t>(pos)] = static_cast<char>(c);
          group[static_cast<std::size_t>((pos + 1) % 4)] = x;
          group[static_cast<std::size_t>((pos + 2) % 4)] = y;
          unsigned char got[3] = {0xEE, 0xEE, 0xEE}, want[3] = {0xEE, 0xEE, 0xEE};
          const int n = DecodeBase64::decode(group.data(), got);
          const int m = refDecode(group.data(), want);
          ASSERT_EQ(n, m) << "group " << hexOf(group);
          ASSERT_EQ(0, std::memcmp(got, want, 3)) << "group " << hexOf(group);
        }
      }
    }
  }
}

// Whole texts through every decoder of the unit: white space of each
// decoder's own set, padding in and out of place, truncation, and each octet
// inserted between two groups.
TEST(CtDecodeText, DecodersAgreeWithTheReference)
{
  struct Case {
    const char* name;
    std::string text;
  };
  std::vector<Case> cases = {
      {"plain", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"},
      {"one pad", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcms="},
      {"two pads", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcg=="},
      {"three pads", "TWE==="},
      {"pad then digit", "TW=u"},
      {"pad inside", "TW==TWFu"},
      {"unused bits set", "TWF="},
      {"truncated by one", "TWFueSBoYW5"},
      {"truncated by three", "TWFueSBoY"},
      {"one character", "T"},
      {"CR LF lines", "TWFueSBo\r\nYW5kcyBt\r\nYWtlIGxp\r\n"},
      {"LF lines", "TWFu\neSBo\nYW5k\n"},
      {"spaces", " TWFu eSBo "},
      {"tabs", "\tTWFu\teSBo"},
      {"vertical tab and form feed", "TWFu\veSBo\fYW5k"},
      {"NUL", std::string("TWFu\0eSBo", 9)},
      {"URL alphabet", "TW-u_SBo"},
      {"high octets", "TWFu\xc3\xa9SBo"},
  };
  for (int c = 0; c < 256; ++c) {
    std::string t = "TWFu";
    t += static_cast<char>(c);
    t += "eSBo";
    cases.push_back({"inserted octet", t});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + ": " + hexOf(k.text));
    // Only the buffer form takes NUL as text; the others stop or fail at it.
    if (k.text.find('\0') == std::string::npos) {
      EXPECT_EQ(viaBuffer(k.text), refStream(k.text, ""));
    }
    EXPECT_EQ(viaBufferToFile(k.text), refStream(k.text, "\r\n "));
    EXPECT_EQ(viaFile(k.text), refStream(k.text, "\r\n "));
    EXPECT_EQ(viaFilter(k.text), refStream(k.text, "\t\n\r"));
  }
}

// Long texts through the stream functions, which decode runs of groups at a
// time: a fault or a padded group in every part of a run and of the work
// buffer, the output limits, and what each has written by then.
TEST(CtDecodeText, StreamFunctionsKeepTheirWritesAndLimits)
{
  std::string raw(9000, '\0');
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 37 + 11);
  std::string flat(4 * ((raw.size() + 2) / 3), '\0');
  flat.resize(static_cast<std::size_t>(base64_encode_buffer(raw.data(), static_cast<long>(raw.size()), &flat[0])));
  std::vector<std::pair<const char*, std::string>> texts;
  std::string lines;
  for (std::size_t i = 0; i < flat.size(); i += 64) lines += flat.substr(i, 64) + "\r\n";
  texts.push_back({"lines", lines});
  for (std::size_t at : {0u, 5u, 255u, 256u, 1023u, 3195u, 3200u, 3203u, 4265u, 11999u}) {
    std::string t = flat;
    t[at] = '*';
    texts.push_back({"fault", t});
    t = flat;
    t.replace(at / 4 * 4 + 2, 2, "==");
    texts.push_back({"padded group", t});
    t = flat;
    t.insert(at, " ");
    texts.push_back({"space", t});
  }
  texts.push_back({"cut", flat.substr(0, 5001)});
  for (const auto& [name, text] : texts) {
    for (std::size_t limit : {0u, 1u, 2397u, 2400u, 4800u, 7000u}) {
      SCOPED_TRACE(std::string(name) + ", limit " + std::to_string(limit));
      MemFile got, want;
      EXPECT_EQ(base64_decode_buffer_to_file(text.data(), text.size(), &got, limit),
                refBufferToFile(text, &want, limit));
      EXPECT_EQ(contents(got), contents(want));
      MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
      MemFile got2, want2;
      EXPECT_EQ(base64_decode_file(&in, &got2, 0, limit), refFile(text, &want2, limit));
      EXPECT_EQ(contents(got2), contents(want2));
    }
  }
}

// Hexadecimal text with each octet between two digits: the digit values, the
// odd nibble white space completes and the refusal of other octets.
TEST(CtDecodeText, Hex2BinEveryOctet)
{
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    std::string t = "a";
    t += static_cast<char>(c);
    t += "F0";
    unsigned char out[8] = {};
    const int n = Hex2Bin(t.data(), static_cast<int>(t.size()), out, sizeof out);
    const int d = refHex(static_cast<char>(c));
    if (d >= 0) {
      ASSERT_EQ(n, 2);
      EXPECT_EQ(out[0], 0xA0 | d);
      EXPECT_EQ(out[1], 0xF0);
    } else if (std::isspace(c)) {
      ASSERT_EQ(n, 2);
      EXPECT_EQ(out[0], 0x0A);
      EXPECT_EQ(out[1], 0xF0);
    } else {
      EXPECT_EQ(n, INT_MIN);
    }
  }
}

// Random keys' worth of octets of every length up to 300: what libcrypto
// encodes (as one block and as its 64-character lines) we decode, and what we
// encode libcrypto decodes to the same octets.
TEST(CtDecodeText, AgreesWithLibcrypto)
{
  std::mt19937 rng(20270102);
  for (int len = 1; len <= 300; ++len) {
    SCOPED_TRACE(len);
    std::string raw(static_cast<std::size_t>(len), '\0');
    for (char& c : raw) c = static_cast<char>(rng());
    std::string block(4 * ((raw.size() + 2) / 3) + 1, '\0');
    block.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&block[0]),
                                                          reinterpret_cast<const unsigned char*>(raw.data()),
                                                          static_cast<int>(raw.size()))));
    EXPECT_EQ(viaBuffer(block), raw);

    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    ASSERT_NE(ctx, nullptr);
    EVP_EncodeInit(ctx);
    std::string lines(2 * block.size() + 80, '\0');
    int n = 0, tail = 0;
    ASSERT_EQ(1, EVP_EncodeUpdate(ctx, reinterpret_cast<unsigned char*>(&lines[0]), &n,
                                  reinterpret_cast<const unsigned char*>(raw.data()), len));
    EVP_EncodeFinal(ctx, reinterpret_cast<unsigned char*>(&lines[static_cast<std::size_t>(n)]), &tail);
    EVP_ENCODE_CTX_free(ctx);
    lines.resize(static_cast<std::size_t>(n + tail));
    EXPECT_EQ(viaBufferToFile(lines), raw);
    EXPECT_EQ(viaFile(lines), raw);
    EXPECT_EQ(viaFilter(lines), raw);

    std::string ours(block.size(), '\0');
    ours.resize(static_cast<std::size_t>(
        base64_encode_buffer(raw.data(), static_cast<long>(raw.size()), &ours[0])));
    std::string back(ours.size(), '\0');
    const int m = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&back[0]),
                                  reinterpret_cast<const unsigned char*>(ours.data()), static_cast<int>(ours.size()));
    ASSERT_GE(m, 0);
    // EVP_DecodeBlock keeps the zero octets of the padding.
    EXPECT_EQ(back.substr(0, raw.size()), raw);
  }
}

// The decoder of secret text by each set of rules its callers use: what is
// skipped, where padding may stand, how a short tail ends, and the capacity.
TEST(CtDecodeText, RulesOfTheCallers)
{
  Base64TextRules agent;  // the card's agent key
  agent.skipped = "\x08\x09\x0A\x0B\x0D ";
  agent.paddedInside = agent.completeTail = agent.tailPadded = true;
  Base64TextRules config;  // a configuration value
  config.skipped = "\t\n\v\r ";
  config.completeTail = true;
  const Base64TextRules strict;  // a service token
  const struct Case {
    const char* what;
    const Base64TextRules* rules;
    std::string text;
    long result;  // bytes, -1 malformed, -2 too long
    std::string bytes;
    std::size_t capacity;
  } rows[] = {
      {"strict: whole groups", &strict, "QUJD", 3, "ABC", 16},
      {"strict: padded last group", &strict, "QUJDRA==", 4, "ABCD", 16},
      {"strict: padding inside", &strict, "QQ==QUJD", -1, "", 16},
      {"strict: short tail", &strict, "QUJDRA", -1, "", 16},
      {"strict: white space is a fault", &strict, "QUJD\r\nRA==", -1, "", 16},
      {"strict: empty", &strict, "", 0, "", 16},
      {"strict: past the capacity", &strict, "QUJDREVG", -2, "", 5},
      {"agent: line breaks and backspace", &agent, "QU\bJD\r\n\vRA\t==", 4, "ABCD", 16},
      {"agent: padding inside", &agent, "QQ==QUJD", 4, "AABC", 16},
      {"agent: tail of two completed", &agent, "QUJDRA", 4, "ABCD", 16},
      {"agent: tail with its own padding", &agent, "QUJDRA=", 4, "ABCD", 16},
      {"agent: tail of one", &agent, "QUJDR", -1, "", 16},
      {"agent: form feed is no white space", &agent, "QUJD\f", -1, "", 16},
      {"agent: '=' too early", &agent, "Q===", -1, "", 16},
      {"config: tail of three", &config, "QUJDREU", 5, "ABCDE", 16},
      {"config: tail with padding", &config, "QUJDRA=", -1, "", 16},
      {"config: padding then more", &config, "QQ==QUJD", -1, "", 16},
      {"config: padding then blanks", &config, "QUJDRA== \r\n", 4, "ABCD", 16},
      {"config: a foreign character", &config, "QU*D", -1, "", 16},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<unsigned char> out(r.capacity, 0xEE);
    const long n = base64_decode_text(r.text.data(), r.text.size(), *r.rules, out.data(), out.size());
    ASSERT_EQ(r.result, n);
    if (n < 0) {
      // Nothing of a refused text stays behind.
      EXPECT_EQ(std::vector<unsigned char>(r.capacity, 0), out);
      continue;
    }
    EXPECT_EQ(r.bytes, std::string(out.begin(), out.begin() + n));
  }
}
