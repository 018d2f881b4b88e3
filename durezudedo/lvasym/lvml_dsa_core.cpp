/*
 * Carries out ML-DSA key generation, signing and verification on vectors of 256-coefficient
 * polynomials mod Q. Seeds are stretched with SHAKE into the matrix, the secrets and the masks;
 * products are taken in the NTT domain, and results are rounded and bit-packed. Signing runs from
 * signInternal, which hashes the message to mu, through signMu, which decodes the key, to
 * signLoop, which tries masks until one passes the bounds; verifyInternal rebuilds the challenge
 * and compares it. Coefficients are reduced lazily, so the order of ntt, dotAcc, invnttToMont and
 * freeze matters. Buffer lengths are not checked here: they must match Params.
 */
#include "lvml_dsa_core.h"

#if defined(SUITE_MODULE_BUILD)

#include <cstring>

#include "LvSha3.h"
#include "LvTypes.h"

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define LV_MLDSA_PUBLIC(p, n) (void)VALGRIND_MAKE_MEM_DEFINED((p), (n))
#endif
#endif
#ifndef LV_MLDSA_PUBLIC
#define LV_MLDSA_PUBLIC(p, n) ((void)(p), (void)(n))
#endif

// Values derived from secrets that the algorithm makes public on purpose (a
// rejected round, the position of a rejected sample, the challenge) are marked
// with LV_MLDSA_PUBLIC, so that a memory checker run with the secrets marked
// undefined reports only real secret-dependent branches. Outside such a run
// the mark costs nothing.

namespace lvmldsa {

namespace {

// Q is 2^23 - 2^13 + 1, so a coefficient fits 23 bits and a product of two needs 64.
constexpr int32_t Q = 8380417;
constexpr int N = 256;
constexpr int D = 13;
constexpr int KMAX = 8;
constexpr int LMAX = 7;

constexpr uint32_t qinv()
{
    // Q is 1 mod 2^13, so the start value 1 is already right to 13 bits. A step doubles the
    // correct bits, 13 to 26 to 52, so five steps are ample.
    uint32_t x = 1;  // Newton iteration for Q^-1 mod 2^32
    for (int i = 0; i < 5; ++i)
        x *= 2u - static_cast<uint32_t>(Q) * x;
    return x;
}
constexpr int32_t QINV = static_cast<int32_t>(qinv());
static_assert(static_cast<uint32_t>(Q) * qinv() == 1u, "Montgomery constant");

// Square-and-multiply; r and b stay below Q, so products stay under 2^46. With e = Q - 2 it gives
// the inverse of b, because Q is prime.
constexpr int64_t powmod(int64_t b, int64_t e)
{
    int64_t r = 1;
    b %= Q;
    while (e) {
        if (e & 1)
            r = r * b % Q;
        b = b * b % Q;
        e >>= 1;
    }
    return r;
}
constexpr int64_t MONT = (int64_t(1) << 32) % Q;  // 2^32 mod Q

struct Zetas {
    int32_t z[N];
};
// Reverses the low 8 bits: 1 becomes 128 and 6 becomes 96.
constexpr unsigned brv8(unsigned x)
{
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        r |= ((x >> i) & 1u) << (7 - i);
    return r;
}
// zeta^brv(i) times 2^32, centred: the twiddle factors in Montgomery form.
constexpr Zetas makeZetas()
{
    Zetas t{};
    for (unsigned i = 0; i < N; ++i) {
        // 1753 is a primitive 512th root of unity mod Q. The factor MONT cancels the 1/2^32 that
        // montReduce brings in, so a butterfly multiplies by the plain root.
        int64_t v = powmod(1753, brv8(i)) * MONT % Q;
        if (v > Q / 2)
            v -= Q;
        t.z[i] = static_cast<int32_t>(v);
    }
    return t;
}
constexpr Zetas ZETAS = makeZetas();
// 2^64 / 256 mod Q: undoes the 1/2^32 of a Montgomery product and the 256 of
// the inverse butterflies in one multiplication.
constexpr int32_t INVNTT_F = static_cast<int32_t>(MONT * MONT % Q * powmod(256, Q - 2) % Q);

// Returns a/2^32 mod Q without a division. t is chosen so that a - t·Q has 32 zero low bits, which
// the shift then drops: a = 2^32 gives t = 0 and the result 1. For |a| up to 2^31·Q the result
// lies strictly between -Q and Q.
inline int32_t montReduce(int64_t a)
{
    int32_t t = static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(a)) * QINV);
    return static_cast<int32_t>((a - static_cast<int64_t>(t) * Q) >> 32);
}
// |result| <= 6283009 for any 32-bit input.
inline int32_t reduce32(int32_t a)
{
    // t is a/2^23 rounded to nearest, close enough to a/Q to leave a small remainder: a = Q gives
    // t = 1 and 0, a = Q - 1 gives t = 1 and -1.
    int32_t t = (a + (1 << 22)) >> 23;
    return a - t * Q;
}
// [−Q, Q) to [0, Q).
inline int32_t caddq(int32_t a) { return a + ((a >> 31) & Q); }
// Yields the one representative in [0, Q). reduce32 leaves less than Q in magnitude, so a single
// conditional addition is enough: -1 becomes Q - 1.
inline int32_t freeze(int32_t a) { return caddq(reduce32(a)); }

// Holds either plain coefficients or their NTT image; the type does not tell which, so the caller
// must keep track.
struct Poly {
    int32_t c[N];
};
struct PolyVecL {
    Poly v[LMAX];
};
struct PolyVecK {
    Poly v[KMAX];
};
// Sized for the largest level; smaller ones use the first k rows and l columns. At 56 polynomials
// of 1024 bytes it belongs on the heap.
struct Matrix {
    PolyVecL row[KMAX];
};

// Forward transform in place, output in bit-reversed order. Sums are not reduced: the 8 layers add
// less than Q apiece, so input below Q in magnitude ends below 9Q, well inside 32 bits. The
// twiddle index is incremented before use and runs from 1 to 255.
void ntt(Poly& p)
{
    int32_t* w = p.c;
    int m = 0;
    for (int len = 128; len >= 1; len >>= 1) {
        for (int start = 0; start < N; start += 2 * len) {
            const int32_t z = ZETAS.z[++m];
            for (int j = start; j < start + len; ++j) {
                int32_t t = montReduce(static_cast<int64_t>(z) * w[j + len]);
                w[j + len] = w[j] - t;
                w[j] = w[j] + t;
            }
        }
    }
}

// Inverse transform; the result carries an extra factor 2^32 that cancels the
// 1/2^32 of the pointwise Montgomery products before it.
void invnttToMont(Poly& p)
{
    int32_t* w = p.c;
    // Walks the twiddles backwards from 255 to 1, negated, to undo ntt layer by layer. Sums can
    // double in each of the 8 layers, so input must be below Q in magnitude: 256·Q is still just
    // under 2^31.
    int m = N;
    for (int len = 1; len < N; len <<= 1) {
        for (int start = 0; start < N; start += 2 * len) {
            const int32_t z = -ZETAS.z[--m];
            for (int j = start; j < start + len; ++j) {
                int32_t t = w[j];
                w[j] = t + w[j + len];
                w[j + len] = montReduce(static_cast<int64_t>(z) * (t - w[j + len]));
            }
        }
    }
    for (int j = 0; j < N; ++j)
        w[j] = montReduce(static_cast<int64_t>(INVNTT_F) * w[j]);
}

// Leaves a factor 1/2^32 for invnttToMont to cancel. Operands may come straight from ntt: 9Q times
// 9Q is below the 2^31·Q that montReduce can take.
void pointwise(Poly& r, const Poly& a, const Poly& b)
{
    for (int i = 0; i < N; ++i)
        r.c[i] = montReduce(static_cast<int64_t>(a.c[i]) * b.c[i]);
}

// r = sum over j of a[j]∘b[j], reduced.
void dotAcc(Poly& r, const PolyVecL& a, const PolyVecL& b, int l)
{
    pointwise(r, a.v[0], b.v[0]);
    Poly t;
    for (int j = 1; j < l; ++j) {
        pointwise(t, a.v[j], b.v[j]);
        for (int i = 0; i < N; ++i)
            r.c[i] += t.c[i];
    }
    // At most 7 products below Q are added, so one reduction at the end is enough. It is needed to
    // bring the sum below Q for invnttToMont.
    for (int i = 0; i < N; ++i)
        r.c[i] = reduce32(r.c[i]);
}

// ---------------------------------------------------------------- hashing

class Xof {
public:
    // The rate is counted in 64-bit lanes, and 0x1F is the SHAKE suffix with the first padding
    // bit. Use goes in one order: absorb the parts, finish once, then squeeze; the samplers depend
    // on later squeezes continuing the stream.
    explicit Xof(int rateLanes)
    {
        k.setAbsorbeLimit(rateLanes);
        k.setPaddingByte(0x1F);
        k.clear();
    }
    // The sponge may have absorbed secret seeds, so its state is cleared.
    ~Xof() { k.clear(); }
    void absorb(const uint8_t* p, size_t n)
    {
        while (n > 0) {
            // absorbe takes an int length, so long input is fed in pieces of at most 2^30 bytes.
            int part = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
            k.absorbe(p, part);
            p += part;
            n -= static_cast<size_t>(part);
        }
    }
    void absorb(const Msg& m)
    {
        // Empty parts are skipped, since an empty context or message may come with a null pointer.
        for (int i = 0; i < 3; ++i)
            if (m.n[i])
                absorb(m.p[i], m.n[i]);
    }
    void finish() { k.addpadding(); }
    void squeeze(uint8_t* out, size_t n) { k.squeezeNext(out, n); }

private:
    Keccakp1600 k;
};

// 17 lanes are 136 bytes and Shake128's 21 lanes are 168, the buffer sizes of the rejection
// samplers, which therefore squeeze whole blocks.
struct Shake256 : Xof {
    Shake256() : Xof(17) {}
};
struct Shake128 : Xof {
    Shake128() : Xof(21) {}
};

// ---------------------------------------------------------------- sampling

void rejNttPoly(Poly& a, const uint8_t rho[32], uint8_t s, uint8_t r)
{
    Shake128 g;
    // Column first, then row. Swapping them would yield the transposed matrix and keys that no
    // other implementation matches.
    const uint8_t idx[2] = {s, r};
    g.absorb(rho, 32);
    g.absorb(idx, 2);
    g.finish();
    uint8_t buf[168];
    int j = 0;
    while (j < N) {
        g.squeeze(buf, sizeof buf);
        for (int i = 0; i + 3 <= 168 && j < N; i += 3) {
            // Three bytes give a little-endian 23-bit number, the top bit dropped. Values from Q
            // up are skipped, not reduced, to keep the result uniform. It counts as already
            // transformed, so A is never passed through ntt.
            int32_t t = static_cast<int32_t>(buf[i]) | static_cast<int32_t>(buf[i + 1]) << 8 |
                        static_cast<int32_t>(buf[i + 2] & 0x7F) << 16;
            if (t < Q)
                a.c[j++] = t;
        }
    }
}

void expandA(Matrix& A, const Params& P, const uint8_t rho[32])
{
    for (int r = 0; r < P.k; ++r)
        for (int s = 0; s < P.l; ++s)
            rejNttPoly(A.row[r].v[s], rho, static_cast<uint8_t>(s), static_cast<uint8_t>(r));
}

// Coefficients in [−eta, eta] from half-bytes, rejecting the values above the
// bound; which half-bytes were rejected tells nothing about the kept ones.
void rejBoundedPoly(Poly& a, int eta, const uint8_t rhoPrime[64], uint16_t nonce)
{
    Shake256 h;
    const uint8_t idx[2] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8)};
    h.absorb(rhoPrime, 64);
    h.absorb(idx, 2);
    h.finish();
    uint8_t buf[136];
    int j = 0;
    while (j < N) {
        h.squeeze(buf, sizeof buf);
        for (int i = 0; i < 136 && j < N; ++i) {
            for (int half = 0; half < 2 && j < N; ++half) {
                uint32_t b = half ? buf[i] >> 4 : buf[i] & 15u;
                uint32_t keep;
                int32_t v;
                if (eta == 2) {
                    // For b below the limit the unsigned subtraction wraps and sets the top bit,
                    // giving 1; b = 15 gives 0.
                    keep = (b - 15u) >> 31;  // b < 15
                    // 205·b >> 10 equals b / 5 for b up to 15 and avoids dividing a secret. b = 14
                    // gives 2870 >> 10 = 2, then 14 - 10 = 4, so v = -2.
                    v = 2 - static_cast<int32_t>(b - (205u * b >> 10) * 5u);  // 2 - b mod 5
                } else {
                    keep = (b - 9u) >> 31;  // b < 9
                    v = 4 - static_cast<int32_t>(b);
                }
                LV_MLDSA_PUBLIC(&keep, sizeof keep);
                if (keep)
                    a.c[j++] = v;
            }
        }
    }
    lvSecureZero(buf, sizeof buf);
}

// A coefficient takes one of 2·gamma1 values, so 2^17 needs 18 bits and 2^19 needs 20.
int gamma1Bits(const Params& P) { return P.gamma1 == (1 << 17) ? 18 : 20; }

void bitUnpackGamma1(Poly& y, const uint8_t* in, const Params& P);

void expandMask(PolyVecL& y, const Params& P, const uint8_t rhoPP[64], int kappa)
{
    const int bits = gamma1Bits(P);
    uint8_t buf[32 * 20];
    for (int r = 0; r < P.l; ++r) {
        // The caller raises kappa by l each round, so no nonce is shared between rounds. Reusing a
        // mask with another challenge would reveal the secret.
        const int nonce = kappa + r;
        const uint8_t idx[2] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8)};
        Shake256 h;
        h.absorb(rhoPP, 64);
        h.absorb(idx, 2);
        h.finish();
        h.squeeze(buf, static_cast<size_t>(32 * bits));
        bitUnpackGamma1(y.v[r], buf, P);
    }
    lvSecureZero(buf, sizeof buf);
}

void sampleInBall(Poly& c, const Params& P, const uint8_t* ctilde)
{
    Shake256 h;
    h.absorb(ctilde, static_cast<size_t>(P.lambda / 4));
    h.finish();
    uint8_t s[8];
    h.squeeze(s, 8);
    // The first 8 bytes supply one sign bit for each non-zero coefficient; tau is at most 60, so
    // 64 bits suffice.
    uint64_t signs = 0;
    for (int i = 0; i < 8; ++i)
        signs |= static_cast<uint64_t>(s[i]) << (8 * i);
    std::memset(c.c, 0, sizeof c.c);
    // Inside-out shuffle that places exactly tau values of 1 or -1. With tau = 39, i runs from 217
    // to 255. The old value at j moves to i before j is overwritten, so nothing placed earlier is
    // lost; a j above i is redrawn to keep the choice uniform.
    for (int i = N - P.tau; i < N; ++i) {
        uint8_t j;
        do {
            h.squeeze(&j, 1);
        } while (j > i);
        c.c[i] = c.c[j];
        c.c[j] = 1 - 2 * static_cast<int32_t>(signs & 1);
        signs >>= 1;
    }
}

// ---------------------------------------------------------------- rounding

// (r1, r0) with r = r1·2^13 + r0, r0 in (−2^12, 2^12]; r in [0, Q).
inline void power2Round(int32_t r, int32_t& r1, int32_t& r0)
{
    // r = 5000 gives lo = 5000, above 4096, so lo becomes -3192 and r1 = 8192 >> 13 = 1.
    int32_t lo = r & ((1 << D) - 1);
    lo -= ((((1 << (D - 1)) - lo) >> 31) & (1 << D));  // lo > 2^12 → lo − 2^13
    r0 = lo;
    r1 = (r - lo) >> D;
}

// r = r1·2γ2 + r0 with r0 in (−γ2, γ2], and the wrap at Q − 1 folded to r1 = 0.
// Divisions are by constants, which compilers turn into multiplications.
template <int32_t G2>
inline void decompose(int32_t r, int32_t& r1, int32_t& r0)
{
    // Needs r in [0, Q). With G2 = 95232, r = 200000 gives lo = 9536 and r1 = 1. At the top, r = Q
    // - 6 gives lo = -5 and hi = 44, which is folded to r1 = 0 and r0 = -6, so r1 stays within 0
    // to 43.
    int32_t lo = r % (2 * G2);
    lo -= (((G2 - lo) >> 31) & (2 * G2));  // lo > γ2 → lo − 2γ2
    int32_t hi = (r - lo) / (2 * G2);
    // r − lo = Q − 1 exactly: r1 = 0 and r0 − 1.
    const int32_t diff = (r - lo) ^ (Q - 1);
    const int32_t wrap = ~((diff | -diff) >> 31);  // all ones when diff == 0
    r1 = hi & ~wrap;
    r0 = lo - (wrap & 1);
}

constexpr int32_t G2_88 = (Q - 1) / 88;
constexpr int32_t G2_32 = (Q - 1) / 32;

// The branch depends on a public parameter only, and it selects the instance with the constant
// divisor.
inline void decomposeP(const Params& P, int32_t r, int32_t& r1, int32_t& r0)
{
    if (P.gamma2 == G2_88)
        decompose<G2_88>(r, r1, r0);
    else
        decompose<G2_32>(r, r1, r0);
}

inline int32_t highBits(const Params& P, int32_t r)
{
    int32_t r1, r0;
    decomposeP(P, r, r1, r0);
    return r1;
}

// Recovers the signer's high part: a set hint moves r1 one step towards the side of r0, modulo m,
// which is 44 or 16. With m = 44, r1 = 43 and r0 > 0 wrap to 0, while r1 = 0 and r0 <= 0 wrap to
// 43.
int32_t useHint(const Params& P, int32_t h, int32_t r)
{
    const int32_t m = (Q - 1) / (2 * P.gamma2);
    int32_t r1, r0;
    decomposeP(P, r, r1, r0);
    if (h == 0)
        return r1;
    if (r0 > 0)
        return r1 + 1 == m ? 0 : r1 + 1;
    return r1 == 0 ? m - 1 : r1 - 1;
}

// 1 when |a| >= bound, without a branch on a (a centred).
inline uint32_t exceeds(int32_t a, int32_t bound)
{
    int32_t t = a >> 31;
    // a = -5 gives t = 5; with bound 5 the difference below is -1, whose top bit yields 1. a = 4
    // leaves 0 and yields 0.
    t = a - (t & 2 * a);  // |a|
    return static_cast<uint32_t>(bound - 1 - t) >> 31;
}

// ---------------------------------------------------------------- packing

// `bits` bits a coefficient, least significant first.
void packBits(uint8_t* out, const uint32_t* v, int count, int bits)
{
    // Values must be below 2^bits or they would spill into their neighbours. Fewer than 8 bits are
    // pending before each value is added. At 10 bits, 1 then 2 put 0x801 in acc, and the first
    // bytes are 01 08.
    uint64_t acc = 0;
    int have = 0;
    size_t o = 0;
    for (int i = 0; i < count; ++i) {
        acc |= static_cast<uint64_t>(v[i]) << have;
        have += bits;
        while (have >= 8) {
            out[o++] = static_cast<uint8_t>(acc);
            acc >>= 8;
            have -= 8;
        }
    }
    if (have > 0)
        out[o] = static_cast<uint8_t>(acc);
}

// Reads a byte only when bits run short, so 256 values consume exactly 32·bits bytes.
void unpackBits(uint32_t* v, const uint8_t* in, int count, int bits)
{
    uint64_t acc = 0;
    int have = 0;
    size_t o = 0;
    const uint32_t mask = (1u << bits) - 1u;
    for (int i = 0; i < count; ++i) {
        while (have < bits) {
            acc |= static_cast<uint64_t>(in[o++]) << have;
            have += 8;
        }
        v[i] = static_cast<uint32_t>(acc) & mask;
        acc >>= bits;
        have -= bits;
    }
}

// Packs b − c for c in [−a, b].
void packOffset(uint8_t* out, const Poly& p, int32_t b, int bits)
{
    // Turns signed coefficients into small non-negative codes: with b = 2, the values 2 and -2
    // become 0 and 4, which fit 3 bits. The codes can be secret, so the array is wiped.
    uint32_t v[N];
    for (int i = 0; i < N; ++i)
        v[i] = static_cast<uint32_t>(b - p.c[i]);
    packBits(out, v, N, bits);
    lvSecureZero(v, sizeof v);
}

void unpackOffset(Poly& p, const uint8_t* in, int32_t b, int bits)
{
    uint32_t v[N];
    unpackBits(v, in, N, bits);
    for (int i = 0; i < N; ++i)
        p.c[i] = b - static_cast<int32_t>(v[i]);
    lvSecureZero(v, sizeof v);
}

void bitUnpackGamma1(Poly& y, const uint8_t* in, const Params& P)
{
    unpackOffset(y, in, P.gamma1, gamma1Bits(P));
}

// 2·eta + 1 values must fit: 5 need 3 bits, 9 need 4.
int etaBits(const Params& P) { return P.eta == 2 ? 3 : 4; }
int w1Bits(const Params& P) { return P.gamma2 == G2_88 ? 6 : 4; }

struct SecretKey {
    uint8_t rho[32];
    uint8_t key[32];
    uint8_t tr[64];
    PolyVecL s1;
    PolyVecK s2;
    PolyVecK t0;
};

// Reads the fields in the order keyGen writes them. For level 2 that is 128 + 8·96 + 4·416 = 2560
// bytes.
void skDecode(SecretKey& sk, const Params& P, const uint8_t* in)
{
    std::memcpy(sk.rho, in, 32);
    std::memcpy(sk.key, in + 32, 32);
    std::memcpy(sk.tr, in + 64, 64);
    const uint8_t* p = in + 128;
    const int eb = etaBits(P);
    for (int i = 0; i < P.l; ++i, p += 32 * eb)
        unpackOffset(sk.s1.v[i], p, P.eta, eb);
    for (int i = 0; i < P.k; ++i, p += 32 * eb)
        unpackOffset(sk.s2.v[i], p, P.eta, eb);
    for (int i = 0; i < P.k; ++i, p += 32 * D)
        unpackOffset(sk.t0.v[i], p, 1 << (D - 1), D);
}

void w1Encode(uint8_t* out, const PolyVecK& w1, const Params& P)
{
    const int bits = w1Bits(P);
    uint32_t v[N];
    for (int i = 0; i < P.k; ++i) {
        for (int j = 0; j < N; ++j)
            v[j] = static_cast<uint32_t>(w1.v[i].c[j]);
        packBits(out + i * 32 * bits, v, N, bits);
    }
}

// The hint positions, then per polynomial the running count. False for an
// encoding that a signer could not have made (counts out of order or above
// omega, positions not increasing, non-zero padding).
bool hintUnpack(PolyVecK& h, const Params& P, const uint8_t* y)
{
    int index = 0;
    for (int i = 0; i < P.k; ++i) {
        std::memset(h.v[i].c, 0, sizeof h.v[i].c);
        // The counts are cumulative: 2, 2, 5, 5 give polynomial 0 the positions y[0] and y[1],
        // polynomial 1 none and polynomial 2 the next three. Testing end against omega first keeps
        // the reads below inside the position area.
        const int end = y[P.omega + i];
        if (end < index || end > P.omega)
            return false;
        const int first = index;
        for (; index < end; ++index) {
            // Strictly rising positions and zero padding leave one valid encoding for a hint
            // vector, so a signature cannot be rewritten into another accepted form. The order
            // test starts afresh with each polynomial.
            if (index > first && y[index - 1] >= y[index])
                return false;
            h.v[i].c[y[index]] = 1;
        }
    }
    for (int i = index; i < P.omega; ++i)
        if (y[i] != 0)
            return false;
    return true;
}

void hash(uint8_t* out, size_t outLen, const uint8_t* a, size_t an, const uint8_t* b = nullptr, size_t bn = 0,
          const uint8_t* c = nullptr, size_t cn = 0)
{
    Shake256 h;
    h.absorb(a, an);
    if (bn)
        h.absorb(b, bn);
    if (cn)
        h.absorb(c, cn);
    h.finish();
    h.squeeze(out, outLen);
}

// Everything the signing loop needs, kept off the stack of the caller's
// caller and wiped at the end.
struct SignState {
    SecretKey sk;
    Matrix A;
    PolyVecL s1hat;
    PolyVecK s2hat, t0hat;
    PolyVecL y, yhat, z;
    PolyVecK w, w1, r, ct0, h;
    Poly c, chat, t;
    uint8_t rhoPP[64];
    uint8_t w1enc[KMAX * 32 * 6];
    uint8_t ctilde[64];
};

bool signLoop(SignState& S, const Params& P, const uint8_t mu[64], const uint8_t rnd[32], uint8_t* sig)
{
    // The mask seed depends on the key, rnd and mu, so the same three inputs give the same
    // signature.
    hash(S.rhoPP, 64, S.sk.key, 32, rnd, 32, mu, 64);
    for (int i = 0; i < P.l; ++i) {
        S.s1hat.v[i] = S.sk.s1.v[i];
        ntt(S.s1hat.v[i]);
    }
    for (int i = 0; i < P.k; ++i) {
        S.s2hat.v[i] = S.sk.s2.v[i];
        ntt(S.s2hat.v[i]);
        S.t0hat.v[i] = S.sk.t0.v[i];
        ntt(S.t0hat.v[i]);
    }
    LV_MLDSA_PUBLIC(S.sk.rho, 32);  // the matrix seed is part of the public key
    expandA(S.A, P, S.sk.rho);
    const int cBytes = P.lambda / 4;
    for (int round = 0, kappa = 0; round < kMaxSignRounds; ++round, kappa += P.l) {
        expandMask(S.y, P, S.rhoPP, kappa);
        for (int i = 0; i < P.l; ++i) {
            S.yhat.v[i] = S.y.v[i];
            ntt(S.yhat.v[i]);
        }
        for (int i = 0; i < P.k; ++i) {
            dotAcc(S.w.v[i], S.A.row[i], S.yhat, P.l);
            invnttToMont(S.w.v[i]);
            for (int j = 0; j < N; ++j) {
                // highBits needs a value in [0, Q), while invnttToMont may leave a negative one.
                S.w.v[i].c[j] = freeze(S.w.v[i].c[j]);
                S.w1.v[i].c[j] = highBits(P, S.w.v[i].c[j]);
            }
        }
        w1Encode(S.w1enc, S.w1, P);
        {
            Shake256 h;
            h.absorb(mu, 64);
            h.absorb(S.w1enc, static_cast<size_t>(P.k * 32 * w1Bits(P)));
            h.finish();
            h.squeeze(S.ctilde, static_cast<size_t>(cBytes));
        }
        // The challenge is part of the signature; rejected ones reveal nothing useful.
        LV_MLDSA_PUBLIC(S.ctilde, cBytes);
        sampleInBall(S.c, P, S.ctilde);
        S.chat = S.c;
        ntt(S.chat);

        // Failures are collected without leaving the loops early, so the running time does not
        // show which coefficient broke a bound.
        uint32_t reject = 0;
        for (int i = 0; i < P.l; ++i) {
            pointwise(S.t, S.chat, S.s1hat.v[i]);
            invnttToMont(S.t);
            for (int j = 0; j < N; ++j) {
                // z = y + c·s1. Keeping it below gamma1 - beta, 130994 for level 2, makes its
                // distribution independent of s1.
                S.z.v[i].c[j] = reduce32(S.y.v[i].c[j] + S.t.c[j]);
                reject |= exceeds(S.z.v[i].c[j], P.gamma1 - P.beta);
            }
        }
        int hints = 0;
        for (int i = 0; i < P.k; ++i) {
            pointwise(S.t, S.chat, S.s2hat.v[i]);
            invnttToMont(S.t);
            pointwise(S.ct0.v[i], S.chat, S.t0hat.v[i]);
            invnttToMont(S.ct0.v[i]);
            for (int j = 0; j < N; ++j) {
                // r = w − c·s2 in [0, Q), its low part must stay inside γ2 − β.
                const int32_t r = freeze(S.w.v[i].c[j] - S.t.c[j]);
                S.r.v[i].c[j] = r;
                int32_t r1, r0;
                // The verifier does not know t0 and arrives at r + c·t0. The hint bit records
                // where that changes the high part, so that useHint can get back to r1.
                decomposeP(P, r, r1, r0);
                reject |= exceeds(r0, P.gamma2 - P.beta);
                const int32_t ct0 = reduce32(S.ct0.v[i].c[j]);
                reject |= exceeds(ct0, P.gamma2);
                // Hint: does adding c·t0 back change the high part?
                const int32_t hi2 = highBits(P, freeze(r + ct0));
                const int32_t d = hi2 ^ r1;
                const int32_t bit = static_cast<int32_t>(static_cast<uint32_t>(d | -d) >> 31);
                S.h.v[i].c[j] = bit;
                hints += bit;
            }
        }
        // The sign bit of the difference: with omega = 80, 81 hints give -1 and set reject.
        reject |= static_cast<uint32_t>(P.omega - hints) >> 31;
        LV_MLDSA_PUBLIC(&reject, sizeof reject);
        if (reject)
            continue;

        // The signature is released: its parts are public from here on.
        LV_MLDSA_PUBLIC(&S.z, sizeof S.z);
        LV_MLDSA_PUBLIC(&S.h, sizeof S.h);
        std::memcpy(sig, S.ctilde, static_cast<size_t>(cBytes));
        uint8_t* p = sig + cBytes;
        const int zb = gamma1Bits(P);
        for (int i = 0; i < P.l; ++i, p += 32 * zb)
            packOffset(p, S.z.v[i], P.gamma1, zb);
        // Unused positions must be zero, or hintUnpack refuses the signature. index cannot reach
        // the counts, since rounds with more than omega hints were rejected.
        std::memset(p, 0, static_cast<size_t>(P.omega + P.k));
        int index = 0;
        for (int i = 0; i < P.k; ++i) {
            for (int j = 0; j < N; ++j)
                if (S.h.v[i].c[j])
                    p[index++] = static_cast<uint8_t>(j);
            p[P.omega + i] = static_cast<uint8_t>(index);
        }
        return true;
    }
    // No round passed within kMaxSignRounds; sig has not been written.
    return false;
}

// Takes a reference so that sizeof covers the whole object; callers pass *S, because the pointer
// itself would wipe only a few bytes. T must be plain data.
template <class T>
void wipe(T& v)
{
    lvSecureZero(&v, sizeof v);
}

// The numbers in a row depend on one another. For level 2, 78 = 39·2, 1312 = 32 + 4·320 and 2420 =
// 32 + 4·576 + 80 + 4; changing one means recomputing the others.
const Params kParams[3] = {
    {2, 4, 4, 2, 39, 78, 1 << 17, (Q - 1) / 88, 80, 128, 1312, 2560, 2420},
    {3, 6, 5, 4, 49, 196, 1 << 19, (Q - 1) / 32, 55, 192, 1952, 4032, 3309},
    {5, 8, 7, 2, 60, 120, 1 << 19, (Q - 1) / 32, 75, 256, 2592, 4896, 4627},
};

}  // namespace

const Params* paramsForLevel(int level)
{
    for (const Params& p : kParams)
        if (p.level == level)
            return &p;
    return nullptr;
}

void keyGen(const Params& P, const uint8_t seed[32], uint8_t* pk, uint8_t* sk)
{
    struct State {
        uint8_t expanded[128];
        Matrix A;
        PolyVecL s1, s1hat;
        PolyVecK s2, t, t1, t0;
    };
    State* S = new State;
    // Hashing k and l with the seed gives unrelated keys when one seed is used at two levels.
    const uint8_t kl[2] = {static_cast<uint8_t>(P.k), static_cast<uint8_t>(P.l)};
    hash(S->expanded, 128, seed, 32, kl, 2);
    const uint8_t* rho = S->expanded;
    const uint8_t* rhoPrime = S->expanded + 32;
    const uint8_t* key = S->expanded + 96;
    // rho and the public key are public by definition.
    LV_MLDSA_PUBLIC(S->expanded, 32);
    expandA(S->A, P, rho);
    for (int i = 0; i < P.l; ++i)
        rejBoundedPoly(S->s1.v[i], P.eta, rhoPrime, static_cast<uint16_t>(i));
    // Nonces carry on from l, so s2 does not repeat the polynomials of s1.
    for (int i = 0; i < P.k; ++i)
        rejBoundedPoly(S->s2.v[i], P.eta, rhoPrime, static_cast<uint16_t>(P.l + i));
    for (int i = 0; i < P.l; ++i) {
        S->s1hat.v[i] = S->s1.v[i];
        ntt(S->s1hat.v[i]);
    }
    for (int i = 0; i < P.k; ++i) {
        dotAcc(S->t.v[i], S->A.row[i], S->s1hat, P.l);
        invnttToMont(S->t.v[i]);
        for (int j = 0; j < N; ++j) {
            // t = A·s1 + s2, brought into [0, Q) as power2Round requires.
            const int32_t t = freeze(S->t.v[i].c[j] + S->s2.v[i].c[j]);
            power2Round(t, S->t1.v[i].c[j], S->t0.v[i].c[j]);
        }
    }
    LV_MLDSA_PUBLIC(&S->t1, sizeof S->t1);
    std::memcpy(pk, rho, 32);
    for (int i = 0; i < P.k; ++i) {
        uint32_t v[N];
        for (int j = 0; j < N; ++j)
            v[j] = static_cast<uint32_t>(S->t1.v[i].c[j]);
        // t1 is at most (Q - 1) >> 13 = 1023, so 10 bits hold it and a polynomial takes 320 bytes.
        packBits(pk + 32 + i * 320, v, N, 10);
    }
    std::memcpy(sk, rho, 32);
    std::memcpy(sk + 32, key, 32);
    // tr hashes the whole public key, so pk must be complete by now.
    hash(sk + 64, 64, pk, static_cast<size_t>(P.pkBytes));
    uint8_t* p = sk + 128;
    const int eb = etaBits(P);
    for (int i = 0; i < P.l; ++i, p += 32 * eb)
        packOffset(p, S->s1.v[i], P.eta, eb);
    for (int i = 0; i < P.k; ++i, p += 32 * eb)
        packOffset(p, S->s2.v[i], P.eta, eb);
    for (int i = 0; i < P.k; ++i, p += 32 * D)
        packOffset(p, S->t0.v[i], 1 << (D - 1), D);
    wipe(*S);
    delete S;
}

// sk must have the layout written by keyGen. The decoded secrets live in the heap state, which is
// wiped whether or not a signature was found; sig is meaningful only when true is returned.
bool signMu(const Params& P, const uint8_t* sk, const uint8_t mu[64], const uint8_t rnd[32], uint8_t* sig)
{
    SignState* S = new SignState;
    skDecode(S->sk, P, sk);
    bool ok = signLoop(*S, P, mu, rnd, sig);
    wipe(*S);
    delete S;
    return ok;
}

bool signInternal(const Params& P, const uint8_t* sk, const Msg& m, const uint8_t rnd[32], uint8_t* sig)
{
    // mu binds the message to the public key through tr, which is read directly from its place in
    // the encoded key.
    uint8_t mu[64];
    Shake256 h;
    h.absorb(sk + 64, 64);  // tr
    h.absorb(m);
    h.finish();
    h.squeeze(mu, 64);
    bool ok = signMu(P, sk, mu, rnd, sig);
    lvSecureZero(mu, sizeof mu);
    return ok;
}

bool verifyInternal(const Params& P, const uint8_t* pk, const Msg& m, const uint8_t* sig)
{
    struct State {
        Matrix A;
        PolyVecL z;
        PolyVecK t1, h, w;
        Poly c, t;
        uint8_t tr[64], mu[64], w1enc[KMAX * 32 * 6], ctilde[64];
    };
    State* S = new State;
    const int cBytes = P.lambda / 4;
    const int zb = gamma1Bits(P);
    const uint8_t* hp = sig + cBytes + P.l * 32 * zb;
    // Malformed hints and an oversized z end the check before the costly arithmetic. The bounds
    // must be tested now, as ntt later overwrites z in place.
    bool ok = hintUnpack(S->h, P, hp);
    for (int i = 0; ok && i < P.l; ++i) {
        bitUnpackGamma1(S->z.v[i], sig + cBytes + i * 32 * zb, P);
        for (int j = 0; j < N; ++j)
            ok = ok && !exceeds(S->z.v[i].c[j], P.gamma1 - P.beta);
    }
    if (ok) {
        for (int i = 0; i < P.k; ++i) {
            uint32_t v[N];
            unpackBits(v, pk + 32 + i * 320, N, 10);
            // Restores the scale that power2Round removed; 1023 << 13 is Q - 1, so the value stays
            // below Q.
            for (int j = 0; j < N; ++j)
                S->t1.v[i].c[j] = static_cast<int32_t>(v[j]) << D;
            ntt(S->t1.v[i]);
        }
        expandA(S->A, P, pk);
        hash(S->tr, 64, pk, static_cast<size_t>(P.pkBytes));
        Shake256 h;
        h.absorb(S->tr, 64);
        h.absorb(m);
        h.finish();
        h.squeeze(S->mu, 64);
        sampleInBall(S->c, P, sig);
        ntt(S->c);
        for (int i = 0; i < P.l; ++i)
            ntt(S->z.v[i]);
        for (int i = 0; i < P.k; ++i) {
            dotAcc(S->w.v[i], S->A.row[i], S->z, P.l);
            pointwise(S->t, S->c, S->t1.v[i]);
            // Both products carry the same 1/2^32, so they can be subtracted before a single
            // inverse transform. reduce32 brings the difference back below Q, as invnttToMont
            // needs.
            for (int j = 0; j < N; ++j)
                S->w.v[i].c[j] = reduce32(S->w.v[i].c[j] - S->t.c[j]);
            invnttToMont(S->w.v[i]);
            for (int j = 0; j < N; ++j)
                S->w.v[i].c[j] = useHint(P, S->h.v[i].c[j], freeze(S->w.v[i].c[j]));
        }
        w1Encode(S->w1enc, S->w, P);
        Shake256 h2;
        h2.absorb(S->mu, 64);
        h2.absorb(S->w1enc, static_cast<size_t>(P.k * 32 * w1Bits(P)));
        h2.finish();
        h2.squeeze(S->ctilde, static_cast<size_t>(cBytes));
        // Equal only if the rebuilt high parts and mu match what the signer hashed. The state
        // holds public data only, so it is freed without a wipe.
        ok = std::memcmp(S->ctilde, sig, static_cast<size_t>(cBytes)) == 0;
    }
    delete S;
    return ok;
}

}  // namespace lvmldsa

#endif
