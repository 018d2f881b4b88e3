// Card-less tables of the translation between PKCS#11 templates and PKCS#15
// attribute lists: the attribute map per object kind, value conversions in
// both directions, the list builders for creation, search and key-pair
// generation, reading templates back and the unsupported-attribute sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15err.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Standard values the module's headers leave out.
constexpr CK_ATTRIBUTE_TYPE kPrime1 = 0x124, kPrime2 = 0x125, kExponent1 = 0x126, kExponent2 = 0x127,
                            kCoefficient = 0x128, kValueBits = 0x160, kKeyGenMechanism = 0x166,
                            kSecondaryAuth = 0x200;

// Object type codes.
constexpr std::uint32_t kAny = 0, kData = 0x600, kCertAny = 0x200, kCert = 0x1000200, kPin = 0x1000700,
                        kRsaAnyClass = 0x1000100, kPrvAny = 0x10100, kPrvRsa = 0x1010100, kPrvDsa = 0x2010100,
                        kPrvDh = 0x3010100, kPrvEc = 0x4010100, kPrvKea = 0x5010100, kPubRsa = 0x1020100,
                        kPubDsa = 0x2020100, kPubDh = 0x3020100, kPubEc = 0x4020100, kSecret = 0x30100;

// A template whose values live as long as it does.
class Tmpl {
public:
  Tmpl() = default;
  // Copies point into their own values.
  Tmpl(const Tmpl& o) : store_(o.store_), attrs_(o.attrs_), index_(o.index_)
  {
    for (std::size_t i = 0; i < attrs_.size(); ++i)
      if (index_[i] >= 0 && !store_[index_[i]].empty()) attrs_[i].pValue = store_[index_[i]].data();
  }
  Tmpl& operator=(const Tmpl&) = delete;
  Tmpl& ul(CK_ATTRIBUTE_TYPE t, CK_ULONG v)
  {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return raw(t, b);
  }
  Tmpl& flag(CK_ATTRIBUTE_TYPE t, bool v) { return raw(t, Bytes{static_cast<unsigned char>(v ? 1 : 0)}); }
  Tmpl& text(CK_ATTRIBUTE_TYPE t, const std::string& s) { return raw(t, Bytes(s.begin(), s.end())); }
  Tmpl& hex(CK_ATTRIBUTE_TYPE t, const std::string& h) { return raw(t, suitetest::unhex(h)); }
  Tmpl& raw(CK_ATTRIBUTE_TYPE t, const Bytes& b)
  {
    store_.push_back(b);
    index_.push_back(static_cast<int>(store_.size() - 1));
    attrs_.push_back({t, store_.back().empty() ? nullptr : store_.back().data(), store_.back().size()});
    return *this;
  }
  Tmpl& null(CK_ATTRIBUTE_TYPE t, CK_ULONG len)
  {
    index_.push_back(-1);
    attrs_.push_back({t, nullptr, len});
    return *this;
  }
  CK_ATTRIBUTE* data() { return attrs_.data(); }
  CK_ULONG size() const { return attrs_.size(); }
  CK_ATTRIBUTE& operator[](std::size_t i) { return attrs_[i]; }

private:
  std::deque<Bytes> store_;
  std::vector<CK_ATTRIBUTE> attrs_;
  std::vector<int> index_;  // into store_, -1 for a null value
};

std::string hexOf(const unsigned char* p, std::size_t n)
{
  return suitetest::hexOf(Bytes(p, p + n));
}
std::string hexOf(const SCPkcs15ObjectAttribute* a) { return a ? hexOf(a->GetData(), a->GetLength()) : "absent"; }

std::uint32_t intOf(const SCPkcs15ObjectAttribute* a)
{
  std::uint32_t v = 0xDEAD;
  if (a) a->GetInteger(&v);
  return v;
}

void flagsOf(const SCPkcs15ObjectAttribute* a, std::uint32_t* value, std::uint32_t* mask)
{
  *value = *mask = 0xDEAD;
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->GetFlags(value, mask));
}

// ---------------------------------------------------------------- attribute map

struct MapCase {
  std::uint32_t type;
  CK_ATTRIBUTE_TYPE attr;
  long id;
};

const MapCase kMap[] = {
    // Every kind but any: the four common attributes, CKA_TOKEN ignored.
    {kData, CKA_CLASS, 0x1}, {kData, CKA_PRIVATE, 0x3}, {kData, CKA_MODIFIABLE, 0x3}, {kData, CKA_LABEL, 0x2},
    {kData, CKA_TOKEN, 0}, {kPubEc, CKA_TOKEN, 0}, {kCert, CKA_LABEL, 0x2},
    // Data objects.
    {kData, CKA_APPLICATION, 0x603}, {kData, CKA_VALUE, 0x601}, {kData, CKA_OBJECT_ID, 0x604},
    {kData, CKA_ID, -1}, {kData, CKA_SUBJECT, -1},
    // Certificates, also of no certificate type.
    {kCert, CKA_CERTIFICATE_TYPE, 0x1}, {kCert, CKA_VALUE, 0x1000201}, {kCert, CKA_SUBJECT, 0x1000202},
    {kCert, CKA_ISSUER, 0x1000203}, {kCert, CKA_SERIAL_NUMBER, 0x1000204}, {kCert, CKA_TRUSTED, 0x206},
    {kCert, CKA_ID, 0x201}, {kCert, CKA_KARVEN_QUALIFIED_OBJECT, 0}, {kCertAny, CKA_VALUE, 0x1000201},
    {kCert, CKA_KEY_TYPE, -1}, {kCert, CKA_SIGN, -1},
    // Keys of every class, including a kind-only code.
    {kRsaAnyClass, CKA_KEY_TYPE, 0x1}, {kRsaAnyClass, CKA_ID, 0x101}, {kRsaAnyClass, CKA_DERIVE, 0x102},
    {kRsaAnyClass, CKA_START_DATE, 0x106}, {kRsaAnyClass, CKA_END_DATE, 0x107}, {kRsaAnyClass, CKA_LOCAL, 0x104},
    {kRsaAnyClass, kKeyGenMechanism, 0}, {kRsaAnyClass, CKA_SIGN, -1}, {kRsaAnyClass, CKA_MODULUS, -1},
    {kSecret, CKA_DERIVE, 0x102}, {kPubDh, CKA_ID, 0x101},
    // Private keys.
    {kPrvRsa, CKA_SUBJECT, 0x10101}, {kPrvRsa, CKA_SENSITIVE, 0x104}, {kPrvRsa, CKA_EXTRACTABLE, 0x104},
    {kPrvRsa, CKA_NEVER_EXTRACTABLE, 0x104}, {kPrvRsa, CKA_ALWAYS_SENSITIVE, 0x104}, {kPrvRsa, CKA_DECRYPT, 0x102},
    {kPrvRsa, CKA_UNWRAP, 0x102}, {kPrvRsa, CKA_SIGN, 0x102}, {kPrvRsa, CKA_SIGN_RECOVER, 0x102},
    {kPrvRsa, CKA_ALWAYS_AUTHENTICATE, 0x5}, {kPrvRsa, kSecondaryAuth, 0}, {kPrvRsa, CKA_AUTH_PIN_FLAGS, 0},
    {kPrvRsa, CKA_KARVEN_QUALIFIED_OBJECT, 0}, {kPrvRsa, CKA_ENCRYPT, -1}, {kPrvRsa, CKA_VERIFY, -1},
    {kPrvRsa, CKA_MODULUS, 0x1010103}, {kPrvRsa, CKA_PUBLIC_EXPONENT, 0x1010104},
    {kPrvRsa, CKA_PRIVATE_EXPONENT, 0x1010105}, {kPrvRsa, kPrime1, 0x1010106}, {kPrvRsa, kPrime2, 0x1010107},
    {kPrvRsa, kExponent1, 0x1010108}, {kPrvRsa, kExponent2, 0x1010109}, {kPrvRsa, kCoefficient, 0x101010A},
    {kPrvRsa, CKA_MODULUS_BITS, -1}, {kPrvRsa, CKA_VALUE, -1}, {kPrvRsa, CKA_EC_PARAMS, -1},
    {kPrvDsa, CKA_VALUE, 0x10103}, {kPrvDsa, CKA_PRIME, 0x2010101}, {kPrvDsa, CKA_SUBPRIME, 0x2010102},
    {kPrvDsa, CKA_BASE, 0x2010103}, {kPrvDsa, CKA_MODULUS, -1},
    {kPrvEc, CKA_VALUE, 0x10103}, {kPrvEc, CKA_EC_PARAMS, 0x10106}, {kPrvEc, CKA_EC_POINT, -1},
    // A private key of no kind, DH or KEA ignores what is not named for all.
    {kPrvDh, CKA_VALUE, 0}, {kPrvKea, CKA_MODULUS, 0}, {kPrvAny, CKA_EC_PARAMS, 0}, {kPrvAny, CKA_SIGN, 0x102},
    // Public keys.
    {kPubRsa, CKA_SUBJECT, 0x20101}, {kPubRsa, CKA_TRUSTED, 0x20103}, {kPubRsa, CKA_ENCRYPT, 0x102},
    {kPubRsa, CKA_WRAP, 0x102}, {kPubRsa, CKA_VERIFY, 0x102}, {kPubRsa, CKA_VERIFY_RECOVER, 0x102},
    {kPubRsa, CKA_SIGN, -1}, {kPubRsa, CKA_SENSITIVE, -1}, {kPubRsa, CKA_MODULUS, 0x1020103},
    {kPubRsa, CKA_MODULUS_BITS, 0x1020101}, {kPubRsa, CKA_PUBLIC_EXPONENT, 0x1020104},
    {kPubRsa, CKA_PRIVATE_EXPONENT, -1}, {kPubDsa, CKA_VALUE, 0x20104}, {kPubDsa, CKA_PRIME, 0x2020101},
    {kPubDsa, CKA_SUBPRIME, 0x2020102}, {kPubDsa, CKA_BASE, 0x2020103}, {kPubEc, CKA_EC_PARAMS, 0x20107},
    {kPubEc, CKA_EC_POINT, 0x20104}, {kPubEc, CKA_VALUE, -1}, {kPubDh, CKA_VALUE, -1},
    // Secret keys.
    {kSecret, CKA_VALUE, 0x30101}, {kSecret, CKA_VALUE_LEN, 0x30102}, {kSecret, CKA_SENSITIVE, 0x104},
    {kSecret, CKA_EXTRACTABLE, 0x104}, {kSecret, CKA_NEVER_EXTRACTABLE, 0x104},
    {kSecret, CKA_ALWAYS_SENSITIVE, 0x104}, {kSecret, CKA_ENCRYPT, 0x102}, {kSecret, CKA_DECRYPT, 0x102},
    {kSecret, CKA_WRAP, 0x102}, {kSecret, CKA_UNWRAP, 0x102}, {kSecret, CKA_SIGN, 0x102},
    {kSecret, CKA_VERIFY, 0x102}, {kSecret, CKA_SIGN_RECOVER, -1}, {kSecret, CKA_SUBJECT, -1},
    // PIN objects ignore all but the common attributes.
    {kPin, CKA_CLASS, 0x1}, {kPin, CKA_LABEL, 0x2}, {kPin, CKA_ID, 0}, {kPin, CKA_VALUE, 0},
    // Any object.
    {kAny, CKA_CLASS, 0x1}, {kAny, CKA_KEY_TYPE, 0x1}, {kAny, CKA_CERTIFICATE_TYPE, 0x1},
    {kAny, CKA_PRIVATE, 0x3}, {kAny, CKA_MODIFIABLE, 0x3}, {kAny, CKA_LABEL, 0x2},
    {kAny, CKA_APPLICATION, 0x603}, {kAny, CKA_VALUE, 0xFF000002}, {kAny, CKA_OBJECT_ID, 0x604},
    {kAny, CKA_ISSUER, 0x1000203}, {kAny, CKA_SERIAL_NUMBER, 0x1000204}, {kAny, CKA_TRUSTED, 0xFF000005},
    {kAny, CKA_SUBJECT, 0xFF000006}, {kAny, CKA_ID, 0xFF000001}, {kAny, CKA_SENSITIVE, 0x104},
    {kAny, CKA_EXTRACTABLE, 0x104}, {kAny, CKA_LOCAL, 0x104}, {kAny, CKA_NEVER_EXTRACTABLE, 0x104},
    {kAny, CKA_ALWAYS_SENSITIVE, 0x104}, {kAny, CKA_ENCRYPT, 0x102}, {kAny, CKA_DECRYPT, 0x102},
    {kAny, CKA_WRAP, 0x102}, {kAny, CKA_UNWRAP, 0x102}, {kAny, CKA_SIGN, 0x102}, {kAny, CKA_SIGN_RECOVER, 0x102},
    {kAny, CKA_VERIFY, 0x102}, {kAny, CKA_VERIFY_RECOVER, 0x102}, {kAny, CKA_DERIVE, 0x102},
    {kAny, CKA_START_DATE, 0x106}, {kAny, CKA_END_DATE, 0x107}, {kAny, CKA_MODULUS, 0xFF000015},
    {kAny, CKA_MODULUS_BITS, 0x1020101}, {kAny, CKA_PUBLIC_EXPONENT, 0xFF000016},
    {kAny, CKA_PRIVATE_EXPONENT, 0x1010105}, {kAny, kPrime1, 0x1010106}, {kAny, kPrime2, 0x1010107},
    {kAny, kExponent1, 0x1010108}, {kAny, kExponent2, 0x1010109}, {kAny, kCoefficient, 0x101010A},
    {kAny, CKA_PRIME, 0xFF000029}, {kAny, CKA_SUBPRIME, 0xFF00002A}, {kAny, CKA_BASE, 0xFF00002B},
    {kAny, CKA_VALUE_LEN, 0xFF000003}, {kAny, CKA_EC_PARAMS, 0xFF000008}, {kAny, CKA_EC_POINT, 0x20104},
    {kAny, CKA_ALWAYS_AUTHENTICATE, 0x5}, {kAny, kKeyGenMechanism, 0}, {kAny, kSecondaryAuth, 0},
    {kAny, CKA_AUTH_PIN_FLAGS, 0}, {kAny, CKA_KARVEN_QUALIFIED_OBJECT, 0}, {kAny, CKA_TOKEN, -1},
    {kAny, kValueBits, -1},
};

TEST(AttrMap, EveryRowPerObjectKind)
{
  for (const MapCase& c : kMap)
    EXPECT_EQ(CPkcs15Token::GetPkcs15TypeByPkcs11Type(c.type, c.attr), c.id)
        << std::hex << "type 0x" << c.type << " attribute 0x" << c.attr;
}

// ---------------------------------------------------------------- PKCS#11 to PKCS#15

struct ToCase {
  const char* name;
  std::uint32_t type;
  SCPkcs15AttributeType id;
  CK_ATTRIBUTE_TYPE attr;
  const char* value;  // hex; "null:N" a null pointer of length N
  CK_RV rv;
  const char* stored;  // hex of what the attribute holds afterwards
};

const ToCase kTo[] = {
    {"class stores the object type code", kPubEc, 0x1, CKA_CLASS, "0200000000000000", CKR_OK, "04020100"},
    {"key type of a certificate is refused", kCert, 0x1, CKA_KEY_TYPE, "0000000000000000",
     CKR_ATTRIBUTE_TYPE_INVALID, ""},
    {"certificate type of a key is refused", kPrvRsa, 0x1, CKA_CERTIFICATE_TYPE, "0000000000000000",
     CKR_ATTRIBUTE_TYPE_INVALID, ""},
    {"empty class value", kData, 0x1, CKA_CLASS, "", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"user consent set", kPrvRsa, 0x5, CKA_ALWAYS_AUTHENTICATE, "07", CKR_OK, "01"},
    {"user consent cleared", kPrvRsa, 0x5, CKA_ALWAYS_AUTHENTICATE, "00", CKR_OK, ""},
    {"user consent of two bytes", kPrvRsa, 0x5, CKA_ALWAYS_AUTHENTICATE, "0100", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"EC point wrapped as OCTET STRING", kPubEc, 0x20104, CKA_EC_POINT, "04AABB", CKR_OK, "040304AABB"},
    {"DSA public value as non-negative INTEGER", kPubDsa, 0x20104, CKA_VALUE, "80FF", CKR_OK, "02030080FF"},
    {"EC private value as INTEGER without leading zeros", kPrvEc, 0x10103, CKA_VALUE, "00007F", CKR_OK,
     "02017F"},
    {"DH private value as INTEGER", kPrvDh, 0x10103, CKA_VALUE, "01", CKR_OK, "020101"},
    {"empty key value", kPrvEc, 0x10103, CKA_VALUE, "", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"RSA public value stays as given", kPubRsa, 0x20104, CKA_VALUE, "3003020101", CKR_OK, "3003020101"},
    {"binary as given", kPrvRsa, 0x101, CKA_ID, "A1B2", CKR_OK, "A1B2"},
    {"binary null with a length", kPrvRsa, 0x101, CKA_ID, "null:4", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"binary empty", kPrvRsa, 0x101, CKA_ID, "", CKR_OK, ""},
    {"string as given", kData, 0x2, CKA_LABEL, "414243", CKR_OK, "414243"},
    {"string null with a length", kData, 0x2, CKA_LABEL, "null:3", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"flags bit set", kPrvRsa, 0x102, CKA_SIGN, "01", CKR_OK, "0000000400000004"},
    {"flags bit cleared", kPrvRsa, 0x102, CKA_DECRYPT, "00", CKR_OK, "0000000000000002"},
    {"flags of two bytes", kPrvRsa, 0x104, CKA_SENSITIVE, "0101", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"integer as 32 bits", kSecret, 0x30102, CKA_VALUE_LEN, "1000000000000000", CKR_OK, "10"},
    {"integer of four bytes", kSecret, 0x30102, CKA_VALUE_LEN, "10000000", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"integer beyond 32 bits", kSecret, 0x30102, CKA_VALUE_LEN, "0000000001000000", CKR_ATTRIBUTE_VALUE_INVALID,
     ""},
    {"big integer as given", kPubRsa, 0x1020103, CKA_MODULUS, "00C1", CKR_OK, "00C1"},
    {"boolean true", kCert, 0x206, CKA_TRUSTED, "02", CKR_OK, "FF"},
    {"boolean of no bytes", kCert, 0x206, CKA_TRUSTED, "", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"valid date", kPrvRsa, 0x106, CKA_START_DATE, "3230323631323331", CKR_OK, "3230323631323331"},
    {"date with month 13", kPrvRsa, 0x106, CKA_START_DATE, "3230323631333031", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"date of seven bytes", kPrvRsa, 0x107, CKA_END_DATE, "32303236313233", CKR_ATTRIBUTE_VALUE_INVALID, ""},
    {"DER as given", kData, 0x604, CKA_OBJECT_ID, "06032A0304", CKR_OK, "06032A0304"},
    {"id without a store type", kData, 0x7777, CKA_VALUE, "01", CKR_GENERAL_ERROR, ""},
};

TEST(AttrToPkcs15, ValueConversions)
{
  for (const ToCase& c : kTo) {
    Tmpl t;
    const std::string v = c.value;
    if (v.rfind("null:", 0) == 0)
      t.null(c.attr, std::stoul(v.substr(5)));
    else
      t.hex(c.attr, v);
    SCPkcs15ObjectAttribute a(c.id);
    EXPECT_EQ(CPkcs15Token::CopyPkcs11AttributeValueToPkcs15(c.type, true, &t[0], &a), c.rv) << c.name;
    if (c.rv == CKR_OK) {
      EXPECT_EQ(hexOf(&a), suitetest::hexOf(suitetest::unhex(c.stored))) << c.name;
    }
  }
}

TEST(AttrToPkcs15, WithoutValueOnlyChecksTypeAndJoinsMask)
{
  Tmpl t;
  t.hex(CKA_KEY_TYPE, "").null(CKA_SIGN, 0);
  SCPkcs15ObjectAttribute cls(0x1);
  EXPECT_EQ(CPkcs15Token::CopyPkcs11AttributeValueToPkcs15(kCert, false, &t[0], &cls), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(CPkcs15Token::CopyPkcs11AttributeValueToPkcs15(kPrvRsa, false, &t[0], &cls), CKR_OK);
  SCPkcs15ObjectAttribute usage(0x102);
  ASSERT_EQ(CPkcs15Token::CopyPkcs11AttributeValueToPkcs15(kPrvRsa, false, &t[1], &usage), CKR_OK);
  std::uint32_t value, mask;
  flagsOf(&usage, &value, &mask);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(mask, 0x4u);
}

// ---------------------------------------------------------------- merging and creation lists

TEST(AttrCreateList, MergesRepeatsAndStopsOnConflicts)
{
  struct Case {
    const char* name;
    Tmpl t;
    CK_RV rv;
  };
  Case cases[] = {
      {"same label twice", Tmpl().text(CKA_LABEL, "key").text(CKA_LABEL, "key"), CKR_OK},
      {"two labels", Tmpl().text(CKA_LABEL, "key").text(CKA_LABEL, "other"), CKR_TEMPLATE_INCONSISTENT},
      {"sign true then false", Tmpl().flag(CKA_SIGN, true).flag(CKA_SIGN, false), CKR_TEMPLATE_INCONSISTENT},
      {"sign true twice", Tmpl().flag(CKA_SIGN, true).flag(CKA_SIGN, true), CKR_OK},
      {"repeated flag of two bytes", Tmpl().flag(CKA_SIGN, true).hex(CKA_SIGN, "0101"),
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"unsupported first, then good ones", Tmpl().ul(CKA_VERIFY, 1).text(CKA_LABEL, "k"),
       CKR_ATTRIBUTE_TYPE_INVALID},
      {"unsupported before a conflict", Tmpl().hex(CKA_VERIFY, "01").text(CKA_ID, "a").text(CKA_ID, "b"),
       CKR_TEMPLATE_INCONSISTENT},
      {"bad value remembered, conflict wins", Tmpl().hex(CKA_START_DATE, "00").text(CKA_ID, "a").text(CKA_ID, "b"),
       CKR_TEMPLATE_INCONSISTENT},
      {"ignored attributes", Tmpl().flag(CKA_TOKEN, true).flag(CKA_KARVEN_QUALIFIED_OBJECT, true), CKR_OK},
  };
  for (Case& c : cases) {
    SCPkcs15ObjectAttributeList list;
    EXPECT_EQ(CPkcs15Token::CreatePkcs15AttributeList(kPrvRsa, true, c.t.data(), c.t.size(), &list), c.rv)
        << c.name;
  }
}

TEST(AttrCreateList, UsageBitsAndMaskAndTheRestKept)
{
  Tmpl t;
  t.flag(CKA_SIGN, true)
      .flag(CKA_DECRYPT, false)
      .ul(CKA_VERIFY, 1)  // unsupported on a private key: remembered, not fatal
      .text(CKA_LABEL, "Signing key")
      .flag(CKA_PRIVATE, true)
      .flag(CKA_SENSITIVE, true)
      .hex(CKA_ID, "0102");
  SCPkcs15ObjectAttributeList list;
  list.AddIntegerAttribute(0x30102, 5);  // left over from earlier use: emptied
  EXPECT_EQ(CPkcs15Token::CreatePkcs15AttributeList(kPrvRsa, true, t.data(), t.size(), &list),
            CKR_ATTRIBUTE_TYPE_INVALID);
  std::uint32_t value, mask;
  flagsOf(list.FindAttribute(0x102), &value, &mask);
  EXPECT_EQ(value, 0x4u);
  EXPECT_EQ(mask, 0x6u);
  flagsOf(list.FindAttribute(0x3), &value, &mask);
  EXPECT_EQ(value, 0x1u);
  EXPECT_EQ(mask, 0x1u);
  flagsOf(list.FindAttribute(0x104), &value, &mask);
  EXPECT_EQ(value, 0x1u);
  EXPECT_EQ(mask, 0x1u);
  EXPECT_EQ(hexOf(list.FindAttribute(0x101)), "0102");
  EXPECT_EQ(list.FindAttribute(0x30102), nullptr);
  unsigned n = 0;
  ASSERT_NE(list.FindAttribute(0x2), nullptr);
  EXPECT_EQ(std::string(list.FindAttribute(0x2)->GetString(&n)), "Signing key");
  EXPECT_EQ(list.GetCount(), 5);
}

// ---------------------------------------------------------------- search lists

TEST(AttrFindList, ObjectTypeFromClassAndTypes)
{
  struct Case {
    const char* name;
    Tmpl t;
    CK_RV rv;
    std::uint32_t type;  // the object type stored as attribute 0x1; kNoClass: none stored
  };
  constexpr std::uint32_t kNoClass = 0xFFFFFFFF;
  const CK_RV none = CPkcs15Token::kFindNothingCanMatch;
  Case cases[] = {
      {"data", Tmpl().ul(CKA_CLASS, CKO_DATA), CKR_OK, 0x600},
      {"certificate", Tmpl().ul(CKA_CLASS, CKO_CERTIFICATE), CKR_OK, 0x200},
      {"X.509 certificate", Tmpl().ul(CKA_CLASS, CKO_CERTIFICATE).ul(CKA_CERTIFICATE_TYPE, CKC_X_509), CKR_OK,
       0x1000200},
      {"attribute certificate", Tmpl().ul(CKA_CLASS, CKO_CERTIFICATE).ul(CKA_CERTIFICATE_TYPE, 1), none, 0},
      {"private RSA", Tmpl().ul(CKA_CLASS, CKO_PRIVATE_KEY).ul(CKA_KEY_TYPE, CKK_RSA), CKR_OK, 0x1010100},
      {"public X9.42 DH", Tmpl().ul(CKA_CLASS, CKO_PUBLIC_KEY).ul(CKA_KEY_TYPE, CKK_X9_42_DH), CKR_OK, 0x3020100},
      {"public key of any kind", Tmpl().ul(CKA_CLASS, CKO_PUBLIC_KEY), CKR_OK, 0x20100},
      {"private AES key", Tmpl().ul(CKA_CLASS, CKO_PRIVATE_KEY).ul(CKA_KEY_TYPE, CKK_AES), none, 0},
      {"secret key", Tmpl().ul(CKA_CLASS, CKO_SECRET_KEY), CKR_OK, 0x30100},
      {"generic secret", Tmpl().ul(CKA_CLASS, CKO_SECRET_KEY).ul(CKA_KEY_TYPE, CKK_GENERIC_SECRET), CKR_OK,
       0x30100},
      {"secret DES3", Tmpl().ul(CKA_CLASS, CKO_SECRET_KEY).ul(CKA_KEY_TYPE, 0x15), CKR_OK, 0x05030100},
      {"secret AES is otherKey", Tmpl().ul(CKA_CLASS, CKO_SECRET_KEY).ul(CKA_KEY_TYPE, CKK_AES), CKR_OK,
       0x0F030100},
      {"secret CDMF", Tmpl().ul(CKA_CLASS, CKO_SECRET_KEY).ul(CKA_KEY_TYPE, 0x1E), none, 0},
      {"secret RSA", Tmpl().ul(CKA_CLASS, CKO_SECRET_KEY).ul(CKA_KEY_TYPE, CKK_RSA), none, 0},
      {"hardware feature", Tmpl().ul(CKA_CLASS, CKO_HW_FEATURE), none, 0},
      {"data with a key type", Tmpl().ul(CKA_CLASS, CKO_DATA).ul(CKA_KEY_TYPE, CKK_RSA), none, 0},
      {"EC keys of every class", Tmpl().ul(CKA_KEY_TYPE, CKK_EC), CKR_OK, 0x4000100},
      {"X9.42 DH keys of every class", Tmpl().ul(CKA_KEY_TYPE, CKK_X9_42_DH), CKR_OK, 0x3000100},
      {"KEA keys of every class", Tmpl().ul(CKA_KEY_TYPE, CKK_KEA), CKR_OK, 0x5000100},
      {"RC2 keys", Tmpl().ul(CKA_KEY_TYPE, CKK_RC2), CKR_OK, 0x01030100},
      {"unassigned key type 7", Tmpl().ul(CKA_KEY_TYPE, 7), CKR_OK, 0x30100},
      {"key type above AES", Tmpl().ul(CKA_KEY_TYPE, 0x20), CKR_OK, 0x30100},
      {"X.509 without class", Tmpl().ul(CKA_CERTIFICATE_TYPE, CKC_X_509), CKR_OK, kNoClass},
      {"WTLS without class", Tmpl().ul(CKA_CERTIFICATE_TYPE, 2), none, 0},
      {"nothing", Tmpl().text(CKA_LABEL, "x"), CKR_OK, kNoClass},
      {"class of four bytes", Tmpl().hex(CKA_CLASS, "03000000"), CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {"two classes", Tmpl().ul(CKA_CLASS, CKO_DATA).ul(CKA_CLASS, CKO_CERTIFICATE), CKR_TEMPLATE_INCONSISTENT,
       0},
      {"same class twice", Tmpl().ul(CKA_CLASS, CKO_DATA).ul(CKA_CLASS, CKO_DATA), CKR_OK, 0x600},
      {"key and certificate type", Tmpl().ul(CKA_KEY_TYPE, CKK_RSA).ul(CKA_CERTIFICATE_TYPE, CKC_X_509),
       CKR_TEMPLATE_INCONSISTENT, 0},
  };
  for (Case& c : cases) {
    SCPkcs15ObjectAttributeList list;
    ASSERT_EQ(CPkcs15Token::CreatePkcs15FindAttributeList(c.t.data(), c.t.size(), &list), c.rv) << c.name;
    if (c.rv != CKR_OK) continue;
    const SCPkcs15ObjectAttribute* cls = list.FindAttribute(0x1);
    if (c.type == kNoClass) {
      // Only a certificate type in the template: the type rides on it.
      if (cls) {
        EXPECT_EQ(intOf(cls), 0x1000200u) << c.name;
      }
      continue;
    }
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_EQ(intOf(cls), c.type) << c.name;
  }
}

TEST(AttrFindList, NeverFailsOnUnsupportedButOnBadValues)
{
  Tmpl ok;
  ok.ul(CKA_CLASS, CKO_PUBLIC_KEY).ul(CKA_KEY_TYPE, CKK_RSA).flag(CKA_TOKEN, true).flag(CKA_SIGN, true)
      .hex(CKA_MODULUS, "C1C2").flag(CKA_VERIFY, true);
  SCPkcs15ObjectAttributeList list;
  ASSERT_EQ(CPkcs15Token::CreatePkcs15FindAttributeList(ok.data(), ok.size(), &list), CKR_OK);
  EXPECT_EQ(hexOf(list.FindAttribute(0x1020103)), "C1C2");
  std::uint32_t value, mask;
  flagsOf(list.FindAttribute(0x102), &value, &mask);
  EXPECT_EQ(value, 0x40u);
  EXPECT_EQ(mask, 0x40u);

  // Without class, the generic ids stand for the kind-specific ones.
  Tmpl generic;
  generic.hex(CKA_ID, "01").hex(CKA_VALUE, "AB");
  ASSERT_EQ(CPkcs15Token::CreatePkcs15FindAttributeList(generic.data(), generic.size(), &list), CKR_OK);
  EXPECT_EQ(hexOf(list.FindAttribute(0xFF000001)), "01");
  EXPECT_EQ(hexOf(list.FindAttribute(0xFF000002)), "AB");

  Tmpl bad;
  bad.ul(CKA_CLASS, CKO_PRIVATE_KEY).hex(CKA_END_DATE, "3230323630323330");  // 30 February
  EXPECT_EQ(CPkcs15Token::CreatePkcs15FindAttributeList(bad.data(), bad.size(), &list),
            CKR_ATTRIBUTE_VALUE_INVALID);
}

// ---------------------------------------------------------------- key-pair lists

TEST(AttrKeyPairLists, DomainAttributesReachBothLists)
{
  Tmpl priv, pub;
  priv.text(CKA_LABEL, "pair").hex(CKA_ID, "42").flag(CKA_SIGN, true).flag(CKA_SENSITIVE, true)
      .flag(CKA_ALWAYS_AUTHENTICATE, true).hex(CKA_SUBJECT, "3000").ul(CKA_CLASS, CKO_PRIVATE_KEY)
      .hex(CKA_MODULUS, "C1");  // not a generation attribute: skipped
  pub.ul(CKA_MODULUS_BITS, 2048).hex(CKA_PUBLIC_EXPONENT, "010001").flag(CKA_VERIFY, true).text(CKA_LABEL, "pair")
      .ul(CKA_KEY_TYPE, CKK_RSA);
  SCPkcs15ObjectAttributeList privList, pubList;
  ASSERT_EQ(CPkcs15Token::CreatePkcs15GeneratePrvKeyPairAttributeList(CKM_RSA_PKCS_KEY_PAIR_GEN, priv.data(),
                                                                      priv.size(), pub.data(), pub.size(),
                                                                      &privList, &pubList),
            CKR_OK);
  EXPECT_EQ(intOf(privList.FindAttribute(0x1)), kPrvRsa);
  EXPECT_EQ(intOf(pubList.FindAttribute(0x1)), kPubRsa);
  EXPECT_EQ(intOf(privList.FindAttribute(0x1010101)), 2048u);
  EXPECT_EQ(intOf(pubList.FindAttribute(0x1020101)), 2048u);
  EXPECT_EQ(hexOf(privList.FindAttribute(0x1010104)), "010001");
  EXPECT_EQ(hexOf(pubList.FindAttribute(0x1020104)), "010001");
  EXPECT_EQ(hexOf(privList.FindAttribute(0x101)), "42");
  EXPECT_EQ(intOf(privList.FindAttribute(0x5)), 1u);
  EXPECT_EQ(hexOf(privList.FindAttribute(0x10101)), "3000");
  EXPECT_EQ(privList.FindAttribute(0x1010103), nullptr);
  EXPECT_EQ(pubList.FindAttribute(0x101), nullptr);
  std::uint32_t value, mask;
  flagsOf(pubList.FindAttribute(0x102), &value, &mask);
  EXPECT_EQ(value, 0x40u);
  flagsOf(privList.FindAttribute(0x102), &value, &mask);
  EXPECT_EQ(value, 0x4u);

  Tmpl ecPriv, ecPub;
  ecPub.hex(CKA_EC_PARAMS, "06082A8648CE3D030107");
  ASSERT_EQ(CPkcs15Token::CreatePkcs15GeneratePrvKeyPairAttributeList(CKM_EC_KEY_PAIR_GEN, ecPriv.data(), 0,
                                                                      ecPub.data(), ecPub.size(), &privList,
                                                                      &pubList),
            CKR_OK);
  EXPECT_EQ(intOf(privList.FindAttribute(0x1)), kPrvEc);
  EXPECT_EQ(hexOf(privList.FindAttribute(0x10106)), "06082A8648CE3D030107");
  EXPECT_EQ(hexOf(pubList.FindAttribute(0x20107)), "06082A8648CE3D030107");
  EXPECT_EQ(privList.FindAttribute(0x101), nullptr);  // the earlier content is gone
}

TEST(AttrKeyPairLists, Refusals)
{
  struct Case {
    const char* name;
    CK_MECHANISM_TYPE mech;
    Tmpl priv, pub;
    CK_RV rv;
  };
  Case cases[] = {
      {"signing mechanism", CKM_RSA_PKCS, Tmpl(), Tmpl(), CKR_MECHANISM_INVALID},
      {"public class in the private template", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl().ul(CKA_CLASS, CKO_PUBLIC_KEY),
       Tmpl(), CKR_TEMPLATE_INCONSISTENT},
      {"private class in the public template", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl(),
       Tmpl().ul(CKA_CLASS, CKO_PRIVATE_KEY), CKR_TEMPLATE_INCONSISTENT},
      {"class of one byte", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl().hex(CKA_CLASS, "03"), Tmpl(),
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"two key types", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl().ul(CKA_KEY_TYPE, CKK_RSA),
       Tmpl().ul(CKA_KEY_TYPE, CKK_EC), CKR_TEMPLATE_INCONSISTENT},
      {"key type against the mechanism", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl(), Tmpl().ul(CKA_KEY_TYPE, CKK_EC),
       CKR_TEMPLATE_INCONSISTENT},
      {"EC parameters for RSA", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl(), Tmpl().hex(CKA_EC_PARAMS, "0600"),
       CKR_TEMPLATE_INCONSISTENT},
      {"modulus bits for EC", CKM_EC_KEY_PAIR_GEN, Tmpl(), Tmpl().ul(CKA_MODULUS_BITS, 256),
       CKR_TEMPLATE_INCONSISTENT},
      {"public exponent in an EC private template", CKM_EC_KEY_PAIR_GEN, Tmpl().hex(CKA_PUBLIC_EXPONENT, "03"),
       Tmpl(), CKR_TEMPLATE_INCONSISTENT},
      {"two exponents", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl().hex(CKA_PUBLIC_EXPONENT, "03"),
       Tmpl().hex(CKA_PUBLIC_EXPONENT, "010001"), CKR_TEMPLATE_INCONSISTENT},
      {"bad start date", CKM_RSA_PKCS_KEY_PAIR_GEN, Tmpl().hex(CKA_START_DATE, "3230323631333031"), Tmpl(),
       CKR_ATTRIBUTE_VALUE_INVALID},
  };
  for (Case& c : cases) {
    SCPkcs15ObjectAttributeList privList, pubList;
    EXPECT_EQ(CPkcs15Token::CreatePkcs15GeneratePrvKeyPairAttributeList(c.mech, c.priv.data(), c.priv.size(),
                                                                        c.pub.data(), c.pub.size(), &privList,
                                                                        &pubList),
              c.rv)
        << c.name;
  }
}

// ---------------------------------------------------------------- PKCS#15 to PKCS#11

TEST(AttrToPkcs11, ObjectTypeAnswers)
{
  struct Case {
    std::uint32_t type;
    CK_ATTRIBUTE_TYPE attr;
    CK_RV rv;
    CK_ULONG value;
  };
  const Case cases[] = {
      {kCert, CKA_CERTIFICATE_TYPE, CKR_OK, CKC_X_509},
      {kPrvRsa, CKA_CERTIFICATE_TYPE, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {kPrvRsa, CKA_KEY_TYPE, CKR_OK, CKK_RSA},
      {kPubDsa, CKA_KEY_TYPE, CKR_OK, CKK_DSA},
      {kPrvDh, CKA_KEY_TYPE, CKR_OK, CKK_X9_42_DH},
      {kPubEc, CKA_KEY_TYPE, CKR_OK, CKK_EC},
      {kPrvKea, CKA_KEY_TYPE, CKR_OK, CKK_KEA},
      {0x0F030100, CKA_KEY_TYPE, CKR_OK, CKK_GENERIC_SECRET},
      {kPrvAny, CKA_KEY_TYPE, CKR_FUNCTION_FAILED, 0},
      {kData, CKA_KEY_TYPE, CKR_FUNCTION_FAILED, 0},
      {kCert, CKA_CLASS, CKR_OK, CKO_CERTIFICATE},
      {kData, CKA_CLASS, CKR_OK, CKO_DATA},
      {kPrvEc, CKA_CLASS, CKR_OK, CKO_PRIVATE_KEY},
      {kPubRsa, CKA_CLASS, CKR_OK, CKO_PUBLIC_KEY},
      {kSecret, CKA_CLASS, CKR_OK, CKO_SECRET_KEY},
      {kPin, CKA_CLASS, CKR_FUNCTION_FAILED, 0},
      {kRsaAnyClass, CKA_CLASS, CKR_FUNCTION_FAILED, 0},
      {kData, CKA_LABEL, CKR_ATTRIBUTE_TYPE_INVALID, 0},
  };
  for (const Case& c : cases) {
    SCPkcs15ObjectAttribute a(0x1);
    a.SetInteger(c.type);
    CK_ULONG out = 0;
    CK_ATTRIBUTE t{c.attr, &out, sizeof out};
    EXPECT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(c.type, &a, &t), c.rv) << std::hex << c.type;
    if (c.rv == CKR_OK) {
      EXPECT_EQ(out, c.value) << std::hex << c.type;
    } else {
      EXPECT_EQ(t.ulValueLen, ~0UL) << std::hex << c.type;
    }
  }
}

TEST(AttrToPkcs11, ValueConversionsAndReadStatus)
{
  struct Case {
    const char* name;
    std::uint32_t type;
    SCPkcs15AttributeType id;
    const char* stored;  // hex
    long status;
    CK_ATTRIBUTE_TYPE attr;
    CK_RV rv;
    const char* out;  // hex; "ones" length all ones; "len0" length 0
  };
  const Case cases[] = {
      {"modulus bits as CK_ULONG", kPubRsa, 0x1020101, "00000800", 0, CKA_MODULUS_BITS, CKR_OK,
       "0008000000000000"},
      {"string without terminator", kData, 0x2, "6B6579", 0, CKA_LABEL, CKR_OK, "6B6579"},
      {"flag set", kPrvRsa, 0x102, "0000000400000006", 0, CKA_SIGN, CKR_OK, "01"},
      {"flag cleared", kPrvRsa, 0x102, "0000000400000006", 0, CKA_DECRYPT, CKR_OK, "00"},
      {"flag outside the mask", kPrvRsa, 0x102, "0000000400000006", 0, CKA_SIGN_RECOVER, CKR_OK, "ones"},
      {"boolean", kCert, 0x206, "FF", 0, CKA_TRUSTED, CKR_OK, "01"},
      {"user consent", kPrvRsa, 0x5, "03", 0, CKA_ALWAYS_AUTHENTICATE, CKR_OK, "01"},
      {"user consent not on the card", kPrvRsa, 0x5, "", SC_E_PKCS15_ATTR_NOT_FOUND, CKA_ALWAYS_AUTHENTICATE,
       CKR_OK, "00"},
      {"EC point returned DER", kPubEc, 0x20104, "040304AABB", 0, CKA_EC_POINT, CKR_OK, "040304AABB"},
      {"DSA value without leading zeros", kPubDsa, 0x20104, "02030080FF", 0, CKA_VALUE, CKR_OK, "80FF"},
      {"generic value of a private EC key", kPrvEc, 0xFF000002, "020200C1", 0, CKA_VALUE, CKR_OK, "C1"},
      {"undecodable DSA value as stored", kPubDsa, 0x20104, "0402AABB", 0, CKA_VALUE, CKR_OK, "0402AABB"},
      {"big integer as stored", kPubRsa, 0x1020103, "00C1", 0, CKA_MODULUS, CKR_OK, "00C1"},
      {"named EC parameters as stored", kPubEc, 0x20107, "06082A8648CE3D030107", 0, CKA_EC_PARAMS, CKR_OK,
       "06082A8648CE3D030107"},
      {"not on the card reads empty", kCert, 0x1000202, "", SC_E_PKCS15_ATTR_NOT_FOUND, CKA_SUBJECT, CKR_OK,
       "len0"},
      {"no memory", kCert, 0x1000202, "", SC_E_NO_MEMORY, CKA_SUBJECT, CKR_HOST_MEMORY, ""},
      {"invalid attribute", kCert, 0x1000202, "", SC_E_PKCS15_INVALID_ATTR, CKA_SUBJECT,
       CKR_ATTRIBUTE_TYPE_INVALID, "ones"},
      {"unsupported attribute", kCert, 0x1000202, "", SC_E_PKCS15_UNSUPPORTED_ATTR, CKA_SUBJECT,
       CKR_ATTRIBUTE_TYPE_INVALID, "ones"},
      {"unextractable", kPrvRsa, 0x1010105, "", SC_E_PKCS15_ATTR_UNEXTRACTABLE, CKA_PRIVATE_EXPONENT,
       CKR_ATTRIBUTE_SENSITIVE, "ones"},
      {"flag not read", kPrvRsa, 0x102, "", SC_E_PKCS15_ATTR_NOT_FOUND, CKA_SIGN, CKR_OK, "len0"},
  };
  for (const Case& c : cases) {
    SCPkcs15ObjectAttribute a(c.id);
    const Bytes stored = suitetest::unhex(c.stored);
    a.SetData(stored.empty() ? nullptr : stored.data(), static_cast<unsigned>(stored.size()));
    a.SetReadResult(c.status);
    unsigned char buf[64] = {0};
    CK_ATTRIBUTE t{c.attr, buf, sizeof buf};
    EXPECT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(c.type, &a, &t), c.rv) << c.name;
    const std::string out = c.out;
    if (out == "ones") {
      EXPECT_EQ(t.ulValueLen, ~0UL) << c.name;
    } else if (out == "len0") {
      EXPECT_EQ(t.ulValueLen, 0u) << c.name;
    } else if (c.rv == CKR_OK) {
      EXPECT_EQ(hexOf(buf, t.ulValueLen), suitetest::hexOf(suitetest::unhex(out))) << c.name;
    }
  }
}

TEST(AttrToPkcs11, TwoCallConvention)
{
  SCPkcs15ObjectAttribute a(0x1000201);
  const Bytes cert = suitetest::unhex("3003020105");
  a.SetData(cert.data(), static_cast<unsigned>(cert.size()));
  CK_ATTRIBUTE t{CKA_VALUE, nullptr, 0};
  ASSERT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(kCert, &a, &t), CKR_OK);
  EXPECT_EQ(t.ulValueLen, cert.size());
  unsigned char small[4];
  t = {CKA_VALUE, small, sizeof small};
  EXPECT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(kCert, &a, &t), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(t.ulValueLen, ~0UL);
  CK_ULONG bits = 0;
  SCPkcs15ObjectAttribute n(0x1020101);
  n.SetInteger(2048u);
  t = {CKA_MODULUS_BITS, &bits, 4};  // room for 32 bits only
  EXPECT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(kPubRsa, &n, &t), CKR_BUFFER_TOO_SMALL);
}

// Explicit P-256 parameters from the openssl command line read back as the
// curve's OID, which openssl writes for the named form.
TEST(AttrToPkcs11, ExplicitCurveReadsAsNamedOid)
{
  suitetest::ScratchDir dir;
  ASSERT_TRUE(suitetest::run(dir, "openssl ecparam -name prime256v1 -param_enc explicit -outform DER -out e.der"));
  ASSERT_TRUE(suitetest::run(dir, "openssl ecparam -name prime256v1 -outform DER -out n.der"));
  const Bytes explicitDer = suitetest::readFile(dir.file("e.der"));
  const Bytes named = suitetest::readFile(dir.file("n.der"));
  ASSERT_FALSE(explicitDer.empty());
  SCPkcs15ObjectAttribute a(0x20107);
  a.SetData(explicitDer.data(), static_cast<unsigned>(explicitDer.size()));
  unsigned char buf[512];
  CK_ATTRIBUTE t{CKA_EC_PARAMS, buf, sizeof buf};
  ASSERT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(kPubEc, &a, &t), CKR_OK);
  EXPECT_EQ(hexOf(buf, t.ulValueLen), suitetest::hexOf(named));

  // Parameters of no standard curve (a changed prime) stay as stored.
  Bytes odd = explicitDer;
  ASSERT_GT(odd.size(), 40u);
  odd[30] ^= 0x01;  // inside the field prime, after the field-type OID
  a.SetData(odd.data(), static_cast<unsigned>(odd.size()));
  t = {CKA_EC_PARAMS, buf, sizeof buf};
  ASSERT_EQ(CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(kPubEc, &a, &t), CKR_OK);
  EXPECT_EQ(hexOf(buf, t.ulValueLen), suitetest::hexOf(odd));
}

// ---------------------------------------------------------------- reading templates back

TEST(AttrTemplateReadBack, ResultPrecedence)
{
  SCPkcs15ObjectAttributeList list;
  list.AddStringAttribute(0x2, "label", 5);
  SCPkcs15ObjectAttribute* secret = list.AddNewTail(0x1010105);
  secret->SetReadResult(SC_E_PKCS15_ATTR_UNEXTRACTABLE);
  list.AddBinaryAttribute(0x101, suitetest::unhex("01020304").data(), 4);
  struct Case {
    const char* name;
    std::vector<CK_ATTRIBUTE_TYPE> attrs;
    CK_RV rv;
  };
  const Case cases[] = {
      {"all found", {CKA_LABEL, CKA_ID}, CKR_OK},
      {"ignored attribute untouched", {CKA_TOKEN, CKA_LABEL}, CKR_OK},
      {"mapped but absent", {CKA_SUBJECT}, CKR_OK},
      {"unsupported", {CKA_VERIFY, CKA_LABEL}, CKR_ATTRIBUTE_TYPE_INVALID},
      {"sensitive wins over unsupported after it", {CKA_PRIVATE_EXPONENT, CKA_VERIFY}, CKR_ATTRIBUTE_SENSITIVE},
      {"sensitive wins over unsupported before it", {CKA_VERIFY, CKA_PRIVATE_EXPONENT}, CKR_ATTRIBUTE_SENSITIVE},
      {"buffer too small", {CKA_ID}, CKR_BUFFER_TOO_SMALL},
      {"unsupported wins over too small", {CKA_ID, CKA_VERIFY}, CKR_ATTRIBUTE_TYPE_INVALID},
      {"sensitive wins over too small", {CKA_PRIVATE_EXPONENT, CKA_ID}, CKR_ATTRIBUTE_SENSITIVE},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<unsigned char>> bufs;
    std::vector<CK_ATTRIBUTE> t;
    const bool tiny = std::string(c.name).find("too small") != std::string::npos;
    for (CK_ATTRIBUTE_TYPE a : c.attrs) bufs.emplace_back(tiny && a == CKA_ID ? 2 : 32, 0xEE);
    for (std::size_t i = 0; i < c.attrs.size(); ++i) t.push_back({c.attrs[i], bufs[i].data(), bufs[i].size()});
    EXPECT_EQ(CPkcs15Token::UpdatePkcs11Template(kPrvRsa, &list, t.data(), t.size()), c.rv) << c.name;
    for (std::size_t i = 0; i < t.size(); ++i) {
      switch (t[i].type) {
      case CKA_LABEL: EXPECT_EQ(std::string(reinterpret_cast<char*>(bufs[i].data()), t[i].ulValueLen), "label"); break;
      case CKA_TOKEN: EXPECT_EQ(t[i].ulValueLen, 32u) << c.name; break;
      case CKA_SUBJECT:
      case CKA_VERIFY:
      case CKA_PRIVATE_EXPONENT: EXPECT_EQ(t[i].ulValueLen, ~0UL) << c.name; break;
      default: break;
      }
    }
  }
}

TEST(AttrUnsupported, OutsideTheSetGetsAllOnes)
{
  std::vector<CK_ATTRIBUTE_TYPE> supported = {
      CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_LABEL, CKA_APPLICATION, CKA_VALUE, CKA_OBJECT_ID,
      CKA_CERTIFICATE_TYPE, CKA_ISSUER, CKA_SERIAL_NUMBER, CKA_TRUSTED, CKA_START_DATE, CKA_END_DATE, CKA_PRIME,
      CKA_SUBPRIME, CKA_BASE, CKA_MODIFIABLE, CKA_EC_PARAMS, CKA_EC_POINT, kSecondaryAuth, CKA_AUTH_PIN_FLAGS,
      CKA_ALWAYS_AUTHENTICATE, CKA_KARVEN_QUALIFIED_OBJECT};
  for (CK_ATTRIBUTE_TYPE t = 0x100; t <= 0x10C; ++t) supported.push_back(t);
  for (CK_ATTRIBUTE_TYPE t = 0x120; t <= 0x128; ++t) supported.push_back(t);
  for (CK_ATTRIBUTE_TYPE t = 0x160; t <= 0x166; ++t) supported.push_back(t);
  std::vector<CK_ATTRIBUTE> tmpl;
  for (CK_ATTRIBUTE_TYPE t : supported) tmpl.push_back({t, nullptr, 7});
  EXPECT_EQ(CPkcs15Token::UpdateUnsupportedAttributes(tmpl.data(), tmpl.size()), CKR_OK);
  for (const CK_ATTRIBUTE& a : tmpl) EXPECT_EQ(a.ulValueLen, 7u) << std::hex << a.type;

  const CK_ATTRIBUTE_TYPE outside[] = {0x4, 0x10D, 0x129, 0x133, 0x167, CKA_ALLOWED_MECHANISMS, 0xABEC1000UL};
  for (CK_ATTRIBUTE_TYPE t : outside) {
    CK_ATTRIBUTE pair[2] = {{CKA_LABEL, nullptr, 7}, {t, nullptr, 7}};
    EXPECT_EQ(CPkcs15Token::UpdateUnsupportedAttributes(pair, 2), CKR_ATTRIBUTE_TYPE_INVALID) << std::hex << t;
    EXPECT_EQ(pair[0].ulValueLen, 7u);
    EXPECT_EQ(pair[1].ulValueLen, ~0UL) << std::hex << t;
  }
}

}  // namespace
