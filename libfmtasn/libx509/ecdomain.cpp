// Elliptic-curve domain parameters: encoding, export to and import from the
// crypto library's curve domains, comparison and key size.
#include "ecdomain.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "LvException.h"
#include "asnany.h"
#include "asnoids.h"
#include "ecstdtab.h"
#include "keyfields.h"

namespace {

// Curve fields above this size are refused before any arithmetic.
const unsigned int kMaxFieldBits = 1024;
// Octets for one component read from a library domain. A 1024-bit field needs 128 octets per
// element and 1 + 2 * 128 = 257 for an uncompressed point, so anything exportDomain would accept
// fits.
const unsigned int kBuf = 2048;

// The pointer can be null for a value without contents, so users either test it or rely on a
// length of 0.
const unsigned char* uoct(const ASNoctstr& v) { return reinterpret_cast<const unsigned char*>(v.getMemory()); }
unsigned int ulen(const ASNoctstr& v) { return static_cast<unsigned int>(v.getContentsLength()); }

long writeOpt(GenericFile* file, const ASNobject& o)
{
    // Any positive write result becomes 1, the success value of write_contents. Zero and negative
    // results pass through unchanged.
    long r = o.write(file);
    return r > 0 ? 1 : r;
}

// Leading zero octets dropped.
void normalizeInt(const unsigned char*& p, unsigned long& n)
{
    // The count is tested before the octet is read, so an empty range is never dereferenced. 00 00
    // 7F becomes 7F, and a lone 00 becomes empty, which is how zero looks to the callers.
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
}

bool readInteger(const ASNany& any, ASNinteger& out)
{
    int r = out.readAny(&any);
    // Running out of memory or a file failure is thrown, so that a false result always means the
    // value is not a readable INTEGER.
    if (r == EASN_FILE || r == EASN_MEM)
        throw std::bad_alloc();
    return r == 1;
}

// An INTEGER with contents and without the sign bit.
bool nonNegative(const ASNinteger& v)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    // The top bit of the first octet is the sign in DER: contents 80 mean -128 and are refused,
    // while 00 80 mean 128 and pass.
    return p != nullptr && v.getContentsLength() > 0 && (p[0] & 0x80) == 0;
}

// The big-endian magnitude of x is below that of y.
bool below(const unsigned char* x, unsigned long xn, const unsigned char* y, unsigned long yn)
{
    normalizeInt(x, xn);
    normalizeInt(y, yn);
    // With leading zeros gone, the longer number is the larger: 01 00 (256) is not below FF (255).
    // Equal lengths are decided by memcmp, and equal values, two zeros included, give false.
    if (xn != yn)
        return xn < yn;
    return xn != 0 && std::memcmp(x, y, xn) < 0;
}

bool toUint(const ASNinteger& v, unsigned int& out)
{
    unsigned long long x;
    try {
        // The conversion throws for a value it cannot represent, which counts as out of range. In
        // every false case out keeps its former value.
        x = static_cast<unsigned long long>(v);
    } catch (const std::exception&) {
        return false;
    }
    // Rejected before the cast, which would otherwise cut the value: 2^32 + 5 would turn into 5.
    if (x > 0xFFFFFFFFull)
        return false;
    out = static_cast<unsigned int>(x);
    return true;
}

}  // namespace

// Counts the bits of a big-endian number without its leading zeros. For 01 00 it starts from 16,
// shifts 01 seven times until the top bit is set, and returns 9. Null, empty and all-zero input
// give 0.
unsigned int ecOctetsBitLength(const unsigned char* p, unsigned long n)
{
    if (p == nullptr)
        return 0;
    normalizeInt(p, n);
    if (n == 0)
        return 0;
    unsigned int bits = static_cast<unsigned int>(n * 8);
    // Ends within seven shifts, because normalizeInt has left a non-zero first octet.
    for (unsigned char c = p[0]; (c & 0x80) == 0; c = static_cast<unsigned char>(c << 1))
        --bits;
    return bits;
}

// ---------------------------------------------------------------- ECCurve

ECCurve::ECCurve(unsigned char tag) : ASNsequenceF(tag), a(0), b(0), seed(0), hasSeed(false) {}
ECCurve::~ECCurve() = default;

void ECCurve::clean()
{
    a.clean();
    b.clean();
    seed.clean();
    hasSeed = false;
}

long ECCurve::read_contents(GenericFile* file, long length)
{
    // Old contents go first, as the seed is optional: without this, a seed from an earlier read
    // would survive one that has none.
    clean();
    long consumed = 0;
    long r = keyfields::readField(*this, file, length, a, consumed);
    if (r <= 0)
        return r;
    r = keyfields::readField(*this, file, length, b, consumed);
    if (r <= 0)
        return r;
    // Octets left after a and b can only be the seed. The final comparison then refuses a body
    // with anything more behind it.
    if (consumed < length) {
        r = keyfields::readField(*this, file, length, seed, consumed);
        if (r <= 0)
            return r;
        hasSeed = true;
    }
    return consumed == length ? 1 : EASN_NOMATCH;
}

long ECCurve::write_contents(GenericFile* file) const
{
    long r = writeOpt(file, a);
    if (r <= 0)
        return r;
    r = writeOpt(file, b);
    if (r <= 0)
        return r;
    // Writing, lenOfBody and digestOfBody must all depend on hasSeed in the same way, or the
    // length in the SEQUENCE header would not match the body.
    return hasSeed ? writeOpt(file, seed) : 1;
}

long ECCurve::lenOfBody() const { return a.getLength() + b.getLength() + (hasSeed ? seed.getLength() : 0); }

void ECCurve::digestOfBody(LvHash* hash) const
{
    a.computeDigest(hash);
    b.computeDigest(hash);
    if (hasSeed)
        seed.computeDigest(hash);
}

ECCurve& ECCurve::operator=(const ECCurve& other)
{
    if (this == &other)
        return *this;
    a = other.a;
    b = other.b;
    // The flag decides whether the seed is copied. A target that had a seed loses it when the
    // source has none.
    hasSeed = other.hasSeed;
    if (hasSeed)
        seed = other.seed;
    else
        seed.clean();
    takeLengthForms(other);
    return *this;
}

bool ECCurve::operator==(const ECCurve& other) const
{
    if (!(a == other.a) || !(b == other.b) || hasSeed != other.hasSeed)
        return false;
    // Reached only when both sides agree on having a seed, so testing one flag is enough.
    return !hasSeed || seed == other.seed;
}

// ---------------------------------------------------------------- ECBasisPentanomial

ECBasisPentanomial::ECBasisPentanomial(unsigned char tag) : ASNsequenceF(tag), k1(0), k2(0), k3(0) {}
ECBasisPentanomial::~ECBasisPentanomial() = default;

void ECBasisPentanomial::clean()
{
    k1.clean();
    k2.clean();
    k3.clean();
}

long ECBasisPentanomial::read_contents(GenericFile* file, long length)
{
    clean();
    // The array gives the encoding order k1, k2, k3. Reading, writing, measuring and digesting
    // each list the fields again, and the four lists must stay identical.
    ASNobject* const fields[] = {&k1, &k2, &k3};
    return keyfields::readFields(*this, file, length, fields, 3);
}

long ECBasisPentanomial::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&k1, &k2, &k3};
    return keyfields::writeFields(file, fields, 3);
}

long ECBasisPentanomial::lenOfBody() const
{
    const ASNobject* const fields[] = {&k1, &k2, &k3};
    return keyfields::lengthOfFields(fields, 3);
}

void ECBasisPentanomial::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&k1, &k2, &k3};
    keyfields::digestFields(hash, fields, 3);
}

ECBasisPentanomial& ECBasisPentanomial::operator=(const ECBasisPentanomial& other)
{
    if (this != &other) {
        k1 = other.k1;
        k2 = other.k2;
        k3 = other.k3;
    }
    takeLengthForms(other);
    return *this;
}

bool ECBasisPentanomial::operator==(const ECBasisPentanomial& other) const
{
    return k1 == other.k1 && k2 == other.k2 && k3 == other.k3;
}

// ---------------------------------------------------------------- ECE2NFileldParameters

ECE2NFileldParameters::ECE2NFileldParameters(unsigned char tag)
    : ASNchoice(0), normalBasis(0), trinomialBasis(0), pentanomialBasis(0), m_list{}
{
    // m_list starts out all null, so it is filled before an alternative is chosen by tag.
    getAllowedList();
    setChosen(tag);
}

ECE2NFileldParameters::~ECE2NFileldParameters() = default;

ASNobject** ECE2NFileldParameters::getAllowedList() const
{
    // The list needs non-const pointers although the method is const. It is refilled on each call
    // and always points to this object's own members, with a null entry as its end.
    auto* self = const_cast<ECE2NFileldParameters*>(this);
    m_list[0] = &self->normalBasis;
    m_list[1] = &self->trinomialBasis;
    m_list[2] = &self->pentanomialBasis;
    m_list[3] = nullptr;
    return m_list;
}

ECE2NFileldParameters& ECE2NFileldParameters::operator=(const ECE2NFileldParameters& other)
{
    if (this == &other)
        return *this;
    // The index follows the order in getAllowedList: 0 normal, 1 trinomial, 2 pentanomial. Each
    // case selects this object's own member, because other's chosen pointer would refer into
    // other.
    switch (other.getChosenIndex()) {
    case 0:
        // Only the choice is taken over here; no value is copied for the normal basis.
        setChosen(&normalBasis);
        break;
    case 1:
        trinomialBasis = other.trinomialBasis;
        setChosen(&trinomialBasis);
        break;
    case 2:
        pentanomialBasis = other.pentanomialBasis;
        setChosen(&pentanomialBasis);
        break;
    default:
        m_chosenObject = nullptr;
        break;
    }
    takeLengthForms(other);
    return *this;
}

bool ECE2NFileldParameters::operator==(const ECE2NFileldParameters& other) const
{
    return ASNchoice::operator==(other);
}

// ---------------------------------------------------------------- ECE2NFileld

ECE2NFileld::ECE2NFileld(unsigned char tag) : ASNsequenceF(tag), m(0), basis(0), parameters(0x30) {}
ECE2NFileld::~ECE2NFileld() = default;

void ECE2NFileld::clean()
{
    m.clean();
    basis.clean();
    parameters.clean();
}

long ECE2NFileld::read_contents(GenericFile* file, long length)
{
    clean();
    // Reading does not check that the basis identifier agrees with the chosen parameters.
    // ECSpecifiedDomain::exportDomain does that before the field is used.
    ASNobject* const fields[] = {&m, &basis, &parameters};
    return keyfields::readFields(*this, file, length, fields, 3);
}

long ECE2NFileld::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&m, &basis, &parameters};
    return keyfields::writeFields(file, fields, 3);
}

long ECE2NFileld::lenOfBody() const
{
    const ASNobject* const fields[] = {&m, &basis, &parameters};
    return keyfields::lengthOfFields(fields, 3);
}

void ECE2NFileld::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&m, &basis, &parameters};
    keyfields::digestFields(hash, fields, 3);
}

ECE2NFileld& ECE2NFileld::operator=(const ECE2NFileld& other)
{
    if (this != &other) {
        m = other.m;
        basis = other.basis;
        parameters = other.parameters;
    }
    takeLengthForms(other);
    return *this;
}

bool ECE2NFileld::operator==(const ECE2NFileld& other) const
{
    return m == other.m && basis == other.basis && parameters == other.parameters;
}

// ---------------------------------------------------------------- ECSpecifiedDomain

ECSpecifiedDomain::ECSpecifiedDomain(unsigned char tag)
    : ASNsequenceF(tag), lvDomain(nullptr), version(0), fieldID(0), curve(0), base(0), order(0), cofactor(0),
      hash(0x30), hasCofactor(false), hasHash(false)
{
}

// Delegating to the tag constructor gives the copy empty domain holders and a null lvDomain. The
// assignment then fills the fields and builds a library domain of the copy's own, which can throw
// std::bad_alloc.
ECSpecifiedDomain::ECSpecifiedDomain(const ECSpecifiedDomain& other) : ECSpecifiedDomain(other.tag)
{
    *this = other;
}

ECSpecifiedDomain::~ECSpecifiedDomain() = default;

void ECSpecifiedDomain::clean()
{
    version.clean();
    curve.clean();
    base.clean();
    order.clean();
    cofactor.clean();
    hash.clean();
    hasCofactor = false;
    hasHash = false;
}

long ECSpecifiedDomain::read_contents(GenericFile* file, long length)
{
    clean();
    // lvDomain does not own anything: it points to the object in epDomain or e2nDomain, or is
    // null. Clearing it first means that a failed read leaves no domain from the previous value.
    lvDomain = nullptr;
    long consumed = 0;
    ASNobject* const fields[] = {&version, &fieldID, &curve, &base, &order};
    for (ASNobject* f : fields) {
        long r = keyfields::readField(*this, file, length, *f, consumed);
        if (r <= 0)
            return r;
    }
    // What follows the order is optional, so each element is read as ANY and told apart by its
    // tag: an INTEGER (02) is the cofactor, a SEQUENCE (30) the hash identifier. The checks allow
    // each once and the cofactor only before the hash.
    while (consumed < length) {
        ASNany any(TAG_ANY);
        long r = keyfields::readField(*this, file, length, any, consumed);
        if (r <= 0)
            return r;
        int ra;
        if (any.tag == 0x02) {
            if (hasCofactor || hasHash)
                return EASN_NOMATCH;
            ra = cofactor.readAny(&any);
            if (ra != 1)
                return ra;
            hasCofactor = true;
        } else if (any.tag == 0x30) {
            if (hasHash)
                return EASN_NOMATCH;
            ra = hash.readAny(&any);
            if (ra != 1)
                return ra;
            hasHash = true;
        } else {
            return EASN_NOMATCH;
        }
    }
    int e;
    if (fieldID.type == OID_EC_EP_FIELD)
        e = setLvEpDomain();
    else if (fieldID.type == OID_EC_E2N_FIELD)
        e = setLvE2nDomain();
    else
        return EASN_NOMATCH;
    // The setters return 0 for an accepted domain, 1 for exhausted memory and 2 for a refused one.
    // Memory failure gets its own code so that it is not taken for a malformed value.
    if (e == 1)
        return EASN_MEM;
    if (e != 0) {
        // A domain the crypto library cannot take (a normal basis) keeps its
        // fields.
        keepRefusedValue = consumed == length;
        return EASN_NOMATCH;
    }
    // The loop also ends when the last element ran past the announced length, and this comparison
    // refuses that case.
    return consumed == length ? 1 : EASN_NOMATCH;
}

long ECSpecifiedDomain::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&version, &fieldID, &curve, &base, &order};
    long r = keyfields::writeFields(file, fields, 5);
    if (r <= 0)
        return r;
    // The optional fields follow in the order that read_contents demands, cofactor before hash.
    // lenOfBody and digestOfBody test the same two flags.
    if (hasCofactor && (r = writeOpt(file, cofactor)) <= 0)
        return r;
    if (hasHash && (r = writeOpt(file, hash)) <= 0)
        return r;
    return 1;
}

long ECSpecifiedDomain::lenOfBody() const
{
    const ASNobject* const fields[] = {&version, &fieldID, &curve, &base, &order};
    return keyfields::lengthOfFields(fields, 5) + (hasCofactor ? cofactor.getLength() : 0) +
           (hasHash ? hash.getLength() : 0);
}

void ECSpecifiedDomain::digestOfBody(LvHash* h) const
{
    const ASNobject* const fields[] = {&version, &fieldID, &curve, &base, &order};
    keyfields::digestFields(h, fields, 5);
    if (hasCofactor)
        cofactor.computeDigest(h);
    if (hasHash)
        hash.computeDigest(h);
}

bool ECSpecifiedDomain::exportDomain(LvEpDsaKeyDomain& d) const
{
    ASNinteger p(0);
    // The field parameters are stored as ANY, so the prime is decoded from them on each export.
    if (!readInteger(fieldID.value, p))
        return false;
    // Sizes are checked before any library call. Order, a and b may take 1024 / 8 + 2 = 130
    // octets, and the base point 2 * 128 + 4 = 260, enough for an uncompressed point of 257.
    if (ecOctetsBitLength(uoct(p), ulen(p)) > kMaxFieldBits || ulen(order) > kMaxFieldBits / 8 + 2 ||
        ulen(curve.a) > kMaxFieldBits / 8 + 2 || ulen(curve.b) > kMaxFieldBits / 8 + 2 ||
        ulen(base) > 2 * (kMaxFieldBits / 8) + 4)
        return false;
    // a and b are field elements, 0 <= a, b < p: a value above p would stand
    // for another curve's coefficient (and could pass for a standard curve).
    if (!nonNegative(p) || !nonNegative(order) || (hasCofactor && !nonNegative(cofactor)) ||
        !below(uoct(curve.a), ulen(curve.a), uoct(p), ulen(p)) ||
        !below(uoct(curve.b), ulen(curve.b), uoct(p), ulen(p)))
        return false;
    try {
        // The curve is set before the base point, which is a point on that curve.
        d.setCurve(uoct(curve.a), ulen(curve.a), uoct(curve.b), ulen(curve.b), uoct(p), ulen(p));
        d.setBase(uoct(base), ulen(base));
        d.setOrder(uoct(order), ulen(order));
        // The cofactor is passed on only when present. setLvDomainChecked refuses a domain without
        // one.
        if (hasCofactor)
            d.setCofactor(uoct(cofactor), ulen(cofactor));
        // Only marks the domain as usable; setLvDomainChecked decides afterwards whether it is
        // really accepted.
        d.setValidWithoutValidation();
    } catch (const LvMemException&) {
        // Turned into std::bad_alloc so that the setters can report 1 for memory, while other
        // library exceptions just mean that the domain is refused.
        throw std::bad_alloc();
    } catch (const LvException&) {
        return false;
    }
    return true;
}

bool ECSpecifiedDomain::exportDomain(LvE2nDsaKeyDomain& d) const
{
    ECE2NFileld f(0);
    int r = f.readAny(&fieldID.value);
    if (r == EASN_FILE || r == EASN_MEM)
        throw std::bad_alloc();
    if (r != 1)
        return false;
    unsigned int m = 0, k1 = 0, k2 = 0, k3 = 0;
    // m bounds the degrees, k1 to k3 and both coefficients below, so it is settled first. It must
    // lie between 1 and 1024.
    if (!toUint(f.m, m) || m == 0 || m > kMaxFieldBits)
        return false;
    // The identifier and the chosen alternative must name the same basis. A trinomial identifier
    // with pentanomial parameters matches neither test and is refused.
    const bool tri = f.basis == OID_EC_E2N_TRINOMIAL_BASIS && f.parameters.getChosen() == &f.parameters.trinomialBasis;
    const bool penta =
        f.basis == OID_EC_E2N_PENTANOMIAL_BASIS && f.parameters.getChosen() == &f.parameters.pentanomialBasis;
    if (tri) {
        // The middle term of x^m + x^k1 + 1 must lie strictly between the outer two. With m = 233,
        // k1 = 74 passes, while 0 and 233 do not.
        if (!toUint(f.parameters.trinomialBasis, k1) || k1 == 0 || k1 >= m)
            return false;
    } else if (penta) {
        const ECBasisPentanomial& pb = f.parameters.pentanomialBasis;
        if (!toUint(pb.k1, k1) || !toUint(pb.k2, k2) || !toUint(pb.k3, k3))
            return false;
        // X9.62: 1 <= k1 < k2 < k3 <= m - 1.
        if (k1 == 0 || k1 >= k2 || k2 >= k3 || k3 >= m)
            return false;
    } else {
        // A normal basis ends here, as do an unknown identifier and a pair that does not match.
        return false;
    }
    // The same octet limits as for prime fields: 130 for order, a and b, and 260 for the base
    // point.
    if (ulen(order) > kMaxFieldBits / 8 + 2 || ulen(curve.a) > kMaxFieldBits / 8 + 2 ||
        ulen(curve.b) > kMaxFieldBits / 8 + 2 || ulen(base) > 2 * (kMaxFieldBits / 8) + 4)
        return false;
    // a and b are field elements: polynomials of degree below m.
    if (!nonNegative(order) || (hasCofactor && !nonNegative(cofactor)) ||
        ecOctetsBitLength(uoct(curve.a), ulen(curve.a)) > m || ecOctetsBitLength(uoct(curve.b), ulen(curve.b)) > m)
        return false;
    try {
        // The number of exponents selects the library's overload: one for a trinomial, three for a
        // pentanomial.
        if (tri)
            d.setCurve(uoct(curve.a), ulen(curve.a), uoct(curve.b), ulen(curve.b), m, k1);
        else
            d.setCurve(uoct(curve.a), ulen(curve.a), uoct(curve.b), ulen(curve.b), m, k1, k2, k3);
        d.setBase(uoct(base), ulen(base));
        d.setOrder(uoct(order), ulen(order));
        if (hasCofactor)
            d.setCofactor(uoct(cofactor), ulen(cofactor));
        d.setValidWithoutValidation();
    } catch (const LvMemException&) {
        throw std::bad_alloc();
    } catch (const LvException&) {
        return false;
    }
    return true;
}

// An explicit domain is only trusted with its cofactor, and when it is a
// standard curve (the cofactor then the curve's own) or passes the crypto
// library's full domain validation: field prime, curve, base point, a prime
// order n with n·G = O and the cofactor that the field size and n fix.
int ECSpecifiedDomain::setLvDomainChecked(LvGeneralDsaKeyDomain& d, bool exported)
{
    // Returns 0 when the domain is accepted, 1 when memory ran out and 2 when it is refused.
    // lvDomain is set only on the two accepting paths, so a non-null pointer means that the checks
    // passed.
    lvDomain = nullptr;
    if (!exported || !hasCofactor)
        return 2;
    try {
        // A zero cofactor is refused here, before the product below would turn the group order
        // into 0.
        if (d.getCofactor() == 0u)
            return 2;
        // A match in the table of standard curves skips the much more expensive validation.
        if (findStdECIdBySpecifiedDomain(d, 0) != 0) {
            lvDomain = &d;
            return 0;
        }
        // The full group order is the order of the base point times the cofactor. With cofactor 1
        // it equals n, with cofactor 4 it is 4n.
        d.setGroupOrder(LvModulus(static_cast<const LvN&>(d.getGenOrder()) * d.getCofactor(), 0));
        // exportDomain has marked the domain valid without looking at it. That mark is withdrawn
        // before validation is asked for a real answer.
        d.setValid(LV_UNCHECKED);
        if (!d.validation())
            return 2;
    } catch (const LvMemException&) {
        // Both forms of memory failure give 1, ahead of the general handlers that give 2.
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    } catch (const LvException&) {
        return 2;
    } catch (const std::exception&) {
        return 2;
    }
    lvDomain = &d;
    return 0;
}

int ECSpecifiedDomain::setLvEpDomain()
{
    lvDomain = nullptr;
    bool ok;
    try {
        // The library object is created on first use and then refilled on later calls. lvDomain
        // may point to this very object, so it is cleared before the export changes the contents.
        if (!epDomain)
            epDomain.reset(new LvEpDsaKeyDomain());
        ok = exportDomain(*epDomain);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return setLvDomainChecked(*epDomain, ok);
}

int ECSpecifiedDomain::setLvE2nDomain()
{
    lvDomain = nullptr;
    bool ok;
    try {
        // Works like the prime-field setter with its own holder. An object that has held both
        // kinds keeps both holders, and lvDomain tells which one counts.
        if (!e2nDomain)
            e2nDomain.reset(new LvE2nDsaKeyDomain());
        ok = exportDomain(*e2nDomain);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return setLvDomainChecked(*e2nDomain, ok);
}

bool ECSpecifiedDomain::setCommon(const unsigned char* a, unsigned int aLen, const unsigned char* b,
                                  unsigned int bLen, const unsigned char* g, unsigned int gLen,
                                  const unsigned char* n, unsigned int nLen, const unsigned char* h,
                                  unsigned int hLen)
{
    // All four are required and a zero coefficient is no exception: a = 0 has to arrive as at
    // least one zero octet, since length 0 means missing.
    if (aLen == 0 || bLen == 0 || gLen == 0 || nLen == 0)
        return false;
    // Drops any seed of an earlier curve. A caller with a new seed must therefore set it after
    // this method, as buildTail does.
    curve.clean();
    if (curve.a.build(reinterpret_cast<const char*>(a), aLen) <= 0 ||
        curve.b.build(reinterpret_cast<const char*>(b), bLen) <= 0)
        return false;
    curve.hasSeed = false;
    if (base.build(reinterpret_cast<const char*>(g), gLen) <= 0)
        return false;
    // Order and cofactor are INTEGERs and go through buildNonNegative, which takes an unsigned
    // magnitude. a, b and the base point are octet strings and are stored as they come.
    if (order.buildNonNegative(n, nLen) <= 0)
        return false;
    // A missing cofactor is accepted at this point, but setLvDomainChecked then answers 2. The
    // public builders thus return false although the fields have been filled.
    if (h != nullptr && hLen != 0) {
        if (cofactor.buildNonNegative(h, hLen) <= 0)
            return false;
        hasCofactor = true;
    } else {
        cofactor.clean();
        hasCofactor = false;
    }
    return true;
}

bool ECSpecifiedDomain::build(const LvEpDsaKeyDomain& d)
{
    lvDomain = nullptr;
    try {
        std::vector<unsigned char> p(kBuf), a(kBuf), b(kBuf), g(kBuf), n(kBuf), h(kBuf);
        const unsigned int pl = d.getPrime(p.data(), kBuf);
        if (pl == 0)
            return false;
        version = 1ull;
        fieldID.type = OID_EC_EP_FIELD;
        ASNinteger pi(0);
        // The prime is wrapped as an INTEGER first and then placed in fieldID.value, the form in
        // which exportDomain and keyBits decode it again.
        if (pi.buildNonNegative(p.data(), pl) <= 0)
            return false;
        fieldID.value = pi;
        const unsigned int al = d.getA(a.data(), kBuf);
        const unsigned int bl = d.getB(b.data(), kBuf);
        const unsigned int gl = d.getGen(g.data(), kBuf);
        const unsigned int nl = d.getGenOrder(n.data(), kBuf);
        const unsigned int hl = d.getCofactor(h.data(), kBuf);
        // The source domain supplies no hash identifier, so one left from an earlier value is
        // removed.
        hasHash = false;
        hash.clean();
        // A length of 0 from a required getter makes setCommon fail. For the cofactor it means
        // absent.
        if (!setCommon(a.data(), al, b.data(), bl, g.data(), gl, n.data(), nl, h.data(), hl))
            return false;
    } catch (const LvException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // The fields just built are exported again into this object's own library domain and checked
    // there, so the result does not depend on the lifetime of d.
    return setLvEpDomain() == 0;
}

bool ECSpecifiedDomain::buildE2nField(unsigned int m, int basisType, unsigned int k1, unsigned int k2,
                                      unsigned int k3)
{
    fieldID.type = OID_EC_E2N_FIELD;
    ECE2NFileld f(0);
    // The type is the number of terms in the reduction polynomial: 3 for x^m + x^k1 + 1, 5 for x^m
    // + x^k3 + x^k2 + x^k1 + 1.
    if (basisType == 3) {
        f.m = static_cast<unsigned long long>(m);
        f.basis = OID_EC_E2N_TRINOMIAL_BASIS;
        f.parameters.trinomialBasis = static_cast<unsigned long long>(k1);
        // The value is assigned first and then selected, because exportDomain tests the chosen
        // pointer as well as the basis identifier.
        f.parameters.setChosen(&f.parameters.trinomialBasis);
    } else if (basisType == 5) {
        f.m = static_cast<unsigned long long>(m);
        f.basis = OID_EC_E2N_PENTANOMIAL_BASIS;
        f.parameters.pentanomialBasis.k1 = static_cast<unsigned long long>(k1);
        f.parameters.pentanomialBasis.k2 = static_cast<unsigned long long>(k2);
        f.parameters.pentanomialBasis.k3 = static_cast<unsigned long long>(k3);
        f.parameters.setChosen(&f.parameters.pentanomialBasis);
    } else {
        // X9.62 has no form for another polynomial: labelled as a normal basis
        // without a degree, which no reader accepts as a usable curve.
        f.basis = OID_EC_E2N_NORMAL_BASIS;
        f.parameters.setChosen(&f.parameters.normalBasis);
    }
    fieldID.value = f;
    return true;
}

bool ECSpecifiedDomain::build(const LvE2nDsaKeyDomain& d)
{
    lvDomain = nullptr;
    try {
        version = 1ull;
        const unsigned int t = d.getGF2nBaseType();
        unsigned int m = 0, k1 = 0, k2 = 0, k3 = 0;
        // Type 0 leaves the degree and exponents at 0 and is labelled as a normal basis.
        // exportDomain refuses that later, so the method returns false with the fields filled in.
        // Any other type stops here.
        if (t == 3)
            d.getTrinomial(m, k1);
        else if (t == 5)
            d.getPentanomial(m, k1, k2, k3);
        else if (t != 0)
            return false;
        if (!buildE2nField(m, static_cast<int>(t), k1, k2, k3))
            return false;
        std::vector<unsigned char> a(kBuf), b(kBuf), g(kBuf), n(kBuf), h(kBuf);
        const LvE2n& c = d.getCurve();
        // The coefficients are field elements in the library and are converted to octets, the form
        // that setCommon takes.
        const unsigned int al = c.getA()->asOctetString(a.data(), kBuf);
        const unsigned int bl = c.getB()->asOctetString(b.data(), kBuf);
        const unsigned int gl = d.getGen(g.data(), kBuf);
        const unsigned int nl = d.getGenOrder(n.data(), kBuf);
        const unsigned int hl = d.getCofactor(h.data(), kBuf);
        hasHash = false;
        hash.clean();
        if (!setCommon(a.data(), al, b.data(), bl, g.data(), gl, n.data(), nl, h.data(), hl))
            return false;
    } catch (const LvException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // As with prime fields, success means that the re-exported domain was accepted, not merely
    // that the fields could be copied.
    return setLvE2nDomain() == 0;
}

bool ECSpecifiedDomain::build(const LvGeneralDsaKeyDomain& d)
{
    // The domain's own type value is what justifies the downcasts, and an unknown type is refused
    // without one.
    switch (d.getKeyDomainType()) {
    case LV_KEY_DOMAIN_TYPE_E2N:
        return build(static_cast<const LvE2nDsaKeyDomain&>(d));
    case LV_KEY_DOMAIN_TYPE_EP:
        return build(static_cast<const LvEpDsaKeyDomain&>(d));
    default:
        return false;
    }
}

bool ECSpecifiedDomain::buildTail(const char* a, unsigned int aLen, const char* b, unsigned int bLen,
                                  const char* seedOct, unsigned int seedLen, const char* g, unsigned int gLen,
                                  const char* n, unsigned int nLen, const char* h, unsigned int hLen,
                                  const char* hashOid)
{
    auto u = [](const char* p) { return reinterpret_cast<const unsigned char*>(p); };
    if (a == nullptr || b == nullptr || g == nullptr || n == nullptr)
        return false;
    // This has to come before the seed, since setCommon clears hasSeed. A null h is passed with
    // length 0, which marks the cofactor as absent whatever hLen says.
    if (!setCommon(u(a), aLen, u(b), bLen, u(g), gLen, u(n), nLen, u(h), h != nullptr ? hLen : 0))
        return false;
    // Null means no seed. The flag is raised only after the octets have been stored.
    if (seedOct != nullptr) {
        if (curve.seed.build(seedOct, static_cast<long>(seedLen), 0) <= 0)
            return false;
        curve.hasSeed = true;
    }
    // The hash is given as an identifier only and stored without parameters. A null pointer
    // removes a hash left from an earlier build.
    if (hashOid != nullptr) {
        ASNobjectId oid(0);
        if (oid.build(hashOid) <= 0)
            return false;
        if (!hash.build(oid, nullptr))
            return false;
        hasHash = true;
    } else {
        hash.clean();
        hasHash = false;
    }
    return true;
}

bool ECSpecifiedDomain::buildEpDomain(const char* p, unsigned int pLen, const char* a, unsigned int aLen,
                                      const char* b, unsigned int bLen, const char* seedOct, unsigned int seedLen,
                                      const char* g, unsigned int gLen, const char* n, unsigned int nLen,
                                      const char* h, unsigned int hLen, const char* hashOid)
{
    // From here on the old domain no longer describes the fields being replaced, so each failing
    // return leaves lvDomain null.
    lvDomain = nullptr;
    try {
        if (p == nullptr || pLen == 0)
            return false;
        version = 1ull;
        fieldID.type = OID_EC_EP_FIELD;
        ASNinteger pi(0);
        if (pi.buildNonNegative(reinterpret_cast<const unsigned char*>(p), pLen) <= 0)
            return false;
        fieldID.value = pi;
        if (!buildTail(a, aLen, b, bLen, seedOct, seedLen, g, gLen, n, nLen, h, hLen, hashOid))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // Outside the try block because the setter turns its own exceptions into codes. Both refusal
    // and lack of memory come back as false.
    return setLvEpDomain() == 0;
}

bool ECSpecifiedDomain::buildE2nDomain(unsigned int m, unsigned int k, const char* a, unsigned int aLen,
                                       const char* b, unsigned int bLen, const char* seedOct, unsigned int seedLen,
                                       const char* g, unsigned int gLen, const char* n, unsigned int nLen,
                                       const char* h, unsigned int hLen, const char* hashOid)
{
    lvDomain = nullptr;
    try {
        version = 1ull;
        // Type 3 selects the trinomial form, with k as its only exponent and the two unused ones
        // passed as 0.
        if (!buildE2nField(m, 3, k, 0, 0) ||
            !buildTail(a, aLen, b, bLen, seedOct, seedLen, g, gLen, n, nLen, h, hLen, hashOid))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return setLvE2nDomain() == 0;
}

bool ECSpecifiedDomain::buildE2nDomain(unsigned int m, unsigned int k1, unsigned int k2, unsigned int k3,
                                       const char* a, unsigned int aLen, const char* b, unsigned int bLen,
                                       const char* seedOct, unsigned int seedLen, const char* g, unsigned int gLen,
                                       const char* n, unsigned int nLen, const char* h, unsigned int hLen,
                                       const char* hashOid)
{
    lvDomain = nullptr;
    try {
        version = 1ull;
        // Type 5 selects the pentanomial form. The required order k1 < k2 < k3 < m is not tested
        // here but by exportDomain, through the setter at the end.
        if (!buildE2nField(m, 5, k1, k2, k3) ||
            !buildTail(a, aLen, b, bLen, seedOct, seedLen, g, gLen, n, nLen, h, hLen, hashOid))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return setLvE2nDomain() == 0;
}

// The field size is the preferred answer: m for a binary field, the bit length of p for a prime
// field. If the field cannot be decoded, the order and then the length of the base point serve as
// estimates, and 0 means that nothing was usable.
int ECSpecifiedDomain::keyBits() const
{
    try {
        if (fieldID.type == OID_EC_E2N_FIELD) {
            ECE2NFileld f(0);
            if (f.readAny(&fieldID.value) == 1) {
                unsigned int m;
                // The upper bound keeps the conversion to int from overflowing; a larger m falls
                // through to the estimates.
                if (toUint(f.m, m) && m <= 0x7FFFFFFF)
                    return static_cast<int>(m);
            }
        } else if (fieldID.type == OID_EC_EP_FIELD) {
            ASNinteger p(0);
            if (p.readAny(&fieldID.value) == 1)
                return static_cast<int>(ecOctetsBitLength(uoct(p), ulen(p)));
        }
    } catch (const std::exception&) {
    }
    const unsigned int ob = ecOctetsBitLength(uoct(order), ulen(order));
    if (ob != 0)
        return static_cast<int>(ob);
    const long n = base.getContentsLength();
    if (n <= 0)
        return 0;
    const unsigned char f = uoct(base)[0];
    // Bit 4 marks a form with both coordinates, so half of the octets after the first belong to x:
    // 65 octets give 64 * 4 = 256 bits.
    if (f & 4)
        return static_cast<int>((n - 1) * 4);
    // These forms carry x alone, so all octets after the first count: 33 octets give 32 * 8 = 256
    // bits.
    if (f == 1 || f == 2 || f == 3 || f == 10 || f == 11)
        return static_cast<int>((n - 1) * 8);
    return 0;
}

bool ECSpecifiedDomain::copyCommonFrom(const ECSpecifiedDomain& other)
{
    // Copies just the encoded fields. The library domain is left out, and the caller has to
    // rebuild it from the copied values.
    version = other.version;
    fieldID = other.fieldID;
    curve = other.curve;
    base = other.base;
    order = other.order;
    hasCofactor = other.hasCofactor;
    hasHash = other.hasHash;
    if (hasCofactor)
        cofactor = other.cofactor;
    else
        cofactor.clean();
    if (hasHash)
        hash = other.hash;
    else
        hash.clean();
    return true;
}

ECSpecifiedDomain& ECSpecifiedDomain::operator=(const ECSpecifiedDomain& other)
{
    if (this == &other)
        return *this;
    // other.lvDomain points into other and must not be copied. The matching setter builds a
    // separate domain from the copied fields instead.
    lvDomain = nullptr;
    copyCommonFrom(other);
    int r;
    if (other.fieldID.type == OID_EC_EP_FIELD)
        r = setLvEpDomain();
    else if (other.fieldID.type == OID_EC_E2N_FIELD)
        r = setLvE2nDomain();
    else
        return *this;
    if (r != 0)
        throw std::bad_alloc();
    takeLengthForms(other);
    return *this;
}

bool ECSpecifiedDomain::operator==(const ECSpecifiedDomain& other) const
{
    // compare accepts a cofactor that only one side has and ignores the hash. Equality adds both:
    // the same optional fields present, and equal hashes.
    if (!compare(other))
        return false;
    if (hasCofactor != other.hasCofactor || hasHash != other.hasHash)
        return false;
    if (hasHash && !(hash == other.hash))
        return false;
    return true;
}

bool ECSpecifiedDomain::compare(const ECSpecifiedDomain& other) const
{
    // Integers are compared by value, so leading zero octets make no difference, and the base
    // point may be compressed on one side only. The field and the curve must be equal as stored.
    if (!compareIntegers(version, other.version) || !compareIntegers(order, other.order))
        return false;
    if (!(fieldID == other.fieldID) || !(curve == other.curve) || !compareECPoints(base, other.base))
        return false;
    // A cofactor missing on either side is no difference here; two that are present must agree.
    if (hasCofactor && other.hasCofactor && !compareIntegers(cofactor, other.cofactor))
        return false;
    return true;
}

bool ECSpecifiedDomain::compare(const LvGeneralDsaKeyDomain& other) const
{
    // With an accepted library domain the comparison is left to the library's values. Otherwise
    // other is converted to fields and matched against the stored ones, and a domain that cannot
    // be converted equals nothing.
    if (lvDomain != nullptr)
        return compareDomains(*lvDomain, other);
    ECSpecifiedDomain tmp(0x30);
    if (!tmp.build(other))
        return false;
    return tmp.compare(*this);
}

bool ECSpecifiedDomain::compare(const LvEpDsaKeyDomain& other) const
{
    // The cast selects the general overload. Without it this call would resolve to the same method
    // again and never end.
    return compare(static_cast<const LvGeneralDsaKeyDomain&>(other));
}

bool ECSpecifiedDomain::compare(const LvE2nDsaKeyDomain& other) const
{
    return compare(static_cast<const LvGeneralDsaKeyDomain&>(other));
}

bool ECSpecifiedDomain::compareIntegers(const unsigned char* l, unsigned long lLen, const unsigned char* r,
                                        unsigned long rLen)
{
    // A null pointer counts as an empty value whatever its length says, so the helpers never read
    // through it.
    if (l == nullptr)
        lLen = 0;
    if (r == nullptr)
        rLen = 0;
    normalizeInt(l, lLen);
    normalizeInt(r, rLen);
    // Both sides have lost their leading zeros, so 00 01 equals 01, and an empty value equals 00.
    return lLen == rLen && (lLen == 0 || std::memcmp(l, r, lLen) == 0);
}

bool ECSpecifiedDomain::compareIntegers(const ASNoctstr& l, const ASNoctstr& r)
{
    return compareIntegers(uoct(l), ulen(l), uoct(r), ulen(r));
}

// Compares two encoded points across encodings. Two full forms are compared by coordinates; a full
// form facing a compressed one is first reduced to x and the parity of y; pairs that fit neither
// scheme must match octet for octet.
bool ECSpecifiedDomain::compareECPoints(const unsigned char* l, unsigned long lLen, const unsigned char* r,
                                        unsigned long rLen)
{
    if (l == nullptr)
        lLen = 0;
    if (r == nullptr)
        rLen = 0;
    auto raw = [&]() { return lLen == rLen && (lLen == 0 || std::memcmp(l, r, lLen) == 0); };
    if (lLen == 0 || rLen == 0)
        return lLen == 0 && rLen == 0;
    // A single 00 is the point at infinity and equals only another single 00. Longer strings that
    // begin with 00 have no point form and are compared as they stand.
    if (l[0] == 0 || r[0] == 0) {
        if (lLen == 1 && rLen == 1 && l[0] == 0 && r[0] == 0)
            return true;
        return raw();
    }
    // Bit 4 is set in the uncompressed form 04 and in the hybrid forms 06 and 07, all of which
    // carry both x and y.
    const bool lFull = (l[0] & 4) != 0, rFull = (r[0] & 4) != 0;
    if (lFull && rFull) {
        if (lLen != rLen)
            return false;
        // An odd length is one form octet plus two coordinates of equal size. Leaving the form
        // octet out lets 04 x y equal 06 x y, while an even length has no such layout and is
        // compared whole.
        if (lLen % 2 == 1)
            return std::memcmp(l + 1, r + 1, lLen - 1) == 0;
        return std::memcmp(l, r, lLen) == 0;
    }
    unsigned char lf = l[0], rf = r[0];
    unsigned long lx = lLen - 1, rx = rLen - 1;
    // The full form reduced to x with the parity of its y, to meet a compressed one.
    auto reduce = [](const unsigned char* p, unsigned long n, unsigned char& f, unsigned long& x) {
        // For 65 octets starting with 04 and an odd y, x is (65 - 1) / 2 = 32 octets long, the
        // form falls to 0 and is raised to 2, and the parity bit makes it 3. A hybrid 06 becomes
        // 02 before the parity is added.
        x = (n - 1) / 2;
        const unsigned char yParity = static_cast<unsigned char>(p[n - 1] & 1);
        unsigned char nf = static_cast<unsigned char>(p[0] & ~4);
        if ((nf & ~1) == 0)
            nf = 2;
        f = static_cast<unsigned char>((nf & ~1) | yParity);
    };
    // At most one side is full here, since two full forms have already returned. A full form of
    // even length is not reduced, keeps bit 4 and is sent to the raw comparison below.
    if (lFull && lLen % 2 == 1)
        reduce(l, lLen, lf, lx);
    else if (rFull && rLen % 2 == 1)
        reduce(r, rLen, rf, rx);
    auto ok = [](unsigned char f) { return f == 1 || f == 2 || f == 3 || f == 10 || f == 11; };
    if (!ok(lf) || !ok(rf))
        return raw();
    if (lx != rx)
        return false;
    // x starts right after the form octet in the full and the compressed layout alike, so the
    // original pointers still serve after the reduction.
    const bool sameX = std::memcmp(l + 1, r + 1, lx) == 0;
    // Form 1 gives x without any parity, so equal x is all that can be asked.
    if (lf == 1 || rf == 1)
        return sameX;
    // The mask separates the forms 2 and 3 from 10 and 11: 03 against 0B differs in bit 8. Such
    // pairs are equal only as raw octets.
    if (((lf ^ rf) & 0x0A) != 0)
        return raw();
    // Forms 02 and 03 with the same x stand for two different points, so a different parity
    // settles it.
    if (((lf ^ rf) & 1) != 0)
        return false;
    return sameX;
}

bool ECSpecifiedDomain::compareECPoints(const ASNoctstr& l, const ASNoctstr& r)
{
    return compareECPoints(uoct(l), ulen(l), uoct(r), ulen(r));
}

bool ECSpecifiedDomain::compareDomains(const LvEpDsaKeyDomain& l, const LvEpDsaKeyDomain& r)
{
    if (&l == &r)
        return true;
    try {
        // An incomplete domain equals nothing but itself, which the identity test above has
        // already handled.
        if (!l.isCompleat() || !r.isCompleat())
            return false;
        const unsigned int B = 4096;
        // The two buffers are reused for each pair of values, so a pair must be compared before
        // the next getters run.
        std::vector<unsigned char> x(B), y(B);
        unsigned int xn = l.getA(x.data(), B), yn = r.getA(y.data(), B);
        if (!compareIntegers(x.data(), xn, y.data(), yn))
            return false;
        xn = l.getB(x.data(), B);
        yn = r.getB(y.data(), B);
        if (!compareIntegers(x.data(), xn, y.data(), yn))
            return false;
        xn = l.getPrime(x.data(), B);
        yn = r.getPrime(y.data(), B);
        if (!compareIntegers(x.data(), xn, y.data(), yn))
            return false;
        xn = l.getGen(x.data(), B);
        yn = r.getGen(y.data(), B);
        // Both generators come from the same library export, so they are compared octet for octet,
        // without the conversion between point forms.
        if (xn != yn || (xn != 0 && std::memcmp(x.data(), y.data(), xn) != 0))
            return false;
        if (!(static_cast<const LvN&>(l.getGenOrder()) == static_cast<const LvN&>(r.getGenOrder())))
            return false;
        const LvN& lc = l.getCofactor();
        const LvN& rc = r.getCofactor();
        // A cofactor of 0 counts as not set and matches any other, in line with compare on the
        // stored fields.
        if (lc != 0u && rc != 0u && !(lc == rc))
            return false;
    } catch (const LvException&) {
        // A value the library cannot deliver makes the domains unequal rather than passing an
        // error to the caller.
        return false;
    }
    return true;
}

bool ECSpecifiedDomain::compareDomains(const LvE2nDsaKeyDomain& l, const LvE2nDsaKeyDomain& r)
{
    if (&l == &r)
        return true;
    try {
        if (!l.isCompleat() || !r.isCompleat())
            return false;
        // The pointers are tested because they are dereferenced or passed to the group below.
        if (l.getGroup() == nullptr || r.getGroup() == nullptr || l.getGen() == nullptr || r.getGen() == nullptr)
            return false;
        const LvE2n& lc = l.getCurve();
        const LvE2n& rc = r.getCurve();
        if (!(*lc.getA() == *rc.getA()) || !(*lc.getB() == *rc.getB()))
            return false;
        const unsigned int B = 4096;
        std::vector<unsigned char> x(B), y(B);
        // The reduction polynomials are compared through their octets, so the same degree with
        // different middle terms counts as another field.
        const unsigned int xn = lc.getField()->asOctetString(x.data(), B);
        const unsigned int yn = rc.getField()->asOctetString(y.data(), B);
        if (!compareIntegers(x.data(), xn, y.data(), yn))
            return false;
        // The left group compares the two generators. This comes after curve and field are known
        // to match, since only then do both points belong to the same group.
        if (!l.getGroup()->eq(l.getGen(), r.getGen()))
            return false;
        if (!(static_cast<const LvN&>(l.getGenOrder()) == static_cast<const LvN&>(r.getGenOrder())))
            return false;
        // The cofactors must be equal outright; the exception for 0 that prime-field domains have
        // does not apply here.
        if (!(l.getCofactor() == r.getCofactor()))
            return false;
    } catch (const LvException&) {
        return false;
    }
    return true;
}

bool ECSpecifiedDomain::compareDomains(const LvGeneralDsaKeyDomain& l, const LvGeneralDsaKeyDomain& r)
{
    if (&l == &r)
        return true;
    const int t = l.getKeyDomainType();
    // Different kinds are never equal, and the equal type is what allows the same downcast on both
    // sides.
    if (t != r.getKeyDomainType())
        return false;
    if (t == LV_KEY_DOMAIN_TYPE_E2N)
        return compareDomains(static_cast<const LvE2nDsaKeyDomain&>(l), static_cast<const LvE2nDsaKeyDomain&>(r));
    if (t == LV_KEY_DOMAIN_TYPE_EP)
        return compareDomains(static_cast<const LvEpDsaKeyDomain&>(l), static_cast<const LvEpDsaKeyDomain&>(r));
    return false;
}

// ---------------------------------------------------------------- ECDomainParameters

ECDomainParameters::ECDomainParameters(unsigned char tag)
    : ASNchoice(0), specifiedDomain(0x30), namedCurve(0), implicitlyCA(0), m_list{}
{
    // The list must hold the three members before the tag selects one of them, as it starts out
    // all null.
    getAllowedList();
    setChosen(tag);
}

ECDomainParameters::ECDomainParameters(const ECDomainParameters& other) : ECDomainParameters(0x30)
{
    *this = other;
}

ECDomainParameters::~ECDomainParameters() = default;

ASNobject** ECDomainParameters::getAllowedList() const
{
    // The list is refilled on each call with this object's members, in the order specified, named,
    // implicit, and ends with a null entry.
    auto* self = const_cast<ECDomainParameters*>(this);
    m_list[0] = &self->specifiedDomain;
    m_list[1] = &self->namedCurve;
    m_list[2] = &self->implicitlyCA;
    m_list[3] = nullptr;
    return m_list;
}

ECDomainParameters& ECDomainParameters::operator=(const ASNobjectId& oid)
{
    namedCurve = oid;
    setChosen(&namedCurve);
    return *this;
}

ECDomainParameters& ECDomainParameters::operator=(const ASNnull&)
{
    setChosen(&implicitlyCA);
    return *this;
}

ECDomainParameters& ECDomainParameters::operator=(const ECSpecifiedDomain& d)
{
    setChosen(&specifiedDomain);
    specifiedDomain = d;
    return *this;
}

ECDomainParameters& ECDomainParameters::operator=(const ECDomainParameters& other)
{
    if (this == &other)
        return *this;
    // Uses the numbers from getType: 1 explicit domain, 2 named curve, 3 implicit. The first two
    // go through the assignment operators above, which store the value and select this object's
    // own member.
    switch (other.getType()) {
    case 1:
        *this = other.specifiedDomain;
        break;
    case 2:
        *this = other.namedCurve;
        break;
    case 3:
        setChosen(&implicitlyCA);
        break;
    default:
        // A source without a usable choice leaves this object without one too; the members keep
        // their old values, but getType answers 0.
        m_chosenObject = nullptr;
        break;
    }
    takeLengthForms(other);
    return *this;
}

bool ECDomainParameters::operator==(const ECDomainParameters& other) const
{
    return ASNchoice::operator==(other);
}

int ECDomainParameters::getType() const
{
    if (m_chosenObject == nullptr)
        return 0;
    // Clearing bit 0x20, the constructed flag, turns the SEQUENCE tag 0x30 into 0x10. OBJECT
    // IDENTIFIER (06) and NULL (05) are not affected.
    switch (m_chosenObject->tag & ~0x20) {
    case 0x10:
        return 1;
    case 0x06:
        return 2;
    case 0x05:
        return 3;
    default:
        return 0;
    }
}

// The caller does not own the result: it points into specifiedDomain or comes from the table of
// standard curves. It is null for the implicit choice and for an explicit domain that was not
// accepted.
const LvGeneralDsaKeyDomain* ECDomainParameters::getLvDomain() const
{
    switch (getType()) {
    case 1:
        return specifiedDomain.getLvDomain();
    case 2:
        return getStdECDomainByOID(namedCurve);
    default:
        return nullptr;
    }
}

int ECDomainParameters::getGenOrder() const
{
    const StdECDesc* row = getStdECDescByOID(namedCurve);
    if (row == nullptr)
        return 0;
    const LvGeneralDsaKeyDomain* d = getStdECDomain(row);
    if (d == nullptr)
        return 0;
    // The result is the bit length of the order, not the order itself: 256 for a curve whose order
    // has 256 bits. An identifier without a table row or domain gives 0.
    return static_cast<int>(static_cast<const LvN&>(d->getGenOrder()).bits());
}

int ECDomainParameters::keyBits() const
{
    switch (getType()) {
    case 1:
        return specifiedDomain.keyBits();
    case 2: {
        const StdECDesc* row = getStdECDescByOID(namedCurve);
        // For a named curve the size comes from the table, and an identifier the table does not
        // know gives 0.
        return row == nullptr ? 0 : static_cast<int>(getStdECDomainKeyBits(row));
    }
    default:
        return 0;
    }
}

bool ECDomainParameters::compare(const LvGeneralDsaKeyDomain& d) const
{
    const LvGeneralDsaKeyDomain* mine = getLvDomain();
    // An unknown curve, an unaccepted explicit domain and the implicit choice have no library
    // domain and therefore match nothing here.
    return mine != nullptr && ECSpecifiedDomain::compareDomains(*mine, d);
}

bool ECDomainParameters::compare(const ECSpecifiedDomain& s) const
{
    const LvGeneralDsaKeyDomain* mine = getLvDomain();
    // The comparison runs from the side of s, which can fall back to its stored fields when it has
    // no accepted library domain itself.
    return mine != nullptr && s.compare(*mine);
}

bool ECDomainParameters::compare(const ASNobjectId& oid) const
{
    // Equal identifiers settle it without the table, so two names of the same unlisted curve still
    // match.
    if (getType() == 2 && namedCurve == oid)
        return true;
    const LvGeneralDsaKeyDomain* mine = getLvDomain();
    const LvGeneralDsaKeyDomain* theirs = getStdECDomainByOID(oid);
    if (mine == nullptr || theirs == nullptr)
        return false;
    // A named curve and an explicit domain with the same values count as equal here. The pointer
    // test spares the full comparison when both sides lead to the same domain object.
    return mine == theirs || ECSpecifiedDomain::compareDomains(*mine, *theirs);
}

bool ECDomainParameters::compare(const ECDomainParameters& other) const
{
    // The form of other picks the overload. An implicit or empty choice names no curve, so the
    // answer is false even when both sides are implicit.
    switch (other.getType()) {
    case 1:
        return compare(other.specifiedDomain);
    case 2:
        return compare(other.namedCurve);
    default:
        return false;
    }
}
