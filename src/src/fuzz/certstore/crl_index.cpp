// Reads a CRL index record from arbitrary bytes; what reads is written again as
// DER, and that encoding must read back to the same encoding.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "src/src/certstore/crl_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::vector<char> input(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  CrlIndex index;
  if (index.readFromVector(input, 0) <= 0)
    return 0;
  std::vector<char> first;
  if (index.writeToVector(first) <= 0)
    std::abort();
  CrlIndex again;
  if (again.readFromVector(first, 0) != static_cast<long>(first.size()))
    std::abort();
  std::vector<char> second;
  if (again.writeToVector(second) <= 0 || second != first)
    std::abort();
  int number = 0;
  (void)again.getNextFileNumber(number);
  for (__ListPosition* p = again.items.GetHeadPosition(); p != nullptr;)
    (void)again.items.GetNext(p)->getFileNumber(number);
  return 0;
}
