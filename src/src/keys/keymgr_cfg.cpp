// The key manager's signed configuration record: signing the context's record
// with the user's signing key and storing it where the key lives (the key
// store of a software-key profile, or a data object on the user's token),
// reading such an object back, and telling the suite's own PKCS#11 module by
// its file name.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Logger.h"
#include "LvSha1.h"
#include "MemFile.h"
#include "algmap.h"
#include "src/src/keys/keymgr.h"
#include "libut/StrUtils.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"

namespace {

// KMRet codes of this unit.
constexpr int KM_NO_TOKEN_TOOK_IT = 7;
constexpr int KM_NO_SUCH_OBJECT = 56;

const char* const kCfgObjectName = "MVSftCfg";
const char* const kCfgApplication = "MORVELAN";
const char* const kDigestedData = "1.2.840.113549.1.7.5";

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

bool hasDesc(const char* desc) { return desc[0] != '\0'; }

bool sameDesc(const char* a, const char* b) { return std::memcmp(a, b, 48) == 0; }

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

// The DER of the context's configuration record: 0, or 4 when it cannot be
// written.
int recordDer(const MRVCfgFile& record, MemFile& der)
{
    if (record.write(&der) <= 0 || der.len <= 0)
        return EKM_MEMORY;
    return EKM_OK;
}

}  // namespace

bool KeyManager::isKarvenLib(const std::string& modulePath)
{
    std::string lower(modulePath);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : {"novarip11.dll", "libkarvenp11_arm.dylib", "libkarvenp11.dylib", "libkarvenp11.so"})
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}

void KeyManager::getPKCS11SftLabel(const char* name, const std::string& keyId, std::string& label)
{
    if (name == nullptr)
        return;
    label = name;
    if (keyId.empty())
        return;
    label += '-';
    for (unsigned char b : keyId) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%.2X", static_cast<unsigned>(b));
        label += hex;
    }
}

int KeyManager::saveConf()
{
    if (mrvCtx == nullptr)
        return EKM_NO_PROFILE;
    const int kind = devType();
    if (kind == KDEV_VORTA || kind == 3 || (kind >= KDEV_CSP && kind <= KDEV_VARDO))
        return EKM_OK;
    if (kind == KDEV_SFT || kind == KDEV_PKCS11) {
        const MrvProfile* profile = mrvCtx->cfgManager.getProfile();
        char value[8] = {};
        long length = sizeof value;
        if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, value, &length) != 0)
            throw ZirizException("Assertion mrvCtx->cfgManager.getProfile()->getAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, "
                                 "(char *) &cfgOpt, &attrlen) == CE_OK failed in src/src/keymgr");
        bool ignore = false;
        for (char c : value)
            ignore = ignore || c != 0;
        if (ignore)
            return EKM_OK;
    }
    KMPin pin;
    KMPinGuard pinGuard(&pin);
    bool external = false;
    const int got = mrvCtx->getPIN(1, pin, &external, true);
    if (got == 41)
        return EKM_NO_SGN_PIN;
    if (got != 0)
        internalError();
    if (kind == KDEV_SFT) {
        PlainPin plain;
        plain.text.assign(pin.data(), pin.size());
        return saveKey(plain.text);
    }

    KMPKCS11Guard sessionGuard(this);
    if (!(keyFlags & KMF_SIGN_KEY))
        return EKM_OK;
    if (!signCert)
        return EKM_NO_KEY;

    MemFile der;
    int rc = recordDer(mrvCtx->cfgManager.getCfgFile(), der);
    if (rc != EKM_OK)
        return rc;
    unsigned char digest[20];
    KMStackDataBufferGuard digestGuard(digest, sizeof digest);
    {
        LvSha1 h;
        h.init();
        h.step(der.pBuf, static_cast<unsigned>(der.len));
        h.finish();
        h.getHash(sizeof digest, digest);
    }

    SignedData signedData;
    std::unique_ptr<SignerInfo> signer(new SignerInfo());
    try {
        signedData.version = 0ULL;
        signedData.addDigestAlgorithmToSignedData(LV_HASH_DHF_ALGO_SHA1);
        if (!signedData.encapContentInfo.contentType.build(kDigestedData) ||
            signedData.encapContentInfo.content.inner.build(reinterpret_cast<const char*>(der.pBuf),
                                                            static_cast<unsigned long>(der.len)) <= 0)
            return EKM_MEMORY;
        signedData.encapContentInfo.contentPresent = 1;
        signedData.certificatesPresent = false;
        signedData.crlsPresent = false;
        signer->version = 0ULL;
        signer->sidIsKeyId = 0;
        signer->issuerAndSerialNumber.issuer = signCert->tbsCertificate.issuer;
        signer->issuerAndSerialNumber.serialNumber = signCert->tbsCertificate.serialNumber;
        ASNobjectId sha1;
        int sha1Len = 0;
        if (digestToOidAndLen(LV_HASH_DHF_ALGO_SHA1, &sha1, &sha1Len) == nullptr ||
            !signer->digestAlgorithm.build(sha1, nullptr))
            return EKM_MEMORY;
        signer->digestAlgorithm.setNullParameters();
        signer->signedAttrsPresent = 0;
        signer->unsignedAttrsPresent = 0;
        if (signKeyScheme == KS_RSA)
            signedData.attrForPkcs(signer.get(), LV_HASH_DHF_ALGO_SHA1);
        else if (signKeyScheme == KS_ECDSA)
            signedData.attrForECDsa(signer.get(), LV_HASH_DHF_ALGO_SHA1);
        else
            throw ZirizException(("niewspierany algorytm podpisu (signAlgo=" + std::to_string(signKeyScheme) + ")").c_str());
    } catch (const ZirizException&) {
        throw;
    } catch (const std::exception&) {
        return EKM_MEMORY;
    }

    // The signature buffer: the key's size (bytes of an RSA modulus, bits of
    // an EC key, which is more than its DER signature needs).
    std::vector<unsigned char> sig(static_cast<std::size_t>(std::max(signKeyLength, 256)));
    rc = openPKCS11TokenSession(sgnTokenDesc, sgnSlotIdx, false);
    if (rc != EKM_OK)
        return rc;
    rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()), static_cast<int>(pin.size()), external);
    if (rc != EKM_OK)
        return rc;
    int sigLen = static_cast<int>(sig.size());
    rc = signKeyScheme == KS_RSA ? pkcs11RSASignDigest(digest, LV_HASH_DHF_ALGO_SHA1, sig.data(), sigLen)
                                 : pkcs11ECDSASignDigest(digest, LV_HASH_DHF_ALGO_SHA1, sig.data(), sigLen);
    if (rc != EKM_OK)
        return rc;
    MemFile record;
    try {
        if (signer->signature.build(reinterpret_cast<const char*>(sig.data()), static_cast<unsigned long>(sigLen)) <=
                0 ||
            signedData.signerInfos.Add(signer.get()) != 1)
            return EKM_MEMORY;
        signer.release();
        if (signedData.write(&record) <= 0 || record.len <= 0)
            return EKM_MEMORY;
    } catch (const std::exception&) {
        return EKM_MEMORY;
    }

    std::string label;
    getPKCS11SftLabel(kCfgObjectName, signKeyIdBytes, label);
    // A record that did not reach the token is a failure also on the first
    // save: the caller must not take the configuration as stored.
    rc = writeToSftToken(record, label, true);
    if (rc != EKM_OK)
        return rc;
    keyFlags |= KMF_CFG_SETTLED;
    return EKM_OK;
}

int KeyManager::readTokenConf()
{
    if (mrvCtx == nullptr || devType() != KDEV_PKCS11)
        return EKM_OK;
    const MrvProfile* profile = mrvCtx->cfgManager.getProfile();
    char value[8] = {};
    long length = sizeof value;
    if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, value, &length) != 0)
        internalError();
    for (char c : value)
        if (c != 0)
            return EKM_OK;
    // Only a record that the signing key can have signed is of use.
    if (!(keyFlags & KMF_SIGN_KEY) || !signCert)
        return EKM_OK;
    std::string label;
    getPKCS11SftLabel(kCfgObjectName, signKeyIdBytes, label);
    MemFile record;
    // A session opened only to read the object is not left behind: the
    // logins that follow open their own.
    const bool hadSession = pkcs11Dev.isSession != -1;
    const int rc = readFromSftToken(record, label, true);
    if (!hadSession && pkcs11Dev.isSession != -1 && !pkcs11Dev.loggedIn)
        pkcs11Dev.closeSession();
    if (rc == KM_NO_SUCH_OBJECT)
        return EKM_OK;
    if (rc != EKM_OK)
        return rc;
    if (record.pBuf == nullptr || record.len <= 0 || record.len > ASN_MAX_DEFINITE_LENGTH)
        return EKM_BAD_FORMAT;
    long read = 0;
    try {
        read = cfgRecord.readFromBuff(reinterpret_cast<const char*>(record.pBuf), static_cast<long>(record.len), 0);
    } catch (const std::bad_alloc&) {
        return EKM_MEMORY;
    } catch (const std::exception&) {
        read = 0;
    }
    if (read == EASN_MEM)
        return EKM_MEMORY;
    // The object must be one SignedData and nothing else.
    if (read != static_cast<long>(record.len))
        return EKM_BAD_FORMAT;
    // Read, not yet checked: the profile's initialisation verifies the
    // record's signature before its contents reach the context.
    keyFlags |= KMF_CFG_READ;
    return EKM_OK;
}

int KeyManager::writeToSftToken(MemFile& record, const std::string& label, bool remember)
{
    if (record.pBuf == nullptr || record.len <= 0)
        return EKM_BAD_ARGS;
    const bool remembered = hasDesc(cfgToken);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const char* desc = nullptr;
        int slot = -1;
        int pinKind = 1;
        if (remembered) {
            if (attempt == 1)
                return KM_NO_TOKEN_TOOK_IT;
            if (sameDesc(cfgToken, sgnTokenDesc))
                pinKind = 1;
            else if (sameDesc(cfgToken, decTokenDesc))
                pinKind = 2;
            else
                internalError();
            desc = cfgToken;
            slot = cfgSlot;
        } else if (attempt == 0) {
            if (!hasDesc(sgnTokenDesc))
                continue;
            desc = sgnTokenDesc;
            slot = sgnSlotIdx;
        } else {
            if (!hasDesc(decTokenDesc))
                return KM_NO_TOKEN_TOOK_IT;
            desc = decTokenDesc;
            slot = decSlotIdx;
            pinKind = 2;
        }
        KMPin pin;
        KMPinGuard pinGuard(&pin);
        bool external = false;
        const int got = contextPin(pinKind, pin, &external, true);
        if (got == 41)
            return pinKind == 1 ? EKM_NO_SGN_PIN : EKM_NO_DEC_PIN;
        if (got != 0)
            internalError();
        int rc = openPKCS11TokenSession(desc, slot, true);
        if (rc != EKM_OK)
            return rc;
        rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()), static_cast<int>(pin.size()),
                              external);
        if (rc != EKM_OK)
            return rc;
        CK_OBJECT_HANDLE old = 0;
        const int lookup = pkcs11Dev.getDataObjectHandle(old, label.c_str());
        if (lookup != E_P11D_OK && lookup != E_P11D_NOT_FOUND)
            return EKM_CRD_COM;
        // The new object is written first, so that a failed write keeps the
        // old record on the token.
        CK_OBJECT_HANDLE created = 0;
        if (pkcs11Dev.createDataObject(created, label.c_str(), 1, 0, kCfgApplication, record.pBuf,
                                       static_cast<CK_ULONG>(record.len)) != E_P11D_OK) {
            kmLog(ILogger::Error, "KeyManager::writeToSftToken. pkcs11Dev.createDataObject return " +
                                      std::to_string(pkcs11Dev.lastRv));
            continue;
        }
        if (lookup == E_P11D_OK && pkcs11Dev.deleteObject(old) != E_P11D_OK) {
            // Two objects under one label would make every later lookup
            // ambiguous: the new one goes again and the old record stays.
            kmLog(ILogger::Error, "KeyManager::writeToSftToken. pkcs11Dev.deleteObject return " +
                                      std::to_string(pkcs11Dev.lastRv));
            (void)pkcs11Dev.deleteObject(created);
            return EKM_CRD_COM;
        }
        if (remember && !remembered) {
            std::memmove(cfgToken, desc, 48);
            cfgToken[48] = '\0';
            cfgSlot = slot;
        }
        return EKM_OK;
    }
    return KM_NO_TOKEN_TOOK_IT;
}

int KeyManager::readFromSftToken(MemFile& record, const std::string& label, bool remember)
{
    kmLog(ILogger::Info, "KeyManager::readFromSftToken. BEGIN");
    const bool remembered = hasDesc(cfgToken);
    const char* desc = nullptr;
    int slot = -1;
    CK_OBJECT_HANDLE object = 0;
    int lookup = E_P11D_NOT_FOUND;
    if (remembered) {
        desc = cfgToken;
        slot = cfgSlot;
    } else if (hasDesc(sgnTokenDesc)) {
        desc = sgnTokenDesc;
        slot = sgnSlotIdx;
    }
    if (desc != nullptr) {
        const int rc = openPKCS11TokenSession(desc, slot, false);
        if (rc != EKM_OK)
            return rc;
        lookup = pkcs11Dev.getDataObjectHandle(object, label.c_str());
        if (lookup == E_P11D_NOT_FOUND && remembered)
            return KM_NO_SUCH_OBJECT;
    }
    if (lookup == E_P11D_NOT_FOUND) {
        if (!hasDesc(decTokenDesc))
            return KM_NO_SUCH_OBJECT;
        desc = decTokenDesc;
        slot = decSlotIdx;
        const int rc = openPKCS11TokenSession(desc, slot, false);
        if (rc != EKM_OK)
            return rc;
        lookup = pkcs11Dev.getDataObjectHandle(object, label.c_str());
        if (lookup == E_P11D_NOT_FOUND)
            return KM_NO_SUCH_OBJECT;
    }
    if (lookup != E_P11D_OK) {
        kmLog(ILogger::Error, "KeyManager::readFromSftToken. Problem with reading configuration. "
                              "pkcs11Dev.getDataObjectHandle return " +
                                  std::to_string(pkcs11Dev.lastRv));
        return EKM_CRD_COM;
    }
    CK_ULONG length = 0;
    std::unique_ptr<unsigned char[]> value;
    try {
        value.reset(pkcs11Dev.getObjectAttribute(object, CKA_VALUE, length));
    } catch (const P11DeviceException&) {
        value.reset();
    }
    if (!value) {
        kmLog(ILogger::Error, "KeyManager::readFromSftToken. pkcs11Dev.getObjectAttribute CKA_VALUE return " +
                                  std::to_string(pkcs11Dev.lastRv));
        return EKM_CRD_COM;
    }
    short written = -1;
    try {
        written = record.write(length, value.get());
    } catch (const std::bad_alloc&) {
        written = -1;
    }
    ZeroizeMemory(value.get(), length);
    if (written != 0)
        return EKM_MEMORY;
    if (remember && !remembered) {
        std::memmove(cfgToken, desc, 48);
        cfgToken[48] = '\0';
        cfgSlot = slot;
    }
    return EKM_OK;
}
