// Published vectors: RFC 1321, the RIPEMD home page, FIPS 180-4 / 202
// examples and the NIST CAVP short, long and Monte files.
#include <gtest/gtest.h>

#include <fstream>

#include "HashTestUtil.h"
#include "LvSha256Impl.h"

namespace {

// The unique_ptr owns the object the factory hands out. The int is cast unchecked, so the ids in
// the tables below must be valid LvHashAlgo values.
std::unique_ptr<LvHash> make(int id) { return std::unique_ptr<LvHash>(lvHashCreateObject(static_cast<LvHashAlgo>(id))); }

struct FileCase {
    int id;
    const char *file;
};

// Hashes every usable record of one file with a single object, so state left over from one message
// would show up as a wrong digest for the next. A mismatch is reported with its Len and the loop
// goes on to the remaining records.
void runMsgFile(int id, const std::string &path) {
    std::vector<Record> recs = readRsp(path);
    ASSERT_FALSE(recs.empty()) << path;
    auto h = make(id);
    size_t done = 0;
    for (const Record &r : recs) {
        // Records without both a length and a digest, such as section headers, carry nothing to
        // compare and do not count towards done.
        if (!r.count("Len") || !r.count("MD")) continue;
        unsigned long bits = std::stoul(r.at("Len"));
        Bytes msg = fromHex(r.at("Msg"));
        // Len counts bits, so 24 keeps 3 octets. The resize matters for the empty message: CAVP
        // files write it as Len = 0 with Msg = 00, which decodes to one octet that has to be
        // dropped.
        msg.resize(bits / 8);
        EXPECT_EQ(r.at("MD"), hashHex(*h, msg)) << path << " Len=" << bits;
        ++done;
    }
    // Without this, a file that parses but holds no usable record would pass with nothing
    // compared.
    EXPECT_GT(done, 0u);
}

// Monte Carlo chain for SHA-1 and SHA-2: each message is the last three digests joined together,
// and each COUNT record publishes the digest reached after 1000 links. The result of one record
// seeds the next, so records must be taken in file order.
void runMonteSha2(int id, const std::string &path) {
    std::vector<Record> recs = readRsp(path);
    Bytes seed;
    auto h = make(id);
    int checked = 0;
    for (const Record &r : recs) {
        if (r.count("Seed")) {
            seed = fromHex(r.at("Seed"));
            continue;
        }
        if (!r.count("COUNT")) continue;
        // Every COUNT restarts the window with three copies of the current seed.
        Bytes md[3] = {seed, seed, seed};
        // Slots 0 to 2 are the seed copies, so running from 3 to 1002 computes exactly 1000
        // digests.
        for (int i = 3; i < 1003; ++i) {
            h->init();
            // The joined message is fed as three steps of one digest each. For SHA-1 that is 3 *
            // 20 = 60 octets, which leaves no room for the padding in the first 64-octet block and
            // forces a second one.
            for (const Bytes &m : md) h->step(m.data(), static_cast<unsigned int>(m.size()));
            h->finish();
            // The buffer is sized before the call because getHash writes into memory the caller
            // provides; 0 asks for the full digest.
            Bytes next(h->getHashOctets());
            h->getHash(0, next.data());
            // Slides the window by one: the oldest digest drops out and the new one goes last. The
            // order matters, since the three are hashed oldest first.
            md[0] = md[1];
            md[1] = md[2];
            md[2] = next;
        }
        seed = md[2];
        // One wrong digest makes all later ones wrong too, so the run stops at the first mismatch.
        ASSERT_EQ(r.at("MD"), toHex(seed)) << path << " COUNT=" << r.at("COUNT");
        ++checked;
    }
    // The expected total catches a file that is cut short or whose COUNT records were not
    // recognised.
    EXPECT_EQ(100, checked);
}

// The SHA-3 chain is simpler than the SHA-2 one: each digest alone is the whole next message, 1000
// times per COUNT record, and md carries over from one record to the next.
void runMonteSha3(int id, const std::string &path) {
    std::vector<Record> recs = readRsp(path);
    Bytes md;
    auto h = make(id);
    int checked = 0;
    for (const Record &r : recs) {
        if (r.count("Seed")) {
            md = fromHex(r.at("Seed"));
            continue;
        }
        if (!r.count("COUNT")) continue;
        for (int i = 0; i < 1000; ++i) {
            h->process(md.data(), static_cast<unsigned int>(md.size()));
            // md is both the input and the destination. It is overwritten only after process has
            // returned, from the digest held by the hash object.
            md.assign(h->getHashPtr(), h->getHashPtr() + h->getHashOctets());
        }
        ASSERT_EQ(r.at("MD"), toHex(md)) << path << " COUNT=" << r.at("COUNT");
        ++checked;
    }
    EXPECT_EQ(100, checked);
}

// Each id must name the algorithm of its file. The paths are appended straight to vectorDir(), so
// that string has to end with a separator.
const FileCase MSG_FILES[] = {
    {8, "MD5/rfc-1321.txt"},
    {7, "ripemd160/ripevectors.txt"},
    {1, "SHA1/SHA1ShortMsg.rsp"},
    {1, "SHA1/SHA1LongMsg.rsp"},
    {2, "SHA2/SHA224ShortMsg.rsp"},
    {2, "SHA2/SHA224LongMsg.rsp"},
    {3, "SHA2/SHA256ShortMsg.rsp"},
    {3, "SHA2/SHA256LongMsg.rsp"},
    {4, "SHA2/SHA384ShortMsg.rsp"},
    {4, "SHA2/SHA384LongMsg.rsp"},
    {5, "SHA2/SHA512ShortMsg.rsp"},
    {5, "SHA2/SHA512LongMsg.rsp"},
    {10, "SHA3/SHA3_224ShortMsg.rsp"},
    {10, "SHA3/SHA3_224LongMsg.rsp"},
    {11, "SHA3/SHA3_256ShortMsg.rsp"},
    {11, "SHA3/SHA3_256LongMsg.rsp"},
    {12, "SHA3/SHA3_384ShortMsg.rsp"},
    {12, "SHA3/SHA3_384LongMsg.rsp"},
    {13, "SHA3/SHA3_512ShortMsg.rsp"},
    {13, "SHA3/SHA3_512LongMsg.rsp"},
};

// The id also picks the chain: 10 and above use the SHA-3 procedure, lower ones the three-digest
// procedure.
const FileCase MONTE_FILES[] = {
    {1, "SHA1/SHA1Monte.rsp"},        {2, "SHA2/SHA224Monte.rsp"},      {3, "SHA2/SHA256Monte.rsp"},
    {4, "SHA2/SHA384Monte.rsp"},      {5, "SHA2/SHA512Monte.rsp"},      {10, "SHA3/SHA3_224Monte.rsp"},
    {11, "SHA3/SHA3_256Monte.rsp"},   {12, "SHA3/SHA3_384Monte.rsp"},   {13, "SHA3/SHA3_512Monte.rsp"},
};

// Runs the SHA-224/256 vectors once per available compression.
std::vector<LvSha256Choice> compressions() {
    // The portable code always comes first. The SIMD entry is added only where the processor
    // supports it, so that the ASSERT_TRUE on the selection holds on every machine.
    std::vector<LvSha256Choice> c{LV_SHA256_PORTABLE};
    if (lvSha256SimdSupported()) c.push_back(LV_SHA256_SIMD);
    return c;
}

}  // namespace

TEST(LvHashCavp, MessageFiles) {
    for (const FileCase &f : MSG_FILES) {
        // SHA-224 and SHA-256 share one compression function, so both are repeated for each
        // available choice.
        bool sha256 = f.id == 2 || f.id == 3;
        // The other algorithms run once under AUTO. Both arms yield a vector by value, and the
        // range-for keeps that temporary alive for the whole loop.
        for (LvSha256Choice c : sha256 ? compressions() : std::vector<LvSha256Choice>{LV_SHA256_AUTO}) {
            // The selection is shared state outside any hash object, so it is made before
            // runMsgFile creates one.
            ASSERT_TRUE(lvSha256SelectForTests(c));
            runMsgFile(f.id, vectorDir() + f.file);
        }
    }
    // Gives later tests in the same process the automatic choice again.
    lvSha256SelectForTests(LV_SHA256_AUTO);
}

TEST(LvHashCavp, MonteFiles) {
    for (const FileCase &f : MONTE_FILES) {
        bool sha256 = f.id == 2 || f.id == 3;
        for (LvSha256Choice c : sha256 ? compressions() : std::vector<LvSha256Choice>{LV_SHA256_AUTO}) {
            ASSERT_TRUE(lvSha256SelectForTests(c));
            if (f.id >= 10)
                runMonteSha3(f.id, vectorDir() + f.file);
            else
                runMonteSha2(f.id, vectorDir() + f.file);
        }
    }
    lvSha256SelectForTests(LV_SHA256_AUTO);
}

TEST(LvHashPublished, RipemdHomePage) {
    struct Case {
        const char *msg;
        const char *rmd128;
        const char *rmd160;
    } cases[] = {
        {"", "cdf26213a150dc3ecb610f18f6b38b46", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "86be7afa339d0fc7cfc785e72f578d33", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "c14a12199c66e4ba84636b0f69144c77", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "9e327b3d6e523062afc1132d7df9d1b8", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e",
         "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "a1aa0689d0fafa2ddc22e88b49133a06",
         "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d1e959eb179c911faea4624c60c5c702",
         "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "3f45ef194732c2dbb2c4a2c769795fa3", "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    };
    // One object per algorithm serves all the cases, so each digest also shows that the previous
    // message left no trace.
    LvRipemd128 r128;
    LvRipemd160 r160;
    for (const Case &c : cases) {
        EXPECT_EQ(c.rmd128, hashHex(r128, bytesOf(c.msg))) << c.msg;
        EXPECT_EQ(c.rmd160, hashHex(r160, bytesOf(c.msg))) << c.msg;
    }
    // A million octets are exactly 15625 blocks of 64, so the padding takes a block of its own.
    Bytes million(1000000, 'a');
    EXPECT_EQ("4a7f5723f954eba1216c9d8f6320431f", hashHex(r128, million));
    EXPECT_EQ("52783243c1697bdbe16d37f97f68f08325dc1528", hashHex(r160, million));
}

TEST(LvHashPublished, FipsExamples) {
    struct Case {
        int id;
        const char *msg;
        const char *md;
    } cases[] = {
        {1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {2, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {3, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {3, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {4, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {5, "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {10, "", "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
        {11, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {11, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {12, "abc", "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
        {13, "abc",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4cf408d5a56592f8274eec53f0"},
        {8, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const Case &c : cases) {
        auto h = make(c.id);
        EXPECT_EQ(c.md, hashHex(*h, bytesOf(c.msg))) << c.id << " " << c.msg;
        // The same message cut into two steps.
        Bytes m = bytesOf(c.msg);
        h->init();
        // For "abc" the cut is 1, giving steps of 1 and 2 octets. For the empty message both steps
        // have length 0 and must leave the digest unchanged.
        size_t cut = m.size() / 3;
        h->step(m.data(), static_cast<unsigned int>(cut));
        h->step(m.data() + cut, static_cast<unsigned int>(m.size() - cut));
        h->finish();
        EXPECT_EQ(c.md, digestHex(*h)) << c.id;
    }
}

TEST(LvHashPublished, MillionAInSteps) {
    Bytes million(1000000, 'a');
    // All three lengths divide 1000000, so the last step never reads past the buffer. One octet
    // fills the block buffer slowly, 64 always passes a whole block, and 1000 is 15 blocks plus 40
    // octets, which leaves the buffer partly filled.
    for (unsigned stepLen : {1u, 64u, 1000u}) {
        LvSha1 h;
        h.init();
        for (size_t i = 0; i < million.size(); i += stepLen) h.step(million.data() + i, stepLen);
        h.finish();
        EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", digestHex(h)) << stepLen;
    }
}
