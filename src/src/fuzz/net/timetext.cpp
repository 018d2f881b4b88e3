// The time text of the download cache's time files over arbitrary bytes: a
// text either names no time (0) or a time whose own text reads back as the
// same time. Run in UTC, so that no daylight-saving change makes a local
// time ambiguous.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "src/src/net/netthr.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text)
{
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool utc = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return true;
  }();
  (void)utc;
  if (size > 4096)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const time_t t = string2time_t(text.c_str());
  if (t == 0)
    return 0;
  const std::string written = time_t2string(t);
  if (written.empty())
    fail("a time that cannot be written", text);
  if (string2time_t(written.c_str()) != t)
    fail("a written time that reads back differently", written);
  if (time_t2string(string2time_t(written.c_str())) != written)
    fail("a time text that does not write back unchanged", written);
  return 0;
}
