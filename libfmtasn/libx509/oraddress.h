// X.400 O/R addresses (the x400Address of a general name) and Name, the X.501
// Name choice of the directoryName alternative. They are read, copied and
// written back; no component is interpreted beyond its ASN.1 structure.
#ifndef LIBX509_ORADDRESS_H
#define LIBX509_ORADDRESS_H

#include "dname.h"
#include "libfmtasn/libasn/asnchoice.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnstr.h"

// CHOICE { numeric OCTET STRING, printable PrintableString }: the country, the
// administration domain and the private domain name.
class ORDomainChoice : public ASNchoice {
public:
    explicit ORDomainChoice(unsigned char tag = 0);
    ~ORDomainChoice() override;
    ORDomainChoice& operator=(const ORDomainChoice& other);
    ASNobject** getAllowedList() const override;
    int readAny(const ASNany* any) override;

    ASNoctstr numeric;
    ASNprintableString printable;

private:
    mutable ASNobject* m_list[3];
};

class CountryName : public ORDomainChoice {
public:
    explicit CountryName(unsigned char tag = 0) : ORDomainChoice(tag) {}
    ~CountryName() override;
};

class AdministrationDomainName : public ORDomainChoice {
public:
    explicit AdministrationDomainName(unsigned char tag = 0) : ORDomainChoice(tag) {}
    ~AdministrationDomainName() override;
};

class PrivateDomainName : public ORDomainChoice {
public:
    explicit PrivateDomainName(unsigned char tag = 0) : ORDomainChoice(tag) {}
    ~PrivateDomainName() override;
};

class BuiltInDomainDefinedAttribute : public ASNsequenceF {
public:
    explicit BuiltInDomainDefinedAttribute(unsigned char tag = 0);
    ~BuiltInDomainDefinedAttribute() override;
    BuiltInDomainDefinedAttribute& operator=(const BuiltInDomainDefinedAttribute& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNprintableString type;
    ASNprintableString value;
};

class BuiltInStandardAttributes : public ASNsequenceF {
public:
    explicit BuiltInStandardAttributes(unsigned char tag = 0);
    ~BuiltInStandardAttributes() override;
    BuiltInStandardAttributes(const BuiltInStandardAttributes&) = delete;
    BuiltInStandardAttributes& operator=(const BuiltInStandardAttributes&) = delete;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    void clean() override;

    // Each null when absent; owned.
    CountryName* countryName;
    AdministrationDomainName* administrationDomainName;
    ASNoctstr* networkAddress;
    ASNprintableString* terminalIdentifier;
    PrivateDomainName* privateDomainName;
    ASNprintableString* organizationName;
    ASNoctstr* numericUserIdentifier;
    ASNany* personalName;
    ASNsequenceList<ASNprintableString>* organizationalUnitNames;

private:
    // The present components in writing order.
    int components(const ASNobject* out[9]) const;
};

class ORAddress : public ASNsequenceF {
public:
    explicit ORAddress(unsigned char tag = 0);
    ~ORAddress() override;
    ORAddress(const ORAddress&) = delete;
    ORAddress& operator=(const ORAddress&) = delete;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    void clean() override;

    BuiltInStandardAttributes standardAttributes;
    // Null when absent; owned.
    ASNsequenceList<BuiltInDomainDefinedAttribute>* domainDefinedAttributes;
};

// The X.501 Name: a choice whose only alternative is the RDNSequence.
class Name : public ASNchoice {
public:
    explicit Name(unsigned char tag = 0);
    ~Name() override;
    Name& operator=(const Name& other);
    ASNobject** getAllowedList() const override;
    void clean() override;

    DistinguishedName dn;

private:
    mutable ASNobject* m_list[2];
};

#endif
