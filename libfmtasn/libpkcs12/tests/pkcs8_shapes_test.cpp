// PrivateKeyInfo shapes that openssl does not make: the two DSA forms, the EC
// parameter placements, KEA key identifiers, versions, attributes and
// malformed envelopes, each with the result code it must give.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <utility>

#include "asnbool.h"
#include "asnoids.h"
#include "pkcs8.h"
#include "pkcs8_testutil.h"

using namespace pkcs8test;

namespace {

using suitetest::octets;

// The octets are a big-endian unsigned number, so 23 stays 23 and a high first bit would not make
// it negative. ASSERT_EQ returns from this helper alone; the caller goes on.
void setInt(ASNinteger& i, const Bytes& v) { ASSERT_EQ(i.buildNonNegative(v.data(), v.size()), 1); }

// A small group: p = 23, q = 11, g = 4 (order 11); x = 3, y = 4^3 mod 23 = 18.
class SmallGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        setInt(params.p, {23});
        setInt(params.q, {11});
        setInt(params.g, {4});
        setInt(x, {3});
    }
    DSAParameters params;
    ASNinteger x;
};

// The DER form of NULL, tag 05 with no contents. The tests keep it apart from parameters that are
// absent altogether.
const Bytes kNull = {0x05, 0x00};

}  // namespace

TEST_F(SmallGroup, DsaWithoutParamsCarriesTheWholeKey)
{
    PrivateKeyInfo info;
    // The null third argument asks for y to be computed, 4^3 mod 23 = 18.
    ASSERT_TRUE(info.buildDSAWithoutParams(x, &params, nullptr));
    // The length 0x0B is 11: nine octets of the DSA identifier and two of NULL. The domain
    // parameters travel inside the key instead.
    EXPECT_EQ(encode(info.privateKeyAlgorithm), cat({{0x30, 0x0B}, encode(OID_DSA), kNull}));
    DSAPrivateKey key;
    ASSERT_EQ(info.getDSA(key), 0);
    // Six INTEGERs of three octets make 18, which is 0x12: version, p, q, g, y and x.
    EXPECT_EQ(encode(key), unhex("3012 020100 020117 02010B 020104 020112 020103"));
    ASNinteger gx, gy;
    DSAParameters gp;
    ASSERT_EQ(info.getDSA(gx, &gp, &gy), 0);
    EXPECT_TRUE(gx == x);
    EXPECT_TRUE(gp == params);
    EXPECT_TRUE(gy == 18);
    // The whole key written back unchanged.
    PrivateKeyInfo again;
    ASSERT_TRUE(again.buildDSAWithoutParams(key));
    EXPECT_EQ(encode(again), encode(info));
    // A given y is taken as it is; no parameters, no key.
    ASNinteger y;
    // 5 is not 4^3 mod 23, so reading it back shows that a given public value is neither
    // recomputed nor checked against x.
    setInt(y, {5});
    ASSERT_TRUE(info.buildDSAWithoutParams(x, &params, &y));
    ASSERT_EQ(info.getDSA(gx, nullptr, &gy), 0);
    EXPECT_TRUE(gy == 5);
    EXPECT_FALSE(info.buildDSAWithoutParams(x, nullptr, nullptr));
}

TEST_F(SmallGroup, DsaWithParamsComputesThePublicValue)
{
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildDSA(x, &params));
    // In this form the private key is the bare INTEGER x, 02 01 03 inside an octet string; p, q
    // and g sit in the algorithm identifier.
    EXPECT_EQ(encode(info.privateKey), unhex("0403 020103"));
    DSAPrivateKey key;
    ASSERT_EQ(info.getDSA(key), 0);
    // getDSA puts the whole key together from both places and computes the y that is stored in
    // neither.
    EXPECT_EQ(encode(key), unhex("3012 020100 020117 02010B 020104 020112 020103"));
    ASNinteger gx, gy;
    ASSERT_EQ(info.getDSA(gx, nullptr, &gy), 0);
    EXPECT_TRUE(gy == 18);
    // From the key back to the RFC 5208 form.
    PrivateKeyInfo fromKey;
    ASSERT_TRUE(fromKey.buildDSA(key));
    // y is lost on the way back and must be, because this form has no place for it. It can be
    // computed again from x and the parameters.
    EXPECT_EQ(encode(fromKey), encode(info));
    SubPubKeyInfo spki;
    ASSERT_EQ(info.exportPublic(spki), 0);
    // The public key is a BIT STRING with no unused bits, 00, around the INTEGER 18 (0x12).
    EXPECT_EQ(encode(spki),
              tlv(0x30, cat({tlv(0x30, cat({encode(OID_DSA), encode(params)})), unhex("0304 00 020112")})));
}

TEST_F(SmallGroup, DsaParameterFormsThatDoNotFit)
{
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildDSA(x, &params));
    // wholeKey needs p, q and g, so unusable parameters give 2 there. xOnly can still be 0,
    // because the contents of the parameters are not parsed when just x is asked for. NULL or
    // absent parameters instead promise a whole DSAPrivateKey, and the bare x in the key is not
    // one.
    struct Case {
        const char* name;
        Bytes params;  // empty: absent
        int wholeKey;  // getDSA(DSAPrivateKey&)
        int xOnly;     // getDSA(x, null, null)
    } cases[] = {
        // NULL with contents is malformed.
        {"null with contents", {0x05, 0x01, 0x00}, 2, 2},
        // Without parameters the INTEGER x is not a whole DSAPrivateKey.
        {"absent, key is x", {}, 2, 2},
        {"NULL, key is x", kNull, 2, 2},
        // Parameters that are not Dss-Parms.
        {"octet string", {0x04, 0x01, 0x00}, 2, 0},
        {"truncated Dss-Parms", unhex("3006 020117 02010B"), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateKeyInfo k;
        ASSERT_TRUE(k.buildDSA(x, &params));
        if (c.params.empty()) {
            // Absence is a flag of the identifier, not an empty value in its parameters.
            k.privateKeyAlgorithm.parametersPresent = false;
        } else {
            // build takes tag, contents and length apart, so the first octet is the tag, the
            // second is skipped and the rest are the contents. That works for lengths below 128,
            // which one octet can hold: 05 01 00 becomes tag 05 with the single octet 00.
            ASSERT_EQ(k.privateKeyAlgorithm.parameters.build(c.params[0],
                                                             reinterpret_cast<const char*>(c.params.data() + 2),
                                                             static_cast<long>(c.params.size() - 2)),
                      1);
        }
        DSAPrivateKey key;
        ASNinteger gx, gy;
        DSAParameters gp;
        EXPECT_EQ(k.getDSA(key), c.wholeKey);
        EXPECT_EQ(k.getDSA(gx, nullptr, nullptr), c.xOnly);
        if (c.xOnly == 0) {
            // Asking for the parameters and y forces the parsing that the call above avoided.
            EXPECT_EQ(k.getDSA(gx, &gp, &gy), 2);
        }
    }
}

TEST_F(SmallGroup, KeaKeyIdentifierForms)
{
    // The identifier of Dss-Parms: SHA-1 of their DER, first half xor second half.
    const Bytes dss = encode(params);
    unsigned char h[20];
    SHA1(dss.data(), dss.size(), h);
    // Ten octets, half of a SHA-1 value: octet 0 is h[0] xor h[10], octet 9 is h[9] xor h[19].
    Bytes id(10);
    for (int i = 0; i < 10; ++i)
        id[i] = static_cast<uint8_t>(h[i] ^ h[i + 10]);

    PrivateKeyInfo withParams;
    ASSERT_TRUE(withParams.buildKEA(x, &params));
    ASNinteger gx, gy;
    ASNoctstr keyId;
    DSAParameters gp;
    // A single call yields x, the parameters, y and the identifier; the last two are derived,
    // since buildKEA was given just x and the parameters.
    ASSERT_EQ(withParams.getKEA(gx, &gp, &gy, &keyId), 0);
    EXPECT_TRUE(gx == x);
    EXPECT_TRUE(gy == 18);
    EXPECT_EQ(octets(keyId), id);
    ASNoctstr computed;
    ASSERT_TRUE(PrivateKeyInfo::computeKEAKeyId(params, computed));
    EXPECT_EQ(octets(computed), id);
    SubPubKeyInfo spki;
    ASSERT_EQ(withParams.exportPublic(spki), 0);
    // The exported public key carries the ten-octet identifier and not the Dss-Parms it was
    // computed from.
    EXPECT_EQ(encode(spki),
              tlv(0x30, cat({tlv(0x30, cat({encode(OID_KEA), tlv(0x04, id)})), unhex("0304 00 020112")})));

    PrivateKeyInfo withId;
    ASSERT_TRUE(withId.buildKEA(x, id.data(), id.size()));
    EXPECT_EQ(encode(withId.privateKeyAlgorithm), tlv(0x30, cat({encode(OID_KEA), tlv(0x04, id)})));
    ASNoctstr readId;
    EXPECT_EQ(withId.getKEA(gx, nullptr, nullptr, &readId), 0);
    EXPECT_EQ(octets(readId), id);
    // Result 4 says that the key is readable but lacks the domain parameters the request needs.
    // The identifier is a hash, so p, q and g cannot be recovered from it, and neither can y be
    // computed.
    EXPECT_EQ(withId.getKEA(gx, &gp, nullptr, nullptr), 4);
    EXPECT_EQ(withId.getKEA(gx, nullptr, &gy, nullptr), 4);
    EXPECT_EQ(withId.exportPublic(spki), 4);

    PrivateKeyInfo shortId;
    // Eight octets in place of ten. The builder accepts them, and the length is judged when the
    // identifier is read.
    ASSERT_TRUE(shortId.buildKEA(x, id.data(), 8));
    EXPECT_EQ(shortId.getKEA(gx, nullptr, nullptr, &readId), 2);
    // With x alone asked the parameters are not looked at.
    EXPECT_EQ(shortId.getKEA(gx, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(gx == x);

    PrivateKeyInfo none;
    // The cast names the overload that takes domain parameters, since a bare null does not say
    // which is meant.
    ASSERT_TRUE(none.buildKEA(x, static_cast<const DSAParameters*>(nullptr)));
    EXPECT_FALSE(none.privateKeyAlgorithm.parametersPresent);
    EXPECT_EQ(none.getKEA(gx, nullptr, nullptr, &readId), 4);
}

TEST_F(SmallGroup, DiffieHellmanPublicValues)
{
    // PKCS#3 parameters have p and g without q. The public value is the same 18, as it depends on
    // p, g and x alone.
    Pkcs3DHParameter dh;
    setInt(dh.p, {23});
    setInt(dh.g, {4});
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildPkcs3DH(x, &dh));
    ASNinteger gx, gy;
    ASSERT_EQ(info.getPkcs3DH(gx, nullptr, &gy), 0);
    EXPECT_TRUE(gy == 18);
    SubPubKeyInfo spki;
    ASSERT_EQ(info.exportPublic(spki), 0);
    EXPECT_TRUE(spki.isDhKey());

    X942DomainParameters x942;
    ASSERT_TRUE(x942.build(params, false));
    // The same info is built again under another algorithm; nothing of the PKCS#3 key may remain.
    ASSERT_TRUE(info.buildX942DH(x, &x942));
    X942DomainParameters gp;
    ASSERT_EQ(info.getX942DH(gx, &gp, &gy), 0);
    EXPECT_TRUE(gp == x942);
    EXPECT_TRUE(gy == 18);

    // Without p and g the private value can be read, but the public one cannot be computed, which
    // gives 4 from the getter and from exportPublic.
    ASSERT_TRUE(info.buildPkcs3DH(x, nullptr));
    EXPECT_EQ(info.getPkcs3DH(gx, nullptr, nullptr), 0);
    EXPECT_EQ(info.getPkcs3DH(gx, nullptr, &gy), 4);
    EXPECT_EQ(info.exportPublic(spki), 4);
}

TEST_F(SmallGroup, VersionOtherThanZeroIsRefusedByEveryGetter)
{
    // The value counts, not its encoding: 00 00 is zero in two octets and passes. 80 is -128, and
    // 01 00 is 256, whose low octet is zero, so a test of the last octet alone would let it
    // through.
    struct Version {
        Bytes der;
        bool zero;
    } versions[] = {
        {{0x02, 0x01, 0x00}, true},   {{0x02, 0x02, 0x00, 0x00}, true}, {{0x02, 0x01, 0x01}, false},
        {{0x02, 0x01, 0x02}, false},  {{0x02, 0x01, 0x80}, false},      {{0x02, 0x02, 0x01, 0x00}, false},
    };
    for (const Version& v : versions) {
        SCOPED_TRACE(::testing::PrintToString(v.der));
        PrivateKeyInfo info;
        ASSERT_TRUE(info.buildDSA(x, &params));
        // buildDSA wrote version 0, so the field is read over it while the key stays valid.
        ASSERT_EQ(readAll(info.version, v.der), static_cast<long>(v.der.size()));
        EXPECT_EQ(info.isVersionZero(), v.zero);
        const int want = v.zero ? 0 : 2;
        DSAPrivateKey dsa;
        ASNinteger gx;
        ASNany any(TAG_ANY);
        EXPECT_EQ(info.getDSA(dsa), want);
        EXPECT_EQ(info.getDSA(gx, nullptr, nullptr), want);
        EXPECT_EQ(info.getAnyKey(any, nullptr), want);
        SubPubKeyInfo spki;
        EXPECT_EQ(info.exportPublic(spki), want);
        if (!v.zero) {
            // The version comes before the algorithm test.
            RSAPrivateKey rsa;
            ECPrivateKey ec;
            ASNoctstr d;
            EXPECT_EQ(info.getRSA(rsa), 2);
            EXPECT_EQ(info.getEC(ec), 2);
            EXPECT_EQ(info.getEC(d, nullptr, nullptr), 2);
            EXPECT_EQ(info.getPkcs3DH(gx, nullptr, nullptr), 2);
            EXPECT_EQ(info.getX942DH(gx, nullptr, nullptr), 2);
            EXPECT_EQ(info.getKEA(gx, nullptr, nullptr, nullptr), 2);
        }
    }
}

// ---------------------------------------------------------------- EC

namespace {

// RFC 6979 A.2.5: the P-256 key.
const char* kP256D = "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721";
// An uncompressed point: 04, then X and Y of 32 octets each, 65 octets in all. It is the public
// point that belongs to kP256D, so computed points can be compared with it.
const char* kP256Q =
    "04 60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";

// The P-256 domain in explicit form, as openssl writes it.
Bytes explicitP256()
{
    // 250 octets in all, F7 (247) of contents behind a three-octet header: version 1, the prime
    // field, a, b and the seed, the base point, the order and the cofactor 1.
    return unhex(
        "3081F7020101302C06072A8648CE3D0101022100FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF"
        "305B0420FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFC04205AC635D8AA3A93E7B3EBBD55769886"
        "BC651D06B0CC53B0F63BCE3C3E27D2604B031500C49D360886E704936A6678E1139D26B7819F7E900441046B17D1F2E12C4247F8BC"
        "E6E563A440F277037D812DEB33A0F4A13945D898C2964FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51"
        "F5022100FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551020101");
}

class EcKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes dv = unhex(kP256D);
        ASSERT_EQ(d.build(reinterpret_cast<const char*>(dv.data()), dv.size()), 1);
        q = unhex(kP256Q);
        ASSERT_EQ(point.build(reinterpret_cast<const char*>(q.data()), q.size()), 1);
        // Assigning an object identifier makes these parameters a named curve, for which getType
        // returns 2.
        named = OID_CERTICOM_ECC_EP_256_R1;
        const Bytes e = explicitP256();
        ASSERT_GT(readAll(explicitDomain, e), 0);
        // Type 1 stands for parameters written out in full. The tests compare against this number
        // later.
        ASSERT_EQ(explicitDomain.getType(), 1);
    }
    // Whether the ECPrivateKey inside has [0] parameters and [1] a public key.
    std::pair<bool, bool> inner(const PrivateKeyInfo& info)
    {
        ECPrivateKey k;
        // EXPECT is used because the function returns a value, which the ASSERT macros do not
        // allow.
        EXPECT_GT(k.readFromOctStr(&info.privateKey, 0), 0);
        return {k.hasParameters, k.hasPublicKey};
    }
    ASNoctstr d, point;
    Bytes q;
    ECDomainParameters named, explicitDomain;
};

}  // namespace

TEST_F(EcKeys, NamedCurveIsWrittenInBothPlaces)
{
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildEC(d, &named, nullptr));
    // 0x13 is 19: nine octets for the EC key identifier and ten for the curve identifier.
    EXPECT_EQ(encode(info.privateKeyAlgorithm), cat({{0x30, 0x13}, encode(OID_EC_PUBLIC_KEY), encode(OID_CERTICOM_ECC_EP_256_R1)}));
    // The inner key has version 1, d and the curve under [0]. There is no [1], because no public
    // point was passed in.
    EXPECT_EQ(encode(info.privateKey),
              tlv(0x04, tlv(0x30, cat({{0x02, 0x01, 0x01}, tlv(0x04, unhex(kP256D)),
                                       tlv(0xA0, encode(OID_CERTICOM_ECC_EP_256_R1))}))));
    // The public point is computed from d and the curve.
    ASNoctstr gd, gq;
    ASSERT_EQ(info.getEC(gd, nullptr, &gq), 0);
    EXPECT_EQ(octets(gd), unhex(kP256D));
    EXPECT_EQ(octets(gq), q);
    SubPubKeyInfo spki;
    ASSERT_EQ(info.exportPublic(spki), 0);
    // 0x59 is 89: 21 octets of algorithm identifier and 68 of BIT STRING. The BIT STRING holds
    // 0x42 = 66 octets, the 00 for unused bits and the 65 of the point.
    EXPECT_EQ(encode(spki), cat({{0x30, 0x59}, encode(info.privateKeyAlgorithm), {0x03, 0x42, 0x00}, q}));
}

TEST_F(EcKeys, ExplicitParametersStayInTheAlgorithmIdentifier)
{
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildEC(d, &explicitDomain, &point));
    // The length 0x0103 is 259: nine octets of identifier and the 250 that explicitP256 returns.
    EXPECT_EQ(encode(info.privateKeyAlgorithm), cat({{0x30, 0x82, 0x01, 0x03}, encode(OID_EC_PUBLIC_KEY), explicitP256()}));
    // A named curve is repeated under [0] in the key, explicit parameters are not. The [1] is
    // there because the point was passed in.
    EXPECT_EQ(inner(info), std::make_pair(false, true));
    ECDomainParameters gp;
    ASNoctstr gd, gq;
    ASSERT_EQ(info.getEC(gd, &gp, &gq), 0);
    EXPECT_EQ(gp.getType(), 1);
    EXPECT_EQ(octets(gq), q);
    // The whole key gets the algorithm's parameters.
    ECPrivateKey whole;
    // The key on its own would have no curve, so getEC copies it in from the algorithm identifier.
    // A caller can use the result without the envelope.
    ASSERT_EQ(info.getEC(whole), 0);
    EXPECT_TRUE(whole.hasParameters);
    EXPECT_EQ(whole.parameters.inner.getType(), 1);
}

TEST_F(EcKeys, NullParametersWithoutCurveInTheKey)
{
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildEC(d, nullptr, static_cast<const ASNoctstr*>(nullptr)));
    EXPECT_EQ(encode(info.privateKeyAlgorithm), cat({{0x30, 0x0B}, encode(OID_EC_PUBLIC_KEY), kNull}));
    ASNoctstr gd, gq;
    ECDomainParameters gp;
    // No curve in either place: d can be read, but the curve cannot be returned and the point
    // cannot be computed, so both requests give 4.
    EXPECT_EQ(info.getEC(gd, &gp, nullptr), 4);
    EXPECT_EQ(info.getEC(gd, nullptr, &gq), 4);
    EXPECT_EQ(info.getEC(gd, nullptr, nullptr), 0);
    // With the point in the key it needs no curve.
    ASSERT_TRUE(info.buildEC(d, nullptr, &point));
    ASSERT_EQ(info.getEC(gd, nullptr, &gq), 0);
    EXPECT_EQ(octets(gq), q);
    // A curve in the key serves NULL algorithm parameters.
    ASSERT_TRUE(info.buildEC(d, &named, nullptr));
    // buildEC wrote the curve in both places; this takes it out of the algorithm identifier and
    // leaves the one under [0].
    info.privateKeyAlgorithm.setNullParameters();
    ASSERT_EQ(info.getEC(gd, &gp, &gq), 0);
    EXPECT_EQ(gp.getType(), 2);
    EXPECT_EQ(octets(gq), q);
}

TEST_F(EcKeys, KeyStructureRoundTripsThroughTheEnvelope)
{
    ECPrivateKey key;
    ASSERT_TRUE(key.build(d, &named));
    PrivateKeyInfo info;
    ASSERT_TRUE(info.buildECDSA(key));
    EXPECT_TRUE(inner(info).second);
    // The false leaves the [1] public key out, even though the same key carried one through
    // buildECDSA just above.
    ASSERT_TRUE(info.buildEC(key, false));
    EXPECT_FALSE(inner(info).second);
    ECPublicKey pub;
    ASSERT_TRUE(pub.buildEC(point, &named));
    ASSERT_TRUE(info.buildEC(d, &named, pub));
    ASNoctstr gd, gq;
    ASSERT_EQ(info.getEC(gd, nullptr, &gq), 0);
    EXPECT_EQ(octets(gq), q);
    // ECDH and ECMQV identifiers are EC keys too.
    info.privateKeyAlgorithm.algorithm = OID_EC_DH;
    EXPECT_TRUE(info.isEcKey());
    SubPubKeyInfo spki;
    ASSERT_EQ(info.exportPublic(spki), 0);
    // exportPublic keeps the identifier it finds and does not turn it back into the general EC
    // one.
    EXPECT_TRUE(spki.algorithm.algorithm == OID_EC_DH);
    info.privateKeyAlgorithm.algorithm = OID_EC_MQV;
    EXPECT_EQ(info.getKeyAlgo(), SubPubKeyInfo::KEY_ALGO_ECMQV);
    ASSERT_EQ(info.getEC(gd, nullptr, &gq), 0);
}

// ---------------------------------------------------------------- envelope

namespace {

// PrivateKeyInfo { 0, { rsaEncryption, NULL }, key } with extra members.
Bytes envelope(const Bytes& key, const Bytes& extra = Bytes())
{
    // 0x0D is 13: eleven octets of the RSA identifier and two of NULL.
    const Bytes alg = cat({{0x30, 0x0D}, encode(OID_RSA_ENC), kNull});
    return tlv(0x30, cat({{0x02, 0x01, 0x00}, alg, tlv(0x04, key), extra}));
}

}  // namespace

TEST(Pkcs8Envelope, AttributesAreWrittenOnlyWhenThereIsOne)
{
    // Not an RSA key, although the envelope says so. Reading the envelope does not parse the key,
    // so a short filler is enough here.
    const Bytes key = unhex("3003 020100");
    const Bytes attr = tlv(0xA0, tlv(0x30, cat({encode(OID_localKeyID), tlv(0x31, {0x04, 0x01, 0xAA})})));
    PrivateKeyInfo info;
    ASSERT_GT(readAll(info, envelope(key, attr)), 0);
    EXPECT_EQ(info.attributes.GetCount(), 1);
    EXPECT_EQ(encode(info), envelope(key, attr));
    ASNoctstr v;
    ASSERT_TRUE(info.getAttribute(OID_localKeyID, v, 0));
    EXPECT_EQ(octets(v), Bytes{0xAA});
    // The index counts values of the attribute from 0, and there is just one.
    EXPECT_FALSE(info.getAttribute(OID_localKeyID, v, 1));
    EXPECT_NE(info.findAttribute(OID_localKeyID), nullptr);
    EXPECT_EQ(info.findAttribute(OID_friendlyName), nullptr);

    ASNoctstr two;
    ASSERT_EQ(two.build("\xBB", 1), 1);
    // With true the new value replaces the old one. Both are one octet long, so the total length
    // checked below stays the same.
    ASSERT_TRUE(info.addAttribute(OID_localKeyID, two, true));
    ASSERT_TRUE(info.getAttribute(OID_localKeyID, v, 0));
    EXPECT_EQ(octets(v), Bytes{0xBB});
    EXPECT_EQ(info.getLength(), static_cast<long>(envelope(key, attr).size()));

    EXPECT_TRUE(info.removeAttribute(OID_localKeyID));
    EXPECT_FALSE(info.removeAttribute(OID_localKeyID));
    // When the last attribute goes, the whole [0] element goes with it; an empty A0 00 would make
    // the encoding differ from the plain envelope.
    EXPECT_EQ(encode(info), envelope(key));
    EXPECT_EQ(info.getLength(), static_cast<long>(envelope(key).size()));
}

TEST(Pkcs8Envelope, MalformedEnvelopesAndKeys)
{
    const Bytes key = unhex("3003 020100");
    const Bytes attr = tlv(0xA0, tlv(0x30, cat({encode(OID_localKeyID), tlv(0x31, {0x04, 0x01, 0xAA})})));
    struct Case {
        const char* name;
        Bytes der;
    } unreadable[] = {
        {"no key", tlv(0x30, cat({{0x02, 0x01, 0x00}, {0x30, 0x0D}, encode(OID_RSA_ENC), kNull}))},
        {"element after the attributes", envelope(key, cat({attr, {0x05, 0x00}}))},
        {"attributes under another tag", envelope(key, tlv(0xA1, Bytes()))},
        {"key not an octet string", tlv(0x30, cat({{0x02, 0x01, 0x00}, {0x30, 0x0D}, encode(OID_RSA_ENC), kNull,
                                                  {0x02, 0x01, 0x00}}))},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.name);
        PrivateKeyInfo info;
        EXPECT_LE(readAll(info, c.der), 0);
    }

    // Readable envelopes whose key is not exactly one RSAPrivateKey.
    RSAPrivateKey small;
    // Nine INTEGERs of three octets each fill the 27 octets (0x1B) of an RSAPrivateKey. The
    // structure is what counts, as nothing here calculates with the numbers.
    ASSERT_GT(readAll(small, unhex("301B 020100 020137 020103 020117 020105 02010B 020103 020107 020102")), 0);
    const Bytes rsa = encode(small);
    struct KeyCase {
        const char* name;
        Bytes key;
        int code;
    } keys[] = {
        {"octets after the key", cat({rsa, {0x00}}), 2},
        {"empty", Bytes(), 2},
        {"not a sequence", {0x02, 0x01, 0x00}, 2},
        {"truncated", {0x30, 0x05, 0x02, 0x01}, 2},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.name);
        PrivateKeyInfo info;
        // The envelope reads whatever the octet string holds; the key inside is judged by getRSA,
        // which answers 2 if it is cut short, of another type or followed by more octets.
        ASSERT_GT(readAll(info, envelope(c.key)), 0);
        RSAPrivateKey k;
        EXPECT_EQ(info.getRSA(k), c.code);
    }
}

TEST(Pkcs8Envelope, OuterTagAndBuilders)
{
    PrivateKeyInfo tagged(0x81);
    ASNinteger x;
    x = 7ULL;
    ASSERT_TRUE(tagged.build(OID_KEA, x, nullptr));
    // The tag given was 0x81 and the octet written is 0xA1: the constructed bit, 0x20, is added.
    // In the same way 0x10 below comes out as the usual 0x30 of a SEQUENCE.
    EXPECT_EQ(encode(tagged)[0], 0xA1);
    PrivateKeyInfo low(0x10);
    ASSERT_TRUE(low.build("2.16.840.1.101.2.1.1.22", x, nullptr));
    // Null parameters are left out completely: the algorithm identifier holds the object
    // identifier and no 05 00. The dotted string and OID_KEA must give these same octets.
    const Bytes kea = tlv(0x30, cat({{0x02, 0x01, 0x00}, tlv(0x30, encode(OID_KEA)), {0x04, 0x03, 0x02, 0x01, 0x07}}));
    EXPECT_EQ(encode(low), kea);
    EXPECT_FALSE(low.build("not an oid", x, nullptr));
    AlgorithmIdentifier alg;
    ASSERT_TRUE(alg.build(OID_KEA, nullptr));
    PrivateKeyInfo fromAlg;
    ASSERT_TRUE(fromAlg.build(alg, x));
    EXPECT_EQ(encode(fromAlg), kea);
    EXPECT_TRUE(fromAlg.isKeaKey());
    EXPECT_FALSE(fromAlg.isDsaKey() || fromAlg.isDhKey() || fromAlg.isX942DhKey() || fromAlg.isRsaKey() ||
                 fromAlg.isEcKey());
    // An algorithm without a public form here.
    fromAlg.privateKeyAlgorithm.algorithm = oidGost2001;
    SubPubKeyInfo spki;
    // Result 1 means that the algorithm has no public form here, unlike 2 for malformed data and 4
    // for missing domain parameters.
    EXPECT_EQ(fromAlg.exportPublic(spki), 1);
    // A key that cannot be encoded is not wrapped.
    ECPrivateKey empty;
    // The builder fails and reports it, so no envelope around an empty octet string is passed off
    // as a key.
    EXPECT_FALSE(fromAlg.buildECDSA(empty));
}

TEST(Pkcs8Envelope, FriendlyNameAndLocalKeyId)
{
    PrivateKeyInfo info;
    ASNinteger x;
    x = 7ULL;
    ASSERT_TRUE(info.buildKEA(x, static_cast<const DSAParameters*>(nullptr)));
    const Bytes bare = encode(info);
    EXPECT_FALSE(info.isFriendlyNameAttributePresent());
    ASSERT_TRUE(info.addFriendlyNameAttribute("abc", -1));
    // The second name replaces "abc". The count of 2 below is therefore one name and one key
    // identifier.
    ASSERT_TRUE(info.addFriendlyNameAttribute("key one", 7));
    const unsigned char id[] = {1, 2, 3, 4};
    ASSERT_TRUE(info.addLocalKeyIdAttribute(id, sizeof id));
    EXPECT_TRUE(info.isFriendlyNameAttributePresent());
    EXPECT_TRUE(info.isLocalKeyIdAttributePresent());
    EXPECT_EQ(info.attributes.GetCount(), 2);

    // Written as [0] IMPLICIT SET OF in DER order, and read back.
    const Bytes name = tlv(0x30, cat({encode(OID_friendlyName),
                                      tlv(0x31, tlv(0x1E, unhex("006B 0065 0079 0020 006F 006E 0065")))}));
    const Bytes lkid = tlv(0x30, cat({encode(OID_localKeyID), tlv(0x31, tlv(0x04, {1, 2, 3, 4}))}));
    // The first two octets are the SEQUENCE tag and a one-octet length, which is enough because
    // the contents stay below 128 octets.
    const Bytes body(bare.begin() + 2, bare.end());
    // DER sorts the members of a SET OF by their encodings. The key identifier starts 30 13 and
    // the name 30 1D, so the identifier comes first although it was added last.
    const Bytes want = tlv(0x30, cat({body, tlv(0xA0, cat({lkid, name}))}));
    EXPECT_EQ(encode(info), want);
    PrivateKeyInfo back;
    ASSERT_EQ(readAll(back, want), static_cast<long>(want.size()));
    std::string text, bytes;
    ASSERT_TRUE(back.getFriendlyNameAttribute(text));
    EXPECT_EQ(text, "key one");
    ASSERT_TRUE(back.getLocalKeyIdAttribute(bytes));
    // The length is given explicitly, as the identifier is plain octets and not a terminated
    // string.
    EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04", 4));

    EXPECT_TRUE(back.removeFriendlyNameAttribute());
    EXPECT_FALSE(back.removeFriendlyNameAttribute());
    EXPECT_FALSE(back.getFriendlyNameAttribute(text));
    EXPECT_TRUE(back.removeLocalKeyIdAttribute());
    EXPECT_FALSE(back.isLocalKeyIdAttributePresent());
    // With both attributes gone the encoding has to be octet for octet what it was before the
    // first was added.
    EXPECT_EQ(encode(back), bare);
}
