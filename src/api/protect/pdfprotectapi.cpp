#include "src/api/protect/pdfprotectapi.h"

#include <cstring>
#include <memory>
#include <string>

#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/core/calllog.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/pdf/extsigctx.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/keys/msgctx.h"

namespace {

constexpr int kNotPdf = 89;         // EMRV_INV_MRV_MSG
constexpr int kReadInFile = 59;     // EMRV_RD_INFILE
constexpr int kInvWorkMode = 113;   // EMRV_INV_WRK_MODE
constexpr int kNotPdfFile = 205;    // EMRV_NOT_PDF_FILE

// A prepared signature of the document flow: signing through the context
// then captures or completes instead of signing with the context's key.
bool documentFlowPrepared(const MRVctx* ctx) { return ctx->extSigCtx != nullptr && ctx->extSigCtx->documentFlow; }

void releasePrepared(MRVctx* ctx)
{
  delete ctx->extSigCtx;
  ctx->extSigCtx = nullptr;
}

// The type rules of the interface forms: MSG_SIGN required, MSG_ENCRYPT
// refused, a time-stamp only with a signature.
bool typeAccepted(const char* adr, int type)
{
  if ((type & MSG_ENCRYPT) || !(type & MSG_SIGN))
    return false;
  (void)adr;  // never read: a PDF signature has no recipients
  return true;
}

// The frame of the document-flow forms: the context check, the reset, the
// report root with the profile, the core, and after a result of at most 10
// the net store moved into the databases; exceptions give 141 (text kept)
// and 161. The network cache is not taken into the context first.
template <class Core>
int documentFlowFrame(MRVctx* ctx, Core&& core) noexcept
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  try {
    resetApiCtx(ctx);
    int rc = 0;
    {
      InfoFile::Level level(ctx->report, kRootProtect);
      reportFormProfile(ctx);
      rc = core();
    }
    if (rc > mrvrc::kWarning)
      return rc;
    const int moved = ctx->moveFromNetStoreToDB();
    if (moved > mrvrc::kWarning)
      return moved;
    // A core's own warning stands even where it set no warning bit.
    return rc == mrvrc::kWarning || ctx->warnings != 0 ? mrvrc::kWarning : mrvrc::kOk;
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

// Both files of a file form: the input "rb", then the output "wb+" that
// replaces the caller's file only when kept; an output naming the input is
// refused before it is opened.
int openPdfFiles(MRVctx* ctx, File& input, const char* inFile, OutputFile& output, const char* outFile)
{
  int rc = openFormInput(ctx, input, inFile);
  if (rc != 0)
    return rc;
  if (sameFilePaths(inFile, outFile)) {
    reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
    return 57;
  }
  return openFormOutput(ctx, output, outFile, "wb+", inFile);
}

}  // namespace

int mrvProtectPdfFileGF(MRVctx* ctx, const char* adr, GenericFile* in, GenericFile* out, int type,
                        PdfSigAppCtx* pdfSigAppCtx)
{
  (void)adr;
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const bool prepared = documentFlowPrepared(ctx);
  mrvExpireUnlockedKeysInt(ctx);
  if (!prepared && ctx->authDone == 0)
    return mrvrc::kNotInited;
  if (ctx->funAvailable == 0)
    return 25;
  if ((type & MSG_SIGN_SIG_ONLY) ||
      (ctx->cfgManager.getDevType() == KDEV_VORTA && (type & MSG_ENCRYPT) && (type & MSG_SIGN)))
    return mrvrc::kInvPar;
  if (ctx->initDone == 0)
    return 32;
  KeyManager& km = ctx->keyManager;
  if (!km.isSignCrt() && ((!prepared && (type & MSG_SIGN)) ||
                          ((type & MSG_ADD_TIME_STAMP) && ctx->cfgManager.getIntOpt(3) != 0)))
    return 30;

  // The signing works on a copy of the caller's appearance: it turns the
  // rectangle into the page's coordinates (rotation, crop box), which must not
  // build up when the caller signs the next document with the same settings.
  // Only the digest of the signature made goes back.
  PdfSigner signer(ctx);
  std::unique_ptr<PdfSigAppCtx> appearance;
  if (pdfSigAppCtx != nullptr) {
    appearance = std::make_unique<PdfSigAppCtx>(*pdfSigAppCtx);
    signer.appCtx = appearance.get();
  }
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return kReadInFile;
  bool isPdf = false;
  if ((rc = isPdfDocumentHead(in, &isPdf)) > mrvrc::kWarning)
    return rc;
  if (!isPdf)
    return kNotPdf;
  if (in->set_pos(0) != 0)
    return kReadInFile;
  rc = signer.sign(in, out, (type & MSG_ADD_TIME_STAMP) ? 1 : 0);
  if (appearance) {
    pdfSigAppCtx->digest = appearance->digest;
    pdfSigAppCtx->hashAlgo = appearance->hashAlgo;
  }
  return rc;
}

int mrvProtectPdfFileAPI(MRVctx* ctx, const char* adr, const char* inFile, const char* outFile, int type,
                         PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  if (ctx == nullptr || inFile == nullptr || outFile == nullptr || !typeAccepted(adr, type))
    return mrvrc::kInvPar;
  File input;
  OutputFile output(false);
  return mrvRunForm(
      ctx, kRootProtect,
      [&]() -> int {
        // A state left pending by either external flow would turn this
        // signing into a capture with an empty /Contents.
        releasePrepared(ctx);
        reportFormProfile(ctx);
        const int rc = openPdfFiles(ctx, input, inFile, output, outFile);
        if (rc != 0)
          return rc;
        return mrvProtectPdfFileGF(ctx, adr, &input, &output, type, pdfSigAppCtx);
      },
      [&] { keepFormOutput(output); });
}

int mrvProtectPdfMemAPI(MRVctx* ctx, const char* adr, const void* inMem, long inMemLen, void** outMem,
                        long* outMemLen, int type, PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (inMem == nullptr || inMemLen < 0 || outMem == nullptr || outMemLen == nullptr || !typeAccepted(adr, type))
    return mrvrc::kInvPar;
  MemFile input(static_cast<unsigned char*>(const_cast<void*>(inMem)), inMemLen, 0);
  MemFile output;
  int handed = 0;
  const int rc = mrvRunForm(
      ctx, kRootProtect,
      [&]() -> int {
        releasePrepared(ctx);
        reportFormProfile(ctx);
        return mrvProtectPdfFileGF(ctx, adr, &input, &output, type, pdfSigAppCtx);
      },
      [&] { handed = msgctx::handOut(output, outMem, outMemLen); });
  return rc > mrvrc::kWarning ? rc : handed != 0 ? handed : rc;
}

int mrvDigestPdfFileAPI(MRVctx* ctx, const char* inFile, const char* outFile, const SignedCertificate* cert,
                        void** outMem, long* outMemLen, ExternalSigCtx** pdfExtSigCtx,
                        PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  if (ctx == nullptr || inFile == nullptr || outFile == nullptr || cert == nullptr || outMem == nullptr ||
      outMemLen == nullptr || pdfExtSigCtx == nullptr)
    return mrvrc::kInvPar;
  File input;
  // Scratch space: never kept, so the caller's file stays as it was.
  OutputFile scratch(false);
  std::string digest;
  const int rc = documentFlowFrame(ctx, [&]() -> int {
    int r = openPdfFiles(ctx, input, inFile, scratch, outFile);
    if (r != 0)
      return r;
    releasePrepared(ctx);
    ctx->extSigCtx = new ExternalSigCtx;
    ctx->extSigCtx->signerInfo.reset(new SignerInfo);
    ctx->extSigCtx->certificate = cert;
    ctx->extSigCtx->documentFlow = true;
    r = mrvProtectPdfFileGF(ctx, nullptr, &input, &scratch, MSG_SIGN, pdfSigAppCtx);
    if (r == 0) {
      if (ctx->extSigCtx->digestForExternalSignature.empty())
        throw ZirizException("Assertion !digestForExternalSignature.empty() failed in src/api/pdfprotectapi");
      digest.swap(ctx->extSigCtx->digestForExternalSignature);
    }
    return r;
  });
  (void)input.close();
  (void)scratch.close();
  if (rc > mrvrc::kWarning || digest.empty())
    return rc;
  char* buffer = new (std::nothrow) char[digest.size()];
  if (buffer == nullptr)
    return mrvrc::kMem;
  std::memcpy(buffer, digest.data(), digest.size());
  *outMem = buffer;
  *outMemLen = static_cast<long>(digest.size());
  *pdfExtSigCtx = ctx->extSigCtx;
  return rc;
}

int mrvCreateExternalPdfSignatureFileAPI(MRVctx* ctx, ExternalSigCtx* pdfExtSigCtx, const char* signature,
                                         long signatureLen, const char* inFile, const char* outFile, int type,
                                         PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  if (ctx == nullptr || pdfExtSigCtx == nullptr || signature == nullptr || signatureLen <= 0 || inFile == nullptr ||
      outFile == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (!documentFlowPrepared(ctx))
    return kInvWorkMode;
  File input;
  OutputFile output(false);
  const int rc = documentFlowFrame(ctx, [&]() -> int {
    int r = openPdfFiles(ctx, input, inFile, output, outFile);
    if (r != 0)
      return r;
    struct Release {
      MRVctx* c;
      ~Release() { releasePrepared(c); }
    } release{ctx};
    ctx->extSigCtx->externalSignature.assign(signature, static_cast<std::size_t>(signatureLen));
    return mrvProtectPdfFileGF(ctx, nullptr, &input, &output, type, pdfSigAppCtx);
  });
  // The signed document replaces the caller's file only now.
  if (rc <= mrvrc::kWarning && output.commit() != 0)
    return 62;
  return rc;
}

int mrvIsPdfEncryptedAPI(const char* inFile, bool* isEncrypted) noexcept
{
  if (inFile == nullptr || isEncrypted == nullptr)
    return mrvrc::kInvPar;
  try {
    File input;
    if (input.open(inFile, "rb") != 0)
      return mrvrc::kOpenInFile;
    bool isPdf = false;
    int rc = isPdfDocumentHead(&input, &isPdf);
    if (rc != 0)
      return rc;
    if (!isPdf)
      return kNotPdfFile;
    if (input.set_pos(0) != 0)
      return kReadInFile;
    try {
      *isEncrypted = PdfSigner::checkIfEncrypted(&input);
    } catch (const PdfIoException& e) {
      return pdfExceptionCode(e);
    } catch (const PdfFmtException& e) {
      return pdfExceptionCode(e);
    }
    return 0;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

// ---------------------------------------------------------------- logged entry points

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvProtectPdfFile(MRVctx* ctx, const char* adr, const char* inFile, const char* outFile, int type,
                      PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvProtectPdfFile",
      [&] {
        calllog::Params params;
        params.file("inFile", inFile).file("outFile", outFile).type(type);
        return params;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvProtectPdfFileAPI(ctx, adr, inFile, outFile, type, pdfSigAppCtx); }, ctx, adr, inFile,
            outFile, type, pdfSigAppCtx);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvProtectPdfMem(MRVctx* ctx, const char* adr, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                     int type, PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return calllog::callInteger("mrvProtectPdfMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvProtectPdfMemAPI(ctx, adr, inMem, inMemLen, outMem, outMemLen, type, pdfSigAppCtx); }, ctx, adr,
        inMem, inMemLen, outMem, outMemLen, type, pdfSigAppCtx);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvDigestPdfFile(MRVctx* ctx, const char* inFile, const char* outFile, const SignedCertificate* cert,
                     void** outMem, long* outMemLen, ExternalSigCtx** pdfExtSigCtx,
                     PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvDigestPdfFile",
      [&] {
        calllog::Params params;
        params.file("inFile", inFile).file("outFile", outFile);
        return params;
      },
      [&] {
        return handlekind::checked<int>(
            [&] {
              return mrvDigestPdfFileAPI(ctx, inFile, outFile, cert, outMem, outMemLen, pdfExtSigCtx, pdfSigAppCtx);
            },
            ctx, inFile, outFile, cert, outMem, outMemLen, pdfExtSigCtx, pdfSigAppCtx);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCreateExternalPdfSignatureFile(MRVctx* ctx, ExternalSigCtx* pdfExtSigCtx, const char* signature,
                                      long signatureLen, const char* inFile, const char* outFile, int type,
                                      PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvCreateExternalPdfSignatureFile",
      [&] {
        calllog::Params params;
        params.file("inFile", inFile).file("outFile", outFile);
        return params;
      },
      [&] {
        return handlekind::checked<int>(
            [&] {
              return mrvCreateExternalPdfSignatureFileAPI(ctx, pdfExtSigCtx, signature, signatureLen, inFile, outFile,
                                                          type, pdfSigAppCtx);
            },
            ctx, pdfExtSigCtx, signature, signatureLen, inFile, outFile, type, pdfSigAppCtx);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvIsPdfEncrypted(const char* inFile, bool* isEncrypted) noexcept
{
  return calllog::callInteger("mrvIsPdfEncrypted", [&] {
    return handlekind::checked<int>([&] { return mrvIsPdfEncryptedAPI(inFile, isEncrypted); }, inFile, isEncrypted);
  });
}
#endif
