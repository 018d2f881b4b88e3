// Marker search, envelope removal, header lines and name-value splitting over
// input text held in a buffer of exactly its length, so a read past it shows.
// Layout: flags, separator, begin-marker length and text, end-marker length
// and text, then the envelope text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/pkcs11/pkcs11impl/front/textenvelope.h"

namespace {

std::string takeString(const uint8_t*& data, size_t& size)
{
  if (size == 0) return std::string();
  size_t n = data[0];
  ++data;
  --size;
  if (n > size) n = size;
  std::string s(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  // Markers are C strings: stop at an embedded zero.
  return s.substr(0, s.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2) return 0;
  const int flags = data[0] & (TXT_ENVELOPE_LOOSE | TXT_ENVELOPE_LENIENT_HEADERS);
  const int separator = data[1];
  data += 2;
  size -= 2;
  const std::string begin = takeString(data, size);
  const std::string end = takeString(data, size);
  std::vector<uchar> text(data, data + size);
  const uchar* p = text.empty() ? nullptr : text.data();

  int e = 0, s = 0;
  findmarker(p, text.size(), begin.c_str(), flags, &e);
  findmarker(p, text.size(), end.c_str(), flags, &e);
  {
    MemFile out;
    removeBase64Envelope(p, text.size(), &out, begin.c_str(), end.c_str(), flags, &s, &e);
  }
  {
    NameAndValueList list;
    MemFile out;
    removeBase64EnvelopeWithHeaders(p, text.size(), list, &out, begin.c_str(), end.c_str(), flags, &s, &e, separator);
  }
  for (bool strict : {true, false}) {
    NameAndValueList list;
    const ulong off = decodeHeaders(p, text.size(), list, separator, strict);
    if (off > text.size()) __builtin_trap();
  }
  std::string name, value;
  splitNameAndValue(p, text.size(), name, value, separator);
  return 0;
}
