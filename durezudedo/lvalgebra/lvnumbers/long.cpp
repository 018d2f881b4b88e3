// Copying, clearing, addition, subtraction, comparison, bits and shifts.
#include "lvlong.h"
#include "lvwordops.h"

#include <cstdarg>

using namespace lvw;

void longAssign(LvWord* d, const LvWord* s, LvWordLen n) {
    // Top word first: a destination above an overlapping source is copied correctly.
    for (LvWordLen i = n; i > 0; --i) d[i - 1] = s[i - 1];
}

void longAssign(LvWord* d, const LvWord* s, LvWordLen n, int k) {
    const unsigned width = 64u / (unsigned)k;
    for (LvWordLen i = 0; i < n / (LvWordLen)k; ++i) {
        LvWord w = 0;
        for (int j = k - 1; j >= 0; --j) {
            w = (width == 64 ? 0 : (w << width)) + s[i * k + j];
        }
        d[i] = w;
    }
}

void longvAssign(LvWord* d, LvWordLen nd, const LvWord* s, LvWordLen ns) {
    if (ns < nd) {
        for (LvWordLen i = ns; i < nd; ++i) d[i] = 0;
        longAssign(d, s, ns);
    } else {
        longAssign(d, s, nd);
    }
}

void longSwap(LvWord* a, LvWord* b, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i) {
        LvWord t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void longClear(LvWord* p, LvWordLen n) { wipe(p, n); }

void longvClear(unsigned count, ...) {
    va_list ap;
    va_start(ap, count);
    for (unsigned i = 0; i < count; ++i) {
        LvWord* p = va_arg(ap, LvWord*);
        LvWordLen n = va_arg(ap, LvWordLen);
        longClear(p, n);
    }
    va_end(ap);
}

LvWord longAdd(LvWord* a, const LvWord* b, LvWordLen n, LvWord c) {
    for (LvWordLen i = 0; i < n; ++i) a[i] = addc(a[i], b[i], c);
    return c;
}

LvWord longSub(LvWord* a, const LvWord* b, LvWordLen n, LvWord c) {
    for (LvWordLen i = 0; i < n; ++i) a[i] = subb(a[i], b[i], c);
    return c;
}

LvWord longInc(LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i) {
        if (++a[i] != 0) return 0;
    }
    return 1;
}

LvWord longDec(LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i) {
        if (a[i]-- != 0) return 0;
    }
    return 1;
}

LvWord longvAdd(LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb, LvWord c) {
    c = longAdd(a, b, nb, c);
    if (c && nb < na) c = longInc(a + nb, na - nb);
    return c;
}

LvWord longvSub(LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb, LvWord c) {
    c = longSub(a, b, nb, c);
    if (c && nb < na) c = longDec(a + nb, na - nb);
    return c;
}

LvWord longvAdd(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord c,
                LvWord* r, LvWordLen nr) {
    const LvWord* l = x;
    LvWordLen nl = nx;
    const LvWord* s = y;
    LvWordLen ns = ny;
    if (ny > nx) {
        l = y; nl = ny; s = x; ns = nx;
    }
    longvAssign(r, nr, l, nl);
    // Only the words r holds take part; callers give nr at least nl.
    LvWordLen len = nl < nr ? nl : nr;
    LvWordLen sl = ns < len ? ns : len;
    return longvAdd(r, len, s, sl, c);
}

LvWord longvSub(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord c,
                LvWord* r, LvWordLen nr) {
    const LvWord* l = x;
    LvWordLen nl = nx;
    const LvWord* s = y;
    LvWordLen ns = ny;
    if (ny > nx) {
        l = y; nl = ny; s = x; ns = nx;
    }
    longvAssign(r, nr, l, nl);
    LvWordLen len = nl < nr ? nl : nr;
    LvWordLen sl = ns < len ? ns : len;
    return longvSub(r, len, s, sl, c);
}

int longCmp(const LvWord* a, const LvWord* b, LvWordLen n) {
    for (LvWordLen i = n; i > 0; --i) {
        if (a[i - 1] != b[i - 1]) return a[i - 1] > b[i - 1] ? 1 : -1;
    }
    return 0;
}

int longvCmp(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb) {
    if (na > nb) {
        for (LvWordLen i = nb; i < na; ++i)
            if (a[i]) return 1;
        return longCmp(a, b, nb);
    }
    if (nb > na) {
        for (LvWordLen i = na; i < nb; ++i)
            if (b[i]) return -1;
    }
    return longCmp(a, b, na);
}

bool longEqualsZero(const LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i < n; ++i)
        if (a[i]) return false;
    return true;
}

bool longEqualsOne(const LvWord* a, LvWordLen n) { return longEqualsDigit(a, n, 1); }

bool longEqualsDigit(const LvWord* a, LvWordLen n, LvWord d) {
    if (a[0] != d) return false;
    return longEqualsZero(a + 1, n - 1);
}

int longCmpDigit(const LvWord* a, LvWordLen n, LvWord d) { return longvCmp(a, n, &d, 1); }

LvWord longAddDigit(LvWord* a, LvWordLen n, LvWord d) { return longvAdd(a, n, &d, 1, 0); }

LvWord longSubDigit(LvWord* a, LvWordLen n, LvWord d) { return longvSub(a, n, &d, 1, 0); }

void longAssignDigit(LvWord* a, LvWordLen n, LvWord d) {
    a[0] = d;
    for (LvWordLen i = 1; i < n; ++i) a[i] = 0;
}

unsigned longOldestBit(const LvWord* a, LvWordLen n) {
    for (LvWordLen i = n; i > 0; --i) {
        if (a[i - 1]) return 64u * (i - 1) + bitLen(a[i - 1]) - 1;
    }
    return ~0u;
}

unsigned longOldestNibble(const LvWord* a, LvWordLen n) {
    unsigned b = longOldestBit(a, n);
    return b == ~0u ? b : b / 4;
}

unsigned longOldestOctet(const LvWord* a, LvWordLen n) {
    unsigned b = longOldestBit(a, n);
    return b == ~0u ? b : b / 8;
}

unsigned longOldestWord(const LvWord* a, LvWordLen n) {
    unsigned b = longOldestBit(a, n);
    return b == ~0u ? b : b / 64;
}

unsigned longGetBit(const LvWord* a, LvWordLen n, unsigned i) {
    if (i / 64 >= n) return ~0u;
    return (unsigned)((a[i / 64] >> (i % 64)) & 1);
}

unsigned longSetBit(LvWord* a, LvWordLen n, unsigned i) {
    if (i / 64 >= n) return ~0u;
    a[i / 64] |= (LvWord)1 << (i % 64);
    return 0;
}

unsigned longInvertBit(LvWord* a, LvWordLen n, unsigned i) {
    if (i / 64 >= n) return ~0u;
    a[i / 64] ^= (LvWord)1 << (i % 64);
    return 0;
}

unsigned longClearBit(LvWord* a, LvWordLen n, unsigned i) {
    if (i / 64 >= n) return ~0u;
    a[i / 64] &= ~((LvWord)1 << (i % 64));
    return 0;
}

unsigned longGetNibble(const LvWord* a, LvWordLen n, unsigned k) {
    if (k / 16 >= n) return ~0u;
    return (unsigned)((a[k / 16] >> (4 * (k % 16))) & 0xF);
}

void longWordShr(LvWord* a, LvWordLen n, unsigned k) {
    if (k == 0 || k > n) return;
    for (LvWordLen i = 0; i + k < n; ++i) a[i] = a[i + k];
    for (LvWordLen i = n - k; i < n; ++i) a[i] = 0;
}

void longWordShl(LvWord* a, LvWordLen n, unsigned k) {
    if (k == 0 || k > n) return;
    for (LvWordLen i = n; i > k; --i) a[i - 1] = a[i - 1 - k];
    for (LvWordLen i = 0; i < k; ++i) a[i] = 0;
}

void longSingleBitShr(LvWord* a, LvWordLen n) {
    for (LvWordLen i = 0; i + 1 < n; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
    if (n) a[n - 1] >>= 1;
}

void longSingleBitShl(LvWord* a, LvWordLen n) {
    for (LvWordLen i = n; i > 1; --i) a[i - 1] = (a[i - 1] << 1) | (a[i - 2] >> 63);
    if (n) a[0] <<= 1;
}

LvWord longBitShr(LvWord* a, LvWordLen n, unsigned s) {
    if (s == 0 || n == 0 || s > 64u * n) return 0;
    const unsigned k = s / 64, b = s % 64;
    LvWord out;
    if (b == 0) {
        out = a[k - 1];
    } else {
        out = a[k] << (64 - b);
    }
    longWordShr(a, n, k);
    if (b) {
        const LvWordLen m = n - k;
        for (LvWordLen i = 0; i + 1 < m; ++i) a[i] = (a[i] >> b) | (a[i + 1] << (64 - b));
        a[m - 1] >>= b;
    }
    return out;
}

LvWord longBitShl(LvWord* a, LvWordLen n, unsigned s) {
    if (s == 0 || n == 0 || s > 64u * n) return 0;
    const unsigned k = s / 64, b = s % 64;
    LvWord out;
    if (b == 0) {
        out = a[n - k];
    } else {
        out = a[n - 1 - k] >> (64 - b);
    }
    longWordShl(a, n, k);
    if (b) {
        for (LvWordLen i = n; i > k + 1; --i) a[i - 1] = (a[i - 1] << b) | (a[i - 2] >> (64 - b));
        a[k] <<= b;
    }
    return out;
}

LvWord longOctetShr(LvWord* a, LvWordLen n, unsigned k) { return longBitShr(a, n, 8 * k); }

LvWord longOctetShl(LvWord* a, LvWordLen n, unsigned k) { return longBitShl(a, n, 8 * k); }

LvWord longMontFactor(LvWord n0) {
    LvWord x = 2 - n0;  // exact modulo 4 for odd n0
    for (int i = 0; i < 5; ++i) x *= 2 - n0 * x;
    return (LvWord)0 - x;
}
