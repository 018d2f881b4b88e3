// The raw CMS walk over hostile bytes: it answers, never reads past the
// input, reports a known kind when it accepts, and only ever sets the
// detached flag.
#include <cstdint>
#include <vector>

#include "libut/MemFile.h"
#include "src/api/protect/protdetect_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  // A heap copy of exactly `size` bytes, so that AddressSanitizer sees any
  // read past the end.
  std::vector<char> bytes(data, data + size);
  MemFile in(bytes.data(), static_cast<long>(bytes.size()), 0, 0);
  int kind = 0;
  int detached = 7;
  const bool accepted = isPkcs7Signature(&in, &kind, &detached);
  FUZZ_CHECK(detached == 7 || detached == 1);
  if (accepted)
    FUZZ_CHECK(kind == 1 || kind == 2 || kind == 3);
  return 0;
}
