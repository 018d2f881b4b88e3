#pragma once
// The C++ side of src/api/core/crlapi.h: working functions and helpers of the interface code.
#include "src/api/core/crlapi.h"
// CRL objects of the C interface: reading one CRL from memory or a file, the
// copy of its issuer name and its thisUpdate time. Context-free, with the
// results of the certificate functions (crtapi.h).
#include "libfmtasn/libx509/crl.h"
#include "libfmtasn/libx509/dname.h"

int mrvAllocateCrlFromMemAPI(const void* data, long size, SignedCertRevList** out);
int mrvAllocateCrlFromFileAPI(const char* path, SignedCertRevList** out);
int mrvGetCopyOfCrlIssuerDnAPI(const SignedCertRevList* crl, DistinguishedName** out);
int mrvGetCrlLastUpdateAPI(const SignedCertRevList* crl, long* year, long* month, long* day, long* hour,
                           long* minute, long* second);

struct MRVctx;
class SignedCertificate;

// The DER of the newest verified CRL of `issuer` from the context's CRL
// database (an ARL when `arl` is not 0), as a new buffer: 0, or 102 when
// there is none.
int mrvGetVerifiedCrlForIssuerAPI(MRVctx* ctx, const DistinguishedName* issuer, long arl, char** der, int* len);
// The same for the issuer of `cert`, an ARL when `cert` is a CA certificate.
int mrvGetVerifiedCrlAPI(MRVctx* ctx, const SignedCertificate* cert, char** der, int* len);

