#pragma once
// The revocation values of a CAdES signature:
//   RevocationValues ::= SEQUENCE { crlVals [0] EXPLICIT SEQUENCE OF CertificateList OPTIONAL,
//                                   ocspVals [1] EXPLICIT SEQUENCE OF BasicOCSPResponse OPTIONAL }
// There is no otherRevVals [2] member: an element [2] is refused. ocspVals
// holding complete OCSP responses are read too; every one must carry a basic
// response, which is what is kept and written back.
#include <cstdint>

#include "asnexpl.h"
#include "asnseql.h"
#include "crl.h"
#include "ocspresp.h"

class RevocationValues : public ASNsequenceF {
public:
  RevocationValues();
  ~RevocationValues() override;

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNexpl<ASNsequenceList<SignedCertRevList>> crlVals;
  std::int32_t crlValsPresent;
  ASNexpl<ASNsequenceList<BasicOCSPResponse>> ocspVals;
  std::int32_t ocspValsPresent;

private:
  long readOcspVals(const ASNany& element);
};
