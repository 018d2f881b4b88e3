// Turns one ASN.1 SEQUENCE of four mandatory members and two optional ones into fields and back,
// and fills it from plain values. The flags wasAlgId and wasAlgRef decide whether the optional
// members exist; reading sets them through a table, while writing, length and digest consult them
// in the same member order. The typed build methods all end in the build() that takes an
// ASNobjectId, which stores the parameters through setParams() as an element of open type.
// buildPkcs15AlgNull() fills the members itself. Integers are held as octets and become machine
// numbers in toUnsignedLong(), which the getters share.
#define ASN_UNIT "libpkcs15/asnpkcs15algorithminfo"
#include "asnpkcs15algorithminfo.h"

#include <new>

#include "asnpkcs15util.h"
#include "libfmtasn/libasn/asnbool.h"
#include "libfmtasn/libx509/dhparam.h"
#include "libfmtasn/libx509/dsapukey.h"
#include "libfmtasn/libx509/ecdomain.h"

ASNPkcs15AlgorithmInfo::ASNPkcs15AlgorithmInfo(unsigned char tag)
    : ASNsequenceF(tag), reference(0), algorithm(0), parameters(TAG_ANY), supportedOperations(0x03, 0),
      algId(0), algRef(0), wasAlgId(false), wasAlgRef(false)
{
    supportedOperations.clean();
}

ASNPkcs15AlgorithmInfo::~ASNPkcs15AlgorithmInfo() = default;

// Returns the object to its just-constructed state, but leaves its own tag alone, so a value built
// for a particular tag can be reused for another read.
void ASNPkcs15AlgorithmInfo::clean()
{
    reference.clean();
    algorithm.clean();
    parameters.clean();
    // Restores the open tag given by the constructor, whatever tag an earlier value has left in
    // the member.
    parameters.tag = TAG_ANY;
    supportedOperations.clean();
    algId.clean();
    algRef.clean();
    wasAlgId = wasAlgRef = false;
}

// The result is 1 on success; a result below 1 from a mandatory member ends the read at once and
// is passed on unchanged. Because clean() runs first, a failed read leaves none of the previous
// value behind, only the members read before the failure.
long ASNPkcs15AlgorithmInfo::read_contents(GenericFile* file, long length)
{
    clean();
    Pkcs15Cursor cur(file, length);
    long r;
    if ((r = cur.readMember(reference)) < 1 || (r = cur.readMember(algorithm)) < 1 ||
        (r = cur.readElement(parameters)) < 1 || (r = cur.readMember(supportedOperations)) < 1)
        return r;
    // Both optional members may be missing, so the body may properly end here; the cursor then
    // decides the final result.
    if (cur.done())
        return cur.result();
    // Each row pairs the tag to expect with the member that receives it and the flag that records
    // its presence. The rows stand in encoding order: OBJECT IDENTIFIER (0x06), then INTEGER
    // (0x02).
    Pkcs15Optional m[] = {
        {0x06, 0, &algId, &wasAlgId, false, nullptr, nullptr},
        {0x02, 0, &algRef, &wasAlgRef, false, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 2, 2);
}

// Stops at the first member whose write gives 0 or less and returns that result. Order and flags
// must match lenOfBody(), or the length announced for the sequence would not fit the octets that
// follow.
long ASNPkcs15AlgorithmInfo::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(reference, true, file)) <= 0 || (r = pkcs15Write(algorithm, true, file)) <= 0 ||
        (r = pkcs15Write(parameters, true, file)) <= 0 ||
        (r = pkcs15Write(supportedOperations, true, file)) <= 0 ||
        (r = pkcs15Write(algId, wasAlgId, file)) <= 0 || (r = pkcs15Write(algRef, wasAlgRef, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15AlgorithmInfo::lenOfBody() const
{
    return reference.getLength() + algorithm.getLength() + parameters.getLength() +
           supportedOperations.getLength() + pkcs15Len(algId, wasAlgId) + pkcs15Len(algRef, wasAlgRef);
}

// Feeds the same members in the same order as write_contents(). A new member has to be added to
// reading, writing, length, digest, clean() and operator= together.
void ASNPkcs15AlgorithmInfo::digestOfBody(LvHash* hash) const
{
    reference.computeDigest(hash);
    algorithm.computeDigest(hash);
    parameters.computeDigest(hash);
    supportedOperations.computeDigest(hash);
    if (wasAlgId)
        algId.computeDigest(hash);
    if (wasAlgRef)
        algRef.computeDigest(hash);
}

// Converts into a local element first, so when value cannot be copied the parameters held so far
// stay as they were.
bool ASNPkcs15AlgorithmInfo::setParams(const ASNobject& value)
{
    ASNany copy(TAG_ANY);
    if (copy.copyObject(&value, 0) != 1)
        return false;
    parameters = copy;
    return true;
}

// Parses the stored element into the caller's typed object; false means that the element did not
// read as that type.
bool ASNPkcs15AlgorithmInfo::getParams(ASNobject& out) const { return out.readAny(&parameters) == 1; }

// All other builders except buildPkcs15AlgNull() arrive here. An object identifier without numbers
// means no algId, and a negative cardRef means no algRef: cardRef 0 is encoded as a reference of
// 0, while -1 leaves the member out. Running out of memory is reported as 0 and does not leave the
// method as an exception.
int ASNPkcs15AlgorithmInfo::build(unsigned long ref, unsigned long alg, const ASNobject& params,
                                  Operations operations, const ASNobjectId& oid, int cardRef)
{
    try {
        // Done before anything else is assigned, so parameters that cannot be copied leave the
        // other members untouched.
        if (!setParams(params))
            return 0;
        reference = static_cast<unsigned long long>(ref);
        algorithm = static_cast<unsigned long long>(alg);
        supportedOperations.clean();
        if (supportedOperations.build(operations) != 1)
            return 0;
        wasAlgId = oid.getNumberCount() > 0;
        // Emptied even when the member is to be absent, so that no old identifier lingers behind a
        // false flag.
        algId.clean();
        if (wasAlgId)
            algId = oid;
        wasAlgRef = cardRef >= 0;
        algRef.clean();
        if (wasAlgRef)
            algRef = static_cast<unsigned long long>(cardRef);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ASNPkcs15AlgorithmInfo::build(unsigned long ref, unsigned long alg, const ASNobject& params,
                                  Operations operations, const char* text, int cardRef)
{
    // A null or empty text leaves this identifier without numbers, which the other build() takes
    // as absent. A text that does not parse returns 0 before any member changes.
    ASNobjectId oid(0);
    if (text != nullptr && *text != '\0' && oid.build(text, nullptr) != 1)
        return 0;
    return build(ref, alg, params, operations, oid, cardRef);
}

// The name fixes nothing in the result: both the algorithm number and the parameters are encoded
// just as the caller passes them.
int ASNPkcs15AlgorithmInfo::buildRSAParameters(unsigned long ref, const ASNobject& p, Operations ops,
                                               unsigned long alg, const char* oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildRSAParameters(unsigned long ref, const ASNobject& p, Operations ops,
                                               unsigned long alg, const ASNobjectId& oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildRSAParameters(unsigned long ref, Operations ops, unsigned long alg,
                                               const char* oid, int cardRef)
{
    // Parameters are mandatory in the sequence, so an algorithm that has none still gets an ASN.1
    // NULL in their place.
    ASNnull null(0);
    return build(ref, alg, null, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildRSAParameters(unsigned long ref, Operations ops, unsigned long alg,
                                               const ASNobjectId& oid, int cardRef)
{
    ASNnull null(0);
    return build(ref, alg, null, ops, oid, cardRef);
}

// The typed argument only narrows what callers can pass; from here on it is handled as a general
// ASNobject. The same holds for the EC and Diffie-Hellman builders below.
int ASNPkcs15AlgorithmInfo::buildDSAParameters(unsigned long ref, const DSAParameters& p, Operations ops,
                                               unsigned long alg, const char* oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildDSAParameters(unsigned long ref, const DSAParameters& p, Operations ops,
                                               unsigned long alg, const ASNobjectId& oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildECParameters(unsigned long ref, const ECDomainParameters& p, Operations ops,
                                              unsigned long alg, const char* oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildECParameters(unsigned long ref, const ECDomainParameters& p, Operations ops,
                                              unsigned long alg, const ASNobjectId& oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildPkcs3DHParameter(unsigned long ref, const Pkcs3DHParameter& p, Operations ops,
                                                  unsigned long alg, const char* oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildPkcs3DHParameter(unsigned long ref, const Pkcs3DHParameter& p, Operations ops,
                                                  unsigned long alg, const ASNobjectId& oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildX942DomainParameters(unsigned long ref, const X942DomainParameters& p,
                                                      Operations ops, unsigned long alg, const char* oid,
                                                      int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

int ASNPkcs15AlgorithmInfo::buildX942DomainParameters(unsigned long ref, const X942DomainParameters& p,
                                                      Operations ops, unsigned long alg,
                                                      const ASNobjectId& oid, int cardRef)
{
    return build(ref, alg, p, ops, oid, cardRef);
}

// Marks the entry with an algorithm number of the single octet FF, which as a signed INTEGER is -1
// and which getAlgorithm() reports as -1. Parameters are NULL, the only operation is GENERATE_KEY,
// and algId is always absent.
int ASNPkcs15AlgorithmInfo::buildPkcs15AlgNull(unsigned long ref, int cardRef)
{
    try {
        reference = static_cast<unsigned long long>(ref);
        // Built from the raw octet because assigning an unsigned number could not express -1.
        algorithm.build("\xFF", 1);
        ASNnull null(0);
        if (!setParams(null))
            return 0;
        supportedOperations.clean();
        if (supportedOperations.build(static_cast<unsigned long>(ASNPkcs15Operations::GENERATE_KEY)) != 1)
            return 0;
        algId.clean();
        wasAlgId = false;
        wasAlgRef = cardRef >= 0;
        algRef.clean();
        if (wasAlgRef)
            algRef = static_cast<unsigned long long>(cardRef);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Leading zero octets are dropped before the size is judged: 00 01 02 becomes (1 << 8) | 2 = 258,
// and 00 FF FF FF FF still counts as four octets. The result for five or more significant octets
// equals that for FF FF FF FF, so callers who must tell them apart have to check the length, as
// getAlgorithm() does.
unsigned long ASNPkcs15AlgorithmInfo::toUnsignedLong(const ASNoctstr& integer)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(integer.getMemory());
    long n = integer.getContentsLength();
    if (p == nullptr)
        return 0;
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    if (n == 0)
        return 0;
    if (n > 4)
        return 0xFFFFFFFFUL;
    unsigned long v = 0;
    for (long i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

unsigned long ASNPkcs15AlgorithmInfo::getReference() const { return toUnsignedLong(reference); }

unsigned long ASNPkcs15AlgorithmInfo::getCardReference() const { return toUnsignedLong(algRef); }

long ASNPkcs15AlgorithmInfo::getAlgorithm() const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(algorithm.getMemory());
    // Must come before the unsigned conversion, which would turn the lone octet FF into 255. A
    // real 255 is encoded as 00 FF, has two octets and so passes this test.
    if (p != nullptr && algorithm.getContentsLength() == 1 && p[0] == 0xFF)
        return -1;
    const unsigned long v = toUnsignedLong(algorithm);
    long n = algorithm.getContentsLength();
    // Counts the significant octets again, since the converted value alone cannot show whether it
    // was capped.
    while (n > 0 && p != nullptr && *p == 0) {
        ++p;
        --n;
    }
    if (n > 4)
        return -2;
    return static_cast<long>(v);
}

ASNPkcs15AlgorithmInfo& ASNPkcs15AlgorithmInfo::operator=(const ASNPkcs15AlgorithmInfo& other)
{
    if (this == &other)
        return *this;
    tag = other.tag;
    flags = other.flags;
    explTag = other.explTag;
    // Both optional members are copied whether present or not; the flags copied below say whether
    // they count.
    reference = other.reference;
    algorithm = other.algorithm;
    parameters = other.parameters;
    pkcs15Assign(supportedOperations, other.supportedOperations);
    algId = other.algId;
    algRef = other.algRef;
    wasAlgId = other.wasAlgId;
    wasAlgRef = other.wasAlgRef;
    return *this;
}
