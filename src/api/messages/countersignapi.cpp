// Counter-signing CMS and S/MIME signatures through the message engine, and
// XML signatures in the document their verification keeps, with the file
// and memory forms.
#include "src/api/messages/countersignapi.h"

#include <memory>
#include <string>

#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/core/calllog.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cms/smimectx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/xml/xmlroute.h"

namespace {

constexpr int kAddTimeStamp = 0x40;
constexpr int kNotSignedForCounterSign = 172;
constexpr int kNotImplFormat = 203;

// The engine's target: the designated signature's level and SignerInfo
// digest, or level 0 (everything) without one. False when the designation
// is no CMS signature.
bool designate(const SigInfo* signature, SMIMEctx& s)
{
  s.counterSigTarget = SMIMEctx::CounterSigTarget();
  if (signature == nullptr)
    return true;
  const auto* props = dynamic_cast<const SignaturePropertiesPkcs7*>(signature->properties);
  if (props == nullptr || props->m_signerInfo == nullptr || props->nestingLevel < 1)
    return false;
  s.counterSigTarget.targetDepth = props->nestingLevel;
  SMIMEctx::signerInfoDigest(*props->m_signerInfo, s.counterSigTarget.targetDigest);
  return true;
}

constexpr long kOptCommitmentType = 28;
constexpr int kXmlOptCommitment = 3;

// The XML context of the verification that read `signature`: it holds the
// parsed document the counter-signature goes into. Null when the result does
// not keep it.
MVxmlCtx* xmlDocumentOf(const SigInfo& signature)
{
  if (signature.xmlOwner == nullptr)
    return nullptr;
  return static_cast<MVxmlCtx*>(signature.xmlOwner->xmlCtx.get());
}

// Adds the counter-signature to the designated signature of the kept
// document and writes the whole document to `out`; the input was read by
// the verification already.
int counterSignXml(MRVctx* ctx, const SigInfo* signature, GenericFile* out, int withTimeStamp)
{
  if (signature == nullptr)
    return mrvrc::kInvPar;
  MVxmlCtx* document = xmlDocumentOf(*signature);
  if (document == nullptr)
    return 113;
  long commitment = 0;
  int rc = mrvGetOptionInt(ctx, kOptCommitmentType, &commitment);
  if (rc != 0)
    return rc;
  if (commitment != 0) {
    const std::int32_t value = static_cast<std::int32_t>(commitment);
    if ((rc = mvXmlSetOption(document, kXmlOptCommitment, &value, sizeof value)) != 0)
      return rc;
  }
  if ((rc = mvXmlAddCounterSignatureInt(ctx, document, signature, withTimeStamp)) > 10)
    return rc;
  if ((rc = mvXmlSaveGF(document, out)) > 10)
    return rc;
  return 0;
}

int checkSigner(MRVctx* ctx)
{
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  if (ctx->funAvailable == 0)
    return 25;
  return 0;
}

}  // namespace

namespace {

int counterSignSignature(MRVctx* ctx, const SigInfo* signature, GenericFile* in, GenericFile* out,
                         int withTimeStamp)
{
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if ((rc = checkSigner(ctx)) != 0)
    return rc;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  KeyManager& km = ctx->keyManager;
  std::unique_ptr<SessionGuard> guard;
  if (!km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  if ((rc = getSignatureFormat(in, &fmt, base64)) != 0)
    return rc;
  if (fmt == SIG_XML)
    return xmlroute::throughBase64(base64, in, out, [&](GenericFile*, GenericFile* o) {
      return counterSignXml(ctx, signature, o, withTimeStamp);
    });
  if (fmt != SIG_SMIME && fmt != SIG_PKCS7_ENVELOPED_DATA && fmt != SIG_PKCS7_SIGNED_DATA)
    return kNotImplFormat;
  if (fmt == SIG_PKCS7_ENVELOPED_DATA)
    return kNotSignedForCounterSign;
  if (base64)
    // A message in Base64 text is re-encoded by the detached core's reader.
    return mrvCounterSignDetachedSignatureGF(ctx, signature, in, out, withTimeStamp);
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.streamMode = true;
  s.pkcs7Only = fmt == SIG_PKCS7_SIGNED_DATA;
  if (!designate(signature, s))
    return mrvrc::kInvPar;
  if (fmt == SIG_PKCS7_SIGNED_DATA) {
    if (ctx->initDone == 0)
      return 32;
    if (!km.isSignCrt())
      return 30;
  }
  if ((rc = mapOpenSession(ctx, km.openSession(MSG_SIGN))) != 0)
    return rc;
  const std::uint32_t flags = MSG_COUNTER_SIGN | (withTimeStamp ? kAddTimeStamp : 0);
  if ((rc = s.reprocessMsgInit(flags, out)) > 10)
    return rc;
  if ((rc = s.reprocessMsgStep(in, out)) > 10)
    return rc;
  rc = s.reprocessMsgFinish(out);
  return rc > 10 ? rc : 0;
}

}  // namespace

int mrvCounterSignSignatureGF(MRVctx* ctx, const SigInfo* signature, GenericFile* in, GenericFile* out,
                              int withTimeStamp)
{
  // CMS in a text envelope is counter-signed as DER and goes back in its envelope.
  return throughCmsArmour(in, out, [&](GenericFile* i, GenericFile* o) {
    return counterSignSignature(ctx, signature, i, o, withTimeStamp);
  });
}

namespace {

int counterSignDetachedSignature(MRVctx* ctx, const SigInfo* signature, GenericFile* in, GenericFile* out,
                                 int withTimeStamp)
{
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if ((rc = checkSigner(ctx)) != 0)
    return rc;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  // No session is opened beforehand, but the one the signing opens is closed
  // at the end, as in the attached core.
  KeyManager& km = ctx->keyManager;
  std::unique_ptr<SessionGuard> guard;
  if (!km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  if ((rc = getSignatureFormat(in, &fmt, base64)) != 0)
    return rc;
  if (fmt == SIG_XML) {
    rc = xmlroute::throughBase64(base64, in, out, [&](GenericFile*, GenericFile* o) {
      return counterSignXml(ctx, signature, o, withTimeStamp);
    });
    if (rc > 10)
      return rc;
    const int moved = ctx->moveFromNetStoreToDB();
    return moved > 10 ? moved : rc;
  }
  if (fmt == SIG_PKCS7_ENVELOPED_DATA)
    return kNotSignedForCounterSign;
  if (fmt != SIG_PKCS7_SIGNED_DATA)
    return kNotImplFormat;
  if (ctx->initDone == 0)
    return 32;
  if (!km.isSignCrt())
    return 30;
  if (in->set_pos(0) != 0)
    return 59;
  SignedDataReader reader;
  bool readBase64 = false;
  CmsArmour armour = CmsArmour::kNone;
  if ((rc = readCmsWithBase64Retry(reader, *in, &readBase64, &armour)) > 10)
    return rc;
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.msgFlags = MSG_COUNTER_SIGN | (withTimeStamp ? kAddTimeStamp : 0);
  if (!designate(signature, s))
    return mrvrc::kInvPar;
  if ((rc = s.addCounterSignature(reader.current)) > 10)
    return rc;
  if (out->set_pos(0) != 0)
    return 62;
  if ((rc = writeCmsInForm(reader, *out, readBase64, armour)) > 10)
    return rc;
  // What path building fetched goes into the databases, as on the XML path.
  const int moved = ctx->moveFromNetStoreToDB();
  return moved > 10 ? moved : rc;
}

}  // namespace

int mrvCounterSignDetachedSignatureGF(MRVctx* ctx, const SigInfo* signature, GenericFile* in, GenericFile* out,
                                      int withTimeStamp)
{
  // A CMS signature in a text envelope is counter-signed as DER and goes back in its envelope.
  return throughCmsArmour(in, out, [&](GenericFile* i, GenericFile* o) {
    return counterSignDetachedSignature(ctx, signature, i, o, withTimeStamp);
  });
}

// ---------------------------------------------------------------- forms

namespace {

template <class Core>
int fileForm(MRVctx* ctx, const char* inFile, const char* outFile, bool wipe, Core&& core)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File in;
  OutputFile out(wipe);
  return mrvRunForm(
      ctx, kRootProtect,
      [&]() -> int {
        reportFormProfile(ctx);
        int rc = openFormInput(ctx, in, inFile);
        if (rc != 0)
          return rc;
        if (sameFilePaths(inFile, outFile)) {
          reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
          return 57;
        }
        if ((rc = openFormOutput(ctx, out, outFile, "wb+", wipe ? nullptr : inFile)) != 0)
          return rc;
        rc = core(&in, &out);
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

template <class Core>
int memForm(MRVctx* ctx, const SigInfo* signature, const void* inMem, long inLength, void** outMem, long* outLength,
            Core&& core)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (signature == nullptr || inMem == nullptr || inLength < 0 || outMem == nullptr || outLength == nullptr)
    return mrvrc::kInvPar;
  MemFile in(const_cast<void*>(inMem), inLength, 0);
  MemFile out;
  return mrvRunForm(
      ctx, kRootProtect,
      [&] {
        reportFormProfile(ctx);
        return core(&in, &out);
      },
      [&] { (void)msgctx::handOut(out, outMem, outLength); }, true);
}

}  // namespace

int mrvCounterSignSignatureFileAPI(MRVctx* ctx, const SigInfo* signature, const char* inFile, const char* outFile,
                                   int withTimeStamp) noexcept
{
  return fileForm(ctx, inFile, outFile, true, [&](GenericFile* in, GenericFile* out) {
    return mrvCounterSignSignatureGF(ctx, signature, in, out, withTimeStamp);
  });
}

int mrvCounterSignSignatureMemAPI(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength, void** out,
                                  long* outLength, int withTimeStamp) noexcept
{
  return memForm(ctx, signature, in, inLength, out, outLength, [&](GenericFile* i, GenericFile* o) {
    return mrvCounterSignSignatureGF(ctx, signature, i, o, withTimeStamp);
  });
}

int mrvCounterSignDetachedSignatureFileAPI(MRVctx* ctx, const SigInfo* signature, const char* inFile,
                                           const char* outFile, int withTimeStamp) noexcept
{
  return fileForm(ctx, inFile, outFile, false, [&](GenericFile* in, GenericFile* out) {
    return mrvCounterSignDetachedSignatureGF(ctx, signature, in, out, withTimeStamp);
  });
}

int mrvCounterSignDetachedSignatureMemAPI(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength,
                                          void** out, long* outLength, int withTimeStamp) noexcept
{
  return memForm(ctx, signature, in, inLength, out, outLength, [&](GenericFile* i, GenericFile* o) {
    return mrvCounterSignDetachedSignatureGF(ctx, signature, i, o, withTimeStamp);
  });
}

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCounterSignSignatureFile(MRVctx* ctx, const SigInfo* signature, const char* inFile, const char* outFile,
                                int withTimeStamp) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvCounterSignSignatureFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvCounterSignSignatureFileAPI(ctx, signature, inFile, outFile, withTimeStamp); }, ctx,
            signature, inFile, outFile, withTimeStamp);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCounterSignSignatureMem(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength, void** out,
                               long* outLength, int withTimeStamp) noexcept
{
  return calllog::callInteger("mrvCounterSignSignatureMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvCounterSignSignatureMemAPI(ctx, signature, in, inLength, out, outLength, withTimeStamp); }, ctx,
        signature, in, inLength, out, outLength, withTimeStamp);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCounterSignDetachedSignatureFile(MRVctx* ctx, const SigInfo* signature, const char* inFile,
                                        const char* outFile, int withTimeStamp) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvCounterSignDetachedSignatureFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvCounterSignDetachedSignatureFileAPI(ctx, signature, inFile, outFile, withTimeStamp); }, ctx,
            signature, inFile, outFile, withTimeStamp);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCounterSignDetachedSignatureMem(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength,
                                       void** out, long* outLength, int withTimeStamp) noexcept
{
  return calllog::callInteger("mrvCounterSignDetachedSignatureMem", [&] {
    return handlekind::checked<int>(
        [&] {
          return mrvCounterSignDetachedSignatureMemAPI(ctx, signature, in, inLength, out, outLength, withTimeStamp);
        },
        ctx, signature, in, inLength, out, outLength, withTimeStamp);
  });
}
#endif

// ---------------------------------------------------------------- reading

namespace {

// Only signatures with signed attributes carry counter-signatures here: the
// forms from BES on, and a plain CMS signer whose signed attributes lack a
// signing-certificate attribute, which the analysis leaves at the simple form.
constexpr SignatureForm kSimpleForm = 3;

bool carriesCounterSignatures(const SigInfo& s)
{
  if (s.properties == nullptr || s.form < kSimpleForm)
    return false;
  if (s.form > kSimpleForm)
    return true;
  SignedAttributes* attributes = s.properties->getSignedAttributes();
  return attributes != nullptr && attributes->getAttributesCount() > 0;
}

}  // namespace

int mrvGetCounterSignatureCountAPI(const SigInfo* signature, long* count) noexcept
{
  if (signature == nullptr || count == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardBasic([&] {
    *count = carriesCounterSignatures(*signature)
                 ? static_cast<long>(signature->properties->getCounterSignatureCount())
                 : 0;
    return mrvrc::kOk;
  });
}

int mrvGetCounterSignatureAPI(const SigInfo* signature, long index, SigInfo** counterSignature) noexcept
{
  if (signature == nullptr || counterSignature == nullptr || !carriesCounterSignatures(*signature))
    return mrvrc::kInvPar;
  return mrvGuardBasic([&] {
    // The index is read as an unsigned 32-bit number: a negative one is past
    // any list.
    const auto at = static_cast<std::uint32_t>(index);
    if (index < 0 || at >= signature->properties->getCounterSignatureCount())
      return mrvrc::kInvPar;
    SigInfo* found = signature->properties->getCounterSignature(at);
    if (found == nullptr)
      return mrvrc::kInvPar;
    // A counter-signature of an XML signature lives in the same document:
    // counter-signing it works on the document its signature's result keeps.
    if (found->xmlOwner == nullptr)
      found->xmlOwner = signature->xmlOwner;
    *counterSignature = found;
    return mrvrc::kOk;
  });
}

int mrvVerifyCounterSignatureAPI(MRVctx* ctx, SigInfo* counterSignature) noexcept
{
  if (ctx == nullptr || counterSignature == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  return mrvGuardBasic([&] {
    resetApiCtx(ctx);
    InfoFile::Level level(ctx->report, kRootUnprotect);
    reportFormProfile(ctx);
    if (counterSignature->properties == nullptr)
      return mrvrc::kInvPar;
    try {
      SignatureVerifier verifier(ctx);
      verifier.verifySignatureETSI(counterSignature, counterSignature->properties, ctx->verifyTime, ctx->currentTime);
    } catch (const MrvApiException& e) {
      return e.getCode();
    }
    return mrvrc::kOk;
  });
}

// ---------------------------------------------------------------- everything

namespace {

using Core = int (*)(MRVctx*, const SigInfo*, GenericFile*, GenericFile*, int);

int signBelow(MRVctx* ctx, SigInfo* signature, GenericFile* in, int withTimeStamp, Core core)
{
  long count = 0;
  int rc = mrvGetCounterSignatureCount(signature, &count);
  if (rc != 0)
    return rc;
  for (long i = 0; i < count; ++i) {
    SigInfo* below = nullptr;
    if ((rc = mrvGetCounterSignature(signature, i, &below)) != 0)
      return rc;
    if (in->set_pos(0) != 0)
      return 59;
    ZeroFile discard;
    if ((rc = core(ctx, below, in, &discard, withTimeStamp)) > mrvrc::kWarning)
      return rc;
    if ((rc = signBelow(ctx, below, in, withTimeStamp, core)) > mrvrc::kWarning)
      return rc;
  }
  return mrvrc::kOk;
}

// The run of both all-signature forms over `core`.
int counterSignAll(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile, int withTimeStamp,
                   Core core)
{
  if (ctx == nullptr || message == nullptr || inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  KeyManager& keys = ctx->keyManager;
  try {
    resetApiCtx(ctx);
    InfoFile::Level level(ctx->report, kRootProcess);
    reportFormProfile(ctx);
    File in;
    int rc = openFormInput(ctx, in, inFile);
    if (rc != 0)
      return rc;
    if (sameFilePaths(inFile, outFile)) {
      reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
      return 57;
    }
    OutputFile out(false);
    if ((rc = openFormOutput(ctx, out, outFile, "wb+")) != 0)
      return rc;
    // One PIN for the whole run: the key manager keeps its copies while the
    // cores close their sessions, and wipes them when the run ends.
    struct PinScope {
      KeyManager& keys;
      ~PinScope()
      {
        keys.wipePinsOnClose = true;
        keys.closeSession();
      }
    } pins{keys};
    keys.wipePinsOnClose = false;
    if (dynamic_cast<MsgInfoXml*>(message) != nullptr) {
      long count = 0;
      if ((rc = mrvGetMessageSignatureCount(message, &count)) != 0)
        return rc;
      for (long i = 0; i < count; ++i) {
        SigInfo* signature = nullptr;
        if ((rc = mrvGetMessageSignature(message, i, &signature)) != 0)
          return rc;
        if ((rc = signBelow(ctx, signature, &in, withTimeStamp, core)) > mrvrc::kWarning)
          return rc;
        if (in.set_pos(0) != 0)
          return 59;
        ZeroFile discard;
        GenericFile* target = i + 1 == count ? static_cast<GenericFile*>(&out) : &discard;
        if ((rc = core(ctx, signature, &in, target, withTimeStamp)) > mrvrc::kWarning)
          return rc;
      }
    } else if ((rc = core(ctx, nullptr, &in, &out, withTimeStamp)) > mrvrc::kWarning) {
      return rc;
    }
    if (out.fclose() != 1)
      return 62;
    keepFormOutput(out);
    return rc;
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

}  // namespace

int signCounterSignatures(MRVctx* ctx, SigInfo* signature, GenericFile* in, int withTimeStamp)
{
  return signBelow(ctx, signature, in, withTimeStamp, &mrvCounterSignSignatureGF);
}

int signDetachedCounterSignatures(MRVctx* ctx, SigInfo* signature, GenericFile* in, int withTimeStamp)
{
  return signBelow(ctx, signature, in, withTimeStamp, &mrvCounterSignDetachedSignatureGF);
}

int mrvCounterSignAllSignaturesFileAPI(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile,
                                       int withTimeStamp) noexcept
{
  return counterSignAll(ctx, message, inFile, outFile, withTimeStamp, &mrvCounterSignSignatureGF);
}

int mrvCounterSignAllDetachedSignaturesFileAPI(MRVctx* ctx, MsgInfo* message, const char* inFile,
                                               const char* outFile, int withTimeStamp) noexcept
{
  return counterSignAll(ctx, message, inFile, outFile, withTimeStamp, &mrvCounterSignDetachedSignatureGF);
}

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvGetCounterSignatureCount(const SigInfo* signature, long* count) noexcept
{
  return calllog::callInteger("mrvGetCounterSignatureCount", [&] {
    return handlekind::checked<int>([&] { return mrvGetCounterSignatureCountAPI(signature, count); }, signature, count);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvGetCounterSignature(const SigInfo* signature, long index, SigInfo** counterSignature) noexcept
{
  return calllog::callInteger("mrvGetCounterSignature", [&] {
    return handlekind::checked<int>([&] { return mrvGetCounterSignatureAPI(signature, index, counterSignature); },
                                    signature, index, counterSignature);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvVerifyCounterSignature(MRVctx* ctx, SigInfo* counterSignature) noexcept
{
  return calllog::callInteger("mrvVerifyCounterSignature", [&] {
    return handlekind::checked<int>([&] { return mrvVerifyCounterSignatureAPI(ctx, counterSignature); }, ctx,
                                    counterSignature);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCounterSignAllSignaturesFile(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile,
                                    int withTimeStamp) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvCounterSignAllSignaturesFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvCounterSignAllSignaturesFileAPI(ctx, message, inFile, outFile, withTimeStamp); }, ctx,
            message, inFile, outFile, withTimeStamp);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvCounterSignAllDetachedSignaturesFile(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile,
                                            int withTimeStamp) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvCounterSignAllDetachedSignaturesFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvCounterSignAllDetachedSignaturesFileAPI(ctx, message, inFile, outFile, withTimeStamp); },
            ctx, message, inFile, outFile, withTimeStamp);
      });
}
#endif
