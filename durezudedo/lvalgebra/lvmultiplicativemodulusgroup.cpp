// LvMultiplicativeModulusGroup: Z_p^* as a group; the addition is the modular
// product, the doubling the square and the reverse the modular inverse.
#include "lvmultiplicativemodulusgroup.h"

#include "LvException.h"

// Maps the additive interface onto LvZn arithmetic, with the group object itself serving as the
// modulus of the residues it makes from 1 or from octets. Elements arrive as LvGroupElem pointers
// and are cast without a check, so callers must pass LvZn objects. Ordinary multiples go through
// secretExp over the bit length of the modulus, while the Public ones use plain exponentiation or
// the joint method of LvAbelianGroup. Encodings have either the length of the value or, for a
// shared secret, that of the modulus.
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup() {}
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup(const LvMultiplicativeModulusGroup& o)
    : LvModulus(o), LvAbelianGroup(o) {}
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup(const LvN& p, unsigned long options)
    : LvModulus(p, options) {}
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup(const char* p, unsigned long options)
    : LvModulus(p, options) {}
// The cast passes count through unchanged, so it relies on unsigned long and LvWord having the
// same width.
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup(const unsigned long* p, unsigned int count,
                                                           unsigned long options)
    : LvModulus(reinterpret_cast<const LvWord*>(p), count, options) {}
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup(const LvWordMem& p, unsigned long options)
    : LvModulus(p, options) {}
LvMultiplicativeModulusGroup::LvMultiplicativeModulusGroup(const LvConvAsn& p, unsigned long options)
    : LvModulus(p, options) {}

LvMultiplicativeModulusGroup& LvMultiplicativeModulusGroup::operator=(const LvMultiplicativeModulusGroup& o) {
    LvModulus::operator=(o);
    return *this;
}

LvMultiplicativeModulusGroup::~LvMultiplicativeModulusGroup() {}

// A null h stores 1, the neutral element of multiplication; the generic code relies on this to
// start or clear a result.
void LvMultiplicativeModulusGroup::assign(LvGroupElem* g, const LvGroupElem* h) const {
    LvZn* r = static_cast<LvZn*>(g);
    if (h)
        *r = *static_cast<const LvZn*>(h);
    else
        *r = LvZn(1, this);
}

void LvMultiplicativeModulusGroup::assign(LvGroupElem* g, const unsigned char* oct, unsigned int len) const {
    *static_cast<LvZn*>(g) = LvZn(LvWordMem(oct, len, true), this);
}

LvGroupElem* LvMultiplicativeModulusGroup::createNew(const LvGroupElem* h) const {
    if (h) return new LvZn(*static_cast<const LvZn*>(h));
    return new LvZn(1, this);
}

LvGroupElem* LvMultiplicativeModulusGroup::createNew(const unsigned char* oct, unsigned int len) const {
    return new LvZn(LvWordMem(oct, len, true), this);
}

// Doubling in additive notation is squaring here, so r is both factors and target of the product.
void LvMultiplicativeModulusGroup::add(LvGroupElem* g) const {
    LvZn* r = static_cast<LvZn*>(g);
    *r *= *r;
}

void LvMultiplicativeModulusGroup::add(LvGroupElem* g, const LvGroupElem* h) const {
    *static_cast<LvZn*>(g) *= *static_cast<const LvZn*>(h);
}

// Divides 1 by the element, so the element must be invertible; zero has no inverse.
void LvMultiplicativeModulusGroup::rev(LvGroupElem* g) const {
    LvZn* r = static_cast<LvZn*>(g);
    *r = LvZn(1, this) / *r;
}

void LvMultiplicativeModulusGroup::sub(LvGroupElem* g, const LvGroupElem* h) const {
    // A copy first: g and h may be one object.
    const LvZn d(*static_cast<const LvZn*>(h));
    *static_cast<LvZn*>(g) /= d;
}

bool LvMultiplicativeModulusGroup::eq(const LvGroupElem* g, const LvGroupElem* h) const {
    // One object is equal to itself without reading its value, and two null pointers also compare
    // equal here.
    if (g == h) return true;
    return *static_cast<const LvZn*>(g) == *static_cast<const LvZn*>(h);
}

// Only zero is rejected. With a prime modulus every other residue is a unit; whether the element
// lies in a smaller subgroup is not tested.
bool LvMultiplicativeModulusGroup::isMember(const LvGroupElem* g) const { return !(*static_cast<const LvZn*>(g) == 0); }

unsigned int LvMultiplicativeModulusGroup::getOctetStringEncodingLen(const LvGroupElem* g) const {
    if (!g)
        LV_THROW(LvNotInitException, "Not initialised element (const LvGroupElem *g).",
                 "unsigned int LvMultiplicativeModulusGroup::getOctetStringEncodingLen(const LvGroupElem *g) const");
    // This is the length of the value, not of the modulus, so it can differ between elements of
    // one group.
    return static_cast<const LvZn*>(g)->asLvN().octets();
}

unsigned int LvMultiplicativeModulusGroup::asOctetString(const LvGroupElem* g, unsigned char* oct,
                                                         unsigned int len) const {
    if (!g)
        LV_THROW(LvNotInitException, "Not initialised element (const LvGroupElem *g).",
                 "unsigned int LvMultiplicativeModulusGroup::asOctetString(const LvGroupElem *g, LvOctet *oct, "
                 "unsigned int len) const");
    const LvN v = static_cast<const LvZn*>(g)->asLvN();
    const unsigned int need = v.octets();
    // A short buffer is reported by returning 0 with nothing written, whereas a null element
    // throws.
    if (len < need) return 0;
    if (need == 0) return 0;
    return v.asOctetString(oct, need, false);
}

LvConvOS LvMultiplicativeModulusGroup::asDhSecret(const LvGroupElem* g) const {
    // The length comes from the modulus, so it does not reveal whether the value has leading
    // zeros: a 2048-bit modulus gives 256 octets for every element.
    const unsigned int n = octets();
    LvOctMem buf(n);
    static_cast<const LvZn*>(g)->asLvN().asOctetString(buf, n, true);
    return LvConvOS(buf, n);
}

LvConvOS LvMultiplicativeModulusGroup::asDhSecretLong(const LvGroupElem* g) const { return asDhSecret(g); }

LvN LvMultiplicativeModulusGroup::asLvN(const LvGroupElem* g) const { return static_cast<const LvZn*>(g)->asLvN(); }

// The fixed number of bits over which secret exponents are read.
unsigned int LvMultiplicativeModulusGroup::getScalarBits() const { return bits(); }

// The base is copied into r and raised in place, so r may be g. The exponent goes to secretExp
// together with the fixed length, bypassing padScalar and the generic window table.
void LvMultiplicativeModulusGroup::assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    LvZn* out = static_cast<LvZn*>(r);
    *out = *static_cast<const LvZn*>(g);
    out->secretExp(k, getScalarBits());
}

// Two secret powers and their product: the exponents stay hidden; the product
// follows only the powers.
void LvMultiplicativeModulusGroup::assignScalarProduct(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1,
                                                       const LvN& k2, const LvGroupElem* g2) const {
    // The second power is finished in a local before r is written, so r may be g1 or g2.
    LvZn second(*static_cast<const LvZn*>(g2));
    second.secretExp(k2, getScalarBits());
    LvZn* out = static_cast<LvZn*>(r);
    *out = *static_cast<const LvZn*>(g1);
    out->secretExp(k1, getScalarBits());
    *out *= second;
}

// For public exponents only: no fixed length is passed, so the work may depend on k.
void LvMultiplicativeModulusGroup::assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    LvZn* out = static_cast<LvZn*>(r);
    *out = *static_cast<const LvZn*>(g);
    *out ^= k;
}

void LvMultiplicativeModulusGroup::assignScalarProductPublic(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1,
                                                             const LvN& k2, const LvGroupElem* g2) const {
    // The qualified name matters: an unqualified call would dispatch to the override above and run
    // the two secret powers instead.
    LvAbelianGroup::assignScalarProduct(r, k1, g1, k2, g2);
}
