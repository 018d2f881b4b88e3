// PKCS#10 certification requests for the user's own keys: the signing or the
// encryption key of the software key store, or the signing or decryption key
// on the profile's token. The request asks for the role's KeyUsage through an
// extension request and is signed with the key itself (proof of possession).
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LvException.h"
#include "Logger.h"
#include "algmap.h"
#include "algnames.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "pkcs10.h"
#include "rsaparam.h"
#include "signparts.h"
#include "src/api/core/mrvctx.h"
#if defined(SUITE_MODULE_BUILD)
#include "LvHashFactory.h"
#include "dsapukey.h"
#include "isigned.h"
#include "softprivkey.h"
#endif

namespace {

constexpr int kHashRefused = 59;      // the hash cannot be used with the signing scheme
constexpr int kPinRefused = 34;       // the context's refusal of a PIN
constexpr int kTokenBuffer = 32768;   // modulus, exponent and signature buffers of a token request

// KeyUsage bits of the roles.
constexpr long kDigitalSignature = 0;
constexpr long kKeyEncipherment = 2;
constexpr long kDataEncipherment = 3;
constexpr long kKeyUsageBits = 9;

[[noreturn]] void internalError(const char* what)
{
    throw ZirizException((std::string("Assertion ") + what + " failed in src/src/keymgr").c_str());
}

void kmLog(ILogger::Severity s, const std::string& text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level >= s)
        l.log(s, text.c_str());
}

// The outcome of one signing attempt of the request.
enum class SignOutcome { Signed, Reseed, Memory, KeyFailed, BadHash };

#if defined(SUITE_MODULE_BUILD)
// The module's core signs requests through ISigned: the manager's keys sign
// behind IPrivateKey, and the former signers' results are given back (1
// signed, 0 output, -6 / -2 generator, -3 key).
class DsaRequestKey : public IPrivateKey {
public:
    DsaRequestKey(DSAPrivateKey& k, LvRbg& r) : key(k), rbg(r) {}
    using IPrivateKey::sign;
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>&) override
    {
        unsigned char digest[64];
        const unsigned int n = signparts::digestOctets(hash);
        if (n == 0 || n > sizeof digest) {
            result = 3;
            return {};
        }
        LvGenericHash h(hash);
        h.selectedHash->init();
        h.selectedHash->step(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned int>(data.size()));
        h.selectedHash->finish();
        h.selectedHash->getHash(n, digest);
        DSASignature sig;
        result = key.dsaSign(digest, n, hash, sig, rbg);
        std::vector<char> der;
        if (result == 0 && sig.writeToVector(der) <= 0)
            result = 5;
        return result == 0 ? der : std::vector<char>();
    }
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override
    {
        ASNobjectId oid;
        int len = 0;
        if (!digestToDsaSigAndDigOidAndLen(hash, &oid, &len) || !out.build(oid, nullptr))
            throw std::runtime_error("KeyManager::prepareCrtRequest: no DSA signature algorithm for the hash");
    }
    DSAPrivateKey& key;
    LvRbg& rbg;
    int result = 0;
};

int signRequest(CertificationRequest& req, IPrivateKey& key, LvHashAlgo hash)
{
    try {
        static_cast<ISigned&>(req).sign(&key, hash, nullptr, static_cast<LvHashAlgo>(0));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::runtime_error&) {
        return -3;
    }
    return 1;
}

int signRequestRsa(CertificationRequest& req, const RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, bool pss)
{
    SoftIRSAPrivateKey k;
    k.key = key;
    k.rbg = &rbg;
    k.usePss = pss;
    return signRequest(req, k, hash);
}

int signRequestEc(CertificationRequest& req, const ECPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    SoftIECDSAPrivateKey k;
    k.key = key;
    k.rbg = &rbg;
    return signRequest(req, k, hash);
}

int signRequestDsa(CertificationRequest& req, DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    DsaRequestKey k(key, rbg);
    const int r = signRequest(req, k, hash);
    switch (k.result) {
    case 0: return r;
    case 2: return -1;
    case 3: return -3;
    case 6: return -2;
    default: return 0;
    }
}
#endif



// Runs a signing attempt; an unseeded or cycled generator (reported or
// thrown) asks for the generators to be seeded and the request signed again.
SignOutcome attempt(const std::function<SignOutcome()>& sign)
{
    try {
        return sign();
    } catch (const LvRbgNotInitialisedException&) {
        return SignOutcome::Reseed;
    } catch (const LvRbgCycleException&) {
        return SignOutcome::Reseed;
    } catch (const ZirizException&) {
        throw;
    } catch (const std::bad_alloc&) {
        return SignOutcome::Memory;
    } catch (const std::exception& e) {
        kmLog(ILogger::Error, std::string("KeyManager::prepareCrtRequest. ") + e.what());
        return SignOutcome::Memory;
    }
}

// Results of the request's RSA and ECDSA signing: 1 signed, 0 identifier or
// output, -6 generator, anything else the key (the hash was checked before,
// so -1 is a digest and salt the key's modulus cannot hold).
SignOutcome rsaOrEcOutcome(int r)
{
    switch (r) {
    case 1: return SignOutcome::Signed;
    case 0: return SignOutcome::Memory;
    case -6: return SignOutcome::Reseed;
    default: return SignOutcome::KeyFailed;
    }
}

// DSA: 1 signed, -1 key, -2 generator, -3 hash, 0 identifier or output.
SignOutcome dsaOutcome(int r)
{
    switch (r) {
    case 1: return SignOutcome::Signed;
    case -2: return SignOutcome::Reseed;
    case -3: return SignOutcome::BadHash;
    case 0: return SignOutcome::Memory;
    default: return SignOutcome::KeyFailed;
    }
}

// Whether the scheme the request is signed with has an identifier for the
// hash; a hash without one is the caller's fault.
bool hashFits(int signingScheme, LvHashAlgo hash)
{
    switch (signingScheme) {
    case KS_RSA: return digestToRsaPkcsV15SigAndDigOidAndLen(hash, nullptr, nullptr);
    case KS_RSAPSS: {
        RsaPssParams params;
        return params.build(hash, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash), 1);
    }
    case KS_DSA: return digestToDsaSigAndDigOidAndLen(hash, nullptr, nullptr);
    case KS_ECDSA: return digestToECDsaSigAndDigOidAndLen(hash, nullptr, nullptr);
    default: return false;
    }
}

#if !defined(SUITE_MODULE_BUILD)
// The EC key's domain for signing: a specified domain is handed over as it
// is, a named curve is found by the key itself.
const ECSpecifiedDomain* explicitDomainOf(const ECPrivateKey& key)
{
    return key.hasParameters && key.parameters.inner.getType() == 1 ? &key.parameters.inner.specifiedDomain : nullptr;
}
#endif

}  // namespace

int KeyManager::prepareCrtRequest(KeyType keyType, int reqType, ASNobject** request, const DistinguishedName* subject,
                                  LvHashAlgo hash, KeyScheme scheme, bool pssParams)
{
    if (request == nullptr)
        internalError("request != NULL");
    if ((keyFlags & KMF_SIGN_KEY) && !isHashAlgoSupportedForScheme(static_cast<KeyScheme>(getSignAlgo()), hash)) {
        const char* name = getHashAlgoName(hash);
        if (name != nullptr)
            reportError(std::string("Funkcja skrótu ") + name +
                        " nie jest wspierana z aktualnym schematem klucza do podpisywania");
        return kHashRefused;
    }
    if (scheme == KS_NONE)
        scheme = signKeyScheme;

    ASNbitstr usage;
    if (usage.build(static_cast<int>(kKeyUsageBits)) != 1)
        return EKM_MEMORY;
    switch (keyType) {
    case KT_SIG: usage.setBit(kDigitalSignature, 1); break;
    case KT_ENC:
        usage.setBit(kKeyEncipherment, 1);
        usage.setBit(kDataEncipherment, 1);
        break;
    case KT_BOTH:
        usage.setBit(kDigitalSignature, 1);
        usage.setBit(kKeyEncipherment, 1);
        usage.setBit(kDataEncipherment, 1);
        break;
    default: internalError("keyType == KT_SIG || keyType == KT_ENC || keyType == KT_BOTH");
    }
    usage.normalize();

    if (reqType == RT_OTHER)
        return EKM_NO_DEVICE_OP;
    if (reqType != RT_PKCS10)
        return EKM_OK;

    const int kind = devType();
    if (kind != KDEV_SFT && kind != KDEV_PKCS11)
        return EKM_NO_DEVICE_OP;

    std::unique_ptr<CertificationRequest> req(new CertificationRequest);
    CertificationRequestInfo& info = req->certificationRequestInfo;
    try {
        info.version = 0ULL;
        if (subject != nullptr)
            info.subject = *subject;
        if (!info.addExtensionRequest(OID_KEY_USAGE, usage, false))
            return EKM_MEMORY;
    } catch (const std::bad_alloc&) {
        return EKM_MEMORY;
    }

    if (kind == KDEV_SFT) {
        // The key's SubjectPublicKeyInfo and the signature that goes with it.
        std::function<SignOutcome()> sign;
        int signingScheme = KS_NONE;
        const bool encryption = keyType == KT_ENC;
        // RSA blinding and PSS salts draw from the hash generator, DSA and
        // ECDSA nonces from the DSS generator.
        if (encryption) {
            if (scheme == KS_RSA) {
                if (!encRsaKey)
                    return EKM_KEY_NOT_FOUND;
                RSAPublicKey pub;
                if (!encRsaKey->pubExport(pub) || !info.subjectPKInfo.buildRSA(pub))
                    return EKM_MEMORY;
#if defined(SUITE_MODULE_BUILD)
                sign = [&] { return rsaOrEcOutcome(signRequestRsa(*req, *encRsaKey, hash, rbg, false)); };
#else
                sign = [&] { return rsaOrEcOutcome(req->signRSAPkcs(*encRsaKey, hash, rbg)); };
#endif
                signingScheme = KS_RSA;
            } else if (scheme == KS_ECDSA) {
                if (!encEcKey || !encEcKey->hasPublicKey || !encEcKey->hasParameters)
                    return EKM_KEY_NOT_FOUND;
                if (!info.subjectPKInfo.buildECDSA(encEcKey->publicKey.inner, encEcKey->parameters.inner))
                    return EKM_MEMORY;
#if defined(SUITE_MODULE_BUILD)
                sign = [&] { return rsaOrEcOutcome(signRequestEc(*req, *encEcKey, hash, rbgDss)); };
#else
                sign = [&] {
                    return rsaOrEcOutcome(req->signECDSA(*encEcKey, explicitDomainOf(*encEcKey), hash, &rbgDss));
                };
#endif
                signingScheme = KS_ECDSA;
            } else {
                // A request without a key and a signature is no request.
                return EKM_NO_DEVICE_OP;
            }
        } else {
            switch (signKeyScheme) {
            case KS_RSA:
            case KS_RSAPSS: {
                if (!rsaKey)
                    return EKM_KEY_REFUSED;
                // A key restricted to RSA-PSS signs nothing else.
                if (signKeyScheme == KS_RSAPSS && scheme != KS_RSAPSS)
                    return EKM_BAD_ALGO;
                RSAPublicKey pub;
                if (!rsaKey->pubExport(pub))
                    return EKM_MEMORY;
                bool built;
                if (signKeyScheme == KS_RSA) {
                    built = info.subjectPKInfo.buildRSA(pub);
                } else if (pssParams) {
                    // The request's hash, MGF1 over it, a salt as long as its
                    // digest, trailer field 1: the signature below fits them.
                    RsaPssParams params;
                    if (!params.build(hash, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash), 1))
                        internalError("RsaPssParams::build()");
                    built = info.subjectPKInfo.buildRSAPss(pub, &params);
                } else {
                    built = info.subjectPKInfo.buildRSAPss(pub, nullptr);
                }
                if (!built)
                    return EKM_MEMORY;
                if (scheme == KS_RSAPSS)
#if defined(SUITE_MODULE_BUILD)
                    sign = [&] { return rsaOrEcOutcome(signRequestRsa(*req, *rsaKey, hash, rbg, true)); };
#else
                    sign = [&] { return rsaOrEcOutcome(req->SignRSAPss(*rsaKey, hash, rbg)); };
#endif
                else
#if defined(SUITE_MODULE_BUILD)
                    sign = [&] { return rsaOrEcOutcome(signRequestRsa(*req, *rsaKey, hash, rbg, false)); };
#else
                    sign = [&] { return rsaOrEcOutcome(req->signRSAPkcs(*rsaKey, hash, rbg)); };
#endif
                signingScheme = scheme == KS_RSAPSS ? KS_RSAPSS : KS_RSA;
                break;
            }
            case KS_DSA: {
                if (!dsaKey)
                    return EKM_KEY_REFUSED;
                DSAPublicKey y;
                DSAParameters group;
                if (!dsaKey->exportPublic(y) || !dsaKey->exportGroup(group))
                    return EKM_MEMORY;
                if (!info.subjectPKInfo.buildDSA(y, group))
                    return EKM_MEMORY;
#if defined(SUITE_MODULE_BUILD)
                sign = [&] { return dsaOutcome(signRequestDsa(*req, *dsaKey, hash, rbgDss)); };
#else
                sign = [&] { return dsaOutcome(req->signDSA(*dsaKey, hash, rbgDss)); };
#endif
                signingScheme = KS_DSA;
                break;
            }
            case KS_ECDSA:
                if (!ecKey || !ecKey->hasPublicKey || !ecKey->hasParameters)
                    return EKM_KEY_REFUSED;
                if (!info.subjectPKInfo.buildECDSA(ecKey->publicKey.inner, ecKey->parameters.inner))
                    return EKM_MEMORY;
#if defined(SUITE_MODULE_BUILD)
                sign = [&] { return rsaOrEcOutcome(signRequestEc(*req, *ecKey, hash, rbgDss)); };
#else
                sign = [&] { return rsaOrEcOutcome(req->signECDSA(*ecKey, explicitDomainOf(*ecKey), hash, &rbgDss)); };
#endif
                signingScheme = KS_ECDSA;
                break;
            case KS_NONE:
                // No signing key has been generated or loaded.
                return EKM_KEY_NOT_FOUND;
            default: internalError("signKeyScheme <= KS_RSAPSS");
            }
        }

        if (!hashFits(signingScheme, hash))
            internalError("hash has a signature algorithm");
        if (!rbgSeeded) {
            const int seeded = initRBGFromTheSeed();
            if (seeded != EKM_OK)
                return seeded;
        }
        SignOutcome outcome = attempt(sign);
        if (outcome == SignOutcome::Reseed) {
            const int seeded = initRBGFromTheSeed();
            if (seeded != EKM_OK)
                return seeded;
            blindingSeeded = false;
            outcome = attempt(sign);
        }
        switch (outcome) {
        case SignOutcome::Signed: break;
        case SignOutcome::BadHash: internalError("hash has a signature algorithm");
        case SignOutcome::KeyFailed: return EKM_KEY_REFUSED;
        case SignOutcome::Reseed:
        case SignOutcome::Memory: return EKM_MEMORY;
        }
        *request = req.release();
        return EKM_OK;
    }

    // --- on the token: always RSA PKCS#1 v1.5, whatever the scheme.
    const bool encryption = keyType == KT_ENC;
    KMPin& pin = encryption ? decPin : sgnPin;
    bool& external = encryption ? externalEncPin : externalSgnPin;
    const int pinRc = contextPin(encryption ? 2 : 1, pin, &external, true);
    if (pinRc == 41)
        return encryption ? EKM_NO_DEC_PIN : EKM_NO_SGN_PIN;
    if (pinRc == kPinRefused)
        return EKM_WRONG_PIN;
    if (pinRc != 0)
        internalError("getPIN() == 0");
    int rc = openPKCS11TokenSession(encryption ? decTokenDesc : sgnTokenDesc, -1, false);
    if (rc != EKM_OK)
        return rc;
    rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()), static_cast<int>(pin.size()), external);
    if (rc != EKM_OK) {
        (void)closeSession();
        return rc;
    }
    // Ends the token work: the session goes unless the profile keeps it.
    auto done = [this](int result) {
        if (result != EKM_OK || !keepsTokenSession())
            (void)closeSession();
        return result;
    };

    const std::vector<unsigned char> id = getKeyID(encryption ? KT_ENC : KT_SIG);
    if (id.empty())
        return done(EKM_CRD_COM);
    CK_OBJECT_HANDLE prv = 0;
    CK_OBJECT_HANDLE pubHandle = 0;
    std::vector<unsigned char> modulus(kTokenBuffer);
    std::vector<unsigned char> exponent(kTokenBuffer);
    CK_ULONG modulusLen = kTokenBuffer;
    CK_ULONG exponentLen = kTokenBuffer;
    if (pkcs11Dev.getRSAPrivateKeyHandle(prv, nullptr, id.data(), static_cast<CK_ULONG>(id.size()), nullptr, 0,
                                         nullptr, 0) != E_P11D_OK ||
        pkcs11Dev.getRSAPublicKeyHandle(pubHandle, nullptr, id.data(), static_cast<int>(id.size()), nullptr, 0) !=
            E_P11D_OK ||
        pkcs11Dev.getRSAPublicKey(pubHandle, modulus.data(), modulusLen, exponent.data(), exponentLen) != E_P11D_OK)
        return done(EKM_CRD_COM);
    std::vector<char> digest;
    try {
        if (!info.subjectPKInfo.buildRSA(modulus.data(), modulusLen, exponent.data(), exponentLen))
            return done(EKM_MEMORY);
        if (!req->signatureAlgorithm.buildRsaPkcsV15SignAlgoId(hash))
            internalError("digestToRsaPkcsV15SigAndDigOidAndLen()");
#if defined(SUITE_MODULE_BUILD)
        digest = static_cast<ISigned&>(*req).getDataToBeSigned(hash, false);
#else
        digest = req->createVectorDataToBeSigned(hash);
#endif
    } catch (const ZirizException&) {
        (void)done(EKM_MEMORY);
        throw;
    } catch (const std::exception&) {
        return done(EKM_MEMORY);
    }
    std::vector<unsigned char> sig(kTokenBuffer);
    int sigLen = kTokenBuffer;
    rc = pkcs11RSAKeySign(prv, reinterpret_cast<const unsigned char*>(digest.data()), hash, sig.data(), sigLen, false);
    if (rc != EKM_OK)
        return done(rc);
    if (sigLen <= 0 || req->signature.build(reinterpret_cast<const char*>(sig.data()), sigLen, 0) != 1)
        return done(EKM_MEMORY);
    *request = req.release();
    return done(EKM_OK);
}
