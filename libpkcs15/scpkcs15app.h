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
    // names: a directory file (by its ODF entry or its list) or the value
    // file of one of its objects. `except` (a file, ODF entry or record) is
    // not counted.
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
    // Takes what other programs changed in the application's object lists
    // on the card, in one card transaction: a directory file the ODF names
    // anew is added (read when first needed), a directory file whose
    // contents changed merges them (records still there keep their
    // objects). The objects of records gone are named in `removed` (freed);
    // the PIN list stays as it was read. A cheap check when nothing changed:
    // one read of the ODF and of each directory file read so far.
    long RefreshFromCard(std::vector<const void*>& removed);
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
    // The application's logout on a card other programs share: each PIN it
    // verified on the card since its last logout is logged out by the
    // card's own command, which leaves the other programs' logins and
    // secure channels as they are. A card without such a command forgets a
    // local PIN when its directory is left and a global one only by a reset,
    // made once; so does a logout the card refuses. The cache is cleared.
    long LogoutAllPins();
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

    // ---- PIN initialisation and PIN objects ----
    // Sets up a PIN (and, through `params`, its unblocking PIN) with a new
    // value under the authority of `authValue`; a check-only pass of the
    // driver comes first. The PIN's record follows what was set up.
    long InitPin(void* handle, const char* authValue, const char* newValue, SCCard::PinInitParams& params,
                 SCPath* usedPath);
    // True when the destination changed; other bits stay as they are.
    static bool BuildPinInitParamsFlags(unsigned long pkcs15Flags, unsigned int& flags);
    static bool BuildPkcs15PinFlags(unsigned int flags, unsigned long& pkcs15Flags);
    static void UpdatePinInitParams(SCCard::PinInitParams& params, const SCPkcs15AuthObject* pin,
                                    const SCPkcs15AuthObject* unblockingPin);
    // True when an attribute of either record changed.
    static bool UpdatePkcs15PinAttrs(const SCCard::PinInitParams& params, SCPkcs15AuthObject* pin,
                                     SCPkcs15AuthObject* unblockingPin);
    // Appends a new PIN record to `list` (null: the system PIN file, made
    // when there is none); the file is written by the caller. A null `path`
    // with length 0xFFFF puts the PIN in the application DF.
    long CreatePinObject(const char* label, unsigned char reference, unsigned char authId,
                         unsigned char protectingAuthId, int minLength, unsigned long flags, SCPkcs15AuthObject** out,
                         const unsigned short* path, unsigned short pathLength, SCPkcs15AuthObjectList* list);

    // ---- default profile ----
    // Lays out a new application's default profile in memory only.
    long CreateDefaultProfile(const char* label, SCSecurityObjectInfo& securityInfo);
    // Makes the card match the profile in memory: DFs, PINs, then files.
    long WriteProfile(const char* userPin, SCCard::PinInitParams* userParams, const char* soPin,
                      SCCard::PinInitParams* soParams);

    // ---- creating objects ----
    // Creation flags.
    enum CreateFlags : std::uint32_t {
        SC_CREATE_SYSTEM = 0x2,
        SC_CREATE_NO_NEW_DIRECTORY = 0x10,
        SC_CREATE_IN_MEMORY = 0x40,
        SC_CREATE_ALLOW_SOFTWARE_KEY = 0x100,
        SC_CREATE_SOFTWARE_KEY = 0x200,
        // A private key only as the card's own key: a kind, size or curve
        // the card does not take is refused, never kept in PKCS#15 form.
        SC_CREATE_CARD_KEY = 0x400,
        SC_CREATE_NO_TOKEN_PUBLIC_KEY = 0x8000,
    };
    // A new object from an attribute list; `*handle` receives its record.
    // Certificates, data objects and private keys are created here; other
    // classes are refused with SC_E_PKCS15_UNSUPPORTED_TYPE.
    long CreateObject(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    long CreateCertificate(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    long CreateDataObject(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);

    // ---- importing keys ----
    // A private key from the key material of an attribute list, by the
    // key type the list (or else the card) names.
    long CreatePrivateKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    // An RSA private key in the card's own key format or in PKCS#15 form.
    long CreatePrivateRsaKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    // An EC private key, kept as its private value in a key file.
    long CreatePrivateEcKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    // A DSA private key, kept as x in a key file.
    long CreatePrivateDsaKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    // The record of a new private key with its defaults, value file,
    // authentication object and copied attributes; nothing is written.
    long AddNewPrivateKeyObject(SCPkcs15ObjectAttributeList* attrs, SCPkcs15PrivateKeyList** list, void** record,
                                std::uint32_t accessFlags, bool native, std::uint32_t flags);
    // An existing RSA key file at `path` becomes a private-key object.
    long AddPkcs15AttributesToPrivateKeyFile(SCPkcs15ObjectAttributeList* attrs, const SCPath* path, void** handle,
                                             std::uint32_t flags);

    // ---- public keys and key-pair generation ----
    // The record of a new public key (RSA or EC) with its defaults, value
    // file and copied attributes; nothing is written.
    long AddNewPublicKeyObject(SCPkcs15ObjectAttributeList* attrs, SCPkcs15PublicKeyList** list, void** record,
                               std::uint32_t accessFlags, bool native, std::uint32_t flags);
    // An RSA public key from its modulus and exponent, in the card's own
    // key format or in PKCS#15 form.
    long CreatePublicKey(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags);
    // Has the card generate a key pair; the private-key object and, when
    // `pubAttrs` is given (and used), the public-key object are made for it.
    long RsaGeneratePublicKeyPair(SCPkcs15ObjectAttributeList* prvAttrs, SCPkcs15ObjectAttributeList* pubAttrs,
                                  void** outPrivate, void** outPublic, std::uint32_t flags);
    long EcGeneratePublicKeyPair(SCPkcs15ObjectAttributeList* prvAttrs, SCPkcs15ObjectAttributeList* pubAttrs,
                                 void** outPrivate, void** outPublic, std::uint32_t flags);

    // ---- IAS-ECC security data objects ----
    // Fills the SSE and key header lists of `info` from the card's SDOs
    // (those TokenInfo names, else the default SSEs); false when one could
    // not be read. True, unchanged, on other cards.
    bool ReadSecurityInfoObjectsFromCard(SCSecurityObjectInfo& info, const ASNPkcs15TokenInfo* tokenInfo);

    // ---- finding, changing and using objects ----
    long FindMatchingCertificateObjects(SCPkcs15ObjectAttributeList* criteria, PointerList& out, bool publicOnly);
    long FindMatchingPublicKeyObjects(SCPkcs15ObjectAttributeList* criteria, PointerList& out, bool publicOnly);
    long GetObjectSize(void* handle);
    // Reads every attribute of `list`, each result into its m_readResult;
    // the first non-zero result, SC_E_NO_MEMORY at once.
    long GetObjectAttributes(void* handle, SCPkcs15ObjectAttributeList* list);
    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    // Sets the attributes on the object and rewrites its directory file; on
    // failure the object's record is restored.
    long UpdateObject(void* handle, SCPkcs15ObjectAttributeList* changes);
    // Removes the object from its directory file and, with removeValue, its
    // value file from the card; SC_E_WRITE_PROTECTED when the application
    // is not writable.
    long DestroyObject(void* handle, bool removeValue);
    // The key object type the card supports best for the class of `type`.
    long GetDefaultKeyTypeOnCard(std::uint32_t type);
    static long GetPrivateKeyReference(const ASNPkcs15PrivateKeyType* record);
    long GetPrivateKeyReference(void* handle);
    bool IsKeyReferenceUsedInThisApp(unsigned char reference, const unsigned short* path, unsigned short pathLength,
                                     std::uint32_t listTypes, void* exclude);
    bool IsKeyReferenceUsedOnCard(unsigned char reference, const unsigned short* path, unsigned short pathLength,
                                  std::uint32_t listTypes, void* exclude);
    // The lowest and highest key reference of the card's operating system.
    void GetKeyReferenceRange(int* lowest, int* highest) const;
    long FindFirstUnusedKeyReference(const unsigned short* path, unsigned short pathLength, int reserved, bool onCard,
                                     int first, void* exclude);
    // Whether the card holds something under `reference` in the directory
    // `path` that a new key there would take: on IAS-ECC a key object of
    // any class or the EC public key file beside it, listed or not (a key
    // no list names may be the issuer's, and is never replaced). 1 when
    // held, 0 when free (always on the other cards), or an error code.
    long IsKeyReferenceHeldOnCard(unsigned char reference, const unsigned short* path, unsigned short pathLength);
    static long GetObjectReference(const ASNinteger& integer, unsigned long long maximum);
    static bool SetObjectReference(ASNinteger& integer, unsigned char value);
    void SetDefaultUserPinReference(unsigned char reference) { m_securityInfo.userPinRef = reference; }
    void SetDefaultSOPinReference(unsigned char reference) { m_securityInfo.soPinRef = reference; }
    void SetDefaultSysKeyReference(unsigned char reference) { m_securityInfo.extAuthKeyRef = reference; }
    // Methods: 0x1 modulus and exponent, 0x2 public-key hash, 0x4 subject key
    // identifier (certificates only), 0x8 iD.
    long FindMatchingPublicKey(void* privateKey, void** found, unsigned int methods);
    long FindMatchingCertificate(void* privateKey, void** found, unsigned int methods);
    long RsaSign(void* handle, SCRsaSignType signType, SCHashAlgo hashAlgo, const unsigned char* data,
                 unsigned int length, unsigned char* signature, unsigned int* signatureLength);
    long EcSign(void* handle, SCHashAlgo hashAlgo, const unsigned char* data, unsigned int length,
                unsigned char* signature, unsigned int* signatureLength);
    long RsaDecrypt(void* handle, SCRsaDecryptType decryptType, const unsigned char* data, unsigned int length,
                    unsigned char* out, unsigned int* outLength);
    long EcDecrypt(void* handle, const unsigned char* data, unsigned int length, unsigned char* out,
                   unsigned int* outLength);
    // Whether both values have the same DER encoding.
    static bool compareASNobjects(const ASNobject& a, const ASNobject& b);

    // ---- changes that stay whole when the card is pulled ----
    // On a card that cannot grow a file in place (ClassIC, SetCOS 4.4.1)
    // directory files are written beside their
    // old file (identifier with bit 0x80 flipped) and switched to by one
    // write of the ODF, the old files deleted afterwards, so that a pull
    // leaves either the old lists or the new ones; the ODF itself, which
    // nothing names, grows through a copy (see writeOdfSafely). True when it
    // handled `files` (their result in `*result`); false where files are
    // written in place (other cards, a file the ODF does not name, a change
    // that fits one command).
    bool ReplaceDirectoryFiles(SCPkcs15PathObjectInfo* const* files, int count, long* result);
    // A journal file in the application DF names the keys and files a change
    // is about to make, before it makes them; it is deleted once the change
    // is complete or taken back. Found on the card (the change interrupted),
    // every key and file it names that no list refers to is deleted, then
    // the journal; a change that wrote the list of one new record of a pair
    // but not the other takes the written one out again first. Both do
    // nothing on cards whose drivers neither generate nor import keys.
    long SweepJournal();
    // Names in the journal of the change in progress a file about to be
    // made at the absolute path `ids` (a new directory file, a value file):
    // 1 when written, 0 when no journal is open or it has no room.
    long JournalNewFile(const unsigned short* ids, unsigned short count);
    // Names in the journal a file about to grow in place from `sizeBefore`
    // bytes: cut in the middle, its new bytes are zeroed at the next
    // connection, which leaves the old contents.
    long JournalGrownFile(const unsigned short* ids, unsigned short count, unsigned int sizeBefore);
    // A directory file of this application whose `length` bytes `data` (as
    // just read from the card) do not decode: cut while it grew in place
    // without a journal naming it. Its whole records from the start are
    // kept and everything after them is zeroed on the card, so that it
    // reads again as the records it had before the change. The length of the
    // records kept, or an error code (a file not in the lists, or not
    // writable now, stays as it is and is tried again at its next reading).
    long RepairCutDirectoryFile(SCPkcs15PathObjectInfo* file, const unsigned char* data, unsigned int length);

    // ---- deleting the user's objects ----
    // Removes from the card every directory file of the key (but not secret
    // key), certificate and data-object lists, and with `withAuthObjects` of
    // the PIN list, that is a user file the PIN `pin` may delete or write,
    // with the value files of its objects; a file with a value file the PIN
    // may not delete stays whole. Removed files stay listed, known missing.
    // The first failure ends the walk. The second argument is not used.
    long DeleteAllUserObjects(void* pin, bool, bool withAuthObjects);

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
    // The PINs this application verified on the card (remembered or not):
    // what its logout logs out. By value, as the PIN objects may be read
    // again in between.
    struct CardVerifiedPin {
        unsigned char reference = 0;
        std::vector<unsigned short> dir;  // absolute; empty: the current DF
        bool local = false;
    };
    std::vector<CardVerifiedPin> m_cardVerified;
    bool m_cardVerifiedLost = false;  // one could not be noted
    void noteCardVerified(const SCPkcs15AuthObject* pin, const SCPath& dir);
    void dropCardVerified(const SCPkcs15AuthObject* pin);

    // The journal of the change in progress (see SweepJournal).
    struct Journal {
        bool open = false;
        bool pending = false;   // found on the card, not yet cleaned up
        bool sweeping = false;
        bool leftovers = false;  // an old file the change did not delete
        bool refused = false;    // the card would not make it in this call
        unsigned int used = 0;   // bytes written, the mark included
        unsigned int capacity = 0;
    } m_journal;
    bool usesJournal() const;
    long journalPath(SCPath& path) const;
    // Opens the journal with `entries` (or appends them to the open one).
    long openJournal(const std::vector<unsigned char>& entries);
    // The access rules of the journal on an IAS-ECC card, from that card's
    // rules of the user's directory files: kRulesGiven with `rules` (the A1
    // value) from the first of them with compact rules; without one,
    // kRulesTemplate when the journal's template lets the user write, else
    // kRulesNone where the directory files carry no rules (the journal
    // carries none either); kRulesRefused when nobody could write it. Or an
    // error code.
    enum JournalRules : long { kRulesTemplate, kRulesGiven, kRulesNone, kRulesRefused };
    // The security record new files, directory files and keys are made
    // with: the application's, and on an IAS-ECC card whose record names no
    // environment in which the user PIN authenticates, that record with the
    // environment the card's rules of the user's directory files give the
    // user (the one that lets the user update them), so that the user rows
    // of the creation templates are written as the card intends.
    long creationSecurityInfo(SCSecurityObjectInfo& out);
    long iasJournalRules(std::vector<unsigned char>& rules);
    long appendJournal(const std::vector<unsigned char>& entries);
    long closeJournal();
    // The entries for new records: their value files, and for a private key
    // kept by reference its directory, key and (with `scratch`) the scratch
    // file of a generation in it. A record's entry in `paths`, where given,
    // is the value file the change will make for it instead of the one it
    // names now.
    long journalNewRecords(SCPkcs15PathObjectInfo* const* lists, void* const* records, int count, bool scratch,
                           const SCPath* const* paths = nullptr);
    // The record a journal entry names in the lists of ODF kind `list` (by
    // identifier, value path and, when not 0, key reference); null if none.
    void* findJournalRecord(unsigned char list, unsigned char reference, const std::vector<unsigned char>& id,
                            const SCPath& value, SCPkcs15PathObjectInfo** owner);
    // The change is complete: the journal goes. Taken back: what it names and
    // no list refers to goes too.
    long finishJournal(long result);
    // Writes the ODF after its entries changed: only the bytes that differ
    // from `before` when it was in step with the card.
    long writeOdfChange(MemFile& before, MemFile& after);
    // Whether one list, read and unchanged, has this file and no records.
    bool emptyList(const unsigned short* ids, unsigned short count);
    // The ODF on a card that grows files only anew (ClassIC, SetCOS 4.4.1):
    // nothing names it, so it cannot be switched to a new file. A change
    // that fits its room (it is made with room to spare) and one command is
    // written in place; any other goes whole into its twin (identifier with
    // bit 0x80 flipped) first, the twin's first byte last, then the ODF is
    // resized and written, then the twin is deleted. A twin whose first
    // byte is written holds the ODF; one without is a cut copy. False in
    // `handled` where the usual write applies (other cards, no ODF yet).
    long writeOdfSafely(bool& handled);
    // A twin the card was pulled with: a complete one is copied into the
    // ODF, a cut one deleted, the twin going last. Where the card will not
    // let that happen now (no PIN yet), with `load` the ODF's records are
    // read from a complete twin: its length, and `fromTwin` set.
    long recoverOdf(bool load, bool& fromTwin);
    bool m_odfTwinPending = false;
    // What a change cut without a journal may have left that only our
    // writers make and no list refers to: a directory file's copy beside it
    // (or the old file its copy replaced), a new directory file the ODF does
    // not name yet, the private key, public key and data object files of the
    // application DF's ranges from 6000, 7000 and A000 (on ClassIC the
    // scratch file in a key directory and the key under the directory's
    // first reference no list names). IAS-ECC key objects no list names stay
    // (they may be the issuer's): only the journal names ours. Deleted
    // once every list reads; a deletion the card refuses now is tried again
    // after the next PIN.
    long sweepWithoutJournal();

    void clearLists();
    // A directory file for the ODF entry `e`, added to its list (none for a
    // kind without one); `appPath` null when the application has none.
    long addDirectoryFile(const SCPkcs15OdfEntry* e, const SCPath* appPath, SCPkcs15PathObjectInfo** added);
    // A directory file for each ODF entry that names one the lists lack.
    long addNamedDirectoryFiles();
    long selectPinDir(const SCPkcs15AuthObject* pin, SCPath& absolute, bool& hasPath);
    long firstPinWithFlags(std::uint32_t value, std::uint32_t mask, SCPkcs15AuthObject** found);
    // A new record in the first directory file of `kind` (made, with its ODF
    // entry, when there is none); the list and the record, or a code.
    long placeNewRecord(unsigned char kind, std::uint32_t flags, unsigned int objectType,
                        unsigned long long directoryTemplate, SCPkcs15PathObjectInfo** list, void** record);
    // The authId of the PIN protecting `list`, else of the user PIN.
    long protectingAuthId(SCPkcs15PathObjectInfo* list, SCPkcs15ObjectAttribute& authId);
    long createValueObject(SCPkcs15ObjectAttributeList* attrs, void** handle, std::uint32_t flags, bool certificate);
    // Writes the directory file after a key file was written; on failure
    // the key file goes again.
    long commitKeyImport(SCPkcs15PrivateKeyList* list, void* record, SCPkcs15PathObjectInfo* key);
    // Takes a failed import's record out; a directory file lost while it
    // was resized is written again without it.
    long rollbackKeyImport(SCPkcs15PrivateKeyList* list, void* record, long result);

    // Writes both directory files after a generation.
    long commitGeneration(SCPkcs15PrivateKeyList* prvList, void* prvRecord, SCPkcs15PublicKeyList* pubList,
                          void* pubRecord, bool& privateWritten);
    // Removes a failed generation's key files (those given) and takes its
    // records out; a directory file lost while committing is written again
    // without them.
    long rollbackGeneration(SCPkcs15PathObjectInfo* prvFile, SCPkcs15PathObjectInfo* pubFile,
                            SCPkcs15PrivateKeyList* prvList, void* prvRecord, SCPkcs15PublicKeyList* pubList,
                            void* pubRecord, long result, bool committing, bool privateWritten);
};

#endif
