// AES and Rijndael against FIPS 197, the NIST CAVP ECB files and libcrypto.
#include <gtest/gtest.h>

#include <memory>

#include "LvException.h"
#include "LvRijndael.h"
#include "bc_vectors.h"

using namespace bctest;

namespace {

struct Fips197Case {
    const char *name;
    const char *key;
    const char *ciphertext;
};

// FIPS 197 Appendix C, plaintext 00112233445566778899aabbccddeeff.
const Fips197Case FIPS197[] = {
    {"AES128", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"AES192", "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"AES256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089"},
};

const char *FIPS197_PT = "00112233445566778899aabbccddeeff";

void checkFips197(LvBc &bc) {
    for (const auto &c : FIPS197) {
        SCOPED_TRACE(c.name);
        Bytes key = hex(c.key), block = hex(FIPS197_PT);
        bc.setKey(key.data(), static_cast<unsigned>(key.size()), LV_KEY_EXPANSION_BOTH);
        bc.encryptBlock(block.data(), nullptr);
        EXPECT_EQ(toHex(block), c.ciphertext);
        bc.decryptBlock(block.data(), nullptr);
        EXPECT_EQ(toHex(block), FIPS197_PT);
    }
}

}  // namespace

TEST(LvAesVectors, Fips197AppendixC) {
    LvAes aes;
    checkFips197(aes);
}

TEST(LvAesVectors, Fips197AppendixCWithFourWordRijndael) {
    LvRijndael r(4);
    checkFips197(r);
}

// Every ECB file of the CAVP AES set (KAT and MMT), both directions, with both classes.
TEST(LvAesVectors, CavpEcbFiles) {
    const char *files[] = {"ECBGFSbox128", "ECBGFSbox192", "ECBGFSbox256", "ECBKeySbox128",
                           "ECBKeySbox192", "ECBKeySbox256", "ECBVarKey128", "ECBVarKey192",
                           "ECBVarKey256", "ECBVarTxt128",  "ECBVarTxt192",  "ECBVarTxt256",
                           "ECBMMT128",     "ECBMMT192",     "ECBMMT256"};
    size_t total = 0;
    for (const char *f : files) {
        auto recs = readCavp(std::string(cavpDir()) + "/AES/ECB/" + f + ".rsp");
        if (recs.empty()) GTEST_SKIP() << "CAVP vectors not installed";
        for (const auto &r : recs) {
            SCOPED_TRACE(std::string(f) + " COUNT " + r.at("COUNT"));
            Bytes key = hex(r.at("KEY")), pt = hex(r.at("PLAINTEXT")), ct = hex(r.at("CIPHERTEXT"));
            LvAes aes;
            LvRijndael rij(4);
            for (LvBc *bc : {static_cast<LvBc *>(&aes), static_cast<LvBc *>(&rij)}) {
                // Key only for the direction of the record: the other schedule is built lazily.
                bc->setKey(key.data(), static_cast<unsigned>(key.size()),
                           r.encrypt ? LV_KEY_EXPANSION_ENCRYPT : LV_KEY_EXPANSION_DECRYPT);
                if (r.encrypt)
                    ASSERT_EQ(toHex(ourEcb(*bc, pt, true)), toHex(ct));
                else
                    ASSERT_EQ(toHex(ourEcb(*bc, ct, false)), toHex(pt));
            }
            ++total;
        }
    }
    EXPECT_GT(total, 1000u);
}

// Random keys and blocks against libcrypto, in both directions.
TEST(LvAesVectors, RandomAgainstLibcrypto) {
    std::mt19937 rng(197);
    const char *names[] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"};
    for (int k = 0; k < 3; ++k) {
        for (int n = 0; n < 40; ++n) {
            Bytes key = randomBytes(rng, 16 + 8 * k), data = randomBytes(rng, 16 * (1 + n % 5));
            LvAes aes;
            aes.setKey(key.data(), static_cast<unsigned>(key.size()), LV_KEY_EXPANSION_BOTH);
            Bytes theirs;
            ASSERT_TRUE(opensslEcb(names[k], key, data, true, theirs));
            ASSERT_EQ(toHex(ourEcb(aes, data, true)), toHex(theirs));
            ASSERT_TRUE(opensslEcb(names[k], key, data, false, theirs));
            ASSERT_EQ(toHex(ourEcb(aes, data, false)), toHex(theirs));
        }
    }
}

TEST(LvAesIdentity, SizesNamesAndIdentifiers) {
    LvAes aes;
    EXPECT_EQ(aes.getId(), LV_BC_ALGO_AES);
    EXPECT_STREQ(aes.getName(), "AES");
    EXPECT_EQ(aes.getBlockOctets(), 16u);
    EXPECT_EQ(aes.getKeyMinOctets(), 16u);
    EXPECT_EQ(aes.getKeyMaxOctets(), 32u);
    EXPECT_EQ(aes.getKeyStepOctets(), 8u);
    const uint32_t oid[] = {6, 1, 0, 18033, 3, 2, 1};
    EXPECT_EQ(0, memcmp(aes.getOid(), oid, sizeof oid));
    EXPECT_EQ(toHex(Bytes(aes.getOidDer(), aes.getOidDer() + 9)), "060728818c71030201");

    LvRijndael r(6);
    EXPECT_EQ(r.getId(), LV_BC_ALGO_RIJNDAEL);
    EXPECT_STREQ(r.getName(), "RIJNDAEL");
    EXPECT_EQ(r.getBlockOctets(), 24u);
    EXPECT_EQ(r.getKeyStepOctets(), 4u);
    EXPECT_EQ(r.getOid()[0], 0u);
    EXPECT_EQ(toHex(Bytes(r.getOidDer(), r.getOidDer() + 2)), "0600");
}

TEST(LvRijndaelTest, BlockWordsOutsideFourToEightAreRefused) {
    struct Case {
        unsigned words;
        const char *reason;
    } cases[] = {{0, "REASON: Za mała długość bloku.\n"},
                 {3, "REASON: Za mała długość bloku.\n"},
                 {9, "REASON: Za duża długość bloku.\n"}};
    for (const auto &c : cases) {
        try {
            LvRijndael r(c.words);
            ADD_FAILURE() << c.words << " words accepted";
        } catch (const LvArgumentRangeException &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("FUNCTION: LvRijndael::LvRijndael\n"), std::string::npos);
        }
    }
    for (unsigned w = 4; w <= 8; ++w) EXPECT_NO_THROW(LvRijndael r(w));
}

// Probe that reads the round count and the schedules.
struct RijndaelProbe : LvRijndael {
    explicit RijndaelProbe(unsigned nb) : LvRijndael(nb) {}
    uint32_t rounds() const { return Nr; }
};

TEST(LvRijndaelTest, RoundCountFollowsBlockAndKeyWords) {
    struct Case {
        unsigned nb, keyOctets, rounds;
    } cases[] = {{4, 16, 10}, {4, 20, 11}, {4, 24, 12}, {4, 28, 13}, {4, 32, 14},
                 {6, 16, 12}, {8, 16, 14}, {5, 32, 14}, {7, 20, 13}};
    Bytes key(32, 0x5a);
    for (const auto &c : cases) {
        RijndaelProbe r(c.nb);
        r.setKey(key.data(), c.keyOctets, LV_KEY_EXPANSION_BOTH);
        EXPECT_EQ(r.rounds(), c.rounds) << c.nb << "/" << c.keyOctets;
    }
}

// Every block and key size: a decrypt-only object undoes an encrypt-only one.
TEST(LvRijndaelTest, AllBlockAndKeySizesRoundTripAndDiffer) {
    std::mt19937 rng(7);
    for (unsigned nb = 4; nb <= 8; ++nb) {
        for (unsigned kw = 4; kw <= 8; ++kw) {
            Bytes key = randomBytes(rng, 4 * kw), pt = randomBytes(rng, 4 * nb);
            LvRijndael r(nb);
            r.setKey(key.data(), 4 * kw, LV_KEY_EXPANSION_ENCRYPT);
            Bytes ct = pt;
            r.encryptBlock(ct.data(), nullptr);
            EXPECT_NE(ct, pt);
            // Decrypt with a fresh object keyed for decryption only.
            LvRijndael d(nb);
            d.setKey(key.data(), 4 * kw, LV_KEY_EXPANSION_DECRYPT);
            Bytes back(4 * nb);
            d.decryptBlock(ct.data(), back.data());
            EXPECT_EQ(back, pt) << nb << "/" << kw;
        }
    }
}

TEST(LvRijndaelTest, FieldHelpers) {
    EXPECT_EQ(LvRijndael::xtime(0x80), 0x1B);
    EXPECT_EQ(LvRijndael::xtime(0x57), 0xAE);
    EXPECT_EQ(LvRijndael::multiply(0x57, 0x83), 0xC1);
    EXPECT_EQ(LvRijndael::multiply(0x57, 0x13), 0xFE);
    EXPECT_EQ(LvRijndael::multiply(0, 0x83), 0);
    EXPECT_EQ(LvRijndael::multiply(0x57, 0), 0);
    EXPECT_EQ(LvRijndael::longSub(0), 0x63636363u);
    EXPECT_EQ(LvRijndael::longSub(0x53cafe01), 0xed74bb7cu);  // S(53)=ed, S(ca)=74, S(fe)=bb, S(01)=7c
}

TEST(LvAesTest, AesRefusesTwentyOctetKeyThatRijndaelTakes) {
    Bytes key(20, 1);
    LvAes aes;
    EXPECT_THROW(aes.setKey(key.data(), 20, LV_KEY_EXPANSION_BOTH), LvBadKeyLengthException);
    LvRijndael r(4);
    EXPECT_NO_THROW(r.setKey(key.data(), 20, LV_KEY_EXPANSION_BOTH));
}

TEST(LvAesTest, CopyOfKeyedObjectDecryptsWhatTheOriginalEncrypted) {
    Bytes key = hex(FIPS197[2].key), block = hex(FIPS197_PT);
    LvAes aes;
    aes.setKey(key.data(), 32, LV_KEY_EXPANSION_ENCRYPT);
    std::unique_ptr<LvBc> copy(aes.copyObject());
    aes.encryptBlock(block.data(), nullptr);
    copy->decryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), FIPS197_PT);

    LvRijndael r(8);
    Bytes k16(16, 3), b32(32, 9), orig = b32;
    r.setKey(k16.data(), 16, LV_KEY_EXPANSION_BOTH);
    std::unique_ptr<LvBc> rc(r.copyObject());
    EXPECT_EQ(rc->getBlockOctets(), 32u);
    r.encryptBlock(b32.data(), nullptr);
    rc->decryptBlock(b32.data(), nullptr);
    EXPECT_EQ(b32, orig);
}

TEST(LvAesTest, NewKeyReplacesTheSchedules) {
    Bytes k1 = hex(FIPS197[0].key), k2 = hex(FIPS197[2].key), block = hex(FIPS197_PT);
    LvAes aes;
    aes.setKey(k1.data(), 16, LV_KEY_EXPANSION_BOTH);
    aes.setKey(k2.data(), 32, LV_KEY_EXPANSION_ENCRYPT);
    aes.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), FIPS197[2].ciphertext);
    aes.decryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), FIPS197_PT);
}
