// The certificates, CRLs and OCSP responses a verification relied on, kept for
// the long-term forms of a signature: the main items of the verification and
// the additional items that nested verifications (CRL issuers, OCSP
// responders) move in, without duplicates.
#ifndef SRC_LTVITEMS_H
#define SRC_LTVITEMS_H

#include <memory>

#include "asnsetl.h"
#include "crl.h"
#include "signcert.h"
#include "src/api/cades/sigvalues.h"

class BasicOCSPResponse;
class ItemsToArchive;

class AdditionalItemsToArchive : public SignatureCrtValues {
public:
  // Appends unless an equal certificate is held; true when appended.
  bool addPtrIfNotPresent(std::shared_ptr<SignedCertificate> cert);
  // The value must hold a CRL; appends unless an equal CRL is held.
  bool addPtrIfNotPresent(std::shared_ptr<CrlOrOcspValue> value);
  // Takes every certificate and CRL of `source` (emptying its lists); OCSP
  // responses are dropped.
  void moveFrom(ItemsToArchive& source);
  // Deep copies of the items `target` does not hold, added in order; their number.
  int copyToIfNotExisting(ASNsetList<SignedCertRevList>& target) const;
  int copyToIfNotExisting(ASNsetList<SignedCertificate>& target) const;

  // CRL values only.
  std::list<std::shared_ptr<CrlOrOcspValue>> crls;
};

class ItemsToArchive {
public:
  ItemsToArchive() = default;
  ItemsToArchive(const ItemsToArchive&) = delete;
  ItemsToArchive& operator=(const ItemsToArchive&) = delete;

  void add(std::shared_ptr<SignedCertificate> cert);
  void add(std::shared_ptr<SignedCertRevList> crl);
  void add(std::shared_ptr<BasicOCSPResponse> response);
  // Removes from the additional items what the main items already hold.
  void eliminateDuplicates();

  // Set by the signature verifier when the signature's path was valid.
  std::unique_ptr<SignedCertificate> signerCertificate;
  SignatureCrtValues certificates;
  SignatureRevValues revocationValues;
  AdditionalItemsToArchive additional;
};

#endif
