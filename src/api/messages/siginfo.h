#pragma once
// SigInfo: the verification result of one signature: status and reason, the
// signer's certification path, the signature time stamps as the verifier
// checked them, the reference time and the form. It owns the analysed
// signature (its SignatureProperties) and shares ownership of whatever that
// analysis refers to (the decoded message, the reader that held it), so that
// no accessor reaches released data whatever the caller released first.
//
// Construction and destruction are inline, so that code below the interface
// library may hold a SigInfo on its own; the accessors live in siginfo.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvobject_int.h"
#include "src/api/cades/signatureproperties.h"
#include "src/src/validation/certpath.h"
#include "src/src/net/timestamptoken.h"
#include "x509time.h"

class MsgInfoXml;
class DistinguishedName;
class SignedCertificate;

// What the qualified-certificate statements of a signer's certificate say:
// the national signature-type role and the ETSI transaction limit.
struct QcStatementValues {
  std::int64_t senderRole = 0;
  std::uint64_t limitAmount = 0;
  std::uint64_t limitExponent = 0;
  // An amount or exponent longer than 8 bytes: the limit cannot be told.
  bool limitOverflow = false;
  char limitCurrency[3] = {0, 0, 0};
  std::int64_t limitCurrencyCode = 0;
};

// Reads the value of one qcStatements extension (the DER SEQUENCE OF
// QCStatement) into `values`, on top of what earlier extensions left there.
// A value that does not decode as a whole changes nothing and answers false;
// a statement whose information does not decode is skipped.
bool readQcStatements(const unsigned char* der, std::size_t length, QcStatementValues& values);

class SigInfo : public MRVObject {
public:
  SigInfo() = default;
  SigInfo(const SigInfo&) = delete;
  SigInfo& operator=(const SigInfo&) = delete;
  // The properties go first: they may refer to what `keepAlive` holds. The
  // time-stamp tokens are shared and released with the last holder.
  ~SigInfo() override
  {
    delete properties;
    properties = nullptr;
  }

  // Severity order of the reasons that leave the revocation status unsettled:
  // 1 when `a` weighs more than `b`, -1 when less, 0 when equal or when either
  // has no weight.
  static int reasonCmp(long a, long b);

  // The signer certificate's serial number as the content octets of its
  // INTEGER. 14 without a path; with a null `buffer` the length alone, 0; 34
  // with the length needed when `*length` is too small; else copied, 0.
  int getSenderCertificateSerial(char* buffer, long* length) const;
  // Views of the first path item's names and certificate: 0, or 14 and null
  // without a path.
  int getSenderDN(DistinguishedName** dn) const;
  int getSenderCertificateIssuerDN(DistinguishedName** dn) const;
  int getSenderCertificate(SignedCertificate** cert) const;
  // A time stamp of the signature carries the mark of the one the verifier
  // took for the signing time.
  bool hasValidSignatureTimestamp() const;
  long getArchiveTimeStampsCount() const;
  // Empty outside the list of the properties.
  std::shared_ptr<TimeStampToken> getArchiveTimeStampToken(int index) const;
  // The generation time of the marked token (its position in `*index`), else
  // the reference time (index -1). `index` may be null.
  void getSignatureTime(long* year, long* month, long* day, long* hour, long* minute, long* second,
                        long* index) const;
  // Display name of the properties' hash algorithm; "nieznana" when unknown.
  std::string mrvGetSigHashAlgoName() const;
  // Recomputes the QC cache from the signer's certificate.
  void analyzeQCSt();
  long getSenderRole();
  // 136 when an amount or exponent is longer than 8 bytes; else the limit,
  // exactly three currency characters (no terminator) and the numeric code, 0.
  int getSenderTransactionLimits(long* amount, long* exponent, char* currency, long* numericCurrency);

  CertificatePath path;
  // The XML document's result that holds this signature; not owned.
  MsgInfoXml* xmlOwner = nullptr;
  // The analysed signature; owned.
  SignatureProperties* properties = nullptr;
  // 0 not verified, 1 not possible, 2 negative, 3 incomplete, 4 positive.
  long long status = 0;
  long long reason = 0;
  // Bit 0x1 qualified certificate, 0x2 qualified signature-creation device,
  // 0x4 and 0x8 the further classification of the trusted lists.
  long long signatureType = 0;
  // Cache of analyzeQCSt; nothing else writes it.
  std::int64_t senderRole = 0;
  std::uint64_t limitAmount = 0;
  std::uint64_t limitExponent = 0;
  bool limitOverflow = false;
  char limitCurrency[3] = {0, 0, 0};
  std::int64_t limitCurrencyCode = 0;
  std::vector<std::shared_ptr<TimeStampToken>> signatureTimeStamps;
  X509time referenceTime{TAG_UTCT_TIME};
  SignatureForm form = 0;
  // What the properties refer to and do not own (the message they were read
  // from, its reader, its context): held until the properties are gone.
  std::vector<std::shared_ptr<const void>> keepAlive;
};
