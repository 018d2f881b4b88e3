#ifndef SRC_API_SEALS_SEALAPI_H
#define SRC_API_SEALS_SEALAPI_H
// The electronic-seal operations of the C interface: each reads the remote-seal
// configuration of the context's profile (service address, key identifier,
// user) and the seal password (PIN type 64), builds one e-seal client for the
// call and returns its result. They write nothing into the report and leave
// the warning mask as it is.
//
// Result codes of their own: 20 (bad argument or profile), 21 (foreign
// handle), 35 (no seal password for the test, time-stamp and certificate),
// 214 (no service address configured), 216 (no seal password for the seal),
// 57 when the output names the input file (checked before either is opened);
// the client's codes pass through.
// With rememberPin the password stays in the context after this use. With an
// appearance context whose rectangle has a width, the seal is visible there
// (page, rectangle, picture and its size go to the service; page -1, the last
// page, goes as 0); without one, or
// with a rectangle never set, it is invisible. A pointer that is no live
// appearance context gives 20.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN
int mrvTestVardoConnection(MRVctx* ctx, bool rememberPin) MRV_NOEXCEPT;
int mrvTimestampSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName) MRV_NOEXCEPT;
int mrvGetSealCertificate(MRVctx* ctx, bool rememberPin, SignedCertificate* cert) MRV_NOEXCEPT;
int mrvSignSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) MRV_NOEXCEPT;
MRV_EXTERN_C_END

#endif /* SRC_API_SEALS_SEALAPI_H */
