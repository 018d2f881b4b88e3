// LvCryptoEp: the Jacobian addition (IEEE 1363 A.10.5, with a sign) and doubling
// (A.10.4) and the multiple loops, compiled once per prime over its inline field
// arithmetic (P-256 passes its generator's comb, its inverse and its public
// multiple to the dedicated kernel, p256_kernel.h). Temporaries are the
// scratch slots T3 … T6 of the receiving point array, which also hold the
// double-length products.
#include "lvcryptoep/cryptoep_fast.h"

#include "lvcryptoep/cryptoep_impl.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvcryptoep/p256_kernel.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvspecial.h"
#include "lvnumbers/p521_field.h"

#include <vector>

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
        if (F::isZero(P + S) || F::isZero(P + 2 * S)) {
            setInfinity(P);
            return;
        }
        dblSecret(c, P);
    }

    // The doubling's formulas alone, with no test of the point: for the secret
    // loops, whose points are finite or the infinity (1, 1, 0) of setInfinity,
    // which the formulas keep (Z' = 2·Y·Z = 0, X' = Y' = 1). No point of odd
    // order has Y = 0.
    static void dblSecret(const LvCryptoEp& c, LvWord* P) {
        LvWord* X = P;
        LvWord* Y = P + S;
        LvWord* Z = P + 2 * S;
        LvWord* T3 = P + 3 * S;
        LvWord* T4 = P + 4 * S;
        LvWord* T5 = P + 5 * S;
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
            const LvWord* A = c.getAWords();
            LvWord Al[K];
            if constexpr (!F::kWordForm) {
                F::load(Al, A);
                A = Al;
            }
            F::sqrTo(T4, Z);
            F::sqrTo(T5, T4);
            F::mulTo(T4, T5, A);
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
        finishSum(P, qAffine);
    }

    // The sum's last steps, shared by add and addSecret: with H in Y, U0 + U1
    // in X, S0 + S1 in T3, R in T4 and (for a projective Q) ZQ in T5, forms
    // Z' = Z·ZQ·H, X' and Y' in place.
    static inline void finishSum(LvWord* P, bool qAffine) {
        LvWord* X = P;
        LvWord* Y = P + S;
        LvWord* Z = P + 2 * S;
        LvWord* T3 = P + 3 * S;
        LvWord* T4 = P + 4 * S;
        LvWord* T5 = P + 5 * S;
        LvWord* T6 = P + 6 * S;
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

    // P := P + Q for a finite Q (affine, Z = 1, where qAffine says so, a public
    // fact of the caller's table) and P finite or at infinity, without a branch
    // on either: P at infinity is taken by mask (the sum is formed from its
    // coordinates and replaced by Q). Equal x (P = ±Q) is published and takes
    // the general addition: a secret multiple meets it only for a scalar that
    // is a multiple of the order, or by a chance of about 2^-250.
    static void addSecret(const LvCryptoEp& c, LvWord* P, const LvWord* Q, bool qAffine) {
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
        const LvWord pInf = F::zeroMask(Z);
        LvWord saved[3 * K];
        for (unsigned s = 0; s < 3; ++s) F::copy(saved + s * K, P + s * S);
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
        F::mulTo(T4, YQ, Y);  // S1
        F::sub(Y, T3, X);     // H
        LvWord equalX = F::zeroMask(Y);
        LV_CT_PUBLIC(&equalX, sizeof equalX);
        if (equalX) {
            for (unsigned s = 0; s < 3; ++s) F::copy(P + s * S, saved + s * K);
            add(c, P, Q, 1);
            return;
        }
        F::add(X, T3, X);    // U0 + U1
        F::add(T3, T6, T4);  // S0 + S1
        F::sub(T4, T6, T4);  // R
        finishSum(P, qAffine);
        for (unsigned s = 0; s < 3; ++s)
            for (unsigned i = 0; i < K; ++i) P[s * S + i] = scalar((Q[s * S + i] & pInf) | (P[s * S + i] & ~pInf));
    }

    // R := R + Q when mask is all ones, else R unchanged; the sum is formed in
    // every case (in the scratch array T of seven slots, by addSecret) and kept
    // by the mask.
    static void addMasked(const LvCryptoEp& c, LvWord* R, LvWord* T, const LvWord* Q, LvWord mask, bool qAffine) {
        for (unsigned s = 0; s < 3; ++s) F::copy(T + s * S, R + s * S);
        addSecret(c, T, Q, qAffine);
        for (unsigned s = 0; s < 3; ++s)
            for (unsigned i = 0; i < K; ++i)
                R[s * S + i] = scalar((T[s * S + i] & mask) | (R[s * S + i] & ~mask));
    }

    // Q := (X, Y, Z) of a when ma is all ones, of b when it is 0, with Y negated
    // when neg is all ones; both are read in full (in word form, as the
    // multiples are kept).
    static void pickPoint(LvWord* Q, const LvWord* a, const LvWord* b, LvWord ma, LvWord neg) {
        for (unsigned s = 0; s < 3; ++s)
            for (unsigned i = 0; i < K; ++i)
                Q[s * S + i] = scalar((a[s * S + i] & ma) | (b[s * S + i] & ~ma));
        if constexpr (!F::kWordForm)
            for (unsigned s = 0; s < 3; ++s) F::load(Q + s * S, Q + s * S);
        LvWord* Y = Q + S;
        LvWord nY[K];
        F::neg(nY, Y);
        for (unsigned i = 0; i < K; ++i) Y[i] = scalar((nY[i] & neg) | (Y[i] & ~neg));
    }

    // The non-adjacent form of e taken as digit i = bit i+1 of 3e − bit i+1 of e.
    // Of two neighbouring digits at most one is nonzero, so each pair of
    // positions is one addition of ±2^i·G or ±2^(i+1)·G, chosen by masks; every
    // pair runs the same steps whatever its digits.
    static void nafSum(const LvCryptoEp& c, LvWord* R, const Scalar& e, LvCryptoEpPoint* const* multiples,
                       bool secret) {
        const unsigned b = e.bits;
        unsigned n = (b + 63) / 64;
        if (n > e.n) n = e.n;
        // 3e = e + 2e in n + 1 words; n ≤ kMaxWords since b ≤ kNafMaxBits.
        LvWord t[kMaxWords + 1];
        const LvWord* ew = e.w;
        unsigned char cy = 0;
        for (unsigned i = 0; i <= n; ++i) {
            const LvWord lo = i < n ? ew[i] : 0;
            const LvWord sh = (lo << 1) | (i > 0 ? ew[i - 1] >> 63 : 0);
            t[i] = adc(lo, sh, cy);
        }
        setInfinity(R);
        if (!secret) {
            for (unsigned i = 0; i <= b; ++i) {
                const int d = int(bitAt(t, n + 1, i + 1)) - int(bitAt(ew, n, i + 1));
                if (d == 0) continue;
                if constexpr (F::kWordForm) {
                    add(c, R, multiples[i]->coordinates(), d);
                } else {
                    LvWord Q[3 * S];
                    for (unsigned s = 0; s < 3; ++s) F::load(Q + s * S, multiples[i]->coordinates() + s * S);
                    add(c, R, Q, d);
                }
            }
            return;
        }
        LvWord T[7 * S], Q[3 * S];
        for (unsigned i = 0; i <= b; i += 2) {
            const LvWord p0 = bitAt(t, n + 1, i + 1), m0 = bitAt(ew, n, i + 1);
            const LvWord p1 = bitAt(t, n + 1, i + 2), m1 = bitAt(ew, n, i + 2);
            // Digit i is p0 − m0 and digit i + 1 is p1 − m1 (p = m = 1 gives 0).
            const LvWord nz0 = p0 ^ m0, nz1 = p1 ^ m1;
            const LvWord neg = (LvWord(0) - ((nz0 & m0) | (nz1 & m1)));
            const LvWord use1 = LvWord(0) - nz1;
            const LvWord any = LvWord(0) - (nz0 | nz1);
            // i + 1 ≤ b + 1: the table holds at least b + 2 entries.
            pickPoint(Q, multiples[i + 1]->coordinates(), multiples[i]->coordinates(), use1, neg);
            addMasked(c, R, T, Q, any, true);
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

    static void window(const LvCryptoEp& c, LvWord* R, const Scalar& e, unsigned a, unsigned w, LvWord* table,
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
        const unsigned n = e.n;
        const LvWord* ew = e.w;
        LvWord T[7 * S], Q[3 * S];
        for (unsigned i = (a + w - 1) / w; i-- > 0;) {
            const unsigned u = windowAt(ew, n, w * i, w);
            for (unsigned j = 0; j < w; ++j) dblSecret(c, R);
            // Every entry is read and the one of u kept by its mask; for u = 0 the
            // sum (with entry 1) is formed and dropped.
            for (unsigned s = 0; s < 3; ++s) F::copy(Q + s * S, entry1 + s * S);
            for (unsigned j = 2; j < size; ++j) {
                const LvWord m = eqMask(j, u);
                const LvWord* E = table + size_t(j) * P7;
                for (unsigned s = 0; s < 3; ++s)
                    for (unsigned k = 0; k < K; ++k)
                        Q[s * S + k] = scalar((E[s * S + k] & m) | (Q[s * S + k] & ~m));
            }
            addMasked(c, R, T, Q, ~eqMask(0, u), false);
        }
    }

    // R := e·G for a public e by the width-5 non-adjacent form: the odd
    // multiples G, 3G, …, 15G, a doubling per digit and an addition or
    // subtraction per nonzero one.
    static void wnaf(const LvCryptoEp& c, LvWord* R, const LvN& e, const LvWord* G) {
        constexpr unsigned W = 5, ODD = 1u << (W - 2), P7 = 7 * S;
        setInfinity(R);
        unsigned n = e.digits();
        while (n > 0 && e.words()[n - 1] == 0) --n;
        if (n == 0) return;
        std::vector<LvWord> v(e.words(), e.words() + n);
        v.push_back(0);
        std::vector<signed char> digits;
        digits.reserve(64 * v.size());
        auto nonzero = [&v] {
            for (LvWord x : v)
                if (x) return true;
            return false;
        };
        while (nonzero()) {
            int d = 0;
            if (v[0] & 1) {
                d = int(v[0] & ((1u << W) - 1));
                if (d >= int(1u << (W - 1))) d -= int(1u << W);
                // v −= d (odd, |d| < 2^(W−1)), leaving v divisible by 2^W.
                if (d > 0) {
                    LvWord br = LvWord(d);
                    for (size_t i = 0; i < v.size() && br; ++i) {
                        const LvWord x = v[i];
                        v[i] = x - br;
                        br = x < br ? 1 : 0;
                    }
                } else {
                    LvWord cy = LvWord(-d);
                    for (size_t i = 0; i < v.size() && cy; ++i) {
                        v[i] += cy;
                        cy = v[i] < cy ? 1 : 0;
                    }
                }
            }
            digits.push_back(static_cast<signed char>(d));
            for (size_t i = 0; i + 1 < v.size(); ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 63);
            v.back() >>= 1;
        }
        std::vector<LvWord> table(size_t(ODD) * P7, 0);
        std::vector<LvWord> G2(P7, 0);
        for (unsigned s = 0; s < 3; ++s) {
            F::copy(table.data() + s * S, G + s * S);
            F::copy(G2.data() + s * S, G + s * S);
        }
        dbl(c, G2.data());
        for (unsigned j = 1; j < ODD; ++j) {
            LvWord* next = table.data() + size_t(j) * P7;
            for (unsigned s = 0; s < 3; ++s) F::copy(next + s * S, next - P7 + s * S);
            add(c, next, G2.data(), 1);
        }
        for (size_t i = digits.size(); i-- > 0;) {
            dbl(c, R);
            const int d = digits[i];
            if (d > 0) add(c, R, table.data() + size_t(d >> 1) * P7, 1);
            if (d < 0) add(c, R, table.data() + size_t((-d) >> 1) * P7, -1);
        }
    }

    // All ones when a == b, else 0, without a branch. The result passes the
    // barrier too: a compiler that knows a mask is 0 or all ones turns the
    // masked table read into a select of the address to load from.
    static inline LvWord eqMask(LvWord a, LvWord b) {
        const LvWord d = scalar(a ^ b);
        return scalar(((d | (LvWord(0) - d)) >> 63) - 1);
    }

    // 1/a as a^(p − 2), left to right over the bits of the public exponent.
    static void invFermat(LvWord* r, const LvWord* a, const LvWord* pm2, unsigned bits) {
        LvWord x[3 * K], acc[3 * K], t[3 * K];
        F::copy(x, a);
        F::copy(acc, a);  // the top bit of p − 2 is set
        for (unsigned i = bits - 1; i-- > 0;) {
            F::sqrTo(t, acc);
            if ((pm2[i / 64] >> (i % 64)) & 1) {
                F::mulTo(acc, t, x);
            } else {
                F::copy(acc, t);
            }
        }
        F::copy(r, acc);
    }
};

// p − 2 of a prime of K words and its bit length.
template <class F, const LvWord* P>
void invOf(LvWord* r, const LvWord* a) {
    constexpr unsigned K = F::K;
    LvWord e[K];
    LvWord br = 2;
    for (unsigned i = 0; i < K; ++i) {
        e[i] = P[i] - br;
        br = P[i] < br ? 1 : 0;
    }
    unsigned bits = 64 * K;
    while (!((e[(bits - 1) / 64] >> ((bits - 1) % 64)) & 1)) --bits;
    Curve<F>::invFermat(r, a, e, bits);
}

template <class F, void (*INV)(LvWord*, const LvWord*),
          bool (*COMB)(const LvCryptoEp&, LvWord*, const Scalar&, const LvWord*, const LvWord*, bool) = nullptr>
constexpr LvCryptoEpFast fastOf() {
    return {Curve<F>::add, Curve<F>::dbl, Curve<F>::nafSum, Curve<F>::window, COMB, INV, Curve<F>::wnaf, nullptr};
}

typedef Field<3, SECG_P160, mul_secg_p160, sqr_secg_p160> FSecp160;
typedef Field<3, FIPS_P192, mul_fips_p192, sqr_fips_p192> FP192;
typedef Field<4, FIPS_P224, mul_fips_p224, sqr_fips_p224> FP224;
typedef Field<4, FIPS_P256, mul_fips_p256, sqr_fips_p256> FP256;
typedef Field<6, FIPS_P384, mul_fips_p384, sqr_fips_p384> FP384;

// The P-521 product and square, out of line. Inlined, the eight to sixteen of
// them in a point formula and the additions between become one body whose
// registers the compiler spills and reloads far more than in each routine
// alone: a doubling took about half as long again as the same steps as calls.
__attribute__((noinline)) void mul521(LvWord* r, const LvWord* a, const LvWord* b) { lvp521::mul(r, a, b); }
__attribute__((noinline)) void sqr521(LvWord* r, const LvWord* a) { lvp521::sqr(r, a); }

// P-521 in the 58-bit limbs of p521_field.h (nine words per residue, as in word
// form). The point loops run on limbs throughout; the entries below convert the
// points they are given and the ones they return.
struct FP521 {
    static constexpr unsigned K = lvp521::kLimbs;
    static constexpr bool kWordForm = false;

    // Words (below 2^576) to limbs and limbs to words below p; r may be a.
    static LV_CRYPTOEP_INLINE void load(LvWord* r, const LvWord* a) { lvp521::fromWords(r, a); }
    static LV_CRYPTOEP_INLINE void store(LvWord* r, const LvWord* a) { lvp521::toWords(r, a); }

    static LV_CRYPTOEP_INLINE void copy(LvWord* r, const LvWord* a) {
        for (unsigned i = 0; i < K; ++i) r[i] = scalar(a[i]);
    }
    // The tests of 0 and 1 take one carry pass, not the reduction below p.
    static LV_CRYPTOEP_INLINE bool isZero(const LvWord* a) { return lvp521::zeroMask(a) != 0; }
    static LV_CRYPTOEP_INLINE LvWord zeroMask(const LvWord* a) { return scalar(lvp521::zeroMask(a)); }
    static LV_CRYPTOEP_INLINE bool isOne(const LvWord* a) {
        static const LvWord one[K] = {1};
        LvWord t[K];
        lvp521::sub(t, a, one);
        return isZero(t);
    }
    static LV_CRYPTOEP_INLINE bool equal(const LvWord* a, const LvWord* b) {
        LvWord t[K];
        lvp521::sub(t, a, b);
        return isZero(t);
    }
    static LV_CRYPTOEP_INLINE void add(LvWord* r, const LvWord* a, const LvWord* b) { lvp521::add(r, a, b); }
    static LV_CRYPTOEP_INLINE void sub(LvWord* r, const LvWord* a, const LvWord* b) { lvp521::sub(r, a, b); }
    static LV_CRYPTOEP_INLINE void neg(LvWord* r, const LvWord* a) { lvp521::neg(r, a); }
    static LV_CRYPTOEP_INLINE void half(LvWord* r, const LvWord* a) { lvp521::half(r, a); }
    static LV_CRYPTOEP_INLINE void mulTo(LvWord* r, const LvWord* a, const LvWord* b) { mul521(r, a, b); }
    static LV_CRYPTOEP_INLINE void sqrTo(LvWord* r, const LvWord* a) { sqr521(r, a); }
    static LV_CRYPTOEP_INLINE void mul(LvWord* r, const LvWord* a, const LvWord* b) { mul521(r, a, b); }
    static LV_CRYPTOEP_INLINE void sqr(LvWord* r, const LvWord* a) { sqr521(r, a); }
};

// The P-521 doubling on local limb arrays, with the squares that replace a
// product: δ = Z², γ = Y², β = X·γ, α = 3·(X − δ)·(X + δ) (3·X² + a·δ² for
// another a), X' = α² − 8β, Z' = (Y + Z)² − γ − δ = 2·Y·Z and
// Y' = α·(4β − X') − 8γ². Z' is 0 exactly when Y or Z is.
// α = 3·X² + a·δ² of the doubling for a ≠ −3, out of line so that the usual
// case keeps its registers.
__attribute__((noinline)) void alpha521(LvWord* alpha, const LvWord* X, const LvWord* delta, const LvWord* a) {
    typedef FP521 F;
    LvWord A[FP521::K], t[FP521::K], u[FP521::K];
    F::load(A, a);
    F::sqr(t, delta);
    F::mul(u, t, A);  // a·δ²
    F::sqr(alpha, X);
    lvp521::scale(alpha, alpha, 3);
    F::add(alpha, alpha, u);
}

// X, Y, Z := 2·(X, Y, Z) in limbs (see Curve<FP521>::dbl).
__attribute__((noinline)) void dblLimbs521(LvWord* X, LvWord* Y, LvWord* Z, bool aMinus3, const LvWord* a) {
    typedef FP521 F;
    constexpr unsigned K = FP521::K;
    LvWord delta[K], gamma[K], beta[K], alpha[K], t[K], u[K];
    F::sqr(delta, Z);
    F::sqr(gamma, Y);
    F::mul(beta, X, gamma);
    if (aMinus3) {
        lvp521::subLazy(t, X, delta);
        lvp521::addLazy(u, X, delta);
        F::mul(alpha, t, u);
        lvp521::scale(alpha, alpha, 3);
    } else {
        alpha521(alpha, X, delta, a);
    }
    lvp521::addLazy(t, Y, Z);
    F::sqr(u, t);
    F::sub(u, u, gamma);
    F::sub(Z, u, delta);
    lvp521::scale(beta, beta, 4);  // 4β
    F::sqr(t, alpha);
    F::sub(t, t, beta);
    F::sub(X, t, beta);
    F::sub(t, beta, X);
    F::mul(u, alpha, t);
    F::sqr(t, gamma);
    lvp521::scale(t, t, 4);
    F::add(t, t, t);  // 8γ²
    F::sub(Y, u, t);
}

// The P-521 doubling on local limb arrays, with the squares that replace a
// product: δ = Z², γ = Y², β = X·γ, α = 3·(X − δ)·(X + δ) (3·X² + a·δ² for
// another a), X' = α² − 8β, Z' = (Y + Z)² − γ − δ = 2·Y·Z and
// Y' = α·(4β − X') − 8γ². Z' is 0 exactly when Y or Z is.
template <>
void Curve<FP521>::dbl(const LvCryptoEp& c, LvWord* P) {
    dblLimbs521(P, P + S, P + 2 * S, c.isAMinus3(), c.getAWords());
    if (FP521::isZero(P + 2 * S)) setInfinity(P);
}

// The same formulas with no test of the result (the infinity (1, 1, 0) stays
// itself, see Curve::dblSecret).
template <>
void Curve<FP521>::dblSecret(const LvCryptoEp& c, LvWord* P) {
    dblLimbs521(P, P + S, P + 2 * S, c.isAMinus3(), c.getAWords());
}

// P-256: the dedicated kernel (Montgomery form, inline field operations) for the
// inverse, the generator's comb and the public width-5 multiple.
void invP256(LvWord* r, const LvWord* a) { lvp256k::kernel().inv(r, a); }

// The standard P-256 generator and coefficient b, least significant word first.
const LvWord kP256Gx[4] = {0xF4A13945D898C296ull, 0x77037D812DEB33A0ull, 0xF8BCE6E563A440F2ull,
                           0x6B17D1F2E12C4247ull};
const LvWord kP256Gy[4] = {0xCBB6406837BF51F5ull, 0x2BCE33576B315ECEull, 0x8EE7EB4A7C0F9E16ull,
                           0x4FE342E2FE1A7F9Bull};
const LvWord kP256B[4] = {0x3BCE3C3E27D2604Bull, 0x651D06B0CC53B0F6ull, 0xB3EBBD55769886BCull,
                          0x5AC635D8AA3A93E7ull};

bool combBaseP256(const LvCryptoEp& c, const LvWord* G) {
    typedef FP256 F;
    typedef Curve<F> C;
    return c.isAMinus3() && F::equal(c.getBWords(), kP256B) && F::equal(G, kP256Gx) &&
           F::equal(G + C::S, kP256Gy) && F::isOne(G + 2 * C::S);
}

bool combP256(const LvCryptoEp& c, LvWord* R, const Scalar& e, const LvWord* G, const LvWord* b, bool secret) {
    typedef FP256 F;
    typedef Curve<F> C;
    if (!c.isAMinus3() || e.bits > 258 || !F::equal(b, kP256B) || !F::equal(G, kP256Gx) ||
        !F::equal(G + C::S, kP256Gy) || !F::isOne(G + 2 * C::S))
        return false;
    lvp256k::kernel().comb(R, C::S, e.w, e.n, secret);
    return true;
}

// The secret multiple of any point of the standard curve by the kernel's fixed
// window (its additions take every table entry to be finite, which holds on a
// curve of prime order); the generic loop for other curves over the same field
// and for longer scalars.
void windowP256(const LvCryptoEp& c, LvWord* R, const Scalar& e, unsigned a, unsigned w, LvWord* table,
                const LvWord* G) {
    typedef Curve<FP256> C;
    if (c.isAMinus3() && FP256::equal(c.getBWords(), kP256B) &&
        lvp256k::kernel().mulSecret(R, C::S, e.w, e.n, G))
        return;
    C::window(c, R, e, a, w, table, G);
}

// The kernel's formulas take a = −3; other curves over the same field, and
// scalars longer than the kernel's digit buffer, keep the generic loop.
void wnafP256(const LvCryptoEp& c, LvWord* R, const LvN& e, const LvWord* G) {
    typedef Curve<FP256> C;
    if (c.isAMinus3() && lvp256k::kernel().wnaf(R, C::S, e.words(), e.digits(), G)) return;
    C::wnaf(c, R, e, G);
}

// The P-521 entries: points in word form in and out, limbs inside.
typedef Curve<FP521> C521;

void loadPoint521(LvWord* to, const LvWord* from) {
    for (unsigned s = 0; s < 3; ++s) FP521::load(to + s * C521::S, from + s * C521::S);
}

void storePoint521(LvWord* to, const LvWord* from) {
    for (unsigned s = 0; s < 3; ++s) FP521::store(to + s * C521::S, from + s * C521::S);
}

void add521(const LvCryptoEp& c, LvWord* P, const LvWord* Q, int sign) {
    LvWord Pl[7 * C521::S], Ql[3 * C521::S];
    loadPoint521(Pl, P);
    if (P == Q) {
        C521::add(c, Pl, Pl, sign);
    } else {
        loadPoint521(Ql, Q);
        C521::add(c, Pl, Ql, sign);
    }
    storePoint521(P, Pl);
}

void dbl521(const LvCryptoEp& c, LvWord* P) {
    LvWord Pl[7 * C521::S];
    loadPoint521(Pl, P);
    C521::dbl(c, Pl);
    storePoint521(P, Pl);
}

void nafSum521(const LvCryptoEp& c, LvWord* R, const Scalar& e, LvCryptoEpPoint* const* multiples, bool secret) {
    LvWord Rl[7 * C521::S];
    C521::nafSum(c, Rl, e, multiples, secret);
    storePoint521(R, Rl);
}

// The signed digit of window i of width W (bits W·i − 1 … W·i + W − 1 of e):
// its magnitude (0 … 2^(W−1)) and all ones in neg when it is negative. The
// digits d_i give e = Σ d_i·2^(W·i) when the top window's last bit is clear.
template <unsigned W>
inline unsigned boothDigit(const LvWord* e, unsigned n, unsigned i, LvWord& neg) {
    unsigned v = i > 0 ? C521::bitAt(e, n, W * i - 1) : 0u;
    for (unsigned j = 0; j < W; ++j) v |= C521::bitAt(e, n, W * i + j) << (j + 1);
    const unsigned top = v >> W;
    const unsigned m = ((v >> 1) & ((1u << (W - 1)) - 1)) + (v & 1);
    const unsigned tm = 0u - top;
    neg = LvWord(0) - LvWord(top);
    return (((1u << (W - 1)) - m) & tm) | (m & ~tm);
}

// Y := −Y when neg is all ones, by mask.
inline void negateMasked521(LvWord* Y, LvWord neg) {
    LvWord nY[lvp521::kLimbs];
    FP521::neg(nY, Y);
    for (unsigned k = 0; k < lvp521::kLimbs; ++k) Y[k] = scalar((nY[k] & neg) | (Y[k] & ~neg));
}

void wipe521(LvWord* p, size_t n) {
    volatile LvWord* v = p;
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// The secret multiple of any point by the signed window of width 5: the
// multiples G … 16G, then per window five doublings, the entry of the digit
// read by masks over the whole table, its Y negated by mask and one addition
// (formed and dropped for a zero digit). The windows cover a bits (at least
// the scalar's), so that the steps are the same for every scalar of a padded
// length; w and the caller's table are not needed.
void window521(const LvCryptoEp& c, LvWord* R, const Scalar& e, unsigned a, unsigned, LvWord*, const LvWord* G) {
    typedef C521 C;
    constexpr unsigned W = 5, E = 1u << (W - 1), S = C::S, L = lvp521::kLimbs;
    if (a < e.bits) a = e.bits;
    // The top window's last bit must be clear: W·windows − 1 ≥ a.
    const unsigned windows = (a + W) / W;
    LvWord tab[E * 3 * S], P[7 * S], Rl[7 * S], T[7 * S], Q[3 * S];
    loadPoint521(P, G);
    for (unsigned s = 0; s < 3; ++s) FP521::copy(tab + s * S, P + s * S);
    C::dbl(c, P);
    for (unsigned s = 0; s < 3; ++s) FP521::copy(tab + 3 * S + s * S, P + s * S);
    for (unsigned j = 2; j < E; ++j) {
        C::add(c, P, tab, 1);
        for (unsigned s = 0; s < 3; ++s) FP521::copy(tab + j * 3 * S + s * S, P + s * S);
    }
    // From the infinity (1, 1, 0), which the doublings keep and the masked
    // sums replace by mask: no step tests the point, so leading zero windows
    // cost what the others do.
    C::setInfinity(Rl);
    const unsigned n = e.n;
    const LvWord* ew = e.w;
    for (unsigned i = windows; i-- > 0;) {
        if (i + 1 < windows)
            for (unsigned j = 0; j < W; ++j) C::dblSecret(c, Rl);
        LvWord neg;
        const unsigned d = boothDigit<W>(ew, n, i, neg);
        const LvWord want = LvWord(d) | (C::eqMask(d, 0) & 1);
        LvWord acc[3 * L] = {};
        for (unsigned j = 0; j < E; ++j) {
            const LvWord m = scalar(C::eqMask(j + 1, want));
            const LvWord* en = tab + j * 3 * S;
            for (unsigned s = 0; s < 3; ++s)
                for (unsigned k = 0; k < L; ++k) acc[s * L + k] |= en[s * S + k] & m;
        }
        for (unsigned s = 0; s < 3; ++s)
            for (unsigned k = 0; k < L; ++k) Q[s * S + k] = acc[s * L + k];
        negateMasked521(Q + S, neg);
        C::addMasked(c, Rl, T, Q, ~C::eqMask(d, 0), false);
    }
    storePoint521(R, Rl);
    wipe521(tab, sizeof tab / sizeof tab[0]);
    wipe521(P, sizeof P / sizeof P[0]);
    wipe521(Rl, sizeof Rl / sizeof Rl[0]);
    wipe521(T, sizeof T / sizeof T[0]);
    wipe521(Q, sizeof Q / sizeof Q[0]);
}

// The standard P-521 generator and coefficient b, least significant word first.
const LvWord kP521Gx[9] = {0xF97E7E31C2E5BD66ull, 0x3348B3C1856A429Bull, 0xFE1DC127A2FFA8DEull,
                           0xA14B5E77EFE75928ull, 0xF828AF606B4D3DBAull, 0x9C648139053FB521ull,
                           0x9E3ECB662395B442ull, 0x858E06B70404E9CDull, 0x00000000000000C6ull};
const LvWord kP521Gy[9] = {0x88BE94769FD16650ull, 0x353C7086A272C240ull, 0xC550B9013FAD0761ull,
                           0x97EE72995EF42640ull, 0x17AFBD17273E662Cull, 0x98F54449579B4468ull,
                           0x5C8A5FB42C7D1BD9ull, 0x39296A789A3BC004ull, 0x0000000000000118ull};
const LvWord kP521B[9] = {0xEF451FD46B503F00ull, 0x3573DF883D2C34F1ull, 0x1652C0BD3BB1BF07ull,
                          0x56193951EC7E937Bull, 0xB8B489918EF109E1ull, 0xA2DA725B99B315F3ull,
                          0x929A21A0B68540EEull, 0x953EB9618E1C9A1Full, 0x0000000000000051ull};

// The generator's table: signed 5-bit windows, row i, entry j − 1 holding
// j·32^i·G (j = 1 … 16) as affine x, y in limbs below p; 105 rows take scalars
// below 2^524 (the padded ones have 522 bits).
constexpr unsigned kComb521Width = 5, kComb521Rows = 105, kComb521Entries = 1u << (kComb521Width - 1);
constexpr unsigned kComb521EntryWords = 2 * lvp521::kLimbs;
constexpr unsigned kComb521MaxBits = kComb521Width * kComb521Rows - 1;

bool words521Equal(const LvWord* a, const LvWord* b) {
    LvWord d = 0;
    for (unsigned i = 0; i < lvp521::kLimbs; ++i) d |= a[i] ^ b[i];
    return d == 0;
}

// Whether G (word form, as points keep it) is the standard generator with
// Z = 1 on the standard curve (a = −3 and its b).
bool combBase521(const LvCryptoEp& c, const LvWord* G) {
    static const LvWord one[lvp521::kLimbs] = {1};
    return c.isAMinus3() && words521Equal(c.getBWords(), kP521B) && words521Equal(G, kP521Gx) &&
           words521Equal(G + C521::S, kP521Gy) && words521Equal(G + 2 * C521::S, one);
}

// The rows from G in Jacobian form, brought to Z = 1 with one inversion for all
// (no entry is at infinity: j·32^i is never a multiple of the prime order).
// It runs once, on public values only.
void comb521Build(const LvCryptoEp& c, LvWord* table) {
    typedef C521 C;
    constexpr unsigned S = C::S, L = lvp521::kLimbs, E = kComb521Entries, N = kComb521Rows * E;
    std::vector<LvWord> jac(size_t(N) * 3 * L), pre(size_t(N) * L);
    LvWord base[7 * S] = {}, p[7 * S] = {};
    FP521::load(base, kP521Gx);
    FP521::load(base + S, kP521Gy);
    base[2 * S] = 1;
    for (unsigned i = 0; i < kComb521Rows; ++i) {
        for (unsigned s = 0; s < 3; ++s) FP521::copy(p + s * S, base + s * S);
        for (unsigned j = 0; j < E; ++j) {
            if (j > 0) C::add(c, p, base, 1);
            LvWord* J = jac.data() + (size_t(i) * E + j) * 3 * L;
            for (unsigned s = 0; s < 3; ++s) FP521::copy(J + s * L, p + s * S);
        }
        for (unsigned j = 0; j < kComb521Width; ++j) C::dbl(c, base);
    }
    // pre[m] = Z_0·…·Z_m.
    FP521::copy(pre.data(), jac.data() + 2 * L);
    for (unsigned m = 1; m < N; ++m)
        lvp521::mul(pre.data() + size_t(m) * L, pre.data() + size_t(m - 1) * L, jac.data() + size_t(m) * 3 * L + 2 * L);
    LvWord acc[L], t[L], u[L];
    lvp521::inv(acc, pre.data() + size_t(N - 1) * L);
    for (unsigned m = N; m-- > 0;) {
        // t = 1/Z_m, then acc := 1/(Z_0·…·Z_(m−1)).
        const LvWord* J = jac.data() + size_t(m) * 3 * L;
        FP521::copy(t, acc);
        if (m > 0) lvp521::mul(t, t, pre.data() + size_t(m - 1) * L);
        lvp521::mul(acc, acc, J + 2 * L);
        LvWord* out = table + size_t(m) * kComb521EntryWords;
        lvp521::sqr(u, t);
        lvp521::mul(out, J, u);
        lvp521::canonical(out, out);
        lvp521::mul(u, u, t);
        lvp521::mul(out + L, J + L, u);
        lvp521::canonical(out + L, out + L);
    }
}

const LvWord* comb521Table(const LvCryptoEp& c) {
    // Built once, on first use, for the standard curve only (combBase521); the
    // initialisation of a function-local static is thread-safe, and the table
    // is only read afterwards.
    static LvWord table[size_t(kComb521Rows) * kComb521Entries * kComb521EntryWords];
    static const bool built = (comb521Build(c, table), true);
    (void)built;
    return table;
}

// R := e·G from the table, the top row first (for a padded scalar its digit is
// not zero, so the sum is finite from the first addition on). With secret,
// every row is read in full by masks and every row adds (entry 1 for a zero
// digit, formed and dropped); else zero digits skip.
bool comb521(const LvCryptoEp& c, LvWord* R, const Scalar& e, const LvWord* G, const LvWord*, bool secret) {
    typedef C521 C;
    constexpr unsigned S = C::S, L = lvp521::kLimbs, E = kComb521Entries, EW = kComb521EntryWords;
    if (e.bits > kComb521MaxBits || !combBase521(c, G)) return false;
    const LvWord* table = comb521Table(c);
    const unsigned n = e.n;
    const LvWord* ew = e.w;
    LvWord Rl[7 * S], T[7 * S], Q[3 * S] = {};
    C::setInfinity(Rl);
    Q[2 * S] = 1;  // the entries are affine
    for (unsigned i = kComb521Rows; i-- > 0;) {
        LvWord neg;
        const unsigned d = boothDigit<kComb521Width>(ew, n, i, neg);
        const LvWord* row = table + size_t(i) * E * EW;
        if (!secret) {
            if (d == 0) continue;
            const LvWord* en = row + size_t(d - 1) * EW;
            FP521::copy(Q, en);
            FP521::copy(Q + S, en + L);
            C::add(c, Rl, Q, neg ? -1 : 1);
            continue;
        }
        const LvWord want = LvWord(d) | (C::eqMask(d, 0) & 1);
        LvWord acc[EW] = {};
        for (unsigned j = 0; j < E; ++j) {
            const LvWord m = scalar(C::eqMask(j + 1, want));
            const LvWord* en = row + size_t(j) * EW;
            for (unsigned k = 0; k < EW; ++k) acc[k] |= en[k] & m;
        }
        for (unsigned k = 0; k < L; ++k) {
            Q[k] = acc[k];
            Q[S + k] = acc[L + k];
        }
        negateMasked521(Q + S, neg);
        C::addMasked(c, Rl, T, Q, ~C::eqMask(d, 0), true);
    }
    storePoint521(R, Rl);
    if (secret) {
        wipe521(Rl, sizeof Rl / sizeof Rl[0]);
        wipe521(T, sizeof T / sizeof T[0]);
        wipe521(Q, sizeof Q / sizeof Q[0]);
    }
    return true;
}

void wnaf521(const LvCryptoEp& c, LvWord* R, const LvN& e, const LvWord* G) {
    LvWord Rl[7 * C521::S], Gl[3 * C521::S];
    loadPoint521(Gl, G);
    C521::wnaf(c, Rl, e, Gl);
    storePoint521(R, Rl);
}

void inv521(LvWord* r, const LvWord* a) {
    LvWord x[lvp521::kLimbs];
    lvp521::fromWords(x, a);
    lvp521::inv(x, x);
    lvp521::toWords(r, x);
}

}  // namespace

const LvCryptoEpFast kFastSecp160 = fastOf<FSecp160, invOf<FSecp160, SECG_P160>>();
const LvCryptoEpFast kFastP192 = fastOf<FP192, invOf<FP192, FIPS_P192>>();
const LvCryptoEpFast kFastP224 = fastOf<FP224, invOf<FP224, FIPS_P224>>();
const LvCryptoEpFast kFastP256 = {Curve<FP256>::add,    Curve<FP256>::dbl, Curve<FP256>::nafSum,
                                  windowP256,           combP256,          invP256,
                                  wnafP256,             combBaseP256};
const LvCryptoEpFast kFastP384 = fastOf<FP384, invOf<FP384, FIPS_P384>>();
const LvCryptoEpFast kFastP521 = {add521, dbl521, nafSum521, window521, comb521, inv521, wnaf521, combBase521};

}  // namespace lvcryptoep
