#ifndef SRC_API_CORE_REPORTTEXT_H
#define SRC_API_CORE_REPORTTEXT_H
/* The process-wide report text: what the core reports when a failure happens
   where no context exists (reading the profile files, for instance). A C
   header; the C++ forms are in reporttext_int.h. */
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

/* Replaces the text; a null text changes nothing, an empty one clears it. */
void mrvSetReportTextNoCtx(const char* text) MRV_NOEXCEPT;
/* Clears the text. */
void mrvClearReportTextNoCtx(void) MRV_NOEXCEPT;
/* A copy of the text with a terminating zero (not counted in `*len`; empty
   when none was set), released with mrvDeleteBuffer: 0, 20 a null argument,
   100 out of memory. */
int mrvGetReportTextNoCtx(char** text, long* len) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif /* SRC_API_CORE_REPORTTEXT_H */
