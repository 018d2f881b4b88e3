#include "p11pubkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME, CKA_VALUE};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRequired[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME};
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME, CKA_VALUE};
}  // namespace

const P11PublicKind CPkcs11ObjectX942DhPublicKey::kKind = {CKK_X9_42_DH, {kOwn, 4}, {kRequired, 4}, {kRefused, 0}, {kGenerateRequired, 3}, {kGenerateRefused, 1}, {kSetReadOnly, 4}, true};

CPkcs11ObjectX942DhPublicKey::CPkcs11ObjectX942DhPublicKey() : CPkcs11ObjectPublicKey(CKK_X9_42_DH, &kKind)
{
}
