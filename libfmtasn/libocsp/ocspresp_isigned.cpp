// The OCSP basic response's face of ISigned in the module's build.
#include "ocspresp.h"

#if defined(SUITE_MODULE_BUILD)

const ASNobject* BasicOCSPResponse::getObjectToBeSigned() const { return &tbsResponseData; }

ASNbitstr* BasicOCSPResponse::getSignatureField() const { return const_cast<ASNbitstr*>(&signature); }

std::list<AlgorithmIdentifier*> BasicOCSPResponse::getAlgorithmIdentifierFields() const
{
    return {const_cast<AlgorithmIdentifier*>(&signatureAlgorithm)};
}

#endif
