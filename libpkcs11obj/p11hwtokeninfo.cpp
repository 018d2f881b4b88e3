/*
 * Implements the vendor token-information feature, whose attributes are reached by index after
 * those of the base class. Construction numbers the cells and then resets them, because the reset
 * chooses what backs a cell by its type. Create checks the arguments, the template's class and
 * feature type and then the version, and only after that allocates the object and hands it to
 * finishCreate. Later updates go into the members and leave the cells alone.
 */
#include <cstring>
#include <new>

#include "p11hwfeature.h"
#include "pkcs11karven.h"

namespace {
// Highest refused version: 2.10, with the major number in the high byte. 0x20B, that is 2.11, is
// the first that may create the object.
constexpr CK_ULONG kTokenInfoLimit = 0x20A;
}

CPkcs11ObjectHwKarvenTokenInfo::CPkcs11ObjectHwKarvenTokenInfo() : CPkcs11ObjectHwFeature(CKH_KARVEN_TOKEN_INFO)
{
  // Must run before the reset below, which reads cell.type; with the types unset no cell would get
  // its member.
  for (unsigned i = 0; i < 9; ++i) m_cells[i].type = CKA_KARVEN_NOT_ACTIVATED + i;
  SetDefaultObjectAttributeValues();
}

// Serves as lookup and as type test: null means the attribute is not one of the six booleans, and
// both the reset and UpdateAttribute branch on that.
CK_BBOOL* CPkcs11ObjectHwKarvenTokenInfo::boolMember(CK_ATTRIBUTE_TYPE type)
{
  switch (type) {
  case CKA_KARVEN_NOT_ACTIVATED: return &m_notActivated;
  case CKA_KARVEN_AGENT_AUTHENTICATED: return &m_agentAuthenticated;
  case CKA_KARVEN_NOVARI_TOKEN: return &m_novariToken;
  case CKA_KARVEN_ACTIVATE_FOLLOWS_INITIALIZE: return &m_activateFollowsInitialize;
  case CKA_KARVEN_SECURE_MESSAGING_AVAILABLE: return &m_smAvailable;
  case CKA_KARVEN_SECURE_MESSAGING_ENABLED: return &m_smEnabled;
  default: return nullptr;
  }
}

void CPkcs11ObjectHwKarvenTokenInfo::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectHwFeature::SetDefaultObjectAttributeValues();
  // Set after the base reset, so the result does not depend on what that call leaves in the field.
  m_featureType = CKH_KARVEN_TOKEN_INFO;
  m_derivationType = 0;
  for (CK_ATTRIBUTE_EX& cell : m_cells) {
    if (CK_BBOOL* member = boolMember(cell.type)) {
      *member = 0;
      cell.ClearAndSetValue(member, 1, false);
    } else if (cell.type == CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE) {
      cell.ClearAndSetValue(&m_derivationType, sizeof m_derivationType, false);
    } else {
      // A type with no member behind it starts as an empty cell.
      cell.ClearAndSetValue(nullptr, 0, false);
    }
  }
}

CK_RV CPkcs11ObjectHwKarvenTokenInfo::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectHwKarvenTokenInfo::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectHwFeature::GetAttributeCount();
  if (index < base) return CPkcs11ObjectHwFeature::GetAttributePointer(index);
  // Turns the overall index into an array index: with a base count of 4, index 4 gives m_cells[0]
  // and index 13 gives null.
  index -= base;
  return index < 9 ? &m_cells[index] : nullptr;
}

unsigned CPkcs11ObjectHwKarvenTokenInfo::GetAttributeCount() { return CPkcs11ObjectHwFeature::GetAttributeCount() + 9; }

CK_RV CPkcs11ObjectHwKarvenTokenInfo::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  // A boolean is never rejected here: IsTrueValue reduces whatever was passed to 1 or 0.
  if (CK_BBOOL* member = boolMember(type)) {
    *member = IsTrueValue(pValue, len) ? 1 : 0;
    return CKR_OK;
  }
  switch (type) {
  case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE:
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_derivationType, pValue, sizeof m_derivationType);
    return CKR_OK;
  case CKA_KARVEN_SYSAUTH_KEY:
  case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_DATA: return CKR_OK;
  default: return CPkcs11ObjectHwFeature::UpdateAttribute(type, pValue, len);
  }
}

bool CPkcs11ObjectHwKarvenTokenInfo::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return (type >= CKA_KARVEN_NOT_ACTIVATED && type <= CKA_KARVEN_SECURE_MESSAGING_ENABLED) ||
         CPkcs11ObjectHwFeature::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectHwKarvenTokenInfo::CheckTemplate(const CK_ATTRIBUTE*, CK_ULONG, int op, CK_ULONG version)
{
  // Only the operation and version count; the template contents were compared earlier by
  // checkConcreteTemplate.
  return P11CheckVersionGate(op, ResolveVersion(version), kTokenInfoLimit);
}

CK_RV CPkcs11ObjectHwKarvenTokenInfo::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out,
                                             CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  version = ResolveVersion(version);
  // A null template is accepted only together with a count of zero.
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  CK_RV rv = checkConcreteTemplate(t, n, CKH_KARVEN_TOKEN_INFO);
  if (rv == CKR_OK) rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  return finishCreate(new (std::nothrow) CPkcs11ObjectHwKarvenTokenInfo(), t, n, version, out);
}
