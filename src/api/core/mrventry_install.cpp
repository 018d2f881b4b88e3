// The logged entry points of the bulk network downloads, the electronic seal
// and the error text (the others are made from the table in mrvlog.cpp): each
// writes its BEGIN entry, calls its
// implementation (the function of the same name with the suffix API) with the
// same arguments, writes its END entry and returns the result unchanged.
#include "src/api/core/calllog.h"
#include "src/api/core/crlapi_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvnet_int.h"
#include "src/api/seals/sealapi_int.h"
#include "src/api/core/mrvcodes.h"
#ifdef SUITE_MODULE_BUILD
#include "src/api/core/mrvlog_int.h"
#endif

#ifndef SUITE_MODULE_BUILD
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
#else
// The module's build: the same entries, traced (mrvlog.h).

int mrvNetGetAllCRLs(MRVctx* mrvCtx, long* crlCount, long timeoutMs) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvNetGetAllCRLsAPI),
                        [&] { return mrvNetGetAllCRLsAPI(mrvCtx, crlCount, timeoutMs); }, MRVLOG_P(mrvCtx),
                        MRVLOG_P(crlCount), MRVLOG_P(timeoutMs));
}

int mrvNetGetCertificatesFromAllDCs(MRVctx* mrvCtx, int incremental, long* certCount, long* serverCount,
                                    long timeoutMs) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvNetGetCertificatesFromAllDCsAPI),
      [&] { return mrvNetGetCertificatesFromAllDCsAPI(mrvCtx, incremental, certCount, serverCount, timeoutMs); },
      MRVLOG_P(mrvCtx), MRVLOG_P(incremental), MRVLOG_P(certCount), MRVLOG_P(serverCount), MRVLOG_P(timeoutMs));
}

// Its context parameter is traced under the name "mrvProfile".
int mrvNetGetAllCertificatesFromLdap(MRVctx* mrvProfile, const char* serverName, const char* filter,
                                     CertificateList** certs, long* certCount, long* serverCount,
                                     int* timeLimit) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvNetGetAllCertificatesFromLdapAPI),
      [&] {
        return mrvNetGetAllCertificatesFromLdapAPI(mrvProfile, serverName, filter, certs, certCount, serverCount,
                                                   timeLimit);
      },
      MRVLOG_P(mrvProfile), MRVLOG_P(serverName), MRVLOG_P(filter), MRVLOG_P(certs), MRVLOG_P(certCount),
      MRVLOG_P(serverCount), MRVLOG_P(timeLimit));
}

int mrvTestVardoConnection(MRVctx* mrvCtx, bool rememberPin) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvTestVardoConnectionAPI),
                        [&] { return mrvTestVardoConnectionAPI(mrvCtx, rememberPin); }, MRVLOG_P(mrvCtx),
                        MRVLOG_P(rememberPin));
}

int mrvTimestampSeal(MRVctx* mrvCtx, const char* inputFileName, const char* outputFileName) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvTimestampSealAPI),
                        [&] { return mrvTimestampSealAPI(mrvCtx, inputFileName, outputFileName); }, MRVLOG_P(mrvCtx),
                        MRVLOG_P(inputFileName), MRVLOG_P(outputFileName));
}

int mrvGetSealCertificate(MRVctx* mrvCtx, bool rememberPin, SignedCertificate* cert) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvGetSealCertificateAPI),
                        [&] { return mrvGetSealCertificateAPI(mrvCtx, rememberPin, cert); }, MRVLOG_P(mrvCtx),
                        MRVLOG_P(rememberPin), MRVLOG_P(cert));
}

// The seal's appearance is traced as the interface declares it, a plain handle.
int mrvSignSeal(MRVctx* mrvCtx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvSignSealAPI),
      [&] {
        return mrvSignSealAPI(mrvCtx, inputFileName, outputFileName, signatureFormat, signatureType, signatureForm,
                              pdfSigAppCtx);
      },
      MRVLOG_P(mrvCtx), MRVLOG_P(inputFileName), MRVLOG_P(outputFileName), MRVLOG_P(signatureFormat),
      MRVLOG_P(signatureType), MRVLOG_P(signatureForm),
      mrvlog::param("pdfSigAppCtx", const_cast<PdfSigAppCtx*>(pdfSigAppCtx)));
}

const char* mrvErrorText(MRVctx* mrvCtx, int code) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvErrorTextAPI), [&] { return mrvErrorTextAPI(mrvCtx, code); },
                        MRVLOG_P(mrvCtx), MRVLOG_P(code));
}
#endif  // SUITE_MODULE_BUILD
