// KeyIdentifier: one typed identifier of a key (hashes of the key or of names,
// issuer and serial number), and the system's own type that carries the public
// key of a key pair next to its private key.
#ifndef LIBPKCS15_ASNPKCS15KEYIDENTIFIER_H
#define LIBPKCS15_ASNPKCS15KEYIDENTIFIER_H

#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15KeyIdentifier : public ASNsequenceF {
public:
    enum IdType {
        issuerAndSerialNumber = 1,
        subjectKeyId = 2,
        issuerAndSerialNumberHash = 3,
        subjectKeyHash = 4,
        issuerKeyHash = 5,
        issuerNameHash = 6,
        subjectNameHash = 7,
        publicKeyValue = 9999,
    };

    explicit ASNPkcs15KeyIdentifier(unsigned char tag = 0);
    ~ASNPkcs15KeyIdentifier() override;
    ASNPkcs15KeyIdentifier(const ASNPkcs15KeyIdentifier&) = delete;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    int build(IdType type, const unsigned char* bytes, unsigned long length);
    int build(IdType type, const ASNobject& value);
    // 0 when idType does not fit an unsigned 64-bit number.
    unsigned long long get_type() const;
    const ASNobject* getValue() const { return value; }
    ASNobject* getValue() { return value; }

    ASNPkcs15KeyIdentifier& operator=(const ASNPkcs15KeyIdentifier& other);
    bool operator==(const ASNPkcs15KeyIdentifier& other) const;
    bool operator!=(const ASNPkcs15KeyIdentifier& other) const { return !(*this == other); }

    ASNinteger idType;

private:
    // The idValue element, owned; null when unset.
    ASNobject* value;
    void dropValue();
};

#endif
