// The fault record a failed call leaves in the gSOAP context, as the
// process's SOAP environment declares it.
#ifndef PKCS11IMPL_SOAP_FAULTRECORD_H
#define PKCS11IMPL_SOAP_FAULTRECORD_H

#include "envH.h"

namespace connector {

// The SOAP 1.1 detail, else the SOAP 1.2 Detail, of the context's fault.
inline const SOAP_ENV__Detail* faultDetailOf(struct soap* s)
{
  if (s == nullptr || s->fault == nullptr)
    return nullptr;
  return s->fault->detail != nullptr ? s->fault->detail : s->fault->SOAP_ENV__Detail;
}

// No detail from the service: none at all, or only the runtime's own text
// about its failure (connect, TLS, parsing), which is not XML.
inline bool detailIsEmpty(const SOAP_ENV__Detail* d)
{
  if (d == nullptr || d->ns1__WSSignException != nullptr || d->fault != nullptr)
    return d == nullptr;
  const char* p = d->__any;
  while (p != nullptr && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
    ++p;
  return p == nullptr || *p != '<';
}

// The fault string of either SOAP version; null when there is none.
inline const char* faultStringOf(struct soap* s)
{
  if (s == nullptr || s->fault == nullptr)
    return nullptr;
  if (s->fault->faultstring != nullptr)
    return s->fault->faultstring;
  if (s->fault->SOAP_ENV__Reason != nullptr)
    return s->fault->SOAP_ENV__Reason->SOAP_ENV__Text;
  return nullptr;
}

}  // namespace connector

#endif
