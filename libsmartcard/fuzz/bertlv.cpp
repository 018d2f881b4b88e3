// Fuzz target for the BER-TLV reader: every reader and walker runs over the
// input; whatever reads as an object must stay within the input and, when it is
// in shortest form, write back to the same bytes.
#include "bertlv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok)
{
  if (!ok) std::abort();
}

void walk(const unsigned char* data, size_t size)
{
  unsigned int tag = 0;
  size_t h = 0, c = 0, e = 0;
  const size_t total = asnBerTlvGetObjectInfo(data, size, &tag, &h, &c, &e);
  if (total != 0) {
    check(total <= size && h + c + e == total);
    const unsigned char* contents = nullptr;
    size_t n = 0;
    check(asnBerTlvReadObject(data, size, nullptr, &contents, &n) == total);
    check(contents == data + h && n == c);
    if (e == 0) {
      // Re-encoding the header must be no longer than what was read.
      const size_t hw = asnBerTlvWriteHeader(tag, c, nullptr, 0);
      check(hw != 0 && hw <= h);
      std::vector<unsigned char> again(hw + c);
      check(asnBerTlvWriteObject(tag, contents, c, again.data(), again.size()) == again.size());
      if (hw == h) check(std::memcmp(again.data(), data, total) == 0);
    }
  }
  unsigned char out[256];
  size_t cap = sizeof out;
  const size_t r = asnBerTlvReadObjectContents(data, size, nullptr, out, &cap);
  check(r == 0 || r == 1 || r <= size);
  size_t measured = 0;
  const size_t r2 = asnBerTlvReadObjectContents(data, size, nullptr, nullptr, &measured);
  check((r == 0) == (r2 == 0));
  if (r2 != 0) check(measured == cap);
  for (unsigned int depth : {0u, 1u, 2u, 100u}) {
    const unsigned int wanted = size > 0 ? data[0] : 0x83;
    const unsigned char* p = asnBerTlvFindObject(data, size, wanted, &h, &c, &e, depth);
    if (p) check(p >= data && static_cast<size_t>(p - data) + h + c + e <= size);
    p = asnBerTlvFindObject(data, size, 0x5F2D, &h, &c, &e, depth);
    if (p) check(p >= data && static_cast<size_t>(p - data) + h + c + e <= size);
  }
  const unsigned char* p = nullptr;
  size_t n = 0;
  unsigned int unused = 0;
  if (asnBerTlvReadInteger(data, size, &tag, &p, &n) > 1) check(p >= data && p + n <= data + size);
  if (asnBerTlvReadBitString(data, size, &tag, &p, &n, &unused) > 1) check(p >= data && p + n <= data + size && unused <= 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // An exact copy, so that any read past the end is caught.
  std::vector<unsigned char> copy(data, data + size);
  walk(copy.data(), copy.size());
  return 0;
}
