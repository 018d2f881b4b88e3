// The block-cipher framework: key checks, lazy schedules, block calls and the factory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LvException.h"
#include "bc_vectors.h"
#include "lvsym.h"

using namespace bctest;

namespace {

// Counts schedule builds and exposes the framework's flags.
template <class Base>
struct Probe : Base {
    using Base::Base;
    // The overrides count a build and then hand over to the base class, so the real schedule is
    // still built and the probed cipher encrypts as usual. The tests read the first two counters
    // for LvAes, which has separate schedules, and singleBuilds for LvDes, which has one for both
    // directions.
    int encBuilds = 0, decBuilds = 0, singleBuilds = 0;
    void _expandEncryptionKey() override {
        ++encBuilds;
        Base::_expandEncryptionKey();
    }
    void _expandDecryptionKey() override {
        ++decBuilds;
        Base::_expandDecryptionKey();
    }
    void _expandKey() override {
        ++singleBuilds;
        Base::_expandKey();
    }
    // The flags are reached through this-> because Base is a template parameter; an unqualified
    // name would not be looked up in it.
    bool encReady() const { return this->encKeyExpanded; }
    bool decReady() const { return this->decKeyExpanded; }
};

// A null text counts as not containing the part, since building a std::string from a null pointer
// is undefined.
bool contains(const char *text, const std::string &part) {
    return text && std::string(text).find(part) != std::string::npos;
}

// Matched verbatim, parameter names and closing newline included, so a change to the signature
// text in the exception has to be repeated here.
const char *SETKEY_FUNCTION =
    "FUNCTION: void LvBc::setKey(const LvOctet *externalKey, unsigned int externalKeyOctets, "
    "LvKeyExpansionOption expOption)\n";

}  // namespace

TEST(LvBcSetKey, LengthOutsideTheCipherLimitsIsRefused) {
    // A length must lie between the limits and be a whole number of steps above the minimum. For
    // AES, 20 is within 16 to 32, but 20 - 16 = 4 is not a multiple of 8; for Rijndael, 18 - 16 =
    // 2 is not a multiple of 4. DES and TDES have equal limits and a step of 0, which leaves a
    // single length.
    struct Case {
        LvBcAlgo algo;
        unsigned octets;
        const char *other;
    } cases[] = {
        {LV_BC_ALGO_AES, 20,
         "OCTETS: 0x00000014\nMIN_OCTETS: 0x00000010\nMAX_OCTETS: 0x00000020\nSTEP_OCTETS: 0x00000008\n"},
        {LV_BC_ALGO_AES, 0,
         "OCTETS: 0x00000000\nMIN_OCTETS: 0x00000010\nMAX_OCTETS: 0x00000020\nSTEP_OCTETS: 0x00000008\n"},
        {LV_BC_ALGO_AES, 40,
         "OCTETS: 0x00000028\nMIN_OCTETS: 0x00000010\nMAX_OCTETS: 0x00000020\nSTEP_OCTETS: 0x00000008\n"},
        {LV_BC_ALGO_RIJNDAEL, 18,
         "OCTETS: 0x00000012\nMIN_OCTETS: 0x00000010\nMAX_OCTETS: 0x00000020\nSTEP_OCTETS: 0x00000004\n"},
        {LV_BC_ALGO_DES, 7,
         "OCTETS: 0x00000007\nMIN_OCTETS: 0x00000008\nMAX_OCTETS: 0x00000008\nSTEP_OCTETS: 0x00000000\n"},
        {LV_BC_ALGO_TDES, 16,
         "OCTETS: 0x00000010\nMIN_OCTETS: 0x00000018\nMAX_OCTETS: 0x00000018\nSTEP_OCTETS: 0x00000000\n"},
    };
    // Longer than the largest length tried, 40, so the pointer and length passed to setKey always
    // describe real memory.
    Bytes key(64, 0x5c);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.algo) + "/" + std::to_string(c.octets));
        std::unique_ptr<LvBc> bc(lvBcCreateObject(c.algo));
        // Caught by hand because the message parts are compared as well as the type. An exception
        // of another type leaves the test body and fails the test.
        try {
            bc->setKey(key.data(), c.octets, LV_KEY_EXPANSION_BOTH);
            ADD_FAILURE() << "accepted";
        } catch (const LvBadKeyLengthException &e) {
            EXPECT_STREQ(e.whatElse(), c.other);
            EXPECT_TRUE(contains(e.what(), "EXCEPTION: LvBadKeyLengthException\nREASON: \n"));
            EXPECT_TRUE(contains(e.what(), SETKEY_FUNCTION)) << e.what();
        }
    }
    // The Rijndael step of 4 takes the 20 octets AES refuses.
    std::unique_ptr<LvBc> r(lvBcCreateObject(LV_BC_ALGO_RIJNDAEL));
    EXPECT_NO_THROW(r->setKey(key.data(), 20, LV_KEY_EXPANSION_BOTH));
}

TEST(LvBcSetKey, RefusedKeyLeavesTheObjectAsItWas) {
    Bytes k = hex("000102030405060708090a0b0c0d0e0f"), bad(20, 1);
    Bytes block = hex("00112233445566778899aabbccddeeff");
    Probe<LvAes> aes;
    aes.setKey(k.data(), 16, LV_KEY_EXPANSION_BOTH);
    // The length has to be judged before the old key or its flags are touched; otherwise the
    // checks below would find a cleared flag or a wrong ciphertext.
    EXPECT_THROW(aes.setKey(bad.data(), 20, LV_KEY_EXPANSION_BOTH), LvBadKeyLengthException);
    EXPECT_TRUE(aes.encReady());
    EXPECT_TRUE(aes.decReady());
    aes.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), "69c4e0d86a7b0430d8cdb78070b4c55a");
    // Still the one build from the accepted setKey: neither the refused call nor encryptBlock
    // expanded the key again.
    EXPECT_EQ(aes.encBuilds, 1);

    // A weak DES key after a good one keeps the good one.
    Bytes good = hex("133457799bbcdff1"), weak = hex("fefefefefefefefe");
    Probe<LvDes> des;
    des.setKey(good.data(), 8, LV_KEY_EXPANSION_BOTH);
    // This key has a valid length, so only the weak-key check can refuse it. The count of 1 at the
    // end shows that the refusal comes before any expansion.
    EXPECT_THROW(des.setKey(weak.data(), 8, LV_KEY_EXPANSION_BOTH), LvWeakKeyException);
    Bytes b = hex("0123456789abcdef");
    des.encryptBlock(b.data(), nullptr);
    EXPECT_EQ(toHex(b), "85e813540f0ab405");
    EXPECT_EQ(des.singleBuilds, 1);
}

TEST(LvBcBlocks, WithoutKeyEveryCallThrowsNotInit) {
    for (int algo = 1; algo <= 7; ++algo) {
        SCOPED_TRACE(algo);
        std::unique_ptr<LvBc> bc(lvBcCreateObject(static_cast<LvBcAlgo>(algo)));
        LvOctet block[16] = {};
        // Each entry pairs a call with the function name its exception must carry. The lambdas
        // capture bc and block by reference, which holds because they run within the same pass of
        // the loop.
        struct Call {
            const char *function;
            std::function<void()> run;
        } calls[] = {
            {"FUNCTION: LvBc::encryptBlock\n", [&] { bc->encryptBlock(block, nullptr); }},
            {"FUNCTION: LvBc::decryptBlock\n", [&] { bc->decryptBlock(block, block); }},
            {"FUNCTION: LvBc::expandKey\n", [&] { bc->expandKey(LV_KEY_EXPANSION_BOTH); }},
        };
        for (const auto &c : calls) {
            try {
                c.run();
                ADD_FAILURE() << c.function << " ran without a key";
            } catch (const LvNotInitException &e) {
                // Reason and function are matched as one string, which also fixes their order and
                // that nothing stands between them.
                EXPECT_TRUE(contains(e.what(), std::string("REASON: Nie wprowadzony klucz.\n") + c.function))
                    << e.what();
            }
        }
    }
}

TEST(LvBcSchedules, SeparateSchedulesAreBuiltOnFirstUseAndOnce) {
    Bytes k = hex("000102030405060708090a0b0c0d0e0f");
    Bytes block = hex("00112233445566778899aabbccddeeff");
    Probe<LvAes> aes;
    // Asking for encryption alone must leave the decryption schedule unbuilt; the first
    // decryptBlock below then builds it, raising decBuilds from 0 to 1.
    aes.setKey(k.data(), 16, LV_KEY_EXPANSION_ENCRYPT);
    EXPECT_TRUE(aes.encReady());
    EXPECT_FALSE(aes.decReady());
    EXPECT_EQ(aes.encBuilds, 1);
    EXPECT_EQ(aes.decBuilds, 0);
    aes.encryptBlock(block.data(), nullptr);
    aes.decryptBlock(block.data(), nullptr);
    EXPECT_EQ(toHex(block), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(aes.decBuilds, 1);
    // The reverse order, decrypt then encrypt, serves only to show that neither counter moves once
    // both schedules exist.
    aes.decryptBlock(block.data(), nullptr);
    aes.encryptBlock(block.data(), nullptr);
    EXPECT_EQ(aes.decBuilds, 1);
    EXPECT_EQ(aes.encBuilds, 1);

    // A new key discards both schedules and prepares only what is asked for.
    aes.setKey(k.data(), 16, LV_KEY_EXPANSION_DECRYPT);
    EXPECT_TRUE(aes.decReady());
    EXPECT_EQ(aes.decBuilds, 2);
    // The first call adds the encryption schedule that setKey was not asked for; the second finds
    // both ready. decBuilds stays at 2, one build for each setKey.
    aes.expandKey(LV_KEY_EXPANSION_BOTH);
    aes.expandKey(LV_KEY_EXPANSION_BOTH);
    EXPECT_TRUE(aes.encReady());
    EXPECT_EQ(aes.decBuilds, 2);
}

TEST(LvBcSchedules, SingleScheduleSetsBothFlagsAndIsBuiltOnce) {
    Bytes k = hex("133457799bbcdff1");
    Probe<LvDes> des;
    // Only decryption is requested, yet both flags must be set, because the one schedule serves
    // both directions. Later requests for encryption must therefore not build it again.
    des.setKey(k.data(), 8, LV_KEY_EXPANSION_DECRYPT);
    EXPECT_TRUE(des.encReady());
    EXPECT_TRUE(des.decReady());
    EXPECT_EQ(des.singleBuilds, 1);
    des.expandKey(LV_KEY_EXPANSION_ENCRYPT);
    LvOctet block[8] = {};
    des.encryptBlock(block, nullptr);
    des.decryptBlock(block, nullptr);
    EXPECT_EQ(des.singleBuilds, 1);
}

TEST(LvBcBlocks, NullOutputMeansInPlaceAndAliasingIsSafe) {
    std::mt19937 rng(11);
    for (int algo = 1; algo <= 7; ++algo) {
        SCOPED_TRACE(algo);
        std::unique_ptr<LvBc> bc(lvBcCreateObject(static_cast<LvBcAlgo>(algo)));
        LvDes *des = dynamic_cast<LvDes *>(bc.get());
        // A random key could happen to be a weak one, which setKey would refuse. The cast gives
        // null for ciphers that are not an LvDes, and those are left alone.
        if (des) des->weakKeyCheck = false;
        Bytes key = randomBytes(rng, bc->getKeyMaxOctets());
        bc->setKey(key.data(), bc->getKeyMaxOctets(), LV_KEY_EXPANSION_BOTH);
        const unsigned n = bc->getBlockOctets();
        // Declarators are initialised from left to right, so inPlace and same are copies of the
        // finished plain.
        Bytes plain = randomBytes(rng, n), separate(n), inPlace = plain, same = plain;
        bc->encryptBlock(plain.data(), separate.data());
        bc->encryptBlock(inPlace.data(), nullptr);
        bc->encryptBlock(same.data(), same.data());
        EXPECT_EQ(separate, inPlace);
        EXPECT_EQ(separate, same);
        // Guards against a cipher that merely copies its input, which would satisfy both
        // equalities above.
        EXPECT_NE(separate, plain);
        bc->decryptBlock(same.data(), nullptr);
        EXPECT_EQ(same, plain);
    }
}

TEST(LvBcCopies, CarryTheSharedValue) {
    for (int algo = 1; algo <= 7; ++algo) {
        std::unique_ptr<LvBc> bc(lvBcCreateObject(static_cast<LvBcAlgo>(algo)));
        EXPECT_EQ(bc->symValue, 0u);
        bc->symValue = 0x1234;
        // The copy is a separate object owned by the caller. No key is set here, so copying has to
        // work on an unkeyed cipher too.
        std::unique_ptr<LvBc> copy(bc->copyObject());
        EXPECT_EQ(copy->symValue, 0x1234u) << algo;
        EXPECT_EQ(copy->getId(), bc->getId());
    }
}

TEST(LvBcFactory, BuildsEveryIdentifierAndRefusesOthers) {
    struct Case {
        int algo;
        const char *name;
        unsigned block;
    } cases[] = {{1, "AES", 16}, {2, "RIJNDAEL", 16}, {3, "DES", 8}, {4, "TDES", 8},
                 {5, "DES-EEE", 8}, {6, "DES-XEEEX", 8}, {7, "RC2", 8}};
    for (const auto &c : cases) {
        std::unique_ptr<LvBc> bc(lvBcCreateObject(static_cast<LvBcAlgo>(c.algo)));
        // Fatal, because the lines below dereference the pointer.
        ASSERT_TRUE(bc);
        EXPECT_EQ(bc->getId(), c.algo);
        EXPECT_STREQ(bc->getName(), c.name);
        EXPECT_EQ(bc->getBlockOctets(), c.block);
    }
    std::unique_ptr<LvBc> r(lvBcCreateObject(LV_BC_ALGO_RIJNDAEL));
    // An object identifier in DER with tag 06 and length 00, that is, one without any content.
    EXPECT_EQ(toHex(Bytes(r->getOidDer(), r->getOidDer() + 2)), "0600");
    // 0 and 8 are the direct neighbours of the valid range 1 to 7; the other two lie far outside
    // it.
    for (int bad : {0, 8, -1, 1000}) {
        try {
            std::unique_ptr<LvBc> x(lvBcCreateObject(static_cast<LvBcAlgo>(bad)));
            ADD_FAILURE() << bad << " built";
        } catch (const LvLibNotImplementedException &e) {
            EXPECT_TRUE(contains(e.what(), "REASON: Nieznany identyfikator.\nFUNCTION: lvBcCreateObject\n"));
            EXPECT_TRUE(contains(e.what(), "FILE: durezudedo/lvsym/LvBcFactory.cpp\n")) << e.what();
        }
    }
}
