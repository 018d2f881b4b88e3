// Taking a PKCS#12 file apart with its password: the MAC check, then the walk
// over the authenticated safe with decryption of the encrypted parts.
#include <cstring>
#include <new>

#include "LvHmac.h"
#include "LvRbg.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "asnoids.h"
#include "encdata.h"
#include "pbesha1.h"
#include "pfx.h"

namespace {

// A reader's failure as a result code of the contents operations.
int readFailure(long r) { return r == EASN_MEM ? -3 : -1; }

// Decodes `out` from the contents octets of a raw value, which it must fill.
int convert(ASNobject& out, const ASNany& value)
{
    // The raw reader answers 1 on success. Any other result goes through readFailure, so callers
    // only ever see 1, -1 or -3, and can return the code unchanged from the contents operations.
    const int r = out.readAny(&value);
    if (r == 1)
        return 1;
    return readFailure(r);
}

// Decodes `out` from octets that it must fill exactly.
int decodeWhole(ASNobject& out, const ASNoctstr& octets)
{
    const long n = octets.getContentsLength();
    // An empty string is refused here, before the reader is called, because no value has an
    // encoding of zero octets.
    if (n <= 0)
        return -1;
    const long r = out.readFromOctStr(&octets, 0);
    if (r == n)
        return 1;
    // A positive count short of n means octets are left over after a value that did decode: if 8
    // of 10 octets are read, the result is -1. Zero or a negative count is the reader's own
    // failure, and only EASN_MEM among those becomes -3.
    return r <= 0 ? readFailure(r) : -1;
}

// Overwrites the octets in place and leaves the length as it was, so anything still needed from
// the string must be taken out first.
void wipe(ASNoctstr& plain)
{
    const long n = plain.getContentsLength();
    if (n > 0)
        ZeroizeMemory(const_cast<char*>(plain.getMemory()), static_cast<std::size_t>(n));
}

// The same for a raw value, whose length comes from lenOfBody. The pointer is tested as well, so a
// value with no buffer is left alone.
void wipe(ASNany& value)
{
    const long n = value.lenOfBody();
    if (n > 0 && value.getMemory() != nullptr)
        ZeroizeMemory(const_cast<char*>(value.getMemory()), static_cast<std::size_t>(n));
}

// Decrypts `encrypted` under `algorithm`: 1 with the plaintext in `plain`, or
// the decryptor's code.
int decrypt(const AlgorithmIdentifier& algorithm, const ASNoctstr& encrypted, const std::wstring& password,
            std::unique_ptr<ASNoctstr>& plain)
{
    // `plain` is assigned only on full success. On every failing path it keeps what the caller put
    // there, which for the callers here is null. A success code without a plaintext object is
    // reported as -3, so callers may dereference `plain` after a 1.
    PfxDecryption decryption;
    const int r = decryption.init(algorithm, password);
    if (r != 1)
        return r;
    std::pair<int, std::unique_ptr<ASNoctstr>> d = decryption.decryptBc(encrypted);
    if (d.first != 1)
        return d.first;
    if (!d.second)
        return -3;
    plain = std::move(d.second);
    return 1;
}

// Clears the decrypted octets however the caller leaves.
struct PlainGuard {
    // A reference to the caller's pointer, not a copy of it: the guard is set up while the pointer
    // is still null and must see the plaintext assigned later. Declare it after the unique_ptr, so
    // that it is destroyed first and the octets still exist when they are wiped.
    std::unique_ptr<ASNoctstr>& plain;
    ~PlainGuard()
    {
        if (plain)
            wipe(*plain);
    }
};

// Decodes an EncryptedData from `raw` and decrypts its content: 1 with the
// plaintext in `plain`, -1 when it holds no content, or the decoder's or the
// decryptor's code.
int decryptEncryptedData(const ASNany& raw, const std::wstring& password, std::unique_ptr<ASNoctstr>& plain)
{
    // Three outcomes are kept apart: a value that is not an EncryptedData gives the decoder's -1
    // or -3, absent content gives -1, and anything later is the decryptor's answer.
    // getSafeContentsSecretBag relies on this to try a value that may not be an EncryptedData at
    // all.
    EncryptedData data;
    const int r = convert(data, raw);
    if (r != 1)
        return r;
    const EncryptedContentInfo& eci = data.encryptedContentInfo;
    if (!eci.encryptedContentPresent)
        return -1;
    return decrypt(eci.contentEncryptionAlgorithm, eci.encryptedContent, password, plain);
}

// A copy of the bag's attributes, appended as one inner list.
int appendAttributeCopies(const SafeBag& bag, TypedPointerList<TypedPointerList<Attribute>>& lists)
{
    // The inner list is added before the attributes are looked at, so a bag without attributes
    // still adds an empty one. That keeps the lists in step with the objects: the third key
    // appended by a read has its attributes in the third inner list appended by that read.
    TypedPointerList<Attribute>* copies = lists.AddNewTail();
    for (__ListPosition* p = bag.bagAttributes.GetHeadPosition(); p != nullptr;) {
        const Attribute* a = bag.bagAttributes.GetNext(p);
        *asnAddNewElement<Attribute>(*copies) = *a;
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Remembered MAC outcome

namespace {

// Octets fed to the tag: a length of eight octets, then the octets, so that no
// two different sequences of inputs run together the same way.
void tagStep(LvHmac& hmac, const void* p, std::size_t n)
{
    // The length is written lowest octet first: 300 (0x12C) becomes 2C 01 followed by six zero
    // octets. Without it, the inputs "ab", "c" and "a", "bc" would feed the same octets and share
    // a tag.
    unsigned char len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = static_cast<unsigned char>(static_cast<unsigned long long>(n) >> (8 * i));
    hmac.step(len, sizeof len);
    if (n > 0)
        hmac.step(static_cast<const LvOctet*>(p), static_cast<unsigned int>(n));
}

// The contents octets of a primitive value.
template <class V>
void tagValue(LvHmac& hmac, const V& value)
{
    // A value without contents or without a buffer goes in as a length of zero and no octets, so
    // it still holds its place in the sequence.
    const long n = value.getContentsLength();
    const char* p = value.getMemory();
    tagStep(hmac, p, n > 0 && p != nullptr ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

// Both arrays go: the tag was made from the password, and with the key a password guess could be
// tested against it.
Pfx::MacMemo::~MacMemo()
{
    ZeroizeMemory(key, sizeof key);
    ZeroizeMemory(tag, sizeof tag);
}

bool Pfx::MacMemo::tagOf(const std::wstring& password, int hash, const Pfx& pfx, unsigned char* out)
{
    // The lock covers the whole computation, because the first caller creates the key and later
    // callers read it.
    std::lock_guard<std::mutex> guard(lock);
    if (!keyed) {
        try {
            // `keyed` is set only after the entropy call has returned. If that call throws, this
            // call returns false and the next one tries again; meanwhile checkMac works without
            // the memory.
            lvRbgOsEntropy(key, sizeof key);
            keyed = true;
        } catch (...) {
            return false;
        }
    }
    // HMAC-SHA-256: no part of the inputs can be recovered from the tag, and
    // without this object's key no tag can be guessed for a password.
    LvHmac hmac;
    hmac.setKey(key, sizeof key);
    hmac.init();
    const unsigned char h = static_cast<unsigned char>(hash);
    tagStep(hmac, &h, 1);
    const MacData& md = pfx.macData;
    // Everything the MAC result depends on has to be fed in here. An input left out could change
    // while the tag stayed the same, and checkMac would answer with the outcome of the earlier
    // contents.
    tagValue(hmac, md.iterations);
    tagValue(hmac, md.macSalt);
    tagValue(hmac, md.mac.digest);
    tagValue(hmac, pfx.authSafe.content.inner);
    // The password goes in as the raw memory of its wide characters, so the octets depend on the
    // platform's wchar_t: 8 characters are 32 octets where it has 4. This does no harm, as a tag
    // is only compared with tags made by the same object.
    tagStep(hmac, password.data(), password.size() * sizeof(wchar_t));
    hmac.finish();
    hmac.getMac(TAG_OCTETS, out);
    return true;
}

// `valid` is tested first, since the zero-filled tag of a new or forgotten memo is not an outcome.
// `r` is written only when true is returned. The tags are compared in constant time.
bool Pfx::MacMemo::find(const unsigned char* t, int& r)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!valid || !lvConstTimeEqual(tag, t, TAG_OCTETS))
        return false;
    r = result;
    return true;
}

// There is one slot, so a second password replaces the first. No match (0) is kept just like a
// match (1), and repeating a wrong password therefore costs no second derivation.
void Pfx::MacMemo::remember(const unsigned char* t, int r)
{
    std::lock_guard<std::mutex> guard(lock);
    std::memcpy(tag, t, TAG_OCTETS);
    result = r;
    valid = true;
}

void Pfx::MacMemo::countDerivation()
{
    std::lock_guard<std::mutex> guard(lock);
    ++derived;
}

unsigned long Pfx::MacMemo::derivations()
{
    std::lock_guard<std::mutex> guard(lock);
    return derived;
}

// Drops the outcome only. The key stays, as it is still good for new tags, and so does the
// derivation count, which covers the object's whole life.
void Pfx::MacMemo::forget()
{
    std::lock_guard<std::mutex> guard(lock);
    ZeroizeMemory(tag, sizeof tag);
    valid = false;
    result = 0;
}

unsigned long Pfx::getMacDerivationCount() const { return macMemo.derivations(); }

// ---------------------------------------------------------------------------
// Password check

int Pfx::checkMac(const std::wstring& password) const
{
    try {
        // The refusals come first, in the order hash, iteration count, salt. They cost nothing,
        // are not remembered, and do not add to the derivation count.
        PfxMacConfig::HashAlgo hash;
        const ASNobjectId& algo = macData.mac.digestAlgorithm.algorithm;
        if (algo == OID_SHA1)
            hash = PfxMacConfig::Sha1;
        else if (algo == OID_SHA224)
            hash = PfxMacConfig::Sha224;
        else if (algo == OID_SHA256)
            hash = PfxMacConfig::Sha256;
        else if (algo == OID_SHA384)
            hash = PfxMacConfig::Sha384;
        else if (algo == OID_SHA512)
            hash = PfxMacConfig::Sha512;
        else
            return -2;  // not a MAC hash of PKCS#12
        // Refused before the derivation: a count that would stall the reader,
        // or a salt the key derivation cannot use.
        int iterations = 0;
        if (!pbeIterationsFromAsn(macData.iterations, iterations))
            return -2;
        const long saltLength = macData.macSalt.getContentsLength();
        // An empty salt is refused. This also guarantees a non-empty range when the salt is copied
        // further down.
        if (saltLength <= 0)
            return -2;
        unsigned char tag[MacMemo::TAG_OCTETS];
        // The tag is wiped by a destructor because the function leaves by several returns and
        // possibly by an exception.
        struct WipeTag {
            unsigned char* p;
            ~WipeTag() { ZeroizeMemory(p, MacMemo::TAG_OCTETS); }
        } wipeTag{tag};
        // tagOf, find and remember each take the lock on their own, and the derivation runs
        // outside it. Two threads checking the same password at once may therefore both derive;
        // they then store the same outcome. If no tag could be made, the check goes on and its
        // result is simply not stored.
        const bool tagged = macMemo.tagOf(password, hash, *this, tag);
        int known = 0;
        if (tagged && macMemo.find(tag, known))
            return known;

        // The handler works on a local copy of the salt, which leaves the stored macData of this
        // const object alone.
        std::vector<char> salt(macData.macSalt.getMemory(), macData.macSalt.getMemory() + saltLength);
        PfxMacHandler handler(PfxMacConfig(iterations, static_cast<int>(saltLength), hash), password, salt);
        // Counted before the work starts, so a derivation that fails or throws is counted too.
        macMemo.countDerivation();
        std::unique_ptr<MacData> computed = handler.computeMac(authSafe.content.inner);
        if (!computed)
            return -3;
        const ASNoctstr& want = macData.mac.digest;
        const ASNoctstr& got = computed->mac.digest;
        const long n = got.getContentsLength();
        int match = 0;
        // The lengths must agree before the octets are compared. With SHA-256 the computed digest
        // has 32 octets, so a stored digest of 20 gives 0 (no match) without a comparison, not a
        // structure error. Equal lengths are compared in constant time.
        if (n > 0 && want.getContentsLength() == n)
            match = lvConstTimeEqual(reinterpret_cast<const LvOctet*>(want.getMemory()),
                                     reinterpret_cast<const LvOctet*>(got.getMemory()), static_cast<unsigned int>(n))
                        ? 1
                        : 0;
        // Only 1 or 0 can reach this point. The failures returned earlier are never remembered, so
        // a shortage of memory does not stick to a password.
        if (tagged)
            macMemo.remember(tag, match);
        return match;
    } catch (...) {
        return -3;
    }
}

// Folds no match, refused parameters and failures into false. Use checkMac where the difference
// matters.
bool Pfx::verifyPassword(const std::wstring& password) const { return checkMac(password) == 1; }

// ---------------------------------------------------------------------------
// Contents

int Pfx::getContents(TypedPointerList<PrivateKeyInfo>& keyList, TypedPointerList<SignedCertificate>& certs,
                     TypedPointerList<SafeBag>& others, const std::wstring& password,
                     TypedPointerList<TypedPointerList<Attribute>>* keyAttributes,
                     TypedPointerList<TypedPointerList<Attribute>>* certAttributes) const
{
    // Integrity first: nothing of a file that does not carry its own MAC under
    // this password is decrypted or handed out. Every file read carries one;
    // an object that was never read nor built has nothing to hand out.
    if (authSafe.contentPresent || authenticatedSafe.GetCount() > 0) {
        const int mac = checkMac(password);
        // The code of checkMac is passed on as it is; its values mean the same as those of the
        // contents operations.
        if (mac != 1)
            return mac;
    }
    // `out` only refers to the caller's lists. Each step appends to them directly, so when a later
    // safe or bag fails, the objects found before it remain in the lists.
    Contents out{keyList, certs, others, keyAttributes, certAttributes};
    for (__ListPosition* p = authenticatedSafe.GetHeadPosition(); p != nullptr;) {
        const ContentInfo<ASNany>* info = authenticatedSafe.GetNext(p);
        // Starting at 1 makes a content type not named below pass over without an error. Enveloped
        // data is named, and ends the read with -1.
        int r = 1;
        try {
            if (info->contentType == OID_PKCS7_DATA)
                r = getPkcs7DataContent(*info, password, out);
            else if (info->contentType == OID_PKCS7_ENCRYPTED_DATA)
                r = getPkcs7EncryptedDataContent(*info, password, out);
            else if (info->contentType == OID_PKCS7_ENVELOPED_DATA)
                r = -1;
        } catch (...) {
            // The steps catch only std::bad_alloc themselves; any other exception they let through
            // is turned into -3 here.
            r = -3;
        }
        if (r != 1)
            return r;
    }
    return 1;
}

int Pfx::getContents(ASNsequenceList<PrivateKeyInfo>& keyList, ASNsequenceList<SignedCertificate>& certs,
                     ASNsequenceList<SafeBag>& others, const std::wstring& password) const
{
    // The null pointers mean that no separate attribute lists are filled. The attributes of a key
    // are still added to the key itself by addKeyAttributes.
    return getContents(keyList, certs, others, password, nullptr, nullptr);
}

int Pfx::getPkcs7DataContent(const ContentInfo<ASNany>& info, const std::wstring& password, Contents& out) const
{
    if (!info.contentPresent)
        return -1;
    try {
        // There are two layers to undo: the content is an OCTET STRING, and its octets are in turn
        // the encoding of the list of bags, which getSafeContents decodes.
        ASNoctstr octets(0);
        const int r = convert(octets, info.content.inner);
        if (r != 1)
            return r;
        return getSafeContents(octets, password, out);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int Pfx::getPkcs7EncryptedDataContent(const ContentInfo<ASNany>& info, const std::wstring& password,
                                      Contents& out) const
{
    if (!info.contentPresent)
        return -1;
    try {
        // The pointer is declared before its guard, so the decrypted safe is wiped on every way
        // out, after getSafeContents has finished with it.
        std::unique_ptr<ASNoctstr> plain;
        PlainGuard guard{plain};
        int r = decryptEncryptedData(info.content.inner, password, plain);
        if (r != 1)
            return r;
        return getSafeContents(*plain, password, out);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int Pfx::getSafeContents(const ASNoctstr& octets, const std::wstring& password, Contents& out) const
{
    try {
        // `bags` has to outlive the guard below, so it is declared first. The guard then wipes
        // each bag value in the decoded list, on success and on an early return alike.
        ASNsequenceList<SafeBag> bags;
        // Bags of a decrypted safe may hold plain keys.
        struct WipeValues {
            ASNsequenceList<SafeBag>& bags;
            ~WipeValues()
            {
                for (__ListPosition* p = bags.GetHeadPosition(); p != nullptr;) {
                    const ASNany& v = bags.GetNext(p)->bagValue.inner;
                    if (v.getMemory() != nullptr && v.lenOfBody() > 0)
                        ZeroizeMemory(const_cast<char*>(v.getMemory()), static_cast<std::size_t>(v.lenOfBody()));
                }
            }
        } wipeValues{bags};
        int r = decodeWhole(bags, octets);
        if (r != 1)
            return r;
        for (__ListPosition* p = bags.GetHeadPosition(); p != nullptr;) {
            const SafeBag* bag = bags.GetNext(p);
            // The bag type picks the step. Any other type, such as a CRL bag, ends the read with
            // -1, which is stricter than the handling of unknown content types in getContents.
            if (bag->bagId == OID_PKCS12_CERT_BAG)
                r = getSafeContentsCertBag(*bag, out);
            else if (bag->bagId == OID_PKCS12_KEY_BAG)
                r = getSafeContentsKeyBag(*bag, out);
            else if (bag->bagId == OID_PKCS12_SHROUDED_KEY_BAG)
                r = getSafeContentsShroudedKeyBag(*bag, password, out);
            else if (bag->bagId == OID_PKCS12_SECRET_BAG)
                r = getSafeContentsSecretBag(*bag, password, out);
            else
                r = -1;
            // The first bag that fails ends the walk, and its code becomes the result of the whole
            // read.
            if (r != 1)
                return r;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int Pfx::addKeyAttributes(const SafeBag& bag, PrivateKeyInfo& key, Contents& out) const
{
    // Attributes are flattened for the key: one addAttribute call per value, so an attribute with
    // two values is added as two under the same type, and one without values adds nothing. The
    // optional copies in keyAttributes keep the original grouping.
    for (__ListPosition* p = bag.bagAttributes.GetHeadPosition(); p != nullptr;) {
        const Attribute* a = bag.bagAttributes.GetNext(p);
        for (__ListPosition* v = a->attrValues.GetHeadPosition(); v != nullptr;) {
            const ASNany* value = a->attrValues.GetNext(v);
            if (!key.addAttribute(a->attrType, *value, true))
                return -3;
        }
    }
    if (out.keyAttributes != nullptr)
        return appendAttributeCopies(bag, *out.keyAttributes);
    return 1;
}

int Pfx::addCertAttributes(const SafeBag& bag, Contents& out) const
{
    // Unlike a key, a certificate does not receive the attributes itself; they reach the caller
    // only through this list.
    if (out.certAttributes != nullptr)
        return appendAttributeCopies(bag, *out.certAttributes);
    return 1;
}

int Pfx::getSafeContentsKeyBag(const SafeBag& bag, Contents& out) const
{
    try {
        // The key is decoded in place in the caller's list, and is taken off again when decoding
        // fails, so no half-read key stays behind.
        PrivateKeyInfo* key = out.keys.AddNewTail();
        const int r = convert(*key, bag.bagValue.inner);
        if (r != 1) {
            out.keys.Delete(key);
            return r;
        }
        return addKeyAttributes(bag, *key, out);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int Pfx::getSafeContentsShroudedKeyBag(const SafeBag& bag, const std::wstring& password, Contents& out) const
{
    try {
        EncryptedPrivateKeyInfo shrouded;
        int r = convert(shrouded, bag.bagValue.inner);
        if (r != 1)
            return r;
        std::unique_ptr<ASNoctstr> plain;
        // Covers the decoded key's source octets: they are cleared whether the key is accepted,
        // refused or an exception is thrown.
        PlainGuard guard{plain};
        r = decrypt(shrouded.encryptionAlgorithm, shrouded.encryptedData, password, plain);
        if (r != 1)
            return r;
        PrivateKeyInfo* key = out.keys.AddNewTail();
        // The plaintext must be exactly one PrivateKeyInfo. Decryption that succeeds but leaves
        // extra octets behind the key still gives -1.
        r = decodeWhole(*key, *plain);
        if (r != 1) {
            out.keys.Delete(key);
            return r;
        }
        return addKeyAttributes(bag, *key, out);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int Pfx::getSafeContentsCertBag(const SafeBag& bag, Contents& out) const
{
    try {
        CertBag value;
        int r = convert(value, bag.bagValue.inner);
        if (r != 1)
            return r;
        // A certificate bag may also name another kind of certificate, such as SDSI; only X.509 is
        // taken, and others end the read with -1.
        if (!(value.certId == OID_x509Certificate))
            return -1;
        const ASNoctstr& octets = value.certValue.inner;
        const long n = octets.getContentsLength();
        if (n <= 0)
            return -1;
        SignedCertificate* cert = out.certs.AddNewTail();
        // The certificate's own read: it keeps its encoding and, through the
        // installed hook, also accepts Base64 text.
        MemFile view(const_cast<char*>(octets.getMemory()), n, 0, 0);
        const long got = cert->read(&view, n, 0);
        // Any positive count is accepted here and is not compared with n, in contrast to
        // decodeWhole.
        if (got <= 0) {
            out.certs.Delete(cert);
            return readFailure(got);
        }
        return addCertAttributes(bag, out);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int Pfx::getSafeContentsSecretBag(const SafeBag& bag, const std::wstring& password, Contents& out) const
{
    try {
        // The standard form: a SecretBag, handed out as a bag of its secret
        // type holding its value, with the outer bag's attributes.
        SecretBag secret;
        int r = convert(secret, bag.bagValue.inner);
        // A memory failure says nothing about which form the value has, so it is returned at once.
        // Only -1 leads on to the earlier form.
        if (r == -3)
            return r;
        if (r == 1) {
            SafeBag* inner = out.others.AddNewTail();
            inner->bagId = secret.secretTypeId;
            // The value must be handed over before the decoded original is wiped; in the other
            // order the caller would receive zeros.
            inner->bagValue.inner = secret.secretValue.inner;
            wipe(secret.secretValue.inner);
            for (__ListPosition* p = bag.bagAttributes.GetHeadPosition(); p != nullptr;) {
                *asnAddNewElement<Attribute>(inner->bagAttributes) = *bag.bagAttributes.GetNext(p);
                // Set inside the loop, so that it is raised only when there is at least one
                // attribute.
                inner->bagAttributesPresent = true;
            }
            return 1;
        }
        // The earlier form: an EncryptedData of the DER of the whole bag.
        std::unique_ptr<ASNoctstr> plain;
        PlainGuard guard{plain};
        // The same raw value is now tried as an EncryptedData. A value in neither form ends here
        // with -1 from its decoder.
        r = decryptEncryptedData(bag.bagValue.inner, password, plain);
        if (r != 1)
            return r;
        SafeBag* inner = out.others.AddNewTail();
        // The decrypted octets are a complete bag with its own type, value and attributes, so the
        // outer bag's attributes are not added in this form.
        r = decodeWhole(*inner, *plain);
        if (r != 1) {
            out.others.Delete(inner);
            return r;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

// ---------------------------------------------------------------------------
// Protection

namespace {

// The scheme of one encryption algorithm, appended to `out` when it is one of
// those this library writes; others are passed over.
void noteScheme(const AlgorithmIdentifier& alg, std::vector<PfxPbeConfig>& out)
{
    // Nothing is reported back: every early return below leaves `out` as it was. As an example,
    // PBES2 with AES-256-CBC, HMAC-SHA-256 and 2048 iterations appends one entry with exactly
    // these three settings.
    int iterations = 0;
    if (alg.algorithm == OID_pkcs5PBES2) {
        Pbe2Parameters pbe2;
        if (!alg.parametersPresent || convert(pbe2, alg.parameters) != 1)
            return;
        const ASNobjectId& enc = pbe2.encryptionScheme.algorithm;
        PfxPbes2Config::Algo algo;
        if (enc == OID_AES128_CBC) {
            algo = PfxPbes2Config::Aes128Cbc;
        } else if (enc == OID_AES192_CBC) {
            algo = PfxPbes2Config::Aes192Cbc;
        } else if (enc == OID_AES256_CBC) {
            algo = PfxPbes2Config::Aes256Cbc;
        } else if (enc == OID_DES_CBC) {
            algo = PfxPbes2Config::DesCbc;
        } else if (enc == OID_DES_EDE3_CBC) {
            algo = PfxPbes2Config::DesEde3Cbc;
        } else if (enc == OID_RC2_CBC) {
            // 64 effective bits (version 120), or the weakest for any other.
            Rc2CbcParameter rc2;
            // The weakest choice stands unless the version is a single octet of 120. Version 160,
            // which means 40 bits, is encoded as the two octets 00 A0 and fails the length test;
            // version 58, which means 128 bits, passes it but is also listed as Rc2Cbc40.
            algo = PfxPbes2Config::Rc2Cbc40;
            if (pbe2.encryptionScheme.parametersPresent && convert(rc2, pbe2.encryptionScheme.parameters) == 1 &&
                rc2.rc2ParameterVersion && rc2.rc2ParameterVersion->getContentsLength() == 1 &&
                static_cast<unsigned char>(rc2.rc2ParameterVersion->getMemory()[0]) == 120)
                algo = PfxPbes2Config::Rc2Cbc64;
        } else {
            return;
        }
        Pbkdf2Params kdf;
        // The iteration count passes the same check as in checkMac. A scheme whose count is
        // refused is left out, so the result can hold fewer entries than the file has encrypted
        // parts.
        if (!(pbe2.keyDerivationFunc.algorithm == OID_pBKDF2) || !pbe2.keyDerivationFunc.parametersPresent ||
            convert(kdf, pbe2.keyDerivationFunc.parameters) != 1 ||
            !pbeIterationsFromAsn(kdf.iterationCount, iterations))
            return;
        const ASNobjectId& prfId = kdf.prf.value.algorithm;
        PfxPbes2Config::Prf prf;
        if (prfId == OID_HMAC_WITH_SHA1)
            prf = PfxPbes2Config::HmacSha1;
        else if (prfId == OID_HMAC_WITH_SHA224)
            prf = PfxPbes2Config::HmacSha224;
        else if (prfId == OID_HMAC_WITH_SHA256)
            prf = PfxPbes2Config::HmacSha256;
        else if (prfId == OID_HMAC_WITH_SHA384)
            prf = PfxPbes2Config::HmacSha384;
        else if (prfId == OID_HMAC_WITH_SHA512)
            prf = PfxPbes2Config::HmacSha512;
        else
            return;
        out.emplace_back(PfxPbes2Config(prf, algo, iterations, nullptr));
        return;
    }
    // Not PBES2, so one of the three PKCS#12 schemes handled here, each fixing cipher and key size
    // in its identifier. Others, such as those with RC4, are passed over.
    PfxPbes1Config::Algo algo;
    if (alg.algorithm == OID_pbeWithSHAAnd3_KeyTripleDES_CBC)
        algo = PfxPbes1Config::TripleDes;
    else if (alg.algorithm == OID_pbeWithSHAAnd128BitRC2)
        algo = PfxPbes1Config::Rc2With128Bits;
    else if (alg.algorithm == OID_pbeWithSHAAnd40BitRC2_CBC)
        algo = PfxPbes1Config::Rc2With40Bits;
    else
        return;
    PbeParameters params;
    if (!alg.parametersPresent || convert(params, alg.parameters) != 1 ||
        !pbeIterationsFromAsn(params.iterations, iterations))
        return;
    out.emplace_back(PfxPbes1Config(iterations, algo));
}

}  // namespace

int Pfx::getProtection(PfxProtection& out) const
{
    try {
        // Schemes are appended to whatever `out` already holds, while its MAC is replaced. When a
        // structure does not match, the entries gathered so far stay in `out`.
        for (__ListPosition* p = authenticatedSafe.GetHeadPosition(); p != nullptr;) {
            const ContentInfo<ASNany>* info = authenticatedSafe.GetNext(p);
            // An element without content is skipped here, whereas getContents gives -1 for one of
            // the data or encrypted-data type.
            if (!info->contentPresent)
                continue;
            if (info->contentType == OID_PKCS7_ENCRYPTED_DATA) {
                EncryptedData data;
                const int r = convert(data, info->content.inner);
                if (r != 1)
                    return r;
                // One entry per encrypted safe. Shrouded keys inside it cannot be seen without the
                // password and do not appear in out.keys.
                noteScheme(data.encryptedContentInfo.contentEncryptionAlgorithm, out.safes);
            } else if (info->contentType == OID_PKCS7_DATA) {
                ASNoctstr octets(0);
                int r = convert(octets, info->content.inner);
                if (r != 1)
                    return r;
                ASNsequenceList<SafeBag> bags;
                r = decodeWhole(bags, octets);
                if (r != 1)
                    return r;
                for (__ListPosition* b = bags.GetHeadPosition(); b != nullptr;) {
                    const SafeBag* bag = bags.GetNext(b);
                    // Other bags, even of unknown types, are no error here, because only the
                    // protection of keys is being collected.
                    if (!(bag->bagId == OID_PKCS12_SHROUDED_KEY_BAG))
                        continue;
                    EncryptedPrivateKeyInfo shrouded;
                    r = convert(shrouded, bag->bagValue.inner);
                    if (r != 1)
                        return r;
                    noteScheme(shrouded.encryptionAlgorithm, out.keys);
                }
            }
        }
        // Cleared before the hash is looked at, so an unknown MAC hash returns 1 with the MAC
        // unset and not with one from an earlier call.
        out.mac.reset();
        const ASNobjectId& algo = macData.mac.digestAlgorithm.algorithm;
        PfxMacConfig::HashAlgo hash;
        if (algo == OID_SHA1)
            hash = PfxMacConfig::Sha1;
        else if (algo == OID_SHA224)
            hash = PfxMacConfig::Sha224;
        else if (algo == OID_SHA256)
            hash = PfxMacConfig::Sha256;
        else if (algo == OID_SHA384)
            hash = PfxMacConfig::Sha384;
        else if (algo == OID_SHA512)
            hash = PfxMacConfig::Sha512;
        else
            return 1;
        int iterations = 0;
        const long saltLength = macData.macSalt.getContentsLength();
        // The upper limit of 1024 applies only to this listing; checkMac has no such limit on the
        // salt. A salt of 2000 octets leaves the MAC unset, and the result is still 1.
        if (pbeIterationsFromAsn(macData.iterations, iterations) && saltLength > 0 && saltLength <= 1024)
            out.mac.reset(new PfxMacConfig(iterations, static_cast<int>(saltLength), hash));
        return 1;
    } catch (...) {
        return -3;
    }
}
