#include "src/api/cades/commitmenttypeindication.h"

#include "seqparts.h"

using seqparts::readFlags;
using seqparts::readNext;

// --- CommitmentTypeQualifier -------------------------------------------------------

CommitmentTypeQualifier::CommitmentTypeQualifier() : ASNsequenceF(0x30), commitmentTypeIdentifier(), qualifier(TAG_ANY)
{
}

CommitmentTypeQualifier::~CommitmentTypeQualifier() {}

CommitmentTypeQualifier& CommitmentTypeQualifier::operator=(const CommitmentTypeQualifier& other)
{
  if (this != &other) {
    commitmentTypeIdentifier = other.commitmentTypeIdentifier;
    qualifier = other.qualifier;
  }
  return *this;
}

bool CommitmentTypeQualifier::operator==(const CommitmentTypeQualifier& other) const
{
  return commitmentTypeIdentifier == other.commitmentTypeIdentifier && qualifier == other.qualifier;
}

long CommitmentTypeQualifier::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&commitmentTypeIdentifier, &qualifier});
}

long CommitmentTypeQualifier::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&commitmentTypeIdentifier, &qualifier});
}

long CommitmentTypeQualifier::lenOfBody() const { return seqparts::length({&commitmentTypeIdentifier, &qualifier}); }

void CommitmentTypeQualifier::digestOfBody(LvHash* hash) const
{
  seqparts::digest(hash, {&commitmentTypeIdentifier, &qualifier});
}

// --- CommitmentTypeQualifiers ------------------------------------------------------

CommitmentTypeQualifiers::CommitmentTypeQualifiers() : ASNsequenceList<CommitmentTypeQualifier>(0x30) {}

CommitmentTypeQualifiers::~CommitmentTypeQualifiers() {}

// --- CommitmentTypeIndication ------------------------------------------------------

CommitmentTypeIndication::CommitmentTypeIndication() : ASNsequenceF(0x30), commitmentTypeId(), commitmentTypeQualifier()
{
}

CommitmentTypeIndication::~CommitmentTypeIndication() {}

CommitmentTypeIndication& CommitmentTypeIndication::operator=(const CommitmentTypeIndication& other)
{
  if (this != &other) {
    commitmentTypeId = other.commitmentTypeId;
    commitmentTypeQualifier = other.commitmentTypeQualifier;
  }
  return *this;
}

bool CommitmentTypeIndication::operator==(const CommitmentTypeIndication& other) const
{
  if (commitmentTypeId != other.commitmentTypeId ||
      commitmentTypeQualifier.GetCount() != other.commitmentTypeQualifier.GetCount())
    return false;
  __ListPosition* a = commitmentTypeQualifier.GetHeadPosition();
  __ListPosition* b = other.commitmentTypeQualifier.GetHeadPosition();
  while (a != nullptr && b != nullptr)
    if (*commitmentTypeQualifier.GetNext(a) != *other.commitmentTypeQualifier.GetNext(b))
      return false;
  return true;
}

long CommitmentTypeIndication::read_contents(GenericFile* file, long length)
{
  commitmentTypeQualifier.clean();
  const unsigned char f = readFlags(*this);
  long used = 0;
  long r = readNext(commitmentTypeId, file, length, used, f);
  if (r <= 0)
    return r;
  if (used == length)
    return 1;
  r = readNext(commitmentTypeQualifier, file, length, used, f);
  if (r <= 0)
    return r;
  return used == length ? 1 : EASN_NOMATCH;
}

long CommitmentTypeIndication::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&commitmentTypeId, commitmentTypeQualifier.GetCount() > 0 ? &commitmentTypeQualifier
                                                                                          : nullptr});
}

long CommitmentTypeIndication::lenOfBody() const
{
  return commitmentTypeId.getLength() +
         seqparts::lengthIf(commitmentTypeQualifier.GetCount() > 0, commitmentTypeQualifier);
}

void CommitmentTypeIndication::digestOfBody(LvHash* hash) const
{
  commitmentTypeId.computeDigest(hash);
  seqparts::digestIf(commitmentTypeQualifier.GetCount() > 0, commitmentTypeQualifier, hash);
}

// --- RC2CBCParameter ---------------------------------------------------------------

RC2CBCParameter::RC2CBCParameter() : ASNsequenceF(0x30), rc2ParameterVersion(0), iv(0) {}

RC2CBCParameter::~RC2CBCParameter() {}

long RC2CBCParameter::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, readFlags(*this), {&rc2ParameterVersion, &iv});
}

long RC2CBCParameter::write_contents(GenericFile* file) const { return seqparts::write(file, {&rc2ParameterVersion, &iv}); }

long RC2CBCParameter::lenOfBody() const { return seqparts::length({&rc2ParameterVersion, &iv}); }
