#include "p11pubkey.h"

#include <cstring>

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_MODULUS_BITS, CKA_MODULUS, CKA_PUBLIC_EXPONENT};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_MODULUS, CKA_PUBLIC_EXPONENT};
const CK_ATTRIBUTE_TYPE kRefused[] = {CKA_MODULUS_BITS};
const CK_ATTRIBUTE_TYPE* const kGenerateRequired = nullptr;
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_MODULUS};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_MODULUS, CKA_MODULUS_BITS, CKA_PUBLIC_EXPONENT};
}  // namespace

const P11PublicKind CPkcs11ObjectRsaPublicKey::kKind = {CKK_RSA, {kOwn, 3}, {kRequired, 2}, {kRefused, 1}, {kGenerateRequired, 0}, {kGenerateRefused, 1}, {kSetReadOnly, 3}, false};

CPkcs11ObjectRsaPublicKey::CPkcs11ObjectRsaPublicKey() : CPkcs11ObjectPublicKey(CKK_RSA, &kKind)
{
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectRsaPublicKey::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectPublicKey::SetDefaultObjectAttributeValues();
  m_modulusBits = 0;
  m_kindCells[0].ClearAndSetValue(&m_modulusBits, sizeof m_modulusBits, false);
}

CK_RV CPkcs11ObjectRsaPublicKey::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type == CKA_MODULUS_BITS) {
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_modulusBits, pValue, sizeof m_modulusBits);
    return CKR_OK;
  }
  return CPkcs11ObjectPublicKey::UpdateAttribute(type, pValue, len);
}
