#include "src/src/keys/titemman.h"

#include <exception>

PKCS11TokenItemManager::PKCS11TokenItemManager() = default;

bool PKCS11TokenItemManager::idIsInKeyIdAndCertsList(TypeOfCert which, const std::vector<unsigned char>& id) const
{
    for (const KeyIdAndCert& entry : list(which))
        if (entry.first == id)
            return true;
    return false;
}

int PKCS11TokenItemManager::getCountOfCerts(TypeOfCert which) const
{
    int n = 0;
    for (const KeyIdAndCert& entry : list(which))
        if (entry.second && !isSelfSignedCaCert(*entry.second))
            ++n;
    return n;
}

bool isSelfSignedCaCert(const SignedCertificate& cert)
{
    if (!cert.isCaCrt())
        return false;
    try {
        SubPubKeyInfo key;
        key = cert.tbsCertificate.subjectPublicKeyInfo;
        return cert.verify(key) == 1;
    } catch (const std::exception&) {
        return false;
    }
}
