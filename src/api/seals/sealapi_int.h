#pragma once
// The working forms of the electronic-seal entry points (sealapi.h), which
// the logged forms wrap.
#include "src/api/seals/sealapi.h"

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
