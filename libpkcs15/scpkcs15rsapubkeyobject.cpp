#include "scpkcs15rsapubkeyobject.h"

#include <new>
#include <vector>

#include "MemFile.h"
#include "libfmtasn/libx509/subpubki.h"
#include "scpkcs15app.h"

namespace {

constexpr unsigned char kChoiceTag = 0xA1;

const unsigned char* octets(const ASNinteger& v) { return reinterpret_cast<const unsigned char*>(v.getMemory()); }

}  // namespace

SCPkcs15PublicRsaKeyObject::SCPkcs15PublicRsaKeyObject(SCCard* card) : SCPkcs15RsaKeyObject(card), m_pEntry(nullptr) {}

SCPkcs15PublicRsaKeyObject::~SCPkcs15PublicRsaKeyObject() = default;

void SCPkcs15PublicRsaKeyObject::ClearObjects() { m_keyValue.clean(); }

void SCPkcs15PublicRsaKeyObject::Clean(bool full)
{
    m_pEntry = nullptr;
    m_keyValue.clean();
    SCPkcs15RsaKeyObject::Clean(full);
}

long SCPkcs15PublicRsaKeyObject::ReadNativeKey()
{
    m_keyValue.clean();
    ASNinteger n, e;
    long r = ReadPublicKeyInfo(n, e);
    if (r < 0)
        return r;
    return m_keyValue.build(n, e) ? 0 : SC_E_NO_MEMORY;
}

long SCPkcs15PublicRsaKeyObject::ReadObjects(GenericFile* file, unsigned int size)
{
    m_keyFormat = KEY_FORMAT_UNKNOWN;
    if (size == 0)
        return 0;
    const std::int64_t start = file->get_pos();
    long r = ReadAsnObject(&m_keyValue, file, size);
    if (r > 0) {
        m_keyFormat = KEY_FORMAT_RAW;
        return r;
    }
    if (r != SC_E_INVALID_DATA_FORMAT)
        return r;
    m_keyValue.clean();
    try {
        for (int form = 0; form < 2; ++form) {
            file->set_pos(start);
            SubPubKeyInfo spki(kChoiceTag);
            if (form == 1)
                spki.setExplicitTagsOn();
            r = ReadAsnObject(&spki, file, size);
            if (r == SC_E_INVALID_DATA_FORMAT)
                continue;
            if (r < 0)
                return r;
            if (!spki.isRsaKey() || !spki.getRSA(m_keyValue, nullptr)) {
                m_keyValue.clean();
                return SC_E_INVALID_DATA_FORMAT;
            }
            m_keyFormat = form == 0 ? KEY_FORMAT_SPKI_IMPLICIT : KEY_FORMAT_SPKI_EXPLICIT;
            return r;
        }
    } catch (const std::bad_alloc&) {
        m_keyValue.clean();
        return SC_E_NO_MEMORY;
    }
    return SC_E_INVALID_DATA_FORMAT;
}

long SCPkcs15PublicRsaKeyObject::WriteObjects(GenericFile* file) const
{
    long r;
    if (m_keyFormat == KEY_FORMAT_SPKI_IMPLICIT || m_keyFormat == KEY_FORMAT_SPKI_EXPLICIT) {
        try {
            SubPubKeyInfo spki(kChoiceTag);
            if (m_keyFormat == KEY_FORMAT_SPKI_EXPLICIT)
                spki.setExplicitTagsOn();
            if (!spki.buildRSA(m_keyValue))
                return SC_E_NO_MEMORY;
            r = WriteAsnObject(&spki, file);
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    } else {
        r = WriteAsnObject(&m_keyValue, file);
    }
    return r == 0 ? SC_E_NO_MEMORY : r;
}

long SCPkcs15PublicRsaKeyObject::importNative(const unsigned char* n, unsigned int nBits, const unsigned char* e,
                                              unsigned int eBits)
{
    SCPath abs;
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    const unsigned short count = abs.GetLength();
    const unsigned short fid = abs.GetIds()[count - 1];
    SCPath tracker;
    bool created = false;
    auto once = [&]() -> long {
        long rr = ChangeDirByPath(abs.GetIds(), static_cast<unsigned short>(count - 1), &tracker, nullptr);
        if (rr < 0)
            return rr;
        rr = m_pCard->RsaImportPublicKey(n, static_cast<int>(nBits), e, static_cast<int>(eBits), fid,
                                         m_keyReference, 0, m_creationAccessTemplate, &m_creationSecurityInfo);
        if (rr >= 0 || rr == SC_E_UNSUPPORTED_EXPONENT || rr == SC_E_ACCESS_DENIED)
            return rr;
        // The key-file way: a public key file, then the key into it.
        rr = m_pCard->CreateKeyFile(112, static_cast<int>(nBits), static_cast<int>(eBits), fid, m_creationLifeStatus,
                                    0, m_creationAccessTemplate, m_creationSecurityInfo, m_keyReference, nullptr);
        if (rr == SC_E_INVALID_FILE_TYPE)
            rr = m_pCard->CreateKeyFile(110, static_cast<int>(nBits), static_cast<int>(eBits), fid,
                                        m_creationLifeStatus, 0, m_creationAccessTemplate, m_creationSecurityInfo,
                                        m_keyReference, nullptr);
        if (rr < 0)
            return rr;
        created = true;
        rr = m_pCard->RsaImportPublicKey(n, static_cast<int>(nBits), e, static_cast<int>(eBits), 0xFFFF, 0xFF, 0,
                                         0xFFFFFFFFull, nullptr);
        if (rr < 0) {
            m_pCard->DeleteFileById(fid);
            created = false;
        }
        return rr;
    };
    try {
        SCTransactionGuard guard(*m_pCard, true);
        r = once();
        if (r == SC_E_ACCESS_DENIED) {
            long v = VerifyAfterDenial(&tracker);
            r = v < 0 ? SC_E_ACCESS_DENIED : once();
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    (void)created;
    return r;
}

long SCPkcs15PublicRsaKeyObject::CreateRsaKeyFile(const unsigned char* n, unsigned int nLen, const unsigned char* e,
                                                  unsigned int eLen)
{
    if (m_pCard == nullptr || m_creationAccessTemplate == kNoCreationTemplate || !m_creationSecurityInfo.isValid())
        return SC_E_BAD_USAGE;
    const bool own = n == nullptr && e == nullptr && nLen == 0 && eLen == 0;
    std::vector<unsigned char> ownN, ownE;
    if (own) {
        const unsigned char* on = octets(m_keyValue.modulus);
        const unsigned char* oe = octets(m_keyValue.publicExponent);
        if (on != nullptr)
            ownN.assign(on, on + m_keyValue.modulus.getContentsLength());
        if (oe != nullptr)
            ownE.assign(oe, oe + m_keyValue.publicExponent.getContentsLength());
        n = ownN.data();
        nLen = static_cast<unsigned int>(ownN.size());
        e = ownE.data();
        eLen = static_cast<unsigned int>(ownE.size());
    }
    const unsigned long nBits = GetBitCount(n, nLen), eBits = GetBitCount(e, eLen);
    if (nBits == 0 || eBits == 0)
        return SC_E_INSUFFICIENT_DATA;
    SCPath abs;
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    if (abs.GetLength() < 2)
        return SC_E_BAD_USAGE;
    if (m_keyFormat == KEY_FORMAT_UNKNOWN) {
        SCCardInfo_t info;
        r = m_pCard->GetCardInfo(&info);
        if (r < 0)
            return r;
        m_keyFormat = (GetRsaCaps(info) & CAP_PUB_NATIVE) != 0 ? KEY_FORMAT_NATIVE : KEY_FORMAT_RAW;
    }
    if (m_keyFormat != KEY_FORMAT_NATIVE) {
        if (!own && (!m_keyValue.setModulus(n, nLen) || !m_keyValue.setPublicExponent(e, eLen)))
            return SC_E_NO_MEMORY;
        m_stateFlags |= STATE_CHANGED;
        return UpdateFile(nullptr, 0, nullptr);
    }
    r = importNative(n, static_cast<unsigned int>(nBits), e, static_cast<unsigned int>(eBits));
    if (r < 0)
        return r;
    if (!own && (!m_keyValue.setModulus(n, nLen) || !m_keyValue.setPublicExponent(e, eLen)))
        return SC_E_NO_MEMORY;
    m_stateFlags &= ~STATE_CHANGED;
    m_local = false;
    return 0;
}
