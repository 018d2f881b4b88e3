// The logged entry points of the bulk network downloads, the electronic seal
// and the error text (the others are made from the table in mrvlog.cpp): each
// writes its BEGIN entry, calls its
// implementation (the function of the same name with the suffix API) with the
// same arguments, writes its END entry and returns the result unchanged.
#include "calllog.h"
#include "crlapi.h"
#include "crtapi.h"
#include "errtextapi.h"
#include "installapi.h"
#include "mrvnet.h"
#include "sealapi.h"
#include "mrvcodes.h"

int mrvNetGetAllCRLs(MRVctx* ctx, long* crlCount, long timeoutMs) noexcept
{
  return calllog::callInteger("mrvNetGetAllCRLs", [&] { return mrvNetGetAllCRLsAPI(ctx, crlCount, timeoutMs); });
}

int mrvNetGetCertificatesFromAllDCs(MRVctx* ctx, int incremental, long* certCount, long* serverCount,
                                    long timeoutMs) noexcept
{
  return calllog::callInteger("mrvNetGetCertificatesFromAllDCs", [&] {
    return mrvNetGetCertificatesFromAllDCsAPI(ctx, incremental, certCount, serverCount, timeoutMs);
  });
}

int mrvNetGetAllCertificatesFromLdap(MRVctx* ctx, const char* serverName, const char* filter,
                                     CertificateList** certs, long* certCount, long* serverCount,
                                     int* timeLimit) noexcept
{
  return calllog::callInteger("mrvNetGetAllCertificatesFromLdap", [&] {
    return mrvNetGetAllCertificatesFromLdapAPI(ctx, serverName, filter, certs, certCount, serverCount, timeLimit);
  });
}

int mrvTestVardoConnection(MRVctx* ctx, bool rememberPin) noexcept
{
  return calllog::callInteger("mrvTestVardoConnection", [&] { return mrvTestVardoConnectionAPI(ctx, rememberPin); });
}

int mrvTimestampSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName) noexcept
{
  return calllog::callInteger("mrvTimestampSeal",
                              [&] { return mrvTimestampSealAPI(ctx, inputFileName, outputFileName); });
}

int mrvGetSealCertificate(MRVctx* ctx, bool rememberPin, SignedCertificate* cert) noexcept
{
  return calllog::callInteger("mrvGetSealCertificate",
                              [&] { return mrvGetSealCertificateAPI(ctx, rememberPin, cert); });
}

int mrvSignSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return calllog::callInteger("mrvSignSeal", [&] {
    return mrvSignSealAPI(ctx, inputFileName, outputFileName, signatureFormat, signatureType, signatureForm,
                          pdfSigAppCtx);
  });
}

const char* mrvErrorText(MRVctx* mrvCtx, int code) noexcept
{
  calllog::beginCode("mrvErrorText", code);
  const char* result = calllog::guarded([&] { return mrvErrorTextAPI(mrvCtx, code); });
  if (calllog::enabled())
    calllog::endPointer("mrvErrorText", result);
  return result;
}
