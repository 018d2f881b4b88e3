// CommonPrivateKeyAttributes: the subject of a private key and its key
// identifiers [0]. A leading SEQUENCE that is not a Name is kept as received
// and written back in its place.
#ifndef LIBPKCS15_ASNPKCS15COMMONPRIVATEKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONPRIVATEKEYATTRIBUTES_H

#include "asnpkcs15keyidentifiers.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libx509/dname.h"

class ASNPkcs15CommonPrivateKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15CommonPrivateKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15CommonPrivateKeyAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool wasSubjectName() const { return (presence & 0x00FF) != 0; }
    bool wasKeyIdentifiers() const { return (presence & 0xFF00) != 0; }
    void setWasSubjectName(bool present) { presence = (presence & 0xFF00) | (present ? 0x0001 : 0); }
    void setWasKeyIdentifiers(bool present) { presence = (presence & 0x00FF) | (present ? 0x0100 : 0); }

    ASNPkcs15CommonPrivateKeyAttributes& operator=(const ASNPkcs15CommonPrivateKeyAttributes& other);
    bool operator==(const ASNPkcs15CommonPrivateKeyAttributes& other) const;
    bool operator!=(const ASNPkcs15CommonPrivateKeyAttributes& other) const { return !(*this == other); }

    DistinguishedName subjectName;
    ASNPkcs15KeyIdentifiers keyIdentifiers;
    // A leading SEQUENCE that did not read as a Name, when wasRawSubject.
    ASNany rawSubject;

    // Byte 0: subjectName, byte 1: keyIdentifiers.
    unsigned short presence;
    bool wasRawSubject;
};

#endif
