#pragma once
// The C++ side of src/api/core/installapi.h: working functions and helpers of the interface code.
#include "src/api/core/installapi.h"
// Installing certificates and CRLs from memory or files into the context's
// certificate and CRL databases and the user's own certificate next to its
// key; reading the user's certificates back; certificates from the network on
// demand, checking a CRL, the Vorta device's clock and card identifier, and
// the settings of the process-wide network cache.
#include "libut/GenericFile.h"

struct MRVctx;
class CertificateList;
class DistinguishedName;
class SignedCertRevList;

// The shared work over a stream: every certificate read until no further one
// is there (count in `*count` when not null), or one CRL, verified and stored.
int mrvInstallCrtGF(MRVctx* ctx, GenericFile* in, int flag, long* count);
// The interface code of the key manager's result of saving the signed
// configuration record; -1 for a result without one.
int mapSaveConfResult(int km);
int mrvInstallCrlGF(MRVctx* ctx, GenericFile* in, int flag);

// `flag` must not be 0; `count` may be null. 22 before initialisation, 20 for
// missing data, 56 when the file does not open.
int mrvInstallMemCrtAPI(MRVctx* ctx, const char* data, int size, int flag, long* count);
int mrvInstallFileCrtAPI(MRVctx* ctx, const char* path, int flag, long* count);
int mrvInstallMemCrlAPI(MRVctx* ctx, const char* data, int size, int flag);
int mrvInstallFileCrlAPI(MRVctx* ctx, const char* path, int flag);

// The user's own certificate: read one certificate, check its status now
// (revoked, suspended or outside its validity: installed all the same, with
// the warning bit), match it to its key and store it on the token, key file
// or device. 22 before authentication.
int mrvInstallUsrCrtGF(MRVctx* ctx, GenericFile* in);
int mrvInstallUsrCrtMemAPI(MRVctx* ctx, const void* data, long size);
int mrvInstallUsrCrtFileAPI(MRVctx* ctx, const char* path);

// The DER of the user's signing (or encryption) certificate as a new buffer
// for mrvDeleteBufferAPI; 72 when the key manager holds none; 21 before
// initialisation.
int mrvGetUserCrtAPI(MRVctx* ctx, bool signing, void** der, long* len);
// A new copy of that certificate's subject name (through mrvGetUserCrt).
int mrvGetUserDN2API(MRVctx* ctx, long signing, DistinguishedName** out);
// A new list with a copy of every user certificate of the key manager.
int mrvGetUserAllCertsAPI(MRVctx* ctx, CertificateList** out);

// Certificates from the certificate servers the profile names for `issuer`:
// by serial number (the `len` content octets of the INTEGER at `serial`), or
// by subject. A certificate that is not found gives 0 with an empty list.
int mrvGetCertsFromNetworkSNAPI(MRVctx* ctx, const DistinguishedName* issuer, const char* serial, int len,
                                CertificateList** out);
int mrvGetCertsFromNetworkAPI(MRVctx* ctx, const DistinguishedName* issuer, const DistinguishedName* subject,
                              CertificateList** out);
// Whether the CRL verifies now (`*verified` 1 or 0) and whether its
// nextUpdate has passed; a CRL that does not verify is no failure.
int mrvVerifyCrlAPI(MRVctx* ctx, const SignedCertRevList* crl, long* verified, bool* expired);
// The clock of the profile's Vorta device; 137 for any other device.
int mrvGetDeviceTimeAPI(MRVctx* ctx, long* year, long* month, long* day, long* hour, long* minute, long* second);
// The 16-byte identifier of the profile's Vorta card: `*len` is the size of
// `buf` and becomes 16; 120 when it is smaller (`*len` unchanged), 137 for
// another device.
int mrvGetVortaIdAPI(MRVctx* ctx, char* buf, int* len);


// The process-wide network cache (no context): 0, or 141 with the text kept
// when emptying fails an assertion, 161 for any other failure.
int mrvNetCacheClearAPI();
// Every value is stored as it is given; 0.
int mrvNetCacheSetTimeoutAPI(int seconds);
int mrvNetCacheGetTimeoutAPI();
int mrvNetCacheSetMaxLenAPI(int entries);
int mrvNetCacheGetMaxLenAPI();

