// Public-key objects: templates by class, operation and version.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "p11pubkey.h"

namespace {

const CK_ULONG kPub = CKO_PUBLIC_KEY, kRsa = CKK_RSA, kDh = CKK_DH, kDsa = CKK_DSA, kEc = CKK_EC, kX942 = CKK_X9_42_DH,
               kKea = CKK_KEA, kBits = 2048;
const CK_BBOOL kYes = 1;
CK_ATTRIBUTE A(CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return {type, const_cast<void*>(p), len}; }
std::vector<CK_ATTRIBUTE> key(const CK_ULONG* type, std::initializer_list<CK_ATTRIBUTE> more)
{
  std::vector<CK_ATTRIBUTE> t = {A(CKA_CLASS, &kPub, 8), A(CKA_KEY_TYPE, type, 8)};
  t.insert(t.end(), more);
  return t;
}

TEST(P11PublicKey, CreateTable)
{
  const CK_ATTRIBUTE n = A(CKA_MODULUS, "\xC5", 1), e = A(CKA_PUBLIC_EXPONENT, "\x03", 1), p = A(CKA_PRIME, "\x17", 1),
                     g = A(CKA_BASE, "\x05", 1), q = A(CKA_SUBPRIME, "\x0b", 1), y = A(CKA_VALUE, "\x08", 1),
                     params = A(CKA_EC_PARAMS, "\x06\x00", 2), point = A(CKA_EC_POINT, "\x04\x00", 2);
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    CK_ULONG version;
    CK_RV rv;
    unsigned count;
  };
  const Row rows[] = {
      {"rsa", key(&kRsa, {n, e}), 0, CKR_OK, 21},
      {"rsa without modulus", key(&kRsa, {e}), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"rsa with modulus bits", key(&kRsa, {n, e, A(CKA_MODULUS_BITS, &kBits, 8)}), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"rsa at 2.20", key(&kRsa, {n, e}), 0x214, CKR_OK, 23},
      {"rsa at 2.10", key(&kRsa, {n, e}), 0x20A, CKR_OK, 19},
      {"dh", key(&kDh, {p, g, y}), 0, CKR_OK, 21},
      {"dsa", key(&kDsa, {p, q, g, y}), 0, CKR_OK, 22},
      {"dsa without value", key(&kDsa, {p, q, g}), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"kea", key(&kKea, {p, q, g, y}), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"ec", key(&kEc, {params, point}), 0, CKR_OK, 20},
      {"ec without point", key(&kEc, {params}), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"x9.42", key(&kX942, {p, g, q, y}), 0, CKR_OK, 22},
      {"x9.42 at 2.10", key(&kX942, {p, g, q, y}), 0x20A, CKR_TEMPLATE_INCONSISTENT, 0},
      {"local true", key(&kRsa, {n, e, A(CKA_LOCAL, &kYes, 1)}), 0, CKR_ATTRIBUTE_READ_ONLY, 0},
      {"wrap template at 2.12", key(&kRsa, {n, e, A(CKA_WRAP_TEMPLATE, nullptr, 0)}), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"a private exponent", key(&kRsa, {n, e, A(CKA_PRIVATE_EXPONENT, "\x01", 1)}), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
  };
  for (const Row& r : rows) {
    CPkcs11Object* out = nullptr;
    EXPECT_EQ(CPkcs11Object::Create(r.t.data(), r.t.size(), &out, r.version), r.rv) << r.what;
    std::unique_ptr<CPkcs11Object> made(out);
    if (r.rv != CKR_OK) continue;
    ASSERT_NE(out, nullptr) << r.what;
    EXPECT_EQ(out->GetAttributeCount(), r.count) << r.what;
    // Everything of a public key reads back.
    EXPECT_EQ(out->CompareObject(r.t.data(), r.t.size()), CKR_OK) << r.what;
  }
}

TEST(P11PublicKey, GenerateAndSetRules)
{
  const CK_ULONG bits4 = 2048;
  struct Row {
    const char* what;
    CK_KEY_TYPE key;
    std::vector<CK_ATTRIBUTE> t;
    int op;
    CK_RV rv;
  };
  const Row rows[] = {
      {"rsa generate", CKK_RSA, {A(CKA_MODULUS_BITS, &kBits, 8), A(CKA_PUBLIC_EXPONENT, "\x03", 1)},
       P11_TEMPLATE_CHECK_GENERATE, CKR_OK},
      {"rsa generate without bits", CKK_RSA, {A(CKA_PUBLIC_EXPONENT, "\x03", 1)}, P11_TEMPLATE_CHECK_GENERATE,
       CKR_TEMPLATE_INCOMPLETE},
      {"rsa generate with 4-byte bits", CKK_RSA, {A(CKA_MODULUS_BITS, &bits4, 4)}, P11_TEMPLATE_CHECK_GENERATE,
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"rsa generate with a modulus", CKK_RSA, {A(CKA_MODULUS_BITS, &kBits, 8), A(CKA_MODULUS, "\x01", 1)},
       P11_TEMPLATE_CHECK_GENERATE, CKR_TEMPLATE_INCONSISTENT},
      {"ec generate", CKK_EC, {A(CKA_EC_PARAMS, "\x06\x00", 2)}, P11_TEMPLATE_CHECK_GENERATE, CKR_OK},
      {"ec generate with a point", CKK_EC, {A(CKA_EC_PARAMS, "\x06\x00", 2), A(CKA_EC_POINT, "\x04", 1)},
       P11_TEMPLATE_CHECK_GENERATE, CKR_TEMPLATE_INCOMPLETE},
      {"dh generate with a value", CKK_DH,
       {A(CKA_PRIME, "\x17", 1), A(CKA_BASE, "\x05", 1), A(CKA_VALUE, "\x01", 1)}, P11_TEMPLATE_CHECK_GENERATE,
       CKR_TEMPLATE_INCONSISTENT},
      {"dsa generate without subprime", CKK_DSA, {A(CKA_PRIME, "\x17", 1), A(CKA_BASE, "\x05", 1)},
       P11_TEMPLATE_CHECK_GENERATE, CKR_TEMPLATE_INCOMPLETE},
      {"set trusted", CKK_RSA, {A(CKA_TRUSTED, &kYes, 1)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
      {"set the exponent", CKK_RSA, {A(CKA_PUBLIC_EXPONENT, "\x03", 1)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
      {"set encrypt", CKK_RSA, {A(CKA_ENCRYPT, &kYes, 1)}, P11_TEMPLATE_CHECK_SET, CKR_OK},
      {"set the point", CKK_EC, {A(CKA_EC_POINT, "\x04", 1)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CPkcs11ObjectPublicKey::CheckTemplate(r.t.data(), r.t.size(), r.op, r.key, 0), r.rv) << r.what;

  CPkcs11ObjectRsaPublicKey rsa;
  EXPECT_EQ(rsa.GetModulusBits(), 0u);
  EXPECT_EQ(rsa.SetAttributeValue(CKA_MODULUS_BITS, &kBits, 4), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(rsa.SetAttributeValue(CKA_MODULUS_BITS, &kBits, 8), CKR_OK);
  EXPECT_EQ(rsa.GetModulusBits(), 2048u);
  rsa.SetVersion(0x214);
  CK_ATTRIBUTE wrap[2] = {A(CKA_TOKEN, &kYes, 1), A(CKA_LABEL, "w", 1)};
  ASSERT_EQ(rsa.SetAttributeValue(CKA_WRAP_TEMPLATE, wrap, sizeof wrap), CKR_OK);
  CK_ULONG count = 0;
  ASSERT_NE(rsa.GetWrapTemplate(&count), nullptr);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(rsa.SetAttributeValue(CKA_WRAP_TEMPLATE, wrap, 5), CKR_OK);
  EXPECT_EQ(rsa.GetWrapTemplateCount(), ~0UL);
  EXPECT_TRUE(rsa.IsAttributeExtractable(CKA_MODULUS));
}

}  // namespace
