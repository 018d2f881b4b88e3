// Deliberately leaky kernels: the binary-level constant-time check must report
// each of them (a check of the check), compiled with the same options as the
// kernels it checks. Never linked into anything.
#include <immintrin.h>

#include <cstdint>

#include "lvlong.h"

namespace ctcontrol {

// A loop whose count is a secret word: a branch on the secret.
void secretCount(LvWord* r, const LvWord* s, LvWordLen n) {
    const LvWord count = s[0] & 15;
    for (LvWord i = 0; i < count && i < n; ++i) r[i] = s[i] ^ (LvWord)i;
}

// A table entry chosen by a secret word: a memory index from the secret.
LvWord secretIndex(const LvWord* table, const LvWord* s) { return table[s[0] & 15]; }

// The carry of an ADCX chain over secret words tested by a jump, in
// assembly as the MULX/ADX kernels are written.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("bmi2,adx"))) LvWord secretCarryJump(const LvWord* s) {
    LvWord out;
    __asm__ volatile(
        "xor %%eax, %%eax\n\t"
        "mov 0(%[s]), %%r8\n\t"
        "adcx 8(%[s]), %%r8\n\t"
        "jnc 1f\n\t"
        "mov $1, %%eax\n\t"
        "1:\n\t"
        "mov %%rax, %[out]\n\t"
        : [out] "=r"(out)
        : [s] "r"(s)
        : "rax", "r8", "cc", "memory");
    return out;
}
#endif

// The fold of bit 521 of a P-521 value carried up word by word only while a
// carry is left: a loop that ends on a secret carry.
void p521CarryWhile(LvWord* v) {
    LvWord e = v[8] >> 9;
    v[8] &= 0x1FF;
    for (unsigned i = 0; i < 9 && e; ++i) {
        const LvWord s = v[i] + e;
        e = s < e;
        v[i] = s;
    }
}

// The carry-correction row of a P-384-style reduction read with the signed
// carry count (-1 ... 3) out of the top word as the row's index, instead of
// by masks over every row: a memory index from the secret.
void carryRowIndex(LvWord* v, const LvWord* rows, const LvWord* t) {
    const int64_t k = (int64_t)(t[6] & 3) - 1;
    const LvWord* row = rows + 6 * (k + 1);
    unsigned char cy = 0;
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned __int128 s = (unsigned __int128)t[i] + row[i] + cy;
        v[i] = (LvWord)s;
        cy = (unsigned char)(s >> 64);
    }
}

// The last step of a four-word Montgomery product done as a schoolbook
// compare: the result against the modulus word by word from the top, left at
// the first word that differs, and the modulus taken off under a branch.
void montFinishCompare(LvWord* t, const LvWord* m, LvWord count) {
    for (unsigned i = 0; i < 4; ++i) t[i] = t[i + 4];
    bool sub = count != 0;
    if (!sub) {
        sub = true;  // equal counts as greater-or-equal
        for (unsigned i = 4; i-- > 0;)
            if (t[i] != m[i]) {
                sub = t[i] > m[i];
                break;
            }
    }
    if (sub) {
        LvWord br = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const LvWord d = t[i] - m[i] - br;
            br = (t[i] < m[i]) | ((t[i] == m[i]) & br);
            t[i] = d;
        }
    }
}

// A row's carry added into the upper half of a four-word Montgomery product's
// double-length value, word by word while a carry is left: a loop ended by
// the carry's value.
LvWord montCarryUp(LvWord* t, LvWord c) {
    for (unsigned j = 4; c && j < 8; ++j) {
        t[j] += c;
        c = t[j] < c ? 1 : 0;
    }
    return c;
}

// An affine conversion that skips the inverse where Z is already the
// Montgomery 1 (a point kept affine), as a variable-time one does: a branch on
// the secret Z.
void affineUnitZ(LvWord* x, const LvWord* P, const LvWord* one, unsigned n) {
    unsigned i = 0;
    while (i < n && P[2 * n + i] == one[i]) ++i;
    if (i == n) {
        for (unsigned j = 0; j < n; ++j) x[j] = P[j];
        return;
    }
    for (unsigned j = 0; j < n; ++j) x[j] = P[j] ^ P[2 * n + j];
}

// a = a·w mod W^n, one row of a product.
inline void mulRow(LvWord* a, LvWord w, unsigned n) {
    unsigned __int128 c = 0;
    for (unsigned i = 0; i < n; ++i) {
        c += (unsigned __int128)a[i] * w;
        a[i] = (LvWord)c;
        c >>= 64;
    }
}

// A power by square and multiply on the bits of a secret exponent, the
// product by the base taken only where the bit is set, as a variable-time
// power does (the DSA nonce's power by fixed windows replaces it): a branch
// on the secret. One-word rows stand for the products.
void squareMultiplyBits(LvWord* acc, const LvWord* x, const LvWord* e, unsigned bits, unsigned n) {
    for (unsigned i = bits; i-- > 0;) {
        mulRow(acc, acc[0], n);
        if ((e[i / 64] >> (i % 64)) & 1) mulRow(acc, x[0], n);
    }
}

// The division steps of the masking value's inverse (inverse_ct.cpp) ended
// once g is zero, as a variable-time inverse ends them: a loop that ends on
// the secret.
int64_t divstepsUntilZero(int64_t delta, LvWord f, LvWord g, int64_t* t) {
    LvWord u = 1, v = 0, q = 0, r = 1;
    for (int i = 0; i < 62 && g != 0; ++i) {
        LvWord sw = (LvWord)((0 - delta) >> 63) & (0 - (g & 1));
        __asm__("" : "+r"(sw));
        const LvWord xf = (f ^ g) & sw, xu = (u ^ q) & sw, xv = (v ^ r) & sw;
        f ^= xf;
        u ^= xu;
        v ^= xv;
        g = ((g ^ xf) ^ sw) - sw;
        q = ((q ^ xu) ^ sw) - sw;
        r = ((r ^ xv) ^ sw) - sw;
        delta = (int64_t)(((LvWord)delta ^ sw) - sw) + 1;
        LvWord odd = 0 - (g & 1);
        __asm__("" : "+r"(odd));
        g = (g + (f & odd)) >> 1;
        q += u & odd;
        r += v & odd;
        u <<= 1;
        v <<= 1;
    }
    t[0] = (int64_t)u;
    t[1] = (int64_t)v;
    t[2] = (int64_t)q;
    t[3] = (int64_t)r;
    return delta;
}

// The same selection done right (every entry read under a mask the compiler
// cannot see through): the check must pass it, so that a report on the others
// is about the leak. Without the barrier clang turns the masks back into a
// branch per entry, which the check reports.
LvWord maskedSelect(const LvWord* table, const LvWord* s) {
    const LvWord want = s[0] & 15;
    LvWord acc = 0;
    for (LvWord j = 0; j < 16; ++j) {
        const LvWord d = j ^ want;
        LvWord mask = ((d | (0 - d)) >> 63) - 1;
        __asm__("" : "+r"(mask));
        acc |= table[j] & mask;
    }
    return acc;
}

// An AES S-box looked up by a secret octet (a table implementation of the
// rounds the AES-NI kernels replace): a memory index from the secret.
LvWord aesSboxIndex(const unsigned char* sbox, const unsigned char* s) { return sbox[s[0]]; }

// GHASH by a table of the 16 multiples of H, indexed by a secret nibble of
// the running value: a memory index from the secret.
void ghashTableIndex(LvWord* y, const LvWord* table, const LvWord* x) {
    LvWord acc0 = 0, acc1 = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const LvWord nib = (x[i / 8] >> (4 * (i % 8))) & 15;
        acc0 ^= table[2 * nib];
        acc1 ^= table[2 * nib + 1];
    }
    y[0] = acc0;
    y[1] = acc1;
}

// AES-NI rounds that stop early when the state is zero (as a stitched loop
// that tests the block would): a branch on the secret.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("aes,sse4.1"))) void aesniEarlyExit(unsigned char* out, const unsigned char* key,
                                                            const unsigned char* in) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    for (int r = 0; r < 10; ++r) {
        b = _mm_aesenc_si128(b, k);
        if (_mm_testz_si128(b, b)) break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}
#endif

// The word count of a value with its zero top words dropped, as a number
// normalises itself: a loop that ends on the secret message's length.
LvWordLen normalizedWords(const LvWord* v, LvWordLen n) {
    while (n > 0 && v[n - 1] == 0) --n;
    return n;
}

// A conversion to octets that writes only the significant ones (the leading
// zeros of the message dropped): a branch per octet on the secret.
unsigned octetsStripZeros(unsigned char* out, const LvWord* v, LvWordLen n) {
    unsigned len = 0;
    bool lead = true;
    for (unsigned i = 8 * n; i-- > 0;) {
        const unsigned char o = static_cast<unsigned char>(v[i / 8] >> (8 * (i % 8)));
        if (lead && o == 0) continue;
        lead = false;
        out[len++] = o;
    }
    return len;
}

// A PKCS#1 v1.5 unpadding that stops at the separator and copies the message
// after it: a branch on the secret block.
unsigned unpadEarlyExit(const unsigned char* em, unsigned k, unsigned char* out) {
    if (em[0] != 0 || em[1] != 2) return 0;
    unsigned i = 2;
    while (i < k && em[i] != 0) ++i;
    unsigned n = 0;
    for (++i; i < k; ++i) out[n++] = em[i];
    return n;
}

// The premaster chosen by a branch on whether the message had the length
// wanted: a branch on the secret length.
void premasterByBranch(const unsigned char* msg, unsigned have, unsigned want, const unsigned char* fallback,
                       unsigned char* out) {
    const unsigned char* from = have == want ? msg : fallback;
    for (unsigned i = 0; i < want; ++i) out[i] = from[i];
}

// The check of the private result against the input left at the first word
// that differs: a branch on the secret power.
bool checkCompareEarly(const LvWord* r, const LvWord* x, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i)
        if (r[i] != x[i]) return false;
    return true;
}

}  // namespace ctcontrol
