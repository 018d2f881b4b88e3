// DSA parameters, public and private keys and signature values: encodings,
// the public value g^x mod p and the consistency checks.
#define ASN_UNIT "libfmtasn/libx509/dsapukey"
#include "dsapukey.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "LvOctMem.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "StrUtils.h"
#include "MemFile.h"
#include "asnassert.h"
#include "keyfields.h"
#include "lvmultiplicativemodulusgroup.h"
#include "lvnumbers/lvn.h"
#include "lvnumbers/lvzn.h"
#include "lvprime/lvprime.h"

using namespace keyfields;

namespace {

// Moduli and exponents beyond 16384 bits are refused before any arithmetic.
const std::size_t MAX_OCTETS = 2048;

// An integer without content octets becomes a default LvN, so octetsOf() is not used when there is
// nothing to point at.
LvN numberOf(const ASNinteger& v)
{
    const unsigned int n = countOf(v);
    return n == 0 ? LvN() : LvN(octetsOf(v), n, 0);
}

void cleanField(ASNinteger& f)
{
    f.clean();
    // Only these two flag bits are dropped. The field keeps its other flags as clean() leaves
    // them.
    f.flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
}

// Rabin-Miller with bases drawn from a generator seeded by the operating
// system: a caller cannot choose a composite that passes known bases. (The
// deterministic proof takes minutes for a 2048-bit modulus.)
bool probablePrime(const LvN& n)
{
    return isProbablePrimeHostile(n);
}

// Sizes come out as multiples of 8, because whole octets are counted. A 1023-bit modulus takes 128
// octets and is reported as 1024; exactBits() gives 1023. The size check in dsaCheckVerifyKey()
// therefore uses exactBits().
int bitsOf(const ASNinteger& v) { return static_cast<int>(significantOctets(v) * 8); }

// Exact bit length of the stored magnitude.
unsigned int exactBits(const ASNinteger& v)
{
    const unsigned int n = countOf(v);
    const unsigned char* o = octetsOf(v);
    unsigned int i = 0;
    while (i < n && o[i] == 0)
        ++i;
    if (i == n)
        return 0;
    unsigned int bits = (n - i) * 8;
    // Starts from the full octets and takes one bit off for each leading zero bit of the first
    // non-zero octet. The octets 01 00 start at 16, lose 7 for the 01 and give 9; 00 9F skips the
    // zero octet and gives 8. The loop ends because o[i] is not zero here.
    for (unsigned char c = o[i]; (c & 0x80) == 0; c = static_cast<unsigned char>(c << 1))
        --bits;
    return bits;
}

// The sizes (L, N) of p and q that DSA allows, and (1024, 224): the group
// that common key tools make for 1024 bits unless told the size of q.
bool allowedSizes(unsigned int L, unsigned int N)
{
    // L and N are matched as a pair, so two sizes that each appear in the table can still be
    // refused together: (2048, 160) is not allowed. A modulus with its top bit clear, such as one
    // of 1023 bits, fails as well.
    static const unsigned int sizes[][2] = {{1024, 160}, {1024, 224}, {2048, 224}, {2048, 256}, {3072, 256}};
    for (const auto& s : sizes)
        if (s[0] == L && s[1] == N)
            return true;
    return false;
}

}  // namespace

bool dsaComputePublicValue(const ASNinteger& p, const ASNinteger& g, const ASNinteger& x, ASNinteger& y)
{
    // The size limits come first because the cost of the power grows with modulus and exponent. An
    // absent p is refused since it is the modulus. g needs no limit of its own here: it is reduced
    // modulo p before use.
    if (significantOctets(p) > MAX_OCTETS || significantOctets(x) > MAX_OCTETS || !present(p))
        return false;
    try {
        const LvN P = numberOf(p), G = numberOf(g), X = numberOf(x);
        // The exponent is secret: the group pads it to the modulus length.
        const LvMultiplicativeModulusGroup group(P, LV_MODULUS_MONTGOMERY);
        // The element keeps to the group through a pointer, so the group is declared first and
        // outlives both the base and the result.
        const LvZn base(G % P, &group);
        // The group is multiplicative, so the "multiple" of the base by X is the power g^x mod p.
        // The caller owns the returned element, and unique_ptr frees it on an exception too.
        std::unique_ptr<LvGroupElem> power(group.createMultiple(X, &base));
        const LvN Y = group.asLvN(power.get());
        // Y is smaller than P, and P was limited to 2048 octets above, so the buffer holds every
        // possible result.
        LvOctMem buf(2048);
        const unsigned int n = Y.get(buf, 2048);
        if (n == 0)
            return false;
        return y.buildNonNegative(buf, n) == 1;
    } catch (const LvException&) {
        return false;
    }
}

// Tests a domain: q and p prime, q a divisor of p - 1, and g a generator of the subgroup of order
// q. If the cofactor j is given, it must fit exactly; a null j leaves only the divisibility test.
bool dsaCheckGroup(const ASNinteger& p, const ASNinteger& q, const ASNinteger& g, const ASNinteger* j)
{
    if (significantOctets(p) > MAX_OCTETS || significantOctets(q) > MAX_OCTETS ||
        significantOctets(g) > MAX_OCTETS || (j && significantOctets(*j) > MAX_OCTETS))
        return false;
    try {
        const LvN P = numberOf(p), Q = numberOf(q), G = numberOf(g);
        // The comparisons with small numbers run before the costly prime tests, and q, normally
        // far shorter than p, is tested before p. With p prime and at least 3, the modulus is also
        // odd, as the Montgomery arithmetic below needs.
        if (Q < 2u || P < 3u || !probablePrime(Q) || !probablePrime(P))
            return false;
        if (j) {
            // With p = 23 and q = 11, only j = 2 passes, since 2 * 11 + 1 = 23. Without j the
            // other branch finds 22 % 11 = 0 and accepts the same pair.
            if (numberOf(*j) * Q + 1u != P)
                return false;
        } else if ((P - 1u) % Q != 0u) {
            return false;
        }
        // g = 1 would pass the power test below for any q, yet it generates nothing but 1, so it
        // has to be refused here.
        if (G >= P || G < 2u)
            return false;
        const LvModulus mod(P, LV_MODULUS_MONTGOMERY);
        // As q is prime and g is not 1, g^q = 1 means that the order of g is exactly q. For p = 23
        // and q = 11, g = 2 passes (2^11 = 2048 = 89 * 23 + 1), while g = 5 gives 22 and fails.
        return (LvZn(G, mod) ^ Q) == 1;
    } catch (const LvException&) {
        return false;
    }
}

// Stricter than dsaCheckGroup() alone: the sizes of p and q must be an allowed pair, and y must
// lie in the subgroup that g generates. The cheap size tests go first so that odd sizes never
// reach the prime tests.
bool dsaCheckVerifyKey(const ASNinteger& p, const ASNinteger& q, const ASNinteger& g, const ASNinteger& y)
{
    if (!allowedSizes(exactBits(p), exactBits(q)) || significantOctets(y) > MAX_OCTETS)
        return false;
    if (!dsaCheckGroup(p, q, g, nullptr))
        return false;
    try {
        const LvN P = numberOf(p), Q = numberOf(q), Y = numberOf(y);
        // Excludes 0 and 1, and values not reduced modulo p. The value 1 would otherwise pass the
        // power test below.
        if (Y < 2u || Y >= P)
            return false;
        const LvModulus mod(P, LV_MODULUS_MONTGOMERY);
        // The subgroup of order q holds exactly the values whose q-th power is 1, so this shows
        // that y is some power of g without knowing x. With p = 23 and q = 11, y = 4 passes and y
        // = 5 does not.
        return (LvZn(Y, mod) ^ Q) == 1;
    } catch (const LvException&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// DSAParameters

DSAParameters::DSAParameters(unsigned char t) : ASNsequenceF(t), p(), q(), g() {}
DSAParameters::~DSAParameters() {}

void DSAParameters::clean()
{
    cleanField(p);
    cleanField(q);
    cleanField(g);
}

long DSAParameters::read_contents(GenericFile* file, long length)
{
    // The order p, q, g is the order in the encoding. Reading, writing, length and digest each
    // list the fields anew, so a change to one list must be made in all four.
    ASNobject* const fields[] = {&p, &q, &g};
    return readFields(*this, file, length, fields, 3);
}

long DSAParameters::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&p, &q, &g};
    return writeFields(file, fields, 3);
}

long DSAParameters::lenOfBody() const
{
    const ASNobject* const fields[] = {&p, &q, &g};
    return lengthOfFields(fields, 3);
}

void DSAParameters::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&p, &q, &g};
    digestFields(hash, fields, 3);
}

int DSAParameters::keyBits() const { return bitsOf(p); }
int DSAParameters::keyBytes() const { return static_cast<int>(significantOctets(p)); }
int DSAParameters::prvKeyBits() const { return bitsOf(q); }
int DSAParameters::prvKeyBytes() const { return static_cast<int>(significantOctets(q)); }

bool DSAParameters::computePublicKey(const ASNinteger& xv, ASNinteger& yv) const
{
    return dsaComputePublicValue(p, g, xv, yv);
}

// The group is tested without a cofactor and without the size table that dsaCheckVerifyKey()
// applies.
bool DSAParameters::checkComponents() const { return dsaCheckGroup(p, q, g, nullptr); }

DSAParameters& DSAParameters::operator=(const DSAParameters& other)
{
    if (this != &other) {
        p = other.p;
        q = other.q;
        g = other.g;
    }
    takeLengthForms(other);
    return *this;
}

bool DSAParameters::operator==(const DSAParameters& other) const
{
    // Only the three numbers decide. The length forms that assignment takes over have no part in
    // equality.
    return sameOctets(p, other.p) && sameOctets(q, other.q) && sameOctets(g, other.g);
}

// ---------------------------------------------------------------------------
// DSAPublicKey

DSAPublicKey::DSAPublicKey(unsigned char t) : ASNinteger(t) {}
DSAPublicKey::~DSAPublicKey() {}

int DSAPublicKey::keyBits() const { return bitsOf(*this); }
int DSAPublicKey::keyBytes() const { return static_cast<int>(significantOctets(*this)); }

DSAPublicKey& DSAPublicKey::operator=(const DSAPublicKey& other)
{
    // The base operator does the whole copy, as this class adds only ways to measure and compare
    // the integer.
    ASNinteger::operator=(other);
    return *this;
}

bool DSAPublicKey::operator==(const DSAPublicKey& other) const { return sameOctets(*this, other); }

// ---------------------------------------------------------------------------
// DSASignature

DSASignature::DSASignature(unsigned char t) : ASNsequenceF(t), r(), s() {}
DSASignature::~DSASignature() {}

void DSASignature::clean()
{
    cleanField(r);
    cleanField(s);
}

// Clears r and s before and after a failed read. A failure in the header comes before
// read_contents() is reached, so its own clean-up would not cover that case.
long DSASignature::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    clean();
    const long res = ASNsequenceF::read(file, maxLen, readFlags);
    if (res <= 0)
        clean();
    return res;
}

long DSASignature::read_contents(GenericFile* file, long length)
{
    // A value that does not read completely (a missing or third INTEGER, a
    // malformed field) keeps nothing that could still be verified.
    clean();
    ASNobject* const fields[] = {&r, &s};
    const long res = readFields(*this, file, length, fields, 2);
    // Stricter than the test in read(): here any result other than 1 empties both numbers.
    if (res != 1)
        clean();
    return res;
}

long DSASignature::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&r, &s};
    return writeFields(file, fields, 2);
}

long DSASignature::lenOfBody() const
{
    const ASNobject* const fields[] = {&r, &s};
    return lengthOfFields(fields, 2);
}

void DSASignature::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&r, &s};
    digestFields(hash, fields, 2);
}

unsigned int DSASignature::getRequiredExportBufLen() const
{
    // Counts the encodings of r and s alone, without a SEQUENCE header around them, because that
    // is what signExport() writes.
    return static_cast<unsigned int>(r.getLength() + s.getLength());
}

int DSASignature::signExport(unsigned char* buffer, unsigned int size) const
{
    // The size is tested before the first write, so a buffer that is too small is left untouched
    // and gives -1.
    if (buffer == nullptr || getRequiredExportBufLen() > size)
        return -1;
    MemFile out(buffer, static_cast<long>(size), 0, 0);
    long w = r.write(&out);
    if (w <= 0)
        return static_cast<int>(w);
    w = s.write(&out);
    if (w <= 0)
        return static_cast<int>(w);
    // Success is 1, not the number of octets written; a caller takes that number from
    // getRequiredExportBufLen().
    return 1;
}

// Counterpart of signExport(): reads r and then s from two INTEGERs that follow each other without
// a SEQUENCE around them. readDer() takes the wrapped form instead.
bool DSASignature::build(const unsigned char* data, unsigned int length)
{
    if (data == nullptr || length == 0)
        return false;
    clean();
    MemFile in(const_cast<unsigned char*>(data), static_cast<long>(length), 0, 0);
    long consumed = 0;
    const long total = static_cast<long>(length);
    // Both reads share the running count `consumed`, so the second one works within what the first
    // has left of the total.
    if (readField(*this, &in, total, r, consumed) <= 0 || readField(*this, &in, total, s, consumed) <= 0)
        return false;
    // Octets left over after s make the input invalid.
    return consumed == total;
}

namespace {

// No sign bit and no leading zero octet that the next octet does not need.
bool shortestNonNegative(const ASNinteger& v)
{
    const unsigned char* c = reinterpret_cast<const unsigned char*>(v.getMemory());
    const long n = v.getContentsLength();
    if (c == nullptr || n <= 0 || (c[0] & 0x80) != 0)
        return false;
    // A leading zero octet is kept only where the next octet has its top bit set: 00 80 passes, 00
    // 7F does not. A single 00, the number zero, passes as well.
    return !(n > 1 && c[0] == 0 && (c[1] & 0x80) == 0);
}

// An identifier octet and a definite length in its shortest form.
void appendHeader(std::vector<unsigned char>& out, unsigned char tag, unsigned long n)
{
    out.push_back(tag);
    // Lengths up to 127 fit in one octet. Longer ones take a first octet of 0x80 plus the count of
    // length octets, followed by the length itself.
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
        return;
    }
    unsigned char octets[sizeof n];
    unsigned k = 0;
    // The loop yields the lowest octet first, so the octets are written out backwards below. A
    // length of 300 is stored as 2C, 01 with k = 2 and comes out as 82 01 2C.
    for (unsigned long v = n; v != 0; v >>= 8)
        octets[k++] = static_cast<unsigned char>(v & 0xFF);
    out.push_back(static_cast<unsigned char>(0x80 | k));
    while (k > 0)
        out.push_back(octets[--k]);
}

void appendInteger(std::vector<unsigned char>& out, const ASNinteger& v)
{
    // Expects a value that has contents: readDer() calls this only after shortestNonNegative() has
    // ruled out a null pointer and an empty integer.
    const unsigned long n = static_cast<unsigned long>(v.getContentsLength());
    // The identifier is fixed at 0x02 whatever tag v itself carries, so input with another
    // identifier differs from the rebuilt form.
    appendHeader(out, 0x02, n);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(v.getMemory());
    out.insert(out.end(), c, c + n);
}

}  // namespace

// Returns 1 for an accepted signature, 0 for a refused one, and otherwise the result of read()
// when that is not positive. Except on 1, r and s are left empty.
long DSASignature::readDer(const unsigned char* der, unsigned long length)
{
    clean();
    // The length is cast to long below, which has only 32 bits on some platforms; a larger value
    // could turn negative there.
    if (der == nullptr || length == 0 || length > 0x7FFFFFFFul)
        return 0;
    const long n = static_cast<long>(length);
    MemFile in(const_cast<unsigned char*>(der), n, 0, 0);
    const long used = read(&in, n, 0);
    if (used <= 0)
        return used;
    // The input must be the one DER of the numbers read: any other form (a BER
    // or indefinite length, a padded or negative integer, another identifier,
    // octets after the value) would give one signature many shapes. The DER
    // is built here, apart from the reader, which keeps a value's length form.
    if (used == n && shortestNonNegative(r) && shortestNonNegative(s)) {
        // The body is built first because the outer header needs its size.
        std::vector<unsigned char> body;
        appendInteger(body, r);
        appendInteger(body, s);
        std::vector<unsigned char> expected;
        appendHeader(expected, 0x30, body.size());
        expected.insert(expected.end(), body.begin(), body.end());
        // The sizes are compared first, which keeps memcmp within both buffers. For r = 1 and s =
        // 2 the expected form is 30 06 02 01 01 02 01 02, 8 octets; the same numbers behind a
        // length written as 81 06 take 9 and are refused.
        if (expected.size() == length && std::memcmp(expected.data(), der, length) == 0)
            return 1;
    }
    // Reached when the numbers could be read but their form was not accepted, so they must not
    // stay behind.
    clean();
    return 0;
}

DSASignature& DSASignature::operator=(const DSASignature& other)
{
    if (this != &other) {
        r = other.r;
        s = other.s;
    }
    takeLengthForms(other);
    return *this;
}

bool DSASignature::operator==(const DSASignature& other) const
{
    return sameOctets(r, other.r) && sameOctets(s, other.s);
}

// ---------------------------------------------------------------------------
// DSAPrivateKey

#define DSA_PRV_FIELDS(obj) {&(obj).version, &(obj).p, &(obj).q, &(obj).g, &(obj).y, &(obj).x}

DSAPrivateKey::DSAPrivateKey(unsigned char t)
    : ASNsequenceF(t), version(), p(), q(), g(), y(), x(), cachedKey(), cachedDomain(), signer(), cachedKeyReady(false)
{
    // A new key carries version 0 from the start, so one filled through the setters alone has it
    // too.
    version = 0ULL;
}

DSAPrivateKey::~DSAPrivateKey() {}

void DSAPrivateKey::clean()
{
    // The macro lists version, p, q, g, y, x in the order of the encoding, with the public value
    // before the private one. Every loop and call that uses it counts on exactly 6 entries.
    ASNinteger* const fields[] = DSA_PRV_FIELDS(*this);
    for (ASNinteger* f : fields)
        cleanField(*f);
    // The cached state belongs to the old numbers and must not count as ready once they are gone.
    // The setters, build(), read_contents() and assignment drop the flag for the same reason.
    cachedKeyReady = false;
}

long DSAPrivateKey::read_contents(GenericFile* file, long length)
{
    // Dropped before reading, because a read that fails halfway may already have replaced some
    // fields.
    cachedKeyReady = false;
    ASNobject* const fields[] = DSA_PRV_FIELDS(*this);
    return readFields(*this, file, length, fields, 6);
}

long DSAPrivateKey::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = DSA_PRV_FIELDS(*this);
    return writeFields(file, fields, 6);
}

long DSAPrivateKey::lenOfBody() const
{
    const ASNobject* const fields[] = DSA_PRV_FIELDS(*this);
    return lengthOfFields(fields, 6);
}

void DSAPrivateKey::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = DSA_PRV_FIELDS(*this);
    digestFields(hash, fields, 6);
}

// Makes two setters for a field: one copies an ASNinteger, the other builds a non-negative integer
// from raw octets. Both drop the cache flag before touching the field, so it is down even if the
// copy fails.
#define DSA_SETTERS(Name, field)                                                    \
    bool DSAPrivateKey::set##Name(const ASNinteger& v)                              \
    {                                                                               \
        cachedKeyReady = false;                                                     \
        return copyInteger(field, v);                                               \
    }                                                                               \
    bool DSAPrivateKey::set##Name(const unsigned char* octets, unsigned long count) \
    {                                                                               \
        cachedKeyReady = false;                                                     \
        return field.buildNonNegative(octets, count) == 1;                          \
    }

DSA_SETTERS(P, p)
DSA_SETTERS(Q, q)
DSA_SETTERS(G, g)
DSA_SETTERS(Y, y)
DSA_SETTERS(X, x)

bool DSAPrivateKey::setGroup(const DSAParameters& params)
{
    // Stops at the first failure, so the parameters set before it stay replaced.
    return setP(params.p) && setQ(params.q) && setG(params.g);
}

bool DSAPrivateKey::setGroup(const unsigned char* pv, unsigned long pLen, const unsigned char* qv, unsigned long qLen,
                             const unsigned char* gv, unsigned long gLen)
{
    setP(pv, pLen);
    setQ(qv, qLen);
    return setG(gv, gLen);
}

// Copies the group out of the key; on failure params may hold only some of the new values.
bool DSAPrivateKey::exportGroup(DSAParameters& params) const
{
    return copyInteger(params.p, p) && copyInteger(params.q, q) && copyInteger(params.g, g);
}

bool DSAPrivateKey::build(const ASNinteger& xv, const DSAParameters& params, const ASNinteger* yv)
{
    cachedKeyReady = false;
    try {
        // Assigning a number may need memory. Running out of it is reported as false, like the
        // other failures of this method.
        version = 0ULL;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!setX(xv) || !setGroup(params))
        return false;
    // A y from the caller is stored as given; checkComponents() is the method that compares it
    // with g^x mod p.
    if (yv)
        return setY(*yv);
    return restorePublicKey();
}

// Prefers the stored y and computes g^x mod p only when there is none. The computed value goes to
// `out` alone, so the key itself stays without y.
bool DSAPrivateKey::exportPublic(ASNinteger& out) const
{
    if (countOf(y) != 0)
        return out.buildNonNegative(octetsOf(y), countOf(y)) == 1;
    return dsaComputePublicValue(p, g, x, out);
}

// The cast selects the ASNinteger overload. Without it the call would resolve to this same method
// and recurse without end.
bool DSAPrivateKey::exportPublic(DSAPublicKey& out) const { return exportPublic(static_cast<ASNinteger&>(out)); }

bool DSAPrivateKey::restorePublicKey()
{
    // A y that is already stored is kept and not compared with x; only an empty one is computed.
    if (countOf(y) != 0)
        return true;
    return dsaComputePublicValue(p, g, x, y);
}

// Combines three bits: 1 for a whole group, 2 for y, 4 for x. A complete key gives 7, one without
// y gives 5, and a group lacking any of p, q and g adds nothing. Only presence is tested, not
// whether the values fit together.
int DSAPrivateKey::getKeyStatus() const
{
    int status = 0;
    if (present(p) && present(q) && present(g))
        status |= 0x01;
    if (present(y))
        status |= 0x02;
    if (present(x))
        status |= 0x04;
    return status;
}

bool DSAPrivateKey::checkComponents() const
{
    if (!dsaCheckGroup(p, q, g, nullptr))
        return false;
    // Without a stored y there is nothing to compare, and the result rests on the group alone.
    if (countOf(y) == 0)
        return true;
    ASNinteger computed;
    if (!dsaComputePublicValue(p, g, x, computed))
        return false;
    // Ties the two halves of the key together: the stored y must be the one that x produces in
    // this group.
    return sameOctets(computed, y);
}

// Without p the size is taken from y. As y is below p, this can come out smaller than the size of
// the modulus.
int DSAPrivateKey::keyBits() const { return present(p) ? bitsOf(p) : bitsOf(y); }
int DSAPrivateKey::keyBytes() const { return (keyBits() + 7) / 8; }
int DSAPrivateKey::prvKeyBits() const { return bitsOf(x); }
int DSAPrivateKey::prvKeyBytes() const { return static_cast<int>(significantOctets(x)); }

DSAPrivateKey& DSAPrivateKey::operator=(const DSAPrivateKey& other)
{
    // Self-assignment changes no number, so it returns before the cache flag is dropped.
    if (this == &other)
        return *this;
    cachedKeyReady = false;
    ASNinteger* const to[] = DSA_PRV_FIELDS(*this);
    // Both arrays come from the same macro, so equal indexes name the same field. The cached
    // objects are not in the list and are not copied from the other key.
    const ASNinteger* const from[] = DSA_PRV_FIELDS(other);
    for (int i = 0; i < 6; ++i)
        *to[i] = *from[i];
    takeLengthForms(other);
    return *this;
}

// All six numbers count, the version and the private value included; the cached state does not.
bool DSAPrivateKey::operator==(const DSAPrivateKey& other) const
{
    const ASNinteger* const a[] = DSA_PRV_FIELDS(*this);
    const ASNinteger* const b[] = DSA_PRV_FIELDS(other);
    for (int i = 0; i < 6; ++i)
        if (!sameOctets(*a[i], *b[i]))
            return false;
    return true;
}
