#pragma once
// The times that every signature verification of a context uses, and the
// user's private key applied directly to caller bytes: a raw signature, a raw
// RSA decryption and an ECIES shared secret. Buffers handed out are new[]
// arrays that the caller releases with mrvDeleteBuffer.
#include "src/misc/hashalgo.h"
#include "src/api/core/mrvenums.h"

struct MRVctx;

// RawSigMode, the way mrvSignRawMem takes its data: mrvenums.h.

// Year, month, day, hour, minute, second in UTC; six zeros remove the time.
// The verify time is the signatures' time mark; the current time stands in
// for the system clock as the moment of validation.
int mrvSetVerifyTimeAPI(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s);
int mrvSetCurrentTimeAPI(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s);
// The six fields of the verify time; untouched when none is set.
int mrvGetVerifyTimeAPI(MRVctx* mrvCtx, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s);

int mrvSignRawMemAPI(MRVctx* mrvCtx, RawSigMode processMode, HashAlgo hashAlgo, const void* data, long dataLen,
                     void** sgn, long* sgnLen);
// PKCS#1 v1.5 decryption with the user's decryption key; the input is as
// long as the key's modulus.
int mrvDecryptRawMemAPI(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen);
// The X9.63 (SHA-256) secret of `bitsToGenerate` bits from the user's EC key
// and the peer's DER SubjectPublicKeyInfo.
int mrvGenerateSecretECIESMemAPI(MRVctx* mrvCtx, const void* extPubKey, long extPubKeyLen, int bitsToGenerate,
                                 void** outMem, long* outMemLen);

extern "C" {
int mrvSetVerifyTime(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s) noexcept;
int mrvSetCurrentTime(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s) noexcept;
int mrvGetVerifyTime(MRVctx* mrvCtx, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s) noexcept;
int mrvSignRawMem(MRVctx* mrvCtx, RawSigMode processMode, HashAlgo hashAlgo, const void* data, long dataLen,
                  void** sgn, long* sgnLen) noexcept;
int mrvDecryptRawMem(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen) noexcept;
int mrvGenerateSecretECIESMem(MRVctx* mrvCtx, const void* extPubKey, long extPubKeyLen, int bitsToGenerate,
                              void** outMem, long* outMemLen) noexcept;
}
