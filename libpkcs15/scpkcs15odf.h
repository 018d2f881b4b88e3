// EF.ODF: where an application's object directory files lie, and the record
// list it is decoded through (a file of concatenated BER records; records that
// do not decode are kept raw and written back in their place).
#ifndef LIBPKCS15_SCPKCS15ODF_H
#define LIBPKCS15_SCPKCS15ODF_H

#include <new>
#include <vector>

#include "PtrList.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnexpl.h"

#include "asnpkcs15path.h"
#include "scpkcs15err.h"
#include "scpkcs15pathobjectinfo.h"

enum RecordListOptions : unsigned int {
    RECORDLIST_TAGGED = 0x01,
    RECORDLIST_ANY_TAG = 0x02,
    RECORDLIST_KEEP_ENCODING = 0x10,
    // Raw records are written after every typed record (object directory
    // files) instead of in the places they were read from (EF.ODF).
    RECORDLIST_RAW_LAST = 0x20,
};

template <class T>
class RecordList : public TypedPointerList<T> {
public:
    typedef long (*RecordCheck)(T* record);

    RecordList(bool owning, unsigned int options, unsigned char expectedTag, RecordCheck check = nullptr)
        : TypedPointerList<T>(owning, 8), m_unrecognised(true, 8), m_check(check), m_options(options),
          m_expectedTag(expectedTag)
    {
    }
    ~RecordList() override
    {
        TypedPointerList<T>::Clean();
        m_unrecognised.Clean();
    }

    // Decodes `length` bytes of records; the length read (0 for an empty file)
    // or an error code.
    long Read(GenericFile* file, long length);
    // Every record in file order: recognised ones in list order, each raw one
    // after the recognised records that came before it. Bytes written or an
    // error code.
    long Write(GenericFile* file) const;

    const TypedPointerList<ASNany>& Unrecognised() const { return m_unrecognised; }
    void ClearUnrecognised()
    {
        m_unrecognised.Clean();
        m_rawAnchors.clear();
    }
    // Replaces the raw records with those of `other`, which keeps none; false
    // when a node cannot be allocated (the records not moved stay in `other`).
    bool TakeUnrecognisedFrom(RecordList& other)
    {
        ClearUnrecognised();
        while (other.m_unrecognised.GetCount() > 0) {
            ASNany* raw = static_cast<ASNany*>(other.m_unrecognised.GetHeadPosition()->pElement);
            if (m_unrecognised.AddTail(raw) == nullptr)
                return false;
            other.m_unrecognised.RemoveHead();
            m_rawAnchors.push_back(other.m_rawAnchors.empty() ? this->GetCount() : other.m_rawAnchors.front());
            if (!other.m_rawAnchors.empty())
                other.m_rawAnchors.erase(other.m_rawAnchors.begin());
        }
        return true;
    }

    // Called with each new empty record before it is decoded; a non-zero
    // answer ends the reading with that status.
    void SetRecordInitializer(RecordCheck check) { m_check = check; }
    RecordCheck GetRecordInitializer() const { return m_check; }
    unsigned int GetReadFlags() const { return m_options; }
    unsigned char GetExpectedTag() const { return m_expectedTag; }

private:
    TypedPointerList<ASNany> m_unrecognised;
    // For each raw record: how many recognised records stood before it.
    std::vector<int> m_rawAnchors;
    RecordCheck m_check;
    unsigned int m_options;
    unsigned char m_expectedTag;
};

template <class T>
long RecordList<T>::Read(GenericFile* file, long length)
{
    TypedPointerList<T>::Clean();
    ClearUnrecognised();
    if (length == 0)
        return 0;
    if (length < 0)
        return SC_E_INVALID_DATA_FORMAT;
    long count = 0;
    while (count < length) {
        const std::int64_t pos = file->get_pos();
        unsigned char b = 0;
        std::uint64_t got = 0;
        if (file->read(1, &b, &got) != 0 || got != 1)
            return SC_E_PKCS15_FILE;
        if (b == 0x00 || b == 0xFF) {
            // Padding: a file that starts with it is empty.
            if (count == 0)
                return 0;
            ++count;
            continue;
        }
        if (file->set_pos(pos) != 0)
            return SC_E_PKCS15_FILE;
        ASNany* raw = new (std::nothrow) ASNany(TAG_ANY);
        if (raw == nullptr)
            return SC_E_NO_MEMORY;
        if (m_options & RECORDLIST_TAGGED)
            raw->flags |= ASN_FLAG_TAGGED;
        else
            raw->flags &= ~ASN_FLAG_TAGGED;
        long size;
        try {
            size = raw->read(file, length - count,
                             static_cast<unsigned char>((m_options & RECORDLIST_KEEP_ENCODING) ? ASN_FLAG_CONST : 0));
        } catch (const std::bad_alloc&) {
            size = EASN_MEM;
        }
        // Card data is DER: an indefinite length is refused.
        if (size > 0 && (raw->flags & (ASN_FLAG_NDEF | ASN_FLAG_EXPL_NDEF)) != 0)
            size = EASN_NDEF;
        if (size < 1) {
            delete raw;
            return (size == EASN_NOMATCH || size == EASN_NDEF) ? SC_E_INVALID_DATA_FORMAT : SC_E_NO_MEMORY;
        }
        T* record = new (std::nothrow) T(raw->tag);
        if (record == nullptr || this->AddTail(record) == nullptr) {
            delete record;
            delete raw;
            return SC_E_NO_MEMORY;
        }
        if (m_options & RECORDLIST_TAGGED)
            record->flags |= ASN_FLAG_TAGGED;
        else
            record->flags &= ~ASN_FLAG_TAGGED;
        if (m_check != nullptr) {
            long c = m_check(record);
            if (c != 0) {
                TypedPointerList<T>::DeleteTail();
                delete raw;
                return c;
            }
        }
        int r;
        try {
            r = record->readAny(raw);
        } catch (const std::bad_alloc&) {
            r = EASN_MEM;
        }
        // Only a record that encodes back to the very bytes is taken; any
        // other stays raw, so that writing the file back loses nothing.
        if (r == 1 && record->getLength() != raw->getLength())
            r = EASN_NOMATCH;
        if (r == EASN_FILE || r == EASN_MEM) {
            TypedPointerList<T>::DeleteTail();
            delete raw;
            return r == EASN_FILE ? SC_E_PKCS15_FILE : SC_E_NO_MEMORY;
        }
        const bool accepted =
            r == 1 && ((m_options & RECORDLIST_ANY_TAG) != 0 || record->tag == m_expectedTag);
        if (accepted) {
            delete raw;
        } else {
            TypedPointerList<T>::DeleteTail();
            if (m_unrecognised.AddTail(raw) == nullptr) {
                delete raw;
                return SC_E_NO_MEMORY;
            }
            m_rawAnchors.push_back(this->GetCount());
        }
        count += size;
    }
    return count == length ? length : SC_E_INVALID_DATA_FORMAT;
}

template <class T>
long RecordList<T>::Write(GenericFile* file) const
{
    long total = 0;
    size_t ri = 0;
    __ListPosition* rp = m_unrecognised.GetHeadPosition();
    const bool rawLast = (m_options & RECORDLIST_RAW_LAST) != 0;
    auto rawUpTo = [&](int before) -> bool {
        while (!rawLast && rp != nullptr && ri < m_rawAnchors.size() && m_rawAnchors[ri] <= before) {
            long w = TypedPointerList<ASNany>::GetNext(rp)->write(file);
            ++ri;
            if (w <= 0)
                return false;
            total += w;
        }
        return true;
    };
    int index = 0;
    if (!rawUpTo(0))
        return SC_E_NO_MEMORY;
    for (__ListPosition* p = this->GetHeadPosition(); p != nullptr;) {
        long w = TypedPointerList<T>::GetNext(p)->write(file);
        if (w <= 0)
            return SC_E_NO_MEMORY;
        total += w;
        if (!rawUpTo(++index))
            return SC_E_NO_MEMORY;
    }
    while (rp != nullptr) {
        long w = TypedPointerList<ASNany>::GetNext(rp)->write(file);
        if (w <= 0)
            return SC_E_NO_MEMORY;
        total += w;
    }
    return total;
}

typedef ASNexpl<ASNPkcs15Path> SCPkcs15OdfEntry;

class SCPkcs15ODF : public SCPkcs15PathObjectInfo {
public:
    explicit SCPkcs15ODF(SCCard* card);
    ~SCPkcs15ODF() override;

    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;
    void Clean(bool full) override;

    SCPkcs15OdfEntry* AddNewHead(unsigned char tag, const unsigned short* path, unsigned short length);
    SCPkcs15OdfEntry* AddNewTail(unsigned char tag, const unsigned short* path, unsigned short length);
    __ListPosition* GetHeadPosition() const { return m_entries.GetHeadPosition(); }
    __ListPosition* GetTailPosition() const { return m_entries.GetTailPosition(); }
    static SCPkcs15OdfEntry* GetNext(__ListPosition*& pos) { return RecordList<SCPkcs15OdfEntry>::GetNext(pos); }
    static SCPkcs15OdfEntry* GetPrev(__ListPosition*& pos) { return RecordList<SCPkcs15OdfEntry>::GetPrev(pos); }
    SCPkcs15OdfEntry* SearchObjectByTag(unsigned char tag, __ListPosition*& pos) const;
    int GetCount() const { return m_entries.GetCount(); }
    const RecordList<SCPkcs15OdfEntry>& Entries() const { return m_entries; }

private:
    SCPkcs15OdfEntry* makeEntry(unsigned char tag, const unsigned short* path, unsigned short length);

    RecordList<SCPkcs15OdfEntry> m_entries;
};

#endif
