// A certification path: the certificate it was built for first, each next
// item the issuer of the previous one, the trust anchor last; with the marks a
// trusted list leaves and the outcome of the policy processing.
#ifndef SRC_CERTPATH_H
#define SRC_CERTPATH_H

#include <memory>
#include <vector>

#include "asnseql.h"
#include "src/src/validation/certitem.h"
#include "src/src/keys/keymgr.h"
#include "signcert.h"
#include "src/src/tsl/tsl.h"

// The purpose of a path.
enum PATH_TYPE : int {
  PATH_TYPE_TSA = 0,         // time-stamping authority certificate
  PATH_TYPE_OCSP = 1,        // OCSP responder certificate
  PATH_TYPE_CRL = 2,         // CRL issuer certificate
  PATH_TYPE_CERTIFICATE = 3  // every other end-entity certificate
};

// How a CRL-pointer extension is present in a certificate.
enum EXTENSION_PRESENCE : int { EXT_ABSENT = 0, EXT_NONCRITICAL = 1, EXT_CRITICAL = 2 };

// A trusted certificate with the place it comes from: the key manager's record.
using SignedCertificateWithDesc = KeyManager::SignedCertificateWithDesc;
using KMLocation = KeyManager::KMLocation;

class CertificatePath {
public:
  CertificatePath() = default;
  CertificatePath(const CertificatePath&) = delete;
  CertificatePath& operator=(const CertificatePath&) = delete;

  int GetCount() const { return static_cast<int>(items.size()); }
  bool empty() const { return items.empty(); }
  CertificateItem* at(int i) const { return items[static_cast<std::size_t>(i)].get(); }
  CertificateItem* first() const { return items.empty() ? nullptr : items.front().get(); }
  CertificateItem* last() const { return items.empty() ? nullptr : items.back().get(); }
  // Takes ownership of the item and appends it.
  CertificateItem* add(CertificateItem* item)
  {
    items.emplace_back(item);
    return item;
  }
  // Forgets every item and mark.
  void clear();

  // Records the trusted-list service that accepted the first certificate.
  void setTslInfo(const TSL::TSPService* service);
  // Flags of the first certificate: 1 qualified, 2 key on a qualified device,
  // 4 electronic seal, 8 electronic signature; 0 without trusted-list marks.
  long getSignatureTypeForFirstCertificate() const;
  // Copies every certificate but the anchor into `out` unless an equal one is
  // held there; the number added.
  int copyToIfNotExisting(ASNsequenceList<SignedCertificate>& out) const;
  // A deep copy of every item and mark into the empty `to`.
  void copyTo(CertificatePath& to) const;

  std::vector<std::unique_ptr<CertificateItem>> items;
  bool hasTslInfo = false;
  std::vector<bool> qualifiers;
  bool qualifiedService = false;
  // 0 nothing recorded, 1 policy failure, 2 structural failure.
  int policyStatus = 0;
};

#endif
