#include "src/api/cades/crlcrtvalues.h"

#include "asnoids.h"
#include "src/api/cades/crlcrtrefs.h"
#include "seqparts.h"

RevocationValues::RevocationValues() : ASNsequenceF(0x30), crlVals(0xA0), crlValsPresent(0), ocspVals(0xA1), ocspValsPresent(0)
{
}

RevocationValues::~RevocationValues() {}

long RevocationValues::readOcspVals(const ASNany& element)
{
  ASNsequenceList<OCSPResponse> complete;
  const long c = cadestagged::decodeContents(element, complete);
  if (c == EASN_MEM)
    return EASN_MEM;
  if (c != 1) {
    // Basic responses, the form the values are written in.
    const long r = cadestagged::decodeContents(element, ocspVals.inner);
    if (r == 1)
      ocspValsPresent = 1;
    return r;
  }
  // Complete responses: each must carry a basic response, which is kept. One
  // without response bytes or of another response type fails the read rather
  // than leave a value that is no response at all.
  for (__ListPosition* p = complete.GetHeadPosition(); p != nullptr;) {
    const OCSPResponse* response = complete.GetNext(p);
    if (!response->responseBytesPresent || response->responseBytes.inner.responseType != OID_PKIX_OCSP_BASIC)
      return EASN_NOMATCH;
    const ASNoctstr& octets = response->responseBytes.inner.response;
    BasicOCSPResponse* basic = asnAddNewElement(ocspVals.inner);
    const long r = basic->readFromOctStr(&octets, 0);
    if (r <= 0 || r != octets.lenOfBody()) {
      ocspVals.inner.DeleteTail();
      return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
    }
  }
  ocspValsPresent = 1;
  return 1;
}

long RevocationValues::read_contents(GenericFile* file, long length)
{
  return cadestagged::readBody(file, length, [this](int number, const ASNany& element) -> long {
    switch (number) {
    case 0: {
      const long r = cadestagged::decodeContents(element, crlVals.inner);
      if (r == 1)
        crlValsPresent = 1;
      return r;
    }
    case 1:
      return readOcspVals(element);
    default:
      return EASN_NOMATCH;
    }
  });
}

long RevocationValues::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {crlValsPresent ? &crlVals : nullptr, ocspValsPresent ? &ocspVals : nullptr});
}

long RevocationValues::lenOfBody() const
{
  return seqparts::lengthIf(crlValsPresent != 0, crlVals) + seqparts::lengthIf(ocspValsPresent != 0, ocspVals);
}

void RevocationValues::digestOfBody(LvHash* hash) const
{
  seqparts::digestIf(crlValsPresent != 0, crlVals, hash);
  seqparts::digestIf(ocspValsPresent != 0, ocspVals, hash);
}
