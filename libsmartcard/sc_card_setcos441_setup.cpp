// Personalisation of SetCOS 4.4.1 cards: the MF and directories with their
// internal secret files, transparent and RSA key files, key generation and
// import, PIN and authentication-key records, erasing and terminating.
#include <cstring>
#include <memory>
#include <new>

#include "MemFile.h"
#include "StrUtils.h"
#include "sc_buffer.h"
#include "sc_card_setcos441.h"
#include "sc_fileheader_setcos441.h"

namespace {

constexpr unsigned short kTypeRsaKey = 111;
constexpr unsigned short kTypeIsf = 300;
constexpr unsigned short kIsfFid = 0xEF05;
constexpr unsigned char kIsfRecordLength = 28;
constexpr int kCardMinPin = 4, kCardMaxPin = 8;
constexpr unsigned char kCardPad = 0x00;
constexpr unsigned int kPinRecord = 24;

// Records of the directory's internal secret file, by template.
int isfRecords(unsigned long long templ)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & 0x80000000ull) == 0)
    return 2;
  switch (t) {
  case 0x80000020:
  case 0x80000021:
  case 0x80000022:
  case 0x80000024: return 2;
  case 0x80000010:
  case 0x80000011:
  case 0x80000012:
  case 0x80000013:
  case 0x80000014:
  case 0x8000001A: return 10;
  case 0x80000023: return 1;
  default: return -1;
  }
}

unsigned int rsaKeyFileSize(unsigned int n, unsigned int e)
{
  return n + e + 58 + ((2 * (n / 2) + 30) & ~31u) + 3 * (((n + 1) / 2 + 15) & ~15u);
}

bool validModulusBits(int bits) { return bits >= 512 && bits <= 1024 && bits % 8 == 0; }

void put16(unsigned char* p, unsigned int v)
{
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

// One secret field of a PIN record: the value's first characters, the pad
// character up to `maxLength`, the card's pad character up to 8 bytes.
void secretField(unsigned char out[8], const char* value, int length, unsigned char pad, int maxLength, bool absent,
                 int absentSpaces)
{
  int n = absent ? absentSpaces : (length < 8 ? length : 8);
  for (int i = 0; i < 8; ++i) {
    if (i < n)
      out[i] = absent ? 0x20 : static_cast<unsigned char>(value[i]);
    else
      out[i] = i < maxLength ? pad : kCardPad;
  }
}

// A permission template as this card's rules can hold it: a row of the SO
// PIN or of the system key that the security information gives no
// reference grants nothing here and is left out (an application read from a
// card often names no system key). A rule this card lacks is never granted;
// the header's writers still refuse a missing user PIN.
unsigned long long rowsWithReferences(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  if ((templ & SC_AC_TEMPLATE) != 0)
    return templ;
  if (info.getSoPinRef() == SC_PD_UNUSED)
    templ &= ~0x0F00ull;
  if (info.getSysKeyRef() == SC_PD_UNUSED)
    templ &= ~0xF000ull;
  return templ;
}

struct HeaderRelease {
  void operator()(SCFileHeader_SetCOS441* h) const { SCFileHeader::Destroy(h); }
};
using OwnedHeader = std::unique_ptr<SCFileHeader_SetCOS441, HeaderRelease>;

}  // namespace

long SCCard_SetCOS441::SendCreate(SCFileHeader* header)
{
  unsigned char encoded[256];
  long n = header->Write(encoded, 255);
  if (n < 0)
    return n;
  long r = CreateFile(encoded, static_cast<unsigned short>(n));
  ZeroizeMemory(encoded, sizeof encoded);
  return r;
}

long SCCard_SetCOS441::InitializeCard(unsigned long long templ, const SCSecurityObjectInfo& info,
                                      SCFileLifeStatus status, const char* name, int nameLength,
                                      const unsigned char* authKey, unsigned int authKeyLength, const char* soPin,
                                      PinInitParams* soParams, const char* userPin, PinInitParams* userParams,
                                      const unsigned char*, unsigned int)
{
  if (authKey != nullptr && authKeyLength != 0 && authKeyLength != 16)
    return SC_E_INVALID_KEY_LENGTH;
  SCTransactionGuard guard(*this, true);
  long r = ChangeDirToRoot(nullptr);
  if (r == SC_OK)
    return SC_E_ALREADY_INITIALIZED;
  if (lastSW != 0x6A82)
    return r < 0 ? r : StatusCode();
  if (name == nullptr) {
    name = "KARVEN";
    nameLength = -1;
  }
  if (nameLength < 0)
    nameLength = static_cast<int>(std::strlen(name));
  if (nameLength > 16)
    nameLength = 16;
  r = CreateDir(10, 0x3F00, reinterpret_cast<const unsigned char*>(name), static_cast<unsigned short>(nameLength),
                status, templ, info, nullptr);
  ClearFreeSpace();
  if (r < 0)
    return r;
  if (authKey != nullptr && authKeyLength == 16) {
    r = InitializeAuthKey(info.getSysKeyRef(), authKey, 16, 2);
    if (r < 0)
      return r;
  }
  if (info.getSoPinRef() != SC_PD_UNUSED && soPin != nullptr) {
    PinInitParams defaults;
    defaults.pinTryLimit = 10;
    r = InitializePin(info.getSoPinRef(), soParams != nullptr ? *soParams : defaults, soPin, -1, &info);
    if (r < 0)
      return r;
  }
  if (info.getUserPinRef() != SC_PD_UNUSED && userPin != nullptr) {
    PinInitParams defaults;
    r = InitializePin(info.getUserPinRef(), userParams != nullptr ? *userParams : defaults, userPin, -1, &info);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_SetCOS441::CreateDir(int capacity, unsigned short fid, const unsigned char* name,
                                 unsigned short nameLength, SCFileLifeStatus status, unsigned long long templ,
                                 const SCSecurityObjectInfo& info, SCFileHeader** out)
{
  if (out != nullptr)
    *out = nullptr;
  if (capacity < 0 || capacity > 0x7FFE)
    return SC_E_BAD_PARAMS;
  SCFileHeader_SetCOS441* h = SCFileHeader_SetCOS441::CreateNew(false);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  struct Owner {
    SCFileHeader* h;
    ~Owner() { SCFileHeader::Destroy(h); }
  } owner{h};
  const bool staged = (templ & 0x10) != 0;
  if (!h->SetType(SC_FT_DF) || !h->SetFid(fid) ||
      !h->SetSize(static_cast<unsigned short>(capacity == 0 ? 256 : 2 * capacity + 2)))
    return SC_E_NO_MEMORY;
  if (name != nullptr && nameLength != 0 && !h->SetAid(name, nameLength > 16 ? 16 : nameLength))
    return SC_E_NO_MEMORY;
  if (!h->SetLifeStatus(staged ? SC_FLS_CREATION : status))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForDir(templ, info);
  if (r < 0)
    return r;
  r = h->SetPinDefinitions(templ);
  if (r < 0)
    return r;
  if (isfRecords(templ) < 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  SCTransactionGuard guard(*this, true);
  r = SendCreate(h);
  ClearFreeSpace();
  if (r < 0)
    return r;
  r = CreateInternalSecretFile(kIsfFid, SC_FLS_ACTIVATED, templ, info);
  if (r < 0)
    return r;
  SCFileHeader* current = nullptr;
  r = ChangeDirById(0xFFFF, &current);
  if (r < 0) {
    SCFileHeader::Destroy(current);
    return r;
  }
  if (out != nullptr && current != SCFileHeader::NoneMarker())
    *out = current;
  else
    SCFileHeader::Destroy(current);
  if (status != SC_FLS_CREATION && staged) {
    r = Activate();
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_SetCOS441::CreateInternalSecretFile(unsigned short fid, SCFileLifeStatus status,
                                                unsigned long long templ, const SCSecurityObjectInfo& info)
{
  const int records = isfRecords(templ);
  if (records < 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  SCFileHeader_SetCOS441* h = SCFileHeader_SetCOS441::CreateNew(false);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  struct Owner {
    SCFileHeader* h;
    ~Owner() { SCFileHeader::Destroy(h); }
  } owner{h};
  const unsigned char descriptor[5] = {0x0A, 0x41, 0x00, kIsfRecordLength, static_cast<unsigned char>(records)};
  if (!h->SetType(kTypeIsf) || !h->SetDataObject(0x82, descriptor, 5) || !h->SetFid(fid) ||
      !h->SetSize(static_cast<unsigned short>(kIsfRecordLength * records)) || !h->SetLifeStatus(status))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForISF(templ, info);
  if (r < 0)
    return r;
  SCTransactionGuard guard(*this, true);
  r = SendCreate(h);
  ClearFreeSpace();
  return r;
}

long SCCard_SetCOS441::CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus status,
                                        unsigned long long templ, const SCSecurityObjectInfo& info,
                                        SCFileHeader** out)
{
  if (out != nullptr)
    *out = nullptr;
  if (size < 0 || size > 0x7FFF)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  long free = GetCardFreeSpace();
  if (free < 0)
    return SC_E_NO_SPACE_ON_CARD;
  if (size > free)
    return SC_E_NO_SPACE_ON_CARD;
  // The header is released on every path, also when composing its rules
  // raises on a template that needs a reference the caller did not give.
  OwnedHeader owned(SCFileHeader_SetCOS441::CreateNew(false));
  SCFileHeader_SetCOS441* h = owned.get();
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  if (!h->SetFid(fid) || !h->SetSize(static_cast<unsigned short>(size)) || !h->SetType(SC_FT_TRANSPARENT) ||
      !h->SetLifeStatus(status))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForBinaryFile(rowsWithReferences(templ, info), info);
  if (r >= 0) {
    r = SendCreate(h);
    ClearFreeSpace();
  }
  if (r >= 0 && out != nullptr) {
    *out = owned.release();
    return SC_OK;
  }
  return r < 0 ? r : SC_OK;
}

long SCCard_SetCOS441::CreateKeyFile(unsigned short keyType, int modulusBits, int exponentBits, unsigned short fid,
                                     SCFileLifeStatus status, unsigned short psoMode, unsigned long long templ,
                                     const SCSecurityObjectInfo& info, unsigned char shortFid, SCFileHeader** out)
{
  if (keyType != kTypeRsaKey)
    return SC_E_INVALID_FILE_TYPE;
  return CreateRsaKeyFile(modulusBits, exponentBits, fid, status, templ, info, shortFid, psoMode, out);
}

long SCCard_SetCOS441::CreateRsaKeyFile(int modulusBits, int exponentBits, unsigned short fid,
                                        SCFileLifeStatus status, unsigned long long templ,
                                        const SCSecurityObjectInfo& info, unsigned char shortFid,
                                        unsigned short psoMode, SCFileHeader** out)
{
  if (out != nullptr)
    *out = nullptr;
  if (!validModulusBits(modulusBits) || exponentBits < 2 || exponentBits > 128)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  if (shortFid != 0xFF && shortFid > 31)
    return SC_E_BAD_PARAMS;
  const unsigned int n = static_cast<unsigned int>(modulusBits) / 8;
  const unsigned int e = (static_cast<unsigned int>(exponentBits) + 7) / 8;
  OwnedHeader owned(SCFileHeader_SetCOS441::CreateNew(false));
  SCFileHeader_SetCOS441* h = owned.get();
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  bool ok = h->SetFid(fid) && h->SetType(kTypeRsaKey) &&
            h->SetSize(static_cast<unsigned short>(rsaKeyFileSize(n, e))) && h->SetLifeStatus(status);
  if (ok && shortFid != 0xFF)
    ok = h->SetShortFid(shortFid);
  if (!ok)
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForRSAKeyFile(rowsWithReferences(templ, info), info, psoMode);
  if (r >= 0) {
    SCTransactionGuard guard(*this, true);
    r = SendCreate(h);
    ClearFreeSpace();
  }
  if (r >= 0 && out != nullptr) {
    *out = owned.release();
    return SC_OK;
  }
  return r < 0 ? r : SC_OK;
}

// ---- keys -----------------------------------------------------------------------------

long SCCard_SetCOS441::RsaGeneratePublicKeyPair(int modulusBits, unsigned short fid, unsigned short, unsigned char,
                                                unsigned char, int exponentBits, const unsigned char* exponent,
                                                MemFile* modulusOut, MemFile* exponentOut)
{
  if (!validModulusBits(modulusBits))
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  const unsigned int eBytes = exponent != nullptr ? (static_cast<unsigned int>(exponentBits) + 7) / 8 : 0;
  if (exponent != nullptr) {
    if (exponentBits < 2 || exponentBits > 128)
      return SC_E_UNSUPPORTED_EXPONENT;
    if ((exponent[eBytes - 1] & 1) == 0)
      return SC_E_INVALID_EXPONENT;
  }
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  SCTransactionGuard guard(*this, true);
  long r;
  if (fid != 0xFFFF) {
    r = SelectFileById(fid, nullptr);
    if (r < 0)
      return r;
  }
  bool readable = true;
  unsigned int modBits = 0, expBits = 0, marker = 0;
  r = ReadKeyInfo(&modBits, &expBits, &marker);
  if (r == SC_E_ACCESS_DENIED) {
    readable = false;
  } else if (r < 0) {
    return r;
  } else {
    if (expBits != 0)
      return SC_E_KEY_ALREADY_INITIALIZED;
    if ((modBits + 7) / 8 != static_cast<unsigned int>(modulusBits) / 8)
      return SC_E_INVALID_KEY_LENGTH;
  }
  if (exponentOut != nullptr) {
    static const unsigned char kF4[3] = {0x01, 0x00, 0x01};
    const unsigned char* v = exponent != nullptr ? exponent : kF4;
    const unsigned int n = exponent != nullptr ? eBytes : 3;
    exponentOut->set_pos(0);
    if (!exponentOut->set_size(n))
      return SC_E_INSUFFICIENT_BUFFER;
    if (exponentOut->write(n, v) != 0)
      return SC_E_NO_MEMORY;
  }
  unsigned char data[6 + 16];
  data[0] = 0x92;
  data[1] = 0x00;
  put16(data + 2, static_cast<unsigned int>(modulusBits));
  put16(data + 4, exponent != nullptr ? static_cast<unsigned int>(exponentBits) : 0);
  if (eBytes != 0)
    std::memcpy(data + 6, exponent, eBytes);
  r = SendCommand(0x00, 0x46, 0x00, 0x00, data, static_cast<unsigned short>(6 + eBytes), nullptr, nullptr);
  if (r < 0)
    return r;
  ClearFreeSpace();
  switch (lastSW) {
  case 0x9000: break;
  case 0x6400: return SC_E_INVALID_EXPONENT;
  case 0x6985: return SC_E_KEY_ALREADY_INITIALIZED;
  case 0x6986: return SC_E_INVALID_FILE_TYPE;
  default: return StatusCode();
  }
  if (modulusOut == nullptr)
    return SC_OK;
  modulusOut->set_pos(0);
  if (!readable) {
    modulusOut->set_size(0);
    return SC_OK;
  }
  const unsigned int n = static_cast<unsigned int>(modulusBits) / 8;
  if (!modulusOut->set_size(n))
    return SC_E_INSUFFICIENT_BUFFER;
  unsigned short modLen = static_cast<unsigned short>(n);
  return RsaGetPublicKey(&modLen, nullptr, (*modulusOut)[0], nullptr, nullptr, 0);
}

long SCCard_SetCOS441::RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int,
                                           const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                                           const unsigned char* q, int qBits, const unsigned char* dp, int,
                                           const unsigned char* dq, int, const unsigned char* qInv, int,
                                           unsigned short fid, unsigned char shortFid, unsigned short psoMode,
                                           unsigned long long templ, const SCSecurityObjectInfo* info)
{
  if (!ImportAllowed())
    return SC_E_UNSUPPORTED_FEATURE;
  if (n == nullptr && d == nullptr && e == nullptr && p == nullptr && q == nullptr && dp == nullptr &&
      dq == nullptr && qInv == nullptr)
    return 0x1C;
  if (e == nullptr || p == nullptr || q == nullptr)
    return SC_E_INSUFFICIENT_DATA;
  if (n != nullptr && nBits != pBits + qBits)
    return SC_E_INCONSISTENT_DATA;
  for (int bits : {pBits, qBits})
    if (bits < 256 || bits > 512 || bits % 8 != 0)
      return SC_E_UNSUPPORTED_KEY_LENGTH;
  const unsigned int pBytes = static_cast<unsigned int>(pBits) / 8, qBytes = static_cast<unsigned int>(qBits) / 8;
  if ((p[0] & 0x80) == 0 || (q[0] & 0x80) == 0 || (p[pBytes - 1] & 1) == 0 || (q[qBytes - 1] & 1) == 0)
    return SC_E_INVALID_DATA_VALUE;
  if (eBits < 2 || eBits > 128)
    return SC_E_UNSUPPORTED_EXPONENT;
  const unsigned int eBytes = (static_cast<unsigned int>(eBits) + 7) / 8;
  if ((e[eBytes - 1] & 1) == 0)
    return SC_E_INVALID_EXPONENT;
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;

  SCTransactionGuard guard(*this, true);
  long r;
  if (fid != 0xFFFF) {
    r = SelectFileById(fid, nullptr);
    if (r < 0 && lastSW == 0x6A82) {
      if (info == nullptr || (templ & 0xFFFFFFFFull) == 0xFFFFFFFFull)
        return SC_E_BAD_PARAMS;
      r = CreateRsaKeyFile(pBits + qBits, eBits, fid, SC_FLS_ACTIVATED, templ, *info, shortFid, psoMode, nullptr);
      if (r < 0)
        return r;
      r = SelectFileById(fid, nullptr);
    }
    if (r < 0)
      return r;
  }
  unsigned int modBits = 0, expBits = 0, marker = 0;
  r = ReadKeyInfo(&modBits, &expBits, &marker);
  if (r >= 0 && expBits != 0)
    return SC_E_KEY_ALREADY_INITIALIZED;
  if (r < 0 && r != SC_E_ACCESS_DENIED && r != SC_E_KEY_CONTAINS_NO_DATA)
    return r;

  const unsigned int total = 6 + eBytes + 2 + pBytes + 2 + qBytes;
  if (total > reader->GetMaxApduSendBytes())
    return SC_E_TOO_MUCH_DATA;
  SCBytes data(total, 0);
  if (data.getData() == nullptr)
    return SC_E_NO_MEMORY;
  unsigned char* w = data.getData();
  w[0] = 0x9A;
  w[1] = 0x00;
  put16(w + 2, static_cast<unsigned int>(pBits + qBits));
  put16(w + 4, static_cast<unsigned int>(eBits));
  w += 6;
  std::memcpy(w, e, eBytes);
  w += eBytes;
  put16(w, static_cast<unsigned int>(pBits));
  std::memcpy(w + 2, p, pBytes);
  w += 2 + pBytes;
  put16(w, static_cast<unsigned int>(qBits));
  std::memcpy(w + 2, q, qBytes);
  r = SendCommand(0x00, 0x46, 0x00, 0x00, data.getData(), static_cast<unsigned short>(total), nullptr, nullptr);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: return SC_OK;
  case 0x6400: return SC_E_INVALID_DATA_VALUE;
  case 0x6985: return SC_E_KEY_ALREADY_INITIALIZED;
  case 0x6986: return SC_E_INVALID_FILE_TYPE;
  default: return StatusCode();
  }
}

// ---- PIN and key records ----------------------------------------------------------------

long SCCard_SetCOS441::InitializePin(unsigned char reference, PinInitParams& params, const char* pin, int length,
                                     const SCSecurityObjectInfo*)
{
  PinInitParams p = params;
  int pinLength = pin == nullptr ? 0 : (length < 0 ? static_cast<int>(std::strlen(pin)) : length);
  unsigned char pinPad = p.pinPadding >= 0 ? static_cast<unsigned char>(p.pinPadding) : kCardPad;
  unsigned char pukPad =
      p.pukPadding >= 0 && p.pinPadding >= 0 ? static_cast<unsigned char>(p.pukPadding) : kCardPad;
  if (p.pinMinLength > kCardMaxPin)
    return SC_E_BAD_PARAMS;
  int minLength = p.pinMinLength < kCardMinPin ? kCardMinPin : p.pinMinLength;
  int maxLength;
  if (p.pinMaxLength == -1 || p.pinMaxLength == -2 || p.pinMaxLength > kCardMaxPin)
    maxLength = kCardMaxPin;
  else if (p.pinMaxLength < 0)
    return SC_E_BAD_PARAMS;
  else
    maxLength = p.pinMaxLength;
  int tries = p.pinTryLimit == -2 || p.pinTryLimit > 15 ? 15 : (p.pinTryLimit < 0 ? 3 : p.pinTryLimit);
  int option = p.pinUsageLimit == -2 ? 1 : (p.pinUsageLimit < 0 ? 0 : (p.pinUsageLimit > 6 ? 6 : p.pinUsageLimit));
  if (p.pukMinLength > kCardMaxPin)
    return SC_E_BAD_PARAMS;
  int pukMin = p.pukMinLength >= 0 ? p.pukMinLength : kCardMinPin;
  int pukMax;
  if (p.pukMaxLength == -1 || p.pukMaxLength == -2 || p.pukMaxLength > 8)
    pukMax = 8;
  else if (p.pukMaxLength < 0)
    return SC_E_BAD_PARAMS;
  else
    pukMax = p.pukMaxLength;
  int pukTries = p.pukTryLimit == -2 || p.pukTryLimit > 15 ? 15 : (p.pukTryLimit < 0 ? 3 : p.pukTryLimit);
  int unblock = p.pukUsageLimit == -2 || p.pukUsageLimit > 14 ? 14 : (p.pukUsageLimit < 0 ? 0 : p.pukUsageLimit);
  std::int32_t pinFlags = p.pinFlags, pukFlags = p.pukFlags;
  if ((pinFlags & 0x08) == 0) {
    maxLength = 8;
    pinPad = kCardPad;
  }
  if ((pukFlags & 0x08) == 0) {
    pukMax = 8;
    pukPad = kCardPad;
  }
  const bool noPin = pin == nullptr || (pinFlags & 0x20) != 0 || tries == 0;
  if (noPin) {
    tries = 0;
    pinFlags |= 0x20;
  } else if (pinLength < 4) {
    return SC_E_PIN_TOO_SHORT;
  }
  pukFlags |= (pinFlags & 0x02) != 0 ? 0x123 : 0x103;
  const char* puk = p.pukValue;
  int pukLength = puk == nullptr ? 0 : (p.pukValueLength < 0 ? static_cast<int>(std::strlen(puk)) : p.pukValueLength);
  const bool noPuk = puk == nullptr || (pukFlags & 0x20) != 0 || pukTries == 0;
  if (noPuk) {
    pukFlags |= 0x20;
    pukTries = 0;
    unblock = 0;
    pinFlags |= 0x02;
    pukLength = 0;
  } else if (pukLength < 4) {
    return SC_E_PUK_TOO_SHORT;
  }

  unsigned char record[kPinRecord] = {};
  ZeroizedMemFile wipe(record, sizeof record);
  record[0] = reference;
  secretField(record + 1, pin, pinLength, pinPad, maxLength, noPin, 4);
  secretField(record + 9, puk, pukLength, pukPad, pukMax, noPuk, 8);
  record[17] = static_cast<unsigned char>(tries);
  record[18] = static_cast<unsigned char>(tries);
  record[19] = noPuk ? 0 : static_cast<unsigned char>(unblock == 0 ? 0xF0 | pukTries : (unblock << 4) | pukTries);
  record[20] = static_cast<unsigned char>(option);
  record[21] = (pinFlags & 0x10) != 0 ? 0x80 : 0x00;

  if ((pinFlags & 0x8000000) == 0) {
    SCTransactionGuard guard(*this, true);
    bool update = (pinFlags & 0x20000) != 0;
    if (!update) {
      long r = SendCommand(0x00, 0xDA, 0x01, 0x01, record, kPinRecord, nullptr, nullptr);
      if (r < 0)
        return r;
      if (lastSW == 0x6985) {
        if ((pinFlags & 0x10000) != 0)
          return SC_E_PIN_ALREADY_INITIALIZED;
        update = true;
      } else if (lastSW != 0x9000) {
        return StatusCode();
      }
    }
    if (update) {
      long r = SendCommand(0x00, 0xDA, 0x01, 0x09, record, kPinRecord, nullptr, nullptr);
      if (r < 0)
        return r;
      if (lastSW == 0x6985)
        return SC_E_PIN_NOT_INITIALIZED;
      if (lastSW != 0x9000)
        return StatusCode();
    }
  }
  params.pinTryLimit = tries;
  params.pinMinLength = minLength;
  params.pinMaxLength = maxLength;
  params.pinUsageLimit = option;
  params.pinPadding = pinPad;
  params.pukPadding = pukPad;
  params.pinReserved1 = pinLength < 8 ? pinLength : 8;
  params.pukValueLength = noPuk ? 0 : pukLength;
  params.pukTryLimit = pukTries;
  params.pukMinLength = pukMin;
  params.pukMaxLength = pukMax;
  params.pukUsageLimit = unblock;
  params.pukFlags = pukFlags;
  params.pukReference = noPuk ? 0xFF : reference;
  pinFlags = (pinFlags | 0x1000) & ~0x01;
  if (noPuk)
    pinFlags &= ~0x2000;
  else
    pinFlags = (pinFlags | 0x2000) & ~0x02;
  params.pinFlags = pinFlags;
  return SC_OK;
}

long SCCard_SetCOS441::InitializeAuthKey(unsigned char reference, const unsigned char* key, unsigned short length,
                                         unsigned int flags)
{
  if (key == nullptr || length != 16)
    return SC_E_INVALID_KEY_LENGTH;
  unsigned char record[24] = {};
  ZeroizedMemFile wipe(record, sizeof record);
  record[0] = reference;
  std::memcpy(record + 1, key, 16);
  record[17] = (flags & 1) != 0 ? 0x30 : 0x31;
  long r = SendCommand(0x00, 0xDA, 0x01, 0x02, record, sizeof record, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6985)
    return SC_E_KEY_ALREADY_INITIALIZED;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_SetCOS441::DeleteCard()
{
  SCTransactionGuard guard(*this, true);
  long r = ChangeDirToRoot(nullptr);
  if (r < 0)
    return r;
  r = SendCommand(0x00, 0xE4, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  ClearFreeSpace();
  return SC_OK;
}

long SCCard_SetCOS441::TerminateCard()
{
  long r = SendCommand(0x00, 0xFE, 0x00, 0x00, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}
