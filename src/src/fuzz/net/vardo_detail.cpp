// The remote-seal client's reader of a raw fault detail: any text ends in a
// result between 1 and 19 or 7, without a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/src/net/vardoconnector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int r = VardoServiceConnector::parseError(text.c_str());
  if (r < 1 || r > 19)
    std::abort();
  return 0;
}
