// Generation of the user's key pair before a certificate is requested: RSA in
// software or on the profile's PKCS#11 token, DSA and EC in software. The new
// key is recorded in the key manager as the key of its role, and
// deleteNewGeneratedKey undoes the last generation (from the token as well)
// when its certificate is never installed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvSha1.h"
#include "Logger.h"
#include "StrUtils.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "lvdsa.h"
#include "lvgeneraldsa.h"
#include "lvgfpkeydomain.h"
#include "lvrsakeygen.h"
#include "src/api/core/mrvctx.h"

namespace {

constexpr int kExponent65537 = 9;        // the public-exponent code of 65537
constexpr int kTokenKeyGenFailed = 5;    // the token refused the generation; a curve without a domain
constexpr int kPinRefused = 34;          // the context's refusal of a PIN
constexpr int kMinRsaBits = 1024;
constexpr int kMaxRsaBits = 16384;
constexpr int kDsaPBits = LV_GFP_80_BITS_SECURITY_LEVEL_P_BITS;
constexpr int kDsaQBits = LV_GFP_80_BITS_SECURITY_LEVEL_Q_BITS;
constexpr std::size_t kIdOctets = 20;
constexpr std::size_t kTokenDescChars = 48;
// New token identifiers that collide with a key already there are moved on
// by a second at a time, this many times at most.
constexpr int kIdAttempts = 16;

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

bool sha1(const unsigned char* data, std::size_t length, unsigned char out[kIdOctets])
{
    try {
        LvSha1 h;
        h.process(data, static_cast<unsigned int>(length));
        h.getHash(kIdOctets, out);
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    }
    return true;
}

std::vector<unsigned char> idOf(const unsigned char id[kIdOctets]) { return {id, id + kIdOctets}; }

void addOnce(std::vector<std::vector<unsigned char>>& ids, const std::vector<unsigned char>& id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// The identifier of a key made on a token: SHA-1 of the time as a 64-bit
// little-endian count of seconds and the token's 48-character description.
void tokenKeyId(std::int64_t seconds, const char* desc, unsigned char out[kIdOctets])
{
    unsigned char block[8 + kTokenDescChars];
    std::uint64_t t = static_cast<std::uint64_t>(seconds);
    for (int i = 0; i < 8; ++i, t >>= 8)
        block[i] = static_cast<unsigned char>(t & 0xFF);
    const std::size_t n = strnlen(desc, kTokenDescChars);
    std::memcpy(block + 8, desc, n);
    std::memset(block + 8 + n, ' ', kTokenDescChars - n);
    sha1(block, sizeof block, out);
}

// Sets and clears bits of the key description (bit 0 a signing key, 1 a
// decryption key, 2 one key for both), kept alike in keyPresence and in the
// key-information record.
void changePresence(std::uint32_t& presence, KMKeyFile& keyFile, std::uint32_t set, std::uint32_t clear)
{
    presence = (presence & ~clear) | set;
    if (keyFile.keyFlags.getBitCount() < 3)
        keyFile.keyFlags.build(3);
    for (long bit = 0; bit < 3; ++bit) {
        if ((set >> bit) & 1u)
            keyFile.keyFlags.setBit(bit, 1);
        else if ((clear >> bit) & 1u)
            keyFile.keyFlags.setBit(bit, 0);
    }
}

template <class Key>
void dropKey(std::unique_ptr<Key>& key)
{
    if (key)
        key->clean();
    key.reset();
}

}  // namespace

// ---------------------------------------------------------------------------
// RSA

int KeyManager::generateRsaUserKey(KeyType keyType, int exponent, int bits, KeyScheme keyScheme)
{
    if (keyScheme != KS_RSA && keyScheme != KS_RSAPSS)
        internalError("keyScheme == KS_RSA || keyScheme == KS_RSAPSS");
    if (keyScheme == KS_RSAPSS && keyType != KT_SIG)
        internalError("keyScheme != KS_RSAPSS || keyType == KT_SIG");
    if (keyType != KT_SIG && keyType != KT_ENC && keyType != KT_BOTH)
        internalError("keyType == KT_SIG || keyType == KT_ENC || keyType == KT_BOTH");
    const int kind = devType();
    if (kind != KDEV_SFT && kind != KDEV_PKCS11)
        internalError("devType() == KDEV_SFT || devType() == KDEV_PKCS11");
    // Sizes no key of the suite may have are refused before any arithmetic.
    if (bits < kMinRsaBits || bits > kMaxRsaBits)
        internalError("bits >= 1024 && bits <= 16384");
    const bool encryption = keyType == KT_ENC;
    const bool signing = keyType == KT_SIG || keyType == KT_BOTH;

    if (kind == KDEV_SFT) {
        if (encryption ? decryptKeyLength != 0 : signKeyLength != 0)
            internalError(encryption ? "encKeyLen == 0" : "signKeyLen == 0");
        LvRsaPublicKey lvPub;
        LvRsaPrivateKey lvPrv;
        int reseed = EKM_OK;
        // A cycled generator is reseeded and the generation repeated.
        withReseed([&] {
            generateKeyPair(lvPub, lvPrv, static_cast<unsigned>(bits), &rbg, exponent);
            return 0;
        }, reseed);
        if (reseed != EKM_OK)
            return reseed;
        std::unique_ptr<RSAPrivateKey> key(new RSAPrivateKey);
        unsigned char id[kIdOctets];
        if (!key->build(lvPrv) || !KeyParameters::computeKeyId(*key, id))
            return EKM_MEMORY;
        const int length = key->keyBytes();
        if (encryption) {
            encRsaKey = std::move(key);
            decryptKeyLength = length;
            addOnce(encKeyIds, idOf(id));
            changePresence(keyPresence, keyFile, 2u, 4u);
            keyFlags = (keyFlags & ~KMF_DEC_CRT) | KMF_DEC_KEY;
        } else {
            rsaKey = std::move(key);
            signKeyLength = length;
            addOnce(signKeyIds, idOf(id));
            if (keyType == KT_BOTH) {
                // One key in both roles decrypts as well.
                decryptKeyLength = length;
                addOnce(encKeyIds, idOf(id));
                changePresence(keyPresence, keyFile, 4u, 3u);
                keyFlags = (keyFlags & ~(KMF_SIGN_CRT | KMF_DEC_CRT)) | KMF_SIGN_KEY | KMF_DEC_KEY;
            } else {
                changePresence(keyPresence, keyFile, 1u, 4u);
                keyFlags = (keyFlags & ~KMF_SIGN_CRT) | KMF_SIGN_KEY;
            }
            signKeyScheme = keyScheme;
        }
        newKeyType = keyType;
        return EKM_OK;
    }

    // --- on the token
    if (exponent != kExponent65537)
        return 33;
    if (!moduleLoaded)
        return EKM_NO_P11_LIB;
    // Both PIN copies are wiped when the generation ends.
    KMPinGuard sgnGuard(&sgnPin);
    KMPinGuard decGuard(&decPin);
    KMPin& pin = encryption ? decPin : sgnPin;
    bool& external = encryption ? externalEncPin : externalSgnPin;
    const int pinRc = contextPin(encryption ? 2 : 1, pin, &external, true);
    if (pinRc == 41)
        return encryption ? EKM_NO_DEC_PIN : EKM_NO_SGN_PIN;
    if (pinRc == kPinRefused)
        return EKM_WRONG_PIN;
    if (pinRc != 0)
        internalError("getPIN() == 0");
    const char* desc = encryption ? decTokenDesc : sgnTokenDesc;
    int rc = openPKCS11TokenSession(desc, -1, true);
    if (rc != EKM_OK)
        return rc;
    rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(pin.data()), static_cast<int>(pin.size()), external);
    if (rc != EKM_OK) {
        (void)closeSession();
        return rc;
    }

    // Two keys made within one second on one token would share the
    // identifier; the time is moved on until it names no key there yet.
    unsigned char id[kIdOctets];
    std::int64_t seconds = static_cast<std::int64_t>(std::time(nullptr));
    for (int attempt = 0;; ++attempt, ++seconds) {
        tokenKeyId(seconds, desc, id);
        CK_OBJECT_HANDLE existing = 0;
        const int found = pkcs11Dev.getRSAPrivateKeyHandle(existing, nullptr, id, kIdOctets, nullptr, 0, nullptr, 0);
        if (found == E_P11D_NOT_FOUND)
            break;
        if ((found != E_P11D_OK && found != E_P11D_TOO_MANY) || attempt + 1 >= kIdAttempts) {
            (void)closeSession();
            return EKM_CRD_COM;
        }
    }

    std::string label;
    const std::string& name = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfileName() : std::string();
    if (!name.empty())
        label = name + (keyType == KT_SIG ? "-SGN" : keyType == KT_ENC ? "-ENC" : "-SGN_ENC");
    static const unsigned char kE65537[] = {0x01, 0x00, 0x01};
    CK_OBJECT_HANDLE prv = 0;
    CK_OBJECT_HANDLE pub = 0;
    // The private key signs in every role: a request for the encryption key
    // is signed with that key.
    if (pkcs11Dev.generateRSAKeyPair(prv, pub, static_cast<CK_ULONG>(bits), kE65537, sizeof kE65537, 1,
                                     keyType != KT_SIG ? 1 : 0, label.empty() ? nullptr : label.c_str(), id,
                                     kIdOctets, nullptr, 0) != E_P11D_OK) {
        kmLog(ILogger::Error, "KeyManager::generateRsaUserKey. generateRSAKeyPair failed");
        (void)closeSession();
        return kTokenKeyGenFailed;
    }
    const std::vector<unsigned char> newId = idOf(id);
    if (keyType == KT_ENC || keyType == KT_BOTH) {
        keyFlags |= KMF_DEC_KEY;
        decryptKeyLength = bits / 8;
        addOnce(encKeyIds, newId);
        // The new key is the one that requests and deletion name.
        selectedEncKeyId = newId;
        if (keyType == KT_ENC)
            changePresence(keyPresence, keyFile, 2u, 4u);
    }
    if (signing) {
        keyFlags |= KMF_SIGN_KEY;
        signKeyLength = bits / 8;
        addOnce(signKeyIds, newId);
        selectedSignKeyId = newId;
        if (keyType == KT_BOTH) {
            changePresence(keyPresence, keyFile, 4u, 3u);
            keyFlags &= ~(KMF_SIGN_CRT | KMF_DEC_CRT);
        } else {
            changePresence(keyPresence, keyFile, 1u, 4u);
            keyFlags &= ~KMF_SIGN_CRT;
        }
        // A token key signs PKCS#1 v1.5, whatever scheme was asked for.
        signKeyScheme = KS_RSA;
    }
    newKeyType = keyType;
    // The session stays open: deleteNewGeneratedKey works in it.
    return EKM_OK;
}

// ---------------------------------------------------------------------------
// DSA

int KeyManager::generateDsaUserKey(int keyBits)
{
    if (keyBits != kDsaPBits)
        internalError("keyBits == LV_GFP_80_BITS_SECURITY_LEVEL_P_BITS");
    if (signKeyLength != 0)
        internalError("signKeyLen == 0");
    LvDsaKeyDomain domain;
    LvDsaPublicKey lvPub;
    LvDsaPrivateKey lvPrv;
    int reseed = EKM_OK;
    const int rc = withReseed([&] {
        if (!domain.generateParams(&rbgDss, kDsaQBits, kDsaPBits, nullptr, nullptr))
            return 1;
        lvPub.setDomain(&domain);
        lvPrv.setDomain(&domain);
        generateKeyPair(lvPub, lvPrv, &domain, &rbgDss);
        return 0;
    }, reseed);
    if (reseed != EKM_OK)
        return reseed;
    if (rc != 0)
        internalError("generateParams()");
    std::unique_ptr<DSAPrivateKey> key(new DSAPrivateKey);
    unsigned char id[kIdOctets];
    bool built = false;
    try {
        built = key->build(lvPrv, domain) && KeyParameters::computeKeyId(*key, id);
    } catch (const ZirizException&) {
        throw;
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    }
    if (!built)
        return EKM_MEMORY;
    DSAParameters group;
    if (!key->exportGroup(group))
        return EKM_MEMORY;
    const int length = group.p.significantBytes();
    dsaKey = std::move(key);
    signKeyLength = length;
    addOnce(signKeyIds, idOf(id));
    changePresence(keyPresence, keyFile, 1u, 4u);
    signKeyScheme = KS_DSA;
    newKeyType = KT_SIG;
    keyFlags = (keyFlags & ~KMF_SIGN_CRT) | KMF_SIGN_KEY;
    ZeroizeMemory(id, sizeof id);
    return EKM_OK;
}

// ---------------------------------------------------------------------------
// EC

int KeyManager::generateECDsaUserKey(KeyType keyType, StdECId curve, bool explicitParams)
{
    if (keyType != KT_SIG && keyType != KT_ENC && keyType != KT_BOTH)
        internalError("keyType == KT_SIG || keyType == KT_ENC || keyType == KT_BOTH");
    const bool encryption = keyType == KT_ENC;
    if (encryption ? decryptKeyLength != 0 : signKeyLength != 0)
        internalError(encryption ? "encKeyLen == 0" : "signKeyLen == 0");
    const StdECDesc* desc = getStdECDesc(curve);
    const LvGeneralDsaKeyDomain* domain = nullptr;
    if (desc != nullptr)
        domain = desc->epDomain != nullptr ? static_cast<const LvGeneralDsaKeyDomain*>(desc->epDomain)
                                           : static_cast<const LvGeneralDsaKeyDomain*>(desc->e2nDomain);
    if (domain == nullptr)
        return kTokenKeyGenFailed;

    LvGeneralDsaPrivateKey lvPrv;
    LvGeneralDsaPublicKey lvPub;
    int reseed = EKM_OK;
    withReseed([&] {
        lvPub.setDomain(domain);
        lvPrv.setDomain(domain);
        generateKeyPair(lvPub, lvPrv, domain, &rbgDss);
        return 0;
    }, reseed);
    if (reseed != EKM_OK)
        return reseed;

    std::unique_ptr<ECPrivateKey> key(new ECPrivateKey);
    ECDomainParameters params;
    ECPublicKey point;
    try {
        if (!key->build(lvPrv))
            return EKM_MEMORY;
        if (desc->oid != nullptr && !explicitParams) {
            params = *desc->oid;
        } else {
            ECSpecifiedDomain specified;
            if (!specified.build(*domain))
                return EKM_MEMORY;
            params = specified;
        }
        key->parameters.inner = params;
        key->hasParameters = true;
        if (!point.buildEC(lvPub))
            return EKM_MEMORY;
        key->publicKey.inner = point;
        key->hasPublicKey = true;
    } catch (const ZirizException&) {
        throw;
    } catch (const std::bad_alloc&) {
        return EKM_MEMORY;
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    }
    unsigned char id[kIdOctets];
    if (!KeyParameters::computeKeyId(point, id))
        return EKM_MEMORY;
    // Counted in bits, as a certificate's keyLen counts EC keys.
    const int length = params.keyBits();

    if (encryption) {
        // Recorded as an RSA encryption key would be, so that the key store
        // keeps it and deleteNewGeneratedKey can drop it.
        encEcKey = std::move(key);
        decryptKeyLength = length;
        addOnce(encKeyIds, idOf(id));
        changePresence(keyPresence, keyFile, 2u, 4u);
        keyFlags = (keyFlags & ~KMF_DEC_CRT) | KMF_DEC_KEY;
        newKeyType = KT_ENC;
    } else {
        ecKey = std::move(key);
        signKeyLength = length;
        addOnce(signKeyIds, idOf(id));
        changePresence(keyPresence, keyFile, 1u, 4u);
        keyFlags = (keyFlags & ~KMF_SIGN_CRT) | KMF_SIGN_KEY;
        signKeyScheme = KS_ECDSA;
        newKeyType = KT_SIG;
    }
    return EKM_OK;
}

// ---------------------------------------------------------------------------
// Undoing the last generation

int KeyManager::deleteNewGeneratedKey()
{
    if (newKeyType == KT_NONE)
        return EKM_OK;
    const int type = newKeyType;
    const bool signRole = type == KT_SIG || type == KT_BOTH;
    const bool encRole = type == KT_ENC || type == KT_BOTH;
    const int kind = devType();
    if (kind != KDEV_SFT && kind != KDEV_PKCS11)
        internalError("devType() == KDEV_SFT || devType() == KDEV_PKCS11");

    if (kind == KDEV_PKCS11) {
        if (!isSessionOpen())
            return EKM_NO_P11_LIB;
        // Only the objects of the new key's own identifier go: with no
        // identifier to name them nothing is looked up, since an empty
        // template would match any key of the token.
        const std::vector<unsigned char>& id = type == KT_ENC ? selectedEncKeyId : selectedSignKeyId;
        if (!id.empty()) {
            for (bool privateKey : {true, false}) {
                CK_OBJECT_HANDLE h = 0;
                const int found =
                    privateKey ? pkcs11Dev.getRSAPrivateKeyHandle(h, nullptr, id.data(), static_cast<CK_ULONG>(id.size()),
                                                                  nullptr, 0, nullptr, 0)
                               : pkcs11Dev.getRSAPublicKeyHandle(h, nullptr, id.data(), static_cast<int>(id.size()),
                                                                 nullptr, 0);
                if (found == E_P11D_NOT_FOUND)
                    continue;
                if (found != E_P11D_OK || pkcs11Dev.deleteObject(h) != E_P11D_OK)
                    return EKM_CRD_COM;
            }
        }
    }

    if (signRole) {
        keyFlags &= ~KMF_SIGN_KEY;
        dropKey(rsaKey);
        dropKey(dsaKey);
        dropKey(ecKey);
        signKeyLength = 0;
        signKeyScheme = KS_NONE;
    }
    if (encRole) {
        keyFlags &= ~KMF_DEC_KEY;
        dropKey(encRsaKey);
        dropKey(encEcKey);
        decryptKeyLength = 0;
    }
    changePresence(keyPresence, keyFile, 0u, type == KT_SIG ? 1u : type == KT_ENC ? 2u : 4u);
    if (encRole)
        clearSelectedKeys(false);
    if (type != KT_ENC)
        clearSelectedKeys(true);
    newKeyType = KT_NONE;
    return EKM_OK;
}
