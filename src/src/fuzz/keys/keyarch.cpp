// The key-archive reply readers over arbitrary replies. The first byte picks
// the reader (key, key with certificate, certificates, serial numbers); the
// rest is the reply. Every reader answers 0, 27 or 28, and a reader that
// answers anything but 0 leaves the caller's list as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

#include "src/src/keys/keyarchive.h"
#include "rsaprkey.h"
#include "signcert.h"

namespace {

[[noreturn]] void fail(const char* what)
{
  std::fprintf(stderr, "keyarch: %s\n", what);
  std::abort();
}

void checkCode(CommonError rc)
{
  const int c = static_cast<int>(rc);
  if (c != 0 && c != 27 && c != 28)
    fail("unexpected result code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const char* reply = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  switch (data[0] % 4) {
  case 0:
  case 1: {
    RSAPrivateKey key;
    SignedCertificate cert;
    checkCode(parseArchivedKeyReply(reply, length, data[0] % 4 == 1, key, &cert));
    break;
  }
  case 2: {
    ASNsequenceList<SignedCertificate> certs;
    const CommonError rc = parseArchivedKeyCertsReply(reply, length, certs);
    checkCode(rc);
    if ((static_cast<int>(rc) == 0) != (certs.GetCount() > 0))
      fail("certificates without success or success without certificates");
    break;
  }
  default: {
    std::list<std::string> ids;
    const CommonError rc = parseArchivedKeyCertIdsReply(reply, length, ids);
    checkCode(rc);
    if ((static_cast<int>(rc) == 0) != !ids.empty())
      fail("serial numbers without success or success without serial numbers");
    break;
  }
  }
  return 0;
}
