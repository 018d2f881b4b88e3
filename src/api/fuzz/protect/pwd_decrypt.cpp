// Password-encrypted buffers of hostile bytes: the header reader, the check
// of the password and the body's decryption answer with a result code, and
// hand out a buffer only on success.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/protect/pwdcrypt_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  std::vector<char> bytes(data, data + size);
  // Headers asking for many iterations are read, but not derived: each
  // costs up to ten million digests and teaches the fuzzer nothing new.
  {
    MemFile view(bytes.data(), static_cast<long>(bytes.size()), 0);
    HeaderForCrypt header;
    long count = 0;
    if (header.read(&view, static_cast<long>(bytes.size()), 0) > 0 && header.getIterCount(count) && count > 20000)
      return 0;
  }
  char* out = nullptr;
  long outLength = -1;
  // An empty input is still a buffer (its data() may be null).
  const char* in = bytes.empty() ? "" : bytes.data();
  const int rc = mrvDecryptMemAPI(in, static_cast<long>(bytes.size()), &out, &outLength, "pw");
  if (rc == 0) {
    FUZZ_CHECK(out != nullptr && outLength >= 0 && outLength < static_cast<long>(size));
    mrvDeleteBufferAPI(out, outLength);
  } else {
    FUZZ_CHECK(rc == 46 || rc == 59 || rc == 100);
    FUZZ_CHECK(out == nullptr && outLength == -1);
  }
  return 0;
}
