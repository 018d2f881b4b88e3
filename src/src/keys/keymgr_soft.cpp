// The software key store of a key-file profile: a PKCS#12 file (or the
// profile's own copy of one) under the user's PIN with the keys, the
// certificates, the signed configuration record and the generator seed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "File.h"
#include "Logger.h"
#include "MemFile.h"
#include "WideString.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "pfx.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"

namespace {

constexpr int KM_MEMORY = 4;
constexpr int KM_NO_FILE = 6;
constexpr int KM_WRITE = 7;
constexpr int KM_READ = 8;
constexpr int KM_FORMAT = 12;
constexpr int KM_WRONG_PASSWORD = 13;
constexpr int KM_BAD_KEY = 19;

constexpr int ID_OCTETS = 20;
constexpr int SEED_OCTETS = 20;
constexpr int PFX_RANDOM_OCTETS = 20;
constexpr int PFX_IV_OCTETS = 32;
// The least a written store takes: iterations of its key derivations and its
// MAC, and octets of MAC salt.
constexpr int STORE_ITERATIONS = 2048;
constexpr int STORE_MAC_SALT = 16;

[[noreturn]] void internalError() { throw ZirizException("Assertion 0 failed in src/src/keymgr"); }

void logInfo(const std::string& text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level >= ILogger::Info)
        l.log(ILogger::Info, text.c_str());
}

// The whole of an open store file in `data`, read in one go: the PFX reader
// takes its octets one tag and length at a time, a system call each on the
// file itself. KM_FORMAT for an empty or oversized file, KM_READ when
// reading failed, else 0.
int readStore(File& in, std::vector<char>& data)
{
    const std::int64_t length = in.length();
    if (length <= 0 || length > ASN_MAX_DEFINITE_LENGTH)
        return KM_FORMAT;
    data.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < data.size()) {
        std::uint64_t got = 0;
        if (in.read(data.size() - done, data.data() + done, &got) != 0)
            return KM_READ;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (done != data.size())
        return KM_READ;
    return 0;
}

// A wide copy of a PIN, cleared over its whole buffer when it goes.
struct WidePin {
    std::wstring text;
    ~WidePin()
    {
        text.resize(text.capacity());
        if (!text.empty())
            ZeroizeMemory(&text[0], text.size() * sizeof(wchar_t));
        text.clear();
    }
};

// MRVPROFILE_ATTR_IGNORE_SFT_FILE of the context's profile; an unreadable
// value is an internal error.
bool ignoresSftFile(MRVctx* ctx)
{
    if (ctx == nullptr)
        return false;
    const MrvProfile* profile = ctx->cfgManager.getProfile();
    if (profile == nullptr)
        internalError();
    char buf[8] = {};
    long len = sizeof buf;
    if (profile->getAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, buf, &len) != 0)
        internalError();
    std::int64_t v = 0;
    std::memcpy(&v, buf, sizeof v);
    return v != 0;
}

std::string storePath(MRVctx* ctx)
{
    std::string path;
    const MrvProfile* profile = ctx != nullptr ? ctx->cfgManager.getProfile() : nullptr;
    if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_PKCS12_FILE, path) != 0)
        return std::string();
    return path;
}

// The protection of the store as it is now (the file, or the profile's copy),
// as far as it shows without the PIN; nothing when there is no store or it
// does not read as a PFX.
void currentProtection(MRVctx* ctx, PfxProtection& out)
{
    Pfx old;
    long r = 0;
    std::int64_t length = 0;
    if (ctx != nullptr && ctx->cfgManager.isKeyInMemory()) {
        std::vector<char> data;
        const MrvProfile* profile = ctx->cfgManager.getProfile();
        if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_PKCS12_DATA, data) != 0 || data.empty() ||
            data.size() > static_cast<std::size_t>(ASN_MAX_DEFINITE_LENGTH))
            return;
        length = static_cast<std::int64_t>(data.size());
        MemFile view(data.data(), static_cast<long>(data.size()), 0, 0);
        r = old.read(&view, static_cast<long>(data.size()), 0);
        ZeroizeMemory(data.data(), data.size());
    } else {
        const std::string path = storePath(ctx);
        File in;
        std::vector<char> data;
        if (path.empty() || in.open(path.c_str(), "rb") != 0 || readStore(in, data) != 0)
            return;
        length = static_cast<std::int64_t>(data.size());
        MemFile view(data.data(), static_cast<long>(data.size()), 0, 0);
        r = old.read(&view, static_cast<long>(data.size()), 0);
        ZeroizeMemory(data.data(), data.size());
    }
    PfxProtection found;
    if (r > 0 && r == length && old.getProtection(found) == 1)
        out = std::move(found);
}

bool isAes(PfxPbes2Config::Algo algo)
{
    return algo == PfxPbes2Config::Aes128Cbc || algo == PfxPbes2Config::Aes192Cbc ||
           algo == PfxPbes2Config::Aes256Cbc;
}

// The scheme of one part of a rewritten store (its keys, or its other safes)
// from the schemes the store had for it. PBES2 with AES stays as it was (the
// strongest cipher and PRF found); anything else, the PKCS#12 schemes, PBES2
// with DES, triple DES or RC2, or a new store, becomes PBES2 with AES-256-CBC
// and at least HMAC-SHA-256. Never fewer iterations than found, nor than 2048.
PfxPbeConfig rewriteScheme(const std::vector<PfxPbeConfig>& found, const std::shared_ptr<std::vector<char>>& iv)
{
    int iterations = STORE_ITERATIONS;
    bool allAes = !found.empty();
    int prf = PfxPbes2Config::HmacSha1;
    int algo = PfxPbes2Config::Aes128Cbc;
    for (const PfxPbeConfig& c : found) {
        if (c.getAlternativeType() != 1) {
            iterations = std::max(iterations, c.getPbes1Config().iterations);
            allAes = false;
            continue;
        }
        const PfxPbes2Config& p = c.getPbes2Config();
        iterations = std::max(iterations, p.iterations);
        prf = std::max(prf, static_cast<int>(p.prf));
        if (isAes(p.algo))
            algo = std::max(algo, static_cast<int>(p.algo));
        else
            allAes = false;
    }
    if (!allAes) {
        prf = std::max(prf, static_cast<int>(PfxPbes2Config::HmacSha256));
        algo = PfxPbes2Config::Aes256Cbc;
    }
    return PfxPbeConfig(PfxPbes2Config(static_cast<PfxPbes2Config::Prf>(prf),
                                       static_cast<PfxPbes2Config::Algo>(algo), iterations, iv));
}

// The MAC of a rewritten store: at least HMAC-SHA-256, 2048 iterations and 16
// octets of salt, or what the store had where that is more (the salt no
// longer than the SHA-256 digest the salt chain draws it from at least).
PfxMacConfig rewriteMac(const PfxMacConfig* found)
{
    if (found == nullptr)
        return PfxMacConfig(STORE_ITERATIONS, STORE_MAC_SALT, PfxMacConfig::Sha256);
    return PfxMacConfig(std::max(STORE_ITERATIONS, found->iterations),
                        std::min(32, std::max(STORE_MAC_SALT, found->saltLength)),
                        std::max(found->hashAlgo, PfxMacConfig::Sha256));
}

// The 20-octet identifier of a certificate's subject key.
bool certId(const SignedCertificate& cert, char out[ID_OCTETS])
{
    return cert.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(
        reinterpret_cast<unsigned char*>(out));
}

template <class K>
bool queueKey(Pfx& pfx, const K* key)
{
    if (key == nullptr)
        return true;
    unsigned char id[ID_OCTETS];
    if (!KeyParameters::computeKeyId(*key, id))
        return false;
    return pfx.update(key, reinterpret_cast<const char*>(id), ID_OCTETS) == 1;
}

// `out` made the container of the context's configuration record as a key
// file keeps it: digested-data content holding the record's DER, no signer
// (the file's password protects it). 0, or 4 when it cannot be built.
int currentRecord(const MRVCfgFile& record, SignedData& out)
{
    MemFile der;
    if (record.write(&der) <= 0 || der.len <= 0)
        return KM_MEMORY;
    out.clean();
    out.version = 0ULL;
    out.addDigestAlgorithmToSignedData(LV_HASH_DHF_ALGO_SHA1);
    if (!out.encapContentInfo.contentType.build("1.2.840.113549.1.7.5") ||
        out.encapContentInfo.content.inner.build(reinterpret_cast<const char*>(der.pBuf),
                                                 static_cast<unsigned long>(der.len)) <= 0)
        return KM_MEMORY;
    out.encapContentInfo.contentPresent = 1;
    out.certificatesPresent = false;
    out.crlsPresent = false;
    return 0;
}

// An RSASSA-PSS key keeps its restricting algorithm in the store.
bool queuePssKey(Pfx& pfx, const RSAPrivateKey* key)
{
    if (key == nullptr)
        return true;
    unsigned char id[ID_OCTETS];
    PrivateKeyInfo info;
    if (!KeyParameters::computeKeyId(*key, id) || !info.buildRSAPss(*key, nullptr))
        return false;
    const bool ok = pfx.update(&info, reinterpret_cast<const char*>(id), ID_OCTETS) == 1;
    const long n = info.privateKey.getContentsLength();
    if (n > 0 && info.privateKey.getMemory() != nullptr)
        ZeroizeMemory(const_cast<char*>(info.privateKey.getMemory()), static_cast<std::size_t>(n));
    return ok;
}

// The key parameters of one key of a store: 0, KM_BAD_KEY for a key that
// cannot be decoded (or of an unknown kind), KM_MEMORY.
int decodeStoreKey(const PrivateKeyInfo& info, KeyParameters& k)
{
    const ASNobjectId& alg = info.privateKeyAlgorithm.algorithm;
    const long keyLength = info.privateKey.getContentsLength();
    if (alg == OID_RSA || alg == OID_RSA_ENC || alg == OID_RSASSA_PSS) {
        // An RSASSA-PSS key is an RSAPrivateKey under a restricting
        // algorithm; the certificate's algorithm decides how it signs.
        RSAPrivateKey rsa;
        if (keyLength <= 0 || rsa.readFromOctStr(&info.privateKey, 0) != keyLength)
            return KM_BAD_KEY;
        return k.setRSAPrivateKey(rsa) ? 0 : KM_BAD_KEY;
    }
    if (alg == OID_DSA) {
        DSAParameters params;
        ASNinteger x(0), y(0);
        const ASNany& raw = info.privateKeyAlgorithm.parameters;
        if (!info.privateKeyAlgorithm.parametersPresent || params.readAny(&raw) != 1)
            return KM_BAD_KEY;
        if (keyLength <= 0 || x.readFromOctStr(&info.privateKey, 0) != keyLength)
            return KM_BAD_KEY;
        if (!params.computePublicKey(x, y))
            return KM_BAD_KEY;
        DSAPrivateKey dsa;
        return dsa.build(x, params, &y) && k.setDSAPrivateKey(dsa) ? 0 : KM_BAD_KEY;
    }
    if (alg == OID_EC_PUBLIC_KEY) {
        ECPrivateKey ec;
        const int r = info.getECDSA(ec);
        if (r == 3)
            return KM_MEMORY;
        return r == 0 && k.setECPrivateKey(ec) ? 0 : KM_BAD_KEY;
    }
    return KM_BAD_KEY;
}

}  // namespace

int KeyManager::saveKey(const std::string& pin)
{
    if (devType() != KDEV_SFT)
        internalError();
    Pfx pfx;
    pfx.init();
    ASNbitstr& kf = keyFile.keyFlags;
    const bool shared = kf.getBitCount() > 2 && kf[KMKeyFile::SHARED_KEY] != 0;
    const bool signing = kf.getBitCount() > 0 && kf[KMKeyFile::SIGN_KEY] != 0;
    const bool encryption = kf.getBitCount() > 1 && kf[KMKeyFile::ENC_KEY] != 0;
    try {
        bool ok = true;
        if (shared || signing) {
            switch (signKeyScheme) {
            case KS_RSA: ok = queueKey(pfx, rsaKey.get()); break;
            case KS_RSAPSS: ok = queuePssKey(pfx, rsaKey.get()); break;
            case KS_DSA: ok = queueKey(pfx, dsaKey.get()); break;
            case KS_ECDSA: ok = queueKey(pfx, ecKey.get()); break;
            default: break;
            }
        }
        // The encryption key: RSA, or the EC key of an EC encryption
        // certificate (which would otherwise be lost with the next save).
        if (ok && encryption)
            ok = encRsaKey ? queueKey(pfx, encRsaKey.get()) : queueKey(pfx, encEcKey.get());
        for (__ListPosition* p = keysWithoutCerts.GetHeadPosition(); ok && p != nullptr;) {
            const KeyParameters* k = keysWithoutCerts.GetNext(p);
            const char* id = reinterpret_cast<const char*>(k->keyId);
            if (k->rsaFlag)
                ok = pfx.update(&k->rsaPrivateKey, id, ID_OCTETS) == 1;
            else if (k->dsaFlag)
                ok = pfx.update(&k->dsaPrivateKey, id, ID_OCTETS) == 1;
            else if (k->ecFlag)
                ok = pfx.update(&k->ecPrivateKey, id, ID_OCTETS) == 1;
        }
        const ASNsetList<SignedCertificate>& users = userCerts;
        for (__ListPosition* p = users.GetHeadPosition(); ok && p != nullptr;) {
            const SignedCertificate* c = users.GetNext(p);
            char id[ID_OCTETS];
            ok = certId(*c, id) && pfx.update(c, id, ID_OCTETS) == 1;
        }
        for (__ListPosition* p = storeCaCerts.GetHeadPosition(); ok && p != nullptr;) {
            const SignedCertificate* c = storeCaCerts.GetNext(p);
            char id[ID_OCTETS];
            ok = certId(*c, id) && pfx.update(c, id, ID_OCTETS) == 1;
        }
        if (!ok)
            return KM_MEMORY;
        if (!ignoresSftFile(mrvCtx)) {
            // A record read but not yet taken into the context goes back as
            // it was read; otherwise the context's current record is saved,
            // so that changes made since the load reach the file.
            if (mrvCtx != nullptr && !(keyFlags & KMF_CFG_READ)) {
                const int built = currentRecord(mrvCtx->cfgManager.getCfgFile(), cfgRecord);
                if (built != 0)
                    return built;
            }
            if (cfgRecord.lenOfBody() > 0 && (keyFlags & (KMF_CFG_READ | KMF_CFG_SETTLED)) != 0 &&
                cfgRecord.encapContentInfo.content.inner.getContentsLength() > 0 &&
                pfx.update(cfgRecord, OID_MRV_SAFE_BAG_CONFIG) == nullptr)
                return KM_MEMORY;
            if ((keyFlags & KMF_SEED_HELD) && mrvCtx != nullptr) {
                ASNoctstr seed(0);
                if (seed.build(reinterpret_cast<const char*>(mrvCtx->seed), SEED_OCTETS) != 1)
                    return KM_MEMORY;
                const SafeBag* bag = pfx.update(seed, OID_MRV_SAFE_BAG_SEED);
                ZeroizeMemory(const_cast<char*>(seed.getMemory()), SEED_OCTETS);
                if (bag == nullptr)
                    return KM_MEMORY;
            }
        }
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }

    {
        WidePin wide;
        try {
            wide.text = Utf8ToUnicode(pin);
        } catch (const std::range_error&) {
            return KM_MEMORY;
        }
        unsigned char random[PFX_RANDOM_OCTETS];
        KMStackDataBufferGuard guard(random, sizeof random);
        int drawn = rbgFill(random, sizeof random);
        if (drawn != 0)
            return drawn;
        // The store keeps at least the protection it has: its schemes, MAC
        // and iteration counts are taken from the store being replaced.
        PfxProtection found;
        std::shared_ptr<std::vector<char>> iv;
        try {
            currentProtection(mrvCtx, found);
            iv = std::make_shared<std::vector<char>>(PFX_IV_OCTETS);
        } catch (const std::bad_alloc&) {
            return KM_MEMORY;
        }
        drawn = rbgFill(iv->data(), PFX_IV_OCTETS);
        if (drawn != 0)
            return drawn;
        const PfxPbeConfig keys = rewriteScheme(found.keys.empty() ? found.safes : found.keys, iv);
        const PfxPbeConfig others = rewriteScheme(found.safes.empty() ? found.keys : found.safes, iv);
        try {
            if (pfx.final(keys, others, rewriteMac(found.mac.get()), wide.text,
                          reinterpret_cast<const char*>(random), sizeof random) != 1)
                return KM_MEMORY;
        } catch (const std::exception&) {
            return KM_MEMORY;
        }
    }

    if (mrvCtx != nullptr && mrvCtx->cfgManager.isKeyInMemory()) {
        MemFile mem;
        const long w = pfx.write(&mem);
        if (w <= 0)
            return w == EASN_MEM ? KM_MEMORY : KM_WRITE;
        MrvProfile* profile = mrvCtx->cfgManager.getProfile();
        if (profile == nullptr ||
            profile->setAttr(MRVPROFILE_ATTR_PKCS12_DATA, reinterpret_cast<const char*>(mem.pBuf),
                             static_cast<long>(mem.len)) != 0)
            return KM_WRITE;
    } else {
        const std::string path = storePath(mrvCtx);
        if (path.empty())
            return KM_NO_FILE;
        const int rc = kmReplacePfxFile(path, pfx);
        if (rc != 0)
            return rc;
    }
    keyFlags |= KMF_CFG_SETTLED;
    return 0;
}

int KeyManager::changePin(const std::string&, const std::string& newPin) { return saveKey(newPin); }

int KeyManager::loadKey(const std::string& pin)
{
    const int kind = devType();
    if (kind == KDEV_TOLVO || kind == KDEV_VARDO) {
        if (mrvCtx != nullptr)
            mrvCtx->profileReady = true;
        return 0;
    }
    if (kind != KDEV_SFT)
        internalError();

    Pfx pfx;
    {
        long r = 0;
        std::int64_t length = 0;
        if (mrvCtx != nullptr && mrvCtx->cfgManager.isKeyInMemory()) {
            std::vector<char> data;
            const MrvProfile* profile = mrvCtx->cfgManager.getProfile();
            if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_PKCS12_DATA, data) != 0)
                throw MrvApiException(99, "");
            if (data.empty() || data.size() > static_cast<std::size_t>(ASN_MAX_DEFINITE_LENGTH))
                return KM_FORMAT;
            length = static_cast<std::int64_t>(data.size());
            MemFile view(data.data(), static_cast<long>(data.size()), 0, 0);
            r = pfx.read(&view, static_cast<long>(data.size()), 0);
            ZeroizeMemory(data.data(), data.size());
        } else {
            const std::string path = storePath(mrvCtx);
            if (path.empty()) {
                logInfo("KeyManager::loadKey. parameter ATTR_PKCS12_FILE not defined");
                return KM_NO_FILE;
            }
            File in;
            if (in.open(path.c_str(), "rb") != 0) {
                logInfo("KeyManager::loadKey. Could not open file " + path);
                return KM_NO_FILE;
            }
            std::vector<char> data;
            const int read = readStore(in, data);
            if (read != 0)
                return read;
            length = static_cast<std::int64_t>(data.size());
            MemFile view(data.data(), static_cast<long>(data.size()), 0, 0);
            r = pfx.read(&view, static_cast<long>(data.size()), 0);
            ZeroizeMemory(data.data(), data.size());
        }
        if (r == EASN_FILE)
            return KM_READ;
        if (r == EASN_MEM)
            return KM_MEMORY;
        // The PFX fills the store; anything else is not a key store.
        if (r <= 0 || r != length)
            return KM_FORMAT;
    }

    ASNsequenceList<PrivateKeyInfo> infos;
    ASNsequenceList<SignedCertificate> certs;
    ASNsequenceList<SafeBag> others;
    {
        WidePin wide;
        try {
            wide.text = Utf8ToUnicode(pin);
        } catch (const std::range_error&) {
            return KM_WRONG_PASSWORD;
        }
        const int r = pfx.getContents(infos, certs, others, wide.text);
        if (r == -3)
            return KM_MEMORY;
        if (r == 0)
            return KM_WRONG_PASSWORD;
        if (r != 1)
            return KM_FORMAT;
    }
    // The store opened with the password: what it holds replaces what an
    // earlier load of the session took, which the analysis would otherwise
    // meet a second time. A refused password leaves the loaded keys as they are.
    forgetLoadedStore();

    if (!ignoresSftFile(mrvCtx)) {
        for (__ListPosition* p = others.GetHeadPosition(); p != nullptr;) {
            const SafeBag* bag = others.GetNext(p);
            if (bag->bagId == OID_MRV_SAFE_BAG_CONFIG) {
                const int r = cfgRecord.readAny(&bag->bagValue.inner);
                if (r == EASN_MEM)
                    return KM_MEMORY;
                if (r != 1)
                    return KM_FORMAT;
                // Read, not yet checked: the profile's initialisation verifies
                // the record's signature before trusting its contents.
                keyFlags |= KMF_CFG_READ;
            } else if (bag->bagId == OID_MRV_SAFE_BAG_SEED) {
                ASNoctstr seed(0);
                const int r = seed.readAny(&bag->bagValue.inner);
                if (r == EASN_MEM)
                    return KM_MEMORY;
                if (r != 1 || seed.getContentsLength() != SEED_OCTETS)
                    return KM_FORMAT;
                if (mrvCtx != nullptr)
                    std::memcpy(mrvCtx->seed, seed.getMemory(), SEED_OCTETS);
                ZeroizeMemory(const_cast<char*>(seed.getMemory()), SEED_OCTETS);
                keyFlags |= KMF_SEED_HELD;
            }
        }
    }

    // Each key is decoded on its own: one that cannot be decoded is passed
    // over and the others are kept, so that a damaged entry does not take the
    // good keys of the store with it.
    KeyParametersList keys;
    int skipped = 0;
    for (__ListPosition* p = infos.GetHeadPosition(); p != nullptr;) {
        std::unique_ptr<KeyParameters> k;
        try {
            k.reset(new KeyParameters);
        } catch (const std::bad_alloc&) {
            return KM_MEMORY;
        }
        const int decoded = decodeStoreKey(*infos.GetNext(p), *k);
        if (decoded == KM_MEMORY)
            return KM_MEMORY;
        if (decoded != 0) {
            ++skipped;
            continue;
        }
        try {
            keys.AddTail(k.get());
            k.release();
        } catch (const std::bad_alloc&) {
            return KM_MEMORY;
        }
    }
    if (skipped > 0 && keys.GetCount() == 0)
        return KM_BAD_KEY;

    int rc = analyzeKeysAndCerts(keys, certs);
    if (rc != 0)
        return rc;

    // The certificates of the keys are held to their validity periods as the
    // token search holds a token's, under the same option.
    for (const std::shared_ptr<SignedCertificate>* cert : {&signCert, &encCert}) {
        if (!*cert)
            continue;
        rc = checkCertificatePeriod(**cert);
        if (rc != 0) {
            logInfo(std::string("KeyManager::loadKey. The certificate of the key file is ") +
                    (rc == EKM_CRT_EXPIRED ? "past" : "before") + " its validity period");
            if (mrvCtx != nullptr)
                mrvCtx->report << (rc == EKM_CRT_EXPIRED ? "Certyfikat z pliku z kluczami jest przeterminowany."
                                                         : "Certyfikat z pliku z kluczami jest przed okresem ważności.");
            forgetLoadedStore();
            return rc;
        }
    }

    if (skipped > 0) {
        logInfo("KeyManager::loadKey. Keys of the key file that could not be decoded were skipped: " +
                std::to_string(skipped));
        if (mrvCtx != nullptr) {
            mrvCtx->report << "Pominięto klucze pliku z kluczami, których nie można odczytać: " + std::to_string(skipped);
            mrvCtx->warnings |= WARN_SFT_KEY_SKIPPED;
        }
    }
    if (mrvCtx != nullptr)
        mrvCtx->profileReady = true;
    return 0;
}

void KeyManager::forgetLoadedStore()
{
    keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_KEY | KMF_DEC_KEY | KMF_SIGN_CRT | KMF_DEC_CRT | KMF_CFG_READ);
    userCerts.Clean();
    signCert.reset();
    encCert.reset();
    clearKeys();
    signKeyScheme = KS_NONE;
    // Reading a record does not empty the one in hand first.
    cfgRecord.clean();
}

void KeyManager::forgetStoreKeys()
{
    keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_KEY | KMF_DEC_KEY);
    clearKeys();
}

int KeyManager::saveNewSeed()
{
    const int kind = devType();
    if (kind >= KDEV_VORTA && kind <= KDEV_MEMORY)
        return 0;
    if (kind != KDEV_SFT)
        internalError();
    if (ignoresSftFile(mrvCtx) || !(keyFlags & KMF_RBG_READY))
        return 0;
    unsigned char seed[SEED_OCTETS];
    KMStackDataBufferGuard guard(seed, sizeof seed);
    const int drawn = rbgFill(seed, sizeof seed);
    if (drawn != 0)
        return drawn;
    if (mrvCtx != nullptr)
        std::memcpy(mrvCtx->seed, seed, sizeof seed);
    keyFlags |= KMF_SEED_HELD;
    KMPin pin;
    KMPinGuard pinGuard(&pin);
    bool external = false;
    if (contextPin(1, pin, &external, true) != 0 || external)
        return EKM_NO_SGN_PIN;
    const std::string text(pin.data(), pin.size());
    struct Wipe {
        const std::string& s;
        ~Wipe()
        {
            if (!s.empty())
                ZeroizeMemory(const_cast<char*>(s.data()), s.size());
        }
    } wipe{text};
    return saveKey(text);
}
