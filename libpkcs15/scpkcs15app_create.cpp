// Creating objects from attribute lists: certificates and data objects get a
// record in their directory file and a value file of their own, written
// together; any failure takes the new record out of the list again.
#include <cstring>
#include <new>

#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "scpkcs15app.h"
#include "scpkcs15app_detail.h"
#include "scpkcs15certificatelist.h"
#include "scpkcs15dataobjectlist.h"
#include "scpkcs15keyobject.h"

namespace {

// Turns attribute lists into new PKCS#15 objects. CreateObject picks a handler by object type;
// certificates and data objects share createValueObject, and public keys are prepared by
// AddNewPublicKeyObject. Both of these settle flags and access templates first, have
// placeNewRecord find or make a directory file with a new record in it, then fill that record and
// delete it again when a later step fails. They share the application's directory lists, its ODF
// and its security info, from which creationSecurityInfo derives the environments for new files.
// createValueObject also journals and updates what it made, whereas AddNewPublicKeyObject hands
// back the list and record without doing so.
constexpr std::uint32_t kObjectPrivate = ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE;
constexpr std::uint32_t kObjectModifiable = ASNPkcs15CommonObjectAttributes::FLAG_MODIFIABLE;

// Where the first directory file of a kind goes in a profile without one.
unsigned short firstIdOfKind(unsigned char kind)
{
    switch (kind) {
    case 0xA0: return 0x5300;
    case 0xA1: return 0x5400;
    case 0xA4: return 0x5600;
    // Every other kind lands here, including the data objects' 0xA7. The value is only a starting
    // point when placeNewRecord searches the card for an unused id, but is used as it stands for
    // an object created in memory.
    default: return 0x5700;
    }
}

// The object flags of a new object: the defaults, with the bits of the
// attribute's mask taken from it. False for an attribute that is no flag set.
bool objectFlags(const SCPkcs15ObjectAttributeList* attrs, std::uint32_t defaults, std::uint32_t& out)
{
    // Set before the lookup, so a list without the attribute yields the plain defaults and still
    // counts as success.
    out = defaults;
    const SCPkcs15ObjectAttribute* a = attrs->FindAttribute(SC_ATTR_OBJECT_FLAGS);
    if (a == nullptr)
        return true;
    std::uint32_t value = 0, mask = 0;
    if (!a->GetFlags(&value, &mask))
        return false;
    // The mask decides bit by bit who wins: with defaults 10, value 01 and mask 01 (binary) the
    // result is 11, while mask 11 would give 01. Value bits outside the mask are ignored.
    out = (value & mask) | (defaults & ~mask);
    return true;
}

// The environment in which the user authenticates to update a file with
// these rules (the value of its A1 object): the SE of the first update
// condition that asks for user authentication alone, or -1.
int userEnvironmentFrom(const unsigned char* a1, unsigned short length)
{
    // Accepts a single 8C object with a one-byte length that fits in the buffer; anything else
    // counts as having no usable rule. The length test comes before the reads, so an empty or null
    // value is never dereferenced.
    if (a1 == nullptr || length < 2 || a1[0] != 0x8C || a1[1] > 0x7F || a1[1] > length - 2)
        return -1;
    const unsigned char* v = a1 + 2;
    const unsigned int n = a1[1];
    unsigned int i = 0;
    // Each round takes one access mode byte and the condition bytes that belong to it. For 8C 02
    // 02 12 the mode byte is 02, its one condition is 12, and the result is environment 2.
    while (i < n) {
        const unsigned char am = v[i++];
        unsigned int count = 0;
        int update = -1;
        // The condition bytes follow for the mode bits 40..01, highest first.
        for (unsigned char bit = 0x40; bit != 0; bit = static_cast<unsigned char>(bit >> 1)) {
            if ((am & bit) == 0)
                continue;
            // A mode byte that announces more conditions than the object holds makes the whole
            // value unusable, even if an earlier group parsed correctly.
            if (i + count >= n)
                return -1;
            // The position depends on how many higher mode bits were set before this one: with
            // mode byte 42 the update condition is the second byte, not the first.
            if (bit == 0x02)
                update = v[i + count];
            ++count;
        }
        // Has to happen before the group is judged, because a skipped group must still move the
        // index past its conditions to the next mode byte.
        i += count;
        // Command-specific groups (bit 80) say nothing of updating.
        if ((am & 0x80) != 0 || update < 0)
            continue;
        const unsigned char se = static_cast<unsigned char>(update & 0x0F);
        // The high nibble must be exactly 1, so a condition that combines user authentication with
        // something else is passed over, as is FF. Environment numbers 0 and 15 are not taken
        // either; the search then goes on with the next group.
        if ((update & 0xF0) == 0x10 && se != 0 && se != 0x0F)
            return se;
    }
    return -1;
}

}  // namespace

// Copies the application's security info and, on an IAS card where the user PIN has no security
// environment yet, adds one learned from the access rules of an existing directory file. The
// member itself stays unchanged; only the caller's copy is extended. Finding no such file is not
// an error: the plain copy is returned with 0.
long SCPkcs15App::creationSecurityInfo(SCSecurityObjectInfo& out)
{
    try {
        out = m_securityInfo;
        // The lookup uses the PIN's reference with C000 set, so PIN reference 3 is searched as
        // C003. An environment found this way means the copy is already complete and no file needs
        // to be selected.
        if (dynamic_cast<SCCard_IAS*>(m_pCard) == nullptr || m_securityInfo.getUserPinRef() == SC_REF_NONE ||
            SCFileHeader_IAS::GetSSERefFromSDORef(static_cast<unsigned short>(0xC000 | m_securityInfo.getUserPinRef()),
                                                  m_securityInfo.objects) >= 0)
            return 0;
        // The directory files of keys, certificates and data objects, by the
        // header read with them, else as the card shows it now.
        for (unsigned char kind = 0; kind < 8; ++kind)
            for (__ListPosition* p = m_lists[kind].GetHeadPosition(); p != nullptr;) {
                SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
                if (file == nullptr)
                    continue;
                // A header already held by the file object is only borrowed, while one obtained by
                // selecting the file belongs to this loop. Keeping the two pointers apart ensures
                // that only the second kind is destroyed below.
                const SCFileHeader* kept = file->GetFileHeader();
                SCFileHeader* selected = nullptr;
                if (kept == nullptr || kept == SCFileHeader::NoneMarker()) {
                    unsigned short count = 0;
                    const unsigned short* ids = file->GetAbsolutePath(&count);
                    // A file that cannot be selected is skipped instead of ending the search,
                    // since another directory file may still reveal the environment.
                    if (ids == nullptr || count == 0 || m_pCard->SelectFileByPath(ids, count, &selected) < 0 ||
                        selected == nullptr || selected == SCFileHeader::NoneMarker()) {
                        SCFileHeader::Destroy(selected);
                        continue;
                    }
                    kept = selected;
                }
                unsigned short n = 0;
                const unsigned char* a1 = kept->GetAccessConditions(&n);
                // The number is extracted before the selected header is destroyed, because the
                // access conditions are read through a pointer obtained from that header.
                const int se = userEnvironmentFrom(a1, n);
                SCFileHeader::Destroy(selected);
                if (se < 0)
                    continue;
                // The first file with a usable environment settles the matter; later files are not
                // compared with it.
                if (!SCFileHeader_IAS::AddPinToSecEnvList(out.objects, static_cast<unsigned char>(se),
                                                          m_securityInfo.getUserPinRef(), 0, 0))
                    return SC_E_NO_MEMORY;
                return 0;
            }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return 0;
}

// Finds or creates the directory file for an object of this kind and adds a new record to it. Both
// outputs are cleared first and set only on success. The record and its list remain owned by the
// application's lists, so the caller undoes a later failure with DeleteNewObject and does not free
// anything itself.
long SCPkcs15App::placeNewRecord(unsigned char kind, std::uint32_t flags, unsigned int objectType,
                                 unsigned long long directoryTemplate, SCPkcs15PathObjectInfo** outList,
                                 void** outRecord)
{
    *outList = nullptr;
    *outRecord = nullptr;
    TypedPointerList<SCPkcs15PathObjectInfo>* lists = GetDirectoryList(kind);
    if (lists == nullptr)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    SCSecurityObjectInfo creation;
    const long made = creationSecurityInfo(creation);
    if (made < 0)
        return made;
    SCPkcs15PathObjectInfo* list = nullptr;
    for (__ListPosition* p = lists->GetHeadPosition(); p != nullptr;) {
        // The first file is remembered as the fallback, and the loop runs on only to look for a
        // system file. Without SC_CREATE_SYSTEM, or when no system file exists, the first one is
        // used.
        SCPkcs15PathObjectInfo* f = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
        if (list == nullptr)
            list = f;
        // A system object prefers a file bound to the SO PIN or system key.
        if ((flags & SC_CREATE_SYSTEM) != 0 && IsSystemDirectoryFile(f, nullptr, nullptr)) {
            list = f;
            break;
        }
    }
    if (list == nullptr) {
        // The caller can forbid a new directory file, in which case the object is refused before
        // anything has been added to the lists.
        if (flags & SC_CREATE_NO_NEW_DIRECTORY)
            return SC_E_PKCS15_UNSUPPORTED_OBJECT;
        SCPath appPath;
        long r = GetApplicationPath(appPath);
        if (r < 0)
            return r;
        list = NewDirectoryFileOfKind(kind, m_pCard);
        if (list == nullptr)
            return SC_E_NO_MEMORY;
        // Ownership passes to the list with a successful AddTail. Until then a failure must delete
        // the file object by hand; afterwards it goes through lists->Delete, which also takes out
        // the entry.
        if (lists->AddTail(list) == nullptr) {
            delete list;
            return SC_E_NO_MEMORY;
        }
        list->SetPkcs15AppPointer(this);
        list->SetCurrentPath(appPath);
        // Object 0 is the first authentication object. The link is optional here; protectingAuthId
        // looks the object up again when a private object needs it and the file has none.
        SCPkcs15AuthObject* user = nullptr;
        if (FindAuthObject(0, &user) == 0 && user != nullptr)
            list->SetProtectingAuthObjectPointer(user);
        // An ODF entry of the kind without its list (a profile laid out but
        // not read back): the list takes that entry's file, which is read
        // before the record is added.
        __ListPosition* at = nullptr;
        const SCPkcs15OdfEntry* entry = m_odf.SearchObjectByTag(kind, at);
        if (entry == nullptr) {
            at = nullptr;
            // Clearing bit 20 gives the second tag form of the same kind, for example A4 becomes
            // 84 and A7 becomes 87. The position is reset first so that this search starts afresh
            // too.
            entry = m_odf.SearchObjectByTag(static_cast<unsigned char>(kind & ~0x20), at);
        }
        if (entry != nullptr) {
            unsigned short ids[64];
            const int n = entry->inner.getPath(ids, 64);
            // An entry with an empty or unusable path falls through to the code below, which gives
            // the file an id of its own and a new ODF entry.
            if (n > 0 && list->SetPath(ids, static_cast<unsigned short>(n), 0, 0)) {
                list->SetCreationParams(SC_FLS_ACTIVATED, directoryTemplate, creation);
                r = list->CreateNewObject(outRecord, objectType);
                if (r < 0) {
                    // The file object was added just above and holds nothing else, so it is
                    // withdrawn whole. The ODF entry was there before and stays.
                    lists->Delete(list);
                    return r;
                }
                *outList = list;
                return 0;
            }
        }
        // An in-memory object takes the kind's first id without a search, whereas otherwise an id
        // not yet used under the application path is looked up.
        r = (flags & SC_CREATE_IN_MEMORY) != 0
                ? (list->SetPath(firstIdOfKind(kind), 0, 0) ? 0 : SC_E_NO_MEMORY)
                : list->FindUnusedIdAndSetPath(firstIdOfKind(kind), appPath.GetIds(), appPath.GetLength());
        unsigned short n = 0;
        const unsigned short* abs = r >= 0 ? list->GetAbsolutePath(&n) : nullptr;
        // The ODF entry is made from the absolute path, so it can only be added once the id is
        // fixed. If it cannot be added, the file object is removed again, as nothing would point
        // to it.
        if (r >= 0 && (abs == nullptr || m_odf.AddNewTail(kind, abs, n) == nullptr))
            r = SC_E_NO_MEMORY;
        if (r < 0) {
            lists->Delete(list);
            return r;
        }
        // The file does not exist on the card yet. Marking it as read and in step keeps later code
        // from trying to read it, which is also how it differs from the file taken from an
        // existing ODF entry above.
        list->SetStateFlags(list->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED |
                            SCPkcs15PathObjectInfo::STATE_IN_STEP);
        // This mark is what makes writeIfChanged in createValueObject write the ODF with its new
        // entry.
        m_odf.SetStateFlags(m_odf.GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
        // An application without an ODF on the card gets one when the entry
        // is written, with the rights of the directory file that needs it.
        if (m_odf.GetCreationAccessTemplate() == SCPkcs15PathObjectInfo::kNoCreationTemplate)
            m_odf.SetCreationParams(SC_FLS_ACTIVATED, directoryTemplate, creation);
    }
    // Set for an existing directory file as well as a new one, and before the record is made, so
    // the parameters are in place when the file has to be created.
    list->SetCreationParams(SC_FLS_ACTIVATED, directoryTemplate, creation);
    const long r = list->CreateNewObject(outRecord, objectType);
    if (r < 0)
        return r;
    *outList = list;
    return 0;
}

// Fills the attribute with the id of the authentication object guarding the list, or of the first
// one in the application if the list has none. Fails when there is no such object or its id is
// absent or empty, since a private object would then name no PIN.
long SCPkcs15App::protectingAuthId(SCPkcs15PathObjectInfo* list, SCPkcs15ObjectAttribute& authId)
{
    SCPkcs15AuthObject* guard = list->GetProtectingAuthObject();
    if (guard == nullptr && (FindAuthObject(0, &guard) != 0 || guard == nullptr))
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    const ASNoctstr& id = guard->classAttributes.authId;
    if (!guard->classAttributes.wasAuthId || id.getContentsLength() <= 0)
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    return authId.SetData(reinterpret_cast<const unsigned char*>(id.getMemory()),
                          static_cast<unsigned int>(id.getContentsLength()))
               ? 0
               : SC_E_NO_MEMORY;
}

long SCPkcs15App::CreateObject(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    // Cleared ahead of every check, so a caller that passed a handle finds it null after any early
    // return.
    if (handle != nullptr)
        *handle = nullptr;
    if ((m_flags & FLAG_WRITABLE) == 0)
        return SC_E_WRITE_PROTECTED;
    if (attrs == nullptr || handle == nullptr)
        return SC_E_BAD_PARAMS;
    const SCPkcs15ObjectAttribute* t = attrs->FindAttribute(SC_ATTR_OBJECT_TYPE);
    if (t == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    std::uint32_t type = 0;
    if (!t->GetInteger(&type))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // The mask drops the lowest byte, which holds the subtype: 0x020103 is handled as 0x020100 and
    // goes to the public key branch. The handlers look at the exact type themselves where it
    // matters.
    switch (type & 0xFFFF00u) {
    case 0x000200: return CreateCertificate(attrs, handle, flags);
    case 0x000600: return CreateDataObject(attrs, handle, flags);
    case 0x010100: return CreatePrivateKey(attrs, handle, flags);
    case 0x020100: return CreatePublicKey(attrs, handle, flags);
    default: return SC_E_PKCS15_UNSUPPORTED_TYPE;
    }
}

// Certificates and data objects share all but their kind and value file.
long SCPkcs15App::createValueObject(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags,
                                    bool certificate)
{
    *handle = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    // Checked before a record is placed, so an incomplete template leaves the lists untouched.
    if (certificate && attrs->FindAttribute(SC_ATTR_X509_VALUE) == nullptr)
        return SC_E_PKCS15_TEMPLATE_INCOMPLETE;
    std::uint32_t objectFlagWord = 0;
    if (!objectFlags(attrs, kObjectModifiable, objectFlagWord))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    const bool so = IsSOPinPresent();
    const bool isPrivate = (objectFlagWord & kObjectPrivate) != 0;
    // The directory file's template depends on the system flag and the presence of an SO PIN, not
    // on whether the object is private; only the value file's template below does. A private
    // object without an SO PIN thus gets 0x80F1 for the directory and 0x80F0 for the value.
    const unsigned long long directoryTemplate =
        (flags & SC_CREATE_SYSTEM) != 0 ? (so ? 0xBB01 : 0xB001) : (so ? 0x88F1 : 0x80F1);
    const unsigned long long valueTemplate = isPrivate ? (so ? 0x88F0 : 0x80F0) : (so ? 0x88F1 : 0x80F1);

    SCSecurityObjectInfo creation;
    long r = creationSecurityInfo(creation);
    if (r < 0)
        return r;
    SCPkcs15PathObjectInfo* list = nullptr;
    void* record = nullptr;
    // The kind passed here also justifies the casts below: A4 lists hold certificate files and A7
    // lists hold data object files. The two must be changed together.
    r = placeNewRecord(certificate ? 0xA4 : 0xA7, flags, 0, directoryTemplate, &list, &record);
    if (r < 0)
        return r;
    // From here on a record exists, so an allocation failure is turned into an error code and
    // reaches the common cleanup instead of leaving the function.
    try {
        if (certificate)
            r = static_cast<SCPkcs15CertificateList*>(list)->CreateNewIndirectCertObjectValue(
                record, SC_FLS_ACTIVATED, valueTemplate, creation);
        else
            r = static_cast<SCPkcs15DataObjectList*>(list)->CreateNewIndirectDataObjectValue(
                record, SC_FLS_ACTIVATED, valueTemplate, creation);
        SCPkcs15ObjectAttribute objectFlagAttr(SC_ATTR_OBJECT_FLAGS);
        // The full mask is right because objectFlags has already merged the defaults; every bit of
        // the word is meant to be stored.
        if (r >= 0 && !objectFlagAttr.SetFlags(objectFlagWord, 0xFFFFFFFFu))
            r = SC_E_NO_MEMORY;
        if (r >= 0)
            r = list->SetObjectAttribute(&objectFlagAttr, record);
        // A private object names the PIN that protects it. The id always comes from the
        // application, and one supplied by the caller is dropped in the loop below.
        if (r >= 0 && isPrivate) {
            SCPkcs15ObjectAttribute authId(SC_ATTR_AUTH_ID);
            r = protectingAuthId(list, authId);
            if (r >= 0)
                r = list->SetObjectAttribute(&authId, record);
        }
        for (__ListPosition* p = attrs->GetHeadPosition(); p != nullptr && r >= 0;) {
            const SCPkcs15ObjectAttribute* a = TypedPointerList<SCPkcs15ObjectAttribute>::GetNext(p);
            const SCPkcs15AttributeType type = a->GetType();
            // The type has served its purpose and the flags and authentication id are already set;
            // passing them on would overwrite the merged values with the raw ones.
            if (type == SC_ATTR_OBJECT_TYPE || type == SC_ATTR_OBJECT_FLAGS || type == SC_ATTR_AUTH_ID)
                continue;
            r = list->SetObjectAttribute(a, record);
            // What follows from the certificate itself may be refused.
            if (certificate && r == SC_E_PKCS15_INVALID_ATTR_VALUE &&
                (type == SC_ATTR_X509_SUBJECT || type == SC_ATTR_X509_ISSUER || type == SC_ATTR_X509_SERIAL_NUMBER ||
                 type == SC_ATTR_ANY_SUBJECT))
                r = 0;
        }
        // A data object given neither an application name nor an OID receives a name attribute
        // with no data set, so that one of the two has been supplied to the record.
        if (r >= 0 && !certificate && attrs->FindAttribute(SC_ATTR_DATA_APPLICATION_NAME) == nullptr &&
            attrs->FindAttribute(SC_ATTR_DATA_APPLICATION_OID) == nullptr) {
            SCPkcs15ObjectAttribute name(SC_ATTR_DATA_APPLICATION_NAME);
            r = list->SetObjectAttribute(&name, record);
        }
        // The journal entry comes before the record is updated, and the ODF follows last, so the
        // directory file is dealt with before anything on the card refers to it. In-memory objects
        // skip all three steps.
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0) {
            SCPkcs15PathObjectInfo* lists[1] = {list};
            void* records[1] = {record};
            r = journalNewRecords(lists, records, 1, false);
        }
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = list->UpdateObject(record);
        // A new directory file is named in the ODF only in memory so far.
        if (r >= 0 && (flags & SC_CREATE_IN_MEMORY) == 0)
            r = p15detail::writeIfChanged(GetODF());
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    // The record is taken out first, then the journal is closed with the error. This also runs
    // when the failure came before journaling, so finishJournal has to cope with both cases.
    if (r < 0) {
        list->DeleteNewObject(record);
        return finishJournal(r);
    }
    // The handle is handed out only after the journal has been closed successfully; until then it
    // stays null.
    r = finishJournal(0);
    if (r < 0)
        return r;
    *handle = record;
    return 0;
}

long SCPkcs15App::CreateCertificate(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    return createValueObject(attrs, handle, flags, true);
}

long SCPkcs15App::CreateDataObject(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags)
{
    if (handle == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    return createValueObject(attrs, handle, flags, false);
}

// Prepares a public key record with its value object and default attributes, then returns list and
// record for the caller to continue with. Unlike createValueObject it neither journals nor calls
// UpdateObject. The unnamed bool parameter has no effect, and both outputs stay null on failure.
long SCPkcs15App::AddNewPublicKeyObject(SCPkcs15ObjectAttributeList* attrs, SCPkcs15PublicKeyList** outList,
                                        void** outRecord, std::uint32_t accessFlags, bool, std::uint32_t flags)
{
    if (outList == nullptr || outRecord == nullptr || attrs == nullptr)
        return SC_E_BAD_PARAMS;
    *outList = nullptr;
    *outRecord = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    // Zeroed so that capability fields the card does not fill in read as absent.
    std::memset(&info, 0, sizeof info);
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    // Without a type (or with the bare class) the key is RSA, whatever the
    // card prefers.
    std::uint32_t keyType = SC_OBJ_PUBLIC_RSA_KEY;
    if (const SCPkcs15ObjectAttribute* t = attrs->FindAttribute(SC_ATTR_OBJECT_TYPE)) {
        std::uint32_t given = 0;
        if (!t->GetInteger(&given))
            return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
        // A type of 0 or the bare class 0x20100 keeps the RSA default. A type from another class
        // is inconsistent, while an unknown public key subtype passes here and is refused when the
        // usage is chosen.
        if (given != 0 && given != 0x20100u) {
            if ((given & 0xFFFF00u) != 0x020100u)
                return SC_E_PKCS15_TEMPLATE_INCONSISTENT;
            keyType = given;
        }
    }
    std::uint32_t objectFlagWord = 0;
    if (!objectFlags(attrs, kObjectModifiable, objectFlagWord))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    const std::uint32_t rsaCaps = SCPkcs15KeyObject::GetRsaCaps(info), ecCaps = SCPkcs15KeyObject::GetEcCaps(info);
    constexpr std::uint32_t kUsageEncrypt = 1u << 0, kUsageVerify = 1u << 6;
    std::uint32_t usage = 0;
    // Default usage follows what the card can do: RSA capabilities of 0xA0 give verify and
    // encrypt, 0x41 in all, and 0x20 alone gives verify, 0x40. EC keys get verify at most.
    if (keyType == SC_OBJ_PUBLIC_RSA_KEY)
        usage = ((rsaCaps & 0x20) ? kUsageVerify : 0) | ((rsaCaps & 0x80) ? kUsageEncrypt : 0);
    else if (keyType == SC_OBJ_PUBLIC_EC_KEY)
        usage = (ecCaps & 0x20) ? kUsageVerify : 0;
    else
        return SC_E_PKCS15_UNSUPPORTED_OBJECT;
    if (const SCPkcs15ObjectAttribute* u = attrs->FindAttribute(SC_ATTR_KEY_USAGE)) {
        std::uint32_t value = 0, mask = 0;
        if (!u->GetFlags(&value, &mask))
            return SC_E_PKCS15_INVALID_ATTR_VALUE;
        // The caller can change single bits and keep the rest: a default of 0x41 with value 0 and
        // mask 1 becomes 0x40.
        usage = (value & mask) | (usage & ~mask);
    }
    const bool so = IsSOPinPresent();
    const bool isPrivate = (objectFlagWord & kObjectPrivate) != 0;
    const unsigned long long directoryTemplate =
        (flags & SC_CREATE_SYSTEM) != 0 ? (so ? 0xBB01 : 0xB001) : (so ? 0x88F1 : 0x80F1);
    const unsigned long long valueTemplate = isPrivate ? (so ? 0x88F0 : 0x80F0) : (so ? 0x88F1 : 0x80F1);

    SCSecurityObjectInfo creation;
    r = creationSecurityInfo(creation);
    if (r < 0)
        return r;
    SCPkcs15PathObjectInfo* placed = nullptr;
    void* record = nullptr;
    // The key type is passed on because the record for an RSA key differs from that for an EC key;
    // the creation call below must match it.
    r = placeNewRecord(0xA1, flags, keyType, directoryTemplate, &placed, &record);
    if (r < 0)
        return r;
    SCPkcs15PublicKeyList* list = static_cast<SCPkcs15PublicKeyList*>(placed);
    try {
        r = keyType == SC_OBJ_PUBLIC_RSA_KEY
                ? list->CreateNewIndirectPublicRsaKeyObject(record, SC_FLS_ACTIVATED, valueTemplate, creation)
                : list->CreateNewIndirectPublicEcKeyObject(record, SC_FLS_ACTIVATED, valueTemplate, creation);
        auto setFlags = [&](SCPkcs15AttributeType type, std::uint32_t value) {
            SCPkcs15ObjectAttribute a(type);
            return a.SetFlags(value, 0xFFFFFFFFu) ? list->SetObjectAttribute(&a, record) : SC_E_NO_MEMORY;
        };
        if (r >= 0)
            r = setFlags(SC_ATTR_OBJECT_FLAGS, objectFlagWord);
        if (r >= 0 && isPrivate) {
            SCPkcs15ObjectAttribute authId(SC_ATTR_AUTH_ID);
            r = protectingAuthId(list, authId);
            if (r >= 0)
                r = list->SetObjectAttribute(&authId, record);
        }
        if (r >= 0)
            r = setFlags(SC_ATTR_KEY_USAGE, usage);
        if (r >= 0)
            r = setFlags(SC_ATTR_KEY_ACCESS_FLAGS, accessFlags);
        if (r >= 0) {
            list->SetStateFlags(list->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
            // Only these attributes are taken from the caller, and others are passed over without
            // an error. Flags, usage and access flags are absent because the merged values were
            // set above and would be overwritten.
            static const SCPkcs15AttributeType kCopied[] = {
                SC_ATTR_LABEL,         SC_ATTR_KEY_ID,         SC_ATTR_PUBKEY_SUBJECT, SC_ATTR_PUBKEY_EC_PARAMS,
                SC_ATTR_KEY_REFERENCE, SC_ATTR_KEY_START_DATE, SC_ATTR_KEY_END_DATE,
            };
            for (__ListPosition* p = attrs->GetHeadPosition(); p != nullptr && r >= 0;) {
                const SCPkcs15ObjectAttribute* a = TypedPointerList<SCPkcs15ObjectAttribute>::GetNext(p);
                for (SCPkcs15AttributeType type : kCopied)
                    if (a->GetType() == type) {
                        r = list->SetObjectAttribute(a, record);
                        break;
                    }
            }
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    // No journal was opened here, so removing the record is enough and the error is returned
    // directly.
    if (r < 0) {
        list->DeleteNewObject(record);
        return r;
    }
    *outList = list;
    *outRecord = record;
    return 0;
}
