// RC2 against RFC 2268 and libcrypto.
#include <gtest/gtest.h>

#include <memory>

#include "LvException.h"
#include "LvRc2.h"
#include "bc_vectors.h"

using namespace bctest;

namespace {

// The effective length is given in bits and is independent of the key's own length: the one-octet
// key 88 is used with 64 effective bits, and a 16-octet key appears with both 64 and 128.
struct Rfc2268Case {
    const char *key;
    unsigned effectiveBits;
    const char *plaintext;
    const char *ciphertext;
};

// RFC 2268 section 5.
const Rfc2268Case RFC2268[] = {
    {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
    {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
    {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
    {"88", 64, "0000000000000000", "61a8a244adacccf0"},
    {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
    {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
    {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
    {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129,
     "0000000000000000", "5b78d3a43dfff1f1"},
};

}  // namespace

TEST(LvRc2Vectors, Rfc2268) {
    for (const auto &c : RFC2268) {
        SCOPED_TRACE(c.key);
        Bytes k = hex(c.key), block = hex(c.plaintext);
        LvRc2 rc2;
        // Only encryption is requested, so the decryptBlock below also shows that the other
        // direction works without having been asked for.
        rc2.setKey(k.data(), static_cast<unsigned>(k.size()), c.effectiveBits, LV_KEY_EXPANSION_ENCRYPT);
        rc2.encryptBlock(block.data(), nullptr);
        EXPECT_EQ(toHex(block), c.ciphertext);
        rc2.decryptBlock(block.data(), nullptr);
        EXPECT_EQ(toHex(block), c.plaintext);
    }
}

// Random keys, lengths and effective lengths against libcrypto, both directions;
// the LvBc slot uses eight bits per key octet.
TEST(LvRc2Vectors, RandomAgainstLibcrypto) {
    // RC2 belongs to OpenSSL's legacy provider; without it opensslEcb could not fetch the cipher
    // and each comparison would fail.
    ASSERT_TRUE(loadLegacyProvider());
    std::mt19937 rng(2268);
    for (int n = 0; n < 60; ++n) {
        unsigned len = 1 + rng() % 128;
        // Every third round takes the default of eight bits per octet, for example 40 bits for 5
        // octets; the others draw 1 to 1024 bits regardless of the key length. The data is 8, 16
        // or 24 octets by the same remainder, so the default rounds use a single block.
        int bits = (n % 3 == 0) ? static_cast<int>(8 * len) : static_cast<int>(1 + rng() % 1024);
        Bytes k = randomBytes(rng, len), data = randomBytes(rng, 8 * (1 + n % 3)), theirs;
        LvRc2 rc2;
        if (n % 3 == 0)
            rc2.setKey(k.data(), len, LV_KEY_EXPANSION_BOTH);
        else
            rc2.setKey(k.data(), len, static_cast<unsigned>(bits), LV_KEY_EXPANSION_BOTH);
        SCOPED_TRACE(std::to_string(len) + " octets, " + std::to_string(bits) + " bits");
        ASSERT_TRUE(opensslEcb("RC2-ECB", k, data, true, theirs, bits));
        ASSERT_EQ(toHex(ourEcb(rc2, data, true)), toHex(theirs));
        // Decrypts the same random data rather than the ciphertext, so an error that cancels out
        // in a round trip still shows. ourEcb works on its own copy, which leaves data unchanged
        // for this.
        ASSERT_TRUE(opensslEcb("RC2-ECB", k, data, false, theirs, bits));
        ASSERT_EQ(toHex(ourEcb(rc2, data, false)), toHex(theirs));
    }
}

TEST(LvRc2Test, SlotSetKeyUsesEightBitsPerOctet) {
    std::mt19937 rng(5);
    for (unsigned len : {5u, 16u, 128u}) {
        Bytes k = randomBytes(rng, len), a(8, 0x11), b(8, 0x11);
        LvRc2 slot, explicitBits;
        // Called through the base class, as code that knows only LvBc would do it. The lengths 5,
        // 16 and 128 must then act as 40, 128 and 1024 effective bits.
        static_cast<LvBc &>(slot).setKey(k.data(), len, LV_KEY_EXPANSION_BOTH);
        explicitBits.setKey(k.data(), len, 8 * len, LV_KEY_EXPANSION_BOTH);
        slot.encryptBlock(a.data(), nullptr);
        explicitBits.encryptBlock(b.data(), nullptr);
        EXPECT_EQ(a, b) << len;
    }
}

TEST(LvRc2Test, KeyLengthsOutsideOneTo128AreRefused) {
    Bytes k(129, 7);
    LvRc2 rc2;
    try {
        rc2.setKey(k.data(), 0, LV_KEY_EXPANSION_BOTH);
        ADD_FAILURE() << "empty key accepted";
    } catch (const LvBadKeyLengthException &e) {
        // rfind with position 0 can match only at the start, so this is a prefix test; whatever
        // follows the maximum, 0x80 = 128, is not compared.
        EXPECT_EQ(std::string(e.whatElse()).rfind("OCTETS: 0x00000000\nMIN_OCTETS: 0x00000001\n"
                                                  "MAX_OCTETS: 0x00000080\n",
                                                  0),
                  0u);
        // The call passes three arguments, but the message names the signature with the effective
        // key bits.
        EXPECT_NE(std::string(e.what()).find("FUNCTION: void LvRc2::setKey(const LvOctet *externalKey, "
                                             "unsigned int externalKeyOctets, unsigned int "
                                             "externalEffKeyBits, LvKeyExpansionOption expOption)\n"),
                  std::string::npos);
    }
    // 64 effective bits are valid, so the length of 129, one above the maximum, is the only ground
    // for refusal.
    EXPECT_THROW(rc2.setKey(k.data(), 129, 64, LV_KEY_EXPANSION_BOTH), LvBadKeyLengthException);
}

// An effective length of 0 or above 1024 bits would index outside the key
// expansion's work array: refused, and the previous key stays in force.
TEST(LvRc2Test, EffectiveLengthOutsideRangeIsRefused) {
    // Row 3 is the key 88 with 64 bits and a zero plaintext, which the zero block stands for.
    // Tests pick table rows by index, so new rows belong at the end.
    Bytes k = hex(RFC2268[3].key), block(8, 0);
    LvRc2 rc2;
    rc2.setKey(k.data(), 1, 64, LV_KEY_EXPANSION_BOTH);
    // 0 and 1025 are the first values outside 1 to 1024.
    EXPECT_THROW(rc2.setKey(k.data(), 1, 0, LV_KEY_EXPANSION_BOTH), LvArgumentRangeException);
    EXPECT_THROW(rc2.setKey(k.data(), 1, 1025, LV_KEY_EXPANSION_BOTH), LvArgumentRangeException);
    rc2.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), RFC2268[3].ciphertext);
}

TEST(LvRc2Test, CopyEncryptsLikeTheOriginal) {
    // Row 7 has 33 key octets but 129 effective bits. A copy that fell back to eight bits per
    // octet would use 264 and give another ciphertext.
    Bytes k = hex(RFC2268[7].key), a(8, 0), b(8, 0);
    LvRc2 rc2;
    rc2.setKey(k.data(), static_cast<unsigned>(k.size()), 129, LV_KEY_EXPANSION_BOTH);
    std::unique_ptr<LvBc> copy(rc2.copyObject());
    rc2.encryptBlock(a.data(), nullptr);
    copy->encryptBlock(b.data(), nullptr);
    // Compared with the published value too, since two equally wrong results would pass the next
    // check.
    EXPECT_EQ(toHex(b), RFC2268[7].ciphertext);
    EXPECT_EQ(a, b);
}

TEST(LvRc2Test, Identity) {
    LvRc2 rc2;
    EXPECT_EQ(rc2.getId(), LV_BC_ALGO_RC2);
    EXPECT_STREQ(rc2.getName(), "RC2");
    EXPECT_EQ(rc2.getBlockOctets(), 8u);
    EXPECT_EQ(rc2.getKeyMinOctets(), 1u);
    EXPECT_EQ(rc2.getKeyMaxOctets(), 128u);
    EXPECT_EQ(rc2.getKeyStepOctets(), 0u);
    // Tag 06, length 08, then the content octets: 2a is 40 * 1 + 2 for the first two arcs, and 86
    // 48 is 6 * 128 + 72 = 840.
    EXPECT_EQ(toHex(Bytes(rc2.getOidDer(), rc2.getOidDer() + 10)), "06082a864886f70d0303");
    // The leading 7 equals the number of array elements, itself included; the arcs follow it.
    const uint32_t oid[] = {7, 1, 2, 840, 113549, 3, 3};
    EXPECT_EQ(0, memcmp(rc2.getOid(), oid, sizeof oid));
}

// The extremes of the expansion: a key that fills the work array, one-bit and
// 1024-bit effective lengths.
TEST(LvRc2Vectors, EdgeLengthsAgainstLibcrypto) {
    ASSERT_TRUE(loadLegacyProvider());
    std::mt19937 rng(1024);
    // 63 bits is not a whole number of octets, {1, 1024} asks for far more bits than the key has,
    // and {127, 1016} is one octet short of the full array at eight bits per octet.
    struct Case {
        unsigned octets, bits;
    } cases[] = {{128, 1024}, {128, 1}, {1, 1}, {1, 1024}, {8, 63}, {127, 1016}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.octets) + "/" + std::to_string(c.bits));
        Bytes k = randomBytes(rng, c.octets), data = randomBytes(rng, 16), theirs;
        LvRc2 rc2;
        rc2.setKey(k.data(), c.octets, c.bits, LV_KEY_EXPANSION_BOTH);
        ASSERT_TRUE(opensslEcb("RC2-ECB", k, data, true, theirs, static_cast<int>(c.bits)));
        EXPECT_EQ(toHex(ourEcb(rc2, data, true)), toHex(theirs));
    }
}
