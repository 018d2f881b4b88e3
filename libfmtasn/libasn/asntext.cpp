// Text forms of ASN.1 values that the utility library declares: the Base64 text
// envelope of an encoded object and the UTF-8 decoding of an octet string.
#include <string>

#include "Dud.h"
#include "File.h"
#include "MemFile.h"
#include "WideString.h"
#include "asnbase.h"
#include "asnocstr.h"

int saveTxtToFile(const char* path, const char* header, const ASNobject* object, const char* footer)
{
  if (path == nullptr || object == nullptr) return -1;
  File out(false);
  if (out.open(path, "wb") != 0) return -1;

  MemFile encoding;
  long written = object->write(&encoding);
  long encodedLength = object->getLength();
  if (written <= 0 || encodedLength <= 0 || written != encodedLength || encodedLength > 0x3FFFFFFF) {
    out.close();
    return 0;
  }
  const size_t headerLength = header ? std::char_traits<char>::length(header) : 0;
  const size_t footerLength = footer ? std::char_traits<char>::length(footer) : 0;
  // Base64 grows 4/3 and adds CR LF per 64 characters: twice the input is ample.
  const size_t capacity = 2 * (static_cast<size_t>(encodedLength) + headerLength + footerLength) + 8;
  MemFile region;
  region.reserve(static_cast<std::int64_t>(capacity));
  if (region.pBuf == nullptr) {
    out.close();
    return 0;
  }
  int textLength = addB64Envelop(reinterpret_cast<char*>(region.pBuf), capacity, header ? header : "",
                                 encoding.pBuf, static_cast<int>(encodedLength), footer ? footer : "");
  if (textLength < 0) {
    out.close();
    return 0;
  }
  short status = out.write(static_cast<std::uint64_t>(textLength), region.pBuf);
  short closed = out.close();
  return status == 0 && closed == 0 ? 1 : -2;
}

std::wstring Utf8ToUnicode(const ASNoctstr& text)
{
  const char* memory = text.getMemory();
  long length = text.getContentsLength();
  if (memory == nullptr || length <= 0) return std::wstring();
  return Utf8ToUnicode(std::string(memory, static_cast<size_t>(length)));
}
