#pragma once
// The complete revocation references of a CAdES signature:
//   CrlOcspRef ::= SEQUENCE { crlids [0] EXPLICIT CRLListID OPTIONAL,
//                             ocspids [1] EXPLICIT OcspListID OPTIONAL }
//   CRLListID ::= SEQUENCE { crls SEQUENCE OF CrlValidatedID }
//   CrlValidatedID ::= SEQUENCE { crlHash OtherHash, crlIdentifier CrlIdentifier OPTIONAL }
//   CrlIdentifier ::= SEQUENCE { crlissuer Name, crlIssuedTime UTCTime, crlNumber INTEGER OPTIONAL }
//   OcspListID ::= SEQUENCE { ocspResponses SEQUENCE OF OcspResponsesID }
//   OcspResponsesID ::= SEQUENCE { ocspIdentifier OcspIdentifier, ocspRepHash OtherHash OPTIONAL }
//   OcspIdentifier ::= SEQUENCE { ocspResponderID ResponderID, producedAt GeneralizedTime }
// The references carry no otherRev [2] member: an element [2] is refused. The
// issue time is also read as a GeneralizedTime and then written back as one.
#include <cstdint>

#include "asnexpl.h"
#include "asngent.h"
#include "asnint.h"
#include "asnseql.h"
#include "dname.h"
#include "ocspresp.h"
#include "src/api/cades/othersigningcertificate.h"
#include "x509time.h"

class CrlIdentifier : public ASNsequenceF {
public:
  CrlIdentifier();
  ~CrlIdentifier() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  DistinguishedName crlissuer;
  X509time crlIssuedTime;
  ASNinteger crlNumber;
  std::int32_t crlNumberPresent;
};

class CrlValidatedID : public ASNsequenceF {
public:
  CrlValidatedID();
  ~CrlValidatedID() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  // crlHash: the selected alternative.
  ASNoctstr crlHashSha1;
  OtherHashAlgAndValue crlHashOther;
  std::int32_t crlHashChoice;
  CrlIdentifier crlIdentifier;
  std::int32_t crlIdentifierPresent;
};

class CrlListID : public ASNsequenceF {
public:
  CrlListID();
  ~CrlListID() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNsequenceList<CrlValidatedID> crls;
};

class OcspIdentifier : public ASNsequenceF {
public:
  OcspIdentifier();
  ~OcspIdentifier() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ResponderID ocspResponderID;
  ASNgenTime producedAt;
};

class OcspResponsesID : public ASNsequenceF {
public:
  OcspResponsesID();
  ~OcspResponsesID() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  OcspIdentifier ocspIdentifier;
  // ocspRepHash: the selected alternative, when present.
  ASNoctstr ocspRepHashSha1;
  OtherHashAlgAndValue ocspRepHashOther;
  std::int32_t ocspRepHashChoice;
  std::int32_t ocspRepHashPresent;
};

class OcspListID : public ASNsequenceF {
public:
  OcspListID();
  ~OcspListID() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNsequenceList<OcspResponsesID> ocspResponses;
};

class CrlOcspRef : public ASNsequenceF {
public:
  CrlOcspRef();
  ~CrlOcspRef() override;

  // At most three elements [0] or [1], in any order; a repeated one is
  // decoded again into the same member. An empty body is valid.
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNexpl<CrlListID> crlids;
  std::int32_t crlidsPresent;
  ASNexpl<OcspListID> ocspids;
  std::int32_t ocspidsPresent;
};

// The reading of the bodies made of context-specific elements [0] and [1]
// (the revocation references and the revocation values).
namespace cadestagged {

// The most elements such a body takes.
constexpr int kMaxElements = 3;

// Decodes `target` from the content octets of `element`; the value must fill
// them. 1, -2 out of memory, 0 for every other failure.
long decodeContents(const ASNany& element, ASNobject& target);

// Reads the body of `length` octets element by element and hands each
// context-specific element with its tag number to `take`, which answers 1 or
// the failure to return. 1 when the elements fill the body exactly, 0 for a
// fourth element, another class or a sum that does not add up, or the
// failure of an element read.
template <class Take>
long readBody(GenericFile* file, long length, Take take)
{
  long total = 0;
  int budget = kMaxElements;
  while (total < length) {
    ASNany element(TAG_ANY);
    const long r = element.read(file, length - total, 0);
    if (r <= 0)
      return r;
    if ((element.tag & 0xC0) != 0x80)
      return EASN_NOMATCH;
    const long t = take(element.tag & 0x1F, element);
    if (t != 1)
      return t;
    total += r;
    if (--budget == 0)
      break;
  }
  return total == length ? 1 : EASN_NOMATCH;
}

}  // namespace cadestagged
