/*
 * Holds what the hardware feature objects share and the factory that picks among them. Create
 * reads class and feature type from the template and hands a known type to the Create of its own
 * class; another type becomes a plain object of this class. The concrete classes check the
 * template with checkConcreteTemplate, and creation ends in finishCreate.
 */
#include <cstring>
#include <new>

#include "p11attr.h"
#include "p11hwfeature.h"
#include "pkcs11karven.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
// The major number is in the high byte, so 0x20A is 2.10 and the first version above it is 0x20B,
// or 2.11.
constexpr CK_ULONG kFeatureLimit = 0x20A;  // features need 2.11 or later
}  // namespace

CPkcs11ObjectHwFeature::CPkcs11ObjectHwFeature(CK_ULONG featureType)
    : CPkcs11Object(CKO_HW_FEATURE), m_featureType(featureType)
{
  m_featureTypeCell.type = CKA_HW_FEATURE_TYPE;
  // The root class's defaults are called by name, because this class's own would overwrite the
  // feature type just passed in with all ones.
  CPkcs11Object::SetDefaultObjectAttributeValues();
  m_class = CKO_HW_FEATURE;
  m_featureTypeCell.ClearAndSetValue(&m_featureType, sizeof m_featureType, false);
}

void CPkcs11ObjectHwFeature::SetDefaultObjectAttributeValues()
{
  CPkcs11Object::SetDefaultObjectAttributeValues();
  m_class = CKO_HW_FEATURE;
  // All ones stands for no type set. Derived classes put their own type back after calling this.
  m_featureType = kAllOnes;
  m_featureTypeCell.ClearAndSetValue(&m_featureType, sizeof m_featureType, false);
}

CK_RV CPkcs11ObjectHwFeature::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_featureType, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectHwFeature::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11Object::GetAttributeCount();
  if (index < base) return CPkcs11Object::GetAttributePointer(index);
  return index == base ? &m_featureTypeCell : nullptr;
}

unsigned CPkcs11ObjectHwFeature::GetAttributeCount() { return CPkcs11Object::GetAttributeCount() + 1; }

CK_RV CPkcs11ObjectHwFeature::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type != CKA_HW_FEATURE_TYPE) return CPkcs11Object::UpdateAttribute(type, pValue, len);
  // Only a value of exactly the size of CK_ULONG is taken, and it is copied bytewise because it
  // may be unaligned.
  if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
  std::memcpy(&m_featureType, pValue, sizeof m_featureType);
  return CKR_OK;
}

bool CPkcs11ObjectHwFeature::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return type == CKA_HW_FEATURE_TYPE || CPkcs11Object::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectHwFeature::CheckTemplate(const CK_ATTRIBUTE*, CK_ULONG, int op, CK_ULONG, CK_ULONG version)
{
  return P11CheckVersionGate(op, ResolveVersion(version), kFeatureLimit);
}

// An attribute that is absent is accepted, since the caller's class already settles it. One that
// is present must be readable and match: CKH_CLOCK in a template given to the counter returns
// CKR_TEMPLATE_INCONSISTENT.
CK_RV CPkcs11ObjectHwFeature::checkConcreteTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG featureType)
{
  CK_ULONG value = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &value);
  if (rv != CKR_ATTRIBUTE_NOT_FOUND && (rv != CKR_OK || value != CKO_HW_FEATURE)) return CKR_TEMPLATE_INCONSISTENT;
  rv = P11GetTemplateAttributeUlong(t, n, CKA_HW_FEATURE_TYPE, &value);
  if (rv != CKR_ATTRIBUTE_NOT_FOUND && (rv != CKR_OK || value != featureType)) return CKR_TEMPLATE_INCONSISTENT;
  return CKR_OK;
}

CK_RV CPkcs11ObjectHwFeature::finishCreate(CPkcs11ObjectHwFeature* object, const CK_ATTRIBUTE* t, CK_ULONG n,
                                           CK_ULONG version, CPkcs11ObjectHwFeature** out)
{
  // Takes ownership of object. A null one is a failed nothrow allocation, which lets callers pass
  // the result of new straight in.
  if (!object) return CKR_HOST_MEMORY;
  // Set first, so the version is in place when the attributes are applied.
  object->SetVersion(version);
  const CK_RV rv = object->SetObjectAttributes(t, n);
  if (rv != CKR_OK) {
    delete object;
    return rv;
  }
  *out = object;
  return CKR_OK;
}

CK_RV CPkcs11ObjectHwFeature::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out,
                                     CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  CK_ULONG value = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &value);
  if (rv != CKR_ATTRIBUTE_NOT_FOUND && (rv != CKR_OK || value != CKO_HW_FEATURE)) return CKR_TEMPLATE_INCONSISTENT;
  CK_ULONG featureType = kAllOnes;
  rv = P11GetTemplateAttributeUlong(t, n, CKA_HW_FEATURE_TYPE, &featureType);
  // Here the type is needed to choose a class, so its absence is an error, unlike in
  // checkConcreteTemplate.
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
  if (rv != CKR_OK) return CKR_TEMPLATE_INCONSISTENT;
  switch (featureType) {
  case CKH_MONOTONIC_COUNTER: return CPkcs11ObjectHwMonotonicCounter::Create(t, n, out, version);
  case CKH_CLOCK: return CPkcs11ObjectHwClock::Create(t, n, out, version);
  case CKH_USER_INTERFACE: return CPkcs11ObjectHwUserInterface::Create(t, n, out, version);
  case CKH_KARVEN_TOKEN_INFO: return CPkcs11ObjectHwKarvenTokenInfo::Create(t, n, out, version);
  default: break;
  }
  // Reached only for types without a class of their own; the others return from the switch and run
  // their own check.
  rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, featureType, version);
  if (rv != CKR_OK) return rv;
  return finishCreate(new (std::nothrow) CPkcs11ObjectHwFeature(featureType), t, n, version, out);
}
