#pragma once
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
class PdfSigAppCtx;
class SignedCertificate;
struct MRVctx;

// With rememberPin the password stays in the context after this use.
int mrvTestVardoConnectionAPI(MRVctx* ctx, bool rememberPin) noexcept;
int mrvTimestampSealAPI(MRVctx* ctx, const char* inputFileName, const char* outputFileName) noexcept;
int mrvGetSealCertificateAPI(MRVctx* ctx, bool rememberPin, SignedCertificate* cert) noexcept;
// With an appearance context whose rectangle has a width, the seal is visible
// there (page, rectangle, picture and its size go to the service); without
// one, or with a rectangle never set, it is invisible. A pointer that is no
// live appearance context gives 20.
int mrvSignSealAPI(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                   const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept;

// The logged entry points of the four operations above.
int mrvTestVardoConnection(MRVctx* ctx, bool rememberPin) noexcept;
int mrvTimestampSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName) noexcept;
int mrvGetSealCertificate(MRVctx* ctx, bool rememberPin, SignedCertificate* cert) noexcept;
int mrvSignSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept;
