// Signing and verifying the certificate revocation list: the signed data is
// the DER of tbsCertList, hashed with the chosen hash.
#define ASN_UNIT "libfmtasn/libx509/sgncrl"

#include <new>
#include <stdexcept>
#include <string>

#include "LvException.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "algmap.h"
#include "asnassert.h"
#include "asnoids.h"
#include "crl.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "keyiface.h"
#include "rsaparam.h"
#include "rsaprkey.h"
#include "rsapukey.h"
#include "signcert.h"
#include "subpubki.h"

namespace {

// Digest octets of a hash, 0 for an unknown one.
unsigned int hashOctets(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

// The key's result of an RSA signature into `out`, mapped to the signing
// result; the signature is stored on success.
int finishRsaSignature(int keyResult, MemFile& out, ASNbitstr& signatureValue)
{
    switch (keyResult) {
    case 0: {
        const long n = static_cast<long>(out.length());
        return signatureValue.build(reinterpret_cast<const char*>(out.pBuf), n, 0) == 1 ? 1 : 0;
    }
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

// The signature octets after the unused-bits octet; false when there are none.
bool signatureOctets(const ASNbitstr& bits, const unsigned char** data, unsigned long* length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bits.getMemory());
    const long n = bits.getContentsLength();
    if (p == nullptr || n <= 1)
        return false;
    *data = p + 1;
    *length = static_cast<unsigned long>(n - 1);
    return true;
}

}  // namespace

std::vector<char> SignedCertRevList::createVectorDataToBeSigned(LvHashAlgo hash)
{
    const unsigned int n = hashOctets(hash);
    std::vector<char> digest(n);
    int r = 0;
    if (n > 0)
        r = tbsCertList.computeDigest(hash, reinterpret_cast<unsigned char*>(digest.data()), static_cast<long>(n));
    if (r != 1)
        throw std::runtime_error(
            "SignedCertRevList::createVectorDataToBeSigned Nie udalo zapisac sie do wektora. Numer bledu: " +
            std::to_string(r));
    return digest;
}

void SignedCertRevList::storeSignature(const std::vector<char>& sig)
{
    if (signatureValue.build(sig.data(), static_cast<long>(sig.size()), 0) != 1)
        throw std::bad_alloc();
}

// ---------------------------------------------------------------- key objects

int SignedCertRevList::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    ASNobjectId oid;
    int digestLength = 0;
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, &oid, &digestLength))
        return -1;
    if (!signatureAlgorithm.buildRsaPkcsV15SignAlgoId(hash))
        return 0;
    tbsCertList.signature = signatureAlgorithm;
    std::vector<unsigned char> digest(static_cast<std::size_t>(digestLength));
    tbsCertList.computeDigest(hash, digest.data(), digestLength);
    MemFile out;
    const int r = key.signRsaPkcs(digest.data(), static_cast<unsigned int>(digestLength), hash, rbg, out);
    return finishRsaSignature(r, out, signatureValue);
}

int SignedCertRevList::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                  unsigned long saltLength)
{
    RsaPssParams params;
    if (!params.build(hash, mgf, mgfHash, saltLength, 1))
        return -1;
    if (!signatureAlgorithm.build(OID_RSASSA_PSS, &params))
        return 0;
    tbsCertList.signature = signatureAlgorithm;
    const unsigned int n = hashOctets(hash);
    if (n == 0)
        return -1;
    std::vector<unsigned char> digest(n);
    tbsCertList.computeDigest(hash, digest.data(), static_cast<long>(n));
    MemFile out;
    const int r = key.signRsaPss(digest.data(), n, hash, rbg, out, mgf, mgfHash, static_cast<unsigned int>(saltLength));
    return finishRsaSignature(r, out, signatureValue);
}

int SignedCertRevList::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return SignRSAPss(key, hash, rbg, LV_MGF_ALGO_MGF1, hash, hashOctets(hash));
}

int SignedCertRevList::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    ASNobjectId oid;
    int digestLength = 0;
    if (!digestToDsaSigAndDigOidAndLen(hash, &oid, &digestLength))
        return -3;
    if (!signatureAlgorithm.buildDsaSignAlgoId(hash))
        return 0;
    // The whole identifier: the inner and outer identifiers must be equal.
    tbsCertList.signature = signatureAlgorithm;
    std::vector<unsigned char> digest(static_cast<std::size_t>(digestLength));
    tbsCertList.computeDigest(hash, digest.data(), digestLength);
    DSASignature sig;
    const int r = key.dsaSign(digest.data(), static_cast<unsigned int>(digestLength), hash, sig, rbg);
    switch (r) {
    case 0:
        return signatureValue.build(sig) == 1 ? 1 : 0;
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
    }
    return 0;
}

int SignedCertRevList::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    if (domain == nullptr) {
        const int type = key.hasParameters ? key.parameters.inner.getType() : 0;
        if (type == 0 || type == 3)
            return -4;
    }
    if (!signatureAlgorithm.buildEcdsaSignAlgoId(hash))
        return -1;
    tbsCertList.signature = signatureAlgorithm;
    const int r = domain != nullptr ? key.createSignature(*domain, &tbsCertList, hash, rbg, signatureValue)
                                    : key.createSignature(&tbsCertList, hash, rbg, signatureValue);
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

// ---------------------------------------------------------------- key interfaces

void SignedCertRevList::signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    if (!signatureAlgorithm.buildRsaPkcsV15SignAlgoId(hash))
        throw std::runtime_error("SignedCertRevList::signRSAPkcs Brak pamieci");
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    storeSignature(key.signPkcs(hash, digest));
}

void SignedCertRevList::signECDSA(const IECDSAPrivateKey& key, LvHashAlgo hash)
{
    if (!signatureAlgorithm.buildEcdsaSignAlgoId(hash))
        throw std::runtime_error("SignedCertRevList::signECDSA Zle parametry");
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    storeSignature(key.sign(hash, digest));
}

void SignedCertRevList::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, unsigned long saltLength)
{
    RsaPssParams params;
    if (!params.build(hash, mgf, hash, saltLength, 1))
        throw std::runtime_error("SignedCertRevList::signRSAPss Zle parametry");
    if (!signatureAlgorithm.build(OID_RSASSA_PSS, &params))
        throw std::runtime_error("SignedCertRevList::signRSAPss Brak pamieci");
    const std::vector<char> digest = createVectorDataToBeSigned(hash);
    storeSignature(key.signPss(hash, digest, mgf, saltLength));
}

void SignedCertRevList::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    signRSAPss(key, hash, LV_MGF_ALGO_MGF1, hashOctets(hash));
}

// ---------------------------------------------------------------- verifying

int SignedCertRevList::verify(SubPubKeyInfo& key) const
{
    const unsigned char* sig = nullptr;
    unsigned long sigLen = 0;
    if (!signatureOctets(signatureValue, &sig, &sigLen))
        return -3;
    const int r = key.verifySignature(tbsCertList.signature, tbsCertList, sig, sigLen);
    switch (r) {
    case -4:
        return -4;
    case -3:
        return -1;
    case -2:
        return 0;
    case -1:
        return -2;
    case 0:
        return -3;
    case 1:
        return 1;
    default:
        return -3;
    }
}

int SignedCertRevList::verify(SignedCertificate& issuer) const
{
    return verify(issuer.tbsCertificate.subjectPublicKeyInfo);
}

int SignedCertRevList::verifyRSA(RSAPublicKey& key) const
{
    if (!(tbsCertList.signature.algorithm == signatureAlgorithm.algorithm))
        return -2;
    const unsigned char* sig = nullptr;
    unsigned long sigLen = 0;
    if (!signatureOctets(signatureValue, &sig, &sigLen))
        return -1;
    const int r = key.verifySignature(tbsCertList, tbsCertList.signature, sig, static_cast<unsigned int>(sigLen));
    switch (r) {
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

int SignedCertRevList::verifyECDSAWithKeyDomain(ECPublicKey& key) const
{
    const unsigned char* sig = nullptr;
    unsigned long sigLen = 0;
    if (!signatureOctets(signatureValue, &sig, &sigLen))
        return -1;
    DSASignature rs;
    const long dr = rs.readFromBuff(reinterpret_cast<const char*>(sig), static_cast<long>(sigLen), 0);
    if (dr == EASN_FILE || dr == EASN_MEM)
        return 0;
    if (dr <= 0)
        return -1;
    const int r = key.verifySignature(&tbsCertList, signatureAlgorithm.algorithm, rs);
    switch (r) {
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

int SignedCertRevList::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    if (!(tbsCertList.signature.algorithm == signatureAlgorithm.algorithm))
        return -3;
    if (!key.setKeyDomain(domain))
        return -4;
    return verifyECDSAWithKeyDomain(key);
}

int SignedCertRevList::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    if (!(tbsCertList.signature.algorithm == signatureAlgorithm.algorithm))
        return -3;
    if (!key.setKeyDomain(namedCurve))
        return -4;
    return verifyECDSAWithKeyDomain(key);
}

int SignedCertRevList::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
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

int SignedCertRevList::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    int digestLength = 0;
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1;
    if (!dsaSigAndDigOidToDigestParameters(signatureAlgorithm.algorithm, &digestLength, &hash))
        return -2;
    if (!(tbsCertList.signature.algorithm == signatureAlgorithm.algorithm))
        return -3;
    std::vector<unsigned char> digest(static_cast<std::size_t>(digestLength));
    tbsCertList.computeDigest(hash, digest.data(), digestLength);
    const unsigned char* sig = nullptr;
    unsigned long sigLen = 0;
    if (!signatureOctets(signatureValue, &sig, &sigLen))
        return -1;
    DSASignature rs;
    if (rs.readFromBuff(reinterpret_cast<const char*>(sig), static_cast<long>(sigLen), 0) <= 0)
        return -1;
    const int r = key.dsaVerify(digest.data(), static_cast<unsigned int>(digestLength), hash, params, rs);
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
        ASN_ASSERT_AS(r < 0, "false");
        return -1;
    }
}
