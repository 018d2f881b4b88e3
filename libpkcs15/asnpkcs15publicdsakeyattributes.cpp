/*
 * Supplies the constructor, which hands the tag to the attribute template, and the destructor.
 */
#include "asnpkcs15publicdsakeyattributes.h"

ASNPkcs15PublicDSAKeyAttributes::ASNPkcs15PublicDSAKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNPkcs15DSAPublicKeyChoice, X942DomainParameters>(tag) {}

ASNPkcs15PublicDSAKeyAttributes::~ASNPkcs15PublicDSAKeyAttributes() = default;
