#include "p11data.h"

#include <new>

#include "p11attr.h"

CPkcs11ObjectData::CPkcs11ObjectData() : CPkcs11ObjectStorage(CKO_DATA)
{
  m_application.type = CKA_APPLICATION;
  m_objectId.type = CKA_OBJECT_ID;
  m_value.type = CKA_VALUE;
  SetDefaultObjectAttributeValues();
}

P11CellList CPkcs11ObjectData::cells()
{
  static const CK_ULONG mins[] = {0, 0x20A, 0};
  // The cells live in the object; the table of their addresses is rebuilt per call.
  m_cellTable[0] = &m_application;
  m_cellTable[1] = &m_objectId;
  m_cellTable[2] = &m_value;
  return {m_cellTable, mins, 3};
}

void CPkcs11ObjectData::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectStorage::SetDefaultObjectAttributeValues();
  m_class = CKO_DATA;
  m_application.ClearAndSetValue(nullptr, 0, false);
  m_objectId.ClearAndSetValue(nullptr, 0, false);
  m_value.ClearAndSetValue(nullptr, 0, false);
}

CK_RV CPkcs11ObjectData::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectData::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectStorage::GetAttributeCount();
  if (index < base) return CPkcs11ObjectStorage::GetAttributePointer(index);
  return cells().At(m_version, index - base);
}

unsigned CPkcs11ObjectData::GetAttributeCount()
{
  return CPkcs11ObjectStorage::GetAttributeCount() + cells().Visible(m_version);
}

bool CPkcs11ObjectData::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectStorage::IsAttributeTypeValidNoObject(type, version)) return true;
  return type == CKA_APPLICATION || type == CKA_VALUE || (type == CKA_OBJECT_ID && P11VersionHas(version, 0x20A));
}

CK_RV CPkcs11ObjectData::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  for (CK_ULONG i = 0; i < n; ++i)
    if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  CK_ULONG cls = ~0UL;
  const CK_RV rv = P11GetTemplateAttributeClass(t, n, &cls);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (op == P11_TEMPLATE_CHECK_CREATE) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (cls != CKO_DATA) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  // The storage rules for a class already checked.
  return CPkcs11ObjectStorage::CheckTemplate(t, n, op, CKO_ANY, CKK_UNKNOWN, version);
}

CK_RV CPkcs11ObjectData::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  CK_RV rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  CK_ULONG cls = ~0UL;
  if (P11GetTemplateAttributeClass(t, n, &cls) != CKR_OK || cls != CKO_DATA) return CKR_TEMPLATE_INCONSISTENT;
  CPkcs11ObjectData* object = new (std::nothrow) CPkcs11ObjectData();
  if (!object) return CKR_HOST_MEMORY;
  object->SetVersion(version);
  rv = object->SetObjectAttributes(t, n);
  if (rv != CKR_OK) {
    delete object;
    return rv;
  }
  *out = object;
  return CKR_OK;
}
