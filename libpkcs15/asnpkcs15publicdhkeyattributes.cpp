/*
 * Supplies the constructor, which hands the tag to the attribute template, and the destructor.
 */
#include "asnpkcs15publicdhkeyattributes.h"

ASNPkcs15PublicDHKeyAttributes::ASNPkcs15PublicDHKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNPkcs15DHPublicKeyChoice, X942DomainParameters>(tag) {}

ASNPkcs15PublicDHKeyAttributes::~ASNPkcs15PublicDHKeyAttributes() = default;
