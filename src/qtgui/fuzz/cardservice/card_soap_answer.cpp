// The card service's answers as its client reads them: the first byte picks
// the operation (checkAdminPinAvailable or getAdminPin), the rest is the HTTP
// reply the receive step parses from memory. A fault's detail then goes
// through the reading of the service's refusal and its user text. Nothing
// may crash, hang or read past the input.
#include <cstddef>
#include <cstdint>

#include "cardservice/CardServiceManager.h"
#include "CardServiceH.h"
#include "soap_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  struct soap s;
  soap_init(&s);
  {
    CardService::CardEndpointSoapBindingProxy proxy(&s);
    fuzzanswer::Input in{data + 1, size - 1, 0};
    fuzzanswer::attach(&s, in);
    int rc;
    if (data[0] & 1) {
      CardService::_ns1__getAdminPinResponse r;
      rc = proxy.recv_getAdminPin(&r);
      if (rc == SOAP_OK && r.adminPinResponse != nullptr)
        (void)QString::fromUtf8(r.adminPinResponse->adminPin.c_str());
    } else {
      CardService::_ns1__checkAdminPinAvailableResponse r;
      rc = proxy.recv_checkAdminPinAvailable(&r);
      if (rc == SOAP_OK && r.adminPinAvailableResponse != nullptr)
        (void)r.adminPinAvailableResponse->available;
    }
    serviceclient::RezedeFault fault;
    if (serviceclient::parseRezedeFault(serviceclient::faultDetailText(&s), fault) && !fault.errors.empty()) {
      std::string code = fault.errors.front().code;
      CardService::ns1__error e;
      e.code = fault.errors.front().hasCode ? &code : nullptr;
      (void)getStringfromCode(&e);
    }
    (void)serviceclient::faultString(&s);
    soap_destroy(&s);
    soap_end(&s);
  }
  soap_done(&s);
  return 0;
}
