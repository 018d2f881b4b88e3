/*
 * Keeps the in-memory view of one PKCS#15 application on a card: where its DF lies, its TokenInfo,
 * its ODF and the directory files the ODF names. ReadProfile locates and reads the first two,
 * AnalyzeODF turns the ODF entries into nine lists indexed by kind minus 0xA0, and the searches,
 * PIN lookups and path checks then walk those lists. Objects are handed out as bare handles that
 * point into the lists, so clearLists ends their life. List 8 holds the PIN objects, which the
 * files in the other eight lists refer to as their protecting object. FLAG_PROFILE_READ marks a
 * view that was read and analysed as a whole, and RefreshFromCard does nothing without it.
 */
#include "scpkcs15app.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ZirizException.h"

namespace {

// A list read (or tried) or changed in memory: reading it again would drop
// what it holds.
constexpr std::uint32_t kListKnown = SCPkcs15PathObjectInfo::STATE_IN_STEP |
                                     SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED |
                                     SCPkcs15PathObjectInfo::STATE_CHANGED;

// The list bit of an ODF kind.
std::uint32_t listBitOfKind(unsigned char tag)
{
    // An unknown kind gives 0, so a caller that tests `lists & bit` skips it without a special
    // case. For example 0xA4 gives LIST_CERTIFICATES, while 0xA9 matches no mask at all.
    switch (tag) {
    case 0xA0: return SCPkcs15App::LIST_PRIVATE_KEYS;
    case 0xA1: return SCPkcs15App::LIST_PUBLIC_KEYS;
    case 0xA2: return SCPkcs15App::LIST_TRUSTED_PUBLIC_KEYS;
    case 0xA3: return SCPkcs15App::LIST_SECRET_KEYS;
    case 0xA4: return SCPkcs15App::LIST_CERTIFICATES;
    case 0xA5: return SCPkcs15App::LIST_TRUSTED_CERTIFICATES;
    case 0xA6: return SCPkcs15App::LIST_USEFUL_CERTIFICATES;
    case 0xA7: return SCPkcs15App::LIST_DATA_OBJECTS;
    case 0xA8: return SCPkcs15App::LIST_AUTH_OBJECTS;
    default: return 0;
    }
}

// A file whose absolute path cannot be given counts as different, so a false result does not prove
// that the paths differ.
bool samePath(SCPkcs15PathObjectInfo& file, const unsigned short* ids, unsigned short n)
{
    unsigned short count = 0;
    const unsigned short* abs = file.GetAbsolutePath(&count);
    return abs != nullptr && SCPath::ComparePaths(abs, count, ids, n);
}

// The profile identifiers of the maker's own profiles, current and earlier.
const char* const kKnownProfileOids[] = {
    "1.3.6.1.4.1.32473.9.2.7.1", "1.3.6.1.4.1.32473.9.2.7.2",   "1.3.6.1.4.1.32473.9.2.7.3",
    "1.3.6.1.4.1.32473.9.2.7.3.1", "1.3.6.1.4.1.32473.9.2.7.4", "1.3.6.1.4.1.32473.9.2.7.5",
    "1.3.6.1.4.1.32473.9.2.5.1",
};

// Whether the DIR record's DDO names one of the maker's profiles.
bool hasKnownProfileOid(const ASNPkcs15DIRRecord* record)
{
    // The flags are tested before the value because the OID means something only when both the DDO
    // and its OID were present in the record.
    if (record == nullptr || !record->wasDdo || !record->ddo.wasOid)
        return false;
    for (const char* oid : kKnownProfileOids)
        if (record->ddo.oid == oid)
            return true;
    return false;
}

// The security information a path-backed file creates its files with; the
// file's life status and access template stay as they are.
struct FileSecurityInfo : SCPkcs15PathObjectInfo {
    static SCSecurityObjectInfo& of(SCPkcs15PathObjectInfo& file)
    {
        // The member pointer is formed through the derived struct, which gives access to a
        // protected member of the base, and is then applied to the plain base object. No
        // FileSecurityInfo object is ever made and no cast is needed. The result is a live
        // reference, so assigning to it changes the file itself.
        return file.*(&FileSecurityInfo::m_creationSecurityInfo);
    }
};

}  // namespace

// The card and the DIR record are kept as plain pointers and the destructor does not delete them,
// so both must outlive this object or be replaced first. Nothing is read from the card here.
SCPkcs15App::SCPkcs15App(SCCard* card, ASNPkcs15DIRRecord* record)
    : m_odf(card), m_tokenInfo(card), m_flags(0), m_pCard(card), m_pDirRecord(record)
{
    m_odf.SetPkcs15AppPointer(this);
    m_tokenInfo.SetPkcs15AppPointer(this);
}

SCPkcs15App::~SCPkcs15App() { clearLists(); }

// The version matters for card type 7 only: (7, 1) gives the identifier ending in 7.5 and (7, 2)
// the one ending in 7.4. The strings are literals, so the caller must not free them. An unknown
// type gives null, which must be checked before use.
const char* SCPkcs15App::GetOidByCardType(int cardType, int version)
{
    switch (cardType) {
    case 1:
        return "1.3.6.1.4.1.32473.9.2.7.1";
    case 3:
        return "1.3.6.1.4.1.32473.9.2.7.2";
    case 4:
        return "1.3.6.1.4.1.32473.9.2.7.3.1";
    case 7:
        return version == 1 ? "1.3.6.1.4.1.32473.9.2.7.5" : "1.3.6.1.4.1.32473.9.2.7.4";
    default:
        return nullptr;
    }
}

void SCPkcs15App::SetCard(SCCard* card)
{
    m_pCard = card;
    m_odf.SetCard(card);
    m_tokenInfo.SetCard(card);
}

// The caller's path is set only once all checks have passed, so after an error code it still holds
// what it held before.
long SCPkcs15App::GetApplicationPath(SCPath& path) const
{
    if (m_pDirRecord == nullptr)
        return SC_E_BAD_USAGE;
    try {
        // A DIR record without a path is accepted for card type 7 alone, where the application is
        // taken to be DF 0xADF1 directly below the master file. Other cards, and a missing card,
        // are refused as an unsupported profile.
        if (!m_pDirRecord->wasPath) {
            int type = 0;
            if (m_pCard == nullptr || m_pCard->GetCardType(&type) != 7)
                return SC_E_PKCS15_UNSUPPORTED_PROFILE;
            const unsigned short ias[2] = {SC_FILE_ID_MASTER_FILE, 0xADF1};
            path.Set(ias, 2);
            return 0;
        }
        // The call with a null buffer only asks for the number of identifiers. It must be above
        // zero and fit the 16-bit length that SCPath takes, otherwise the cast below would cut it.
        const int n = m_pDirRecord->getPath(nullptr, 0);
        if (n <= 0 || n > 0xFFFF)
            return SC_E_BAD_USAGE;
        std::vector<unsigned short> ids(static_cast<size_t>(n));
        if (m_pDirRecord->getPath(ids.data(), n) != n)
            return SC_E_BAD_USAGE;
        SCPath abs(ids.data(), static_cast<unsigned short>(n));
        if (!abs.SetAbsolute(nullptr, 0))
            return SC_E_NO_MEMORY;
        // At least two identifiers are needed: the last one names the application DF and those
        // before it lead to its parent. DeleteProfile splits the path in just this way.
        if (abs.GetLength() < 2)
            return SC_E_BAD_USAGE;
        path.Set(abs);
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15App::GetAbsPath(SCPath& path) const
{
    SCPath app;
    long r = GetApplicationPath(app);
    if (r < 0)
        return r;
    try {
        return path.SetAbsolute(app) ? 0 : SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Packs up to two identifiers below the master file into one number, the first in the low half.
// The path {master file, 0xADF1} gives 0xADF1, and {master file, 0xADF1, 0x5031} gives 0x5031ADF1.
// A path written without the master file gives the same numbers. Deeper identifiers are ignored,
// so two applications that differ only further down share a value. Zero means that no identifier
// could be formed.
unsigned int SCPkcs15App::GetAppId() const
{
    if (m_pDirRecord == nullptr)
        return 0;
    unsigned short ids[3] = {};
    const int total = m_pDirRecord->getPath(nullptr, 0);
    if (total <= 0)
        return 0;
    std::vector<unsigned short> all(static_cast<size_t>(total));
    if (m_pDirRecord->getPath(all.data(), total) != total)
        return 0;
    const int n = total < 3 ? total : 3;
    for (int i = 0; i < n; ++i)
        ids[i] = all[static_cast<size_t>(i)];
    if (ids[0] == SC_FILE_ID_MASTER_FILE) {
        if (n == 1)
            return 0;
        if (n == 2)
            return ids[1];
        return ids[1] | (static_cast<unsigned int>(ids[2]) << 16);
    }
    if (n == 1)
        return ids[0];
    return ids[0] | (static_cast<unsigned int>(ids[1]) << 16);
}

// The order matters: default security data, file locations, TokenInfo, ODF, lists, and only then
// the complete security data, which needs the PIN objects and TokenInfo entries. With `force` the
// shortcut for a profile already read is passed over.
long SCPkcs15App::ReadProfile(bool force)
{
    if (m_pCard == nullptr || m_pDirRecord == nullptr)
        return SC_E_BAD_USAGE;
    // A profile already read costs only a presence check. When that check does not return 0, its
    // result goes to the caller and the flag is dropped, so the next call reads the card again
    // instead of trusting the old view.
    if (!force && (m_flags & FLAG_PROFILE_READ)) {
        long present = m_pCard->IsCardPresent();
        if (present != 0) {
            m_flags &= ~FLAG_PROFILE_READ;
            return present;
        }
        return 0;
    }
    // The defaults come first: the directory files made while analysing the
    // ODF take a copy of them.
    BuildDefaultSecurityInfo(m_securityInfo);
    SCPath appPath;
    long r = GetApplicationPath(appPath);
    if (r < 0)
        return r;
    // Both files need the application path before their own paths are set, because a short path
    // such as 0x5031 is relative to it.
    if (!m_tokenInfo.SetCurrentPath(appPath) || !m_odf.SetCurrentPath(appPath))
        return SC_E_NO_MEMORY;
    // Cleared before any card access, so an early return below cannot leave a write permission
    // from an earlier card or reading.
    m_flags &= ~(FLAG_WRITABLE | FLAG_KNOWN_PROFILE);
    const bool knownProfile = hasKnownProfileOid(m_pDirRecord);
    if (knownProfile)
        m_flags |= FLAG_KNOWN_PROFILE;
    const ASNPkcs15DDO* ddo = m_pDirRecord->wasDdo ? &m_pDirRecord->ddo : nullptr;
    // A DDO path is used only when it really holds identifiers. An absent or empty one falls back
    // to 0x5032 for TokenInfo here and to 0x5031 for the ODF below, the identifiers PKCS#15
    // reserves for them.
    if (ddo != nullptr && ddo->wasTokenInfoPath && ddo->tokenInfoPath.getPath(nullptr, 0) > 0) {
        if (!m_tokenInfo.SetPath(&ddo->tokenInfoPath))
            return SC_E_NO_MEMORY;
    } else if (!m_tokenInfo.SetPath(static_cast<unsigned short>(0x5032), 0, 0)) {
        return SC_E_NO_MEMORY;
    }
    if (ddo != nullptr && ddo->wasOdfPath && ddo->odfPath.getPath(nullptr, 0) > 0) {
        if (!m_odf.SetPath(&ddo->odfPath))
            return SC_E_NO_MEMORY;
    } else if (!m_odf.SetPath(static_cast<unsigned short>(0x5031), 0, 0)) {
        return SC_E_NO_MEMORY;
    }
    // Set before the first read, so it says only that the two paths are known. It stays set when
    // reading TokenInfo or the ODF then fails.
    m_flags |= FLAG_FILES_LOCATED;
    // A TokenInfo that cannot be read ends the call, unlike an ODF that cannot be read, because
    // the write permission below depends on its flags.
    r = m_tokenInfo.ReadFromFile(force);
    if (r < 0)
        return r;
    // Only the maker's own profiles are changed here, and only while the
    // token does not call itself read-only (tokenflags bit 0).
    if (m_tokenInfo.Record().tokenflags[0] == 0 && knownProfile)
        m_flags |= FLAG_WRITABLE;
    // An ODF cut while it grew is read from the copy made before.
    bool fromTwin = false;
    // This must run before the normal read, since `fromTwin` decides whether that read happens at
    // all. When the copy was not used, the result of the recovery is dropped and the ODF's own
    // read decides.
    const long twin = recoverOdf(true, fromTwin);
    r = fromTwin ? twin : m_odf.ReadFromFile(force);
    // A missing ODF still leaves a readable application, with empty lists.
    bool analysed = false;
    // The analysis also runs after SC_E_FILE_NOT_FOUND, but `analysed` then stays false because
    // the read itself failed. On other read errors the lists are emptied, so no files from an
    // earlier reading remain.
    if (r >= 0 || r == SC_E_FILE_NOT_FOUND) {
        const long a = AnalyzeODF();
        analysed = r >= 0 && a >= 0;
    } else {
        clearLists();
    }
    // The complete references (PIN objects, TokenInfo entries, card SDOs).
    // A part that cannot be read leaves the defaults in its place and does
    // not fail the profile.
    ReadSecurityInfo(m_securityInfo);
    try {
        FileSecurityInfo::of(m_odf) = m_securityInfo;
        FileSecurityInfo::of(m_tokenInfo) = m_securityInfo;
        // The directory files were made from the defaults before the PIN
        // objects and TokenInfo entries could be read; the objects they make
        // (keys that restore the default environment, new files) take the
        // complete record.
        for (auto& list : m_lists)
            for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
                if (SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p))
                    FileSecurityInfo::of(*file) = m_securityInfo;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (analysed) {
        m_flags |= FLAG_PROFILE_READ;
        // A change the card was pulled in the middle of is cleaned up now,
        // or once a PIN allows it.
        SweepJournal();
    }
    // Zero is also returned when the ODF could not be read or analysed. FLAG_PROFILE_READ is what
    // tells the two cases apart: while it is clear, the next call goes through the whole reading
    // again.
    return 0;
}

// A partial clean keeps the DIR record, so ReadProfile can run again at once. A full clean forgets
// it, and ReadProfile and GetApplicationPath return SC_E_BAD_USAGE as long as there is no record.
// The record itself is not deleted here.
long SCPkcs15App::CleanProfile(bool full)
{
    m_flags &= ~(FLAG_WRITABLE | FLAG_KNOWN_PROFILE | FLAG_PROFILE_READ | FLAG_FILES_LOCATED | 0x0100u);
    if (full)
        m_pDirRecord = nullptr;
    // The lists go before the ODF and TokenInfo are cleaned, and with them the verified PINs, so
    // handles taken earlier must not be used afterwards.
    clearLists();
    m_odf.Clean(full);
    m_tokenInfo.Clean(full);
    if (full) {
        m_tokenInfo.Record().clean();
        // Cleaning forgot the application; the files still belong to it.
        m_odf.SetPkcs15AppPointer(this);
        m_tokenInfo.SetPkcs15AppPointer(this);
    }
    return 0;
}

// Returns the label length, or its negative when the buffer was too short. With a 10-byte label, a
// null buffer gives 10, a buffer of 4 receives the first 4 bytes and gives -10, and a buffer of 10
// gives 10. No terminating zero is written. Zero stands for a missing label as well as an empty
// one.
long SCPkcs15App::GetApplicationLabel(char* dst, int len) const
{
    const ASNoctstr* label = nullptr;
    // The TokenInfo label comes first and the one in the DIR record is used only when TokenInfo
    // has none. The cast is needed because Record() is not const; the record is only read here.
    ASNPkcs15TokenInfo& record = const_cast<SCPkcs15TokenInfo&>(m_tokenInfo).Record();
    if (record.wasLabel)
        label = &record.label;
    else if (m_pDirRecord != nullptr && m_pDirRecord->wasLabel)
        label = &m_pDirRecord->label;
    if (label == nullptr)
        return 0;
    const long n = label->getContentsLength();
    if (dst == nullptr)
        return n;
    // A negative length is treated as zero, so it never reaches memcpy as a huge size.
    const long copy = n < len ? n : (len > 0 ? len : 0);
    if (copy > 0)
        std::memcpy(dst, label->getMemory(), static_cast<size_t>(copy));
    return len >= n ? n : -n;
}

// Keeps the label in the DIR record and in TokenInfo the same. A null label removes both, and a
// negative length means that the text ends with a zero byte. The change is made in memory and
// marked on TokenInfo; this method writes nothing to the card.
long SCPkcs15App::SetApplicationLabel(const char* label, int len)
{
    if (m_pDirRecord == nullptr)
        return SC_E_BAD_USAGE;
    ASNPkcs15TokenInfo& record = m_tokenInfo.Record();
    if (label == nullptr) {
        m_pDirRecord->wasLabel = false;
        record.setLabel(nullptr);
    } else {
        const size_t n = len < 0 ? std::strlen(label) : static_cast<size_t>(len);
        try {
            if (m_pDirRecord->label.build(label, n) != 1 || record.label.build(label, n) != 1)
                return SC_E_NO_MEMORY;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        m_pDirRecord->wasLabel = true;
        record.wasLabel = true;
    }
    m_tokenInfo.SetStateFlags(m_tokenInfo.GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
    return 0;
}

long SCPkcs15App::SetProfileSerialNumber(const unsigned char* serial, unsigned int length)
{
    return m_tokenInfo.Record().setSerialNumber(serial, length) ? 0 : SC_E_NO_MEMORY;
}

// The contract differs from GetApplicationLabel: a null or short buffer receives nothing and the
// result is the negative length. An 8-byte number with room for 4 gives -8 and leaves the buffer
// alone. Zero means that there is no serial number.
long SCPkcs15App::GetProfileSerialNumber(unsigned char* dst, int len)
{
    // The result of the read is not looked at; whether the record holds a serial number decides
    // what is returned.
    if ((m_flags & FLAG_PROFILE_READ) == 0)
        ReadProfile(false);
    const ASNPkcs15TokenInfo& record = m_tokenInfo.Record();
    if (!record.wasSerialNumber)
        return 0;
    const long n = record.serialNumber.getContentsLength();
    if (dst == nullptr || len < n)
        return -n;
    if (n > 0)
        std::memcpy(dst, record.serialNumber.getMemory(), static_cast<size_t>(n));
    return n;
}

// Looks in three places, from cheap to costly: the two fixed files, the ODF entries, then the
// directory files with the value files of their objects. `lists` limits the search to chosen
// kinds. `except` may be a file, an ODF entry or an object handle, and leaves that one out so that
// something can be checked against all but itself. Lists not read yet may be read from the card,
// so the call can be slow and can change their state.
bool SCPkcs15App::IsPathUsedInThisApp(const unsigned short* absPath, unsigned short absPathLen, std::uint32_t lists,
                                      void* except)
{
    if ((lists & LIST_TOKEN_INFO) && &m_tokenInfo != except && samePath(m_tokenInfo, absPath, absPathLen))
        return true;
    if ((lists & LIST_ODF) && &m_odf != except && samePath(m_odf, absPath, absPathLen))
        return true;
    // Each ODF entry names a directory file, relative to the application.
    SCPath appPath;
    // Without an application path the entries are resolved against an empty one, so entries that
    // already hold a full path can still be compared.
    if (GetApplicationPath(appPath) < 0)
        appPath.Set(nullptr, 0);
    for (__ListPosition* p = m_odf.GetHeadPosition(); p != nullptr;) {
        const SCPkcs15OdfEntry* e = SCPkcs15ODF::GetNext(p);
        if ((lists & listBitOfKind(e->tag)) == 0 || e == except)
            continue;
        const int n = e->inner.getPath(nullptr, 0);
        if (n <= 0)
            continue;
        try {
            std::vector<unsigned short> ids(static_cast<size_t>(n));
            e->inner.getPath(ids.data(), n);
            SCPath entry(ids.data(), static_cast<unsigned short>(n));
            unsigned short count = 0;
            const unsigned short* abs = entry.GetAbsolute(appPath.GetIds(), appPath.GetLength(), &count);
            if (abs != nullptr && SCPath::ComparePaths(abs, count, absPath, absPathLen))
                return true;
        } catch (const std::bad_alloc&) {
            return true;  // when in doubt, the path counts as taken
        }
    }
    // The directory files as the lists hold them (a new one may not be in
    // the ODF yet) and the value files their objects name.
    for (unsigned int i = 0; i < 9; ++i) {
        if ((lists & listBitOfKind(static_cast<unsigned char>(0xA0 + i))) == 0)
            continue;
        for (__ListPosition* p = m_lists[i].GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            if (file == nullptr || file == except)
                continue;
            if (samePath(*file, absPath, absPathLen))
                return true;
            // The card's objects: a list not read yet is read now (one that
            // cannot be read holds nothing known).
            if ((file->GetStateFlags() & kListKnown) == 0)
                file->ReadFromFile(false);
            PointerList* objects = file->GetObjectList();
            if (objects == nullptr)
                continue;
            for (__ListPosition* q = objects->GetHeadPosition(); q != nullptr;) {
                void* handle = PointerList::GetNext(q);
                if (handle == except)
                    continue;
                SCPkcs15PathObjectInfo* value = nullptr;
                // A failure for lack of memory counts as taken, as it does for the ODF entries
                // above. Other errors, or an object without a value file, mean that there is no
                // path to compare and the search goes on.
                const long r = file->GetObjectValue(handle, &value, true);
                if (r == SC_E_NO_MEMORY)
                    return true;
                if (r < 0 || value == nullptr || value == except)
                    continue;
                if (samePath(*value, absPath, absPathLen))
                    return true;
            }
        }
    }
    return false;
}



namespace {

// These bits are looked at only for a file that is not on the card yet, where the template it
// would be created with stands in for real access rules.
constexpr unsigned long long kTemplateUserUpdate = 0x0020;
constexpr unsigned long long kTemplateSoUpdate = 0x0200;
constexpr unsigned long long kTemplateSysKeyUpdate = 0x2000;
constexpr unsigned long long kTemplateBit31 = 0x80000000ull;

unsigned long long creationTemplate(const SCPkcs15PathObjectInfo& file) { return file.GetCreationAccessTemplate(); }

}  // namespace

// Decides whether the user PIN is enough to update the file. For a file on the card its own access
// rules answer; otherwise the creation template does. `exists` tells the caller which of the two
// was used.
bool SCPkcs15App::IsUserDirectoryFile(SCPkcs15PathObjectInfo* file, bool* exists)
{
    if (exists != nullptr)
        *exists = false;
    if (file == nullptr)
        return false;
    // The PIN reference goes into the low byte of 0xC000, so a PIN with reference 0x81 is asked
    // about as 0xC081. Without a user PIN, or without a reference in it, plain 0xC000 is used.
    unsigned short reference = 0xC000;
    SCPkcs15AuthObject* pin = nullptr;
    if (FindAuthObject(0, &pin) >= 0 && pin != nullptr && pin->typeAttributes.wasPinReference)
        reference = static_cast<unsigned short>(
            0xC000 | (SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(pin) & 0xFF));
    bool there = false;
    const bool writable = file->IsWritable(reference, &there);
    bool answer;
    if (there) {
        // An existing file also counts when it is writable under condition 0, that is, without
        // naming the PIN.
        answer = writable || file->IsWritable(0, nullptr);
    } else {
        const unsigned long long t = creationTemplate(*file);
        answer = ((t & kTemplateUserUpdate) != 0 && (t & kTemplateBit31) == 0) || writable;
    }
    if (exists != nullptr)
        *exists = there;
    return answer;
}

// Decides whether the file belongs to the SO PIN or the system key instead of the user.
// `needsSysKey` starts as true and becomes false only when the SO PIN alone allows writing. With a
// null file neither output is written, so callers should set them beforehand.
bool SCPkcs15App::IsSystemDirectoryFile(SCPkcs15PathObjectInfo* file, bool* exists, bool* needsSysKey)
{
    bool sysKey = true;
    bool there = false;
    bool answer = false;
    if (file == nullptr)
        return false;
    const unsigned short sysKeyCondition = static_cast<unsigned short>(0x8000 | m_securityInfo.getSysKeyRef());
    SCPkcs15AuthObject* so = nullptr;
    const long r = FindAuthObject(1, &so);
    if (r >= 0 && so != nullptr) {
        unsigned short reference = 0xC000;
        if (so->typeAttributes.wasPinReference)
            reference = static_cast<unsigned short>(
                0xC000 | (SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(so) & 0xFF));
        // The SO PIN is tried before the system key, so a file that both could write is reported
        // as not needing the key. This first call also finds out whether the file exists, which is
        // why the second one passes null.
        if (file->IsWritable(reference, &there)) {
            answer = true;
            sysKey = false;
        } else if (file->IsWritable(sysKeyCondition, nullptr)) {
            answer = true;
        }
    } else if (r == SC_E_PKCS15_PIN_NOT_FOUND) {
        answer = file->IsWritable(sysKeyCondition, &there);
    } else {
        if (needsSysKey != nullptr)
            *needsSysKey = sysKey;
        if (exists != nullptr)
            *exists = false;
        return false;
    }
    if (!there) {
        const unsigned long long t = creationTemplate(*file);
        // The user bit must be clear here, so a new file is not claimed through its template by
        // both checks. Template 0x0200 makes it a system file, while 0x0220 leaves it to
        // IsUserDirectoryFile, which accepts the 0x0020 bit when bit 31 is clear.
        if ((t & (kTemplateSoUpdate | kTemplateSysKeyUpdate)) != 0 && (t & (kTemplateUserUpdate | kTemplateBit31)) == 0)
            answer = true;
    }
    if (needsSysKey != nullptr)
        *needsSysKey = sysKey;
    if (exists != nullptr)
        *exists = there;
    return answer;
}

// ---- directory lists ----

namespace {

// List indices (ODF kind - 0xA0) in the order handles are looked up.
constexpr int kLookupOrder[] = {0, 1, 2, 4, 5, 6, 7, 8, 3};
// Searched when no object type narrows the search: no PIN lists.
constexpr int kDefaultSearchOrder[] = {0, 1, 2, 4, 5, 6, 7, 3};

}  // namespace

// Ends the life of the handles and PIN pointers taken from the lists, so a caller must search
// again after a call that rebuilds them.
void SCPkcs15App::clearLists()
{
    // The verified PINs point at the PIN objects about to go.
    m_verifiedPins.Clear();
    for (auto& l : m_lists)
        l.Clean();
}

// The kind is turned into an index by subtracting 0xA0, so 0xA8 gives list 8, the PIN objects. The
// list stays owned by this object, and a kind outside the range gives null.
TypedPointerList<SCPkcs15PathObjectInfo>* SCPkcs15App::GetDirectoryList(unsigned char kind)
{
    return kind >= 0xA0 && kind <= 0xA8 ? &m_lists[kind - 0xA0] : nullptr;
}

// Rebuilds the lists from the ODF entries without reading the directory files themselves, apart
// from what the PIN search at the end needs.
long SCPkcs15App::AnalyzeODF()
{
    if (m_pCard == nullptr)
        return SC_E_CARD_NOT_CONNECTED;
    // An ODF that was already tried is not read again. ReadProfile counts on this when it comes
    // here after its own read, including one from the recovered copy.
    if ((m_odf.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED) == 0) {
        const long r = m_odf.ReadFromFile(false);
        if (r < 0)
            return r;
    }
    clearLists();
    SCPath appPath;
    const bool haveAppPath = GetApplicationPath(appPath) >= 0;
    for (__ListPosition* p = m_odf.GetHeadPosition(); p != nullptr;) {
        SCPkcs15PathObjectInfo* file = nullptr;
        const long r = addDirectoryFile(SCPkcs15ODF::GetNext(p), haveAppPath ? &appPath : nullptr, &file);
        if (r < 0)
            return r;
    }
    // The user PIN can be looked up only now, with the PIN list filled. It is then set as the
    // protecting object for the files of the other lists.
    SCPkcs15AuthObject* user = nullptr;
    const long r = FindAuthObject(0, &user);
    if (r >= 0 && user != nullptr)
        SetProtectingAuthObjectInAllLists(user);
    // This is the result of the PIN search, so a profile without a user PIN returns an error
    // although its lists are complete. ReadProfile then leaves FLAG_PROFILE_READ clear.
    return r;
}

// Once the file is in its list, `*added` points to it even if a later step fails and an error is
// returned. That lets addNamedDirectoryFiles take out a half-prepared file. A null `*added` with
// result 0 means that the entry is of an unknown kind and was skipped.
long SCPkcs15App::addDirectoryFile(const SCPkcs15OdfEntry* e, const SCPath* appPath, SCPkcs15PathObjectInfo** added)
{
    *added = nullptr;
    // Setting bit 0x20 brings a tag without the constructed bit to the form the lists use: 0x84
    // becomes 0xA4, and 0xA4 stays as it is.
    const unsigned char kind = static_cast<unsigned char>(e->tag | 0x20);
    TypedPointerList<SCPkcs15PathObjectInfo>* list = GetDirectoryList(kind);
    if (list == nullptr)
        return 0;
    SCPkcs15PathObjectInfo* file = NewDirectoryFileOfKind(kind, m_pCard);
    if (file == nullptr)
        return SC_E_NO_MEMORY;
    // Until the list has taken the file it belongs to this method, which must delete it by hand.
    // Afterwards the list owns it, so the error returns further down do not delete it.
    if (list->AddTail(file) == nullptr) {
        delete file;
        return SC_E_NO_MEMORY;
    }
    *added = file;
    file->SetPkcs15AppPointer(this);
    file->SetCreationParams(SC_FLS_DEFAULT, SCPkcs15PathObjectInfo::kNoCreationTemplate, m_securityInfo);
    if (appPath != nullptr && !file->SetCurrentPath(*appPath))
        return SC_E_NO_MEMORY;
    // Only the entry's identifiers are taken: the directory file is read
    // whole.
    const int n = e->inner.getPath(nullptr, 0);
    // An entry without identifiers still leaves a file in the list, only without a path. Code that
    // needs the path has to allow for this, as addAbsolutePath does.
    if (n > 0) {
        if (n > 0xFFFF)
            return SC_E_INVALID_DATA_FORMAT;
        try {
            std::vector<unsigned short> ids(static_cast<size_t>(n));
            e->inner.getPath(ids.data(), n);
            if (!file->SetPath(ids.data(), static_cast<unsigned short>(n), 0, 0))
                return SC_E_NO_MEMORY;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    }
    return 0;
}

// Adds the directory files that the ODF names and the lists lack, leaving the present ones in
// place so that their handles and PIN pointers stay valid. A new file is first added like any
// other, because its absolute path can be compared only once it has been set up, and is taken out
// again if the list already had it.
long SCPkcs15App::addNamedDirectoryFiles()
{
    SCPath appPath;
    const bool haveAppPath = GetApplicationPath(appPath) >= 0;
    SCPkcs15AuthObject* user = nullptr;
    if (FindAuthObject(0, &user) < 0)
        user = nullptr;
    for (__ListPosition* p = m_odf.GetHeadPosition(); p != nullptr;) {
        const SCPkcs15OdfEntry* e = SCPkcs15ODF::GetNext(p);
        SCPkcs15PathObjectInfo* file = nullptr;
        const long r = addDirectoryFile(e, haveAppPath ? &appPath : nullptr, &file);
        if (file == nullptr) {
            if (r < 0)
                return r;
            continue;
        }
        TypedPointerList<SCPkcs15PathObjectInfo>* list = GetDirectoryList(static_cast<unsigned char>(e->tag | 0x20));
        SCPath named;
        // A file that failed to set up, or that has no absolute path, is treated as known, so the
        // loop is skipped and the file is dropped below.
        bool known = r < 0 || !file->GetAbsolutePath(named);
        for (__ListPosition* q = list->GetHeadPosition(); q != nullptr && !known;) {
            SCPkcs15PathObjectInfo* other = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(q);
            SCPath path;
            // The new file is already in the list being searched, so it must be left out or it
            // would match itself.
            known = other != file && other->GetAbsolutePath(path) &&
                    SCPath::ComparePaths(path.GetIds(), path.GetLength(), named.GetIds(), named.GetLength());
        }
        if (known) {
            list->Delete(file);
            if (r < 0)
                return r;
            continue;
        }
        try {
            FileSecurityInfo::of(*file) = m_securityInfo;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        if (user != nullptr)
            file->SetProtectingAuthObjectPointer(user);
    }
    return 0;
}

// Brings the view up to date with changes made by other programs, without rebuilding the lists.
// `removed` is handed on to the refresh of each changed file, so one vector serves the whole call.
// The result is 0 also when nothing was read yet and there is nothing to compare.
long SCPkcs15App::RefreshFromCard(std::vector<const void*>& removed)
{
    if (m_pCard == nullptr || (m_flags & FLAG_PROFILE_READ) == 0)
        return 0;
    // A file this program cannot read now (a PIN it no longer holds) keeps
    // what it read before; only a missing card and memory end the check.
    auto fatal = [](long r) { return r == SC_E_NO_MEMORY || r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED; };
    // The guard covers the whole check, so the comparison and the reading that follows it belong
    // to one card transaction.
    SCTransactionGuard guard(*m_pCard, true);
    // A directory file named anew: another program made the first object of
    // its kind.
    const long c = m_odf.ChangedOnCard();
    if (fatal(c))
        return c;
    if (c > 0) {
        // Read aside first: an ODF that does not read whole (another program
        // in the middle of writing it) leaves this program's view as it is,
        // and the next check tries again.
        SCPkcs15ODF fresh(m_pCard);
        fresh.SetPath(m_odf.GetPath(), static_cast<unsigned short>(m_odf.GetPathIndex()),
                      static_cast<unsigned short>(m_odf.GetPathLength()));
        if (!fresh.SetCurrentPath(m_odf.GetCurrentPath()))
            return SC_E_NO_MEMORY;
        if (fresh.ReadFromFile(true) >= 0) {
            // The trial object above was only a test. The real ODF is read again here, once it is
            // known that the file can be read whole.
            const long r = m_odf.ReadFromFile(true);
            if (r < 0)
                return r;
            const long a = addNamedDirectoryFiles();
            if (a < 0)
                return a;
        }
    }
    // The directory files read so far whose contents changed.
    for (int i = 0; i < 8; ++i) {
        for (__ListPosition* p = m_lists[i].GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            long r = file->ChangedOnCard();
            if (r > 0)
                r = file->RefreshFromCard(&removed);
            if (fatal(r))
                return r;
        }
    }
    return 0;
}

// ---- searches and handle lookups ----

SCPkcs15PathObjectInfo* SCPkcs15App::FindListWithObject(void* handle)
{
    // Finds the directory file whose object list contains the handle. The other methods use this
    // to tell a valid handle from a stale or foreign one, so null is a normal answer and must be
    // tested before the file is used.
    if (handle == nullptr)
        return nullptr;
    for (int i : kLookupOrder) {
        for (__ListPosition* p = m_lists[i].GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            PointerList* objects = file != nullptr ? file->GetObjectList() : nullptr;
            if (objects != nullptr && objects->Find(handle) != nullptr)
                return file;
        }
    }
    return nullptr;
}

void* SCPkcs15App::FindObjectForObjectValue(SCPkcs15PathObjectInfo* valueFile, SCPkcs15PathObjectInfo** list)
{
    if (list != nullptr)
        *list = nullptr;
    if (valueFile == nullptr)
        return nullptr;
    for (int i : kLookupOrder) {
        for (__ListPosition* p = m_lists[i].GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            PointerList* objects = file != nullptr ? file->GetObjectList() : nullptr;
            if (objects == nullptr)
                continue;
            for (__ListPosition* q = objects->GetHeadPosition(); q != nullptr;) {
                void* handle = PointerList::GetNext(q);
                SCPkcs15PathObjectInfo* v = nullptr;
                // The match is on the object pointer and not on the path: a second object
                // describing the same card file is not found. An object whose value cannot be
                // given is passed over.
                if (file->GetObjectValue(handle, &v, false) >= 0 && v == valueFile) {
                    if (list != nullptr)
                        *list = file;
                    return handle;
                }
            }
        }
    }
    return nullptr;
}

long SCPkcs15App::GetObjectType(void* handle)
{
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    return file == nullptr ? SC_E_PKCS15_INVALID_HANDLE : file->GetObjectType(handle);
}

// Matches are appended to `out`, which is not emptied first. After an error it may therefore
// already hold matches from earlier files or steps.
long SCPkcs15App::FindMatchingObjects(TypedPointerList<SCPkcs15PathObjectInfo>& list,
                                      SCPkcs15ObjectAttributeList* criteria, PointerList& out, bool publicOnly)
{
    long count = 0;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        SCPkcs15PathObjectInfo* pi = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
        ZIRIZ_ASSERT(pi != NULL);
        __ListPosition* pos = nullptr;
        // Each step moves past the last match; a list holds finitely many.
        for (;;) {
            void* found = nullptr;
            // `pos` carries the place of the last match from one call to the next and starts as
            // null for each file. The loop ends when no object, or no place to go on from, comes
            // back.
            const long r = pi->FindNextMatchingObject(pos, criteria, &found, publicOnly);
            if (r < 0)
                return r;
            if (found == nullptr || pos == nullptr)
                break;
            if (out.AddTail(found) == nullptr)
                return SC_E_NO_MEMORY;
            ++count;
        }
    }
    return count;
}

// Stops at the first hit in list order. No hit is reported as SC_E_PKCS15_ATTR_NOT_FOUND with
// `*found` null, a code that FindAuthObject later turns into its own. An error in one file ends
// the search, even if a later file holds a match.
long SCPkcs15App::FindFirstMatchingObject(TypedPointerList<SCPkcs15PathObjectInfo>& list,
                                          SCPkcs15ObjectAttributeList* criteria, void** found, bool publicOnly)
{
    if (found != nullptr)
        *found = nullptr;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        SCPkcs15PathObjectInfo* pi = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
        ZIRIZ_ASSERT(pi != NULL);
        __ListPosition* pos = nullptr;
        void* hit = nullptr;
        const long r = pi->FindNextMatchingObject(pos, criteria, &hit, publicOnly);
        if (r < 0)
            return r;
        if (hit != nullptr) {
            if (found != nullptr)
                *found = hit;
            return 0;
        }
    }
    return SC_E_PKCS15_ATTR_NOT_FOUND;
}

long SCPkcs15App::FindObjects(SCPkcs15ObjectAttributeList* criteria, PointerList& out, bool publicOnly)
{
    // Type 0 stands for no narrowing. It covers missing criteria, criteria without a type and a
    // type that cannot be read as an integer. PIN objects are then left out and have to be asked
    // for by their type.
    std::uint32_t type = 0;
    if (criteria != nullptr) {
        const SCPkcs15ObjectAttribute* t = criteria->FindAttribute(SC_ATTR_OBJECT_TYPE);
        if (t != nullptr && !t->GetInteger(&type))
            type = 0;
    }
    std::vector<int> order;
    if (type == 0) {
        order.assign(std::begin(kDefaultSearchOrder), std::end(kDefaultSearchOrder));
    } else {
        // Only the two middle bytes choose the lists, so 0x00030105 is reduced to 0x030100 and
        // searches list 3. The general key class 0x000100 covers all four key lists, while an
        // unknown class is an error and not an empty result.
        switch (type & 0x00FFFF00u) {
        case 0x000100: order = {0, 1, 2, 3}; break;
        case 0x010100: order = {0}; break;
        case 0x020100: order = {1, 2}; break;
        case 0x030100: order = {3}; break;
        case 0x000200: order = {4, 5, 6}; break;
        case 0x000600: order = {7}; break;
        case 0x000700: order = {8}; break;
        default: return SC_E_PKCS15_INVALID_ATTR;
        }
    }
    long total = 0;
    long last = 0;
    for (int i : order) {
        const long r = FindMatchingObjects(m_lists[i], criteria, out, publicOnly);
        // Only lack of memory stops the search at once. After another error the remaining lists
        // are still searched, so `out` can hold matches even when the result is negative.
        if (r == SC_E_NO_MEMORY)
            return r;
        if (r > 0)
            total += r;
        else
            last = r;
    }
    return last < 0 ? last : total;
}

void SCPkcs15App::SetProtectingAuthObjectInAllLists(SCPkcs15AuthObject* auth)
{
    // List 8 is left out, so the PIN objects' own files do not get a protecting PIN from here.
    for (int i = 0; i < 8; ++i)
        for (__ListPosition* p = m_lists[i].GetHeadPosition(); p != nullptr;)
            TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->SetProtectingAuthObjectPointer(auth);
}

// ---- PIN objects ----

bool SCPkcs15App::IsValidPinHandle(void* handle)
{
    if (handle == nullptr)
        return false;
    for (__ListPosition* p = m_lists[8].GetHeadPosition(); p != nullptr;) {
        PointerList* objects = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList();
        if (objects != nullptr && objects->Find(handle) != nullptr)
            return true;
    }
    return false;
}

// The numbers are those FindAuthObject takes as `kind`: 0 for a user PIN, 1 for the SO PIN, 2 for
// an unblocking PIN. The SO flag is tested first, so a PIN with both flags counts as type 1. Null
// also gives 0, so the result does not show that a PIN exists.
int SCPkcs15App::GetAuthObjectType(const SCPkcs15AuthObject* pin)
{
    if (pin == nullptr)
        return 0;
    const int f = pin->typeAttributes.pinFlags.getBitFlags();
    if (f & ASNPkcs15PinAttributes::PIN_SO_PIN)
        return 1;
    if (f & ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN)
        return 2;
    return 0;
}

// The handle is looked up in the PIN list before it is cast, since a handle of another kind would
// be read as the wrong type. Zero stands for a bad handle, a missing reference and one that does
// not fit a byte, such as 0x181, and cannot be told from a real reference 0.
unsigned int SCPkcs15App::GetPinReference(void* handle)
{
    if (!IsValidPinHandle(handle))
        return 0;
    const SCPkcs15AuthObject* pin = static_cast<const SCPkcs15AuthObject*>(handle);
    if (!pin->typeAttributes.wasPinReference)
        return 0;
    const unsigned long long ref = SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(pin);
    return ref < 256 ? static_cast<unsigned int>(ref) : 0;
}

long SCPkcs15App::firstPinWithFlags(std::uint32_t value, std::uint32_t mask, SCPkcs15AuthObject** found)
{
    *found = nullptr;
    // The mask names the flags that count and the value what they must be. Value 0 with the mask
    // SO plus unblocking therefore asks for a PIN with neither flag, which is how a user PIN is
    // found.
    SCPkcs15ObjectAttributeList criteria;
    if (criteria.AddFlagsAttribute(SC_ATTR_PIN_FLAGS, value, mask) == nullptr)
        return SC_E_NO_MEMORY;
    void* hit = nullptr;
    const long r = FindFirstMatchingObject(m_lists[8], &criteria, &hit, false);
    if (r < 0)
        return r;
    *found = static_cast<SCPkcs15AuthObject*>(hit);
    return 0;
}

// Kinds 0, 1 and 2 mean the user, SO and unblocking PIN; any other number takes the first PIN with
// the SO flag. `found` must not be null and is null after an error. The pointer belongs to the PIN
// list and is valid until the lists are cleared.
long SCPkcs15App::FindAuthObject(int kind, SCPkcs15AuthObject** found)
{
    ZIRIZ_ASSERT(found != NULL);
    *found = nullptr;
    const std::uint32_t so = ASNPkcs15PinAttributes::PIN_SO_PIN;
    const std::uint32_t unblock = ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN;
    SCPkcs15AuthObject* pin = nullptr;
    long r;
    if (kind == 0) {
        r = firstPinWithFlags(0, so | unblock, &pin);
        if (r == SC_E_PKCS15_ATTR_NOT_FOUND || (r >= 0 && pin == nullptr))
            return SC_E_PKCS15_PIN_NOT_FOUND;
        if (r < 0)
            return r;
        *found = pin;
        return 0;
    }
    std::uint32_t need = so;
    if (kind == 1) {
        SCPkcs15AuthObject* user = nullptr;
        // With several SO PINs the one that protects the user PIN is preferred, and the first in
        // the list is only the fallback. Failures in this attempt are not reported, because the
        // plain search below still follows.
        if (firstPinWithFlags(0, so | unblock, &user) >= 0 && user != nullptr) {
            SCPkcs15AuthObject* guard = nullptr;
            if (FindProtectingAuthObject(user, &guard, false) >= 0 && guard != nullptr &&
                GetAuthObjectType(guard) == 1) {
                *found = guard;
                return 0;
            }
        }
        r = firstPinWithFlags(so, so, &pin);
    } else if (kind == 2) {
        need = unblock;
        r = firstPinWithFlags(unblock, so | unblock, &pin);
    } else {
        r = firstPinWithFlags(so, so, &pin);
    }
    if (r == SC_E_PKCS15_ATTR_NOT_FOUND || (r >= 0 && pin == nullptr))
        return SC_E_PKCS15_PIN_NOT_FOUND;
    if (r < 0)
        return r;
    // The flag is tested again on the PIN that was found, so kinds 1 and 2 cannot return a PIN of
    // another type whatever the attribute search matched.
    if ((kind == 1 || kind == 2) &&
        (static_cast<std::uint32_t>(pin->typeAttributes.pinFlags.getBitFlags()) & need) == 0)
        return SC_E_PKCS15_PIN_NOT_FOUND;
    *found = pin;
    return 0;
}

// Joins an object to its PIN by identifier: the object's SC_ATTR_AUTH_ID must equal the
// SC_ATTR_AUTH_OBJECT_ID of an entry in the PIN list. `unblocking` chooses between PINs with and
// without the unblocking flag.
long SCPkcs15App::FindProtectingAuthObject(void* handle, SCPkcs15AuthObject** out, bool unblocking)
{
    SCPkcs15PathObjectInfo* file = FindListWithObject(handle);
    if (file == nullptr || file->GetObjectType(handle) < 0)
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15ObjectAttribute authId(SC_ATTR_AUTH_ID);
    const long g = file->GetObjectAttribute(handle, &authId);
    // An object without an auth identifier is not protected, which is a success with `*out` left
    // untouched. Callers must set their pointer to null beforehand and test it as well as the
    // result, as FindAuthObject does with `guard`.
    if (g == SC_E_PKCS15_ATTR_NOT_FOUND)
        return 0;
    if (g < 0)
        return g;
    SCPkcs15ObjectAttributeList criteria;
    SCPkcs15ObjectAttribute* id = criteria.AddNewTail(SC_ATTR_AUTH_OBJECT_ID);
    if (id == nullptr || !id->SetData(authId.GetData(), authId.GetLength()))
        return SC_E_NO_MEMORY;
    const std::uint32_t u = ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN;
    if (criteria.AddFlagsAttribute(SC_ATTR_PIN_FLAGS, unblocking ? u : 0, u) == nullptr)
        return SC_E_NO_MEMORY;
    void* hit = nullptr;
    const long r = FindFirstMatchingObject(m_lists[8], &criteria, &hit, false);
    if (r == 0 && out != nullptr)
        *out = static_cast<SCPkcs15AuthObject*>(hit);
    return r;
}

bool SCPkcs15App::IsSOPinPresent()
{
    SCPkcs15AuthObject* so = nullptr;
    return FindAuthObject(1, &so) == 0 && so != nullptr;
}

// ---- deleting the profile ----

namespace {

// True also means that there was nothing to add: a file without a path of its own is skipped.
// Callers can therefore treat false as lack of memory.
bool addAbsolutePath(SCPathList& list, SCPkcs15PathObjectInfo& file)
{
    unsigned short n = 0;
    const unsigned short* abs = file.GetAbsolutePath(&n);
    if (abs == nullptr || n == 0 || file.GetPath().GetLength() == 0)
        return true;
    return list.AddPathIfNotExist(abs, n);
}

// The files directly below `dir` that the list names, then the DF deleted
// with them.
long deleteWithContents(SCCard& card, SCPkcs15PathObjectInfo& selector, const SCPath& dir,
                        const SCSecurityObjectInfo& security, const SCPathList& files)
{
    unsigned short count = 0;
    // The first call, with a null buffer, only counts. The second gets the capacity in `room` and
    // leaves there the number of identifiers to delete. The buffer has at least 512 places, so it
    // is never empty even when nothing is listed.
    files.GetList(dir.GetIds(), dir.GetLength(), SCPathList::LIST_ALL, nullptr, &count);
    std::vector<unsigned short> ids(count > 512 ? count : 512);
    unsigned short room = static_cast<unsigned short>(ids.size());
    if (!files.GetList(dir.GetIds(), dir.GetLength(), SCPathList::LIST_ALL, ids.data(), &room))
        return SC_E_NO_MEMORY;
    const unsigned short n = dir.GetLength();
    // The parent must be selected first, because the DF is named by its last identifier alone. For
    // {master file, 0xADF1} this selects the master file and then deletes 0xADF1.
    if (n > 1) {
        const long r = selector.ChangeDirByPath(dir.GetIds(), static_cast<unsigned short>(n - 1), nullptr, nullptr);
        if (r < 0)
            return r;
    }
    return card.DeleteDirWithContents(dir.GetIds()[n - 1], security, ids.data(), room, 0xFFFFFFFFull);
}

}  // namespace

// Tries three steps, each only when the one before reported SC_E_DIR_NOT_EMPTY: a plain delete of
// the DF, a delete with the files the profile names, and a delete that adds the usual identifiers.
// Any other result, success included, is returned at once.
long SCPkcs15App::DeleteProfile()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCPath appPath;
    long r = GetApplicationPath(appPath);
    if (r < 0)
        return r;
    SCTransactionGuard guard(*m_pCard, true);
    // The lists have to be filled before anything is deleted, since they supply the file names for
    // the second step. A failed read is not an error here: a damaged profile must still be
    // deletable, if only with fewer names.
    if ((m_flags & FLAG_PROFILE_READ) == 0)
        ReadProfile(true);
    const unsigned short n = appPath.GetLength();
    if (n > 1) {
        r = m_odf.ChangeDirByPath(appPath.GetIds(), static_cast<unsigned short>(n - 1), nullptr, nullptr);
        if (r < 0)
            return r;
    }
    r = m_pCard->DeleteDir(appPath.GetIds()[n - 1]);
    if (r != SC_E_DIR_NOT_EMPTY)
        return r;
    SCCard::writeLogData(nullptr, "PKCS#15: Katalog DF(Pkcs15) nie jest pusty - kasowanie rekursywne...");
    try {
        SCPathList files(true);
        for (auto& list : m_lists)
            for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
                SCPkcs15PathObjectInfo* dirFile = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
                if (!addAbsolutePath(files, *dirFile))
                    return SC_E_NO_MEMORY;
                // The value files its objects name go with it (a list not
                // read yet is read for them).
                dirFile->ReadFromFile(false);
                PointerList* objects = dirFile->GetObjectList();
                for (__ListPosition* q = objects != nullptr ? objects->GetHeadPosition() : nullptr; q != nullptr;) {
                    SCPkcs15PathObjectInfo* value = nullptr;
                    if (dirFile->GetObjectValue(PointerList::GetNext(q), &value, true) >= 0 && value != nullptr &&
                        !addAbsolutePath(files, *value))
                        return SC_E_NO_MEMORY;
                }
            }
        if (!addAbsolutePath(files, m_odf) || !addAbsolutePath(files, m_tokenInfo))
            return SC_E_NO_MEMORY;
        r = deleteWithContents(*m_pCard, m_odf, appPath, m_securityInfo, files);
        if (r != SC_E_DIR_NOT_EMPTY)
            return r;
        SCCard::writeLogData(nullptr,
                             "PKCS#15: Katalog DF(Pkcs15) wciąż nie jest pusty - kasowanie ewentualnych pozostałości...");
        // The files default profiles create below the application DF.
        struct Range {
            unsigned short first, last;
        };
        // Both ends of a range are included, so 0x5200 to 0x5201 is two files and 0x6000 to 0x6027
        // is forty. Together the ranges give 222 identifiers; those already collected from the
        // profile are not added twice.
        static const Range ranges[] = {{0x5200, 0x5201}, {0x5300, 0x5303}, {0x5400, 0x5403}, {0x5500, 0x5503},
                                       {0x5600, 0x5603}, {0x5700, 0x5703}, {0x6000, 0x6027}, {0x7000, 0x7027},
                                       {0x8000, 0x8027}, {0x9000, 0x9027}, {0xA000, 0xA027}};
        std::vector<unsigned short> path(appPath.GetIds(), appPath.GetIds() + n);
        // One extra place is added behind the application path and overwritten for each
        // identifier, so {master file, 0xADF1} becomes {master file, 0xADF1, 0x5200}, then the
        // same with 0x5201, and so on.
        path.push_back(0);
        for (const Range& range : ranges)
            for (unsigned int id = range.first; id <= range.last; ++id) {
                path.back() = static_cast<unsigned short>(id);
                if (!files.AddPathIfNotExist(path.data(), static_cast<unsigned short>(path.size())))
                    return SC_E_NO_MEMORY;
            }
        // `files` still holds the paths from the second step, so this last attempt covers both
        // sets, and its result is final.
        return deleteWithContents(*m_pCard, m_odf, appPath, m_securityInfo, files);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}
