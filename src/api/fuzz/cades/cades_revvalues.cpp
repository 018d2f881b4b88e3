// RevocationValues over hostile bytes: see cades_fuzz.h for what holds whatever the input.
#include "src/api/cades/crlcrtvalues.h"
#include "src/api/fuzz/cades/cades_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  return fuzzCadesType<RevocationValues>(data, size);
}
