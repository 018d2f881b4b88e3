// Name matching as certificates chain: names that differ only in case, in
// insignificant spaces or in the string type match; other names do not; the
// exact comparison stays exact. libcrypto's name comparison (canonical
// encodings, ASCII case folding) is the oracle where it applies.
#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "dname.h"

namespace {

struct Entry {
  const char* field;
  int type;  // V_ASN1_PRINTABLESTRING, V_ASN1_UTF8STRING, ...
  const char* value;
  bool sameRdn = false;  // joins the RDN before it
};

X509_NAME* opensslName(const std::vector<Entry>& entries)
{
  X509_NAME* n = X509_NAME_new();
  for (const Entry& e : entries) {
    X509_NAME_ENTRY* ne = X509_NAME_ENTRY_create_by_txt(nullptr, e.field, e.type,
                                                        reinterpret_cast<const unsigned char*>(e.value), -1);
    X509_NAME_add_entry(n, ne, -1, e.sameRdn ? -1 : 0);
    X509_NAME_ENTRY_free(ne);
  }
  return n;
}

DistinguishedName ours(X509_NAME* n)
{
  unsigned char* der = nullptr;
  const int len = i2d_X509_NAME(n, &der);
  std::vector<char> v(der, der + (len > 0 ? len : 0));
  OPENSSL_free(der);
  DistinguishedName dn;
  EXPECT_EQ(dn.readFromVector(v, 0), static_cast<long>(v.size()));
  return dn;
}

const int P = V_ASN1_PRINTABLESTRING;
const int U = V_ASN1_UTF8STRING;
const int I = V_ASN1_IA5STRING;

TEST(DistinguishedNameMatch, CaseSpacesAndStringTypes)
{
  struct Case {
    const char* what;
    std::vector<Entry> a;
    std::vector<Entry> b;
    bool match;
    bool oracle;  // libcrypto folds ASCII only
  } cases[] = {
      {"equal encodings", {{"C", P, "US"}, {"CN", P, "Good CA"}}, {{"C", P, "US"}, {"CN", P, "Good CA"}}, true, true},
      {"capitals", {{"C", P, "US"}, {"CN", P, "Good CA"}}, {{"C", P, "us"}, {"CN", P, "GOOD CA"}}, true, true},
      {"inner runs of spaces", {{"CN", P, "Good CA"}}, {{"CN", P, "Good    CA"}}, true, true},
      {"leading and trailing spaces", {{"CN", P, "Good CA"}}, {{"CN", P, "  Good CA "}}, true, true},
      {"PrintableString against UTF8String", {{"CN", P, "Good CA"}}, {{"CN", U, "good ca"}}, true, true},
      {"IA5String e-mail in capitals", {{"emailAddress", I, "ca@example.com"}}, {{"emailAddress", I, "CA@Example.COM"}},
       true, true},
      {"Polish capitals in UTF8String", {{"CN", U, "\xc5\x81\xc3\x93" "D\xc5\xb9 CA"}},
       {{"CN", U, "\xc5\x82\xc3\xb3" "d\xc5\xba ca"}}, true, false},
      {"multi-valued RDN in another order", {{"O", U, "Org"}, {"OU", U, "Unit", true}},
       {{"OU", U, "unit"}, {"O", U, "ORG", true}}, true, true},
      {"another value", {{"CN", P, "Good CA"}}, {{"CN", P, "Good CB"}}, false, true},
      {"a space that separates words is not insignificant", {{"CN", P, "Good CA"}}, {{"CN", P, "GoodCA"}}, false,
       true},
      {"another attribute type", {{"CN", P, "Good"}}, {{"OU", P, "Good"}}, false, true},
      {"one RDN more", {{"C", P, "US"}, {"CN", P, "Good CA"}}, {{"C", P, "US"}, {"O", P, "x"}, {"CN", P, "Good CA"}},
       false, true},
      {"RDNs in another order", {{"C", P, "US"}, {"CN", P, "Good CA"}}, {{"CN", P, "Good CA"}, {"C", P, "US"}}, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    X509_NAME* a = opensslName(c.a);
    X509_NAME* b = opensslName(c.b);
    const DistinguishedName x = ours(a);
    const DistinguishedName y = ours(b);
    EXPECT_EQ(x.matches(y), c.match);
    EXPECT_EQ(y.matches(x), c.match);
    if (c.oracle)
      EXPECT_EQ(X509_NAME_cmp(a, b) == 0, c.match);
    X509_NAME_free(a);
    X509_NAME_free(b);
  }
}

TEST(DistinguishedNameMatch, ExactComparisonStaysExact)
{
  // Stored data are keyed by the exact comparison: a case variant is
  // another name there.
  X509_NAME* a = opensslName({{"CN", P, "Good CA"}});
  X509_NAME* b = opensslName({{"CN", P, "GOOD  CA"}});
  const DistinguishedName x = ours(a);
  const DistinguishedName y = ours(b);
  EXPECT_TRUE(x.matches(y));
  EXPECT_FALSE(x == y);
  X509_NAME_free(a);
  X509_NAME_free(b);
}

TEST(DistinguishedNameMatch, SubtreesByLeadingRdns)
{
  X509_NAME* base = opensslName({{"C", P, "US"}, {"O", P, "Test Certificates"}});
  X509_NAME* below = opensslName({{"C", P, "us"}, {"O", U, "test  certificates"}, {"CN", P, "EE"}});
  X509_NAME* beside = opensslName({{"C", P, "US"}, {"O", P, "Other"}, {"CN", P, "EE"}});
  const DistinguishedName b = ours(base);
  EXPECT_TRUE(ours(below).isWithin(b));
  EXPECT_TRUE(b.isWithin(b));
  EXPECT_FALSE(ours(beside).isWithin(b));
  EXPECT_FALSE(b.isWithin(ours(below)));
  EXPECT_TRUE(ours(beside).isWithin(DistinguishedName()));
  X509_NAME_free(base);
  X509_NAME_free(below);
  X509_NAME_free(beside);
}

// Names of one common name each, written out by hand: string types that
// libcrypto's names would not hold as given.
DistinguishedName commonName(unsigned char tag, const std::string& value)
{
  const std::string atv = std::string("\x06\x03\x55\x04\x03", 5) + static_cast<char>(tag) +
                          static_cast<char>(value.size()) + value;
  const std::string rdn = std::string("\x30", 1) + static_cast<char>(atv.size()) + atv;
  const std::string set = std::string("\x31", 1) + static_cast<char>(rdn.size()) + rdn;
  const std::string name = std::string("\x30", 1) + static_cast<char>(set.size()) + set;
  const std::vector<char> v(name.begin(), name.end());
  DistinguishedName dn;
  EXPECT_EQ(dn.readFromVector(v, 0), static_cast<long>(v.size()));
  return dn;
}

TEST(DistinguishedNameMatch, OtherStringTypesAndMalformedText)
{
  const unsigned char utf8 = 12, printable = 19, bmp = 30;
  const std::string goodCaBmp("\0G\0o\0o\0d\0 \0C\0A", 14);
  struct Case {
    const char* what;
    unsigned char tagA;
    std::string a;
    unsigned char tagB;
    std::string b;
    bool match;
  } cases[] = {
      {"BMPString against UTF8String in other capitals", bmp, goodCaBmp, utf8, "good  ca", true},
      {"BMPString against PrintableString", printable, "Good CA", bmp, goodCaBmp, true},
      {"BMPString against another value", bmp, goodCaBmp, utf8, "Good CB", false},
      {"a soft hyphen is insignificant", utf8, "Good C\xc2\xad" "A", printable, "good ca", true},
      // Octets that are no UTF-8 are compared as they are.
      {"malformed text in other capitals", utf8, "\xff" "Good CA", utf8, "\xff" "good ca", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DistinguishedName x = commonName(c.tagA, c.a);
    const DistinguishedName y = commonName(c.tagB, c.b);
    EXPECT_EQ(x.matches(y), c.match);
    EXPECT_EQ(y.matches(x), c.match);
  }
}

TEST(DistinguishedNameMatch, AValueThatCannotBeNormalisedLeavesTheOthersCompared)
{
  // Two RDNs: an unknown attribute whose SEQUENCE holds a stray octet after
  // an empty UTF8String (it reads, but cannot be normalised), then a common
  // name. The common name still compares by its string rules.
  auto name = [](unsigned char tag, char value) {
    const unsigned char der[] = {0x30, 0x1A, 0x31, 0x0C, 0x30, 0x0A, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x30, 0x03, 0x0C,
                                 0x00, 0x89, 0x31, 0x0A, 0x30, 0x08, 0x06, 0x03, 0x55, 0x04, 0x03, tag, 0x01,
                                 static_cast<unsigned char>(value)};
    std::vector<char> v(der, der + sizeof der);
    DistinguishedName dn;
    EXPECT_EQ(dn.readFromVector(v, 0), static_cast<long>(v.size()));
    return dn;
  };
  const unsigned char printable = 19, ia5 = 22, utf8 = 12;
  EXPECT_TRUE(name(printable, 'A') == name(utf8, 'A'));
  EXPECT_TRUE(name(ia5, 'A') == name(utf8, 'A'));
  EXPECT_FALSE(name(printable, 'A') == name(utf8, 'B'));
  EXPECT_TRUE(name(printable, 'A').matches(name(utf8, 'a')));
}

}  // namespace
