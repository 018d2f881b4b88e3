// The verified-response memo and cache share what they can: a carried
// response and its responder certificate stay valid after the signature's
// list is emptied, a copy handed out is the caller's own, and the memo of
// verified responses tells apart responses that differ in one octet.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "src/src/validation/ocspcheck.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/api/core/mrvctx.h"

namespace {

using revtest::Blob;
using revtest::pki;

std::shared_ptr<BasicOCSPResponse> unwrapDer(RevocationManager& rev, const Blob& der)
{
  OCSPResponse r;
  if (r.readFromVector(der, 0) != static_cast<long>(der.size()))
    return nullptr;
  auto b = std::make_shared<BasicOCSPResponse>();
  if (!rev.correctBasicResponseFromOcspResponse(r, *b))
    return nullptr;
  return b;
}

ASNgenTime after(const ASNgenTime& t, long seconds)
{
  X509time y;
  y.build(static_cast<long>(revmgr::utcTimeOf(t).exportTime(true) + seconds), true);
  return ASNgenTime(y);
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class RevOcspShare : public ::testing::Test {
protected:
  RevOcspShare()
  {
    revtest::trustRoot(ctx);
    rev().insertNonVer(pki().crlOf("root").release());
    rev().insertNonVer(pki().crlOf("ca").release());
    ca = pki().cert("ca");
    good = pki().cert("good");
  }
  RevocationManager& rev() { return ctx.revManager; }
  bool check(BasicOCSPResponse& r, const ASNgenTime& when)
  {
    bool retry = false;
    return rev().postDownloadOcspVerification(r, *good, ca.get(), &when, false, nullptr, nullptr, false, retry, 7,
                                              nullptr);
  }

  revtest::Context env;
  MRVctx& ctx = env.ctx;
  std::shared_ptr<SignedCertificate> ca, good;
};

// The delegated responder's certificate comes in the response: its path shares
// it, and the cache shares the carried response. Both outlive the list.
TEST_F(RevOcspShare, CarriedResponseOutlivesTheSignaturesList)
{
  std::shared_ptr<BasicOCSPResponse> carried = unwrapDer(rev(), pki().bytes("delegated.ocsp"));
  ASSERT_TRUE(carried);
  const ASNgenTime when = after(carried->tbsResponseData.producedAt, 60);
  const ASNgenTime produced = carried->tbsResponseData.producedAt;
  rev().insertToTmp(carried);
  ASSERT_TRUE(check(*carried, when)) << revtest::reportOf(ctx);
  rev().emptyTmp();
  carried.reset();

  std::shared_ptr<BasicOCSPResponse> cached = rev().validAndVerifiedOcspResponse(
      *good, ca.get(), false, false, &when, nullptr, nullptr, false, nullptr, nullptr);
  ASSERT_TRUE(cached) << revtest::reportOf(ctx);
  EXPECT_TRUE(cached->tbsResponseData.producedAt == produced);
  ASSERT_TRUE(cached->certsPresent);
  EXPECT_GT(cached->certs.inner.GetCount(), 0);
  EXPECT_NE(revtest::reportOf(ctx).find("Znaleziono ważną odpowiedź OCSP w cache"), std::string::npos);

  // The raw-pointer form hands out a copy: changing it leaves the cache alone.
  BasicOCSPResponse* copy = nullptr;
  ASSERT_TRUE(rev().checkIfInVerifiedOCSPResponsesCache(*good, &copy));
  std::unique_ptr<BasicOCSPResponse> own(copy);
  const auto held = own->certs.inner.GetCount();
  ASSERT_GT(held, 0);
  own->certs.inner.clean();
  own->certsPresent = false;
  BasicOCSPResponse* again = nullptr;
  ASSERT_TRUE(rev().checkIfInVerifiedOCSPResponsesCache(*good, &again));
  std::unique_ptr<BasicOCSPResponse> second(again);
  EXPECT_TRUE(second->certsPresent);
  EXPECT_EQ(second->certs.inner.GetCount(), held);

  rev().eraseVerifiedOCSPResponsesCache();
  BasicOCSPResponse* none = nullptr;
  EXPECT_FALSE(rev().checkIfInVerifiedOCSPResponsesCache(*good, &none));
}

// A response the caller owns is copied into the cache: the caller may drop or
// change it afterwards.
TEST_F(RevOcspShare, CallersResponseIsCopiedIntoTheCache)
{
  std::shared_ptr<BasicOCSPResponse> mine = unwrapDer(rev(), pki().bytes("by_ca.ocsp"));
  ASSERT_TRUE(mine);
  const ASNgenTime when = after(mine->tbsResponseData.producedAt, 60);
  ASSERT_TRUE(check(*mine, when)) << revtest::reportOf(ctx);
  const ASNgenTime produced = mine->tbsResponseData.producedAt;
  mine->tbsResponseData.producedAt = after(produced, 3600);
  mine.reset();
  std::shared_ptr<BasicOCSPResponse> cached = rev().validAndVerifiedOcspResponse(
      *good, ca.get(), false, false, &when, nullptr, nullptr, false, nullptr, nullptr);
  ASSERT_TRUE(cached) << revtest::reportOf(ctx);
  EXPECT_TRUE(cached->tbsResponseData.producedAt == produced);
}

// The memo of verified responses: an equal response (another object, the same
// octets) is not verified again; one differing in a single signature octet, or
// checked for another time, is.
TEST_F(RevOcspShare, MemoKnowsEqualResponsesOnly)
{
  const Blob der = pki().bytes("delegated.ocsp");
  std::shared_ptr<BasicOCSPResponse> first = unwrapDer(rev(), der);
  ASSERT_TRUE(first);
  Blob basic;
  first->writeToVector(basic);
  Blob forged = der;
  auto at = std::search(forged.begin(), forged.end(), basic.begin(), basic.end());
  ASSERT_NE(at, forged.end());
  // One octet inside the signature value.
  const std::size_t sig = static_cast<std::size_t>(at - forged.begin()) + 4 +
                          static_cast<std::size_t>(first->tbsResponseData.getLength()) +
                          static_cast<std::size_t>(first->signatureAlgorithm.getLength()) + 10;
  forged[sig] = static_cast<char>(forged[sig] ^ 0x01);

  const ASNgenTime when = after(first->tbsResponseData.producedAt, 60);
  const std::string carriedText = "<WeryfikacjaOdpowiedziOCSP>";
  ASSERT_TRUE(check(*first, when)) << revtest::reportOf(ctx);
  const std::size_t verifications = occurrences(revtest::reportOf(ctx), carriedText);
  ASSERT_GT(verifications, 0u);

  std::shared_ptr<BasicOCSPResponse> equal = unwrapDer(rev(), der);
  ASSERT_TRUE(equal);
  EXPECT_TRUE(check(*equal, when));
  EXPECT_EQ(occurrences(revtest::reportOf(ctx), carriedText), verifications);

  std::shared_ptr<BasicOCSPResponse> bad = unwrapDer(rev(), forged);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(check(*bad, when));

  std::shared_ptr<BasicOCSPResponse> later = unwrapDer(rev(), der);
  ASSERT_TRUE(later);
  EXPECT_TRUE(check(*later, after(when, 1)));
  EXPECT_GT(occurrences(revtest::reportOf(ctx), carriedText), verifications);
}

// The same for responses that carry enough certificates to be known by a
// digest of their octets rather than by the octets themselves.
TEST_F(RevOcspShare, MemoKnowsEqualLargeResponsesOnly)
{
  // The delegated response with 24 more copies of the CA's certificate,
  // written out again (the signature covers the response data only).
  Blob large;
  {
    std::shared_ptr<BasicOCSPResponse> r = unwrapDer(rev(), pki().bytes("delegated.ocsp"));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->certsPresent);
    for (int i = 0; i < 24; ++i)
      *r->certs.inner.AddNewTail() = *ca;
    for (ASNobject* o : {static_cast<ASNobject*>(r.get()), static_cast<ASNobject*>(&r->certs),
                         static_cast<ASNobject*>(&r->certs.inner)})
      o->setFlags(o->getFlags() & ~static_cast<unsigned>(ASN_FLAG_CONST));
    r->writeToVector(large);
  }
  ASSERT_GT(large.size(), 8000u);
  const auto read = [](const Blob& der) {
    auto r = std::make_shared<BasicOCSPResponse>();
    return r->readFromVector(der, 0) == static_cast<long>(der.size()) ? r : nullptr;
  };
  std::shared_ptr<BasicOCSPResponse> first = read(large);
  ASSERT_TRUE(first);
  Blob forged = large;
  // One octet inside the signature value.
  const std::size_t sig = 4 + static_cast<std::size_t>(first->tbsResponseData.getLength()) +
                          static_cast<std::size_t>(first->signatureAlgorithm.getLength()) + 10;
  forged[sig] = static_cast<char>(forged[sig] ^ 0x01);

  const ASNgenTime when = after(first->tbsResponseData.producedAt, 60);
  const std::string carriedText = "<WeryfikacjaOdpowiedziOCSP>";
  ASSERT_TRUE(check(*first, when)) << revtest::reportOf(ctx);
  const std::size_t verifications = occurrences(revtest::reportOf(ctx), carriedText);
  ASSERT_GT(verifications, 0u);

  std::shared_ptr<BasicOCSPResponse> equal = read(large);
  ASSERT_TRUE(equal);
  EXPECT_TRUE(check(*equal, when));
  EXPECT_EQ(occurrences(revtest::reportOf(ctx), carriedText), verifications);

  std::shared_ptr<BasicOCSPResponse> bad = read(forged);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(check(*bad, when));
  EXPECT_GT(occurrences(revtest::reportOf(ctx), carriedText), verifications);
}

}  // namespace
