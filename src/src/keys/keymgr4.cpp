// Loading a signing profile into the key manager: the keys and certificates of
// the profile's device, the check of the signed configuration record with the
// user's key, the logins the profile's PINs allow and the seeding of the
// generators.
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Logger.h"
#include "algmap.h"
#include "src/src/keys/keymgr.h"
#include "libut/StrUtils.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"

namespace {

// KMRet codes of this unit.
constexpr int KM_NOT_SUPPORTED = 3;
constexpr int KM_NOT_VERIFIED = 17;
constexpr int KM_CFG_NOT_VERIFIED = 47;

bool logOn(ILogger::Severity s)
{
    Logger& l = Logger::get();
    return l.enabled && l.level >= s;
}

void kmLog(ILogger::Severity s, const std::string& text)
{
    if (logOn(s))
        Logger::get().log(s, text.c_str());
}

[[noreturn]] void internalError() { throw ZirizException("Assertion 0 failed in src/src/keymgr"); }

// A plain string copy of a PIN for the operations that take one; its whole
// buffer is cleared when it goes.
struct PlainPin {
    std::string text;
    ~PlainPin()
    {
        text.resize(text.capacity());
        if (!text.empty())
            ZeroizeMemory(&text[0], text.size());
        text.clear();
    }
};

// The first signer of a configuration record checked with `cert`'s key over
// the encapsulated content: the key's answer (1 verified, 0 not, -1 key
// unusable, -2 signature unreadable, -3 key does not fit, -4 algorithm not
// supported).
int verifyFirstSigner(SignedData& signedData, SignedCertificate& cert)
{
    __ListPosition* p = signedData.signerInfos.GetHeadPosition();
    if (p == nullptr)
        return 0;
    SignerInfo* signer = signedData.signerInfos.GetNext(p);
    // The record is signed directly; signed attributes are not its form.
    if (signer->signedAttrsPresent || !signedData.encapContentInfo.contentPresent)
        return 0;
    LvHashAlgo hash;
    unsigned int digestLength = 0;
    if (!signatureAlgoIdToDigestParameters(signer->signatureAlgorithm, &hash, &digestLength) || digestLength == 0 ||
        digestLength > 64)
        return -4;
    const ASNoctstr& content = signedData.encapContentInfo.content.inner;
    const long length = content.getContentsLength();
    if (content.getMemory() == nullptr || length <= 0)
        return 0;
    unsigned char digest[64];
    KMStackDataBufferGuard guard(digest, sizeof digest);
    try {
        SignedData::countHash(hash, reinterpret_cast<unsigned char*>(const_cast<char*>(content.getMemory())),
                              static_cast<unsigned int>(length), digest[0], digestLength);
    } catch (const std::exception&) {
        return -4;
    }
    const unsigned char* sig = reinterpret_cast<const unsigned char*>(signer->signature.getMemory());
    const long sigLength = signer->signature.getContentsLength();
    if (sig == nullptr || sigLength <= 0)
        return 0;
    try {
        return cert.tbsCertificate.subjectPublicKeyInfo.verifySignatureDigest(
            signer->signatureAlgorithm, digest, digestLength, sig, static_cast<unsigned long>(sigLength));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int KeyManager::verifySignedData(const KMPin& pin, bool externalPin, SignedData& signedData)
{
    const int kind = devType();
    if (kind == KDEV_SFT)
        return EKM_OK;
    if (kind == KDEV_VORTA || kind == 3)
        return KM_NOT_SUPPORTED;
    if (!(keyFlags & KMF_SIGN_KEY) || !signCert)
        return EKM_NO_KEY;
    if (kind == KDEV_PKCS11) {
        const int open = openPKCS11TokenSession(sgnTokenDesc, sgnSlotIdx, false);
        if (open != EKM_OK)
            return open;
        const int login =
            loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()), static_cast<int>(pin.size()),
                             externalPin);
        if (login != EKM_OK) {
            kmLog(ILogger::Error, "KeyManager::verifySignedData. loginPKCS11Token return " + std::to_string(login));
            return login;
        }
    } else if (kind != KDEV_TOLVO && kind != KDEV_VARDO) {
        internalError();
    }
    if (signedData.signerInfos.GetHeadPosition() == nullptr)
        return KM_NOT_VERIFIED;
    if (kind == KDEV_PKCS11) {
        for (auto& candidate : keysAndCerts) {
            if (!candidate.second)
                continue;
            CK_OBJECT_HANDLE handle = 0;
            const int found = getPKCS11PrvKeyHandle(
                handle, candidate.second.get(), candidate.first.empty() ? nullptr : candidate.first.data(),
                static_cast<unsigned>(candidate.first.size()));
            if (found != EKM_OK) {
                kmLog(ILogger::Error,
                      "KeyManager::verifySignedData. getPKCS11PrvKeyHandle return " + std::to_string(found));
                continue;
            }
            if (verifyFirstSigner(signedData, *candidate.second) == 1)
                return EKM_OK;
        }
        return KM_NOT_VERIFIED;
    }
    const int v = verifyFirstSigner(signedData, *signCert);
    switch (v) {
    case 1:
        kmLog(ILogger::Info, "KeyManager::verifySignedData. END return 0");
        return EKM_OK;
    case -4:
        if (mrvCtx != nullptr)
            mrvCtx->report << "KeyManager::verifySignedData(): nieznany algorytm podpisu.\r\n";
        return KM_NOT_VERIFIED;
    case -2:
        return EKM_MEMORY;
    case -1:
        return EKM_KEY_REFUSED;
    default:
        return KM_NOT_VERIFIED;
    }
}

namespace {

// The device's certificate as a shared one; null when it cannot be copied.
std::shared_ptr<SignedCertificate> shared(const SignedCertificate& cert)
{
    try {
        return std::make_shared<SignedCertificate>(cert);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

int KeyManager::loadVortaCertificates()
{
    int rc = getVortaTMRStatus(tmrStatus, vortaStatus);
    if (rc != EKM_OK)
        return rc;
    // The device brings its own generator.
    keyFlags |= KMF_RBG_READY;
    try {
        SignedCertificate sign;
        rc = vortaReadUserCrt(sign, 2);
        if (rc != EKM_OK)
            return rc;
        signCert = shared(sign);
        if (!signCert)
            return EKM_MEMORY;
        signKeyLength = signCert->tbsCertificate.keyLen();
        if (!userCerts.holds(sign))
            userCerts.AddTail(new SignedCertificate(sign));
        keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
        keyPresence |= 1;

        SignedCertificate enc;
        rc = vortaReadUserCrt(enc, 1);
        if (rc != EKM_OK)
            return rc;
        // One certificate serving both keys is one object.
        if (enc == sign) {
            encCert = signCert;
        } else {
            encCert = shared(enc);
            if (!encCert)
                return EKM_MEMORY;
            if (!userCerts.holds(enc))
                userCerts.AddTail(new SignedCertificate(enc));
        }
        decryptKeyLength = encCert->tbsCertificate.keyLen();
        keyFlags |= KMF_DEC_KEY | KMF_DEC_CRT;
        keyPresence |= 2;

        ASNsequenceList<SignedCertificate> cas;
        rc = vortaReadCaCerts(cas);
        if (rc != EKM_OK)
            return rc;
        // The device's CAs help to build paths; they are not trusted for it.
        for (__ListPosition* p = cas.GetHeadPosition(); p != nullptr;)
            if (addIntermediateCA(*cas.GetNext(p)) != 0)
                return EKM_MEMORY;
    } catch (const std::bad_alloc&) {
        return EKM_MEMORY;
    }
    return EKM_OK;
}

int KeyManager::initProfile(bool readAdditionalCAs)
{
    kmLog(ILogger::Info, "KeyManager::initProfile. BEGIN");
    clearSelectedKeys(true);
    clearSelectedKeys(false);
    if (mrvCtx == nullptr || mrvCtx->cfgManager.getProfile() == nullptr)
        return EKM_NO_PROFILE;
    const MrvProfile& profile = *mrvCtx->cfgManager.getProfile();
    const int kind = devType();

    if (kind == KDEV_TOLVO || kind == KDEV_VARDO) {
        // The remote key's certificate is part of the profile.
        std::vector<char> der;
        auto cert = std::make_shared<SignedCertificate>();
        bool decoded = false;
        if (profile.getAttr(MRVPROFILE_ATTR_SKEY_CERT, der) == 0 && !der.empty()) {
            try {
                decoded = cert->readFromVector(der, 0) == static_cast<long>(der.size());
            } catch (const std::exception&) {
                decoded = false;
            }
        }
        if (!decoded) {
            kmLog(ILogger::Error, "KeyManager::initProfile. cert.readFromVector() error!");
            return EKM_KEY_NOT_FOUND;
        }
        signCert = cert;
        signKeyLength = cert->tbsCertificate.keyLen();
        // Prepared again in the same context, the profile's certificate is
        // not listed twice.
        if (!userCerts.holds(*cert))
            userCerts.AddTail(new SignedCertificate(*cert));
        keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
        keyPresence |= 1;
        return EKM_OK;
    }

    // The session closes whatever way this ends, unless the profile keeps it
    // (or the PIN is entered outside the program); the PIN copies are wiped.
    KMPKCS11Guard sessionGuard(keepsTokenSession() ? nullptr : this);
    KMPinGuard signPinGuard(&sgnPin);
    KMPinGuard decPinGuard(&decPin);
    bool keyFound = false;
    bool loginSign = false;
    bool loginDecrypt = false;

    int rc = EKM_OK;
    switch (kind) {
    case KDEV_NOT_DEF:
        internalError();
    case KDEV_SFT: {
        const int got = mrvCtx->getPIN(1, sgnPin, &externalSgnPin, true);
        if (got == 41)
            return EKM_NO_SGN_PIN;
        if (got != 0)
            internalError();
        loginSign = true;
        PlainPin plain;
        plain.text.assign(sgnPin.data(), sgnPin.size());
        rc = loadKey(plain.text);
        if (rc != EKM_OK)
            return rc;
        break;
    }
    case KDEV_VORTA:
        rc = loadVortaCertificates();
        if (rc != EKM_OK)
            return rc;
        break;
    case KDEV_PKCS11:
        rc = initCardProfile(keyFound, loginSign, loginDecrypt);
        if (rc != EKM_OK)
            return rc;
        // The token's record is checked below as the key store's is.
        rc = readTokenConf();
        if (rc != EKM_OK)
            return rc;
        break;
    default:
        break;
    }

    // The configuration record is checked with the key that signed it.
    const std::uint64_t keyAndRecord = KMF_SIGN_KEY | KMF_SIGN_CRT | KMF_CFG_READ;
    const bool haveRecord = (keyFlags & keyAndRecord) == keyAndRecord;
    bool checked = false;
    int verified = EKM_OK;
    const int got = mrvCtx->getPIN(1, sgnPin, &externalSgnPin, true);
    if (got == 0) {
        loginSign = true;
        mrvCtx->keepSignPin = true;
        if (haveRecord) {
            if (sgnPin.empty())
                kmLog(ILogger::Info, "KeyManager::initProfile. mrvCtx->getPIN sgnPIN is empty ");
            verified = verifySignedData(sgnPin, externalSgnPin, cfgRecord);
            checked = true;
        }
    } else if (got == 41) {
        loginSign = false;
        if (haveRecord && loginDecrypt) {
            if (decPin.empty())
                kmLog(ILogger::Info, "KeyManager::initProfile. mrvCtx->getPIN encPIN is empty ");
            verified = verifySignedData(decPin, externalEncPin, cfgRecord);
            checked = true;
        }
    } else {
        internalError();
    }
    if (checked) {
        if (verified == KM_NOT_VERIFIED)
            return KM_CFG_NOT_VERIFIED;
        if (verified != EKM_OK)
            return verified;
        MRVCfgFile& record = mrvCtx->cfgManager.getCfgFile();
        const ASNoctstr& content = cfgRecord.encapContentInfo.content.inner;
        const long length = content.getContentsLength();
        long read = 0;
        try {
            read = content.getMemory() != nullptr && length > 0 ? record.readFromBuff(content.getMemory(), length, 0)
                                                                : 0;
        } catch (const std::exception&) {
            read = 0;
        }
        if (read != length)
            return EKM_BAD_FORMAT;
        trustedCAs.Clean();
        const int cas = record.getTrustedCAs(trustedCAs);
        if (cas == -2)
            return EKM_MEMORY;
        if (cas != 1)
            return EKM_BAD_FORMAT;
        copyUserUnqualifiedTrustedCA();
        keyFlags &= ~static_cast<std::uint64_t>(KMF_CFG_READ);
        keyFlags |= KMF_CFG_SETTLED;
    }

    if (readAdditionalCAs) {
        rc = readAdditionalTrustedCA();
        if (rc != EKM_OK)
            return rc;
    }

    if (kind == KDEV_PKCS11) {
        if (loginDecrypt) {
            rc = openPKCS11TokenSession(decTokenDesc, decSlotIdx, false);
            if (rc == EKM_OK)
                rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(decPin.data()),
                                      static_cast<int>(decPin.size()), externalEncPin);
            if (rc != EKM_OK)
                return rc;
        }
        if (loginSign) {
            rc = openPKCS11TokenSession(sgnTokenDesc, sgnSlotIdx, false);
            if (rc == EKM_OK)
                rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(sgnPin.data()),
                                      static_cast<int>(sgnPin.size()), externalSgnPin);
            if (rc != EKM_OK)
                return rc;
        }
    }

    rc = initRBGFromTheSeed();
    if (rc != EKM_OK) {
        kmLog(ILogger::Error, "KeyManager::initProfile. initRBGFromTheSeed return: " + std::to_string(rc));
        return rc;
    }
    // The seeding left a fresh seed in the context, which the next write of
    // the key store takes along. The store is rewritten for it now only when
    // the system gave no octets: every other seeding of a later run takes its
    // own from the system, so a log-in that changes nothing else leaves the
    // key file as it is.
    if (kind == KDEV_SFT && seededWithoutSystem) {
        rc = saveNewSeed();
        if (rc != EKM_OK)
            return rc;
    }

    mrvCtx->certManager.addExtraStore(&userCerts);
    mrvCtx->certManager.addExtraStore(&intermediateCAs);
    mrvCtx->userCertsPresent = true;

    if (kind == KDEV_PKCS11) {
        kmLog(ILogger::Info, std::string("KeyManager::initProfile. END return: ") +
                                 (keyFound ? "EKM_OK" : "EKM_KEY_NOT_FOUND"));
        return keyFound ? EKM_OK : EKM_KEY_NOT_FOUND;
    }
    kmLog(ILogger::Info, "KeyManager::initProfile. END 0");
    return EKM_OK;
}
