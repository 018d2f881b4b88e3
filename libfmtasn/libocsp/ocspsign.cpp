// Signing and verifying an OCSP body: the digest is taken over the body as it
// is held (its kept octets when it was read keeping them, else its DER).
#include "ocspsign.h"

#include <string>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "rsaparam.h"
#include "rsaprkey.h"
#include "rsapukey.h"
#include "signparts.h"
#include "subpubki.h"

namespace ocspsign {

namespace {

[[noreturn]] void assertFailed(const char* expr, const char* unit, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in " + unit, line);
}

// The body's digest with `hash`; empty for a hash the crypto library does not know.
std::vector<unsigned char> digestOf(const ASNobject& body, LvHashAlgo hash)
{
    std::vector<unsigned char> digest(signparts::digestOctets(hash));
    if (!digest.empty())
        body.computeDigest(hash, digest.data(), static_cast<long>(digest.size()));
    return digest;
}

int storeRsaSignature(int keyResult, const MemFile& out, ASNbitstr& signature)
{
    if (keyResult != 0)
        return signparts::rsaSignFailure(keyResult);
    return signature.build(reinterpret_cast<const char*>(out.pBuf), static_cast<long>(out.len), 0) > 0 ? 1 : 0;
}

int verifyEcdsaWithKeyDomain(const Verified& v, ECPublicKey& key)
{
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(v.signature, n);
    if (sig == nullptr)
        return -1;
    DSASignature value;
    const long d = signparts::decodeDsaSignature(sig, n, value);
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

}  // namespace

int signRSAPkcs(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, nullptr, nullptr))
        return -1;
    if (!s.algorithm.buildRsaPkcsV15SignAlgoId(hash))
        return 0;
    const std::vector<unsigned char> digest = digestOf(s.body, hash);
    MemFile out;
    const int r = key.signRsaPkcs(digest.data(), static_cast<unsigned int>(digest.size()), hash, rbg, out);
    return storeRsaSignature(r, out, s.signature);
}

int signRSAPss(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf,
               LvHashAlgo mgfHash, unsigned long saltLength)
{
    RsaPssParams params;
    if (!params.build(hash, mgf, mgfHash, saltLength, 1))
        return -1;
    if (!s.algorithm.build(OID_RSASSA_PSS, &params))
        return 0;
    const std::vector<unsigned char> d = digestOf(s.body, hash);
    const std::vector<char> digest(d.begin(), d.end());
    MemFile out;
    const int r = signparts::signRsaPssDigest(key, digest, hash, rbg, out, mgf, mgfHash, saltLength);
    return storeRsaSignature(r, out, s.signature);
}

int signRSAPss(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signRSAPss(s, key, hash, rbg, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

int signDSA(const Signed& s, DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    if (!digestToDsaSigAndDigOidAndLen(hash, nullptr, nullptr))
        return -3;
    if (!s.algorithm.buildDsaSignAlgoId(hash))
        return 0;
    const std::vector<unsigned char> digest = digestOf(s.body, hash);
    DSASignature sig;
    switch (key.dsaSign(digest.data(), static_cast<unsigned int>(digest.size()), hash, sig, rbg)) {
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

int signECDSA(const Signed& s, ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    if (domain == nullptr) {
        const int type = key.hasParameters ? key.parameters.inner.getType() : 0;
        if (type == 0 || type == 3)
            return -4;
    }
    if (!s.algorithm.buildEcdsaSignAlgoId(hash))
        return -1;
    const int r = domain != nullptr ? key.createSignature(*domain, &s.body, hash, rbg, s.signature)
                                    : key.createSignature(&s.body, hash, rbg, s.signature);
    switch (r) {
    case -6:
        return -6;
    case -5:
    case -4:
        return -4;
    case -3:
    case -2:
        return -3;
    case -1:
        return -1;
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        return -3;
    }
}

int verify(const Verified& v, SubPubKeyInfo& key)
{
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(v.signature, n);
    if (sig == nullptr)
        return -3;
    switch (key.verifySignature(v.algorithm, v.body, sig, n)) {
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

int verifyRSA(const Verified& v, RSAPublicKey& key)
{
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(v.signature, n);
    if (sig == nullptr)
        return -1;
    switch (key.verifySignature(v.body, v.algorithm, sig, static_cast<unsigned int>(n))) {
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

int verifyECDSA(const Verified& v, ECPublicKey& key, const ECSpecifiedDomain& domain)
{
    if (!key.setKeyDomain(domain))
        return -4;
    return verifyEcdsaWithKeyDomain(v, key);
}

int verifyECDSA(const Verified& v, ECPublicKey& key, const ASNobjectId& namedCurve)
{
    if (!key.setKeyDomain(namedCurve))
        return -4;
    return verifyEcdsaWithKeyDomain(v, key);
}

int verifyECDSA(const Verified& v, ECPublicKey& key, const ECDomainParameters& params)
{
    switch (params.getType()) {
    case 1:
        return verifyECDSA(v, key, params.specifiedDomain);
    case 2:
        return verifyECDSA(v, key, params.namedCurve);
    default:
        return -2;
    }
}

int verifyDSA(const Verified& v, DSAPublicKey& key, const DSAParameters& params)
{
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1;
    int digestLength = 0;
    if (!dsaSigAndDigOidToDigestParameters(v.algorithm.algorithm, &digestLength, &hash))
        return -2;
    const std::vector<unsigned char> digest = digestOf(v.body, hash);
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(v.signature, n);
    if (sig == nullptr || digest.empty())
        return -1;
    DSASignature value;
    if (signparts::decodeDsaSignature(sig, n, value) <= 0)
        return -1;
    const int r = key.dsaVerify(digest.data(), static_cast<unsigned int>(digest.size()), hash, params, value);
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
        if (r > 3)
            assertFailed("false", v.unit, v.verifyDsaLine);
        return -1;
    }
}

}  // namespace ocspsign
