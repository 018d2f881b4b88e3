// Server entries of a profile in the configuration store, URLs built from server
// descriptors (LDAP ones read back by ldapurl), the proxy and the remote-seal
// settings.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LvException.h"
#include "ZirizException.h"
#include "config/univcfgmgr.h"
#include "src/src/names/conv_xml.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/tests/profiles/srv_testutil.h"
#include "src/src/net/srvdsc.h"
#include "src/src/profiles/srvparams.h"
#include "src/src/tsl/tslmanager.h"

namespace {

const char* const kBase = "\\PROFILES\\P1\\";

std::string key(const std::string& rest) { return std::string(kBase) + rest; }

// The fields ldapurl(1) reports for a URL; "selector" lines joined by ",".
std::map<std::string, std::string> ldapurlFields(const std::string& url, int& status)
{
  const std::string out = srvtest::run("ldapurl -H '" + url + "' 2>&1", &status);
  std::map<std::string, std::string> fields;
  size_t from = 0;
  while (from < out.size()) {
    size_t eol = out.find('\n', from);
    if (eol == std::string::npos)
      eol = out.size();
    const std::string line = out.substr(from, eol - from);
    from = eol + 1;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos)
      continue;
    const std::string name = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    std::string& slot = fields[name];
    slot += (slot.empty() ? "" : ",") + value;
  }
  return fields;
}

SrvDsc ldapDsc(const char* host, int port, const char* dn, const char* attributes, int scope, const char* filter)
{
  SrvDsc d;
  d.type = ST_LDAP;
  d.usage = SU_CRL;
  d.address = host;
  d.port = port;
  d.ldapRootDn = dn;
  for (std::string rest = attributes; !rest.empty();)
    d.ldapAttributes.push_back(getFirstText(rest, ','));
  d.ldapScope = SrvDsc::LDAPScope(scope);
  d.ldapFilter = filter;
  return d;
}

int codeOf(const std::function<void()>& f, std::string* text = nullptr)
{
  try {
    f();
  } catch (const MrvApiException& e) {
    if (text)
      *text = e.what();
    return e.getCode();
  }
  return 0;
}

// Every value path of the store under a prefix (which ends with a backslash or
// is empty), relative to it, in path order.
void collectPaths(const UniversalConfMgr& store, const std::string& prefix, const std::string& root,
                  std::vector<std::string>& out)
{
  UniversalConfMgr::Iterator it;
  if (!store.getIterator(it, prefix.c_str(), UCMNodeType(UCM_KEY | UCM_LONG | UCM_STRING | UCM_BINARY)))
    return;
  for (; !it.atEnd; ++it) {
    std::string path;
    UCMNodeType type;
    it.getDescr(&path, nullptr, &type);
    if (type == UCM_KEY)
      collectPaths(store, path, root, out);
    else
      out.push_back(path.substr(root.size()));
  }
}

std::vector<std::string> pathsUnder(const UniversalConfMgr& store, const std::string& prefix)
{
  std::vector<std::string> paths;
  collectPaths(store, prefix, prefix, paths);
  return paths;
}

// ---------------------------------------------------------------- usages

TEST(SrvUsage, TextsAndDefaultPeriods)
{
  const struct {
    int usage;
    const char* text;
    int period;
  } cases[] = {{1, "CRT", 18000}, {2, "CRL", 3600}, {3, "DAT", 0}, {4, "OCSP", 0}, {5, "ARCH", 0}};
  for (const auto& c : cases) {
    EXPECT_STREQ(getSrvUsageTxt(ServerUsage(c.usage)), c.text);
    EXPECT_EQ(getDefaultSrvPeriod(ServerUsage(c.usage)), c.period);
  }
  for (int bad : {0, 6, -1}) {
    std::string text;
    EXPECT_EQ(codeOf([&] { getSrvUsageTxt(ServerUsage(bad)); }, &text), 20) << bad;
    EXPECT_EQ(text, "Nieznany typ serwera");
    EXPECT_EQ(getDefaultSrvPeriod(ServerUsage(bad)), 0);
  }
}

// ---------------------------------------------------------------- URLs from descriptors

TEST(SrvUrl, LdapUrlsReadBackByLdapurl)
{
  const struct {
    SrvDsc dsc;
    const char* url;
    const char* scope;  // as ldapurl names it
  } cases[] = {
      {ldapDsc("dirhost", 389, "o=X", "", 0, ""), "ldap://dirhost/o=X", "base"},
      {ldapDsc("dirhost", 389, "o=X", "", 2, ""), "ldap://dirhost/o=X??sub", "sub"},
      {ldapDsc("dirhost", 636, "o=X", "", 0, "(cn=a)"), "ldap://dirhost:636/o=X??base?(cn=a)", "base"},
      {ldapDsc("dirhost", 389, "o=X", "cACertificate;binary", 0, ""), "ldap://dirhost/o=X?cACertificate;binary",
       "base"},
      {ldapDsc("dirhost", 389, "o=X", "", 1, ""), "ldap://dirhost/o=X??one", "one"},
      {ldapDsc("LDAP://dirhost", 1389, "cn=CA,o=X,c=PL", "certificateRevocationList;binary,cn", 1,
               "(objectClass=*)"),
       "ldap://dirhost:1389/cn=CA,o=X,c=PL?certificateRevocationList;binary,cn?one?(objectClass=*)", "one"},
      // Every part percent-encoded where the URL syntax needs it: "?" and "%"
      // would end or change a part, space, "|", "\\", '"' and non-ASCII octets
      // are not URL characters.
      {ldapDsc("dirhost", 389, "o=Firma X,c=PL", "", 2, "(|(cn=a b)(mail=x?y))"),
       "ldap://dirhost/o=Firma%20X,c=PL??sub?(%7C(cn=a%20b)(mail=x%3Fy))", "sub"},
      {ldapDsc("dirhost", 389, "cn=a?b%25,o=\"Q\"", "userCertificate;binary", 1, "(cn=a\\2ab\\5c%)"),
       "ldap://dirhost/cn=a%3Fb%2525,o=%22Q%22?userCertificate;binary?one?(cn=a%5C2ab%5C5c%25)", "one"},
      {ldapDsc("dirhost", 389, "o=Zażółć,c=PL", "", 0, "(o=Zażółć#1)"),
       "ldap://dirhost/o=Za%C5%BC%C3%B3%C5%82%C4%87,c=PL??base?(o=Za%C5%BC%C3%B3%C5%82%C4%87%231)", "base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const SrvParams p(c.dsc);
    EXPECT_EQ(p.url, c.url);

    int status = 0;
    auto f = ldapurlFields(p.url, status);
    ASSERT_EQ(status, 0) << f["unable to parse URI"];
    EXPECT_EQ(f["scheme"], "ldap");
    EXPECT_EQ(f["host"], "dirhost");
    EXPECT_EQ(f["port"], std::to_string(c.dsc.port));
    EXPECT_EQ(f["dn"], c.dsc.ldapRootDn);
    std::string selector;
    for (const std::string& a : c.dsc.ldapAttributes)
      selector += (selector.empty() ? "" : ",") + a;
    EXPECT_EQ(f["selector"], selector);
    EXPECT_EQ(f["scope"], c.scope);
    EXPECT_EQ(f["filter"], c.dsc.ldapFilter);

    // And our own parse gives the descriptor back.
    const SrvDsc back(p);
    EXPECT_EQ(back.address, "dirhost");
    EXPECT_EQ(back.port, c.dsc.port);
    EXPECT_EQ(back.ldapRootDn, c.dsc.ldapRootDn);
    EXPECT_EQ(back.ldapAttributes, c.dsc.ldapAttributes);
    EXPECT_EQ(back.ldapScope, c.dsc.ldapScope);
    EXPECT_EQ(back.ldapFilter, c.dsc.ldapFilter);
  }
}

TEST(SrvUrl, OtherTransportsAndRefusedDescriptors)
{
  auto dsc = [](SrvTypes type, const char* address, int port, const char* path) {
    SrvDsc d;
    d.type = type;
    d.usage = SU_CRL;
    d.address = address;
    d.port = port;
    d.path = path;
    return d;
  };
  const struct {
    SrvDsc dsc;
    const char* url;   // null: refused
    const char* text;  // the refusal's text
  } cases[] = {
      {dsc(ST_FTP, "f", 21, "/pub/a.crl"), "ftp://f/pub/a.crl", nullptr},
      {dsc(ST_FTP, "f", 2121, "/pub/a.crl"), "ftp://f:2121/pub/a.crl", nullptr},
      {dsc(ST_FTP, "FTP://f", 21, "/a"), "ftp://f/a", nullptr},
      {dsc(ST_FTP, "f", 21, "pub/a.crl"), nullptr, "Ścieżka do pliku musi zaczynać się od znaku: /"},
      {dsc(ST_FTP, "f", 21, ""), nullptr, "Ścieżka do pliku musi zaczynać się od znaku: /"},
      {dsc(ST_FTP, "ftp://", 21, "/a"), nullptr, "Niepoprawny adres"},
      {dsc(ST_DC, "d", 389, ""), "dc://d:389", nullptr},
      {dsc(ST_DC, "DC://d", 21, ""), "dc://d:21", nullptr},
      {dsc(ST_DC, "", 389, ""), nullptr, "Niepoprawny adres"},
      // Another scheme in the address is kept behind the new one.
      {dsc(ST_LDAP, "ftp://x", 389, ""), nullptr, "Parametr LdapRootDn nie może być pusty"},
      {dsc(ST_HTTP, "http://ocsp.example/r", 80, ""), "http://ocsp.example/r", nullptr},
      {dsc(ST_HTTP_TS, "http://tsa:8080/", 8080, ""), "http://tsa:8080/", nullptr},
      {dsc(ST_HTTPS, "https://tsa/", 443, ""), "https://tsa/", nullptr},
      {dsc(SrvTypes(0), "h", 1, ""), nullptr, "Nieznany typ serwera"},
      {dsc(SrvTypes(7), "h", 1, ""), nullptr, "Nieznany typ serwera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsc.address + " " + std::to_string(c.dsc.type));
    if (c.url) {
      EXPECT_EQ(SrvParams(c.dsc).url, c.url);
      continue;
    }
    std::string text;
    EXPECT_EQ(codeOf([&] { SrvParams p(c.dsc); }, &text), 20);
    EXPECT_EQ(text, c.text);
  }

  SrvDsc other = ldapDsc("ftp://x", 389, "o=X", "", 0, "");
  EXPECT_EQ(SrvParams(other).url, "ldap://ftp://x/o=X");
  std::string text;
  other.ldapScope = SrvDsc::LDAPScope(3);
  EXPECT_EQ(codeOf([&] { SrvParams p(other); }, &text), 20);
  EXPECT_EQ(text, "Niepoprawna wartość parametru ldapScope");
}

TEST(SrvUrl, DescriptorFieldsReachTheRecord)
{
  SrvDsc d = ldapDsc("h", 389, "o=X", "", 0, "");
  d.name = "SRV1";
  d.usage = SU_OCSP;
  d.user = "jan";
  d.password = "tajne";
  d.last = 1234567890123LL;
  d.periodSeconds = 77;
  d.windowsAuth = 1;
  SrvParams p;
  p.caName = "CN=kept";
  p.caNameUtf8 = 0;
  p.legacyPassword = true;
  p = d;
  EXPECT_EQ(p.name, "SRV1");
  EXPECT_EQ(p.usage, SU_OCSP);
  EXPECT_EQ(p.user, "jan");
  EXPECT_EQ(p.password, "tajne");
  EXPECT_EQ(p.last, 1234567890123LL);
  EXPECT_EQ(p.period, 77);
  EXPECT_EQ(p.winAuth, 1);
  EXPECT_FALSE(p.legacyPassword);
  EXPECT_EQ(p.caNameUtf8, 0);          // not the descriptor's business
  EXPECT_EQ(p.caName, "CN=kept");      // an empty CA DN leaves the name
  XmlStringToDn("CN=CA,O=Firma,C=PL", d.caDn);
  p = d;
  EXPECT_EQ(p.caName, "CN=CA,O=Firma,C=PL");
}

// ---------------------------------------------------------------- the store

class SrvStore : public srvtest::KeyFileTest {
protected:
  // A server key with the given values set.
  void put(const std::string& name, const std::vector<std::pair<std::string, std::string>>& strings,
           const std::vector<std::pair<std::string, long>>& longs)
  {
    const std::string k = key("SRV\\" + name + "\\");
    for (const auto& s : strings)
      store.setData((k + s.first).c_str(), s.second.c_str());
    for (const auto& l : longs)
      store.setData((k + l.first).c_str(), l.second);
  }
  static SrvParams withCa(SrvParams p, const std::string& caName)
  {
    p.caName = caName;
    return p;
  }
  SrvParams server(const std::string& name, ServerUsage usage, const std::string& url)
  {
    SrvParams p;
    p.name = name;
    p.usage = usage;
    p.url = url;
    return p;
  }

  UniversalConfMgr store;
};

TEST_F(SrvStore, ReadsMinimalEntryWithDefaults)
{
  put("Crl1", {{"URL", "ldap://h/o=X"}, {"USAGE", "crl"}}, {{"SEQUENCE", 3}});
  std::map<int, SrvParams> servers;
  readAllServers(&store, kBase, servers);
  ASSERT_EQ(servers.size(), 1u);
  const SrvParams& s = servers.at(3);
  EXPECT_EQ(s.name, "CRL1");
  EXPECT_EQ(s.usage, SU_CRL);
  EXPECT_EQ(s.period, 3600);
  EXPECT_EQ(s.caNameUtf8, 1);
  EXPECT_EQ(s.url, "ldap://h/o=X");
  EXPECT_TRUE(s.user.empty());
  EXPECT_TRUE(s.password.empty());
  EXPECT_FALSE(s.legacyPassword);
}

TEST_F(SrvStore, IncompleteEntriesAreSkipped)
{
  put("GOOD", {{"URL", "ldap://h/o=X"}, {"USAGE", "CRT"}}, {{"SEQUENCE", 1}});
  put("BADUSAGE", {{"URL", "ldap://h/o=X"}, {"USAGE", "CRLX"}}, {{"SEQUENCE", 2}});
  put("NOURL", {{"USAGE", "CRL"}}, {{"SEQUENCE", 4}});
  put("NOUSAGE", {{"URL", "ldap://h/o=X"}}, {{"SEQUENCE", 5}});
  put("NOSEQ", {{"URL", "ldap://h/o=X"}, {"USAGE", "CRL"}}, {});
  put("URLNOTSTRING", {{"USAGE", "CRL"}}, {{"SEQUENCE", 6}, {"URL", 1}});
  put("WIDESEQ", {{"URL", "ldap://h/o=X"}, {"USAGE", "CRL"}}, {{"SEQUENCE", (1L << 32) + 1}});
  std::map<int, SrvParams> servers;
  readAllServers(&store, kBase, servers);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers.at(1).name, "GOOD");
  EXPECT_EQ(servers.at(1).period, 18000);

  // Nothing under the key: the map is left as it was.
  std::map<int, SrvParams> kept{{9, server("X", SU_CRL, "ldap://h/o=X")}};
  readAllServers(&store, "\\PROFILES\\NONE\\", kept);
  EXPECT_EQ(kept.size(), 1u);
}

TEST_F(SrvStore, DuplicateSequenceFails)
{
  put("A", {{"URL", "ldap://h/o=X"}, {"USAGE", "CRL"}}, {{"SEQUENCE", 7}});
  put("B", {{"URL", "ldap://h/o=Y"}, {"USAGE", "CRT"}}, {{"SEQUENCE", 7}});
  put("C", {{"URL", "ldap://h/o=Z"}, {"USAGE", "CRT"}}, {{"SEQUENCE", 8}});
  std::map<int, SrvParams> servers;
  std::string text;
  EXPECT_EQ(codeOf([&] { readAllServers(&store, kBase, servers); }, &text), 24);
  EXPECT_EQ(text, "Niepoprawny numer sekwencji");
  ASSERT_EQ(servers.size(), 1u);  // A, read before B
  EXPECT_EQ(servers.at(7).name, "A");
}

TEST_F(SrvStore, LegacyClearPasswordIsRewrittenProtected)
{
  put("OLD", {{"URL", "ldap://h/o=X"}, {"USAGE", "OCSP"}, {"PASS", "stare haslo"}, {"USER", "jan"}},
      {{"SEQUENCE", 2}, {"PERIODSECONDS", 60}, {"WINAUTH", 1}, {"CADN_UTF8", 0}});
  std::map<int, SrvParams> servers;
  readAllServers(&store, kBase, servers);
  ASSERT_EQ(servers.count(2), 1u);
  const SrvParams old = servers.at(2);
  EXPECT_EQ(old.password, "stare haslo");
  EXPECT_TRUE(old.legacyPassword);
  EXPECT_EQ(old.period, 60);
  EXPECT_EQ(old.winAuth, 1);
  EXPECT_EQ(old.caNameUtf8, 0);

  store.remove(key("SRV\\OLD\\SEQUENCE").c_str());  // the profile key is written again
  old.writeSrv(&store, kBase, 2);
  std::string stored;
  EXPECT_FALSE(store.getData(key("SRV\\OLD\\PASS").c_str(), stored, false));
  ASSERT_TRUE(store.getData(key("SRV\\OLD\\PASSWORD").c_str(), stored, false));
  EXPECT_EQ(stored.size(), 44u);
  EXPECT_EQ(stored.find("stare"), std::string::npos);
  std::map<int, SrvParams> again;
  readAllServers(&store, kBase, again);
  EXPECT_EQ(again.at(2).password, "stare haslo");
  EXPECT_FALSE(again.at(2).legacyPassword);

  // A protected password that does not open passes its exception on.
  store.setData(key("SRV\\OLD\\PASSWORD").c_str(), "AAAA");
  std::map<int, SrvParams> broken;
  EXPECT_THROW(readAllServers(&store, kBase, broken), LvEncryptionDecryptionException);
}

TEST_F(SrvStore, WritesOnlyWhatIsSet)
{
  const SrvParams s = server("MIN", SU_DAT, "http://tsa/");
  s.writeSrv(&store, kBase, 4);
  const std::vector<std::string> expected{"CADN_UTF8", "PASSWORD", "PERIODSECONDS", "SEQUENCE",
                                          "URL",       "USAGE",    "WINAUTH"};
  EXPECT_EQ(pathsUnder(store, key("SRV\\MIN\\")), expected);
  std::string stored;
  ASSERT_TRUE(store.getData(key("SRV\\MIN\\PASSWORD").c_str(), stored, false));
  EXPECT_EQ(stored.size(), 44u);
  std::string text;
  store.getData(key("SRV\\MIN\\USAGE").c_str(), text, false);
  EXPECT_EQ(text, "DAT");
  EXPECT_TRUE(store.isPendingChanges());

  EXPECT_EQ(codeOf([&] { s.writeSrv(&store, kBase, 5); }, &text), 152);
  EXPECT_EQ(text, "");
  long seq = 0;
  store.getData(key("SRV\\MIN\\SEQUENCE").c_str(), seq, false);
  EXPECT_EQ(seq, 4);
}

TEST_F(SrvStore, RefusedServersWriteNothing)
{
  const struct {
    const char* what;
    SrvParams srv;
    const char* text;
  } cases[] = {
      {"space", server("MY SERVER", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"tab", server("A\tB", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"backslash", server("A\\B", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"bracket", server("A[B", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"closing bracket", server("A]", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"quote", server("A\"B", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"empty", server("", SU_CRL, "ldap://h/o=X"), "Niedozwolony znak w nazwie serwera"},
      {"URL", server("U", SU_CRL, "ldap:/h"), "Niepoprawny URL: Nie znaleziono podciągu :// (ldap:/h)"},
      {"usage", server("U", ServerUsage(9), "ldap://h/o=X"), "Nieznany typ serwera"},
      {"quote in the URL", server("U", SU_CRL, "ldap://h/o=\"X\""), "Niedozwolony znak w parametrach serwera"},
      {"line break in the CA name", withCa(server("U", SU_CRL, "ldap://h/o=X"), "CN=a\nb"),
       "Niedozwolony znak w parametrach serwera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UniversalConfMgr empty;
    std::string text;
    EXPECT_EQ(codeOf([&] { c.srv.writeSrv(&empty, kBase, 1); }, &text), 20);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(pathsUnder(empty, "").empty());
    EXPECT_FALSE(empty.isPendingChanges());
  }
  EXPECT_THROW(server("A", SU_CRL, "ldap://h/o=X").writeSrv(nullptr, kBase, 1), ZirizException);

  // A name with a space, from an older file, still reads.
  put("MY SERVER", {{"URL", "ldap://h/o=X"}, {"USAGE", "CRL"}}, {{"SEQUENCE", 1}});
  std::map<int, SrvParams> servers;
  readAllServers(&store, kBase, servers);
  EXPECT_EQ(servers.at(1).name, "MY SERVER");
}

TEST_F(SrvStore, AllServersSurviveSaveAndLoad)
{
  SrvParams a = server("A", SU_CRL, "ldap://dirhost/o=X??sub");
  a.caName = "CN=CA,O=Firma,C=PL";
  a.user = "czytelnik";
  a.password = std::string(40, 'k');  // three blocks
  a.period = 120;
  a.winAuth = 1;
  a.caNameUtf8 = 0;
  SrvParams b = server("B", SU_DAT, "https://tsa.example/ts");
  b.password = "";
  const std::map<int, SrvParams> written{{5, a}, {9, b}};
  writeAllServers(&store, kBase, written);
  long seq = 0;
  store.getData(key("SRV\\A\\SEQUENCE").c_str(), seq, false);
  EXPECT_EQ(seq, 5);
  store.getData(key("SRV\\B\\SEQUENCE").c_str(), seq, false);
  EXPECT_EQ(seq, 9);

  const std::string file = m_dir.file("profile.cfg");
  store.seveToFile(file.c_str());
  UniversalConfMgr loaded;
  loaded.loadFromFile(file.c_str());
  std::map<int, SrvParams> read;
  readAllServers(&loaded, kBase, read);
  ASSERT_EQ(read.size(), 2u);
  for (const auto& w : written) {
    SCOPED_TRACE(w.second.name);
    const SrvParams& r = read.at(w.first);
    EXPECT_EQ(r.name, w.second.name);
    EXPECT_EQ(r.url, w.second.url);
    EXPECT_EQ(r.usage, w.second.usage);
    EXPECT_EQ(r.caName, w.second.caName);
    EXPECT_EQ(r.user, w.second.user);
    EXPECT_EQ(r.password, w.second.password);
    EXPECT_EQ(r.period, w.second.period);
    EXPECT_EQ(r.winAuth, w.second.winAuth);
    EXPECT_EQ(r.caNameUtf8, w.second.caNameUtf8);
  }
  // No password in clear in the file.
  EXPECT_EQ(srvtest::readBytes(file).find(std::string(40, 'k')), std::string::npos);
}

// ---------------------------------------------------------------- proxy

class Proxy : public srvtest::KeyFileTest {
protected:
  UniversalConfMgr store;
  bool useSystem = true;
  std::string host = "h0", user = "u0", password = "p0";
  int port = -1;

  bool read() { return readProxy(&store, kBase, useSystem, host, port, user, password); }
};

TEST_F(Proxy, WriteAndReadBack)
{
  writeProxy(&store, kBase, false, "proxy.example", 3128, "jan", "hasło proxy");
  std::string stored;
  ASSERT_TRUE(store.getData(key("PROXY\\HTTP\\PASS").c_str(), stored, false));
  EXPECT_EQ(stored.size(), 44u);
  EXPECT_TRUE(read());
  EXPECT_FALSE(useSystem);
  EXPECT_EQ(host, "proxy.example");
  EXPECT_EQ(port, 3128);
  EXPECT_EQ(user, "jan");
  EXPECT_EQ(password, "hasło proxy");

  // A null password leaves the stored one; a null user is stored empty.
  writeProxy(&store, kBase, false, "h", 8080, nullptr, nullptr);
  const std::vector<std::string> all{"ADDR", "PASS", "PORT", "USER", "USESYSTEMSETTINGS"};
  EXPECT_EQ(pathsUnder(store, key("PROXY\\HTTP\\")), all);
  std::string again;
  store.getData(key("PROXY\\HTTP\\PASS").c_str(), again, false);
  EXPECT_EQ(again, stored);
  long flag = -1;
  store.getData(key("PROXY\\HTTP\\USESYSTEMSETTINGS").c_str(), flag, false);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(read());
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "hasło proxy");
}

TEST_F(Proxy, SystemSettingsAlone)
{
  writeProxy(&store, kBase, false, "h", 8080, "u", "p");
  writeProxy(&store, kBase, true, "ignored", 0, "ignored", "ignored");
  const std::vector<std::string> one{"USESYSTEMSETTINGS"};
  EXPECT_EQ(pathsUnder(store, key("PROXY\\HTTP\\")), one);
  EXPECT_TRUE(read());
  EXPECT_TRUE(useSystem);
  EXPECT_EQ(host, "");
  EXPECT_EQ(port, 0);
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "");

  store.setData(key("PROXY\\HTTP\\USESYSTEMSETTINGS").c_str(), 0L);
  host = "x";
  EXPECT_FALSE(read());
  EXPECT_FALSE(useSystem);
  EXPECT_EQ(host, "");
}

TEST_F(Proxy, AddressWinsOverSystemSettings)
{
  store.setData(key("PROXY\\HTTP\\ADDR").c_str(), "h");
  store.setData(key("PROXY\\HTTP\\USESYSTEMSETTINGS").c_str(), 1L);
  EXPECT_TRUE(read());
  EXPECT_FALSE(useSystem);
  EXPECT_EQ(host, "h");
  EXPECT_EQ(port, 0);
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "");
}

TEST_F(Proxy, NothingStoredChangesOnlyTheFlag)
{
  EXPECT_FALSE(read());
  EXPECT_FALSE(useSystem);
  EXPECT_EQ(host, "h0");
  EXPECT_EQ(port, -1);
  EXPECT_EQ(user, "u0");
  EXPECT_EQ(password, "p0");
}

TEST_F(Proxy, ReadingLeavesTheTrustedListManagerAlone)
{
  TSLManager* tsl = TSLManager::getInstance();
  tsl->setProxy("before", 1080, "tu", "tp");
  writeProxy(&store, kBase, false, "proxy.example", 8080, "jan", "tajne");
  EXPECT_TRUE(read());
  store.setData(key("PROXY\\HTTP\\PORT").c_str(), 0L);
  EXPECT_TRUE(read());
  std::string a, u, p;
  int n = 0;
  tsl->getProxy(a, n, u, p);
  EXPECT_EQ(a, "before");
  EXPECT_EQ(n, 1080);
  EXPECT_EQ(u, "tu");
  EXPECT_EQ(p, "tp");
  EXPECT_FALSE(tsl->usesSystemProxySettings());
}

// ---------------------------------------------------------------- remote seal

TEST(Vardo, ReadAndWrite)
{
  UniversalConfMgr store;
  std::string address = "a0", seal = "s0", user = "u0";
  EXPECT_FALSE(readVardoConfiguration(&store, kBase, address, seal, user));
  EXPECT_EQ(address + seal + user, "");

  store.setData(key("VARDO\\ADDR").c_str(), "https://seal.example");
  address = "a0";
  EXPECT_FALSE(readVardoConfiguration(&store, kBase, address, seal, user));
  EXPECT_EQ(address + seal + user, "");

  store.setData(key("VARDO\\ID").c_str(), "pieczec-1");
  EXPECT_TRUE(readVardoConfiguration(&store, kBase, address, seal, user));
  EXPECT_EQ(address, "https://seal.example");
  EXPECT_EQ(seal, "pieczec-1");
  EXPECT_EQ(user, "");

  writeVardoConfiguration(&store, kBase, "https://other", "id2", "operator");
  EXPECT_TRUE(readVardoConfiguration(&store, kBase, address, seal, user));
  EXPECT_EQ(address + "|" + seal + "|" + user, "https://other|id2|operator");

  // A deleted configuration is three empty texts, and reads as one.
  writeVardoConfiguration(&store, kBase, nullptr, nullptr, nullptr);
  EXPECT_TRUE(readVardoConfiguration(&store, kBase, address, seal, user));
  EXPECT_EQ(address + seal + user, "");

  UniversalConfMgr untouched;
  writeVardoConfiguration(&untouched, "", "a", "b", "c");
  EXPECT_TRUE(pathsUnder(untouched, "").empty());
}

TEST(SettingsStore, NullStoreIsAnAssertion)
{
  std::string address = "a", seal = "s", user = "u", password;
  bool flag = false;
  int port = 0;
  EXPECT_THROW(readVardoConfiguration(nullptr, kBase, address, seal, user), ZirizException);
  EXPECT_EQ(address + seal + user, "");  // emptied first
  EXPECT_THROW(writeVardoConfiguration(nullptr, kBase, "a", "b", "c"), ZirizException);
  EXPECT_THROW(readProxy(nullptr, kBase, flag, address, port, user, password), ZirizException);
  EXPECT_THROW(writeProxy(nullptr, kBase, false, "h", 1, "u", "p"), ZirizException);
}

}  // namespace
