// Key records and their identifiers, the pairing of a key store's keys with
// its certificates, and the installation of an issued user certificate in the
// key store or on the token.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LvSha1.h"
#include "ZirizException.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "ecdomain.h"
#include "src/src/keys/keymgr.h"
#include "src/api/core/mrvctx.h"
#include "x509ext.h"

namespace {

constexpr int KM_NOT_INSTALLED_HERE = 3;
constexpr int KM_MEMORY = 4;
constexpr int KM_NO_MATCH = 16;
constexpr int KM_BAD_CERT = 19;
constexpr int KM_TOKEN = 25;
constexpr int KM_TWO_CERTS = 41;
constexpr int KM_NO_STORED_PIN = 41;
constexpr int KM_USAGE_TAKEN = 57;

constexpr int ID_OCTETS = 20;
constexpr CK_ULONG MODULUS_BUFFER = 32768;
constexpr CK_ULONG ID_BUFFER = 512;

// The block of the EC pairwise test; its first 20 octets are signed as a
// SHA-1 digest.
const unsigned char kPairwiseBlock[64] = {
    0x4b, 0x4d, 0x2d, 0x45, 0x43, 0x2d, 0x50, 0x41, 0x49, 0x52, 0x57, 0x49, 0x53, 0x45, 0x2d, 0x54,
    0x45, 0x53, 0x54, 0x21, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
    0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b,
    0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b,
};

bool sha1(const void* data, std::size_t length, unsigned char out[ID_OCTETS])
{
    if (length > 0xFFFFFFFFul)
        return false;
    try {
        LvSha1 h;
        h.process(static_cast<const unsigned char*>(data), static_cast<unsigned int>(length));
        h.getHash(ID_OCTETS, out);
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    }
    return true;
}

bool sha1OfDer(const ASNobject& value, unsigned char out[ID_OCTETS])
{
    std::vector<char> der;
    if (value.writeToVector(der) <= 0 || der.empty())
        return false;
    return sha1(der.data(), der.size(), out);
}

// What a certificate's KeyUsage says.
struct Usage {
    bool present = false;
    bool sign = false;  // digitalSignature or nonRepudiation
    bool enc = false;   // keyEncipherment or dataEncipherment; keyAgreement for an EC (ECDH) key
    bool ca = false;    // keyCertSign or cRLSign
};

// 0, 4 out of memory, 19 a KeyUsage that does not decode.
int readUsage(const SignedCertificate& cert, Usage& u)
{
    u = Usage();
    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
    if (ext == nullptr)
        return 0;
    const ASNoctstr& value = ext->extnValue;
    if (value.lenOfBody() <= 0 || value.getMemory() == nullptr ||
        static_cast<unsigned char>(value.getMemory()[0]) != 0x03)
        return KM_BAD_CERT;
    ASNbitstr bits;
    const long r = bits.readFromOctStr(&value, 0);
    if (r == EASN_MEM)
        return KM_MEMORY;
    if (r <= 0 || r != value.lenOfBody())
        return KM_BAD_CERT;
    u.present = true;
    u.sign = bits[0] != 0 || bits[1] != 0;
    // An EC key decrypts by key agreement (ECDH recipients).
    const bool ec = cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm == OID_EC_PUBLIC_KEY;
    u.enc = bits[2] != 0 || bits[3] != 0 || (ec && bits[4] != 0);
    u.ca = bits[5] != 0 || bits[6] != 0;
    return 0;
}

const ASNobjectId& keyAlgorithm(const SignedCertificate& cert)
{
    return cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm;
}

bool isPss(const SignedCertificate& cert) { return keyAlgorithm(cert) == OID_RSASSA_PSS; }
bool isPlainRsa(const ASNobjectId& oid) { return oid == OID_RSA || oid == OID_RSA_ENC; }

bool certKeyId(const SignedCertificate& cert, unsigned char out[ID_OCTETS])
{
    return cert.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(out);
}

using IdVector = std::vector<std::vector<unsigned char>>;

void addIdOnce(IdVector& ids, const unsigned char* id, std::size_t n)
{
    const std::vector<unsigned char> v(id, id + n);
    for (const std::vector<unsigned char>& have : ids)
        if (have == v)
            return;
    ids.push_back(v);
}

// The RSA public key of a certificate (rsaEncryption, the X.500 identifier or
// RSASSA-PSS); false for other keys.
bool certRsaKey(const SignedCertificate& cert, RSAPublicKey& out)
{
    const SubPubKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
    if (isPlainRsa(keyAlgorithm(cert)))
        return spki.getRSA(out, nullptr);
    if (isPss(cert))
        return spki.getRSAPss(out, nullptr);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// KeyParameters

KeyParameters::KeyParameters() = default;

KeyParameters::KeyParameters(const KeyParameters& other) { *this = other; }

KeyParameters::~KeyParameters() { ZeroizeMemory(keyId, sizeof keyId); }

void KeyParameters::clearFlags() { rsaFlag = dsaFlag = ecFlag = pkcs11Flag = rsaPublicFlag = 0; }

KeyParameters& KeyParameters::operator=(const KeyParameters& other)
{
    if (this == &other)
        return *this;
    rsaFlag = other.rsaFlag;
    dsaFlag = other.dsaFlag;
    ecFlag = other.ecFlag;
    pkcs11Flag = other.pkcs11Flag;
    rsaPublicFlag = other.rsaPublicFlag;
    if (rsaFlag)
        rsaPrivateKey = other.rsaPrivateKey;
    if (dsaFlag)
        dsaPrivateKey = other.dsaPrivateKey;
    if (ecFlag)
        ecPrivateKey = other.ecPrivateKey;
    if (rsaPublicFlag)
        rsaPublicKey = other.rsaPublicKey;
    std::memcpy(keyId, other.keyId, sizeof keyId);
    pkcs11IdLen = other.pkcs11IdLen;
    return *this;
}

bool KeyParameters::operator==(const KeyParameters& other) const
{
    if (rsaFlag != other.rsaFlag || dsaFlag != other.dsaFlag || ecFlag != other.ecFlag ||
        pkcs11Flag != other.pkcs11Flag || rsaPublicFlag != other.rsaPublicFlag)
        return false;
    if (rsaFlag && !(rsaPrivateKey == other.rsaPrivateKey))
        return false;
    if (dsaFlag && !(dsaPrivateKey == other.dsaPrivateKey))
        return false;
    if (ecFlag && !(ecPrivateKey == other.ecPrivateKey))
        return false;
    if (rsaPublicFlag && !(rsaPublicKey == other.rsaPublicKey))
        return false;
    return std::memcmp(keyId, other.keyId, sizeof keyId) == 0 && pkcs11IdLen == other.pkcs11IdLen;
}

template <class Key>
bool KeyParameters::setKey(const Key& key, Key& slot, std::int32_t& flag)
{
    unsigned char id[ID_OCTETS];
    if (!computeKeyId(key, id))
        return false;
    clearFlags();
    slot = key;
    flag = 1;
    std::memcpy(keyId, id, sizeof keyId);
    return true;
}

bool KeyParameters::setRSAPrivateKey(const RSAPrivateKey& key) { return setKey(key, rsaPrivateKey, rsaFlag); }
bool KeyParameters::setDSAPrivateKey(const DSAPrivateKey& key) { return setKey(key, dsaPrivateKey, dsaFlag); }
bool KeyParameters::setECPrivateKey(const ECPrivateKey& key) { return setKey(key, ecPrivateKey, ecFlag); }
bool KeyParameters::setRSAPublicKey(const RSAPublicKey& key) { return setKey(key, rsaPublicKey, rsaPublicFlag); }

void KeyParameters::setPkcs11KeyIdAndLen(const unsigned char* id, int len)
{
    clearFlags();
    pkcs11Flag = 1;
    std::memset(keyId, 0, sizeof keyId);
    const int n = len < 0 ? 0 : (len > ID_OCTETS ? ID_OCTETS : len);
    if (id != nullptr && n > 0)
        std::memcpy(keyId, id, static_cast<std::size_t>(n));
    pkcs11IdLen = len < 0 ? 0 : len;
}

const unsigned char* KeyParameters::getKeyId() const { return holdsKey() ? keyId : nullptr; }

bool KeyParameters::computeKeyId(const RSAPublicKey& key, unsigned char out[20]) { return sha1OfDer(key, out); }

bool KeyParameters::computeKeyId(const RSAPrivateKey& key, unsigned char out[20])
{
    RSAPublicKey pub;
    return key.pubExport(pub) && computeKeyId(pub, out);
}

bool KeyParameters::computeKeyId(const DSAPublicKey& key, unsigned char out[20]) { return sha1OfDer(key, out); }

bool KeyParameters::computeKeyId(const DSAPrivateKey& key, unsigned char out[20])
{
    DSAPublicKey y;
    return key.exportPublic(y) && computeKeyId(y, out);
}

bool KeyParameters::computeKeyId(const ECPublicKey& key, unsigned char out[20])
{
    ASNoctstr point;
    if (!key.pubExport(point) || point.getContentsLength() <= 0)
        return false;
    return sha1(point.getMemory(), static_cast<std::size_t>(point.getContentsLength()), out);
}

bool KeyParameters::computeKeyId(const ECPrivateKey& key, unsigned char out[20])
{
    ECPublicKey pub;
    return key.pubExport(pub, nullptr) && computeKeyId(pub, out);
}

KeyParametersList& KeyParametersList::operator=(const KeyParametersList& other)
{
    if (this == &other)
        return *this;
    for (__ListPosition* p = other.GetHeadPosition(); p != nullptr;) {
        const KeyParameters* k = other.GetNext(p);
        if (k == nullptr)
            continue;
        try {
            std::unique_ptr<KeyParameters> copy(new KeyParameters(*k));
            AddTail(copy.get());
            copy.release();
        } catch (const std::bad_alloc&) {
            // This copy is dropped; the others still come.
        }
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Pairing

bool KeyManager::ecPairwiseTest(ECPrivateKey& key, const SubPubKeyInfo& publicKey)
{
    ECPublicKey pub;
    ECDomainParameters params;
    if (!publicKey.getEC(pub, &params) || !pub.setKeyDomain(params))
        return false;
    DSASignature sig;
    try {
#ifdef SUITE_MODULE_BUILD
        if (key.createSignature(kPairwiseBlock, sizeof kPairwiseBlock, &rbgDss, sig) != 1)
            return false;
        return pub.verifySignatureData(kPairwiseBlock, sizeof kPairwiseBlock, LV_HASH_DHF_ALGO_SHA1, sig) == 1;
#else
        if (key.createSignature(kPairwiseBlock, ID_OCTETS, LV_HASH_DHF_ALGO_SHA1, &rbgDss, sig) != 1)
            return false;
        return pub.verifySignatureDigest(kPairwiseBlock, ID_OCTETS, LV_HASH_DHF_ALGO_SHA1, sig) == 1;
#endif
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Key flags of the key-information record: bit 0 signing key, 1 encryption
// key, 2 one key for both.
void ensureFlagBits(ASNbitstr& flags)
{
    if (flags.getBitCount() < 3)
        flags.build(3);
}

}  // namespace

int KeyManager::analyzeKeysAndCerts(KeyParametersList& keys, ASNsequenceList<SignedCertificate>& certs)
{
    ASNbitstr& kf = keyFile.keyFlags;
    ensureFlagBits(kf);
    for (__ListPosition* pc = certs.GetHeadPosition(); pc != nullptr;) {
        SignedCertificate* c = certs.GetNext(pc);
        if (c == nullptr || c->tbsCertificate.getVersion() != 2)
            continue;
        Usage u;
        const int ur = readUsage(*c, u);
        if (ur == KM_MEMORY)
            return KM_MEMORY;
        if (ur != 0)
            return KM_BAD_CERT;
        if (c->tbsCertificate.issuer == c->tbsCertificate.subject || u.ca || c->isCaCrt()) {
            // Kept for the next save and for path building; only the user
            // makes a root trusted.
            try {
                storeCaCerts.AddTail(new SignedCertificate(*c));
            } catch (const std::bad_alloc&) {
                return KM_MEMORY;
            }
            if (addIntermediateCA(*c) != 0)
                return KM_MEMORY;
            continue;
        }
        unsigned char id[ID_OCTETS];
        if (!certKeyId(*c, id))
            continue;
        KeyParameters* k = nullptr;
        for (__ListPosition* pk = keys.GetHeadPosition(); pk != nullptr;) {
            KeyParameters* cand = keys.GetNext(pk);
            if (cand != nullptr && cand->getKeyId() != nullptr && std::memcmp(cand->getKeyId(), id, ID_OCTETS) == 0) {
                k = cand;
                break;
            }
        }
        if (k == nullptr)
            continue;
        const ASNobjectId& alg = keyAlgorithm(*c);
        try {
            if (u.sign || !u.present) {
                if (keyFlags & KMF_SIGN_CRT)
                    return KM_TWO_CERTS;
                if (isPss(*c) || isPlainRsa(alg)) {
                    if (k->rsaFlag) {
                        auto key = std::make_unique<RSAPrivateKey>();
                        *key = k->rsaPrivateKey;
                        rsaKey = std::move(key);
                    } else if (!k->rsaPublicFlag) {
                        continue;
                    }
                    // A key restricted to RSASSA-PSS signs with PSS only.
                    signKeyScheme = isPss(*c) ? KS_RSAPSS : KS_RSA;
                } else if (alg == OID_DSA) {
                    if (!k->dsaFlag)
                        continue;
                    auto key = std::make_unique<DSAPrivateKey>();
                    *key = k->dsaPrivateKey;
                    dsaKey = std::move(key);
                    signKeyScheme = KS_DSA;
                } else if (alg == OID_EC_PUBLIC_KEY) {
                    if (!k->ecFlag)
                        continue;
                    auto key = std::make_unique<ECPrivateKey>();
                    *key = k->ecPrivateKey;
                    ecKey = std::move(key);
                    const int seeded = initRBGFromTheSeed();
                    if (seeded != 0)
                        return seeded;
                    if (ecPairwiseTest(*ecKey, c->tbsCertificate.subjectPublicKeyInfo))
                        signKeyScheme = KS_ECDSA;
                }
                signKeyLength = c->tbsCertificate.keyLen();
                userCerts.AddTail(new SignedCertificate(*c));
                signCert = std::make_shared<SignedCertificate>(*c);
                keyFile.signSerial = c->tbsCertificate.serialNumber;
                keyFile.signSubject = c->tbsCertificate.subject;
                addIdOnce(signKeyIds, k->keyId, ID_OCTETS);
                if ((u.enc || !u.present) && !isPss(*c)) {
                    decryptKeyLength = c->tbsCertificate.keyLen();
                    kf.setBit(KMKeyFile::SHARED_KEY, 1);
                    kf.setBit(KMKeyFile::SIGN_KEY, 0);
                    kf.setBit(KMKeyFile::ENC_KEY, 0);
                    if (keyFlags & KMF_DEC_CRT)
                        return KM_TWO_CERTS;
                    addIdOnce(encKeyIds, k->keyId, ID_OCTETS);
                    encCert = signCert;
                    if (alg == OID_EC_PUBLIC_KEY && ecKey) {
                        auto key = std::make_unique<ECPrivateKey>();
                        *key = *ecKey;
                        encEcKey = std::move(key);
                    }
                    keyFlags |= KMF_SIGN_KEY | KMF_DEC_KEY | KMF_SIGN_CRT | KMF_DEC_CRT;
                } else {
                    kf.setBit(KMKeyFile::SIGN_KEY, 1);
                    kf.setBit(KMKeyFile::SHARED_KEY, 0);
                    keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
                }
            } else if (u.enc) {
                if (isPss(*c))
                    continue;
                if (keyFlags & KMF_DEC_CRT)
                    return KM_TWO_CERTS;
                if (isPlainRsa(alg) && k->rsaFlag) {
                    auto key = std::make_unique<RSAPrivateKey>();
                    *key = k->rsaPrivateKey;
                    encRsaKey = std::move(key);
                } else if (alg == OID_EC_PUBLIC_KEY && k->ecFlag) {
                    auto key = std::make_unique<ECPrivateKey>();
                    *key = k->ecPrivateKey;
                    encEcKey = std::move(key);
                } else {
                    continue;
                }
                encCert = std::make_shared<SignedCertificate>(*c);
                userCerts.AddTail(new SignedCertificate(*c));
                decryptKeyLength = c->tbsCertificate.keyLen();
                keyFile.encSerial = c->tbsCertificate.serialNumber;
                keyFile.encSubject = c->tbsCertificate.subject;
                addIdOnce(encKeyIds, k->keyId, ID_OCTETS);
                kf.setBit(KMKeyFile::ENC_KEY, 1);
                kf.setBit(KMKeyFile::SHARED_KEY, 0);
                keyFlags |= KMF_DEC_KEY | KMF_DEC_CRT;
            }
        } catch (const std::bad_alloc&) {
            return KM_MEMORY;
        }
    }

    // Every key that is neither the signing nor the encryption key stays
    // among the keys without certificates, so that the next save of the store
    // keeps it, whichever certificates were found.
    const bool encHeld = kf[KMKeyFile::ENC_KEY] != 0;
    for (__ListPosition* pk = keys.GetHeadPosition(); pk != nullptr;) {
        const KeyParameters* k = keys.GetNext(pk);
        if (k == nullptr || k->getKeyId() == nullptr)
            continue;
        bool isSigning = false;
        if (keyFlags & KMF_SIGN_KEY) {
            switch (signKeyScheme) {
            case KS_RSA:
            case KS_RSAPSS: isSigning = k->rsaFlag && rsaKey && k->rsaPrivateKey == *rsaKey; break;
            case KS_DSA: isSigning = k->dsaFlag && dsaKey && k->dsaPrivateKey == *dsaKey; break;
            case KS_ECDSA: isSigning = k->ecFlag && ecKey && k->ecPrivateKey == *ecKey; break;
            default: break;
            }
        }
        bool isEncryption = false;
        if (encHeld) {
            if (signKeyScheme == KS_RSA)
                isEncryption = k->rsaFlag && encRsaKey && k->rsaPrivateKey == *encRsaKey;
            else if (signKeyScheme == KS_ECDSA)
                isEncryption = k->ecFlag && encEcKey && k->ecPrivateKey == *encEcKey;
        }
        if (isSigning || isEncryption)
            continue;
        bool present = false;
        for (__ListPosition* pw = keysWithoutCerts.GetHeadPosition(); pw != nullptr && !present;) {
            const KeyParameters* w = keysWithoutCerts.GetNext(pw);
            present = w->getKeyId() != nullptr && std::memcmp(w->getKeyId(), k->getKeyId(), ID_OCTETS) == 0;
        }
        if (present)
            continue;
        try {
            std::unique_ptr<KeyParameters> copy(new KeyParameters(*k));
            keysWithoutCerts.AddTail(copy.get());
            copy.release();
        } catch (const std::bad_alloc&) {
            return KM_MEMORY;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Installation

namespace {

enum InstallKind { IK_UNKNOWN = 0, IK_SGN = 1, IK_ENC = 2, IK_SGN_ENC = 3 };

const char* kindText(int kind)
{
    switch (kind) {
    case IK_SGN: return "SGN";
    case IK_ENC: return "ENC";
    case IK_SGN_ENC: return "SGN_ENC";
    default: return "UNKNOWN";
    }
}

// The public keys of two certificates are the same key.
bool samePublicKey(const SignedCertificate& a, const SignedCertificate& b)
{
    unsigned char ia[ID_OCTETS], ib[ID_OCTETS];
    if (!certKeyId(a, ia) || !certKeyId(b, ib) || std::memcmp(ia, ib, ID_OCTETS) != 0)
        return false;
    if (keyAlgorithm(a) == OID_DSA || keyAlgorithm(b) == OID_DSA) {
        DSAPublicKey ya, yb;
        DSAParameters pa, pb;
        return a.tbsCertificate.subjectPublicKeyInfo.getDSA(ya, &pa) &&
               b.tbsCertificate.subjectPublicKeyInfo.getDSA(yb, &pb) && pa == pb;
    }
    return true;
}

bool sameRsaPublicKey(const SignedCertificate& a, const SignedCertificate& b)
{
    RSAPublicKey ka, kb;
    return certRsaKey(a, ka) && certRsaKey(b, kb) && ka == kb;
}

bool modulusMatches(const SignedCertificate& cert, const RSAPrivateKey* key)
{
    RSAPublicKey pub;
    return key != nullptr && certRsaKey(cert, pub) && pub.modulus == key->modulus;
}

// The heap buffers of a token key's attributes, wiped when released.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t n) : data(n, 0) {}
    ~WipedBuffer()
    {
        if (!data.empty())
            ZeroizeMemory(data.data(), data.size());
    }
    std::vector<unsigned char> data;
};

}  // namespace

int KeyManager::installUserCrt(SignedCertificate& cert)
{
    for (__ListPosition* p = userCerts.GetHeadPosition(); p != nullptr;)
        if (*userCerts.GetNext(p) == cert)
            return 0;

    unsigned char id[ID_OCTETS];
    if (!certKeyId(cert, id))
        return KM_BAD_CERT;
    Usage u;
    const int ur = readUsage(cert, u);
    if (ur != 0)
        return ur;
    int usage = 0;
    if (!u.present)
        usage = isPss(cert) ? 1 : 3;
    else
        usage = (u.sign ? 1 : 0) | (u.enc && !isPss(cert) ? 2 : 0);
    if (usage == 0)
        return KM_BAD_CERT;
    const bool signUsage = (usage & 1) != 0;
    const bool encUsage = (usage & 2) != 0;

    KMPin pin;
    KMPinGuard pinGuard(&pin);
    bool external = false;
    const int pinRc = contextPin(signUsage ? 1 : 2, pin, &external, true);
    if (pinRc == KM_NO_STORED_PIN)
        return signUsage ? EKM_NO_SGN_PIN : EKM_NO_DEC_PIN;
    if (pinRc != 0)
        return pinRc;

    const int kind = devType();
    if (kind != KDEV_SFT && kind != 3 && kind != KDEV_PKCS11)
        return KM_NOT_INSTALLED_HERE;
    KMPKCS11Guard sessionGuard(kind == KDEV_PKCS11 ? this : nullptr);
    ASNbitstr& kf = keyFile.keyFlags;
    ensureFlagBits(kf);

    // Matching a key that is already held.
    bool signMatch = false;
    if ((kf[KMKeyFile::SIGN_KEY] != 0 || kf[KMKeyFile::SHARED_KEY] != 0) && signUsage) {
        if (kind == KDEV_SFT) {
            switch (signKeyScheme) {
            case KS_RSA:
            case KS_RSAPSS: signMatch = modulusMatches(cert, rsaKey.get()); break;
            case KS_DSA: {
                DSAPublicKey y, mine;
                DSAParameters params, myParams;
                signMatch = dsaKey && cert.tbsCertificate.subjectPublicKeyInfo.getDSA(y, &params) &&
                            dsaKey->exportPublic(mine) && dsaKey->exportGroup(myParams) && y == mine &&
                            params == myParams;
                break;
            }
            case KS_ECDSA:
                signMatch = ecKey && keyAlgorithm(cert) == OID_EC_PUBLIC_KEY &&
                            ecPairwiseTest(*ecKey, cert.tbsCertificate.subjectPublicKeyInfo);
                break;
            default: break;
            }
        } else if (signCert) {
            signMatch = samePublicKey(cert, *signCert);
        }
        if (signMatch) {
            keyFile.signSubject = cert.tbsCertificate.subject;
            keyFile.signSerial = cert.tbsCertificate.serialNumber;
        }
    }
    bool encMatch = false;
    if (kf[KMKeyFile::ENC_KEY] != 0 && encUsage) {
        if (kind == KDEV_SFT)
            encMatch = modulusMatches(cert, encRsaKey.get());
        else if (encCert)
            encMatch = sameRsaPublicKey(cert, *encCert);
        if (encMatch || signMatch) {
            keyFile.encSubject = cert.tbsCertificate.subject;
            keyFile.encSerial = cert.tbsCertificate.serialNumber;
        }
    }
    int installKind = signMatch && encMatch ? IK_SGN_ENC : signMatch ? IK_SGN : encMatch ? IK_ENC : IK_UNKNOWN;

    std::unique_ptr<SignedCertificate> replaced;
    try {
        if (installKind != IK_UNKNOWN) {
            // A renewal: the new certificate takes the place of the old one.
            for (__ListPosition* p = userCerts.GetHeadPosition(); p != nullptr;) {
                __ListPosition* at = p;
                SignedCertificate* old = userCerts.GetNext(p);
                unsigned char oldId[ID_OCTETS];
                if (!certKeyId(*old, oldId))
                    return KM_BAD_CERT;
                if (std::memcmp(oldId, id, ID_OCTETS) == 0) {
                    userCerts.RemoveAt(at);
                    replaced.reset(old);
                    break;
                }
            }
            userCerts.AddTail(new SignedCertificate(cert));
            auto shared = std::make_shared<SignedCertificate>(cert);
            if (installKind == IK_SGN || installKind == IK_SGN_ENC) {
                signCert = shared;
                keyFlags |= KMF_SIGN_CRT;
            }
            if (installKind == IK_ENC || installKind == IK_SGN_ENC) {
                encCert = shared;
                keyFlags |= KMF_DEC_CRT;
            }
        } else if (kind == KDEV_PKCS11) {
            if ((signUsage && signCert) || (encUsage && encCert))
                return KM_USAGE_TAKEN;
            const bool onSign = signUsage;
            const char* desc = onSign ? sgnTokenDesc : decTokenDesc;
            if (desc[0] == '\0')
                return KM_NO_MATCH;
            int rc = openPKCS11TokenSession(desc, onSign ? sgnSlotIdx : decSlotIdx, true);
            if (rc != 0)
                return rc;
            {
                KMPin copy(pin);
                KMPinGuard copyGuard(&copy);
                rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                                      external);
            }
            if (rc != 0)
                return rc;
            const IdVector& ids = onSign ? signKeyIds : encKeyIds;
            std::vector<CK_OBJECT_HANDLE> found;
            for (const std::vector<unsigned char>& kid : ids) {
                std::vector<CK_OBJECT_HANDLE> handles;
                if (pkcs11Dev.getAllPrivateKeyHandles(handles, nullptr, kid.data(), kid.size(), nullptr, 0, nullptr,
                                                      0) != E_P11D_OK)
                    return KM_TOKEN;
                if (handles.empty())
                    return KM_NO_MATCH;
                found.insert(found.end(), handles.begin(), handles.end());
            }
            WipedBuffer modulus(MODULUS_BUFFER), exponent(MODULUS_BUFFER), ckaId(ID_BUFFER);
            std::vector<unsigned char> chosenId;
            bool chosen = false;
            for (CK_OBJECT_HANDLE h : found) {
                CK_ATTRIBUTE t[3] = {{CKA_MODULUS, modulus.data.data(), MODULUS_BUFFER},
                                     {CKA_PUBLIC_EXPONENT, exponent.data.data(), MODULUS_BUFFER},
                                     {CKA_ID, ckaId.data.data(), ID_BUFFER}};
                if (pkcs11Dev.getObjectAttributeTab(h, t, 3) != E_P11D_OK)
                    return KM_TOKEN;
                bool usable = true;
                for (const CK_ATTRIBUTE& a : t)
                    usable = usable && a.ulValueLen != 0 && a.ulValueLen != CK_UNAVAILABLE_INFORMATION;
                if (!usable)
                    continue;
                RSAPublicKey pub;
                if (!pub.setModulus(modulus.data.data(), t[0].ulValueLen) ||
                    !pub.setPublicExponent(exponent.data.data(), t[1].ulValueLen))
                    return KM_MEMORY;
                unsigned char pubId[ID_OCTETS];
                if (!KeyParameters::computeKeyId(pub, pubId) || std::memcmp(pubId, id, ID_OCTETS) != 0)
                    continue;
                // The key's use flags; an attribute the token lacks is false.
                bool allowed = true;
                const CK_ATTRIBUTE_TYPE wanted[2] = {CKA_SIGN, CKA_DECRYPT};
                const bool wants[2] = {signUsage, encUsage};
                for (int i = 0; i < 2 && allowed; ++i) {
                    if (!wants[i])
                        continue;
                    CK_BBOOL flag = CK_FALSE;
                    CK_ATTRIBUTE a = {wanted[i], &flag, sizeof flag};
                    if (pkcs11Dev.getObjectAttributeTab(h, &a, 1) != E_P11D_OK) {
                        pkcs11Dev.closeSession();
                        return KM_TOKEN;
                    }
                    allowed = a.ulValueLen == sizeof flag && flag == CK_TRUE;
                }
                if (!allowed)
                    continue;
                chosenId.assign(ckaId.data.begin(), ckaId.data.begin() + static_cast<std::ptrdiff_t>(t[2].ulValueLen));
                chosen = true;
                break;
            }
            if (!chosen)
                return KM_NO_MATCH;
            userCerts.AddTail(new SignedCertificate(cert));
            auto shared = std::make_shared<SignedCertificate>(cert);
            if (signUsage) {
                signCert = shared;
                keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
                kf.setBit(KMKeyFile::SIGN_KEY, 1);
                signKeyScheme = KS_RSA;
                signKeyLength = cert.tbsCertificate.keyLen();
                addIdOnce(signKeyIds, chosenId.data(), chosenId.size());
            }
            if (encUsage) {
                encCert = shared;
                keyFlags |= KMF_DEC_KEY | KMF_DEC_CRT;
                kf.setBit(KMKeyFile::ENC_KEY, 1);
                signKeyScheme = KS_RSA;
                decryptKeyLength = cert.tbsCertificate.keyLen();
                addIdOnce(encKeyIds, chosenId.data(), chosenId.size());
            }
            if (kf[KMKeyFile::SIGN_KEY] != 0 && kf[KMKeyFile::ENC_KEY] != 0 && signCert && encCert &&
                *signCert == *encCert) {
                signKeyLength = decryptKeyLength = cert.tbsCertificate.keyLen();
                kf.setBit(KMKeyFile::SHARED_KEY, 1);
                kf.setBit(KMKeyFile::SIGN_KEY, 0);
                kf.setBit(KMKeyFile::ENC_KEY, 0);
            }
            const std::size_t cmp = chosenId.size() < ID_OCTETS ? chosenId.size() : ID_OCTETS;
            for (auto it = keysWithoutCertsOnCard.begin(); it != keysWithoutCertsOnCard.end();) {
                const std::size_t n = it->keyId.size() < ID_OCTETS ? it->keyId.size() : ID_OCTETS;
                if (n == cmp && std::memcmp(it->keyId.data(), chosenId.data(), n) == 0)
                    it = keysWithoutCertsOnCard.erase(it);
                else
                    ++it;
            }
            for (__ListPosition* p = keysWithoutCerts.GetHeadPosition(); p != nullptr;) {
                KeyParameters* k = keysWithoutCerts.GetNext(p);
                if (k->pkcs11Flag && std::memcmp(k->keyId, chosenId.data(), cmp) == 0)
                    keysWithoutCerts.Delete(k);
            }
            const bool signDone = !mrvCtx || !mrvCtx->cfgManager.hasSignToken() || kf[KMKeyFile::SIGN_KEY] != 0;
            const bool decDone = !mrvCtx || !mrvCtx->cfgManager.hasDecryptToken() || kf[KMKeyFile::ENC_KEY] != 0;
            if (kf[KMKeyFile::SHARED_KEY] != 0 || (signDone && decDone)) {
                keysWithoutCertsOnCard.clear();
                keysWithoutCerts.Clean();
            }
            installKind = usage == 3 ? IK_SGN_ENC : usage == 1 ? IK_SGN : IK_ENC;
        } else {
            // The key store: the certificate pairs with one of the keys that
            // had none.
            KeyParametersList copy;
            copy = keysWithoutCerts;
            const int before = keysWithoutCerts.GetCount();
            if (copy.GetCount() != before)
                return KM_MEMORY;
            keysWithoutCerts.Clean();
            ASNsequenceList<SignedCertificate> one;
            one.AddTail(new SignedCertificate(cert));
            const int rc = analyzeKeysAndCerts(copy, one);
            if (rc != 0) {
                keysWithoutCerts.Clean();
                keysWithoutCerts = copy;
                return rc;
            }
            if (keysWithoutCerts.GetCount() >= before)
                return KM_NO_MATCH;
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }

    // Writing the certificate to the token.
    if (kind != KDEV_PKCS11)
        return 0;
    const bool onSign = installKind != IK_ENC;
    const char* desc = onSign ? sgnTokenDesc : decTokenDesc;
    int rc = openPKCS11TokenSession(desc, signUsage ? sgnSlotIdx : decSlotIdx, true);
    if (rc != 0)
        return rc;
    {
        KMPin copy(pin);
        KMPinGuard copyGuard(&copy);
        rc = loginPKCS11Token(reinterpret_cast<const unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                              external);
    }
    if (rc != 0)
        return rc;

    // The old object is looked up first, but deleted only once the new one
    // is on the token, so that a failed write keeps the old certificate.
    std::vector<CK_OBJECT_HANDLE> oldObjects;
    if (replaced) {
        std::vector<CK_OBJECT_HANDLE> all;
        if (pkcs11Dev.getAllKeyCertHandles(all, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0) !=
            E_P11D_OK)
            return KM_TOKEN;
        for (CK_OBJECT_HANDLE h : all) {
            CK_ULONG length = 0;
            std::unique_ptr<unsigned char[]> value;
            try {
                value.reset(pkcs11Dev.getObjectAttribute(h, CKA_VALUE, length));
            } catch (const std::bad_alloc&) {
                return KM_MEMORY;
            } catch (const std::exception&) {
                return KM_TOKEN;
            }
            if (!value || length == 0 || length > 0x7FFFFFFF)
                continue;
            SignedCertificate onToken;
            const std::vector<char> der(value.get(), value.get() + length);
            if (onToken.readFromVector(der, 0) != static_cast<long>(length))
                continue;  // not a certificate of ours to replace
            if (onToken == *replaced)
                oldObjects.push_back(h);
        }
    }

    std::vector<char> der, subject;
    if (cert.writeToVector(der) <= 0 || cert.tbsCertificate.subject.writeToVector(subject) <= 0)
        return KM_MEMORY;
    const IdVector& ids = installKind == IK_ENC ? encKeyIds : signKeyIds;
    std::vector<unsigned char> ckaId = ids.empty() ? std::vector<unsigned char>(id, id + ID_OCTETS) : ids.front();
    std::string label;
    const std::string& name = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfileName() : std::string();
    if (!name.empty())
        label = name + "-" + kindText(installKind);
    CK_OBJECT_HANDLE created = 0;
    if (pkcs11Dev.addKeyCertificate(created, reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                                    reinterpret_cast<const unsigned char*>(subject.data()), subject.size(),
                                    label.empty() ? nullptr : label.c_str(), ckaId.data(),
                                    static_cast<int>(ckaId.size()), nullptr, 0, nullptr, 0) != E_P11D_OK)
        return KM_TOKEN;
    for (CK_OBJECT_HANDLE h : oldObjects)
        if (pkcs11Dev.deleteObject(h) == E_P11D_OK)
            break;
    return 0;
}
