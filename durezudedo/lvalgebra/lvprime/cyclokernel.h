// Word-level arithmetic of Z/nZ[ζ_m] for a prime power m = p^k (not public;
// used by LvCyclotomicRing for its products and powers).
//
// Coefficients are Montgomery residues x·R mod n with R = 2^(64·(w + 1)), one
// word above the length w of n, each held in w + 1 words. A product is formed
// over the integers first (Karatsuba above a few coefficients), folded modulo
// x^m − 1 and Φ_m in signed accumulators of 2·(w + 1) words, and only then
// reduced: φ Montgomery reductions per product instead of one per coefficient
// pair. The spare word keeps every accumulated value below n·R, so a single
// reduction gives the exact residue.
#ifndef LVALGEBRA_LVPRIME_CYCLOKERNEL_H
#define LVALGEBRA_LVPRIME_CYCLOKERNEL_H

#include <vector>

#include "lvnumbers/lvlong.h"
#include "lvnumbers/lvn.h"

class LvZn;
class LvModulus;

namespace lvcyclo {

class Kernel {
public:
    typedef std::vector<LvWord> Elem;  // φ coefficients of W words each

    // False when m is no prime power or n is even or below 3: the kernel
    // does not apply and the caller keeps the residue arithmetic.
    static bool applies(unsigned int m, const LvN& n);
    Kernel(unsigned int m, const LvN& n);

    unsigned int phi() const { return phi_; }

    // Coefficients 0 .. φ − 1 of an element in and out (residues modulo n).
    Elem in(const LvZn* coef);
    void out(const Elem& x, LvZn* coef, const LvModulus& mod);

    void one(Elem& x) const;
    void mul(Elem& r, const Elem& a, const Elem& b);
    void sqr(Elem& r, const Elem& a);
    // Square-and-multiply from the least significant bit.
    void pow(Elem& x, unsigned int e);
    // Left to right in 4-bit windows with x^1 .. x^15.
    void pow(Elem& x, const LvN& e);
    // Product over i coprime to m with e[i] != 0 of σ_i(x)^e[i].
    void powVector(Elem& x, const unsigned int* e);

private:
    LvWord* take(size_t words);
    void mulRec(LvWord* out, const LvWord* a, const LvWord* b, unsigned int s);
    void sqrRec(LvWord* out, const LvWord* a, unsigned int s);
    void prodCoef(LvWord* t, const LvWord* a, const LvWord* b) const;
    void macCoef(LvWord* acc, const LvWord* a, const LvWord* b) const;
    void sqrCoef(LvWord* t, const LvWord* a) const;
    void reduce(Elem& r, const LvWord* c);
    void redc(LvWord* dst, LvWord* t, bool negative) const;
    void sigma(Elem& r, const Elem& x, unsigned int i);
    void modSub(LvWord* a, const LvWord* b) const;

    unsigned int m_, p_, phi_, step_;  // step_ = m / p
    unsigned int w_, W_, AW_;           // words of n, of a coefficient, of an accumulator
    LvWord minv_;                       // −n^(−1) mod 2^64
    std::vector<LvWord> mod_;           // n in W words
    std::vector<LvWord> r2_;            // R² mod n
    std::vector<LvWord> one_;           // R mod n
    std::vector<LvWord> arena_;         // scratch of the product recursion
    size_t top_;
};

}  // namespace lvcyclo

#endif
