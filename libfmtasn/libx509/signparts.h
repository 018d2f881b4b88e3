// Steps shared by the signed objects (certificate, revocation list,
// certification request, OCSP request and response): the RSA key objects'
// results, PSS signing of a digest with any salt length, access to the
// signature octets of a BIT STRING, and the signing and verifying families
// with keys held in memory and with key interfaces. Each object describes
// itself once (Signing, Verifying) and its members call these.
#ifndef LIBX509_SIGNPARTS_H
#define LIBX509_SIGNPARTS_H

#include <functional>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvMgf.h"
#include "MemFile.h"
#include "asnbitst.h"
#include "dsapukey.h"
#include "rsaprkey.h"

class AlgorithmIdentifier;
class ASNobjectId;
class DSAParameters;
class DSAPrivateKey;
class DSAPublicKey;
class ECDomainParameters;
class ECPrivateKey;
class ECPublicKey;
class ECSpecifiedDomain;
class IECDSAPrivateKey;
class IRSAPrivateKey;
class LvRbg;
class RSAPublicKey;
class SubPubKeyInfo;

namespace signparts {

// Digest octets of a hash; 0 for a hash the crypto library does not know.
inline unsigned int digestOctets(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

// A failed RSA key-object signing call (any result but 0) as a signing
// result: digest length -1, output 0, random generator exhausted -6, else -3.
inline int rsaSignFailure(int keyResult)
{
    switch (keyResult) {
    case 3:
        return -1;
    case 5:
        return 0;
    case 6:
        return -6;
    default:
        return -3;
    }
}

// RSASSA-PSS signature of `digest` into `out`: the key object's result (0
// signed). The key's PSS call reads a zero salt length as "the digest
// length", so an empty salt is encoded here and signed as a raw block; a salt
// length the key cannot take gives 3, as a wrong digest would.
inline int signRsaPssDigest(RSAPrivateKey& key, const std::vector<char>& digest, LvHashAlgo hash, LvRbg& rbg,
                            MemFile& out, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned long saltLength)
{
    const unsigned char* d = reinterpret_cast<const unsigned char*>(digest.data());
    const unsigned int dLen = static_cast<unsigned int>(digest.size());
    if (saltLength == 0) {
        MemFile em;
        const int r = RSAPrivateKey::encodeRsaPssDigest(static_cast<unsigned int>(key.keyBits()), d, dLen, em, &rbg,
                                                        hash, mgf, mgfHash, 0);
        return r != 0 ? r : key.signRsaRaw(em.pBuf, static_cast<unsigned int>(em.len), rbg, out);
    }
    if (saltLength > 0xFFFFFFFFUL)
        return 3;
    return key.signRsaPss(d, dLen, hash, rbg, out, mgf, mgfHash, static_cast<unsigned int>(saltLength));
}

// The signature octets after the unused-bits octet; null (count 0) when there
// are none.
inline const unsigned char* signatureOctets(const ASNbitstr& bits, unsigned long& count)
{
    count = 0;
    const long n = bits.getContentsLength();
    const char* m = bits.getMemory();
    if (n <= 1 || m == nullptr)
        return nullptr;
    count = static_cast<unsigned long>(n - 1);
    return reinterpret_cast<const unsigned char*>(m + 1);
}

// ---------------------------------------------------------------------------
// Signing

// The digest of `body` with `hash`; empty for a hash the crypto library does
// not know, and the body's digest result is not looked at.
std::vector<char> digestOf(const ASNobject& body, LvHashAlgo hash);
// The same, raising std::runtime_error(error + the digest result) when the
// digest fails (also for an unknown hash, result 0).
std::vector<char> digestOrThrow(const ASNobject& body, LvHashAlgo hash, const std::string& error);

// One object as the signers see it.
struct Signing {
    const ASNobject& body;               // the signed data
    AlgorithmIdentifier& algorithm;      // the signature algorithm identifier
    AlgorithmIdentifier* bodyAlgorithm;  // its copy inside the body, set alike; null for none
    ASNbitstr& signature;
    std::function<std::vector<char>(LvHashAlgo)> digest;  // the digest to sign
    const char* unit;                    // named by the assertion of signDsa
    int signDsaLine;
};

// Records a built algorithm identifier in the object (and its body's copy).
void useAlgorithm(const Signing& s, const AlgorithmIdentifier& algo);
// Stores the octets as the signature; std::bad_alloc when that fails.
void storeSignature(const Signing& s, const std::vector<char>& sig);

// Records `algo`, signs the digest with `keySign(digest, out)` (an RSA key
// object's result) and stores `out`: 1, or the mapped key result.
int signRsaWith(const Signing& s, const AlgorithmIdentifier& algo, LvHashAlgo hash,
                const std::function<int(const std::vector<char>&, MemFile&)>& keySign);

// Keys held in memory: 1 signed, else the results of the certificate's signers.
int signRsaPkcs(const Signing& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
int signRsaPss(const Signing& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
               unsigned long saltLength);
int signDsa(const Signing& s, DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
int signEcdsa(const Signing& s, ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

// Key interfaces: failures raise std::runtime_error with the object's texts.
void signRsaPkcs(const Signing& s, const IRSAPrivateKey& key, LvHashAlgo hash, const char* noMemory);
void signRsaPss(const Signing& s, const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf,
                unsigned long saltLength, const char* badParams, const char* noMemory);
void signEcdsa(const Signing& s, const IECDSAPrivateKey* key, LvHashAlgo hash, const char* badParams);

// ---------------------------------------------------------------------------
// Verifying

// One object as the verifiers see it.
struct Verifying {
    const ASNobject& body;
    const AlgorithmIdentifier& algorithm;      // the signature algorithm identifier
    const AlgorithmIdentifier& bodyAlgorithm;  // its copy in the body; `algorithm` itself where there is none
    const ASNbitstr& signature;                // a DSA/ECDSA value in it must be DER
    const char* unit;                          // named by the assertion of verifyDsa
    int verifyDsaLine;

    // Whether the body carries a copy that must name the same algorithm.
    bool hasCopy() const { return &bodyAlgorithm != &algorithm; }
};

// With the body's identifier: 1, -1 key does not fit, 0 signature value
// unreadable, -2 other failure, -3 no match or no signature, -4 unknown algorithm.
int verify(const Verifying& v, SubPubKeyInfo& key);
int verifyRsa(const Verifying& v, RSAPublicKey& key);
int verifyEcdsaWithKeyDomain(const Verifying& v, ECPublicKey& key);
int verifyEcdsa(const Verifying& v, ECPublicKey& key, const ECSpecifiedDomain& domain);
int verifyEcdsa(const Verifying& v, ECPublicKey& key, const ASNobjectId& namedCurve);
int verifyEcdsa(const Verifying& v, ECPublicKey& key, const ECDomainParameters& params);
int verifyDsa(const Verifying& v, DSAPublicKey& key, const DSAParameters& params);

}  // namespace signparts

#endif
