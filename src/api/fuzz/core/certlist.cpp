// The certificate list reader over hostile bytes (DER and DUD blocks mixed),
// then the key-usage, extended-key-usage and subject-alternative-name
// accessors on every certificate read. Whatever the input, a list comes out
// whole or not at all, and every accessor answers a code without a fault.
#include <cstdint>
#include <cstring>

#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  CertificateList* list = reinterpret_cast<CertificateList*>(1);
  const int r = mrvAllocateCertsFromMemAPI(data, static_cast<long>(size), 1, &list);
  if (r != 0) {
    FUZZ_CHECK(list == nullptr);
    FUZZ_CHECK(r == 73 || r == 100);
    return 0;
  }
  FUZZ_CHECK(list != nullptr);
  long count = 0;
  FUZZ_CHECK(mrvNofCertsOnListAPI(list, &count) == 0 && count > 0);
  for (long i = 0; i < count; ++i) {
    SignedCertificate* cert = nullptr;
    FUZZ_CHECK(mrvGetCopyOfCertFromListAPI(list, i, &cert) == 0 && cert != nullptr);
    unsigned long bits = 0;
    const int ku = mrvCertGetKeyUsageAPI(cert, &bits);
    FUZZ_CHECK(ku == 0 || ku == 73);
    FUZZ_CHECK(bits < 512);
    unsigned long ekuCount = 0;
    FUZZ_CHECK(mrvCertGetExtKeyUsageCountAPI(cert, &ekuCount) == 0);
    for (unsigned long k = 0; k < ekuCount && k < 64; ++k) {
      long len = 0;
      FUZZ_CHECK(mrvCertGetExtKeyUsageAPI(cert, static_cast<long>(k), nullptr, &len) == 0 && len < 0);
      char buf[512];
      long have = sizeof buf;
      const int e = mrvCertGetExtKeyUsageAPI(cert, static_cast<long>(k), buf, &have);
      FUZZ_CHECK((e == 0 && have == -len && std::strlen(buf) + 1 == static_cast<size_t>(have)) ||
                 (e == 120 && have == len));
    }
    long sanCount = 0;
    const int sc = mrvCertGetSubjectAltNameCountAPI(cert, &sanCount);
    FUZZ_CHECK(sc == 0 || sc == 73);
    for (long k = 0; k < sanCount && k < 64; ++k) {
      GeneralNameTypes type{};
      char* text = nullptr;
      const int s = mrvCertGetSubjectAltNameAPI(cert, static_cast<int>(k), &type, &text);
      FUZZ_CHECK(s == 0 || s == 73 || s == 100);
      if (s == 0) {
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK((type >= 1 && type <= 9) || type == 11);
        delete[] text;
      } else {
        FUZZ_CHECK(text == nullptr);
      }
    }
    void* id = nullptr;
    long idLen = 0;
    FUZZ_CHECK(mrvGetSubjKeyIdAPI(cert, &id, &idLen) == 0 && idLen == 20);
    FUZZ_CHECK(mrvDeleteBufferAPI(id, idLen) == 0);
    FUZZ_CHECK(mrvDeleteObjectAPI(cert) == 0);
  }
  FUZZ_CHECK(mrvDeleteObjectAPI(list) == 0);
  return 0;
}
