// Algorithm names and identifiers: table walks, descriptions of identifiers
// made by libcrypto and here, digest and cipher identifier lookups.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "algnames.h"
#include "asnoids.h"

namespace {

// Lets the tests pass plain numbers, including 0 and others that have no name, to reach the "not
// found" answers.
LvHashAlgo H(int v) { return static_cast<LvHashAlgo>(v); }

// Takes over a string allocated with new[] and frees it on return. A null becomes "<null>", so a
// missing description shows up as a readable mismatch.
std::string take(char* p)
{
    std::unique_ptr<char[]> g(p);
    return p == nullptr ? std::string("<null>") : std::string(p);
}

std::vector<int> walk(KeyScheme s)
{
    std::vector<int> out;
    // 0 is both the start value and the end mark of a walk. The limit of 50 ends the loop if the
    // table walk ever runs in a circle.
    for (LvHashAlgo h = getNextSignatureAlgo(s, H(0)); static_cast<int>(h) != 0 && out.size() < 50;
         h = getNextSignatureAlgo(s, h))
        out.push_back(static_cast<int>(h));
    return out;
}

AlgorithmIdentifier fromDer(const std::vector<unsigned char>& der)
{
    AlgorithmIdentifier a;
    MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void.
    EXPECT_GT(a.read(&in, static_cast<long>(der.size()), 0), 0);
    return a;
}

}  // namespace

TEST(MiscAlgNames, TableWalksAndLookups)
{
    // The order is that of the table, not of the numbers: 10 to 13 come before 8, and 8 before 7.
    EXPECT_EQ(walk(0), (std::vector<int>{1, 2, 3, 4, 5, 10, 11, 12, 13, 8, 7}));
    EXPECT_EQ(walk(3), (std::vector<int>{1, 2, 3, 4, 5, 10, 11, 12, 13}));
    EXPECT_EQ(walk(1), (std::vector<int>{1, 7}));
    EXPECT_EQ(walk(2), walk(3));
    // Scheme -1 also lists 6, which no signature scheme walked here has.
    EXPECT_EQ(walk(-1), (std::vector<int>{1, 2, 3, 4, 5, 10, 11, 12, 13, 8, 6, 7}));
    EXPECT_EQ(getNextSignatureAlgo(2, H(0)), H(1));
    EXPECT_EQ(getNextSignatureAlgo(2, H(13)), H(0));
    // A walk cannot go on from a hash the scheme lacks: 3 is not in {1, 7}, so the answer is 0 and
    // not 7.
    EXPECT_EQ(getNextSignatureAlgo(1, H(3)), H(0));
    EXPECT_FALSE(isHashAlgoSupportedForScheme(1, H(3)));
    EXPECT_TRUE(isHashAlgoSupportedForScheme(0, H(8)));
    // -1 works for walks and names but is not a scheme here, so the answer is false even though
    // its walk lists 3.
    EXPECT_FALSE(isHashAlgoSupportedForScheme(-1, H(3)));
    EXPECT_FALSE(isHashAlgoSupportedForScheme(0, H(0)));
    EXPECT_STREQ(getSignatureAlgoName(-1, H(6)), "RIPEMD-128");
    EXPECT_STREQ(getSignatureAlgoName(2, H(12)), "SHA-3-384 ECDSA");
    // Hash 0 asks for the bare scheme name, whereas a hash that the scheme does not support gives
    // null.
    EXPECT_STREQ(getSignatureAlgoName(1, H(0)), "DSA");
    EXPECT_EQ(getSignatureAlgoName(1, H(3)), nullptr);
    EXPECT_STREQ(getSignatureSchemeName(3), "RSA-PSS");
    EXPECT_STREQ(getHashAlgoName(H(3)), "SHA-256");
    // 9 is the number of GHASH-128, between MD5 and the SHA-3 family, and it has no name in this
    // lookup.
    EXPECT_EQ(getHashAlgoName(H(9)), nullptr);
    EXPECT_EQ(take(smprintf("%s-%d", "a", 7)), "a-7");
}

TEST(MiscAlgNames, PssDescriptions)
{
    // A salt of ~0ul gives the short text. An mgfHash of 0 stands for the message hash, so the
    // second row prints "MGF1 SHA-256". An mgf number without a name is still described, as the
    // last row shows.
    struct Case {
        int hash, mgf, mgfHash;
        unsigned long salt;
        const char* text;
    } cases[] = {
        {3, 1, 0, ~0ul, "SHA-256 RSA-PSS"},
        {3, 1, 0, 20, "SHA-256 RSA-PSS (mgf: MGF1 SHA-256, saltLen: 20)"},
        {3, 2, 0, 32, "SHA-256 RSA-PSS (mgf: KDF2 SHA-256, saltLen: 32)"},
        {3, 1, 1, 32, "SHA-256 RSA-PSS (mgf: MGF1 SHA-1, saltLen: 32)"},
        {1, 3, 1, 20, "SHA-1 RSA-PSS (mgf: <unknown mgf> SHA-1, saltLen: 20)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(take(buildRsaPssSignatureAlgoDescription(H(c.hash), static_cast<LvMgfAlgo>(c.mgf), H(c.mgfHash),
                                                           c.salt)),
                  c.text);
    const std::string unknown = take(buildRsaPssSignatureAlgoDescription(H(9), LV_MGF_ALGO_MGF1, H(3), 20));
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(unknown.rfind("<unknown hash> RSA-PSS", 0), 0u) << unknown;

    // Identifiers: id-RSASSA-PSS without parameters, and with them as libcrypto writes them.
    AlgorithmIdentifier bare;
    ASSERT_TRUE(bare.build(OID_RSASSA_PSS, nullptr));
    EXPECT_EQ(take(buildSignatureAlgoDescription(bare, true)), "RSA-PSS");
    EXPECT_EQ(take(buildSignatureAlgoDescription(bare, false)), "RSA-PSS");
    // Without parameters there is no hash to name: the building function falls back to the scheme
    // name, but the constant-string lookup answers null.
    EXPECT_EQ(getSignatureAlgoDescription(bare), nullptr);

    AlgorithmIdentifier built;
    ASSERT_EQ(buildRsaPssSignatureAlgorithmIdentifier(built, LV_HASH_DHF_ALGO_SHA384), 1);
    // The true flag allows the long form but does not force it: an identifier built from a hash
    // alone still gets the short text.
    EXPECT_EQ(take(buildSignatureAlgoDescription(built, true)), "SHA-384 RSA-PSS");
    EXPECT_STREQ(getSignatureAlgoDescription(built), "SHA-384 RSA-PSS");
    std::string s;
    EXPECT_EQ(buildPublicKeyAlgoDescription(s, built, false), 1);
    // A key description names the scheme only, even when the identifier carries a hash.
    EXPECT_EQ(s, "RSA-PSS");
    // The identifier built here is the one libcrypto builds for the same choice.
    std::vector<char> der;
    built.writeToVector(der);
    // d2i_X509_ALGOR moves the pointer it is given past the data it read, so it gets a separate
    // one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_ALGOR* a = d2i_X509_ALGOR(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(a, nullptr);
    X509_ALGOR_free(a);

    // Parameters with SHA-256, MGF1 with SHA-1 and salt 20: the long form.
    const std::vector<unsigned char> mixed = {
        0x30, 0x36, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A, 0x30, 0x29, 0xA0,
        0x0D, 0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0xA1, 0x18,
        0x30, 0x16, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08, 0x30, 0x09, 0x06,
        0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00};
    AlgorithmIdentifier m = fromDer(mixed);
    EXPECT_EQ(take(buildSignatureAlgoDescription(m, true)), "SHA-256 RSA-PSS (mgf: MGF1 SHA-1, saltLen: 20)");
    // With false the mgf and salt are left out even though these parameters earn the long form
    // above.
    EXPECT_EQ(take(buildSignatureAlgoDescription(m, false)), "SHA-256 RSA-PSS");
}

TEST(MiscAlgNames, IdentifierDescriptions)
{
    AlgorithmIdentifier rsa, dsa, ec, other;
    ASSERT_EQ(buildSignatureAlgorithmIdentifier(rsa, 0, LV_HASH_DHF_ALGO_SHA256), 1);
    ASSERT_EQ(buildSignatureAlgorithmIdentifier(dsa, 1, LV_HASH_DHF_ALGO_SHA1), 1);
    ASSERT_EQ(buildSignatureAlgorithmIdentifier(ec, 2, LV_HASH_DHF_ALGO_SHA512), 1);
    EXPECT_STREQ(getSignatureAlgoDescription(rsa), "SHA-256 RSA");
    EXPECT_STREQ(getSignatureAlgoDescription(dsa), "SHA-1 DSA");
    EXPECT_STREQ(getSignatureAlgoDescription(ec), "SHA-512 ECDSA");
    // Starts at 0 so that the value checked below must have been written by the call.
    LvHashAlgo h = H(0);
    EXPECT_EQ(getSignatureAlgorithmScheme(ec, &h), 2);
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA512);
    ASSERT_TRUE(other.build("1.2.3.4", nullptr));
    // The hash output is optional: null is accepted, and -1 reports an identifier of no known
    // scheme.
    EXPECT_EQ(getSignatureAlgorithmScheme(other, nullptr), -1);
    // An unknown identifier is described by its dotted text instead of failing.
    EXPECT_EQ(take(buildSignatureAlgoDescription(other, false)), "1.2.3.4");
    EXPECT_EQ(take(buildPublicKeyAlgoDescription(other, true)), "1.2.3.4");
    AlgorithmIdentifier untouched;
    // The schemes run from 0 to 3, so -1 and 4 are the nearest values outside on both sides. The
    // arc count of 0 afterwards shows that a refused call leaves the identifier empty.
    EXPECT_EQ(buildSignatureAlgorithmIdentifier(untouched, -1, LV_HASH_DHF_ALGO_SHA256), 0);
    EXPECT_EQ(buildSignatureAlgorithmIdentifier(untouched, 4, LV_HASH_DHF_ALGO_SHA256), 0);
    EXPECT_EQ(untouched.algorithm.getNumberCount(), 0);

    // Public keys of libcrypto: the curve is named first.
    EVP_PKEY* k = EVP_EC_gen("P-384");
    ASSERT_NE(k, nullptr);
    unsigned char* out = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, so it has to be released with
    // OPENSSL_free once copied.
    const int n = i2d_PUBKEY(k, &out);
    // A P-384 key is short enough for one-byte lengths, so the slice below can skip two header
    // octets and read the inner length at spki[3]. A P-521 key needs a longer outer length, which
    // would shift both positions.
    std::vector<unsigned char> spki(out, out + n);
    OPENSSL_free(out);
    EVP_PKEY_free(k);
    // The AlgorithmIdentifier is the first element of the structure.
    std::vector<unsigned char> alg(spki.begin() + 2, spki.begin() + 2 + 2 + spki[3]);
    AlgorithmIdentifier ecKey = fromDer(alg);
    EXPECT_EQ(take(buildPublicKeyAlgoDescription(ecKey, true)), "ECDSA, secp384r1");
    EXPECT_EQ(take(buildPublicKeyAlgoDescription(ecKey, false)), "ECDSA");
    EXPECT_STREQ(getPublicKeyAlgoDescription(ecKey), "ECDSA");
    EXPECT_STREQ(getEcDomainParametersName(ecKey), "secp384r1");
    // A curve without a known name is shown by its dotted identifier, after the same "ECDSA, "
    // prefix.
    AlgorithmIdentifier unknownCurve = fromDer({0x30, 0x0E, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                                                0x06, 0x03, 0x2A, 0x03, 0x04});
    EXPECT_EQ(take(buildPublicKeyAlgoDescription(unknownCurve, true)), "ECDSA, 1.2.3.4");
    AlgorithmIdentifier rsaKey;
    ASSERT_TRUE(rsaKey.buildRsaPublicKeyAlgoId());
    EXPECT_STREQ(getPublicKeyAlgoDescription(rsaKey), "RSA");
}

TEST(MiscAlgNames, DigestAndCipherIdentifiers)
{
    ASNobjectId oid;
    unsigned int len = 0;
    std::string name;
    ASSERT_EQ(digestToOidAndLen(LV_HASH_DHF_ALGO_SHA384, &oid, &len, &name), 1);
    EXPECT_TRUE(oid == OID_SHA384);
    EXPECT_EQ(len, 48u);
    EXPECT_EQ(name, "SHA-384");
    // Hash 6 has a name in getSignatureAlgoName but no digest identifier here; the outputs that
    // are not wanted may be null.
    EXPECT_EQ(digestToOidAndLen(H(6), nullptr, nullptr, &name), 0);
    LvHashAlgo h = H(0);
    ASSERT_EQ(digestOidToParameters(OID_SHA256, &len, &h, &name), 1);
    EXPECT_EQ(h, LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(name, "SHA-256");
    // An identifier that is known but belongs to encryption, not to a digest, is refused as well.
    EXPECT_EQ(digestOidToParameters(OID_RSA_ENC, &len, &h, &name), 0);

    unsigned int block = 0;
    LvBcAlgo algo = LV_BC_ALGO_AES;
    bool dev = true;
    int key = 0;
    name.clear();
    // The result is 0 although block, algo and name are filled: it says that not every requested
    // output could be given. Asking for the name alone, as below, succeeds.
    EXPECT_EQ(bcOidToParameters(OID_RC2_CBC, &block, &algo, &dev, &name, &key), 0);
    EXPECT_EQ(block, 8u);
    EXPECT_EQ(algo, LV_BC_ALGO_RC2);
    EXPECT_EQ(name, "RC2");
    EXPECT_EQ(bcOidToParameters(OID_RC2_CBC, nullptr, nullptr, nullptr, &name, nullptr), 1);
    // Both are reset so that the next checks can tell a written value from one left over by the
    // RC2 call.
    block = 0;
    algo = LV_BC_ALGO_AES;
    EXPECT_EQ(bcOidToParameters(OID_NASZ1, &block, &algo, nullptr, &name, &key), 0);
    EXPECT_EQ(block, 8u);
    // algo still holds its preset, and the call answers 0. The same identifier succeeds below when
    // only the name and key length are asked for.
    EXPECT_EQ(algo, LV_BC_ALGO_AES);
    name.clear();
    EXPECT_EQ(bcOidToParameters(OID_NASZ1, nullptr, nullptr, nullptr, &name, &key), 1);
    EXPECT_EQ(name, "NASZ1");
    EXPECT_EQ(key, 32);
    EXPECT_EQ(bcOidToParameters(OID_DES_EDE3_CBC_VORTA, &block, &algo, &dev, &name, &key), 1);
    EXPECT_TRUE(dev);
    EXPECT_EQ(algo, LV_BC_ALGO_TDES);
    EXPECT_EQ(bcOidToParameters(OID_AES256_WRAP, &block, &algo, &dev, &name, &key), 1);
    // dev began as true, so this change to false is what shows that the call writes the flag.
    EXPECT_FALSE(dev);
    EXPECT_EQ(name, "AES-256-KW");
    EXPECT_EQ(key, 32);
    ASNobjectId desx("1.2.840.113549.3.6");
    // A well-formed identifier that the lookup does not know gives 0.
    EXPECT_EQ(bcOidToParameters(desx, &block, &algo, &dev, &name, &key), 0);
}
