// OneAsymmetricKey (RFC 5958) with ML-DSA and composite contents: the
// published composite keys read and restore, definite and indefinite
// encodings, the order of the optional fields, versions and the getters'
// refusals; `openssl asn1parse` reads the version-2 form.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "lvml_dsa.h"
#include "oneasymkey.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;
using suitetest::cat;
using suitetest::tlv;

// Hand-built encodings, a published composite key and a generated ML-DSA key are read into
// OneAsymmetricKey, encoded again and compared, and its getters are tried on keys of the wrong
// kind. The published octets pass from the vector file through vectorField and unbase64 into the
// CompositeKeyFile fixture. The table tests join the k constants with cat and wrap them with tlv,
// so a row can leave out, repeat or swap fields while its lengths stay right.
Bytes unbase64(const std::string& t)
{
    Bytes out(t.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    // A negative result means the text is not Base64; the caller then gets an empty vector.
    size_t len = n < 0 ? 0 : static_cast<size_t>(n);
    // EVP_DecodeBlock counts the zero octets that padding stands for: "AQ==" decodes to 3, and the
    // two '=' bring that down to the real 1.
    for (size_t i = t.size(); i > 0 && t[i - 1] == '=' && len > 0; --i)
        --len;
    out.resize(len);
    return out;
}

// One Base64 member of the entry `tcId` of the composite vector file.
Bytes vectorField(const std::string& tcId, const std::string& key)
{
    const std::string text = suitetest::readFile<std::string>(std::string(SUITE_SOURCE_DIR) +
                                                              "/../shared/testvectors/composite/testvectors.json");
    // A plain text search, not a JSON parser: it relies on the identifier standing before the
    // entry's other members.
    const size_t at = text.find("\"" + tcId + "\"");
    if (at == std::string::npos)
        return Bytes();
    // The quotes belong to the pattern, so "sk" does not stop at "sk_pkcs8".
    const size_t k = text.find("\"" + key + "\"", at);
    const size_t v1 = text.find('"', text.find(':', k) + 1);
    // Base64 contains neither quotes nor escapes, so the next quote ends the value.
    const size_t v2 = text.find('"', v1 + 1);
    return unbase64(text.substr(v1 + 1, v2 - v1 - 1));
}

// Generator seeded with a constant (three octets of 7, the rest zero), so the tests do not depend
// on system randomness.
class TestRbg : public LvRbgHashIso18031 {
public:
    TestRbg()
    {
        static const LvOctet seed[32] = {7, 7, 7};
        init(seed, sizeof seed);
    }
};

const Bytes kVersion0 = {0x02, 0x01, 0x00};
const Bytes kVersion1 = {0x02, 0x01, 0x01};
const Bytes kAlgP256 = suitetest::unhex("300A06082B06010505070628");  // 1.3.6.1.5.5.7.6.40
// Three arbitrary octets are enough: reading the structure does not decode the key inside, only
// the getters do.
const Bytes kKey = tlv(0x04, {1, 2, 3});
// [0] with one Attribute { 1.2.3, SET { UTF8String "a" } }
const Bytes kAttrs = tlv(0xA0, tlv(0x30, cat({suitetest::unhex("06022A03"), tlv(0x31, {0x0C, 0x01, 'a'})})));
// The first content octet, 00, is the BIT STRING's count of unused bits; the key bits are AA BB.
const Bytes kPub = tlv(0x81, {0x00, 0xAA, 0xBB});

TEST(OneAsymmetricKey, OptionalFieldsAndTheirOrder)
{
    // `attrs` and `pub` matter only when `reads` is true; for refused rows the loop stops before
    // looking at them.
    struct Case {
        const char* name;
        Bytes body;
        bool reads;
        bool attrs;
        bool pub;
    } cases[] = {
        {"mandatory only", cat({kVersion0, kAlgP256, kKey}), true, false, false},
        {"public key only", cat({kVersion1, kAlgP256, kKey, kPub}), true, false, true},
        {"attributes only", cat({kVersion0, kAlgP256, kKey, kAttrs}), true, true, false},
        {"attributes then public key", cat({kVersion1, kAlgP256, kKey, kAttrs, kPub}), true, true, true},
        {"public key then attributes", cat({kVersion1, kAlgP256, kKey, kPub, kAttrs}), false, false, false},
        {"tag [2]", cat({kVersion1, kAlgP256, kKey, tlv(0x82, {1})}), false, false, false},
        {"trailing octets", cat({kVersion1, kAlgP256, kKey, kPub, {0x05, 0x00}}), false, false, false},
        {"two public keys", cat({kVersion1, kAlgP256, kKey, kPub, kPub}), false, false, false},
        {"no key", cat({kVersion1, kAlgP256}), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = tlv(0x30, c.body);
        OneAsymmetricKey k;
        const long r = suitetest::readAll(k, der);
        EXPECT_EQ(r > 0, c.reads) << r;
        if (!c.reads)
            continue;
        EXPECT_EQ(k.attributes != nullptr, c.attrs);
        EXPECT_EQ(k.publicKey != nullptr, c.pub);
        // The read keeps enough to reproduce the input octet for octet, optional fields included.
        EXPECT_EQ(suitetest::encode(k), der);

        // The same fields in an indefinite-length encoding.
        Bytes ber = {0x30, 0x80};
        // Only the outer SEQUENCE changes form: 30 80, the same fields, then the end-of-contents
        // octets 00 00.
        ber.insert(ber.end(), c.body.begin(), c.body.end());
        ber.insert(ber.end(), {0x00, 0x00});
        OneAsymmetricKey b;
        EXPECT_GT(suitetest::readAll(b, ber), 0);
        EXPECT_EQ(b.attributes != nullptr, c.attrs);
        EXPECT_EQ(b.publicKey != nullptr, c.pub);
        EXPECT_EQ(suitetest::encode(b.privateKey), suitetest::encode(k.privateKey));
        EXPECT_EQ(suitetest::encode(b), ber);  // written back in the form read
    }
    // Indefinite forms that fail: end-of-contents before the algorithm, a
    // field after the public key, a [1] before [0].
    for (const Bytes& body : {cat({kVersion0, {0x00, 0x00}}), cat({kVersion1, kAlgP256, kKey, kPub, kAttrs}),
                              cat({kVersion1, kAlgP256, kKey, tlv(0x82, {1})})}) {
        // Wrapped like the valid forms above, so only the contents can cause the refusal.
        Bytes ber = {0x30, 0x80};
        ber.insert(ber.end(), body.begin(), body.end());
        ber.insert(ber.end(), {0x00, 0x00});
        OneAsymmetricKey b;
        EXPECT_LE(suitetest::readAll(b, ber), 0) << suitetest::hexOf(ber);
    }
}

// Loads one entry of the vector file in three forms: the PKCS#8 wrapping, the bare private key
// octets and the bare public key octets.
class CompositeKeyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        pkcs8 = vectorField("id-MLDSA44-ECDSA-P256-SHA256", "sk_pkcs8");
        sk = vectorField("id-MLDSA44-ECDSA-P256-SHA256", "sk");
        pk = vectorField("id-MLDSA44-ECDSA-P256-SHA256", "pk");
        // A fatal failure in SetUp keeps the test body from running, so a missing entry shows up
        // here and not as a confusing read error.
        ASSERT_FALSE(pkcs8.empty());
    }

    // Composite key objects are given its address; as a fixture member it outlives the keys local
    // to a test body.
    TestRbg rbg;
    Bytes pkcs8, sk, pk;
};

TEST_F(CompositeKeyFile, PublishedKeyRestoresAndRewrites)
{
    OneAsymmetricKey k;
    ASSERT_EQ(suitetest::readAll(k, pkcs8), static_cast<long>(pkcs8.size()));
    EXPECT_TRUE(k.isCompositeKey());
    EXPECT_FALSE(k.isMLDSAKey());
    EXPECT_TRUE(k.isVersionKnown());
    CompositeSignatureIPrivateKeySoft key(&rbg);
    // The getters return 0 on success and 2 when the content is not a key they can deliver.
    ASSERT_EQ(k.getComposite(key), 0);
    ASNoctstr out;
    key.serialize(out);
    EXPECT_EQ(Bytes(out.getMemory(), out.getMemory() + out.getContentsLength()), sk);
    MLDSAPrivateKey ml;
    EXPECT_EQ(k.getMLDSA(ml, nullptr), 2);

    // Built again from the key: the same octets (version 0, no public key).
    OneAsymmetricKey again;
    ASSERT_TRUE(again.buildComposite(key, static_cast<const ASNbitstr*>(nullptr)));
    EXPECT_EQ(suitetest::encode(again), pkcs8);

    // With the public key: version 1 and [1] holding the composite key
    // octets, which openssl's parser shows.
    ASNbitstr bits;
    bits.build(reinterpret_cast<const char*>(pk.data()), static_cast<long>(pk.size()), 0);
    OneAsymmetricKey v2;
    ASSERT_TRUE(v2.buildComposite(key, &bits));
    const Bytes der = suitetest::encode(v2);
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("v2.der"), der);
    std::string text;
    ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in v2.der", text));
    // The pattern includes the column spacing of asn1parse, so it depends on that tool's output
    // layout.
    EXPECT_NE(text.find("INTEGER           :01"), std::string::npos) << text;
    EXPECT_NE(text.find("cont [ 1 ]"), std::string::npos) << text;
    OneAsymmetricKey back;
    ASSERT_GT(suitetest::readAll(back, der), 0);
    ASSERT_NE(back.publicKey, nullptr);
    // Skips the unused-bits octet that opens a BIT STRING's contents; what follows must be the
    // public key unchanged.
    EXPECT_EQ(Bytes(back.publicKey->getMemory() + 1, back.publicKey->getMemory() + back.publicKey->getContentsLength()),
              pk);
    CompositeSignatureIPrivateKeySoft restored(&rbg);
    EXPECT_EQ(back.getComposite(restored), 0);
}

TEST_F(CompositeKeyFile, VersionsAndMalformedContents)
{
    struct Case {
        const char* name;
        Bytes version;
        bool known;
    } cases[] = {{"0", kVersion0, true}, {"1", kVersion1, true}, {"2", {0x02, 0x01, 0x02}, false},
                 {"-1", {0x02, 0x01, 0xFF}, false}};
    // Five octets are a 2-octet SEQUENCE header plus 02 01 00. This holds only while the contents
    // are shorter than 128 octets, since longer ones need a longer length field.
    const Bytes rest(pkcs8.begin() + 5, pkcs8.end());  // after SEQUENCE header and version
    for (const Case& c : cases) {
        OneAsymmetricKey k;
        // Reading accepts any version number; it is getComposite that refuses an unknown one, with
        // 2.
        ASSERT_GT(suitetest::readAll(k, tlv(0x30, cat({c.version, rest}))), 0) << c.name;
        EXPECT_EQ(k.isVersionKnown(), c.known) << c.name;
        CompositeSignatureIPrivateKeySoft key(&rbg);
        EXPECT_EQ(k.getComposite(key), c.known ? 0 : 2) << c.name;
    }
    // A key whose traditional half does not decode.
    OneAsymmetricKey k;
    ASSERT_GT(suitetest::readAll(k, pkcs8), 0);
    // The outer structure stays valid. Of the 40 octets the ML-DSA seed takes 32, which leaves 8
    // times 'x' where the traditional key should be.
    k.privateKey.build(std::string(40, 'x'));
    CompositeSignatureIPrivateKeySoft key(&rbg);
    EXPECT_EQ(k.getComposite(key), 2);
}

TEST(OneAsymmetricKeyMldsa, BuildAndGet)
{
    LvMLDSAPublicKey pub;
    LvMLDSAPrivateKey prv;
    // A fixed 32-octet seed makes the generated pair the same in every run.
    const std::vector<char> seed(32, 5);
    LvMLDSAPrivateKey::generate(LvCryptoMech::LV_NIST_SECURITY_LEVEL_2, pub, prv, seed.data());
    MLDSAPrivateKey ml;
    ml << prv;
    MLDSAPublicKey mlPub;
    mlPub << pub;

    OneAsymmetricKey without;
    ASSERT_TRUE(without.buildMLDSA(ml, nullptr));
    // The version follows from the arguments: 0 without a public key, 1 as soon as one is given,
    // as the second object shows.
    EXPECT_TRUE(without.version == 0ULL);
    EXPECT_EQ(without.publicKey, nullptr);
    EXPECT_TRUE(without.isMLDSAKey());
    EXPECT_FALSE(without.isCompositeKey());

    OneAsymmetricKey with;
    ASSERT_TRUE(with.buildMLDSA(ml, &mlPub));
    EXPECT_TRUE(with.version == 1ULL);
    ASSERT_NE(with.publicKey, nullptr);
    // Octet 0 is the count of unused bits, so octet 1 is the first of the wrapped key: 04, the
    // OCTET STRING tag, meaning that the encoded element is stored and not the bare key.
    EXPECT_EQ(static_cast<unsigned char>(with.publicKey->getMemory()[1]), 0x04);

    OneAsymmetricKey back;
    ASSERT_GT(suitetest::readAll(back, suitetest::encode(with)), 0);
    MLDSAPrivateKey got;
    std::shared_ptr<MLDSAPublicKey> gotPub;
    // The second argument asks for the public key as well; passing nullptr, as the composite test
    // does, leaves it out.
    ASSERT_EQ(back.getMLDSA(got, &gotPub), 0);
    EXPECT_EQ(suitetest::encode(got), suitetest::encode(ml));
    ASSERT_TRUE(gotPub);
    EXPECT_EQ(suitetest::encode(*gotPub), suitetest::encode(mlPub));
    CompositeSignatureIPrivateKeySoft comp;
    EXPECT_EQ(back.getComposite(comp), 2);

    // Assignment: optional fields the source lacks stay as the target had them.
    OneAsymmetricKey target;
    // The target starts with attributes but no public key. This differs from SafeBag, whose
    // assignment drops attributes the source lacks, so code that reuses a OneAsymmetricKey must
    // expect old optional fields to remain.
    ASSERT_GT(suitetest::readAll(target, tlv(0x30, cat({kVersion0, kAlgP256, kKey, kAttrs}))), 0);
    target = without;
    EXPECT_NE(target.attributes, nullptr);
    EXPECT_EQ(target.publicKey, nullptr);
    target = with;
    ASSERT_NE(target.publicKey, nullptr);
    EXPECT_EQ(suitetest::encode(*target.publicKey), suitetest::encode(*with.publicKey));
    EXPECT_TRUE(target.privateKeyAlgorithm.algorithm == with.privateKeyAlgorithm.algorithm);
}

}  // namespace

#endif
