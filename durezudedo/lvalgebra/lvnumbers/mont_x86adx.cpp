// Montgomery reduction, multiplication and classical squaring for x86-64
// processors with MULX, ADCX and ADOX, each as one loop in assembly (rounds of
// four or eight words, a tail of single words). Called only when
// lvcpu::hasMulxAdx is set, for n >= 4 words.
#include "lvaddmul_cpu.h"

#ifdef LV_HAVE_ADX_KERNEL

namespace lvcpu {

// Row i adds u_i·m at t[i] (u_i makes t[i] zero); its carry word goes to t[i + n]
// and the carry out of that word is held back for the next row. The next row's
// u is taken from word i + 1 while it is still in a register. A row runs its
// first four words, then eight words per round, a four-word round when four or
// more words remain, then single words. (Rounds that address through an index
// register ran slower than advancing two pointers.)
__attribute__((target("bmi2,adx"))) LvWord montRedAdx(LvWord* t, const LvWord* m, LvWord mp,
                                                      LvWordLen n) {
    const unsigned long rest = n - 4;
    struct {
        LvWord mp;              // 0
        unsigned long rows;     // 8
        unsigned long rounds;   // 16: eight-word rounds per row
        unsigned long four;     // 24: one four-word round (0 or 1)
        unsigned long singles;  // 32
    } c = {mp, n, rest / 8, (rest % 8) / 4, rest % 4};
    LvWord un, extra = 0;
    const LvWord* mc;
    LvWord* tc;
    __asm__ volatile(
        "mov 0(%[t]), %%rdx\n\t"
        "imul 0(%[c]), %%rdx\n\t"
        "1:\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mulx 0(%[m]), %%r9, %%r10\n\t"
        "mov 0(%[t]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "mulx 8(%[m]), %%r9, %%r8\n\t"
        "mov 8(%[t]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[t])\n\t"
        "mov %%r11, %[un]\n\t"
        "mulx 16(%[m]), %%r9, %%r10\n\t"
        "mov 16(%[t]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 16(%[t])\n\t"
        "mulx 24(%[m]), %%r9, %%r8\n\t"
        "mov 24(%[t]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[t])\n\t"
        "lea 32(%[m]), %[mc]\n\t"
        "lea 32(%[t]), %[tc]\n\t"
        "mov 16(%[c]), %%rcx\n\t"
        "jmp 21f\n\t"
        "20:\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mulx 8(%[mc]), %%r9, %%r8\n\t"
        "mov 8(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[tc])\n\t"
        "mulx 16(%[mc]), %%r9, %%r10\n\t"
        "mov 16(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 16(%[tc])\n\t"
        "mulx 24(%[mc]), %%r9, %%r8\n\t"
        "mov 24(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[tc])\n\t"
        "mulx 32(%[mc]), %%r9, %%r10\n\t"
        "mov 32(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 32(%[tc])\n\t"
        "mulx 40(%[mc]), %%r9, %%r8\n\t"
        "mov 40(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 40(%[tc])\n\t"
        "mulx 48(%[mc]), %%r9, %%r10\n\t"
        "mov 48(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 48(%[tc])\n\t"
        "mulx 56(%[mc]), %%r9, %%r8\n\t"
        "mov 56(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 56(%[tc])\n\t"
        "lea 64(%[mc]), %[mc]\n\t"
        "lea 64(%[tc]), %[tc]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "21:\n\t"
        "jrcxz 22f\n\t"
        "jmp 20b\n\t"
        "22:\n\t"
        "mov 24(%[c]), %%rcx\n\t"
        "jrcxz 23f\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mulx 8(%[mc]), %%r9, %%r8\n\t"
        "mov 8(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[tc])\n\t"
        "mulx 16(%[mc]), %%r9, %%r10\n\t"
        "mov 16(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 16(%[tc])\n\t"
        "mulx 24(%[mc]), %%r9, %%r8\n\t"
        "mov 24(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[tc])\n\t"
        "lea 32(%[mc]), %[mc]\n\t"
        "lea 32(%[tc]), %[tc]\n\t"
        "23:\n\t"
        "mov 32(%[c]), %%rcx\n\t"
        "24:\n\t"
        "jrcxz 25f\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mov %%r10, %%r8\n\t"
        "lea 8(%[mc]), %[mc]\n\t"
        "lea 8(%[tc]), %[tc]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jmp 24b\n\t"
        "25:\n\t"
        "mov $0, %%r9d\n\t"
        "adcx %%r9, %%r8\n\t"
        "adox %%r9, %%r8\n\t"
        "add %[extra], %%r8\n\t"
        "adc $0, %%r9\n\t"
        "add %%r8, 0(%[tc])\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r9, %[extra]\n\t"
        "mov %[un], %%rdx\n\t"
        "imul 0(%[c]), %%rdx\n\t"
        "lea 8(%[t]), %[t]\n\t"
        "decq 8(%[c])\n\t"
        "jnz 1b\n\t"
        : [t] "+r"(t), [un] "=&r"(un), [mc] "=&r"(mc), [tc] "=&r"(tc), [extra] "+r"(extra)
        : [m] "r"(m), [c] "r"(&c)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
    return extra;
}

// Montgomery multiplication in the window t (2n + 2 words, zero on entry): step i
// adds x_i·y + u_i·m at t[i], both rows over four words of t held in registers,
// each row with its own carry word. The result is t[n..2n); returns t[2n].
__attribute__((target("bmi2,adx"))) LvWord montMulAdx(LvWord* t, const LvWord* x,
                                                      const LvWord* y, const LvWord* m,
                                                      LvWord mp, LvWordLen n) {
    // The scalars live in memory behind one register, so that the loop has the
    // fourteen registers it needs also in builds that keep a frame pointer.
    struct {
        const LvWord* xc;   // 0: next word of x
        LvWord* tb;         // 8: t + i
        unsigned long steps;  // 16
        LvWord xi, u;       // 24, 32
        const LvWord *y, *m;  // 40, 48
        LvWord mp;          // 56
        unsigned long nq, nr;  // 64, 72
    } c = {x, t, n, 0, 0, y, m, mp, n / 4ul, n % 4ul};
    LvWord *tc, *yc, *mc;
    __asm__ volatile(
        "1:\n\t"
        "mov 0(%[c]), %%r12\n\t"
        "mov 0(%%r12), %%rdx\n\t"
        "lea 8(%%r12), %%r12\n\t"
        "mov %%r12, 0(%[c])\n\t"
        "mov %%rdx, 24(%[c])\n\t"
        "mov 40(%[c]), %[yc]\n\t"
        "mov 48(%[c]), %[mc]\n\t"
        "mov 8(%[c]), %[tc]\n\t"
        "mov 0(%[yc]), %%r12\n\t"
        "imul %%rdx, %%r12\n\t"
        "add 0(%[tc]), %%r12\n\t"
        "imul 56(%[c]), %%r12\n\t"
        "mov %%r12, 32(%[c])\n\t"
        "xor %%r14d, %%r14d\n\t"
        "xor %%r15d, %%r15d\n\t"
        "mov 64(%[c]), %%rcx\n\t"
        "test %%rcx, %%rcx\n\t"
        "jz 3f\n\t"
        "2:\n\t"
        "mov 0(%[tc]), %%r8\n\t"
        "mov 8(%[tc]), %%r9\n\t"
        "mov 16(%[tc]), %%r10\n\t"
        "mov 24(%[tc]), %%r11\n\t"
        "mov 24(%[c]), %%rdx\n\t"
        "xor %%r12d, %%r12d\n\t"
        "mulx 0(%[yc]), %%r12, %%r13\n\t"
        "adcx %%r12, %%r8\n\t"
        "adox %%r14, %%r8\n\t"
        "mulx 8(%[yc]), %%r12, %%r14\n\t"
        "adcx %%r12, %%r9\n\t"
        "adox %%r13, %%r9\n\t"
        "mulx 16(%[yc]), %%r12, %%r13\n\t"
        "adcx %%r12, %%r10\n\t"
        "adox %%r14, %%r10\n\t"
        "mulx 24(%[yc]), %%r12, %%r14\n\t"
        "adcx %%r12, %%r11\n\t"
        "adox %%r13, %%r11\n\t"
        "mov $0, %%r12d\n\t"
        "adcx %%r12, %%r14\n\t"
        "adox %%r12, %%r14\n\t"
        "mov 32(%[c]), %%rdx\n\t"
        "xor %%r12d, %%r12d\n\t"
        "mulx 0(%[mc]), %%r12, %%r13\n\t"
        "adcx %%r12, %%r8\n\t"
        "adox %%r15, %%r8\n\t"
        "mulx 8(%[mc]), %%r12, %%r15\n\t"
        "adcx %%r12, %%r9\n\t"
        "adox %%r13, %%r9\n\t"
        "mulx 16(%[mc]), %%r12, %%r13\n\t"
        "adcx %%r12, %%r10\n\t"
        "adox %%r15, %%r10\n\t"
        "mulx 24(%[mc]), %%r12, %%r15\n\t"
        "adcx %%r12, %%r11\n\t"
        "adox %%r13, %%r11\n\t"
        "mov $0, %%r12d\n\t"
        "adcx %%r12, %%r15\n\t"
        "adox %%r12, %%r15\n\t"
        "mov %%r8, 0(%[tc])\n\t"
        "mov %%r9, 8(%[tc])\n\t"
        "mov %%r10, 16(%[tc])\n\t"
        "mov %%r11, 24(%[tc])\n\t"
        "lea 32(%[tc]), %[tc]\n\t"
        "lea 32(%[yc]), %[yc]\n\t"
        "lea 32(%[mc]), %[mc]\n\t"
        "dec %%rcx\n\t"
        "jnz 2b\n\t"
        "3:\n\t"
        "mov 72(%[c]), %%rcx\n\t"
        "4:\n\t"
        "jrcxz 5f\n\t"
        "mov 0(%[tc]), %%r8\n\t"
        "mov 24(%[c]), %%rdx\n\t"
        "mulx 0(%[yc]), %%r12, %%r13\n\t"
        "add %%r12, %%r8\n\t"
        "adc $0, %%r13\n\t"
        "add %%r14, %%r8\n\t"
        "adc $0, %%r13\n\t"
        "mov %%r13, %%r14\n\t"
        "mov 32(%[c]), %%rdx\n\t"
        "mulx 0(%[mc]), %%r12, %%r13\n\t"
        "add %%r12, %%r8\n\t"
        "adc $0, %%r13\n\t"
        "add %%r15, %%r8\n\t"
        "adc $0, %%r13\n\t"
        "mov %%r13, %%r15\n\t"
        "mov %%r8, 0(%[tc])\n\t"
        "lea 8(%[tc]), %[tc]\n\t"
        "lea 8(%[yc]), %[yc]\n\t"
        "lea 8(%[mc]), %[mc]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jmp 4b\n\t"
        "5:\n\t"
        "xor %%r12d, %%r12d\n\t"
        "add %%r14, 0(%[tc])\n\t"
        "adc $0, %%r12\n\t"
        "add %%r15, 0(%[tc])\n\t"
        "adc $0, %%r12\n\t"
        "mov %%r12, 8(%[tc])\n\t"
        "addq $8, 8(%[c])\n\t"
        "decq 16(%[c])\n\t"
        "jnz 1b\n\t"
        : [tc] "=&r"(tc), [yc] "=&r"(yc), [mc] "=&r"(mc)
        : [c] "r"(&c)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
    return t[2 * n];
}

// r[0..2n) = a²: the cross products a_i·a_j (i < j) row by row, then one pass that
// doubles them (ADCX chain) and adds the squares a_i² (ADOX chain).
__attribute__((target("bmi2,adx"))) void sqrAdx(LvWord* r, const LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i) r[i] = 0;
    r[2 * n - 1] = 0;
    struct {
        unsigned long len;      // 0: words of the current row
        unsigned long rows;     // 8
        unsigned long rounds;   // 16: eight-word rounds of the row
        unsigned long four;     // 24: one four-word round (0 or 1)
        unsigned long singles;  // 32
    } c = {n - 1ul, n - 1ul, 0, 0, 0};
    const LvWord* ac = a;
    LvWord* rb = r + 1;
    const LvWord* mc;
    LvWord* tc;
    __asm__ volatile(
        "1:\n\t"
        "mov 0(%[ac]), %%rdx\n\t"
        "lea 8(%[ac]), %[ac]\n\t"
        "mov %[ac], %[mc]\n\t"
        "mov %[rb], %[tc]\n\t"
        "mov 0(%[c]), %%r9\n\t"
        "mov %%r9, %%r10\n\t"
        "shr $3, %%r10\n\t"
        "mov %%r10, 16(%[c])\n\t"
        "mov %%r9, %%r10\n\t"
        "shr $2, %%r10\n\t"
        "and $1, %%r10\n\t"
        "mov %%r10, 24(%[c])\n\t"
        "and $3, %%r9\n\t"
        "mov %%r9, 32(%[c])\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mov 16(%[c]), %%rcx\n\t"
        "jmp 21f\n\t"
        "20:\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mulx 8(%[mc]), %%r9, %%r8\n\t"
        "mov 8(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[tc])\n\t"
        "mulx 16(%[mc]), %%r9, %%r10\n\t"
        "mov 16(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 16(%[tc])\n\t"
        "mulx 24(%[mc]), %%r9, %%r8\n\t"
        "mov 24(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[tc])\n\t"
        "mulx 32(%[mc]), %%r9, %%r10\n\t"
        "mov 32(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 32(%[tc])\n\t"
        "mulx 40(%[mc]), %%r9, %%r8\n\t"
        "mov 40(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 40(%[tc])\n\t"
        "mulx 48(%[mc]), %%r9, %%r10\n\t"
        "mov 48(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 48(%[tc])\n\t"
        "mulx 56(%[mc]), %%r9, %%r8\n\t"
        "mov 56(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 56(%[tc])\n\t"
        "lea 64(%[mc]), %[mc]\n\t"
        "lea 64(%[tc]), %[tc]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "21:\n\t"
        "jrcxz 22f\n\t"
        "jmp 20b\n\t"
        "22:\n\t"
        "mov 24(%[c]), %%rcx\n\t"
        "jrcxz 23f\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mulx 8(%[mc]), %%r9, %%r8\n\t"
        "mov 8(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[tc])\n\t"
        "mulx 16(%[mc]), %%r9, %%r10\n\t"
        "mov 16(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 16(%[tc])\n\t"
        "mulx 24(%[mc]), %%r9, %%r8\n\t"
        "mov 24(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[tc])\n\t"
        "lea 32(%[mc]), %[mc]\n\t"
        "lea 32(%[tc]), %[tc]\n\t"
        "23:\n\t"
        "mov 32(%[c]), %%rcx\n\t"
        "24:\n\t"
        "jrcxz 25f\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mov %%r10, %%r8\n\t"
        "lea 8(%[mc]), %[mc]\n\t"
        "lea 8(%[tc]), %[tc]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jmp 24b\n\t"
        "25:\n\t"
        "mov $0, %%r9d\n\t"
        "adcx %%r9, %%r8\n\t"
        "adox %%r9, %%r8\n\t"
        "mov %%r8, 0(%[tc])\n\t"
        "lea 16(%[rb]), %[rb]\n\t"
        "decq 0(%[c])\n\t"
        "decq 8(%[c])\n\t"
        "jnz 1b\n\t"
        : [ac] "+r"(ac), [rb] "+r"(rb), [mc] "=&r"(mc), [tc] "=&r"(tc)
        : [c] "r"(&c)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
    // Doubling and the diagonal: 2·cross + Σ a_i²·W^(2i), one carry chain each.
    unsigned long cnt = n;
    ac = a;
    LvWord* rc = r;
    __asm__ volatile(
        "xor %%r8d, %%r8d\n\t"
        "1:\n\t"
        "mov 0(%[ac]), %%rdx\n\t"
        "mulx %%rdx, %%r9, %%r10\n\t"
        "mov 0(%[rc]), %%r8\n\t"
        "mov 8(%[rc]), %%r11\n\t"
        "adcx %%r8, %%r8\n\t"
        "adox %%r9, %%r8\n\t"
        "adcx %%r11, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r8, 0(%[rc])\n\t"
        "mov %%r11, 8(%[rc])\n\t"
        "lea 8(%[ac]), %[ac]\n\t"
        "lea 16(%[rc]), %[rc]\n\t"
        "lea -1(%[cnt]), %[cnt]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        : [ac] "+r"(ac), [rc] "+r"(rc), [cnt] "+c"(cnt)
        :
        : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

}  // namespace lvcpu

#endif
