// Word-level products and powers in Z/nZ[ζ_m], m = p^k.
#include "cyclokernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <x86intrin.h>
#endif

#include "LvException.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvzn.h"

namespace lvcyclo {

namespace {

// Below these lengths a product (square) of polynomials is schoolbook; from
// them on, Karatsuba halves it.
const unsigned int KARATSUBA_MUL = 4;
const unsigned int KARATSUBA_SQR = 4;

unsigned int smallestFactor(unsigned int m) {
    for (unsigned int d = 2; d * d <= m; ++d)
        if (m % d == 0) return d;
    return m;
}

// Accumulator words needed by a product recursion of s coefficients.
size_t recursionWords(unsigned int s, unsigned int threshold, unsigned int W, unsigned int AW) {
    if (s < threshold) return AW + (size_t)s * W;
    const unsigned int h = (s + 1) / 2;
    return 2 * (size_t)h * W + (2 * (size_t)h - 1) * AW + recursionWords(h, threshold, W, AW);
}

void wordsOf(const LvN& x, LvWord* d, unsigned int n) { longvAssign(d, n, x.words(), x.digits()); }

// Carry chains kept inline: the accumulators are added and subtracted far more
// often than their few words would repay a call.
#if defined(__x86_64__) && defined(__GNUC__)
// Two words per round in one carry chain (DEC and LEA leave the carry alone);
// an odd last word goes through the intrinsic.
inline void addTo(LvWord* a, const LvWord* b, unsigned int n) {
    unsigned long pairs = n / 2;
    unsigned char c = 0;
    LvWord* pa = a;
    const LvWord* pb = b;
    if (pairs) {
        __asm__ volatile(
            "clc\n\t"
            "1:\n\t"
            "mov 0(%[b]), %%rax\n\t"
            "adc %%rax, 0(%[a])\n\t"
            "mov 8(%[b]), %%rax\n\t"
            "adc %%rax, 8(%[a])\n\t"
            "lea 16(%[a]), %[a]\n\t"
            "lea 16(%[b]), %[b]\n\t"
            "dec %[k]\n\t"
            "jnz 1b\n\t"
            "setc %[c]\n\t"
            : [a] "+r"(pa), [b] "+r"(pb), [k] "+r"(pairs), [c] "=r"(c)
            :
            : "rax", "cc", "memory");
    }
    if (n & 1) _addcarry_u64(c, *pa, *pb, reinterpret_cast<unsigned long long*>(pa));
}

inline void subFrom(LvWord* a, const LvWord* b, unsigned int n) {
    unsigned long pairs = n / 2;
    unsigned char c = 0;
    LvWord* pa = a;
    const LvWord* pb = b;
    if (pairs) {
        __asm__ volatile(
            "clc\n\t"
            "1:\n\t"
            "mov 0(%[b]), %%rax\n\t"
            "sbb %%rax, 0(%[a])\n\t"
            "mov 8(%[b]), %%rax\n\t"
            "sbb %%rax, 8(%[a])\n\t"
            "lea 16(%[a]), %[a]\n\t"
            "lea 16(%[b]), %[b]\n\t"
            "dec %[k]\n\t"
            "jnz 1b\n\t"
            "setc %[c]\n\t"
            : [a] "+r"(pa), [b] "+r"(pb), [k] "+r"(pairs), [c] "=r"(c)
            :
            : "rax", "cc", "memory");
    }
    if (n & 1) _subborrow_u64(c, *pa, *pb, reinterpret_cast<unsigned long long*>(pa));
}
#else
inline void addTo(LvWord* a, const LvWord* b, unsigned int n) {
    unsigned __int128 c = 0;
    for (unsigned int i = 0; i < n; ++i) {
        c += (unsigned __int128)a[i] + b[i];
        a[i] = (LvWord)c;
        c >>= 64;
    }
}

inline void subFrom(LvWord* a, const LvWord* b, unsigned int n) {
    LvWord borrow = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const LvWord x = a[i], y = b[i];
        a[i] = x - y - borrow;
        borrow = (x < y) | ((x == y) & borrow);
    }
}
#endif

// a = 2·a over n words (modulo 2^(64·n)).
inline void doubleIt(LvWord* a, unsigned int n) {
    for (unsigned int i = n; i-- > 1;) a[i] = (a[i] << 1) | (a[i - 1] >> 63);
    a[0] <<= 1;
}

// a[pos..n) += c.
inline void carryInto(LvWord* a, unsigned int pos, unsigned int n, LvWord c) {
    for (; c && pos < n; ++pos) {
        a[pos] += c;
        c = a[pos] < c;
    }
}

}  // namespace

bool Kernel::applies(unsigned int m, const LvN& n) {
    if (m < 2 || !n.isOdd() || n.digits() == 0 || (n.digits() == 1 && n.asUI() < 3)) return false;
    const unsigned int p = smallestFactor(m);
    unsigned int x = m;
    while (x % p == 0) x /= p;
    return x == 1;
}

Kernel::Kernel(unsigned int m, const LvN& n)
    : m_(m), p_(smallestFactor(m)), phi_(0), step_(0), w_(n.digits()), W_(n.digits() + 1),
      AW_(2 * (n.digits() + 1)), minv_(0), top_(0) {
    step_ = m_ / p_;
    phi_ = step_ * (p_ - 1);
    mod_.assign(W_, 0);
    wordsOf(n, mod_.data(), W_);
    // Newton's iteration doubles the correct low bits of the inverse.
    LvWord inv = mod_[0];
    for (int i = 0; i < 6; ++i) inv *= 2 - mod_[0] * inv;
    minv_ = (LvWord)0 - inv;
    r2_.assign(W_, 0);
    one_.assign(W_, 0);
    wordsOf((LvN(1, 1) << (128 * W_)) % n, r2_.data(), W_);
    wordsOf((LvN(1, 1) << (64 * W_)) % n, one_.data(), W_);
    const size_t rec = recursionWords(phi_, KARATSUBA_MUL, W_, AW_);
    const size_t recSqr = recursionWords(phi_, KARATSUBA_SQR, W_, AW_);
    arena_.assign((2 * (size_t)phi_ - 1) * AW_ + AW_ + (rec > recSqr ? rec : recSqr), 0);
}

LvWord* Kernel::take(size_t words) {
    if (top_ + words > arena_.size())
        LV_THROW(LvInternalErrorException, "Cyclotomic product scratch exhausted.",
                 "LvWord* lvcyclo::Kernel::take(size_t)");
    LvWord* p = arena_.data() + top_;
    top_ += words;
    return p;
}

// t (AW words) = a·b for coefficients of W words whose top word is small.
void Kernel::prodCoef(LvWord* t, const LvWord* a, const LvWord* b) const {
    const unsigned int w = w_;
    longClassicMul(t, a, w, b, w);
    t[2 * w] = 0;
    t[2 * w + 1] = 0;
    const LvWord ta = a[w], tb = b[w];
    if (ta) {
        const LvWord c[1] = {longAddMultiple(t + w, b, ta, w)};
        longvAdd(t + 2 * w, 2, c, 1, 0);
    }
    if (tb) {
        const LvWord c[1] = {longAddMultiple(t + w, a, tb, w)};
        longvAdd(t + 2 * w, 2, c, 1, 0);
    }
    if (ta && tb) {
        const unsigned __int128 tt = (unsigned __int128)ta * tb;
        const LvWord x[2] = {(LvWord)tt, (LvWord)(tt >> 64)};
        longAdd(t + 2 * w, x, 2, 0);
    }
}

// acc (AW words) += a·b, row by row straight into the accumulator.
void Kernel::macCoef(LvWord* acc, const LvWord* a, const LvWord* b) const {
    const unsigned int la = a[w_] ? W_ : w_, lb = b[w_] ? W_ : w_;
    for (unsigned int k = 0; k < lb; ++k) {
        if (!b[k]) continue;
        carryInto(acc, k + la, AW_, longAddMultiple(acc + k, a, b[k], la));
    }
}

void Kernel::sqrCoef(LvWord* t, const LvWord* a) const {
    const unsigned int w = w_;
    longClassicSqr(t, a, w);
    t[2 * w] = 0;
    t[2 * w + 1] = 0;
    const LvWord ta = a[w];
    if (ta) {
        for (int twice = 0; twice < 2; ++twice) {
            const LvWord c[1] = {longAddMultiple(t + w, a, ta, w)};
            longvAdd(t + 2 * w, 2, c, 1, 0);
        }
        const unsigned __int128 tt = (unsigned __int128)ta * ta;
        const LvWord x[2] = {(LvWord)tt, (LvWord)(tt >> 64)};
        longAdd(t + 2 * w, x, 2, 0);
    }
}

// out (2s − 1 accumulators) = a·b (s coefficients each), over the integers.
void Kernel::mulRec(LvWord* out, const LvWord* a, const LvWord* b, unsigned int s) {
    const unsigned int W = W_, AW = AW_;
    const size_t mark = top_;
    if (s < KARATSUBA_MUL) {
        longClear(out, (2 * s - 1) * AW);
        for (unsigned int i = 0; i < s; ++i)
            for (unsigned int j = 0; j < s; ++j) macCoef(out + (i + j) * AW, a + i * W, b + j * W);
        return;
    }
    const unsigned int h = (s + 1) / 2, l = s - h;
    mulRec(out, a, b, h);
    longClear(out + (2 * h - 1) * AW, AW);
    mulRec(out + 2 * h * AW, a + h * W, b + h * W, l);
    LvWord* sa = take(2 * (size_t)h * W);
    LvWord* sb = sa + h * W;
    longAssign(sa, a, h * W);
    longAssign(sb, b, h * W);
    for (unsigned int i = 0; i < l; ++i) {
        addTo(sa + i * W, a + (h + i) * W, W);
        addTo(sb + i * W, b + (h + i) * W, W);
    }
    LvWord* mid = take((2 * (size_t)h - 1) * AW);
    mulRec(mid, sa, sb, h);
    for (unsigned int i = 0; i < 2 * h - 1; ++i) subFrom(mid + i * AW, out + i * AW, AW);
    for (unsigned int i = 0; i + 1 < 2 * l; ++i) subFrom(mid + i * AW, out + (2 * h + i) * AW, AW);
    for (unsigned int i = 0; i < 2 * h - 1; ++i) addTo(out + (h + i) * AW, mid + i * AW, AW);
    top_ = mark;
}

void Kernel::sqrRec(LvWord* out, const LvWord* a, unsigned int s) {
    const unsigned int W = W_, AW = AW_;
    const size_t mark = top_;
    if (s < KARATSUBA_SQR) {
        // Squares written straight into the even accumulators, the odd ones
        // cleared, then the cross products against the doubled coefficients
        // (2·a_i still fits the spare word; doubling s coefficients is cheaper
        // than doubling 2s − 1 accumulators).
        for (unsigned int i = 0; i < s; ++i) {
            sqrCoef(out + 2 * i * AW, a + i * W);
            if (i + 1 < s) longClear(out + (2 * i + 1) * AW, AW);
        }
        LvWord* twice = take((size_t)s * W);
        longAssign(twice, a, s * W);
        for (unsigned int i = 0; i + 1 < s; ++i) {
            doubleIt(twice + i * W, W);
            for (unsigned int j = i + 1; j < s; ++j) macCoef(out + (i + j) * AW, twice + i * W, a + j * W);
        }
        top_ = mark;
        return;
    }
    const unsigned int h = (s + 1) / 2, l = s - h;
    sqrRec(out, a, h);
    longClear(out + (2 * h - 1) * AW, AW);
    sqrRec(out + 2 * h * AW, a + h * W, l);
    LvWord* sa = take((size_t)h * W);
    longAssign(sa, a, h * W);
    for (unsigned int i = 0; i < l; ++i) addTo(sa + i * W, a + (h + i) * W, W);
    LvWord* mid = take((2 * (size_t)h - 1) * AW);
    sqrRec(mid, sa, h);
    for (unsigned int i = 0; i < 2 * h - 1; ++i) subFrom(mid + i * AW, out + i * AW, AW);
    for (unsigned int i = 0; i + 1 < 2 * l; ++i) subFrom(mid + i * AW, out + (2 * h + i) * AW, AW);
    for (unsigned int i = 0; i < 2 * h - 1; ++i) addTo(out + (h + i) * AW, mid + i * AW, AW);
    top_ = mark;
}

// dst (W words) = t·R^(−1) mod n for the magnitude t (AW words, below n·R),
// negated when the accumulator was negative. t is destroyed.
void Kernel::redc(LvWord* dst, LvWord* t, bool negative) const {
    longMontgomeryReduction(t, mod_.data(), minv_, W_);
    if (negative && !longEqualsZero(t, W_)) {
        longAssign(dst, mod_.data(), W_);
        longSub(dst, t, W_, 0);
    } else {
        longAssign(dst, t, W_);
    }
}

// The 2φ − 1 product accumulators c reduced modulo x^m − 1 (coefficient i
// gains i + m) and then modulo Φ_m = Σ x^(j·m/p): coefficient l of the result
// loses the folded coefficient φ + (l mod m/p), and nothing cascades.
void Kernel::reduce(Elem& r, const LvWord* c) {
    const unsigned int AW = AW_, len = 2 * phi_ - 1;
    LvWord* e = take(2 * (size_t)AW);
    LvWord* d = e + AW;
    for (unsigned int l = 0; l < phi_; ++l) {
        longAssign(e, c + l * AW, AW);
        if (l + m_ < len) addTo(e, c + (l + m_) * AW, AW);
        const unsigned int hi = phi_ + l % step_;
        if (hi < len) {
            longAssign(d, c + hi * AW, AW);
            if (hi + m_ < len) addTo(d, c + (hi + m_) * AW, AW);
            subFrom(e, d, AW);
        }
        const bool negative = (e[AW - 1] >> 63) != 0;
        if (negative) {
            for (unsigned int i = 0; i < AW; ++i) e[i] = ~e[i];
            longInc(e, AW);
        }
        redc(r.data() + l * W_, e, negative);
    }
    top_ -= 2 * (size_t)AW;
}

void Kernel::mul(Elem& r, const Elem& a, const Elem& b) {
    const size_t mark = top_;
    LvWord* c = take((2 * (size_t)phi_ - 1) * AW_);
    if (&a == &b) {
        sqrRec(c, a.data(), phi_);
    } else {
        mulRec(c, a.data(), b.data(), phi_);
    }
    r.resize((size_t)phi_ * W_);
    reduce(r, c);
    top_ = mark;
}

void Kernel::sqr(Elem& r, const Elem& a) { mul(r, a, a); }

void Kernel::one(Elem& x) const {
    x.assign((size_t)phi_ * W_, 0);
    longAssign(x.data(), one_.data(), W_);
}

Kernel::Elem Kernel::in(const LvZn* coef) {
    Elem x((size_t)phi_ * W_, 0);
    std::vector<LvWord> v(W_, 0), t(AW_, 0);
    for (unsigned int l = 0; l < phi_; ++l) {
        const LvN plain = coef[l].asLvN();
        longClear(v.data(), W_);
        longvAssign(v.data(), W_, plain.words(), plain.digits());
        prodCoef(t.data(), v.data(), r2_.data());
        redc(x.data() + l * W_, t.data(), false);
    }
    return x;
}

void Kernel::out(const Elem& x, LvZn* coef, const LvModulus& mod) {
    std::vector<LvWord> t(AW_, 0);
    for (unsigned int l = 0; l < phi_; ++l) {
        longClear(t.data(), AW_);
        longAssign(t.data(), x.data() + l * W_, W_);
        longMontgomeryReduction(t.data(), mod_.data(), minv_, W_);
        coef[l] = LvZn(LvN(t.data(), W_), mod);
    }
}

void Kernel::pow(Elem& x, unsigned int e) {
    Elem b(x), r;
    bool isOne = true;
    while (e) {
        if (e & 1) {
            if (isOne) {
                r = b;
                isOne = false;
            } else {
                mul(r, r, b);
            }
        }
        e >>= 1;
        if (e) sqr(b, b);
    }
    if (isOne) one(r);
    x.swap(r);
}

// Leading zero windows are skipped: squaring 1 changes nothing.
void Kernel::pow(Elem& x, const LvN& e) {
    std::vector<Elem> table(16);
    table[1] = x;
    sqr(table[2], x);
    for (unsigned int i = 3; i < 16; ++i) mul(table[i], table[i - 1], x);
    Elem r;
    bool isOne = true;
    const unsigned int windows = (e.bits() + 3) / 4;
    for (unsigned int w = windows; w-- > 0;) {
        if (!isOne)
            for (int s = 0; s < 4; ++s) sqr(r, r);
        unsigned int d = 0;
        for (unsigned int b = 4; b-- > 0;) d = (d << 1) | (e(4 * w + b) ? 1u : 0u);
        if (!d) continue;
        if (isOne) {
            r = table[d];
            isOne = false;
        } else {
            mul(r, r, table[d]);
        }
    }
    if (isOne) one(r);
    x.swap(r);
}

void Kernel::modSub(LvWord* a, const LvWord* b) const {
    if (longSub(a, b, W_, 0)) longAdd(a, mod_.data(), W_, 0);
}

// r = σ_i(x): coefficient j moves to i·j mod m, then the terms at φ .. m − 1
// are reduced modulo Φ_m (each subtracts from the p − 1 indexes below it).
void Kernel::sigma(Elem& r, const Elem& x, unsigned int i) {
    const unsigned int W = W_;
    std::vector<LvWord> slots((size_t)m_ * W, 0);
    for (unsigned int j = 0; j < phi_; ++j) {
        LvWord* s = slots.data() + (size_t)((unsigned long)i * j % m_) * W;
        longAdd(s, x.data() + j * W, W, 0);
        if (longCmp(s, mod_.data(), W) >= 0) longSub(s, mod_.data(), W, 0);
    }
    for (unsigned int k = phi_; k < m_; ++k) {
        const LvWord* top = slots.data() + (size_t)k * W;
        if (longEqualsZero(top, W)) continue;
        for (unsigned int j = 0; j + 1 < p_; ++j) modSub(slots.data() + (size_t)(k - phi_ + j * step_) * W, top);
    }
    r.assign(slots.begin(), slots.begin() + (size_t)phi_ * W);
}

// The product of σ_i(x)^e[i] by simultaneous exponentiation: one squaring
// per exponent bit for all factors together.
void Kernel::powVector(Elem& x, const unsigned int* e) {
    std::vector<Elem> conj;
    std::vector<unsigned int> exps;
    unsigned int maxE = 0;
    for (unsigned int i = 1; i < m_; ++i) {
        if (e[i] == 0 || i % p_ == 0) continue;
        conj.emplace_back();
        sigma(conj.back(), x, i);
        exps.push_back(e[i]);
        if (e[i] > maxE) maxE = e[i];
    }
    Elem r;
    bool isOne = true;
    unsigned int bits = 0;
    while (bits < 32 && (maxE >> bits)) ++bits;
    for (unsigned int b = bits; b-- > 0;) {
        if (!isOne) sqr(r, r);
        for (size_t k = 0; k < conj.size(); ++k) {
            if (!((exps[k] >> b) & 1)) continue;
            if (isOne) {
                r = conj[k];
                isOne = false;
            } else {
                mul(r, r, conj[k]);
            }
        }
    }
    if (isOne) one(r);
    x.swap(r);
}

}  // namespace lvcyclo
