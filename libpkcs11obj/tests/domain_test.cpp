// Domain-parameter objects: the create, generate and set rules of each kind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "p11domain.h"

namespace {

const CK_ULONG kDomain = CKO_DOMAIN_PARAMETERS, kDsa = CKK_DSA, kDh = CKK_DH, kX942 = CKK_X9_42_DH, kEc = CKK_EC,
               kBits = 2048;
const CK_BBOOL kYes = 1;
CK_ATTRIBUTE A(CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return {type, const_cast<void*>(p), len}; }

TEST(P11Domain, CreateTable)
{
  const std::vector<CK_ATTRIBUTE> dh = {A(CKA_CLASS, &kDomain, 8), A(CKA_KEY_TYPE, &kDh, 8), A(CKA_PRIME, "\x17", 1),
                                        A(CKA_BASE, "\x05", 1)};
  auto with = [](std::vector<CK_ATTRIBUTE> t, CK_ATTRIBUTE a) {
    t.push_back(a);
    return t;
  };
  auto without = [](std::vector<CK_ATTRIBUTE> t, CK_ATTRIBUTE_TYPE type) {
    std::vector<CK_ATTRIBUTE> out;
    for (const CK_ATTRIBUTE& a : t)
      if (a.type != type) out.push_back(a);
    return out;
  };
  auto keyed = [&](const CK_ULONG* key) {
    std::vector<CK_ATTRIBUTE> t = without(dh, CKA_KEY_TYPE);
    t.push_back(A(CKA_KEY_TYPE, key, 8));
    return t;
  };
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    CK_ULONG version;
    CK_RV rv;
    unsigned count;
  };
  const Row rows[] = {
      {"dh", dh, 0, CKR_OK, 10},
      {"dh with prime bits", with(dh, A(CKA_PRIME_BITS, &kBits, 8)), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"dh without base", without(dh, CKA_BASE), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"dh with local true", with(dh, A(CKA_LOCAL, &kYes, 1)), 0, CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {"dh with a subprime", with(dh, A(CKA_SUBPRIME, "\x0b", 1)), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"dh at 2.10", dh, 0x20A, CKR_TEMPLATE_INCONSISTENT, 0},
      {"dsa without subprime", keyed(&kDsa), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"dsa", with(keyed(&kDsa), A(CKA_SUBPRIME, "\x0b", 1)), 0, CKR_OK, 11},
      {"x9.42", keyed(&kX942), 0, CKR_OK, 12},
      {"ec domain", keyed(&kEc), 0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"no key type", without(dh, CKA_KEY_TYPE), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"no key type, no parameters", {A(CKA_CLASS, &kDomain, 8)}, 0, CKR_TEMPLATE_INCOMPLETE, 0},
  };
  for (const Row& r : rows) {
    CPkcs11Object* out = nullptr;
    EXPECT_EQ(CPkcs11Object::Create(r.t.data(), r.t.size(), &out, r.version), r.rv) << r.what;
    std::unique_ptr<CPkcs11Object> made(out);
    if (r.rv != CKR_OK) continue;
    ASSERT_NE(out, nullptr) << r.what;
    EXPECT_EQ(out->GetAttributeCount(), r.count) << r.what;
    CK_ULONG bits = 0;
    EXPECT_TRUE(out->GetObjectAttributeUlong(CKA_PRIME_BITS, &bits));
    EXPECT_EQ(bits, ~0UL);
    EXPECT_EQ(out->CompareObject(r.t.data(), r.t.size()), CKR_OK);
  }
}

TEST(P11Domain, KindRules)
{
  struct Row {
    const char* what;
    CK_RV (*check)(const CK_ATTRIBUTE*, CK_ULONG, int, CK_ULONG);
    std::vector<CK_ATTRIBUTE> t;
    int op;
    CK_RV rv;
  };
  const Row rows[] = {
      {"dsa generate with bits", CPkcs11ObjectDsaDomainParameters::CheckTemplate, {A(CKA_PRIME_BITS, &kBits, 8)},
       P11_TEMPLATE_CHECK_GENERATE, CKR_OK},
      {"dsa generate with a prime", CPkcs11ObjectDsaDomainParameters::CheckTemplate,
       {A(CKA_PRIME_BITS, &kBits, 8), A(CKA_PRIME, "\x17", 1)}, P11_TEMPLATE_CHECK_GENERATE, CKR_TEMPLATE_INCONSISTENT},
      {"dsa generate without bits", CPkcs11ObjectDsaDomainParameters::CheckTemplate, {}, P11_TEMPLATE_CHECK_GENERATE,
       CKR_TEMPLATE_INCOMPLETE},
      {"x9.42 with a dh key type", CPkcs11ObjectX942DhDomainParameters::CheckTemplate,
       {A(CKA_CLASS, &kDomain, 8), A(CKA_KEY_TYPE, &kDh, 8), A(CKA_PRIME, "\x17", 1), A(CKA_BASE, "\x05", 1)},
       P11_TEMPLATE_CHECK_CREATE, CKR_TEMPLATE_INCONSISTENT},
      {"dh set of the base", CPkcs11ObjectDhDomainParameters::CheckTemplate, {A(CKA_BASE, "\x05", 1)},
       P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
      {"dh set of the label", CPkcs11ObjectDhDomainParameters::CheckTemplate, {A(CKA_LABEL, "l", 1)},
       P11_TEMPLATE_CHECK_SET, CKR_OK},
      {"x9.42 set of subprime bits", CPkcs11ObjectX942DhDomainParameters::CheckTemplate,
       {A(CKA_SUBPRIME_BITS, &kBits, 8)}, P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
      {"dsa set of the token flag", CPkcs11ObjectDsaDomainParameters::CheckTemplate, {A(CKA_TOKEN, &kYes, 1)},
       P11_TEMPLATE_CHECK_SET, CKR_ATTRIBUTE_READ_ONLY},
  };
  for (const Row& r : rows) {
    const CK_ATTRIBUTE* t = r.t.empty() ? nullptr : r.t.data();
    EXPECT_EQ(r.check(t, r.t.size(), r.op, 0), r.rv) << r.what;
  }
  EXPECT_EQ(CPkcs11ObjectDomainParameters::CheckTemplate(nullptr, 0, P11_TEMPLATE_CHECK_SET, CKK_EC, 0),
            CKR_TEMPLATE_INCONSISTENT);
  CPkcs11ObjectDhDomainParameters dh;
  EXPECT_EQ(dh.SetAttributeValue(CKA_PRIME_BITS, &kBits, 4), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(dh.SetAttributeValue(CKA_PRIME_BITS, &kBits, 8), CKR_OK);
  CK_ULONG bits = 0;
  EXPECT_TRUE(dh.GetObjectAttributeUlong(CKA_PRIME_BITS, &bits));
  EXPECT_EQ(bits, 2048u);
  EXPECT_EQ(dh.GetKeyType(), CKK_DH);
}

}  // namespace
