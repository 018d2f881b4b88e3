#pragma once
// The commitment-type attribute of a CAdES signature and the RC2-CBC
// parameter the S/MIME engine reads when it decrypts:
//   CommitmentTypeIndication ::= SEQUENCE { commitmentTypeId OBJECT IDENTIFIER,
//       commitmentTypeQualifier SEQUENCE OF CommitmentTypeQualifier OPTIONAL }
//   CommitmentTypeQualifier ::= SEQUENCE { commitmentTypeIdentifier OBJECT IDENTIFIER,
//       qualifier ANY DEFINED BY commitmentTypeIdentifier }
//   RC2CBCParameter ::= SEQUENCE { rc2ParameterVersion INTEGER, iv OCTET STRING }
// The qualifier list counts as present when it holds an element: an empty
// one is read and dropped when the value is written again.
#include "asnany.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"

class CommitmentTypeQualifier : public ASNsequenceF {
public:
  CommitmentTypeQualifier();
  ~CommitmentTypeQualifier() override;

  CommitmentTypeQualifier& operator=(const CommitmentTypeQualifier& other);
  bool operator==(const CommitmentTypeQualifier& other) const;
  bool operator!=(const CommitmentTypeQualifier& other) const { return !(*this == other); }

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNobjectId commitmentTypeIdentifier;
  ASNany qualifier;
};

class CommitmentTypeQualifiers : public ASNsequenceList<CommitmentTypeQualifier> {
public:
  CommitmentTypeQualifiers();
  ~CommitmentTypeQualifiers() override;

  using ASNsequenceList<CommitmentTypeQualifier>::operator=;
};

class CommitmentTypeIndication : public ASNsequenceF {
public:
  CommitmentTypeIndication();
  ~CommitmentTypeIndication() override;

  // Copies the identifier and the qualifiers in order; throws std::bad_alloc,
  // leaving the qualifier list empty, when an element cannot be appended.
  CommitmentTypeIndication& operator=(const CommitmentTypeIndication& other);
  bool operator==(const CommitmentTypeIndication& other) const;
  bool operator!=(const CommitmentTypeIndication& other) const { return !(*this == other); }

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNobjectId commitmentTypeId;
  CommitmentTypeQualifiers commitmentTypeQualifier;
};

// Has no digest of its body: nothing computes one.
class RC2CBCParameter : public ASNsequenceF {
public:
  RC2CBCParameter();
  ~RC2CBCParameter() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;

  ASNinteger rc2ParameterVersion;
  ASNoctstr iv;
};
