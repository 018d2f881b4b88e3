#pragma once
// The hash value types of the CAdES attributes and the other-signing-
// certificate attribute:
//   OtherHashAlgAndValue ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, hashValue OCTET STRING }
//   OtherHash ::= CHOICE { sha1Hash OCTET STRING, otherHash OtherHashAlgAndValue }
//   OtherCertID ::= SEQUENCE { otherCertHash OtherHash, issuerSerial IssuerSerial OPTIONAL }
//   OtherSigningCertificate ::= SEQUENCE { certs SEQUENCE OF OtherCertID,
//                                          policies SEQUENCE OF PolicyInformation OPTIONAL }
// OtherHash is no framework CHOICE: a holder keeps both alternatives and a
// selector (0 sha1Hash, 1 otherHash), and only the selected one is read,
// written, measured and digested.
#include <cstdint>

#include "algid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "certpol.h"
#include "issuerserial.h"

class OtherHashAlgAndValue : public ASNsequenceF {
public:
  OtherHashAlgAndValue();
  ~OtherHashAlgAndValue() override;

  OtherHashAlgAndValue& operator=(const OtherHashAlgAndValue& other);

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  AlgorithmIdentifier hashAlgorithm;
  ASNoctstr hashValue;
};

// The OtherHash alternatives of a holder.
namespace otherhash {

enum : std::int32_t { SHA1_HASH = 0, OTHER_HASH = 1 };

// Reads the next element within `length - used` and loads it into the
// alternative its tag number names (4 sha1Hash, 16 otherHash), setting
// `selector`: 1, 0 for any other element or one that does not load, -2 out of
// memory, or the element read's failure.
long read(GenericFile* file, long length, long& used, ASNoctstr& sha1, OtherHashAlgAndValue& other,
          std::int32_t& selector);

inline const ASNobject& selected(const ASNoctstr& sha1, const OtherHashAlgAndValue& other, std::int32_t selector)
{
  return selector == OTHER_HASH ? static_cast<const ASNobject&>(other) : static_cast<const ASNobject&>(sha1);
}

}  // namespace otherhash

class OtherCertID : public ASNsequenceF {
public:
  OtherCertID();
  ~OtherCertID() override;

  OtherCertID& operator=(const OtherCertID& other);

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  // otherCertHash: the selected alternative.
  ASNoctstr otherCertHashSha1;
  OtherHashAlgAndValue otherCertHashOther;
  std::int32_t otherCertHashChoice;
  IssuerSerial issuerSerial;
  std::int32_t issuerSerialPresent;
};

class OtherSigningCertificate : public ASNsequenceF {
public:
  OtherSigningCertificate();
  ~OtherSigningCertificate() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNsequenceList<OtherCertID> certs;
  ASNsequenceList<PolicyInformation> policies;
  std::int32_t policiesPresent;
};
