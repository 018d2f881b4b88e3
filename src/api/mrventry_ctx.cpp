// The logged entry points of initialisation, PINs, the device session and the
// key manager's random generator: each hands its BEGIN and END entries to the
// call log around its implementation and returns the result unchanged.
#include "calllog.h"
#include "ctxapi.h"
#include "pinapi.h"

int mrvCreateDB(const char* dir) noexcept
{
  return calllog::callInteger("mrvCreateDB", [&] { return mrvCreateDBAPI(dir); });
}

int mrvSetNewPINUtf8(MRVctx* ctx, const char* newPin) noexcept
{
  return calllog::callInteger("mrvSetNewPINUtf8", [&] { return mrvSetNewPINUtf8API(ctx, newPin); });
}

int mrvSetNewPIN(MRVctx* ctx, const char* newPin) noexcept
{
  return calllog::callInteger("mrvSetNewPIN", [&] { return mrvSetNewPINAPI(ctx, newPin); });
}

int mrvGetPINInfo(MRVctx* ctx, int operation, long* needed, long* fileKey) noexcept
{
  return calllog::callInteger("mrvGetPINInfo", [&] { return mrvGetPINInfoAPI(ctx, operation, needed, fileKey); });
}

int mrvLogoutDevice(MRVctx* ctx) noexcept
{
  return calllog::callInteger("mrvLogoutDevice", [&] { return mrvLogoutDeviceAPI(ctx); });
}

int mrvGetSessionValidity(MRVctx* ctx, const char* a, const char* b, char** end, bool* valid) noexcept
{
  return calllog::callInteger("mrvGetSessionValidity", [&] { return mrvGetSessionValidityAPI(ctx, a, b, end, valid); });
}

int mrvUserSgnCrtStatus(MRVctx* ctx, long* present, long* status) noexcept
{
  return calllog::callInteger("mrvUserSgnCrtStatus", [&] { return mrvUserSgnCrtStatusAPI(ctx, present, status); });
}

int mrvRbgInit(MRVctx* ctx, const void* seed, int len) noexcept
{
  return calllog::callInteger("mrvRbgInit", [&] { return mrvRbgInitAPI(ctx, seed, len); });
}

int mrvRbgFill(MRVctx* ctx, char* buf, int len) noexcept
{
  return calllog::callInteger("mrvRbgFill", [&] { return mrvRbgFillAPI(ctx, buf, len); });
}
