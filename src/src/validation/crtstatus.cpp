// The status of one certificate from CRL and OCSP evidence: validity, the
// choice of the CRL (lists, database, the caller's) or the OCSP single
// response, the freshness of that evidence and the verdict of its entry.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZirizException.h"
#include "distpoint.h"
#include "src/src/certstore/crldb.h"
#include "src/src/validation/ocspcheck.h"
#include "ocspresp.h"
#include "src/src/validation/pathcache.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/sigrefs.h"

using namespace revmgr;

namespace {

// The newest complete CRL of the issuer in the database that answers for the
// certificate, issued no later than `notAfter` and newer than `newerThan` (when
// given). Asked when the issuer's newest stored CRL is one of another
// distribution point. 0 (`out` null when there is none), or the database's
// failure.
int newestStoredFor(MRVctx* ctx, const SignedCertificate& cert, const X509time* newerThan, const X509time& notAfter,
                    std::unique_ptr<SignedCertRevList>& out)
{
  out.reset();
  ASNsequenceList<SignedCertRevList> stored;
  CRLdb db(ctx);
  const int r = db.findCrlsByIssuer(cert.tbsCertificate.issuer, stored);
  if (r != 0)
    return r;
  SignedCertRevList* best = nullptr;
  __ListPosition* bestAt = nullptr;
  for (__ListPosition* p = stored.GetHeadPosition(); p != nullptr;) {
    __ListPosition* at = p;
    SignedCertRevList* c = stored.GetNext(p);
    const Extensions& ext = c->tbsCertList.crlExtensions.inner;
    if (ext.findExtension(kOidDeltaIndicator) != nullptr || !isCrlForCertificate(cert, *c))
      continue;
    IssuingDistributionPoint idp;
    const Extension* e = ext.findExtension(kOidIdp);
    if (e != nullptr && idp.readFromOctStr(&e->extnValue, 0) > 0 && idp.onlySomeReasonsPresent != 0)
      continue;
    if (c->tbsCertList.thisUpdate > notAfter)
      continue;
    if (best == nullptr || best->tbsCertList.thisUpdate < c->tbsCertList.thisUpdate) {
      best = c;
      bestAt = at;
    }
  }
  if (best == nullptr || (newerThan != nullptr && best->tbsCertList.thisUpdate <= *newerThan))
    return 0;
  stored.RemoveAt(bestAt);
  out.reset(best);
  return 0;
}

// The certificate issuer a certificateIssuer entry extension names, false
// when it names no directoryName that reads.
bool entryIssuer(const Extension& ext, DistinguishedName& out)
{
  ASNsequenceList<GeneralName> names;
  const long r = names.readFromOctStr(&ext.extnValue, 0);
  if (r <= 0 || r != ext.extnValue.getContentsLength())
    return false;
  for (__ListPosition* p = names.GetHeadPosition(); p != nullptr;) {
    const GeneralName* g = names.GetNext(p);
    if (g->getChosenType() == GeneralName::directoryName) {
      out = g->directory.inner.dn;
      return true;
    }
  }
  return false;
}

// What the CRL says of the certificate: -1 the entries cannot be read, 0 not
// listed, 1 listed (the first entry for it is copied to `entry`). In an
// indirect CRL an entry belongs to the issuer named by the last
// certificateIssuer extension before it (or in it), the CRL issuer until one
// comes.
int findEntry(const SignedCertRevList& crl, const SignedCertificate& cert, CRLentry& entry)
{
  const RevokedCertificates& revoked = crl.tbsCertList.revokedCertificates;
  const ASNinteger& serial = cert.tbsCertificate.serialNumber;
  if (crl.tbsCertList.revokedCertificatesPresent == 0 && revoked.GetCount() == 0 && !revoked.isUnparsed())
    return 0;
  if (isIndirectCrl(crl)) {
    const DistinguishedName& wanted = cert.tbsCertificate.issuer;
    DistinguishedName current(crl.tbsCertList.issuer);
    bool unreadable = false;
    bool found = false;
    const bool read = revoked.forEachEntry([&](const CRLentry& e) {
      const Extension* ci = e.crlEntryExtensions.findExtension(kOidCertificateIssuer);
      if (ci != nullptr && !entryIssuer(*ci, current)) {
        // The entries that follow belong to an issuer that cannot be told.
        unreadable = true;
        return false;
      }
      if (!(e.userCertificate == serial) || !current.matches(wanted))
        return true;
      entry = e;
      found = true;
      return false;
    });
    if (found)
      return 1;
    return read && !unreadable ? 0 : -1;
  }
  // The ordered lookup answers whether the serial is listed; only a listed
  // serial needs its whole entry, with its extensions.
  revoked.sort();
  X509time date;
  CRLReasonEnum reason = CRLR_UNSPECIFIED;
  const int listed = revoked.findRevocation(serial, date, reason);
  if (listed <= 0)
    return listed;
  bool found = false;
  const bool read = revoked.forEachEntry([&](const CRLentry& e) {
    if (!(e.userCertificate == serial))
      return true;
    entry = e;
    found = true;
    return false;
  });
  if (!read && !found)
    return -1;
  return found ? 1 : -1;
}

// The reasonCode of an entry, -1 when it has none that reads.
long entryReason(const CRLentry& entry)
{
  const Extension* rc = entry.crlEntryExtensions.findExtension(kOidReasonCode);
  if (rc == nullptr)
    return -1;
  ASNenum value;
  if (value.readFromOctStr(&rc->extnValue, 0) <= 0 || value.significantBytes() > 4)
    return -1;
  return static_cast<long>(static_cast<unsigned long long>(value));
}

bool isDeltaCrl(const SignedCertRevList& crl)
{
  return crl.tbsCertList.crlExtensions.inner.findExtension(kOidDeltaIndicator) != nullptr;
}

// The INTEGER value of a CRL extension (cRLNumber, or a delta CRL's base CRL
// number) as the octets of its magnitude without leading zeros; false when it
// is absent, does not read or is negative.
bool crlNumberOf(const SignedCertRevList& crl, const char* oid, std::string& out)
{
  const Extension* e = crl.tbsCertList.crlExtensions.inner.findExtension(oid);
  if (e == nullptr)
    return false;
  ASNinteger n;
  const long r = n.readFromOctStr(&e->extnValue, 0);
  if (r <= 0 || r != e->extnValue.getContentsLength() || n.getContentsLength() <= 0 || n.getMemory() == nullptr)
    return false;
  const char* b = n.getMemory();
  std::size_t len = static_cast<std::size_t>(n.getContentsLength());
  if ((static_cast<unsigned char>(b[0]) & 0x80) != 0)
    return false;
  while (len > 1 && b[0] == 0) {
    ++b;
    --len;
  }
  out.assign(b, len);
  return true;
}

// Orders two numbers of crlNumberOf: negative, 0 or positive.
int compareCrlNumbers(const std::string& a, const std::string& b)
{
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  const int c = std::memcmp(a.data(), b.data(), a.size());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The DER value of a CRL extension, empty when it is absent.
std::string extensionBytes(const SignedCertRevList& crl, const char* oid)
{
  const Extension* e = crl.tbsCertList.crlExtensions.inner.findExtension(oid);
  if (e == nullptr || e->extnValue.getMemory() == nullptr)
    return std::string();
  return std::string(e->extnValue.getMemory(), static_cast<std::size_t>(e->extnValue.getContentsLength()));
}

// Whether `delta` may be applied to the complete CRL `base` (RFC 5280 5.2.4):
// the same issuer, scope and signing key, a base CRL number not above the
// base's cRLNumber, and a later CRL number.
bool buildsOn(const SignedCertRevList& delta, const SignedCertRevList& base)
{
  std::string baseNumber, from, number;
  if (!crlNumberOf(base, kOidCrlNumber, baseNumber) || !crlNumberOf(delta, kOidDeltaIndicator, from))
    return false;
  if (compareCrlNumbers(from, baseNumber) > 0)
    return false;
  if (crlNumberOf(delta, kOidCrlNumber, number) && compareCrlNumbers(number, baseNumber) <= 0)
    return false;
  if (!delta.tbsCertList.issuer.matches(base.tbsCertList.issuer) ||
      extensionBytes(delta, kOidIdp) != extensionBytes(base, kOidIdp))
    return false;
  const std::string akiDelta = extensionBytes(delta, kOidAki), akiBase = extensionBytes(base, kOidAki);
  return akiDelta.empty() || akiBase.empty() || akiDelta == akiBase;
}

}  // namespace

int RevocationManager::getCrtStatus(CertificateItem& item, const ASNgenTime* timemark, const ASNgenTime* currentTime,
                                    bool requireLaterEvidence, BasicOCSPResponse* ocspResponse,
                                    SignedCertificate* certIssuerCert, SignedCertRevList** unverifiedCrlUsed,
                                    bool embeddedOnly, CRLOrOCSPwithChosenSingleResponse* chosenEvidence,
                                    SignedCertRevList* givenCrl, const SignatureCrlOrOcspRefs* revRefs,
                                    std::vector<SignedCertRevList*>* moreUnverifiedCrlsUsed)
{
  if (m_statusHook) {
    int result = 0;
    if (m_statusHook(item, result))
      return result;
  }
  if (ctx == nullptr)
    throw ZirizException("Assertion ctx != NULL failed in crtstatus");
  SignedCertificate& cert = item.certificate;
  const TBSCertificate& tbs = cert.tbsCertificate;
  const X509time now = utcTimeOf(currentTime);
  const X509time checkTime = timemark != nullptr ? utcTimeOf(timemark) : now;

  // The element names of every status check, converted once.
  static const InfoFile::Tag checking("Sprawdzanie statusu certyfikatu");
  static const InfoFile::Tag current("Czas aktualny (UTC)");
  static const InfoFile::Tag timemarkTag("Timemark (UTC)");
  static const InfoFile::Tag usedCrl("Użyta lista CRL");
  ctx->report << checking << cert;
  ctx->report << current << now;
  if (timemark != nullptr)
    ctx->report << timemarkTag << checkTime;
  else
    ctx->report << timemarkTag << "brak";

  if (chosenEvidence != nullptr)
    chosenEvidence->clear();
  if (moreUnverifiedCrlsUsed != nullptr)
    moreUnverifiedCrlsUsed->clear();
  item.revocationCheck = REV_NOT_CHECKED;
  item.evidenceKind = 0;

  switch (tbs.timeVerify(checkTime)) {
  case 0: item.certStatus = CRT_STATUS_VALID; break;
  case 1: item.certStatus = CRT_STATUS_EXPIRED; return 0;
  default: item.certStatus = CRT_STATUS_NOT_YET_VALID; return 0;
  }

  // ---- the candidate CRL
  SignedCertRevList* crl = nullptr;
  bool crlFromNonVerified = false;
  auto withinValidity = [&](const SignedCertRevList& c) { return tbs.timeVerify(c.tbsCertList.thisUpdate) == 0; };
  const CrlPointsOf points(cert);
  // The stored CRLs of an issuer that `wanted` takes join the non-verified
  // list, so that the choices below see them: the database's own choice is
  // the newest complete CRL of the certificate's issuer only. Each issuer is
  // read once per check for each `purpose`.
  std::vector<std::pair<int, DistinguishedName>> readIssuers;
  auto addStored = [&](int purpose, const DistinguishedName& issuer,
                       const std::function<bool(const SignedCertRevList&)>& wanted) {
    if (embeddedOnly)
      return;
    for (const auto& n : readIssuers)
      if (n.first == purpose && n.second == issuer)
        return;
    readIssuers.emplace_back(purpose, issuer);
    ASNsequenceList<SignedCertRevList> stored;
    CRLdb db(ctx);
    // A database that cannot be read adds nothing, as for its own choice.
    db.findCrlsByIssuer(issuer, stored);
    while (stored.GetCount() > 0) {
      std::unique_ptr<SignedCertRevList> c(static_cast<SignedCertRevList*>(stored.RemoveHead()));
      if (!points.answers(*c) || !wanted(*c) || isInNonVer(c.get()) != nullptr || isInVer(c.get()) != nullptr)
        continue;
      if (insertNonVer(c.get()) == 1)
        c.release();
    }
  };
  // A CRL that may stand in the evidence: it answers for the certificate, the
  // references admit it and it is not issued after the current time.
  auto usable = [&](const SignedCertRevList& c) {
    return points.answers(c) && (revRefs == nullptr || checkIfInReferences(&c, revRefs)) &&
           !(c.tbsCertList.thisUpdate > now);
  };
  // A delta CRL is never the first CRL: it counts only with its base.
  if (givenCrl != nullptr && !isDeltaCrl(*givenCrl)) {
    crl = givenCrl;
  } else {
    // A listed CRL issued after the current time tells nothing about now (the
    // clock or the CRL is wrong): it is passed over, as one from the database.
    auto qualifies = [&](const SignedCertRevList& c) {
      if (isDeltaCrl(c) || !points.answers(c) || (revRefs != nullptr && !checkIfInReferences(&c, revRefs)))
        return false;
      if (c.tbsCertList.thisUpdate > now) {
        reportWarning("Lista CRL nie może być użyta ponieważ czas jej utworzenia jest późniejszy niż czas aktualny.");
        return false;
      }
      return true;
    };
    // Whether the key that signed the certificate (the issuer certificate's)
    // signed the CRL; each CRL is checked once, and only on a tie.
    std::map<const SignedCertRevList*, bool> byIssuerKey;
    auto signedByIssuerKey = [&](const SignedCertRevList& c) {
      if (certIssuerCert == nullptr)
        return false;
      auto it = byIssuerKey.find(&c);
      if (it == byIssuerKey.end())
        it = byIssuerKey.emplace(&c, c.verify(*certIssuerCert) == 1).first;
      return it->second;
    };
    // Whether `c` is chosen over `b`: it is newer, or as new and signed by the
    // key that signed the certificate while `b` is not (after a key roll-over
    // the order of the lists does not choose between the keys' CRLs).
    auto replaces = [&](const SignedCertRevList& b, const SignedCertRevList& c) {
      if (!withinValidity(c))
        return false;
      if (b.tbsCertList.thisUpdate < c.tbsCertList.thisUpdate)
        return true;
      return b.tbsCertList.thisUpdate == c.tbsCertList.thisUpdate && !signedByIssuerKey(b) && signedByIssuerKey(c);
    };
    auto best = [&](const std::list<SignedCertRevList*>& list) {
      SignedCertRevList* b = nullptr;
      for (SignedCertRevList* c : list) {
        if (!qualifies(*c))
          continue;
        if (b == nullptr || replaces(*b, *c))
          b = c;
      }
      return b;
    };
    // Indirect CRLs of the issuers the certificate's points name.
    for (const DistinguishedName& other : points.otherCrlIssuers())
      addStored(0, other, [](const SignedCertRevList& c) { return !isDeltaCrl(c); });
    SignedCertRevList* ver = best(verifiedCrls);
    SignedCertRevList* nonVer = best(nonVerifiedCrls);
    if (ver == nullptr || nonVer == nullptr) {
      crl = ver != nullptr ? ver : nonVer;
      crlFromNonVerified = nonVer != nullptr && ver == nullptr;
    } else if (replaces(*ver, *nonVer)) {
      crl = nonVer;
      crlFromNonVerified = true;
    } else {
      crl = ver;
    }

    if (!embeddedOnly) {
      CRLdb db(ctx);
      SignedCertRevList* found = nullptr;
      X509time newer;
      if (crl != nullptr)
        newer = crl->tbsCertList.thisUpdate;
      X509time notAfter(tbs.validity.notAfter);
      const int r = db.find(&found, tbs.issuer, cert.isCaCrt(), crl != nullptr ? &newer : nullptr, &notAfter);
      std::unique_ptr<SignedCertRevList> dbCrl(found);
      if (r != 0 && r != 2)
        return r;
      if (dbCrl && !points.answers(*dbCrl)) {
        const int s = newestStoredFor(ctx, cert, crl != nullptr ? &newer : nullptr, notAfter, dbCrl);
        if (s != 0 && s != 2)
          return s;
      }
      if (dbCrl && revRefs != nullptr && !checkIfInReferences(dbCrl.get(), revRefs))
        dbCrl.reset();
      if (dbCrl && dbCrl->tbsCertList.thisUpdate > now) {
        ctx->report << errorTag()
                    << "Lista CRL odczytana z bazy danych nie może być użyta ponieważ czas jej utworzenia jest "
                       "późniejszy niż czas aktualny, należy sprawdzić aktualny czas i datę ustawione w komputerze.";
        ctx->report << InfoFile::Tag("Ostatnia aktualizacja (UTC)") << dbCrl->tbsCertList.thisUpdate;
        ctx->report << InfoFile::Tag("Czas aktualny (UTC)") << now;
        dbCrl.reset();
      }
      if (dbCrl && (crl == nullptr || crl->tbsCertList.thisUpdate < dbCrl->tbsCertList.thisUpdate) &&
          withinValidity(*dbCrl)) {
        SignedCertRevList* member = isInNonVer(dbCrl.get());
        if (member != nullptr) {
          crl = member;
        } else if (insertNonVer(dbCrl.get()) == 1) {
          crl = dbCrl.release();
        } else {
          // A listed CRL with the same signature value: that member stands for it.
          for (SignedCertRevList* c : nonVerifiedCrls)
            if (c->signatureValue == dbCrl->signatureValue)
              crl = c;
        }
        crlFromNonVerified = true;
      }
    }
  }

  // Only CRLs for some reasons of the issuer, stored: the database's own
  // choice passes them over.
  if (crl == nullptr && (givenCrl == nullptr || isDeltaCrl(*givenCrl)) && !embeddedOnly) {
    addStored(1, tbs.issuer, [&](const SignedCertRevList& c) {
      return !isDeltaCrl(c) && (points.reasonsOf(c) & kAllCrlReasons) != kAllCrlReasons;
    });
    for (SignedCertRevList* c : nonVerifiedCrls)
      if (!isDeltaCrl(*c) && usable(*c) && withinValidity(*c) &&
          (crl == nullptr || crl->tbsCertList.thisUpdate < c->tbsCertList.thisUpdate))
        crl = c;
    crlFromNonVerified = crl != nullptr;
  }

  // ---- the CRLs of the other reasons and the delta CRLs
  // Each part is a complete CRL and the delta CRL applied to it (or null);
  // the first part is `crl`.
  struct Part {
    SignedCertRevList* complete;
    SignedCertRevList* delta;
  };
  std::vector<Part> parts;
  if (crl != nullptr) {
    const std::list<SignedCertRevList*>* const lists[] = {&verifiedCrls, &nonVerifiedCrls};
    auto isVerified = [&](const SignedCertRevList* c) {
      for (const SignedCertRevList* v : verifiedCrls)
        if (v == c)
          return true;
      return false;
    };
    auto noteUnverified = [&](SignedCertRevList* c) {
      if (moreUnverifiedCrlsUsed != nullptr && !isVerified(c))
        moreUnverifiedCrlsUsed->push_back(c);
    };
    unsigned covered = points.reasonsOf(*crl);
    parts.push_back({crl, nullptr});
    if ((covered & kAllCrlReasons) != kAllCrlReasons)
      addStored(1, crl->tbsCertList.issuer, [&](const SignedCertRevList& c) {
        return !isDeltaCrl(c) && (points.reasonsOf(c) & ~covered & kAllCrlReasons) != 0;
      });
    // The newest CRL for reasons not covered yet, until every reason is.
    while ((covered & kAllCrlReasons) != kAllCrlReasons) {
      SignedCertRevList* next = nullptr;
      for (const std::list<SignedCertRevList*>* list : lists)
        for (SignedCertRevList* c : *list) {
          if (isDeltaCrl(*c) || !usable(*c) || !withinValidity(*c) ||
              (points.reasonsOf(*c) & ~covered & kAllCrlReasons) == 0)
            continue;
          if (next == nullptr || next->tbsCertList.thisUpdate < c->tbsCertList.thisUpdate)
            next = c;
        }
      if (next == nullptr)
        break;
      covered |= points.reasonsOf(*next);
      parts.push_back({next, nullptr});
      noteUnverified(next);
    }
    if ((covered & kAllCrlReasons) != kAllCrlReasons) {
      reportWarning("Dostępne listy CRL nie obejmują wszystkich powodów unieważnienia certyfikatu.");
      parts.clear();
      crl = nullptr;
      crlFromNonVerified = false;
    }
    for (Part& part : parts) {
      // Stored delta CRLs are looked for where the certificate or the
      // complete CRL points to delta CRLs.
      if (tbs.extensions.inner.findExtension(kOidFreshestCrl) != nullptr ||
          part.complete->tbsCertList.crlExtensions.inner.findExtension(kOidFreshestCrl) != nullptr)
        addStored(2, part.complete->tbsCertList.issuer, [](const SignedCertRevList& c) { return isDeltaCrl(c); });
      for (const std::list<SignedCertRevList*>* list : lists)
        for (SignedCertRevList* c : *list) {
          if (!isDeltaCrl(*c) || !usable(*c) || !withinValidity(*c) || !buildsOn(*c, *part.complete) ||
              c->tbsCertList.thisUpdate < part.complete->tbsCertList.thisUpdate)
            continue;
          if (part.delta == nullptr || part.delta->tbsCertList.thisUpdate < c->tbsCertList.thisUpdate)
            part.delta = c;
        }
      if (part.delta != nullptr)
        noteUnverified(part.delta);
    }
  }

  // ---- OCSP
  SingleResponse* single = nullptr;
  if (ocspResponse != nullptr) {
    ASNsequenceList<SingleResponse>& list = ocspResponse->tbsResponseData.responses;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr && single == nullptr;) {
      SingleResponse* s = ASNsequenceList<SingleResponse>::GetNext(p);
      if (checkIfMatchesCertificate(cert, certIssuerCert, *s))
        single = s;
    }
    if (single == nullptr) {
      reportWarning("Odpowiedź OCSP nie odpowiada certyfikatowi!");
    } else if (single->certStatus.getChosenIndex() != 0 && single->certStatus.getChosenIndex() != 1) {
      reportWarning("Odpowiedź OCSP zawiera nieznany status certyfikatu.");
      single = nullptr;
    } else if (crl != nullptr && crl->tbsCertList.thisUpdate > utcTimeOf(single->thisUpdate)) {
      single = nullptr;
    } else {
      crl = nullptr;
      parts.clear();
      if (moreUnverifiedCrlsUsed != nullptr)
        moreUnverifiedCrlsUsed->clear();
    }
  }

  if (crl == nullptr && single == nullptr) {
    item.revocationCheck = REV_NO_EVIDENCE;
    item.fetchNewerCrl = true;
    return 0;
  }

  // ---- freshness
  X509time T, N;
  bool hasN = false;
  if (crl != nullptr) {
    // The evidence is as old as its oldest part and ends with the first part
    // that ends; a part with a delta CRL has the delta's times.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const TBSCertRevList& times = (parts[i].delta != nullptr ? parts[i].delta : parts[i].complete)->tbsCertList;
      if (i == 0 || times.thisUpdate < T)
        T = times.thisUpdate;
      if (times.nextUpdatePresent != 0 && (!hasN || times.nextUpdate < N))
        N = times.nextUpdate;
      hasN = hasN || times.nextUpdatePresent != 0;
      ctx->report << usedCrl << *parts[i].complete;
      if (parts[i].delta != nullptr)
        ctx->report << usedCrl << *parts[i].delta;
    }
  } else {
    T = utcTimeOf(single->thisUpdate);
    hasN = single->nextUpdatePresent;
    if (hasN)
      N = utcTimeOf(single->nextUpdate.inner);
  }
  item.evidenceTime = T;
  item.revocationCheck = REV_OK;
  const bool isCa = cert.isCaCrt();
  const bool caExempt = isCa && ctx->cfgManager.getIntOpt(kOptNewArlNeeded) == 0;
  // Evidence past its nextUpdate at the verification time is expired, with or
  // without a timemark; being older than the signing time as well does not
  // hide that (the combined verdict).
  const bool expired = hasN && N < checkTime;
  if (timemark == nullptr) {
    if (expired) {
      item.revocationCheck = REV_EVIDENCE_EXPIRED;
      item.fetchNewerCrl = true;
    }
    if (requireLaterEvidence && !caExempt && (isCa || crl != nullptr || T < now)) {
      item.revocationCheck = expired ? REV_EVIDENCE_TOO_OLD_AND_EXPIRED : REV_EVIDENCE_TOO_OLD;
      item.fetchNewerCrl = expired;
    }
  } else if (T > checkTime) {
    if (expired) {
      item.revocationCheck = REV_EVIDENCE_EXPIRED;
      item.fetchNewerCrl = true;
    }
  } else {
    if (caExempt) {
      if (!hasN) {
        item.revocationCheck = REV_EVIDENCE_EXPIRED;
        item.fetchNewerCrl = false;
      } else if (N < checkTime) {
        item.revocationCheck = REV_EVIDENCE_EXPIRED;
        item.fetchNewerCrl = true;
      }
    } else {
      item.revocationCheck = expired ? REV_EVIDENCE_TOO_OLD_AND_EXPIRED : REV_EVIDENCE_TOO_OLD;
      item.fetchNewerCrl = true;
    }
  }

  // ---- the evidence and its entry
  bool hasReason = false;
  std::uint32_t reason = 0;
  bool examined = false;
  bool acceptable = true;
  const Extension* holdCode = nullptr;
  CRLentry entry;
  if (crl != nullptr) {
    ctx->crtCache.addActualCRL(*crl);
    if (chosenEvidence != nullptr) {
      chosenEvidence->crl = std::make_shared<SignedCertRevList>();
      *chosenEvidence->crl = *crl;
      for (const Part& part : parts)
        for (const SignedCertRevList* c : {part.complete, part.delta})
          if (c != nullptr && c != crl) {
            chosenEvidence->moreCrls.push_back(std::make_shared<SignedCertRevList>());
            *chosenEvidence->moreCrls.back() = *c;
          }
    }
    item.evidenceKind = 1;
    if (crlFromNonVerified && unverifiedCrlUsed != nullptr)
      *unverifiedCrlUsed = crl;
    // Each part lists the certificate through its delta CRL when the delta
    // names it (removeFromCRL takes it off), else through its complete CRL. A
    // revocation wins over a hold.
    bool listedAnywhere = false;
    for (const Part& part : parts) {
      CRLentry fromComplete, fromDelta;
      const int inComplete = findEntry(*part.complete, cert, fromComplete);
      const int inDelta = part.delta != nullptr ? findEntry(*part.delta, cert, fromDelta) : 0;
      if (inComplete < 0 || inDelta < 0) {
        reportError("Lista CRL zawiera niepoprawny wpis, więc nie można ustalić statusu certyfikatu.");
        item.revocationCheck = REV_CRL_FAILED;
        return 0;
      }
      const CRLentry* e = inDelta > 0 ? &fromDelta : inComplete > 0 ? &fromComplete : nullptr;
      if (e == nullptr || entryReason(*e) == CRLR_REMOVE_FROM_CRL)
        continue;
      if (listedAnywhere && entryReason(*e) == CRLR_CERTIFICATE_HOLD)
        continue;
      const bool replacesHold = listedAnywhere && entryReason(entry) == CRLR_CERTIFICATE_HOLD;
      if (!listedAnywhere || replacesHold)
        entry = *e;
      listedAnywhere = true;
    }
    if (!listedAnywhere)
      return 0;
    item.revocationDate = entry.revocationDate;
    const Extension* rc = entry.crlEntryExtensions.findExtension(kOidReasonCode);
    if (rc != nullptr) {
      ASNenum value;
      if (value.readFromOctStr(&rc->extnValue, 0) > 0 && value.significantBytes() <= 4) {
        hasReason = true;
        reason = static_cast<std::uint32_t>(static_cast<unsigned long long>(value));
      }
    }
    examined = true;
    acceptable = hasValidCRLentryExtensions(entry.crlEntryExtensions);
    holdCode = entry.crlEntryExtensions.findExtension(kOidHoldInstruction);
  } else {
    if (chosenEvidence != nullptr) {
      chosenEvidence->ocspResponse = std::make_shared<BasicOCSPResponse>(*ocspResponse);
      chosenEvidence->singleResponse = single;
    }
    item.evidenceKind = 2;
    const int status = single->certStatus.getChosenIndex();
    if (status == 0)
      return 0;
    if (status != 1)
      throw ZirizException("Assertion 0 failed in crtstatus");
    const RevokedInfo& info = single->certStatus.revoked;
    item.revocationDate = utcTimeOf(info.revocationTime);
    if (info.revocationReasonPresent && info.revocationReason.inner.significantBytes() <= 4) {
      hasReason = true;
      reason = static_cast<std::uint32_t>(static_cast<unsigned long long>(info.revocationReason.inner));
    }
    if (single->singleExtensionsPresent) {
      examined = true;
      acceptable = hasValidCRLentryExtensions(single->singleExtensions.inner);
      holdCode = Extension::findExtension(single->singleExtensions.inner, kOidHoldInstruction);
    }
  }

  // ---- verdict
  if (item.revocationDate > checkTime) {
    ctx->report << "Certyfikat znajduje się na CRL/OCSP, ale data unieważnienia jest późniejsza od daty złożenia "
                   "podpisu";
    ctx->report << InfoFile::Tag("Data unieważnienia (UTC)") << item.revocationDate;
    ctx->report << InfoFile::Tag("Data złożenia podpisu (UTC)") << checkTime;
    return 0;
  }
  if (hasReason)
    item.revocationReason = reason;
  item.certStatus = CRT_STATUS_REVOKED;
  if (hasReason && reason == CRLR_CERTIFICATE_HOLD) {
    bool holdRevokes = false;
    if (examined && holdCode != nullptr) {
      ASNobjectId code;
      if (code.readFromOctStr(&holdCode->extnValue, 0) > 0 && !(code == kOidHoldNone))
        holdRevokes = true;
    }
    if (!holdRevokes) {
      if (acceptable) {
        item.certStatus = CRT_STATUS_SUSPENDED;
        return 0;
      }
      reportWarning("Zawieszenie certyfikatu zawiera nieobsługiwane rozszerzenie krytyczne, więc traktowane jest "
                    "jako unieważnienie.");
    }
  }
  item.fetchNewerCrl = false;
  return 0;
}
