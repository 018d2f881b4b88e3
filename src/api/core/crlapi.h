#ifndef SRC_API_CORE_CRLAPI_H
#define SRC_API_CORE_CRLAPI_H
// CRL objects of the C interface: reading one CRL from memory or a file, the
// copy of its issuer name and its thisUpdate time. Context-free, with the
// results of the certificate functions (crtapi.h).
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvAllocateCrlFromMem(const void* data, long size, SignedCertRevList** out) MRV_NOEXCEPT;
int mrvAllocateCrlFromFile(const char* path, SignedCertRevList** out) MRV_NOEXCEPT;
int mrvGetCopyOfCrlIssuerDn(const SignedCertRevList* crl, DistinguishedName** out) MRV_NOEXCEPT;
int mrvGetCrlLastUpdate(const SignedCertRevList* crl, long* year, long* month, long* day, long* hour, long* minute,
                        long* second) MRV_NOEXCEPT;
int mrvGetVerifiedCrlForIssuer(MRVctx* ctx, const DistinguishedName* issuer, long arl, char** der, int* len) MRV_NOEXCEPT;
int mrvGetVerifiedCrl(MRVctx* ctx, const SignedCertificate* cert, char** der, int* len) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
