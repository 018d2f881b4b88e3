// Secret-key objects: the key-length table on create and generate, set
// rules, the hidden value length of fixed-length types and the key value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "p11seckey.h"

namespace {

constexpr CK_ULONG kAll = ~0UL;
const CK_ULONG kSecret = CKO_SECRET_KEY, kAes = CKK_AES, kDes = CKK_DES, kDes3 = CKK_DES3, kGeneric = CKK_GENERIC_SECRET,
               kRc4 = CKK_RC4, kBlowfish = CKK_BLOWFISH;
const CK_BBOOL kYes = 1, kNo = 0;
CK_ATTRIBUTE A(CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return {type, const_cast<void*>(p), len}; }

TEST(P11SecretKey, LengthTable)
{
  const CK_ULONG l0 = 0, l16 = 16, l20 = 20, l24 = 24, l32 = 32, l40 = 40, l8 = 8;
  struct Row {
    const char* what;
    const CK_ULONG* key;
    const CK_ULONG* len;  // null: no CKA_VALUE_LEN
    CK_ULONG lenBytes;
    CK_RV rv;
  };
  const Row rows[] = {
      {"aes 16", &kAes, &l16, 8, CKR_OK},          {"aes 24", &kAes, &l24, 8, CKR_OK},
      {"aes 32", &kAes, &l32, 8, CKR_OK},          {"aes 20", &kAes, &l20, 8, CKR_ATTRIBUTE_VALUE_INVALID},
      {"aes 40", &kAes, &l40, 8, CKR_ATTRIBUTE_VALUE_INVALID},
      {"aes without length", &kAes, nullptr, 0, CKR_TEMPLATE_INCOMPLETE},
      {"aes 4-byte length", &kAes, &l16, 4, CKR_ATTRIBUTE_VALUE_INVALID},
      {"des3 without length", &kDes3, nullptr, 0, CKR_OK},
      {"des3 with a length", &kDes3, &l24, 8, CKR_ATTRIBUTE_TYPE_INVALID},
      {"generic of length 0", &kGeneric, &l0, 8, CKR_OK},
      {"rc4 8", &kRc4, &l8, 8, CKR_OK},
      {"blowfish", &kBlowfish, &l16, 8, CKR_ATTRIBUTE_VALUE_INVALID},
  };
  for (const Row& r : rows) {
    std::vector<CK_ATTRIBUTE> t = {A(CKA_CLASS, &kSecret, 8), A(CKA_KEY_TYPE, r.key, 8)};
    if (r.len) t.push_back(A(CKA_VALUE_LEN, r.len, r.lenBytes));
    CPkcs11Object* out = nullptr;
    EXPECT_EQ(CPkcs11Object::Create(t.data(), t.size(), &out, 0), r.rv) << r.what;
    delete out;
    // The generate check applies the same table.
    EXPECT_EQ(CPkcs11ObjectSecretKey::CheckTemplate(t.data() + 1, t.size() - 1, P11_TEMPLATE_CHECK_GENERATE, CKK_UNKNOWN, 0),
              r.rv)
        << r.what;
  }
  CK_ULONG step = 9, minimum = 9, maximum = 9;
  EXPECT_EQ(CPkcs11ObjectSecretKey::GetRequiredKeyLengths(CKK_AES, &step, &minimum, &maximum), CKR_OK);
  EXPECT_EQ(step, 8u);
  EXPECT_EQ(minimum, 16u);
  EXPECT_EQ(maximum, 32u);
  EXPECT_EQ(CPkcs11ObjectSecretKey::GetRequiredKeyLengths(CKK_BLOWFISH, &step, nullptr, nullptr),
            CKR_KEY_TYPE_INCONSISTENT);
}

// C_CreateObject with the key value: the length comes from the value and is
// checked against the key type's table; CKA_VALUE_LEN beside the value is
// refused, as PKCS#11 forbids it on create.
TEST(P11SecretKey, CreateWithValueTakesItsLength)
{
  const std::string bytes(300, 'k');
  const CK_ULONG l16 = 16, l128 = 128;
  struct Row {
    const char* what;
    CK_ULONG keyType;
    CK_ULONG valueBytes;
    const CK_ULONG* valueLen;  // null: no CKA_VALUE_LEN
    CK_RV rv;
    bool lengthVisible;
  };
  const Row rows[] = {
      {"aes 16", kAes, 16, nullptr, CKR_OK, true},
      {"aes 24", kAes, 24, nullptr, CKR_OK, true},
      {"aes 32", kAes, 32, nullptr, CKR_OK, true},
      {"aes 20", kAes, 20, nullptr, CKR_ATTRIBUTE_VALUE_INVALID, true},
      {"aes 16 with its length", kAes, 16, &l16, CKR_ATTRIBUTE_READ_ONLY, true},
      {"generic 1", kGeneric, 1, nullptr, CKR_OK, true},
      {"generic 128", kGeneric, 128, nullptr, CKR_OK, true},
      {"generic 128 with its length", kGeneric, 128, &l128, CKR_ATTRIBUTE_READ_ONLY, true},
      {"rc4 256", kRc4, 256, nullptr, CKR_OK, true},
      {"rc4 300", kRc4, 300, nullptr, CKR_ATTRIBUTE_VALUE_INVALID, true},
      {"des 8", kDes, 8, nullptr, CKR_OK, false},
      {"des 7", kDes, 7, nullptr, CKR_ATTRIBUTE_VALUE_INVALID, false},
      {"des3 24", kDes3, 24, nullptr, CKR_OK, false},
      {"value length unavailable", kGeneric, kAll, nullptr, CKR_ATTRIBUTE_VALUE_INVALID, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<CK_ATTRIBUTE> t = {A(CKA_CLASS, &kSecret, 8), A(CKA_KEY_TYPE, &r.keyType, 8),
                                   A(CKA_VALUE, bytes.data(), r.valueBytes)};
    if (r.valueLen) t.push_back(A(CKA_VALUE_LEN, r.valueLen, 8));
    CPkcs11Object* out = nullptr;
    ASSERT_EQ(CPkcs11Object::Create(t.data(), t.size(), &out, 0), r.rv);
    std::unique_ptr<CPkcs11Object> key(out);
    if (r.rv != CKR_OK) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    CK_ULONG len = 0;
    CK_ATTRIBUTE q = {CKA_VALUE_LEN, &len, sizeof len};
    if (r.lengthVisible) {
      ASSERT_EQ(key->GetObjectAttributes(&q, 1), CKR_OK);
      EXPECT_EQ(len, r.valueBytes);
    } else {
      EXPECT_EQ(key->GetObjectAttributes(&q, 1), CKR_ATTRIBUTE_TYPE_INVALID);
    }
    std::vector<char> value(r.valueBytes);
    CK_ATTRIBUTE v = {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())};
    ASSERT_EQ(key->GetObjectAttributes(&v, 1), CKR_OK);
    EXPECT_EQ(std::string(value.begin(), value.end()), bytes.substr(0, r.valueBytes));
    auto* secret = dynamic_cast<CPkcs11ObjectSecretKey*>(out);
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->GetKeyValueLen(), r.valueBytes);
  }
}

TEST(P11SecretKey, ChecksAndVisibility)
{
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    int op;
    CK_RV rv;
  };
  const Row rows[] = {
      {"generate with a value", {A(CKA_KEY_TYPE, &kDes, 8), A(CKA_VALUE, "12345678", 8)}, P11_TEMPLATE_CHECK_GENERATE,
       CKR_TEMPLATE_INCONSISTENT},
      {"set never extractable", {A(0x164, &kNo, 1)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
      {"set check value at 2.12", {A(0x90, "abc", 3)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_TYPE_INVALID},
      {"set encrypt", {A(CKA_ENCRYPT, &kNo, 1)}, P11_TEMPLATE_CHECK_SET, CKR_OK},
      {"sign recover", {A(CKA_SIGN_RECOVER, &kYes, 1)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_TYPE_INVALID},
      {"create without class", {A(CKA_KEY_TYPE, &kDes, 8)}, P11_TEMPLATE_CHECK_CREATE, CKR_TEMPLATE_INCOMPLETE},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CPkcs11ObjectSecretKey::CheckTemplate(r.t.data(), r.t.size(), r.op, CKK_GENERIC_SECRET, 0), r.rv) << r.what;

  // A DES key hides its value length; an RC4 key shows it.
  CK_ATTRIBUTE des[] = {A(CKA_CLASS, &kSecret, 8), A(CKA_KEY_TYPE, &kDes, 8), A(CKA_VALUE, "12345678", 8)};
  CPkcs11Object* out = nullptr;
  ASSERT_EQ(CPkcs11Object::Create(des, 3, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> d(out);
  EXPECT_EQ(d->GetAttributeCount(), 23u);
  CK_ULONG len = 0;
  CK_ATTRIBUTE q = {CKA_VALUE_LEN, &len, sizeof len};
  EXPECT_EQ(d->GetObjectAttributes(&q, 1), CKR_ATTRIBUTE_TYPE_INVALID);
  const CK_ULONG l8 = 8;
  CK_ATTRIBUTE rc4[] = {A(CKA_CLASS, &kSecret, 8), A(CKA_KEY_TYPE, &kRc4, 8), A(CKA_VALUE_LEN, &l8, 8)};
  ASSERT_EQ(CPkcs11Object::Create(rc4, 3, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> r(out);
  EXPECT_EQ(r->GetAttributeCount(), 24u);
  q.ulValueLen = sizeof len;
  EXPECT_EQ(r->GetObjectAttributes(&q, 1), CKR_OK);
  EXPECT_EQ(len, 8u);
}

TEST(P11SecretKey, KeyValueStaysSecret)
{
  struct Row {
    CK_BBOOL sensitive, extractable;
    CK_RV rv;
  };
  const Row rows[] = {{0, 1, CKR_OK}, {1, 1, CKR_ATTRIBUTE_SENSITIVE}, {0, 0, CKR_ATTRIBUTE_SENSITIVE}};
  for (const Row& r : rows) {
    CK_ATTRIBUTE t[] = {A(CKA_CLASS, &kSecret, 8), A(CKA_KEY_TYPE, &kDes, 8), A(CKA_VALUE, "12345678", 8),
                        A(CKA_SENSITIVE, &r.sensitive, 1), A(CKA_EXTRACTABLE, &r.extractable, 1)};
    CPkcs11Object* out = nullptr;
    ASSERT_EQ(CPkcs11Object::Create(t, 5, &out, 0), CKR_OK);
    std::unique_ptr<CPkcs11Object> key(out);
    char value[8];
    CK_ATTRIBUTE q = {CKA_VALUE, value, sizeof value};
    EXPECT_EQ(key->GetObjectAttributes(&q, 1), r.rv);
    EXPECT_EQ(q.ulValueLen, r.rv == CKR_OK ? 8u : kAll);
    // Once sensitive or unextractable, never back.
    CK_ATTRIBUTE back[] = {A(CKA_SENSITIVE, &kNo, 1), A(CKA_EXTRACTABLE, &kYes, 1)};
    EXPECT_EQ(key->CheckObjectTemplate(back, 2, P11_TEMPLATE_CHECK_SET), r.rv == CKR_OK ? CKR_OK : CKR_ATTRIBUTE_READ_ONLY);
  }
  CPkcs11ObjectSecretKey k;
  ASSERT_TRUE(k.SetKeyValue("0123456789abcdef", 16));
  EXPECT_EQ(k.GetKeyValueLen(), 16u);
  CK_ULONG vl = 0;
  EXPECT_TRUE(k.GetObjectAttributeUlong(CKA_VALUE_LEN, &vl));
  EXPECT_EQ(vl, 16u);
  CK_ULONG len = 0;
  const void* v = k.GetKeyValue(&len);
  EXPECT_EQ(std::string(static_cast<const char*>(v), len), "0123456789abcdef");
}

}  // namespace
