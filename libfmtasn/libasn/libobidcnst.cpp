// Start-up of the object-identifier constants. Every text pointer is set before
// any object is built (the aliases take the text of their target), and the
// objects are then built in table order; they are destroyed in reverse order
// at exit.
#include "asnoids.h"

// Texts. Literal texts are constant-initialised; an alias copies the pointer of
// a text defined above it.
#define OID_C(N, T) const char* OID_##N##_TXT = T;
#define OID_A(N, O) const char* OID_##N##_TXT = OID_##O##_TXT;
#define OID_T(N, T) const char* OID_##N##_TXT = T;
#define OID_P(N, O)
#include "asnoids.def"
#undef OID_C
#undef OID_A
#undef OID_T
#undef OID_P

// Objects, from the current text pointers.
#define OID_C(N, T) ASNobjectId OID_##N(OID_##N##_TXT);
#define OID_A(N, O) ASNobjectId OID_##N(OID_##N##_TXT);
#define OID_T(N, T)
#define OID_P(N, O) ASNobjectId OID_##N(OID_##O##_TXT);
#include "asnoids.def"
#undef OID_C
#undef OID_A
#undef OID_T
#undef OID_P

#define OID_C(N, T) {"OID_" #N, &OID_##N##_TXT, &OID_##N},
#define OID_A(N, O) {"OID_" #N, &OID_##N##_TXT, &OID_##N},
#define OID_T(N, T) {"OID_" #N "_TXT", &OID_##N##_TXT, nullptr},
#define OID_P(N, O) {"OID_" #N, &OID_##O##_TXT, &OID_##N},
const AsnOidConst asnOidConstTable[] = {
#include "asnoids.def"
};
#undef OID_C
#undef OID_A
#undef OID_T
#undef OID_P

const std::size_t asnOidConstCount = sizeof asnOidConstTable / sizeof asnOidConstTable[0];
