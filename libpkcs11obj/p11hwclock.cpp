/*
 * Implements the clock feature object, which adds one CKA_VALUE cell to the attributes of the
 * general feature class. Create checks its arguments, then the template's class and feature type,
 * then the version, and leaves filling the new object to finishCreate.
 */
#include <new>

#include "p11hwfeature.h"

namespace {
constexpr CK_ULONG kClockLimit = 0x20A;
}

CPkcs11ObjectHwClock::CPkcs11ObjectHwClock() : CPkcs11ObjectHwFeature(CKH_CLOCK)
{
  m_value.type = CKA_VALUE;
  // The base constructor runs before m_value exists, so this class sets its defaults itself.
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectHwClock::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectHwFeature::SetDefaultObjectAttributeValues();
  // The base call has just set the type to all ones, so the clock type must be put back after it.
  m_featureType = CKH_CLOCK;
  m_value.ClearAndSetValue(nullptr, 0, false);
}

CK_RV CPkcs11ObjectHwClock::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectHwClock::GetAttributePointer(unsigned index)
{
  // Base attributes come first and the value takes the next index. This must agree with
  // GetAttributeCount.
  const unsigned base = CPkcs11ObjectHwFeature::GetAttributeCount();
  if (index < base) return CPkcs11ObjectHwFeature::GetAttributePointer(index);
  return index == base ? &m_value : nullptr;
}

unsigned CPkcs11ObjectHwClock::GetAttributeCount() { return CPkcs11ObjectHwFeature::GetAttributeCount() + 1; }

const void* CPkcs11ObjectHwClock::GetValue(CK_ULONG* len)
{
  if (len) *len = m_value.ulValueLen;
  return m_value.pValue;
}

bool CPkcs11ObjectHwClock::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return type == CKA_VALUE || CPkcs11ObjectHwFeature::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectHwClock::CheckTemplate(const CK_ATTRIBUTE*, CK_ULONG, int op, CK_ULONG version)
{
  // The template's entries play no part here, only operation and version.
  return P11CheckVersionGate(op, ResolveVersion(version), kClockLimit);
}

CK_RV CPkcs11ObjectHwClock::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out, CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  CK_RV rv = checkConcreteTemplate(t, n, CKH_CLOCK);
  if (rv == CKR_OK) rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  return finishCreate(new (std::nothrow) CPkcs11ObjectHwClock(), t, n, version, out);
}
