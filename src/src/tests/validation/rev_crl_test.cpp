// The revocation manager's CRL lists and CRL verification over CRLs made by
// `openssl ca -gencrl`: duplicates, moving to the verified list by issuer,
// scope and thisUpdate, the choice of the latest CRL, the accepted and refused
// critical extensions, and verification through a trust anchor, the signer's path, a
// local signer without key identifier, with bad signatures and a signer that
// may not sign CRLs.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <set>
#include <string>

#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/api/core/mrvctx.h"

namespace {

using revtest::Blob;
using revtest::pki;

class RevCrl : public ::testing::Test {
protected:
  RevocationManager& rev() { return ctx.revManager; }
  // A CRL of the PKI inserted into the non-verified list; the list owns it.
  SignedCertRevList* add(const std::string& name)
  {
    SignedCertRevList* c = pki().crlOf(name).release();
    EXPECT_EQ(rev().insertNonVer(c), 1) << name;
    return c;
  }
  // A CRL read from bytes, inserted into the non-verified list.
  SignedCertRevList* addBytes(const Blob& der)
  {
    auto* c = new SignedCertRevList();
    EXPECT_EQ(c->readFromVector(der, 0), static_cast<long>(der.size()));
    EXPECT_EQ(rev().insertNonVer(c), 1);
    return c;
  }
  bool verified(const SignedCertRevList* c) const
  {
    for (const SignedCertRevList* v : ctx.revManager.getVerifiedCrls())
      if (v == c)
        return true;
    return false;
  }

  revtest::Context env;
  MRVctx& ctx = env.ctx;
};

TEST_F(RevCrl, ListsKeepOneCopyAndMoveByIssuerScopeAndTime)
{
  SignedCertRevList* old = add("ca_2020");
  // A second copy (same signature value) is not taken.
  std::unique_ptr<SignedCertRevList> copy = pki().crlOf("ca_2020");
  EXPECT_EQ(rev().insertNonVer(copy.get()), 0);
  EXPECT_EQ(rev().isInNonVer(copy.get()), old);
  EXPECT_TRUE(RevocationManager::compareCRL(old, copy.get()));
  EXPECT_FALSE(RevocationManager::compareCRL(old, nullptr));

  SignedCertRevList* userOnly = add("ca_user_2020");
  SignedCertRevList* newer = add("ca_2025");
  EXPECT_FALSE(RevocationManager::compareCRL(old, newer));
  // New members go to the head.
  EXPECT_EQ(rev().getNonVerifiedCrls().front(), newer);

  rev().moveToVerified(copy.get());
  rev().moveToVerified(userOnly);
  EXPECT_EQ(rev().getVerifiedCrls().size(), 2u);
  // The newer CRL of the same scope drops the older; the user-only one stays.
  rev().moveToVerified(newer);
  EXPECT_EQ(rev().getVerifiedCrls(), (std::list<SignedCertRevList*>{userOnly, newer}));
  EXPECT_TRUE(rev().getNonVerifiedCrls().empty());
  // An older one moved later keeps the newer verified one.
  SignedCertRevList* again = add("ca_2020");
  rev().moveToVerified(again);
  EXPECT_EQ(rev().getVerifiedCrls(), (std::list<SignedCertRevList*>{userOnly, newer, again}));

  // Back to the non-verified list, each once.
  rev().moveAllVerifiedToNonVerified();
  EXPECT_TRUE(rev().getVerifiedCrls().empty());
  EXPECT_EQ(rev().getNonVerifiedCrls().size(), 3u);

  // A cloned manager holds copies, not the same objects.
  MRVctx other;
  other.revManager = rev();
  EXPECT_EQ(other.revManager.getNonVerifiedCrls().size(), 3u);
  EXPECT_NE(other.revManager.getNonVerifiedCrls().front(), rev().getNonVerifiedCrls().front());
  EXPECT_TRUE(RevocationManager::compareCRL(other.revManager.getNonVerifiedCrls().front(),
                                            rev().getNonVerifiedCrls().front()));
  rev().clean();
  EXPECT_TRUE(rev().getNonVerifiedCrls().empty());
}

TEST_F(RevCrl, ChooseLatestPrefersVerifiedOnTies)
{
  std::unique_ptr<SignedCertRevList> a = pki().crlOf("ca_2020"), b = pki().crlOf("ca_2020"),
                                     c = pki().crlOf("ca_2025");
  struct Case {
    SignedCertRevList *ver, *nonVer, *db;
    SignedCertRevList* latest;
    bool isVerified;
  };
  const Case cases[] = {
      {a.get(), b.get(), nullptr, a.get(), true},
      {a.get(), c.get(), nullptr, c.get(), false},
      {nullptr, b.get(), a.get(), b.get(), false},
      {a.get(), nullptr, c.get(), c.get(), false},
      {nullptr, nullptr, nullptr, nullptr, false},
  };
  for (const Case& k : cases) {
    CrlContener box;
    box.verifiedCrl = k.ver;
    box.nonVerifiedCrl = k.nonVer;
    box.dbCrl = k.db;
    EXPECT_EQ(box.getLastCrl(), k.latest);
    EXPECT_EQ(box.isCrlVerified(), k.isVerified);
  }
}

TEST_F(RevCrl, CriticalExtensionsAcceptedOrRefused)
{
  revtest::trustRoot(ctx);
  struct Case {
    const char* crl;
    int result;
    const char* error;
  };
  const Case cases[] = {
      {"ca", 0, nullptr},
      {"ca_user", 0, nullptr},
      {"ca_caonly", 0, nullptr},
      // CRLs for some reasons, indirect CRLs and delta CRLs are verified like
      // the others; their use is decided with the status.
      {"ca_reasons", 0, nullptr},
      {"ca_indirect", 0, nullptr},
      {"ca_delta", 0, nullptr},
      // An onlySomeReasons without any reason, and a deltaCRLIndicator that
      // names no base CRL number, stay refused.
      {"ca_no_reasons", 4, "zwiera nieobsługiwane pole onlySomeReasons"},
      {"ca_delta_octets", 4, "Nieobsługiwane krytyczne rozszerzenie listy CRL: 2.5.29.27"},
      {"ca_delta_negative", 4, "Nieobsługiwane krytyczne rozszerzenie listy CRL: 2.5.29.27"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.crl);
    ctx.reportMem.free_mem();
    SignedCertRevList* c = add(k.crl);
    EXPECT_EQ(rev().hasValidExtensions(*c), k.result == 0);
    EXPECT_EQ(rev().verifyCrl(c, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr), k.result);
    EXPECT_EQ(verified(c), k.result == 0);
    if (k.error != nullptr) {
      EXPECT_NE(revtest::reportOf(ctx).find(k.error), std::string::npos) << revtest::reportOf(ctx);
    }
  }

  // Entry extensions: reason, hold instruction and invalidity date only.
  Extensions entry;
  Extension* reason = entry.AddNewTail();
  reason->extnID = "2.5.29.21";
  reason->critical = 1;
  EXPECT_TRUE(rev().hasValidCRLentryExtensions(entry));
  // The certificateIssuer of an indirect CRL's entry is understood.
  Extension* certificateIssuer = entry.AddNewTail();
  certificateIssuer->extnID = "2.5.29.29";
  certificateIssuer->critical = 1;
  EXPECT_TRUE(rev().hasValidCRLentryExtensions(entry));
  Extension* unknown = entry.AddNewTail();
  unknown->extnID = "1.2.3.4";
  unknown->critical = 1;
  EXPECT_FALSE(rev().hasValidCRLentryExtensions(entry));
  unknown->critical = 0;
  EXPECT_TRUE(rev().hasValidCRLentryExtensions(entry));
}

// The CRL's DER with one octet of its signature value changed: `fromEnd` 0 is
// the last octet (an ECDSA value that reads but does not match), a negative
// value counts from the start of the signature (its SEQUENCE tag: unreadable).
Blob tampered(const std::string& name, long fromEnd)
{
  Blob der = pki().bytes(name + ".crl");
  std::unique_ptr<SignedCertRevList> c = pki().crlOf(name);
  const long n = c->signatureValue.getContentsLength();
  const size_t at = fromEnd >= 0 ? der.size() - 1 - static_cast<size_t>(fromEnd) : der.size() - static_cast<size_t>(n) + 1;
  der[at] = static_cast<char>(der[at] ^ 0x01);
  return der;
}

TEST_F(RevCrl, VerificationBySignerAndItsPath)
{
  revtest::trustRoot(ctx);
  struct Case {
    const char* label;
    Blob der;
    int result;
  };
  const Case cases[] = {
      {"root's CRL under the anchor", pki().bytes("root.crl"), 0},
      {"CA's CRL through the CA's path", pki().bytes("ca.crl"), 0},
      {"CA's CRL without key identifier, local signer", pki().bytes("ca_noaki.crl"), 0},
      {"anchor's CRL with a signature that does not match", tampered("root", 0), 7},
      {"anchor's CRL with an unreadable signature", tampered("root", -1), 7},
      {"CA's CRL with a signature that does not match", tampered("ca", 0), 7},
      {"signer without cRLSign", pki().bytes("nc.crl"), 10},
      {"CRL signer that is no CA, without key identifier", pki().bytes("loop_noaki.crl"), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    SignedCertRevList* c = addBytes(k.der);
    bool expired = true;
    EXPECT_EQ(rev().verifyCrl(c, nullptr, nullptr, &expired, nullptr, nullptr, false, nullptr), k.result)
        << revtest::reportOf(ctx);
    EXPECT_FALSE(expired);
    EXPECT_EQ(verified(c), k.result == 0);
  }
  // openssl agrees on the signatures of the accepted CRLs and on the bad one.
  const Blob bad = tampered("ca", 0);
  suitetest::writeFile(pki().file("bad.crl"), suitetest::Bytes(bad.begin(), bad.end()));
  for (const char* name : {"ca.crl", "ca_noaki.crl", "bad.crl"}) {
    std::string out;
    suitetest::run(pki().dir, "openssl crl -inform DER -in " + std::string(name) + " -CAfile chain.pem -noout", out);
    EXPECT_EQ(out.find("verify OK") != std::string::npos, std::string(name) != "bad.crl") << name << out;
  }
}

TEST_F(RevCrl, VerificationOutsideTheListsAndInProgress)
{
  revtest::trustRoot(ctx);
  // A CRL that is not listed verifies but moves nowhere.
  std::unique_ptr<SignedCertRevList> loose = pki().crlOf("root");
  EXPECT_EQ(rev().verifyCrl(loose.get(), nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr), 0);
  EXPECT_TRUE(rev().getVerifiedCrls().empty());
  EXPECT_TRUE(rev().getNonVerifiedCrls().empty());

  // A CRL whose verification is under way higher up is decided there.
  SignedCertRevList* c = add("ca");
  std::set<const SignedCertRevList*> inProgress{c};
  EXPECT_EQ(rev().verifyCrl(c, nullptr, nullptr, nullptr, &inProgress, nullptr, false, nullptr), 0);
  EXPECT_FALSE(verified(c));

  // A CRL whose signer's own status is in that CRL: the nested check ends at
  // the CRL in progress, and the CRL is accepted.
  SignedCertRevList* loop = add("loop");
  EXPECT_EQ(rev().verifyCrl(loop, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr), 0)
      << revtest::reportOf(ctx);
  EXPECT_TRUE(verified(loop));

  // An expired CRL still verifies, with the warning.
  bool expired = false;
  SignedCertRevList* old = add("ca_2020");
  ctx.reportMem.free_mem();
  EXPECT_EQ(rev().verifyCrl(old, nullptr, nullptr, &expired, nullptr, nullptr, false, nullptr), 0);
  EXPECT_TRUE(expired);
  EXPECT_NE(revtest::reportOf(ctx).find("CRL przeterminowany"), std::string::npos);
}

TEST_F(RevCrl, NewestVerifiedCrlOfAnIssuer)
{
  revtest::trustRoot(ctx);
  std::unique_ptr<SignedCertificate> ca(new SignedCertificate(*pki().cert("ca")));
  char* out = nullptr;
  int length = 0;
  EXPECT_EQ(rev().getVerifiedCrl(ca->tbsCertificate.subject, false, &out, &length), 16);

  add("ca_2020");
  SignedCertRevList* newest = add("ca");
  // A later delta CRL is not a whole CRL of the issuer.
  add("ca_delta_2029");
  ASSERT_EQ(rev().getVerifiedCrl(ca->tbsCertificate.subject, false, &out, &length), 0);
  const Blob want = pki().bytes("ca.crl");
  EXPECT_EQ(Blob(out, out + length), want);
  delete[] out;
  // The chosen CRL was verified on the way.
  bool found = false;
  for (const SignedCertRevList* v : rev().getVerifiedCrls())
    found = found || RevocationManager::compareCRL(v, newest);
  EXPECT_TRUE(found);
}

}  // namespace
