#include "sc_fileheader_ias.h"

#include <cstring>
#include <new>
#include <vector>

#include "bertlv.h"
#include "sc_errors.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned int kKeep = 0xFFFFFFFFu;
constexpr int kMaxDepth = 64;
constexpr size_t kDocpCapacity = 256;

struct SdoClass {
  unsigned int cls;
  unsigned short type;
  unsigned int doup;
};

const SdoClass kClasses[] = {
  {0xBF8100, 300, 0x7F41}, {0xBF8A00, 201, 0xA2},   {0xBF8B00, 202, 0xA2},
  {0xBF9000, 111, 0x7F48}, {0xBF9200, 131, 0x7F48}, {0xBFA000, 112, 0x7F49},
  {0xBFA100, 145, 0xA3},   {0xBFA200, 132, 0x7F49}, {0xBFFB00, 700, 0x7B},
};

const SdoClass* classOf(unsigned int tag)
{
  for (const SdoClass& c : kClasses)
    if (c.cls == (tag & 0xFFFF80u))
      return &c;
  return nullptr;
}

// One definite-length object at p that fits in n bytes.
struct Object {
  unsigned int tag = 0;
  size_t header = 0;
  size_t value = 0;
  size_t total() const { return header + value; }
};

bool readObject(const unsigned char* p, size_t n, Object* o)
{
  uint64_t v = 0;
  size_t h = asnBerTlvReadHeader(p, n, &o->tag, &v);
  if (h == 0 || v == SC_TLV_INDEFINITE || v > n - h)
    return false;
  o->header = h;
  o->value = static_cast<size_t>(v);
  return true;
}

// The bytes are a sequence of definite-length objects filling them exactly.
bool wellFormed(const unsigned char* p, size_t n)
{
  size_t at = 0;
  while (at < n) {
    Object o;
    if (!readObject(p + at, n - at, &o))
      return false;
    at += o.total();
  }
  return true;
}

// A direct child with exactly this tag.
bool findChild(const unsigned char* p, size_t n, unsigned int tag, size_t* offset, Object* found)
{
  size_t at = 0;
  while (at < n) {
    Object o;
    if (!readObject(p + at, n - at, &o))
      return false;
    if (o.tag == tag) {
      *offset = at;
      *found = o;
      return true;
    }
    at += o.total();
  }
  return false;
}

bool putObject(Bytes& out, unsigned int tag, const unsigned char* data, size_t length)
{
  size_t h = asnBerTlvGetLengthOfHeader(tag, length);
  if (h == 0 || (data == nullptr && length != 0))
    return false;
  size_t at = out.size();
  out.resize(at + h + length);
  if (asnBerTlvWriteHeader(tag, length, out.data() + at, h) != h)
    return false;
  if (length != 0)
    std::memcpy(out.data() + at + h, data, length);
  return true;
}

bool editObjects(const unsigned char* src, size_t srcLength, size_t pos, unsigned int repl, unsigned int tag,
                 const unsigned char* data, size_t dataLength, Bytes& out, int depth)
{
  if (depth > kMaxDepth)
    return false;
  const size_t dataLen = data != nullptr ? dataLength : 0;
  if (pos >= srcLength) {
    if (tag == 0 || !wellFormed(src, srcLength))
      return false;
    out.insert(out.end(), src, src + srcLength);
    return data == nullptr || putObject(out, tag, data, dataLen);
  }
  size_t at = 0;
  bool done = false;
  while (at < srcLength) {
    Object o;
    if (!readObject(src + at, srcLength - at, &o))
      return false;
    const size_t end = at + o.total();
    if (done || pos < at || pos >= end) {
      out.insert(out.end(), src + at, src + end);
      at = end;
      continue;
    }
    done = true;
    const unsigned char* value = src + at + o.header;
    if (pos == at) {
      unsigned int t = tag != 0 ? tag : o.tag;
      if (data != nullptr && asnBerTlvIsTagConstructed(t) && dataLen > 0 && !wellFormed(data, dataLen))
        return false;
      if (repl == kKeep) {
        out.insert(out.end(), src + at, src + end);
        if (data != nullptr && !putObject(out, t, data, dataLen))
          return false;
      } else if (repl == o.total()) {
        if (data != nullptr && !putObject(out, t, data, dataLen))
          return false;
      } else {
        return false;
      }
    } else if (pos < at + o.header) {
      return false;
    } else if (asnBerTlvIsTagConstructed(o.tag)) {
      Bytes inner;
      if (pos == at + o.header && repl == kKeep) {
        if (tag == 0 || !wellFormed(value, o.value))
          return false;
        inner.assign(value, value + o.value);
        if (!putObject(inner, tag, data, dataLen))
          return false;
      } else if (!editObjects(value, o.value, pos - at - o.header, repl, tag, data, dataLength, inner, depth + 1)) {
        return false;
      }
      if (!putObject(out, o.tag, inner.data(), inner.size()))
        return false;
    } else {
      const size_t rel = pos - at - o.header;
      if (repl == kKeep || repl > o.value - rel)
        return false;
      unsigned int t = tag != 0 ? tag : o.tag;
      if (asnBerTlvIsTagConstructed(t) && !(rel == 0 && repl == o.value && dataLen > 0 && wellFormed(data, dataLen)))
        return false;
      Bytes v(value, value + rel);
      if (dataLen != 0)
        v.insert(v.end(), data, data + dataLen);
      v.insert(v.end(), value + rel + repl, value + o.value);
      if (!putObject(out, t, v.data(), v.size()))
        return false;
    }
    at = end;
  }
  return true;
}

}  // namespace

SCFileHeader_IAS::SCFileHeader_IAS(unsigned int tag) : SCFileHeader_GlobalPlatform(tag) {}

SCFileHeader_IAS* SCFileHeader_IAS::CreateNew(bool) { return new (std::nothrow) SCFileHeader_IAS(SC_FH_FCP); }

SCFileHeader* SCFileHeader_IAS::Create(bool fcp) const { return CreateNew(fcp); }

bool SCFileHeader_IAS::IsKeyFile(unsigned short type)
{
  return type == 111 || type == 112 || type == 131 || type == 132 || type == 201 || type == 202;
}

bool SCFileHeader_IAS::IsKeyFile() const { return IsKeyFile(GetType()); }

unsigned int SCFileHeader_IAS::GetDoupTagBySdoTag(unsigned int tag)
{
  const SdoClass* c = classOf(tag);
  return c != nullptr && IsSdoTag(tag) ? c->doup : 0;
}

unsigned int SCFileHeader_IAS::GetHeaderObjectTag() const
{
  const unsigned int t = GetHeaderType();
  if (t != 0x70 && t != 0x4D)
    return t;
  Object o;
  if (m_data == nullptr || !readObject(m_data, m_length, &o))
    return t;
  if (t == 0x70)
    return o.tag;
  Object inner;
  if (o.tag != 0x70 || !readObject(m_data + o.header, o.value, &inner))
    return t;
  return inner.tag;
}

// ---- type, size, life --------------------------------------------------------------------

unsigned short SCFileHeader_IAS::GetType() const
{
  if (IsFileHeader()) {
    unsigned int h = 0, n = 0, found = 0;
    const unsigned char* at = FindDataObject(0x82, &h, &n, 10);
    // The search matches class and number: a constructed A2 is no descriptor.
    if (at == nullptr || n < 1 || asnBerTlvReadTag(at, h, &found) == 0 || found != 0x82)
      return SC_FT_UNKNOWN;
    const unsigned char* d = at + h;
    switch (d[0] & 0x3F) {
    case 0x01: return SC_FT_TRANSPARENT;
    case 0x38: return SC_FT_DF;
    default: return SC_FT_UNKNOWN;
    }
  }
  unsigned int tag = GetHeaderObjectTag();
  const SdoClass* c = IsSdoTag(tag) ? classOf(tag) : nullptr;
  return c != nullptr ? c->type : static_cast<unsigned short>(SC_FT_UNKNOWN);
}

bool SCFileHeader_IAS::SetType(unsigned short type)
{
  if (GetType() == type)
    return true;
  if (type == SC_FT_DF) {
    // A named DF gets the same descriptor as any other, so that it reads back
    // as a DF.
    const unsigned char d = 0x38;
    return SetDataObject(0x82, &d, 1);
  }
  if (type == SC_FT_TRANSPARENT) {
    const unsigned char d = 0x01;
    return SetDataObject(0x82, &d, 1);
  }
  for (const SdoClass& c : kClasses)
    if (c.type == type)
      return SetHeaderType(c.cls | (GetShortFid() & 0x7Fu));
  return false;
}

unsigned short SCFileHeader_IAS::GetSize() const
{
  if (IsFileHeader()) {
    unsigned short n = 0;
    const unsigned char* p = GetExactDataObject(0x80, &n);
    if (p != nullptr && n == 2)
      return static_cast<unsigned short>((p[0] << 8) | p[1]);
    return GetType() == SC_FT_DF ? 127 : 0;
  }
  unsigned int n = 0;
  const unsigned char* p = GetSdoDocpDataObject(0x80, &n);
  if (p != nullptr && n == 2)
    return static_cast<unsigned short>((p[0] << 8) | p[1]);
  unsigned int tag = 0, sdoLength = 0;
  if (GetSdoData(&tag, &sdoLength) == nullptr)
    return 0;
  const unsigned int cls = tag & 0xFFFF80u;
  unsigned int want = cls == 0xBFA000 ? 0x81 : cls == 0xBFA100 ? 0x98 : cls == 0xBF8100 ? 0x80 : 0;
  if (want == 0)
    return 0;
  p = GetSdoDoupDataObject(want, &n);
  if (p == nullptr)
    return 0;
  if (cls == 0xBF8100)
    return n == 1 ? p[0] : 0;
  while (n > 0 && p[0] == 0) {
    ++p;
    --n;
  }
  return n != 0 && n <= 0xFFFF ? static_cast<unsigned short>(n) : 0;
}

bool SCFileHeader_IAS::SetSize(unsigned short size)
{
  unsigned char b[2] = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  return SetDataObject(0x80, b, 2);
}

SCFileLifeStatus SCFileHeader_IAS::GetLifeStatus() const { return SC_FLS_ACTIVATED; }

bool SCFileHeader_IAS::SetLifeStatus(SCFileLifeStatus status)
{
  if (status != SC_FLS_DEFAULT && status != SC_FLS_ACTIVATED && status != SC_FLS_DEACTIVATED &&
      status != SC_FLS_TERMINATION)
    return false;
  static const unsigned char kByte[6] = {0x07, 0, 0, 0x07, 0x06, 0x0F};
  return SetDataObject(0x8A, &kByte[status], 1);
}

unsigned int SCFileHeader_IAS::GetDirCapacity(unsigned short* capacity) const
{
  if (capacity != nullptr)
    *capacity = 0xFFFF;
  return GetType() == SC_FT_DF ? 127 : 0;
}

bool SCFileHeader_IAS::SetDirCapacity(unsigned short) { return GetType() == SC_FT_DF; }

unsigned int SCFileHeader_IAS::GetKeyBits() const { return 0; }

bool SCFileHeader_IAS::SetKeyBits(unsigned int) { return false; }

bool SCFileHeader_IAS::IsPinReferencePresent(unsigned char) const { return false; }

// ---- objects ---------------------------------------------------------------------------------

const unsigned char* SCFileHeader_IAS::GetDataObject(unsigned int tag, unsigned short* length) const
{
  if (length != nullptr)
    *length = 0;
  unsigned int h = 0, v = 0;
  const unsigned char* at = FindDataObject(tag, &h, &v, 10);
  if (at == nullptr || v > 0xFFFF)
    return nullptr;
  if (length != nullptr)
    *length = static_cast<unsigned short>(v);
  return at + h;
}

bool SCFileHeader_IAS::SetDataObject(unsigned int tag, const unsigned char* value, unsigned short length)
{
  return SCFileHeader::SetDataObject(tag, value, length);
}

bool SCFileHeader_IAS::DeleteDataObject(unsigned int tag)
{
  if (GetHeaderType() == SC_FH_RAW)
    return false;
  size_t offset = 0;
  Object o;
  if (m_data == nullptr || !findChild(m_data, m_length, tag, &offset, &o))
    return false;
  Bytes rest(m_data, m_data + offset);
  rest.insert(rest.end(), m_data + offset + o.total(), m_data + m_length);
  return SetHeaderData(rest.empty() ? nullptr : rest.data(), static_cast<unsigned int>(rest.size()));
}

const unsigned char* SCFileHeader_IAS::GetAccessConditions(unsigned short* length) const
{
  if (IsSdoHeader()) {
    if (length != nullptr)
      *length = 0;
    unsigned int n = 0;
    const unsigned char* p = GetSdoDocpDataObject(0xA1, &n);
    if (p == nullptr || n > 0xFFFF)
      return nullptr;
    if (length != nullptr)
      *length = static_cast<unsigned short>(n);
    return p;
  }
  return GetDataObject(0xA1, length);
}

bool SCFileHeader_IAS::SetAccessConditions(const unsigned char* value, unsigned short length)
{
  if (IsSdoHeader())
    return SetSdoDocpDataObject(0xA1, value, length);
  return SetDataObject(0xA1, value, length);
}

// ---- SDO parts -------------------------------------------------------------------------------

bool SCFileHeader_IAS::LocateSdo(size_t* offset, size_t* length, unsigned int* tag) const
{
  const unsigned int t = GetHeaderType();
  if (t == 0x4D || t == 0x70) {
    Object o;
    if (m_data == nullptr || !readObject(m_data, m_length, &o))
      return false;
    size_t at = 0;
    if (t == 0x4D) {
      if (o.tag != 0x70)
        return false;
      at = o.header;
      if (!readObject(m_data + at, o.value, &o))
        return false;
    }
    if (!IsSdoTag(o.tag))
      return false;
    *offset = at + o.header;
    *length = o.value;
    *tag = o.tag;
    return true;
  }
  if (!IsSdoTag(t))
    return false;
  *offset = 0;
  *length = m_length;
  *tag = t;
  return true;
}

const unsigned char* SCFileHeader_IAS::GetSdoData(unsigned int* tag, unsigned int* length) const
{
  size_t offset = 0, n = 0;
  unsigned int t = 0;
  bool found = LocateSdo(&offset, &n, &t);
  if (tag != nullptr)
    *tag = found ? t : 0;
  if (length != nullptr)
    *length = found ? static_cast<unsigned int>(n) : 0;
  return found ? m_data + offset : nullptr;
}

bool SCFileHeader_IAS::LocatePart(unsigned int partTag, size_t* offset, size_t* length) const
{
  const unsigned int t = GetHeaderType();
  if (t == partTag) {
    *offset = 0;
    *length = m_length;
    return m_data != nullptr || m_length == 0;
  }
  size_t sdo = 0, n = 0;
  unsigned int tag = 0;
  if (!LocateSdo(&sdo, &n, &tag))
    return false;
  size_t at = 0;
  Object o;
  if (!findChild(m_data + sdo, n, partTag, &at, &o))
    return false;
  *offset = sdo + at + o.header;
  *length = o.value;
  return true;
}

const unsigned char* SCFileHeader_IAS::GetSdoDocpData(unsigned int* length) const
{
  size_t offset = 0, n = 0;
  bool found = LocatePart(0xA0, &offset, &n);
  if (length != nullptr)
    *length = found ? static_cast<unsigned int>(n) : 0;
  return found ? m_data + offset : nullptr;
}

const unsigned char* SCFileHeader_IAS::GetSdoDoupData(unsigned int* length) const
{
  if (length != nullptr)
    *length = 0;
  const unsigned int t = GetHeaderType();
  unsigned int doup = 0;
  for (const SdoClass& c : kClasses)
    if (c.doup == t)
      doup = t;
  if (doup == 0) {
    unsigned int tag = 0, n = 0;
    if (GetSdoData(&tag, &n) == nullptr)
      return nullptr;
    doup = GetDoupTagBySdoTag(tag);
    if (doup == 0)
      return nullptr;
  }
  size_t offset = 0, n = 0;
  if (!LocatePart(doup, &offset, &n))
    return nullptr;
  if (length != nullptr)
    *length = static_cast<unsigned int>(n);
  return m_data + offset;
}

namespace {
const unsigned char* childOf(const unsigned char* part, unsigned int partLength, unsigned int tag,
                             unsigned int* length)
{
  if (length != nullptr)
    *length = 0;
  size_t at = 0;
  Object o;
  if (part == nullptr || !findChild(part, partLength, tag, &at, &o))
    return nullptr;
  if (length != nullptr)
    *length = static_cast<unsigned int>(o.value);
  return part + at + o.header;
}
}  // namespace

const unsigned char* SCFileHeader_IAS::GetSdoDocpDataObject(unsigned int tag, unsigned int* length) const
{
  unsigned int n = 0;
  const unsigned char* p = GetSdoDocpData(&n);
  return childOf(p, n, tag, length);
}

const unsigned char* SCFileHeader_IAS::GetSdoDoupDataObject(unsigned int tag, unsigned int* length) const
{
  unsigned int n = 0;
  const unsigned char* p = GetSdoDoupData(&n);
  return childOf(p, n, tag, length);
}

// ---- editing ---------------------------------------------------------------------------------

unsigned int SCFileHeader_IAS::UpdateObjectData(unsigned char* dst, unsigned int dstLength, const unsigned char* src,
                                                unsigned int srcLength, unsigned int pos, unsigned int repl,
                                                unsigned int tag, const unsigned char* data,
                                                unsigned int dataLength)
{
  if (src == nullptr)
    srcLength = 0;
  Bytes out;
  if (!editObjects(src, srcLength, pos, repl, tag, data, dataLength, out, 0) || out.size() > 0xFFFFFFFFu)
    return 0;
  if (dst != nullptr && dstLength != 0 && !out.empty())
    std::memcpy(dst, out.data(), out.size() < dstLength ? out.size() : dstLength);
  return static_cast<unsigned int>(out.size());
}

bool SCFileHeader_IAS::Edit(size_t pos, unsigned int repl, unsigned int tag, const unsigned char* data,
                            size_t dataLength)
{
  if (GetHeaderType() == SC_FH_RAW)
    return false;
  Bytes out;
  if (!editObjects(m_data, m_data != nullptr ? m_length : 0, pos, repl, tag, data, dataLength, out, 0) ||
      out.size() > 0xFFFFFFFFu)
    return false;
  return SetHeaderData(out.empty() ? nullptr : out.data(), static_cast<unsigned int>(out.size()));
}

bool SCFileHeader_IAS::UpdateObjectData(unsigned int pos, unsigned int repl, unsigned int tag,
                                        const unsigned char* data, unsigned int dataLength)
{
  // A failed edit leaves the data as it was; only a successful one that removed
  // the last object empties it.
  return Edit(pos, repl, tag, data, dataLength);
}

bool SCFileHeader_IAS::SetSdoDataObject(unsigned int container, unsigned int tag, const unsigned char* data,
                                        unsigned int length)
{
  if (data == nullptr && length != 0)
    return false;
  // An empty value is still an object: a null pointer would ask the edit to
  // remove it.
  static const unsigned char kEmpty = 0;
  if (data == nullptr)
    data = &kEmpty;
  Bytes object;
  if (!putObject(object, tag, data, length))
    return false;
  if (m_data == nullptr || m_length == 0)
    return Edit(kKeep, kKeep, container, object.data(), object.size());

  size_t sdo = 0, sdoLength = 0;
  unsigned int sdoTag = 0;
  if (!LocateSdo(&sdo, &sdoLength, &sdoTag))
    return false;
  const bool unwrapped = GetHeaderType() == sdoTag;
  if (container == sdoTag && unwrapped) {
    // The header data is the SDO value itself: a child is replaced, or put
    // right after the value's first object.
    size_t childAt = 0;
    Object child;
    if (findChild(m_data, m_length, tag, &childAt, &child))
      return Edit(childAt, static_cast<unsigned int>(child.total()), tag, data, length);
    return Edit(0, kKeep, tag, data, length);
  }
  size_t place = sdo, placeLength = sdoLength;
  if (container == sdoTag) {
    place = 0;
    placeLength = m_length;
  }
  size_t at = 0;
  Object c;
  if (!findChild(m_data + place, placeLength, container, &at, &c)) {
    if (container == sdoTag)
      return false;
    return Edit(sdo, kKeep, container, object.data(), object.size());
  }
  const size_t cStart = place + at;
  const size_t value = cStart + c.header;
  size_t childAt = 0;
  Object child;
  if (findChild(m_data + value, c.value, tag, &childAt, &child))
    return Edit(value + childAt, static_cast<unsigned int>(child.total()), tag, data, length);
  // Appended as the container's last child: the container is written again
  // around its old value and the new object.
  Bytes inner(m_data + value, m_data + value + c.value);
  inner.insert(inner.end(), object.begin(), object.end());
  return Edit(cStart, static_cast<unsigned int>(c.total()), c.tag, inner.data(), inner.size());
}

bool SCFileHeader_IAS::SetSdoDocpDataObject(unsigned int tag, const unsigned char* data, unsigned int length)
{
  return SetSdoDataObject(0xA0, tag, data, length);
}

bool SCFileHeader_IAS::SetSdoDoupDataObject(unsigned int tag, const unsigned char* data, unsigned int length)
{
  unsigned int sdoTag = 0, n = 0;
  if (GetSdoData(&sdoTag, &n) == nullptr)
    return false;
  unsigned int doup = GetDoupTagBySdoTag(sdoTag);
  return doup != 0 && SetSdoDataObject(doup, tag, data, length);
}

bool SCFileHeader_IAS::InitSdoDocpParameters(int size, int tryLimit, int usageLimit, int triesRemaining,
                                             int usagesRemaining, int, const char* label, int labelLength,
                                             const unsigned char* access, unsigned int accessLength,
                                             const unsigned char* extra, unsigned int extraLength)
{
  Bytes v;
  auto one = [&v](unsigned int t, int x) {
    unsigned char b = static_cast<unsigned char>(x);
    return putObject(v, t, &b, 1);
  };
  auto two = [&v](unsigned int t, int x) {
    unsigned char b[2] = {static_cast<unsigned char>(x >> 8), static_cast<unsigned char>(x)};
    return putObject(v, t, b, 2);
  };
  if (label != nullptr) {
    size_t n = labelLength < 0 ? std::strlen(label) : static_cast<size_t>(labelLength);
    if (n > 16)
      n = 16;
    if (n != 0 && !putObject(v, 0x84, reinterpret_cast<const unsigned char*>(label), n))
      return false;
  }
  if (tryLimit >= 0 && !one(0x9A, tryLimit))
    return false;
  if (triesRemaining >= 0 && !one(0x9B, triesRemaining))
    return false;
  if (usageLimit > 0 && !two(0x9C, usageLimit))
    return false;
  if (usagesRemaining > 0 && !two(0x9D, usagesRemaining))
    return false;
  if (size >= 0 && !two(0x80, size))
    return false;
  if (access != nullptr && accessLength != 0) {
    const bool object = accessLength >= 3 && access[1] < 0x80 && access[1] + 2u == accessLength &&
                        (access[0] == 0x8C || access[0] == 0x9C || access[0] == 0xA1);
    if (object) {
      v.insert(v.end(), access, access + accessLength);
    } else {
      Bytes rules;
      if (!putObject(rules, 0x8C, access, accessLength) || !putObject(rules, 0x9C, access, accessLength) ||
          !putObject(v, 0xA1, rules.data(), rules.size()))
        return false;
    }
  }
  if (extra != nullptr && extraLength != 0) {
    Object o;
    if ((extra[0] != 0x85 && extra[0] != 0xA5) || !readObject(extra, extraLength, &o) || o.total() != extraLength ||
        (o.tag != 0x85 && o.tag != 0xA5))
      return false;
    v.insert(v.end(), extra, extra + extraLength);
  }
  // Rules cut off would leave an SDO open to anyone: all of it, or nothing.
  if (v.size() > kDocpCapacity)
    return false;
  return SetDataObject(0xA0, v.empty() ? nullptr : v.data(), static_cast<unsigned short>(v.size()));
}

unsigned long SCFileHeader_IAS::asnBerTlvGetObjectValue(const unsigned char* buffer, unsigned long length,
                                                        unsigned long tag)
{
  size_t at = 0;
  Object o;
  if (buffer == nullptr || tag > 0xFFFFFFFFul || !findChild(buffer, length, static_cast<unsigned int>(tag), &at, &o))
    return 0;
  unsigned long v = 0;
  for (size_t i = 0; i < o.value; ++i)
    v = (v << 8) | buffer[at + o.header + i];
  return v;
}

unsigned int SCFileHeader_IAS::asnBerTlvWriteExtendedHeaderList(unsigned char* buffer, unsigned int size,
                                                                unsigned long sdoTag, unsigned long objTag,
                                                                unsigned long wrapTag)
{
  if (buffer == nullptr || sdoTag > 0xFFFFFFFFul || objTag > 0xFFFFFFFFul || wrapTag > 0xFFFFFFFFul)
    return 0;
  const size_t objTagLength = asnBerTlvGetLengthOfTag(static_cast<unsigned int>(objTag));
  if (objTagLength == 0)
    return 0;
  const size_t l3 = objTagLength + 1;
  const size_t l2 = asnBerTlvGetLengthOfObject(static_cast<unsigned int>(sdoTag), l3);
  const size_t l1 = asnBerTlvGetLengthOfObject(static_cast<unsigned int>(wrapTag), l2);
  if (l2 == 0 || l1 == 0)
    return 0;
  size_t at = 0;
  size_t n = asnBerTlvWriteHeader(0x4D, l1, buffer, size);
  if (n == 0)
    return 0;
  at += n;
  n = asnBerTlvWriteHeader(0x70, l2, buffer + at, size - at);
  if (n == 0)
    return 0;
  at += n;
  n = asnBerTlvWriteHeader(static_cast<unsigned int>(sdoTag), l3, buffer + at, size - at);
  if (n == 0)
    return 0;
  at += n;
  n = asnBerTlvWriteTag(static_cast<unsigned int>(objTag), buffer + at, size - at);
  if (n == 0 || at + n >= size)
    return 0;
  at += n;
  buffer[at++] = 0x80;
  return static_cast<unsigned int>(at);
}
