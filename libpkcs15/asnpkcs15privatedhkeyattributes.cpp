#include "asnpkcs15privatedhkeyattributes.h"

ASNPkcs15PrivateDHKeyAttributes::ASNPkcs15PrivateDHKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters>(tag) {}

ASNPkcs15PrivateDHKeyAttributes::~ASNPkcs15PrivateDHKeyAttributes() = default;
