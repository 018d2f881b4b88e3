/*
 * Carries out the signing and verification of a signed structure through the bundles Signing and
 * Verifying, which refer to the body, its algorithm identifiers and the signature bits. Signing
 * runs in a fixed order: build the identifier, write it into the structure, digest or hand over
 * the body, then store the signature. Verification takes the signature octets, lets the key check
 * them against the body and translates the key's result into this unit's own codes, where 1 means
 * valid. Keys held in memory report failure by return value, while the key interfaces' overloads
 * raise exceptions.
 */
#include "signparts.h"

#include <new>
#include <stdexcept>

#include "ZirizException.h"
#include "algid.h"
#include "algmap.h"
#include "asnoids.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "keyiface.h"
#include "rsaparam.h"
#include "rsapukey.h"
#include "subpubki.h"

namespace signparts {

namespace {

// Being noreturn lets signDsa end in its default case without a return value.
[[noreturn]] void assertFailed(const char* expr, const char* unit, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in " + unit, line);
}

const unsigned char* octets(const std::vector<char>& v) { return reinterpret_cast<const unsigned char*>(v.data()); }

// Compares the object identifiers alone; differing parameters do not count. Without a copy in the
// body there is nothing to differ, so the answer is false.
bool copyDiffers(const Verifying& v) { return v.hasCopy() && !(v.bodyAlgorithm.algorithm == v.algorithm.algorithm); }

}  // namespace

// A hash for which digestOctets gives 0 yields an empty vector, which verifyDsa answers with -1.
std::vector<char> digestOf(const ASNobject& body, LvHashAlgo hash)
{
    std::vector<char> digest(digestOctets(hash));
    if (!digest.empty())
        body.computeDigest(hash, reinterpret_cast<unsigned char*>(digest.data()), static_cast<long>(digest.size()));
    return digest;
}

std::vector<char> digestOrThrow(const ASNobject& body, LvHashAlgo hash, const std::string& error)
{
    const unsigned int n = digestOctets(hash);
    std::vector<char> digest(n);
    int r = 0;
    if (n > 0)
        r = body.computeDigest(hash, reinterpret_cast<unsigned char*>(digest.data()), static_cast<long>(n));
    // A hash without a digest length leaves r at 0 and so fails here too, with "0" appended to the
    // error text.
    if (r != 1)
        throw std::runtime_error(error + std::to_string(r));
    return digest;
}

// ---------------------------------------------------------------------------
// Signing

void useAlgorithm(const Signing& s, const AlgorithmIdentifier& algo)
{
    // Must run before the body is digested: the body's copy is part of the signed octets, so
    // setting it afterwards would leave a signature over the previous identifier. A null
    // bodyAlgorithm means that the structure has no such copy.
    s.algorithm = algo;
    if (s.bodyAlgorithm != nullptr)
        *s.bodyAlgorithm = algo;
}

void storeSignature(const Signing& s, const std::vector<char>& sig)
{
    if (s.signature.build(sig.data(), static_cast<long>(sig.size()), 0) <= 0)
        throw std::bad_alloc();
}

// Common path of the two in-memory RSA schemes. keySign returns 0 for success, whereas this
// function returns 1. When signing fails, the identifier fields already hold the new algorithm.
int signRsaWith(const Signing& s, const AlgorithmIdentifier& algo, LvHashAlgo hash,
                const std::function<int(const std::vector<char>&, MemFile&)>& keySign)
{
    useAlgorithm(s, algo);
    const std::vector<char> digest = s.digest(hash);
    MemFile out;
    const int r = keySign(digest, out);
    if (r != 0)
        return rsaSignFailure(r);
    return s.signature.build(reinterpret_cast<const char*>(out.pBuf), static_cast<long>(out.len), 0) > 0 ? 1 : 0;
}

int signRsaPkcs(const Signing& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    // With null outputs the call asks just whether the hash has a PKCS #1 v1.5 mapping, so an
    // unsupported hash returns -1 before any field changes.
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, nullptr, nullptr))
        return -1;
    AlgorithmIdentifier algo;
    if (!algo.buildRsaPkcsV15SignAlgoId(hash))
        return 0;
    return signRsaWith(s, algo, hash, [&](const std::vector<char>& digest, MemFile& out) {
        return key.signRsaPkcs(octets(digest), static_cast<unsigned int>(digest.size()), hash, rbg, out);
    });
}

int signRsaPss(const Signing& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
               unsigned long saltLength)
{
    // The parameters written into the identifier and those given to the key below must be the
    // same, since a verifier takes the mask generation and salt length from the identifier.
    RsaPssParams params;
    if (!params.build(hash, mgf, mgfHash, saltLength, 1))
        return -1;
    AlgorithmIdentifier algo;
    if (!algo.build(OID_RSASSA_PSS, &params))
        return 0;
    return signRsaWith(s, algo, hash, [&](const std::vector<char>& digest, MemFile& out) {
        return signRsaPssDigest(key, digest, hash, rbg, out, mgf, mgfHash, saltLength);
    });
}

int signDsa(const Signing& s, DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    if (!digestToDsaSigAndDigOidAndLen(hash, nullptr, nullptr))
        return -3;
    AlgorithmIdentifier algo;
    if (!algo.buildDsaSignAlgoId(hash))
        return 0;
    useAlgorithm(s, algo);
    const std::vector<char> digest = s.digest(hash);
    DSASignature sig;
    // The key's 0 becomes 1 once the signature value is encoded into the bit string. Its result 3
    // shares -3 with the unsupported hash above.
    switch (key.dsaSign(octets(digest), static_cast<unsigned int>(digest.size()), hash, sig, rbg)) {
    case 0:
        return s.signature.build(sig) > 0 ? 1 : 0;
    case 2:
        return -1;
    case 3:
        return -3;
    case 5:
        return 0;
    case 6:
        return -2;
    default:
        assertFailed("0", s.unit, s.signDsaLine);
    }
}

int signEcdsa(const Signing& s, ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    if (domain == nullptr) {
        // Without a domain argument the key must bring its own. Absent parameters count as type 0;
        // types 0 and 3 are refused before the structure is touched.
        const int type = key.hasParameters ? key.parameters.inner.getType() : 0;
        if (type == 0 || type == 3)
            return -4;
    }
    AlgorithmIdentifier algo;
    if (!algo.buildEcdsaSignAlgoId(hash))
        return -1;
    useAlgorithm(s, algo);
    // The key receives the body itself rather than a digest and fills the signature field
    // directly, so the identifier has to be in the body by now.
    const int r = domain != nullptr ? key.createSignature(*domain, &s.body, hash, rbg, s.signature)
                                    : key.createSignature(&s.body, hash, rbg, s.signature);
    switch (r) {
    case -6:
        return -6;
    case -5:
    case -4:
        return -4;
    case -1:
        return -1;
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        // Results not listed above merge here, for example -2 or 2 both give -3.
        return -3;
    }
}

void signRsaPkcs(const Signing& s, const IRSAPrivateKey& key, LvHashAlgo hash, const char* noMemory)
{
    AlgorithmIdentifier algo;
    if (!algo.buildRsaPkcsV15SignAlgoId(hash))
        throw std::runtime_error(noMemory);
    useAlgorithm(s, algo);
    const std::vector<char> digest = s.digest(hash);
    storeSignature(s, key.signPkcs(hash, digest));
}

void signRsaPss(const Signing& s, const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf,
                unsigned long saltLength, const char* badParams, const char* noMemory)
{
    RsaPssParams params;
    // The message hash also serves as the mask generation hash, as signPss takes no separate one.
    if (!params.build(hash, mgf, hash, saltLength, 1))
        throw std::runtime_error(badParams);
    AlgorithmIdentifier algo;
    if (!algo.build(OID_RSASSA_PSS, &params))
        throw std::runtime_error(noMemory);
    useAlgorithm(s, algo);
    const std::vector<char> digest = s.digest(hash);
    storeSignature(s, key.signPss(hash, digest, mgf, saltLength));
}

void signEcdsa(const Signing& s, const IECDSAPrivateKey* key, LvHashAlgo hash, const char* badParams)
{
    AlgorithmIdentifier algo;
    // The null test comes first, and a missing key and an unsupported hash raise the same text.
    if (key == nullptr || !algo.buildEcdsaSignAlgoId(hash))
        throw std::runtime_error(badParams);
    useAlgorithm(s, algo);
    const std::vector<char> digest = s.digest(hash);
    storeSignature(s, key->sign(hash, digest));
}

// ---------------------------------------------------------------------------
// Verifying

int verify(const Verifying& v, SubPubKeyInfo& key)
{
    unsigned long n = 0;
    const unsigned char* sig = signatureOctets(v.signature, n);
    if (sig == nullptr)
        return -3;
    // The algorithm is taken from bodyAlgorithm. The codes are renumbered, so the key's -3 comes
    // out as -1 and its -1 as -2; a plain mismatch shares -3 with a missing signature.
    switch (key.verifySignature(v.bodyAlgorithm, v.body, sig, n)) {
    case -4:
        return -4;
    case -3:
        return -1;
    case -2:
        return 0;
    case -1:
        return -2;
    case 1:
        return 1;
    default:
        return -3;
    }
}

int verifyRsa(const Verifying& v, RSAPublicKey& key)
{
    if (copyDiffers(v))
        return -2;
    unsigned long n = 0;
    const unsigned char* sig = signatureOctets(v.signature, n);
    if (sig == nullptr)
        return -1;
    // The key reports success as 0, which becomes 1 here.
    switch (key.verifySignature(v.body, v.bodyAlgorithm, sig, static_cast<unsigned int>(n))) {
    case 0:
        return 1;
    case 2:
        return -4;
    case 4:
        return -3;
    default:
        return -1;
    }
}

// Expects the key's domain to be set already, which the two overloads below do before calling.
int verifyEcdsaWithKeyDomain(const Verifying& v, ECPublicKey& key)
{
    unsigned long n = 0;
    const unsigned char* sig = signatureOctets(v.signature, n);
    if (sig == nullptr)
        return -1;
    DSASignature value;
    const long d = value.readDer(sig, n);
    // Malformed DER counts as a failed signature, -1, while a stream or memory error gives 0, so
    // that a caller can tell the two apart.
    if (d <= 0)
        return (d == EASN_FILE || d == EASN_MEM) ? 0 : -1;
    switch (key.verifySignature(&v.body, v.algorithm.algorithm, value)) {
    case -4:
        return -4;
    case -3:
    case -2:
        return -2;
    case 1:
        return 1;
    default:
        return -1;
    }
}

int verifyEcdsa(const Verifying& v, ECPublicKey& key, const ECSpecifiedDomain& domain)
{
    if (copyDiffers(v))
        return -3;
    // The domain is set on the caller's own key object, not on a copy.
    if (!key.setKeyDomain(domain))
        return -4;
    return verifyEcdsaWithKeyDomain(v, key);
}

int verifyEcdsa(const Verifying& v, ECPublicKey& key, const ASNobjectId& namedCurve)
{
    if (copyDiffers(v))
        return -3;
    if (!key.setKeyDomain(namedCurve))
        return -4;
    return verifyEcdsaWithKeyDomain(v, key);
}

int verifyEcdsa(const Verifying& v, ECPublicKey& key, const ECDomainParameters& params)
{
    // Types 1 and 2 select the member that holds the domain; any other type has none to verify
    // with.
    switch (params.getType()) {
    case 1:
        return verifyEcdsa(v, key, params.specifiedDomain);
    case 2:
        return verifyEcdsa(v, key, params.namedCurve);
    default:
        return -2;
    }
}

int verifyDsa(const Verifying& v, DSAPublicKey& key, const DSAParameters& params)
{
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1;
    int digestLength = 0;
    // The hash follows from the outer identifier. The comparison after it ties that choice to the
    // signed copy, when the body has one.
    if (!dsaSigAndDigOidToDigestParameters(v.algorithm.algorithm, &digestLength, &hash))
        return -2;
    if (copyDiffers(v))
        return -3;
    const std::vector<char> digest = digestOf(v.body, hash);
    unsigned long n = 0;
    const unsigned char* sig = signatureOctets(v.signature, n);
    if (sig == nullptr || digest.empty())
        return -1;
    DSASignature value;
    if (value.readDer(sig, n) <= 0)
        return -1;
    const int r = key.dsaVerify(octets(digest), static_cast<unsigned int>(digest.size()), hash, params, value);
    switch (r) {
    case 0:
        return 1;
    case 1:
        return -1;
    case 2:
        return -4;
    case 3:
        return -2;
    default:
        // Results above 3 are unexpected and raise ZirizException, so 4 throws, while a negative
        // result such as -1 falls through to -1.
        if (r > 3)
            assertFailed("false", v.unit, v.verifyDsaLine);
        return -1;
    }
}

}  // namespace signparts
