// An RSA private key built on the card from given components: imported
// into a key slot, or into a key file created for it.
#include <new>

#include "scpkcs15app.h"
#include "scpkcs15rsaprvkeyobject.h"

namespace {

constexpr int kClassICType = 4;
constexpr int kIasEccType = 7;
constexpr unsigned int kPlainForm = 0x100;
const long kAlreadyExistsSw = SC_CardStatus(0x6A89);

}  // namespace

long SCPkcs15PrivateRsaKeyObject::CreateRsaKeyFile(unsigned int usage, const unsigned char* n, unsigned int nLen,
                                                   const unsigned char* d, unsigned int dLen, const unsigned char* e,
                                                   unsigned int eLen, const unsigned char* p, unsigned int pLen,
                                                   const unsigned char* q, unsigned int qLen, const unsigned char* dP,
                                                   unsigned int dPLen, const unsigned char* dQ, unsigned int dQLen,
                                                   const unsigned char* qInv, unsigned int qInvLen)
{
    if (m_pCard == nullptr || m_creationAccessTemplate == kNoCreationTemplate || !m_creationSecurityInfo.isValid())
        return SC_E_BAD_USAGE;
    const int nBits = static_cast<int>(GetBitCount(n, nLen)), dBits = static_cast<int>(GetBitCount(d, dLen)),
              eBits = static_cast<int>(GetBitCount(e, eLen)), pBits = static_cast<int>(GetBitCount(p, pLen)),
              qBits = static_cast<int>(GetBitCount(q, qLen)), dPBits = static_cast<int>(GetBitCount(dP, dPLen)),
              dQBits = static_cast<int>(GetBitCount(dQ, dQLen)),
              qInvBits = static_cast<int>(GetBitCount(qInv, qInvLen));
    if (nBits == 0 || eBits == 0)
        return SC_E_INSUFFICIENT_DATA;
    SCPath abs;
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    if (abs.GetLength() < 2)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    const bool byReference = (GetRsaCaps(info) & CAP_BY_REFERENCE) != 0;
    const unsigned short count = abs.GetLength();
    const unsigned short dirCount = byReference ? count : static_cast<unsigned short>(count - 1);
    const unsigned short fid = byReference ? 0 : abs.GetIds()[count - 1];
    const bool noCrt = pBits == 0 && qBits == 0 && dPBits == 0 && dQBits == 0 && qInvBits == 0;
    if (noCrt && dBits != 0)
        usage |= kPlainForm;
    const unsigned short use = static_cast<unsigned short>(usage);
    m_keyValue.clean();

    bool created = false, createdDir = false;
    try {
        SCTransactionGuard guard(*m_pCard, true);
        SCPath tracker;
        auto importAll = [&](unsigned short id, unsigned char ref, const SCSecurityObjectInfo* si) {
            return m_pCard->RsaImportPrivateKey(n, nBits, d, dBits, e, eBits, p, pBits, q, qBits, dP, dPBits, dQ, dQBits,
                                                qInv, qInvBits, id, ref, use, m_creationAccessTemplate, si);
        };
        auto once = [&]() -> long {
            long rr = ChangeDirByPath(abs.GetIds(), dirCount, &tracker, nullptr);
            if (rr == SC_E_FILE_NOT_FOUND && byReference && !createdDir) {
                rr = ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(dirCount - 1), &tracker, nullptr);
                if (rr >= 0)
                    rr = m_pCard->CreateDir(0, abs.GetIds()[dirCount - 1], nullptr, 0, static_cast<SCFileLifeStatus>(0),
                                            0x80000025ull, m_creationSecurityInfo, nullptr);
                if (rr >= 0) {
                    createdDir = true;
                    tracker.Append(&abs.GetIds()[dirCount - 1], 1);
                }
            }
            // A directory that cannot be selected ends the creation.
            if (rr < 0)
                return rr;
            if (info.cardType == kClassICType && nBits != 0 && dBits != 0) {
                rr = m_pCard->RsaImportPrivateKey(n, nBits, d, dBits, e, eBits, nullptr, 0, nullptr, 0, nullptr, 0,
                                                  nullptr, 0, nullptr, 0, fid, m_keyReference, use,
                                                  m_creationAccessTemplate, &m_creationSecurityInfo);
                if (rr >= 0 || rr == SC_E_ACCESS_DENIED) {
                    created = created || rr >= 0;
                    return rr;
                }
            }
            rr = importAll(fid, m_keyReference, &m_creationSecurityInfo);
            // Key objects already under the reference stay (they may be the
            // issuer's; the reference was chosen free of them): nothing made.
            if (info.cardType == kIasEccType && (rr == SC_E_ALREADY_EXISTS || rr == kAlreadyExistsSw))
                return SC_E_ALREADY_EXISTS;
            if (rr >= 0) {
                created = true;
                return rr;
            }
            if (rr == SC_E_UNSUPPORTED_EXPONENT || rr == SC_E_INVALID_EXPONENT || rr == SC_E_INVALID_DATA_VALUE ||
                rr == SC_E_ACCESS_DENIED)
                return rr;
            // The key-file way: a key file first, then the components into it.
            SCFileHeader::Destroy(m_pFileHeader);
            m_pFileHeader = nullptr;
            auto createFile = [&](unsigned short type) {
                return m_pCard->CreateKeyFile(type, nBits, eBits, fid, m_creationLifeStatus, use,
                                              m_creationAccessTemplate, m_creationSecurityInfo, m_keyReference,
                                              nullptr);
            };
            rr = createFile(111);
            if (rr == SC_E_INVALID_FILE_TYPE)
                rr = createFile(113);
            if (rr == SC_E_INVALID_FILE_TYPE)
                rr = createFile(110);
            if (rr < 0)
                return rr;
            created = true;
            return importAll(fid, m_keyReference, &m_creationSecurityInfo);
        };
        r = once();
        if (r == SC_E_ACCESS_DENIED) {
            const long v = VerifyAfterDenial(&tracker);
            r = v < 0 ? SC_E_ACCESS_DENIED : once();
        }
        if (r >= 0) {
            m_stateFlags &= ~(STATE_READ_ATTEMPTED | STATE_IN_STEP);
            long rr = info.cardType == kClassICType ? SC_E_INVALID_FILE_TYPE : ReadFromFile(false);
            if (rr == SC_E_UNSUPPORTED_FEATURE || rr == SC_E_INVALID_FILE_TYPE || rr == SC_E_UNIMPLEMENTED_FEATURE) {
                // The card does not reveal the key: the given components stand.
                const bool ok = m_keyValue.build(n, nLen, e, eLen, d, dBits ? dLen : 0, p, pBits ? pLen : 0, q,
                                                 qBits ? qLen : 0, dP, dPBits ? dPLen : 0, dQ, dQBits ? dQLen : 0,
                                                 qInv, qInvBits ? qInvLen : 0) == 1;
                if (!ok) {
                    m_keyValue.clean();
                    r = SC_E_NO_MEMORY;
                } else {
                    m_stateFlags |= STATE_IN_STEP | STATE_READ_ATTEMPTED;
                    m_lastReadResult = 0;
                    if (m_keyFormat == KEY_FORMAT_UNKNOWN)
                        m_keyFormat = KEY_FORMAT_NATIVE;
                }
            } else if (rr < 0) {
                r = rr;
            }
        }
        if (r < 0 && created) {
            // Only the key this call made is removed.
            if (ChangeDirByPath(abs.GetIds(), dirCount, &tracker, nullptr) >= 0) {
                if (m_keyReference != 0 && m_keyReference != NO_KEY_REFERENCE && fid == 0)
                    m_pCard->DeleteKeyById(m_keyReference, 100);
                else if (fid != 0)
                    m_pCard->DeleteFileById(fid);
            }
        }
        if (r < 0 && createdDir && ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(dirCount - 1), &tracker,
                                                   nullptr) >= 0)
            m_pCard->DeleteDir(abs.GetIds()[dirCount - 1]);
        if (r < 0)
            m_keyValue.clean();
    } catch (const std::bad_alloc&) {
        m_keyValue.clean();
        return SC_E_NO_MEMORY;
    }
    if (r < 0)
        return r;
    m_local = false;
    m_stateFlags &= ~STATE_CHANGED;
    return 0;
}
