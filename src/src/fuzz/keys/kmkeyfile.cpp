// The key manager's key-information record over arbitrary bytes. A record
// that reads must write back octets that read again into a record writing the
// same octets; reading never claims more octets than it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "src/src/keys/kmkeyfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  KMKeyFile record;
  const long r = record.readFromBuff(reinterpret_cast<const char*>(data), static_cast<long>(size), 0);
  if (r <= 0)
    return 0;
  if (r > static_cast<long>(size))
    std::abort();
  std::vector<char> first;
  if (record.writeToVector(first) <= 0)
    return 0;
  KMKeyFile back;
  if (back.readFromVector(first, 0) <= 0) {
    std::fprintf(stderr, "a written record does not read back\n");
    std::abort();
  }
  std::vector<char> second;
  if (back.writeToVector(second) <= 0 || second != first) {
    std::fprintf(stderr, "a record read back writes other octets\n");
    std::abort();
  }
  return 0;
}
