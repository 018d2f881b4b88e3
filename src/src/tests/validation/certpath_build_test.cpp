// Path building of the certificate manager: searches that must end (a
// cross-certified pair, an authorityInfoAccess cycle, over-long chains), the
// cost rules (only the designated candidate is signature-checked, system roots
// are read once), the issuer tests and the candidate rules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "asnoids.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "dbconfig.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

// A context with the network off, an anchor and a store of candidate CAs.
struct PathFixture {
  explicit PathFixture(const Cert& anchor)
  {
    ctx.cfgManager.setIntOpt(18, 1, true);
    if (anchor)
      ctx.keyManager.certsWithDesc.push_back({ours(anchor), KeyManager::KML_USER_LIST});
    ctx.certManager.addTmpStore(&store);
  }
  ~PathFixture() { ctx.certManager.removeTmpStore(&store); }
  void add(const Cert& c) { store.addIfNotPresent(ours(c)); }
  int build(const Cert& leaf, CertificatePath& path, bool tmpOnly = true)
  {
    SignedCertificate c(*ours(leaf));
    return ctx.certManager.findPath(path, c, PATH_TYPE_CERTIFICATE, tmpOnly, nullptr, false);
  }

  MRVctx ctx;
  LCertificateStore store;
};

std::string subjectOf(const CertificateItem* item)
{
  return item->certificate.tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS);
}

// ------------------------------------------------------------------ searches that end

TEST(CertPathSearch, CrossCertifiedPairEnds)
{
  // A and B certify each other; the leaf hangs under A. With an unrelated
  // anchor the search must give up; with the anchor over B it must find
  // leaf - A (by B) - B (by the anchor) - anchor.
  const Key ka = ecKey(), kb = ecKey(), kr = ecKey(), kl = ecKey();
  const Cert root = makeCert(plan("Anchor", 1), kr, nullptr, nullptr);
  const Cert aSelf = makeCert(plan("Pair A", 10), ka, nullptr, nullptr);
  const Cert bSelf = makeCert(plan("Pair B", 20), kb, nullptr, nullptr);
  const Cert aByB = makeCert(plan("Pair A", 11), ka, bSelf, kb);
  const Cert bByA = makeCert(plan("Pair B", 21), kb, aSelf, ka);
  const Cert bByRoot = makeCert(plan("Pair B", 22), kb, root, kr);
  const Cert leaf = makeCert(plan("Leaf", 30, false), kl, aSelf, ka);
  struct Case {
    const char* name;
    bool anchorOverB;
    int result;
    int items;
  };
  const Case cases[] = {{"unrelated anchor", false, 10, 0}, {"anchor over B", true, 0, 4}};
  for (const Case& c : cases) {
    PathFixture f(root);
    for (const Cert& x : {aSelf, bSelf, aByB, bByA})
      f.add(x);
    if (c.anchorOverB)
      f.add(bByRoot);
    CertificatePath path;
    EXPECT_EQ(f.build(leaf, path), c.result) << c.name;
    if (c.result == 0) {
      ASSERT_EQ(path.GetCount(), c.items) << c.name;
      EXPECT_EQ(subjectOf(path.at(1)), "CN=Pair A,O=Path Tests");
      EXPECT_EQ(subjectOf(path.at(2)), "CN=Pair B,O=Path Tests");
      EXPECT_EQ(subjectOf(path.at(3)), "CN=Anchor,O=Path Tests");
    }
  }
}

TEST(CertPathSearch, LongChainsStopAtTheItemLimit)
{
  // Chains of n certificates (anchor included): up to the limit a path is
  // built, beyond it the search gives up.
  for (const int n : {20, 21, 25}) {
    const Key kr = ecKey();
    const Cert root = makeCert(plan("Chain Root", 1), kr, nullptr, nullptr);
    PathFixture f(root);
    Cert issuer = root;
    Key issuerKey = kr;
    for (int i = 1; i < n - 1; ++i) {
      const Key k = ecKey();
      const Cert ca = makeCert(plan("Chain CA " + std::to_string(i), i + 1), k, issuer, issuerKey);
      f.add(ca);
      issuer = ca;
      issuerKey = k;
    }
    const Cert leaf = makeCert(plan("Chain Leaf", 1000, false), ecKey(), issuer, issuerKey);
    CertificatePath path;
    const int r = f.build(leaf, path);
    if (n <= CertificateManager::kMaxPathItems) {
      EXPECT_EQ(r, 0) << n;
      EXPECT_EQ(path.GetCount(), n);
    } else {
      EXPECT_EQ(r, 10) << n;
    }
  }
}

TEST(CertPathSearch, AuthorityInfoAccessCycleEnds)
{
  // The leaf's caIssuers gives CA One, whose caIssuers gives CA Two, whose
  // caIssuers gives CA One again: the search ends without an anchor and
  // within the download limit.
  TempDir dir;
  nettest::HttpDouble http(dir.path);
  ASSERT_GT(http.port(), 0);
  const Key k1 = ecKey(), k2 = ecKey();
  const Cert twoSelf = makeCert(plan("Cycle Two", 1), k2, nullptr, nullptr);
  CertSpec s1 = plan("Cycle One", 2);
  s1.aiaUrl = http.url("/file/two.der");
  const Cert one = makeCert(s1, k1, twoSelf, k2);
  CertSpec s2 = plan("Cycle Two", 3);
  s2.aiaUrl = http.url("/file/one.der");
  const Cert two = makeCert(s2, k2, one, k1);
  CertSpec sl = plan("Cycle Leaf", 4, false);
  sl.aiaUrl = http.url("/file/one.der");
  const Cert leaf = makeCert(sl, ecKey(), one, k1);
  for (const auto& [name, c] : {std::make_pair("one.der", one), std::make_pair("two.der", two)}) {
    const std::vector<char> d = der(c);
    std::ofstream(dir.path + "/" + name, std::ios::binary).write(d.data(), static_cast<std::streamsize>(d.size()));
  }
  nettest::NetContext net;
  MRVctx& ctx = net.ctx;
  // An empty in-memory certificate database: nothing local, the network next.
  DbConfig config;
  config.setAttr("dbtype", "w pamieci");
  config.setAttr("dbname", "certpath_aia");
  ctx.dbManager.init(&config);
  ASSERT_EQ(ctx.dbManager.createDb(), 1);
  CertificatePath path;
  SignedCertificate c(*ours(leaf));
  const int r = ctx.certManager.findPath(path, c, PATH_TYPE_CERTIFICATE, false, nullptr, false);
  EXPECT_EQ(r, 10) << net.report();
  const int downloads = http.count("/file/one.der") + http.count("/file/two.der");
  // Leaf to One, One to Two, Two to One again: that copy of One is already on
  // the branch, so the cycle ends there and not at the download limit.
  EXPECT_EQ(downloads, 3);
  EXPECT_LE(downloads, CertificateManager::kMaxAiaDownloads);
  ctx.dbManager.deinit();
}

TEST(CertPathSearch, AuthorityInfoAccessDownloadsAreBounded)
{
  // Each CA is found only at its child's caIssuers address. A short chain is
  // built from the downloads; a long one stops at the download limit.
  struct Case {
    int cas;
    int result;
    int downloads;
  };
  const Case cases[] = {{4, 0, 4}, {12, 10, CertificateManager::kMaxAiaDownloads}};
  for (const Case& c : cases) {
    TempDir dir;
    nettest::HttpDouble http(dir.path);
    ASSERT_GT(http.port(), 0);
    const Key kr = ecKey();
    const Cert root = makeCert(plan("Fetch Root", 1), kr, nullptr, nullptr);
    Cert issuer = root;
    Key issuerKey = kr;
    for (int i = 1; i <= c.cas; ++i) {
      const Key k = ecKey();
      CertSpec s = plan("Fetch CA " + std::to_string(i), i + 1);
      if (i > 1)
        s.aiaUrl = http.url("/file/ca" + std::to_string(i - 1) + ".der");
      const Cert ca = makeCert(s, k, issuer, issuerKey);
      const std::vector<char> d = der(ca);
      std::ofstream(dir.path + "/ca" + std::to_string(i) + ".der", std::ios::binary)
          .write(d.data(), static_cast<std::streamsize>(d.size()));
      issuer = ca;
      issuerKey = k;
    }
    CertSpec sl = plan("Fetch Leaf", 100, false);
    sl.aiaUrl = http.url("/file/ca" + std::to_string(c.cas) + ".der");
    const Cert leaf = makeCert(sl, ecKey(), issuer, issuerKey);
    nettest::NetContext net;
    MRVctx& ctx = net.ctx;
    DbConfig config;
    config.setAttr("dbtype", "w pamieci");
    config.setAttr("dbname", ("certpath_fetch" + std::to_string(c.cas)).c_str());
    ctx.dbManager.init(&config);
    ASSERT_EQ(ctx.dbManager.createDb(), 1);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    CertificatePath path;
    SignedCertificate cert(*ours(leaf));
    const int r = ctx.certManager.findPath(path, cert, PATH_TYPE_CERTIFICATE, false, nullptr, false);
    EXPECT_EQ(r == 0, c.result == 0) << c.cas << " CAs: " << r;
    int downloads = 0;
    for (int i = 1; i <= c.cas; ++i)
      downloads += http.count("/file/ca" + std::to_string(i) + ".der");
    EXPECT_EQ(downloads, c.downloads) << c.cas << " CAs";
    if (c.result == 0) {
      EXPECT_EQ(path.GetCount(), c.cas + 2);
    }
    ctx.dbManager.deinit();
  }
}

// ------------------------------------------------------------------ cost rules

TEST(CertPathCost, OnlyTheDesignatedDecoyIsChecked)
{
  // Fifty CAs share the issuer's name; the leaf's authorityKeyIdentifier
  // designates one. Signature checks: that one and the anchor's check of it.
  const Key kr = ecKey();
  const Cert root = makeCert(plan("Decoy Root", 1), kr, nullptr, nullptr);
  PathFixture f(root);
  for (int i = 0; i < 50; ++i)
    f.add(makeCert(plan("Decoy CA", 100 + i), ecKey(), root, kr));
  const Key kd = ecKey();
  const Cert real = makeCert(plan("Decoy CA", 99), kd, root, kr);
  f.add(real);
  const Cert leaf = makeCert(plan("Decoy Leaf", 5, false), ecKey(), real, kd);
  const long before = CertificateManager::signatureChecks();
  CertificatePath path;
  ASSERT_EQ(f.build(leaf, path), 0);
  EXPECT_EQ(CertificateManager::signatureChecks() - before, 2);
  ASSERT_EQ(path.GetCount(), 3);
  EXPECT_EQ(path.at(1)->certificate.tbsCertificate.serialNumber, 99);
}

TEST(CertPathCost, SystemRootsAreReadOnce)
{
  const Key kr = ecKey();
  const Cert root = makeCert(plan("Unlisted Root", 1), kr, nullptr, nullptr);
  const Cert leaf = makeCert(plan("Unlisted Leaf", 2, false), ecKey(), root, kr);
  for (int round = 0; round < 3; ++round) {
    MRVctx ctx;
    ctx.cfgManager.setIntOpt(18, 1, true);
    CertificatePath path;
    SignedCertificate c(*ours(leaf));
    EXPECT_EQ(ctx.certManager.findPath(path, c, PATH_TYPE_CERTIFICATE, true, nullptr, true), 10);
  }
  EXPECT_EQ(CertificateManager::systemCertLoads(), 1);
  EXPECT_EQ(&CertificateManager::systemCertificates(), &CertificateManager::staticSystemCertList);
}

// ------------------------------------------------------------------ candidates

TEST(CertPathCandidates, OnlyCaCertificatesThatMaySignIssue)
{
  // The one candidate issuer signs the leaf in every row; what it carries
  // decides whether it is accepted.
  struct Case {
    const char* name;
    bool basicConstraints;
    bool ca;
    const char* keyUsage;
    int result;
  };
  const Case cases[] = {
      {"CA with keyCertSign", true, true, "critical,keyCertSign,cRLSign", 0},
      {"CA without keyUsage", true, true, "", 0},
      {"CA whose keyUsage lacks keyCertSign", true, true, "critical,cRLSign,digitalSignature", 10},
      {"cA false", true, false, "", 10},
      {"no basicConstraints", false, true, "", 10},
  };
  for (const Case& c : cases) {
    const Key kr = ecKey(), ki = ecKey();
    const Cert root = makeCert(plan("Rule Root", 1), kr, nullptr, nullptr);
    CertSpec si = plan("Rule Issuer", 2, c.ca);
    si.basicConstraints = c.basicConstraints;
    si.keyUsage = c.keyUsage;
    const Cert issuer = makeCert(si, ki, root, kr);
    const Cert leaf = makeCert(plan("Rule Leaf", 3, false), ecKey(), issuer, ki);
    PathFixture f(root);
    f.add(issuer);
    CertificatePath path;
    EXPECT_EQ(f.build(leaf, path), c.result) << c.name;
  }
}

TEST(CertPathCandidates, SameIssuerAndSerialOnABranchIsSkipped)
{
  // An issuer that claims the leaf's own issuer name and serial number
  // (a re-issued copy of a certificate on the branch) is not followed.
  const Key kr = ecKey(), ka = ecKey();
  const Cert root = makeCert(plan("Twin Root", 1), kr, nullptr, nullptr);
  const Cert ca = makeCert(plan("Twin CA", 7), ka, root, kr);
  const Cert twin = makeCert(plan("Twin CA", 7), ka, ca, ka);  // issued by itself under the CA's name
  PathFixture f(nullptr);
  f.add(twin);
  CertificatePath path;
  EXPECT_EQ(f.build(twin, path), 10);
}

TEST(CertPathStores, TemporaryStoresComeAndGo)
{
  const Key kr = ecKey(), ki = ecKey();
  const Cert root = makeCert(plan("Store Root", 1), kr, nullptr, nullptr);
  const Cert issuer = makeCert(plan("Store CA", 2), ki, root, kr);
  const Cert leaf = makeCert(plan("Store Leaf", 3, false), ecKey(), issuer, ki);
  PathFixture f(root);
  LCertificateStore other;
  other.addIfNotPresent(ours(issuer));
  CertificatePath none;
  EXPECT_EQ(f.build(leaf, none), 10);  // the issuer is in no store yet
  f.ctx.certManager.addTmpStore(&other);
  f.ctx.certManager.removeTmpStore(nullptr);  // absent: no change
  CertificatePath found;
  EXPECT_EQ(f.build(leaf, found), 0);
  f.ctx.certManager.removeTmpStore(&other);
  CertificatePath gone;
  EXPECT_EQ(f.build(leaf, gone), 10);
}

TEST(CertPathStores, PathByIssuerAndSerialNumber)
{
  const Key kr = ecKey(), ki = ecKey();
  const Cert root = makeCert(plan("Serial Root", 1), kr, nullptr, nullptr);
  const Cert issuer = makeCert(plan("Serial CA", 2), ki, root, kr);
  const Cert leaf = makeCert(plan("Serial Leaf", 77, false), ecKey(), issuer, ki);
  const auto leafOurs = ours(leaf);
  struct Case {
    const char* name;
    long serial;
    int result;
    bool found;
  };
  const Case cases[] = {
      {"held in a store", 77, 0, true},
      {"not held, network not asked", 78, 10, false},
  };
  for (const Case& c : cases) {
    PathFixture f(root);
    f.add(issuer);
    f.store.addIfNotPresent(leafOurs);
    ASNinteger serial;
    serial = static_cast<unsigned long long>(c.serial);
    CertificatePath path;
    bool found = false;
    EXPECT_EQ(f.ctx.certManager.findPath(path, leafOurs->tbsCertificate.issuer, serial, PATH_TYPE_CERTIFICATE, true,
                                         nullptr, found),
              c.result)
        << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(path.GetCount(), 3) << c.name;
    }
  }
  // A context in server mode must not build a path from a certificate found locally.
  PathFixture f(root);
  f.ctx.serverMode = true;
  f.add(issuer);
  f.store.addIfNotPresent(leafOurs);
  CertificatePath path;
  bool found = false;
  EXPECT_THROW(f.ctx.certManager.findPath(path, leafOurs->tbsCertificate.issuer, leafOurs->tbsCertificate.serialNumber,
                                          PATH_TYPE_CERTIFICATE, true, nullptr, found),
               ZirizException);
}

// ------------------------------------------------------------------ issuer tests

TEST(CertPathIssuer, KeyIdentifierDesignatesItsCertificate)
{
  const Key k = ecKey();
  CertSpec noSki = plan("Key Id CA", 5);
  noSki.subjectKeyId = false;
  const auto withSki = ours(makeCert(plan("Key Id CA", 5), k, nullptr, nullptr));
  const auto withoutSki = ours(makeCert(noSki, k, nullptr, nullptr));
  unsigned char sha[20];
  ASSERT_TRUE(withSki->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(sha));
  unsigned char sha64[8];
  ASSERT_TRUE(withSki->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash64(sha64));
  std::vector<char> method1(sha, sha + 20);
  std::vector<char> method2(sha64, sha64 + 8);
  std::vector<char> method2OtherNibble = method2;
  method2OtherNibble[0] = static_cast<char>((method2OtherNibble[0] & 0x0F) | 0x50);
  std::vector<char> wrong = method1;
  wrong[3] ^= 1;
  struct Case {
    const char* name;
    const SignedCertificate* ca;
    std::vector<char> keyId;
    bool pointed;
  };
  const Case cases[] = {
      {"SHA-1 key id, CA with subjectKeyIdentifier", withSki.get(), method1, true},
      {"other key id, CA with subjectKeyIdentifier", withSki.get(), wrong, false},
      {"SHA-1 key id, no subjectKeyIdentifier", withoutSki.get(), method1, true},
      {"64-bit key id, no subjectKeyIdentifier", withoutSki.get(), method2, true},
      {"64-bit key id without the 0100 nibble", withoutSki.get(), method2OtherNibble, false},
      {"other length, no subjectKeyIdentifier", withoutSki.get(), std::vector<char>(sha, sha + 16), false},
  };
  for (const Case& c : cases) {
    AuthorityKeyIdentifier aki;
    aki.keyIdentifier.build(c.keyId.data(), c.keyId.size());
    aki.keyIdentifierPresent = true;
    EXPECT_EQ(CertificateManager::isPointedBy(c.ca, &aki), c.pointed) << c.name;
  }
  // Issuer name and serial number alone designate the certificate too.
  AuthorityKeyIdentifier byName;
  byName.issuerAndSerialPresent = true;
  byName.authorityCertSerialNumber = withSki->tbsCertificate.serialNumber;
  GeneralName* g = byName.authorityCertIssuer.AddNewTail();
  g->build(withSki->tbsCertificate.issuer);
  EXPECT_TRUE(CertificateManager::isPointedBy(withSki.get(), &byName));
  byName.authorityCertSerialNumber = 6;
  EXPECT_FALSE(CertificateManager::isPointedBy(withSki.get(), &byName));
  EXPECT_THROW(CertificateManager::isPointedBy(nullptr, &byName), ZirizException);
  EXPECT_THROW(CertificateManager::isPointedBy(withSki.get(), nullptr), ZirizException);
}

}  // namespace
