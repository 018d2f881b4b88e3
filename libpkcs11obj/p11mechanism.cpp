/*
 * Implements mechanism objects, which carry a mechanism type on top of the common object
 * attributes. Create reads the class and the type from the template, applies the version gate,
 * builds the object and then loads the whole template into it. The caller receives the object only
 * if every step succeeds; otherwise the output stays null.
 */
#include <cstring>
#include <new>

#include "p11attr.h"
#include "p11hwfeature.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ULONG kMechanismLimit = 0x213;  // needs 2.20 or later
}  // namespace

CPkcs11ObjectMechanism::CPkcs11ObjectMechanism(CK_ULONG mechanismType)
    : CPkcs11Object(CKO_MECHANISM), m_mechanismType(mechanismType)
{
  m_mechanismTypeCell.type = CKA_MECHANISM_TYPE;
  // Calls the base reset by name instead of this class's own, which would overwrite the mechanism
  // type just taken from the argument with all ones.
  CPkcs11Object::SetDefaultObjectAttributeValues();
  m_class = CKO_MECHANISM;
  m_mechanismTypeCell.ClearAndSetValue(&m_mechanismType, sizeof m_mechanismType, false);
}

void CPkcs11ObjectMechanism::SetDefaultObjectAttributeValues()
{
  CPkcs11Object::SetDefaultObjectAttributeValues();
  m_class = CKO_MECHANISM;
  // A reset forgets the mechanism type, unlike construction; it has to be supplied again through
  // UpdateAttribute.
  m_mechanismType = kAllOnes;
  m_mechanismTypeCell.ClearAndSetValue(&m_mechanismType, sizeof m_mechanismType, false);
}

CK_RV CPkcs11ObjectMechanism::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_mechanismType, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectMechanism::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11Object::GetAttributeCount();
  if (index < base) return CPkcs11Object::GetAttributePointer(index);
  // The single own cell sits directly after the base cells, so only an index equal to the base
  // count reaches it.
  return index == base ? &m_mechanismTypeCell : nullptr;
}

unsigned CPkcs11ObjectMechanism::GetAttributeCount() { return CPkcs11Object::GetAttributeCount() + 1; }

CK_RV CPkcs11ObjectMechanism::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type != CKA_MECHANISM_TYPE) return CPkcs11Object::UpdateAttribute(type, pValue, len);
  // Checked before the copy, so a bad value leaves the stored type as it was.
  if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
  std::memcpy(&m_mechanismType, pValue, sizeof m_mechanismType);
  return CKR_OK;
}

bool CPkcs11ObjectMechanism::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return type == CKA_MECHANISM_TYPE || CPkcs11Object::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectMechanism::CheckTemplate(const CK_ATTRIBUTE*, CK_ULONG, int op, CK_ULONG, CK_ULONG version)
{
  return P11CheckVersionGate(op, ResolveVersion(version), kMechanismLimit);
}

CK_RV CPkcs11ObjectMechanism::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectMechanism** out,
                                     CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  CK_ULONG value = kAllOnes;
  // A missing class and a wrong class give the same error.
  if (P11GetTemplateAttributeClass(t, n, &value) != CKR_OK || value != CKO_MECHANISM) return CKR_TEMPLATE_INCONSISTENT;
  CK_ULONG mechanismType = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeUlong(t, n, CKA_MECHANISM_TYPE, &mechanismType);
  // Only an absent mechanism type counts as incomplete; a type that is present but cannot be read
  // is reported as inconsistent.
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
  if (rv != CKR_OK) return CKR_TEMPLATE_INCONSISTENT;
  rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, mechanismType, version);
  if (rv != CKR_OK) return rv;
  CPkcs11ObjectMechanism* object = new (std::nothrow) CPkcs11ObjectMechanism(mechanismType);
  if (!object) return CKR_HOST_MEMORY;
  // The version goes in before the attributes, because the object's own checks work with
  // m_version.
  object->SetVersion(version);
  rv = object->SetObjectAttributes(t, n);
  if (rv != CKR_OK) {
    // The object has not been handed out yet, so it is released here and the caller keeps the null
    // written at the start.
    delete object;
    return rv;
  }
  *out = object;
  return CKR_OK;
}
