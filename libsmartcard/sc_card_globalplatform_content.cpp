// Card-content management through the GlobalPlatform card manager: GET STATUS,
// INSTALL, DELETE, PUT KEY with key check values, SET STATUS, MANAGE CHANNEL and
// the raw commands of secure-channel set-up.
#include <cstring>
#include <memory>
#include <vector>

#include "StrUtils.h"
#include "bertlv.h"
#include "sc_buffer.h"
#include "ZirizException.h"
#include "sc_card_classic.h"
#include "sc_card_globalplatform.h"
#include "sc_smcipher.h"

namespace {

// Wiped on release: key fields and INSTALL data can hold keys.
struct WipedBytes {
  std::vector<unsigned char> b;
  ~WipedBytes()
  {
    if (!b.empty())
      ZeroizeMemory(b.data(), b.size());
  }
  void put(unsigned char c) { b.push_back(c); }
  void put(const unsigned char* p, unsigned int n)
  {
    if (n != 0)
      b.insert(b.end(), p, p + n);
  }
  void berLength(unsigned int n)
  {
    if (n < 0x80) {
      put(static_cast<unsigned char>(n));
    } else if (n < 0x100) {
      put(0x81);
      put(static_cast<unsigned char>(n));
    } else {
      put(0x82);
      put(static_cast<unsigned char>(n >> 8));
      put(static_cast<unsigned char>(n));
    }
  }
  void lv(const unsigned char* p, unsigned int n)
  {
    put(static_cast<unsigned char>(n));
    put(p, n);
  }
  void berLv(const unsigned char* p, unsigned int n)
  {
    berLength(n);
    put(p, n);
  }
};

bool requiredAid(const unsigned char* aid, unsigned int n) { return aid != nullptr && n >= 5 && n <= 16; }
bool optionalAid(const unsigned char* aid, unsigned int n) { return n == 0 || requiredAid(aid, n); }
unsigned int lenOf(const unsigned char* p, unsigned int n) { return p != nullptr ? n : 0; }

bool isDesFamily(unsigned int typeByte) { return typeByte >= 0x80 && typeByte <= 0x84; }

constexpr unsigned int kMaxGetStatusRounds = 256;

}  // namespace

// ---- size rules ------------------------------------------------------------------------

unsigned int SCCard_GlobalPlatform::DeleteChunkSize() const
{
  unsigned int size = 255;
  if (reader != nullptr) {
    unsigned int m = reader->GetMaxApduSendBytes();
    if (m < 255)
      size = m;
  }
  if (IsSmActive()) {
    unsigned int o = smContext->GetSMCommandOverhead(static_cast<unsigned short>(size), 256);
    size = size > o ? size - o : 0;
  }
  return size < 32 ? 32 : size;
}

unsigned int SCCard_GlobalPlatform::InstallChunkSize() const
{
  unsigned int size = reader != nullptr ? reader->GetMaxApduSendBytes() : 255;
  if (IsSmActive()) {
    unsigned int o = smContext->GetSMCommandOverhead(static_cast<unsigned short>(size), 256);
    size = size > o ? size - o : 0;
  }
  return size < 32 ? 32 : size;
}

long SCCard_GlobalPlatform::SendChunked(unsigned char ins, unsigned char p1, unsigned char p2,
                                        const unsigned char* data, unsigned int length, unsigned int chunk,
                                        bool markMore)
{
  SCTransactionGuard guard(*this, true);
  unsigned int done = 0;
  do {
    unsigned int n = length - done < chunk ? length - done : chunk;
    const bool last = done + n >= length;
    unsigned char resp[258];
    unsigned short got = 256;
    const unsigned char q1 = markMore ? static_cast<unsigned char>(last ? p1 : (p1 | 0x80)) : p1;
    long r = SendCommand(0x80, ins, q1, p2, n != 0 ? data + done : nullptr, static_cast<unsigned short>(n), resp,
                         &got);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return StatusCode();
    done += n;
  } while (done < length);
  return SC_OK;
}

// ---- GET STATUS ---------------------------------------------------------------------------

long SCCard_GlobalPlatform::ParseGetStatusResponse(unsigned char p1, unsigned char p2, const unsigned char* data,
                                                   unsigned int length, SCFileHeader_GlobalPlatformList& entries)
{
  SCFileHeader_GlobalPlatformList parsed;
  unsigned int at = 0;
  while (at < length) {
    const unsigned char* p = data + at;
    const unsigned int rest = length - at;
    std::unique_ptr<SCFileHeader_GlobalPlatform> entry(new (std::nothrow) SCFileHeader_GlobalPlatform(SC_FH_FCI));
    if (!entry)
      return SC_E_NO_MEMORY;
    unsigned int used = 0;
    if ((p2 & 0x02) != 0) {
      unsigned int tag = 0;
      const unsigned char* value = nullptr;
      size_t valueLength = 0;
      size_t n = asnBerTlvReadObject(p, rest, &tag, &value, &valueLength);
      if (n == 0 || n > rest)
        return SC_E_INVALID_DATA_FORMAT;
      if (!entry->SetHeaderType(tag) ||
          !entry->SetHeaderData(value, static_cast<unsigned int>(valueLength)))
        return SC_E_NO_MEMORY;
      used = static_cast<unsigned int>(n);
    } else {
      const unsigned char* aid = nullptr;
      unsigned int aidLen = 0;
      unsigned char life = 0, priv = 0;
      used = SCFileHeader_GlobalPlatform::ParseRawGPRegistryData(p, rest, aid, aidLen, life, priv, nullptr, nullptr,
                                                                 nullptr);
      if (used == 0)
        return SC_E_INVALID_DATA_FORMAT;
      if ((p1 & 0x10) != 0 && used < rest) {
        unsigned int modules = 0;
        unsigned int full = SCFileHeader_GlobalPlatform::ParseRawGPRegistryData(p, rest, aid, aidLen, life, priv,
                                                                                &modules, nullptr, nullptr);
        if (full != 0) {
          used = full;
        } else {
          const unsigned char* a2 = nullptr;
          unsigned int l2 = 0;
          unsigned char x = 0, y = 0;
          if (SCFileHeader_GlobalPlatform::ParseRawGPRegistryData(p + used, rest - used, a2, l2, x, y, nullptr,
                                                                  nullptr, nullptr) == 0)
            return SC_E_INVALID_DATA_FORMAT;
        }
      }
      if (!entry->SetHeaderType(SC_FH_RAW) || !entry->SetHeaderData(p, used))
        return SC_E_NO_MEMORY;
    }
    at += used;
    if (parsed.AddTail(entry.get()) == nullptr)
      return SC_E_NO_MEMORY;
    entry.release();
  }
  while (!parsed.IsEmpty())
    entries.AddTail(parsed.RemoveHead());
  return SC_OK;
}

long SCCard_GlobalPlatform::GPGetStatus(unsigned char p1, unsigned char p2, const unsigned char* aid,
                                        unsigned short aidLength, SCFileHeader_GlobalPlatformList* entries,
                                        unsigned int* count, const SCFileHeader* criteria)
{
  if (count != nullptr)
    *count = 0;
  if (aid == nullptr)
    aidLength = 0;
  unsigned int maximum = 255;
  if (reader != nullptr && reader->GetMaxApduSendBytes() < maximum)
    maximum = reader->GetMaxApduSendBytes();
  WipedBytes c;
  if (aidLength > 127 || 2u + aidLength > maximum)
    return SC_E_BAD_PARAMS;
  c.put(0x4F);
  c.lv(aid, aidLength);
  if (criteria != nullptr) {
    unsigned int n = 0;
    const unsigned char* d = criteria->GetHeaderData(&n);
    if (criteria->DoesHeaderContainsTlvObjects()) {
      unsigned int at = 0;
      while (at < n) {
        unsigned int tag = 0;
        const unsigned char* v = nullptr;
        size_t vl = 0;
        size_t used = asnBerTlvReadObject(d + at, n - at, &tag, &v, &vl);
        if (used == 0)
          return SC_E_BAD_PARAMS;
        if (tag != 0x4F)
          c.put(d + at, static_cast<unsigned int>(used));
        at += static_cast<unsigned int>(used);
      }
    } else {
      c.put(d, n);
    }
    if (c.b.size() > maximum)
      return SC_E_BAD_PARAMS;
  }

  unsigned char resp[258];
  unsigned short got = 256;
  long r = SendCommand(0x80, 0xF2, p1, p2, c.b.data(), static_cast<unsigned short>(c.b.size()), resp, &got);
  if (r < 0)
    return r;
  long result = SC_OK;
  if (lastSW == 0x6310)
    result = StatusCode();
  else if (lastSW != 0x9000)
    return StatusCode();

  SCFileHeader_GlobalPlatformList parsed;
  r = ParseGetStatusResponse(p1, p2, resp, got, parsed);
  if (r < 0)
    return r;
  if (count == nullptr) {
    if (entries != nullptr && !parsed.IsEmpty())
      entries->AddTail(parsed.RemoveHead());
    return result;
  }
  *count = static_cast<unsigned int>(parsed.GetCount());
  if (entries != nullptr)
    while (!parsed.IsEmpty())
      entries->AddTail(parsed.RemoveHead());
  return result;
}

long SCCard_GlobalPlatform::GPGetStatus(GetStatusFilter filter, const unsigned char* aid, unsigned short aidLength,
                                        SCFileHeader_GlobalPlatformList& list, const SCFileHeader* criteria,
                                        bool tlvFormat)
{
  unsigned char p2 = tlvFormat ? 0x02 : 0x00;
  const long more = SC_CardStatus(0x6310);
  SCTransactionGuard guard(*this, true);
  for (unsigned int round = 0;; ++round) {
    // The card's paging must end: a bounded number of rounds, each with entries.
    if (round >= kMaxGetStatusRounds)
      return SC_E_INVALID_DATA_FORMAT;
    SCFileHeader_GlobalPlatformList batch;
    unsigned int count = 0;
    long r = GPGetStatus(filter, p2, aid, aidLength, &batch, &count, criteria);
    if (r < 0 && r != more)
      return r;
    if (r == more && count == 0)
      return SC_E_INVALID_DATA_FORMAT;
    while (!batch.IsEmpty())
      list.AddTail(batch.RemoveHead());
    if (r != more)
      return r;
    p2 |= 0x01;
  }
}

// ---- INSTALL --------------------------------------------------------------------------------

long SCCard_GlobalPlatform::GPInstall(unsigned char p1, unsigned char p2, const unsigned char* data,
                                      unsigned int length)
{
  if (data == nullptr)
    length = 0;
  return SendChunked(0xE6, p1, p2, data, length, InstallChunkSize(), false);
}

long SCCard_GlobalPlatform::GPInstallForLoad(const unsigned char* loadFileAid, unsigned int loadFileAidLen,
                                             const unsigned char* sdAid, unsigned int sdAidLen,
                                             const unsigned char* hash, unsigned int hashLen,
                                             const unsigned char* params, unsigned int paramsLen,
                                             const unsigned char* token, unsigned int tokenLen, bool combined)
{
  sdAidLen = lenOf(sdAid, sdAidLen);
  hashLen = lenOf(hash, hashLen);
  paramsLen = lenOf(params, paramsLen);
  tokenLen = lenOf(token, tokenLen);
  if (!requiredAid(loadFileAid, loadFileAidLen) || !optionalAid(sdAid, sdAidLen) || hashLen > 127 ||
      paramsLen > 0xFFFF || tokenLen > 0xFFFF)
    return SC_E_BAD_PARAMS;
  WipedBytes d;
  d.lv(loadFileAid, loadFileAidLen);
  d.lv(sdAid, sdAidLen);
  d.lv(hash, hashLen);
  d.berLv(params, paramsLen);
  d.berLv(token, tokenLen);
  return GPInstall(0x02, combined ? 0x01 : 0x00, d.b.data(), static_cast<unsigned int>(d.b.size()));
}

namespace {
long buildForInstall(WipedBytes& d, const unsigned char* elfAid, unsigned int elfAidLen,
                     const unsigned char* moduleAid, unsigned int moduleAidLen, const unsigned char* appAid,
                     unsigned int appAidLen, unsigned int privileges, const unsigned char* params,
                     unsigned int paramsLen, const unsigned char* token, unsigned int tokenLen)
{
  elfAidLen = lenOf(elfAid, elfAidLen);
  moduleAidLen = lenOf(moduleAid, moduleAidLen);
  paramsLen = lenOf(params, paramsLen);
  tokenLen = lenOf(token, tokenLen);
  if (!optionalAid(elfAid, elfAidLen) || !optionalAid(moduleAid, moduleAidLen) || !requiredAid(appAid, appAidLen) ||
      paramsLen < 2 || paramsLen > 0xFFFF || tokenLen > 0xFFFF)
    return SC_E_BAD_PARAMS;
  unsigned char priv[3];
  unsigned int privLen = SCFileHeader_GlobalPlatform::writePrivileges(privileges, priv);
  d.lv(elfAid, elfAidLen);
  d.lv(moduleAid, moduleAidLen);
  d.lv(appAid, appAidLen);
  d.lv(priv, privLen);
  d.berLv(params, paramsLen);
  d.berLv(token, tokenLen);
  return SC_OK;
}
}  // namespace

long SCCard_GlobalPlatform::GPInstallForInstall(const unsigned char* elfAid, unsigned int elfAidLen,
                                                const unsigned char* moduleAid, unsigned int moduleAidLen,
                                                const unsigned char* appAid, unsigned int appAidLen,
                                                unsigned int privileges, const unsigned char* params,
                                                unsigned int paramsLen, const unsigned char* token,
                                                unsigned int tokenLen, bool combined)
{
  WipedBytes d;
  long r = buildForInstall(d, elfAid, elfAidLen, moduleAid, moduleAidLen, appAid, appAidLen, privileges, params,
                           paramsLen, token, tokenLen);
  if (r < 0)
    return r;
  return GPInstall(0x04, combined ? 0x03 : 0x00, d.b.data(), static_cast<unsigned int>(d.b.size()));
}

long SCCard_GlobalPlatform::GPInstallForInstallAndMakeSelectable(
    const unsigned char* elfAid, unsigned int elfAidLen, const unsigned char* moduleAid, unsigned int moduleAidLen,
    const unsigned char* appAid, unsigned int appAidLen, unsigned int privileges, const unsigned char* params,
    unsigned int paramsLen, const unsigned char* token, unsigned int tokenLen, bool combined)
{
  WipedBytes d;
  long r = buildForInstall(d, elfAid, elfAidLen, moduleAid, moduleAidLen, appAid, appAidLen, privileges, params,
                           paramsLen, token, tokenLen);
  if (r < 0)
    return r;
  return GPInstall(0x0C, combined ? 0x03 : 0x00, d.b.data(), static_cast<unsigned int>(d.b.size()));
}

long SCCard_GlobalPlatform::GPInstallClassICApplet(unsigned char systemKeyRef, unsigned char macKeyRef,
                                                   unsigned char encKeyRef, const unsigned char* key,
                                                   unsigned int keyLength, unsigned int parameter1,
                                                   unsigned int parameter2, bool defaultSelected)
{
  unsigned char params[23];
  const long written = SCCard_ClassIC::WriteInstallParams(params, sizeof params, systemKeyRef, macKeyRef, encKeyRef,
                                                          key, keyLength, parameter1, parameter2);
  if (written < 0)
    return written;
  if (written != static_cast<long>(sizeof params))
    throw ZirizException("Assertion rv == 23 failed in libsmartcard/sc_card_globalplatform", __LINE__);
  const long r = GPInstallForInstallAndMakeSelectable(
      SCCard_ClassIC::packageAid, sizeof SCCard_ClassIC::packageAid, SCCard_ClassIC::installAid,
      sizeof SCCard_ClassIC::installAid, SCCard_ClassIC::appletId, sizeof SCCard_ClassIC::appletId,
      defaultSelected ? 0x04 : 0x00, params, sizeof params, nullptr, 0, false);
  // The parameters carry the applet's key.
  ZeroizeMemory(params, sizeof params);
  return r;
}

long SCCard_GlobalPlatform::GPInstallForMakeSelectable(const unsigned char* appAid, unsigned int appAidLen,
                                                       unsigned int privileges, const unsigned char* params,
                                                       unsigned int paramsLen, const unsigned char* token,
                                                       unsigned int tokenLen, bool combined)
{
  paramsLen = lenOf(params, paramsLen);
  tokenLen = lenOf(token, tokenLen);
  if (!requiredAid(appAid, appAidLen) || paramsLen > 127 || tokenLen > 0xFFFF)
    return SC_E_BAD_PARAMS;
  unsigned char priv[3];
  unsigned int privLen = SCFileHeader_GlobalPlatform::writePrivileges(privileges, priv);
  WipedBytes d;
  d.put(0x00);
  d.put(0x00);
  d.lv(appAid, appAidLen);
  d.lv(priv, privLen);
  d.lv(params, paramsLen);
  d.berLv(token, tokenLen);
  return GPInstall(0x08, combined ? 0x03 : 0x00, d.b.data(), static_cast<unsigned int>(d.b.size()));
}

long SCCard_GlobalPlatform::GPInstallForExtradition(const unsigned char* sdAid, unsigned int sdAidLen,
                                                    const unsigned char* appAid, unsigned int appAidLen,
                                                    const unsigned char* params, unsigned int paramsLen,
                                                    const unsigned char* token, unsigned int tokenLen)
{
  paramsLen = lenOf(params, paramsLen);
  tokenLen = lenOf(token, tokenLen);
  if (!requiredAid(sdAid, sdAidLen) || !requiredAid(appAid, appAidLen) || paramsLen > 127 || tokenLen > 0xFFFF)
    return SC_E_BAD_PARAMS;
  WipedBytes d;
  d.lv(sdAid, sdAidLen);
  d.put(0x00);
  d.lv(appAid, appAidLen);
  d.put(0x00);
  d.berLv(params, paramsLen);
  d.berLv(token, tokenLen);
  return GPInstall(0x10, 0x00, d.b.data(), static_cast<unsigned int>(d.b.size()));
}

long SCCard_GlobalPlatform::GPInstallForPersonalization(const unsigned char* appAid, unsigned int appAidLen)
{
  if (!requiredAid(appAid, appAidLen))
    return SC_E_BAD_PARAMS;
  WipedBytes d;
  d.put(0x00);
  d.put(0x00);
  d.lv(appAid, appAidLen);
  d.put(0x00);
  d.put(0x00);
  d.put(0x00);
  return GPInstall(0x20, 0x00, d.b.data(), static_cast<unsigned int>(d.b.size()));
}

// ---- DELETE ------------------------------------------------------------------------------------

long SCCard_GlobalPlatform::GPDelete(unsigned char p2, const unsigned char* data, unsigned short length)
{
  if (data == nullptr)
    length = 0;
  return SendChunked(0xE4, 0x00, p2, data, length, DeleteChunkSize(), true);
}

long SCCard_GlobalPlatform::GPDeleteByAID(const unsigned char* aid, unsigned short length, bool related)
{
  if (aid == nullptr || length == 0 || length > 127)
    return SC_E_BAD_PARAMS;
  WipedBytes d;
  d.put(0x4F);
  d.lv(aid, length);
  return GPDelete(related ? 0x80 : 0x00, d.b.data(), static_cast<unsigned short>(d.b.size()));
}

long SCCard_GlobalPlatform::GPDeleteKey(unsigned char keyId, unsigned char keyVersion)
{
  unsigned char d[6];
  unsigned short n = 0;
  if (keyId != 0xFF) {
    d[n++] = 0xD0;
    d[n++] = 0x01;
    d[n++] = keyId;
  }
  if (keyVersion != 0xFF) {
    d[n++] = 0xD2;
    d[n++] = 0x01;
    d[n++] = keyVersion;
  }
  return GPDelete(0x00, n != 0 ? d : nullptr, n);
}

// ---- PUT KEY ------------------------------------------------------------------------------------

bool SCCard_GlobalPlatform::KeyNeedsEncryption(KeyType type, unsigned int flags)
{
  const unsigned int typeByte = type & 0xFF;
  switch ((flags >> 2) & 0x3) {
  case 0x1: return true;
  case 0x2: return false;
  default: return typeByte != 0xA0 && typeByte != 0xA1;
  }
}

bool SCCard_GlobalPlatform::GPEncryptKeyData(SCEncAlgo mode, SCBcAlgo cipher, const unsigned char* wrapKey,
                                             unsigned int wrapKeyLength, unsigned int length,
                                             const unsigned char* key, unsigned char* out, unsigned char* kcv,
                                             SCBcAlgo kcvCipher)
{
  if (key == nullptr)
    return false;
  if (out != nullptr) {
    if (cipher == SC_BC_ALGO_NONE) {
      std::memmove(out, key, length);
    } else if (length != 0 && scEncrypt(mode, cipher, SC_PAD_ALGO_NOPAD, wrapKey, wrapKeyLength, nullptr, 0, key,
                                        length, out, length) != length) {
      return false;
    }
  }
  if (kcv != nullptr && kcvCipher != SC_BC_ALGO_NONE) {
    unsigned char zero[16] = {}, block[16];
    unsigned int bs = scGetBcBlockBytes(kcvCipher);
    if (bs == 0 || bs > sizeof zero ||
        scEncrypt(SC_ENC_ALGO_ECB, kcvCipher, SC_PAD_ALGO_NOPAD, key, length, nullptr, 0, zero, bs, block,
                  sizeof block) != bs)
      return false;
    std::memcpy(kcv, block, 3);
  }
  return true;
}

long SCCard_GlobalPlatform::GPEncryptKeyData(unsigned int length, const unsigned char* key, unsigned char* out,
                                             unsigned char* kcv, SCBcAlgo kcvCipher)
{
  if (smContext == nullptr)
    return SC_E_BAD_USAGE;
  if (out != nullptr) {
    // A key that is to travel encrypted is never sent in clear: without the
    // channel's data-encryption key the request is refused.
    if (!smContext->IsDekActive())
      return SC_E_BAD_USAGE;
    unsigned int outLen = length;
    long r = smContext->EncryptSensitiveData(key, length, out, outLen);
    if (r < 0)
      return r;
    if (outLen != length)
      return SC_E_CRYPT_ERROR;
  }
  // A check value that cannot be computed is not sent as zeros.
  if (kcv != nullptr && kcvCipher != SC_BC_ALGO_NONE &&
      !GPEncryptKeyData(SC_ENC_ALGO_ECB, SC_BC_ALGO_NONE, nullptr, 0, length, key, nullptr, kcv, kcvCipher))
    return SC_E_CRYPT_ERROR;
  return SC_OK;
}

long SCCard_GlobalPlatform::GPWriteKeyDataField(unsigned char* dst, unsigned int size, KeyType type,
                                                const unsigned char* key, unsigned int keyLength, unsigned int flags,
                                                const unsigned char** kcv, KeyUsage usage, KeyAccess access)
{
  if (kcv != nullptr)
    *kcv = nullptr;
  if (dst == nullptr || key == nullptr || keyLength > 0xFFFF)
    return SC_E_BAD_PARAMS;
  const bool extended = (type & 0xFF00) == 0xFF00;
  const unsigned int typeByte = type & 0xFF;
  const bool encrypt = KeyNeedsEncryption(type, flags);
  SCBcAlgo kcvCipher = SC_BC_ALGO_NONE;
  if (isDesFamily(typeByte)) {
    if ((flags & KF_NO_KCV) == 0)
      kcvCipher = keyLength == 24 ? SC_BC_ALGO_3DES : keyLength == 16 ? SC_BC_ALGO_3DES112 : SC_BC_ALGO_DES;
  } else if ((flags & 0x3) == 0x1) {
    return SC_E_UNIMPLEMENTED_FEATURE;
  }
  const unsigned int lenLen = keyLength < 0x80 ? 1 : keyLength < 0x100 ? 2 : 3;
  unsigned int need = (extended ? 2 : 1) + lenLen + keyLength + 1 + (kcvCipher != SC_BC_ALGO_NONE ? 3 : 0);
  if (extended)
    need += (usage >= 0 ? 2 : 1) + (access >= 0 ? 2 : 1);
  if (size <= need)
    return SC_E_INSUFFICIENT_BUFFER;

  unsigned int at = 0;
  if (extended) {
    dst[at++] = 0xFF;
    dst[at++] = static_cast<unsigned char>(typeByte);
  } else {
    dst[at++] = static_cast<unsigned char>(typeByte);
  }
  at += static_cast<unsigned int>(asnBerTlvWriteLength(keyLength, dst + at, size - at));
  unsigned char* value = dst + at;
  at += keyLength;
  unsigned char check[3] = {};
  const bool withKcv = kcvCipher != SC_BC_ALGO_NONE;
  if (encrypt) {
    long r = GPEncryptKeyData(keyLength, key, value, withKcv ? check : nullptr, kcvCipher);
    if (r < 0) {
      ZeroizeMemory(dst, size);
      return r;
    }
  } else {
    std::memcpy(value, key, keyLength);
    if (withKcv && !GPEncryptKeyData(SC_ENC_ALGO_ECB, SC_BC_ALGO_NONE, nullptr, 0, keyLength, key, nullptr, check,
                                     kcvCipher)) {
      ZeroizeMemory(dst, size);
      return SC_E_CRYPT_ERROR;
    }
  }
  dst[at++] = withKcv ? 0x03 : 0x00;
  if (withKcv) {
    std::memcpy(dst + at, check, 3);
    if (kcv != nullptr)
      *kcv = dst + at;
    at += 3;
  }
  if (extended) {
    if (usage >= 0) {
      dst[at++] = 0x01;
      dst[at++] = static_cast<unsigned char>(usage);
    } else {
      dst[at++] = 0x00;
    }
    if (access >= 0) {
      dst[at++] = 0x01;
      dst[at++] = static_cast<unsigned char>(access);
    } else {
      dst[at++] = 0x00;
    }
  }
  return at;
}

long SCCard_GlobalPlatform::GPPutKey(unsigned char p1, unsigned char p2, const unsigned char* data,
                                     unsigned short length, unsigned char* resp, unsigned short* respLength)
{
  if (resp == nullptr)
    respLength = nullptr;
  long r = SendCommand(0x80, 0xD8, p1, p2, data, length, resp, respLength);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_GlobalPlatform::GPPutKey(unsigned char p1, unsigned char p2, unsigned char newVersion, KeyType type,
                                     const unsigned char* key, unsigned short keyLength, unsigned int flags,
                                     KeyUsage usage, KeyAccess access)
{
  if (key == nullptr || keyLength % 8 != 0)
    return SC_E_BAD_PARAMS;
  WipedBytes d;
  d.b.resize(1u + keyLength + 16u);
  d.b[0] = newVersion;
  const unsigned char* kcv = nullptr;
  long n = GPWriteKeyDataField(d.b.data() + 1, static_cast<unsigned int>(d.b.size() - 1), type, key, keyLength,
                               flags, &kcv, usage, access);
  if (n < 0)
    return n;
  unsigned char check[3] = {};
  if (kcv != nullptr)
    std::memcpy(check, kcv, 3);
  unsigned char resp[258];
  unsigned short got = 256;
  long r = GPPutKey(static_cast<unsigned char>(p1 | (flags & KF_MORE_KEYS)), p2, d.b.data(),
                    static_cast<unsigned short>(1 + n), resp, &got);
  if (r < 0)
    return r;
  if (kcv != nullptr && got > 3 && std::memcmp(resp + 1, check, 3) != 0)
    return SC_E_CARD_DATA_CHECK_FAILED;
  return got != 0 ? resp[0] : 0;
}

long SCCard_GlobalPlatform::GPPut3DesKey(unsigned char p1, unsigned char p2, unsigned char newVersion,
                                         const unsigned char* key16, unsigned int flags)
{
  return GPPutKey(p1, p2, newVersion, KT_DES_IMPLICIT, key16, key16 != nullptr ? 16 : 0, flags, -1, -1);
}

long SCCard_GlobalPlatform::GPPutSecureChannelKeys(unsigned char p1, unsigned char newVersion, KeyType type,
                                                   const unsigned char* key1, const unsigned char* key2,
                                                   const unsigned char* key3, unsigned int flags)
{
  if (key1 == nullptr || key2 == nullptr || key3 == nullptr)
    return SC_E_BAD_PARAMS;
  const unsigned char* keys[3] = {key1, key2, key3};
  WipedBytes d;
  d.b.resize(1u + 3u * 32u);
  d.b[0] = newVersion;
  unsigned int at = 1;
  unsigned char checks[3][3] = {};
  bool has[3] = {};
  for (int i = 0; i < 3; ++i) {
    const unsigned char* kcv = nullptr;
    long n = GPWriteKeyDataField(d.b.data() + at, static_cast<unsigned int>(d.b.size() - at), type, keys[i], 16,
                                 flags, &kcv, -1, -1);
    if (n < 0)
      return n;
    if (kcv != nullptr) {
      std::memcpy(checks[i], kcv, 3);
      has[i] = true;
    }
    at += static_cast<unsigned int>(n);
  }
  unsigned char resp[258];
  unsigned short got = 256;
  long r = GPPutKey(static_cast<unsigned char>(p1 | (flags & KF_MORE_KEYS)), 0x81, d.b.data(),
                    static_cast<unsigned short>(at), resp, &got);
  if (r < 0)
    return r;
  unsigned int pos = 1;
  for (int i = 0; i < 3; ++i) {
    if (!has[i] || got < pos + 3)
      break;
    if (std::memcmp(resp + pos, checks[i], 3) != 0)
      return SC_E_CARD_DATA_CHECK_FAILED;
    pos += 3;
  }
  return got != 0 ? resp[0] : 0;
}

// ---- SET STATUS, MANAGE CHANNEL, secure-channel commands ----------------------------------------

long SCCard_GlobalPlatform::GPSetStatus(StatusType type, unsigned char state, const unsigned char* aid,
                                        unsigned short aidLength)
{
  if (aid == nullptr)
    aidLength = 0;
  long r = SendCommand(0x80, 0xF0, type, state, aidLength != 0 ? aid : nullptr, aidLength, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_GlobalPlatform::GPManageChannel(unsigned char p1, unsigned char p2)
{
  const bool open = (p1 & 0x80) == 0;
  unsigned char resp[4];
  unsigned short got = 1;
  long r = SendCommand_noSM(0x00, 0x70, p1, p2, nullptr, 0, open ? resp : nullptr, open ? &got : nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  return open && got == 1 ? resp[0] : 0;
}

long SCCard_GlobalPlatform::GPInitializeUpdate(unsigned char p1, unsigned char p2, const unsigned char* hostChallenge,
                                               unsigned short length, unsigned char* resp, unsigned short respSize)
{
  unsigned short got = respSize;
  long r = SendCommand_noSM(0x80, 0x50, p1, p2, hostChallenge, hostChallenge != nullptr ? length : 0, resp,
                            resp != nullptr ? &got : nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  return resp != nullptr ? got : 0;
}

long SCCard_GlobalPlatform::GPExternalAuthenticate(SCSmCtx::SecLevel level, const unsigned char* cryptogram,
                                                   unsigned short length, const unsigned char* mac,
                                                   unsigned short macLength)
{
  if (cryptogram == nullptr || length == 0)
    return SC_E_BAD_PARAMS;
  if (mac == nullptr)
    macLength = 0;
  if (static_cast<unsigned int>(length) + macLength > 255)
    return SC_E_BAD_PARAMS;
  unsigned char data[255];
  std::memcpy(data, cryptogram, length);
  if (macLength != 0)
    std::memcpy(data + length, mac, macLength);
  long r = SendCommand_noSM(macLength != 0 ? 0x84 : 0x80, 0x82, static_cast<unsigned char>(level), 0x00, data,
                            static_cast<unsigned short>(length + macLength), nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}
