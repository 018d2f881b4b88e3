// The module's core: message signatures with the key of a software key file,
// through the software key classes that also sign the module's certificates
// and requests.
#if defined(SUITE_MODULE_BUILD)

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemFile.h"
#include "algmap.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "softprivkey.h"

namespace {

constexpr int kHashMismatch = 59;   // the certificate forces another hash
constexpr int kDsaOutput = 4;       // the DSA signature was not produced
constexpr int kMaxReseeds = 3;

[[noreturn]] void assertionFailed()
{
    throw ZirizException("Assertion false failed in src/keymgr3");
}

// A signature into the caller's buffer: 1 when it does not fit (the length
// is left as it was).
int copySignature(const std::vector<char>& sig, unsigned char* out, int* outLength)
{
    if (sig.size() > static_cast<std::size_t>(*outLength))
        return EKM_BAD_ARGS;
    if (!sig.empty())
        std::memcpy(out, sig.data(), sig.size());
    *outLength = static_cast<int>(sig.size());
    return EKM_OK;
}

std::vector<char> digestVector(const unsigned char* digest, unsigned long length)
{
    return std::vector<char>(reinterpret_cast<const char*>(digest), reinterpret_cast<const char*>(digest) + length);
}

}  // namespace

int KeyManager::dsaSignWithReseed(const std::function<int()>& sign, const std::function<int()>& reseed,
                                  int& reseedResult)
{
    reseedResult = EKM_OK;
    for (int reseeds = 0;; ++reseeds) {
        const int rc = sign();
        if (rc != 6)
            return rc;
        // A generator that keeps asking to be re-seeded never signs: give up
        // rather than loop.
        if (reseeds == kMaxReseeds)
            return rc;
        reseedResult = reseed();
        if (reseedResult != EKM_OK)
            return rc;
    }
}

int KeyManager::createMsgSignatureDisk(const unsigned char* digest, unsigned long digestLength,
                                       unsigned char* signature, int* signatureLength, LvHashAlgo hash,
                                       const AlgorithmIdentifier* signatureAlgorithm)
{
    // The ISO/IEC 18031 generator blinds RSA and draws PSS salts, the DSS
    // generator draws nonces; until profile initialisation seeded them from
    // the stored seed, the manager's blinding generator (seeded from the
    // system) stands in, as for the other software signatures.
    LvRbg& iso = rbgSeeded ? static_cast<LvRbg&>(rbg) : *blindingRbg();
    auto dss = [this]() -> LvRbg& {
        return (keyFlags & KMF_RBG_READY) && rbgSeeded ? static_cast<LvRbg&>(rbgDss) : *blindingRbg();
    };
    switch (msgKeyScheme) {
    case KS_RSA: {
        if (!rsaKey)
            return EKM_KEY_REFUSED;
        SoftIRSAPrivateKey key;
        key.key = *rsaKey;
        key.usePss = false;
        key.rbg = &iso;
        return copySignature(key.signPkcs(hash, digestVector(digest, digestLength)), signature, signatureLength);
    }
    case KS_DSA: {
        if (!dsaKey)
            return EKM_KEY_REFUSED;
        DSASignature sig;
        int reseed = EKM_OK;
        const int rc = dsaSignWithReseed(
            [&] {
                sig = DSASignature();
                return dsaKey->dsaSign(digest, static_cast<unsigned>(digestLength), hash, sig, dss());
            },
            [&] { return initRBGFromTheSeed(); }, reseed);
        if (reseed != EKM_OK)
            return reseed;
        switch (rc) {
        case 0: break;
        case 2: return EKM_KEY_REFUSED;
        case 5: return kDsaOutput;
        case 6: return kDsaOutput;  // still asking after three re-seeds
        default: assertionFailed();
        }
        MemFile der;
        if (sig.write(&der) <= 0)
            return kDsaOutput;
        if (der.len > *signatureLength)
            return EKM_BAD_ARGS;
        std::memcpy(signature, der.pBuf, static_cast<std::size_t>(der.len));
        *signatureLength = static_cast<int>(der.len);
        return EKM_OK;
    }
    case KS_ECDSA: {
        if (!ecKey)
            return EKM_KEY_REFUSED;
        SoftIECDSAPrivateKey key;
        key.key = *ecKey;
        key.rbg = &dss();
        return copySignature(key.signHash(hash, digestVector(digest, digestLength)), signature, signatureLength);
    }
    case KS_RSAPSS: {
        if (!rsaKey)
            return EKM_KEY_REFUSED;
        LvHashAlgo pssHash = hash;
        if (signatureAlgorithm != nullptr && signatureAlgorithm->algorithm == OID_RSASSA_PSS &&
            signatureAlgorithm->parametersPresent) {
            LvHashAlgo mgfHash = hash;
            LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
            unsigned long salt = 0, trailer = 0;
            bool present = false;
            bool ok = false;
            try {
                ok = rsaPssAlgoIdToSignatureParams(*signatureAlgorithm, &pssHash, &salt, &mgf, &mgfHash, &trailer,
                                                   &present);
            } catch (const std::exception&) {
                ok = false;
            }
            if (!ok) {
                reportError("Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
                return EKM_BAD_ARGS;
            }
        }
        if (signatureAlgorithm != nullptr && pssHash != hash) {
            reportError("Algorytm skrótu niezgodny z algorytmem wymuszonym w certyfikacie użytkownika");
            return kHashMismatch;
        }
        SoftIRSAPrivateKey key;
        key.key = *rsaKey;
        key.usePss = true;
        key.rbg = &iso;
        return copySignature(key.signPss(hash, digestVector(digest, digestLength), LV_MGF_ALGO_MGF1, 0), signature,
                             signatureLength);
    }
    default:
        throw std::invalid_argument("Invalid signAlgo");
    }
}

#endif
