// The address list of encrypted messages over arbitrary bytes, walked as the
// recipient lookup walks it: a first byte other than NUL makes the text form
// (cut at commas), otherwise the binary entries are read one after another
// within the input and their names and certificates decoded. Every entry
// either reads with a size inside the input or is refused; a refused entry
// steps forward by its declared size or ends the walk, so the walk ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/src/keys/recipients.h"

namespace {

[[noreturn]] void fail(const char* what, size_t at)
{
  std::fprintf(stderr, "%s at %zu\n", what, at);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const char* list = reinterpret_cast<const char*>(data);
  if (list[0] != '\0') {
    const std::string text(list, strnlen(list, size));
    std::vector<std::string> items;
    std::vector<bool> tooLong;
    adrlist::splitTextList(text.c_str(), items, tooLong);
    if (items.size() != tooLong.size())
      fail("item marks", 0);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].empty() || tooLong[i] != (items[i].size() > adrlist::kTextItemMax))
        fail("text item", i);
    return 0;
  }
  size_t pos = 0;
  size_t steps = 0;
  while (size - pos >= 2 && list[pos + 1] != '\0') {
    if (++steps > size)
      fail("walk does not end", pos);
    adrlist::Entry e;
    size_t consumed = 0;
    const int rc = adrlist::readEntry(list + pos, size - pos, e, consumed);
    if (consumed > size - pos)
      fail("entry past the input", pos);
    if (rc == adrlist::ENTRY_OK) {
      if (consumed < 2)
        fail("empty entry read", pos);
      DistinguishedName subject, issuer;
      SignedCertificate cert;
      const int d = e.type == 4 ? adrlist::decodeCertificate(e, cert) : adrlist::decodeNames(e, subject, issuer);
      if (d != 0 && d != 20 && d != 100)
        fail("decode result", pos);
    } else if (rc != adrlist::ENTRY_BAD) {
      fail("read result", pos);
    }
    if (consumed == 0)
      break;
    pos += consumed;
  }
  return 0;
}
