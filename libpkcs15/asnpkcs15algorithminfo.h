// AlgorithmInfo: one supported algorithm of a card (its reference, number,
// parameters, operations, identifier and card reference).
#ifndef LIBPKCS15_ASNPKCS15ALGORITHMINFO_H
#define LIBPKCS15_ASNPKCS15ALGORITHMINFO_H

#include "asnpkcs15operations.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnseql.h"

// Forward declarations are enough here because the builders take these types by reference; the
// source file includes the full definitions, which it needs to pass them on as ASNobject.
class DSAParameters;
class ECDomainParameters;
class Pkcs3DHParameter;
class X942DomainParameters;

// The members are public and can be set directly. Whoever sets algId or algRef by hand must set
// the matching flag too, since a value behind a false flag is neither written, measured nor
// digested.
class ASNPkcs15AlgorithmInfo : public ASNsequenceF {
public:
    typedef ASNPkcs15Operations::Operations Operations;

    explicit ASNPkcs15AlgorithmInfo(unsigned char tag = 0);
    ~ASNPkcs15AlgorithmInfo() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Returns 1 when all members are set and 0 otherwise. Pass an empty algId or a negative algRef
    // to leave that member out.
    int build(unsigned long reference, unsigned long algorithm, const ASNobject& parameters,
              Operations operations, const ASNobjectId& algId, int algRef);
    // Same as above with the identifier as text; null or an empty string leaves it out.
    int build(unsigned long reference, unsigned long algorithm, const ASNobject& parameters,
              Operations operations, const char* algIdText, int algRef);

    int buildRSAParameters(unsigned long reference, const ASNobject& parameters, Operations operations,
                           unsigned long algorithm, const char* algId, int algRef);
    int buildRSAParameters(unsigned long reference, const ASNobject& parameters, Operations operations,
                           unsigned long algorithm, const ASNobjectId& algId, int algRef);
    // These two overloads take no parameters argument and encode NULL instead.
    int buildRSAParameters(unsigned long reference, Operations operations, unsigned long algorithm,
                           const char* algId, int algRef);
    int buildRSAParameters(unsigned long reference, Operations operations, unsigned long algorithm,
                           const ASNobjectId& algId, int algRef);
    int buildDSAParameters(unsigned long reference, const DSAParameters& parameters, Operations operations,
                           unsigned long algorithm, const char* algId, int algRef);
    int buildDSAParameters(unsigned long reference, const DSAParameters& parameters, Operations operations,
                           unsigned long algorithm, const ASNobjectId& algId, int algRef);
    int buildECParameters(unsigned long reference, const ECDomainParameters& parameters, Operations operations,
                          unsigned long algorithm, const char* algId, int algRef);
    int buildECParameters(unsigned long reference, const ECDomainParameters& parameters, Operations operations,
                          unsigned long algorithm, const ASNobjectId& algId, int algRef);
    int buildPkcs3DHParameter(unsigned long reference, const Pkcs3DHParameter& parameters,
                              Operations operations, unsigned long algorithm, const char* algId, int algRef);
    int buildPkcs3DHParameter(unsigned long reference, const Pkcs3DHParameter& parameters,
                              Operations operations, unsigned long algorithm, const ASNobjectId& algId,
                              int algRef);
    int buildX942DomainParameters(unsigned long reference, const X942DomainParameters& parameters,
                                  Operations operations, unsigned long algorithm, const char* algId, int algRef);
    int buildX942DomainParameters(unsigned long reference, const X942DomainParameters& parameters,
                                  Operations operations, unsigned long algorithm, const ASNobjectId& algId,
                                  int algRef);
    // For an entry without a real algorithm; getAlgorithm() gives -1 for it afterwards.
    int buildPkcs15AlgNull(unsigned long reference, int algRef);

    // Accepts a value of whatever ASN.1 type the algorithm calls for; false leaves the old
    // parameters in place.
    bool setParams(const ASNobject& value);
    // The caller chooses the type of out, normally after looking at getAlgorithm(), because
    // nothing here says which type the parameters have.
    bool getParams(ASNobject& out) const;

    // Big-endian unsigned value; 0 without significant bytes, all ones beyond four.
    static unsigned long toUnsignedLong(const ASNoctstr& integer);
    unsigned long getReference() const;
    // Does not look at wasAlgRef, so test that flag first: a card reference of 0 is valid and
    // gives 0 as well.
    unsigned long getCardReference() const;
    // -1 for the null algorithm, -2 beyond four significant bytes.
    long getAlgorithm() const;

    // Member by member, the tag state included; a CONST value is copied too.
    ASNPkcs15AlgorithmInfo& operator=(const ASNPkcs15AlgorithmInfo& other);

    // Unsigned numbers assigned here are kept as INTEGER octets; use the getters to read them
    // within their 32-bit limit.
    ASNinteger reference;
    ASNinteger algorithm;
    // Kept as one whole element, so parameters of an unfamiliar type can still be written again.
    ASNany parameters;
    ASNPkcs15Operations supportedOperations;
    ASNobjectId algId;
    ASNinteger algRef;

    // Presence flags of the two OPTIONAL members, not part of the encoding themselves.
    bool wasAlgId;
    bool wasAlgRef;
};

#endif
