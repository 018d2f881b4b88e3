#include "src/api/cades/signaturepolicyid.h"

#include "seqparts.h"

using seqparts::readFlags;
using seqparts::readNext;

// --- SigPolicyQualifierInfo --------------------------------------------------------

SigPolicyQualifierInfo::SigPolicyQualifierInfo() : ASNsequenceF(0x30), sigPolicyQualifierId(), sigQualifier(TAG_ANY) {}

SigPolicyQualifierInfo::~SigPolicyQualifierInfo() {}

SigPolicyQualifierInfo& SigPolicyQualifierInfo::operator=(const SigPolicyQualifierInfo& other)
{
  if (this != &other) {
    sigPolicyQualifierId = other.sigPolicyQualifierId;
    sigQualifier = other.sigQualifier;
  }
  return *this;
}

long SigPolicyQualifierInfo::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&sigPolicyQualifierId, &sigQualifier});
}

long SigPolicyQualifierInfo::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&sigPolicyQualifierId, &sigQualifier});
}

long SigPolicyQualifierInfo::lenOfBody() const { return seqparts::length({&sigPolicyQualifierId, &sigQualifier}); }

void SigPolicyQualifierInfo::digestOfBody(LvHash* hash) const
{
  seqparts::digest(hash, {&sigPolicyQualifierId, &sigQualifier});
}

// --- SignaturePolicyId -------------------------------------------------------------

SignaturePolicyId::SignaturePolicyId()
    : ASNsequenceF(0x30), sigPolicyId(), sigPolicyHash(), sigPolicyQualifiers(), sigPolicyQualifiersPresent(false)
{
}

SignaturePolicyId::~SignaturePolicyId() {}

SignaturePolicyId& SignaturePolicyId::operator=(const SignaturePolicyId& other)
{
  if (this != &other) {
    sigPolicyId = other.sigPolicyId;
    sigPolicyHash = other.sigPolicyHash;
    sigPolicyQualifiersPresent = other.sigPolicyQualifiersPresent;
    if (sigPolicyQualifiersPresent)
      sigPolicyQualifiers = other.sigPolicyQualifiers;
  }
  return *this;
}

long SignaturePolicyId::read_contents(GenericFile* file, long length)
{
  const unsigned char f = readFlags(*this);
  long used = 0;
  long r = readNext(sigPolicyId, file, length, used, f);
  if (r <= 0)
    return r;
  r = readNext(sigPolicyHash, file, length, used, f);
  if (r <= 0)
    return r;
  if (used == length)
    return 1;
  r = readNext(sigPolicyQualifiers, file, length, used, f);
  if (r <= 0)
    return r;
  sigPolicyQualifiersPresent = true;
  return used == length ? 1 : EASN_NOMATCH;
}

long SignaturePolicyId::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&sigPolicyId, &sigPolicyHash, sigPolicyQualifiersPresent ? &sigPolicyQualifiers
                                                                                         : nullptr});
}

long SignaturePolicyId::lenOfBody() const
{
  return sigPolicyId.getLength() + sigPolicyHash.getLength() +
         seqparts::lengthIf(sigPolicyQualifiersPresent, sigPolicyQualifiers);
}

void SignaturePolicyId::digestOfBody(LvHash* hash) const
{
  sigPolicyId.computeDigest(hash);
  sigPolicyHash.computeDigest(hash);
  seqparts::digestIf(sigPolicyQualifiersPresent, sigPolicyQualifiers, hash);
}
