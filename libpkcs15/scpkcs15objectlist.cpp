#include "scpkcs15objectlist.h"

#include "MemFile.h"
#include "asnpkcs15commoncertificateattributes.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "scpkcs15certificatelist.h"
#include "scpkcs15dataobjectlist.h"

SCPkcs15PrivateKeyList::SCPkcs15PrivateKeyList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15PrivateKeyRecord>(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30)
{
}

long SCPkcs15PrivateKeyList::TypeOf(const SCPkcs15PrivateKeyRecord& record) const
{
    switch (record.getKeyType()) {
    case ASNPkcs15PrivateKeyType::RSA: return SC_OBJ_PRIVATE_RSA_KEY;
    case ASNPkcs15PrivateKeyType::EC: return SC_OBJ_PRIVATE_EC_KEY;
    case ASNPkcs15PrivateKeyType::DH: return SC_OBJ_PRIVATE_DH_KEY;
    case ASNPkcs15PrivateKeyType::DSA: return SC_OBJ_PRIVATE_DSA_KEY;
    case ASNPkcs15PrivateKeyType::KEA: return SC_OBJ_PRIVATE_KEA_KEY;
    default: return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
}

const ASNPkcs15CommonObjectAttributes* SCPkcs15PrivateKeyList::CommonOf(const SCPkcs15PrivateKeyRecord& record) const
{
    return record.getCommonObjectAttributesPtr();
}

long SCPkcs15PrivateKeyList::IsPrivateObject(void* handle)
{
    const SCPkcs15PrivateKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes* c = r->getCommonObjectAttributesPtr();
    if (c == nullptr || !c->wasFlags)
        return 1;
    return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE) != 0 ? 1 : 0;
}

long SCPkcs15PrivateKeyList::TypedAttribute(const SCPkcs15PrivateKeyRecord& record,
                                            SCPkcs15ObjectAttribute* attribute) const
{
    const ASNPkcs15CommonKeyAttributes* k = record.getCommonKeyAttributesPtr();
    if (k == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const SCPkcs15AttributeType t = attribute->GetType();
    bool ok;
    try {
        switch (t) {
        case SC_ATTR_KEY_ID:
            ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(k->iD.getMemory()),
                                      static_cast<unsigned int>(k->iD.getContentsLength()));
            break;
        case SC_ATTR_KEY_USAGE:
            ok = attribute->SetFlags(static_cast<std::uint32_t>(k->getKeyUsageFlags()), 0xFFFFFFFFu);
            break;
        case SC_ATTR_KEY_NATIVE:
            // DEFAULT TRUE.
            ok = attribute->SetBoolean(!k->wasNative || static_cast<int>(k->native) != 0);
            break;
        case SC_ATTR_KEY_ACCESS_FLAGS:
            // Without the element the card key would answer; it is not asked here.
            if (!k->wasAccessFlags)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetFlags(static_cast<std::uint32_t>(k->getKeyAccessFlags()), 0xFFFFFFFFu);
            break;
        case SC_ATTR_KEY_REFERENCE: {
            const int ref = record.getKeyReference();
            if (ref < 0)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetInteger(static_cast<std::uint32_t>(ref));
            break;
        }
        case SC_ATTR_PRKEY_SUBJECT:
        case SC_ATTR_PRKEY_KEY_IDENTIFIERS: {
            const ASNPkcs15CommonPrivateKeyAttributes* p = record.getCommonPrivateKeyAttributesPtr();
            if (p == nullptr || !record.wasSubClassAttributes())
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            if (t == SC_ATTR_PRKEY_SUBJECT) {
                if (p->wasSubjectName())
                    ok = attribute->SetAsnDer(p->subjectName);
                else if (p->wasRawSubject)
                    ok = attribute->SetAsnDer(p->rawSubject);
                else
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
            } else {
                if (!p->wasKeyIdentifiers())
                    return SC_E_PKCS15_ATTR_NOT_FOUND;
                ok = attribute->SetAsnDer(p->keyIdentifiers);
            }
            break;
        }
        case SC_ATTR_PRKEY_LENGTH: {
            const std::uint64_t bits = record.getKeyLength();
            if (bits == 0 || bits > 0xFFFFFFFFull)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetInteger(static_cast<std::uint32_t>(bits));
            break;
        }
        case SC_ATTR_RSA_PRKEY_MODULUS_LENGTH: {
            const ASNPkcs15PrivateRSAKeyAttributes* rsa = record.getRsaKeyAttributesPtr();
            if (rsa == nullptr)
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            const unsigned long long n = static_cast<unsigned long long>(rsa->modulusLength);
            if (n > 0xFFFFFFFFull)
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            ok = attribute->SetInteger(static_cast<std::uint32_t>(n));
            break;
        }
        default:
            if (t >= 0x108 && t <= 0x1FF)
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            // What needs the key on the card (its value, public key, the
            // key-value readers' answers) is not found here.
            if ((t >> 8) == 0x101 || (t >> 16) == 0x101 || (t >> 16) == 0x201 || t == 0x106 || t == 0x107)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            return SC_E_PKCS15_UNSUPPORTED_ATTR;
        }
    } catch (const std::exception&) {
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    return ok ? 0 : SC_E_NO_MEMORY;
}

long SCPkcs15PrivateKeyList::SetTypedAttribute(SCPkcs15PrivateKeyRecord& record,
                                               const SCPkcs15ObjectAttribute* attribute)
{
    ASNPkcs15CommonKeyAttributes* k = record.getCommonKeyAttributesPtr();
    if (k == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const SCPkcs15AttributeType t = attribute->GetType();
    const unsigned char* data = attribute->GetData();
    const unsigned int length = attribute->GetLength();
    switch (t) {
    case SC_ATTR_KEY_ID:
        k->iD.clean();
        return length == 0 || k->iD.build(reinterpret_cast<const char*>(data), length) == 1 ? 0 : SC_E_NO_MEMORY;
    case SC_ATTR_KEY_USAGE:
    case SC_ATTR_KEY_ACCESS_FLAGS: {
        std::uint32_t value = 0, mask = 0;
        // Without a flags value nothing changes.
        if (!attribute->GetFlags(&value, &mask))
            return 1;
        if (t == SC_ATTR_KEY_ACCESS_FLAGS)
            return k->setKeyAccessFlags(value) ? 0 : SC_E_NO_MEMORY;
        const std::uint32_t current = static_cast<std::uint32_t>(k->getKeyUsageFlags());
        return k->setKeyUsageFlags((value & mask) | (current & ~mask)) == 1 ? 0 : SC_E_NO_MEMORY;
    }
    case SC_ATTR_KEY_NATIVE: {
        bool on = true;
        if (!attribute->GetBoolean(&on))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        k->native = on;
        k->wasNative = true;
        return 0;
    }
    case SC_ATTR_KEY_REFERENCE: {
        if (length == 0) {
            k->setKeyReference(-1);
            return 0;
        }
        // Big-endian bytes, at most what a reference holds.
        unsigned long long ref = 0;
        for (unsigned int i = 0; i < length; ++i) {
            if (ref > 0x7FFFFFull)
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            ref = (ref << 8) | data[i];
        }
        if (ref > 0x7FFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        return record.setKeyReference(static_cast<int>(ref)) ? 0 : SC_E_NO_MEMORY;
    }
    case SC_ATTR_KEY_START_DATE:
    case SC_ATTR_KEY_END_DATE: {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
        if (attribute->GetStoreType() != SCPkcs15ObjectAttribute::GetStoreTypeForAttribute(t) ||
            !attribute->GetDate(&y, &mo, &d, &h, &mi, &s, &f) ||
            !X509time::isTimeValid(y, mo, d, h, mi, s, true))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        const bool start = t == SC_ATTR_KEY_START_DATE;
        X509time& when = start ? k->startDate : k->endDate;
        when.build(y, mo, d, h, mi, s, 0, true);
        when.setExplicitTagsOff();
        when.tag = start ? TAG_GENERAL_TIME : 0x80;
        when.setType(X509time::GENERALIZED_TIME);
        (start ? k->wasStartDate : k->wasEndDate) = true;
        return 0;
    }
    case SC_ATTR_RSA_PRKEY_MODULUS_LENGTH:
    case SC_ATTR_RSA_PRKEY_KEY_INFO:
        return SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
    default:
        if (t >= 0x100 && t <= 0x1FF)
            return SC_E_PKCS15_UNSUPPORTED_ATTR;
        if ((t >> 8) == 0x101)
            return setPrivateKeyAttribute(record, *attribute);
        // The type attributes come from the key itself.
        return record.getKeyType() == ASNPkcs15PrivateKeyType::RSA ? SC_E_PKCS15_ATTRIBUTE_READ_ONLY
                                                                   : SC_E_PKCS15_KEY_UNSUPPORTED;
    }
}

namespace {

// Decodes the whole of `a`'s data into `o`.
bool decodeAttribute(ASNobject& o, const SCPkcs15ObjectAttribute& a)
{
    try {
        MemFile in(const_cast<char*>(reinterpret_cast<const char*>(a.GetData())), static_cast<long>(a.GetLength()), 0,
                   0);
        return o.read(&in, static_cast<long>(a.GetLength()), 0) == static_cast<long>(a.GetLength());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

long SCPkcs15PrivateKeyList::setPrivateKeyAttribute(SCPkcs15PrivateKeyRecord& record,
                                                    const SCPkcs15ObjectAttribute& attribute)
{
    ASNPkcs15CommonPrivateKeyAttributes* p = record.getCommonPrivateKeyAttributesPtr();
    if (p == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const SCPkcs15AttributeType t = attribute.GetType();
    const unsigned int length = attribute.GetLength();
    ASNPkcs15KeyIdentifiers& ids = p->keyIdentifiers;
    try {
        switch (t) {
        case SC_ATTR_PRKEY_SUBJECT: {
            p->setWasSubjectName(false);
            p->wasRawSubject = false;
            if (length != 0) {
                DistinguishedName name;
                if (!decodeAttribute(name, attribute))
                    return SC_E_PKCS15_INVALID_ATTR_VALUE;
                p->subjectName.clean();
                if (p->subjectName.copyObject(&name, 0) != 1)
                    return SC_E_NO_MEMORY;
                p->setWasSubjectName(true);
            }
            break;
        }
        case SC_ATTR_PRKEY_KEY_IDENTIFIERS: {
            p->setWasKeyIdentifiers(false);
            if (length != 0) {
                ASNPkcs15KeyIdentifiers fresh;
                if (!decodeAttribute(fresh, attribute))
                    return SC_E_PKCS15_INVALID_ATTR_VALUE;
                ids = fresh;
                p->setWasKeyIdentifiers(true);
            }
            break;
        }
        case SC_ATTR_PRKEY_PUBLIC_KEY_HASH:
        case SC_ATTR_PRKEY_PUBLIC_KEY_DER: {
            const bool hash = t == SC_ATTR_PRKEY_PUBLIC_KEY_HASH;
            const ASNPkcs15KeyIdentifier::IdType type =
                hash ? ASNPkcs15KeyIdentifier::subjectKeyHash : ASNPkcs15KeyIdentifier::publicKeyValue;
            if (length == 0) {
                while (ids.DeleteKeyIdentifier(type, false)) {
                }
                if (ids.GetCount() == 0)
                    p->setWasKeyIdentifiers(false);
                break;
            }
            // The public key in the form of the key's kind: RSAPublicKey,
            // an EC point, or the public value of the DSA family.
            std::unique_ptr<ASNobject> value;
            if (!hash) {
                switch (record.getKeyType()) {
                case ASNPkcs15PrivateKeyType::RSA: value.reset(new RSAPublicKey); break;
                case ASNPkcs15PrivateKeyType::EC: value.reset(new ASNoctstr(0x04)); break;
                default: value.reset(new ASNinteger); break;
                }
                if (!decodeAttribute(*value, attribute))
                    return SC_E_PKCS15_INVALID_ATTR_VALUE;
            }
            ASNPkcs15KeyIdentifier* existing = ids.FindKeyIdentifier(type);
            int b;
            if (existing != nullptr)
                b = hash ? existing->build(type, attribute.GetData(), length) : existing->build(type, *value);
            else
                b = hash ? ids.AddKeyIdentifier(type, attribute.GetData(), length) : ids.AddKeyIdentifier(type, *value);
            if (b != 1)
                return SC_E_NO_MEMORY;
            p->setWasKeyIdentifiers(true);
            break;
        }
        default:
            return SC_E_PKCS15_UNSUPPORTED_ATTR;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    record.setWasSubClassAttributes(p->wasKeyIdentifiers() || p->wasSubjectName() || p->wasRawSubject);
    return 0;
}

const ASNPkcs15Path* SCPkcs15PrivateKeyList::GetObjectValuePath(const SCPkcs15PrivateKeyRecord* record) const
{
    return record == nullptr ? nullptr : record->getObjectValuePath();
}

long SCPkcs15PrivateKeyList::IsSameObject(const SCPkcs15PrivateKeyRecord* a, const SCPkcs15PrivateKeyRecord* b) const
{
    if (a == nullptr || b == nullptr)
        return SC_E_PKCS15_DIFFERENT;
    const ASNPkcs15Path* pa = GetObjectValuePath(a);
    const ASNPkcs15Path* pb = GetObjectValuePath(b);
    if ((pa == nullptr) != (pb == nullptr) || (pa != nullptr && !CompareASNPkcs15Paths(*pa, *pb)))
        return SC_E_PKCS15_DIFFERENT;
    return a->getKeyReference() == b->getKeyReference() ? 0 : SC_E_PKCS15_DIFFERENT;
}

namespace {

// Records of a CHOICE of SEQUENCE and [n] alternatives: constructed always.
unsigned char baseTag(const ASNany& r) { return static_cast<unsigned char>(r.tag | 0x20); }

}  // namespace

const ASNPkcs15CommonObjectAttributes* SCPkcs15EncodedObjectList::CommonOf(const ASNany& record) const
{
    auto it = m_common.find(&record);
    if (it != m_common.end())
        return it->second.get();
    std::unique_ptr<ASNPkcs15CommonObjectAttributes> common;
    try {
        const long n = record.lenOfBody();
        if (record.getMemory() != nullptr && n > 0) {
            MemFile in(const_cast<char*>(record.getMemory()), n, 0, 0);
            common.reset(new ASNPkcs15CommonObjectAttributes(0x30));
            if (common->read(&in, n, 0) < 1)
                common.reset();
        }
        const ASNPkcs15CommonObjectAttributes* result = common.get();
        m_common[&record] = std::move(common);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

ASNPkcs15CommonObjectAttributes* SCPkcs15EncodedObjectList::MutableCommonOf(ASNany& record)
{
    const ASNPkcs15CommonObjectAttributes* c = CommonOf(record);
    if (c != nullptr)
        return const_cast<ASNPkcs15CommonObjectAttributes*>(c);
    // Only a record without elements (a new one) starts new attributes.
    if (record.lenOfBody() != 0)
        return nullptr;
    std::unique_ptr<ASNPkcs15CommonObjectAttributes> fresh(new ASNPkcs15CommonObjectAttributes(0x30));
    ASNPkcs15CommonObjectAttributes* result = fresh.get();
    m_common[&record] = std::move(fresh);
    return result;
}

long SCPkcs15EncodedObjectList::CommonChanged(ASNany& record)
{
    auto it = m_common.find(&record);
    if (it == m_common.end() || it->second == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const char* body = record.getMemory();
    const long n = record.lenOfBody();
    long first = 0;
    if (body != nullptr && n > 0) {
        MemFile in(const_cast<char*>(body), n, 0, 0);
        ASNany element(TAG_ANY);
        first = element.read(&in, n, 0);
        if (first < 1)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
    MemFile out;
    if (it->second->write(&out) < 1)
        return SC_E_NO_MEMORY;
    if (n > first && out.write(static_cast<std::uint64_t>(n - first), body + first) != 0)
        return SC_E_NO_MEMORY;
    const unsigned char tag = record.tag;
    if (record.build(tag, reinterpret_cast<const char*>(out[0]), static_cast<long>(out.length())) != 1)
        return SC_E_NO_MEMORY;
    m_class.erase(&record);
    m_valuePath.erase(&record);
    return 0;
}

const ASNPkcs15Path* SCPkcs15EncodedObjectList::GetObjectValuePath(const ASNany* record) const
{
    if (record == nullptr)
        return nullptr;
    auto it = m_valuePath.find(record);
    if (it != m_valuePath.end())
        return it->second.get();
    std::unique_ptr<ASNPkcs15Path> path;
    try {
        // The type attributes [1] follow the common and class attributes.
        const long n = record->lenOfBody();
        if (record->getMemory() != nullptr && n > 0) {
            MemFile in(const_cast<char*>(record->getMemory()), n, 0, 0);
            long left = n;
            ASNany e(TAG_ANY);
            bool found = false;
            // At most the four elements of a record.
            for (int i = 0; i < 4 && left > 0 && !found; ++i) {
                const long a = e.read(&in, left, 0);
                if (a < 1)
                    break;
                left -= a;
                found = (e.tag | 0x20) == 0xA1;
            }
            // Down to the value: each level's first element.
            int depth = ValueDepth();
            ASNany inner(TAG_ANY);
            const ASNany* at = &e;
            while (found && depth-- > 0) {
                const long m = at->lenOfBody();
                if (at->getMemory() == nullptr || m < 2) {
                    found = false;
                    break;
                }
                MemFile sub(const_cast<char*>(at->getMemory()), m, 0, 0);
                ASNany next(TAG_ANY);
                if (next.read(&sub, m, 0) < 1) {
                    found = false;
                    break;
                }
                inner = next;
                at = &inner;
            }
            if (found && inner.tag == 0x30) {
                path.reset(new ASNPkcs15Path(0x30));
                if (path->readAny(&inner) != 1)
                    path.reset();
            }
        }
        const ASNPkcs15Path* result = path.get();
        m_valuePath[record] = std::move(path);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}


long SCPkcs15PublicKeyList::TypeOf(const ASNany& record) const
{
    switch (baseTag(record)) {
    case 0x30: return SC_OBJ_PUBLIC_RSA_KEY;
    case 0xA0: return SC_OBJ_PUBLIC_EC_KEY;
    case 0xA1: return SC_OBJ_PUBLIC_DH_KEY;
    case 0xA2: return SC_OBJ_PUBLIC_DSA_KEY;
    default: return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
}

SCPkcs15AuthObjectList::SCPkcs15AuthObjectList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15AuthObject>(card, RECORDLIST_TAGGED, 0x30)
{
}

long SCPkcs15AuthObjectList::IsPrivateObject(void* handle)
{
    return Lookup(handle) == nullptr ? SC_E_PKCS15_INVALID_HANDLE : 0;
}

long SCPkcs15AuthObjectList::IsSameObject(const SCPkcs15AuthObject* a, const SCPkcs15AuthObject* b) const
{
    if (a == nullptr || b == nullptr)
        return SC_E_PKCS15_DIFFERENT;
    const ASNoctstr& ia = a->classAttributes.authId;
    const ASNoctstr& ib = b->classAttributes.authId;
    if (ia.getContentsLength() == 0)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    return ia == ib ? 0 : SC_E_PKCS15_DIFFERENT;
}

long SCPkcs15AuthObjectList::TypeOf(const SCPkcs15AuthObject&) const { return SC_OBJ_PIN; }

const ASNPkcs15CommonObjectAttributes* SCPkcs15AuthObjectList::CommonOf(const SCPkcs15AuthObject& record) const
{
    return &record.commonObjectAttributes;
}

long SCPkcs15AuthObjectList::TypedAttribute(const SCPkcs15AuthObject& record,
                                            SCPkcs15ObjectAttribute* attribute) const
{
    bool ok;
    switch (attribute->GetType()) {
    case SC_ATTR_AUTH_OBJECT_ID: {
        const ASNoctstr& id = record.classAttributes.authId;
        if (id.getContentsLength() == 0)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetData(reinterpret_cast<const unsigned char*>(id.getMemory()),
                                static_cast<unsigned int>(id.getContentsLength()));
        break;
    }
    case SC_ATTR_PIN_FLAGS:
        ok = attribute->SetFlags(static_cast<std::uint32_t>(record.typeAttributes.pinFlags.getBitFlags()),
                                 0xFFFFFFFFu);
        break;
    case SC_ATTR_PIN_REFERENCE: {
        // An absent reference is the default, 0.
        const unsigned long long ref = record.typeAttributes.wasPinReference
                                           ? SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(&record)
                                           : 0;
        if (ref > 0xFFFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        ok = attribute->SetInteger(static_cast<std::uint32_t>(ref));
        break;
    }
    case SC_ATTR_PIN_TYPE:
    case SC_ATTR_PIN_MIN_LENGTH:
    case SC_ATTR_PIN_STORED_LENGTH:
    case SC_ATTR_PIN_MAX_LENGTH: {
        const ASNPkcs15PinAttributes& p = record.typeAttributes;
        const SCPkcs15AttributeType t = attribute->GetType();
        if (t == SC_ATTR_PIN_MAX_LENGTH && !p.wasMaxLength)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        const ASNinteger& v = t == SC_ATTR_PIN_TYPE         ? static_cast<const ASNinteger&>(p.pinType)
                              : t == SC_ATTR_PIN_MIN_LENGTH ? p.minLength
                              : t == SC_ATTR_PIN_STORED_LENGTH ? p.storedLength
                                                               : p.maxLength;
        unsigned long long n;
        try {
            n = static_cast<unsigned long long>(v);
        } catch (const std::exception&) {
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        }
        if (n > 0xFFFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        ok = attribute->SetInteger(static_cast<std::uint32_t>(n));
        break;
    }
    case SC_ATTR_PIN_PAD_CHAR: {
        const ASNPkcs15PinAttributes& p = record.typeAttributes;
        if (!p.wasPadChar)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(p.padChar.getMemory()),
                                  static_cast<unsigned int>(p.padChar.getContentsLength()));
        break;
    }
    case SC_ATTR_PIN_PATH: {
        const ASNPkcs15PinAttributes& p = record.typeAttributes;
        if (!p.wasPath)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(p.path.path.getMemory()),
                                  static_cast<unsigned int>(p.path.path.getContentsLength()));
        break;
    }
    default: {
        // Generic and unknown common ids are not this list's; PIN ids above
        // the path and other ids are not served.
        const SCPkcs15AttributeType t = attribute->GetType();
        return ((t >> 8) & 0xFF) == 0 ? SC_E_PKCS15_INVALID_ATTR : SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
    }
    return ok ? 0 : SC_E_NO_MEMORY;
}

long SCPkcs15AuthObjectList::IsReadOnlyObject(void* handle)
{
    return Lookup(handle) == nullptr ? SC_E_PKCS15_INVALID_HANDLE : 1;
}

SCPkcs15PathObjectInfo* NewDirectoryFileOfKind(unsigned char kind, SCCard* card)
{
    switch (kind) {
    case 0xA0: return new (std::nothrow) SCPkcs15PrivateKeyList(card);
    case 0xA1: return new (std::nothrow) SCPkcs15PublicKeyList(card, false);
    case 0xA2: return new (std::nothrow) SCPkcs15PublicKeyList(card, true);
    case 0xA3: return new (std::nothrow) SCPkcs15SecretKeyList(card);
    case 0xA4:
    case 0xA6: return new (std::nothrow) SCPkcs15CertificateList(card, false);
    case 0xA5: return new (std::nothrow) SCPkcs15CertificateList(card, true);
    case 0xA7: return new (std::nothrow) SCPkcs15DataObjectList(card);
    case 0xA8: return new (std::nothrow) SCPkcs15AuthObjectList(card);
    default: return nullptr;
    }
}

// ---- any-object types and the attributes of encoded records --------------------------------

SCPkcs15AttributeType MapAnyAttributeForObjectType(SCPkcs15AttributeType any, std::uint32_t objectType)
{
    const unsigned int objectClass = (objectType >> 8) & 0xFF;
    const unsigned int keyClass = (objectType >> 16) & 0xFF;
    const unsigned int kind = (objectType >> 24) & 0xFF;
    struct Row {
        SCPkcs15AttributeType any;
        SCPkcs15AttributeType privateKey, publicKey, secretKey, certificate, data;
    };
    static const Row rows[] = {
        {SC_ATTR_ANY_ID, SC_ATTR_KEY_ID, SC_ATTR_KEY_ID, SC_ATTR_KEY_ID, SC_ATTR_CERT_ID, 0},
        {SC_ATTR_ANY_VALUE, SC_ATTR_PRKEY_VALUE, SC_ATTR_PUBKEY_VALUE, SC_ATTR_SECRET_VALUE, SC_ATTR_X509_VALUE,
         SC_ATTR_DATA_VALUE},
        {SC_ATTR_ANY_VALUE_LENGTH, SC_ATTR_PRKEY_LENGTH, SC_ATTR_PUBKEY_LENGTH, SC_ATTR_SECRET_VALUE_LENGTH, 0, 0},
        {SC_ATTR_ANY_TRUSTED_USAGE, 0, SC_ATTR_PUBKEY_TRUSTED_USAGE, 0, SC_ATTR_CERT_TRUSTED_USAGE, 0},
        {SC_ATTR_ANY_TRUSTED, 0, SC_ATTR_PUBKEY_TRUSTED, 0, SC_ATTR_CERT_IMPLICIT_TRUST, 0},
        {SC_ATTR_ANY_SUBJECT, SC_ATTR_PRKEY_SUBJECT, SC_ATTR_PUBKEY_SUBJECT, 0, SC_ATTR_X509_SUBJECT, 0},
        {SC_ATTR_ANY_PUBLIC_KEY_HASH, SC_ATTR_PRKEY_PUBLIC_KEY_HASH, SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, 0,
         SC_ATTR_CERT_PUBLIC_KEY_HASH, 0},
        {SC_ATTR_ANY_PUBLIC_KEY, SC_ATTR_PRKEY_PUBLIC_KEY, 0, 0, SC_ATTR_CERT_PUBLIC_KEY, 0},
        {SC_ATTR_ANY_EC_PARAMS, SC_ATTR_PRKEY_EC_PARAMS, SC_ATTR_PUBKEY_EC_PARAMS, 0, 0, 0},
        {SC_ATTR_ANY_FLAGS, SC_ATTR_PRKEY_FLAGS, SC_ATTR_PUBKEY_FLAGS, 0, 0, 0},
    };
    for (const Row& r : rows) {
        if (r.any != any)
            continue;
        if (objectClass == 0x01)
            return keyClass == 0x01 ? r.privateKey : keyClass == 0x02 ? r.publicKey : keyClass == 0x03 ? r.secretKey : 0;
        if (objectClass == 0x02)
            return r.certificate;
        if (objectClass == 0x06)
            return r.data;
        return 0;
    }
    // The key parts: RSA modulus and exponent, DSA domain, by key kind.
    if (objectClass == 0x01 && (keyClass == 0x01 || keyClass == 0x02)) {
        const bool priv = keyClass == 0x01;
        if (kind == 0x01 && any == SC_ATTR_ANY_MODULUS)
            return priv ? SC_ATTR_RSA_PRKEY_MODULUS : SC_ATTR_RSA_PUBKEY_MODULUS;
        if (kind == 0x01 && any == SC_ATTR_ANY_PUBLIC_EXPONENT)
            return priv ? SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT : SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT;
        if (kind == 0x02 && any == SC_ATTR_ANY_PRIME)
            return priv ? SC_ATTR_DSA_PRKEY_PRIME : SC_ATTR_DSA_PUBKEY_PRIME;
        if (kind == 0x02 && any == SC_ATTR_ANY_SUBPRIME)
            return priv ? SC_ATTR_DSA_PRKEY_SUBPRIME : SC_ATTR_DSA_PUBKEY_SUBPRIME;
        if (kind == 0x02 && any == SC_ATTR_ANY_BASE)
            return priv ? SC_ATTR_DSA_PRKEY_BASE : SC_ATTR_DSA_PUBKEY_BASE;
    }
    return 0;
}

const ASNany* SCPkcs15EncodedObjectList::ClassElementOf(const ASNany& record) const
{
    auto it = m_class.find(&record);
    if (it != m_class.end())
        return it->second.get();
    std::unique_ptr<ASNany> element;
    try {
        const long n = record.lenOfBody();
        if (record.getMemory() != nullptr && n > 0) {
            MemFile in(const_cast<char*>(record.getMemory()), n, 0, 0);
            ASNany first(TAG_ANY);
            const long a = first.read(&in, n, 0);
            element.reset(new ASNany(TAG_ANY));
            if (a < 1 || element->read(&in, n - a, 0) < 1 || element->tag != 0x30)
                element.reset();
        }
        const ASNany* result = element.get();
        m_class[&record] = std::move(element);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

long SCPkcs15EncodedObjectList::IdAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const
{
    const ASNany* c = ClassElementOf(record);
    if (c == nullptr || c->getMemory() == nullptr || c->lenOfBody() < 2)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    // The iD is the class attributes' first element, an OCTET STRING.
    try {
        MemFile in(const_cast<char*>(c->getMemory()), c->lenOfBody(), 0, 0);
        ASNoctstr id(0x04);
        if (id.read(&in, c->lenOfBody(), 0) < 1 || id.tag != 0x04)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return attribute->SetBinary(reinterpret_cast<const unsigned char*>(id.getMemory()),
                                    static_cast<unsigned int>(id.getContentsLength()))
                   ? 0
                   : SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_NO_MEMORY;
    }
}

