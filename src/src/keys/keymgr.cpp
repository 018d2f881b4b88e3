#include "src/src/keys/keymgr.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "LvException.h"
#include "LvRbg.h"
#include "LvSha2.h"
#include "Logger.h"
#include "MemFile.h"
#include "algmap.h"
#include "asnbase.h"
#include "dsapukey.h"
#include "libut/Dud.h"
#include "libut/StrUtils.h"
#include "libut/ZirizException.h"
#include "pkcs8.h"
#include "src/api/core/mrvctx.h"

namespace {

constexpr unsigned SEED_BYTES = 64;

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

void sha256(const unsigned char* data, std::size_t length, unsigned char out[32])
{
    LvSha256 h;
    h.init();
    if (length > 0)
        h.step(data, static_cast<unsigned>(length));
    h.finish();
    h.getHash(32, out);
}

}  // namespace

void kmWipe(KMPin& pin)
{
    // Clear the whole buffer, the bytes beyond the length included.
    pin.resize(pin.capacity());
    if (!pin.empty())
        ZeroizeMemory(&pin[0], pin.size());
    pin.clear();
}

KMPinGuard::~KMPinGuard()
{
    if (pin != nullptr)
        kmWipe(*pin);
}

KMStackDataBufferGuard::~KMStackDataBufferGuard()
{
    if (buffer != nullptr && length != 0)
        ZeroizeMemory(buffer, length);
}

KMPKCS11Guard::~KMPKCS11Guard()
{
    if (km != nullptr && !km->isPinExternal())
        km->pkcs11Dev.closeSession();
}

KeyManager::KeyManager() = default;

KeyManager::~KeyManager()
{
    // The context is being torn down around the manager: forget it first.
    mrvCtx = nullptr;
    deinitProfile();
    // The seal connector works over the TLS context: it goes first.
    vardoConnector.reset();
    releaseTlsCtx();
}

int KeyManager::init(MRVctx* ctx)
{
    const char zeros[20] = {};
    if (keyFile.bodyDigest.build(zeros, sizeof zeros) != 1)
        return EKM_MEMORY;
    mrvCtx = ctx;
    if (keyFile.keyFlags.build(3) != 1)
        return EKM_MEMORY;
    readStaticNonQualifiedTrustedCA();
    if (ctx != nullptr) {
        pkcs11Dev.report = &ctx->report;
        (void)ctx->cfgManager.setDefaultSettings();
        if (ctx->cfgManager.getDevType() != KDEV_NOT_DEF)
            deviceType = static_cast<KDEV>(ctx->cfgManager.getDevType());
    }
    keyFlags |= KMF_CFG_SETTLED;
    return EKM_OK;
}

int KeyManager::devType() const { return mrvCtx != nullptr ? mrvCtx->cfgManager.getDevType() : deviceType; }

bool KeyManager::keepsSessionOpen() const
{
    return mrvCtx != nullptr ? mrvCtx->cfgManager.getKeepSessionOpen() : keepSessionOpen;
}

bool KeyManager::keepsTokenSession() const
{
    return (keepsSessionOpen() || sessionHeldForCall) && pkcs11Dev.libPath.find("IDPrimePKCS11") == std::string::npos;
}

bool KeyManager::acceptsCertificatesOutsidePeriod() const
{
    return mrvCtx != nullptr && mrvCtx->cfgManager.getIntOpt(37) == 1;
}

int KeyManager::checkCertificatePeriod(const SignedCertificate& cert) const
{
    if (acceptsCertificatesOutsidePeriod())
        return EKM_OK;
    const int period = cert.tbsCertificate.timeVerify(static_cast<long>(std::time(nullptr)));
    return period == 0 ? EKM_OK : period > 0 ? EKM_CRT_EXPIRED : EKM_CRT_NOT_YET_VALID;
}

int KeyManager::contextPin(int kind, KMPin& pin, bool* external, bool keep)
{
    if (mrvCtx == nullptr)
        return 41;
    return mrvCtx->getPIN(kind, pin, external, keep);
}

void KeyManager::reportError(const std::string& text)
{
    if (mrvCtx == nullptr)
        return;
    InfoFile w = (mrvCtx->report << static_cast<const char*>(nullptr));
    w.msgClass = 2;
    w.write(text.c_str());
}

long KeyManager::deviceInit()
{
    if (mrvCtx == nullptr)
        return EKM_OK;
    const int kind = mrvCtx->cfgManager.getDevType();
    if (kind == KDEV_NOT_DEF)
        throw ZirizException("Assertion mrvCtx->cfgManager.getDevType() != KDEV_NOT_DEF failed in src/src/keymgr");
    deviceType = static_cast<KDEV>(kind);
    if (kind == KDEV_VORTA) {
        // Profile attribute 13 chooses the compatibility mode: 0 the TLS kind
        // of device, anything else (or no value) the classic kind. The mode is
        // announced every time and waited for once per process.
        static std::atomic<bool> waitForClassicDone{false};
        static std::atomic<bool> waitForTLSDone{false};
        std::int64_t vortaType = 1;
        long length = sizeof vortaType;
        const MrvProfile* profile = mrvCtx->cfgManager.getProfile();
        const long r = profile != nullptr
                           ? profile->getAttr(MRVPROFILE_ATTR_VORTA_TYPE, reinterpret_cast<char*>(&vortaType), &length)
                           : 37;
        const bool classic = r != 0 || length != sizeof vortaType || vortaType != 0;
        vtIsCompatible(classic ? VT_MODE_CLASSIC : VT_MODE_TLS);
        if (!(classic ? waitForClassicDone : waitForTLSDone).exchange(true))
            waitForVorta();
        return EKM_OK;
    }
    if (kind == KDEV_TOLVO || kind == KDEV_VARDO)
        return initTolvoOrVardo(kind == KDEV_TOLVO);
    if (kind != KDEV_PKCS11)
        return EKM_OK;
    ConfigurationManager& cfg = mrvCtx->cfgManager;
    pkcs11Dev.report = &mrvCtx->report;
    const bool osLocking = cfg.getSyncByLib();
    const std::string path = cfg.getPkcs11Lib();
    if (pkcs11Dev.initLibMap(path.c_str(), osLocking) == E_P11D_OK) {
        if (!isKarvenLib(path))
            tolvoToken = false;
        moduleLoaded = 1;
        return EKM_OK;
    }
    moduleLoaded = 0;
    // The alternatives: module paths separated by semicolons, tried in order.
    const std::string list = cfg.getPkcs11LibList();
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find(';', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        if (pkcs11Dev.initLibMap(entry.c_str(), osLocking) == E_P11D_OK) {
            cfg.setPkcs11Lib(entry);
            if (!isKarvenLib(entry))
                tolvoToken = false;
            moduleLoaded = 1;
            return EKM_OK;
        }
    }
    return EKM_NO_P11_LIB;
}

int KeyManager::deviceDeinit()
{
    if (mrvCtx == nullptr)
        return 1;
    if (devType() == KDEV_PKCS11) {
        pkcs11Dev.initLibMap(nullptr, false);
        moduleLoaded = 0;
    }
    // The seal connector works over the TLS context: it goes first.
    vardoConnector.reset();
    releaseTlsCtx();
    return EKM_OK;
}

KeyScheme KeyManager::getKeyScheme(const SignedCertificate& cert)
{
    const ASNobjectId& oid = cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm;
    if (oid == "1.2.840.113549.1.1.10")
        return KS_RSAPSS;
    if (isRsaSubPubKeyOid(oid))
        return KS_RSA;
    if (oid == "1.2.840.10040.4.1")
        return KS_DSA;
    if (oid == "1.2.840.10045.2.1")
        return KS_ECDSA;
    return KS_NONE;
}

void KeyManager::clearSelectedKeys(bool signing)
{
    if (signing) {
        signKeyIds.clear();
        selectedSignKeyId.clear();
    } else {
        encKeyIds.clear();
        selectedEncKeyId.clear();
    }
}

int KeyManager::rbgInit(const void* data, int length)
{
    if (devType() == KDEV_VORTA) {
        keyFlags |= KMF_RBG_READY;
        return EKM_OK;
    }
    if (length < 0 || (data == nullptr && length != 0))
        return EKM_BAD_ARGS;
    unsigned char block[72] = {};
    unsigned char s[32] = {};
    KMStackDataBufferGuard blockGuard(block, sizeof block);
    KMStackDataBufferGuard sGuard(s, sizeof s);
    try {
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        std::memcpy(block, &now, sizeof now);
        sha256(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length), block + 8);
        sha256(block, sizeof block, s);
        rbg.init(s, sizeof s);
        rbgSeeded = true;
        sha256(s, sizeof s, s);
        rbgDss.init(s, sizeof s);
        keyFlags |= KMF_RBG_READY;
        sha256(s, sizeof s, s);
        if (mrvCtx != nullptr)
            std::memcpy(mrvCtx->seed, s, sizeof mrvCtx->seed);
        keyFlags |= KMF_SEED_HELD;
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    }
    return EKM_OK;
}

int KeyManager::initRBGFromTheSeed()
{
    kmLog(ILogger::Debug, "KeyManager::initRBGFromTheSeed. START");
    unsigned char block[88] = {};
    KMStackDataBufferGuard guard(block, sizeof block);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::memcpy(block + 80, &now, sizeof now);
    const int kind = devType();
    if (kind <= KDEV_NOT_DEF || kind > KDEV_VARDO)
        throw ZirizException("Assertion 0 failed in src/src/keymgr");
    if (kind == KDEV_VORTA || kind == 3) {
        keyFlags |= KMF_RBG_READY;
        return EKM_OK;
    }
    bool device = false;
    if (kind == KDEV_SFT && (keyFlags & KMF_SEED_HELD) && mrvCtx != nullptr) {
        std::memcpy(block, mrvCtx->seed, sizeof mrvCtx->seed);
        device = true;
    } else if (kind == KDEV_PKCS11 && !tolvoToken && moduleLoaded && pkcs11Dev.isSession != -1) {
        device = pkcs11Dev.generateRandom(block, 32) == E_P11D_OK;
        if (!device)
            std::memset(block, 0, 32);
    }
    if (device)
        block[32] = 1;
    // Operating-system material: 40 octets of getrandom(2), the first 8 at
    // bytes 33-40 and the other 32 at bytes 42-73; a short answer counts as
    // none, so that every seeding takes at least 32 octets from the system.
    unsigned char os[40];
    KMStackDataBufferGuard osGuard(os, sizeof os);
    std::size_t got = 0;
    for (int attempt = 0; attempt < 8 && got < sizeof os; ++attempt) {
        const ssize_t n = ::getrandom(os + got, sizeof os - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    if (got == sizeof os) {
        std::memcpy(block + 33, os, 8);
        std::memcpy(block + 42, os + 8, 32);
        block[41] = 1;
    } else {
        got = 0;
    }
    seededWithoutSystem = got == 0;
    if (!device && got == 0) {
        kmLog(ILogger::Error, "KeyManager::initRBGFromTheSeed. END return EKM_RBG_NOT_INITED");
        return EKM_RBG_NOT_INITED;
    }
    const int rc = rbgInit(block, sizeof block);
    if (rc == EKM_OK)
        kmLog(ILogger::Info, "KeyManager::initRBGFromTheSeed. END return OK");
    return rc;
}

int KeyManager::loadSoftwareKey(const unsigned char* der, std::size_t length)
{
    clearKeys();
    keyPresence = 0;
    if (der == nullptr || length == 0 || length > 0x7FFFFFFF)
        return EKM_NO_KEY;
    PrivateKeyInfo info;
    if (info.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(length), 0) <= 0)
        return EKM_NO_KEY;
    if (info.isRsaKey()) {
        auto key = std::make_unique<RSAPrivateKey>();
        if (info.getRSA(*key) != 0)
            return EKM_NO_KEY;
        signKeyLength = decryptKeyLength = key->keyBytes();
        rsaKey = std::move(key);
        keyPresence = 4;
        return EKM_OK;
    }
    if (info.isEcKey()) {
        auto key = std::make_unique<ECPrivateKey>();
        if (info.getEC(*key) != 0)
            return EKM_NO_KEY;
        // A loaded EC key counts as a signing key only: no decryption size,
        // which is also how the TLS layer tells it from an RSA key.
        signKeyLength = key->keyBits();
        ecKey = std::move(key);
        keyPresence = 1;
        return EKM_OK;
    }
    return EKM_NO_KEY;
}

namespace {

// A private key's components are cleared before its memory goes back.
template <class Key>
void wipeKey(std::unique_ptr<Key>& key)
{
    if (key)
        key->clean();
    key.reset();
}

}  // namespace

void KeyManager::clearKeys()
{
    wipeKey(rsaKey);
    wipeKey(ecKey);
    wipeKey(dsaKey);
    wipeKey(encRsaKey);
    wipeKey(encEcKey);
    keysWithoutCerts.Clean();
    storeCaCerts.Clean();
    signKeyLength = decryptKeyLength = 0;
}

LvRbg* KeyManager::blindingRbg()
{
    if (!blindingSeeded) {
        LvOctet seed[SEED_BYTES];
        lvRbgOsEntropy(seed, sizeof seed);
        blinding.init(seed, sizeof seed);
        ZeroizeMemory(seed, sizeof seed);
        blindingSeeded = true;
    }
    return &blinding;
}

int KeyManager::rbgFill(void* buffer, int length)
{
    if (buffer == nullptr || length < 0)
        return EKM_BAD_ARGS;
    if (!(keyFlags & KMF_RBG_READY)) {
        // A manager of a context waits for its seeding; one without a context
        // seeds itself from the system.
        if (mrvCtx != nullptr)
            return EKM_RBG_NOT_INITED;
        const int rc = initRBGFromTheSeed();
        if (rc != EKM_OK)
            return rc;
    }
    if (devType() == KDEV_VORTA) {
        // The device draws the bytes; a short delivery fails like the call.
        VortaRbgFill fill;
        fill.buffer = static_cast<unsigned char*>(buffer);
        fill.size = static_cast<std::uint64_t>(length);
        if (VtGetRBGSamples(nullptr, &vortaStatus, fill.size, rbgCallback, &fill) == 0 || fill.filled != fill.size) {
            reportError("KeyManager::rbgFill: VtGetRBGSamples nie powiodlo sie");
            if (mrvCtx != nullptr)
                mrvCtx->lastDevError = VtGetLastError();
            return EKM_VRT_COM;
        }
        return EKM_OK;
    }
    if (!rbgSeeded) {
        // The device brings its own generator; until its sequences exist the
        // hash generator stands in, seeded from the system.
        LvOctet seed[SEED_BYTES];
        KMStackDataBufferGuard guard(seed, sizeof seed);
        lvRbgOsEntropy(seed, sizeof seed);
        rbg.init(seed, sizeof seed);
        rbgSeeded = true;
    }
    try {
        rbg.fillOctets(static_cast<LvOctet*>(buffer), static_cast<unsigned>(length));
    } catch (const LvRbgCycleException&) {
        const int rc = initRBGFromTheSeed();
        if (rc != EKM_OK)
            return rc;
        try {
            rbg.fillOctets(static_cast<LvOctet*>(buffer), static_cast<unsigned>(length));
        } catch (const std::exception& e) {
            throw ZirizException(e.what());
        }
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    }
    return EKM_OK;
}

namespace {

// All-ones when a == b, else zero, without a branch on either value.
inline unsigned ctEq(unsigned a, unsigned b)
{
    const unsigned x = a ^ b;
    return static_cast<unsigned>(-static_cast<int>(((x | (0u - x)) >> 31) ^ 1u));
}
// All-ones when a < b (both below 2^31).
inline unsigned ctLt(unsigned a, unsigned b) { return 0u - ((a - b) >> 31); }
inline unsigned ctSelect(unsigned mask, unsigned a, unsigned b) { return (a & mask) | (b & ~mask); }

// Removes PKCS#1 v1.5 encryption padding (00 02, at least eight non-zero
// octets, 00) from the k-octet block `em` in constant time: the time does not
// depend on where or whether the padding is wrong. The message is moved to the
// front of `em`; the result is its length, or -1 when the padding is wrong.
int unpadPkcs1Type2(unsigned char* em, unsigned k)
{
    unsigned good = ctEq(em[0], 0) & ctEq(em[1], 2);
    unsigned found = 0, zeroAt = 0;
    for (unsigned i = 2; i < k; ++i) {
        const unsigned isZero = ctEq(em[i], 0);
        zeroAt = ctSelect(isZero & ~found, i, zeroAt);
        found |= isZero;
    }
    good &= found & ~ctLt(zeroAt, 10);
    const unsigned start = ctSelect(good, zeroAt + 1, k);
    // Shift the message to the front by `start`, one bit of the shift at a
    // time, touching every octet in every round.
    for (unsigned step = 1; step < k; step <<= 1) {
        const unsigned take = 0u - ((start & step) / step);
        for (unsigned i = 0; i < k; ++i) {
            const unsigned from = i + step < k ? em[i + step] : 0u;
            em[i] = static_cast<unsigned char>(ctSelect(take, from, em[i]));
        }
    }
    const int length = static_cast<int>(k - start);
    return static_cast<int>(ctSelect(good, static_cast<unsigned>(length), static_cast<unsigned>(-1)));
}

}  // namespace

int KeyManager::decryptRSARaw(const unsigned char* input, int length, unsigned char* output, int& outputLength)
{
    if (input == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    // A key store's separate encryption key, else the one key of both uses.
    RSAPrivateKey* key = encRsaKey ? encRsaKey.get() : rsaKey.get();
    if (key == nullptr)
        return EKM_NO_KEY;
    const int k = key->keyBytes();
    if (k < 11 || length > k)
        return k < 11 ? EKM_NO_KEY : EKM_KEY_REFUSED;
    // A ciphertext shorter than the modulus is taken with leading zeros.
    std::vector<unsigned char> block(static_cast<std::size_t>(k), 0);
    std::memcpy(block.data() + (k - length), input, static_cast<std::size_t>(length));
    std::vector<unsigned char> em(static_cast<std::size_t>(k), 0);
    int rc;
    try {
        rc = key->decryptRsaRaw(block.data(), static_cast<unsigned>(k), em.data());
    } catch (const std::exception&) {
        rc = 1;
    }
    if (rc == 2) {
        ZeroizeMemory(em.data(), em.size());
        return EKM_NO_KEY;
    }
    if (rc != 0) {
        ZeroizeMemory(em.data(), em.size());
        return EKM_KEY_REFUSED;
    }
    const int n = unpadPkcs1Type2(em.data(), static_cast<unsigned>(k));
    // An empty message is refused as a bad padding is, so that the answer
    // says no more about the plaintext than that it was refused.
    int result = EKM_KEY_REFUSED;
    if (n > 0) {
        result = n > outputLength ? EKM_BAD_ARGS : EKM_OK;
        if (result == EKM_OK) {
            std::memcpy(output, em.data(), static_cast<std::size_t>(n));
            outputLength = n;
        }
    }
    ZeroizeMemory(em.data(), em.size());
    return result;
}

void KeyManager::cleanKeyInfo()
{
    for (long bit = 0; bit < 3; ++bit)
        keyFile.keyFlags.setBit(bit, 0);
    keyFile.signSubject.Clean();
    keyFile.encSubject.Clean();
}

void KeyManager::deinitProfile()
{
    keyFlags = 0;
    keysWithoutCertsOnCard.clear();
    trustedCAs.Clean();
    readStaticNonQualifiedTrustedCA();
    userCerts.Clean();
    intermediateCAs.Clean();
    signCert.reset();
    encCert.reset();
    keysAndCerts.clear();
    clearSelectedKeys(true);
    clearSelectedKeys(false);
    keyPinNeeded = false;
    cleanKeyInfo();
    clearKeys();
    signKeyScheme = KS_NONE;
    std::memset(cfgToken, 0, sizeof cfgToken);
    std::memset(sgnTokenDesc, 0, sizeof sgnTokenDesc);
    std::memset(decTokenDesc, 0, sizeof decTokenDesc);
    cfgSlot = sgnSlotIdx = decSlotIdx = -1;
    sgnKeyHandle = 0;
    keyPresence = 0;
    newKeyType = KT_NONE;
    rootsFileRead = false;
    // The PIN copies go whatever wipePinsOnClose says.
    forgetPinCopies();
    if (mrvCtx != nullptr)
        mrvCtx->userCertsPresent = false;
    // The TLS context of the remote services stays until device
    // de-initialisation: the seal connector works over it.
}

namespace {

bool hasName(const DistinguishedName& n) { return n.GetCount() > 0; }

}  // namespace

const ASNinteger* KeyManager::getUserSignCrtNumber() const
{
    if (signCert)
        return &signCert->tbsCertificate.serialNumber;
    return hasName(keyFile.signSubject) ? &keyFile.signSerial : nullptr;
}

const ASNinteger* KeyManager::getUserEncCrtNumber() const
{
    if (isSignEncryptCrt())
        return getUserSignCrtNumber();
    if (encCert)
        return &encCert->tbsCertificate.serialNumber;
    return hasName(keyFile.encSubject) ? &keyFile.encSerial : nullptr;
}

const DistinguishedName* KeyManager::getUserSignDN() const
{
    if (signCert)
        return &signCert->tbsCertificate.subject;
    return hasName(keyFile.signSubject) ? &keyFile.signSubject : nullptr;
}

const DistinguishedName* KeyManager::getUserEncDN() const
{
    if (encCert)
        return &encCert->tbsCertificate.subject;
    return hasName(keyFile.encSubject) ? &keyFile.encSubject : nullptr;
}

const DistinguishedName* KeyManager::getCADN(int type) const
{
    if (type == KT_SIG || type == KT_BOTH)
        return signCert ? &signCert->tbsCertificate.issuer : nullptr;
    if (type == KT_ENC) {
        if (signCert && encCert && *signCert == *encCert)
            return &signCert->tbsCertificate.issuer;
        if (signCert && !encCert)
            return nullptr;
    }
    return encCert ? &encCert->tbsCertificate.issuer : nullptr;
}

SignedCertificate* KeyManager::getUsrCrtById(const std::vector<unsigned char>& id) const
{
    for (__ListPosition* p = userCerts.GetHeadPosition(); p != nullptr;) {
        SignedCertificate* c = ListCertificateStore::GetNext(p);
        if (id.empty())
            return c;
        unsigned char sha[20];
        if (id.size() == 20 && c->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(sha) &&
            std::memcmp(sha, id.data(), 20) == 0)
            return c;
    }
    return nullptr;
}
