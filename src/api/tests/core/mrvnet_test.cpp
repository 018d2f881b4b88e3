// Bulk downloads of the interface against real peers on 127.0.0.1: CRLs made
// with libcrypto and served by the HTTP double, directory-protocol servers
// played by the dc double, and slapd (the LDAP double) holding certificates.
// The trusted hierarchy is a root (trust anchor) and a CA below it, whose
// certificate is in the database.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/validation/certpath_support.h"
#include "src/src/names/conv_xml.h"
#include "crl.h"
#include "src/src/net/ldapclient.h"
#include "signcert.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvnet_int.h"
#include "src/src/tests/net/dc_double.h"
#include "src/src/tests/net/netclient_double.h"
#include "src/src/tests/net/silent_server.h"
#include "src/api/core/ctxapi.h"
#include "src/src/tests/validation/rev_pki.h"
#include "suite_cli.h"

using namespace certpath_test;

namespace {

std::string derText(const Cert& c)
{
  const std::vector<char> d = der(c);
  return std::string(d.begin(), d.end());
}

// The PKI, its CRLs as files served by the HTTP double, and three end
// entities whose certificates the directory servers give.
struct Pki {
  suitetest::ScratchDir dir;
  Key rootKey = ecKey(), caKey = ecKey();
  Cert root, ca;
  std::vector<Cert> users;

  Pki()
  {
    CertSpec r = plan("Bulk Root", 1);
    r.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(r, rootKey, nullptr, nullptr);
    CertSpec c = plan("Bulk CA", 2);
    c.keyUsage = "critical,keyCertSign,cRLSign";
    ca = makeCert(c, caKey, root, rootKey);
    for (int i = 0; i < 3; ++i) {
      CertSpec u = plan("Bulk User " + std::to_string(i), 100 + i, false);
      u.keyUsage = "critical,keyEncipherment";
      users.push_back(makeCert(u, ecKey(), ca, caKey));
    }
    write("root.crl", makeCrl(CrlSpec{}, root, rootKey));
    write("ca.crl", makeCrl(CrlSpec{}, ca, caKey));
    CrlSpec broken;
    broken.breakSignature = true;
    write("ca_badsig.crl", makeCrl(broken, ca, caKey));
    suitetest::writeFile(dir.file("garbage.crl"), std::string("\x30\x03\x02\x01\x01", 5));
  }
  void write(const std::string& name, const Crl& crl)
  {
    const std::vector<char> d = der(crl);
    suitetest::writeFile(dir.file(name), std::string(d.begin(), d.end()));
  }
};

Pki& pki()
{
  // Destroyed at exit, so that its scratch directory goes with it.
  static Pki p;
  return p;
}

nettest::HttpDouble& http()
{
  static nettest::HttpDouble* d = new nettest::HttpDouble(pki().dir.path());
  return *d;
}

// A context over a memory profile and database that trusts the root and holds
// the CA certificate; the network is on with short time-outs. fresh() starts
// over with a new context.
class BulkDownload : public ::testing::Test {
protected:
  void SetUp() override { fresh(); }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  void fresh()
  {
    env.reset();
    NetworkManager::cacheMgr.cleanCache();
    env.reset(new revtest::Context());
    ctx().cfgManager.setIntOpt(18, 0, true);
    ctx().netManager.timeoutMs = 1000;
    ctx().keyManager.certsWithDesc.push_back({ours(pki().root), KeyManager::KML_USER_LIST});
    SignedCertificate ca = *ours(pki().ca);
    ASSERT_EQ(ctx().certManager.insert(ca), 0);
    ctx().initDone = 1;
    ctx().authDone = 1;
  }

  MRVctx& ctx() { return env->ctx; }
  std::string report() { return revtest::reportOf(ctx()); }
  static std::string caText(const Cert& c) { return nettest::storedCaText(ours(c)->tbsCertificate.subject); }
  void addServer(const std::string& name, ServerUsage usage, const std::string& url, const Cert& ca)
  {
    env->net.addServer(name, usage, url, caText(ca));
  }
  // Whether the certificate database holds the certificate.
  bool stored(const Cert& c)
  {
    const std::shared_ptr<SignedCertificate> s = ours(c);
    SignedCertificate found;
    return ctx().certManager.crtDb().find(found, nullptr, s->tbsCertificate.issuer, s->tbsCertificate.serialNumber) ==
           1;
  }
  static std::size_t occurrences(const std::string& text, const std::string& what)
  {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }

  std::unique_ptr<revtest::Context> env;
};

std::string deadUrl(const char* scheme)
{
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(nctest::closedPort());
}

// ------------------------------------------------------------------ common frame

TEST_F(BulkDownload, HandlesAndServerMode)
{
  long a = -1, b = -1;
  CertificateList* list = nullptr;
  char foreign[32] = "not a context";
  MRVctx* bad = reinterpret_cast<MRVctx*>(foreign);
  EXPECT_EQ(mrvNetGetAllCRLsAPI(nullptr, &a, 1000), 20);
  EXPECT_EQ(mrvNetGetAllCRLsAPI(bad, &a, 1000), 21);
  EXPECT_EQ(mrvNetGetCertificatesFromAllDCsAPI(nullptr, 0, &a, &b, 1000), 20);
  EXPECT_EQ(mrvNetGetCertificatesFromAllDCsAPI(bad, 0, &a, &b, 1000), 21);
  EXPECT_EQ(mrvNetGetAllCertificatesFromLdapAPI(nullptr, nullptr, nullptr, &list, &a, &b, nullptr), 20);
  EXPECT_EQ(mrvNetGetAllCertificatesFromLdapAPI(bad, nullptr, nullptr, &list, &a, &b, nullptr), 21);

  // Server mode refuses before any network work: the servers named here
  // would fail otherwise.
  ctx().serverMode = true;
  addServer("dead", SU_CRL, deadUrl("http"), pki().root);
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* text;
  };
  const Case cases[] = {
      {"CRLs", [&] { return mrvNetGetAllCRLsAPI(&ctx(), &a, 1000); },
       "Błąd pobierania list CRL, operacja niewspierana w trybie serwerowym"},
      {"dc", [&] { return mrvNetGetCertificatesFromAllDCsAPI(&ctx(), 0, &a, &b, 1000); },
       "Błąd pobierania certyfikatów, operacja niewspierana w trybie serwerowym"},
      {"LDAP", [&] { return mrvNetGetAllCertificatesFromLdapAPI(&ctx(), "dead", nullptr, &list, &a, &b, nullptr); },
       "Błąd pobierania certyfikatów z LDAP, operacja niewspierana w trybie serwerowym"},
  };
  for (const Case& c : cases) {
    a = b = -1;
    EXPECT_EQ(c.call(), 113) << c.name;
    EXPECT_EQ(a, 0) << c.name;
    EXPECT_NE(report().find(std::string("<RaportOperacjiSieciowej><E>") + c.text + "</E></RaportOperacjiSieciowej>"),
              std::string::npos)
        << c.name << "\n"
        << report();
  }
  EXPECT_EQ(list, nullptr);
}

TEST_F(BulkDownload, HierarchyWithoutAuthoritiesDoesNothing)
{
  // No anchor: the CA certificate in the database hangs under nothing.
  ctx().keyManager.certsWithDesc.clear();
  long a = -1, b = -1;
  EXPECT_EQ(mrvNetGetAllCRLsAPI(&ctx(), &a, 1000), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(mrvNetGetCertificatesFromAllDCsAPI(&ctx(), 0, &a, &b, 1000), 0);
  EXPECT_EQ(b, 0);
  EXPECT_NE(report().find("<LicznoscUnikalnychSkonfigurowanychCCK>0<"), std::string::npos) << report();
}

TEST_F(BulkDownload, TrustedHierarchyListsAnchorsThenTheirAuthorities)
{
  unsigned long count = 0;
  ASSERT_EQ(mrvGetCACountInt(&ctx(), &count), 0);
  ASSERT_EQ(count, 2ul);
  const std::shared_ptr<SignedCertificate> root = ours(pki().root), ca = ours(pki().ca);
  struct Row {
    const DistinguishedName* name;
    unsigned long rootFlag;
  };
  const Row rows[] = {{&root->tbsCertificate.subject, 1}, {&ca->tbsCertificate.subject, 0}};
  for (unsigned long i = 0; i < count; ++i) {
    DistinguishedName* name = nullptr;
    unsigned long flag = 9, marker = 9;
    ASSERT_EQ(mrvGetCADescriptionInt(&ctx(), i, &name, &flag, &marker), 0);
    std::unique_ptr<DistinguishedName> owned(name);
    EXPECT_TRUE(*name == *rows[i].name) << i;
    EXPECT_EQ(flag, rows[i].rootFlag) << i;
  }
  DistinguishedName* past = nullptr;
  EXPECT_EQ(mrvGetCADescriptionInt(&ctx(), count, &past, nullptr, nullptr), 20);
  EXPECT_EQ(past, nullptr);
}

// ------------------------------------------------------------------ CRLs

TEST_F(BulkDownload, CrlsAreVerifiedStoredAndCounted)
{
  ASSERT_GT(http().port(), 0);
  struct Case {
    const char* name;
    const char* caCrl;  // file served for the CA; null: none
    bool deadServer;    // a CA server that refuses connections
    int rc;
    long stored;
    const char* reportHas;
  };
  const Case cases[] = {
      {"both authorities", "ca.crl", false, 0, 2, "Wynik wstawiania listy CRL do bazy danych: "},
      {"bad CRL signature", "ca_badsig.crl", false, 111, 1, "<WynikWeryfikacjiListyCRL>"},
      {"CRL that does not decode", "garbage.crl", false, 102, 1, "Błąd podczas pobierania list CRL"},
      {"no CRL server for the CA", nullptr, false, 0, 1, "<CCK><Organizacja>"},
      {"CA server refuses connections", nullptr, true, 102, 1, "Błąd podczas pobierania list CRL"},
  };
  for (const Case& c : cases) {
    fresh();
    addServer("root-crl", SU_CRL, http().url("/file/root.crl"), pki().root);
    if (c.caCrl != nullptr)
      addServer("ca-crl", SU_CRL, http().url(std::string("/file/") + c.caCrl), pki().ca);
    if (c.deadServer)
      addServer("ca-crl", SU_CRL, deadUrl("http") + "/ca.crl", pki().ca);
    const long timeout = ctx().netManager.timeoutMs;
    long count = -1;
    EXPECT_EQ(mrvNetGetAllCRLsAPI(&ctx(), &count, 1500), c.rc) << c.name << "\n" << report();
    EXPECT_EQ(count, c.stored) << c.name;
    EXPECT_EQ(ctx().netManager.timeoutMs, timeout) << c.name;
    EXPECT_NE(report().find(c.reportHas), std::string::npos) << c.name << "\n" << report();
    EXPECT_NE(report().find("<LicznoscZbioruSkonfigurowanychCCK>2<"), std::string::npos) << c.name;
    if (c.caCrl == nullptr && !c.deadServer) {
      EXPECT_NE(report().find("<W>Brak zdefiniowanych serwerów list CRL</W>"), std::string::npos) << c.name;
    }
  }
}

TEST_F(BulkDownload, CancelEndsADownloadStuckOnASilentServer)
{
  struct Case {
    const char* name;
    ServerUsage usage;
    const char* scheme;
    std::function<int(MRVctx*)> call;
  };
  long a = -1, b = -1;
  const Case cases[] = {
      {"CRLs over HTTP", SU_CRL, "http://", [&](MRVctx* c) { return mrvNetGetAllCRLsAPI(c, &a, 120000); }},
      {"certificates over the directory protocol", SU_CRT, "dc://",
       [&](MRVctx* c) { return mrvNetGetCertificatesFromAllDCsAPI(c, 0, &a, &b, 120000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ctx().cfgManager.setIntOpt(17, 120, true);
    nettest::SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(silent.port());
    addServer("silent", c.usage, c.scheme + address + (c.usage == SU_CRL ? "/root.crl" : ""), pki().root);
    std::promise<int> result;
    std::future<int> done = result.get_future();
    std::thread worker([&] { result.set_value(c.call(&ctx())); });
    EXPECT_TRUE(silent.waitForClient(10000));
    EXPECT_EQ(mrvCancelPendingCalls(&ctx(), 1), 0);
    const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the call still waits after the cancel";
    silent.stop();
    worker.join();
    EXPECT_EQ(done.get(), 165) << report();
    // The server of a cancelled call is not taken for unreachable.
    EXPECT_FALSE(NetworkManager::cacheMgr.isInBadConnectionList("127.0.0.1", silent.port()));
    EXPECT_EQ(mrvCancelPendingCalls(&ctx(), 0), 0);
  }
  EXPECT_EQ(mrvCancelPendingCalls(nullptr, 1), 20);
}

TEST_F(BulkDownload, AuthorityNamedTwiceIsDownloadedOnce)
{
  ASSERT_GT(http().port(), 0);
  // The root once more as a second anchor: the hierarchy lists it twice.
  ctx().keyManager.certsWithDesc.push_back({ours(pki().root), KeyManager::KML_USER_LIST});
  addServer("root-crl", SU_CRL, http().url("/file/root.crl"), pki().root);
  addServer("ca-crl", SU_CRL, http().url("/file/ca.crl"), pki().ca);
  const int before = http().count("/file/root.crl");
  long count = -1;
  EXPECT_EQ(mrvNetGetAllCRLsAPI(&ctx(), &count, 1500), 0) << report();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(http().count("/file/root.crl"), before + 1);
  EXPECT_NE(report().find("<LicznoscZbioruSkonfigurowanychCCK>3<"), std::string::npos) << report();
  EXPECT_NE(report().find("<LicznoscUnikalnychSkonfigurowanychUrzedow>2<"), std::string::npos) << report();
}

// ------------------------------------------------------------------ directory protocol

// A server that sends the certificates, then the new import number.
dctest::DcServer::Script fullDownload(const std::vector<Cert>& certs)
{
  return [certs](dctest::Peer& peer, dctest::DcServer& s) {
    if (!s.expect(peer))
      return;
    for (const Cert& c : certs) {
      peer.sendFrame(dctest::answer(2, derText(c)));
      if (!s.expect(peer))
        return;
    }
    ASNinteger number;
    number = 77;
    peer.sendFrame(dctest::answer(3, dctest::derOf(number)));
    s.expect(peer);
    peer.waitForClose();
  };
}
// A server that reads the request and never answers.
void stall(dctest::Peer& peer, dctest::DcServer& s)
{
  if (s.expect(peer))
    peer.waitForClose();
}

std::string dcUrl(const dctest::DcServer& s) { return "dc://127.0.0.1:" + std::to_string(s.port()); }

TEST_F(BulkDownload, DirectoryServersOfEveryAuthority)
{
  const std::vector<Cert>& u = pki().users;
  const std::string fallback = "Wystąpił błąd pobierania certyfikatów, kontynuuję pobieranie z zapasowego serwera";
  {
    // One server for each authority.
    dctest::DcServer forRoot(fullDownload({u[0], u[1]}));
    dctest::DcServer forCa(fullDownload({u[2]}));
    addServer("dc-root", SU_CRT, dcUrl(forRoot), pki().root);
    addServer("dc-ca", SU_CRT, dcUrl(forCa), pki().ca);
    long certs = -1, servers = -1;
    EXPECT_EQ(mrvNetGetCertificatesFromAllDCsAPI(&ctx(), 0, &certs, &servers, 2000), 0) << report();
    EXPECT_EQ(certs, 3);
    EXPECT_EQ(servers, 2);
    for (const Cert& c : u)
      EXPECT_TRUE(stored(c));
    EXPECT_EQ(occurrences(report(), fallback), 0u);
  }
  {
    // The CA's first server is down, its second answers.
    fresh();
    dctest::DcServer second(fullDownload({u[2]}));
    addServer("dc-ca-1", SU_CRT, deadUrl("dc"), pki().ca);
    addServer("dc-ca-2", SU_CRT, dcUrl(second), pki().ca);
    long certs = -1, servers = -1;
    EXPECT_EQ(mrvNetGetCertificatesFromAllDCsAPI(&ctx(), 0, &certs, &servers, 2000), 0) << report();
    EXPECT_EQ(certs, 1);
    EXPECT_EQ(servers, 1);
    EXPECT_EQ(occurrences(report(), fallback), 1u) << report();
  }
  {
    // The root's server refuses (103), the CA's times out (106): the larger wins.
    fresh();
    dctest::DcServer slow(stall);
    addServer("dc-root", SU_CRT, deadUrl("dc"), pki().root);
    addServer("dc-ca", SU_CRT, dcUrl(slow), pki().ca);
    long certs = -1, servers = -1;
    EXPECT_EQ(mrvNetGetCertificatesFromAllDCsAPI(&ctx(), 0, &certs, &servers, 500), 106) << report();
    EXPECT_EQ(certs, 0);
    EXPECT_EQ(servers, 0);
  }
}

// ------------------------------------------------------------------ LDAP

class LdapBulk : public BulkDownload {
protected:
  static void SetUpTestSuite()
  {
    s_dir = new suitetest::ScratchDir();
    s_double = new nctest::ScriptDouble("ldap_double.py", {}, 120);
    if (s_double->port() <= 0) {
      s_failed = "the LDAP double did not start";
      return;
    }
    std::string ldif = "dn: ou=bulk,c=US\nobjectClass: organizationalUnit\nou: bulk\n\n";
    for (std::size_t i = 0; i < pki().users.size(); ++i) {
      const std::string name = "u" + std::to_string(i);
      suitetest::writeFile(s_dir->file(name + ".der"), derText(pki().users[i]));
      ldif += "dn: cn=" + name + ",ou=bulk,c=US\nobjectClass: inetOrgPerson\ncn: " + name + "\nsn: " + name +
              "\nuserCertificate;binary:< file://" + s_dir->file(name + ".der") + "\n\n";
    }
    // Two CRLs of the CA under one entry: the first with a broken signature.
    ldif += "dn: cn=crls,ou=bulk,c=US\nobjectClass: cRLDistributionPoint\ncn: crls\n"
            "certificateRevocationList;binary:< file://" + pki().dir.file("ca_badsig.crl") + "\n"
            "certificateRevocationList;binary:< file://" + pki().dir.file("ca.crl") + "\n\n";
    suitetest::writeFile(s_dir->file("add.ldif"), ldif);
    std::string out;
    if (!suitetest::run(*s_dir,
                        "/usr/bin/ldapadd -x -H ldap://127.0.0.1:" + std::to_string(s_double->port()) +
                            "/ -D cn=admin,c=US -w tajne-haslo -f add.ldif",
                        out))
      s_failed = out;
  }
  static void TearDownTestSuite()
  {
    delete s_double;
    delete s_dir;
    s_double = nullptr;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    ASSERT_TRUE(s_failed.empty()) << s_failed;
    BulkDownload::SetUp();
  }
  static std::string directory()
  {
    return "ldap://127.0.0.1:" + std::to_string(s_double->port()) +
           "/ou=bulk,c=US?userCertificate;binary?sub?(objectClass=inetOrgPerson)";
  }

  static suitetest::ScratchDir* s_dir;
  static nctest::ScriptDouble* s_double;
  static std::string s_failed;
};

suitetest::ScratchDir* LdapBulk::s_dir = nullptr;
nctest::ScriptDouble* LdapBulk::s_double = nullptr;
std::string LdapBulk::s_failed;

TEST_F(LdapBulk, NamedServerHandsOverOrStores)
{
  addServer("dir", SU_CRT, directory(), pki().ca);
  struct Case {
    const char* name;
    const char* filter;
    bool handOver;
    long certs;
  };
  const Case cases[] = {
      {"handed over", nullptr, true, 3},
      {"caller's filter", "(cn=u1)", true, 1},
      {"stored", nullptr, false, 3},
      {"stored again: present ones count", nullptr, false, 3},
  };
  for (const Case& c : cases) {
    CertificateList* list = nullptr;
    long certs = -1, servers = -1;
    EXPECT_EQ(mrvNetGetAllCertificatesFromLdapAPI(&ctx(), "dir", c.filter, c.handOver ? &list : nullptr, &certs,
                                                  &servers, nullptr),
              0)
        << c.name << "\n"
        << report();
    std::unique_ptr<CertificateList> owned(list);
    EXPECT_EQ(certs, c.certs) << c.name;
    EXPECT_EQ(servers, 1) << c.name;
    if (c.handOver) {
      ASSERT_NE(list, nullptr) << c.name;
      EXPECT_EQ(list->GetCount(), c.certs) << c.name;
      EXPECT_FALSE(stored(pki().users[1])) << c.name;
    } else {
      for (const Cert& u : pki().users)
        EXPECT_TRUE(stored(u)) << c.name;
    }
  }
}

TEST_F(LdapBulk, FailuresAndEveryAuthority)
{
  addServer("down", SU_CRT, deadUrl("ldap") + "/ou=bulk,c=US", pki().ca);
  CertificateList* list = reinterpret_cast<CertificateList*>(1);
  long certs = -1, servers = -1;
  EXPECT_EQ(mrvNetGetAllCertificatesFromLdapAPI(&ctx(), "nosuch", nullptr, &list, &certs, &servers, nullptr), 168);
  EXPECT_EQ(list, nullptr);
  EXPECT_NE(report().find("serwer o nazwie: 'nosuch' nie został odnaleziony"), std::string::npos) << report();
  EXPECT_EQ(mrvNetGetAllCertificatesFromLdapAPI(&ctx(), "down", nullptr, &list, &certs, &servers, nullptr), 103);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(certs, 0);

  // All authorities: the CA's dead server first, then the live one.
  addServer("dir", SU_CRT, directory(), pki().ca);
  EXPECT_EQ(mrvNetGetAllCertificatesFromLdapAPI(&ctx(), "", nullptr, &list, &certs, &servers, nullptr), 0)
      << report();
  std::unique_ptr<CertificateList> owned(list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(certs, 3);
  EXPECT_EQ(servers, 1);
  EXPECT_EQ(occurrences(report(), "kontynuuję pobieranie z zapasowego serwera"), 1u) << report();

  LdapClient client;
  EXPECT_EQ(netGetAllCertsFromLdapForAllUniqueCaDn(&ctx(), &client, nullptr, nullptr, &servers, nullptr), 72);
  EXPECT_EQ(netGetAllCertsFromLdapForAllUniqueCaDn(nullptr, &client, nullptr, owned.get(), &servers, nullptr), 72);
}

// Once a CRL of an authority failed, its later CRLs are verified and reported
// but kept out of the database.
TEST_F(LdapBulk, CrlsAfterAFailedOneAreNotStored)
{
  ASSERT_GT(http().port(), 0);
  addServer("root-crl", SU_CRL, http().url("/file/root.crl"), pki().root);
  addServer("ca-crl", SU_CRL,
            "ldap://127.0.0.1:" + std::to_string(s_double->port()) +
                "/cn=crls,ou=bulk,c=US?certificateRevocationList;binary?base?(objectClass=*)",
            pki().ca);
  long count = -1;
  EXPECT_EQ(mrvNetGetAllCRLsAPI(&ctx(), &count, 2000), 111) << report();
  EXPECT_EQ(count, 1);
  EXPECT_NE(report().find("<LiczbaPobranychListCRL>2<"), std::string::npos) << report();
  EXPECT_EQ(occurrences(report(), "<WynikWeryfikacjiListyCRL>"), 3u) << report();
  EXPECT_EQ(occurrences(report(), "Wynik wstawiania listy CRL do bazy danych: "), 1u) << report();
}

}  // namespace
