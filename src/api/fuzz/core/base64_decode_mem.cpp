// Base64 text of hostile bytes: a new buffer of the decoded bytes, or 164
// with nothing handed out; what decodes encodes back to text that decodes
// to the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/api/core/base64api.h"
#include "src/api/core/crtapi_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 16))
    return 0;
  std::vector<char> text(data, data + size);
  void* out = nullptr;
  long len = -1;
  const int rc = mrvBase64DecodeMemAPI(text.data(), static_cast<long>(text.size()), &out, &len);
  if (rc != 0) {
    FUZZ_CHECK(rc == 164 && out == nullptr);
    return 0;
  }
  FUZZ_CHECK(out != nullptr && len > 0 && len <= static_cast<long>(size));
  char* again = nullptr;
  long n = 0;
  FUZZ_CHECK(mrvBase64EncodeMemAPI(out, len, &again, &n, 64) == 0);
  void* back = nullptr;
  long m = 0;
  FUZZ_CHECK(mrvBase64DecodeMemAPI(again, n, &back, &m) == 0);
  FUZZ_CHECK(m == len && std::memcmp(back, out, static_cast<size_t>(m)) == 0);
  mrvDeleteBufferAPI(back, m);
  mrvDeleteBufferAPI(again, n);
  mrvDeleteBufferAPI(out, len);
  return 0;
}
