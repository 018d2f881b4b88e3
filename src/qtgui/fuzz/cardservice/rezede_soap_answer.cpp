// The recertification and certificate services' answers as their client
// reads them: the first byte picks one of the eleven operations, the rest is
// the HTTP reply the receive step parses from memory; every optional element
// the client reads is looked at the way it reads it, and a fault's detail
// goes through both readings of a refusal. Nothing may crash, hang or read
// past the input.
#include <cstddef>
#include <cstdint>

#include "CertificateServiceH.h"
#include "RezedeServiceH.h"
#include "rezedeification/RezedeificationServiceConnector.h"
#include "soap_answer.h"

namespace {

const std::string kNone;
std::size_t touch(const std::string* s)
{
  return s != nullptr ? s->size() : 0;
}

template <typename Proxy, typename Response>
int receive(Proxy& proxy, int (Proxy::*recv)(Response*), Response& r)
{
  return (proxy.*recv)(&r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  using namespace RezedeService;
  struct soap s;
  soap_init(&s);
  {
    RezedeEndpointSoapBindingProxy rezede(&s);
    CertificateService::CertificateEndpointSoapBindingProxy certificate(&s);
    fuzzanswer::Input in{data + 1, size - 1, 0};
    fuzzanswer::attach(&s, in);
    std::size_t seen = 0;
    switch (data[0] % 11) {
      case 0: {
        _ns1__openRezedeSessionNewResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_openRezedeSessionNew, r) == SOAP_OK &&
            r.recerSessionDto != nullptr && r.recerSessionDto->rezedeData != nullptr)
          for (const ns1__sharedFeatureAssignationDto* f : r.recerSessionDto->rezedeData->features)
            if (f != nullptr && f->feature != nullptr)
              seen += touch(f->feature->code);
        break;
      }
      case 1: {
        _ns1__getRezedeificationParametersResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_getRezedeificationParameters, r) == SOAP_OK &&
            r.recertificationParametersResponse != nullptr)
          seen += r.recertificationParametersResponse->morvelanMinVersionLinux.size();
        break;
      }
      case 2: {
        _ns1__getSupportedCardsV2Response r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_getSupportedCardsV2, r) == SOAP_OK &&
            r.supportedCardsV2Response != nullptr)
          seen += r.supportedCardsV2Response->supportedModels.size();
        break;
      }
      case 3: {
        _ns1__getDictionaryResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_getDictionary, r) == SOAP_OK &&
            r.getDictionaryResponse != nullptr)
          for (const ns1__DictionaryEntryDto* e : r.getDictionaryResponse->list)
            if (e != nullptr)
              seen += touch(e->key) + touch(e->value);
        break;
      }
      case 4: {
        _ns1__prepareAgreementResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_prepareAgreement, r) == SOAP_OK &&
            r.preparedAgreeemnt != nullptr && r.preparedAgreeemnt->agreement.__ptr != nullptr)
          seen += static_cast<std::size_t>(r.preparedAgreeemnt->agreement.__size);
        break;
      }
      case 5: {
        _ns1__getTransportCodeResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_getTransportCode, r) == SOAP_OK &&
            r.transportCodeResponse != nullptr)
          seen += r.transportCodeResponse->transportCode.size();
        break;
      }
      case 6: {
        _ns1__getNewCertificateDataResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_getNewCertificateData, r) == SOAP_OK &&
            r.newCertificateDataResponse != nullptr && r.newCertificateDataResponse->dn != nullptr)
          for (const ns1__dnEntry* e : r.newCertificateDataResponse->dn->entry)
            if (e != nullptr && e->key != nullptr)
              seen += static_cast<std::size_t>(RezedeificationServiceConnector::oidToId(*e->key) + 1) + touch(e->value);
        break;
      }
      case 7: {
        _ns1__recertifyResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_recertify, r) == SOAP_OK &&
            r.recertifyResult != nullptr)
          seen += touch(r.recertifyResult->reasonFailure) + touch(r.recertifyResult->newCertificateDud);
        break;
      }
      case 8: {
        _ns1__getRezedeificationContractDataResponse r;
        if (receive(rezede, &RezedeEndpointSoapBindingProxy::recv_getRezedeificationContractData, r) == SOAP_OK &&
            r.recertificationContractDataResponse != nullptr)
          seen += static_cast<std::size_t>(r.recertificationContractDataResponse->periodOfValidity);
        break;
      }
      case 9: {
        CertificateService::_ns1__getNewCertificateResponse r;
        if (certificate.recv_getNewCertificate(&r) == SOAP_OK && r.rezedeCertificateDto != nullptr)
          seen += r.rezedeCertificateDto->certificateDud.size();
        break;
      }
      default: {
        CertificateService::_ns1__getNewCertificateByPublicKeyResponse r;
        if (certificate.recv_getNewCertificateByPublicKey(&r) == SOAP_OK && r.rezedeCertificateDto != nullptr)
          seen += r.rezedeCertificateDto->certificateDud.size();
        break;
      }
    }
    const char* raw = serviceclient::faultDetailText(&s);
    serviceclient::RezedeFault fault;
    if (!serviceclient::parseRezedeFault(raw, fault) && raw != nullptr)
      seen += static_cast<std::size_t>(
          RezedeificationServiceConnector::parseErrors(QByteArray(raw, static_cast<int>(strnlen(raw, 1 << 20))))
              .size());
    (void)seen;
    soap_destroy(&s);
    soap_end(&s);
  }
  soap_done(&s);
  return 0;
}
