// Signature checks with public keys taken from certificates: RSA PKCS#1 v1.5,
// RSA-PSS, DSA and ECDSA over a digest. No key of the user and no device is
// involved; the results are the key manager's codes.
#include "algid.h"
#include "algmap.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"

namespace {

bool badArgs(const void* key, const unsigned char* sig, int sigLen, const unsigned char* digest, int digestLen)
{
    return key == nullptr || sig == nullptr || sigLen <= 0 || digest == nullptr || digestLen <= 0;
}

// The crypto layer's answer of an RSA verification: 2 is a key that cannot
// be used; every other failure (bad signature, wrong lengths) does not verify.
int rsaResult(int rc)
{
    if (rc == 0)
        return EKM_OK;
    return rc == 2 ? static_cast<int>(EKM_KEY_REFUSED) : static_cast<int>(EKM_SIG_INVALID);
}

}  // namespace

int KeyManager::verifySignatureRsa(RSAPublicKey* key, const unsigned char* sig, int sigLen,
                                   const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo)
{
    if (badArgs(key, sig, sigLen, digest, digestLen))
        return EKM_BAD_ARGS;
    return rsaResult(key->verifySignatureDigestPkcsV15(digest, static_cast<unsigned>(digestLen), hashAlgo, sig,
                                                       static_cast<unsigned>(sigLen)));
}

int KeyManager::verifySignatureRsaPss(RSAPublicKey* key, const unsigned char* sig, int sigLen,
                                      const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo,
                                      LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned saltLen)
{
    if (badArgs(key, sig, sigLen, digest, digestLen))
        return EKM_BAD_ARGS;
    return rsaResult(key->verifySignatureDigestPkcsPss(digest, static_cast<unsigned>(digestLen), hashAlgo, sig,
                                                       static_cast<unsigned>(sigLen), mgf, mgfHash,
                                                       static_cast<long>(saltLen)));
}

int KeyManager::verifySignatureRsaPss(RSAPublicKey* key, const unsigned char* sig, int sigLen,
                                      const unsigned char* digest, int digestLen, const AlgorithmIdentifier& sigAlgo)
{
    if (!(sigAlgo.algorithm == OID_RSASSA_PSS))
        return EKM_NOT_PSS;
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    LvHashAlgo mgfHash = static_cast<LvHashAlgo>(0);
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    unsigned long saltLen = 0;
    unsigned long trailer = 0;
    bool present = false;
    if (!rsaPssAlgoIdToSignatureParams(sigAlgo, &hash, &saltLen, &mgf, &mgfHash, &trailer, &present))
        return EKM_KEY_REFUSED;
    // The salt length travels as an INTEGER; one that cannot be a salt of any
    // key is refused before it reaches the arithmetic.
    if (saltLen > 16384 / 8)
        return EKM_KEY_REFUSED;
    return verifySignatureRsaPss(key, sig, sigLen, digest, digestLen, hash, mgf, mgfHash,
                                 static_cast<unsigned>(saltLen));
}

int KeyManager::verifySignatureDsa(DSAPublicKey* key, DSAParameters* params, const unsigned char* sig, int sigLen,
                                   const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo)
{
    if (params == nullptr || badArgs(key, sig, sigLen, digest, digestLen))
        return EKM_BAD_ARGS;
    // Only the one DER form of the value counts.
    DSASignature value;
    if (value.readDer(sig, static_cast<unsigned long>(sigLen)) != 1)
        return EKM_SIG_INVALID;
    const int rc = key->dsaVerify(digest, static_cast<unsigned>(digestLen), hashAlgo, *params, value);
    return rc == 0 ? static_cast<int>(EKM_OK) : static_cast<int>(EKM_SIG_INVALID);
}

int KeyManager::verifySignatureECdsa(ECPublicKey* key, const unsigned char* sig, int sigLen,
                                     const unsigned char* digest, int digestLen, LvHashAlgo hashAlgo)
{
    if (badArgs(key, sig, sigLen, digest, digestLen))
        return EKM_BAD_ARGS;
    // Only the one DER form of the value counts.
    DSASignature value;
    if (value.readDer(sig, static_cast<unsigned long>(sigLen)) != 1)
        return EKM_SIG_INVALID;
    const int rc = key->verifySignatureDigest(digest, digestLen, hashAlgo, value);
    return rc == 1 ? static_cast<int>(EKM_OK) : static_cast<int>(EKM_SIG_INVALID);
}
