/*
 * Holds the entries of EF.ODF as an owning list of tagged path records. ReadObjects and
 * WriteObjects pass a file through that list, while AddNewHead and AddNewTail build an entry with
 * makeEntry and hand it over, so the list frees it from then on. SearchObjectByTag walks the typed
 * entries in order.
 */
#include "scpkcs15odf.h"

SCPkcs15ODF::SCPkcs15ODF(SCCard* card)
    : SCPkcs15PathObjectInfo(card), m_entries(true, RECORDLIST_TAGGED | RECORDLIST_ANY_TAG, 0xFF)
{
}

SCPkcs15ODF::~SCPkcs15ODF() = default;

long SCPkcs15ODF::ReadObjects(GenericFile* file, unsigned int size)
{
    long r = m_entries.Read(file, static_cast<long>(size));
    if (r < 0)
        return r;
    for (__ListPosition* p = m_entries.GetHeadPosition(); p != nullptr;) {
        const unsigned char tag = RecordList<SCPkcs15OdfEntry>::GetNext(p)->tag;
        // Checks the typed entries alone; records kept raw are not looked at. Tag 0xA8 passes and
        // 0xA9 fails, leaving the entries already read for the caller to clear.
        if (tag < 0xA0 || tag > 0xA8)
            return SC_E_INVALID_DATA_FORMAT;
    }
    return r;
}

void SCPkcs15ODF::ClearObjects() { m_entries.Clean(); }

long SCPkcs15ODF::WriteObjects(GenericFile* file) const { return m_entries.Write(file); }

void SCPkcs15ODF::Clean(bool full) { SCPkcs15PathObjectInfo::Clean(full); }

SCPkcs15OdfEntry* SCPkcs15ODF::makeEntry(unsigned char tag, const unsigned short* path, unsigned short length)
{
    // Bit 0x20 marks a constructed tag: 0x80 becomes 0xA0, and 0xA0 stays as it is.
    SCPkcs15OdfEntry* e = new (std::nothrow) SCPkcs15OdfEntry(static_cast<unsigned char>(tag | 0x20));
    if (e == nullptr)
        return nullptr;
    e->flags |= ASN_FLAG_CONSTRUCTED | ASN_FLAG_TAGGED;
    bool ok;
    try {
        ok = e->inner.setPath(path, length);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        delete e;
        return nullptr;
    }
    return e;
}

SCPkcs15OdfEntry* SCPkcs15ODF::AddNewHead(unsigned char tag, const unsigned short* path, unsigned short length)
{
    SCPkcs15OdfEntry* e = makeEntry(tag, path, length);
    if (e != nullptr && m_entries.AddHead(e) == nullptr) {
        delete e;
        return nullptr;
    }
    return e;
}

SCPkcs15OdfEntry* SCPkcs15ODF::AddNewTail(unsigned char tag, const unsigned short* path, unsigned short length)
{
    SCPkcs15OdfEntry* e = makeEntry(tag, path, length);
    if (e != nullptr && m_entries.AddTail(e) == nullptr) {
        delete e;
        return nullptr;
    }
    return e;
}

SCPkcs15OdfEntry* SCPkcs15ODF::SearchObjectByTag(unsigned char tag, __ListPosition*& pos) const
{
    // A null position starts at the head, any other just after it, so feeding the result back in
    // visits duplicates of a tag.
    __ListPosition* p = pos == nullptr ? m_entries.GetHeadPosition() : pos->pNodeNext;
    while (p != nullptr) {
        __ListPosition* here = p;
        SCPkcs15OdfEntry* e = RecordList<SCPkcs15OdfEntry>::GetNext(p);
        if (e->tag == tag) {
            pos = here;
            return e;
        }
    }
    pos = nullptr;
    return nullptr;
}
