// Certificates fetched on demand from the certificate servers that the
// profile names for an issuer, through the logged entry points: slapd (the
// LDAP double of the network manager's tests, on 127.0.0.1) holds certificates
// made by openssl; a server that does not answer and an issuer without a
// server give their codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/tests/net/netclient_double.h"
#include "src/src/profiles/srvparams.h"
#include "suite_cli.h"

namespace {

// ldapadd binds with this name and the password below when SetUpTestSuite loads the directory, so
// the pair has to be one that the LDAP double accepts for writing.
const char* const kRootDn = "cn=admin,c=US";
const char* const kRootPw = "tajne-haslo";

// Encodes the certificate back to DER so that tests can compare certificates as plain byte
// strings. Building the string from iterators keeps zero bytes inside the encoding.
std::string derOf(const SignedCertificate& c)
{
  std::vector<char> v;
  c.writeToVector(v);
  return std::string(v.begin(), v.end());
}

// "Net CA" issues c1 (Carol, serial 3A01) and c2 (Carol, serial 3A02); the
// directory holds Carol's entry with both, and the entry of serial 3A01.
class CoreNetCerts : public ::testing::Test {
protected:
  // Runs once for the suite. The steps depend on each other: openssl makes the files, then the
  // double starts and yields its port, then the entries that refer to those files are loaded. A
  // failing step leaves its text in s_failed and returns, and SetUp turns that text into a failure
  // of each test.
  static void SetUpTestSuite()
  {
    s_dir = new suitetest::ScratchDir();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    // Gives a shell fragment that starts with "&&", so it can be appended to the script and runs
    // only if the steps before it worked. Both leaves sign the same carol.csr, so c1 and c2 share
    // subject and key and are told apart by the serial number.
    auto leaf = [](const std::string& name, const std::string& serial) {
      return " && openssl x509 -req -in carol.csr -CA ca.pem -CAkey ca.key -set_serial " + serial +
             " -days 30 -outform der -out " + name + ".der";
    };
    const std::string script = "openssl req -x509" + ec +
                               "-keyout ca.key -out ca.pem -subj '/C=US/O=Apinet/CN=Net CA'" +
                               " -days 30 -addext basicConstraints=critical,CA:TRUE" +
                               " && openssl x509 -in ca.pem -outform der -out ca.der && openssl req -new" + ec +
                               "-keyout carol.key -out carol.csr -subj '/C=US/O=Apinet/CN=Carol'" +
                               leaf("c1", "0x3A01") + leaf("c2", "0x3A02");
    std::string out;
    if (!suitetest::run(*s_dir, script, out)) {
      s_failed = out;
      return;
    }
    s_double = new nctest::ScriptDouble("ldap_double.py", {}, 120);
    if (s_double->port() <= 0) {
      s_failed = "the LDAP double did not start";
      return;
    }
    auto values = [&](const std::vector<std::string>& names) {
      std::string v;
      for (const std::string& n : names)
        v += "userCertificate;binary:< file://" + s_dir->file(n + ".der") + "\n";
      return v;
    };
    // The organizational unit comes first because an entry can be added only under an existing
    // parent. A blank line separates records: each values() block ends with a line feed, and the
    // "\n" that follows it makes the blank line before the next "dn:".
    suitetest::writeFile(s_dir->file("add.ldif"),
                         "dn: ou=apinet,c=US\nobjectClass: organizationalUnit\nou: apinet\n\n"
                         "dn: cn=Carol,ou=apinet,c=US\nobjectClass: inetOrgPerson\ncn: Carol\nsn: Carol\n" +
                             values({"c1", "c2"}) +
                             "\ndn: cn=s3a01,ou=apinet,c=US\nobjectClass: device\nobjectClass: pkiUser\ncn: s3a01\n"
                             "serialNumber: 3A01\n" +
                             values({"c1"}));
    if (!suitetest::run(*s_dir,
                        "/usr/bin/ldapadd -x -H ldap://127.0.0.1:" + std::to_string(s_double->port()) + "/ -D " +
                            kRootDn + " -w " + kRootPw + " -f add.ldif",
                        out))
      s_failed = out;
  }
  // Also runs after a set-up that stopped early. The pointers start as null and deleting null does
  // nothing, so no check is needed.
  static void TearDownTestSuite()
  {
    delete s_double;
    delete s_dir;
    s_double = nullptr;
    s_dir = nullptr;
  }

  // Each test gets a fresh context with its own profile in memory and no certificate server. The
  // cache belongs to NetworkManager and not to ctx, so it is emptied here and again in TearDown;
  // otherwise an answer from an earlier test could stand in for a query.
  void SetUp() override
  {
    ASSERT_TRUE(s_failed.empty()) << s_failed;
    NetworkManager::cacheMgr.cleanCache();
    ctx.cfgManager.init(&ctx);
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    ASSERT_NE(p, nullptr);
    p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CORE_NET_CERTS"));
    ASSERT_EQ(0, ctx.cfgManager.setup(p, false));
    // Limits the wait for a server, so a test against one that does not answer ends soon.
    ctx.netManager.timeoutMs = 2000;
    ctx.cfgManager.setIntOpt(17, 2, true);
    ctx.initDone = 1;
    // Set by hand in place of a login. FailuresGiveTheirCodes clears it again and then gets 22.
    ctx.authDone = 1;
    ca = cert("ca");
  }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  // Ties a server to an issuer by name: caName holds the CA's subject as XML text, and the tests
  // pass that same subject as the issuer of their queries. With another name here the lookup would
  // have no server for the issuer.
  void addServer(const std::string& url)
  {
    SrvParams s;
    s.name = "dir";
    s.usage = SU_CRT;
    s.url = url;
    std::string caText;
    DnToXmlString(&ca.tbsCertificate.subject, caText);
    s.caName = caText;
    ctx.profile->addSrv(s);
  }
  // The search starts at ou=apinet,c=US with scope "sub", because the two certificate entries lie
  // below that base. The port is known only at run time, so the URL is put together here.
  void addDirectory(const std::string& filter)
  {
    addServer("ldap://127.0.0.1:" + std::to_string(s_double->port()) + "/ou=apinet,c=US?userCertificate;binary?sub?" +
              filter);
  }
  static SignedCertificate cert(const std::string& name)
  {
    const std::vector<char> b = suitetest::readFile<std::vector<char>>(s_dir->file(name + ".der"));
    SignedCertificate c;
    // readFromVector gives the number of bytes it used; comparing that with the file size also
    // catches bytes left over after the certificate. EXPECT is used because an ASSERT cannot stand
    // in a function that returns a value.
    EXPECT_EQ(c.readFromVector(b, 0), static_cast<long>(b.size())) << name;
    return c;
  }
  static std::vector<std::string> ders(const CertificateList* list)
  {
    std::vector<std::string> out;
    // The loop has no step of its own: GetNext returns the current element and moves p on. The
    // result keeps the order of the list.
    for (__ListPosition* p = list->GetHeadPosition(); p != nullptr;)
      out.push_back(derOf(*CertificateList::GetNext(p)));
    return out;
  }

  MRVctx ctx;
  SignedCertificate ca;
  static inline suitetest::ScratchDir* s_dir = nullptr;
  static inline nctest::ScriptDouble* s_double = nullptr;
  // Empty means that the shared set-up worked.
  static inline std::string s_failed;
};

TEST_F(CoreNetCerts, BySubjectFromTheIssuersServer)
{
  addDirectory("(cn=$cn)");
  const SignedCertificate c1 = cert("c1"), c2 = cert("c2");
  CertificateList* list = nullptr;
  ASSERT_EQ(0, mrvGetCertsFromNetwork(&ctx, &ca.tbsCertificate.subject, &c1.tbsCertificate.subject, &list));
  ASSERT_NE(list, nullptr);
  // The comparison is ordered: c1 before c2, as in the LDIF entry.
  EXPECT_EQ(ders(list), (std::vector<std::string>{derOf(c1), derOf(c2)}));
  // The caller owns the list it was handed and releases it with mrvDeleteObject, an empty list
  // included.
  EXPECT_EQ(0, mrvDeleteObject(list));

  // A subject the directory does not know: an empty list.
  list = nullptr;
  // The CA's own name serves as the unknown subject, since no entry has the cn "Net CA". Finding
  // nothing counts as success: code 0 and a list that exists, unlike a failed query, which leaves
  // the pointer null.
  ASSERT_EQ(0, mrvGetCertsFromNetwork(&ctx, &ca.tbsCertificate.subject, &ca.tbsCertificate.subject, &list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(0, list->GetCount());
  EXPECT_EQ(0, mrvDeleteObject(list));
}

TEST_F(CoreNetCerts, BySerialNumber)
{
  addDirectory("(cn=$cn)");
  const SignedCertificate c1 = cert("c1");
  // The serial number is passed as its raw bytes, high byte first, so 0x3A01 is 3A 01. There is no
  // terminator; the length 2 goes along as its own argument.
  const char serial[] = {'\x3A', '\x01'};
  CertificateList* list = nullptr;
  ASSERT_EQ(0, mrvGetCertsFromNetworkSN(&ctx, &ca.tbsCertificate.subject, serial, 2, &list));
  ASSERT_NE(list, nullptr);
  // c2 has the same issuer and subject but serial 3A02, so its absence shows that the serial
  // number decides.
  EXPECT_EQ(ders(list), (std::vector<std::string>{derOf(c1)}));
  EXPECT_EQ(0, mrvDeleteObject(list));

  // A serial number nobody issued.
  const char unknown[] = {'\x3A', '\x09'};
  list = nullptr;
  ASSERT_EQ(0, mrvGetCertsFromNetworkSN(&ctx, &ca.tbsCertificate.subject, unknown, 2, &list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(0, list->GetCount());
  EXPECT_EQ(0, mrvDeleteObject(list));
}

// The failures of a query hand out no list.
TEST_F(CoreNetCerts, FailuresGiveTheirCodes)
{
  const SignedCertificate c1 = cert("c1");
  const DistinguishedName& issuer = ca.tbsCertificate.subject;
  const DistinguishedName& subject = c1.tbsCertificate.subject;
  CertificateList* list = nullptr;
  // No certificate server for the issuer.
  EXPECT_EQ(108, mrvGetCertsFromNetwork(&ctx, &issuer, &subject, &list));
  EXPECT_EQ(list, nullptr);
  // A server that refuses the connection.
  addServer("ldap://127.0.0.1:" + std::to_string(nctest::closedPort()) + "/c=US");
  EXPECT_EQ(103, mrvGetCertsFromNetwork(&ctx, &issuer, &subject, &list));
  EXPECT_EQ(list, nullptr);
  const char serial[] = {'\x3A', '\x01'};
  EXPECT_EQ(103, mrvGetCertsFromNetworkSN(&ctx, &issuer, serial, 2, &list));
  EXPECT_EQ(list, nullptr);

  // Arguments and authentication.
  EXPECT_EQ(20, mrvGetCertsFromNetwork(&ctx, nullptr, &subject, &list));
  EXPECT_EQ(20, mrvGetCertsFromNetwork(&ctx, &issuer, &subject, nullptr));
  EXPECT_EQ(20, mrvGetCertsFromNetworkSN(&ctx, &issuer, nullptr, 2, &list));
  EXPECT_EQ(20, mrvGetCertsFromNetworkSN(&ctx, &issuer, serial, 0, &list));
  ctx.authDone = 0;
  EXPECT_EQ(22, mrvGetCertsFromNetwork(&ctx, &issuer, &subject, &list));
  EXPECT_EQ(22, mrvGetCertsFromNetworkSN(&ctx, &issuer, serial, 2, &list));
  // A null context counts as a bad argument and gives 20, not the 22 of a missing login.
  EXPECT_EQ(20, mrvGetCertsFromNetwork(nullptr, &issuer, &subject, &list));
}

}  // namespace
