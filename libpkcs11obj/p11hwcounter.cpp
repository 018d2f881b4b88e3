/*
 * Implements the monotonic counter feature object, with two reset flags and a value on top of the
 * general feature attributes. The flags live both as plain members and as attribute cells;
 * defaults set the two together, and UpdateAttribute refreshes the members from attribute values.
 * Create runs the argument, template and version checks before it allocates anything.
 */
#include <new>

#include "p11hwfeature.h"

namespace {
constexpr CK_ULONG kCounterLimit = 0x20A;
}

CPkcs11ObjectHwMonotonicCounter::CPkcs11ObjectHwMonotonicCounter() : CPkcs11ObjectHwFeature(CKH_MONOTONIC_COUNTER)
{
  m_resetOnInitCell.type = CKA_RESET_ON_INIT;
  m_hasResetCell.type = CKA_HAS_RESET;
  m_value.type = CKA_VALUE;
  // The order here fixes the attribute indexes that follow those of the base class. A new cell
  // also needs the bound in GetAttributePointer and the sum in GetAttributeCount raised.
  m_cellTable[0] = &m_resetOnInitCell;
  m_cellTable[1] = &m_hasResetCell;
  m_cellTable[2] = &m_value;
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectHwMonotonicCounter::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectHwFeature::SetDefaultObjectAttributeValues();
  // Has to follow the base call, which resets the type to all ones.
  m_featureType = CKH_MONOTONIC_COUNTER;
  m_resetOnInit = 0;
  m_hasReset = 0;
  m_resetOnInitCell.ClearAndSetValue(&m_resetOnInit, 1, false);
  m_hasResetCell.ClearAndSetValue(&m_hasReset, sizeof m_hasReset, false);
  m_value.ClearAndSetValue(nullptr, 0, false);
}

CK_RV CPkcs11ObjectHwMonotonicCounter::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectHwMonotonicCounter::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectHwFeature::GetAttributeCount();
  if (index < base) return CPkcs11ObjectHwFeature::GetAttributePointer(index);
  // From here the index counts within the table: with a base count of 5, index 7 becomes 2 and
  // yields m_value, and 8 yields null.
  index -= base;
  return index < 3 ? m_cellTable[index] : nullptr;
}

unsigned CPkcs11ObjectHwMonotonicCounter::GetAttributeCount()
{
  return CPkcs11ObjectHwFeature::GetAttributeCount() + 3;
}

CK_RV CPkcs11ObjectHwMonotonicCounter::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  switch (type) {
  // Stored as exactly 0 or 1, whatever form the true value has.
  case CKA_RESET_ON_INIT: m_resetOnInit = IsTrueValue(pValue, len) ? 1 : 0; return CKR_OK;
  case CKA_HAS_RESET: m_hasReset = IsTrueValue(pValue, len) ? 1 : 0; return CKR_OK;
  // The value has no plain member to refresh, so it is accepted and not passed to the base.
  case CKA_VALUE: return CKR_OK;
  default: return CPkcs11ObjectHwFeature::UpdateAttribute(type, pValue, len);
  }
}

const void* CPkcs11ObjectHwMonotonicCounter::GetValue(CK_ULONG* len)
{
  if (len) *len = m_value.ulValueLen;
  return m_value.pValue;
}

bool CPkcs11ObjectHwMonotonicCounter::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return type == CKA_VALUE || type == CKA_RESET_ON_INIT || type == CKA_HAS_RESET ||
         CPkcs11ObjectHwFeature::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectHwMonotonicCounter::CheckTemplate(const CK_ATTRIBUTE*, CK_ULONG, int op, CK_ULONG version)
{
  return P11CheckVersionGate(op, ResolveVersion(version), kCounterLimit);
}

CK_RV CPkcs11ObjectHwMonotonicCounter::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out,
                                              CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  // Runs first, so a template for another feature type is reported as inconsistent before the
  // version is looked at.
  CK_RV rv = checkConcreteTemplate(t, n, CKH_MONOTONIC_COUNTER);
  if (rv == CKR_OK) rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  return finishCreate(new (std::nothrow) CPkcs11ObjectHwMonotonicCounter(), t, n, version, out);
}
