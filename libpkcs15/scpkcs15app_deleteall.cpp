// Deleting the user's objects of an application: every directory file of the
// key, certificate and data-object lists (and, when asked, the PIN list) that
// the given PIN may change goes from the card together with the value files
// its objects name. Secret keys stay.
#include <vector>

#include "scpkcs15app.h"

namespace {

// ODF kinds in the order they are visited; the PIN list comes last.
constexpr unsigned char kUserKinds[] = {0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA7};
constexpr unsigned char kAuthKind = 0xA8;

// Removes one directory file with the value files of its objects. A file the
// reference may neither delete nor write, or one with a value file the
// reference may not delete, is left whole (`removed` stays false).
long removeDirectoryFile(SCPkcs15App& app, SCPkcs15PathObjectInfo& file, unsigned short reference)
{
    if ((file.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0) {
        const long r = file.ReadFromFile(false);
        if (r == SC_E_ACCESS_DENIED || r == SC_E_FILE_NOT_FOUND)
            return 0;
        if (r < 0)
            return r;
    }
    PointerList* objects = file.GetObjectList();
    if (!app.IsUserDirectoryFile(&file, nullptr) || objects == nullptr)
        return 0;
    if (!file.IsDeletable(reference) && !file.IsWritable(reference, nullptr))
        return 0;
    // All value files first: one that cannot go keeps the whole file.
    std::vector<SCPkcs15PathObjectInfo*> values;
    for (__ListPosition* p = objects->GetHeadPosition(); p != nullptr;) {
        SCPkcs15PathObjectInfo* value = nullptr;
        const long r = file.GetObjectValue(PointerList::GetNext(p), &value, true);
        if (r == SC_E_NO_SMARTCARD || r == SC_E_NO_MEMORY)
            return r;
        if (r < 0 || value == nullptr)
            continue;
        if (!value->IsDeletable(reference))
            return 0;
        values.push_back(value);
    }
    for (SCPkcs15PathObjectInfo* value : values) {
        const long r = value->RemoveFile();
        if (r < 0)
            return r;
    }
    const long r = file.RemoveFile();
    if (r < 0)
        return r;
    // The file stays in its list and in the ODF, known to be missing.
    file.ClearObjects();
    file.SetStateFlags((file.GetStateFlags() &
                        ~static_cast<std::uint32_t>(SCPkcs15PathObjectInfo::STATE_IN_STEP |
                                                    SCPkcs15PathObjectInfo::STATE_CHANGED)) |
                       SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED);
    file.SetLastReadResult(SC_E_FILE_NOT_FOUND);
    return 0;
}

}  // namespace

long SCPkcs15App::DeleteAllUserObjects(void* pin, bool, bool withAuthObjects)
{
    const unsigned short reference = static_cast<unsigned short>(0xC000 | (GetPinReference(pin) & 0xFF));
    std::vector<unsigned char> kinds(std::begin(kUserKinds), std::end(kUserKinds));
    if (withAuthObjects)
        kinds.push_back(kAuthKind);
    for (unsigned char kind : kinds) {
        TypedPointerList<SCPkcs15PathObjectInfo>* files = GetDirectoryList(kind);
        for (__ListPosition* p = files != nullptr ? files->GetHeadPosition() : nullptr; p != nullptr;) {
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            if (file == nullptr)
                continue;
            const long r = removeDirectoryFile(*this, *file, reference);
            if (r < 0)
                return r;
        }
    }
    return 0;
}
