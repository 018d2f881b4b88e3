// Session states, digest access, copies, policy answers and identifiers.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <random>

#include "HashTestUtil.h"

namespace {

// Checks the hash objects from outside: session order, digest access, copies, policy answers,
// identifiers, the factory, and trailing-bit and raw-block hashing against libcrypto. A test wraps
// a call in failure, which runs it and hands a caught LvException to reasonOf, so that one string
// comparison tells both whether the call was refused and why. The expected reasons are the
// library's own Polish texts and must match to the letter.
std::string reasonOf(const LvException &e) {
    std::string t = e.what();
    // The 8 is the length of "REASON: "; the reason runs from there to the end of its line.
    size_t a = t.find("REASON: ") + 8;
    return t.substr(a, t.find('\n', a) - a);
}

// Only LvException is caught; another type passes through and fails the test. A call that succeeds
// gives "no exception", which differs from the expected reasons.
template <class F>
std::string failure(F f) {
    try {
        f();
    } catch (LvException &e) {
        return reasonOf(e);
    }
    return "no exception";
}

}  // namespace

TEST(LvHashSession, GetHashFollowsTheStates) {
    LvSha256 h;
    unsigned char out[64] = {};
    EXPECT_EQ("Skrot nie gotowy.", failure([&] { h.getHash(0, out); }));
    EXPECT_THROW(h.getHashPtr(), LvFsmException);
    EXPECT_THROW(h.getHashObject(), LvFsmException);
    h.init();
    // An open session has a reason of its own, apart from that of an object never started.
    EXPECT_EQ("Niezakonczona sesja przetwarzania.", failure([&] { h.getHash(0, out); }));
    h.step(reinterpret_cast<const unsigned char *>("abc"), 3);
    h.finish();
    h.getHash(0, out);
    // Reading twice shows that getHash leaves the digest in place.
    h.getHash(0, out);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", toHex(out, 32));
    // One octet more than the digest, filled with 0xEE, so that a write past the requested length
    // shows: after a request for 16, octet 16 must still be 0xEE.
    unsigned char part[33];
    std::memset(part, 0xEE, sizeof part);
    h.getHash(16, part);
    EXPECT_EQ(0, std::memcmp(part, out, 16));
    EXPECT_EQ(0xEE, part[16]);
    // 33 is one more than SHA-256 has; the request must be refused, with octet 16 still untouched.
    EXPECT_EQ("Zazadany zbyt dlugi skrot.", failure([&] { h.getHash(33, part); }));
    EXPECT_EQ(0xEE, part[16]);
    EXPECT_EQ(32u, h.getHashObject().count());
    EXPECT_EQ(out[0], h.getHashPtr()[0]);
}

TEST(LvHashSession, StepAndFinishNeedAnOpenSession) {
    const unsigned char d[1] = {0};
    for (int id = 1; id <= 9; ++id) {
        std::unique_ptr<LvHash> h(lvHashCreateObject(static_cast<LvHashAlgo>(id)));
        EXPECT_EQ("Nie wykonano funkcji init.", failure([&] { h->step(d, 1); })) << id;
        EXPECT_EQ("Nie wykonano funkcji init.", failure([&] { h->finish(); })) << id;
        h->init();
        // Finishing right after init is allowed and hashes the empty message. It closes the
        // session, so a second finish or a step needs a new init.
        h->finish();
        EXPECT_EQ("Nie wykonano funkcji init.", failure([&] { h->finish(); })) << id;
        EXPECT_THROW(h->step(d, 1), LvFsmException);
    }
    try {
        LvSha512 h;
        h.step(d, 1);
    } catch (LvException &e) {
        // The text names the family class that does the step, not LvSha512.
        EXPECT_NE(nullptr, std::strstr(e.what(), "FUNCTION: LvSHA2Family::step\n"));
    }
}

TEST(LvHashSession, BlockBoundariesAndCopies) {
    std::mt19937 rng(3);
    for (int id = 1; id <= 13; ++id) {
        // GHASH is left out: it needs a hash key before it can run.
        if (id == 9) continue;
        std::unique_ptr<LvHash> h(lvHashCreateObject(static_cast<LvHashAlgo>(id)));
        Bytes msg(700);
        for (auto &b : msg) b = static_cast<unsigned char>(rng());
        std::string whole = hashHex(*h, msg);
        // A clone taken halfway continues on its own; so does the source.
        h->init();
        // 333 octets end inside a block for both common sizes: 5 * 64 + 13 and 2 * 128 + 77. The
        // clone must therefore take over the buffered octets as well as the chaining value.
        h->step(msg.data(), 333);
        std::unique_ptr<LvHash> clone(h->copyObject());
        clone->step(msg.data() + 333, 367);
        clone->finish();
        h->step(msg.data() + 333, 367);
        h->finish();
        EXPECT_EQ(whole, digestHex(*clone)) << id;
        EXPECT_EQ(whole, digestHex(*h)) << id;
        // One block fed as 63 + 1, 1 + 63 and 64 (block-sized splits in general).
        Bytes one(64, 0x5a);
        std::string ref = hashHex(*h, one);
        for (unsigned cut : {1u, 32u, 63u}) {
            h->init();
            h->step(one.data(), cut);
            h->step(one.data() + cut, 64 - cut);
            h->finish();
            EXPECT_EQ(ref, digestHex(*h)) << id << " cut " << cut;
        }
    }
}

TEST(LvHashSession, AssignedSha256ContinuesIndependently) {
    Bytes msg(200, 0x11);
    LvSha256 a, b;
    std::string whole = hashHex(a, msg);
    a.init();
    a.step(msg.data(), 100);
    // At this point 64 octets are compressed and 36 wait in the buffer. b finishes first, so
    // padding written to a shared buffer would spoil a's digest.
    b = a;
    b.finish();
    std::string head = digestHex(b);
    a.step(msg.data() + 100, 100);
    a.finish();
    EXPECT_EQ(whole, digestHex(a));
    EXPECT_EQ(opensslHex("SHA256", Bytes(msg.begin(), msg.begin() + 100)), head);
}

// The rows sit on both sides of the limits: SHA-256 accepts level 128 and refuses 129, SHA-224
// accepts 112 and refuses 128. Options are bits, tried alone and together (7 sets three of them).
// A negative level is accepted for SHA-256, and SHA3-256 accepts even 1000.
TEST(LvHashPolicy, CheckRequirementsTable) {
    struct Case {
        int id;
        int standards, options, level;
        bool ok;
    } cases[] = {
        {8, 0, 0, 0, true},    {8, 1, 0, 0, false},   {8, 0, 1, 0, false},  {8, 0, 2, 0, false},
        {8, 0, 0, 80, false},  {6, 0, 0, 0, true},    {6, 1, 0, 0, false},  {6, 0, 1, 0, false},
        {6, 0, 2, 0, true},    {9, 0, 1, 0, false},   {9, 1, 0, 0, false},  {9, 0, 0, 1, false},
        {7, 1, 0, 0, false},   {7, 0, 1, 80, true},   {7, 0, 0, 81, false}, {1, 0, 2, 0, false},
        {1, 1, 1, 80, true},   {1, 0, 0, 112, false}, {2, 1, 7, 112, true}, {2, 0, 0, 128, false},
        {3, 0, 0, 128, true},  {3, 0, 0, 129, false}, {4, 0, 0, 192, true}, {4, 0, 0, 256, false},
        {5, 0, 0, 256, true},  {5, 0, 0, 257, false}, {11, 1, 7, 1000, true}, {3, 0, 0, -1, true},
    };
    for (const Case &c : cases) {
        std::unique_ptr<LvHash> h(lvHashCreateObject(static_cast<LvHashAlgo>(c.id)));
        h->setStandards(c.standards);
        h->setSecurityOptions(c.options);
        // The cast lets the table use levels that need not be named in the enum, such as 81 or -1.
        h->setSecurityLevel(static_cast<LvCryptoMech::SecurityLevel>(c.level));
        EXPECT_EQ(c.ok, h->checkRquirements()) << c.id << " " << c.standards << " " << c.options << " " << c.level;
        // A refusal is an ordinary answer: the operation status stays OK either way.
        EXPECT_EQ(LvCryptoMech::LV_OPERATION_STATUS_OK, h->operationStatus());
    }
}

TEST(LvHashIdentity, NamesSizesAndOids) {
    struct Case {
        int id;
        const char *name;
        unsigned digest, block;
        // The whole DER object identifier in hex, tag and length included; null where the
        // algorithm has none.
        const char *oidDer;
    } cases[] = {
        {1, "SHA-1", 20, 64, "06052b0e03021a"},
        {2, "SHA-224", 28, 64, "0609608648016503040204"},
        {3, "SHA-256", 32, 64, "0609608648016503040201"},
        {4, "SHA-384", 48, 128, "0609608648016503040202"},
        {5, "SHA-512", 64, 128, "0609608648016503040203"},
        {6, "RIPEMD-128", 16, 64, "060628cf06030032"},
        {7, "RIPEMD-160", 20, 64, "060628cf06030031"},
        {8, "MD5", 16, 64, "06082a864886f70d0205"},
        {9, "GHASH-128", 16, 16, nullptr},
        {10, "SHA-3-224", 28, 144, "0609608648016503040207"},
        {11, "SHA-3-256", 32, 136, "0609608648016503040208"},
        {12, "SHA-3-384", 48, 104, "0609608648016503040209"},
        {13, "SHA-3-512", 64, 72, "060960864801650304020a"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<LvHash> h(lvHashCreateObject(static_cast<LvHashAlgo>(c.id)));
        EXPECT_EQ(c.id, h->getHashAlgo());
        EXPECT_STREQ(c.name, h->getHashAlgoName());
        EXPECT_EQ(c.digest, h->getHashOctets());
        EXPECT_EQ(c.digest, LvGenericHash::getGenericHashOctets(static_cast<LvHashAlgo>(c.id)));
        EXPECT_EQ(1, h->getHashScheme());
        EXPECT_STREQ("DHF", h->getHashSchemeName());
        // The block size is read through the derived types, so the column is compared only for
        // objects that are an LvDhf or an LvSha3.
        if (auto *dhf = dynamic_cast<LvDhf *>(h.get())) {
            EXPECT_EQ(c.block, dhf->getBlockOctets());
        }
        if (auto *s3 = dynamic_cast<LvSha3 *>(h.get())) {
            EXPECT_EQ(c.block, s3->getBlockOctets());
        }
        if (!c.oidDer) {
            EXPECT_EQ(nullptr, h->getHashAlgoOid());
            EXPECT_EQ(nullptr, h->getHashAlgoOidDer());
            continue;
        }
        const unsigned char *der = h->getHashAlgoOidDer();
        // der[1] is the length of the body, and tag and length take two octets more: 9 + 2 = 11
        // for SHA-256.
        EXPECT_EQ(c.oidDer, toHex(der, 2 + der[1])) << c.name;
        // The arcs re-encode to the same DER (SHA-3 lists nine arcs without a count).
        const unsigned int *oid = h->getHashAlgoOid();
        // Below id 10 the list starts with its count of arcs, which is skipped to reach them.
        unsigned int count = c.id >= 10 ? 9 : oid[0];
        const unsigned int *arcs = c.id >= 10 ? oid : oid + 1;
        std::string body;
        // DER joins the first two arcs in one octet: 2.16 gives 40 * 2 + 16 = 96, or 0x60.
        unsigned char first = static_cast<unsigned char>(40 * arcs[0] + arcs[1]);
        body = toHex(&first, 1);
        for (unsigned int i = 2; i < count; ++i) {
            // Five groups of seven bits are enough for a 32-bit arc.
            unsigned char tmp[5];
            int n = 0;
            unsigned int v = arcs[i];
            // The groups come out lowest first; testing at the end gives an arc of 0 its one
            // octet.
            do {
                tmp[n++] = v & 0x7F;
                v >>= 7;
            } while (v);
            // Written highest first, with the top bit set on all but the last octet: 840 = 6 * 128
            // + 72 becomes 86 48.
            for (int k = n - 1; k >= 0; --k) {
                unsigned char o = static_cast<unsigned char>(tmp[k] | (k ? 0x80 : 0));
                body += toHex(&o, 1);
            }
        }
        // Four hex digits, the tag and length octets, are dropped to leave the body.
        EXPECT_EQ(std::string(c.oidDer).substr(4), body) << c.name;
    }
}

TEST(LvHashFactoryTest, UnknownIdentifiersAndGenericHolder) {
#if defined(SUITE_MODULE_BUILD)
    const int firstUnknown = 16;  // 14 and 15 are SHAKE in the module's build
#else
    const int firstUnknown = 14;
#endif
    // Zero, the first number past the known ones, a negative and a large one; the factory, the
    // size lookup and the constructor must each refuse them.
    for (int bad : {0, firstUnknown, -1, 1000}) {
        EXPECT_EQ("Nieznany identyfikator algorytmu.",
                  failure([&] { delete lvHashCreateObject(static_cast<LvHashAlgo>(bad)); }));
        EXPECT_THROW(LvGenericHash::getGenericHashOctets(static_cast<LvHashAlgo>(bad)), LvArgumentRangeException);
        EXPECT_THROW(LvGenericHash g(static_cast<LvHashAlgo>(bad)), LvArgumentRangeException);
    }
    std::unique_ptr<LvHash> s(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA3_512));
    EXPECT_EQ(13, s->getHashAlgo());
    EXPECT_EQ(64u, s->getHashOctets());

    std::unique_ptr<LvGenericHash> g(new LvGenericHash(LV_HASH_DHF_ALGO_SHA3_384));
    EXPECT_EQ(12, g->selectedHash->getHashAlgo());
    EXPECT_EQ(opensslHex("SHA3-384", bytesOf("abc")), hashHex(*g->selectedHash, bytesOf("abc")));
    g->setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(opensslHex("SHA1", bytesOf("abc")), hashHex(*g->selectedHash, bytesOf("abc")));
    // A finished member stays finished and readable.
    g->setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(opensslHex("SHA1", bytesOf("abc")), digestHex(*g->selectedHash));
    // An open member becomes fresh.
    g->selectedHash->init();
    g->setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    EXPECT_THROW(g->selectedHash->step(reinterpret_cast<const unsigned char *>("a"), 1), LvFsmException);
    EXPECT_THROW(g->setHashAlgo(static_cast<LvHashAlgo>(99)), LvArgumentRangeException);
    // The refused identifier must leave the earlier selection, SHA-1, in force.
    EXPECT_EQ(1, g->selectedHash->getHashAlgo());
    LvGenericHash def;
    // Without an argument the holder selects SHA-256.
    EXPECT_EQ(3, def.selectedHash->getHashAlgo());
    EXPECT_EQ(16u, LvGenericHash::getGenericHashOctets(LV_HASH_DHF_ALGO_GHASH128));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

TEST(LvSha2Bits, TrailingBitsMatchAHandPaddedBlock) {
    // Oracle: libcrypto's raw compression over the block padded by hand.
    for (int bits = 1; bits <= 7; ++bits) {
        // The message is two whole octets and the top bits of the third, 17 to 23 bits in all.
        unsigned char data[3] = {0xA5, 0x3C, 0xFF};
        unsigned char block[64] = {};
        block[0] = 0xA5;
        block[1] = 0x3C;
        // Keeps the message bits of 0xFF and sets the padding bit right after them: with bits = 3,
        // 0xE0 | 0x10 = 0xF0.
        block[2] = static_cast<unsigned char>((0xFF & ~(0xFF >> bits)) | (0x80 >> bits));
        uint64_t len = 16 + bits;
        // The length in bits, big-endian, fills the last eight octets of the block.
        for (int i = 0; i < 8; ++i) block[63 - i] = static_cast<unsigned char>(len >> (8 * i));
        SHA256_CTX ctx;
        SHA256_Init(&ctx);
        // The raw transform adds no padding, so the digest depends on the block exactly as built
        // here.
        SHA256_Transform(&ctx, block);
        unsigned char expect[32];
        for (int i = 0; i < 8; ++i) lvStore32be(expect + 4 * i, ctx.h[i]);
        LvSha256 h;
        h.process(data, 3, bits);
        EXPECT_EQ(toHex(expect, 32), digestHex(h)) << bits;

        unsigned char block2[128] = {};
        std::memcpy(block2, block, 3);
        // SHA-512 has a 128-bit length field; its upper half stays zero for so short a message.
        for (int i = 0; i < 8; ++i) block2[127 - i] = static_cast<unsigned char>(len >> (8 * i));
        SHA512_CTX c5;
        SHA512_Init(&c5);
        SHA512_Transform(&c5, block2);
        unsigned char e5[64];
        for (int i = 0; i < 8; ++i) lvStore64be(e5 + 8 * i, c5.h[i]);
        LvSha512 h5;
        h5.process(data, 3, bits);
        EXPECT_EQ(toHex(e5, 64), digestHex(h5)) << bits;
    }
    LvSha256 h;
    unsigned char two[2] = {1, 2};
    // With bitsLeft 0 the last octet counts whole, as in a call without that argument.
    h.process(two, 2, 0);
    EXPECT_EQ(opensslHex("SHA256", Bytes(two, two + 2)), digestHex(h));
    EXPECT_EQ("bitsLeft musi być z przedziału <0,7>", failure([&] { h.process(two, 2, 8); }));
    // The refused finish leaves the session open with its data.
    h.finish(0, 0);
    // Only the first octet is in the session: the second was to go in through the refused finish,
    // and finish(0, 0) adds no bits.
    EXPECT_EQ(opensslHex("SHA256", Bytes(two, two + 1)), digestHex(h));
    h.init();
    EXPECT_EQ("bitsLeft musi być z przedziału <0,7>", failure([&] { h.finish(0, -1); }));
    LvSha256 fresh;
    // Both the state and the bit count are wrong here; the missing init must be reported first.
    EXPECT_EQ("Nie wykonano funkcji init.", failure([&] { fresh.finish(0, 9); }));
    // With no octets there is none to take the three bits from.
    EXPECT_THROW(fresh.process(two, 0, 3), LvArgumentRangeException);
}

TEST(LvSha1Raw, CallerChainingValueGivesTheG_Function) {
    // The standard SHA-1 start words moved round by one place, so an object still using its own
    // start value would give another result.
    const unsigned int t[5] = {0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0, 0x67452301};
    unsigned char block[64] = {};
    for (int i = 0; i < 20; ++i) block[i] = static_cast<unsigned char>(i * 13 + 1);
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    // SHA1_Init has loaded the standard words; they are replaced before the transform, which reads
    // only these five and the block.
    ctx.h0 = t[0];
    ctx.h1 = t[1];
    ctx.h2 = t[2];
    ctx.h3 = t[3];
    ctx.h4 = t[4];
    SHA1_Transform(&ctx, block);
    unsigned char expect[20];
    lvStore32be(expect, ctx.h0);
    lvStore32be(expect + 4, ctx.h1);
    lvStore32be(expect + 8, ctx.h2);
    lvStore32be(expect + 12, ctx.h3);
    lvStore32be(expect + 16, ctx.h4);
    LvSha1 s;
    // The value goes in, one block is compressed and the result is read back, with no init or
    // finish, so neither padding nor a length takes part.
    s.ivInstall(t);
    s.roundFunction(block);
    unsigned char out[20];
    s.encode(s.chainingValue(), out, 20);
    EXPECT_EQ(toHex(expect, 20), toHex(out, 20));
    // A direct call of roundFunction does not count its block: the message counters stay at zero.
    EXPECT_EQ(0u, s.counterLow());
    EXPECT_EQ(0u, s.counterHigh());
}

#pragma GCC diagnostic pop
