// Installing certificates and CRLs into the context's databases, checked
// against what the openssl command line makes, and the net store's move into
// the databases.
#include "src/api/core/installapi_int.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "crl.h"
#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

using Blob = std::vector<char>;

// A root that signs CRLs, a CA under it, and a second root nobody trusts;
// CRLs of the root now, in the past, in the future and by the stranger.
class Pki {
public:
  suitetest::ScratchDir dir;

  void sh(const std::string& cmd)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, cmd, out)) << cmd << "\n" << out;
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  Blob bytes(const std::string& name) const { return suitetest::readFile<Blob>(dir.file(name)); }

  void root(const std::string& db, const std::string& cn)
  {
    sh("mkdir -p " + db + " && touch " + db + "/index.txt && echo 1000 > " + db + "/serial");
    suitetest::writeFile(file(db + "/ca.cnf"),
                         "[req]\ndistinguished_name=dn\n[dn]\n[ca]\ndefault_ca=c\n[c]\ndatabase=" +
                             file(db + "/index.txt") + "\nnew_certs_dir=" + file(db) + "\nserial=" +
                             file(db + "/serial") +
                             "\ndefault_md=sha256\npolicy=p\nunique_subject=no\ndefault_days=365\n"
                             "default_crl_days=30\n[p]\ncommonName=supplied\n"
                             "[ca_ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                             "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                             "[crl_ext]\nauthorityKeyIdentifier=keyid\n");
    sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + db + ".key -out " + db +
       ".pem -subj '/CN=" + cn + "' -days 3650 -config " + db + "/ca.cnf -extensions ca_ext");
    sh("openssl x509 -in " + db + ".pem -outform DER -out " + db + ".der");
  }
  void crl(const std::string& name, const std::string& db, const std::string& options = "")
  {
    sh("openssl ca -batch -config " + db + "/ca.cnf -cert " + db + ".pem -keyfile " + db +
       ".key -gencrl -crlexts crl_ext " + options + " -out " + name + ".crl.pem && openssl crl -in " + name +
       ".crl.pem -outform DER -out " + name + ".crl");
  }

  Pki()
  {
    root("root", "Install Root");
    root("other", "Install Stranger");
    sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -config root/ca.cnf "
       "-subj '/CN=Install CA' -out ca.csr");
    sh("openssl ca -batch -notext -config root/ca.cnf -cert root.pem -keyfile root.key -extensions ca_ext "
       "-in ca.csr -out ca.pem && openssl x509 -in ca.pem -outform DER -out ca.der");
    crl("older", "root", "-crl_lastupdate 20200101000000Z -crl_nextupdate 20210101000000Z");
    crl("now", "root");
    crl("future", "root", "-crl_lastupdate 20400101000000Z -crl_nextupdate 20410101000000Z");
    crl("foreign", "other");
    // The same CRL with one bit of its signature value changed.
    Blob bad = bytes("now.crl");
    bad[bad.size() - 3] ^= 0x01;
    suitetest::writeFile(file("badsig.crl"), std::string(bad.begin(), bad.end()));
    // Two text blocks with a comment between them and a line break at the end.
    sh("(cat ca.pem; echo '# the root follows'; cat root.pem) > two.pem");
  }

  std::shared_ptr<SignedCertificate> cert(const std::string& name) const
  {
    const Blob b = bytes(name + ".der");
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_EQ(c->readFromVector(b, 0), static_cast<long>(b.size())) << name;
    return c;
  }
  std::unique_ptr<SignedCertRevList> crlOf(const std::string& name) const
  {
    const Blob b = bytes(name + ".crl");
    std::unique_ptr<SignedCertRevList> c(new SignedCertRevList);
    EXPECT_EQ(c->readFromVector(b, 0), static_cast<long>(b.size())) << name;
    return c;
  }
};

Pki& pki()
{
  static Pki* p = new Pki();
  return *p;
}

// An initialised context over a memory profile and a memory database that
// trusts the root.
class CoreInstall : public ::testing::Test {
protected:
  void SetUp() override
  {
    ctx.cfgManager.init(&ctx);
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    ASSERT_NE(p, nullptr);
    p->setAttr(MRVPROFILE_ATTR_NAME, std::string("INSTALL_TEST"));
    ASSERT_EQ(0, ctx.cfgManager.setup(p, false));
    static int counter = 0;
    dbConfig.setAttr("dbtype", "w pamieci");
    dbConfig.setAttr("dbname", ("installtest" + std::to_string(counter++)).c_str());
    ctx.dbManager.init(&dbConfig);
    ASSERT_EQ(ctx.dbManager.createDb(), 1);
    ctx.keyManager.certsWithDesc.push_back({pki().cert("root"), KeyManager::KML_TOKEN});
    ctx.initDone = 1;
  }
  void TearDown() override { ctx.dbManager.deinit(); }

  bool inDb(const std::string& name)
  {
    auto c = pki().cert(name);
    SignedCertificate found;
    return ctx.certManager.find(found, c->tbsCertificate.issuer, c->tbsCertificate.serialNumber, false) == 0;
  }
  int installCrlFile(const std::string& name, int flag = 1)
  {
    return mrvInstallFileCrlAPI(&ctx, pki().file(name + ".crl").c_str(), flag);
  }

  MRVctx ctx;
  DbConfig dbConfig;
};

TEST_F(CoreInstall, CertificatesFromMemoryAndFiles)
{
  const Blob ca = pki().bytes("ca.der");
  long count = -1;
  // The same certificate twice: both count it, the database keeps it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(0, mrvInstallMemCrtAPI(&ctx, ca.data(), static_cast<int>(ca.size()), 1, &count));
    EXPECT_EQ(1, count);
  }
  EXPECT_TRUE(inDb("ca"));
  EXPECT_FALSE(inDb("root"));
  // Two text blocks with text between them, through the logged entry point.
  static_assert(noexcept(mrvInstallFileCrt(nullptr, nullptr, 0, nullptr)), "entry points do not throw");
  EXPECT_EQ(0, mrvInstallFileCrt(&ctx, pki().file("two.pem").c_str(), -7, &count));
  EXPECT_EQ(2, count);
  EXPECT_TRUE(inDb("root"));
  // Data with no certificate installs nothing; a null count is allowed.
  const char junk[] = "no certificate here";
  count = -1;
  EXPECT_EQ(0, mrvInstallMemCrtAPI(&ctx, junk, sizeof junk - 1, 1, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, mrvInstallMemCrtAPI(&ctx, ca.data(), static_cast<int>(ca.size()), 1, nullptr));
}

// The system bundle installs one certificate per begin line (a certificate
// the bundle lists twice counts twice, the database keeps one), and each of
// them is found in the database afterwards.
TEST_F(CoreInstall, SystemBundleInstallsEveryBlock)
{
  const std::string path = "/etc/ssl/certs/ca-certificates.crt";
  SUITE_NEED_PATH(path, "ca-certificates");
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long begins = 0;
  for (std::size_t at = text.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = text.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++begins;
  ASSERT_GT(begins, 10);
  long count = -1;
  EXPECT_EQ(0, mrvInstallFileCrtAPI(&ctx, path.c_str(), 1, &count));
  EXPECT_EQ(begins, count);

  CertificateList* list = nullptr;
  ASSERT_EQ(0, mrvAllocateCertsFromFileAPI(path.c_str(), 1, &list));
  long listed = 0;
  ASSERT_EQ(0, mrvNofCertsOnListAPI(list, &listed));
  EXPECT_EQ(begins, listed);
  for (long i = 0; i < listed; ++i) {
    SignedCertificate* cert = nullptr;
    ASSERT_EQ(0, mrvGetCopyOfCertFromListAPI(list, i, &cert));
    SignedCertificate found;
    EXPECT_EQ(0, ctx.certManager.find(found, cert->tbsCertificate.issuer, cert->tbsCertificate.serialNumber, false))
        << "certificate " << i;
    EXPECT_EQ(0, mrvDeleteObjectAPI(cert));
  }
  EXPECT_EQ(0, mrvDeleteObjectAPI(list));
}

TEST_F(CoreInstall, RefusedCallsReadNothing)
{
  const Blob ca = pki().bytes("ca.der");
  const int size = static_cast<int>(ca.size());
  const std::string missing = pki().file("absent.der");
  MRVctx other;
  long count = 55;
  struct Case {
    const char* what;
    int expected;
    int (*call)(MRVctx*, const Blob&, const std::string&, long*);
  } cases[] = {
      {"flag 0", 20, [](MRVctx* c, const Blob& b, const std::string&, long* n) {
         return mrvInstallMemCrtAPI(c, b.data(), static_cast<int>(b.size()), 0, n);
       }},
      {"null data", 20, [](MRVctx* c, const Blob&, const std::string&, long* n) {
         return mrvInstallMemCrtAPI(c, nullptr, 10, 1, n);
       }},
      {"size 0", 20, [](MRVctx* c, const Blob& b, const std::string&, long* n) {
         return mrvInstallMemCrtAPI(c, b.data(), 0, 1, n);
       }},
      {"null path", 20, [](MRVctx* c, const Blob&, const std::string&, long* n) {
         return mrvInstallFileCrtAPI(c, nullptr, 1, n);
       }},
      {"missing file", 56, [](MRVctx* c, const Blob&, const std::string& m, long* n) {
         return mrvInstallFileCrtAPI(c, m.c_str(), 1, n);
       }},
      {"missing CRL file", 56, [](MRVctx* c, const Blob&, const std::string& m, long*) {
         return mrvInstallFileCrlAPI(c, m.c_str(), 1);
       }},
      {"null CRL data", 20, [](MRVctx* c, const Blob&, const std::string&, long*) {
         return mrvInstallMemCrlAPI(c, nullptr, 5, 1);
       }},
      {"not a CRL", 88, [](MRVctx* c, const Blob& b, const std::string&, long*) {
         return mrvInstallMemCrlAPI(c, b.data(), static_cast<int>(b.size()), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.call(&ctx, ca, missing, &count));
    EXPECT_EQ(55, count);
  }
  EXPECT_FALSE(inDb("ca"));
  // Before initialisation, and bad handles.
  EXPECT_EQ(22, mrvInstallMemCrtAPI(&other, ca.data(), size, 1, &count));
  EXPECT_EQ(22, mrvInstallMemCrlAPI(&other, ca.data(), size, 1));
  EXPECT_EQ(20, mrvInstallMemCrtAPI(nullptr, ca.data(), size, 1, &count));
  char foreign[32] = "not a context";
  EXPECT_EQ(21, mrvInstallFileCrlAPI(reinterpret_cast<MRVctx*>(foreign), missing.c_str(), 1));
  EXPECT_EQ(55, count);
}

TEST_F(CoreInstall, CrlInstallAnswers)
{
  struct Step {
    const char* crl;
    int flag;
    int expected;
  } steps[] = {
      {"future", 1, 198}, {"badsig", 1, 199}, {"foreign", 1, 200},
      // The flag is looked at only after verification.
      {"foreign", 0, 200},
      // Verified, then refused for the flag: nothing stored, so the older
      // CRL is accepted next.
      {"now", 0, 20},     {"older", 1, 0},    {"now", 1, 0},
      {"now", 1, 0},      {"older", 1, 87},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.crl) + " flag " + std::to_string(s.flag));
    EXPECT_EQ(s.expected, installCrlFile(s.crl, s.flag));
  }
  // The memory form reads the same text form.
  const Blob pem = pki().bytes("now.crl.pem");
  EXPECT_EQ(0, mrvInstallMemCrl(&ctx, pem.data(), static_cast<int>(pem.size()), 1));
}

TEST_F(CoreInstall, NetStoreMovesIntoTheDatabases)
{
  EXPECT_EQ(0, ctx.moveFromNetStoreToDB());
  ctx.netStore.AddTail(new SignedCertificate(*pki().cert("ca")));
  ctx.netStore.AddTail(new SignedCertificate(*pki().cert("root")));
  auto crl = pki().crlOf("now");
  ctx.addCRLToNetStore(crl.get());
  ctx.addCRLToNetStore(crl.get());
  EXPECT_EQ(1u, ctx.netStoreCrls.size()) << "the same CRL is listed once";
  auto older = pki().crlOf("older");
  ctx.addCRLToNetStore(older.get());
  EXPECT_EQ(2u, ctx.netStoreCrls.size());
  EXPECT_EQ(0, ctx.moveFromNetStoreToDB());
  EXPECT_TRUE(ctx.netStore.IsEmpty());
  EXPECT_TRUE(ctx.netStoreCrls.empty());
  EXPECT_TRUE(inDb("ca"));
  EXPECT_TRUE(inDb("root"));
  // The newer CRL reached the CRL database: the older one is now refused.
  EXPECT_EQ(87, installCrlFile("older"));
}

TEST_F(CoreInstall, FailedMoveKeepsTheStore)
{
  ctx.netStore.AddTail(new SignedCertificate(*pki().cert("ca")));
  auto crl = pki().crlOf("now");
  ctx.addCRLToNetStore(crl.get());
  ctx.dbManager.deinit();
  EXPECT_EQ(158, ctx.moveFromNetStoreToDB());
  EXPECT_EQ(1, ctx.netStore.GetCount());
  EXPECT_EQ(1u, ctx.netStoreCrls.size());
}

}  // namespace

namespace {

// The settings of the process-wide cache: the defaults, every value stored
// unchanged, and emptying with nothing cached.
TEST(CoreInstallNetCache, SettingsAreStoredAsGiven)
{
  EXPECT_EQ(300, mrvNetCacheGetTimeoutAPI());
  EXPECT_EQ(100, mrvNetCacheGetMaxLenAPI());
  // The two settings are independent of each other.
  const struct {
    int timeout, maxLen;
  } cases[] = {{-5, 7}, {0, -1}, {1, 0}, {2147483647, -2147483647 - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    EXPECT_EQ(0, mrvNetCacheSetTimeoutAPI(c.timeout));
    EXPECT_EQ(0, mrvNetCacheSetMaxLenAPI(c.maxLen));
    EXPECT_EQ(c.timeout, mrvNetCacheGetTimeoutAPI());
    EXPECT_EQ(c.maxLen, mrvNetCacheGetMaxLenAPI());
  }
  EXPECT_EQ(0, mrvNetCacheClearAPI());
  EXPECT_EQ(0, mrvNetCacheSetTimeoutAPI(300));
  EXPECT_EQ(0, mrvNetCacheSetMaxLenAPI(100));
}

}  // namespace
