// Session keys of protected messages: the content key encrypted for each
// recipient (RSA key transport, ephemeral-static EC agreement with AES key
// wrap) and decrypted for the user with the user's key (software or token), a
// temporary key, or a key fetched from the key archive.
//
// EC agreement follows the CMS form of ephemeral-static ECDH: a fresh key
// pair on the recipient's curve for every message, Z the x coordinate of the
// shared point, the key-encryption key the X9.63 derivation over Z and the
// DER ECC-CMS-SharedInfo, and the content key wrapped under it. A token only
// computes Z (plain derivation of the field length); the derivation and the
// unwrapping run here.
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Base64.h"
#include "LvHmac.h"
#include "LvMgf.h"
#include "LvRbg.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "algnames.h"
#include "asnoids.h"
#include "ecstdtab.h"
#include "src/src/keys/keymgr.h"
#include "keytrans.h"
#include "libut/ZirizException.h"
#include "lvaeswrap.h"
#include "lvgeneraldh.h"
#include "lvrsaunpad.h"
#include "src/api/core/mrvctx.h"
#include "subpubki.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
    throw ZirizException((std::string("Assertion ") + expr + " failed in src/src/keymgr_seskey").c_str());
}

void wipe(std::vector<unsigned char>& v)
{
    if (!v.empty())
        ZeroizeMemory(v.data(), v.size());
    v.clear();
}

struct WipeVec {
    explicit WipeVec(std::vector<unsigned char>& v) : vec(v) {}
    ~WipeVec() { wipe(vec); }
    WipeVec(const WipeVec&) = delete;
    WipeVec& operator=(const WipeVec&) = delete;
    std::vector<unsigned char>& vec;
};

// The significant octets of an INTEGER, so that serial numbers compare as
// numbers whatever their encodings' length.
std::vector<unsigned char> integerValue(const ASNinteger& i)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(i.getMemory());
    long n = i.getContentsLength();
    if (p == nullptr || n <= 0)
        return {};
    while (n > 1 && ((p[0] == 0x00 && !(p[1] & 0x80)) || (p[0] == 0xFF && (p[1] & 0x80)))) {
        ++p;
        --n;
    }
    return std::vector<unsigned char>(p, p + n);
}

bool addressedTo(const SignedCertificate& cert, const ASNinteger& serial, const DistinguishedName& issuer)
{
    const TBSCertificate& tbs = cert.tbsCertificate;
    const std::vector<unsigned char> s = integerValue(serial);
    return !s.empty() && s == integerValue(tbs.serialNumber) && tbs.issuer == issuer;
}

// The content cipher's key length in octets; 0 for an unknown cipher.
int cipherKeyLength(const ASNobjectId& algo)
{
    int keyLength = 0;
    if (bcOidToParameters(algo, nullptr, nullptr, nullptr, nullptr, &keyLength) <= 0)
        return 0;
    return keyLength;
}

// The DER of the shared info; false when it cannot be written.
bool sharedInfoDer(const SharedInfo& si, std::vector<unsigned char>& out)
{
    MemFile m;
    if (si.write(&m) <= 0 || m.len <= 0)
        return false;
    out.assign(reinterpret_cast<const unsigned char*>(m.pBuf), reinterpret_cast<const unsigned char*>(m.pBuf) + m.len);
    return true;
}

// Whether `oid` is one of the AES key-wrap algorithms.
bool isAesWrap(const ASNobjectId& oid)
{
    return SharedInfo::keyWrapKeyLength(oid) != 0;
}

// Z of our private key and the peer's point on `domain`: the x coordinate of
// the shared point, as long as the field. The peer's point is checked against
// the domain as it is set. 0, 4 memory, or 68 an unusable key or point.
int ecdhSecret(const LvGeneralDsaPrivateKey& priv, const ECPublicKey& peer, const LvGeneralDsaKeyDomain* domain,
               LvHashAlgo hash, std::vector<unsigned char>& z)
{
    if (domain == nullptr)
        return EKM_EC_KEY_UNUSABLE;
    try {
        LvGeneralDsaPublicKey pub;
        pub.setDomain(domain);
        const int rc = peer.pubExport(pub);
        if (rc == 1)
            return EKM_MEMORY;
        if (rc != 0)
            return EKM_EC_KEY_UNUSABLE;
        LvGeneralDhSecret dh(hash);
        dh.setPrivateKey(&priv);
        dh.setPublicKey(&pub);
        dh.generateSecret();
        z.assign(dh.getSecretOctets(), 0);
        if (z.empty() || dh.getSecret(z.data(), static_cast<unsigned>(z.size())) != z.size()) {
            wipe(z);
            return EKM_EC_KEY_UNUSABLE;
        }
    } catch (const std::bad_alloc&) {
        wipe(z);
        return EKM_MEMORY;
    } catch (const std::exception&) {
        wipe(z);
        return EKM_EC_KEY_UNUSABLE;
    }
    return EKM_OK;
}

// The key-encryption key from Z (by the shared info's wrap algorithm) and the
// content key unwrapped with it: `key` receives exactly `keyLen` octets. 0,
// 1 no usable wrap algorithm or derivation, 18 a wrapped key of another
// length or one that fails its integrity check.
int unwrapWithZ(const std::vector<unsigned char>& z, const SessionKeyData& keyData, int keyLen,
                std::vector<unsigned char>& key)
{
    if (keyData.sharedInfo == nullptr)
        return EKM_BAD_ARGS;
    const unsigned kekLen = SharedInfo::keyWrapKeyLength(keyData.sharedInfo->keyInfo.algorithm);
    std::vector<unsigned char> si;
    if (kekLen == 0 || !sharedInfoDer(*keyData.sharedInfo, si))
        return EKM_BAD_ARGS;
    if (keyLen < 16 || keyLen % 8 != 0 || keyData.encryptedKey.size() != static_cast<std::size_t>(keyLen) + 8)
        return EKM_BAD_SES_KEY;
    std::vector<unsigned char> kek(kekLen);
    WipeVec kekWipe(kek);
    // Variant 0 (Z as the key) has no place in CMS: the X9.63 derivation
    // stands in for it.
    const int variant = keyData.kdfVariant == 0 ? LV_MGF_ALGO_KDF2 : keyData.kdfVariant;
    if (!KeyManager::deriveKek(variant, keyData.kdfHash, z.data(), static_cast<unsigned>(z.size()), si.data(),
                               static_cast<unsigned>(si.size()), kek.data(), kekLen))
        return EKM_BAD_ARGS;
    key.assign(static_cast<std::size_t>(keyLen), 0);
    LvAesWrap w(kek.data(), kek.size());
    const unsigned r = w.unwrap(key.data(), key.size(), keyData.encryptedKey.data(), keyData.encryptedKey.size());
    if (r != LV_AES_WRAP_OK) {
        wipe(key);
        return EKM_BAD_SES_KEY;
    }
    return EKM_OK;
}

// Puts a transported key back into the order of the software ciphers when
// the content algorithm is one of the device's own identifiers.
void deviceKeyOrderBack(const ASNobjectId& algo, unsigned char* key, int length)
{
    LvBcAlgo bc = LV_BC_ALGO_AES;
    bool device = false;
    if (bcOidToParameters(algo, nullptr, &bc, &device, nullptr, nullptr) <= 0)
        internalError("bcOidToParameters(bcAlgo)");
    if (!device)
        return;
    if ((bc == LV_BC_ALGO_TDES || bc == LV_BC_ALGO_DES_EEE) && length >= 24) {
        for (int i = 0; i < 8; ++i)
            std::swap(key[i], key[16 + i]);
    } else if (bc == LV_BC_ALGO_DES_XEEEX && length >= 32) {
        for (int i = 0; i < 8; ++i)
            std::swap(key[8 + i], key[24 + i]);
    }
}

// Installs a transported session key: its cipher, PKCS#7 padding.
int installTransported(MsgCtx* ctx, unsigned char* key, int length, const ASNobjectId& algo)
{
    if (length <= 0 || length > static_cast<int>(sizeof ctx->sesKey))
        return EKM_BAD_SES_KEY;
    deviceKeyOrderBack(algo, key, length);
    if (!ctx->installSesKey(key, length, &algo))
        return EKM_BAD_SES_KEY;
    ctx->cipher.setPadAlgo(LV_SYM_ENC_PAD_PKCS7);
    return EKM_OK;
}

// The stand-in session key for a key transport whose padding is wrong: an
// HMAC of the encrypted key under a secret drawn once per process. It is the
// same each time the same message is opened, so that sending a message twice
// does not tell a bad padding (a new random key, a new outcome each time)
// from a good one (RFC 3218, 2.3, made repeatable).
void standInKey(const std::vector<unsigned char>& encryptedKey, unsigned char* out, std::size_t want)
{
    static const std::vector<unsigned char> secret = [] {
        std::vector<unsigned char> s(32);
        lvRbgOsEntropy(s.data(), static_cast<unsigned>(s.size()));
        return s;
    }();
    LvHmac mac(LV_HASH_DHF_ALGO_SHA256);
    mac.setKey(secret.data(), static_cast<unsigned>(secret.size()));
    unsigned char block[32];
    for (std::size_t at = 0, counter = 0; at < want; at += sizeof block, ++counter) {
        const unsigned char index = static_cast<unsigned char>(counter);
        mac.init();
        mac.step(&index, 1);
        mac.step(encryptedKey.data(), static_cast<unsigned>(encryptedKey.size()));
        mac.finish();
        mac.getMac(sizeof block, block);
        std::memcpy(out + at, block, std::min(sizeof block, want - at));
    }
    ZeroizeMemory(block, sizeof block);
}

// Removes PKCS#1 v1.5 type 2 padding from the k-octet block `em` without
// branching on its contents, and takes the message when it is well formed
// and exactly `want` octets long; otherwise `out` receives the stand-in
// octets `fallback`. The caller goes on in both cases, so that a padding
// oracle learns nothing from the result or the time it takes.
void unpadOrFallback(const unsigned char* em, unsigned k, unsigned want, const unsigned char* fallback,
                     unsigned char* out)
{
    (void)lvRsaPkcs1UnpadOrFallback(em, k, want, fallback, out);
}

// Whether a failed token decryption says the key cannot be used at all,
// whatever the ciphertext. Every other failure may be the token's word on the
// padding (some tokens answer CKR_GENERAL_ERROR to it) and is taken as a
// refused ciphertext: the caller goes on as with a bad padding.
bool tokenKeyUnusable(int answer, CK_RV rv)
{
    return answer != E_P11D_PKCS || PKCS11Device::decryptionKeyUnusable(rv);
}

// The token's decryption of `input` (the token removes the padding) into
// `out`: the message when it has exactly `want` octets, else `substitute`,
// chosen by masks, so that a refused padding or a message of another length
// reads as a wrong key does. False only for a key the token cannot use at
// all. `room` (at least `want`) is the size of the token's output buffer.
bool tokenMessageOrSubstitute(PKCS11Device& dev, CK_OBJECT_HANDLE handle, const unsigned char* input, int length,
                              std::size_t room, const unsigned char* substitute, unsigned char* out, std::size_t want)
{
    std::vector<unsigned char> plain(room, 0);
    WipeVec plainWipe(plain);
    CK_ULONG n = plain.size();
    const int answer = dev.decryptRSA(handle, input, length, plain.data(), n);
    if (answer != E_P11D_OK) {
        if (tokenKeyUnusable(answer, dev.lastRv))
            return false;
        n = 0;
    }
    if (n > plain.size())
        n = 0;
    (void)lvRsaLengthOrFallback(plain.data(), static_cast<unsigned>(n), static_cast<unsigned>(want), substitute,
                                out);
    return true;
}

}  // namespace

SessionKeyData::~SessionKeyData()
{
    if (!encryptedKey.empty())
        ZeroizeMemory(encryptedKey.data(), encryptedKey.size());
}

// ---------------------------------------------------------------------------
// The key derivation of an agreement

bool KeyManager::deriveKek(int variant, LvHashAlgo hash, const unsigned char* z, unsigned zLen,
                           const unsigned char* sharedInfo, unsigned sharedInfoLen, unsigned char* out,
                           unsigned outLen)
{
    if (z == nullptr || zLen == 0 || out == nullptr || outLen == 0)
        return false;
    unsigned hashLen = 0;
    if (digestToOidAndLen(hash, nullptr, &hashLen, nullptr) <= 0 || hashLen == 0)
        return false;
    try {
        switch (variant) {
        case 0:
            if (outLen > zLen)
                return false;
            std::memcpy(out, z, outLen);
            return true;
        case LV_MGF_ALGO_KDF2: {
            // X9.63: Hash(Z || counter || sharedInfo), counter from 1.
            LvGeneralDhSecret kdf(hash);
            kdf.deriveKey(out, outLen, sharedInfo, sharedInfoLen, z, zLen);
            return true;
        }
        case LV_MGF_ALGO_MGF1: {
            std::vector<unsigned char> seed(z, z + zLen);
            if (sharedInfo != nullptr)
                seed.insert(seed.end(), sharedInfo, sharedInfo + sharedInfoLen);
            WipeVec seedWipe(seed);
            LvMgf1 mgf(hash, hashLen);
            mgf.generateMask(out, outLen, seed.data(), static_cast<unsigned>(seed.size()));
            return true;
        }
        case LV_MGF_ALGO_HKDF: {
            // Extract over Z without salt, expand without info.
            LvHKdf hkdf(hash, nullptr, 0);
            hkdf.init(z, zLen);
            hkdf.step(out, outLen, nullptr, 0);
            hkdf.finish();
            return true;
        }
        default:
            return false;
        }
    } catch (const std::exception&) {
        ZeroizeMemory(out, outLen);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Protecting the session key for a recipient

int KeyManager::encryptSesKey(MsgCtx* ctx, unsigned char* ivOut, int ivLen, bool deviceKeyOrder,
                              SessionKeyData& keyData)
{
    if (ctx == nullptr || !ctx->hasMagic())
        return EKM_BAD_ARGS;
    if (ctx->sesKeyReady == 0)
        return EKM_NO_KEY;
    const int kind = devType();
    const int ivCopy = std::max(0, std::min(ivLen, static_cast<int>(sizeof ctx->iv)));
    if (kind == KDEV_SFT || kind == KDEV_PKCS11 || kind == KDEV_MEMORY) {
        unsigned char work[256] = {};
        KMStackDataBufferGuard workGuard(work, sizeof work);
        if (ctx->sesKeyLen <= 0 || ctx->sesKeyLen > static_cast<int>(sizeof work))
            internalError("sesKeyLen");
        std::memcpy(work, ctx->sesKey, static_cast<std::size_t>(ctx->sesKeyLen));
        if (deviceKeyOrder) {
            LvBcAlgo bc = LV_BC_ALGO_AES;
            if (bcOidToParameters(ctx->bcAlgo, nullptr, &bc, nullptr, nullptr, nullptr) <= 0)
                internalError("bcOidToParameters(bcAlgo)");
            if (bc == LV_BC_ALGO_TDES || bc == LV_BC_ALGO_DES_EEE) {
                for (int i = 0; i < 8; ++i)
                    std::swap(work[i], work[16 + i]);
            } else if (bc == LV_BC_ALGO_DES_XEEEX) {
                for (int i = 0; i < 8; ++i)
                    std::swap(work[8 + i], work[24 + i]);
            }
        }
        if (ctx->typeOfKey == 0)
            return encryptRSA(ctx, work, keyData.encryptedKey, ivOut, ivLen);
        if (ctx->typeOfKey == 1) {
            if (keyData.sharedInfo == nullptr)
                return EKM_EC_KEY_UNUSABLE;
            const int rc = encryptEC(ctx->ecKey, ctx, work, keyData);
            if (rc == EKM_OK && ivOut != nullptr)
                std::memcpy(ivOut, ctx->iv, static_cast<std::size_t>(ivCopy));
            return rc;
        }
        return EKM_KEY_KIND;
    }
    if (kind == KDEV_TOLVO || kind == KDEV_VARDO)
        return EKM_NO_DEVICE_OP;
    if (kind == KDEV_VORTA) {
        if (ctx->vortaSeqId == 0)
            internalError("mctx->vortaSeqId != 0");
        if (ivOut != nullptr)
            std::memcpy(ivOut, ctx->iv, static_cast<std::size_t>(ivCopy));
        keyData.encryptedKey.assign(32768, 0);
        std::uint32_t length = 0;
        if (VtEncryptSesKey(nullptr, ctx->vortaSeqId, keyData.encryptedKey.data(),
                            static_cast<std::uint32_t>(keyData.encryptedKey.size()), &length) == 0 ||
            length > keyData.encryptedKey.size()) {
            keyData.encryptedKey.clear();
            reportError("KeyManager::encryptSesKey: VtEncryptSesKey nie powiodlo sie");
            if (mrvCtx != nullptr)
                mrvCtx->lastDevError = VtGetLastError();
            return EKM_VRT_COM;
        }
        keyData.encryptedKey.resize(length);
        return EKM_OK;
    }
    internalError("devType()");
}

int KeyManager::encryptRSA(MsgCtx* ctx, const unsigned char* key, std::vector<unsigned char>& encryptedKey,
                           unsigned char* ivOut, int ivLen)
{
    if (ctx == nullptr || key == nullptr || ctx->sesKeyLen <= 0)
        return EKM_BAD_ARGS;
    // The generator pads the block: it must be seeded first.
    unsigned char probe[1];
    const int seeded = rbgFill(probe, 1);
    ZeroizeMemory(probe, sizeof probe);
    if (seeded != EKM_OK)
        return seeded;
    for (int attempt = 0; attempt < 2; ++attempt) {
        MemFile out;
        const int rc = ctx->rsaKey.encryptRSAPkcsV15(key, static_cast<unsigned>(ctx->sesKeyLen), rbg, out);
        if (rc == 0) {
            encryptedKey.assign(reinterpret_cast<const unsigned char*>(out.pBuf),
                                reinterpret_cast<const unsigned char*>(out.pBuf) + out.len);
            if (ivOut != nullptr && ivLen > 0)
                std::memcpy(ivOut, ctx->iv, static_cast<std::size_t>(std::min(ivLen, static_cast<int>(sizeof ctx->iv))));
            return EKM_OK;
        }
        if (rc == 1 || rc == 2 || rc == 3 || rc == 5)
            return EKM_KEY_REFUSED;
        if (rc != 6 || attempt > 0)
            break;
        // The generator repeated itself: seed it again and encrypt once more.
        const int reseed = initRBGFromTheSeed();
        if (reseed != EKM_OK)
            return reseed;
    }
    internalError("encryptRSAPkcsV15 result");
}

int KeyManager::encryptEC(ECPublicKey& recipientKey, MsgCtx* ctx, const unsigned char* key, SessionKeyData& keyData)
{
    const int kind = devType();
    if (kind == KDEV_PKCS11)
        return encryptCryptoCard(recipientKey, ctx, key, keyData);
    // Keys in memory have no device either: the agreement is the software one.
    if (kind == KDEV_SFT || kind == KDEV_MEMORY)
        return encryptDisk(recipientKey, ctx, key, keyData);
    return EKM_NO_DEVICE_OP;
}

int KeyManager::encryptCryptoCard(ECPublicKey& recipientKey, MsgCtx* ctx, const unsigned char* key,
                                  SessionKeyData& keyData)
{
    // The sender's key is the message's ephemeral key: nothing of the token
    // takes part, so the agreement is the software one.
    return encryptDisk(recipientKey, ctx, key, keyData);
}

int KeyManager::encryptDisk(ECPublicKey& recipientKey, MsgCtx* ctx, const unsigned char* key,
                            SessionKeyData& keyData)
{
    if (ctx == nullptr || key == nullptr)
        return EKM_BAD_ARGS;
    if (keyData.kdfHash == 0 || keyData.sharedInfo == nullptr)
        return EKM_BAD_ARGS;
    const ASNobjectId& wrapAlgo = keyData.sharedInfo->keyInfo.algorithm;
    const unsigned kekLen = SharedInfo::keyWrapKeyLength(wrapAlgo);
    if (kekLen == 0)
        return EKM_EC_KEY_UNUSABLE;
    // A wrap algorithm named by the caller must be the one the shared info names.
    if (isAesWrap(keyData.contentAlgorithm) && !(keyData.contentAlgorithm == wrapAlgo))
        return EKM_BAD_ARGS;
    const int keyLen = ctx->sesKeyLen;
    if (keyLen < 16 || keyLen % 8 != 0 || keyLen > 256)
        return EKM_KEY_REFUSED;
    if (recipientKey.getContentsLength() <= 1)
        return EKM_KEY_NOT_FOUND;
    std::vector<unsigned char> si;
    if (!sharedInfoDer(*keyData.sharedInfo, si))
        return EKM_MEMORY;

    LvGeneralDsaPrivateKey eph = createEncryptKey(keyData);
    std::vector<unsigned char> z;
    WipeVec zWipe(z);
    const int rc = ecdhSecret(eph, recipientKey, eph.getDomain(), keyData.kdfHash, z);
    if (rc != EKM_OK) {
        keyData.ephemeralKey.clear();
        keyData.ephemeralPoint.clear();
        return rc;
    }
    std::vector<unsigned char> kek(kekLen);
    WipeVec kekWipe(kek);
    const int variant = keyData.kdfVariant == 0 ? LV_MGF_ALGO_KDF2 : keyData.kdfVariant;
    if (!deriveKek(variant, keyData.kdfHash, z.data(), static_cast<unsigned>(z.size()), si.data(),
                   static_cast<unsigned>(si.size()), kek.data(), kekLen))
        return EKM_BAD_ARGS;
    std::vector<unsigned char> plain(key, key + keyLen);
    WipeVec plainWipe(plain);
    std::vector<unsigned char> wrapped(static_cast<std::size_t>(keyLen) + 8);
    LvAesWrap w(kek.data(), kek.size());
    if (w.wrap(plain.data(), plain.size(), wrapped.data(), wrapped.size()) != LV_AES_WRAP_OK)
        return EKM_KEY_REFUSED;
    keyData.encryptedKey.swap(wrapped);
    return EKM_OK;
}

LvGeneralDsaPrivateKey KeyManager::createEncryptKey(SessionKeyData& keyData)
{
    LvGeneralDsaPrivateKey priv;
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey out = generateEphemeralKey(priv, pub, keyData.curveOid);
    ECPublicKey point;
    ASNoctstr octets;
    if (!point.buildEC(pub) || !point.pubExport(octets) || octets.getContentsLength() <= 0)
        throw std::runtime_error("Could not export ephemeral key");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(octets.getMemory());
    keyData.ephemeralPoint.assign(p, p + octets.getContentsLength());
    std::string text(static_cast<std::size_t>(4 * ((keyData.ephemeralPoint.size() + 2) / 3)), '\0');
    const long n = base64_encode_buffer(keyData.ephemeralPoint.data(), static_cast<long>(keyData.ephemeralPoint.size()),
                                        &text[0]);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    keyData.ephemeralKey = text;
    return out;
}

LvGeneralDsaPrivateKey KeyManager::generateEphemeralKey(LvGeneralDsaPrivateKey& priv, LvGeneralDsaPublicKey& pub,
                                                        const ASNobjectId& curveOid)
{
    const StdECDesc* desc = getStdECDescByOID(curveOid);
    if (desc == nullptr || desc->epDomain == nullptr)
        throw std::runtime_error("Unknown curve of the recipient key");
    const LvGeneralDsaKeyDomain* domain = desc->epDomain;
    unsigned char probe[1];
    const int seeded = rbgFill(probe, 1);
    ZeroizeMemory(probe, sizeof probe);
    if (seeded != EKM_OK)
        throw std::runtime_error("EKM_RBG_NOT_INITED");
    pub.setDomain(domain);
    priv.setDomain(domain);
    generateAgreementKeyPair(pub, priv, domain, &rbg);
    return priv;
}

std::shared_ptr<SharedInfo> KeyManager::generateKeyEncSharedInfo(const ASNobjectId& contentAlgorithm, LvHashAlgo)
{
    const ASNobjectId* wrap = &OID_AES256_WRAP;
    if (contentAlgorithm == OID_AES128_CBC)
        wrap = &OID_AES128_WRAP;
    else if (contentAlgorithm == OID_AES192_CBC)
        wrap = &OID_AES192_WRAP;
    std::shared_ptr<SharedInfo> si = std::make_shared<SharedInfo>(0);
    if (!si->keyInfo.build(*wrap, nullptr))
        throw std::invalid_argument("Blad przy czytaniu sharedInfo.keyInfo z keyEncryptionAlgorithm");
    si->keyInfo.setNullParameters();
    if (!si->setSuppPubInfo(si->keyInfo.algorithm))
        throw std::invalid_argument("Nieprawidlowa wartosc sharedInfo.keyInfo.algorithm");
    return si;
}

// ---------------------------------------------------------------------------
// Finding the decryption key

const SignedCertificate* KeyManager::findDecryptKey(const ASNinteger& serial, const DistinguishedName& issuer,
                                                    bool useArchive)
{
    if (encCert && addressedTo(*encCert, serial, issuer))
        return encCert.get();
    if (devType() == KDEV_PKCS11) {
        for (__ListPosition* p = userCerts.GetHeadPosition(); p != nullptr;) {
            SignedCertificate* c = userCerts.GetNext(p);
            if (c == nullptr || !addressedTo(*c, serial, issuer))
                continue;
            unsigned char id[20];
            if (!c->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id))
                continue;
            encCert = std::make_shared<SignedCertificate>(*c);
            selectedEncKeyId.assign(id, id + sizeof id);
            return encCert.get();
        }
    }
    if (TmpPrivKey* t = getTmpKey(serial, issuer))
        return t->cert.get();
    if (!useArchive)
        return nullptr;
    std::unique_ptr<TmpPrivKey> entry(new TmpPrivKey);
    entry->cert = std::make_shared<SignedCertificate>();
    int rc;
    if (archivedKeySource)
        rc = archivedKeySource(issuer, serial, entry->key, *entry->cert);
    else if (mrvCtx != nullptr)
        rc = static_cast<int>(mrvCtx->netManager.queryForArchivedKey(issuer, serial, true, entry->key,
                                                                     entry->cert.get()));
    else
        rc = -1;
    // Only a key whose certificate is the one the entry names is kept.
    if (rc != 0 || !addressedTo(*entry->cert, serial, issuer))
        return nullptr;
    tmpPrivKeys.push_back(std::move(entry));
    return tmpPrivKeys.back()->cert.get();
}

bool KeyManager::canDecrypt(const ASNinteger& serial, const DistinguishedName& issuer, bool useArchive)
{
    return findDecryptKey(serial, issuer, useArchive) != nullptr;
}

TmpPrivKey* KeyManager::getTmpKey(const ASNinteger& serial, const DistinguishedName& issuer)
{
    for (const std::unique_ptr<TmpPrivKey>& t : tmpPrivKeys)
        if (t && t->cert && addressedTo(*t->cert, serial, issuer))
            return t.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Decrypting an entry

int decrSesKey(RSAPrivateKey& key, MsgCtx* ctx, SessionKeyData& keyData)
{
    if (ctx == nullptr || keyData.encryptedKey.empty())
        return EKM_BAD_ARGS;
    const int want = cipherKeyLength(keyData.contentAlgorithm);
    if (want <= 0 || want > static_cast<int>(sizeof ctx->sesKey))
        return EKM_BAD_ARGS;
    const int k = key.keyBytes();
    const int length = static_cast<int>(keyData.encryptedKey.size());
    // Lengths are public: a ciphertext longer than the modulus, or a modulus
    // that cannot carry the key with its padding, is refused outright.
    if (k < 11 || length > k || want > k - 11)
        return EKM_BAD_SES_KEY;
    std::vector<unsigned char> block(static_cast<std::size_t>(k), 0);
    std::memcpy(block.data() + (k - length), keyData.encryptedKey.data(), static_cast<std::size_t>(length));
    std::vector<unsigned char> em(static_cast<std::size_t>(k), 0);
    WipeVec emWipe(em);
    // The stand-in key is made before the padding is looked at.
    std::vector<unsigned char> fallback(static_cast<std::size_t>(want));
    WipeVec fallbackWipe(fallback);
    standInKey(keyData.encryptedKey, fallback.data(), fallback.size());
    int rc;
    try {
        rc = key.decryptRsaRaw(block.data(), static_cast<unsigned>(k), em.data());
    } catch (const std::exception&) {
        rc = 2;
    }
    if (rc == 2)
        return EKM_KEY_REFUSED;
    if (rc != 0) {
        // A ciphertext not below the modulus: treated like bad padding.
        std::fill(em.begin(), em.end(), 0);
    }
    std::vector<unsigned char> cek(static_cast<std::size_t>(want));
    WipeVec cekWipe(cek);
    unpadOrFallback(em.data(), static_cast<unsigned>(k), static_cast<unsigned>(want), fallback.data(), cek.data());
    return installTransported(ctx, cek.data(), want, keyData.contentAlgorithm);
}

int KeyManager::decryptSesKey(const DistinguishedName& issuer, const ASNinteger& serial, MsgCtx* ctx,
                              SessionKeyData& keyData)
{
    if (ctx == nullptr || keyData.encryptedKey.empty() || !ctx->hasMagic())
        return EKM_BAD_ARGS;
    if (encCert && addressedTo(*encCert, serial, issuer))
        return decryptSesKeyWithUserKey(ctx, keyData);
    if (TmpPrivKey* t = getTmpKey(serial, issuer))
        return decrSesKey(t->key, ctx, keyData);
    internalError("decryptSesKey: no key for the entry");
}

int KeyManager::decryptSesKeyWithUserKey(MsgCtx* ctx, SessionKeyData& keyData)
{
    const int kind = devType();
    if (kind == KDEV_VORTA) {
        ctx->bcAlgo = keyData.contentAlgorithm;
        return EKM_OK;
    }
    if (kind == KDEV_PKCS11) {
        if (ctx->typeOfKey == 0)
            return decrSesKeyCryptoCardRSA(ctx, keyData);
        if (ctx->typeOfKey == 1) {
            if (!originatorEcKey)
                return EKM_KEY_NOT_FOUND;
            return decrSesKeyCryptoCardECDSA(*originatorEcKey, ctx, keyData);
        }
        throw std::invalid_argument("Nieobsługiwany typ klucza (mctx->typeOfKey)");
    }
    if (kind == KDEV_SFT) {
        if (ctx->typeOfKey == 0) {
            RSAPrivateKey* key = nullptr;
            if (isEncryptOnlyCrt())
                key = encRsaKey ? encRsaKey.get() : rsaKey.get();
            else if (isSignEncryptCrt())
                key = rsaKey.get();
            // The key store's keys go with the PIN that opened them.
            if (key == nullptr)
                return EKM_NO_DEC_CTX_KEY;
            return decrSesKey(*key, ctx, keyData);
        }
        if (ctx->typeOfKey == 1) {
            if (!isEncryptOnlyCrt() && !isSignEncryptCrt())
                throw std::invalid_argument(
                    "Nie znaleziono certyfikatu do podpisu ani szyfrowania dla odszyfrowania klucza sesyjnego");
            if (keyData.sharedInfo == nullptr)
                internalError("keyData.sharedInfo != NULL");
            if (softDecryptionEcKey() == nullptr)
                return EKM_NO_DEC_CTX_KEY;
            const int keyLength = cipherKeyLength(keyData.contentAlgorithm);
            if (keyLength <= 0)
                return EKM_BAD_ARGS;
            std::vector<unsigned char> key;
            WipeVec keyWipe(key);
            const int rc = decryptSesKeyECIES(keyLength * 8, key, keyData);
            if (rc != EKM_OK)
                return rc;
            if (key.size() > sizeof ctx->sesKey)
                return EKM_BAD_SES_KEY;
            if (!ctx->installSesKey(key.data(), static_cast<int>(key.size()), &keyData.contentAlgorithm))
                return EKM_BAD_SES_KEY;
            return EKM_OK;
        }
        return EKM_BAD_ARGS;
    }
    throw std::invalid_argument("Podany typ nośnika nie obsługuje deszyfrowania klucza sesyjnego");
}

int KeyManager::createSessionAndLogin(MsgCtx*)
{
    // The decryption token's PIN: a separate decryption PIN keeps its own
    // count of tries.
    KMPinGuard pinGuard(&decPin);
    int rc = openPKCS11TokenSession(decTokenDesc, decSlotIdx, false);
    if (rc != EKM_OK)
        return rc;
    if (!moduleLoaded)
        return EKM_NO_P11_LIB;
    if (!(keyFlags & KMF_DEC_KEY))
        return EKM_KEY_NOT_FOUND;
    // A session that is still logged in serves without asking for the PIN
    // again (the context may hand a PIN out for one use only).
    if (pkcs11Dev.loggedIn)
        return EKM_OK;
    // The PIN that opening the key session took from the context serves
    // here; the context hands it out only once. Without one the PIN is
    // missing: the token was never asked, so no card error stands.
    if (decPin.empty() && contextPin(2, decPin, &externalEncPin, false) != 0)
        return EKM_NO_DEC_PIN;
    return loginPKCS11Token(reinterpret_cast<const unsigned char*>(decPin.data()), static_cast<int>(decPin.size()),
                            externalEncPin);
}

int KeyManager::decrSesKeyCryptoCardRSA(MsgCtx* ctx, SessionKeyData& keyData)
{
    int rc = createSessionAndLogin(ctx);
    if (rc != EKM_OK)
        return rc;
    const std::vector<unsigned char>& id = !selectedEncKeyId.empty() ? selectedEncKeyId
                                           : !encKeyIds.empty()       ? encKeyIds.front()
                                                                      : selectedEncKeyId;
    CK_OBJECT_HANDLE handle = 0;
    rc = getPKCS11PrvKeyHandle(handle, encCert.get(), id.empty() ? nullptr : id.data(),
                               static_cast<unsigned>(id.size()));
    if (rc != EKM_OK)
        return rc;
    const int want = cipherKeyLength(keyData.contentAlgorithm);
    if (want <= 0 || want > static_cast<int>(sizeof ctx->sesKey))
        return EKM_BAD_ARGS;
    const int k = encCert ? encCert->tbsCertificate.subjectPublicKeyInfo.keyBytes() : 0;
    if (k <= 0)
        return EKM_NO_ENC_CRT;
    // Lengths are public: as for a key in software, a ciphertext longer than
    // the modulus, or a modulus that cannot carry the key with its padding,
    // is refused before the token sees it.
    if (k < 11 || keyData.encryptedKey.size() > static_cast<std::size_t>(k) || want > k - 11)
        return EKM_BAD_SES_KEY;
    std::vector<unsigned char> fallback(static_cast<std::size_t>(want));
    WipeVec fallbackWipe(fallback);
    standInKey(keyData.encryptedKey, fallback.data(), fallback.size());
    std::vector<unsigned char> cek(static_cast<std::size_t>(want));
    WipeVec cekWipe(cek);
    if (!tokenMessageOrSubstitute(pkcs11Dev, handle, keyData.encryptedKey.data(),
                                  static_cast<int>(keyData.encryptedKey.size()), static_cast<std::size_t>(k),
                                  fallback.data(), cek.data(), cek.size()))
        return EKM_CRD_COM;
    return installTransported(ctx, cek.data(), want, keyData.contentAlgorithm);
}

int KeyManager::decryptRSAPremaster(const unsigned char* input, int length, const unsigned char* substitute,
                                    unsigned char* output, int outputLength)
{
    if (substitute == nullptr || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    const std::size_t want = static_cast<std::size_t>(outputLength);
    std::memmove(output, substitute, want);
    // The ciphertext's length is public: an empty one, or one longer than the
    // modulus, is refused like a bad padding without asking the key.
    const bool haveCiphertext = input != nullptr && length > 0;
    RSAPrivateKey* soft = encRsaKey ? encRsaKey.get() : rsaKey.get();
    const bool onToken = devType() == KDEV_PKCS11 && (decTokenDesc[0] != 0 || soft == nullptr);
    if (!onToken) {
        if (soft == nullptr)
            return EKM_NO_KEY;
        const int k = soft->keyBytes();
        if (k < outputLength + 11)
            return EKM_NO_KEY;
        std::vector<unsigned char> block(static_cast<std::size_t>(k), 0);
        std::vector<unsigned char> em(static_cast<std::size_t>(k), 0);
        WipeVec emWipe(em);
        int rc = 1;
        if (haveCiphertext && length <= k) {
            // A ciphertext shorter than the modulus is the same number with
            // its leading zeros dropped.
            std::memcpy(block.data() + (k - length), input, static_cast<std::size_t>(length));
            try {
                rc = soft->decryptRsaRaw(block.data(), static_cast<unsigned>(k), em.data());
            } catch (const std::exception&) {
                rc = 1;  // a result that failed its check is not released
            }
        }
        if (rc == 2)
            return EKM_NO_KEY;
        if (rc != 0)
            std::fill(em.begin(), em.end(), 0);  // fails the padding below
        std::vector<unsigned char> chosen(want);
        WipeVec chosenWipe(chosen);
        unpadOrFallback(em.data(), static_cast<unsigned>(k), static_cast<unsigned>(want), substitute, chosen.data());
        std::memcpy(output, chosen.data(), want);
        return EKM_OK;
    }
    // The decryption token's session, logged in with the decryption PIN.
    const int opened = createSessionAndLogin(nullptr);
    if (opened != EKM_OK)
        return opened;
    const std::vector<unsigned char>& id = !selectedEncKeyId.empty() ? selectedEncKeyId
                                           : !encKeyIds.empty()       ? encKeyIds.front()
                                                                      : selectedEncKeyId;
    CK_OBJECT_HANDLE handle = 0;
    const int found = getPKCS11PrvKeyHandle(handle, encCert.get(), id.empty() ? nullptr : id.data(),
                                            static_cast<unsigned>(id.size()));
    if (found != EKM_OK)
        return found;
    if (!haveCiphertext)
        return EKM_OK;
    // Room for any message the modulus can carry.
    const int modulus = std::max(decryptKeyLength, length);
    const std::size_t room = static_cast<std::size_t>(std::max(modulus, outputLength));
    return tokenMessageOrSubstitute(pkcs11Dev, handle, input, length, room, substitute, output, want) ? EKM_OK
                                                                                                     : EKM_CRD_COM;
}

int KeyManager::decrSesKeyCryptoCardECDSA(ECPublicKey& originatorKey, MsgCtx* ctx, SessionKeyData& keyData)
{
    int rc = createSessionAndLogin(ctx);
    if (rc != EKM_OK)
        return rc;
    const std::vector<unsigned char>& id = !selectedEncKeyId.empty() ? selectedEncKeyId
                                           : !encKeyIds.empty()       ? encKeyIds.front()
                                                                      : selectedEncKeyId;
    CK_OBJECT_HANDLE handle = 0;
    rc = getPKCS11PrvKeyHandle(handle, encCert.get(), id.empty() ? nullptr : id.data(),
                               static_cast<unsigned>(id.size()));
    if (rc != EKM_OK)
        return rc;
    if (!encCert)
        return EKM_NO_ENC_CRT;
    // The originator's point must lie on the curve of our key before the
    // token sees it.
    ECPublicKey own;
    ECDomainParameters params;
    if (!encCert->tbsCertificate.subjectPublicKeyInfo.getEC(own, &params) || params.getLvDomain() == nullptr)
        return EKM_BAD_ALGO;
    try {
        LvGeneralDsaPublicKey check;
        check.setDomain(params.getLvDomain());
        if (originatorKey.pubExport(check) != 0)
            return EKM_EC_KEY_UNUSABLE;
        LvGeneralDhSecret validator(LV_HASH_DHF_ALGO_SHA256);
        validator.setPublicKey(&check);
    } catch (const std::exception&) {
        return EKM_EC_KEY_UNUSABLE;
    }
    ASNoctstr point;
    if (!originatorKey.pubExport(point) || point.getContentsLength() <= 0)
        return EKM_EC_KEY_UNUSABLE;
    const int keyLength = cipherKeyLength(keyData.contentAlgorithm);
    if (keyLength <= 0)
        return EKM_BAD_ARGS;
    const unsigned fieldLen = static_cast<unsigned>(params.keyBytes());
    std::vector<unsigned char> z(fieldLen, 0);
    WipeVec zWipe(z);
    if (fieldLen == 0 ||
        pkcs11Dev.deriveECKey(z.data(), fieldLen, reinterpret_cast<const unsigned char*>(point.getMemory()),
                              static_cast<unsigned>(point.getContentsLength()), id.empty() ? nullptr : id.data(),
                              static_cast<unsigned>(id.size())) != E_P11D_OK)
        return EKM_CRD_COM;
    std::vector<unsigned char> key;
    WipeVec keyWipe(key);
    rc = unwrapWithZ(z, keyData, keyLength, key);
    if (rc != EKM_OK)
        return rc;
    if (!ctx->installSesKey(key.data(), static_cast<int>(key.size()), &keyData.contentAlgorithm))
        return EKM_BAD_SES_KEY;
    ctx->cipher.setPadAlgo(LV_SYM_ENC_PAD_PKCS7);
    return EKM_OK;
}

int KeyManager::decryptSesKeyECIES(int keyBits, std::vector<unsigned char>& key, SessionKeyData& keyData)
{
    if (!encCert)
        return EKM_NO_ENC_CRT;
    ECPrivateKey* own = softDecryptionEcKey();
    if (own == nullptr || !originatorEcKey)
        return EKM_KEY_NOT_FOUND;
    if (!encCert->tbsCertificate.subjectPublicKeyInfo.isEcKey())
        return EKM_BAD_ALGO;
    if (keyBits <= 0 || keyBits % 8 != 0)
        return EKM_BAD_ARGS;
    const LvGeneralDsaKeyDomain* domain = own->hasParameters ? own->parameters.inner.getLvDomain() : nullptr;
    if (domain == nullptr)
        return EKM_EC_KEY_UNUSABLE;
    std::vector<unsigned char> z;
    WipeVec zWipe(z);
    int rc;
    {
        LvGeneralDsaPrivateKey priv;
        priv.setDomain(domain);
        rc = own->prvExport(priv);
        if (rc == 1)
            return EKM_MEMORY;
        if (rc != 0)
            return EKM_EC_KEY_UNUSABLE;
        rc = ecdhSecret(priv, *originatorEcKey, domain, keyData.kdfHash, z);
    }
    if (rc != EKM_OK)
        return rc;
    return unwrapWithZ(z, keyData, keyBits / 8, key);
}

int KeyManager::generateSecretECIES(const unsigned char* peerKey, int peerKeyLen, int keyBits, unsigned char* out,
                                    int& outLen)
{
    if (!encCert)
        return EKM_NO_ENC_CRT;
    ECPrivateKey* own = ecKey.get();
    if (own == nullptr)
        return EKM_KEY_NOT_FOUND;
    if (!encCert->tbsCertificate.subjectPublicKeyInfo.isEcKey())
        return EKM_BAD_ALGO;
    if (peerKey == nullptr || peerKeyLen <= 0 || out == nullptr || outLen <= 0 || keyBits <= 0 || keyBits % 8 != 0)
        return EKM_BAD_ARGS;
    if (outLen * 8 < decryptKeyLength || keyBits / 8 > outLen)
        return EKM_BAD_ARGS;
    SubPubKeyInfo spki;
    MemFile in(reinterpret_cast<char*>(const_cast<unsigned char*>(peerKey)), peerKeyLen, 0, 0);
    if (spki.read(&in, peerKeyLen, 0) != peerKeyLen)
        return EKM_BAD_ARGS;
    ECPublicKey peer;
    if (!spki.getEC(peer, nullptr))
        return EKM_BAD_ARGS;
    if (devType() != KDEV_SFT)
        internalError("devType() == KDEV_SFT");
    const LvGeneralDsaKeyDomain* domain = own->hasParameters ? own->parameters.inner.getLvDomain() : nullptr;
    if (domain == nullptr)
        return EKM_EC_KEY_UNUSABLE;
    std::vector<unsigned char> z;
    WipeVec zWipe(z);
    LvGeneralDsaPrivateKey priv;
    priv.setDomain(domain);
    const int exported = own->prvExport(priv);
    if (exported == 1)
        return EKM_MEMORY;
    if (exported != 0)
        return EKM_EC_KEY_UNUSABLE;
    // A peer key off our curve fails here, before any byte is produced.
    const int rc = ecdhSecret(priv, peer, domain, LV_HASH_DHF_ALGO_SHA256, z);
    if (rc != EKM_OK)
        return rc;
    const unsigned n = static_cast<unsigned>(keyBits / 8);
    if (!deriveKek(LV_MGF_ALGO_KDF2, LV_HASH_DHF_ALGO_SHA256, z.data(), static_cast<unsigned>(z.size()), nullptr, 0,
                   out, n))
        return EKM_EC_KEY_UNUSABLE;
    outLen = static_cast<int>(n);
    return EKM_OK;
}
