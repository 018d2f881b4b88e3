// Modular inverse by the extended binary gcd with two's complement coefficients.
// This is the inverse behind every division of residues, so its loops are inline.
#include "lvlong.h"
#include "lvwordops.h"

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

}  // namespace

int specialmodinv(LvWord* inv, const LvWord* x, const LvWord* m, LvWordLen n) {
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
