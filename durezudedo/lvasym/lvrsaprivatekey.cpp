// RSA private key: the PKCS#1 numbers, completion from (n, d, p) and the CRT data.
#include "LvException.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvzn.h"
#include "lvrsakeys.h"
#include "lvrsaprivateop.h"

using lvrsa_detail::numberOctets;

namespace {
// For p and q. The modulus n is composite and gets the Montgomery option alone.
const unsigned long PRIME_OPTIONS = LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY;
}

// All numbers start at zero, which the other methods read as "not set", and maskUses = 0 means
// that no masking pair is held.
LvRsaPrivateKey::LvRsaPrivateKey()
    : v(), n(LvN(), LV_MODULUS_MONTGOMERY), e(), d(), p(LvN(), PRIME_OPTIONS), q(LvN(), PRIME_OPTIONS),
      dmp1(), dmq1(), iqmp(), maskA(), maskB(), maskUses(0) {}

// Leaves e and the CRT data at zero, so isReadyToPrivate() can hold while isReadyToPublic() does
// not until setE.
LvRsaPrivateKey::LvRsaPrivateKey(const LvN& nv, const LvN& dv) : LvRsaPrivateKey() {
    n = LvModulus(nv, LV_MODULUS_MONTGOMERY);
    d = dv;
}

// Needs d invertible modulo (p - 1)(q - 1). For n = 55, d = 27, p = 5: q = 11, phi = 40, e = 3
// since 27 * 3 = 81, dmp1 = 27 mod 4 = 3, dmq1 = 27 mod 10 = 7 and iqmp = 1 since 11 mod 5 = 1.
LvRsaPrivateKey::LvRsaPrivateKey(const LvN& nv, const LvN& dv, const LvN& pv) : LvRsaPrivateKey() {
    n = LvModulus(nv, LV_MODULUS_MONTGOMERY);
    d = dv;
    p = LvModulus(pv, PRIME_OPTIONS);
    q = LvModulus(nv / pv, PRIME_OPTIONS);
    const LvModulus phi((LvN(p) - 1u) * (LvN(q) - 1u), 0);
    e = (1 / LvZn(d, phi)).asLvN();
    dmp1 = d % (LvN(p) - 1u);
    dmq1 = d % (LvN(q) - 1u);
    iqmp = (1 / LvZn(LvN(q), p)).asLvN();
    // Comes last because it checks the numbers above against each other; a p that does not divide
    // n fails there, as p * q then differs from n.
    optimize();
}

LvRsaPrivateKey::LvRsaPrivateKey(const LvRsaPrivateKey& o) : LvRsaPrivateKey() { copyNumbers(o); }

LvRsaPrivateKey& LvRsaPrivateKey::operator=(const LvRsaPrivateKey& o) {
    if (this != &o) {
        copyNumbers(o);
        // The held pair was made for the previous n and e and would not cancel out under the new
        // ones.
        dropMask();
    }
    return *this;
}

// Leaves out the lock and the masking fields, which belong to one object. A number added to the
// class has to be added here too, or copies will lack it.
void LvRsaPrivateKey::copyNumbers(const LvRsaPrivateKey& o) {
    LvPrivateKey::operator=(o);
    v = o.v;
    n = o.n;
    e = o.e;
    d = o.d;
    p = o.p;
    q = o.q;
    dmp1 = o.dmp1;
    dmq1 = o.dmq1;
    iqmp = o.iqmp;
}

LvRsaPrivateKey::~LvRsaPrivateKey() { dropMask(); }

// A fresh draw serves its own caller and sets the count to 1; the held pair is then handed out at
// counts 1 to 31, which makes 32 pairs per draw. Squaring keeps a pair matched, since (r^e)^2 =
// (r^2)^e and (r^-1)^2 = (r^2)^-1.
void LvRsaPrivateKey::takeMask(LvRbg* rbg, LvZn& a, LvZn& b) const {
    {
        std::lock_guard<std::mutex> hold(maskLock);
        if (maskUses != 0 && maskUses < MASK_USES) {
            // Copied out before the squaring, under the same lock, so that two threads can't
            // receive the same pair or halves of different ones.
            a = maskA;
            b = maskB;
            maskA *= maskA;
            maskB *= maskB;
            ++maskUses;
            return;
        }
    }
    // The draw and its inversion run outside the lock; when two threads draw
    // at once, each uses its own pair and the later one is kept.
    lvrsa_detail::makeMask(*this, rbg, a, b);
    // The caller keeps the pair of r, and the square is what gets stored, so the next caller does
    // not repeat this one.
    LvZn nextA(a), nextB(b);
    nextA *= a;
    nextB *= b;
    std::lock_guard<std::mutex> hold(maskLock);
    maskA = nextA;
    maskB = nextB;
    maskUses = 1;
}

// Takes maskLock, which is not recursive, so it must not be called while that lock is held.
void LvRsaPrivateKey::dropMask() const {
    std::lock_guard<std::mutex> hold(maskLock);
    maskUses = 0;
    maskA = LvZn();
    maskB = LvZn();
}

unsigned int LvRsaPrivateKey::getKeyBits() const { return n == 0u ? 0 : n.bits(); }
unsigned int LvRsaPrivateKey::getPublicKeyBits() const { return getKeyBits(); }
bool LvRsaPrivateKey::isReadyToPublic() const { return n != 0u && e != 0u; }
// n and d are enough; CRT data are not required.
bool LvRsaPrivateKey::isReadyToPrivate() const {
    return n != 0u && !longIsZeroPublic(d.words(), d.digits());
}

void LvRsaPrivateKey::optimize() {
    // Incomplete CRT data are no error: the call returns and installs nothing. The setters don't
    // call this method, so it has to run after the last of them.
    if (p == 0u || q == 0u || iqmp == 0u) return;
    // CRT data that do not belong to n would give wrong private results, and a
    // wrong CRT result can give the factorisation away: refuse them.
    if (LvN(p) * LvN(q) != LvN(n) || p <= 1u || q <= 1u || iqmp >= p || (LvN(q) * iqmp) % p != 1u)
        LV_THROW(LvInvalidKeyException, "CRT data of the key do not belong to its modulus.",
                 "virtual void LvRsaPrivateKey::optimize()");
    // The CRT exponents, once here rather than on every private operation: taken
    // from d when absent, refused when they are not d's (they would give wrong
    // results on every operation).
    if (d != 0u) {
        // Exponents already set are compared and not replaced. After setD with a different d, the
        // old dmp1 and dmq1 would therefore be refused unless they are set anew or zeroed first.
        const LvN dp = d % (LvN(p) - 1u), dq = d % (LvN(q) - 1u);
        if (dmp1 == 0u) dmp1 = dp;
        if (dmq1 == 0u) dmq1 = dq;
        if (dmp1 != dp || dmq1 != dq)
            LV_THROW(LvInvalidKeyException, "CRT exponents of the key do not belong to its private exponent.",
                     "virtual void LvRsaPrivateKey::optimize()");
    }
    // The CRT data are installed on n itself. setN builds a new modulus, so optimize() has to be
    // called again after it.
    n.setRsaData(p, q, iqmp);
    dropMask();
}

void LvRsaPrivateKey::setV(const char* t) { v = LvN(t); }
void LvRsaPrivateKey::setV(const LvOctet* o, unsigned int l) { v = LvN(o, l, 0); }
void LvRsaPrivateKey::setN(const char* t) {
    n = LvModulus(t, LV_MODULUS_MONTGOMERY);
    dropMask();
}
namespace {

// The octets after the leading zeros (a DER INTEGER puts one before a top bit
// set): the moduli then take the words of their value only, which the word
// kernels of their size (and of the CRT halves) need.
unsigned int leadingZeros(const LvOctet* o, unsigned int l) {
    // Stops before the last octet, so a zero value keeps one octet: 00 00 gives 1, 00 B3 gives 1,
    // and an empty input gives 0.
    unsigned int k = 0;
    while (k + 1 < l && o[k] == 0) ++k;
    return k;
}

}  // namespace

void LvRsaPrivateKey::setN(const LvOctet* o, unsigned int l) {
    const unsigned int z = leadingZeros(o, l);
    n = LvModulus(o + z, l - z, 0, LV_MODULUS_MONTGOMERY);
    dropMask();
}
// The held pair contains r^e, so a new e makes it useless.
void LvRsaPrivateKey::setE(const char* t) {
    e = LvN(t);
    dropMask();
}
void LvRsaPrivateKey::setE(const LvOctet* o, unsigned int l) {
    e = LvN(o, l, 0);
    dropMask();
}
// d is not part of the masking pair, so the pair can stay. The same goes for the setters of the
// primes and CRT values below.
void LvRsaPrivateKey::setD(const char* t) { d = LvN(t); }
void LvRsaPrivateKey::setD(const LvOctet* o, unsigned int l) { d = LvN(o, l, 0); }
void LvRsaPrivateKey::setP(const char* t) { p = LvModulus(t, PRIME_OPTIONS); }
void LvRsaPrivateKey::setP(const LvOctet* o, unsigned int l) {
    const unsigned int z = leadingZeros(o, l);
    p = LvModulus(o + z, l - z, 0, PRIME_OPTIONS);
}
void LvRsaPrivateKey::setQ(const char* t) { q = LvModulus(t, PRIME_OPTIONS); }
void LvRsaPrivateKey::setQ(const LvOctet* o, unsigned int l) {
    const unsigned int z = leadingZeros(o, l);
    q = LvModulus(o + z, l - z, 0, PRIME_OPTIONS);
}
void LvRsaPrivateKey::setDMP(const char* t) { dmp1 = LvN(t); }
void LvRsaPrivateKey::setDMP(const LvOctet* o, unsigned int l) { dmp1 = LvN(o, l, 0); }
void LvRsaPrivateKey::setDMQ(const char* t) { dmq1 = LvN(t); }
void LvRsaPrivateKey::setDMQ(const LvOctet* o, unsigned int l) { dmq1 = LvN(o, l, 0); }
void LvRsaPrivateKey::setIQMP(const char* t) { iqmp = LvN(t); }
void LvRsaPrivateKey::setIQMP(const LvOctet* o, unsigned int l) { iqmp = LvN(o, l, 0); }

unsigned int LvRsaPrivateKey::getV(LvOctet* o, unsigned int l) const { return numberOctets(v, o, l); }
// A reference to the key's own member, so a later setN or assignment shows through it.
const LvModulus& LvRsaPrivateKey::getN() const { return n; }
unsigned int LvRsaPrivateKey::getN(LvOctet* o, unsigned int l) const { return numberOctets(n, o, l); }
const LvN& LvRsaPrivateKey::getE() const { return e; }
unsigned int LvRsaPrivateKey::getE(LvOctet* o, unsigned int l) const { return numberOctets(e, o, l); }
const LvN& LvRsaPrivateKey::getD() const { return d; }
unsigned int LvRsaPrivateKey::getD(LvOctet* o, unsigned int l) const { return numberOctets(d, o, l); }
unsigned int LvRsaPrivateKey::getP(LvOctet* o, unsigned int l) const { return numberOctets(p, o, l); }
unsigned int LvRsaPrivateKey::getQ(LvOctet* o, unsigned int l) const { return numberOctets(q, o, l); }
unsigned int LvRsaPrivateKey::getDMP(LvOctet* o, unsigned int l) const { return numberOctets(dmp1, o, l); }
unsigned int LvRsaPrivateKey::getDMQ(LvOctet* o, unsigned int l) const { return numberOctets(dmq1, o, l); }
unsigned int LvRsaPrivateKey::getIQMP(LvOctet* o, unsigned int l) const { return numberOctets(iqmp, o, l); }

// Writes the private exponent, the primes and the CRT values as plain text beside the public
// numbers, so the result needs the same care as the key.
LvRsaPrivateKey::operator LvConvASCII() const {
    struct Block {
        const char* header;
        const LvN* value;
    };
    // The table holds addresses of the members, and its order is the order of the output. Numbers
    // that are not set still get their block.
    const Block blocks[] = {
        {"-- version --\n", &v},         {"-- modulus --\n", &n},    {"-- publicExponent --\n", &e},
        {"-- privateExponent --\n", &d}, {"-- prime1 --\n", &p},     {"-- prime2 --\n", &q},
        {"-- exponent1 --\n", &dmp1},    {"-- exponent2 --\n", &dmq1}, {"-- coefficient --\n", &iqmp},
    };
    LvConvASCII out;
    for (const Block& b : blocks) {
        out |= b.header;
        out |= (LvConvASCII)(*b.value);
        out |= "\n\n";
    }
    return out;
}
