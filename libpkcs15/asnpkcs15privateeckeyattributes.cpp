#include "asnpkcs15privateeckeyattributes.h"

ASNPkcs15PrivateECKeyAttributes::ASNPkcs15PrivateECKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNinteger, ECDomainParameters>(tag) {}

ASNPkcs15PrivateECKeyAttributes::~ASNPkcs15PrivateECKeyAttributes() = default;
