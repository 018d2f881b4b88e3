// Elements of prime and prime-power order in the multiplicative group mod p.
#include "LvException.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvzn.h"
#include "lvprime.h"

namespace {

// Candidates h tried before giving up. For a prime p and q^k dividing p - 1 a
// value h^e = 1 comes with probability 1/q, so a few candidates suffice; only
// arguments that break the contract (p not prime, q^k not dividing p - 1) get
// this far.
const unsigned int MAX_CANDIDATES = 10000;

}  // namespace

LvN rootOfPrimeDegree(const LvN& p, const LvN& q) {
    const LvN e = (p - 1u) / q;
    const LvModulus mod(p, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY);
    for (unsigned int h = 2; h < MAX_CANDIDATES + 2; ++h) {
        LvZn r(LvN(h, 1), mod);
        r ^= e;
        if (r != 1) return r.asLvN();
    }
    LV_THROW(LvArgumentRangeException, "No element of the requested order found.",
             "LvN rootOfPrimeDegree(const LvN&, const LvN&)");
}

LvN rootOfPrimePowerDegree(const LvN& p, const LvN& q, unsigned int k) {
    const LvN e = (p - 1u) / (q ^ k);
    const LvN f = k ? q ^ (k - 1) : LvN(1, 1);
    const LvModulus mod(p, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY);
    for (unsigned int h = 2; h < MAX_CANDIDATES + 2; ++h) {
        LvZn r(LvN(h, 1), mod);
        r ^= e;
        LvZn t(r);
        t ^= f;
        if (t != 1) return r.asLvN();
    }
    LV_THROW(LvArgumentRangeException, "No element of the requested order found.",
             "LvN rootOfPrimePowerDegree(const LvN&, const LvN&, unsigned int)");
}
