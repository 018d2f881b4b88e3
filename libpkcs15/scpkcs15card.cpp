#include "scpkcs15card.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card_globalplatform.h"

namespace {

// Answers of a selection by identifier that mean: no (further) application.
bool noFurtherApplication(long r)
{
    return r == static_cast<long>(0xE000000000016A86ull) || r == static_cast<long>(0xE000000000016B00ull) ||
           r == SC_E_UNSUPPORTED_FEATURE || r == SC_E_FILE_NOT_FOUND;
}

bool aidEquals(const ASNPkcs15DIRRecord& record, const unsigned char* aid, int len)
{
    return len > 0 && record.aid.getContentsLength() == len && std::memcmp(record.aid.getMemory(), aid, len) == 0;
}

}  // namespace

SCPkcs15Card::SCPkcs15Card(SCCard* card)
    : TypedPointerList<SCPkcs15App>(true, 8), m_dir(card), m_pCard(card), m_flags(0), m_lastResult(0)
{
}

SCPkcs15Card::~SCPkcs15Card()
{
    // Applications point at their records: they go first.
    Clean();
    m_dir.CleanAll();
}

void SCPkcs15Card::SetCard(SCCard* card)
{
    m_pCard = card;
    m_dir.SetCard(card);
}

SCPkcs15App* SCPkcs15Card::GetProfile(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    __ListPosition* p = FindIndex(index);
    return p == nullptr ? nullptr : GetAt(p);
}

int SCPkcs15Card::GetProfileIndex(const SCPkcs15App* app) const
{
    int i = 0;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr; ++i)
        if (GetNext(p) == app)
            return i;
    return -1;
}

bool SCPkcs15Card::addApplication(ASNPkcs15DIRRecord* record)
{
    SCPkcs15App* app = new (std::nothrow) SCPkcs15App(nullptr, nullptr);
    if (app == nullptr)
        return false;
    if (AddTail(app) == nullptr) {
        delete app;
        return false;
    }
    app->SetCard(m_pCard);
    app->SetOwningCard(this);
    app->SetDirRecord(record);
    app->SetOptionFlags(((m_flags & FLAG_OPTION_1) ? 0x8000u : 0u) | ((m_flags & FLAG_OPTION_2) ? 0x4000u : 0u),
                        0xC000u);
    return true;
}

void SCPkcs15Card::removeApplication(SCPkcs15App* app)
{
    if (__ListPosition* p = Find(app))
        RemoveAt(p);
    if (m_dir.GetPkcs15App() == app)
        m_dir.SetPkcs15AppPointer(IsEmpty() ? nullptr : GetAt(GetHeadPosition()));
    delete app;
}

long SCPkcs15Card::ReadProfileList()
{
    if (m_pCard == nullptr)
        return m_lastResult = SC_E_BAD_USAGE;
    m_flags &= ~(FLAG_2000 | FLAG_LIST_COMPLETE);
    m_flags |= FLAG_LIST_TRIED;
    Clean();
    m_dir.CleanAll();
    // The list is built from what the card holds now.
    m_dir.ClearReadStatus();
    int model = 0;
    const long cardType = m_pCard->GetCardType(&model);
    long r = m_dir.ReadFromFile(false);
    if ((r == SC_E_FILE_NOT_FOUND || r == static_cast<long>(0xE000000000016A86ull)) && cardType == 4) {
        // A card of this type without EF.DIR is usable only once personalised.
        if (m_pCard->GetCardLifeStatus() != 3)
            return m_lastResult = SC_E_CARD_UNSUPPORTED;
        if (r != SC_E_FILE_NOT_FOUND)
            return m_lastResult = r;
    } else if (r < 0 && r != SC_E_FILE_NOT_FOUND) {
        return m_lastResult = r;
    }
    if (r >= 0 && !m_dir.Records().IsEmpty()) {
        for (__ListPosition* p = m_dir.Records().GetHeadPosition(); p != nullptr;) {
            ASNPkcs15DIRRecord* record = TypedPointerList<ASNPkcs15DIRRecord>::GetNext(p);
            if (!addApplication(record))
                return m_lastResult = SC_E_NO_MEMORY;
        }
        m_flags |= FLAG_LIST_COMPLETE;
        return m_lastResult = 0;
    }
    return m_lastResult = searchByIdentifier(static_cast<int>(cardType));
}

long SCPkcs15Card::searchByIdentifier(int)
{
    long result = 0;
    bool found = false;
    bool skipSigG = false;
    {
        SCTransactionGuard guard(*m_pCard, true);
        const bool mfSelected = m_pCard->ChangeDirToRoot(nullptr) >= 0;
        SCFileHeader* header = nullptr;
        long r = m_pCard->ChangeDirByName(asnPkcs15AppName, static_cast<unsigned short>(asnPkcs15AppNameLength), 0x00,
                                          &header);
        if (r < 0) {
            if (!noFurtherApplication(r)) {
                result = r;
                skipSigG = true;
            }
        } else {
            std::vector<int> seen;
            for (int n = 0; n < kMaxSearchedApps; ++n) {
                const bool withFid = header != nullptr && mfSelected;
                const int fid = withFid ? header->GetFid() : -1;
                SCFileHeader::Destroy(header);
                header = nullptr;
                if (withFid) {
                    bool again = false;
                    for (int s : seen)
                        again = again || s == fid;
                    // The same DF again: the card has no further application.
                    if (again)
                        break;
                    try {
                        seen.push_back(fid);
                    } catch (const std::bad_alloc&) {
                        break;
                    }
                }
                std::unique_ptr<ASNPkcs15DIRRecord> record(new (std::nothrow) ASNPkcs15DIRRecord(0x61));
                const unsigned short path[2] = {0x3F00, static_cast<unsigned short>(fid)};
                int built = 0;
                if (record) {
                    try {
                        built = record->build(withFid ? path : nullptr, withFid ? 2 : 0, nullptr);
                    } catch (const std::bad_alloc&) {
                        built = 0;
                    }
                }
                // Out of memory: the applications found so far stand.
                if (built != 1 || !m_dir.AddRecord(record.get())) {
                    skipSigG = true;
                    break;
                }
                ASNPkcs15DIRRecord* kept = record.release();
                if (!addApplication(kept)) {
                    m_dir.DeleteRecord(kept);
                    skipSigG = true;
                    break;
                }
                found = true;
                r = m_pCard->ChangeDirByName(asnPkcs15AppName, static_cast<unsigned short>(asnPkcs15AppNameLength),
                                             0x02, &header);
                if (r < 0) {
                    skipSigG = !noFurtherApplication(r);
                    break;
                }
            }
            SCFileHeader::Destroy(header);
        }
        if (!skipSigG) {
            r = m_pCard->ChangeDirByName(asnSigGAppName, static_cast<unsigned short>(asnSigGAppNameLength), 0x00,
                                         nullptr);
            if (r >= 0) {
                if (!m_dir.BuildSigG(nullptr))
                    return SC_E_NO_MEMORY;
            } else if (!found) {
                // Neither application on the card.
                result = SC_E_PKCS15_NO_PROFILES;
            }
        }
    }
    if (SCCard_GlobalPlatform* gp = dynamic_cast<SCCard_GlobalPlatform*>(m_pCard))
        gp->SelectRecognizedApplet(nullptr);
    if (found) {
        m_flags |= FLAG_LIST_COMPLETE;
        return 0;
    }
    if (result == 0) {
        m_flags |= FLAG_LIST_COMPLETE;
        return SC_E_PKCS15_NO_PROFILES;
    }
    return result;
}

bool SCPkcs15Card::IsAidUsedOnCard(const SCPkcs15CardDir& dir, const unsigned char* aid, int len,
                                   const ASNPkcs15DIRRecord* except)
{
    if (aid == nullptr || len <= 0)
        return false;
    for (__ListPosition* p = dir.Records().GetHeadPosition(); p != nullptr;) {
        const ASNPkcs15DIRRecord* r = TypedPointerList<ASNPkcs15DIRRecord>::GetNext(p);
        if (r != except && aidEquals(*r, aid, len))
            return true;
    }
    return false;
}

int SCPkcs15Card::FindUnusedAidOnCard(unsigned char* out, const SCPkcs15CardDir& dir,
                                      const ASNPkcs15DIRRecord* except)
{
    if (dir.Records().IsEmpty() ||
        !IsAidUsedOnCard(dir, asnPkcs15AppName, static_cast<int>(asnPkcs15AppNameLength), except))
        return 0;
    std::memcpy(out, asnIso781615AppBaseName, asnIso781615AppBaseNameLength);
    const int base = static_cast<int>(asnIso781615AppBaseNameLength);
    std::memcpy(out + base, "KARVEN", 6);
    int len = base + 6;
    // Each record takes at most one name: the walk ends after count + 1 tries.
    const int limit = dir.Records().GetCount() + 2;
    for (int n = 2; IsAidUsedOnCard(dir, out, len, except) && n <= limit; ++n) {
        char text[kMaxAidLength];
        const int t = std::snprintf(text, sizeof text, "KARVEN%d", n);
        if (t <= 0 || base + t > kMaxAidLength)
            return 0;
        std::memcpy(out + base, text, static_cast<std::size_t>(t));
        len = base + t;
    }
    return len;
}

long SCPkcs15Card::CreateNewPkcs15DirEntry(ASNPkcs15DIRRecord** out, const char* label, const char* oid)
{
    if (out == nullptr)
        return SC_E_BAD_PARAMS;
    *out = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    int version = -1;
    const long cardType = m_pCard->GetCardType(&version);
    if (oid == nullptr || *oid == '\0') {
        oid = SCPkcs15App::GetOidByCardType(static_cast<int>(cardType), version);
        if (oid == nullptr)
            return SC_E_PKCS15_UNSUPPORTED_PROFILE;
    }
    long r = m_pCard->ChangeDirToRoot(nullptr);
    if (r < 0)
        return r;
    static const unsigned short kRoot = 0x3F00;
    r = m_pCard->FindUnusedFileIdentifier(&kRoot, 1, 0x5015);
    if (r < 0)
        return r;
    const unsigned short fid = static_cast<unsigned short>(r);
    unsigned char aid[kMaxAidLength];
    int aidLength = 0;
    if (cardType == 7)
        aidLength = FindUnusedAidOnCard(aid, m_dir, nullptr);
    const unsigned short path[2] = {0x3F00, fid};
    std::unique_ptr<ASNPkcs15DIRRecord> record(new (std::nothrow) ASNPkcs15DIRRecord(0x61));
    if (!record)
        return SC_E_NO_MEMORY;
    try {
        const int built = aidLength > 0
                              ? record->build(path, 2, label, aid, static_cast<unsigned int>(aidLength))
                              : record->build(path, 2, label);
        if (built != 1 || record->ddo.oid.build(oid) != 1)
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    record->ddo.wasOid = true;
    record->ddo.wasAid = false;
    record->wasDdo = true;
    if (!m_dir.AddRecord(record.get()))
        return SC_E_NO_MEMORY;
    *out = record.release();
    return 0;
}

long SCPkcs15Card::WriteCardDir()
{
    return m_dir.UpdateFile(nullptr, 0, nullptr);
}

long SCPkcs15Card::CreateNewDefaultPkcs15Profile(SCPkcs15App** out, SCSecurityObjectInfo& info, const char* label)
{
    if (out == nullptr)
        return SC_E_BAD_PARAMS;
    *out = nullptr;
    ASNPkcs15DIRRecord* record = nullptr;
    long r = CreateNewPkcs15DirEntry(&record, label, nullptr);
    if (r < 0)
        return r;
    SCPkcs15App* app = new (std::nothrow) SCPkcs15App(nullptr, nullptr);
    if (app == nullptr || AddTail(app) == nullptr) {
        delete app;
        m_dir.DeleteRecord(record);
        return SC_E_NO_MEMORY;
    }
    if (m_dir.GetPkcs15App() == nullptr)
        m_dir.SetPkcs15AppPointer(app);
    app->SetDirRecord(record);
    app->SetCard(m_pCard);
    app->SetOwningCard(this);
    app->SetOptionFlags(((m_flags & FLAG_OPTION_1) ? 0x8000u : 0u) | ((m_flags & FLAG_OPTION_2) ? 0x4000u : 0u),
                        0xC000u);
    r = app->CreateDefaultProfile(label, info);
    if (r < 0) {
        if (m_dir.GetPkcs15App() == app)
            m_dir.SetPkcs15AppPointer(nullptr);
        m_dir.DeleteRecord(record);
        __ListPosition* p = Find(app);
        if (p != nullptr)
            RemoveAt(p);
        delete app;
        return r;
    }
    const bool so = info.getSoPinRef() != SC_REF_NONE;
    const bool sysKey = info.getSysKeyRef() != SC_REF_NONE;
    const unsigned long long access = so ? (sysKey ? 0xBB01 : 0x0B01) : (sysKey ? 0xB001 : 0x0001);
    m_dir.SetCreationParams(SC_FLS_ACTIVATED, access, info);
    *out = app;
    return 0;
}

long SCPkcs15Card::WritePkcs15Profile(SCPkcs15App* app, const char* userPin, SCCard::PinInitParams* userParams,
                                      const char* soPin, SCCard::PinInitParams* soParams)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (app == nullptr)
        return SC_E_BAD_PARAMS;
    // EF.DIR names the application once its PINs are set up and its files
    // written: a set-up that fails half-way (a PIN blocked for its recovery,
    // a card pulled) leaves no listed application behind, and running the
    // set-up again completes it.
    const long r = app->WriteProfile(userPin, userParams, soPin, soParams);
    if (r != 0)
        return r;
    return WriteCardDir();
}

long SCPkcs15Card::WriteAllProfiles()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    long first = WriteCardDir();
    if (first > 0)
        first = 0;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const long r = GetNext(p)->WriteProfile(nullptr, nullptr, nullptr, nullptr);
        if (r != 0 && first == 0)
            first = r;
    }
    return first;
}

long SCPkcs15Card::SetCardSerialNumber(const unsigned char* serial, unsigned int len, bool write)
{
    long first = 0;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const long r = GetNext(p)->SetProfileSerialNumber(serial, len);
        if (r == SC_E_NO_MEMORY)
            return r;
        if (r < 0 && first == 0)
            first = r;
    }
    if (!write)
        return first;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const long r = GetNext(p)->WriteProfile(nullptr, nullptr, nullptr, nullptr);
        if (r == SC_E_NO_MEMORY)
            return r;
        if (r < 0 && first == 0)
            first = r;
    }
    return first;
}

long SCPkcs15Card::DeleteProfile(SCPkcs15App* app)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (app == nullptr)
        return SC_E_BAD_PARAMS;
    if ((m_dir.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED) == 0) {
        const long r = m_dir.ReadFromFile(false);
        if (r < 0 && r != SC_E_FILE_NOT_FOUND)
            return r;
    }
    if (Find(app) == nullptr)
        return app->DeleteProfile();
    long r = app->DeleteProfile();
    if (r < 0 && r != SC_E_FILE_NOT_FOUND)
        return r;
    m_dir.DeleteRecord(app->GetDirRecord());
    removeApplication(app);
    return WriteCardDir();
}

long SCPkcs15Card::DeleteAllProfiles()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if ((m_dir.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED) == 0) {
        const long r = m_dir.ReadFromFile(false);
        if (r < 0 && r != SC_E_FILE_NOT_FOUND)
            return r;
    }
    const int before = m_dir.Records().GetCount();
    long result = 0;
    while (!IsEmpty()) {
        SCPkcs15App* app = GetAt(GetHeadPosition());
        const long r = app->DeleteProfile();
        if (r != 0 && result == 0)
            result = r;
        if (r != 0 && r != SC_E_FILE_NOT_FOUND)
            break;
        m_dir.DeleteRecord(app->GetDirRecord());
        removeApplication(app);
    }
    if (m_dir.Records().GetCount() != before) {
        const long w = WriteCardDir();
        // With every deletion done, a failed EF.DIR update is the result.
        if (result == 0 && w < 0)
            result = w;
    }
    return result;
}

bool SCPkcs15Card::IsPathUsedOnCard(const unsigned short* absPath, unsigned short len, const SCPkcs15App* except,
                                    std::uint32_t lists, void* object)
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        SCPkcs15App* app = GetNext(p);
        if (app == except)
            continue;
        if ((app->GetFlags() & SCPkcs15App::FLAG_PROFILE_READ) == 0)
            app->ReadProfile(false);
        if (app->IsPathUsedInThisApp(absPath, len, lists, object))
            return true;
    }
    return false;
}

bool SCPkcs15Card::IsKeyReferenceUsedOnCard(unsigned char keyRef, const unsigned short* path, unsigned short len,
                                            const SCPkcs15App* except, std::uint32_t lists, void* object)
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        SCPkcs15App* app = GetNext(p);
        if (app == except)
            continue;
        if ((app->GetFlags() & SCPkcs15App::FLAG_PROFILE_READ) == 0)
            app->ReadProfile(false);
        if (app->IsKeyReferenceUsedInThisApp(keyRef, path, len, lists, object))
            return true;
    }
    return false;
}
