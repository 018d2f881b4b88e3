/*
 * Describes the DSA public key as attribute lists in one static table, passed to the base class by
 * address.
 */
#include "p11pubkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRequired[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE};
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
}  // namespace

// Generation takes the three domain parameters as input and refuses CKA_VALUE, which it produces
// itself.
const P11PublicKind CPkcs11ObjectDsaPublicKey::kKind = {CKK_DSA, {kOwn, 4}, {kRequired, 4}, {kRefused, 0}, {kGenerateRequired, 3}, {kGenerateRefused, 1}, {kSetReadOnly, 4}, false};

CPkcs11ObjectDsaPublicKey::CPkcs11ObjectDsaPublicKey() : CPkcs11ObjectPublicKey(CKK_DSA, &kKind)
{
}
