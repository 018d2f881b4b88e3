/*
 * Describes the EC public key as attribute lists in one static table, which the constructor passes
 * on.
 */
#include "p11pubkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_EC_PARAMS, CKA_EC_POINT};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_EC_PARAMS, CKA_EC_POINT};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRequired[] = {CKA_EC_PARAMS};
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_EC_POINT};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_EC_PARAMS, CKA_EC_POINT};
}  // namespace

// Generation starts from the curve in CKA_EC_PARAMS and refuses CKA_EC_POINT, since the point is
// its result.
const P11PublicKind CPkcs11ObjectEcPublicKey::kKind = {CKK_EC, {kOwn, 2}, {kRequired, 2}, {kRefused, 0}, {kGenerateRequired, 1}, {kGenerateRefused, 1}, {kSetReadOnly, 2}, false};

CPkcs11ObjectEcPublicKey::CPkcs11ObjectEcPublicKey() : CPkcs11ObjectPublicKey(CKK_EC, &kKind)
{
}
