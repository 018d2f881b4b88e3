// Algorithm identifiers, algorithm mappings and the RSA scheme and
// password-based encryption parameters, cross-checked with openssl output.
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "ZirizException.h"
#include "algid.h"
#include "algmap.h"
#include "asnoids.h"
#include "pbe2par.h"
#include "rsaparam.h"

using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;

namespace {

// Passing a literal through hex() and toHex() gives it the spelling that encodeHex() produces, so
// spaced, hand-written octets can be compared as plain strings.
std::string norm(const std::string& h) { return toHex(hex(h)); }

// DER of an OBJECT IDENTIFIER as libcrypto encodes the dotted text.
std::string oidHex(const char* dotted)
{
    // The second argument 1 makes libcrypto accept the dotted form and no object names. The
    // returned object belongs to this function, which frees it below.
    ASN1_OBJECT* o = OBJ_txt2obj(dotted, 1);
    if (o == nullptr)
        return "";
    // With a null output, i2d_ASN1_OBJECT just returns the encoded length, which sizes the buffer.
    // The second call writes the octets and moves the pointer it is given past them, so it gets
    // the separate variable p rather than the start of the vector.
    std::vector<char> out(static_cast<std::size_t>(i2d_ASN1_OBJECT(o, nullptr)));
    unsigned char* p = reinterpret_cast<unsigned char*>(out.data());
    i2d_ASN1_OBJECT(o, &p);
    ASN1_OBJECT_free(o);
    return toHex(out);
}

// SEQUENCE { oid [, 05 00] } as hex.
std::string algIdHex(const char* dotted, bool withNull)
{
    // The length is written as one short-form octet, so the body has to stay below 128 octets. For
    // 1.2.840.113549.1.1.11 the OID takes 11 octets, NULL adds 2, and the result starts 30 0D.
    std::vector<char> body = hex(oidHex(dotted));
    if (withNull) {
        body.push_back(5);
        body.push_back(0);
    }
    std::vector<char> out = {0x30, static_cast<char>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return toHex(out);
}

// The AlgorithmIdentifier whose OID is `dotted`, found inside a DER document
// (short-form SEQUENCE header in front of the OID); its offset, or npos.
std::size_t findAlgId(const std::vector<char>& der, const char* dotted)
{
    // The search starts at 2 so that the two header octets in front of the OID exist, and stops
    // where a whole OID no longer fits. A SEQUENCE with a long-form length, such as 30 81 xx, is
    // not matched, because der[i - 2] is then 81. The first match wins.
    std::vector<char> oid = hex(oidHex(dotted));
    for (std::size_t i = 2; i + oid.size() <= der.size(); ++i)
        if (std::equal(oid.begin(), oid.end(), der.begin() + static_cast<long>(i)) && der[i - 2] == 0x30)
            return i - 2;
    return std::string::npos;
}

// Reads one object that starts in the middle of a document. The bound is everything up to the end
// of the document, so octets after the object are expected, and callers use the returned count as
// the object's own length: to cut it out with slice() or to step to the element behind it.
long readAt(ASNobject& o, const std::vector<char>& der, std::size_t at)
{
    MemFile m(const_cast<char*>(der.data() + at), static_cast<long>(der.size() - at), 0, 0);
    return o.read(&m, static_cast<long>(der.size() - at), 0);
}

// Cuts out len octets from offset at. The range is not checked here; callers pass an offset from
// findAlgId() and a length that readAt() returned as positive.
std::vector<char> slice(const std::vector<char>& der, std::size_t at, long len)
{
    return std::vector<char>(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(at) + len);
}

// Turns a decoded digest back into the name the openssl command line takes. A digest outside these
// five becomes "none", which openssl does not accept as a digest, so a wrongly decoded value shows
// up as a failed command.
const char* opensslDigestName(LvHashAlgo h)
{
    switch (h) {
    case LV_HASH_DHF_ALGO_SHA1: return "sha1";
    case LV_HASH_DHF_ALGO_SHA224: return "sha224";
    case LV_HASH_DHF_ALGO_SHA256: return "sha256";
    case LV_HASH_DHF_ALGO_SHA384: return "sha384";
    case LV_HASH_DHF_ALGO_SHA512: return "sha512";
    default: return "none";
    }
}

// ---------------------------------------------------------------------------
// AlgorithmIdentifier

TEST(X509pAlgorithmIdentifier, BuildersWriteTheirTable)
{
    // A null OID in a row means that the builder has no identifier for that digest and has to
    // return false. SHA-256 with DSA is such a case, although the same row has RSA and ECDSA
    // identifiers.
    struct Row {
        LvHashAlgo hash;
        const char* digest;
        const char* rsa;
        const char* dsa;
        const char* ecdsa;
    } rows[] = {
        {LV_HASH_DHF_ALGO_SHA1, "1.3.14.3.2.26", "1.2.840.113549.1.1.5", "1.2.840.10040.4.3", "1.2.840.10045.4.1"},
        {LV_HASH_DHF_ALGO_SHA224, "2.16.840.1.101.3.4.2.4", "1.2.840.113549.1.1.14", nullptr, "1.2.840.10045.4.3.1"},
        {LV_HASH_DHF_ALGO_SHA256, "2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11", nullptr, "1.2.840.10045.4.3.2"},
        {LV_HASH_DHF_ALGO_SHA384, "2.16.840.1.101.3.4.2.2", "1.2.840.113549.1.1.12", nullptr, "1.2.840.10045.4.3.3"},
        {LV_HASH_DHF_ALGO_SHA512, "2.16.840.1.101.3.4.2.3", "1.2.840.113549.1.1.13", nullptr, "1.2.840.10045.4.3.4"},
        {LV_HASH_DHF_ALGO_RIPEMD128, nullptr, nullptr, nullptr, nullptr},
        {LV_HASH_DHF_ALGO_RIPEMD160, "1.0.10118.3.0.49", "1.3.36.3.3.1.2", "1.3.36.8.5.1.2.2", nullptr},
        {LV_HASH_DHF_ALGO_MD5, "1.2.840.113549.2.5", "1.2.840.113549.1.1.4", nullptr, nullptr},
        {LV_HASH_DHF_ALGO_SHA3_224, "2.16.840.1.101.3.4.2.7", "2.16.840.1.101.3.4.3.13", nullptr, "2.16.840.1.101.3.4.3.9"},
        {LV_HASH_DHF_ALGO_SHA3_256, "2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.3.14", nullptr, "2.16.840.1.101.3.4.3.10"},
        {LV_HASH_DHF_ALGO_SHA3_384, "2.16.840.1.101.3.4.2.9", "2.16.840.1.101.3.4.3.15", nullptr, "2.16.840.1.101.3.4.3.11"},
        {LV_HASH_DHF_ALGO_SHA3_512, "2.16.840.1.101.3.4.2.10", "2.16.840.1.101.3.4.3.16", nullptr, "2.16.840.1.101.3.4.3.12"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.hash));
        // Pointers to members let one loop run the four builders. withNull tells whether the
        // identifier ends in an explicit NULL or stops after the OID, a difference that shows in
        // the encoded octets.
        struct Builder {
            bool (AlgorithmIdentifier::*build)(LvHashAlgo);
            const char* oid;
            bool withNull;
        } builders[] = {
            {&AlgorithmIdentifier::buildDigestAlgoId, r.digest, true},
            {&AlgorithmIdentifier::buildRsaPkcsV15SignAlgoId, r.rsa, true},
            // DSA and ECDSA signature identifiers carry no parameters.
            {&AlgorithmIdentifier::buildDsaSignAlgoId, r.dsa, false},
            {&AlgorithmIdentifier::buildEcdsaSignAlgoId, r.ecdsa, false},
        };
        for (const Builder& b : builders) {
            AlgorithmIdentifier id;
            // The object starts with a valid RSA key identifier so that a refused build can be
            // told from a destructive one: when the builder returns false, the encoding must still
            // equal the one saved in before.
            ASSERT_TRUE(id.buildRsaPublicKeyAlgoId());
            const std::string before = encodeHex(id);
            bool ok = (id.*b.build)(r.hash);
            EXPECT_EQ(ok, b.oid != nullptr);
            EXPECT_EQ(encodeHex(id), b.oid ? algIdHex(b.oid, b.withNull) : before);
        }
    }
    AlgorithmIdentifier ec;
    // Without a curve the EC key identifier is written with NULL parameters.
    EXPECT_TRUE(ec.buildKeyAlgoId(OID_EC_PUBLIC_KEY, nullptr));
    EXPECT_EQ(encodeHex(ec), algIdHex("1.2.840.10045.2.1", true));
    ASNobjectId curve("1.2.840.10045.3.1.7");
    // Building again on the same object replaces the NULL by the curve OID. The length 13 is 19 in
    // decimal: 9 octets for the key OID and 10 for the curve.
    EXPECT_TRUE(ec.buildKeyAlgoId(OID_EC_PUBLIC_KEY, &curve));
    EXPECT_EQ(encodeHex(ec), norm("30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07"));
    AlgorithmIdentifier rsa;
    EXPECT_TRUE(rsa.buildRsaPublicKeyAlgoId());
    EXPECT_EQ(encodeHex(rsa), algIdHex("1.2.840.113549.1.1.1", true));
}

// Checks that missing parameters and NULL parameters stay two different states through reading,
// comparing, copying and writing. readFrom() returns the octets taken, header included, or 0 for a
// refused input.
TEST(X509pAlgorithmIdentifier, ReadWriteCompareAndTags)
{
    AlgorithmIdentifier absent;
    std::vector<char> a = hex("30 0B 06 09 2A 86 48 86 F7 0D 01 01 0B");
    EXPECT_EQ(readFrom(absent, a), 13);
    EXPECT_FALSE(absent.parametersPresent);
    EXPECT_EQ(encodeHex(absent), toHex(a));

    AlgorithmIdentifier withNull;
    std::vector<char> n = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
    EXPECT_EQ(readFrom(withNull, n), 15);
    EXPECT_TRUE(withNull.parametersPresent);
    EXPECT_FALSE(absent == withNull);

    // Re-reading without parameters drops the old ones.
    EXPECT_EQ(readFrom(withNull, a), 13);
    EXPECT_FALSE(withNull.parametersPresent);
    EXPECT_TRUE(absent == withNull);

    // The outer length 0F covers the OID (11 octets) and two NULLs (2 each), so the lengths are
    // consistent. The input is refused because nothing may follow the parameters.
    std::vector<char> trailing = hex("30 0F 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00 05 00");
    AlgorithmIdentifier t;
    EXPECT_EQ(readFrom(t, trailing), 0);

    // The constructor's tag replaces the SEQUENCE tag on output, so the encoding starts with A0 in
    // place of 30 while the contents stay the same. Text that is no OID makes build() return
    // false.
    AlgorithmIdentifier ctx(0xA0);
    ASSERT_TRUE(ctx.build("1.2.840.113549.1.1.11", nullptr));
    EXPECT_EQ(encodeHex(ctx), norm("A0 0B 06 09 2A 86 48 86 F7 0D 01 01 0B"));
    EXPECT_FALSE(ctx.build("not an oid", nullptr));

    // By now withNull has been read again without parameters, so this copy covers the absent
    // state. The assignment below covers an object that holds a NULL.
    AlgorithmIdentifier copy(withNull);
    EXPECT_TRUE(copy == withNull);
    AlgorithmIdentifier assigned;
    std::vector<char> n2 = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
    ASSERT_EQ(readFrom(assigned, n2), 15);
    AlgorithmIdentifier target;
    target = assigned;
    EXPECT_EQ(encodeHex(target), toHex(n2));
}

// ---------------------------------------------------------------------------
// Mappings

TEST(X509pAlgorithmMappings, SignatureAndDigestTables)
{
    // The output variables start at values the table cannot return for SHA-1, so the checks prove
    // that the call wrote them.
    int len = 0;
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    EXPECT_TRUE(rsaPkcsV15SigAndDigOidToDigestParameters(OID_SHA1_WITH_RSA_ENC, &len, &h));
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(len, 20);
    ASNobjectId oid;
    EXPECT_TRUE(digestToRsaPkcsV15SigAndDigOidAndLen(LV_HASH_DHF_ALGO_SHA1, &oid, &len));
    EXPECT_TRUE(oid == "1.2.840.113549.1.1.5");
    EXPECT_FALSE(isRsaPkcsV15SigAndDigOid(OID_MD2_WITH_RSA_ENC));
    // The DSA lookup towards signing has no entry for SHA-256, while the reading direction accepts
    // such an OID further down.
    EXPECT_FALSE(digestToDsaSigAndDigOidAndLen(LV_HASH_DHF_ALGO_SHA256, &oid, &len));
    // More than one OID leads to the same digest, so the mapping is not reversible in this
    // direction: the KDF identifier gives SHA-256, but asking for the OID of SHA-256 gives
    // OID_SHA256.
    EXPECT_STREQ(digestOidToParameters(OID_DHKEY_SHA256_KDF, &len, &h), "SHA-256");
    EXPECT_EQ(len, 32);
    EXPECT_STREQ(digestToOidAndLen(LV_HASH_DHF_ALGO_SHA256, &oid, &len), "SHA-256");
    EXPECT_TRUE(oid == OID_SHA256);
    // A null name does not mean that nothing was written. RIPEMD-128 has no OID here, yet its
    // length of 16 octets is still delivered; len is cleared first so that the 16 must come from
    // this call.
    len = 0;
    EXPECT_EQ(digestToOidAndLen(LV_HASH_DHF_ALGO_RIPEMD128, &oid, &len), nullptr);
    EXPECT_EQ(len, 16);
    // A value outside the enumeration is reported by an exception, unlike a known digest without
    // an OID, which gives a null result.
    EXPECT_THROW(digestToOidAndLen(static_cast<LvHashAlgo>(99), &oid, &len), ZirizException);
    // The PSS identifier counts both as an RSA public key OID and as a signature OID, since it can
    // stand in either place.
    EXPECT_TRUE(isRsaSubPubKeyOid(OID_RSASSA_PSS));
    EXPECT_TRUE(isRsaAnySigOid(OID_RSASSA_PSS));
    EXPECT_FALSE(isRsaSubPubKeyOid(OID_DSA));
    EXPECT_TRUE(isECDsaSigAndDigOid(OID_ECDSA_WITH_SHA3_512));
    EXPECT_TRUE(isDsaSigAndDigOid(OID_DSA_WITH_RIPEMD160));

    // DSA with SHA-2 and SHA-3 is read, but never chosen for signing.
    const struct {
        const char* oid;
        LvHashAlgo hash;
        int length;
    } dsaRead[] = {{"2.16.840.1.101.3.4.3.1", LV_HASH_DHF_ALGO_SHA224, 28},
                   {"2.16.840.1.101.3.4.3.2", LV_HASH_DHF_ALGO_SHA256, 32},
                   {"2.16.840.1.101.3.4.3.4", LV_HASH_DHF_ALGO_SHA512, 64},
                   {"2.16.840.1.101.3.4.3.8", LV_HASH_DHF_ALGO_SHA3_512, 64}};
    // Each OID goes through both reading paths, the direct DSA table and the general lookup by
    // AlgorithmIdentifier, which must agree on hash and length. The last check turns the direction
    // round: the same hash must yield no DSA OID for signing.
    for (const auto& c : dsaRead) {
        SCOPED_TRACE(c.oid);
        const ASNobjectId id(c.oid);
        EXPECT_TRUE(isDsaSigAndDigOid(id));
        EXPECT_FALSE(isECDsaSigAndDigOid(id));
        len = 0;
        EXPECT_TRUE(dsaSigAndDigOidToDigestParameters(id, &len, &h));
        EXPECT_EQ(h, c.hash);
        EXPECT_EQ(len, c.length);
        AlgorithmIdentifier algo;
        algo.algorithm = id;
        unsigned int ulen = 0;
        EXPECT_TRUE(signatureAlgoIdToDigestParameters(algo, &h, &ulen));
        EXPECT_EQ(ulen, static_cast<unsigned int>(c.length));
        EXPECT_FALSE(digestToDsaSigAndDigOidAndLen(c.hash, &oid, &len));
    }
    // The next arc values are ECDSA with SHA-3 and RSA with SHA-3, not DSA.
    EXPECT_FALSE(isDsaSigAndDigOid(ASNobjectId("2.16.840.1.101.3.4.3.9")));
    EXPECT_FALSE(isDsaSigAndDigOid(ASNobjectId("2.16.840.1.101.3.4.3.13")));
    EXPECT_TRUE(digestToDsaSigAndDigOidAndLen(LV_HASH_DHF_ALGO_SHA1, &oid, &len));
    EXPECT_TRUE(oid == OID_DSA_WITH_SHA1);

    // Every digest row maps back to itself.
    const LvHashAlgo all[] = {LV_HASH_DHF_ALGO_SHA1,     LV_HASH_DHF_ALGO_SHA224,   LV_HASH_DHF_ALGO_SHA256,
                              LV_HASH_DHF_ALGO_SHA384,   LV_HASH_DHF_ALGO_SHA512,   LV_HASH_DHF_ALGO_RIPEMD160,
                              LV_HASH_DHF_ALGO_MD5,      LV_HASH_DHF_ALGO_SHA3_224, LV_HASH_DHF_ALGO_SHA3_256,
                              LV_HASH_DHF_ALGO_SHA3_384, LV_HASH_DHF_ALGO_SHA3_512};
    // Null is accepted for the length output in both directions. RIPEMD-128 is left out of the
    // list because digestToOidAndLen() has no OID for it, and the ASSERT would end the test there.
    for (LvHashAlgo a : all) {
        ASSERT_NE(digestToOidAndLen(a, &oid, nullptr), nullptr);
        EXPECT_NE(digestOidToParameters(oid, nullptr, &h), nullptr);
        EXPECT_EQ(h, a);
    }
}

// Which outputs the caller asks for decides whether bcOidToParameters() succeeds. A value that
// cannot be given makes the result null if its pointer is passed, while the same OID succeeds if
// that pointer is null. Other outputs may be filled in even when the result is null.
TEST(X509pAlgorithmMappings, BlockCiphers)
{
    int block = 0, key = 0;
    LvBcAlgo c = static_cast<LvBcAlgo>(0);
    bool device = true;
    // Asking for the LvBcAlgo value makes this lookup fail, though the block length is still
    // written. With a null in that place the next call returns the name and a key length of 32.
    EXPECT_EQ(bcOidToParameters(OID_NASZ1, &block, &c, &device, &key), nullptr);
    EXPECT_EQ(block, 8);
    EXPECT_STREQ(bcOidToParameters(OID_NASZ1, &block, nullptr, &device, &key), "NASZ1");
    EXPECT_EQ(key, 32);
    // RC2 has a variable key length, so the OID alone cannot supply one. The call fails when key
    // is passed and succeeds when it is null; the cipher value is written in both cases.
    EXPECT_EQ(bcOidToParameters(OID_RC2_CBC, &block, &c, &device, &key), nullptr);
    EXPECT_EQ(c, LV_BC_ALGO_RC2);
    EXPECT_STREQ(bcOidToParameters(OID_RC2_CBC, &block, &c, &device, nullptr), "RC2");
    EXPECT_STREQ(bcOidToParameters(OID_DES_EEE3_CBC_VORTA, &block, &c, &device, &key), "DES-EEE");
    EXPECT_TRUE(device);
    EXPECT_EQ(key, 24);
    EXPECT_STREQ(bcOidToParameters(OID_AES256_CBC, &block, &c, &device, &key), "AES-256");
    // device was true after the previous lookup, so false here shows that the flag is written for
    // AES too and not just set when it applies.
    EXPECT_FALSE(device);
    EXPECT_EQ(block, 16);
    EXPECT_EQ(key, 32);
    // An OID that names a digest and no cipher gives null.
    EXPECT_EQ(bcOidToParameters(OID_SHA1, &block, &c, &device, &key), nullptr);
}

// ---------------------------------------------------------------------------
// RSASSA-PSS and RSAES-OAEP parameters

TEST(X509pRsaPssParams, BuildReadAndDefaults)
{
    RsaPssParams p;
    // The outer length 34 is 52 in decimal: 17 octets for the hash field, 30 for the mask
    // generation and 5 for the salt length 32 (hex 20). The trailer field 1 equals its default and
    // is left out, as DER demands.
    ASSERT_TRUE(p.build(LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA256, 32, 1));
    EXPECT_EQ(encodeHex(p), norm("30 34 A0 0F 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00"
                                 " A1 1C 30 1A 06 09 2A 86 48 86 F7 0D 01 01 08 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00"
                                 " A2 03 02 01 20"));
    RsaPssParams d;
    // SHA-1, MGF1 with SHA-1, salt length 20 and trailer 1 are the four defaults, so no field is
    // written and an empty SEQUENCE remains.
    ASSERT_TRUE(d.build(LV_HASH_DHF_ALGO_SHA1, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1, 20, 1));
    EXPECT_EQ(encodeHex(d), norm("30 00"));
    // A zero mask hash is no usable digest, and build() reports it by returning false.
    EXPECT_FALSE(d.build(LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, static_cast<LvHashAlgo>(0), 20, 1));

    RsaPssParams r;
    std::vector<char> empty = hex("30 00");
    // The opposite direction: from an empty SEQUENCE the getters have to supply the four defaults
    // themselves, since no field was read.
    ASSERT_EQ(readFrom(r, empty), 2);
    LvHashAlgo mh = static_cast<LvHashAlgo>(0);
    EXPECT_EQ(r.getHashAlgorithm(), LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(r.getMaskGenAlgorithm(&mh), 1);
    EXPECT_EQ(mh, LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(r.getSaltLength(), 20);
    EXPECT_EQ(r.getTrailerField(), 1);

    // A result of 0 means that read() refused the input. Fields have to come in ascending tag
    // order, at most once, with constructed context tags from A0 to A3. A trailer of 2 is
    // well-formed and gets through with its full 7 octets; judging the value is left to the
    // conversion function tested below.
    struct Case {
        const char* name;
        const char* in;
        long result;
    } cases[] = {
        {"salt before hash", "30 14 A2 03 02 01 20 A0 0D 30 0B 06 09 60 86 48 01 65 03 04 02 01", 0},
        {"repeated mask generation",
         "30 18 A1 0B 30 09 06 07 2A 86 48 86 F7 0D 01 A1 09 30 07 06 05 2B 0E 03 02 1A", 0},
        {"primitive context tag", "30 03 80 01 01", 0},
        {"unknown field", "30 05 A4 03 02 01 01", 0},
        {"trailer 2", "30 05 A3 03 02 01 02", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RsaPssParams x;
        std::vector<char> in = hex(c.in);
        EXPECT_EQ(readFrom(x, in), c.result);
    }
    RsaPssParams t2;
    std::vector<char> tr = hex("30 05 A3 03 02 01 02");
    ASSERT_EQ(readFrom(t2, tr), 7);
    unsigned long trailer = 0;
    // Without a trailer output the caller would not learn that the value differs from 1, so the
    // conversion fails. With the output passed, it succeeds and leaves the decision to the caller.
    EXPECT_FALSE(rsaPssAlgoIdToSignatureParams(&t2, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(rsaPssAlgoIdToSignatureParams(&t2, nullptr, nullptr, nullptr, nullptr, &trailer));
    EXPECT_EQ(trailer, 2u);

    // Nine significant octets do not fit.
    RsaPssParams big;
    // The salt length here is 2 to the power of 64, one more than eight octets can hold. Reading
    // works because the INTEGER is kept as octets; the conversion in getSaltLength() is what
    // fails, with -1, so callers have to test for a negative result.
    std::vector<char> b = hex("30 0D A2 0B 02 09 01 00 00 00 00 00 00 00 00");
    ASSERT_EQ(readFrom(big, b), 15);
    EXPECT_EQ(big.getSaltLength(), -1);

    // An explicitly encoded SHA-1 stays present and compares unequal.
    RsaPssParams explicitSha1;
    std::vector<char> e = hex("30 0B A0 09 30 07 06 05 2B 0E 03 02 1A");
    ASSERT_EQ(readFrom(explicitSha1, e), 13);
    EXPECT_EQ(encodeHex(explicitSha1), toHex(e));
    // r was read from an empty SEQUENCE and reports SHA-1 as well, so equality looks at which
    // fields are present and not just at the values they stand for. Keeping that presence is what
    // lets the input be written back octet for octet.
    EXPECT_FALSE(explicitSha1 == r);
    RsaPssParams copy;
    copy = explicitSha1;
    EXPECT_TRUE(copy == explicitSha1);
}

// The hash output is optional, but leaving it out narrows what getMaskGenAlgorithm() accepts. With
// a null pointer a mask hash other than SHA-1 gives -1, because the caller could not be told about
// it.
TEST(X509pRsaPssParams, MaskGeneration)
{
    struct Case {
        const char* name;
        const char* in;
        bool withHash;
        int expected;
    } cases[] = {
        {"MGF1-SHA-256 without a hash output", "30 1E A1 1C 30 1A 06 09 2A 86 48 86 F7 0D 01 01 08 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00", false, -1},
        {"MGF1-SHA-256", "30 1E A1 1C 30 1A 06 09 2A 86 48 86 F7 0D 01 01 08 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00", true, 1},
        {"MGF1-SHA-1 written out", "30 16 A1 14 30 12 06 09 2A 86 48 86 F7 0D 01 01 08 30 05 06 03 2B 0E 03 02 1A", false, -1},
        {"other MGF", "30 0D A1 0B 30 09 06 07 2A 86 48 86 F7 0D 01", true, -1},
        {"MGF1 without parameters", "30 0D A1 0B 30 09 06 09 2A 86 48 86 F7 0D 01 01 08", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RsaPssParams p;
        std::vector<char> in = hex(c.in);
        // An expected -1 means that no usable mask generation comes out, whichever step refuses
        // it: the reader, or getMaskGenAlgorithm() after a successful read.
        if (readFrom(p, in) <= 0) {
            EXPECT_EQ(c.expected, -1);
            continue;
        }
        LvHashAlgo h = static_cast<LvHashAlgo>(0);
        EXPECT_EQ(p.getMaskGenAlgorithm(c.withHash ? &h : nullptr), c.expected);
    }
    // MGF1 with an explicit SHA-1 is accepted without a hash output.
    RsaPssParams sha1;
    std::vector<char> in = hex("30 18 A1 16 30 14 06 09 2A 86 48 86 F7 0D 01 01 08 30 07 06 05 2B 0E 03 02 1A");
    ASSERT_EQ(readFrom(sha1, in), 26);
    EXPECT_EQ(sha1.getMaskGenAlgorithm(nullptr), 1);
}

TEST(X509pRsaPssParams, AlgorithmIdentifierForms)
{
    AlgorithmIdentifier id;
    ASSERT_TRUE(id.build(OID_RSASSA_PSS, nullptr));
    LvHashAlgo h, mh;
    unsigned long salt = 0, trailer = 0;
    LvMgfAlgo mgf;
    bool present = true;
    // The last argument is where absent parameters are reported. If it is null, an identifier
    // without parameters is refused, so a caller cannot take the defaults for values that were
    // really encoded.
    EXPECT_FALSE(rsaPssAlgoIdToSignatureParams(id, &h, &salt, &mgf, &mh, &trailer, nullptr));
    EXPECT_TRUE(rsaPssAlgoIdToSignatureParams(id, &h, &salt, &mgf, &mh, &trailer, &present));
    EXPECT_FALSE(present);
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(mh, LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(salt, 20u);
    EXPECT_EQ(trailer, 1u);
    unsigned int len = 0;
    // This function has no output that could report the missing parameters, so it refuses the
    // identifier instead of returning SHA-1.
    EXPECT_FALSE(signatureAlgoIdToDigestParameters(id, &h, &len));

    RsaPssParams p;
    ASSERT_TRUE(p.build(LV_HASH_DHF_ALGO_SHA384, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA384, 48, 1));
    // The same object now gets real parameters, and the general lookup takes the digest from
    // inside them, as the PSS OID itself names none.
    ASSERT_TRUE(id.build(OID_RSASSA_PSS, &p));
    EXPECT_TRUE(signatureAlgoIdToDigestParameters(id, &h, &len));
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA384);
    EXPECT_EQ(len, 48u);
    // Not PSS, or NULL parameters: refused.
    AlgorithmIdentifier nul;
    ASSERT_TRUE(nul.build(OID_RSASSA_PSS, nullptr));
    // A NULL counts as present parameters, but it is not the SEQUENCE that PSS requires. The
    // presence output therefore does not help here, as it did for the identifier without
    // parameters.
    nul.setNullParameters();
    EXPECT_FALSE(rsaPssAlgoIdToSignatureParams(nul, &h, &salt, &mgf, &mh, &trailer, &present));
}

// PSS parameters as openssl writes them in a key and in a certificate.
TEST(X509pRsaPssParams, FromOpensslKeysAndCertificates)
{
    asnc::TempDir dir;
    // The key uses different digests for the message and for MGF1, so a decoder that swaps or
    // merges the two fields fails.
    ASSERT_TRUE(asnc::run("openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024"
                          " -pkeyopt rsa_pss_keygen_md:sha256 -pkeyopt rsa_pss_keygen_mgf1_md:sha384"
                          " -pkeyopt rsa_pss_keygen_saltlen:32 -outform DER -out " + dir.file("pss.der")));
    ASSERT_TRUE(asnc::run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + dir.file("k.pem")));
    // A salt of 24 octets is needed with SHA-512 and a 1024-bit key. PSS needs digest + salt + 2
    // octets: 64 + 24 + 2 = 90 fits the 128 available, while a salt as long as the digest would
    // need 130. No MGF1 digest is given, so openssl uses the signature's digest for it.
    ASSERT_TRUE(asnc::run("openssl req -x509 -new -key " + dir.file("k.pem") + " -subj /CN=x -sha512"
                          " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:24 -outform DER -out " +
                          dir.file("c.der")));
    struct Case {
        const char* file;
        LvHashAlgo hash, mgfHash;
        unsigned long salt;
    } cases[] = {
        {"pss.der", LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384, 32},
        {"c.der", LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA512, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<char> der = asnc::readFile(dir.file(c.file));
        std::size_t at = findAlgId(der, "1.2.840.113549.1.1.10");
        ASSERT_NE(at, std::string::npos);
        AlgorithmIdentifier id;
        // n is the encoded length of this identifier alone. It marks the end of the octets that
        // our own encoding is compared with below.
        long n = readAt(id, der, at);
        ASSERT_GT(n, 0);
        LvHashAlgo h, mh;
        unsigned long salt = 0, trailer = 0;
        LvMgfAlgo mgf;
        // The presence output may be null here, because both files carry a parameter SEQUENCE.
        ASSERT_TRUE(rsaPssAlgoIdToSignatureParams(id, &h, &salt, &mgf, &mh, &trailer, nullptr));
        EXPECT_EQ(h, c.hash);
        EXPECT_EQ(mh, c.mgfHash);
        EXPECT_EQ(salt, c.salt);
        EXPECT_EQ(trailer, 1u);
        // Our build of the same values writes openssl's octets.
        RsaPssParams built;
        ASSERT_TRUE(built.build(c.hash, LV_MGF_ALGO_MGF1, c.mgfHash, c.salt, 1));
        AlgorithmIdentifier ours;
        ASSERT_TRUE(ours.build(OID_RSASSA_PSS, &built));
        EXPECT_EQ(encodeHex(ours), toHex(slice(der, at, n)));
    }
}

// A label is stored if both the pointer and the length say so. A null pointer with length 5 and a
// real pointer with length 0 both lead to an absent source field, which the getters show as null
// and 0.
TEST(X509pRsaOaepParams, BuildAndLabel)
{
    RsaOaepParams p;
    ASSERT_TRUE(p.build(LV_HASH_DHF_ALGO_SHA1, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1, nullptr, 5));
    EXPECT_FALSE(p.pSourceFuncPresent);
    EXPECT_EQ(p.getPSourceMemory(), nullptr);
    EXPECT_EQ(p.getPSourceMemoryLen(), 0u);
    const unsigned char label[] = {1, 2, 3};
    ASSERT_TRUE(p.build(LV_HASH_DHF_ALGO_SHA1, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1, label, 0));
    EXPECT_FALSE(p.pSourceFuncPresent);
    // Hash and mask hash differ and the label has three octets, so the round trip covers more than
    // defaults. The mask hash is SHA-1, the default, which must survive being left out.
    ASSERT_TRUE(p.build(LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1, label, 3));
    RsaOaepParams back;
    std::vector<char> der = asnc::encode(p);
    ASSERT_EQ(readFrom(back, der), static_cast<long>(der.size()));
    EXPECT_TRUE(back == p);
    // The length is asserted before the pointer is used, so that the vector below is not built
    // from memory that is too short or null.
    ASSERT_EQ(back.getPSourceMemoryLen(), 3u);
    EXPECT_EQ(std::vector<unsigned char>(back.getPSourceMemory(), back.getPSourceMemory() + 3),
              std::vector<unsigned char>(label, label + 3));

    LvHashAlgo h, mh;
    LvMgfAlgo mgf;
    // Both outputs start with values other than the defaults, so null and 0 afterwards prove that
    // they were written.
    const unsigned char* l = label;
    unsigned long ll = 7;
    // A null parameter pointer stands for absent parameters and yields the defaults. The cast
    // gives the null a type and so picks the overload for a parameter object over the one for an
    // AlgorithmIdentifier.
    EXPECT_TRUE(rsaOaepAlgoIdToEncryptionParams(static_cast<const RsaOaepParams*>(nullptr), &h, &mgf, &mh, &l, &ll));
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(mh, LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(ll, 0u);
}

// OAEP parameters of a CMS recipient, decoded by us, drive openssl's own
// decryption of the wrapped key: wrong values would make it fail.
TEST(X509pRsaOaepParams, FromOpensslCmsRecipient)
{
    asnc::TempDir dir;
    ASSERT_TRUE(asnc::run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + dir.file("k.pem")));
    ASSERT_TRUE(asnc::run("openssl req -x509 -new -key " + dir.file("k.pem") + " -subj /CN=x -out " + dir.file("c.pem")));
    asnc::writeFile(dir.file("m.txt"), "hello");
    // The two digests differ so that swapping them would be noticed. With SHA-256 a 1024-bit key
    // leaves 128 - 2 * 32 - 2 = 62 octets for the message, enough for the 16-octet AES key. The
    // digest used by MGF1 does not change that size.
    ASSERT_TRUE(asnc::run("openssl cms -encrypt -in " + dir.file("m.txt") + " -recip " + dir.file("c.pem") +
                          " -keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha512"
                          " -keyopt rsa_oaep_label:0102030405 -aes128 -outform DER -out " + dir.file("e.der")));
    std::vector<char> der = asnc::readFile(dir.file("e.der"));
    std::size_t at = findAlgId(der, "1.2.840.113549.1.1.7");
    ASSERT_NE(at, std::string::npos);
    AlgorithmIdentifier id;
    long n = readAt(id, der, at);
    ASSERT_GT(n, 0);
    LvHashAlgo h, mh;
    LvMgfAlgo mgf;
    std::vector<unsigned char> label;
    // This overload returns the label in a vector, so length and octets come together, without a
    // separate length output.
    ASSERT_TRUE(rsaOaepAlgoIdToEncryptionParams(id, &h, &mgf, &mh, &label));
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(mh, LV_HASH_DHF_ALGO_SHA512);
    EXPECT_EQ(label, (std::vector<unsigned char>{1, 2, 3, 4, 5}));
    // Without an MGF-hash output only MGF1-SHA-1 would do.
    EXPECT_FALSE(rsaOaepAlgoIdToEncryptionParams(id, &h, &mgf, nullptr, &label));

    ASNoctstr wrapped;
    // In a CMS key transport recipient the encrypted key follows the key encryption algorithm
    // directly. Stepping n octets on from the identifier therefore lands on the OCTET STRING with
    // the wrapped key.
    ASSERT_GT(readAt(wrapped, der, at + static_cast<std::size_t>(n)), 0);
    std::vector<char> ek(wrapped.getMemory(), wrapped.getMemory() + wrapped.getContentsLength());
    std::string ekFile = dir.file("ek.bin");
    {
        // The inner block closes the stream before openssl is started; without it, octets still
        // buffered could be missing from the file.
        std::ofstream out(ekFile, std::ios::binary);
        out.write(ek.data(), static_cast<std::streamsize>(ek.size()));
    }
    std::string labelHex;
    for (unsigned char b : label) {
        // Two hex digits and the terminating zero fill the three characters. The loop variable is
        // unsigned, so an octet of 80 or more does not turn into a negative number with extra
        // digits.
        char t[3];
        std::snprintf(t, sizeof t, "%02x", b);
        labelHex += t;
    }
    // The digests and the label come from the decoded variables and not from the literals above.
    // OAEP decryption checks them, so an error in decoding makes openssl fail.
    std::string cmd = "openssl pkeyutl -decrypt -inkey " + dir.file("k.pem") + " -in " + ekFile + " -out " +
                      dir.file("cek.bin") + " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:" +
                      opensslDigestName(h) + " -pkeyopt rsa_mgf1_md:" + opensslDigestName(mh) +
                      " -pkeyopt rsa_oaep_label:" + labelHex;
    EXPECT_TRUE(asnc::run(cmd));
    // The unwrapped content key is an AES-128 key, hence 16 octets.
    EXPECT_EQ(asnc::readFile(dir.file("cek.bin")).size(), 16u);
    // Our own re-encoding of the decoded values is openssl's.
    RsaOaepParams ours;
    // readAny() returns 1 for success, not a count of octets as read() does. Assigning the
    // parameter object to an ASNany encodes it anew, so the comparison below covers our writer as
    // well as our reader.
    ASSERT_EQ(ours.readAny(&id.parameters), 1);
    ASNany again(TAG_ANY);
    again = ours;
    EXPECT_TRUE(again == id.parameters);
}

// A digest algorithm followed by the digest as an OCTET STRING. In the first encoding the length
// 10 is 16 in decimal: 11 octets for the identifier with NULL and 5 for the three-octet digest.
TEST(X509pDigestInfo, ReadWriteCompare)
{
    PKCS1DigestEnv d;
    ASSERT_TRUE(d.digestAlgorithm.buildDigestAlgoId(LV_HASH_DHF_ALGO_SHA1));
    d.digest.build("abc", 3);
    EXPECT_EQ(encodeHex(d), norm("30 10 30 09 06 05 2B 0E 03 02 1A 05 00 04 03 61 62 63"));
    EXPECT_TRUE(d == reinterpret_cast<const unsigned char*>("abc"));
    // The operand is a bare pointer without a length, so the caller has to supply as many octets
    // as the digest holds. "ab" does so with its terminating zero: three octets, of which the last
    // differs. A null pointer compares unequal.
    EXPECT_FALSE(d == reinterpret_cast<const unsigned char*>("ab"));
    EXPECT_FALSE(d == nullptr);
    PKCS1DigestEnv r;
    // A digest identifier without the NULL is accepted on reading, although buildDigestAlgoId()
    // writes one.
    std::vector<char> noParams = hex("30 0C 30 07 06 05 2B 0E 03 02 1A 04 01 61");
    EXPECT_EQ(readFrom(r, noParams), 14);
    EXPECT_TRUE(r == reinterpret_cast<const unsigned char*>("a"));
    // The two extra octets are counted in the outer length, so they form a third element inside
    // the SEQUENCE, which is refused.
    std::vector<char> extra = hex("30 0E 30 07 06 05 2B 0E 03 02 1A 04 01 61 05 00");
    EXPECT_EQ(readFrom(r, extra), 0);
}

// ---------------------------------------------------------------------------
// PBES2, PBKDF2, RC2-CBC

TEST(X509pPbe2Params, FromOpensslPkcs8AndWrittenBackIdentically)
{
    asnc::TempDir dir;
    ASSERT_TRUE(asnc::run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + dir.file("k.pem")));
    // The cases combine a default and two explicit pseudo-random functions with ciphers of both
    // block sizes. The IV is as long as the cipher's block: 16 octets for AES and 8 for triple
    // DES.
    struct Case {
        const char* prf;
        const char* cipher;
        const char* prfOid;  // null: the DEFAULT, omitted
        const char* cipherOid;
        int ivLength;
    } cases[] = {
        {"hmacWithSHA256", "aes-256-cbc", "1.2.840.113549.2.9", "2.16.840.1.101.3.4.1.42", 16},
        {"hmacWithSHA1", "aes-128-cbc", nullptr, "2.16.840.1.101.3.4.1.2", 16},
        {"hmacWithSHA512", "des-ede3-cbc", "1.2.840.113549.2.11", "1.2.840.113549.3.7", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prf);
        // The file name contains the function's name, so the cases do not overwrite each other's
        // output.
        std::string out = dir.file(std::string(c.prf) + ".der");
        ASSERT_TRUE(asnc::run("openssl pkcs8 -topk8 -v2 " + std::string(c.cipher) + " -v2prf " + c.prf + " -in " +
                              dir.file("k.pem") + " -passout pass:x -outform DER -out " + out));
        std::vector<char> der = asnc::readFile(out);
        std::size_t at = findAlgId(der, "1.2.840.113549.1.5.13");
        ASSERT_NE(at, std::string::npos);
        AlgorithmIdentifier pbes2;
        long n = readAt(pbes2, der, at);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(pbes2.parametersPresent);

        Pbe2Parameters params;
        // Decoding goes down layer by layer. The outer identifier holds its parameters as
        // undecoded ASN.1; from these come the key derivation and encryption identifiers, whose
        // own parameters are read next as a Pbkdf2Params and as the OCTET STRING with the IV.
        ASSERT_EQ(params.readAny(&pbes2.parameters), 1);
        EXPECT_TRUE(params.keyDerivationFunc.algorithm == OID_pBKDF2);
        EXPECT_TRUE(params.encryptionScheme.algorithm == c.cipherOid);
        ASSERT_TRUE(params.keyDerivationFunc.parametersPresent);
        Pbkdf2Params kdf;
        ASSERT_EQ(kdf.readAny(&params.keyDerivationFunc.parameters), 1);
        // Index 0 is the salt given directly as an OCTET STRING, so the field specified may be
        // used below.
        EXPECT_EQ(kdf.salt.getChosenIndex(), 0);
        // The salt length is the choice of the installed openssl, so the check sets a lower limit
        // instead of an exact number.
        EXPECT_GE(kdf.salt.specified.getContentsLength(), 8);
        EXPECT_TRUE(kdf.iterationCount == 2048);
        EXPECT_FALSE(kdf.keyLength);
        // For hmacWithSHA1 the field is missing from openssl's output, and isDefault() must say
        // so; otherwise writing back would add it and change the octets.
        if (c.prfOid) {
            EXPECT_TRUE(kdf.prf.value.algorithm == c.prfOid);
            EXPECT_FALSE(kdf.prf.isDefault());
        } else {
            EXPECT_TRUE(kdf.prf.isDefault());
        }
        ASNoctstr iv;
        ASSERT_EQ(iv.readAny(&params.encryptionScheme.parameters), 1);
        EXPECT_EQ(iv.getContentsLength(), c.ivLength);

        // Written back, field by field and whole, octet for octet.
        AlgorithmIdentifier kdfId;
        // The key derivation part is compared first and the whole afterwards, so a failure shows
        // whether the inner parameters or the layers around them differ.
        ASSERT_TRUE(kdfId.build(OID_pBKDF2, &kdf));
        EXPECT_EQ(encodeHex(kdfId), encodeHex(params.keyDerivationFunc));
        AlgorithmIdentifier again;
        ASSERT_TRUE(again.build(OID_pkcs5PBES2, &params));
        EXPECT_EQ(encodeHex(again), toHex(slice(der, at, n)));
    }
}

// Tries the optional elements after the count in their various combinations. Key length and prf
// carry no context tags, so the reader has to tell them apart by their universal tags, INTEGER and
// SEQUENCE, and has to refuse whatever else follows.
TEST(X509pPbkdf2Params, DefiniteReads)
{
    const char* salt = "04 02 AA BB";
    const char* iter = "02 02 08 00";
    const char* key = "02 01 20";
    // This is the default function written out in full. It is still read as present, so
    // isDefault() is false and the same octets are written back.
    const char* sha1Null = "30 0C 06 08 2A 86 48 86 F7 0D 02 07 05 00";
    const char* sha256 = "30 0C 06 08 2A 86 48 86 F7 0D 02 09 05 00";
    // Joins the parts under a SEQUENCE header with a one-octet length, which holds for bodies
    // below 128 octets. Salt, count, key length and prf take 4 + 4 + 3 + 14 = 25 octets, so that
    // input starts 30 19.
    auto seq = [](std::vector<std::string> parts) {
        std::vector<char> body;
        for (const std::string& p : parts) {
            std::vector<char> b = hex(p);
            body.insert(body.end(), b.begin(), b.end());
        }
        std::vector<char> out = {0x30, static_cast<char>(body.size())};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // The two flags are checked for refused inputs as well. A read that fails late leaves the
    // fields it had already taken: with a context tag after the key length the result is 0, yet
    // keyLength is set. After a failure the object must not be used as if it were empty.
    struct Case {
        const char* name;
        std::vector<char> in;
        long result;
        bool keyLength;
        bool prfDefault;
    } cases[] = {
        {"salt and count", seq({salt, iter}), 1, false, true},
        {"hmacWithSHA1 with NULL", seq({salt, iter, sha1Null}), 1, false, false},
        {"hmacWithSHA256", seq({salt, iter, sha256}), 1, false, false},
        {"key length and prf", seq({salt, iter, key, sha256}), 1, true, false},
        {"key length alone", seq({salt, iter, key}), 1, true, true},
        {"octet string third", seq({salt, iter, "04 01 00"}), 0, false, true},
        {"trailing after prf", seq({salt, iter, sha256, "05 00"}), 0, false, false},
        {"context tag after key length", seq({salt, iter, key, "A0 00"}), 0, true, true},
        {"other source salt", seq({"30 07 06 05 2B 0E 03 02 1A", iter}), 1, false, true},
        // The salt's alternatives are universal: no tag takes their place.
        {"salt as [4]", seq({"84 02 AA BB", iter}), 0, false, true},
        {"salt as [APPLICATION 4]", seq({"44 02 AA BB", iter}), 0, false, true},
        {"other source salt as [0]", seq({"A0 07 06 05 2B 0E 03 02 1A", iter}), 0, false, true},
        {"other source salt as [PRIVATE 16]", seq({"F0 07 06 05 2B 0E 03 02 1A", iter}), 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pbkdf2Params p;
        long r = readFrom(p, c.in);
        // The inputs have different lengths, so a positive count is reduced to 1, while 0 or a
        // negative result is compared as it is.
        EXPECT_EQ(r > 0 ? 1 : r, c.result);
        EXPECT_EQ(static_cast<bool>(p.keyLength), c.keyLength);
        EXPECT_EQ(p.prf.isDefault(), c.prfDefault);
        if (c.result == 1) {
            EXPECT_EQ(encodeHex(p), toHex(c.in));
        }
    }
    Pbkdf2Params other;
    std::vector<char> os = seq({"30 07 06 05 2B 0E 03 02 1A", iter});
    ASSERT_GT(readFrom(other, os), 0);
    // Index 1 is the salt given by an AlgorithmIdentifier, the other source.
    EXPECT_EQ(other.salt.getChosenIndex(), 1);

    // A second read starts clean: no key length or prf from the first one.
    Pbkdf2Params reused;
    std::vector<char> full = seq({salt, iter, key, sha256});
    ASSERT_GT(readFrom(reused, full), 0);
    std::vector<char> bare = seq({salt, iter});
    ASSERT_GT(readFrom(reused, bare), 0);
    EXPECT_FALSE(reused.keyLength);
    EXPECT_TRUE(reused.prf.isDefault());
    EXPECT_EQ(encodeHex(reused), toHex(bare));
}

// In the indefinite form no length tells where the contents stop, so after the count the reader
// must recognise 00 00 as the end at whichever optional element it appears. The result counts the
// two header octets and the two end octets: 2 + 4 + 4 + 2 = 12 for salt and count alone.
TEST(X509pPbkdf2Params, IndefiniteReads)
{
    struct Case {
        const char* name;
        const char* in;
        long result;
        bool keyLength;
        bool prfDefault;
    } cases[] = {
        {"ends after the count", "30 80 04 02 AA BB 02 02 08 00 00 00", 12, false, true},
        {"key length", "30 80 04 02 AA BB 02 02 08 00 02 01 20 00 00", 15, true, true},
        {"key length and prf",
         "30 80 04 02 AA BB 02 02 08 00 02 01 20 30 0C 06 08 2A 86 48 86 F7 0D 02 09 05 00 00 00", 29, true, false},
        {"prf alone", "30 80 04 02 AA BB 02 02 08 00 30 0C 06 08 2A 86 48 86 F7 0D 02 09 05 00 00 00", 26, false, false},
        {"end before the count", "30 80 04 02 AA BB 00 00", 0, false, true},
        {"end before the salt", "30 80 00 00", 0, false, true},
        {"no end", "30 80 04 02 AA BB 02 02 08 00 04 01 00 00 00", 0, false, true},
        {"cut", "30 80 04 02 AA BB 02 02 08 00", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> in = hex(c.in);
        // A NULL behind the object shows that reading stops at the end octets and does not count
        // what follows. For the input named "cut" the NULL lies where the end octets belong, and
        // since it is neither key length, prf nor end, the read is refused.
        std::vector<char> withTail = in;
        withTail.push_back(0x05);
        withTail.push_back(0x00);
        Pbkdf2Params p;
        MemFile m(withTail.data(), static_cast<long>(withTail.size()), 0, 0);
        long r = p.read(&m, static_cast<long>(withTail.size()), 0);
        EXPECT_EQ(r, c.result);
        // For refused inputs the flags in the table are not compared here, unlike in the
        // definite-length test.
        if (r > 0) {
            EXPECT_EQ(static_cast<bool>(p.keyLength), c.keyLength);
            EXPECT_EQ(p.prf.isDefault(), c.prfDefault);
            // The next read on the file starts after the end-of-contents octets.
            EXPECT_EQ(m.get_pos(), r);
        }
    }
    // An enclosing bound that leaves no room for the end-of-contents octets.
    Pbkdf2Params p;
    std::vector<char> in = hex("30 80 04 02 AA BB 02 02 08 00 00 00");
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    // The file holds the 12 octets in full, but the caller allows 11. The contents end after 10,
    // so one octet is left for an end mark that needs two. The bound given by the caller has to
    // count, not the data that happens to be there.
    EXPECT_EQ(p.read(&m, 11, 0), 0);
}

// The version is optional and the IV is required, so an IV alone is accepted while a version alone
// is refused. Both elements are told apart by their tags, and the same rule holds in the
// indefinite form, where the end octets must follow the IV.
TEST(X509pRc2CbcParameter, Reads)
{
    struct Case {
        const char* name;
        const char* in;
        long result;
        bool version;
    } cases[] = {
        {"version and iv", "30 0D 02 01 3A 04 08 01 02 03 04 05 06 07 08", 15, true},
        {"iv alone", "30 0A 04 08 01 02 03 04 05 06 07 08", 12, false},
        {"empty", "30 00", 0, false},
        {"version alone", "30 03 02 01 3A", 0, true},
        {"indefinite", "30 80 02 01 3A 04 08 01 02 03 04 05 06 07 08 00 00", 17, true},
        {"indefinite iv alone", "30 80 04 08 01 02 03 04 05 06 07 08 00 00", 14, false},
        {"indefinite without end", "30 80 04 08 01 02 03 04 05 06 07 08", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rc2CbcParameter p;
        std::vector<char> in = hex(c.in);
        EXPECT_EQ(readFrom(p, in), c.result);
        // The version flag is compared for accepted inputs only, so its value in the other rows
        // has no effect.
        if (c.result > 0) {
            EXPECT_EQ(static_cast<bool>(p.rc2ParameterVersion), c.version);
            EXPECT_EQ(p.iv.getContentsLength(), 8);
        }
    }
    Rc2CbcParameter p;
    std::vector<char> in = hex("30 0D 02 01 3A 04 08 01 02 03 04 05 06 07 08");
    ASSERT_EQ(readFrom(p, in), 15);
    // The optional version is reached through a dereference, which is valid because the asserted
    // read has set it. The octet 3A is 58 in decimal.
    EXPECT_TRUE(*p.rc2ParameterVersion == 58);
    EXPECT_EQ(encodeHex(p), toHex(in));
}

// Key derivation and encryption scheme must both be there, with nothing after them. One object
// serves for the three reads, so a refused input must not spoil the next one.
TEST(X509pPbe2Params, ThirdElementAndIndefinite)
{
    Pbe2Parameters p;
    std::vector<char> three = hex("30 15 30 07 06 05 2B 0E 03 02 1A 30 07 06 05 2B 0E 03 02 1A 05 00");
    EXPECT_EQ(readFrom(p, three), 0);
    std::vector<char> ndef = hex("30 80 30 07 06 05 2B 0E 03 02 1A 30 07 06 05 2B 0E 03 02 1A 00 00");
    // The count is 2 header octets, two identifiers of 9 octets and 2 end octets, 22 together.
    EXPECT_EQ(readFrom(p, ndef), 22);
    // Read in the indefinite form, written back in it.
    EXPECT_EQ(encodeHex(p), toHex(ndef));
    // The end octets come where the encryption scheme is required, so the read fails instead of
    // leaving that field empty.
    std::vector<char> early = hex("30 80 30 07 06 05 2B 0E 03 02 1A 00 00");
    EXPECT_EQ(readFrom(p, early), 0);
}

}  // namespace
