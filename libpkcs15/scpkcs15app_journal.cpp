// Changes of an application that a card pulled in the middle must not leave
// half done: on the cards that cannot grow a file in place directory files
// written beside and switched to in the ODF; on every card
// that generates or imports keys the journal of what a change makes,
// cleaned up at the next connection.
#include <cstring>
#include <new>
#include <vector>

#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_card_cosmopolic.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_card_setcos441.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "scpkcs15app.h"
#include "scpkcs15card.h"
#include "scpkcs15journal.h"
#include "scpkcs15objectlist.h"

namespace {

// The journal's file, in the application DF, with room for entries added
// while the change goes on.
constexpr unsigned short kJournalFid = 0x5FF0;
constexpr unsigned int kJournalRoom = 160;
// The scratch file a key generation makes in the key's directory, first
// free identifier from here.
constexpr unsigned short kScratchFid = 0x7000;
// A directory file's new copy: its identifier with this bit flipped.
constexpr unsigned short kTwinBit = 0x0080;
// The access template of the journal: that of the user's directory files
// (on IAS-ECC only while the card holds none of them; see iasJournalRules).
constexpr unsigned long long kJournalTemplate = 0x88B1;
// One UPDATE BINARY moves at most this much.
constexpr unsigned int kOneCommand = 128;

using namespace p15journal;

bool absolutePath(SCPkcs15PathObjectInfo* file, SCPath& out)
{
    try {
        return file->GetAbsolutePath(out) && out.GetLength() >= 2;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A card that cannot grow a file where it is: the ClassIC card has no
// command for it, the SetCOS 4.4.1 driver deletes the file and creates it
// anew (a pull in between loses it). Their directory files are written
// beside; the other cards grow them in place.
bool growsOnlyAnew(SCCard* card)
{
    return dynamic_cast<SCCard_ClassIC*>(card) != nullptr || dynamic_cast<SCCard_SetCOS441*>(card) != nullptr;
}

// Deleting what is already gone is no failure.
bool gone(long r)
{
    return r >= 0 || r == SC_E_FILE_NOT_FOUND || r == SC_E_NO_REFERENCED_DATA || r == SC_E_DIR_NOT_EMPTY;
}

// A directory file cut while it grew in place (named in the journal with
// its old size): its new bytes are zeroed, which leaves the old contents.
// 1 when cut, 0 when the journal names no growth of it.
long cutGrownFile(SCPkcs15App* app, SCCard* card, SCPkcs15PathObjectInfo* file, const std::vector<Entry>& entries)
{
    SCPath at;
    if (!absolutePath(file, at))
        return 0;
    for (const Entry& e : entries) {
        if (e.kind != kEntryGrown ||
            !SCPath::ComparePaths(e.path.GetIds(), e.path.GetLength(), at.GetIds(), at.GetLength()))
            continue;
        SCFileHeader* header = nullptr;
        long r = card->SelectFileByPath(at.GetIds(), at.GetLength(), &header);
        const bool known = header != nullptr && header != SCFileHeader::NoneMarker();
        const long size = known ? static_cast<long>(header->GetSize()) : -1;
        if (known)
            SCFileHeader::Destroy(header);
        if (r < 0)
            return r;
        if (size <= static_cast<long>(e.sizeBefore))
            return 0;
        std::vector<unsigned char> zeros;
        try {
            zeros.assign(static_cast<size_t>(size) - e.sizeBefore, 0);
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        auto once = [&]() {
            return card->WriteBinaryFilePart(static_cast<unsigned short>(e.sizeBefore), zeros.data(),
                                             static_cast<unsigned short>(zeros.size()));
        };
        r = once();
        if (r == SC_E_ACCESS_DENIED) {
            r = app->VerifyPinIfObjectMatch(file->GetProtectingAuthObject(), nullptr);
            if (r >= 0)
                r = card->SelectFileByPath(at.GetIds(), at.GetLength(), nullptr);
            if (r >= 0)
                r = once();
        }
        if (r < 0)
            return r;
        file->ClearReadStatus();
        return 1;
    }
    return 0;
}

// The length of the whole BER records that `data` starts with, up to the
// first padding byte or the first record that does not fit: what a
// directory file held before a write that grew it was cut.
unsigned int wholeRecords(const unsigned char* data, unsigned int length)
{
    unsigned int at = 0;
    while (at < length) {
        unsigned int i = at;
        const unsigned char first = data[i++];
        if (first == 0x00 || first == 0xFF)
            break;
        if ((first & 0x1F) == 0x1F) {
            // A tag number of at most four more bytes.
            unsigned int n = 0;
            while (i < length && (data[i] & 0x80) != 0 && n < 4) {
                ++i;
                ++n;
            }
            if (i >= length || n >= 4)
                break;
            ++i;
        }
        if (i >= length)
            break;
        const unsigned char l = data[i++];
        unsigned long long size = l;
        if (l > 0x84 || l == 0x80)
            break;
        if (l > 0x80) {
            const unsigned int n = l & 0x7Fu;
            if (n > length - i)
                break;
            size = 0;
            for (unsigned int k = 0; k < n; ++k)
                size = size << 8 | data[i++];
        }
        if (size > length - i)
            break;
        at = i + static_cast<unsigned int>(size);
    }
    return at;
}

// The journal's compact rules (8C) from those of a directory file, the
// value of its A1 object: whoever may read the file reads the journal,
// whoever may update it updates and deletes the journal (the change that
// writes the journal deletes it too). Empty when the value holds no compact
// rules or none of them lets anybody update; false when it is malformed.
bool journalRulesFrom(const unsigned char* a1, unsigned short length, std::vector<unsigned char>& out)
{
    out.clear();
    if (a1 == nullptr || length < 2 || a1[0] != 0x8C || a1[1] > 0x7F || a1[1] > length - 2)
        return false;
    const unsigned char* v = a1 + 2;
    const unsigned int n = a1[1];
    std::vector<unsigned char> groups;
    bool updates = false;
    unsigned int i = 0;
    while (i < n) {
        const unsigned char am = v[i++];
        // The condition bytes follow for the mode bits 40..01, highest first.
        unsigned char scb[7] = {};
        unsigned int count = 0;
        unsigned char read = 0xFF, update = 0xFF;
        for (unsigned char bit = 0x40; bit != 0; bit = static_cast<unsigned char>(bit >> 1)) {
            if ((am & bit) == 0)
                continue;
            if (i + count >= n)
                return false;
            scb[count] = v[i + count];
            if (bit == 0x02)
                update = scb[count];
            if (bit == 0x01)
                read = scb[count];
            ++count;
        }
        i += count;
        // Command-specific groups (bit 80) say nothing of reading and writing.
        if ((am & 0x80) != 0)
            continue;
        unsigned char journalAm = 0;
        std::vector<unsigned char> conditions;
        if ((am & 0x02) != 0) {
            journalAm |= 0x42;
            conditions.push_back(update);
            conditions.push_back(update);
            updates = true;
        }
        if ((am & 0x01) != 0) {
            journalAm |= 0x01;
            conditions.push_back(read);
        }
        if (journalAm == 0)
            continue;
        groups.push_back(journalAm);
        groups.insert(groups.end(), conditions.begin(), conditions.end());
    }
    if (!updates || groups.size() > 0x7F)
        return true;
    out.push_back(0x8C);
    out.push_back(static_cast<unsigned char>(groups.size()));
    out.insert(out.end(), groups.begin(), groups.end());
    return true;
}

}  // namespace

long SCPkcs15App::iasJournalRules(std::vector<unsigned char>& rules)
{
    rules.clear();
    bool ruleless = false;
    try {
        // The lists of keys, certificates and data objects: the directory
        // files the changes that keep a journal write.
        for (unsigned char kind = 0; kind < 8; ++kind)
            for (__ListPosition* p = m_lists[kind].GetHeadPosition(); p != nullptr;) {
                SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
                SCPath at;
                if (file == nullptr || !absolutePath(file, at))
                    continue;
                SCFileHeader* header = nullptr;
                const long r = m_pCard->SelectFileByPath(at.GetIds(), at.GetLength(), &header);
                const bool known = header != nullptr && header != SCFileHeader::NoneMarker();
                std::vector<unsigned char> a1;
                bool withRules = false;
                if (known) {
                    unsigned short n = 0;
                    const unsigned char* v = header->GetAccessConditions(&n);
                    withRules = v != nullptr;
                    if (withRules)
                        a1.assign(v, v + n);
                    SCFileHeader::Destroy(header);
                }
                if (r == SC_E_FILE_NOT_FOUND || (r >= 0 && !known))
                    continue;
                if (r < 0)
                    return r;
                if (!withRules) {
                    ruleless = true;
                    continue;
                }
                // Rules of another form: the next file, else the template.
                if (!journalRulesFrom(a1.data(), static_cast<unsigned short>(a1.size()), rules))
                    continue;
                return rules.empty() ? kRulesRefused : kRulesGiven;
            }
        // No directory file with compact rules: the template, if it lets the
        // user write; else, where the directory files carry no rules, none.
        SCFileHeader_IAS h(SC_FH_FCP);
        if (!h.SetType(2))
            return SC_E_NO_MEMORY;
        const long r = h.SetAccessConditionsForBinaryFile(kJournalTemplate, m_securityInfo);
        if (r < 0)
            return r;
        unsigned short n = 0;
        const unsigned char* v = h.GetAccessConditions(&n);
        const bool userWrites = journalRulesFrom(v, n, rules) && !rules.empty();
        rules.clear();
        if (userWrites)
            return kRulesTemplate;
        return ruleless ? kRulesNone : kRulesRefused;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15App::RepairCutDirectoryFile(SCPkcs15PathObjectInfo* file, const unsigned char* data, unsigned int length)
{
    if (file == nullptr || data == nullptr || (m_flags & FLAG_WRITABLE) == 0 ||
        (file->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED) != 0)
        return SC_E_BAD_USAGE;
    bool listed = false;
    for (auto& kind : m_lists)
        if (kind.Find(file) != nullptr)
            listed = true;
    if (!listed)
        return SC_E_BAD_USAGE;
    const unsigned int kept = wholeRecords(data, length);
    if (kept >= length)
        return SC_E_INVALID_DATA_FORMAT;
    SCPath at;
    if (!absolutePath(file, at))
        return SC_E_NO_MEMORY;
    std::vector<unsigned char> zeros;
    try {
        zeros.assign(length - kept, 0);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    SCTransactionGuard guard(*m_pCard, true);
    auto once = [&]() {
        long r = m_pCard->SelectFileByPath(at.GetIds(), at.GetLength(), nullptr);
        if (r >= 0)
            r = m_pCard->WriteBinaryFilePart(static_cast<unsigned short>(kept), zeros.data(),
                                             static_cast<unsigned short>(zeros.size()));
        return r;
    };
    long r = once();
    if (r == SC_E_ACCESS_DENIED) {
        r = VerifyPinIfObjectMatch(file->GetProtectingAuthObject(), nullptr);
        if (r >= 0)
            r = once();
    }
    if (r < 0)
        return r;
    SCCard::writeLogData(nullptr, "PKCS#15: a directory file cut while it grew keeps its first %u bytes of records",
                         kept);
    return static_cast<long>(kept);
}

// The cards whose drivers generate and import keys.
bool SCPkcs15App::usesJournal() const
{
    return dynamic_cast<SCCard_ClassIC*>(m_pCard) != nullptr || dynamic_cast<SCCard_IAS*>(m_pCard) != nullptr ||
           dynamic_cast<SCCard_SetCOS441*>(m_pCard) != nullptr || dynamic_cast<SCCard_CosmopolIC*>(m_pCard) != nullptr;
}

long SCPkcs15App::journalPath(SCPath& path) const
{
    SCPath app;
    const long r = GetAbsPath(app);
    if (r < 0)
        return r;
    if (!path.Set(app) || !path.Append(&kJournalFid, 1))
        return SC_E_NO_MEMORY;
    return 0;
}

long SCPkcs15App::openJournal(const std::vector<unsigned char>& entries)
{
    if (!usesJournal())
        return 0;
    if (m_journal.open)
        return appendJournal(entries);
    // Refused once, not asked for again in the same call.
    if (m_journal.refused)
        return 0;
    SCPath path;
    long r = journalPath(path);
    if (r < 0)
        return r;
    std::vector<unsigned char> data;
    try {
        data.push_back(kJournalMark);
        data.insert(data.end(), entries.begin(), entries.end());
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    const unsigned int capacity = static_cast<unsigned int>(data.size()) + kJournalRoom;
    SCTransactionGuard guard(*m_pCard, true);
    SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(m_pCard);
    std::vector<unsigned char> rules;
    long given = kRulesTemplate;
    if (ias != nullptr) {
        given = iasJournalRules(rules);
        if (given < 0)
            return given;
        // A journal nobody could write would stay on the card for good.
        if (given == kRulesRefused) {
            SCCard::writeLogData(nullptr, "PKCS#15: the card's rules let nobody write a journal; the change goes on "
                                          "without it");
            m_journal.refused = true;
            return 0;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        r = m_pCard->ChangeDirByPath(path.GetIds(), static_cast<unsigned short>(path.GetLength() - 1), nullptr);
        if (r < 0)
            return r;
        // The IAS-ECC driver leaves the new file selected only when asked
        // for its header.
        SCFileHeader* header = nullptr;
        SCFileHeader** selected = ias != nullptr ? &header : nullptr;
        if (given == kRulesTemplate)
            r = m_pCard->CreateBinaryFile(static_cast<int>(capacity), kJournalFid, SC_FLS_ACTIVATED,
                                          kJournalTemplate, m_securityInfo, selected);
        else
            r = ias->CreateBinaryFileWithRules(static_cast<int>(capacity), kJournalFid,
                                               given == kRulesGiven ? rules.data() : nullptr,
                                               static_cast<unsigned short>(rules.size()), selected);
        SCFileHeader::Destroy(header);
        if (r != SC_E_ALREADY_EXISTS || attempt > 0)
            break;
        // An earlier change was interrupted: cleaned up first.
        r = SweepJournal();
        if (r < 0)
            return r;
    }
    // A card that does not let this PIN make the file: the change goes on
    // without its journal, as it always did.
    if (r == SC_E_ACCESS_DENIED || r == SC_E_UNSUPPORTED_FEATURE) {
        m_journal.refused = true;
        return 0;
    }
    if (r < 0)
        return r;
    m_journal.open = true;
    m_journal.capacity = capacity;
    m_journal.used = 0;
    r = m_pCard->WriteBinaryFile(data.data(), static_cast<unsigned short>(data.size()));
    if (r < 0)
        return r;
    m_journal.used = static_cast<unsigned int>(data.size());
    return 0;
}

long SCPkcs15App::appendJournal(const std::vector<unsigned char>& entries)
{
    if (!m_journal.open || entries.empty())
        return 0;
    // Out of room, the entries are not written: what they name is then
    // found again by the next change of the same file.
    if (m_journal.used == 0 || m_journal.used + entries.size() > m_journal.capacity)
        return 0;
    SCPath path;
    long r = journalPath(path);
    if (r < 0)
        return r;
    SCTransactionGuard guard(*m_pCard, true);
    r = m_pCard->SelectFileByPath(path.GetIds(), path.GetLength(), nullptr);
    if (r < 0)
        return r;
    // Written before the change makes what they name: an append cut short
    // leaves room the reading stops at.
    r = m_pCard->WriteBinaryFilePart(static_cast<unsigned short>(m_journal.used), entries.data(),
                                     static_cast<unsigned short>(entries.size()));
    if (r < 0)
        return r;
    m_journal.used += static_cast<unsigned int>(entries.size());
    return 0;
}

long SCPkcs15App::JournalNewFile(const unsigned short* ids, unsigned short count)
{
    if (!m_journal.open || m_journal.sweeping || ids == nullptr || count < 2)
        return 0;
    std::vector<unsigned char> entry;
    try {
        SCPath path;
        if (!path.Set(ids, count))
            return SC_E_NO_MEMORY;
        addEntry(entry, kEntryFile, 0, path);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    const unsigned int used = m_journal.used;
    const long r = appendJournal(entry);
    return r < 0 ? r : (m_journal.used != used ? 1 : 0);
}

long SCPkcs15App::JournalGrownFile(const unsigned short* ids, unsigned short count, unsigned int sizeBefore)
{
    if (!m_journal.open || m_journal.sweeping || ids == nullptr || count < 2 || sizeBefore > 0xFFFF)
        return 0;
    std::vector<unsigned char> entry;
    try {
        SCPath path;
        if (!path.Set(ids, count))
            return SC_E_NO_MEMORY;
        addGrownEntry(entry, path, sizeBefore);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    const unsigned int used = m_journal.used;
    const long r = appendJournal(entry);
    return r < 0 ? r : (m_journal.used != used ? 1 : 0);
}

long SCPkcs15App::closeJournal()
{
    if (!m_journal.open)
        return 0;
    m_journal.open = false;
    // Something the change should have deleted is still there.
    if (m_journal.leftovers) {
        m_journal.leftovers = false;
        return SweepJournal();
    }
    SCPath path;
    long r = journalPath(path);
    if (r < 0)
        return r;
    SCTransactionGuard guard(*m_pCard, true);
    r = m_pCard->ChangeDirByPath(path.GetIds(), static_cast<unsigned short>(path.GetLength() - 1), nullptr);
    if (r >= 0)
        r = m_pCard->DeleteFileById(kJournalFid);
    if (r == SC_E_FILE_NOT_FOUND)
        r = 0;
    if (r < 0)
        m_journal.pending = true;
    return r < 0 ? r : 0;
}

long SCPkcs15App::finishJournal(long result)
{
    m_journal.refused = false;
    if (!m_journal.open)
        return result;
    if (result >= 0)
        return closeJournal();
    SweepJournal();
    return result;
}

long SCPkcs15App::journalNewRecords(SCPkcs15PathObjectInfo* const* lists, void* const* records, int count,
                                    bool scratch, const SCPath* const* paths)
{
    if (!usesJournal())
        return 0;
    // Only the ClassIC card generates through a scratch file.
    scratch = scratch && dynamic_cast<SCCard_ClassIC*>(m_pCard) != nullptr;
    std::vector<unsigned char> entries;
    try {
        for (int i = 0; i < count; ++i) {
            if (lists[i] == nullptr || records[i] == nullptr)
                continue;
            SCPkcs15PathObjectInfo* value = nullptr;
            if (lists[i]->GetObjectValue(records[i], &value, true) < 0 || value == nullptr)
                continue;
            SCPath path;
            if (paths != nullptr && paths[i] != nullptr) {
                if (!path.Set(*paths[i]))
                    return SC_E_NO_MEMORY;
            } else if (!value->GetAbsolutePath(path)) {
                continue;
            }
            if (path.GetLength() < 2)
                continue;
            const long reference =
                dynamic_cast<SCPkcs15PrivateKeyList*>(lists[i]) != nullptr ? GetPrivateKeyReference(records[i]) : -1;
            // The record itself, by its list, identifier, key and value: a
            // change that wrote one list of a pair but not the other is
            // taken back.
            for (unsigned char kind = 0; kind < 9; ++kind)
                if (m_lists[kind].Find(lists[i]) != nullptr) {
                    SCPkcs15ObjectAttribute id(SC_ATTR_KEY_ID);
                    if (lists[i]->GetObjectAttribute(records[i], &id) >= 0)
                        addRecordEntry(entries, kind,
                                       reference > 0 && reference < 0xFF ? static_cast<unsigned char>(reference) : 0,
                                       id.GetData(), id.GetLength(), path);
                    break;
                }
            // In the order the change makes them: the key's directory, the
            // key, its scratch file; the value files.
            addEntry(entries, kEntryFile, 0, path);
            if (reference > 0 && reference < 0xFF) {
                addEntry(entries, kEntryKey, static_cast<unsigned char>(reference), path);
                SCPath file(path);
                if (scratch && file.Append(&kScratchFid, 1))
                    addEntry(entries, kEntryFile, 0, file);
            }
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return openJournal(entries);
}

void* SCPkcs15App::findJournalRecord(unsigned char list, unsigned char reference, const std::vector<unsigned char>& id,
                                     const SCPath& value, SCPkcs15PathObjectInfo** owner)
{
    for (__ListPosition* p = m_lists[list].GetHeadPosition(); p != nullptr;) {
        SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
        PointerList* objects = file != nullptr ? file->GetObjectList() : nullptr;
        if (objects == nullptr)
            continue;
        for (__ListPosition* q = objects->GetHeadPosition(); q != nullptr;) {
            void* record = PointerList::GetNext(q);
            SCPkcs15ObjectAttribute given(SC_ATTR_KEY_ID);
            if (file->GetObjectAttribute(record, &given) < 0 || given.GetData() == nullptr ||
                given.GetLength() != id.size() || std::memcmp(given.GetData(), id.data(), id.size()) != 0)
                continue;
            SCPkcs15PathObjectInfo* valueFile = nullptr;
            SCPath at;
            if (file->GetObjectValue(record, &valueFile, true) < 0 || valueFile == nullptr ||
                !valueFile->GetAbsolutePath(at) ||
                !SCPath::ComparePaths(at.GetIds(), at.GetLength(), value.GetIds(), value.GetLength()))
                continue;
            if (reference != 0 && GetPrivateKeyReference(record) != reference)
                continue;
            *owner = file;
            return record;
        }
    }
    return nullptr;
}

bool SCPkcs15App::emptyList(const unsigned short* ids, unsigned short count)
{
    SCPkcs15PathObjectInfo* found = nullptr;
    for (auto& kind : m_lists)
        for (__ListPosition* p = kind.GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            SCPath at;
            if (file == nullptr || !absolutePath(file, at))
                continue;
            if (SCPath::ComparePaths(at.GetIds(), at.GetLength(), ids, count)) {
                if (found != nullptr)
                    return false;
                found = file;
            }
        }
    if (found == nullptr || (found->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED) != 0 ||
        found->GetLastReadResult() < 0)
        return false;
    PointerList* objects = found->GetObjectList();
    return objects == nullptr || objects->GetHeadPosition() == nullptr;
}

long SCPkcs15App::SweepJournal()
{
    if (!usesJournal() || m_journal.sweeping || (m_flags & FLAG_WRITABLE) == 0)
        return 0;
    struct Busy {
        bool& flag;
        ~Busy() { flag = false; }
    } busy{m_journal.sweeping};
    m_journal.sweeping = true;
    if (m_odfTwinPending) {
        bool loaded = false;
        recoverOdf(false, loaded);
    }
    SCPath path;
    long r = journalPath(path);
    if (r < 0)
        return r;
    SCTransactionGuard guard(*m_pCard, true);
    std::vector<Entry> entries;
    try {
        SCPkcs15PathObjectInfo journal(m_pCard);
        journal.SetPkcs15AppPointer(this);
        if (!journal.SetPath(path.GetIds(), path.GetLength(), 0, 0))
            return SC_E_NO_MEMORY;
        MemFile data;
        r = journal.ReadDataFromFile(&data, true);
        if (r == SC_E_FILE_NOT_FOUND) {
            m_journal.pending = false;
            m_journal.open = false;
            return sweepWithoutJournal();
        }
        m_journal.pending = true;
        if (r < 0)
            return r;
        entries = readEntries(r > 0 ? reinterpret_cast<const unsigned char*>(data[0]) : nullptr,
                              static_cast<unsigned int>(r));
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    // What the card's lists refer to stays: they are read first, and a list
    // that cannot be read now leaves everything for a later sweep.
    if (!entries.empty()) {
        for (auto& kind : m_lists)
            for (__ListPosition* p = kind.GetHeadPosition(); p != nullptr;) {
                SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
                // A list changed in memory answers from memory.
                if (file == nullptr || (file->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED) != 0)
                    continue;
                long read = file->ReadFromFile(false);
                if (read < 0 && read != SC_E_FILE_NOT_FOUND) {
                    // A directory file cut while it grew in place: its old
                    // contents end at its old size, the new bytes go.
                    const long cut = cutGrownFile(this, m_pCard, file, entries);
                    if (cut < 0)
                        return cut;
                    if (cut > 0)
                        read = file->ReadFromFile(true);
                }
                if (read < 0 && read != SC_E_FILE_NOT_FOUND)
                    return read;
            }
    }
    // The records of a change that reached one list but not all: those
    // listed go again, so that no key is listed without its pair; their
    // keys and files, no longer referred to, go below.
    std::vector<std::pair<SCPkcs15PathObjectInfo*, void*>> listed;
    bool missing = false;
    try {
        for (const Entry& e : entries) {
            if (e.kind != kEntryRecord)
                continue;
            SCPkcs15PathObjectInfo* owner = nullptr;
            void* record = e.list < 9 ? findJournalRecord(e.list, e.reference, e.id, e.path, &owner) : nullptr;
            if (record == nullptr)
                missing = true;
            else
                listed.emplace_back(owner, record);
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (missing)
        for (const auto& l : listed) {
            r = l.first->DestroyObject(l.second, false);
            if (r < 0)
                return r;
        }
    // Undone in the reverse order of the making.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const unsigned short* ids = e->path.GetIds();
        const unsigned short n = e->path.GetLength();
        if (e->kind == kEntryRecord)
            continue;
        if (e->kind == kEntryKey) {
            if (IsKeyReferenceUsedOnCard(e->reference, ids, n, 0xF, nullptr))
                continue;
            r = m_pCard->ChangeDirByPath(ids, n, nullptr);
            if (r >= 0)
                r = m_pCard->DeleteKeyById(e->reference, 100);
            // A card that keeps its keys in files: the file's entry deletes it.
            if (r == SC_E_UNSUPPORTED_FEATURE)
                r = 0;
        } else {
            // A directory file the change made and left without records: the
            // ODF entry that names it was there before, and reads without it
            // as the empty list it names now.
            const bool emptyNewList = e->kind == kEntryFile && emptyList(ids, n);
            if (!emptyNewList && (IsPathUsedInThisApp(ids, n, 0x31FF, nullptr) ||
                                  (m_pOwningCard != nullptr &&
                                   m_pOwningCard->IsPathUsedOnCard(ids, n, this, 0x31FF, nullptr))))
                continue;
            r = n > 1 ? m_pCard->ChangeDirByPath(ids, static_cast<unsigned short>(n - 1), nullptr) : 0;
            if (r >= 0)
                r = m_pCard->DeleteFileById(ids[n - 1]);
        }
        if (!gone(r))
            return r;
    }
    r = m_pCard->ChangeDirByPath(path.GetIds(), static_cast<unsigned short>(path.GetLength() - 1), nullptr);
    if (r >= 0)
        r = m_pCard->DeleteFileById(kJournalFid);
    if (!gone(r))
        return r;
    m_journal.pending = false;
    m_journal.open = false;
    return 0;
}

long SCPkcs15App::writeOdfChange(MemFile& before, MemFile& after)
{
    const std::uint32_t state = m_odf.GetStateFlags();
    // Only the bytes that differ are written, in one command where they fit:
    // the identifiers of the switched entries.
    if (before.length() != after.length() || (state & SCPkcs15PathObjectInfo::STATE_CHANGED) != 0 ||
        (state & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0 || after.length() == 0)
        return m_odf.UpdateFile(nullptr, 0, nullptr);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(before[0]);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(after[0]);
    const size_t n = static_cast<size_t>(after.length());
    size_t first = 0;
    while (first < n && a[first] == b[first])
        ++first;
    if (first == n)
        return 0;
    size_t last = n - 1;
    while (last > first && a[last] == b[last])
        --last;
    SCPath abs;
    try {
        if (!m_odf.GetAbsolutePath(abs))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    SCTransactionGuard guard(*m_pCard, true);
    auto once = [&]() -> long {
        long r = m_odf.SelectFileByPath(abs, nullptr, nullptr);
        if (r < 0)
            return r;
        return m_pCard->WriteBinaryFilePart(static_cast<unsigned short>(first), b + first,
                                            static_cast<unsigned short>(last - first + 1));
    };
    long r = once();
    if (r == SC_E_ACCESS_DENIED) {
        const long v = VerifyPinIfObjectMatch(m_odf.GetProtectingAuthObject(), nullptr);
        r = v < 0 ? v : once();
    }
    if (r < 0)
        return r;
    m_odf.SetStateFlags((state | SCPkcs15PathObjectInfo::STATE_IN_STEP) & ~SCPkcs15PathObjectInfo::STATE_CHANGED);
    return 0;
}

bool SCPkcs15App::ReplaceDirectoryFiles(SCPkcs15PathObjectInfo* const* files, int count, long* result)
{
    if (result != nullptr)
        *result = 0;
    if (count == 1 && files != nullptr && files[0] == &m_odf && result != nullptr) {
        bool handled = false;
        *result = writeOdfSafely(handled);
        return handled;
    }
    // IAS-ECC and CosmopolIC grow files in place; without a journal that
    // could take back a change that reached some of the files, the files of
    // a change of several are written beside as well, so that the one ODF
    // write names all of them or none.
    const bool growsInPlace =
        dynamic_cast<SCCard_IAS*>(m_pCard) != nullptr || dynamic_cast<SCCard_CosmopolIC*>(m_pCard) != nullptr;
    const bool besideWithoutJournal = growsInPlace && m_journal.refused && !m_journal.open && count > 1;
    if ((!growsOnlyAnew(m_pCard) && !besideWithoutJournal) || count <= 0 || files == nullptr || result == nullptr)
        return false;
    struct Staged {
        SCPkcs15PathObjectInfo* file = nullptr;
        SCPkcs15OdfEntry* entry = nullptr;
        SCPath abs, twin;
        std::vector<unsigned short> entryIds, twinIds;
        MemFile data;
        bool existed = false;
    };
    std::vector<Staged> staged;
    try {
        staged = std::vector<Staged>(static_cast<size_t>(count));
        SCPath appPath;
        if (GetApplicationPath(appPath) < 0)
            appPath.Set(nullptr, 0);
        for (int i = 0; i < count; ++i) {
            Staged& s = staged[static_cast<size_t>(i)];
            s.file = files[i];
            if (s.file == nullptr || !absolutePath(s.file, s.abs))
                return false;
            // The ODF entry that names the file.
            for (__ListPosition* p = m_odf.GetHeadPosition(); p != nullptr && s.entry == nullptr;) {
                SCPkcs15OdfEntry* e = SCPkcs15ODF::GetNext(p);
                const int n = e->inner.getPath(nullptr, 0);
                if (n <= 0 || n > 64)
                    continue;
                std::vector<unsigned short> ids(static_cast<size_t>(n));
                e->inner.getPath(ids.data(), n);
                SCPath entry(ids.data(), static_cast<unsigned short>(n));
                unsigned short c = 0;
                const unsigned short* a = entry.GetAbsolute(appPath.GetIds(), appPath.GetLength(), &c);
                if (a != nullptr && SCPath::ComparePaths(a, c, s.abs.GetIds(), s.abs.GetLength())) {
                    s.entry = e;
                    s.entryIds = ids;
                }
            }
            if (s.entry == nullptr)
                return false;
            const long n = s.file->WriteObjects(&s.data);
            if (n < 0) {
                *result = n;
                return true;
            }
            if (s.data.length() > SCPkcs15PathObjectInfo::kMaxFileSize) {
                *result = SC_E_TOO_MUCH_DATA;
                return true;
            }
            s.twinIds = s.entryIds;
            s.twinIds.back() = static_cast<unsigned short>(s.twinIds.back() ^ kTwinBit);
            std::vector<unsigned short> twin(s.abs.GetIds(), s.abs.GetIds() + s.abs.GetLength());
            twin.back() = static_cast<unsigned short>(twin.back() ^ kTwinBit);
            if (!s.twin.Set(twin.data(), static_cast<unsigned short>(twin.size()))) {
                *result = SC_E_NO_MEMORY;
                return true;
            }
        }
    } catch (const std::bad_alloc&) {
        *result = SC_E_NO_MEMORY;
        return true;
    }
    SCTransactionGuard guard(*m_pCard, true);
    if (count == 1) {
        // One file: a new file, or a change the card takes in one command,
        // is whole or not there at all.
        Staged& s = staged[0];
        SCFileHeader* header = nullptr;
        const long r = m_pCard->SelectFileByPath(s.abs.GetIds(), s.abs.GetLength(), &header);
        const long size = header != nullptr ? static_cast<long>(header->GetSize()) : -1;
        SCFileHeader::Destroy(header);
        if (r < 0 || (size == static_cast<long>(s.data.length()) && s.data.length() <= kOneCommand))
            return false;
    }
    const bool ownJournal = !m_journal.open;
    // A journal refused here is asked for again by the next call; one
    // refused earlier in the call that writes these files is not.
    struct Refusal {
        Journal& journal;
        const bool before;
        ~Refusal()
        {
            if (!before)
                journal.refused = false;
        }
    } refusal{m_journal, m_journal.refused};
    long r = 0;
    bool switched = false;
    try {
        std::vector<unsigned char> twins;
        for (const Staged& s : staged)
            addEntry(twins, kEntryFile, 0, s.twin);
        r = openJournal(twins);
        for (size_t i = 0; i < staged.size() && r >= 0; ++i) {
            Staged& s = staged[i];
            // A twin no list refers to is what an interrupted change left.
            if (IsPathUsedInThisApp(s.twin.GetIds(), s.twin.GetLength(), 0x31FF, nullptr)) {
                r = SC_E_ALREADY_EXISTS;
                break;
            }
            const unsigned char* bytes =
                s.data.length() != 0 ? reinterpret_cast<const unsigned char*>(s.data[0]) : nullptr;
            const unsigned int length = static_cast<unsigned int>(s.data.length());
            r = s.file->WriteBeside(s.twin.GetIds()[s.twin.GetLength() - 1], bytes, length, &s.existed);
            if (r == SC_E_ALREADY_EXISTS) {
                r = m_pCard->ChangeDirByPath(s.twin.GetIds(), static_cast<unsigned short>(s.twin.GetLength() - 1),
                                             nullptr);
                if (r >= 0)
                    r = m_pCard->DeleteFileById(s.twin.GetIds()[s.twin.GetLength() - 1]);
                if (r >= 0)
                    r = s.file->WriteBeside(s.twin.GetIds()[s.twin.GetLength() - 1], bytes, length, &s.existed);
            }
        }
        // The old files go once the ODF no longer names them.
        std::vector<unsigned char> olds;
        for (const Staged& s : staged)
            if (s.existed)
                addEntry(olds, kEntryFile, 0, s.abs);
        if (r >= 0)
            r = appendJournal(olds);
        if (r >= 0) {
            MemFile before, after;
            r = m_odf.WriteObjects(&before);
            for (Staged& s : staged)
                if (r >= 0 && !s.entry->inner.setPath(s.twinIds.data(), static_cast<int>(s.twinIds.size())))
                    r = SC_E_NO_MEMORY;
            if (r >= 0)
                r = m_odf.WriteObjects(&after);
            if (r >= 0)
                r = writeOdfChange(before, after);
            if (r < 0) {
                for (Staged& s : staged)
                    s.entry->inner.setPath(s.entryIds.data(), static_cast<int>(s.entryIds.size()));
            } else {
                switched = true;
            }
        }
        if (switched) {
            // Each list now names its new file, in step as after any write;
            // the headers of the old file go.
            for (Staged& s : staged) {
                const std::uint32_t flags = s.file->GetStateFlags();
                const long lastRead = s.file->GetLastReadResult();
                s.file->SetPath(s.twinIds.data(), static_cast<unsigned short>(s.twinIds.size()), 0, 0);
                s.file->ClearReadStatus();
                s.file->SetStateFlags((flags & ~SCPkcs15PathObjectInfo::STATE_CHANGED) |
                                      SCPkcs15PathObjectInfo::STATE_IN_STEP);
                s.file->SetLastReadResult(lastRead);
            }
            // The change is made. An old file that is not deleted now stays
            // named in the journal, which is then not simply closed.
            for (const Staged& s : staged) {
                if (!s.existed)
                    continue;
                long d = m_pCard->ChangeDirByPath(s.abs.GetIds(), static_cast<unsigned short>(s.abs.GetLength() - 1),
                                                  nullptr);
                if (d >= 0)
                    d = m_pCard->DeleteFileById(s.abs.GetIds()[s.abs.GetLength() - 1]);
                if (!gone(d))
                    m_journal.leftovers = true;
            }
            *result = ownJournal ? closeJournal() : 0;
            return true;
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (ownJournal)
        SweepJournal();
    *result = r < 0 ? r : SC_E_NO_MEMORY;
    return true;
}

namespace {

// The room a growing ODF is made with: a few more entries fit in place.
constexpr unsigned int kOdfRoom = 48;
// The identifiers our writers give public key files in the application DF.
constexpr unsigned short kFirstPublicKeyFile = 0x7000;
constexpr unsigned short kLastPublicKeyFile = 0x7027;
// The identifier a new directory file of the private key, public key,
// certificate and data object lists takes first, made where the ODF names
// no list of its kind.
constexpr struct {
    unsigned char kind;
    unsigned short id;
} kNewLists[] = {{0xA0, 0x5300}, {0xA1, 0x5400}, {0xA4, 0x5600}, {0xA7, 0x5700}};
// An EC key's public key file: this plus the key's reference.
constexpr unsigned short kEcPublicKeyFileBase = 0x8100;
// The identifiers our writers give private key files (ClassIC: key
// directories) and the value files of data objects in the application DF,
// each the first of a range as long as that of the public key files.
constexpr unsigned short kFirstPrivateKeyFile = 0x6000;
constexpr unsigned short kFirstDataFile = 0xA000;
constexpr unsigned short kFileRangeLength = kLastPublicKeyFile - kFirstPublicKeyFile;
// The classes of an IAS-ECC key's objects: RSA and EC, private and public.
constexpr unsigned int kIasKeyClasses[] = {0x90, 0xA0, 0x92, 0xA2};

bool twinOf(const SCPath& abs, SCPath& twin)
{
    if (abs.GetLength() < 2)
        return false;
    std::vector<unsigned short> ids(abs.GetIds(), abs.GetIds() + abs.GetLength());
    ids.back() = static_cast<unsigned short>(ids.back() ^ kTwinBit);
    return twin.Set(ids.data(), static_cast<unsigned short>(ids.size()));
}

// A file made like `fid` in the current DF.
long createLike(SCCard* card, unsigned short fid, unsigned short newFid, unsigned int size)
{
    if (SCCard_ClassIC* classic = dynamic_cast<SCCard_ClassIC*>(card))
        return classic->CreateBinaryFileLike(fid, newFid, static_cast<int>(size));
    if (SCCard_SetCOS441* setcos = dynamic_cast<SCCard_SetCOS441*>(card))
        return setcos->CreateBinaryFileLike(fid, newFid, static_cast<int>(size));
    return SC_E_UNSUPPORTED_FEATURE;
}

// The size of the file `path` names, selected (-1 when the card gives none),
// or an error code.
long selectedSize(SCCard* card, const SCPath& path)
{
    SCFileHeader* header = nullptr;
    const long r = card->SelectFileByPath(path.GetIds(), path.GetLength(), &header);
    const bool known = header != nullptr && header != SCFileHeader::NoneMarker();
    const long size = known ? static_cast<long>(header->GetSize()) : -1;
    if (known)
        SCFileHeader::Destroy(header);
    return r < 0 ? r : size;
}

}  // namespace

long SCPkcs15App::writeOdfSafely(bool& handled)
{
    handled = false;
    if (!growsOnlyAnew(m_pCard))
        return 0;
    MemFile encoded;
    SCPath abs, twin;
    try {
        const long n = m_odf.WriteObjects(&encoded);
        if (n < 0) {
            handled = true;
            return n;
        }
        if (!m_odf.GetAbsolutePath(abs) || !twinOf(abs, twin))
            return 0;
    } catch (const std::bad_alloc&) {
        handled = true;
        return SC_E_NO_MEMORY;
    }
    const unsigned int length = static_cast<unsigned int>(encoded.length());
    const unsigned char* data = length != 0 ? reinterpret_cast<const unsigned char*>(encoded[0]) : nullptr;
    const unsigned short fid = abs.GetIds()[abs.GetLength() - 1];
    const unsigned short twinFid = twin.GetIds()[twin.GetLength() - 1];
    SCTransactionGuard guard(*m_pCard, true);
    const long size = selectedSize(m_pCard, abs);
    // No ODF yet (made whole by the usual write) or one of unknown size.
    if (size == SC_E_FILE_NOT_FOUND || size == -1)
        return 0;
    handled = true;
    if (size < 0)
        return size;
    const unsigned int oldSize = static_cast<unsigned int>(size);
    if (length > SCPkcs15PathObjectInfo::kMaxFileSize - kOdfRoom)
        return SC_E_TOO_MUCH_DATA;
    const unsigned int newSize = length <= oldSize ? oldSize : length + kOdfRoom;
    std::vector<unsigned char> padded, now;
    try {
        padded.assign(newSize, 0);
        now.assign(oldSize, 0);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (length != 0)
        std::memcpy(padded.data(), data, length);
    bool selected = true;
    auto once = [&]() -> long {
        long r = selected ? 0 : selectedSize(m_pCard, abs);
        selected = false;
        if (r < 0)
            return r;
        // In its room, with the bytes that change in one command: whole or
        // not at all.
        if (newSize == oldSize && !m_odfTwinPending) {
            r = oldSize != 0 ? m_pCard->ReadBinaryFile(now.data(), static_cast<unsigned short>(oldSize)) : 0;
            if (r < 0)
                return r;
            if (static_cast<unsigned int>(r) == oldSize) {
                unsigned int first = 0;
                while (first < oldSize && now[first] == padded[first])
                    ++first;
                if (first == oldSize)
                    return 0;
                unsigned int last = oldSize - 1;
                while (last > first && now[last] == padded[last])
                    --last;
                if (last - first + 1 <= kOneCommand)
                    return m_pCard->WriteBinaryFilePart(static_cast<unsigned short>(first), padded.data() + first,
                                                        static_cast<unsigned short>(last - first + 1));
            }
        }
        // The whole new ODF in the twin, its first byte last.
        r = m_pCard->ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1), nullptr);
        if (r >= 0) {
            r = m_pCard->DeleteFileById(twinFid);
            r = gone(r) ? 0 : r;
        }
        if (r >= 0)
            r = createLike(m_pCard, fid, twinFid, newSize);
        if (r >= 0)
            r = m_pCard->SelectFileById(twinFid, nullptr);
        if (r >= 0 && newSize > 1)
            r = m_pCard->WriteBinaryFilePart(1, padded.data() + 1, static_cast<unsigned short>(newSize - 1));
        if (r >= 0)
            r = m_pCard->WriteBinaryFilePart(0, padded.data(), 1);
        if (r < 0)
            return r;
        m_odfTwinPending = true;
        // Then the ODF itself, grown anew, and the twin goes.
        r = m_pCard->ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1), nullptr);
        if (r >= 0 && newSize != oldSize)
            r = m_pCard->ResizeBinaryFile(fid, static_cast<int>(newSize), nullptr);
        if (r >= 0)
            r = m_pCard->SelectFileByPath(abs.GetIds(), abs.GetLength(), nullptr);
        if (r >= 0)
            r = m_pCard->WriteBinaryFile(padded.data(), static_cast<unsigned short>(newSize));
        if (r >= 0)
            r = m_pCard->ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1), nullptr);
        if (r >= 0)
            r = m_pCard->DeleteFileById(twinFid);
        if (r < 0)
            return r;
        m_odfTwinPending = false;
        return 0;
    };
    long r = once();
    if (r == SC_E_ACCESS_DENIED) {
        const long v = VerifyPinIfObjectMatch(m_odf.GetProtectingAuthObject(), nullptr);
        r = v < 0 ? v : once();
    }
    if (r < 0)
        return r;
    const std::uint32_t flags = m_odf.GetStateFlags();
    const long lastRead = m_odf.GetLastReadResult();
    m_odf.ClearReadStatus();
    m_odf.SetStateFlags((flags & ~SCPkcs15PathObjectInfo::STATE_CHANGED) | SCPkcs15PathObjectInfo::STATE_IN_STEP |
                        SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED);
    m_odf.SetLastReadResult(lastRead);
    return 0;
}

long SCPkcs15App::recoverOdf(bool load, bool& fromTwin)
{
    fromTwin = false;
    if (!growsOnlyAnew(m_pCard))
        return 0;
    SCPath abs, twin;
    try {
        if (!m_odf.GetAbsolutePath(abs) || !twinOf(abs, twin))
            return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    const unsigned short fid = abs.GetIds()[abs.GetLength() - 1];
    const unsigned short twinFid = twin.GetIds()[twin.GetLength() - 1];
    SCTransactionGuard guard(*m_pCard, true);
    long r = selectedSize(m_pCard, twin);
    if (r == SC_E_FILE_NOT_FOUND) {
        m_odfTwinPending = false;
        return 0;
    }
    if (r < 0)
        return r;
    if (r == 0 || r > static_cast<long>(SCPkcs15PathObjectInfo::kMaxFileSize))
        return SC_E_INVALID_DATA_FORMAT;
    const unsigned int size = static_cast<unsigned int>(r);
    std::vector<unsigned char> copy;
    try {
        copy.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    r = m_pCard->ReadBinaryFile(copy.data(), static_cast<unsigned short>(size));
    if (r >= 0 && static_cast<unsigned int>(r) != size)
        r = SC_E_INVALID_DATA_FORMAT;
    if (r < 0)
        return r;
    // The first byte is written last: an ODF starts with a record's tag.
    const bool complete = copy[0] != 0x00 && copy[0] != 0xFF;
    // A whole file there that does not read as ODF records, padding after
    // them, is not a copy of ours: it stays.
    if (complete) {
        const unsigned int records = wholeRecords(copy.data(), size);
        bool padded = records > 0;
        for (unsigned int i = records; i < size && padded; ++i)
            padded = copy[i] == 0x00 || copy[i] == 0xFF;
        if (copy[0] < 0xA0 || copy[0] > 0xA8 || !padded) {
            m_odfTwinPending = false;
            return 0;
        }
    }
    m_odfTwinPending = true;
    auto once = [&]() -> long {
        long s = 0;
        if (complete) {
            s = selectedSize(m_pCard, abs);
            if (s == SC_E_FILE_NOT_FOUND) {
                s = m_pCard->ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1), nullptr);
                if (s >= 0)
                    s = createLike(m_pCard, twinFid, fid, size);
            } else if (s >= 0 && s != static_cast<long>(size)) {
                s = m_pCard->ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(abs.GetLength() - 1), nullptr);
                if (s >= 0)
                    s = m_pCard->ResizeBinaryFile(fid, static_cast<int>(size), nullptr);
            }
            if (s >= 0)
                s = m_pCard->SelectFileByPath(abs.GetIds(), abs.GetLength(), nullptr);
            if (s >= 0)
                s = m_pCard->WriteBinaryFile(copy.data(), static_cast<unsigned short>(size));
        }
        if (s >= 0)
            s = m_pCard->ChangeDirByPath(twin.GetIds(), static_cast<unsigned short>(twin.GetLength() - 1), nullptr);
        if (s >= 0)
            s = m_pCard->DeleteFileById(twinFid);
        return s;
    };
    r = (m_flags & FLAG_WRITABLE) != 0 ? once() : SC_E_WRITE_PROTECTED;
    if (r == SC_E_ACCESS_DENIED) {
        const long v = VerifyPinIfObjectMatch(m_odf.GetProtectingAuthObject(), nullptr);
        r = v < 0 ? v : once();
    }
    if (r >= 0) {
        m_odfTwinPending = false;
        if (complete)
            SCCard::writeLogData(nullptr, "PKCS#15: the ODF cut while it grew is written again from its copy");
        return 0;
    }
    if (!complete || !load)
        return r;
    // Not writable now: the records are read from the copy; the ODF is not
    // in step, so that its next write goes through the copy again.
    try {
        MemFile in(reinterpret_cast<char*>(copy.data()), static_cast<long>(size), 0, 0);
        m_odf.ClearObjects();
        const long n = m_odf.ReadObjects(&in, size);
        if (n < 0)
            return n;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    m_odf.SetStateFlags((m_odf.GetStateFlags() & ~(SCPkcs15PathObjectInfo::STATE_IN_STEP |
                                                   SCPkcs15PathObjectInfo::STATE_CHANGED)) |
                        SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED);
    m_odf.SetLastReadResult(0);
    fromTwin = true;
    return static_cast<long>(size);
}

long SCPkcs15App::IsKeyReferenceHeldOnCard(unsigned char reference, const unsigned short* path,
                                           unsigned short pathLength)
{
    SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(m_pCard);
    if (ias == nullptr)
        return 0;
    if (path == nullptr || pathLength == 0 || reference == 0 || reference == 0xFF)
        return SC_E_BAD_PARAMS;
    SCTransactionGuard guard(*m_pCard, true);
    long r = m_pCard->ChangeDirByPath(path, pathLength, nullptr);
    if (r < 0)
        return r;
    try {
        for (unsigned int cls : kIasKeyClasses) {
            SCFileHeader_IAS sdo(0xBF0000u | (cls << 8) | (reference & 0x7Fu));
            r = ias->GetDataSdo(sdo, 0xA0, false);
            if (r >= 0)
                return 1;
            if (r != SC_E_NO_REFERENCED_DATA && r != SC_E_FILE_NOT_FOUND && r != SC_CardStatus(0x6A88) &&
                r != SC_CardStatus(0x6A82))
                return r;
        }
        SCPath at;
        const unsigned short id = static_cast<unsigned short>(kEcPublicKeyFileBase + reference);
        if (!at.Set(path, pathLength) || !at.Append(&id, 1))
            return SC_E_NO_MEMORY;
        r = m_pCard->SelectFileByPath(at.GetIds(), at.GetLength(), nullptr);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r == SC_E_FILE_NOT_FOUND)
        return 0;
    return r < 0 ? r : 1;
}

long SCPkcs15App::sweepWithoutJournal()
{
    if ((m_flags & FLAG_WRITABLE) == 0)
        return 0;
    SCCard_ClassIC* classic = dynamic_cast<SCCard_ClassIC*>(m_pCard);
    SCPath appPath, appAbs;
    if (GetApplicationPath(appPath) < 0 || GetAbsPath(appAbs) < 0)
        return 0;
    std::vector<SCPath> candidates, newLists;
    auto addCandidate = [&candidates](const SCPath& at) {
        for (const SCPath& c : candidates)
            if (SCPath::ComparePaths(c.GetIds(), c.GetLength(), at.GetIds(), at.GetLength()))
                return;
        candidates.push_back(at);
    };
    try {
        for (__ListPosition* p = m_odf.GetHeadPosition(); p != nullptr;) {
            const SCPkcs15OdfEntry* e = SCPkcs15ODF::GetNext(p);
            const int n = e->inner.getPath(nullptr, 0);
            if (n <= 0 || n > 64)
                continue;
            std::vector<unsigned short> ids(static_cast<size_t>(n));
            e->inner.getPath(ids.data(), n);
            SCPath entry(ids.data(), static_cast<unsigned short>(n));
            unsigned short count = 0;
            const unsigned short* abs = entry.GetAbsolute(appPath.GetIds(), appPath.GetLength(), &count);
            if (abs == nullptr || count < 2)
                continue;
            SCPath other;
            if (!twinOf(SCPath(abs, count), other))
                return SC_E_NO_MEMORY;
            addCandidate(other);
        }
        // A new directory file, made under the identifier its kind's first
        // file gets (or beside it), which the ODF names only once switched
        // or grown.
        for (const auto& list : kNewLists) {
            __ListPosition* pos = nullptr;
            if (m_odf.SearchObjectByTag(list.kind, pos) != nullptr) {
                // Named already, perhaps made by the cut change and left
                // without records.
                SCPath at(appAbs);
                if (!at.Append(&list.id, 1))
                    return SC_E_NO_MEMORY;
                newLists.push_back(at);
                continue;
            }
            for (unsigned short id : {list.id, static_cast<unsigned short>(list.id ^ kTwinBit)}) {
                SCPath at(appAbs);
                if (!at.Append(&id, 1))
                    return SC_E_NO_MEMORY;
                addCandidate(at);
            }
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    SCTransactionGuard guard(*m_pCard, true);
    // Only the candidates on the card are looked at further.
    std::vector<SCPath> present;
    auto there = [&](const SCPath& at) -> long {
        const long r = m_pCard->SelectFileByPath(at.GetIds(), at.GetLength(), nullptr);
        return r == SC_E_FILE_NOT_FOUND ? 0 : (r < 0 ? r : 1);
    };
    // The files our writers number from `first` in `dir`: up to the first
    // free identifier, as they are made.
    auto walk = [&](const SCPath& dir, unsigned short first, std::vector<SCPath>* found) -> long {
        for (unsigned short id = first; id <= first + kFileRangeLength; ++id) {
            SCPath at(dir);
            if (!at.Append(&id, 1))
                return SC_E_NO_MEMORY;
            const long r = there(at);
            if (r <= 0)
                return r;
            present.push_back(at);
            if (found != nullptr)
                found->push_back(at);
        }
        return 0;
    };
    // What the lists refer to stays: every list is read first (the key
    // references no list names are known only then), and one that cannot be
    // read now leaves everything for a later sweep.
    bool listsRead = false;
    auto readLists = [&]() -> bool {
        if (listsRead)
            return true;
        for (auto& kind : m_lists)
            for (__ListPosition* p = kind.GetHeadPosition(); p != nullptr;) {
                SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
                if (file == nullptr || (file->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED) != 0)
                    continue;
                const long read = file->ReadFromFile(false);
                if (read < 0 && read != SC_E_FILE_NOT_FOUND) {
                    m_journal.pending = true;
                    return false;
                }
            }
        listsRead = true;
        return true;
    };
    // ClassIC: the key directories of the lists; a cut generation or
    // import made its key there under the first reference no list names.
    // IAS-ECC key objects are not looked for: one no list names may be the
    // issuer's, and only the journal tells which are ours.
    std::vector<SCPath> keyDirs;
    try {
        for (const SCPath& c : candidates) {
            const long r = there(c);
            if (r < 0)
                return r;
            if (r > 0)
                present.push_back(c);
        }
        // Private key files (ClassIC: key directories), public key files,
        // the value files of data objects: our writers make them in the
        // directory of the list that names them (a default profile keeps its
        // lists in a DF below the application's), and a new list in the
        // application DF. Only directories in the application DF: what lies
        // outside it is not ours to delete.
        std::vector<SCPath> privateDirs, publicDirs, dataDirs;
        const unsigned short appDepth = appAbs.GetLength();
        auto addDirsOf = [&](unsigned char kind, std::vector<SCPath>& dirs) {
            if (dirs.empty())
                dirs.push_back(appAbs);
            for (__ListPosition* p = m_lists[kind - 0xA0].GetHeadPosition(); p != nullptr;) {
                SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
                SCPath at;
                if (file == nullptr || !absolutePath(file, at) || at.GetLength() <= appDepth + 1 ||
                    !SCPath::ComparePaths(at.GetIds(), appDepth, appAbs.GetIds(), appDepth))
                    continue;
                const SCPath dir(at.GetIds(), static_cast<unsigned short>(at.GetLength() - 1));
                bool known = false;
                for (const SCPath& d : dirs)
                    known = known || SCPath::ComparePaths(d.GetIds(), d.GetLength(), dir.GetIds(), dir.GetLength());
                if (!known)
                    dirs.push_back(dir);
            }
        };
        addDirsOf(0xA0, privateDirs);
        // A generated key's public key file goes beside its private key file.
        addDirsOf(0xA0, publicDirs);
        addDirsOf(0xA1, publicDirs);
        addDirsOf(0xA7, dataDirs);
        long r = 0;
        for (size_t i = 0; i < privateDirs.size() && r >= 0; ++i)
            r = walk(privateDirs[i], kFirstPrivateKeyFile, classic != nullptr ? &keyDirs : nullptr);
        for (size_t i = 0; i < publicDirs.size() && r >= 0; ++i)
            r = walk(publicDirs[i], kFirstPublicKeyFile, nullptr);
        for (size_t i = 0; i < dataDirs.size() && r >= 0; ++i)
            r = walk(dataDirs[i], kFirstDataFile, nullptr);
        // A ClassIC generation's scratch file, in the key's directory.
        for (size_t i = 0; i < keyDirs.size() && r >= 0; ++i)
            r = walk(keyDirs[i], kScratchFid, nullptr);
        if (r < 0)
            return r;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (present.empty() && keyDirs.empty() && newLists.empty())
        return 0;
    if (!readLists())
        return 0;
    std::vector<SCPath> emptied;
    // A directory file of a new list's identifier that the ODF names and
    // that holds no records reads as the same empty list once deleted: one a
    // cut change made and left without records goes.
    try {
        for (const SCPath& at : newLists)
            if (emptyList(at.GetIds(), at.GetLength()) &&
                (m_pOwningCard == nullptr ||
                 !m_pOwningCard->IsPathUsedOnCard(at.GetIds(), at.GetLength(), this, 0x31FF, nullptr)))
                emptied.push_back(at);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    bool refused = false;
    auto deleted = [&](long r, const char* what) -> long {
        if (r == SC_E_ACCESS_DENIED)
            refused = true;
        else if (!gone(r))
            return r;
        else if (r >= 0)
            SCCard::writeLogData(nullptr, "PKCS#15: %s a change cut without a journal left is deleted", what);
        return 0;
    };
    // The keys first: a key directory goes only once empty.
    long r = 0;
    for (const SCPath& dir : keyDirs) {
        // A ClassIC key directory a list names: its first reference no list
        // names holds no key of any list.
        if (!IsPathUsedInThisApp(dir.GetIds(), dir.GetLength(), 0x31FF, nullptr))
            continue;
        const long ref = FindFirstUnusedKeyReference(dir.GetIds(), dir.GetLength(), 0, false, 0, nullptr);
        if (ref <= 0 || ref >= 0xFF ||
            IsKeyReferenceUsedOnCard(static_cast<unsigned char>(ref), dir.GetIds(), dir.GetLength(), 0xF, nullptr))
            continue;
        r = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr);
        if (r >= 0)
            r = m_pCard->DeleteKeyById(static_cast<unsigned char>(ref), 100);
        if (r == SC_E_UNSUPPORTED_FEATURE)
            r = 0;
        if (deleted(r, "a key") < 0)
            return r;
    }
    for (const SCPath& at : emptied) {
        r = m_pCard->ChangeDirByPath(at.GetIds(), static_cast<unsigned short>(at.GetLength() - 1), nullptr);
        if (r >= 0)
            r = m_pCard->DeleteFileById(at.GetIds()[at.GetLength() - 1]);
        if (deleted(r, "an empty list") < 0)
            return r;
    }
    // In the reverse order of the finding: a scratch file before its key
    // directory.
    for (auto at = present.rbegin(); at != present.rend(); ++at) {
        const unsigned short* ids = at->GetIds();
        const unsigned short n = at->GetLength();
        if (IsPathUsedInThisApp(ids, n, 0x31FF | LIST_TOKEN_INFO | LIST_ODF, nullptr) ||
            (m_pOwningCard != nullptr && m_pOwningCard->IsPathUsedOnCard(ids, n, this, 0x31FF, nullptr)))
            continue;
        r = m_pCard->ChangeDirByPath(ids, static_cast<unsigned short>(n - 1), nullptr);
        if (r >= 0)
            r = m_pCard->DeleteFileById(ids[n - 1]);
        if (deleted(r, "a file") < 0)
            return r;
    }
    // Tried again once a PIN is verified.
    if (refused)
        m_journal.pending = true;
    return 0;
}
