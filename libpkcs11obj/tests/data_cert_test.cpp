// Data and certificate objects: creation and checks by version, reading
// back, set rules, and copies through the all-attributes table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "p11cert.h"
#include "p11data.h"
#include "p11names.h"
#include "pkcs11karven.h"

namespace {

constexpr CK_ULONG kAll = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kUrl = 0x89, kSubjHash = 0x8A, kIssHash = 0x8B, kCategory = 0x87, kCopyable = 0x171;
const CK_ULONG kData = CKO_DATA, kCert = CKO_CERTIFICATE, kX509 = CKC_X_509, kAttrCert = CKC_X_509_ATTR_CERT,
               kWtls = CKC_WTLS;
const CK_BBOOL kYes = 1;

CK_ATTRIBUTE A(CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return {type, const_cast<void*>(p), len}; }

TEST(P11DataCert, CreateTable)
{
  const std::vector<CK_ATTRIBUTE> x509 = {A(CKA_CLASS, &kCert, 8), A(CKA_CERTIFICATE_TYPE, &kX509, 8),
                                          A(CKA_SUBJECT, "\x30\x00", 2), A(CKA_VALUE, "\x30\x03\x02\x01\x01", 5)};
  auto with = [](std::vector<CK_ATTRIBUTE> t, std::initializer_list<CK_ATTRIBUTE> more) {
    t.insert(t.end(), more);
    return t;
  };
  auto without = [](std::vector<CK_ATTRIBUTE> t, CK_ATTRIBUTE_TYPE type) {
    std::vector<CK_ATTRIBUTE> out;
    for (const CK_ATTRIBUTE& a : t)
      if (a.type != type) out.push_back(a);
    return out;
  };
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    CK_ULONG version;
    CK_RV rv;
    unsigned count;  // visible attributes of the object made
  };
  const Row rows[] = {
      {"data", {A(CKA_CLASS, &kData, 8), A(CKA_VALUE, "abc", 3), A(CKA_LABEL, "x", 1)}, 0, CKR_OK, 8},
      {"data at 2.01 has no object id", {A(CKA_CLASS, &kData, 8)}, 0x201, CKR_OK, 7},
      {"data at 2.30", {A(CKA_CLASS, &kData, 8)}, 0x21E, CKR_OK, 9},
      {"data with a certificate type", {A(CKA_CLASS, &kData, 8), A(CKA_CERTIFICATE_TYPE, &kX509, 8)}, 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"data with an object id at 2.01", {A(CKA_CLASS, &kData, 8), A(CKA_OBJECT_ID, "\x06\x00", 2)}, 0x201,
       CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"data with local", {A(CKA_CLASS, &kData, 8), A(CKA_LOCAL, &kYes, 1)}, 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"x509", x509, 0, CKR_OK, 12},
      {"x509 at 2.20", x509, 0x214, CKR_OK, 20},
      {"x509 at every version", x509, P11_VERSION_ALL, CKR_OK, 22},
      {"x509 without subject", without(x509, CKA_SUBJECT), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"x509 without value", without(x509, CKA_VALUE), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"x509 without type", without(x509, CKA_CERTIFICATE_TYPE), 0, CKR_TEMPLATE_INCOMPLETE, 0},
      {"attribute certificate", with(without(x509, CKA_CERTIFICATE_TYPE), {A(CKA_CERTIFICATE_TYPE, &kAttrCert, 8)}),
       0, CKR_TEMPLATE_INCONSISTENT, 0},
      {"wtls certificate", with(without(x509, CKA_CERTIFICATE_TYPE), {A(CKA_CERTIFICATE_TYPE, &kWtls, 8)}), 0,
       CKR_TEMPLATE_INCONSISTENT, 0},
      {"x509 with local", with(x509, {A(CKA_LOCAL, &kYes, 1)}), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"x509 with an url at 2.12", with(x509, {A(kUrl, "u", 1)}), 0, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"x509 empty value at 2.20", with(without(x509, CKA_VALUE), {A(CKA_VALUE, "", 0)}), 0x214,
       CKR_TEMPLATE_INCOMPLETE, 0},
      {"x509 empty value at 2.12", with(without(x509, CKA_VALUE), {A(CKA_VALUE, "", 0)}), 0, CKR_OK, 12},
      {"x509 url without hashes", with(without(x509, CKA_VALUE), {A(CKA_VALUE, "", 0), A(kUrl, "u", 1)}), 0x214,
       CKR_TEMPLATE_INCOMPLETE, 0},
      {"x509 url with hashes",
       with(without(x509, CKA_VALUE), {A(CKA_VALUE, "", 0), A(kUrl, "u", 1), A(kSubjHash, "h", 1), A(kIssHash, "i", 1)}),
       0x214, CKR_OK, 20},
      {"x509 with the vendor attribute", with(x509, {A(CKA_KARVEN_QUALIFIED_OBJECT, &kYes, 1)}), 0,
       CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"no class", {A(CKA_VALUE, "abc", 3)}, 0, CKR_TEMPLATE_INCOMPLETE, 0},
  };
  for (const Row& r : rows) {
    CPkcs11Object* out = nullptr;
    EXPECT_EQ(CPkcs11Object::Create(r.t.data(), r.t.size(), &out, r.version), r.rv) << r.what;
    std::unique_ptr<CPkcs11Object> made(out);
    if (r.rv != CKR_OK) {
      EXPECT_EQ(out, nullptr) << r.what;
      continue;
    }
    ASSERT_NE(out, nullptr) << r.what;
    EXPECT_EQ(out->GetAttributeCount(), r.count) << r.what;
    EXPECT_EQ(out->GetVersion(), r.version ? r.version : 0x20Cu);
    // Every template value reads back.
    for (const CK_ATTRIBUTE& a : r.t) {
      std::vector<unsigned char> buf(a.ulValueLen + 1);
      CK_ATTRIBUTE q = {a.type, buf.data(), a.ulValueLen};
      EXPECT_EQ(out->GetObjectAttributes(&q, 1), CKR_OK) << r.what << std::hex << a.type;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), q.ulValueLen),
                std::string(static_cast<const char*>(a.pValue), a.ulValueLen));
    }
  }
}

TEST(P11DataCert, DefaultsOfCreatedObjects)
{
  CK_ATTRIBUTE d[] = {A(CKA_CLASS, &kData, 8), A(CKA_VALUE, "abc", 3), A(CKA_LABEL, "x", 1)};
  CPkcs11Object* out = nullptr;
  ASSERT_EQ(CPkcs11Object::Create(d, 3, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> data(out);
  unsigned char oid[4];
  CK_BBOOL copyable = 0;
  CK_ATTRIBUTE q[] = {{CKA_OBJECT_ID, oid, sizeof oid}, {kCopyable, &copyable, 1}};
  EXPECT_EQ(data->GetObjectAttributes(q, 2), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(q[0].ulValueLen, 0u);
  EXPECT_EQ(q[1].ulValueLen, kAll);
  EXPECT_TRUE(data->IsModifiableObject());
  EXPECT_FALSE(data->IsTokenObject());

  CK_ATTRIBUTE x[] = {A(CKA_CLASS, &kCert, 8), A(CKA_CERTIFICATE_TYPE, &kX509, 8), A(CKA_SUBJECT, "s", 1),
                      A(CKA_VALUE, "v", 1)};
  ASSERT_EQ(CPkcs11Object::Create(x, 4, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> cert(out);
  CK_BBOOL trusted = 9;
  char url[4];
  CK_ATTRIBUTE r[] = {{CKA_TRUSTED, &trusted, 1}, {kUrl, url, sizeof url}};
  EXPECT_EQ(cert->GetObjectAttributes(r, 2), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(trusted, 0);
  EXPECT_EQ(r[1].ulValueLen, kAll);
  auto* x509 = dynamic_cast<CPkcs11ObjectX509Certificate*>(cert.get());
  ASSERT_NE(x509, nullptr);
  CK_ULONG len = 0;
  const void* value = x509->GetValue(&len);
  EXPECT_EQ(std::string(static_cast<const char*>(value), len), "v");
  EXPECT_EQ(x509->GetIdLen(), 0u);
  // The name-hash algorithm defaults to SHA-1 where the version has it.
  CPkcs11ObjectX509Certificate all;
  all.SetVersion(P11_VERSION_ALL);
  CK_ULONG nameHash = 0;
  EXPECT_TRUE(all.GetObjectAttributeUlong(0x8C, &nameHash));
  EXPECT_EQ(nameHash, 0x220u);
}

TEST(P11DataCert, SetRules)
{
  CPkcs11ObjectX509Certificate cert;
  CPkcs11ObjectData data;
  const CK_ULONG cat = 2;
  struct Row {
    const char* what;
    CPkcs11Object* object;
    CK_ATTRIBUTE a;
    CK_RV rv;
  };
  const Row rows[] = {
      {"x509 value", &cert, A(CKA_VALUE, "v", 1), CKR_ATTRIBUTE_READ_ONLY},
      {"x509 subject", &cert, A(CKA_SUBJECT, "s", 1), CKR_ATTRIBUTE_READ_ONLY},
      {"x509 label", &cert, A(CKA_LABEL, "l", 1), CKR_OK},
      {"x509 id", &cert, A(CKA_ID, "i", 1), CKR_OK},
      {"x509 class", &cert, A(CKA_CLASS, &kCert, 8), CKR_ATTRIBUTE_READ_ONLY},
      {"x509 certificate type", &cert, A(CKA_CERTIFICATE_TYPE, &kX509, 8), CKR_ATTRIBUTE_READ_ONLY},
      {"x509 trusted", &cert, A(CKA_TRUSTED, &kYes, 1), CKR_ATTRIBUTE_READ_ONLY},
      {"x509 token", &cert, A(CKA_TOKEN, &kYes, 1), CKR_ATTRIBUTE_READ_ONLY},
      {"data value", &data, A(CKA_VALUE, "v", 1), CKR_OK},
      {"data private", &data, A(CKA_PRIVATE, &kYes, 1), CKR_ATTRIBUTE_READ_ONLY},
      {"data class", &data, A(CKA_CLASS, &kData, 8), CKR_ATTRIBUTE_READ_ONLY},
      {"data key type", &data, A(CKA_KEY_TYPE, &cat, 8), CKR_ATTRIBUTE_TYPE_INVALID},
  };
  for (const Row& r : rows) EXPECT_EQ(r.object->CheckObjectTemplate(&r.a, 1, P11_TEMPLATE_CHECK_SET), r.rv) << r.what;

  // A 4-byte category is refused when it is set.
  cert.SetVersion(0x214);
  EXPECT_EQ(cert.SetAttributeValue(kCategory, &cat, 4), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(cert.SetAttributeValue(kCategory, &cat, 8), CKR_OK);
  // The vendor attribute is valid for certificates but settable only as an extra one.
  EXPECT_EQ(cert.SetAttributeValue(CKA_KARVEN_QUALIFIED_OBJECT, &kYes, 1), CKR_ATTRIBUTE_TYPE_INVALID);
  ASSERT_TRUE(cert.AddExtraAttribute(CKA_KARVEN_QUALIFIED_OBJECT, P11_AVT_BOOL, nullptr, 0));
  EXPECT_EQ(cert.SetAttributeValue(CKA_KARVEN_QUALIFIED_OBJECT, &kYes, 1), CKR_OK);
  CK_BBOOL q = 0;
  EXPECT_TRUE(cert.GetObjectAttributeBool(CKA_KARVEN_QUALIFIED_OBJECT, &q));
  EXPECT_EQ(q, 1);
}

TEST(P11DataCert, CopiesThroughTheAttributesTable)
{
  CK_ATTRIBUTE x[] = {A(CKA_CLASS, &kCert, 8), A(CKA_CERTIFICATE_TYPE, &kX509, 8), A(CKA_SUBJECT, "subj", 4),
                      A(CKA_VALUE, "value", 5), A(CKA_LABEL, "orig", 4)};
  CPkcs11Object* out = nullptr;
  ASSERT_EQ(CPkcs11Object::Create(x, 5, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> cert(out);
  CK_ATTRIBUTE change[] = {A(CKA_LABEL, "copy", 4)};
  CPkcs11Object* copy = nullptr;
  ASSERT_EQ(cert->CopyObject(change, 1, &copy), CKR_OK);
  std::unique_ptr<CPkcs11Object> c(copy);
  EXPECT_EQ(c->CompareObject(x, 4), CKR_OK);
  EXPECT_EQ(cert->CompareObject(change, 1), CKR_ATTRIBUTE_DIFFERENT);
  EXPECT_EQ(c->CompareObject(change, 1), CKR_OK);
  // A template the copy does not accept destroys it.
  const CK_ULONG bad = 7;
  CK_ATTRIBUTE wrong[] = {A(CKA_MODULUS_BITS, &bad, 8)};
  copy = reinterpret_cast<CPkcs11Object*>(1);
  EXPECT_EQ(cert->CopyObject(wrong, 1, &copy), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(cert->CopyObject(change, 1, nullptr), CKR_ARGUMENTS_BAD);

  CK_ATTRIBUTE d[] = {A(CKA_CLASS, &kData, 8), A(CKA_APPLICATION, "app", 3), A(CKA_VALUE, "abc", 3)};
  ASSERT_EQ(CPkcs11Object::Create(d, 3, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11Object> data(out);
  ASSERT_EQ(data->CopyObject(nullptr, 0, &copy), CKR_OK);
  std::unique_ptr<CPkcs11Object> dc(copy);
  EXPECT_EQ(dc->CompareObject(d, 3), CKR_OK);
}

}  // namespace
