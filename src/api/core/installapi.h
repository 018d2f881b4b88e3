#ifndef SRC_API_CORE_INSTALLAPI_H
#define SRC_API_CORE_INSTALLAPI_H
// Installing certificates and CRLs from memory or files into the context's
// certificate and CRL databases and the user's own certificate next to its
// key; reading the user's certificates back; certificates from the network on
// demand, checking a CRL, the Vorta device's clock and card identifier, and
// the settings of the process-wide network cache.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvInstallMemCrt(MRVctx* ctx, const char* data, int size, int flag, long* count) MRV_NOEXCEPT;
int mrvInstallFileCrt(MRVctx* ctx, const char* path, int flag, long* count) MRV_NOEXCEPT;
int mrvInstallMemCrl(MRVctx* ctx, const char* data, int size, int flag) MRV_NOEXCEPT;
int mrvInstallFileCrl(MRVctx* ctx, const char* path, int flag) MRV_NOEXCEPT;
int mrvInstallUsrCrtMem(MRVctx* ctx, const void* data, long size) MRV_NOEXCEPT;
int mrvInstallUsrCrtFile(MRVctx* ctx, const char* crtFile) MRV_NOEXCEPT;
int mrvGetUserCrt(MRVctx* ctx, bool signing, void** der, long* len) MRV_NOEXCEPT;
int mrvGetUserDN2(MRVctx* ctx, long signing, DistinguishedName** out) MRV_NOEXCEPT;
int mrvGetUserAllCerts(MRVctx* ctx, CertificateList** out) MRV_NOEXCEPT;
int mrvGetCertsFromNetworkSN(MRVctx* ctx, const DistinguishedName* issuer, const char* serial, int len,
                             CertificateList** out) MRV_NOEXCEPT;
int mrvGetCertsFromNetwork(MRVctx* ctx, const DistinguishedName* issuer, const DistinguishedName* subject,
                           CertificateList** out) MRV_NOEXCEPT;
int mrvVerifyCrl(MRVctx* ctx, const SignedCertRevList* crl, long* verified, bool* expired) MRV_NOEXCEPT;
int mrvGetDeviceTime(MRVctx* ctx, long* year, long* month, long* day, long* hour, long* minute,
                     long* second) MRV_NOEXCEPT;
int mrvGetVortaId(MRVctx* ctx, char* buf, int* len) MRV_NOEXCEPT;
int mrvNetCacheClear(void) MRV_NOEXCEPT;
int mrvNetCacheSetTimeout(int seconds) MRV_NOEXCEPT;
int mrvNetCacheGetTimeout(void) MRV_NOEXCEPT;
int mrvNetCacheSetMaxLen(int entries) MRV_NOEXCEPT;
int mrvNetCacheGetMaxLen(void) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
