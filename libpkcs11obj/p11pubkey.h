// Public-key objects: the public-key level and the RSA, DSA, DH, EC and
// X9.42 DH classes. Every attribute of a public key is readable.
#ifndef LIBPKCS11OBJ_P11PUBKEY_H
#define LIBPKCS11OBJ_P11PUBKEY_H

#include <new>

#include "p11privkey.h"

struct P11PublicKind {
  CK_KEY_TYPE keyType;
  P11TypeList own;               // the class's cells, in order
  P11TypeList createRequired;    // 0xD0 when missing
  P11TypeList createRefused;     // 0xD1 when present
  P11TypeList generateRequired;  // 0xD0 when missing
  P11TypeList generateRefused;   // 0xD1 when present
  P11TypeList setReadOnly;       // 0x10 when present
  bool needs20B;                 // create and generate refused below 2.11
};

class CPkcs11ObjectPublicKey : public CPkcs11ObjectKey {
public:
  CPkcs11ObjectPublicKey(CK_KEY_TYPE keyType, const P11PublicKind* kind);
  ~CPkcs11ObjectPublicKey() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override;
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static bool IsKindTypeValid(const P11PublicKind& kind, CK_ATTRIBUTE_TYPE type, CK_ULONG version)
  {
    return IsAttributeTypeValidNoObject(type, version) || kind.own.Has(type);
  }
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType, CK_ULONG version);
  static CK_RV CheckKindTemplate(const P11PublicKind& kind, const CK_ATTRIBUTE* t, CK_ULONG n, int op,
                                 CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

  // The wrap template's records and their count; all ones and null when the
  // value is unavailable or not whole records.
  const CK_ATTRIBUTE* GetWrapTemplate(CK_ULONG* count);
  CK_ULONG GetWrapTemplateCount();

protected:
  const P11PublicKind* m_kind;
  CK_ATTRIBUTE_EX m_kindCells[4];

private:
  // Encrypt, verify, verify recover, wrap, trusted.
  CK_BBOOL m_flags[5];
  CK_ATTRIBUTE_EX m_subject, m_cells[5], m_wrapTemplate;
  CK_ATTRIBUTE_EX* m_levelTable[7];
};

#define P11_PUBLIC_KEY_CLASS(Name)                                              \
  class Name : public CPkcs11ObjectPublicKey {                                  \
  public:                                                                       \
    Name();                                                                     \
    static const P11PublicKind kKind;                                           \
    static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version) \
    {                                                                           \
      return CheckKindTemplate(kKind, t, n, op, version);                       \
    }                                                                           \
  };
P11_PUBLIC_KEY_CLASS(CPkcs11ObjectDsaPublicKey)
P11_PUBLIC_KEY_CLASS(CPkcs11ObjectDhPublicKey)
P11_PUBLIC_KEY_CLASS(CPkcs11ObjectEcPublicKey)
P11_PUBLIC_KEY_CLASS(CPkcs11ObjectX942DhPublicKey)
#undef P11_PUBLIC_KEY_CLASS

class CPkcs11ObjectRsaPublicKey : public CPkcs11ObjectPublicKey {
public:
  CPkcs11ObjectRsaPublicKey();
  void SetDefaultObjectAttributeValues() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;
  CK_ULONG GetModulusBits() const { return m_kindCells[0].pValue ? m_modulusBits : 0; }
  static const P11PublicKind kKind;
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
  {
    return CheckKindTemplate(kKind, t, n, op, version);
  }

private:
  CK_ULONG m_modulusBits;
};

#endif
