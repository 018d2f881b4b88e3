#pragma once
// PINs and authentication of the C interface.
//
// PIN types: 1 signing token, 2 decryption token, 8 additional trusted-CA
// store, 16 signing key. A stored PIN is kept in the context, zeroed when it is
// replaced, cleaned or used up, and never logged.
//
// Result codes: 0 success, 10 success with warnings, 20 invalid parameter, 21
// foreign handle, 22 not initialised, 32 no configuration, 121 PIN too long, 137
// not available, 164 the PIN cannot be converted to UTF-8; authentication gives
// the device and key-store answers mapped in pinapi.cpp (43 no token, 46 wrong
// PIN, 130 no PKCS#11 module, ...).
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

extern "C" {
int mrvStorePINUtf8(MRVctx* ctx, long type, const char* pin) noexcept;
int mrvStorePIN(MRVctx* ctx, long type, const char* pin) noexcept;
int mrvCleanPIN(MRVctx* ctx, long mask) noexcept;
int mrvAuthenticateEx(MRVctx* ctx, int reserved) noexcept;
}
