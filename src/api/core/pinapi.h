#ifndef SRC_API_CORE_PINAPI_H
#define SRC_API_CORE_PINAPI_H
// PINs, authentication and the device session of the C interface.
//
// PIN types: 1 signing token, 2 decryption token, 8 additional trusted-CA
// store, 16 signing key, 64 seal password. A stored PIN is kept in the context, zeroed when it is
// replaced, cleaned, used up or expired, and never logged.
//
// Result codes: 0 success, 10 success with warnings, 20 invalid parameter, 21
// foreign handle, 22 not initialised (or no PIN to change), 28 no certification
// path, 31 generator not seeded, 32 no configuration, 72 no user certificate,
// 121 PIN too long, 137 not available, 158 database error, 164 the PIN cannot
// be converted to UTF-8, 194 no such remote-signing token; authentication and
// the PIN change give the device and key-store answers mapped in pinapi.cpp
// (43 no token, 46 wrong PIN, 130 no PKCS#11 module, ...).
#include "src/api/core/mrvcapi.h"

/* PIN types (mrvStorePIN) and the bits of mrvCleanPIN's mask. The mask acts
   on the bits it knows and ignores the others; MRV_PIN_ALL wipes every
   stored PIN. A mask that names no type answers 20. */
#define MRV_PIN_SIGN_TOKEN 1L
#define MRV_PIN_DECRYPT_TOKEN 2L
#define MRV_PIN_TRUST_STORE 8L
#define MRV_PIN_SIGN_KEY 16L
#define MRV_PIN_SEAL 64L
#define MRV_PIN_ALL 0xffL

/* What a wipe and a logout end. A key file is opened with the signing PIN
   (type 1): its wipe, mrvLogoutDevice and an authentication that fails to
   open the file wipe the private keys the file gave (its certificates stay),
   and the context is no longer authenticated: signing and decryption answer
   22 until the PIN is stored again and mrvAuthenticateEx succeeds
   (mrvLogoutDevice answers 0 there). On a token the wipe of type 1 or 2 and
   mrvLogoutDevice log the token's session out: its next use logs in with the
   PIN stored then, and without one it answers as for a PIN never stored (35
   the signing PIN is missing, 36 the decryption PIN). A PIN that expires
   (option 5, or the end of a remote-signing session) ends what it opened in
   the same way, found by the next call that signs, decrypts or asks
   mrvGetPINInfo. */

MRV_EXTERN_C_BEGIN

int mrvStorePINUtf8(MRVctx* ctx, long type, const char* pin) MRV_NOEXCEPT;
int mrvStorePIN(MRVctx* ctx, long type, const char* pin) MRV_NOEXCEPT;
int mrvCleanPIN(MRVctx* ctx, long mask) MRV_NOEXCEPT;
int mrvAuthenticateEx(MRVctx* ctx, int reserved) MRV_NOEXCEPT;
int mrvSetNewPINUtf8(MRVctx* ctx, const char* newPin) MRV_NOEXCEPT;
int mrvSetNewPIN(MRVctx* ctx, const char* newPin) MRV_NOEXCEPT;
int mrvGetPINInfo(MRVctx* ctx, int operation, long* needed, long* fileKey) MRV_NOEXCEPT;
int mrvLogoutDevice(MRVctx* ctx) MRV_NOEXCEPT;
int mrvGetSessionValidity(MRVctx* ctx, const char* a, const char* b, char** end, bool* valid) MRV_NOEXCEPT;
int mrvUserSgnCrtStatus(MRVctx* ctx, long* present, long* status) MRV_NOEXCEPT;
int mrvRbgInit(MRVctx* ctx, const void* seed, int len) MRV_NOEXCEPT;
int mrvRbgFill(MRVctx* ctx, char* buf, int len) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
