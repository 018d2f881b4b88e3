/*
 * Reads, edits and builds IAS-ECC headers of files and of security data objects (SDOs), which may
 * stand bare or inside 0x70 and 0x4D wrappers. LocateSdo and LocatePart turn that nesting into
 * offsets in m_data; the getters read there, and Edit hands offsets to editObjects, which builds
 * the changed data in a new buffer before it is stored. Access rules are made from template
 * numbers and read back into conditions. Both directions look up security environments (SEs) in a
 * list of headers, so these must be in the list before rules are written or analysed.
 */
#include "sc_fileheader_ias.h"

#include <cstring>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "bertlv.h"
#include "sc_buffer.h"
#include "sc_errors.h"

namespace {

using Bytes = std::vector<unsigned char>;

// As a repl value it means insert and replace nothing. As a position it lies behind the data, so
// the edit appends.
constexpr unsigned int kKeep = 0xFFFFFFFFu;
constexpr int kMaxDepth = 64;
constexpr size_t kDocpCapacity = 256;

// cls is the tag with its low seven bits cleared, type the number GetType reports, and doup the
// tag of the usage part inside the SDO.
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

// 0xBF9005 masks to 0xBF9000 and so finds type 111. The mask also drops bits above the third byte,
// so a hit alone does not prove an SDO tag; callers pair it with IsSdoTag.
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

// The length is compared with what is left instead of being added to h, since a huge coded length
// could overflow the sum. An indefinite length is refused because its end would have to be
// searched for. header and value are set only on success.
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
  // Does not descend, and gives the offset of the object's tag, not of its value. A broken object
  // before the match ends the search; one behind it goes unnoticed, which is why SetSdoDataObject
  // checks the container separately.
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

// Appends one object to out. data must not point into out, because the resize may move its bytes.
// After a failure out may have grown, so callers give up the whole buffer.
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

// Copies src to out with one change at pos and rewrites the lengths of the enclosing objects on
// the way back up. Null data removes an object, kKeep inserts one, and tag 0 keeps the old tag. In
// 30 03 80 01 05, replacing the 3 bytes at pos 2 with data 06 07 gives 30 04 80 02 06 07. On
// false, out is incomplete and must be dropped.
bool editObjects(const unsigned char* src, size_t srcLength, size_t pos, unsigned int repl, unsigned int tag,
                 const unsigned char* data, size_t dataLength, Bytes& out, int depth)
{
  if (depth > kMaxDepth)
    return false;
  const size_t dataLen = data != nullptr ? dataLength : 0;
  // A position at or behind the end appends, which needs an explicit tag since there is no old
  // object to take it from. repl plays no part here.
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
    // Objects away from pos are copied byte for byte, but still have to parse: a broken sibling
    // fails the whole edit.
    if (done || pos < at || pos >= end) {
      out.insert(out.end(), src + at, src + end);
      at = end;
      continue;
    }
    done = true;
    const unsigned char* value = src + at + o.header;
    if (pos == at) {
      unsigned int t = tag != 0 ? tag : o.tag;
      // Under a constructed tag, loose bytes would leave a value that no later search could walk.
      if (data != nullptr && asnBerTlvIsTagConstructed(t) && dataLen > 0 && !wellFormed(data, dataLen))
        return false;
      // Inserting at an object's start puts the new object behind that object, not before it.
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
        // An insert at the start of a constructed value lands behind its last child, so the
        // existing order is kept.
        inner.assign(value, value + o.value);
        if (!putObject(inner, tag, data, dataLen))
          return false;
      } else if (!editObjects(value, o.value, pos - at - o.header, repl, tag, data, dataLength, inner, depth + 1)) {
        return false;
      }
      // The old tag gets a fresh length, which may itself take more bytes: at 128 bytes of value
      // it goes from one length byte to two.
      if (!putObject(out, o.tag, inner.data(), inner.size()))
        return false;
    } else {
      // A primitive value is spliced by bytes: with value 01 02 03 04, rel 1, repl 2 and data AA
      // it becomes 01 AA 04.
      const size_t rel = pos - at - o.header;
      if (repl == kKeep || repl > o.value - rel)
        return false;
      unsigned int t = tag != 0 ? tag : o.tag;
      // Turning a primitive object into a constructed one is accepted only when its whole value
      // gives way to non-empty, well-formed objects.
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

// The other three types of the table, 300, 145 and 700, are SDOs without being key files.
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

// Looks through the wrappers: data of type 0x4D that starts with a 0x70 object holding 0xBF9005
// reports 0xBF9005. If the nesting does not parse, the header's own type comes back. The result
// need not be an SDO tag, so it has to be tested before use.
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
    // The two top bits are masked off, so 0x41 is transparent like 0x01 and 0x78 a DF like 0x38.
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
  // For an SDO the type lives in the header tag: 111 with short identifier 5 gives 0xBF9005. The
  // mask keeps the identifier out of the class bits.
  for (const SdoClass& c : kClasses)
    if (c.type == type)
      return SetHeaderType(c.cls | (GetShortFid() & 0x7Fu));
  return false;
}

// A file reports its 0x80 object, or 127 for a DF without one. An SDO reports 0x80 from its 0xA0
// part and, failing that, a size taken from a class-specific object of the usage part; 0 means
// that none was found.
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
  // In this class the single byte is the size itself, while the classes below are measured by the
  // length of their value.
  if (cls == 0xBF8100)
    return n == 1 ? p[0] : 0;
  // Leading zeros do not count towards the size: a value of 257 bytes that starts with a single 00
  // gives 256.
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
  // Indexed by the numeric value of the status, so the table has to follow the enumeration; the
  // test above keeps other statuses away from it.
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
  // Searches down to depth 10 where findChild stays on one level, so an object nested in another
  // can be the one returned.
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
  // The remaining bytes are gathered in a buffer of their own, so SetHeaderData gets no pointer
  // into the data it replaces.
  Bytes rest(m_data, m_data + offset);
  rest.insert(rest.end(), m_data + offset + o.total(), m_data + m_length);
  return SetHeaderData(rest.empty() ? nullptr : rest.data(), static_cast<unsigned int>(rest.size()));
}

const unsigned char* SCFileHeader_IAS::GetAccessConditions(unsigned short* length) const
{
  // An SDO keeps its rules as 0xA1 inside the 0xA0 part; a file holds 0xA1 among its own objects.
  // SetAccessConditions makes the same split, and the two must stay in step.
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
  // Gives offset and length of the SDO's value, not of its tag. For a bare SDO the tag is the
  // header type and the value is all of m_data, which may then be null with length 0.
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
  // A header that is itself a usage part names its tag directly; otherwise the class of the SDO
  // decides which child to look for.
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
  // Returns the full size of the result even if dst is too small and got only the start, so a call
  // with a null dst gives the size to allocate. 0 means failure or an edit that left nothing.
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
  // The new data is built apart from m_data, which is still being read, and stored only once the
  // edit has succeeded.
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
    // A missing part is created with the new object in it. In a wrapped SDO that already has parts
    // it goes behind the last one, in a bare one behind the first.
    return Edit(sdo, kKeep, container, object.data(), object.size());
  }
  const size_t cStart = place + at;
  const size_t value = cStart + c.header;
  // Behind a broken child the new object could turn into part of the broken
  // one's value: a container whose objects do not parse is not edited.
  if (!wellFormed(m_data + value, c.value))
    return false;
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
  // The caller need not know the usage tag; it follows from the class, as 0x7F48 does from
  // 0xBF9000.
  unsigned int doup = GetDoupTagBySdoTag(sdoTag);
  return doup != 0 && SetSdoDataObject(doup, tag, data, length);
}

bool SCFileHeader_IAS::InitSdoDocpParameters(int size, int tryLimit, int usageLimit, int triesRemaining,
                                             int usagesRemaining, int, const char* label, int labelLength,
                                             const unsigned char* access, unsigned int accessLength,
                                             const unsigned char* extra, unsigned int extraLength)
{
  // Builds the complete value of 0xA0 and stores it in one step. A negative limit, counter or size
  // leaves its object out; the two usage figures are left out at zero as well.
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
    // A negative length means a terminated string; a longer label is cut to 16 bytes.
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
    // Tells a finished object from bare rule bytes by its tag and a one-byte length that spans the
    // input exactly: 8C 02 01 00 with length 4 is taken as it stands. Bare bytes go into 0x8C and
    // 0x9C alike, enclosed in 0xA1.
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
  // Reads the value as a number, high byte first: 80 02 01 00 gives 256. An absent object also
  // gives 0, so where that matters the caller must look for the object itself. Of a value longer
  // than the result type only the last bytes remain.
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
  // Lengths are worked out from the inside, as a header needs the size of what it encloses. With
  // 0xBF9005, 0x7F48 and a one-byte wrapTag they are 3, 7 and 9, and the result is 4D 09 70 07 BF
  // 90 05 03 7F 48 80, 11 bytes.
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

// ---- security environments ---------------------------------------------------------------------

namespace {

constexpr unsigned int kSeClass = 0xBFFB00;
// The 13-byte access part plus the 13-byte usage part built below; both arrays and this figure
// must change together.
constexpr size_t kSeBody = 26;

bool isSeTag(unsigned int tag) { return tag >= kSeClass && tag <= (kSeClass | 0x7F); }

// An SE number that fits a three-byte SDO tag, or 0xFF for no wrapper.
bool validSe(unsigned char se) { return se <= 0x7F || se == SC_PD_UNUSED; }

[[noreturn]] void assertionFailed(const char* expression, int line)
{
  throw ZirizException(std::string("Assertion ") + expression + " failed in libsmartcard/sc_fileheader_ias", line);
}

// Returns 4 for a null buffer too, so sizes can be asked for first. The single length byte holds
// as long as the body stays under 128 bytes.
unsigned int writeSeHeader(unsigned char* buf, unsigned char se, unsigned char length)
{
  if (buf != nullptr) {
    buf[0] = 0xBF;
    buf[1] = 0xFB;
    buf[2] = se;
    buf[3] = length;
  }
  return 4;
}

// The A4 authentication templates of an SE header's usage part, in order; the
// callback answers true to stop.
template <typename F> void forEachAuthTemplate(const SCFileHeader* header, F&& visit)
{
  const SCFileHeader_IAS* se = dynamic_cast<const SCFileHeader_IAS*>(header);
  if (se == nullptr)
    return;
  unsigned int n = 0;
  const unsigned char* doup = se->GetSdoDoupData(&n);
  if (doup == nullptr || n == 0)
    return;
  size_t at = 0;
  while (at < n) {
    Object o;
    if (!readObject(doup + at, n - at, &o))
      return;
    if (o.tag == 0xA4) {
      const unsigned char* v = doup + at + o.header;
      size_t refAt = 0, uqAt = 0;
      Object ref, uq;
      // Presence is checked apart from the value because the number reader gives 0 for a missing
      // object too, and 0 would look like a reference.
      const bool hasRef = findChild(v, o.value, 0x83, &refAt, &ref);
      const bool hasUq = findChild(v, o.value, 0x95, &uqAt, &uq);
      unsigned long refValue = SCFileHeader_IAS::asnBerTlvGetObjectValue(v, o.value, 0x83);
      unsigned long uqValue = SCFileHeader_IAS::asnBerTlvGetObjectValue(v, o.value, 0x95);
      if (hasRef && hasUq && visit(refValue, uqValue))
        return;
    }
    at += o.total();
  }
}

unsigned int seTagOf(const SCFileHeader* header)
{
  const SCFileHeader_IAS* se = dynamic_cast<const SCFileHeader_IAS*>(header);
  return se != nullptr ? se->GetHeaderObjectTag() : 0;
}

bool isKeyUsage(unsigned long uq) { return uq == 0x80 || uq == 0xC0; }

// A condition as the SCB of one group; false when it cannot be written.
bool scbOf(unsigned short cond, unsigned char* scb)
{
  // 0xC001 becomes 0x11, 0x8003 becomes 0x23 and 0x4002 becomes 0x42. The low seven bits may not
  // exceed 14, which also turns away 0xC0FF, the form an unused SE takes.
  if (cond == 0) {
    *scb = 0x00;
    return true;
  }
  if (cond == 0xFFFF) {
    *scb = 0xFF;
    return true;
  }
  if ((cond & 0x7F) > 14)
    return false;
  if (cond >= 0x8000 && cond <= 0x9FFF)
    *scb = static_cast<unsigned char>(0x20 | (cond & 0x0F));
  else if ((cond & 0xE000) == 0x4000)
    *scb = static_cast<unsigned char>(0x40 | (cond & 0x0F));
  else
    *scb = static_cast<unsigned char>(0x10 | (cond & 0x0F));
  return true;
}

unsigned int executeBits(unsigned int cls)
{
  // The mode bits that stand for execution differ from class to class; a class outside the list
  // adds none.
  switch (cls) {
  case 0xBF8A00:
  case 0xBF8B00: return 0x28;
  case 0xBF9000: return 0x78;
  case 0xBF9200: return 0x58;
  case 0xBFA000: return 0x68;
  case 0xBFA200: return 0x48;
  case kSeClass: return 0x04;
  default: return 0;
  }
}

// The low byte of an SE lookup: the SE number, or 0xFF for none.
unsigned char seNumber(int found) { return static_cast<unsigned char>(found < 0 ? 0xFF : (found & 0xFF)); }

// The SEs of the user PIN, the SO PIN and the system key of a profile.
struct RuleSes {
  unsigned char user, so, sys;
};
RuleSes ruleSes(const SCSecurityObjectInfo& info)
{
  // Each reference is marked as PIN or key and looked up in the profile's SE headers. One without
  // an SE comes back as 0xFF, which the rule writers treat as absent.
  const SCFileHeaderList& list = info.objects;
  return {seNumber(SCFileHeader_IAS::GetSSERefFromSDORef(0xC000 | info.getUserPinRef(), list)),
          seNumber(SCFileHeader_IAS::GetSSERefFromSDORef(0xC000 | info.getSoPinRef(), list)),
          seNumber(SCFileHeader_IAS::GetSSERefFromSDORef(0x8000 | info.getSysKeyRef(), list))};
}

}  // namespace

unsigned int SCFileHeader_IAS::BuildSdoSseAtDataDocp(unsigned char* buf, unsigned char s1, unsigned char s2,
                                                     unsigned char se)
{
  if (!validSe(se))
    return 0;
  // 0x85 has two mode bits under 0x80, so two SCBs follow: s1 belongs to 0x04 and s2 to 0x01. The
  // length bytes 0B, 05 and 03 are fixed to this layout.
  const unsigned char docp[13] = {0xA0, 0x0B, 0x80, 0x02, 0x00, 0x01, 0xA1, 0x05, 0x8C, 0x03, 0x85, s1, s2};
  unsigned int at = se != SC_PD_UNUSED ? writeSeHeader(buf, se, sizeof docp) : 0;
  if (buf != nullptr)
    std::memcpy(buf + at, docp, sizeof docp);
  return at + static_cast<unsigned int>(sizeof docp);
}

unsigned int SCFileHeader_IAS::BuildSdoSseAtDataDoup(unsigned char* buf, unsigned char ref, unsigned char uq,
                                                     unsigned char alg, unsigned char se)
{
  if (!validSe(se))
    return 0;
  // One 0xA4 template, whose 0x83 and 0x95 objects are what forEachAuthTemplate later reads back.
  const unsigned char doup[13] = {0x7B, 0x0B, 0xA4, 0x09, 0x80, 0x01, alg, 0x83, 0x01, ref, 0x95, 0x01, uq};
  unsigned int at = se != SC_PD_UNUSED ? writeSeHeader(buf, se, sizeof doup) : 0;
  if (buf != nullptr)
    std::memcpy(buf + at, doup, sizeof doup);
  return at + static_cast<unsigned int>(sizeof doup);
}

unsigned int SCFileHeader_IAS::BuildSdoSseAtData(unsigned char* buf, unsigned char ref, unsigned char uq,
                                                 unsigned char alg, unsigned char se, unsigned char s1,
                                                 unsigned char s2)
{
  if (!validSe(se))
    return 0;
  // The parts are asked for without an SE number, so that only this outer header is written: 30
  // bytes with it, 26 without.
  unsigned int at = se != SC_PD_UNUSED ? writeSeHeader(buf, se, kSeBody) : 0;
  at += BuildSdoSseAtDataDocp(buf != nullptr ? buf + at : nullptr, s1, s2, SC_PD_UNUSED);
  at += BuildSdoSseAtDataDoup(buf != nullptr ? buf + at : nullptr, ref, uq, alg, SC_PD_UNUSED);
  return at;
}

bool SCFileHeader_IAS::SetSdoSseAtData(unsigned char ref, unsigned char uq, unsigned char alg, unsigned char s1,
                                       unsigned char s2, unsigned char se)
{
  if (!validSe(se))
    return false;
  unsigned char body[kSeBody];
  BuildSdoSseAtData(body, ref, uq, alg, SC_PD_UNUSED, s1, s2);
  if (se != SC_PD_UNUSED)
    return SetHeaderType(kSeClass | se) && SetHeaderData(body, sizeof body);
  if (isSeTag(GetHeaderType()))
    return SetHeaderData(body, sizeof body);
  const unsigned int tag = GetHeaderObjectTag();
  if (!isSeTag(tag))
    return false;
  // A wrapped SE: the value of the SE object inside the wrapper(s) is replaced.
  size_t value = 0, n = 0;
  unsigned int found = 0;
  if (!LocateSdo(&value, &n, &found))
    return false;
  // Offset of the SE object's tag: 0 under 0x70, and under 0x4D just past the header of the 0x70
  // object that the data starts with. The edit then renews the outer lengths.
  size_t start = 0;
  if (GetHeaderType() == 0x4D) {
    Object wrap;
    if (!readObject(m_data, m_length, &wrap))
      return false;
    start = wrap.header;
  }
  Object se0;
  if (!readObject(m_data + start, m_length - start, &se0))
    return false;
  return Edit(start, static_cast<unsigned int>(se0.total()), found, body, sizeof body);
}

bool SCFileHeader_IAS::SetSdoSseAtDataPin(unsigned char ref, unsigned char s1, unsigned char s2, unsigned char se)
{
  // 0x08 is the usage byte by which the lookups below recognise a PIN.
  return SetSdoSseAtData(ref, 0x08, 0, s1, s2, se);
}

bool SCFileHeader_IAS::AddToSecEnvList(SCFileHeaderList& list, unsigned char se, unsigned char ref, unsigned char uq,
                                       unsigned char alg, unsigned char s1, unsigned char s2)
{
  if (se > 0x7F)
    return false;
  SCFileHeader_IAS* header = new (std::nothrow) SCFileHeader_IAS(kSeClass | se);
  if (header == nullptr)
    return false;
  // Until the list has taken the header it belongs to this method, which deletes it on either
  // failure.
  if (!header->SetSdoSseAtData(ref, uq, alg, s1, s2, se) || list.AddTail(header) == nullptr) {
    delete header;
    return false;
  }
  return true;
}

bool SCFileHeader_IAS::AddPinToSecEnvList(SCFileHeaderList& list, unsigned char se, unsigned char ref,
                                          unsigned char s1, unsigned char s2)
{
  return AddToSecEnvList(list, se, ref, 0x08, 0, s1, s2);
}

int SCFileHeader_IAS::GetSSERefFromSDORef(unsigned short ref, const SCFileHeaderList& list)
{
  if (ref == 0)
    return 0;
  // A reference byte of 0xFF is an unused reference, whatever its kind.
  if ((ref & 0xFF) == 0xFF)
    return -1;
  // The top three bits say what is referred to: 0xC000 a PIN, 0x8000 a key. The bits between them
  // and the reference byte are ignored.
  const unsigned short kind = ref & 0xE000;
  if (kind != 0xC000 && kind != 0x8000)
    return -1;
  const unsigned long refByte = ref & 0xFF;
  // Reference bytes from 0x80 up are searched from the end of the list, so with duplicates the
  // last SE wins there and the first one below 0x80.
  const bool fromTail = (ref & 0x80) != 0;
  __ListPosition* pos = fromTail ? list.GetTailPosition() : list.GetHeadPosition();
  while (pos != nullptr) {
    const SCFileHeader* h = fromTail ? SCFileHeaderList::GetPrev(pos) : SCFileHeaderList::GetNext(pos);
    const unsigned int tag = seTagOf(h);
    if (!isSeTag(tag))
      continue;
    bool match = false;
    forEachAuthTemplate(h, [&](unsigned long r, unsigned long uq) {
      match = r == refByte && (kind == 0xC000 ? uq == 0x08 : isKeyUsage(uq));
      return match;
    });
    // The whole tag is returned, as in 0xBFFB03; seNumber cuts it down to the SE number.
    if (match)
      return static_cast<int>(tag);
  }
  return -1;
}

unsigned short SCFileHeader_IAS::GetAccessCondRefFromScb(unsigned char scb, const SCFileHeaderList& list)
{
  if (scb == 0x00)
    return 0;
  if (scb == 0xFF)
    return 0xFFFF;
  if (list.IsEmpty())
    return scb;
  // The way back from scbOf: the low four bits pick the SE, 0x10 asks for a PIN and 0x20 for a
  // key. SCB 0x11 and an SE 1 with PIN reference 5 give 0xC005.
  const bool user = (scb & 0x10) != 0, key = (scb & 0x20) != 0;
  for (__ListPosition* pos = list.GetHeadPosition(); pos != nullptr;) {
    const SCFileHeader* h = SCFileHeaderList::GetNext(pos);
    const unsigned int tag = seTagOf(h);
    if (!isSeTag(tag) || (tag & 0x7F) != (scb & 0x0Fu))
      continue;
    unsigned short cond = 0xFFFF;
    forEachAuthTemplate(h, [&](unsigned long r, unsigned long uq) {
      const bool pin = uq == 0x08;
      if ((user && pin) || (key && isKeyUsage(uq))) {
        cond = static_cast<unsigned short>((pin ? 0xC000 : 0x8000) | (r & 0xFF));
        return true;
      }
      return false;
    });
    if (cond != 0xFFFF)
      return cond;
  }
  return scb;
}

// ---- compact access rules ------------------------------------------------------------------------

unsigned int SCFileHeader_IAS::getOneBitCount(unsigned char am)
{
  // Leaves out bit 0x80, which takes no SCB of its own: 0x81 counts as 1.
  unsigned int n = 0;
  for (unsigned char bit = 0x01; bit <= 0x40; bit <<= 1)
    n += (am & bit) != 0 ? 1 : 0;
  return n;
}

unsigned int SCFileHeader_IAS::writePermission(unsigned char* out, unsigned int space, unsigned char am,
                                               unsigned char scb)
{
  // A group is the mode byte and one SCB per counted bit: 0x47 with 0x12 gives 47 12 12 12 12 and
  // returns 5. The size comes back even if nothing was written, so a caller short of space must
  // compare it.
  const unsigned int n = getOneBitCount(am) + 1;
  if (out != nullptr && n <= space) {
    out[0] = am;
    std::memset(out + 1, scb, n - 1);
  }
  return n;
}

unsigned int SCFileHeader_IAS::writePermissionEF(unsigned char* out, unsigned int space, PermType perm,
                                                 unsigned short cond)
{
  unsigned char am = 0;
  if ((perm & PERM_DELETE) != 0)
    am |= 0x40;
  if ((perm & PERM_READ) != 0)
    am |= 0x01;
  if ((perm & PERM_UPDATE) != 0)
    am |= 0x02;
  unsigned char scb = 0;
  if (am == 0 || !scbOf(cond, &scb))
    return 0;
  return writePermission(out, space, am, scb);
}

unsigned int SCFileHeader_IAS::writePermissionSDO(unsigned int sdoTag, unsigned char* out, unsigned int space,
                                                  PermType perm, unsigned short cond)
{
  const unsigned int cls = sdoTag & 0xFFFF80u;
  const bool read = (perm & PERM_READ) != 0, update = (perm & PERM_UPDATE) != 0, exec = (perm & PERM_EXEC) != 0;
  unsigned char am = 0;
  // This class has mode bytes of its own, and with execute set it ignores read and update; the
  // others collect bits over a base of 0x80.
  if (cls == 0xBF8100) {
    if (exec)
      am = 0x20;
    else if (read && update)
      am = 0xC1;
    else if (read)
      am = 0x81;
    else if (update)
      am = 0xC0;
  } else {
    am = 0x80;
    if (read)
      am |= 0x01;
    if (update)
      am |= 0x02;
    if (exec)
      am |= static_cast<unsigned char>(executeBits(cls));
  }
  unsigned char scb = 0;
  // 0x80 alone carries no SCB, so it does not make a group. A 0xBF9000 key with read and execute
  // gets mode byte 0xF9 and five SCBs.
  if ((am & 0x7F) == 0 || !scbOf(cond, &scb))
    return 0;
  return writePermission(out, space, am, scb);
}

unsigned int SCFileHeader_IAS::mergePermissions(unsigned char* dst, unsigned int dstLength, const unsigned char* src,
                                                unsigned int srcLength)
{
  if (dst != nullptr && src != nullptr && srcLength <= dstLength && dst != src)
    std::memmove(dst, src, srcLength);
  return srcLength;
}

long SCFileHeader_IAS::SetRowRules(unsigned long long templ, const SCSecurityObjectInfo& info, bool sdo)
{
  // Named templates are known only to SetAccessConditionsForDir; here the number is read as
  // permission nibbles.
  if ((templ & SC_AC_TEMPLATE) != 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  const RuleSes ses = ruleSes(info);
  const unsigned char user = ses.user, so = ses.so;
  // An SE set for administration replaces the one found for the system key.
  const unsigned char sys = info.admSecEnvRef != SC_PD_UNUSED ? info.admSecEnvRef : ses.sys;
  const unsigned int sdoTag = GetHeaderObjectTag();
  struct Row {
    unsigned int shift;
    unsigned char se;
    unsigned short cond;
  };
  // One nibble per row: in 0x0350 the user row gets 5 and the SO row 3. The conditions carry the
  // SE number, not the PIN or key reference, because scbOf puts it into the SCB's low bits.
  const Row rows[] = {
    {0, 0, 0},
    {4, user, static_cast<unsigned short>(0xC000 | user)},
    {8, so, static_cast<unsigned short>(0xC000 | so)},
    {12, sys, static_cast<unsigned short>(0x8000 | sys)},
  };
  Bytes rules;
  for (int half = 0; half < 2; ++half) {
    // The low 32 bits fill 0x8C, the high 32 bits 0x9C; a zero half writes no object at all.
    const unsigned long long bits = half == 0 ? (templ & 0xFFFFFFFFull) : (templ >> 32);
    if (bits == 0)
      continue;
    // Four rows of at most eight bytes each.
    unsigned char groups[32];
    unsigned int used = 0;
    for (const Row& r : rows) {
      // Without an SE the row has nothing to point to. The first row has no condition and is
      // exempt.
      if (r.shift != 0 && r.se == SC_PD_UNUSED)
        continue;
      const PermType perm = static_cast<PermType>((bits >> r.shift) & 0xF);
      const unsigned int space = static_cast<unsigned int>(sizeof groups) - used;
      used += sdo ? writePermissionSDO(sdoTag, groups + used, space, perm, r.cond)
                  : writePermissionEF(groups + used, space, perm, r.cond);
    }
    mergePermissions(groups, sizeof groups, groups, used);
    if (!putObject(rules, half == 0 ? 0x8C : 0x9C, groups, used))
      return SC_E_NO_MEMORY;
  }
  return StoreRules(rules);
}

long SCFileHeader_IAS::StoreRules(const std::vector<unsigned char>& rules)
{
  if (rules.size() > 0xFFFF ||
      !SetAccessConditions(rules.empty() ? nullptr : rules.data(), static_cast<unsigned short>(rules.size())))
    return SC_E_NO_MEMORY;
  return 0;
}

long SCFileHeader_IAS::SetAccessConditionsForSDO(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  return SetRowRules(templ, info, true);
}

long SCFileHeader_IAS::SetAccessConditionsForBinaryFile(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  return SetRowRules(templ, info, false);
}

long SCFileHeader_IAS::SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  const RuleSes ses = ruleSes(info);
  const unsigned char user = ses.user, so = ses.so, sys = ses.sys;
  const unsigned char adm = info.admSecEnvRef;
  Bytes rules;
  for (int half = 0; half < 2; ++half) {
    // Each half is matched as a complete template number, not split into nibbles. Rules are stored
    // only after both halves have passed, so an unknown one leaves the header unchanged.
    const unsigned long long bits = half == 0 ? (templ & 0xFFFFFFFFull) : (templ >> 32);
    if (bits == 0)
      continue;
    Bytes groups;
    // One group of `am` with the SCB kind | se; an SE that is unused or does
    // not fit the SCB's four bits leaves the group out.
    auto group = [&groups](unsigned char am, unsigned char kind, unsigned char se) {
      if (se > 14)
        return;
      unsigned char g[8];
      groups.insert(groups.end(), g, g + writePermission(g, sizeof g, am, static_cast<unsigned char>(kind | se)));
    };
    switch (bits) {
    case 0x80000010:
    case 0x80000020: {
      // 0x5E has five mode bits and therefore five SCBs; 0x00 stands for no condition.
      const unsigned char open[6] = {0x5E, 0, 0, 0, 0, 0};
      groups.assign(open, open + sizeof open);
      break;
    }
    case 0x80000011:
    case 0x80000012:
    case 0x80000013:
    case 0x80000014:
      // For a directory 0x07 covers the three create modes and 0x40 deletion, as
      // AnalyseAccessConditions maps them. The order of the groups is the order in which
      // conditions are later reported.
      group(0x07, 0x10, so);
      group(0x07, 0x20, sys);
      break;
    case 0x8000001A:
      group(0x07, 0x20, sys);
      group(0x07, 0x10, so);
      break;
    case 0x80000021:
    case 0x80000022:
      // The user may create but not delete; the other two may do both.
      group(0x07, 0x10, user);
      group(0x47, 0x10, so);
      group(0x47, 0x20, sys);
      break;
    case 0x80000025:
      group(0x07, 0x10, user);
      group(0x40, 0x10, so);
      group(0x40, 0x20, sys);
      break;
    case 0x80000077:
      group(0x47, 0x20, adm);
      break;
    case 0x80000023:
    case 0x80000024:
      assertionFailed("(char*)\"Nie ma możliwości tworzenia profilu kwalifikowanego\" == NULL", __LINE__);
    default:
      return SC_E_UNKNOWN_AC_TEMPLATE;
    }
    // An object without groups is still written when no SE was usable, and AnalyseAccessConditions
    // then leaves the answer at never.
    if (!putObject(rules, half == 0 ? 0x8C : 0x9C, groups.data(), groups.size()))
      return SC_E_NO_MEMORY;
  }
  return StoreRules(rules);
}

long SCFileHeader_IAS::SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  switch (GetType()) {
  case SC_FT_DF: return SetAccessConditionsForDir(templ, info);
  case SC_FT_TRANSPARENT: return SetAccessConditionsForBinaryFile(templ, info);
  // SDOs end here too: their rules are written through SetAccessConditionsForSDO.
  default: return SC_E_INVALID_FILE_TYPE;
  }
}

bool SCFileHeader_IAS::parseAcCondition(unsigned char mode, std::basic_string<unsigned char>& scbs,
                                        const unsigned char* rules, unsigned short length)
{
  // One mode bit among 0x40..0x01.
  if (mode == 0 || mode > 0x40 || (mode & (mode - 1)) != 0)
    return false;
  // Walks groups of a mode byte and its SCBs, and collects each different SCB of the wanted mode
  // in order of first appearance.
  size_t at = 0;
  while (at < length) {
    const unsigned char am = rules[at];
    const size_t n = getOneBitCount(am);
    // A group cut short makes the whole rule invalid, before any SCB past the end is read.
    if (n + 1 > length - at)
      return false;
    if ((am & mode) != 0) {
      // SCBs are ordered from the highest mode bit down. For 0x47 and mode 0x02, bits 0x40 and
      // 0x04 come first, so the SCB is the third one, at offset at + 3.
      unsigned int above = 0;
      for (unsigned char bit = 0x40; bit > mode; bit >>= 1)
        above += (am & bit) != 0 ? 1 : 0;
      const unsigned char scb = rules[at + 1 + above];
      if (scbs.find(scb) == std::basic_string<unsigned char>::npos)
        scbs.push_back(scb);
    }
    at += n + 1;
  }
  return true;
}

long SCFileHeader_IAS::AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo* info) const
{
  // Everything starts as never, so a plain return of 0 before a condition is added denies the
  // operation.
  access.SetConditionNever();
  const unsigned short type = GetType();
  const std::uint32_t kind = access.operation;
  if (type == SC_FT_UNKNOWN || kind > SC_AK_DECIPHER)
    return 0;
  unsigned char mode = 0;
  if (type == SC_FT_TRANSPARENT) {
    switch (kind) {
    case SC_AK_READ: mode = 0x01; break;
    case SC_AK_UPDATE:
    case SC_AK_RESIZE: mode = 0x02; break;
    case SC_AK_DELETE: mode = 0x40; break;
    default: break;
    }
  } else if (type == SC_FT_DF) {
    switch (kind) {
    // Reading a DF is free whatever rules it carries.
    case SC_AK_READ: return access.SetConditionAlways() ? 0 : SC_E_NO_MEMORY;
    case SC_AK_CREATE_EF: mode = 0x02; break;
    case SC_AK_CREATE_KEY: mode = 0x01; break;
    case SC_AK_CREATE_DF: mode = 0x04; break;
    case SC_AK_DELETE: mode = 0x40; break;
    default: break;
    }
  } else {
    const unsigned int cls = GetHeaderObjectTag() & 0xFFFF80u;
    // The same mode bit means different things in different classes: 0x40 is signing for the
    // private classes and verifying for the public ones.
    const bool sym = cls == 0xBF8A00 || cls == 0xBF8B00;
    const bool priv = cls == 0xBF9000 || cls == 0xBF9200;
    const bool pub = cls == 0xBFA000 || cls == 0xBFA200;
    switch (kind) {
    case SC_AK_READ: mode = 0x01; break;
    case SC_AK_UPDATE: mode = 0x02; break;
    case SC_AK_WRITE_KEY: mode = priv || pub ? 0x08 : 0; break;
    case SC_AK_SIGN: mode = sym ? 0x08 : priv ? 0x40 : 0; break;
    case SC_AK_VERIFY: mode = sym ? 0x20 : pub ? 0x40 : 0; break;
    case SC_AK_ENCIPHER: mode = sym ? 0x20 : 0; break;
    case SC_AK_DECIPHER: mode = priv ? 0x10 : 0; break;
    default: break;
    }
  }
  if (mode == 0)
    return 0;
  unsigned short length = 0;
  const unsigned char* value = GetAccessConditions(&length);
  if (value == nullptr || length < 2)
    return 0;
  // One 0x8C object; or 0x8C followed by 0x9C, analysed from the 0x8C; or a
  // first object other than 0x8C, analysed from the second, which ends the value.
  Object first;
  if (!readObject(value, length, &first))
    return SC_W_INVALID_FILEHDR_FORMAT;
  const unsigned char* chosen = nullptr;
  size_t chosenLength = 0;
  const size_t rest = length - first.total();
  Object second;
  // The second object must end exactly where the value does; leftover bytes make the format
  // invalid.
  const bool secondSpans = rest != 0 && readObject(value + first.total(), rest, &second) && second.total() == rest;
  if (first.tag == 0x8C && (rest == 0 || (secondSpans && second.tag == 0x9C))) {
    chosen = value + first.header;
    chosenLength = first.value;
  } else if (first.tag != 0x8C && secondSpans) {
    chosen = value + first.total() + second.header;
    chosenLength = second.value;
  } else {
    return SC_W_INVALID_FILEHDR_FORMAT;
  }
  std::basic_string<unsigned char> scbs;
  if (chosenLength > 0xFFFF || !parseAcCondition(mode, scbs, chosen, static_cast<unsigned short>(chosenLength)))
    return SC_W_INVALID_FILEHDR_FORMAT;
  // Lets the lookup run without a profile; the SCBs then come back as conditions unchanged.
  static const SCFileHeaderList kNoEnvironments;
  const SCFileHeaderList& list = info != nullptr ? info->objects : kNoEnvironments;
  for (unsigned char scb : scbs) {
    if (scb == 0xFF)
      continue;
    const unsigned short cond = scb == 0x00 ? 0 : GetAccessCondRefFromScb(scb, list);
    if (cond != 0xFFFF && !access.AddCondition(cond))
      return SC_E_NO_MEMORY;
  }
  return 0;
}

// keyLength is in bytes and picks the variant: 222 with 24 gives 0xFF40107C. The first two
// algorithms take any length. Where long has 32 bits the larger results are negative, so failure
// has to be tested as equal to -1, not as below zero.
long SCFileHeader_IAS::LookupSmIasAlgorithm(SCAlgorithm alg, unsigned int keyLength)
{
  if (alg == 101)
    return 0x0C;
  if (alg == 102)
    return 0x8C;
  if (alg >= 201 && alg <= 203)
    return keyLength == 16 ? 0xFF401059L : -1;
  if (alg >= 211 && alg <= 213)
    return keyLength == 16 ? 0xFF401049L : -1;
  if (alg >= 221 && alg <= 223 && (keyLength == 32 || keyLength == 24 || keyLength == 16))
    return keyLength == 32 ? 0xFF40109CL : keyLength == 24 ? 0xFF40107CL : 0xFF40105CL;
  if (alg >= 231 && alg <= 233 && (keyLength == 32 || keyLength == 24 || keyLength == 16))
    return keyLength == 32 ? 0xFF40108CL : keyLength == 24 ? 0xFF40106CL : 0xFF40104CL;
  return -1;
}
