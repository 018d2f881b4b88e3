/*
 * Implements the user-interface feature, which describes a display by numbers, a colour flag and
 * three lists. The constructor ties each cell to its attribute type and to a slot in m_cellTable,
 * and then the reset gives the cells their members. Reads by index go through the table, while
 * UpdateAttribute writes the members or passes the lists on to the base class. Create allocates
 * only after the template and version checks succeed.
 */
#include <cstring>
#include <new>

#include "p11hwfeature.h"

namespace {
constexpr CK_ULONG kUserInterfaceLimit = 0x213;  // needs 2.20 or later
constexpr CK_ULONG kAllOnes = ~0UL;
}  // namespace

CPkcs11ObjectHwUserInterface::CPkcs11ObjectHwUserInterface() : CPkcs11ObjectHwFeature(CKH_USER_INTERFACE)
{
  // This array and the next are matched by position, so an attribute added to one needs the same
  // place in the other: slot 5 pairs m_colorCell with CKA_COLOR.
  CK_ATTRIBUTE_EX* cells[10] = {&m_pixelXCell,       &m_pixelYCell,   &m_resolutionCell,  &m_charRowsCell,
                                &m_charColumnsCell,  &m_colorCell,    &m_bitsPerPixelCell, &m_charSets,
                                &m_encodingMethods, &m_mimeTypes};
  const CK_ATTRIBUTE_TYPE types[10] = {CKA_PIXEL_X,     CKA_PIXEL_Y, CKA_RESOLUTION,     CKA_CHAR_ROWS,
                                       CKA_CHAR_COLUMNS, CKA_COLOR,   CKA_BITS_PER_PIXEL, CKA_CHAR_SETS,
                                       CKA_ENCODING_METHODS, CKA_MIME_TYPES};
  for (unsigned i = 0; i < 10; ++i) {
    m_cellTable[i] = cells[i];
    cells[i]->type = types[i];
  }
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectHwUserInterface::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectHwFeature::SetDefaultObjectAttributeValues();
  m_featureType = CKH_USER_INTERFACE;
  // All ones marks a number nobody has supplied, which keeps it apart from a real 0.
  m_pixelX = m_pixelY = m_resolution = m_charRows = m_charColumns = m_bitsPerPixel = kAllOnes;
  m_color = 0;
  m_pixelXCell.ClearAndSetValue(&m_pixelX, sizeof(CK_ULONG), false);
  m_pixelYCell.ClearAndSetValue(&m_pixelY, sizeof(CK_ULONG), false);
  m_resolutionCell.ClearAndSetValue(&m_resolution, sizeof(CK_ULONG), false);
  m_charRowsCell.ClearAndSetValue(&m_charRows, sizeof(CK_ULONG), false);
  m_charColumnsCell.ClearAndSetValue(&m_charColumns, sizeof(CK_ULONG), false);
  m_colorCell.ClearAndSetValue(&m_color, 1, false);
  m_bitsPerPixelCell.ClearAndSetValue(&m_bitsPerPixel, sizeof(CK_ULONG), false);
  // The lists have no default content and no member, so their cells start with a null pointer and
  // length 0.
  m_charSets.ClearAndSetValue(nullptr, 0, false);
  m_encodingMethods.ClearAndSetValue(nullptr, 0, false);
  m_mimeTypes.ClearAndSetValue(nullptr, 0, false);
}

CK_RV CPkcs11ObjectHwUserInterface::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectHwUserInterface::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectHwFeature::GetAttributeCount();
  if (index < base) return CPkcs11ObjectHwFeature::GetAttributePointer(index);
  // Base attributes come first: with a base count of 4, index 9 becomes slot 5, the colour cell,
  // and index 14 is past the end.
  index -= base;
  return index < 10 ? m_cellTable[index] : nullptr;
}

unsigned CPkcs11ObjectHwUserInterface::GetAttributeCount() { return CPkcs11ObjectHwFeature::GetAttributeCount() + 10; }

// CKA_COLOR is left out on purpose of size: its member is a single byte, and a caller writing a
// full word through this pointer would run past it.
CK_ULONG* CPkcs11ObjectHwUserInterface::ulongMember(CK_ATTRIBUTE_TYPE type)
{
  switch (type) {
  case CKA_PIXEL_X: return &m_pixelX;
  case CKA_PIXEL_Y: return &m_pixelY;
  case CKA_RESOLUTION: return &m_resolution;
  case CKA_CHAR_ROWS: return &m_charRows;
  case CKA_CHAR_COLUMNS: return &m_charColumns;
  case CKA_BITS_PER_PIXEL: return &m_bitsPerPixel;
  default: return nullptr;
  }
}

CK_RV CPkcs11ObjectHwUserInterface::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (CK_ULONG* member = ulongMember(type)) {
    // The length must match exactly. A failed check returns before the copy, so the old number
    // stays.
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    // Copying bytes puts no alignment demand on the caller's pointer.
    std::memcpy(member, pValue, sizeof(CK_ULONG));
    return CKR_OK;
  }
  if (type == CKA_COLOR) {
    m_color = IsTrueValue(pValue, len) ? 1 : 0;
    return CKR_OK;
  }
  // The three lists take this path too, since neither test above matches them.
  return CPkcs11ObjectHwFeature::UpdateAttribute(type, pValue, len);
}

const void* CPkcs11ObjectHwUserInterface::list(const CK_ATTRIBUTE_EX& cell, CK_ULONG* len)
{
  // The length is reported even when the result is null, so a caller sees all ones there and can
  // tell a missing value from an empty list, whose length is 0.
  if (len) *len = cell.ulValueLen;
  return cell.ulValueLen == kAllOnes ? nullptr : cell.pValue;
}

bool CPkcs11ObjectHwUserInterface::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  // Two ranges are needed because the numbers and the lists are not adjacent in value.
  return (type >= CKA_PIXEL_X && type <= CKA_BITS_PER_PIXEL) || (type >= CKA_CHAR_SETS && type <= CKA_MIME_TYPES) ||
         CPkcs11ObjectHwFeature::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectHwUserInterface::CheckTemplate(const CK_ATTRIBUTE*, CK_ULONG, int op, CK_ULONG version)
{
  return P11CheckVersionGate(op, ResolveVersion(version), kUserInterfaceLimit);
}

CK_RV CPkcs11ObjectHwUserInterface::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out,
                                           CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  CK_RV rv = checkConcreteTemplate(t, n, CKH_USER_INTERFACE);
  if (rv == CKR_OK) rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  // The allocation may give null; it is passed on unchecked for finishCreate to deal with.
  return finishCreate(new (std::nothrow) CPkcs11ObjectHwUserInterface(), t, n, version, out);
}
