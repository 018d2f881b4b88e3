// The text of one signed attribute over hostile bytes: whatever the value,
// every language gives a code of the CMS set and a text without an exception,
// and the signer's accessor hands it out in a buffer of the text's length plus
// its terminating zero.
#include <cstring>
#include <memory>

#include "attribute.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  SignedAttributesPkcs7 attrs;
  Attribute* a = attrs.m_attributes.AddNewTail();
  if (fuzzsupport::readWhole(*a, data, size) <= 0)
    return 0;
  attrs.m_present = true;
  for (int lang = ml::PL; lang <= ml::RU; ++lang) {
    SignedAttributeType type = SIGATTR_XADES_SIGNER_ROLE;
    std::string text;
    try {
      signedAttributeToString(a, type, text, static_cast<ml::Lang>(lang));
    } catch (...) {
      FUZZ_CHECK(false);
    }
    FUZZ_CHECK(type >= SIGATTR_UNKNOWN && type <= SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION);
    FUZZ_CHECK(type != SIGATTR_XADES_SIGNING_TIME && type != SIGATTR_XADES_SIGNING_CERTIFICATE);

    SignedAttributeType again = SIGATTR_XADES_SIGNER_ROLE;
    void* buffer = nullptr;
    long length = 0;
    FUZZ_CHECK(attrs.getAttribute(0, &again, &buffer, &length, static_cast<ml::Lang>(lang)) == 0);
    std::unique_ptr<char[]> owned(static_cast<char*>(buffer));
    FUZZ_CHECK(again == type);
    FUZZ_CHECK(length == static_cast<long>(text.size()) + 1);
    FUZZ_CHECK(std::memcmp(owned.get(), text.data(), text.size()) == 0 && owned[text.size()] == '\0');
  }
  return 0;
}
