// Diffie-Hellman groups over GF(p):
//   DHParameter ::= SEQUENCE { prime, base, privateValueLength INTEGER OPTIONAL }   (PKCS#3)
//   DomainParameters ::= SEQUENCE { p, g, q, j INTEGER OPTIONAL,
//                                   validationParms ValidationParms OPTIONAL }      (X9.42, RFC 3279)
//   ValidationParms ::= SEQUENCE { seed BIT STRING, pgenCounter INTEGER }
// with their conversions to and from Dss-Parms. An absent optional field
// keeps its last value; only its flag says whether it belongs to the value.
#ifndef LIBX509_DHPARAM_H
#define LIBX509_DHPARAM_H

#include <cstdint>

#include "asnbitst.h"
#include "asnint.h"
#include "asnseql.h"
#include "lvgfpkeydomain.h"

class DSAParameters;

class Pkcs3DHParameter : public ASNsequenceF {
public:
    explicit Pkcs3DHParameter(unsigned char tag = 0);
    ~Pkcs3DHParameter() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    int keyBits() const;
    int keyBytes() const;
    // privateValueLength as a number; 0 when it does not fit 64 bits.
    uint64_t prvKeyBits() const;
    uint64_t prvKeyBytes() const;

    bool computePublicKey(const ASNinteger& x, ASNinteger& y) const;

    // p and g of the Dss-Parms, privateValueLength 8 × significant octets of q, plus 1.
    bool build(const DSAParameters& params);
    // p and g into the Dss-Parms; q = 2^privateValueLength (the bound of the
    // private values) when present, else p - 1. 1, or 0 when a value cannot be set.
    int groupExport(DSAParameters& params) const;
    // p and g of the domain; privateValueLength the bit length of q - 1.
    bool build(const LvGFpKeyDomain& domain);
    // p and g, and the subgroup order chosen as for the Dss-Parms export; 1,
    // or 0 when the values cannot be used.
    int groupExport(LvGFpKeyDomain& domain) const;

    // p and g identical (privateValueLength ignored).
    bool compare(const Pkcs3DHParameter& other) const;
    bool compare(const DSAParameters& params) const;

    Pkcs3DHParameter& operator=(const Pkcs3DHParameter& other);
    bool operator==(const Pkcs3DHParameter& other) const;
    bool operator!=(const Pkcs3DHParameter& other) const { return !(*this == other); }

    ASNinteger p;
    ASNinteger g;
    ASNinteger privateValueLength;
    bool hasPrivateValueLength;
};

class X942ValidationParams : public ASNsequenceF {
public:
    explicit X942ValidationParams(unsigned char tag = 0);
    ~X942ValidationParams() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool setSeed(const unsigned char* seedOctets, unsigned long length);
    // The seed octets after the unused-bits octet; null (length untouched) when empty.
    const unsigned char* getSeed(unsigned long* length) const;
    bool setCounter(unsigned long counter);
    // All bits set when the counter does not fit 64 bits.
    uint64_t getCounter() const;
    bool build(const unsigned char* seedOctets, unsigned long length, unsigned long counter);

    X942ValidationParams& operator=(const X942ValidationParams& other);
    bool operator==(const X942ValidationParams& other) const;
    bool operator!=(const X942ValidationParams& other) const { return !(*this == other); }

    ASNbitstr seed;
    ASNinteger pgenCounter;
};

class X942DomainParameters : public ASNsequenceF {
public:
    explicit X942DomainParameters(unsigned char tag = 0);
    ~X942DomainParameters() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    int keyBits() const;
    int keyBytes() const;
    int prvKeyBits() const;
    int prvKeyBytes() const;

    bool computePublicKey(const ASNinteger& x, ASNinteger& y) const;

    // p, q, g of the Dss-Parms; with computeCofactor also j = (p - 1) / q.
    bool build(const DSAParameters& params, bool computeCofactor);
    bool groupExport(DSAParameters& params) const;
    // p, q, g, with computeCofactor j, and the domain's seed and counter when it has them.
    bool build(const LvGFpKeyDomain& domain, bool computeCofactor);
    // p, q, g and the validation parameters (empty seed and counter 0 without
    // them) into the domain; 1, or 0 when the values cannot be used.
    int groupExport(LvGFpKeyDomain& domain) const;
    // q and p prime, p = j·q + 1 (with j) or q | p - 1, 2 <= g < p, g^q mod p = 1.
    bool checkComponents(bool unused = false) const;

    bool compare(const X942DomainParameters& other) const;
    bool compare(const DSAParameters& params) const;

    X942DomainParameters& operator=(const X942DomainParameters& other);
    bool operator==(const X942DomainParameters& other) const;
    bool operator!=(const X942DomainParameters& other) const { return !(*this == other); }

    ASNinteger p;
    ASNinteger g;
    ASNinteger q;
    ASNinteger j;
    X942ValidationParams validationParms;
    bool hasJ;
    bool hasValidationParms;
};

#endif
