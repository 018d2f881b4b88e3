// The IAS-ECC driver: RSA and EC key objects (generation, read-back, import
// with rollback, empty objects, the EC public-key file) and their deletion.
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "asnobjid.h"
#include "bertlv.h"
#include "ecstdtab.h"
#include "sc_card_ias.h"

namespace {

constexpr unsigned int kRsaPrivate = 0x90, kRsaPublic = 0xA0, kEcPrivate = 0x92, kEcPublic = 0xA2;

unsigned int sdoTag(unsigned int cls, unsigned char ref)
{
  return 0xBF0000u | (cls << 8) | (ref == 0xFF ? 0xFFu : (ref & 0x7Fu));
}

void put(std::vector<unsigned char>& out, unsigned int tag, const unsigned char* v, size_t n)
{
  unsigned char head[16];
  size_t h = asnBerTlvWriteHeader(tag, n, head, sizeof head);
  out.insert(out.end(), head, head + h);
  if (n != 0)
    out.insert(out.end(), v, v + n);
}

size_t bytesOf(int bits) { return bits <= 0 ? 0 : static_cast<size_t>(bits + 7) / 8; }

// A key object's control parameters: 9E (private keys), 80, and the access
// rules the profile gives for the object.
long keyDocp(unsigned int, const unsigned char size[2], int generationFlag, unsigned long long objectId,
             const SCSecurityObjectInfo& profile, SCFileHeader_IAS& h)
{
  long r = h.SetAccessConditionsForSDO(objectId, profile);
  if (r < 0)
    return r;
  if (generationFlag >= 0) {
    const unsigned char f = static_cast<unsigned char>(generationFlag);
    if (!h.SetSdoDocpDataObject(0x9E, &f, 1))
      return SC_E_NO_MEMORY;
  }
  return h.SetSdoDocpDataObject(0x80, size, 2) ? SC_OK : SC_E_NO_MEMORY;
}

long mapCreate(long r)
{
  if (r == SC_CardStatus(0x6A89))
    return SC_E_ALREADY_EXISTS;
  if (r == SC_CardStatus(0x6A84))
    return SC_E_NO_SPACE_ON_CARD;
  return r;
}

}  // namespace

bool SCCard_IAS::EcKeyLength(int bits, unsigned char out[2])
{
  static const int sizes[] = {160, 192, 224, 256, 320, 384, 512, 521};
  for (int s : sizes) {
    if (s == bits) {
      out[0] = static_cast<unsigned char>(bits >> 8);
      out[1] = static_cast<unsigned char>(bits);
      return true;
    }
  }
  return false;
}

// ---- RSA ----------------------------------------------------------------------------------

long SCCard_IAS::RsaGeneratePublicKeyPair(int bits, unsigned short, unsigned short, unsigned char privRef,
                                          unsigned char pubRef, int exponentBits, const unsigned char* exponent,
                                          MemFile* modulusOut, MemFile* exponentOut)
{
  if (bits < 1024 || bits > 2048 || bits % 512 != 0)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  if (privRef < 1 || privRef > 254)
    return SC_E_UNSUPPORTED_FEATURE;
  const unsigned char* e = nullptr;
  size_t el = 0;
  if (exponent != nullptr || exponentBits > 0) {
    if (exponent == nullptr || exponentBits <= 0)
      return SC_E_UNSUPPORTED_EXPONENT;
    e = exponent;
    el = bytesOf(exponentBits);
    while (el != 0 && *e == 0) {
      ++e;
      --el;
    }
    if (el < 2 || el > 256)
      return SC_E_UNSUPPORTED_EXPONENT;
    if ((e[el - 1] & 1) == 0)
      return SC_E_INVALID_EXPONENT;
    static const unsigned char f4[3] = {0x01, 0x00, 0x01};
    if (el == 3 && std::memcmp(e, f4, 3) == 0) {
      e = nullptr;
      el = 0;
    }
  }
  if (pubRef != 0 && pubRef != 0xFF && pubRef != privRef)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  const unsigned char zero = 0;
  long r = PutSdoComponent(sdoTag(kRsaPrivate, privRef), 0x7F48, 0x80, &zero, 1, false);
  if (r >= 0)
    r = PutSdoComponent(sdoTag(kRsaPublic, privRef), 0x7F49, 0x80, &zero, 1, false);
  if (r >= 0 && e != nullptr)
    r = PutSdoComponent(sdoTag(kRsaPublic, privRef), 0x7F49, 0x82, e, static_cast<unsigned int>(el), false);
  if (r < 0)
    return r;
  const unsigned char gen[5] = {0x70, 0x03, 0xBF, 0x90, static_cast<unsigned char>(privRef & 0x7F)};
  r = SendCommand(0x00, 0x47, 0x00, 0x00, gen, sizeof gen, nullptr, nullptr);
  if (r < 0)
    return r;
  ResetFreeSpace();
  if (lastSW == 0x6A88)
    return SC_E_NO_REFERENCED_DATA;
  if (lastSW == 0x6A81)
    return SC_E_UNSUPPORTED_FEATURE;
  if (lastSW != 0x9000)
    return StatusCode();
  if (modulusOut == nullptr && exponentOut == nullptr)
    return SC_OK;
  const std::int64_t nl = bits / 8, xl = e != nullptr ? static_cast<std::int64_t>(el) : 3;
  // set_size is 1 on success; a heap file that could not grow ran out of memory.
  if (modulusOut != nullptr && modulusOut->set_size(nl) != 1)
    return modulusOut->bHeap ? SC_E_NO_MEMORY : SC_E_INSUFFICIENT_BUFFER;
  if (exponentOut != nullptr && exponentOut->set_size(xl) != 1)
    return exponentOut->bHeap ? SC_E_NO_MEMORY : SC_E_INSUFFICIENT_BUFFER;
  unsigned short ml = static_cast<unsigned short>(nl), xo = static_cast<unsigned short>(xl);
  r = RsaGetPublicKey(modulusOut != nullptr ? &ml : nullptr, exponentOut != nullptr ? &xo : nullptr,
                      modulusOut != nullptr ? modulusOut->pBuf : nullptr,
                      exponentOut != nullptr ? exponentOut->pBuf : nullptr, nullptr, privRef);
  if (r < 0)
    return r;
  if (modulusOut != nullptr)
    modulusOut->set_size(ml);
  if (exponentOut != nullptr)
    exponentOut->set_size(xo);
  return SC_OK;
}

long SCCard_IAS::RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength,
                                 unsigned char* modulus, unsigned char* exponent, SCRsaKeyOrigin* origin,
                                 unsigned char ref)
{
  if (ref == 0xFF)
    return SC_E_BAD_USAGE;
  if (origin != nullptr)
    *origin = static_cast<SCRsaKeyOrigin>(-1);
  SCFileHeader_IAS h(sdoTag(kRsaPublic, ref));
  long r = GetDataSdo(h, 0x7F49, false);
  if (r < 0)
    return r;
  unsigned int n = 0;
  if (modulusLength != nullptr) {
    const unsigned char* v = h.GetSdoDoupDataObject(0x81, &n);
    r = CopyComponent(v, n, modulus, modulusLength);
    if (r < 0 || exponentLength == nullptr)
      return r;
  }
  if (exponentLength != nullptr) {
    const unsigned char* v = h.GetSdoDoupDataObject(0x82, &n);
    r = CopyComponent(v, n, exponent, exponentLength);
  }
  return r;
}

long SCCard_IAS::RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                                     const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                                     const unsigned char* q, int qBits, const unsigned char* dp, int dpBits,
                                     const unsigned char* dq, int dqBits, const unsigned char* qinv, int qinvBits,
                                     unsigned short, unsigned char ref, unsigned short keyFlags,
                                     unsigned long long objectId, const SCSecurityObjectInfo* profile)
{
  SCCardInfo_t info;
  GetCardInfo(&info);
  if (info.model == -1 || (info.capabilities[12] & 0x04) == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  (void)d;
  (void)dBits;
  if (!n && !nBits && !e && !eBits && !p && !pBits && !q && !qBits && !dp && !dpBits && !dq && !dqBits && !qinv &&
      !qinvBits && !d && !dBits)
    return 0xF8;
  if (!p || pBits <= 0 || !q || qBits <= 0 || !dp || dpBits <= 0 || !dq || dqBits <= 0 || !qinv || qinvBits <= 0)
    return SC_E_INSUFFICIENT_DATA;
  if (n != nullptr ? (e == nullptr || nBits <= 0 || eBits <= 0) : (e != nullptr || nBits != 0 || eBits != 0))
    return SC_E_INCONSISTENT_DATA;
  if (ref == 0xFF || (ref & 0x7F) < 1 || (ref & 0x7F) > 31 || objectId == static_cast<unsigned long long>(-1) ||
      profile == nullptr)
    return SC_E_BAD_PARAMS;
  const int size = n != nullptr ? nBits : pBits + qBits;
  if (size < 1024 || size > 2048 || size % 512 != 0)
    return SC_E_INVALID_DATA_VALUE;
  const unsigned char sz[2] = {static_cast<unsigned char>((size / 8) >> 8), static_cast<unsigned char>(size / 8)};
  SCTransactionGuard guard(*this, true);
  const unsigned int priv = sdoTag(kRsaPrivate, ref), pub = sdoTag(kRsaPublic, ref);
  SCFileHeader_IAS h(priv);
  long r = keyDocp(priv, sz, (keyFlags & 0x200) != 0 ? 1 : 0, objectId, *profile, h);
  if (r < 0)
    return r;
  r = mapCreate(PutDataSdo(h, 0));
  if (r < 0)
    return r;
  // From here on a failure removes what was created.
  const bool encrypt = smContext != nullptr && GetCardLifeCycleState() == STATE_SELECTABLE;
  const unsigned char zero = 0;
  struct Part {
    unsigned int tag;
    const unsigned char* v;
    int bits;
    bool secret;
  } parts[6] = {{0x80, &zero, 8, false}, {0x92, p, pBits, true}, {0x93, q, qBits, true},
                {0x95, dp, dpBits, true}, {0x96, dq, dqBits, true}, {0x94, qinv, qinvBits, true}};
  for (const Part& part : parts) {
    r = PutSdoComponent(priv, 0x7F48, part.tag, part.v, static_cast<unsigned int>(bytesOf(part.bits)),
                        encrypt && part.secret);
    if (r < 0)
      break;
  }
  bool publicMade = false;
  if (r >= 0 && n != nullptr) {
    SCFileHeader_IAS ph(pub);
    r = keyDocp(pub, sz, -1, objectId, *profile, ph);
    if (r >= 0)
      r = mapCreate(PutDataSdo(ph, 0));
    publicMade = r >= 0;
    if (r >= 0)
      r = PutSdoComponent(pub, 0x7F49, 0x80, &zero, 1, false);
    if (r >= 0)
      r = PutSdoComponent(pub, 0x7F49, 0x81, n, static_cast<unsigned int>(bytesOf(nBits)), false);
    if (r >= 0) {
      r = PutSdoComponent(pub, 0x7F49, 0x82, e, static_cast<unsigned int>(bytesOf(eBits)), false);
      if (r == SC_CardStatus(0x6A80))
        r = SC_E_UNSUPPORTED_EXPONENT;
    }
  }
  if (r < 0) {
    DeleteKeyById(ref, 111);
    if (publicMade)
      DeleteKeyById(ref, 112);
    return mapCreate(r);
  }
  return SC_OK;
}

long SCCard_IAS::RsaImportPublicKey(const unsigned char* n, int nBits, const unsigned char* e, int eBits,
                                    unsigned short, unsigned char ref, unsigned short, unsigned long long objectId,
                                    const SCSecurityObjectInfo* profile)
{
  SCCardInfo_t info;
  GetCardInfo(&info);
  if (info.model == -1 || (info.capabilities[12] & 0x08) == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  if (!n || nBits <= 0 || !e || eBits <= 0)
    return SC_E_INSUFFICIENT_DATA;
  if (ref == 0xFF || (ref & 0x7F) < 1 || (ref & 0x7F) > 31 || objectId == static_cast<unsigned long long>(-1) ||
      profile == nullptr)
    return SC_E_BAD_PARAMS;
  if (nBits < 1024 || nBits > 2048 || nBits % 512 != 0)
    return SC_E_INVALID_DATA_VALUE;
  const unsigned char sz[2] = {static_cast<unsigned char>((nBits / 8) >> 8), static_cast<unsigned char>(nBits / 8)};
  SCTransactionGuard guard(*this, true);
  const unsigned int pub = sdoTag(kRsaPublic, ref);
  SCFileHeader_IAS h(pub);
  long r = keyDocp(pub, sz, -1, objectId, *profile, h);
  if (r < 0)
    return r;
  r = mapCreate(PutDataSdo(h, 0));
  if (r < 0)
    return r;
  r = PutSdoComponent(pub, 0x7F49, 0x81, n, static_cast<unsigned int>(bytesOf(nBits)), false);
  if (r >= 0)
    r = PutSdoComponent(pub, 0x7F49, 0x82, e, static_cast<unsigned int>(bytesOf(eBits)), false);
  if (r < 0) {
    DeleteKeyById(ref, 112);
    return mapCreate(r);
  }
  return SC_OK;
}

// ---- EC ------------------------------------------------------------------------------------

namespace {

// The domain of a named curve (the OID's contents) as the key objects hold
// it, in the two blocks written one command each: 80 00, 81 p, 82 a, 83 b;
// then 84 G, 85 order, 87 cofactor. False for a curve without a prime-field
// domain in the table or with parts the objects have no room for.
bool ecDomainBlocks(const unsigned char* curveOid, unsigned short oidLength, std::vector<unsigned char>& first,
                    std::vector<unsigned char>& second)
{
  if (curveOid == nullptr || oidLength == 0)
    return false;
  ASNobjectId oid;
  if (oid.build(curveOid, oidLength) < 0)
    return false;
  const StdECDesc* desc = getStdECDescByOID(oid);
  if (desc == nullptr || desc->epDomain == nullptr)
    return false;
  const LvEpDsaKeyDomain& dom = *desc->epDomain;
  unsigned char pp[128], a[128], b[128], g[354], order[128], h[32];
  const unsigned int pl = dom.getPrime(pp, sizeof pp), al = dom.getA(a, sizeof a), bl = dom.getB(b, sizeof b);
  const unsigned int gl = dom.getGen(g, sizeof g), nl = dom.getGenOrder(order, sizeof order);
  unsigned int hl = dom.getCofactor(h, sizeof h);
  if (pl == 0 || pl > 128 || al == 0 || al > 128 || bl == 0 || bl > 128 || gl == 0 || gl > 354 || nl == 0 ||
      nl > 128)
    return false;
  if (hl == 1) {
    h[1] = h[0];
    h[0] = 0;
    hl = 2;
  } else if (hl != 2) {
    return false;
  }
  const unsigned char zero = 0;
  first.clear();
  second.clear();
  put(first, 0x80, &zero, 1);
  put(first, 0x81, pp, pl);
  put(first, 0x82, a, al);
  put(first, 0x83, b, bl);
  put(second, 0x84, g, gl);
  put(second, 0x85, order, nl);
  put(second, 0x87, h, hl);
  return true;
}

// The named curves the card takes for keys it is given (the OIDs' contents).
struct CurveOid {
  unsigned char length;
  unsigned char bytes[9];
};
constexpr CurveOid kTakenCurves[] = {
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x01}},        // prime192v1
    {5, {0x2B, 0x81, 0x04, 0x00, 0x21}},                          // secp224r1
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}},        // prime256v1
    {5, {0x2B, 0x81, 0x04, 0x00, 0x22}},                          // secp384r1
    {5, {0x2B, 0x81, 0x04, 0x00, 0x23}},                          // secp521r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}},  // brainpoolP256r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}},  // brainpoolP384r1
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}},  // brainpoolP512r1
};

// The private scalar's component in the private key object.
constexpr unsigned int kEcScalarTag = 0x88;
// The public point's component in the public key object.
constexpr unsigned int kEcPointTag = 0x86;

}  // namespace

bool SCCard_IAS::EcCurveTaken(const unsigned char* curveOid, unsigned short oidLength)
{
  if (curveOid == nullptr)
    return false;
  for (const CurveOid& c : kTakenCurves)
    if (c.length == oidLength && std::memcmp(c.bytes, curveOid, oidLength) == 0)
      return true;
  return false;
}

long SCCard_IAS::ECCreatePublicKeyPair(unsigned char ref, int bits, unsigned long long& objectId,
                                       SCSecurityObjectInfo& profile, bool generationFlag, const unsigned char* curveOid,
                                       unsigned short oidLength)
{
  // Both are refused before any command: a size without size bytes, or a
  // curve without parameters, would write an undefined object.
  unsigned char sz[2];
  if (!EcKeyLength(bits, sz))
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  std::vector<unsigned char> first, second;
  if (!ecDomainBlocks(curveOid, oidLength, first, second))
    return SC_E_INVALID_DATA_VALUE;
  const unsigned int priv = sdoTag(kEcPrivate, ref), pub = sdoTag(kEcPublic, ref);
  auto writeObject = [&](unsigned int tag, unsigned int doup, int flag) -> long {
    SCFileHeader_IAS hd(tag);
    long r = keyDocp(tag, sz, flag, objectId, profile, hd);
    if (r < 0)
      return r;
    r = PutDataSdo(hd, 0xA0);
    if (r >= 0)
      r = PutSdoComponent(tag, doup, 0, first.data(), static_cast<unsigned int>(first.size()), false);
    if (r >= 0)
      r = PutSdoComponent(tag, doup, 0, second.data(), static_cast<unsigned int>(second.size()), false);
    return r;
  };
  SCTransactionGuard guard(*this, true);
  // Objects already under the reference are not ours to replace (they may
  // be the issuer's): the generation fails with SC_E_ALREADY_EXISTS.
  long r = writeObject(priv, 0x7F48, generationFlag ? 1 : 0);
  if (r < 0)
    return mapCreate(r);
  r = writeObject(pub, 0x7F49, -1);
  if (r < 0) {
    // Only the private object this call made goes.
    DeleteKeyById(ref, 131);
    return mapCreate(r);
  }
  const unsigned char gen[5] = {0x70, 0x03, 0xBF, 0x92, ref};
  r = SendCommand(0x00, 0x47, 0x00, 0x00, gen, sizeof gen, nullptr, nullptr);
  if (r < 0)
    return r;
  ResetFreeSpace();
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_IAS::ECImportPrivateKey(unsigned char ref, const unsigned char* curveOid, unsigned short oidLength,
                                    const unsigned char* d, unsigned int dLength, const unsigned char* point,
                                    unsigned int pointLength, unsigned long long objectId,
                                    const SCSecurityObjectInfo& profile)
{
  SCCardInfo_t info;
  GetCardInfo(&info);
  if (info.model == -1 || (info.capabilities[44] & 0x04) == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  if (ref == 0xFF || (ref & 0x7F) < 1 || (ref & 0x7F) > 31 || objectId == static_cast<unsigned long long>(-1))
    return SC_E_BAD_PARAMS;
  if (d == nullptr || dLength == 0 || point == nullptr || pointLength == 0)
    return SC_E_INSUFFICIENT_DATA;
  if (!EcCurveTaken(curveOid, oidLength))
    return SC_E_INVALID_DATA_VALUE;
  std::vector<unsigned char> first, second;
  if (!ecDomainBlocks(curveOid, oidLength, first, second))
    return SC_E_INVALID_DATA_VALUE;
  ASNobjectId oid;
  const StdECDesc* desc = oid.build(curveOid, oidLength) < 0 ? nullptr : getStdECDescByOID(oid);
  if (desc == nullptr || desc->epDomain == nullptr)
    return SC_E_INVALID_DATA_VALUE;
  unsigned char order[128], prime[128];
  const unsigned int orderLength = desc->epDomain->getGenOrder(order, sizeof order);
  const unsigned int fieldBytes = desc->epDomain->getPrime(prime, sizeof prime);
  // The field's size in bits names the size of the key objects.
  int bits = static_cast<int>(8 * fieldBytes);
  for (unsigned char top = fieldBytes != 0 ? prime[0] : 0x80; (top & 0x80) == 0 && bits > 0;
       top = static_cast<unsigned char>(top << 1))
    --bits;
  unsigned char sz[2];
  // 0 < d < order, the point uncompressed on the field.
  while (dLength > 1 && *d == 0) {
    ++d;
    --dLength;
  }
  if (!EcKeyLength(bits, sz) || orderLength == 0 || dLength > orderLength || (dLength == 1 && *d == 0) ||
      (dLength == orderLength && std::memcmp(d, order, dLength) >= 0) || pointLength != 1 + 2 * fieldBytes ||
      point[0] != 0x04)
    return SC_E_INVALID_DATA_VALUE;
  SCTransactionGuard guard(*this, true);
  const unsigned int priv = sdoTag(kEcPrivate, ref), pub = sdoTag(kEcPublic, ref);
  const bool encrypt = smContext != nullptr && GetCardLifeCycleState() == STATE_SELECTABLE;
  auto makeObject = [&](unsigned int tag, unsigned int doup, int flag) -> long {
    SCFileHeader_IAS hd(tag);
    long r = keyDocp(tag, sz, flag, objectId, profile, hd);
    if (r >= 0)
      r = mapCreate(PutDataSdo(hd, 0xA0));
    if (r >= 0)
      r = PutSdoComponent(tag, doup, 0, first.data(), static_cast<unsigned int>(first.size()), false);
    if (r >= 0)
      r = PutSdoComponent(tag, doup, 0, second.data(), static_cast<unsigned int>(second.size()), false);
    return r;
  };
  long r = makeObject(priv, 0x7F48, 0);
  if (r == SC_E_ALREADY_EXISTS)
    return r;
  bool publicMade = false;
  if (r >= 0)
    r = PutSdoComponent(priv, 0x7F48, kEcScalarTag, d, dLength, encrypt);
  if (r >= 0) {
    r = makeObject(pub, 0x7F49, -1);
    publicMade = r != SC_E_ALREADY_EXISTS;
  }
  if (r >= 0)
    r = PutSdoComponent(pub, 0x7F49, kEcPointTag, point, pointLength, false);
  if (r < 0) {
    // From the private object on, a failure removes what was created.
    DeleteKeyById(ref, 131);
    if (publicMade)
      DeleteKeyById(ref, 132);
    return mapCreate(r);
  }
  ResetFreeSpace();
  return SC_OK;
}

long SCCard_IAS::ECCreatePublicKeyEF(unsigned char ref, const unsigned short* path, unsigned short pathLength,
                                     SCSecurityObjectInfo& profile, unsigned long long& objectId,
                                     const unsigned char* curveOid, unsigned short oidLength)
{
  if (ref == 0xFF)
    return SC_E_BAD_USAGE;
  if (path == nullptr || pathLength == 0 || curveOid == nullptr || oidLength == 0 || oidLength > 64)
    return SC_E_BAD_PARAMS;
  SCFileHeader_IAS h(sdoTag(kEcPublic, ref));
  long r = GetDataSdo(h, 0x7F49, false);
  if (r < 0)
    return r;
  unsigned int pointLength = 0;
  const unsigned char* point = h.GetSdoDoupDataObject(0x86, &pointLength);
  if (point == nullptr || pointLength == 0 || pointLength > 255)
    return SC_E_KEY_CONTAINS_NO_DATA;
  // SubjectPublicKeyInfo { { id-ecPublicKey, named curve }, BIT STRING point }.
  static const unsigned char ecPublicKey[7] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
  std::vector<unsigned char> alg, bits, body, der;
  put(alg, 0x06, ecPublicKey, sizeof ecPublicKey);
  put(alg, 0x06, curveOid, oidLength);
  std::vector<unsigned char> bitValue(1, 0);
  bitValue.insert(bitValue.end(), point, point + pointLength);
  put(body, 0x30, alg.data(), alg.size());
  put(body, 0x03, bitValue.data(), bitValue.size());
  put(der, 0x30, body.data(), body.size());

  SCTransactionGuard guard(*this, true);
  const unsigned short fid = path[pathLength - 1];
  if (pathLength > 1) {
    r = ChangeDirByPath(path, static_cast<unsigned short>(pathLength - 1), nullptr);
    if (r < 0)
      return r;
  }
  r = SelectFileById(fid, nullptr);
  if (r != SC_E_FILE_NOT_FOUND)
    return SC_E_ALREADY_EXISTS;
  if (pathLength > 1) {
    r = ChangeDirByPath(path, static_cast<unsigned short>(pathLength - 1), nullptr);
    if (r < 0)
      return r;
  }
  r = CreateBinaryFile(static_cast<int>(der.size()), fid, SCFileLifeStatus(3), objectId, profile, nullptr);
  if (r < 0)
    return r;
  r = SelectFileById(fid, nullptr);
  if (r < 0)
    return r;
  r = WriteBinaryFile(der.data(), static_cast<unsigned short>(der.size()));
  return r < 0 ? r : SC_OK;
}

// ---- deletion ------------------------------------------------------------------------------

long SCCard_IAS::DeleteKeyById(unsigned char ref, unsigned short type)
{
  std::vector<unsigned int> classes;
  switch (type) {
  case 100: classes = {kRsaPrivate, kRsaPublic, kEcPrivate, kEcPublic}; break;
  case 110: classes = {kRsaPrivate, kRsaPublic}; break;
  case 111: classes = {kRsaPrivate}; break;
  case 112: classes = {kRsaPublic}; break;
  case 130: classes = {kEcPrivate, kEcPublic}; break;
  case 131: classes = {kEcPrivate}; break;
  case 132: classes = {kEcPublic}; break;
  case 145: classes = {0xA1}; break;
  case 200: classes = {0x8A, 0x8B}; break;
  case 201: classes = {0x8A}; break;
  case 202: classes = {0x8B}; break;
  case 300: classes = {0x81}; break;
  case 700: classes = {0xFB}; break;
  default: return SC_E_INVALID_FILE_TYPE;
  }
  auto deleteOne = [&](unsigned int cls) -> long {
    const unsigned int tag = sdoTag(cls, ref);
    const unsigned char d[6] = {0x70, 0x04, 0xBF, static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
                                0x00};
    long r = PutDataTlv(0x3FFF, d, sizeof d);
    if (r >= 0)
      ResetFreeSpace();
    return r;
  };
  if (classes.size() == 1)
    return deleteOne(classes[0]);
  SCTransactionGuard guard(*this, true);
  long last = SC_OK;
  bool any = false;
  for (unsigned int cls : classes) {
    long r = deleteOne(cls);
    if (r >= 0) {
      any = true;
      continue;
    }
    last = r;
    if (r != SC_E_FILE_NOT_FOUND && r != SC_E_NO_REFERENCED_DATA && r != SC_CardStatus(0x6A88) &&
        r != SC_CardStatus(0x6A82))
      return r;
  }
  return any ? SC_OK : last;
}

long SCCard_IAS::CreateKeyFile(unsigned short type, int bits, int, unsigned short, SCFileLifeStatus,
                               unsigned short keyFlags, unsigned long long objectId,
                               const SCSecurityObjectInfo& profile, unsigned char ref, SCFileHeader**)
{
  if (type != 110 && type != 111 && type != 112)
    return SC_E_INVALID_FILE_TYPE;
  if (ref == 0xFF)
    return SC_E_BAD_PARAMS;
  if (bits != 0 && bits != 1024 && bits != 1536 && bits != 2048)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  const unsigned char sz[2] = {static_cast<unsigned char>((bits / 8) >> 8), static_cast<unsigned char>(bits / 8)};
  const unsigned int priv = sdoTag(kRsaPrivate, ref), pub = sdoTag(kRsaPublic, ref);
  SCFileHeader_IAS ph(priv), uh(pub);
  const bool withPrivate = type == 110 || type == 111;
  long r = SC_OK;
  if (withPrivate) {
    r = keyDocp(priv, sz, (keyFlags & 0x200) != 0 ? 1 : 0, objectId, profile, ph);
    if (r < 0)
      return r;
  }
  r = keyDocp(pub, sz, -1, objectId, profile, uh);
  if (r < 0)
    return r;
  SCTransactionGuard guard(*this, true);
  if (withPrivate) {
    r = mapCreate(PutDataSdo(ph, 0));
    if (r < 0)
      return r;
  }
  r = mapCreate(PutDataSdo(uh, 0));
  if (r < 0 && withPrivate)
    DeleteKeyById(ref, 111);
  ResetFreeSpace();
  return r < 0 ? r : SC_OK;
}
