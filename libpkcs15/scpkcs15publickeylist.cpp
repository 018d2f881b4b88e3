// Public-key directory files: the attributes of RSA and EC public-key
// entries, read from the entry and from a key held in it.
#include <cstring>
#include <memory>
#include <new>

#include "LvHashFactory.h"
#include "MemFile.h"
#include "asnpkcs15publickeytype.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "libfmtasn/libx509/x509time.h"
#include "ZirizException.h"
#include "scpkcs15app.h"
#include "scpkcs15eckeyobject.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15rsapubkeyobject.h"

namespace {

// Access flags answered for a key whose entry states none. It is used in two places:
// TypedAttribute, for an RSA key held in its entry, and GetObjectAttribute, for a key file whose
// key object is not local.
constexpr std::uint32_t kExtractable = 2;

// Turns the bool of an attribute setter into a result code. Here a refused set counts as lack of
// memory, so use it for setters only and not for checks of a value.
long answer(bool ok) { return ok ? 0 : SC_E_NO_MEMORY; }

// Passes the integer's content bytes as they are stored. A leading zero byte is not stripped here,
// unlike in the hash code below, which has to hash the bare number.
bool setBig(SCPkcs15ObjectAttribute* a, const ASNinteger& v)
{
    return a->SetInteger(reinterpret_cast<const unsigned char*>(v.getMemory()),
                         static_cast<unsigned int>(v.getContentsLength()));
}

// Whether an RSA entry's value names a key file. A new entry's value is
// an empty path until it gets its file: no value yet.
bool hasKeyFile(const ASNPkcs15PublicRSAKeyAttributes& a)
{
    // getChosen gives the address of the alternative in use, so the choice is tested by comparing
    // addresses. The path is looked at after that test, because its contents mean something only
    // while it is the chosen alternative.
    return a.value.getChosen() == &a.value.indirect && a.value.indirect.path.getContentsLength() != 0;
}

// Whether an EC entry's value names a key file (a new entry's empty path
// names none yet).
bool hasKeyFile(const ASNPkcs15PublicECKeyAttributes& a)
{
    return a.value.getChosen() == &a.value.indirect && a.value.indirect.path.getContentsLength() != 0;
}

// The key held in an RSA entry, or null (a key file, or none).
const RSAPublicKey* directKey(const ASNPkcs15PublicRSAKeyAttributes& a)
{
    if (a.value.getChosen() != &a.value.direct)
        return nullptr;
    // The pointer refers to a key inside the entry's choice. Callers that go on to switch the
    // choice or store the entry therefore take a copy first, as SetTypedAttribute and
    // ChangeObjectValuePath do.
    return a.value.direct.getKey();
}

}  // namespace

// Trust is a property of the whole list, not of one entry: TypedAttribute answers
// SC_ATTR_PUBKEY_TRUSTED from m_trusted for every record, and SetTypedAttribute refuses to change
// it.
SCPkcs15PublicKeyList::SCPkcs15PublicKeyList(SCCard* card, bool trusted)
    : SCPkcs15EncodedObjectList(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30), m_trusted(trusted)
{
}

SCPkcs15PublicKeyList::~SCPkcs15PublicKeyList() = default;

// Translates the generic ids, those with 0xFF00 in their upper 16 bits, to this list's own.
// 0xFF000015 becomes the RSA modulus id, while an id such as 0x101 has 0 up there and comes back
// unchanged. A generic id with no counterpart gives a negative error, so test the sign before
// using the result as an id.
long SCPkcs15PublicKeyList::GetObjectSpecificAttributeType(SCPkcs15AttributeType id)
{
    if ((id >> 16) != 0xFF00)
        return static_cast<long>(id);
    switch (id) {
    case 0xFF000001: return SC_ATTR_KEY_ID;
    case 0xFF000004: return SC_ATTR_PUBKEY_TRUSTED_USAGE;
    case 0xFF000005: return SC_ATTR_PUBKEY_TRUSTED;
    case 0xFF000006: return SC_ATTR_PUBKEY_SUBJECT;
    case 0xFF000015: return SC_ATTR_RSA_PUBKEY_MODULUS;
    case 0xFF000016: return SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT;
    case 0xFF000080: return SC_ATTR_PUBKEY_PUBLIC_KEY_HASH;
    case 0xFF000081: return SC_ATTR_PUBKEY_VALUE;
    default: return SC_E_PKCS15_INVALID_ATTR;
    }
}

// The return type has no room for an error code, so an id without a counterpart here is answered
// with 0.
SCPkcs15AttributeType SCPkcs15PublicKeyList::MapAnyAttribute(SCPkcs15AttributeType any, std::uint32_t) const
{
    const long own = GetObjectSpecificAttributeType(any);
    return own < 0 ? 0 : static_cast<SCPkcs15AttributeType>(own);
}

// Both maps are keyed by the address of a record and must be emptied along with the records.
// Otherwise a later record placed at the same address would find the decoding or key object of an
// earlier one. This drops the links to the key objects and does not itself delete them; they sit
// in m_connectedObjects.
void SCPkcs15PublicKeyList::Forget()
{
    m_decoded.clear();
    m_keyObjects.clear();
    SCPkcs15EncodedObjectList::Forget();
}

// The same for one record. storeEntry relies on it to drop a decoding that no longer matches the
// record's bytes, and puts the key object link back afterwards.
void SCPkcs15PublicKeyList::ForgetRecord(const ASNany* record)
{
    m_decoded.erase(record);
    m_keyObjects.erase(record);
    SCPkcs15EncodedObjectList::ForgetRecord(record);
}

// Decodes a record on first use and keeps the result by the record's address. The returned pointer
// belongs to m_decoded and dies as soon as the record is forgotten or its common part changes, so
// nothing may use it after storeEntry. Null means that the record is not a key entry this class
// can decode, or that an exception cut the decoding short.
const ASNPkcs15PublicKeyType* SCPkcs15PublicKeyList::decodedOf(const ASNany& record) const
{
    auto it = m_decoded.find(&record);
    if (it != m_decoded.end())
        return it->second.get();
    std::unique_ptr<ASNPkcs15PublicKeyType> entry;
    try {
        MemFile bytes;
        // A record that writes no bytes leaves the entry null, which also guarantees that there is
        // a first byte to patch below.
        if (record.write(&bytes) > 0 && bytes.length() > 0) {
            const long n = bytes.length();
            // The records keep their tag as read: [n] entries are constructed.
            bytes[0][0] = static_cast<char>(static_cast<unsigned char>(bytes[0][0]) | 0x20);
            bytes.set_pos(0);
            // An untagged CHOICE: the element's tag picks RSA or EC.
            entry.reset(new ASNPkcs15PublicKeyType());
            // The decoder must use up exactly the n bytes written. A shorter read means trailing
            // data and a negative key type means that no alternative was picked; both count as
            // undecodable.
            if (entry->read(&bytes, n, 0) != n || entry->getKeyType() < 0)
                entry.reset();
        }
        const ASNPkcs15PublicKeyType* result = entry.get();
        // Null is stored too, so a record that cannot be decoded is not tried again on each query.
        // After an exception nothing is stored, and the next call makes a new attempt.
        m_decoded[&record] = std::move(entry);
        return result;
    } catch (const std::exception&) {
        // Callers see this like an undecodable record, but it is not remembered as one.
        return nullptr;
    }
}

// Answers from the entry alone and never opens a key file; GetObjectAttribute handles the
// attributes that need the file. The id selects the group: up to 0x1FF the common key attributes,
// 0x201xx those of public keys, 0x10201xx those of RSA keys, 0x40201xx those of EC keys. An
// optional element the entry lacks is mostly reported as not found, which is distinct from an id
// the entry cannot support.
long SCPkcs15PublicKeyList::TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const
{
    const SCPkcs15AttributeType t = attribute->GetType();
    // The iD and the trusted flag are answered before decodedOf is called, so a record that does
    // not decode as a key entry can still be asked for them.
    if (t == SC_ATTR_KEY_ID)
        return IdAttribute(record, attribute);
    if (t == SC_ATTR_PUBKEY_TRUSTED)
        return answer(attribute->SetBoolean(m_trusted));
    const ASNPkcs15PublicKeyType* e = decodedOf(record);
    if (e == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    const ASNPkcs15PublicRSAKeyAttributes* rsa = e->getRsaKeyAttributesPtr();
    // From here on a non-null rsa means that the entry really is an RSA entry (key type 0), and
    // the cases below test nothing more than the pointer.
    if (e->getKeyType() != 0)
        rsa = nullptr;
    try {
        if (t >= SC_ATTR_KEY_USAGE && t <= 0x1FF) {
            const ASNPkcs15CommonKeyAttributes* k = e->getCommonKeyAttributesPtr();
            if (k == nullptr)
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            switch (t) {
            case SC_ATTR_KEY_USAGE:
                // The full mask marks all 32 flag bits as given, as opposed to a partial change,
                // where the mask names the bits to touch.
                return answer(attribute->SetFlags(static_cast<std::uint32_t>(k->getKeyUsageFlags()), 0xFFFFFFFFu));
            case SC_ATTR_KEY_NATIVE:
                // PKCS #15 gives this field a default of TRUE, so an entry without it counts as
                // native. Just a stated false makes it non-native.
                return answer(attribute->SetBoolean(!k->wasNative || static_cast<int>(k->native) != 0));
            case SC_ATTR_KEY_ACCESS_FLAGS:
                if (k->wasAccessFlags)
                    return answer(
                        attribute->SetFlags(static_cast<std::uint32_t>(k->getKeyAccessFlags()), 0xFFFFFFFFu));
                // A key held in the entry can be read by anyone; what a
                // key file allows needs the card.
                if (rsa != nullptr && directKey(*rsa) != nullptr)
                    return answer(attribute->SetFlags(kExtractable, 0xFFFFFFFFu));
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            case SC_ATTR_KEY_REFERENCE: {
                // A negative reference is how the entry says that it has none.
                const int ref = k->getKeyReference();
                if (ref < 0)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(attribute->SetInteger(static_cast<std::uint32_t>(ref)));
            }
            case SC_ATTR_KEY_START_DATE:
            case SC_ATTR_KEY_END_DATE: {
                const bool start = t == SC_ATTR_KEY_START_DATE;
                if (!(start ? k->wasStartDate : k->wasEndDate))
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                const X509time& when = start ? k->startDate : k->endDate;
                int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
                // A date that is present but malformed, or whose year is outside 0 to 9999, is
                // answered like a missing one and does not make the query fail with a value error.
                if (!when.isTimeValid(true) || !when.copyTime(&y, &mo, &d, &h, &mi, &s, false) || y < 0 || y > 9999)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(attribute->SetDate(y, mo, d, h, mi, s, -1));
            }
            default:
                // The common key ids end at 0x107. One of them that no case above takes is
                // reported as not found, and anything from 0x108 to 0x1FF as unsupported.
                return t >= 0x108 ? SC_E_PKCS15_UNSUPPORTED_ATTR : SC_E_PKCS15_ATTR_NOT_FOUND;
            }
        }
        if ((t >> 8) == 0x201) {
            const ASNPkcs15CommonPublicKeyAttributes* c = e->getCommonPublicKeyAttributesPtr();
            // Subject name and trusted usage sit inside the subclass attributes, so their own
            // presence flags count only if the entry has that part at all. The key value and the
            // domain parameters below depend on their own flags alone.
            const bool sub = c != nullptr && e->wasSubClassAttributes();
            switch (t) {
            case SC_ATTR_PUBKEY_SUBJECT:
                if (!sub || !c->wasSubjectName)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(attribute->SetAsnDer(c->subjectName));
            case SC_ATTR_PUBKEY_TRUSTED_USAGE:
                if (!sub || !c->wasTrustedUsage)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(attribute->SetAsnDer(c->trustedUsage));
            case SC_ATTR_PUBKEY_VALUE:
                if (c == nullptr || !c->wasKeyValue)
                    return SC_E_PKCS15_UNSUPPORTED_ATTR;
                return answer(attribute->SetAsnDer(c->keyValue));
            case SC_ATTR_PUBKEY_EC_PARAMS:
                if (c == nullptr || !c->wasDomainParameters)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(attribute->SetAsnDer(c->domainParameters));
            case SC_ATTR_PUBKEY_PUBLIC_KEY_HASH: {
                const RSAPublicKey* key = rsa != nullptr ? directKey(*rsa) : nullptr;
                if (key == nullptr)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                const auto* m = reinterpret_cast<const unsigned char*>(key->modulus.getMemory());
                long n = key->modulus.getContentsLength();
                // The hash is taken over the bare number. A 1024-bit modulus stored as 00 C1 ...
                // in 129 bytes is hashed from C1 on, 128 bytes, so a sign byte does not alter the
                // digest. GetObjectAttribute strips in the same way for keys in files, and the two
                // loops must stay alike.
                while (n > 0 && *m == 0) {
                    ++m;
                    --n;
                }
                std::unique_ptr<LvHash> sha1(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
                if (!sha1)
                    return SC_E_NO_MEMORY;
                sha1->process(m, static_cast<unsigned int>(n));
                unsigned char digest[20];
                sha1->getHash(20, digest);
                return answer(attribute->SetBinary(digest, 20));
            }
            default:
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            }
        }
        if ((t >> 8) == 0x10201) {
            // The two errors differ on purpose for callers: for an EC entry (key type 1) an RSA
            // attribute is invalid, for an entry of another type it is merely unsupported.
            if (rsa == nullptr)
                return e->getKeyType() == 1 ? SC_E_PKCS15_INVALID_ATTR : SC_E_PKCS15_UNSUPPORTED_ATTR;
            switch (t) {
            case SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH: {
                const unsigned long long bits = static_cast<unsigned long long>(rsa->modulusLength);
                // The attribute holds 32 bits. A larger length in the entry is refused, because
                // the cast would cut it down to a wrong but plausible number.
                if (bits > 0xFFFFFFFFull)
                    return SC_E_PKCS15_INVALID_ATTR_VALUE;
                return answer(attribute->SetInteger(static_cast<std::uint32_t>(bits)));
            }
            case SC_ATTR_RSA_PUBKEY_KEY_INFO:
                if (!rsa->wasKeyInfo)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(attribute->SetAsnDer(rsa->keyInfo));
            case SC_ATTR_RSA_PUBKEY_MODULUS:
            case SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT: {
                // Null here means that the entry holds no key itself. For an entry with a key file
                // GetObjectAttribute reads the two numbers from the file and does not come this
                // way.
                const RSAPublicKey* key = directKey(*rsa);
                if (key == nullptr)
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                return answer(setBig(attribute, t == SC_ATTR_RSA_PUBKEY_MODULUS ? key->modulus : key->publicExponent));
            }
            default:
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            }
        }
        // The EC type class holds nothing this list answers.
        if ((t >> 8) == 0x40201)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
    } catch (const std::exception&) {
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    return SC_E_PKCS15_INVALID_ATTR;
}

// ---- changes, privacy and writability -------------------------------------------------------

namespace {

// Decodes the whole of `a`'s data into `o`.
long decodeAttribute(ASNobject& o, const SCPkcs15ObjectAttribute& a)
{
    try {
        MemFile in(const_cast<char*>(reinterpret_cast<const char*>(a.GetData())), static_cast<long>(a.GetLength()), 0,
                   0);
        const long n = o.read(&in, static_cast<long>(a.GetLength()), 0);
        // Tested before the length comparison, which would otherwise report lack of memory as a
        // bad value.
        if (n == EASN_MEM)
            return SC_E_NO_MEMORY;
        return n == static_cast<long>(a.GetLength()) ? 0 : SC_E_PKCS15_INVALID_ATTR_VALUE;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
}

// The common key attributes 0x101..0x107, as the private-key entries
// take them. 1: nothing to change (flags without a value).
long setCommonKeyAttribute(ASNPkcs15CommonKeyAttributes& k, const SCPkcs15ObjectAttribute& a)
{
    const SCPkcs15AttributeType t = a.GetType();
    const unsigned char* data = a.GetData();
    const unsigned int length = a.GetLength();
    switch (t) {
    case SC_ATTR_KEY_ID:
        // Emptied first, so that a zero-length value leaves the entry with an empty iD and build
        // is not called for it.
        k.iD.clean();
        return length == 0 || k.iD.build(reinterpret_cast<const char*>(data), length) == 1 ? 0 : SC_E_NO_MEMORY;
    case SC_ATTR_KEY_USAGE:
    case SC_ATTR_KEY_ACCESS_FLAGS: {
        std::uint32_t value = 0, mask = 0;
        if (!a.GetFlags(&value, &mask))
            return 1;
        // Access flags are replaced as a whole and their mask is not used. The usage flags below
        // are merged bit by bit.
        if (t == SC_ATTR_KEY_ACCESS_FLAGS)
            return k.setKeyAccessFlags(value) ? 0 : SC_E_NO_MEMORY;
        const std::uint32_t current = static_cast<std::uint32_t>(k.getKeyUsageFlags());
        // Bits outside the mask keep their present value. With current flags 0x06, value 0x01 and
        // mask 0x03, the result is 0x01 | 0x04 = 0x05.
        return k.setKeyUsageFlags((value & mask) | (current & ~mask)) == 1 ? 0 : SC_E_NO_MEMORY;
    }
    case SC_ATTR_KEY_NATIVE: {
        bool on = true;
        if (!a.GetBoolean(&on))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        k.native = on;
        // The value and its presence flag have to be set together: TypedAttribute ignores `native`
        // while wasNative is false.
        k.wasNative = true;
        return 0;
    }
    case SC_ATTR_KEY_REFERENCE: {
        // An empty value takes the reference out of the entry; -1 reads back as "none", because
        // getters treat any negative reference so.
        if (length == 0) {
            k.setKeyReference(-1);
            return 0;
        }
        // Big-endian bytes, at most what a reference holds.
        unsigned long long ref = 0;
        for (unsigned int i = 0; i < length; ++i) {
            // Checked before the shift, so that no step can pass 0x7FFFFFFF: 0x7FFFFF shifted with
            // a last byte of FF just reaches it. The bytes 80 00 00 00 are refused at the fourth,
            // when ref is 0x800000. Leading zeros do no harm, so 00 81 gives 129.
            if (ref > 0x7FFFFFull)
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            ref = (ref << 8) | data[i];
        }
        if (ref > 0x7FFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        return k.setKeyReference(static_cast<int>(ref)) ? 0 : SC_E_NO_MEMORY;
    }
    case SC_ATTR_KEY_START_DATE:
    case SC_ATTR_KEY_END_DATE: {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
        // The attribute must be stored in the form meant for dates, must yield a date, and that
        // date must exist in the calendar. The checks run in this order, so the last one sees
        // fields that GetDate has filled.
        if (a.GetStoreType() != SCPkcs15ObjectAttribute::GetStoreTypeForAttribute(t) ||
            !a.GetDate(&y, &mo, &d, &h, &mi, &s, &f) || !X509time::isTimeValid(y, mo, d, h, mi, s, true))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        const bool start = t == SC_ATTR_KEY_START_DATE;
        X509time& when = start ? k.startDate : k.endDate;
        when.build(y, mo, d, h, mi, s, 0, true);
        when.setExplicitTagsOff();
        // Both dates are optional GeneralizedTime fields, so the tag is what tells them apart in
        // the encoding: the start date has the universal tag, the end date the context tag [0],
        // 0x80. Since 0x80 says nothing about the kind of time, the type is set separately in the
        // next line.
        when.tag = start ? TAG_GENERAL_TIME : 0x80;
        when.setType(X509time::GENERALIZED_TIME);
        (start ? k.wasStartDate : k.wasEndDate) = true;
        return 0;
    }
    default:
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
}

}  // namespace

// The record's bytes have changed, so its old decoding must not be served again. The key object
// stays linked, since a change to the common part does not touch the key.
long SCPkcs15PublicKeyList::CommonChanged(ASNany& record)
{
    m_decoded.erase(&record);
    return SCPkcs15EncodedObjectList::CommonChanged(record);
}

// Changes a copy of the decoded entry and writes it back at the end through storeEntry, so an
// error on the way leaves the record as it was. Returns 0 if the record was rewritten and 1 if it
// needed no change: flags without a value, or a modulus or exponent that belongs to a key file.
long SCPkcs15PublicKeyList::SetTypedAttribute(ASNany& record, const SCPkcs15ObjectAttribute* attribute)
{
    const SCPkcs15AttributeType t = attribute->GetType();
    if (t == SC_ATTR_PUBKEY_TRUSTED)
        return SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
    const ASNPkcs15PublicKeyType* decoded = decodedOf(record);
    if (decoded == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    try {
        // The decoded entry belongs to the cache and is freed by storeEntry. The copy keeps the
        // edits out of the cache and outlives that call.
        ASNPkcs15PublicKeyType entry(static_cast<ASNPkcs15PublicKeyType::KeyType>(decoded->getKeyType()));
        entry = *decoded;
        const unsigned int length = attribute->GetLength();
        // The range starts at the iD here, although TypedAttribute answers the iD separately:
        // setting it is an ordinary change to the common key attributes.
        if (t >= SC_ATTR_KEY_ID && t <= 0x1FF) {
            ASNPkcs15CommonKeyAttributes* k = entry.getCommonKeyAttributesPtr();
            if (k == nullptr)
                return SC_E_PKCS15_UNSUPPORTED_OBJECT;
            const long c = setCommonKeyAttribute(*k, *attribute);
            // This also returns on 1, which skips the rewrite when there was nothing to change.
            if (c != 0)
                return c;
        } else if ((t >> 8) == 0x201) {
            ASNPkcs15CommonPublicKeyAttributes* c = entry.getCommonPublicKeyAttributesPtr();
            if (c == nullptr)
                return SC_E_PKCS15_UNSUPPORTED_OBJECT;
            // The four optional elements differ only in where they live. A pointer to the element
            // and one to its presence flag let them share the code that follows.
            ASNobject* element = nullptr;
            bool* was = nullptr;
            switch (t) {
            case SC_ATTR_PUBKEY_SUBJECT: element = &c->subjectName; was = &c->wasSubjectName; break;
            case SC_ATTR_PUBKEY_TRUSTED_USAGE: element = &c->trustedUsage; was = &c->wasTrustedUsage; break;
            case SC_ATTR_PUBKEY_VALUE: element = &c->keyValue; was = &c->wasKeyValue; break;
            case SC_ATTR_PUBKEY_EC_PARAMS: element = &c->domainParameters; was = &c->wasDomainParameters; break;
            default: return SC_E_PKCS15_UNSUPPORTED_ATTR;
            }
            *was = false;
            // A zero-length value removes the element, since its flag was just cleared. Otherwise
            // the flag is set again only once the new value has been decoded, so a flag never
            // vouches for an element that failed to decode.
            if (length != 0) {
                const long d = decodeAttribute(*element, *attribute);
                if (d != 0)
                    return d;
                *was = true;
            }
            // The subclass part is kept while it has a subject name or a trusted usage, and also
            // after any change to the key value or the EC parameters. Clearing the subject name of
            // an entry with no trusted usage therefore marks the part as absent.
            entry.setWasSubClassAttributes(c->wasSubjectName || c->wasTrustedUsage || t == SC_ATTR_PUBKEY_VALUE ||
                                           t == SC_ATTR_PUBKEY_EC_PARAMS);
        } else if ((t >> 8) == 0x10201) {
            ASNPkcs15PublicRSAKeyAttributes* rsa = entry.getKeyType() == 0 ? entry.getRsaKeyAttributesPtr() : nullptr;
            if (rsa == nullptr)
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            switch (t) {
            case SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH: {
                const unsigned char* p = attribute->GetData();
                unsigned long long bits = 0;
                for (unsigned int i = 0; i < length; ++i) {
                    // Checked before the shift, which keeps the length within the 32 bits that
                    // TypedAttribute can give back. The bytes 08 00 make 2048, and an empty value
                    // makes 0.
                    if (bits > 0xFFFFFFull)
                        return SC_E_PKCS15_INVALID_ATTR_VALUE;
                    bits = (bits << 8) | p[i];
                }
                rsa->modulusLength = bits;
                break;
            }
            case SC_ATTR_RSA_PUBKEY_KEY_INFO:
                return SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
            case SC_ATTR_RSA_PUBKEY_MODULUS:
            case SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT: {
                // The number lives in the key file, not in the entry. It goes to the key object
                // and the result 1 comes back, which skips storeEntry.
                if (hasKeyFile(*rsa))
                    return setKeyFileComponent(record, *attribute);
                // What remains here is an entry that neither holds a key nor names a file for one,
                // such as a new entry with its empty path. There is nowhere to put the number yet.
                if (rsa->value.getChosen() != &rsa->value.direct)
                    return SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
                ASNPkcs15RSAPublicKeyChoice& key = rsa->value.direct;
                // A single number can be set only in the raw form. A key held in another form is
                // turned into a raw one first, so that changing the modulus keeps the exponent and
                // the other way round.
                if (key.getChosen() != &key.raw) {
                    // The raw key from here on, with what the entry held.
                    const RSAPublicKey* held = key.getKey();
                    // `held` points into the choice that is about to be switched, so its value is
                    // copied out before setChosen. If no key was held, the raw key starts out
                    // empty.
                    RSAPublicKey copy;
                    if (held != nullptr)
                        copy = *held;
                    key.setChosen(&key.raw);
                    key.raw = copy;
                }
                const bool ok = t == SC_ATTR_RSA_PUBKEY_MODULUS
                                    ? key.raw.setModulus(attribute->GetData(), length)
                                    : key.raw.setPublicExponent(attribute->GetData(), length);
                if (!ok)
                    return SC_E_NO_MEMORY;
                break;
            }
            default:
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            }
        } else if ((t >> 8) == 0x40201) {
            return SC_E_PKCS15_INVALID_ATTR;
        } else {
            return entry.getKeyType() == 0 || entry.getKeyType() == 1 ? SC_E_PKCS15_INVALID_ATTR
                                                                      : SC_E_PKCS15_UNSUPPORTED_ATTR;
        }
        return storeEntry(record, entry);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Encodes the entry, reads it back as one element to separate the body from its header, and builds
// the record from its own tag and that body. `entry` must not be the cached decoding of this
// record: ForgetRecord frees that one, and `entry` is still used afterwards.
long SCPkcs15PublicKeyList::storeEntry(ASNany& record, const ASNPkcs15PublicKeyType& entry)
{
    // The changed entry replaces the record's contents; the record keeps its
    // place (and handle) in the list.
    MemFile out;
    if (entry.write(&out) < 1)
        return SC_E_NO_MEMORY;
    const long n = out.length();
    out.set_pos(0);
    ASNany fresh(TAG_ANY);
    if (fresh.read(&out, n, 0) != n)
        return SC_E_NO_MEMORY;
    // The record's tag is used, not the one just encoded, so it must be right before the call;
    // CreateNewObject sets it for that reason. Up to this line a failure leaves the record
    // untouched.
    if (record.build(record.tag, fresh.getMemory(), fresh.lenOfBody()) != 1)
        return SC_E_NO_MEMORY;
    // What was decoded from the old encoding goes; the entry's key object
    // (with a new key's creation parameters) stays linked, with the key
    // reference the entry now gives.
    auto linked = m_keyObjects.find(&record);
    // Fetched before ForgetRecord, which erases the link, and put back after it.
    SCPkcs15PathObjectInfo* key = linked != m_keyObjects.end() ? linked->second : nullptr;
    ForgetRecord(&record);
    if (key != nullptr) {
        m_keyObjects[&record] = key;
        const ASNPkcs15CommonKeyAttributes* k = entry.getCommonKeyAttributesPtr();
        const int ref = k != nullptr ? k->getKeyReference() : -1;
        // A reference fits the key object if it lies in 0 to 254. Anything else, such as -1 for
        // none or 300, is passed on as NO_KEY_REFERENCE, so that a reference removed from the
        // entry does not linger in the object.
        if (auto* keyObject = dynamic_cast<SCPkcs15KeyObject*>(key))
            keyObject->SetKeyReference(ref >= 0 && ref <= 254 ? static_cast<unsigned char>(ref)
                                                              : SCPkcs15KeyObject::NO_KEY_REFERENCE);
    }
    return 0;
}

// Returns 0 for the same key. Two paths decide alone, even if the iDs are equal; the iD is
// compared only if at least one side has no path.
long SCPkcs15PublicKeyList::IsSameObject(const ASNany* a, const ASNany* b) const
{
    if (a == nullptr || b == nullptr)
        return SC_E_PKCS15_DIFFERENT;
    const ASNPkcs15Path* pa = GetObjectValuePath(a);
    const ASNPkcs15Path* pb = GetObjectValuePath(b);
    if (pa != nullptr && pb != nullptr)
        return CompareASNPkcs15Paths(*pa, *pb) ? 0 : SC_E_PKCS15_DIFFERENT;
    // A key held in its entry has no path to name it (nor has the entry of
    // a key that moved into a new file, as it was on the card): the iD
    // names the key.
    SCPkcs15ObjectAttribute ia(SC_ATTR_KEY_ID), ib(SC_ATTR_KEY_ID);
    // An empty iD names nothing, so two entries without one count as different, not as a match.
    if (IdAttribute(*a, &ia) != 0 || IdAttribute(*b, &ib) != 0 || ia.GetLength() == 0 ||
        ia.GetLength() != ib.GetLength() || std::memcmp(ia.GetData(), ib.GetData(), ia.GetLength()) != 0)
        return SC_E_PKCS15_DIFFERENT;
    return 0;
}

// Returns 1, 0 or a negative error, so the result must not be used as a plain truth value. An
// entry without common flags counts as not private.
long SCPkcs15PublicKeyList::IsPrivateObject(void* handle)
{
    const ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
    return c != nullptr && c->wasFlags &&
                   (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE) != 0
               ? 1
               : 0;
}

// Picks the PIN under which writing is tested, or 0 for none. The user PIN of the application is
// used only when the list has no protecting authentication object; if that object exists but has
// no PIN reference, the answer is 0 and there is no fallback.
unsigned short SCPkcs15PublicKeyList::pinReferenceForWrites() const
{
    unsigned long long ref = 0;
    if (m_pProtectingAuthObject != nullptr) {
        if (m_pProtectingAuthObject->typeAttributes.wasPinReference)
            ref = GetPinReferenceFromPkcs15AuthObject(m_pProtectingAuthObject);
    } else if (m_pPkcs15App != nullptr) {
        ref = m_pPkcs15App->GetSecurityInfo().getUserPinRef();
    }
    // 0xFF and anything that does not fit a byte count as no reference. A usable one such as 0x81
    // is returned as 0xC081.
    if (ref == 0xFF || ref > 0xFF)
        ref = 0;
    return ref == 0 ? 0 : static_cast<unsigned short>(ref | 0xC000);
}

// Returns 1 for read-only, 0 for changeable, negative on error. Three sources are asked in turn:
// the flags in the entry, then this list's own file, then the key file. The first two can settle
// the answer before a key object has to be made.
long SCPkcs15PublicKeyList::IsReadOnlyObject(void* handle)
{
    const ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
    // If the entry has common flags, its modifiable bit settles the matter and access to the files
    // is not examined.
    if (c != nullptr && c->wasFlags)
        return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE) != 0 ? 0 : 1;
    if (m_pPkcs15App == nullptr)
        return SC_E_BAD_USAGE;
    const unsigned short ref = pinReferenceForWrites();
    if (IsWritable(ref, nullptr))
        return 0;
    // An RSA key in a file of its own can be changed where that file can.
    const ASNPkcs15PublicKeyType* e = decodedOf(*r);
    const ASNPkcs15PublicRSAKeyAttributes* rsa = e != nullptr && e->getKeyType() == ASNPkcs15PublicKeyType::RSA
                                                     ? e->getRsaKeyAttributesPtr()
                                                     : nullptr;
    if (rsa == nullptr || !hasKeyFile(*rsa))
        return 1;
    // Asking this question can add a key object to the list as a side effect. It is then reused by
    // later calls.
    const long made = CreateIndirectPublicRsaKeyObject(handle);
    if (made < 0)
        return made;
    SCPkcs15PublicRsaKeyObject* key = keyObjectOf(r);
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    return key->IsWritable(ref, nullptr) ? 0 : 1;
}

// ---- key files -------------------------------------------------------------------------------

SCPkcs15PublicRsaKeyObject* SCPkcs15PublicKeyList::keyObjectOf(const ASNany* record) const
{
    // The link is looked up in m_connectedObjects before it is used, because the object may have
    // left that list while its address remained in the map. The order matters: dynamic_cast on a
    // deleted object would be undefined. A linked EC key object gives null here.
    auto it = m_keyObjects.find(record);
    if (it == m_keyObjects.end() || m_connectedObjects.Find(it->second) == nullptr)
        return nullptr;
    return dynamic_cast<SCPkcs15PublicRsaKeyObject*>(it->second);
}

SCPkcs15PublicEcKeyObject* SCPkcs15PublicKeyList::ecKeyObjectOf(const ASNany* record) const
{
    // The same check as in keyObjectOf, with null for a linked RSA key object.
    auto it = m_keyObjects.find(record);
    if (it == m_keyObjects.end() || m_connectedObjects.Find(it->second) == nullptr)
        return nullptr;
    return dynamic_cast<SCPkcs15PublicEcKeyObject*>(it->second);
}

// Makes the key object for a record, links it and gives it the list's card, application, creation
// parameters and PIN object. A null path leaves the path for the caller to set. If a step after
// linking fails, the object stays linked and *out stays null, which ChangeObjectValuePath uses to
// find and remove it.
long SCPkcs15PublicKeyList::attachKeyObject(const ASNany* r, const ASNPkcs15PublicKeyType& e, const ASNPkcs15Path* path,
                                            SCPkcs15KeyObject** out)
{
    *out = nullptr;
    const bool ec = e.getKeyType() == ASNPkcs15PublicKeyType::EC;
    SCPkcs15KeyObject* key = nullptr;
    if (ec)
        key = new (std::nothrow) SCPkcs15PublicEcKeyObject(nullptr);
    else
        key = new (std::nothrow) SCPkcs15PublicRsaKeyObject(nullptr);
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    try {
        // Until it is in the list the object belongs to this method, which deletes it if it cannot
        // be added. After that the list has it, and the error returns below must not delete it.
        if (m_connectedObjects.AddTail(key) == nullptr) {
            delete key;
            return SC_E_NO_MEMORY;
        }
        m_keyObjects[r] = key;
        if (path != nullptr && !key->SetPath(path))
            return SC_E_NO_MEMORY;
        SCPath abs;
        // The key object's current path is the directory that holds this list's file, that is, the
        // absolute path without its last id: three ids give two. With no such path the list's own
        // current path is used.
        if (GetAbsolutePath(abs) && abs.GetLength() > 1) {
            if (!key->SetCurrentPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1)))
                return SC_E_NO_MEMORY;
        } else if (!key->SetCurrentPath(m_currentPath)) {
            return SC_E_NO_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    key->SetCard(m_pCard);
    key->SetPkcs15AppPointer(m_pPkcs15App);
    key->SetCreationParams(m_creationLifeStatus, m_creationAccessTemplate, m_creationSecurityInfo);
    const ASNPkcs15CommonKeyAttributes* k = e.getCommonKeyAttributesPtr();
    const int ref = k != nullptr ? k->getKeyReference() : -1;
    // A reference outside 0 to 254 is not passed on, and the new object keeps the one it was
    // constructed with.
    if (ref >= 0 && ref <= 254)
        key->SetKeyReference(static_cast<unsigned char>(ref));
    key->SetProtectingAuthObjectPointer(m_pProtectingAuthObject);
    // The key object is given the address of the record. That works because storeEntry rewrites a
    // record in place and does not replace it.
    if (ec)
        static_cast<SCPkcs15PublicEcKeyObject*>(key)->SetPublicKeyEntry(const_cast<ASNany*>(r));
    else
        static_cast<SCPkcs15PublicRsaKeyObject*>(key)->SetPublicKeyEntry(const_cast<ASNany*>(r));
    *out = key;
    return 0;
}

// Can be called repeatedly: a key object already linked is kept and the result is 0.
// SC_E_BAD_USAGE means that the entry names no RSA key file, which GetObjectValue relies on to
// tell "nothing to open" from a real failure.
long SCPkcs15PublicKeyList::CreateIndirectPublicRsaKeyObject(void* handle)
{
    const ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (keyObjectOf(r) != nullptr)
        return 0;
    const ASNPkcs15PublicKeyType* e = decodedOf(*r);
    const ASNPkcs15PublicRSAKeyAttributes* rsa = e != nullptr && e->getKeyType() == 0 ? e->getRsaKeyAttributesPtr()
                                                                                      : nullptr;
    if (rsa == nullptr || !hasKeyFile(*rsa))
        return SC_E_BAD_USAGE;
    SCPkcs15KeyObject* key = nullptr;
    return attachKeyObject(r, *e, &rsa->value.indirect, &key);
}

// The EC counterpart, with the same results: 0 for an object that already exists, SC_E_BAD_USAGE
// for an entry without an EC key file.
long SCPkcs15PublicKeyList::CreateIndirectPublicEcKeyObject(void* handle)
{
    const ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (ecKeyObjectOf(r) != nullptr)
        return 0;
    const ASNPkcs15PublicKeyType* e = decodedOf(*r);
    const ASNPkcs15PublicECKeyAttributes* ec =
        e != nullptr && e->getKeyType() == ASNPkcs15PublicKeyType::EC ? e->getEcKeyAttributesPtr() : nullptr;
    if (ec == nullptr || !hasKeyFile(*ec))
        return SC_E_BAD_USAGE;
    SCPkcs15KeyObject* key = nullptr;
    return attachKeyObject(r, *e, &ec->value.indirect, &key);
}

// Puts a new modulus or exponent into the key object of an entry whose key is in a file. Nothing
// is written to the card here; the object is marked as changed and its file is written later.
long SCPkcs15PublicKeyList::setKeyFileComponent(ASNany& record, const SCPkcs15ObjectAttribute& attribute)
{
    const long c = CreateIndirectPublicRsaKeyObject(&record);
    if (c < 0)
        return c;
    // Looked up again because the call above returns just a result code, and fetched through the
    // check that the object is still connected.
    SCPkcs15PublicRsaKeyObject* key = keyObjectOf(&record);
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    // The file is read first, so that the component not written survives;
    // a file still to be made has nothing to keep.
    if ((key->GetStateFlags() & STATE_READ_ATTEMPTED) == 0 || key->GetLastReadResult() == SC_E_ACCESS_DENIED) {
        const long read = key->ReadFromFile(true);
        if (read < 0 && read != SC_E_FILE_NOT_FOUND)
            return read;
    }
    // A reference, not a copy: the setters below change the value the key object itself holds.
    RSAPublicKey& value = key->GetKeyValue();
    const bool ok = attribute.GetType() == SC_ATTR_RSA_PUBKEY_MODULUS
                        ? value.setModulus(attribute.GetData(), attribute.GetLength())
                        : value.setPublicExponent(attribute.GetData(), attribute.GetLength());
    if (!ok)
        return SC_E_NO_MEMORY;
    // The key file is written with the list; the entry itself is unchanged.
    key->SetStateFlags(key->GetStateFlags() | STATE_CHANGED);
    // Tells SetTypedAttribute's caller that the record has not been rewritten, as opposed to 0
    // after storeEntry.
    return 1;
}

namespace {

// Where the search for a free file id begins when ChangeObjectValuePath is not given a path.
constexpr unsigned short kFirstPublicKeyFileId = 0x7000;

}  // namespace

// Bits 8 to 15 of objectType say whether a kind is given. If they are zero, no kind is checked and
// the new entry is an EC one. On any failure *out stays null.
long SCPkcs15PublicKeyList::CreateNewObject(void** out, unsigned int objectType)
{
    if (out == nullptr)
        return SC_E_BAD_PARAMS;
    *out = nullptr;
    bool rsa = false;
    if ((objectType & 0xFF00u) != 0) {
        const std::uint32_t kind = objectType & 0xFFFFFF00u;
        if (kind != SC_OBJ_PUBLIC_RSA_KEY && kind != SC_OBJ_PUBLIC_EC_KEY)
            return SC_E_PKCS15_UNSUPPORTED_TYPE;
        rsa = kind == SC_OBJ_PUBLIC_RSA_KEY;
    }
    void* handle = nullptr;
    const long c = SCPkcs15EncodedObjectList::CreateNewObject(&handle, objectType);
    if (c < 0)
        return c;
    ASNany* r = Lookup(handle);
    try {
        ASNPkcs15PublicKeyType entry(rsa ? ASNPkcs15PublicKeyType::RSA : ASNPkcs15PublicKeyType::EC);
        // Set before storeEntry, which builds the record from its existing tag. The tag is also
        // what tells the two kinds apart when the record is decoded again: 0x30 for RSA, 0xA0 for
        // EC.
        r->tag = rsa ? 0x30 : 0xA0;
        const long s = storeEntry(*r, entry);
        if (s < 0) {
            // The base class has already put the record into the list, so a half-made entry must
            // be taken out again before the error is returned.
            DeleteNewObject(handle);
            return s;
        }
    } catch (const std::bad_alloc&) {
        DeleteNewObject(handle);
        return SC_E_NO_MEMORY;
    }
    *out = handle;
    return 0;
}

// Points an entry at a key file, either the given path or, for null, a free one beside this list's
// file. An RSA key held in the entry moves to the key object. The entry is edited as a copy and
// stored near the end; the decoding `e` is freed by that store and must not be used after it.
long SCPkcs15PublicKeyList::ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path)
{
    ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15PublicKeyType* e = decodedOf(*r);
    if (e == nullptr || (e->getKeyType() != ASNPkcs15PublicKeyType::RSA && e->getKeyType() != ASNPkcs15PublicKeyType::EC))
        return SC_E_BAD_USAGE;
    const bool ec = e->getKeyType() == ASNPkcs15PublicKeyType::EC;
    try {
        ASNPkcs15PublicKeyType entry(ec ? ASNPkcs15PublicKeyType::EC : ASNPkcs15PublicKeyType::RSA);
        entry = *e;
        ASNPkcs15PublicRSAKeyAttributes* rsa = ec ? nullptr : entry.getRsaKeyAttributesPtr();
        ASNPkcs15PublicECKeyAttributes* ecAttributes = ec ? entry.getEcKeyAttributesPtr() : nullptr;
        if (rsa == nullptr && ecAttributes == nullptr)
            return SC_E_BAD_USAGE;
        // An EC key object writes no file: a point held in the entry would
        // be lost, so such an entry keeps its value.
        if (ec && ecAttributes->value.getChosen() != &ecAttributes->value.indirect)
            return SC_E_BAD_USAGE;
        // A key held in an RSA entry moves into its file.
        RSAPublicKey held;
        const RSAPublicKey* direct = rsa != nullptr ? directKey(*rsa) : nullptr;
        // An RSA key with an empty modulus counts as no key, so there is nothing to carry over to
        // the file.
        const bool hadKey = direct != nullptr && direct->modulus.getContentsLength() != 0;
        if (hadKey)
            held = *direct;
        auto it = m_keyObjects.find(r);
        // A key object that is already linked and still connected is reused, so what it holds is
        // not lost. `created` remembers which case applied, because dropNew may remove only an
        // object made in this call.
        SCPkcs15KeyObject* key = it != m_keyObjects.end() && m_connectedObjects.Find(it->second) != nullptr
                                     ? dynamic_cast<SCPkcs15KeyObject*>(it->second)
                                     : nullptr;
        bool created = false;
        if (key == nullptr) {
            const long a = attachKeyObject(r, *e, nullptr, &key);
            if (a < 0) {
                // attachKeyObject can fail after it has linked the object, and then reports none.
                // The object is taken from the map and deleted before the link is erased, because
                // the map has the only pointer to it here.
                if (key == nullptr && m_keyObjects.count(r) != 0)
                    m_connectedObjects.Delete(m_keyObjects[r]);
                m_keyObjects.erase(r);
                return a;
            }
            created = true;
        }
        // Undoes the key object on a failure below and passes the error through, so it can be used
        // directly in a return. An object that existed before the call is left in place.
        auto dropNew = [&](long error) {
            if (created) {
                m_keyObjects.erase(r);
                m_connectedObjects.Delete(key);
            }
            return error;
        };
        SCPath chosen;
        if (path != nullptr) {
            if (!key->SetPath(path))
                return dropNew(SC_E_NO_MEMORY);
        } else {
            SCPath abs;
            // The list's own path needs at least a directory and a file id; the new file is then
            // searched for in that directory.
            if (!GetAbsolutePath(abs) || abs.GetLength() < 2)
                return dropNew(SC_E_BAD_USAGE);
            const long f = key->FindUnusedIdAndSetPath(kFirstPublicKeyFileId, abs.GetIds(),
                                                       static_cast<unsigned short>(abs.GetLength() - 1));
            if (f < 0)
                return dropNew(f);
        }
        ASNPkcs15Path& value = ec ? ecAttributes->value.indirect : rsa->value.indirect;
        if (ec)
            ecAttributes->value.setChosen(&ecAttributes->value.indirect);
        else
            rsa->value.setChosen(&rsa->value.indirect);
        if (path != nullptr) {
            // A path from the caller is copied whole, with any index and length it has, whereas a
            // path chosen here has neither.
            if (value.copyObject(path, 0) != 1)
                return dropNew(SC_E_NO_MEMORY);
        } else {
            // The new file's path, with no index and no length.
            if (!key->GetAbsolutePath(chosen))
                return dropNew(SC_E_NO_MEMORY);
            value.clean();
            if (!value.setPath(chosen.GetIds(), chosen.GetLength()))
                return dropNew(SC_E_NO_MEMORY);
        }
        const long s = storeEntry(*r, entry);
        // storeEntry forgets what the list knew of the record, its key
        // object included; the key object stays the entry's.
        m_keyObjects[r] = key;
        if (s < 0)
            return dropNew(s);
        // Done after the entry is stored, so that a failed store does not leave the key both in
        // the entry and in a key object waiting to be written. The cast holds because hadKey is
        // true for RSA entries only.
        if (hadKey) {
            auto* rsaKey = static_cast<SCPkcs15PublicRsaKeyObject*>(key);
            rsaKey->GetKeyValue() = held;
            rsaKey->SetStateFlags(rsaKey->GetStateFlags() | STATE_CHANGED);
        }
        m_stateFlags |= STATE_CHANGED;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Shared first step of the two methods below: checks that the entry is of the wanted kind, then
// gives it a file at a free path. *out is set even if a later step fails. The record's address
// serves as its handle in the last call.
long SCPkcs15PublicKeyList::newIndirectEntry(void* handle, int kind, ASNany** out)
{
    *out = Lookup(handle);
    if (*out == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15PublicKeyType* e = decodedOf(**out);
    if (e == nullptr || e->getKeyType() != kind)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    return ChangeObjectValuePath(*out, nullptr);
}

long SCPkcs15PublicKeyList::CreateNewIndirectPublicRsaKeyObject(void* handle, SCFileLifeStatus lifeStatus,
                                                                unsigned long long creationCode,
                                                                const SCSecurityObjectInfo& securityInfo)
{
    ASNany* r = nullptr;
    const long c = newIndirectEntry(handle, ASNPkcs15PublicKeyType::RSA, &r);
    if (c < 0)
        return c;
    SCPkcs15PublicRsaKeyObject* key = keyObjectOf(r);
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    // Replaces the list's general creation parameters, which attachKeyObject had set, with those
    // for this particular file.
    key->SetCreationParams(lifeStatus, creationCode, securityInfo);
    key->SetKeyFormat(SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
    // The file does not exist yet: it is created when written, and reading
    // it before finds nothing to read.
    key->SetLastReadResult(0);
    key->SetStateFlags(key->GetStateFlags() | STATE_CHANGED | STATE_IN_STEP | STATE_READ_ATTEMPTED);
    m_stateFlags |= STATE_CHANGED;
    return 0;
}

long SCPkcs15PublicKeyList::CreateNewIndirectPublicEcKeyObject(void* handle, SCFileLifeStatus lifeStatus,
                                                               unsigned long long creationCode,
                                                               const SCSecurityObjectInfo& securityInfo)
{
    ASNany* r = nullptr;
    const long c = newIndirectEntry(handle, ASNPkcs15PublicKeyType::EC, &r);
    if (c < 0)
        return c;
    // Fetched after the path change, because only then is a key object certain to be linked to a
    // new entry.
    SCPkcs15PublicEcKeyObject* key = ecKeyObjectOf(r);
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    // The point comes from the card when the pair is generated there.
    key->SetCreationParams(lifeStatus, creationCode, securityInfo);
    // As for RSA, the file is marked as already read with result 0, so that nothing tries to read
    // it before it exists.
    key->SetLastReadResult(0);
    key->SetStateFlags(key->GetStateFlags() | STATE_CHANGED | STATE_IN_STEP | STATE_READ_ATTEMPTED);
    m_stateFlags |= STATE_CHANGED;
    return 0;
}

// Finds the key object of an entry and, if `create` is set, makes one where the entry names a key
// file. A result of 0 does not promise an object: *valueFile is null for a key held in the entry
// or for an entry with no file yet, so callers must test both.
long SCPkcs15PublicKeyList::GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create)
{
    if (valueFile != nullptr)
        *valueFile = nullptr;
    const ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15PathObjectInfo* key = keyObjectOf(r);
    if (key == nullptr)
        key = ecKeyObjectOf(r);
    if (key == nullptr && create) {
        const ASNPkcs15PublicKeyType* e = decodedOf(*r);
        // A record that cannot be decoded takes the RSA way, which answers SC_E_BAD_USAGE and so
        // ends as "no key file".
        const bool ec = e != nullptr && e->getKeyType() == ASNPkcs15PublicKeyType::EC;
        const long c = ec ? CreateIndirectPublicEcKeyObject(handle) : CreateIndirectPublicRsaKeyObject(handle);
        if (c == SC_E_BAD_USAGE)
            return 0;  // no key file to stand for
        if (c < 0)
            return c;
        key = ec ? static_cast<SCPkcs15PathObjectInfo*>(ecKeyObjectOf(r)) : keyObjectOf(r);
    }
    if (valueFile != nullptr)
        *valueFile = key;
    return 0;
}

// Goes through all records even after an error, so one bad key file does not keep the others from
// being updated. The first error is the one returned.
long SCPkcs15PublicKeyList::UpdateAllConnectedObjects()
{
    long first = 0;
    for (__ListPosition* p = m_records.GetHeadPosition(); p != nullptr;) {
        ASNany* r = RecordList<ASNany>::GetNext(p);
        SCPkcs15PathObjectInfo* value = nullptr;
        long g = GetObjectValue(r, &value, true);
        // EC key objects write no file, so they are passed over; entries without a key file have
        // no value and are skipped as well.
        if (g >= 0 && value != nullptr && dynamic_cast<SCPkcs15PublicEcKeyObject*>(value) == nullptr)
            g = value->UpdateFile(nullptr, 0, nullptr);
        if (g < 0 && first == 0)
            first = g;
    }
    return first;
}

long SCPkcs15PublicKeyList::readKeyFile(SCPkcs15PublicRsaKeyObject* key)
{
    // A refusal for want of a PIN is asked again; any other answer stands.
    long read = key->GetLastReadResult();
    // An earlier success or failure is returned again without going to the card.
    // SC_E_ACCESS_DENIED is the exception, since a PIN may have been presented in the meantime.
    if ((key->GetStateFlags() & STATE_READ_ATTEMPTED) == 0 || read == SC_E_ACCESS_DENIED)
        read = key->ReadFromFile(true);
    return read;
}

// Gives the complete RSA key, from the entry or from its key file. *out is cleared only when both
// numbers are at hand, so most errors leave it as it was; a failure while copying can leave it
// partly filled.
long SCPkcs15PublicKeyList::GetPublicRsaKeyValue(void* handle, RSAPublicKey* out)
{
    ZIRIZ_ASSERT(out != nullptr);
    const ASNany* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15PublicKeyType* e = decodedOf(*r);
    if (e == nullptr || e->getKeyType() != ASNPkcs15PublicKeyType::RSA)
        return SC_E_PKCS15_UNSUPPORTED_TYPE;
    const ASNPkcs15PublicRSAKeyAttributes* rsa = e->getRsaKeyAttributesPtr();
    if (rsa == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_TYPE;
    try {
        const RSAPublicKey* value = directKey(*rsa);
        if (hasKeyFile(*rsa)) {
            const long c = CreateIndirectPublicRsaKeyObject(handle);
            if (c < 0)
                return c;
            SCPkcs15PublicRsaKeyObject* key = keyObjectOf(r);
            if (key == nullptr)
                return SC_E_NO_MEMORY;
            const long read = readKeyFile(key);
            if (read < 0)
                return read;
            if (key->IsNative()) {
                // A native key shows its public part only where the card
                // says it can.
                if (m_pCard == nullptr)
                    return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
                SCCardInfo_t info;
                const long i = m_pCard->GetCardInfo(&info);
                if (i < 0)
                    return i;
                if ((SCPkcs15KeyObject::GetRsaCaps(info) & 0x00008000u) == 0)
                    return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
            }
            // Points into the key object, so the value is copied to *out below and the pointer is
            // not kept.
            value = &key->GetKeyValue();
        }
        // A key with one of its numbers missing is of no use to the caller and is reported in the
        // same way as a key that cannot be read out.
        if (value == nullptr || value->modulus.getContentsLength() == 0 ||
            value->publicExponent.getContentsLength() == 0)
            return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
        out->clean();
        if (!out->setModulus(value->modulus) || !out->setPublicExponent(value->publicExponent))
            return SC_E_NO_MEMORY;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Steps in for the attributes whose answer lies in an RSA key file and leaves everything else to
// the base class. The generic ids are translated first, so 0xFF000015 reaches the key file just as
// the modulus id does.
long SCPkcs15PublicKeyList::GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    const ASNany* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    long own = GetObjectSpecificAttributeType(attribute->GetType());
    if (own < 0)
        return own;
    const SCPkcs15AttributeType t = static_cast<SCPkcs15AttributeType>(own);
    const ASNPkcs15PublicKeyType* e = decodedOf(*r);
    const ASNPkcs15PublicRSAKeyAttributes* rsa = e != nullptr && e->getKeyType() == 0 ? e->getRsaKeyAttributesPtr()
                                                                                      : nullptr;
    const ASNPkcs15CommonKeyAttributes* k = e != nullptr ? e->getCommonKeyAttributesPtr() : nullptr;
    const bool keyFile = rsa != nullptr && hasKeyFile(*rsa);
    // Access flags come from the key file only when the entry states none; flags in the entry take
    // precedence and spare the card a read.
    const bool fromKey = t == SC_ATTR_RSA_PUBKEY_MODULUS || t == SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT ||
                         t == SC_ATTR_PUBKEY_PUBLIC_KEY_HASH ||
                         (t == SC_ATTR_KEY_ACCESS_FLAGS && k != nullptr && !k->wasAccessFlags);
    if (!keyFile || !fromKey)
        return SCPkcs15EncodedObjectList::GetObjectAttribute(handle, attribute);
    const long c = CreateIndirectPublicRsaKeyObject(handle);
    if (c < 0)
        return c;
    SCPkcs15PublicRsaKeyObject* key = keyObjectOf(r);
    if (key == nullptr)
        return SC_E_NO_MEMORY;
    const long read = readKeyFile(key);
    if (read < 0) {
        // Empties the attribute, so that a caller who overlooks the error does not take an earlier
        // value for the answer.
        attribute->SetBinary(nullptr, 0);
        return read;
    }
    try {
        // 18 is 16 + 2, so a local key has the bit of kExtractable as well as one more.
        if (t == SC_ATTR_KEY_ACCESS_FLAGS)
            return answer(attribute->SetFlags(key->IsLocal() ? 18u : kExtractable, 0xFFFFFFFFu));
        const RSAPublicKey& pub = key->GetKeyValue();
        if (t == SC_ATTR_PUBKEY_PUBLIC_KEY_HASH) {
            const auto* m = reinterpret_cast<const unsigned char*>(pub.modulus.getMemory());
            long n = pub.modulus.getContentsLength();
            // Leading zeros are dropped as in TypedAttribute, so a key has the same hash whether
            // it is in its entry or in a file.
            while (n > 0 && *m == 0) {
                ++m;
                --n;
            }
            // Without a modulus there is nothing to identify. Hashing zero bytes would give the
            // same digest for every such key.
            if (n == 0)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            std::unique_ptr<LvHash> sha1(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
            if (!sha1)
                return SC_E_NO_MEMORY;
            sha1->process(m, static_cast<unsigned int>(n));
            unsigned char digest[20];
            sha1->getHash(20, digest);
            return answer(attribute->SetBinary(digest, 20));
        }
        const ASNinteger& v = t == SC_ATTR_RSA_PUBKEY_MODULUS ? pub.modulus : pub.publicExponent;
        // The file was read but lacks this number, for example because only the other one has been
        // set so far.
        if (v.getContentsLength() == 0)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return answer(setBig(attribute, v));
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}
