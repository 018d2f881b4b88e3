// The root of the module's in-memory PKCS#11 objects: the attribute cell,
// PKCS#11 version gating, attribute reads by the C_GetAttributeValue rules,
// comparison, extra attributes, the all-attributes table and the template
// checks of the root level. Objects throw nothing but out of memory.
#ifndef LIBPKCS11OBJ_P11OBJECT_H
#define LIBPKCS11OBJ_P11OBJECT_H

#include <cstdint>

#include "p11types.h"

constexpr int P11_TEMPLATE_CHECK_SET = 1;
constexpr int P11_TEMPLATE_CHECK_CREATE = 2;
constexpr int P11_TEMPLATE_CHECK_GENERATE = 3;

// Versions are major * 256 + minor; all ones stands for every version.
constexpr CK_ULONG P11_VERSION_DEFAULT = 0x20C;
constexpr CK_ULONG P11_VERSION_ALL = 0xFFFFFFFFUL;

// One attribute of an object. The first three fields are laid out as in
// CK_ATTRIBUTE; an owned value is a heap buffer the cell wipes and frees.
struct CK_ATTRIBUTE_EX {
  CK_ATTRIBUTE_TYPE type = ~0UL;
  CK_VOID_PTR pValue = nullptr;
  CK_ULONG ulValueLen = 0;
  CK_BBOOL owned = 0;
  std::uint32_t valueType = 0;

  CK_ATTRIBUTE_EX() = default;
  CK_ATTRIBUTE_EX(CK_ATTRIBUTE_TYPE t, void* p, CK_ULONG len, bool own = false, std::uint32_t kind = 0)
      : type(t), pValue(p), ulValueLen(len), owned(own), valueType(kind)
  {
  }
  CK_ATTRIBUTE_EX(const CK_ATTRIBUTE_EX&) = delete;
  CK_ATTRIBUTE_EX& operator=(const CK_ATTRIBUTE_EX&) = delete;
  ~CK_ATTRIBUTE_EX() { FreeValueMemory(); }

  void Init(CK_ATTRIBUTE_TYPE t, void* p, CK_ULONG len, bool own, std::uint32_t kind);
  void FreeValueMemory();
  bool AllocateValueMemory(CK_ULONG n, bool keepOld);
  bool BuildValue(const void* src, CK_ULONG n);
  void ClearAndSetValue(void* p, CK_ULONG n, bool own);
  static void SwapAttributes(CK_ATTRIBUTE_EX& a, CK_ATTRIBUTE_EX& b);
};

class CPkcs11Object {
public:
  explicit CPkcs11Object(CK_OBJECT_CLASS objectClass);
  CPkcs11Object(const CPkcs11Object&) = delete;
  CPkcs11Object& operator=(const CPkcs11Object&) = delete;
  virtual ~CPkcs11Object();

  virtual bool IsTokenObject();
  virtual bool IsPrivateObject();
  virtual bool IsReadOnlyObject();
  virtual bool IsModifiableObject();
  virtual bool IsCopyableObject();
  virtual const void* GetObjectLabel(CK_ULONG* len);
  virtual CK_ULONG GetObjectLabelLen();
  virtual CK_ULONG GetObjectLabel(unsigned char* buf, CK_ULONG size);
  virtual void SetDefaultObjectAttributeValues();
  virtual CK_RV SetObjectAttributes(const CK_ATTRIBUTE* t, CK_ULONG n);
  virtual CK_RV GetObjectAttributes(CK_ATTRIBUTE* t, CK_ULONG n);
  virtual CK_RV CompareObject(const CK_ATTRIBUTE* t, CK_ULONG n);
  virtual CK_RV CopyObject(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out);
  virtual CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op);
  virtual bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type);
  virtual CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index);
  virtual unsigned GetAttributeCount();
  virtual bool IsAttributeExtractable(CK_ATTRIBUTE_TYPE type);
  virtual CK_RV GetAttribute(CK_ATTRIBUTE_TYPE type, CK_ATTRIBUTE_EX** out);
  virtual CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len);

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);

  CK_RV SetAttributeValue(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len);
  static bool IsTrueValue(const void* p, CK_ULONG len);
  static CK_ULONG GetUlongValue(const void* p, CK_ULONG len);

  bool GetObjectAttributeValue(CK_ATTRIBUTE_TYPE type, void** pValue, CK_ULONG* len);
  bool GetObjectAttributeBool(CK_ATTRIBUTE_TYPE type, CK_BBOOL* out);
  bool GetObjectAttributeUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG* out);
  bool GetObjectAttributeClass(CK_ULONG* out) { return GetObjectAttributeUlong(CKA_CLASS, out); }
  bool GetObjectAttributeToken(CK_BBOOL* out) { return GetObjectAttributeBool(CKA_TOKEN, out); }
  bool GetObjectAttributePrivate(CK_BBOOL* out) { return GetObjectAttributeBool(CKA_PRIVATE, out); }
  bool GetObjectAttributeModifiable(CK_BBOOL* out) { return GetObjectAttributeBool(CKA_MODIFIABLE, out); }
  bool GetObjectAttributeCopyable(CK_BBOOL* out) { return GetObjectAttributeBool(0x171, out); }
  bool GetObjectAttributeKeyType(CK_ULONG* out) { return GetObjectAttributeUlong(CKA_KEY_TYPE, out); }
  bool GetObjectAttributeCertificateType(CK_ULONG* out) { return GetObjectAttributeUlong(CKA_CERTIFICATE_TYPE, out); }
  bool GetObjectAttributeHwFeatureType(CK_ULONG* out) { return GetObjectAttributeUlong(0x300, out); }
  bool GetObjectAttributeMechanismType(CK_ULONG* out) { return GetObjectAttributeUlong(0x500, out); }

  // Extra attributes: cells added beyond a class's fixed ones.
  CK_ULONG GetExtraAttributeCount() const { return m_extraCount; }
  CK_ATTRIBUTE_EX* GetExtraAttributePointer(CK_ULONG i);
  CK_ATTRIBUTE_EX* GetExtraAttribute(CK_ATTRIBUTE_TYPE type);
  bool AddExtraAttribute(CK_ATTRIBUTE_TYPE type, std::uint32_t valueType, const void* pValue, CK_ULONG len);
  CK_ULONG AddExtraAttributes(const CK_ATTRIBUTE_TYPE* types, CK_ULONG n, const std::uint32_t* valueTypes);
  bool RemoveExtraAttribute(CK_ATTRIBUTE_TYPE type);
  bool RemoveExtraAttributes(const CK_ATTRIBUTE_TYPE* types, CK_ULONG n);
  bool SwapExtraAttributes(CK_ULONG i, CK_ULONG j);
  void CleanExtraAttributes();

  // The all-attributes table, owned by the object.
  CK_RV GetAllObjectAttributesTable(CK_ATTRIBUTE** out, CK_ULONG* count, bool lengthsOnly, bool withExtra);
  void FreeAllObjectAttributesTable(bool freeArray);
  CK_RV AllocateAllObjectAttributesTableValues();
  CK_RV UpdateObjectAttributes(const CK_ATTRIBUTE* t, CK_ULONG n);
  CK_RV UpdateAllObjectAttributes();
  CK_RV ExtractObjectAttributes(CK_ATTRIBUTE* t, CK_ULONG n);

  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                             CK_ULONG subType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

  // The classes of the tree register their template checker and their
  // create function here; a class without them is refused as inconsistent.
  typedef CK_RV (*ClassChecker)(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version);
  typedef CK_RV (*ClassCreator)(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);
  static void RegisterClass(CK_OBJECT_CLASS objectClass, ClassChecker checker, ClassCreator creator);
  static CK_RV CheckClassTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                                  CK_ULONG subType, CK_ULONG version);
  static CK_RV CreateOfClass(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_OBJECT_CLASS objectClass,
                             CK_ULONG version);

  static CK_ULONG GetDefaultPkcs11Version() { return m_ulDefaultPkcs11Version ? m_ulDefaultPkcs11Version : P11_VERSION_DEFAULT; }
  static void SetDefaultPkcs11Version(CK_ULONG v) { m_ulDefaultPkcs11Version = v ? v : P11_VERSION_DEFAULT; }
  static CK_ULONG ResolveVersion(CK_ULONG v) { return v ? v : GetDefaultPkcs11Version(); }

  CK_OBJECT_HANDLE GetHandle() const { return m_hObject; }
  void SetHandle(CK_OBJECT_HANDLE h) { m_hObject = h; }
  CK_OBJECT_CLASS GetObjectClass() const { return m_class; }
  CK_ULONG GetVersion() const { return m_version; }
  void SetVersion(CK_ULONG v) { m_version = ResolveVersion(v); }

  static CK_ULONG m_ulDefaultPkcs11Version;

protected:
  // The subtype the checks use: certificate, key or hardware-feature type.
  CK_ULONG templateSubType(bool withHwFeature);

  CK_OBJECT_HANDLE m_hObject;
  CK_OBJECT_CLASS m_class;
  CK_ULONG m_version;
  CK_ATTRIBUTE_EX m_classCell;
  CK_ATTRIBUTE_EX* m_extra = nullptr;
  CK_ULONG m_extraCount = 0;
  CK_ULONG m_extraCapacity = 0;
  CK_ATTRIBUTE* m_table = nullptr;
  CK_ULONG m_tableCount = 0;

private:
  void freeTableValues();
};

// Whether a cell of minimum version `min` exists at `version`.
inline bool P11VersionHas(CK_ULONG version, CK_ULONG min) { return version >= min; }

// A level's own fixed cells with the version each needs (0: always); the
// visible ones are indexed contiguously.
struct P11CellList {
  CK_ATTRIBUTE_EX* const* cells;
  const CK_ULONG* minVersions;
  unsigned count;
  unsigned Visible(CK_ULONG version) const
  {
    unsigned n = 0;
    for (unsigned i = 0; i < count; ++i)
      if (P11VersionHas(version, minVersions[i])) ++n;
    return n;
  }
  CK_ATTRIBUTE_EX* At(CK_ULONG version, unsigned index) const
  {
    for (unsigned i = 0; i < count; ++i)
      if (P11VersionHas(version, minVersions[i]) && index-- == 0) return cells[i];
    return nullptr;
  }
};

#endif
