#include "p11privkey.h"

#include <cstring>

namespace {
const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_BASE, CKA_VALUE, 0x160 /* CKA_VALUE_BITS */};
const CK_ATTRIBUTE_TYPE kSecret[] = {CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRequired[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kRefused[] = {0x160};
const CK_ATTRIBUTE_TYPE kGenerateRefused[] = {CKA_PRIME, CKA_BASE, CKA_VALUE};
const CK_ATTRIBUTE_TYPE kSetReadOnly[] = {CKA_PRIME, CKA_BASE, CKA_VALUE, 0x160};
}  // namespace

const P11PrivateKind CPkcs11ObjectDhPrivateKey::kKind = {CKK_DH, {kOwn, 4}, {kSecret, 1}, {kRequired, 3}, {kRefused, 1}, {kGenerateRefused, 3}, {kSetReadOnly, 4}, false};

CPkcs11ObjectDhPrivateKey::CPkcs11ObjectDhPrivateKey() : CPkcs11ObjectPrivateKey(CKK_DH, &kKind)
{
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectDhPrivateKey::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectPrivateKey::SetDefaultObjectAttributeValues();
  m_valueBits = 0;
  m_kindCells[3].ClearAndSetValue(&m_valueBits, sizeof m_valueBits, false);
}

CK_RV CPkcs11ObjectDhPrivateKey::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type == 0x160) {
    CK_ULONG v = ~0UL;
    if (pValue && len == sizeof(CK_ULONG))
      std::memcpy(&v, pValue, sizeof v);
    else if ((v = GetUlongValue(pValue, len)) == ~0UL)
      return CKR_ATTRIBUTE_VALUE_INVALID;
    m_valueBits = v;
    return CKR_OK;
  }
  return CPkcs11ObjectPrivateKey::UpdateAttribute(type, pValue, len);
}
