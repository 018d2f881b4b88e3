// Fuzz target for the Flate filter: whatever inflates must deflate and inflate
// back to the same bytes, within the output cap.
#include "pdffilter.h"
#include "pdfobject.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string plain;
  try {
    decompress(reinterpret_cast<const char*>(data), size, plain);
  } catch (const PdfFmtException&) {
    return 0;
  }
  if (plain.size() > kPdfMaxInflatedSize) std::abort();
  std::string packed;
  compress(plain, packed);
  std::string back;
  decompress(packed.data(), packed.size(), back);
  if (back != plain) std::abort();
  return 0;
}
