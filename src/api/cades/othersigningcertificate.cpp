#include "src/api/cades/othersigningcertificate.h"

#include "asnany.h"
#include "seqparts.h"

using seqparts::readFlags;
using seqparts::readNext;

// --- OtherHashAlgAndValue ------------------------------------------------------

OtherHashAlgAndValue::OtherHashAlgAndValue() : ASNsequenceF(0x30), hashAlgorithm(), hashValue(0) {}

OtherHashAlgAndValue::~OtherHashAlgAndValue() {}

OtherHashAlgAndValue& OtherHashAlgAndValue::operator=(const OtherHashAlgAndValue& other)
{
  if (this != &other) {
    hashAlgorithm = other.hashAlgorithm;
    hashValue = other.hashValue;
  }
  return *this;
}

long OtherHashAlgAndValue::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&hashAlgorithm, &hashValue});
}

long OtherHashAlgAndValue::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&hashAlgorithm, &hashValue});
}

long OtherHashAlgAndValue::lenOfBody() const { return seqparts::length({&hashAlgorithm, &hashValue}); }

void OtherHashAlgAndValue::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&hashAlgorithm, &hashValue}); }

// --- OtherHash -------------------------------------------------------------------

long otherhash::read(GenericFile* file, long length, long& used, ASNoctstr& sha1, OtherHashAlgAndValue& other,
                     std::int32_t& selector)
{
  ASNany element(TAG_ANY);
  const long r = readNext(element, file, length, used, 0);
  if (r <= 0)
    return r;
  switch (element.tag & 0x1F) {
  case 4: {
    const long c = seqparts::convert(sha1, element);
    if (c == 1)
      selector = SHA1_HASH;
    return c;
  }
  case 16: {
    const long c = seqparts::convert(other, element);
    if (c == 1)
      selector = OTHER_HASH;
    return c;
  }
  default:
    return EASN_NOMATCH;
  }
}

// --- OtherCertID -----------------------------------------------------------------

OtherCertID::OtherCertID()
    : ASNsequenceF(0x30), otherCertHashSha1(0), otherCertHashOther(), otherCertHashChoice(otherhash::SHA1_HASH),
      issuerSerial(), issuerSerialPresent(0)
{
}

OtherCertID::~OtherCertID() {}

OtherCertID& OtherCertID::operator=(const OtherCertID& other)
{
  if (this != &other) {
    otherCertHashSha1 = other.otherCertHashSha1;
    otherCertHashOther = other.otherCertHashOther;
    otherCertHashChoice = other.otherCertHashChoice;
    issuerSerialPresent = other.issuerSerialPresent;
    if (issuerSerialPresent)
      issuerSerial = other.issuerSerial;
  }
  return *this;
}

long OtherCertID::read_contents(GenericFile* file, long length)
{
  long used = 0;
  long r = otherhash::read(file, length, used, otherCertHashSha1, otherCertHashOther, otherCertHashChoice);
  if (r <= 0)
    return r;
  if (used == length)
    return 1;
  r = readNext(issuerSerial, file, length, used, readFlags(*this));
  if (r <= 0)
    return r;
  issuerSerialPresent = 1;
  return used == length ? 1 : EASN_NOMATCH;
}

long OtherCertID::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&otherhash::selected(otherCertHashSha1, otherCertHashOther, otherCertHashChoice),
                                issuerSerialPresent ? &issuerSerial : nullptr});
}

long OtherCertID::lenOfBody() const
{
  return otherhash::selected(otherCertHashSha1, otherCertHashOther, otherCertHashChoice).getLength() +
         seqparts::lengthIf(issuerSerialPresent != 0, issuerSerial);
}

void OtherCertID::digestOfBody(LvHash* hash) const
{
  otherhash::selected(otherCertHashSha1, otherCertHashOther, otherCertHashChoice).computeDigest(hash);
  seqparts::digestIf(issuerSerialPresent != 0, issuerSerial, hash);
}

// --- OtherSigningCertificate -----------------------------------------------------

OtherSigningCertificate::OtherSigningCertificate() : ASNsequenceF(0x30), certs(), policies(), policiesPresent(0) {}

OtherSigningCertificate::~OtherSigningCertificate() {}

long OtherSigningCertificate::read_contents(GenericFile* file, long length)
{
  return seqparts::readWithOptionalTail(file, length, readFlags(*this), certs, policies, policiesPresent);
}

long OtherSigningCertificate::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&certs, policiesPresent ? &policies : nullptr});
}

long OtherSigningCertificate::lenOfBody() const
{
  return certs.getLength() + seqparts::lengthIf(policiesPresent != 0, policies);
}

void OtherSigningCertificate::digestOfBody(LvHash* hash) const
{
  certs.computeDigest(hash);
  seqparts::digestIf(policiesPresent != 0, policies, hash);
}
