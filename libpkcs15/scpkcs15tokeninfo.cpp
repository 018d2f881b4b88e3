#include "scpkcs15tokeninfo.h"

SCPkcs15TokenInfo::SCPkcs15TokenInfo(SCCard* card) : SCPkcs15PathObjectInfo(card), m_tokenInfo(0x30) {}

SCPkcs15TokenInfo::~SCPkcs15TokenInfo() = default;

long SCPkcs15TokenInfo::ReadObjects(GenericFile* file, unsigned int size)
{
    return ReadAsnObject(&m_tokenInfo, file, size);
}

long SCPkcs15TokenInfo::WriteObjects(GenericFile* file) const { return WriteAsnObject(&m_tokenInfo, file); }

long SCPkcs15TokenInfo::GetPkcs15TokenInfo(ASNPkcs15TokenInfo** out)
{
    if (out == nullptr)
        return SC_E_BAD_PARAMS;
    *out = nullptr;
    if ((m_stateFlags & STATE_IN_STEP) == 0) {
        long r = ReadFromFile(false);
        if (r < 0)
            return r;
    }
    *out = &m_tokenInfo;
    return 0;
}
