#include "p11pubkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRequired[] = {CKA_PRIME, CKA_BASE};
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
}  // namespace

const P11PublicKind CPkcs11ObjectDhPublicKey::kKind = {CKK_DH, {kOwn, 3}, {kRequired, 3}, {kRefused, 0}, {kGenerateRequired, 2}, {kGenerateRefused, 1}, {kSetReadOnly, 3}, false};

CPkcs11ObjectDhPublicKey::CPkcs11ObjectDhPublicKey() : CPkcs11ObjectPublicKey(CKK_DH, &kKind)
{
}
