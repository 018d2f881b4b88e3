// Added signatures: the core dispatching on the format of the signed
// message, and its memory and file forms.
#include "src/api/messages/addsignapi.h"

#include <memory>
#include <string>

#include "libut/Base64File.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/core/calllog.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/api/xml/xmlroute.h"
#include "src/db/ServerUsage.h"

namespace {

// A flag bit combined with MSG_SIGN; the combined value goes both to the key session and to the
// message engine.
constexpr int kAddTimeStamp = 0x40;
constexpr int kBadFormat = 89;

// Loads the whole document, adds the signer to it and saves the result to `out`. Nothing is saved
// unless loading gave 0 and adding the signer gave at most 10.
int addXmlSignature(MRVctx* ctx, GenericFile* in, GenericFile* out, int timeStampSignature)
{
  xmlroute::XmlCtxPtr xml;
  int rc = xmlroute::newSignerCtx(ctx, xml);
  if (rc != 0)
    return rc;
  MVxmlDoc* doc = nullptr;
  if ((rc = mvXmlLoadDocGF(xml.get(), in, false, false, nullptr, XML_DOC_XML, &doc)) != 0)
    return rc;
  // Tested only after the load, so a document that cannot be loaded reports its loading code even
  // when the context is not initialised.
  if (ctx->initDone == 0)
    return mrvrc::kNotInited;
  if ((rc = xmlroute::addSigner(ctx, xml.get(), doc, timeStampSignature)) > 10)
    return rc;
  return mvXmlSaveGF(xml.get(), out);
}

// Runs the engine's init, step and finish in that order on one SMIMEctx, stopping at the first
// code above 10. The caller has already narrowed `fmt` to S/MIME or bare signed data.
int addCmsSignature(MRVctx* ctx, SignatureFileFormat fmt, GenericFile* in, GenericFile* out, int timeStampSignature)
{
  const int type = timeStampSignature ? (MSG_SIGN | kAddTimeStamp) : MSG_SIGN;
  // Only bare CMS is checked and gets its key session here; S/MIME goes straight to the engine, so
  // 32 and 30 from these tests never concern it.
  if (fmt == SIG_PKCS7_SIGNED_DATA) {
    if (ctx->initDone == 0)
      return 32;
    if (!ctx->keyManager.isSignCrt())
      return 30;
    const int rc = mapOpenSession(ctx, ctx->keyManager.openSession(type));
    if (rc != 0)
      return rc;
  }
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.streamMode = true;
  s.pkcs7Only = fmt == SIG_PKCS7_SIGNED_DATA;
  int rc = s.reprocessMsgInit(static_cast<std::uint32_t>(type), out);
  if (rc > 10)
    return rc;
  if ((rc = s.reprocessMsgStep(in, out)) > 10)
    return rc;
  rc = s.reprocessMsgFinish(out);
  // Codes up to 10 count as success and are dropped: a finish code of 7 is returned as 0, while 62
  // passes through.
  return rc > 10 ? rc : 0;
}

int addMessageSignature(MRVctx* ctx, GenericFile* in, GenericFile* out, int timeStampSignature)
{
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  if (ctx->funAvailable == 0)
    return 25;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  // Both streams are rewound, so the caller's positions do not matter and format detection starts
  // at the first byte.
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  // Lives until this function returns, so it spans the session opened in addCmsSignature and every
  // early return below.
  SessionGuard session(ctx->keyManager);
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  // Any nonzero detection code ends the call, whereas the signing step below is stopped only by
  // codes above 10.
  if ((rc = getSignatureFormat(in, &fmt, base64)) != 0)
    return rc;
  if (fmt == SIG_PKCS7_ENVELOPED_DATA) {
    reportFormError(ctx, "Dodawanie podpisu nie jest wspierane dla zaszyfrowanych wiadomości");
    return kBadFormat;
  }
  if (fmt != SIG_XML && fmt != SIG_SMIME && fmt != SIG_PKCS7_SIGNED_DATA) {
    reportFormError(ctx, "Dodawanie podpisu nie jest wspierane dla tego formatu");
    return kBadFormat;
  }
  // Base64 in: the message is read through a decoder and the signed result
  // is encoded in lines of 64 once it is complete (the engine may go back
  // over what it wrote).
  std::unique_ptr<Base64File> decoder;
  // `source` and `target` only point at streams owned elsewhere; `decoder` and `binary` are
  // declared at this level so that they outlive the signing call.
  GenericFile* source = in;
  MemFile binary;
  GenericFile* target = out;
  if (base64) {
    decoder.reset(new Base64File(in, 64, 0));
    source = decoder.get();
    target = &binary;
  }
  rc = fmt == SIG_XML ? addXmlSignature(ctx, source, target, timeStampSignature)
                      : addCmsSignature(ctx, fmt, source, target, timeStampSignature);
  if (rc > 10)
    return rc;
  if (base64) {
    Base64File encoder(out, 64, 0);
    // Writing left `binary` positioned after its data, so it is rewound before copying. The flush
    // is tested too, so a failure on the last encoded bytes gives 62 rather than success.
    if (binary.set_pos(0) != 0 || binary.copyTo(encoder) != 0 || encoder.flush() != 0)
      return 62;
  }
  return 0;
}

}  // namespace

int mrvAddMessageSignatureGF(MRVctx* ctx, GenericFile* in, GenericFile* out, int timeStampSignature)
{
  // CMS in a text envelope gets its signer as DER and goes back in its envelope.
  return throughCmsArmour(
      in, out, [&](GenericFile* i, GenericFile* o) { return addMessageSignature(ctx, i, o, timeStampSignature); });
}

// The pointer and length tests come before `ctx` is used, so a bad argument gives 20 whatever the
// context. A length of 0 passes them and is left to the core.
int mrvAddMessageSignatureMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                                 int timeStampSignature) noexcept
{
  if (inMem == nullptr || inMemLen < 0 || outMem == nullptr || outMemLen == nullptr)
    return mrvrc::kInvPar;
  MemFile in(const_cast<void*>(inMem), inMemLen, 0);
  MemFile out;
  return mrvRunForm(
      ctx, kRootProtect,
      [&] {
        reportFormProfile(ctx);
        return mrvAddMessageSignatureGF(ctx, &in, &out, timeStampSignature);
      },
      [&] { (void)msgctx::handOut(out, outMem, outMemLen); }, true);
}

int mrvAddMessageSignatureFileAPI(MRVctx* ctx, const char* inFile, const char* outFile,
                                  int timeStampSignature) noexcept
{
  if (inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File in;
  // Its temporary file is overwritten before removal should the call fail.
  OutputFile out(true);
  return mrvRunForm(
      ctx, kRootProtect,
      [&]() -> int {
        reportFormProfile(ctx);
        int rc = openFormInput(ctx, in, inFile);
        if (rc != 0)
          return rc;
        // Refused before the output is opened, since the input is still to be read from that same
        // path. The input was opened first, so an unreadable one reports its own code instead of
        // 57.
        if (sameFilePaths(inFile, outFile)) {
          reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
          return 57;
        }
        if ((rc = openFormOutput(ctx, out, outFile, "wb", inFile)) != 0)
          return rc;
        rc = mrvAddMessageSignatureGF(ctx, &in, &out, timeStampSignature);
        // Closing is part of the result: this fclose reports success as 1, and anything else turns
        // a good result into 62. After a code above 10 the close is skipped and that code is kept.
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddMessageSignatureMem(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                              int timeStampSignature) noexcept
{
  return calllog::callInteger("mrvAddMessageSignatureMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvAddMessageSignatureMemAPI(ctx, inMem, inMemLen, outMem, outMemLen, timeStampSignature); }, ctx,
        inMem, inMemLen, outMem, outMemLen, timeStampSignature);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddMessageSignatureFile(MRVctx* ctx, const char* inFile, const char* outFile,
                               int timeStampSignature) noexcept
{
  // Only the two paths are put into the logged parameters; `timeStampSignature` is not among them.
  return calllog::callIntegerWithParams(
      "mrvAddMessageSignatureFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvAddMessageSignatureFileAPI(ctx, inFile, outFile, timeStampSignature); }, ctx, inFile,
            outFile, timeStampSignature);
      });
}
#endif
