// One PKCS#15 application on a card, described by one EF.DIR record: its
// object directory file and token information, where they lie, its label and
// profile serial number, and which paths its files use.
#ifndef LIBPKCS15_SCPKCS15APP_H
#define LIBPKCS15_SCPKCS15APP_H

#include <cstdint>

#include "asnpkcs15dirrecord.h"
#include "objectattr.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15odf.h"
#include "scpkcs15tokeninfo.h"

class SCPkcs15App {
public:
    enum ListType : std::uint32_t {
        LIST_PRIVATE_KEYS = 0x1,
        LIST_PUBLIC_KEYS = 0x2,
        LIST_TRUSTED_PUBLIC_KEYS = 0x4,
        LIST_SECRET_KEYS = 0x8,
        LIST_CERTIFICATES = 0x10,
        LIST_USEFUL_CERTIFICATES = 0x20,
        LIST_TRUSTED_CERTIFICATES = 0x40,
        LIST_DATA_OBJECTS = 0x80,
        LIST_AUTH_OBJECTS = 0x100,
        LIST_TOKEN_INFO = 0x1000,
        LIST_ODF = 0x2000,
    };
    enum Flags : std::uint32_t {
        FLAG_WRITABLE = 0x0001,
        FLAG_KNOWN_PROFILE = 0x0002,
        FLAG_PROFILE_READ = 0x0010,
        FLAG_FILES_LOCATED = 0x0020,
    };

    SCPkcs15App(SCCard* card, ASNPkcs15DIRRecord* record);
    ~SCPkcs15App();
    SCPkcs15App(const SCPkcs15App&) = delete;
    SCPkcs15App& operator=(const SCPkcs15App&) = delete;

    void SetCard(SCCard* card);
    void SetDirRecord(ASNPkcs15DIRRecord* record) { m_pDirRecord = record; }
    ASNPkcs15DIRRecord* GetDirRecord() const { return m_pDirRecord; }
    std::uint32_t GetFlags() const { return m_flags; }

    long ReadProfile(bool force);
    long CleanProfile(bool full);
    long GetApplicationPath(SCPath& path) const;
    long GetAbsPath(SCPath& path) const;
    unsigned int GetAppId() const;
    long GetApplicationLabel(char* dst, int len) const;
    long SetApplicationLabel(const char* label, int len);
    long SetProfileSerialNumber(const unsigned char* serial, unsigned int length);
    long GetProfileSerialNumber(unsigned char* dst, int len);

    // Whether `absPath` is the path of a file of the lists and files `lists`
    // names. The directory files are known by the ODF entries that name them.
    bool IsPathUsedInThisApp(const unsigned short* absPath, unsigned short absPathLen, std::uint32_t lists,
                             void* except);

    // Directory files by their access rules: a user file is written with the
    // user PIN (or no PIN), a system file with the SO PIN or the system key. A
    // file not on the card yet is judged by its creation template.
    bool IsUserDirectoryFile(SCPkcs15PathObjectInfo* file, bool* exists);
    bool IsSystemDirectoryFile(SCPkcs15PathObjectInfo* file, bool* exists, bool* needsSysKey);
    // ---- directory lists, built from the ODF ----
    // Empties the nine lists and makes one directory file per recognised ODF
    // entry, in ODF order; then gives every non-PIN file the user PIN as its
    // protecting PIN. The result is that of finding the user PIN.
    long AnalyzeODF();
    // The directory files of one ODF kind (0xA0..0xA8), or null.
    TypedPointerList<SCPkcs15PathObjectInfo>* GetDirectoryList(unsigned char kind);

    // ---- searches and handle lookups ----
    SCPkcs15PathObjectInfo* FindListWithObject(void* handle);
    void* FindObjectForObjectValue(SCPkcs15PathObjectInfo* valueFile, SCPkcs15PathObjectInfo** list);
    long GetObjectType(void* handle);
    long FindMatchingObjects(TypedPointerList<SCPkcs15PathObjectInfo>& list, SCPkcs15ObjectAttributeList* criteria,
                             PointerList& out, bool publicOnly);
    long FindFirstMatchingObject(TypedPointerList<SCPkcs15PathObjectInfo>& list,
                                 SCPkcs15ObjectAttributeList* criteria, void** found, bool publicOnly);
    long FindObjects(SCPkcs15ObjectAttributeList* criteria, PointerList& out, bool publicOnly);
    void SetProtectingAuthObjectInAllLists(SCPkcs15AuthObject* auth);

    // ---- PIN objects ----
    bool IsValidPinHandle(void* handle);
    // 0 user, 1 SO, 2 unblocking PIN.
    static int GetAuthObjectType(const SCPkcs15AuthObject* pin);
    unsigned int GetPinReference(void* handle);
    // Kind 0 user, 1 SO, 2 unblocking; any other kind: the first SO PIN.
    long FindAuthObject(int kind, SCPkcs15AuthObject** found);
    long FindProtectingAuthObject(void* handle, SCPkcs15AuthObject** out, bool unblocking);
    bool IsSOPinPresent();

    // Deletes the application DF from the card; a DF the card will not
    // delete while it has contents is deleted with the files the profile
    // knows of, then once more with the files default profiles use.
    long DeleteProfile();
    SCSecurityObjectInfo& GetSecurityInfo() { return m_securityInfo; }

    // A lone application remembers no PIN.
    bool IsPinRemembered(const SCPkcs15AuthObject* pin) const;
    long VerifyPinIfObjectMatch(SCPkcs15AuthObject* pin, SCPath* usedPath);

    SCPkcs15ODF& GetODF() { return m_odf; }
    SCPkcs15TokenInfo& GetTokenInfoFile() { return m_tokenInfo; }

private:
    SCPkcs15ODF m_odf;
    SCPkcs15TokenInfo m_tokenInfo;
    std::uint32_t m_flags;
    SCCard* m_pCard;
    ASNPkcs15DIRRecord* m_pDirRecord;
    SCSecurityObjectInfo m_securityInfo;
    // Indexed by ODF kind - 0xA0.
    TypedPointerList<SCPkcs15PathObjectInfo> m_lists[9];

    void clearLists();
    long firstPinWithFlags(std::uint32_t value, std::uint32_t mask, SCPkcs15AuthObject** found);
};

#endif
