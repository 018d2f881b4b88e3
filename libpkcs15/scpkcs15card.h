// The PKCS#15 view of one card: its applications in EF.DIR order (or, on a
// card without a usable EF.DIR, as found by selecting the PKCS#15 and SigG
// identifiers), new application entries with identifiers unique on the card,
// and writing and deleting applications.
#ifndef LIBPKCS15_SCPKCS15CARD_H
#define LIBPKCS15_SCPKCS15CARD_H

#include <cstdint>

#include "PtrList.h"

#include "scpkcs15app.h"
#include "scpkcs15carddir.h"

class SCPkcs15Card : public TypedPointerList<SCPkcs15App> {
public:
    enum Flags : std::uint32_t {
        FLAG_OPTION_1 = 0x0001,
        FLAG_OPTION_2 = 0x0002,
        FLAG_2000 = 0x2000,
        FLAG_LIST_TRIED = 0x4000,
        FLAG_LIST_COMPLETE = 0x8000,
    };
    // Room FindUnusedAidOnCard needs.
    static constexpr int kMaxAidLength = 21;
    // The most applications a search by identifier lists: a card answering
    // every "next occurrence" would otherwise be asked forever.
    static constexpr int kMaxSearchedApps = 16;

    explicit SCPkcs15Card(SCCard* card);
    ~SCPkcs15Card() override;
    SCPkcs15Card(const SCPkcs15Card&) = delete;
    SCPkcs15Card& operator=(const SCPkcs15Card&) = delete;

    void SetCard(SCCard* card);
    SCCard* GetCard() const { return m_pCard; }
    std::uint32_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint32_t f) { m_flags = f; }
    long GetLastResult() const { return m_lastResult; }
    SCPkcs15CardDir& GetCardDir() { return m_dir; }

    long ReadProfileList();
    int GetProfileCount() const { return GetCount(); }
    SCPkcs15App* GetProfile(int index) const;
    int GetProfileIndex(const SCPkcs15App* app) const;

    static bool IsAidUsedOnCard(const SCPkcs15CardDir& dir, const unsigned char* aid, int len,
                                const ASNPkcs15DIRRecord* except);
    // Length of a free identifier written to `out` (kMaxAidLength bytes), or
    // 0 when the PKCS#15 identifier itself is free.
    static int FindUnusedAidOnCard(unsigned char* out, const SCPkcs15CardDir& dir, const ASNPkcs15DIRRecord* except);
    long CreateNewPkcs15DirEntry(ASNPkcs15DIRRecord** out, const char* label, const char* oid);

    long WriteCardDir();
    // A new EF.DIR entry and an application holding the default profile,
    // in memory; `*out` receives the application (owned by this list).
    long CreateNewDefaultPkcs15Profile(SCPkcs15App** out, SCSecurityObjectInfo& info, const char* label);
    // EF.DIR, then the application's profile with its PINs.
    long WritePkcs15Profile(SCPkcs15App* app, const char* userPin, SCCard::PinInitParams* userParams,
                            const char* soPin, SCCard::PinInitParams* soParams);
    // EF.DIR, then every application's files; the first failure is the
    // result, the others are still written.
    long WriteAllProfiles();
    long SetCardSerialNumber(const unsigned char* serial, unsigned int len, bool write);
    long DeleteProfile(SCPkcs15App* app);
    long DeleteAllProfiles();

    bool IsPathUsedOnCard(const unsigned short* absPath, unsigned short len, const SCPkcs15App* except,
                          std::uint32_t lists, void* object);

    // Whether an application other than `except` holds the key reference
    // in the key file or directory at `path`, by the objects of its lists.
    bool IsKeyReferenceUsedOnCard(unsigned char keyRef, const unsigned short* path, unsigned short len,
                                  const SCPkcs15App* except, std::uint32_t lists, void* object);

private:
    long searchByIdentifier(int cardType);
    bool addApplication(ASNPkcs15DIRRecord* record);
    void removeApplication(SCPkcs15App* app);

    SCPkcs15CardDir m_dir;
    SCCard* m_pCard;
    std::uint32_t m_flags;
    long m_lastResult;
};

#endif
