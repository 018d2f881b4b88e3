// DES and the triple forms against the NIST CAVP TDES files and libcrypto.
#include <gtest/gtest.h>

#include <memory>

#include "LvDes.h"
#include "LvException.h"
#include "bc_vectors.h"

using namespace bctest;

namespace {

// Checks single DES, triple DES and the EEE and XEEEX forms against vector files, libcrypto and
// chains of single-DES stages. Keys from hex text or a seeded generator go into setKey, and data
// then passes through ourEcb or the in-place block calls. Objects built with (false, false) take
// weak keys and keys of any parity, which the tables and random keys need, while default-built
// ones refuse weak keys. The remaining tests cover the weak-key table, parity, round-key packing,
// copies and identity data; one of them reaches the schedule builder through a derived probe.
const char *const KAT_FILES[] = {"TECBinvperm", "TECBpermop", "TECBsubtab", "TECBvarkey",
                                 "TECBvartext"};

std::string tdesPath(const char *name) { return std::string(cavpDir()) + "/3DES/ECB/" + name + ".rsp"; }

// Returns 24 octets in either case: a single KEYs value is repeated three times, and when that
// field is empty KEY1, KEY2 and KEY3 are joined in that order.
Bytes tdesKey(const CavpRecord &r) {
    if (!r.at("KEYs").empty()) {
        Bytes k = hex(r.at("KEYs"));
        // Appends from k to a separate vector, because inserting a vector's own range into itself
        // is undefined.
        Bytes k3 = k;
        k3.insert(k3.end(), k.begin(), k.end());
        k3.insert(k3.end(), k.begin(), k.end());
        return k3;
    }
    Bytes k = hex(r.at("KEY1")), k2 = hex(r.at("KEY2")), k3 = hex(r.at("KEY3"));
    k.insert(k.end(), k2.begin(), k2.end());
    k.insert(k.end(), k3.begin(), k3.end());
    return k;
}

}  // namespace

// The SP 800-20 known-answer tables (single key): single DES, and TDES with K1 = K2 = K3.
TEST(LvDesVectors, KnownAnswerTablesSingleDesAndTdes) {
    size_t total = 0;
    for (const char *f : KAT_FILES) {
        SUITE_NEED_PATH(tdesPath(f), kVectorsPackage);
        auto recs = readCavp(tdesPath(f));
        // Without this a file that yields no records would pass with nothing tested.
        ASSERT_FALSE(recs.empty()) << tdesPath(f);
        for (const auto &r : recs) {
            SCOPED_TRACE(std::string(f) + " COUNT " + r.at("COUNT"));
            Bytes k = hex(r.at("KEYs")), pt = hex(r.at("PLAINTEXT")), ct = hex(r.at("CIPHERTEXT"));
            // The tables use the weak key 01..01 as their fixed key.
            LvDes des(false, false);
            des.setKey(k.data(), 8, LV_KEY_EXPANSION_BOTH);
            LvTdes tdes(false, false);
            Bytes k3 = tdesKey(r);
            // With three equal keys the middle decryption cancels the first encryption, so triple
            // DES gives the single-DES result and one record serves both classes.
            tdes.setKey(k3.data(), 24, LV_KEY_EXPANSION_BOTH);
            if (r.encrypt) {
                ASSERT_EQ(toHex(ourEcb(des, pt, true)), toHex(ct));
                ASSERT_EQ(toHex(ourEcb(tdes, pt, true)), toHex(ct));
            } else {
                ASSERT_EQ(toHex(ourEcb(des, ct, false)), toHex(pt));
                ASSERT_EQ(toHex(ourEcb(tdes, ct, false)), toHex(pt));
            }
            ++total;
        }
    }
    // Guards the whole run against a reader that silently loses most of the records.
    EXPECT_GT(total, 300u);
}

// Multi-block files: three keys (MMT1), two keys with K3 = K1 (MMT2), one key (MMT3).
TEST(LvTdesVectors, MultiBlockFiles) {
    for (const char *f : {"TECBMMT1", "TECBMMT2", "TECBMMT3"}) {
        SUITE_NEED_PATH(tdesPath(f), kVectorsPackage);
        auto recs = readCavp(tdesPath(f));
        ASSERT_FALSE(recs.empty()) << tdesPath(f);
        for (const auto &r : recs) {
            SCOPED_TRACE(std::string(f) + " COUNT " + r.at("COUNT"));
            Bytes k = tdesKey(r), pt = hex(r.at("PLAINTEXT")), ct = hex(r.at("CIPHERTEXT"));
            LvTdes tdes(false, false);
            // Only the schedule for the direction of the record is requested, so each direction is
            // also tested without the other having been asked for.
            tdes.setKey(k.data(), 24, r.encrypt ? LV_KEY_EXPANSION_ENCRYPT : LV_KEY_EXPANSION_DECRYPT);
            if (r.encrypt)
                ASSERT_EQ(toHex(ourEcb(tdes, pt, true)), toHex(ct));
            else
                ASSERT_EQ(toHex(ourEcb(tdes, ct, false)), toHex(pt));
        }
    }
}

TEST(LvDesVectors, RandomAgainstLibcrypto) {
    // Where libcrypto is split into providers, single DES lives in the legacy one and has to be
    // loaded before DES-ECB can be used.
    ASSERT_TRUE(loadLegacyProvider());
    std::mt19937 rng(4663);
    for (int n = 0; n < 60; ++n) {
        // One to four whole blocks, 8 to 32 octets.
        Bytes data = randomBytes(rng, 8 * (1 + n % 4));
        // Random octets have no fixed parity, which is why the objects below are built with the
        // checks off.
        Bytes k1 = randomBytes(rng, 8), k3 = randomBytes(rng, 24), theirs;
        LvDes des(false, false);
        des.setKey(k1.data(), 8, LV_KEY_EXPANSION_BOTH);
        ASSERT_TRUE(opensslEcb("DES-ECB", k1, data, true, theirs));
        ASSERT_EQ(toHex(ourEcb(des, data, true)), toHex(theirs));
        // The same random data serves as ciphertext here, so decryption is compared directly and
        // not only as the inverse of encryption.
        ASSERT_TRUE(opensslEcb("DES-ECB", k1, data, false, theirs));
        ASSERT_EQ(toHex(ourEcb(des, data, false)), toHex(theirs));

        LvTdes tdes(false, false);
        tdes.setKey(k3.data(), 24, LV_KEY_EXPANSION_BOTH);
        ASSERT_TRUE(opensslEcb("DES-EDE3-ECB", k3, data, true, theirs));
        ASSERT_EQ(toHex(ourEcb(tdes, data, true)), toHex(theirs));
        ASSERT_TRUE(opensslEcb("DES-EDE3-ECB", k3, data, false, theirs));
        ASSERT_EQ(toHex(ourEcb(tdes, data, false)), toHex(theirs));
    }
}

// EEE is three single-DES encryptions in a row; XEEEX whitens around EEE.
TEST(LvDesEeeTest, ComposesSingleDesStages) {
    std::mt19937 rng(3);
    for (int n = 0; n < 20; ++n) {
        // Layout of the 40 octets: 0 to 7 are XORed in before the first stage, 8 to 31 are the
        // three DES keys, and 32 to 39 are XORed in after the last.
        Bytes k = randomBytes(rng, 40), block = randomBytes(rng, 8);
        LvDes d1(false, false), d2(false, false), d3(false, false);
        d1.setKey(k.data() + 8, 8, LV_KEY_EXPANSION_BOTH);
        d2.setKey(k.data() + 16, 8, LV_KEY_EXPANSION_BOTH);
        d3.setKey(k.data() + 24, 8, LV_KEY_EXPANSION_BOTH);
        Bytes expect = block;
        for (int i = 0; i < 8; ++i) expect[i] ^= k[i];
        // Every stage works in place, so the order of these three calls is the order of the keys
        // in the cipher.
        d1.encryptBlock(expect.data(), nullptr);
        d2.encryptBlock(expect.data(), nullptr);
        d3.encryptBlock(expect.data(), nullptr);
        for (int i = 0; i < 8; ++i) expect[i] ^= k[32 + i];

        LvDesXeeex x(false, false);
        x.setKey(k.data(), 40, LV_KEY_EXPANSION_BOTH);
        Bytes got = block;
        x.encryptBlock(got.data(), nullptr);
        ASSERT_EQ(toHex(got), toHex(expect));
        x.decryptBlock(got.data(), nullptr);
        ASSERT_EQ(toHex(got), toHex(block));

        // With zero whitening keys XEEEX equals EEE over octets 8 to 31.
        Bytes kz = k;
        // Clears both whitening parts in a copy of the key; the DES keys in octets 8 to 31 stay as
        // they were.
        std::fill(kz.begin(), kz.begin() + 8, 0);
        std::fill(kz.begin() + 32, kz.end(), 0);
        LvDesXeeex xz(false, false);
        xz.setKey(kz.data(), 40, LV_KEY_EXPANSION_BOTH);
        LvDesEee eee(false, false);
        // EEE takes only the three DES keys, so its key starts 8 octets into the longer one.
        eee.setKey(k.data() + 8, 24, LV_KEY_EXPANSION_BOTH);
        Bytes a = block, b = block;
        xz.encryptBlock(a.data(), nullptr);
        eee.encryptBlock(b.data(), nullptr);
        ASSERT_EQ(a, b);
        eee.decryptBlock(b.data(), nullptr);
        ASSERT_EQ(b, block);
    }
}

// EEE with one repeated key is that key applied three times. The EDE form would collapse to a
// single encryption here, so this also tells the two constructions apart.
TEST(LvDesEeeTest, EqualKeysGiveThreeSingleEncryptions) {
    Bytes k = hex("133457799bbcdff1"), block = hex("0123456789abcdef");
    Bytes k3 = k;
    k3.insert(k3.end(), k.begin(), k.end());
    k3.insert(k3.end(), k.begin(), k.end());
    // Built with the default checks, which this ordinary key passes.
    LvDes des;
    des.setKey(k.data(), 8, LV_KEY_EXPANSION_BOTH);
    Bytes expect = block;
    for (int i = 0; i < 3; ++i) des.encryptBlock(expect.data(), nullptr);
    LvDesEee eee;
    eee.setKey(k3.data(), 24, LV_KEY_EXPANSION_BOTH);
    eee.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), toHex(expect));
}

// The textbook example of FIPS 46 walk-throughs.
TEST(LvDesVectors, ClassicExample) {
    Bytes k = hex("133457799bbcdff1"), block = hex("0123456789abcdef");
    LvDes des;
    // Only the encryption schedule is requested, as the test never decrypts.
    des.setKey(k.data(), 8, LV_KEY_EXPANSION_ENCRYPT);
    des.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), "85e813540f0ab405");
}

// Probe exposing the schedule builders.
struct DesProbe : LvDes {
    // Takes the key first, while sched16 takes the output first. The caller's buffer must hold 128
    // octets, sixteen round keys of 8 octets each.
    static void schedule(const LvOctet *k, LvOctet *out) { sched16(out, k); }
};

// Weak keys have sixteen equal round keys; each semi-weak key's schedule is the
// reverse of its partner's: this checks the weak-key table against the key schedule.
TEST(LvDesWeakKeys, TableMatchesTheKeySchedule) {
    const char *weak[] = {"0101010101010101", "fefefefefefefefe", "e0e0e0e0f1f1f1f1",
                          "1f1f1f1f0e0e0e0e"};
    // Each row is a pair whose schedules mirror each other, so what one key encrypts the other
    // decrypts.
    const char *semi[][2] = {{"011f011f010e010e", "1f011f010e010e01"},
                             {"01e001e001f101f1", "e001e001f101f101"},
                             {"01fe01fe01fe01fe", "fe01fe01fe01fe01"},
                             {"1fe01fe00ef10ef1", "e01fe01ff10ef10e"},
                             {"1ffe1ffe0efe0efe", "fe1ffe1ffe0efe0e"},
                             {"e0fee0fef1fef1fe", "fee0fee0fef1fef1"}};
    for (const char *w : weak) {
        Bytes k = hex(w);
        LvOctet rk[128];
        DesProbe::schedule(k.data(), rk);
        // Comparing rounds 2 to 16 with the first is enough to show that all sixteen are equal.
        for (int i = 1; i < 16; ++i) EXPECT_EQ(0, memcmp(rk, rk + 8 * i, 8)) << w;
        EXPECT_TRUE(LvDes::isWeakKey(k.data(), 1)) << w;
    }
    for (auto &p : semi) {
        Bytes a = hex(p[0]), b = hex(p[1]);
        LvOctet ra[128], rb[128];
        DesProbe::schedule(a.data(), ra);
        DesProbe::schedule(b.data(), rb);
        // Round i of one key is matched with round 15 - i of its partner, counted from 0; i = 0
        // compares the first round key with the last.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(0, memcmp(ra + 8 * i, rb + 8 * (15 - i), 8)) << p[0];
        EXPECT_TRUE(LvDes::isWeakKey(a.data(), 1));
        EXPECT_TRUE(LvDes::isWeakKey(b.data(), 1));
    }
}

TEST(LvDesWeakKeys, RefusalsAndSwitches) {
    // The low bit of each octet is parity and takes no part in the cipher, so the test for weak
    // keys must ignore it: 00 counts as 01 and ff as fe. A plain comparison with the table would
    // miss the second and fourth cases.
    struct Case {
        const char *name;
        const char *key;
        bool weak;
    } cases[] = {
        {"weak key 01", "0101010101010101", true},
        {"zero key differs only in parity", "0000000000000000", true},
        {"semi-weak", "01fe01fe01fe01fe", true},
        {"semi-weak with flipped parity", "00ff00ff00ff00ff", true},
        {"ordinary", "133457799bbcdff1", false},
    };
    Bytes block(8, 0x42);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes k = hex(c.key);
        // The default constructor leaves the weak-key test on, so setKey has to throw for the weak
        // cases.
        LvDes des;
        if (c.weak) {
            try {
                des.setKey(k.data(), 8, LV_KEY_EXPANSION_BOTH);
                // Reached only if setKey returned normally, which would otherwise go unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const LvWeakKeyException &e) {
                EXPECT_NE(std::string(e.what()).find("REASON: Wykryto słaby lub półsłaby klucz.\n"
                                                     "FUNCTION: LvDes::_setKey\n"),
                          std::string::npos);
            }
            // With the check cleared the key is taken and encrypts.
            LvDes open;
            // The switch is set on a finished object and must come before setKey, since that is
            // where the key is tested.
            open.weakKeyCheck = false;
            open.setKey(k.data(), 8, LV_KEY_EXPANSION_BOTH);
            EXPECT_NO_THROW(open.encryptBlock(block.data(), nullptr));
        } else {
            EXPECT_NO_THROW(des.setKey(k.data(), 8, LV_KEY_EXPANSION_BOTH));
        }
        // The static test answers by the key alone, whatever the switch of an object says.
        EXPECT_EQ(LvDes::isWeakKey(k.data(), 1), c.weak);
    }
}

TEST(LvDesWeakKeys, TripleFormsTestTheirDesKeys) {
    Bytes good = hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    Bytes weakK2 = good;
    // Replaces octets 8 to 15, the second DES key, with the weak key 01..01. A test that looked
    // only at the first key would let this through.
    std::fill(weakK2.begin() + 8, weakK2.begin() + 16, 0x01);
    LvTdes tdes;
    EXPECT_THROW(tdes.setKey(weakK2.data(), 24, LV_KEY_EXPANSION_BOTH), LvWeakKeyException);
    LvDesEee eee;
    EXPECT_THROW(eee.setKey(weakK2.data(), 24, LV_KEY_EXPANSION_BOTH), LvWeakKeyException);
    LvTdes tdesOff(false, false);
    EXPECT_NO_THROW(tdesOff.setKey(weakK2.data(), 24, LV_KEY_EXPANSION_BOTH));

    // XEEEX: weak whitening keys are fine, a weak DES key is not.
    Bytes x(40, 0x01);
    // Octets 0 to 7 and 32 to 39 keep the weak pattern 01..01, and the ordinary DES keys fill the
    // 24 octets between them.
    std::copy(good.begin(), good.end(), x.begin() + 8);
    LvDesXeeex xe;
    EXPECT_NO_THROW(xe.setKey(x.data(), 40, LV_KEY_EXPANSION_BOTH));
    // Octets 24 to 31 hold the third DES key, and FE..FE is weak.
    std::fill(x.begin() + 24, x.begin() + 32, 0xFE);
    try {
        xe.setKey(x.data(), 40, LV_KEY_EXPANSION_BOTH);
        ADD_FAILURE() << "weak K3 accepted";
    } catch (const LvWeakKeyException &e) {
        // The name in the message shows that the refusal is reported by this class and not by one
        // of the other DES classes.
        EXPECT_NE(std::string(e.what()).find("FUNCTION: LvDesXeeex::_setKey\n"), std::string::npos);
    }
}

TEST(LvDesParity, CheckAndHelpers) {
    LvOctet v[8] = {0x00, 0xFF, 0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC};
    // Adjusts only the low bit, and only where the count of ones is even: 0x00 becomes 0x01 and
    // 0xFF, with eight ones, becomes 0xFE. 0x13 and 0x34 have three ones each and stay as they
    // are.
    LvDes::setOddParity(v, 1);
    EXPECT_EQ(v[0], 0x01);
    EXPECT_EQ(v[1], 0xFE);
    EXPECT_EQ(v[2], 0x13);
    EXPECT_EQ(v[3], 0x34);
    EXPECT_TRUE(LvDes::hasOddParity(v, 1));

    Bytes odd = hex("133457799bbcdff1");  // every octet of odd parity
    EXPECT_TRUE(LvDes::hasOddParity(odd.data(), 1));
    // Parity is not tested by default, so it is switched on here together with the weak-key test.
    LvDes des(true, true);
    EXPECT_NO_THROW(des.setKey(odd.data(), 8, LV_KEY_EXPANSION_BOTH));
    Bytes even = odd;
    // Turns 0x79, with five ones, into 0x78, with four, so one octet alone must be enough for the
    // refusal.
    even[3] ^= 1;
    try {
        des.setKey(even.data(), 8, LV_KEY_EXPANSION_BOTH);
        ADD_FAILURE() << "even parity accepted";
    } catch (const LvInvalidKeyException &e) {
        EXPECT_NE(std::string(e.what()).find("REASON: Wykryto klucz o niewłaściwej parzystości.\n"),
                  std::string::npos);
    }
    // The refused key left the previous one in force.
    Bytes block = hex("0123456789abcdef");
    des.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), "85e813540f0ab405");

    // The triple forms do not test parity.
    Bytes k3 = even;
    Bytes more = hex("0123456789abcdef23456789abcdef01");
    // Eight octets with one parity error plus sixteen more make the 24 of a triple key, with the
    // error in the first DES key.
    k3.insert(k3.end(), more.begin(), more.end());
    LvTdes tdes(true, true);
    EXPECT_NO_THROW(tdes.setKey(k3.data(), 24, LV_KEY_EXPANSION_BOTH));
}

TEST(LvDesRepack, SixToTwelveBits) {
    const LvOctet rk[16] = {0x3F, 0x01, 0x00, 0x3F, 0x15, 0x2A, 0x01, 0x02,
                            0x00, 0x00, 0x3F, 0x3F, 0x10, 0x20, 0x30, 0x01};
    unsigned short out[8];
    // Joins neighbouring 6-bit values into one 12-bit value, the first in the high half: 0x3F and
    // 0x01 give (0x3F << 6) | 0x01 = 0xFC1, and 0x15 and 0x2A give 0x56A. The two round keys of 8
    // octets fill the eight elements of out.
    LvDes::roundKeys6to12(rk, out, 2);
    const unsigned short expect[8] = {0xFC1, 0x03F, 0x56A, 0x042, 0x000, 0xFFF, 0x420, 0xC01};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expect[i]) << i;
}

TEST(LvDesCopies, SingleDesCopiesKeyTripleFormsStartEmpty) {
    Bytes k = hex("133457799bbcdff1"), block = hex("0123456789abcdef");
    LvDes des;
    des.setKey(k.data(), 8, LV_KEY_EXPANSION_BOTH);
    // The new object belongs to the caller, so it goes straight into a unique_ptr.
    std::unique_ptr<LvBc> c(des.copyObject());
    c->encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), "85e813540f0ab405");

    Bytes k3 = hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    LvTdes tdes;
    LvDesEee eee;
    Bytes k5 = k3;
    // Adds 16 octets to the 24 to reach the 40 of XEEEX. The DES keys at octets 8 to 31 are then
    // ordinary ones, so the default weak-key test lets them pass.
    k5.insert(k5.end(), k3.begin(), k3.begin() + 16);
    LvDesXeeex xe;
    tdes.setKey(k3.data(), 24, LV_KEY_EXPANSION_BOTH);
    eee.setKey(k3.data(), 24, LV_KEY_EXPANSION_BOTH);
    xe.setKey(k5.data(), 40, LV_KEY_EXPANSION_BOTH);
    for (LvBc *bc : {static_cast<LvBc *>(&tdes), static_cast<LvBc *>(&eee), static_cast<LvBc *>(&xe)}) {
        std::unique_ptr<LvBc> copy(bc->copyObject());
        EXPECT_EQ(copy->getId(), bc->getId());
        // A copy of a triple form keeps its kind but not its key, so it must be given one with
        // setKey before use; until then encryptBlock throws.
        EXPECT_THROW(copy->encryptBlock(block.data(), nullptr), LvNotInitException);
    }
}

TEST(LvDesIdentity, SizesNamesAndIdentifiers) {
    struct Case {
        // Owning pointers make the rows impossible to copy, hence the loop by reference below.
        std::unique_ptr<LvBc> bc;
        LvBcAlgo id;
        const char *name;
        unsigned keyOctets;
        const char *oidDer;
    };
    Case cases[] = {
        {std::make_unique<LvDes>(), LV_BC_ALGO_DES, "DES", 8, "06052b0e030206"},
        {std::make_unique<LvTdes>(), LV_BC_ALGO_TDES, "TDES", 24, "060728818c71030101"},
        {std::make_unique<LvDesEee>(), LV_BC_ALGO_DES_EEE, "DES-EEE", 24, "060a2b0601040181fd590401"},
        {std::make_unique<LvDesXeeex>(), LV_BC_ALGO_DES_XEEEX, "DES-XEEEX", 40, "060a2b0601040181fd590402"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bc->getId(), c.id);
        EXPECT_STREQ(c.bc->getName(), c.name);
        EXPECT_EQ(c.bc->getBlockOctets(), 8u);
        EXPECT_EQ(c.bc->getKeyMinOctets(), c.keyOctets);
        EXPECT_EQ(c.bc->getKeyMaxOctets(), c.keyOctets);
        // A step of zero goes with a minimum equal to the maximum: each of these ciphers takes a
        // single key length.
        EXPECT_EQ(c.bc->getKeyStepOctets(), 0u);
        const LvOctet *der = c.bc->getOidDer();
        // The second octet of the DER form is the content length, so tag, length and content
        // together are 2 + der[1] octets; 06 05 followed by five octets makes 7.
        EXPECT_EQ(toHex(Bytes(der, der + 2 + der[1])), c.oidDer);
        const uint32_t *oid = c.bc->getOid();
        // Element 0 is the count of arcs. DES, 1.3.14.3.2.6, and TDES, 1.0.18033.3.1.1, have six
        // each; the other two have nine.
        EXPECT_EQ(oid[0], c.id == LV_BC_ALGO_DES || c.id == LV_BC_ALGO_TDES ? 6u : 9u);
        // Eight octets too many, one more DES key, still a multiple of 8, so a test for whole DES
        // keys alone would not refuse it.
        Bytes wrong(c.keyOctets + 8, 0x33);
        EXPECT_THROW(c.bc->setKey(wrong.data(), c.keyOctets + 8, LV_KEY_EXPANSION_BOTH),
                     LvBadKeyLengthException);
    }
}
