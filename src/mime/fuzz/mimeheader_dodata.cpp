// MIMEHeader::doData over hostile header text, read whole and in pieces
// whose lengths the input chooses (its first byte): both readings give the
// same result, the same fields and stop at the same byte.
#include <cstdint>
#include <cstring>
#include <list>
#include <string>

#include "MemFile.h"
#include "src/mime/mimeheader.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// Runs the same text through three readings: whole, in chunks of 1 to 17 bytes, and once more on
// the first header after clean(). The whole reading sets the result code and byte count that the
// other two must match. Field equality is checked between the whole and the split header, and has
// to come before clean() empties the first.
struct Reading {
  int rc = 0;
  long consumed = 0;
};

bool sameFields(const mime::MIMEHeader& a, const mime::MIMEHeader& b)
{
  // The lengths of the three character arrays are compared first, so each memcmp reads a count
  // that holds for both sides.
  return a.versionMajor == b.versionMajor && a.versionMinor == b.versionMinor && a.mediaType == b.mediaType &&
         a.subtype == b.subtype && a.smimeType == b.smimeType && a.signatureProtocol == b.signatureProtocol &&
         a.micalgs == b.micalgs && a.boundaryLength == b.boundaryLength &&
         std::memcmp(a.boundary, b.boundary, static_cast<std::size_t>(a.boundaryLength)) == 0 &&
         a.nameLength == b.nameLength && std::memcmp(a.name, b.name, static_cast<std::size_t>(a.nameLength)) == 0 &&
         a.transferEncoding == b.transferEncoding && a.disposition == b.disposition &&
         a.filenameLength == b.filenameLength &&
         std::memcmp(a.filename, b.filename, static_cast<std::size_t>(a.filenameLength)) == 0 &&
         a.bytesRead == b.bytesRead;
}

void checkHeader(const mime::MIMEHeader& h)
{
  FUZZ_CHECK(h.boundaryLength >= 0 && h.boundaryLength <= mime::MIMEHeader::kMaxBoundary);
  FUZZ_CHECK(h.nameLength >= 0 && h.nameLength <= mime::MIMEHeader::kMaxName);
  FUZZ_CHECK(h.filenameLength >= 0 && h.filenameLength <= mime::MIMEHeader::kMaxName);
  FUZZ_CHECK(h.lineLength >= 0 && h.lineLength <= mime::MIMEHeader::kMaxLine);
  FUZZ_CHECK(h.bytesRead >= 0 && h.bytesRead <= mime::MIMEHeader::kMaxBlock);
  // The micalg table has 12 rows, and the reader empties the list before it adds a row at most
  // once.
  FUZZ_CHECK(h.micalgs.size() <= 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  // A first byte of 40 gives 40 % 17 + 1 = 7.
  const std::size_t piece = data[0] % 17 + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t n = size - 1;

  mime::MIMEHeader whole;
  MemFile all(const_cast<char*>(text), static_cast<long>(n), 0);
  Reading w;
  w.rc = whole.doData(all);
  w.consumed = static_cast<long>(all.get_pos());
  checkHeader(whole);
  FUZZ_CHECK(w.rc == mime::MIME_OK || w.rc == mime::MIME_NEED_MORE || (w.rc >= 102 && w.rc <= 106));
  FUZZ_CHECK(w.rc != mime::MIME_NEED_MORE || w.consumed == static_cast<long>(n));

  mime::MIMEHeader split;
  Reading s;
  // Empty text never enters the loop, so the start value must be what a reader returns when it
  // gets no input.
  s.rc = mime::MIME_NEED_MORE;
  for (std::size_t at = 0; at < n && s.rc == mime::MIME_NEED_MORE; at += piece) {
    // The last chunk takes the rest: 10 bytes in pieces of 4 are read as 4, 4 and 2.
    const std::size_t len = at + piece <= n ? piece : n - at;
    MemFile chunk(const_cast<char*>(text + at), static_cast<long>(len), 0);
    s.rc = split.doData(chunk);
    // Positions start again at 0 in each chunk, so their sum is the position in the whole text.
    s.consumed += static_cast<long>(chunk.get_pos());
  }
  checkHeader(split);
  FUZZ_CHECK(s.rc == w.rc);
  FUZZ_CHECK(s.consumed == w.consumed);
  FUZZ_CHECK(sameFields(whole, split));

  // A cleaned header reads the same text as a fresh one.
  whole.clean();
  MemFile again(const_cast<char*>(text), static_cast<long>(n), 0);
  FUZZ_CHECK(whole.doData(again) == w.rc);
  FUZZ_CHECK(static_cast<long>(again.get_pos()) == w.consumed);
  return 0;
}
