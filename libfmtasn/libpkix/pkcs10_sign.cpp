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

namespace {

// Both helpers below hand this name to the shared signparts code, so signing and verifying report
// the same unit.
const char kUnit[] = ASN_UNIT;

// Only signatureAlgorithm is set (the body has no copy); every digest comes
// from createVectorDataToBeSigned.
signparts::Signing signingOf(CertificationRequest& r)
{
    // The lambda holds the request by reference, so the result must not outlive it. Each caller
    // here uses it as a temporary within one call.
    return {r.certificationRequestInfo,
            r.signatureAlgorithm,
            nullptr,
            r.signature,
            [&r](LvHashAlgo hash) { return r.createVectorDataToBeSigned(hash); },
            kUnit,
            150};
}

// A DSA or ECDSA value must be the DER that fills the signature octets.
signparts::Verifying verifyingOf(const CertificationRequest& r)
{
    // The identifier is passed twice because a request has one algorithm field, where a
    // certificate has an inner and an outer one.
    return {r.certificationRequestInfo, r.signatureAlgorithm, r.signatureAlgorithm, r.signature, kUnit, 268};
}

}  // namespace

std::vector<char> CertificationRequest::createVectorDataToBeSigned(LvHashAlgo hash)
{
    // On failure the result code follows this text in the exception message: hash 0 gives a
    // message ending in ":0".
    return signparts::digestOrThrow(certificationRequestInfo, hash,
                                    "CertificationRequest::createVectorDataToBeSigned Nie udalo zapisac sie do wektora nr bledu:");
}

// ---------------------------------------------------------------------------
// Keys behind the key interfaces

void CertificationRequest::signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    signparts::signRsaPkcs(signingOf(*this), key, hash, "CertificationRequest::signRSAPkcs rsasign_no_memory");
}

void CertificationRequest::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo,
                                      unsigned long saltLength)
{
    signparts::signRsaPss(signingOf(*this), key, hash, mgf, saltLength, "CertificationRequest::signRSAPss Zle parametry",
                          "CertificationRequest::signRSAPss Za malo pamieci");
}

void CertificationRequest::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    // The salt is as long as the digest, for example 64 octets with SHA-512.
    signRSAPss(key, hash, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

void CertificationRequest::signECDSA(const IECDSAPrivateKey* key, LvHashAlgo hash)
{
    // A null key, like a hash without an ECDSA identifier such as MD5, ends in std::runtime_error
    // with this text.
    signparts::signEcdsa(signingOf(*this), key, hash, "CertificationRequest::signECDSA Zle parametry");
}

// ---------------------------------------------------------------------------
// Keys held in memory

int CertificationRequest::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signRsaPkcs(signingOf(*this), key, hash, rbg);
}

int CertificationRequest::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf,
                                     LvHashAlgo mgfHash, unsigned long saltLength)
{
    return signparts::signRsaPss(signingOf(*this), key, hash, rbg, mgf, mgfHash, saltLength);
}

int CertificationRequest::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return SignRSAPss(key, hash, rbg, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

int CertificationRequest::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signDsa(signingOf(*this), key, hash, rbg);
}

int CertificationRequest::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    return signparts::signEcdsa(signingOf(*this), key, domain, hash, rbg);
}

// ---------------------------------------------------------------------------
// Verification

int CertificationRequest::verify(SubPubKeyInfo& key) const
{
    // The contents of a BIT STRING start with the octet that counts unused bits, so a length of 1
    // means there are no signature octets.
    const long n = signature.getContentsLength();
    const unsigned char* m = reinterpret_cast<const unsigned char*>(signature.getMemory());
    if (n <= 1 || m == nullptr)
        return -1;
    // A well-formed signature has no unused bits; any other first octet is
    // left in place and fails the check.
    const unsigned char* sig = m[0] == 0 ? m + 1 : m;
    // An RSA-2048 signature has 257 contents octets: with a first octet of 0 the key gets the 256
    // after it, with a first octet of 1 it gets all 257.
    const unsigned long count = static_cast<unsigned long>(m[0] == 0 ? n - 1 : n);
    // The key's results are renumbered, not passed on: its 0 (wrong signature) becomes -1, -1
    // becomes -2 and -2 becomes 0. A result not listed counts as invalid.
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

// This shows that the requester holds the private key for the enclosed public key. It does not
// show that the subject name is theirs.
int CertificationRequest::autoVerify() { return verify(certificationRequestInfo.subjectPKInfo); }

int CertificationRequest::verifyRSA(RSAPublicKey& key) const { return signparts::verifyRsa(verifyingOf(*this), key); }

int CertificationRequest::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    LvHashAlgo hash;
    int digestLength = 0;
    // The hash to recompute comes from the identifier. It has no value until the lookup succeeds,
    // so this return must stay ahead of its first use.
    if (!dsaSigAndDigOidToDigestParameters(signatureAlgorithm.algorithm, &digestLength, &hash))
        return -2;
    const unsigned int dLen = signparts::digestOctets(hash);
    // A hash of unknown length stops here, before an empty buffer is handed to the digest.
    if (dLen == 0)
        return -2;
    std::vector<unsigned char> digest(dLen);
    certificationRequestInfo.computeDigest(hash, digest.data(), static_cast<long>(dLen));
    unsigned long n = 0;
    const unsigned char* sig = signparts::signatureOctets(signature, n);
    // Null means that the BIT STRING carries no signature octets.
    if (sig == nullptr)
        return -1;
    DSASignature value;
    // Octets that do not decode as the two numbers get the same answer as a wrong signature.
    if (value.readDer(sig, n) <= 0)
        return -1;
    // Here 0 is the key's success value, so its result must not be returned directly: 0 becomes 1,
    // 1 becomes -1, 2 becomes -3 and 3 becomes -2.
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

int CertificationRequest::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, domain);
}

int CertificationRequest::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, namedCurve);
}

int CertificationRequest::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, params);
}

#endif
