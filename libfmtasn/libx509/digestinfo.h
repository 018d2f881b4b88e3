// DigestInfo of PKCS#1 (RFC 8017, 9.2) and of the PKCS#12 MacData:
// SEQUENCE { digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }.
#ifndef LIBX509_DIGESTINFO_H
#define LIBX509_DIGESTINFO_H

#include "algid.h"
#include "asnocstr.h"
#include "asnseql.h"

class DigestInfo : public ASNsequenceF {
public:
    DigestInfo();
    ~DigestInfo() override;

    DigestInfo& operator=(const DigestInfo& other);
    bool operator==(const DigestInfo& other) const;
    bool operator!=(const DigestInfo& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier digestAlgorithm;
    ASNoctstr digest;
};

#endif
