// LvCryptoEp: the Jacobian addition (IEEE 1363 A.10.5, with a sign) and doubling
// (A.10.4) and the two multiple loops, compiled once per prime over its inline
// field arithmetic. Temporaries are the scratch slots T3 … T6 of the receiving
// point array, which also hold the double-length products.
#include "lvcryptoep/cryptoep_fast.h"

#include "lvcryptoep/cryptoep_impl.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvnumbers/lvspecial.h"

namespace lvcryptoep {

namespace {

const unsigned kMaxWords = (kNafMaxBits + 64) / 64;

template <class F>
struct Curve {
    static constexpr unsigned K = F::K;
    static constexpr unsigned S = 3 * K;  // the stride of the slots

    static void setInfinity(LvWord* P) {
        for (unsigned i = 0; i < K; ++i) P[i] = P[S + i] = P[2 * S + i] = 0;
        P[0] = 1;
        P[S] = 1;
    }

    // The slot of each value is chosen so that every product goes to a slot that
    // holds neither operand (see mulTo).
    static void dbl(const LvCryptoEp& c, LvWord* P) {
        LvWord* X = P;
        LvWord* Y = P + S;
        LvWord* Z = P + 2 * S;
        LvWord* T3 = P + 3 * S;
        LvWord* T4 = P + 4 * S;
        LvWord* T5 = P + 5 * S;
        if (F::isZero(Y) || F::isZero(Z)) {
            setInfinity(P);
            return;
        }
        if (c.isAMinus3()) {
            // M = 3·(X − Z²)·(X + Z²)
            F::sqrTo(T3, Z);
            F::sub(T4, X, T3);
            F::add(T3, T3, X);
            F::mulTo(T5, T4, T3);
            F::add(T3, T5, T5);
            F::add(T3, T3, T5);
        } else {
            // M = 3·X² + a·Z⁴
            F::sqrTo(T4, Z);
            F::sqrTo(T5, T4);
            F::mulTo(T4, T5, c.getAWords());
            F::sqrTo(T3, X);
            F::add(T5, T3, T3);
            F::add(T3, T5, T3);
            F::add(T3, T3, T4);
        }
        F::mulTo(T4, Z, Y);
        F::add(Z, T4, T4);  // 2·Y·Z
        F::sqrTo(T5, Y);
        F::mulTo(T4, X, T5);
        F::add(T4, T4, T4);
        F::add(T4, T4, T4);  // S = 4·X·Y²
        F::sqrTo(X, T3);
        F::sub(X, X, T4);
        F::sub(X, X, T4);  // M² − 2S
        F::sqrTo(Y, T5);
        F::add(Y, Y, Y);
        F::add(Y, Y, Y);
        F::add(Y, Y, Y);  // 8·Y⁴
        F::sub(T4, T4, X);
        F::mulTo(T5, T4, T3);
        F::sub(Y, T5, Y);  // M·(S − X) − 8·Y⁴
    }

    static void setFromQ(LvWord* P, const LvWord* Q, int sign) {
        F::copy(P, Q);
        F::copy(P + 2 * S, Q + 2 * S);
        if (sign < 0)
            F::neg(P + S, Q + S);
        else
            F::copy(P + S, Q + S);
    }

    // With U0 = X·ZQ², S0 = Y·ZQ³, U1 = XQ·Z², S1 = ±YQ·Z³, H = U0 − U1 and
    // R = S0 − S1: X' = R² − H²·(U0 + U1), Z' = Z·ZQ·H and
    // Y' = (R·(H²·(U0 + U1) − 2X') − H³·(S0 + S1))/2. Q = (x, y, 1) skips the
    // products by ZQ.
    static void add(const LvCryptoEp& c, LvWord* P, const LvWord* Q, int sign) {
        LvWord* X = P;
        LvWord* Y = P + S;
        LvWord* Z = P + 2 * S;
        LvWord* T3 = P + 3 * S;
        LvWord* T4 = P + 4 * S;
        LvWord* T5 = P + 5 * S;
        LvWord* T6 = P + 6 * S;
        const LvWord* XQ = Q;
        const LvWord* YQ = Q + S;
        const LvWord* ZQ = Q + 2 * S;
        if (F::isZero(Z)) {
            setFromQ(P, Q, sign);
            return;
        }
        if (F::isZero(ZQ)) return;
        if (P == Q) {  // the formulas below read Q after writing P
            if (sign < 0)
                setInfinity(P);
            else
                dbl(c, P);
            return;
        }
        const bool qAffine = F::isOne(ZQ);
        if (qAffine) {
            F::copy(T3, X);  // U0
            F::copy(T6, Y);  // S0
        } else {
            F::copy(T5, ZQ);
            F::sqrTo(T6, T5);
            F::mulTo(T3, X, T6);  // U0
            F::mulTo(T4, T6, T5);
            F::mulTo(T6, Y, T4);  // S0
        }
        F::sqrTo(T4, Z);
        F::mulTo(X, XQ, T4);  // U1
        F::mulTo(Y, T4, Z);
        F::mulTo(T4, YQ, Y);
        if (sign < 0) F::neg(T4, T4);  // S1
        F::sub(Y, T3, X);              // H
        F::add(X, T3, X);              // U0 + U1
        F::add(T3, T6, T4);            // S0 + S1
        F::sub(T4, T6, T4);            // R
        if (F::isZero(Y)) {
            if (F::isZero(T4)) {
                setFromQ(P, Q, sign);
                dbl(c, P);
            } else {
                setInfinity(P);
            }
            return;
        }
        if (qAffine) {
            F::mul(Z, Z, Y);
        } else {
            F::mulTo(T6, Z, T5);
            F::mulTo(Z, T6, Y);
        }
        F::sqrTo(T6, Y);       // H²
        F::mulTo(T5, Y, T6);   // H³
        F::mulTo(Y, T6, X);    // H²·(U0 + U1)
        F::sqrTo(X, T4);
        F::sub(X, X, Y);       // X'
        F::sub(Y, Y, X);
        F::sub(Y, Y, X);
        F::mulTo(T6, T4, Y);
        F::mulTo(T4, T5, T3);
        F::sub(Y, T6, T4);
        F::half(Y, Y);  // the product by (p + 1)/2
    }

    // Bit i of the number held in n words at w (0 beyond them).
    static inline unsigned bitAt(const LvWord* w, unsigned n, unsigned i) {
        const unsigned j = i >> 6;
        return j < n ? unsigned(w[j] >> (i & 63)) & 1u : 0u;
    }

    // The non-adjacent form of e taken as digit i = bit i+1 of 3e − bit i+1 of e.
    static void nafSum(const LvCryptoEp& c, LvWord* R, const LvN& e, LvCryptoEpPoint* const* multiples) {
        const unsigned b = e.bits();
        unsigned n = (b + 63) / 64;
        if (n > e.digits()) n = e.digits();
        // 3e = e + 2e in n + 1 words; n ≤ kMaxWords since b ≤ kNafMaxBits.
        LvWord t[kMaxWords + 1];
        const LvWord* ew = e.words();
        unsigned char cy = 0;
        for (unsigned i = 0; i <= n; ++i) {
            const LvWord lo = i < n ? ew[i] : 0;
            const LvWord sh = (lo << 1) | (i > 0 ? ew[i - 1] >> 63 : 0);
            t[i] = adc(lo, sh, cy);
        }
        setInfinity(R);
        for (unsigned i = 0; i <= b; ++i) {
            const int d = int(bitAt(t, n + 1, i + 1)) - int(bitAt(ew, n, i + 1));
            if (d != 0) add(c, R, multiples[i]->coordinates(), d);
        }
        volatile LvWord* v = t;
        for (unsigned i = 0; i <= n; ++i) v[i] = 0;
    }

    // The low w bits of e >> pos.
    static inline unsigned windowAt(const LvWord* ew, unsigned n, unsigned pos, unsigned w) {
        unsigned u = 0;
        for (unsigned j = w; j-- > 0;) u = (u << 1) | bitAt(ew, n, pos + j);
        return u;
    }

    static void window(const LvCryptoEp& c, LvWord* R, const LvN& e, unsigned a, unsigned w, LvWord* table,
                       const LvWord* G) {
        const unsigned P7 = 7 * S, size = 1u << w;
        LvWord* entry1 = table + P7;
        F::copy(entry1, G);
        F::copy(entry1 + S, G + S);
        F::copy(entry1 + 2 * S, G + 2 * S);
        for (unsigned j = 1; j + 1 < size; ++j) {
            LvWord* next = table + size_t(j + 1) * P7;
            const LvWord* cur = table + size_t(j) * P7;
            for (unsigned s = 0; s < 3; ++s) F::copy(next + s * S, cur + s * S);
            add(c, next, G, 1);
        }
        setInfinity(R);
        const unsigned n = e.digits();
        const LvWord* ew = e.words();
        for (unsigned i = (a + w - 1) / w; i-- > 0;) {
            const unsigned u = windowAt(ew, n, w * i, w);
            for (unsigned j = 0; j < w; ++j) dbl(c, R);
            if (u != 0) add(c, R, table + size_t(u) * P7, 1);
        }
    }
};

template <class F>
constexpr LvCryptoEpFast fastOf() {
    return {Curve<F>::add, Curve<F>::dbl, Curve<F>::nafSum, Curve<F>::window};
}

typedef Field<3, SECG_P160, mul_secg_p160, sqr_secg_p160> FSecp160;
typedef Field<3, FIPS_P192, mul_fips_p192, sqr_fips_p192> FP192;
typedef Field<4, FIPS_P224, mul_fips_p224, sqr_fips_p224> FP224;
typedef Field<4, FIPS_P256, mul_fips_p256, sqr_fips_p256> FP256;
typedef Field<6, FIPS_P384, mul_fips_p384, sqr_fips_p384> FP384;
typedef Field<9, FIPS_P521, mul_fips_p521, sqr_fips_p521> FP521;

}  // namespace

const LvCryptoEpFast kFastSecp160 = fastOf<FSecp160>();
const LvCryptoEpFast kFastP192 = fastOf<FP192>();
const LvCryptoEpFast kFastP224 = fastOf<FP224>();
const LvCryptoEpFast kFastP256 = fastOf<FP256>();
const LvCryptoEpFast kFastP384 = fastOf<FP384>();
const LvCryptoEpFast kFastP521 = fastOf<FP521>();

}  // namespace lvcryptoep
