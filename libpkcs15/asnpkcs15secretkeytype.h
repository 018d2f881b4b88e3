// SecretKeyType: the CHOICE of secret-key entries. Its value is always encoded
// through the chosen alternative; the alternatives are held as opaque elements
// until the secret-key object types give them their structure.
#ifndef LIBPKCS15_ASNPKCS15SECRETKEYTYPE_H
#define LIBPKCS15_ASNPKCS15SECRETKEYTYPE_H

#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnchoice.h"

class ASNPkcs15SecretKeyType : public ASNchoice {
public:
    // Alternatives: 0x30 (generic secret key), then [0] to [15] constructed.
    enum { ALTERNATIVES = 17 };

    explicit ASNPkcs15SecretKeyType(unsigned char tag = 0);
    ~ASNPkcs15SecretKeyType() override;

    ASNobject** getAllowedList() const override;

    long write(GenericFile* file) const override;
    void computeDigest(LvHash* hash) const override;
    using ASNchoice::computeDigest;
    long getLength() const override;

    // Never called: the chosen alternative encodes the value.
    long lenOfBody() const override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;

    void setChosen(unsigned char tag);
    void setChosenIndex(int index);
    void setChosen(ASNobject* alternative);

    ASNany alternatives[ALTERNATIVES];

private:
    ASNobject* list[ALTERNATIVES + 1];
};

#endif
