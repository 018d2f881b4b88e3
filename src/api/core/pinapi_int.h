#pragma once
// The C++ side of src/api/core/pinapi.h: working functions and helpers of the interface code.
#include "src/api/core/pinapi.h"
// PINs, authentication and the device session of the C interface.
//
// PIN types: 1 signing token, 2 decryption token, 8 additional trusted-CA
// store, 16 signing key. A stored PIN is kept in the context, zeroed when it is
// replaced, cleaned, used up or expired, and never logged.
//
// Result codes: 0 success, 10 success with warnings, 20 invalid parameter, 21
// foreign handle, 22 not initialised (or no PIN to change), 28 no certification
// path, 31 generator not seeded, 32 no configuration, 72 no user certificate,
// 121 PIN too long, 137 not available, 158 database error, 164 the PIN cannot
// be converted to UTF-8, 194 no such remote-signing token; authentication and
// the PIN change give the device and key-store answers mapped in pinapi.cpp
// (43 no token, 46 wrong PIN, 130 no PKCS#11 module, ...).
struct MRVctx;

// Stores the PIN bytes unchanged.
int mrvStorePINUtf8API(MRVctx* ctx, long type, const char* pin);
// Stores a PIN given in the system code page, converted to UTF-8.
int mrvStorePINAPI(MRVctx* ctx, long type, const char* pin);
// Replaces the PIN of a type with `len` bytes and records when it was stored.
int mrvStorePINInt(MRVctx* ctx, long type, const char* pin, long len);
// Erases the PINs of the types set in `mask`.
int mrvCleanPINAPI(MRVctx* ctx, long mask);
// Finds the profile's keys and certificates; `reserved` must be 0.
int mrvAuthenticateExAPI(MRVctx* ctx, int reserved);
// Writes the software key file again under a new PIN (UTF-8, or the system
// code page) and caches the new PIN; the current one is taken from the cache.
int mrvSetNewPINUtf8API(MRVctx* ctx, const char* newPin);
int mrvSetNewPINAPI(MRVctx* ctx, const char* newPin);
// Erases expired PINs, then sets `needed` to the PIN types that an operation (2
// signing, 4 decryption, 8 trust-point medium, 16 sealing) still lacks;
// `fileKey` is 1 when the profile's key is a software key file.
int mrvGetPINInfoAPI(MRVctx* ctx, int operation, long* needed, long* fileKey);
// The PINs that have outlived their time (the remembering time, option 5, or
// the remote-signing session) go, as mrvGetPINInfo lets them go, and what an
// expired signing or decryption PIN unlocked goes with it as with its wipe: a
// key file's keys (the context is no longer authenticated) or a token's
// login. The operations that use the user's key call it before they look at
// the authentication, so that an expired PIN answers as a wiped one. Nothing
// happens while the marks that keep PINs over the profile's initialisation
// hold.
void mrvExpireUnlockedKeysInt(MRVctx* ctx) noexcept;
// True when the context's profile is a key file that the context opened with
// its password: its configuration record was checked and the profile's trust
// points are loaded. The record has no signature of its own (the file's
// password protects it), so a verification needs that opening once; a wiped
// PIN or a logout, which take the keys, leave the record.
bool mrvKeyFileOpenedInt(const MRVctx* ctx) noexcept;
// Logs out of the PKCS#11 token; the key manager's answer as it is.
int mrvLogoutDeviceAPI(MRVctx* ctx);
// The end of the remote-signing session: the service's end while it lies
// before the local one (valid), else the local end, "%Y%m%d%H%M%S00" in UTC.
// `end` is released with mrvDeleteBuffer.
int mrvGetSessionValidityAPI(MRVctx* ctx, const char* a, const char* b, char** end, bool* valid);
// Builds the certification path of the user's signing certificate: 72 without
// one; otherwise `status` is the signature type of its first certificate.
int mrvUserSgnCrtStatusAPI(MRVctx* ctx, long* present, long* status);
// Seeds the key manager's generator (with 32 bytes of getrandom(2) besides the
// caller's) and draws from it: 31 before it was seeded.
int mrvRbgInitAPI(MRVctx* ctx, const void* seed, int len);
int mrvRbgFillAPI(MRVctx* ctx, char* buf, int len);

