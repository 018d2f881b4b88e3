// Fuzz target for document reading: the input is a whole file; it is opened
// and every object of every section is resolved. Any failure must be one of
// the PDF exceptions.
#include "MemFile.h"
#include "pdfdocument.h"
#include "pdfsecurity.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  MemFile in(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0);
  PdfDocument doc;
  try {
    doc.read(&in);
  } catch (const PdfFmtException&) {
    return 0;
  } catch (const PdfIoException&) {
    return 0;
  }
  for (CrossRefDictionary& s : doc.crossRefDicts) {
    for (auto& e : s.entries) {
      try {
        auto o = doc.resolve(doc.getObject(e.first));
        auto d = std::dynamic_pointer_cast<PdfDictionary>(o);
        if (d && d->stream && doc.fileKeyLength != 0) {
          std::string plain;
          decryptStream(&doc, d->stream->data.data(), static_cast<long>(d->stream->data.size()), &plain, e.first,
                        e.second->generation);
        }
      } catch (const PdfFmtException&) {
      } catch (const PdfIoException&) {
      }
    }
  }
  return 0;
}
