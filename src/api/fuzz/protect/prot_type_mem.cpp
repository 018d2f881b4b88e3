// Protection-format detection over hostile bytes, with and without a
// context: the result is 0 with a format and a reference list of that
// format's shape, or an error with no list made.
#include <cstdint>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/protect/protdetect_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 16))
    return 0;
  static MRVctx* ctx = [] {
    mvXmlInit();
    return new MRVctx;
  }();
  std::vector<char> bytes(data, data + size);
  SignatureFileFormat format = SIG_UNKNOWN;
  int kind = -5;
  int base64 = -5;
  ReferenceList* list = nullptr;
  MRVctx* context = (size & 1) ? ctx : nullptr;
  const int rc = mrvGetMessageProtTypeMemEx(context, bytes.data(), static_cast<long>(bytes.size()), &format, &kind,
                                          &base64, &list);
  FUZZ_CHECK(base64 == 0 || base64 == 1);
  if (rc == 0) {
    FUZZ_CHECK(format == SIG_SMIME || format == SIG_PKCS7_ENVELOPED_DATA || format == SIG_PKCS7_SIGNED_DATA ||
               format == SIG_PDF || format == SIG_XML || format == SIG_ASIC);
    FUZZ_CHECK(list != nullptr);
    if (format != SIG_ASIC && format != SIG_XML)
      FUZZ_CHECK(list->GetCount() == 1);
  } else {
    // The PDF, XML and container recognisers pass their own codes on.
    FUZZ_CHECK(rc > 10);
    FUZZ_CHECK(list == nullptr);
  }
  delete list;
  ctx->reportMem.free_mem();
  return 0;
}
