// Format detection and the S/MIME reader over hostile text. IsSmimeMsg
// must leave the file at its start and give a kind only with true. The
// reader (a context without keys, so that enveloped messages stop at the
// key check) reads the input once whole and once in pieces whose lengths
// the first octet chooses; both readings must end with the same result and
// write the same output.
#include <algorithm>
#include <cstdint>
#include <string>

#include "MemFile.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/mime/smimemessagereader.h"
#include "tools/fuzz/roundtrip.h"

namespace {

struct Result {
  int rc = 0;
  std::string out;
};

Result readAll(const uint8_t* data, size_t size, unsigned step)
{
  MRVctx ctx;
  SMIMEctx s(false, &ctx.report);
  s.mrvCtx = &ctx;
  s.streamMode = true;
  MemFile out;
  s.reprocessOutput = &out;
  SMimeMessageReader r(false, &ctx.report);
  r.owner = &s;
  Result res;
  res.rc = r.startAnalyzeMsg();
  uint32_t draw = step;
  for (size_t at = 0; res.rc <= 10 && at < size;) {
    size_t n = size - at;
    if (step != 0) {
      draw = draw * 1103515245u + 12345u;
      n = std::min<size_t>(n, (draw >> 16) % step + 1);
    }
    MemFile in(const_cast<uint8_t*>(data + at), static_cast<long>(n), 0, 0);
    res.rc = r.stepAnalyzeMsg(in);
    at += n;
  }
  if (res.rc <= 10)
    res.rc = r.finishAnalyzeMsg();
  if (out.len > 0)
    res.out.assign(reinterpret_cast<const char*>(out.pBuf), static_cast<size_t>(out.len));
  return res;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > 65536)
    return 0;
  const unsigned step = data[0] % 64 + 1;
  ++data;
  --size;
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  int kind = -1;
  const bool smime = SMimeMessageReader::IsSmimeMsg(in, &kind);
  FUZZ_CHECK(in.get_pos() == 0);
  FUZZ_CHECK(smime ? kind >= 0 && kind <= 2 : kind == -1);

  const Result whole = readAll(data, size, 0);
  const Result pieces = readAll(data, size, step);
  FUZZ_CHECK(whole.rc == pieces.rc);
  if (whole.rc <= 10)
    FUZZ_CHECK(whole.out == pieces.out);
  return 0;
}
