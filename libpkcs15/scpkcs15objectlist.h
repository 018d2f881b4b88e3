// Object directory files: the path-backed record lists of an application's
// private keys, public keys, secret keys, certificates, data objects and PINs.
// Each holds the records of one directory file in file order; records of a
// kind the list does not know, or that do not encode back to their bytes,
// are kept raw and written back in their place. An object handle is the
// address of a record in a list's GetObjectList().
#ifndef LIBPKCS15_SCPKCS15OBJECTLIST_H
#define LIBPKCS15_SCPKCS15OBJECTLIST_H

#include <cstdint>
#include <map>
#include <memory>
#include <new>

#include "ZirizException.h"
#include "libfmtasn/libasn/asnany.h"

#include "asnpkcs15privatekeytype.h"
#include "asnpkcs15secretkeytype.h"
#include "objectattr.h"
#include "scpkcs15odf.h"
#include "scpkcs15pathobjectinfo.h"

// Object types (class byte 1, key class byte 2, kind byte 3).
enum SCPkcs15ObjectType : std::uint32_t {
    SC_OBJ_PRIVATE_RSA_KEY = 0x01010100,
    SC_OBJ_PRIVATE_DSA_KEY = 0x02010100,
    SC_OBJ_PRIVATE_DH_KEY = 0x03010100,
    SC_OBJ_PRIVATE_EC_KEY = 0x04010100,
    SC_OBJ_PRIVATE_KEA_KEY = 0x05010100,
    SC_OBJ_PUBLIC_RSA_KEY = 0x01020100,
    SC_OBJ_PUBLIC_DSA_KEY = 0x02020100,
    SC_OBJ_PUBLIC_DH_KEY = 0x03020100,
    SC_OBJ_PUBLIC_EC_KEY = 0x04020100,
    SC_OBJ_SECRET_KEY = 0x00030100,
    SC_OBJ_X509_CERTIFICATE = 0x01000200,
    SC_OBJ_OPAQUE_DATA = 0x01000600,
    SC_OBJ_EXTERNAL_DATA = 0x02000600,
    SC_OBJ_OID_DATA = 0x03000600,
    SC_OBJ_PIN = 0x01000700,
};

// Reads and answers what is common to every directory file; the record type
// and the type-specific answers come from the derived list.
// The attribute type of an object of `objectType` that an any-object type
// (top byte 0xFF) stands for; 0 when the object has none.
SCPkcs15AttributeType MapAnyAttributeForObjectType(SCPkcs15AttributeType any, std::uint32_t objectType);

template <class T>
class SCPkcs15ObjectList : public SCPkcs15PathObjectInfo {
public:
    SCPkcs15ObjectList(SCCard* card, unsigned int options, unsigned char expectedTag)
        : SCPkcs15PathObjectInfo(card), m_records(true, options, expectedTag)
    {
    }
    ~SCPkcs15ObjectList() override { m_records.Clean(); }

    long ReadObjects(GenericFile* file, unsigned int size) override
    {
        Forget();
        return m_records.Read(file, static_cast<long>(size));
    }
    void ClearObjects() override
    {
        Forget();
        m_records.Clean();
    }
    long WriteObjects(GenericFile* file) const override { return m_records.Write(file); }
    PointerList* GetObjectList() override { return &m_records; }
    const RecordList<T>& Records() const { return m_records; }

    T* Lookup(void* handle) const
    {
        return handle != nullptr && m_records.Find(handle) != nullptr ? static_cast<T*>(handle) : nullptr;
    }

    long GetObjectType(void* handle) const override
    {
        const T* r = Lookup(handle);
        return r == nullptr ? SC_E_PKCS15_INVALID_HANDLE : TypeOf(*r);
    }

    long GetObjectSize(void* handle) override
    {
        const T* r = Lookup(handle);
        return r == nullptr ? SC_E_PKCS15_INVALID_HANDLE : r->getLength();
    }

    long IsPrivateObject(void* handle) override
    {
        const T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
        return (c != nullptr && c->wasFlags && (c->flags_.getBitFlags() & 0x1) != 0) ? 1 : 0;
    }

    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute) override
    {
        const T* r = Lookup(handle);
        if (r == nullptr || attribute == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        const long type = TypeOf(*r);
        if (type < 0)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        if ((attribute->GetType() >> 24) == 0xFF) {
            // An any-object type answers as the matching type of this list.
            const SCPkcs15AttributeType own = MapAnyAttribute(attribute->GetType(), static_cast<std::uint32_t>(type));
            if (own == 0)
                return SC_E_PKCS15_UNSUPPORTED_ATTR;
            SCPkcs15ObjectAttribute value(own);
            const long g = GetObjectAttribute(handle, &value);
            if (g != 0)
                return g;
            return attribute->CopyDataFrom(value) ? 0 : SC_E_NO_MEMORY;
        }
        const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
        bool ok;
        switch (attribute->GetType()) {
        case SC_ATTR_OBJECT_TYPE:
            ok = attribute->SetInteger(static_cast<std::uint32_t>(type));
            break;
        case SC_ATTR_LABEL:
            if (c == nullptr || !c->wasLabel)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetString(c->label.getMemory(), static_cast<unsigned int>(c->label.getContentsLength()));
            break;
        case SC_ATTR_AUTH_ID:
            if (c == nullptr || !c->wasAuthId || c->authId.getContentsLength() == 0)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            ok = attribute->SetData(reinterpret_cast<const unsigned char*>(c->authId.getMemory()),
                                    static_cast<unsigned int>(c->authId.getContentsLength()));
            break;
        default:
            return TypedAttribute(*r, attribute);
        }
        return ok ? 0 : SC_E_NO_MEMORY;
    }

    long FindNextMatchingObject(__ListPosition*& position, SCPkcs15ObjectAttributeList* criteria, void** found,
                                bool publicOnly) override
    {
        ZIRIZ_ASSERT(found != nullptr);
        *found = nullptr;
        // Contents in step are kept by the base, so handles and the position
        // stay valid; a file that could not be read is asked for again.
        long rr = ReadFromFile(false);
        if (rr == SC_E_NO_MEMORY)
            return rr;
        if (rr < 0 || (m_stateFlags & STATE_IN_STEP) == 0) {
            position = nullptr;
            return 0;
        }
        __ListPosition* p = position == nullptr ? m_records.GetHeadPosition() : position->pNodeNext;
        while (p != nullptr) {
            __ListPosition* here = p;
            T* r = RecordList<T>::GetNext(p);
            ZIRIZ_ASSERT(r != nullptr);
            if (TypeOf(*r) < 0)
                continue;
            if (publicOnly && IsPrivateObject(r) > 0)
                continue;
            const long m = matches(r, criteria);
            if (m < 0)
                return m;
            if (m == 1) {
                position = here;
                *found = r;
                return 0;
            }
        }
        position = nullptr;
        return 0;
    }

protected:
    // The object type of a record, or a negative code for a kind the list
    // does not serve.
    virtual long TypeOf(const T& record) const = 0;
    virtual const ASNPkcs15CommonObjectAttributes* CommonOf(const T&) const { return nullptr; }
    virtual long TypedAttribute(const T&, SCPkcs15ObjectAttribute*) const { return SC_E_PKCS15_UNSUPPORTED_ATTR; }
    // The type of this list's objects an any-object type stands for; 0 none.
    virtual SCPkcs15AttributeType MapAnyAttribute(SCPkcs15AttributeType any, std::uint32_t objectType) const
    {
        return MapAnyAttributeForObjectType(any, objectType);
    }
    // Called before the records are freed.
    virtual void Forget() {}

    RecordList<T> m_records;

private:
    // 1 when every criterion matches, 0 when one does not, or SC_E_NO_MEMORY.
    long matches(T* r, SCPkcs15ObjectAttributeList* criteria)
    {
        if (criteria == nullptr)
            return 1;
        for (__ListPosition* p = criteria->GetHeadPosition(); p != nullptr;) {
            const SCPkcs15ObjectAttribute* want = SCPkcs15ObjectAttributeList::GetNext(p);
            if (want == nullptr)
                return 0;
            SCPkcs15ObjectAttribute have(want->GetType());
            const long g = GetObjectAttribute(r, &have);
            if (g == SC_E_NO_MEMORY)
                return g;
            if (g != 0 || want->Compare(have, true) != 0)
                return 0;
        }
        return 1;
    }
};

// A record list makes each record with the tag it found; a CHOICE chooses
// its alternative by reading, so these records start from the default.
class SCPkcs15PrivateKeyRecord : public ASNPkcs15PrivateKeyType {
public:
    explicit SCPkcs15PrivateKeyRecord(unsigned char = 0x30) : ASNPkcs15PrivateKeyType() {}
};
class SCPkcs15SecretKeyRecord : public ASNPkcs15SecretKeyType {
public:
    explicit SCPkcs15SecretKeyRecord(unsigned char = 0x30) : ASNPkcs15SecretKeyType() {}
};

class SCPkcs15PrivateKeyList : public SCPkcs15ObjectList<SCPkcs15PrivateKeyRecord> {
public:
    explicit SCPkcs15PrivateKeyList(SCCard* card = nullptr);

protected:
    long TypeOf(const SCPkcs15PrivateKeyRecord& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15PrivateKeyRecord& record) const override;
    long TypedAttribute(const SCPkcs15PrivateKeyRecord& record, SCPkcs15ObjectAttribute* attribute) const override;
};

class SCPkcs15SecretKeyList : public SCPkcs15ObjectList<SCPkcs15SecretKeyRecord> {
public:
    explicit SCPkcs15SecretKeyList(SCCard* card = nullptr);

protected:
    long TypeOf(const SCPkcs15SecretKeyRecord& record) const override;
};

// Public keys, certificates and data objects are kept as their encoded
// records; the kind is told by the record's tag, and the common object
// attributes (label, flags, protecting PIN) are decoded from the record's
// first element when asked for.
class SCPkcs15EncodedObjectList : public SCPkcs15ObjectList<ASNany> {
public:
    SCPkcs15EncodedObjectList(SCCard* card, unsigned int options, unsigned char expectedTag)
        : SCPkcs15ObjectList<ASNany>(card, options, expectedTag)
    {
    }

protected:
    const ASNPkcs15CommonObjectAttributes* CommonOf(const ASNany& record) const override;
    void Forget() override
    {
        m_common.clear();
        m_class.clear();
    }
    // The record's second element (the common key, certificate or data
    // object attributes) decoded raw, or null.
    const ASNany* ClassElementOf(const ASNany& record) const;
    // The iD of the class attributes, when the record has one.
    long IdAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const;

private:
    mutable std::map<const ASNany*, std::unique_ptr<ASNPkcs15CommonObjectAttributes>> m_common;
    mutable std::map<const ASNany*, std::unique_ptr<ASNany>> m_class;
};

class SCPkcs15PublicKeyList : public SCPkcs15EncodedObjectList {
public:
    explicit SCPkcs15PublicKeyList(SCCard* card = nullptr, bool trusted = false);
    bool IsTrusted() const { return m_trusted; }
    void SetTrusted(bool trusted) { m_trusted = trusted; }

protected:
    long TypeOf(const ASNany& record) const override;
    long TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const override;

private:
    bool m_trusted;
};

class SCPkcs15CertificateList : public SCPkcs15EncodedObjectList {
public:
    explicit SCPkcs15CertificateList(SCCard* card = nullptr, bool trusted = false);
    bool IsTrusted() const { return m_trusted; }
    void SetTrusted(bool trusted) { m_trusted = trusted; }

protected:
    long TypeOf(const ASNany& record) const override;
    long TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const override;

private:
    bool m_trusted;
};

class SCPkcs15DataObjectList : public SCPkcs15EncodedObjectList {
public:
    explicit SCPkcs15DataObjectList(SCCard* card = nullptr);

protected:
    long TypeOf(const ASNany& record) const override;
    long TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const override;
};

class SCPkcs15AuthObjectList : public SCPkcs15ObjectList<SCPkcs15AuthObject> {
public:
    explicit SCPkcs15AuthObjectList(SCCard* card = nullptr);
    // PIN records are never private: every caller may see which PINs exist.
    long IsPrivateObject(void* handle) override;

protected:
    long TypeOf(const SCPkcs15AuthObject& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15AuthObject& record) const override;
    long TypedAttribute(const SCPkcs15AuthObject& record, SCPkcs15ObjectAttribute* attribute) const override;
};

// A new, empty directory file for an ODF kind (0xA0..0xA8), or null.
SCPkcs15PathObjectInfo* NewDirectoryFileOfKind(unsigned char kind, SCCard* card);

#endif
