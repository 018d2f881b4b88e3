// KeyIdentifiers: SEQUENCE OF KeyIdentifier with lookup, addition and removal
// by type.
#ifndef LIBPKCS15_ASNPKCS15KEYIDENTIFIERS_H
#define LIBPKCS15_ASNPKCS15KEYIDENTIFIERS_H

#include "asnpkcs15keyidentifier.h"

class ASNPkcs15KeyIdentifiers : public ASNsequenceList<ASNPkcs15KeyIdentifier> {
public:
    typedef ASNPkcs15KeyIdentifier::IdType IdType;

    explicit ASNPkcs15KeyIdentifiers(unsigned char tag = 0);
    ~ASNPkcs15KeyIdentifiers() override;
    // Card data is DER: an indefinite length is refused.
    long read_ndfl_contents(GenericFile* file, long maxLen) override;

    // Searches from `position` (the head when null) and leaves it behind the
    // identifier found, so that a repeated call finds the next one; null at
    // the end, the position then null as well.
    ASNPkcs15KeyIdentifier* FindKeyIdentifier(IdType type, __ListPosition*& position);
    const ASNPkcs15KeyIdentifier* FindKeyIdentifier(IdType type, __ListPosition*& position) const;
    ASNPkcs15KeyIdentifier* FindKeyIdentifier(IdType type);
    const ASNPkcs15KeyIdentifier* FindKeyIdentifier(IdType type) const;
    ASNobject* GetKeyIdentifierValue(IdType type, __ListPosition*& position);
    ASNobject* GetKeyIdentifierValue(IdType type);

    int AddKeyIdentifier(IdType type, const unsigned char* bytes, unsigned long length);
    int AddKeyIdentifier(IdType type, const ASNobject& value);
    bool DeleteKeyIdentifier(IdType type, bool unused);

    ASNPkcs15KeyIdentifiers& operator=(const ASNPkcs15KeyIdentifiers& other);
    bool operator==(const ASNPkcs15KeyIdentifiers& other) const;
    bool operator!=(const ASNPkcs15KeyIdentifiers& other) const { return !(*this == other); }

private:
    int append(ASNPkcs15KeyIdentifier* id);
};

#endif
