// Object directory files: the path-backed record lists of an application's
// private keys, public keys, secret keys, certificates, data objects and PINs.
// Each holds the records of one directory file in file order; records of a
// kind the list does not know, or that do not encode back to their bytes,
// are kept raw and written back in their place. An object handle is the
// address of a record in a list's GetObjectList().
#ifndef LIBPKCS15_SCPKCS15OBJECTLIST_H
#define LIBPKCS15_SCPKCS15OBJECTLIST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "libsmartcard/sc_buffer.h"
#include "libfmtasn/libasn/asnany.h"

#include "asnpkcs15privatekeytype.h"
#include "asnpkcs15secretkeyattributes.h"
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
        : SCPkcs15PathObjectInfo(card), m_connectedObjects(true, 8),
          m_records(true, options | RECORDLIST_RAW_LAST, expectedTag)
    {
    }
    ~SCPkcs15ObjectList() override
    {
        m_records.ClearUnrecognised();
        m_records.Clean();
        m_connectedObjects.Clean();
    }

    // The value files hang off the records: they follow the list's card.
    void SetCard(SCCard* card) override
    {
        SCPkcs15PathObjectInfo::SetCard(card);
        for (__ListPosition* p = m_connectedObjects.GetHeadPosition(); p != nullptr;)
            TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->SetCard(card);
    }

    long ReadObjects(GenericFile* file, unsigned int size) override
    {
        Forget();
        return m_records.Read(file, static_cast<long>(size));
    }
    void ClearObjects() override
    {
        Forget();
        m_records.Clean();
        m_connectedObjects.Clean();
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

    long IsPrivateObject(void* handle) override
    {
        const T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
        if (c == nullptr || !c->wasFlags)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE) != 0 ? 1 : 0;
    }

    // 1 when the modifiable flag is clear.
    long IsReadOnlyObject(void* handle) override
    {
        const T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        const ASNPkcs15CommonObjectAttributes* c = CommonOf(*r);
        if (c == nullptr || !c->wasFlags)
            return SC_E_PKCS15_ATTR_NOT_FOUND;
        return (c->flags_.getBitFlags() & ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE) != 0 ? 0 : 1;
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
            // A generic id the list does not resolve is not one of its ids.
            if (own == 0)
                return SC_E_PKCS15_INVALID_ATTR;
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
        case SC_ATTR_OBJECT_FLAGS: {
            // An error of either test reads as not private and modifiable.
            std::uint32_t v = 0;
            if (IsPrivateObject(handle) > 0)
                v |= ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE;
            if (IsReadOnlyObject(handle) < 1)
                v |= ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE;
            ok = attribute->SetFlags(v, 0xFFFFFFFFu);
            break;
        }
        case SC_ATTR_USER_CONSENT: {
            if (c == nullptr || !c->wasUserConsent)
                return SC_E_PKCS15_ATTR_NOT_FOUND;
            try {
                ok = attribute->SetInteger(static_cast<std::uint32_t>(static_cast<unsigned long long>(c->userConsent)));
            } catch (const std::exception&) {
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            }
            break;
        }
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

    // ---- identity and refresh ----

    // The path of a record's value file, or null.
    virtual const ASNPkcs15Path* GetObjectValuePath(const T*) const { return nullptr; }

    // 0 when `a` and `b` stand for one object on the card: equal value paths.
    virtual long IsSameObject(const T* a, const T* b) const
    {
        const ASNPkcs15Path* pa = GetObjectValuePath(a);
        const ASNPkcs15Path* pb = GetObjectValuePath(b);
        if (pa == nullptr || pb == nullptr)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        return CompareASNPkcs15Paths(*pa, *pb) ? 0 : SC_E_PKCS15_DIFFERENT;
    }

    // Whether `a` and `b` encode to the same bytes (false when either does
    // not encode).
    static bool SameEncoding(const T* a, const T* b)
    {
        MemFile ea, eb;
        const long na = const_cast<T*>(a)->write(&ea);
        const long nb = const_cast<T*>(b)->write(&eb);
        if (na <= 0 || na != nb)
            return false;
        return std::memcmp(ea[0], eb[0], static_cast<std::size_t>(na)) == 0;
    }

    // Reads the card's file again and merges it: records still on the card
    // keep their objects (and handles) and take the card's contents, those
    // gone are freed, new ones are appended in file order. `keep` stays as it
    // is in memory and stands for a card record identical to it. The objects
    // freed are added to `removed` where given. With `byContents` a record
    // is still on the card only where the card's record is the very same
    // entry: another program that destroyed an object and made a new one
    // under its freed reference (or value file) made another object, which
    // the old one's handles must never name.
    long RefreshObjects(void* keep, std::vector<const void*>* removed = nullptr, bool byContents = false)
    {
        try {
            MemFile data;
            const long n = ReadDataFromFile(&data, true);
            if (n < 0 && n != SC_E_FILE_NOT_FOUND)
                return n;
            RecordList<T> fresh(true, m_records.GetReadFlags(), m_records.GetExpectedTag(),
                                m_records.GetRecordInitializer());
            long readResult = n;
            if (n >= 0) {
                data.set_pos(0);
                readResult = fresh.Read(&data, n);
            }
            m_stateFlags |= STATE_CHANGED;
            T* kept = Lookup(keep);
            for (__ListPosition* p = m_records.GetHeadPosition(); p != nullptr;) {
                __ListPosition* here = p;
                T* old = RecordList<T>::GetNext(p);
                if (old == kept)
                    continue;
                __ListPosition* q = fresh.GetHeadPosition();
                while (q != nullptr && (IsSameObject(old, RecordList<T>::GetAt(q)) != 0 ||
                                        (byContents && !SameEncoding(old, RecordList<T>::GetAt(q)))))
                    q = q->pNodeNext;
                if (q == nullptr && removed != nullptr)
                    removed->push_back(old);
                ForgetRecord(old);
                if (q == nullptr) {
                    m_records.RemoveAt(here);
                    delete old;
                    continue;
                }
                T* match = RecordList<T>::GetAt(q);
                const int c = old->copyObject(match, 0);
                fresh.RemoveAt(q);
                delete match;
                if (c == 0 || c == EASN_NOMATCH)
                    return SC_E_INVALID_DATA_FORMAT;
                if (c < 1)
                    return SC_E_NO_MEMORY;
            }
            while (fresh.GetCount() > 0) {
                T* f = static_cast<T*>(fresh.RemoveHead());
                if (kept != nullptr && IsSameObject(kept, f) == 0) {
                    delete f;
                    continue;
                }
                if (m_records.AddTail(f) == nullptr) {
                    delete f;
                    return SC_E_NO_MEMORY;
                }
            }
            if (!m_records.TakeUnrecognisedFrom(fresh))
                return SC_E_NO_MEMORY;
            return readResult <= 0 ? readResult : 0;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    }

    long RefreshFromCard(std::vector<const void*>* removed) override
    {
        // A change of this program not written yet stays as it is.
        if ((m_stateFlags & STATE_CHANGED) != 0)
            return 0;
        // Contents that do not read whole (another program in the middle of
        // writing them, or damage) change nothing here; the next check
        // tries again.
        const std::uint32_t flags = m_stateFlags;
        try {
            MemFile data;
            const long n = ReadDataFromFile(&data, true);
            if (n < 0) {
                m_stateFlags = flags;
                return n == SC_E_FILE_NOT_FOUND ? 0 : n;
            }
            RecordList<T> probe(true, m_records.GetReadFlags(), m_records.GetExpectedTag(),
                                m_records.GetRecordInitializer());
            data.set_pos(0);
            if (probe.Read(&data, n) < 0) {
                m_stateFlags = flags;
                m_seen.clear();
                return 0;
            }
        } catch (const std::bad_alloc&) {
            m_stateFlags = flags;
            return SC_E_NO_MEMORY;
        }
        const long r = RefreshObjects(nullptr, removed, true);
        // Memory holds what the card holds: nothing to write back. The
        // records kept stay in step whatever the card did meanwhile: a later
        // read must not free them under their handles.
        if (r >= 0)
            m_stateFlags &= ~STATE_CHANGED;
        m_stateFlags |= flags & STATE_IN_STEP;
        return r;
    }

    // ---- changing attributes ----

    long SetObjectAttribute(const SCPkcs15ObjectAttribute* attribute, void* handle) override
    {
        T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        if (attribute == nullptr)
            return SC_E_BAD_PARAMS;
        SCPkcs15AttributeType type = attribute->GetType();
        if ((type >> 24) == 0xFF) {
            const long objectType = TypeOf(*r);
            const SCPkcs15AttributeType own =
                objectType < 0 ? 0 : MapAnyAttribute(type, static_cast<std::uint32_t>(objectType));
            if (own == 0)
                return SC_E_PKCS15_INVALID_ATTR;
            SCPkcs15ObjectAttribute mapped(own);
            if (!mapped.CopyDataFrom(*attribute))
                return SC_E_NO_MEMORY;
            return SetObjectAttribute(&mapped, handle);
        }
        long result;
        try {
            switch (type) {
            case SC_ATTR_LABEL:
            case SC_ATTR_OBJECT_FLAGS:
            case SC_ATTR_AUTH_ID:
            case SC_ATTR_USER_CONSENT: {
                ASNPkcs15CommonObjectAttributes* c = MutableCommonOf(*r);
                if (c == nullptr)
                    return SC_E_PKCS15_UNSUPPORTED_OBJECT;
                result = setCommon(*c, type, *attribute);
                if (result == 0)
                    result = CommonChanged(*r);
                break;
            }
            case SC_ATTR_OBJECT_TYPE:
                return SC_E_PKCS15_INVALID_ATTR;
            default:
                result = SetTypedAttribute(*r, attribute);
                break;
            }
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        // A positive answer: done, but the record itself did not change.
        if (result == 0)
            m_stateFlags |= STATE_CHANGED;
        return result > 0 ? 0 : result;
    }

    // ---- creating, writing back and removing records ----

    long CreateNewObject(void** out, unsigned int) override
    {
        if (out == nullptr)
            return SC_E_BAD_PARAMS;
        if ((m_stateFlags & STATE_IN_STEP) == 0) {
            const long r = ReadFromFile(false);
            if (r < 0 && r != SC_E_FILE_NOT_FOUND)
                return r;
        }
        *out = nullptr;
        T* record = NewRecord();
        if (record == nullptr)
            return SC_E_NO_MEMORY;
        try {
            if (m_records.AddTail(record) == nullptr) {
                delete record;
                return SC_E_NO_MEMORY;
            }
        } catch (const std::bad_alloc&) {
            delete record;
            return SC_E_NO_MEMORY;
        }
        *out = record;
        return 0;
    }

    void DeleteNewObject(void* handle) override
    {
        SCPkcs15PathObjectInfo* value = nullptr;
        if (GetObjectValue(handle, &value, false) >= 0 && value != nullptr)
            m_connectedObjects.Delete(value);
        T* r = Lookup(handle);
        if (r != nullptr) {
            ForgetRecord(r);
            m_records.Delete(r);
        }
    }

    long UpdateObject(void* handle) override
    {
        T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        if (m_pCard == nullptr)
            return SC_E_BAD_USAGE;
        try {
            SCTransactionGuard guard(*m_pCard, true);
            if (m_stateFlags & STATE_CHANGED) {
                const long f = RefreshObjects(r);
                if (f < 0 && f != SC_E_FILE_NOT_FOUND)
                    return f;
            }
            SCPkcs15PathObjectInfo* value = nullptr;
            const long g = GetObjectValue(r, &value, false);
            if (g < 0)
                return g;
            bool created = false;
            if (value != nullptr && (value->GetStateFlags() & STATE_CHANGED) != 0) {
                const bool existed = value->FileExists();
                const long u = value->UpdateFile(nullptr, 0, nullptr);
                if (u < 0)
                    return u;
                created = !existed;
            }
            if (m_stateFlags & STATE_CHANGED) {
                const long w = UpdateFile(nullptr, 0, nullptr);
                if (w < 0) {
                    // The directory does not name the new value file: remove it
                    // directly (a DestroyObject would refresh the record away
                    // first and leave the file behind).
                    if (created)
                        value->RemoveFile();
                    return w;
                }
            }
            return 0;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    }

    long UpdateAllConnectedObjects() override
    {
        long first = 0;
        for (__ListPosition* p = m_records.GetHeadPosition(); p != nullptr;) {
            T* r = RecordList<T>::GetNext(p);
            SCPkcs15PathObjectInfo* value = nullptr;
            long g = GetObjectValue(r, &value, true);
            if (g >= 0 && value != nullptr)
                g = value->UpdateFile(nullptr, 0, nullptr);
            if (g < 0 && first == 0)
                first = g;
        }
        return first;
    }

    long SaveObject(void* handle, MemFile& to) const override
    {
        const T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        try {
            const long w = r->write(&to);
            return (w == EASN_FILE || w == EASN_MEM) ? SC_E_NO_MEMORY : w;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    }

    long RestoreObject(void* handle, MemFile& from, long length) const override
    {
        T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        long n;
        try {
            const_cast<SCPkcs15ObjectList*>(this)->ForgetRecord(r);
            n = r->read(&from, length, 0);
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        if (n == EASN_FILE || n == EASN_MEM)
            return SC_E_NO_MEMORY;
        if (n == 0 || n == EASN_NOMATCH)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        return n;
    }

    long DestroyObject(void* handle, bool removeValue) override
    {
        if (Lookup(handle) == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        if (m_pCard == nullptr)
            return SC_E_BAD_USAGE;
        try {
            SCTransactionGuard guard(*m_pCard, true);
            const long f = RefreshObjects(nullptr);
            if (f < 0 && f != SC_E_FILE_NOT_FOUND && f != SC_E_NO_REFERENCED_DATA)
                return f;
            T* r = Lookup(handle);
            if (r == nullptr)
                return 0;  // already gone from the card
            SCPkcs15PathObjectInfo* value = nullptr;
            if (removeValue) {
                if (GetObjectValue(r, &value, true) < 0)
                    value = nullptr;
                if (value != nullptr) {
                    const long d = value->RemoveFile();
                    if (d < 0 && d != SC_E_FILE_NOT_FOUND && d != SC_E_NO_REFERENCED_DATA)
                        return d;
                }
            }
            MemFile rest;
            for (__ListPosition* p = m_records.GetHeadPosition(); p != nullptr;) {
                const T* other = RecordList<T>::GetNext(p);
                if (other != r && other->write(&rest) < 1)
                    return SC_E_NO_MEMORY;
            }
            for (__ListPosition* p = m_records.Unrecognised().GetHeadPosition(); p != nullptr;)
                if (TypedPointerList<ASNany>::GetNext(p)->write(&rest) < 1)
                    return SC_E_NO_MEMORY;
            static const unsigned char kNothing = 0;
            const unsigned int length = static_cast<unsigned int>(rest.length());
            const long w = UpdateFile(length != 0 ? rest[0] : &kNothing, length, nullptr);
            if (w < 0)
                return w;
            if (value != nullptr)
                m_connectedObjects.Delete(value);
            ForgetRecord(r);
            m_records.Delete(r);
            return 0;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    }

    // The record's encoding plus its value file.
    long GetObjectSize(void* handle) override
    {
        const T* r = Lookup(handle);
        if (r == nullptr)
            return SC_E_PKCS15_INVALID_HANDLE;
        SCPkcs15PathObjectInfo* value = nullptr;
        const long g = GetObjectValue(const_cast<T*>(r), &value, true);
        if (g < 0)
            return g;
        if (value == nullptr)
            return r->getLength();
        const long size = value->GetFileSize();
        return size < 0 ? size : size + r->getLength();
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
    // Called when one record is changed as a whole or is about to be freed.
    virtual void ForgetRecord(const T*) {}
    // A new empty record.
    virtual T* NewRecord() const { return new (std::nothrow) T(0x30); }
    // The common object attributes of a record for a change, or null when
    // the record has none; CommonChanged follows every change made there.
    virtual ASNPkcs15CommonObjectAttributes* MutableCommonOf(T& record)
    {
        return const_cast<ASNPkcs15CommonObjectAttributes*>(CommonOf(record));
    }
    virtual long CommonChanged(T&) { return 0; }
    // Changes a type-specific attribute of a record.
    virtual long SetTypedAttribute(T&, const SCPkcs15ObjectAttribute*) { return SC_E_PKCS15_UNSUPPORTED_ATTR; }

    TypedPointerList<SCPkcs15PathObjectInfo> m_connectedObjects;
    RecordList<T> m_records;

private:
    // Label, flags under their mask, protecting PIN, user consent.
    static long setCommon(ASNPkcs15CommonObjectAttributes& c, SCPkcs15AttributeType type,
                          const SCPkcs15ObjectAttribute& a)
    {
        switch (type) {
        case SC_ATTR_LABEL:
            c.label.clean();
            if (a.GetLength() != 0 && c.label.build(reinterpret_cast<const char*>(a.GetData()), a.GetLength()) != 1)
                return SC_E_NO_MEMORY;
            c.wasLabel = true;
            return 0;
        case SC_ATTR_OBJECT_FLAGS: {
            std::uint32_t value = 0, mask = 0;
            if (!a.GetFlags(&value, &mask))
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            const std::uint32_t current = c.wasFlags ? static_cast<std::uint32_t>(c.flags_.getBitFlags()) : 0;
            const std::uint32_t merged = (value & mask) | (current & ~mask);
            c.flags_.clean();
            if (c.flags_.build(static_cast<unsigned long>(merged)) != 1)
                return SC_E_NO_MEMORY;
            c.wasFlags = true;
            return 0;
        }
        case SC_ATTR_AUTH_ID:
            c.authId.clean();
            c.wasAuthId = a.GetLength() != 0;
            if (c.wasAuthId && c.authId.build(reinterpret_cast<const char*>(a.GetData()), a.GetLength()) != 1)
                return SC_E_NO_MEMORY;
            return 0;
        default: {
            std::uint32_t consent = 0;
            if (a.GetLength() != 0 && !a.GetInteger(&consent))
                return SC_E_PKCS15_INVALID_ATTR_VALUE;
            c.userConsent.clean();
            c.wasUserConsent = consent != 0;
            if (c.wasUserConsent)
                c.userConsent = static_cast<unsigned long long>(consent);
            return 0;
        }
        }
    }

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

class ASNPkcs15TokenInfo;
class SCPkcs15PrivateRsaKeyObject;
class SCPkcs15PrivateDsaKeyObject;
class SCPkcs15PrivateEcKeyObject;
class SCPkcs15KeyObject;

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
    const ASNPkcs15Path* GetObjectValuePath(const SCPkcs15PrivateKeyRecord* record) const override;
    // Keys are one object when their value paths are both absent or equal
    // and their key references are equal.
    long IsSameObject(const SCPkcs15PrivateKeyRecord* a, const SCPkcs15PrivateKeyRecord* b) const override;

    // 1 when the entry has no object flags or its private flag is set.
    long IsPrivateObject(void* handle) override;

    // The card-side key object of an entry whose value is a path.
    long GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create) override;
    // The entry's encoding alone: a key stays on the card, so its file adds
    // nothing (and the size needs no card).
    long GetObjectSize(void* handle) override
    {
        const SCPkcs15PrivateKeyRecord* r = Lookup(handle);
        return r == nullptr ? SC_E_PKCS15_INVALID_HANDLE : r->getLength();
    }
    // A new empty entry of the key kind the object type names (0 is RSA).
    long CreateNewObject(void** out, unsigned int objectType) override;
    // Makes and links the key object of the entry's kind; 0 when it exists.
    long CreateIndirectPrivateKeyObject(void* handle);
    // The RSA key object, its file read unless a read already answered
    // anything but a refusal for want of a PIN.
    long ReadIndirectPrivateRsaKey(void* handle, SCPkcs15PrivateRsaKeyObject** out);
    // Signing and decryption by the key object (or in software for a key
    // held in the entry); a result the reader marks unreliable is checked
    // with the public key and, as the key's userConsent allows, repeated.
    long RsaSign(void* handle, SCRsaSignType type, SCHashAlgo hash, const unsigned char* data, unsigned int length,
                 unsigned char* out, unsigned int* outLength) override;
    long RsaDecrypt(void* handle, SCRsaDecryptType type, const unsigned char* data, unsigned int length,
                    unsigned char* out, unsigned int* outLength) override;
    // ECDSA and ECDH by the card-side key object; no retries.
    long EcSign(void* handle, SCHashAlgo hash, const unsigned char* data, unsigned int length, unsigned char* out,
                unsigned int* outLength) override;
    long EcDecrypt(void* handle, const unsigned char* data, unsigned int length, unsigned char* out,
                   unsigned int* outLength) override;

    // ---- attributes that need the key value or its public part ----

    // The id a generic id (0xFF0000xx) stands for in this list, the id
    // itself outside that range, or SC_E_PKCS15_INVALID_ATTR.
    static long GetObjectSpecificAttributeType(SCPkcs15AttributeType id);
    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute) override;
    // Without object flags: whether the PrKDF file is writable under the
    // list's PIN (or the application's user PIN).
    long IsReadOnlyObject(void* handle) override;
    long GetPrivateKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    long GetPrivateRsaKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    long GetPrivateDsaKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    long GetPrivateEcKeyAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    long GetPrivateRsaKeyValueAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    long GetPrivateDsaKeyValueAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    long GetPrivateEcKeyValueAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    static long GetPrivateRsaKeyInfo(const ASNPkcs15RSAPrivateKeyObject& value, SCPkcs15ObjectAttribute* attribute);
    // Public-key facts from the key identifiers: the stored hash (idType 4)
    // or the stored public key (idType 9999). `keyKind` -1: unknown.
    static long ReadPublicKeyInfoFromIdentifiers(int keyKind, const ASNPkcs15CommonPrivateKeyAttributes* attributes,
                                                 SCPkcs15ObjectAttribute* attribute);
    // The DSA-family and EC key objects, read as ReadIndirectPrivateRsaKey does.
    long ReadIndirectPrivateDsaKey(void* handle, SCPkcs15PrivateDsaKeyObject** out);
    long ReadIndirectPrivateEcKey(void* handle, SCPkcs15PrivateEcKeyObject** out);
    // Supported operations (0x10105), domain parameters (0x10106) and p, q,
    // g of the application's TokenInfo, which is read first when it has not
    // been; other ids SC_E_PKCS15_INVALID_ATTR.
    long GetAttributesFromTokenInfo(SCPkcs15ObjectAttribute* attribute, unsigned int flags);
    // The answer from a TokenInfo record: it holds none of these facts for a
    // key, so every attribute is SC_E_PKCS15_ATTR_NOT_FOUND.
    static long ReadAttributesFromTokenInfo(const ASNPkcs15TokenInfo& tokenInfo, SCPkcs15ObjectAttribute* attribute,
                                            unsigned int flags);

    // ---- placing keys on the card ----

    // A new key: a key file from 0x6000 in the PrKDF's directory, or a key
    // reference where the card keeps keys of this kind by reference.
    long CreateNewIndirectPrivateKeyValue(void* handle, SCFileLifeStatus lifeStatus, unsigned long long creationCode,
                                          const SCSecurityObjectInfo& securityInfo);
    // Points the entry at an existing key at `path`.
    long AddNewIndirectPrivateKeyValue(const SCPath* path, void* handle);
    // Sets the value path (and the key reference), or allocates one when
    // `path` is null: `keyReference` 0xFF a key file, 0 a key reference.
    long ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path, unsigned char keyReference);

protected:
    long TypeOf(const SCPkcs15PrivateKeyRecord& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15PrivateKeyRecord& record) const override;
    long TypedAttribute(const SCPkcs15PrivateKeyRecord& record, SCPkcs15ObjectAttribute* attribute) const override;
    long SetTypedAttribute(SCPkcs15PrivateKeyRecord& record, const SCPkcs15ObjectAttribute* attribute) override;
    SCPkcs15AttributeType MapAnyAttribute(SCPkcs15AttributeType any, std::uint32_t objectType) const override;

private:
    long setPrivateKeyAttribute(SCPkcs15PrivateKeyRecord& record, const SCPkcs15ObjectAttribute& attribute);
    // Where value readers go when the key and the identifiers know nothing.
    long valueFallback(SCPkcs15PrivateKeyRecord& record, SCPkcs15ObjectAttribute* attribute);
    bool nativeKey(const SCPkcs15PrivateKeyRecord& record, const SCPkcs15KeyObject* key) const;
    unsigned short pinReferenceForWrites() const;
    // The first key reference that no key of the application (but
    // `exclude`) uses under `directory`; SC_E_NO_REFERENCED_DATA when none
    // is left, SC_E_INVALID_FILE_TYPE when the directory is a file of the
    // application.
    long firstUnusedKeyReference(const SCPath& directory, unsigned char& reference, void* exclude);
};

class SCPkcs15SecretKeyObject;

// Secret-key directory files. Each entry's chosen alternative is decoded
// into its parts when first asked for and encoded again after a change.
class SCPkcs15SecretKeyList : public SCPkcs15ObjectList<SCPkcs15SecretKeyRecord> {
public:
    explicit SCPkcs15SecretKeyList(SCCard* card = nullptr);
    ~SCPkcs15SecretKeyList() override;

    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute) override;
    long SetObjectAttribute(const SCPkcs15ObjectAttribute* attribute, void* handle) override;
    long GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create) override;
    long IsPrivateObject(void* handle) override;
    long IsReadOnlyObject(void* handle) override;
    long CreateNewObject(void** out, unsigned int objectType) override;
    const ASNPkcs15Path* GetObjectValuePath(const SCPkcs15SecretKeyRecord* record) const override;
    // Keys are one object when their value paths are both absent or equal
    // and their key references are equal.
    long IsSameObject(const SCPkcs15SecretKeyRecord* a, const SCPkcs15SecretKeyRecord* b) const override;

    // The value object of an entry whose value is a path, made on first use.
    long CreateIndirectSecretKeyObject(void* handle);
    // Sets the entry's value path, or picks the first free identifier from
    // 7000 in the directory file's DF when `path` is null.
    long ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path);
    // A new key file for the entry, created by the next UpdateObject.
    long CreateNewIndirectSecretKeyObject(void* handle, SCFileLifeStatus lifeStatus, unsigned long long creationCode,
                                          const SCSecurityObjectInfo& securityInfo);

protected:
    long TypeOf(const SCPkcs15SecretKeyRecord& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15SecretKeyRecord& record) const override;
    long CommonChanged(SCPkcs15SecretKeyRecord& record) override;
    long TypedAttribute(const SCPkcs15SecretKeyRecord& record, SCPkcs15ObjectAttribute* attribute) const override;
    long SetTypedAttribute(SCPkcs15SecretKeyRecord& record, const SCPkcs15ObjectAttribute* attribute) override;
    void Forget() override;
    void ForgetRecord(const SCPkcs15SecretKeyRecord* record) override;

private:
    // The decoded parts of a record, or null when they do not decode.
    ASNPkcs15SecretKeyBody* bodyOf(const SCPkcs15SecretKeyRecord& record) const;
    // Encodes the parts into the record's chosen alternative.
    long encode(SCPkcs15SecretKeyRecord& record);
    SCPkcs15SecretKeyObject* valueObjectOf(const SCPkcs15SecretKeyRecord& record) const;
    // Through the value object: 0x1, 0x104, 0x30101 and 0x30102.
    long valueAttribute(SCPkcs15SecretKeyRecord& record, SCPkcs15ObjectAttribute* attribute);
    unsigned short pinReferenceForWrites() const;

    mutable std::map<const SCPkcs15SecretKeyRecord*, std::unique_ptr<ASNPkcs15SecretKeyBody>> m_bodies;
    std::map<const SCPkcs15SecretKeyRecord*, SCPkcs15SecretKeyObject*> m_values;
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

    const ASNPkcs15Path* GetObjectValuePath(const ASNany* record) const override;

protected:
    const ASNPkcs15CommonObjectAttributes* CommonOf(const ASNany& record) const override;
    ASNPkcs15CommonObjectAttributes* MutableCommonOf(ASNany& record) override;
    // Encodes the changed common attributes into the record in place of its
    // first element.
    long CommonChanged(ASNany& record) override;
    void Forget() override
    {
        m_common.clear();
        m_class.clear();
        m_valuePath.clear();
    }
    void ForgetRecord(const ASNany* record) override
    {
        m_common.erase(record);
        m_class.erase(record);
        m_valuePath.erase(record);
    }
    // How deep the value's path lies in the type attributes [1]: 1 when they
    // are the value itself, 2 when the value is their first member
    // (certificates, public keys).
    virtual int ValueDepth() const { return 2; }
    // The record's second element (the common key, certificate or data
    // object attributes) decoded raw, or null.
    const ASNany* ClassElementOf(const ASNany& record) const;
    // The iD of the class attributes, when the record has one.
    long IdAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const;

private:
    mutable std::map<const ASNany*, std::unique_ptr<ASNPkcs15CommonObjectAttributes>> m_common;
    mutable std::map<const ASNany*, std::unique_ptr<ASNany>> m_class;
    mutable std::map<const ASNany*, std::unique_ptr<ASNPkcs15Path>> m_valuePath;
};

class ASNPkcs15PublicKeyType;
class SCPkcs15PublicRsaKeyObject;
class SCPkcs15PublicEcKeyObject;
class RSAPublicKey;

class SCPkcs15PublicKeyList : public SCPkcs15EncodedObjectList {
public:
    explicit SCPkcs15PublicKeyList(SCCard* card = nullptr, bool trusted = false);
    ~SCPkcs15PublicKeyList() override;
    bool IsTrusted() const { return m_trusted; }
    void SetTrusted(bool trusted) { m_trusted = trusted; }
    // The id a generic id stands for in this list, the id itself outside
    // the generic range, or SC_E_PKCS15_INVALID_ATTR.
    static long GetObjectSpecificAttributeType(SCPkcs15AttributeType id);

protected:
    long TypeOf(const ASNany& record) const override;
    long TypedAttribute(const ASNany& record, SCPkcs15ObjectAttribute* attribute) const override;
    SCPkcs15AttributeType MapAnyAttribute(SCPkcs15AttributeType any, std::uint32_t objectType) const override;
    long SetTypedAttribute(ASNany& record, const SCPkcs15ObjectAttribute* attribute) override;
    long CommonChanged(ASNany& record) override;
    void Forget() override;
    void ForgetRecord(const ASNany* record) override;

public:
    // The key-file answers need the entry's key object: accessFlags without
    // stored flags, modulus, exponent and hash of a key in a card file.
    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute) override;
    // The card-side key object of an RSA entry whose value is a key file.
    long GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create) override;
    long CreateIndirectPublicRsaKeyObject(void* handle);
    // A new entry: RSA for 0x010201xx, EC for the EC type or a type without
    // bits 8..15; other types SC_E_PKCS15_UNSUPPORTED_TYPE.
    long CreateNewObject(void** out, unsigned int objectType) override;
    // Points an RSA entry at `path`, or with none at a new key file from
    // 0x7000 in the PuKDF's directory; a key held in the entry moves there.
    long ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path);
    // A new key file for an RSA entry, created on the card when written.
    long CreateNewIndirectPublicRsaKeyObject(void* handle, SCFileLifeStatus lifeStatus,
                                             unsigned long long creationCode, const SCSecurityObjectInfo& securityInfo);
    // The card-side key object of an EC entry whose value is a key file.
    long CreateIndirectPublicEcKeyObject(void* handle);
    // Writes every RSA key file; an EC key object writes nothing (the card
    // makes the EC public key when it generates the pair).
    long UpdateAllConnectedObjects() override;
    // A new key file for an EC entry (from 0x7000 in the PuKDF's directory)
    // and its key object, which the card fills when it generates the pair.
    long CreateNewIndirectPublicEcKeyObject(void* handle, SCFileLifeStatus lifeStatus, unsigned long long creationCode,
                                            const SCSecurityObjectInfo& securityInfo);
    // The same key: equal value paths, or where either entry has none (a key
    // held in the entry), equal non-empty iDs.
    long IsSameObject(const ASNany* a, const ASNany* b) const override;
    // 1 only when the entry's flags say private.
    long IsPrivateObject(void* handle) override;
    // Without flags: whether the PuKDF file is writable under the list's PIN
    // (or the application's user PIN), or else an RSA entry's key file.
    long IsReadOnlyObject(void* handle) override;
    // Modulus and public exponent of an RSA entry: from its key file, or the
    // key held in the entry; SC_E_PKCS15_ATTR_UNEXTRACTABLE when there is none
    // to give. A null `out` is a programming error (ZirizException).
    long GetPublicRsaKeyValue(void* handle, RSAPublicKey* out);

private:
    unsigned short pinReferenceForWrites() const;
    // The entry's linked EC key object, or null.
    SCPkcs15PublicEcKeyObject* ecKeyObjectOf(const ASNany* record) const;
    // The key file of an entry whose value names one: read unless a read
    // already answered anything but a refusal for want of a PIN.
    long readKeyFile(SCPkcs15PublicRsaKeyObject* key);
    // The record decoded as a public-key entry, or null when it does not decode.
    const ASNPkcs15PublicKeyType* decodedOf(const ASNany& record) const;
    // Encodes `entry` into `record` in place.
    long storeEntry(ASNany& record, const ASNPkcs15PublicKeyType& entry);
    // The entry's linked RSA key object, or null.
    SCPkcs15PublicRsaKeyObject* keyObjectOf(const ASNany* record) const;
    // The record of a new entry of `kind` (an ASNPkcs15PublicKeyType key
    // type) whose key file is still to be made, given a fresh value path.
    long newIndirectEntry(void* handle, int kind, ASNany** out);
    // Creates and links a key object of the entry's kind for `r` (path: the
    // key file, or none yet).
    long attachKeyObject(const ASNany* r, const ASNPkcs15PublicKeyType& e, const ASNPkcs15Path* path,
                         SCPkcs15KeyObject** out);
    // Modulus or exponent of a key in a card file; 1: the entry is unchanged.
    long setKeyFileComponent(ASNany& record, const SCPkcs15ObjectAttribute& attribute);

    bool m_trusted;
    mutable std::map<const ASNany*, std::unique_ptr<ASNPkcs15PublicKeyType>> m_decoded;
    std::map<const ASNany*, SCPkcs15PathObjectInfo*> m_keyObjects;
};

class SCPkcs15AuthObjectList : public SCPkcs15ObjectList<SCPkcs15AuthObject> {
public:
    explicit SCPkcs15AuthObjectList(SCCard* card = nullptr);
    // PIN records are never private: every caller may see which PINs exist.
    long IsPrivateObject(void* handle) override;
    // Nor changed through their attributes: the application's PIN
    // operations change PINs.
    long IsReadOnlyObject(void* handle) override;
    // PIN records have no value file; the same non-empty authId names the
    // same PIN, so that a refresh keeps the records the other lists point at
    // as their protecting PIN.
    long IsSameObject(const SCPkcs15AuthObject* a, const SCPkcs15AuthObject* b) const override;

protected:
    long TypeOf(const SCPkcs15AuthObject& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15AuthObject& record) const override;
    long TypedAttribute(const SCPkcs15AuthObject& record, SCPkcs15ObjectAttribute* attribute) const override;
};

// A new, empty directory file for an ODF kind (0xA0..0xA8), or null.
SCPkcs15PathObjectInfo* NewDirectoryFileOfKind(unsigned char kind, SCCard* card);

#endif
