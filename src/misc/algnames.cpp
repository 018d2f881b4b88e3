// Algorithm names and identifiers: one table of signature schemes and hashes.
#include "algnames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LvException.h"
#include "LvHashFactory.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnoids.h"
#include "ecstdtab.h"

namespace {

// One row of the name table, found by the pair of scheme and hash. Scheme -1 marks a hash on its
// own and hash 0 a scheme on its own, so one table answers for all three kinds of name.
struct SigRow {
    KeyScheme scheme;
    int hash;
    const char* symbol;
    const char* name;
};

// Row order matters to getNextSignatureAlgo, which walks a scheme's hashes in this order and takes
// hash 0 as the end. The hash 0 rows must therefore stay behind the rows that pair their scheme
// with a hash, or the walk would end early.
const SigRow signatureAlgoMap[] = {
    {0, 1, "sha1withRSAEncryption", "SHA-1 RSA"},
    {0, 2, "sha224withRSAEncryption", "SHA-224 RSA"},
    {0, 3, "sha256withRSAEncryption", "SHA-256 RSA"},
    {0, 4, "sha384withRSAEncryption", "SHA-384 RSA"},
    {0, 5, "sha512withRSAEncryption", "SHA-512 RSA"},
    {0, 10, "sha3_224withRSAEncryption", "SHA-3-224 RSA"},
    {0, 11, "sha3_256withRSAEncryption", "SHA-3-256 RSA"},
    {0, 12, "sha3_384withRSAEncryption", "SHA-3-384 RSA"},
    {0, 13, "sha3_512withRSAEncryption", "SHA-3-512 RSA"},
    {0, 8, "md5withRSAEncryption", "MD5 RSA"},
    {0, 7, "ripemd160withRSAEncryption", "RIPEMD-160 RSA"},
    {3, 1, "rsaPSS, SHA-1", "SHA-1 RSA-PSS"},
    {3, 2, "rsaPSS, SHA-224", "SHA-224 RSA-PSS"},
    {3, 3, "rsaPSS, SHA-256", "SHA-256 RSA-PSS"},
    {3, 4, "rsaPSS, SHA-384", "SHA-384 RSA-PSS"},
    {3, 5, "rsaPSS, SHA-512", "SHA-512 RSA-PSS"},
    {3, 10, "rsaPSS, SHA-3-224", "SHA-3-224 RSA-PSS"},
    {3, 11, "rsaPSS, SHA-3-256", "SHA-3-256 RSA-PSS"},
    {3, 12, "rsaPSS, SHA-3-384", "SHA-3-384 RSA-PSS"},
    {3, 13, "rsaPSS, SHA-3-512", "SHA-3-512 RSA-PSS"},
    {1, 1, "dsaWithSha1", "SHA-1 DSA"},
    {1, 7, "dsaWithRipemd160", "RIPEMD-160 DSA"},
    {2, 1, "ecdsaWithSHA1", "SHA-1 ECDSA"},
    {2, 2, "ecdsaWithSHA224", "SHA-224 ECDSA"},
    {2, 3, "ecdsaWithSHA256", "SHA-256 ECDSA"},
    {2, 4, "ecdsaWithSHA384", "SHA-384 ECDSA"},
    {2, 5, "ecdsaWithSHA512", "SHA-512 ECDSA"},
    {2, 10, "ecdsaWithSHA3_224", "SHA-3-224 ECDSA"},
    {2, 11, "ecdsaWithSHA3_256", "SHA-3-256 ECDSA"},
    {2, 12, "ecdsaWithSHA3_384", "SHA-3-384 ECDSA"},
    {2, 13, "ecdsaWithSHA3_512", "SHA-3-512 ECDSA"},
    {-1, 1, "sha1", "SHA-1"},
    {-1, 2, "sha224", "SHA-224"},
    {-1, 3, "sha256", "SHA-256"},
    {-1, 4, "sha384", "SHA-384"},
    {-1, 5, "sha512", "SHA-512"},
    {-1, 10, "sha3_224", "SHA-3-224"},
    {-1, 11, "sha3_256", "SHA-3-256"},
    {-1, 12, "sha3_384", "SHA-3-384"},
    {-1, 13, "sha3_512", "SHA-3-512"},
    {-1, 8, "md5", "MD5"},
    {-1, 6, "ripemd128", "RIPEMD-128"},
    {-1, 7, "ripemd160", "RIPEMD-160"},
    {0, 0, "rsaEncryption", "RSA"},
    {3, 0, "rsaPSS", "RSA-PSS"},
    {1, 0, "dsa", "DSA"},
    {2, 0, "ecdsa", "ECDSA"},
};
const int kRows = static_cast<int>(sizeof signatureAlgoMap / sizeof signatureAlgoMap[0]);

// Exact match on both columns, giving the row index or -1. (2, 3) finds "SHA-256 ECDSA"; (1, 3)
// finds nothing, as scheme 1 is paired only with hashes 0, 1 and 7.
int rowOf(KeyScheme scheme, int hash)
{
    for (int i = 0; i < kRows; ++i)
        if (signatureAlgoMap[i].scheme == scheme && signatureAlgoMap[i].hash == hash)
            return i;
    return -1;
}

// Gives the caller its own new[] copy, so table texts, literals and temporaries can all be
// released with delete[]. Null stays null.
char* copyText(const char* s)
{
    if (s == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(s);
    char* r = new char[n + 1];
    std::memcpy(r, s, n + 1);
    return r;
}

// Turns a builder's result into the std::string form of the overloads. It takes ownership of text
// and frees it with delete[], so it must only be given new[] memory. Null gives 0 and leaves out
// unchanged.
int toString(std::string& out, char* text)
{
    if (text == nullptr)
        return 0;
    out = text;
    delete[] text;
    return 1;
}

std::string dottedOf(const ASNobjectId& oid)
{
    std::string s;
    oid.convToString(s);
    return s;
}

const char* mgfName(int mgf) { return mgf == 1 ? "MGF1" : (mgf == 2 ? "KDF2" : nullptr); }

// Reads the scheme-only row (3, 0), so the PSS texts follow the table.
const char* pssName()
{
    const char* n = getSignatureSchemeName(3);
    return n != nullptr ? n : "RSA-PSS";
}

// Formats both PSS layouts: "SHA-256 RSA-PSS" in short form, "SHA-256 RSA-PSS (mgf: MGF1 SHA-1,
// saltLen: 20)" in long form. The caller decides which one fits and owns the new[] result.
char* pssText(const std::string& hash, const std::string& mgf, const std::string& mgfHash, unsigned long salt,
              bool shortForm)
{
    if (shortForm)
        return smprintf("%s %s", hash.c_str(), pssName());
    return smprintf("%s %s (mgf: %s %s, saltLen: %lu)", hash.c_str(), pssName(), mgf.c_str(), mgfHash.c_str(), salt);
}

unsigned long digestLen(LvHashAlgo h)
{
    return LvGenericHash::getGenericHashOctets(h);
}

}  // namespace

// Works in two passes: the first measures with a null buffer, the second writes into a new[] block
// of that length plus the terminator. The caller frees it with delete[]; a formatting error in the
// first pass gives null.
char* smprintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (n < 0)
        return nullptr;
    char* out = new char[static_cast<std::size_t>(n) + 1];
    // The first vsnprintf used up the argument list, so it must be started again.
    va_start(ap, format);
    std::vsnprintf(out, static_cast<std::size_t>(n) + 1, format, ap);
    va_end(ap);
    return out;
}

// Hash 0 selects the scheme-only rows and scheme -1 the hash-only rows: (3, 0) gives "RSA-PSS",
// (-1, 3) gives "SHA-256", and (-1, 0) gives null. The text belongs to the table and must not be
// freed.
const char* getSignatureAlgoName(KeyScheme scheme, LvHashAlgo hash)
{
    const int h = static_cast<int>(hash);
    for (int i = 0; i < kRows; ++i) {
        const SigRow& r = signatureAlgoMap[i];
        if ((r.scheme == scheme && r.hash == h) || (r.scheme == -1 && scheme == -1 && r.hash == h) ||
            (h == 0 && r.hash == 0 && r.scheme == scheme))
            return r.name;
    }
    return nullptr;
}

const char* getHashAlgoName(LvHashAlgo hash)
{
    const int i = rowOf(-1, static_cast<int>(hash));
    return i < 0 ? nullptr : signatureAlgoMap[i].name;
}

const char* getSignatureSchemeName(KeyScheme scheme)
{
    const int i = rowOf(scheme, 0);
    return i < 0 ? nullptr : signatureAlgoMap[i].name;
}

bool isHashAlgoSupportedForScheme(KeyScheme scheme, LvHashAlgo hash)
{
    // Both values have rows of their own in the table and would otherwise count as supported
    // pairs.
    if (scheme == -1 || static_cast<int>(hash) == 0)
        return false;
    return rowOf(scheme, static_cast<int>(hash)) >= 0;
}

// Steps through the hashes of a scheme: pass 0 for the first, then pass back each result until 0
// returns. For scheme 1 the results are 1, 7 and 0. A hash the scheme does not have also gives 0,
// so a wrong start looks like the end.
LvHashAlgo getNextSignatureAlgo(KeyScheme scheme, LvHashAlgo hash)
{
    int start = 0;
    if (static_cast<int>(hash) != 0) {
        const int i = rowOf(scheme, static_cast<int>(hash));
        if (i < 0)
            return static_cast<LvHashAlgo>(0);
        start = i + 1;
    }
    for (int i = start; i < kRows; ++i)
        if (signatureAlgoMap[i].scheme == scheme)
            return static_cast<LvHashAlgo>(signatureAlgoMap[i].hash);
    return static_cast<LvHashAlgo>(0);
}

// The scheme comes from the object identifier alone. The hash is written only when it could be
// determined, so callers should preset it; passing null skips that step altogether.
KeyScheme getSignatureAlgorithmScheme(const AlgorithmIdentifier& id, LvHashAlgo* hash)
{
    if (hash != nullptr) {
        LvHashAlgo h = static_cast<LvHashAlgo>(0);
        unsigned int n = 0;
        if (signatureAlgoIdToDigestParameters(id, &h, &n))
            *hash = h;
    }
    const ASNobjectId& o = id.algorithm;
    if (o == OID_RSASSA_PSS)
        return 3;
    if (isRsaPkcsV15SigAndDigOid(o))
        return 0;
    if (isDsaSigAndDigOid(o))
        return 1;
    if (isECDsaSigAndDigOid(o))
        return 2;
    return -1;
}

namespace {
// Gives 0 when the hash cannot be determined. Exceptions derived from std::exception count as
// undetermined, which lets the description functions fall back instead of failing.
LvHashAlgo hashOf(const AlgorithmIdentifier& id)
{
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    unsigned int n = 0;
    try {
        if (!signatureAlgoIdToDigestParameters(id, &h, &n))
            h = static_cast<LvHashAlgo>(0);
    } catch (const std::exception&) {
        h = static_cast<LvHashAlgo>(0);
    }
    return h;
}
}  // namespace

const char* getSignatureAlgoDescription(const AlgorithmIdentifier& id)
{
    const KeyScheme s = getSignatureAlgorithmScheme(id, nullptr);
    if (s == -1)
        return nullptr;
    const LvHashAlgo h = hashOf(id);
    // Without this test rowOf would match the scheme-only row and report just "RSA" for a
    // signature algorithm whose hash is unknown.
    if (static_cast<int>(h) == 0)
        return nullptr;
    const int i = rowOf(s, static_cast<int>(h));
    return i < 0 ? nullptr : signatureAlgoMap[i].name;
}

// A PSS key is described together with its hash, as in "SHA-256 RSA-PSS", and gives null when that
// hash is undetermined. The other keys need only their object identifier.
const char* getPublicKeyAlgoDescription(const AlgorithmIdentifier& id)
{
    const ASNobjectId& o = id.algorithm;
    if (o == OID_RSASSA_PSS) {
        const LvHashAlgo h = hashOf(id);
        if (static_cast<int>(h) == 0)
            return nullptr;
        const int i = rowOf(3, static_cast<int>(h));
        return i < 0 ? nullptr : signatureAlgoMap[i].name;
    }
    if (isRsaSubPubKeyOid(o))
        return "RSA";
    if (o == OID_DSA)
        return "DSA";
    if (o == OID_EC_PUBLIC_KEY)
        return "ECDSA";
    return nullptr;
}

// Unlike getSignatureAlgoDescription, this falls back step by step: the full name, the scheme-only
// name when the hash is unknown, then the dotted object identifier. Detailed PSS goes to its own
// builder, whose null result is passed on.
char* buildSignatureAlgoDescription(const AlgorithmIdentifier& id, bool detailed)
{
    if (detailed && id.algorithm == OID_RSASSA_PSS)
        return buildRsaPssSignatureAlgoDescription(id);
    const KeyScheme s = getSignatureAlgorithmScheme(id, nullptr);
    const LvHashAlgo h = hashOf(id);
    const int i = rowOf(s, static_cast<int>(h));
    // With scheme -1 a known hash would match a hash-only row, and "SHA-256" would pass for a
    // signature algorithm.
    if (s != -1 && i >= 0)
        return copyText(signatureAlgoMap[i].name);
    return copyText(dottedOf(id.algorithm).c_str());
}

int buildSignatureAlgoDescription(std::string& out, const AlgorithmIdentifier& id, bool detailed)
{
    return toString(out, buildSignatureAlgoDescription(id, detailed));
}

// The detailed flag matters only for PSS and EC keys. A detailed EC text is "ECDSA, " and the
// curve; an unrecognised algorithm is shown as its dotted object identifier.
char* buildPublicKeyAlgoDescription(const AlgorithmIdentifier& id, bool detailed)
{
    const ASNobjectId& o = id.algorithm;
    if (o == OID_RSASSA_PSS)
        return detailed ? buildRsaPssSignatureAlgoDescription(id) : copyText("RSA-PSS");
    if (isRsaSubPubKeyOid(o))
        return copyText("RSA");
    if (o == OID_DSA)
        return copyText("DSA");
    if (o == OID_EC_PUBLIC_KEY) {
        if (detailed) {
            std::string curve;
            const char* n = getEcDomainParametersName(id);
            if (n != nullptr) {
                curve = n;
            } else if (id.parametersPresent) {
                // The curve has no table name, but the parameters may still be a plain object
                // identifier, which is then shown in dotted form. Otherwise curve stays empty and
                // the text is plain "ECDSA".
                ASNobjectId c(0);
                if (c.readAny(&id.parameters) == 1)
                    curve = dottedOf(c);
            }
            if (!curve.empty())
                return smprintf("%s, %s", "ECDSA", curve.c_str());
        }
        return copyText("ECDSA");
    }
    return copyText(dottedOf(o).c_str());
}

int buildPublicKeyAlgoDescription(std::string& out, const AlgorithmIdentifier& id, bool detailed)
{
    return toString(out, buildPublicKeyAlgoDescription(id, detailed));
}

const char* getEcDomainParametersName(const ASNobjectId& curve)
{
    const StdECDesc* r = getStdECDescByOID(curve);
    return r == nullptr ? nullptr : r->name;
}

const char* getEcDomainParametersName(const ECSpecifiedDomain& domain)
{
    const StdECDesc* r = getStdECDescBySpecifiedDomain(domain, 0);
    return r == nullptr ? nullptr : r->name;
}

// Type 1 carries the curve spelled out and type 2 names it by object identifier, so each needs its
// own lookup. Other types give null.
const char* getEcDomainParametersName(const ECDomainParameters& params)
{
    switch (params.getType()) {
    case 1:
        return getEcDomainParametersName(params.specifiedDomain);
    case 2:
        return getEcDomainParametersName(params.namedCurve);
    default:
        return nullptr;
    }
}

// Decodes the parameters and hands them to the ECDomainParameters overload. Another algorithm,
// absent parameters and a failed read give null, just as an unlisted curve does.
const char* getEcDomainParametersName(const AlgorithmIdentifier& id)
{
    if (!(id.algorithm == OID_EC_PUBLIC_KEY) || !id.parametersPresent)
        return nullptr;
    ECDomainParameters p(0x30);
    if (p.readAny(&id.parameters) != 1)
        return nullptr;
    return getEcDomainParametersName(p);
}

char* buildRsaPssSignatureAlgoDescription(LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                          unsigned long saltLength)
{
    // The largest unsigned long asks for a salt as long as the digest, and mgfHash 0 asks for the
    // main hash. SHA-256 with MGF1 and both markers thus becomes salt 32 and hash SHA-256, and
    // prints in short form.
    if (saltLength == ~0ul)
        saltLength = digestLen(hash);
    if (static_cast<int>(mgfHash) == 0)
        mgfHash = hash;
    const char* hn = getHashAlgoName(hash);
    const char* mn = mgfName(static_cast<int>(mgf));
    const char* mhn = getHashAlgoName(mgfHash);
    bool shortForm = false;
    try {
        shortForm = mgf == LV_MGF_ALGO_MGF1 && mgfHash == hash && saltLength == digestLen(hash);
    } catch (const LvException&) {
        shortForm = false;
    }
    return pssText(hn ? hn : "<unknown hash>", mn ? mn : "<unknown mgf>", mhn ? mhn : "<unknown hash>", saltLength,
                   shortForm);
}

int buildRsaPssSignatureAlgoDescription(std::string& out, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                        unsigned long saltLength)
{
    return toString(out, buildRsaPssSignatureAlgoDescription(hash, mgf, mgfHash, saltLength));
}

namespace {

// Names of the parts of RSASSA-PSS parameters, with dotted identifiers where
// no display name exists.
char* pssFromParams(const RsaPssParams& p, LvHashAlgo hash, int mgf, LvHashAlgo mgfHash, unsigned long salt)
{
    std::string hn, mn, mhn;
    const char* h = static_cast<int>(hash) != 0 ? getHashAlgoName(hash) : nullptr;
    // An absent hash field means the standard's default, SHA-1, so its object identifier is the
    // last resort.
    hn = h != nullptr ? h : (p.hashAlgorithmPresent ? dottedOf(p.hashAlgorithm.inner.algorithm) : "1.3.14.3.2.26");
    const char* m = mgfName(mgf);
    mn = m != nullptr ? m : (p.maskGenAlgorithmPresent ? dottedOf(p.maskGenAlgorithm.inner.algorithm) : "<unknown mgf>");
    const char* mh = static_cast<int>(mgfHash) != 0 ? getHashAlgoName(mgfHash) : nullptr;
    if (mh != nullptr) {
        mhn = mh;
    } else if (mgf == 1) {
        // MGF1 keeps its hash as a nested algorithm identifier in the generator's parameters,
        // which must be read before its dotted form can be shown. For other generators without a
        // named hash, mhn stays empty.
        AlgorithmIdentifier inner;
        if (p.maskGenAlgorithmPresent && p.maskGenAlgorithm.inner.parametersPresent &&
            inner.readAny(&p.maskGenAlgorithm.inner.parameters) == 1)
            mhn = dottedOf(inner.algorithm);
        else
            mhn = "???";
    }
    bool shortForm = false;
    try {
        // The short form hides generator and salt, so it is kept for the regular case: MGF1 with
        // the same known hash and a salt of digest length, such as 32 for SHA-256.
        shortForm = mgf == 1 && mgfHash == hash && static_cast<int>(hash) != 0 && salt == digestLen(hash);
    } catch (const LvException&) {
        shortForm = false;
    }
    return pssText(hn, mn, mhn, salt, shortForm);
}

}  // namespace

char* buildRsaPssSignatureAlgoDescription(const RsaPssParams& params)
{
    const LvHashAlgo hash = params.getHashAlgorithm();
    LvHashAlgo mgfHash = static_cast<LvHashAlgo>(0);
    int mgf = params.getMaskGenAlgorithm(&mgfHash);
    // Value 0 has no name in mgfName, so pssFromParams shows the dotted identifier instead. A
    // negative salt length is likewise shown as 0.
    if (mgf < 0)
        mgf = 0;
    const long salt = params.getSaltLength();
    return pssFromParams(params, hash, mgf, mgfHash, salt < 0 ? 0ul : static_cast<unsigned long>(salt));
}

int buildRsaPssSignatureAlgoDescription(std::string& out, const RsaPssParams& params)
{
    return toString(out, buildRsaPssSignatureAlgoDescription(params));
}

// Gives null for an algorithm other than PSS or when its parameters cannot be evaluated, and the
// bare "RSA-PSS" when they are reported as not present.
char* buildRsaPssSignatureAlgoDescription(const AlgorithmIdentifier& id)
{
    if (!(id.algorithm == OID_RSASSA_PSS))
        return nullptr;
    LvHashAlgo hash = static_cast<LvHashAlgo>(0), mgfHash = static_cast<LvHashAlgo>(0);
    unsigned long salt = 0, trailer = 0;
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    bool present = false;
    if (!rsaPssAlgoIdToSignatureParams(id, &hash, &salt, &mgf, &mgfHash, &trailer, &present))
        return nullptr;
    if (!present)
        return copyText("RSA-PSS");
    // The parameters are read again because pssFromParams needs the raw identifiers of parts
    // without a display name. If this read fails, the values already extracted still give a
    // long-form text.
    RsaPssParams p;
    if (p.readAny(&id.parameters) != 1)
        return pssText(getHashAlgoName(hash) ? getHashAlgoName(hash) : "<unknown hash>",
                       mgfName(mgf) ? mgfName(mgf) : "<unknown mgf>",
                       getHashAlgoName(mgfHash) ? getHashAlgoName(mgfHash) : "", salt, false);
    return pssFromParams(p, hash, static_cast<int>(mgf), mgfHash, salt);
}

int buildRsaPssSignatureAlgoDescription(std::string& out, const AlgorithmIdentifier& id)
{
    return toString(out, buildRsaPssSignatureAlgoDescription(id));
}

// Wraps the global three-argument lookup, preferring this table's display name over the name found
// there. An unknown hash gives 0, but length has been written by then.
int digestToOidAndLen(LvHashAlgo hash, ASNobjectId* oid, unsigned int* length, std::string* name)
{
    int len = 0;
    const char* n = ::digestToOidAndLen(hash, oid, length != nullptr ? &len : nullptr);
    if (length != nullptr)
        *length = static_cast<unsigned int>(len);
    if (n == nullptr)
        return 0;
    if (name != nullptr) {
        const char* d = getHashAlgoName(hash);
        *name = d != nullptr ? d : n;
    }
    return 1;
}

// The reverse lookup. Results go through locals, so an unknown identifier gives 0 and leaves the
// caller's variables untouched.
int digestOidToParameters(const ASNobjectId& oid, unsigned int* length, LvHashAlgo* hash, std::string* name)
{
    int len = 0;
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    const char* n = ::digestOidToParameters(oid, &len, &h);
    if (n == nullptr)
        return 0;
    if (length != nullptr)
        *length = static_cast<unsigned int>(len);
    if (hash != nullptr)
        *hash = h;
    if (name != nullptr) {
        const char* d = getHashAlgoName(h);
        *name = d != nullptr ? d : n;
    }
    return 1;
}

// Each output pointer may be null, and what is asked for affects the result: a row that lacks a
// requested value gives 0. Outputs written before that point keep their new values, so use them
// only after a 1.
int bcOidToParameters(const ASNobjectId& oid, unsigned int* blockLength, LvBcAlgo* algo, bool* deviceVariant,
                      std::string* name, int* keyLength)
{
    struct BcRow {
        const ASNobjectId* oid;
        unsigned int block;
        int algo;  // 0: none
        bool device;
        const char* name;
        int key;  // -1: not written
    };
    static const BcRow rows[] = {
        {&OID_DES_CBC, 8, 3, false, "DES", 8},
        {&OID_DES_EDE3_CBC, 8, 4, false, "DES-EDE", 24},
        {&OID_AES128_CBC, 16, 1, false, "AES-128", 16},
        {&OID_AES192_CBC, 16, 1, false, "AES-192", 24},
        {&OID_AES256_CBC, 16, 1, false, "AES-256", 32},
        {&OID_AES128_WRAP, 16, 1, false, "AES-128-KW", 16},
        {&OID_AES192_WRAP, 16, 1, false, "AES-192-KW", 24},
        {&OID_AES256_WRAP, 16, 1, false, "AES-256-KW", 32},
        {&OID_DES_EEE3_CBC, 8, 5, false, "DES-EEE", 24},
        {&OID_DESX_EEE3_CBC, 8, 6, false, "DES-XEEEX", 40},
        {&OID_NASZ1, 8, 0, false, "NASZ1", 32},
        {&OID_DES_EDE3_CBC_VORTA, 8, 4, true, "DES-EDE", 24},
        {&OID_DES_EEE3_CBC_VORTA, 8, 5, true, "DES-EEE", 24},
        {&OID_DESX_EEE3_CBC_VORTA, 8, 6, true, "DES-XEEEX", 40},
        {&OID_RC2_CBC, 8, 7, false, "RC2", -1},
    };
    if (deviceVariant != nullptr)
        *deviceVariant = false;
    for (const BcRow& r : rows) {
        if (!(*r.oid == oid))
            continue;
        if (blockLength != nullptr)
            *blockLength = r.block;
        // NASZ1 has no algorithm value. A caller passing null for algo still gets its block length
        // 8 and key length 32.
        if (r.algo == 0 && algo != nullptr)
            return 0;
        if (algo != nullptr)
            *algo = static_cast<LvBcAlgo>(r.algo);
        if (deviceVariant != nullptr)
            *deviceVariant = r.device;
        if (name != nullptr)
            *name = r.name;
        // RC2 has no fixed key length here, so the call succeeds only if none was requested.
        if (r.key < 0)
            return keyLength != nullptr ? 0 : 1;
        if (keyLength != nullptr)
            *keyLength = r.key;
        return 1;
    }
    return 0;
}

// Uses MGF1 with the same hash and a salt of digest length, the combination that the description
// builders print in short form.
int buildRsaPssSignatureAlgorithmIdentifier(AlgorithmIdentifier& id, LvHashAlgo hash)
{
    RsaPssParams p;
    const unsigned long salt = LvGenericHash::getGenericHashOctets(hash);
    if (!p.build(hash, LV_MGF_ALGO_MGF1, hash, salt, 1))
        return 0;
    return id.build(OID_RSASSA_PSS, &p) ? 1 : 0;
}

// Scheme -1 and unknown schemes give 0 and leave id untouched.
int buildSignatureAlgorithmIdentifier(AlgorithmIdentifier& id, KeyScheme scheme, LvHashAlgo hash)
{
    switch (scheme) {
    case 0:
        return id.buildRsaPkcsV15SignAlgoId(hash) ? 1 : 0;
    case 1:
        return id.buildDsaSignAlgoId(hash) ? 1 : 0;
    case 2:
        return id.buildEcdsaSignAlgoId(hash) ? 1 : 0;
    case 3:
        return buildRsaPssSignatureAlgorithmIdentifier(id, hash);
    default:
        return 0;
    }
}
