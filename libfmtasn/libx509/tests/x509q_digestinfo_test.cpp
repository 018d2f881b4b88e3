// DigestInfo: the PKCS#1 encodings of RFC 8017 (9.2, note 1), a DigestInfo
// recovered by openssl from an RSA signature, refusals, and the PKCS#1 form
// PKCS1DigestEnv that shares its encoding.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "digestinfo.h"
#include "rsaparam.h"
#include "x509q_util.h"

using x509q::der;
using x509q::hex;
using x509q::readDer;
using x509q::toHex;

namespace {

// The expected octets are put together without the class: a fixed prefix followed by a digest of
// "abc" from libcrypto. Writing is compared with them first, then the same octets are read back,
// so an error made alike in writing and reading still shows.
TEST(X509qDigestInfo, Pkcs1Prefixes)
{
    struct Case {
        LvHashAlgo hash;
        const char* evpName;
        // Holds everything before the digest, so its second octet counts the digest too and its
        // last octet is the digest length. For SHA256: 15 octets of algorithm, 2 of OCTET STRING
        // header and 32 of digest make 49, which is 0x31.
        const char* prefix;
    } cases[] = {
        {LV_HASH_DHF_ALGO_MD5, "MD5", "30 20 30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00 04 10"},
        {LV_HASH_DHF_ALGO_SHA1, "SHA1", "30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14"},
        {LV_HASH_DHF_ALGO_SHA224, "SHA224", "30 2D 30 0D 06 09 60 86 48 01 65 03 04 02 04 05 00 04 1C"},
        {LV_HASH_DHF_ALGO_SHA256, "SHA256", "30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20"},
        {LV_HASH_DHF_ALGO_SHA384, "SHA384", "30 41 30 0D 06 09 60 86 48 01 65 03 04 02 02 05 00 04 30"},
        {LV_HASH_DHF_ALGO_SHA512, "SHA512", "30 51 30 0D 06 09 60 86 48 01 65 03 04 02 03 05 00 04 40"},
    };
    for (const Case& c : cases) {
        // 64 octets fit the longest digest in the table, SHA512; mdLen tells how many are filled
        // for the current row.
        unsigned char md[64];
        unsigned int mdLen = 0;
        ASSERT_EQ(EVP_Digest("abc", 3, md, &mdLen, EVP_get_digestbyname(c.evpName), nullptr), 1);
        DigestInfo d;
        ASSERT_TRUE(d.digestAlgorithm.buildDigestAlgoId(c.hash)) << c.evpName;
        d.digest.build(reinterpret_cast<const char*>(md), mdLen);
        std::vector<char> expect = hex(c.prefix);
        expect.insert(expect.end(), md, md + mdLen);
        const std::vector<char> out = der(d);
        EXPECT_EQ(toHex(out), toHex(expect)) << c.evpName;
        // The length includes the outer tag and length octets: for SHA1 that is 2 + 33 = 35.
        EXPECT_EQ(d.getLength(), static_cast<long>(expect.size()));

        // The digest of the object is the digest of its encoding.
        unsigned char ours[32], theirs[32];
        ASSERT_EQ(d.computeDigest(LV_HASH_DHF_ALGO_SHA256, ours, 32), 1);
        ASSERT_EQ(EVP_Digest(out.data(), out.size(), theirs, nullptr, EVP_sha256(), nullptr), 1);
        EXPECT_EQ(std::memcmp(ours, theirs, 32), 0) << c.evpName;

        DigestInfo r;
        ASSERT_EQ(readDer(r, expect), static_cast<long>(expect.size())) << c.evpName;
        EXPECT_TRUE(r == d);
        EXPECT_EQ(der(r), expect);
        DigestInfo copy;
        copy = r;
        EXPECT_EQ(der(copy), expect);
    }
}

// openssl signs with PKCS#1 v1.5 and recovers the DigestInfo from the
// signature; we read it and find the hash of the data.
TEST(X509qDigestInfo, RecoveredFromOpensslSignature)
{
    x509q::TempDir dir;
    dir.write("data.txt", "message to sign\n");
    // The && chain stops at the first failing command. pkeyutl is given no digest name, so it
    // strips only the signature padding and leaves the whole DigestInfo in di.der.
    ASSERT_TRUE(dir.run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem"
                        " && openssl dgst -sha384 -sign k.pem -out sig.bin data.txt"
                        " && openssl pkeyutl -verifyrecover -inkey k.pem -in sig.bin -out di.der"))
        << dir.log();
    std::ifstream f(dir.file("di.der"), std::ios::binary);
    std::vector<char> di((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(di.empty());
    DigestInfo d;
    ASSERT_EQ(readDer(d, di), static_cast<long>(di.size()));
    EXPECT_TRUE(d.digestAlgorithm.algorithm == "2.16.840.1.101.3.4.2.2");
    unsigned char md[48];
    // 16 counts the newline written to data.txt but not the terminating null.
    ASSERT_EQ(EVP_Digest("message to sign\n", 16, md, nullptr, EVP_sha384(), nullptr), 1);
    // Must stop the test on a mismatch, since the memcmp below reads 48 octets.
    ASSERT_EQ(d.digest.getContentsLength(), 48);
    EXPECT_EQ(std::memcmp(d.digest.getMemory(), md, 48), 0);
    EXPECT_EQ(der(d), di);
}

// Apart from the first input, the outer length matches the octets that follow, so the refusal has
// to come from the elements inside. In "digest overruns" the digest claims 5 octets where 1 is
// left.
TEST(X509qDigestInfo, Refusals)
{
    struct Case {
        const char* name;
        const char* input;
    } cases[] = {
        {"empty contents", "30 00 30 09 06 05 2B 0E 03 02 1A 05 00"},
        {"no digest", "30 0B 30 09 06 05 2B 0E 03 02 1A 05 00"},
        {"digest not an OCTET STRING", "30 0E 30 09 06 05 2B 0E 03 02 1A 05 00 03 01 00"},
        {"trailing element", "30 10 30 09 06 05 2B 0E 03 02 1A 05 00 04 01 00 05 00"},
        {"algorithm not a SEQUENCE", "30 08 06 03 2B 0E 03 04 01 00"},
        {"digest overruns", "30 0E 30 09 06 05 2B 0E 03 02 1A 05 00 04 05 00"},
    };
    for (const Case& c : cases) {
        DigestInfo d;
        // Zero and negative error codes both count as refusal.
        EXPECT_LE(readDer(d, hex(c.input)), 0) << c.name;
    }
}

TEST(X509qDigestInfo, Pkcs1FormKeepsItsTag)
{
    // The given tag stands in place of 0x30; the contents stay the same, 11 octets of algorithm
    // and 5 of digest, hence the length 0x10.
    PKCS1DigestEnv tagged(0xA0);
    ASSERT_TRUE(tagged.digestAlgorithm.buildDigestAlgoId(LV_HASH_DHF_ALGO_SHA1));
    tagged.digest.build("abc", 3);
    const std::vector<char> out = der(tagged);
    EXPECT_EQ(toHex(out), "A0 10 30 09 06 05 2B 0E 03 02 1A 05 00 04 03 61 62 63");
    // The reader is built with the same tag as the writer.
    PKCS1DigestEnv r(0xA0);
    ASSERT_EQ(readDer(r, out), static_cast<long>(out.size()));
    EXPECT_TRUE(r == reinterpret_cast<const unsigned char*>("abc"));
    // The pointer carries no length. "abcd" begins with the same three octets, so a match on the
    // digest's length alone must not be enough.
    EXPECT_FALSE(r == reinterpret_cast<const unsigned char*>("abcd"));
    EXPECT_TRUE(r == tagged);
    PKCS1DigestEnv plain;
    EXPECT_EQ(plain.getTag(), 0x30);
    // With no digest built, the object is expected to equal a null pointer.
    EXPECT_TRUE(plain == static_cast<const unsigned char*>(nullptr));
}

}  // namespace
