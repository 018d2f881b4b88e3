// DSA structures: openssl-made parameters, keys and signatures read and
// written back, the public value, consistency checks and the library form of
// signatures.
#include <gtest/gtest.h>

#include "algid.h"
#include "dsapukey.h"
#include "keys_testutil.h"

using namespace keystest;

namespace {

// Writes a single length octet, so v may have at most 127 octets. No 00 is added: a value whose
// top bit is set would read as negative.
Bytes intTlv(const Bytes& v)
{
    Bytes out = {0x02, static_cast<uint8_t>(v.size())};
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// Takes a body of at most 127 octets, for the single length octet. An empty list gives 30 00.
Bytes seqOf(const std::vector<Bytes>& items)
{
    Bytes body;
    for (const Bytes& b : items)
        body.insert(body.end(), b.begin(), b.end());
    Bytes out = {0x30, static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A field without memory gives an empty vector, so a caller that indexes the result must know that
// the field is set.
Bytes fieldBytes(const ASNinteger& f)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(f.getMemory());
    return p ? Bytes(p, p + f.getContentsLength()) : Bytes();
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on with the field
// unset.
void setField(ASNinteger& f, const Bytes& v) { ASSERT_EQ(f.buildNonNegative(v.data(), v.size()), 1); }

// A small group: p = 23, q = 11, g = 4 (order 11); x = 3, y = 4^3 mod 23 = 18.
struct Small {
    Bytes p = {23}, q = {11}, g = {4}, x = {3}, y = {18};
};

}  // namespace

TEST(DSAKeysEncoding, OpensslEncodingsReadAndWriteBackIdentically)
{
    for (unsigned char flags : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
        const Bytes params = readFixture("keys_dsa_params.der");
        DSAParameters dp;
        ASSERT_EQ(readAll(dp, params, flags), static_cast<long>(params.size()));
        EXPECT_EQ(encode(dp), params);
        const Bytes prv = readFixture("keys_dsa_prv.der");
        DSAPrivateKey k;
        ASSERT_EQ(readAll(k, prv, flags), static_cast<long>(prv.size()));
        EXPECT_EQ(encode(k), prv);
        // The status is a set of bits: 7 for the complete key, 2 when only y is present, 5 when y
        // alone is missing and 0 for an empty key.
        EXPECT_EQ(k.getKeyStatus(), 7);
        // Reading does not prepare the signing key; the flag is set once a signature has been
        // made.
        EXPECT_FALSE(k.cachedKeyReady);
    }
}

TEST(DSAKeysEncoding, SizesAndGroupExport)
{
    DSAPrivateKey k;
    ASSERT_GT(readAll(k, readFixture("keys_dsa_prv.der")), 0);
    EXPECT_EQ(k.p.getContentsLength(), 257);  // stored with a leading 00 octet
    EXPECT_EQ(k.keyBits(), 2048);
    EXPECT_EQ(k.keyBytes(), 256);
    // x is stored like p, with a 00 in front when its top bit is set. That octet is not part of
    // the size, so it is subtracted before comparing.
    EXPECT_EQ(k.prvKeyBytes(), static_cast<int>(fieldBytes(k.x).size()) - (fieldBytes(k.x)[0] == 0 ? 1 : 0));
    DSAParameters dp, fromFile;
    ASSERT_TRUE(k.exportGroup(dp));
    ASSERT_GT(readAll(fromFile, readFixture("keys_dsa_params.der")), 0);
    EXPECT_TRUE(dp == fromFile);
    EXPECT_EQ(dp.keyBits(), 2048);
    EXPECT_EQ(dp.prvKeyBits(), 224);

    DSAPrivateKey noP;
    // Without p the size comes from y. 0x55 has a clear top bit, so y has 1023 significant bits,
    // yet 1024 is expected: the size counts whole octets, 128·8.
    setField(noP.y, Bytes(128, 0x55));
    EXPECT_EQ(noP.keyBits(), 1024);
    EXPECT_EQ(noP.getKeyStatus(), 2);
    DSAPrivateKey empty;
    EXPECT_EQ(empty.getKeyStatus(), 0);
}

TEST(DSAKeysPublicValue, ComputedFromXMatchesOpenssl)
{
    DSAPrivateKey k;
    ASSERT_GT(readAll(k, readFixture("keys_dsa_prv.der")), 0);
    DSAParameters dp;
    ASSERT_TRUE(k.exportGroup(dp));
    ASNinteger y;
    ASSERT_TRUE(dp.computePublicKey(k.x, y));
    EXPECT_TRUE(y == k.y);

    // A key built from x alone gets the same y, and the same encoding.
    DSAPrivateKey built;
    ASSERT_TRUE(built.build(k.x, dp, nullptr));
    EXPECT_EQ(encode(built), readFixture("keys_dsa_prv.der"));
    EXPECT_TRUE(built.checkComponents());

    DSAPrivateKey noY;
    noY = k;
    noY.y.clean();
    EXPECT_EQ(noY.getKeyStatus(), 5);
    DSAPublicKey pub;
    // exportPublic has to compute the value from x here, since the y field is empty;
    // restorePublicKey then fills that field in the key itself.
    ASSERT_TRUE(noY.exportPublic(pub));
    EXPECT_EQ(fieldBytes(pub), fieldBytes(k.y));
    ASSERT_TRUE(noY.restorePublicKey());
    EXPECT_TRUE(noY == k);
}

TEST(DSAKeysConsistency, GroupAndKeyChecks)
{
    DSAParameters good;
    ASSERT_GT(readAll(good, readFixture("keys_dsa_params.der")), 0);
    EXPECT_TRUE(good.checkComponents());

    const Small s;
    // Most rows break one condition. 5 has order 22 because 5^11 = 22 = -1 modulo 23, and g = p is
    // 0 modulo p. In the last row 15 divides 31 - 1 and 4^15 = 1 modulo 31, as 4^5 = 1024 = 33·31
    // + 1, so only the test that q is prime can refuse it.
    struct Case {
        const char* what;
        Bytes p, q, g;
        bool ok;
    } cases[] = {
        {"small group", s.p, s.q, s.g, true},
        {"g = 1", s.p, s.q, {1}, false},
        {"g = p", s.p, s.q, s.p, false},
        {"g of order 22", s.p, s.q, {5}, false},
        {"q does not divide p - 1", s.p, {7}, s.g, false},
        {"p not prime", {25}, s.q, s.g, false},
        {"q not prime", {31}, {15}, {4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DSAParameters dp;
        setField(dp.p, c.p);
        setField(dp.q, c.q);
        setField(dp.g, c.g);
        EXPECT_EQ(dp.checkComponents(), c.ok);
    }

    DSAPrivateKey k;
    ASSERT_GT(readAll(k, readFixture("keys_dsa_prv.der")), 0);
    EXPECT_TRUE(k.checkComponents());
    // The right value with a superfluous leading zero octet is refused.
    Bytes y = fieldBytes(k.y);
    y.insert(y.begin(), 0);
    ASSERT_EQ(k.y.build(reinterpret_cast<const char*>(y.data()), y.size()), 1);
    EXPECT_FALSE(k.checkComponents());
    DSAPrivateKey wrong;
    wrong = k;
    // setY replaces the padded y copied from k, so this refusal is due to the value 18 and not to
    // the extra octet.
    ASSERT_TRUE(wrong.setY(s.y.data(), s.y.size()));
    EXPECT_FALSE(wrong.checkComponents());
}

TEST(DSAKeysSignature, ReadsOpensslSignaturesAndConvertsTheLibraryForm)
{
    const Bytes prv = readFixture("keys_dsa_prv.der");
    Pkey key = privateKeyFromDer(EVP_PKEY_DSA, prv);
    ASSERT_TRUE(key != nullptr);
    const Bytes digest = digestOf(2, Bytes{1, 2, 3});
    Ctx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    // n first receives the maximum size, then the actual one. The length varies because r and s
    // take a 00 when their top bit is set and shrink when they are small.
    size_t n = 0;
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &n, digest.data(), digest.size()), 1);
    Bytes sig(n);
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), sig.data(), &n, digest.data(), digest.size()), 1);
    sig.resize(n);

    DSASignature s;
    ASSERT_EQ(readAll(s, sig), static_cast<long>(sig.size()));
    EXPECT_EQ(encode(s), sig);
    const unsigned int len = s.getRequiredExportBufLen();
    // The library form is the two INTEGERs without the SEQUENCE header. With a 224-bit q each
    // takes at most 2 + 29 = 31 octets, so the body stays within 62 and the header is always two
    // octets.
    EXPECT_EQ(len + 2, sig.size());  // a short SEQUENCE header
    // The four spare octets keep the later build with len + 3 inside the buffer.
    Bytes lib(len + 4, 0);
    EXPECT_NE(s.signExport(lib.data(), len - 1), 1);
    ASSERT_EQ(s.signExport(lib.data(), len), 1);
    EXPECT_EQ(Bytes(lib.begin(), lib.begin() + len), Bytes(sig.begin() + 2, sig.end()));

    DSASignature back;
    EXPECT_TRUE(back.build(lib.data(), len));
    EXPECT_TRUE(back == s);
    EXPECT_FALSE(back.build(lib.data(), len + 3));  // trailing octets
    EXPECT_FALSE(back.build(lib.data(), static_cast<unsigned int>(s.r.getLength())));  // r alone
}

TEST(DSAKeysSignature, MalformedSignatureValues)
{
    // The indefinite length is valid BER but not DER. In the last row the header announces 7
    // octets while only 6 follow.
    struct Case {
        const char* what;
        Bytes der;
        bool ok;
    } cases[] = {
        {"r and s", seqOf({intTlv({1}), intTlv({2})}), true},
        {"third INTEGER", seqOf({intTlv({1}), intTlv({2}), intTlv({3})}), false},
        {"r alone", seqOf({intTlv({1})}), false},
        {"empty", seqOf({}), false},
        {"OCTET STRING for s", seqOf({intTlv({1}), {0x04, 0x01, 0x02}}), false},
        {"indefinite length", {0x30, 0x80, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02, 0x00, 0x00}, false},
        {"length past the end", {0x30, 0x07, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DSASignature s;
        const long r = readAll(s, c.der);
        if (c.ok)
            EXPECT_EQ(r, static_cast<long>(c.der.size()));
        else
            EXPECT_LE(r, 0);
    }
}

namespace {

// ASSERT macros need a function returning void, so this helper uses EXPECT and runs on after a
// failure.
Bytes osslDsaSign(EVP_PKEY* key, const Bytes& digest)
{
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EXPECT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    size_t n = 0;
    EXPECT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &n, digest.data(), digest.size()), 1);
    Bytes sig(n);
    EXPECT_EQ(EVP_PKEY_sign(ctx.get(), sig.data(), &n, digest.data(), digest.size()), 1);
    sig.resize(n);
    return sig;
}

bool osslDsaVerify(EVP_PKEY* key, const Bytes& digest, const Bytes& sig)
{
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EXPECT_EQ(EVP_PKEY_verify_init(ctx.get()), 1);
    return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), digest.data(), digest.size()) == 1;
}

// One DER file feeds both sides: params and pub are derived from prv, and ossl is parsed from the
// same octets. Signatures can therefore be made on one side and verified on the other.
struct DsaFixture {
    DSAPrivateKey prv;
    DSAParameters params;
    DSAPublicKey pub;
    Pkey ossl;
    DsaFixture()
    {
        const Bytes der = readFixture("keys_dsa_prv.der");
        EXPECT_GT(readAll(prv, der), 0);
        EXPECT_TRUE(prv.exportGroup(params));
        EXPECT_TRUE(prv.exportPublic(pub));
        ossl = privateKeyFromDer(EVP_PKEY_DSA, der);
    }
};

}  // namespace

TEST(DSAKeysSigning, SignaturesVerifyBothWays)
{
    DsaFixture f;
    TestRbg rbg;
    for (int h : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(h);
        const LvHashAlgo hash = static_cast<LvHashAlgo>(h);
        const Bytes digest = digestOf(h, Bytes{9, 8, 7, static_cast<uint8_t>(h)});
        DSASignature ours;
        ASSERT_EQ(f.prv.dsaSign(digest.data(), digest.size(), hash, ours, rbg), 0);
        EXPECT_TRUE(osslDsaVerify(f.ossl.get(), digest, encode(ours)));
        EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size(), hash, f.params, ours), 0);

        DSASignature theirs;
        ASSERT_GT(readAll(theirs, osslDsaSign(f.ossl.get(), digest)), 0);
        EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size(), hash, f.params, theirs), 0);
        Bytes other = digest;
        // With a 224-bit q, DSA uses only the leftmost 28 octets of a longer digest. The changed
        // bit is in the first octet so that it counts for every hash; a change in the tail of a
        // long digest would not alter the result.
        other[0] ^= 1;
        EXPECT_EQ(f.pub.dsaVerify(other.data(), other.size(), hash, f.params, theirs), 1);
        // dsaVerify tells its failures apart: 1 for a signature that does not match, 2 for an
        // unusable key or group, 3 for a digest whose length does not suit the hash.
        EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size() - 1, hash, f.params, theirs), 3);
    }
}

TEST(DSAKeysSigning, HashChosenFromDigestLength)
{
    DsaFixture f;
    TestRbg rbg;
    struct Case {
        size_t len;
        // No hash is passed, so the length alone decides: the first six lengths are accepted and
        // the others give 3. 32, 48 and 64 octets are longer than q and still have to be signed.
        int result;
    } cases[] = {{16, 0}, {20, 0}, {28, 0}, {32, 0}, {48, 0}, {64, 0}, {30, 3}, {17, 3}, {50, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        const Bytes digest(c.len, 0x5A);
        DSASignature sig;
        ASSERT_EQ(f.prv.dsaSign(digest.data(), digest.size(), sig, rbg), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(osslDsaVerify(f.ossl.get(), digest, encode(sig)));
        }
    }
}

TEST(DSAKeysSigning, UnusableKeysAndRefusedSignatures)
{
    DsaFixture f;
    TestRbg rbg;
    const Bytes digest = digestOf(2, Bytes{1});
    const Bytes good = osslDsaSign(f.ossl.get(), digest);

    // A third INTEGER or a failed read leaves nothing to verify.
    DSASignature sig;
    // A good signature is loaded first on purpose. If the failed read below kept the old r and s,
    // dsaVerify would return 0 instead of 1.
    ASSERT_GT(readAll(sig, good), 0);
    Bytes third = good;
    third.insert(third.end(), {0x02, 0x01, 0x01});
    // The three added octets go into the length octet as well. That works because the body stays
    // far below 128, so the length remains a single octet.
    third[1] = static_cast<uint8_t>(third[1] + 3);
    EXPECT_EQ(readAll(sig, third), 0);
    EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size(), f.params, sig), 1);
    ASSERT_GT(readAll(sig, good), 0);
    const Bytes ndef = {0x30, 0x80, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x00, 0x00};
    EXPECT_LE(readAll(sig, ndef), 0);
    EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size(), f.params, sig), 1);

    // A public value outside the group is unusable.
    DSAPublicKey bad;
    ASSERT_EQ(bad.buildNonNegative(Bytes{1}.data(), 1), 1);
    // sig was emptied by the failed read, so it is loaded again; the results of 2 below then come
    // from the key and the group, not from the signature.
    ASSERT_GT(readAll(sig, good), 0);
    EXPECT_EQ(bad.dsaVerify(digest.data(), digest.size(), f.params, sig), 2);
    DSAParameters empty;
    EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size(), empty, sig), 2);

    DSAPrivateKey noX;
    noX = f.prv;
    noX.x.clean();
    DSASignature out;
    EXPECT_EQ(noX.dsaSign(digest.data(), digest.size(), out, rbg), 2);
}

TEST(DSAKeysSigning, CacheFollowsTheFields)
{
    DsaFixture f;
    TestRbg rbg;
    const Bytes digest = digestOf(2, Bytes{4});
    DSAPrivateKey k;
    ASSERT_GT(readAll(k, readFixture("keys_dsa_prv.der")), 0);
    DSASignature sig;
    ASSERT_EQ(k.dsaSign(digest.data(), digest.size(), sig, rbg), 0);
    EXPECT_TRUE(k.cachedKeyReady);
    // Another x: the next signature is made with it and no longer verifies under y.
    const Bytes x2 = {0x12, 0x34, 0x56};
    // setX has to drop the cached key. With a stale one the next signature would still verify
    // under the old y, and the result 1 below would become 0. dsaSign itself does not object that
    // x and y no longer belong together.
    ASSERT_TRUE(k.setX(x2.data(), x2.size()));
    EXPECT_FALSE(k.cachedKeyReady);
    ASSERT_EQ(k.dsaSign(digest.data(), digest.size(), sig, rbg), 0);
    EXPECT_EQ(f.pub.dsaVerify(digest.data(), digest.size(), f.params, sig), 1);
    // The failure under the old y could have other causes; verifying under the y computed from the
    // new x shows that this x made the signature.
    DSAPublicKey y2;
    ASSERT_TRUE(f.params.computePublicKey(k.x, y2));
    EXPECT_EQ(y2.dsaVerify(digest.data(), digest.size(), f.params, sig), 0);
}

TEST(DSAKeysConversion, LibraryKeysAndDomains)
{
    DsaFixture f;
    LvDsaKeyDomain domain;
    ASSERT_EQ(f.params.groupExport(domain), 1);
    DSAParameters back;
    ASSERT_TRUE(back.build(domain));
    EXPECT_EQ(encode(back), readFixture("keys_dsa_params.der"));

    LvDsaPrivateKey key;
    LvDsaKeyDomain keyDomain;
    // Success is 0 for prvExport and pubExport but 1 for groupExport, so the results cannot be
    // tested alike.
    ASSERT_EQ(f.prv.prvExport(key, keyDomain), 0);
    DSAPrivateKey fromLib, withDomain;
    // No domain is passed here, so p, q and g must come from the key itself. That is also why the
    // build from a fresh library key, which has no domain, fails further down.
    ASSERT_TRUE(fromLib.build(key));
    EXPECT_EQ(encode(fromLib), readFixture("keys_dsa_prv.der"));
    ASSERT_TRUE(withDomain.build(key, domain));
    EXPECT_TRUE(withDomain == f.prv);

    LvDsaPublicKey pk;
    LvDsaKeyDomain pkDomain;
    ASSERT_EQ(f.prv.pubExport(pk, pkDomain), 0);
    DSAPublicKey pub;
    ASSERT_TRUE(pub.build(pk));
    EXPECT_TRUE(pub == f.pub);

    LvDsaPrivateKey noDomain;
    DSAPrivateKey none;
    EXPECT_FALSE(none.build(noDomain));

    AlgorithmIdentifier id;
    ASSERT_TRUE(id.buildDsaPublicKeyAlgoId(&f.params));
    EXPECT_TRUE(id.parametersPresent);
    DSAParameters inId;
    // The parameters are held as an ANY element; reading them back as Dss-Parms shows that the
    // identifier carries the whole group.
    EXPECT_EQ(inId.readAny(&id.parameters), 1);
    EXPECT_TRUE(inId == f.params);
}
