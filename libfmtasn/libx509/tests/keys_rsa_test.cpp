// RSAPublicKey and RSAPrivateKey: encodings read from openssl-made keys and
// written back, conversions, key status and restoration of components.
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <cstring>

#include "ZirizException.h"
#include "keys_testutil.h"
#include "rsaprkey.h"
#include "rsapukey.h"

using namespace keystest;

namespace {

struct Fixture {
    const char* file;
    bool isPrivate;
};

// Each key appears in its private and its public form, and the flag decides which class reads the
// file.
const Fixture kFixtures[] = {
    {"keys_rsa2048_prv.der", true}, {"keys_rsa2048_pub.der", false}, {"keys_rsa1024_prv.der", true},
    {"keys_rsa1024_pub.der", false}, {"keys_rsa512_prv.der", true},  {"keys_rsa512_pub.der", false},
    {"keys_rsa2047_prv.der", true}, {"keys_rsa2047_pub.der", false}, {"keys_rsapss_prv.der", true},
    {"keys_rsapss_pub.der", false},
};

// Encodes one INTEGER with a single length octet, so v must stay below 128 octets. The contents
// are taken as they are: {0x0C, 0xA1} becomes 02 02 0C A1, and a value with its top bit set would
// need its own leading zero.
Bytes intTlv(const Bytes& v)
{
    Bytes out = {0x02, static_cast<uint8_t>(v.size())};
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// Wraps encoded elements in a SEQUENCE. Bodies below 128 octets get the one-octet length, larger
// ones 0x82 and two length octets. The nine integers of the tiny key take 29 octets, which gives
// the header 30 1D.
Bytes seqOf(const std::vector<Bytes>& items)
{
    Bytes body;
    for (const Bytes& b : items)
        body.insert(body.end(), b.begin(), b.end());
    Bytes out = {0x30};
    if (body.size() >= 128) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(body.size() >> 8));
    }
    out.push_back(static_cast<uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A small two-prime key: p = 61, q = 53, n = 3233, e = 17, d = 2753.
struct Tiny {
    Bytes n = {0x0C, 0xA1}, e = {0x11}, d = {0x0A, 0xC1}, p = {0x3D}, q = {0x35};
    // The CRT values follow from the others: 2753 mod 60 = 53, 2753 mod 52 = 49, and 53 * 38 =
    // 2014 = 33 * 61 + 1, so the inverse of q modulo p is 38.
    Bytes dp = {0x35}, dq = {0x31}, qinv = {0x26};
};

// An empty vector makes the field absent, which is not the same as {0x00}, a field that is present
// with the value zero. A failed ASSERT leaves only this helper; the calling test goes on.
void setField(ASNinteger& f, const Bytes& v)
{
    if (v.empty())
        f.clean();
    else
        ASSERT_EQ(f.buildNonNegative(v.data(), v.size()), 1);
}

// Compares by value through BIGNUM, since stored contents can carry a leading zero octet and
// differ in length. The octets are read as unsigned, so both integers must be non-negative.
bool bigLess(const ASNinteger& a, const ASNinteger& b)
{
    BIGNUM* x = BN_bin2bn(reinterpret_cast<const unsigned char*>(a.getMemory()), static_cast<int>(a.getContentsLength()), nullptr);
    BIGNUM* y = BN_bin2bn(reinterpret_cast<const unsigned char*>(b.getMemory()), static_cast<int>(b.getContentsLength()), nullptr);
    const bool r = BN_cmp(x, y) < 0;
    BN_free(x);
    BN_free(y);
    return r;
}

// Returns the contents octets exactly as stored, with any leading zero, so tests can check the
// encoding and not just the value. A field without memory gives an empty vector.
Bytes fieldBytes(const ASNinteger& f)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(f.getMemory());
    return p ? Bytes(p, p + f.getContentsLength()) : Bytes();
}

}  // namespace

TEST(RSAKeysEncoding, OpensslKeysReadAndWriteBackIdentically)
{
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.file);
        const Bytes der = readFixture(fx.file);
        ASSERT_FALSE(der.empty());
        // The same file is read under three flag settings, because how the contents are held must
        // not change what is read or written back.
        for (unsigned char flags : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
            if (fx.isPrivate) {
                RSAPrivateKey k;
                // The return value is the number of octets read; equality with the file size shows
                // that nothing was left over.
                ASSERT_EQ(readAll(k, der, flags), static_cast<long>(der.size()));
                EXPECT_EQ(encode(k), der);
                EXPECT_EQ(k.getLength(), static_cast<long>(der.size()));
                EXPECT_EQ(k.getKeyStatus(), 2);
                EXPECT_TRUE(k.checkComponents());
            } else {
                RSAPublicKey k;
                ASSERT_EQ(readAll(k, der, flags), static_cast<long>(der.size()));
                EXPECT_EQ(encode(k), der);
            }
        }
    }
}

TEST(RSAKeysEncoding, PrivateAndPublicFixturesAgree)
{
    for (const char* name : {"rsa2048", "rsa1024", "rsa2047", "rsapss"}) {
        SCOPED_TRACE(name);
        RSAPrivateKey prv;
        RSAPublicKey pub, derived;
        ASSERT_GT(readAll(prv, readFixture(std::string("keys_") + name + "_prv.der")), 0);
        ASSERT_GT(readAll(pub, readFixture(std::string("keys_") + name + "_pub.der")), 0);
        ASSERT_TRUE(prv.pubExport(derived));
        // The public key derived from the private one is compared with a file read on its own,
        // both by fields and by encoding.
        EXPECT_TRUE(derived == pub);
        EXPECT_EQ(encode(derived), encode(pub));
        EXPECT_EQ(prv.keyBits(), pub.keyBits());
    }
}

TEST(RSAKeysEncoding, KeySizesCountSignificantOctets)
{
    RSAPublicKey k2048, k2047;
    ASSERT_GT(readAll(k2048, readFixture("keys_rsa2048_pub.der")), 0);
    ASSERT_GT(readAll(k2047, readFixture("keys_rsa2047_pub.der")), 0);
    // The 2048-bit modulus is stored with a leading 00 octet.
    EXPECT_EQ(k2048.modulus.getContentsLength(), 257);
    // The leading 00 only keeps the INTEGER positive and does not count towards the key size,
    // hence 256 and not 257.
    EXPECT_EQ(k2048.keyBytes(), 256);
    // The size is worked out from whole octets: a 2047-bit modulus fills 256 of them and is
    // reported as 2048 bits. Code that needs the exact bit length cannot take it from here.
    EXPECT_EQ(k2047.keyBits(), 2048);
    RSAPublicKey empty;
    // An empty key reports one octet, not zero, so the size cannot serve as a test for a missing
    // modulus.
    EXPECT_EQ(empty.keyBytes(), 1);
}

TEST(RSAKeysEncoding, StructureRefusals)
{
    const Tiny t;
    const Bytes nine = seqOf({intTlv({0x01}), intTlv(t.n), intTlv(t.e), intTlv(t.d), intTlv(t.p), intTlv(t.q),
                              intTlv(t.dp), intTlv(t.dq), intTlv(t.qinv)});
    Bytes ten = nine;
    {
        // The tenth element is the place for the further primes of a multi-prime key. Even an
        // empty list there must be refused, since the structure holds two primes only.
        std::vector<Bytes> items = {intTlv({0x01}), intTlv(t.n), intTlv(t.e), intTlv(t.d), intTlv(t.p),
                                    intTlv(t.q), intTlv(t.dp), intTlv(t.dq), intTlv(t.qinv), seqOf({})};
        ten = seqOf(items);
    }
    const Bytes eight = seqOf({intTlv({0x00}), intTlv(t.n), intTlv(t.e), intTlv(t.d), intTlv(t.p), intTlv(t.q),
                               intTlv(t.dp), intTlv(t.dq)});
    // Each refused row departs from an accepted form in one respect. The indefinite-length row,
    // for example, holds a proper n and e, and only the 80 length with its closing zeros, which
    // DER does not allow, makes it fail.
    struct Case {
        const char* what;
        Bytes der;
        bool isPrivate;
        bool ok;
    } cases[] = {
        {"version 1 with nine integers", nine, true, true},
        {"multi-prime tenth element", ten, true, false},
        {"eight integers", eight, true, false},
        {"public key", seqOf({intTlv(t.n), intTlv(t.e)}), false, true},
        {"public key with a third integer", seqOf({intTlv(t.n), intTlv(t.e), intTlv({1})}), false, false},
        {"public key with one integer", seqOf({intTlv(t.n)}), false, false},
        {"indefinite length", {0x30, 0x80, 0x02, 0x02, 0x0C, 0xA1, 0x02, 0x01, 0x11, 0x00, 0x00}, false, false},
        {"OCTET STRING in place of e", seqOf({intTlv(t.n), {0x04, 0x01, 0x11}}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long r;
        if (c.isPrivate) {
            RSAPrivateKey k;
            r = readAll(k, c.der);
        } else {
            RSAPublicKey k;
            r = readAll(k, c.der);
        }
        // An accepted key must be read to its last octet. A refusal may come back as zero or as a
        // negative number, so the test does not fix which.
        if (c.ok)
            EXPECT_EQ(r, static_cast<long>(c.der.size()));
        else
            EXPECT_LE(r, 0);
    }
}

TEST(RSAKeysEncoding, EqualityComparesStoredOctets)
{
    RSAPublicKey a, b;
    const uint8_t n[] = {0x0C, 0xA1}, e[] = {0x11};
    ASSERT_TRUE(a.setModulus(n, 2));
    ASSERT_TRUE(a.setPublicExponent(e, 1));
    b = a;
    EXPECT_TRUE(a == b);
    // 00 0C A1 and 0C A1 are both 3233, yet the keys compare as different. The setter that takes
    // an ASNinteger keeps the octets as given, so callers that compare keys need the same encoding
    // on both sides.
    ASNinteger padded;
    const char withZero[] = {0x00, 0x0C, static_cast<char>(0xA1)};
    ASSERT_EQ(padded.build(withZero, 3), 1);
    ASSERT_TRUE(b.setModulus(padded));
    EXPECT_FALSE(a == b);
    // The unsigned setter strips leading zero octets and adds one for a top bit.
    const uint8_t high[] = {0x00, 0x00, 0x80, 0x01};
    ASSERT_TRUE(b.setModulus(high, 4));
    EXPECT_EQ(fieldBytes(b.modulus), (Bytes{0x00, 0x80, 0x01}));
}

TEST(RSAKeysStatus, StatusFollowsPresentComponents)
{
    const Tiny t;
    // The expected states: 0 without a usable key, -1 for a public part only, 1 when n and d are
    // there but something else is missing, and 2 for a complete key. A missing e or qInv is enough
    // to drop from 2 to 1.
    struct Case {
        const char* what;
        Bytes n, e, d, p, q, dp, dq, qinv;
        int status;
    } cases[] = {
        {"empty", {}, {}, {}, {}, {}, {}, {}, {}, 0},
        {"n only", t.n, {}, {}, {}, {}, {}, {}, {}, 0},
        {"n and e", t.n, t.e, {}, {}, {}, {}, {}, {}, -1},
        {"n, e, d", t.n, t.e, t.d, {}, {}, {}, {}, {}, 1},
        {"n and d", t.n, {}, t.d, t.p, t.q, t.dp, t.dq, t.qinv, 1},
        {"zero-valued e counts as absent", t.n, {0x00}, {}, {}, {}, {}, {}, {}, 0},
        {"complete", t.n, t.e, t.d, t.p, t.q, t.dp, t.dq, t.qinv, 2},
        {"complete without qInv", t.n, t.e, t.d, t.p, t.q, t.dp, t.dq, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RSAPrivateKey k;
        setField(k.modulus, c.n);
        setField(k.publicExponent, c.e);
        setField(k.privateExponent, c.d);
        setField(k.prime1, c.p);
        setField(k.prime2, c.q);
        setField(k.exponent1, c.dp);
        setField(k.exponent2, c.dq);
        setField(k.coefficient, c.qinv);
        EXPECT_EQ(k.getKeyStatus(), c.status);
    }
}

TEST(RSAKeysStatus, CheckComponentsFindsInconsistentKeys)
{
    const Tiny t;
    // Absent fields are not held against a key, so rows leave some empty to aim at a single
    // relation. With d = 2755 the product 17 * 2755 = 46835 is not 1 modulo 3120, and this must be
    // found from dP and dQ left out and, in a later row, even without the primes.
    struct Case {
        const char* what;
        Bytes n, e, d, p, q, dp, dq, qinv;
        bool ok;
    } cases[] = {
        {"consistent", t.n, t.e, t.d, t.p, t.q, t.dp, t.dq, t.qinv, true},
        {"n is not p times q", {0x0C, 0xA3}, t.e, t.d, t.p, t.q, t.dp, t.dq, t.qinv, false},
        {"d does not invert e", t.n, t.e, {0x0A, 0xC3}, t.p, t.q, {}, {}, t.qinv, false},
        {"wrong dP", t.n, t.e, t.d, t.p, t.q, {0x34}, t.dq, t.qinv, false},
        {"wrong qInv", t.n, t.e, t.d, t.p, t.q, t.dp, t.dq, {0x27}, false},
        {"e and d without primes", t.n, t.e, t.d, {}, {}, {}, {}, {}, true},
        {"wrong d without primes", t.n, t.e, {0x0A, 0xC3}, {}, {}, {}, {}, {}, false},
        // d = e^-1 mod lambda(n) = lcm(60, 52) = 780: 17 * 413 = 7021 = 9 * 780 + 1.
        {"d modulo lambda", t.n, t.e, {0x01, 0x9D}, t.p, t.q, {}, {}, t.qinv, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RSAPrivateKey k;
        setField(k.modulus, c.n);
        setField(k.publicExponent, c.e);
        setField(k.privateExponent, c.d);
        setField(k.prime1, c.p);
        setField(k.prime2, c.q);
        setField(k.exponent1, c.dp);
        setField(k.exponent2, c.dq);
        setField(k.coefficient, c.qinv);
        EXPECT_EQ(k.checkComponents(), c.ok);
    }
}

TEST(RSAKeysRestore, RestoresMissingComponents)
{
    const Tiny t;
    // The rows cover the ways to a full key: the missing one of n, p and q by division or
    // multiplication, d from e, and e from d. Without n and q, q = 38^-1 mod 61 = 53. Failures
    // include p = 59, which leaves 47 when dividing 3233, and e = 3, which shares a factor with
    // 60.
    struct Case {
        const char* what;
        Bytes n, e, d, p, q, dp, dq, qinv;
        bool ok;
    } cases[] = {
        {"n, e, p, q", t.n, t.e, {}, t.p, t.q, {}, {}, {}, true},
        {"n, e, q only", t.n, t.e, {}, {}, t.q, {}, {}, {}, true},
        {"p, q, d", {}, {}, t.d, t.p, t.q, {}, {}, {}, true},
        {"wrong dP and dQ are replaced", t.n, t.e, t.d, t.p, t.q, {0x01}, {0x02}, t.qinv, true},
        {"p, qInv, e, d (q < p)", {}, t.e, t.d, t.p, {}, {}, {}, t.qinv, true},
        {"n and e only", t.n, t.e, {}, {}, {}, {}, {}, {}, false},
        {"p does not divide n", t.n, t.e, {}, {0x3B}, {}, {}, {}, {}, false},
        {"p and q do not multiply to n", {0x0C, 0xA3}, t.e, {}, t.p, t.q, {}, {}, {}, false},
        {"no exponent", t.n, {}, {}, t.p, t.q, {}, {}, {}, false},
        {"e without inverse", t.n, {0x03}, {}, t.p, t.q, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RSAPrivateKey k;
        setField(k.modulus, c.n);
        setField(k.publicExponent, c.e);
        setField(k.privateExponent, c.d);
        setField(k.prime1, c.p);
        setField(k.prime2, c.q);
        setField(k.exponent1, c.dp);
        setField(k.exponent2, c.dq);
        setField(k.coefficient, c.qinv);
        // A copy taken before the call lets the failing rows prove that a refused restoration
        // leaves each field as it was, with no half-filled key.
        RSAPrivateKey before;
        before = k;
        EXPECT_EQ(k.restoreComponents(), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(k == before);
            continue;
        }
        EXPECT_EQ(k.getKeyStatus(), 2);
        EXPECT_TRUE(k.checkComponents());
        // The fields are compared with exact values, so p and q may not be swapped. d is left out
        // of these comparisons and covered by checkComponents: 2753 and 413 both invert 17 and
        // give the same dP and dQ.
        EXPECT_EQ(fieldBytes(k.modulus), t.n);
        EXPECT_EQ(fieldBytes(k.prime1), t.p);
        EXPECT_EQ(fieldBytes(k.prime2), t.q);
        EXPECT_EQ(fieldBytes(k.exponent1), t.dp);
        EXPECT_EQ(fieldBytes(k.exponent2), t.dq);
        EXPECT_EQ(fieldBytes(k.coefficient), t.qinv);
    }
}

TEST(RSAKeysRestore, RecoversTheLargerSecondPrime)
{
    // Without n, q is recovered from p, qInv, e and d also when q > p.
    RSAPrivateKey full;
    ASSERT_GT(readAll(full, readFixture("keys_rsa2048_prv.der")), 0);
    // Which prime is larger depends on the fixture, so it is settled at run time. The two
    // references point into full, which must stay unchanged while they are used.
    const bool firstIsSmaller = bigLess(full.prime1, full.prime2);
    const ASNinteger& small = firstIsSmaller ? full.prime1 : full.prime2;
    const ASNinteger& big = firstIsSmaller ? full.prime2 : full.prime1;
    // qInv = big^-1 mod small, from a key that still has n.
    RSAPrivateKey helper;
    // With n present, the second prime is simply n divided by the first. Restoring this key
    // therefore yields a reliable coefficient for the swapped order of primes, which the fixture
    // itself may not hold.
    helper.modulus = full.modulus;
    helper.publicExponent = full.publicExponent;
    helper.prime1 = small;
    ASSERT_TRUE(helper.restoreComponents());
    ASSERT_TRUE(helper.prime2 == big);

    // The hard case: qInv fixes q only modulo p, and with q > p the inverse alone gives a smaller
    // number than q. The exponents e and d supply what is missing, so both must be set along with
    // p and qInv.
    RSAPrivateKey k;
    k.publicExponent = full.publicExponent;
    k.privateExponent = full.privateExponent;
    k.prime1 = small;
    k.coefficient = helper.coefficient;
    ASSERT_TRUE(k.restoreComponents());
    EXPECT_TRUE(k.prime2 == big);
    EXPECT_TRUE(k.modulus == full.modulus);
    EXPECT_TRUE(k.checkComponents());

}

TEST(RSAKeysConversion, CryptoKeyRoundTrip)
{
    RSAPrivateKey k;
    const Bytes der = readFixture("keys_rsa2048_prv.der");
    ASSERT_GT(readAll(k, der), 0);
    ASSERT_TRUE(k.cachePrvKey());
    EXPECT_TRUE(k.cachedKeyReady);
    RSAPrivateKey back;
    // Builds a second key from the converted form. Its encoding must equal the file, which shows
    // that no component is lost or altered on the way there and back.
    ASSERT_TRUE(back.build(k.cachedKey));
    EXPECT_EQ(encode(back), der);

    LvRsaPublicKey pk;
    ASSERT_TRUE(k.pubExport(pk));
    RSAPublicKey pub;
    // The public half takes the same trip through the library's plain key type and is checked
    // against the separate public fixture.
    ASSERT_TRUE(pub << pk);
    EXPECT_EQ(encode(pub), readFixture("keys_rsa2048_pub.der"));
}

TEST(RSAKeysConversion, UnusableKeysAreRefusedNotThrown)
{
    const Tiny t;
    RSAPrivateKey k;
    setField(k.modulus, t.n);
    setField(k.publicExponent, t.e);
    setField(k.privateExponent, t.d);
    setField(k.prime1, t.p);
    setField(k.prime2, t.q);
    setField(k.coefficient, {0x27});  // not q^-1 mod p
    // 53 * 39 = 2067 leaves 54 modulo 61 and not 1. The inconsistent key is reported by a false
    // return, as the other unusable keys here are.
    EXPECT_FALSE(k.cachePrvKey());
    RSAPublicKey empty;
    EXPECT_FALSE(empty.cachePubKey());
    // A modulus beyond 16384 bits is refused before any arithmetic.
    RSAPublicKey huge;
    // 2049 octets of 0xFF make 16392 bits, just past the limit. The setter still accepts them; the
    // size is refused only when the key is converted for use.
    Bytes n(2049, 0xFF);
    ASSERT_TRUE(huge.setModulus(n.data(), n.size()));
    ASSERT_TRUE(huge.setPublicExponent(t.e.data(), 1));
    EXPECT_FALSE(huge.cachePubKey());
}
