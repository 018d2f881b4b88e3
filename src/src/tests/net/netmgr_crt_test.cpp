// Certificate queries of the network manager against slapd (the LDAP double,
// with entries of this test added by ldapadd): certificates made by openssl
// with known subjects, e-mail addresses, serial numbers and key usages, so
// that each filter shows by which certificates come back.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/src/net/dcproto.h"
#include "src/src/tests/net/netclient_double.h"
#include "src/src/net/netmgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "signcert.h"

// Defined beside the certificate queries; no header declares it.
void asnInt2Hex(ASNinteger& value, char* out);

namespace {

using nettest::contains;
using nettest::NetContext;
using srvtest::readBytes;
using srvtest::run;

// Only the ldapadd call in the suite setup binds with this name and password; the searches under
// test are not given them.
const char* const kRootDn = "cn=admin,c=US";
const char* const kRootPw = "tajne-haslo";

// Encodes the object anew and returns the bytes as a string that may hold zero bytes. That makes
// the result comparable with readBytes and usable as a map key.
std::string der(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return std::string(v.begin(), v.end());
}

// Reads one DER file into a certificate. The check is non-fatal because a function with a return
// value cannot use ASSERT, so after a failed read the caller still gets a certificate object and
// the test goes on with the failure recorded.
SignedCertificate certOf(const std::string& path)
{
  const std::string bytes = readBytes(path);
  SignedCertificate cert;
  EXPECT_GT(cert.readFromBuff(bytes.data(), static_cast<long>(bytes.size()), 0), 0) << path;
  return cert;
}

// The names (files without ".der") of the certificates of a list, as a set.
class Names {
public:
  // Keys the map by the exact file bytes. A certificate is later recognised only if its
  // re-encoding gives back those same bytes.
  explicit Names(const srvtest::TempDir& dir, const std::vector<std::string>& names)
  {
    for (const std::string& n : names)
      m_byDer[readBytes(dir.file(n + ".der"))] = n;
  }
  // Translates a result list into names. The multiset ignores order but keeps duplicates, so a
  // certificate returned twice breaks the comparison, and one outside the known files shows up as
  // "?".
  std::multiset<std::string> of(ASNsequenceList<SignedCertificate>& certs) const
  {
    std::multiset<std::string> out;
    // GetNext returns the current element and moves p on, which is why the loop header has no step
    // of its own.
    for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr;) {
      const auto it = m_byDer.find(der(*certs.GetNext(p)));
      out.insert(it != m_byDer.end() ? it->second : "?");
    }
    return out;
  }

private:
  std::map<std::string, std::string> m_byDer;
};

// Leaves of "Query CA": a1 (Alice, digitalSignature), a2 (Alice,
// keyEncipherment), a3 (Alice, no key usage), all with alice@example.com;
// b1 (Bob, bob@example.com, dataEncipherment); x1 of "Other Query CA" with
// a1's subject and serial. The directory under ou=crlret,c=US holds them as
// an LDAP server would hand out something near the request:
//   cn=Alice  mail alice@example.com, certificates a1 a2 a3 b1
//   cn=s1a01  serialNumber 1A01, certificates x1 a1
//   cn=s1a02  serialNumber 1A02, certificates a3 a2
class NetMgrCrtTest : public ::testing::Test {
protected:
  // The order matters: ldapadd reads the certificate files and needs a running server, so the
  // files come first, then the double, then the entries. A failed ASSERT leaves only this
  // function, possibly with s_double still null, and SetUp checks for that.
  static void SetUpTestSuite()
  {
    s_dir = new srvtest::TempDir();
    const std::string d = s_dir->path();
    // The blanks at both ends are needed because the text is glued between other arguments. -nodes
    // leaves the keys unencrypted, so openssl asks for no passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
    srvtest::writeBytes(d + "/a1.ext", "subjectAltName=email:alice@example.com\nkeyUsage=digitalSignature\n");
    srvtest::writeBytes(d + "/a2.ext", "subjectAltName=email:alice@example.com\nkeyUsage=keyEncipherment\n");
    srvtest::writeBytes(d + "/a3.ext", "subjectAltName=email:alice@example.com\n");
    srvtest::writeBytes(d + "/b1.ext", "subjectAltName=email:bob@example.com\nkeyUsage=dataEncipherment\n");
    // Builds one signing step that starts with "&&", so the first step to fail ends the chain and
    // gives a non-zero status. For example, leaf a1 signs alice.csr with ca.pem and ca.key, sets
    // serial 0x1A01, takes its extensions from a1.ext and writes a1.der.
    auto leaf = [](const std::string& name, const std::string& csr, const std::string& issuer,
                   const std::string& serial, const std::string& ext) {
      return " && openssl x509 -req -in " + csr + ".csr -CA " + issuer + ".pem -CAkey " + issuer +
             ".key -set_serial " + serial + " -days 30" + (ext.empty() ? "" : " -extfile " + ext) +
             " -outform der -out " + name + ".der";
    };
    // The parentheses make the redirection cover the whole chain. Both requests use leaf.key, so
    // the leaves share one public key and differ in subject, issuer, serial and extensions only.
    // x1 reuses a3.ext and so has Alice's address but no key usage.
    const std::string script =
        "( cd " + d + " && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -subj '/C=US/O=Crlret/CN=Query CA'" +
        " -days 30" + ca + " && openssl x509 -in ca.pem -outform der -out ca.der && openssl req -x509" + ec +
        "-keyout other.key -out other.pem -subj '/C=US/O=Crlret/CN=Other Query CA' -days 30" + ca +
        " && openssl x509 -in other.pem -outform der -out other.der" + " && openssl req -new" + ec +
        "-keyout leaf.key -out alice.csr -subj '/C=US/O=Crlret/CN=Alice'" +
        " && openssl req -new -key leaf.key -out bob.csr -subj '/C=US/O=Crlret/CN=Bob'" +
        leaf("a1", "alice", "ca", "0x1A01", "a1.ext") + leaf("a2", "alice", "ca", "0x1A02", "a2.ext") +
        leaf("a3", "alice", "ca", "0x1A03", "a3.ext") + leaf("b1", "bob", "ca", "0x1A04", "b1.ext") +
        leaf("x1", "alice", "other", "0x1A01", "a3.ext") + " ) > /dev/null 2>&1";
    int status = -1;
    run(script, &status);
    ASSERT_EQ(status, 0) << "making the certificates failed";

    s_double = new nctest::ScriptDouble("ldap_double.py", {}, 120);
    ASSERT_GT(s_double->port(), 0) << "the LDAP double did not start";
    // The ":<" form of LDIF makes ldapadd load the value from the named file, one line for each
    // certificate.
    auto values = [&](const std::vector<std::string>& names) {
      std::string out;
      for (const std::string& n : names)
        out += "userCertificate;binary:< file://" + d + "/" + n + ".der\n";
      return out;
    };
    // The organizational unit comes first because a parent must exist before its children. Each
    // values() text ends with a newline and the next piece begins with one, which gives the empty
    // line LDIF needs between entries.
    srvtest::writeBytes(d + "/add.ldif",
                        "dn: ou=crlret,c=US\nobjectClass: organizationalUnit\nou: crlret\n\n"
                        "dn: cn=Alice,ou=crlret,c=US\nobjectClass: inetOrgPerson\ncn: Alice\nsn: Alice\n"
                        "mail: alice@example.com\n" +
                            values({"a1", "a2", "a3", "b1"}) +
                            "\ndn: cn=s1a01,ou=crlret,c=US\nobjectClass: device\nobjectClass: pkiUser\ncn: s1a01\n"
                            "serialNumber: 1A01\n" +
                            values({"x1", "a1"}) +
                            "\ndn: cn=s1a02,ou=crlret,c=US\nobjectClass: device\nobjectClass: pkiUser\ncn: s1a02\n"
                            "serialNumber: 1A02\n" +
                            values({"a3", "a2"}));
    // Standard error is joined to the output so that the failure message below shows what ldapadd
    // complained about.
    const std::string out = run("/usr/bin/ldapadd -x -H ldap://127.0.0.1:" + std::to_string(s_double->port()) +
                                    "/ -D " + kRootDn + " -w " + kRootPw + " -f " + d + "/add.ldif 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << out;
  }
  // Deleting a null pointer does nothing, so this also works when the suite setup stopped early.
  static void TearDownTestSuite()
  {
    delete s_double;
    delete s_dir;
    s_double = nullptr;
    s_dir = nullptr;
  }
  // Reports a failed suite setup here instead of using a null pointer later. The cache is static
  // and shared by all contexts, so it is emptied first; otherwise an answer from an earlier test
  // could stand in for a search.
  void SetUp() override
  {
    ASSERT_NE(s_double, nullptr);
    ASSERT_GT(s_double->port(), 0);
    NetworkManager::cacheMgr.cleanCache();
    // The subject of the CA certificate is the issuer name in a1, a2, a3 and b1, and x1 does not
    // carry it.
    m_ca = certOf(s_dir->file("ca.der")).tbsCertificate.subject;
  }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  static std::string ldap(const std::string& rest)
  {
    return "ldap://127.0.0.1:" + std::to_string(s_double->port()) + "/" + rest;
  }
  // A context with the test's directory as the certificate server of Query CA.
  void configure(NetContext& c, const std::string& rest = "ou=crlret,c=US?userCertificate;binary?sub?(cn=$cn)")
  {
    // The default rest follows the LDAP URL order: base ou=crlret,c=US, attribute
    // userCertificate;binary, scope sub, then the filter with its $cn placeholder.
    c.addServer("dir", SU_CRT, ldap(rest), nettest::storedCaText(m_ca));
  }
  // x1 is in the list although no test expects it, so that a wrongly kept x1 is reported by name
  // and not as "?".
  static std::multiset<std::string> names(ASNsequenceList<SignedCertificate>& certs)
  {
    return Names(*s_dir, {"a1", "a2", "a3", "b1", "x1"}).of(certs);
  }
  // Returns the result code of the query unchanged, so that callers can also test for failures
  // such as 14.
  static CommonError bySerial(NetContext& c, const char* hex, ASNsequenceList<SignedCertificate>& certs,
                              const DistinguishedName& ca)
  {
    ASNinteger serial;
    EXPECT_GT(serial.buildHex(hex), 0);
    return c.ctx.netManager.queryForCertificates(ca, serial, certs);
  }

  DistinguishedName m_ca;
  // One directory and one server serve the whole suite; the tests only read from them.
  static srvtest::TempDir* s_dir;
  static nctest::ScriptDouble* s_double;
};

srvtest::TempDir* NetMgrCrtTest::s_dir = nullptr;
nctest::ScriptDouble* NetMgrCrtTest::s_double = nullptr;

using Set = std::multiset<std::string>;

TEST_F(NetMgrCrtTest, RepeatedSearchIsAnsweredFromTheCache)
{
  const DistinguishedName alice = certOf(s_dir->file("a1.der")).tbsCertificate.subject;
  NetContext c;
  configure(c);
  ASNsequenceList<SignedCertificate> certs;
  ASSERT_EQ(c.ctx.netManager.queryForCertificates(m_ca, 0, &alice, certs), 0) << c.report();
  EXPECT_EQ(names(certs), (Set{"a1", "a2", "a3"}));

  // The same question in a context whose only server cannot be reached.
  NetContext offline;
  // This server refuses connections, so a result of 0 in this context can come only from the cache
  // filled by the first one.
  offline.addServer("dead", SU_CRT, "ldap://127.0.0.1:" + std::to_string(nctest::closedPort()) + "/c=US",
                    nettest::storedCaText(m_ca));
  ASNsequenceList<SignedCertificate> again;
  ASSERT_EQ(offline.ctx.netManager.queryForCertificates(m_ca, 0, &alice, again), 0) << offline.report();
  EXPECT_EQ(names(again), (Set{"a1", "a2", "a3"}));
  EXPECT_TRUE(contains(offline.report(), "Certyfikaty pobrane z cache. Liczba: 3")) << offline.report();

  // Another question is not answered from the cache: the server is asked.
  const DistinguishedName bob = certOf(s_dir->file("b1.der")).tbsCertificate.subject;
  ASNsequenceList<SignedCertificate> other;
  // 17 is the result when the only server cannot be reached. It proves that the earlier 0 in this
  // context did not come from the server.
  EXPECT_EQ(offline.ctx.netManager.queryForCertificates(m_ca, 0, &bob, other), 17);
}

TEST_F(NetMgrCrtTest, SubjectFilter)
{
  const DistinguishedName alice = certOf(s_dir->file("a1.der")).tbsCertificate.subject;
  {
    NetContext c;
    configure(c);
    ASNsequenceList<SignedCertificate> certs;
    ASSERT_EQ(c.ctx.netManager.queryForCertificates(m_ca, 0, &alice, certs), 0) << c.report();
    EXPECT_EQ(names(certs), (Set{"a1", "a2", "a3"})) << "Bob's certificate in Alice's entry must go";
    EXPECT_TRUE(contains(c.report(), "Usunięcie znalezionego certyfikatu: niezgodny DN podmiotu")) << c.report();
  }
  // The next block asks the same question with another option. A cached a1, a2, a3 would hide that
  // b1 now stays.
  NetworkManager::cacheMgr.cleanCache();
  {
    // Option 22 keeps what the server sent; the subject overload still filters.
    NetContext c;
    configure(c);
    c.ctx.cfgManager.setIntOpt(22, 1, true);
    ASNsequenceList<SignedCertificate> certs;
    ASSERT_EQ(c.ctx.netManager.queryForCertificates(m_ca, 0, &alice, certs), 0);
    EXPECT_EQ(names(certs), (Set{"a1", "a2", "a3", "b1"}));
    NetworkManager::cacheMgr.cleanCache();
    ASNsequenceList<SignedCertificate> bySubject;
    // Each filter shows separately here. b1 has dataEncipherment and would pass the key-usage
    // check, so only the subject filter can drop it; a1 has the right subject and goes because of
    // digitalSignature. a3 has no key usage at all and is kept.
    ASSERT_EQ(c.ctx.netManager.queryForCertificates(m_ca, alice, bySubject, 1), 0);
    EXPECT_EQ(names(bySubject), (Set{"a2", "a3"})) << "subject and key-usage filters";
  }
}

TEST_F(NetMgrCrtTest, EmailAndKeyUsageFilters)
{
  struct Row {
    int option22;
    int keyUsageCheck;
    // A non-zero value turns the comparison of e-mail addresses off.
    int noEmailCheck;
    Set expected;
  };
  // With option 22 at 1 the two checks can be seen one at a time. {1, 0, 1} drops nothing, {1, 0,
  // 0} loses b1 for its address, and {1, 1, 1} loses a1 for its key usage while b1 stays, as
  // dataEncipherment is accepted.
  const Row rows[] = {
      {0, 0, 0, {"a1", "a2", "a3"}},
      {1, 0, 1, {"a1", "a2", "a3", "b1"}},
      {1, 0, 0, {"a1", "a2", "a3"}},
      {0, 1, 0, {"a2", "a3"}},
      {1, 1, 1, {"a2", "a3", "b1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.option22 << r.keyUsageCheck << r.noEmailCheck);
    // All rows ask for the same address, so without this a later row could get the list stored by
    // an earlier one.
    NetworkManager::cacheMgr.cleanCache();
    NetContext c;
    configure(c);
    c.ctx.cfgManager.setIntOpt(22, r.option22, true);
    ASNsequenceList<SignedCertificate> certs;
    ASSERT_EQ(c.ctx.netManager.queryForCertificates(m_ca, "alice@example.com", certs, r.keyUsageCheck,
                                                    r.noEmailCheck),
              0)
        << c.report();
    EXPECT_EQ(names(certs), r.expected);
    const std::string report = c.report();
    if (r.keyUsageCheck != 0) {
      EXPECT_TRUE(contains(report, "<W>Pobrany certyfikat jest niepoprawny. Numer seryjny: "));
      EXPECT_TRUE(contains(report, ". Powód: Brak KEY_ENCIPHERMENT lub DATA_ENCIPHERMENT.")) << report;
    }
    // With option 22 at 0, b1 is removed as well, but this message is not checked there.
    if (r.option22 != 0 && r.noEmailCheck == 0) {
      EXPECT_TRUE(contains(report, ". Powód: brak adresu email.")) << report;
    }
  }
}

TEST_F(NetMgrCrtTest, IssuerAndSerialFilter)
{
  struct Row {
    const char* serial;
    int rc;
    Set expected;
  };
  // The servers' entries are searched, not the serials inside the certificates: a3 does have
  // serial 1A03 and lies in two entries, yet no entry has that serialNumber, so the result is 14
  // with an empty list.
  const Row rows[] = {
      {"1A01", 0, {"a1"}},  // x1 has the serial but another issuer
      {"1A02", 0, {"a2"}},  // a3 has another serial
      {"1A03", 14, {}},     // no entry carries the number
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.serial);
    NetContext c;
    configure(c);
    ASNsequenceList<SignedCertificate> certs;
    EXPECT_EQ(bySerial(c, r.serial, certs, m_ca), r.rc) << c.report();
    EXPECT_EQ(names(certs), r.expected);
  }
  // The loop has already asked for 1A01 and 1A02. Cached answers would skip the filtering, and the
  // removal messages checked below would not appear.
  NetworkManager::cacheMgr.cleanCache();
  NetContext c;
  configure(c);
  ASNsequenceList<SignedCertificate> certs;
  ASSERT_EQ(bySerial(c, "1A01", certs, m_ca), 0);
  EXPECT_TRUE(contains(c.report(), "<D>Usunięcie znalezionego certyfikatu: niezgodny DN wystawcy</D>")) << c.report();
  NetworkManager::cacheMgr.cleanCache();
  NetContext d;
  configure(d);
  ASSERT_EQ(bySerial(d, "1A02", certs, m_ca), 0);
  // The blank after <D> belongs to the compared text; the issuer message above has none.
  EXPECT_TRUE(contains(d.report(), "<D> Usunięcie znalezionego certyfikatu: niezgodny numer seryjny</D>")) << d.report();
}

TEST_F(NetMgrCrtTest, FilterValuesAreEscapedAndBounded)
{
  // The directory's special entries: "a*b(c)" holds Good CA's certificate,
  // its decoy "axb(c)" another one that an unescaped "*" would match too.
  NetContext c;
  // The filter part of this URL is left empty, and scope "one" searches only the direct children
  // of ou=special.
  configure(c, "ou=special,c=US?userCertificate;binary?one?");
  // The Good CA certificate was not issued by Query CA. Option 22, together with the last argument
  // 1 that turns the e-mail check off, keeps it in the list, so the count shows what the LDAP
  // filter itself matched.
  c.ctx.cfgManager.setIntOpt(22, 1, true);
  ASNsequenceList<SignedCertificate> certs;
  ASSERT_EQ(c.ctx.netManager.queryForCertificates(m_ca, "a*b(c)", certs, 0, 1), 0) << c.report();
  ASSERT_EQ(certs.GetCount(), 1);
  EXPECT_EQ(der(*certs.GetAt(certs.GetHeadPosition())),
            readBytes("/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/GoodCACert.crt"));

  // A value whose escaped filter passes 1024 bytes is refused before any
  // search: the unreachable server would give 17.
  NetContext off;
  off.addServer("dead", SU_CRT, "ldap://127.0.0.1:" + std::to_string(nctest::closedPort()) + "/c=US",
                nettest::storedCaText(m_ca));
  const auto start = std::chrono::steady_clock::now();
  ASNsequenceList<SignedCertificate> none;
  // An escaped "*" takes three bytes (\2a), so 340 of them make 1020 before the rest of the filter
  // is added. As 504 plain characters are still accepted below, this refusal shows that the length
  // is measured after escaping.
  EXPECT_EQ(off.ctx.netManager.queryForCertificates(m_ca, std::string(340, '*').c_str(), none, 0, 0), 33);
  EXPECT_EQ(off.ctx.netManager.queryForCertificates(m_ca, (std::string(500, 'a') + "@x.pl").c_str(), none, 0, 0),
            33);
  // This is the other side of the limit: 499 letters and "@x.pl" make 504 characters, one fewer
  // than the refused value, and the query gets as far as the unreachable server.
  EXPECT_EQ(off.ctx.netManager.queryForCertificates(m_ca, (std::string(499, 'a') + "@x.pl").c_str(), none, 0, 0),
            17);
  EXPECT_LT(nctest::secondsSince(start), 10.0);
}

TEST_F(NetMgrCrtTest, NoNetGivesAnEmptyCachedSuccess)
{
  const DistinguishedName alice = certOf(s_dir->file("a1.der")).tbsCertificate.subject;
  NetContext c;
  configure(c);
  // Option 18 set to 1 switches network work off. The query then succeeds with an empty list and a
  // warning, not with an error code.
  c.ctx.cfgManager.setIntOpt(18, 1, true);
  ASNsequenceList<SignedCertificate> certs;
  EXPECT_EQ(c.ctx.netManager.queryForCertificates(m_ca, 0, &alice, certs), 0);
  EXPECT_EQ(certs.GetCount(), 0);
  EXPECT_TRUE(contains(c.report(), "<W>Praca sieciowa jest wyłączona</W>")) << c.report();
  NetContext online;
  configure(online);
  // This context has a working server holding three certificates for Alice, so an empty result can
  // come only from the cache. An answer given while offline therefore also hides the server from
  // later contexts until the cache is cleaned.
  EXPECT_EQ(online.ctx.netManager.queryForCertificates(m_ca, 0, &alice, certs), 0);
  EXPECT_EQ(certs.GetCount(), 0) << "the empty answer was not cached";
  EXPECT_TRUE(contains(online.report(), "Certyfikaty pobrane z cache. Liczba: 0")) << online.report();
}

TEST(NetMgrCrtHex, IntegerAsHexWithoutLeadingZeros)
{
  struct Row {
    std::string content;
    const char* hex;
  };
  // Contents with zero bytes carry an explicit length, since a plain literal would end at the
  // first zero. Leading zeros go digit by digit, not byte by byte: 01 02 gives "102" and 00 00 0A
  // BC gives "ABC", while a value of nothing but zeros keeps one "0".
  const Row rows[] = {
      {"", "0"}, {std::string("\x00", 1), "0"}, {std::string("\x00\x00", 2), "0"},
      {std::string("\x00\x8f", 2), "8F"}, {"\x01\x02", "102"}, {"\x1a\x01", "1A01"},
      {std::string("\x00\x00\x0a\xbc", 4), "ABC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hex);
    ASNinteger i;
    // For the empty row build is not called, so the integer is converted just as its constructor
    // left it.
    if (!r.content.empty())
      i.build(r.content.data(), static_cast<unsigned long>(r.content.size()));
    // asnInt2Hex is not told the size of the buffer, so the caller must provide enough room. The
    // longest row needs four digits and the terminating zero.
    char out[32] = {};
    asnInt2Hex(i, out);
    EXPECT_STREQ(out, r.hex);
  }
}

// The walk of a full download: only directory-protocol servers are asked, a
// server that fails with a connection error lets the next one be tried; a
// directory-protocol server needs a dotted address.
TEST(NetMgrCrtDc, FullDownloadWalksTheDirectoryProtocolServersOnly)
{
  // This test has no fixture to clean the shared cache, so it does so itself.
  NetworkManager::cacheMgr.cleanCache();
  DistinguishedName ca = nettest::dnOf("CN=Full CA,O=Crlret,C=US");
  {
    NetContext c;
    c.addServer("ldap", SU_CRT, "ldap://127.0.0.1:" + std::to_string(nctest::closedPort()) + "/c=US",
                nettest::storedCaText(ca));
    // The start value -1 is no possible count, so finding it unchanged shows that the download did
    // not write a result.
    long count = -1;
    EXPECT_EQ(c.ctx.netManager.queryForAllCertificates(ca, false, &count), 0);
    EXPECT_EQ(count, -1) << "an LDAP server was asked for a full download";
  }
  {
    // A host name where a dotted address must stand gives 17 without any
    // connection; the walk goes on and ends with 0.
    NetContext c;
    c.addServer("named", SU_CRT, "dc://localhost:" + std::to_string(nctest::closedPort()),
                nettest::storedCaText(ca));
    long count = -1;
    EXPECT_EQ(c.ctx.netManager.queryForAllCertificates(ca, false, &count), 0);
    // This overload asks exactly the given server and returns that server's own code, 17, where
    // the walk over the configured servers ends with 0.
    SrvDsc server;
    server.usage = SU_CRT;
    server.type = ST_DC;
    server.name = "NAMED";
    server.address = "localhost";
    server.port = 1;
    EXPECT_EQ(c.ctx.netManager.queryForAllCertificates(&server, false, &count), 17);
    // A search on that server ends the same way.
    ASNsequenceList<SignedCertificate> certs;
    // Unlike the full download, a search passes the failure of its only server on to the caller.
    EXPECT_EQ(c.ctx.netManager.queryForCertificates(ca, 0, &ca, certs), 17);
  }
}

}  // namespace
