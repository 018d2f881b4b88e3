/*
 * Supplies the constructor, which hands the tag to the RSA attribute template, and the destructor.
 */
#include "asnpkcs15publicrsakeyattributes.h"

ASNPkcs15PublicRSAKeyAttributes::ASNPkcs15PublicRSAKeyAttributes(unsigned char tag)
    : ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPublicKeyChoice>(tag)
{
}

ASNPkcs15PublicRSAKeyAttributes::~ASNPkcs15PublicRSAKeyAttributes() = default;
