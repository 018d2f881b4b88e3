#include "asnpkcs15privatedsakeyattributes.h"

ASNPkcs15PrivateDSAKeyAttributes::ASNPkcs15PrivateDSAKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters>(tag) {}

ASNPkcs15PrivateDSAKeyAttributes::~ASNPkcs15PrivateDSAKeyAttributes() = default;
