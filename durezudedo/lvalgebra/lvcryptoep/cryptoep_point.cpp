// LvCryptoEp: Jacobian addition (IEEE 1363 A.10.5, with a sign) and doubling
// (A.10.4) directly on coordinate arrays; the slots of P are its only scratch.
#include "lvcryptoep/cryptoep_fast.h"
#include "lvcryptoep/lvcryptoep.h"

void LvCryptoEp::setInfinityWords(LvWord* P) const {
    LvWord* X = P;
    LvWord* Y = P + stride;
    LvWord* Z = P + 2 * stride;
    field.sub(X, X);
    field.sub(Y, Y);
    field.sub(Z, Z);
    X[0] = 1;
    Y[0] = 1;
}

// Both formulas run as the prime's inline code (cryptoep_fast.cpp).
void LvCryptoEp::point_addition(unsigned long* Pw, const unsigned long* Qw, int sign) const {
    fast->add(*this, Pw, Qw, sign);
}

void LvCryptoEp::point_doubling(unsigned long* Pw) const { fast->dbl(*this, Pw); }
