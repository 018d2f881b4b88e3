#include "scpkcs15keyobject.h"

#include <new>

#include "scpkcs15app.h"

namespace {

std::uint32_t word(const SCCardInfo_t& info, unsigned int index)
{
    const unsigned char* p = info.capabilities + 4 * index;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr int kClassICType = 4;

}  // namespace

SCPkcs15KeyObject::SCPkcs15KeyObject(SCCard* card, KeyType type)
    : SCPkcs15PathObjectInfo(card), m_keyType(type), m_keyFormat(KEY_FORMAT_UNKNOWN), m_local(false),
      m_keyReference(NO_KEY_REFERENCE)
{
}

SCPkcs15KeyObject::~SCPkcs15KeyObject() = default;

void SCPkcs15KeyObject::Clean(bool full)
{
    m_keyFormat = KEY_FORMAT_UNKNOWN;
    m_local = false;
    m_keyReference = NO_KEY_REFERENCE;
    SCPkcs15PathObjectInfo::Clean(full);
}

unsigned long SCPkcs15KeyObject::GetBitCount(const unsigned char* value, unsigned long length)
{
    if (value == nullptr)
        return 0;
    unsigned long i = 0;
    while (i < length && value[i] == 0)
        ++i;
    if (i == length)
        return 0;
    unsigned long bits = 8 * (length - i);
    for (unsigned char top = value[i]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1))
        --bits;
    return bits;
}

// Word 3 of the capability image holds the RSA capabilities, word 11 those of
// the EC and DSA-family keys.
std::uint32_t SCPkcs15KeyObject::GetRsaCaps(const SCCardInfo_t& info) { return word(info, 3); }
std::uint32_t SCPkcs15KeyObject::GetEcCaps(const SCCardInfo_t& info) { return word(info, 11); }

long SCPkcs15KeyObject::TakeAbsolutePath(SCPath& out)
{
    unsigned short count = 0;
    const unsigned short* ids = GetAbsolutePath(&count);
    if (ids == nullptr || count == 0)
        return ids == nullptr && count != 0 ? SC_E_NO_MEMORY : SC_E_BAD_USAGE;
    try {
        return out.Set(ids, count) ? 0 : SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

long SCPkcs15KeyObject::VerifyAfterDenial(SCPath* current)
{
    if (m_pPkcs15App == nullptr)
        return SC_E_ACCESS_DENIED;
    return m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, current);
}

long SCPkcs15KeyObject::RemoveKey(std::uint32_t byReferenceCaps, unsigned short kind, DeleteRule rule)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCPath abs;
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    SCCardInfo_t info;
    r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    const bool byReference = (byReferenceCaps & CAP_BY_REFERENCE) != 0;
    const unsigned short count = abs.GetLength();
    const unsigned short dirCount = byReference ? count : static_cast<unsigned short>(count - 1);
    const bool hasFid = !byReference;
    const unsigned short fid = hasFid ? abs.GetIds()[count - 1] : 0xFFFF;
    bool deleteByReference;
    if (rule == DELETE_FILE_FIRST) {
        // Neither a file identifier nor a key reference: nothing names the
        // key, and the card's delete command must not be reached.
        if (!hasFid && m_keyReference == NO_KEY_REFERENCE)
            return SC_E_BAD_USAGE;
        deleteByReference = !hasFid && m_keyReference != NO_KEY_REFERENCE;
    } else {
        deleteByReference = m_keyReference != NO_KEY_REFERENCE;
    }
    const int cardType = info.cardType;
    try {
        SCTransactionGuard guard(*m_pCard, true);
        SCPath tracker;
        auto once = [&]() -> long {
            long rr = ChangeDirByPath(abs.GetIds(), dirCount, &tracker, nullptr);
            if (rr < 0)
                return rr;
            if (!deleteByReference)
                return m_pCard->DeleteFileById(fid);
            rr = m_pCard->DeleteKeyById(m_keyReference, kind);
            if (rr < 0 || rule != DELETE_FILE_FIRST || cardType != kClassICType || dirCount < 2)
                return rr;
            // The ClassIC card keeps a key in a directory of its own.
            rr = ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(dirCount - 1), &tracker, nullptr);
            if (rr < 0)
                return rr;
            tracker.Set(nullptr, 0);
            rr = m_pCard->DeleteDir(abs.GetIds()[dirCount - 1]);
            return rr == SC_E_DIR_NOT_EMPTY ? 0 : rr;
        };
        r = once();
        if (r == SC_E_ACCESS_DENIED) {
            long v = VerifyAfterDenial(&tracker);
            // A failed verification answers the denial itself.
            r = v < 0 ? SC_E_ACCESS_DENIED : once();
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r < 0)
        return r;
    m_stateFlags |= STATE_READ_ATTEMPTED;
    m_stateFlags &= ~STATE_IN_STEP;
    m_lastReadResult = SC_E_FILE_NOT_FOUND;
    return 0;
}
