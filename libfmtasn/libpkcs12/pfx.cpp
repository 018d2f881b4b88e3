// The PKCS#12 file: its encoding and the building of a file from queued keys,
// certificates and additional bags.
#include "pfx.h"

#include <new>

#include "LvException.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "encdata.h"

// Builds and reads a PKCS#12 file. The update overloads queue keys, certificates and additional
// bags; final encrypts the queues into authenticatedSafe, encodes that into the octets of authSafe
// and computes the MAC over those octets, so these steps cannot change places. Reading goes the
// other way, from version, authSafe and macData to authenticatedSafe, and neither decrypts nor
// checks the MAC. The encryptors and the MAC handler work on one salt buffer held by reference,
// which must outlive them and which changes with each encryption. A file built from scratch needs
// init before the first update, because init sets the version and empties the queues.
std::unique_ptr<PfxEncryption> createPfxEncryptor(PfxPbeConfig config, const std::wstring& password,
                                                  std::vector<char>& salt)
{
    // The configuration getters throw std::logic_error for the alternative not held, so the type
    // is tested before either is called.
    if (config.getAlternativeType() == 1)
        return std::unique_ptr<PfxEncryption>(new PfxPbes2Encryption(config.getPbes2Config(), password, salt));
    return std::unique_ptr<PfxEncryption>(new PfxPbes1Encryption(config.getPbes1Config(), password, salt));
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

// The const_cast is needed because the octets are reached through read-only accessors. The test on
// n also keeps a negative length from turning into a huge size_t.
void wipeOctets(const char* p, long n)
{
    if (p != nullptr && n > 0)
        ZeroizeMemory(const_cast<char*>(p), static_cast<std::size_t>(n));
}

// The queued keys are plaintext, and so may the additional bags be.
void wipeQueue(std::unique_ptr<ASNsequenceList<PrivateKeyInfo>>& queue)
{
    if (!queue)
        return;
    // GetNext hands out the current element and moves p on, so the loop header has no step of its
    // own. The octets are overwritten while the list still owns them, hence before the reset.
    for (__ListPosition* p = queue->GetHeadPosition(); p != nullptr;) {
        const PrivateKeyInfo* key = queue->GetNext(p);
        wipeOctets(key->privateKey.getMemory(), key->privateKey.getContentsLength());
    }
    queue.reset();
}

void wipeQueue(std::unique_ptr<ASNsequenceList<SafeBag>>& queue)
{
    if (!queue)
        return;
    for (__ListPosition* p = queue->GetHeadPosition(); p != nullptr;) {
        const SafeBag* bag = queue->GetNext(p);
        wipeOctets(bag->bagValue.inner.getMemory(), bag->bagValue.inner.lenOfBody());
    }
    queue.reset();
}

}  // namespace

Pfx::Pfx() : ASNsequenceF(0), version(0), authSafe(0), macData(), authenticatedSafe(0) {}

// Only these two queues can hold plaintext secrets: keyBags carries attributes and keys that are
// already encrypted, certBags carries certificates.
Pfx::~Pfx()
{
    wipeQueue(keys);
    wipeQueue(additionalBags);
}

// Gives 1 on success, EASN_MEM when memory runs out and EASN_NOMATCH for the rest, including
// absent or empty content.
int Pfx::decodeAuthenticatedSafe()
{
    if (!authSafe.contentPresent)
        return EASN_NOMATCH;
    const ASNoctstr& octets = authSafe.content.inner;
    const long n = octets.getContentsLength();
    if (n <= 0)
        return EASN_NOMATCH;
    // The result is the number of octets consumed. With 120 octets in authSafe, a structure that
    // ends after 118 gives r = 118 and is refused, as is a negative error code.
    const long r = authenticatedSafe.readFromOctStr(&octets, 0);
    if (r == EASN_MEM)
        return EASN_MEM;
    // Whatever does not fill the octets exactly is not an AuthenticatedSafe.
    if (r != n) {
        // Drops whatever was decoded before the mismatch showed, so a refused file leaves no
        // partial safe behind.
        authenticatedSafe.clean();
        return EASN_NOMATCH;
    }
    return 1;
}

// Reads the definite-length form. The three members must fill length exactly: with length 100, a
// version of 3 octets and an authSafe of 60, macData has to take the remaining 37. Success is
// reported as 1, not as the number of octets read.
long Pfx::read_contents(GenericFile* file, long length)
{
    // The old contents are given up before anything is read, so a failed read cannot leave the
    // previous safe or memo beside new members.
    macMemo.forget();
    authenticatedSafe.clean();
    // An absent iterations field keeps the value it had: start from the default.
    macData.iterations = 1u;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = version.read(file, length, f);
    if (used <= 0)
        return used;
    // A version that already fills the body leaves no room for authSafe, which is not optional.
    if (used >= length)
        return EASN_NOMATCH;
    long r = authSafe.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    // macData is required.
    if (used >= length)
        return EASN_NOMATCH;
    r = macData.read(file, length - used, f);
    if (r <= 0)
        return r;
    // Octets left over after macData make the file invalid.
    if (used + r != length)
        return EASN_NOMATCH;
    return decodeAuthenticatedSafe();
}

// Reads the indefinite-length form, where the members are followed by the end-of-contents octets
// 00 00. A maxLen of zero or less means that no limit is known, and the room checks are then
// skipped.
long Pfx::read_ndfl_contents(GenericFile* file, long maxLen)
{
    macMemo.forget();
    authenticatedSafe.clean();
    macData.iterations = 1u;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    ASNobject* parts[3] = {&version, &authSafe, &macData};
    long used = 0;
    for (ASNobject* part : parts) {
        // Room is needed for this part and the end-of-contents octets.
        if (maxLen > 0 && used + 2 >= maxLen)
            return EASN_NOMATCH;
        // An end marker here means that a required member is missing. Any other nonzero answer is
        // refused as well.
        if (isNdefEnd(file) != 0)
            return EASN_NOMATCH;
        const long r = part->read(file, maxLen > 0 ? maxLen - used : maxLen, f);
        if (r <= 0)
            return r;
        used += r;
    }
    // The last member may end right before the two closing octets: with maxLen 100, used = 98
    // passes and 99 does not. The check before each member is stricter by one, since a member
    // needs at least one octet.
    if (maxLen > 0 && used + 2 > maxLen)
        return EASN_NOMATCH;
    if (isNdefEnd(file) != 1)
        return EASN_NOMATCH;
    // Steps over the two end-of-contents octets, so the file position ends up behind the whole
    // structure.
    file->set_pos(file->get_pos() + 2);
    return decodeAuthenticatedSafe();
}

// Members go out in the order in which both readers expect them. The first one that fails ends the
// writing, and its code is returned.
long Pfx::write_contents(GenericFile* file) const
{
    const ASNobject* parts[3] = {&version, &authSafe, &macData};
    for (const ASNobject* part : parts) {
        const long r = part->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

// lenOfBody, digestOfBody and write_contents must cover the same members; a member added to one of
// them has to be added to the others and to both readers, or the length or digest no longer fits
// the encoding.
long Pfx::lenOfBody() const { return version.getLength() + authSafe.getLength() + macData.getLength(); }

void Pfx::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    authSafe.computeDigest(hash);
    macData.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// Queueing

int Pfx::init()
{
    // Starts a new file: version 3 is the value RFC 7292 prescribes, and final sets neither it nor
    // the content type. Anything queued earlier is lost.
    macMemo.forget();
    version = 3u;
    authSafe.contentType = OID_PKCS7_DATA;
    certBags.reset();
    keyBags.reset();
    wipeQueue(keys);
    wipeQueue(additionalBags);
    return 1;
}

// Adds the attributes that are given and skips the others, so a bag with neither still yields
// true. The name arrives as octets of 16-bit units and both lengths count octets. After false the
// bag may already carry the first attribute, which is why callers delete the whole bag.
bool Pfx::addAttributes(SafeBag* bag, const char* friendlyName, int friendlyNameLength, const char* localKeyId,
                        int localKeyIdLength)
{
    if (bag == nullptr)
        return false;
    if (localKeyId != nullptr && localKeyIdLength > 0) {
        std::unique_ptr<ASNany> v(new ASNany(TAG_ANY));
        // Tag 0x04 is OCTET STRING, the type of localKeyID.
        if (v->build(0x04, localKeyId, localKeyIdLength) != 1)
            return false;
        if (!bag->addAttribute(OID_localKeyID, v.get()))
            return false;
        // Ownership is given up only once addAttribute has succeeded; on the failure returns
        // above, the unique_ptr still frees the value.
        v.release();
    }
    if (friendlyName != nullptr && friendlyNameLength > 0) {
        std::unique_ptr<ASNany> v(new ASNany(TAG_ANY));
        // Tag 0x1E is BMPString, the type of friendlyName.
        if (v->build(0x1E, friendlyName, friendlyNameLength) != 1)
            return false;
        if (!bag->addAttribute(OID_friendlyName, v.get()))
            return false;
        v.release();
    }
    return true;
}

namespace {

// The friendly name's octets, or an empty vector when none is given.
std::vector<char> nameOctets(bool bigEndianName, const wchar_t* friendlyName)
{
    // Constructing a std::wstring from a null pointer is undefined, so null is handled first. An
    // empty name also ends as an empty vector and yields no attribute.
    if (friendlyName == nullptr)
        return {};
    // "Ab" becomes 00 41 00 62 in big-endian order and 41 00 62 00 otherwise: four octets, no
    // terminator.
    return detail::ConvertUtils::convertToUTF16BE(bigEndianName, std::wstring(friendlyName));
}

const char* dataOf(const std::vector<char>& v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

// Queues a key as a pair: the n-th entry of keyBags holds the attributes of the n-th entry of
// keys. The bag's type and value stay unset until addKeys encrypts the key. Both lists must grow
// and shrink together, or later keys would get the attributes of others.
int Pfx::updateKey(const PrivateKeyInfo& key, bool bigEndianName, const wchar_t* friendlyName,
                   const char* localKeyId, int localKeyIdLength)
{
    SafeBag* bag = nullptr;
    PrivateKeyInfo* queued = nullptr;
    try {
        if (!keyBags)
            keyBags.reset(new ASNsequenceList<SafeBag>());
        if (!keys)
            keys.reset(new ASNsequenceList<PrivateKeyInfo>());
        // Until this call succeeds nothing has been queued, so the first handler has nothing to
        // undo.
        bag = asnAddNewElement<SafeBag>(*keyBags);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    try {
        queued = asnAddNewElement<PrivateKeyInfo>(*keys);
        const std::vector<char> name = nameOctets(bigEndianName, friendlyName);
        // Reported as bad_alloc to reach the one rollback path below.
        if (!addAttributes(bag, dataOf(name), static_cast<int>(name.size()), localKeyId, localKeyIdLength))
            throw std::bad_alloc();
        queued->version = key.version;
        queued->privateKeyAlgorithm = key.privateKeyAlgorithm;
        queued->privateKey = key.privateKey;
        queued->attributes = key.attributes;
    } catch (const std::bad_alloc&) {
        // queued is still null when adding the key element itself failed; then only the bag has to
        // go.
        if (queued != nullptr)
            keys->Delete(queued);
        keyBags->Delete(bag);
        return 0;
    }
    return 1;
}

int Pfx::update(const PrivateKeyInfo* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
                int localKeyIdLength)
{
    if (key == nullptr)
        return 0;
    return updateKey(*key, bigEndianName, friendlyName, localKeyId, localKeyIdLength);
}

// Without a name, the byte order passed here has no effect.
int Pfx::update(const PrivateKeyInfo* key) { return update(key, true, nullptr, nullptr, 0); }

int Pfx::update(const PrivateKeyInfo* key, const char* localKeyId, int localKeyIdLength)
{
    return update(key, true, nullptr, localKeyId, localKeyIdLength);
}

namespace {

// The PrivateKeyInfo form of a typed key; false when it cannot be built.
bool wrap(const RSAPrivateKey& key, PrivateKeyInfo& out) { return out.buildRSA(key); }
bool wrap(const DSAPrivateKey& key, PrivateKeyInfo& out) { return out.buildDSA(key); }
bool wrap(const ECPrivateKey& key, PrivateKeyInfo& out) { return out.buildECDSA(key); }

// Common path of the typed keys: the overload of wrap chosen by K builds a PrivateKeyInfo, which
// is then queued like one supplied by the caller. A null key, a failed conversion and lack of
// memory all give 0.
template <class K>
int updateTyped(Pfx& pfx, const K* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
                int localKeyIdLength)
{
    if (key == nullptr)
        return 0;
    try {
        PrivateKeyInfo info;
        if (!wrap(*key, info))
            return 0;
        // The result is kept in r so that the scratch copy can be wiped before returning.
        const int r = pfx.update(&info, bigEndianName, friendlyName, localKeyId, localKeyIdLength);
        // The DER of the private key was in the scratch envelope.
        wipeOctets(info.privateKey.getMemory(), info.privateKey.getContentsLength());
        return r;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

int Pfx::update(const RSAPrivateKey* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
                int localKeyIdLength)
{
    return updateTyped(*this, key, bigEndianName, friendlyName, localKeyId, localKeyIdLength);
}
int Pfx::update(const RSAPrivateKey* key) { return update(key, true, nullptr, nullptr, 0); }
int Pfx::update(const RSAPrivateKey* key, const char* localKeyId, int localKeyIdLength)
{
    return update(key, true, nullptr, localKeyId, localKeyIdLength);
}

int Pfx::update(const DSAPrivateKey* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
                int localKeyIdLength)
{
    return updateTyped(*this, key, bigEndianName, friendlyName, localKeyId, localKeyIdLength);
}
int Pfx::update(const DSAPrivateKey* key) { return update(key, true, nullptr, nullptr, 0); }
int Pfx::update(const DSAPrivateKey* key, const char* localKeyId, int localKeyIdLength)
{
    return update(key, true, nullptr, localKeyId, localKeyIdLength);
}

int Pfx::update(const ECPrivateKey* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
                int localKeyIdLength)
{
    return updateTyped(*this, key, bigEndianName, friendlyName, localKeyId, localKeyIdLength);
}
int Pfx::update(const ECPrivateKey* key) { return update(key, true, nullptr, nullptr, 0); }
int Pfx::update(const ECPrivateKey* key, const char* localKeyId, int localKeyIdLength)
{
    return update(key, true, nullptr, localKeyId, localKeyIdLength);
}

// Unlike a key bag, a certificate bag is complete once queued: the encoded certificate sits in the
// OCTET STRING of a CertBag. Encryption comes later, for all certificates together.
int Pfx::update(const SignedCertificate* cert, bool bigEndianName, const wchar_t* friendlyName,
                const char* localKeyId, int localKeyIdLength)
{
    if (cert == nullptr)
        return 0;
    SafeBag* bag = nullptr;
    try {
        if (!certBags)
            certBags.reset(new ASNsequenceList<SafeBag>());
        bag = asnAddNewElement<SafeBag>(*certBags);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    try {
        CertBag value;
        value.certId = OID_x509Certificate;
        // An encoding failure is thrown as bad_alloc too, so the handler below removes the
        // half-filled bag.
        if (cert->writeToOctStr(&value.certValue.inner) <= 0)
            throw std::bad_alloc();
        bag->bagId = OID_PKCS12_CERT_BAG;
        bag->bagValue.inner = value;
        const std::vector<char> name = nameOctets(bigEndianName, friendlyName);
        if (!addAttributes(bag, dataOf(name), static_cast<int>(name.size()), localKeyId, localKeyIdLength))
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        certBags->Delete(bag);
        return 0;
    }
    return 1;
}

int Pfx::update(const SignedCertificate* cert) { return update(cert, true, nullptr, nullptr, 0); }

int Pfx::update(const SignedCertificate* cert, const char* localKeyId, int localKeyIdLength)
{
    return update(cert, true, nullptr, localKeyId, localKeyIdLength);
}

// Queues a value under a type of the caller's choice. The returned bag still belongs to the queue
// and dies with it in init or the destructor; attributes put on it before final are carried into
// the file. Null means that nothing was queued.
SafeBag* Pfx::update(const ASNobject& value, const ASNobjectId& bagType)
{
    SafeBag* bag = nullptr;
    try {
        if (!additionalBags)
            additionalBags.reset(new ASNsequenceList<SafeBag>());
        bag = asnAddNewElement<SafeBag>(*additionalBags);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    try {
        bag->bagId = bagType;
        bag->bagValue.inner = value;
    } catch (const std::bad_alloc&) {
        additionalBags->Delete(bag);
        return nullptr;
    }
    return bag;
}

bool Pfx::update(const ASNobject* value, const ASNobjectId* bagType)
{
    if (value == nullptr || bagType == nullptr)
        return false;
    return update(*value, *bagType) != nullptr;
}

// ---------------------------------------------------------------------------
// Finishing

int Pfx::appendData(ASNsequenceList<SafeBag>& contents)
{
    // Encoding comes first, so a failure adds no empty element to authenticatedSafe.
    ASNoctstr octets(0);
    if (contents.writeToOctStr(&octets) <= 0)
        return 0;
    ContentInfo<ASNany>* info = asnAddNewElement<ContentInfo<ASNany>>(authenticatedSafe);
    info->contentType = OID_PKCS7_DATA;
    info->content.inner = octets;
    info->contentPresent = 1;
    return 1;
}

// Puts all queued certificates into a single encrypted element, under one salt. With none queued
// it adds nothing and still succeeds.
int Pfx::addCerts(PfxEncryption& encryption)
{
    if (!certBags)
        return 1;
    std::unique_ptr<EncryptedData> encrypted = encryption.encrypt(*certBags);
    if (!encrypted)
        return 0;
    ContentInfo<ASNany>* info = asnAddNewElement<ContentInfo<ASNany>>(authenticatedSafe);
    info->contentType = OID_PKCS7_ENCRYPTED_DATA;
    info->content.inner = *encrypted;
    info->contentPresent = 1;
    return 1;
}

// Encrypts each key on its own, under a fresh salt, and stores it in a SafeContents of its own.
// That SafeContents is added as plain data because the key inside is already encrypted; the
// attributes beside it stay readable.
int Pfx::addKeys(PfxEncryption& encryption)
{
    if (!keyBags || !keys)
        return 1;
    __ListPosition* pb = keyBags->GetHeadPosition();
    __ListPosition* pk = keys->GetHeadPosition();
    while (pb != nullptr && pk != nullptr) {
        SafeBag* bag = keyBags->GetNext(pb);
        const PrivateKeyInfo* key = keys->GetNext(pk);
        std::unique_ptr<EncryptedPrivateKeyInfo> shrouded = encryption.encrypt(*key);
        if (!shrouded)
            return 0;
        // The queued bag is completed in place, while the plaintext key stays in keys. A second
        // final therefore encrypts again from the plaintext and overwrites this value.
        bag->bagId = OID_PKCS12_SHROUDED_KEY_BAG;
        bag->bagValue.inner = *shrouded;
        ASNsequenceList<SafeBag> contents;
        *asnAddNewElement<SafeBag>(contents) = *bag;
        if (appendData(contents) != 1)
            return 0;
    }
    return 1;
}

int Pfx::addAdditionalData(PfxEncryption& encryption)
{
    if (!additionalBags)
        return 1;
    // Each queued bag travels as a standard secretBag (its type as the
    // secretTypeId, its value as the secretValue, its attributes on the outer
    // bag) in an encrypted SafeContents of its own.
    for (__ListPosition* p = additionalBags->GetHeadPosition(); p != nullptr;) {
        const SafeBag* bag = additionalBags->GetNext(p);
        ASNsequenceList<SafeBag> contents;
        SafeBag* secret = asnAddNewElement<SafeBag>(contents);
        secret->bagId = OID_PKCS12_SECRET_BAG;
        {
            SecretBag value;
            value.secretTypeId = bag->bagId;
            value.secretValue.inner = bag->bagValue.inner;
            secret->bagValue.inner = value;
            // value is a second plaintext copy, no longer needed once the outer bag has taken it
            // over.
            wipeOctets(value.secretValue.inner.getMemory(), value.secretValue.inner.lenOfBody());
        }
        for (__ListPosition* a = bag->bagAttributes.GetHeadPosition(); a != nullptr;) {
            *asnAddNewElement<Attribute>(secret->bagAttributes) = *bag->bagAttributes.GetNext(a);
            // Set only when an attribute is really copied, so a bag without attributes is not
            // marked as having them.
            secret->bagAttributesPresent = true;
        }
        std::unique_ptr<EncryptedData> encrypted = encryption.encrypt(contents);
        // Wiped before the result is tested, so the failure return is covered too. The queued
        // original remains for a later final.
        wipeOctets(secret->bagValue.inner.getMemory(), secret->bagValue.inner.lenOfBody());
        if (!encrypted)
            return 0;
        ContentInfo<ASNany>* info = asnAddNewElement<ContentInfo<ASNany>>(authenticatedSafe);
        info->contentType = OID_PKCS7_ENCRYPTED_DATA;
        info->content.inner = *encrypted;
        info->contentPresent = 1;
    }
    return 1;
}

// Needs the finished octets of authSafe, since the MAC is computed over them. The salt is hashed
// once more first, so the MAC does not reuse the salt of the last encryption.
int Pfx::computeMac(PfxMacHandler& mac)
{
    macMemo.forget();
    mac.hashSalt();
    std::unique_ptr<MacData> computed = mac.computeMac(authSafe.content.inner);
    if (!computed)
        return 0;
    macData.mac = computed->mac;
    macData.macSalt = computed->macSalt;
    macData.iterations = computed->iterations;
    return 1;
}

// Gives 1 on success. LvException leaves as ZirizException with the same text, ZirizException
// passes through, and any other exception, lack of memory included, becomes 0. The queues are kept
// in every case.
int Pfx::final(PfxEncryption& keyEncryption, PfxEncryption& otherEncryption, PfxMacHandler& mac)
{
    macMemo.forget();
    authenticatedSafe.clean();
    // A failed build leaves neither a half-built safe nor contents that no
    // longer match it.
    auto fail = [this]() {
        authenticatedSafe.clean();
        authSafe.content.inner.clean();
        authSafe.contentPresent = 0;
    };
    try {
        // Evaluation stops at the first failure. Three certificates, two keys and one additional
        // bag give 1 + 2 + 1 = 4 elements, in that order.
        if (addCerts(otherEncryption) != 1 || addKeys(keyEncryption) != 1 ||
            addAdditionalData(otherEncryption) != 1) {
            fail();
            return 0;
        }
        // The safe has to be complete before it is encoded here, and encoded before the MAC is
        // computed below.
        if (authenticatedSafe.writeToOctStr(&authSafe.content.inner) <= 0) {
            fail();
            return 0;
        }
        authSafe.contentPresent = 1;
        if (computeMac(mac) != 1) {
            fail();
            return 0;
        }
        return 1;
    } catch (const LvException& e) {
        fail();
        throw ZirizException(e.what());
    } catch (const ZirizException&) {
        // Already the assertion exception, with the crypto library's text
        // where it came from there.
        fail();
        throw;
    } catch (...) {
        fail();
        return 0;
    }
}

// Uses one password for both encryptors and the MAC. The seed is copied, so the caller's buffer
// stays unchanged while the salt is hashed on. With PBES1 and seed S, the first encryption uses
// SHA-1(S), the second SHA-1(SHA-1(S)), and so on.
int Pfx::final(PfxPbeConfig keyConfig, PfxPbeConfig otherConfig, const PfxMacConfig& macConfig,
               const std::wstring& password, const char* seed, int seedLength)
{
    // One salt chain for every encryption and the MAC.
    std::vector<char> salt;
    if (seed != nullptr && seedLength > 0)
        salt.assign(seed, seed + seedLength);
    // Declared before the encryptors and the MAC handler, so it is destroyed after them, when
    // nothing uses the salt any more. It also runs when final throws.
    struct Wipe {
        std::vector<char>& v;
        ~Wipe()
        {
            if (!v.empty())
                ZeroizeMemory(v.data(), v.size());
        }
    } wipe{salt};
    std::unique_ptr<PfxEncryption> keyEncryption = createPfxEncryptor(keyConfig, password, salt);
    std::unique_ptr<PfxEncryption> otherEncryption = createPfxEncryptor(otherConfig, password, salt);
    PfxMacHandler mac(macConfig, password, salt);
    return final(*keyEncryption, *otherEncryption, mac);
}

int Pfx::final(PfxPbeConfig config, const PfxMacConfig& macConfig, const std::wstring& password, const char* seed,
               int seedLength)
{
    // Both copies of a PBES2 configuration share one IV buffer, so keys and other contents draw
    // their IVs from a single chain.
    return final(config, config, macConfig, password, seed, seedLength);
}

// Short form for the PKCS#12 schemes with SHA-1. RC2 selects the 40-bit variant, and a cipher
// other than triple DES or RC2 gives 0 before anything in the object changes.
int Pfx::final(LvBcAlgo algo, const std::wstring& password, const char* seed, int seedLength)
{
    PfxPbes1Config::Algo scheme;
    if (algo == LV_BC_ALGO_TDES)
        scheme = PfxPbes1Config::TripleDes;
    else if (algo == LV_BC_ALGO_RC2)
        scheme = PfxPbes1Config::Rc2With40Bits;
    else
        return 0;
    const PfxPbeConfig config{PfxPbes1Config(2048, scheme)};
    return final(config, PfxMacConfig(2048, 16, PfxMacConfig::Sha1), password, seed, seedLength);
}
