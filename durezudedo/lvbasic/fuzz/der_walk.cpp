// Walks hostile DER/BER with the bounded helpers and rebuilds indefinite
// elements; overruns must end in LvAccessException, never in a bad read.
#include <cstddef>
#include <cstdint>

#include "LvConv.h"
#include "LvDer.h"
#include "LvException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const unsigned char *p = data, *end = data + size;
    // Visit the elements one after the other, as a SEQUENCE's contents are read.
    for (int i = 0; i < 64 && p < end; ++i) {
        try {
            (void)getLengthI(p, end);
            (void)getLengthC(p, end);
            (void)getLengthILC(p, end);
            LvConvAsn view(p, end, false);
            LvConvAsn copy(p, end, true);
            if (view.getLen() != copy.getLen()) __builtin_trap();
            const unsigned char *next = leaveILC(p, end);
            if (next <= p || next > end) __builtin_trap();
            if (!isReallyConstructed(p, end)) {
                // The contents of a definite element are elements themselves, or not.
                const unsigned char *c = leaveIL(p, end);
                if (c < next) (void)leaveILC(c, next);
            }
            p = next;
        } catch (LvException &) {
            break;
        }
    }
    return 0;
}
