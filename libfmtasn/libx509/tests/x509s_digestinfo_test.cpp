// DigestInfo is PKCS1DigestEnv (rsaparam.h): its SHA-256 encoding is the
// prefix that PKCS#1 (RFC 8017, 9.2 note 1) prescribes, followed by the digest.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <vector>

#include "rsaparam.h"

TEST(X509sDigestInfo, Sha256MatchesPkcs1Prefix)
{
    // The outer length 0x31 is 49: 15 octets of algorithm identifier, then 2 octets of OCTET
    // STRING header and the 32 of the digest.
    static const unsigned char prefix[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                             0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    unsigned char md[32];
    SHA256(reinterpret_cast<const unsigned char*>("abc"), 3, md);

    PKCS1DigestEnv d;
    ASSERT_TRUE(d.digestAlgorithm.buildDigestAlgoId(LV_HASH_DHF_ALGO_SHA256));
    d.digest.build(reinterpret_cast<const char*>(md), 32);
    std::vector<char> out;
    d.writeToVector(out);
    // 19 prefix octets and 32 digest octets. The size is asserted first because both comparisons
    // below read at fixed offsets.
    ASSERT_EQ(out.size(), 51u);
    EXPECT_EQ(std::memcmp(out.data(), prefix, sizeof prefix), 0);
    EXPECT_EQ(std::memcmp(out.data() + 19, md, 32), 0);

    // Reading into a fresh object and writing again shows that nothing of the encoding is lost.
    PKCS1DigestEnv r;
    EXPECT_EQ(r.readFromBuff(out.data(), static_cast<long>(out.size()), 0), 51);
    std::vector<char> again;
    r.writeToVector(again);
    EXPECT_EQ(again, out);
}
