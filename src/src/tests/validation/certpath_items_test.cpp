// The long-term items of a verification (what nested verifications move in,
// without duplicates) and the verified-path cache (option, expiry, issuer and
// serial keys, CRL currency).
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "src/src/tests/validation/certpath_support.h"
#include "src/src/validation/ltvitems.h"
#include "src/src/validation/pathcache.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

// Each call makes a new key, so two calls with equal name and serial still give different
// certificates; a test that needs a duplicate goes through copyOf instead. A negative notAfterDays
// gives a certificate that has already expired.
std::shared_ptr<SignedCertificate> cert(const std::string& name, long serial, long notAfterDays = 365)
{
  CertSpec s = plan(name, serial);
  s.notAfterDays = notAfterDays;
  return ours(makeCert(s, ecKey(), nullptr, nullptr));
}

// The issuing CA exists just for this call; callers reach its name through tbsCertList.issuer. The
// shared_ptr takes over the raw pointer that oursCrl returns. With nextUpdateDays of -1 the CRL is
// already out of date.
std::shared_ptr<SignedCertRevList> crlOf(long nextUpdateDays, const std::string& issuerName = "CRL Issuer")
{
  const Key k = ecKey();
  const Cert issuer = makeCert(plan(issuerName, 1), k, nullptr, nullptr);
  CrlSpec s;
  s.nextUpdateDays = nextUpdateDays;
  return std::shared_ptr<SignedCertRevList>(oursCrl(makeCrl(s, issuer, k)));
}

// Gives a second object with equal content, so a test that expects a duplicate to be found shows
// that matching goes by content and not by address.
std::shared_ptr<SignedCertificate> copyOf(const std::shared_ptr<SignedCertificate>& c)
{
  return std::make_shared<SignedCertificate>(*c);
}

std::shared_ptr<SignedCertRevList> copyOf(const std::shared_ptr<SignedCertRevList>& c)
{
  auto n = std::make_shared<SignedCertRevList>();
  *n = *c;
  return n;
}

// ------------------------------------------------------------------ long-term items

TEST(LongTermItems, NestedItemsMoveInOnce)
{
  const auto a = cert("Item A", 1), b = cert("Item B", 2);
  const auto crl = crlOf(30);
  ItemsToArchive outer;
  // Two nested verifications that used the same certificate and CRL (as
  // separate copies), one of them with an OCSP response as well.
  for (int round = 0; round < 2; ++round) {
    ItemsToArchive nested;
    nested.add(copyOf(a));
    nested.add(copyOf(crl));
    if (round == 1) {
      nested.add(copyOf(b));
      // The pointer is null: the OCSP overload of add is exercised with no response behind it, and
      // moveFrom must still leave nested empty.
      nested.add(std::shared_ptr<BasicOCSPResponse>());
    }
    // Round 0 brings in A and the CRL. Round 1 finds both there already and adds just B, which
    // gives two certificates and one CRL below. What was a duplicate also leaves nested, as the
    // next two checks require.
    outer.additional.moveFrom(nested);
    EXPECT_TRUE(nested.certificates.certificates.empty());
    EXPECT_TRUE(nested.revocationValues.values.empty());
  }
  ASSERT_EQ(outer.additional.certificates.size(), 2u);
  // Order of arrival is kept: A came in round 0 and stands first, B in round 1 and stands last.
  EXPECT_TRUE(*outer.additional.certificates.front() == *a);
  EXPECT_TRUE(*outer.additional.certificates.back() == *b);
  // One CRL; the OCSP response stays out of the additional items.
  ASSERT_EQ(outer.additional.crls.size(), 1u);
  EXPECT_NE(outer.additional.crls.front()->m_crl, nullptr);
}

TEST(LongTermItems, MainItemsRemoveTheirAdditionalCopies)
{
  const auto a = cert("Main A", 1), b = cert("Main B", 2);
  const auto crl = crlOf(30);
  ItemsToArchive items;
  // The additional list gets copies while the main list below gets the originals, so
  // eliminateDuplicates can pair them by content alone.
  items.additional.addPtrIfNotPresent(copyOf(a));
  items.additional.addPtrIfNotPresent(copyOf(b));
  items.additional.addPtrIfNotPresent(std::make_shared<CrlOrOcspValue>(copyOf(crl)));
  items.add(a);
  items.add(a);  // twice in the main list: still one additional copy to remove
  items.add(crl);
  items.eliminateDuplicates();
  // B is in no main list and so must survive; A and the CRL are held there and lose their
  // additional copies.
  ASSERT_EQ(items.additional.certificates.size(), 1u);
  EXPECT_TRUE(*items.additional.certificates.front() == *b);
  EXPECT_TRUE(items.additional.crls.empty());
}

TEST(LongTermItems, CopiesIntoSetsSkipWhatIsThere)
{
  const auto a = cert("Set A", 1), b = cert("Set B", 2);
  const auto crl = crlOf(30);
  AdditionalItemsToArchive extra;
  extra.addPtrIfNotPresent(a);
  extra.addPtrIfNotPresent(b);
  extra.addPtrIfNotPresent(std::make_shared<CrlOrOcspValue>(crl));
  ASNsetList<SignedCertificate> certs;
  certs.AddTail(new SignedCertificate(*a));
  // The result is the number of certificates added: the set already holds a copy of A, so B alone
  // goes in (1, set size 2), and a repeat adds 0.
  EXPECT_EQ(extra.copyToIfNotExisting(certs), 1);
  EXPECT_EQ(certs.GetCount(), 2);
  EXPECT_EQ(extra.copyToIfNotExisting(certs), 0);
  ASNsetList<SignedCertRevList> crls;
  // The type of the set selects the overload; this one copies the CRLs and starts from an empty
  // set.
  EXPECT_EQ(extra.copyToIfNotExisting(crls), 1);
  EXPECT_EQ(extra.copyToIfNotExisting(crls), 0);
  // A revocation value without a CRL has no place in the additional items.
  EXPECT_THROW(extra.addPtrIfNotPresent(std::make_shared<CrlOrOcspValue>()), ZirizException);
}

// ------------------------------------------------------------------ verified-path cache

struct CacheFixture {
  // Option 23 switches the cache on for the fixture's context; with 0 addCrtToCache refuses to
  // store.
  CacheFixture() { ctx.cfgManager.setIntOpt(23, 1, true); }
  // A one-item path for the certificate.
  static std::unique_ptr<CertificatePath> pathOf(const std::shared_ptr<SignedCertificate>& c)
  {
    auto p = std::make_unique<CertificatePath>();
    CertificateItem* item = p->add(new CertificateItem(*c));
    // The statuses are set by hand and no verification runs, so cache tests can check that they
    // come back unchanged.
    item->certStatus = CRT_STATUS_VALID;
    item->revocationCheck = REV_OK;
    return p;
  }
  // Builds the lookup key of the cache. Certificates from cert() are self-issued, so different
  // names mean different issuers even when the serial is the same.
  static std::unique_ptr<IssuerAndSerialNumber> idOf(const SignedCertificate& c)
  {
    auto id = std::make_unique<IssuerAndSerialNumber>();
    id->issuer = c.tbsCertificate.issuer;
    id->serialNumber = c.tbsCertificate.serialNumber;
    return id;
  }
  MRVctx ctx;
  CrtCache& cache() { return ctx.crtCache; }
};

TEST(VerifiedPathCache, OptionOffStoresNothing)
{
  CacheFixture f;
  f.ctx.cfgManager.setIntOpt(23, 0, true);
  const auto c = cert("Cache Off", 1);
  auto path = CacheFixture::pathOf(c);
  const auto id = CacheFixture::idOf(*c);
  EXPECT_FALSE(f.cache().addCrtToCache(path.get(), 5));
  EXPECT_FALSE(f.cache().isCrtInCache(id.get()));
  // With the option on again the lookups must still miss: this shows that nothing was stored, and
  // not merely that the option hid a record.
  f.ctx.cfgManager.setIntOpt(23, 1, true);
  EXPECT_FALSE(f.cache().isCrtInCache(id.get()));
  EXPECT_EQ(f.cache().getCachedCrt(id.get()), nullptr);
}

TEST(VerifiedPathCache, SameSerialOfTwoIssuersAndExpiry)
{
  CacheFixture f;
  const auto live = cert("Issuer Live", 7);
  const auto expired = cert("Issuer Gone", 7, -1);
  auto livePath = CacheFixture::pathOf(live);
  auto expiredPath = CacheFixture::pathOf(expired);
  // Storing does not look at expiry: a certificate that ended a day ago is accepted, and it is the
  // later isCrtInCache call that notices.
  ASSERT_TRUE(f.cache().addCrtToCache(expiredPath.get(), 1));
  ASSERT_TRUE(f.cache().addCrtToCache(livePath.get(), 9));
  const auto liveId = CacheFixture::idOf(*live);
  const auto expiredId = CacheFixture::idOf(*expired);
  // The records share the serial's list and are told apart by the issuer.
  ASSERT_EQ(f.cache().cachedPaths.size(), 1u);
  EXPECT_TRUE(f.cache().isCrtInCache(liveId.get()));
  CachedCertificate* rec = f.cache().getCachedCrt(liveId.get());
  ASSERT_NE(rec, nullptr);
  // The 9 is the second argument given to addCrtToCache for the live path; a mix-up with the other
  // record of serial 7 would give 1.
  EXPECT_EQ(rec->signatureType, 9);
  EXPECT_TRUE(rec->path.first()->certificate == *live);
  EXPECT_EQ(rec->path.first()->revocationCheck, REV_OK);
  // Without asking first, an expired record is still handed out; asking drops it.
  EXPECT_NE(f.cache().getCachedCrt(expiredId.get()), nullptr);
  EXPECT_FALSE(f.cache().isCrtInCache(expiredId.get()));
  EXPECT_EQ(f.cache().getCachedCrt(expiredId.get()), nullptr);
  // Dropping the expired record must leave its neighbour in the same serial list untouched.
  EXPECT_TRUE(f.cache().isCrtInCache(liveId.get()));
}

TEST(VerifiedPathCache, AnExpiredCrlEmptiesEveryPath)
{
  CacheFixture f;
  const auto current = crlOf(30, "Current Issuer");
  const auto stale = crlOf(-1, "Stale Issuer");
  const auto c = cert("Cached Leaf", 3);
  auto path = CacheFixture::pathOf(c);
  ASSERT_TRUE(f.cache().addCrtToCache(path.get(), 0));
  f.cache().addActualCRL(*current);
  // A CRL past its nextUpdate is taken in without complaint; its age counts when isCrlActual asks
  // for its issuer.
  f.cache().addActualCRL(*stale);
  const auto id = CacheFixture::idOf(*c);
  EXPECT_TRUE(f.cache().isCrlActual(&current->tbsCertList.issuer));
  EXPECT_TRUE(f.cache().isCrtInCache(id.get()));
  // This query has a side effect: finding the stale CRL empties the cached paths, even that of a
  // leaf unrelated to its issuer. The positive lookup of the leaf therefore has to come before it.
  EXPECT_FALSE(f.cache().isCrlActual(&stale->tbsCertList.issuer));
  EXPECT_FALSE(f.cache().isCrtInCache(id.get()));
  // Just the paths are emptied; the record of the current CRL stays usable.
  EXPECT_TRUE(f.cache().isCrlActual(&current->tbsCertList.issuer));
  DistinguishedName unknown;
  // An issuer for which no CRL was added counts as not current.
  EXPECT_FALSE(f.cache().isCrlActual(&unknown));
}

}  // namespace
