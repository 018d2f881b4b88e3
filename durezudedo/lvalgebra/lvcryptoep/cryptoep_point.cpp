// LvCryptoEp: Jacobian addition (IEEE 1363 A.10.5, with a sign) and doubling
// (A.10.4) directly on coordinate arrays; the slots of P are its only scratch.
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

void LvCryptoEp::point_addition(unsigned long* Pw, const unsigned long* Qw, int sign) const {
    const LvCryptoEpField& f = field;
    LvWord* XP = Pw;
    LvWord* YP = Pw + stride;
    LvWord* ZP = Pw + 2 * stride;
    LvWord* T3 = Pw + 3 * stride;
    LvWord* T4 = Pw + 4 * stride;
    LvWord* T5 = Pw + 5 * stride;
    LvWord* T6 = Pw + 6 * stride;
    const LvWord* XQ = Qw;
    const LvWord* YQ = Qw + stride;
    const LvWord* ZQ = Qw + 2 * stride;
    if (f.eq_zero(ZP)) {
        f.copy(XP, XQ);
        f.copy(YP, YQ);
        f.copy(ZP, ZQ);
        if (sign < 0) f.minus(YP);
        return;
    }
    if (f.eq_zero(ZQ)) return;
    f.copy(T3, XQ);
    f.copy(T4, YQ);
    if (sign < 0) f.minus(T4);
    const bool qAffine = f.eq_one(ZQ);
    if (!qAffine) {
        f.copy(T5, ZQ);
        f.copy(T6, T5);
        f.sqr(T6);
        f.mul(XP, T6);
        f.mul(T6, T5);
        f.mul(YP, T6);
    }
    f.copy(T6, ZP);
    f.sqr(T6);
    f.mul(T3, T6);
    f.mul(T6, ZP);
    f.mul(T4, T6);
    f.sub(T3, XP);
    f.minus(T3);
    f.sub(T4, YP);
    f.minus(T4);
    if (f.eq_zero(T3)) {
        if (f.eq_zero(T4)) {
            f.copy(XP, XQ);
            f.copy(YP, YQ);
            f.copy(ZP, ZQ);
            if (sign < 0) f.minus(YP);
            point_doubling(Pw);
        } else {
            setInfinityWords(Pw);
        }
        return;
    }
    f.add(XP, XP);
    f.sub(XP, T3);
    f.add(YP, YP);
    f.sub(YP, T4);
    if (!qAffine) f.mul(ZP, T5);
    f.mul(ZP, T3);
    f.copy(T6, T3);
    f.sqr(T6);
    f.mul(T3, T6);
    f.mul(T6, XP);
    f.copy(XP, T4);
    f.sqr(XP);
    f.sub(XP, T6);
    f.sub(T6, XP);
    f.sub(T6, XP);
    f.mul(T4, T6);
    f.mul(T3, YP);
    f.copy(YP, T4);
    f.sub(YP, T3);
    f.mul(YP, half.getWords());
}

void LvCryptoEp::point_doubling(unsigned long* Pw) const {
    const LvCryptoEpField& f = field;
    LvWord* X = Pw;
    LvWord* Y = Pw + stride;
    LvWord* Z = Pw + 2 * stride;
    LvWord* T3 = Pw + 3 * stride;
    LvWord* T4 = Pw + 4 * stride;
    LvWord* T5 = Pw + 5 * stride;
    if (f.eq_zero(Y) || f.eq_zero(Z)) {
        setInfinityWords(Pw);
        return;
    }
    if (aIsMinus3) {
        // M = 3·(X - Z^2)·(X + Z^2)
        f.copy(T3, Z);
        f.sqr(T3);
        f.copy(T4, X);
        f.sub(T4, T3);
        f.add(T3, X);
        f.mul(T4, T3);
        f.copy(T3, T4);
        f.add(T3, T4);
        f.add(T3, T4);
    } else {
        // M = 3·X^2 + a·Z^4
        f.copy(T3, a.getWords());
        f.copy(T4, Z);
        f.sqr(T4);
        f.sqr(T4);
        f.mul(T4, T3);
        f.copy(T3, X);
        f.sqr(T3);
        f.copy(T5, T3);
        f.add(T3, T3);
        f.add(T3, T5);
        f.add(T3, T4);
    }
    f.mul(Z, Y);
    f.add(Z, Z);
    f.sqr(Y);
    f.copy(T4, X);
    f.mul(T4, Y);
    f.add(T4, T4);
    f.add(T4, T4);
    f.copy(X, T3);
    f.sqr(X);
    f.sub(X, T4);
    f.sub(X, T4);
    f.sqr(Y);
    f.add(Y, Y);
    f.add(Y, Y);
    f.add(Y, Y);
    f.sub(T4, X);
    f.mul(T4, T3);
    f.sub(Y, T4);
    f.minus(Y);
}
