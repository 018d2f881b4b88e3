// RC2CBCParameter over hostile bytes: see cades_fuzz.h for what holds whatever
// the input; the type has no digest of its body.
#include "src/api/cades/commitmenttypeindication.h"
#include "src/api/fuzz/cades/cades_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  return fuzzCadesType<RC2CBCParameter>(data, size, false);
}
