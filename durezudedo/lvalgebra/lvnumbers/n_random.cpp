// LvN: uniform random numbers.
#include "LvException.h"
#include "LvRbg.h"
#include "lvn.h"

LvN& LvN::random(unsigned int bits, LvRbg* rbg) {
    if (bits == 0) return *this = 0u;
    const unsigned int words = (bits + 63) / 64;
    grow(words);
    rbg->fillWords(w(), words);
    if (bits % 64) w()[words - 1] &= ((LvWord)1 << (bits % 64)) - 1;
    nDigits = words;
    normalize();
    return *this;
}

LvN& LvN::random(const LvN& bound, LvRbg* rbg) {
    if (compare(bound, 1u) <= 0) return *this = 0u;
    const LvN b(bound);  // the bound may be this very number
    const unsigned int nb = b.bits();
    // Each draw succeeds with probability above 1/2; a generator that fails this
    // often is broken, and the loop ends instead of spinning.
    for (int round = 0; round < 4096; ++round) {
        random(nb, rbg);
        if (compare(*this, b) < 0) return *this;
    }
    LV_THROW(LvInternalErrorException, "Random generator gives no number below the bound.",
             "LvN& LvN::random(const LvN&, LvRbg*)");
}
