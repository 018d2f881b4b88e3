// DSA structures and the crypto library: conversions of groups and keys,
// the kept signing key, signing and verification.
#define ASN_UNIT "libfmtasn/libx509/dsapukey"
#include <mutex>
#include <new>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvOctMem.h"
#include "algid.h"
#include "asnassert.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "keyfields.h"

using namespace keyfields;

namespace {

// A component above 2048 octets (16384 bits) is refused before it reaches the library. The
// 4096-octet buffers used for reading components back leave room above this limit.
const std::size_t MAX_OCTETS = 2048;

unsigned int digestLength(LvHashAlgo hash)
{
    // A hash the library refuses with an exception yields 0, which no non-empty digest matches, so
    // dsaVerify and dsaSign answer 3 instead of letting the exception out.
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

bool oversized(const ASNinteger& v) { return significantOctets(v) > MAX_OCTETS; }

// A group the library can hold: p, q and g present and within the size limit.
bool usableGroup(const ASNinteger& p, const ASNinteger& q, const ASNinteger& g)
{
    return present(p) && present(q) && present(g) && !oversized(p) && !oversized(q) && !oversized(g);
}

// Sets p, q, g of the domain from stored octets and marks it usable.
void setDomainGroup(const ASNinteger& p, const ASNinteger& q, const ASNinteger& g, LvGFpKeyDomain& domain)
{
    // p goes in before g because g is taken as a residue modulo p. An even or unit p makes that
    // step throw LvInvException, which callers have to catch as well as the syntax error.
    domain.setP(octetsOf(p), countOf(p));
    domain.setQ(octetsOf(q), countOf(q));
    domain.setG(octetsOf(g), countOf(g));
    // This only sets the flag and proves nothing about the group. Verification makes up for it by
    // running dsaCheckVerifyKey on the same values.
    domain.setValidWithoutValidation();
}

// A pointer to a domain getter lets the one fetch function serve getP, getQ and getG.
typedef unsigned (LvGFpKeyDomain::*DomainGetter)(LvOctet*, unsigned) const;

// The octets of p, q, g and y, each after its length in four octets.
std::vector<unsigned char> keyOctets(const ASNinteger* const (&fields)[4])
{
    std::vector<unsigned char> out;
    for (const ASNinteger* f : fields) {
        const unsigned int n = countOf(*f);
        // The length goes out high octet first: n = 128 gives 00 00 00 80. Without it p = 01 02, q
        // = 03 and p = 01, q = 02 03 would give the same octets, and an unchecked key could match
        // the record of a checked one.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(n >> shift));
        // An empty field adds only its zero length, and no arithmetic is done on a pointer that
        // may be null.
        if (n != 0)
            out.insert(out.end(), octetsOf(*f), octetsOf(*f) + n);
    }
    return out;
}

// Guards the checked-key record of every DSAPublicKey: one key may verify for
// several threads at once (a shared issuer certificate).
std::mutex checkedKeyLock;

// A component of the domain into `field`; false when it yields no octets.
bool fetch(const LvGFpKeyDomain& domain, DomainGetter get, ASNinteger& field)
{
    LvOctMem buf(4096);
    const unsigned n = (domain.*get)(buf, 4096);
    return n != 0 && field.buildNonNegative(buf, n) == 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// DSAParameters

int DSAParameters::groupExport(LvGFpKeyDomain& domain) const
{
    // Missing or oversized components give 0 before the domain is touched.
    if (!usableGroup(p, q, g))
        return 0;
    // Handlers are tried in order, so the general LvException must stay last. Malformed values
    // become 0, while other library failures go through rethrow, which must not return because no
    // result follows it.
    try {
        setDomainGroup(p, q, g, domain);
        return 1;
    } catch (const LvWrongSyntaxException&) {
        return 0;
    } catch (const LvInvException&) {
        // g has no residue modulo p (an even or unit modulus): not a group.
        return 0;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

bool DSAParameters::build(const LvGFpKeyDomain& domain)
{
    // The && chain stops at the first component that fails, so after false the earlier fields
    // already hold the new values and the later ones still the old.
    try {
        return fetch(domain, &LvGFpKeyDomain::getP, p) && fetch(domain, &LvGFpKeyDomain::getQ, q) &&
               fetch(domain, &LvGFpKeyDomain::getG, g);
    } catch (const LvException& e) {
        rethrow(e);
    }
}

// ---------------------------------------------------------------------------
// DSAPublicKey

bool DSAPublicKey::build(const LvDsaPublicKey& key)
{
    try {
        const unsigned int len = key.getKeyOctets();
        if (len == 0)
            return false;
        LvOctMem buf(len);
        const unsigned n = key.getY(buf, len);
        return n != 0 && buildNonNegative(buf, n) == 1;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int DSAPublicKey::dsaVerify(const unsigned char* digest, unsigned int length, const DSAParameters& params,
                            const DSASignature& signature) const
{
    ASN_ASSERT_AS(digest != nullptr, "digest != NULL");
    // The leading 1 is the result when the library cannot carry out the check. The codes returned
    // inside keep an unusable key (2) apart from a bad signature (1).
    return verifyOrInvalid(1, [&] {
        // The declaration order matters: the key is given the address of the domain and the
        // verifier that of the key, and destruction in reverse order removes each user before what
        // it points to.
        LvDsaKeyDomain domain;
        LvDsaPublicKey key;
        LvDsaSig verifier;
        if (params.groupExport(domain) == 0 || oversized(*this))
            return 2;
        // A group or value that fails its checks makes the key unusable: the
        // verification equation proves nothing over a composite modulus or a
        // subgroup of the wrong order.
        const ASNinteger* const fields[4] = {&params.p, &params.q, &params.g, this};
        const std::vector<unsigned char> values = keyOctets(fields);
        bool checked;
        {
            // The lock covers only the comparison. The costly group check runs outside it, so two
            // threads may both check the same new key, and each then stores values that passed.
            std::lock_guard<std::mutex> hold(checkedKeyLock);
            checked = !checkedKey.empty() && checkedKey == values;
        }
        if (!checked) {
            // A failed check returns before the record is written, so checkedKey only ever holds
            // values that passed.
            if (!dsaCheckVerifyKey(params.p, params.q, params.g, *this))
                return 2;
            std::lock_guard<std::mutex> hold(checkedKeyLock);
            checkedKey = values;
        }
        try {
            key.setY(octetsOf(*this), countOf(*this));
            key.setDomain(&domain);
            if (!key.isReady() || !key.isValid())
                return 2;
        } catch (const LvWrongSyntaxException&) {
            return 2;
        } catch (const LvInvalidKeyException&) {
            return 2;
        }
        // A value without both integers is no signature.
        if (countOf(signature.r) == 0 || countOf(signature.s) == 0)
            return 1;
        // The size is that of two complete INTEGER encodings. With 20-octet values where only r
        // has its top bit set, r takes 2 + 21 = 23 octets and s takes 2 + 20 = 22, so n is 45.
        const unsigned int n = signature.getRequiredExportBufLen();
        LvOctMem buf(n);
        if (signature.signExport(buf, n) != 1)
            return 1;
        verifier.setPublicKey(&key);
        return verifier.verify(digest, length, buf, n) ? 0 : 1;
    });
}

int DSAPublicKey::dsaVerify(const unsigned char* digest, unsigned int length, LvHashAlgo hash,
                            const DSAParameters& params, const DSASignature& signature) const
{
    if (length != digestLength(hash))
        return 3;
    return dsaVerify(digest, length, params, signature);
}

// ---------------------------------------------------------------------------
// DSAPrivateKey

namespace {

// Maps library exceptions to the export codes: 0 done, 1 out of memory, 2 malformed. Anything
// else, such as LvInvException, passes through to the caller.
template <class Fn>
int exportCode(Fn fn)
{
    try {
        fn();
        return 0;
    } catch (const LvMemException&) {
        return 1;
    } catch (const LvWrongSyntaxException&) {
        return 2;
    }
}

}  // namespace

int DSAPrivateKey::prvExport(LvDsaPrivateKey& key) const
{
    if (oversized(x) || oversized(y))
        return 2;
    return exportCode([&] {
        key.setX(octetsOf(x), countOf(x));
        key.setY(octetsOf(y), countOf(y));
    });
}

int DSAPrivateKey::pubExport(LvDsaPublicKey& key) const
{
    if (oversized(y))
        return 2;
    return exportCode([&] { key.setY(octetsOf(y), countOf(y)); });
}

int DSAPrivateKey::groupExport(LvGFpKeyDomain& domain) const
{
    if (!usableGroup(p, q, g))
        return 2;
    // exportCode lets LvInvException through, so it is caught here and a p modulo which g has no
    // residue counts as malformed.
    try {
        return exportCode([&] { setDomainGroup(p, q, g, domain); });
    } catch (const LvInvException&) {
        return 2;
    }
}

int DSAPrivateKey::prvExport(LvDsaPrivateKey& key, LvGFpKeyDomain& domain) const
{
    // The steps stop at the first non-zero code, so the domain is attached only when both exports
    // succeeded. The key receives the domain's address, and the domain must therefore outlive the
    // key's use of it.
    int r = prvExport(key);
    if (r == 0)
        r = groupExport(domain);
    if (r == 0)
        r = exportCode([&] { key.setDomain(&domain); });
    return r;
}

int DSAPrivateKey::pubExport(LvDsaPublicKey& key, LvGFpKeyDomain& domain) const
{
    int r = pubExport(key);
    if (r == 0)
        r = groupExport(domain);
    if (r == 0)
        r = exportCode([&] { key.setDomain(&domain); });
    return r;
}

bool DSAPrivateKey::build(const LvDsaPrivateKey& key)
{
    // Cleared before any field changes, so that even a build that fails halfway makes the next
    // dsaSign reload the library key.
    cachedKeyReady = false;
    try {
        if (key.getDomain() == nullptr)
            return false;
        const unsigned int len = 2 * key.getPublicKeyOctets();
        if (len == 0)
            return false;
        LvOctMem buf(len);
        // The getter runs while the arguments of take are evaluated, so buf already holds the
        // component when the field is built from it. The || chain finishes one field before the
        // next getter overwrites buf.
        auto take = [&](unsigned n, ASNinteger& field) { return n != 0 && field.buildNonNegative(buf, n) == 1; };
        if (!take(key.getP(buf, len), p) || !take(key.getQ(buf, len), q) || !take(key.getG(buf, len), g) ||
            !take(key.getY(buf, len), y) || !take(key.getX(buf, len), x))
            return false;
        version = 0ULL;
        return true;
    } catch (const LvException& e) {
        rethrow(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DSAPrivateKey::build(const LvDsaPrivateKey& key, const LvGFpKeyDomain& domain)
{
    cachedKeyReady = false;
    try {
        version = 0ULL;
        if (!fetch(domain, &LvGFpKeyDomain::getP, p) || !fetch(domain, &LvGFpKeyDomain::getQ, q) ||
            !fetch(domain, &LvGFpKeyDomain::getG, g))
            return false;
        LvOctMem buf(4096);
        unsigned n = key.getY(buf, 4096);
        if (n == 0 || y.buildNonNegative(buf, n) != 1)
            return false;
        n = key.getX(buf, 4096);
        return n != 0 && x.buildNonNegative(buf, n) == 1;
    } catch (const LvException& e) {
        rethrow(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DSAPrivateKey::cacheParams()
{
    // The flag stays false until the last line, so every early return or exception leaves the key
    // marked as not loaded.
    cachedKeyReady = false;
    if (!usableGroup(p, q, g) || oversized(x) || oversized(y))
        return false;
    try {
        setDomainGroup(p, q, g, cachedDomain);
        cachedKey.setY(octetsOf(y), countOf(y));
        cachedKey.setX(octetsOf(x), countOf(x));
        cachedKey.setDomain(&cachedDomain);
        cachedKey.optimize();
        if (!cachedKey.isReadyToPrivate())
            return false;
    } catch (const LvWrongSyntaxException&) {
        return false;
    } catch (const LvInvalidKeyException&) {
        return false;
    } catch (const LvInvException&) {
        return false;
    } catch (const LvException& e) {
        rethrow(e);
    }
    // The signer points to this object's cachedKey, which in turn points to its cachedDomain. It
    // is attached only once the key has reported that it is ready for private use.
    signer.setPrivateKey(&cachedKey);
    cachedKeyReady = true;
    return true;
}

int DSAPrivateKey::dsaSign(const unsigned char* digest, unsigned int length, LvHashAlgo hash,
                           DSASignature& signature, LvRbg& rbg)
{
    ASN_ASSERT_AS(digest != nullptr, "digest != NULL");
    if (length != digestLength(hash))
        return 3;
    // The library key is loaded on the first signature and reused until something clears
    // cachedKeyReady.
    if (!cachedKeyReady && !cacheParams())
        return 2;
    try {
        // Generator and hash are set for each call, since the kept signer outlives the caller's
        // rbg.
        signer.setRbg(&rbg);
        signer.setHashAlgo(hash);
        const unsigned int max = signer.getMaxSignatureOctets();
        LvOctMem buf(max ? max : 1);
        const unsigned int n = signer.sign(digest, length, buf, max);
        // The library returns r and s without a SEQUENCE header, and build accepts them only when
        // the two INTEGERs fill exactly n octets.
        return signature.build(buf, n) ? 0 : 5;
    } catch (const LvRbgCycleException&) {
        return 6;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

int DSAPrivateKey::dsaSign(const unsigned char* digest, unsigned int length, DSASignature& signature, LvRbg& rbg)
{
    LvHashAlgo hash;
    // The ranges only pick a candidate, and the other overload then demands the exact length. A
    // digest of 24 octets selects SHA-224, whose 28 octets do not match, so the result is 3.
    if (length <= 16)
        hash = LV_HASH_DHF_ALGO_MD5;
    else if (length <= 20)
        hash = LV_HASH_DHF_ALGO_SHA1;
    else if (length <= 28)
        hash = LV_HASH_DHF_ALGO_SHA224;
    else if (length <= 32)
        hash = LV_HASH_DHF_ALGO_SHA256;
    else if (length <= 48)
        hash = LV_HASH_DHF_ALGO_SHA384;
    else
        hash = LV_HASH_DHF_ALGO_SHA512;
    return dsaSign(digest, length, hash, signature, rbg);
}

// ---------------------------------------------------------------------------
// The id-dsa public-key identifier, with the Dss-Parms as parameters.

bool AlgorithmIdentifier::buildDsaPublicKeyAlgoId(const DSAParameters* params)
{
    if (params)
        return build(OID_DSA, params);
    // Without parameters the identifier is built first and then given an explicit NULL.
    if (!build(OID_DSA, nullptr))
        return false;
    setNullParameters();
    return true;
}
