/*
 * Holds a smart-card file header as one owned byte buffer plus a type, and reads or edits the
 * BER-TLV objects inside it. Read picks the type from the bytes: one enclosing object, a sequence
 * of objects, or raw bytes; Write turns contents and type back into an encoding, on which copying
 * and comparing are built. The typed accessors for file id, size, descriptor, life status and the
 * like go through GetDataObject and SetDataObject, so what they see depends on the type chosen
 * before. Getters return pointers into the buffer, which a later change to the header can
 * invalidate. The list at the end shares or duplicates headers, depending on whether it owns them.
 */
#include "sc_fileheader.h"

#include <cstring>
#include <memory>
#include <new>

#include "StrUtils.h"
#include "bertlv.h"
#include "sc_buffer.h"
#include "sc_errors.h"

namespace {

constexpr unsigned int kCopyBufferSize = 256;

// A definite-length object at the start of `p` that fits in `n` bytes: its total
// length, or 0.
size_t definiteObject(const unsigned char* p, size_t n, unsigned int* tag, size_t* headerLength, uint64_t* value)
{
  unsigned int t = 0;
  uint64_t v = 0;
  // The bounds test subtracts, since adding a huge encoded length to the header size could wrap.
  // For 83 05 3F 00 with n = 4 the header takes 2 bytes, the value claims 5, only 2 are left, and
  // the result is 0. That cannot be mistaken for an empty object, whose total still counts its
  // header.
  size_t h = asnBerTlvReadHeader(p, n, &t, &v);
  if (h == 0 || v == SC_TLV_INDEFINITE || v > n - h)
    return 0;
  if (tag != nullptr)
    *tag = t;
  if (headerLength != nullptr)
    *headerLength = h;
  if (value != nullptr)
    *value = v;
  return h + static_cast<size_t>(v);
}

bool isKeyType(unsigned short t)
{
  return (t >= 110 && t <= 113) || (t >= 120 && t <= 122) || (t >= 200 && t <= 202);
}

}  // namespace

SCFileHeader::SCFileHeader(unsigned int headerType) : m_headerType(headerType) {}

SCFileHeader::~SCFileHeader() { Clean(); }

// Returns null when memory runs out. The result belongs to the caller and goes back through
// Destroy.
SCFileHeader* SCFileHeader::CreateNew(bool fcp) { return new (std::nothrow) SCFileHeader(fcp ? SC_FH_FCP : SC_FH_FCI); }

void SCFileHeader::Destroy(SCFileHeader* header)
{
  // The none marker is let through like null, because DestroyHeader would run delete on it.
  if (header != nullptr && header != NoneMarker())
    header->DestroyHeader();
}

// Packs the same template twice into one 64-bit mask: the low half for the contact interface, the
// high half for the contactless one. With tmpl = 1 and both allowed the result is
// 0x0000000100000001; with neither it is 0.
std::uint64_t SCFileHeader::GetTemplateForAllowedIfaces(const SCSecurityObjectInfo& info, unsigned int tmpl)
{
  std::uint64_t r = 0;
  if (info.isContactInterfaceAllowed())
    r |= tmpl;
  // The cast has to come before the shift, as shifting a 32-bit value by 32 is undefined.
  if (info.isContactlessInterfaceAllowed())
    r |= static_cast<std::uint64_t>(tmpl) << 32;
  return r;
}

SCFileHeader* SCFileHeader::Create(bool fcp) const { return CreateNew(fcp); }

void SCFileHeader::DestroyHeader() { delete this; }

// Wipes the contents before freeing them and leaves the buffer null with length 0, so calling it
// again is harmless. The header type stays as it was.
void SCFileHeader::Clean()
{
  if (m_data != nullptr) {
    ZeroizeMemory(m_data, m_length);
    delete[] m_data;
  }
  m_data = nullptr;
  m_length = 0;
}

// Tells whether the contents can be searched and edited as objects. A header whose type is a
// primitive tag gives false: its contents are a plain value, not nested objects.
bool SCFileHeader::HoldsDataObjects() const
{
  std::uint32_t t = GetHeaderType();
  return t == SC_FH_SEQUENCE || (t != SC_FH_RAW && asnBerTlvIsTagConstructed(t));
}

// Walks the objects end to end and demands that the last one stops exactly at m_length. Empty
// contents count as well formed, which lets SetDataObject build a header from nothing.
bool SCFileHeader::ObjectsWellFormed() const
{
  size_t at = 0;
  while (at < m_length) {
    size_t n = definiteObject(m_data + at, m_length - at, nullptr, nullptr, nullptr);
    if (n == 0)
      return false;
    at += n;
  }
  return true;
}

// ---- raw state ------------------------------------------------------------------

bool SCFileHeader::SetHeaderType(unsigned int type)
{
  // Beyond the two special types, only a valid constructed tag without the raw bit is taken. Read
  // stores its tag directly instead of coming through here, so a header read from a single
  // primitive object can carry a type this method refuses.
  if (type != SC_FH_SEQUENCE && type != SC_FH_RAW &&
      ((type & SC_FH_RAW) != 0 || asnBerTlvGetLengthOfTag(type) == 0 || !asnBerTlvIsTagConstructed(type)))
    return false;
  m_headerType = type;
  return true;
}

std::uint32_t SCFileHeader::GetHeaderType() const { return m_headerType; }

// Size of the encoding that Write produces: sequence and raw contents go out bare, while for other
// types the enclosing tag and length are added.
unsigned int SCFileHeader::GetHeaderSize() const
{
  std::uint32_t t = GetHeaderType();
  if (t == SC_FH_SEQUENCE || t == SC_FH_RAW)
    return m_length;
  return static_cast<unsigned int>(asnBerTlvGetLengthOfObject(t, m_length));
}

// Weaker than HoldsDataObjects: everything but raw passes, including a header whose type is a
// primitive tag.
bool SCFileHeader::DoesHeaderContainsTlvObjects() const { return GetHeaderType() != SC_FH_RAW; }

const unsigned char* SCFileHeader::GetHeaderData(unsigned int* length) const
{
  if (length != nullptr)
    *length = m_length;
  return m_data;
}

// Replaces the contents but not the type, which the caller must set if it changes. Null bytes with
// a nonzero length give a zero-filled buffer; length 0 leaves no buffer at all.
bool SCFileHeader::SetHeaderData(const unsigned char* bytes, unsigned int length)
{
  unsigned char* fresh = nullptr;
  if (length != 0) {
    fresh = new (std::nothrow) unsigned char[length];
    if (fresh == nullptr)
      return false;
    if (bytes != nullptr)
      std::memcpy(fresh, bytes, length);
    else
      std::memset(fresh, 0, length);
  }
  // The old buffer goes only after the new one is filled, so `bytes` may point into the current
  // contents, and a failed allocation leaves the header unchanged.
  Clean();
  m_data = fresh;
  m_length = length;
  return true;
}

// Chooses the type from how the bytes parse. 62 04 83 02 3F 00 is one object filling the input, so
// the type becomes 0x62 and only 83 02 3F 00 is kept. 83 02 3F 00 81 02 01 00 is two objects, kept
// whole as a sequence. If parsing stops before the end, or the input is null or empty, the type is
// raw.
long SCFileHeader::Read(const unsigned char* bytes, unsigned int length)
{
  if (bytes == nullptr)
    length = 0;
  unsigned int tag = 0;
  size_t h = 0;
  uint64_t v = 0;
  size_t first = definiteObject(bytes, length, &tag, &h, &v);
  const unsigned char* keep = bytes;
  unsigned int keepLength = length;
  std::uint32_t type = SC_FH_RAW;
  // A four-byte tag with its top bit set cannot be a header type (those values
  // mean raw bytes): such an object is kept as a sequence of one.
  if (first == length && first != 0 && (tag & SC_FH_RAW) == 0) {
    keep = bytes + h;
    keepLength = static_cast<unsigned int>(v);
    type = tag;
  } else if (first != 0) {
    size_t at = first;
    while (at < length) {
      size_t n = definiteObject(bytes + at, length - at, nullptr, nullptr, nullptr);
      if (n == 0)
        break;
      at += n;
    }
    type = at == length ? SC_FH_SEQUENCE : SC_FH_RAW;
  }
  // The type is stored only after the contents are in place, so on SC_E_NO_MEMORY the old contents
  // and the old type still belong together.
  if (!SetHeaderData(keep, keepLength))
    return SC_E_NO_MEMORY;
  m_headerType = type;
  return SC_OK;
}

// Returns the number of bytes written, or a negative code. For sequence and raw headers a null
// buffer just asks for the length, and an empty header gives 0, which is a success.
long SCFileHeader::Write(unsigned char* buffer, unsigned int size) const
{
  std::uint32_t t = GetHeaderType();
  if (static_cast<std::int32_t>(t) > 0) {
    size_t n = asnBerTlvWriteObject(t, m_data, m_length, buffer, buffer != nullptr ? size : 0);
    if (n == 0)
      return SC_E_INSUFFICIENT_BUFFER;
    return static_cast<long>(n);
  }
  if (buffer == nullptr)
    return m_length;
  if (size < m_length)
    return SC_E_INSUFFICIENT_BUFFER;
  if (m_length != 0)
    std::memcpy(buffer, m_data, m_length);
  return m_length;
}

long SCFileHeader::Copy(const SCFileHeader& source)
{
  if (&source == this)
    return SC_OK;
  unsigned char buffer[kCopyBufferSize];
  // The encoding passes through a fixed buffer of 256 bytes; a source that needs more ends here
  // with SC_E_INSUFFICIENT_BUFFER and this header unchanged.
  long n = source.Write(buffer, sizeof buffer);
  if (n < 0)
    return n;
  std::uint32_t t = source.GetHeaderType();
  long r;
  if (t == SC_FH_SEQUENCE || t == SC_FH_RAW) {
    // Reading these back could guess another type (a single object would become
    // the template): the copy keeps the source's type.
    r = SetHeaderData(buffer, static_cast<unsigned int>(n)) ? SC_OK : SC_E_NO_MEMORY;
    if (r == SC_OK)
      m_headerType = t;
  } else {
    // A template was written with its enclosing tag, so reading it back strips that tag again and
    // restores the type from it.
    r = Read(buffer, static_cast<unsigned int>(n));
  }
  ZeroizeMemory(buffer, sizeof buffer);
  return r;
}

// Gives a separate header that the caller must release with Destroy, or null if the allocation or
// the copy fails.
SCFileHeader* SCFileHeader::Duplicate() const
{
  SCFileHeader* copy = Create(false);
  if (copy == nullptr)
    return nullptr;
  copy->SetHeaderType(GetHeaderType());
  if (copy->Copy(*this) != SC_OK) {
    Destroy(copy);
    return nullptr;
  }
  return copy;
}

// Compares written encodings, not types: a sequence holding one template and a header of that
// template's type can be equal, as both write the same bytes. The stack buffer serves up to 256
// bytes; a larger encoding takes a second pass with a heap buffer of the exact size.
bool SCFileHeader::CompareTo(const SCFileHeader* other) const
{
  if (other == nullptr)
    return false;
  if (other == this)
    return true;
  unsigned char small[kCopyBufferSize];
  long n = other->Write(small, sizeof small);
  if (n >= 0)
    return CompareTo(small, static_cast<unsigned int>(n));
  unsigned int need = other->GetHeaderSize();
  std::unique_ptr<unsigned char[]> big(new (std::nothrow) unsigned char[need == 0 ? 1 : need]);
  if (!big)
    return false;
  n = other->Write(big.get(), need);
  return n >= 0 && CompareTo(big.get(), static_cast<unsigned int>(n));
}

bool SCFileHeader::CompareTo(const unsigned char* bytes, unsigned int length) const
{
  // Empty input matches nothing, not even a header whose own encoding is empty.
  if (bytes == nullptr || length == 0)
    return false;
  unsigned char small[kCopyBufferSize];
  long n = Write(small, sizeof small);
  if (n >= 0)
    return static_cast<unsigned long>(n) == length && std::memcmp(small, bytes, length) == 0;
  unsigned int need = GetHeaderSize();
  std::unique_ptr<unsigned char[]> big(new (std::nothrow) unsigned char[need == 0 ? 1 : need]);
  if (!big)
    return false;
  n = Write(big.get(), need);
  return n >= 0 && static_cast<unsigned long>(n) == length && std::memcmp(big.get(), bytes, length) == 0;
}

// ---- data objects -----------------------------------------------------------------

const unsigned char* SCFileHeader::FindDataObject(unsigned int tag, unsigned int* headerLength,
                                                  unsigned int* valueLength, int depth) const
{
  // The outputs are zeroed first and filled only on success, so callers never see lengths from a
  // failed search. The returned pointer is at the tag; the value starts headerLength bytes later.
  // A negative depth is passed on as 0, so -1 and 0 search alike.
  if (headerLength != nullptr)
    *headerLength = 0;
  if (valueLength != nullptr)
    *valueLength = 0;
  if (!HoldsDataObjects() || m_data == nullptr || m_length == 0)
    return nullptr;
  size_t h = 0, c = 0, e = 0;
  const unsigned char* at =
    asnBerTlvFindObject(m_data, m_length, tag, &h, &c, &e, depth < 0 ? 0u : static_cast<unsigned int>(depth));
  if (at == nullptr || e != 0 || c == SC_TLV_INDEFINITE)
    return nullptr;
  if (headerLength != nullptr)
    *headerLength = static_cast<unsigned int>(h);
  if (valueLength != nullptr)
    *valueLength = static_cast<unsigned int>(c);
  return at;
}

const unsigned char* SCFileHeader::GetExactDataObject(unsigned int tag, unsigned short* length) const
{
  if (length != nullptr)
    *length = 0;
  unsigned int h = 0, v = 0;
  const unsigned char* at = FindDataObject(tag, &h, &v, 0);
  unsigned int found = 0;
  // The tag is read again at the place found and must equal the one asked for; GetDataObject goes
  // without this check. Values over 65535 bytes are refused because the length is returned in 16
  // bits.
  if (at == nullptr || v > 0xFFFF || asnBerTlvReadTag(at, h, &found) == 0 || found != tag)
    return nullptr;
  if (length != nullptr)
    *length = static_cast<unsigned short>(v);
  return at + h;
}

// Separates a missing object, -1, from one that is present but empty, 0.
int SCFileHeader::GetDataObjectLength(unsigned int tag) const
{
  unsigned int h = 0, v = 0;
  return FindDataObject(tag, &h, &v, -1) != nullptr ? static_cast<int>(v) : -1;
}

// For an empty object the result is a non-null pointer with length 0, and SetShortFid relies on
// that difference from null. The pointer refers to the header's own buffer, so it must not be
// freed or kept across a change.
const unsigned char* SCFileHeader::GetDataObject(unsigned int tag, unsigned short* length) const
{
  if (length != nullptr)
    *length = 0;
  unsigned int h = 0, v = 0;
  const unsigned char* at = FindDataObject(tag, &h, &v, -1);
  if (at == nullptr || v > 0xFFFF)
    return nullptr;
  if (length != nullptr)
    *length = static_cast<unsigned short>(v);
  return at + h;
}

// Replaces the object found for the tag in its place, or appends a new one at the end. A null
// value is accepted only with length 0 and makes an empty object.
bool SCFileHeader::SetDataObject(unsigned int tag, const unsigned char* value, unsigned short length)
{
  // Objects are only added to contents that parse to their end: behind a broken
  // object, a new one could turn into part of the broken one's value.
  if (!HoldsDataObjects() || asnBerTlvGetLengthOfTag(tag) == 0 || !ObjectsWellFormed())
    return false;
  if (value == nullptr && length != 0)
    return false;
  unsigned int h = 0, v = 0;
  const unsigned char* at = FindDataObject(tag, &h, &v, -1);
  // Equal length means the object's header bytes stay valid and just the value is overwritten,
  // without allocating. memmove is needed because `value` may overlap the place it is written to.
  if (at != nullptr && v == length) {
    if (length != 0)
      std::memmove(m_data + (at - m_data) + h, value, length);
    return true;
  }
  size_t objectLength = asnBerTlvGetLengthOfObject(tag, length);
  if (objectLength == 0)
    return false;
  // Splits the old data into the part before the object, the object itself and the part after. In
  // 83 02 3F 00 81 01 10 80 00, giving 81 a two-byte value yields before = 4, oldObject = 3, after
  // = 2 and objectLength = 4, so total = 10. When appending, before is the whole length and the
  // other two are 0.
  size_t before = at != nullptr ? static_cast<size_t>(at - m_data) : m_length;
  size_t oldObject = at != nullptr ? h + v : 0;
  size_t after = m_length - before - oldObject;
  size_t total = before + objectLength + after;
  if (total > 0xFFFFFFFFu)
    return false;
  // The new data is built whole before the old goes: `value` may point into it.
  std::unique_ptr<unsigned char[]> fresh(new (std::nothrow) unsigned char[total]);
  if (!fresh)
    return false;
  if (before != 0)
    std::memcpy(fresh.get(), m_data, before);
  // The tail is placed on the assumption that exactly objectLength bytes were written; any other
  // count drops the new buffer and keeps the old contents.
  if (asnBerTlvWriteObject(tag, value, length, fresh.get() + before, objectLength) != objectLength)
    return false;
  if (after != 0)
    std::memcpy(fresh.get() + before + objectLength, m_data + before + oldObject, after);
  Clean();
  m_data = fresh.release();
  m_length = static_cast<std::uint32_t>(total);
  return true;
}

// Closes the gap inside the existing buffer instead of allocating, so it cannot fail for lack of
// memory. It returns false when the object is absent.
bool SCFileHeader::DeleteDataObject(unsigned int tag)
{
  if (GetHeaderType() == SC_FH_RAW)
    return false;
  unsigned int h = 0, v = 0;
  const unsigned char* at = FindDataObject(tag, &h, &v, -1);
  if (at == nullptr)
    return false;
  size_t before = static_cast<size_t>(at - m_data);
  size_t cut = h + v;
  size_t after = m_length - before - cut;
  std::memmove(m_data + before, m_data + before + cut, after);
  m_length = static_cast<std::uint32_t>(before + after);
  // The freed tail still holds old bytes, and Clean wipes only up to the reduced m_length, so they
  // must be wiped here.
  ZeroizeMemory(m_data + m_length, cut);
  if (m_length == 0)
    Clean();
  return true;
}

// ---- typed accessors -------------------------------------------------------------------

namespace {
// A 1- or 2-byte big-endian value; `ok` false for other lengths.
unsigned short shortValue(const unsigned char* p, unsigned short n, bool* ok)
{
  *ok = p != nullptr && (n == 1 || n == 2);
  if (!*ok)
    return 0;
  return n == 1 ? p[0] : static_cast<unsigned short>((p[0] << 8) | p[1]);
}
}  // namespace

// An absent object or one that is not two bytes long gives 0, so a caller cannot tell these from a
// stored id of 0.
unsigned short SCFileHeader::GetFid() const
{
  unsigned short n = 0;
  const unsigned char* p = GetDataObject(0x83, &n);
  if (p == nullptr || n != 2)
    return 0;
  return static_cast<unsigned short>((p[0] << 8) | p[1]);
}

bool SCFileHeader::SetFid(unsigned short fid)
{
  unsigned char b[2] = {static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)};
  return SetDataObject(0x83, b, 2);
}

unsigned short SCFileHeader::GetSize() const
{
  unsigned short n = 0;
  bool ok = false;
  const unsigned char* p = GetDataObject(0x80, &n);
  // Object 0x80 takes precedence: once it is present, 0x81 is not consulted, even if the length of
  // 0x80 is neither 1 nor 2 and the result is 0. The bytes 01 00 give 256.
  if (p != nullptr)
    return shortValue(p, n, &ok);
  p = GetDataObject(0x81, &n);
  return p != nullptr ? shortValue(p, n, &ok) : 0;
}

bool SCFileHeader::SetSize(unsigned short size)
{
  unsigned char b[2] = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  return SetDataObject(0x81, b, 2);
}

// The identifier sits in the upper five bits, so a stored 0x28 means 5. Without object 0x88 the
// low five bits of the file id are used: 0x3F05 also gives 5. An empty 0x88 gives 0 and so
// switches this fallback off.
unsigned char SCFileHeader::GetShortFid() const
{
  unsigned short n = 0;
  const unsigned char* p = GetDataObject(0x88, &n);
  if (p != nullptr)
    return n == 1 ? static_cast<unsigned char>(p[0] >> 3) : 0;
  return static_cast<unsigned char>(GetFid() & 0x1F);
}

bool SCFileHeader::SetShortFid(unsigned char sfi)
{
  // The effective value is compared, fallback included, so no object is added when the file id
  // already implies the wanted identifier.
  if (GetShortFid() == sfi)
    return true;
  if (sfi > 0x1F)
    return false;  // five bits: a larger value would lose its top bits
  // Zero is stored as an empty object rather than by deleting it, since without the object
  // GetShortFid would fall back to the file id.
  if (sfi == 0)
    return SetDataObject(0x88, nullptr, 0);
  unsigned char b = static_cast<unsigned char>(sfi << 3);
  return SetDataObject(0x88, &b, 1);
}

// Returned as int so that -1, for a missing or empty descriptor, stays apart from the byte values
// 0 to 255.
int SCFileHeader::DescriptorByte() const
{
  unsigned short n = 0;
  const unsigned char* p = GetDataObject(0x82, &n);
  return p != nullptr && n > 0 ? p[0] : -1;
}

unsigned short SCFileHeader::GetType() const
{
  int d = DescriptorByte();
  if (d < 0)
    return SC_FT_UNKNOWN;
  // The top two bits do not affect the type: 0x42 is masked to 0x02 and reads as linear fixed.
  // Masked values 0x08 to 0x0F count as internal files.
  switch (d & 0x3F) {
  case 0x38: return SC_FT_DF;
  case 0x01: return SC_FT_TRANSPARENT;
  case 0x02:
  case 0x03: return SC_FT_LINEAR_FIXED;
  case 0x04:
  case 0x05: return SC_FT_LINEAR_VARIABLE;
  case 0x06:
  case 0x07: return SC_FT_CYCLIC;
  case 0x39: return SC_FT_BER_TLV;
  case 0x3A: return SC_FT_SIMPLE_TLV;
  default: return (d & 0x3F) >= 0x08 && (d & 0x3F) <= 0x0F ? SC_FT_INTERNAL : SC_FT_UNKNOWN;
  }
}

bool SCFileHeader::SetType(unsigned short type)
{
  static const unsigned char kDescriptor[8] = {0, 0x38, 0x01, 0x02, 0x04, 0x06, 0x39, 0x3A};
  // A descriptor that already reads as the wanted type is left alone, so 0x03 is not rewritten to
  // 0x02 for linear fixed.
  if (GetType() == type)
    return true;
  if (type < 1 || type > 7)
    return false;
  unsigned short n = 0;
  const unsigned char* p = GetDataObject(0x82, &n);
  // Only the first byte changes; the remaining descriptor bytes, such as record length and count,
  // are written back as they were.
  if (p != nullptr && n > 0) {
    SCBytes value(p, n);
    value.getData()[0] = kDescriptor[type];
    return SetDataObject(0x82, value.getData(), n);
  }
  return SetDataObject(0x82, &kDescriptor[type], 1);
}

unsigned short SCFileHeader::GetContentType() const
{
  int d = DescriptorByte();
  if (d < 0)
    return 0;
  d &= 0x3F;
  if (d == 0x38)
    return 1;
  if (d == 0x39)
    return 6;
  if (d == 0x3A)
    return 7;
  if ((d & 0x30) != 0)
    return 0;
  // Bits 1 and 2 select the structure: 0x01 gives 2, 0x02 gives 3, 0x04 gives 4 and 0x06 gives 5.
  // Bit 3 is ignored, so an internal file with 0x0A also gives 3, and IsRecordFile accepts it
  // through this value although GetType says internal.
  return static_cast<unsigned short>(2 + ((d >> 1) & 3));
}

bool SCFileHeader::IsDirFile() const { return GetType() == SC_FT_DF; }

bool SCFileHeader::IsBinaryFile() const { return GetType() == SC_FT_TRANSPARENT; }

bool SCFileHeader::IsRecordFile() const
{
  unsigned short t = GetType();
  if (t >= SC_FT_LINEAR_FIXED && t <= SC_FT_CYCLIC)
    return true;
  unsigned short c = GetContentType();
  return c >= 3 && c <= 5;
}

bool SCFileHeader::IsKeyFile() const { return isKeyType(GetType()); }

bool SCFileHeader::GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const
{
  if (!IsRecordFile())
    return false;
  unsigned short n = 0;
  const unsigned char* p = GetDataObject(0x82, &n);
  if (p == nullptr)
    return false;
  unsigned short length = 0, count = 0;
  // The descriptor's length decides its layout: record data starts at the third byte, and forms
  // shorter than five bytes carry no count, which is then reported as 0. For 02 41 00 20 05 the
  // record length is 32 and the count 5.
  switch (n) {
  case 3: length = p[2]; break;
  case 4: length = static_cast<unsigned short>((p[2] << 8) | p[3]); break;
  case 5:
    length = static_cast<unsigned short>((p[2] << 8) | p[3]);
    count = p[4];
    break;
  case 6:
    length = static_cast<unsigned short>((p[2] << 8) | p[3]);
    count = static_cast<unsigned short>((p[4] << 8) | p[5]);
    break;
  default: return false;
  }
  if (recordLength != nullptr)
    *recordLength = length;
  if (recordCount != nullptr)
    *recordCount = count;
  return true;
}

// Keeps the descriptor's present form when the new numbers fit it and otherwise picks the shortest
// of the 4-, 5- and 6-byte forms that holds the count. The first two bytes are carried over.
// Setting length 300 and count 0 on 02 41 20 gives 02 41 01 2C, because 300 does not fit in one
// byte.
bool SCFileHeader::SetRecordInformation(unsigned short recordLength, unsigned short recordCount)
{
  if (!IsRecordFile())
    return false;
  unsigned short L = 0;
  const unsigned char* p = GetDataObject(0x82, &L);
  if (p == nullptr)
    L = 0;
  unsigned char v[6];
  v[0] = p != nullptr && L >= 1 ? p[0] : 0x04;
  v[1] = p != nullptr && L >= 2 ? p[1] : 0x00;
  unsigned short n;
  auto put2 = [&v](int at, unsigned short x) {
    v[at] = static_cast<unsigned char>(x >> 8);
    v[at + 1] = static_cast<unsigned char>(x);
  };
  if (L == 6) {
    put2(2, recordLength);
    put2(4, recordCount);
    n = 6;
  } else if (L == 5 && recordCount <= 255) {
    put2(2, recordLength);
    v[4] = static_cast<unsigned char>(recordCount);
    n = 5;
  } else if ((L == 3 || (L != 4 && L != 5 && L != 6)) && recordCount == 0 && recordLength <= 255) {
    v[2] = static_cast<unsigned char>(recordLength);
    n = 3;
  } else {
    put2(2, recordLength);
    if (recordCount == 0) {
      n = 4;
    } else if (recordCount <= 255) {
      v[4] = static_cast<unsigned char>(recordCount);
      n = 5;
    } else {
      put2(4, recordCount);
      n = 6;
    }
  }
  return SetDataObject(0x82, v, n);
}

SCFileLifeStatus SCFileHeader::GetLifeStatus() const
{
  unsigned short n = 0;
  const unsigned char* p = GetDataObject(0x8A, &n);
  if (p == nullptr || n != 1)
    return SC_FLS_UNKNOWN;
  unsigned char b = p[0];
  if (b == 0x01)
    return SC_FLS_CREATION;
  if (b == 0x03)
    return SC_FLS_INITIALISATION;
  if ((b & 0x05) == 0x05)
    return SC_FLS_ACTIVATED;
  if ((b & 0x04) != 0 && (b & 0x01) == 0)
    return SC_FLS_DEACTIVATED;
  if (b >= 0xC0)
    return SC_FLS_TERMINATION;
  return SC_FLS_UNKNOWN;
}

bool SCFileHeader::SetLifeStatus(SCFileLifeStatus status)
{
  static const unsigned char kByte[6] = {0, 0x01, 0x03, 0x07, 0x06, 0x0F};
  // The default is resolved before the comparison, so a file that already reads as activated is
  // not rewritten.
  if (status == SC_FLS_DEFAULT)
    status = SC_FLS_ACTIVATED;
  if (GetLifeStatus() == status)
    return true;
  if (status < SC_FLS_CREATION || status > SC_FLS_TERMINATION)
    return false;
  return SetDataObject(0x8A, &kByte[status], 1);
}

const unsigned char* SCFileHeader::GetAid(unsigned short* length) const { return GetDataObject(0x84, length); }

bool SCFileHeader::SetAid(const unsigned char* aid, unsigned short length) { return SetDataObject(0x84, aid, length); }

const unsigned char* SCFileHeader::GetAccessConditions(unsigned short* length) const
{
  return GetDataObject(0x86, length);
}

bool SCFileHeader::SetAccessConditions(const unsigned char* value, unsigned short length)
{
  return SetDataObject(0x86, value, length);
}

// From here to the key reference test the answers are fixed and read nothing from the header: 0,
// false or SC_E_UNSUPPORTED_FEATURE, with output arguments left unwritten.
unsigned int SCFileHeader::GetDirCapacity(unsigned short*) const { return 0; }
bool SCFileHeader::SetDirCapacity(unsigned short) { return false; }
unsigned int SCFileHeader::GetKeyBits() const { return 0; }
bool SCFileHeader::SetKeyBits(unsigned int) { return false; }

long SCFileHeader::SetAccessConditions(unsigned long long, const SCSecurityObjectInfo&)
{
  return SC_E_UNSUPPORTED_FEATURE;
}
long SCFileHeader::GetAccessConditions(unsigned long long*) const { return SC_E_UNSUPPORTED_FEATURE; }
long SCFileHeader::AnalyseAccessConditions(SCAccessInfo&, const SCSecurityObjectInfo*) const
{
  return SC_E_UNSUPPORTED_FEATURE;
}
bool SCFileHeader::IsPinReferencePresent(unsigned char) const { return false; }
bool SCFileHeader::IsKeyReferencePresent(unsigned char) const { return false; }

// ---- list --------------------------------------------------------------------------------

SCFileHeaderList::SCFileHeaderList(const SCFileHeaderList& other) : TypedPointerList<SCFileHeader>(other.owns, 8)
{
  appendFrom(other);
}

SCFileHeaderList& SCFileHeaderList::operator=(const SCFileHeaderList& other)
{
  if (this == &other)
    return *this;
  // The self-assignment test above matters here, since cleaning would empty the source before it
  // is read. The list keeps its own ownership setting, and that, not the source's, decides whether
  // headers are copied.
  Clean();
  appendFrom(other);
  return *this;
}

void SCFileHeaderList::appendFrom(const SCFileHeaderList& other)
{
  for (__ListPosition* pos = other.GetHeadPosition(); pos != nullptr;) {
    SCFileHeader* h = GetNext(pos);
    // A list that does not own its headers shares the pointers, null ones included. An owning list
    // needs its own duplicates, or two lists would answer for the same header. Null entries and
    // failed duplicates are skipped, so the result can be shorter than the source.
    if (!owns) {
      AddTail(h);
      continue;
    }
    SCFileHeader* copy = h != nullptr ? h->Duplicate() : nullptr;
    if (copy != nullptr)
      AddTail(copy);
  }
}

// Passing the previous result as `after` continues the search behind it, which walks through the
// headers of one type. Null starts at the head; a header that is not in the list gives null.
SCFileHeader* SCFileHeaderList::findByTag(unsigned int headerType, const SCFileHeader* after) const
{
  __ListPosition* pos = GetHeadPosition();
  if (after != nullptr) {
    pos = Find(const_cast<SCFileHeader*>(after));
    if (pos == nullptr)
      return nullptr;
    GetNext(pos);
  }
  while (pos != nullptr) {
    SCFileHeader* h = GetNext(pos);
    if (h != nullptr && h->GetHeaderType() == headerType)
      return h;
  }
  return nullptr;
}
