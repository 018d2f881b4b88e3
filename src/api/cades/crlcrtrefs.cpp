#include "src/api/cades/crlcrtrefs.h"

#include "MemFile.h"
#include "seqparts.h"

using seqparts::readFlags;
using seqparts::readNext;

long cadestagged::decodeContents(const ASNany& element, ASNobject& target)
{
  const long n = element.lenOfBody();
  MemFile view(const_cast<char*>(element.getMemory()), n, 0, 0);
  const long r = target.read(&view, n, 0);
  if (r == EASN_MEM)
    return EASN_MEM;
  // The inner value must fill its element: octets after it would be lost on
  // writing.
  return r > 0 && r == n ? 1 : EASN_NOMATCH;
}

namespace {

// The optional last component: absent when the sequence is used up, else it
// must carry the tag number given and end the sequence.
long readOptionalLast(GenericFile* file, long length, long& used, int tagNumber, ASNobject& target,
                      std::int32_t& present)
{
  if (used == length)
    return 1;
  ASNany element(TAG_ANY);
  long r = readNext(element, file, length, used, 0);
  if (r <= 0)
    return r;
  if ((element.tag & 0x1F) != tagNumber)
    return EASN_NOMATCH;
  r = seqparts::convert(target, element);
  if (r != 1)
    return r;
  present = 1;
  return used == length ? 1 : EASN_NOMATCH;
}

}  // namespace

// --- CrlIdentifier -----------------------------------------------------------------

CrlIdentifier::CrlIdentifier()
    : ASNsequenceF(0x30), crlissuer(0x30), crlIssuedTime(TAG_UTCT_TIME), crlNumber(0), crlNumberPresent(0)
{
}

CrlIdentifier::~CrlIdentifier() {}

long CrlIdentifier::read_contents(GenericFile* file, long length)
{
  const unsigned char f = readFlags(*this);
  long used = 0;
  long r = readNext(crlissuer, file, length, used, f);
  if (r <= 0)
    return r;
  r = readNext(crlIssuedTime, file, length, used, f);
  if (r <= 0)
    return r;
  return readOptionalLast(file, length, used, 2, crlNumber, crlNumberPresent);
}

long CrlIdentifier::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&crlissuer, &crlIssuedTime, crlNumberPresent ? &crlNumber : nullptr});
}

long CrlIdentifier::lenOfBody() const
{
  return crlissuer.getLength() + crlIssuedTime.getLength() + seqparts::lengthIf(crlNumberPresent != 0, crlNumber);
}

void CrlIdentifier::digestOfBody(LvHash* hash) const
{
  crlissuer.computeDigest(hash);
  crlIssuedTime.computeDigest(hash);
  seqparts::digestIf(crlNumberPresent != 0, crlNumber, hash);
}

// --- CrlValidatedID ----------------------------------------------------------------

CrlValidatedID::CrlValidatedID()
    : ASNsequenceF(0x30), crlHashSha1(0), crlHashOther(), crlHashChoice(otherhash::SHA1_HASH), crlIdentifier(),
      crlIdentifierPresent(0)
{
}

CrlValidatedID::~CrlValidatedID() {}

long CrlValidatedID::read_contents(GenericFile* file, long length)
{
  long used = 0;
  long r = otherhash::read(file, length, used, crlHashSha1, crlHashOther, crlHashChoice);
  if (r <= 0)
    return r;
  return readOptionalLast(file, length, used, 16, crlIdentifier, crlIdentifierPresent);
}

long CrlValidatedID::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&otherhash::selected(crlHashSha1, crlHashOther, crlHashChoice),
                                crlIdentifierPresent ? &crlIdentifier : nullptr});
}

long CrlValidatedID::lenOfBody() const
{
  return otherhash::selected(crlHashSha1, crlHashOther, crlHashChoice).getLength() +
         seqparts::lengthIf(crlIdentifierPresent != 0, crlIdentifier);
}

void CrlValidatedID::digestOfBody(LvHash* hash) const
{
  otherhash::selected(crlHashSha1, crlHashOther, crlHashChoice).computeDigest(hash);
  seqparts::digestIf(crlIdentifierPresent != 0, crlIdentifier, hash);
}

// --- CrlListID ---------------------------------------------------------------------

CrlListID::CrlListID() : ASNsequenceF(0x30), crls() {}

CrlListID::~CrlListID() {}

long CrlListID::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&crls});
}

long CrlListID::write_contents(GenericFile* file) const { return seqparts::write(file, {&crls}); }

long CrlListID::lenOfBody() const { return crls.getLength(); }

void CrlListID::digestOfBody(LvHash* hash) const { crls.computeDigest(hash); }

// --- OcspIdentifier ----------------------------------------------------------------

OcspIdentifier::OcspIdentifier() : ASNsequenceF(0x30), ocspResponderID(), producedAt(0) {}

OcspIdentifier::~OcspIdentifier() {}

long OcspIdentifier::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&ocspResponderID, &producedAt});
}

long OcspIdentifier::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&ocspResponderID, &producedAt});
}

long OcspIdentifier::lenOfBody() const { return seqparts::length({&ocspResponderID, &producedAt}); }

void OcspIdentifier::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&ocspResponderID, &producedAt}); }

// --- OcspResponsesID ---------------------------------------------------------------

OcspResponsesID::OcspResponsesID()
    : ASNsequenceF(0x30), ocspIdentifier(), ocspRepHashSha1(0), ocspRepHashOther(),
      ocspRepHashChoice(otherhash::SHA1_HASH), ocspRepHashPresent(0)
{
}

OcspResponsesID::~OcspResponsesID() {}

long OcspResponsesID::read_contents(GenericFile* file, long length)
{
  long used = 0;
  long r = readNext(ocspIdentifier, file, length, used, readFlags(*this));
  if (r <= 0)
    return r;
  if (used == length)
    return 1;
  r = otherhash::read(file, length, used, ocspRepHashSha1, ocspRepHashOther, ocspRepHashChoice);
  if (r <= 0)
    return r;
  ocspRepHashPresent = 1;
  return used == length ? 1 : EASN_NOMATCH;
}

long OcspResponsesID::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&ocspIdentifier, ocspRepHashPresent ? &otherhash::selected(ocspRepHashSha1,
                                                                                           ocspRepHashOther,
                                                                                           ocspRepHashChoice)
                                                                    : nullptr});
}

long OcspResponsesID::lenOfBody() const
{
  return ocspIdentifier.getLength() +
         seqparts::lengthIf(ocspRepHashPresent != 0,
                            otherhash::selected(ocspRepHashSha1, ocspRepHashOther, ocspRepHashChoice));
}

void OcspResponsesID::digestOfBody(LvHash* hash) const
{
  ocspIdentifier.computeDigest(hash);
  seqparts::digestIf(ocspRepHashPresent != 0,
                     otherhash::selected(ocspRepHashSha1, ocspRepHashOther, ocspRepHashChoice), hash);
}

// --- OcspListID --------------------------------------------------------------------

OcspListID::OcspListID() : ASNsequenceF(0x30), ocspResponses() {}

OcspListID::~OcspListID() {}

long OcspListID::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&ocspResponses});
}

long OcspListID::write_contents(GenericFile* file) const { return seqparts::write(file, {&ocspResponses}); }

long OcspListID::lenOfBody() const { return ocspResponses.getLength(); }

void OcspListID::digestOfBody(LvHash* hash) const { ocspResponses.computeDigest(hash); }

// --- CrlOcspRef --------------------------------------------------------------------

CrlOcspRef::CrlOcspRef() : ASNsequenceF(0x30), crlids(0xA0), crlidsPresent(0), ocspids(0xA1), ocspidsPresent(0) {}

CrlOcspRef::~CrlOcspRef() {}

long CrlOcspRef::read_contents(GenericFile* file, long length)
{
  return cadestagged::readBody(file, length, [this](int number, const ASNany& element) -> long {
    long r;
    switch (number) {
    case 0:
      r = cadestagged::decodeContents(element, crlids.inner);
      if (r == 1)
        crlidsPresent = 1;
      return r;
    case 1:
      r = cadestagged::decodeContents(element, ocspids.inner);
      if (r == 1)
        ocspidsPresent = 1;
      return r;
    default:
      return EASN_NOMATCH;
    }
  });
}

long CrlOcspRef::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {crlidsPresent ? &crlids : nullptr, ocspidsPresent ? &ocspids : nullptr});
}

long CrlOcspRef::lenOfBody() const
{
  return seqparts::lengthIf(crlidsPresent != 0, crlids) + seqparts::lengthIf(ocspidsPresent != 0, ocspids);
}

void CrlOcspRef::digestOfBody(LvHash* hash) const
{
  seqparts::digestIf(crlidsPresent != 0, crlids, hash);
  seqparts::digestIf(ocspidsPresent != 0, ocspids, hash);
}
