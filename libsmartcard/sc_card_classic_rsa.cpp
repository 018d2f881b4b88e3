// RSA private-key operations of the ClassIC applet: decryption with chained
// cryptograms and 6310 continuation, and signing through a host-built block or
// the card's own signature command.
#include <cstring>

#include "StrUtils.h"
#include "ZirizException.h"
#include "sc_buffer.h"
#include "sc_card_classic.h"
#include "sc_crypto.h"

namespace {

constexpr unsigned int kMaxAnswer = 1024;

inline unsigned int ctIsZero(unsigned int x) { return ((x | (0u - x)) >> 31) ^ 1u; }
inline unsigned int ctEq(unsigned int a, unsigned int b) { return ctIsZero(a ^ b); }
inline unsigned int ctGe(unsigned int a, unsigned int b) { return 1u ^ ((a - b) >> 31); }

// The message offset of a type-2 padded block (00 02, at least 8 non-zero
// bytes, 00, message), found without branching on the block's contents; 0
// for any malformed block.
unsigned int type2Offset(const unsigned char* em, unsigned int n)
{
  if (n < 11)
    return 0;
  unsigned int good = ctIsZero(em[0]) & ctEq(em[1], 2);
  unsigned int zeroIndex = 0, looking = 1;
  for (unsigned int i = 2; i < n; ++i) {
    const unsigned int isZero = ctIsZero(em[i]);
    zeroIndex |= (0u - (looking & isZero)) & i;
    looking &= ~isZero & 1u;
  }
  good &= ~looking & 1u;
  good &= ctGe(zeroIndex, 10);
  return (0u - good) & (zeroIndex + 1);
}

long decryptStatus(unsigned short sw)
{
  switch (sw) {
  case 0x6700:
  case 0x6884: return SC_E_INVALID_DATA_LENGTH;
  case 0x6981: return SC_E_INVALID_FILE_TYPE;
  case 0x6984: return SC_E_NO_REFERENCED_DATA;
  case 0x6985: return SC_E_CSE_NOT_SET;
  case 0x6A80: return SC_E_UNSUPPORTED_RSA_ALGO;
  case 0x6F86: return SC_E_KEY_CONTAINS_NO_DATA;
  default: return SC_CardStatus(sw);
  }
}

}  // namespace

long SCCard_ClassIC::RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                                SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength,
                                unsigned char* out, unsigned short* outLength)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (type != 1 && type != SC_RSA_DECRYPT_PKCS1)
    return SC_E_UNSUPPORTED_RSA_ALGO;
  if (data == nullptr || dataLength == 0 || dataLength > 256 || dataLength % 8 != 0)
    return SC_E_INVALID_DATA_LENGTH;
  SCTransactionGuard guard(*this, true);
  long r;
  if (keyRef != 0) {
    if (path != nullptr && pathLength != 0) {
      r = SelectByPath(path, pathLength, nullptr);
      if (r < 0)
        return r;
    }
    const unsigned char mse[3] = {0x83, 0x01, keyRef};
    r = SendCommand(0x00, 0x22, 0xF1, 0xB8, mse, 3, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return decryptStatus(lastSW);
  }
  unsigned int limit = reader->GetMaxApduSendBytes();
  if (limit > 255 || limit == 0)
    limit = 255;
  if (IsSmActive())
    limit = limit > 32 ? limit - 32 : 1;
  unsigned int head = 0;
  if (!((limit > 128 && dataLength <= limit) || (limit <= 128 && dataLength <= 129))) {
    const unsigned int tail = limit == 129 ? 129 : limit <= 128 ? 129 : 128;
    head = dataLength > tail ? dataLength - tail : 0;
  }
  if (head != 0) {
    r = SendCommand(0x10, 0x2A, 0x86, 0x80, data, static_cast<unsigned short>(head), nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return decryptStatus(lastSW);
  }
  unsigned int le = reader->GetMaxApduRecvBytes();
  if (le > 256 || le == 0)
    le = 256;
  // The answer on the stack: no allocation per operation. The part the card
  // may have written holds the plain result and is wiped on every return.
  struct Answer {
    unsigned char bytes[kMaxAnswer + 256];
    unsigned int reached = 0;
    ~Answer() { ZeroizeMemory(bytes, reached); }
    void mayWrite(unsigned int end) { reached = end > reached ? (end < sizeof bytes ? end : sizeof bytes) : reached; }
  } work;
  unsigned char* buf = work.bytes;
  unsigned int got = 0;
  unsigned short received = static_cast<unsigned short>(le);
  work.mayWrite(le);
  r = SendCommand(0x00, 0x2A, 0x86, 0x80, data + head, static_cast<unsigned short>(dataLength - head), buf,
                  &received);
  if (r < 0)
    return r;
  got = received;
  // 6310: more to come. Followed only while parts arrive and within the
  // work buffer.
  while (lastSW == 0x6310) {
    if (received == 0)
      return SC_E_INVALID_DATA_FORMAT;
    if (got > kMaxAnswer)
      return SC_E_TOO_MUCH_DATA;
    received = static_cast<unsigned short>(le);
    work.mayWrite(got + le);
    r = SendCommand(0x00, 0x2A, 0x86, 0x80, nullptr, 0, buf + got, &received);
    if (r < 0)
      return r;
    got += received;
  }
  if (got > kMaxAnswer)
    return SC_E_TOO_MUCH_DATA;
  if (lastSW != 0x9000)
    return decryptStatus(lastSW);
  const unsigned char* block = buf;
  unsigned int n = got;
  if (n == static_cast<unsigned int>(dataLength) + 1u) {
    ++block;
    --n;
  }
  unsigned int offset = 0;
  if (type == SC_RSA_DECRYPT_PKCS1) {
    offset = n >= 4 ? type2Offset(block, n) : 0;
    if (offset == 0)
      return SC_E_CRYPT_ERROR;
  }
  const unsigned int m = n - offset;
  if (outLength == nullptr)
    return m;
  if (out != nullptr) {
    if (*outLength < m) {
      *outLength = static_cast<unsigned short>(m);
      return SC_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, block + offset, m);
  }
  *outLength = static_cast<unsigned short>(m);
  return SC_OK;
}

long SCCard_ClassIC::RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                             SCRsaSignType type, SCHashAlgo hash, unsigned short keyLength, const unsigned char* data,
                             unsigned short dataLength, unsigned char* out, unsigned short* outLength)
{
  if (type != 1 && type != SC_RSA_SIGN_PKCS1 && type != SC_RSA_SIGN_PKCS1_HASH)
    return SC_E_UNSUPPORTED_RSA_ALGO;
  if (data == nullptr && dataLength != 0)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  unsigned char info[128];
  const unsigned char* payload = data;
  unsigned int payloadLength = dataLength;
  if (type == SC_RSA_SIGN_PKCS1_HASH) {
    const unsigned char* prolog = nullptr;
    int prologLen = 0;
    const int hashLen = scGetDigestInfo(hash, &prolog, &prologLen);
    if (hashLen <= 0)
      return SC_E_UNSUPPORTED_HASH_ALGO;
    if (dataLength != static_cast<unsigned int>(hashLen) || prologLen + hashLen > static_cast<int>(sizeof info))
      return SC_E_INVALID_DATA_LENGTH;
    std::memcpy(info, prolog, static_cast<size_t>(prologLen));
    std::memcpy(info + prologLen, data, dataLength);
    payload = info;
    payloadLength = static_cast<unsigned int>(prologLen + hashLen);
  }
  if (keyLength != 0) {
    // Up to 2048 bits the padded block sits on the stack (the decryption
    // takes no more); it is wiped like the heap block of a longer key.
    struct StackBlock {
      unsigned char bytes[256] = {};
      ~StackBlock() { ZeroizeMemory(bytes, sizeof bytes); }
    } small;
    SCBytes large;
    if (keyLength > sizeof small.bytes && !large.setFilled(keyLength, 0))
      return SC_E_NO_MEMORY;
    unsigned char* b = keyLength > sizeof small.bytes ? large.getData() : small.bytes;
    if (type == 1) {
      if (dataLength != keyLength)
        return SC_E_INVALID_DATA_LENGTH;
      std::memcpy(b, data, dataLength);
    } else {
      if (payloadLength + 10 >= keyLength)
        return SC_E_INVALID_DATA_LENGTH;
      b[0] = 0x00;
      b[1] = 0x01;
      std::memset(b + 2, 0xFF, keyLength - payloadLength - 3);
      b[keyLength - payloadLength - 1] = 0x00;
      std::memcpy(b + keyLength - payloadLength, payload, payloadLength);
    }
    long r = RsaDecrypt(path, pathLength, keyRef, static_cast<SCRsaDecryptType>(1), b, keyLength, out, outLength);
    if (r != SC_E_UNSUPPORTED_RSA_ALGO || keyRef == 0)
      return r;
  }
  long r;
  if (keyRef != 0) {
    if (path != nullptr && pathLength != 0) {
      r = SelectByPath(path, pathLength, nullptr);
      if (r < 0)
        return r;
    }
    const unsigned char mse[3] = {0x83, 0x01, keyRef};
    r = SendCommand(0x00, 0x22, 0xF1, 0xB6, mse, 3, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6985)
      return SC_E_CSE_NOT_SET;
    if (lastSW != 0x9000)
      return StatusCode();
  }
  if (payloadLength > 255)
    return SC_E_INVALID_DATA_LENGTH;
  unsigned char resp[258];
  unsigned short received = 256;
  r = SendCommand(0x00, 0x2A, 0x9E, 0x9A, payload, static_cast<unsigned short>(payloadLength), resp, &received);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: break;
  case 0x6700: return SC_E_INVALID_DATA_LENGTH;
  case 0x6981: return SC_E_INVALID_FILE_TYPE;
  case 0x6984: return keyRef != 0 && keyLength == 0 ? SC_E_UNSUPPORTED_RSA_ALGO : SC_E_NO_REFERENCED_DATA;
  case 0x6985: return SC_E_CSE_NOT_SET;
  default: return StatusCode();
  }
  if (outLength == nullptr)
    return received;
  if (out != nullptr) {
    if (*outLength < received) {
      *outLength = received;
      return SC_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, resp, received);
  }
  *outLength = received;
  return SC_OK;
}

// ---- public-key records ----------------------------------------------------------

long SCCard_ClassIC::WriteRsaPublicKeyComponent(unsigned char tag, const unsigned char* value, unsigned int length)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  if (tag != 0x10 && tag != 0x11)
    return SC_E_BAD_PARAMS;
  if (length > 251)
    return SC_E_TOO_MUCH_DATA;
  if (value == nullptr && length != 0)
    return SC_E_BAD_PARAMS;
  const unsigned char record = tag == 0x10 ? 1 : 2;
  unsigned char rec[255];
  rec[0] = tag;
  rec[1] = static_cast<unsigned char>(length + 2);
  rec[2] = static_cast<unsigned char>(length + 1);
  rec[3] = 0x00;
  if (length != 0)
    std::memcpy(rec + 4, value, length);
  const unsigned int total = length + 4;
  unsigned int maximum = reader->GetMaxApduSendBytes();
  unsigned int limit = maximum > 255 || maximum == 0 ? 255 : maximum;
  if (IsSmActive() && maximum > 128)
    limit -= 24;
  SCTransactionGuard guard(*this, true);
  long r;
  if (total <= limit) {
    r = SendCommand(0x00, 0xDC, record, 0x04, rec, static_cast<unsigned short>(total), nullptr, nullptr);
    if (r >= 0 && lastSW == 0x6A83)
      r = SendCommand(0x00, 0xE2, 0x00, 0x00, rec, static_cast<unsigned short>(total), nullptr, nullptr);
  } else {
    unsigned int sent = 0;
    r = SC_OK;
    while (sent < total) {
      const unsigned int part = total - sent < limit ? total - sent : limit;
      const bool last = sent + part == total;
      r = SendCommand(last ? 0x00 : 0x10, 0xDC, record, 0x04, rec + sent, static_cast<unsigned short>(part), nullptr,
                      nullptr);
      if (r < 0 || lastSW != 0x9000)
        break;
      sent += part;
    }
    if (r >= 0 && lastSW == 0x6A83)
      return SC_E_TOO_MUCH_DATA;
  }
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_ClassIC::ParsePublicKeyRecord(unsigned char tag, const unsigned char* data, unsigned int length,
                                          unsigned int* offset)
{
  if (data == nullptr || length < 4 || data[0] != tag || data[2] == 0 || data[3] != 0x00)
    return SC_E_INVALID_DATA_FORMAT;
  const unsigned int l = data[2] - 1u;
  if (data[1] != static_cast<unsigned char>(l + 2))
    return SC_E_INVALID_DATA_FORMAT;
  if (data[1] == 0 && data[2] != 0xFF)
    return SC_E_INVALID_DATA_FORMAT;
  if (4u + l > length)
    return SC_E_INVALID_DATA_FORMAT;
  unsigned int at = 4, n = l;
  while (n != 0 && data[at] == 0) {
    ++at;
    --n;
  }
  if (offset != nullptr)
    *offset = at;
  return n;
}

long SCCard_ClassIC::ReadRsaPublicKeyComponent(unsigned char tag, unsigned char* buffer, unsigned int maxlen)
{
  ZIRIZ_ASSERT(maxlen);
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  const unsigned int maximum = reader->GetMaxApduRecvBytes();
  unsigned int le;
  if (maximum > 256 || maximum == 0) {
    le = IsSmActive() ? 232 : 256;
  } else {
    le = maximum;
    if (IsSmActive())
      le = le > 24 ? le - 24 : 0;
    if (le < 4)
      le = 4;
  }
  SCTransactionGuard guard(*this, true);
  unsigned char buf[kMaxAnswer + 256];
  unsigned int got = 0;
  unsigned short received = static_cast<unsigned short>(le);
  long r = SendCommand(0x00, 0xB2, tag, 0x00, nullptr, 0, buf, &received);
  if (r < 0)
    return r;
  got = received;
  // 6310: a further part; followed only while parts arrive.
  while (lastSW == 0x6310 && received != 0 && got <= kMaxAnswer) {
    received = static_cast<unsigned short>(le);
    r = SendCommand(0x00, 0xB2, tag, 0x00, nullptr, 0, buf + got, &received);
    if (r < 0)
      return r;
    got += received;
  }
  if (lastSW == 0x6310 && got > kMaxAnswer)
    return SC_E_TOO_MUCH_DATA;
  if (lastSW == 0x6A83)
    return SC_E_NO_REFERENCED_DATA;
  if (lastSW != 0x9000 && lastSW != 0x6282 && lastSW != 0x6310)
    return StatusCode();
  unsigned int at = 0;
  long n = ParsePublicKeyRecord(tag, buf, got, &at);
  if (n < 0)
    return n;
  if (buffer != nullptr)
    std::memcpy(buffer, buf + at, static_cast<unsigned int>(n) < maxlen ? static_cast<unsigned int>(n) : maxlen);
  return static_cast<unsigned int>(n) > maxlen ? SC_E_INSUFFICIENT_BUFFER : n;
}
