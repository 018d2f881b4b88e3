// Numbers read from hostile bytes in each of the three formats: a number or
// 20, and a number read always writes back in every format it fits.
#include <cstdint>
#include <vector>

#include "src/api/core/numberapi.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 4096)
    return 0;
  const NumberFormat format = static_cast<NumberFormat>(data[0] % 4);
  std::vector<char> bytes(data + 1, data + size);
  ASNinteger* n = nullptr;
  const int rc = mrvReadNumberFromMemAPI(&n, format, bytes.data(), static_cast<long>(bytes.size()));
  if (rc != 0) {
    FUZZ_CHECK(rc == 20 && n == nullptr);
    return 0;
  }
  FUZZ_CHECK(n != nullptr);
  for (NumberFormat f : {NUMBER_FORMAT_DER, NUMBER_FORMAT_HEX}) {
    long len = 0;
    const int need = mrvWriteNumberToMemAPI(n, f, nullptr, &len);
    FUZZ_CHECK(need == 0 || need == 120);
    std::vector<char> out(static_cast<size_t>(len) + 1);
    long room = static_cast<long>(out.size());
    FUZZ_CHECK(mrvWriteNumberToMemAPI(n, f, out.data(), &room) == 0);
    FUZZ_CHECK(room == len);
  }
  char u[8];
  long eight = 8;
  const int w = mrvWriteNumberToMemAPI(n, NUMBER_FORMAT_UINT64, u, &eight);
  FUZZ_CHECK(w == 0 || w == 141);
  mrvDeleteNumberAPI(n);
  return 0;
}
