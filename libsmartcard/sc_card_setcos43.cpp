// The SetCOS 4.3 driver.
#include "sc_card_setcos43.h"

#include <cstring>
#include <new>

#include "StrUtils.h"
#include "ZirizException.h"
#include "sc_buffer.h"
#include "sc_fileheader_setcos43.h"

namespace {

constexpr unsigned int kMaxLongValue = 132;  // value bytes of a private-key answer
constexpr unsigned short kPrivateAnswer = 134;

// Every PIN, PUK or new PIN travels as 8 bytes: cut, or padded with zero bytes.
void pinBlock(const char* pin, int length, unsigned char out[8])
{
  std::memset(out, 0, 8);
  if (pin == nullptr)
    return;
  size_t n = length < 0 ? std::strlen(pin) : static_cast<size_t>(length);
  std::memcpy(out, pin, n < 8 ? n : 8);
}

int measured(const char* pin, int length)
{
  if (pin == nullptr)
    return 0;
  return length < 0 ? static_cast<int>(std::strlen(pin)) : length;
}

// Constant-time helpers over byte values.
inline unsigned int ctIsZero(unsigned int x) { return ((x | (0u - x)) >> 31) ^ 1u; }      // 1 when x == 0
inline unsigned int ctEq(unsigned int a, unsigned int b) { return ctIsZero(a ^ b); }
inline unsigned int ctGe(unsigned int a, unsigned int b) { return 1u ^ ((a - b) >> 31); }  // a, b < 2^31

// Removes the type-2 padding (00 02, at least 8 non-zero bytes, 00, message)
// without branching on the block's contents. Returns the message offset, or 0
// when the block is malformed.
unsigned int pkcs1Type2Offset(const unsigned char* em, unsigned int n)
{
  if (n < 11)
    return 0;
  unsigned int good = ctIsZero(em[0]) & ctEq(em[1], 2);
  unsigned int zeroIndex = 0, lookingForZero = 1;
  for (unsigned int i = 2; i < n; ++i) {
    unsigned int isZero = ctIsZero(em[i]);
    unsigned int take = lookingForZero & isZero;
    zeroIndex |= (0u - take) & i;
    lookingForZero &= ~isZero & 1u;
  }
  good &= ~lookingForZero & 1u;
  good &= ctGe(zeroIndex, 10);  // 8 or more padding bytes
  return (0u - good) & (zeroIndex + 1);
}

}  // namespace

long ConvertToLongFormat(const unsigned char* value, unsigned int length, unsigned char* out)
{
  if (out == nullptr || length > 254)
    return SC_E_BAD_PARAMS;
  out[0] = static_cast<unsigned char>(length + 1);
  out[1] = 0;
  if (length != 0)
    std::memmove(out + 2, value, length);
  return static_cast<long>(length) + 2;
}

long ConvertFromLongFormat(const unsigned char* in, unsigned int inLength, unsigned char* out,
                           unsigned int outLength)
{
  if (in == nullptr || inLength < 2 || in[0] < 1 || static_cast<unsigned int>(in[0]) + 1 > inLength)
    return SC_E_INVALID_DATA_FORMAT;
  const unsigned int n = in[0] - 1u;
  const unsigned int s = in[1];
  if (s > 7)
    return SC_E_INVALID_DATA_FORMAT;
  if (out == nullptr)
    return n;
  if (outLength < n)
    return SC_E_INSUFFICIENT_BUFFER;
  const unsigned char* v = in + 2;
  if (s == 0) {
    std::memmove(out, v, n);
  } else {
    // Right shift of the whole bit string, last byte first so that an output
    // overlapping the input stays correct.
    for (unsigned int i = n; i-- > 0;) {
      unsigned int prev = i == 0 ? 0 : v[i - 1];
      out[i] = static_cast<unsigned char>(((prev << (8 - s)) | (static_cast<unsigned int>(v[i]) >> s)) & 0xFF);
    }
  }
  return n;
}

// ---- tables ---------------------------------------------------------------------

const unsigned char SCCard_SetCOS43::setCOS43xATRs[3][20] = {
    {0x3B, 0x6F, 0x00, 0x00, 0x00, 0x67, 0x20, 0x43, 0x46, 0x49, 0x53, 0x45, 0x12, 0x52, 0x66, 0xFF, 0x81, 0x90, 0x00},
    {0x3B, 0x9F, 0x94, 0x40, 0x1E, 0x00, 0x67, 0x16, 0x43, 0x46, 0x49, 0x53, 0x45, 0x10, 0x52, 0x66, 0xFF, 0x81, 0x90,
     0x00},
    {0x3B, 0x6E, 0x00, 0x00, 0x00, 0x62, 0x00, 0x43, 0x57, 0x41, 0x56, 0x41, 0x4E, 0x54, 0x10, 0x81, 0x90, 0x00},
};
const unsigned char SCCard_SetCOS43::setCOS43xATRmasks[3][20] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};
const unsigned int SCCard_SetCOS43::setCOS43xATRlengths[3] = {19, 20, 18};
const char* const SCCard_SetCOS43::setCOS43xCardNames[3] = {"SetCOS 4.3.2", "SetCOS 4.3.1", "SetCOS 4.3.0"};
const std::uint32_t SCCard_SetCOS43::setCOS43xCardVersions[3] = {0x04030200, 0x04030100, 0x04030000};
const std::uint32_t SCCard_SetCOS43::setCOS43xChipVersions[3] = {0x01020000, 0x01000000, 0x01000000};

SCCard_SetCOS43::SCCard_SetCOS43() : m_name("SetCOS 4.3.x"), m_cardVersion(0x04030000), m_chipVersion(0x01000000) {}

long SCCard_SetCOS43::CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard)
{
  ZIRIZ_ASSERT(reader && pNewCard);
  *pNewCard = nullptr;
  unsigned char atr[100];
  unsigned int atrLen = sizeof atr;
  long r = reader->GetCardResetData(atr, &atrLen);
  if (r == SC_E_INSUFFICIENT_BUFFER)
    return SC_E_CARD_UNSUPPORTED;
  if (r < 0)
    return r;
  for (int row = 0; row < 3; ++row) {
    if (atrLen != setCOS43xATRlengths[row])
      continue;
    bool match = true;
    for (unsigned int i = 0; i < atrLen && match; ++i)
      match = ((atr[i] ^ setCOS43xATRs[row][i]) & setCOS43xATRmasks[row][i]) == 0;
    if (!match)
      continue;
    SCCard_SetCOS43* card = new (std::nothrow) SCCard_SetCOS43();
    if (card == nullptr)
      return SC_E_NO_MEMORY;
    card->m_name = setCOS43xCardNames[row];
    card->m_cardVersion = setCOS43xCardVersions[row];
    card->m_chipVersion = setCOS43xChipVersions[row];
    if (row == 1) {
      card->m_cardVersion = (card->m_cardVersion & ~0xFFu) | 0x0B;
      card->m_name = "SetCOS 4.3.1b";
    }
    *pNewCard = card;
    return SC_OK;
  }
  return SC_E_CARD_UNSUPPORTED;
}

SCFileHeader* SCCard_SetCOS43::CreateNewFileHeader(bool fcp) const { return SCFileHeader_SetCOS43::CreateNew(fcp); }

long SCCard_SetCOS43::GetCardType(int* model) const
{
  if (model != nullptr)
    *model = static_cast<int>(m_cardVersion);
  return 2;
}

long SCCard_SetCOS43::GetCardInfo(SCCardInfo_t* info) const
{
  static const unsigned char caps[32] = {0x04, 0x08, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x00, 0x10, 0x71, 0x00,
                                         0x00, 0x54, 0x80, 0x03, 0x00, 0x00, 0x02, 0x00, 0x00, 0x20, 0x04,
                                         0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xB7, 0x00, 0x00, 0x00};
  if (info == nullptr)
    return SC_E_BAD_PARAMS;
  std::memset(info->capabilities, 0, sizeof info->capabilities);
  std::memcpy(info->capabilities, caps, sizeof caps);
  info->cardType = 2;
  info->model = static_cast<std::int32_t>(m_cardVersion);
  return SC_OK;
}

long SCCard_SetCOS43::ListFiles(unsigned short* ids, unsigned short count)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  SCTransactionGuard guard(*this, true);
  unsigned int le = (ids == nullptr || count >= 128) ? 256 : 2u * count;
  unsigned int maximum = reader->GetMaxApduRecvBytes() & ~1u;
  if (le > maximum)
    le = maximum;
  if (le < 2)
    le = 2;
  unsigned char resp[258];
  unsigned short got = static_cast<unsigned short>(le);
  long r = SendCommand(0x80, 0xAA, 0x00, 0x00, nullptr, 0, resp, &got);
  if (r < 0)
    return r;
  if (lastSW == 0x6A82)
    return got / 2;
  if (lastSW != 0x9000)
    return StatusCode();
  const unsigned int n = got / 2u;
  if (ids != nullptr)
    for (unsigned int i = 0; i < n && i < count; ++i)
      ids[i] = static_cast<unsigned short>(resp[2 * i] << 8 | resp[2 * i + 1]);
  return n;
}

long SCCard_SetCOS43::ChangeDirByName(const unsigned char* name, unsigned short length, unsigned char flags,
                                      SCFileHeader** header)
{
  if ((flags & 0x01) != 0)
    return SC_E_UNSUPPORTED_FEATURE;
  return SCCard::ChangeDirByName(name, length > 12 ? 12 : length, flags, header);
}

long SCCard_SetCOS43::VerifyPin(unsigned char reference, const char* pin, int length)
{
  unsigned char block[8];
  long r;
  if (pin != nullptr) {
    pinBlock(pin, length, block);
    r = SendCommand(0x00, 0x20, 0x00, reference, block, 8, nullptr, nullptr);
    ZeroizeMemory(block, sizeof block);
  } else {
    r = SendCommand(0x00, 0x20, 0x00, reference, nullptr, 0, nullptr, nullptr);
  }
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  if ((lastSW & 0xFFF0) == 0x63C0) {
    if (pin != nullptr)
      return SC_E_VERIFY_FAILED;
    unsigned int left = lastSW & 0x0F;
    return left == 0 ? SC_E_PIN_BLOCKED : static_cast<long>(left);
  }
  if (lastSW == 0x6300 && pin == nullptr)
    return SC_E_UNSUPPORTED_FEATURE;
  return StatusCode();
}

long SCCard_SetCOS43::ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                                int newLength)
{
  oldLength = measured(oldPin, oldLength);
  newLength = measured(newPin, newLength);
  unsigned char data[16];
  long r;
  if (oldLength == 0 && newLength == 0) {
    r = SendCommand(0x00, 0x24, 0x00, reference, nullptr, 0, nullptr, nullptr);
  } else {
    pinBlock(oldPin, oldLength, data);
    pinBlock(newPin, newLength, data + 8);
    r = SendCommand(0x00, 0x24, 0x00, reference, data, 16, nullptr, nullptr);
    ZeroizeMemory(data, sizeof data);
  }
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  if ((lastSW & 0xFFF0) == 0x63C0)
    return SC_E_VERIFY_FAILED;
  return StatusCode();
}

long SCCard_SetCOS43::UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                                 int newPinLength)
{
  const bool hasPuk = puk != nullptr, hasNew = newPin != nullptr;
  if (hasPuk != hasNew)
    return SC_E_UNSUPPORTED_FEATURE;
  long r;
  if (hasPuk) {
    unsigned char data[16];
    pinBlock(puk, pukLength, data);
    pinBlock(newPin, newPinLength, data + 8);
    r = SendCommand(0x00, 0x2C, 0x00, reference, data, 16, nullptr, nullptr);
    ZeroizeMemory(data, sizeof data);
  } else {
    r = SendCommand(0x00, 0x2C, 0x00, reference, nullptr, 0, nullptr, nullptr);
  }
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  if ((lastSW & 0xFFF0) == 0x63C0) {
    if (hasPuk)
      return SC_E_VERIFY_FAILED;
    unsigned int left = lastSW & 0x0F;
    return left == 0 ? SC_E_PIN_BLOCKED : static_cast<long>(left);
  }
  return StatusCode();
}

// ---- RSA ------------------------------------------------------------------------

bool SCCard_SetCOS43::IsResponseSensitive(const unsigned char* header, unsigned int length) const
{
  if (header != nullptr && length >= 4 && header[0] == 0x00 && header[1] == 0x8C && header[2] == 0x00 &&
      header[3] == 0x01)
    return true;
  return SCCard::IsResponseSensitive(header, length);
}

long SCCard_SetCOS43::RsaStatus() const
{
  switch (lastSW) {
  case 0x9000: return SC_OK;
  case 0x6981: return SC_E_INVALID_FILE_TYPE;
  case 0x9851: return SC_E_CRYPT_ERROR;
  case 0x9852: return SC_E_UNSUPPORTED_FEATURE;
  case 0x9853: return SC_E_KEY_CONTAINS_NO_DATA;
  case 0x9854: return SC_E_INVALID_KEY_LENGTH;
  default: return StatusCode();
  }
}

long SCCard_SetCOS43::RsaCommand(unsigned char p1, unsigned char p2, const unsigned char* data,
                                 unsigned short length, unsigned char* resp, unsigned short* respLength)
{
  long r = SendCommand(0x00, 0x8C, p1, p2, data, length, resp, respLength);
  if (r < 0)
    return r;
  return RsaStatus();
}

long SCCard_SetCOS43::SelectKeyFile(const unsigned short* path, unsigned short pathLength)
{
  if (path == nullptr || pathLength == 0)
    return SC_OK;
  SCFileHeader* h = nullptr;
  long r = pathLength == 1 ? SelectFileById(path[0], &h) : SelectFileByPath(path, pathLength, &h);
  if (r < 0) {
    SCFileHeader::Destroy(h);
    return r;
  }
  const bool keyFile = h != nullptr && h != SCFileHeader::NoneMarker() && h->GetType() == 0x6E;
  SCFileHeader::Destroy(h);
  return keyFile ? SC_OK : SC_E_INVALID_FILE_TYPE;
}

long SCCard_SetCOS43::RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength,
                                      unsigned char* modulus, unsigned char* exponent, SCRsaKeyOrigin* origin,
                                      unsigned char)
{
  SCTransactionGuard guard(*this, true);
  if (origin != nullptr)
    *origin = static_cast<SCRsaKeyOrigin>(-1);
  unsigned char resp[258];
  if (exponentLength != nullptr) {
    unsigned short got = 256;
    long r = RsaCommand(0x01, 0x02, nullptr, 0, resp, &got);
    if (r == SC_E_KEY_CONTAINS_NO_DATA && origin != nullptr)
      *origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
    if (r < 0)
      return r;
    long n = ConvertFromLongFormat(resp, got, exponent, *exponentLength);
    if (n < 0)
      return n;
    *exponentLength = static_cast<unsigned short>(n);
  }
  if (modulusLength != nullptr) {
    unsigned short got = 256;
    long r = RsaCommand(0x01, modulus != nullptr ? 0x01 : 0x00, nullptr, 0, resp, &got);
    if (r < 0)
      return r;
    if (modulus != nullptr) {
      long n = ConvertFromLongFormat(resp, got, modulus, *modulusLength);
      if (n < 0)
        return n;
      *modulusLength = static_cast<unsigned short>(n);
    } else {
      if (got < 2)
        return SC_E_INVALID_DATA_FORMAT;
      unsigned int bits = static_cast<unsigned int>(resp[0]) << 8 | resp[1];
      *modulusLength = static_cast<unsigned short>((bits + 7) / 8);
    }
  }
  return SC_OK;
}

long SCCard_SetCOS43::RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char,
                              SCRsaSignType type, SCHashAlgo hash, unsigned short keyLength,
                              const unsigned char* data, unsigned short dataLength, unsigned char* out,
                              unsigned short* outLength)
{
  SCTransactionGuard guard(*this, true);
  long r = SelectKeyFile(path, pathLength);
  if (r < 0)
    return r;
  if (keyLength == 0) {
    r = RsaGetPublicKey(&keyLength, nullptr, nullptr, nullptr, nullptr, 0);
    if (r < 0)
      return r;
  }
  const unsigned short* outputLen = outLength;
  ZIRIZ_ASSERT(outputLen != NULL);
  if (*outLength < keyLength || out == nullptr)
    return SC_E_INSUFFICIENT_BUFFER;
  if (keyLength > kMaxLongValue || (data == nullptr && dataLength != 0))
    return SC_E_INVALID_DATA_VALUE;

  unsigned char block[kMaxLongValue + 2];
  unsigned char* em = block + 2;
  const unsigned int t = static_cast<unsigned int>(type);
  if (t == 1) {
    if (dataLength != keyLength)
      return SC_E_INVALID_DATA_VALUE;
    std::memcpy(em, data, dataLength);
  } else if (t == 2 || t == 0x102) {
    const unsigned char* prefix = nullptr;
    int prefixLen = 0;
    if (t == 0x102) {
      int hashLen = scGetDigestInfo(hash, &prefix, &prefixLen);
      if (hashLen <= 0)
        return SC_E_UNSUPPORTED_HASH_ALGO;
      if (dataLength != hashLen)
        return SC_E_INVALID_DATA_VALUE;
    }
    const unsigned int tLen = static_cast<unsigned int>(prefixLen) + dataLength;
    if (tLen + 10 >= keyLength)
      return SC_E_INVALID_DATA_VALUE;
    em[0] = 0x00;
    em[1] = 0x01;
    std::memset(em + 2, 0xFF, keyLength - tLen - 3);
    em[keyLength - tLen - 1] = 0x00;
    if (prefixLen != 0)
      std::memcpy(em + keyLength - tLen, prefix, static_cast<size_t>(prefixLen));
    std::memcpy(em + keyLength - dataLength, data, dataLength);
  } else {
    return SC_E_UNSUPPORTED_RSA_ALGO;
  }
  long n = ConvertToLongFormat(em, keyLength, block);
  unsigned char resp[kPrivateAnswer + 2];
  unsigned short got = kPrivateAnswer;
  r = RsaCommand(0x00, 0x01, block, static_cast<unsigned short>(n), resp, &got);
  ZeroizeMemory(block, sizeof block);
  if (r < 0) {
    ZeroizeMemory(resp, sizeof resp);
    return r;
  }
  long m = ConvertFromLongFormat(resp, got, out, *outLength);
  if (m < 0) {
    long need = ConvertFromLongFormat(resp, got, nullptr, 0);
    if (need >= 0)
      *outLength = static_cast<unsigned short>(need);
    ZeroizeMemory(resp, sizeof resp);
    return m;
  }
  *outLength = static_cast<unsigned short>(m);
  ZeroizeMemory(resp, sizeof resp);
  return SC_OK;
}

long SCCard_SetCOS43::RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char,
                                 SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength,
                                 unsigned char* out, unsigned short* outLength)
{
  const unsigned int t = static_cast<unsigned int>(type);
  if (t != 1 && t != 2)
    return SC_E_UNSUPPORTED_RSA_ALGO;
  SCTransactionGuard guard(*this, true);
  long r = SelectKeyFile(path, pathLength);
  if (r < 0)
    return r;
  const unsigned short* outputLen = outLength;
  ZIRIZ_ASSERT(outputLen != NULL);
  unsigned short modulusLength = 0;
  r = RsaGetPublicKey(&modulusLength, nullptr, nullptr, nullptr, nullptr, 0);
  if (r < 0)
    return r;
  if ((t == 1 || out != nullptr) && *outLength < modulusLength)
    return SC_E_INSUFFICIENT_BUFFER;
  if (data == nullptr || dataLength != modulusLength || modulusLength > kMaxLongValue)
    return SC_E_INVALID_DATA_VALUE;

  unsigned char block[kMaxLongValue + 2];
  long n = ConvertToLongFormat(data, dataLength, block);
  unsigned char resp[kPrivateAnswer + 2];
  unsigned short got = kPrivateAnswer;
  r = RsaCommand(0x00, 0x01, block, static_cast<unsigned short>(n), resp, &got);
  ZeroizeMemory(block, sizeof block);
  if (r < 0) {
    ZeroizeMemory(resp, sizeof resp);
    return r;
  }
  if (t == 1) {
    long m = ConvertFromLongFormat(resp, got, out, *outLength);
    if (m < 0) {
      long need = ConvertFromLongFormat(resp, got, nullptr, 0);
      if (need >= 0)
        *outLength = static_cast<unsigned short>(need);
    } else {
      *outLength = static_cast<unsigned short>(m);
    }
    ZeroizeMemory(resp, sizeof resp);
    return m < 0 ? m : SC_OK;
  }
  unsigned char work[kPrivateAnswer];
  long m = ConvertFromLongFormat(resp, got, work, sizeof work);
  ZeroizeMemory(resp, sizeof resp);
  if (m < 0) {
    ZeroizeMemory(work, sizeof work);
    return SC_E_CRYPT_ERROR;
  }
  const unsigned int em = static_cast<unsigned int>(m);
  const unsigned int offset = pkcs1Type2Offset(work, em);
  if (offset == 0) {
    ZeroizeMemory(work, sizeof work);
    return SC_E_CRYPT_ERROR;
  }
  const unsigned int messageLength = em - offset;
  long result = SC_OK;
  if (out != nullptr) {
    if (*outLength < messageLength)
      result = SC_E_INSUFFICIENT_BUFFER;
    else if (messageLength != 0)
      std::memcpy(out, work + offset, messageLength);
  }
  *outLength = static_cast<unsigned short>(messageLength);
  ZeroizeMemory(work, sizeof work);
  return result;
}
