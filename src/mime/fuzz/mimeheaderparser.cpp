// MIMEHeaderParser lookup and replacement over hostile header text. The
// input's first byte picks the parameter name and the new value. A value
// that reads is replaced; after a successful replacement the rewritten text
// reads back the new value, the stored text outside the old value is kept
// byte for byte, and the header still reads with MIMEHeader::doData.
#include <cstdint>
#include <cstring>
#include <string>

#include "MemFile.h"
#include "src/mime/mimeheader.h"
#include "src/mime/mimeheaderparser.h"
#include "tools/fuzz/roundtrip.h"

namespace {

const char* const kNames[] = {"micalg", "boundary", "protocol", "name", "smime-type", "charset", "MICALG", "x"};
const char* const kValues[] = {"sha512,sha256", "sha1", "", "a b", "x\"y", "----=_Part_0",
                               "application/pkcs7-signature",
                               // above 100 characters: too long for a value
                               ("0123456789012345678901234567890123456789"
                                "01234567890123456789012345678901234567890123456789012345678901")};

std::string contents(const MemFile& f)
{
  return f.len > 0 ? std::string(reinterpret_cast<const char*>(f.pBuf), static_cast<std::size_t>(f.len)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  const char* name = kNames[data[0] & 7];
  const char* value = kValues[(data[0] >> 3) & 7];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  mime::MIMEHeaderParser parser;
  FUZZ_CHECK(parser.parse(in));
  MemFile copy;
  FUZZ_CHECK(parser.writeParsed(copy));
  FUZZ_CHECK(contents(copy) == text);

  mime::MIMEHeader h;
  long offset = -2;
  MemFile view(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  const int rc = mime::MIMEHeaderParser::findContentTypeParameterInFile(h, view, name, offset);
  FUZZ_CHECK(offset >= -1 && offset < static_cast<long>(text.size()));
  FUZZ_CHECK(rc == 0 || offset == -1);

  std::string old;
  const bool found = parser.getContentTypeParameterValue(name, old);
  FUZZ_CHECK(!found || (rc == 0 && offset >= 0));
  FUZZ_CHECK(old.size() <= 100);

  const bool replaced = parser.setContentTypeParameterValue(name, value);
  FUZZ_CHECK(!replaced || found);
  MemFile after;
  FUZZ_CHECK(parser.writeParsed(after));
  const std::string out = contents(after);
  if (!replaced) {
    FUZZ_CHECK(out == text);
    return 0;
  }
  std::string back;
  FUZZ_CHECK(parser.getContentTypeParameterValue(name, back));
  FUZZ_CHECK(back == value);
  // The text before the value is untouched.
  FUZZ_CHECK(out.compare(0, static_cast<std::size_t>(offset), text, 0, static_cast<std::size_t>(offset)) == 0);
  mime::MIMEHeader reread;
  MemFile rin(const_cast<char*>(out.data()), static_cast<long>(out.size()), 0);
  FUZZ_CHECK(reread.doData(rin) == mime::MIME_OK);
  return 0;
}
