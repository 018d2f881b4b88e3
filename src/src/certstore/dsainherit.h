#pragma once
// DSA domain parameters that a certificate's key inherits from the key that
// certified it, when its own algorithm identifier leaves them out (RFC 5280
// 6.1.4(e)). The inherited parameters sit in the key's dsaParams while its
// encoding stays as issued, so that every check made with the key (of a
// certificate, a CRL, an OCSP response or a signed message) uses them.
#include <memory>

#include "dsapukey.h"
#include "signcert.h"
#include "subpubki.h"

namespace dsainherit {

// A DSA key whose algorithm identifier carries no domain parameters.
bool lacksParameters(const SubPubKeyInfo& key);

// The domain parameters `key` verifies with: its own, else those it
// inherited; null for a key that is not DSA or has neither.
const DSAParameters* parametersOf(const SubPubKeyInfo& key);

// Gives `key`, when it lacks parameters, those `issuer` verifies with. True
// when `key` has parameters afterwards or is no DSA key that lacks them.
bool inheritFrom(SubPubKeyInfo& key, const SubPubKeyInfo& issuer);

// `cert` itself when it needs nothing, else a copy whose key inherited the
// parameters of `issuer`'s; null when it lacks them and `issuer` has none.
std::shared_ptr<SignedCertificate> withIssuerParameters(const std::shared_ptr<SignedCertificate>& cert,
                                                        const SignedCertificate& issuer);

// The public value and the domain parameters to verify a DSA signature with;
// false when the key cannot be read or has no parameters to verify with.
bool verificationKey(const SubPubKeyInfo& key, DSAPublicKey& y, DSAParameters& params);

}  // namespace dsainherit
