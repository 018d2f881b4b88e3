/*
 * Supplies the constructor, which hands the tag to the attribute template, and the destructor.
 */
#include "asnpkcs15publiceckeyattributes.h"

ASNPkcs15PublicECKeyAttributes::ASNPkcs15PublicECKeyAttributes(unsigned char tag) : ASNPkcs15DsaKeyAttributes<ASNPkcs15ECPublicKeyChoice, ECDomainParameters>(tag) {}

ASNPkcs15PublicECKeyAttributes::~ASNPkcs15PublicECKeyAttributes() = default;
