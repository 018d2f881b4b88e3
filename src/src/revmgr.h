// The revocation manager of a context, as far as the certificate search uses it:
// the status check of one certificate. This build answers each check from a
// script that the caller sets per certificate (keyed by its DER encoding), so
// that the search can be exercised without CRLs or responders.
#ifndef SRC_REVMGR_H
#define SRC_REVMGR_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "certitem.h"

class X509time;
struct MRVctx;

class RevocationManager {
public:
  // What a check of one certificate gives: the call's result (0 when a status
  // was determined) and the status it stores (1 valid, 2 revoked, 3 expired,
  // 4 not yet valid, 5 on hold, 0 undetermined).
  struct Outcome {
    int result = 0;
    std::uint32_t status = 0;
  };

  // Sets the outcome for the certificate with this encoding, and the outcome of
  // every certificate without one of its own.
  void script(const std::vector<char>& encoding, Outcome outcome);
  void scriptDefault(Outcome outcome);
  // Runs `hook` at the start of every check, outside the manager's lock (for a
  // check that takes its time); an empty function runs nothing.
  void setHook(std::function<void()> hook);
  // Forgets every scripted outcome, the hook and the check count.
  void reset();
  // Number of checks made since the last reset.
  int checks() const;

  // Determines the certificate's status at `when` (null: now) and stores it in
  // the item: 0 when a status was determined, non-zero otherwise. The other
  // arguments (an OCSP response, the issuer, a CRL list, flags) are accepted
  // and not used here.
  int getCrtStatus(CertificateItem& item, const X509time* when, const void* ocspResponse = nullptr,
                   const SignedCertificate* issuer = nullptr, const void* crls = nullptr, bool noNetwork = false);

private:
  mutable std::mutex m_lock;
  std::map<std::vector<char>, Outcome> m_script;
  Outcome m_default;
  std::function<void()> m_hook;
  int m_checks = 0;
};

#endif
