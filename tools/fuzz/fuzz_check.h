// FUZZ_CHECK: a broken invariant of a fuzz target stops it as a finding.
#ifndef TOOLS_FUZZ_FUZZ_CHECK_H
#define TOOLS_FUZZ_FUZZ_CHECK_H

#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

#endif
