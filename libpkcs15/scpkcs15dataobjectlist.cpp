#include "scpkcs15dataobjectlist.h"

#include "scpkcs15app.h"

#include <new>

// ---- the data file ----------------------------------------------------------------------

long SCPkcs15BinaryDataObject::ReadObjects(GenericFile* file, unsigned int size)
{
    m_data.free_mem();
    if (size == 0)
        return 0;
    try {
        std::vector<unsigned char> bytes(size);
        std::uint64_t got = 0;
        if (file->read(size, bytes.data(), &got) != 0 || got != size)
            return SC_E_NO_MEMORY;
        if (m_data.write(size, bytes.data()) != 0)
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return static_cast<long>(size);
}

void SCPkcs15BinaryDataObject::ClearObjects() { m_data.free_mem(); }

long SCPkcs15BinaryDataObject::WriteObjects(GenericFile* file) const
{
    const unsigned int n = Size();
    if (n == 0)
        return 0;
    return file->write(n, Data()) == 0 ? static_cast<long>(n) : SC_E_NO_MEMORY;
}

bool SCPkcs15BinaryDataObject::SetData(const unsigned char* data, unsigned int length)
{
    m_data.free_mem();
    try {
        return length == 0 || m_data.write(length, data) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---- the list ---------------------------------------------------------------------------

SCPkcs15DataObjectList::SCPkcs15DataObjectList(SCCard* card)
    : SCPkcs15ObjectList<SCPkcs15DataObjectRecord>(card, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0xFF)
{
    m_records.SetRecordInitializer(&SCPkcs15DataObjectList::InitializeDataObjectRecord);
}

long SCPkcs15DataObjectList::InitializeDataObjectRecord(SCPkcs15DataObjectRecord* record)
{
    // Entries naming neither application name nor OID are read and kept.
    if (record != nullptr)
        record->classAttributes.bAllowEmptyContents = true;
    return 0;
}

SCPkcs15DataObjectRecord* SCPkcs15DataObjectList::NewRecord() const
{
    SCPkcs15DataObjectRecord* r = new (std::nothrow) SCPkcs15DataObjectRecord(0x30);
    if (r != nullptr)
        InitializeDataObjectRecord(r);
    return r;
}

long SCPkcs15DataObjectList::TypeOf(const SCPkcs15DataObjectRecord& record) const
{
    switch (record.tag | 0x20) {
    case 0x30: return SC_OBJ_OPAQUE_DATA;
    case 0xA0: return SC_OBJ_EXTERNAL_DATA;
    case 0xA1: return SC_OBJ_OID_DATA;
    default: return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    }
}

const ASNPkcs15CommonObjectAttributes* SCPkcs15DataObjectList::CommonOf(const SCPkcs15DataObjectRecord& record) const
{
    return &record.commonObjectAttributes;
}

const ASNPkcs15Path* SCPkcs15DataObjectList::GetObjectValuePath(const SCPkcs15DataObjectRecord* record) const
{
    if (record == nullptr)
        return nullptr;
    const ASNPkcs15DataObjectAttributes& v = record->typeAttributes;
    if (v.getChosen() == &v.indirect)
        return &v.indirect;
    if (v.getChosen() == &v.indirectProtected)
        return &v.indirectProtected;
    return nullptr;
}

SCPkcs15BinaryDataObject* SCPkcs15DataObjectList::valueObjectOf(const SCPkcs15DataObjectRecord& record) const
{
    void* p = record.typeAttributes.indirectDataPointer;
    // Only an object this list still holds counts.
    return p != nullptr && m_connectedObjects.Find(p) != nullptr ? static_cast<SCPkcs15BinaryDataObject*>(p) : nullptr;
}

long SCPkcs15DataObjectList::CreateIndirectDataObject(SCPkcs15DataObjectRecord* record)
{
    if (record == nullptr || Lookup(record) == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    ASNPkcs15DataObjectAttributes& v = record->typeAttributes;
    if (v.getChosen() != &v.indirect)
        return SC_E_BAD_USAGE;
    if (valueObjectOf(*record) != nullptr)
        return 0;
    SCPkcs15BinaryDataObject* value = new (std::nothrow) SCPkcs15BinaryDataObject(nullptr);
    if (value == nullptr)
        return SC_E_NO_MEMORY;
    try {
        if (m_connectedObjects.AddTail(value) == nullptr) {
            delete value;
            return SC_E_NO_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        delete value;
        return SC_E_NO_MEMORY;
    }
    // A path without identifiers is set later (ChangeObjectValuePath).
    if (v.indirect.path.getContentsLength() != 0 && !value->SetPath(&v.indirect)) {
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
    value->SetCreationParams(SC_FLS_ACTIVATED, SCPkcs15PathObjectInfo::kNoCreationTemplate, m_creationSecurityInfo);
    SCPkcs15AuthObject* protecting = m_pProtectingAuthObject;
    if (m_pPkcs15App != nullptr && record->commonObjectAttributes.wasAuthId) {
        SCPkcs15AuthObject* found = nullptr;
        const long f = m_pPkcs15App->FindProtectingAuthObject(record, &found, false);
        if (f == SC_E_NO_MEMORY) {
            m_connectedObjects.Delete(value);
            return f;
        }
        if (f == 0 && found != nullptr)
            protecting = found;
    }
    value->SetProtectingAuthObjectPointer(protecting);
    v.indirectDataPointer = value;
    return 0;
}

long SCPkcs15DataObjectList::GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create)
{
    if (valueFile != nullptr)
        *valueFile = nullptr;
    SCPkcs15DataObjectRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    if (r->typeAttributes.getChosen() != &r->typeAttributes.indirect)
        return 0;
    SCPkcs15BinaryDataObject* value = valueObjectOf(*r);
    if (value == nullptr && create) {
        const long c = CreateIndirectDataObject(r);
        if (c < 0)
            return c;
        value = valueObjectOf(*r);
    }
    if (valueFile != nullptr)
        *valueFile = value;
    return 0;
}

long SCPkcs15DataObjectList::ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path)
{
    SCPkcs15DataObjectRecord* r = Lookup(handle);
    if (r == nullptr || r->typeAttributes.getChosen() != &r->typeAttributes.indirect)
        return SC_E_BAD_USAGE;
    SCPkcs15BinaryDataObject* value = valueObjectOf(*r);
    if (value == nullptr)
        return SC_E_BAD_USAGE;
    try {
        if (path != nullptr) {
            if (r->typeAttributes.indirect.copyObject(path, 0) != 1)
                return SC_E_NO_MEMORY;
            return value->SetPath(&r->typeAttributes.indirect) ? 0 : SC_E_INVALID_DATA_FORMAT;
        }
        SCPath abs;
        if (!GetAbsolutePath(abs) || abs.GetLength() < 2)
            return SC_E_BAD_USAGE;
        const long f =
            value->FindUnusedIdAndSetPath(0xA000, abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1));
        if (f < 0)
            return f;
        SCPath chosen;
        if (!value->GetAbsolutePath(chosen))
            return SC_E_NO_MEMORY;
        ASNPkcs15Path& p = r->typeAttributes.indirect;
        p.clean();
        if (!p.setPath(chosen.GetIds(), chosen.GetLength()))
            return SC_E_NO_MEMORY;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15DataObjectList::CreateNewIndirectDataObjectValue(void* handle, SCFileLifeStatus lifeStatus,
                                                              unsigned long long creationCode,
                                                              const SCSecurityObjectInfo& securityInfo)
{
    SCPkcs15DataObjectRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    r->typeAttributes.clean();  // the indirect path, explicitly tagged
    r->typeAttributes.setExplicitTagsOn();
    long c = CreateIndirectDataObject(r);
    if (c < 0)
        return c;
    c = ChangeObjectValuePath(r, nullptr);
    if (c < 0)
        return c;
    SCPkcs15BinaryDataObject* value = valueObjectOf(*r);
    value->SetCreationParams(lifeStatus, creationCode, securityInfo);
    value->SetStateFlags(value->GetStateFlags() | STATE_CHANGED | STATE_IN_STEP);
    m_stateFlags |= STATE_CHANGED;
    return 0;
}

long SCPkcs15DataObjectList::GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute)
{
    SCPkcs15DataObjectRecord* r = Lookup(handle);
    if (r == nullptr || attribute == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const SCPkcs15AttributeType t = attribute->GetType();
    if (t != SC_ATTR_DATA_VALUE && t != SC_ATTR_ANY_VALUE)
        return SCPkcs15ObjectList<SCPkcs15DataObjectRecord>::GetObjectAttribute(handle, attribute);
    ASNPkcs15DataObjectAttributes& v = r->typeAttributes;
    if (v.getChosen() == &v.direct) {
        // The value held inside [0], as its DER.
        const long n = v.direct.lenOfBody();
        const unsigned char* body = reinterpret_cast<const unsigned char*>(v.direct.getMemory());
        return attribute->SetData(SC_ATTR_DATA_VALUE, n > 0 ? body : nullptr, static_cast<unsigned int>(n > 0 ? n : 0))
                   ? 0
                   : SC_E_NO_MEMORY;
    }
    if (v.getChosen() != &v.indirect)
        return SC_E_PKCS15_ATTR_NOT_FOUND;
    SCPkcs15PathObjectInfo* file = nullptr;
    const long g = GetObjectValue(r, &file, true);
    if (g < 0)
        return g;
    auto* value = static_cast<SCPkcs15BinaryDataObject*>(file);
    // Bytes set here and not yet written are the value: a read would drop them.
    if ((value->GetStateFlags() & (STATE_IN_STEP | STATE_CHANGED)) == 0) {
        const long rr = value->ReadFromFile(false);
        if (rr < 0) {
            if (rr != SC_E_FILE_NOT_FOUND && rr != SC_E_NOT_FILE && rr != SC_E_FILE_STATUS_UNKNOWN &&
                rr != SC_E_INVALID_FILE_TYPE && rr != SC_E_INVALID_FILE_OFFSET)
                return rr;
            value->ClearObjects();
        }
    }
    return attribute->SetData(SC_ATTR_DATA_VALUE, value->Data(), value->Size()) ? 0 : SC_E_NO_MEMORY;
}

long SCPkcs15DataObjectList::TypedAttribute(const SCPkcs15DataObjectRecord& record,
                                            SCPkcs15ObjectAttribute* attribute) const
{
    const ASNPkcs15CommonDataObjectAttributes& c = record.classAttributes;
    const SCPkcs15AttributeType t = attribute->GetType();
    if (t == SC_ATTR_DATA_APPLICATION_NAME) {
        if (!c.wasApplicationName)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return attribute->SetString(c.applicationName.getMemory(),
                                    static_cast<unsigned int>(c.applicationName.getContentsLength()))
                   ? 0
                   : SC_E_NO_MEMORY;
    }
    if (t == SC_ATTR_DATA_APPLICATION_OID) {
        if (!c.wasApplicationOID)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return attribute->SetAsnDer(c.applicationOID) ? 0 : SC_E_NO_MEMORY;
    }
    return (t >> 8) == 0x06 ? SC_E_PKCS15_UNSUPPORTED_ATTR : SC_E_PKCS15_INVALID_ATTR;
}

long SCPkcs15DataObjectList::SetTypedAttribute(SCPkcs15DataObjectRecord& record, const SCPkcs15ObjectAttribute* attribute)
{
    ASNPkcs15CommonDataObjectAttributes& c = record.classAttributes;
    switch (attribute->GetType()) {
    case SC_ATTR_DATA_VALUE: {
        ASNPkcs15DataObjectAttributes& v = record.typeAttributes;
        if (v.getChosen() != &v.indirect)
            return SC_E_PKCS15_ATTRIBUTE_READ_ONLY;
        SCPkcs15PathObjectInfo* file = nullptr;
        const long g = GetObjectValue(&record, &file, true);
        if (g < 0)
            return g;
        auto* value = static_cast<SCPkcs15BinaryDataObject*>(file);
        if (!value->SetData(attribute->GetData(), attribute->GetLength()))
            return SC_E_NO_MEMORY;
        value->SetStateFlags(value->GetStateFlags() | STATE_CHANGED);
        // The entry itself does not change.
        return 1;
    }
    case SC_ATTR_DATA_APPLICATION_NAME:
        c.applicationName.clean();
        if (attribute->GetLength() != 0 &&
            c.applicationName.build(reinterpret_cast<const char*>(attribute->GetData()), attribute->GetLength()) != 1)
            return SC_E_NO_MEMORY;
        c.wasApplicationName = attribute->GetLength() != 0 || !c.wasApplicationOID;
        return 0;
    case SC_ATTR_DATA_APPLICATION_OID: {
        c.applicationOID.clean();
        c.wasApplicationOID = false;
        if (attribute->GetLength() == 0)
            return 0;
        MemFile in(const_cast<char*>(reinterpret_cast<const char*>(attribute->GetData())),
                   static_cast<long>(attribute->GetLength()), 0, 0);
        const long n = c.applicationOID.read(&in, static_cast<long>(attribute->GetLength()), 0);
        if (n == EASN_MEM)
            return SC_E_NO_MEMORY;
        if (n != static_cast<long>(attribute->GetLength())) {
            c.applicationOID.clean();
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        }
        c.wasApplicationOID = true;
        if (c.wasApplicationName && c.applicationName.getContentsLength() == 0)
            c.wasApplicationName = false;
        return 0;
    }
    default:
        return (attribute->GetType() >> 8) == 0x06 ? SC_E_PKCS15_UNSUPPORTED_ATTR : SC_E_PKCS15_INVALID_ATTR;
    }
}

long SCPkcs15DataObjectList::IsPrivateObject(void* handle)
{
    SCPkcs15DataObjectRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes& c = r->commonObjectAttributes;
    if (c.wasFlags)
        return (c.flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE) != 0 ? 1 : 0;
    if (!IsReadable(0))
        return 1;
    SCPkcs15PathObjectInfo* value = nullptr;
    const long g = GetObjectValue(r, &value, true);
    if (g < 0)
        return g;
    return value != nullptr && !value->IsReadable(0) ? 1 : 0;
}

long SCPkcs15DataObjectList::pinReferenceForWrites() const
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
    return ref == 0 ? 0 : static_cast<long>(ref | 0xC000);
}

long SCPkcs15DataObjectList::IsReadOnlyObject(void* handle)
{
    SCPkcs15DataObjectRecord* r = Lookup(handle);
    if (r == nullptr)
        return SC_E_PKCS15_INVALID_HANDLE;
    const ASNPkcs15CommonObjectAttributes& c = r->commonObjectAttributes;
    if (c.wasFlags)
        return (c.flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE) != 0 ? 0 : 1;
    // Without flags the card's access conditions answer, which needs the
    // application the list belongs to.
    if (m_pPkcs15App == nullptr)
        return SC_E_BAD_USAGE;
    const unsigned short ref = static_cast<unsigned short>(pinReferenceForWrites());
    if (!IsWritable(ref, nullptr))
        return 1;
    SCPkcs15PathObjectInfo* value = nullptr;
    const long g = GetObjectValue(r, &value, true);
    if (g < 0)
        return g;
    return value != nullptr && !value->IsWritable(ref, nullptr) ? 1 : 0;
}
