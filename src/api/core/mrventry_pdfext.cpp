// The logged entry points of two-step PDF signatures: each writes its BEGIN
// and END entries (in the module's build its trace lines), calls its
// implementation (the function of the same name with the suffix API) with the
// same arguments and returns the result unchanged.
#include "src/api/core/calllog.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/pdf/pdfextapi.h"
#ifdef SUITE_MODULE_BUILD
#include "src/api/core/mrvlog_int.h"
#endif

#ifndef SUITE_MODULE_BUILD

int mrvGetAttributesDigestAndCreateMsgCtx(MRVctx* mrvCtx, const char* fileDigest, long fileDigestLen,
                                          HashAlgo digestAlgo, const SignedCertificate* sgnCert, bool withTimeStamp,
                                          char** outDigest, long* outMemLen, SMIMEctx** msgCtx) noexcept
{
  return calllog::callInteger("mrvGetAttributesDigestAndCreateMsgCtx", [&] {
    return mrvGetAttributesDigestAndCreateMsgCtxAPI(mrvCtx, fileDigest, fileDigestLen, digestAlgo, sgnCert,
                                                    withTimeStamp, outDigest, outMemLen, msgCtx);
  });
}

int mrvGetContentsFromSignatureForPDF(MRVctx* mrvCtx, SMIMEctx* msgCtx, const char* sgnDigest, long signLength,
                                      HashAlgo digestAlgo, const SignedCertificate* sgnCert, char** outContents,
                                      long* outMemLen, bool withTimeStamp) noexcept
{
  return calllog::callInteger("mrvGetContentsFromSignatureForPDF", [&] {
    return mrvGetContentsFromSignatureForPDFAPI(mrvCtx, msgCtx, sgnDigest, signLength, digestAlgo, sgnCert,
                                                outContents, outMemLen, withTimeStamp);
  });
}

#else

// The module's build: the same entries, traced (mrvlog.h); the message
// context's name is spelt as the interface has it.

int mrvGetAttributesDigestAndCreateMsgCtx(MRVctx* mrvCtx, const char* fileDigest, long fileDigestLen,
                                          HashAlgo digestAlgo, const SignedCertificate* sgnCert, bool withTimeStamp,
                                          char** outDigest, long* outMemLen, SMIMEctx** msgCtx) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvGetAttributesDigestAndCreateMsgCtxAPI),
      [&] {
        return mrvGetAttributesDigestAndCreateMsgCtxAPI(mrvCtx, fileDigest, fileDigestLen, digestAlgo, sgnCert,
                                                        withTimeStamp, outDigest, outMemLen, msgCtx);
      },
      MRVLOG_P(mrvCtx), mrvlog::param("fileDigest", mrvlog::opaque(fileDigest)), MRVLOG_P(fileDigestLen),
      MRVLOG_P(digestAlgo), MRVLOG_P(sgnCert), MRVLOG_P(withTimeStamp), MRVLOG_P(outDigest), MRVLOG_P(outMemLen),
      mrvlog::param("(SMIMEctx**) msgCtx", msgCtx));
}

int mrvGetContentsFromSignatureForPDF(MRVctx* mrvCtx, SMIMEctx* msgCtx, const char* sgnDigest, long signLength,
                                      HashAlgo digestAlgo, const SignedCertificate* sgnCert, char** outContents,
                                      long* outMemLen, bool withTimeStamp) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvGetContentsFromSignatureForPDFAPI),
      [&] {
        return mrvGetContentsFromSignatureForPDFAPI(mrvCtx, msgCtx, sgnDigest, signLength, digestAlgo, sgnCert,
                                                    outContents, outMemLen, withTimeStamp);
      },
      MRVLOG_P(mrvCtx), mrvlog::param("(SMIMEctx*) msgCtx", msgCtx),
      mrvlog::param("sgnDigest", mrvlog::opaque(sgnDigest)), MRVLOG_P(signLength), MRVLOG_P(digestAlgo),
      MRVLOG_P(sgnCert), MRVLOG_P(outContents), MRVLOG_P(outMemLen), MRVLOG_P(withTimeStamp));
}

#endif  // SUITE_MODULE_BUILD
