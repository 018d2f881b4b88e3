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

    // R := R + Q when mask is all ones, else R unchanged; the sum is formed in
    // every case (in the scratch array T of seven slots) and kept by the mask.
    static void addMasked(const LvCryptoEp& c, LvWord* R, LvWord* T, const LvWord* Q, LvWord mask) {
        for (unsigned s = 0; s < 3; ++s) F::copy(T + s * S, R + s * S);
        add(c, T, Q, 1);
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
    static void nafSum(const LvCryptoEp& c, LvWord* R, const LvN& e, LvCryptoEpPoint* const* multiples,
                       bool secret) {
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
            addMasked(c, R, T, Q, any);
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
        LvWord T[7 * S], Q[3 * S];
        for (unsigned i = (a + w - 1) / w; i-- > 0;) {
            const unsigned u = windowAt(ew, n, w * i, w);
            for (unsigned j = 0; j < w; ++j) dbl(c, R);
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
            addMasked(c, R, T, Q, ~eqMask(0, u));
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

    // All ones when a == b, else 0, without a branch.
    static inline LvWord eqMask(LvWord a, LvWord b) {
        const LvWord d = scalar(a ^ b);
        return ((d | (LvWord(0) - d)) >> 63) - 1;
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
          bool (*COMB)(const LvCryptoEp&, LvWord*, const LvN&, const LvWord*, const LvWord*, bool) = nullptr>
constexpr LvCryptoEpFast fastOf() {
    return {Curve<F>::add, Curve<F>::dbl, Curve<F>::nafSum, Curve<F>::window, COMB, INV, Curve<F>::wnaf, nullptr};
}

typedef Field<3, SECG_P160, mul_secg_p160, sqr_secg_p160> FSecp160;
typedef Field<3, FIPS_P192, mul_fips_p192, sqr_fips_p192> FP192;
typedef Field<4, FIPS_P224, mul_fips_p224, sqr_fips_p224> FP224;
typedef Field<4, FIPS_P256, mul_fips_p256, sqr_fips_p256> FP256;
typedef Field<6, FIPS_P384, mul_fips_p384, sqr_fips_p384> FP384;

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
    static LV_CRYPTOEP_INLINE bool isZero(const LvWord* a) {
        LvWord t[K];
        lvp521::canonical(t, a);
        LvWord d = 0;
        for (unsigned i = 0; i < K; ++i) d |= t[i];
        return d == 0;
    }
    static LV_CRYPTOEP_INLINE bool isOne(const LvWord* a) {
        LvWord t[K];
        lvp521::canonical(t, a);
        LvWord d = t[0] ^ 1;
        for (unsigned i = 1; i < K; ++i) d |= t[i];
        return d == 0;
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
    static LV_CRYPTOEP_INLINE void mulTo(LvWord* r, const LvWord* a, const LvWord* b) { lvp521::mul(r, a, b); }
    static LV_CRYPTOEP_INLINE void sqrTo(LvWord* r, const LvWord* a) { lvp521::sqr(r, a); }
    static LV_CRYPTOEP_INLINE void mul(LvWord* r, const LvWord* a, const LvWord* b) { lvp521::mul(r, a, b); }
    static LV_CRYPTOEP_INLINE void sqr(LvWord* r, const LvWord* a) { lvp521::sqr(r, a); }
};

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

bool combP256(const LvCryptoEp& c, LvWord* R, const LvN& e, const LvWord* G, const LvWord* b, bool secret) {
    typedef FP256 F;
    typedef Curve<F> C;
    if (!c.isAMinus3() || e.bits() > 263 || !F::equal(b, kP256B) || !F::equal(G, kP256Gx) ||
        !F::equal(G + C::S, kP256Gy) || !F::isOne(G + 2 * C::S))
        return false;
    lvp256k::kernel().comb(R, C::S, e.words(), e.digits(), secret);
    return true;
}

// The secret multiple of any point of the standard curve by the kernel's fixed
// window (its additions take every table entry to be finite, which holds on a
// curve of prime order); the generic loop for other curves over the same field
// and for longer scalars.
void windowP256(const LvCryptoEp& c, LvWord* R, const LvN& e, unsigned a, unsigned w, LvWord* table,
                const LvWord* G) {
    typedef Curve<FP256> C;
    if (c.isAMinus3() && FP256::equal(c.getBWords(), kP256B) &&
        lvp256k::kernel().mulSecret(R, C::S, e.words(), e.digits(), G))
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

void nafSum521(const LvCryptoEp& c, LvWord* R, const LvN& e, LvCryptoEpPoint* const* multiples, bool secret) {
    LvWord Rl[7 * C521::S];
    C521::nafSum(c, Rl, e, multiples, secret);
    storePoint521(R, Rl);
}

void window521(const LvCryptoEp& c, LvWord* R, const LvN& e, unsigned a, unsigned w, LvWord* table,
               const LvWord* G) {
    LvWord Rl[7 * C521::S], Gl[3 * C521::S];
    loadPoint521(Gl, G);
    C521::window(c, Rl, e, a, w, table, Gl);
    storePoint521(R, Rl);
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
const LvCryptoEpFast kFastP521 = {add521, dbl521, nafSum521, window521, nullptr, inv521, wnaf521, nullptr};

}  // namespace lvcryptoep
