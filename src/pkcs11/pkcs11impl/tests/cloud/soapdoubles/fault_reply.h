// Reads a SOAP fault reply (an envelope as text) into a gSOAP context with the
// cloud clients' namespace table, as the clients' calls leave it: the fault
// record in the context and the runtime's error as the call's result.
#pragma once

#include <stdsoap2.h>

#include <sstream>
#include <string>

#include "soap/replycapture.h"
#include "src/src/net/soapcryptctx.h"

namespace faultreply {

inline const Namespace* cloudNamespaces()
{
  static const Namespace table[] = {
      {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
      {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
      {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
      {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
      {"ns1", "http://seal.cloud.invalid/signService", nullptr, nullptr},
      {"ns2", "http://sign.cloud.invalid/signEndpoint", nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr}};
  return table;
}

// The context owns what it read; free it with soap_destroy, soap_end and
// soap_free. Returns the runtime's error after reading the fault. The
// context keeps the reply, as the remote-seal client's does.
inline int read(struct soap* s, const std::string& reply)
{
  connector::replycapture::attach(s);
  soap_set_namespaces(s, cloudNamespaces());
  soap_imode(s, SoapCryptCtx::answerInputMode() | SOAP_ENC_PLAIN);
  std::istringstream in(reply);
  s->is = &in;
  if (soap_begin_recv(s) == SOAP_OK && soap_envelope_begin_in(s) == SOAP_OK && soap_recv_header(s) == SOAP_OK &&
      soap_body_begin_in(s) == SOAP_OK)
    soap_recv_fault(s, 1);
  s->is = nullptr;
  return s->error;
}

}  // namespace faultreply
