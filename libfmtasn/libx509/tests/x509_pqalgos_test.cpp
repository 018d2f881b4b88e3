// Post-quantum and composite identifiers: every row of the signature and
// composite tables, the level and label lookups, and the identifiers built
// for a key and a hash.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "algid.h"
#include "pqalgos.h"
#include "rsaparam.h"

namespace {

// One expected row of the signature table. sig is compared with both the signature and the key
// algorithm, since the two are equal for a non-composite identifier. hash is the numeric hash
// code, with 0 for schemes that name no separate hash; it also selects the expected length through
// lenOf.
struct SigCase {
    const char* oid;
    int sig;
    int hash;
};

// The 56 non-composite rows, written out from the published identifiers.
const SigCase kSig[] = {
    {"1.2.840.113549.1.1.4", 1, 8},     {"1.2.840.113549.1.1.5", 1, 1},     {"1.3.14.3.2.29", 1, 1},
    {"1.2.840.113549.1.1.14", 1, 2},    {"1.2.840.113549.1.1.11", 1, 3},    {"1.2.840.113549.1.1.12", 1, 4},
    {"1.2.840.113549.1.1.13", 1, 5},    {"2.16.840.1.101.3.4.3.13", 1, 10}, {"2.16.840.1.101.3.4.3.14", 1, 11},
    {"2.16.840.1.101.3.4.3.15", 1, 12}, {"2.16.840.1.101.3.4.3.16", 1, 13}, {"1.3.36.3.3.1.2", 1, 7},
    {"1.2.840.10045.4.1", 3, 1},        {"1.2.840.10045.4.3.1", 3, 2},      {"1.2.840.10045.4.3.2", 3, 3},
    {"1.2.840.10045.4.3.3", 3, 4},      {"1.2.840.10045.4.3.4", 3, 5},      {"2.16.840.1.101.3.4.3.9", 3, 10},
    {"2.16.840.1.101.3.4.3.10", 3, 11}, {"2.16.840.1.101.3.4.3.11", 3, 12}, {"2.16.840.1.101.3.4.3.12", 3, 13},
    {"1.2.840.10040.4.3", 2, 1},        {"1.3.36.8.5.1.2.2", 2, 7},         {"1.2.840.113549.1.1.10", 4, 1},
    {"1.3.101.112", 53, 0},             {"1.3.101.113", 54, 0},             {"2.16.840.1.101.3.4.3.17", 300, 0},
    {"2.16.840.1.101.3.4.3.18", 301, 0}, {"2.16.840.1.101.3.4.3.19", 302, 0}, {"2.16.840.1.101.3.4.3.32", 303, 5},
    {"2.16.840.1.101.3.4.3.33", 304, 5}, {"2.16.840.1.101.3.4.3.34", 305, 5}, {"2.16.840.1.101.3.4.3.20", 307, 0},
    {"2.16.840.1.101.3.4.3.21", 308, 0}, {"2.16.840.1.101.3.4.3.22", 309, 0}, {"2.16.840.1.101.3.4.3.23", 310, 0},
    {"2.16.840.1.101.3.4.3.24", 311, 0}, {"2.16.840.1.101.3.4.3.25", 312, 0}, {"2.16.840.1.101.3.4.3.26", 313, 0},
    {"2.16.840.1.101.3.4.3.27", 314, 0}, {"2.16.840.1.101.3.4.3.28", 315, 0}, {"2.16.840.1.101.3.4.3.29", 316, 0},
    {"2.16.840.1.101.3.4.3.30", 317, 0}, {"2.16.840.1.101.3.4.3.31", 318, 0}, {"2.16.840.1.101.3.4.3.35", 319, 3},
    {"2.16.840.1.101.3.4.3.36", 320, 3}, {"2.16.840.1.101.3.4.3.37", 321, 5}, {"2.16.840.1.101.3.4.3.38", 322, 5},
    {"2.16.840.1.101.3.4.3.39", 323, 5}, {"2.16.840.1.101.3.4.3.40", 324, 5}, {"2.16.840.1.101.3.4.3.41", 325, 14},
    {"2.16.840.1.101.3.4.3.42", 326, 14}, {"2.16.840.1.101.3.4.3.43", 327, 15}, {"2.16.840.1.101.3.4.3.44", 328, 15},
    {"2.16.840.1.101.3.4.3.45", 329, 15}, {"2.16.840.1.101.3.4.3.46", 330, 15},
};

// One expected composite row. key and trad are the codes of the ML-DSA part and of the traditional
// part. hash belongs to the composite as a whole and comp to the traditional component, and they
// may differ: code 404 has 5 (64 octets) and 3 (32 octets). rsaBits is 0 when there is no RSA
// part, and curve is null when there is no curve. For the Edwards rows, curve holds the identifier
// of the algorithm itself.
struct CompCase {
    int code;
    const char* oid;
    const char* label;
    int key, trad, hash, comp;
    size_t rsaBits;
    const char* curve;
};

const CompCase kComp[] = {
    {400, "1.3.6.1.5.5.7.6.37", "COMPSIG-MLDSA44-RSA2048-PSS-SHA256", 300, 4, 3, 3, 2048, nullptr},
    {401, "1.3.6.1.5.5.7.6.38", "COMPSIG-MLDSA44-RSA2048-PKCS15-SHA256", 300, 1, 3, 3, 2048, nullptr},
    {402, "1.3.6.1.5.5.7.6.39", "COMPSIG-MLDSA44-Ed25519-SHA512", 300, 53, 5, 5, 0, "1.3.101.112"},
    {403, "1.3.6.1.5.5.7.6.40", "COMPSIG-MLDSA44-ECDSA-P256-SHA256", 300, 3, 3, 3, 0, "1.2.840.10045.3.1.7"},
    {404, "1.3.6.1.5.5.7.6.41", "COMPSIG-MLDSA65-RSA3072-PSS-SHA512", 301, 4, 5, 3, 3072, nullptr},
    {405, "1.3.6.1.5.5.7.6.42", "COMPSIG-MLDSA65-RSA3072-PKCS15-SHA512", 301, 1, 5, 3, 3072, nullptr},
    {406, "1.3.6.1.5.5.7.6.43", "COMPSIG-MLDSA65-RSA4096-PSS-SHA512", 301, 4, 5, 4, 4096, nullptr},
    {407, "1.3.6.1.5.5.7.6.44", "COMPSIG-MLDSA65-RSA4096-PKCS15-SHA512", 301, 1, 5, 4, 4096, nullptr},
    {408, "1.3.6.1.5.5.7.6.45", "COMPSIG-MLDSA65-ECDSA-P256-SHA512", 301, 3, 5, 3, 0, "1.2.840.10045.3.1.7"},
    {409, "1.3.6.1.5.5.7.6.46", "COMPSIG-MLDSA65-ECDSA-P384-SHA512", 301, 3, 5, 4, 0, "1.3.132.0.34"},
    {410, "1.3.6.1.5.5.7.6.47", "COMPSIG-MLDSA65-ECDSA-BP256-SHA512", 301, 3, 5, 3, 0, "1.3.36.3.3.2.8.1.1.7"},
    {411, "1.3.6.1.5.5.7.6.48", "COMPSIG-MLDSA65-Ed25519-SHA512", 301, 53, 5, 5, 0, "1.3.101.112"},
    {412, "1.3.6.1.5.5.7.6.49", "COMPSIG-MLDSA87-ECDSA-P384-SHA512", 302, 3, 5, 4, 0, "1.3.132.0.34"},
    {413, "1.3.6.1.5.5.7.6.50", "COMPSIG-MLDSA87-ECDSA-BP384-SHA512", 302, 3, 5, 4, 0, "1.3.36.3.3.2.8.1.1.11"},
    {414, "1.3.6.1.5.5.7.6.51", "COMPSIG-MLDSA87-Ed448-SHAKE256", 302, 54, 15, 15, 0, "1.3.101.113"},
    {415, "1.3.6.1.5.5.7.6.52", "COMPSIG-MLDSA87-RSA3072-PSS-SHA512", 302, 4, 5, 3, 3072, nullptr},
    {416, "1.3.6.1.5.5.7.6.53", "COMPSIG-MLDSA87-RSA4096-PSS-SHA512", 302, 4, 5, 4, 4096, nullptr},
    {417, "1.3.6.1.5.5.7.6.54", "COMPSIG-MLDSA87-ECDSA-P521-SHA512", 302, 3, 5, 5, 0, "1.3.132.0.35"},
};

// Expected digest length in octets for a hash code, kept apart from the library so that a wrong
// length there is noticed. The code is used as an index without a check and must lie in 0 to 15; a
// new code needs a new entry. Examples: 0 gives 0, 3 gives 32, 5 gives 64, 14 gives 16.
uint64_t lenOf(int hash)
{
    static const uint64_t len[16] = {0, 20, 28, 32, 48, 64, 16, 20, 16, 16, 28, 32, 48, 64, 16, 32};
    return len[hash];
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and must build their own
// objects. Only std::runtime_error is turned into text; another exception type escapes and fails
// the test, which makes the type part of the check.
std::string what(void (*f)())
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

TEST(PqAlgoTables, EverySignatureRow)
{
    std::set<std::string> seen;
    for (const SigCase& c : kSig) {
        // A fresh, value-initialised object for each row, so no field can pass on a value left by
        // the row before.
        SignatureAlgoParameters p{};
        ASSERT_TRUE(signatureAlgoIdToSignatureAlgoParameters(ASNobjectId(c.oid), p)) << c.oid;
        EXPECT_EQ(c.hash, p.hashAlgo) << c.oid;
        EXPECT_EQ(lenOf(c.hash), p.hashLength) << c.oid;
        // Without a second component, the component hash must repeat the main hash and its length,
        // not stay at zero.
        EXPECT_EQ(c.hash, p.componentHashAlgo) << c.oid;
        EXPECT_EQ(lenOf(c.hash), p.componentHashLength) << c.oid;
        EXPECT_EQ(c.sig, p.signatureAlgorithm) << c.oid;
        EXPECT_EQ(c.sig, p.keyAlgorithm) << c.oid;
        EXPECT_EQ(0, p.tradAlgorithm) << c.oid;
        seen.insert(c.oid);
        // Codes below 53 are the RSA, DSA and ECDSA families, which this lookup is not asked about
        // here. From 53 upward the key lookup must agree with the signature table.
        if (c.sig >= 53) {
            EXPECT_EQ(c.sig, pqKeyAlgoOfOid(ASNobjectId(c.oid))) << c.oid;
        }
    }
    for (const CompCase& c : kComp)
        seen.insert(c.oid);
    // The set drops duplicates, so 56 plain and 18 composite rows give 74 only if no identifier is
    // repeated within or across the tables. Adding a row means raising this number.
    EXPECT_EQ(74u, seen.size());  // the rows above are distinct identifiers
}

TEST(PqAlgoTables, EveryCompositeRow)
{
    for (const CompCase& c : kComp) {
        ASNobjectId oid(c.oid);
        SignatureAlgoParameters p{};
        ASSERT_TRUE(signatureAlgoIdToSignatureAlgoParameters(oid, p)) << c.oid;
        EXPECT_EQ(c.hash, p.hashAlgo) << c.oid;
        EXPECT_EQ(lenOf(c.hash), p.hashLength) << c.oid;
        EXPECT_EQ(c.comp, p.componentHashAlgo) << c.oid;
        EXPECT_EQ(lenOf(c.comp), p.componentHashLength) << c.oid;
        EXPECT_EQ(c.code, p.signatureAlgorithm) << c.oid;
        EXPECT_EQ(c.key, p.keyAlgorithm) << c.oid;
        EXPECT_EQ(c.trad, p.tradAlgorithm) << c.oid;
        // For a composite, the key lookup gives the composite's own code, such as 404, while
        // keyAlgorithm above gives its ML-DSA part, 301.
        EXPECT_EQ(c.code, pqKeyAlgoOfOid(oid)) << c.oid;
        EXPECT_EQ(c.label, compositeOID2Label(oid)) << c.oid;
        // A recognisable start value: it shows whether the call wrote to its output, which an
        // empty object could not tell apart from a cleared one.
        ASNobjectId curve("1.2.3");
        // The return value says whether the composite has a curve entry. The RSA rows give false
        // and must leave the output alone.
        EXPECT_EQ(c.curve != nullptr, compositeOID2ECDomainOID(oid, curve)) << c.oid;
        if (c.curve) {
            EXPECT_TRUE(curve == c.curve) << c.oid;
        } else {
            EXPECT_TRUE(curve == "1.2.3") << c.oid;  // untouched
        }
        if (c.rsaBits) {
            EXPECT_EQ(c.rsaBits, compositeOID2RSAKeyLen(oid)) << c.oid;
        } else {
            // Asking a composite without RSA for its modulus length is an error and not a length
            // of 0, so callers have to check the algorithm first.
            EXPECT_THROW(compositeOID2RSAKeyLen(oid), std::runtime_error) << c.oid;
        }
    }
}

TEST(PqAlgoTables, KeyOnlyIdentifiersAndUnknowns)
{
    // The X25519 and Ed25519 identifiers share code 53, and X448 and Ed448 share 54. The three
    // ML-KEM identifiers all give 306, the code the signature rows leave out. Code 0 means not
    // recognised: an RSA signature identifier gives it, and so does .47, the one just after the
    // last signature row.
    struct Case {
        const char* oid;
        int algo;
    } cases[] = {
        {"1.3.101.110", 53}, {"1.3.101.112", 53}, {"1.3.101.111", 54}, {"1.3.101.113", 54},
        {"2.16.840.1.101.3.4.4.1", 306}, {"2.16.840.1.101.3.4.4.2", 306}, {"2.16.840.1.101.3.4.4.3", 306},
        {"1.2.840.113549.1.1.11", 0}, {"2.16.840.1.101.3.4.3.47", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.algo, pqKeyAlgoOfOid(ASNobjectId(c.oid))) << c.oid;
    SignatureAlgoParameters p{};
    // 77 is an arbitrary marker. A failed lookup must leave the caller's structure as it was, and
    // the check after the call would catch a partial write.
    p.signatureAlgorithm = 77;
    EXPECT_FALSE(signatureAlgoIdToSignatureAlgoParameters(ASNobjectId("1.3.101.110"), p));  // X25519 signs nothing
    EXPECT_EQ(77, p.signatureAlgorithm);
    ASNobjectId curve("1.2.3");
    // A plain ML-DSA identifier is answered with false, not an exception, and the output again
    // keeps its value.
    EXPECT_FALSE(compositeOID2ECDomainOID(ASNobjectId("2.16.840.1.101.3.4.3.17"), curve));
    EXPECT_TRUE(curve == "1.2.3");
}

TEST(PqAlgoTables, PssParametersReplaceTheHash)
{
    RsaPssParams pss;
    // The salt of 32 octets matches the SHA-256 digest length, and 1 is the default trailer field.
    ASSERT_TRUE(pss.build(LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA256, 32, 1));
    AlgorithmIdentifier a;
    ASSERT_TRUE(a.build("1.2.840.113549.1.1.10", &pss));
    SignatureAlgoParameters p{};
    // This overload sees the parameters, so the hash named there replaces the table's default,
    // code 1, in both the main and the component fields, lengths included.
    ASSERT_TRUE(signatureAlgoIdToSignatureAlgoParameters(a, p));
    EXPECT_EQ(3, p.hashAlgo);
    EXPECT_EQ(3, p.componentHashAlgo);
    EXPECT_EQ(32u, p.hashLength);
    EXPECT_EQ(32u, p.componentHashLength);
    // Given only the identifier, the lookup has no parameters to read and returns to hash code 1.
    // Reusing p shows that the earlier values are overwritten.
    ASSERT_TRUE(signatureAlgoIdToSignatureAlgoParameters(a.algorithm, p));
    EXPECT_EQ(1, p.hashAlgo);
    AlgorithmIdentifier unknown;
    ASSERT_TRUE(unknown.build("1.2.3.4", nullptr));
    EXPECT_FALSE(signatureAlgoIdToSignatureAlgoParameters(unknown, p));
}

TEST(PqAlgoTables, LevelsOfIdentifiersAndCodes)
{
    const char* pure[3] = {"2.16.840.1.101.3.4.3.17", "2.16.840.1.101.3.4.3.18", "2.16.840.1.101.3.4.3.19"};
    // Identifiers of the pre-hash variants, in the same level order as the pure ones, so one index
    // serves all three arrays.
    const char* hashed[3] = {"2.16.840.1.101.3.4.3.32", "2.16.840.1.101.3.4.3.33", "2.16.840.1.101.3.4.3.34"};
    const LvCryptoMech::NISTSecurityLevel levels[3] = {LvCryptoMech::LV_NIST_SECURITY_LEVEL_2,
                                                       LvCryptoMech::LV_NIST_SECURITY_LEVEL_3,
                                                       LvCryptoMech::LV_NIST_SECURITY_LEVEL_5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(levels[i], getMLDSANISTSecurityLevel(ASNobjectId(pure[i])));
        EXPECT_EQ(levels[i], oid2NISTSecurityLevel(ASNobjectId(pure[i])));
        EXPECT_EQ(levels[i], oid2NISTSecurityLevel(ASNobjectId(hashed[i])));
        // The two lookups differ in scope: oid2NISTSecurityLevel takes pure and pre-hash
        // identifiers, getMLDSANISTSecurityLevel only the pure ones.
        EXPECT_THROW(getMLDSANISTSecurityLevel(ASNobjectId(hashed[i])), std::runtime_error);
        // Codes 300 to 302 are pure and 303 to 305 pre-hash, in the same order. For i = 1, both
        // 301 and 304 must give level 3.
        EXPECT_EQ(levels[i], keyAlgoMLDSA2NISTSecurityLevel(300 + i));
        EXPECT_EQ(levels[i], keyAlgoMLDSA2NISTSecurityLevel(303 + i));
        EXPECT_TRUE(getMLDSASigAlgoOID(levels[i]) == pure[i]);
        AlgorithmIdentifier a;
        // Parameters are put in first so that the later check proves the build removes them; on a
        // new object it could pass without any removal.
        a.setNullParameters();
        ASSERT_TRUE(a.buildMLDSASigAlgoOID(levels[i], static_cast<LvHashAlgo>(0)));
        EXPECT_TRUE(a.algorithm == pure[i]);
        EXPECT_FALSE(a.parametersPresent);
    }
    // The messages are compared whole, prefix included, so any rewording in the library breaks
    // these checks. A composite code is refused here even though 400 has an ML-DSA part.
    EXPECT_EQ("LvCryptoMech::NISTSecurityLevel keyAlgoMLDSA2NISTSecurityLevel(SubPubKeyInfo::KeyAlgo)():Line:1340:",
              what([] { keyAlgoMLDSA2NISTSecurityLevel(400); }));
    EXPECT_EQ("LvCryptoMech::NISTSecurityLevel oid2NISTSecurityLevel(const ASNobjectId&)():Line:1320:",
              what([] { oid2NISTSecurityLevel(ASNobjectId("1.3.6.1.5.5.7.6.41")); }));
    // ML-DSA has parameter sets for levels 2, 3 and 5 only, so level 4 has no identifier to
    // return.
    EXPECT_EQ("getMLDSASigAlgoOID() invalid level",
              what([] { getMLDSASigAlgoOID(LvCryptoMech::LV_NIST_SECURITY_LEVEL_4); }));
    // The composite ending in .39 pairs ML-DSA with Ed25519, so it has no RSA length. The Polish
    // texts are compared byte by byte, which means this source must keep the encoding the
    // library's strings use.
    EXPECT_EQ("size_t compositeOID2RSAKeyLen(const ASNobjectId&)():Line:50:wskazany algorytm kompozytowy nie "
              "zawiera algorytmu RSA",
              what([] { compositeOID2RSAKeyLen(ASNobjectId("1.3.6.1.5.5.7.6.39")); }));
    EXPECT_EQ("const string& compositeOID2Label(const ASNobjectId&)():Line:108:OID nie jest należy do algorytmów "
              "kompozytowych:2.16.840.1.101.3.4.3.17",
              what([] { compositeOID2Label(ASNobjectId("2.16.840.1.101.3.4.3.17")); }));
    // Hash code 0 asks for the pure identifier, as in the loop above; a real hash code is refused
    // with an exception and not ignored.
    EXPECT_EQ("Z braku OID-ów podpisy wykorzystujące algorytmy skrótu niezaimplementowane", what([] {
                  AlgorithmIdentifier a;
                  a.buildMLDSASigAlgoOID(LvCryptoMech::LV_NIST_SECURITY_LEVEL_2, LV_HASH_DHF_ALGO_SHA512);
              }));
}

TEST(PqAlgoTables, IdentifierForKeyAndHash)
{
    // Key identifier and hash in, complete DER out. The RSA result ends in 0500, an explicit NULL,
    // while the ECDSA and ML-DSA results have no parameters. For ML-DSA and the composite the key
    // identifier comes back unchanged and the hash has no effect: 0629 at the end is 6.41,
    // although SHA-1 was passed. In the PSS row, the outer length 41 is 65: 11 octets of
    // identifier, 2 of header and 52 of parameters.
    struct Case {
        const char* keyOid;
        LvHashAlgo hash;
        const char* der;
    } cases[] = {
        {"1.2.840.113549.1.1.1", LV_HASH_DHF_ALGO_SHA256, "300D06092A864886F70D01010B0500"},
        {"1.2.840.10045.2.1", LV_HASH_DHF_ALGO_SHA384, "300A06082A8648CE3D040303"},
        {"2.16.840.1.101.3.4.3.18", LV_HASH_DHF_ALGO_SHA512, "300B0609608648016503040312"},
        {"1.3.6.1.5.5.7.6.41", LV_HASH_DHF_ALGO_SHA1, "300A06082B06010505070629"},
        // PSS with SHA-256: hash, MGF1-SHA-256 and salt 32 written out, trailer 1 left to its default.
        {"1.2.840.113549.1.1.10", LV_HASH_DHF_ALGO_SHA256,
         "304106092A864886F70D01010A3034A00F300D06096086480165030402010500A11C301A06092A864886F70D010108300D0609"
         "6086480165030402010500A203020120"},
    };
    for (const Case& c : cases) {
        AlgorithmIdentifier a;
        getAlgorithmIdentifier4AlgoAndHash(ASNobjectId(c.keyOid), c.hash, a);
        MemFile m;
        // A result of 0 or less means nothing usable was written, so the case stops before the
        // buffer is read.
        ASSERT_GT(a.write(&m), 0);
        static const char d[] = "0123456789ABCDEF";
        std::string hex;
        for (long i = 0; i < m.len; ++i) {
            unsigned char b = static_cast<unsigned char>(m.pBuf[i]);
            hex += d[b >> 4];
            hex += d[b & 15];
        }
        EXPECT_EQ(c.der, hex) << c.keyOid;
    }
    // MD5 is a valid hash code but has no ECDSA identifier, so the helper throws instead of
    // leaving the output half filled.
    EXPECT_EQ("SignedData::attrForECDsa Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego", what([] {
                  AlgorithmIdentifier a;
                  getAlgorithmIdentifier4ECDSA(LV_HASH_DHF_ALGO_MD5, a);
              }));
    EXPECT_EQ("SignedData::attrForPkcs Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego", what([] {
                  AlgorithmIdentifier a;
                  // The boolean selects the padding: false takes the PKCS#1 v1.5 path and true the
                  // PSS path. Each has its own message, so the prefix in the text shows which
                  // branch refused the hash.
                  getAlgorithmIdentifier4RSA(LV_HASH_DHF_ALGO_GHASH128, false, a);
              }));
    EXPECT_EQ("SignedData::attrForPss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego", what([] {
                  AlgorithmIdentifier a;
                  getAlgorithmIdentifier4RSA(LV_HASH_DHF_ALGO_GHASH128, true, a);
              }));
}

#endif
