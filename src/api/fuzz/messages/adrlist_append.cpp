// The address-list appenders and the name builder over hostile lists: the
// input is the list itself (its first two bytes choose the buffer size and
// the operation). Whatever the list holds, an appender either succeeds with
// the new entry and 00 00 inside the buffer, or fails and leaves every byte
// of the buffer as it was.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/api/messages/addrlist_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > 4096)
    return 0;
  const unsigned op = data[0] % 4;
  const std::size_t room = (data[1] % 64) + 2;
  std::vector<char> list(data + 2, data + size);
  list.resize(list.size() + room, '\x7F');
  // A guard zone past the size handed over catches writes beyond it.
  const std::size_t usable = list.size();
  list.resize(usable + 32, '\x3C');
  const std::vector<char> before = list;
  const int n = static_cast<int>(usable);

  int rc = 0;
  switch (op) {
  case 0: rc = mrvAddSubjectToAdrListAPI(list.data(), n, "CN=Fuzz,O=Test"); break;
  case 1: rc = mrvAddIssuerSubjectToAdrListAPI(list.data(), n, "CN=CA", "CN=Fuzz"); break;
  case 2: rc = mrvBuildDnAdrListAPI(list.data(), n, 'n', "Fuzz"); break;
  default: rc = mrvBuildDnAdrListAPI(list.data(), n, 1, nullptr); break;
  }
  FUZZ_CHECK(rc == 0 || rc == 20);
  FUZZ_CHECK(std::memcmp(list.data() + usable, before.data() + usable, 32) == 0);
  if (rc != 0)
    FUZZ_CHECK(list == before);
  return 0;
}
