// Kernels for x86-64 processors with the MULX, ADCX and ADOX instructions (not
// public): two independent carry chains (ADCX on CF for the low halves of the
// products, ADOX on OF for the high halves). The row kernel r += a·w is inline
// here; the whole Montgomery reduction, multiplication and squaring loops live in
// mont_x86adx.cpp. The processor is asked once, at start-up (addmul_x86adx.cpp).
#ifndef LVALGEBRA_LVADDMUL_CPU_H
#define LVALGEBRA_LVADDMUL_CPU_H

#include "lvlong.h"

namespace lvcpu {

// True when the processor runs addMulAdx. Set once before main; a test may clear
// it to run the portable loops on the same machine.
extern bool hasMulxAdx;
// True when the processor runs the 52-bit limb kernels of mont_ifma.cpp (AVX-512
// IFMA and VL). Set once before main; a test may clear it as hasMulxAdx.
extern bool hasIfma;

#if defined(__x86_64__) && defined(__GNUC__)
#define LV_HAVE_ADX_KERNEL 1

// r[0..4·blocks) += a[0..4·blocks)·w + c; returns the carry word. blocks ≥ 1.
inline LvWord addMulAdx(LvWord* r, const LvWord* a, LvWordLen blocks, LvWord w, LvWord c) {
    unsigned long cnt = blocks;
    __asm__ volatile(
        "xor %%r9d, %%r9d\n\t"  // CF = OF = 0
        "1:\n\t"
        "mulx 0(%[a]), %%r9, %%r10\n\t"
        "mov 0(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %[h], %%r11\n\t"
        "mov %%r11, 0(%[r])\n\t"
        "mulx 8(%[a]), %%r9, %[h]\n\t"
        "mov 8(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[r])\n\t"
        "mulx 16(%[a]), %%r9, %%r10\n\t"
        "mov 16(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %[h], %%r11\n\t"
        "mov %%r11, 16(%[r])\n\t"
        "mulx 24(%[a]), %%r9, %[h]\n\t"
        "mov 24(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[r])\n\t"
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"  // LEA and JRCXZ leave both carry flags alone
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "mov $0, %%r9d\n\t"
        "adcx %%r9, %[h]\n\t"
        "adox %%r9, %[h]\n\t"
        : [a] "+r"(a), [r] "+r"(r), [h] "+r"(c), "+c"(cnt)
        : "d"(w)
        : "r9", "r10", "r11", "cc", "memory");
    return c;
}

// Whole-operation kernels (mont_x86adx.cpp), for n ≥ 4 words.
// Montgomery reduction of the 2n words of t: the result is t[n..2n) (t[0..n) is
// left as scratch); returns the carry out of t[2n − 1] (0 or 1).
LvWord montRedAdx(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n);
// Montgomery multiplication in a window t of 2n + 2 words that is zero on entry:
// the result is t[n..2n); returns the carry word t[2n].
LvWord montMulAdx(LvWord* t, const LvWord* x, const LvWord* y, const LvWord* m, LvWord mp,
                  LvWordLen n);
// r[0..2n) = a² (r must not overlap a).
void sqrAdx(LvWord* r, const LvWord* a, LvWordLen n);
// r = s − top·m for top 0 or 1, without a branch on top (r may be s).
void subTopAdx(LvWord* r, const LvWord* s, LvWord top, const LvWord* m, LvWordLen n);
// Four words, straight-line: r[0..8) = a·b; the Montgomery reduction of t[0..8)
// into t[4..8) (not yet below n), returning the carry out of t[7].
void mul4Adx(LvWord* r, const LvWord* a, const LvWord* b);
LvWord red4Adx(LvWord* t, const LvWord* n, LvWord np);
// P-256 (p256_adx.cpp): r[0..4) = a·b or a² mod p, fully reduced, r[4..8) = 0;
// r needs 8 words and may hold an operand.
void mulP256Adx(LvWord* r, const LvWord* a, const LvWord* b);
void sqrP256Adx(LvWord* r, const LvWord* a);

// AVX-512 IFMA (mont_ifma.cpp), for moduli of n = 16, 24 or 32 words with the top
// bit set (ifmaServes). The Montgomery radix is R = W^n·2^ifmaRadixShift(n).
bool ifmaServes(LvWordLen n);
unsigned ifmaRadixShift(LvWordLen n);
// r = base^e mod m, below m or equal to it (the power ≡ 0), for base = b·R mod m
// and one = R mod m, both below m, with windows of w bits; e as in
// longMontExpFixed.
void montExpFixedIfma(LvWord* r, const LvWord* base, const LvWord* one, const LvWord* e,
                      LvWordLen eWords, unsigned bits, unsigned w, const LvWord* m, LvWord mp,
                      LvWordLen n);
// Two such powers at once, for two moduli of n words (ifmaServesPair: the halves
// of RSA-2048) with non-zero top words, each on its own base, 1 and exponent (the
// bases and 1 below their moduli), with windows of w bits over `bits` bits for
// both.
bool ifmaServesPair(LvWordLen n);
void montExpFixedIfmaPair(LvWord* rA, LvWord* rB, const LvWord* baseA, const LvWord* baseB,
                          const LvWord* oneA, const LvWord* oneB, const LvWord* eA,
                          LvWordLen eAWords, const LvWord* eB, LvWordLen eBWords, unsigned bits,
                          unsigned w, const LvWord* mA, LvWord mpA, const LvWord* mB, LvWord mpB,
                          LvWordLen n);
// r[0..n] = a·b·R^(−1) mod m, below 2m (not reduced), for a[0..n], b[0..n] below 2m.
void montMulIfma(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp,
                 LvWordLen n);

#endif

}  // namespace lvcpu

#endif
