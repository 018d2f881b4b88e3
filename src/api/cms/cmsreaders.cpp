// Readers of existing CMS SignedData and EnvelopedData structures.
#include "src/api/cms/cmsreaders.h"

#include <limits>
#include <memory>

#include "Base64File.h"
#include "MemFile.h"
#include "asnbase.h"
#include "asnoids.h"

namespace {

// readCmsWithBase64Retry takes every result above 10 as a failed attempt, so 100 leads to the
// Base64 attempt just as 89 does.
constexpr int kInvMsg = 89;
constexpr int kMem = 100;
constexpr int kWrite = 62;

// Reads `value` from position `start` of `in` so that it fills the rest of the
// stream: 1 read, 0 no such value (or octets after it), -2 out of memory.
int readWhole(ASNobject& value, GenericFile& in, std::int64_t start)
{
  const std::int64_t total = in.length();
  if (total <= start || in.set_pos(start) != 0)
    return 0;
  const std::int64_t avail = total - start;
  // `long` may have 32 bits, while stream lengths have 64; a longer rest would be cut by the cast
  // below.
  if (avail > std::numeric_limits<long>::max())
    return 0;
  const long r = value.read(&in, static_cast<long>(avail), 0);
  if (r == EASN_MEM)
    return -2;
  // A value that ends before the stream does is refused here, which is how trailing octets become
  // 89.
  if (r <= 0 || r != avail)
    return 0;
  return 1;
}

// Tries the ContentInfo form first, then the bare one. `current` ends up pointing into
// `wrappedData` or at `bare`, and stays null on every failure, which the write methods rely on.
template <class Inner>
int readEither(ContentInfo<Inner>& wrappedData, Inner& bare, const ASNobjectId& type, GenericFile& in,
               std::int64_t start, Inner*& current, bool& wrapped)
{
  current = nullptr;
  wrapped = false;
  wrappedData.clean();
  int r = readWhole(wrappedData, in, start);
  if (r == -2)
    return kMem;
  if (r == 1) {
    // Once the octets read as a ContentInfo the bare form is not tried: another content type or
    // absent content is final.
    if (!wrappedData.contentPresent || !(wrappedData.contentType == type))
      return kInvMsg;
    current = &wrappedData.content.inner;
    wrapped = true;
    return 0;
  }
  bare.clean();
  r = readWhole(bare, in, start);
  if (r == -2)
    return kMem;
  if (r != 1)
    return kInvMsg;
  current = &bare;
  return 0;
}

// BER headers read one by one from a stream, counting the octets taken.
// Multi-octet tags, lengths above 2^31 - 1 and primitive values of
// indefinite length do not read.
class HeaderCursor {
public:
  explicit HeaderCursor(GenericFile& in) : in_(in) {}

  bool octets(void* to, std::uint64_t n)
  {
    std::uint64_t got = 0;
    // A short read fails and leaves `used_` as it was, so the count covers complete reads only.
    if (in_.read(n, to, &got) != 0 || got != n)
      return false;
    used_ += static_cast<std::int64_t>(n);
    return true;
  }

  // `length` is -1 for the indefinite form.
  bool header(unsigned char& tag, long& length)
  {
    unsigned char b = 0;
    // Low tag bits all set announce a tag number in further octets, which this cursor does not
    // follow.
    if (!octets(&tag, 1) || (tag & 0x1F) == 0x1F || !octets(&b, 1))
      return false;
    if (b < 0x80) {
      length = b;
      return true;
    }
    if (b == 0x80) {
      length = -1;
      // The indefinite form is accepted only with the constructed bit (0x20), so a primitive
      // element never reaches the callers with length -1.
      return (tag & 0x20) != 0;
    }
    // The low seven bits count the length octets that follow: 82 01 0A gives n = 2 and a length of
    // 0x010A = 266.
    const int n = b & 0x7F;
    if (n > 4)
      return false;
    unsigned long v = 0;
    for (int i = 0; i < n; ++i) {
      if (!octets(&b, 1))
        return false;
      v = (v << 8) | b;
    }
    // Keeps the result positive even in a 32-bit `long`, so no definite length can be mistaken for
    // the -1 of the indefinite form.
    if (v > 0x7FFFFFFFUL)
      return false;
    length = static_cast<long>(v);
    return true;
  }

  // Reads the octets instead of seeking past them, so truncated input is noticed and `used_` stays
  // exact. 1300 octets go in steps of 512, 512 and 276.
  bool skip(long n)
  {
    unsigned char buf[512];
    while (n > 0) {
      const long step = n < static_cast<long>(sizeof buf) ? n : static_cast<long>(sizeof buf);
      if (!octets(buf, static_cast<std::uint64_t>(step)))
        return false;
      n -= step;
    }
    return true;
  }

  // The rest of a value whose header was read; an indefinite one to its
  // end-of-contents, nested at most 64 deep. Every element takes at least
  // two octets, so the walk ends with the input.
  bool skipValue(long length, int depth)
  {
    // A definite value is skipped flat without looking inside, so only nested indefinite values
    // add to the depth.
    if (length >= 0)
      return skip(length);
    if (depth >= 64)
      return false;
    for (;;) {
      unsigned char tag = 0;
      long inner = 0;
      if (!header(tag, inner))
        return false;
      if (tag == 0 && inner == 0)
        return true;
      if (!skipValue(inner, depth + 1))
        return false;
    }
  }

  std::int64_t used() const { return used_; }

private:
  GenericFile& in_;
  std::int64_t used_ = 0;
};

int contentPresentFromHeaders(GenericFile& in)
{
  HeaderCursor c(in);
  unsigned char tag = 0;
  long len = 0;
  // The second header tells the forms apart: an object identifier (0x06) opens a ContentInfo, an
  // INTEGER (0x02) is the version of a bare SignedData.
  if (!c.header(tag, len) || tag != 0x30 || !c.header(tag, len))
    return -1;
  if (tag == 0x06) {
    // A ContentInfo, of content type id-signedData, around the SignedData.
    char oid[66];
    // `oid` holds the two header octets rebuilt below plus at most 64 of body; a length up to 64
    // also fits the single-octet length form.
    if (len <= 0 || len > 64)
      return -1;
    oid[0] = 0x06;
    oid[1] = static_cast<char>(len);
    ASNobjectId type;
    if (!c.octets(oid + 2, static_cast<std::uint64_t>(len)) || type.readFromBuff(oid, len + 2, 0) <= 0 ||
        !(type == OID_PKCS7_SIGNED_DATA))
      return -1;
    // Passes the [0] wrapper and the SignedData SEQUENCE and stops after the version's header, so
    // both forms go on below with the same state.
    if (!c.header(tag, len) || tag != 0xA0 || !c.header(tag, len) || tag != 0x30 || !c.header(tag, len))
      return -1;
  }
  // version, digestAlgorithms, then the encapsulated content info.
  if (tag != 0x02 || len < 0 || !c.skip(len))
    return -1;
  if (!c.header(tag, len) || tag != 0x31 || !c.skipValue(len, 0))
    return -1;
  long encap = 0;
  if (!c.header(tag, encap) || tag != 0x30)
    return -1;
  // Taken after the SEQUENCE header, so the difference to `used()` counts body octets only, as
  // `encap` does.
  const std::int64_t start = c.used();
  if (!c.header(tag, len) || tag != 0x06 || len < 0 || !c.skip(len))
    return -1;
  if (encap >= 0) {
    // With `encap` 11 and a nine-octet content type (2 + 9 octets), the rest is 0 and the content
    // is absent. A negative rest means that the type overran its container.
    const std::int64_t rest = encap - (c.used() - start);
    if (rest == 0)
      return 0;
    if (rest < 0)
      return -1;
  }
  if (!c.header(tag, len))
    return -1;
  // In an indefinite SEQUENCE the end-of-contents octets stand where the content would begin.
  if (encap < 0 && tag == 0 && len == 0)
    return 0;
  return tag == 0xA0 ? 1 : -1;
}

int writeValue(const ASNobject& value, GenericFile& out)
{
  return value.write(&out) > 0 ? 0 : kWrite;
}

}  // namespace

int SignedDataReader::read(GenericFile& in)
{
  // Starts at 0 wherever the stream stands, unlike EnvelopedDataReader::read, which starts at the
  // current position.
  return readEither<SignedData>(wrappedData, *this, OID_PKCS7_SIGNED_DATA, in, 0, current, wrapped);
}

int SignedDataReader::write(GenericFile& out) const
{
  if (current == nullptr)
    return kWrite;
  // Both branches write the object that `current` points to, so changes made through it are
  // written. The cast selects the SignedData part of this reader for the bare form.
  return wrapped ? writeValue(wrappedData, out) : writeValue(static_cast<const SignedData&>(*this), out);
}

int EnvelopedDataReader::read(GenericFile& in)
{
  const std::int64_t start = in.get_pos();
  return readEither<EnvelopedData>(wrappedData, *this, OID_PKCS7_ENVELOPED_DATA, in, start < 0 ? 0 : start,
                                   current, wrapped);
}

int EnvelopedDataReader::write(GenericFile& out) const
{
  if (current == nullptr)
    return kWrite;
  return wrapped ? writeValue(wrappedData, out) : writeValue(static_cast<const EnvelopedData&>(*this), out);
}

// An armoured input gets one attempt, on its DER in memory; otherwise the reader runs on the
// octets and, if that fails, on the Base64 view. The output flags are preset, so they are defined
// on every return.
template <class Reader>
int readCmsWithBase64Retry(Reader& reader, GenericFile& in, bool* base64, CmsArmour* armour)
{
  if (base64 != nullptr)
    *base64 = false;
  if (armour != nullptr)
    *armour = CmsArmour::kNone;
  MemFile der;
  CmsArmour label = CmsArmour::kNone;
  const int unarmoured = cmsArmourToDer(&in, der, &label);
  if (unarmoured == 1) {
    const int rc = reader.read(der);
    if (armour != nullptr && rc <= 10)
      *armour = label;
    return rc;
  }
  if (unarmoured != 0)
    return unarmoured;
  const std::int64_t start = in.get_pos();
  int rc = reader.read(in);
  if (rc <= 10)
    return rc;
  // The first attempt has moved the stream; if it cannot go back, the first attempt's result
  // stands.
  if (in.set_pos(start) != 0)
    return rc;
  Base64File view(&in, 64, 0);
  rc = reader.read(view);
  if (base64 != nullptr)
    *base64 = rc <= 10;
  return rc;
}

namespace {

// The contents of `length` octets (or up to their end-of-contents when
// indefinite) as a tree of BER elements: every constructed element is
// walked, nested at most 64 deep, and its elements fill it exactly.
// Primitive values are skipped unread.
bool walkContents(HeaderCursor& c, long length, int depth)
{
  if (depth >= 64)
    return false;
  const std::int64_t start = c.used();
  for (;;) {
    if (length >= 0) {
      // Tested before each header, so empty contents succeed at once. An indefinite child that ran
      // past the end is caught here, as its size is unknown beforehand.
      const std::int64_t done = c.used() - start;
      if (done == length)
        return true;
      if (done > length)
        return false;
    }
    unsigned char tag = 0;
    long inner = 0;
    if (!c.header(tag, inner))
      return false;
    // End-of-contents closes an indefinite container only; inside a definite one it makes the
    // value malformed.
    if (tag == 0 && inner == 0)
      return length < 0;
    // A child must fit in what is left: in a container of 10, a child with a two-octet header and
    // length 9 fails, since 9 > 8.
    if (length >= 0 && inner > length - (c.used() - start))
      return false;
    if ((tag & 0x20) != 0 ? !walkContents(c, inner, depth + 1) : !c.skip(inner))
      return false;
  }
}

// Octets after the first value are not looked at, and a primitive first value fails.
bool firstValueComplete(GenericFile& in)
{
  HeaderCursor c(in);
  unsigned char tag = 0;
  long len = 0;
  return c.header(tag, len) && (tag & 0x20) != 0 && walkContents(c, len, 0);
}

}  // namespace

bool berValueComplete(GenericFile& in, bool base64)
{
  if (in.set_pos(0) != 0)
    return false;
  if (!base64)
    return firstValueComplete(in);
  Base64File view(&in, 64, 0);
  return firstValueComplete(view);
}

int signedDataCarriesContent(GenericFile& in, bool base64)
{
  if (in.set_pos(0) != 0)
    return -1;
  if (!base64)
    return contentPresentFromHeaders(in);
  Base64File view(&in, 64, 0);
  return contentPresentFromHeaders(view);
}

template <class Reader>
int writeCmsInForm(const Reader& reader, GenericFile& out, bool base64, CmsArmour armour)
{
  // An envelope takes precedence over `base64`: the DER is built in memory first, so nothing
  // reaches `out` if the reader cannot write.
  if (armour != CmsArmour::kNone) {
    MemFile der;
    const int rc = reader.write(der);
    if (rc != 0)
      return rc;
    return derToCmsArmour(der, armour, &out) == 0 ? 0 : kWrite;
  }
  if (!base64)
    return reader.write(out);
  Base64File view(&out, 64, 0);
  const int rc = reader.write(view);
  if (rc != 0)
    return rc;
  // Output the Base64 view still holds goes out only with the flush, so its failure counts as a
  // failed write.
  return view.flush() == 0 ? 0 : kWrite;
}

// The template bodies are in this source file, so other sources can link them only for the readers
// instantiated here; a further reader type needs its own lines.
template int readCmsWithBase64Retry<SignedDataReader>(SignedDataReader&, GenericFile&, bool*, CmsArmour*);
template int readCmsWithBase64Retry<EnvelopedDataReader>(EnvelopedDataReader&, GenericFile&, bool*, CmsArmour*);
template int writeCmsInForm<SignedDataReader>(const SignedDataReader&, GenericFile&, bool, CmsArmour);
template int writeCmsInForm<EnvelopedDataReader>(const EnvelopedDataReader&, GenericFile&, bool, CmsArmour);
