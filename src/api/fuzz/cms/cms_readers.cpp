// Both readers of existing CMS structures over hostile octets, with the
// Base64 retry: every input ends in 0, 89 or 100; what reads writes back in
// its form and reads again to the same structure. The header probe for
// encapsulated content never disagrees with a SignedData that reads.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "src/api/cms/cmsreaders.h"
#include "tools/fuzz/roundtrip.h"

namespace {

template <class Reader>
void exercise(const uint8_t* data, size_t size)
{
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  Reader reader;
  bool base64 = false;
  const int rc = readCmsWithBase64Retry(reader, in, &base64);
  FUZZ_CHECK(rc == 0 || rc == 89 || rc == 100);
  if (rc != 0)
    return;
  FUZZ_CHECK(reader.current != nullptr);
  MemFile out;
  FUZZ_CHECK(writeCmsInForm(reader, out, base64) == 0);
  Reader again;
  bool base64Again = false;
  FUZZ_CHECK(out.set_pos(0) == 0);
  FUZZ_CHECK(readCmsWithBase64Retry(again, out, &base64Again) == 0);
  FUZZ_CHECK(again.wrapped == reader.wrapped);
  FUZZ_CHECK(base64Again == base64);
  MemFile first, second;
  FUZZ_CHECK(reader.write(first) == 0 && again.write(second) == 0);
  FUZZ_CHECK(first.len == second.len && std::equal(first.pBuf, first.pBuf + first.len, second.pBuf));
}

void probeContent(const uint8_t* data, size_t size)
{
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  SignedDataReader reader;
  bool base64 = false;
  const int rc = readCmsWithBase64Retry(reader, in, &base64);
  const int present = signedDataCarriesContent(in, base64);
  FUZZ_CHECK(present >= -1 && present <= 1);
  // The walk over the whole value ends, whatever the input.
  (void)berValueComplete(in, base64);
  if (rc == 0 && present != -1)
    FUZZ_CHECK((present == 1) == static_cast<bool>(reader.current->encapContentInfo.contentPresent));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 20))
    return 0;
  // The first byte picks the reader.
  if (data[0] & 1)
    exercise<EnvelopedDataReader>(data + 1, size - 1);
  else
    exercise<SignedDataReader>(data + 1, size - 1);
  probeContent(data + 1, size - 1);
  return 0;
}
