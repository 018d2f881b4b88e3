// The certification request's face of ISigned in the module's build.
#include "pkcs10.h"

#if defined(SUITE_MODULE_BUILD)

const ASNobject* CertificationRequest::getObjectToBeSigned() const { return &certificationRequestInfo; }

ASNbitstr* CertificationRequest::getSignatureField() const { return const_cast<ASNbitstr*>(&signature); }

std::list<AlgorithmIdentifier*> CertificationRequest::getAlgorithmIdentifierFields() const
{
    return {const_cast<AlgorithmIdentifier*>(&signatureAlgorithm)};
}

#endif
