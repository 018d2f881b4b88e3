// Server descriptors and server URLs: the URL grammar and the LDAP parts with
// their error texts, the descriptor from a stored record, the CA name fields,
// the small text helpers and the LDAP defaults.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/names/conv_xml.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/net/srvdsc.h"
#include "src/src/profiles/srvparams.h"

namespace {

using Attrs = std::vector<std::string>;

SrvParams record(const std::string& url, ServerUsage usage = SU_CRL)
{
  SrvParams p;
  p.url = url;
  p.usage = usage;
  return p;
}

std::string errorOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (const MrvApiException& e) {
    EXPECT_EQ(e.getCode(), 20);
    return e.what();
  }
  return "";
}

// One row per URL: what the grammar gives (host, port, rest) and what the
// descriptor then holds; or the refusal's text, and whether the grammar itself
// already refuses it (else only the descriptor's LDAP step does).
struct UrlCase {
  const char* url;
  ServerUsage usage;
  const char* error;  // null: accepted
  bool grammarRefuses;
  SrvTypes type;
  const char* host;
  int port;
  const char* rest;
  const char* rootDn;
  Attrs attributes;
  SrvDsc::LDAPScope scope;
  const char* filter;
};

UrlCase ok(const char* url, ServerUsage usage, SrvTypes type, const char* host, int port, const char* rest,
           const char* rootDn = "", Attrs attributes = {}, SrvDsc::LDAPScope scope = SrvDsc::SCOPE_BASE,
           const char* filter = "")
{
  return {url, usage, nullptr, false, type, host, port, rest, rootDn, std::move(attributes), scope, filter};
}

UrlCase refused(const char* url, ServerUsage usage, const char* error, bool grammarRefuses)
{
  return {url, usage, error, grammarRefuses, ST_NONE, "", 0, "", "", {}, SrvDsc::SCOPE_BASE, ""};
}

TEST(SrvUrl, GrammarAndDescriptorTable)
{
  const UrlCase cases[] = {
      ok("ldap://host:1389/o=Org,c=PL?userCertificate;binary?sub?(cn=A%20B)", SU_CRT, ST_LDAP, "host", 1389,
         "/o=Org,c=PL?userCertificate;binary?sub?(cn=A%20B)", "o=Org,c=PL", {"userCertificate;binary"},
         SrvDsc::SCOPE_SUB, "(cn=A B)"),
      ok("ldap://host/", SU_CRL, ST_LDAP, "host", 389, "/"),
      ok("ldap://host/c=PL????", SU_CRL, ST_LDAP, "host", 389, "/c=PL????", "c=PL"),
      ok("ldap://host/c=PL?a,,b", SU_CRL, ST_LDAP, "host", 389, "/c=PL?a,,b", "c=PL", {"a", "", "b"}),
      ok("ldap://host/c=PL???%41", SU_CRL, ST_LDAP, "host", 389, "/c=PL???%41", "c=PL", {}, SrvDsc::SCOPE_BASE,
         "A"),
      // A decoded '%' is not decoded again.
      ok("ldap://h/c=PL???%2525", SU_CRL, ST_LDAP, "h", 389, "/c=PL???%2525", "c=PL", {}, SrvDsc::SCOPE_BASE,
         "%25"),
      // The base is decoded like the filter; the scope is read in any case; a
      // fourth '?' at the very end is accepted.
      ok("LDAP://h/o=Firma%20X,c=PL?cn?ONE?(cn=%4a%4A)?", SU_CRL, ST_LDAP, "h", 389,
         "/o=Firma%20X,c=PL?cn?ONE?(cn=%4a%4A)?", "o=Firma X,c=PL", {"cn"}, SrvDsc::SCOPE_ONE, "(cn=JJ)"),
      // Each part is decoded after the split: an encoded '?' or ',' stays in it.
      ok("ldap://h/cn=a%3Fb,c=PL?x%2Cy,z?sub?(cn=%3F%25)", SU_CRL, ST_LDAP, "h", 389,
         "/cn=a%3Fb,c=PL?x%2Cy,z?sub?(cn=%3F%25)", "cn=a?b,c=PL", {"x,y", "z"}, SrvDsc::SCOPE_SUB, "(cn=?%)"),
      ok("ldap://h/o=X??Base", SU_CRL, ST_LDAP, "h", 389, "/o=X??Base", "o=X"),
      ok("  HTTP://Host/crl  ", SU_CRL, ST_HTTP, "Host", 80, "/crl"),
      ok("  HTTP://Host/crl  ", SU_DAT, ST_HTTP_TS, "Host", 80, "/crl"),
      ok("https://host:8443", SU_DAT, ST_HTTPS, "host", 8443, ""),
      ok("http:///x", SU_OCSP, ST_HTTP, "", 80, "/x"),
      ok("ftp://host:-5/f", SU_CRL, ST_FTP, "host", -5, "/f"),
      ok("ftp://f/pub/a%20b.crl", SU_CRL, ST_FTP, "f", 21, "/pub/a%20b.crl"),
      ok("FTP://f: +2121 /a", SU_CRL, ST_FTP, "f", 2121, "/a"),
      ok("dc://d", SU_CRT, ST_DC, "d", 7123, ""),
      ok("Dc://d:4000", SU_CRT, ST_DC, "d", 4000, ""),

      refused("ldap://host", SU_CRL, "Niepoprawny URL: Brak parametru: rootDN  (ldap://host)", false),
      refused("ldap://host/c=PL????x", SU_CRL, "Niepoprawny URL: Mogą być maksymalnie 3 znaki '?'", false),
      refused("ldap://host/c=PL??" "?(cn=%4", SU_CRL,
              "Niepoprawny URL: Po znaku '%' powinny wystąpić dwa znaki heksadecymalne: (cn=%4", false),
      refused("ldap://host/c=PL???%g1", SU_CRL,
              "Niepoprawny URL: Po znaku '%' powinny wystąpić dwa znaki heksadecymalne: %g1", false),
      refused("ldap://host/c=P%L", SU_CRL,
              "Niepoprawny URL: Po znaku '%' powinny wystąpić dwa znaki heksadecymalne: c=P%L", false),
      refused("ldap://host/c=PL?a%2?", SU_CRL,
              "Niepoprawny URL: Po znaku '%' powinny wystąpić dwa znaki heksadecymalne: a%2", false),
      refused("ldap://h/o=X??deep", SU_CRL, "Niepoprawny URL. Niepoprawne pole scope (ldap://h/o=X??deep)", false),
      refused("https://host:/x", SU_CRL, "Niepoprawny URL: https://host:/x", true),
      refused("http://h:8o/", SU_CRL, "Niepoprawny URL: http://h:8o/", true),
      refused("ftp://f:2147483648/a", SU_CRL, "Niepoprawny URL: ftp://f:2147483648/a", true),
      refused(" gopher://x ", SU_CRL, "Niepoprawny URL: Nieznany typ protokołu: GOPHER (gopher://x)", true),
      refused("dirhost/o=X", SU_CRL, "Niepoprawny URL: Nie znaleziono podciągu :// (dirhost/o=X)", true),
      refused("", SU_CRL, "Niepoprawny URL: Nie znaleziono podciągu :// ()", true),
      // Credentials in the URL are refused at the port and never shown.
      refused("ldap://user:s3cret@h/o=X", SU_CRL, "Niepoprawny URL: ldap://***@h/o=X", true),
      refused("http://user:s3cret@h/x", SU_OCSP, "Niepoprawny URL: http://***@h/x", true),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.url + "] usage " + std::to_string(c.usage));
    SrvTypes type = ST_NONE;
    std::string host, rest = "stale";
    int port = 0;
    const std::string grammarError = errorOf([&] { parseBeginOfUrl(c.url, c.usage, type, host, port, rest); });
    if (c.error) {
      EXPECT_EQ(grammarError, c.grammarRefuses ? c.error : "");
      EXPECT_EQ(errorOf([&] { SrvDsc d(record(c.url, c.usage)); }), c.error);
      continue;
    }
    ASSERT_EQ(grammarError, "");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(rest, c.rest);

    const SrvDsc d(record(c.url, c.usage));
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.port, c.port);
    const bool http = c.type == ST_HTTP || c.type == ST_HTTP_TS || c.type == ST_HTTPS;
    EXPECT_EQ(d.address, http ? c.url : c.host);
    EXPECT_EQ(d.path, c.type == ST_FTP ? c.rest : "");
    EXPECT_EQ(d.ldapRootDn, c.rootDn);
    EXPECT_EQ(d.ldapAttributes, c.attributes);
    EXPECT_EQ(d.ldapScope, c.scope);
    EXPECT_EQ(d.ldapFilter, c.filter);
  }
}

TEST(SrvUrl, LdapUrlPartEncoding)
{
  const struct {
    std::string in;
    bool listItem;
    std::string out;
  } cases[] = {
      {"cn=a,o=b", false, "cn=a,o=b"},
      {"cn=a,o=b", true, "cn=a%2Co=b"},
      {"AZaz09-._~!$&'()*+;=:@/", true, "AZaz09-._~!$&'()*+;=:@/"},
      {"?%# ", false, "%3F%25%23%20"},
      {"%41", false, "%2541"},
      {std::string("a\0b", 3), false, "a%00b"},
      {"\"<>[]\\^`{|}", false, "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
      {"\t\n\x7f\x80\xff", false, "%09%0A%7F%80%FF"},
      {"", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ldapUrlPart(c.in, c.listItem), c.out) << c.out;
}

TEST(SrvUrl, CheckUrlProtocol)
{
  const struct {
    const char* url;
    SrvTypes expected;
    const char* error;  // null: true
  } cases[] = {
      {"dc://d", ST_DC, nullptr},
      {"ftp://f/a", ST_FTP, nullptr},
      {"ldap://h/o=X", ST_LDAP, nullptr},
      {"https://h/", ST_HTTP, nullptr},
      {"http://h/", ST_HTTPS, nullptr},
      {"http://h/", ST_HTTP_TS, nullptr},
      // Only the grammar is checked: the missing base is the descriptor's business.
      {"ldap://h", ST_LDAP, nullptr},
      {"ldap://h/o=X", ST_DC, "Wymagany jest protokół DC"},
      {"http://h/", ST_FTP, "Wymagany jest protokół FTP"},
      {"ftp://f/a", ST_LDAP, "Wymagany jest protokół LDAP"},
      {"dc://d", ST_HTTP, "Wymagany jest protokół HTTP"},
      {"gopher://x", ST_HTTP, "Niepoprawny URL"},
      {"http://h:x/", ST_HTTP, "Niepoprawny URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string text = "untouched";
    EXPECT_EQ(checkUrlProtocol(c.url, c.expected, text), c.error == nullptr);
    EXPECT_EQ(text, c.error ? c.error : "untouched");
  }
  std::string text;
  EXPECT_THROW(checkUrlProtocol("dc://d", ST_NONE, text), ZirizException);
  EXPECT_THROW(checkUrlProtocol("dc://d", SrvTypes(7), text), ZirizException);
}

TEST(SrvUrl, InputInt)
{
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"80", true, 80},
      {"+80", true, 80},
      {"-1", true, -1},
      {" \t80 ", true, 80},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"000000000000000000080", true, 80},
      {"", false, 0},
      {"  ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"80a", false, 0},
      {"8 0", false, 0},
      {"0x50", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    int value = 12345;
    EXPECT_EQ(inputInt(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 12345);
  }
  int value = 7;
  EXPECT_FALSE(inputInt(nullptr, value));
}

TEST(SrvUrl, GetFirstText)
{
  const struct {
    const char* text;
    const char* first;
    const char* left;
  } cases[] = {
      {"a?b?c", "a", "b?c"}, {"abc", "abc", ""}, {"", "", ""}, {"?x", "", "x"}, {"x?", "x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(getFirstText(text, '?'), c.first);
    EXPECT_EQ(text, c.left);
  }
}

TEST(SrvDscRecord, CopiesTheRecordAndKeepsWhatTheTypeDoesNotSet)
{
  SrvParams p = record("ldap://h/o=X?a,b?sub?(cn=x)", SU_ARCH);
  p.name = "ARCHIWUM";
  p.user = "u";
  p.password = "p";
  p.last = -7;
  p.period = 900;
  p.winAuth = 1;
  SrvDsc d(p);
  EXPECT_EQ(d.name, "ARCHIWUM");
  EXPECT_EQ(d.usage, SU_ARCH);
  EXPECT_EQ(d.user, "u");
  EXPECT_EQ(d.password, "p");
  EXPECT_EQ(d.last, -7);
  EXPECT_EQ(d.periodSeconds, 900);
  EXPECT_EQ(d.windowsAuth, 1);

  // An FTP record sets the path and empties the attributes; the other LDAP
  // parts stay as they were.
  d = record("ftp://f/a.crl");
  EXPECT_EQ(d.type, ST_FTP);
  EXPECT_EQ(d.path, "/a.crl");
  EXPECT_TRUE(d.ldapAttributes.empty());
  EXPECT_EQ(d.ldapRootDn, "o=X");
  EXPECT_EQ(d.ldapScope, SrvDsc::SCOPE_SUB);
  EXPECT_EQ(d.ldapFilter, "(cn=x)");
  d = record("http://h/x");
  EXPECT_EQ(d.path, "/a.crl");

  // A URL that does not parse leaves an existing descriptor as it was.
  SrvParams bad = record("nowhere");
  bad.name = "OTHER";
  EXPECT_THROW(d = bad, MrvApiException);
  EXPECT_EQ(d.name, "");
  EXPECT_EQ(d.address, "http://h/x");
}

TEST(SrvDscCa, CaFieldsDescribeOneName)
{
  SrvParams p = record("ldap://h/o=X");
  p.caName = "CN=abc,O=Firma,C=PL";
  const SrvDsc d(p);
  std::string text;
  DnToXmlString(&d.caDn, text);
  EXPECT_EQ(text, p.caName);
  ASSERT_EQ(d.caDnHash.size(), 20u);
  std::vector<char> der;
  d.caDn.writeToVector(der);
  EXPECT_EQ(d.caDnDer, der);

  // A record without a CA name keeps the old name, hash and encoding.
  SrvDsc kept(p);
  kept = record("ftp://f/a");
  EXPECT_EQ(kept.caDnHash, d.caDnHash);
  EXPECT_EQ(kept.caDnDer, d.caDnDer);
  EXPECT_EQ(kept.caDn, d.caDn);

  // From DER: a good encoding, a damaged one (fields kept), an empty one.
  SrvDsc e;
  ASSERT_TRUE(e.setCaDn(d.caDnDer));
  EXPECT_EQ(e.caDnHash, d.caDnHash);
  EXPECT_EQ(e.caDn, d.caDn);
  std::vector<char> broken(d.caDnDer.begin(), d.caDnDer.end() - 1);
  EXPECT_FALSE(e.setCaDn(broken));
  EXPECT_EQ(e.caDnHash, d.caDnHash);
  EXPECT_EQ(e.caDn, d.caDn);
  std::vector<char> trailing = d.caDnDer;
  trailing.push_back(0);
  EXPECT_FALSE(e.setCaDn(trailing));
  EXPECT_TRUE(e.setCaDn(std::vector<char>()));
  EXPECT_TRUE(e.caDnHash.empty());
  EXPECT_EQ(e.caDn.getNumFields(), 0u);

  kept.setEmptyCaDn();
  EXPECT_TRUE(kept.caDnHash.empty());
  EXPECT_TRUE(kept.caDnDer.empty());
  EXPECT_EQ(kept.caDn.getNumFields(), 0u);
}

TEST(SrvDscCa, DnHashIsSha1OfTheNormalisedName)
{
  // The same texts as PrintableString and as UTF8String: normalisation makes
  // them one name.
  auto name = [](unsigned long tag, const char* cn) {
    DistinguishedName dn;
    dn.addAttribute(AttributeValue::ATTR_C, tag, reinterpret_cast<const unsigned char*>("PL"), 2);
    dn.addAttribute(AttributeValue::ATTR_CN, tag, reinterpret_cast<const unsigned char*>(cn), std::strlen(cn));
    return dn;
  };
  const DistinguishedName a = name(19, "Jan Kowalski");
  const DistinguishedName b = name(12, "Jan Kowalski");
  const DistinguishedName other = name(19, "Jan Nowak");
  ASSERT_EQ(a.getNumFields(), 2u);
  std::vector<char> before;
  a.writeToVector(before);

  std::vector<char> ha, hb, ho;
  computeDnHash(a, ha);
  computeDnHash(b, hb);
  computeDnHash(other, ho);
  ASSERT_EQ(ha.size(), 20u);
  EXPECT_EQ(ha, hb);
  EXPECT_NE(ha, ho);
  std::vector<char> after;
  a.writeToVector(after);
  EXPECT_EQ(after, before);  // the name itself keeps its string types
  EXPECT_EQ(after[11], 19);  // the tag of the first value

  // Independently: libcrypto's SHA-1 of the all-UTF8String encoding.
  std::vector<char> der;
  b.writeToVector(der);
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), md);
  EXPECT_EQ(ha, std::vector<char>(reinterpret_cast<char*>(md), reinterpret_cast<char*>(md) + sizeof md));
}

TEST(SrvDscScope, NamesOfScopes)
{
  EXPECT_EQ(SrvDsc::GetLdapScopeNameTxt(SrvDsc::SCOPE_BASE), "Wskazany węzeł");
  EXPECT_EQ(SrvDsc::GetLdapScopeNameTxt(SrvDsc::SCOPE_ONE), "Jeden poziom");
  EXPECT_EQ(SrvDsc::GetLdapScopeNameTxt(SrvDsc::SCOPE_SUB), "Poddrzewo");
  EXPECT_EQ(SrvDsc::GetLdapScopeNameTxt(SrvDsc::LDAPScope(7)), "<niepoprawna wartość>");
  EXPECT_EQ(SrvDsc::GetLdapScopeNameTxt(SrvDsc::LDAPScope(-1)), "<niepoprawna wartość>");
}

TEST(LdapDefaults, ByUsageAndCountry)
{
  const struct {
    ServerUsage usage;
    const char* caName;  // null: none given
    const char* rootDn;
    Attrs attributes;
    const char* filter;
  } cases[] = {
      {SU_CRT, nullptr, "c=PL", {"userCertificate", "cACertificate"}, "(|(cn=$cn)(sn=$sn)(mail=$mail))"},
      {SU_CRL, nullptr, "c=PL", {"authorityRevocationList", "certificateRevocationList"},
       "(|(cn=$cn)(o=$o)(ou=$ou))"},
      {SU_CRT, "CN=CA,O=Firma,C=DE", "c=DE", {"userCertificate", "cACertificate"},
       "(|(cn=$cn)(sn=$sn)(mail=$mail))"},
      {SU_CRL, "CN=CA,O=Firma", "c=PL", {"authorityRevocationList", "certificateRevocationList"},
       "(|(cn=$cn)(o=$o)(ou=$ou))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caName ? c.caName : "(none)");
    SrvParams p = record("ftp://user@f:21/pub/x.crl", SU_ARCH);
    p.name = "OLD";
    p.user = "u";
    p.password = "p";
    p.period = 60;
    p.caName = "CN=old";
    SrvDsc d(p);
    DistinguishedName ca;
    if (c.caName)
      XmlStringToDn(c.caName, ca);
    setDefaultLdapValues(&d, c.usage, c.caName ? &ca : nullptr);
    EXPECT_EQ(d.usage, c.usage);
    EXPECT_EQ(d.type, ST_LDAP);
    EXPECT_EQ(d.port, 389);
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(d.address, "");
    EXPECT_EQ(d.user, "");
    EXPECT_EQ(d.password, "");
    EXPECT_EQ(d.path, "");
    EXPECT_EQ(d.periodSeconds, 0);
    EXPECT_TRUE(d.caDnHash.empty());
    EXPECT_TRUE(d.caDnDer.empty());
    EXPECT_EQ(d.caDn.getNumFields(), 0u);
    EXPECT_EQ(d.ldapRootDn, c.rootDn);
    EXPECT_EQ(d.ldapScope, SrvDsc::SCOPE_BASE);
    EXPECT_EQ(d.ldapAttributes, c.attributes);
    EXPECT_EQ(d.ldapFilter, c.filter);
  }
  SrvDsc d;
  EXPECT_THROW(setDefaultLdapValues(&d, SU_OCSP, nullptr), ZirizException);
  EXPECT_THROW(setDefaultLdapValues(nullptr, SU_CRT, nullptr), ZirizException);
}

}  // namespace
