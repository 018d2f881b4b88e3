// The string form of distinguished names over hostile text: parsing answers a
// code without a fault and always hands out a name to release; a name that
// parsed prints, and its printed form parses back to a name that prints the
// same way.
#include <cstdint>
#include <string>

#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// Parses `text`; the printed form of the name in `printed` when it parsed.
int parseAndPrint(const std::string& text, std::string& printed)
{
  DistinguishedName* dn = nullptr;
  const int rc = mrvXmlStringToDnAPI(text.c_str(), &dn);
  FUZZ_CHECK(dn != nullptr);
  if (rc == 0) {
    void* out = nullptr;
    long len = -1;
    FUZZ_CHECK(mrvDnToXmlStringAPI(dn, &out, &len) == 0 && out != nullptr && len >= 0);
    printed.assign(static_cast<const char*>(out), static_cast<size_t>(len));
    FUZZ_CHECK(mrvDeleteBufferAPI(out, len + 1) == 0);
  }
  FUZZ_CHECK(mrvDeleteObjectAPI(dn) == 0);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096)
    return 0;
  // The interface takes a zero-terminated text: it ends at the first zero.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string first;
  const int rc = parseAndPrint(text.c_str(), first);
  FUZZ_CHECK(rc == 0 || rc == 20 || rc == 73 || rc == 100 || rc == 141 || rc == 161);
  if (rc != 0)
    return 0;
  std::string second;
  FUZZ_CHECK(parseAndPrint(first, second) == 0);
  FUZZ_CHECK(first == second);
  return 0;
}
