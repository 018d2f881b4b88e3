/*
 * Describes signature and key identifiers from constant tables of dotted OIDs, and builds the
 * AlgorithmIdentifier that goes with a signing key and a hash. The rows are plain literals;
 * accessor functions turn them into maps keyed by ASNobjectId, built inside function-local statics
 * on first use and only read afterwards. Signature lookups go through oid2algos, key lookups
 * through oid2keyAlgo, ML-DSA levels through mldsaoid2level, and composite details through
 * compositeRow or the label map. Lookups that return bool or a key code treat a miss as an
 * ordinary answer, while those that return a level, an OID, a size or a label throw
 * std::runtime_error.
 */
#include "pqalgos.h"

#if defined(SUITE_MODULE_BUILD)

#include <map>
#include <stdexcept>

#include "LvException.h"
#include "LvHashFactory.h"
#include "algid.h"
#include "algmap.h"
#include "rsaparam.h"

namespace {

struct SigRow {
    const char* oid;
    // oid2keyAlgo() relies on this numbering: a row with a code of 53 or more also names a key, so
    // an identifier that is for signatures only needs a code below 53.
    int sigAlgo;
    // 0 where the scheme has no separate hash; params() then reports a length of 0 as well.
    int hash;
};

// The non-composite signature identifiers; componentHashAlgo equals hashAlgo
// and keyAlgorithm equals signatureAlgorithm in all of them.
constexpr SigRow kSignatureRows[] = {
    {"1.2.840.113549.1.1.4", 1, 8},
    {"1.2.840.113549.1.1.5", 1, 1},
    {"1.3.14.3.2.29", 1, 1},
    {"1.2.840.113549.1.1.14", 1, 2},
    {"1.2.840.113549.1.1.11", 1, 3},
    {"1.2.840.113549.1.1.12", 1, 4},
    {"1.2.840.113549.1.1.13", 1, 5},
    {"2.16.840.1.101.3.4.3.13", 1, 10},
    {"2.16.840.1.101.3.4.3.14", 1, 11},
    {"2.16.840.1.101.3.4.3.15", 1, 12},
    {"2.16.840.1.101.3.4.3.16", 1, 13},
    {"1.3.36.3.3.1.2", 1, 7},
    {"1.2.840.10045.4.1", 3, 1},
    {"1.2.840.10045.4.3.1", 3, 2},
    {"1.2.840.10045.4.3.2", 3, 3},
    {"1.2.840.10045.4.3.3", 3, 4},
    {"1.2.840.10045.4.3.4", 3, 5},
    {"2.16.840.1.101.3.4.3.9", 3, 10},
    {"2.16.840.1.101.3.4.3.10", 3, 11},
    {"2.16.840.1.101.3.4.3.11", 3, 12},
    {"2.16.840.1.101.3.4.3.12", 3, 13},
    {"1.2.840.10040.4.3", 2, 1},
    {"1.3.36.8.5.1.2.2", 2, 7},
    {"1.2.840.113549.1.1.10", 4, 1},  // PSS default hash; the parameters may name another
    {"1.3.101.112", 53, 0},
    {"1.3.101.113", 54, 0},
    {"2.16.840.1.101.3.4.3.17", 300, 0},
    {"2.16.840.1.101.3.4.3.18", 301, 0},
    {"2.16.840.1.101.3.4.3.19", 302, 0},
    {"2.16.840.1.101.3.4.3.32", 303, 5},
    {"2.16.840.1.101.3.4.3.33", 304, 5},
    {"2.16.840.1.101.3.4.3.34", 305, 5},
    {"2.16.840.1.101.3.4.3.20", 307, 0},
    {"2.16.840.1.101.3.4.3.21", 308, 0},
    {"2.16.840.1.101.3.4.3.22", 309, 0},
    {"2.16.840.1.101.3.4.3.23", 310, 0},
    {"2.16.840.1.101.3.4.3.24", 311, 0},
    {"2.16.840.1.101.3.4.3.25", 312, 0},
    {"2.16.840.1.101.3.4.3.26", 313, 0},
    {"2.16.840.1.101.3.4.3.27", 314, 0},
    {"2.16.840.1.101.3.4.3.28", 315, 0},
    {"2.16.840.1.101.3.4.3.29", 316, 0},
    {"2.16.840.1.101.3.4.3.30", 317, 0},
    {"2.16.840.1.101.3.4.3.31", 318, 0},
    {"2.16.840.1.101.3.4.3.35", 319, 3},
    {"2.16.840.1.101.3.4.3.36", 320, 3},
    {"2.16.840.1.101.3.4.3.37", 321, 5},
    {"2.16.840.1.101.3.4.3.38", 322, 5},
    {"2.16.840.1.101.3.4.3.39", 323, 5},
    {"2.16.840.1.101.3.4.3.40", 324, 5},
    {"2.16.840.1.101.3.4.3.41", 325, 14},
    {"2.16.840.1.101.3.4.3.42", 326, 14},
    {"2.16.840.1.101.3.4.3.43", 327, 15},
    {"2.16.840.1.101.3.4.3.44", 328, 15},
    {"2.16.840.1.101.3.4.3.45", 329, 15},
    {"2.16.840.1.101.3.4.3.46", 330, 15},
};

struct CompositeRow {
    // Serves twice: as signatureAlgorithm in the signature description and as the key code that
    // pqKeyAlgoOfOid() returns for the whole composite.
    int code;
    const char* oid;
    const char* label;
    // The ML-DSA half, one of 300, 301 or 302. This, not the composite code, becomes keyAlgorithm.
    int key;
    int trad;
    int hash;
    // May differ from `hash`: code 408 pairs hash 5 with component hash 3, so the two columns must
    // not be swapped.
    int componentHash;
    size_t rsaBits;     // 0: no RSA half
    const char* curve;  // null: no EC or EdDSA half
};

// Each row fills exactly one of rsaBits and curve; the two lookups below use the empty one to tell
// which kind of traditional half is present.
constexpr CompositeRow kCompositeRows[] = {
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

// Key identifiers that are not signature identifiers as well.
struct KeyRow {
    const char* oid;
    int keyAlgo;
};
// The three identifiers mapped to 306 share one code, so a caller that needs the parameter set has
// to look at the OID itself.
constexpr KeyRow kExtraKeyRows[] = {
    {"1.3.101.110", 53},
    {"1.3.101.111", 54},
    {"2.16.840.1.101.3.4.4.1", 306},
    {"2.16.840.1.101.3.4.4.2", 306},
    {"2.16.840.1.101.3.4.4.3", 306},
};

// This array, kHashMldsaOids and kMldsaLevels are parallel: index 1 is 2.16.840.1.101.3.4.3.18,
// 2.16.840.1.101.3.4.3.33 and level 3. Reordering one means reordering all three, and the OID
// array in getMLDSASigAlgoOID() takes its order from here too.
const char* const kMldsaOids[3] = {"2.16.840.1.101.3.4.3.17", "2.16.840.1.101.3.4.3.18", "2.16.840.1.101.3.4.3.19"};
const char* const kHashMldsaOids[3] = {"2.16.840.1.101.3.4.3.32", "2.16.840.1.101.3.4.3.33",
                                       "2.16.840.1.101.3.4.3.34"};
const LvCryptoMech::NISTSecurityLevel kMldsaLevels[3] = {LvCryptoMech::LV_NIST_SECURITY_LEVEL_2,
                                                         LvCryptoMech::LV_NIST_SECURITY_LEVEL_3,
                                                         LvCryptoMech::LV_NIST_SECURITY_LEVEL_5};

// Code 0 is answered here because it means that no hash is used, so there is no algorithm whose
// size could be asked for.
uint64_t hashLen(int hash) { return hash == 0 ? 0 : LvGenericHash::getGenericHashOctets(static_cast<LvHashAlgo>(hash)); }

// The arguments are five ints in a row, so the compiler cannot catch a swapped pair; the order is
// signature, key, traditional half, hash, component hash.
SignatureAlgoParameters params(int sig, int key, int trad, int hash, int componentHash)
{
    SignatureAlgoParameters p;
    p.hashAlgo = static_cast<LvHashAlgo>(hash);
    p.hashLength = hashLen(hash);
    p.componentHashAlgo = static_cast<LvHashAlgo>(componentHash);
    p.componentHashLength = hashLen(componentHash);
    p.signatureAlgorithm = sig;
    p.keyAlgorithm = key;
    p.tradAlgorithm = trad;
    return p;
}

const std::map<ASNobjectId, SignatureAlgoParameters>& oid2algos()
{
    // C++ initialises a local static once even when several threads arrive together, and the map
    // is const from then on, so lookups need no lock.
    static const std::map<ASNobjectId, SignatureAlgoParameters> m = [] {
        std::map<ASNobjectId, SignatureAlgoParameters> t;
        // The same code is passed as signature and key, with 0 for the traditional half, which is
        // how callers recognise a non-composite.
        for (const SigRow& r : kSignatureRows)
            t.emplace(ASNobjectId(r.oid), params(r.sigAlgo, r.sigAlgo, 0, r.hash, r.hash));
        for (const CompositeRow& r : kCompositeRows)
            t.emplace(ASNobjectId(r.oid), params(r.code, r.key, r.trad, r.hash, r.componentHash));
        return t;
    }();
    return m;
}

// Maps key identifiers to codes. RSA, DSA and ECDSA signature identifiers are left out, since
// their keys carry other OIDs.
const std::map<ASNobjectId, int>& oid2keyAlgo()
{
    static const std::map<ASNobjectId, int> m = [] {
        std::map<ASNobjectId, int> t;
        // The EdDSA, ML-DSA and SLH-DSA signature identifiers name their keys too.
        for (const SigRow& r : kSignatureRows)
            if (r.sigAlgo >= 53)
                t.emplace(ASNobjectId(r.oid), r.sigAlgo);
        for (const KeyRow& r : kExtraKeyRows)
            t.emplace(ASNobjectId(r.oid), r.keyAlgo);
        // A composite key keeps its own code here, unlike in oid2algos(): 1.3.6.1.5.5.7.6.37 gives
        // 400 from this map, but keyAlgorithm 300 from the other.
        for (const CompositeRow& r : kCompositeRows)
            t.emplace(ASNobjectId(r.oid), r.code);
        return t;
    }();
    return m;
}

// Chooses between a map of the pure ML-DSA identifiers and one that holds the HashML-DSA
// identifiers as well.
const std::map<ASNobjectId, LvCryptoMech::NISTSecurityLevel>& mldsaoid2level(bool withHashMldsa)
{
    static const std::map<ASNobjectId, LvCryptoMech::NISTSecurityLevel> pure = [] {
        std::map<ASNobjectId, LvCryptoMech::NISTSecurityLevel> t;
        for (int i = 0; i < 3; ++i)
            t.emplace(ASNobjectId(kMldsaOids[i]), kMldsaLevels[i]);
        return t;
    }();
    static const std::map<ASNobjectId, LvCryptoMech::NISTSecurityLevel> oid2nist = [] {
        // Starts as a copy of `pure`, so that static has to be declared, and thereby initialised,
        // first.
        std::map<ASNobjectId, LvCryptoMech::NISTSecurityLevel> t = pure;
        for (int i = 0; i < 3; ++i)
            t.emplace(ASNobjectId(kHashMldsaOids[i]), kMldsaLevels[i]);
        return t;
    }();
    return withHashMldsa ? oid2nist : pure;
}

// Returns null for an identifier that is not composite. The pointers lead into kCompositeRows,
// which lives as long as the program, so callers may keep them.
const CompositeRow* compositeRow(const ASNobjectId& oid)
{
    static const std::map<ASNobjectId, const CompositeRow*> m = [] {
        std::map<ASNobjectId, const CompositeRow*> t;
        for (const CompositeRow& r : kCompositeRows)
            t.emplace(ASNobjectId(r.oid), &r);
        return t;
    }();
    auto it = m.find(oid);
    return it == m.end() ? nullptr : it->second;
}

}  // namespace

bool signatureAlgoIdToSignatureAlgoParameters(const ASNobjectId& oid, SignatureAlgoParameters& out)
{
    const auto& m = oid2algos();
    auto it = m.find(oid);
    if (it == m.end())
        return false;
    out = it->second;
    return true;
}

// Looks the OID up first and then, for PSS alone, refines the table's default hash from the
// parameters.
bool signatureAlgoIdToSignatureAlgoParameters(const AlgorithmIdentifier& algorithm, SignatureAlgoParameters& out)
{
    if (!signatureAlgoIdToSignatureAlgoParameters(algorithm.algorithm, out))
        return false;
    // Composites with a PSS half do not come through here: their keyAlgorithm is the ML-DSA code,
    // for example 300 for code 400, and 4 appears only in tradAlgorithm.
    if (out.keyAlgorithm == 4) {
        LvHashAlgo hash = static_cast<LvHashAlgo>(0);
        unsigned long salt = 0, trailer = 0;
        LvMgfAlgo mgf;
        LvHashAlgo mgfHash = static_cast<LvHashAlgo>(0);
        bool present = false;
        // When the parameters cannot be read, or yield hash code 0, the defaults from the table
        // stay and the result is still true. A true result therefore does not prove that the PSS
        // parameters were readable.
        if (rsaPssAlgoIdToSignatureParams(algorithm, &hash, &salt, &mgf, &mgfHash, &trailer, &present) &&
            static_cast<int>(hash) != 0) {
            // Codes and lengths change together, so that a length always belongs to the hash
            // beside it.
            out.hashAlgo = out.componentHashAlgo = hash;
            out.hashLength = out.componentHashLength = hashLen(hash);
        }
    }
    return true;
}

// An ordinary RSA or EC key identifier is a miss here, not an error; the caller has to recognise
// those by other means.
SubPubKeyInfo::KeyAlgo pqKeyAlgoOfOid(const ASNobjectId& oid)
{
    const auto& m = oid2keyAlgo();
    auto it = m.find(oid);
    return it == m.end() ? SubPubKeyInfo::KEY_ALGO_UNKNOWN : it->second;
}

// Accepts pure ML-DSA only. A HashML-DSA identifier such as 2.16.840.1.101.3.4.3.32 throws here,
// while oid2NISTSecurityLevel() maps it to level 2.
LvCryptoMech::NISTSecurityLevel getMLDSANISTSecurityLevel(const ASNobjectId& oid)
{
    const auto& m = mldsaoid2level(false);
    auto it = m.find(oid);
    if (it == m.end())
        throw std::runtime_error("getMLDSANISTSecurityLevel() invalid OID");
    return it->second;
}

LvCryptoMech::NISTSecurityLevel oid2NISTSecurityLevel(const ASNobjectId& oid)
{
    const auto& m = mldsaoid2level(true);
    auto it = m.find(oid);
    if (it == m.end())
        throw std::runtime_error(
            "LvCryptoMech::NISTSecurityLevel oid2NISTSecurityLevel(const ASNobjectId&)():Line:1320:");
    return it->second;
}

// Works from key codes instead of OIDs. Composite codes throw even though they contain an ML-DSA
// half; pass the half's code, 300 to 302, to get its level.
LvCryptoMech::NISTSecurityLevel keyAlgoMLDSA2NISTSecurityLevel(SubPubKeyInfo::KeyAlgo algo)
{
    switch (algo) {
        case KEY_ALGO_MLDSA44:
        case KEY_ALGO_HASH_MLDSA44: return LvCryptoMech::LV_NIST_SECURITY_LEVEL_2;
        case KEY_ALGO_MLDSA65:
        case KEY_ALGO_HASH_MLDSA65: return LvCryptoMech::LV_NIST_SECURITY_LEVEL_3;
        case KEY_ALGO_MLDSA87:
        case KEY_ALGO_HASH_MLDSA87: return LvCryptoMech::LV_NIST_SECURITY_LEVEL_5;
        default: break;
    }
    throw std::runtime_error(
        "LvCryptoMech::NISTSecurityLevel keyAlgoMLDSA2NISTSecurityLevel(SubPubKeyInfo::KeyAlgo)():Line:1340:");
}

// The reference points to a static object and stays valid until the program ends. A level other
// than 2, 3 or 5 throws, as ML-DSA has no parameter set for it.
const ASNobjectId& getMLDSASigAlgoOID(LvCryptoMech::NISTSecurityLevel level)
{
    static const ASNobjectId oids[3] = {ASNobjectId(kMldsaOids[0]), ASNobjectId(kMldsaOids[1]),
                                        ASNobjectId(kMldsaOids[2])};
    switch (level) {
        case LvCryptoMech::LV_NIST_SECURITY_LEVEL_2: return oids[0];
        case LvCryptoMech::LV_NIST_SECURITY_LEVEL_3: return oids[1];
        case LvCryptoMech::LV_NIST_SECURITY_LEVEL_5: return oids[2];
        default: break;
    }
    throw std::runtime_error("getMLDSASigAlgoOID() invalid level");
}

// An unknown OID and a composite without an RSA half end in the same exception. For example,
// 1.3.6.1.5.5.7.6.41 gives 3072, while 1.3.6.1.5.5.7.6.39, with its Ed25519 half, throws.
size_t compositeOID2RSAKeyLen(const ASNobjectId& oid)
{
    const CompositeRow* r = compositeRow(oid);
    if (r == nullptr || r->rsaBits == 0)
        throw std::runtime_error("size_t compositeOID2RSAKeyLen(const ASNobjectId&)():Line:50:wskazany algorytm "
                                 "kompozytowy nie zawiera algorytmu RSA");
    return r->rsaBits;
}

// Leaves `curve` unchanged when it returns false, which covers both an unknown OID and an RSA
// composite. For an EdDSA composite the result is true and `curve` receives the EdDSA algorithm
// identifier.
bool compositeOID2ECDomainOID(const ASNobjectId& oid, ASNobjectId& curve)
{
    const CompositeRow* r = compositeRow(oid);
    if (r == nullptr || r->curve == nullptr)
        return false;
    curve = r->curve;
    return true;
}

// Returns a reference into a static map, so the label outlives the call. A miss throws with the
// dotted OID appended to the message.
const std::string& compositeOID2Label(const ASNobjectId& oid)
{
    static const std::map<ASNobjectId, std::string> labels = [] {
        std::map<ASNobjectId, std::string> t;
        for (const CompositeRow& r : kCompositeRows)
            t.emplace(ASNobjectId(r.oid), r.label);
        return t;
    }();
    auto it = labels.find(oid);
    if (it == labels.end()) {
        std::string dotted;
        oid.convToString(dotted);
        throw std::runtime_error(
            "const string& compositeOID2Label(const ASNobjectId&)():Line:108:OID nie jest należy do algorytmów "
            "kompozytowych:" +
            dotted);
    }
    return it->second;
}

void getAlgorithmIdentifier4RSA(LvHashAlgo hash, bool pss, AlgorithmIdentifier& out)
{
    // PSS has one OID for all hashes, so the hash travels in the parameters; PKCS #1 v1.5 has an
    // OID per hash and is handled further down.
    if (pss) {
        RsaPssParams p;
        int len = 0;
        bool ok = false;
        try {
            len = static_cast<int>(LvGenericHash::getGenericHashOctets(hash));
            // The same hash is used for the message and for MGF1, the salt is as long as the
            // digest (32 octets for SHA-256), and trailer field 1 is the standard one. The &&
            // keeps `out` from being built with parameters that failed to build.
            ok = p.build(hash, LV_MGF_ALGO_MGF1, hash, static_cast<unsigned long>(len), 1) &&
                 out.build(ASNobjectId("1.2.840.113549.1.1.10"), &p);
        } catch (const LvException&) {
            // Turned into a plain failure so that callers see std::runtime_error whether the hash
            // library threw or build() returned false.
            ok = false;
        }
        if (!ok)
            throw std::runtime_error(
                "SignedData::attrForPss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
        return;
    }
    ASNobjectId oid;
    int len = 0;
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, &oid, &len) || !out.build(oid, nullptr))
        throw std::runtime_error(
            "SignedData::attrForPkcs Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
    // PKCS #1 v1.5 signature identifiers carry an explicit NULL as parameters. build() was given
    // no parameters, so the NULL has to be set after it.
    out.setNullParameters();
}

// Unlike the RSA form, no NULL is added: ECDSA signature identifiers have their parameters absent.
void getAlgorithmIdentifier4ECDSA(LvHashAlgo hash, AlgorithmIdentifier& out)
{
    ASNobjectId oid;
    int len = 0;
    if (!digestToECDsaSigAndDigOidAndLen(hash, &oid, &len) || !out.build(oid, nullptr))
        throw std::runtime_error(
            "SignedData::attrForECDsa Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
}

// Dispatches on the key's OID. Passing the PSS identifier as the key selects PSS, whereas the
// general RSA identifier selects PKCS #1 v1.5.
void getAlgorithmIdentifier4AlgoAndHash(const ASNobjectId& keyOid, LvHashAlgo hash, AlgorithmIdentifier& out)
{
    if (keyOid == "1.2.840.113549.1.1.1")
        getAlgorithmIdentifier4RSA(hash, false, out);
    else if (keyOid == "1.2.840.113549.1.1.10")
        getAlgorithmIdentifier4RSA(hash, true, out);
    else if (keyOid == "1.2.840.10045.2.1")
        getAlgorithmIdentifier4ECDSA(hash, out);
    else if (!out.build(keyOid, nullptr))
        throw std::bad_alloc();
}

// Only pure ML-DSA identifiers are built: HashML-DSA signatures are not made here.
bool AlgorithmIdentifier::buildMLDSASigAlgoOID(LvCryptoMech::NISTSecurityLevel level, LvHashAlgo hash)
{
    // Any hash code other than 0 asks for the pre-hashed variant and is refused before anything is
    // built, so this object keeps its former content.
    if (static_cast<int>(hash) != 0)
        throw std::runtime_error("Z braku OID-ów podpisy wykorzystujące algorytmy skrótu niezaimplementowane");
    // A level without an ML-DSA identifier throws from getMLDSASigAlgoOID(); a false result comes
    // from build() itself.
    return build(getMLDSASigAlgoOID(level), nullptr);
}

#endif
