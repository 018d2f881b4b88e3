// Composite ML-DSA signatures and keys: M', splitting and joining, the
// software composite key, checked against the published composite vectors,
// `openssl pkeyutl` for the traditional halves and the published keys for the
// ML-DSA halves.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compsig.h"
#include "keys_testutil.h"
#include "lvml_dsa.h"
#include "pq_testutil.h"
#include "pqalgos.h"
#include "signcert.h"
#include "subpubki.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

using keystest::TestRbg;
using pqtest::bytes;
using pqtest::chars;
using suitetest::Bytes;

// The trailing number is the ML-DSA parameter set. kPss44 and kRsaPkcs65 are paired with an RSA
// key in the tests below, the other two with a P-256 key.
const char* const kPss44 = "1.3.6.1.5.5.7.6.37";
const char* const kP256For44 = "1.3.6.1.5.5.7.6.40";
const char* const kP256For65 = "1.3.6.1.5.5.7.6.45";
const char* const kRsaPkcs65 = "1.3.6.1.5.5.7.6.42";

// Turns the outcome of a call into one comparable string. The prefix tells a thrown std::string
// from a std::runtime_error, since the keys under test throw both; an exception of another type
// passes through and fails the test.
std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::string& s) {
        return "string:" + s;
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error:") + e.what();
    }
    return "no exception";
}

// A BIT STRING (no unused bits) or an identifier without parameters, as a temporary argument.
struct Bits : ASNbitstr {
    explicit Bits(const Bytes& b) { build(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()), 0); }
};

Bytes bitBytes(const ASNbitstr& b)
{
    // The first content octet of a BIT STRING counts the unused bits, so the data starts at p + 1.
    // Contents of one octet or none hold no data and give an empty result.
    const char* p = b.getMemory();
    const long n = b.getContentsLength();
    return n > 1 ? Bytes(p + 1, p + n) : Bytes();
}

struct Alg : AlgorithmIdentifier {
    explicit Alg(const char* oid) { build(ASNobjectId(oid), nullptr); }
};

// A SubjectPublicKeyInfo of the key bytes, written and read back so that the
// reader decodes the halves.
bool readSpki(const ASNobjectId& oid, const Bytes& pk, SubPubKeyInfo& out)
{
    SubPubKeyInfo s;
    if (!s.algorithm.build(oid, nullptr) ||
        s.subjectPublicKey.build(reinterpret_cast<const char*>(pk.data()), static_cast<long>(pk.size()), 0) <= 0)
        return false;
    // Encoding and reading back must account for every octet; a partial read counts as failure,
    // just as a refused build does above.
    const Bytes der = suitetest::encode(s);
    return suitetest::readAll(out, der) == static_cast<long>(der.size());
}

// Maps 300 to 2 and 301 to 3; every other value yields 5, so callers must pass an ML-DSA algorithm
// number.
int mldsaLevel(int keyAlgo) { return keyAlgo == 300 ? 2 : keyAlgo == 301 ? 3 : 5; }

// Verification of a composite or ML-DSA signature with a context, built from
// the public pieces: the SubPubKeyInfo entry itself always uses an empty context.
int verifyWithContext(SubPubKeyInfo& spki, const ASNobjectId& oid, const Bytes& m, const Bytes& ctx, const Bytes& sig)
{
    // Returns -4 for an unknown identifier and 0 when the signature cannot be split; otherwise the
    // result comes from the underlying verification, where 1 is success.
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(oid, p))
        return -4;
    const Bits sigBits(sig);
    // A traditional algorithm of 0 marks pure ML-DSA: the message goes in unhashed and the
    // caller's context is the ML-DSA context itself.
    if (p.tradAlgorithm == 0)
        return spki.verifySignatureDigest(p.keyAlgorithm, static_cast<LvHashAlgo>(0), m.data(), m.size(), sigBits,
                                          LV_MGF_ALGO_MGF1, static_cast<LvHashAlgo>(0), 0, chars(ctx));
    ASNbitstr mlPart, tradPart;
    if (!CompositeSignature::deserialize(p.keyAlgorithm, sigBits, mlPart, tradPart))
        return 0;
    const std::string& label = compositeOID2Label(oid);
    // The message is hashed with the composite's pre-hash, and that digest is bound with the label
    // and the caller's context into M'. The context thus reaches both halves through M' and is not
    // passed to either one directly.
    const std::vector<char> mp =
        CompositeSignature::computeMprim(label, chars(keystest::digestOf(p.hashAlgo, m)), chars(ctx));
    // For a composite, the ML-DSA half takes M' whole and uses the label as its own context,
    // unlike the pure case above.
    const int r = spki.verifySignatureDigest(p.keyAlgorithm, static_cast<LvHashAlgo>(0),
                                             reinterpret_cast<const unsigned char*>(mp.data()), mp.size(), mlPart,
                                             LV_MGF_ALGO_MGF1, static_cast<LvHashAlgo>(0), 0,
                                             std::vector<char>(label.begin(), label.end()));
    // Both halves must hold. A failed ML-DSA half decides the result at once, and the traditional
    // one is not tried.
    if (r != 1)
        return r;
    // The traditional half signs a digest of M', made with the component hash, which may differ
    // from the pre-hash used on the message.
    const Bytes d = keystest::digestOf(p.componentHashAlgo, bytes(mp));
    return spki.verifySignatureDigest(p.tradAlgorithm, p.componentHashAlgo, d.data(), d.size(), tradPart,
                                      LV_MGF_ALGO_MGF1, static_cast<LvHashAlgo>(0), 0xFFFFFFFFu, {});
}

// ---------------------------------------------------------------- M' and splitting

TEST(CompositeMprim, LayoutOfTheRepresentative)
{
    // This label has 34 characters, so with an empty context the sizes are 32 for the prefix, 34
    // for the label, 1 for the context length and 32 for the digest: 99 in all. The length octet
    // falls at 66 and the digest at 67.
    const std::string label = "COMPSIG-MLDSA44-RSA2048-PSS-SHA256";
    const std::vector<char> digest(32, '\x5A');
    const std::vector<char> m = CompositeSignature::computeMprim(label, digest, {});
    ASSERT_EQ(m.size(), 99u);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 32), "CompositeAlgorithmSignatures2025");
    EXPECT_EQ(std::string(m.begin() + 32, m.begin() + 66), label);
    EXPECT_EQ(m[66], 0);
    EXPECT_EQ(std::vector<char>(m.begin() + 67, m.end()), digest);

    // The context length is one octet: its low eight bits.
    const std::vector<char> ctx(300, 'c');
    const std::vector<char> m2 = CompositeSignature::computeMprim("L", digest, ctx);
    // The prefix takes 0 to 31 and the one-letter label 32, so the length octet is at 33 and the
    // context starts at 34. For 300 octets the length octet reads 44, yet all 300 are written,
    // giving 366 octets in total.
    ASSERT_EQ(m2.size(), 32u + 1 + 1 + 300 + 32);
    EXPECT_EQ(static_cast<unsigned char>(m2[33]), 300 & 0xFF);
    EXPECT_EQ(m2[34], 'c');
}

TEST(CompositeSplit, SignatureNeedsANonEmptyTraditionalHalf)
{
    // An ML-DSA-44 signature is 2420 octets. Exactly 2420 leaves nothing for the traditional half
    // and is refused, while 2421 leaves one octet, enough for a split, since the split does not
    // look at what that half contains.
    struct Case {
        size_t length;
        bool splits;
    } cases[] = {{0, false}, {2419, false}, {2420, false}, {2421, true}, {2420 + 256, true}};
    for (const Case& c : cases) {
        Bytes v(c.length);
        // Multiplying by 7 gives a sequence that repeats only after 256 octets, so a split that is
        // off by a few octets shows up in the comparisons below.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<uint8_t>(i * 7);
        ASNbitstr ml, trad;
        EXPECT_EQ(CompositeSignature::deserialize(KEY_ALGO_MLDSA44, Bits(v), ml, trad), c.splits) << c.length;
        if (c.splits) {
            EXPECT_EQ(bitBytes(ml), Bytes(v.begin(), v.begin() + 2420));
            EXPECT_EQ(bitBytes(trad), Bytes(v.begin() + 2420, v.end()));
        }
    }
}

TEST(CompositePublicKey, JoinAndSplitKeepBothHalves)
{
    const auto& f = pqtest::vectors();
    for (const pqtest::Vector& v : f.tests) {
        // One entry with an EC half and one with an RSA half are used, because deserialize and
        // serialize have a separate overload for each kind of key.
        if (v.tcId != "id-MLDSA65-ECDSA-P256-SHA512" && v.tcId != "id-MLDSA44-RSA2048-PKCS15-SHA256")
            continue;
        const bool ec = v.tcId.find("ECDSA") != std::string::npos;
        const int algo = ec ? KEY_ALGO_MLDSA65 : KEY_ALGO_MLDSA44;
        // Public key lengths of ML-DSA-65 and ML-DSA-44. They mark where the traditional key
        // begins in the joined octets.
        const size_t mlLen = ec ? 1952 : 1312;
        MLDSAPublicKey ml;
        ASNbitstr joined;
        if (ec) {
            ECPublicKey point;
            ASSERT_TRUE(CompositeSignaturePublicKey::deserialize(algo, Bits(v.pk), ml, point));
            EXPECT_EQ(ml.getContentsLength(), static_cast<long>(mlLen));
            const Bytes pt = bitBytes(point);
            // An uncompressed P-256 point: the octet 4 followed by two coordinates of 32 octets.
            ASSERT_EQ(pt.size(), 65u);
            EXPECT_EQ(pt[0], 4);
            CompositeSignaturePublicKey::serialize(ml, point, joined);
        } else {
            RSAPublicKey rsa;
            ASSERT_TRUE(CompositeSignaturePublicKey::deserialize(algo, Bits(v.pk), ml, rsa));
            EXPECT_EQ(rsa.keyBits(), 2048);
            CompositeSignaturePublicKey::serialize(ml, rsa, joined);

            // An RSA half with octets after its encoding is refused.
            Bytes longer = v.pk;
            longer.push_back(0);
            EXPECT_FALSE(CompositeSignaturePublicKey::deserialize(algo, Bits(longer), ml, rsa));
        }
        // Joining the two parsed halves must give back the published octets exactly, which also
        // shows that the RSA key is encoded again just as it was read.
        EXPECT_EQ(bitBytes(joined), v.pk) << v.tcId;
        // Only the ML-DSA half: nothing left for the traditional one.
        MLDSAPublicKey ml2;
        // The RSA overload serves for the EC entry too: the input stops at the end of the ML-DSA
        // key, so there is no traditional key of either kind to read.
        RSAPublicKey rsa2;
        EXPECT_FALSE(CompositeSignaturePublicKey::deserialize(
            algo, Bits(Bytes(v.pk.begin(), v.pk.begin() + static_cast<long>(mlLen))), ml2, rsa2));
    }
}

// ---------------------------------------------------------------- software composite keys

class CompositeKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fatal assertions matter here: when one fails in SetUp, googletest does not run the
        // test body, so no test works with a key that was not read.
        ASSERT_GT(suitetest::readAll(rsa, keystest::readFixture("keys_rsa2048_prv.der")), 0);
        for (const pqtest::Vector& v : pqtest::vectors().tests) {
            if (v.tcId == "id-MLDSA44-ECDSA-P256-SHA256") {
                // A published private key is the 32-octet ML-DSA seed followed by the encoded
                // traditional key, so the EC key starts at offset 32.
                ASSERT_GT(suitetest::readAll(ecP256, Bytes(v.sk.begin() + 32, v.sk.end())), 0);
            }
            if (v.tcId == "id-MLDSA65-ECDSA-P384-SHA512") {
                ASSERT_GT(suitetest::readAll(ecP384, Bytes(v.sk.begin() + 32, v.sk.end())), 0);
            }
        }
        seed.assign(32, '\x11');
    }

    TestRbg rbg;
    RSAPrivateKey rsa;
    ECPrivateKey ecP256, ecP384;
    std::vector<char> seed;
};

TEST_F(CompositeKeys, SetRefusals)
{
    // The expected text holds the full signature of the throwing function and a position in its
    // source. Renaming a parameter or moving the throwing statements there means changing these
    // strings too.
    const std::string rsaPrefix =
        "string:void CompositeSignatureIPrivateKeySoft::set(const AlgorithmIdentifier&, const std::vector<char>&, "
        "const RSAPrivateKey&, LvRbg&, MLDSAPublicKey*)():Line:";
    // The curve mismatch case reuses this prefix through substr(7), which cuts off the seven
    // characters of "string:", because that refusal is thrown as a std::runtime_error.
    const std::string ecPrefix =
        "string:void CompositeSignatureIPrivateKeySoft::set(const AlgorithmIdentifier&, const std::vector<char>&, "
        "const ECPrivateKey&, LvRbg&, MLDSAPublicKey*)():Line:";
    const std::vector<char> shortSeed(31, 1);
    // Each case spoils one thing only: the seed is one octet short with a fitting key, or the seed
    // is right and the key is of the wrong kind or curve. That way the text shows which check
    // refused it.
    struct Case {
        const char* name;
        std::function<void(CompositeSignatureIPrivateKeySoft&)> call;
        std::string text;
    } cases[] = {
        {"rsa short seed", [&](CompositeSignatureIPrivateKeySoft& k) { k.set(Alg(kPss44), shortSeed, rsa, rbg, nullptr); },
         rsaPrefix + "72:mldsaSeed32.size() != ML_DSA_SEED_SIZE"},
        {"ec short seed",
         [&](CompositeSignatureIPrivateKeySoft& k) { k.set(Alg(kP256For44), shortSeed, ecP256, rbg, nullptr); },
         ecPrefix + "mldsaSeed32.size() != ML_DSA_SEED_SIZE"},
        {"rsa on ecdsa composite",
         [&](CompositeSignatureIPrivateKeySoft& k) { k.set(Alg(kP256For44), seed, rsa, rbg, nullptr); },
         rsaPrefix + "78:algorytm kompozytowy nie zawiera RSA"},
        {"ec on rsa composite", [&](CompositeSignatureIPrivateKeySoft& k) { k.set(Alg(kPss44), seed, ecP256, rbg, nullptr); },
         ecPrefix + "96:algorytm kompozytowy nie zawiera EC"},
        {"ec on eddsa composite",
         [&](CompositeSignatureIPrivateKeySoft& k) { k.set(Alg("1.3.6.1.5.5.7.6.39"), seed, ecP256, rbg, nullptr); },
         ecPrefix + "96:algorytm kompozytowy nie zawiera EC"},
        {"p384 key on p256 composite",
         [&](CompositeSignatureIPrivateKeySoft& k) { k.set(Alg(kP256For65), seed, ecP384, rbg, nullptr); },
         "runtime_error:" + ecPrefix.substr(7) +
             "100:Dziedzina EC klucza prywatnego niezgodna z identyfikatorem algorytmu kompozytowego"},
    };
    for (const Case& c : cases) {
        // A new key for each case, so that nothing left behind by a refused set can influence the
        // next one.
        CompositeSignatureIPrivateKeySoft key;
        EXPECT_EQ(thrownText([&] { c.call(key); }), c.text) << c.name;
    }
    // A non-composite identifier is refused by the label lookup.
    CompositeSignatureIPrivateKeySoft key;
    // Only a part of the message is compared here, the one that names the offending identifier, so
    // the text around it may change freely.
    EXPECT_NE(thrownText([&] { key.set(Alg("2.16.840.1.101.3.4.3.17"), seed, rsa, rbg, nullptr); })
                  .find("OID nie jest należy do algorytmów kompozytowych:2.16.840.1.101.3.4.3.17"),
              std::string::npos);
}

TEST_F(CompositeKeys, SignHashRefusals)
{
    const std::string prefix =
        "runtime_error:std::vector<char> CompositeSignatureIPrivateKey::signHash(LvHashAlgo, const "
        "std::vector<char>&, const std::vector<char>&)():Line:";
    CompositeSignatureIPrivateKeySoft key;
    key.set(Alg(kP256For65), seed, ecP256, rbg, nullptr);
    // The digest has the right size for SHA-256, so what is refused is the algorithm: this
    // composite pre-hashes with SHA-512.
    EXPECT_EQ(thrownText([&] { key.signHash(LV_HASH_DHF_ALGO_SHA256, std::vector<char>(32), {}); }),
              prefix + "30:niezgodne algorytmy skrótu");
    // This object has an algorithm but was given no keys. The call uses SHA-512, which the
    // composite expects, to get past the hash check and reach the refusal for an uninitialised
    // object.
    CompositeSignatureIPrivateKey bare;
    bare.setAlgo(ASNobjectId(kP256For65));
    EXPECT_EQ(thrownText([&] { bare.signHash(LV_HASH_DHF_ALGO_SHA512, std::vector<char>(64), {}); }),
              prefix + "32:obiekt niezanicjowany");
}

// Made by set, checked under a public key joined by buildComposite; then
// serialised, restored into a fresh key and checked again.
TEST_F(CompositeKeys, SerialiseAndRestoreKeepSignaturesValid)
{
    const std::vector<char> msg = {'a', 'b', 'c'};
    for (const char* oid : {kPss44, kRsaPkcs65, kP256For44, kP256For65}) {
        SCOPED_TRACE(oid);
        SignatureAlgoParameters p;
        ASSERT_TRUE(signatureAlgoIdToSignatureAlgoParameters(ASNobjectId(oid), p));
        // 3 is the ECDSA value; the identifiers in this loop that carry another value all have an
        // RSA half, in PKCS #1 or PSS form.
        const bool isRsa = p.tradAlgorithm != 3;
        CompositeSignatureIPrivateKeySoft key;
        MLDSAPublicKey mlPub;
        SubPubKeyInfo built;
        if (isRsa) {
            // set derives the ML-DSA key from the seed and, given a non-null last argument, hands
            // out its public half. That half is needed to build the joined key below.
            key.set(Alg(oid), seed, rsa, rbg, &mlPub);
            RSAPublicKey pub;
            ASSERT_TRUE(rsa.pubExport(pub));
            ASSERT_TRUE(built.buildComposite(Alg(oid), mlPub, pub));
        } else {
            key.set(Alg(oid), seed, ecP256, rbg, &mlPub);
            ECPublicKey pub;
            ASSERT_TRUE(ecP256.pubExport(pub, nullptr));
            ASSERT_TRUE(built.buildComposite(Alg(oid), mlPub, pub));
        }
        SubPubKeyInfo spki;
        // Verification uses a key that went through DER and back instead of the one just built, so
        // the reader's split of the joined octets is tested as well.
        ASSERT_TRUE(readSpki(ASNobjectId(oid), bitBytes(built.subjectPublicKey), spki));
        AlgorithmIdentifier sigAlg;
        // SHA-1 is passed on purpose: the identifier returned must still be that of the composite,
        // and its parameters must be absent.
        key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_SHA1, sigAlg);
        EXPECT_TRUE(sigAlg.algorithm == ASNobjectId(oid));
        EXPECT_FALSE(sigAlg.parametersPresent);

        // The hash argument does not change the composite's own pre-hash.
        const std::vector<char> sig = key.sign(LV_HASH_DHF_ALGO_SHA256, msg, {});
        EXPECT_EQ(spki.verifySignature(sigAlg, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                                       Bits(bytes(sig))),
                  1);

        ASNoctstr stored;
        key.serialize(stored);
        // The stored form begins with the 32-octet seed and must go on with the traditional
        // private key, hence strictly more than 32.
        ASSERT_GT(stored.getContentsLength(), 32);
        EXPECT_EQ(std::vector<char>(stored.getMemory(), stored.getMemory() + 32), seed);
        CompositeSignatureIPrivateKeySoft restored(&rbg);
        // The algorithm is supplied through setAlgo before deserialize, as in the other restores
        // in these tests.
        restored.setAlgo(ASNobjectId(oid));
        ASSERT_TRUE(restored.deserialize(stored));
        const std::vector<char> ctx = {'x'};
        const std::vector<char> sig2 = restored.sign(LV_HASH_DHF_ALGO_SHA1, msg, ctx);
        EXPECT_EQ(verifyWithContext(spki, ASNobjectId(oid), bytes(msg), bytes(ctx), bytes(sig2)), 1);
        // The same signature with the context left out must give 0, a plain mismatch, and not an
        // error code: the context is part of M', so the representative differs.
        EXPECT_EQ(verifyWithContext(spki, ASNobjectId(oid), bytes(msg), {}, bytes(sig2)), 0);

        // Malformed stored keys: seed alone, truncated key, octets after it.
        const Bytes all(stored.getMemory(), stored.getMemory() + stored.getContentsLength());
        for (const Bytes& bad : {Bytes(all.begin(), all.begin() + 32), Bytes(all.begin(), all.end() - 1),
                                 suitetest::cat({all, Bytes{0}})}) {
            ASNoctstr in;
            in.build(reinterpret_cast<const char*>(bad.data()), bad.size());
            // A fresh key for each malformed input; the identifier is valid, so the refusal can
            // only come from the stored octets.
            CompositeSignatureIPrivateKeySoft k2(&rbg);
            k2.setAlgo(ASNobjectId(oid));
            EXPECT_FALSE(k2.deserialize(in)) << bad.size();
        }
    }
}

// The ML-DSA half signs M' with the label as its ML-DSA context, and the key
// made from a published entry's seed is the published ML-DSA half.
TEST_F(CompositeKeys, MldsaHalfMatchesThePublishedKey)
{
    const pqtest::Vector* v = pqtest::vectorById("id-MLDSA65-ECDSA-P256-SHA512");
    ASSERT_NE(v, nullptr);
    ASSERT_GT(v->sk.size(), 32u);
    ASSERT_GT(v->pk.size(), 1952u);
    ECPrivateKey ec;
    ASSERT_GT(suitetest::readAll(ec, Bytes(v->sk.begin() + 32, v->sk.end())), 0);
    CompositeSignatureIPrivateKeySoft key;
    MLDSAPublicKey mlPub;
    // The first 32 octets of the published private key are the seed, and the rest was read above
    // as the EC key. Since ML-DSA key generation from a seed is deterministic, the public half can
    // be compared octet for octet.
    key.set(Alg(kP256For65), chars(Bytes(v->sk.begin(), v->sk.begin() + 32)), ec, rbg, &mlPub);
    const Bytes pub(mlPub.getMemory(), mlPub.getMemory() + mlPub.getContentsLength());
    EXPECT_EQ(pub, Bytes(v->pk.begin(), v->pk.begin() + 1952));

    const std::vector<char> msg = {'h', 'i'};
    const std::vector<char> sig = key.sign(LV_HASH_DHF_ALGO_SHA512, msg, {});
    // An ML-DSA-65 signature takes 3309 octets; anything beyond that is the ECDSA half.
    ASSERT_GT(sig.size(), 3309u);
    const std::string label = compositeOID2Label(ASNobjectId(kP256For65));
    const std::vector<char> mp =
        CompositeSignature::computeMprim(label, chars(keystest::digestOf(LV_HASH_DHF_ALGO_SHA512, bytes(msg))), {});
    LvMLDSAPublicKey raw;
    ASSERT_EQ(raw.set(reinterpret_cast<const char*>(pub.data()), static_cast<int>(pub.size())), 3);
    const std::vector<char> half(sig.begin(), sig.begin() + 3309);
    // The half is checked with the plain ML-DSA key, outside the composite code. It holds with the
    // label as context and fails with an empty one, so it cannot pass as an ordinary ML-DSA
    // signature over M' made without a context.
    EXPECT_TRUE(raw.verify(mp, half, std::vector<char>(label.begin(), label.end())));
    EXPECT_FALSE(raw.verify(mp, half, {}));
}

// ---------------------------------------------------------------- published vectors

// The entries whose both halves are computed here: those with an EdDSA half
// are only recognised (CompositeVectorFile.EdDSAEntriesAreRecognisedNotComputed).
class CompositeVectors : public ::testing::TestWithParam<size_t> {
protected:
    // The parameter is an index into the shared vector list, so the tests refer to the entry in
    // place.
    const pqtest::Vector& vec() const { return pqtest::vectors().tests[GetParam()]; }

    void SetUp() override
    {
        ASSERT_FALSE(pqtest::usesEdDSA(vec().tcId));
        ASSERT_GT(suitetest::readAll(cert, vec().x5c), 0);
        // The identifier comes from the key inside the entry's certificate and selects the
        // parameters, so the certificate must be read first. The key itself is built from the
        // separately published octets, which lets a test compare the two.
        oid = cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm;
        ASSERT_TRUE(signatureAlgoIdToSignatureAlgoParameters(oid, params));
        ASSERT_TRUE(readSpki(oid, vec().pk, spki));
    }

    SignedCertificate cert;
    ASNobjectId oid;
    SignatureAlgoParameters params;
    SubPubKeyInfo spki;
};

TEST_P(CompositeVectors, SignaturesVerify)
{
    const auto& f = pqtest::vectors();
    AlgorithmIdentifier alg;
    alg.build(oid, nullptr);
    // The ordinary entry point has no context argument, so it is used with the signature made
    // without one; the signature with a context goes through verifyWithContext.
    EXPECT_EQ(spki.verifySignature(alg, f.m.data(), f.m.size(), Bits(vec().s)), 1);
    EXPECT_EQ(verifyWithContext(spki, oid, f.m, f.ctx, vec().sWithContext), 1);
    EXPECT_EQ(verifyWithContext(spki, oid, f.m, {}, vec().s), 1);

    // A flipped bit in either half, or the other message, fails.
    for (size_t at : {size_t(10), vec().s.size() - 5}) {
        Bytes bad = vec().s;
        bad[at] ^= 0x01;
        EXPECT_EQ(spki.verifySignature(alg, f.m.data(), f.m.size(), Bits(bad)), 0) << at;
    }
    // The published context serves merely as a different message here.
    EXPECT_EQ(spki.verifySignature(alg, f.ctx.data(), f.ctx.size(), Bits(vec().s)), 0);
}

TEST_P(CompositeVectors, SelfSignedCertificateVerifies)
{
    SubPubKeyInfo& own = cert.tbsCertificate.subjectPublicKeyInfo;
    EXPECT_EQ(own, spki);
    // This overload takes the tbsCertificate object itself instead of prepared octets; being
    // self-signed, the certificate is checked under its own key.
    EXPECT_EQ(own.verifySignature(cert.signatureAlgorithm, cert.tbsCertificate, cert.signatureValue), 1);
    // The raw-octet entry reaches the same verification.
    const Bytes sig = bitBytes(cert.signatureValue);
    EXPECT_EQ(own.verifySignature(cert.signatureAlgorithm, cert.tbsCertificate, sig.data(), sig.size()), 1);
}

TEST_P(CompositeVectors, PrivateKeyRestoresAndSigns)
{
    const auto& f = pqtest::vectors();
    // A pure ML-DSA entry has no composite key to restore: its private key is the 32-octet seed
    // alone, from which the pair is generated anew and the public key compared with the published
    // one.
    if (params.tradAlgorithm == 0) {
        LvMLDSAPublicKey pub;
        LvMLDSAPrivateKey prv;
        ASSERT_EQ(vec().sk.size(), 32u);
        LvMLDSAPrivateKey::generate(keyAlgoMLDSA2NISTSecurityLevel(params.keyAlgorithm), pub, prv,
                                    reinterpret_cast<const char*>(vec().sk.data()));
        EXPECT_EQ(bytes(pub.keyBytes), vec().pk);
        const std::vector<char> sig = prv.sign(chars(f.m), chars(f.ctx));
        EXPECT_EQ(verifyWithContext(spki, oid, f.m, f.ctx, bytes(sig)), 1);
        return;
    }
    TestRbg rbg;
    CompositeSignatureIPrivateKeySoft key(&rbg);
    key.setAlgo(oid);
    ASNoctstr in;
    in.build(reinterpret_cast<const char*>(vec().sk.data()), vec().sk.size());
    ASSERT_TRUE(key.deserialize(in));
    ASNoctstr out;
    key.serialize(out);
    // Restoring and serialising must reproduce the published private key exactly, so the stored
    // layout matches that of the vectors.
    EXPECT_EQ(Bytes(out.getMemory(), out.getMemory() + out.getContentsLength()), vec().sk);
    const std::vector<char> sig = key.sign(params.hashAlgo, chars(f.m), chars(f.ctx));
    EXPECT_EQ(verifyWithContext(spki, oid, f.m, f.ctx, bytes(sig)), 1);
    const std::vector<char> plain = key.sign(params.hashAlgo, chars(f.m), {});
    AlgorithmIdentifier alg;
    alg.build(oid, nullptr);
    EXPECT_EQ(spki.verifySignature(alg, f.m.data(), f.m.size(), Bits(bytes(plain))), 1);
}

// The traditional half of the published signature verifies over M' with
// openssl and the component hash; M' and the label are built here from the
// algorithm's name.
class CompositeTraditionalHalf : public CompositeVectors {};

TEST_P(CompositeTraditionalHalf, VerifiesWithOpenssl)
{
    SUITE_NEED_PROGRAM("openssl", "openssl");
    // With a value of 0 there would be no octets after the ML-DSA part to hand to openssl;
    // computedIndices(true) leaves such entries out.
    ASSERT_NE(params.tradAlgorithm, 0) << "a pure ML-DSA entry has no traditional half";
    const std::string& id = vec().tcId;
    // Drops the leading "id-". With a Brainpool curve the label uses a shorter name:
    // id-MLDSA65-ECDSA-brainpoolP256r1-SHA512 would become COMPSIG-MLDSA65-ECDSA-BP256-SHA512.
    std::string name = id.substr(3);
    for (const auto& r : {std::make_pair(std::string("brainpoolP256r1"), std::string("BP256")),
                          std::make_pair(std::string("brainpoolP384r1"), std::string("BP384"))}) {
        const size_t at = name.find(r.first);
        if (at != std::string::npos)
            name.replace(at, r.first.size(), r.second);
    }
    const std::string label = "COMPSIG-" + name;
    const int level = mldsaLevel(params.keyAlgorithm);
    // Public key and signature lengths of ML-DSA-44, 65 and 87. They are the offsets at which the
    // traditional key and signature begin.
    const size_t pkLen = level == 2 ? 1312 : level == 3 ? 1952 : 2592;
    const size_t sigLen = level == 2 ? 2420 : level == 3 ? 3309 : 4627;
    const std::string preHash = name.substr(name.rfind('-') + 1);  // SHA256 or SHA512
    // The component hash follows the traditional key, not the pre-hash at the end of the name. For
    // MLDSA65-ECDSA-P256-SHA512 the message is hashed with SHA-512, but M' is hashed with SHA-256.
    std::string component = "sha256";
    if (name.find("RSA4096") != std::string::npos || name.find("P384") != std::string::npos ||
        name.find("BP384") != std::string::npos)
        component = "sha384";
    if (name.find("P521") != std::string::npos)
        component = "sha512";

    suitetest::ScratchDir dir;
    const auto& f = pqtest::vectors();
    suitetest::writeFile(dir.file("m"), f.m);
    std::string ph;
    ASSERT_TRUE(suitetest::run(dir, "openssl dgst -" + std::string(preHash == "SHA256" ? "sha256" : "sha512") +
                                        " -binary m > ph"));
    // The single zero octet after the label is the length of an empty context, which matches the
    // signature s used below.
    const Bytes mp = suitetest::cat({Bytes({'C', 'o', 'm', 'p', 'o', 's', 'i', 't', 'e', 'A', 'l', 'g', 'o', 'r',
                                            'i', 't', 'h', 'm', 'S', 'i', 'g', 'n', 'a', 't', 'u', 'r', 'e', 's',
                                            '2', '0', '2', '5'}),
                                     Bytes(label.begin(), label.end()), Bytes{0},
                                     suitetest::readFile(dir.file("ph"))});
    suitetest::writeFile(dir.file("mp"), mp);
    // This second hash is needed because pkeyutl is given a digest, not the message: d is the
    // component hash of M', which itself contains ph.
    ASSERT_TRUE(suitetest::run(dir, "openssl dgst -" + component + " -binary mp > d"));
    suitetest::writeFile(dir.file("sig"), Bytes(vec().s.begin() + static_cast<long>(sigLen), vec().s.end()));
    const Bytes trad(vec().pk.begin() + static_cast<long>(pkLen), vec().pk.end());
    // pkeyutl has to be told which hash produced d; for PKCS #1 v1.5 the hash identifier is part
    // of the padded block that is compared.
    std::string opts = " -pkeyopt digest:" + component;
    if (params.tradAlgorithm == 3) {
        std::string curve;
        // The BP names must be tested before the plain ones: "BP256" contains "P256", so the other
        // order would pick the wrong curve. The final else takes the remaining curve.
        if (name.find("BP256") != std::string::npos) curve = "06092B2403030208010107";
        else if (name.find("BP384") != std::string::npos) curve = "06092B240303020801010B";
        else if (name.find("P256") != std::string::npos) curve = "06082A8648CE3D030107";
        else if (name.find("P384") != std::string::npos) curve = "06052B81040022";
        else curve = "06052B81040023";
        // The EC half is stored as a bare point, which openssl cannot load by itself, so it is
        // wrapped into a SubjectPublicKeyInfo. The zero octet before the point says that the BIT
        // STRING has no unused bits.
        const Bytes spkiDer = suitetest::tlv(
            0x30, suitetest::cat({suitetest::tlv(0x30, suitetest::cat({suitetest::unhex("06072A8648CE3D0201"),
                                                                        suitetest::unhex(curve)})),
                                  suitetest::tlv(0x03, suitetest::cat({Bytes{0}, trad}))}));
        suitetest::writeFile(dir.file("pub.der"), spkiDer);
        ASSERT_TRUE(suitetest::run(dir, "openssl pkey -pubin -inform DER -in pub.der -out pub.pem"));
    } else {
        // The RSA half is already a complete encoded RSAPublicKey, so it needs no wrapping, only
        // the option that tells openssl to expect this form.
        suitetest::writeFile(dir.file("rsa.der"), trad);
        ASSERT_TRUE(suitetest::run(dir, "openssl rsa -RSAPublicKey_in -inform DER -in rsa.der -pubout -out pub.pem"));
        // 4 is the PSS variant, whose salt is as long as the digest; other RSA entries keep the
        // PKCS #1 v1.5 padding that pkeyutl uses by default.
        if (params.tradAlgorithm == 4)
            opts += " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest";
    }
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "openssl pkeyutl -verify -pubin -inkey pub.pem -in d -sigfile sig" + opts, out))
        << out;
    // Our own M' equals the one built here.
    EXPECT_EQ(bytes(CompositeSignature::computeMprim(compositeOID2Label(oid), chars(suitetest::readFile(dir.file("ph"))),
                                                     {})),
              mp);
}

// The entries computed here (no EdDSA half), with a traditional half or all.
std::vector<size_t> computedIndices(bool traditionalOnly)
{
    std::vector<size_t> v;
    for (size_t i = 0; i < pqtest::vectors().tests.size(); ++i) {
        const std::string& id = pqtest::vectors().tests[i].tcId;
        // rfind with position 0 is a prefix test. Pure entries start with "id-ML-DSA-", while
        // composites are written "id-MLDSA" without the inner dash and so stay in the list.
        if (pqtest::usesEdDSA(id) || (traditionalOnly && id.rfind("id-ML-DSA-", 0) == 0))
            continue;
        v.push_back(i);
    }
    return v;
}

std::string entryName(const ::testing::TestParamInfo<size_t>& info)
{
    // googletest accepts only letters, digits and underscores in a parameter name, so
    // id-MLDSA65-ECDSA-P256-SHA512 becomes id_MLDSA65_ECDSA_P256_SHA512. Names must stay distinct
    // after this replacement.
    std::string n = pqtest::vectors().tests[info.param].tcId;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Published, CompositeVectors, ::testing::ValuesIn(computedIndices(false)), entryName);
// The derived fixture needs its own list without the pure ML-DSA entries, since its test asserts
// that a traditional half exists.
INSTANTIATE_TEST_SUITE_P(Published, CompositeTraditionalHalf, ::testing::ValuesIn(computedIndices(true)), entryName);

TEST(CompositeVectorFile, EveryEntryIsComplete)
{
    // A file that failed to load would leave the suite above empty.
    ASSERT_FALSE(pqtest::vectors().tests.empty());
    EXPECT_FALSE(pqtest::vectors().m.empty());
    EXPECT_FALSE(pqtest::vectors().ctx.empty());
    for (const pqtest::Vector& v : pqtest::vectors().tests) {
        // Other tests slice these fields at fixed offsets, for example sk at 32, so an empty field
        // is reported here under the name of its entry.
        EXPECT_FALSE(v.pk.empty() || v.x5c.empty() || v.sk.empty() || v.s.empty() || v.sWithContext.empty())
            << v.tcId;
    }
}

// Entries with an EdDSA half read, and verification names them unknown (-4)
// without throwing; their private keys do not restore.
TEST(CompositeVectorFile, EdDSAEntriesAreRecognisedNotComputed)
{
    const auto& f = pqtest::vectors();
    for (const pqtest::Vector& v : f.tests) {
        if (!pqtest::usesEdDSA(v.tcId))
            continue;
        SCOPED_TRACE(v.tcId);
        SignedCertificate cert;
        ASSERT_GT(suitetest::readAll(cert, v.x5c), 0);
        const ASNobjectId& oid = cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm;
        SubPubKeyInfo spki;
        // Reading the key must succeed even though its EdDSA half is not computed; only
        // verification reports it as unknown.
        ASSERT_TRUE(readSpki(oid, v.pk, spki));
        EXPECT_TRUE(spki.isCompositeKey());
        AlgorithmIdentifier alg;
        alg.build(oid, nullptr);
        EXPECT_EQ(spki.verifySignature(alg, f.m.data(), f.m.size(), Bits(v.s)), -4);
        SubPubKeyInfo& own = cert.tbsCertificate.subjectPublicKeyInfo;
        EXPECT_EQ(own.verifySignature(cert.signatureAlgorithm, cert.tbsCertificate, cert.signatureValue), -4);
        TestRbg rbg;
        // The identifier is set as usual, so the false below comes from deserialize turning down
        // the key and not from a missing algorithm.
        CompositeSignatureIPrivateKeySoft key(&rbg);
        key.setAlgo(oid);
        ASNoctstr in;
        in.build(reinterpret_cast<const char*>(v.sk.data()), v.sk.size());
        EXPECT_FALSE(key.deserialize(in));
    }
}

}  // namespace

#endif
