#pragma once
// Structures of the directory protocol of "dc" servers.
#include "asnint.h"
#include "asnseql.h"
#include "dname.h"

class LvHash;

// CertificateID: a certificate named by its issuer and serial number,
//   SEQUENCE { issuer Name, serialNumber INTEGER }.
class ASNCertificateID : public ASNsequenceF {
public:
  ASNCertificateID();
  ASNCertificateID(const ASNCertificateID& other);
  ~ASNCertificateID() override;

  ASNCertificateID& operator=(const ASNCertificateID& other);
  // Names by DistinguishedName equality, serial numbers by their content octets.
  bool operator==(const ASNCertificateID& other) const;
  bool operator!=(const ASNCertificateID& other) const { return !(*this == other); }

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  DistinguishedName issuer;
  ASNinteger serialNumber;
};
