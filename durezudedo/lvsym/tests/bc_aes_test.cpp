// AES and Rijndael against FIPS 197, the NIST CAVP ECB files and libcrypto.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "LvException.h"
#include "LvRijndael.h"
#include "bc_vectors.h"

using namespace bctest;

namespace {

// Checks LvAes and LvRijndael against published vectors, libcrypto and a slow octet-wise cipher
// written out below, which serves the block sizes that AES itself lacks. The cipher tests key an
// object with setKey, run blocks through it and compare the result. The direction given to setKey
// varies between tests, because an object keyed for one direction has to serve the other as well.
// Further tests pin the refused sizes, the behaviour of copies and the names and identifiers.
// Random input comes from generators with constant seeds, so a failure can be repeated.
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

// Sixteen octets, so it fits only ciphers with a block of four words.
const char *FIPS197_PT = "00112233445566778899aabbccddeeff";

// Takes the base class so that both cipher classes run the same cases. One object goes through all
// three key sizes, so each setKey must fully replace the schedules of the key before it.
void checkFips197(LvBc &bc) {
    for (const auto &c : FIPS197) {
        SCOPED_TRACE(c.name);
        Bytes key = hex(c.key), block = hex(FIPS197_PT);
        bc.setKey(key.data(), static_cast<unsigned>(key.size()), LV_KEY_EXPANSION_BOTH);
        // With a null second argument the result replaces the input, so block holds the ciphertext
        // here and the decryption below starts from it.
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

// With four block words and the AES key sizes Rijndael is AES, so the same vectors must hold for
// the general class.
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
    // Counts records, not comparisons: a record adds one although two classes are tested on it.
    size_t total = 0;
    for (const char *f : files) {
        const std::string path = std::string(cavpDir()) + "/AES/ECB/" + f + ".rsp";
        SUITE_NEED_PATH(path, kVectorsPackage);
        auto recs = readCavp(path);
        // A file that parses to no records would skip the loop below and pass with nothing
        // compared.
        ASSERT_FALSE(recs.empty()) << path;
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
    // A floor on the sum over all files: it catches a reader that drops most records while still
    // returning a few from each file.
    EXPECT_GT(total, 1000u);
}

// Random keys and blocks against libcrypto, in both directions.
TEST(LvAesVectors, RandomAgainstLibcrypto) {
    std::mt19937 rng(197);
    const char *names[] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"};
    for (int k = 0; k < 3; ++k) {
        for (int n = 0; n < 40; ++n) {
            // Key sizes run through 16, 24 and 32 octets as k goes 0, 1, 2; the data is one to
            // five whole blocks, since ECB without padding takes no partial block.
            Bytes key = randomBytes(rng, 16 + 8 * k), data = randomBytes(rng, 16 * (1 + n % 5));
            LvAes aes;
            aes.setKey(key.data(), static_cast<unsigned>(key.size()), LV_KEY_EXPANSION_BOTH);
            Bytes theirs;
            ASSERT_TRUE(opensslEcb(names[k], key, data, true, theirs));
            ASSERT_EQ(toHex(ourEcb(aes, data, true)), toHex(theirs));
            // Decrypts the random data itself instead of the ciphertext made above, so decryption
            // is compared with libcrypto on its own input and not merely as the inverse of
            // encryption.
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
    // The first element is the number of arcs that follow: 6, then 1.0.18033.3.2.1.
    const uint32_t oid[] = {6, 1, 0, 18033, 3, 2, 1};
    EXPECT_EQ(0, memcmp(aes.getOid(), oid, sizeof oid));
    // Tag 06, length 07, then the arcs. The first two merge into 40 * 1 + 0 = 0x28, and 18033
    // takes three base-128 octets, 81 8c 71. Two header octets and seven of content give the 9
    // taken here.
    EXPECT_EQ(toHex(Bytes(aes.getOidDer(), aes.getOidDer() + 9)), "060728818c71030201");

    LvRijndael r(6);
    EXPECT_EQ(r.getId(), LV_BC_ALGO_RIJNDAEL);
    EXPECT_STREQ(r.getName(), "RIJNDAEL");
    EXPECT_EQ(r.getBlockOctets(), 24u);
    EXPECT_EQ(r.getKeyStepOctets(), 4u);
    // This object has no identifier: the arc count is zero, and the DER form is a bare tag with
    // length zero.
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
            // Reached only when the constructor did not throw; without it an accepted size would
            // pass unnoticed.
            ADD_FAILURE() << c.words << " words accepted";
        } catch (const LvArgumentRangeException &e) {
            // Looks for the line inside the message, because what() carries other lines too, such
            // as the FUNCTION line tested next.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("FUNCTION: LvRijndael::LvRijndael\n"), std::string::npos);
        }
    }
    for (unsigned w = 4; w <= 8; ++w) EXPECT_NO_THROW(LvRijndael r(w));
}

// Probe that reads the round count and the schedules.
struct RijndaelProbe : LvRijndael {
    explicit RijndaelProbe(unsigned nb) : LvRijndael(nb) {}
    // Nr is read through derivation, so the cipher needs no public accessor for the test.
    uint32_t rounds() const { return Nr; }
};

// The expected counts are the larger of block words and key words, plus 6. Six block words with a
// 16-octet key give max(6, 4) + 6 = 12; seven with 20 octets give max(7, 5) + 6 = 13, so either
// side can decide.
TEST(LvRijndaelTest, RoundCountFollowsBlockAndKeyWords) {
    struct Case {
        unsigned nb, keyOctets, rounds;
    } cases[] = {{4, 16, 10}, {4, 20, 11}, {4, 24, 12}, {4, 28, 13}, {4, 32, 14},
                 {6, 16, 12}, {8, 16, 14}, {5, 32, 14}, {7, 20, 13}};
    // As long as the longest key in the table; shorter cases use its beginning. The content
    // doesn't matter, as the round count depends on sizes alone.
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
            // A cipher that left the block untouched would survive the round trip below; this
            // comparison rules that out.
            EXPECT_NE(ct, pt);
            // Decrypt with a fresh object keyed for decryption only.
            LvRijndael d(nb);
            d.setKey(key.data(), 4 * kw, LV_KEY_EXPANSION_DECRYPT);
            Bytes back(4 * nb);
            // Uses the form with a separate output buffer, so ct stays the input and back receives
            // the plaintext.
            d.decryptBlock(ct.data(), back.data());
            EXPECT_EQ(back, pt) << nb << "/" << kw;
        }
    }
}

TEST(LvRijndaelTest, FieldHelpers) {
    // Doubling 0x80 shifts a bit out of the octet, which is reduced to 0x1B; 0x57 has its top bit
    // clear and simply becomes 0xAE.
    EXPECT_EQ(LvRijndael::xtime(0x80), 0x1B);
    EXPECT_EQ(LvRijndael::xtime(0x57), 0xAE);
    EXPECT_EQ(LvRijndael::multiply(0x57, 0x83), 0xC1);
    // 0x13 is 1 + 2 + 16, so the product is 57 ^ ae ^ 07 = fe, where 07 is 0x57 doubled four times
    // (ae, 47, 8e, 07).
    EXPECT_EQ(LvRijndael::multiply(0x57, 0x13), 0xFE);
    // Zero must give zero from either side; it has no logarithm or inverse, so table methods have
    // to treat it apart.
    EXPECT_EQ(LvRijndael::multiply(0, 0x83), 0);
    EXPECT_EQ(LvRijndael::multiply(0x57, 0), 0);
    EXPECT_EQ(LvRijndael::longSub(0), 0x63636363u);
    EXPECT_EQ(LvRijndael::longSub(0x53cafe01), 0xed74bb7cu);  // S(53)=ed, S(ca)=74, S(fe)=bb, S(01)=7c
}

// Twenty octets are five words. AES steps its key size by 8 octets from 16, which skips 20, while
// Rijndael steps by 4.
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
    // copyObject hands over a new object that the caller must delete. The original was keyed for
    // encryption only, so the copy must carry enough to decrypt by itself.
    std::unique_ptr<LvBc> copy(aes.copyObject());
    aes.encryptBlock(block.data(), nullptr);
    copy->decryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), FIPS197_PT);

    LvRijndael r(8);
    Bytes k16(16, 3), b32(32, 9), orig = b32;
    r.setKey(k16.data(), 16, LV_KEY_EXPANSION_BOTH);
    std::unique_ptr<LvBc> rc(r.copyObject());
    // The copy has to keep the block size given to the constructor, here 8 words or 32 octets, or
    // the in-place calls below would work on the wrong length.
    EXPECT_EQ(rc->getBlockOctets(), 32u);
    r.encryptBlock(b32.data(), nullptr);
    rc->decryptBlock(b32.data(), nullptr);
    EXPECT_EQ(b32, orig);
}

TEST(LvAesTest, NewKeyReplacesTheSchedules) {
    Bytes k1 = hex(FIPS197[0].key), k2 = hex(FIPS197[2].key), block = hex(FIPS197_PT);
    LvAes aes;
    aes.setKey(k1.data(), 16, LV_KEY_EXPANSION_BOTH);
    // The first key built both schedules and this one asks only for encryption. A decryption
    // schedule left over from the first key would show up in the decryptBlock check at the end.
    aes.setKey(k2.data(), 32, LV_KEY_EXPANSION_ENCRYPT);
    aes.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), FIPS197[2].ciphertext);
    aes.decryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), FIPS197_PT);
}

namespace {

// Textbook byte-oriented Rijndael (SubBytes, ShiftRows, MixColumns on a 4 x Nb
// octet state), independent of the word tables under test.
namespace textbook {

// Shift-and-add product in GF(2^8), one bit of b per turn: a is doubled each time, and 0x1B folds
// the bit shifted out back in. For mul(0x80, 2) the first turn adds nothing and makes a 0x1B,
// which the second turn adds to p.
uint8_t mul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) p ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return p;
}

// Finds the inverse by trying every y, then applies the affine step. For x = 0 the loop never runs
// and inv stays 0, giving 0x63. For x = 1 the inverse is 1, the rotations gather to 0x1F, and 0x1F
// ^ 0x63 = 0x7C.
uint8_t sbox(uint8_t x) {
    uint8_t inv = 0;
    for (int y = 1; y < 256 && x; ++y)
        if (mul(x, static_cast<uint8_t>(y)) == 1) inv = static_cast<uint8_t>(y);
    uint8_t s = inv;
    for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>((inv << r) | (inv >> (8 - r)));
    return static_cast<uint8_t>(s ^ 0x63);
}

// Expects key and block of 4 to 8 whole words each and checks neither; a block outside that range
// would index past the shift table. The block size is taken from the length of in.
Bytes encrypt(const Bytes &key, const Bytes &in) {
    const unsigned nk = static_cast<unsigned>(key.size() / 4), nb = static_cast<unsigned>(in.size() / 4);
    const unsigned nr = std::max(nk, nb) + 6;
    // Left shifts of rows 1 to 3, indexed by nb - 4; row 0 stays in place. Only blocks of seven
    // and eight words depart from 1, 2, 3.
    static const unsigned shifts[5][3] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}};
    uint8_t S[256];
    for (int i = 0; i < 256; ++i) S[i] = sbox(static_cast<uint8_t>(i));
    // One block of words for the initial key addition and one per round: 4 * 11 = 44 words for
    // AES-128, 8 * 15 = 120 for eight block words.
    std::vector<std::array<uint8_t, 4>> w(nb * (nr + 1));
    for (unsigned i = 0; i < nk; ++i)
        for (int j = 0; j < 4; ++j) w[i][j] = key[4 * i + j];
    uint8_t rcon = 1;
    for (unsigned i = nk; i < w.size(); ++i) {
        auto t = w[i - 1];
        if (i % nk == 0) {
            // Rotates the word by one octet and substitutes it. The right side is complete before
            // the assignment, so each lookup still reads the old t.
            t = {S[t[1]], S[t[2]], S[t[3]], S[t[0]]};
            t[0] ^= rcon;
            // Doubles in the field, not with a plain shift: four key words with eight block words
            // use 29 constants, well past the eighth, 0x80, where the reduction sets in.
            rcon = mul(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            // Keys of seven or eight words get one more substitution in the middle of each group
            // of nk words.
            for (auto &v : t) v = S[v];
        }
        for (int j = 0; j < 4; ++j) w[i][j] = w[i - nk][j] ^ t[j];
    }
    std::vector<std::array<uint8_t, 4>> s(nb);
    for (unsigned c = 0; c < nb; ++c)
        for (int r = 0; r < 4; ++r) s[c][r] = in[4 * c + r] ^ w[c][r];
    for (unsigned round = 1; round <= nr; ++round) {
        // The row shifts read octets from other columns, so they need the state as it was before
        // this round changed it.
        auto old = s;
        for (unsigned c = 0; c < nb; ++c)
            for (unsigned r = 0; r < 4; ++r) s[c][r] = S[old[(c + (r ? shifts[nb - 4][r - 1] : 0)) % nb][r]];
        // The last round has no column mixing.
        if (round != nr) {
            for (auto &col : s) {
                auto a = col;
                col[0] = mul(a[0], 2) ^ mul(a[1], 3) ^ a[2] ^ a[3];
                col[1] = a[0] ^ mul(a[1], 2) ^ mul(a[2], 3) ^ a[3];
                col[2] = a[0] ^ a[1] ^ mul(a[2], 2) ^ mul(a[3], 3);
                col[3] = mul(a[0], 3) ^ a[1] ^ a[2] ^ mul(a[3], 2);
            }
        }
        for (unsigned c = 0; c < nb; ++c)
            for (int r = 0; r < 4; ++r) s[c][r] ^= w[round * nb + c][r];
    }
    Bytes out(in.size());
    for (unsigned c = 0; c < nb; ++c)
        for (int r = 0; r < 4; ++r) out[4 * c + r] = s[c][r];
    return out;
}

}  // namespace textbook

}  // namespace

TEST(LvRijndaelTest, EveryBlockAndKeySizeMatchesTheTextbookCipher) {
    // The textbook code itself is checked on FIPS 197 first.
    ASSERT_EQ(toHex(textbook::encrypt(hex(FIPS197[1].key), hex(FIPS197_PT))), FIPS197[1].ciphertext);
    std::mt19937 rng(1998);
    for (unsigned nb = 4; nb <= 8; ++nb) {
        for (unsigned kw = 4; kw <= 8; ++kw) {
            SCOPED_TRACE(std::to_string(nb) + " block words, " + std::to_string(kw) + " key words");
            Bytes key = randomBytes(rng, 4 * kw), pt = randomBytes(rng, 4 * nb);
            LvRijndael r(nb);
            r.setKey(key.data(), 4 * kw, LV_KEY_EXPANSION_BOTH);
            Bytes ct = pt;
            r.encryptBlock(ct.data(), nullptr);
            // The reference only encrypts, so decryption is covered by the round trip that
            // follows.
            ASSERT_EQ(toHex(ct), toHex(textbook::encrypt(key, pt)));
            r.decryptBlock(ct.data(), nullptr);
            ASSERT_EQ(ct, pt);
        }
    }
}
