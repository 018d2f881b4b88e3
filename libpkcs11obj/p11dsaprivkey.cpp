/*
 * Describes the DSA private key as data: the constructor hands the base class CKK_DSA and the
 * address of one static table of attribute lists.
 */
#include "p11privkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSecret[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, CKA_VALUE};
}  // namespace

// The counts are written by hand and must follow their arrays.
const P11PrivateKind CPkcs11ObjectDsaPrivateKey::kKind = {CKK_DSA, {kOwn, 4}, {kSecret, 1}, {kRequired, 4}, {kRefused, 0}, {kGenerateRefused, 4}, {kSetReadOnly, 4}, false};

CPkcs11ObjectDsaPrivateKey::CPkcs11ObjectDsaPrivateKey() : CPkcs11ObjectPrivateKey(CKK_DSA, &kKind)
{
}
