// The ASN.1 ML-DSA key types: the private-key container with and without its
// [0] public key, signing through IPrivateKey, the forms of verifySignature
// and the message representative.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvException.h"
#include "MemFile.h"
#include "mldsakey.h"
#include "pqalgos.h"

namespace {

// The length comes from std::string, so the terminating zero is left out: text("tbs") gives
// exactly three octets.
std::vector<char> text(const char* s) { return std::vector<char>(s, s + std::string(s).size()); }

std::string hex(const std::vector<char>& v)
{
    // The cast comes before the shift because plain char may be signed; 0x82 as a negative value
    // would give a negative index. The low digit needs no cast, since masking with 15 already
    // gives 0 to 15.
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (char c : v) {
        s += d[static_cast<unsigned char>(c) >> 4];
        s += d[c & 15];
    }
    return s;
}

// Returns the message of a std::exception, or a fixed text when nothing was thrown, so a missing
// exception shows up as a string mismatch. Anything not derived from std::exception passes
// through.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

std::vector<char> der(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return v;
}

// A matching key pair for one level. The constant 32-octet seed makes generation repeatable, so a
// failing run can be reproduced with the same keys.
struct Keys {
    LvMLDSAPrivateKey sk;
    LvMLDSAPublicKey pk;
    explicit Keys(LvCryptoMech::NISTSecurityLevel level)
    {
        std::vector<char> seed(32, 0x11);
        LvMLDSAPrivateKey::generate(level, pk, sk, seed.data());
    }
};

}  // namespace

TEST(MlDsaAsnKey, ContainerRoundTripWithAndWithoutPublicKey)
{
    Keys k(LvCryptoMech::LV_NIST_SECURITY_LEVEL_2);
    // Both passes must hold: without the flag the encoding has no public key at all, with it the
    // key follows the private key.
    for (bool withPublic : {false, true}) {
        MLDSAPrivateKey a;
        a << k.sk;
        if (withPublic) {
            a.publicKey << k.pk;
            // Assigning publicKey does not by itself mark it as present here, so the flag is set
            // beside it.
            a.hasPublicKey = true;
        }
        const std::vector<char> enc = der(a);
        MLDSAPrivateKey b;
        // A full read returns the number of octets consumed, which must be the whole encoding.
        // This is an ASSERT because the checks below need a filled b.
        ASSERT_EQ(static_cast<long>(enc.size()), b.readFromVector(enc, 0)) << withPublic;
        EXPECT_EQ(withPublic, b.hasPublicKey);
        EXPECT_EQ(hex(enc), hex(der(b)));
        EXPECT_TRUE(b.privateKeyAlgorithm.algorithm == "2.16.840.1.101.3.4.3.17");
        EXPECT_FALSE(b.privateKeyAlgorithm.parametersPresent);
        if (withPublic) {
            // [0] IMPLICIT, primitive, after the private key.
            const std::vector<char> tail(enc.end() - 1312 - 4, enc.end() - 1312);
            // 80 is context tag 0, primitive; 82 announces two length octets; 0520 is 1312, the
            // length of a level 2 public key. The four octets just before the last 1312 are
            // therefore the whole header.
            EXPECT_EQ("80820520", hex(tail));
            LvMLDSAPublicKey back;
            b.publicKey >> back;
            EXPECT_EQ(k.pk.keyBytes, back.keyBytes);
        }
        LvMLDSAPrivateKey sk;
        b >> sk;
        EXPECT_EQ(k.sk.keyBytes, sk.keyBytes);
    }
    // Trailing octets inside the SEQUENCE are refused.
    MLDSAPrivateKey a;
    a << k.sk;
    std::vector<char> enc = der(a);
    // 05 00 is a well-formed NULL, so the refusal is due to its place after the last field and not
    // to broken encoding.
    enc.push_back(0x05);
    enc.push_back(0x00);
    // 30 82 LL LL: the SEQUENCE's length grows by the two extra octets.
    const unsigned len = (static_cast<unsigned char>(enc[2]) << 8 | static_cast<unsigned char>(enc[3])) + 2;
    enc[2] = static_cast<char>(len >> 8);
    enc[3] = static_cast<char>(len);
    MLDSAPrivateKey c;
    EXPECT_LE(c.readFromVector(enc, 0), 0);
}

TEST(MlDsaAsnKey, SignsThroughTheInterface)
{
    for (auto level : {LvCryptoMech::LV_NIST_SECURITY_LEVEL_3, LvCryptoMech::LV_NIST_SECURITY_LEVEL_5}) {
        Keys k(level);
        MLDSAPrivateKey prv;
        prv << k.sk;
        MLDSAPublicKey pub;
        pub << k.pk;
        // The calls go through the base interface, so the overrides of sign are what is tested.
        IPrivateKey& ik = prv;
        const std::vector<char> data = text("tbs"), ctx = text("abc");
        const std::vector<char> sig = ik.sign(LV_HASH_DHF_ALGO_SHA512, data, ctx);  // hash not used
        EXPECT_TRUE(pub.verifySignature(data, sig, ctx));
        // The context is part of what is signed: a signature made with "abc" must fail under an
        // empty one.
        EXPECT_FALSE(pub.verifySignature(data, sig, {}));
        AlgorithmIdentifier a;
        prv.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_SHA256, a);
        // The SHA-256 argument does not change the result; the identifier follows from the key's
        // level alone.
        EXPECT_TRUE(a.algorithm == getMLDSASigAlgoOID(level));
        ASNbitstr bits;
        // This overload takes no context, so its signature verifies with an empty one.
        ik.sign(LV_HASH_DHF_ALGO_SHA256, data, bits);
        EXPECT_TRUE(pub.verifySignature(data, bits, {}));
    }
}

TEST(MlDsaAsnKey, EdgeCases)
{
    Keys k(LvCryptoMech::LV_NIST_SECURITY_LEVEL_2);
    MLDSAPublicKey pub;
    pub << k.pk;
    const std::vector<char> msg = text("abc");
    const std::vector<char> sig = k.sk.sign(msg, {});

    // The lambdas capture the key, message and signature above by reference. A failed ASSERT
    // inside one leaves only that lambda, and the remaining cases still run.
    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"empty private key", [&] {
             MLDSAPrivateKey empty;
             // sign reports the failure of the conversion it goes through, hence the operator's
             // name in the text. The trailing space belongs to the message.
             EXPECT_EQ("MLDSAPrivateKey::operator >>: invalid key ",
                       errorOf([&] { empty.sign(LV_HASH_DHF_ALGO_SHA256, msg, {}); }));
         }},
        {"level without an identifier", [&] {
             MLDSAPrivateKey p;
             LvMLDSAPrivateKey none;
             EXPECT_EQ("MLDSAPrivateKey::operator <<", errorOf([&] { p << none; }));
         }},
        {"bit string with a non-zero first octet", [&] {
             // One more than the signature, for the leading octet that counts unused bits. A level
             // 2 signature has 2420 octets, so n is 2421, or 0975, and the header reads 03 82 09
             // 75 07.
             const size_t n = sig.size() + 1;
             std::vector<char> enc = {0x03, static_cast<char>(0x82), static_cast<char>(n >> 8),
                                      static_cast<char>(n), 0x07};
             enc.insert(enc.end(), sig.begin(), sig.end());
             ASNbitstr bits;
             ASSERT_EQ(static_cast<long>(enc.size()), bits.readFromVector(enc, 0));
             EXPECT_EQ(7, bits.getMemory()[0]);
             EXPECT_TRUE(pub.verifySignature(msg, bits, {}));
         }},
        {"public key of a wrong length", [&] {
             MLDSAPublicKey shortKey;
             shortKey.build(k.pk.keyBytes.data(), 1000);
             // A key of 1000 octets makes verification return false, while converting the same key
             // below throws. Callers of the two must expect different failures.
             EXPECT_FALSE(shortKey.verifySignature(msg, sig, {}));
             LvMLDSAPublicKey lv;
             EXPECT_THROW(shortKey >> lv, LvArgumentRangeException);
         }},
        {"object over its DER or its digest", [&] {
             ASNobjectId tbs("1.2.3.4.5");
             const std::vector<char> enc = der(tbs);
             std::vector<char> dig;
             tbs.computeDigest(LV_HASH_DHF_ALGO_SHA256, dig);
             ASSERT_EQ(32u, dig.size());
             ASNbitstr overDer, overDigest;
             const std::vector<char> s1 = k.sk.sign(enc, {}), s2 = k.sk.sign(dig, {});
             overDer.build(s1.data(), static_cast<long>(s1.size()), 0);
             overDigest.build(s2.data(), static_cast<long>(s2.size()), 0);
             // Hash code 0 means the signature covers the DER itself; SHA-256 means it covers the
             // digest of the DER. The two crossed checks show that neither form is accepted in
             // place of the other.
             EXPECT_TRUE(pub.verifySignature(tbs, overDer, static_cast<LvHashAlgo>(0), {}));
             EXPECT_FALSE(pub.verifySignature(tbs, overDer, LV_HASH_DHF_ALGO_SHA256, {}));
             EXPECT_TRUE(pub.verifySignature(tbs, overDigest, LV_HASH_DHF_ALGO_SHA256, {}));
             EXPECT_FALSE(pub.verifySignature(tbs, overDigest, static_cast<LvHashAlgo>(0), {}));
         }},
        {"message representative", [&] {
             // With no context and no identifier the prefix is 00 for the pure form and 00 for the
             // context length, followed by "abc" as 616263.
             EXPECT_EQ("0000616263", hex(MLDSAPrivateKey::prepareMForMLDSA(msg, {}, {})));
             const std::vector<char> m300 = MLDSAPrivateKey::prepareMForMLDSA(msg, std::vector<char>(300, 'c'), {});
             EXPECT_EQ(0x2C, m300[1]);
             EXPECT_EQ(2u + 300u + 3u, m300.size());
             const std::vector<char> oid = {0x06, 0x03, 0x2A, 0x03, 0x04};
             // With an identifier the first octet becomes 01. Then come 02 and 7879 for the
             // context "xy", the identifier with its own tag and length, and the message. The
             // inserted blank only matches the one in the expected text, after six octets or 12
             // digits.
             EXPECT_EQ("010278790603 2A0304616263", hex(MLDSAPrivateKey::prepareMForMLDSA(msg, text("xy"), oid))
                                                        .insert(12, " "));
         }},
    };
    for (const Case& c : cases) {
        // Adds the case name to failures raised inside the lambda, which would otherwise not tell
        // which case ran.
        SCOPED_TRACE(c.name);
        c.run();
    }
}

#endif
