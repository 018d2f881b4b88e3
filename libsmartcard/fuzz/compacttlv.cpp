// Fuzz target for the COMPACT-TLV reader over historical bytes.
#include "bertlv.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Aborts in every build type, since it doesn't go through assert, which NDEBUG would remove.
void check(bool ok)
{
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The vector holds exactly the input's bytes, so a memory checker can notice a read beyond size.
  std::vector<unsigned char> copy(data, data + size);
  const unsigned char* b = copy.data();
  for (unsigned int tag = 0; tag < 16; ++tag) {
    size_t n = 0;
    const unsigned char* v = asnCompactTlvFindObject(b, size, tag, &n);
    // A COMPACT-TLV value follows its tag and length byte, hence v > b, and a four-bit length
    // can't exceed 15.
    if (v) check(v > b && v + n <= b + size && n <= 15);
  }
  size_t pos = 0;
  while (pos < size) {
    unsigned int tag = 0;
    const unsigned char* v = nullptr;
    size_t n = 0;
    const size_t step = asnCompactTlvReadObject(b + pos, size - pos, &tag, &v, &n);
    // A step of 0 means that no object could be read; going on would leave pos in place forever.
    if (step == 0) break;
    // The header is one byte: 0x31 0x80 gives tag 3, n 1 and step 2.
    check(step == n + 1 && pos + step <= size);
    unsigned char out[16];
    // 16 bytes hold the longest object, one header byte and 15 of value; tag 0 is not written
    // back.
    if (tag >= 1) check(asnCompactTlvWriteObject(tag, v, n, out, sizeof out) == step);
    pos += step;
  }
  return 0;
}
