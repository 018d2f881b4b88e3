#pragma once
// Logged entry points of the C interface whose implementations declare no
// entry point of their own (the profile, object and buffer entry points are
// declared beside their implementations). Each takes its implementation's
// parameters and returns its result unchanged; none throws.
#include "mrvcodes.h"

struct MRVctx;

extern "C" {

// Errors, warnings, reasons and the report.
int mrvErrorValue(const char* name) noexcept;
const char* mrvReasonText(int reason) noexcept;
unsigned long mrvGetWarnings(MRVctx* mrvCtx) noexcept;
int mrvGetNumberOfWarnings(unsigned long mask) noexcept;
unsigned long mrvGetWarning(unsigned long mask, unsigned index) noexcept;
const char* mrvWarningText(MRVctx* mrvCtx, unsigned long bit) noexcept;
const char* mrvReportText(MRVctx* mrvCtx) noexcept;
void mrvAddTextToReport(MRVctx* mrvCtx, const char* text, int len) noexcept;
void mrvReportTextGlobal(char** out) noexcept;
long mrvGetLastServerError(MRVctx* mrvCtx) noexcept;

}  // extern "C"
