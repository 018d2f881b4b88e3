// Server descriptors from stored server parameters: the URL parse (schemes,
// ports, LDAP parts, percent escapes) and its error texts.
#include <gtest/gtest.h>

#include <string>

#include "conv_xml.h"
#include "src/api/MrvApiException.h"
#include "srvdsc.h"
#include "srvparams.h"

namespace {

// Sets just the URL and the usage and leaves the other fields of the record at their defaults. A
// URL that is refused surfaces as an exception from the SrvDsc constructor, which the
// malformed-URL test relies on.
SrvDsc parse(const std::string& url, ServerUsage usage = SU_CRL)
{
  SrvParams p;
  p.url = url;
  p.usage = usage;
  return SrvDsc(p);
}

TEST(SrvDscParse, SchemesInAnyCaseAndDefaultPorts)
{
  const struct {
    const char* url;
    ServerUsage usage;
    // For http the usage decides the type as well as the scheme: SU_OCSP gives SRV_TYPE_HTTP and
    // SU_DAT gives SRV_TYPE_HTTP_TSA, while https stays SRV_TYPE_HTTPS under SU_DAT too.
    SrvTypes type;
    // The host alone for ldap, ftp and dc, with the brackets of an IPv6 literal kept; for http and
    // https the whole URL in its original case.
    const char* address;
    int port;
  } cases[] = {
      {"ldap://dir.example/o=X", SU_CRL, SRV_TYPE_LDAP, "dir.example", 389},
      {"LDAP://dir.example:636/o=X", SU_CRT, SRV_TYPE_LDAP, "dir.example", 636},
      {"lDaP://[::1]:1389/o=X", SU_CRL, SRV_TYPE_LDAP, "[::1]", 1389},
      {"ldap://h:/o=X", SU_CRL, SRV_TYPE_LDAP, "h", 389},
      {"ftp://f/pub/a.crl", SU_CRL, SRV_TYPE_FTP, "f", 21},
      {"FTP://f:2121/pub/a.crl", SU_CRL, SRV_TYPE_FTP, "f", 2121},
      {"dc://d:389", SU_CRT, SRV_TYPE_DC, "d", 389},
      {"Dc://d:4000", SU_CRT, SRV_TYPE_DC, "d", 4000},
      {"http://ocsp.example/r", SU_OCSP, SRV_TYPE_HTTP, "http://ocsp.example/r", 80},
      {"HTTP://tsa.example:8080/ts", SU_DAT, SRV_TYPE_HTTP_TSA, "HTTP://tsa.example:8080/ts", 8080},
      {"https://tsa.example/ts", SU_DAT, SRV_TYPE_HTTPS, "https://tsa.example/ts", 443},
      {"HtTpS://u@h:8443?q", SU_CRL, SRV_TYPE_HTTPS, "HtTpS://u@h:8443?q", 8443},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const SrvDsc d = parse(c.url, c.usage);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.address, c.address);
    EXPECT_EQ(d.port, c.port);
    EXPECT_EQ(d.usage, c.usage);
  }
}

TEST(SrvDscParse, LdapPartsAndEscapes)
{
  const struct {
    const char* url;
    // Escapes are decoded after the split at question marks: "z%3fo.o." becomes "z?o.o." inside
    // the DN and does not start the attributes.
    const char* dn;
    // The comma-separated list stays one string.
    const char* attributes;
    // 0 is base, 1 is one and 2 is sub, in any letter case; a missing or empty scope gives 0.
    int scope;
    // Stays empty when the URL has none; no default filter is filled in. A fifth part, as in
    // "?ext", is accepted.
    const char* filter;
  } cases[] = {
      {"ldap://h/o=X", "o=X", "", 0, ""},
      {"ldap://h/o=X??sub", "o=X", "", 2, ""},
      {"ldap://h/o=X?cACertificate;binary", "o=X", "cACertificate;binary", 0, ""},
      {"ldap://h/cn=CA,o=X?certificateRevocationList;binary,cn?ONE?(cn=a)", "cn=CA,o=X",
       "certificateRevocationList;binary,cn", 1, "(cn=a)"},
      {"ldap://h/o=X??Base?(objectClass=*)?ext", "o=X", "", 0, "(objectClass=*)"},
      {"ldap://h/o=Firma%20Sp.%2c%20z%3fo.o.?cn?sub?(cn=J%c3%b3zef%3F)", "o=Firma Sp., z?o.o.", "cn", 2,
       "(cn=J\xc3\xb3zef?)"},
      {"ldap://h", "", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const SrvDsc d = parse(c.url);
    EXPECT_EQ(d.ldapRootDn, c.dn);
    EXPECT_EQ(d.ldapAttributes, c.attributes);
    EXPECT_EQ(d.ldapScope, c.scope);
    EXPECT_EQ(d.ldapFilter, c.filter);
  }
  // An FTP path is decoded as well and keeps its leading slash.
  EXPECT_EQ(parse("ftp://f/pub/a%20b.crl").path, "/pub/a b.crl");
}

TEST(SrvDscParse, MalformedUrlsAreRefusedWithTheirText)
{
  const struct {
    const char* url;
    // The whole message: prefix, reason, then the URL in parentheses. The rows pin the limits too:
    // ports 0 and 65536 are refused, as is a number too long for 64 bits; %00 is refused although
    // its digits are valid hex; and six LDAP parts are one too many, where five pass.
    const char* text;
  } cases[] = {
      {"dirhost/o=X", "Niepoprawny URL: Nie znaleziono podciągu :// (dirhost/o=X)"},
      {"", "Niepoprawny URL: Nie znaleziono podciągu :// ()"},
      {"gopher://h/x", "Niepoprawny URL: Nieznany typ protokołu: gopher (gopher://h/x)"},
      {"ldaps://h/o=X", "Niepoprawny URL: Nieznany typ protokołu: ldaps (ldaps://h/o=X)"},
      {"://h", "Niepoprawny URL: Nieznany typ protokołu:  (://h)"},
      {"ldap:///o=X", "Niepoprawny URL: Brak nazwy serwera (ldap:///o=X)"},
      {"ldap://h:0/o=X", "Niepoprawny URL: Niepoprawny numer portu (ldap://h:0/o=X)"},
      {"ldap://h:65536/o=X", "Niepoprawny URL: Niepoprawny numer portu (ldap://h:65536/o=X)"},
      {"ftp://f:99999999999999999999/a", "Niepoprawny URL: Niepoprawny numer portu (ftp://f:99999999999999999999/a)"},
      {"ftp://f:-1/a", "Niepoprawny URL: Niepoprawny numer portu (ftp://f:-1/a)"},
      {"http://h:8o/", "Niepoprawny URL: Niepoprawny numer portu (http://h:8o/)"},
      {"ldap://[::1/o=X", "Niepoprawny URL: Niepoprawna nazwa serwera (ldap://[::1/o=X)"},
      {"dc://a b:389", "Niepoprawny URL: Niepoprawna nazwa serwera (dc://a b:389)"},
      {"ldap://h/o=%4", "Niepoprawny URL: Niepoprawna sekwencja % w adresie (ldap://h/o=%4)"},
      {"ldap://h/o=%zz", "Niepoprawny URL: Niepoprawna sekwencja % w adresie (ldap://h/o=%zz)"},
      {"ldap://h/o=X%00", "Niepoprawny URL: Niepoprawna sekwencja % w adresie (ldap://h/o=X%00)"},
      {"ldap://h/o=X??deep", "Niepoprawny URL: Niepoprawny zakres wyszukiwania LDAP (ldap://h/o=X??deep)"},
      {"ldap://h/o=X?a?sub?(cn=a)?e?f", "Niepoprawny URL: Za dużo części adresu LDAP (ldap://h/o=X?a?sub?(cn=a)?e?f)"},
      // Credentials in the address never reach the text.
      {"ftp://user:s3cret@f/a", "Niepoprawny URL: Niepoprawna nazwa serwera (ftp://***@f/a)"},
      {"gopher://user:s3cret@h/", "Niepoprawny URL: Nieznany typ protokołu: gopher (gopher://***@h/)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      parse(c.url);
      // Reached when nothing was thrown. The failure is not fatal, so the remaining URLs are still
      // tried.
      ADD_FAILURE() << "accepted";
    } catch (const MrvApiException& e) {
      // The code is the same for each malformed URL, so the text alone tells the reasons apart.
      EXPECT_EQ(e.getCode(), 20);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(SrvDscParse, CopiesTheRecordAndTheCaName)
{
  SrvParams p;
  p.url = "ldap://h/o=X";
  p.name = "ARCHIWUM";
  p.usage = SU_ARCH;
  p.user = "u";
  p.password = "p";
  // A negative value must come through unchanged.
  p.last = -7;
  p.period = 900;
  p.winAuth = 1;
  p.caName = "CN=abc,O=Firma,C=PL";
  const SrvDsc d(p);
  EXPECT_EQ(d.name, "ARCHIWUM");
  EXPECT_EQ(d.usage, SU_ARCH);
  EXPECT_EQ(d.user, "u");
  EXPECT_EQ(d.password, "p");
  EXPECT_EQ(d.last, -7);
  EXPECT_EQ(d.period, 900);
  EXPECT_EQ(d.winAuth, 1);
  std::string text;
  DnToXmlString(&d.caDn, text);
  // Writing the parsed name back must give the input string, which shows that no field was lost or
  // reordered.
  EXPECT_EQ(text, p.caName);
  EXPECT_EQ(d.caDnHash.size(), 20u);

  // Names equal after normalisation share the hash; another name does not.
  SrvParams q(p);
  // The rest of q is a copy of p, so a different hash can come only from the CA name.
  q.caName = "CN=ABC,O=FIRMA,C=PL";
  const SrvDsc e(q);
  // Ties the hash to the name's own comparison: the hashes must match whenever operator== calls
  // the two names equal.
  if (e.caDn == d.caDn) {
    EXPECT_EQ(e.caDnHash, d.caDnHash);
  }
  q.caName = "CN=other,O=Firma,C=PL";
  EXPECT_NE(SrvDsc(q).caDnHash, d.caDnHash);

  q.caName.clear();
  const SrvDsc none(q);
  EXPECT_EQ(none.caDn.getNumFields(), 0u);
  // Without a CA name the hash is empty too, not the hash of an empty name.
  EXPECT_TRUE(none.caDnHash.empty());

  // A URL that does not parse leaves an existing descriptor as it was.
  SrvDsc kept(p);
  SrvParams bad(p);
  bad.url = "nowhere";
  // Differs from the name in p, so an assignment that copied fields before the URL was refused
  // would show up in kept.name.
  bad.name = "OTHER";
  EXPECT_THROW(kept = bad, MrvApiException);
  EXPECT_EQ(kept.name, "ARCHIWUM");
  EXPECT_EQ(kept.address, "h");
}

}  // namespace
