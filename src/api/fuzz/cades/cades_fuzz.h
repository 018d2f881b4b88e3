// What every fuzz target of the CAdES attribute types checks: a value read
// from hostile bytes writes as many octets as it measures, digests as its
// encoding, and reads back to the same octets; loaded from a generic value
// instead, it still writes what it measures.
#ifndef SRC_API_FUZZ_CADES_FUZZ_H
#define SRC_API_FUZZ_CADES_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "asnany.h"
#include "tools/fuzz/roundtrip.h"

template <class T>
int fuzzCadesType(const uint8_t* data, size_t size, bool digest = true)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  if (fuzzsupport::roundTrip<T>(data, size)) {
    T v;
    FUZZ_CHECK(fuzzsupport::readWhole(v, data, size) > 0);
    const std::vector<char> der = fuzzsupport::encodeChecked(v);
    if (digest)
      fuzzsupport::checkDigest(v, der);
  }
  ASNany any(TAG_ANY);
  if (fuzzsupport::readWhole(any, data, size) > 0) {
    T loaded;
    if ((loaded << any) == 1)
      fuzzsupport::checkWrite(loaded);
  }
  return 0;
}

#endif
