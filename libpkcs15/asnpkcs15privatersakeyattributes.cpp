/*
 * Supplies the constructor, which hands the tag to the RSA attribute template, and the destructor.
 */
#include "asnpkcs15privatersakeyattributes.h"

ASNPkcs15PrivateRSAKeyAttributes::ASNPkcs15PrivateRSAKeyAttributes(unsigned char tag)
    : ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPrivateKeyObject>(tag)
{
}

ASNPkcs15PrivateRSAKeyAttributes::~ASNPkcs15PrivateRSAKeyAttributes() = default;
