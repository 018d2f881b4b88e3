/*
 * Binds one card file, named by an identifier path and an optional index and length window, to the
 * objects decoded from it. Reading goes from ReadFromFile through ReadDataFromFile and
 * selectAndRead to ReadBinaryFile, and the bytes then reach the virtual ReadObjects. Writing goes
 * from UpdateFile through WriteObjects and writeOnce to the card's resize, create and write calls.
 * Both directions and the access questions share the cached file and directory headers and the
 * state flags. A card and a path must be set first and, for a new file, the creation parameters
 * too.
 */
#include "scpkcs15pathobjectinfo.h"

#include <cstring>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_card_cosmopolic.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_card_setcos441.h"
#include "scpkcs15app.h"

namespace {

// The 32-bit PIN-format and capability flag word of the card information.
std::uint32_t capabilityFlags(const SCCardInfo_t& info)
{
    // Byte 8 is the lowest: bytes 01 02 00 00 give 0x201. Each byte is widened before it is
    // shifted, because a byte of 0x80 or more shifted by 24 as a plain int would run into the sign
    // bit.
    return static_cast<std::uint32_t>(info.capabilities[8]) | (static_cast<std::uint32_t>(info.capabilities[9]) << 8) |
           (static_cast<std::uint32_t>(info.capabilities[10]) << 16) |
           (static_cast<std::uint32_t>(info.capabilities[11]) << 24);
}

constexpr std::uint32_t kCapFilesWritable = 0x1;

// Condition 0 answers yes for whatever reference is asked; otherwise that very reference must be
// listed. Condition 0 with ref 5 passes, condition 3 alone with ref 5 does not.
bool allows(const SCAccessInfo& info, unsigned short ref)
{
    return info.IsConditionPresent(0) || info.IsConditionPresent(ref);
}

}  // namespace

SCPkcs15PathObjectInfo::SCPkcs15PathObjectInfo(SCCard* card)
    : m_pathIndex(0), m_pathLength(0), m_creationLifeStatus(static_cast<SCFileLifeStatus>(0)),
      m_creationAccessTemplate(kNoCreationTemplate), m_stateFlags(0), m_lastReadResult(-1), m_pFileHeader(nullptr),
      m_pDirHeader(nullptr), m_pCard(card), m_pPkcs15App(nullptr), m_pProtectingAuthObject(nullptr)
{
}

// The two headers are owned and freed here; the card, the application and the authentication
// object are only pointed at and must outlive their use.
SCPkcs15PathObjectInfo::~SCPkcs15PathObjectInfo()
{
    SCFileHeader::Destroy(m_pFileHeader);
    SCFileHeader::Destroy(m_pDirHeader);
}

void SCPkcs15PathObjectInfo::SetCard(SCCard* card) { m_pCard = card; }

void SCPkcs15PathObjectInfo::SetCreationParams(SCFileLifeStatus lifeStatus, unsigned long long accessTemplate,
                                               const SCSecurityObjectInfo& securityInfo)
{
    m_creationLifeStatus = lifeStatus;
    m_creationAccessTemplate = accessTemplate;
    m_creationSecurityInfo = securityInfo;
}

void SCPkcs15PathObjectInfo::SetProtectingAuthObjectPointer(SCPkcs15AuthObject* auth) { m_pProtectingAuthObject = auth; }

void SCPkcs15PathObjectInfo::SetPkcs15AppPointer(SCPkcs15App* app) { m_pPkcs15App = app; }

// ---- paths ------------------------------------------------------------------------------

bool SCPkcs15PathObjectInfo::SetPath(const ASNPkcs15Path* path)
{
    // Takes over a decoded path. Index, length and identifiers are checked in locals first, and
    // the window members are assigned only once the path itself has been stored, so a refused
    // window leaves the object as it was.
    if (path == nullptr)
        return false;
    // Absent fields stay 0, which elsewhere means from the start and, for the length, up to the
    // end. Both are bounded one by one before they are added, so the sum cannot wrap around.
    unsigned long long index = 0, length = 0;
    // A negative index or length names no window.
    auto negative = [](const ASNinteger& v) {
        // INTEGER contents are two's complement, so the top bit of the first byte is the sign:
        // contents 80 are negative, 00 80 are 128.
        return v.getContentsLength() > 0 && (static_cast<unsigned char>(v.getMemory()[0]) & 0x80) != 0;
    };
    if ((path->wasIndex && negative(path->index)) || (path->wasLength && negative(path->length)))
        return false;
    try {
        if (path->wasIndex)
            index = static_cast<unsigned long long>(path->index);
        if (path->wasLength)
            length = static_cast<unsigned long long>(path->length);
    } catch (const std::exception&) {
        return false;
    }
    // The window must lie inside what one file operation addresses.
    if (index > kMaxFileSize || length > kMaxFileSize || index + length > kMaxFileSize)
        return false;
    // The first call only asks how many identifiers there are; the second fills the array and must
    // give the same count. The total has to fit the unsigned short that the path's Set takes.
    const int n = path->getPath(nullptr, 0);
    if (n < 0 || n > 0xFFFF)
        return false;
    try {
        if (n == 0) {
            m_path.Set(nullptr, 0);
        } else {
            std::vector<unsigned short> ids(static_cast<size_t>(n));
            if (path->getPath(ids.data(), n) != n)
                return false;
            m_path.Set(ids.data(), static_cast<unsigned short>(n));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_pathIndex = static_cast<std::uint32_t>(index);
    m_pathLength = static_cast<std::uint32_t>(length);
    return true;
}

bool SCPkcs15PathObjectInfo::SetPath(const unsigned short* ids, unsigned short count, unsigned short index,
                                     unsigned short length)
{
    try {
        m_path.Set(ids, count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_pathIndex = index;
    m_pathLength = length;
    return true;
}

void SCPkcs15PathObjectInfo::SetPath(const SCPath& path, unsigned short index, unsigned short length)
{
    SetPath(path.GetIds(), path.GetLength(), index, length);
}

bool SCPkcs15PathObjectInfo::SetPath(unsigned short id, unsigned short index, unsigned short length)
{
    return SetPath(&id, 1, index, length);
}

bool SCPkcs15PathObjectInfo::SetCurrentPath(const unsigned short* ids, unsigned short count)
{
    // The current path is the base that GetAbsolutePath joins m_path to, so a non-empty one must
    // begin at the master file. A null or zero-length path passes this check and reaches Set.
    if (ids != nullptr && count > 0 && ids[0] != SC_FILE_ID_MASTER_FILE)
        return false;
    try {
        return m_currentPath.Set(ids, count);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15PathObjectInfo::SetCurrentPath(const SCPath& path)
{
    if (!SCPath::IsAbsolutePath(path.GetIds(), path.GetLength()))
        return false;
    return SetCurrentPath(path.GetIds(), path.GetLength());
}

const unsigned short* SCPkcs15PathObjectInfo::GetAbsolutePath(unsigned short* count)
{
    try {
        return m_path.GetAbsolute(m_currentPath.GetIds(), m_currentPath.GetLength(), count);
    } catch (const std::bad_alloc&) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
}

bool SCPkcs15PathObjectInfo::GetAbsolutePath(SCPath& out)
{
    unsigned short n = 0;
    const unsigned short* abs = GetAbsolutePath(&n);
    if (abs == nullptr)
        return false;
    try {
        return out.Set(abs, n);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Equal means the same identifiers and the same optional fields. An absent index and a present
// index of 0 differ, and the values are compared as octet strings and not as numbers.
bool CompareASNPkcs15Paths(const ASNPkcs15Path& a, const ASNPkcs15Path& b)
{
    if (!(a.path == b.path) || a.wasIndex != b.wasIndex || a.wasLength != b.wasLength)
        return false;
    if (a.wasIndex && !(static_cast<const ASNoctstr&>(a.index) == static_cast<const ASNoctstr&>(b.index)))
        return false;
    if (a.wasLength && !(static_cast<const ASNoctstr&>(a.length) == static_cast<const ASNoctstr&>(b.length)))
        return false;
    return true;
}

// ---- selection ----------------------------------------------------------------------------

long SCPkcs15PathObjectInfo::SelectFileByPath(const unsigned short* ids, unsigned short count, SCPath* currentDir,
                                              SCFileHeader** header)
{
    // Selects a file, if possible with steps from the directory already current. currentDir is the
    // caller's record of where the card stands: it is read to shorten the way and updated after
    // successful moves, so it must be passed along unchanged between calls and reset when
    // something else moves the card.
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (currentDir == nullptr)
        return m_pCard->SelectFileByPath(ids, count, header);
    try {
        unsigned short restLength = 0;
        const unsigned short* rest = nullptr;
        if (!currentDir->IsEmpty() && !SCPath::IsRootPath(currentDir->GetIds(), currentDir->GetLength()) && count != 0)
            rest = SCPath::GetRelative(ids, count, currentDir->GetIds(), currentDir->GetLength(), &restLength);
        if (rest == nullptr || restLength == 0) {
            long r = m_pCard->SelectFileByPath(ids, count, header);
            // The tracker gets the parent of the selected file: 3F00 5015 4401 leaves 3F00 5015.
            // On failure it is left alone.
            if (r >= 0)
                currentDir->Set(ids, count > 0 ? static_cast<unsigned short>(count - 1) : 0);
            return r;
        }
        // The rest is the tail of ids, so base is how many identifiers are already covered. With
        // four identifiers and a rest of two, base is 2 and the first step down records a prefix
        // of three.
        const unsigned short base = static_cast<unsigned short>(count - restLength);
        unsigned short target = rest[restLength - 1];
        for (unsigned short i = 0; i + 1 < restLength; ++i) {
            if (m_pCard->ChangeDirById(rest[i], nullptr) < 0) {
                target = rest[i];
                break;
            }
            currentDir->Set(ids, static_cast<unsigned short>(base + i + 1));
        }
        return m_pCard->SelectFileById(target, header);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// Identifiers below an application selected by name: each step from the DF now current.
long SCPkcs15PathObjectInfo::walkIdentifiers(const unsigned short* ids, unsigned short count, SCPath* currentDir,
                                             SCFileHeader** header)
{
    // The last identifier is selected as a file, those before it as directories. count must be at
    // least 1, since ids[count - 1] is read; the caller returns before this for an empty path.
    for (unsigned short i = 0; i + 1 < count; ++i) {
        long r = m_pCard->ChangeDirById(ids[i], nullptr);
        if (r < 0)
            return r;
        if (currentDir != nullptr)
            currentDir->Append(&ids[i], 1);
    }
    return m_pCard->SelectFileById(ids[count - 1], header);
}

long SCPkcs15PathObjectInfo::SelectFileByPath(const SCPath& path, SCPath* currentDir, SCFileHeader** header)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (!path.IsAidValid())
        return SelectFileByPath(path.GetIds(), path.GetLength(), currentDir, header);
    long r = m_pCard->ChangeDirByName(path.GetAid(), path.GetAidLength(), 0, nullptr);
    if (r < 0)
        return r;
    try {
        // The tracker is emptied and given the name, so the identifiers appended later are
        // relative to that application instead of to the master file.
        if (currentDir != nullptr) {
            currentDir->Set(nullptr, 0);
            currentDir->SetAid(path.GetAid(), path.GetAidLength());
        }
        if (path.IsEmpty())
            return 0;
        return walkIdentifiers(path.GetIds(), path.GetLength(), currentDir, header);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PathObjectInfo::ChangeDirByPath(const unsigned short* ids, unsigned short count, SCPath* currentDir,
                                             SCFileHeader** header)
{
    ZIRIZ_ASSERT(m_pCard);
    if (currentDir == nullptr)
        return m_pCard->ChangeDirByPath(ids, count, header);
    try {
        // Already there: no card command is sent and header stays untouched. A caller that has
        // lost the selection must therefore empty the tracker first, as writeOnce does after a
        // journal write.
        if (!currentDir->IsEmpty() && currentDir->CompareTo(ids, count))
            return 0;
        unsigned short restLength = 0;
        const unsigned short* rest = nullptr;
        if (!currentDir->IsEmpty() && !SCPath::IsRootPath(currentDir->GetIds(), currentDir->GetLength()))
            rest = SCPath::GetRelative(ids, count, currentDir->GetIds(), currentDir->GetLength(), &restLength);
        if (rest == nullptr || restLength == 0) {
            long r = m_pCard->ChangeDirByPath(ids, count, header);
            if (r >= 0)
                currentDir->Set(ids, count);
            return r;
        }
        const unsigned short base = static_cast<unsigned short>(count - restLength);
        long r = 0;
        // Only the last step asks for the header. The tracker moves along with each step, so after
        // a failure halfway it names the directory that was reached and not the target.
        for (unsigned short i = 0; i < restLength; ++i) {
            r = m_pCard->ChangeDirById(rest[i], i + 1 == restLength ? header : nullptr);
            if (r < 0)
                return r;
            currentDir->Set(ids, static_cast<unsigned short>(base + i + 1));
        }
        return r;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PathObjectInfo::ChangeDirByPath(const SCPath& path, SCPath* currentDir, SCFileHeader** header)
{
    ZIRIZ_ASSERT(m_pCard);
    if (!path.IsAidValid())
        return ChangeDirByPath(path.GetIds(), path.GetLength(), currentDir, header);
    // The header comes from the selection by name only when no identifiers follow; otherwise the
    // last ChangeDirById supplies it.
    long r = m_pCard->ChangeDirByName(path.GetAid(), path.GetAidLength(), 0, path.IsEmpty() ? header : nullptr);
    if (r < 0)
        return r;
    try {
        if (currentDir != nullptr) {
            currentDir->Set(nullptr, 0);
            currentDir->SetAid(path.GetAid(), path.GetAidLength());
        }
        for (unsigned short i = 0; i < path.GetLength(); ++i) {
            r = m_pCard->ChangeDirById(path.GetIds()[i], i + 1 == path.GetLength() ? header : nullptr);
            if (r < 0)
                return r;
            if (currentDir != nullptr)
                currentDir->Append(&path.GetIds()[i], 1);
        }
        return path.IsEmpty() ? 0 : r;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// ---- reading ------------------------------------------------------------------------------

long SCPkcs15PathObjectInfo::ReadBinaryFile(MemFile* out)
{
    // Reads the selected file, or the window of it set by m_pathIndex and m_pathLength, into out
    // and returns the byte count. The file must be selected already. out has to be a heap buffer
    // of known length, because it is resized to fit.
    if (m_pCard == nullptr || out == nullptr || !out->bHeap || out->bUnknLen)
        return SC_E_BAD_USAGE;
    // Without a header the size is unknown and the largest allowed size is requested; the buffer
    // is trimmed afterwards to what came back.
    const long headerSize = m_pFileHeader != nullptr ? static_cast<long>(m_pFileHeader->GetSize()) : -1;
    const unsigned int size =
        headerSize >= 0 ? static_cast<unsigned int>(headerSize > kMaxFileSize ? kMaxFileSize : headerSize) : kMaxFileSize;
    const unsigned int want = m_pathLength != 0 ? m_pathLength : size;
    if (m_pathLength == 0 && size == 0) {
        out->set_size(0);
        return 0;
    }
    const unsigned short asked = static_cast<unsigned short>(want > kMaxFileSize ? kMaxFileSize : want);
    try {
        if (!out->set_size(want))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (m_pathIndex != 0) {
        long r = m_pCard->ReadBinaryFilePart(static_cast<unsigned short>(m_pathIndex), (*out)[0], asked);
        if (r != SC_E_UNSUPPORTED_FEATURE) {
            if (r >= 0)
                out->set_size(r < static_cast<long>(want) ? r : want);
            return r;
        }
        // The card cannot read at an offset: the whole file, then the window.
        try {
            if (size == 0) {
                out->set_size(0);
                return 0;
            }
            if (!out->set_size(size))
                return SC_E_NO_MEMORY;
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        r = m_pCard->ReadBinaryFile((*out)[0], static_cast<unsigned short>(size));
        if (r < 0)
            return r;
        long kept = 0;
        // The window is cut from the whole file and moved to the front; source and target may
        // overlap, hence memmove. Index 100 and length 50 on a file of 120 bytes give end 150, so
        // 20 bytes are kept. A file that ends at or before the index gives 0.
        if (r > static_cast<long>(m_pathIndex)) {
            const long end = m_pathLength != 0 ? static_cast<long>(m_pathIndex) + m_pathLength : r;
            kept = (end < r ? end : r) - static_cast<long>(m_pathIndex);
            std::memmove((*out)[0], (*out)[m_pathIndex], static_cast<size_t>(kept));
        }
        out->set_size(kept);
        return kept;
    }
    long r = m_pCard->ReadBinaryFile((*out)[0], asked);
    if (r < 0)
        return r;
    out->set_size(r < static_cast<long>(want) ? r : want);
    return r < static_cast<long>(want) ? r : static_cast<long>(want);
}

long SCPkcs15PathObjectInfo::selectAndRead(const unsigned short* abs, unsigned short count, SCPath& tracker,
                                           MemFile* out)
{
    // The header is requested only when none is cached. ReadBinaryFile takes the read size from
    // it, so a caller that expects a new size must drop the old header first.
    long r = SelectFileByPath(abs, count, &tracker, m_pFileHeader != nullptr ? nullptr : &m_pFileHeader);
    if (r < 0)
        return r;
    if (m_pFileHeader != nullptr) {
        const int type = m_pFileHeader->GetType();
        if (type == 1)
            return SC_E_NOT_FILE;
        if (type != 0 && type != 2)
            return SC_E_INVALID_FILE_TYPE;
    }
    return ReadBinaryFile(out);
}

// Reads the raw bytes and settles the read state, without decoding. The in-step flag is dropped
// first and set again only at the end, so an early return leaves the contents counted as out of
// step. Returns the length or an error, and keeps a copy of the bytes for ChangedOnCard.
long SCPkcs15PathObjectInfo::ReadDataFromFile(MemFile* out, bool force)
{
    m_stateFlags &= ~STATE_IN_STEP;
    if (m_pCard == nullptr) {
        m_lastReadResult = SC_E_BAD_USAGE;
        return m_lastReadResult;
    }
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr) {
        m_lastReadResult = count != 0 ? SC_E_NO_MEMORY : SC_E_BAD_USAGE;
        return m_lastReadResult;
    }
    if (!force && IsKnownMissing())
        return SC_E_FILE_NOT_FOUND;
    long r;
    try {
        const SCPath abs(absIds, count);
        m_stateFlags |= STATE_READ_ATTEMPTED;
        // The guard covers the selection, the reading, the PIN verification and the second try, so
        // that all of them happen in one transaction.
        SCTransactionGuard guard(*m_pCard, true);
        if (force) {
            SCFileHeader::Destroy(m_pFileHeader);
            m_pFileHeader = nullptr;
        }
        SCPath tracker;
        r = selectAndRead(abs.GetIds(), abs.GetLength(), tracker, out);
        // A refused read is tried once more, and only when the application remembers the PIN for
        // the protecting object. If the verification fails, its status replaces the refusal.
        if (r == SC_E_ACCESS_DENIED && m_pPkcs15App != nullptr &&
            m_pPkcs15App->IsPinRemembered(m_pProtectingAuthObject)) {
            long v = m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, nullptr);
            r = v < 0 ? v : selectAndRead(abs.GetIds(), abs.GetLength(), tracker, out);
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r < 0) {
        m_lastReadResult = r;
        return r;
    }
    // The image counts as valid only after the copy has succeeded. If the buffer is shorter than
    // the reported length or memory runs out, it stays invalid and ChangedOnCard answers 0; the
    // read itself still succeeds.
    m_seenValid = false;
    try {
        if (out != nullptr && out->length() >= static_cast<std::int64_t>(r)) {
            const unsigned char* bytes = r > 0 ? reinterpret_cast<const unsigned char*>((*out)[0]) : nullptr;
            m_seen.assign(bytes, bytes + r);
            m_seenValid = true;
        }
    } catch (const std::bad_alloc&) {
        m_seen.clear();
    }
    m_stateFlags &= ~STATE_CHANGED;
    m_stateFlags |= STATE_IN_STEP;
    m_lastReadResult = 0;
    return r;
}

// Compares the file on the card with the image from the last read: 1 when it differs, 0 when it is
// the same, or an error. It also answers 0, without touching the card, when there is no image, or
// when the contents are out of step or flagged as changed.
long SCPkcs15PathObjectInfo::ChangedOnCard()
{
    if (!m_seenValid || (m_stateFlags & STATE_IN_STEP) == 0 || (m_stateFlags & STATE_CHANGED) != 0)
        return 0;
    const std::uint32_t flags = m_stateFlags;
    const long lastRead = m_lastReadResult;
    try {
        std::vector<unsigned char> before = m_seen;
        MemFile now;
        // Selected afresh: the file may have grown or shrunk.
        const long r = ReadDataFromFile(&now, true);
        // Only the image moves; what the records stand for is left to the
        // refresh.
        m_stateFlags = flags;
        m_lastReadResult = lastRead;
        const bool same = r >= 0 && m_seenValid && m_seen == before;
        // The earlier image goes back in, so a second call compares with the same bytes and
        // reports the same change again.
        m_seen.swap(before);
        m_seenValid = true;
        if (r < 0)
            return r;
        return same ? 0 : 1;
    } catch (const std::bad_alloc&) {
        m_stateFlags = flags;
        m_lastReadResult = lastRead;
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PathObjectInfo::RefreshFromCard(std::vector<const void*>*) { return 0; }

// Reads and decodes the file in one go; 0 means success and is not a byte count. Old objects are
// freed only after the raw read has succeeded, so a failed read keeps them.
long SCPkcs15PathObjectInfo::ReadFromFile(bool force)
{
    // Contents in step with the card are kept: rereading would free the
    // records that object handles point at.
    if (!force && (m_stateFlags & STATE_IN_STEP) != 0)
        return 0;
    MemFile buffer;
    long r = ReadDataFromFile(&buffer, force);
    if (r < 0)
        return r;
    ClearObjects();
    buffer.set_pos(0);
    long rr = ReadObjects(&buffer, static_cast<unsigned int>(r));
    // A directory file cut while it grew: repaired to its whole records.
    if (rr == SC_E_INVALID_DATA_FORMAT && m_pPkcs15App != nullptr && r > 0) {
        // Only a format error leads to a repair. A kept length of 150 out of 200 bytes read means
        // that the first 150 bytes of the same buffer are decoded again, after the partial result
        // is cleared.
        const long kept =
            m_pPkcs15App->RepairCutDirectoryFile(this, reinterpret_cast<const unsigned char*>(buffer[0]),
                                                 static_cast<unsigned int>(r));
        if (kept >= 0) {
            ClearObjects();
            buffer.set_pos(0);
            rr = ReadObjects(&buffer, static_cast<unsigned int>(kept));
        }
    }
    if (rr < 0) {
        // Undecodable contents are not in step and leave no record behind
        // (a handle to a half-read file would not survive the next read);
        // the next read selects the file and asks again.
        ClearObjects();
        m_stateFlags &= ~STATE_IN_STEP;
        SCFileHeader::Destroy(m_pFileHeader);
        m_pFileHeader = nullptr;
        return rr;
    }
    return 0;
}

long SCPkcs15PathObjectInfo::GetFileType()
{
    // Answers from the cheapest source first: the header, then the flags, then the result of an
    // earlier attempt, and only then a read. Contents in step without a header are reported as 2.
    if (m_pFileHeader != nullptr)
        return m_pFileHeader->GetType();
    if (m_stateFlags & STATE_IN_STEP)
        return 2;
    if (m_stateFlags & STATE_READ_ATTEMPTED)
        return m_lastReadResult;
    long r = ReadFromFile(false);
    if (r < 0)
        return r;
    return m_pFileHeader != nullptr ? m_pFileHeader->GetType() : 2;
}

long SCPkcs15PathObjectInfo::GetFileSize()
{
    // A header gives the size of the whole file, even when a window is set; the window length is
    // used only without one. A missing file has size 0, and -1 means that the size could not be
    // found out.
    if (m_pFileHeader != nullptr)
        return static_cast<long>(m_pFileHeader->GetSize());
    // A window's size is its length.
    if ((m_stateFlags & STATE_IN_STEP) && m_pathLength != 0)
        return m_pathLength;
    if (IsKnownMissing())
        return 0;
    long r = ReadFromFile(false);
    if (r == SC_E_FILE_NOT_FOUND)
        return 0;
    if (m_pFileHeader != nullptr)
        return static_cast<long>(m_pFileHeader->GetSize());
    if (m_pathLength != 0)
        return m_pathLength;
    return -1;
}

bool SCPkcs15PathObjectInfo::FileExists()
{
    // Asks the card each time, whatever is cached, and moves the card's selection without telling
    // any tracker. Any negative status counts as not there, a refused selection included.
    if (m_pCard == nullptr || m_path.IsEmpty())
        return false;
    unsigned short count = 0;
    const unsigned short* abs = GetAbsolutePath(&count);
    if (abs == nullptr)
        return false;
    return m_pCard->SelectFileByPath(abs, count, nullptr) >= 0;
}

// ---- writing ------------------------------------------------------------------------------

long SCPkcs15PathObjectInfo::UpdateBinaryFile(const unsigned char* data, unsigned int length)
{
    // Writes the whole contents of the file, which must be selected already, since WriteBinaryFile
    // names none. The file is first brought to the new length when its known size differs or no
    // header is at hand.
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (length > kMaxFileSize)
        return SC_E_TOO_MUCH_DATA;
    unsigned short count = 0;
    const unsigned short* abs = GetAbsolutePath(&count);
    if (abs == nullptr || count == 0)
        return SC_E_BAD_USAGE;
    const unsigned short fid = abs[count - 1];
    long presentSize = -1;
    if (m_pFileHeader == nullptr || m_pFileHeader->GetSize() != length) {
        if (m_pFileHeader != nullptr)
            presentSize = static_cast<long>(m_pFileHeader->GetSize());
        SCFileHeader::Destroy(m_pFileHeader);
        m_pFileHeader = nullptr;
        long r = m_pCard->ResizeBinaryFile(fid, static_cast<int>(length), &m_pFileHeader);
        // The generic card has no resize at all: it cannot resize either.
        if (r == SC_E_UNSUPPORTED_FEATURE || r == SC_E_UNIMPLEMENTED_FEATURE) {
            if (length == 0) {
                // A card that erases nothing either gets zeros, which every
                // reader takes as an empty file.
                const long e = m_pCard->EraseBinaryFile();
                // Without a known old size there is nothing to fill with zeros, so the result of
                // the erase is final.
                if (e >= 0 || presentSize <= 0)
                    return e;
                const std::vector<unsigned char> zeros(static_cast<size_t>(presentSize), 0);
                return m_pCard->WriteBinaryFile(zeros.data(), static_cast<unsigned short>(presentSize));
            }
            // The file keeps its size: shorter contents are followed by zeros,
            // padding that every reader skips, so no old tail is left behind.
            if (presentSize > static_cast<long>(length)) {
                // For 60 new bytes in a file of 100, the vector holds the 60 followed by 40 zeros,
                // and all 100 are written.
                std::vector<unsigned char> padded(static_cast<size_t>(presentSize), 0);
                if (length != 0)
                    std::memcpy(padded.data(), data, length);
                return m_pCard->WriteBinaryFile(padded.data(), static_cast<unsigned short>(presentSize));
            }
        } else if (r < 0) {
            return r;
        }
    }
    if (length == 0)
        return 0;
    return m_pCard->WriteBinaryFile(data, static_cast<unsigned short>(length));
}

long SCPkcs15PathObjectInfo::CreateAndWriteBinaryFile(const unsigned char* data, unsigned int length)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    // Creating needs both the access template and valid security information from
    // SetCreationParams; without them nothing is sent to the card.
    if (m_creationAccessTemplate == kNoCreationTemplate || !m_creationSecurityInfo.isValid())
        return SC_E_BAD_USAGE;
    if (length > kMaxFileSize)
        return SC_E_TOO_MUCH_DATA;
    unsigned short count = 0;
    const unsigned short* abs = GetAbsolutePath(&count);
    if (abs == nullptr || count == 0)
        return SC_E_BAD_USAGE;
    const unsigned short fid = abs[count - 1];
    // The driver gets the emptied header slot to fill. Passing it also matters for the write
    // below, which relies on the new file being selected: the IAS-ECC driver leaves it selected
    // only when a header is asked for.
    SCFileHeader::Destroy(m_pFileHeader);
    m_pFileHeader = nullptr;
    long r = m_pCard->CreateBinaryFile(static_cast<int>(length), fid, m_creationLifeStatus, m_creationAccessTemplate,
                                       m_creationSecurityInfo, &m_pFileHeader);
    if (r < 0 || length == 0)
        return r;
    return m_pCard->WriteBinaryFile(data, static_cast<unsigned short>(length));
}

long SCPkcs15PathObjectInfo::WriteBeside(unsigned short newFid, const unsigned char* data, unsigned int length,
                                         bool* existed)
{
    // Writes data to a new file newFid in the same directory as this object's file, modelled on
    // that file when it exists and on the creation parameters when it does not. This object's own
    // path, headers and state flags stay as they are. Returns 0 or an error.
    if (existed != nullptr)
        *existed = false;
    // The cards that make a file like another one.
    SCCard_ClassIC* classic = dynamic_cast<SCCard_ClassIC*>(m_pCard);
    SCCard_SetCOS441* setcos = dynamic_cast<SCCard_SetCOS441*>(m_pCard);
    SCCard_IAS* ias = dynamic_cast<SCCard_IAS*>(m_pCard);
    SCCard_CosmopolIC* cosmo = dynamic_cast<SCCard_CosmopolIC*>(m_pCard);
    // A null card ends here too, because dynamic_cast of a null pointer gives null.
    if (classic == nullptr && setcos == nullptr && ias == nullptr && cosmo == nullptr)
        return SC_E_UNSUPPORTED_FEATURE;
    if (length > kMaxFileSize)
        return SC_E_TOO_MUCH_DATA;
    if (data == nullptr && length != 0)
        return SC_E_BAD_PARAMS;
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count < 2)
        return count != 0 && absIds == nullptr ? SC_E_NO_MEMORY : SC_E_BAD_USAGE;
    try {
        const SCPath abs(absIds, count);
        const unsigned short fid = abs.GetIds()[count - 1];
        SCTransactionGuard guard(*m_pCard, true);
        SCPath tracker;
        // This flag outlives one run of the lambda. If the creation succeeds and the write is
        // refused, the run after the PIN verification selects the file already made instead of
        // creating it a second time.
        bool made = false;
        auto once = [&]() -> long {
            long r = ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(count - 1), &tracker, nullptr);
            if (r < 0)
                return r;
            if (!made) {
                r = m_pCard->SelectFileById(fid, nullptr);
                if (r < 0 && r != SC_E_FILE_NOT_FOUND && (static_cast<unsigned long long>(r) >> 60) == 0xE)
                    return r;
                const bool there = r != SC_E_FILE_NOT_FOUND;
                if (existed != nullptr)
                    *existed = there;
                if (there)
                    r = classic != nullptr  ? classic->CreateBinaryFileLike(fid, newFid, static_cast<int>(length))
                        : setcos != nullptr ? setcos->CreateBinaryFileLike(fid, newFid, static_cast<int>(length))
                        : cosmo != nullptr  ? cosmo->CreateBinaryFileLike(fid, newFid, static_cast<int>(length))
                                            : ias->CreateBinaryFileLike(fid, newFid, static_cast<int>(length));
                else if (m_creationAccessTemplate == kNoCreationTemplate || !m_creationSecurityInfo.isValid())
                    r = SC_E_BAD_USAGE;
                else {
                    // The IAS-ECC driver leaves the new file selected only
                    // when asked for its header.
                    SCFileHeader* header = nullptr;
                    r = m_pCard->CreateBinaryFile(static_cast<int>(length), newFid, m_creationLifeStatus,
                                                  m_creationAccessTemplate, m_creationSecurityInfo,
                                                  ias != nullptr ? &header : nullptr);
                    SCFileHeader::Destroy(header);
                }
                if (r < 0)
                    return r;
                made = true;
            } else {
                r = m_pCard->SelectFileById(newFid, nullptr);
                if (r < 0)
                    return r;
            }
            return length == 0 ? 0 : m_pCard->WriteBinaryFile(data, static_cast<unsigned short>(length));
        };
        long r = once();
        if (r == SC_E_ACCESS_DENIED && m_pPkcs15App != nullptr) {
            const long v = m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, &tracker);
            r = v < 0 ? v : once();
        }
        return r < 0 ? r : 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15PathObjectInfo::writeOnce(const unsigned short* abs, unsigned short count, SCPath& tracker,
                                       const unsigned char* data, unsigned int length)
{
    // One attempt at the whole write: enter the directory, select the file, journal the change,
    // then update or create. UpdateFile may call it twice, so it begins from the tracker and
    // fetches the file header anew. count must be at least 1.
    long r = ChangeDirByPath(abs, static_cast<unsigned short>(count - 1), &tracker,
                             m_pDirHeader != nullptr ? nullptr : &m_pDirHeader);
    if (r < 0)
        return r;
    SCFileHeader::Destroy(m_pFileHeader);
    m_pFileHeader = nullptr;
    r = m_pCard->SelectFileById(abs[count - 1], &m_pFileHeader);
    // A refused selection leaves another file selected: writing now would
    // overwrite that one. Errors end here; warnings count as selected.
    if (r < 0 && r != SC_E_FILE_NOT_FOUND && (static_cast<unsigned long long>(r) >> 60) == 0xE)
        return r;
    const bool exists = r != SC_E_FILE_NOT_FOUND;
    if (!exists && m_pPkcs15App != nullptr) {
        // Named in the journal of the change in progress before it is made;
        // the journal's write took the selection away.
        r = m_pPkcs15App->JournalNewFile(abs, count);
        if (r < 0)
            return r;
        if (r > 0) {
            // An empty tracker forces a real selection. With the old value, ChangeDirByPath would
            // find the path already equal and return 0 without sending anything, and the file
            // would be created wherever the journal left the card.
            tracker = SCPath();
            r = ChangeDirByPath(abs, static_cast<unsigned short>(count - 1), &tracker, nullptr);
            if (r < 0)
                return r;
        }
    }
    // Only growth is journalled, with the old size: a file of 100 bytes getting 160 is recorded
    // with 100, one getting 80 is not recorded.
    if (exists && m_pPkcs15App != nullptr && m_pFileHeader != nullptr && m_pFileHeader != SCFileHeader::NoneMarker() &&
        m_pFileHeader->GetSize() < length) {
        r = m_pPkcs15App->JournalGrownFile(abs, count, m_pFileHeader->GetSize());
        if (r < 0)
            return r;
        if (r > 0) {
            // The journal's write took the selection away.
            tracker = SCPath();
            r = ChangeDirByPath(abs, static_cast<unsigned short>(count - 1), &tracker, nullptr);
            if (r >= 0) {
                // The file has to be selected again as well, because UpdateBinaryFile writes to
                // whatever is selected.
                SCFileHeader::Destroy(m_pFileHeader);
                m_pFileHeader = nullptr;
                r = m_pCard->SelectFileById(abs[count - 1], &m_pFileHeader);
            }
            if (r < 0)
                return r;
        }
    }
    if (m_path.IsEmpty())
        m_path.Set(abs, count);
    return exists ? UpdateBinaryFile(data, length) : CreateAndWriteBinaryFile(data, length);
}

long SCPkcs15PathObjectInfo::UpdateFile(const unsigned char* data, unsigned int length, SCPath* currentDir)
{
    // Writes data to the file, or the encoded objects when data is null, and marks the contents in
    // step on success. A null currentDir starts from an unknown position; otherwise the caller's
    // tracker is used and gets the final position back, also after an error status from the card.
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    MemFile encoded;
    const bool fromObjects = data == nullptr;
    if (fromObjects) {
        long n;
        try {
            n = WriteObjects(&encoded);
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        if (n < 0)
            return n;
        length = static_cast<unsigned int>(encoded.length());
        static const unsigned char kNothing = 0;
        data = length != 0 ? encoded[0] : &kNothing;
    }
    // A directory file that must stay whole while it changes is written
    // beside and switched to by the application.
    if (fromObjects && m_pPkcs15App != nullptr) {
        // A true answer means that the application has taken over the whole write, and its status
        // is in replaced. Contents passed in by the caller never take this way.
        SCPkcs15PathObjectInfo* self = this;
        long replaced = 0;
        if (m_pPkcs15App->ReplaceDirectoryFiles(&self, 1, &replaced))
            return replaced;
    }
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count == 0)
        return count != 0 ? SC_E_NO_MEMORY : SC_E_BAD_USAGE;
    if (length > kMaxFileSize)
        return SC_E_TOO_MUCH_DATA;
    long r;
    try {
        const SCPath abs(absIds, count);
        SCTransactionGuard guard(*m_pCard, true);
        SCFileHeader::Destroy(m_pFileHeader);
        m_pFileHeader = nullptr;
        SCPath tracker;
        if (currentDir != nullptr)
            tracker = *currentDir;
        r = writeOnce(abs.GetIds(), count, tracker, data, length);
        if (r == SC_E_ACCESS_DENIED && m_pPkcs15App != nullptr) {
            long v = m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, &tracker);
            r = v < 0 ? v : writeOnce(abs.GetIds(), count, tracker, data, length);
        }
        if (currentDir != nullptr)
            *currentDir = tracker;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r >= 0) {
        m_stateFlags &= ~STATE_CHANGED;
        m_stateFlags |= STATE_IN_STEP;
        return 0;
    }
    return r;
}

long SCPkcs15PathObjectInfo::RemoveFile()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count == 0)
        return count != 0 ? SC_E_NO_MEMORY : SC_E_BAD_USAGE;
    long r;
    try {
        const SCPath abs(absIds, count);
        SCTransactionGuard guard(*m_pCard, true);
        SCPath tracker;
        auto once = [&]() -> long {
            long rr = ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(count - 1), &tracker, nullptr);
            return rr < 0 ? rr : m_pCard->DeleteFileById(abs.GetIds()[count - 1]);
        };
        r = once();
        if (r == SC_E_ACCESS_DENIED) {
            if (m_pPkcs15App != nullptr) {
                long v = m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, &tracker);
                r = v < 0 ? v : once();
            } else {
                r = once();
            }
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r >= 0) {
        m_lastReadResult = SC_E_FILE_NOT_FOUND;
        return 0;
    }
    return r;
}

// ---- access questions -----------------------------------------------------------------------

long SCPkcs15PathObjectInfo::analyse(const unsigned short* ids, unsigned short count, SCAccessInfo* infos,
                                     int infoCount, bool withDirHeader, bool fileOnly)
{
    // The directory analysis hands over the directory header only; the file
    // analysis the file header first and, unless asked not to, the directory's.
    SCFileHeader* headers[2] = {nullptr, nullptr};
    // Three uses: with neither flag set, the directory analysis gets m_pDirHeader alone; fileOnly
    // by itself gives the file header; withDirHeader adds the directory header as the second
    // entry.
    int headerCount;
    if (!fileOnly && !withDirHeader) {
        headers[0] = m_pDirHeader;
        headerCount = 1;
    } else {
        headers[0] = m_pFileHeader;
        headers[1] = withDirHeader ? m_pDirHeader : nullptr;
        headerCount = withDirHeader ? 2 : 1;
    }
    // The driver may replace an entry with a header it has read. A changed pointer is how that
    // shows, and the new header is then taken over in place of the old one, even if r is an error,
    // so that it is not lost.
    SCFileHeader* const before = headers[0];
    long r = m_pCard->AnalyseAccessConditions(ids, count, infos, infoCount, headers, headerCount, true,
                                              &m_creationSecurityInfo);
    if (headers[0] != before && headers[0] != nullptr) {
        SCFileHeader*& slot = (!fileOnly && !withDirHeader) ? m_pDirHeader : m_pFileHeader;
        SCFileHeader::Destroy(slot);
        slot = headers[0];
    }
    // A directory header the driver read for the file analysis is kept too.
    if (headerCount > 1 && headers[1] != m_pDirHeader && headers[1] != nullptr) {
        SCFileHeader::Destroy(m_pDirHeader);
        m_pDirHeader = headers[1];
    }
    return r;
}

bool SCPkcs15PathObjectInfo::IsWritable(unsigned short ref, bool* exists)
{
    // Says whether a holder of ref could replace the file: creation must be allowed in the
    // directory and, if the file exists, operations 1 and 7 on the file too. Failures answer
    // false. exists is filled as soon as the file question is settled, so it can be true with a
    // false result.
    if (exists != nullptr)
        *exists = false;
    if (m_pCard == nullptr)
        return false;
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count == 0)
        return false;
    SCCardInfo_t info;
    if (m_pCard->GetCardInfo(&info) < 0 || (capabilityFlags(info) & kCapFilesWritable) == 0)
        return false;
    try {
        const SCPath abs(absIds, count);
        SCAccessInfo create;
        create.operation = 4;
        // count - 1 drops the file itself, so that the condition is looked up on its directory.
        long r = analyse(abs.GetIds(), static_cast<unsigned short>(count - 1), &create, 1, false, false);
        if (r < 0)
            return false;
        bool fileExists = false;
        SCAccessInfo fileInfos[2];
        fileInfos[0].operation = 1;
        fileInfos[1].operation = 7;
        if (!IsKnownMissing()) {
            long fr = analyse(abs.GetIds(), count, fileInfos, 2, true, true);
            if (fr == SC_E_FILE_NOT_FOUND) {
                fileExists = false;
            } else if (fr < 0) {
                return false;
            } else {
                fileExists = true;
            }
        }
        if (exists != nullptr)
            *exists = fileExists;
        if (!allows(create, ref))
            return false;
        if (!fileExists)
            return true;
        return allows(fileInfos[0], ref) && allows(fileInfos[1], ref);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15PathObjectInfo::IsDeletable(unsigned short ref)
{
    // Asks for operation 7 on the file alone. A file known or found to be missing counts as
    // deletable, as there is nothing left to refuse, but the capability bit is checked before
    // that.
    if (m_pCard == nullptr)
        return false;
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count == 0)
        return false;
    SCCardInfo_t info;
    if (m_pCard->GetCardInfo(&info) < 0 || (capabilityFlags(info) & kCapFilesWritable) == 0)
        return false;
    if (IsKnownMissing())
        return true;
    try {
        const SCPath abs(absIds, count);
        SCAccessInfo del;
        del.operation = 7;
        long r = analyse(abs.GetIds(), count, &del, 1, true, true);
        if (r == SC_E_FILE_NOT_FOUND)
            return true;
        if (r < 0)
            return false;
        return allows(del, ref);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15PathObjectInfo::IsReadable(unsigned short ref)
{
    // Unlike writing and deleting, this looks at the file header only and not at the capability
    // bit; a missing file is not readable.
    if (m_pCard == nullptr || IsKnownMissing())
        return false;
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count == 0)
        return false;
    try {
        const SCPath abs(absIds, count);
        SCAccessInfo read;
        read.operation = 0;
        if (analyse(abs.GetIds(), count, &read, 1, false, true) < 0)
            return false;
        return allows(read, ref);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15PathObjectInfo::IsCryptoAvailable(unsigned short ref)
{
    if (m_pCard == nullptr || IsKnownMissing())
        return false;
    unsigned short count = 0;
    const unsigned short* absIds = GetAbsolutePath(&count);
    if (absIds == nullptr || count == 0)
        return false;
    try {
        const SCPath abs(absIds, count);
        SCAccessInfo use;
        use.operation = 16;
        if (analyse(abs.GetIds(), count, &use, 1, false, true) < 0)
            return false;
        return allows(use, ref);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---- free identifiers -------------------------------------------------------------------------

long SCPkcs15PathObjectInfo::FindUnusedIdAndSetPath(unsigned short startId, const unsigned short* dir,
                                                    unsigned short dirCount)
{
    // Finds an identifier from startId upwards that neither the application nor the card uses in
    // the directory, and makes it the path of this object with the window cleared. Both sources
    // have to agree. The file is not created, so the identifier is not reserved.
    if (m_pCard == nullptr || m_pPkcs15App == nullptr)
        return SC_E_BAD_USAGE;
    try {
        SCPath directory;
        if (dir != nullptr && dirCount != 0) {
            if (dir[0] != SC_FILE_ID_MASTER_FILE)
                return SC_E_BAD_PARAMS;
            directory.Set(dir, dirCount);
        } else {
            unsigned short n = 0;
            const unsigned short* abs = GetAbsolutePath(&n);
            if (abs == nullptr)
                return n != 0 ? SC_E_NO_MEMORY : SC_E_BAD_USAGE;
            directory.Set(abs, n);
        }
        std::vector<unsigned short> candidatePath(directory.GetIds(), directory.GetIds() + directory.GetLength());
        candidatePath.push_back(0);
        // Each candidate is looked at once, upwards: the card's own search wraps
        // around, and an answer that is not above the candidate would lead the
        // search back over identifiers already refused.
        unsigned long candidate = startId;
        bool fromCard = false;
        for (;;) {
            // 0xFFFE is the last identifier tried. candidate is wider than 16 bits, so counting
            // past the end is seen here and does not wrap to 0.
            if (candidate > 0xFFFE)
                return SC_E_FILE_NOT_FOUND;
            candidatePath.back() = static_cast<unsigned short>(candidate);
            // Say the search starts at 0x4400. If the application uses it, 0x4401 is next; if the
            // card then answers 0x4405, the application is asked about that one. If it is free
            // there too, the search ends, otherwise 0x4406 is tried in the same way.
            if (m_pPkcs15App->IsPathUsedInThisApp(candidatePath.data(),
                                                  static_cast<unsigned short>(candidatePath.size()), 0x31FF, nullptr)) {
                ++candidate;
                fromCard = false;
                continue;
            }
            if (fromCard)
                break;
            long r = m_pCard->FindUnusedFileIdentifier(directory.GetIds(), directory.GetLength(),
                                                       static_cast<unsigned short>(candidate));
            if (r < 0)
                return r;
            if (static_cast<unsigned long>(r) == candidate)
                break;
            if (static_cast<unsigned long>(r) < candidate)
                return SC_E_FILE_NOT_FOUND;
            candidate = static_cast<unsigned long>(r);
            fromCard = true;
        }
        m_path.Set(candidatePath.data(), static_cast<unsigned short>(candidatePath.size()));
        m_pathIndex = 0;
        m_pathLength = 0;
        return 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// ---- state ----------------------------------------------------------------------------------

void SCPkcs15PathObjectInfo::ClearReadStatus()
{
    // Forgets what is known about the file on the card, but not the decoded objects. The image in
    // m_seen may stay because ChangedOnCard ignores it while the in-step flag is off.
    m_stateFlags = 0;
    SCFileHeader::Destroy(m_pFileHeader);
    SCFileHeader::Destroy(m_pDirHeader);
    m_pFileHeader = m_pDirHeader = nullptr;
    m_lastReadResult = -1;
}

void SCPkcs15PathObjectInfo::Clean(bool full)
{
    // ClearObjects is virtual, so a derived class drops its own records here. Path, application
    // and creation parameters survive unless full is set; the card pointer survives both.
    ClearObjects();
    ClearReadStatus();
    m_pathIndex = 0;
    m_pathLength = 0;
    m_pProtectingAuthObject = nullptr;
    if (full) {
        m_path.Set(nullptr, 0);
        m_currentPath.Set(nullptr, 0);
        SetPkcs15AppPointer(nullptr);
        m_creationLifeStatus = static_cast<SCFileLifeStatus>(0);
        m_creationAccessTemplate = kNoCreationTemplate;
        m_creationSecurityInfo.clean();
    }
}

long SCPkcs15PathObjectInfo::ReadAsnObject(ASNobject* object, GenericFile* file, unsigned int maxLength)
{
    long r;
    try {
        r = object->read(file, static_cast<long>(maxLength), 0);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r > 0)
        return r;
    return r == 0 ? SC_E_INVALID_DATA_FORMAT : SC_E_NO_MEMORY;
}

long SCPkcs15PathObjectInfo::WriteAsnObject(const ASNobject* object, GenericFile* file)
{
    long r;
    try {
        r = object->write(file);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    // An encoding has at least one byte, so 0 bytes written counts as a failure as well.
    return r <= 0 ? SC_E_NO_MEMORY : r;
}

unsigned long long SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(const SCPkcs15AuthObject* auth)
{
    // 0 stands for no object and for a reference that does not convert, so it cannot be told apart
    // from a real reference of 0.
    if (auth == nullptr)
        return 0;
    try {
        return static_cast<unsigned long long>(auth->typeAttributes.pinReference);
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- object-level defaults: a file that holds no objects ------------------------------------

PointerList* SCPkcs15PathObjectInfo::GetObjectList() { return nullptr; }

long SCPkcs15PathObjectInfo::FindNextMatchingObject(__ListPosition*& position, SCPkcs15ObjectAttributeList*,
                                                    void** found, bool)
{
    position = nullptr;
    if (found != nullptr)
        *found = nullptr;
    return 0;
}

// This class hands out no handles, so any handle passed to these defaults is foreign. A class with
// objects has to override what it supports.
long SCPkcs15PathObjectInfo::GetObjectAttribute(void*, SCPkcs15ObjectAttribute*) { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::GetObjectType(void*) const { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::GetObjectSize(void*) { return SC_E_PKCS15_INVALID_HANDLE; }

long SCPkcs15PathObjectInfo::GetObjectValue(void*, SCPkcs15PathObjectInfo** valueFile, bool)
{
    if (valueFile != nullptr)
        *valueFile = nullptr;
    return 0;
}

long SCPkcs15PathObjectInfo::IsPrivateObject(void*) { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::IsReadOnlyObject(void*) { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::SetObjectAttribute(const SCPkcs15ObjectAttribute*, void*) { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::CreateNewObject(void**, unsigned int) { return SC_E_UNSUPPORTED_FEATURE; }
void SCPkcs15PathObjectInfo::DeleteNewObject(void*) {}
long SCPkcs15PathObjectInfo::UpdateObject(void*) { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::UpdateAllConnectedObjects() { return 0; }
long SCPkcs15PathObjectInfo::RestoreObject(void*, MemFile&, long) const { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::SaveObject(void*, MemFile&) const { return SC_E_PKCS15_INVALID_HANDLE; }
long SCPkcs15PathObjectInfo::DestroyObject(void*, bool) { return SC_E_PKCS15_INVALID_HANDLE; }

// The four cryptographic defaults answer with a handle-type error and leave the output buffers and
// lengths untouched.
long SCPkcs15PathObjectInfo::RsaSign(void*, SCRsaSignType, SCHashAlgo, const unsigned char*, unsigned int,
                                     unsigned char*, unsigned int*)
{
    return SC_E_PKCS15_WRONG_HANDLE_TYPE;
}

long SCPkcs15PathObjectInfo::EcSign(void*, SCHashAlgo, const unsigned char*, unsigned int, unsigned char*,
                                    unsigned int*)
{
    return SC_E_PKCS15_WRONG_HANDLE_TYPE;
}

long SCPkcs15PathObjectInfo::EcDecrypt(void*, const unsigned char*, unsigned int, unsigned char*, unsigned int*)
{
    return SC_E_PKCS15_WRONG_HANDLE_TYPE;
}

long SCPkcs15PathObjectInfo::RsaDecrypt(void*, SCRsaDecryptType, const unsigned char*, unsigned int, unsigned char*,
                                        unsigned int*)
{
    return SC_E_PKCS15_WRONG_HANDLE_TYPE;
}

// Accepts any contents without decoding them, so ReadFromFile succeeds for a file used only as raw
// data.
long SCPkcs15PathObjectInfo::ReadObjects(GenericFile*, unsigned int) { return 0; }
void SCPkcs15PathObjectInfo::ClearObjects() {}
// Encodes nothing. UpdateFile with null data would therefore write an empty file, so an object
// without its own encoding has to be given its bytes explicitly.
long SCPkcs15PathObjectInfo::WriteObjects(GenericFile*) const { return 0; }
