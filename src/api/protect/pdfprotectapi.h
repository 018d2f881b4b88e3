#pragma once
// The core interface's door to PDF signing: a PDF signed by incremental
// update from a file or memory, and the two-step document flow in which the
// update is prepared here, its digest signed outside, and the same update
// made again with the outside value in /Contents. Buffers handed out are
// released with mrvDeleteBuffer.
// The logged entry points below are declared first, with C linkage, by the table.
#include "src/api/core/mrvlog.h"
#include "libut/GenericFile.h"

struct MRVctx;
struct ExternalSigCtx;
class PdfSigAppCtx;
class SignedCertificate;

// The signing core over two streams: the context's checks (20/21, 22 not
// authenticated unless a document-flow signature is prepared, 25 no user
// keys, 20 for MSG_SIGN_SIG_ONLY, 32 not initialised, 30 no signing key for
// MSG_SIGN, or for a signed time-stamp request), 89 for input that is no
// PDF, else the signer's result. `adr` is not read.
int mrvProtectPdfFileGF(MRVctx* ctx, const char* adr, GenericFile* in, GenericFile* out, int type,
                        PdfSigAppCtx* pdfSigAppCtx);

// `type` must hold MSG_SIGN and not MSG_ENCRYPT (else 20); 56/57 when a file
// cannot be opened (also when the output names the input); a failed call
// leaves no output file (an earlier file of that name stays as it was). A prepared external signature still held by the
// context is released first: these forms always sign with the context's key.
int mrvProtectPdfFileAPI(MRVctx* ctx, const char* adr, const char* inFile, const char* outFile, int type,
                         PdfSigAppCtx* pdfSigAppCtx) noexcept;
int mrvProtectPdfMemAPI(MRVctx* ctx, const char* adr, const void* inMem, long inMemLen, void** outMem,
                        long* outMemLen, int type, PdfSigAppCtx* pdfSigAppCtx) noexcept;

// First step: prepares the update of `inFile` for `cert` (in a scratch file
// beside `outFile`, removed again whatever the result; `outFile` itself is
// left as it was) and hands out the digest
// of the signed attributes that the key of `cert` is to sign, and the
// context's prepared state. The state replaces any earlier one.
int mrvDigestPdfFileAPI(MRVctx* ctx, const char* inFile, const char* outFile, const SignedCertificate* cert,
                        void** outMem, long* outMemLen, ExternalSigCtx** pdfExtSigCtx,
                        PdfSigAppCtx* pdfSigAppCtx) noexcept;
// Second step, with the same input and equivalent appearance settings: the
// signed PDF in `outFile`. 113 without a prepared state; 94 when the value
// is not a signature over the digest of the first step (no output then).
// The prepared state is released whatever the result, once the files open.
int mrvCreateExternalPdfSignatureFileAPI(MRVctx* ctx, ExternalSigCtx* pdfExtSigCtx, const char* signature,
                                         long signatureLen, const char* inFile, const char* outFile, int type,
                                         PdfSigAppCtx* pdfSigAppCtx) noexcept;

// Whether the PDF file is encrypted: 0, 20, 56, 205 (no PDF) or the code of
// a document the reader rejects.
int mrvIsPdfEncryptedAPI(const char* inFile, bool* isEncrypted) noexcept;

// The logged entry points.
int mrvProtectPdfFile(MRVctx* ctx, const char* adr, const char* inFile, const char* outFile, int type,
                      PdfSigAppCtx* pdfSigAppCtx) noexcept;
int mrvProtectPdfMem(MRVctx* ctx, const char* adr, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                     int type, PdfSigAppCtx* pdfSigAppCtx) noexcept;
int mrvDigestPdfFile(MRVctx* ctx, const char* inFile, const char* outFile, const SignedCertificate* cert,
                     void** outMem, long* outMemLen, ExternalSigCtx** pdfExtSigCtx,
                     PdfSigAppCtx* pdfSigAppCtx) noexcept;
int mrvCreateExternalPdfSignatureFile(MRVctx* ctx, ExternalSigCtx* pdfExtSigCtx, const char* signature,
                                      long signatureLen, const char* inFile, const char* outFile, int type,
                                      PdfSigAppCtx* pdfSigAppCtx) noexcept;
int mrvIsPdfEncrypted(const char* inFile, bool* isEncrypted) noexcept;
