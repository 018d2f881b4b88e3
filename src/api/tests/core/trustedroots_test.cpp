// The trusted hierarchy and the trusted roots of a context, with roots and
// CAs made by openssl: the hierarchy lists each root's CAs level by level
// and only those whose signatures verify; roots install and remove at their
// locations with the refusals the interface gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "File.h"
#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/certinfo.h"
#include "src/api/messages/resultapi_int.h"

namespace {

using suitetest::Bytes;

class TrustedRoots : public protecttest::TrustedBase {
protected:
  // A root "R", below it "I1" and below that "I2"; "B" claims R as issuer
  // but is signed by another key, "C" sits below B. "X" is self-signed and
  // then broken.
  void SetUp() override
  {
    protecttest::TrustedBase::SetUp();
    const std::string ext = "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=keyCertSign,cRLSign\\n' > caext.cnf";
    const std::string key = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ";
    const std::vector<std::string> commands = {
        ext,
        key + "r.key && openssl req -x509 -key r.key -subj /CN=R -days 30 -addext basicConstraints=critical,CA:TRUE "
              "-outform DER -out r.der",
        key + "i1.key && openssl req -new -key i1.key -subj /CN=I1 -out i1.csr && openssl x509 -req -in i1.csr "
              "-CA r.der -CAform DER -CAkey r.key -days 30 -extfile caext.cnf -outform DER -out i1.der",
        key + "i2.key && openssl req -new -key i2.key -subj /CN=I2 -out i2.csr && openssl x509 -req -in i2.csr "
              "-CA i1.der -CAform DER -CAkey i1.key -days 30 -extfile caext.cnf -outform DER -out i2.der",
        // B: issuer R, signed with a key of its own.
        key + "b.key && openssl req -x509 -key b.key -subj /CN=R -days 30 -outform DER -out fake-r.der && "
              "openssl req -new -key b.key -subj /CN=B -out b.csr && openssl x509 -req -in b.csr -CA fake-r.der "
              "-CAform DER -CAkey b.key -days 30 -extfile caext.cnf -outform DER -out b.der",
        key + "c.key && openssl req -new -key c.key -subj /CN=C -out c.csr && openssl x509 -req -in c.csr "
              "-CA b.der -CAform DER -CAkey b.key -days 30 -extfile caext.cnf -outform DER -out c.der",
        key + "x.key && openssl req -x509 -key x.key -subj /CN=X -days 30 -outform DER -out x.der",
    };
    for (const std::string& c : commands) {
      std::string out;
      ASSERT_TRUE(suitetest::run(scratch, c, out)) << c << "\n" << out;
    }
  }
  Bytes der(const std::string& name) const { return suitetest::readFile(scratch.file(name + ".der")); }
  SignedCertificate cert(const Bytes& d) const
  {
    SignedCertificate c;
    EXPECT_GT(c.readFromBuff(reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()), 0), 0);
    return c;
  }
  void install(MRVctx* ctx, const std::string& name)
  {
    const Bytes d = der(name);
    long n = 0;
    ASSERT_EQ(0, mrvInstallMemCrtAPI(ctx, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 1, &n))
        << name << " " << ctxtest::reportOf(ctx);
  }
  // A key-file profile on the test's own copy of the suite's key file, for
  // tests that change what the file holds.
  MrvProfile* ownFileProfile()
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "test -f own.p12 || cp " + materialFile("soft.p12") + " own.p12", out)) << out;
    MrvProfile* p = fileProfile();
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, scratch.file("own.p12")));
    return p;
  }
  static std::string cn(const DistinguishedName& name)
  {
    std::string s;
    name.toString(s, 0);
    return s;
  }
};

TEST_F(TrustedRoots, HierarchyListsEachRootsVerifiedCAsLevelByLevel)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  // The database gets the CAs in an order that is not the hierarchy's.
  for (const char* n : {"i2", "c", "b", "i1"})
    install(ctx, n);
  SignedCertificate r = cert(der("r"));
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &r, KM_LOCATION_CONTEXT, 0));

  unsigned long count = 0;
  ASSERT_EQ(0, mrvGetCACountAPI(ctx, &count));
  std::vector<std::pair<std::string, unsigned long>> entries;
  for (unsigned long i = 0; i < count; ++i) {
    DistinguishedName* name = nullptr;
    unsigned long root = 9, marker = 9;
    ASSERT_EQ(0, mrvGetCADescriptionAPI(ctx, i, &name, &root, &marker));
    EXPECT_EQ(0u, marker);
    entries.emplace_back(cn(*name), root);
    EXPECT_EQ(0, mrvDeleteObjectAPI(name));
  }
  // The fixture's own root "ca", then R, then R's CAs: I1 above I2; B (a
  // false signature) and C below it are left out.
  ASSERT_EQ(4u, entries.size());
  EXPECT_NE(std::string::npos, entries[0].first.find("ca"));
  EXPECT_EQ(1u, entries[0].second);
  EXPECT_NE(std::string::npos, entries[1].first.find("R"));
  EXPECT_EQ(1u, entries[1].second);
  EXPECT_NE(std::string::npos, entries[2].first.find("I1"));
  EXPECT_EQ(0u, entries[2].second);
  EXPECT_NE(std::string::npos, entries[3].first.find("I2"));
  EXPECT_EQ(0u, entries[3].second);
  EXPECT_EQ(20, mrvGetCADescriptionAPI(ctx, count, nullptr, nullptr, nullptr));
  EXPECT_EQ(20, mrvGetCACountAPI(ctx, nullptr));
}

TEST_F(TrustedRoots, InstallListAndRemove)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  SignedCertificate r = cert(der("r"));
  SignedCertificate i1 = cert(der("i1"));
  Bytes broken = der("x");
  broken[broken.size() - 5] ^= 0x01;  // inside the signature
  SignedCertificate x = cert(broken);
  struct Row {
    const char* what;
    SignedCertificate* cert;
    unsigned long location;
    int rc;
  } rows[] = {
      {"location 0", &r, 0, 20},          {"location 5", &r, 5, 20},
      {"location 3", &r, 3, 137},         {"no roots store", &r, 4, 137},
      {"not self-issued", &i1, 2, 63},    {"broken signature", &x, 2, 70},
      {"no certificate", nullptr, 2, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.rc, mrvInstallRootAPI(ctx, row.cert, static_cast<TrustPointLocation>(row.location), 0));
  }
  // The same root twice in the context: one copy.
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &r, KM_LOCATION_CONTEXT, 0));
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &r, KM_LOCATION_CONTEXT, 0));
  unsigned long count = 0;
  ASSERT_EQ(0, mrvGetRootCountAPI(ctx, &count));
  int found = -1;
  int copies = 0;
  for (unsigned long i = 0; i < count; ++i) {
    SignedCertificate* c = nullptr;
    unsigned long location = 0, second = 9;
    ASSERT_EQ(0, mrvGetRootCertAPI(ctx, i, &c, &location, &second));
    EXPECT_EQ(0u, second);
    if (*c == r) {
      found = static_cast<int>(i);
      ++copies;
      EXPECT_EQ(static_cast<unsigned long>(KM_LOCATION_CONTEXT), location);
    }
    mrvDeleteObjectAPI(c);
  }
  EXPECT_EQ(1, copies);
  ASSERT_GE(found, 0);
  // A root held by the context alone cannot be removed.
  EXPECT_EQ(137, mrvRemoveRootAPI(ctx, static_cast<unsigned long>(found)));
  EXPECT_EQ(20, mrvRemoveRootAPI(ctx, count));
  EXPECT_EQ(20, mrvGetRootCertAPI(ctx, count, nullptr, nullptr, nullptr));

  // Not authenticated: the roots cannot be listed.
  MRVctx* fresh = init(fileProfile(), 0);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(22, mrvGetRootCountAPI(fresh, &count));
  EXPECT_EQ(22, mrvRemoveRootAPI(fresh, 0));
}

TEST_F(TrustedRoots, RemovingTwiceFromTheSameSnapshot)
{
  // The install and the removals save the key file: work on a copy.
  MRVctx* ctx = authenticated(ownFileProfile());
  ASSERT_NE(nullptr, ctx);
  trust(ctx);
  // R trusted on the user's list of the configuration record (location 1),
  // twice: one copy.
  SignedCertificate r = cert(der("r"));
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &r, KM_LOCATION_CONFIG, 0)) << ctxtest::reportOf(ctx);
  EXPECT_EQ(0, mrvInstallRootAPI(ctx, &r, KM_LOCATION_CONFIG, 0));
  unsigned long count = 0;
  ASSERT_EQ(0, mrvGetRootCountAPI(ctx, &count));
  int index = -1;
  int copies = 0;
  for (unsigned long i = 0; i < count; ++i) {
    unsigned long location = 0;
    SignedCertificate* c = nullptr;
    ASSERT_EQ(0, mrvGetRootCertAPI(ctx, i, &c, &location, nullptr));
    if (location == KM_LOCATION_CONFIG && *c == r) {
      index = static_cast<int>(i);
      ++copies;
    }
    mrvDeleteObjectAPI(c);
  }
  EXPECT_EQ(1, copies);
  ASSERT_GE(index, 0);
  // Removed and saved; the second removal from the same listing finds it
  // gone.
  EXPECT_EQ(0, mrvRemoveRootAPI(ctx, static_cast<unsigned long>(index))) << ctxtest::reportOf(ctx);
  EXPECT_EQ(67, mrvRemoveRootAPI(ctx, static_cast<unsigned long>(index)));
}

// A root trusted at location 1 is saved with the key file's configuration
// record: a new context of the profile lists it there, openssl still reads
// the rewritten key file, and after its removal a new context lists it no
// more. The key file made by openssl holds no configuration record at first.
TEST_F(TrustedRoots, ConfigurationRootSurvivesANewContext)
{
  std::string out;
  auto profile = [&]() { return ownFileProfile(); };
  SignedCertificate r = cert(der("r"));
  // The locations under which a new context of the profile holds R.
  auto locationsOfR = [&]() {
    std::vector<unsigned long> found;
    MRVctx* ctx = authenticated(profile());
    if (ctx == nullptr)
      return found;
    unsigned long count = 0;
    EXPECT_EQ(0, mrvGetRootCountAPI(ctx, &count));
    for (unsigned long i = 0; i < count; ++i) {
      SignedCertificate* c = nullptr;
      unsigned long location = 0;
      EXPECT_EQ(0, mrvGetRootCertAPI(ctx, i, &c, &location, nullptr));
      if (c != nullptr && *c == r)
        found.push_back(location);
      mrvDeleteObjectAPI(c);
    }
    return found;
  };
  ASSERT_TRUE(locationsOfR().empty());

  {
    MRVctx* ctx = authenticated(profile());
    ASSERT_NE(nullptr, ctx);
    SignedCertificate root = r;
    ASSERT_EQ(0, mrvInstallRootAPI(ctx, &root, KM_LOCATION_CONFIG, 0)) << ctxtest::reportOf(ctx);
  }
  EXPECT_EQ(std::vector<unsigned long>{KM_LOCATION_CONFIG}, locationsOfR());
  EXPECT_TRUE(suitetest::run(scratch,
                             std::string("openssl pkcs12 -legacy -in own.p12 -nokeys -passin pass:") + ctxtest::kPin +
                                 " -out own-certs.pem",
                             out))
      << out;

  {
    MRVctx* ctx = authenticated(profile());
    ASSERT_NE(nullptr, ctx);
    unsigned long count = 0;
    ASSERT_EQ(0, mrvGetRootCountAPI(ctx, &count));
    int index = -1;
    for (unsigned long i = 0; i < count; ++i) {
      SignedCertificate* c = nullptr;
      unsigned long location = 0;
      ASSERT_EQ(0, mrvGetRootCertAPI(ctx, i, &c, &location, nullptr));
      if (location == KM_LOCATION_CONFIG && *c == r)
        index = static_cast<int>(i);
      mrvDeleteObjectAPI(c);
    }
    ASSERT_GE(index, 0);
    ASSERT_EQ(0, mrvRemoveRootAPI(ctx, static_cast<unsigned long>(index))) << ctxtest::reportOf(ctx);
  }
  EXPECT_TRUE(locationsOfR().empty());
}

// The CA that signed the user's certificate and came in the user's key file
// is no root: the roots list leaves it out, the certificate's check finds no
// path, and a root the user installs into the roots file is saved there
// without it. Once the user installs that CA, the certificate has its path.
TEST_F(TrustedRoots, KeyFileCaIsNoRootUntilTheUserInstallsIt)
{
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl pkcs12 -export -legacy -in " + materialFile("soft.pem") + " -inkey " +
                                 materialFile("soft.key") + " -certfile " + caFile() + " -passout pass:" +
                                 ctxtest::kPin + " -out with-ca.p12 && openssl x509 -inform DER -in x.der -out x.pem "
                                 "&& openssl pkcs12 -export -legacy -nokeys -in x.pem -passout pass:rootspw -out "
                                 "roots.p12",
                             out))
      << out;
  MrvProfile* p = fileProfile();
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, scratch.file("with-ca.p12")));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, scratch.file("roots.p12")));
  MRVctx* ctx = authenticated(p, -1, "rootspw");
  ASSERT_NE(nullptr, ctx);
  ctx->cfgManager.setIntOpt(18, 1, true);
  const Bytes rootsBefore = suitetest::readFile(scratch.file("roots.p12"));
  SignedCertificate ca = cert(suitetest::readFile(materialFile("ca.der")));
  SignedCertificate user = cert(suitetest::readFile(materialFile("soft.der")));

  unsigned long count = 0;
  ASSERT_EQ(0, mrvGetRootCountAPI(ctx, &count));
  for (unsigned long i = 0; i < count; ++i) {
    SignedCertificate* c = nullptr;
    ASSERT_EQ(0, mrvGetRootCertAPI(ctx, i, &c, nullptr, nullptr));
    EXPECT_FALSE(*c == ca) << "the key file's CA is listed as root " << i;
    mrvDeleteObjectAPI(c);
  }

  // The certificate's check: the path, its status and its reason.
  struct Check {
    int items = 0;
    bool endsAtCa = false;
    long status = 0, reason = 0;
  };
  auto check = [&]() {
    Check got;
    CertInfo* info = nullptr;
    const int rc = mrvVerifyCertAPI(ctx, &user, &info);
    EXPECT_TRUE(rc == 0 || rc == 10) << rc << " " << ctxtest::reportOf(ctx);
    if (info == nullptr)
      return got;
    long qual = 0;
    EXPECT_EQ(0, mrvCertStatusAPI(info, &got.status, &qual, &got.reason));
    got.items = info->path.GetCount();
    got.endsAtCa = got.items > 0 && info->path.at(got.items - 1)->certificate == ca;
    mrvDeleteObjectAPI(info);
    return got;
  };
  const Check untrusted = check();
  EXPECT_EQ(CertInfo::STATUS_NOT_POSSIBLE, untrusted.status);
  EXPECT_EQ(CertInfo::REASON_NO_PATH, untrusted.reason);
  EXPECT_FALSE(untrusted.endsAtCa);
  EXPECT_EQ(rootsBefore, suitetest::readFile(scratch.file("roots.p12")));

  // A root the user installs into the roots file is saved; the key file's CA
  // is not saved with it.
  ASSERT_EQ(0, mrvStorePIN(ctx, 8, "rootspw"));
  SignedCertificate r = cert(der("r"));
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &r, KM_LOCATION_ROOTS_STORE, 0)) << ctxtest::reportOf(ctx);
  File saved;
  ASSERT_EQ(0, saved.open(scratch.file("roots.p12").c_str(), "rb"));
  ASNsequenceList<SignedCertificate> qualified, trusted;
  ASSERT_EQ(0, ctx->keyManager.readCAsFromFileGF(saved, "rootspw", qualified, trusted));
  bool savedR = false;
  for (__ListPosition* at = trusted.GetHeadPosition(); at != nullptr;) {
    const SignedCertificate* c = trusted.GetNext(at);
    savedR = savedR || *c == r;
    EXPECT_FALSE(*c == ca) << "the key file's CA was saved as a root";
  }
  EXPECT_TRUE(savedR);

  // The user installs the CA: the certificate's path ends at it.
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &ca, KM_LOCATION_CONTEXT, 0)) << ctxtest::reportOf(ctx);
  const Check anchored = check();
  EXPECT_NE(CertInfo::REASON_NO_PATH, anchored.reason);
  EXPECT_EQ(2, anchored.items);
  EXPECT_TRUE(anchored.endsAtCa);
}

// The log-in reads the profile's roots file with the roots password: its
// roots are trusted from then on. A roots file that is missing, or that the
// password does not open, fails the log-in with its own code.
TEST_F(TrustedRoots, LogInReadsTheRootsFile)
{
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl x509 -inform DER -in x.der -out x.pem && openssl pkcs12 -export -legacy "
                             "-nokeys -in x.pem -passout pass:rootspw -out roots.p12",
                             out))
      << out;
  const SignedCertificate x = cert(der("x"));
  struct Case {
    const char* what;
    const char* rootsFile;
    const char* rootsPin;
    int rc;
    bool trustsX;
  } cases[] = {
      {"the roots file", "roots.p12", "rootspw", 0, true},
      {"no roots file", "absent.p12", "rootspw", 83, false},
      {"a wrong roots password", "roots.p12", "wrong", 146, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MrvProfile* p = fileProfile();
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, scratch.file(c.rootsFile)));
    MRVctx* ctx = init(p, 0);
    ASSERT_NE(nullptr, ctx);
    auto logIn = [&] {
      EXPECT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
      EXPECT_EQ(0, mrvStorePIN(ctx, 2, ctxtest::kPin));
      EXPECT_EQ(0, mrvStorePIN(ctx, 8, c.rootsPin));
      return mrvAuthenticateEx(ctx, 0);
    };
    int rc = logIn();
    if (rc == 158) {
      EXPECT_EQ(1, ctx->dbManager.createDb());
      rc = logIn();
    }
    EXPECT_EQ(c.rc, rc) << ctxtest::reportOf(ctx);
    bool trusts = false;
    unsigned long count = 0;
    if (c.rc == 0 && mrvGetRootCountAPI(ctx, &count) == 0) {
      for (unsigned long i = 0; i < count; ++i) {
        SignedCertificate* r = nullptr;
        ASSERT_EQ(0, mrvGetRootCertAPI(ctx, i, &r, nullptr, nullptr));
        trusts = trusts || (r != nullptr && *r == x);
        mrvDeleteObjectAPI(r);
      }
    }
    EXPECT_EQ(c.trustsX, trusts);
  }
}

// The log-in reads the profile's roots file: a context trusts the roots
// saved there by earlier contexts, and roots it installs join them instead of
// replacing them, each kept once.
TEST_F(TrustedRoots, RootsSavedEarlierStayInTheRootsFile)
{
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout b2.key "
                             "-subj /CN=B2 -days 30 -addext basicConstraints=critical,CA:TRUE -outform DER -out "
                             "b2.der && openssl x509 -inform DER -in x.der -out x.pem && openssl pkcs12 -export "
                             "-legacy -nokeys -in x.pem -passout pass:rootspw -out roots.p12",
                             out))
      << out;
  const SignedCertificate x = cert(der("x"));
  const SignedCertificate a = cert(der("r"));
  const SignedCertificate b = cert(der("b2"));
  auto context = [&]() {
    MrvProfile* p = fileProfile();
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, scratch.file("roots.p12")));
    MRVctx* ctx = authenticated(p, -1, "rootspw");
    if (ctx != nullptr) {
      EXPECT_EQ(0, mrvStorePIN(ctx, 8, "rootspw"));
    }
    return ctx;
  };
  // How often each certificate is among the file's roots.
  auto inFile = [&](const std::vector<const SignedCertificate*>& wanted) {
    std::vector<int> seen(wanted.size(), 0);
    File saved;
    EXPECT_EQ(0, saved.open(scratch.file("roots.p12").c_str(), "rb"));
    ASNsequenceList<SignedCertificate> qualified, trusted;
    KeyManager reader;
    EXPECT_EQ(0, reader.readCAsFromFileGF(saved, "rootspw", qualified, trusted));
    for (__ListPosition* at = trusted.GetHeadPosition(); at != nullptr;) {
      const SignedCertificate* c = trusted.GetNext(at);
      for (std::size_t i = 0; i < wanted.size(); ++i)
        if (*c == *wanted[i])
          ++seen[i];
    }
    return seen;
  };
  auto trustsRoot = [&](MRVctx* ctx, const SignedCertificate& root) {
    unsigned long count = 0;
    EXPECT_EQ(0, mrvGetRootCountAPI(ctx, &count));
    bool found = false;
    for (unsigned long i = 0; i < count; ++i) {
      SignedCertificate* c = nullptr;
      EXPECT_EQ(0, mrvGetRootCertAPI(ctx, i, &c, nullptr, nullptr));
      found = found || (c != nullptr && *c == root);
      mrvDeleteObjectAPI(c);
    }
    return found;
  };
  ASSERT_EQ((std::vector<int>{1, 0, 0}), inFile({&x, &a, &b}));

  {
    MRVctx* ctx = context();
    ASSERT_NE(nullptr, ctx);
    SignedCertificate root = a;
    ASSERT_EQ(0, mrvInstallRootAPI(ctx, &root, KM_LOCATION_ROOTS_STORE, 0)) << ctxtest::reportOf(ctx);
  }
  EXPECT_EQ((std::vector<int>{1, 1, 0}), inFile({&x, &a, &b}));

  {
    MRVctx* ctx = context();
    ASSERT_NE(nullptr, ctx);
    SignedCertificate root = b;
    ASSERT_EQ(0, mrvInstallRootAPI(ctx, &root, KM_LOCATION_ROOTS_STORE, 0)) << ctxtest::reportOf(ctx);
    // The roots of the file stay in it, and this context trusts them since
    // its log-in.
    EXPECT_EQ((std::vector<int>{1, 1, 1}), inFile({&x, &a, &b}));
    EXPECT_TRUE(trustsRoot(ctx, b));
    EXPECT_TRUE(trustsRoot(ctx, a));
    EXPECT_TRUE(trustsRoot(ctx, x));
  }

  {
    // A root installed again is kept once.
    MRVctx* ctx = context();
    ASSERT_NE(nullptr, ctx);
    SignedCertificate root = a;
    ASSERT_EQ(0, mrvInstallRootAPI(ctx, &root, KM_LOCATION_ROOTS_STORE, 0)) << ctxtest::reportOf(ctx);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), inFile({&x, &a, &b}));

    // The context read the file at its log-in: a file damaged since is
    // written again whole from the roots the context holds.
    Bytes damaged = suitetest::readFile(scratch.file("roots.p12"));
    damaged.resize(damaged.size() / 2);
    suitetest::writeFile(scratch.file("roots.p12"), damaged);
    EXPECT_EQ(0, ctx->keyManager.saveRoots(true));
    EXPECT_EQ((std::vector<int>{1, 1, 1}), inFile({&x, &a, &b}));
  }
}

}  // namespace
