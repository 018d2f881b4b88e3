// Private-key objects: templates by class, operation and version, the
// secret-material rule, and the one-way sensitive and extractable flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "p11privkey.h"

namespace {

constexpr CK_ULONG kAll = ~0UL;
const CK_ULONG kPriv = CKO_PRIVATE_KEY, kRsa = CKK_RSA, kDh = CKK_DH, kDsa = CKK_DSA, kEc = CKK_EC, kX942 = CKK_X9_42_DH,
               kKea = CKK_KEA, kBits = 1024, kFlags = 0;
const CK_BBOOL kYes = 1, kNo = 0;
constexpr CK_ATTRIBUTE_TYPE kPrime1 = 0x124, kValueBits = 0x160, kAlwaysSensitive = 0x165, kWrapWithTrusted = 0x210,
                            kSecondaryAuth = 0x200;
CK_ATTRIBUTE A(CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return {type, const_cast<void*>(p), len}; }

std::vector<CK_ATTRIBUTE> base(const CK_ULONG* key) { return {A(CKA_CLASS, &kPriv, 8), A(CKA_KEY_TYPE, key, 8)}; }
std::vector<CK_ATTRIBUTE> plus(std::vector<CK_ATTRIBUTE> t, std::initializer_list<CK_ATTRIBUTE> more)
{
  t.insert(t.end(), more);
  return t;
}

TEST(P11PrivateKey, CreateTable)
{
  const CK_ATTRIBUTE p = A(CKA_PRIME, "\x17", 1), g = A(CKA_BASE, "\x05", 1), q = A(CKA_SUBPRIME, "\x0b", 1),
                     x = A(CKA_VALUE, "\x03", 1), ec = A(CKA_EC_PARAMS, "\x06\x01\x01", 3);
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    CK_ULONG version;
    CK_RV rv;
    unsigned count;
  };
  const Row rows[] = {
      {"rsa without material", base(&kRsa), 0, CKR_OK, 32},
      {"rsa at 2.20", base(&kRsa), 0x214, CKR_OK, 33},
      {"rsa at 2.01", base(&kRsa), 0x201, CKR_OK, 28},
      {"rsa at every version", base(&kRsa), P11_VERSION_ALL, CKR_OK, 36},
      {"dh", plus(base(&kDh), {p, g, x}), 0, CKR_OK, 28},
      {"dh without value", plus(base(&kDh), {p, g}), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"dh with value bits", plus(base(&kDh), {p, g, x, A(kValueBits, &kBits, 8)}), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"dsa", plus(base(&kDsa), {p, q, g, x}), 0, CKR_OK, 28},
      {"dsa without subprime", plus(base(&kDsa), {p, g, x}), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"kea", plus(base(&kKea), {p, q, g, x}), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"ec", plus(base(&kEc), {ec, x}), 0, CKR_OK, 26},
      {"x9.42 without subprime", plus(base(&kX942), {p, g, x}), 0, CKR_OK, 28},
      {"x9.42 at 2.10", plus(base(&kX942), {p, g, x}), 0x20A, CKR_TEMPLATE_INCONSISTENT, 0},
      {"always sensitive", plus(base(&kRsa), {A(kAlwaysSensitive, &kNo, 1)}), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"local true", plus(base(&kRsa), {A(CKA_LOCAL, &kYes, 1)}), 0, CKR_ATTRIBUTE_READ_ONLY, 0},
      {"wrap with trusted at 2.12", plus(base(&kRsa), {A(kWrapWithTrusted, &kYes, 1)}), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"unwrap template at 2.12", plus(base(&kRsa), {A(CKA_UNWRAP_TEMPLATE, nullptr, 0)}), 0, CKR_ATTRIBUTE_TYPE_INVALID,
       0},
      {"secondary auth at 2.12", plus(base(&kRsa), {A(kSecondaryAuth, &kNo, 1)}), 0, CKR_OK, 32},
      {"secondary auth at 2.20", plus(base(&kRsa), {A(kSecondaryAuth, &kNo, 1)}), 0x214, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"auth pin flags of 4 bytes", plus(base(&kRsa), {A(CKA_AUTH_PIN_FLAGS, &kFlags, 4)}), 0,
       CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {"rsa with the modulus bits", plus(base(&kRsa), {A(CKA_MODULUS_BITS, &kBits, 8)}), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"no key type", {A(CKA_CLASS, &kPriv, 8)}, 0, CKR_TEMPLATE_INCOMPLETE, 0},
  };
  for (const Row& r : rows) {
    CPkcs11Object* out = nullptr;
    EXPECT_EQ(CPkcs11Object::Create(r.t.data(), r.t.size(), &out, r.version), r.rv) << r.what;
    std::unique_ptr<CPkcs11Object> made(out);
    if (r.rv != CKR_OK) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr) << r.what;
    EXPECT_EQ(out->GetAttributeCount(), r.count) << r.what;
    EXPECT_EQ(out->GetObjectClass(), CKO_PRIVATE_KEY);
  }
}

TEST(P11PrivateKey, SecretMaterialIsUnreadableWhileSensitive)
{
  struct Row {
    CK_BBOOL sensitive, extractable;
    bool readable;
  };
  const Row rows[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}, {1, 0, false}};
  for (const Row& r : rows) {
    const std::vector<CK_ATTRIBUTE> t =
        plus(base(&kRsa), {A(CKA_MODULUS, "\xC5\x01", 2), A(CKA_PRIVATE_EXPONENT, "\x11\x22", 2),
                           A(kPrime1, "\x0b", 1), A(CKA_SENSITIVE, &r.sensitive, 1),
                           A(CKA_EXTRACTABLE, &r.extractable, 1)});
    CPkcs11Object* out = nullptr;
    ASSERT_EQ(CPkcs11Object::Create(t.data(), t.size(), &out, 0), CKR_OK);
    std::unique_ptr<CPkcs11Object> key(out);
    unsigned char d[4], m[4], p1[4];
    CK_ATTRIBUTE read[] = {{CKA_PRIVATE_EXPONENT, d, sizeof d}, {CKA_MODULUS, m, sizeof m}, {kPrime1, p1, 0}};
    EXPECT_EQ(key->GetObjectAttributes(read, 3), r.readable ? CKR_BUFFER_TOO_SMALL : CKR_ATTRIBUTE_SENSITIVE);
    EXPECT_EQ(read[0].ulValueLen, r.readable ? 2u : kAll);
    EXPECT_EQ(read[1].ulValueLen, 2u);  // the modulus is public
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m), 2), "\xC5\x01");
    if (r.readable) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(d), 2), "\x11\x22");
    }
  }
}

TEST(P11PrivateKey, SensitiveAndExtractableOnlyOneWay)
{
  const std::vector<CK_ATTRIBUTE> t =
      plus(base(&kRsa), {A(CKA_SENSITIVE, &kYes, 1), A(CKA_EXTRACTABLE, &kNo, 1)});
  CPkcs11Object* out = nullptr;
  ASSERT_EQ(CPkcs11Object::Create(t.data(), t.size(), &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> key(out);
  struct Row {
    CK_ATTRIBUTE a;
    CK_RV rv;
  };
  const Row rows[] = {
      {A(CKA_SENSITIVE, &kNo, 1), CKR_ATTRIBUTE_READ_ONLY},
      {A(CKA_SENSITIVE, &kYes, 1), CKR_OK},
      {A(CKA_EXTRACTABLE, &kYes, 1), CKR_ATTRIBUTE_READ_ONLY},
      {A(CKA_EXTRACTABLE, &kNo, 1), CKR_OK},
      {A(CKA_PUBLIC_EXPONENT, "\x01\x00\x01", 3), CKR_OK},
      {A(CKA_MODULUS, "\x01", 1), CKR_ATTRIBUTE_READ_ONLY},
      {A(kAlwaysSensitive, &kYes, 1), CKR_ATTRIBUTE_READ_ONLY},
      {A(CKA_KEY_TYPE, &kRsa, 8), CKR_ATTRIBUTE_READ_ONLY},
  };
  for (const Row& r : rows) EXPECT_EQ(key->CheckObjectTemplate(&r.a, 1, P11_TEMPLATE_CHECK_SET), r.rv) << std::hex << r.a.type;
  // A key that is neither sensitive nor unextractable may become both.
  CPkcs11ObjectRsaPrivateKey open;
  CK_ATTRIBUTE both[] = {A(CKA_SENSITIVE, &kYes, 1), A(CKA_EXTRACTABLE, &kNo, 1)};
  EXPECT_EQ(open.CheckObjectTemplate(both, 2, P11_TEMPLATE_CHECK_SET), CKR_OK);
}

TEST(P11PrivateKey, GenerateRules)
{
  struct Row {
    const char* what;
    CK_KEY_TYPE key;
    std::vector<CK_ATTRIBUTE> t;
    CK_RV rv;
  };
  const Row rows[] = {
      {"ec with parameters", CKK_EC, {A(CKA_EC_PARAMS, "\x06\x00", 2)}, CKR_TEMPLATE_INCONSISTENT},
      {"ec plain", CKK_EC, {A(CKA_SIGN, &kYes, 1)}, CKR_OK},
      {"rsa with a prime", CKK_RSA, {A(kPrime1, "\x0b", 1)}, CKR_TEMPLATE_INCONSISTENT},
      {"rsa with the public exponent", CKK_RSA, {A(CKA_PUBLIC_EXPONENT, "\x03", 1)}, CKR_OK},
      {"kea without a key type", CKK_KEA, {A(CKA_SIGN, &kYes, 1)}, CKR_OK},
      {"never extractable", CKK_RSA, {A(0x164, &kNo, 1)}, CKR_TEMPLATE_INCONSISTENT},
      {"key generation mechanism", CKK_RSA, {A(0x166, &kBits, 8)}, CKR_TEMPLATE_INCONSISTENT},
      {"ec key type", CKK_RSA, {A(CKA_KEY_TYPE, &kEc, 8)}, CKR_TEMPLATE_INCONSISTENT},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CPkcs11ObjectPrivateKey::CheckTemplate(r.t.data(), r.t.size(), P11_TEMPLATE_CHECK_GENERATE, r.key, 0), r.rv)
        << r.what;
  // A DH key's value bits: 0 as 8 bytes when new; other widths read big-endian.
  CPkcs11ObjectDhPrivateKey dh;
  CK_ULONG bits = 7;
  EXPECT_TRUE(dh.GetObjectAttributeUlong(kValueBits, &bits));
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(dh.SetAttributeValue(kValueBits, "\x01\x00", 2), CKR_OK);
  EXPECT_EQ(dh.GetValueBits(), 256u);
  CPkcs11ObjectX942DhPrivateKey old;
  old.SetVersion(0x20A);
  EXPECT_EQ(old.CheckObjectTemplate(nullptr, 0, P11_TEMPLATE_CHECK_GENERATE), CKR_TEMPLATE_INCONSISTENT);
}

}  // namespace
