// The logged entry points of the verification times and of the raw-key
// operations: each writes its BEGIN entry, calls its implementation (the
// function of the same name with the suffix API) with the same arguments,
// writes its END entry and returns the result unchanged.
#include "calllog.h"
#include "rawkeyapi.h"

int mrvSetVerifyTime(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s) noexcept
{
  return calllog::callInteger("mrvSetVerifyTime",
                              [&] { return mrvSetVerifyTimeAPI(mrvCtx, yyyy, mm, dd, hh, m, s); });
}

int mrvSetCurrentTime(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s) noexcept
{
  return calllog::callInteger("mrvSetCurrentTime",
                              [&] { return mrvSetCurrentTimeAPI(mrvCtx, yyyy, mm, dd, hh, m, s); });
}

int mrvGetVerifyTime(MRVctx* mrvCtx, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s) noexcept
{
  return calllog::callInteger("mrvGetVerifyTime",
                              [&] { return mrvGetVerifyTimeAPI(mrvCtx, yyyy, mm, dd, hh, m, s); });
}

int mrvSignRawMem(MRVctx* mrvCtx, RawSigMode processMode, HashAlgo hashAlgo, const void* data, long dataLen,
                  void** sgn, long* sgnLen) noexcept
{
  return calllog::callInteger("mrvSignRawMem", [&] {
    return mrvSignRawMemAPI(mrvCtx, processMode, hashAlgo, data, dataLen, sgn, sgnLen);
  });
}

int mrvDecryptRawMem(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen) noexcept
{
  return calllog::callInteger("mrvDecryptRawMem",
                              [&] { return mrvDecryptRawMemAPI(mrvCtx, inMem, inMemLen, outMem, outMemLen); });
}

int mrvGenerateSecretECIESMem(MRVctx* mrvCtx, const void* extPubKey, long extPubKeyLen, int bitsToGenerate,
                              void** outMem, long* outMemLen) noexcept
{
  return calllog::callInteger("mrvGenerateSecretECIESMem", [&] {
    return mrvGenerateSecretECIESMemAPI(mrvCtx, extPubKey, extPubKeyLen, bitsToGenerate, outMem, outMemLen);
  });
}
