// Marks of the CRT data of a modulus for the constant-time check under
// valgrind's memcheck (not public; the check's programs only): the words of the
// primes p and q but for their top words (whose zero test is their public
// length), their Montgomery constants, the reciprocals of p − 1 and q − 1 (where
// taken) and the coefficient are made undefined, so that every branch and every
// memory index that follows them is reported.
#ifndef LVALGEBRA_LVCTMARKS_H
#define LVALGEBRA_LVCTMARKS_H

#include <valgrind/memcheck.h>

#include "lvmodulus.h"

struct LvCtMarks {
    // secret: undefined; else defined again (before results are compared).
    static void rsaData(const LvModulus& m, bool secret) {
        if (!m.hasRsaData()) return;
        for (const LvModulus* f : {m.rsaP, m.rsaQ}) {
            mark(f->words(), sizeof(LvWord) * (f->digits() - 1), secret);
            mark(&f->montFactor, sizeof f->montFactor, secret);
            for (const LvWordMem* w : {&f->montR, &f->montR2, &f->montR3, &f->rsaR, &f->rsaR2, &f->rsaR3, &f->rsaModulus})
                mark(w->getWords(), sizeof(LvWord) * w->count(), secret);
            // Where taken already (at the first reduction of a long exponent).
            if (f->orderRecip) {
                const LvWordMem& w = f->orderRecip->words;
                mark(w.getWords(), sizeof(LvWord) * w.count(), secret);
            }
        }
        number(m.rsaCoefficient, secret);
        for (unsigned int i = 0; i < m.factorCount; ++i) number(m.factors[i], secret);
    }
    static void number(const LvN& v, bool secret) { mark(v.words(), sizeof(LvWord) * v.digits(), secret); }

private:
    static void mark(const void* p, size_t n, bool secret) {
        if (n == 0) return;
        if (secret) (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
        else (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
    }
};

#endif
