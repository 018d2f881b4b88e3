#include "scpkcs15seckeylist.h"

#include <new>

#include "MemFile.h"
#include "scpkcs15app.h"

// ---- the key file -----------------------------------------------------------------------

SCPkcs15SecretKeyObject::SCPkcs15SecretKeyObject(SCCard* card)
    : SCPkcs15PathObjectInfo(card), m_value(0x04), m_valuePresent(false), m_keyLength(0), m_entry(nullptr)
{
}

SCPkcs15SecretKeyObject::~SCPkcs15SecretKeyObject() { m_value.clean(); }

long SCPkcs15SecretKeyObject::ReadObjects(GenericFile* file, unsigned int size)
{
    m_value.clean();
    const long r = ReadAsnObject(&m_value, file, size);
    if (r < 0)
        m_value.clean();
    return r;
}

// The octet string's memory is zeroed before it is freed.
void SCPkcs15SecretKeyObject::ClearObjects() { m_value.clean(); }

long SCPkcs15SecretKeyObject::WriteObjects(GenericFile* file) const { return WriteAsnObject(&m_value, file); }

void SCPkcs15SecretKeyObject::Clean(bool full)
{
    m_value.clean();
    m_valuePresent = false;
    m_keyLength = 0;
    m_entry = nullptr;
    SCPkcs15PathObjectInfo::Clean(full);
}

// ---- the list ---------------------------------------------------------------------------

namespace {

const std::uint32_t kSecretKeyClass = 0x30100;

bool isFileMissing(long r)
{
    return r == SC_E_FILE_NOT_FOUND || r == SC_E_NOT_FILE || r == SC_E_FILE_STATUS_UNKNOWN ||
           r == SC_E_INVALID_FILE_TYPE || r == SC_E_INVALID_FILE_OFFSET;
}

// The generic ids this list serves; 0 for any other generic id.
SCPkcs15AttributeType resolve(SCPkcs15AttributeType t)
{
    if ((t >> 16) != 0xFF00)
        return t;
    if (t == SC_ATTR_ANY_VALUE)
        return SC_ATTR_SECRET_VALUE;
    if (t == SC_ATTR_ANY_VALUE_LENGTH)
        return SC_ATTR_SECRET_VALUE_LENGTH;
    return 0;
}

}  // namespace

SCPkcs15SecretKeyList::SCPkcs15SecretKeyList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15SecretKeyRecord>(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0x30)
{
}

// The value objects are owned by the base's list; the decoded parts go here.
SCPkcs15SecretKeyList::~SCPkcs15SecretKeyList() = default;

long SCPkcs15SecretKeyList::TypeOf(const SCPkcs15SecretKeyRecord&) const { return SC_OBJ_SECRET_KEY; }

void SCPkcs15SecretKeyList::Forget()
{
    m_bodies.clear();
    m_values.clear();
}

void SCPkcs15SecretKeyList::ForgetRecord(const SCPkcs15SecretKeyRecord* record)
{
    m_bodies.erase(record);
    m_values.erase(record);
}

namespace {

// The parts of an entry's chosen secret-key object that this list reads and
// changes: that of the key-object member, the keyAttr of otherKey [14], or
// the [15] object.
struct KeyParts {
    ASNPkcs15CommonObjectAttributes* common = nullptr;
    ASNPkcs15CommonKeyAttributes* key = nullptr;
    ASNPkcs15CommonSecretKeyAttributes* secret = nullptr;
    bool* secretPresent = nullptr;
    ASNPkcs15ObjectValue<ASNoctstr>* value = nullptr;
};

template <class T>
KeyParts partsOfObject(ASNPkcs15SecretKeyObject<T>& o)
{
    KeyParts p;
    p.common = &o.commonObjectAttributes;
    p.key = &o.classAttributes;
    p.secret = &o.subClassAttributes;
    p.secretPresent = &o.wasSubClassAttributes;
    p.value = &o.typeAttributes.value;
    return p;
}

// False when no member is chosen.
bool partsOf(const SCPkcs15SecretKeyRecord& record, KeyParts& out)
{
    auto& r = const_cast<SCPkcs15SecretKeyRecord&>(record);
    const ASNobject* chosen = r.getChosen();
    if (chosen == &r.keyObject)
        out = partsOfObject(r.keyObject);
    else if (chosen == &r.otherKey)
        out = partsOfObject(r.otherKey.keyAttr);
    else if (chosen == &r.genericKey)
        out = partsOfObject(r.genericKey);
    else
        return false;
    return true;
}

// keyLen of the entry in bits, 0 when absent.
unsigned long long keyLenOf(const KeyParts& p)
{
    return *p.secretPresent && p.secret->wasKeyLen ? static_cast<unsigned long long>(p.secret->keyLen) : 0;
}

}  // namespace

// The entry holds its members decoded and encodes them when written, so a
// change needs no re-encoding; only an entry with nothing chosen fails.
long SCPkcs15SecretKeyList::encode(SCPkcs15SecretKeyRecord& record)
{
    KeyParts p;
    return partsOf(record, p) ? 0 : SC_E_PKCS15_UNSUPPORTED_OBJECT;
}

const ASNPkcs15CommonObjectAttributes* SCPkcs15SecretKeyList::CommonOf(const SCPkcs15SecretKeyRecord& record) const
{
    KeyParts p;
    return partsOf(record, p) ? p.common : nullptr;
}

long SCPkcs15SecretKeyList::CommonChanged(SCPkcs15SecretKeyRecord& record) { return encode(record); }

const ASNPkcs15Path* SCPkcs15SecretKeyList::GetObjectValuePath(const SCPkcs15SecretKeyRecord* record) const
{
    if (record == nullptr)
        return nullptr;
    KeyParts p;
    if (!partsOf(*record, p))
        return nullptr;
    const ASNPkcs15ObjectValue<ASNoctstr>& v = *p.value;
    return v.getChosen() == &v.indirect ? &v.indirect : nullptr;
}

long SCPkcs15SecretKeyList::IsSameObject(const SCPkcs15SecretKeyRecord* a, const SCPkcs15SecretKeyRecord* b) const
{
    if (a == nullptr || b == nullptr)
        return SC_E_PKCS15_DIFFERENT;
    const ASNPkcs15Path* pa = GetObjectValuePath(a);
    const ASNPkcs15Path* pb = GetObjectValuePath(b);
    if ((pa == nullptr) != (pb == nullptr) || (pa != nullptr && !CompareASNPkcs15Paths(*pa, *pb)))
        return SC_E_PKCS15_DIFFERENT;
    KeyParts pa2, pb2;
    const int ra = partsOf(*a, pa2) ? pa2.key->getKeyReference() : -1;
    const int rb = partsOf(*b, pb2) ? pb2.key->getKeyReference() : -1;
    return ra == rb ? 0 : SC_E_PKCS15_DIFFERENT;
}

SCPkcs15SecretKeyObject* SCPkcs15SecretKeyList::valueObjectOf(const SCPkcs15SecretKeyRecord& record) const
{
    auto it = m_values.find(&record);
    if (it == m_values.end() || m_connectedObjects.Find(it->second) == nullptr)
        return nullptr;
    return it->second;
}

long SCPkcs15SecretKeyList::CreateIndirectSecretKeyObject(void* handle)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (valueObjectOf(*r) != nullptr)
        return 0;
    const ASNPkcs15Path* path = GetObjectValuePath(r);
    if (path == nullptr)
        return SC_E_BAD_USAGE;
    auto* value = new (std::nothrow) SCPkcs15SecretKeyObject(nullptr);
    if (value == nullptr)
        return SC_E_NO_MEMORY;
    try {
        if (m_connectedObjects.AddTail(value) == nullptr) {
            delete value;
            return SC_E_NO_MEMORY;
        }
        // A path without identifiers is set later (ChangeObjectValuePath).
        if (path->path.getContentsLength() != 0 && !value->SetPath(path)) {
            m_connectedObjects.Delete(value);
            return SC_E_INVALID_DATA_FORMAT;
        }
        SCPath abs;
        if (GetAbsolutePath(abs) && abs.GetLength() > 1)
            value->SetCurrentPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1));
        else
            value->SetCurrentPath(m_currentPath);
        value->SetCard(m_pCard);
        value->SetPkcs15AppPointer(m_pPkcs15App);
        value->SetCreationParams(SC_FLS_ACTIVATED, SCPkcs15PathObjectInfo::kNoCreationTemplate,
                                 m_creationSecurityInfo);
        value->SetEntry(r);
        SCPkcs15AuthObject* protecting = m_pProtectingAuthObject;
        if (m_pPkcs15App != nullptr) {
            SCPkcs15AuthObject* found = nullptr;
            const long f = m_pPkcs15App->FindProtectingAuthObject(r, &found, false);
            if (f == SC_E_NO_MEMORY) {
                m_connectedObjects.Delete(value);
                return f;
            }
            if (f == 0 && found != nullptr)
                protecting = found;
        }
        value->SetProtectingAuthObjectPointer(protecting);
        m_values[r] = value;
    } catch (const std::bad_alloc&) {
        m_connectedObjects.Delete(value);
        return SC_E_NO_MEMORY;
    }
    return 0;
}

long SCPkcs15SecretKeyList::GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create)
{
    if (valueFile != nullptr)
        *valueFile = nullptr;
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (GetObjectValuePath(r) == nullptr)
        return 0;
    SCPkcs15SecretKeyObject* value = valueObjectOf(*r);
    if (value == nullptr && create) {
        const long c = CreateIndirectSecretKeyObject(r);
        if (c < 0)
            return c;
        value = valueObjectOf(*r);
    }
    if (valueFile != nullptr)
        *valueFile = value;
    return 0;
}

long SCPkcs15SecretKeyList::valueAttribute(SCPkcs15SecretKeyRecord& record, SCPkcs15ObjectAttribute* attribute)
{
    if (GetObjectValuePath(&record) == nullptr)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    const long c = CreateIndirectSecretKeyObject(&record);
    if (c < 0)
        return c;
    SCPkcs15SecretKeyObject* value = valueObjectOf(record);
    const long rr =
        (value->GetStateFlags() & STATE_IN_STEP) != 0 ? value->GetLastReadResult() : value->ReadFromFile(false);
    const SCPkcs15AttributeType t = attribute->GetType();
    if (isFileMissing(rr))
        return attribute->SetData(t, nullptr, 0) ? 0 : SC_E_NO_MEMORY;
    if (rr < 0)
        return rr;
    switch (t) {
    case SC_ATTR_SECRET_VALUE:
        // The bytes of a key file are never handed out.
        return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
    case SC_ATTR_SECRET_VALUE_LENGTH:
        if (value->GetKeyLength() == 0 || value->GetKeyLength() > 0xFFFFFFFFull)
            return SC_E_PKCS15_ATTR_UNEXTRACTABLE;
        return attribute->SetInteger(static_cast<std::uint32_t>(value->GetKeyLength())) ? 0 : SC_E_NO_MEMORY;
    case SC_ATTR_OBJECT_TYPE: {
        const long type = value->GetFileType();
        std::uint32_t code = 0x00030100;
        if (type == 202) {
            code = 0x0F030100;
        } else if (type == 201) {
            std::uint64_t bits = 0;
            KeyParts p;
            try {
                if (partsOf(record, p))
                    bits = keyLenOf(p);
            } catch (const std::exception&) {
                bits = 0;
            }
            if (bits == 0)
                bits = value->GetKeyLength();
            code = bits == 64 ? 0x03030100 : bits == 128 ? 0x04030100 : bits == 192 ? 0x05030100 : 0x00030100;
        }
        return attribute->SetInteger(code) ? 0 : SC_E_NO_MEMORY;
    }
    default: {  // access flags
        const long type = value->GetFileType();
        const std::uint32_t extractable = ASNPkcs15CommonKeyAttributes::ACCESS_EXTRACTABLE;
        if (type == 2)
            return attribute->SetFlags(extractable, 0xFFFFFFFFu) ? 0 : SC_E_NO_MEMORY;
        if (type == 201 || type == 202)
            return attribute->SetFlags(0xB, 0xFFFFFFFFu) ? 0 : SC_E_NO_MEMORY;
        return attribute->SetData(t, nullptr, 0) ? 0 : SC_E_NO_MEMORY;
    }
    }
}

long SCPkcs15SecretKeyList::GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const SCPkcs15AttributeType t = resolve(attribute->GetType());
    if (t == 0)
        return SC_E_PKCS15_INVALID_ATTR;
    if (t != attribute->GetType()) {
        SCPkcs15ObjectAttribute value(t);
        const long g = GetObjectAttribute(handle, &value);
        if (g != 0)
            return g;
        return attribute->CopyDataFrom(value) ? 0 : SC_E_NO_MEMORY;
    }
    if (t == SC_ATTR_OBJECT_TYPE) {
        const int kind = r->getChosenIndex();
        if (kind >= 0 && kind <= 15)
            return attribute->SetInteger((static_cast<std::uint32_t>(kind) << 24) | kSecretKeyClass) ? 0
                                                                                                     : SC_E_NO_MEMORY;
        return valueAttribute(*r, attribute);
    }
    if (t < 0x100)
        return t <= SC_ATTR_USER_CONSENT && t != 0
                   ? SCPkcs15ObjectList<SCPkcs15SecretKeyRecord>::GetObjectAttribute(handle, attribute)
                   : SC_E_PKCS15_INVALID_ATTR;
    KeyParts parts;
    const KeyParts* b = partsOf(*r, parts) ? &parts : nullptr;
    if (t == SC_ATTR_KEY_ACCESS_FLAGS && b != nullptr && !b->key->wasAccessFlags)
        return valueAttribute(*r, attribute);
    if (t == SC_ATTR_SECRET_VALUE) {
        if (b == nullptr)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        const ASNPkcs15ObjectValue<ASNoctstr>& v = *b->value;
        if (v.getChosen() == &v.direct)
            return attribute->SetData(t, reinterpret_cast<const unsigned char*>(v.direct.getMemory()),
                                      static_cast<unsigned int>(v.direct.getContentsLength()))
                       ? 0
                       : SC_E_NO_MEMORY;
        return valueAttribute(*r, attribute);
    }
    if (t == SC_ATTR_SECRET_VALUE_LENGTH) {
        if (b == nullptr)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        unsigned long long bits = 0;
        try {
            bits = keyLenOf(*b);
        } catch (const std::exception&) {
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        }
        if (bits > 0xFFFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        if (bits != 0)
            return attribute->SetInteger(static_cast<std::uint32_t>(bits)) ? 0 : SC_E_NO_MEMORY;
        return valueAttribute(*r, attribute);
    }
    return TypedAttribute(*r, attribute);
}

long SCPkcs15SecretKeyList::TypedAttribute(const SCPkcs15SecretKeyRecord& record,
                                           SCPkcs15ObjectAttribute* attribute) const
{
    const SCPkcs15AttributeType t = attribute->GetType();
    if ((t >> 8) == 0x301)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    if ((t >> 8) != 0x1 || t > SC_ATTR_KEY_END_DATE)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    KeyParts b;
    if (!partsOf(record, b))
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const ASNPkcs15CommonKeyAttributes& k = *b.key;
    bool ok;
    try {
        switch (t) {
        case SC_ATTR_KEY_ID:
            ok = attribute->SetBinary(reinterpret_cast<const unsigned char*>(k.iD.getMemory()),
                                      static_cast<unsigned int>(k.iD.getContentsLength()));
            break;
        case SC_ATTR_KEY_USAGE:
            ok = attribute->SetFlags(static_cast<std::uint32_t>(k.getKeyUsageFlags()), 0xFFFFFFFFu);
            break;
        case SC_ATTR_KEY_NATIVE:
            ok = attribute->SetBoolean(!k.wasNative || static_cast<int>(k.native) != 0);
            break;
        case SC_ATTR_KEY_ACCESS_FLAGS:
            if (!k.wasAccessFlags)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetFlags(static_cast<std::uint32_t>(k.getKeyAccessFlags()), 0xFFFFFFFFu);
            break;
        case SC_ATTR_KEY_REFERENCE: {
            const int ref = k.getKeyReference();
            if (ref < 0)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetInteger(static_cast<std::uint32_t>(ref));
            break;
        }
        default:
            // Validity dates are not served by this list yet.
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        }
    } catch (const std::exception&) {
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    }
    return ok ? 0 : SC_E_NO_MEMORY;
}

long SCPkcs15SecretKeyList::SetObjectAttribute(const SCPkcs15ObjectAttribute* attribute, void* handle)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (attribute == nullptr)
        return SC_E_BAD_PARAMS;
    const SCPkcs15AttributeType t = resolve(attribute->GetType());
    if (t == 0)
        return SC_E_PKCS15_INVALID_ATTR;
    if (t != attribute->GetType()) {
        SCPkcs15ObjectAttribute mapped(t);
        if (!mapped.CopyDataFrom(*attribute))
            return SC_E_NO_MEMORY;
        return SetObjectAttribute(&mapped, handle);
    }
    if (t < 0x100 && (t == 0 || t > SC_ATTR_USER_CONSENT))
        return SC_E_PKCS15_INVALID_ATTR;
    if (t >= 0x100 && !(t >= SC_ATTR_KEY_ID && t <= SC_ATTR_KEY_REFERENCE) && t != SC_ATTR_SECRET_VALUE &&
        t != SC_ATTR_SECRET_VALUE_LENGTH)
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    KeyParts parts;
    if (!partsOf(*r, parts))
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    return SCPkcs15ObjectList<SCPkcs15SecretKeyRecord>::SetObjectAttribute(attribute, handle);
}

long SCPkcs15SecretKeyList::SetTypedAttribute(SCPkcs15SecretKeyRecord& record, const SCPkcs15ObjectAttribute* attribute)
{
    KeyParts b;
    if (!partsOf(record, b))
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    ASNPkcs15CommonKeyAttributes& k = *b.key;
    const SCPkcs15AttributeType t = attribute->GetType();
    const unsigned char* data = attribute->GetData();
    const unsigned int length = attribute->GetLength();
    long result;
    switch (t) {
    case SC_ATTR_SECRET_VALUE: {
        // A key's bytes are never written through its entry.
        const ASNPkcs15ObjectValue<ASNoctstr>& v = *b.value;
        return v.getChosen() == &v.direct || v.getChosen() == &v.indirect ? SC_E_PKCS15_UNSUPPORTED_ATTR
                                                                          : SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
    }
    case SC_ATTR_SECRET_VALUE_LENGTH: {
        // A non-negative big-endian integer.
        unsigned long long bits = 0;
        for (unsigned int i = 0; i < length; ++i) {
            if (bits > 0xFFFFFFFFFFFFFFull)
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            bits = (bits << 8) | data[i];
        }
        if (bits > 0x7FFFFFFFFFFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        b.secret->keyLen = static_cast<long long>(bits);
        b.secret->wasKeyLen = true;
        *b.secretPresent = true;
        result = 0;
        break;
    }
    case SC_ATTR_KEY_ID:
        k.iD.clean();
        result = length == 0 || k.iD.build(reinterpret_cast<const char*>(data), length) == 1 ? 0 : SC_E_NO_MEMORY;
        break;
    case SC_ATTR_KEY_USAGE:
    case SC_ATTR_KEY_ACCESS_FLAGS: {
        std::uint32_t value = 0, mask = 0;
        if (!attribute->GetFlags(&value, &mask))
            return 1;
        if (t == SC_ATTR_KEY_ACCESS_FLAGS) {
            result = k.setKeyAccessFlags(value) ? 0 : SC_E_NO_MEMORY;
        } else {
            const std::uint32_t current = static_cast<std::uint32_t>(k.getKeyUsageFlags());
            result = k.setKeyUsageFlags((value & mask) | (current & ~mask)) == 1 ? 0 : SC_E_NO_MEMORY;
        }
        break;
    }
    case SC_ATTR_KEY_NATIVE: {
        bool on = true;
        if (!attribute->GetBoolean(&on))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        k.native = on;
        k.wasNative = true;
        result = 0;
        break;
    }
    case SC_ATTR_KEY_REFERENCE: {
        if (length == 0) {
            k.setKeyReference(-1);
            result = 0;
            break;
        }
        unsigned long long ref = 0;
        for (unsigned int i = 0; i < length; ++i) {
            if (ref > 0x7FFFFFull)
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            ref = (ref << 8) | data[i];
        }
        if (ref > 0x7FFFFFFFull)
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        result = k.setKeyReference(static_cast<int>(ref)) ? 0 : SC_E_NO_MEMORY;
        break;
    }
    default:
        return SC_E_PKCS15_UNSUPPORTED_ATTR;
    }
    if (result != 0)
        return result;
    return encode(record);
}

long SCPkcs15SecretKeyList::IsPrivateObject(void* handle)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
    if (c != nullptr && c->wasFlags)
        return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE) != 0 ? 1 : 0;
    if (!IsReadable(0))
        return 1;
    if (GetObjectValuePath(r) == nullptr)
        return 0;
    SCPkcs15PathObjectInfo* value = nullptr;
    const long g = GetObjectValue(r, &value, true);
    if (g < 0)
        return g;
    if (value == nullptr || value->IsCryptoAvailable(0))
        return 0;
    return value->IsReadable(0) ? 0 : 1;
}

unsigned short SCPkcs15SecretKeyList::pinReferenceForWrites() const
{
    unsigned long long ref = 0;
    if (m_pProtectingAuthObject != nullptr) {
        if (m_pProtectingAuthObject->typeAttributes.wasPinReference)
            ref = GetPinReferenceFromPkcs15AuthObject(m_pProtectingAuthObject);
    } else if (m_pPkcs15App != nullptr) {
        ref = m_pPkcs15App->GetSecurityInfo().getUserPinRef();
    }
    if (ref == 0xFF || ref > 0xFF)
        ref = 0;
    return ref == 0 ? 0 : static_cast<unsigned short>(ref | 0xC000);
}

long SCPkcs15SecretKeyList::IsReadOnlyObject(void* handle)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    // Without flags the card's access conditions answer, which needs the
    // application the list belongs to.
    if (m_pPkcs15App == nullptr)
        return SC_E_BAD_USAGE;
    const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
    if (c != nullptr && c->wasFlags)
        return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE) != 0 ? 0 : 1;
    const unsigned short ref = pinReferenceForWrites();
    if (!IsWritable(ref, nullptr))
        return 1;
    if (GetObjectValuePath(r) == nullptr)
        return 0;
    SCPkcs15PathObjectInfo* value = nullptr;
    const long g = GetObjectValue(r, &value, true);
    if (g < 0)
        return g;
    return value != nullptr && !value->IsWritable(ref, nullptr) ? 1 : 0;
}

long SCPkcs15SecretKeyList::CreateNewObject(void** out, unsigned int objectType)
{
    if (out != nullptr)
        *out = nullptr;
    int kind;
    if (objectType == 0)
        kind = 0;
    else if ((objectType & 0xFFFFFFu) == kSecretKeyClass && (objectType >> 24) <= 15)
        kind = static_cast<int>(objectType >> 24);
    else
        return SC_E_PKCS15_UNSUPPORTED_TYPE;
    if (out == nullptr)
        return SC_E_BAD_PARAMS;
    const long rr = (m_stateFlags & STATE_IN_STEP) != 0 ? m_lastReadResult : ReadFromFile(false);
    if (rr < 0 && rr != SC_E_FILE_NOT_FOUND)
        return rr;
    std::unique_ptr<SCPkcs15SecretKeyRecord> record(NewRecord());
    if (record == nullptr)
        return SC_E_NO_MEMORY;
    try {
        record->setChosenIndex(kind);
        // An indirect value whose path is set when the key gets its file.
        ASNPkcs15ObjectValue<ASNoctstr>* v = record->getObjectValuePtr();
        if (v == nullptr)
            return SC_E_NO_MEMORY;
        v->clean();
        if (!v->indirect.setPath(nullptr, 0))
            return SC_E_NO_MEMORY;
        SCPkcs15SecretKeyRecord* raw = record.get();
        if (m_records.AddTail(raw) == nullptr)
            return SC_E_NO_MEMORY;
        record.release();
        *out = raw;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return 0;
}

long SCPkcs15SecretKeyList::ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr || GetObjectValuePath(r) == nullptr)
        return SC_E_BAD_USAGE;
    SCPkcs15SecretKeyObject* value = valueObjectOf(*r);
    if (value == nullptr)
        return SC_E_BAD_USAGE;
    KeyParts parts;
    if (!partsOf(*r, parts))
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    ASNPkcs15Path& p = parts.value->indirect;
    try {
        if (path != nullptr) {
            if (p.copyObject(path, 0) != 1)
                return SC_E_NO_MEMORY;
            if (!value->SetPath(&p))
                return SC_E_INVALID_DATA_FORMAT;
            return encode(*r);
        }
        SCPath abs;
        if (!GetAbsolutePath(abs) || abs.GetLength() < 2)
            return SC_E_BAD_USAGE;
        const long f =
            value->FindUnusedIdAndSetPath(0x7000, abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1));
        if (f < 0)
            return f;
        SCPath chosen;
        if (!value->GetAbsolutePath(chosen))
            return SC_E_NO_MEMORY;
        p.clean();
        if (!p.setPath(chosen.GetIds(), chosen.GetLength()))
            return SC_E_NO_MEMORY;
        return encode(*r);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15SecretKeyList::CreateNewIndirectSecretKeyObject(void* handle, SCFileLifeStatus lifeStatus,
                                                             unsigned long long creationCode,
                                                             const SCSecurityObjectInfo& securityInfo)
{
    SCPkcs15SecretKeyRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    KeyParts b;
    if (!partsOf(*r, b))
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    ASNPkcs15ObjectValue<ASNoctstr>& v = *b.value;
    if (v.getChosen() != &v.indirect) {
        v.clean();
        if (!v.indirect.setPath(nullptr, 0))
            return SC_E_NO_MEMORY;
        const long e = encode(*r);
        if (e < 0)
            return e;
    }
    long c = CreateIndirectSecretKeyObject(r);
    if (c < 0)
        return c;
    c = ChangeObjectValuePath(r, nullptr);
    if (c < 0)
        return c;
    SCPkcs15SecretKeyObject* value = valueObjectOf(*r);
    value->SetCreationParams(lifeStatus, creationCode, securityInfo);
    value->SetStateFlags(value->GetStateFlags() | STATE_CHANGED | STATE_IN_STEP);
    m_stateFlags |= STATE_CHANGED;
    return 0;
}
