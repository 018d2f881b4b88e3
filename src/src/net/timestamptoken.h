#pragma once
// TimeStampToken: one RFC 3161 time-stamp token found in a signature, with its
// decoded token information and the outcome of its verification. Shared between
// the lists of a signature and its result by shared pointers. Header-only, so
// that the signature analysis, the verifier and the interface use one record.
#include <list>
#include <memory>
#include <string>

#include "LvHash.h"
#include "continfo/continfo.h"
#include "dname.h"
#include "signcert.h"
#include "signeddata.h"
#include "tsp.h"

class TimeStampToken {
public:
  TimeStampToken() = default;
  TimeStampToken(const TimeStampToken&) = delete;
  TimeStampToken& operator=(const TimeStampToken&) = delete;
  virtual ~TimeStampToken() = default;

  // The same object, or the same imprint algorithm, imprint, serial number and
  // generation time.
  static bool compareTimeStampTokens(const TimeStampToken* a, const TimeStampToken* b)
  {
    if (a == b)
      return true;
    if (a == nullptr || b == nullptr)
      return false;
    const TimeStampTokenInfo& x = a->tstInfo;
    const TimeStampTokenInfo& y = b->tstInfo;
    return x.messageImprint.hashAlgorithm.algorithm == y.messageImprint.hashAlgorithm.algorithm &&
           x.messageImprint.hashedMessage == y.messageImprint.hashedMessage && x.serialNumber == y.serialNumber &&
           x.genTime == y.genTime;
  }

  void getTime(long* year, long* month, long* day, long* hour, long* minute, long* second) const
  {
    const ASNgenTime& t = tstInfo.genTime;
    *year = t.year;
    *month = t.month;
    *day = t.day;
    *hour = t.hour;
    *minute = t.minute;
    *second = t.second;
  }

  void getSigningCertificate(SignedCertificate** out) const { *out = signingCertificate.get(); }
  void getDn(DistinguishedName** out) const { *out = issuerDn.get(); }
  void getSubjectDn(DistinguishedName** out) const { *out = subjectDn.get(); }
  void setSigningCertificate(const SignedCertificate* c)
  {
    signingCertificate.reset(c != nullptr ? new SignedCertificate(*c) : nullptr);
  }
  void setDn(const DistinguishedName* n) { issuerDn = copyName(n); }
  void setSubjectDn(const DistinguishedName* n) { subjectDn = copyName(n); }

  // The token itself.
  ContentInfo<SignedData> contentInfo;
  TimeStampTokenInfo tstInfo;
  // Hash algorithm of the imprint; 0 until the token is read.
  LvHashAlgo imprintAlgo = static_cast<LvHashAlgo>(0);
  // 1 not possible, 2 negative, 3 incomplete, 4 positive.
  unsigned long long status = 1;
  unsigned char statusFlag = 0;
  unsigned long long reason = 0;
  // The token whose generation time is taken as the time of the signature.
  bool usedAsSignatureTime = false;
  bool verified = false;
  std::unique_ptr<DistinguishedName> issuerDn;
  std::unique_ptr<DistinguishedName> subjectDn;
  std::unique_ptr<SignedCertificate> signingCertificate;
  // For an archive time stamp: the digests its imprint may equal.
  std::list<std::string> digestValues;
  // For an archive time stamp that has none: why its digest could not be
  // computed (its hash index names a value the signature no longer holds,
  // or is unreadable).
  std::string digestFault;

private:
  static std::unique_ptr<DistinguishedName> copyName(const DistinguishedName* n)
  {
    if (n == nullptr)
      return nullptr;
    auto copy = std::make_unique<DistinguishedName>();
    *copy = *n;
    return copy;
  }
};
