// The faults of the remote-signing account's services as both clients read
// them: the first byte picks the context's error, whether the fault has a
// fault string and whether the detail reaches the client through the
// runtime's own reading of an HTTP fault reply or as the literal text the
// runtime would keep; the rest is the detail's XML. The literal search
// (parseErrors) finds only pairs that lie inside the input, and both
// classifications end in one of their return codes without a crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ActivatorManager.h"
#include "KeyIdManager.h"
#include "ActivationServiceH.h"
#include "KeysServiceH.h"
#include "soap_answer.h"
#include "tools/fuzz/fuzz_check.h"


namespace {

const int kErrors[] = {SOAP_OK, SOAP_SVR_FAULT, SOAP_SSL_ERROR, SOAP_TCP_ERROR};

ActivatorManager& activator()
{
  static ActivatorManager m(nullptr, "https://fuzz.invalid/web-service/activation", CtxProxyParam{});
  return m;
}
KeyIdManager& keys()
{
  static KeyIdManager m(nullptr, "https://fuzz.invalid/web-service/keys", CtxProxyParam{});
  return m;
}

void classify(struct soap* s)
{
  const int error = s->error;
  std::string text;
  const int a = activator().processFault(s, &text);
  FUZZ_CHECK(a == 0 || a == 1 || a == 2 || (a >= 30 && a <= 50));
  FUZZ_CHECK(a != 0 || (s->fault == nullptr && error == SOAP_OK));
  s->error = error;
  text.clear();
  const int k = keys().processFault(s, &text);
  FUZZ_CHECK(k == 1 || k == 2);
}

// The detail as the runtime keeps it: literal text in the fault's detail.
void direct(const std::string& detail, int error, bool faultString)
{
  struct soap s;
  soap_init(&s);
  s.error = error;
  s.fault = soap_new_SOAP_ENV__Fault(&s);
  if (faultString)
    s.fault->faultstring = soap_strdup(&s, "fault string");
  s.fault->detail = soap_new_SOAP_ENV__Detail(&s);
  s.fault->detail->__any = soap_strdup(&s, detail.c_str());
  classify(&s);
  soap_destroy(&s);
  soap_end(&s);
  soap_done(&s);
}

// The detail inside a fault reply that the keys proxy receives.
void throughRuntime(const std::string& detail, bool faultString)
{
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:ns1=\"http://tolvo.dalvon.invalid/web-service/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
      "<faultcode>SOAP-ENV:Server</faultcode>" +
      std::string(faultString ? "<faultstring>refused</faultstring>" : "") + "<detail>" + detail +
      "</detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  const std::string reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\n"
                            "Content-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
  struct soap s;
  soap_init(&s);
  {
    KeysService::KeyEndpointSoapBindingProxy proxy(&s);
    fuzzanswer::Input in{reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), 0};
    fuzzanswer::attach(&s, in);
    KeysService::_tolvo__getCertificateByKeyIdResponse r;
    if (proxy.recv_getCertificateByKeyId(&r) != SOAP_OK) {
      s.user = nullptr;
      classify(&s);
    }
    proxy.destroy();
  }
  soap_done(&s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 20))
    return 0;
  const std::string detail(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const ErrorInfo& e : parseErrors(detail)) {
    FUZZ_CHECK(detail.find("<code>" + e.code + "</code>") != std::string::npos);
    FUZZ_CHECK(detail.find("<message>" + e.message + "</message>") != std::string::npos);
  }
  const bool faultString = (data[0] & 4) != 0;
  if (data[0] & 8)
    throughRuntime(detail, faultString);
  else
    direct(detail.substr(0, detail.find('\0')), kErrors[data[0] & 3], faultString);
  return 0;
}
