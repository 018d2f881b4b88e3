// LvGF2n: setting the value from words, another element, octets or text.
#include "lvgf2n/lvgf2n.h"

void LvGF2n::setPoly(const LvWord* w, unsigned count) {
    LvWord* v = value.getWords();
    if (count < n) {
        // Zero-extended without masking.
        for (unsigned i = 0; i < count; ++i) v[i] = w[i];
        for (unsigned i = count; i < n; ++i) v[i] = 0;
        return;
    }
    for (unsigned i = 0; i < n; ++i) v[i] = w[i];
    // Bits 0..m are kept: the value is not reduced here.
    const unsigned m = field->m;
    if ((m + 1) % 64 != 0) v[n - 1] &= (LvWord(1) << (m % 64 + 1)) - 1;
}

void LvGF2n::setPoly(const LvGF2n& other) { setPoly(other.value.getWords(), other.n); }

void LvGF2n::setPoly(const LvOctet* oct, unsigned len) {
    LvWordMem words(oct, len, true);
    setPoly(words.getWords(), words.count());
}

void LvGF2n::setPoly(const char* text) {
    LvConvOS oct(text);
    setPoly(oct.getBuf(), oct.getLen());
}
