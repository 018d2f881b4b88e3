// The object model base: version gating, typed cells and owned copies,
// attribute reads, comparison, template checks, extra attributes and the
// all-attributes table, through the storage and key levels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "p11objectkey.h"
#include "p11objectstorage.h"

namespace {

constexpr CK_ULONG kAll = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kCopyable = 0x171, kKeyGen = 0x166;

TEST(P11ObjectBase, VisibleAttributesByVersion)
{
  struct Row {
    CK_ULONG version;
    unsigned storage, key;
  };
  const Row rows[] = {{0x20A, 5, 11}, {0x20C, 5, 12}, {0x214, 5, 13}, {0x21E, 6, 14}, {P11_VERSION_ALL, 6, 14}};
  for (const Row& r : rows) {
    CPkcs11ObjectStorage s(CKO_DATA);
    CPkcs11ObjectKey k(CKO_SECRET_KEY, CKK_AES);
    s.SetVersion(r.version);
    k.SetVersion(r.version);
    EXPECT_EQ(s.GetAttributeCount(), r.storage) << std::hex << r.version;
    EXPECT_EQ(k.GetAttributeCount(), r.key) << std::hex << r.version;
    EXPECT_EQ(k.GetAttributePointer(r.key), nullptr);
    ASSERT_NE(k.GetAttributePointer(r.key - 1), nullptr);
    EXPECT_EQ(CPkcs11ObjectKey::IsAttributeTypeValidNoObject(CKA_ALLOWED_MECHANISMS, r.version), r.version >= 0x214);
    EXPECT_EQ(CPkcs11ObjectKey::IsAttributeTypeValidNoObject(kKeyGen, r.version), r.version >= 0x20B);
  }
  // Version 0 is the default, 0x20C.
  CPkcs11ObjectStorage s(CKO_DATA);
  s.SetVersion(0);
  EXPECT_EQ(s.GetVersion(), 0x20Cu);
}

TEST(P11ObjectBase, CopyableHiddenAtTheDefaultVersion)
{
  CPkcs11ObjectStorage s(CKO_DATA);
  CK_BBOOL b = 7;
  CK_ATTRIBUTE t[] = {{kCopyable, &b, 1}};
  EXPECT_EQ(s.GetObjectAttributes(t, 1), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(t[0].ulValueLen, kAll);
  EXPECT_TRUE(s.IsCopyableObject());
  EXPECT_EQ(s.SetAttributeValue(kCopyable, &b, 1), CKR_ATTRIBUTE_TYPE_INVALID);
}

TEST(P11ObjectBase, TypedMembersAndOwnedCopies)
{
  CPkcs11ObjectStorage s(CKO_DATA);
  CK_ATTRIBUTE_EX* token = nullptr;
  ASSERT_EQ(s.GetAttribute(CKA_TOKEN, &token), CKR_OK);
  void* member = token->pValue;
  const CK_BBOOL one = 1;
  ASSERT_EQ(s.SetAttributeValue(CKA_TOKEN, &one, 1), CKR_OK);
  EXPECT_EQ(token->pValue, member);  // the same byte
  EXPECT_FALSE(token->owned);
  EXPECT_TRUE(s.IsTokenObject());
  const unsigned char four[4] = {0, 0, 0, 1};
  ASSERT_EQ(s.SetAttributeValue(CKA_TOKEN, four, 4), CKR_OK);
  EXPECT_NE(token->pValue, member);
  EXPECT_TRUE(token->owned);
  EXPECT_EQ(token->ulValueLen, 4u);
  EXPECT_TRUE(s.IsTokenObject());
  CK_BBOOL b = 0;
  EXPECT_TRUE(s.GetObjectAttributeBool(CKA_TOKEN, &b));
  EXPECT_EQ(b, 1);
  // Back to the members.
  s.SetDefaultObjectAttributeValues();
  EXPECT_EQ(token->pValue, member);
  EXPECT_FALSE(s.IsTokenObject());

  CPkcs11ObjectKey k(CKO_SECRET_KEY, CKK_AES);
  const unsigned char type4[4] = {0, 0, 0, 3};
  ASSERT_EQ(k.SetAttributeValue(CKA_KEY_TYPE, type4, 4), CKR_OK);
  CK_ULONG kt = 0;
  EXPECT_FALSE(k.GetObjectAttributeKeyType(&kt));  // the cell holds 4 bytes
  const unsigned char nine[9] = {1, 0, 0, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(k.SetAttributeValue(CKA_KEY_TYPE, nine, 9), CKR_ATTRIBUTE_VALUE_INVALID);
  const unsigned char padded[9] = {0, 0, 0, 0, 0, 0, 0, 0, 4};
  EXPECT_EQ(k.SetAttributeValue(CKA_KEY_TYPE, padded, 9), CKR_OK);
  EXPECT_EQ(k.SetAttributeValue(CKA_VALUE, "x", 1), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(k.SetAttributeValue(CKA_ID, nullptr, 3), CKR_ATTRIBUTE_VALUE_INVALID);

  EXPECT_EQ(CPkcs11Object::GetUlongValue(type4, 4), 3u);
  EXPECT_EQ(CPkcs11Object::GetUlongValue(nullptr, 4), 0u);
  EXPECT_EQ(CPkcs11Object::GetUlongValue(nine, 9), kAll);
  EXPECT_FALSE(CPkcs11Object::IsTrueValue(four, kAll));
  EXPECT_FALSE(CPkcs11Object::IsTrueValue(four, 3));
  EXPECT_TRUE(CPkcs11Object::IsTrueValue(four, 4));
}

// A key whose CKA_ID is secret, as the key classes make their key material.
class SecretIdKey : public CPkcs11ObjectKey {
public:
  SecretIdKey() : CPkcs11ObjectKey(CKO_SECRET_KEY, CKK_AES) {}
  bool IsAttributeExtractable(CK_ATTRIBUTE_TYPE type) override { return type != CKA_ID; }
};

TEST(P11ObjectBase, ReadingByTheGetAttributeValueRules)
{
  SecretIdKey k;
  ASSERT_EQ(k.SetAttributeValue(CKA_LABEL, "a long label", 12), CKR_OK);
  ASSERT_EQ(k.SetAttributeValue(CKA_ID, "\x01\x02", 2), CKR_OK);
  char label[4], id[8];
  CK_BBOOL token = 9;
  CK_ULONG keyType = 0;
  CK_ATTRIBUTE t[] = {{CKA_ID, id, sizeof id},
                      {CKA_LABEL, label, sizeof label},
                      {CKA_TOKEN, &token, 1},
                      {CKA_KEY_TYPE, &keyType, sizeof keyType},
                      {CKA_VALUE, nullptr, 0}};
  EXPECT_EQ(k.GetObjectAttributes(t, 5), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(t[0].ulValueLen, kAll);
  EXPECT_EQ(t[1].ulValueLen, kAll);
  EXPECT_EQ(t[2].ulValueLen, 1u);
  EXPECT_EQ(token, 0);
  EXPECT_EQ(keyType, CKK_AES);
  EXPECT_EQ(t[4].ulValueLen, kAll);
  // Without a too-small buffer the first error stands.
  CK_ATTRIBUTE u[] = {{CKA_VALUE, nullptr, 0}, {CKA_ID, nullptr, 0}, {CKA_LABEL, nullptr, 0}};
  EXPECT_EQ(k.GetObjectAttributes(u, 3), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(u[2].ulValueLen, 12u);
  EXPECT_EQ(k.GetObjectAttributes(nullptr, 0), CKR_OK);
  // An unavailable value with a buffer is always too small.
  ASSERT_EQ(k.SetAttributeValue(CKA_START_DATE, nullptr, kAll), CKR_OK);
  char date[8];
  CK_ATTRIBUTE d[] = {{CKA_START_DATE, date, sizeof date}};
  EXPECT_EQ(k.GetObjectAttributes(d, 1), CKR_BUFFER_TOO_SMALL);
}

TEST(P11ObjectBase, Compare)
{
  CPkcs11ObjectStorage s(CKO_DATA);
  ASSERT_EQ(s.SetAttributeValue(CKA_LABEL, "abc", 3), CKR_OK);
  const CK_BBOOL no = 0;
  struct Row {
    CK_ATTRIBUTE a;
    CK_RV rv;
  };
  const Row rows[] = {
      {{CKA_LABEL, const_cast<char*>("abc"), 3}, CKR_OK},
      {{CKA_LABEL, const_cast<char*>("abd"), 3}, CKR_ATTRIBUTE_DIFFERENT},
      {{CKA_LABEL, const_cast<char*>("ab"), 2}, CKR_ATTRIBUTE_DIFFERENT},
      {{CKA_LABEL, nullptr, 3}, CKR_ATTRIBUTE_VALUE_INVALID},
      {{CKA_TOKEN, const_cast<CK_BBOOL*>(&no), 1}, CKR_OK},
      {{CKA_VALUE, nullptr, 0}, CKR_ATTRIBUTE_TYPE_INVALID},
  };
  for (const Row& r : rows) EXPECT_EQ(s.CompareObject(&r.a, 1), r.rv) << std::hex << r.a.type;
  EXPECT_EQ(s.CompareObject(nullptr, 0), CKR_OK);
}

TEST(P11ObjectBase, TemplateChecks)
{
  const CK_ULONG data = CKO_DATA, secret = CKO_SECRET_KEY, nine = 9, aes = CKK_AES;
  const unsigned int shortClass = 0;
  const CK_BBOOL yes = 1, no = 0;
  const CK_ULONG mech = 0x1080;
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    int op;
    int level;  // 0 root, 1 storage, 2 key
    CK_OBJECT_CLASS cls;
    CK_RV rv;
  };
  auto A = [](CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return CK_ATTRIBUTE{type, const_cast<void*>(p), len}; };
  const Row rows[] = {
      {"create without a class", {A(CKA_LABEL, "x", 1)}, P11_TEMPLATE_CHECK_CREATE, 0, CKO_UNKNOWN,
       CKR_TEMPLATE_INCOMPLETE},
      {"create with a 4-byte class", {A(CKA_CLASS, &shortClass, 4)}, P11_TEMPLATE_CHECK_CREATE, 0, CKO_UNKNOWN,
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"create of class 9", {A(CKA_CLASS, &nine, 8)}, P11_TEMPLATE_CHECK_CREATE, 0, CKO_UNKNOWN,
       CKR_ATTRIBUTE_TYPE_INVALID},
      {"class given, template disagrees", {A(CKA_CLASS, &data, 8)}, P11_TEMPLATE_CHECK_CREATE, 0, CKO_ANY_KEY,
       CKR_TEMPLATE_INCONSISTENT},
      {"root set of the class", {A(CKA_CLASS, &data, 8)}, P11_TEMPLATE_CHECK_SET, 0, CKO_ANY, CKR_ATTRIBUTE_READ_ONLY},
      {"root unknown class, foreign type", {A(CKA_VALUE, "x", 1)}, P11_TEMPLATE_CHECK_SET, 0, CKO_UNKNOWN,
       CKR_ATTRIBUTE_TYPE_INVALID},
      {"storage set of private", {A(CKA_PRIVATE, &yes, 1)}, P11_TEMPLATE_CHECK_SET, 1, CKO_ANY, CKR_ATTRIBUTE_READ_ONLY},
      {"storage set of token", {A(CKA_TOKEN, &yes, 1)}, P11_TEMPLATE_CHECK_SET, 1, CKO_ANY, CKR_ATTRIBUTE_READ_ONLY},
      {"storage set of the label", {A(CKA_LABEL, "x", 1)}, P11_TEMPLATE_CHECK_SET, 1, CKO_ANY, CKR_OK},
      {"storage hardware feature", {}, P11_TEMPLATE_CHECK_SET, 1, CKO_HW_FEATURE, CKR_ATTRIBUTE_TYPE_INVALID},
      {"key create, local true",
       {A(CKA_CLASS, &secret, 8), A(CKA_KEY_TYPE, &aes, 8), A(CKA_LOCAL, &yes, 1)}, P11_TEMPLATE_CHECK_CREATE, 2,
       CKO_ANY, CKR_ATTRIBUTE_READ_ONLY},
      {"key create, local false",
       {A(CKA_CLASS, &secret, 8), A(CKA_KEY_TYPE, &aes, 8), A(CKA_LOCAL, &no, 1)}, P11_TEMPLATE_CHECK_CREATE, 2,
       CKO_ANY, CKR_OK},
      {"key create, local of 4 bytes",
       {A(CKA_CLASS, &secret, 8), A(CKA_KEY_TYPE, &aes, 8), A(CKA_LOCAL, &mech, 4)}, P11_TEMPLATE_CHECK_CREATE, 2,
       CKO_ANY, CKR_ATTRIBUTE_VALUE_INVALID},
      {"key create with a generation mechanism",
       {A(CKA_CLASS, &secret, 8), A(CKA_KEY_TYPE, &aes, 8), A(kKeyGen, &mech, 8)}, P11_TEMPLATE_CHECK_CREATE, 2,
       CKO_ANY, CKR_TEMPLATE_INCONSISTENT},
      {"key create without a key type", {A(CKA_CLASS, &secret, 8)}, P11_TEMPLATE_CHECK_CREATE, 2, CKO_ANY,
       CKR_TEMPLATE_INCOMPLETE},
      {"key generate with a generation mechanism", {A(kKeyGen, &mech, 8)}, P11_TEMPLATE_CHECK_GENERATE, 2, CKO_ANY,
       CKR_TEMPLATE_INCONSISTENT},
      {"key set of the key type", {A(CKA_KEY_TYPE, &aes, 8)}, P11_TEMPLATE_CHECK_SET, 2, CKO_ANY,
       CKR_ATTRIBUTE_READ_ONLY},
      {"key set of allowed mechanisms", {A(CKA_ALLOWED_MECHANISMS, &mech, 8)}, P11_TEMPLATE_CHECK_SET, 2, CKO_ANY,
       CKR_ATTRIBUTE_READ_ONLY},
      {"key set of the identifier", {A(CKA_ID, "i", 1)}, P11_TEMPLATE_CHECK_SET, 2, CKO_ANY, CKR_OK},
      {"key unknown class, foreign type", {A(CKA_VALUE, "x", 1)}, P11_TEMPLATE_CHECK_SET, 2, CKO_UNKNOWN,
       CKR_ATTRIBUTE_TYPE_INVALID},
      {"key of data class", {}, P11_TEMPLATE_CHECK_SET, 2, CKO_DATA, CKR_TEMPLATE_INCONSISTENT},
  };
  for (const Row& r : rows) {
    const CK_ATTRIBUTE* t = r.t.empty() ? nullptr : r.t.data();
    const CK_ULONG n = r.t.size();
    CK_RV rv;
    if (r.level == 0)
      rv = CPkcs11Object::CheckTemplate(t, n, r.op, r.cls, CKK_UNKNOWN, 0);
    else if (r.level == 1)
      rv = CPkcs11ObjectStorage::CheckTemplate(t, n, r.op, r.cls, CKK_UNKNOWN, 0);
    else
      rv = CPkcs11ObjectKey::CheckTemplate(t, n, r.op, r.cls, CKK_UNKNOWN, 0);
    EXPECT_EQ(rv, r.rv) << r.what;
  }
  // Dispatch reaches the feature class, which wants its feature type.
  CPkcs11Object* out = reinterpret_cast<CPkcs11Object*>(1);
  const CK_ULONG hw = CKO_HW_FEATURE;
  CK_ATTRIBUTE t[] = {{CKA_CLASS, const_cast<CK_ULONG*>(&hw), 8}};
  EXPECT_EQ(CPkcs11Object::Create(t, 1, &out, 0), CKR_TEMPLATE_INCOMPLETE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CPkcs11Object::Create(t, 1, nullptr, 0), CKR_FUNCTION_FAILED);
  EXPECT_EQ(CPkcs11Object::Create(nullptr, 0, &out, 0), CKR_TEMPLATE_INCOMPLETE);
}

TEST(P11ObjectBase, ExtraAttributes)
{
  CPkcs11ObjectStorage s(CKO_DATA);
  EXPECT_FALSE(s.AddExtraAttribute(CKA_LABEL, 0, nullptr, 0));  // a fixed one
  for (CK_ULONG i = 0; i < 20; ++i) ASSERT_TRUE(s.AddExtraAttribute(0x80000100 + i, 1, "v", 1)) << i;
  EXPECT_FALSE(s.AddExtraAttribute(0x80000100, 1, nullptr, 0));
  EXPECT_EQ(s.GetExtraAttributeCount(), 20u);
  ASSERT_TRUE(s.RemoveExtraAttribute(0x80000101));
  EXPECT_EQ(s.GetExtraAttributePointer(0)->type, 0x80000100u);
  EXPECT_EQ(s.GetExtraAttributePointer(1)->type, 0x80000102u);
  EXPECT_EQ(s.GetExtraAttributeCount(), 19u);
  EXPECT_FALSE(s.RemoveExtraAttribute(0x80000101));
  // Readable and settable like fixed ones, owned always.
  ASSERT_EQ(s.SetAttributeValue(0x80000102, "longer", 6), CKR_OK);
  char buf[8];
  CK_ATTRIBUTE t[] = {{0x80000102, buf, sizeof buf}};
  EXPECT_EQ(s.GetObjectAttributes(t, 1), CKR_OK);
  EXPECT_EQ(std::string(buf, t[0].ulValueLen), "longer");
  EXPECT_TRUE(s.SwapExtraAttributes(0, 1));
  EXPECT_EQ(s.GetExtraAttributePointer(0)->type, 0x80000102u);
  EXPECT_FALSE(s.SwapExtraAttributes(0, 19));
  const CK_ATTRIBUTE_TYPE more[] = {0x90000000, 0x90000001, 0x80000100};
  EXPECT_EQ(s.AddExtraAttributes(more, 3, nullptr), 2u);
  EXPECT_TRUE(s.RemoveExtraAttributes(more, 3));
  s.CleanExtraAttributes();
  EXPECT_EQ(s.GetExtraAttributeCount(), 0u);
  EXPECT_EQ(s.GetExtraAttributePointer(0), nullptr);
}

TEST(P11ObjectBase, AllAttributesTable)
{
  CPkcs11ObjectKey k(CKO_SECRET_KEY, CKK_AES);
  k.SetVersion(0x214);
  ASSERT_EQ(k.SetAttributeValue(CKA_LABEL, "lbl", 3), CKR_OK);
  ASSERT_TRUE(k.AddExtraAttribute(0x80000001, 1, "xy", 2));
  CK_ATTRIBUTE* table = nullptr;
  CK_ULONG count = 0;
  EXPECT_EQ(k.GetAllObjectAttributesTable(nullptr, &count, false, true), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(k.GetAllObjectAttributesTable(&table, &count, false, true), CKR_OK);
  EXPECT_EQ(count, 13u);  // the fixed ones; the extra entry follows them
  EXPECT_EQ(table[0].type, CKA_CLASS);
  EXPECT_EQ(table[13].type, 0x80000001u);
  EXPECT_EQ(std::string(static_cast<char*>(table[13].pValue), 2), "xy");
  bool sawLabel = false;
  for (CK_ULONG i = 0; i < count; ++i)
    if (table[i].type == CKA_LABEL) {
      sawLabel = true;
      EXPECT_EQ(std::string(static_cast<char*>(table[i].pValue), 3), "lbl");
    }
  EXPECT_TRUE(sawLabel);
  // Lengths only: owned values come without bytes, typed members with them.
  ASSERT_EQ(k.GetAllObjectAttributesTable(&table, &count, true, false), CKR_OK);
  for (CK_ULONG i = 0; i < count; ++i) {
    if (table[i].type == CKA_LABEL) {
      EXPECT_EQ(table[i].pValue, nullptr);
      EXPECT_EQ(table[i].ulValueLen, 3u);
    }
    if (table[i].type == CKA_KEY_TYPE) {
      ASSERT_NE(table[i].pValue, nullptr);
      CK_ULONG v = 0;
      std::memcpy(&v, table[i].pValue, 8);
      EXPECT_EQ(v, CKK_AES);
    }
  }
  CK_ATTRIBUTE ex[] = {{CKA_LABEL, nullptr, 0}, {CKA_VALUE, nullptr, 5}};
  ASSERT_EQ(k.ExtractObjectAttributes(ex, 2), CKR_OK);
  ASSERT_NE(ex[0].pValue, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(ex[0].pValue), ex[0].ulValueLen), "lbl");
  std::free(ex[0].pValue);
  EXPECT_EQ(ex[1].pValue, nullptr);
  EXPECT_EQ(ex[1].ulValueLen, 0u);
  // The measured table gets buffers, is filled and written back.
  ASSERT_EQ(k.AllocateAllObjectAttributesTableValues(), CKR_OK);
  for (CK_ULONG i = 0; i < count; ++i)
    if (table[i].type == CKA_LABEL) std::memcpy(table[i].pValue, "new", 3);
  EXPECT_EQ(k.UpdateAllObjectAttributes(), CKR_OK);
  CK_ULONG len = 0;
  const void* label = k.GetObjectLabel(&len);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(label), len), "new");
  k.FreeAllObjectAttributesTable(true);
  EXPECT_EQ(k.UpdateAllObjectAttributes(), CKR_FUNCTION_FAILED);
  CK_ULONG n = 0;
  EXPECT_EQ(k.GetAllowedMechanisms(&n), nullptr);
  EXPECT_EQ(n, 0u);
  const CK_MECHANISM_TYPE mechs[] = {0x1081, 0x1082};
  ASSERT_EQ(k.SetAttributeValue(CKA_ALLOWED_MECHANISMS, mechs, 16), CKR_OK);
  ASSERT_NE(k.GetAllowedMechanisms(&n), nullptr);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(k.SetAttributeValue(CKA_ALLOWED_MECHANISMS, mechs, 9), CKR_OK);
  EXPECT_EQ(k.GetAllowedMechanismsCount(), kAll);
}

TEST(P11ObjectBase, Labels)
{
  CPkcs11ObjectStorage s(CKO_DATA);
  CK_ULONG len = 9;
  EXPECT_EQ(s.GetObjectLabel(&len), nullptr);
  EXPECT_EQ(len, 0u);
  ASSERT_EQ(s.SetAttributeValue(CKA_LABEL, "Token", 5), CKR_OK);
  unsigned char buf[3];
  EXPECT_EQ(s.GetObjectLabel(buf, sizeof buf), 5u);
  EXPECT_EQ(std::memcmp(buf, "Tok", 3), 0);
  EXPECT_EQ(s.GetObjectLabelLen(), 5u);
  ASSERT_EQ(s.SetAttributeValue(CKA_LABEL, nullptr, kAll), CKR_OK);
  EXPECT_EQ(s.GetObjectLabel(buf, sizeof buf), 0u);
}

}  // namespace
