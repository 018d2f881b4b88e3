// The IAS-ECC driver: RSA signing and decryption, ECDSA, EC Diffie-Hellman, the
// key-agreement environment, and the chained data-object transfers they share.
#include <cstring>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "bertlv.h"
#include "sc_card_ias.h"

namespace {

// The result convention of the private-key operations.
long deliver(const unsigned char* result, unsigned short n, unsigned char* out, unsigned short* outLength)
{
  // The callers reach this point after the card has already answered, so asking for a size with a
  // null out still costs a full private-key operation. A null outLength means the result is not
  // wanted and counts as success.
  if (outLength == nullptr)
    return SC_OK;
  if (out == nullptr) {
    *outLength = n;
    return SC_OK;
  }
  // A buffer that is too small gets nothing copied. The needed size is stored instead: with n =
  // 256 and *outLength = 128 the caller reads back 256 together with the error, and can retry.
  if (*outLength < n) {
    *outLength = n;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(out, result, n);
  *outLength = n;
  return SC_OK;
}

// A working buffer wiped on every way out.
struct Wiped {
  // The bytes start out uninitialised. RsaDecrypt and EcCommonSecret build the command from offset
  // 0 and receive the secret answer at offset 512, so command data has to stay below 512.
  unsigned char bytes[1024];
  ~Wiped() { ZeroizeMemory(bytes, sizeof bytes); }
};

}  // namespace

// Picks the algorithm byte from the digest's length in bytes, not from a hash identifier. An
// unlisted length yields 0x00, which ECSign passes on to the card as it is, leaving the refusal to
// the card.
unsigned char SCCard_IAS::getHashAlgo(unsigned int hashLength)
{
  switch (hashLength) {
  case 20: return 0x14;
  case 28: return 0x34;
  case 32: return 0x44;
  case 48: return 0x54;
  case 64: return 0x64;
  default: return 0x00;
  }
}

// ---- RSA --------------------------------------------------------------------------------------

long SCCard_IAS::RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char key, SCRsaSignType type,
                         SCHashAlgo hash, unsigned short modulusBytes, const unsigned char* data,
                         unsigned short dataLength, unsigned char* out, unsigned short* outputLen)
{
  ZIRIZ_ASSERT(outputLen);
  if (type != SC_RSA_SIGN_PKCS1 && type != SC_RSA_SIGN_PKCS1_HASH)
    return SC_E_UNSUPPORTED_RSA_ALGO;
  // The guard is created without a transaction, which starts further down once a key has to be
  // set. Selection, key setting and signature then run as one unit, so another application cannot
  // replace the environment in between.
  SCTransactionGuard guard(*this, false);
  // Key 0 means the security environment is already in place: neither the path nor the key is
  // sent, and the card signs with whatever was set before.
  if (key != 0) {
    guard.BeginTransaction();
    if (path != nullptr && pathLength != 0) {
      long r = SelectByPath(path, pathLength, nullptr);
      if (r < 0)
        return r;
    }
    // Two data objects go to the card: 80 with the one-byte algorithm 02, and 84 with the key
    // reference. The path must be selected before this, since the reference is looked up from the
    // current directory.
    const unsigned char mse[6] = {0x80, 0x01, 0x02, 0x84, 0x01, key};
    long r = SendCommand(0x00, 0x22, 0x41, 0xA4, mse, sizeof mse, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6985)
      return SC_E_CSE_NOT_SET;
    if (lastSW != 0x9000)
      return StatusCode();
  }
  unsigned char info[256];
  const unsigned char* sent = data;
  unsigned short sentLength = dataLength;
  // For the hash type the caller passes a bare digest, which is wrapped in a DigestInfo first. A
  // 32-byte SHA-256 digest becomes 51 bytes: 19 bytes of prefix and the digest. The other type
  // sends the caller's bytes unchanged.
  if (type == SC_RSA_SIGN_PKCS1_HASH) {
    int n = scWriteDigestInfo(hash, data, dataLength, info, sizeof info);
    if (n <= 0)
      return SC_E_UNSUPPORTED_HASH_ALGO;
    sent = info;
    sentLength = static_cast<unsigned short>(n);
  }
  // The limit applies to what is really sent, after wrapping, because a short command carries at
  // most 255 data bytes.
  if (sent == nullptr || sentLength == 0 || sentLength > 255)
    return SC_E_INVALID_DATA_LENGTH;
  unsigned char resp[258];
  unsigned short got = 256;
  long r = SendCommand(0x00, 0x88, 0x00, 0x00, sent, sentLength, resp, &got);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000:
    return deliver(resp, got, out, outputLen);
  case 0x6700:
    return SC_E_INVALID_DATA_LENGTH;
  case 0x6981:
    return SC_E_INVALID_FILE_TYPE;
  case 0x6984:
    // The same status is read in two ways. When a key was set here and the caller gave no modulus
    // size, it is reported as an unsupported algorithm, otherwise as missing referenced data. This
    // is the sole use of modulusBytes.
    return (key != 0 && modulusBytes == 0) ? SC_E_UNSUPPORTED_RSA_ALGO : SC_E_NO_REFERENCED_DATA;
  case 0x6985:
    return SC_E_CSE_NOT_SET;
  default:
    return StatusCode();
  }
}

// Sets the key when one is given, then sends the cryptogram in one command or in two chained ones,
// depending on how much the reader takes. The plaintext comes with the answer to the last command
// and leaves through deliver.
long SCCard_IAS::RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char key,
                            SCRsaDecryptType type, const unsigned char* cryptogram, unsigned short n,
                            unsigned char* out, unsigned short* outLength)
{
  // The length has to be a multiple of 8 and at most 256 bytes, a 2048-bit modulus. The split
  // below relies on this: a cryptogram that needs two commands is long enough for both parts to be
  // non-empty.
  if (cryptogram == nullptr || n == 0 || n > 256 || n % 8 != 0)
    return SC_E_INVALID_DATA_LENGTH;
  if (type != SC_RSA_DECRYPT_PKCS1)
    return SC_E_UNSUPPORTED_RSA_ALGO;
  SCTransactionGuard guard(*this, false);
  if (key != 0) {
    guard.BeginTransaction();
    if (path != nullptr && pathLength != 0) {
      long r = SelectByPath(path, pathLength, nullptr);
      if (r < 0)
        return r;
    }
    const unsigned char mse[6] = {0x80, 0x01, 0x1A, 0x84, 0x01, key};
    long r = SendCommand(0x00, 0x22, 0x41, 0xB8, mse, sizeof mse, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return StatusCode();
  }
  unsigned int send = reader != nullptr ? reader->GetMaxApduSendBytes() : 255;
  if (send > 255)
    send = 255;
  // Secure messaging makes the command longer, so 32 bytes are held back for it: a limit of 255
  // leaves 223. The subtraction stops at 0 rather than wrapping round.
  if (IsSmActive())
    send = send > 32 ? send - 32 : 0;
  unsigned int recv = reader != nullptr ? reader->GetMaxApduRecvBytes() : 256;
  if (recv > 256)
    recv = 256;

  Wiped work;
  unsigned char* buf = work.bytes;
  const bool single = (send > 128 && send >= n) || (send <= 128 && n <= 129);
  const unsigned char* rest = cryptogram;
  unsigned int restLength = n;
  bool indicator = true;
  if (!single) {
    // Key 0 has not started a transaction yet, but a chain must not be interrupted by another
    // application's command, so it is started here too.
    guard.BeginTransaction();
    // k is the part sent first, chosen so that the remainder has a fixed size. With n = 256 and
    // send = 255, k is 128: the first command carries 129 bytes with the indicator and the second
    // carries 128. With send = 128, k is 127 and the parts are 128 and 129 bytes.
    const unsigned int k = (send <= 128 || send == 129) ? n - 129u : n - 128u;
    buf[0] = 0x81;
    std::memcpy(buf + 1, cryptogram, k);
    // Class byte 0x10 marks a command with more to follow. The card has to accept this part with
    // 9000 before the rest is sent.
    long r = SendCommand(0x10, 0x2A, 0x80, 0x86, buf, static_cast<unsigned short>(k + 1), nullptr, nullptr);
    if (r < 0)
      return r;
    switch (lastSW) {
    case 0x9000: break;
    case 0x6884:
    case 0x6700: return SC_E_INVALID_DATA_LENGTH;
    case 0x6984: return SC_E_NO_REFERENCED_DATA;
    case 0x6F86: return SC_E_KEY_CONTAINS_NO_DATA;
    case 0x6985: return SC_E_CSE_NOT_SET;
    case 0x6A80: return SC_E_UNSUPPORTED_RSA_ALGO;
    default: return StatusCode();
    }
    rest = cryptogram + k;
    restLength = n - k;
    // The 0x81 byte belongs to the start of the whole data, not to each command. Repeating it in
    // the second part would insert a stray byte into the cryptogram.
    indicator = false;
  }
  unsigned int pos = 0;
  if (indicator)
    buf[pos++] = 0x81;
  std::memcpy(buf + pos, rest, restLength);
  pos += restLength;
  // The answer goes into the upper half of the wiped buffer, so the plaintext is erased on return
  // whatever deliver says.
  unsigned char* plain = buf + 512;
  unsigned short got = static_cast<unsigned short>(recv);
  long r = SendCommand(0x00, 0x2A, 0x80, 0x86, buf, static_cast<unsigned short>(pos), plain, &got);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: return deliver(plain, got, out, outLength);
  case 0x6700: return SC_E_INVALID_DATA_LENGTH;
  case 0x6A80: return SC_E_CRYPT_ERROR;
  case 0x6A88: return SC_E_CSE_NOT_SET;
  default: return StatusCode();
  }
}

// ---- elliptic curves -----------------------------------------------------------------------------

long SCCard_IAS::ECSign(const unsigned short* path, unsigned short pathLength, unsigned char key, SCHashAlgo,
                        const unsigned char* digest, unsigned short digestLength, unsigned char* out,
                        unsigned short* outLength)
{
  if (digest == nullptr || digestLength == 0 || digestLength > 255)
    return SC_E_INVALID_DATA_LENGTH;
  if (path != nullptr && pathLength != 0) {
    long r = SelectByPath(path, pathLength, nullptr);
    if (r < 0)
      return r;
  }
  // The algorithm byte follows from the digest's length, as the hash argument is unnamed and
  // unused. A 32-byte digest gives 80 01 44 84 01 followed by the key reference.
  const unsigned char mse[6] = {0x80, 0x01, getHashAlgo(digestLength), 0x84, 0x01, key};
  long r = SendCommand(0x00, 0x22, 0x41, 0xB6, mse, sizeof mse, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6985)
    return SC_E_CSE_NOT_SET;
  if (lastSW != 0x9000)
    return StatusCode();
  unsigned char resp[258];
  unsigned short got = 256;
  r = SendCommand(0x00, 0x2A, 0x9E, 0x9A, digest, digestLength, resp, &got);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: {
    if (outLength == nullptr)
      return SC_OK;
    return deliver(resp, got, out, outLength);
  }
  case 0x6700: return SC_E_INVALID_DATA_LENGTH;
  case 0x6981: return SC_E_INVALID_FILE_TYPE;
  case 0x6984: return SC_E_NO_REFERENCED_DATA;
  case 0x6985: return SC_E_CSE_NOT_SET;
  default: return StatusCode();
  }
}

long SCCard_IAS::EcCommonSecret(const unsigned short* path, unsigned short pathLength, unsigned char key,
                                const unsigned char* publicPoint, unsigned short length, unsigned char* out,
                                unsigned short* outLength)
{
  // Without a key there is no environment to agree under: a caller error, not
  // a success that leaves the output untouched.
  if (key == 0)
    return SC_E_BAD_PARAMS;
  if (publicPoint == nullptr || length == 0 || length > 1023)
    return SC_E_INVALID_DATA_LENGTH;
  if (path != nullptr && pathLength != 0) {
    long r = SelectByPath(path, pathLength, nullptr);
    if (r < 0)
      return r;
  }
  const unsigned char mse[6] = {0x80, 0x01, 0x0B, 0x84, 0x01, key};
  long r = SendCommand(0x00, 0x22, 0x41, 0xB8, mse, sizeof mse, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  if (length > 254)
    return SC_E_INVALID_DATA_LENGTH;  // a short command carries at most 255 bytes
  Wiped work;
  // A single 0x00 byte precedes the point where RsaDecrypt puts 0x81. A 65-byte uncompressed P-256
  // point therefore goes out as 66 bytes, and 254 is the longest point that fits beside it.
  work.bytes[0] = 0x00;
  std::memcpy(work.bytes + 1, publicPoint, length);
  unsigned char* secret = work.bytes + 512;
  unsigned short got = 256;
  r = SendCommand(0x00, 0x2A, 0x80, 0x86, work.bytes, static_cast<unsigned short>(length + 1), secret, &got);
  if (r < 0)
    return r;
  switch (lastSW) {
  case 0x9000: return deliver(secret, got, out, outLength);
  case 0x6700: return SC_E_INVALID_DATA_LENGTH;
  case 0x6A80: return SC_E_CRYPT_ERROR;
  case 0x6A88: return SC_E_CSE_NOT_SET;
  default: return StatusCode();
  }
}

// ---- Diffie-Hellman environment -------------------------------------------------------------------

long SCCard_IAS::DhSetPublicKey(const unsigned char* value, unsigned short length, unsigned char key, SCHashAlgo hash)
{
  // Hash values 1 and -1 share one algorithm byte and 3 has its own. Other values are refused
  // before anything is sent to the card.
  unsigned char algorithm;
  if (static_cast<int>(hash) == 1 || static_cast<int>(hash) == -1)
    algorithm = 0x1B;
  else if (static_cast<int>(hash) == 3)
    algorithm = 0x9B;
  else
    return SC_E_UNSUPPORTED_HASH_ALGO;
  // A null value is accepted together with length 0 and then produces an empty 91 object.
  if (value == nullptr && length != 0)
    return SC_E_BAD_PARAMS;
  Wiped work;
  unsigned char* d = work.bytes;
  unsigned int pos = 0;
  d[pos++] = 0x80;
  d[pos++] = 0x01;
  d[pos++] = algorithm;
  d[pos++] = 0x83;
  d[pos++] = 0x01;
  d[pos++] = key;
  d[pos++] = 0x91;
  // Data longer than one command goes in chained commands
  // (ManageSecurityEnvironment), so the public values of 2048-bit groups fit.
  size_t l = asnBerTlvWriteLength(length, d + pos, sizeof work.bytes - pos);
  // A length of 0 from the encoder means it could not write the field. A 256-byte value needs the
  // three length bytes 82 01 00, so the template takes 7 + 3 + 256 = 266 bytes; 1014 is the
  // longest value that fits the buffer.
  if (l == 0 || pos + l + length > sizeof work.bytes)
    return SC_E_INVALID_DATA_LENGTH;
  pos += static_cast<unsigned int>(l);
  if (length != 0)
    std::memcpy(d + pos, value, length);
  pos += length;
  return ManageSecurityEnvironment(0x41, 0xA6, d, static_cast<unsigned short>(pos));
}

long SCCard_IAS::DhGetPublicKey(unsigned char* out, unsigned short* outLength, unsigned char, SCHashAlgo*)
{
  // The list names what to fetch: a 4D header list holding the template A6, and within it the
  // object 91 with length 0. It is the same object that DhSetPublicKey fills in.
  static const unsigned char list[6] = {0x4D, 0x04, 0xA6, 0x02, 0x91, 0x00};
  SCFileHeader_IAS h(0x4D);
  long r = GetDataTlv(0x3FFF, list, sizeof list, h);
  if (r < 0)
    return r;
  unsigned int hl = 0;
  const unsigned char* body = h.GetHeaderData(&hl);
  size_t th = 0, vl = 0, el = 0;
  const unsigned char* v = body != nullptr ? asnBerTlvFindObject(body, hl, 0x91, &th, &vl, &el, 3) : nullptr;
  if (v == nullptr)
    return SC_E_KEY_CONTAINS_NO_DATA;
  const unsigned char* p = v + th;
  // Leading zero bytes are dropped, so the result can be shorter than the group's modulus: 00 00
  // 5A 31 comes out as the two bytes 5A 31. A caller needing a fixed width has to pad it again. A
  // value made of zeros alone counts as no key.
  while (vl != 0 && *p == 0) {
    ++p;
    --vl;
  }
  if (vl == 0)
    return SC_E_KEY_CONTAINS_NO_DATA;
  if (outLength == nullptr)
    return SC_E_BAD_PARAMS;
  return deliver(p, static_cast<unsigned short>(vl), out, outLength);
}

long SCCard_IAS::MseSetKeyAndAlgo(unsigned char key, unsigned int algorithm, int usage)
{
  unsigned char d[16];
  unsigned int pos = 0;
  d[pos++] = 0x80;
  // Algorithms up to 255 take one byte and larger ones four, most significant first: 0x1234 is
  // written as 80 04 00 00 12 34. The lowest byte is common to both forms and is written after the
  // branch.
  if (algorithm > 255) {
    d[pos++] = 0x04;
    d[pos++] = static_cast<unsigned char>(algorithm >> 24);
    d[pos++] = static_cast<unsigned char>(algorithm >> 16);
    d[pos++] = static_cast<unsigned char>(algorithm >> 8);
  } else {
    d[pos++] = 0x01;
  }
  d[pos++] = static_cast<unsigned char>(algorithm);
  d[pos++] = 0x83;
  d[pos++] = 0x01;
  d[pos++] = key;
  // A negative usage leaves the 95 object out. With it and a four-byte algorithm the data comes to
  // 12 bytes, within the 16 reserved.
  if (usage >= 0) {
    d[pos++] = 0x95;
    d[pos++] = 0x01;
    d[pos++] = static_cast<unsigned char>(usage);
  }
  // This command goes out without secure messaging even when a session is active, unlike the other
  // environment commands here.
  long r = SendCommand_noSM(0x00, 0x22, 0xC1, 0xA4, d, static_cast<unsigned short>(pos), nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

// ---- chained data-object transfers -------------------------------------------------------------

long SCCard_IAS::PutDataChained(unsigned short tag, const unsigned char* data, unsigned int length)
{
  if (data == nullptr && length != 0)
    return SC_E_BAD_PARAMS;
  // Under secure messaging a part grows by its padding, the cryptogram's
  // header, Le and the MAC (up to 32 bytes): the protected command must still
  // fit a short APDU.
  unsigned int chunk = IsSmActive() ? 255 - 32 : 250;
  if (reader != nullptr && reader->GetMaxApduRecvBytes() < chunk)
    chunk = reader->GetMaxApduRecvBytes();
  if (chunk == 0)
    return SC_E_BAD_USAGE;
  SCTransactionGuard guard(*this, false);
  const unsigned char p1 = static_cast<unsigned char>(tag >> 8), p2 = static_cast<unsigned char>(tag);
  unsigned int pos = 0;
  // The comparison is strict, so the last part is left for the closing command below: 600 bytes
  // with a chunk of 250 go as 250, 250 and 100, and exactly 250 go in one unchained command.
  // Length 0 still sends one empty command.
  while (length - pos > chunk) {
    guard.BeginTransaction();
    long r = SendCommand(0x10, 0xDB, p1, p2, data + pos, static_cast<unsigned short>(chunk), nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW != 0x9000) {
      m_secretChain = false;
      return StatusCode();
    }
    pos += chunk;
  }
  long r = SendCommand(0x00, 0xDB, p1, p2, length != 0 ? data + pos : nullptr,
                       static_cast<unsigned short>(length - pos), nullptr, nullptr);
  // Cleared before r is examined, so a transport failure of the closing command leaves the flag
  // down as well.
  m_secretChain = false;
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_IAS::GetDataTlv(unsigned short tag, const unsigned char* headerList, unsigned short length,
                            SCFileHeader_IAS& out)
{
  constexpr size_t kLimit = 65535;
  std::vector<unsigned char> answer;
  // Without secure messaging the first answer holds at most 256 bytes and the rest is fetched in
  // rounds. Under secure messaging the buffer is made large enough for the whole answer at once.
  size_t capacity = IsSmActive() ? kLimit : 256;
  answer.resize(capacity + 2);
  SCTransactionGuard guard(*this, true);
  unsigned short got = static_cast<unsigned short>(capacity > 0xFFFF ? 0xFFFF : capacity);
  long r = SendCommand(0x00, 0xCB, static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag), headerList,
                       length, answer.data(), &got);
  if (r < 0)
    return r;
  size_t used = got;
  // Each round must bring bytes, and the whole stays within 64 KiB.
  while ((lastSW >> 8) == 0x61) {
    // The low byte of a 61xx status tells how many bytes are waiting, and 00 stands for 256. The
    // buffer grows before the fetch, and answer.data() is taken afresh since resizing may move it.
    const size_t more = (lastSW & 0xFF) != 0 ? (lastSW & 0xFF) : 256;
    if (used + more > kLimit)
      return SC_E_TOO_MUCH_DATA;
    if (answer.size() < used + more + 2)
      answer.resize(used + more + 2);
    unsigned short part = static_cast<unsigned short>(more);
    r = SendCommand(0x00, 0xC0, 0x00, 0x00, nullptr, 0, answer.data() + used, &part);
    if (r < 0)
      return r;
    // An empty answer that still announces more data would keep the loop running for ever, so it
    // is treated as malformed.
    if (part == 0 && (lastSW >> 8) == 0x61)
      return SC_E_INVALID_DATA_FORMAT;
    used += part;
  }
  if (lastSW != 0x9000)
    return StatusCode();
  return out.Read(answer.data(), static_cast<unsigned int>(used));
}
