// Masked PKCS#1 v1.5 unpadding with a stand-in (lvrsaunpad.h). An object of
// its own for the binary constant-time check, which follows every
// instruction: nothing here calls out.
#include "lvrsaunpad.h"

namespace {

// The empty asm hides a mask's value from the optimiser, which would
// otherwise see that it is all ones or zero and turn it back into a branch.
inline unsigned hide(unsigned mask) {
    __asm__("" : "+r"(mask));
    return mask;
}

// All ones when x is zero, else zero.
inline unsigned isZero(unsigned x) { return hide(0u - (((x | (0u - x)) >> 31) ^ 1u)); }
inline unsigned equal(unsigned a, unsigned b) { return isZero(a ^ b); }
// All ones when a < b, both below 2^31.
inline unsigned less(unsigned a, unsigned b) { return hide(0u - ((a - b) >> 31)); }

inline void choose(unsigned good, const unsigned char* msg, const unsigned char* fallback, unsigned char* out,
                   unsigned want) {
    for (unsigned i = 0; i < want; ++i)
        out[i] = static_cast<unsigned char>((good & msg[i]) | (~good & fallback[i]));
}

}  // namespace

unsigned lvRsaPkcs1UnpadOrFallback(const unsigned char* em, unsigned k, unsigned want, const unsigned char* fallback,
                                   unsigned char* out) {
    unsigned good = isZero(em[0]) & equal(em[1], 2);
    unsigned found = 0, zeroAt = 0;
    for (unsigned i = 2; i < k; ++i) {
        const unsigned first = isZero(em[i]) & ~found;
        zeroAt = (first & i) | (~first & zeroAt);
        found |= first;
    }
    // At least eight padding octets, and the message fills the rest.
    good &= found & ~less(zeroAt, 10) & equal(k - zeroAt - 1, want);
    // The message's place follows from the public want: the mask says whether
    // the octets there are the message.
    choose(good, em + (k - want), fallback, out, want);
    return good;
}

unsigned lvRsaLengthOrFallback(const unsigned char* msg, unsigned have, unsigned want, const unsigned char* fallback,
                               unsigned char* out) {
    const unsigned good = equal(have, want);
    choose(good, msg, fallback, out, want);
    return good;
}
