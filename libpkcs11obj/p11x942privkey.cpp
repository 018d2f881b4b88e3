#include "p11privkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSecret[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
}  // namespace

const P11PrivateKind CPkcs11ObjectX942DhPrivateKey::kKind = {CKK_X9_42_DH, {kOwn, 4}, {kSecret, 1}, {kRequired, 3}, {kRefused, 0}, {kGenerateRefused, 3}, {kSetReadOnly, 3}, true};

CPkcs11ObjectX942DhPrivateKey::CPkcs11ObjectX942DhPrivateKey() : CPkcs11ObjectPrivateKey(CKK_X9_42_DH, &kKind)
{
}
