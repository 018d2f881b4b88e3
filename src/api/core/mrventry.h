#pragma once
// Logged entry points of the C interface whose implementations declare no
// entry point of their own (the profile, object and buffer entry points are
// declared beside their implementations). Each takes its implementation's
// parameters and returns its result unchanged; none throws.
#include "src/api/core/mrvcodes.h"
#include "src/misc/hashalgo.h"

struct MRVctx;
class SMIMEctx;
class SignedCertificate;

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

// Two-step PDF signatures (pdfextapi.h); the digest and the signature value
// are read by count.
int mrvGetAttributesDigestAndCreateMsgCtx(MRVctx* mrvCtx, const char* fileDigest, long fileDigestLen,
                                          HashAlgo digestAlgo, const SignedCertificate* sgnCert, bool withTimeStamp,
                                          char** outDigest, long* outMemLen, SMIMEctx** msgCtx) noexcept;
int mrvGetContentsFromSignatureForPDF(MRVctx* mrvCtx, SMIMEctx* msgCtx, const char* sgnDigest, long signLength,
                                      HashAlgo digestAlgo, const SignedCertificate* sgnCert, char** outContents,
                                      long* outMemLen, bool withTimeStamp) noexcept;

}  // extern "C"
