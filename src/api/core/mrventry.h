#ifndef SRC_API_CORE_MRVENTRY_H
#define SRC_API_CORE_MRVENTRY_H
// Logged entry points of the C interface whose implementations declare no
// entry point of their own (the profile, object and buffer entry points are
// declared beside their implementations). Each takes its implementation's
// parameters and returns its result unchanged; none throws.
#include "src/api/core/mrvcapi.h"

// The digest algorithm numbers.
#include "src/api/core/mrvhashalgo.h"

MRV_EXTERN_C_BEGIN


// Errors, warnings, reasons and the report.
int mrvErrorValue(const char* name) MRV_NOEXCEPT;
const char* mrvReasonText(int reason) MRV_NOEXCEPT;
unsigned long mrvGetWarnings(MRVctx* mrvCtx) MRV_NOEXCEPT;
int mrvGetNumberOfWarnings(unsigned long mask) MRV_NOEXCEPT;
unsigned long mrvGetWarning(unsigned long mask, unsigned index) MRV_NOEXCEPT;
const char* mrvWarningText(MRVctx* mrvCtx, unsigned long bit) MRV_NOEXCEPT;
const char* mrvReportText(MRVctx* mrvCtx) MRV_NOEXCEPT;
void mrvAddTextToReport(MRVctx* mrvCtx, const char* text, int len) MRV_NOEXCEPT;
void mrvReportTextGlobal(char** out) MRV_NOEXCEPT;
long mrvGetLastServerError(MRVctx* mrvCtx) MRV_NOEXCEPT;

// Two-step PDF signatures (pdfextapi.h); the digest and the signature value
// are read by count.
int mrvGetAttributesDigestAndCreateMsgCtx(MRVctx* mrvCtx, const char* fileDigest, long fileDigestLen,
                                          HashAlgo digestAlgo, const SignedCertificate* sgnCert, bool withTimeStamp,
                                          char** outDigest, long* outMemLen, SMIMEctx** msgCtx) MRV_NOEXCEPT;
int mrvGetContentsFromSignatureForPDF(MRVctx* mrvCtx, SMIMEctx* msgCtx, const char* sgnDigest, long signLength,
                                      HashAlgo digestAlgo, const SignedCertificate* sgnCert, char** outContents,
                                      long* outMemLen, bool withTimeStamp) MRV_NOEXCEPT;


MRV_EXTERN_C_END

#endif
