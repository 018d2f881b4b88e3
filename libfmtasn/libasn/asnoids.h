// The process-wide object-identifier constants: OID_<NAME>, an ASNobjectId built
// at start-up from the dotted text OID_<NAME>_TXT. The rows live in asnoids.def.
#ifndef LIBASN_ASNOIDS_H
#define LIBASN_ASNOIDS_H

#include <cstddef>

#include "asnobjid.h"

#define OID_C(N, T)              \
    extern const char* OID_##N##_TXT; \
    extern ASNobjectId OID_##N;
#define OID_A(N, O) OID_C(N, "")
#define OID_T(N, T) extern const char* OID_##N##_TXT;
#define OID_P(N, O) extern ASNobjectId OID_##N;
#include "asnoids.def"
#undef OID_C
#undef OID_A
#undef OID_T
#undef OID_P

// One row per constant, in table order: its name, the address of its text
// pointer, and its object (null for a text without an object).
struct AsnOidConst {
    const char* name;
    const char* const* text;
    ASNobjectId* object;
};

extern const AsnOidConst asnOidConstTable[];
extern const std::size_t asnOidConstCount;

#endif
