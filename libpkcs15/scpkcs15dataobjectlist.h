// Data-object directory files (DODF) and the card files holding a data
// object's bytes. Entries keep their outer tag, which tells the kind: opaque
// (SEQUENCE), external [0] or OID [1] data object.
#ifndef LIBPKCS15_SCPKCS15DATAOBJECTLIST_H
#define LIBPKCS15_SCPKCS15DATAOBJECTLIST_H

#include "MemFile.h"

#include "asnpkcs15commondataobjectattributes.h"
#include "asnpkcs15dataobjectattributes.h"
#include "scpkcs15objectlist.h"

typedef ASNPkcs15Object<ASNPkcs15CommonDataObjectAttributes, ASNnull, ASNPkcs15DataObjectAttributes>
    SCPkcs15DataObjectRecord;

// The bytes of one data file, not interpreted.
class SCPkcs15BinaryDataObject : public SCPkcs15PathObjectInfo {
public:
    explicit SCPkcs15BinaryDataObject(SCCard* card = nullptr) : SCPkcs15PathObjectInfo(card) {}
    ~SCPkcs15BinaryDataObject() override = default;

    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;

    const unsigned char* Data() const { return m_data.length() != 0 ? m_data[static_cast<std::int64_t>(0)] : nullptr; }
    unsigned int Size() const { return static_cast<unsigned int>(m_data.length()); }
    // Replaces the bytes held; false when they cannot be stored.
    bool SetData(const unsigned char* data, unsigned int length);

private:
    mutable MemFile m_data;
};

class SCPkcs15DataObjectList : public SCPkcs15ObjectList<SCPkcs15DataObjectRecord> {
public:
    explicit SCPkcs15DataObjectList(SCCard* card = nullptr);

    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute) override;
    long GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create) override;
    long IsPrivateObject(void* handle) override;
    long IsReadOnlyObject(void* handle) override;
    const ASNPkcs15Path* GetObjectValuePath(const SCPkcs15DataObjectRecord* record) const override;

    // The value object of an entry whose value is a path: made and linked
    // on first use. 0 or an error code.
    long CreateIndirectDataObject(SCPkcs15DataObjectRecord* record);
    // Sets the entry's value path, or picks the first free identifier from
    // A000 in the directory file's DF when `path` is null.
    long ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path);
    // A new value file for a new entry, created with these parameters by
    // the next UpdateObject.
    long CreateNewIndirectDataObjectValue(void* handle, SCFileLifeStatus lifeStatus, unsigned long long creationCode,
                                          const SCSecurityObjectInfo& securityInfo);

    static long InitializeDataObjectRecord(SCPkcs15DataObjectRecord* record);

protected:
    long TypeOf(const SCPkcs15DataObjectRecord& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15DataObjectRecord& record) const override;
    long TypedAttribute(const SCPkcs15DataObjectRecord& record, SCPkcs15ObjectAttribute* attribute) const override;
    long SetTypedAttribute(SCPkcs15DataObjectRecord& record, const SCPkcs15ObjectAttribute* attribute) override;
    SCPkcs15DataObjectRecord* NewRecord() const override;

private:
    SCPkcs15BinaryDataObject* valueObjectOf(const SCPkcs15DataObjectRecord& record) const;
    long pinReferenceForWrites() const;
};

#endif
