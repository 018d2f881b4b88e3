// SubjectPublicKeyInfo over the system trust store and libcrypto keys: encodings
// read and written back, key sizes, key identifiers and signature verification
// compared with libcrypto.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "asnoids.h"
#include "eck_util.h"
#include "subpubki.h"
#include "suite_need.h"

using namespace ecktest;

namespace {

using Cert = suitetest::X509Ptr;

// Collects one certificate from each readable .pem entry of the system directory. A missing
// directory gives an empty list instead of a failure, which lets the test report the absent
// package itself. The returned pointers own their certificates.
std::vector<Cert> trustStore()
{
    std::vector<Cert> out;
    DIR* d = opendir("/etc/ssl/certs");
    if (d == nullptr)
        return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The size test must come first: with a name shorter than four characters the unsigned
        // subtraction would wrap and substr would throw. "a.pem" is the shortest kind of name
        // accepted, while ".pem" alone, "." and ".." are skipped.
        if (n.size() < 5 || n.substr(n.size() - 4) != ".pem")
            continue;
        FILE* f = std::fopen(("/etc/ssl/certs/" + n).c_str(), "r");
        if (f == nullptr)
            continue;
        // PEM_read_X509 stops after the first certificate, so a bundle file contributes just that
        // one. Files without a readable certificate give null and are left out.
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        if (x != nullptr)
            out.emplace_back(x);
    }
    closedir(d);
    return out;
}

// Encodes the SubjectPublicKeyInfo of the certificate. Starting from a null pointer makes
// libcrypto allocate the buffer, which is why it is released with OPENSSL_free after copying. A
// failed encoding gives empty Bytes.
Bytes spkiOfCert(X509* x)
{
    unsigned char* out = nullptr;
    const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &out);
    Bytes r;
    if (n > 0)
        r.assign(out, out + n);
    OPENSSL_free(out);
    return r;
}

// The three elements of a DER SEQUENCE (tbs, algorithm, signature of a certificate).
std::vector<Bytes> elementsOf(const Bytes& der)
{
    std::vector<Bytes> out;
    // Reads the tag and length at an offset, stores the content length in len and returns the size
    // of the header. With 30 82 03 10, the low bits of 82 announce two length octets, so len is 3
    // * 256 + 16 = 784 and the header takes 4 octets. It expects complete DER with one-octet tags
    // and definite lengths.
    auto header = [&](size_t at, size_t& len) {
        size_t l = der[at + 1], h = 2;
        if (l & 0x80) {
            const size_t n = l & 0x7F;
            l = 0;
            for (size_t j = 0; j < n; ++j)
                l = l * 256 + der[at + 2 + j];
            h = 2 + n;
        }
        len = l;
        return h;
    };
    size_t len = 0;
    // Starts just behind the outer SEQUENCE header, so the loop walks its direct children and
    // doesn't descend into them.
    size_t i = header(0, len);
    while (i < der.size()) {
        size_t l = 0;
        const size_t h = header(i, l);
        // The copy keeps the element's own header. The test needs this, since a certificate
        // signature covers the whole TBS encoding, tag and length included, and readAll expects
        // complete elements.
        out.emplace_back(der.begin() + i, der.begin() + i + h + l);
        i += h + l;
    }
    return out;
}

// Supplies the encoding that elementsOf splits. The allocation pattern is that of spkiOfCert, but
// the result is used without a check, so x must be a certificate that can be encoded.
Bytes certDer(X509* x)
{
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    Bytes r(out, out + n);
    OPENSSL_free(out);
    return r;
}

}  // namespace

// Runs the whole trust store through the structure, with libcrypto as the reference for size,
// identifier and signature result. The store differs between machines, so the test compares
// results and counts matches instead of expecting particular certificates.
TEST(SpkiTrustStore, ReadWriteSizeIdentifierVerify)
{
    std::vector<Cert> certs = trustStore();
    SUITE_NEED(!certs.empty(), "no certificates in /etc/ssl/certs", "ca-certificates");
    int skiMatches = 0, skiPresent = 0, selfVerified = 0;
    for (const Cert& c : certs) {
        const Bytes der = spkiOfCert(c.get());
        SubPubKeyInfo k;
        // The number of octets read must equal the input size, so trailing data left unread would
        // fail here. The next check then demands an identical encoding.
        ASSERT_EQ(readAll(k, der), static_cast<long>(der.size()));
        EXPECT_EQ(encode(k), der);
        EVP_PKEY* pk = X509_get0_pubkey(c.get());
        ASSERT_NE(pk, nullptr);
        EXPECT_EQ(k.keyBits(), EVP_PKEY_bits(pk)) << X509_NAME_oneline(X509_get_subject_name(c.get()), nullptr, 0);

        unsigned char id[20], expect[20];
        unsigned int n = 0;
        ASSERT_TRUE(k.computeKeyIdentifierSha1Hash(id));
        // libcrypto hashes the contents of the key BIT STRING without the unused-bits octet, so
        // equality shows that computeKeyIdentifierSha1Hash leaves it out too.
        ASSERT_EQ(X509_pubkey_digest(c.get(), EVP_sha1(), expect, &n), 1);
        EXPECT_EQ(0, std::memcmp(id, expect, 20));
        const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(c.get());
        if (ski != nullptr) {
            ++skiPresent;
            // Only counted, not required: a CA may choose its identifier in another way, and one
            // that isn't 20 octets long can't be a full SHA-1 value. The totals are judged after
            // the loop.
            if (ASN1_STRING_length(ski) == 20 && std::memcmp(ASN1_STRING_get0_data(ski), id, 20) == 0)
                ++skiMatches;
        }

        // Self-issued certificates verify with their own key, as libcrypto says.
        if (X509_check_issued(c.get(), c.get()) == X509_V_OK) {
            const std::vector<Bytes> parts = elementsOf(certDer(c.get()));
            ASSERT_EQ(parts.size(), 3u);
            AlgorithmIdentifier alg;
            ASSERT_GT(readAll(alg, parts[1]), 0);
            ASNbitstr sig;
            ASSERT_GT(readAll(sig, parts[2]), 0);
            // The contents of a BIT STRING begin with the count of unused bits. Skipping that
            // octet leaves the signature itself, so 257 content octets give a signature of 256.
            const unsigned char* s = reinterpret_cast<const unsigned char*>(sig.getMemory()) + 1;
            const unsigned long sl = static_cast<unsigned long>(sig.getContentsLength() - 1);
            // X509_verify can also return a negative error. Folding everything but 1 to 0 makes it
            // comparable with the "valid" and "not valid" results of verifySignature.
            const int expected = X509_verify(c.get(), pk) == 1 ? 1 : 0;
            const int r = k.verifySignature(alg, parts[0].data(), parts[0].size(), s, sl);
            EXPECT_EQ(r, expected) << X509_NAME_oneline(X509_get_subject_name(c.get()), nullptr, 0);
            if (r == 1) {
                ++selfVerified;
                // Works on a copy and flips one bit in the middle, so the length stays the same
                // and only the signed content differs. The signature that has just verified must
                // now give 0.
                Bytes tbs = parts[0];
                tbs[tbs.size() / 2] ^= 1;
                EXPECT_EQ(k.verifySignature(alg, tbs.data(), tbs.size(), s, sl), 0);
            }
        }
    }
    // Most CAs derive their identifier by method 1.
    EXPECT_GT(skiMatches * 2, skiPresent);
    // Without this check the test could pass on a store where the verification branch never
    // succeeded.
    EXPECT_GT(selfVerified, 0);
}

// One curve and the way its parameters are written: by name, or spelled out in full when
// explicitParams is set. fieldBits is the size of the field, which needn't equal that of the group
// order.
struct SpkiEcCase {
    const char* curve;
    bool explicitParams;
    int fieldBits;
};

class SpkiEcKeys : public ::testing::TestWithParam<SpkiEcCase> {};

// Reads a generated key back from its encoding, then verifies a libcrypto signature with it and
// with altered inputs. The results tell two refusals apart: 0 when the signature doesn't hold, -3
// when the algorithm belongs to another kind of key.
TEST_P(SpkiEcKeys, ReadAndVerify)
{
    const SpkiEcCase c = GetParam();
    Pkey key = genEcKey(c.curve, c.explicitParams);
    ASSERT_TRUE(key);
    const Bytes der = spkiOf(key.get());
    SubPubKeyInfo k;
    ASSERT_EQ(readAll(k, der), static_cast<long>(der.size()));
    EXPECT_EQ(encode(k), der);
    EXPECT_EQ(k.getKeyAlgo(), SubPubKeyInfo::KEY_ALGO_EC);
    // libcrypto reports the order's size; the key size here is the field's.
    EXPECT_EQ(k.keyBits(), c.fieldBits);
    // The order is compared for named curves only. sect283k1 shows why the two sizes need separate
    // checks: its field has 283 bits but its order only 281.
    if (!c.explicitParams) {
        EXPECT_EQ(k.getCurveOrder(), EVP_PKEY_bits(key.get()));
    }
    EXPECT_EQ(k.getKeyContentsType(), SubPubKeyInfo::KEY_ALGO_EC);

    const std::string msg = std::string("signed with ") + c.curve;
    EVP_MD_CTX* mc = EVP_MD_CTX_new();
    size_t sl = 0;
    ASSERT_EQ(EVP_DigestSignInit(mc, nullptr, EVP_sha384(), nullptr, key.get()), 1);
    // The call with a null buffer only reports the largest possible signature size, and the second
    // call signs and stores the real one. A DER ECDSA signature varies in length with its two
    // integers, so the buffer has to be cut to sl afterwards; leftover octets would count as
    // trailing data.
    ASSERT_EQ(EVP_DigestSign(mc, nullptr, &sl, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
    Bytes sig(sl);
    ASSERT_EQ(EVP_DigestSign(mc, sig.data(), &sl, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
    sig.resize(sl);
    EVP_MD_CTX_free(mc);

    AlgorithmIdentifier alg;
    ASSERT_TRUE(alg.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA384));
    EXPECT_EQ(k.verifySignature(alg, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sig.data(),
                                sig.size()),
              1);
    Bytes bad = sig;
    // The last octet belongs to the second integer, so the DER still reads and the refusal has to
    // come from the ECDSA check.
    bad[bad.size() - 1] ^= 1;
    EXPECT_EQ(k.verifySignature(alg, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), bad.data(),
                                bad.size()),
              0);
    // A value that does not read as a signature is invalid, never verified.
    const Bytes junk = {0x30, 0x03, 0x02, 0x01};
    EXPECT_EQ(k.verifySignature(alg, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), junk.data(),
                                junk.size()),
              0);
    // The signature in front is complete and valid, so this shows that octets after the SEQUENCE
    // are refused and not ignored.
    Bytes trailing = sig;
    trailing.push_back(0);
    EXPECT_EQ(k.verifySignature(alg, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                                trailing.data(), trailing.size()),
              0);
    // The key is EC and the identifier names RSA, so the mismatch is reported as -3, whatever the
    // signature holds.
    AlgorithmIdentifier rsa;
    ASSERT_TRUE(rsa.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    EXPECT_EQ(k.verifySignature(rsa, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sig.data(),
                                sig.size()),
              -3);
}

// P-256 appears in both parameter forms, so the same curve goes through both ways of reading.
// sect283k1 adds a binary field, and P-521 a size that isn't a multiple of eight.
INSTANTIATE_TEST_SUITE_P(Curves, SpkiEcKeys,
                         ::testing::Values(SpkiEcCase{"P-256", false, 256}, SpkiEcCase{"P-256", true, 256},
                                           SpkiEcCase{"P-384", true, 384}, SpkiEcCase{"brainpoolP384r1", false, 384},
                                           SpkiEcCase{"sect283k1", false, 283}, SpkiEcCase{"secp256k1", true, 256},
                                           SpkiEcCase{"P-521", false, 521}));

TEST(SpkiClassify, KeyAlgorithms)
{
    // Several identifiers may share a number, as the two RSA ones that give 1. The last two
    // entries name signature algorithms, not keys, and must give 0 like any unknown identifier.
    struct Case {
        const char* oid;
        int algo;
    } cases[] = {{"1.2.840.113549.1.1.10", 4}, {"1.2.840.113549.1.1.7", 5}, {"1.2.840.113549.1.1.1", 1},
                 {"2.5.8.1.1", 1},             {"1.2.840.10040.4.1", 2},   {"1.2.840.10045.2.1", 3},
                 {"1.3.132.1.12", 51},         {"1.3.132.1.13", 52},       {"1.2.840.113549.1.3.1", 101},
                 {"1.2.840.10046.2.1", 102},   {"2.16.840.1.101.2.1.1.22", 201}, {"1.2.643.2.2.20", 202},
                 {"1.2.643.2.2.19", 203},      {"1.2.840.10045.4.3.2", 0}, {"1.2.840.113549.1.1.11", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SubPubKeyInfo::getKeyAlgo(c.oid), c.algo) << c.oid;
    EXPECT_TRUE(SubPubKeyInfo::isRsaAnyKeyOid("1.2.840.113549.1.1.10"));
    EXPECT_TRUE(SubPubKeyInfo::isEcAnyKeyOid("1.3.132.1.13"));
    EXPECT_FALSE(SubPubKeyInfo::isEcAnyKeyOid("1.2.840.10040.4.1"));
    // The reverse lookup gives null for 0, the "unknown" number, and for the unassigned 7. For 3
    // the address is compared, so the function must return the shared constant itself and not an
    // equal copy.
    EXPECT_EQ(SubPubKeyInfo::getKeyAlgoOID(0), nullptr);
    EXPECT_EQ(SubPubKeyInfo::getKeyAlgoOIDTxt(7), nullptr);
    EXPECT_STREQ(SubPubKeyInfo::getKeyAlgoOIDTxt(203), "1.2.643.2.2.19");
    EXPECT_EQ(SubPubKeyInfo::getKeyAlgoOID(3), &OID_EC_PUBLIC_KEY);
}

// Gives each test a fresh RSA key, its encoding and the structure read from it. withAlgorithm then
// reuses the key octets of base under other algorithm identifiers, so a difference in behaviour
// comes from the identifier or the extra octets.
class SpkiRsa : public ::testing::Test {
protected:
    void SetUp() override
    {
        EVP_PKEY* k = EVP_RSA_gen(1024);
        ASSERT_NE(k, nullptr);
        // Pkey takes ownership straight after the null check, so the key is freed even if a later
        // assertion ends SetUp.
        key.reset(k);
        der = spkiOf(k);
        ASSERT_GT(readAll(base, der), 0);
    }
    // The structure with another algorithm identifier and the same key octets.
    Bytes withAlgorithm(const Bytes& algId, const Bytes& extra = {}) const
    {
        unsigned long n = 0;
        const unsigned char* o = base.keyOctets(n);
        Bytes bits = {0x03};
        // The first content octet of a BIT STRING is its number of unused bits, zero here because
        // the key is whole octets.
        Bytes content = {0x00};
        content.insert(content.end(), o, o + n);
        content.insert(content.end(), extra.begin(), extra.end());
        // Writes a tag, the shortest DER length and the contents, for up to 65535 octets. A
        // 1024-bit key with exponent 65537 encodes in 140 octets, so the BIT STRING holds 141 and
        // begins 03 81 8D.
        auto tlv = [](uint8_t t, const Bytes& c) {
            Bytes r = {t};
            if (c.size() < 128) {
                r.push_back(static_cast<uint8_t>(c.size()));
            } else if (c.size() < 256) {
                r.push_back(0x81);
                r.push_back(static_cast<uint8_t>(c.size()));
            } else {
                r.push_back(0x82);
                r.push_back(static_cast<uint8_t>(c.size() >> 8));
                r.push_back(static_cast<uint8_t>(c.size()));
            }
            r.insert(r.end(), c.begin(), c.end());
            return r;
        };
        // The order is fixed by the structure: the algorithm identifier first, then the BIT
        // STRING, both inside one SEQUENCE.
        Bytes body = algId;
        Bytes b = tlv(0x03, content);
        body.insert(body.end(), b.begin(), b.end());
        return tlv(0x30, body);
    }
    Pkey key;
    Bytes der;
    SubPubKeyInfo base;
};

TEST_F(SpkiRsa, SizesAndContents)
{
    EXPECT_EQ(base.keyBits(), 1024);
    EXPECT_EQ(base.getKeyContentsType(), 1);
    // rsa (X.500) with a key size INTEGER reports that size.
    SubPubKeyInfo x500;
    // The parameter 02 02 08 00 is the INTEGER 2048, while the modulus has 1024 bits. The expected
    // 2048 proves that the size comes from the parameter; with NULL parameters, as in the next
    // case, it comes from the modulus.
    ASSERT_GT(readAll(x500, withAlgorithm(unhex("300A060455080101 02020800"))), 0);
    EXPECT_EQ(x500.getKeyAlgo(), 1);
    EXPECT_EQ(x500.keyBits(), 2048);
    SubPubKeyInfo x500null;
    ASSERT_GT(readAll(x500null, withAlgorithm(unhex("3008060455080101 0500"))), 0);
    EXPECT_EQ(x500null.keyBits(), 1024);
    // Extra octets after the RSAPublicKey are carried and hashed.
    SubPubKeyInfo extra;
    // The two octets sit inside the BIT STRING, behind the complete RSAPublicKey. The identifier
    // covers them, so it must differ from that of base.
    ASSERT_GT(readAll(extra, withAlgorithm(unhex("300D06092A864886F70D0101010500"), {0xAA, 0xBB})), 0);
    unsigned char a[20], b[20];
    ASSERT_TRUE(extra.computeKeyIdentifierSha1Hash(a));
    ASSERT_TRUE(base.computeKeyIdentifierSha1Hash(b));
    EXPECT_NE(0, std::memcmp(a, b, 20));
    // An unknown identifier over RSA octets decodes as RSA.
    SubPubKeyInfo unknown;
    // getKeyAlgo goes by the identifier and stays 0, whereas getKeyContentsType goes by what the
    // octets decoded to. keyBits can therefore still report the modulus size.
    ASSERT_GT(readAll(unknown, withAlgorithm(unhex("3006060429010203"))), 0);
    EXPECT_EQ(unknown.getKeyAlgo(), 0);
    EXPECT_EQ(unknown.getKeyContentsType(), 1);
    EXPECT_EQ(unknown.keyBits(), 1024);
    // KEA parameters of 9 octets are no KEA identifier.
    SubPubKeyInfo kea9;
    // The wrong parameter length doesn't stop the structure from being read; only getKEA refuses
    // it.
    ASSERT_GT(readAll(kea9, withAlgorithm(unhex("301606096086480165020101160409010203040506070809"))), 0);
    ASNinteger y;
    EXPECT_FALSE(kea9.getKEA(y, nullptr));
    // DSA and EC keys need their parameters.
    SubPubKeyInfo dsa, ec;
    // Here a readAll result of 0 means refusal: the identifiers consist of an OID alone, without
    // the parameters that these keys can't be used without.
    EXPECT_EQ(readAll(dsa, withAlgorithm(unhex("300906072A8648CE380401"))), 0);
    EXPECT_EQ(readAll(ec, withAlgorithm(unhex("300906072A8648CE3D0201"))), 0);
    // PKCS#3 DH without parameters reads; its size is unknown.
    SubPubKeyInfo dh;
    ASSERT_GT(readAll(dh, withAlgorithm(unhex("300B06092A864886F70D010301"))), 0);
    EXPECT_EQ(dh.keyBits(), 0);
    // Equality ignores the decoded forms.
    SubPubKeyInfo copy;
    copy = base;
    copy.rsaKey.clean();
    EXPECT_TRUE(copy == base);
}

TEST_F(SpkiRsa, VerifyAgainstLibcrypto)
{
    const std::string msg = "rsa message";
    EVP_MD_CTX* mc = EVP_MD_CTX_new();
    size_t sl = 0;
    ASSERT_EQ(EVP_DigestSignInit(mc, nullptr, EVP_sha256(), nullptr, key.get()), 1);
    ASSERT_EQ(EVP_DigestSign(mc, nullptr, &sl, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
    // An RSA signature is as long as the modulus, 128 octets for this key, so unlike the ECDSA
    // case the size from the first call needs no correction.
    Bytes sig(sl);
    ASSERT_EQ(EVP_DigestSign(mc, sig.data(), &sl, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
    EVP_MD_CTX_free(mc);
    AlgorithmIdentifier alg;
    ASSERT_TRUE(alg.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    const unsigned char* m = reinterpret_cast<const unsigned char*>(msg.data());
    EXPECT_EQ(base.verifySignature(alg, m, msg.size(), sig.data(), sig.size()), 1);
    Bytes bad = sig;
    // The length is unchanged, so the refusal can't come from a length check.
    bad[3] ^= 1;
    EXPECT_EQ(base.verifySignature(alg, m, msg.size(), bad.data(), bad.size()), 0);
    AlgorithmIdentifier ecdsa;
    ASSERT_TRUE(ecdsa.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    // The mirror image of the EC test: an ECDSA identifier with an RSA key gives -3, although the
    // signature itself is good.
    EXPECT_EQ(base.verifySignature(ecdsa, m, msg.size(), sig.data(), sig.size()), -3);
    AlgorithmIdentifier other;
    ASSERT_TRUE(other.build("1.2.3.4", nullptr));
    EXPECT_EQ(base.verifySignatureDigest(other, m, 32, sig.data(), sig.size()), -4);
}

TEST(SpkiIdentifiers, Method2AndBuilders)
{
    // Method 2: the last eight digest octets, the first of them with type 0100.
    SubPubKeyInfo k;
    ASSERT_TRUE(k.build(OID_KEA, reinterpret_cast<const unsigned char*>("\x02\x01\x05"), 3, nullptr));
    unsigned char m1[20], m2[8];
    ASSERT_TRUE(k.computeKeyIdentifierSha1Hash(m1));
    ASSERT_TRUE(k.computeKeyIdentifierSha1Hash64(m2));
    // The last eight of the 20 digest octets start at index 12. The upper four bits of that octet
    // are replaced by 0100, so AB would become 4B, and the other seven are copied unchanged.
    EXPECT_EQ(m2[0], 0x40 | (m1[12] & 0x0F));
    EXPECT_EQ(0, std::memcmp(m2 + 1, m1 + 13, 7));
    unsigned char sha[20];
    // Hashing the three key octets directly confirms that no tag, length or unused-bits octet
    // enters the identifier.
    SHA1(reinterpret_cast<const unsigned char*>("\x02\x01\x05"), 3, sha);
    EXPECT_EQ(0, std::memcmp(m1, sha, 20));

    SubPubKeyInfo empty;
    // The marker in the first octet shows that a refused call leaves it alone, so the caller must
    // look at the return value and not at the buffer.
    unsigned char untouched[20] = {7};
    EXPECT_FALSE(empty.computeKeyIdentifierSha1Hash(untouched));
    EXPECT_EQ(untouched[0], 7);

    // An EC key built from a point and a named curve reads back the same.
    Pkey key = genEcKey("P-256", false);
    const Bytes der = spkiOf(key.get());
    SubPubKeyInfo ref;
    ASSERT_GT(readAll(ref, der), 0);
    ASNoctstr point;
    ASSERT_TRUE(ref.getEC(point, nullptr));
    SubPubKeyInfo built;
    // 06 is the DER tag of an OBJECT IDENTIFIER, selecting the named-curve form before the curve
    // is assigned. Below, 05 is the tag of NULL and selects the implicitly-CA form.
    ECDomainParameters named(0x06);
    named = OID_CERTICOM_ECC_EP_256_R1;
    ASSERT_TRUE(built.buildEC(point, named));
    EXPECT_EQ(encode(built), der);
    SubPubKeyInfo fromKey;
    // Starts from the decoded key instead of the point octets and must arrive at the same
    // encoding.
    ASSERT_TRUE(fromKey.buildEC(ref.ecKey, named));
    EXPECT_EQ(encode(fromKey), der);
    EXPECT_EQ(fromKey.getCurveOrder(), 256);
    SubPubKeyInfo dh;
    // The same key and curve under the ECDH identifier, so only the algorithm number is expected
    // to change.
    ASSERT_TRUE(dh.buildECDH(ref.ecKey, named));
    EXPECT_EQ(dh.getKeyAlgo(), SubPubKeyInfo::KEY_ALGO_ECDH);

    // Implicitly-CA parameters read, but there is no curve to verify with.
    SubPubKeyInfo ica;
    ECDomainParameters nul(0x05);
    ASSERT_TRUE(ica.buildEC(point, nul));
    SubPubKeyInfo icaRead;
    ASSERT_GT(readAll(icaRead, encode(ica)), 0);
    AlgorithmIdentifier alg;
    ASSERT_TRUE(alg.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA256));
    const Bytes d(32, 1);
    // The signature is genuine for this key and digest. ref, which has the curve, accepts it with
    // 1, so the -1 from icaRead is due to the absent curve and not to a bad signature.
    const Bytes sig = osslSignDigest(key.get(), d);
    EXPECT_EQ(icaRead.verifySignatureDigest(alg, d.data(), d.size(), sig.data(), sig.size()), -1);
    EXPECT_EQ(ref.verifySignatureDigest(alg, d.data(), d.size(), sig.data(), sig.size()), 1);
}
