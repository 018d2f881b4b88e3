// Marks for the constant-time check of the secret operations (not public). The
// check runs them under valgrind's memcheck with the secrets marked undefined,
// so that every branch and every memory index that follows a secret is
// reported. A value that an operation makes public on purpose is marked with
// LV_CT_PUBLIC where that happens; outside such a run the mark does nothing.
#ifndef LVALGEBRA_LVCTCHECK_H
#define LVALGEBRA_LVCTCHECK_H

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define LV_CT_PUBLIC(p, n) (void)VALGRIND_MAKE_MEM_DEFINED((p), (n))
#endif
#endif
#ifndef LV_CT_PUBLIC
#define LV_CT_PUBLIC(p, n) ((void)(p), (void)(n))
#endif

#include "lvlong.h"

// True when the n words of a are all zero, found without a branch on them; the
// answer is made public (a zero key or nonce is refused or drawn again, which
// shows only that it was zero).
inline bool longIsZeroPublic(const LvWord* a, LvWordLen n) {
    LvWord any = 0;
    for (LvWordLen i = 0; i < n; ++i) any |= a[i];
    LvWord zero = ((any | (0 - any)) >> 63) ^ 1;
    LV_CT_PUBLIC(&zero, sizeof zero);
    return zero != 0;
}

#endif
