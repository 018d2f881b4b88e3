// TokenInfo records from hostile bytes through the log's text functions:
// the dump and the bit-string and integer formatters on the raw input.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "libpkcs15/asnpkcs15tokeninfo.h"
#include "src/pkcs11/pkcs11impl/card/tokeninfodump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 16384) return 0;
  try {
    const std::string bits = bitStringToString(data, size < 8 ? size : 8);
    const std::string number = integerToString(data, size < 12 ? size : 12, size ? data[0] % 4 : 1);
    if (bits.empty() || number.empty()) __builtin_trap();
    ASNPkcs15TokenInfo ti;
    if (ti.readFromBuff(reinterpret_cast<const char*>(data), static_cast<long>(size), 0) <= 0) return 0;
    const std::string dump = TokenInfoDump(ti);
    if (dump.compare(0, 20, "Token info version: ") != 0) __builtin_trap();
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
