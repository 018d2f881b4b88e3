// Hash helpers: digests against the openssl command line and the RFC 1319 /
// RFC 1320 vectors, clones, and DigestInfo against what openssl recovers
// from a PKCS#1 v1.5 signature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/hashhelpers.h"
#include "suite_cli.h"

using namespace ZUDAVARUVO;
using suitetest::Bytes;

namespace {

// Writes the high half of a byte first: 0xA5 gives index 10 and then 5, so "A5". The loop variable
// is unsigned so that bytes from 0x80 up can't become negative indexes.
std::string hexOf(const Bytes& b)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string hex(const unsigned char* p, unsigned n) { return hexOf(Bytes(p, p + n)); }

// The buffer of 64 bytes holds the longest digest used here, SHA-512. For an algorithm that
// hashData does not know, the length is 0 and the result an empty string.
std::string digestHex(HashAlgo algo, const std::string& msg)
{
  unsigned char out[64];
  const unsigned n = hashData(algo, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out);
  return hex(out, n);
}

std::string lower(std::string s)
{
  // tolower is defined only for unsigned char values and EOF, hence the cast before the call.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(HashHelpers, DigestsMatchOpenssl)
{
  suitetest::ScratchDir dir;
  // The lengths cover no data, less than a block, and several blocks with a remainder: 1004 bytes
  // are 15 blocks of 64 plus 44, or 7 blocks of 128 plus 108. The last message has the top bit set
  // in every byte, which would show a mistake with signed characters.
  const std::vector<std::string> messages = {"", "abc", std::string(1000, 'a') + "tail",
                                             std::string(200, '\xA5')};
  struct Row {
    HashAlgo algo;
    const char* name;
    unsigned size;
  };
  const Row rows[] = {{HASH_SHA1, "sha1", 20},     {HASH_SHA224, "sha224", 28}, {HASH_SHA256, "sha256", 32},
                      {HASH_SHA384, "sha384", 48}, {HASH_SHA512, "sha512", 64}, {HASH_RIPEMD160, "ripemd160", 20},
                      {HASH_MD5, "md5", 16},       {HASH_MD4, "md4", 16}};
  // OpenSSL 3 keeps MD4 in its legacy provider, which may not be installed. If this trial run
  // fails, only the comparison for MD4 is left out; its digest size is still checked, since that
  // comes before the skip.
  const bool haveMd4 = suitetest::run(dir, "echo -n | openssl dgst -md4 -provider legacy -provider default");
  for (const Row& r : rows) {
    EXPECT_EQ(getHashBytes(r.algo), r.size) << r.name;
    if (r.algo == HASH_MD4 && !haveMd4) continue;
    const std::string extra = r.algo == HASH_MD4 ? " -provider legacy -provider default" : "";
    for (size_t i = 0; i < messages.size(); ++i) {
      const std::string file = dir.file("m" + std::to_string(i));
      suitetest::writeFile(file, messages[i]);
      std::string out;
      // With -r openssl prints the digest first on the line, so the first two characters per
      // digest byte are the whole digest, for SHA-1 the first 40.
      ASSERT_TRUE(suitetest::run(dir, "openssl dgst -r -" + std::string(r.name) + extra + " " + file, out)) << out;
      EXPECT_EQ(lower(digestHex(r.algo, messages[i])), lower(out.substr(0, 2 * r.size))) << r.name << " message " << i;
    }
  }
}

// Algorithms the command line lacks: MD2 by RFC 1319, MD4 by RFC 1320,
// RIPEMD-128 by its designers' vectors.
TEST(HashHelpers, PublishedVectors)
{
  struct Row {
    HashAlgo algo;
    const char* msg;
    const char* digest;
  };
  // The message of 80 digits is longer than one 64-byte block of MD4 and fills five 16-byte blocks
  // of MD2, so the step from block to block is tested as well as the padding.
  const Row rows[] = {
      {HASH_MD2, "", "8350e5a3e24c153df2275c9f80692773"},
      {HASH_MD2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
      {HASH_MD2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
      {HASH_MD2, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "d5976f79d83d3a0dc9806c3c66f3efd8"},
      {HASH_MD4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {HASH_MD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {HASH_MD4, "message digest", "d9130a8164549fe818874806e1c7014b"},
      {HASH_MD4, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
      {HASH_RIPEMD128, "", "cdf26213a150dc3ecb610f18f6b38b46"},
      {HASH_RIPEMD128, "abc", "c14a12199c66e4ba84636b0f69144c77"},
      {HASH_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
  };
  for (const Row& r : rows) EXPECT_EQ(lower(digestHex(r.algo, r.msg)), r.digest) << r.algo << " " << r.msg;
  unsigned char out[64];
  // An unknown algorithm number is reported by a digest length of 0, which callers must check
  // before they use the buffer.
  EXPECT_EQ(hashData(11, reinterpret_cast<const unsigned char*>("abc"), 3, out), 0u);
  EXPECT_EQ(hashData(0, reinterpret_cast<const unsigned char*>("abc"), 3, out), 0u);
}

// A clone runs on by itself: fed "c" it gives "abc" while its source, fed
// "d", gives "abd"; for both engines.
TEST(HashHelpers, CloneIsIndependent)
{
  for (HashAlgo algo : {HASH_SHA1, HASH_SHA256, HASH_SHA512, HASH_RIPEMD128, HASH_MD5, HASH_MD2, HASH_MD4}) {
    HashCtx* ctx = hashInit(algo);
    ASSERT_NE(ctx, nullptr) << algo;
    // The clone is taken with two bytes already fed in, less than a block for any of these
    // algorithms, so it has to carry over the buffered input as well as the chaining state.
    hashStep(ctx, reinterpret_cast<const unsigned char*>("ab"), 2);
    HashCtx* copy = hashClone(ctx);
    ASSERT_NE(copy, nullptr) << algo;
    EXPECT_EQ(getHashAlgo(copy), algo);
    EXPECT_EQ(getHashBytes(copy), getHashBytes(algo));
    hashStep(copy, reinterpret_cast<const unsigned char*>("c"), 1);
    hashStep(ctx, reinterpret_cast<const unsigned char*>("d"), 1);
    unsigned char a[64], b[64];
    // The copy is finished first and the source only afterwards. If the two shared a buffer, the
    // second digest would be spoiled.
    const unsigned na = hashFinish(copy, a, true);
    const unsigned nb = hashFinish(ctx, b, true);
    EXPECT_EQ(hex(a, na), digestHex(algo, "abc")) << algo;
    EXPECT_EQ(hex(b, nb), digestHex(algo, "abd")) << algo;
  }
  // A null context is accepted by each of these functions. hashStep and hashClear return nothing
  // to compare, so for them the test is that the calls come back.
  EXPECT_EQ(hashClone(nullptr), nullptr);
  EXPECT_EQ(hashFinish(nullptr, nullptr, true), 0u);
  hashStep(nullptr, reinterpret_cast<const unsigned char*>("x"), 1);
  hashClear(nullptr);
  EXPECT_EQ(getHashAlgo(nullptr), 0u);
}

TEST(HashHelpers, IdentifierMaps)
{
  // For 1 to 8 both numberings agree, and the maps are checked in both directions. Numbers without
  // a counterpart map to 0, which is why 0 can't be used for a real algorithm.
  for (HashAlgo a = 1; a <= 8; ++a) {
    EXPECT_EQ(getLvHashAlgoByHashAlgo(a), static_cast<int>(a));
    EXPECT_EQ(getHashAlgoByLvHashAlgo(static_cast<int>(a)), a);
  }
  for (HashAlgo a : {0u, 9u, 10u, 11u}) EXPECT_EQ(getLvHashAlgoByHashAlgo(a), 0) << a;
  EXPECT_EQ(getHashAlgoByLvHashAlgo(9), 0u);  // the crypto library's GHASH is no module hash
  EXPECT_EQ(getHashBytes(11u), 0u);
  EXPECT_EQ(getLvMgfAlgoByMgfAlgo(1), 1);
  EXPECT_EQ(getLvMgfAlgoByMgfAlgo(2), 2);
  // The two directions report an unknown value differently: -1 towards the crypto library, 0 on
  // the way back.
  EXPECT_EQ(getLvMgfAlgoByMgfAlgo(3), -1);
  EXPECT_EQ(getMgfAlgoByLvMgfAlgo(2), 2u);
  EXPECT_EQ(getMgfAlgoByLvMgfAlgo(3), 0u);
}

TEST(HashHelpers, Sha1Truncated)
{
  unsigned char full[20], part[20];
  // The fill value marks bytes that were not written. After a request for 8 bytes, part[8] must
  // still hold it, so the function may not write the full 20 bytes into a shorter buffer.
  std::fill(std::begin(part), std::end(part), 0xEE);
  sha1Hash(reinterpret_cast<const unsigned char*>("abc"), 3, full, 20);
  sha1Hash(reinterpret_cast<const unsigned char*>("abc"), 3, part, 8);
  EXPECT_EQ(hex(part, 8), hex(full, 8));
  EXPECT_EQ(part[8], 0xEE);
}

TEST(HashHelpers, DigestInfoSizesAndFailures)
{
  unsigned char digest[64] = {1, 2, 3};
  unsigned char out[100];
  std::fill(std::begin(out), std::end(out), 0xEE);
  // Without an output buffer the call returns the size needed: a prefix of 19 bytes plus the
  // digest of 32 makes 51.
  EXPECT_EQ(hashEncodeDigestInfo(HASH_SHA256, digest, 32, nullptr, 0), 51u);
  // The digest length must be exactly that of the algorithm; 31 bytes for SHA-256 give 0.
  EXPECT_EQ(hashEncodeDigestInfo(HASH_SHA256, digest, 31, out, sizeof out), 0u);
  // A buffer one byte short still returns 51, so a nonzero result alone does not mean that
  // anything was written. The caller has to compare it with the size of its buffer.
  EXPECT_EQ(hashEncodeDigestInfo(HASH_SHA256, digest, 32, out, 50), 51u);
  EXPECT_EQ(out[0], 0xEE);  // too small: nothing written
  EXPECT_EQ(hashEncodeDigestInfo(HASH_SHA256, digest, 32, out, 51), 51u);
  EXPECT_EQ(hex(out, 19), hex(hashDigestInfoPrologSha256, 19));
  EXPECT_EQ(hex(out + 19, 32), hex(digest, 32));
  // The byte just behind the 51 written ones still has its fill value, so nothing went past the
  // end.
  EXPECT_EQ(out[51], 0xEE);
  EXPECT_EQ(hashEncodeDigestInfo(0, digest, 20, out, sizeof out), 0u);
  EXPECT_EQ(hashEncodeDigestInfo(11, digest, 16, out, sizeof out), 0u);
  EXPECT_EQ(hashEncodeDigestInfo(HASH_SHA1, nullptr, 20, out, sizeof out), 0u);
  // The prefixes the table spells out byte for byte.
  EXPECT_EQ(hex(hashDigestInfoPrologRipemd128, 16), "301E300A060628CF0603003205000410");
  EXPECT_EQ(hex(hashDigestInfoPrologRipemd160, 16), "3022300A060628CF0603003105000414");
  EXPECT_EQ(hex(hashDigestInfoPrologMd4, 18), "3020300C06082A864886F70D020405000410");
}

// For the digests a PKCS#1 v1.5 signature carries, the DigestInfo equals
// what openssl recovers from its own signature over the digest.
TEST(HashHelpers, DigestInfoMatchesOpensslSignature)
{
  suitetest::ScratchDir dir;
  // A key of 1024 bits gives 128 bytes of room. PKCS#1 v1.5 padding takes at least 11 of them, and
  // the longest DigestInfo here, 19 + 64 = 83 bytes for SHA-512, still fits.
  ASSERT_TRUE(suitetest::run(dir, "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem"));
  struct Row {
    HashAlgo algo;
    const char* name;
  };
  const Row rows[] = {{HASH_SHA1, "sha1"},     {HASH_SHA224, "sha224"}, {HASH_SHA256, "sha256"},
                      {HASH_SHA384, "sha384"}, {HASH_SHA512, "sha512"}, {HASH_MD5, "md5"}};
  for (const Row& r : rows) {
    unsigned char digest[64];
    const unsigned n = hashData(r.algo, reinterpret_cast<const unsigned char*>("payload"), 7, digest);
    suitetest::writeFile(dir.file("d.bin"), Bytes(digest, digest + n));
    std::string log;
    // The digest option makes openssl put its own DigestInfo around the raw digest when signing.
    // Recovery is run without that option, so it strips only the padding and leaves the DigestInfo
    // to compare.
    ASSERT_TRUE(suitetest::run(dir,
                               std::string("openssl pkeyutl -sign -inkey k.pem -in d.bin -out s.bin -pkeyopt digest:") +
                                   r.name + " && openssl pkeyutl -verifyrecover -inkey k.pem -in s.bin -out r.bin",
                               log))
        << r.name << log;
    const Bytes recovered = suitetest::readFile(dir.file("r.bin"));
    unsigned char mine[128];
    const unsigned len = hashEncodeDigestInfo(r.algo, digest, n, mine, sizeof mine);
    EXPECT_EQ(hexOf(recovered), hex(mine, len)) << r.name;
  }
  // The others parse as the DER they claim to be, with their object identifiers.
  const struct {
    // asn1parse prints an object identifier by name if openssl knows it and as dotted numbers if
    // not, so the table holds whichever form appears in the output.
    HashAlgo algo;
    const char* oid;
  } others[] = {{HASH_RIPEMD128, "1.0.10118.3.0.50"}, {HASH_RIPEMD160, "1.0.10118.3.0.49"},
                {HASH_MD2, "md2"}, {HASH_MD4, "md4"}};
  for (const auto& o : others) {
    unsigned char digest[20] = {0x11};
    unsigned char der[64];
    const unsigned len = hashEncodeDigestInfo(o.algo, digest, getHashBytes(o.algo), der, sizeof der);
    // A length of 0 means that the encoding failed, and there would be nothing to parse.
    ASSERT_GT(len, 0u);
    suitetest::writeFile(dir.file("di.der"), Bytes(der, der + len));
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in di.der", out)) << out;
    EXPECT_NE(out.find(o.oid), std::string::npos) << out;
    EXPECT_NE(out.find("OCTET STRING"), std::string::npos) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

}  // namespace
