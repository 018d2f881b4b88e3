// Assertion check of the ASN.1 units. Each unit defines ASN_UNIT as its source
// path before including this header, so that the texts name the unit.
#ifndef LIBASN_ASNASSERT_H
#define LIBASN_ASNASSERT_H

#include <string>

#include "ZirizException.h"

#define ASN_ASSERT(expr)                                                                \
    do {                                                                                \
        if (!(expr))                                                                    \
            throw ZirizException(std::string("Assertion " #expr " failed in " ASN_UNIT), \
                                 __LINE__);                                             \
    } while (0)

// The same check where the text names an expression other than the one tested.
#define ASN_ASSERT_AS(cond, text)                                                     \
    do {                                                                              \
        if (!(cond))                                                                  \
            throw ZirizException(std::string("Assertion " text " failed in " ASN_UNIT), \
                                 __LINE__);                                           \
    } while (0)

#endif
