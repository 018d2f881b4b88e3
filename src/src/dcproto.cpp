/*
 * Reads, writes, measures, digests and compares the issuer and serial number pair that names a
 * certificate. Reading, writing, length and digest all take the issuer first, so a change to the
 * fields or their order must be made in all four.
 */
#include "dcproto.h"

ASNCertificateID::ASNCertificateID() : ASNsequenceF(0x30), issuer(0x30), serialNumber(0) {}

ASNCertificateID::ASNCertificateID(const ASNCertificateID& other) : ASNCertificateID() { *this = other; }

ASNCertificateID::~ASNCertificateID() {}

ASNCertificateID& ASNCertificateID::operator=(const ASNCertificateID& other)
{
  if (this == &other)
    return *this;
  // The ASNsequenceF base is not assigned, so the target keeps its own base state.
  issuer = other.issuer;
  serialNumber = other.serialNumber;
  return *this;
}

bool ASNCertificateID::operator==(const ASNCertificateID& other) const
{
  // The cast selects the ASNoctstr comparison.
  return issuer == other.issuer && static_cast<const ASNoctstr&>(serialNumber) == other.serialNumber;
}

long ASNCertificateID::read_contents(GenericFile* file, long length)
{
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  const long r = issuer.read(file, length, f);
  if (r <= 0)
    return r;
  // The serial number must follow, and the two must fill the SEQUENCE.
  if (r >= length)
    return EASN_NOMATCH;
  const long r2 = serialNumber.read(file, length - r, f);
  if (r2 <= 0)
    return r2;
  // With length 20 and an issuer of 15 octets, the serial number must take exactly 5; success
  // returns 1, not the octet count.
  return r + r2 == length ? 1 : EASN_NOMATCH;
}

long ASNCertificateID::write_contents(GenericFile* file) const
{
  long r = issuer.write(file);
  if (r <= 0)
    return r;
  r = serialNumber.write(file);
  return r <= 0 ? r : 1;
}

long ASNCertificateID::lenOfBody() const { return issuer.getLength() + serialNumber.getLength(); }

void ASNCertificateID::digestOfBody(LvHash* hash) const
{
  issuer.computeDigest(hash);
  serialNumber.computeDigest(hash);
}
