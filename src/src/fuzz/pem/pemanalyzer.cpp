// The RFC 1421 analyser over arbitrary text: format detection (init, then
// isDudMsg) and a full analysis (init, then start_analize) on the same bytes.
// Whatever the analysis records must lie inside the input; nothing may crash
// or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MemFile.h"
#include "src/src/pem/pemanalyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  {
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0);
    PEManalyzer a;
    if (a.init(&in) == 0)
      (void)a.isDudMsg();
  }
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0);
  PEManalyzer a;
  if (a.init(&in) != 0)
    return 0;
  PEMinfo info;
  if (a.start_analize(&info) == 0) {
    const int64_t n = static_cast<int64_t>(size);
    if (info.bodyStart < 0 || info.bodyStart > n || info.bodyLength < 0 || info.bodyStart + info.bodyLength > n)
      std::abort();
    if (info.procType != 77 && info.procType != 69 && info.procType != 83)
      std::abort();
  }
  return 0;
}
