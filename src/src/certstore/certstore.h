#pragma once
// In-memory certificate stores searched by path building and certificate
// lookup besides the database: the store interface with its acceptance
// filters, a store that is itself a SET OF certificates (the context's net
// store), and a store of certificates shared with their owners (those carried
// in a signature under verification). Finds hand out copies. Results are
// CommonError codes: 0 found, 14 nothing found (or rejected), 1 out of memory.
// A store belongs to one context or one verification and is not locked.
#include <list>
#include <memory>
#include <vector>

#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "commonerror.h"
#include "dname.h"
#include "signcert.h"

class CertificateStore {
public:
  virtual ~CertificateStore();

  // The list finds append a copy of every accepted certificate to `found`, in
  // store order. With `keyUsageCheck` nonzero a certificate whose KeyUsage
  // grants neither keyEncipherment nor dataEncipherment is skipped; one without
  // KeyUsage passes.

  // Certificates whose subject holds the e-mail address.
  virtual CommonError find(ASNsequenceList<SignedCertificate>& found, const char* email, int keyUsageCheck) = 0;
  // Certificates of a subject name.
  virtual CommonError find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& subject,
                           int keyUsageCheck) = 0;
  // The first certificate with this issuer name and serial number, assigned to `found`.
  virtual CommonError find(SignedCertificate& found, const DistinguishedName& issuer, const ASNinteger& serial) = 0;
  // Certificates issued by `issuer` whose public key has the 20-byte SHA-1
  // identifier `keyId` (RFC 5280 key identifier method 1).
  virtual CommonError find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& issuer,
                           const ASNoctstr& keyId, int keyUsageCheck) = 0;

  // Certificates of a subject name as handles, appended to `found` in store
  // order. This one hands out handles to copies; a store that shares its
  // certificates hands out its own, which the receiver only reads.
  virtual CommonError findShared(std::vector<std::shared_ptr<SignedCertificate>>& found,
                                 const DistinguishedName& subject, int keyUsageCheck);

  // Acceptance filters: 0 accept, 14 reject, 1 out of memory.
  // The subject holds an emailAddress attribute equal to the whole of `email`,
  // the domain compared without regard to case. A KeyUsage value that is not a
  // BIT STRING raises ZirizException.
  static CommonError emailFilter(SignedCertificate* certificate, const char* email, int keyUsageCheck);
  // The subject name equals `name`.
  static CommonError usrDnFilter(SignedCertificate* certificate, const DistinguishedName& name, int keyUsageCheck);
  // The issuer name equals `name`.
  static CommonError issuerDnFilter(SignedCertificate* certificate, const DistinguishedName& name,
                                    int keyUsageCheck);
};

// A store that is its own SET OF certificates, searched in list order. The list
// owns the certificates when its owner flag is set; callers add through the
// list's own operations.
class ListCertificateStore : public CertificateStore, public ASNsetList<SignedCertificate> {
public:
  explicit ListCertificateStore(bool ownsCertificates = true);
  ~ListCertificateStore() override;

  // True when a certificate equal to `certificate` is in the list.
  bool holds(const SignedCertificate& certificate);

  CommonError find(ASNsequenceList<SignedCertificate>& found, const char* email, int keyUsageCheck) override;
  CommonError find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& subject,
                   int keyUsageCheck) override;
  CommonError find(SignedCertificate& found, const DistinguishedName& issuer, const ASNinteger& serial) override;
  CommonError find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& issuer,
                   const ASNoctstr& keyId, int keyUsageCheck) override;
};

// A store of certificates whose ownership it shares.
class LCertificateStore : public CertificateStore {
public:
  LCertificateStore();
  ~LCertificateStore() override;

  // Appends the certificate unless an equal one is already held.
  void addIfNotPresent(std::shared_ptr<SignedCertificate> certificate);

  CommonError find(ASNsequenceList<SignedCertificate>& found, const char* email, int keyUsageCheck) override;
  CommonError find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& subject,
                   int keyUsageCheck) override;
  CommonError find(SignedCertificate& found, const DistinguishedName& issuer, const ASNinteger& serial) override;
  CommonError find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& issuer,
                   const ASNoctstr& keyId, int keyUsageCheck) override;
  CommonError findShared(std::vector<std::shared_ptr<SignedCertificate>>& found, const DistinguishedName& subject,
                         int keyUsageCheck) override;

  std::list<std::shared_ptr<SignedCertificate>> certificates;
};
