/*
 * Answers questions about a GlobalPlatform header whose data may be TLV objects, a registry entry
 * of type 0xE3 or a raw entry without tags. The getters branch on the header type, then either
 * look up a tag or run ParseRawGPRegistryData over m_data again, since no parse result is kept.
 * Recognition Data queries share one body lookup and one OID lookup. Writing can sort the
 * top-level objects by tag and falls back to the base class where it cannot. The list part
 * searches many such headers by tag or AID.
 */
#include "sc_fileheader_globalplatform.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bertlv.h"
#include "sc_errors.h"

namespace {

constexpr unsigned int kMaxSortedObjects = 34;
constexpr unsigned int kCrdSearchDepth = 10;
// The three identifiers differ only in the last byte, so the comparisons must cover all seven;
// what follows the seventh byte is payload for the version and protocol getters.
const unsigned char kGpOid[7] = {0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x01};
const unsigned char kGpCardMgmtOid[7] = {0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x02};
const unsigned char kGpScpOid[7] = {0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x04};

// Brings a one-byte privilege field into the layout of the longer ones, first byte lowest. With
// bit 0x80 set, 0x9E becomes 0x80FE9E for the issuer security domain and 0x809E otherwise; without
// it, 0x04 stays 0x04.
unsigned int expandPrivileges(unsigned char b, bool issuerSecurityDomain)
{
  unsigned int v = b;
  if ((b & 0x80) != 0)
    v |= issuerSecurityDomain ? 0x80FE00u : 0x8000u;
  return v;
}

}  // namespace

SCFileHeader_GlobalPlatform::SCFileHeader_GlobalPlatform(unsigned int headerType) : SCFileHeader(headerType) {}

SCFileHeader_GlobalPlatform* SCFileHeader_GlobalPlatform::CreateNew(bool)
{
  return new (std::nothrow) SCFileHeader_GlobalPlatform(SC_FH_FCI);
}

SCFileHeader* SCFileHeader_GlobalPlatform::Create(bool fcp) const { return CreateNew(fcp); }

unsigned short SCFileHeader_GlobalPlatform::GetType() const { return 0; }

bool SCFileHeader_GlobalPlatform::SetType(unsigned short type) { return type == GetType(); }

SCFileLifeStatus SCFileHeader_GlobalPlatform::GetLifeStatus() const { return SC_FLS_ACTIVATED; }

// Accepts just the state GetLifeStatus reports, or the default, and stores neither.
bool SCFileHeader_GlobalPlatform::SetLifeStatus(SCFileLifeStatus status)
{
  return status == SC_FLS_ACTIVATED || status == SC_FLS_DEFAULT;
}

const unsigned char* SCFileHeader_GlobalPlatform::TlvObject(unsigned int tag, unsigned short* length) const
{
  if (length != nullptr)
    *length = 0;
  if (IsRawHeader())
    return nullptr;
  return GetDataObject(tag, length);
}

// A registry entry keeps the AID under 0x4F, a raw entry at its start behind a length byte, and
// other headers leave the question to the base class.
const unsigned char* SCFileHeader_GlobalPlatform::GetAid(unsigned short* length) const
{
  if (GetHeaderType() == SC_FH_GP_REGISTRY)
    return GetDataObject(0x4F, length);
  if (IsRawHeader()) {
    if (length != nullptr)
      *length = 0;
    const unsigned char* aid = nullptr;
    unsigned int n = 0;
    unsigned char life = 0, privileges = 0;
    // The null module arguments stop the parser after the privileges, so an entry with or without
    // a module list is accepted here.
    if (ParseRawGPRegistryData(m_data, m_length, aid, n, life, privileges, nullptr, nullptr, nullptr) == 0)
      return nullptr;
    if (length != nullptr)
      *length = static_cast<unsigned short>(n);
    return aid;
  }
  return SCFileHeader::GetAid(length);
}

unsigned char SCFileHeader_GlobalPlatform::GetGPLifeCycleState() const
{
  if (GetHeaderType() == SC_FH_GP_REGISTRY) {
    unsigned short n = 0;
    const unsigned char* p = GetDataObject(0x9F70, &n);
    return p != nullptr && n == 1 ? p[0] : 0;
  }
  if (IsRawHeader()) {
    const unsigned char* aid = nullptr;
    unsigned int n = 0;
    unsigned char life = 0, privileges = 0;
    if (ParseRawGPRegistryData(m_data, m_length, aid, n, life, privileges, nullptr, nullptr, nullptr) == 0)
      return 0;
    return life;
  }
  return 0;
}

unsigned int SCFileHeader_GlobalPlatform::GetGPPrivileges(bool issuerSecurityDomain) const
{
  if (GetHeaderType() == SC_FH_GP_REGISTRY) {
    unsigned short n = 0;
    const unsigned char* p = GetDataObject(0xC5, &n);
    if (p == nullptr)
      return 0;
    // The first byte lands in the low bits: 9E FE 80 gives 0x80FE9E, the same number
    // expandPrivileges makes of a lone 9E for the issuer. The parameter matters only in the
    // one-byte form, as longer fields spell out their bits.
    switch (n) {
    case 1: return expandPrivileges(p[0], issuerSecurityDomain);
    case 2: return p[0] | (static_cast<unsigned int>(p[1]) << 8);
    case 3: return p[0] | (static_cast<unsigned int>(p[1]) << 8) | (static_cast<unsigned int>(p[2]) << 16);
    default: return 0;
    }
  }
  if (IsRawHeader()) {
    const unsigned char* aid = nullptr;
    unsigned int n = 0;
    unsigned char life = 0, privileges = 0;
    if (ParseRawGPRegistryData(m_data, m_length, aid, n, life, privileges, nullptr, nullptr, nullptr) == 0)
      return 0;
    return expandPrivileges(privileges, issuerSecurityDomain);
  }
  return 0;
}

const unsigned char* SCFileHeader_GlobalPlatform::GetGPExeModuleAid(unsigned short* length, unsigned int index) const
{
  if (length != nullptr)
    *length = 0;
  if (IsRawHeader()) {
    const unsigned char* aid = nullptr;
    const unsigned char* modules = nullptr;
    unsigned int n = 0, count = 0, modulesLength = 0;
    unsigned char life = 0, privileges = 0;
    // Asking for the count makes the parser walk the whole module list, so a broken entry fails
    // here before a module is picked. The index counts from zero.
    if (ParseRawGPRegistryData(m_data, m_length, aid, n, life, privileges, &count, &modules, &modulesLength) == 0 ||
        index >= count)
      return nullptr;
    unsigned int at = 0;
    for (unsigned int i = 0;; ++i) {
      const unsigned char* m = nullptr;
      unsigned int mLength = 0;
      unsigned int used = ParseRawAid(modules + at, modulesLength - at, m, mLength, 5);
      if (used == 0)
        return nullptr;
      if (i == index) {
        if (length != nullptr)
          *length = static_cast<unsigned short>(mLength);
        return m;
      }
      at += used;
    }
  }
  if (!HoldsDataObjects() || m_data == nullptr)
    return nullptr;
  size_t at = 0;
  unsigned int seen = 0;
  while (at < m_length) {
    unsigned int tag = 0;
    const unsigned char* value = nullptr;
    size_t valueLength = 0;
    size_t n = asnBerTlvReadObject(m_data + at, m_length - at, &tag, &value, &valueLength);
    // Lengths are reported in 16 bits, so a larger object ends the search, as does one that does
    // not parse, even if a later 0x84 would fit.
    if (n == 0 || value == nullptr || valueLength > 0xFFFF)
      return nullptr;
    // The counter moves only on 0x84 objects, because the second operand is skipped for other
    // tags; index 1 therefore means the second 0x84, whatever lies between.
    if (tag == 0x84 && seen++ == index) {
      if (length != nullptr)
        *length = static_cast<unsigned short>(valueLength);
      return value;
    }
    at += n;
  }
  return nullptr;
}

const unsigned char* SCFileHeader_GlobalPlatform::GetGPApplicationsLoadFileAid(unsigned short* length) const
{
  return TlvObject(0xC4, length);
}

const unsigned char* SCFileHeader_GlobalPlatform::GetGPApplicationLoadFileVersion(unsigned short* length) const
{
  return TlvObject(0xCE, length);
}

const unsigned char* SCFileHeader_GlobalPlatform::GetGPAssociatedSecurityDomainAid(unsigned short* length) const
{
  return TlvObject(0xCC, length);
}

// ---- Card Recognition Data -------------------------------------------------------------

const unsigned char* SCFileHeader_GlobalPlatform::GetCardRecognitionDataBody(unsigned int& length) const
{
  // Finds the value of the 0x73 object, whose place depends on the header type: the data itself,
  // an object looked up at depth 0, a child of 0xA5, or one anywhere within the search depth.
  length = 0;
  std::uint32_t type = GetHeaderType();
  unsigned int h = 0, v = 0;
  const unsigned char* at = nullptr;
  if (type == SC_FH_GP_CRD) {
    length = m_length;
    return m_data;
  }
  if (IsRawHeader())
    return nullptr;
  if (type == SC_FH_GP_CARD_DATA) {
    at = FindDataObject(0x73, &h, &v, 0);
  } else if (type == SC_FH_FCI) {
    unsigned short n = 0;
    const unsigned char* a5 = GetDataObject(0xA5, &n);
    if (a5 == nullptr)
      return nullptr;
    size_t hh = 0, c = 0, e = 0;
    at = asnBerTlvFindObject(a5, n, 0x73, &hh, &c, &e, 0);
    if (at == nullptr || e != 0 || c == SC_TLV_INDEFINITE)
      return nullptr;
    h = static_cast<unsigned int>(hh);
    v = static_cast<unsigned int>(c);
  } else {
    at = FindDataObject(0x73, &h, &v, kCrdSearchDepth);
  }
  if (at == nullptr)
    return nullptr;
  length = v;
  return at + h;
}

const unsigned char* SCFileHeader_GlobalPlatform::GetCardRecognitionDataOid(unsigned int tag, const unsigned char* body,
                                                                            unsigned int bodyLength,
                                                                            unsigned int& length)
{
  // Tag 0x06 yields its own value; another tag must be a constructed, non-universal wrapper whose
  // first object is an 0x06. Asked for 0x60, a body holding 60 09 06 07 and seven more bytes
  // returns those seven with length 7.
  length = 0;
  if (body == nullptr || bodyLength == 0)
    return nullptr;
  size_t h = 0, c = 0, e = 0;
  const unsigned char* at = asnBerTlvFindObject(body, bodyLength, tag, &h, &c, &e, 0);
  if (at == nullptr || e != 0 || c == SC_TLV_INDEFINITE)
    return nullptr;
  if (tag == 0x06) {
    length = static_cast<unsigned int>(c);
    return at + h;
  }
  if (!asnBerTlvIsTagConstructed(tag) || asnBerTlvGetTagClass(tag) == 0)
    return nullptr;
  unsigned int inner = 0;
  const unsigned char* value = nullptr;
  size_t valueLength = 0;
  if (asnBerTlvReadObject(at + h, c, &inner, &value, &valueLength) == 0 || inner != 0x06 || value == nullptr)
    return nullptr;
  length = static_cast<unsigned int>(valueLength);
  return value;
}

const unsigned char* SCFileHeader_GlobalPlatform::GetCardRecognitionDataOid(unsigned int tag,
                                                                            unsigned int& length) const
{
  unsigned int bodyLength = 0;
  const unsigned char* body = GetCardRecognitionDataBody(bodyLength);
  return GetCardRecognitionDataOid(tag, body, bodyLength, length);
}

bool SCFileHeader_GlobalPlatform::IsCRDGlobalPlatformHeader() const
{
  unsigned int n = 0;
  const unsigned char* oid = GetCardRecognitionDataOid(0x06, n);
  return oid != nullptr && n == sizeof kGpOid && std::memcmp(oid, kGpOid, n) == 0;
}

// Packs up to three bytes behind the prefix from the top down, so versions compare as numbers: 02
// 01 01 gives 0x02010100 and 02 02 gives 0x02020000. 0 means that no version was found.
unsigned int SCFileHeader_GlobalPlatform::GetCRDGlobalPlatformVersion() const
{
  unsigned int n = 0;
  const unsigned char* oid = GetCardRecognitionDataOid(0x60, n);
  if (oid == nullptr || n < 8 || std::memcmp(oid, kGpCardMgmtOid, 7) != 0)
    return 0;
  unsigned int v = static_cast<unsigned int>(oid[7]) << 24;
  if (n > 8)
    v |= static_cast<unsigned int>(oid[8]) << 16;
  if (n > 9)
    v |= static_cast<unsigned int>(oid[9]) << 8;
  return v;
}

bool SCFileHeader_GlobalPlatform::GetCRDSecureChannelProtocol(unsigned char& protocol, unsigned char& option) const
{
  unsigned int n = 0;
  const unsigned char* oid = GetCardRecognitionDataOid(0x64, n);
  // Nine bytes are the prefix plus protocol and option; with fewer, both outputs keep the caller's
  // values.
  if (oid == nullptr || n < 9 || std::memcmp(oid, kGpScpOid, 7) != 0)
    return false;
  protocol = oid[7];
  option = oid[8];
  return true;
}

// ---- raw registry entries --------------------------------------------------------------

unsigned int SCFileHeader_GlobalPlatform::ParseRawAid(const unsigned char* data, unsigned int length,
                                                      const unsigned char*& aid, unsigned int& aidLength,
                                                      unsigned int minLength)
{
  // Returns the bytes used including the length byte, or 0 with the outputs untouched. 05 and five
  // bytes of AID return 6.
  if (data == nullptr || length == 0)
    return 0;
  unsigned int n = data[0];
  if (n < minLength || n > 16 || n > length - 1)
    return 0;
  aid = data + 1;
  aidLength = n;
  return n + 1;
}

unsigned int SCFileHeader_GlobalPlatform::ParseRawGPRegistryData(const unsigned char* data, unsigned int length,
                                                                 const unsigned char*& aid, unsigned int& aidLength,
                                                                 unsigned char& lifeCycle, unsigned char& privileges,
                                                                 unsigned int* moduleCount,
                                                                 const unsigned char** modules,
                                                                 unsigned int* modulesLength)
{
  // The layout is length and AID, life cycle, privileges, then on request a count and that many
  // length-prefixed modules. An entry with a five-byte AID and one five-byte module uses 8 bytes
  // without the list and 15 with it; that total is the return value.
  const unsigned char* a = nullptr;
  unsigned int aLength = 0;
  unsigned int at = ParseRawAid(data, length, a, aLength, 5);
  if (at == 0 || length - at < 2)
    return 0;
  unsigned char life = data[at], priv = data[at + 1];
  at += 2;
  if (moduleCount != nullptr) {
    if (at >= length)
      return 0;
    unsigned int count = data[at++];
    // A list that is asked for but empty counts as a failure, so a caller that accepts entries
    // without modules must pass a null moduleCount.
    if (count < 1 || count > 127)
      return 0;
    unsigned int start = at;
    for (unsigned int i = 0; i < count; ++i) {
      const unsigned char* m = nullptr;
      unsigned int mLength = 0;
      unsigned int used = ParseRawAid(data + at, length - at, m, mLength, 5);
      if (used == 0)
        return 0;
      at += used;
    }
    *moduleCount = count;
    if (modules != nullptr)
      *modules = data + start;
    if (modulesLength != nullptr)
      *modulesLength = at - start;
  }
  // No check can fail after the module loop, so a return of 0 leaves the caller's variables, the
  // module outputs included, as they were.
  aid = a;
  aidLength = aLength;
  lifeCycle = life;
  privileges = priv;
  return at;
}

unsigned int SCFileHeader_GlobalPlatform::writePrivileges(unsigned int value, unsigned char* out)
{
  // Bit 31 is a marker that picks the three-byte form and is not written: 0x8080FE9E gives 9E FE
  // 80. Without it only the low byte goes out. GetGPPrivileges does not set the marker, so a
  // caller must add it to write a long form back.
  if ((value & 0x80000000u) == 0) {
    if (out != nullptr)
      out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  if (out != nullptr) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
  }
  return 3;
}

// ---- writing ---------------------------------------------------------------------------

long SCFileHeader_GlobalPlatform::Write(unsigned char* buffer, unsigned int size) const
{
  return m_sortedWrite ? WriteSorted(buffer, size) : SCFileHeader::Write(buffer, size);
}

long SCFileHeader_GlobalPlatform::WriteSorted(unsigned char* buffer, unsigned int size) const
{
  unsigned int need = GetHeaderSize();
  std::uint32_t type = GetHeaderType();
  if (type != SC_FH_SEQUENCE && !IsRawHeader() && need == 0)
    return SC_E_INSUFFICIENT_BUFFER;  // the data cannot be enclosed in one object
  if (buffer == nullptr)
    return need;
  if (size < need)
    return SC_E_INSUFFICIENT_BUFFER;
  if (IsRawHeader()) {
    if (m_length != 0)
      std::memcpy(buffer, m_data, m_length);
    return m_length;
  }
  struct Item {
    unsigned int tag;
    size_t at, length;
  };
  Item items[kMaxSortedObjects];
  unsigned int count = 0;
  size_t at = 0;
  while (at < m_length) {
    unsigned int tag = 0;
    size_t h = 0, c = 0, e = 0;
    size_t n = asnBerTlvGetObjectInfo(m_data + at, m_length - at, &tag, &h, &c, &e);
    // The base Write is named outright: the virtual Write would come straight back here while
    // sorting is on.
    if (n == 0 || count == kMaxSortedObjects)
      return SCFileHeader::Write(buffer, size);
    for (unsigned int i = 0; i < count; ++i)
      if (items[i].tag == tag)
        return SCFileHeader::Write(buffer, size);  // order of equal tags would be lost
    items[count++] = Item{tag, at, n};
    at += n;
  }
  // Only whole top-level objects move; nested ones keep their order. Tags compare as numbers, so
  // 82 80 8A becomes 80 82 8A and 9F70 follows the one-byte tags. The sort need not be stable, as
  // equal tags were sent to the base class.
  std::sort(items, items + count, [](const Item& a, const Item& b) { return a.tag < b.tag; });
  size_t out = 0;
  if (type != SC_FH_SEQUENCE) {
    out = asnBerTlvWriteHeader(type, m_length, buffer, size);
    if (out == 0)
      return SC_E_INSUFFICIENT_BUFFER;
  }
  for (unsigned int i = 0; i < count; ++i) {
    std::memcpy(buffer + out, m_data + items[i].at, items[i].length);
    out += items[i].length;
  }
  return static_cast<long>(out);
}

// ---- list ------------------------------------------------------------------------------

template <class Get>
SCFileHeader_GlobalPlatform* SCFileHeader_GlobalPlatformList::find(Get get, const unsigned char* value,
                                                                   unsigned short length, bool prefix,
                                                                   SCFileHeader_GlobalPlatform* after) const
{
  // Walks the list and asks get for the value to compare. Passing the last hit as after continues
  // the search behind it; a header that is not in the list gives null, not a fresh start.
  __ListPosition* pos = GetHeadPosition();
  if (after != nullptr) {
    pos = Find(after);
    if (pos == nullptr)
      return nullptr;
    GetNext(pos);
  }
  while (pos != nullptr) {
    SCFileHeader_GlobalPlatform* h = GetNext(pos);
    if (h == nullptr)
      continue;
    unsigned short n = 0;
    const unsigned char* v = get(h, &n);
    if (v == nullptr)
      continue;
    if (value == nullptr)
      return h;
    // Prefix means that the stored value is the start of the sought one, not the reverse: a stored
    // A0 00 00 matches a sought A0 00 00 01 51, while a stored value longer than the sought one
    // fails.
    if (n > length || (!prefix && n != length))
      continue;
    if (n == 0 || std::memcmp(v, value, n) == 0)
      return h;
  }
  return nullptr;
}

SCFileHeader_GlobalPlatform* SCFileHeader_GlobalPlatformList::FindByTag(unsigned int tag, const unsigned char* value,
                                                                        unsigned short length, bool prefix,
                                                                        SCFileHeader_GlobalPlatform* after) const
{
  return find([tag](const SCFileHeader_GlobalPlatform* h,
                    unsigned short* n) { return h->GetDataObject(tag, n); },
              value, length, prefix, after);
}

SCFileHeader_GlobalPlatform* SCFileHeader_GlobalPlatformList::FindByAid(const unsigned char* aid,
                                                                        unsigned short length, bool prefix,
                                                                        SCFileHeader_GlobalPlatform* after) const
{
  // Going through GetAid lets registry, raw and other headers in one list be compared alike.
  return find([](const SCFileHeader_GlobalPlatform* h, unsigned short* n) { return h->GetAid(n); }, aid, length,
              prefix, after);
}
