// Certificate and revocation values held apart from a CMS signer, checked one
// by one against the complete references read from it; the values that match
// are kept, and the SignedData must carry the certificate the
// signing-certificate attribute names.
#include <cstring>
#include <memory>

#include "ZirizException.h"
#include "algmap.h"
#include "src/api/cades/signaturepropertiespkcs7.h"

// Pairs values with references by position, not by search, so both lists must come in the same
// order. Returns 0 when everything agrees and 89 after reporting a mismatch; missing reference
// lists throw instead. Matches are appended to m_crtValues and m_revValues as the loops go, and
// nothing here clears them, so a return of 89 can leave earlier matches behind.
int SignaturePropertiesPkcs7::checkCrtCrlRefsAndValues(const ASNsequenceList<SignedCertificate>& certificates,
                                                       const RevocationValues& values)
{
  const SignatureCrtRefs* crtRefs = getCrtRefs();
  if (crtRefs == nullptr)
    throw ZirizException("Assertion crtRefs != NULL failed in src/api/cmsconsistency.cpp");
  const SignatureCrlOrOcspRefs* revRefs = getCrlOrOcspRefs();
  if (revRefs == nullptr)
    throw ZirizException("Assertion crlOrOcspRefs != NULL failed in src/api/cmsconsistency.cpp");

  // Equal counts let the loop below take one certificate per reference without testing the cursor:
  // three references against two certificates end here, before anything is kept.
  if (static_cast<std::size_t>(certificates.GetCount()) != crtRefs->refs.size()) {
    reportArchive("Liczba referencji do certyfikatów nie zgadza się z liczbą wartości certyfikatów");
    return 89;
  }
  __ListPosition* c = certificates.GetHeadPosition();
  for (const SignatureCrtRef& ref : crtRefs->refs) {
    const SignedCertificate* cert = ASNsequenceList<SignedCertificate>::GetNext(c);
    if (!ref.isReferenceOf(cert)) {
      reportArchive("Niezgodność skrótu z certyfikatu ze skrótem zapisanym na liście referencji do certyfikatów");
      return 89;
    }
    // The kept value is a copy, so it does not depend on how long the caller's list lives.
    m_crtValues.certificates.push_back(std::make_shared<SignedCertificate>(*cert));
  }

  const char kCountMismatch[] =
      "Liczba referencji do informacji o unieważnieniach nie zgadza się z liczbą wartości unieważnień";
  const int crlCount = values.crlValsPresent ? values.crlVals.inner.GetCount() : 0;
  const int ocspCount = values.ocspValsPresent ? values.ocspVals.inner.GetCount() : 0;
  // Only the total is compared here; the split between CRLs and OCSP responses shows up in the
  // loop.
  if (static_cast<std::size_t>(crlCount + ocspCount) != revRefs->count()) {
    reportArchive(kCountMismatch);
    return 89;
  }
  // The CRLs and the OCSP responses are taken in order, each by its own cursor.
  __ListPosition* nextCrl = crlCount > 0 ? values.crlVals.inner.GetHeadPosition() : nullptr;
  __ListPosition* nextOcsp = ocspCount > 0 ? values.ocspVals.inner.GetHeadPosition() : nullptr;
  for (const SignatureCrlOrOcspRefs::Entry& e : revRefs->entries) {
    if (e.crl) {
      // One CRL and two OCSP responses against two CRL references and one OCSP reference pass the
      // total, 3 = 3, but the second CRL reference finds its cursor already null.
      if (nextCrl == nullptr) {
        reportArchive(kCountMismatch);
        return 89;
      }
      const SignedCertRevList* crl = ASNsequenceList<SignedCertRevList>::GetNext(nextCrl);
      if (!e.crl->isReferenceOf(crl)) {
        reportArchive("Niezgodność skrótu z listy CRL ze skrótem zapisanym na liście referencji do list CRL");
        return 89;
      }
      auto copy = std::make_shared<SignedCertRevList>();
      *copy = *crl;
      // Values of both kinds go into one list, in the order of the references.
      m_revValues.values.push_back(std::make_shared<CrlOrOcspValue>(copy));
    } else if (e.ocsp) {
      if (nextOcsp == nullptr) {
        reportArchive(kCountMismatch);
        return 89;
      }
      const BasicOCSPResponse* ocsp = ASNsequenceList<BasicOCSPResponse>::GetNext(nextOcsp);
      if (!e.ocsp->isReferenceOf(ocsp)) {
        reportArchive("Niezgodność odpowiedzi OCSP z referencją do OCSP");
        return 89;
      }
      auto copy = std::make_shared<BasicOCSPResponse>();
      *copy = *ocsp;
      m_revValues.values.push_back(std::make_shared<CrlOrOcspValue>(copy));
    }
  }

  // From here on the certificates inside the SignedData are searched, not those passed in.
  const ASNsetList<SignedCertificate>* carried = getCertificates();
  if (carried == nullptr) {
    reportArchive("Brak certyfikatu użytkownika do weryfikacji podpisu");
    return 89;
  }
  SignedAttributes* attributes = getSignedAttributes();
  if (attributes == nullptr)
    throw ZirizException("Assertion signedAttributes != NULL failed in src/api/cmsconsistency.cpp");
  const std::string hash = attributes->getSgnCertHash();
  // With no certificate hash in the signed attributes there is nothing to look up, and the check
  // succeeds.
  if (hash.empty())
    return 0;
  const LvHashAlgo algo = static_cast<LvHashAlgo>(attributes->getSgnCertHashAlgo());
  int n = 0;
  // The limit of 64 matches the buffer below, and the equal sizes keep memcmp within one digest. A
  // 20-byte hash declared as SHA-256, whose digest has 32 bytes, skips the search and ends in 89.
  if (digestToOidAndLen(algo, nullptr, &n) != nullptr && n > 0 && n <= 64 && hash.size() == static_cast<std::size_t>(n)) {
    for (__ListPosition* p = carried->GetHeadPosition(); p != nullptr;) {
      unsigned char d[64];
      ASNsetList<SignedCertificate>::GetNext(p)->computeDigest(algo, d, sizeof d);
      if (std::memcmp(d, hash.data(), hash.size()) == 0)
        return 0;
    }
  }
  reportArchive("Brak certyfikatu użytkownika do weryfikacji podpisu");
  return 89;
}
