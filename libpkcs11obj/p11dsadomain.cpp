#include "p11domain.h"

#include <cstring>

namespace {

const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, 0x133};
const CK_ATTRIBUTE_TYPE kParams[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE};
const CK_ATTRIBUTE_TYPE kReadOnly[] = {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, 0x133};
}  // namespace

const P11DomainKind CPkcs11ObjectDsaDomainParameters::kKind = {CKK_DSA, kOwn, 4, kParams, 3, kReadOnly, 4};

CPkcs11ObjectDsaDomainParameters::CPkcs11ObjectDsaDomainParameters() : CPkcs11ObjectDomainParameters(CKK_DSA)
{
  m_prime.type = CKA_PRIME;
  m_kindCells[0] = &m_prime;
  m_subprime.type = CKA_SUBPRIME;
  m_kindCells[1] = &m_subprime;
  m_base.type = CKA_BASE;
  m_kindCells[2] = &m_base;
  m_primeBitsCell.type = 0x133;
  m_kindCells[3] = &m_primeBitsCell;
  m_kindCount = 4;
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectDsaDomainParameters::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectDomainParameters::SetDefaultObjectAttributeValues();
  m_keyType = CKK_DSA;
  m_prime.ClearAndSetValue(nullptr, 0, false);
  m_subprime.ClearAndSetValue(nullptr, 0, false);
  m_base.ClearAndSetValue(nullptr, 0, false);
  m_primeBits = ~0UL;
  m_primeBitsCell.ClearAndSetValue(&m_primeBits, sizeof m_primeBits, false);
}

CK_RV CPkcs11ObjectDsaDomainParameters::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type == 0x133) {
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_primeBits, pValue, sizeof m_primeBits);
    return CKR_OK;
  }
  if (type == CKA_PRIME || type == CKA_BASE) return CKR_OK;
  return CPkcs11ObjectDomainParameters::UpdateAttribute(type, pValue, len);
}

bool CPkcs11ObjectDsaDomainParameters::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  if (CPkcs11ObjectDomainParameters::IsAttributeTypeValidNoObject(type, version)) return true;
  for (CK_ATTRIBUTE_TYPE own : kOwn)
    if (own == type) return true;
  return false;
}

CK_RV CPkcs11ObjectDsaDomainParameters::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
{
  return CheckKindTemplate(kKind, t, n, op, version);
}

CK_RV CPkcs11ObjectDsaDomainParameters::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  return P11CreateDomainKind<CPkcs11ObjectDsaDomainParameters>(t, n, out, version);
}
