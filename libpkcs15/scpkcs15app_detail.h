// Small helpers shared by the application's object creation, key import and
// key generation.
#ifndef LIBPKCS15_SCPKCS15APP_DETAIL_H
#define LIBPKCS15_SCPKCS15APP_DETAIL_H

#include <exception>

#include "MemFile.h"
#include "libfmtasn/libasn/asnbase.h"
#include "objectattr.h"
#include "scpkcs15pathobjectinfo.h"

namespace p15detail {

// Marks a directory list as changed, so that it is written back.
inline void markChanged(SCPkcs15PathObjectInfo* list)
{
    list->SetStateFlags(list->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
}

// Decodes the whole of `a`'s data into `o`.
inline bool decodeWhole(ASNobject& o, const SCPkcs15ObjectAttribute& a)
{
    if (a.GetData() == nullptr || a.GetLength() == 0)
        return false;
    try {
        MemFile in(const_cast<char*>(reinterpret_cast<const char*>(a.GetData())), static_cast<long>(a.GetLength()), 0,
                   0);
        return o.read(&in, static_cast<long>(a.GetLength()), 0) == static_cast<long>(a.GetLength());
    } catch (const std::exception&) {
        return false;
    }
}

// Writes a file whose contents changed in memory only (the ODF once a new
// directory file has been entered in it); nothing when it is in step.
inline long writeIfChanged(SCPkcs15PathObjectInfo& file)
{
    if ((file.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED) == 0)
        return 0;
    return file.UpdateFile(nullptr, 0, nullptr);
}

}  // namespace p15detail

#endif
