// The SHA-1 (SHA extensions) and SHA-384/512 (AVX2 schedule) compressions:
// each pinned path against libcrypto and the published vectors, and the fast
// ones against the portable code block by block. In portable mode only the
// portable path runs; the comparisons that need a fast path skip.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "HashTestUtil.h"
#include "LvCpu.h"
#include "LvSha1.h"
#include "LvSha1Impl.h"
#include "LvSha512Impl.h"
#include "suite_need.h"

namespace {

enum Choice { AUTO = 0, PORTABLE = 1, FAST = 2 };

struct Path {
    const char *name;
    bool (*supported)();
    bool (*active)();
    bool (*pin)(Choice);
};

const Path SHA1_PATH = {"sha-ni", lvSha1SimdSupported, lvSha1SimdActive,
                        [](Choice c) { return lvSha1SelectForTests(static_cast<LvSha1Choice>(c)); }};
const Path SHA512_PATH = {"avx2", lvSha512Avx2Supported, lvSha512Avx2Active,
                          [](Choice c) { return lvSha512SelectForTests(static_cast<LvSha512Choice>(c)); }};

struct Algo {
    LvHashAlgo id;
    const char *openssl;
    const Path *path;
    const char *shortFile;
    const char *longFile;
};

const Algo ALGOS[] = {
    {LV_HASH_DHF_ALGO_SHA1, "SHA1", &SHA1_PATH, "SHA1/SHA1ShortMsg.rsp", "SHA1/SHA1LongMsg.rsp"},
    {LV_HASH_DHF_ALGO_SHA384, "SHA384", &SHA512_PATH, "SHA2/SHA384ShortMsg.rsp", "SHA2/SHA384LongMsg.rsp"},
    {LV_HASH_DHF_ALGO_SHA512, "SHA512", &SHA512_PATH, "SHA2/SHA512ShortMsg.rsp", "SHA2/SHA512LongMsg.rsp"},
};

std::vector<Choice> choicesOf(const Path &p) {
    std::vector<Choice> c{PORTABLE};
    if (p.supported()) c.push_back(FAST);
    return c;
}

// Every test leaves the run-time choice as it found it.
class LvShaFastPath : public ::testing::Test {
protected:
    void TearDown() override {
        SHA1_PATH.pin(AUTO);
        SHA512_PATH.pin(AUTO);
    }
};

// The message at an odd address inside a larger buffer.
struct Unaligned {
    Bytes store;
    const unsigned char *data;
    size_t size;
    Unaligned(const Bytes &msg, size_t offset) : store(msg.size() + 16), size(msg.size()) {
        if (!msg.empty()) std::memcpy(store.data() + offset, msg.data(), msg.size());
        data = store.data() + offset;
    }
};

std::string streamedHex(LvHash &h, const unsigned char *data, size_t n, size_t maxChunk, std::mt19937 &rng) {
    h.init();
    size_t pos = 0;
    while (pos < n) {
        size_t c = std::uniform_int_distribution<size_t>(0, std::min(n - pos, maxChunk))(rng);
        h.step(data + pos, static_cast<unsigned int>(c));
        pos += c;
    }
    h.finish();
    return digestHex(h);
}

Bytes randomBytes(size_t n, std::mt19937 &rng) {
    Bytes b(n);
    for (auto &x : b) x = static_cast<unsigned char>(rng());
    return b;
}

}  // namespace

TEST_F(LvShaFastPath, AllLengthsUpTo1024AgreeWithLibcrypto) {
    std::mt19937 rng(1024);
    for (const Algo &a : ALGOS) {
        for (Choice c : choicesOf(*a.path)) {
            ASSERT_TRUE(a.path->pin(c));
            std::unique_ptr<LvHash> h(lvHashCreateObject(a.id));
            for (size_t n = 0; n <= 1024; ++n) {
                Bytes msg = randomBytes(n, rng);
                const std::string theirs = opensslHex(a.openssl, msg);
                ASSERT_FALSE(theirs.empty()) << a.openssl;
                Unaligned u(msg, 1 + n % 15);
                h->process(u.data, static_cast<unsigned int>(u.size));
                ASSERT_EQ(theirs, digestHex(*h)) << a.openssl << " choice " << c << " length " << n;
                ASSERT_EQ(theirs, streamedHex(*h, u.data, u.size, 300, rng))
                    << a.openssl << " choice " << c << " length " << n << " streamed";
            }
        }
    }
}

TEST_F(LvShaFastPath, LongRandomMessagesAgreeWithLibcrypto) {
    std::mt19937 rng(77);
    std::vector<size_t> lengths{size_t(1) << 20, (size_t(1) << 20) - 1};
    for (int i = 0; i < 3; ++i) lengths.push_back(std::uniform_int_distribution<size_t>(1025, size_t(1) << 20)(rng));
    for (size_t n : lengths) {
        Bytes msg = randomBytes(n, rng);
        Unaligned u(msg, 3);
        for (const Algo &a : ALGOS) {
            const std::string theirs = opensslHex(a.openssl, msg);
            for (Choice c : choicesOf(*a.path)) {
                ASSERT_TRUE(a.path->pin(c));
                std::unique_ptr<LvHash> h(lvHashCreateObject(a.id));
                h->process(u.data, static_cast<unsigned int>(u.size));
                EXPECT_EQ(theirs, digestHex(*h)) << a.openssl << " choice " << c << " length " << n;
                // Chunks of many blocks, so that the multi-block calls meet
                // partly filled buffers.
                EXPECT_EQ(theirs, streamedHex(*h, u.data, u.size, 70000, rng))
                    << a.openssl << " choice " << c << " length " << n << " streamed";
            }
        }
    }
}

TEST_F(LvShaFastPath, PublishedVectorsOnEachPath) {
    for (const Algo &a : ALGOS) {
        for (const char *file : {a.shortFile, a.longFile}) {
            std::vector<Record> recs = readRsp(vectorDir() + file);
            ASSERT_FALSE(recs.empty()) << file;
            for (Choice c : choicesOf(*a.path)) {
                ASSERT_TRUE(a.path->pin(c));
                std::unique_ptr<LvHash> h(lvHashCreateObject(a.id));
                size_t done = 0;
                for (const Record &r : recs) {
                    if (!r.count("Len") || !r.count("MD")) continue;
                    Bytes msg = fromHex(r.at("Msg"));
                    msg.resize(std::stoul(r.at("Len")) / 8);
                    EXPECT_EQ(r.at("MD"), hashHex(*h, msg)) << file << " choice " << c << " Len=" << r.at("Len");
                    ++done;
                }
                EXPECT_GT(done, 0u) << file;
            }
        }
    }
}

TEST_F(LvShaFastPath, Sha1FastBlocksMatchPortable) {
    SUITE_SKIP_UNLESS(lvSha1SimdSupported(), "no SHA extensions path on this processor");
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        size_t count = 1 + trial % 6;
        Bytes buf = randomBytes(64 * count + 8, rng);
        const unsigned char *data = buf.data() + trial % 8;
        unsigned int a[5], b[5];
        for (int i = 0; i < 5; ++i) a[i] = b[i] = static_cast<unsigned int>(rng());
        lvSha1BlocksPortable(data, count, a);
        lvSha1BlocksSimd(data, count, b);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
    }
}

// The iterated hash of the PKCS#12 key derivation keeps its words in the
// registers on the SHA extensions: the same digests as the portable loop,
// for one round, a few, and a key derivation's 2048.
TEST_F(LvShaFastPath, Sha1FastIterationMatchesPortable) {
    SUITE_SKIP_UNLESS(lvSha1SimdSupported(), "no SHA extensions path on this processor");
    std::mt19937 rng(17);
    for (long times : {1L, 2L, 3L, 17L, 2048L}) {
        for (int trial = 0; trial < 8; ++trial) {
            const Bytes start = randomBytes(20, rng);
            unsigned char portable[20], fast[20];
            std::memcpy(portable, start.data(), 20);
            std::memcpy(fast, start.data(), 20);
            ASSERT_TRUE(SHA1_PATH.pin(PORTABLE));
            LvSha1::iterateDigest(portable, times);
            ASSERT_TRUE(SHA1_PATH.pin(FAST));
            LvSha1::iterateDigest(fast, times);
            ASSERT_EQ(0, std::memcmp(portable, fast, 20)) << times << " rounds, trial " << trial;
        }
    }
}

TEST_F(LvShaFastPath, Sha512FastBlocksMatchPortable) {
    SUITE_SKIP_UNLESS(lvSha512Avx2Supported(), "no AVX2 path on this processor");
    // The fast path schedules blocks in pairs, the first pair on its own and
    // each later one during the rounds of the pair before, and gives a lone
    // last block a pair of its own: counts that end on a pair, on a lone
    // block, right after the first pair, and long runs of both kinds.
    const size_t counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 32, 33};
    std::mt19937_64 rng(13);
    std::mt19937 rng32(13);
    for (size_t count : counts) {
        for (int trial = 0; trial < 24; ++trial) {
            Bytes buf = randomBytes(128 * count + 8, rng32);
            const unsigned char *data = buf.data() + trial % 8;
            unsigned long long a[8], b[8];
            for (int i = 0; i < 8; ++i) a[i] = b[i] = rng();
            lvSha512BlocksPortable(data, count, a);
            lvSha512BlocksAvx2(data, count, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "count " << count << " trial " << trial;
        }
    }
    // No block: the state stays as it was.
    unsigned long long st[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned long long before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    lvSha512BlocksAvx2(nullptr, 0, st);
    EXPECT_EQ(0, std::memcmp(st, before, sizeof st));
}

TEST_F(LvShaFastPath, Sha512FastDigestsMatchPortableAtOddLengths) {
    SUITE_SKIP_UNLESS(lvSha512Avx2Supported(), "no AVX2 path on this processor");
    // Messages of 1, 2, 3 and 17 blocks and lengths around them, where the
    // padding adds a block or fits in the last one, hashed in one call and
    // in chunks: both paths give the same digest.
    std::mt19937 rng(29);
    for (const Algo &a : ALGOS) {
        if (a.path != &SHA512_PATH) continue;
        std::unique_ptr<LvHash> h(lvHashCreateObject(a.id));
        for (size_t blocks : {1, 2, 3, 17}) {
            for (long delta : {-17, -1, 0, 1, 111, 112, 127}) {
                const size_t n = static_cast<size_t>(static_cast<long>(128 * blocks) + delta);
                Bytes msg = randomBytes(n, rng);
                Unaligned u(msg, 5);
                std::string digest[2], streamed[2];
                for (Choice c : {PORTABLE, FAST}) {
                    ASSERT_TRUE(a.path->pin(c));
                    h->process(u.data, static_cast<unsigned int>(u.size));
                    digest[c - 1] = digestHex(*h);
                    std::mt19937 chunks(static_cast<unsigned>(n));
                    streamed[c - 1] = streamedHex(*h, u.data, u.size, 600, chunks);
                }
                EXPECT_EQ(digest[0], digest[1]) << a.openssl << " length " << n;
                EXPECT_EQ(digest[0], streamed[1]) << a.openssl << " length " << n << " streamed";
                EXPECT_EQ(streamed[0], streamed[1]) << a.openssl << " length " << n << " streamed";
            }
        }
    }
}

TEST_F(LvShaFastPath, ChoiceFollowsProcessorFlags) {
    for (const Path *p : {&SHA1_PATH, &SHA512_PATH}) {
        if (lvcpu::portableOnly()) {
            EXPECT_FALSE(p->supported()) << p->name;
        }
        EXPECT_EQ(p->supported(), p->active()) << p->name;
        if (!p->supported()) {
            // Asking for a path the processor lacks changes nothing.
            EXPECT_FALSE(p->pin(FAST)) << p->name;
            EXPECT_FALSE(p->active()) << p->name;
        } else {
            ASSERT_TRUE(p->pin(PORTABLE));
            EXPECT_FALSE(p->active()) << p->name;
            ASSERT_TRUE(p->pin(AUTO));
            EXPECT_TRUE(p->active()) << p->name;
        }
    }
}
