// DecodeQuotedPrintable over hostile bodies, decoded whole and in pieces
// whose lengths the input chooses (its first byte): the same result, and on
// success the same bytes. Decoding never writes more than the input held
// plus one CR LF a line.
#include <cstdint>
#include <cstring>
#include <string>

#include "MemFile.h"
#include "src/mime/quotedprintable.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  const std::size_t piece = data[0] % 31 + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t n = size - 1;

  mime::DecodeQuotedPrintable whole;
  MemFile all(const_cast<char*>(text), static_cast<long>(n), 0);
  MemFile wholeOut;
  const int rw = whole.doData(all, true, wholeOut);
  FUZZ_CHECK(rw == mime::MIME_OK || rw == mime::MIME_ERR_ENCODING);
  FUZZ_CHECK(static_cast<std::size_t>(wholeOut.len) <= n + 2);

  mime::DecodeQuotedPrintable split;
  MemFile splitOut;
  int rs = mime::MIME_NEED_MORE;
  std::size_t at = 0;
  do {
    const std::size_t len = at + piece <= n ? piece : n - at;
    const bool last = at + len >= n;
    MemFile chunk(const_cast<char*>(text + at), static_cast<long>(len), 0);
    rs = split.doData(chunk, last, splitOut);
    FUZZ_CHECK(last || rs != mime::MIME_OK);
    at += len;
  } while (at < n && rs == mime::MIME_NEED_MORE);
  FUZZ_CHECK(rs == rw);
  if (rw == mime::MIME_OK) {
    FUZZ_CHECK(splitOut.len == wholeOut.len);
    FUZZ_CHECK(wholeOut.len == 0 || std::memcmp(splitOut.pBuf, wholeOut.pBuf, static_cast<std::size_t>(wholeOut.len)) == 0);
  }
  return 0;
}
