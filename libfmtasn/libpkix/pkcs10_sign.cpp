// Signing and verifying the certification request: the signed data is the
// DER of certificationRequestInfo (its kept encoding when it was read so),
// hashed with the chosen hash. The module's build has none of this.
#ifndef SUITE_MODULE_BUILD

#define ASN_UNIT "libfmtasn/libpkix/certificationrequest"

#include <new>
#include <stdexcept>
#include <string>

#include "MemFile.h"
#include "algmap.h"
#include "asnassert.h"
#include "asnoids.h"
#include "pkcs10.h"
#include "rsaparam.h"
#include "signparts.h"

std::vector<char> CertificationRequest::createVectorDataToBeSigned(LvHashAlgo hash)
{
    const unsigned int n = signparts::digestOctets(hash);
    std::vector<char> digest(n);
    int r = 0;
    if (n > 0)
        r = certificationRequestInfo.computeDigest(hash, reinterpret_cast<unsigned char*>(digest.data()),
                                                   static_cast<long>(n));
    if (r != 1)
        throw std::runtime_error(
            "CertificationRequest::createVectorDataToBeSigned Nie udalo zapisac sie do wektora nr bledu:" +
            std::to_string(r));
    return digest;
}

void CertificationRequest::storeSignature(const std::vector<char>& sig)
{
    if (signature.build(sig.data(), static_cast<long>(sig.size()), 0) <= 0)
        throw std::bad_alloc();
}

// ---------------------------------------------------------------------------
// Keys behind the key interfaces

void CertificationRequest::signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    AlgorithmIdentifier algo;
    if (!algo.buildRsaPkcsV15SignAlgoId(hash))
        throw std::runtime_error("CertificationRequest::signRSAPkcs rsasign_no_memory");
    signatureAlgorithm = algo;
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    storeSignature(key.signPkcs(hash, digest));
}

void CertificationRequest::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo,
                                      unsigned long saltLength)
{
    RsaPssParams params;
    if (!params.build(hash, mgf, hash, saltLength, 1))
        throw std::runtime_error("CertificationRequest::signRSAPss Zle parametry");
    AlgorithmIdentifier algo;
    if (!algo.build(OID_RSASSA_PSS, &params))
        throw std::runtime_error("CertificationRequest::signRSAPss Za malo pamieci");
    signatureAlgorithm = algo;
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    storeSignature(key.signPss(hash, digest, mgf, saltLength));
}

void CertificationRequest::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    signRSAPss(key, hash, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

void CertificationRequest::signECDSA(const IECDSAPrivateKey* key, LvHashAlgo hash)
{
    AlgorithmIdentifier algo;
    if (key == nullptr || !algo.buildEcdsaSignAlgoId(hash))
        throw std::runtime_error("CertificationRequest::signECDSA Zle parametry");
    signatureAlgorithm = algo;
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    storeSignature(key->sign(hash, digest));
}

// ---------------------------------------------------------------------------
// Keys held in memory

int CertificationRequest::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, nullptr, nullptr))
        return -1;
    AlgorithmIdentifier algo;
    if (!algo.buildRsaPkcsV15SignAlgoId(hash))
        return 0;
    signatureAlgorithm = algo;
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    MemFile out;
    const int r = key.signRsaPkcs(reinterpret_cast<const unsigned char*>(digest.data()),
                                  static_cast<unsigned int>(digest.size()), hash, rbg, out);
    if (r != 0)
        return signparts::rsaSignFailure(r);
    return signature.build(reinterpret_cast<const char*>(out.pBuf), static_cast<long>(out.len), 0) > 0 ? 1 : 0;
}

int CertificationRequest::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf,
                                     LvHashAlgo mgfHash, unsigned long saltLength)
{
    RsaPssParams params;
    if (!params.build(hash, mgf, mgfHash, saltLength, 1))
        return -1;
    AlgorithmIdentifier algo;
    if (!algo.build(OID_RSASSA_PSS, &params))
        return 0;
    signatureAlgorithm = algo;
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    MemFile out;
    const int r = signparts::signRsaPssDigest(key, digest, hash, rbg, out, mgf, mgfHash, saltLength);
    if (r != 0)
        return signparts::rsaSignFailure(r);
    return signature.build(reinterpret_cast<const char*>(out.pBuf), static_cast<long>(out.len), 0) > 0 ? 1 : 0;
}

int CertificationRequest::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return SignRSAPss(key, hash, rbg, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

int CertificationRequest::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    if (!digestToDsaSigAndDigOidAndLen(hash, nullptr, nullptr))
        return -3;
    AlgorithmIdentifier algo;
    if (!algo.buildDsaSignAlgoId(hash))
        return 0;
    signatureAlgorithm = algo;
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    DSASignature sig;
    const int r = key.dsaSign(reinterpret_cast<const unsigned char*>(digest.data()),
                              static_cast<unsigned int>(digest.size()), hash, sig, rbg);
    switch (r) {
    case 0:
        return signature.build(sig) > 0 ? 1 : 0;
    case 2:
        return -1;
    case 3:
        return -3;
    case 5:
        return 0;
    case 6:
        return -2;
    default:
        ASN_ASSERT_AS(false, "0");
        return 0;
    }
}

int CertificationRequest::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    if (domain == nullptr) {
        const int type = key.hasParameters ? key.parameters.inner.getType() : 0;
        if (type != 1 && type != 2)
            return -4;
    }
    AlgorithmIdentifier algo;
    if (!algo.buildEcdsaSignAlgoId(hash))
        return -1;
    signatureAlgorithm = algo;
    const int r = domain != nullptr ? key.createSignature(*domain, &certificationRequestInfo, hash, rbg, signature)
                                    : key.createSignature(&certificationRequestInfo, hash, rbg, signature);
    switch (r) {
    case 1:
        return 1;
    case 0:
        return 0;
    case -1:
        return -1;
    case -4:
    case -5:
        return -4;
    case -6:
        return -6;
    default:
        return -3;
    }
}

// ---------------------------------------------------------------------------
// Verification

int CertificationRequest::verify(SubPubKeyInfo& key) const
{
    const long n = signature.getContentsLength();
    const unsigned char* m = reinterpret_cast<const unsigned char*>(signature.getMemory());
    if (n <= 1 || m == nullptr)
        return -1;
    // A well-formed signature has no unused bits; any other first octet is
    // left in place and fails the check.
    const unsigned char* sig = m[0] == 0 ? m + 1 : m;
    const unsigned long count = static_cast<unsigned long>(m[0] == 0 ? n - 1 : n);
    switch (key.verifySignature(signatureAlgorithm, certificationRequestInfo, sig, count)) {
    case 1:
        return 1;
    case 0:
        return -1;
    case -1:
        return -2;
    case -2:
        return 0;
    case -3:
        return -3;
    case -4:
        return -4;
    default:
        return -1;
    }
}

int CertificationRequest::autoVerify() { return verify(certificationRequestInfo.subjectPKInfo); }

int CertificationRequest::verifyRSA(RSAPublicKey& key) const
{
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(signature, n);
    if (sig == nullptr)
        return -1;
    switch (key.verifySignature(certificationRequestInfo, signatureAlgorithm, sig, static_cast<unsigned int>(n))) {
    case 0:
        return 1;
    case 1:
        return -1;
    case 2:
        return -4;
    case 3:
        return -1;
    case 4:
        return -3;
    default:
        return -1;
    }
}

int CertificationRequest::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    LvHashAlgo hash;
    int digestLength = 0;
    if (!dsaSigAndDigOidToDigestParameters(signatureAlgorithm.algorithm, &digestLength, &hash))
        return -2;
    const unsigned int dLen = signparts::digestOctets(hash);
    if (dLen == 0)
        return -2;
    std::vector<unsigned char> digest(dLen);
    certificationRequestInfo.computeDigest(hash, digest.data(), static_cast<long>(dLen));
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(signature, n);
    if (sig == nullptr)
        return -1;
    DSASignature value;
    if (signparts::decodeDsaSignature(sig, n, value, static_cast<unsigned char>(getFlags() & 0xFF)) <= 0)
        return -1;
    switch (key.dsaVerify(digest.data(), dLen, hash, params, value)) {
    case 0:
        return 1;
    case 1:
        return -1;
    case 2:
        return -3;
    case 3:
        return -2;
    default:
        ASN_ASSERT_AS(false, "false");
        return -1;
    }
}

int CertificationRequest::verifyECDSAWithKeyDomain(ECPublicKey& key) const
{
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(signature, n);
    if (sig == nullptr)
        return -1;
    DSASignature value;
    const long d = signparts::decodeDsaSignature(sig, n, value, static_cast<unsigned char>(getFlags() & 0xFF));
    if (d <= 0)
        return (d == EASN_FILE || d == EASN_MEM) ? 0 : -1;
    switch (key.verifySignature(&certificationRequestInfo, signatureAlgorithm.algorithm, value)) {
    case 1:
        return 1;
    case -2:
    case -3:
        return -2;
    case -4:
        return -4;
    default:
        return -1;
    }
}

int CertificationRequest::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    if (!key.setKeyDomain(domain))
        return -4;
    return verifyECDSAWithKeyDomain(key);
}

int CertificationRequest::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    if (!key.setKeyDomain(namedCurve))
        return -4;
    return verifyECDSAWithKeyDomain(key);
}

int CertificationRequest::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    switch (params.getType()) {
    case 1:
        return verifyECDSA(key, params.specifiedDomain);
    case 2:
        return verifyECDSA(key, params.namedCurve);
    default:
        return -2;
    }
}

#endif
