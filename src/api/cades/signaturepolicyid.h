#pragma once
// The explicit signature policy of a CAdES signature:
//   SignaturePolicyId ::= SEQUENCE { sigPolicyId OBJECT IDENTIFIER,
//       sigPolicyHash OtherHashAlgAndValue,
//       sigPolicyQualifiers SEQUENCE OF SigPolicyQualifierInfo OPTIONAL }
//   SigPolicyQualifierInfo ::= SEQUENCE { sigPolicyQualifierId OBJECT IDENTIFIER,
//       sigQualifier ANY DEFINED BY sigPolicyQualifierId }
// An empty qualifier list that was read is written again as an empty SEQUENCE.
#include "asnany.h"
#include "asnobjid.h"
#include "asnseql.h"
#include "src/api/cades/othersigningcertificate.h"

class SigPolicyQualifierInfo : public ASNsequenceF {
public:
  SigPolicyQualifierInfo();
  ~SigPolicyQualifierInfo() override;

  SigPolicyQualifierInfo& operator=(const SigPolicyQualifierInfo& other);

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNobjectId sigPolicyQualifierId;
  ASNany sigQualifier;
};

class SignaturePolicyId : public ASNsequenceF {
public:
  SignaturePolicyId();
  ~SignaturePolicyId() override;

  // Copies identifier, hash and the qualifiers when the source has them (a
  // source without them leaves this one without them); throws std::bad_alloc,
  // leaving the qualifier list empty, when an element cannot be appended.
  SignaturePolicyId& operator=(const SignaturePolicyId& other);

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNobjectId sigPolicyId;
  OtherHashAlgAndValue sigPolicyHash;
  ASNsequenceList<SigPolicyQualifierInfo> sigPolicyQualifiers;
  bool sigPolicyQualifiersPresent;
};
