// Random inputs, cut at random points, against libcrypto.
#include <gtest/gtest.h>

#include <random>

#include "HashTestUtil.h"
#include "LvSha256Impl.h"
#include "suite_need.h"

namespace {

// Runs random messages through the hash objects and libcrypto and compares the digests, then
// compares the portable and SIMD SHA-256 block functions directly and checks that the choice
// between them stays put. An Algo pairs the identifier for lvHashCreateObject with the name for
// opensslHex. The SHA-256 choice is shared by the objects, so the first test hands it back to
// LV_SHA256_AUTO when done.
struct Algo {
    int id;
    const char *openssl;
};

const Algo ALGOS[] = {{8, "MD5"},       {1, "SHA1"},      {2, "SHA224"},   {3, "SHA256"},
                      {4, "SHA384"},    {5, "SHA512"},    {7, "RIPEMD160"}, {10, "SHA3-224"},
                      {11, "SHA3-256"}, {12, "SHA3-384"}, {13, "SHA3-512"}};

// Hashes msg through init and random-sized steps.
std::string ourHex(LvHash &h, const Bytes &msg, std::mt19937 &rng) {
    h.init();
    size_t pos = 0;
    while (pos < msg.size()) {
        // A step may be empty, and its size is at most 300 octets, so cuts fall before, on and
        // after block ends. An empty message gets no step, just init and finish.
        size_t n = std::uniform_int_distribution<size_t>(0, std::min<size_t>(msg.size() - pos, 300))(rng);
        h.step(msg.data() + pos, static_cast<unsigned int>(n));
        pos += n;
    }
    h.finish();
    return digestHex(h);
}

}  // namespace

TEST(LvHashOpenSsl, RandomMessagesAndSplits) {
    std::mt19937 rng(20240611);
    std::vector<size_t> lengths;
    // The run from 0 to 300 crosses the padding limits, such as 55 to 56 octets for 64-octet
    // blocks and 111 to 112 for 128-octet ones.
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 4095u, 4096u, 65537u}) lengths.push_back(n);
    std::vector<LvSha256Choice> choices{LV_SHA256_PORTABLE};
    if (lvSha256SimdSupported()) choices.push_back(LV_SHA256_SIMD);
    for (LvSha256Choice choice : choices) {
        ASSERT_TRUE(lvSha256SelectForTests(choice));
        for (const Algo &a : ALGOS) {
            // Only SHA-224 and SHA-256 use the chosen function, so the SIMD pass skips the others.
            if (choice != LV_SHA256_PORTABLE && a.id != 2 && a.id != 3) continue;
            std::unique_ptr<LvHash> h(lvHashCreateObject(static_cast<LvHashAlgo>(a.id)));
            for (size_t n : lengths) {
                Bytes msg(n);
                for (auto &b : msg) b = static_cast<unsigned char>(rng());
                std::string theirs = opensslHex(a.openssl, msg);
                ASSERT_FALSE(theirs.empty()) << a.openssl;
                ASSERT_EQ(theirs, ourHex(*h, msg, rng)) << a.openssl << " length " << n << " choice " << choice;
                // The object has just finished a session; process must start afresh on it.
                ASSERT_EQ(theirs, hashHex(*h, msg)) << a.openssl << " length " << n;
            }
        }
    }
    lvSha256SelectForTests(LV_SHA256_AUTO);
}

TEST(LvHashOpenSsl, Sha256SimdAndPortableAgreeBlockByBlock) {
    SUITE_SKIP_UNLESS(lvSha256SimdSupported(), "no SHA extensions on this processor");
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        unsigned char block[64 * 5];
        for (auto &b : block) b = static_cast<unsigned char>(rng());
        unsigned int a[8], b[8];
        // Both sides start from the same random chaining value, not the standard one.
        for (int i = 0; i < 8; ++i) a[i] = b[i] = static_cast<unsigned int>(rng());
        size_t count = 1 + trial % 5;
        lvSha256BlocksPortable(block, count, a);
        lvSha256BlocksSimd(block, count, b);
        ASSERT_EQ(0, memcmp(a, b, sizeof a)) << trial;
        // The single-block entries go on from the values just compared, over the first block
        // again.
        LvSha256::roundFunctionSIMD(block, b);
        LvSha256::roundFunctionDefault(block, a);
        ASSERT_EQ(0, memcmp(a, b, sizeof a)) << trial;
    }
}

TEST(LvHashOpenSsl, Sha256ChoiceIsMadeOnceAtFirstBlock) {
    // Before any choice, impl points at the resolver; after a block it is one of the two.
    LvSha256 h;
    Bytes msg(64, 'x');
    hashHex(h, msg);
    LvSha256::Compression c = LvSha256::impl.load();
    EXPECT_TRUE(c == LvSha256::roundFunctionDefault || c == LvSha256::roundFunctionSIMD);
    EXPECT_EQ(lvSha256SimdSupported(), c == LvSha256::roundFunctionSIMD);
    hashHex(h, msg);
    // A second message must leave the pointer as the first one set it.
    EXPECT_EQ(c, LvSha256::impl.load());
}
