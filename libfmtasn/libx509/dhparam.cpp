// PKCS#3 and X9.42 Diffie-Hellman domain parameters: encodings, sizes, the
// public value, the group check and the conversions with Dss-Parms.
#define ASN_UNIT "libfmtasn/libx509/dhparam"
#include "dhparam.h"

#include <new>
#include <stdexcept>

#include "LvException.h"
#include "LvOctMem.h"
#include "asnany.h"
#include "asnassert.h"
#include "dsapukey.h"
#include "keyfields.h"
#include "lvnumbers/lvn.h"

using namespace keyfields;

namespace {

// Reads, writes, hashes, compares and converts two layouts of Diffie-Hellman parameters and the
// validation parameters nested in one of them. Required fields go through the shared keyfields
// helpers; optional ones depend on has flags, which reading and building set and which writing,
// length and digest consult, so those three must agree on fields and order. Conversions carry
// numbers as octet strings between the ASN.1 integers, LvN and LvGFpKeyDomain. The PKCS#3 layout
// has no q, so its exports derive one, and its export to a domain goes through DSAParameters
// first.
const std::size_t MAX_OCTETS = 2048;

LvN numberOf(const ASNinteger& v)
{
    const unsigned int n = countOf(v);
    // An integer without octets becomes a default LvN, so the octet constructor is not called with
    // a length of zero.
    return n == 0 ? LvN() : LvN(octetsOf(v), n, 0);
}

bool storeNumber(ASNinteger& field, const LvN& value)
{
    // A value that reports no octets still gets a buffer of one, so the scratch memory is never
    // empty.
    const unsigned int len = value.octets() ? value.octets() : 1;
    LvOctMem scratch(len);
    const unsigned int got = value.asOctetString(scratch, len, false);
    // The octets are a magnitude, while a DER INTEGER is signed: a lone octet 80 would read as
    // -128. Hence buildNonNegative.
    return got != 0 && field.buildNonNegative(scratch, got) == 1;
}

// Also drops the CONST and COPY flags, so that a field used again does not carry the marks of its
// earlier value into the next read or build.
void cleanField(ASNobject& f)
{
    f.clean();
    f.flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
}

// Lets fetch serve getP, getQ and getG alike, since they share one signature.
typedef unsigned (LvGFpKeyDomain::*DomainGetter)(LvOctet*, unsigned) const;

bool fetch(const LvGFpKeyDomain& domain, DomainGetter get, ASNinteger& field)
{
    LvOctMem buf(4096);
    const unsigned n = (domain.*get)(buf, 4096);
    // A count of 0 from the getter is taken as failure, so a missing component is not stored as an
    // empty integer.
    return n != 0 && field.buildNonNegative(buf, n) == 1;
}

// Counts whole octets, not the exact bit length: a 1023-bit number fills 128 octets and gives
// 1024, and the number 1 gives 8.
int bitsOf(const ASNinteger& v) { return static_cast<int>(significantOctets(v) * 8); }

// Reads the next element when its identifier is `id`, keeping the received
// octets as the holder's flags ask: the element is looked at as a raw value
// and then read again in place (or decoded from the raw value when the stream
// cannot step back). 0 when the identifier is another.
long readTyped(const ASNobject& holder, GenericFile* file, long length, long& consumed, ASNobject& field,
               const ASNany& element, long elementLength, long start)
{
    // Reading again from the start lets the field follow the holder's flags. readField advances
    // consumed itself here.
    if (start >= 0 && file->set_pos(start) == 0) {
        const long r = readField(holder, file, length, field, consumed);
        if (r <= 0)
            return r;
        // The second reading must cover exactly the octets of the first, else the positions of the
        // elements behind it would be off.
        return r == elementLength ? 1 : EASN_NOMATCH;
    }
    const int ar = field.readAny(&element);
    if (ar != 1)
        return ar;
    // Nothing was read from the file on this path, so the element is counted by hand; the caller's
    // raw read advanced only a copy of consumed.
    consumed += elementLength;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pkcs3DHParameter

Pkcs3DHParameter::Pkcs3DHParameter(unsigned char t)
    : ASNsequenceF(t), p(), g(), privateValueLength(), hasPrivateValueLength(false)
{
}

Pkcs3DHParameter::~Pkcs3DHParameter() {}

void Pkcs3DHParameter::clean()
{
    cleanField(p);
    cleanField(g);
    cleanField(privateValueLength);
    hasPrivateValueLength = false;
}

// Gives 1 only when the fields fill length exactly; a result of 0 or less from a field is passed
// on at once, and the fields read before it stay filled.
long Pkcs3DHParameter::read_contents(GenericFile* file, long length)
{
    this->clean();
    long consumed = 0;
    long r = readField(*this, file, length, p, consumed);
    if (r <= 0)
        return r;
    r = readField(*this, file, length, g, consumed);
    if (r <= 0)
        return r;
    // Ending after g is valid and leaves the flag false from clean. With a 1024-bit p whose top
    // bit is set (132 octets encoded) and g = 2 (3 octets), a length of 135 stops here, while 139
    // leaves 4 octets for a privateValueLength such as 225.
    if (consumed == length)
        return 1;
    r = readField(*this, file, length, privateValueLength, consumed);
    if (r <= 0)
        return r;
    hasPrivateValueLength = true;
    return consumed == length ? 1 : EASN_NOMATCH;
}

long Pkcs3DHParameter::write_contents(GenericFile* file) const
{
    // The optional field stands last, so a count of 2 leaves it out. The same array and count
    // serve length and digest; a change in one of the three alone would make the header disagree
    // with the contents.
    const ASNobject* const fields[] = {&p, &g, &privateValueLength};
    return writeFields(file, fields, hasPrivateValueLength ? 3 : 2);
}

long Pkcs3DHParameter::lenOfBody() const
{
    const ASNobject* const fields[] = {&p, &g, &privateValueLength};
    return lengthOfFields(fields, hasPrivateValueLength ? 3 : 2);
}

void Pkcs3DHParameter::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&p, &g, &privateValueLength};
    digestFields(hash, fields, hasPrivateValueLength ? 3 : 2);
}

int Pkcs3DHParameter::keyBits() const { return bitsOf(p); }
int Pkcs3DHParameter::keyBytes() const { return static_cast<int>(significantOctets(p)); }

// Does not look at hasPrivateValueLength, so the result has a meaning only while that flag is set.
uint64_t Pkcs3DHParameter::prvKeyBits() const
{
    try {
        return static_cast<unsigned long long>(privateValueLength);
    } catch (const std::overflow_error&) {
        return 0;
    }
}

uint64_t Pkcs3DHParameter::prvKeyBytes() const
{
    const uint64_t bits = prvKeyBits();
    // Rounds up by the remainder: 225 bits give 28 + 1 = 29 octets. Adding 7 before dividing could
    // wrap for values near 2^64.
    return bits / 8 + (bits % 8 ? 1 : 0);
}

// Uses p and g alone; privateValueLength is not applied to x.
bool Pkcs3DHParameter::computePublicKey(const ASNinteger& x, ASNinteger& y) const
{
    return dsaComputePublicValue(p, g, x, y);
}

// The object is not cleaned first, so after false p may already be the new one while the rest is
// still old.
bool Pkcs3DHParameter::build(const DSAParameters& params)
{
    if (!copyInteger(p, params.p) || !copyInteger(g, params.g))
        return false;
    try {
        // A 160-bit q has 20 octets and gives 161; the build from a key domain counts the bits of
        // q - 1 and gives 160 for the same q.
        privateValueLength = static_cast<unsigned long long>(significantOctets(params.q) * 8 + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    hasPrivateValueLength = true;
    return true;
}

int Pkcs3DHParameter::groupExport(DSAParameters& params) const
{
    if (!copyInteger(params.p, p) || !copyInteger(params.g, g))
        return 0;
    try {
        LvN q;
        if (hasPrivateValueLength) {
            // The bound of the private values, so that a build from this group
            // gives back the same length (the bit length of q - 1).
            const uint64_t bits = prvKeyBits();
            // A zero also stands for a length beyond 64 bits, as prvKeyBits reports it, so both
            // are refused. The upper limit of 16384 bits bounds the shift below.
            if (bits == 0 || bits > 8 * MAX_OCTETS)
                return 0;
            // With a length of 3, q becomes 8, and q - 1 = 7 has 3 bits again. Such a q is a power
            // of two: it bounds the private values and is not a prime subgroup order.
            q = LvN(1, 1) << static_cast<unsigned int>(bits);
        } else {
            if (significantOctets(p) > MAX_OCTETS || !present(p))
                return 0;
            // For a prime p this is the order of the whole multiplicative group, the widest bound
            // possible when no length is given.
            q = numberOf(p) - 1u;
        }
        return storeNumber(params.q, q) ? 1 : 0;
    } catch (const LvException&) {
        return 0;
    }
}

bool Pkcs3DHParameter::build(const LvGFpKeyDomain& domain)
{
    this->clean();
    try {
        if (!fetch(domain, &LvGFpKeyDomain::getP, p) || !fetch(domain, &LvGFpKeyDomain::getG, g))
            return false;
        const LvN q = domain.getQ();
        // Zero is handled apart so that 1 is not subtracted from it. For q = 11, q - 1 = 10 is
        // 1010 in binary, which gives 4.
        privateValueLength = static_cast<unsigned long long>(q > 0u ? (q - 1u).bits() : 0u);
    } catch (const LvException& e) {
        rethrow(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
    hasPrivateValueLength = true;
    return true;
}

int Pkcs3DHParameter::groupExport(LvGFpKeyDomain& domain) const
{
    // The detour through DSAParameters keeps the choice of q in one place, so both exports yield
    // the same group.
    DSAParameters group;
    if (groupExport(group) != 1)
        return 0;
    try {
        domain.setP(octetsOf(group.p), countOf(group.p));
        domain.setQ(octetsOf(group.q), countOf(group.q));
        domain.setG(octetsOf(group.g), countOf(group.g));
    } catch (const LvWrongSyntaxException&) {
        // Values the domain refuses give 0, while other LvException errors leave as exceptions. In
        // both cases the domain may already hold some of the new numbers.
        return 0;
    } catch (const LvException& e) {
        rethrow(e);
    }
    return 1;
}

bool Pkcs3DHParameter::compare(const Pkcs3DHParameter& other) const
{
    return sameOctets(p, other.p) && sameOctets(g, other.g);
}

bool Pkcs3DHParameter::compare(const DSAParameters& params) const
{
    return sameOctets(p, params.p) && sameOctets(g, params.g);
}

Pkcs3DHParameter& Pkcs3DHParameter::operator=(const Pkcs3DHParameter& other)
{
    if (this != &other) {
        p = other.p;
        g = other.g;
        privateValueLength = other.privateValueLength;
        hasPrivateValueLength = other.hasPrivateValueLength;
    }
    takeLengthForms(other);
    return *this;
}

bool Pkcs3DHParameter::operator==(const Pkcs3DHParameter& other) const
{
    // privateValueLength counts only when both sides have it, so a leftover number behind a false
    // flag does not make two equal groups differ.
    return compare(other) && hasPrivateValueLength == other.hasPrivateValueLength &&
           (!hasPrivateValueLength || sameOctets(privateValueLength, other.privateValueLength));
}

// ---------------------------------------------------------------------------
// X942ValidationParams

X942ValidationParams::X942ValidationParams(unsigned char t) : ASNsequenceF(t), seed(), pgenCounter() {}
X942ValidationParams::~X942ValidationParams() {}

void X942ValidationParams::clean()
{
    cleanField(seed);
    cleanField(pgenCounter);
}

long X942ValidationParams::read_contents(GenericFile* file, long length)
{
    this->clean();
    ASNobject* const fields[] = {&seed, &pgenCounter};
    return readFields(*this, file, length, fields, 2);
}

long X942ValidationParams::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&seed, &pgenCounter};
    return writeFields(file, fields, 2);
}

long X942ValidationParams::lenOfBody() const
{
    const ASNobject* const fields[] = {&seed, &pgenCounter};
    return lengthOfFields(fields, 2);
}

void X942ValidationParams::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&seed, &pgenCounter};
    digestFields(hash, fields, 2);
}

bool X942ValidationParams::setSeed(const unsigned char* octets, unsigned long length)
{
    // The seed is given in whole octets, so the bit string has no unused bits at its end.
    return seed.build(reinterpret_cast<const char*>(octets), static_cast<long>(length), 0) == 1;
}

const unsigned char* X942ValidationParams::getSeed(unsigned long* length) const
{
    const char* m = seed.getMemory();
    const long n = seed.getContentsLength();
    // The contents begin with the unused-bits octet, so a single octet means an empty seed; 21
    // octets of contents hold a seed of 20.
    if (m == nullptr || n <= 1)
        return nullptr;
    if (length)
        *length = static_cast<unsigned long>(n - 1);
    // Points into the memory of seed itself: the caller must not free it, and must not use it
    // after the seed changes.
    return reinterpret_cast<const unsigned char*>(m + 1);
}

bool X942ValidationParams::setCounter(unsigned long counter)
{
    try {
        pgenCounter = static_cast<unsigned long long>(counter);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint64_t X942ValidationParams::getCounter() const
{
    try {
        return static_cast<unsigned long long>(pgenCounter);
    } catch (const std::overflow_error&) {
        // A counter of exactly 2^64 - 1 gives this same result, so the two cases cannot be told
        // apart here.
        return ~static_cast<uint64_t>(0);
    }
}

bool X942ValidationParams::build(const unsigned char* octets, unsigned long length, unsigned long counter)
{
    const bool ok = setSeed(octets, length);
    setCounter(counter);
    return ok;
}

X942ValidationParams& X942ValidationParams::operator=(const X942ValidationParams& other)
{
    if (this != &other) {
        seed = other.seed;
        pgenCounter = other.pgenCounter;
    }
    takeLengthForms(other);
    return *this;
}

bool X942ValidationParams::operator==(const X942ValidationParams& other) const
{
    return seed == other.seed && pgenCounter == other.pgenCounter;
}

// ---------------------------------------------------------------------------
// X942DomainParameters

X942DomainParameters::X942DomainParameters(unsigned char t)
    : ASNsequenceF(t), p(), g(), q(), j(), validationParms(), hasJ(false), hasValidationParms(false)
{
}

X942DomainParameters::~X942DomainParameters() {}

void X942DomainParameters::clean()
{
    cleanField(p);
    cleanField(g);
    cleanField(q);
    cleanField(j);
    validationParms.clean();
    validationParms.flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
    hasJ = false;
    hasValidationParms = false;
}

long X942DomainParameters::read_contents(GenericFile* file, long length)
{
    this->clean();
    long consumed = 0;
    // In this layout g comes before q, unlike Dss-Parms with p, q, g; swapping them would still
    // decode, but into the wrong fields.
    ASNobject* const fields[] = {&p, &g, &q};
    for (ASNobject* f : fields) {
        const long r = readField(*this, file, length, *f, consumed);
        if (r <= 0)
            return r;
    }
    // At most two optional elements follow: j, then the validation parameters.
    for (int n = 0; n < 2 && consumed < length; ++n) {
        // Remembered before the raw look, so that readTyped can step back to the identifier of the
        // element.
        const long start = file->get_pos();
        ASNany element(TAG_ANY);
        // The raw look counts in a copy; consumed must still mark the start of the element,
        // because readTyped advances it itself.
        long elementConsumed = consumed;
        const long r = readField(*this, file, length, element, elementConsumed);
        if (r <= 0)
            return r;
        ASNobject* target = nullptr;
        bool* flag = nullptr;
        // An INTEGER is j, and only as the first optional element; a SEQUENCE holds the validation
        // parameters. A second j, a j after the SEQUENCE or another tag ends in EASN_NOMATCH.
        if (element.tag == 0x02 && !hasJ && !hasValidationParms) {
            target = &j;
            flag = &hasJ;
        } else if (element.tag == 0x30 && !hasValidationParms) {
            target = &validationParms;
            flag = &hasValidationParms;
        } else {
            return EASN_NOMATCH;
        }
        // The flag is set only after the element is decoded, so a failed one stays marked as
        // absent.
        const long tr = readTyped(*this, file, length, consumed, *target, element, r, start);
        if (tr != 1)
            return tr;
        *flag = true;
    }
    // Octets left after two optional elements make the value fail here.
    return consumed == length ? 1 : EASN_NOMATCH;
}

long X942DomainParameters::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&p, &g, &q};
    long r = writeFields(file, fields, 3);
    if (r <= 0)
        return r;
    // j has to go out before the validation parameters, the order read_contents insists on.
    if (hasJ && (r = j.write(file)) <= 0)
        return r;
    if (hasValidationParms && (r = validationParms.write(file)) <= 0)
        return r;
    return 1;
}

long X942DomainParameters::lenOfBody() const
{
    const ASNobject* const fields[] = {&p, &g, &q};
    long n = lengthOfFields(fields, 3);
    if (hasJ)
        n += j.getLength();
    if (hasValidationParms)
        n += validationParms.getLength();
    return n;
}

void X942DomainParameters::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&p, &g, &q};
    digestFields(hash, fields, 3);
    if (hasJ)
        j.computeDigest(hash);
    if (hasValidationParms)
        validationParms.computeDigest(hash);
}

int X942DomainParameters::keyBits() const { return bitsOf(p); }
int X942DomainParameters::keyBytes() const { return static_cast<int>(significantOctets(p)); }
int X942DomainParameters::prvKeyBits() const { return bitsOf(q); }
int X942DomainParameters::prvKeyBytes() const { return static_cast<int>(significantOctets(q)); }

bool X942DomainParameters::computePublicKey(const ASNinteger& x, ASNinteger& y) const
{
    return dsaComputePublicValue(p, g, x, y);
}

bool X942DomainParameters::build(const DSAParameters& params, bool computeCofactor)
{
    if (!copyInteger(p, params.p) || !copyInteger(q, params.q) || !copyInteger(g, params.g))
        return false;
    // Both flags fall before the cofactor is worked out, so the values of an earlier group no
    // longer count, even when a later step fails.
    hasJ = false;
    hasValidationParms = false;
    if (!computeCofactor)
        return true;
    // An absent q would be a division by zero below, and the size limit keeps the arithmetic
    // bounded.
    if (!present(q) || significantOctets(p) > MAX_OCTETS || significantOctets(q) > MAX_OCTETS)
        return false;
    try {
        const LvN P = numberOf(p), Q = numberOf(q);
        if (P < 1u)
            return false;
        // For p = 23 and q = 11 this gives j = 22 / 11 = 2. The division drops a remainder: with q
        // = 5 it gives 4, although 4 * 5 + 1 is not 23. Whether the group fits is a matter for
        // checkComponents.
        if (!storeNumber(j, (P - 1u) / Q))
            return false;
    } catch (const LvException&) {
        return false;
    }
    hasJ = true;
    return true;
}

bool X942DomainParameters::build(const LvGFpKeyDomain& domain, bool computeCofactor)
{
    this->clean();
    try {
        if (!fetch(domain, &LvGFpKeyDomain::getP, p) || !fetch(domain, &LvGFpKeyDomain::getQ, q) ||
            !fetch(domain, &LvGFpKeyDomain::getG, g))
            return false;
        if (computeCofactor) {
            const LvN P = numberOf(p), Q = numberOf(q);
            if (Q == 0u || P == 0u || !storeNumber(j, (P - 1u) / Q))
                return false;
            hasJ = true;
        }
        LvOctMem buf(4096);
        const unsigned n = domain.getCounter(buf, 4096);
        // A domain without a counter is a success; the validation parameters just stay absent.
        if (n == 0)
            return true;
        // The counter must be stored before getSeed is called, because the seed overwrites the
        // same buffer.
        if (validationParms.pgenCounter.buildNonNegative(buf, n) != 1)
            return false;
        const unsigned seedLen = domain.getSeed(buf, 4096);
        if (!validationParms.setSeed(buf, seedLen))
            return false;
        hasValidationParms = true;
        return true;
    } catch (const LvException& e) {
        // rethrow has to leave by an exception, since no value is returned after it.
        rethrow(e);
    }
}

int X942DomainParameters::groupExport(LvGFpKeyDomain& domain) const
{
    // Refuses numbers above 2048 octets, that is 16384 bits, before the domain is touched.
    if (significantOctets(p) > MAX_OCTETS || significantOctets(q) > MAX_OCTETS || significantOctets(g) > MAX_OCTETS)
        return 0;
    try {
        domain.setP(octetsOf(p), countOf(p));
        domain.setQ(octetsOf(q), countOf(q));
        domain.setG(octetsOf(g), countOf(g));
        // The validation parameters are set in both branches, so a domain used before does not
        // keep those of its earlier group.
        if (!hasValidationParms) {
            domain.setValidationParams("", "0");
        } else {
            // Must start at 0, because getSeed leaves the length untouched when the seed is empty.
            unsigned long seedLen = 0;
            const unsigned char* s = validationParms.getSeed(&seedLen);
            domain.setValidationParams(s, static_cast<unsigned>(seedLen), octetsOf(validationParms.pgenCounter),
                                       countOf(validationParms.pgenCounter));
        }
    } catch (const LvWrongSyntaxException&) {
        return 0;
    } catch (const LvException& e) {
        rethrow(e);
    }
    return 1;
}

bool X942DomainParameters::groupExport(DSAParameters& params) const
{
    // Stops at the first copy that fails, so after false params may hold a mix of old and new
    // numbers.
    return copyInteger(params.p, p) && copyInteger(params.q, q) && copyInteger(params.g, g);
}

// j is passed only when its flag is set; otherwise a leftover value would be checked against p and
// q. The bool argument has no effect.
bool X942DomainParameters::checkComponents(bool) const { return dsaCheckGroup(p, q, g, hasJ ? &j : nullptr); }

// Compares the group alone; j and the validation parameters matter only to operator==.
bool X942DomainParameters::compare(const X942DomainParameters& other) const
{
    return sameOctets(p, other.p) && sameOctets(q, other.q) && sameOctets(g, other.g);
}

bool X942DomainParameters::compare(const DSAParameters& params) const
{
    return sameOctets(p, params.p) && sameOctets(q, params.q) && sameOctets(g, params.g);
}

X942DomainParameters& X942DomainParameters::operator=(const X942DomainParameters& other)
{
    if (this != &other) {
        p = other.p;
        g = other.g;
        q = other.q;
        j = other.j;
        validationParms = other.validationParms;
        hasJ = other.hasJ;
        hasValidationParms = other.hasValidationParms;
    }
    takeLengthForms(other);
    return *this;
}

bool X942DomainParameters::operator==(const X942DomainParameters& other) const
{
    // The flags must agree first; then each optional part is compared only if it is present, so
    // leftovers of absent ones are ignored.
    return compare(other) && hasJ == other.hasJ && hasValidationParms == other.hasValidationParms &&
           (!hasJ || sameOctets(j, other.j)) && (!hasValidationParms || validationParms == other.validationParms);
}
