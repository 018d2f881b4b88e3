// The explanation of a refused time-stamp request over arbitrary bytes: the
// input is read as a time-stamp response, and whatever reads is explained
// into a report. The report stays bounded by what the input holds (each
// server text is cut, one failure line at most) and well-formed enough to
// close every element it opens.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/api/core/mrvctx.h"
#include "src/src/net/tsclient.h"
#include "tsp.h"

namespace {

[[noreturn]] void fail(const char* what)
{
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 65536)
    return 0;
  TimeStampResponse response;
  if (response.readFromBuff(reinterpret_cast<const char*>(data), static_cast<long>(size), 0) <= 0)
    return 0;
  static MRVctx* ctx = new MRVctx();
  ctx->reportMem.free_mem();
  reportTimeStampError(ctx, &response);
  const std::string report(reinterpret_cast<const char*>(ctx->reportMem.pBuf),
                           static_cast<size_t>(ctx->reportMem.len));
  // An escaped byte takes at most a character reference; every line carries
  // a fixed wrapping.
  if (report.size() > 16 * size + 4096)
    fail("a report out of proportion to the answer");
  const size_t opened = report.find("<PowodOdrzucenia>");
  if (opened != std::string::npos && report.find("</PowodOdrzucenia>", opened) == std::string::npos)
    fail("the reason level is not closed");
  return 0;
}
