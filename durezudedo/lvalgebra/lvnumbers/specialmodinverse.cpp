// Modular inverse by the extended binary gcd with two's complement coefficients.
// This is the inverse behind every division of residues, so its loops are inline.
// An odd modulus (every prime field, every RSA modulus) takes the binary gcd in
// batches of 31 steps: the steps are decided on 64-bit approximations of the two
// values (their low 31 bits and their top 33 bits), which give the steps'
// factors exactly as far as the low bits are concerned, and the batch's factors
// are then applied to the full values and coefficients at once. A wrong guess
// on the top bits at most makes a value negative, which is turned back; the
// coefficients are exact throughout.
#include "lvlong.h"
#include "lvwordops.h"

#include <cstdint>
#include <utility>

using namespace lvw;

namespace {

inline bool neg(const LvWord* a, LvWordLen n1) { return (a[n1 - 1] >> 63) != 0; }

// Arithmetic shift right by one of an (n + 1)-word two's complement number.
inline void sar1(LvWord* a, LvWordLen n1) {
    for (LvWordLen i = 0; i + 1 < n1; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
    a[n1 - 1] = (LvWord)((long)a[n1 - 1] >> 1);
}

// a += b (b of n words, non-negative), n + 1 words.
inline void addPos(LvWord* a, const LvWord* b, LvWordLen n) {
    LvWord c = 0;
    for (LvWordLen i = 0; i < n; ++i) a[i] = addc(a[i], b[i], c);
    a[n] += c;
}

inline void subPos(LvWord* a, const LvWord* b, LvWordLen n) {
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) a[i] = subb(a[i], b[i], br);
    a[n] -= br;
}

inline void sub1(LvWord* a, const LvWord* b, LvWordLen n1) {
    LvWord br = 0;
    for (LvWordLen i = 0; i < n1; ++i) a[i] = subb(a[i], b[i], br);
}

// Non-negative a (n + 1 words) at least b (n words).
inline bool geq(const LvWord* a, const LvWord* b, LvWordLen n) {
    if (a[n]) return true;
    for (LvWordLen i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

inline bool isZero(const LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i)
        if (a[i]) return false;
    return true;
}

constexpr unsigned kBatch = 31;
constexpr LvWord kLowMask = (LvWord(1) << kBatch) - 1;

// r (n + 1 words, two's complement) = a·f + b·g for non-negative n-word a, b
// and |f|, |g| <= 2^31.
inline void combine(LvWord* r, const LvWord* a, std::int64_t f, const LvWord* b, std::int64_t g, LvWordLen n) {
    __int128 carry = 0;
    for (LvWordLen i = 0; i < n; ++i) {
        const __int128 t = (__int128)a[i] * f + (__int128)b[i] * g + carry;
        r[i] = (LvWord)t;
        carry = t >> 64;
    }
    r[n] = (LvWord)carry;
}

// a (n + 1 words, two's complement) shifted right by the batch, arithmetically.
inline void sarBatch(LvWord* a, LvWordLen n1) {
    for (LvWordLen i = 0; i + 1 < n1; ++i) a[i] = (a[i] >> kBatch) | (a[i + 1] << (64 - kBatch));
    a[n1 - 1] = (LvWord)((long)a[n1 - 1] >> kBatch);
}

inline void negate(LvWord* a, LvWordLen n1) {
    LvWord c = 1;
    for (LvWordLen i = 0; i < n1; ++i) a[i] = addc(~a[i], 0, c);
}

// The 64-bit approximation of a, with `top` the bit length taken for both values
// (at least 64): its low 31 bits and its bits top - 33 ... top - 1.
inline LvWord approximate(const LvWord* a, unsigned top) {
    const unsigned s = top - 33;
    const LvWordLen w = s / 64, o = s % 64;
    LvWord hi = a[w] >> o;
    if (o > 31) hi |= a[w + 1] << (64 - o);
    return (a[0] & kLowMask) | ((hi & ((LvWord(1) << 33) - 1)) << kBatch);
}

inline unsigned bitLength(const LvWord* a, LvWordLen n) {
    for (LvWordLen i = n; i-- > 0;)
        if (a[i]) return (unsigned)(64 * i) + bitLen(a[i]);
    return 0;
}

// x^-1 mod m for odd m and x < m, or 1 when gcd(x, m) != 1; -1 when the
// batches did not end within their bound (not seen; the caller then takes
// the plain steps).
int batchedInverse(LvWord* inv, const LvWord* x, const LvWord* m, LvWordLen n) {
    const LvWordLen n1 = n + 1;
    Scratch s(6 * n1);
    LvWord* A = s.p;
    LvWord* B = A + n1;
    LvWord* U = B + n1;
    LvWord* V = U + n1;
    LvWord* T = V + n1;
    LvWord* W = T + n1;
    for (LvWordLen i = 0; i < n; ++i) {
        A[i] = x[i];
        B[i] = m[i];
    }
    U[0] = 1;
    // -m^-1 mod 2^64, by Newton's steps from m (correct to 3 bits for odd m).
    LvWord mInv = m[0];
    for (int k = 0; k < 5; ++k) mInv *= 2 - m[0] * mInv;
    const LvWord negMInv = 0 - mInv;

    // Each batch shortens the two values by about 31 bits together.
    const unsigned bound = (2 * 64 * (unsigned)n) / (kBatch - 1) + 8;
    for (unsigned round = 0;; ++round) {
        const unsigned lenA = bitLength(A, n), lenB = bitLength(B, n);
        if (lenA == 0) break;
        if (round == bound) return -1;
        unsigned top = lenA > lenB ? lenA : lenB;
        if (top < 64) top = 64;
        LvWord a = approximate(A, top), b = approximate(B, top);
        std::int64_t f0 = 1, g0 = 0, f1 = 0, g1 = 1;
        for (unsigned i = 0; i < kBatch; ++i) {
            if (a & 1) {
                if (a < b) {
                    std::swap(a, b);
                    std::swap(f0, f1);
                    std::swap(g0, g1);
                }
                a = (a - b) >> 1;
                f0 -= f1;
                g0 -= g1;
            } else {
                a >>= 1;
            }
            f1 *= 2;
            g1 *= 2;
        }
        // The new values: exact multiples of 2^31 by construction of the steps.
        combine(T, A, f0, B, g0, n);
        combine(W, A, f1, B, g1, n);
        sarBatch(T, n1);
        sarBatch(W, n1);
        if (neg(T, n1)) {
            negate(T, n1);
            f0 = -f0;
            g0 = -g0;
        }
        if (neg(W, n1)) {
            negate(W, n1);
            f1 = -f1;
            g1 = -g1;
        }
        for (LvWordLen i = 0; i < n; ++i) {
            A[i] = T[i];
            B[i] = W[i];
        }
        // The coefficients, divided by 2^31 modulo m: add the multiple of m
        // that clears the low 31 bits, shift, and bring back into [0, m).
        auto update = [&](LvWord* out, std::int64_t f, std::int64_t g) {
            combine(out, U, f, V, g, n);
            const LvWord q = (out[0] * negMInv) & kLowMask;
            LvWord c = 0;
            for (LvWordLen i = 0; i < n; ++i) {
                LvWord hi;
                out[i] = mac(m[i], q, out[i], c, hi);
                c = hi;
            }
            out[n] += c;
            sarBatch(out, n1);
            while (neg(out, n1)) addPos(out, m, n);
            while (geq(out, m, n)) subPos(out, m, n);
        };
        update(T, f0, g0);
        update(W, f1, g1);
        for (LvWordLen i = 0; i < n1; ++i) {
            U[i] = T[i];
            V[i] = W[i];
        }
    }
    const bool one = B[0] == 1 && isZero(B + 1, n - 1);
    for (LvWordLen i = 0; i < n; ++i) inv[i] = V[i];
    return one ? 0 : 1;
}

}  // namespace

int specialmodinv(LvWord* inv, const LvWord* x, const LvWord* m, LvWordLen n) {
    if ((m[0] & 1) && !(n == 1 && m[0] < 3)) {
        bool below = false;  // x < m
        for (LvWordLen i = n; i-- > 0;)
            if (x[i] != m[i]) {
                below = x[i] < m[i];
                break;
            }
        if (below) {
            const int r = batchedInverse(inv, x, m, n);
            if (r >= 0) return r;
        }
    }
    const LvWordLen n1 = n + 1;
    Scratch s(6 * n + 4);
    LvWord* A = s.p;
    LvWord* B = A + n1;
    LvWord* U = B + n1;
    LvWord* C = U + n;
    LvWord* D = C + n1;
    LvWord* V = D + n1;
    A[0] = 1;
    D[0] = 1;
    for (LvWordLen i = 0; i < n; ++i) {
        U[i] = x[i];
        V[i] = m[i];
    }
    if (!(x[0] & 1) && !(m[0] & 1)) return 1;

    auto halve = [&](LvWord* W, LvWord* P, LvWord* Q) {
        for (LvWordLen i = 0; i + 1 < n; ++i) W[i] = (W[i] >> 1) | (W[i + 1] << 63);
        W[n - 1] >>= 1;
        if ((P[0] & 1) || (Q[0] & 1)) {
            addPos(P, m, n);
            subPos(Q, x, n);
        }
        sar1(P, n1);
        sar1(Q, n1);
    };
    auto normalise = [&](LvWord* P, LvWord* Q) {
        if (neg(P, n1) && !neg(Q, n1) && geq(Q, x, n)) {
            addPos(P, m, n);
            subPos(Q, x, n);
        } else if (neg(Q, n1) && !neg(P, n1) && geq(P, m, n)) {
            subPos(P, m, n);
            addPos(Q, x, n);
        }
    };

    for (;;) {
        if (isZero(U, n)) break;
        while (!(U[0] & 1)) halve(U, A, B);
        while (!(V[0] & 1)) halve(V, C, D);
        bool uGeV = true;
        for (LvWordLen i = n; i-- > 0;)
            if (U[i] != V[i]) {
                uGeV = U[i] > V[i];
                break;
            }
        if (uGeV) {
            LvWord br = 0;
            for (LvWordLen i = 0; i < n; ++i) U[i] = subb(U[i], V[i], br);
            sub1(A, C, n1);
            sub1(B, D, n1);
            normalise(A, B);
        } else {
            LvWord br = 0;
            for (LvWordLen i = 0; i < n; ++i) V[i] = subb(V[i], U[i], br);
            sub1(C, A, n1);
            sub1(D, B, n1);
            normalise(C, D);
        }
    }
    const bool one = V[0] == 1 && isZero(V + 1, n - 1);
    // Bring C into [0, m); the coefficients stay within a few multiples of m.
    for (int k = 0; k < 4 && neg(C, n1); ++k) addPos(C, m, n);
    for (int k = 0; k < 4 && !neg(C, n1) && geq(C, m, n); ++k) subPos(C, m, n);
    for (LvWordLen i = 0; i < n; ++i) inv[i] = C[i];
    return one ? 0 : 1;
}
