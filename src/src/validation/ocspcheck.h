// Small helpers shared by the revocation manager's sources: report entries,
// time conversions and the object identifiers the CRL and OCSP checks use.
#ifndef SRC_OCSPCHECK_H
#define SRC_OCSPCHECK_H

#include <string>

#include "asngent.h"
#include "asnseql.h"
#include "signcert.h"
#include "src/src/report/infofile.h"
#include "x509time.h"

class CertificateStore;
struct MRVctx;

namespace revmgr {

constexpr const char* kOidAki = "2.5.29.35";
constexpr const char* kOidCrlNumber = "2.5.29.20";
constexpr const char* kOidDeltaIndicator = "2.5.29.27";
constexpr const char* kOidIdp = "2.5.29.28";
constexpr const char* kOidReasonCode = "2.5.29.21";
constexpr const char* kOidHoldInstruction = "2.5.29.23";
constexpr const char* kOidInvalidityDate = "2.5.29.24";
constexpr const char* kOidCertificateIssuer = "2.5.29.29";
constexpr const char* kOidFreshestCrl = "2.5.29.46";
constexpr const char* kOidKeyUsage = "2.5.29.15";
constexpr const char* kOidExtKeyUsage = "2.5.29.37";
constexpr const char* kOidAia = "1.3.6.1.5.5.7.1.1";
constexpr const char* kOidAdOcsp = "1.3.6.1.5.5.7.48.1";
constexpr const char* kOidOcspBasic = "1.3.6.1.5.5.7.48.1.1";
constexpr const char* kOidOcspNoCheck = "1.3.6.1.5.5.7.48.1.5";
constexpr const char* kOidKpOcspSigning = "1.3.6.1.5.5.7.3.9";
constexpr const char* kOidHoldNone = "1.2.840.10040.2.1";

// Integer options of the configuration.
constexpr int kOptNewArlNeeded = 27;
constexpr int kOptUseOcsp = 38;
constexpr int kOptUseSystemCerts = 54;

inline InfoFile::Tag classTag(const char* caption, int msgClass)
{
  InfoFile::Tag t(caption);
  t.msgClass = msgClass;
  return t;
}
inline InfoFile::Tag errorTag() { return classTag("E", 2); }
inline InfoFile::Tag warningTag() { return classTag("W", 3); }
inline InfoFile::Tag infoTag() { return classTag("I", 1); }

// Seconds since 1970 (negative before it) of the instant of a time,
// X509time::TIME_ERROR when the calendar cannot carry it.
long long utcSecondsOf(const X509time& t);
// The time as a UTCTime X509time in whole seconds; null gives the present.
X509time utcTimeOf(const ASNgenTime* t);
X509time utcTimeOf(const ASNgenTime& t);
// The dotted text of an object identifier.
std::string dotted(const ASNobjectId& oid);
// Offers the certificate to the context's net store.
void addCertToNetStore(MRVctx* ctx, SignedCertificate& cert);
// The keyUsage extension is absent or asserts the bit (0 digitalSignature ... 6 cRLSign).
bool keyUsageAllows(const SignedCertificate& cert, int bit);
// The extKeyUsage extension is present, decodes and lists the purpose.
bool hasExtKeyUsage(const SignedCertificate& cert, const char* purpose);

}  // namespace revmgr

#endif
