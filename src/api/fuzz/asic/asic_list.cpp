// Listing hostile zip archives as ASiC containers over memory: the result is
// 0 or one of the reader's codes, and every listed entry is a data entry
// with a name, an index in the archive and no open stream.
#include <cstdint>
#include <list>

#include "libut/MemFile.h"
#include "src/api/asic/asicapi.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  std::list<ZipEntry> entries;
  const int rc = listAsicDetachedFiles(&in, entries);
  FUZZ_CHECK(rc == 0 || rc == 59 || rc == 89);
  for (const ZipEntry& e : entries) {
    FUZZ_CHECK(!e.name.empty());
    FUZZ_CHECK(e.file == nullptr && !e.signature && e.index >= 0);
    FUZZ_CHECK(e.name != "mimetype" && e.name.find("META-INF") == std::string::npos);
  }
  return 0;
}
