// Certificates shared between the stores, the candidate lists and the path
// items: an item made from a handle reads the holder's certificate, every
// other item and every copy of an item owns its own; a sharing store hands out
// its own certificates, any other store copies; a built path shares what a
// sharing store and the anchor list hold and outlives a store it copied from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

std::vector<char> derOf(const SignedCertificate& c)
{
  std::vector<char> v;
  EXPECT_GT(c.writeToVector(v), 0);
  return v;
}

// Root, CA and leaf, plus a second certificate of the CA's name that grants
// only digitalSignature (for the key-usage check of the finds).
struct Chain {
  Chain()
  {
    const Key kr = ecKey(), kc = ecKey(), kl = ecKey();
    CertSpec sr = plan("Share Root", 1);
    sr.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(sr, kr, nullptr, nullptr);
    CertSpec sc = plan("Share CA", 2);
    sc.keyUsage = "critical,keyCertSign,cRLSign,keyEncipherment";
    ca = makeCert(sc, kc, root, kr);
    CertSpec so = plan("Share CA", 3);
    so.keyUsage = "critical,digitalSignature";
    caSigningOnly = makeCert(so, kc, root, kr);
    leaf = makeCert(plan("Share Leaf", 4, false), kl, ca, kc);
    const CrlSpec empty;
    crls = {makeCrl(empty, root, kr), makeCrl(empty, ca, kc)};
  }
  Cert root, ca, caSigningOnly, leaf;
  std::vector<Crl> crls;
};

const Chain& chain()
{
  static const Chain* c = new Chain();
  return *c;
}

TEST(CertItemSharing, HandlesShareAndCopiesOwn)
{
  const std::shared_ptr<SignedCertificate> held = ours(chain().ca);
  const std::vector<char> original = derOf(*held);

  CertificateItem shared(held);
  EXPECT_EQ(&shared.certificate, held.get());
  EXPECT_EQ(shared.shared(), held);

  CertificateItem own(*held);
  EXPECT_NE(&own.certificate, held.get());
  EXPECT_EQ(derOf(own.certificate), original);

  // A copy of a sharing item owns its certificate and takes the status.
  shared.revocationCheck = REV_OK;
  shared.certStatus = CRT_STATUS_VALID;
  shared.evidenceKind = 1;
  CertificateItem copy(shared);
  EXPECT_NE(&copy.certificate, held.get());
  EXPECT_EQ(derOf(copy.certificate), original);
  EXPECT_EQ(copy.revocationCheck, REV_OK);
  EXPECT_EQ(copy.certStatus, static_cast<std::uint32_t>(CRT_STATUS_VALID));
  EXPECT_EQ(copy.evidenceKind, 1);
  // Writing the copy leaves the holder's certificate alone.
  copy.certificate = *ours(chain().leaf);
  EXPECT_EQ(derOf(*held), original);
  EXPECT_EQ(derOf(shared.certificate), original);

  // No handle: an empty certificate of the item's own.
  CertificateItem empty(std::shared_ptr<SignedCertificate>{});
  ASSERT_NE(empty.shared(), nullptr);
  EXPECT_EQ(empty.shared().use_count(), 1);
}

TEST(CertStoreSharing, SharedFindByStoreKind)
{
  const Chain& ch = chain();
  const std::shared_ptr<SignedCertificate> caCert = ours(ch.ca), leafCert = ours(ch.leaf);
  const DistinguishedName& caName = caCert->tbsCertificate.subject;
  const DistinguishedName& leafName = leafCert->tbsCertificate.subject;
  struct Case {
    const char* name;
    const DistinguishedName* subject;
    int keyUsageCheck;
    CommonError result;
    std::vector<int> found;  // indexes into the store's certificates
  };
  const Case cases[] = {
      {"both of the name", &caName, 0, CE_OK, {0, 2}},
      {"key-usage check drops the signing-only one", &caName, 1, CE_OK, {0}},
      {"no such subject", &leafName, 0, static_cast<CommonError>(14), {}},
  };
  for (const bool sharing : {true, false}) {
    std::vector<std::shared_ptr<SignedCertificate>> held = {ours(ch.ca), ours(ch.root), ours(ch.caSigningOnly)};
    LCertificateStore lstore;
    ListCertificateStore list(true);
    for (const auto& c : held) {
      lstore.certificates.push_back(c);
      list.AddTail(new SignedCertificate(*c));
    }
    CertificateStore& store = sharing ? static_cast<CertificateStore&>(lstore) : list;
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + (sharing ? " (sharing store)" : " (list store)");
      // A handle already in the list stays first.
      std::vector<std::shared_ptr<SignedCertificate>> found = {held[1]};
      EXPECT_EQ(store.findShared(found, *c.subject, c.keyUsageCheck), c.result) << what;
      ASSERT_EQ(found.size(), c.found.size() + 1) << what;
      EXPECT_EQ(found[0], held[1]) << what;
      for (std::size_t i = 0; i < c.found.size(); ++i) {
        const SignedCertificate& expected = *held[static_cast<std::size_t>(c.found[i])];
        EXPECT_EQ(derOf(*found[i + 1]), derOf(expected)) << what;
        if (sharing)
          EXPECT_EQ(found[i + 1].get(), &expected) << what;
        else
          EXPECT_NE(found[i + 1].get(), &expected) << what;
      }
    }
  }
}

TEST(CertStoreSharing, CopiedHandlesOutliveTheirStore)
{
  std::vector<std::shared_ptr<SignedCertificate>> found;
  const std::vector<char> expected = derOf(*ours(chain().ca));
  {
    ListCertificateStore list(true);
    list.AddTail(new SignedCertificate(*ours(chain().ca)));
    ASSERT_EQ(list.findShared(found, ours(chain().ca)->tbsCertificate.subject, 0), CE_OK);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(derOf(*found[0]), expected);
}

// A context with the network off, the chain's root as anchor and the CA in a
// temporary store of either kind.
struct ShareFixture {
  explicit ShareFixture(bool sharing) : list(true)
  {
    ctx.cfgManager.setIntOpt(18, 1, true);
    anchor = ours(chain().root);
    ctx.keyManager.certsWithDesc.push_back({anchor, KeyManager::KML_USER_LIST});
    for (const Crl& c : chain().crls) {
      std::unique_ptr<SignedCertRevList> crl(oursCrl(c));
      if (ctx.revManager.insertNonVer(crl.get()) == 1)
        crl.release();
    }
    ca = ours(chain().ca);
    if (sharing) {
      lstore.addIfNotPresent(ca);
      ctx.certManager.addTmpStore(&lstore);
      store = &lstore;
    } else {
      list.AddTail(new SignedCertificate(*ca));
      ctx.certManager.addTmpStore(&list);
      store = &list;
    }
  }
  ~ShareFixture() { dropStore(); }
  void dropStore()
  {
    if (store != nullptr)
      ctx.certManager.removeTmpStore(store);
    store = nullptr;
    list.Clean();
    lstore.certificates.clear();
  }

  MRVctx ctx;
  std::shared_ptr<SignedCertificate> anchor, ca;
  LCertificateStore lstore;
  ListCertificateStore list;
  CertificateStore* store = nullptr;
};

TEST(CertPathSharing, PathItemsShareWhatTheHoldersShare)
{
  for (const bool sharing : {true, false}) {
    ShareFixture f(sharing);
    SignedCertificate leaf(*ours(chain().leaf));
    const std::vector<char> caDer = derOf(*f.ca), rootDer = derOf(*f.anchor), leafDer = derOf(leaf);
    CertificatePath path;
    ASSERT_EQ(f.ctx.certManager.findPath(path, leaf, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0) << sharing;
    ASSERT_EQ(path.GetCount(), 3) << sharing;
    // The certificate asked about is always copied: the caller keeps its own.
    EXPECT_NE(&path.at(0)->certificate, &leaf);
    EXPECT_EQ(path.at(1)->shared() == f.ca, sharing);
    EXPECT_EQ(path.at(2)->shared(), f.anchor);

    // Verification reads the shared certificates and leaves them as they were.
    EXPECT_EQ(f.ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                           true, nullptr, &f.ctx.report, nullptr),
              0)
        << sharing;
    EXPECT_EQ(path.at(0)->revocationCheck, REV_OK) << sharing;
    EXPECT_EQ(path.at(1)->revocationCheck, REV_OK) << sharing;
    EXPECT_EQ(derOf(*f.ca), caDer);
    EXPECT_EQ(derOf(*f.anchor), rootDer);

    // The path outlives the store it was built from.
    f.dropStore();
    EXPECT_EQ(derOf(path.at(0)->certificate), leafDer);
    EXPECT_EQ(derOf(path.at(1)->certificate), caDer);
    EXPECT_EQ(derOf(path.at(2)->certificate), rootDer);

    // A deep copy of the path owns every certificate.
    CertificatePath copy;
    path.copyTo(copy);
    ASSERT_EQ(copy.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(&copy.at(i)->certificate, &path.at(i)->certificate);
      EXPECT_EQ(copy.at(i)->shared().use_count(), 1);
      EXPECT_EQ(derOf(copy.at(i)->certificate), derOf(path.at(i)->certificate));
    }
  }
}

}  // namespace
