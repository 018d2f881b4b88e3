/*
 * Tests the four generators made by lvRbgCreateObject: OFB, DSS31, DSS32 and the hash generator.
 * Fixed patterned seeds are fed in through init or reinit, output is drawn, and the result is
 * compared with a known vector, with values worked out through libcrypto, or with a second
 * generator holding the same seed. OS entropy is on by default, so tests that expect equal streams
 * switch it off before init. Error tests also check that a generator without a valid seed refuses
 * to deliver.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LvHashFactory.h"
#include "lvrbg.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Converts two digits at a time; an odd last digit is dropped, so "abc" gives the single octet ab.
Bytes fromHex(const std::string &h) {
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const Bytes &b) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}

// Makes exactly one fillOctets request of n octets. The number of requests matters for the hash
// generator, which moves V on after a request, so two generators under comparison must be drawn
// from in the same steps.
Bytes draw(LvRbg &r, unsigned int n) {
    Bytes b(n);
    r.fillOctets(b.data(), n);
    return b;
}

// Counts up from start and wraps after 255: pattern(20, 9) is 9 to 28. Distinct neighbouring
// octets make a misplaced or dropped seed octet change the output.
Bytes pattern(unsigned int n, unsigned char start = 1) {
    Bytes b(n);
    for (unsigned int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(start + i);
    return b;
}

Bytes sha256(const Bytes &m) {
    Bytes out(32);
    unsigned int n = 0;
    EVP_Digest(m.data(), m.size(), out.data(), &n, EVP_sha256(), nullptr);
    return out;
}

}  // namespace

TEST(LvRbgFactoryTest, IdentifiersAndNames) {
    // The identifiers are written as plain numbers, not enumerators, so renumbering LvRbgAlgo
    // fails here.
    struct Case {
        int id;
        const char *name;
    } cases[] = {{1, "OFB"}, {2, "DSS31"}, {3, "DSS32"}, {4, "HASH-DRBG-18031"}};
    for (const Case &c : cases) {
        std::unique_ptr<LvRbg> r(lvRbgCreateObject(static_cast<LvRbgAlgo>(c.id)));
        EXPECT_STREQ(c.name, r->getName());
        unsigned char o;
        // A newly created object has no seed, so drawing and reseeding must both be refused.
        EXPECT_THROW(r->fillOctets(&o, 1), LvRbgNotInitialisedException) << c.name;
        EXPECT_THROW(r->reinit(&o, 1), LvRbgNotInitialisedException) << c.name;
    }
    // 0 and 5 lie just outside the valid range 1 to 4; -3 covers negative values.
    for (int bad : {0, 5, -3}) EXPECT_THROW(lvRbgCreateObject(static_cast<LvRbgAlgo>(bad)), LvArgumentRangeException);
}

TEST(LvRbgDssTest, FirstBlockMatchesTheFips186ChangeNoticeExample) {
    // FIPS 186-2 Change Notice 1, Appendix 3.1 example with b = 160 and XSEED = 0:
    // the first G output w0 over XKEY.
    Bytes xkey = fromHex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6");
    LvRbgDss31 r;
    // Must come before init: with OS entropy mixed in, the output could not match a published
    // value.
    r.setOsEntropy(false);
    r.init(xkey.data(), 20);
    EXPECT_EQ("2070b3223dba372fde1c0ffc7b2e3b498b260614", toHex(draw(r, 20)));
}

TEST(LvRbgDssTest, SeedingAndDelivery) {
    LvRbgDss31 r;
    Bytes s19 = pattern(19);
    // A try block instead of EXPECT_THROW, because the texts carried by the exception are checked
    // too. The seed of 19 octets (0x13) is one short of the minimum of 20 (0x14).
    try {
        r.init(s19.data(), 19);
        // Reached only if init accepts the short seed; FAIL also leaves the test function.
        FAIL();
    } catch (LvBadKeyLengthException &e) {
        EXPECT_STREQ("OCTETS: 0x00000013\nMIN_OCTETS: 0x00000014\nMAX_OCTETS: 0x00000040\nSTEP_OCTETS: 0x00000001\n",
                     e.whatElse());
        EXPECT_NE(nullptr, std::strstr(e.what(), "REASON: Zbyt krótkie ziarno.\nFUNCTION: LvRbgDss::init\n"));
    }
    unsigned char o;
    EXPECT_THROW(r.fillOctets(&o, 1), LvRbgNotInitialisedException);

    Bytes s100 = pattern(100), s64(s100.begin(), s100.begin() + 64);
    LvRbgDss31 a, b, c;
    LvRbgDss32 d;
    // The casts give the braced list one element type; without them LvRbgDss31 and LvRbgDss32
    // pointers would not deduce to a common one. The setting has to survive the repeated init
    // calls below, since a is seeded three times and still compared for equality.
    for (LvRbgDss *g : {static_cast<LvRbgDss *>(&a), static_cast<LvRbgDss *>(&b), static_cast<LvRbgDss *>(&c),
                        static_cast<LvRbgDss *>(&d)})
        g->setOsEntropy(false);
    a.init(s100.data(), 100);
    b.init(s64.data(), 64);
    EXPECT_EQ(toHex(draw(a, 100)), toHex(draw(b, 100)));  // only the first 64 octets count
    a.init(s64.data(), 64);
    d.init(s64.data(), 64);
    // Same seed, different variant: the DSS31 and DSS32 streams must not coincide.
    EXPECT_NE(toHex(draw(a, 40)), toHex(draw(d, 40)));

    // 7 + 13 octets equal one request of 20; further blocks follow on.
    a.init(s64.data(), 64);
    c.init(s64.data(), 64);
    // Blocks are 20 octets, so 45 is two blocks and 5 octets of a third. The split 7 + 13 ends
    // exactly on the first block boundary, and 25 then crosses the second.
    Bytes whole = draw(a, 45);
    Bytes p1 = draw(c, 7), p2 = draw(c, 13), p3 = draw(c, 25);
    p1.insert(p1.end(), p2.begin(), p2.end());
    p1.insert(p1.end(), p3.begin(), p3.end());
    EXPECT_EQ(toHex(whole), toHex(p1));
    EXPECT_EQ(64u, a.getSeedMaxOctets());
    EXPECT_EQ(20u, a.getSeedMinOctets());
    EXPECT_EQ(1u, a.getSeedStepOctets());
    // abort drops the seed, so the generator is back to refusing requests until the next init.
    a.abort();
    EXPECT_THROW(a.fillOctets(&o, 1), LvRbgNotInitialisedException);
}

TEST(LvRbgDssTest, ReinitMixesFromTheNextBlock) {
    Bytes seed = pattern(20, 9);
    LvRbgDss31 ref, zero, mixed;
    ref.setOsEntropy(false);
    zero.setOsEntropy(false);
    mixed.setOsEntropy(false);
    ref.init(seed.data(), 20);
    zero.init(seed.data(), 20);
    mixed.init(seed.data(), 20);
    // Reference stream of three whole blocks, with no reinit in between.
    Bytes r = draw(ref, 60);
    // Leaves 15 octets of the first block buffered, so the reinit calls fall in the middle of a
    // block.
    Bytes z1 = draw(zero, 5);
    Bytes zeros(20, 0);
    zero.reinit(zeros.data(), 20);  // all zero: nothing changes
    // A null pointer is accepted when the length is zero, and must leave the stream unchanged as
    // well.
    zero.reinit(nullptr, 0);
    Bytes z2 = draw(zero, 55);
    z1.insert(z1.end(), z2.begin(), z2.end());
    EXPECT_EQ(toHex(r), toHex(z1));

    Bytes m1 = draw(mixed, 5);
    Bytes one(1, 1);
    // A single non-zero octet is enough to alter the state.
    mixed.reinit(one.data(), 1);
    Bytes m2 = draw(mixed, 15);  // still the buffered block
    EXPECT_EQ(toHex(Bytes(r.begin() + 5, r.begin() + 20)), toHex(m2));
    // The 5 + 15 octets used up block one, so this is block two, the first to be computed after
    // the reinit; it is compared with octets 20 to 39 of the reference.
    Bytes m3 = draw(mixed, 20);
    EXPECT_NE(toHex(Bytes(r.begin() + 20, r.begin() + 40)), toHex(m3));
}

TEST(LvRbgDssTest, WordsAreBigEndianOctets) {
    // A generator whose octets are known: the DSS31 output itself.
    Bytes seed = pattern(32);
    LvRbgDss31 a, b;
    a.setOsEntropy(false);
    b.setOsEntropy(false);
    a.init(seed.data(), 32);
    b.init(seed.data(), 32);
    Bytes o = draw(a, 16);
    LvWord w[2];
    b.fillWords(w, 2);
    LvWord expect = 0;
    // The first octet ends up most significant: octets 01 02 .. 08 would give 0x0102030405060708.
    for (int i = 0; i < 8; ++i) expect = (expect << 8) | o[i];
    EXPECT_EQ(expect, w[0]);
    a.init(seed.data(), 32);
    EXPECT_EQ(expect, a.getWord());
    // getWord has used octets 0 to 7, so the next single octet must be number 8, with nothing
    // skipped.
    EXPECT_EQ(o[8], a.getOctet());
}

TEST(LvRbgDssTest, OsEntropySwitch) {
    Bytes seed = pattern(32);
    LvRbgDss31 a, b;
    EXPECT_TRUE(a.getOsEntropy());  // keys and nonces get OS entropy unless told otherwise
    a.init(seed.data(), 32);
    b.init(seed.data(), 32);
    // Both objects got the same seed, so only the entropy mixed in can separate them; a chance
    // match over 32 octets is negligible.
    EXPECT_NE(toHex(draw(a, 32)), toHex(draw(b, 32)));
}

TEST(LvRbgHashTest, SeedingFollowsTheDerivation) {
    LvRbgHashIso18031 r;
    EXPECT_TRUE(r.getOsEntropy());
    r.setOsEntropy(false);  // deterministic, to compare with a hand computation
    // One octet below the 16 that the default strength demands.
    Bytes s15 = pattern(15);
    try {
        r.init(s15.data(), 15);
        FAIL();
    } catch (LvBadKeyLengthException &e) {
        EXPECT_STREQ("OCTETS: 0x0000000f\nMIN_OCTETS: 0x00000010\nMAX_OCTETS: 0x00000000\nSTEP_OCTETS: 0x00000000\n",
                     e.whatElse());
    }
    Bytes s20 = pattern(20);
    r.init(s20.data(), 20, "pers");
    EXPECT_EQ(32u, r.getV().getLen());
    EXPECT_EQ(32u, r.getC().getLen());
    // Hand computation with libcrypto: entropy = s || first 12 octets of s.
    Bytes entropy = s20;
    entropy.insert(entropy.end(), s20.begin(), s20.begin() + 12);
    Bytes dfIn = {1, 0, 1};  // counter 1, 256 bits little-endian
    dfIn.insert(dfIn.end(), entropy.begin(), entropy.end());
    // The personalisation text goes in after the entropy, without terminator or length.
    dfIn.insert(dfIn.end(), {'p', 'e', 'r', 's'});
    Bytes v = sha256(dfIn);
    EXPECT_EQ(toHex(v), toHex(Bytes(r.getV().getBuf(), r.getV().getBuf() + 32)));
    // C is the hash of a zero octet followed by V.
    Bytes cIn = {0};
    cIn.insert(cIn.end(), v.begin(), v.end());
    Bytes c = sha256(cIn);
    EXPECT_EQ(toHex(c), toHex(Bytes(r.getC().getBuf(), r.getC().getBuf() + 32)));

    // First request: Hashgen from V, then V += hash(03 || V) + (C + 1).
    Bytes out = draw(r, 40);
    Bytes w0 = sha256(v), v1 = v;
    // Adds 1 to V as a big-endian number: the loop moves left only while an octet wraps to 0, so
    // .. 00 ff becomes .. 01 00.
    for (int i = 31; i >= 0 && ++v1[i] == 0; --i) {
    }
    Bytes w1 = sha256(v1);
    Bytes expect = w0;
    // 40 octets need two hashes: all 32 of the first and 8 of the second.
    expect.insert(expect.end(), w1.begin(), w1.begin() + 8);
    EXPECT_EQ(toHex(expect), toHex(out));
    Bytes hIn = {3};
    // Uses the V from before the request; the increment for the second hash was made on a copy.
    hIn.insert(hIn.end(), v.begin(), v.end());
    Bytes hh = sha256(hIn), c1 = c;
    for (int i = 31; i >= 0 && ++c1[i] == 0; --i) {
    }
    Bytes nv(32);
    unsigned carry = 0;
    for (int i = 31; i >= 0; --i) {
        // Adds three numbers from the last octet up, modulo 2^256. The carry can reach 2: ff + ff
        // + ff + 2 = 0x2ff, which stores ff and carries 2. The carry out of the first octet is
        // dropped.
        unsigned s = v[i] + hh[i] + c1[i] + carry;
        nv[i] = static_cast<unsigned char>(s);
        carry = s >> 8;
    }
    EXPECT_EQ(toHex(nv), toHex(Bytes(r.getV().getBuf(), r.getV().getBuf() + 32)));
}

TEST(LvRbgHashTest, StrengthsAndHashes) {
    EXPECT_THROW(LvRbgHashIso18031(256, LV_HASH_DHF_ALGO_SHA1), LvLibNotImplementedException);
    // A requested strength is raised to the next supported level: 100 gives 112, 193 gives 256,
    // and 150 below gives 192.
    EXPECT_EQ(112u, LvRbgHashIso18031(100, LV_HASH_DHF_ALGO_SHA224).getStrength());
    EXPECT_EQ(256u, LvRbgHashIso18031(193, LV_HASH_DHF_ALGO_SHA512).getStrength());
    LvRbgHashIso18031 r(80, LV_HASH_DHF_ALGO_SHA512);
    r.setOsEntropy(false);
    Bytes seed = pattern(16);
    r.init(seed.data(), 16);
    // V is as long as the hash output: 64 octets for SHA-512, and 48 for SHA-384 further down.
    EXPECT_EQ(64u, r.getV().getLen());
    EXPECT_THROW(r.setHashAlgo(LV_HASH_DHF_ALGO_SHA1, 200), LvArgumentRangeException);
    // The refused setHashAlgo must leave the old strength in place.
    EXPECT_EQ(80u, r.getStrength());
    r.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, 150);
    EXPECT_EQ(192u, r.getStrength());
    // Strength 192 needs at least 192 / 8 = 24 octets of seed, so 24 passes and 23 fails.
    Bytes seed24 = pattern(24);
    r.init(seed24.data(), 24);
    EXPECT_EQ(48u, r.getV().getLen());
    Bytes short23 = pattern(23);
    EXPECT_THROW(r.init(short23.data(), 23), LvBadKeyLengthException);
    unsigned char o;
    EXPECT_THROW(r.fillOctets(&o, 1), LvRbgNotInitialisedException);  // a failed init unseeds
    // The seeding constructor applies the same check. Ten octets equal the 80 bits asked for and
    // are still too few, while 16 were accepted at this strength above.
    EXPECT_THROW(LvRbgHashIso18031(short23.data(), 10, "", 80, LV_HASH_DHF_ALGO_SHA256), LvBadKeyLengthException);
}

TEST(LvRbgHashTest, ReseedAndRepeats) {
    Bytes seed = pattern(32, 40);
    LvRbgHashIso18031 a, b;
    a.setOsEntropy(false);
    b.setOsEntropy(false);
    a.init(seed.data(), 32);
    b.init(seed.data(), 32);
    EXPECT_EQ(toHex(draw(a, 50)), toHex(draw(b, 50)));
    // An empty request may pass a null pointer. Both generators make it, so they stay in step
    // whatever it does to the state.
    a.fillOctets(nullptr, 0);
    b.fillOctets(nullptr, 0);
    EXPECT_EQ(toHex(draw(a, 5)), toHex(draw(b, 5)));
    try {
        // Reseeding with the very seed given to init is reported as a cycle.
        a.reinit(seed.data(), 32);
        FAIL();
    } catch (LvRbgCycleException &e) {
        EXPECT_NE(nullptr, std::strstr(e.what(), "REASON: There is cycle in random bit generator.\n"));
    }
    Bytes other = pattern(8, 3);
    b.reinit(other.data(), 8, "more");
    // After the refused reinit, a must still deliver; b has taken new seed and text, so the
    // streams part.
    EXPECT_NE(toHex(draw(a, 16)), toHex(draw(b, 16)));
    LvRbgHashIso18031 fresh;
    EXPECT_THROW(fresh.reinit(other.data(), 8), LvRbgNotInitialisedException);

    // With OS entropy (the default) equal seeds give different streams.
    LvRbgHashIso18031 c, d;
    c.init(seed.data(), 32);
    d.init(seed.data(), 32);
    EXPECT_NE(toHex(draw(c, 32)), toHex(draw(d, 32)));
}

TEST(LvRbgOfbTest, AesSeedsAndOutput) {
    LvRbgOfb r;
    EXPECT_TRUE(r.getOsEntropy());
    r.setOsEntropy(false);
    // A seed is one 16-octet state followed by an AES key of 16 to 32 octets, hence 32 to 48 in
    // steps of 8.
    EXPECT_EQ(32u, r.getSeedMinOctets());
    EXPECT_EQ(48u, r.getSeedMaxOctets());
    EXPECT_EQ(8u, r.getSeedStepOctets());
    Bytes s15 = pattern(15), s16 = pattern(16), s32 = pattern(32);
    EXPECT_THROW(r.init(s15.data(), 15), LvBadKeyLengthException);
    EXPECT_THROW(r.init(s16.data(), 16), LvBadKeyLengthException);  // empty key refused by the cipher
    r.init(s32.data(), 32);
    Bytes out = draw(r, 24);
    // Oracle: AES-128 with key = seed[16..32), state = seed[0..16); each block's first half.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, s32.data() + 16, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes state(s32.begin(), s32.begin() + 16), expect;
    // Three blocks at 8 octets each make the 24 drawn. The whole 16-octet cipher output is fed
    // back as the next state, although only its first half is delivered.
    for (int i = 0; i < 3; ++i) {
        int n = 0;
        Bytes next(16);
        EVP_EncryptUpdate(ctx, next.data(), &n, state.data(), 16);
        state = next;
        expect.insert(expect.end(), state.begin(), state.begin() + 8);
    }
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(toHex(expect), toHex(out));
    // Reinit XORs into the state; buffered output comes first.
    LvRbgOfb a, b;
    a.setOsEntropy(false);
    b.setOsEntropy(false);
    a.init(s32.data(), 32);
    b.init(s32.data(), 32);
    // Takes half of an 8-octet portion, leaving 4 octets buffered before the reinit.
    draw(a, 4);
    draw(b, 4);
    Bytes one(1, 1);
    b.reinit(one.data(), 1);
    EXPECT_EQ(toHex(draw(a, 4)), toHex(draw(b, 4)));
    // The buffer is empty by now, so this output comes from the state the reinit changed in b.
    EXPECT_NE(toHex(draw(a, 8)), toHex(draw(b, 8)));
    // Choosing a cipher discards the seed, even when it is the cipher already in use.
    b.setBlockCipher(LV_BC_ALGO_AES);
    unsigned char o;
    EXPECT_THROW(b.fillOctets(&o, 1), LvRbgNotInitialisedException);
    // With OS entropy (the default) equal seeds give different streams.
    LvRbgOfb c, d;
    c.init(s32.data(), 32);
    d.init(s32.data(), 32);
    EXPECT_NE(toHex(draw(c, 16)), toHex(draw(d, 16)));
}
