// Fault replies of the cloud services, read by the runtime into a fault
// record and classified by both clients into a result code and a text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/fault_reply.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 64 * 1024)
    return 0;
  struct soap* s = soap_new();
  if (s == nullptr)
    return 0;
  const int err = faultreply::read(s, std::string(reinterpret_cast<const char*>(data), size));
  std::string signText, sealText;
  const int a = connector::TolvoServiceManager::processFault(s, err, &signText);
  const int b = connector::VardoServiceManager::processFault(s, err, &sealText);
  soap_destroy(s);
  soap_end(s);
  soap_free(s);
  return (a < 0 || b < 0) ? -1 : 0;
}
