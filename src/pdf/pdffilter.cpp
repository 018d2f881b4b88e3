/*
 * Turns byte strings into zlib streams and back, deflating in a single call and inflating chunk by
 * chunk under a size cap. Both directions build their result in a local string and swap it into
 * out as the last step, so a throw leaves out as it was.
 */
#include "pdffilter.h"

#include "pdfobject.h"

#include <zlib.h>

#include <climits>

void compress(const char* data, unsigned long len, std::string& out)
{
  // zlib counts input in uInt, so a longer length would be cut by the cast below.
  if (len > UINT_MAX) throw PdfFmtException("Cannot deflate stream");
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw PdfFmtException("Cannot deflate stream");
  // One call into a buffer that deflateBound says is always large enough.
  std::string buf(deflateBound(&z, len), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(len);
  z.next_out = reinterpret_cast<Bytef*>(&buf[0]);
  z.avail_out = static_cast<uInt>(buf.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t produced = buf.size() - z.avail_out;
  // Runs before rc is tested so that the throw does not leak zlib's state.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw PdfFmtException("Cannot deflate stream");
  buf.resize(produced);
  out.swap(buf);
}

void compress(const std::string& in, std::string& out)
{
  compress(in.data(), in.size(), out);
}

void decompress(const char* data, unsigned long len, std::string& out)
{
  if (len == 0 || len > UINT_MAX) throw PdfFmtException("Cannot inflate stream");
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw PdfFmtException("Cannot inflate stream");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(len);
  std::string result;
  char chunk[65536];
  int rc = Z_OK;
  // Streamed in chunks: memory follows the real output, never a multiple of
  // the input, and the cap is checked before anything beyond it is kept.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - z.avail_out;
    // When truncated input ends just as a chunk fills up, one more pass follows: inflate makes no
    // progress and gives Z_BUF_ERROR, which becomes Z_OK here, and with produced at 0 the last
    // test in the loop ends it.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) rc = Z_OK;  // input ended early
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    if (result.size() + produced > kPdfMaxInflatedSize) {
      rc = Z_MEM_ERROR;
      break;
    }
    result.append(chunk, produced);
    if (rc == Z_OK && z.avail_in == 0 && produced < sizeof chunk) break;
  }
  inflateEnd(&z);
  if (rc != Z_OK && rc != Z_STREAM_END) {
    if (rc == Z_MEM_ERROR) throw PdfFmtException("Inflated stream too large");
    throw PdfFmtException("Cannot inflate stream");
  }
  out.swap(result);
}
