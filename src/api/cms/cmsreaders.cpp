// Readers of existing CMS SignedData and EnvelopedData structures.
#include "src/api/cms/cmsreaders.h"

#include <limits>
#include <memory>

#include "Base64File.h"
#include "asnbase.h"
#include "asnoids.h"

namespace {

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
  if (avail > std::numeric_limits<long>::max())
    return 0;
  const long r = value.read(&in, static_cast<long>(avail), 0);
  if (r == EASN_MEM)
    return -2;
  if (r <= 0 || r != avail)
    return 0;
  return 1;
}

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

int writeValue(const ASNobject& value, GenericFile& out)
{
  return value.write(&out) > 0 ? 0 : kWrite;
}

}  // namespace

int SignedDataReader::read(GenericFile& in)
{
  return readEither<SignedData>(wrappedData, *this, OID_PKCS7_SIGNED_DATA, in, 0, current, wrapped);
}

int SignedDataReader::write(GenericFile& out) const
{
  if (current == nullptr)
    return kWrite;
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

template <class Reader>
int readCmsWithBase64Retry(Reader& reader, GenericFile& in, bool* base64)
{
  if (base64 != nullptr)
    *base64 = false;
  const std::int64_t start = in.get_pos();
  int rc = reader.read(in);
  if (rc <= 10)
    return rc;
  if (in.set_pos(start) != 0)
    return rc;
  Base64File view(&in, 64, 0);
  rc = reader.read(view);
  if (base64 != nullptr)
    *base64 = rc <= 10;
  return rc;
}

template <class Reader>
int writeCmsInForm(const Reader& reader, GenericFile& out, bool base64)
{
  if (!base64)
    return reader.write(out);
  Base64File view(&out, 64, 0);
  const int rc = reader.write(view);
  if (rc != 0)
    return rc;
  return view.flush() == 0 ? 0 : kWrite;
}

template int readCmsWithBase64Retry<SignedDataReader>(SignedDataReader&, GenericFile&, bool*);
template int readCmsWithBase64Retry<EnvelopedDataReader>(EnvelopedDataReader&, GenericFile&, bool*);
template int writeCmsInForm<SignedDataReader>(const SignedDataReader&, GenericFile&, bool);
template int writeCmsInForm<EnvelopedDataReader>(const EnvelopedDataReader&, GenericFile&, bool);
