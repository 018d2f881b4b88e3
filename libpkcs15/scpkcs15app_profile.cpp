// The default profile of a new application: laid out in memory first (ODF,
// TokenInfo, directory files, PIN objects), then written to the card (the
// application DF and every DF on the way to a file, the SO and user PINs,
// every file).
#include <cstring>
#include <new>
#include <vector>

#include "ZirizException.h"

#include "scpkcs15app.h"

namespace {

const char* const kManufacturer = "Novari TRELK Sp. z o.o.";
const char* const kUserPinLabel = "PIN u\xC5\xBCytkownika";
const char* const kUserPukLabel = "Kod PUK u\xC5\xBCytkownika";
const char* const kSoPinLabel = "PIN administratora";

// Access templates of the profile's files.
constexpr unsigned long long kUserListTemplate = 0x88B1;
constexpr unsigned long long kSystemTemplateNoSo = 0xB001;
constexpr unsigned long long kSystemTemplateSo = 0xBB01;
constexpr unsigned long long kAppDfTemplate = 0x80000021;
constexpr unsigned long long kSysDfTemplate = 0x80000021;
constexpr unsigned long long kUserDfTemplate = 0x80000025;
constexpr int kDfSize = 0x7F;

// Card information: the directory layout bit of the flag word.
constexpr unsigned int kFlatLayout = 0x10000;

constexpr std::uint32_t kCreateOnly = 0x10000;
constexpr std::uint32_t kNoValue = 0x0020;
constexpr int kCardTypeClassIC = 4;
constexpr int kCardTypeIas = 7;

// The most DF levels the writer keeps track of.
constexpr size_t kKnownDirs = 40;

unsigned int flagWordOf(const SCCardInfo_t& info)
{
    return static_cast<unsigned int>(info.capabilities[8]) | (static_cast<unsigned int>(info.capabilities[9]) << 8) |
           (static_cast<unsigned int>(info.capabilities[10]) << 16) |
           (static_cast<unsigned int>(info.capabilities[11]) << 24);
}

struct ListRow {
    unsigned char kind;
    unsigned short id;
};
// ODF order of the profile's directory files.
constexpr ListRow kListRows[] = {{0xA8, 0x5200}, {0xA0, 0x5300}, {0xA1, 0x5400}, {0xA4, 0x5600}, {0xA7, 0x5700}};

// Directory lists in the order WriteProfile writes them (ODF kind - 0xA0).
constexpr int kWriteOrder[] = {8, 0, 1, 2, 4, 5, 6, 7};

bool initAccepted(long r, const SCCard::PinInitParams& params)
{
    if (r == 0)
        return true;
    return (r == SC_E_PIN_ALREADY_INITIALIZED || r == SC_E_ACCESS_DENIED) &&
           (static_cast<std::uint32_t>(params.pinFlags) & kCreateOnly) == 0;
}

}  // namespace

long SCPkcs15App::CreateDefaultProfile(const char* label, SCSecurityObjectInfo& securityInfo)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    try {
        m_securityInfo = securityInfo;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    const bool haveSo = m_securityInfo.getSoPinRef() != SC_REF_NONE;
    const unsigned long long systemTemplate = haveSo ? kSystemTemplateSo : kSystemTemplateNoSo;

    SCPath appPath;
    long r = GetApplicationPath(appPath);
    if (r < 0)
        return r;
    if (!m_tokenInfo.SetCurrentPath(appPath) || !m_odf.SetCurrentPath(appPath) ||
        !m_tokenInfo.SetPath(static_cast<unsigned short>(0x5032), 0, 0) ||
        !m_odf.SetPath(static_cast<unsigned short>(0x5031), 0, 0))
        return SC_E_NO_MEMORY;

    unsigned char serial[128];
    long serialLength = m_pCard->GetCardSerialNumber(serial, sizeof serial);
    if (serialLength < 0 || serialLength > static_cast<long>(sizeof serial))
        serialLength = 0;
    try {
        // A card without a serial number gets an empty one: a version-0
        // TokenInfo without the element is not read back as a profile.
        if (!m_tokenInfo.Record().build(kManufacturer, 0, label, serial, static_cast<unsigned long>(serialLength),
                                        nullptr, nullptr))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }

    const unsigned short pathlen = appPath.GetLength();
    ZIRIZ_ASSERT(pathlen < 39);
    const unsigned short n = pathlen;
    unsigned short path[40];
    std::memcpy(path, appPath.GetIds(), n * sizeof(unsigned short));
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    m_pCard->GetCardInfo(&info);
    const bool flat = (flagWordOf(info) & kFlatLayout) != 0;
    const bool classicCase = info.cardType == kCardTypeClassIC && !flat && !haveSo;

    clearLists();
    m_odf.ClearObjects();
    for (const ListRow& row : kListRows) {
        const bool auth = row.kind == 0xA8;
        unsigned short count = n;
        if ((!auth && !flat) || (auth && classicCase))
            path[count++] = 0x5000;
        path[count++] = row.id;
        if (m_odf.AddNewTail(row.kind, path, count) == nullptr)
            return SC_E_NO_MEMORY;
        if (!auth && flat)
            continue;
        SCPkcs15PathObjectInfo* file = NewDirectoryFileOfKind(row.kind, m_pCard);
        if (file == nullptr)
            return SC_E_NO_MEMORY;
        TypedPointerList<SCPkcs15PathObjectInfo>* list = GetDirectoryList(row.kind);
        if (list->AddTail(file) == nullptr) {
            delete file;
            return SC_E_NO_MEMORY;
        }
        file->SetPkcs15AppPointer(this);
        file->SetCreationParams(SC_FLS_ACTIVATED, auth && !classicCase ? systemTemplate : kUserListTemplate,
                                m_securityInfo);
        if (!file->SetCurrentPath(appPath) || !file->SetPath(path, count, 0, 0))
            return SC_E_NO_MEMORY;
        file->SetStateFlags(file->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED |
                            SCPkcs15PathObjectInfo::STATE_IN_STEP);
    }
    const std::uint32_t fresh = SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED | SCPkcs15PathObjectInfo::STATE_IN_STEP |
                                SCPkcs15PathObjectInfo::STATE_CHANGED;
    m_odf.SetCreationParams(SC_FLS_ACTIVATED, systemTemplate, m_securityInfo);
    m_tokenInfo.SetCreationParams(SC_FLS_ACTIVATED, systemTemplate, m_securityInfo);
    m_odf.SetStateFlags(m_odf.GetStateFlags() | fresh);
    m_tokenInfo.SetStateFlags(m_tokenInfo.GetStateFlags() | fresh);

    SCPkcs15AuthObjectList* pins = m_lists[8].IsEmpty() ? nullptr
                                                        : dynamic_cast<SCPkcs15AuthObjectList*>(
                                                              m_lists[8].GetAt(m_lists[8].GetHeadPosition()));
    if (pins == nullptr)
        return SC_E_NO_MEMORY;
    const unsigned char userRef = m_securityInfo.getUserPinRef();
    const unsigned char pukRef = m_securityInfo.getUserPukRef();
    const unsigned char soRef = m_securityInfo.getSoPinRef();
    const bool classicPuk = info.cardType == kCardTypeClassIC && pukRef != SC_REF_NONE;
    const unsigned char userGuard = haveSo ? 2 : (classicPuk ? 0x0E : 0);
    static const unsigned short kMasterFile[1] = {SC_FILE_ID_MASTER_FILE};
    auto pinPath = [&](unsigned char ref, const unsigned short*& ids, unsigned short& len) {
        if (ref >= 0x80) {
            ids = appPath.GetIds();
            len = n;
        } else {
            ids = kMasterFile;
            len = 1;
        }
    };
    const unsigned short* ids = nullptr;
    unsigned short len = 0;
    SCPkcs15AuthObject* created = nullptr;
    pinPath(userRef, ids, len);
    r = CreatePinObject(kUserPinLabel, userRef, 1, userGuard, 0, 0, &created, ids, len, pins);
    if (r < 0)
        return r;
    if (classicPuk) {
        r = CreatePinObject(kUserPukLabel, pukRef, userGuard, 0, 0, 0x2200, &created, ids, len, pins);
        if (r < 0)
            return r;
    }
    if (haveSo) {
        pinPath(soRef, ids, len);
        r = CreatePinObject(kSoPinLabel, soRef, 2, 0, 0, 0x1000, &created, ids, len, pins);
        if (r < 0)
            return r;
    }
    SaveSecurityInfoToTokenInfo(m_tokenInfo.Record(), m_securityInfo);
    // Our own profile, token flags 0 (not read-only): objects may be made.
    m_flags |= FLAG_WRITABLE;
    return 0;
}

long SCPkcs15App::WriteProfile(const char* userPin, SCCard::PinInitParams* userParams, const char* soPin,
                               SCCard::PinInitParams* soParams)
{
    if (m_pCard == nullptr || m_pDirRecord == nullptr)
        return SC_E_BAD_USAGE;
    SCPath appPath;
    long r = GetApplicationPath(appPath);
    if (r < 0)
        return r;
    // The path comes from a card's EF.DIR: a deeper one than the writer
    // tracks is refused as data, before the card is touched.
    if (appPath.GetLength() > kKnownDirs)
        return SC_E_INVALID_DATA_FORMAT;
    SCTransactionGuard transaction(*m_pCard, true);
    int model = 0;
    const long cardType = m_pCard->GetCardType(&model);
    SCPath directory;

    // The application DF.
    const unsigned short n = appPath.GetLength();
    r = m_pCard->ChangeDirByPath(appPath.GetIds(), n, nullptr);
    if (r == SC_E_FILE_NOT_FOUND) {
        if (n > 1) {
            r = m_pCard->ChangeDirByPath(appPath.GetIds(), static_cast<unsigned short>(n - 1), nullptr);
            if (r < 0)
                return r;
        }
        const unsigned char* aid = reinterpret_cast<const unsigned char*>(m_pDirRecord->aid.getMemory());
        const unsigned short aidLength = static_cast<unsigned short>(m_pDirRecord->aid.getContentsLength());
        r = m_pCard->CreateDir(kDfSize, appPath.GetIds()[n - 1], aid, aidLength, SC_FLS_DEFAULT, kAppDfTemplate,
                               m_securityInfo, nullptr);
    }
    if (r < 0)
        return r;
    std::vector<unsigned short> known(appPath.GetIds(), appPath.GetIds() + n);

    // The life status decides, on IAS-ECC, whether a set-up PIN is verified.
    bool lifeRead = false;
    long life = 0;
    auto verifyAllowed = [&]() {
        if (cardType != kCardTypeIas)
            return true;
        if (!lifeRead) {
            life = m_pCard->GetCardLifeStatus();
            lifeRead = true;
        }
        return life == 3 || life < 0;
    };

    if (m_securityInfo.getSoPinRef() != SC_REF_NONE && soPin != nullptr && soParams != nullptr) {
        SCPkcs15AuthObject* so = nullptr;
        r = FindAuthObject(1, &so);
        if (r < 0)
            return r;
        r = InitPin(so, nullptr, soPin, *soParams, &directory);
        if (initAccepted(r, *soParams) && verifyAllowed())
            r = VerifyPin(so, soPin, true, &directory);
        if (r != 0) {
            SCCard::writeLogData(nullptr, "Inicjalizacja PINu SO: b\xC5\x82\xC4\x85" "d inicjalizacji: %08x\n",
                                 static_cast<unsigned int>(r));
            return r;
        }
    }
    if (userPin != nullptr && userParams != nullptr) {
        SCPkcs15AuthObject* user = nullptr;
        r = FindAuthObject(0, &user);
        if (r < 0)
            return r;
        r = InitPin(user, nullptr, userPin, *userParams, &directory);
        const bool noValue =
            *userPin == '\0' || (static_cast<std::uint32_t>(userParams->pinFlags) & kNoValue) != 0;
        if (!(r == 0 && noValue) && initAccepted(r, *userParams) && verifyAllowed())
            r = VerifyPin(user, userPin, true, &directory);
        if (r != 0) {
            SCCard::writeLogData(nullptr, "Inicjalizacja PINu: b\xC5\x82\xC4\x85" "d inicjalizacji: %08x\n",
                                 static_cast<unsigned int>(r));
            return r;
        }
    }

    // Files: ODF, TokenInfo, then every directory file.
    std::vector<SCPkcs15PathObjectInfo*> files;
    try {
        files.push_back(&m_odf);
        files.push_back(&m_tokenInfo);
        for (int i : kWriteOrder)
            for (__ListPosition* p = m_lists[i].GetHeadPosition(); p != nullptr;)
                files.push_back(TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p));
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    long first = 0;
    for (SCPkcs15PathObjectInfo* file : files) {
        const bool userDir = !IsSystemDirectoryFile(file, nullptr, nullptr);
        const char* dfName = userDir ? "USER DIR" : "SYS DIR";
        const unsigned long long dfTemplate = userDir ? kUserDfTemplate : kSysDfTemplate;
        SCPath abs;
        if (!file->GetAbsolutePath(abs)) {
            transaction.EndTransaction();
            return SC_E_NO_MEMORY;
        }
        const unsigned short count = abs.GetLength();
        const unsigned short* ids = abs.GetIds();
        // A file directly in the master file (from a card's ODF) has no DF
        // to create: it fails as data.
        long fileResult = count > 1 ? 0 : SC_E_INVALID_DATA_FORMAT;
        // A known DF counts only below known DFs: a path that left the
        // known ones at some position does not meet them again further down.
        bool onKnown = true;
        for (unsigned short i = 0; i + 1 < count && fileResult >= 0; ++i) {
            onKnown = onKnown && i < kKnownDirs && i < known.size() && known[i] == ids[i];
            if (onKnown)
                continue;
            long s = m_pCard->ChangeDirByPath(ids, static_cast<unsigned short>(i + 1), nullptr);
            if (s == SC_E_FILE_NOT_FOUND) {
                // The new DF goes into its parent, which is selected first:
                // the current DF after a failed selection is not known.
                s = i > 0 ? m_pCard->ChangeDirByPath(ids, i, nullptr) : 0;
                if (s >= 0)
                    s = m_pCard->CreateDir(kDfSize, ids[i], reinterpret_cast<const unsigned char*>(dfName),
                                           static_cast<unsigned short>(std::strlen(dfName)), SC_FLS_DEFAULT,
                                           dfTemplate, m_securityInfo, nullptr);
                if (s >= 0 && i < kKnownDirs) {
                    known.resize(i);
                    known.push_back(ids[i]);
                }
            }
            if (s < 0)
                fileResult = s;
        }
        if (fileResult >= 0) {
            fileResult = file->UpdateFile(nullptr, 0, nullptr);
            if (fileResult >= 0)
                fileResult = file->UpdateAllConnectedObjects();
            if (fileResult == SC_E_PKCS15_PIN_UNKNOWN || fileResult == SC_E_PKCS15_NOT_LOGGED_IN ||
                fileResult == SC_E_ACCESS_DENIED) {
                PointerList* objects = file->GetObjectList();
                if (userDir && objects != nullptr && objects->IsEmpty())
                    fileResult = 0;
            }
        }
        if (fileResult == SC_E_NO_MEMORY) {
            transaction.EndTransaction();
            return fileResult;
        }
        // A DF that could not be selected or created fails its file; the
        // other files are still written.
        if (fileResult < 0 && first == 0)
            first = fileResult;
    }
    return first;
}
