#include "p11privkey.h"

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, 0x124 /* CKA_PRIME_1 */, 0x125 /* CKA_PRIME_2 */, 0x126 /* CKA_EXPONENT_1 */, 0x127 /* CKA_EXPONENT_2 */, 0x128 /* CKA_COEFFICIENT */};
const CK_ATTRIBUTE_TYPE kSecret[] = {CKA_PRIVATE_EXPONENT, 0x124, 0x125, 0x126, 0x127, 0x128};
const CK_ATTRIBUTE_TYPE* const kRequired = nullptr;
const CK_ATTRIBUTE_TYPE* const kRefused = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_MODULUS, CKA_PRIVATE_EXPONENT, 0x124, 0x125, 0x126, 0x127, 0x128};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_MODULUS, CKA_PRIVATE_EXPONENT, 0x124, 0x125, 0x126, 0x127, 0x128};
}  // namespace

const P11PrivateKind CPkcs11ObjectRsaPrivateKey::kKind = {CKK_RSA, {kOwn, 8}, {kSecret, 6}, {kRequired, 0}, {kRefused, 0}, {kGenerateRefused, 7}, {kSetReadOnly, 7}, false};

CPkcs11ObjectRsaPrivateKey::CPkcs11ObjectRsaPrivateKey() : CPkcs11ObjectPrivateKey(CKK_RSA, &kKind)
{
}
