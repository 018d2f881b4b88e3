// Montgomery reduction, multiplication and classical squaring for x86-64
// processors with MULX, ADCX and ADOX, each as one loop in assembly (rounds of
// four or eight words, a tail of single words), with fully unrolled rows for the
// lengths of the common RSA and 2048-bit sizes, and the masked subtraction of
// the fixed-window exponentiation. For 32-word moduli the reduction and the
// square's cross products run in blocks of eight rows whose running words stay in
// registers (fewer loads and stores per product than the rows in memory). Called
// only when lvcpu::hasMulxAdx is set, for n >= 4 words.
#include "lvaddmul_cpu.h"

#ifdef LV_HAVE_ADX_KERNEL

namespace lvcpu {

// One word of a row: t[off] += lo(rdx·m[off]) + the previous high word (hin);
// hout receives the new high word. Words alternate between r8 and r10 as carry.
#define LV_RED_WORD(off, hin, hout)                 \
    "mulx " #off "(%[m]), %%r9, " hout "\n\t"       \
    "mov " #off "(%[t]), %%r11\n\t"                 \
    "adcx %%r9, %%r11\n\t"                          \
    "adox " hin ", %%r11\n\t"                       \
    "mov %%r11, " #off "(%[t])\n\t"
#define LV_RED_PAIR(even, odd) \
    LV_RED_WORD(even, "%%r8", "%%r10") LV_RED_WORD(odd, "%%r10", "%%r8")

// The rows of the reduction fully unrolled for rows of 16, 24, 32 and 48 words (the
// 1024- and 1536-bit halves of RSA-2048 and RSA-3072, and 2048- and 3072-bit moduli
// of the public operations): the same steps as montRedAdx without any loop inside
// a row.
#define LV_RED_UNROLLED(NAME, WORDS_2_TO_END, TOP)                                      \
    __attribute__((target("bmi2,adx"))) LvWord NAME(LvWord* t, const LvWord* m, LvWord mp, \
                                                    LvWordLen n) {                       \
        unsigned long rows = n;                                                          \
        LvWord un, extra = 0;                                                            \
        __asm__ volatile(                                                                \
            "mov 0(%[t]), %%rdx\n\t"                                                     \
            "imul %[mp], %%rdx\n\t"                                                      \
            "1:\n\t"                                                                     \
            "xor %%r8d, %%r8d\n\t"                                                       \
            "mulx 0(%[m]), %%r9, %%r10\n\t"                                              \
            "mov 0(%[t]), %%r11\n\t"                                                     \
            "adcx %%r9, %%r11\n\t"                                                       \
            "mulx 8(%[m]), %%r9, %%r8\n\t"                                               \
            "mov 8(%[t]), %%r11\n\t"                                                     \
            "adcx %%r9, %%r11\n\t"                                                       \
            "adox %%r10, %%r11\n\t"                                                      \
            "mov %%r11, 8(%[t])\n\t"                                                     \
            "mov %%r11, %[un]\n\t"                                                       \
            WORDS_2_TO_END                                                               \
            "mov $0, %%r9d\n\t"                                                          \
            "adcx %%r9, %%r8\n\t"                                                        \
            "adox %%r9, %%r8\n\t"                                                        \
            "add %[extra], %%r8\n\t"                                                     \
            "adc $0, %%r9\n\t"                                                           \
            "add %%r8, " TOP "(%[t])\n\t"                                                \
            "adc $0, %%r9\n\t"                                                           \
            "mov %%r9, %[extra]\n\t"                                                     \
            "mov %[un], %%rdx\n\t"                                                       \
            "imul %[mp], %%rdx\n\t"                                                      \
            "lea 8(%[t]), %[t]\n\t"                                                      \
            "decq %[rows]\n\t"                                                           \
            "jnz 1b\n\t"                                                                 \
            : [t] "+r"(t), [un] "=&r"(un), [extra] "+r"(extra), [rows] "+m"(rows)        \
            : [m] "r"(m), [mp] "m"(mp)                                                   \
            : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");                         \
        return extra;                                                                    \
    }

namespace {

#define LV_RED_16                                                                \
    LV_RED_PAIR(16, 24) LV_RED_PAIR(32, 40) LV_RED_PAIR(48, 56) LV_RED_PAIR(64, 72) \
    LV_RED_PAIR(80, 88) LV_RED_PAIR(96, 104) LV_RED_PAIR(112, 120)
#define LV_RED_24 \
    LV_RED_16 LV_RED_PAIR(128, 136) LV_RED_PAIR(144, 152) LV_RED_PAIR(160, 168) \
    LV_RED_PAIR(176, 184)
#define LV_RED_32                                                                      \
    LV_RED_16 LV_RED_PAIR(128, 136) LV_RED_PAIR(144, 152) LV_RED_PAIR(160, 168)         \
    LV_RED_PAIR(176, 184) LV_RED_PAIR(192, 200) LV_RED_PAIR(208, 216)                   \
    LV_RED_PAIR(224, 232) LV_RED_PAIR(240, 248)
#define LV_RED_48                                                                      \
    LV_RED_32 LV_RED_PAIR(256, 264) LV_RED_PAIR(272, 280) LV_RED_PAIR(288, 296)         \
    LV_RED_PAIR(304, 312) LV_RED_PAIR(320, 328) LV_RED_PAIR(336, 344)                   \
    LV_RED_PAIR(352, 360) LV_RED_PAIR(368, 376)

// Rows of 16, 24, 32 and 48 words; the carry out of the last row's top word is returned
// (the caller adds it where the row length requires).
LV_RED_UNROLLED(redRows16, LV_RED_16, "128")
LV_RED_UNROLLED(redRows24, LV_RED_24, "192")
LV_RED_UNROLLED(redRows32, LV_RED_32, "256")
LV_RED_UNROLLED(redRows48, LV_RED_48, "384")

// The reduction of 32-word moduli in blocks of eight rows with the running words
// in registers: a block first makes its eight factors u_k from the low word of an
// eight-word window over t (u_k is kept in t[k], which the result does not use),
// then runs the eight rows over each further eight words of m, adding the words of
// t once per eight rows and writing one finished word per row. Two carry chains
// (ADCX, ADOX) run through every row; the carry out of a block's top words goes
// into the next block's. Returns the carry out of t[63]. The rows take every
// general register but the two pointers, so the four counters and carries live in
// the frame (kept off the sanitizer's separate stack, which would need a register
// to address).
__attribute__((target("bmi2,adx"), no_sanitize("address"))) LvWord redWindow32(LvWord* t,
                                                                             const LvWord* m,
                                                                             LvWord mp) {
    unsigned long blocks = 4;
    LvWord cy = 0, top = 0;
    __asm__ volatile(
        // Rows 0..7 of the block on m[0..8): u_k from the window's low word,
        // kept in t[k] (the low half is scratch).
        "1:\n\t"
        "mov 0(%[t]), %%rax\n\t"
        "mov 8(%[t]), %%rbx\n\t"
        "mov 16(%[t]), %%rcx\n\t"
        "mov 24(%[t]), %%rsi\n\t"
        "mov 32(%[t]), %%rdi\n\t"
        "mov 40(%[t]), %%r8\n\t"
        "mov 48(%[t]), %%r9\n\t"
        "mov 56(%[t]), %%r10\n\t"
        "mov %%rax, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 0(%[t])\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rbx, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 8(%[t])\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rcx, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 16(%[t])\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rsi, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 24(%[t])\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rdi, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 32(%[t])\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%r8, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 40(%[t])\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r9, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 48(%[t])\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r10, %%rdx\n\t"
        "imul %[mp], %%rdx\n\t"
        "mov %%rdx, 56(%[t])\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 0(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 8(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 16(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 24(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 32(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 40(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 48(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 56(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        // The words t[8..16) of the block and the rows on m[8..16).
        "add 64(%[t]), %%r11\n\t"
        "adc 72(%[t]), %%rax\n\t"
        "adc 80(%[t]), %%rbx\n\t"
        "adc 88(%[t]), %%rcx\n\t"
        "adc 96(%[t]), %%rsi\n\t"
        "adc 104(%[t]), %%rdi\n\t"
        "adc 112(%[t]), %%r8\n\t"
        "adc 120(%[t]), %%r9\n\t"
        "sbb %%r12, %%r12\n\t"
        "mov %%r12, %[cy]\n\t"
        "mov 0(%[t]), %%rdx\n\t"
        "xor %%r10, %%r10\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "adc $0, %%r10\n\t"
        "mov %%r11, 64(%[t])\n\t"
        "mov 8(%[t]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 72(%[t])\n\t"
        "mov 16(%[t]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 80(%[t])\n\t"
        "mov 24(%[t]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 88(%[t])\n\t"
        "mov 32(%[t]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 96(%[t])\n\t"
        "mov 40(%[t]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 104(%[t])\n\t"
        "mov 48(%[t]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 112(%[t])\n\t"
        "mov 56(%[t]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 64(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 72(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 80(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 88(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 96(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 104(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 112(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 120(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 120(%[t])\n\t"
        // The words t[16..24) of the block and the rows on m[16..24).
        "mov %[cy], %%r12\n\t"
        "neg %%r12\n\t"
        "adc 128(%[t]), %%r10\n\t"
        "adc 136(%[t]), %%r11\n\t"
        "adc 144(%[t]), %%rax\n\t"
        "adc 152(%[t]), %%rbx\n\t"
        "adc 160(%[t]), %%rcx\n\t"
        "adc 168(%[t]), %%rsi\n\t"
        "adc 176(%[t]), %%rdi\n\t"
        "adc 184(%[t]), %%r8\n\t"
        "sbb %%r12, %%r12\n\t"
        "mov %%r12, %[cy]\n\t"
        "mov 0(%[t]), %%rdx\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r10, 128(%[t])\n\t"
        "mov 8(%[t]), %%rdx\n\t"
        "xor %%r10, %%r10\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "adc $0, %%r10\n\t"
        "mov %%r11, 136(%[t])\n\t"
        "mov 16(%[t]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 144(%[t])\n\t"
        "mov 24(%[t]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 152(%[t])\n\t"
        "mov 32(%[t]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 160(%[t])\n\t"
        "mov 40(%[t]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 168(%[t])\n\t"
        "mov 48(%[t]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 176(%[t])\n\t"
        "mov 56(%[t]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 128(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 136(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 144(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 152(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 160(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 168(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 176(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 184(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 184(%[t])\n\t"
        // The words t[24..32) of the block and the rows on m[24..32).
        "mov %[cy], %%r12\n\t"
        "neg %%r12\n\t"
        "adc 192(%[t]), %%r9\n\t"
        "adc 200(%[t]), %%r10\n\t"
        "adc 208(%[t]), %%r11\n\t"
        "adc 216(%[t]), %%rax\n\t"
        "adc 224(%[t]), %%rbx\n\t"
        "adc 232(%[t]), %%rcx\n\t"
        "adc 240(%[t]), %%rsi\n\t"
        "adc 248(%[t]), %%rdi\n\t"
        "sbb %%r12, %%r12\n\t"
        "mov %%r12, %[cy]\n\t"
        "mov 0(%[t]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 192(%[t])\n\t"
        "mov 8(%[t]), %%rdx\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r10, 200(%[t])\n\t"
        "mov 16(%[t]), %%rdx\n\t"
        "xor %%r10, %%r10\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "adc $0, %%r10\n\t"
        "mov %%r11, 208(%[t])\n\t"
        "mov 24(%[t]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 216(%[t])\n\t"
        "mov 32(%[t]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 224(%[t])\n\t"
        "mov 40(%[t]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 232(%[t])\n\t"
        "mov 48(%[t]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 240(%[t])\n\t"
        "mov 56(%[t]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 192(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 200(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 208(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 216(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 224(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 232(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 240(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 248(%[m]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 248(%[t])\n\t"
        // The top words t[32..40) of the block with both carries into them.
        "mov %[cy], %%r12\n\t"
        "neg %%r12\n\t"
        "adc 256(%[t]), %%r8\n\t"
        "adc 264(%[t]), %%r9\n\t"
        "adc 272(%[t]), %%r10\n\t"
        "adc 280(%[t]), %%r11\n\t"
        "adc 288(%[t]), %%rax\n\t"
        "adc 296(%[t]), %%rbx\n\t"
        "adc 304(%[t]), %%rcx\n\t"
        "adc 312(%[t]), %%rsi\n\t"
        "mov $0, %%r13d\n\t"
        "adc $0, %%r13\n\t"
        "add %[top], %%r8\n\t"
        "adc $0, %%r9\n\t"
        "adc $0, %%r10\n\t"
        "adc $0, %%r11\n\t"
        "adc $0, %%rax\n\t"
        "adc $0, %%rbx\n\t"
        "adc $0, %%rcx\n\t"
        "adc $0, %%rsi\n\t"
        "adc $0, %%r13\n\t"
        "mov %%r13, %[top]\n\t"
        "mov %%r8, 256(%[t])\n\t"
        "mov %%r9, 264(%[t])\n\t"
        "mov %%r10, 272(%[t])\n\t"
        "mov %%r11, 280(%[t])\n\t"
        "mov %%rax, 288(%[t])\n\t"
        "mov %%rbx, 296(%[t])\n\t"
        "mov %%rcx, 304(%[t])\n\t"
        "mov %%rsi, 312(%[t])\n\t"
        "lea 64(%[t]), %[t]\n\t"
        "decq %[blocks]\n\t"
        "jnz 1b\n\t"
        : [t] "+r"(t), [cy] "+m"(cy), [top] "+m"(top), [blocks] "+m"(blocks)
        : [m] "r"(m), [mp] "m"(mp)
        : "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13",
          "cc", "memory");
    return top;
}

}  // namespace

// Row i adds u_i·m at t[i] (u_i makes t[i] zero); its carry word goes to t[i + n]
// and the carry out of that word is held back for the next row. The next row's
// u is taken from word i + 1 while it is still in a register. A row runs its
// first four words, then eight words per round, a four-word round when four or
// more words remain, then single words. (Rounds that address through an index
// register ran slower than advancing two pointers.)
__attribute__((target("bmi2,adx"))) LvWord montRedAdx(LvWord* t, const LvWord* m, LvWord mp,
                                                      LvWordLen n) {
    // A zero top word of m (the RSA kind's extra word) adds nothing: the rows
    // stop one word short and carry into t[i + n − 1].
    const LvWordLen len = (n > 4 && m[n - 1] == 0) ? n - 1 : n;
    if (n == 32 && len == 32) return redWindow32(t, m, mp);
    if (len == 16 || len == 24 || len == 32 || len == 48) {
        LvWord extra = len == 16   ? redRows16(t, m, mp, n)
                       : len == 24 ? redRows24(t, m, mp, n)
                       : len == 32 ? redRows32(t, m, mp, n)
                                   : redRows48(t, m, mp, n);
        if (len < n) {
            LvWord* top = t + 2 * n - 1;
            *top += extra;
            extra = *top < extra ? 1 : 0;
        }
        return extra;
    }
    const unsigned long rest = len - 4;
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
    if (len < n) {
        // The last row's carry out of t[2n − 2] belongs to the top word.
        LvWord* top = t + n - 1;  // t has advanced by n words
        *top += extra;
        extra = *top < extra ? 1 : 0;
    }
    return extra;
}

// One word of a multiplication row at t + i (base tb): t[off] += lo(rdx·src[off])
// + the previous high word (hin); hout receives the new high word.
#define LV_MUL_WORD(src, off, hin, hout)           \
    "mulx " #off "(" src "), %%r9, " hout "\n\t"   \
    "mov " #off "(%[tb]), %%r11\n\t"               \
    "adcx %%r9, %%r11\n\t"                         \
    "adox " hin ", %%r11\n\t"                      \
    "mov %%r11, " #off "(%[tb])\n\t"
#define LV_MUL_PAIR(src, even, odd) \
    LV_MUL_WORD(src, even, "%%r8", "%%r10") LV_MUL_WORD(src, odd, "%%r10", "%%r8")
#define LV_MUL_ODD(src, off) LV_MUL_WORD(src, off, "%%r8", "%%r10") "mov %%r10, %%r8\n\t"
#define LV_MUL_16(src)                                                                   \
    LV_MUL_PAIR(src, 0, 8) LV_MUL_PAIR(src, 16, 24) LV_MUL_PAIR(src, 32, 40)             \
    LV_MUL_PAIR(src, 48, 56) LV_MUL_PAIR(src, 64, 72) LV_MUL_PAIR(src, 80, 88)          \
    LV_MUL_PAIR(src, 96, 104) LV_MUL_PAIR(src, 112, 120)
#define LV_MUL_24(src)                                                                   \
    LV_MUL_16(src) LV_MUL_PAIR(src, 128, 136) LV_MUL_PAIR(src, 144, 152)                 \
    LV_MUL_PAIR(src, 160, 168) LV_MUL_PAIR(src, 176, 184)
#define LV_MUL_32(src)                                                                   \
    LV_MUL_16(src) LV_MUL_PAIR(src, 128, 136) LV_MUL_PAIR(src, 144, 152)                 \
    LV_MUL_PAIR(src, 160, 168) LV_MUL_PAIR(src, 176, 184) LV_MUL_PAIR(src, 192, 200)    \
    LV_MUL_PAIR(src, 208, 216) LV_MUL_PAIR(src, 224, 232) LV_MUL_PAIR(src, 240, 248)

// The steps of montMulAdx with both rows fully unrolled, for the row lengths of
// the 1024-bit RSA halves (17 and 16 words in the RSA kind), of 2048-bit moduli
// (32 and 32), of the 2048-bit RSA halves (33 and 32) and of the plain forms of
// the 1024- and 1536-bit halves (16 and 24 words). TOP_A is the byte
// offset of t[i + n], TOP_B that of the word after the u·m row.
#define LV_MUL_UNROLLED(NAME, ROW_A, TOP_A, TOP_A1, ROW_B, TOP_B, TOP_B1, TOP_B2)          \
    __attribute__((target("bmi2,adx"))) void NAME(LvWord* t, const LvWord* x,              \
                                                  const LvWord* y, const LvWord* m,        \
                                                  LvWord mp, LvWordLen n) {                \
        unsigned long steps = n;                                                           \
        const LvWord* xc = x;                                                              \
        LvWord* tb = t;                                                                    \
        __asm__ volatile(                                                                  \
            "1:\n\t"                                                                       \
            "mov 0(%[xc]), %%rdx\n\t"                                                      \
            "lea 8(%[xc]), %[xc]\n\t"                                                      \
            "xor %%r8d, %%r8d\n\t"                                                         \
            ROW_A                                                                          \
            "mov $0, %%r9d\n\t"                                                            \
            "adcx %%r9, %%r8\n\t"                                                          \
            "adox %%r9, %%r8\n\t"                                                          \
            "add %%r8, " TOP_A "(%[tb])\n\t"                                               \
            "adc $0, %%r9\n\t"                                                             \
            "mov %%r9, " TOP_A1 "(%[tb])\n\t"                                              \
            "mov 0(%[tb]), %%rdx\n\t"                                                      \
            "imul %[mp], %%rdx\n\t"                                                        \
            "xor %%r8d, %%r8d\n\t"                                                         \
            ROW_B                                                                          \
            "mov $0, %%r9d\n\t"                                                            \
            "adcx %%r9, %%r8\n\t"                                                          \
            "adox %%r9, %%r8\n\t"                                                          \
            "add %%r8, " TOP_B "(%[tb])\n\t"                                               \
            "adcq $0, " TOP_B1 "(%[tb])\n\t"                                               \
            "adcq $0, " TOP_B2 "(%[tb])\n\t"                                               \
            "lea 8(%[tb]), %[tb]\n\t"                                                      \
            "decq %[steps]\n\t"                                                            \
            "jnz 1b\n\t"                                                                   \
            : [xc] "+r"(xc), [tb] "+r"(tb), [steps] "+m"(steps)                            \
            : [y] "r"(y), [m] "r"(m), [mp] "m"(mp)                                         \
            : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");                            \
    }

namespace {

LV_MUL_UNROLLED(mulRows16x16, LV_MUL_16("%[y]"), "128", "136", LV_MUL_16("%[m]"), "128",
                "136", "144")
LV_MUL_UNROLLED(mulRows24x24, LV_MUL_24("%[y]"), "192", "200", LV_MUL_24("%[m]"), "192",
                "200", "208")
LV_MUL_UNROLLED(mulRows17x16, LV_MUL_16("%[y]") LV_MUL_ODD("%[y]", 128), "136", "144",
                LV_MUL_16("%[m]"), "128", "136", "144")
LV_MUL_UNROLLED(mulRows32x32, LV_MUL_32("%[y]"), "256", "264", LV_MUL_32("%[m]"), "256",
                "264", "272")
LV_MUL_UNROLLED(mulRows33x32, LV_MUL_32("%[y]") LV_MUL_ODD("%[y]", 256), "264", "272",
                LV_MUL_32("%[m]"), "256", "264", "272")

}  // namespace

// Montgomery multiplication in the window t (2n + 2 words, zero on entry), one
// word of x per step: step i adds x_i·y at t[i], then u_i·m with u_i made from
// the new t[i]; each row's carry word goes to t[i + n] and the carry out of that
// word to t[i + n + 1]. The result is t[n..2n); returns t[2n]. (Two row passes
// per step ran faster than one pass holding four words of t for both rows.) A
// zero top word of m is skipped: the u·m row then carries into t[i + n − 1].
__attribute__((target("bmi2,adx"))) LvWord montMulAdx(LvWord* t, const LvWord* x,
                                                      const LvWord* y, const LvWord* m,
                                                      LvWord mp, LvWordLen n) {
    const unsigned long lm = m[n - 1] == 0 ? n - 1 : n;
    if (n == 16 && lm == 16) {
        mulRows16x16(t, x, y, m, mp, n);
        return t[2 * n];
    }
    if (n == 24 && lm == 24) {
        mulRows24x24(t, x, y, m, mp, n);
        return t[2 * n];
    }
    if (n == 17 && lm == 16) {
        mulRows17x16(t, x, y, m, mp, n);
        return t[2 * n];
    }
    if (n == 32 && lm == 32) {
        mulRows32x32(t, x, y, m, mp, n);
        return t[2 * n];
    }
    if (n == 33 && lm == 32) {
        mulRows33x32(t, x, y, m, mp, n);
        return t[2 * n];
    }
    struct {
        const LvWord *y, *m;    // 0, 8
        unsigned long rounds;   // 16: eight-word rounds per row
        unsigned long four;     // 24: one four-word round (0 or 1)
        unsigned long singles;  // 32
        LvWord mp;              // 40
        unsigned long steps;    // 48
        unsigned long mRounds, mFour, mSingles;  // 56, 64, 72: the same for the u·m row
    } c = {y, m, n / 8ul, (n % 8ul) / 4, n % 4ul, mp, n, lm / 8ul, (lm % 8ul) / 4, lm % 4ul};
    const LvWord* xc = x;
    LvWord* tb = t;
    const LvWord* mc;
    LvWord* tc;
    __asm__ volatile(
        "1:\n\t"
        "mov 0(%[xc]), %%rdx\n\t"
        "lea 8(%[xc]), %[xc]\n\t"
        "mov 0(%[c]), %[mc]\n\t"
        "mov %[tb], %[tc]\n\t"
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
        "add %%r8, 0(%[tc])\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r9, 8(%[tc])\n\t"
        "mov 0(%[tb]), %%rdx\n\t"
        "imul 40(%[c]), %%rdx\n\t"
        "mov 8(%[c]), %[mc]\n\t"
        "mov %[tb], %[tc]\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mov 56(%[c]), %%rcx\n\t"
        "jmp 31f\n\t"
        "30:\n\t"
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
        "31:\n\t"
        "jrcxz 32f\n\t"
        "jmp 30b\n\t"
        "32:\n\t"
        "mov 64(%[c]), %%rcx\n\t"
        "jrcxz 33f\n\t"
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
        "33:\n\t"
        "mov 72(%[c]), %%rcx\n\t"
        "34:\n\t"
        "jrcxz 35f\n\t"
        "mulx 0(%[mc]), %%r9, %%r10\n\t"
        "mov 0(%[tc]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r8, %%r11\n\t"
        "mov %%r11, 0(%[tc])\n\t"
        "mov %%r10, %%r8\n\t"
        "lea 8(%[mc]), %[mc]\n\t"
        "lea 8(%[tc]), %[tc]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jmp 34b\n\t"
        "35:\n\t"
        "mov $0, %%r9d\n\t"
        "adcx %%r9, %%r8\n\t"
        "adox %%r9, %%r8\n\t"
        "add %%r8, 0(%[tc])\n\t"
        "adcq $0, 8(%[tc])\n\t"
        "adcq $0, 16(%[tc])\n\t"
        "lea 8(%[tb]), %[tb]\n\t"
        "decq 48(%[c])\n\t"
        "jnz 1b\n\t"
        : [xc] "+r"(xc), [tb] "+r"(tb), [mc] "=&r"(mc), [tc] "=&r"(tc)
        : [c] "r"(&c)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
    return t[2 * n];
}

// The cross-product rows of a 17-word square fully unrolled (the RSA kind of the
// 1024-bit halves of RSA-2048): row i adds a_i·a[i+1..17) at r[2i+1] and writes its
// carry word to r[i+17]. Words alternate between r8 and r10 as carry.
#define LV_SQ_WORD(aoff, roff, hin, hout)          \
    "mulx " #aoff "(%[a]), %%r9, " hout "\n\t"     \
    "mov " #roff "(%[r]), %%r11\n\t"               \
    "adcx %%r9, %%r11\n\t"                         \
    "adox " hin ", %%r11\n\t"                      \
    "mov %%r11, " #roff "(%[r])\n\t"
#define LV_SQ_E(aoff, roff) LV_SQ_WORD(aoff, roff, "%%r8", "%%r10")
#define LV_SQ_O(aoff, roff) LV_SQ_WORD(aoff, roff, "%%r10", "%%r8")
#define LV_SQ_BEGIN(aoff) "mov " #aoff "(%[a]), %%rdx\n\t" "xor %%r8d, %%r8d\n\t"
#define LV_SQ_FOLD(reg)                                                             \
    "mov $0, %%r9d\n\t" "adcx %%r9, " reg "\n\t" "adox %%r9, " reg "\n\t"
// After an even number of words the carry is in r8, after an odd number in r10.
#define LV_SQ_END_E(roff) LV_SQ_FOLD("%%r8") "mov %%r8, " #roff "(%[r])\n\t"
#define LV_SQ_END_O(roff) LV_SQ_FOLD("%%r10") "mov %%r10, " #roff "(%[r])\n\t"
#define LV_SQ_ROWS_17 \
    LV_SQ_BEGIN(0) LV_SQ_E(8, 8) LV_SQ_O(16, 16) LV_SQ_E(24, 24) LV_SQ_O(32, 32) \
    LV_SQ_E(40, 40) LV_SQ_O(48, 48) LV_SQ_E(56, 56) LV_SQ_O(64, 64) LV_SQ_E(72, 72) \
    LV_SQ_O(80, 80) LV_SQ_E(88, 88) LV_SQ_O(96, 96) LV_SQ_E(104, 104) LV_SQ_O(112, 112) \
    LV_SQ_E(120, 120) LV_SQ_O(128, 128) LV_SQ_END_E(136) \
    LV_SQ_BEGIN(8) LV_SQ_E(16, 24) LV_SQ_O(24, 32) LV_SQ_E(32, 40) LV_SQ_O(40, 48) \
    LV_SQ_E(48, 56) LV_SQ_O(56, 64) LV_SQ_E(64, 72) LV_SQ_O(72, 80) LV_SQ_E(80, 88) \
    LV_SQ_O(88, 96) LV_SQ_E(96, 104) LV_SQ_O(104, 112) LV_SQ_E(112, 120) LV_SQ_O(120, 128) \
    LV_SQ_E(128, 136) LV_SQ_END_O(144) \
    LV_SQ_BEGIN(16) LV_SQ_E(24, 40) LV_SQ_O(32, 48) LV_SQ_E(40, 56) LV_SQ_O(48, 64) \
    LV_SQ_E(56, 72) LV_SQ_O(64, 80) LV_SQ_E(72, 88) LV_SQ_O(80, 96) LV_SQ_E(88, 104) \
    LV_SQ_O(96, 112) LV_SQ_E(104, 120) LV_SQ_O(112, 128) LV_SQ_E(120, 136) LV_SQ_O(128, 144) \
    LV_SQ_END_E(152) \
    LV_SQ_BEGIN(24) LV_SQ_E(32, 56) LV_SQ_O(40, 64) LV_SQ_E(48, 72) LV_SQ_O(56, 80) \
    LV_SQ_E(64, 88) LV_SQ_O(72, 96) LV_SQ_E(80, 104) LV_SQ_O(88, 112) LV_SQ_E(96, 120) \
    LV_SQ_O(104, 128) LV_SQ_E(112, 136) LV_SQ_O(120, 144) LV_SQ_E(128, 152) LV_SQ_END_O(160) \
    LV_SQ_BEGIN(32) LV_SQ_E(40, 72) LV_SQ_O(48, 80) LV_SQ_E(56, 88) LV_SQ_O(64, 96) \
    LV_SQ_E(72, 104) LV_SQ_O(80, 112) LV_SQ_E(88, 120) LV_SQ_O(96, 128) LV_SQ_E(104, 136) \
    LV_SQ_O(112, 144) LV_SQ_E(120, 152) LV_SQ_O(128, 160) LV_SQ_END_E(168) \
    LV_SQ_BEGIN(40) LV_SQ_E(48, 88) LV_SQ_O(56, 96) LV_SQ_E(64, 104) LV_SQ_O(72, 112) \
    LV_SQ_E(80, 120) LV_SQ_O(88, 128) LV_SQ_E(96, 136) LV_SQ_O(104, 144) LV_SQ_E(112, 152) \
    LV_SQ_O(120, 160) LV_SQ_E(128, 168) LV_SQ_END_O(176) \
    LV_SQ_BEGIN(48) LV_SQ_E(56, 104) LV_SQ_O(64, 112) LV_SQ_E(72, 120) LV_SQ_O(80, 128) \
    LV_SQ_E(88, 136) LV_SQ_O(96, 144) LV_SQ_E(104, 152) LV_SQ_O(112, 160) LV_SQ_E(120, 168) \
    LV_SQ_O(128, 176) LV_SQ_END_E(184) \
    LV_SQ_BEGIN(56) LV_SQ_E(64, 120) LV_SQ_O(72, 128) LV_SQ_E(80, 136) LV_SQ_O(88, 144) \
    LV_SQ_E(96, 152) LV_SQ_O(104, 160) LV_SQ_E(112, 168) LV_SQ_O(120, 176) LV_SQ_E(128, 184) \
    LV_SQ_END_O(192) \
    LV_SQ_BEGIN(64) LV_SQ_E(72, 136) LV_SQ_O(80, 144) LV_SQ_E(88, 152) LV_SQ_O(96, 160) \
    LV_SQ_E(104, 168) LV_SQ_O(112, 176) LV_SQ_E(120, 184) LV_SQ_O(128, 192) LV_SQ_END_E(200) \
    LV_SQ_BEGIN(72) LV_SQ_E(80, 152) LV_SQ_O(88, 160) LV_SQ_E(96, 168) LV_SQ_O(104, 176) \
    LV_SQ_E(112, 184) LV_SQ_O(120, 192) LV_SQ_E(128, 200) LV_SQ_END_O(208) \
    LV_SQ_BEGIN(80) LV_SQ_E(88, 168) LV_SQ_O(96, 176) LV_SQ_E(104, 184) LV_SQ_O(112, 192) \
    LV_SQ_E(120, 200) LV_SQ_O(128, 208) LV_SQ_END_E(216) \
    LV_SQ_BEGIN(88) LV_SQ_E(96, 184) LV_SQ_O(104, 192) LV_SQ_E(112, 200) LV_SQ_O(120, 208) \
    LV_SQ_E(128, 216) LV_SQ_END_O(224) \
    LV_SQ_BEGIN(96) LV_SQ_E(104, 200) LV_SQ_O(112, 208) LV_SQ_E(120, 216) LV_SQ_O(128, 224) \
    LV_SQ_END_E(232) \
    LV_SQ_BEGIN(104) LV_SQ_E(112, 216) LV_SQ_O(120, 224) LV_SQ_E(128, 232) LV_SQ_END_O(240) \
    LV_SQ_BEGIN(112) LV_SQ_E(120, 232) LV_SQ_O(128, 240) LV_SQ_END_E(248) \
    LV_SQ_BEGIN(120) LV_SQ_E(128, 248) LV_SQ_END_O(256)

// The same rows for 16 and 24 words (the 1024- and 1536-bit halves of RSA-2048
// and RSA-3072 in the plain Montgomery form).
#define LV_SQ_ROWS_16 \
    LV_SQ_BEGIN(0) LV_SQ_E(8, 8) LV_SQ_O(16, 16) LV_SQ_E(24, 24) LV_SQ_O(32, 32) \
    LV_SQ_E(40, 40) LV_SQ_O(48, 48) LV_SQ_E(56, 56) LV_SQ_O(64, 64) LV_SQ_E(72, 72) \
    LV_SQ_O(80, 80) LV_SQ_E(88, 88) LV_SQ_O(96, 96) LV_SQ_E(104, 104) LV_SQ_O(112, 112) \
    LV_SQ_E(120, 120) LV_SQ_END_O(128) \
    LV_SQ_BEGIN(8) LV_SQ_E(16, 24) LV_SQ_O(24, 32) LV_SQ_E(32, 40) LV_SQ_O(40, 48) \
    LV_SQ_E(48, 56) LV_SQ_O(56, 64) LV_SQ_E(64, 72) LV_SQ_O(72, 80) LV_SQ_E(80, 88) \
    LV_SQ_O(88, 96) LV_SQ_E(96, 104) LV_SQ_O(104, 112) LV_SQ_E(112, 120) LV_SQ_O(120, 128) \
    LV_SQ_END_E(136) \
    LV_SQ_BEGIN(16) LV_SQ_E(24, 40) LV_SQ_O(32, 48) LV_SQ_E(40, 56) LV_SQ_O(48, 64) \
    LV_SQ_E(56, 72) LV_SQ_O(64, 80) LV_SQ_E(72, 88) LV_SQ_O(80, 96) LV_SQ_E(88, 104) \
    LV_SQ_O(96, 112) LV_SQ_E(104, 120) LV_SQ_O(112, 128) LV_SQ_E(120, 136) LV_SQ_END_O(144) \
    LV_SQ_BEGIN(24) LV_SQ_E(32, 56) LV_SQ_O(40, 64) LV_SQ_E(48, 72) LV_SQ_O(56, 80) \
    LV_SQ_E(64, 88) LV_SQ_O(72, 96) LV_SQ_E(80, 104) LV_SQ_O(88, 112) LV_SQ_E(96, 120) \
    LV_SQ_O(104, 128) LV_SQ_E(112, 136) LV_SQ_O(120, 144) LV_SQ_END_E(152) \
    LV_SQ_BEGIN(32) LV_SQ_E(40, 72) LV_SQ_O(48, 80) LV_SQ_E(56, 88) LV_SQ_O(64, 96) \
    LV_SQ_E(72, 104) LV_SQ_O(80, 112) LV_SQ_E(88, 120) LV_SQ_O(96, 128) LV_SQ_E(104, 136) \
    LV_SQ_O(112, 144) LV_SQ_E(120, 152) LV_SQ_END_O(160) \
    LV_SQ_BEGIN(40) LV_SQ_E(48, 88) LV_SQ_O(56, 96) LV_SQ_E(64, 104) LV_SQ_O(72, 112) \
    LV_SQ_E(80, 120) LV_SQ_O(88, 128) LV_SQ_E(96, 136) LV_SQ_O(104, 144) LV_SQ_E(112, 152) \
    LV_SQ_O(120, 160) LV_SQ_END_E(168) \
    LV_SQ_BEGIN(48) LV_SQ_E(56, 104) LV_SQ_O(64, 112) LV_SQ_E(72, 120) LV_SQ_O(80, 128) \
    LV_SQ_E(88, 136) LV_SQ_O(96, 144) LV_SQ_E(104, 152) LV_SQ_O(112, 160) LV_SQ_E(120, 168) \
    LV_SQ_END_O(176) \
    LV_SQ_BEGIN(56) LV_SQ_E(64, 120) LV_SQ_O(72, 128) LV_SQ_E(80, 136) LV_SQ_O(88, 144) \
    LV_SQ_E(96, 152) LV_SQ_O(104, 160) LV_SQ_E(112, 168) LV_SQ_O(120, 176) LV_SQ_END_E(184) \
    LV_SQ_BEGIN(64) LV_SQ_E(72, 136) LV_SQ_O(80, 144) LV_SQ_E(88, 152) LV_SQ_O(96, 160) \
    LV_SQ_E(104, 168) LV_SQ_O(112, 176) LV_SQ_E(120, 184) LV_SQ_END_O(192) \
    LV_SQ_BEGIN(72) LV_SQ_E(80, 152) LV_SQ_O(88, 160) LV_SQ_E(96, 168) LV_SQ_O(104, 176) \
    LV_SQ_E(112, 184) LV_SQ_O(120, 192) LV_SQ_END_E(200) \
    LV_SQ_BEGIN(80) LV_SQ_E(88, 168) LV_SQ_O(96, 176) LV_SQ_E(104, 184) LV_SQ_O(112, 192) \
    LV_SQ_E(120, 200) LV_SQ_END_O(208) \
    LV_SQ_BEGIN(88) LV_SQ_E(96, 184) LV_SQ_O(104, 192) LV_SQ_E(112, 200) LV_SQ_O(120, 208) \
    LV_SQ_END_E(216) \
    LV_SQ_BEGIN(96) LV_SQ_E(104, 200) LV_SQ_O(112, 208) LV_SQ_E(120, 216) LV_SQ_END_O(224) \
    LV_SQ_BEGIN(104) LV_SQ_E(112, 216) LV_SQ_O(120, 224) LV_SQ_END_E(232) \
    LV_SQ_BEGIN(112) LV_SQ_E(120, 232) LV_SQ_END_O(240)
#define LV_SQ_ROWS_24 \
    LV_SQ_BEGIN(0) LV_SQ_E(8, 8) LV_SQ_O(16, 16) LV_SQ_E(24, 24) LV_SQ_O(32, 32) \
    LV_SQ_E(40, 40) LV_SQ_O(48, 48) LV_SQ_E(56, 56) LV_SQ_O(64, 64) LV_SQ_E(72, 72) \
    LV_SQ_O(80, 80) LV_SQ_E(88, 88) LV_SQ_O(96, 96) LV_SQ_E(104, 104) LV_SQ_O(112, 112) \
    LV_SQ_E(120, 120) LV_SQ_O(128, 128) LV_SQ_E(136, 136) LV_SQ_O(144, 144) \
    LV_SQ_E(152, 152) LV_SQ_O(160, 160) LV_SQ_E(168, 168) LV_SQ_O(176, 176) \
    LV_SQ_E(184, 184) LV_SQ_END_O(192) \
    LV_SQ_BEGIN(8) LV_SQ_E(16, 24) LV_SQ_O(24, 32) LV_SQ_E(32, 40) LV_SQ_O(40, 48) \
    LV_SQ_E(48, 56) LV_SQ_O(56, 64) LV_SQ_E(64, 72) LV_SQ_O(72, 80) LV_SQ_E(80, 88) \
    LV_SQ_O(88, 96) LV_SQ_E(96, 104) LV_SQ_O(104, 112) LV_SQ_E(112, 120) LV_SQ_O(120, 128) \
    LV_SQ_E(128, 136) LV_SQ_O(136, 144) LV_SQ_E(144, 152) LV_SQ_O(152, 160) \
    LV_SQ_E(160, 168) LV_SQ_O(168, 176) LV_SQ_E(176, 184) LV_SQ_O(184, 192) \
    LV_SQ_END_E(200) \
    LV_SQ_BEGIN(16) LV_SQ_E(24, 40) LV_SQ_O(32, 48) LV_SQ_E(40, 56) LV_SQ_O(48, 64) \
    LV_SQ_E(56, 72) LV_SQ_O(64, 80) LV_SQ_E(72, 88) LV_SQ_O(80, 96) LV_SQ_E(88, 104) \
    LV_SQ_O(96, 112) LV_SQ_E(104, 120) LV_SQ_O(112, 128) LV_SQ_E(120, 136) \
    LV_SQ_O(128, 144) LV_SQ_E(136, 152) LV_SQ_O(144, 160) LV_SQ_E(152, 168) \
    LV_SQ_O(160, 176) LV_SQ_E(168, 184) LV_SQ_O(176, 192) LV_SQ_E(184, 200) \
    LV_SQ_END_O(208) \
    LV_SQ_BEGIN(24) LV_SQ_E(32, 56) LV_SQ_O(40, 64) LV_SQ_E(48, 72) LV_SQ_O(56, 80) \
    LV_SQ_E(64, 88) LV_SQ_O(72, 96) LV_SQ_E(80, 104) LV_SQ_O(88, 112) LV_SQ_E(96, 120) \
    LV_SQ_O(104, 128) LV_SQ_E(112, 136) LV_SQ_O(120, 144) LV_SQ_E(128, 152) \
    LV_SQ_O(136, 160) LV_SQ_E(144, 168) LV_SQ_O(152, 176) LV_SQ_E(160, 184) \
    LV_SQ_O(168, 192) LV_SQ_E(176, 200) LV_SQ_O(184, 208) LV_SQ_END_E(216) \
    LV_SQ_BEGIN(32) LV_SQ_E(40, 72) LV_SQ_O(48, 80) LV_SQ_E(56, 88) LV_SQ_O(64, 96) \
    LV_SQ_E(72, 104) LV_SQ_O(80, 112) LV_SQ_E(88, 120) LV_SQ_O(96, 128) LV_SQ_E(104, 136) \
    LV_SQ_O(112, 144) LV_SQ_E(120, 152) LV_SQ_O(128, 160) LV_SQ_E(136, 168) \
    LV_SQ_O(144, 176) LV_SQ_E(152, 184) LV_SQ_O(160, 192) LV_SQ_E(168, 200) \
    LV_SQ_O(176, 208) LV_SQ_E(184, 216) LV_SQ_END_O(224) \
    LV_SQ_BEGIN(40) LV_SQ_E(48, 88) LV_SQ_O(56, 96) LV_SQ_E(64, 104) LV_SQ_O(72, 112) \
    LV_SQ_E(80, 120) LV_SQ_O(88, 128) LV_SQ_E(96, 136) LV_SQ_O(104, 144) LV_SQ_E(112, 152) \
    LV_SQ_O(120, 160) LV_SQ_E(128, 168) LV_SQ_O(136, 176) LV_SQ_E(144, 184) \
    LV_SQ_O(152, 192) LV_SQ_E(160, 200) LV_SQ_O(168, 208) LV_SQ_E(176, 216) \
    LV_SQ_O(184, 224) LV_SQ_END_E(232) \
    LV_SQ_BEGIN(48) LV_SQ_E(56, 104) LV_SQ_O(64, 112) LV_SQ_E(72, 120) LV_SQ_O(80, 128) \
    LV_SQ_E(88, 136) LV_SQ_O(96, 144) LV_SQ_E(104, 152) LV_SQ_O(112, 160) LV_SQ_E(120, 168) \
    LV_SQ_O(128, 176) LV_SQ_E(136, 184) LV_SQ_O(144, 192) LV_SQ_E(152, 200) \
    LV_SQ_O(160, 208) LV_SQ_E(168, 216) LV_SQ_O(176, 224) LV_SQ_E(184, 232) \
    LV_SQ_END_O(240) \
    LV_SQ_BEGIN(56) LV_SQ_E(64, 120) LV_SQ_O(72, 128) LV_SQ_E(80, 136) LV_SQ_O(88, 144) \
    LV_SQ_E(96, 152) LV_SQ_O(104, 160) LV_SQ_E(112, 168) LV_SQ_O(120, 176) \
    LV_SQ_E(128, 184) LV_SQ_O(136, 192) LV_SQ_E(144, 200) LV_SQ_O(152, 208) \
    LV_SQ_E(160, 216) LV_SQ_O(168, 224) LV_SQ_E(176, 232) LV_SQ_O(184, 240) \
    LV_SQ_END_E(248) \
    LV_SQ_BEGIN(64) LV_SQ_E(72, 136) LV_SQ_O(80, 144) LV_SQ_E(88, 152) LV_SQ_O(96, 160) \
    LV_SQ_E(104, 168) LV_SQ_O(112, 176) LV_SQ_E(120, 184) LV_SQ_O(128, 192) \
    LV_SQ_E(136, 200) LV_SQ_O(144, 208) LV_SQ_E(152, 216) LV_SQ_O(160, 224) \
    LV_SQ_E(168, 232) LV_SQ_O(176, 240) LV_SQ_E(184, 248) LV_SQ_END_O(256) \
    LV_SQ_BEGIN(72) LV_SQ_E(80, 152) LV_SQ_O(88, 160) LV_SQ_E(96, 168) LV_SQ_O(104, 176) \
    LV_SQ_E(112, 184) LV_SQ_O(120, 192) LV_SQ_E(128, 200) LV_SQ_O(136, 208) \
    LV_SQ_E(144, 216) LV_SQ_O(152, 224) LV_SQ_E(160, 232) LV_SQ_O(168, 240) \
    LV_SQ_E(176, 248) LV_SQ_O(184, 256) LV_SQ_END_E(264) \
    LV_SQ_BEGIN(80) LV_SQ_E(88, 168) LV_SQ_O(96, 176) LV_SQ_E(104, 184) LV_SQ_O(112, 192) \
    LV_SQ_E(120, 200) LV_SQ_O(128, 208) LV_SQ_E(136, 216) LV_SQ_O(144, 224) \
    LV_SQ_E(152, 232) LV_SQ_O(160, 240) LV_SQ_E(168, 248) LV_SQ_O(176, 256) \
    LV_SQ_E(184, 264) LV_SQ_END_O(272) \
    LV_SQ_BEGIN(88) LV_SQ_E(96, 184) LV_SQ_O(104, 192) LV_SQ_E(112, 200) LV_SQ_O(120, 208) \
    LV_SQ_E(128, 216) LV_SQ_O(136, 224) LV_SQ_E(144, 232) LV_SQ_O(152, 240) \
    LV_SQ_E(160, 248) LV_SQ_O(168, 256) LV_SQ_E(176, 264) LV_SQ_O(184, 272) \
    LV_SQ_END_E(280) \
    LV_SQ_BEGIN(96) LV_SQ_E(104, 200) LV_SQ_O(112, 208) LV_SQ_E(120, 216) LV_SQ_O(128, 224) \
    LV_SQ_E(136, 232) LV_SQ_O(144, 240) LV_SQ_E(152, 248) LV_SQ_O(160, 256) \
    LV_SQ_E(168, 264) LV_SQ_O(176, 272) LV_SQ_E(184, 280) LV_SQ_END_O(288) \
    LV_SQ_BEGIN(104) LV_SQ_E(112, 216) LV_SQ_O(120, 224) LV_SQ_E(128, 232) \
    LV_SQ_O(136, 240) LV_SQ_E(144, 248) LV_SQ_O(152, 256) LV_SQ_E(160, 264) \
    LV_SQ_O(168, 272) LV_SQ_E(176, 280) LV_SQ_O(184, 288) LV_SQ_END_E(296) \
    LV_SQ_BEGIN(112) LV_SQ_E(120, 232) LV_SQ_O(128, 240) LV_SQ_E(136, 248) \
    LV_SQ_O(144, 256) LV_SQ_E(152, 264) LV_SQ_O(160, 272) LV_SQ_E(168, 280) \
    LV_SQ_O(176, 288) LV_SQ_E(184, 296) LV_SQ_END_O(304) \
    LV_SQ_BEGIN(120) LV_SQ_E(128, 248) LV_SQ_O(136, 256) LV_SQ_E(144, 264) \
    LV_SQ_O(152, 272) LV_SQ_E(160, 280) LV_SQ_O(168, 288) LV_SQ_E(176, 296) \
    LV_SQ_O(184, 304) LV_SQ_END_E(312) \
    LV_SQ_BEGIN(128) LV_SQ_E(136, 264) LV_SQ_O(144, 272) LV_SQ_E(152, 280) \
    LV_SQ_O(160, 288) LV_SQ_E(168, 296) LV_SQ_O(176, 304) LV_SQ_E(184, 312) \
    LV_SQ_END_O(320) \
    LV_SQ_BEGIN(136) LV_SQ_E(144, 280) LV_SQ_O(152, 288) LV_SQ_E(160, 296) \
    LV_SQ_O(168, 304) LV_SQ_E(176, 312) LV_SQ_O(184, 320) LV_SQ_END_E(328) \
    LV_SQ_BEGIN(144) LV_SQ_E(152, 296) LV_SQ_O(160, 304) LV_SQ_E(168, 312) \
    LV_SQ_O(176, 320) LV_SQ_E(184, 328) LV_SQ_END_O(336) \
    LV_SQ_BEGIN(152) LV_SQ_E(160, 312) LV_SQ_O(168, 320) LV_SQ_E(176, 328) \
    LV_SQ_O(184, 336) LV_SQ_END_E(344) \
    LV_SQ_BEGIN(160) LV_SQ_E(168, 328) LV_SQ_O(176, 336) LV_SQ_E(184, 344) LV_SQ_END_O(352) \
    LV_SQ_BEGIN(168) LV_SQ_E(176, 344) LV_SQ_O(184, 352) LV_SQ_END_E(360) \
    LV_SQ_BEGIN(176) LV_SQ_E(184, 360) LV_SQ_END_O(368)

// The cross products of eight words (the diagonal blocks of the 32-word square).
#define LV_SQ_ROWS_8 \
    LV_SQ_BEGIN(0) LV_SQ_E(8, 8) LV_SQ_O(16, 16) LV_SQ_E(24, 24) LV_SQ_O(32, 32) \
    LV_SQ_E(40, 40) LV_SQ_O(48, 48) LV_SQ_E(56, 56) LV_SQ_END_O(64) LV_SQ_BEGIN(8) \
    LV_SQ_E(16, 24) LV_SQ_O(24, 32) LV_SQ_E(32, 40) LV_SQ_O(40, 48) LV_SQ_E(48, 56) \
    LV_SQ_O(56, 64) LV_SQ_END_E(72) LV_SQ_BEGIN(16) LV_SQ_E(24, 40) LV_SQ_O(32, 48) \
    LV_SQ_E(40, 56) LV_SQ_O(48, 64) LV_SQ_E(56, 72) LV_SQ_END_O(80) LV_SQ_BEGIN(24) \
    LV_SQ_E(32, 56) LV_SQ_O(40, 64) LV_SQ_E(48, 72) LV_SQ_O(56, 80) LV_SQ_END_E(88) \
    LV_SQ_BEGIN(32) LV_SQ_E(40, 72) LV_SQ_O(48, 80) LV_SQ_E(56, 88) LV_SQ_END_O(96) \
    LV_SQ_BEGIN(40) LV_SQ_E(48, 88) LV_SQ_O(56, 96) LV_SQ_END_E(104) LV_SQ_BEGIN(48) \
    LV_SQ_E(56, 104) LV_SQ_END_O(112)

namespace {

__attribute__((target("bmi2,adx"))) void sqrRows17(LvWord* r, const LvWord* a) {
    __asm__ volatile(LV_SQ_ROWS_17
                     :
                     : [a] "r"(a), [r] "r"(r)
                     : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

__attribute__((target("bmi2,adx"))) void sqrRows16(LvWord* r, const LvWord* a) {
    __asm__ volatile(LV_SQ_ROWS_16
                     :
                     : [a] "r"(a), [r] "r"(r)
                     : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

__attribute__((target("bmi2,adx"))) void sqrRows24(LvWord* r, const LvWord* a) {
    __asm__ volatile(LV_SQ_ROWS_24
                     :
                     : [a] "r"(a), [r] "r"(r)
                     : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

__attribute__((target("bmi2,adx"))) void sqrRows8(LvWord* r, const LvWord* a) {
    __asm__ volatile(LV_SQ_ROWS_8
                     :
                     : [a] "r"(a), [r] "r"(r)
                     : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

// The cross products a_i·a_j (i < j) of 32 words into r[0..64): the four
// diagonal blocks of eight words as rows in memory, then the three rectangles
// a[8p..8p+8)·a[8p+8..32) in blocks of eight rows with eight running words in
// registers, as in the 32-word reduction (redWindow32); each rectangle's carry
// runs up to r[63]. r[0] and r[63] stay zero.
__attribute__((target("bmi2,adx"), no_sanitize("address"))) void crossWindow32(LvWord* r,
                                                                               const LvWord* a) {
    for (int i = 0; i < 64; ++i) r[i] = 0;
    for (int p = 0; p < 4; ++p) sqrRows8(r + 16 * p, a + 8 * p);
    LvWord cy = 0;
    __asm__ volatile(
        // a[0..8) times a[8..32), added at r[8..).
        "mov 64(%[r]), %%rax\n\t"
        "mov 72(%[r]), %%rbx\n\t"
        "mov 80(%[r]), %%rcx\n\t"
        "mov 88(%[r]), %%rsi\n\t"
        "mov 96(%[r]), %%rdi\n\t"
        "mov 104(%[r]), %%r8\n\t"
        "mov 112(%[r]), %%r9\n\t"
        "mov 120(%[r]), %%r10\n\t"
        "mov 0(%[a]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 64(%[r])\n\t"
        "mov 8(%[a]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 72(%[r])\n\t"
        "mov 16(%[a]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 80(%[r])\n\t"
        "mov 24(%[a]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 88(%[r])\n\t"
        "mov 32(%[a]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 96(%[r])\n\t"
        "mov 40(%[a]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 104(%[r])\n\t"
        "mov 48(%[a]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 112(%[r])\n\t"
        "mov 56(%[a]), %%rdx\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 64(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 72(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 80(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 88(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 96(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 104(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 112(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 120(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r10, 120(%[r])\n\t"
        "add 128(%[r]), %%r11\n\t"
        "adc 136(%[r]), %%rax\n\t"
        "adc 144(%[r]), %%rbx\n\t"
        "adc 152(%[r]), %%rcx\n\t"
        "adc 160(%[r]), %%rsi\n\t"
        "adc 168(%[r]), %%rdi\n\t"
        "adc 176(%[r]), %%r8\n\t"
        "adc 184(%[r]), %%r9\n\t"
        "sbb %%r12, %%r12\n\t"
        "mov %%r12, %[cy]\n\t"
        "mov 0(%[a]), %%rdx\n\t"
        "xor %%r10, %%r10\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "adc $0, %%r10\n\t"
        "mov %%r11, 128(%[r])\n\t"
        "mov 8(%[a]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 136(%[r])\n\t"
        "mov 16(%[a]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 144(%[r])\n\t"
        "mov 24(%[a]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 152(%[r])\n\t"
        "mov 32(%[a]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 160(%[r])\n\t"
        "mov 40(%[a]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 168(%[r])\n\t"
        "mov 48(%[a]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 176(%[r])\n\t"
        "mov 56(%[a]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 184(%[r])\n\t"
        "mov %[cy], %%r12\n\t"
        "neg %%r12\n\t"
        "adc 192(%[r]), %%r10\n\t"
        "adc 200(%[r]), %%r11\n\t"
        "adc 208(%[r]), %%rax\n\t"
        "adc 216(%[r]), %%rbx\n\t"
        "adc 224(%[r]), %%rcx\n\t"
        "adc 232(%[r]), %%rsi\n\t"
        "adc 240(%[r]), %%rdi\n\t"
        "adc 248(%[r]), %%r8\n\t"
        "sbb %%r12, %%r12\n\t"
        "mov %%r12, %[cy]\n\t"
        "mov 0(%[a]), %%rdx\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r10, 192(%[r])\n\t"
        "mov 8(%[a]), %%rdx\n\t"
        "xor %%r10, %%r10\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "adc $0, %%r10\n\t"
        "mov %%r11, 200(%[r])\n\t"
        "mov 16(%[a]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 208(%[r])\n\t"
        "mov 24(%[a]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 216(%[r])\n\t"
        "mov 32(%[a]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 224(%[r])\n\t"
        "mov 40(%[a]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 232(%[r])\n\t"
        "mov 48(%[a]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 240(%[r])\n\t"
        "mov 56(%[a]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 248(%[r])\n\t"
        "mov %[cy], %%r12\n\t"
        "neg %%r12\n\t"
        "adc 256(%[r]), %%r9\n\t"
        "adc 264(%[r]), %%r10\n\t"
        "adc 272(%[r]), %%r11\n\t"
        "adc 280(%[r]), %%rax\n\t"
        "adc 288(%[r]), %%rbx\n\t"
        "adc 296(%[r]), %%rcx\n\t"
        "adc 304(%[r]), %%rsi\n\t"
        "adc 312(%[r]), %%rdi\n\t"
        "mov %%r9, 256(%[r])\n\t"
        "mov %%r10, 264(%[r])\n\t"
        "mov %%r11, 272(%[r])\n\t"
        "mov %%rax, 280(%[r])\n\t"
        "mov %%rbx, 288(%[r])\n\t"
        "mov %%rcx, 296(%[r])\n\t"
        "mov %%rsi, 304(%[r])\n\t"
        "mov %%rdi, 312(%[r])\n\t"
        "adcq $0, 320(%[r])\n\t"
        "adcq $0, 328(%[r])\n\t"
        "adcq $0, 336(%[r])\n\t"
        "adcq $0, 344(%[r])\n\t"
        "adcq $0, 352(%[r])\n\t"
        "adcq $0, 360(%[r])\n\t"
        "adcq $0, 368(%[r])\n\t"
        "adcq $0, 376(%[r])\n\t"
        "adcq $0, 384(%[r])\n\t"
        "adcq $0, 392(%[r])\n\t"
        "adcq $0, 400(%[r])\n\t"
        "adcq $0, 408(%[r])\n\t"
        "adcq $0, 416(%[r])\n\t"
        "adcq $0, 424(%[r])\n\t"
        "adcq $0, 432(%[r])\n\t"
        "adcq $0, 440(%[r])\n\t"
        "adcq $0, 448(%[r])\n\t"
        "adcq $0, 456(%[r])\n\t"
        "adcq $0, 464(%[r])\n\t"
        "adcq $0, 472(%[r])\n\t"
        "adcq $0, 480(%[r])\n\t"
        "adcq $0, 488(%[r])\n\t"
        "adcq $0, 496(%[r])\n\t"
        "adcq $0, 504(%[r])\n\t"
        // a[8..16) times a[16..32), added at r[24..).
        "mov 192(%[r]), %%rax\n\t"
        "mov 200(%[r]), %%rbx\n\t"
        "mov 208(%[r]), %%rcx\n\t"
        "mov 216(%[r]), %%rsi\n\t"
        "mov 224(%[r]), %%rdi\n\t"
        "mov 232(%[r]), %%r8\n\t"
        "mov 240(%[r]), %%r9\n\t"
        "mov 248(%[r]), %%r10\n\t"
        "mov 64(%[a]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 192(%[r])\n\t"
        "mov 72(%[a]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 200(%[r])\n\t"
        "mov 80(%[a]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 208(%[r])\n\t"
        "mov 88(%[a]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 216(%[r])\n\t"
        "mov 96(%[a]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 224(%[r])\n\t"
        "mov 104(%[a]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 232(%[r])\n\t"
        "mov 112(%[a]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 240(%[r])\n\t"
        "mov 120(%[a]), %%rdx\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 128(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 136(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 144(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 152(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 160(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 168(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 176(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 184(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r10, 248(%[r])\n\t"
        "add 256(%[r]), %%r11\n\t"
        "adc 264(%[r]), %%rax\n\t"
        "adc 272(%[r]), %%rbx\n\t"
        "adc 280(%[r]), %%rcx\n\t"
        "adc 288(%[r]), %%rsi\n\t"
        "adc 296(%[r]), %%rdi\n\t"
        "adc 304(%[r]), %%r8\n\t"
        "adc 312(%[r]), %%r9\n\t"
        "sbb %%r12, %%r12\n\t"
        "mov %%r12, %[cy]\n\t"
        "mov 64(%[a]), %%rdx\n\t"
        "xor %%r10, %%r10\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "adc $0, %%r10\n\t"
        "mov %%r11, 256(%[r])\n\t"
        "mov 72(%[a]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 264(%[r])\n\t"
        "mov 80(%[a]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 272(%[r])\n\t"
        "mov 88(%[a]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 280(%[r])\n\t"
        "mov 96(%[a]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 288(%[r])\n\t"
        "mov 104(%[a]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 296(%[r])\n\t"
        "mov 112(%[a]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 304(%[r])\n\t"
        "mov 120(%[a]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 312(%[r])\n\t"
        "mov %[cy], %%r12\n\t"
        "neg %%r12\n\t"
        "adc 320(%[r]), %%r10\n\t"
        "adc 328(%[r]), %%r11\n\t"
        "adc 336(%[r]), %%rax\n\t"
        "adc 344(%[r]), %%rbx\n\t"
        "adc 352(%[r]), %%rcx\n\t"
        "adc 360(%[r]), %%rsi\n\t"
        "adc 368(%[r]), %%rdi\n\t"
        "adc 376(%[r]), %%r8\n\t"
        "mov %%r10, 320(%[r])\n\t"
        "mov %%r11, 328(%[r])\n\t"
        "mov %%rax, 336(%[r])\n\t"
        "mov %%rbx, 344(%[r])\n\t"
        "mov %%rcx, 352(%[r])\n\t"
        "mov %%rsi, 360(%[r])\n\t"
        "mov %%rdi, 368(%[r])\n\t"
        "mov %%r8, 376(%[r])\n\t"
        "adcq $0, 384(%[r])\n\t"
        "adcq $0, 392(%[r])\n\t"
        "adcq $0, 400(%[r])\n\t"
        "adcq $0, 408(%[r])\n\t"
        "adcq $0, 416(%[r])\n\t"
        "adcq $0, 424(%[r])\n\t"
        "adcq $0, 432(%[r])\n\t"
        "adcq $0, 440(%[r])\n\t"
        "adcq $0, 448(%[r])\n\t"
        "adcq $0, 456(%[r])\n\t"
        "adcq $0, 464(%[r])\n\t"
        "adcq $0, 472(%[r])\n\t"
        "adcq $0, 480(%[r])\n\t"
        "adcq $0, 488(%[r])\n\t"
        "adcq $0, 496(%[r])\n\t"
        "adcq $0, 504(%[r])\n\t"
        // a[16..24) times a[24..32), added at r[40..).
        "mov 320(%[r]), %%rax\n\t"
        "mov 328(%[r]), %%rbx\n\t"
        "mov 336(%[r]), %%rcx\n\t"
        "mov 344(%[r]), %%rsi\n\t"
        "mov 352(%[r]), %%rdi\n\t"
        "mov 360(%[r]), %%r8\n\t"
        "mov 368(%[r]), %%r9\n\t"
        "mov 376(%[r]), %%r10\n\t"
        "mov 128(%[a]), %%rdx\n\t"
        "xor %%r11, %%r11\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "adc $0, %%r11\n\t"
        "mov %%rax, 320(%[r])\n\t"
        "mov 136(%[a]), %%rdx\n\t"
        "xor %%rax, %%rax\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "adc $0, %%rax\n\t"
        "mov %%rbx, 328(%[r])\n\t"
        "mov 144(%[a]), %%rdx\n\t"
        "xor %%rbx, %%rbx\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "adc $0, %%rbx\n\t"
        "mov %%rcx, 336(%[r])\n\t"
        "mov 152(%[a]), %%rdx\n\t"
        "xor %%rcx, %%rcx\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "adc $0, %%rcx\n\t"
        "mov %%rsi, 344(%[r])\n\t"
        "mov 160(%[a]), %%rdx\n\t"
        "xor %%rsi, %%rsi\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "adc $0, %%rsi\n\t"
        "mov %%rdi, 352(%[r])\n\t"
        "mov 168(%[a]), %%rdx\n\t"
        "xor %%rdi, %%rdi\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "adc $0, %%rdi\n\t"
        "mov %%r8, 360(%[r])\n\t"
        "mov 176(%[a]), %%rdx\n\t"
        "xor %%r8, %%r8\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r9\n\t" "adox %%r13, %%r10\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "adc $0, %%r8\n\t"
        "mov %%r9, 368(%[r])\n\t"
        "mov 184(%[a]), %%rdx\n\t"
        "xor %%r9, %%r9\n\t"
        "mulx 192(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r10\n\t" "adox %%r13, %%r11\n\t"
        "mulx 200(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r11\n\t" "adox %%r13, %%rax\n\t"
        "mulx 208(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rax\n\t" "adox %%r13, %%rbx\n\t"
        "mulx 216(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rbx\n\t" "adox %%r13, %%rcx\n\t"
        "mulx 224(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rcx\n\t" "adox %%r13, %%rsi\n\t"
        "mulx 232(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rsi\n\t" "adox %%r13, %%rdi\n\t"
        "mulx 240(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%rdi\n\t" "adox %%r13, %%r8\n\t"
        "mulx 248(%[a]), %%r12, %%r13\n\t" "adcx %%r12, %%r8\n\t" "adox %%r13, %%r9\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r10, 376(%[r])\n\t"
        "add 384(%[r]), %%r11\n\t"
        "adc 392(%[r]), %%rax\n\t"
        "adc 400(%[r]), %%rbx\n\t"
        "adc 408(%[r]), %%rcx\n\t"
        "adc 416(%[r]), %%rsi\n\t"
        "adc 424(%[r]), %%rdi\n\t"
        "adc 432(%[r]), %%r8\n\t"
        "adc 440(%[r]), %%r9\n\t"
        "mov %%r11, 384(%[r])\n\t"
        "mov %%rax, 392(%[r])\n\t"
        "mov %%rbx, 400(%[r])\n\t"
        "mov %%rcx, 408(%[r])\n\t"
        "mov %%rsi, 416(%[r])\n\t"
        "mov %%rdi, 424(%[r])\n\t"
        "mov %%r8, 432(%[r])\n\t"
        "mov %%r9, 440(%[r])\n\t"
        "adcq $0, 448(%[r])\n\t"
        "adcq $0, 456(%[r])\n\t"
        "adcq $0, 464(%[r])\n\t"
        "adcq $0, 472(%[r])\n\t"
        "adcq $0, 480(%[r])\n\t"
        "adcq $0, 488(%[r])\n\t"
        "adcq $0, 496(%[r])\n\t"
        "adcq $0, 504(%[r])\n\t"
        : [cy] "+m"(cy)
        : [r] "r"(r), [a] "r"(a)
        : "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13",
          "cc", "memory");
}

}  // namespace

// Four-word members of the fixed-size family: the classical product r = a·b and
// the word-by-word Montgomery reduction of t (8 words) with n' = np, both
// straight-line. The reduction leaves t·W^(−4) (not yet below n) in t[4..8) and
// returns the carry out of t[7].
__attribute__((target("bmi2,adx"))) void mul4Adx(LvWord* r, const LvWord* a, const LvWord* b) {
    r[0] = r[1] = r[2] = r[3] = 0;
    __asm__ volatile(
        "mov 0(%[x]), %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        LV_SQ_E(0, 0) LV_SQ_O(8, 8) LV_SQ_E(16, 16) LV_SQ_O(24, 24)
        LV_SQ_END_E(32)
        "mov 8(%[x]), %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        LV_SQ_E(0, 8) LV_SQ_O(8, 16) LV_SQ_E(16, 24) LV_SQ_O(24, 32)
        LV_SQ_END_E(40)
        "mov 16(%[x]), %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        LV_SQ_E(0, 16) LV_SQ_O(8, 24) LV_SQ_E(16, 32) LV_SQ_O(24, 40)
        LV_SQ_END_E(48)
        "mov 24(%[x]), %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        LV_SQ_E(0, 24) LV_SQ_O(8, 32) LV_SQ_E(16, 40) LV_SQ_O(24, 48)
        LV_SQ_END_E(56)
        :
        : [x] "r"(a), [a] "r"(b), [r] "r"(r)
        : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

__attribute__((target("bmi2,adx"))) LvWord red4Adx(LvWord* t, const LvWord* n, LvWord np) {
    LvWord un, extra = 0;
    __asm__ volatile(
        "mov 0(%[r]), %%rdx\n\t"
        "imul %[np], %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mulx 0(%[a]), %%r9, %%r10\n\t"
        "mov 0(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "mulx 8(%[a]), %%r9, %%r8\n\t"
        "mov 8(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 8(%[r])\n\t"
        "mov %%r11, %[un]\n\t"
        LV_SQ_E(16, 16) LV_SQ_O(24, 24)
        LV_SQ_FOLD("%%r8")
        "add %[extra], %%r8\n\t"
        "adc $0, %%r9\n\t"
        "add %%r8, 32(%[r])\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r9, %[extra]\n\t"
        "mov %[un], %%rdx\n\t"
        "imul %[np], %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mulx 0(%[a]), %%r9, %%r10\n\t"
        "mov 8(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "mulx 8(%[a]), %%r9, %%r8\n\t"
        "mov 16(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 16(%[r])\n\t"
        "mov %%r11, %[un]\n\t"
        LV_SQ_E(16, 24) LV_SQ_O(24, 32)
        LV_SQ_FOLD("%%r8")
        "add %[extra], %%r8\n\t"
        "adc $0, %%r9\n\t"
        "add %%r8, 40(%[r])\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r9, %[extra]\n\t"
        "mov %[un], %%rdx\n\t"
        "imul %[np], %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mulx 0(%[a]), %%r9, %%r10\n\t"
        "mov 16(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "mulx 8(%[a]), %%r9, %%r8\n\t"
        "mov 24(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 24(%[r])\n\t"
        "mov %%r11, %[un]\n\t"
        LV_SQ_E(16, 32) LV_SQ_O(24, 40)
        LV_SQ_FOLD("%%r8")
        "add %[extra], %%r8\n\t"
        "adc $0, %%r9\n\t"
        "add %%r8, 48(%[r])\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r9, %[extra]\n\t"
        "mov %[un], %%rdx\n\t"
        "imul %[np], %%rdx\n\t"
        "xor %%r8d, %%r8d\n\t"
        "mulx 0(%[a]), %%r9, %%r10\n\t"
        "mov 24(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "mulx 8(%[a]), %%r9, %%r8\n\t"
        "mov 32(%[r]), %%r11\n\t"
        "adcx %%r9, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r11, 32(%[r])\n\t"
        "mov %%r11, %[un]\n\t"
        LV_SQ_E(16, 40) LV_SQ_O(24, 48)
        LV_SQ_FOLD("%%r8")
        "add %[extra], %%r8\n\t"
        "adc $0, %%r9\n\t"
        "add %%r8, 56(%[r])\n\t"
        "adc $0, %%r9\n\t"
        "mov %%r9, %[extra]\n\t"
        : [un] "=&r"(un), [extra] "+r"(extra)
        : [a] "r"(n), [r] "r"(t), [np] "r"(np)
        : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
    return extra;
}

// r = s − top·m for top 0 or 1 (n ≥ 1): the multiples top·m_i come from MULX,
// which leaves the flags alone, so one SBB chain runs through all words and no
// branch depends on top. Four words per round, then single words.
#define LV_SUB_WORD(off)                              \
    "mulx " #off "(%[m]), %[w], %[hi]\n\t"            \
    "mov " #off "(%[s]), %[v]\n\t"                    \
    "sbb %[w], %[v]\n\t"                              \
    "mov %[v], " #off "(%[r])\n\t"
__attribute__((target("bmi2,adx"))) void subTopAdx(LvWord* r, const LvWord* s, LvWord top,
                                                   const LvWord* m, LvWordLen n) {
    unsigned long rounds = n / 4, singles = n % 4;
    LvWord w, v, hi;
    __asm__ volatile(
        "clc\n\t"
        "jrcxz 2f\n\t"
        "1:\n\t"
        LV_SUB_WORD(0) LV_SUB_WORD(8) LV_SUB_WORD(16) LV_SUB_WORD(24)
        "lea 32(%[m]), %[m]\n\t"  // LEA leaves CF alone
        "lea 32(%[s]), %[s]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "mov %[singles], %%rcx\n\t"
        "3:\n\t"
        "jrcxz 4f\n\t"
        LV_SUB_WORD(0)
        "lea 8(%[m]), %[m]\n\t"
        "lea 8(%[s]), %[s]\n\t"
        "lea 8(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jmp 3b\n\t"
        "4:\n\t"
        : [m] "+r"(m), [s] "+r"(s), [r] "+r"(r), "+c"(rounds), [w] "=&r"(w), [v] "=&r"(v),
          [hi] "=&r"(hi)
        : [singles] "m"(singles), "d"(top)
        : "cc", "memory");
}
#undef LV_SUB_WORD

// r[0..2n) = a²: the cross products a_i·a_j (i < j) row by row, then one pass that
// doubles them (ADCX chain) and adds the squares a_i² (ADOX chain), two words of a
// per round. A row's round counts stay in registers.
__attribute__((target("bmi2,adx"))) void sqrAdx(LvWord* r, const LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i) r[i] = 0;
    r[2 * n - 1] = 0;
    const LvWord* ac = a;
    LvWord* rb = r + 1;
    const LvWord* mc;
    LvWord* tc;
    const unsigned long len = n - 1;  // r12: words of the current row
    if (n == 32) crossWindow32(r, a);
    else if (n == 16) sqrRows16(r, a);
    else if (n == 17) sqrRows17(r, a);
    else if (n == 24) sqrRows24(r, a);
    else __asm__ volatile(
        "mov %[len], %%r12\n\t"
        "1:\n\t"
        "mov 0(%[ac]), %%rdx\n\t"
        "lea 8(%[ac]), %[ac]\n\t"
        "mov %[ac], %[mc]\n\t"
        "mov %[rb], %[tc]\n\t"
        "mov %%r12, %%r13\n\t"
        "shr $2, %%r13\n\t"
        "and $1, %%r13\n\t"
        "mov %%r12, %%r14\n\t"
        "and $3, %%r14\n\t"
        "mov %%r12, %%r9\n\t"
        "shr $3, %%r9\n\t"
        "mov %%r9, %%rcx\n\t"
        "xor %%r8d, %%r8d\n\t"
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
        "mov %%r13, %%rcx\n\t"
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
        "mov %%r14, %%rcx\n\t"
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
        "dec %%r12\n\t"
        "jnz 1b\n\t"
        : [ac] "+r"(ac), [rb] "+r"(rb), [mc] "=&r"(mc), [tc] "=&r"(tc)
        : [len] "r"(len)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory");
    unsigned long cnt = n / 2;
    const unsigned long odd = n % 2;
    ac = a;
    LvWord* rc = r;
    __asm__ volatile(
        "xor %%r8d, %%r8d\n\t"
        "jmp 2f\n\t"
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
        "mov 8(%[ac]), %%rdx\n\t"
        "mulx %%rdx, %%r9, %%r10\n\t"
        "mov 16(%[rc]), %%r8\n\t"
        "mov 24(%[rc]), %%r11\n\t"
        "adcx %%r8, %%r8\n\t"
        "adox %%r9, %%r8\n\t"
        "adcx %%r11, %%r11\n\t"
        "adox %%r10, %%r11\n\t"
        "mov %%r8, 16(%[rc])\n\t"
        "mov %%r11, 24(%[rc])\n\t"
        "lea 16(%[ac]), %[ac]\n\t"
        "lea 32(%[rc]), %[rc]\n\t"
        "lea -1(%[cnt]), %[cnt]\n\t"
        "2:\n\t"
        "jrcxz 3f\n\t"
        "jmp 1b\n\t"
        "3:\n\t"
        "mov %[odd], %[cnt]\n\t"
        "jrcxz 4f\n\t"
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
        "4:\n\t"
        : [ac] "+r"(ac), [rc] "+r"(rc), [cnt] "+c"(cnt)
        : [odd] "r"(odd)
        : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

}  // namespace lvcpu

#undef LV_RED_WORD
#undef LV_RED_PAIR
#undef LV_RED_UNROLLED
#undef LV_RED_16
#undef LV_RED_24
#undef LV_RED_32
#undef LV_RED_48
#undef LV_MUL_WORD
#undef LV_MUL_PAIR
#undef LV_MUL_ODD
#undef LV_MUL_16
#undef LV_MUL_24
#undef LV_MUL_32
#undef LV_MUL_UNROLLED
#undef LV_SQ_WORD
#undef LV_SQ_E
#undef LV_SQ_O
#undef LV_SQ_BEGIN
#undef LV_SQ_FOLD
#undef LV_SQ_END_E
#undef LV_SQ_END_O
#undef LV_SQ_ROWS_16
#undef LV_SQ_ROWS_17
#undef LV_SQ_ROWS_24
#undef LV_SQ_ROWS_8

#endif
