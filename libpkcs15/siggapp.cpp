// The SigG application of SetCOS 4.4.1 cards.
#include "siggapp.h"

#include <cstring>
#include <memory>

#include "libsmartcard/bertlv.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_fileheader_setcos441.h"

namespace {

const unsigned char kSiggAid[6] = {0xD2, 0x76, 0x00, 0x00, 0x66, 0x01};
const unsigned short kSiggPath[2] = {0x3F00, 0xDF01};
const unsigned short kGdoPath[2] = {0x3F00, 0x2F02};
const unsigned short kKeyPath[3] = {0x3F00, 0xDF01, 0xEFD5};
const unsigned short kCertPath[3] = {0x3F00, 0xDF01, 0xC000};
const unsigned short kRootCaPath[3] = {0x3F00, 0xDF01, 0xB000};

constexpr unsigned int kBit31 = 0x80000000u;
constexpr unsigned int kBit30 = 0x40000000u;
constexpr unsigned int kBit27 = 0x08000000u;
// The card's answer that the file to be created exists (status 6A89), as the
// drivers pass it on or name it.
bool alreadyExists(long r)
{
    return r == sc_detail::code(0xE000000000016A89ULL) || r == SC_E_ALREADY_EXISTS;
}

const unsigned short* staticPath(const unsigned short* path, unsigned short n, unsigned short* count)
{
    if (count != nullptr)
        *count = n;
    return path;
}

struct HeaderDeleter {
    void operator()(SCFileHeader* h) const { SCFileHeader::Destroy(h); }
};
using HeaderPtr = std::unique_ptr<SCFileHeader_SetCOS441, HeaderDeleter>;

// Writes the header and sends it to the card.
long writeAndCreate(SCCard* card, const SCFileHeader& header)
{
    unsigned char buffer[256];
    long n = header.Write(buffer, sizeof buffer);
    if (n < 0)
        return n;
    return card->CreateFile(buffer, static_cast<unsigned short>(n));
}

// Maps flag bit `from` of `flags` to bit `to`.
unsigned int moveBit(unsigned int flags, int from, int to)
{
    return (flags >> from & 1u) << to;
}

}  // namespace

const unsigned char SiggApp::kExponent3[1] = {0x03};
const unsigned char SiggApp::kExponent65537[3] = {0x01, 0x00, 0x01};

SiggApp::~SiggApp()
{
    SCFileHeader::Destroy(m_dirHeader);
}

long SiggApp::Usable() const
{
    if (m_card == nullptr)
        return SC_E_BAD_USAGE;
    return IsCardSetCOS441() ? SC_OK : SC_E_CARD_UNSUPPORTED;
}

bool SiggApp::IsCardSetCOS441() const
{
    if (m_card == nullptr)
        return false;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    return m_card->GetCardInfo(&info) == SC_OK && info.cardType == 1;
}

long SiggApp::ChangeDirToSigg()
{
    SCFileHeader::Destroy(m_dirHeader);
    m_dirHeader = nullptr;
    if (m_card == nullptr)
        return SC_E_BAD_USAGE;
    return m_card->ChangeDirByPath(kSiggPath, 2, &m_dirHeader);
}

const unsigned short* SiggApp::GetSigGAppPath(unsigned short* count) { return staticPath(kSiggPath, 2, count); }
const unsigned short* SiggApp::GetGDOFilePath(unsigned short* count) { return staticPath(kGdoPath, 2, count); }
const unsigned short* SiggApp::GetUserRsaPrivateKeyFilePath(unsigned short* count)
{
    return staticPath(kKeyPath, 3, count);
}
const unsigned short* SiggApp::GetUserCertificateFilePath(unsigned short* count)
{
    return staticPath(kCertPath, 3, count);
}
const unsigned short* SiggApp::GetRootCaRsaPublicKeyFilePath(unsigned short* count)
{
    return staticPath(kRootCaPath, 3, count);
}

long SiggApp::GenerateUserRsaPrivateKey(int keyBits, const unsigned char* exponent, int exponentBits)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    if (exponent == kExponent3) {
        exponentBits = 2;
    } else if (exponent == nullptr || exponent == kExponent65537 || exponentBits == 0) {
        exponent = kExponent65537;
        exponentBits = 17;
    }
    return m_card->RsaGeneratePublicKeyPair(keyBits, 0xEFD5, 0, 0xFF, 0xFF, exponentBits, exponent, nullptr,
                                            nullptr);
}

long SiggApp::InitializeSignPin(const char* pin, int pinTries, const char* unblockCode, int unblockTries,
                                int unblockLimit)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    SCCard::PinInitParams p;
    p.pinTryLimit = pinTries;
    p.pukValue = unblockCode;
    p.pukValueLength = -1;
    p.pukTryLimit = unblockTries;
    p.pukUsageLimit = unblockLimit;
    p.pinUsageLimit = 1;
    p.pinFlags = 0x10000;
    return m_card->InitializePin(0x81, p, pin, -1, nullptr);
}

long SiggApp::VerifySignPin(const char* pin)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    if (pin == nullptr)
        return SC_E_BAD_PARAMS;  // a null value would only ask for the status
    return m_card->VerifyPin(0x81, pin, -1);
}

long SiggApp::GetSignPinStatus()
{
    long r = Usable();
    return r != SC_OK ? r : m_card->VerifyPin(0x81, nullptr, -1);
}

long SiggApp::ActivateFile(unsigned short fid)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    SCTransactionGuard guard(*m_card, true);
    r = m_card->SelectFileById(fid, nullptr);
    return r != SC_OK ? r : m_card->Activate();
}

long SiggApp::ActivateCurrentFile()
{
    long r = Usable();
    return r != SC_OK ? r : m_card->Activate();
}

long SiggApp::UpdateBinaryFile(unsigned short fid, unsigned char* data, unsigned int length)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    if (length > 0xFFFF || (data == nullptr && length != 0))
        return SC_E_BAD_PARAMS;
    SCTransactionGuard guard(*m_card, true);
    r = m_card->SelectFileById(fid, nullptr);
    return r != SC_OK ? r : m_card->WriteBinaryFile(data, static_cast<unsigned short>(length));
}

long SiggApp::UpdateGDOFile(const char* holderName)
{
    if (m_card == nullptr)
        return SC_E_BAD_USAGE;
    SCTransactionGuard guard(*m_card, true);
    unsigned char serial[57];
    long r = m_card->GetCardSerialNumber(serial, sizeof serial);
    if (r < 0)
        return r;
    unsigned char content[7 + 57] = {0x5A, 0x05, 0xD6, 0x16, 0x00, 0x00, 0x07};
    unsigned int length = 7;
    if (holderName != nullptr) {
        const size_t n = std::strlen(holderName);
        const size_t need = asnBerTlvWriteObject(0x5F20, reinterpret_cast<const unsigned char*>(holderName), n, nullptr, 0);
        if (need == 0 || need > 57)
            return SC_E_TOO_MUCH_DATA;
        length += static_cast<unsigned int>(asnBerTlvWriteObject(
            0x5F20, reinterpret_cast<const unsigned char*>(holderName), n, content + 7, 57));
    }
    r = m_card->SelectFileById(0x2F02, nullptr);
    return r != SC_OK ? r : m_card->WriteBinaryFile(content, static_cast<unsigned short>(length));
}

long SiggApp::EraseBinaryFile(unsigned short fid)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    SCTransactionGuard guard(*m_card, true);
    r = m_card->SelectFileById(fid, nullptr);
    return r != SC_OK ? r : m_card->EraseBinaryFile();
}

long SiggApp::CreateProfile(unsigned int flags, int pinKind)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    SCTransactionGuard guard(*m_card, true);
    r = m_card->ChangeDirToRoot(nullptr);
    if (r != SC_OK)
        return r;
    r = CreateGDOFile(flags);
    if (r == SC_OK) {
        r = UpdateGDOFile(nullptr);
        if (r != SC_OK)
            return r;
    } else if (!alreadyExists(r)) {
        return r;
    }
    r = CreateSiggDir(flags, pinKind);
    if (r != SC_OK)
        return r;
    r = CreateUserRsaPrivateKeyFile(flags);
    if (r != SC_OK)
        return r;
    r = CreateUserCertificateFile(flags, 2048, pinKind);
    if (r != SC_OK)
        return r;
    return CreateRootCaRsaPublicKeyFile(flags, 512);
}

long SiggApp::CreateSiggDir(unsigned int flags, int pinKind)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    if ((flags & kBit30) && !(flags & 2u))
        flags &= ~kBit30;
    int pins = 1;
    if (pinKind == 0x82)
        pins = 2;
    else if ((pinKind & 0x80) && pinKind != 0x81)
        return SC_E_BAD_PARAMS;
    const unsigned char extra = (flags & kBit27) ? 0 : 1;

    SCTransactionGuard guard(*m_card, true);
    r = m_card->ChangeDirToRoot(nullptr);
    if (r != SC_OK)
        return r;

    unsigned char pinDefs[8];
    unsigned short n = 0;
    pinDefs[n++] = 0xC1;
    pinDefs[n++] = static_cast<unsigned char>(pins);
    pinDefs[n++] = 0x81;
    if (pins == 2)
        pinDefs[n++] = 0x82;
    pinDefs[n++] = 0xC2;
    pinDefs[n++] = extra;
    if (extra)
        pinDefs[n++] = pins == 2 ? 0x82 : 0x81;

    HeaderPtr dir(SCFileHeader_SetCOS441::CreateNew(false));
    if (!dir || !dir->SetLifeStatus((flags & kBit31) ? SC_FLS_CREATION : SC_FLS_INITIALISATION) ||
        !dir->SetAid(kSiggAid, sizeof kSiggAid) || !dir->SetType(1) || !dir->SetFid(0xDF01) ||
        !dir->SetDirCapacity(22) || !dir->SetPinDefinitions(pinDefs, n))
        return SC_E_NO_MEMORY;

    unsigned char rules[16];
    unsigned short rn = 0;
    if (!(flags & (kBit31 | kBit30))) {
        rules[rn++] = 0x62;
        rules[rn++] = 0x57;
        rules[rn++] = 0x21;
    }
    const bool b0 = flags & 1u, b1 = flags & 2u, some = flags & 0x70u;
    int h = -1;
    if (b0)
        h = some ? (b1 ? 0x43 : 0x41) : (b1 ? 0x42 : 0x40);
    else if (some)
        h = b1 ? 0x03 : 0x01;
    else if (b1)
        h = 0x02;
    if (h >= 0) {
        rules[rn++] = 0x22;
        rules[rn++] = static_cast<unsigned char>(h);
        rules[rn++] = 0x21;
        if (h != 0x40 && pinKind != 0 && (flags & 0x1000u) && (h & ~0x40) != 0) {
            rules[rn++] = 0x02;
            rules[rn++] = static_cast<unsigned char>(h & ~0x40);
            rules[rn++] = static_cast<unsigned char>(pinKind);
        }
    }
    if (!dir->SetAccessConditions(rules, rn))
        return SC_E_NO_MEMORY;
    r = writeAndCreate(m_card, *dir);
    if (alreadyExists(r))
        return SC_E_ALREADY_INITIALIZED;
    if (r != SC_OK)
        return r;

    const unsigned short records = static_cast<unsigned short>(pins + extra);
    HeaderPtr pinFile(SCFileHeader_SetCOS441::CreateNew(false));
    if (!pinFile || !pinFile->SetType(300) || !pinFile->SetFid(0xEF5F) || !pinFile->SetLifeStatus(SC_FLS_ACTIVATED) ||
        !pinFile->SetRecordInformation(28, records) || !pinFile->SetSize(static_cast<unsigned short>(28 * records)))
        return SC_E_NO_MEMORY;
    rn = 0;
    if ((flags & 0x2000u) || pinKind == 0 || pinKind == 0x81) {
        for (unsigned char b : {0x85, 0x12, 0xDA, 0x01, 0xDA, 0x05})
            rules[rn++] = b;
    } else {
        for (unsigned char b : {0x86, 0x12, 0xDA, 0x01, 0xDA, 0x05})
            rules[rn++] = b;
        rules[rn++] = static_cast<unsigned char>(pinKind);
    }
    if (extra) {
        for (unsigned char b : {0x83, 0x11, 0xDA, 0x03})
            rules[rn++] = b;
    }
    if (!pinFile->SetAccessConditions(rules, rn))
        return SC_E_NO_MEMORY;
    return writeAndCreate(m_card, *pinFile);
}

long SiggApp::CreateUserRsaPrivateKeyFile(unsigned int flags)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    const SCFileLifeStatus life = (flags & kBit30)   ? SC_FLS_ACTIVATED
                                  : (flags & kBit31) ? SC_FLS_CREATION
                                                     : SC_FLS_INITIALISATION;
    HeaderPtr key(SCFileHeader_SetCOS441::CreateNew(false));
    if (!key || !key->SetFid(0xEFD5) || !key->SetType(0x6F) || !key->SetSize(522) || !key->SetLifeStatus(life))
        return SC_E_NO_MEMORY;
    unsigned char rules[32];
    unsigned short rn = 0;
    auto put = [&](std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes)
            rules[rn++] = b;
    };
    const bool either = flags & (kBit31 | kBit30);
    if (flags & 0x100u) {
        if (either)
            put({0x01, 0x05});
        else
            put({0x41, 0x05, 0x62, 0x57, 0x21, 0x01, 0x05});
    } else if (!either) {
        put({0x41, 0x01, 0x62, 0x57, 0x21, 0x01, 0x01});
    } else if (life == SC_FLS_ACTIVATED) {
        put({0x01, 0x01, 0x22, 0x04, 0x21});
    } else {
        put({0x01, 0x01});
    }
    put({0x8A, 0x3A, 0x2A, 0x9E, 0x9A, 0x02, 0x2A, 0x9E, 0x9A, 0x12, 0x81});
    if (!key->SetAccessConditions(rules, rn))
        return SC_E_NO_MEMORY;
    return writeAndCreate(m_card, *key);
}

long SiggApp::CreateBinaryFile(unsigned short fid, int size, unsigned int flags, int pinRef)
{
    long r = Usable();
    if (r != SC_OK)
        return r;
    if (size < 0 || size > 0xFFFF)
        return SC_E_BAD_PARAMS;
    const bool b0 = flags & 1u, b1 = flags & 2u, b4 = flags & 0x10u, b8 = flags & 0x100u;
    const SCFileLifeStatus life = ((flags & kBit30) && b1) ? SC_FLS_ACTIVATED
                                  : (flags & kBit31)       ? SC_FLS_CREATION
                                                           : SC_FLS_INITIALISATION;
    HeaderPtr file(SCFileHeader_SetCOS441::CreateNew(false));
    if (!file || !file->SetType(2) || !file->SetFid(fid) || !file->SetSize(static_cast<unsigned short>(size)) ||
        !file->SetLifeStatus(life))
        return SC_E_NO_MEMORY;
    unsigned char rules[32];
    unsigned short rn = 0;
    auto put = [&](std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes)
            rules[rn++] = b;
    };
    const bool withPin = b4 && pinRef != 0;
    if (life == SC_FLS_INITIALISATION) {
        if (!b8)
            put({0x41, 0x01});
        put({0x62, 0x53, 0x21});
        if (withPin)
            put({0x42, 0x53, static_cast<unsigned char>(pinRef)});
    }
    if (!b8)
        put({0x01, 0x01});
    int o = -1;
    if (b0 && b1)
        o = 0x43;
    else if (b0)
        o = 0x41;
    else if (b1)
        o = 0x03;
    else if (b8)
        o = 0x01;
    if (o >= 0) {
        put({0x22, static_cast<unsigned char>(o), 0x21});
        if (withPin)
            put({0x02, static_cast<unsigned char>(o), static_cast<unsigned char>(pinRef)});
    }
    if (!file->SetAccessConditions(rules, rn))
        return SC_E_NO_MEMORY;
    return writeAndCreate(m_card, *file);
}

long SiggApp::CreateRootCaRsaPublicKeyFile(unsigned int flags, int size)
{
    const unsigned int word = (flags & 0xFFFF0000u) | moveBit(flags, 6, 0) | moveBit(flags, 10, 1);
    return CreateBinaryFile(0xB000, size, word, 0);
}

long SiggApp::CreateUserCertificateFile(unsigned int flags, int size, int pinRef)
{
    const unsigned int word =
        (flags & 0xFFFF0000u) | moveBit(flags, 5, 0) | moveBit(flags, 9, 1) | moveBit(flags, 12, 4);
    return CreateBinaryFile(0xC000, size, word, pinRef);
}

long SiggApp::CreateGDOFile(unsigned int flags)
{
    const unsigned int word = (flags & 0xFFFF0000u) | moveBit(flags, 7, 0) | moveBit(flags, 11, 1);
    return CreateBinaryFile(0x2F02, 64, word, 0);
}

long SiggApp::CheckDeleteProfileConditions(const SCSecurityObjectInfo& info)
{
    if (m_card == nullptr)
        return SC_E_BAD_USAGE;
    SCFileHeader* gdo = nullptr;
    SCFileHeader* dir = nullptr;
    struct Release {
        SCFileHeader** a;
        SCFileHeader** b;
        ~Release()
        {
            for (SCFileHeader** h : {a, b})
                if (*h != SCFileHeader::NoneMarker())
                    SCFileHeader::Destroy(*h);
        }
    } release{&gdo, &dir};

    bool gdoMissing = false, dirMissing = false;
    long gdoError = SC_OK, dirError = SC_OK;
    long r = m_card->ChangeDirByPath(kGdoPath, 2, &gdo);
    if (r == SC_E_FILE_NOT_FOUND)
        gdoMissing = true;
    else if (r == SC_OK && (gdo == nullptr || gdo == SCFileHeader::NoneMarker()))
        gdoError = SC_E_UNSUPPORTED_FEATURE;
    else if (r != SC_OK)
        gdoError = r;
    r = m_card->ChangeDirByPath(kSiggPath, 2, &dir);
    if (r == SC_E_FILE_NOT_FOUND)
        dirMissing = true;
    else if (r == SC_OK && (dir == nullptr || dir == SCFileHeader::NoneMarker()))
        dirError = SC_E_UNSUPPORTED_FEATURE;
    else if (r != SC_OK)
        dirError = r;
    if (gdoMissing && dirMissing)
        return 0x300;
    const long mask = dirMissing ? 0x200 : (gdoMissing ? 0x100 : 0);
    if (gdoError != SC_OK)
        return gdoError;
    if (dirError != SC_OK)
        return dirError;

    // The file's own header goes in; a parent header the driver reads for
    // the delete rule is released here.
    auto analyse = [this](const unsigned short* path, SCAccessInfo& access, SCFileHeader* header) {
        SCFileHeader* headers[2] = {header, nullptr};
        long rv = m_card->AnalyseAccessConditions(path, 2, &access, 1, headers, 2, true, nullptr);
        if (headers[1] != SCFileHeader::NoneMarker())
            SCFileHeader::Destroy(headers[1]);
        return rv;
    };
    SCAccessInfo gdoAccess, dirAccess;
    gdoAccess.operation = 7;
    dirAccess.operation = 7;
    if (!gdoMissing) {
        r = analyse(kGdoPath, gdoAccess, gdo);
        if (r != SC_OK)
            return r;
    }
    if (!dirMissing) {
        r = analyse(kSiggPath, dirAccess, dir);
        if (r != SC_OK)
            return r;
    }
    const bool gdoCreation = !gdoMissing && gdo->GetLifeStatus() == SC_FLS_CREATION;
    const bool dirCreation = !dirMissing && dir->GetLifeStatus() == SC_FLS_CREATION;
    if ((!gdoMissing && !gdoCreation && !gdoAccess.IsAnyAccessAllowed()) ||
        (!dirMissing && !dirCreation && !dirAccess.IsAnyAccessAllowed()))
        return mask;
    const bool gdoFree = gdoMissing || gdoCreation || gdoAccess.IsConditionPresent(0);
    const bool dirFree = dirMissing || dirCreation || dirAccess.IsConditionPresent(0);
    const std::uint16_t sys = static_cast<std::uint16_t>(0x8000 + info.getSysKeyRef());
    const std::uint16_t so = static_cast<std::uint16_t>(0xC000 + info.getSoPinRef());
    const std::uint16_t user = static_cast<std::uint16_t>(0xC000 + info.getUserPinRef());
    auto bits = [&](const SCAccessInfo& a, const SCAccessInfo* also) {
        long m = 0;
        const std::pair<std::uint16_t, long> rows[] = {{sys, 0x2}, {so, 0x4}, {user, 0x8}};
        for (const auto& row : rows)
            if (a.IsConditionPresent(row.first) && (also == nullptr || also->IsConditionPresent(row.first)))
                m |= row.second;
        return m;
    };
    if (dirFree && gdoFree)
        return mask | 0x1;
    if (dirFree)
        return mask | bits(gdoAccess, nullptr);
    if (gdoFree)
        return mask | bits(dirAccess, nullptr);
    return mask | bits(dirAccess, &gdoAccess);
}

long SiggApp::DeleteProfile()
{
    if (m_card == nullptr)
        return SC_E_BAD_USAGE;
    long r = m_card->ChangeDirToRoot(nullptr);
    if (r != SC_OK)
        return r;
    r = m_card->DeleteFileById(0x2F02);
    return r != SC_OK ? r : m_card->DeleteDir(0xDF01);
}
