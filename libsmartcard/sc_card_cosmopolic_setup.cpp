// Personalisation of the AuthentIC applet: directories, transparent and key
// files, PIN objects with their PUK blocks, key generation and the import of
// RSA keys component by component.
#include <cstring>

#include "MemFile.h"
#include "StrUtils.h"
#include "sc_buffer.h"
#include "sc_card_cosmopolic.h"
#include "sc_fileheader_cosmopolic.h"

namespace {

constexpr int kCardMinPin = 4, kCardMaxPin = 64;
constexpr unsigned char kCardPad = 0xFF;
constexpr unsigned int kPukBlock = 16;
constexpr unsigned int kMaxHeader = 40;
// Parts of a chained key component, and the most sent unchained.
constexpr unsigned int kChainPart = 32, kUnchained = 232;

struct HeaderOwner {
  SCFileHeader* h;
  ~HeaderOwner() { SCFileHeader::Destroy(h); }
};

}  // namespace

long SCCard_CosmopolIC::InitializeCard(unsigned long long, const SCSecurityObjectInfo&, SCFileLifeStatus,
                                       const char*, int, const unsigned char*, unsigned int, const char*,
                                       PinInitParams*, const char*, PinInitParams*, const unsigned char*,
                                       unsigned int)
{
  if (m_cardType == 3 || m_cardType == 4)
    return SC_E_ALREADY_INITIALIZED;
  if (m_cardType < 0 || m_cardType > 4)
    return SC_E_UNSUPPORTED_FEATURE;
  const unsigned short dir[2] = {0x3F00, 0x2F00};
  long r = SelectByPath(dir, 2, nullptr);
  if (r == SC_E_FILE_NOT_FOUND)
    return SC_OK;
  if (r < 0)
    return r;
  r = SelectById(0x3F00, nullptr);
  return r < 0 ? r : SC_E_ALREADY_INITIALIZED;
}

long SCCard_CosmopolIC::CreateStatus(bool keyFile) const
{
  switch (lastSW) {
  case 0x9000: return SC_OK;
  case 0x6A84: return SC_E_NO_SPACE_ON_CARD;
  case 0x6A89: return SC_E_ALREADY_EXISTS;
  case 0x6A81:
    if (keyFile)
      return SC_E_UNSUPPORTED_KEY_LENGTH;
    return StatusCode();
  default: return StatusCode();
  }
}

long SCCard_CosmopolIC::SendCreate(SCFileHeader* header, bool keyFile)
{
  unsigned char encoded[kMaxHeader];
  long n = header->Write(encoded, sizeof encoded);
  if (n < 0)
    return n;
  SCTransactionGuard guard(*this, true);
  long r = SendCommand(0x00, 0xE0, 0x00, 0x00, encoded, static_cast<unsigned short>(n), nullptr, nullptr);
  m_freeSpace = -1;
  if (r < 0)
    return r;
  return CreateStatus(keyFile);
}

long SCCard_CosmopolIC::CreateDir(int capacity, unsigned short fid, const unsigned char*, unsigned short,
                                  SCFileLifeStatus, unsigned long long templ, const SCSecurityObjectInfo& info,
                                  SCFileHeader**)
{
  SCFileHeader_CosmopolIC* h = SCFileHeader_CosmopolIC::CreateNew(true);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  HeaderOwner owner{h};
  if (capacity < 0 || capacity > 127 || !h->SetType(SC_FT_DF) || !h->SetFid(fid) ||
      !h->SetDirCapacity(static_cast<unsigned short>(capacity)))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForDir(templ, info);
  if (r < 0)
    return r;
  return SendCreate(h, false);
}

long SCCard_CosmopolIC::CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long templ,
                                         const SCSecurityObjectInfo& info, SCFileHeader** out)
{
  if (out != nullptr)
    *out = nullptr;
  if (size < 0 || size > 0x7FFF)
    return SC_E_BAD_PARAMS;
  long free = GetCardFreeSpace();
  if (free < 0 || (free != 0 && free < size))
    return SC_E_NO_SPACE_ON_CARD;
  SCFileHeader_CosmopolIC* h = SCFileHeader_CosmopolIC::CreateNew(true);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  HeaderOwner owner{h};
  if (!h->SetType(SC_FT_TRANSPARENT) || !h->SetFid(fid) || !h->SetSize(static_cast<unsigned short>(size)))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForBinaryFile(templ, info);
  if (r < 0)
    return r;
  SCTransactionGuard guard(*this, true);
  r = SendCreate(h, false);
  if (r < 0)
    return r;
  return out != nullptr ? SelectFileById(fid, out) : SC_OK;
}

long SCCard_CosmopolIC::CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size)
{
  if (size < 0 || size > 0x7FFF || newFid == fid || newFid == 0x3F00 || newFid == 0xFFFF)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  SCFileHeader* selected = nullptr;
  long r = SelectFileById(fid, &selected);
  HeaderOwner old{selected == SCFileHeader::NoneMarker() ? nullptr : selected};
  if (r < 0)
    return r;
  if (old.h == nullptr)
    return SC_E_UNSUPPORTED_FEATURE;
  if (old.h->GetType() != SC_FT_TRANSPARENT)
    return SC_E_INVALID_FILE_TYPE;
  // The old file's access block as it is: whoever may update or delete the
  // old file may do so with its copy.
  unsigned short length = 0;
  const unsigned char* block = old.h->GetAccessConditions(&length);
  if (block == nullptr || length != 8)
    return SC_E_INVALID_DATA_FORMAT;
  const long free = GetCardFreeSpace();
  if (free < 0 || (free != 0 && free < size))
    return SC_E_NO_SPACE_ON_CARD;
  SCFileHeader_CosmopolIC* h = SCFileHeader_CosmopolIC::CreateNew(true);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  HeaderOwner owner{h};
  if (!h->SetType(SC_FT_TRANSPARENT) || !h->SetFid(newFid) || !h->SetSize(static_cast<unsigned short>(size)) ||
      !h->SetAccessConditions(block, length))
    return SC_E_NO_MEMORY;
  // Made in the DF of `fid`, which the selection left current, and selected.
  return SendCreate(h, false);
}

long SCCard_CosmopolIC::CreateKeyFile(unsigned short type, int bits, int, unsigned short fid, SCFileLifeStatus,
                                      unsigned short usage, unsigned long long templ,
                                      const SCSecurityObjectInfo& info, unsigned char shortFid, SCFileHeader** out)
{
  if (!SCFileHeader_CosmopolIC::IsKeyFile(type) || (type == 111 && (usage & 0x100) != 0))
    return SC_E_INVALID_FILE_TYPE;
  if (out != nullptr)
    *out = nullptr;
  if (shortFid != 0xFF && (shortFid < 1 || shortFid > 30))
    return SC_E_BAD_PARAMS;
  SCFileHeader_CosmopolIC* h = SCFileHeader_CosmopolIC::CreateNew(true);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  HeaderOwner owner{h};
  if (bits < 0 || !h->SetType(type) || !h->SetFid(fid) || !h->SetKeyBits(static_cast<unsigned int>(bits)))
    return SC_E_NO_MEMORY;
  if (shortFid != 0xFF && !h->SetShortFid(shortFid))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForKeyFile(templ, info, usage);
  if (r < 0)
    return r;
  SCTransactionGuard guard(*this, true);
  r = SendCreate(h, true);
  if (r < 0)
    return r;
  return out != nullptr ? SelectFileById(fid, out) : SC_OK;
}

// ---- PIN objects ---------------------------------------------------------------------------

long SCCard_CosmopolIC::InitializePin(unsigned char reference, PinInitParams& params, const char* pin, int length,
                                      const SCSecurityObjectInfo*)
{
  const PinInitParams& p = params;
  unsigned int pinLength = pin == nullptr ? 0 : (length < 0 ? static_cast<unsigned int>(std::strlen(pin)) : static_cast<unsigned int>(length));
  const unsigned char pad = p.pinPadding >= 0 ? static_cast<unsigned char>(p.pinPadding) : kCardPad;
  const unsigned char pukPad =
      p.pukPadding >= 0 && p.pinPadding >= 0 ? static_cast<unsigned char>(p.pukPadding) : kCardPad;
  if (p.pinMinLength > kCardMaxPin)
    return SC_E_BAD_PARAMS;
  const int minLength = p.pinMinLength < kCardMinPin ? kCardMinPin : p.pinMinLength;
  int stored;
  if (p.pinMaxLength >= 0 && p.pinMaxLength <= kCardMaxPin)
    stored = p.pinMaxLength;
  else if (p.pinMaxLength == -1 || p.pinMaxLength == -2 || p.pinMaxLength > kCardMaxPin)
    stored = kCardMaxPin;
  else
    return SC_E_BAD_PARAMS;
  int tries = p.pinTryLimit == -2 || p.pinTryLimit > 15 ? 15 : (p.pinTryLimit < 0 ? 3 : p.pinTryLimit);
  if (p.pukMinLength > kCardMaxPin)
    return SC_E_BAD_PARAMS;
  const int pukMin = p.pukMinLength >= 0 ? p.pukMinLength : kCardMinPin;
  const int pukTries = p.pukTryLimit == -2 || p.pukTryLimit > 15 ? 15 : (p.pukTryLimit < 0 ? 3 : p.pukTryLimit);
  const int unblock = p.pukUsageLimit == -2 || p.pukUsageLimit > 8 ? 8 : (p.pukUsageLimit < 0 ? 0 : p.pukUsageLimit);
  std::int32_t pinFlags = p.pinFlags;
  const bool noValue = pin == nullptr || (pinFlags & 0x20) != 0 || tries == 0;
  if (noValue) {
    pinFlags |= 0x20;
    tries = 0;
    pinLength = 0;
  } else if (pinLength <= 3) {
    return SC_E_PIN_TOO_SHORT;
  }
  const char* puk = p.pukValue;
  const bool hasPuk = puk != nullptr && p.pukValueLength != 0;
  unsigned int pukLength =
      !hasPuk ? 0 : (p.pukValueLength < 0 ? static_cast<unsigned int>(std::strlen(puk)) : static_cast<unsigned int>(p.pukValueLength));
  const unsigned int k = !hasPuk ? 0 : (unblock == 0 ? 1 : (unblock == 1 ? 2 : static_cast<unsigned int>(unblock)));
  if (hasPuk && unblock >= 1 && pukLength <= 3)
    return SC_E_PUK_TOO_SHORT;
  const unsigned int blockLength =
      ((pinFlags & 0x100) != 0 && reference == 4) ? 16u : ((static_cast<unsigned int>(stored) + 7) & ~7u);

  // tries, L, PIN block [, PUK tries, K, K PUK blocks]
  unsigned char object[4 + 64 + 8 * kPukBlock];
  ZeroizedMemFile wipe(object, sizeof object);
  unsigned int n = 0;
  object[n++] = static_cast<unsigned char>(noValue ? 1 : tries);
  object[n++] = static_cast<unsigned char>(blockLength);
  std::memset(object + n, pad, blockLength);
  std::memcpy(object + n, pin != nullptr ? pin : "", pinLength < blockLength ? pinLength : blockLength);
  n += blockLength;
  if (hasPuk) {
    object[n++] = static_cast<unsigned char>(pukTries);
    object[n++] = static_cast<unsigned char>(k);
    for (unsigned int i = 0; i < k; ++i) {
      std::memset(object + n, pukPad, kPukBlock);
      std::memcpy(object + n, puk, pukLength < kPukBlock ? pukLength : kPukBlock);
      n += kPukBlock;
    }
  }
  const bool send = (pinFlags & 0x8000000) == 0;
  SCTransactionGuard guard(*this, true);
  if (send) {
    long r = SendCommand(0x00, 0x24, 0x01, reference & 0x7F, object, static_cast<unsigned short>(n), nullptr, nullptr);
    if (r < 0)
      return r;
    switch (lastSW) {
    case 0x9000: break;
    case 0x6A81: return SC_E_PIN_ALREADY_INITIALIZED;
    case 0x6A80: return SC_E_INVALID_DATA_VALUE;
    case 0x6A86: return SC_E_NO_REFERENCED_DATA;
    default: return StatusCode();
    }
  }
  params.pinTryLimit = tries;
  params.pinMinLength = minLength;
  params.pinMaxLength = static_cast<std::int32_t>(blockLength);
  params.pinPadding = pad;
  params.pinUsageLimit = reference == 2 ? 1 : 0;
  params.pukReference = hasPuk ? reference : 0xFF;
  params.pukTryLimit = pukTries;
  params.pukMinLength = pukMin;
  params.pukMaxLength = static_cast<std::int32_t>(kPukBlock);
  params.pukUsageLimit = unblock;
  params.pukPadding = pukPad;
  params.pukFlags = 0x10B;
  params.adminReference = 0xFF;
  if (hasPuk)
    pinFlags = (pinFlags & ~0x02) | 0x2000;
  else
    pinFlags = (pinFlags | 0x02) & ~0x2000;
  pinFlags |= 0x1008;
  params.pinFlags = pinFlags;
  if (send && noValue) {
    // Use up the single try with a block that differs from the stored one.
    object[2] = static_cast<unsigned char>(object[2] + 1);
    long r = SendCommand(0x00, 0x20, 0x00, reference, object + 2, static_cast<unsigned short>(blockLength), nullptr,
                         nullptr);
    if (r < 0)
      return r;
    if ((lastSW & 0xFFF0) == 0x63C0)
      return SC_OK;
    if (lastSW == 0x9000) {
      params.pinFlags &= ~0x20;
      return SC_E_PIN_NOT_BLOCKED;
    }
    return StatusCode();
  }
  return SC_OK;
}

// ---- keys ----------------------------------------------------------------------------------

long SCCard_CosmopolIC::PutKeyComponent(unsigned short type, int component, const unsigned char* data,
                                        unsigned int length)
{
  if (data == nullptr || length == 0)
    return SC_E_BAD_PARAMS;
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  const unsigned int sendLimit = reader->GetMaxApduSendBytes();
  if (length > 256)
    return SC_E_TOO_MUCH_DATA;
  const bool chaining = type == 112 || type == 113;
  // A chained component (a modulus, or the private exponent of a large key)
  // travels in parts of at most 232 bytes.
  if ((chaining || component == 0x31) && length > kUnchained ? sendLimit < kUnchained : length > sendLimit)
    return SC_E_TOO_MUCH_DATA;
  unsigned char tag;
  switch (type) {
  case 111: tag = 0xA3; break;
  case 112: tag = 0xA1; break;
  case 113: tag = 0xA2; break;
  case 121: tag = 0xA5; break;
  case 122: tag = 0xA4; break;
  default: return SC_E_INVALID_FILE_TYPE;
  }
  unsigned char work[256 + 3];
  ZeroizedMemFile wipe(work, sizeof work);
  SCTransactionGuard guard(*this, true);
  unsigned int done = 0;
  while (done < length) {
    const unsigned int remaining = length - done;
    const bool more = chaining && remaining > kUnchained;
    const unsigned int part = more ? kChainPart : remaining;
    if (part + 3 > 255)
      return SC_E_TOO_MUCH_DATA;
    work[0] = tag;
    work[1] = static_cast<unsigned char>(part);
    std::memcpy(work + 2, data + done, part);
    work[2 + part] = 0x00;
    long r = SendCommand(more ? 0x90 : 0x80, 0xD8, static_cast<unsigned char>(component & 0x0F), 0x04, work,
                         static_cast<unsigned short>(part + 3), nullptr, nullptr);
    if (r < 0)
      return r;
    switch (lastSW) {
    case 0x9000: break;
    case 0x6700: return SC_E_INVALID_DATA_VALUE;
    case 0x6981: return SC_E_INVALID_FILE_TYPE;
    case 0x6982: return SC_E_ACCESS_DENIED;
    case 0x6986: return SC_E_NOT_FILE;
    case 0x6A80: return SC_E_INVALID_KEY_LENGTH;
    case 0x6A86: return SC_E_BAD_PARAMS;
    default: return StatusCode();
    }
    done += part;
  }
  return SC_OK;
}

long SCCard_CosmopolIC::RsaGeneratePublicKeyPair(int bits, unsigned short privateFid, unsigned short publicFid,
                                                 unsigned char, unsigned char, int exponentBits,
                                                 const unsigned char* exponent, MemFile* modulusOut,
                                                 MemFile* exponentOut)
{
  if (bits < 512 || bits > 2048 || bits % 64 != 0)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  const unsigned char* e = exponent;
  unsigned int eLength = 0;
  if (exponent != nullptr) {
    eLength = exponentBits > 0 ? (static_cast<unsigned int>(exponentBits) + 7) / 8 : 0;
    while (eLength > 0 && *e == 0) {
      ++e;
      --eLength;
    }
    if (eLength == 0 || eLength > 32)
      return SC_E_UNSUPPORTED_EXPONENT;
    if ((e[eLength - 1] & 1) == 0)
      return SC_E_INVALID_EXPONENT;
  }
  SCTransactionGuard guard(*this, true);
  SCFileHeader* h = nullptr;
  long r = SelectFileById(privateFid, &h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  if (h != nullptr && h != SCFileHeader::NoneMarker()) {
    const unsigned int keyBits = h->GetKeyBits();
    const unsigned short type = h->GetType();
    SCFileHeader::Destroy(h);
    if (keyBits != static_cast<unsigned int>(bits))
      return SC_E_UNSUPPORTED_KEY_LENGTH;
    if (type != 111)
      return SC_E_INVALID_FILE_TYPE;
  }
  unsigned char data[5 + 32];
  data[0] = static_cast<unsigned char>(publicFid >> 8);
  data[1] = static_cast<unsigned char>(publicFid);
  data[2] = static_cast<unsigned char>(privateFid >> 8);
  data[3] = static_cast<unsigned char>(privateFid);
  unsigned short n = 4;
  if (eLength != 0) {
    data[n++] = static_cast<unsigned char>(eLength);
    std::memcpy(data + n, e, eLength);
    n = static_cast<unsigned short>(n + eLength);
  }
  if (exponentOut != nullptr) {
    static const unsigned char kF4[3] = {0x01, 0x00, 0x01};
    const unsigned char* v = eLength != 0 ? e : kF4;
    const unsigned int vLength = eLength != 0 ? eLength : 3;
    exponentOut->set_pos(0);
    if (!exponentOut->set_size(vLength))
      return SC_E_INSUFFICIENT_BUFFER;
    if (exponentOut->write(vLength, v) != 0)
      return SC_E_NO_MEMORY;
  }
  r = SendCommand(0x00, 0x46, 0x00, 0x00, data, n, nullptr, nullptr);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: break;
  case 0x6A80: return SC_E_INVALID_KEY_LENGTH;
  case 0x6A81: return SC_E_KEY_ALREADY_INITIALIZED;
  case 0x6A88: return SC_E_INVALID_FILE_TYPE;
  default: return StatusCode();
  }
  if (modulusOut == nullptr)
    return SC_OK;
  r = SelectFileById(publicFid, nullptr);
  if (r < 0)
    return r;
  const unsigned int modBytes = static_cast<unsigned int>(bits) / 8;
  modulusOut->set_pos(0);
  if (!modulusOut->set_size(modBytes))
    return SC_E_INSUFFICIENT_BUFFER;
  unsigned short got = static_cast<unsigned short>(modBytes);
  r = ReadPublicComponent(0x31, &got, (*modulusOut)[0]);
  if (r < 0)
    return r;
  modulusOut->set_size(got);
  return SC_OK;
}

long SCCard_CosmopolIC::SelectOrCreateKeyFile(unsigned short fid, unsigned short type, int bits, unsigned short usage,
                                              unsigned long long templ, const SCSecurityObjectInfo* info,
                                              unsigned char shortFid)
{
  if (fid == 0xFFFF)
    return SC_OK;
  long r = SelectFileById(fid, nullptr);
  if (r != SC_E_FILE_NOT_FOUND)
    return r;
  if (info == nullptr || (templ & 0xFFFFFFFFull) == 0xFFFFFFFFull)
    return SC_E_BAD_PARAMS;
  r = CreateKeyFile(type, bits, 0, fid, SC_FLS_ACTIVATED, usage, templ, *info, shortFid, nullptr);
  if (r < 0)
    return r;
  return SelectFileById(fid, nullptr);
}

long SCCard_CosmopolIC::RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                                            const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                                            const unsigned char* q, int qBits, const unsigned char* dp, int dpBits,
                                            const unsigned char* dq, int dqBits, const unsigned char* qInv,
                                            int qInvBits, unsigned short fid, unsigned char shortFid,
                                            unsigned short usage, unsigned long long templ,
                                            const SCSecurityObjectInfo* info)
{
  if (!ImportAllowed())
    return SC_E_UNSUPPORTED_FEATURE;
  if (n == nullptr && d == nullptr && e == nullptr && p == nullptr && q == nullptr && dp == nullptr &&
      dq == nullptr && qInv == nullptr && nBits == 0 && dBits == 0 && eBits == 0 && pBits == 0 && qBits == 0 &&
      dpBits == 0 && dqBits == 0 && qInvBits == 0)
    return 248;
  auto bytes = [](int bits) { return bits > 0 ? (static_cast<unsigned int>(bits) + 7) / 8 : 0u; };
  SCTransactionGuard guard(*this, true);
  const bool crt = p != nullptr && pBits > 0 && q != nullptr && qBits > 0 && dp != nullptr && dpBits > 0 &&
                   dq != nullptr && dqBits > 0 && qInv != nullptr && qInvBits > 0 && eBits <= 256;
  if (crt) {
    const int modulusBits = nBits > 0 ? nBits : pBits + qBits;
    long r = SelectOrCreateKeyFile(fid, 111, modulusBits, usage, templ, info, shortFid);
    const struct {
      int tag;
      const unsigned char* v;
      int bits;
    } parts[] = {{0x21, p, pBits}, {0x22, q, qBits}, {0x23, qInv, qInvBits}, {0x24, dp, dpBits}, {0x25, dq, dqBits}};
    for (size_t i = 0; i < sizeof parts / sizeof parts[0] && r >= 0; ++i)
      r = PutKeyComponent(111, parts[i].tag, parts[i].v, bytes(parts[i].bits));
    if (r >= 0)
      return SC_OK;
    if (r != SC_E_INVALID_FILE_TYPE)
      return r;
  }
  if (n == nullptr || nBits <= 0 || d == nullptr || dBits <= 0)
    return SC_E_INSUFFICIENT_DATA;
  long r = SelectOrCreateKeyFile(fid, 113, nBits, usage, templ, info, shortFid);
  if (r < 0)
    return r;
  r = PutKeyComponent(113, 0x31, n, bytes(nBits));
  if (r < 0)
    return r;
  r = PutKeyComponent(113, 0x22, d, bytes(dBits));
  return r < 0 ? r : SC_OK;
}

long SCCard_CosmopolIC::RsaImportPublicKey(const unsigned char* n, int nBits, const unsigned char* e, int eBits,
                                           unsigned short fid, unsigned char shortFid, unsigned short usage,
                                           unsigned long long templ, const SCSecurityObjectInfo* info)
{
  if (n == nullptr || nBits <= 0 || e == nullptr || eBits <= 0)
    return SC_E_INSUFFICIENT_DATA;
  if (eBits > 128)
    return SC_E_UNSUPPORTED_EXPONENT;
  SCTransactionGuard guard(*this, true);
  long r = SelectOrCreateKeyFile(fid, 112, nBits, usage, templ, info, shortFid);
  if (r < 0)
    return r;
  r = PutKeyComponent(112, 0x31, n, (static_cast<unsigned int>(nBits) + 7) / 8);
  if (r < 0)
    return r;
  r = PutKeyComponent(112, 0x12, e, (static_cast<unsigned int>(eBits) + 7) / 8);
  return r < 0 ? r : SC_OK;
}
