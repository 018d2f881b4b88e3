#pragma once
// Structures of the directory protocol of "dc" servers.
#include "asnany.h"
#include "asnint.h"
#include "asnseql.h"
#include "asnutct.h"
#include "dname.h"
#include "issuerserial.h"
#include "x509time.h"

class LvHash;

// CertificateID: a certificate named by its issuer and serial number,
//   SEQUENCE { issuer Name, serialNumber INTEGER },
// the structure of CMS's IssuerAndSerialNumber, compared by value.
class ASNCertificateID : public IssuerAndSerialNumber {
public:
  ASNCertificateID() = default;
  ASNCertificateID(const ASNCertificateID& other) : IssuerAndSerialNumber() { *this = other; }
  ~ASNCertificateID() override = default;

  ASNCertificateID& operator=(const ASNCertificateID& other)
  {
    IssuerAndSerialNumber::operator=(other);
    return *this;
  }
  // Names by DistinguishedName equality, serial numbers by their content octets.
  bool operator==(const ASNCertificateID& other) const;
  bool operator!=(const ASNCertificateID& other) const { return !(*this == other); }
};

// The frame of every request and of the certificate answers:
//   SEQUENCE { type INTEGER, time UTCTime, body ANY }.
// A frame may also end after the time with the two octets FF 00 instead of a
// body; `hasBody` is false then, and such a frame is written back the same way.
class ASNQuennarRequestFrame : public ASNsequenceF {
public:
  // Request and answer types.
  enum : int {
    CERT_REQUEST = 0,
    CRL_REQUEST = 1,
    CERTIFICATE = 2,
    CERTS_END = 3,
    CERT_EXCHANGE_END = 4,
    CRL_EXCHANGE_END = 5,
    FULL_DOWNLOAD = 6,
    CERT_ACK = 7,
  };

  ASNQuennarRequestFrame();
  ~ASNQuennarRequestFrame() override;

  // A frame of `frameType` stamped with the current time (UTC) and carrying
  // the encoding of `payload`, or NULL when it is null. 1, or 0 when the time
  // or the body cannot be built.
  int build(int frameType, const ASNobject* payload);

  void clean() override;
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNinteger type;
  ASNutct time;
  ASNany body;
  bool hasBody;
};

// A CRL request: SEQUENCE { issuer Name, time UTCTime OPTIONAL }.
class ASNCrlRequest : public ASNsequenceF {
public:
  ASNCrlRequest();
  ~ASNCrlRequest() override;

  void clean() override;
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  DistinguishedName issuer;
  X509time time;
  bool timePresent;
};

// A certificate request: SEQUENCE { requester Name, value ANY }, where the
// value is a selector's value under the context-specific tag [selector]
// (identifier octet 0x80 + selector): [0] a subject Name, [1] an e-mail address
// as octets with one terminating zero octet, [2] an ASNCertificateID, [3] the
// last import number of a full download.
class ASNCertificateRequest : public ASNsequenceF {
public:
  ASNCertificateRequest();
  ~ASNCertificateRequest() override;

  // Makes `value` the encoding of `selected` with its identifier octet
  // replaced by 0x80 + selector. 1, or 0 when it cannot be encoded or the
  // selector does not fit the low tag form.
  int setValue(int selector, const ASNobject& selected);

  void clean() override;
  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  DistinguishedName requester;
  ASNany value;
};
