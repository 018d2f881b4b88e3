// Certificate extensions (RFC 5280, 4.1 and 4.2): the generic Extension with
// its value kept as the DER inside an OCTET STRING, the list Extensions with
// lookup by identifier, and the values the core decodes itself:
// BasicConstraints, PrivateKeyUsagePeriod and AuthorityKeyIdentifier. A value
// is decoded on demand from the extension's OCTET STRING (readFromOctStr).
#ifndef LIBX509_X509EXT_H
#define LIBX509_X509EXT_H

#include "asnbool.h"
#include "asngent.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "gennames.h"

// Extension ::= SEQUENCE { extnID, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
class Extension : public ASNsequenceF {
public:
    Extension();
    ~Extension() override;

    Extension& operator=(const Extension& other);
    // Identifier, criticality (as a truth value) and value octets all equal.
    bool operator==(const Extension& other) const;
    bool operator!=(const Extension& other) const { return !(*this == other); }
    bool isDefault_Critical() const { return static_cast<int>(critical) == 0; }

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // The first extension of the list with that identifier, or null; the list
    // keeps ownership. A dotted text that does not parse gives null.
    static Extension* findExtension(const ASNsequenceList<Extension>& list, const ASNobjectId& oid);
    static Extension* findExtension(const ASNsequenceList<Extension>& list, const char* dottedOid);
    // The first extension whose identifier an earlier one of the list has
    // already used, or null: RFC 5280 (4.2) allows one instance of each.
    static const Extension* findRepeated(const ASNsequenceList<Extension>& list);

    ASNobjectId extnID;
    ASNbool critical;
    ASNoctstr extnValue;
};

// Extensions ::= SEQUENCE OF Extension; the list owns its elements, and an
// empty list stands for absent extensions.
class Extensions : public ASNsequenceList<Extension> {
public:
    explicit Extensions(unsigned char tag = 0);
    ~Extensions() override;

    Extensions& operator=(const Extensions& other);

    static Extension* findExtension(const ASNsequenceList<Extension>& list, const ASNobjectId& oid);
    Extension* findExtension(const ASNobjectId& oid) const;
    Extension* findExtension(const char* dottedOid) const;
};

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE,
//                                 pathLenConstraint INTEGER (0..MAX) OPTIONAL }
class BasicConstraints : public ASNsequenceF {
public:
    BasicConstraints();
    ~BasicConstraints() override;

    BasicConstraints& operator=(const BasicConstraints& other);
    bool isDefault_cA() const { return static_cast<int>(cA) == 0; }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNbool cA;
    ASNinteger pathLenConstraint;
    bool pathLenConstraintPresent;
};

// PrivateKeyUsagePeriod ::= SEQUENCE { notBefore [0] GeneralizedTime OPTIONAL,
//                                      notAfter [1] GeneralizedTime OPTIONAL }
// At least one of the two is present.
class PrivateKeyUsagePeriod : public ASNsequenceF {
public:
    PrivateKeyUsagePeriod();
    ~PrivateKeyUsagePeriod() override;

    PrivateKeyUsagePeriod& operator=(const PrivateKeyUsagePeriod& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNgenTime notBefore;
    ASNgenTime notAfter;
    bool notBeforePresent;
    bool notAfterPresent;
};

// AuthorityKeyIdentifier ::= SEQUENCE { keyIdentifier [0] OCTET STRING OPTIONAL,
//     authorityCertIssuer [1] GeneralNames OPTIONAL,
//     authorityCertSerialNumber [2] INTEGER OPTIONAL }
// The issuer and the serial number come together or not at all.
class AuthorityKeyIdentifier : public ASNsequenceF {
public:
    AuthorityKeyIdentifier();
    ~AuthorityKeyIdentifier() override;

    // Raises std::bad_alloc (with the issuer list emptied) when a name cannot be copied.
    AuthorityKeyIdentifier& operator=(const AuthorityKeyIdentifier& other);
    // Names are compared with GeneralName::operator==, which raises for kinds
    // it cannot compare.
    bool operator==(const AuthorityKeyIdentifier& other) const;
    bool operator!=(const AuthorityKeyIdentifier& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNoctstr keyIdentifier;
    ASNsequenceList<GeneralName> authorityCertIssuer;
    ASNinteger authorityCertSerialNumber;
    bool keyIdentifierPresent;
    bool issuerAndSerialPresent;
};

#endif
