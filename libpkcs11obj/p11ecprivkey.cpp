/*
 * Describes the EC private key as data: the constructor passes CKK_EC and one static table to the
 * base class.
 */
#include "p11privkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_EC_PARAMS, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSecret[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_EC_PARAMS, CKA_VALUE};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_EC_PARAMS, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_EC_PARAMS, CKA_VALUE};
}  // namespace

// Only CKA_VALUE is listed as secret; the curve parameters are public. Counts must follow their
// arrays.
const P11PrivateKind CPkcs11ObjectEcPrivateKey::kKind = {CKK_EC, {kOwn, 2}, {kSecret, 1}, {kRequired, 2}, {kRefused, 0}, {kGenerateRefused, 2}, {kSetReadOnly, 2}, false};

CPkcs11ObjectEcPrivateKey::CPkcs11ObjectEcPrivateKey() : CPkcs11ObjectPrivateKey(CKK_EC, &kKind)
{
}
