// Session-key transport and agreement of EnvelopedData: RSAES-PKCS1-v1_5 key
// transport, ephemeral-static ECDH with the ANSI X9.63 derivation and the
// AES key wrap, the search for the recipient entry of a certificate, and the
// SharedInfo encoding that feeds the derivation.
#define ASN_UNIT "libfmtasn/libcms/keytrans"

#include "keytrans.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "LvException.h"
#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "algmap.h"
#include "asnoids.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "envdata.h"
#include "keyiface.h"
#include "lvaeswrap.h"
#include "lvgeneraldh.h"
#include "rsapukey.h"
#include "signcert.h"
#include "subpubki.h"

// ---------------------------------------------------------------------------
// SharedInfo

SharedInfo::SharedInfo(unsigned char t) : ASNsequenceF(t), keyInfo(0x30), entityUInfo(nullptr), suppPubInfo(0xA2) {}

SharedInfo::~SharedInfo() { delete entityUInfo; }

// Zero stands for an algorithm other than the three AES wraps. setSuppPubInfo, encryptSesKeyEC and
// decryptSesKey all test for it, so a new wrap added here is accepted by all of them at once.
unsigned int SharedInfo::keyWrapKeyLength(const ASNobjectId& oid)
{
    if (oid == OID_AES128_WRAP)
        return 16;
    if (oid == OID_AES192_WRAP)
        return 24;
    if (oid == OID_AES256_WRAP)
        return 32;
    return 0;
}

// Stores the wrap's key length in bits as four big-endian octets. For OID_AES256_WRAP, 32 octets
// give 256 bits, stored as 00 00 01 00; for OID_AES128_WRAP, 128 bits give 00 00 00 80. An unknown
// algorithm returns false and leaves suppPubInfo as it was.
bool SharedInfo::setSuppPubInfo(const ASNobjectId& oid)
{
    const unsigned int octets = keyWrapKeyLength(oid);
    if (octets == 0)
        return false;
    const unsigned int bits = 8 * octets;
    // With at most 256 bits, the two high octets are zero and the shifts need to cover just the
    // lower two.
    const char be[4] = {0, 0, static_cast<char>(bits >> 8), static_cast<char>(bits & 0xFF)};
    return suppPubInfo.inner.build(be, 4) == 1;
}

// Returns 1 once the contents are consumed exactly, not the number of octets read. The element
// after keyInfo is taken with whatever tag it has, because only that tag tells whether the
// optional entityUInfo is there.
long SharedInfo::read_contents(GenericFile* file, long length)
{
    long used = keyInfo.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used < length) {
        ASNany element(TAG_ANY);
        element.flags |= ASN_FLAG_TAGGED;
        long r = element.read(file, length - used, 0);
        // A zero result becomes EASN_NOMATCH, while negative codes go to the caller unchanged.
        if (r <= 0)
            return r < 0 ? r : EASN_NOMATCH;
        used += r;
        if (element.tag == 0xA0) {
            // Decoded into a separate object first, so a malformed entityUInfo leaves the member
            // untouched and the new object is freed on the early return.
            std::unique_ptr<ASNexpl<ASNoctstr>> info(new ASNexpl<ASNoctstr>(0xA0));
            if (info->readAny(&element) != 1)
                return EASN_NOMATCH;
            info->tag = element.tag;
            // An object that is read twice already owns an entityUInfo, which has to go before the
            // new one takes its place.
            delete entityUInfo;
            entityUInfo = info.release();
            // entityUInfo may not be the last element: suppPubInfo has to follow it.
            if (used >= length)
                return EASN_NOMATCH;
            r = suppPubInfo.read(file, length - used, 0);
            if (r <= 0)
                return r;
            used += r;
        } else if (element.tag != 0xA2 || suppPubInfo.readAny(&element) != 1) {
            return EASN_NOMATCH;
        }
    }
    // Octets left over after suppPubInfo make the whole value a mismatch.
    return used == length ? 1 : EASN_NOMATCH;
}

// The order keyInfo, entityUInfo, suppPubInfo is the one read_contents expects. lenOfBody and
// digestOfBody cover the same three elements under the same null test; a change to one must be
// made in the others, or length, digest and encoding no longer agree.
long SharedInfo::write_contents(GenericFile* file) const
{
    long r = keyInfo.write(file);
    if (r <= 0)
        return r;
    if (entityUInfo != nullptr && entityUInfo->write(file) <= 0)
        return EASN_NOMATCH;
    r = suppPubInfo.write(file);
    return r <= 0 ? r : 1;
}

long SharedInfo::lenOfBody() const
{
    return keyInfo.getLength() + (entityUInfo != nullptr ? entityUInfo->getLength() : 0) + suppPubInfo.getLength();
}

void SharedInfo::digestOfBody(LvHash* hash) const
{
    keyInfo.computeDigest(hash);
    if (entityUInfo != nullptr)
        entityUInfo->computeDigest(hash);
    suppPubInfo.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Being noreturn, it may stand as the last statement of a function that returns a value, as both
// decryptSesKey overloads use it.
[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// A byte buffer that is zeroed before its storage goes.
class Secret {
public:
    // The size is fixed here and the vector never grows, so no reallocation can leave an older
    // copy of the octets behind in freed memory.
    explicit Secret(std::size_t n) : v(n, 0) {}
    ~Secret()
    {
        if (!v.empty())
            ZeroizeMemory(v.data(), v.size());
    }
    // Copying is disabled so that the key octets stay in one buffer with one owner.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    unsigned char* data() { return v.data(); }
    unsigned int size() const { return static_cast<unsigned int>(v.size()); }

private:
    std::vector<unsigned char> v;
};

// A missing or empty octet string gives an empty vector, which decryptEC then refuses by its
// length check.
std::vector<char> octetsOf(const ASNoctstr& o)
{
    const char* p = o.getMemory();
    const long n = o.getContentsLength();
    return p != nullptr && n > 0 ? std::vector<char>(p, p + n) : std::vector<char>();
}

// The significant octets of a two's-complement INTEGER: redundant leading
// 00 (before a clear high bit) and FF (before a set one) octets dropped.
std::vector<unsigned char> integerValue(const ASNinteger& i)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(i.getMemory());
    long n = i.getContentsLength();
    if (p == nullptr || n <= 0)
        return {};
    // 00 00 8F shrinks to 00 8F and stops there, since dropping the second 00 would turn the
    // number negative. FF FF 80 shrinks to 80, the same negative value. The test n > 1 keeps the
    // single octet of zero and keeps p[1] inside the buffer.
    while (n > 1 && ((p[0] == 0x00 && !(p[1] & 0x80)) || (p[0] == 0xFF && (p[1] & 0x80)))) {
        ++p;
        --n;
    }
    return std::vector<unsigned char>(p, p + n);
}

// Serial numbers are equal as integers, whatever their encodings' length.
bool sameSerial(const ASNinteger& a, const ASNinteger& b)
{
    std::vector<unsigned char> x = integerValue(a);
    // A serial number without contents equals nothing, not even another empty one, so two absent
    // values cannot select a certificate.
    return !x.empty() && x == integerValue(b);
}

// Both parts are needed: a serial number is unique only among the certificates of one issuer.
bool names(const SignedCertificate& cert, const ASNinteger& serial, const DistinguishedName& issuer)
{
    const TBSCertificate& tbs = cert.tbsCertificate;
    return sameSerial(tbs.serialNumber, serial) && tbs.issuer == issuer;
}

// The seed octets are wiped from the stack as soon as the generator has taken them.
void seed(LvRbgHashIso18031& rbg)
{
    LvOctet s[32];
    lvRbgOsEntropy(s, sizeof s);
    rbg.init(s, sizeof s);
    ZeroizeMemory(s, sizeof s);
}

// The curve domain of an EC private key's own parameters, or null.
const LvGeneralDsaKeyDomain* domainOf(const ECPrivateKey* key)
{
    // A key that relies on parameters given elsewhere yields null here, and the callers turn that
    // into an exception.
    if (key == nullptr || !key->hasParameters)
        return nullptr;
    return key->parameters.inner.getLvDomain();
}

// ECDH of `priv` (scalar of `key`) with `peer` on `domain`, then X9.63 of
// `kekLength` octets over `sharedInfo` with `hash`.
void deriveKek(const LvGeneralDsaKeyDomain* domain, const ECPrivateKey& key, const ECPublicKey& peer,
               LvHashAlgo hash, const MemFile& sharedInfo, unsigned int sessionKeyLength, Secret& kek,
               const char* noPrivateKey, const char* noPublicKey)
{
    // Both directions use this function. The sender combines its private key with the recipient's
    // public key, the recipient its private key with the originator's public key, and ECDH gives
    // both the same secret. The public key is placed on the private key's domain, so both sides of
    // the computation use one curve.
    LvGeneralDsaPrivateKey priv;
    priv.setDomain(domain);
    // prvExport and this form of pubExport report success as 0, unlike the build and read calls
    // around them, where a positive result is success.
    if (key.prvExport(priv) != 0)
        fail(noPrivateKey);
    LvGeneralDsaPublicKey pub;
    pub.setDomain(domain);
    if (peer.pubExport(pub) != 0)
        fail(noPublicKey);
    // Two lengths are in play: the constructor takes that of the session key, while
    // setDerivedKeyLen takes that of the key-encryption key. Keys, hash and derived length are set
    // before generateKey, and the result is fetched after it. priv and pub are declared before kem
    // and so outlive it.
    LvKemEcies kem(sessionKeyLength);
    kem.setPrivateKey(&priv);
    kem.setPublicKey(&pub);
    kem.setHashAlgo(hash);
    kem.setDerivedKeyLen(kek.size());
    kem.generateKey(sharedInfo.pBuf, static_cast<unsigned int>(sharedInfo.len));
    kem.getDerivedKey(kek.data(), kek.size());
}

// The DER of SharedInfo { keyInfo = `wrap`, entityUInfo = `ukm` when
// given, suppPubInfo = the wrap's key length }.
void encodeSharedInfo(const AlgorithmIdentifier& wrap, const ASNoctstr* ukm, MemFile& out)
{
    // Sender and recipient both build the derivation input here. The octets must come out
    // identical on both sides: a single difference gives another key-encryption key, and the
    // unwrap fails.
    SharedInfo si(0);
    MemFile alg;
    // The algorithm is carried into keyInfo by encoding it and reading it back, parameters
    // included. setSuppPubInfo comes last and also rejects a wrap other than the three AES ones.
    if (wrap.write(&alg) <= 0 || si.keyInfo.readFromBuff(reinterpret_cast<const char*>(alg.pBuf),
                                                        static_cast<long>(alg.len), 0) <= 0 ||
        !si.setSuppPubInfo(wrap.algorithm))
        fail("EnvelopedData::encrypt Nie udalo sie zczytac parametrow");
    if (ukm != nullptr) {
        // si owns this object and deletes it in its destructor, also when the write below fails.
        si.entityUInfo = new ASNexpl<ASNoctstr>(0xA0);
        si.entityUInfo->inner = *ukm;
    }
    if (si.write(&out) <= 0)
        fail("EnvelopedData::encrypt Nie udalo sie zczytac parametrow");
}

// Only these four hashes have a scheme. Null for another hash makes encryptSesKey throw for an EC
// recipient.
const ASNobjectId* kdfSchemeFor(LvHashAlgo hash)
{
    switch (hash) {
    case LV_HASH_DHF_ALGO_SHA224:
        return &OID_DHKEY_SHA224_KDF;
    case LV_HASH_DHF_ALGO_SHA256:
        return &OID_DHKEY_SHA256_KDF;
    case LV_HASH_DHF_ALGO_SHA384:
        return &OID_DHKEY_SHA384_KDF;
    case LV_HASH_DHF_ALGO_SHA512:
        return &OID_DHKEY_SHA512_KDF;
    default:
        return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Giving the session key to recipients

std::vector<char> EnvelopedData::encryptSesKeyRSA(LvHashAlgo, std::vector<char> sessionKey, RSAPublicKey* key)
{
    if (sessionKey.empty() || key == nullptr)
        fail("EnvelopedData::encryptSesKeyRsa Zle parametry");
    LvRbgHashIso18031 rbg(256);
    seed(rbg);
    MemFile out;
    int r = key->encryptRSAPkcsV15(reinterpret_cast<const unsigned char*>(sessionKey.data()),
                                   static_cast<unsigned int>(sessionKey.size()), rbg, out);
    // The key was passed by value, so this clears the local copy and not the caller's. It comes
    // before the result check so that a failed encryption leaves no copy either.
    ZeroizeMemory(sessionKey.data(), sessionKey.size());
    if (r != 0)
        fail("EnvelopedData::encryptSesKeyRSA nie udalo sie zaszyfrowan klucza sesyjnego");
    return std::vector<char>(out.pBuf, out.pBuf + out.len);
}

std::vector<char> EnvelopedData::encryptSesKeyEC(MemFile* sharedInfo, LvHashAlgo hash, std::vector<char> sessionKey,
                                                 ECPrivateKey* originator, ECPublicKey* recipient)
{
    // Zero is what encryptSesKey passes when the certificate's signature algorithm gave no hash;
    // without one there is no derivation.
    if (hash == 0)
        fail("EnvelopedData::encryptSesKeyEC Brak algorytmu");
    if (recipient == nullptr)
        fail("EnvelopedData::encryptSesKeyEC Nie znaleziono klucza publicznego");
    if (originator == nullptr)
        fail("EnvelopedData::encryptSesKeyEC Nie znaleziono klucza prywatnego");
    const LvGeneralDsaKeyDomain* domain = domainOf(originator);
    if (domain == nullptr)
        fail("EnvelopedData::encryptSesKeyEC Brak parametrow klucza");
    // The key-encryption key has the length of the wrap algorithm that the
    // SharedInfo names.
    SharedInfo si(0);
    // The read must consume the buffer to its last octet; trailing data is refused, because the
    // whole buffer goes into the derivation below.
    if (sharedInfo == nullptr ||
        si.readFromBuff(reinterpret_cast<const char*>(sharedInfo->pBuf), static_cast<long>(sharedInfo->len), 0) !=
            static_cast<long>(sharedInfo->len))
        fail("EnvelopedData::encrypt Nie udalo sie zczytac parametrow");
    const unsigned int kekLength = SharedInfo::keyWrapKeyLength(si.keyInfo.algorithm);
    if (kekLength == 0)
        fail("EnvelopedData::encrypt Nie udalo sie zczytac parametrow");
    const std::size_t n = sessionKey.size();
    // AES key wrap works on blocks of 8 octets and needs at least two of them: 16, 24 and 32 pass,
    // while 8 and 20 are refused.
    if (n < 16 || n % 8 != 0) {
        ZeroizeMemory(sessionKey.data(), sessionKey.size());
        fail("EnvelopedData::encryptSesKeyEC Nieprawidlowa dlugosc klucza sesyjnego");
    }
    Secret kek(kekLength);
    deriveKek(domain, *originator, *recipient, hash, *sharedInfo, static_cast<unsigned int>(n), kek,
              "EnvelopedData::encryptSesKeyEC Nie znaleziono klucza prywatnego",
              "EnvelopedData::encryptSesKeyEC Nie znaleziono klucza publicznego");
    // The wrap puts an 8-octet integrity block in front, so a 32-octet session key becomes 40
    // octets.
    std::vector<char> wrapped(n + 8);
    LvAesWrap w(kek.data(), kek.size());
    unsigned r = w.wrap(reinterpret_cast<unsigned char*>(sessionKey.data()), n,
                        reinterpret_cast<unsigned char*>(wrapped.data()), wrapped.size());
    // Cleared before the result is looked at, so the throwing path is covered as well.
    ZeroizeMemory(sessionKey.data(), sessionKey.size());
    if (r != LV_AES_WRAP_OK)
        fail("EnvelopedData::encryptSesKeyEC Nieprawidlowa dlugosc klucza sesyjnego");
    return wrapped;
}

void EnvelopedData::encryptSesKey(std::vector<SignedCertificate*> certificates, std::vector<char> sessionKey,
                                  ECPrivateKey* originator)
{
    if (sessionKey.empty())
        fail("EnvelopedData::encrypt brak klucz sesyjnego");
    bool allRsa = true;
    for (SignedCertificate* c : certificates)
        if (c == nullptr || c->tbsCertificate.getKeyAlgo() != SubPubKeyInfo::KEY_ALGO_RSA)
            allRsa = false;
    // CMS uses version 0 when the recipients are plain key transport by issuer and serial number;
    // one key-agreement recipient raises it to 2.
    version = allRsa ? 0ULL : 2ULL;

    // Entries are appended one by one, so those added before an exception stay in recipientInfos.
    for (SignedCertificate* cert : certificates) {
        if (cert == nullptr)
            continue;
        const TBSCertificate& tbs = cert->tbsCertificate;
        const ASNobjectId& keyOid = tbs.subjectPublicKeyInfo.algorithm.algorithm;
        // RSA keys appear under two identifiers and both are accepted. A key of another type ends
        // the whole call with an exception, whereas a null entry is just passed over.
        if (!(keyOid == OID_RSA) && !(keyOid == OID_rsaEncryption) && !(keyOid == OID_EC_PUBLIC_KEY))
            fail("EnvelopedData::encrypt Wykryto próbę szyfrowania za pomocą klucza innego niż RSA lub EC."
                 "Certyfikat pominięty");
        LvHashAlgo hash = static_cast<LvHashAlgo>(0);
        unsigned int digestLength = 0;
        // The hash comes from the signature algorithm in the recipient's certificate and chooses
        // the derivation for EC keys. Zero does no harm to an RSA recipient, as encryptSesKeyRSA
        // ignores the hash, but encryptSesKeyEC refuses it.
        if (!signatureAlgoIdToDigestParameters(tbs.signature, &hash, &digestLength))
            hash = static_cast<LvHashAlgo>(0);

        AlgorithmIdentifier wrap(0x30);
        MemFile sharedInfo;
        const bool ec = tbs.getKeyAlgo() == SubPubKeyInfo::KEY_ALGO_EC;
        if (ec) {
            if (!wrap.build(OID_AES256_WRAP, nullptr))
                fail("EnvelopedData::encrypt Nie udalo sie zczytac parametrow");
            // No user keying material is used, and ukm is not set in the entry below.
            // decryptSesKey then passes null as well and arrives at the same SharedInfo.
            encodeSharedInfo(wrap, nullptr, sharedInfo);
        }

        // The entry belongs to the unique_ptr until the list has accepted it, so an exception on
        // the way frees it.
        std::unique_ptr<RecipientInfo> ri(new RecipientInfo(0));
        if (!ec) {
            RSAPublicKey rsa;
            if (!tbs.subjectPublicKeyInfo.getRSA(rsa, nullptr))
                fail("EnvelopedData::encryptSesKeyRsa Zle parametry");
            // The callee wipes its own copy of the session key; this one must stay intact for the
            // recipients that follow.
            std::vector<char> enc = encryptSesKeyRSA(hash, sessionKey, &rsa);
            KeyTransRecipientInfo& kt = ri->ktri;
            // The choice is recorded as a pointer to the member itself, and decryptSesKey
            // recognises the kind of entry by comparing that pointer.
            ri->setChosen(&kt);
            kt.rid.issuer = tbs.issuer;
            kt.rid.serialNumber = tbs.serialNumber;
            if (!kt.keyEncryptionAlgorithm.build(OID_rsaEncryption, nullptr))
                fail("EnvelopedData::encryptSesKeyRSA nie udalo sie zaszyfrowan klucza sesyjnego");
            // rsaEncryption is encoded with explicit NULL parameters, not with absent ones.
            kt.keyEncryptionAlgorithm.setNullParameters();
            if (kt.encryptedKey.build(enc.data(), enc.size()) != 1)
                throw std::bad_alloc();
        } else {
            ECPublicKey peer;
            if (!tbs.subjectPublicKeyInfo.getEC(peer, nullptr))
                fail("EnvelopedData::encryptSesKeyEC Nie znaleziono klucza publicznego");
            // This call has to come before originator is used below: it is where a null originator
            // is refused.
            std::vector<char> wrapped = encryptSesKeyEC(&sharedInfo, hash, sessionKey, originator, &peer);
            KeyAgreeRecipientInfo& ka = ri->kari;
            ri->setChosen(&ka);
            // CMS fixes the version of a key-agreement entry at 3.
            ka.version = 3ULL;
            OriginatorIdentifierOrKey& oik = ka.originator.inner;
            oik.setChosen(&oik.originatorKey);
            if (!oik.originatorKey.algorithm.build(OID_EC_PUBLIC_KEY, nullptr))
                throw std::bad_alloc();
            ECPublicKey own;
            // The originator's public key travels in the message, since the recipient needs it for
            // its half of the ECDH. This overload returns true on success, the opposite of the one
            // used in deriveKek.
            if (!originator->pubExport(own, nullptr))
                fail("EnvelopedData::encryptSesKeyEC Nie znaleziono klucza prywatnego");
            oik.originatorKey.publicKey = own;
            const ASNobjectId* scheme = kdfSchemeFor(hash);
            if (scheme == nullptr)
                fail("EnvelopedData::encrypt nie udalo sie znaleść odpowiedniego algorytmu");
            // The wrap algorithm is nested as the parameters of the derivation scheme, which is
            // where decryptSesKey looks for it.
            if (!ka.keyEncryptionAlgorithm.build(*scheme, &wrap))
                throw std::bad_alloc();
            std::unique_ptr<RecipientEncryptedKey> rek(new RecipientEncryptedKey(0));
            rek->rid.setChosen(&rek->rid.issuerAndSerialNumber);
            rek->rid.issuerAndSerialNumber.issuer = tbs.issuer;
            rek->rid.issuerAndSerialNumber.serialNumber = tbs.serialNumber;
            if (rek->encryptedKey.build(wrapped.data(), wrapped.size()) != 1)
                throw std::bad_alloc();
            // The list takes over the element, so it is released right after; keeping it in the
            // unique_ptr would delete it twice.
            ka.recipientEncryptedKeys.AddTail(rek.get());
            rek.release();
        }
        if (recipientInfos.Add(ri.get()) != 1)
            throw std::bad_alloc();
        ri.release();
    }
    ZeroizeMemory(sessionKey.data(), sessionKey.size());
    // Reached with an empty list when there were no certificates or only null ones.
    if (recipientInfos.GetCount() == 0)
        fail("EnvelopedData::encrypt nie udalo sie zaszyforwac zadnego adresata");
}

// ---------------------------------------------------------------------------
// Recovering the session key

bool EnvelopedData::findRecipientRsa(const ASNinteger& serial, const DistinguishedName& issuer,
                                     std::map<SignedCertificate*, IRSAPrivateKey*> keys,
                                     std::pair<SignedCertificate*, IRSAPrivateKey*>& found)
{
    // The map is a copy, but its pointers are the caller's, and found receives them without
    // ownership. found is written only on a match.
    for (const auto& k : keys) {
        if (k.first != nullptr && names(*k.first, serial, issuer)) {
            found = k;
            return true;
        }
    }
    return false;
}

std::vector<char> EnvelopedData::decryptSesKey(std::map<SignedCertificate*, IRSAPrivateKey*> keys)
{
    for (__ListPosition* p = recipientInfos.GetHeadPosition(); p != nullptr;) {
        RecipientInfo* ri = recipientInfos.GetNext(p);
        // Other kinds, and key transport under another scheme (OAEP), are
        // passed over.
        if (ri->getChosen() != &ri->ktri)
            continue;
        KeyTransRecipientInfo& kt = ri->ktri;
        const ASNobjectId& alg = kt.keyEncryptionAlgorithm.algorithm;
        if (!(alg == OID_rsaEncryption) && !(alg == OID_RSA))
            continue;
        std::pair<SignedCertificate*, IRSAPrivateKey*> found(nullptr, nullptr);
        // A certificate that matches but has no private key does not end the search; a later entry
        // may still name one that has.
        if (!findRecipientRsa(kt.rid.serialNumber, kt.rid.issuer, keys, found) || found.second == nullptr)
            continue;
        // The first usable entry decides: its result is returned as it is, and no later entry is
        // tried.
        return found.second->decrypt(reinterpret_cast<const unsigned char*>(kt.encryptedKey.getMemory()),
                                     static_cast<int>(kt.encryptedKey.getContentsLength()));
    }
    fail("EnvelopedData::decrypt Nie udalo znalezc sie zadnego adresta");
}

RecipientEncryptedKey* EnvelopedData::canDecryptEC(KeyAgreeRecipientInfo* kari,
                                                   std::map<SignedCertificate*, IECDSAPrivateKey*> keys,
                                                   std::pair<SignedCertificate*, IECDSAPrivateKey*>& found)
{
    if (kari == nullptr)
        return nullptr;
    // Entries are walked in message order and the map inside each, so the first entry that names a
    // known certificate wins. The returned pointer refers into kari and is valid only as long as
    // that entry exists.
    for (__ListPosition* p = kari->recipientEncryptedKeys.GetHeadPosition(); p != nullptr;) {
        RecipientEncryptedKey* rek = kari->recipientEncryptedKeys.GetNext(p);
        // A key identifier names no certificate here.
        if (rek->rid.getChosen() != &rek->rid.issuerAndSerialNumber)
            continue;
        const IssuerAndSerialNumber& id = rek->rid.issuerAndSerialNumber;
        for (const auto& k : keys) {
            if (k.first != nullptr && names(*k.first, id.serialNumber, id.issuer)) {
                found = k;
                return rek;
            }
        }
    }
    return nullptr;
}

std::vector<char> EnvelopedData::decryptSesKey(std::map<SignedCertificate*, IECDSAPrivateKey*> keys)
{
    for (__ListPosition* p = recipientInfos.GetHeadPosition(); p != nullptr;) {
        RecipientInfo* ri = recipientInfos.GetNext(p);
        if (ri->getChosen() != &ri->kari)
            continue;
        KeyAgreeRecipientInfo& ka = ri->kari;
        // Forms not handled here are passed over: an originator named by
        // certificate, a derivation without a known hash, a wrap other than
        // AES.
        OriginatorIdentifierOrKey& oik = ka.originator.inner;
        if (oik.getChosen() != &oik.originatorKey)
            continue;
        int digestLength = 0;
        LvHashAlgo hash = static_cast<LvHashAlgo>(0);
        // Goes the opposite way to kdfSchemeFor: from the scheme identifier in the message back to
        // the hash.
        if (digestOidToParameters(ka.keyEncryptionAlgorithm.algorithm, &digestLength, &hash) == nullptr ||
            hash == 0)
            continue;
        AlgorithmIdentifier wrap(0x30);
        // Testing the wrap here lets an entry with an unknown one be skipped; further on,
        // encodeSharedInfo would throw and end the search.
        if (!ka.keyEncryptionAlgorithm.parametersPresent || wrap.readAny(&ka.keyEncryptionAlgorithm.parameters) != 1 ||
            SharedInfo::keyWrapKeyLength(wrap.algorithm) == 0)
            continue;
        std::pair<SignedCertificate*, IECDSAPrivateKey*> found(nullptr, nullptr);
        RecipientEncryptedKey* rek = canDecryptEC(&ka, keys, found);
        if (rek == nullptr || found.second == nullptr)
            continue;
        ECPublicKey originatorKey;
        originatorKey = oik.originatorKey.publicKey;
        // As with RSA, an exception from here leaves the loop, so a failed unwrap is final even if
        // more entries follow. The wrap algorithm is the one read from the message, which makes
        // the SharedInfo follow the sender's choice.
        return decryptEC(octetsOf(rek->encryptedKey), hash, &originatorKey, found, &wrap,
                         ka.ukm != nullptr ? &ka.ukm->inner : nullptr);
    }
    fail("EnvelopedData::decrypt Nie udalo znalezc sie zadnego adresta");
}

std::vector<char> EnvelopedData::decryptEC(std::vector<char> wrapped, LvHashAlgo hash, ECPublicKey* originator,
                                           std::pair<SignedCertificate*, IECDSAPrivateKey*> recipient,
                                           const AlgorithmIdentifier* wrapAlgorithm, const ASNoctstr* ukm)
{
    // Declared outside the if because wrapAlgorithm may point to it until the function ends.
    AlgorithmIdentifier defaultWrap(0x30);
    if (wrapAlgorithm == nullptr) {
        if (!defaultWrap.build(OID_AES256_WRAP, nullptr))
            fail("EnvelopedData::encrypt Nie udalo sie zczytac parametrow");
        wrapAlgorithm = &defaultWrap;
    }
    MemFile sharedInfo;
    // Throws for an unsupported wrap, so the length computed next cannot be zero.
    encodeSharedInfo(*wrapAlgorithm, ukm, sharedInfo);
    const unsigned int kekLength = SharedInfo::keyWrapKeyLength(wrapAlgorithm->algorithm);

    // A missing private key becomes a null key, which domainOf answers with null, so the one check
    // below covers a missing key and missing parameters alike.
    ECPrivateKey* key = recipient.second != nullptr ? recipient.second->getKey() : nullptr;
    const LvGeneralDsaKeyDomain* domain = domainOf(key);
    if (domain == nullptr)
        fail("EnvelopedData::decryptEC Brak domeny");
    if (originator == nullptr)
        fail("EnvelopedData::decryptEC Brak klucza nadawcy");
    // The shortest wrapped key is 16 octets plus the 8 of the integrity block. A 40-octet input
    // gives n = 32; the check also keeps the subtraction below from wrapping around.
    if (wrapped.size() < 24 || wrapped.size() % 8 != 0)
        fail("EnvelopedData::decryptEC Nieprawidlowa dlugosc zaszyfrowanego klucza");
    const std::size_t n = wrapped.size() - 8;
    Secret kek(kekLength);
    deriveKek(domain, *key, *originator, hash, sharedInfo, static_cast<unsigned int>(n), kek,
              "EnvelopedData::decryptEC Nieprawidlowy klucz prywatny", "EnvelopedData::decryptEC Brak klucza nadawcy");
    std::vector<char> sessionKey(n);
    LvAesWrap w(kek.data(), kek.size());
    // The unwrap verifies the integrity block, so a wrong key, a changed SharedInfo or damaged
    // octets show up here as a result other than LV_AES_WRAP_OK.
    unsigned r = w.unwrap(reinterpret_cast<unsigned char*>(sessionKey.data()), n,
                          reinterpret_cast<const unsigned char*>(wrapped.data()), wrapped.size());
    if (r != LV_AES_WRAP_OK) {
        // The buffer may hold partly unwrapped octets, and the vector would free them without
        // clearing when the exception passes through.
        ZeroizeMemory(sessionKey.data(), sessionKey.size());
        fail("EnvelopedData::decryptEC Nie udalo sie odpakowac klucza sesyjnego");
    }
    return sessionKey;
}
