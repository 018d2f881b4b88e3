// Fuzz target for ATR analysis: any bytes, every output checked against the
// input's bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sc_atr.h"

namespace {

void check(bool ok)
{
  if (!ok)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<unsigned char> copy(data, data + size);
  const unsigned char* b = copy.data();
  const unsigned char* hist = nullptr;
  std::size_t k = 0;
  unsigned long protocols = 0, baud = 0;
  unsigned char service = 0;
  if (SCAnalyzeAtr(b, size, &hist, &k, &protocols, &baud, &service)) {
    // The low four bits of the second byte give the number of historical bytes, so an ATR starting
    // 3B 65 must yield k = 5.
    check(size >= 2 && k == (b[1] & 0x0Fu));
    check(k == 0 ? hist == nullptr : (hist >= b + 2 && hist + k <= b + size));
    check((protocols & ~(SC_ATR_PROTO_T0 | SC_ATR_PROTO_T1)) == 0);
    // The bound works out to 64 * 9600 = 614400.
    check(baud <= 64ul * 3571200ul / 372ul);
    if (k == 0)
      check(service == 0);
  }
  char name[40];
  // An empty input has no b[0] to read and passes 0; a first byte of 3B passes 0x3B0000.
  getProtocolName(name, size != 0 ? static_cast<unsigned long>(b[0]) << 16 : 0);
  return 0;
}
