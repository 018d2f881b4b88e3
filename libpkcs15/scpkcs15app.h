// One PKCS#15 application on a card, described by one EF.DIR record: its
// object directory file and token information, where they lie, its label and
// profile serial number, and which paths its files use.
#ifndef LIBPKCS15_SCPKCS15APP_H
#define LIBPKCS15_SCPKCS15APP_H

#include <cstdint>
#include <vector>

#include "asnpkcs15dirrecord.h"
#include "objectattr.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15odf.h"
#include "scpkcs15tokeninfo.h"

class SCPkcs15Card;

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
    // Options of the card token, copied by the card object (0x8000, 0x4000).
    void SetOptionFlags(std::uint32_t set, std::uint32_t mask) { m_flags = (m_flags & ~mask) | (set & mask); }
    void SetOwningCard(SCPkcs15Card* card) { m_pOwningCard = card; }
    SCPkcs15Card* GetOwningCard() const { return m_pOwningCard; }
    // The profile identifier written into a new EF.DIR record for a card
    // type and version, or null.
    static const char* GetOidByCardType(int cardType, int version);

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

    // ---- PINs and the verified-PIN cache ----
    // One remembered PIN value, exactly as last sent to the card; wiped
    // before it is released or replaced.
    struct VerifiedPin {
        SCPkcs15AuthObject* authObject = nullptr;
        char* value = nullptr;
        int length = 0;  // -1: the string length of value
        VerifiedPin() = default;
        VerifiedPin(const VerifiedPin&) = delete;
        VerifiedPin& operator=(const VerifiedPin&) = delete;
        ~VerifiedPin();
        bool Set(SCPkcs15AuthObject* pin, const char* value, int length);
    };
    class VerifiedPinList : public TypedPointerList<VerifiedPin> {
    public:
        VerifiedPinList() : TypedPointerList<VerifiedPin>(true, 4) {}
        VerifiedPin* FindAuthObject(const SCPkcs15AuthObject* pin) const;
        VerifiedPin* AddAuthObject(SCPkcs15AuthObject* pin, const char* value, int length);
        VerifiedPin* AddDefaultAuthObject(SCPkcs15AuthObject* pin, const char* value, int length);
        bool DeleteAuthObject(const SCPkcs15AuthObject* pin);
        // Every entry wiped and released, none current.
        void Clear();
        VerifiedPin* GetCurrent() const { return m_current; }
        void SetCurrent(VerifiedPin* v) { m_current = v; }

    private:
        VerifiedPin* m_current = nullptr;
    };

    long VerifyPin(void* handle, const char* value, bool remember, SCPath* usedPath);
    long VerifyPinIfObjectMatch(SCPkcs15AuthObject* pin, SCPath* usedPath);
    long GetPinStatus(void* handle);
    long ChangePin(void* handle, const char* oldValue, const char* newValue);
    long UnblockPin(void* handle, const char* unblockValue, const char* newValue);
    long ForgetPin(void* handle, bool resetCard);
    long ForgetAllPins(bool resetCard);
    bool RememberPin(SCPkcs15AuthObject* pin, const char* value, int length, bool makeCurrent);
    void ForgetRememberedPin(const SCPkcs15AuthObject* pin);
    SCPkcs15AuthObject* GetCurrentAuthObject() const;
    const char* GetPinValueForAuthObject(const SCPkcs15AuthObject* pin) const;
    int GetPinLengthForAuthObject(const SCPkcs15AuthObject* pin) const;
    // Null: whether any PIN is current.
    bool IsPinRemembered(const SCPkcs15AuthObject* pin) const;
    bool IsPinRemembered(void* handle) const;
    const char* GetCurrentAuthPinValue() const;
    int GetCurrentAuthPinLength() const;

    // ---- security object information ----
    // Replaces `info` by the defaults of a card type for a profile index (-1
    // the qualified profile, 0..4 the position among several); false for an
    // index or card type without defaults (see the source for which).
    static bool BuildDefaultSecurityInfo(int cardType, SCSecurityObjectInfo& info, int profileIndex);
    void BuildDefaultSecurityInfo(SCSecurityObjectInfo& info) const;
    // Stores the references that differ from the defaults as seInfo entries;
    // an entry of the same owner (and, for a static security environment,
    // the same number and application) is updated in place, never doubled.
    bool SaveSecurityInfoToTokenInfo(ASNPkcs15TokenInfo& tokenInfo, const SCSecurityObjectInfo& info) const;
    bool ReadSecurityInfoFromTokenInfo(SCSecurityObjectInfo& info, const ASNPkcs15TokenInfo& tokenInfo,
                                       bool unused) const;
    // Defaults, then the PIN objects, then TokenInfo.
    bool ReadSecurityInfo(SCSecurityObjectInfo& info);
    // Whether the DIR record names the qualified profile of the brand.
    bool IsDalvonProfile() const;
    // 2^l - 1 as ceil(l/8) big-endian bytes: the bound on a PKCS#3 private
    // value of l bits (160 when the parameters give none); false above 8191.
    static bool Pkcs3PrivateValueBound(long privateValueLength, std::vector<unsigned char>& out);

    SCPkcs15ODF& GetODF() { return m_odf; }
    SCPkcs15TokenInfo& GetTokenInfoFile() { return m_tokenInfo; }

private:
    SCPkcs15ODF m_odf;
    SCPkcs15TokenInfo m_tokenInfo;
    std::uint32_t m_flags;
    SCCard* m_pCard;
    ASNPkcs15DIRRecord* m_pDirRecord;
    SCPkcs15Card* m_pOwningCard = nullptr;
    SCSecurityObjectInfo m_securityInfo;
    // Indexed by ODF kind - 0xA0.
    TypedPointerList<SCPkcs15PathObjectInfo> m_lists[9];

    VerifiedPinList m_verifiedPins;

    void clearLists();
    long selectPinDir(const SCPkcs15AuthObject* pin, SCPath& absolute, bool& hasPath);
    long firstPinWithFlags(std::uint32_t value, std::uint32_t mask, SCPkcs15AuthObject** found);
};

#endif
