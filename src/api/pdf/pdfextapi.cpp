#include "src/api/messages/fileforms.h"
#include "src/api/pdf/pdfextapi.h"

#include <cstring>

#include "MemFile.h"
#include "src/api/core/callframe.h"
#include "src/api/pdf/extsigctx.h"
#include "src/api/core/mrvctx.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

// The report root of a signing call and the profile it runs with.
template <class Work>
int signingCall(MRVctx* ctx, Work&& work)
{
  return mrvGuardBasic([&]() -> int {
    resetApiCtx(ctx);
    InfoFile::Level root(ctx->report, "RaportZabezpieczaniaWiadomości");
    reportFormProfile(ctx);
    const int rc = work();
    if (rc > mrvrc::kWarning)
      return rc;
    return applyWarningRule(ctx, mrvrc::kOk);
  });
}

int handOut(const MemFile& m, char** buffer, long* length)
{
  *buffer = nullptr;
  *length = 0;
  if (m.len <= 0)
    return 0;
  *buffer = new char[static_cast<std::size_t>(m.len)];
  std::memcpy(*buffer, m.pBuf, static_cast<std::size_t>(m.len));
  *length = static_cast<long>(m.len);
  return 0;
}

}  // namespace

int mrvGetAttributesDigestAndCreateMsgCtxAPI(MRVctx* ctx, const char* digest, long length, HashAlgo hashAlgo,
                                             const SignedCertificate* cert, bool addTimeStamp, char** buffer,
                                             long* bufferLength, SMIMEctx** msgCtx)
{
  const int ctxRc = checkMRVctx(ctx);
  if (ctxRc != 0)
    return ctxRc;
  if (digest == nullptr || length < 0 || buffer == nullptr || bufferLength == nullptr || msgCtx == nullptr)
    return mrvrc::kInvPar;
  return signingCall(ctx, [&]() -> int {
    PdfSigner signer(ctx);
    MemFile out;
    *msgCtx = nullptr;
    const int rc = signer.getAttributesDigest(digest, length, hashAlgo, cert, addTimeStamp, msgCtx, &out);
    if (rc > mrvrc::kWarning)
      return rc;
    return handOut(out, buffer, bufferLength);
  });
}

int mrvGetContentsFromSignatureForPDFAPI(MRVctx* ctx, SMIMEctx* msgCtx, const char* signature, long length,
                                         HashAlgo hashAlgo, const SignedCertificate* cert, char** buffer,
                                         long* bufferLength, bool addTimeStamp)
{
  (void)cert;  // the certificate of the first step stands in the context
  const int ctxRc = checkMRVctx(ctx);
  if (ctxRc != 0)
    return ctxRc;
  // The state of the first step serves this one call, whatever its result:
  // left in place it would keep later signings of the context on its stored
  // time and without a key session.
  struct Release {
    MRVctx* c;
    ~Release()
    {
      delete c->extSigCtx;
      c->extSigCtx = nullptr;
    }
  } release{ctx};
  if (msgCtx == nullptr || signature == nullptr || length < 0 || buffer == nullptr || bufferLength == nullptr)
    return mrvrc::kInvPar;
  return signingCall(ctx, [&]() -> int {
    PdfSigner signer(ctx);
    MemFile out;
    const int rc = signer.getContentsFromSignature(msgCtx, signature, length, hashAlgo, &out, addTimeStamp);
    if (rc != 0)
      return rc;
    return handOut(out, buffer, bufferLength);
  });
}
