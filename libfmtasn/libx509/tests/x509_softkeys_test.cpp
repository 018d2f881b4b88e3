// Software RSA and EC keys signing through IPrivateKey, checked by
// `openssl pkeyutl -verify` (and `asn1parse` for the PSS parameters).
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "algid.h"
#include "asnbitst.h"
#include "eck_util.h"
#include "keys_testutil.h"
#include "softprivkey.h"
#include "suite_cli.h"

namespace {

using keystest::Bytes;
using keystest::TestRbg;

// The keys work with vectors of char and the test helpers with Bytes; these two copy the octets
// unchanged between them.
std::vector<char> chars(const Bytes& b) { return std::vector<char>(b.begin(), b.end()); }
Bytes bytes(const std::vector<char>& v) { return Bytes(v.begin(), v.end()); }

// Returns the message of a std::runtime_error. A call that does not throw gives a text that no
// expected message equals, so the comparison fails; other exception types pass through to the test
// framework.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

std::string hexOf(const std::vector<char>& v)
{
    // The cast matters for the high digit: where char is signed, 0xA4 is negative and its shifted
    // value would index before the table. The low digit is masked to 0..15 in either case.
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (char c : v) {
        s += d[static_cast<unsigned char>(c) >> 4];
        s += d[c & 15];
    }
    return s;
}

std::vector<char> derOf(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return v;
}

// The library key and the public key given to openssl come from the same fixture, so each side can
// check the other's work.
class SoftRsaKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes der = keystest::readFixture("keys_rsa2048_prv.der");
        ASSERT_GT(suitetest::readAll(key.key, der), 0);
        suitetest::Pkey k = keystest::privateKeyFromDer(EVP_PKEY_RSA, der);
        ASSERT_TRUE(k);
        suitetest::writeFile(dir.file("pub.der"), ecktest::spkiOf(k.get()));
        // Signing refuses to run without a generator. The key keeps a pointer to rbg, which is
        // declared before it and so is destroyed after it.
        key.rbg = &rbg;
    }

    // pkeyutl -verify over the digest of `data` with the given options.
    bool opensslVerifies(const std::vector<char>& data, const std::vector<char>& sig, const std::string& opts)
    {
        // pkeyutl is given the digest, not the data, and the digest is fixed to SHA-256 here and
        // in the options. Signatures made with another hash cannot be checked through this helper.
        // Each call overwrites the files of the one before.
        suitetest::writeFile(dir.file("dgst"), keystest::digestOf(LV_HASH_DHF_ALGO_SHA256, bytes(data)));
        suitetest::writeFile(dir.file("sig"), bytes(sig));
        return suitetest::run(dir, "openssl pkeyutl -verify -pubin -keyform DER -inkey pub.der -in dgst -sigfile sig "
                                   "-pkeyopt digest:sha256 " +
                                       opts);
    }

    suitetest::ScratchDir dir;
    TestRbg rbg;
    SoftIRSAPrivateKey key;
};

}  // namespace

TEST_F(SoftRsaKey, Pkcs1SignsTheDigestOfTheData)
{
    const std::vector<char> data = chars(Bytes{'s', 'i', 'g', 'n', ' ', 'm', 'e'});
    IPrivateKey& ik = key;
    // sign hashes the data itself, while signPkcs expects a finished digest. Equal results below
    // show that the data is hashed exactly once on this path.
    const std::vector<char> sig = ik.sign(LV_HASH_DHF_ALGO_SHA256, data, std::vector<char>{'c'});
    EXPECT_EQ(256u, sig.size());
    EXPECT_EQ(sig, key.signPkcs(LV_HASH_DHF_ALGO_SHA256, chars(keystest::digestOf(LV_HASH_DHF_ALGO_SHA256, bytes(data)))));
    EXPECT_EQ(sig, ik.sign(LV_HASH_DHF_ALGO_SHA256, data, std::vector<char>()));  // deterministic, context ignored
    EXPECT_TRUE(opensslVerifies(data, sig, "-pkeyopt rsa_padding_mode:pkcs1"));
    // One flipped bit must fail, which shows that the command's result really depends on the
    // signature.
    std::vector<char> tampered = sig;
    tampered[100] ^= 1;
    EXPECT_FALSE(opensslVerifies(data, tampered, "-pkeyopt rsa_padding_mode:pkcs1"));

    AlgorithmIdentifier a;
    key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_SHA256, a);
    // Contents are 11 octets of identifier (sha256WithRSAEncryption) and the NULL 05 00, so 13 =
    // 0D.
    EXPECT_EQ("300D06092A864886F70D01010B0500", hexOf(derOf(a)));

    ASNbitstr bits;
    ik.sign(LV_HASH_DHF_ALGO_SHA256, data, bits);
    // A BIT STRING starts with the octet that counts unused bits, so 256 signature octets make 257
    // and the signature starts at index 1.
    ASSERT_EQ(257, bits.getContentsLength());
    EXPECT_EQ(0, bits.getMemory()[0]);  // no unused bits
    EXPECT_EQ(sig, std::vector<char>(bits.getMemory() + 1, bits.getMemory() + 257));
}

TEST_F(SoftRsaKey, PssParametersAndSignature)
{
    // The flag switches both sign and getAlgorithmIdentifier to PSS.
    key.usePss = true;
    const std::vector<char> data(1000, 'x');
    const std::vector<char> sig = key.sign(LV_HASH_DHF_ALGO_SHA256, data, std::vector<char>());
    EXPECT_TRUE(opensslVerifies(data, sig, "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32"));
    // The salt has the digest's length, 32; asking openssl for 20 must fail, otherwise the check
    // above would prove nothing about the salt.
    EXPECT_FALSE(opensslVerifies(data, sig, "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:20"));

    AlgorithmIdentifier a;
    key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_SHA256, a);
    suitetest::writeFile(dir.file("alg.der"), bytes(derOf(a)));
    std::string parsed;
    ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in alg.der", parsed));
    EXPECT_NE(std::string::npos, parsed.find("rsassaPss")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("sha256")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("mgf1")) << parsed;
    // asn1parse prints integers in hexadecimal, so this 20 is a salt length of 32.
    EXPECT_NE(std::string::npos, parsed.find("INTEGER           :20")) << parsed;

    // DER leaves out fields that have their default value. SHA-1, MGF1 with SHA-1 and a 20-octet
    // salt are the defaults, so the parameters shrink to 30 00.
    AlgorithmIdentifier sha1;
    key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_SHA1, sha1);
    EXPECT_EQ("300D06092A864886F70D01010A3000", hexOf(derOf(sha1)));  // every field at its default
    EXPECT_EQ("SignedData::attrForPss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego",
              errorOf([&] { key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_GHASH128, a); }));
    key.usePss = false;
    EXPECT_EQ("SignedData::attrForPkcs Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego",
              errorOf([&] { key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_GHASH128, a); }));
}

TEST_F(SoftRsaKey, NoGeneratorAndDecryption)
{
    // The third case goes through sign and still reports signPkcs, because usePss is false and the
    // check sits in the method that sign calls.
    key.rbg = nullptr;
    const std::vector<char> digest(32, 1);
    struct Case {
        const char* text;
        std::function<void()> op;
    } cases[] = {
        {"SoftIRSAPrivateKey::signPkcs() lvrbgPtr == nullptr ", [&] { key.signPkcs(LV_HASH_DHF_ALGO_SHA256, digest); }},
        {"SoftIRSAPrivateKey::signPss() lvrbgPtr == nullptr ",
         [&] { key.signPss(LV_HASH_DHF_ALGO_SHA256, digest, LV_MGF_ALGO_MGF1, 32); }},
        {"SoftIRSAPrivateKey::signPkcs() lvrbgPtr == nullptr ",
         [&] { key.sign(LV_HASH_DHF_ALGO_SHA256, digest, std::vector<char>()); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, errorOf(c.op));
    // With the generator back, the call gets past the pointer check and fails because 20 octets
    // are not a SHA-256 digest.
    key.rbg = &rbg;
    EXPECT_EQ("SoftRSAPrivateKey::signPkcs Nie udalo sie wykonac podpisu",
              errorOf([&] { key.signPkcs(LV_HASH_DHF_ALGO_SHA256, std::vector<char>(20, 1)); }));
    key.rbg = nullptr;

    // Decryption needs no generator.
    suitetest::writeFile(dir.file("plain"), std::string("session key"));
    ASSERT_TRUE(suitetest::run(dir, "openssl pkeyutl -encrypt -pubin -keyform DER -inkey pub.der -in plain -out ct"));
    const Bytes ct = suitetest::readFile(dir.file("ct"));
    // The exact plaintext must come back, without padding or spare octets at the end.
    EXPECT_EQ(std::string("session key"), [&] {
        std::vector<char> p = key.decrypt(ct.data(), static_cast<int>(ct.size()));
        return std::string(p.begin(), p.end());
    }());
    // Changing the top octet of the ciphertext makes it another number, so the padding no longer
    // fits and decrypt must throw instead of returning wrong data.
    Bytes bad = ct;
    bad[0] ^= 0xFF;
    EXPECT_EQ("SoftRSAPrivateKey::decrypt Nie udalo sie odszyfrowac danych",
              errorOf([&] { key.decrypt(bad.data(), static_cast<int>(bad.size())); }));
    EXPECT_EQ(2048, key.getKeyLength());
}

TEST(SoftEcKey, SignsThroughTheInterfaceAndOpensslVerifies)
{
    suitetest::Pkey k = ecktest::genEcKey("P-256", false);
    ASSERT_TRUE(k);
    ECPrivateKey prv;
    ASSERT_GT(suitetest::readAll(prv, ecktest::privateDer(k.get())), 0);
    // The curve is loaded from the key's parameters first, then the private value is exported, and
    // the domain is set on the result before the signing key is built from it.
    ASSERT_TRUE(prv.loadDomain());
    LvGeneralDsaPrivateKey dsa;
    ASSERT_EQ(0, prv.prvExport(dsa));
    dsa.setDomain(prv.lvDomain);
    TestRbg rbg;
    SoftIECDSAPrivateKey key(dsa, &rbg);
    IPrivateKey& ik = key;

    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("pub.der"), ecktest::spkiOf(k.get()));
    const std::vector<char> data = chars(Bytes(300, 0x5A));
    // The SHA-384 digest has 48 octets but the P-256 order only 32. ECDSA then uses the leftmost
    // 256 bits, and both sides must cut alike.
    for (LvHashAlgo h : {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384}) {
        const std::vector<char> sig = ik.sign(h, data, std::vector<char>());
        ASSERT_EQ(0x30, static_cast<unsigned char>(sig[0]));
        // Two integers of at most 33 octets plus headers make at most 70 content octets, so the
        // length always fits in the single octet sig[1].
        ASSERT_EQ(sig.size(), static_cast<size_t>(static_cast<unsigned char>(sig[1])) + 2);  // exactly its DER
        suitetest::writeFile(dir.file("dgst"), keystest::digestOf(h, bytes(data)));
        suitetest::writeFile(dir.file("sig"), bytes(sig));
        EXPECT_TRUE(suitetest::run(dir, "openssl pkeyutl -verify -pubin -keyform DER -inkey pub.der -in dgst -sigfile sig"))
            << h;
    }
    AlgorithmIdentifier a;
    key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_SHA384, a);
    // ECDSA identifiers carry no parameters, not even NULL: 2 + 8 octets of identifier give 0A.
    EXPECT_EQ("300A06082A8648CE3D040303", hexOf(derOf(a)));
    EXPECT_EQ("SignedData::attrForECDsa Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego",
              errorOf([&] { key.getAlgorithmIdentifier(LV_HASH_DHF_ALGO_MD5, a); }));
    EXPECT_EQ("SoftECDSAPrivateKey::sign Nie udalo sie wykonac podpisu ",
              errorOf([&] { key.signHash(LV_HASH_DHF_ALGO_SHA256, std::vector<char>(20, 7)); }));
    // A digest of the right length is used now, so the missing generator is the only cause of the
    // error.
    key.rbg = nullptr;
    EXPECT_EQ("SoftIECDSAPrivateKey::sign() lvrbgPtr == nullptr ",
              errorOf([&] { key.signHash(LV_HASH_DHF_ALGO_SHA256, std::vector<char>(32, 7)); }));
    // getKey hands out the address of the member itself, not of a copy.
    EXPECT_EQ(&key.key, key.getKey());

    // A key without domain and value is refused in the constructor, so no unusable signing object
    // comes into being.
    LvGeneralDsaPrivateKey empty;
    EXPECT_EQ("Could not build ECDSA private key from dsaPK", errorOf([&] { SoftIECDSAPrivateKey bad(empty, &rbg); }));
}

#endif
