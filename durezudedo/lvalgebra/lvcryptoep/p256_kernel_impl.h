// The body of the P-256 kernel, compiled once per build (p256_kernel.cpp,
// p256_kernel_bmi2.cpp). Everything here has internal linkage, so the two builds
// never share a function. Field values are four words, least significant first,
// in Montgomery form and in [0, p) unless said otherwise.
#ifndef LVALGEBRA_P256_KERNEL_IMPL_H
#define LVALGEBRA_P256_KERNEL_IMPL_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lvcryptoep/p256_kernel.h"
#include "lvnumbers/lvctcheck.h"

#if defined(LV_P256K_AVX2)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

typedef unsigned __int128 dword;

constexpr LvWord kP[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0x0000000000000000ull,
                          0xFFFFFFFF00000001ull};
// R mod p (the Montgomery form of 1) and R² mod p.
constexpr LvWord kOne[4] = {0x0000000000000001ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull,
                            0x00000000FFFFFFFEull};
constexpr LvWord kRR[4] = {0x0000000000000003ull, 0xFFFFFFFBFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull,
                           0x00000004FFFFFFFDull};

// The order n of the generator, −1/n mod 2^64, and R² mod n.
constexpr LvWord kN[4] = {0xF3B9CAC2FC632551ull, 0xBCE6FAADA7179E84ull, 0xFFFFFFFFFFFFFFFFull,
                          0xFFFFFFFF00000000ull};
constexpr LvWord kN0 = 0xCCD1C8AAEE00BC4Full;
constexpr LvWord kNRR[4] = {0x83244C95BE79EEA2ull, 0x4699799C49BD6FA6ull, 0x2845B2392B6BEC59ull,
                            0x66E12D94F3D95620ull};

#if defined(__GNUC__)
#define LV_P256K_INLINE inline __attribute__((always_inline))
#define LV_P256K_OUTLINE __attribute__((noinline))
#else
#define LV_P256K_INLINE inline
#define LV_P256K_OUTLINE
#endif
// The point formulas and the squaring runs stay out of line, and so do the
// portable products (128-bit arithmetic spelled out in C): a copy per call site
// would only make the code, and its compile time, larger.

// Keeps a word in a general register: the selects stay arithmetic (no branch),
// and the words of a result are not packed into vector registers, whose loads
// of words just stored one by one would wait for the stores.
LV_P256K_INLINE LvWord reg(LvWord x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#endif
    return x;
}

// All ones when a == b, else 0.
LV_P256K_INLINE LvWord eqMask(LvWord a, LvWord b) {
    const LvWord d = reg(a ^ b);
    return ((d | (LvWord(0) - d)) >> 63) - 1;
}

LV_P256K_INLINE LvWord adc(LvWord a, LvWord b, LvWord& c) {
    const dword s = (dword)a + b + c;
    c = LvWord(s >> 64);
    return LvWord(s);
}

LV_P256K_INLINE LvWord sbb(LvWord a, LvWord b, LvWord& br) {
    const dword d = (dword)a - b - br;
    br = LvWord(d >> 64) & 1;
    return LvWord(d);
}

struct Fe {
    LvWord w[4];
};

// Clears values that held secrets (the powers of a nonce) before their stack
// space is given back.
LV_P256K_INLINE void wipe(Fe* v, size_t n) {
    volatile LvWord* w = v->w;
    for (size_t i = 0; i < 4 * n; ++i) w[i] = 0;
}

LV_P256K_INLINE void feCopy(Fe& r, const LvWord* a) {
    for (unsigned i = 0; i < 4; ++i) r.w[i] = a[i];
}

LV_P256K_INLINE bool feIsZero(const Fe& a) { return (a.w[0] | a.w[1] | a.w[2] | a.w[3]) == 0; }

// All ones when a is zero.
LV_P256K_INLINE LvWord feZeroMask(const Fe& a) { return eqMask(a.w[0] | a.w[1] | a.w[2] | a.w[3], 0); }

// r := (v + top·2^256) − M when that is not negative, else v; for v + top·2^256
// below 2M this leaves [0, M).
#if defined(__x86_64__) && defined(__GNUC__)
// x86-64: one SUB/SBB chain through the top word and a CMOV per word on its
// borrow (the C carries below compile to several instructions per word; these
// steps follow every product and sum).
LV_P256K_INLINE void reduceOnce(Fe& r, const LvWord* v, LvWord top, const LvWord* M) {
    LvWord d0 = v[0], d1 = v[1], d2 = v[2], d3 = v[3];
    const LvWord a0 = d0, a1 = d1, a2 = d2, a3 = d3;
    __asm__(
        "subq %[m0], %[d0]\n\t"
        "sbbq %[m1], %[d1]\n\t"
        "sbbq %[m2], %[d2]\n\t"
        "sbbq %[m3], %[d3]\n\t"
        "sbbq $0, %[top]\n\t"
        "cmovcq %[a0], %[d0]\n\t"
        "cmovcq %[a1], %[d1]\n\t"
        "cmovcq %[a2], %[d2]\n\t"
        "cmovcq %[a3], %[d3]\n\t"
        : [d0] "+&r"(d0), [d1] "+&r"(d1), [d2] "+&r"(d2), [d3] "+&r"(d3), [top] "+&r"(top)
        : [a0] "r"(a0), [a1] "r"(a1), [a2] "r"(a2), [a3] "r"(a3), [m0] "m"(M[0]), [m1] "m"(M[1]),
          [m2] "m"(M[2]), [m3] "m"(M[3])
        : "cc");
    r.w[0] = d0;
    r.w[1] = d1;
    r.w[2] = d2;
    r.w[3] = d3;
}

LV_P256K_INLINE void feReduceOnce(Fe& r, const LvWord* v, LvWord top) { reduceOnce(r, v, top, kP); }

// The sum and its conditional subtraction of p in one chain.
LV_P256K_INLINE void feAdd(Fe& r, const Fe& a, const Fe& b) {
    LvWord s0 = a.w[0], s1 = a.w[1], s2 = a.w[2], s3 = a.w[3], top = 0, d0, d1, d2, d3;
    __asm__(
        "addq %[b0], %[s0]\n\t"
        "adcq %[b1], %[s1]\n\t"
        "adcq %[b2], %[s2]\n\t"
        "adcq %[b3], %[s3]\n\t"
        "adcq $0, %[top]\n\t"
        "movq %[s0], %[d0]\n\t"
        "movq %[s1], %[d1]\n\t"
        "movq %[s2], %[d2]\n\t"
        "movq %[s3], %[d3]\n\t"
        "subq %[p0], %[d0]\n\t"
        "sbbq %[p1], %[d1]\n\t"
        "sbbq %[p2], %[d2]\n\t"
        "sbbq %[p3], %[d3]\n\t"
        "sbbq $0, %[top]\n\t"
        "cmovcq %[s0], %[d0]\n\t"
        "cmovcq %[s1], %[d1]\n\t"
        "cmovcq %[s2], %[d2]\n\t"
        "cmovcq %[s3], %[d3]\n\t"
        : [s0] "+&r"(s0), [s1] "+&r"(s1), [s2] "+&r"(s2), [s3] "+&r"(s3), [top] "+&r"(top), [d0] "=&r"(d0),
          [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3)
        : [b0] "m"(b.w[0]), [b1] "m"(b.w[1]), [b2] "m"(b.w[2]), [b3] "m"(b.w[3]), [p0] "m"(kP[0]),
          [p1] "m"(kP[1]), [p2] "m"(kP[2]), [p3] "m"(kP[3])
        : "cc");
    r.w[0] = d0;
    r.w[1] = d1;
    r.w[2] = d2;
    r.w[3] = d3;
}

// The difference, and p added under the mask of its borrow.
LV_P256K_INLINE void feSub(Fe& r, const Fe& a, const Fe& b) {
    LvWord d0 = a.w[0], d1 = a.w[1], d2 = a.w[2], d3 = a.w[3], m, m1, m3;
    __asm__(
        "subq %[b0], %[d0]\n\t"
        "sbbq %[b1], %[d1]\n\t"
        "sbbq %[b2], %[d2]\n\t"
        "sbbq %[b3], %[d3]\n\t"
        "sbbq %[m], %[m]\n\t"
        "movq %[m], %[m1]\n\t"
        "shrq $32, %[m1]\n\t"
        "movq %[p3], %[m3]\n\t"
        "andq %[m], %[m3]\n\t"
        "addq %[m], %[d0]\n\t"
        "adcq %[m1], %[d1]\n\t"
        "adcq $0, %[d2]\n\t"
        "adcq %[m3], %[d3]\n\t"
        : [d0] "+&r"(d0), [d1] "+&r"(d1), [d2] "+&r"(d2), [d3] "+&r"(d3), [m] "=&r"(m), [m1] "=&r"(m1),
          [m3] "=&r"(m3)
        : [b0] "m"(b.w[0]), [b1] "m"(b.w[1]), [b2] "m"(b.w[2]), [b3] "m"(b.w[3]), [p3] "m"(kP[3])
        : "cc");
    r.w[0] = d0;
    r.w[1] = d1;
    r.w[2] = d2;
    r.w[3] = d3;
}
#else
LV_P256K_INLINE void reduceOnce(Fe& r, const LvWord* v, LvWord top, const LvWord* M) {
    LvWord d[4], br = 0;
    for (unsigned i = 0; i < 4; ++i) d[i] = sbb(v[i], M[i], br);
    const LvWord keep = LvWord(0) - (br & (top ^ 1));
    for (unsigned i = 0; i < 4; ++i) r.w[i] = reg((v[i] & keep) | (d[i] & ~keep));
}

LV_P256K_INLINE void feReduceOnce(Fe& r, const LvWord* v, LvWord top) { reduceOnce(r, v, top, kP); }

LV_P256K_INLINE void feAdd(Fe& r, const Fe& a, const Fe& b) {
    LvWord s[4], c = 0;
    for (unsigned i = 0; i < 4; ++i) s[i] = adc(a.w[i], b.w[i], c);
    feReduceOnce(r, s, c);
}

LV_P256K_INLINE void feSub(Fe& r, const Fe& a, const Fe& b) {
    LvWord d[4], br = 0, c = 0;
    for (unsigned i = 0; i < 4; ++i) d[i] = sbb(a.w[i], b.w[i], br);
    const LvWord mask = LvWord(0) - br;
    for (unsigned i = 0; i < 4; ++i) r.w[i] = reg(adc(d[i], kP[i] & mask, c));
}
#endif

// r := p − a, or 0 for a = 0.
LV_P256K_INLINE void feNeg(Fe& r, const Fe& a) {
    const LvWord mask = ~feZeroMask(a);
    LvWord br = 0;
    for (unsigned i = 0; i < 4; ++i) r.w[i] = reg(sbb(kP[i], a.w[i], br) & mask);
}

// r := a when mask is all ones, else b. The mask passes through reg() too:
// where the compiler can see that it is 0 or all ones (a zero test's mask),
// it would otherwise choose between the operands' addresses by a branch.
LV_P256K_INLINE void feSelect(Fe& r, const Fe& a, const Fe& b, LvWord mask) {
    mask = reg(mask);
    for (unsigned i = 0; i < 4; ++i) r.w[i] = reg((a.w[i] & mask) | (b.w[i] & ~mask));
}

// The Montgomery reduction of the eight words t (below 2^256·p): four steps of
// t += t_i·p·2^(64i) (−1/p mod 2^64 is 1, so the factor is t_i), the last
// subtraction of p by mask. The step adds t_i·(2^64 − 1) to word i (which
// clears it and carries t_i), t_i·(2^32 − 1) + t_i = t_i·2^32 to word i + 1,
// nothing to word i + 2 and t_i·(2^64 − 2^32 + 1) to word i + 3.
LV_P256K_INLINE void feRedc(Fe& r, LvWord* t) {
    LvWord top = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const LvWord m = t[i];
        dword x = (dword)t[i + 1] + ((dword)m << 32);
        t[i + 1] = LvWord(x);
        x = (dword)t[i + 2] + LvWord(x >> 64);
        t[i + 2] = LvWord(x);
        x = (dword)m * kP[3] + t[i + 3] + LvWord(x >> 64);
        t[i + 3] = LvWord(x);
        x = (dword)t[i + 4] + LvWord(x >> 64) + top;
        t[i + 4] = LvWord(x);
        top = LvWord(x >> 64);
    }
    feReduceOnce(r, t + 4, top);
}

#if defined(LV_P256K_MULX)
// How the asm reads the words of its operands. gcc takes each word as a memory
// operand of its own (no pointer registers, no memory clobber: the compiler
// keeps what it holds in registers across a product); clang gives such
// operands registers of their own, more than there are, so there the words
// are read through the operands' addresses, with a memory clobber.
#if defined(__clang__)
#define LV_P256K_A0 "0(%[a])"
#define LV_P256K_A1 "8(%[a])"
#define LV_P256K_A2 "16(%[a])"
#define LV_P256K_A3 "24(%[a])"
#define LV_P256K_B0 "0(%[b])"
#define LV_P256K_B1 "8(%[b])"
#define LV_P256K_B2 "16(%[b])"
#define LV_P256K_B3 "24(%[b])"
#define LV_P256K_IN_A(v) [a] "r"(v.w)
#define LV_P256K_IN_B(v) [b] "r"(v.w)
#define LV_P256K_CLOBBERS "cc", "memory"
#else
#define LV_P256K_A0 "%[a0]"
#define LV_P256K_A1 "%[a1]"
#define LV_P256K_A2 "%[a2]"
#define LV_P256K_A3 "%[a3]"
#define LV_P256K_B0 "%[b0]"
#define LV_P256K_B1 "%[b1]"
#define LV_P256K_B2 "%[b2]"
#define LV_P256K_B3 "%[b3]"
#define LV_P256K_IN_A(v) [a0] "m"(v.w[0]), [a1] "m"(v.w[1]), [a2] "m"(v.w[2]), [a3] "m"(v.w[3])
#define LV_P256K_IN_B(v) [b0] "m"(v.w[0]), [b1] "m"(v.w[1]), [b2] "m"(v.w[2]), [b3] "m"(v.w[3])
#define LV_P256K_CLOBBERS "cc"
#endif

// The eight words of a·b in t0 … t7: one MULX row per word of b, the low
// halves on the ADCX chain and the high halves on the ADOX chain (shared by the
// products mod p and mod n).
#define LV_P256K_MUL_ROWS \
        "movq " LV_P256K_B0 ", %%rdx\n\t" \
        "mulxq " LV_P256K_A0 ", %[t0], %[t1]\n\t" \
        "mulxq " LV_P256K_A1 ", %[x], %[t2]\n\t" \
        "addq %[x], %[t1]\n\t" \
        "mulxq " LV_P256K_A2 ", %[x], %[t3]\n\t" \
        "adcq %[x], %[t2]\n\t" \
        "mulxq " LV_P256K_A3 ", %[x], %[t4]\n\t" \
        "adcq %[x], %[t3]\n\t" \
        "adcq $0, %[t4]\n\t" \
        "movq " LV_P256K_B1 ", %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq " LV_P256K_A0 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t1]\n\t" \
        "adoxq %[y], %[t2]\n\t" \
        "mulxq " LV_P256K_A1 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t2]\n\t" \
        "adoxq %[y], %[t3]\n\t" \
        "mulxq " LV_P256K_A2 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "adoxq %[y], %[t4]\n\t" \
        "mulxq " LV_P256K_A3 ", %[x], %[t5]\n\t" \
        "adcxq %[x], %[t4]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t5]\n\t" \
        "adcxq %[y], %[t5]\n\t" \
        "movq " LV_P256K_B2 ", %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq " LV_P256K_A0 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t2]\n\t" \
        "adoxq %[y], %[t3]\n\t" \
        "mulxq " LV_P256K_A1 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "adoxq %[y], %[t4]\n\t" \
        "mulxq " LV_P256K_A2 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t4]\n\t" \
        "adoxq %[y], %[t5]\n\t" \
        "mulxq " LV_P256K_A3 ", %[x], %[t6]\n\t" \
        "adcxq %[x], %[t5]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t6]\n\t" \
        "adcxq %[y], %[t6]\n\t" \
        "movq " LV_P256K_B3 ", %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq " LV_P256K_A0 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "adoxq %[y], %[t4]\n\t" \
        "mulxq " LV_P256K_A1 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t4]\n\t" \
        "adoxq %[y], %[t5]\n\t" \
        "mulxq " LV_P256K_A2 ", %[x], %[y]\n\t" \
        "adcxq %[x], %[t5]\n\t" \
        "adoxq %[y], %[t6]\n\t" \
        "mulxq " LV_P256K_A3 ", %[x], %[t7]\n\t" \
        "adcxq %[x], %[t6]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t7]\n\t" \
        "adcxq %[y], %[t7]\n\t"

// The eight product words with MULX and the two carry chains of ADCX (low
// halves) and ADOX (high halves), one row per word of b; then the four steps of
// feRedc on the low half alone (a window of four words, each step's new top
// word taking the register of the word it clears: (t_lo + M·p)/2^256 needs no
// more), added to the high half once. Each step's shifted copy of its word
// takes RDX once its MULX has read it; the carry word takes x.
LV_P256K_INLINE void feMul(Fe& r, const Fe& a, const Fe& b) {
    LvWord t0, t1, t2, t3, t4, t5, t6, t7, x, y, d;
    __asm__(
        LV_P256K_MUL_ROWS
        "movq %[t0], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "shlq $32, %%rdx\n\t"
        "shrq $32, %[t0]\n\t"
        "addq %%rdx, %[t1]\n\t"
        "adcq %[t0], %[t2]\n\t"
        "adcq %[x], %[t3]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "shlq $32, %%rdx\n\t"
        "shrq $32, %[t1]\n\t"
        "addq %%rdx, %[t2]\n\t"
        "adcq %[t1], %[t3]\n\t"
        "adcq %[x], %[t0]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "shlq $32, %%rdx\n\t"
        "shrq $32, %[t2]\n\t"
        "addq %%rdx, %[t3]\n\t"
        "adcq %[t2], %[t0]\n\t"
        "adcq %[x], %[t1]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "shlq $32, %%rdx\n\t"
        "shrq $32, %[t3]\n\t"
        "addq %%rdx, %[t0]\n\t"
        "adcq %[t3], %[t1]\n\t"
        "adcq %[x], %[t2]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t3]\n\t"
        "xorl %k[x], %k[x]\n\t"
        "addq %[t0], %[t4]\n\t"
        "adcq %[t1], %[t5]\n\t"
        "adcq %[t2], %[t6]\n\t"
        "adcq %[t3], %[t7]\n\t"
        "adcq $0, %[x]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [x] "=&r"(x), [y] "=&r"(y), "=&d"(d)
        : LV_P256K_IN_A(a), LV_P256K_IN_B(b), [p3] "m"(kP[3])
        : LV_P256K_CLOBBERS);
    const LvWord v[4] = {t4, t5, t6, t7};
    feReduceOnce(r, v, x);
}
#else
LV_P256K_OUTLINE void feMul(Fe& r, const Fe& a, const Fe& b) {
    LvWord t[8];
    dword x;
    LvWord c = 0;
    for (unsigned j = 0; j < 4; ++j) {
        x = (dword)a.w[0] * b.w[j] + c;
        t[j] = LvWord(x);
        c = LvWord(x >> 64);
    }
    t[4] = c;
    for (unsigned i = 1; i < 4; ++i) {
        c = 0;
        for (unsigned j = 0; j < 4; ++j) {
            x = (dword)a.w[i] * b.w[j] + t[i + j] + c;
            t[i + j] = LvWord(x);
            c = LvWord(x >> 64);
        }
        t[i + 4] = c;
    }
    feRedc(r, t);
}
#endif

#if defined(LV_P256K_MULX)
// The eight words of a² in t0 … t7: the cross products once (MULX rows with
// ADD/ADC), doubled, then the squares of the words added (shared by the
// squares mod p and mod n).
#define LV_P256K_SQR_ROWS \
        "movq " LV_P256K_A0 ", %%rdx\n\t" \
        "mulxq " LV_P256K_A1 ", %[t1], %[t2]\n\t" \
        "mulxq " LV_P256K_A2 ", %[x], %[t3]\n\t" \
        "mulxq " LV_P256K_A3 ", %[y], %[t4]\n\t" \
        "addq %[x], %[t2]\n\t" \
        "adcq %[y], %[t3]\n\t" \
        "adcq $0, %[t4]\n\t" \
        "movq " LV_P256K_A1 ", %%rdx\n\t" \
        "mulxq " LV_P256K_A2 ", %[x], %[y]\n\t" \
        "mulxq " LV_P256K_A3 ", %[z], %[t5]\n\t" \
        "addq %[x], %[t3]\n\t" \
        "adcq %[y], %[t4]\n\t" \
        "adcq $0, %[t5]\n\t" \
        "addq %[z], %[t4]\n\t" \
        "adcq $0, %[t5]\n\t" \
        "movq " LV_P256K_A2 ", %%rdx\n\t" \
        "mulxq " LV_P256K_A3 ", %[x], %[t6]\n\t" \
        "addq %[x], %[t5]\n\t" \
        "adcq $0, %[t6]\n\t" \
        "xorl %k[t7], %k[t7]\n\t" \
        "addq %[t1], %[t1]\n\t" \
        "adcq %[t2], %[t2]\n\t" \
        "adcq %[t3], %[t3]\n\t" \
        "adcq %[t4], %[t4]\n\t" \
        "adcq %[t5], %[t5]\n\t" \
        "adcq %[t6], %[t6]\n\t" \
        "adcq %[t7], %[t7]\n\t" \
        "movq " LV_P256K_A0 ", %%rdx\n\t" \
        "mulxq %%rdx, %[t0], %[y]\n\t" \
        "addq %[y], %[t1]\n\t" \
        "movq " LV_P256K_A1 ", %%rdx\n\t" \
        "mulxq %%rdx, %[x], %[y]\n\t" \
        "adcq %[x], %[t2]\n\t" \
        "adcq %[y], %[t3]\n\t" \
        "movq " LV_P256K_A2 ", %%rdx\n\t" \
        "mulxq %%rdx, %[x], %[y]\n\t" \
        "adcq %[x], %[t4]\n\t" \
        "adcq %[y], %[t5]\n\t" \
        "movq " LV_P256K_A3 ", %%rdx\n\t" \
        "mulxq %%rdx, %[x], %[y]\n\t" \
        "adcq %[x], %[t6]\n\t" \
        "adcq %[y], %[t7]\n\t"

// The cross products once (rows of MULX with ADD/ADC), doubled, the squares of
// the words added, then the reduction as in feMul.
LV_P256K_INLINE void feSqr(Fe& r, const Fe& a) {
    LvWord t0, t1, t2, t3, t4, t5, t6, t7, x, y, z, d;
    __asm__(
        LV_P256K_SQR_ROWS
        "movq %[t0], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "movq %[t0], %[z]\n\t"
        "shlq $32, %[z]\n\t"
        "shrq $32, %[t0]\n\t"
        "addq %[z], %[t1]\n\t"
        "adcq %[t0], %[t2]\n\t"
        "adcq %[x], %[t3]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "movq %[t1], %[z]\n\t"
        "shlq $32, %[z]\n\t"
        "shrq $32, %[t1]\n\t"
        "addq %[z], %[t2]\n\t"
        "adcq %[t1], %[t3]\n\t"
        "adcq %[x], %[t0]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "movq %[t2], %[z]\n\t"
        "shlq $32, %[z]\n\t"
        "shrq $32, %[t2]\n\t"
        "addq %[z], %[t3]\n\t"
        "adcq %[t2], %[t0]\n\t"
        "adcq %[x], %[t1]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "mulxq %[p3], %[x], %[y]\n\t"
        "movq %[t3], %[z]\n\t"
        "shlq $32, %[z]\n\t"
        "shrq $32, %[t3]\n\t"
        "addq %[z], %[t0]\n\t"
        "adcq %[t3], %[t1]\n\t"
        "adcq %[x], %[t2]\n\t"
        "adcq $0, %[y]\n\t"
        "movq %[y], %[t3]\n\t"
        "xorl %k[z], %k[z]\n\t"
        "addq %[t0], %[t4]\n\t"
        "adcq %[t1], %[t5]\n\t"
        "adcq %[t2], %[t6]\n\t"
        "adcq %[t3], %[t7]\n\t"
        "adcq $0, %[z]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [x] "=&r"(x), [y] "=&r"(y), [z] "=&r"(z), "=&d"(d)
        : LV_P256K_IN_A(a), [p3] "m"(kP[3])
        : LV_P256K_CLOBBERS);
    const LvWord v[4] = {t4, t5, t6, t7};
    feReduceOnce(r, v, z);
}
#else
// The cross products once, doubled, plus the squares of the words.
LV_P256K_OUTLINE void feSqr(Fe& r, const Fe& a) {
    const LvWord a0 = a.w[0], a1 = a.w[1], a2 = a.w[2], a3 = a.w[3];
    LvWord t[8];
    dword x = (dword)a0 * a1;
    t[1] = LvWord(x);
    x = (dword)a0 * a2 + LvWord(x >> 64);
    t[2] = LvWord(x);
    x = (dword)a0 * a3 + LvWord(x >> 64);
    t[3] = LvWord(x);
    t[4] = LvWord(x >> 64);
    x = (dword)a1 * a2 + t[3];
    t[3] = LvWord(x);
    x = (dword)a1 * a3 + t[4] + LvWord(x >> 64);
    t[4] = LvWord(x);
    t[5] = LvWord(x >> 64);
    x = (dword)a2 * a3 + t[5];
    t[5] = LvWord(x);
    t[6] = LvWord(x >> 64);
    t[7] = t[6] >> 63;
    for (unsigned i = 6; i > 1; --i) t[i] = (t[i] << 1) | (t[i - 1] >> 63);
    t[1] <<= 1;
    LvWord c = 0;
    x = (dword)a0 * a0;
    t[0] = LvWord(x);
    t[1] = adc(t[1], LvWord(x >> 64), c);
    for (unsigned i = 1; i < 4; ++i) {
        x = (dword)a.w[i] * a.w[i];
        t[2 * i] = adc(t[2 * i], LvWord(x), c);
        t[2 * i + 1] = adc(t[2 * i + 1], LvWord(x >> 64), c);
    }
    feRedc(r, t);
}
#endif

// Montgomery products modulo the order n (a·b/R mod n, in [0, n); one operand
// below n, the other below 2^256).
#if defined(LV_P256K_MULX)
// The four reduction steps modulo n on the window t0 … t3 (each step's
// multiplier u_0·(−1/n) by IMUL, its two carry chains ending in the word it
// clears), shared by the product and the square modulo n. The zero the chains
// end with is y, free once its last high half is added: with the frame
// pointer kept (the sanitizer trees) gcc has 14 general registers for an asm,
// and a zero of its own left the addresses of the operands none (gcc reported
// impossible constraints and then spent tens of minutes in the allocator).
#define LV_P256K_NRED_STEPS \
        "movq %[t0], %%rdx\n\t" \
        "imulq %[n0], %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq %[m0], %[x], %[y]\n\t" \
        "adcxq %[x], %[t0]\n\t" \
        "adoxq %[y], %[t1]\n\t" \
        "mulxq %[m1], %[x], %[y]\n\t" \
        "adcxq %[x], %[t1]\n\t" \
        "adoxq %[y], %[t2]\n\t" \
        "mulxq %[m2], %[x], %[y]\n\t" \
        "adcxq %[x], %[t2]\n\t" \
        "adoxq %[y], %[t3]\n\t" \
        "mulxq %[m3], %[x], %[t0]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t0]\n\t" \
        "adcxq %[y], %[t0]\n\t" \
        "movq %[t1], %%rdx\n\t" \
        "imulq %[n0], %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq %[m0], %[x], %[y]\n\t" \
        "adcxq %[x], %[t1]\n\t" \
        "adoxq %[y], %[t2]\n\t" \
        "mulxq %[m1], %[x], %[y]\n\t" \
        "adcxq %[x], %[t2]\n\t" \
        "adoxq %[y], %[t3]\n\t" \
        "mulxq %[m2], %[x], %[y]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "adoxq %[y], %[t0]\n\t" \
        "mulxq %[m3], %[x], %[t1]\n\t" \
        "adcxq %[x], %[t0]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t1]\n\t" \
        "adcxq %[y], %[t1]\n\t" \
        "movq %[t2], %%rdx\n\t" \
        "imulq %[n0], %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq %[m0], %[x], %[y]\n\t" \
        "adcxq %[x], %[t2]\n\t" \
        "adoxq %[y], %[t3]\n\t" \
        "mulxq %[m1], %[x], %[y]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "adoxq %[y], %[t0]\n\t" \
        "mulxq %[m2], %[x], %[y]\n\t" \
        "adcxq %[x], %[t0]\n\t" \
        "adoxq %[y], %[t1]\n\t" \
        "mulxq %[m3], %[x], %[t2]\n\t" \
        "adcxq %[x], %[t1]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t2]\n\t" \
        "adcxq %[y], %[t2]\n\t" \
        "movq %[t3], %%rdx\n\t" \
        "imulq %[n0], %%rdx\n\t" \
        "xorl %k[y], %k[y]\n\t" \
        "mulxq %[m0], %[x], %[y]\n\t" \
        "adcxq %[x], %[t3]\n\t" \
        "adoxq %[y], %[t0]\n\t" \
        "mulxq %[m1], %[x], %[y]\n\t" \
        "adcxq %[x], %[t0]\n\t" \
        "adoxq %[y], %[t1]\n\t" \
        "mulxq %[m2], %[x], %[y]\n\t" \
        "adcxq %[x], %[t1]\n\t" \
        "adoxq %[y], %[t2]\n\t" \
        "mulxq %[m3], %[x], %[t3]\n\t" \
        "adcxq %[x], %[t2]\n\t" \
        "movl $0, %k[y]\n\t" \
        "adoxq %[y], %[t3]\n\t" \
        "adcxq %[y], %[t3]\n\t"

// The rows of feMul, then four steps u += (u_0·(−1/n))·n on a window of four
// words holding the low half (the two carry chains of each step end in the
// word its addition clears, which becomes the new top), added to the high half
// once.
LV_P256K_INLINE void nMul(Fe& r, const Fe& a, const Fe& b) {
    LvWord t0, t1, t2, t3, t4, t5, t6, t7, x, y, d;
    __asm__(
        LV_P256K_MUL_ROWS
        LV_P256K_NRED_STEPS
        "xorl %k[x], %k[x]\n\t"
        "addq %[t0], %[t4]\n\t"
        "adcq %[t1], %[t5]\n\t"
        "adcq %[t2], %[t6]\n\t"
        "adcq %[t3], %[t7]\n\t"
        "adcq $0, %[x]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [x] "=&r"(x), [y] "=&r"(y), "=&d"(d)
        : LV_P256K_IN_A(a), LV_P256K_IN_B(b), [n0] "m"(kN0), [m0] "m"(kN[0]), [m1] "m"(kN[1]),
          [m2] "m"(kN[2]), [m3] "m"(kN[3])
        : LV_P256K_CLOBBERS);
    const LvWord v[4] = {t4, t5, t6, t7};
    reduceOnce(r, v, x, kN);
}

// The square of feSqr's rows with nMul's reduction.
LV_P256K_INLINE void nSqr(Fe& r, const Fe& a) {
    LvWord t0, t1, t2, t3, t4, t5, t6, t7, x, y, z, d;
    __asm__(
        LV_P256K_SQR_ROWS
        LV_P256K_NRED_STEPS
        "xorl %k[z], %k[z]\n\t"
        "addq %[t0], %[t4]\n\t"
        "adcq %[t1], %[t5]\n\t"
        "adcq %[t2], %[t6]\n\t"
        "adcq %[t3], %[t7]\n\t"
        "adcq $0, %[z]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [x] "=&r"(x), [y] "=&r"(y), [z] "=&r"(z), "=&d"(d)
        : LV_P256K_IN_A(a), [n0] "m"(kN0), [m0] "m"(kN[0]), [m1] "m"(kN[1]), [m2] "m"(kN[2]),
          [m3] "m"(kN[3])
        : LV_P256K_CLOBBERS);
    const LvWord v[4] = {t4, t5, t6, t7};
    reduceOnce(r, v, z, kN);
}
#else
LV_P256K_OUTLINE void nMul(Fe& r, const Fe& a, const Fe& b) {
    LvWord t[8];
    dword x;
    LvWord c = 0;
    for (unsigned j = 0; j < 4; ++j) {
        x = (dword)a.w[0] * b.w[j] + c;
        t[j] = LvWord(x);
        c = LvWord(x >> 64);
    }
    t[4] = c;
    for (unsigned i = 1; i < 4; ++i) {
        c = 0;
        for (unsigned j = 0; j < 4; ++j) {
            x = (dword)a.w[i] * b.w[j] + t[i + j] + c;
            t[i + j] = LvWord(x);
            c = LvWord(x >> 64);
        }
        t[i + 4] = c;
    }
    LvWord top = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const LvWord m = t[i] * kN0;
        c = 0;
        for (unsigned j = 0; j < 4; ++j) {
            x = (dword)m * kN[j] + t[i + j] + c;
            t[i + j] = LvWord(x);
            c = LvWord(x >> 64);
        }
        x = (dword)t[i + 4] + c + top;
        t[i + 4] = LvWord(x);
        top = LvWord(x >> 64);
    }
    reduceOnce(r, t + 4, top, kN);
}

LV_P256K_INLINE void nSqr(Fe& r, const Fe& a) { nMul(r, a, a); }
#endif

LV_P256K_INLINE void nSqrN(Fe& r, const Fe& a, unsigned n) {
    nSqr(r, a);
    for (unsigned i = 1; i < n; ++i) nSqr(r, r);
}

// 1/a mod n as a^(n − 2) (0 for a = 0) by a fixed chain over the public
// exponent, so the same steps for every a: the top half of n − 2
// (FFFFFFFF00000000FFFFFFFFFFFFFFFF) from a^(2^32 − 1) by 96 squarings and
// two products, the low half by windows of up to five bits ending in a one,
// each one product with an odd power a, a^3, …, a^31 (255 squarings and about
// 40 products in all, against the 63 of a plain 4-bit window).
LV_P256K_OUTLINE void nInv(Fe& r, const Fe& a) {
    static const LvWord lo[2] = {kN[0] - 2, kN[1]};
    auto bit = [](unsigned i) { return unsigned(lo[i >> 6] >> (i & 63)) & 1u; };
    Fe rr, odd[16], a2, x8, x16, x32, acc;
    feCopy(rr, kNRR);
    nMul(odd[0], a, rr);
    nSqr(a2, odd[0]);
    for (unsigned j = 1; j < 16; ++j) nMul(odd[j], odd[j - 1], a2);
    // odd[7] = a^15 = a^(2^4 − 1).
    nSqrN(x8, odd[7], 4);
    nMul(x8, x8, odd[7]);
    nSqrN(x16, x8, 8);
    nMul(x16, x16, x8);
    nSqrN(x32, x16, 16);
    nMul(x32, x32, x16);
    nSqrN(acc, x32, 64);
    nMul(acc, acc, x32);
    nSqrN(acc, acc, 32);
    nMul(acc, acc, x32);
    for (int i = 127; i >= 0;) {
        if (!bit(unsigned(i))) {
            nSqr(acc, acc);
            --i;
            continue;
        }
        int j = i >= 4 ? i - 4 : 0;
        while (!bit(unsigned(j))) ++j;
        unsigned v = 0;
        for (int k = i; k >= j; --k) v = (v << 1) | bit(unsigned(k));
        nSqrN(acc, acc, unsigned(i - j + 1));
        nMul(acc, acc, odd[v >> 1]);
        i = j - 1;
    }
    const Fe one = {{1, 0, 0, 0}};
    nMul(r, acc, one);
    wipe(odd, 16);
    wipe(&a2, 1);
    wipe(&x8, 1);
    wipe(&x16, 1);
    wipe(&x32, 1);
    wipe(&acc, 1);
}

LV_P256K_OUTLINE void feSqrN(Fe& r, const Fe& a, unsigned n) {
    feSqr(r, a);
    for (unsigned i = 1; i < n; ++i) feSqr(r, r);
}

LV_P256K_INLINE void feToMont(Fe& r, const Fe& a) {
    Fe rr;
    feCopy(rr, kRR);
    feMul(r, a, rr);
}

LV_P256K_INLINE void feFromMont(Fe& r, const Fe& a) {
    LvWord t[8] = {a.w[0], a.w[1], a.w[2], a.w[3], 0, 0, 0, 0};
    feRedc(r, t);
}

// a^(p − 2) in Montgomery form: p − 2 = 2^256 − 2^224 + 2^192 + 2^96 − 3 by 255
// squarings and 12 products; xN holds a^(2^N − 1).
LV_P256K_OUTLINE void feInvMont(Fe& r, const Fe& a) {
    Fe x2, x3, x6, x12, x15, x30, x32, t, u;
    feSqr(t, a);
    feMul(x2, t, a);
    feSqr(t, x2);
    feMul(x3, t, a);
    feSqrN(t, x3, 3);
    feMul(x6, t, x3);
    feSqrN(t, x6, 6);
    feMul(x12, t, x6);
    feSqrN(t, x12, 3);
    feMul(x15, t, x3);
    feSqrN(t, x15, 15);
    feMul(x30, t, x15);
    feSqrN(t, x30, 2);
    feMul(x32, t, x2);
    // Bits 255 … 192: 32 ones, 31 zeros, a one.
    feSqrN(t, x32, 32);
    feMul(u, t, a);
    // Bits 191 … 96 zero, then 95 … 2 ones, bit 1 zero, bit 0 one.
    feSqrN(t, u, 128);
    feMul(u, t, x32);
    feSqrN(t, u, 32);
    feMul(u, t, x32);
    feSqrN(t, u, 30);
    feMul(u, t, x30);
    feSqrN(t, u, 2);
    feMul(r, t, a);
}

// Jacobian points (x = X/Z², y = Y/Z³; Z = 0 is infinity) and affine ones.
struct Jac {
    Fe X, Y, Z;
};
struct Aff {
    Fe x, y;
};

void jacSetInfinity(Jac& r) {
    feCopy(r.X, kOne);
    feCopy(r.Y, kOne);
    r.Z = Fe{{0, 0, 0, 0}};
}

// r := a when mask is all ones, else b.
LV_P256K_INLINE void jacSelect(Jac& r, const Jac& a, const Jac& b, LvWord mask) {
    feSelect(r.X, a.X, b.X, mask);
    feSelect(r.Y, a.Y, b.Y, mask);
    feSelect(r.Z, a.Z, b.Z, mask);
}

// True when H = 0: the two points of a sum have equal x. The masked sums of
// the secret multiples publish this on purpose: it happens there only for a
// scalar that is a multiple of the order (or tiny modulo it), or by a chance
// of about 2^-250. Out of line, so that the binary constant-time check can
// take its answer as the public fact it is.
LV_P256K_OUTLINE bool equalX(const Fe& H) {
    LvWord z = feZeroMask(H);
    LV_CT_PUBLIC(&z, sizeof z);
    return z != 0;
}

// r := 2p for a = −3: δ = Z², γ = Y², α = 3·(X − δ)·(X + δ), 4β = X·4γ,
// X' = α² − 8β, Z' = 2·Y·Z, Y' = α·(4β − X') − 8γ² with 8γ² = 2·(2γ)².
// Infinity stays infinity (Z' = 0). r may be p.
LV_P256K_OUTLINE void jacDouble(Jac& r, const Jac& p) {
    // Independent products stand next to each other, so that the processor
    // overlaps them. The steps on the way from one doubling's Z to the next
    // one's Y are kept few: Z' by one product (not (Y + Z)² − γ − δ), and 8β
    // formed beside α²; the small multiples of γ go before its products.
    Fe delta, gamma, beta, alpha, t, u, w, g2, b8;
    feSqr(delta, p.Z);
    feSqr(gamma, p.Y);
    feMul(w, p.Y, p.Z);
    feSub(t, p.X, delta);
    feAdd(u, p.X, delta);
    feMul(t, t, u);
    feAdd(gamma, gamma, gamma);  // 2γ
    feSqr(g2, gamma);            // 4γ²
    feAdd(gamma, gamma, gamma);  // 4γ
    feMul(beta, p.X, gamma);     // 4β
    feAdd(alpha, t, t);
    feAdd(alpha, alpha, t);
    feAdd(r.Z, w, w);
    feAdd(b8, beta, beta);
    feSqr(t, alpha);
    feSub(r.X, t, b8);
    feSub(t, beta, r.X);
    feMul(t, alpha, t);
    feAdd(g2, g2, g2);  // 8γ²
    feSub(r.Y, t, g2);
}

// The sum of p and q once U1, S1 (p's coordinates on q's scale), U2, S2 and
// the Z product ZZ are formed: H = U2 − U1, R = S2 − S1, X' = R² − H³ − 2·U1·H²,
// Y' = R·(U1·H² − X') − S1·H³, Z' = ZZ·H. False when H = 0 (equal x).
LV_P256K_INLINE bool jacAddCore(Jac& r, const Fe& u1, const Fe& s1, const Fe& u2, const Fe& s2, const Fe& zz,
                                Fe& R) {
    Fe H, HH, HHH, V, t;
    feSub(H, u2, u1);
    feSub(R, s2, s1);
    if (equalX(H)) return false;
    Fe W;
    feSqr(HH, H);
    feMul(r.Z, zz, H);
    feSqr(t, R);
    feMul(HHH, H, HH);
    feMul(V, u1, HH);
    feMul(W, s1, HHH);
    feSub(t, t, HHH);
    feSub(t, t, V);
    feSub(r.X, t, V);
    feSub(t, V, r.X);
    feMul(t, R, t);
    feSub(r.Y, t, W);
    return true;
}

// The sum of p and q (q finite, qj its Jacobian form) where they have equal
// x: 2p where R = 0 too (p = q), else infinity (p = −q), and q where p is
// infinity, all chosen by masks.
LV_P256K_OUTLINE void jacAddEqualX(Jac& r, const Jac& p, const Jac& qj, const Fe& R, LvWord pInf) {
    Jac d, inf;
    jacDouble(d, p);
    jacSetInfinity(inf);
    jacSelect(d, d, inf, feZeroMask(R));
    jacSelect(r, qj, d, pInf);
}

// r := p + q for an affine q. Infinity for p is taken by mask (the sum is
// formed from its coordinates and replaced by q); equal x (p = ±q, never met by
// the comb for scalars below the order) takes jacAddEqualX. r may be p.
LV_P256K_OUTLINE void jacAddAffine(Jac& r, const Jac& p, const Aff& q) {
    const LvWord pInf = feZeroMask(p.Z);
    Fe z2, z3, u2, s2, R;
    feSqr(z2, p.Z);
    feMul(u2, q.x, z2);
    feMul(z3, z2, p.Z);
    feMul(s2, q.y, z3);
    Jac s;
    if (!jacAddCore(s, p.X, p.Y, u2, s2, p.Z, R)) {
        Jac qj;
        qj.X = q.x;
        qj.Y = q.y;
        feCopy(qj.Z, kOne);
        jacAddEqualX(r, p, qj, R, pInf);
        return;
    }
    Fe one;
    feCopy(one, kOne);
    feSelect(r.X, q.x, s.X, pInf);
    feSelect(r.Y, q.y, s.Y, pInf);
    feSelect(r.Z, one, s.Z, pInf);
}

// r := p + q, both Jacobian (variable time: public values only). r may be p.
LV_P256K_OUTLINE void jacAdd(Jac& r, const Jac& p, const Jac& q) {
    if (feIsZero(p.Z)) {
        r = q;
        return;
    }
    if (feIsZero(q.Z)) {
        r = p;
        return;
    }
    Fe z1z1, z2z2, u1, u2, s1, s2, zz, R;
    feSqr(z1z1, p.Z);
    feSqr(z2z2, q.Z);
    feMul(u1, p.X, z2z2);
    feMul(u2, q.X, z1z1);
    feMul(s1, q.Z, z2z2);
    feMul(s1, p.Y, s1);
    feMul(s2, p.Z, z1z1);
    feMul(s2, q.Y, s2);
    feMul(zz, p.Z, q.Z);
    Jac s;
    if (!jacAddCore(s, u1, s1, u2, s2, zz, R)) {
        if (feIsZero(R))
            jacDouble(s, p);
        else
            jacSetInfinity(s);
    }
    r = s;
}

// Bits W·i − 1 … W·i + W − 1 of the number held in n words at e (0 beyond
// them, and below bit 0), bit W·i − 1 in bit 0: the W + 1 bits of signed
// window i, from at most two words at public positions.
template <unsigned W>
LV_P256K_INLINE unsigned windowBits(const LvWord* e, unsigned n, unsigned i) {
    static_assert(W + 1 < 64, "a window's bits span at most two words");
    LvWord bits;
    if (i == 0) {
        bits = (n > 0 ? e[0] : 0) << 1;
    } else {
        const unsigned pos = W * i - 1, j = pos >> 6, sh = pos & 63;
        bits = j < n ? e[j] >> sh : 0;
        if (sh + W + 1 > 64 && j + 1 < n) bits |= e[j + 1] << (64 - sh);
    }
    return unsigned(bits) & ((1u << (W + 1)) - 1);
}

// The signed digit of window i (bits 7i − 1 … 7i + 6 of e): its magnitude
// (0 … 64) and all ones in neg when it is negative.
LV_P256K_INLINE unsigned boothDigit(const LvWord* e, unsigned n, unsigned i, LvWord& neg) {
    constexpr unsigned W = lvp256k::kCombWidth;
    const unsigned v = windowBits<W>(e, n, i);
    const unsigned top = v >> W;
    const unsigned m = ((v >> 1) & ((1u << (W - 1)) - 1)) + (v & 1);
    const unsigned tm = 0u - top;
    neg = LvWord(0) - LvWord(top);
    return (((1u << (W - 1)) - m) & tm) | (m & ~tm);
}

constexpr unsigned kCombEntries = 1u << (lvp256k::kCombWidth - 1);
// The table: row i, entry j − 1 holds j·128^i·G as affine x, y (Montgomery form).
constexpr size_t kCombWords = size_t(lvp256k::kCombRows) * kCombEntries * 8;

// The standard generator in Montgomery form.
void generator(Aff& g) {
    static const LvWord gx[4] = {0xF4A13945D898C296ull, 0x77037D812DEB33A0ull, 0xF8BCE6E563A440F2ull,
                                 0x6B17D1F2E12C4247ull};
    static const LvWord gy[4] = {0xCBB6406837BF51F5ull, 0x2BCE33576B315ECEull, 0x8EE7EB4A7C0F9E16ull,
                                 0x4FE342E2FE1A7F9Bull};
    Fe x, y;
    feCopy(x, gx);
    feCopy(y, gy);
    feToMont(g.x, x);
    feToMont(g.y, y);
}

// The rows from G: the sums in Jacobian form, brought to Z = 1 together with one
// inversion (every Z is nonzero: the multiples j·2^(7i) are not multiples of
// the prime order). Out of line: it runs once, on public values only, and its
// variable-time sums stay apart from the secret comb that calls it.
LV_P256K_OUTLINE void combBuild(LvWord* table) {
    constexpr unsigned N = lvp256k::kCombRows * kCombEntries;
    // One block for both arrays: nothing to release on a failed second
    // allocation, so the function has no cleanup path of its own.
    struct Scratch {
        Jac jac[N];
        Fe pre[N];
    };
    std::unique_ptr<Scratch> scratch(new Scratch);
    Jac* const jac = scratch->jac;
    Fe* const pre = scratch->pre;
    Aff g;
    generator(g);
    Jac base;
    base.X = g.x;
    base.Y = g.y;
    feCopy(base.Z, kOne);
    for (unsigned i = 0; i < lvp256k::kCombRows; ++i) {
        Jac p = base;
        for (unsigned j = 0; j < kCombEntries; ++j) {
            if (j > 0) jacAdd(p, p, base);
            jac[i * kCombEntries + j] = p;
        }
        for (unsigned j = 0; j < lvp256k::kCombWidth; ++j) jacDouble(base, base);
    }
    // pre[m] = Z_0·…·Z_m.
    pre[0] = jac[0].Z;
    for (unsigned m = 1; m < N; ++m) feMul(pre[m], pre[m - 1], jac[m].Z);
    Fe acc;
    feInvMont(acc, pre[N - 1]);
    for (unsigned m = N; m-- > 0;) {
        // t = 1/Z_m, then acc := 1/(Z_0·…·Z_(m−1)).
        Fe t = acc, u, x, y;
        if (m > 0) feMul(t, t, pre[m - 1]);
        feMul(acc, acc, jac[m].Z);
        feSqr(u, t);
        feMul(x, jac[m].X, u);
        feMul(u, u, t);
        feMul(y, jac[m].Y, u);
        for (unsigned k = 0; k < 4; ++k) {
            table[size_t(m) * 8 + k] = x.w[k];
            table[size_t(m) * 8 + 4 + k] = y.w[k];
        }
    }
}

const LvWord* combTable() {
    // Built once, on first use; the initialisation of a function-local static
    // is thread-safe, and the table is only read afterwards.
    // On a cache line, so that no masked 32-byte read of the scan straddles two.
    alignas(64) static LvWord table[kCombWords];
    static const bool built = (combBuild(table), true);
    (void)built;
    return table;
}

#if defined(LV_P256K_AVX2)
// The masked scan of one comb row in steps: the masks by a vector compare
// against a running entry number, each entry's two halves taken by a blend
// under its mask (no word moves from the general registers per entry). In
// asm, two entries a pass: the compiler's loop spends as many instructions
// again on the masks' bytes and on register copies. The steps may stand
// between the field operations of a sum, whose products leave the vector
// units and the loads from the second-level cache idle.
struct RowScan {
    __m256i want, one, idx, acc0, acc1;
    const LvWord* en;
    const LvWord* end;

    LV_P256K_INLINE RowScan(const LvWord* row, unsigned d)
        : want(_mm256_set1_epi64x((long long)(LvWord(d) | (eqMask(d, 0) & 1)))),
          one(_mm256_set1_epi64x(1)),
          idx(one),
          acc0(_mm256_setzero_si256()),
          acc1(acc0),
          en(row),
          end(row + size_t(kCombEntries) * 8) {}

    // The next count entries (count even, not past the row's end).
    LV_P256K_INLINE void step(unsigned count) {
        __m256i m;
        const LvWord* const stop = en + size_t(count) * 8;
        __asm__(
            "1:\n\t"
            "vpcmpeqq %[idx], %[want], %[m]\n\t"
            "vpaddq %[one], %[idx], %[idx]\n\t"
            "vpblendvb %[m], (%[en]), %[a0], %[a0]\n\t"
            "vpblendvb %[m], 32(%[en]), %[a1], %[a1]\n\t"
            "vpcmpeqq %[idx], %[want], %[m]\n\t"
            "vpaddq %[one], %[idx], %[idx]\n\t"
            "vpblendvb %[m], 64(%[en]), %[a0], %[a0]\n\t"
            "vpblendvb %[m], 96(%[en]), %[a1], %[a1]\n\t"
            "addq $128, %[en]\n\t"
            "cmpq %[stop], %[en]\n\t"
            "jne 1b\n\t"
            : [idx] "+&x"(idx), [a0] "+&x"(acc0), [a1] "+&x"(acc1), [m] "=&x"(m), [en] "+&r"(en)
            : [want] "x"(want), [one] "x"(one), [stop] "r"(stop),
              "m"(*reinterpret_cast<const LvWord(*)[size_t(kCombEntries) * 8]>(end - size_t(kCombEntries) * 8))
            : "cc");
    }

    // The entries left, then the entry kept.
    LV_P256K_INLINE void finish(Aff& q) {
        if (en != end) step(unsigned((end - en) / 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q.x.w), acc0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q.y.w), acc1);
    }
};
static_assert(kCombEntries % 2 == 0, "two entries a pass");
#endif

// q := entry d of the row (1 … 64; entry 1 for d = 0), every entry read and
// kept by its mask.
LV_P256K_INLINE void combSelect(Aff& q, const LvWord* row, unsigned d) {
#if defined(LV_P256K_AVX2)
    RowScan scan(row, d);
    scan.finish(q);
#else
    const LvWord want = LvWord(d) | (eqMask(d, 0) & 1);
#endif
#if defined(LV_P256K_AVX2)
#elif defined(__SSE2__)
    // 32-bit lanes all holding the entry number: equal lanes make a whole
    // 64-bit mask (SSE2 has no 64-bit compare).
    const __m128i wantV = _mm_set1_epi32(int(want)), step = _mm_set1_epi32(1);
    __m128i idx = step, acc0 = _mm_setzero_si128(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    for (unsigned j = 0; j < kCombEntries; ++j) {
        const __m128i m = _mm_cmpeq_epi32(idx, wantV);
        idx = _mm_add_epi32(idx, step);
        const __m128i* en = reinterpret_cast<const __m128i*>(row + size_t(j) * 8);
        acc0 = _mm_or_si128(acc0, _mm_and_si128(m, _mm_load_si128(en)));
        acc1 = _mm_or_si128(acc1, _mm_and_si128(m, _mm_load_si128(en + 1)));
        acc2 = _mm_or_si128(acc2, _mm_and_si128(m, _mm_load_si128(en + 2)));
        acc3 = _mm_or_si128(acc3, _mm_and_si128(m, _mm_load_si128(en + 3)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.x.w), acc0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.x.w + 2), acc1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.y.w), acc2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.y.w + 2), acc3);
#else
    LvWord acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned j = 0; j < kCombEntries; ++j) {
        const LvWord m = eqMask(j + 1, want);
        const LvWord* en = row + size_t(j) * 8;
        for (unsigned k = 0; k < 8; ++k) acc[k] |= en[k] & m;
    }
    for (unsigned k = 0; k < 4; ++k) {
        q.x.w[k] = acc[k];
        q.y.w[k] = acc[4 + k];
    }
#endif
}

// r := p + q as jacAddAffine, and qn := entry d of the next row as
// combSelect. With AVX2 the row's scan runs in steps between the sum's field
// operations (the same reads in the same order), so that the processor
// overlaps the two.
LV_P256K_OUTLINE void jacAddAffineScan(Jac& r, const Jac& p, const Aff& q, Aff& qn, const LvWord* row,
                                       unsigned d) {
#if defined(LV_P256K_AVX2)
    // Six entries after each of the first ten products, four after the last.
    static_assert(kCombEntries == 64, "the steps cover the row");
    RowScan scan(row, d);
    const LvWord pInf = feZeroMask(p.Z);
    Fe z2, z3, u2, s2, H, R, HH, HHH, V, W, t;
    feSqr(z2, p.Z);
    scan.step(6);
    feMul(u2, q.x, z2);
    scan.step(6);
    feMul(z3, z2, p.Z);
    scan.step(6);
    feMul(s2, q.y, z3);
    scan.step(6);
    feSub(H, u2, p.X);
    feSub(R, s2, p.Y);
    if (equalX(H)) {
        scan.finish(qn);
        jacAddAffine(r, p, q);
        return;
    }
    Jac s;
    feSqr(HH, H);
    scan.step(6);
    feMul(s.Z, p.Z, H);
    scan.step(6);
    feSqr(t, R);
    scan.step(6);
    feMul(HHH, H, HH);
    scan.step(6);
    feMul(V, p.X, HH);
    scan.step(6);
    feMul(W, p.Y, HHH);
    scan.step(6);
    feSub(t, t, HHH);
    feSub(t, t, V);
    feSub(s.X, t, V);
    feSub(t, V, s.X);
    feMul(t, R, t);
    feSub(s.Y, t, W);
    scan.finish(qn);
    Fe one;
    feCopy(one, kOne);
    feSelect(r.X, q.x, s.X, pInf);
    feSelect(r.Y, q.y, s.Y, pInf);
    feSelect(r.Z, one, s.Z, pInf);
#else
    combSelect(qn, row, d);
    jacAddAffine(r, p, q);
#endif
}

// Plain Jacobian coordinates out of a Montgomery-form point.
void storePoint(LvWord* R, unsigned stride, const Jac& p) {
    Fe x, y, z;
    feFromMont(x, p.X);
    feFromMont(y, p.Y);
    feFromMont(z, p.Z);
    // Infinity as (1, 1, 0), by mask.
    const LvWord inf = feZeroMask(z);
    const Fe one = {{1, 0, 0, 0}};
    feSelect(x, one, x, inf);
    feSelect(y, one, y, inf);
    for (unsigned k = 0; k < 4; ++k) {
        R[k] = x.w[k];
        R[stride + k] = y.w[k];
        R[2 * stride + k] = z.w[k];
    }
}

void kMul(LvWord* r, const LvWord* a, const LvWord* b) {
    Fe x, y;
    feCopy(x, a);
    feCopy(y, b);
    feMul(x, x, y);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

void kSqr(LvWord* r, const LvWord* a) {
    Fe x;
    feCopy(x, a);
    feSqr(x, x);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

void kToMont(LvWord* r, const LvWord* a) {
    Fe x;
    feCopy(x, a);
    feToMont(x, x);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

void kFromMont(LvWord* r, const LvWord* a) {
    Fe x;
    feCopy(x, a);
    feFromMont(x, x);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

void kInv(LvWord* r, const LvWord* a) {
    Fe x;
    feCopy(x, a);
    feToMont(x, x);
    feInvMont(x, x);
    feFromMont(x, x);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

void kAffine(LvWord* x, LvWord* y, const LvWord* P, unsigned stride) {
    Fe X, Y, Z, zi, zi2;
    feCopy(X, P);
    feCopy(Y, P + stride);
    feCopy(Z, P + 2 * stride);
    feToMont(Z, Z);
    feInvMont(zi, Z);
    // Plain X times Montgomery 1/Z² is plain X/Z² (one factor R in, one out).
    feSqr(zi2, zi);
    feMul(X, X, zi2);
    feMul(zi2, zi2, zi);
    feMul(Y, Y, zi2);
    for (unsigned k = 0; k < 4; ++k) {
        x[k] = X.w[k];
        y[k] = Y.w[k];
    }
}

void kInvOrder(LvWord* r, const LvWord* a) {
    Fe x;
    feCopy(x, a);
    nInv(x, x);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
    wipe(&x, 1);
}

void kComb(LvWord* R, unsigned stride, const LvWord* e, unsigned n, bool secret) {
    const LvWord* table = combTable();
    Jac acc;
    jacSetInfinity(acc);
    Aff q;
    Fe one;
    feCopy(one, kOne);
    for (unsigned i = 0; i < lvp256k::kCombRows; ++i) {
        LvWord neg;
        const unsigned d = boothDigit(e, n, i, neg);
        const LvWord* row = table + size_t(i) * kCombEntries * 8;
        if (!secret) {
            if (d == 0) continue;
            const LvWord* en = row + size_t(d - 1) * 8;
            feCopy(q.x, en);
            feCopy(q.y, en + 4);
            if (neg) feNeg(q.y, q.y);
            if (feIsZero(acc.Z)) {
                acc.X = q.x;
                acc.Y = q.y;
                acc.Z = one;
            } else {
                jacAddAffine(acc, acc, q);
            }
            continue;
        }
        // q holds row i's entry (read with the previous row's sum); the next
        // row's is read with this row's sum.
        if (i == 0) combSelect(q, row, d);
        Fe ny;
        feNeg(ny, q.y);
        feSelect(q.y, ny, q.y, reg(neg));
        const LvWord keep = reg(~eqMask(d, 0));
        const bool last = i + 1 == lvp256k::kCombRows;
        LvWord negn;
        const unsigned dn = last ? 0u : boothDigit(e, n, i + 1, negn);
        const LvWord* const nextRow = row + kCombEntries * 8;
        Aff qn;
        // The first row's entry is the sum so far (Z = 1), or infinity for a
        // zero digit; later rows add theirs (for d = 0 the sum with entry 1 is
        // formed and dropped).
        Jac s;
        if (i == 0) {
            s.X = q.x;
            s.Y = q.y;
            s.Z = one;
            combSelect(qn, nextRow, dn);
        } else if (!last) {
            jacAddAffineScan(s, acc, q, qn, nextRow, dn);
        } else {
            jacAddAffine(s, acc, q);
        }
        feSelect(acc.X, s.X, acc.X, keep);
        feSelect(acc.Y, s.Y, acc.Y, keep);
        feSelect(acc.Z, s.Z, acc.Z, keep);
        q = qn;
    }
    storePoint(R, stride, acc);
}

bool kWnaf(LvWord* R, unsigned stride, const LvWord* e, unsigned n, const LvWord* P) {
    constexpr unsigned W = 5, ODD = 1u << (W - 2);
    while (n > 0 && e[n - 1] == 0) --n;
    if (n > lvp256k::kWnafMaxWords) return false;
    Jac acc;
    jacSetInfinity(acc);
    Fe z;
    feCopy(z, P + 2 * stride);
    if (n == 0 || feIsZero(z)) {
        storePoint(R, stride, acc);
        return true;
    }
    // The digits, least significant first: v odd gives d = v mod 2^W taken in
    // (−2^(W−1), 2^(W−1)) and v −= d, then v halves.
    LvWord v[lvp256k::kWnafMaxWords + 1];
    for (unsigned i = 0; i < n; ++i) v[i] = e[i];
    v[n] = 0;
    const unsigned len = n + 1;
    signed char digits[64 * lvp256k::kWnafMaxWords + 2];
    unsigned count = 0;
    for (;;) {
        LvWord any = 0;
        for (unsigned i = 0; i < len; ++i) any |= v[i];
        if (!any) break;
        int d = 0;
        if (v[0] & 1) {
            d = int(v[0] & ((1u << W) - 1));
            if (d >= int(1u << (W - 1))) d -= int(1u << W);
            if (d > 0) {
                LvWord br = LvWord(d);
                for (unsigned i = 0; i < len && br; ++i) {
                    const LvWord x = v[i];
                    v[i] = x - br;
                    br = x < br ? 1 : 0;
                }
            } else {
                LvWord cy = LvWord(-d);
                for (unsigned i = 0; i < len && cy; ++i) {
                    v[i] += cy;
                    cy = v[i] < cy ? 1 : 0;
                }
            }
        }
        digits[count++] = static_cast<signed char>(d);
        for (unsigned i = 0; i + 1 < len; ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 63);
        v[len - 1] >>= 1;
    }
    // The odd multiples P, 3P, …, 15P.
    Jac table[ODD], p2;
    Fe t;
    feCopy(t, P);
    feToMont(table[0].X, t);
    feCopy(t, P + stride);
    feToMont(table[0].Y, t);
    feToMont(table[0].Z, z);
    jacDouble(p2, table[0]);
    for (unsigned j = 1; j < ODD; ++j) jacAdd(table[j], table[j - 1], p2);
    for (unsigned i = count; i-- > 0;) {
        jacDouble(acc, acc);
        const int d = digits[i];
        if (d > 0) {
            jacAdd(acc, acc, table[d >> 1]);
        } else if (d < 0) {
            Jac m = table[(-d) >> 1];
            feNeg(m.Y, m.Y);
            jacAdd(acc, acc, m);
        }
    }
    storePoint(R, stride, acc);
    return true;
}

// A Jacobian point with Z² and Z³ at hand: the entries of the secret
// multiple's table, whose every sum would form them again.
struct JacZ {
    Fe X, Y, Z, ZZ, ZZZ;
};

void jacZOf(JacZ& r, const Jac& p) {
    r.X = p.X;
    r.Y = p.Y;
    r.Z = p.Z;
    feSqr(r.ZZ, p.Z);
    feMul(r.ZZZ, r.ZZ, p.Z);
}

// r := p + q for a finite q. Infinity for p is taken by mask, as in
// jacAddAffine; equal x (met by a secret multiple only when its scalar is a
// multiple of the order, or by a chance of about 2^-250) takes jacAddEqualX.
// r may be p.
LV_P256K_OUTLINE void jacAddMasked(Jac& r, const Jac& p, const JacZ& q) {
    const LvWord pInf = feZeroMask(p.Z);
    Fe z1z1, u1, u2, s1, s2, zz, R;
    feSqr(z1z1, p.Z);
    feMul(u1, p.X, q.ZZ);
    feMul(u2, q.X, z1z1);
    feMul(s1, p.Y, q.ZZZ);
    feMul(s2, p.Z, z1z1);
    feMul(s2, q.Y, s2);
    feMul(zz, p.Z, q.Z);
    Jac s;
    if (!jacAddCore(s, u1, s1, u2, s2, zz, R)) {
        Jac qj;
        qj.X = q.X;
        qj.Y = q.Y;
        qj.Z = q.Z;
        jacAddEqualX(r, p, qj, R, pInf);
        return;
    }
    feSelect(r.X, q.X, s.X, pInf);
    feSelect(r.Y, q.Y, s.Y, pInf);
    feSelect(r.Z, q.Z, s.Z, pInf);
}

// True when e (n words) is below 2^259, the bound of the fixed window. The
// multiple publishes this on purpose: it refuses a longer scalar (its caller
// then takes the generic loop), which shows only that the scalar was longer.
// Out of line, so that the binary constant-time check can take its answer as
// that public fact.
LV_P256K_OUTLINE bool scalarFits(const LvWord* e, unsigned n) {
    LvWord over = n >= 5 ? e[4] >> 3 : 0;
    for (unsigned i = 5; i < n; ++i) over |= e[i];
    return eqMask(over, 0) != 0;
}

// The fixed window of the secret multiple: signed 5-bit digits over 260 bits.
constexpr unsigned kSecretWidth = 5, kSecretWindows = 52, kSecretEntries = 1u << (kSecretWidth - 1);

// The signed digit of window i (bits 5i − 1 … 5i + 4 of e): its magnitude
// (0 … 16) and all ones in neg when it is negative.
LV_P256K_INLINE unsigned boothDigit5(const LvWord* e, unsigned n, unsigned i, LvWord& neg) {
    constexpr unsigned W = kSecretWidth;
    const unsigned v = windowBits<W>(e, n, i);
    const unsigned top = v >> W;
    const unsigned m = ((v >> 1) & ((1u << (W - 1)) - 1)) + (v & 1);
    const unsigned tm = 0u - top;
    neg = LvWord(0) - LvWord(top);
    return (((1u << (W - 1)) - m) & tm) | (m & ~tm);
}

// q := entry want − 1 of the table of the secret multiple (want 1 … 16), every
// entry read and kept by its mask.
LV_P256K_INLINE void secretSelect(JacZ& q, const JacZ* table, LvWord want) {
    static_assert(sizeof(JacZ) == 20 * sizeof(LvWord), "JacZ is five values of four words");
#if defined(LV_P256K_AVX2)
    // As RowScan: each entry's five parts taken by blends under its mask.
    const __m256i wantV = _mm256_set1_epi64x((long long)want), one = _mm256_set1_epi64x(1);
    __m256i idx = one, m, a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0;
    const JacZ* en = table;
    const JacZ* const end = table + kSecretEntries;
    __asm__(
        "1:\n\t"
        "vpcmpeqq %[idx], %[want], %[m]\n\t"
        "vpaddq %[one], %[idx], %[idx]\n\t"
        "vpblendvb %[m], (%[en]), %[a0], %[a0]\n\t"
        "vpblendvb %[m], 32(%[en]), %[a1], %[a1]\n\t"
        "vpblendvb %[m], 64(%[en]), %[a2], %[a2]\n\t"
        "vpblendvb %[m], 96(%[en]), %[a3], %[a3]\n\t"
        "vpblendvb %[m], 128(%[en]), %[a4], %[a4]\n\t"
        "addq $160, %[en]\n\t"
        "cmpq %[end], %[en]\n\t"
        "jne 1b\n\t"
        : [idx] "+&x"(idx), [a0] "+&x"(a0), [a1] "+&x"(a1), [a2] "+&x"(a2), [a3] "+&x"(a3), [a4] "+&x"(a4),
          [m] "=&x"(m), [en] "+&r"(en)
        : [want] "x"(wantV), [one] "x"(one), [end] "r"(end),
          "m"(*reinterpret_cast<const JacZ(*)[kSecretEntries]>(table))
        : "cc");
    __m256i* out = reinterpret_cast<__m256i*>(&q);
    _mm256_storeu_si256(out, a0);
    _mm256_storeu_si256(out + 1, a1);
    _mm256_storeu_si256(out + 2, a2);
    _mm256_storeu_si256(out + 3, a3);
    _mm256_storeu_si256(out + 4, a4);
#elif defined(__SSE2__)
    __m128i acc[10];
    for (unsigned k = 0; k < 10; ++k) acc[k] = _mm_setzero_si128();
    const __m128i wantV = _mm_set1_epi32(int(want)), step = _mm_set1_epi32(1);
    __m128i idx = step;
    for (unsigned j = 0; j < kSecretEntries; ++j) {
        const __m128i m = _mm_cmpeq_epi32(idx, wantV);
        idx = _mm_add_epi32(idx, step);
        const __m128i* en = reinterpret_cast<const __m128i*>(&table[j]);
        for (unsigned k = 0; k < 10; ++k) acc[k] = _mm_or_si128(acc[k], _mm_and_si128(m, _mm_loadu_si128(en + k)));
    }
    __m128i* out = reinterpret_cast<__m128i*>(&q);
    for (unsigned k = 0; k < 10; ++k) _mm_storeu_si128(out + k, acc[k]);
#else
    q = table[0];
    for (unsigned j = 1; j < kSecretEntries; ++j) {
        const LvWord m = reg(eqMask(j + 1, want));
        feSelect(q.X, table[j].X, q.X, m);
        feSelect(q.Y, table[j].Y, q.Y, m);
        feSelect(q.Z, table[j].Z, q.Z, m);
        feSelect(q.ZZ, table[j].ZZ, q.ZZ, m);
        feSelect(q.ZZZ, table[j].ZZZ, q.ZZZ, m);
    }
#endif
}

// R := e·P for a secret e: the multiples P … 16P, then per window five
// doublings, the entry of the digit read by masks over the whole table, its Y
// negated by mask, and one addition (formed and dropped for a zero digit), the
// same steps for every e below 2^259. False, R untouched, for a longer e.
bool kMulSecret(LvWord* R, unsigned stride, const LvWord* e, unsigned n, const LvWord* P) {
    if (!scalarFits(e, n)) return false;
    Jac acc;
    jacSetInfinity(acc);
    Fe z;
    feCopy(z, P + 2 * stride);
    // P at infinity gives infinity, chosen by mask at the end (the steps run
    // on its coordinates all the same).
    const LvWord pInf = feZeroMask(z);
    // The entries with their Z² and Z³, which every sum with them takes.
    JacZ table[kSecretEntries];
    Jac pj;
    Fe t;
    feCopy(t, P);
    feToMont(pj.X, t);
    feCopy(t, P + stride);
    feToMont(pj.Y, t);
    feToMont(pj.Z, z);
    jacZOf(table[0], pj);
    jacDouble(pj, pj);
    jacZOf(table[1], pj);
    for (unsigned j = 2; j < kSecretEntries; ++j) {
        jacAddMasked(pj, pj, table[0]);
        jacZOf(table[j], pj);
    }
    JacZ q;
    Jac sum;
    for (unsigned i = kSecretWindows; i-- > 0;) {
        if (i + 1 < kSecretWindows)
            for (unsigned j = 0; j < kSecretWidth; ++j) jacDouble(acc, acc);
        LvWord neg;
        const unsigned d = boothDigit5(e, n, i, neg);
        secretSelect(q, table, LvWord(d) | (eqMask(d, 0) & 1));
        Fe ny;
        feNeg(ny, q.Y);
        feSelect(q.Y, ny, q.Y, reg(neg));
        // The top window's entry is the sum so far (the sum starts at
        // infinity); the others add theirs.
        if (i + 1 == kSecretWindows) {
            sum.X = q.X;
            sum.Y = q.Y;
            sum.Z = q.Z;
        } else {
            jacAddMasked(sum, acc, q);
        }
        const LvWord keep = reg(~eqMask(d, 0));
        feSelect(acc.X, sum.X, acc.X, keep);
        feSelect(acc.Y, sum.Y, acc.Y, keep);
        feSelect(acc.Z, sum.Z, acc.Z, keep);
    }
    Jac inf;
    jacSetInfinity(inf);
    jacSelect(acc, inf, acc, pInf);
    storePoint(R, stride, acc);
    wipe(&table[0].X, 5 * kSecretEntries);
    wipe(&pj.X, 3);
    wipe(&acc.X, 3);
    wipe(&sum.X, 3);
    wipe(&q.X, 5);
    return true;
}

void kAdd(LvWord* r, const LvWord* a, const LvWord* b) {
    Fe x, y;
    feCopy(x, a);
    feCopy(y, b);
    feAdd(x, x, y);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

void kSub(LvWord* r, const LvWord* a, const LvWord* b) {
    Fe x, y;
    feCopy(x, a);
    feCopy(y, b);
    feSub(x, x, y);
    for (unsigned k = 0; k < 4; ++k) r[k] = x.w[k];
}

constexpr lvp256k::Kernel kThisKernel = {kMul,  kSqr,  kToMont,    kFromMont, kInv, kAffine, kInvOrder,
                                         kComb, kWnaf, kMulSecret, kAdd,      kSub};

}  // namespace

#endif
