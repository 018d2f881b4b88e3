#include "src/src/tls/tlspublickey.h"

namespace TLSAPI {

TlsPublicKey& TlsPublicKey::operator=(const TlsPublicKey& other)
{
    if (this != &other) {
        rsa = other.rsa;
        ec = other.ec;
        ecDomain = other.ecDomain;
        if (other.keyAlgo == SIG_ECDSA)
            ec.setKeyDomain(ecDomain);
        keyAlgo = other.keyAlgo;
    }
    return *this;
}

void TlsPublicKey::setRsaKey(const RSAPublicKey& key)
{
    rsa = key;
    keyAlgo = SIG_RSA;
}

void TlsPublicKey::setEcKey(const ECPublicKey& key, const ECDomainParameters& domain)
{
    ec = key;
    ecDomain = domain;
    ec.setKeyDomain(ecDomain);
    keyAlgo = SIG_ECDSA;
}

}  // namespace TLSAPI
