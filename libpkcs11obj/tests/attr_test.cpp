// Attribute and template helpers: value kinds, key and class sets, template
// lookups, plain-template objects, caller buffers, text fields, formatting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p11attr.h"
#include "pkcs11karven.h"

namespace {

TEST(P11Attr, ValueKindsAndSizes)
{
  struct Row {
    CK_ATTRIBUTE_TYPE type;
    Pkcs11AttributeValueType kind;
    CK_ULONG size;
  };
  const Row rows[] = {
      {CKA_CLASS, P11_AVT_CLASS, 8},
      {CKA_TOKEN, P11_AVT_BOOL, 1},
      {CKA_LABEL, P11_AVT_STRING, ~0UL},
      {CKA_VALUE, P11_AVT_BYTES, ~0UL},
      {CKA_MODULUS_BITS, P11_AVT_ULONG, 8},
      {CKA_MODULUS, P11_AVT_BIGINT, ~0UL},
      {CKA_AUTH_PIN_FLAGS, P11_AVT_FLAGS, 8},
      {CKA_SUBJECT, P11_AVT_DER, ~0UL},
      {CKA_START_DATE, P11_AVT_DATE, ~0UL},
      {CKA_KEY_TYPE, P11_AVT_KEY_TYPE, 8},
      {CKA_WRAP_TEMPLATE, P11_AVT_TEMPLATE, ~0UL},
      {CKA_ALLOWED_MECHANISMS, P11_AVT_MECHANISM_ARRAY, ~0UL},
      {0x220, P11_AVT_OTP_FORMAT, 8},
      {0x224, P11_AVT_OTP_REQUIREMENT, 8},
      {0xCE536351, P11_AVT_NSS_TRUST, 8},
      {CKA_KARVEN_QUALIFIED_OBJECT, P11_AVT_BOOL, 1},
      {CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE, P11_AVT_ULONG, 8},
      {0x7777, P11_AVT_NONE, ~0UL},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(P11GetAttributeValueType(r.type), r.kind) << std::hex << r.type;
    EXPECT_EQ(P11GetAttributeSize(r.type), r.size) << std::hex << r.type;
    EXPECT_EQ(P11HasAttributeConstantLength(r.type), r.size != ~0UL);
  }
  // Exactly the kinds 2, 3, 5, 11-15 and 18-20 have a fixed size.
  for (unsigned k = 0; k <= 25; ++k) {
    const bool fixed = k == 2 || k == 3 || k == 5 || (k >= 11 && k <= 15) || (k >= 18 && k <= 20);
    EXPECT_EQ(P11HasAttributeValueTypeConstantLength(static_cast<Pkcs11AttributeValueType>(k)), fixed) << k;
  }
}

TEST(P11Attr, MechanismOperationsAndKeyKinds)
{
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(CKM_RSA_PKCS, CKO_SECRET_KEY), 0x67B00u);
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(CKM_RSA_PKCS, CKO_PRIVATE_KEY), 0x41A00u);
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(CKM_RSA_PKCS, CKO_PUBLIC_KEY), 0x26100u);
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(CKM_RSA_PKCS_KEY_PAIR_GEN, CKO_PRIVATE_KEY), 0x10000u);
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(CKM_SHA256_RSA_PKCS, CKO_PRIVATE_KEY), 0x800u);
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(0x250 /* SHA256 */, CKO_DATA), 0x400u);
  EXPECT_EQ(P11GetAllowedOperationsForMechanism(0x5555, CKO_DATA), 0u);

  struct Row {
    CK_MECHANISM_TYPE mechanism;
    CK_KEY_TYPE key;
    bool input, output;
  };
  const Row rows[] = {
      {CKM_RSA_PKCS, CKK_RSA, true, false},
      {CKM_RSA_PKCS, CKK_AES, false, true},     // wraps secret keys
      {CKM_RSA_PKCS_KEY_PAIR_GEN, CKK_RSA, false, true},
      {0x133 /* DES3_CBC */, CKK_DES3, true, true},
      {0x133, CKK_DES, false, true},
      {CKM_AES_KEY_WRAP_PAD, CKK_AES, true, true},
      {0x1085 /* AES_CBC_PAD */, CKK_RSA, false, true},  // wraps any key
      {CKM_ECDH1_DERIVE, CKK_EC, true, false},
      {0x221 /* SHA_1_HMAC */, CKK_GENERIC_SECRET, true, false},
      {0x5555, CKK_RSA, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(P11IsMechanismSupportedForKeyType(r.mechanism, r.key), r.input) << std::hex << r.mechanism;
    EXPECT_EQ(P11IsMechanismSupportedForOutputKeyType(r.mechanism, r.key), r.output) << std::hex << r.mechanism;
  }
}

TEST(P11Attr, KeySets)
{
  struct Row {
    CK_KEY_TYPE a, b;
    bool kindOf;
  };
  const Row rows[] = {
      {CKK_ANY_3DES, CKK_DES, false},  {CKK_DES3, CKK_ANY_DES, true},    {CKK_ANY, CKK_UNKNOWN, false},
      {CKK_ANY, CKK_RSA, true},        {CKK_UNKNOWN, CKK_UNKNOWN, true}, {CKK_UNKNOWN, CKK_RSA, false},
      {CKK_ANY_SECRET, CKK_ARIA, true}, {CKK_ANY_SECRET, CKK_SEED, true}, {CKK_ANY_SECRET, CKK_CAMELLIA, true},
      {CKK_ANY_SECRET, CKK_ACTI, false}, {CKK_ANY_OTP, CKK_ACTI, true},   {CKK_ANY_OTP, CKK_CAMELLIA, false},
      {CKK_ANY_ASSYMETRIC, CKK_KEA, true}, {CKK_ANY_ASSYMETRIC, CKK_NSS_PKCS8, true},
      {CKK_ANY_ASSYMETRIC, CKK_GENERIC_SECRET, false}, {CKK_ANY_DSA_OR_KEA, CKK_KEA, true},
      {CKK_BATON, CKK_ANY_SKIPJACK_BATON_JUNIPER, true}, {CKK_GENERIC_OR_GOST28147, CKK_GOST28147, true},
      {CKK_GENERIC_OR_GOST28147, CKK_AES, false}, {CKK_AES, CKK_AES, true}, {CKK_AES, CKK_DES, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(P11IsKeyKindOf(r.a, r.b), r.kindOf) << std::hex << r.a << " " << r.b;
    EXPECT_EQ(P11IsKeyKindOf(r.b, r.a), r.kindOf) << "symmetric";
  }
  // The symmetric set holds 0x10-0x21, Camellia, ARIA and SEED; OTP 0x22-0x24.
  for (CK_KEY_TYPE k = 0; k < 0x40; ++k) {
    const bool sym = (k >= 0x10 && k <= 0x21) || k == 0x25 || k == 0x26 || k == 0x2F;
    EXPECT_EQ(P11IsSymmetricKey(k), sym) << k;
    EXPECT_EQ(P11IsOtpKey(k), k >= 0x22 && k <= 0x24) << k;
    EXPECT_EQ(P11IsAsymmetricKey(k), k <= 5) << k;
  }
}

TEST(P11Attr, ClassSets)
{
  struct KeyRow {
    CK_OBJECT_CLASS cls;
    CK_KEY_TYPE key;
    bool ok;
  };
  const KeyRow keys[] = {
      {CKO_PUBLIC_KEY, CKK_EC, true},        {CKO_PRIVATE_KEY, CKK_AES, false},
      {CKO_SECRET_KEY, CKK_AES, true},       {CKO_SECRET_KEY, CKK_RSA, false},
      {CKO_DOMAIN_PARAMETERS, CKK_DH, true}, {CKO_DOMAIN_PARAMETERS, CKK_EC, false},
      {CKO_OTP_KEY, CKK_HOTP, true},         {CKO_ANY_KEY, CKK_UNKNOWN, false},
      {CKO_ANY_KEY, CKK_SEED, true},         {CKO_ANY, CKK_UNKNOWN, true},
      {CKO_UNKNOWN, CKK_UNKNOWN, true},      {CKO_UNKNOWN, CKK_RSA, false},
      {CKO_DATA, CKK_RSA, false},            {CKO_ANY_ASYMMETRIC_KEY, CKK_DSA, true},
  };
  for (const KeyRow& r : keys) EXPECT_EQ(P11IsKeyOfClass(r.cls, r.key), r.ok) << std::hex << r.cls << " " << r.key;
  struct ObjRow {
    CK_OBJECT_CLASS kind, cls;
    bool ok;
  };
  const ObjRow objs[] = {
      {CKO_ANY_KEY, CKO_DOMAIN_PARAMETERS, true}, {CKO_DOMAIN_PARAMETERS, CKO_ANY_KEY, false},
      {CKO_ANY_KEY, CKO_DATA, false},             {CKO_ANY_KEY, CKO_ANY_ASYMMETRIC_KEY, true},
      {CKO_ANY_ASYMMETRIC_KEY, CKO_SECRET_KEY, false}, {CKO_ANY_ASYMMETRIC_KEY, CKO_PRIVATE_KEY, true},
      {CKO_ANY, CKO_UNKNOWN, true},               {CKO_UNKNOWN, CKO_DATA, false},
      {CKO_UNKNOWN, CKO_UNKNOWN, true},           {CKO_DATA, CKO_DATA, true},
  };
  for (const ObjRow& r : objs) EXPECT_EQ(P11IsObjKindOf(r.kind, r.cls), r.ok) << std::hex << r.kind << " " << r.cls;
}

TEST(P11Attr, TemplateLookups)
{
  CK_ULONG cls = CKO_PRIVATE_KEY, key = CKK_RSA;
  unsigned int shortClass = 3;
  CK_BBOOL yes = 1, two[2] = {1, 1};
  CK_ATTRIBUTE good[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &key, sizeof key},
                         {CKA_TOKEN, &yes, 1},          {CKA_PRIVATE, two, 2},
                         {CKA_CLASS, &key, sizeof key}};
  CK_ULONG out = 0;
  EXPECT_EQ(P11GetTemplateAttributeClass(good, 5, &out), CKR_OK);
  EXPECT_EQ(out, CKO_PRIVATE_KEY);  // the first entry
  EXPECT_EQ(P11GetTemplateAttributeKeyType(good, 5, &out), CKR_OK);
  EXPECT_EQ(out, CKK_RSA);
  EXPECT_EQ(P11GetTemplateAttributeCertificateType(good, 5, &out), CKR_ATTRIBUTE_NOT_FOUND);
  EXPECT_EQ(out, ~0UL);
  CK_BBOOL b = 9;
  EXPECT_EQ(P11GetTemplateAttributeBool(good, 5, CKA_TOKEN, &b), CKR_OK);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(P11GetTemplateAttributeBool(good, 5, CKA_PRIVATE, &b), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(P11GetTemplateAttributeUlong(good, 5, CKA_TOKEN, &out), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(out, 0u);
  EXPECT_TRUE(P11IsPrivate(good, 5));
  EXPECT_EQ(P11TemplateSize(good, 5), 8u + 8 + 1 + 2 + 8);
  EXPECT_EQ(P11TemplateSize(good, 0), 0u);

  CK_ATTRIBUTE bad[] = {{CKA_CLASS, &shortClass, sizeof shortClass}, {CKA_PRIVATE, &yes, 0},
                        {CKA_KEY_TYPE, nullptr, 8}};
  out = 5;
  EXPECT_EQ(P11GetTemplateAttributeClass(bad, 3, &out), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(out, ~0UL);
  EXPECT_EQ(P11GetTemplateAttributeKeyType(bad, 3, &out), CKR_ATTRIBUTE_VALUE_INVALID);
  // A zero-length CKA_PRIVATE has no byte to read.
  EXPECT_FALSE(P11IsPrivate(bad, 3));
  EXPECT_FALSE(P11IsPrivate(nullptr, 3));
  void* value = nullptr;
  CK_ULONG len = 0;
  EXPECT_TRUE(P11GetTemplateValue(bad, 3, CKA_PRIVATE, &value, &len));
  EXPECT_EQ(value, &yes);
  EXPECT_EQ(len, 0u);
  EXPECT_FALSE(P11GetTemplateValue(bad, 3, CKA_LABEL, &value, nullptr));
  CK_ATTRIBUTE* entry = nullptr;
  EXPECT_TRUE(P11GetTemplateAttribute(bad, 3, CKA_KEY_TYPE, &entry));
  EXPECT_EQ(entry, &bad[2]);
  EXPECT_TRUE(P11IsTemplateAttributePresent(bad, 3, CKA_KEY_TYPE));
  EXPECT_FALSE(P11IsTemplateAttributePresent(bad, 2, CKA_KEY_TYPE));
}

TEST(P11Attr, PlainTemplateObjects)
{
  char label[] = "label", id[] = {1, 2, 3};
  const CK_ATTRIBUTE stored[] = {{CKA_LABEL, label, 5}, {CKA_ID, id, 3}};
  char other[] = "lab", idCopy[] = {1, 2, 3}, idOther[] = {1, 2, 4};
  CK_ATTRIBUTE same[] = {{CKA_ID, idCopy, 3}, {CKA_VALUE, other, 3}};  // CKA_VALUE: not stored, ignored
  CK_ATTRIBUTE differ[] = {{CKA_ID, idOther, 3}};
  CK_ATTRIBUTE shorter[] = {{CKA_LABEL, other, 3}};
  EXPECT_TRUE(P11SearchInTemplate(stored, 2, same, 2));
  EXPECT_FALSE(P11SearchInTemplate(stored, 2, differ, 1));
  EXPECT_FALSE(P11SearchInTemplate(stored, 2, shorter, 1));
  EXPECT_TRUE(P11SearchInTemplate(stored, 2, nullptr, 0));
  CK_ATTRIBUTE nullValue[] = {{CKA_ID, nullptr, 3}};
  EXPECT_FALSE(P11SearchInTemplate(stored, 2, nullValue, 1));

  char big[16], exact[5], small[4];
  std::memset(big, 'Z', sizeof big);
  CK_ATTRIBUTE copy[] = {{CKA_LABEL, big, sizeof big}, {CKA_ID, nullptr, 0}, {CKA_CLASS, nullptr, 77}};
  EXPECT_TRUE(P11CopyTemplate(copy, 3, stored, 2));
  EXPECT_EQ(copy[0].ulValueLen, 5u);
  EXPECT_EQ(std::string(big, 5), "label");
  EXPECT_EQ(big[5], 'Z');
  EXPECT_EQ(copy[1].ulValueLen, 3u);   // only measured
  EXPECT_EQ(copy[2].ulValueLen, 77u);  // not stored: untouched
  CK_ATTRIBUTE fits[] = {{CKA_LABEL, exact, sizeof exact}};
  EXPECT_TRUE(P11CopyTemplate(fits, 1, stored, 2));
  CK_ATTRIBUTE tooSmall[] = {{CKA_LABEL, small, sizeof small}, {CKA_ID, nullptr, 0}};
  EXPECT_FALSE(P11CopyTemplate(tooSmall, 2, stored, 2));
  EXPECT_EQ(tooSmall[1].ulValueLen, 0u);  // later entries untouched
}

TEST(P11Attr, CallerBuffers)
{
  char mine = 'x';
  CK_ATTRIBUTE t[] = {{CKA_LABEL, nullptr, 4}, {CKA_VALUE, nullptr, 0}, {CKA_ID, nullptr, ~0UL}, {CKA_TOKEN, &mine, 1}};
  ASSERT_TRUE(P11AllocateAttributes(t, 3));
  ASSERT_NE(t[0].pValue, nullptr);
  EXPECT_EQ(std::memcmp(t[0].pValue, "\0\0\0\0", 4), 0);
  EXPECT_EQ(t[1].pValue, nullptr);
  EXPECT_EQ(t[2].pValue, nullptr);
  std::memcpy(t[0].pValue, "abcd", 4);
  void* old = t[0].pValue;
  ASSERT_TRUE(P11ReallocateAttributes(t, 1));
  EXPECT_EQ(std::memcmp(t[0].pValue, "\0\0\0\0", 4), 0);
  (void)old;
  P11FreeAttributes(t, 3);
  EXPECT_EQ(t[0].pValue, nullptr);
  EXPECT_EQ(t[0].ulValueLen, 4u);
  // A length no memory can hold fails and leaves the pointer null.
  CK_ATTRIBUTE huge[] = {{CKA_VALUE, nullptr, ~0UL - 1}, {CKA_ID, nullptr, (64UL << 20) + 1}};
  EXPECT_FALSE(P11AllocateAttributes(huge, 2));
  EXPECT_EQ(huge[1].pValue, nullptr);
  EXPECT_EQ(huge[0].pValue, nullptr);
  P11InitializeAttributes(t, 4);
  for (const CK_ATTRIBUTE& a : t) {
    EXPECT_EQ(a.pValue, nullptr);
    EXPECT_EQ(a.ulValueLen, 0u);
  }
  EXPECT_EQ(t[3].type, CKA_TOKEN);
}

TEST(P11Attr, LabelFields)
{
  unsigned char field[32] = {'T', 'o', 'k', 'e', 'n'};
  char out[64];
  EXPECT_EQ(P11CopyLabel(out, field, 32), 32);
  EXPECT_EQ(std::string(out), "Token" + std::string(27, '?'));
  struct Row {
    const char* src;
    long dstSize, srcLen;
    int replacement;
    const char* expect;
  };
  const Row rows[] = {
      {"abc\x01xyz", 64, 7, '?', "abc????"},
      {"abc\x01xyz", 64, 7, 0, "abc\x01xyz"},
      {"abcdef", 4, 6, 0, "abc"},
      {"abcdef", -1, 3, 0, "abc"},
      {"abc", 64, -1, 0, "abc"},
      {"", 64, -1, '?', ""},
      {"ab\x02", 64, 3, -'_', "ab\x02"},
  };
  for (const Row& r : rows) {
    std::memset(out, 'Z', sizeof out);
    const long n = P11CopyLabel2(out, r.src, r.dstSize, r.srcLen, r.replacement);
    EXPECT_EQ(std::string(out), r.expect) << r.src;
    EXPECT_EQ(n, static_cast<long>(std::strlen(r.expect)));
  }
  // A negative replacement marks the zero bytes.
  const unsigned char padded[6] = {'a', 0, 'b', 0, 0, 0};
  EXPECT_EQ(P11CopyLabelR(out, padded, 6, -'_'), 6);
  EXPECT_EQ(std::string(out), "a_b___");
  out[0] = 'Z';
  EXPECT_EQ(P11CopyLabel2(out, "abc", 0, 3, 0), 0);
  EXPECT_EQ(out[0], 'Z');
}

TEST(P11Attr, TruncatedUtf8Names)
{
  // "Zażółć" cut so that the field ends in the first byte of a two-byte sequence.
  unsigned char field[32];
  std::memset(field, 'a', sizeof field);
  field[31] = 0xC5;
  EXPECT_TRUE(P11FixTruncatedUTF8Name(field, 32, ' '));
  EXPECT_EQ(field[31], ' ');
  EXPECT_EQ(field[30], 'a');
  // Valid text and short fields stay as they are.
  EXPECT_FALSE(P11FixTruncatedUTF8Name(field, 32, ' '));
  unsigned char one[1] = {0xC5};
  EXPECT_FALSE(P11FixTruncatedUTF8Name(one, 1, ' '));
  // A three-byte sequence cut after two bytes: both are filled.
  unsigned char three[8] = {'a', 'b', 'c', 'd', 'e', 'f', 0xE2, 0x82};
  EXPECT_TRUE(P11FixTruncatedUTF8Name(three, 8, '.'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(three), 8), "abcdef..");
  // Garbage far from the end cannot be mended.
  unsigned char junk[8] = {0xFF, 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
  EXPECT_FALSE(P11FixTruncatedUTF8Name(junk, 8, '.'));
}

TEST(P11Attr, Formatting)
{
  EXPECT_EQ(p11_snprintf(nullptr, 0, "%d-%s", 42, "x"), 4);
  char small[3];
  EXPECT_EQ(p11_snprintf(small, sizeof small, "%d", 12345), 5);
  EXPECT_STREQ(small, "12");
  for (std::size_t n : {0u, 1u, 1023u, 1024u, 5000u}) {
    const std::string text(n, 'q');
    char* out = p11_smprintf("%s", text.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), text) << n;
    std::free(out);
  }
}

}  // namespace
