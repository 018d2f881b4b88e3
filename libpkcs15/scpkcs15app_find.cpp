// Searching the object lists, changing objects with rollback, matching a
// private key to its public key and certificate, choosing free key
// references, and the private-key operations that lead to the card driver.
#include <cstring>
#include <new>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "scpkcs15app.h"
#include "scpkcs15card.h"
#include "scpkcs15rsaprvkeyobject.h"

namespace {

// A list read (or tried) or changed in memory: reading it again would drop
// what it holds.
constexpr std::uint32_t kListKnown = SCPkcs15PathObjectInfo::STATE_IN_STEP |
                                     SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED |
                                     SCPkcs15PathObjectInfo::STATE_CHANGED;

// A directory file that no longer fits after a resize lost it.
constexpr long kResizeLostFile = sc_detail::code(0xE000000000000027ULL);

// The top byte tells the algorithms apart (0x01 here, 0x04 for EC below), while the middle bytes
// 0x0101 are the same in both and are what isPrivateKeyType tests.
constexpr std::uint32_t kRsaPrivateKey = 0x01010100;
constexpr std::uint32_t kEcPrivateKey = 0x04010100;

// List indexes (ODF kind - 0xA0).
constexpr int kPrivateKeys = 0, kPublicKeys = 1, kTrustedPublicKeys = 2, kSecretKeys = 3, kCertificates = 4,
              kTrustedCertificates = 5, kUsefulCertificates = 6;

// Assembles a 32-bit word byte by byte, lowest byte first, so the result does not depend on the
// host's byte order. Index 3 reads bytes 12 to 15; bytes 55 01 00 00 give 0x155. The index is not
// checked and must lie within the capability image.
std::uint32_t capabilityWord(const SCCardInfo_t& info, unsigned int index)
{
    const unsigned char* p = info.capabilities + 4 * index;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Words of the capability image by key kind.
constexpr unsigned int kRsaWord = 3, kDsaWord = 6, kEcWord = 11, kSecretWord = 14;

// Takes the result of GetObjectType directly: a negative value is an error code and is refused
// before the cast could turn it into a plausible type. The mask ignores the top and lowest bytes,
// so 0x01010100 and 0x04010100 both pass.
bool isPrivateKeyType(long type) { return type >= 0 && (static_cast<std::uint32_t>(type) & 0x00FFFF00u) == 0x010100u; }

// Attribute errors that an update skips: these attributes may be refused
// for values the record cannot hold without the update failing.
bool ignoresInvalidValue(SCPkcs15AttributeType t)
{
    return t == SC_ATTR_PRKEY_SUBJECT || t == SC_ATTR_X509_SUBJECT || t == SC_ATTR_X509_ISSUER ||
           t == SC_ATTR_X509_SERIAL_NUMBER || t == SC_ATTR_ANY_SUBJECT;
}

// The bytes of an INTEGER as stored (sign octet included).
bool addInteger(SCPkcs15ObjectAttributeList& list, SCPkcs15AttributeType type, const ASNinteger& v)
{
    const long n = v.lenOfBody();
    // An empty INTEGER cannot serve as a search value. The upper limit also keeps the cast to
    // unsigned int below from cutting the length short.
    if (n <= 0 || n > 0xFFFFFF)
        return false;
    return list.AddIntegerAttribute(type, reinterpret_cast<const unsigned char*>(v.getMemory()),
                                    static_cast<unsigned int>(n)) != nullptr;
}

}  // namespace

// ---- searches ----

long SCPkcs15App::FindMatchingCertificateObjects(SCPkcs15ObjectAttributeList* criteria, PointerList& out,
                                                 bool publicOnly)
{
    // Hits from the three lists are summed and all go into the same `out`. A list without hits, or
    // one that failed, sets `last` instead: results 2, 0 and 1 give 3, while 2, 1 and an error
    // give that error, with the hits already found still in `out`.
    long total = 0;
    long last = 0;
    for (int i : {kCertificates, kTrustedCertificates, kUsefulCertificates}) {
        const long r = FindMatchingObjects(m_lists[i], criteria, out, publicOnly);
        if (r > 0)
            total += r;
        else
            last = r;
    }
    return last < 0 ? last : total;
}

long SCPkcs15App::FindMatchingPublicKeyObjects(SCPkcs15ObjectAttributeList* criteria, PointerList& out,
                                               bool publicOnly)
{
    // Same accounting as for certificates, over the ordinary and the trusted public keys.
    long total = 0;
    long last = 0;
    for (int i : {kPublicKeys, kTrustedPublicKeys}) {
        const long r = FindMatchingObjects(m_lists[i], criteria, out, publicOnly);
        if (r > 0)
            total += r;
        else
            last = r;
    }
    return last < 0 ? last : total;
}

// ---- attributes ----

long SCPkcs15App::GetObjectSize(void* handle)
{
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    return file == nullptr ? SC_E_PKCS15_INVALID_HANDLE : file->GetObjectSize(handle);
}

// Reads every attribute of the list even when some fail. Each one carries its own read result, and
// the return value is the first result that was not 0, so a caller who gets an error can still use
// the attributes that were read.
long SCPkcs15App::GetObjectAttributes(void* handle, SCPkcs15ObjectAttributeList* list)
{
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    if (file == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (list == nullptr)
        return 0;
    long first = 0;
    // The loop has no step of its own: GetNext moves `p` on, which is why `continue` on an empty
    // entry still advances.
    for (__ListPosition* p = list->GetHeadPosition(); p != nullptr;) {
        SCPkcs15ObjectAttribute* a = SCPkcs15ObjectAttributeList::GetNext(p);
        if (a == nullptr)
            continue;
        const long r = file->GetObjectAttribute(handle, a);
        a->SetReadResult(r);
        // Running out of memory is the one result that ends the loop early; attributes after this
        // one keep whatever read result they had before.
        if (r == SC_E_NO_MEMORY)
            return r;
        if (first == 0 && r != 0)
            first = r;
    }
    return first;
}

long SCPkcs15App::GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    // Must come first, because the outcome is also stored in the attribute, even when the handle
    // is unknown.
    if (attribute == nullptr)
        return SC_E_BAD_PARAMS;
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    const long r = file == nullptr ? SC_E_PKCS15_INVALID_HANDLE : file->GetObjectAttribute(handle, attribute);
    attribute->SetReadResult(r);
    return r;
}

// The handle is looked up before the writable flag is tested, so an unknown handle is reported as
// such even when the application is write-protected. UpdateObject keeps the same order.
long SCPkcs15App::DestroyObject(void* handle, bool removeValue)
{
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    if (file == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if ((m_flags & FLAG_WRITABLE) == 0)
        return SC_E_WRITE_PROTECTED;
    return file->DestroyObject(handle, removeValue);
}

// Changes one object as a unit: the record is saved, the changes are applied in memory, and only
// when all were accepted is the object written. If a change is refused or the write fails, the
// saved record is put back and the first failure is returned.
long SCPkcs15App::UpdateObject(void* handle, SCPkcs15ObjectAttributeList* changes)
{
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    if (file == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if ((m_flags & FLAG_WRITABLE) == 0)
        return SC_E_WRITE_PROTECTED;
    if (file->IsReadOnlyObject(handle) != 0)
        return SC_E_PKCS15_OBJECT_READ_ONLY;
    if (changes == nullptr || changes->GetCount() == 0)
        return 0;

    // The copy has to be taken before the first SetObjectAttribute, since that call already alters
    // the record in memory.
    MemFile saved;
    long savedLength;
    try {
        savedLength = file->SaveObject(handle, saved);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (savedLength < 0)
        return savedLength;

    long result = 0;
    // Stops at the first change that is refused; later changes are not tried, because the record
    // will be put back anyway.
    for (__ListPosition* p = changes->GetHeadPosition(); p != nullptr && result == 0;) {
        const SCPkcs15ObjectAttribute* a = SCPkcs15ObjectAttributeList::GetNext(p);
        if (a == nullptr)
            continue;
        long r = file->SetObjectAttribute(a, handle);
        // Only this one error, and only for the listed subject, issuer and serial attributes, is
        // turned into success. Any other error for them still fails the update.
        if (r == SC_E_PKCS15_INVALID_ATTR_VALUE && ignoresInvalidValue(a->GetType()))
            r = 0;
        if (r == SC_E_NO_MEMORY)
            return r;
        result = r;
    }
    if (result == 0) {
        // Reached only with every change accepted, so the card does not see a partly changed
        // record.
        result = file->UpdateObject(handle);
        if (result == 0 || result == SC_E_NO_MEMORY)
            return result;
    }

    // Put the record back as it was before any change.
    if (saved.set_pos(0) != 0)
        return SC_E_NO_MEMORY;
    // Reads from the start of the saved copy, hence the rewind just before; the length is the one
    // SaveObject returned.
    const long restored = file->RestoreObject(handle, saved, savedLength);
    if (restored == SC_E_NO_MEMORY)
        return restored;
    // This code can only come from the steps above, since `restored` is kept apart and does not
    // replace the original failure.
    if (result == kResizeLostFile) {
        // The file went while it was resized: write it again with the
        // restored record so that the card keeps the old contents.
        file->SetStateFlags(file->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
        // When the old contents are back on the card, the caller is told there was no space for
        // the change. If this write fails too, the lost-file code is returned unchanged.
        if (file->UpdateObject(handle) == 0)
            result = SC_E_NO_SPACE_ON_CARD;
    }
    return result;
}

// Turns a type family into the concrete type the card supports best. Only the middle bytes of
// `type` count, so asking with 0x01010100 may well return 0x04010100 on a card that has EC but no
// RSA private keys.
long SCPkcs15App::GetDefaultKeyTypeOnCard(std::uint32_t type)
{
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    // A failed call may have filled part of the structure, so it is cleared again. With no card or
    // no information all words are 0 and each family falls through to its last return.
    if (m_pCard != nullptr && m_pCard->GetCardInfo(&info) < 0)
        std::memset(&info, 0, sizeof info);
    const std::uint32_t rsa = capabilityWord(info, kRsaWord), ec = capabilityWord(info, kEcWord),
                        dsa = capabilityWord(info, kDsaWord), secret = capabilityWord(info, kSecretWord);
    switch (type & 0x00FFFF00u) {
    case 0x010100:
        // The algorithms are tried in a fixed order, RSA, then EC, then DSA. With an RSA word of 0
        // and an EC word of 0x04, the test against 0x15 succeeds and the EC type is returned.
        if (rsa & 0x55)
            return 0x01010100;
        if (ec & 0x15)
            return 0x04010100;
        if (dsa & 0x15)
            return 0x02010100;
        // With no matching bit at all the answer is still RSA, so a caller cannot conclude from
        // this value that the card supports it.
        return 0x01010100;
    // Public keys are tested with other masks than private ones; the two share bit 0. An RSA word
    // of 0x08 selects RSA here but not in the private case above.
    case 0x020100:
        if (rsa & 0xA9)
            return 0x01020100;
        if (ec & 0x29)
            return 0x04020100;
        if (dsa & 0x29)
            return 0x02020100;
        return 0x01020100;
    // Both secret-key types are read from the same word, the first from its lowest byte and the
    // second from the byte above. A word of 0x0200 misses 0x33, meets 0x3300 and gives 0x0F030100.
    case 0x030100:
        if (secret & 0x33)
            return 0x05030100;
        if (secret & 0x3300)
            return 0x0F030100;
        return 0x05030100;
    // A family other than these three has no default. The 0 is not an error code, so callers have
    // to test for it separately.
    default:
        return 0;
    }
}

// ---- key references ----

long SCPkcs15App::GetPrivateKeyReference(const ASNPkcs15PrivateKeyType* record)
{
    // Keeps two failures apart: a record without a key reference gives "not found", one whose
    // reference does not fit in a byte gives "invalid value". IsKeyReferenceUsedInThisApp depends
    // on that difference.
    const ASNPkcs15CommonKeyAttributes* common = record != nullptr ? record->getCommonKeyAttributesPtr() : nullptr;
    if (common == nullptr || !common->wasKeyReference)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    // A maximum of 0 sets no limit in GetObjectReference, so the byte range is checked here; its
    // -1 for an unusable INTEGER falls under the same test.
    const long v = GetObjectReference(common->keyReference, 0);
    if (v < 0 || v >= 256)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    return v;
}

long SCPkcs15App::GetPrivateKeyReference(void* handle)
{
    const long type = GetObjectType(handle);
    if (type < 0)
        return type;
    // The handle is an untyped pointer, so its type must be confirmed before the casts below. They
    // go through SCPkcs15PrivateKeyRecord first, so that the compiler can find the base part
    // within the record.
    if (!isPrivateKeyType(type))
        return SC_E_PKCS15_WRONG_HANDLE_TYPE;
    return GetPrivateKeyReference(static_cast<const ASNPkcs15PrivateKeyType*>(
        static_cast<SCPkcs15PrivateKeyRecord*>(handle)));
}

// Tells whether a key at `path` already holds `reference`. It goes through the key lists chosen by
// the low four bits of `listTypes`, comparing the path of each key's value file and then its
// reference. The remaining bits are left to a plain path search at the end.
bool SCPkcs15App::IsKeyReferenceUsedInThisApp(unsigned char reference, const unsigned short* path,
                                              unsigned short pathLength, std::uint32_t listTypes, void* exclude)
{
    // For these two values no single reference is compared: the question becomes whether the path
    // is in use at all, and the caller's `listTypes` is set aside.
    if (reference == 0 || reference == 255)
        return IsPathUsedInThisApp(path, pathLength, 0x31FF, exclude);
    static const struct {
        std::uint32_t bit;
        int index;
    } keyLists[] = {{LIST_PRIVATE_KEYS, kPrivateKeys},
                    {LIST_PUBLIC_KEYS, kPublicKeys},
                    {LIST_TRUSTED_PUBLIC_KEYS, kTrustedPublicKeys},
                    {LIST_SECRET_KEYS, kSecretKeys}};
    for (const auto& kl : keyLists) {
        if ((listTypes & kl.bit) == 0)
            continue;
        for (__ListPosition* p = m_lists[kl.index].GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* pi = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            ZIRIZ_ASSERT(pi != NULL);
            unsigned short own = 0;
            const unsigned short* ownPath = pi->GetAbsolutePath(&own);
            // A directory file at this very path occupies it, whatever the reference, so the
            // answer is yes without looking at its objects.
            if (ownPath != nullptr && SCPath::ComparePaths(ownPath, own, path, pathLength))
                return true;
            // The card's objects: a list not read yet is read now (one that
            // cannot be read holds nothing known).
            if ((pi->GetStateFlags() & kListKnown) == 0)
                pi->ReadFromFile(false);
            PointerList* objects = pi->GetObjectList();
            if (objects == nullptr)
                continue;
            for (__ListPosition* q = objects->GetHeadPosition(); q != nullptr;) {
                void* handle = PointerList::GetNext(q);
                // The excluded object does not count, so a reference held by it alone is reported
                // as free.
                if (handle == exclude)
                    continue;
                // The value file is made when missing: a key read but not yet
                // used still holds its reference.
                SCPkcs15PathObjectInfo* value = nullptr;
                // A key whose value file cannot be determined has no path to compare and is passed
                // over.
                if (pi->GetObjectValue(handle, &value, true) < 0 || value == nullptr)
                    continue;
                unsigned short n = 0;
                const unsigned short* valuePath = value->GetAbsolutePath(&n);
                if (valuePath == nullptr || !SCPath::ComparePaths(valuePath, n, path, pathLength))
                    continue;
                const long ref = GetPrivateKeyReference(handle);
                // A key at the same path with no recorded reference might be using any of them, so
                // it blocks every one. Example: with keys 1 and 3 at the path, reference 2 is
                // free; add a key without a reference and 2 counts as used.
                if (ref == reference || ref == SC_E_PKCS15_ATTR_NOT_FOUND)
                    return true;
            }
        }
    }
    // The low four bits were dealt with by the loop. With a `listTypes` of 0xF, as
    // FindFirstUnusedKeyReference passes, nothing is left over and the answer is no.
    if ((listTypes & ~0xFu) != 0)
        return IsPathUsedInThisApp(path, pathLength, listTypes & ~0xFu, exclude);
    return false;
}

bool SCPkcs15App::IsKeyReferenceUsedOnCard(unsigned char reference, const unsigned short* path,
                                           unsigned short pathLength, std::uint32_t listTypes, void* exclude)
{
    // This application is asked first; the wider search through the owning card runs only when
    // nothing was found here.
    if (IsKeyReferenceUsedInThisApp(reference, path, pathLength, listTypes, exclude))
        return true;
    // Without an owning card, or with either of these two flags set, the search ends with this
    // application. A false result then says nothing about other applications on the card.
    if (m_pOwningCard != nullptr && (m_flags & (0x8000 | 0x4000)) == 0)
        return m_pOwningCard->IsKeyReferenceUsedOnCard(reference, path, pathLength, this, listTypes, exclude);
    return false;
}

// Gives the inclusive range of references for the card type. Either pointer may be null when only
// one end is wanted. Without a card the type is 0 and the range is 1 to 31; type 7 gives 129 to
// 159.
void SCPkcs15App::GetKeyReferenceRange(int* lowest, int* highest) const
{
    int lo = 1, hi = 31;
    const long type = m_pCard != nullptr ? m_pCard->GetCardType(nullptr) : 0;
    switch (type) {
    case 1: lo = 0; break;             // SetCOS 4.4.1
    case 3: hi = 30; break;            // CosmopolIC
    case 7: lo = 0x81; hi = 0x9F; break;  // IAS-ECC
    default: break;                    // SetCOS 4.3, ClassIC, TMR, GlobalPlatform, others
    }
    if (lowest != nullptr)
        *lowest = lo;
    if (highest != nullptr)
        *highest = hi;
}

// Tries the references in ascending order and returns the first free one. The unnamed int
// parameter has no effect.
long SCPkcs15App::FindFirstUnusedKeyReference(const unsigned short* path, unsigned short pathLength, int, bool onCard,
                                              int first, void* exclude)
{
    int lowest = 0, highest = 0;
    GetKeyReferenceRange(&lowest, &highest);
    // A start above the range is an error, while one below it is raised to the lowest reference in
    // the loop. With a range of 1 to 31, `first` 0 starts at 1 and `first` 32 is refused.
    if (first > highest)
        return SC_E_BAD_PARAMS;
    // This mask leaves out the four key-list bits: keys may share the path under different
    // references, but a path taken by another kind of object cannot hold keys.
    if (IsPathUsedInThisApp(path, pathLength, 0x31F0, exclude))
        return SC_E_INVALID_FILE_TYPE;
    // Where the range begins at 0, that value is accepted only if nothing uses the path, because
    // IsKeyReferenceUsedInThisApp treats 0 as a question about the whole path.
    for (int ref = first > lowest ? first : lowest; ref <= highest; ++ref) {
        const unsigned char r = static_cast<unsigned char>(ref);
        const bool used = onCard ? IsKeyReferenceUsedOnCard(r, path, pathLength, 0xF, exclude)
                                 : IsKeyReferenceUsedInThisApp(r, path, pathLength, 0xF, exclude);
        if (!used)
            return ref;
    }
    // Every reference in the range is taken.
    return SC_E_NO_REFERENCED_DATA;
}

// Converts a big-endian INTEGER to a non-negative number, or returns -1 when it is empty,
// negative, too large or above `maximum`. The bytes 00 81 give 129, whereas a single 81 is
// negative and refused.
long SCPkcs15App::GetObjectReference(const ASNinteger& integer, unsigned long long maximum)
{
    const long n = integer.lenOfBody();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(integer.getMemory());
    if (n <= 0 || b == nullptr)
        return -1;
    // A negative value or one beyond 63 bits is no reference.
    long i = 0;
    // The sign is tested on the first stored byte, before leading zeros are skipped; afterwards
    // the 81 in 00 81 would look negative.
    if ((b[0] & 0x80) != 0)
        return -1;
    // Stops at the last byte, so that an INTEGER of zero still leaves one digit to read and yields
    // 0.
    while (i < n - 1 && b[i] == 0)
        ++i;
    // Counts significant bytes only: up to seven always fit, and eight fit when the top bit is
    // clear.
    if (n - i > 8 || (n - i == 8 && (b[i] & 0x80) != 0))
        return -1;
    unsigned long long v = 0;
    for (; i < n; ++i)
        v = (v << 8) | b[i];
    if (maximum != 0 && v > maximum)
        return -1;
    return static_cast<long>(v);
}

bool SCPkcs15App::SetObjectReference(ASNinteger& integer, unsigned char value)
{
    try {
        // Assigned as an unsigned number. From 0x80 upwards the stored form needs a leading zero
        // octet, or GetObjectReference would take it for a negative value.
        integer = static_cast<unsigned long long>(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return integer.lenOfBody() > 0;
}

// ---- matching a private key ----

namespace {

// The private-key record of a handle the private-key list holds, or null.
const ASNPkcs15PrivateKeyType* privateRecord(SCPkcs15PathObjectInfo* file, void* handle)
{
    // Callers pass the result of FindListWithObject straight in, so a null list is expected here
    // and simply means an unknown handle.
    if (file == nullptr || !isPrivateKeyType(file->GetObjectType(handle)))
        return nullptr;
    return static_cast<const ASNPkcs15PrivateKeyType*>(static_cast<SCPkcs15PrivateKeyRecord*>(handle));
}

// Modulus and public exponent of an RSA private key: from the record's own
// value or from the card-side key object. False when either is missing.
bool rsaPublicPart(SCPkcs15PathObjectInfo* file, void* handle, const ASNPkcs15PrivateKeyType& record,
                   const ASNinteger** modulus, const ASNinteger** exponent)
{
    const ASNPkcs15RSAPrivateKeyObject* value = record.getRsaKeyValue();
    // The card-side object is consulted only if the record holds no value itself and says that it
    // refers to one elsewhere.
    if (value == nullptr && record.getKeyType() == ASNPkcs15PrivateKeyType::RSA &&
        record.getKeyObjectValueType() == ASNPkcs15ObjectValueIndirect) {
        auto* list = dynamic_cast<SCPkcs15PrivateKeyList*>(file);
        SCPkcs15PrivateRsaKeyObject* keyObject = nullptr;
        if (list != nullptr && list->ReadIndirectPrivateRsaKey(handle, &keyObject) >= 0 && keyObject != nullptr)
            value = &keyObject->GetKeyValue();
    }
    // Both parts are needed: the searches use modulus and exponent together, so a key with only
    // one of them counts as having none.
    if (value == nullptr || !value->isPresent(0) || !value->isPresent(1))
        return false;
    *modulus = &value->modulus;
    *exponent = &value->publicExponent;
    // The caller receives pointers into the record or key object, not copies, and must not use
    // them beyond the life of that object.
    return true;
}

// The bytes of a key identifier of the given type (the OCTET STRING's
// contents), or false when there is none or it is empty.
bool keyIdentifierBytes(const ASNPkcs15PrivateKeyType& record, ASNPkcs15KeyIdentifier::IdType type, ASNoctstr& out)
{
    // Each optional layer is tested before the next is opened, since a record may lack the
    // attributes, the identifier list or the identifier of this type.
    if (!record.wasSubClassAttributes())
        return false;
    const ASNPkcs15CommonPrivateKeyAttributes* cpk = record.getCommonPrivateKeyAttributesPtr();
    if (cpk == nullptr || !cpk->wasKeyIdentifiers())
        return false;
    const ASNPkcs15KeyIdentifier* id = cpk->keyIdentifiers.FindKeyIdentifier(type);
    if (id == nullptr || id->getValue() == nullptr)
        return false;
    // Emptied first so that nothing from an earlier use remains if the copy fails.
    out.clean();
    return out.copyObject(id->getValue(), 0) == 1 && out.lenOfBody() > 0;
}

}  // namespace

// Tries the methods whose bits are set in `methods` in a fixed order: 0x1 by RSA modulus and
// exponent, 0x2 by key hash, 0x8 by identifier. Bit 0x4 has no effect here. The first hit ends the
// search, so with 0x9 an RSA match wins over a different key with the same identifier.
long SCPkcs15App::FindMatchingPublicKey(void* privateKey, void** found, unsigned int methods)
{
    if (found != nullptr)
        *found = nullptr;
    SCPkcs15PathObjectInfo* file = FindListWithObject(privateKey);
    const ASNPkcs15PrivateKeyType* record = privateRecord(file, privateKey);
    if (record == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    try {
        for (unsigned int method : {0x1u, 0x2u, 0x4u, 0x8u}) {
            if ((methods & method) == 0 || method == 0x4)
                continue;
            // A new list for each method: criteria left from one that found nothing would narrow
            // the next.
            SCPkcs15ObjectAttributeList criteria;
            if (method == 0x1) {
                const ASNinteger* n = nullptr;
                const ASNinteger* e = nullptr;
                // A private key without these values is no failure; the next method may still find
                // its partner.
                if (!rsaPublicPart(file, privateKey, *record, &n, &e))
                    continue;
                if (!addInteger(criteria, SC_ATTR_RSA_PUBKEY_MODULUS, *n) ||
                    !addInteger(criteria, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, *e))
                    return SC_E_NO_MEMORY;
            } else if (method == 0x2) {
                ASNoctstr hash(0x04);
                if (!keyIdentifierBytes(*record, ASNPkcs15KeyIdentifier::subjectKeyHash, hash))
                    continue;
                if (criteria.AddBinaryAttribute(SC_ATTR_PUBKEY_PUBLIC_KEY_HASH,
                                                reinterpret_cast<const unsigned char*>(hash.getMemory()),
                                                static_cast<unsigned int>(hash.lenOfBody())) == nullptr)
                    return SC_E_NO_MEMORY;
            } else {
                const ASNPkcs15CommonKeyAttributes* common = record->getCommonKeyAttributesPtr();
                if (common == nullptr || common->iD.lenOfBody() <= 0)
                    continue;
                if (criteria.AddBinaryAttribute(SC_ATTR_KEY_ID,
                                                reinterpret_cast<const unsigned char*>(common->iD.getMemory()),
                                                static_cast<unsigned int>(common->iD.lenOfBody())) == nullptr)
                    return SC_E_NO_MEMORY;
            }
            for (int i : {kPublicKeys, kTrustedPublicKeys}) {
                void* hit = nullptr;
                // An error from one list is treated like no match, so the remaining lists and
                // methods are still tried.
                if (FindFirstMatchingObject(m_lists[i], &criteria, &hit, false) == 0 && hit != nullptr) {
                    // `found` may be null when the caller only wants to know whether a match
                    // exists.
                    if (found != nullptr)
                        *found = hit;
                    return 0;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return SC_E_PKCS15_ATTR_NOT_FOUND;
}

// Works like FindMatchingPublicKey, but over the three certificate lists and with bit 0x4, the
// subject key identifier, as an additional method. Order again decides: a certificate with the
// same public key is preferred to one that merely shares the identifier.
long SCPkcs15App::FindMatchingCertificate(void* privateKey, void** found, unsigned int methods)
{
    if (found != nullptr)
        *found = nullptr;
    SCPkcs15PathObjectInfo* file = FindListWithObject(privateKey);
    const ASNPkcs15PrivateKeyType* record = privateRecord(file, privateKey);
    if (record == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    try {
        for (unsigned int method : {0x1u, 0x2u, 0x4u, 0x8u}) {
            if ((methods & method) == 0)
                continue;
            SCPkcs15ObjectAttributeList criteria;
            if (method == 0x1) {
                const ASNinteger* n = nullptr;
                const ASNinteger* e = nullptr;
                if (!rsaPublicPart(file, privateKey, *record, &n, &e))
                    continue;
                // The certificate attribute holds a whole public key, so modulus and exponent are
                // joined into one key and compared by its encoding instead of as two integers.
                RSAPublicKey key;
                if (!key.build(*n, *e) || criteria.AddAsnDerAttribute(SC_ATTR_CERT_PUBLIC_KEY, key) == nullptr)
                    return SC_E_NO_MEMORY;
            } else if (method == 0x2 || method == 0x4) {
                ASNoctstr bytes(0x04);
                const auto type =
                    method == 0x2 ? ASNPkcs15KeyIdentifier::subjectKeyHash : ASNPkcs15KeyIdentifier::subjectKeyId;
                if (!keyIdentifierBytes(*record, type, bytes))
                    continue;
                const auto* b = reinterpret_cast<const unsigned char*>(bytes.getMemory());
                auto n = static_cast<unsigned int>(bytes.lenOfBody());
                if (method == 0x2) {
                    // The certificate gives its key hash as an integer, without
                    // leading zero octets: the stored hash is compared so too.
                    while (n > 1 && b[0] == 0) {
                        // Only the pointer and the count move. A 20-byte hash beginning 00 3A is
                        // compared as 19 bytes beginning 3A; the loop condition keeps one byte
                        // even if all are zero.
                        ++b;
                        --n;
                    }
                    if (criteria.AddBinaryAttribute(SC_ATTR_CERT_PUBLIC_KEY_HASH, b, n) == nullptr)
                        return SC_E_NO_MEMORY;
                } else {
                    // 0x281, the certificate's subject key identifier, has no
                    // store type: it is set untyped and compared as bytes.
                    const SCPkcs15AttributeType ski = static_cast<SCPkcs15AttributeType>(0x281);
                    SCPkcs15ObjectAttribute* a = criteria.AddNewTail(ski);
                    if (a == nullptr || !a->SetData(ski, b, n))
                        return SC_E_NO_MEMORY;
                }
            } else {
                const ASNPkcs15CommonKeyAttributes* common = record->getCommonKeyAttributesPtr();
                // An empty identifier is skipped, as it says nothing about which certificate
                // belongs to the key.
                if (common == nullptr || common->iD.lenOfBody() <= 0)
                    continue;
                if (criteria.AddBinaryAttribute(SC_ATTR_CERT_ID,
                                                reinterpret_cast<const unsigned char*>(common->iD.getMemory()),
                                                static_cast<unsigned int>(common->iD.lenOfBody())) == nullptr)
                    return SC_E_NO_MEMORY;
            }
            for (int i : {kCertificates, kTrustedCertificates, kUsefulCertificates}) {
                void* hit = nullptr;
                if (FindFirstMatchingObject(m_lists[i], &criteria, &hit, false) == 0 && hit != nullptr) {
                    if (found != nullptr)
                        *found = hit;
                    return 0;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return SC_E_PKCS15_ATTR_NOT_FOUND;
}

// ---- card operations ----

namespace {

// The directory file of a key of exactly the given type, or an error code
// through `result`.
SCPkcs15PathObjectInfo* keyList(SCPkcs15App& app, void* handle, std::uint32_t type, long& result)
{
    const long t = app.GetObjectType(handle);
    if (t < 0) {
        result = t;
        return nullptr;
    }
    // Compares the full type, unlike isPrivateKeyType: an EC key handed to an RSA operation is
    // refused here, before its list is asked to do anything.
    if (static_cast<std::uint32_t>(t) != type) {
        result = SC_E_PKCS15_WRONG_HANDLE_TYPE;
        return nullptr;
    }
    return app.FindListWithObject(handle);
}

}  // namespace

// The four operations below share one pattern: keyList checks the handle against the one type the
// operation accepts, and the key's directory list then carries it out. Buffers and lengths are
// passed on unchecked, so their rules are those of the list's method.
long SCPkcs15App::RsaSign(void* handle, SCRsaSignType signType, SCHashAlgo hashAlgo, const unsigned char* data,
                          unsigned int length, unsigned char* signature, unsigned int* signatureLength)
{
    long r = 0;
    SCPkcs15PathObjectInfo* file = keyList(*this, handle, kRsaPrivateKey, r);
    return file == nullptr ? r : file->RsaSign(handle, signType, hashAlgo, data, length, signature, signatureLength);
}

long SCPkcs15App::EcSign(void* handle, SCHashAlgo hashAlgo, const unsigned char* data, unsigned int length,
                         unsigned char* signature, unsigned int* signatureLength)
{
    long r = 0;
    SCPkcs15PathObjectInfo* file = keyList(*this, handle, kEcPrivateKey, r);
    return file == nullptr ? r : file->EcSign(handle, hashAlgo, data, length, signature, signatureLength);
}

long SCPkcs15App::RsaDecrypt(void* handle, SCRsaDecryptType decryptType, const unsigned char* data,
                             unsigned int length, unsigned char* out, unsigned int* outLength)
{
    long r = 0;
    SCPkcs15PathObjectInfo* file = keyList(*this, handle, kRsaPrivateKey, r);
    return file == nullptr ? r : file->RsaDecrypt(handle, decryptType, data, length, out, outLength);
}

long SCPkcs15App::EcDecrypt(void* handle, const unsigned char* data, unsigned int length, unsigned char* out,
                            unsigned int* outLength)
{
    long r = 0;
    SCPkcs15PathObjectInfo* file = keyList(*this, handle, kEcPrivateKey, r);
    return file == nullptr ? r : file->EcDecrypt(handle, data, length, out, outLength);
}

// Two objects are equal when their encodings match byte for byte, which works across types without
// knowing their fields. An object that cannot be encoded, or encodes to nothing, is equal to none,
// not even itself.
bool SCPkcs15App::compareASNobjects(const ASNobject& a, const ASNobject& b)
{
    MemFile ma, mb;
    try {
        if (a.write(&ma) <= 0 || b.write(&mb) <= 0)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The lengths are compared first, so that memcmp never reads beyond the shorter buffer.
    return ma.len == mb.len && (ma.len == 0 || std::memcmp(ma.pBuf, mb.pBuf, ma.len) == 0);
}
