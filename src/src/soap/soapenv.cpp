// The process's one SOAP environment: the fault and header serializers that
// the SOAP runtime calls by name, generated from soap_env.h, so that every
// client decodes the service exceptions in fault details. The runtime also
// asks for a default namespace table; a program that brings its own wins.
#include "envC.cpp"

SOAP_NMAC struct Namespace namespaces[] __attribute__((weak)) = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {nullptr, nullptr, nullptr, nullptr}};
