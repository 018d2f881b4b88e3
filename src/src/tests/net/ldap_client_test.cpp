// The LDAP client: filter templates filled from names and escaped as RFC 4515
// wants, and searches of a real slapd (ldap_double.py) checked against
// ldapsearch; peers that never accept or never answer end in time.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "src/src/net/ldapclient.h"
#include "src/src/tests/names/names_util.h"
#include "src/src/tests/net/netclient_double.h"
#include "src/src/tests/profiles/srv_testutil.h"
#include "suite_need.h"
#include "src/src/net/srvdsc.h"

namespace {

const std::string pkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/";

DistinguishedName nameOf(const std::vector<std::pair<const char*, std::string>>& rows)
{
  std::vector<names::Attr> attrs;
  int rdn = 0;
  for (const auto& r : rows)
    attrs.push_back({rdn++, r.first, 0x0C, r.second});
  return names::makeDn(attrs);
}

std::vector<char> fileBytes(const std::string& path)
{
  const std::string s = srvtest::readBytes(path);
  return std::vector<char>(s.begin(), s.end());
}

std::string str(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// ---------------------------------------------------------------- filters

TEST(LdapFilter, EscapesTheFilterMetacharacters)
{
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a*b(c)", "a\\2ab\\28c\\29"},
      {std::string("x\0y", 3), "x\\00y"},
      {"back\\slash", "back\\5cslash"},
      {"plain text, = and $", "plain text, = and $"},
      {"", ""},
      {"**", "\\2a\\2a"},
      {"a*b(c)d\\e", "a\\2ab\\28c\\29d\\5ce"},
      // An escape sequence in the value is itself escaped, not passed on.
      {"x\\2a", "x\\5c2a"},
      {std::string("\0\0", 2), "\\00\\00"},
      // Octets above 0x7f (UTF-8) pass unchanged.
      {"\xc5\xbc*", "\xc5\xbc\\2a"},
  };
  for (const Case& c : cases) {
    std::vector<char> out(3 * c.in.size() + 1, 0);
    const int n = convSpecChars(out.data(), c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), c.out) << c.out;
    EXPECT_EQ(ldapFilterValue(c.in), c.out) << c.out;
  }
}

TEST(LdapFilter, FillsVariablesFromTheName)
{
  const char* CN = "2.5.4.3";
  const char* O = "2.5.4.10";
  const char* OU = "2.5.4.11";
  const char* C = "2.5.4.6";
  const char* MAIL = "1.2.840.113549.1.9.1";
  struct Case {
    const char* what;
    std::string tmpl;
    std::vector<std::pair<const char*, std::string>> name;
    std::string filled;
  } cases[] = {
      {"a missing unit stays a variable", "(|(cn=$cn)(o=$o)(ou=$ou))", {{CN, "Test User"}, {O, "Test Org"}},
       "(|(cn=Test User)(o=Test Org)(ou=$ou))"},
      {"values are escaped", "(cn=$cn)", {{CN, "a*b(c)"}}, "(cn=a\\2ab\\28c\\29)"},
      {"an inserted value is not scanned again", "(cn=$cn)(o=$o)", {{CN, "x$cn$o"}, {O, "Org"}},
       "(cn=x$cn$o)(o=Org)"},
      {"the longer variable wins", "(c=$c)(cn=$cn)(ou=$ou)(o=$o)", {{C, "PL"}, {CN, "Jan"}, {OU, "Dz"}, {O, "Fi"}},
       "(c=PL)(cn=Jan)(ou=Dz)(o=Fi)"},
      {"$mail takes the e-mail address", "(mail=$mail)", {{MAIL, "jan@example.org"}}, "(mail=jan@example.org)"},
      {"unknown variables and a final $ stay", "($x=1)$", {{CN, "Jan"}}, "($x=1)$"},
      {"the first attribute of a type counts", "(cn=$cn)", {{CN, "First"}, {CN, "Second"}}, "(cn=First)"},
      {"UTF-8 text is kept", "(cn=$cn)", {{CN, "Zażółć"}}, "(cn=Zażółć)"},
      {"every metacharacter is escaped", "(cn=$cn)", {{CN, "a*b(c)d\\e"}}, "(cn=a\\2ab\\28c\\29d\\5ce)"},
      // Cut at the NUL the value would read "(cn=a)" and match another entry.
      {"a NUL inside a value is escaped, not an end", "(cn=$cn)", {{CN, std::string("a\0*", 3)}},
       "(cn=a\\00\\2a)"},
      {"an e-mail address is escaped", "(mail=$mail)", {{MAIL, "*)(mail=*"}}, "(mail=\\2a\\29\\28mail=\\2a)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fillFilterWithDnFields(c.tmpl, nameOf(c.name)), c.filled) << c.what;
}

TEST(LdapFilter, VariableTableOrder)
{
  const std::vector<LdapDnFilterItem>& t = ldapDnFiltersRef;
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(&t, &fillLdapDnFilters());
  const char* vars[] = {"$cn", "$c", "$ou", "$o", "$sn", "$st", "$mail", "$mail", "$l"};
  for (size_t i = 0; i < t.size(); ++i)
    EXPECT_EQ(t[i].variable, vars[i]);
  EXPECT_EQ(t[0].filter, "(cn=$cn)");
  EXPECT_EQ(t[7].attribute, "userPrincipalName");
}

TEST(LdapFilter, AttributeArray)
{
  EXPECT_TRUE(LdapClient::getVectorCharFromListStr(std::list<std::string>()).empty());
  const std::list<std::string> names = {"cACertificate;binary", "cn"};
  const std::vector<char*> a = LdapClient::getVectorCharFromListStr(names);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_STREQ(a[0], "cACertificate;binary");
  EXPECT_STREQ(a[1], "cn");
  EXPECT_EQ(a[2], nullptr);
}

// ---------------------------------------------------------------- bad requests and peers

SrvDsc ldapServer(int port)
{
  SrvDsc s;
  s.type = ST_LDAP;
  s.address = "127.0.0.1";
  s.port = port;
  s.ldapRootDn = "c=US";
  s.ldapScope = SrvDsc::SCOPE_SUB;
  return s;
}

TEST(LdapPeers, BadParametersAreRefusedBeforeConnecting)
{
  // Nothing listens: a request that got as far as connecting would give 17.
  SrvDsc s = ldapServer(nctest::closedPort());
  LdapClient client;
  std::list<std::vector<char>> values;
  s.ldapScope = SrvDsc::LDAPScope(3);
  EXPECT_EQ(client.findAttrList(&s, "(cn=x)", values, nullptr), 33);
  s.ldapScope = SrvDsc::SCOPE_ONE;
  int negative = -1;
  EXPECT_EQ(client.findAttrList(&s, "(cn=x)", values, &negative), 33);
  EXPECT_EQ(client.findAttrList(&s, "(cn=x)", values, nullptr), 17);
  EXPECT_TRUE(values.empty());
}

TEST(LdapPeers, ListenerThatNeverAcceptsGivesUpInTimeAndFreesTheLateConnection)
{
  nctest::Listener l(0);
  l.fillBacklog(4);
  SrvDsc s = ldapServer(l.port());
  LdapClient client;
  client.connectTimeout = 1;
  std::list<std::vector<char>> values;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 17);
  EXPECT_LT(nctest::secondsSince(start), 2.5);
  // Room in the queue lets the thread's connection through; with nobody
  // waiting for it any more the thread must close it.
  std::vector<int> late;
  for (int i = 0; i < 40 && late.empty(); ++i)
    late = l.acceptAll(500);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_TRUE(nctest::waitClosed(late.front(), 10000));
}

TEST(LdapPeers, SilentServerEndsByTheNetworkTimeout)
{
  nctest::Listener l;
  SrvDsc s = ldapServer(l.port());
  LdapClient client;
  client.connectTimeout = 5;
  client.networkTimeout = 1;
  std::list<std::vector<char>> values;
  for (const char* user : {"", "cn=admin,c=US"}) {
    s.user = user;
    s.password = "x";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 21) << user;
    EXPECT_LT(nctest::secondsSince(start), 4.0) << user;
  }
  EXPECT_TRUE(values.empty());
}

// ---------------------------------------------------------------- the directory

class LdapDirectory : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_double = new nctest::ScriptDouble("ldap_double.py", {}, 120); }
  static void TearDownTestSuite()
  {
    delete s_double;
    s_double = nullptr;
  }
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("/usr/sbin/slapd", "slapd");
    SUITE_NEED_PROGRAM("/usr/bin/ldapsearch", "ldap-utils");
    ASSERT_GT(s_double->port(), 0) << "the LDAP double did not start";
  }

  static SrvDsc server(const std::string& base, SrvDsc::LDAPScope scope, const std::string& filter,
                       const std::vector<std::string>& attrs)
  {
    SrvDsc s = ldapServer(s_double->port());
    s.ldapRootDn = base;
    s.ldapScope = scope;
    s.ldapFilter = filter;
    s.ldapAttributes = attrs;
    return s;
  }

  // The values ldapsearch writes to files (-tt: every value), in its order.
  static std::vector<std::string> oracle(const std::string& base, const char* scope, const std::string& filter,
                                         const std::string& attr, const std::string& extra = "")
  {
    srvtest::TempDir dir;
    int status = 0;
    const std::string out = srvtest::run("/usr/bin/ldapsearch -x -LLL -o ldif-wrap=no -H ldap://127.0.0.1:"
                                             + std::to_string(s_double->port()) + "/ -b '" + base + "' -s " + scope
                                             + " " + extra + " -tt -T " + dir.path() + " '" + filter + "' '" + attr
                                             + "'",
                                         &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t at = line.find(":< file://");
      if (at != std::string::npos)
        values.push_back(srvtest::readBytes(line.substr(at + 10)));
    }
    return values;
  }

  // The server's count of connections so far (its monitor), this query's own
  // connection included.
  static int connectionsTotal()
  {
    const std::string out = srvtest::run("/usr/bin/ldapsearch -x -LLL -H ldap://127.0.0.1:"
                                         + std::to_string(s_double->port())
                                         + "/ -b cn=Total,cn=Connections,cn=Monitor -s base monitorCounter");
    const size_t at = out.find("monitorCounter: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 16);
  }

  static nctest::ScriptDouble* s_double;
};

nctest::ScriptDouble* LdapDirectory::s_double = nullptr;

TEST_F(LdapDirectory, CrlsAndCertificatesOfPkitsCasMatchLdapsearch)
{
  const char* cas[] = {"GoodCACert.crt", "TrustAnchorRootCertificate.crt", "TwoCRLsCACert.crt",
                       "BasicSelfIssuedNewKeyCACert.crt"};
  const std::string tmpl = "(|(cn=$cn)(o=$o)(ou=$ou))";
  for (const char* file : cas) {
    SignedCertificate ca;
    ASSERT_GT(ca.readFromVector(fileBytes(pkits + "certs/" + file), 0), 0) << file;
    const DistinguishedName& name = ca.tbsCertificate.subject;
    const std::string filled = fillFilterWithDnFields(tmpl, name);
    EXPECT_NE(filled.find("(o=Test Certificates 2011)"), std::string::npos) << filled;
    EXPECT_NE(filled.find("(ou=$ou)"), std::string::npos) << filled;

    SrvDsc s = server("c=US", SrvDsc::SCOPE_SUB, tmpl, {"certificateRevocationList;binary"});
    s.setCaDn(name);
    std::list<std::vector<char>> values;
    LdapClient client;
    ASSERT_EQ(client.findAttrList(&s, name, values), 0) << file;
    const std::vector<std::string> want = oracle("c=US", "sub", filled, "certificateRevocationList;binary");
    ASSERT_FALSE(want.empty()) << file;
    ASSERT_EQ(values.size(), want.size()) << file;
    size_t i = 0;
    for (const std::vector<char>& v : values)
      EXPECT_EQ(str(v), want[i++]) << file;

    ASNsequenceList<SignedCertRevList> crls;
    ASSERT_EQ(client.findCrl(&s, crls), 0) << file;
    ASSERT_EQ(static_cast<size_t>(crls.GetCount()), want.size());
    i = 0;
    for (__ListPosition* p = crls.GetHeadPosition(); p != nullptr;) {
      std::vector<char> der;
      crls.GetNext(p)->writeToVector(der);
      EXPECT_EQ(str(der), want[i++]) << file;
    }

    s.ldapAttributes = {"cACertificate;binary"};
    ASNsequenceList<SignedCertificate> certs;
    DistinguishedName copy(name);
    ASSERT_EQ(client.findCerts(&s, copy, certs), 0) << file;
    const std::vector<std::string> wantCerts = oracle("c=US", "sub", filled, "cACertificate;binary");
    ASSERT_EQ(static_cast<size_t>(certs.GetCount()), wantCerts.size()) << file;
    i = 0;
    for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr;) {
      std::vector<char> der;
      certs.GetNext(p)->writeToVector(der);
      EXPECT_EQ(str(der), wantCerts[i++]) << file;
    }
  }
}

TEST_F(LdapDirectory, ThreePagesAreCollectedWhole)
{
  SrvDsc s = server("ou=gen,c=US", SrvDsc::SCOPE_ONE, "(objectClass=organizationalRole)", {"description"});
  LdapClient client;
  std::list<std::vector<char>> values;
  const int before = connectionsTotal();
  ASSERT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 0);
  // One connection for the search, one for asking.
  EXPECT_EQ(connectionsTotal(), before + 2);
  const std::vector<std::string> want =
      oracle("ou=gen,c=US", "one", "(objectClass=organizationalRole)", "description", "-E pr=1000/noprompt");
  ASSERT_EQ(want.size(), 3000u);
  ASSERT_EQ(values.size(), want.size());
  size_t i = 0;
  for (const std::vector<char>& v : values)
    ASSERT_EQ(str(v), want[i++]);
}

TEST_F(LdapDirectory, SearchBoundsGiveSizeErrorAndKeepWhatCame)
{
  SrvDsc s = server("ou=gen,c=US", SrvDsc::SCOPE_ONE, "(objectClass=organizationalRole)", {"description"});
  struct Case {
    const char* what;
    int pages;
    uint64_t values, bytes;
    size_t kept;
  } cases[] = {
      {"pages", 2, 1000000, 1u << 28, 2000},
      {"values", 1000, 2500, 1u << 28, 2500},
      // "entry 0" .. "entry 9" are 7 bytes, then 8 bytes up to "entry 99".
      {"bytes", 1000, 1000000, 7 * 10 + 8 * 5, 15},
  };
  for (const Case& c : cases) {
    LdapClient client;
    client.maxPages = c.pages;
    client.maxValues = c.values;
    client.maxBytes = c.bytes;
    std::list<std::vector<char>> values;
    EXPECT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 22) << c.what;
    EXPECT_EQ(values.size(), c.kept) << c.what;
  }
}

TEST_F(LdapDirectory, BindAndServerResults)
{
  SrvDsc s = server("c=US", SrvDsc::SCOPE_BASE, "", {"c"});
  LdapClient client;
  std::list<std::vector<char>> values;
  s.user = "cn=admin,c=US";
  s.password = "wrong";
  EXPECT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 18);
  s.password = "tajne-haslo";
  ASSERT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 0);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(str(values.front()), "US");

  s.user.clear();
  s.ldapRootDn = "ou=nowhere,c=US";
  EXPECT_EQ(client.findAttrList(&s, nullptr, values, nullptr), 42);
  s.ldapRootDn = "c=US";
  EXPECT_EQ(client.findAttrList(&s, "(cn=unbalanced", values, nullptr), 33);
  EXPECT_EQ(values.size(), 1u);
}

TEST_F(LdapDirectory, MetacharactersInANameGoOutEscaped)
{
  // Each name has a decoy under ou=special (ldap_double.py) that the filter
  // would match too, or instead, with one metacharacter left unescaped.
  struct Case {
    std::string cn;
    const char* cert;       // the one certificate that must come back
    std::string loose;      // the filter that a missing escape gives
    size_t looseMatches;    // what the loose filter finds: the decoy is there
  } cases[] = {
      {"a*b(c)", "GoodCACert.crt", "(cn=a*b\\28c\\29)", 2},
      {"a*b(c)d\\e", "TrustAnchorRootCertificate.crt", "(cn=a*b\\28c\\29d\\5ce)", 2},
      // An unescaped backslash turns the value's "\\2a" into a "*" and names x*.
      {"x\\2a", "BasicSelfIssuedNewKeyCACert.crt", "(cn=x\\2a)", 1},
      {"x*", "BadSignedCACert.crt", "(cn=x*)", 2},
  };
  SrvDsc s = server("ou=special,c=US", SrvDsc::SCOPE_ONE, "(cn=$cn)", {"userCertificate;binary"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cn);
    const std::vector<std::string> loose = oracle("ou=special,c=US", "one", c.loose, "userCertificate;binary");
    ASSERT_EQ(loose.size(), c.looseMatches);
    const std::string want = srvtest::readBytes(pkits + "certs/" + c.cert);
    if (c.looseMatches == 1) {
      EXPECT_NE(loose.front(), want);
    }

    DistinguishedName name = nameOf({{"2.5.4.3", c.cn}});
    const std::string filled = fillFilterWithDnFields(s.ldapFilter, name);
    const std::vector<std::string> exact = oracle("ou=special,c=US", "one", filled, "userCertificate;binary");
    ASSERT_EQ(exact.size(), 1u) << filled;
    EXPECT_EQ(exact.front(), want) << filled;

    LdapClient client;
    ASNsequenceList<SignedCertificate> certs;
    ASSERT_EQ(client.findCerts(&s, name, certs), 0);
    ASSERT_EQ(certs.GetCount(), 1);
    std::vector<char> der;
    certs.GetAt(certs.GetHeadPosition())->writeToVector(der);
    EXPECT_EQ(str(der), want);
  }
}

TEST_F(LdapDirectory, UndecodableValuesAreSkipped)
{
  SrvDsc s = server("ou=special,c=US", SrvDsc::SCOPE_ONE, "(cn=$cn)", {"userSMIMECertificate"});
  s.setCaDn(nameOf({{"2.5.4.3", "junk"}}));
  LdapClient client;
  std::list<std::vector<char>> values;
  ASSERT_EQ(client.findAttrList(&s, s.caDn, values), 0);
  EXPECT_EQ(values.size(), 3u);  // among them a CRL with one trailing byte
  ASNsequenceList<SignedCertRevList> crls;
  EXPECT_EQ(client.findCrl(&s, crls), 16);
  EXPECT_EQ(crls.GetCount(), 0);
  ASNsequenceList<SignedCertificate> certs;
  EXPECT_EQ(client.findCerts(&s, "(cn=junk)", certs, nullptr), 0);
  EXPECT_EQ(certs.GetCount(), 0);
}

TEST_F(LdapDirectory, AttributeListSelectsWhatComesBack)
{
  SrvDsc s = server("ou=special,c=US", SrvDsc::SCOPE_ONE, "(cn=junk)", {"sn"});
  LdapClient client;
  std::list<std::vector<char>> only, all;
  ASSERT_EQ(client.findAttrList(&s, nullptr, only, nullptr), 0);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(str(only.front()), "junk");
  s.ldapAttributes.clear();
  ASSERT_EQ(client.findAttrList(&s, nullptr, all, nullptr), 0);
  // objectClass, cn, sn and the three binary values.
  EXPECT_EQ(all.size(), 6u);
  int time = 5;
  std::list<std::vector<char>> limited;
  EXPECT_EQ(client.findAttrList(&s, nullptr, limited, &time), 0);
  EXPECT_EQ(limited.size(), 6u);
}

} // namespace
