/*
 * Turns the file's bytes into application records and back again without losing what it does not
 * understand. ReadObjects clears the state and lets readLoop sort each TLV into m_records, the
 * single m_sigG or the raw m_other. m_order remembers the sequence by plain pointers, and
 * WriteObjects follows it. Records derived from raw TLVs stand in m_barePairs instead of m_order,
 * because their raw bytes are what gets written. Every change to the lists therefore has to keep
 * m_order and m_barePairs in step.
 */
#include "scpkcs15carddir.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// A record taken only when it encodes back to the very bytes it came from.
int readExactly(ASNobject& record, const ASNany& raw)
{
    int r;
    try {
        r = record.readAny(&raw);
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    // Only total lengths are compared: a template of 20 bytes that would encode to 18 is a
    // no-match, so the caller tries the next form or keeps it raw.
    if (r == 1 && record.getLength() != raw.getLength())
        return EASN_NOMATCH;
    return r;
}

}  // namespace

SCPkcs15CardDir::SCPkcs15CardDir(SCCard* card)
    : SCPkcs15PathObjectInfo(card), m_records(true, 8), m_sigGPresent(false), m_other(true, 8)
{
    SetPath(static_cast<unsigned short>(0x2F00), 0, 0);
}

SCPkcs15CardDir::~SCPkcs15CardDir()
{
    CleanAll();
}

void SCPkcs15CardDir::CleanAll()
{
    // The order and the pairs only point at objects of the two lists, so they are emptied before
    // those objects go.
    m_order.clear();
    m_barePairs.clear();
    m_records.Clean();
    m_other.Clean();
    // Only the flag is reset; m_sigG keeps its old content, so HasSigG decides whether SigG means
    // anything.
    m_sigGPresent = false;
}

void SCPkcs15CardDir::ClearObjects()
{
    CleanAll();
}

bool SCPkcs15CardDir::IsEmpty() const
{
    return m_records.IsEmpty() && m_other.IsEmpty();
}

bool SCPkcs15CardDir::HasRecord(const ASNPkcs15DIRRecord* record) const
{
    return record != nullptr && m_records.Find(const_cast<ASNPkcs15DIRRecord*>(record)) != nullptr;
}

bool SCPkcs15CardDir::AddRecord(ASNPkcs15DIRRecord* record)
{
    if (record == nullptr)
        return false;
    // The order entry comes first because it is easy to undo if the list refuses the record. On
    // false nothing is kept and the record still belongs to the caller.
    try {
        m_order.push_back({ENTRY_RECORD, record});
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_records.AddTail(record) == nullptr) {
        m_order.pop_back();
        return false;
    }
    return true;
}

void SCPkcs15CardDir::eraseEntry(const void* object)
{
    m_order.erase(std::remove_if(m_order.begin(), m_order.end(), [&](const Entry& e) { return e.object == object; }),
                  m_order.end());
}

void SCPkcs15CardDir::DeleteRecord(ASNPkcs15DIRRecord* record)
{
    // A pointer that is not in the list is neither touched nor destroyed.
    __ListPosition* p = m_records.Find(record);
    if (p == nullptr)
        return;
    m_records.RemoveAt(p);
    eraseEntry(record);
    // A derived record has no order entry of its own. Its source TLVs must go too, or the next
    // write would bring the application back. The path is null when the source was one whole
    // template.
    for (auto it = m_barePairs.begin(); it != m_barePairs.end(); ++it) {
        if (it->record != record)
            continue;
        for (ASNany* raw : {it->aid, it->path}) {
            eraseEntry(raw);
            if (__ListPosition* q = m_other.Find(raw)) {
                m_other.RemoveAt(q);
                delete raw;
            }
        }
        m_barePairs.erase(it);
        break;
    }
    delete record;
}

bool SCPkcs15CardDir::BuildSigG(const char* label)
{
    if (!m_sigG.build(label))
        return false;
    // No order entry is made here: WriteObjects puts a SigG template without one at the end.
    m_sigGPresent = true;
    return true;
}

long SCPkcs15CardDir::ReadObjects(GenericFile* file, unsigned int size)
{
    CleanAll();
    if (size == 0)
        return 0;
    long r;
    try {
        r = readLoop(file, size);
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r < 0) {
        // After a failed read the records are gone but the SigG flag survives.
        const bool sigG = m_sigGPresent;
        CleanAll();
        m_sigGPresent = sigG;
    }
    return r;
}

long SCPkcs15CardDir::readLoop(GenericFile* file, unsigned int size)
{
    unsigned long count = 0;
    ASNany* lastAid = nullptr;  // a bare PKCS#15 identifier waiting for its path
    while (count < size) {
        // One byte is peeked to detect padding, then the position is restored so that the TLV
        // reader sees the tag.
        const std::int64_t pos = file->get_pos();
        unsigned char b = 0;
        std::uint64_t got = 0;
        if (file->read(1, &b, &got) != 0 || got != 1)
            return SC_E_NO_MEMORY;
        // Padding in first place means an empty file. Later padding is skipped byte by byte and
        // not recorded, so it is not written back.
        if (b == 0x00 || b == 0xFF) {
            if (count == 0)
                return 0;
            ++count;
            continue;
        }
        if (file->set_pos(pos) != 0)
            return SC_E_NO_MEMORY;
        std::unique_ptr<ASNany> raw(new ASNany(TAG_ANY));
        raw->flags |= ASN_FLAG_TAGGED;
        long n = raw->read(file, static_cast<long>(size - count), 0);
        if (n > 0 && (raw->flags & (ASN_FLAG_NDEF | ASN_FLAG_EXPL_NDEF)) != 0)
            n = EASN_NOMATCH;  // card data is DER
        if (n < 1)
            return n == EASN_NOMATCH || n == EASN_NDEF || n == EASN_INCOMPLETE ? SC_E_INVALID_DATA_FORMAT
                                                                                : SC_E_NO_MEMORY;
        // Cleared only when a typed object will be written in place of the raw TLV.
        bool toOther = true;
        ASNany* keptAid = nullptr;
        if (raw->tag == 0x4F) {
            if (ASNPkcs15DIRRecord::isPkcs15Aid(reinterpret_cast<const unsigned char*>(raw->getMemory()),
                                                static_cast<unsigned int>(raw->getContentLength())))
                keptAid = raw.get();
        } else if (raw->tag == 0x51 && lastAid != nullptr) {
            std::unique_ptr<ASNPkcs15DIRRecord> rec(new ASNPkcs15DIRRecord(0x61));
            int br = rec->build(nullptr, 0, nullptr);
            if (br != 1 || rec->path.build(raw->getMemory(), raw->getContentLength()) != 1)
                return SC_E_NO_MEMORY;
            // Marks the optional path as present in the record.
            rec->wasPath = true;
            if (m_records.AddTail(rec.get()) == nullptr)
                return SC_E_NO_MEMORY;
            m_barePairs.push_back({rec.release(), lastAid, raw.get()});
        } else if (raw->tag == 0x61) {
            std::unique_ptr<ASNPkcs15DIRRecord> rec(new ASNPkcs15DIRRecord(0x61));
            // The forms are tried in turn: plain, SigG, then exchanged tags. Running out of memory
            // ends the read instead of passing for a mismatch.
            int rr = readExactly(*rec, *raw);
            if (rr == EASN_FILE || rr == EASN_MEM)
                return SC_E_NO_MEMORY;
            if (rr == 1) {
                if (m_records.AddTail(rec.get()) == nullptr)
                    return SC_E_NO_MEMORY;
                m_order.push_back({ENTRY_RECORD, rec.release()});
                toOther = false;
            } else {
                ASNSigGDirRecord sigG;
                int sr = readExactly(sigG, *raw);
                if (sr == EASN_FILE || sr == EASN_MEM)
                    return SC_E_NO_MEMORY;
                if (sr == 1) {
                    // A later SigG template replaces an earlier one.
                    m_sigG = sigG;
                    m_sigGPresent = true;
                    // The replacement also takes the later position: SigG, A, SigG is written as
                    // A, SigG.
                    eraseEntry(&m_sigG);
                    m_order.push_back({ENTRY_SIGG, &m_sigG});
                    toOther = false;
                } else if (sr == EASN_NOMATCH || sr == EASN_NDEF) {
                    std::unique_ptr<ASNPkcs15DIRRecord_Cryptotech> ct(new ASNPkcs15DIRRecord_Cryptotech(0x61));
                    int cr = readExactly(*ct, *raw);
                    if (cr == EASN_FILE || cr == EASN_MEM)
                        return SC_E_NO_MEMORY;
                    // The exchanged tags would be written as a plain template:
                    // the record is kept raw in the file and a plain copy
                    // describes the application.
                    if (cr == 1) {
                        std::unique_ptr<ASNPkcs15DIRRecord> copy(new ASNPkcs15DIRRecord(0x61));
                        *copy = *ct;
                        if (m_records.AddTail(copy.get()) == nullptr)
                            return SC_E_NO_MEMORY;
                        m_barePairs.push_back({copy.release(), raw.get(), nullptr});
                    }
                }
            }
        }
        // Taken now because raw is empty once the list has received the TLV.
        const long tlvSize = raw->getLength();
        if (toOther) {
            if (m_other.AddTail(raw.get()) == nullptr)
                return SC_E_NO_MEMORY;
            ASNany* kept = raw.release();
            m_order.push_back({ENTRY_OTHER, kept});
            // A path uses up the waiting identifier, so a second bare path makes no second record.
            // Other TLVs between the two do not break the pair.
            if (keptAid != nullptr)
                lastAid = kept;
            else if (kept->tag == 0x51)
                lastAid = nullptr;
        }
        count += static_cast<unsigned long>(tlvSize > 0 ? tlvSize : n);
        if (count > size)
            return SC_E_INVALID_DATA_FORMAT;
    }
    return static_cast<long>(size);
}

long SCPkcs15CardDir::WriteObjects(GenericFile* file) const
{
    long total = 0;
    bool sigGWritten = false;
    for (const Entry& e : m_order) {
        long w;
        if (e.kind == ENTRY_SIGG) {
            if (!m_sigGPresent)
                continue;
            w = WriteAsnObject(&m_sigG, file);
            sigGWritten = true;
        } else {
            w = static_cast<const ASNobject*>(e.object)->write(file);
        }
        if (w <= 0)
            return SC_E_NO_MEMORY;
        total += w;
    }
    // Covers a SigG template made by BuildSigG, which has no place in the order.
    if (m_sigGPresent && !sigGWritten) {
        long w = WriteAsnObject(&m_sigG, file);
        if (w <= 0)
            return SC_E_NO_MEMORY;
        total += w;
    }
    return total;
}
