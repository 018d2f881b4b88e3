#pragma once
// The CRL database of a context: stores CRLs, replaces a stored CRL by a newer
// one of the same series, and finds the CRL that covers a certificate. It
// chooses CRLs from the index record alone and reads a CRL file only for a CRL
// it hands out; the store behind the database manager keeps only bytes. CRLs
// handed out keep their revoked entries unparsed (see TBSCertRevList).
#include "asnseql.h"
#include "commonerror.h"
#include "crl.h"
#include "dname.h"
#include "x509ext.h"
#include "x509time.h"

class CrlIndex;
class GenericFile;
class SignedCertificate;
struct MRVctx;

// Scope of a CRL from its IssuingDistributionPoint: 0 every certificate, 1 CA
// certificates only, 2 end-entity certificates only, 3 attribute certificates
// only. An extension that does not decode, or that sets both onlyContainsCACerts
// and onlyContainsUserCerts, throws MrvApiException 88.
int getCrlScope(const Extensions& extensions);

// Whether the CRL may answer for a certificate of that issuer and kind: the
// issuer names are equal and the scope does not exclude that kind.
bool isInScope(const DistinguishedName& issuer, bool isCa, const SignedCertRevList& crl);
bool isInScope(const SignedCertificate& certificate, const SignedCertRevList& crl);

class CRLdb {
public:
  // The context must outlive the database.
  explicit CRLdb(MRVctx* context) : m_context(context) {}

  // Stores the CRL unless a stored CRL of its series is as new or newer: 0 done
  // (or nothing to do), 2 database error, 6 older than the stored one. A
  // malformed IssuingDistributionPoint throws MrvApiException 88 before anything
  // is stored.
  CommonError insert(SignedCertRevList& crl);
  // Reads one CRL (DER, or Base64 text when the core's read hook is set) and
  // stores it: also 1 out of memory, 4 not a CRL.
  CommonError insert(GenericFile* file);

  // The newest complete CRL of the issuer for that kind of certificate, issued
  // no later than `notAfter` (when given) and only when newer than `newerThan`
  // (when given). On 0 `*out` holds a new CRL owned by the caller, or is left
  // untouched when there is none; 2 database error.
  CommonError find(SignedCertRevList** out, const DistinguishedName& issuer, bool isCa, X509time* newerThan,
                   X509time* notAfter);
  // Appends the stored CRLs of the issuer, in index order: 0, or 2 after the
  // CRLs appended before the one that could not be read.
  CommonError findCrlsByIssuer(const DistinguishedName& issuer, ASNsequenceList<SignedCertRevList>& list);
  // Appends every stored CRL, in index order: 0, or 2 as above.
  CommonError getAllCRLs(ASNsequenceList<SignedCertRevList>& list);

private:
  static CommonError saveToDb(MRVctx* context, SignedCertRevList& crl, CrlIndex& index, int replaced);

  MRVctx* m_context;
};
