/*
 * Lends an issuer's DSA domain parameters to a key that was issued without them, and later hands
 * them out for verification. withIssuerParameters decides whether a certificate needs this and
 * works on a copy through inheritFrom; verificationKey then reads from the same dsaParams field. A
 * non-empty p in that field is the sign that parameters are there.
 */
#include "src/src/certstore/dsainherit.h"

namespace dsainherit {

bool lacksParameters(const SubPubKeyInfo& key) { return key.isDsaKey() && !key.algorithm.parametersPresent; }

const DSAParameters* parametersOf(const SubPubKeyInfo& key)
{
  if (!key.isDsaKey() || key.dsaParams.p.getContentsLength() <= 0)
    return nullptr;
  return &key.dsaParams;
}

bool inheritFrom(SubPubKeyInfo& key, const SubPubKeyInfo& issuer)
{
  if (!lacksParameters(key) || parametersOf(key) != nullptr)
    return true;
  const DSAParameters* above = parametersOf(issuer);
  if (above == nullptr)
    return false;
  key.dsaParams = *above;
  return true;
}

std::shared_ptr<SignedCertificate> withIssuerParameters(const std::shared_ptr<SignedCertificate>& cert,
                                                        const SignedCertificate& issuer)
{
  const SubPubKeyInfo& key = cert->tbsCertificate.subjectPublicKeyInfo;
  if (!lacksParameters(key) || parametersOf(key) != nullptr)
    return cert;
  if (parametersOf(issuer.tbsCertificate.subjectPublicKeyInfo) == nullptr)
    return nullptr;
  // Other holders share `cert`, so only the copy's key is changed.
  auto copy = std::make_shared<SignedCertificate>(*cert);
  if (!inheritFrom(copy->tbsCertificate.subjectPublicKeyInfo, issuer.tbsCertificate.subjectPublicKeyInfo))
    return nullptr;
  return copy;
}

bool verificationKey(const SubPubKeyInfo& key, DSAPublicKey& y, DSAParameters& params)
{
  // Parameters in the key's own encoding win; inherited ones count only without them.
  if (key.algorithm.parametersPresent)
    return key.getDSA(y, &params);
  const DSAParameters* inherited = parametersOf(key);
  if (inherited == nullptr || !key.getDSA(y, nullptr))
    return false;
  params = *inherited;
  return true;
}

}  // namespace dsainherit
