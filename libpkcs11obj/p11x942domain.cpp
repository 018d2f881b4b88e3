#include "p11domain.h"

#include <cstring>

namespace {

const CK_ATTRIBUTE_TYPE kOwn[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME, 0x133, 0x134};
const CK_ATTRIBUTE_TYPE kParams[] = {CKA_PRIME, CKA_BASE};
const CK_ATTRIBUTE_TYPE kReadOnly[] = {CKA_PRIME, CKA_BASE, CKA_SUBPRIME, 0x133, 0x134};
}  // namespace

const P11DomainKind CPkcs11ObjectX942DhDomainParameters::kKind = {CKK_X9_42_DH, kOwn, 5, kParams, 2, kReadOnly, 5};

CPkcs11ObjectX942DhDomainParameters::CPkcs11ObjectX942DhDomainParameters() : CPkcs11ObjectDomainParameters(CKK_X9_42_DH)
{
  m_prime.type = CKA_PRIME;
  m_kindCells[0] = &m_prime;
  m_base.type = CKA_BASE;
  m_kindCells[1] = &m_base;
  m_subprime.type = CKA_SUBPRIME;
  m_kindCells[2] = &m_subprime;
  m_primeBitsCell.type = 0x133;
  m_kindCells[3] = &m_primeBitsCell;
  m_subprimeBitsCell.type = 0x134;
  m_kindCells[4] = &m_subprimeBitsCell;
  m_kindCount = 5;
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectX942DhDomainParameters::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectDomainParameters::SetDefaultObjectAttributeValues();
  m_keyType = CKK_X9_42_DH;
  m_prime.ClearAndSetValue(nullptr, 0, false);
  m_base.ClearAndSetValue(nullptr, 0, false);
  m_subprime.ClearAndSetValue(nullptr, 0, false);
  m_primeBits = ~0UL;
  m_primeBitsCell.ClearAndSetValue(&m_primeBits, sizeof m_primeBits, false);
  m_subprimeBits = ~0UL;
  m_subprimeBitsCell.ClearAndSetValue(&m_subprimeBits, sizeof m_subprimeBits, false);
}

CK_RV CPkcs11ObjectX942DhDomainParameters::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type == 0x133) {
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_primeBits, pValue, sizeof m_primeBits);
    return CKR_OK;
  }
  if (type == 0x134) {
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_subprimeBits, pValue, sizeof m_subprimeBits);
    return CKR_OK;
  }
  if (type == CKA_PRIME || type == CKA_BASE) return CKR_OK;
  return CPkcs11ObjectDomainParameters::UpdateAttribute(type, pValue, len);
}

bool CPkcs11ObjectX942DhDomainParameters::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  if (CPkcs11ObjectDomainParameters::IsAttributeTypeValidNoObject(type, version)) return true;
  for (CK_ATTRIBUTE_TYPE own : kOwn)
    if (own == type) return true;
  return false;
}

CK_RV CPkcs11ObjectX942DhDomainParameters::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
{
  return CheckKindTemplate(kKind, t, n, op, version);
}

CK_RV CPkcs11ObjectX942DhDomainParameters::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  return P11CreateDomainKind<CPkcs11ObjectX942DhDomainParameters>(t, n, out, version);
}
