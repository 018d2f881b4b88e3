// Detached signatures: CMS ones made over any data through a message
// context; existing CMS or XML ones verified against their data, extended
// with a further signer and time-stamped; file and memory forms over the
// stream cores.
#include "src/api/messages/detachedapi_int.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <memory>
#include <string>

#include "libut/Base64File.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/core/calllog.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/api/messages/tsapi.h"
#include "src/api/xml/xmlroute.h"
#include "src/db/ServerUsage.h"

namespace {

constexpr int kOptDetachedInfo = 14;
constexpr int kOptCheckX509Data = 29;
constexpr int kAddTimeStamp = 0x40;
constexpr int kInvWorkMode = 113;  // EMRV_INV_WRK_MODE

// Option 14 (detached content info) on for the life of the guard, its old
// value back afterwards.
class DetachedInfoOn {
public:
  explicit DetachedInfoOn(MRVctx* ctx) : ctx_(ctx), old_(ctx->cfgManager.getIntOpt(kOptDetachedInfo))
  {
    (void)ctx_->cfgManager.setIntOpt(kOptDetachedInfo, 1, true);
  }
  ~DetachedInfoOn() { (void)ctx_->cfgManager.setIntOpt(kOptDetachedInfo, old_, true); }
  DetachedInfoOn(const DetachedInfoOn&) = delete;
  DetachedInfoOn& operator=(const DetachedInfoOn&) = delete;

private:
  MRVctx* ctx_;
  int old_;
};

struct MsgCtxRelease {
  void operator()(SMIMEctx* m) const { (void)mrvDeleteObjectAPI(m); }
};
using MsgCtxPtr = std::unique_ptr<SMIMEctx, MsgCtxRelease>;

int newMsgCtx(MRVctx* ctx, MsgCtxPtr& m)
{
  SMIMEctx* raw = nullptr;
  const int rc = mrvCreateMsgCtxInt(&raw, ctx);
  m.reset(raw);
  return rc > 10 ? rc : 0;
}

// Feeds the whole of `data` through an initialised message context into a
// sink and finishes it. Data not in memory is read in pieces of 64 KiB into
// one buffer that every step reuses: few system calls, the context works on
// the buffer where it lies, and the buffer stays in the processor's cache (a
// buffer of 1 MiB took a page fault for each of its pages in every process,
// and its octets went out to memory and back between the read and the hash).
int digestThrough(SMIMEctx* m, GenericFile* data)
{
  constexpr std::size_t kPiece = std::size_t(64) << 10;
  ZeroFile sink;
  int rc = 0;
  if (dynamic_cast<MemFile*>(data) != nullptr) {
    rc = mrvProcessMsgStepGF(m, data, &sink);
  } else {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
    for (;;) {
      std::uint64_t got = 0;
      const short r = data->read(kPiece, buffer.get(), &got);
      if (r == -2)
        return 100;
      if (r != 0 || got > kPiece)
        return 59;
      // Only a read that gives nothing ends the input.
      if (got == 0)
        break;
      MemFile piece(buffer.get(), static_cast<long>(got), 0, 0);
      if ((rc = mrvProcessMsgStepGF(m, &piece, &sink)) > 10)
        return rc;
    }
  }
  if (rc > 10)
    return rc;
  rc = mrvProcessMsgFinishGF(m, &sink);
  return rc > 10 ? rc : 0;
}

int checkSigning(MRVctx* ctx)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  if (ctx->funAvailable == 0)
    return 25;
  return 0;
}

int checkKeys(MRVctx* ctx)
{
  if (ctx->initDone == 0)
    return 32;
  if (!ctx->keyManager.isSignCrt())
    return 30;
  return 0;
}

int formatOf(GenericFile* in, SignatureFileFormat& fmt, bool& base64)
{
  return getSignatureFormat(in, &fmt, base64);
}

int formatOf(GenericFile* in, SignatureFileFormat& fmt)
{
  bool base64 = false;
  return formatOf(in, fmt, base64);
}

// ---------------------------------------------------------------- XML

using xmlroute::XmlCtxPtr;
using xmlroute::throughBase64;

struct ObjectRelease {
  void operator()(MsgInfo* m) const { (void)mrvDeleteObjectAPI(m); }
};

void ignoreXmlError(void*, xmlError*) {}

// Whether the data is XML; the probe's parse messages are kept off the
// standard error stream, a failed parse being an answer here.
bool quietIsXml(GenericFile* data)
{
  struct Quiet {
    xmlStructuredErrorFunc handler = xmlStructuredError;
    void* context = xmlStructuredErrorContext;
    Quiet() { xmlSetStructuredErrorFunc(nullptr, &ignoreXmlError); }
    ~Quiet() { xmlSetStructuredErrorFunc(context, handler); }
  } quiet;
  return XmlReader::isXml(data);
}

// The signed data as a document of the XML context: parsed when it is XML,
// digested as octets otherwise; `name` binds it to a reference naming it.
int loadData(MVxmlCtx* xml, GenericFile* data, const char* name, MVxmlDoc** doc)
{
  const XmlDocType type = quietIsXml(data) ? XML_DOC_XML : XML_DOC_BINARY;
  if (data->set_pos(0) != 0)
    return 59;
  return mvXmlLoadDocGF(xml, data, false, false, name, type, doc);
}

int verifyXml(MRVctx* ctx, GenericFile* data, const char* uri, GenericFile* signature, MsgInfo** msgInfo)
{
  long check = 0;
  int rc = mrvGetOptionInt(ctx, kOptCheckX509Data, &check);
  if (rc != 0)
    return rc;
  MVxmlCtx* raw = nullptr;
  if ((rc = mvXmlCreateCtx(&raw)) != 0)
    return rc;
  XmlCtxPtr xml(raw);
  const long long stored = check;
  const int owns = 1;
  if ((rc = mvXmlSetOption(xml.get(), 5, &stored, sizeof stored)) != 0 ||
      (rc = mvXmlSetOption(xml.get(), 4, &owns, sizeof owns)) != 0)
    return rc;
  MVxmlDoc* dataDoc = nullptr;
  MVxmlDoc* sigDoc = nullptr;
  if ((rc = loadData(xml.get(), data, uri, &dataDoc)) != 0 ||
      (rc = mvXmlLoadDocGF(xml.get(), signature, false, false, nullptr, XML_DOC_XML, &sigDoc)) != 0)
    return rc;
  MsgInfo* result = nullptr;
  if ((rc = mvXmlUnprotectInt(ctx, xml.get(), sigDoc, nullptr, &result, false)) != 0)
    return rc;
  // From here the result owns the context; the streams are the caller's and
  // end with this call, the context keeps the parsed trees only.
  (void)xml.release();
  dataDoc->source = nullptr;
  sigDoc->source = nullptr;
  *msgInfo = result;
  return 0;
}

// A further signature beside those of a detached XML signature, over the
// references of the first one.
int addXmlSignature(MRVctx* ctx, GenericFile* data, GenericFile* sigIn, GenericFile* sigOut, int timeStampSignature)
{
  XmlCtxPtr xml;
  int rc = xmlroute::newSignerCtx(ctx, xml);
  if (rc != 0)
    return rc;
  MVxmlDoc* dataDoc = nullptr;
  MVxmlDoc* sigDoc = nullptr;
  if ((rc = loadData(xml.get(), data, nullptr, &dataDoc)) != 0 ||
      (rc = mvXmlLoadDocGF(xml.get(), sigIn, false, false, nullptr, XML_DOC_XML, &sigDoc)) != 0)
    return rc;
  if ((rc = xmlroute::addSigner(ctx, xml.get(), sigDoc, timeStampSignature)) > 10)
    return rc;
  return mvXmlSaveGF(xml.get(), sigOut);
}

}  // namespace

// ---------------------------------------------------------------- cores

int mrvDetachedSignMessageGF(MRVctx* ctx, GenericFile* in, GenericFile* out, int timeStampSignature)
{
  int rc = checkSigning(ctx);
  if (rc != 0)
    return rc;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  if ((rc = checkKeys(ctx)) != 0)
    return rc;
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  DetachedInfoOn detached(ctx);
  MsgCtxPtr m;
  if ((rc = newMsgCtx(ctx, m)) != 0)
    return rc;
  if ((rc = mrvProcessMsgInitInt(m.get(), timeStampSignature ? (MSG_SIGN | kAddTimeStamp) : MSG_SIGN)) > 10)
    return rc;
  if ((rc = digestThrough(m.get(), in)) != 0)
    return rc;
  if (out->set_pos(0) != 0)
    return 62;
  rc = mrvCreateMsgSignatureGF(m.get(), out);
  return rc > 10 ? rc : 0;
}

int mrvVerifyDetachedSignatureGF(MRVctx* ctx, GenericFile* data, const char* uri, GenericFile* signature,
                                 MsgInfo** msgInfo)
{
  (void)uri;
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (data == nullptr || signature == nullptr || msgInfo == nullptr)
    return mrvrc::kInvPar;
  if (data->set_pos(0) != 0 || signature->set_pos(0) != 0)
    return 59;
  // A CMS signature in a text envelope is read as its DER.
  MemFile unarmoured;
  if ((rc = cmsArmourToDer(signature, unarmoured)) == 1)
    signature = &unarmoured;
  else if (rc != 0)
    return rc;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  if ((rc = formatOf(signature, fmt, base64)) != 0)
    return rc;
  if (fmt == SIG_XML) {
    if (!base64)
      return verifyXml(ctx, data, uri, signature, msgInfo);
    Base64File decoder(signature, 64, 0);
    return verifyXml(ctx, data, uri, &decoder, msgInfo);
  }
  // A signature that carries its content is refused from its headers, as
  // the verification below would refuse it only after reading that content
  // into memory (twice over, with the digest algorithms first).
  // The report entry is the one the verification writes: an E within an E.
  // A malformed one is left to the reader below, which refuses it as such.
  if (signedDataCarriesContent(*signature, base64) == 1 && berValueComplete(*signature, base64)) {
    InfoFile::Level outer(ctx->report, "E");
    reportFormError(ctx, "Błąd podczas weryfikacji podpisu: Podpis odłączony zawiera dane");
    return kInvWorkMode;
  }
  if (signature->set_pos(0) != 0)
    return 59;
  MsgCtxPtr m;
  if ((rc = newMsgCtx(ctx, m)) != 0)
    return rc;
  // The signature is read as DER or Base64 text by the calls below.
  if ((rc = mrvSetDigestAlgoFromMsgSignatureGF(m.get(), signature)) > 10)
    return rc;
  if (data->set_pos(0) != 0 || signature->set_pos(0) != 0)
    return 59;
  // The signature named above is the one verified below: the start leaves
  // SHA-1 out unless that signature reads it.
  if ((rc = mrvProcessMsgInitInt(m.get(), MSG_VER_SIGN)) > 10)
    return rc;
  if ((rc = digestThrough(m.get(), data)) != 0)
    return rc;
  rc = mrvVerifyMsgSignatureExtGF(m.get(), signature, msgInfo);
  return rc > 10 ? rc : 0;
}

namespace {

int addDetachedSignature(MRVctx* ctx, GenericFile* data, GenericFile* signatureIn, GenericFile* signatureOut,
                         int timeStampSignature)
{
  int rc = checkSigning(ctx);
  if (rc != 0)
    return rc;
  if (data == nullptr || signatureIn == nullptr || signatureOut == nullptr)
    return mrvrc::kInvPar;
  if ((rc = checkKeys(ctx)) != 0)
    return rc;
  if (signatureIn->set_pos(0) != 0)
    return 59;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  if ((rc = formatOf(signatureIn, fmt, base64)) != 0)
    return rc;
  if (data->set_pos(0) != 0 || signatureIn->set_pos(0) != 0 || signatureOut->set_pos(0) != 0)
    return 59;
  if (fmt == SIG_XML) {
    rc = throughBase64(base64, signatureIn, signatureOut, [&](GenericFile* i, GenericFile* o) {
      return addXmlSignature(ctx, data, i, o, timeStampSignature);
    });
    return rc > 10 ? rc : 0;
  }
  DetachedInfoOn detached(ctx);
  MsgCtxPtr m;
  if ((rc = newMsgCtx(ctx, m)) != 0)
    return rc;
  if ((rc = mrvProcessMsgInitInt(m.get(), timeStampSignature ? (MSG_SIGN | kAddTimeStamp) : MSG_SIGN)) > 10)
    return rc;
  if ((rc = digestThrough(m.get(), data)) != 0)
    return rc;
  // The new signer joins the existing signature, which keeps its encoding.
  rc = mrvAddMsgSignatureGF(m.get(), signatureIn, signatureOut);
  return rc > 10 ? rc : 0;
}

}  // namespace

int mrvAddDetachedSignatureGF(MRVctx* ctx, GenericFile* data, GenericFile* signatureIn, GenericFile* signatureOut,
                              int timeStampSignature)
{
  // A CMS signature in a text envelope gets its signer as DER and goes back in its envelope.
  return throughCmsArmour(signatureIn, signatureOut, [&](GenericFile* i, GenericFile* o) {
    return addDetachedSignature(ctx, data, i, o, timeStampSignature);
  });
}

namespace {

int timeStampDetachedSignature(MRVctx* ctx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out)
{
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  DetachedInfoOn detached(ctx);
  SignatureFileFormat fmt = SIG_UNKNOWN;
  if ((rc = formatOf(in, fmt)) != 0)
    return rc;
  if (in->set_pos(0) != 0)
    return 59;
  if (fmt == SIG_XML) {
    // The XML time-stamping of the document itself, Base64 handled there.
    rc = mrvTimeStampMessageGF(ctx, mrvTstCtx, in, out);
    return rc > 10 ? rc : 0;
  }
  MsgCtxPtr m;
  if ((rc = newMsgCtx(ctx, m)) != 0)
    return rc;
  // Every signature gets a time-stamp; Base64 in gives Base64 out.
  rc = mrvTimeStampMsgSignaturesGF(m.get(), mrvTstCtx, in, out);
  return rc > 10 ? rc : 0;
}

}  // namespace

int mrvTimeStampDetachedSignatureGF(MRVctx* ctx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out)
{
  // A CMS signature in a text envelope is stamped as DER and goes back in its envelope.
  return throughCmsArmour(in, out, [&](GenericFile* i, GenericFile* o) {
    return timeStampDetachedSignature(ctx, mrvTstCtx, i, o);
  });
}

// ---------------------------------------------------------------- forms

namespace {

int openOutput(MRVctx* ctx, OutputFile& output, const char* path, const char* const* inputs, int count)
{
  for (int i = 0; i < count; ++i) {
    if (sameFilePaths(inputs[i], path)) {
      reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + path);
      return 57;
    }
  }
  // The signature (or the signed file) takes the signed input's mode.
  return openFormOutput(ctx, output, path, "wb+", count > 0 ? inputs[0] : nullptr);
}

}  // namespace

int mrvDetachedSignMessageMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** detachedSignatureMem,
                                 long* detachedSignatureLen, int timeStampSignature) noexcept
{
  if (inMem == nullptr || inMemLen <= 0 || detachedSignatureMem == nullptr || detachedSignatureLen == nullptr)
    return mrvrc::kInvPar;
  MemFile in(const_cast<void*>(inMem), inMemLen, 0);
  MemFile out;
  return mrvRunForm(
      ctx, kRootProcess, [&] { return mrvDetachedSignMessageGF(ctx, &in, &out, timeStampSignature); },
      [&] { (void)msgctx::handOut(out, detachedSignatureMem, detachedSignatureLen); }, true);
}

int mrvDetachedSignMessageFileAPI(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                                  int timeStampSignature) noexcept
{
  if (inFile == nullptr || detachedSignatureFile == nullptr)
    return mrvrc::kInvPar;
  File in;
  OutputFile out(false);
  return mrvRunForm(
      ctx, kRootProcess,
      [&]() -> int {
        int rc = openFormInput(ctx, in, inFile);
        if (rc != 0)
          return rc;
        const char* inputs[] = {inFile};
        if ((rc = openOutput(ctx, out, detachedSignatureFile, inputs, 1)) != 0)
          return rc;
        // The content is read in blocks; a cancel of the context's calls
        // stops the reading at the next one.
        BufferedFormFile bufferedIn(in, &ctx->callsCancelled);
        rc = mrvDetachedSignMessageGF(ctx, &bufferedIn, &out, timeStampSignature);
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

int mrvVerifyDetachedSignatureMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* detachedSignatureMem,
                                     long detachedSignatureMemLen, MsgInfo** msgInfo) noexcept
{
  if (inMem == nullptr || inMemLen < 0 || detachedSignatureMem == nullptr || detachedSignatureMemLen <= 0 ||
      msgInfo == nullptr)
    return mrvrc::kInvPar;
  MemFile data(const_cast<void*>(inMem), inMemLen, 0);
  MemFile signature(const_cast<void*>(detachedSignatureMem), detachedSignatureMemLen, 0);
  MsgInfo* result = nullptr;
  const int rc = mrvRunForm(
      ctx, kRootUnprotect, [&] { return mrvVerifyDetachedSignatureGF(ctx, &data, nullptr, &signature, &result); },
      [&] {
        *msgInfo = result;
        result = nullptr;
      });
  (void)mrvDeleteObjectAPI(result);
  return rc;
}

int mrvVerifyDetachedSignatureFileAPI(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                                      MsgInfo** msgInfo) noexcept
{
  if (inFile == nullptr || detachedSignatureFile == nullptr || msgInfo == nullptr)
    return mrvrc::kInvPar;
  File data;
  File signature;
  MsgInfo* result = nullptr;
  const int rc = mrvRunForm(
      ctx, kRootUnprotect,
      [&]() -> int {
        int r = openFormInput(ctx, data, inFile);
        if (r != 0)
          return r;
        if ((r = openFormInput(ctx, signature, detachedSignatureFile)) != 0)
          return r;
        // The signature's readers take its tags and lengths an octet at a
        // time and go back to its start for each look at its form: from
        // memory, read with one read, or where it is too large for that,
        // through a block, not a system call each.
        return withFileInMemory(signature, [&](GenericFile* in) {
          if (in != &signature)
            return mrvVerifyDetachedSignatureGF(ctx, &data, inFile, in, &result);
          BufferedFormFile bufferedSignature(signature);
          return mrvVerifyDetachedSignatureGF(ctx, &data, inFile, &bufferedSignature, &result);
        });
      },
      [&] {
        *msgInfo = result;
        result = nullptr;
      });
  (void)mrvDeleteObjectAPI(result);
  return rc;
}

int mrvAddDetachedSignatureMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* inDetachedSignatureMem,
                                  long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                                  long* outDetachedSignatureMemLen, int timeStampSignature) noexcept
{
  if (inMem == nullptr || inMemLen <= 0 || inDetachedSignatureMem == nullptr || inDetachedSignatureMemLen <= 0 ||
      outDetachedSignatureMem == nullptr || outDetachedSignatureMemLen == nullptr)
    return mrvrc::kInvPar;
  MemFile data(const_cast<void*>(inMem), inMemLen, 0);
  MemFile sigIn(const_cast<void*>(inDetachedSignatureMem), inDetachedSignatureMemLen, 0);
  MemFile sigOut;
  return mrvRunForm(
      ctx, kRootProcess, [&] { return mrvAddDetachedSignatureGF(ctx, &data, &sigIn, &sigOut, timeStampSignature); },
      [&] { (void)msgctx::handOut(sigOut, outDetachedSignatureMem, outDetachedSignatureMemLen); }, true);
}

int mrvAddDetachedSignatureFileAPI(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                   const char* outFile, int timeStampSignature) noexcept
{
  if (inFile == nullptr || inDetachedSignatureFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File data;
  File sigIn;
  OutputFile out(false);
  return mrvRunForm(
      ctx, kRootProcess,
      [&]() -> int {
        int rc = openFormInput(ctx, data, inFile);
        if (rc != 0)
          return rc;
        if ((rc = openFormInput(ctx, sigIn, inDetachedSignatureFile)) != 0)
          return rc;
        const char* inputs[] = {inFile, inDetachedSignatureFile};
        if ((rc = openOutput(ctx, out, outFile, inputs, 2)) != 0)
          return rc;
        BufferedFormFile bufferedSignature(sigIn);
        rc = mrvAddDetachedSignatureGF(ctx, &data, &bufferedSignature, &out, timeStampSignature);
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

int mrvTimeStampDetachedSignatureMemAPI(MRVctx* ctx, MRVctx* mrvTstCtx, const void* inDetachedSignatureMem,
                                        long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                                        long* outDetachedSignatureMemLen) noexcept
{
  if (inDetachedSignatureMem == nullptr || inDetachedSignatureMemLen <= 0 || outDetachedSignatureMem == nullptr ||
      outDetachedSignatureMemLen == nullptr)
    return mrvrc::kInvPar;
  MemFile in(const_cast<void*>(inDetachedSignatureMem), inDetachedSignatureMemLen, 0);
  MemFile out;
  return mrvRunForm(
      ctx, kRootProcess, [&] { return mrvTimeStampDetachedSignatureGF(ctx, mrvTstCtx, &in, &out); },
      [&] { (void)msgctx::handOut(out, outDetachedSignatureMem, outDetachedSignatureMemLen); }, true);
}

int mrvTimeStampDetachedSignatureFileAPI(MRVctx* ctx, MRVctx* mrvTstCtx, const char* inFile,
                                         const char* outFile) noexcept
{
  if (inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File in;
  OutputFile out(false);
  return mrvRunForm(
      ctx, kRootProcess,
      [&]() -> int {
        int rc = openFormInput(ctx, in, inFile);
        if (rc != 0)
          return rc;
        const char* inputs[] = {inFile};
        if ((rc = openOutput(ctx, out, outFile, inputs, 1)) != 0)
          return rc;
        rc = mrvTimeStampDetachedSignatureGF(ctx, mrvTstCtx, &in, &out);
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

// ---------------------------------------------------------------- logged entry points

namespace {

#ifndef SUITE_MODULE_BUILD  // for the shells below
calllog::Params files2(const char* a, const char* av, const char* b, const char* bv)
{
  calllog::Params p;
  p.file(a, av).file(b, bv);
  return p;
}
#endif

}  // namespace

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvDetachedSignMessageMem(MRVctx* ctx, const void* inMem, long inMemLen, void** detachedSignatureMem,
                              long* detachedSignatureLen, int timeStampSignature) noexcept
{
  return calllog::callInteger("mrvDetachedSignMessageMem", [&] {
    return handlekind::checked<int>(
        [&] {
          return mrvDetachedSignMessageMemAPI(ctx, inMem, inMemLen, detachedSignatureMem, detachedSignatureLen,
                                              timeStampSignature);
        },
        ctx, inMem, inMemLen, detachedSignatureMem, detachedSignatureLen, timeStampSignature);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvDetachedSignMessageFile(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                               int timeStampSignature) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvDetachedSignMessageFile",
      [&] { return files2("inFile", inFile, "detachedSignatureFile", detachedSignatureFile); },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvDetachedSignMessageFileAPI(ctx, inFile, detachedSignatureFile, timeStampSignature); }, ctx,
            inFile, detachedSignatureFile, timeStampSignature);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvVerifyDetachedSignatureMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* detachedSignatureMem,
                                  long detachedSignatureMemLen, MsgInfo** msgInfo) noexcept
{
  return calllog::callInteger("mrvVerifyDetachedSignatureMem", [&] {
    return handlekind::checked<int>(
        [&] {
          return mrvVerifyDetachedSignatureMemAPI(ctx, inMem, inMemLen, detachedSignatureMem, detachedSignatureMemLen,
                                                  msgInfo);
        },
        ctx, inMem, inMemLen, detachedSignatureMem, detachedSignatureMemLen, msgInfo);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvVerifyDetachedSignatureFile(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                                   MsgInfo** msgInfo) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvVerifyDetachedSignatureFile",
      [&] { return files2("inFile", inFile, "detachedSignatureFile", detachedSignatureFile); },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvVerifyDetachedSignatureFileAPI(ctx, inFile, detachedSignatureFile, msgInfo); }, ctx, inFile,
            detachedSignatureFile, msgInfo);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddDetachedSignatureMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* inDetachedSignatureMem,
                               long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                               long* outDetachedSignatureMemLen, int timeStampSignature) noexcept
{
  return calllog::callInteger("mrvAddDetachedSignatureMem", [&] {
    return handlekind::checked<int>(
        [&] {
          return mrvAddDetachedSignatureMemAPI(ctx, inMem, inMemLen, inDetachedSignatureMem, inDetachedSignatureMemLen,
                                               outDetachedSignatureMem, outDetachedSignatureMemLen, timeStampSignature);
        },
        ctx, inMem, inMemLen, inDetachedSignatureMem, inDetachedSignatureMemLen, outDetachedSignatureMem,
        outDetachedSignatureMemLen, timeStampSignature);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddDetachedSignatureFile(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                const char* outFile, int timeStampSignature) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvAddDetachedSignatureFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("inDetachedSignatureFile", inDetachedSignatureFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] {
              return mrvAddDetachedSignatureFileAPI(ctx, inFile, inDetachedSignatureFile, outFile, timeStampSignature);
            },
            ctx, inFile, inDetachedSignatureFile, outFile, timeStampSignature);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvTimeStampDetachedSignatureMem(MRVctx* ctx, MRVctx* mrvTstCtx, const void* inDetachedSignatureMem,
                                     long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                                     long* outDetachedSignatureMemLen) noexcept
{
  return calllog::callInteger("mrvTimeStampDetachedSignatureMem", [&] {
    return handlekind::checked<int>(
        [&] {
          return mrvTimeStampDetachedSignatureMemAPI(ctx, mrvTstCtx, inDetachedSignatureMem, inDetachedSignatureMemLen,
                                                     outDetachedSignatureMem, outDetachedSignatureMemLen);
        },
        ctx, mrvTstCtx, inDetachedSignatureMem, inDetachedSignatureMemLen, outDetachedSignatureMem,
        outDetachedSignatureMemLen);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvTimeStampDetachedSignatureFile(MRVctx* ctx, MRVctx* mrvTstCtx, const char* inFile,
                                      const char* outFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvTimeStampDetachedSignatureFile", [&] { return files2("inFile", inFile, "outFile", outFile); },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvTimeStampDetachedSignatureFileAPI(ctx, mrvTstCtx, inFile, outFile); }, ctx, mrvTstCtx,
            inFile, outFile);
      });
}
#endif
