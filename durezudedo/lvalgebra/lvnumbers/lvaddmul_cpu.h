// The row kernel r += a·w for x86-64 processors with the MULX, ADCX and ADOX
// instructions (not public): two independent carry chains (ADCX on CF for the
// low halves of the products, ADOX on OF for the high halves), four words per
// round. The processor is asked once, at start-up (addmul_x86adx.cpp).
#ifndef LVALGEBRA_LVADDMUL_CPU_H
#define LVALGEBRA_LVADDMUL_CPU_H

#include "lvlong.h"

namespace lvcpu {

// True when the processor runs addMulAdx. Set once before main; a test may clear
// it to run the portable loops on the same machine.
extern bool hasMulxAdx;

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

// One step of Montgomery multiplication in one pass over the window T (4·blocks
// words): T += xi·y + u·m, each row with its own carry word, four words of T held
// in registers per round. Returns the two row carries into *ca and *cb (they
// belong at T[4·blocks]).
inline void montStepAdx(LvWord* T, const LvWord* y, const LvWord* m, LvWordLen blocks, LvWord xi,
                        LvWord u, LvWord* ca, LvWord* cb) {
    LvWord hA = 0, hB = 0;
    const LvWord* end = T + 4 * (unsigned long)blocks;
    __asm__ volatile(
        "1:\n\t"
        "mov 0(%[t]), %%r8\n\t"
        "mov 8(%[t]), %%r9\n\t"
        "mov 16(%[t]), %%r10\n\t"
        "mov 24(%[t]), %%r11\n\t"
        // row x_i·y
        "mov %[xi], %%rdx\n\t"
        "xor %%r12d, %%r12d\n\t"
        "mulx 0(%[y]), %%r13, %%r14\n\t"
        "adcx %%r13, %%r8\n\t"
        "adox %[ha], %%r8\n\t"
        "mulx 8(%[y]), %%r13, %[ha]\n\t"
        "adcx %%r13, %%r9\n\t"
        "adox %%r14, %%r9\n\t"
        "mulx 16(%[y]), %%r13, %%r14\n\t"
        "adcx %%r13, %%r10\n\t"
        "adox %[ha], %%r10\n\t"
        "mulx 24(%[y]), %%r13, %[ha]\n\t"
        "adcx %%r13, %%r11\n\t"
        "adox %%r14, %%r11\n\t"
        "adcx %%r12, %[ha]\n\t"
        "adox %%r12, %[ha]\n\t"
        // row u·m
        "mov %[u], %%rdx\n\t"
        "xor %%r12d, %%r12d\n\t"
        "mulx 0(%[m]), %%r13, %%r14\n\t"
        "adcx %%r13, %%r8\n\t"
        "adox %[hb], %%r8\n\t"
        "mulx 8(%[m]), %%r13, %[hb]\n\t"
        "adcx %%r13, %%r9\n\t"
        "adox %%r14, %%r9\n\t"
        "mulx 16(%[m]), %%r13, %%r14\n\t"
        "adcx %%r13, %%r10\n\t"
        "adox %[hb], %%r10\n\t"
        "mulx 24(%[m]), %%r13, %[hb]\n\t"
        "adcx %%r13, %%r11\n\t"
        "adox %%r14, %%r11\n\t"
        "adcx %%r12, %[hb]\n\t"
        "adox %%r12, %[hb]\n\t"
        "mov %%r8, 0(%[t])\n\t"
        "mov %%r9, 8(%[t])\n\t"
        "mov %%r10, 16(%[t])\n\t"
        "mov %%r11, 24(%[t])\n\t"
        "lea 32(%[t]), %[t]\n\t"
        "lea 32(%[y]), %[y]\n\t"
        "lea 32(%[m]), %[m]\n\t"
        "cmp %[end], %[t]\n\t"
        "jne 1b\n\t"
        : [t] "+r"(T), [y] "+r"(y), [m] "+r"(m), [ha] "+r"(hA), [hb] "+r"(hB)
        : [xi] "m"(xi), [u] "m"(u), [end] "m"(end)
        : "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory");
    *ca = hA;
    *cb = hB;
}
#endif

}  // namespace lvcpu

#endif
