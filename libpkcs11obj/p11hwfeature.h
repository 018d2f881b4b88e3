// Hardware-feature objects (clock, monotonic counter, user interface and the
// vendor token-information feature) and mechanism objects. They are not
// storage objects: besides CKA_CLASS they carry only their own cells.
#ifndef LIBPKCS11OBJ_P11HWFEATURE_H
#define LIBPKCS11OBJ_P11HWFEATURE_H

#include "p11object.h"

constexpr CK_ATTRIBUTE_TYPE CKA_HW_FEATURE_TYPE = 0x300UL;
constexpr CK_ATTRIBUTE_TYPE CKA_RESET_ON_INIT = 0x301UL;
constexpr CK_ATTRIBUTE_TYPE CKA_HAS_RESET = 0x302UL;
// The seven values from here to CKA_BITS_PER_PIXEL must stay an unbroken run: the user-interface
// class accepts them by a range test on the two ends, so 0x403 passes because it lies between
// 0x400 and 0x406.
constexpr CK_ATTRIBUTE_TYPE CKA_PIXEL_X = 0x400UL;
constexpr CK_ATTRIBUTE_TYPE CKA_PIXEL_Y = 0x401UL;
constexpr CK_ATTRIBUTE_TYPE CKA_RESOLUTION = 0x402UL;
constexpr CK_ATTRIBUTE_TYPE CKA_CHAR_ROWS = 0x403UL;
constexpr CK_ATTRIBUTE_TYPE CKA_CHAR_COLUMNS = 0x404UL;
constexpr CK_ATTRIBUTE_TYPE CKA_COLOR = 0x405UL;
constexpr CK_ATTRIBUTE_TYPE CKA_BITS_PER_PIXEL = 0x406UL;
// The three list attributes form a second range, 0x480 to 0x482. A value in the gap, such as
// 0x407, matches neither range and is left to the base class test.
constexpr CK_ATTRIBUTE_TYPE CKA_CHAR_SETS = 0x480UL;
constexpr CK_ATTRIBUTE_TYPE CKA_ENCODING_METHODS = 0x481UL;
constexpr CK_ATTRIBUTE_TYPE CKA_MIME_TYPES = 0x482UL;
constexpr CK_ATTRIBUTE_TYPE CKA_MECHANISM_TYPE = 0x500UL;

constexpr CK_ULONG CKH_MONOTONIC_COUNTER = 1UL;
constexpr CK_ULONG CKH_CLOCK = 2UL;
constexpr CK_ULONG CKH_USER_INTERFACE = 3UL;

// Common base of the hardware features. It keeps the feature type and its cell; the user-interface
// and token-information classes number their own cells after the ones counted here. The static
// checks need no object, so a concrete Create can judge a template before it allocates anything.
class CPkcs11ObjectHwFeature : public CPkcs11Object {
public:
  explicit CPkcs11ObjectHwFeature(CK_ULONG featureType);
  ~CPkcs11ObjectHwFeature() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  // Each derived feature overrides this with the same body, because the name of a static function
  // is bound in the class where it is written: this version would go on using the base test for a
  // derived object.
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  // The type is ignored, so no attribute of a feature is held back by this test.
  bool IsAttributeExtractable(CK_ATTRIBUTE_TYPE) override { return true; }
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  CK_ULONG GetFeatureType() const { return m_featureType; }

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  // Takes the feature type as an extra argument. The derived classes declare a CheckTemplate
  // without it, which hides this one inside them.
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG featureType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out, CK_ULONG version);

protected:
  // Shared steps of the concrete features' Create: class and feature type
  // of the template must be ours; then the version gate and the object.
  static CK_RV checkConcreteTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG featureType);
  // The concrete Create functions pass in the unchecked result of a nothrow new, so both the null
  // case and the ownership of the object are left to this step.
  static CK_RV finishCreate(CPkcs11ObjectHwFeature* object, const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG version,
                            CPkcs11ObjectHwFeature** out);

  // The user-interface and token-information resets write their own CKH_ value here after the base
  // reset, so an object keeps its kind when it is reset.
  CK_ULONG m_featureType;
  CK_ATTRIBUTE_EX m_featureTypeCell;
};

// Clock feature with one cell of its own. It has no UpdateAttribute override, so updates go to the
// base class version.
class CPkcs11ObjectHwClock : public CPkcs11ObjectHwFeature {
public:
  CPkcs11ObjectHwClock();
  ~CPkcs11ObjectHwClock() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;

  const void* GetValue(CK_ULONG* len);
  // The raw length field of the cell, returned without a look at the value pointer.
  CK_ULONG GetValueLen() const { return m_value.ulValueLen; }

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out, CK_ULONG version);

private:
  CK_ATTRIBUTE_EX m_value;
};

// Counter feature. The two flags have plain members beside their cells, while the value exists
// only as a cell.
class CPkcs11ObjectHwMonotonicCounter : public CPkcs11ObjectHwFeature {
public:
  CPkcs11ObjectHwMonotonicCounter();
  ~CPkcs11ObjectHwMonotonicCounter() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  const void* GetValue(CK_ULONG* len);
  CK_ULONG GetValueLen() const { return m_value.ulValueLen; }
  // Compares with zero instead of with 1, so a nonzero byte of another value still reads as true.
  bool GetResetOnInit() const { return m_resetOnInit != 0; }
  bool GetHasReset() const { return m_hasReset != 0; }

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out, CK_ULONG version);

private:
  // One byte long, unlike m_hasReset, so code that copies or measures the two flags must not use
  // one length for both.
  CK_BBOOL m_resetOnInit = 0;
  CK_ULONG m_hasReset = 0;  // 0 or 1; its cell is a full word long
  CK_ATTRIBUTE_EX m_resetOnInitCell, m_hasResetCell, m_value;
  CK_ATTRIBUTE_EX* m_cellTable[3];
};

// User-interface feature: six word-long numbers, one boolean and three lists. The numbers and the
// boolean are kept in members; the lists exist only as cells and are read through list().
class CPkcs11ObjectHwUserInterface : public CPkcs11ObjectHwFeature {
public:
  CPkcs11ObjectHwUserInterface();
  ~CPkcs11ObjectHwUserInterface() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  const void* GetCharSets(CK_ULONG* len) { return list(m_charSets, len); }
  const void* GetEncodingMethods(CK_ULONG* len) { return list(m_encodingMethods, len); }
  const void* GetMimeTypes(CK_ULONG* len) { return list(m_mimeTypes, len); }
  // The length getters return the field as it stands, so they can yield the all-ones value for
  // which list() gives a null pointer. Compare with that value before using the result as a size.
  CK_ULONG GetCharSetsLen() const { return m_charSets.ulValueLen; }
  CK_ULONG GetEncodingMethodsLen() const { return m_encodingMethods.ulValueLen; }
  CK_ULONG GetMimeTypesLen() const { return m_mimeTypes.ulValueLen; }

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out, CK_ULONG version);

private:
  static const void* list(const CK_ATTRIBUTE_EX& cell, CK_ULONG* len);
  // Returns null for a type that is not one of the six word-long numbers, which callers use as the
  // test for that kind.
  CK_ULONG* ulongMember(CK_ATTRIBUTE_TYPE type);

  // These have no initializers. The constructor depends on SetDefaultObjectAttributeValues to fill
  // them before anyone reads them.
  CK_ULONG m_pixelX, m_pixelY, m_resolution, m_charRows, m_charColumns, m_bitsPerPixel;
  CK_BBOOL m_color = 0;
  CK_ATTRIBUTE_EX m_pixelXCell, m_pixelYCell, m_resolutionCell, m_charRowsCell, m_charColumnsCell, m_colorCell,
      m_bitsPerPixelCell, m_charSets, m_encodingMethods, m_mimeTypes;
  // Points at this object's own cells and fixes their index order. A memberwise copy would carry
  // over pointers to the cells of the source object.
  CK_ATTRIBUTE_EX* m_cellTable[10];
};

// Vendor feature whose nine cells sit in a plain array, so a cell is found by its position and its
// backing member by its type.
class CPkcs11ObjectHwKarvenTokenInfo : public CPkcs11ObjectHwFeature {
public:
  CPkcs11ObjectHwKarvenTokenInfo();
  ~CPkcs11ObjectHwKarvenTokenInfo() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectHwFeature** out, CK_ULONG version);

private:
  CK_BBOOL* boolMember(CK_ATTRIBUTE_TYPE type);

  CK_BBOOL m_notActivated = 0, m_agentAuthenticated = 0, m_novariToken = 0, m_activateFollowsInitialize = 0,
           m_smAvailable = 0, m_smEnabled = 0;
  CK_ULONG m_derivationType = 0;
  // The constructor gives cell i the type CKA_KARVEN_NOT_ACTIVATED + i, so the array order follows
  // the numbering of the vendor attributes.
  CK_ATTRIBUTE_EX m_cells[9];
};

// Mechanism object. It derives straight from CPkcs11Object, not from the feature base, and adds
// one cell that holds the mechanism type.
class CPkcs11ObjectMechanism : public CPkcs11Object {
public:
  explicit CPkcs11ObjectMechanism(CK_ULONG mechanismType);
  ~CPkcs11ObjectMechanism() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  bool IsAttributeExtractable(CK_ATTRIBUTE_TYPE) override { return true; }
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  CK_ULONG GetMechanismType() const { return m_mechanismType; }

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  // The mechanism type is part of the signature but does not affect the result; the operation and
  // the version decide it.
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG mechanismType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11ObjectMechanism** out, CK_ULONG version);

private:
  CK_ULONG m_mechanismType;
  CK_ATTRIBUTE_EX m_mechanismTypeCell;
};

// The version gate shared by these classes: creating or generating needs a
// version above `limit`; set templates always pass.
inline CK_RV P11CheckVersionGate(int op, CK_ULONG version, CK_ULONG limit)
{
  // The limit itself is refused: with a limit of 0x213, version 0x213 fails and 0x214 passes. An
  // operation other than these two passes at whatever version.
  if ((op == P11_TEMPLATE_CHECK_CREATE || op == P11_TEMPLATE_CHECK_GENERATE) && version <= limit)
    return CKR_TEMPLATE_INCONSISTENT;
  return CKR_OK;
}

#endif
