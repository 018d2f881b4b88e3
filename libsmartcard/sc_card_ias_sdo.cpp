// The IAS-ECC driver: security data objects written and read under tag 3FFF
// (PINs, Diffie-Hellman parameters, security environments) and the card-wide
// security policies.
#include <cstring>
#include <vector>

#include "StrUtils.h"
#include "bertlv.h"
#include "sc_card_ias.h"

namespace {

constexpr unsigned int kSdoClassPin = 0x81;

// Appends tag, length and value.
void put(std::vector<unsigned char>& out, unsigned int tag, const unsigned char* v, size_t n)
{
  unsigned char head[16];
  size_t h = asnBerTlvWriteHeader(tag, n, head, sizeof head);
  out.insert(out.end(), head, head + h);
  if (n != 0)
    out.insert(out.end(), v, v + n);
}

void put(std::vector<unsigned char>& out, unsigned int tag, const std::vector<unsigned char>& v)
{
  put(out, tag, v.data(), v.size());
}

// A vector whose bytes are wiped when it goes.
struct WipedVector : std::vector<unsigned char> {
  ~WipedVector()
  {
    if (!empty())
      ZeroizeMemory(data(), size());
  }
};

unsigned int sdoTagOf(unsigned int cls, unsigned char ref)
{
  const unsigned int r = ref == 0xFF ? 0xFFu : (ref & 0x7Fu);
  return 0xBF0000u | (cls << 8) | r;
}

}  // namespace

const unsigned char SCCard_IAS::defaultDesKeyAc[5] = {0xAB, 0x00, 0x00, 0xFF, 0x00};
const unsigned char SCCard_IAS::defaultAesKeyAc[7] = {0xFB, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

long SCCard_IAS::CopyComponent(const unsigned char* value, size_t length, unsigned char* out,
                               unsigned short* outLength)
{
  while (value != nullptr && length != 0 && *value == 0) {
    ++value;
    --length;
  }
  if (value == nullptr || length == 0)
    return SC_E_KEY_CONTAINS_NO_DATA;
  if (outLength == nullptr)
    return SC_E_BAD_PARAMS;
  if (out == nullptr) {
    *outLength = static_cast<unsigned short>(length);
    return SC_OK;
  }
  if (*outLength < length) {
    *outLength = static_cast<unsigned short>(length);
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(out, value, length);
  *outLength = static_cast<unsigned short>(length);
  return SC_OK;
}

long SCCard_IAS::PutSdoComponent(unsigned int sdoTag, unsigned int partTag, unsigned int componentTag,
                                 const unsigned char* data, unsigned int length, bool encrypt)
{
  if (data == nullptr && length != 0)
    return SC_E_BAD_PARAMS;
  WipedVector value;
  if (length != 0)
    value.assign(data, data + length);
  if (encrypt && smContext != nullptr) {
    if (length > 1024)
      return SC_E_BAD_PARAMS;
    // Without a data-encryption cipher there is no block to round to: the
    // caller asked for something the session cannot give.
    const unsigned int b = smContext->IsDekActive() ? scGetBcBlockBytes(smContext->GetDekCtx().getBcAlgo()) : 0;
    if (b == 0)
      return SC_E_BAD_USAGE;
    const unsigned int rounded = (length + b - 1) / b * b;
    value.resize(rounded, 0);
    WipedVector enc;
    enc.resize(1024 + 2 * b);
    unsigned int encLength = static_cast<unsigned int>(enc.size());
    long r = smContext->EncryptSensitiveData(value.data(), rounded, enc.data(), encLength);
    if (r < 0)
      return r;
    enc.resize(encLength);
    value.swap(enc);
  }
  std::vector<unsigned char> inner;
  if (componentTag != 0) {
    put(inner, componentTag, value);
  } else {
    inner.assign(value.begin(), value.end());
  }
  std::vector<unsigned char> part, sdo, body;
  put(part, partTag, inner);
  put(sdo, sdoTag, part);
  put(body, 0x70, sdo);
  if (!inner.empty())
    ZeroizeMemory(inner.data(), inner.size());
  if (!part.empty())
    ZeroizeMemory(part.data(), part.size());
  if (!sdo.empty())
    ZeroizeMemory(sdo.data(), sdo.size());
  if (body.size() > 0xFFFF)
    return SC_E_BAD_PARAMS;
  long r = PutDataTlv(0x3FFF, body.data(), static_cast<unsigned short>(body.size()));
  ZeroizeMemory(body.data(), body.size());
  return r;
}

long SCCard_IAS::PutDataSdo(const SCFileHeader_IAS& sdo, unsigned int partTag)
{
  unsigned int tag = 0, length = 0;
  const unsigned char* data = sdo.GetSdoData(&tag, &length);
  if (data == nullptr || length == 0 || !SCFileHeader_IAS::IsSdoTag(tag)) {
    WipedVector enc;
    enc.resize(1024);
    long n = sdo.Write(enc.data(), static_cast<unsigned int>(enc.size()));
    if (n == SC_E_INSUFFICIENT_BUFFER) {
      enc.resize(65535);
      n = sdo.Write(enc.data(), static_cast<unsigned int>(enc.size()));
    }
    if (n < 0)
      return n;
    return PutDataTlv(0x3FFF, enc.data(), static_cast<unsigned short>(n));
  }
  auto part = [&](unsigned int want, const unsigned char** v, size_t* vl) {
    size_t hl = 0, el = 0;
    const unsigned char* o = asnBerTlvFindObject(data, length, want, &hl, vl, &el, 0);
    *v = o != nullptr ? o + hl : nullptr;
    return o != nullptr;
  };
  const unsigned char* v = nullptr;
  size_t vl = 0;
  if (partTag != 0) {
    if (!part(partTag, &v, &vl))
      return SC_E_BAD_PARAMS;
    return PutSdoComponent(tag, partTag, 0, v, static_cast<unsigned int>(vl), false);
  }
  const unsigned int doup = SCFileHeader_IAS::GetDoupTagBySdoTag(tag);
  SCTransactionGuard guard(*this, false);
  long r = SC_OK;
  if (part(0xA0, &v, &vl)) {
    if (doup != 0)
      guard.BeginTransaction();
    r = PutSdoComponent(tag, 0xA0, 0, v, static_cast<unsigned int>(vl), false);
    if (r < 0)
      return r;
  }
  if (doup != 0 && part(doup, &v, &vl))
    r = PutSdoComponent(tag, doup, 0, v, static_cast<unsigned int>(vl), false);
  return r;
}

long SCCard_IAS::GetDataSdo(SCFileHeader_IAS& sdo, unsigned int partTag, bool merge)
{
  const unsigned int tag = sdo.GetHeaderObjectTag();
  if (!SCFileHeader_IAS::IsSdoTag(tag))
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  if (partTag == 0) {
    long r = GetDataSdo(sdo, 0xA0, merge);
    if (r < 0)
      return r;
    const unsigned int doup = SCFileHeader_IAS::GetDoupTagBySdoTag(tag);
    return doup != 0 ? GetDataSdo(sdo, doup, true) : r;
  }
  unsigned char list[64];
  const unsigned int n = SCFileHeader_IAS::asnBerTlvWriteExtendedHeaderList(list, sizeof list, tag, partTag, 0x70);
  if (n == 0)
    return SC_E_BAD_PARAMS;
  SCFileHeader_IAS read(0x4D);
  long r = GetDataTlv(0x3FFF, list, static_cast<unsigned short>(n), read);
  if (r < 0)
    return r;
  unsigned int got = 0, gotLength = 0;
  const unsigned char* body = read.GetSdoData(&got, &gotLength);
  if (body == nullptr)
    return SC_E_NO_REFERENCED_DATA;
  size_t hl = 0, vl = 0, el = 0;
  const unsigned char* o = asnBerTlvFindObject(body, gotLength, partTag, &hl, &vl, &el, 0);
  if (o == nullptr)
    return SC_E_NO_REFERENCED_DATA;
  if (!merge) {
    sdo.Clean();
    if (!sdo.SetHeaderType(tag))
      return SC_E_NO_MEMORY;
  }
  unsigned int have = 0;
  bool stored;
  if (sdo.GetHeaderType() == tag && (sdo.GetHeaderData(&have) == nullptr || have == 0)) {
    // An empty header: the part alone is the SDO value.
    stored = sdo.SetHeaderData(o, static_cast<unsigned int>(hl + vl));
  } else {
    stored = sdo.SetSdoDataObject(tag, partTag, o + hl, static_cast<unsigned int>(vl));
  }
  return stored ? SC_OK : SC_E_NO_MEMORY;
}

long SCCard_IAS::PutDataSdoPin(unsigned char ref, int tryMax, int tries, int maxLength, int minLength,
                               const unsigned char* accessRules, unsigned char accessLength, const char* pin,
                               int pinLength, const char* label, int labelLength, int usageMax, int usage)
{
  const unsigned int tag = sdoTagOf(kSdoClassPin, ref);
  SCFileHeader_IAS h(tag);
  int ll = label == nullptr ? 0 : (labelLength < 0 ? static_cast<int>(std::strlen(label)) : labelLength);
  if (ll > 16)
    ll = 16;
  std::vector<unsigned char> docp;
  if (ll > 0)
    put(docp, 0x84, reinterpret_cast<const unsigned char*>(label), static_cast<size_t>(ll));
  const unsigned char tm = static_cast<unsigned char>(tryMax), tr = static_cast<unsigned char>(tries);
  put(docp, 0x9A, &tm, 1);
  put(docp, 0x9B, &tr, 1);
  if (usageMax > 0) {
    const unsigned char b = static_cast<unsigned char>(usageMax);
    put(docp, 0x9C, &b, 1);
  }
  if (usage > 0) {
    const unsigned char b = static_cast<unsigned char>(usage);
    put(docp, 0x9D, &b, 1);
  }
  put(docp, 0xA1, accessRules, accessRules != nullptr ? accessLength : 0);
  // The header's data is the SDO value: the parts one after the other.
  WipedVector content;
  put(content, 0xA0, docp);

  if (pin != nullptr) {
    const int pl = pinLength < 0 ? static_cast<int>(std::strlen(pin)) : pinLength;
    WipedVector value;
    if (smContext != nullptr && GetCardLifeCycleState() == STATE_SELECTABLE) {
      // Length byte, PIN, 80, zero bytes to a whole number of 8-byte blocks.
      if (pl > 126)
        return SC_E_BAD_PARAMS;
      // A renewal of the agent's channel that the next command would make
      // first changes the session's DEK: it is made before the PIN is
      // encrypted, so that the card decrypts it with the key it was
      // encrypted with.
      if (IsSelectedRecognizedApplet()) {
        const long renewed = RenewAgentSessionIfRequired();
        if (renewed < 0)
          return renewed;
        if (smContext == nullptr)
          return SC_E_BAD_USAGE;
      }
      const unsigned int blockLength = static_cast<unsigned int>(pl + 9) / 8 * 8;
      WipedVector block;
      block.assign(blockLength, 0);
      block[0] = static_cast<unsigned char>(pl);
      std::memcpy(block.data() + 1, pin, static_cast<size_t>(pl));
      block[static_cast<size_t>(pl) + 1] = 0x80;
      value.resize(128);
      unsigned int n = 128;
      long r = smContext->EncryptSensitiveData(block.data(), blockLength, value.data(), n);
      if (r < 0)
        return r;
      value.resize(n);
    } else {
      value.assign(pin, pin + pl);
    }
    WipedVector doup;
    const unsigned char mx = static_cast<unsigned char>(maxLength), mn = static_cast<unsigned char>(minLength);
    put(doup, 0x80, &mx, 1);
    put(doup, 0x81, &mn, 1);
    put(doup, 0x82, value.data(), value.size());
    put(content, 0x7F41, doup);
  }
  if (!h.SetHeaderData(content.data(), static_cast<unsigned int>(content.size())))
    return SC_E_NO_MEMORY;
  long r = PutDataSdo(h, 0);
  h.Clean();  // the header held the PIN
  return r;
}

long SCCard_IAS::PutDataSdoSseAt(unsigned char se, unsigned char key, unsigned char usage, unsigned char algorithm,
                                 unsigned char s1, unsigned char s2)
{
  unsigned char d[2 + 17];
  const unsigned int n = SCFileHeader_IAS::BuildSdoSseAtDataDocp(d + 2, s1, s2, se);
  if (n == 0)
    return SC_E_BAD_PARAMS;
  d[0] = 0x70;
  d[1] = static_cast<unsigned char>(n);
  SCTransactionGuard guard(*this, true);
  long r = PutDataTlv(0x3FFF, d, static_cast<unsigned short>(n + 2));
  if (r < 0)
    return r;
  return UpdateSdoSseAt(se, key, usage, algorithm);
}

long SCCard_IAS::UpdateSdoSseAt(unsigned char se, unsigned char key, unsigned char usage, unsigned char algorithm)
{
  unsigned char d[2 + 17];
  const unsigned int n = SCFileHeader_IAS::BuildSdoSseAtDataDoup(d + 2, key, usage, algorithm, se);
  if (n == 0)
    return SC_E_BAD_PARAMS;
  d[0] = 0x70;
  d[1] = static_cast<unsigned char>(n);
  return PutDataTlv(0x3FFF, d, static_cast<unsigned short>(n + 2));
}

long SCCard_IAS::PutDataSecurityPolicy(unsigned int type, const unsigned char* data, unsigned short length)
{
  unsigned int want = 0;
  if (type == 0x100 || type == 0x200 || type == 0x400)
    want = 56;
  else if (type == 0x300)
    want = 126;
  else if (type >= 0x701 && type <= 0x70E)
    want = 45;
  if (want == 0 || length != want || data == nullptr)
    return SC_E_BAD_PARAMS;
  return PutData(type, data, length);
}

namespace {

bool setListEntry(unsigned char* buffer, unsigned int se, unsigned char r1, unsigned char r2, unsigned char r3,
                  unsigned char r4)
{
  if (buffer == nullptr || se < 1 || se > 14)
    return false;
  unsigned char* e = buffer + 4 * (se - 1);
  e[0] = r1;
  e[1] = r2;
  e[2] = r3;
  e[3] = r4;
  return true;
}

// Collects, in order, at most four key references (1 to 254) of the A4
// templates of an environment's usage parameters whose usage qualifier is
// accepted by `wanted`, filtered by `type`. Returns how many were found.
template <class Wanted>
unsigned int collectEnvironmentRefs(const SCFileHeader_IAS& se, SCCard_IAS::RefType type, Wanted wanted,
                                    unsigned char refs[4])
{
  unsigned int doupLength = 0;
  const unsigned char* doup = se.GetSdoDoupData(&doupLength);
  unsigned int found = 0;
  size_t at = 0;
  while (doup != nullptr && at < doupLength && found < 4) {
    unsigned int tag = 0;
    const unsigned char* body = nullptr;
    size_t bodyLength = 0;
    const size_t used = asnBerTlvReadObject(doup + at, doupLength - at, &tag, &body, &bodyLength);
    if (used == 0)
      break;
    at += used;
    if (tag != 0xA4)
      continue;
    int key = -1, usage = -1;
    for (size_t k = 0; k < bodyLength;) {
      unsigned int t = 0;
      const unsigned char* v = nullptr;
      size_t n = 0;
      const size_t u = asnBerTlvReadObject(body + k, bodyLength - k, &t, &v, &n);
      if (u == 0)
        break;
      k += u;
      if (t == 0x83 && n == 1)
        key = v[0];
      else if (t == 0x95 && n == 1)
        usage = v[0];
    }
    if (key < 1 || key > 254 || usage < 0 || !wanted(static_cast<unsigned char>(usage)))
      continue;
    const bool local = (key & 0x80) != 0;
    if ((type == SCCard_IAS::REF_LOCAL && !local) || (type == SCCard_IAS::REF_GLOBAL && local))
      continue;
    refs[found++] = static_cast<unsigned char>(key);
  }
  return found;
}

// The environment's number (its reference) from an SDO tag BFFB00..BFFB7F, or 0.
unsigned int environmentNumber(const SCFileHeader_IAS& se)
{
  const unsigned int tag = se.GetHeaderObjectTag();
  return tag >= 0xBFFB00 && tag <= 0xBFFB7F ? (tag & 0x7F) : 0;
}

}  // namespace

bool SCCard_IAS::SetSecurityPolicyPinListForSe(unsigned char* buffer, const SCFileHeader_IAS& se, RefType type)
{
  const unsigned int number = environmentNumber(se);
  if (buffer == nullptr || number == 0)
    return false;
  unsigned char refs[4] = {};
  if (collectEnvironmentRefs(se, type, [](unsigned char uq) { return uq == 0x08; }, refs) == 0)
    return false;
  return setListEntry(buffer, number, refs[0], refs[1], refs[2], refs[3]);
}

bool SCCard_IAS::SetSecurityPolicyKeyListForSe(unsigned char* buffer, const SCFileHeader_IAS& se, RefType type)
{
  const unsigned int number = environmentNumber(se);
  if (buffer == nullptr || number == 0)
    return false;
  unsigned char refs[4] = {};
  if (collectEnvironmentRefs(se, type, [](unsigned char uq) { return uq == 0x80 || uq == 0xC0; }, refs) == 0)
    return false;
  return setListEntry(buffer, number, refs[0], refs[1], refs[2], refs[3]);
}

bool SCCard_IAS::SetSecurityPolicyPinListForSe(unsigned char* buffer, unsigned int se, unsigned char r1,
                                               unsigned char r2, unsigned char r3, unsigned char r4)
{
  return setListEntry(buffer, se, r1, r2, r3, r4);
}

bool SCCard_IAS::SetSecurityPolicyKeyListForSe(unsigned char* buffer, unsigned int se, unsigned char r1,
                                               unsigned char r2, unsigned char r3, unsigned char r4)
{
  return setListEntry(buffer, se, r1, r2, r3, r4);
}

// ---- Diffie-Hellman parameters ------------------------------------------------------------------

long SCCard_IAS::PutDataDhParameters(unsigned char ref, const unsigned char* g, unsigned int gLength,
                                     const unsigned char* p, unsigned int pLength, const unsigned char* q,
                                     unsigned int qLength, unsigned char hashByte, unsigned char s1, unsigned char s2,
                                     const char* label, unsigned int labelLength, const unsigned char* rules,
                                     unsigned int rulesLength)
{
  if (labelLength == 0xFFFF)
    labelLength = label != nullptr ? static_cast<unsigned int>(std::strlen(label)) : 0;
  if (label == nullptr)
    labelLength = 0;
  if (labelLength > 16)
    return SC_E_BAD_PARAMS;
  if (rules != nullptr && rulesLength != 0 && rules[0] != 0x85 && rules[0] != 0xA5)
    return SC_E_BAD_PARAMS;
  const unsigned int tag = sdoTagOf(0xA1, ref);
  const unsigned int size = gLength > pLength ? gLength : pLength;
  std::vector<unsigned char> docp;
  const unsigned char sz[2] = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  put(docp, 0x80, sz, 2);
  if (labelLength != 0)
    put(docp, 0x84, reinterpret_cast<const unsigned char*>(label), labelLength);
  const unsigned char ac[7] = {0xA1, 0x05, 0x8C, 0x03, 0x83, s1, s2};
  docp.insert(docp.end(), ac, ac + sizeof ac);
  if (rules != nullptr && rulesLength != 0)
    docp.insert(docp.end(), rules, rules + rulesLength);
  SCFileHeader_IAS h(tag);
  std::vector<unsigned char> content;
  put(content, 0xA0, docp);
  if (!h.SetHeaderData(content.data(), static_cast<unsigned int>(content.size())))
    return SC_E_NO_MEMORY;
  SCTransactionGuard guard(*this, true);
  long r = PutDataSdo(h, 0);
  if (r < 0)
    return r;
  if ((g != nullptr && gLength) || (p != nullptr && pLength) || (q != nullptr && qLength))
    r = UpdateDhParameters(ref, g, gLength, p, pLength, q, qLength, hashByte);
  return r;
}

long SCCard_IAS::UpdateDhParameters(unsigned char ref, const unsigned char* g, unsigned int gLength,
                                    const unsigned char* p, unsigned int pLength, const unsigned char* q,
                                    unsigned int qLength, unsigned char hashByte)
{
  const unsigned int tag = sdoTagOf(0xA1, ref);
  SCTransactionGuard guard(*this, true);
  struct Item {
    unsigned int tag;
    const unsigned char* v;
    unsigned int n;
  } items[4] = {{0x97, g, gLength}, {0x98, p, pLength}, {0x99, q, qLength}, {0x80, &hashByte, 1}};
  for (const Item& it : items) {
    if (it.v == nullptr || it.n == 0 || (it.tag == 0x80 && hashByte == 0xFF))
      continue;
    long r = PutSdoComponent(tag, 0xA3, it.tag, it.v, it.n, false);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_IAS::DhGroupRead(unsigned char* p, unsigned short* pLength, unsigned char* q, unsigned short* qLength,
                             unsigned char* g, unsigned short* gLength, unsigned char ref, SCHashAlgo* hash)
{
  if (ref == 0xFF)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  const unsigned char r7 = static_cast<unsigned char>(ref & 0x7F);
  struct Item {
    unsigned char tag;
    unsigned char* out;
    unsigned short* len;
  } items[4] = {{0x97, g, gLength}, {0x98, p, pLength}, {0x99, q, qLength}, {0x80, nullptr, nullptr}};
  long result = SC_OK;
  if (hash != nullptr)
    *hash = static_cast<SCHashAlgo>(0);
  for (const Item& it : items) {
    if (it.tag == 0x80 ? hash == nullptr : it.len == nullptr)
      continue;
    const unsigned char list[12] = {0x4D, 0x0A, 0x70, 0x08, 0xBF, 0xA1, r7, 0x04, 0xA3, 0x02, it.tag, 0x00};
    SCFileHeader_IAS h(0x4D);
    long r = GetDataTlv(0x3FFF, list, sizeof list, h);
    if (r < 0)
      return r;
    unsigned int hl = 0;
    const unsigned char* body = h.GetHeaderData(&hl);
    size_t th = 0, vl = 0, el = 0;
    const unsigned char* v = body != nullptr ? asnBerTlvFindObject(body, hl, it.tag, &th, &vl, &el, 4) : nullptr;
    if (it.tag == 0x80) {
      const unsigned char b = (v != nullptr && vl == 1) ? v[th] : 0;
      *hash = static_cast<SCHashAlgo>(b == 0x1B ? 1 : (b == 0x9B ? 3 : 0));
      continue;
    }
    if (v == nullptr) {
      *it.len = 0;
      continue;
    }
    long c = CopyComponent(v + th, vl, it.out, it.len);
    if (c == SC_E_KEY_CONTAINS_NO_DATA)
      *it.len = 0;
    else if (c == SC_E_INSUFFICIENT_BUFFER)
      result = c;
  }
  return result;
}

// ---- symmetric keys -----------------------------------------------------------------------------

long SCCard_IAS::SetSymKeyDoup(SCFileHeader_IAS& h, unsigned int sdoTag, int size, const unsigned char* key91,
                               unsigned int key91Length, const unsigned char* key90, unsigned int key90Length,
                               int value80)
{
  (void)sdoTag;
  const bool encrypt = smContext != nullptr && GetCardLifeCycleState() == STATE_SELECTABLE &&
                       smContext->IsDekActive();
  const unsigned int sz = size > 0 ? static_cast<unsigned int>(size) : 0;
  WipedVector doup;
  auto add = [&](unsigned int tag, const unsigned char* v, unsigned int n) -> bool {
    if (v == nullptr || n > 64 || (sz != 0 && sz < n))
      return false;
    WipedVector value;
    value.assign(v, v + n);
    if (sz != 0)
      value.resize(sz, 0);
    if (encrypt) {
      WipedVector out;
      out.resize(64);
      unsigned int ol = 64;
      if (smContext->EncryptSensitiveData(value.data(), static_cast<unsigned int>(value.size()), out.data(), ol) < 0)
        return false;
      out.resize(ol);
      value.swap(out);
    }
    put(doup, tag, value.data(), value.size());
    return true;
  };
  bool ok = true;
  if (key90 != nullptr && key90Length != 0) {
    const unsigned int first = (sz == 0 || sz >= key90Length) ? key90Length : sz;
    ok = add(0x90, key90, first) && (key91 == nullptr || add(0x91, key91, key91Length)) &&
         (first == key90Length || add(0x92, key90 + first, key90Length - first));
  } else if (key91 != nullptr && key91Length != 0) {
    ok = add(0x91, key91, key91Length);
  }
  if (!ok)
    return SC_E_BAD_PARAMS;
  if (value80 != -1) {
    const unsigned int v = static_cast<unsigned int>(value80);
    if (v < 256) {
      const unsigned char b = static_cast<unsigned char>(v);
      put(doup, 0x80, &b, 1);
    } else {
      const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
      put(doup, 0x80, b, 4);
    }
  }
  unsigned int have = 0;
  const unsigned char* data = h.GetHeaderData(&have);
  WipedVector content;
  if (data != nullptr && have != 0)
    content.assign(data, data + have);
  put(content, 0xA2, doup.data(), doup.size());
  return h.SetHeaderData(content.data(), static_cast<unsigned int>(content.size())) ? SC_OK : SC_E_BAD_PARAMS;
}

long SCCard_IAS::CreateSdoSymKey(unsigned int sdoTag, int size, int tryMax, int tries, int usageMax, int usage,
                                 const char* label, int labelLength, const unsigned char* accessRules,
                                 unsigned int accessLength, const unsigned char* extra, unsigned int extraLength)
{
  if ((sdoTag & 0xFFFF00u) != 0xBF8A00u && (sdoTag & 0xFFFF00u) != 0xBF8B00u)
    return SC_E_BAD_PARAMS;
  if (accessRules == nullptr || accessLength == 0) {
    const bool des = (sdoTag & 0xFFFF00u) == 0xBF8A00u;
    accessRules = des ? defaultDesKeyAc : defaultAesKeyAc;
    accessLength = des ? sizeof defaultDesKeyAc : sizeof defaultAesKeyAc;
  }
  if (tryMax < 0)
    tryMax = 0;
  if (tries < 0)
    tries = tryMax;
  if (usage < 0 && usageMax > 0)
    usage = usageMax;
  SCFileHeader_IAS h(sdoTag);
  if (!h.InitSdoDocpParameters(size, tryMax, usageMax, tries, usage, -1, label, labelLength, accessRules,
                               accessLength, extra, extraLength))
    return SC_E_BAD_PARAMS;
  return PutDataSdo(h, 0);
}

long SCCard_IAS::UpdateSdoSymKey(unsigned int sdoTag, int size, const unsigned char* key91, unsigned int key91Length,
                                 const unsigned char* key90, unsigned int key90Length, int value80)
{
  SCFileHeader_IAS h(sdoTag);
  long r = SetSymKeyDoup(h, sdoTag, size, key91, key91Length, key90, key90Length, value80);
  if (r < 0)
    return r;
  r = PutDataSdo(h, 0);
  h.Clean();
  return r;
}

long SCCard_IAS::PutDataSdoSymKey(unsigned int sdoTag, const unsigned char* key91, unsigned int key91Length,
                                  const unsigned char* key90, unsigned int key90Length, int value80, int tryMax,
                                  int tries, int usageMax, int usage, const char* label, int labelLength,
                                  const unsigned char* accessRules, unsigned int accessLength,
                                  const unsigned char* extra, unsigned int extraLength)
{
  if ((sdoTag & 0xFFFF00u) != 0xBF8A00u && (sdoTag & 0xFFFF00u) != 0xBF8B00u)
    return SC_E_BAD_PARAMS;
  const int size = (key91 != nullptr || key91Length != 0) ? static_cast<int>(key91Length) : -1;
  if (accessRules == nullptr || accessLength == 0) {
    const bool des = (sdoTag & 0xFFFF00u) == 0xBF8A00u;
    accessRules = des ? defaultDesKeyAc : defaultAesKeyAc;
    accessLength = des ? sizeof defaultDesKeyAc : sizeof defaultAesKeyAc;
  }
  if (tryMax < 0)
    tryMax = 0;
  if (tries < 0)
    tries = tryMax;
  if (usage < 0 && usageMax > 0)
    usage = usageMax;
  SCFileHeader_IAS h(sdoTag);
  if (!h.InitSdoDocpParameters(size, tryMax, usageMax, tries, usage, -1, label, labelLength, accessRules,
                               accessLength, extra, extraLength))
    return SC_E_BAD_PARAMS;
  if (value80 != -1 || key91 != nullptr || key90 != nullptr) {
    long r = SetSymKeyDoup(h, sdoTag, size, key91, key91Length, key90, key90Length, value80);
    if (r < 0)
      return r;
  }
  long r = PutDataSdo(h, 0);
  h.Clean();
  return r;
}
