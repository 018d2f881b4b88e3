// Elliptic-curve domain parameters of ANSI X9.62, SEC 1 and RFC 5480: the
// ECParameters choice (specified domain, named curve, implicitly CA) and the
// explicit SpecifiedECDomain with its prime and characteristic-two field
// descriptions. Every explicit domain is tied to a curve domain of the crypto
// library, set up whenever the domain is read, assigned or built.
#ifndef LIBX509_ECDOMAIN_H
#define LIBX509_ECDOMAIN_H

#include <memory>

#include "algid.h"
#include "asnbitst.h"
#include "asnbool.h"
#include "asnchoice.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "attrvalue.h"
#include "lvgeneraldsakeydomain.h"

// Curve { a, b, seed BIT STRING OPTIONAL }; a and b are carried as given.
class ECCurve : public ASNsequenceF {
public:
    explicit ECCurve(unsigned char tag = 0);
    ~ECCurve() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ECCurve& operator=(const ECCurve& other);
    bool operator==(const ECCurve& other) const;
    bool operator!=(const ECCurve& other) const { return !(*this == other); }

    ASNoctstr a;
    ASNoctstr b;
    ASNbitstr seed;
    // An absent seed and an empty BIT STRING encode differently, so presence needs a flag of its
    // own.
    bool hasSeed;
};

// Pentanomial { k1, k2, k3 } of x^m + x^k3 + x^k2 + x^k1 + 1.
class ECBasisPentanomial : public ASNsequenceF {
public:
    explicit ECBasisPentanomial(unsigned char tag = 0);
    ~ECBasisPentanomial() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ECBasisPentanomial& operator=(const ECBasisPentanomial& other);
    bool operator==(const ECBasisPentanomial& other) const;
#if defined(SUITE_MODULE_BUILD)
    // Without SUITE_MODULE_BUILD the class declares no operator!=, so code that has to compile
    // both ways writes !(a == b).
    bool operator!=(const ECBasisPentanomial& other) const { return !(*this == other); }
#endif

    // The exponents rise from k1 to k3: the field polynomial x^163 + x^7 + x^6 + x^3 + 1 is held
    // as k1 = 3, k2 = 6, k3 = 7.
    ASNinteger k1;
    ASNinteger k2;
    ASNinteger k3;
};

// CHOICE { normalBasis NULL, trinomialBasis INTEGER, pentanomialBasis }.
class ECE2NFileldParameters : public ASNchoice {
public:
    // 0x05 is the DER tag of NULL, which is the normalBasis alternative. The other two start with
    // 0x02 (INTEGER) and 0x30 (SEQUENCE), so the first octet is enough to tell them apart.
    explicit ECE2NFileldParameters(unsigned char tag = 0x05);
    ~ECE2NFileldParameters() override;

    ASNobject** getAllowedList() const override;

    ECE2NFileldParameters& operator=(const ECE2NFileldParameters& other);
    bool operator==(const ECE2NFileldParameters& other) const;
#if defined(SUITE_MODULE_BUILD)
    bool operator!=(const ECE2NFileldParameters& other) const { return !(*this == other); }
#endif

    ASNnull normalBasis;
    // The middle exponent k of x^m + x^k + 1; for x^233 + x^74 + 1 it is 74, while the 233 is kept
    // in the m of the enclosing field description.
    ASNinteger trinomialBasis;
    ECBasisPentanomial pentanomialBasis;

private:
    // Mutable, so that a const member such as getAllowedList can fill it. The entries are plain
    // pointers and own nothing.
    mutable ASNobject* m_list[4];
};

// Characteristic-two field { m, basis, parameters }.
class ECE2NFileld : public ASNsequenceF {
public:
    explicit ECE2NFileld(unsigned char tag = 0);
    ~ECE2NFileld() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ECE2NFileld& operator=(const ECE2NFileld& other);
    bool operator==(const ECE2NFileld& other) const;
#if defined(SUITE_MODULE_BUILD)
    bool operator!=(const ECE2NFileld& other) const { return !(*this == other); }
#endif

    // Degree of the field, hence the bit length of its elements: with m = 233 an element takes
    // (233 + 7) / 8 = 30 octets, and an uncompressed point 1 + 2 * 30 = 61.
    ASNinteger m;
    // Names the kind of basis and so fixes which alternative parameters has to hold; change the
    // two together.
    ASNobjectId basis;
    ECE2NFileldParameters parameters;
};

// Keeps one curve in two forms: the encoded fields from version to hash, and the crypto library's
// domain reached through lvDomain. Arithmetic such as public-point derivation uses the second
// form, so code that edits the encoded fields directly must bring the library form into line
// before the domain is used again.
class ECSpecifiedDomain : public ASNsequenceF {
public:
    explicit ECSpecifiedDomain(unsigned char tag = 0x30);
    // Written out because the unique_ptr members rule out an implicit copy; the same holds for the
    // assignment operator. A new member has to be considered in both.
    ECSpecifiedDomain(const ECSpecifiedDomain& other);
    ~ECSpecifiedDomain() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool build(const LvEpDsaKeyDomain& d);
    bool build(const LvE2nDsaKeyDomain& d);
    bool build(const LvGeneralDsaKeyDomain& d);
    // Binary values come as pointer and length because they may contain zero octets. Only hashOid
    // has no length beside it.
    bool buildEpDomain(const char* p, unsigned int pLen, const char* a, unsigned int aLen, const char* b,
                       unsigned int bLen, const char* seed, unsigned int seedLen, const char* base,
                       unsigned int baseLen, const char* order, unsigned int orderLen, const char* cofactor,
                       unsigned int cofactorLen, const char* hashOid);
    // The two overloads differ in the number of exponents: a single k describes a trinomial basis,
    // k1 to k3 a pentanomial one. There is none for a normal basis.
    bool buildE2nDomain(unsigned int m, unsigned int k, const char* a, unsigned int aLen, const char* b,
                        unsigned int bLen, const char* seed, unsigned int seedLen, const char* base,
                        unsigned int baseLen, const char* order, unsigned int orderLen, const char* cofactor,
                        unsigned int cofactorLen, const char* hashOid);
    bool buildE2nDomain(unsigned int m, unsigned int k1, unsigned int k2, unsigned int k3, const char* a,
                        unsigned int aLen, const char* b, unsigned int bLen, const char* seed, unsigned int seedLen,
                        const char* base, unsigned int baseLen, const char* order, unsigned int orderLen,
                        const char* cofactor, unsigned int cofactorLen, const char* hashOid);

    // The caller has to know the field type beforehand, as there is one overload for prime and one
    // for characteristic-two domains and none for the general base type.
    bool exportDomain(LvEpDsaKeyDomain& d) const;
    bool exportDomain(LvE2nDsaKeyDomain& d) const;
    int setLvEpDomain();
    int setLvE2nDomain();
    // The pointer is borrowed, and callers must be ready for null: ECPrivateKey::bindExplicit
    // turns null into its result -5.
    const LvGeneralDsaKeyDomain* getLvDomain() const { return lvDomain; }

    int keyBits() const;
    // Rounds up to whole octets: 521 bits give (521 + 7) / 8 = 66.
    int keyBytes() const { return (keyBits() + 7) / 8; }

    ECSpecifiedDomain& operator=(const ECSpecifiedDomain& other);
    bool operator==(const ECSpecifiedDomain& other) const;
    bool operator!=(const ECSpecifiedDomain& other) const { return !(*this == other); }
    bool compare(const ECSpecifiedDomain& other) const;
    bool compare(const LvGeneralDsaKeyDomain& other) const;
    bool compare(const LvEpDsaKeyDomain& other) const;
    bool compare(const LvE2nDsaKeyDomain& other) const;

    // SEC 1 allows several encodings of one point, 02 or 03 followed by x alone and 04 followed by
    // x and y, so differing octets or lengths do not by themselves mean differing points.
    static bool compareECPoints(const unsigned char* l, unsigned long lLen, const unsigned char* r,
                                unsigned long rLen);
    static bool compareECPoints(const ASNoctstr& l, const ASNoctstr& r);
    // Leading zero octets do not change an unsigned value: 00 FF and FF are both 255, though their
    // lengths differ.
    static bool compareIntegers(const unsigned char* l, unsigned long lLen, const unsigned char* r,
                                unsigned long rLen);
    static bool compareIntegers(const ASNoctstr& l, const ASNoctstr& r);
    static bool compareDomains(const LvEpDsaKeyDomain& l, const LvEpDsaKeyDomain& r);
    static bool compareDomains(const LvE2nDsaKeyDomain& l, const LvE2nDsaKeyDomain& r);
    static bool compareDomains(const LvGeneralDsaKeyDomain& l, const LvGeneralDsaKeyDomain& r);

    // The crypto library's form of an explicit domain, made on first export:
    // constructing one is costly, and most keys name their curve instead.
    std::unique_ptr<LvEpDsaKeyDomain> epDomain;
    std::unique_ptr<LvE2nDsaKeyDomain> e2nDomain;
    // A plain pointer that owns nothing, unlike the two unique_ptr members above. Whoever keeps it
    // must make sure that its target lives long enough.
    const LvGeneralDsaKeyDomain* lvDomain;

    ASNinteger version;
    // An object identifier with a value whose type depends on it: the prime p as an INTEGER for a
    // prime field, or an ECE2NFileld structure for a characteristic-two field.
    AttributeValue fieldID;
    ECCurve curve;
    ASNoctstr base;
    // Order n of the base point, not the number of points on the curve, which is n times the
    // cofactor.
    ASNinteger order;
    ASNinteger cofactor;
    AlgorithmIdentifier hash;
    bool hasCofactor;
    bool hasHash;

private:
    bool copyCommonFrom(const ECSpecifiedDomain& other);
    bool setCommon(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
                   const unsigned char* base, unsigned int baseLen, const unsigned char* order,
                   unsigned int orderLen, const unsigned char* cofactor, unsigned int cofactorLen);
    bool buildE2nField(unsigned int m, int basisType, unsigned int k1, unsigned int k2, unsigned int k3);
    bool buildTail(const char* a, unsigned int aLen, const char* b, unsigned int bLen, const char* seed,
                   unsigned int seedLen, const char* base, unsigned int baseLen, const char* order,
                   unsigned int orderLen, const char* cofactor, unsigned int cofactorLen, const char* hashOid);
    int setLvDomainChecked(LvGeneralDsaKeyDomain& d, bool exported);
};

// The three alternatives start with different tags, 0x30 for the specified domain, 0x06 for the
// curve's object identifier and 0x05 for NULL, so a reader can choose by the first octet.
class ECDomainParameters : public ASNchoice {
public:
    explicit ECDomainParameters(unsigned char tag = 0x30);
    ECDomainParameters(const ECDomainParameters& other);
    ~ECDomainParameters() override;

    ASNobject** getAllowedList() const override;

    ECDomainParameters& operator=(const ASNobjectId& oid);
    ECDomainParameters& operator=(const ASNnull& n);
    ECDomainParameters& operator=(const ECSpecifiedDomain& d);
    ECDomainParameters& operator=(const ECDomainParameters& other);
    bool operator==(const ECDomainParameters& other) const;
    bool operator!=(const ECDomainParameters& other) const { return !(*this == other); }

    // 1 specified, 2 named curve, 3 implicitly CA, 0 nothing chosen.
    int getType() const;
    // Null means that no curve is available; ECPrivateKey then neither derives a public point nor
    // signs.
    const LvGeneralDsaKeyDomain* getLvDomain() const;
    int getGenOrder() const;
    int keyBits() const;
    // ECPrivateKey::build pads the private scalar to this many octets, and stores it as given when
    // the result is not positive.
    int keyBytes() const { return (keyBits() + 7) / 8; }

    bool compare(const ECSpecifiedDomain& s) const;
    bool compare(const ASNobjectId& oid) const;
    bool compare(const ECDomainParameters& other) const;
    bool compare(const LvGeneralDsaKeyDomain& d) const;

    ECSpecifiedDomain specifiedDomain;
    ASNobjectId namedCurve;
    ASNnull implicitlyCA;

private:
    mutable ASNobject* m_list[4];
};

// Bit length of a big-endian unsigned value (leading zero octets ignored).
unsigned int ecOctetsBitLength(const unsigned char* p, unsigned long n);

#endif
