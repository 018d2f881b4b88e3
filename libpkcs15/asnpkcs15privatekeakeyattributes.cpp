#include "asnpkcs15privatekeakeyattributes.h"

ASNPkcs15PrivateKEAKeyAttributes::ASNPkcs15PrivateKEAKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters>(tag) {}

ASNPkcs15PrivateKEAKeyAttributes::~ASNPkcs15PrivateKEAKeyAttributes() = default;
