// Long-term and archive forms of existing signatures over the message
// engine, the XML signature API and the PDF signer, with their memory and
// file forms.
#include "src/api/messages/longformapi.h"
#include "src/api/core/handlekind.h"
#include "src/pdf/pdfsigner.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>

#include "libut/Base64File.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/calllog.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/api/xml/xmlroute.h"

namespace {

// Extends signatures already made, in CMS, S/MIME, PDF or XML, to the long or archive form. A
// public shell logs the call and passes through handlekind::checked to an API function, which
// picks one of four helpers by memory or file and attached or detached. The helper opens streams
// and runs its core inside mrvRunForm, which hands the output over once the core and the net store
// move have both given at most 10. The core first strips a CMS text envelope, then detects the
// format and chooses an engine by it. Streams are shared down this path and are read by several
// steps, so each step that needs the start rewinds first. Results up to 10 count as success
// between steps.
constexpr int kAddLong = 0x2000;
constexpr int kAddArchive = 0x4000;
constexpr int kOptCertCache = 23;
constexpr int kOptDetachedInfo = 14;
constexpr long kOptCheckX509Data = 29;

// Deleter for message contexts held in a unique_ptr, so that each early return after their
// creation still gives the object back through the API's own delete call, whose result has no one
// left to hear it.
struct MsgCtxRelease {
  void operator()(SMIMEctx* m) const { (void)mrvDeleteObjectAPI(m); }
};

// An integer option set for the life of the guard, its old value back
// afterwards.
class OptionScope {
public:
  // The old value is read in the initialiser list, before the body overwrites the option. Moving
  // that read into the body after setIntOpt would make the guard restore its own value.
  OptionScope(MRVctx* ctx, int id, int value) : ctx_(ctx), id_(id), old_(ctx->cfgManager.getIntOpt(id))
  {
    (void)ctx_->cfgManager.setIntOpt(id_, value, true);
  }
  // Runs on early returns and exceptions as well, so a failed call does not leave the caller's
  // context with a changed option. The context must outlive the guard.
  ~OptionScope() { (void)ctx_->cfgManager.setIntOpt(id_, old_, true); }
  // A copy would write the old value back a second time, possibly over a setting made in between.
  OptionScope(const OptionScope&) = delete;
  OptionScope& operator=(const OptionScope&) = delete;

private:
  MRVctx* ctx_;
  int id_;
  int old_;
};

// The time-stamp context of an archive form starts its own report: cleared,
// under the protect root, with the name of its profile.
void prepareStampCtx(MRVctx* ctx, MRVctx* tst)
{
  // The working context itself has its report open already.
  if (tst == nullptr || tst == ctx || checkMRVctx(tst) != 0)
    return;
  // The reset comes before the report root is opened, so the profile entry lands in the fresh
  // report. The level is a local and ends with this function. A context that fails its check is
  // passed over silently here, and the form goes on with it.
  resetApiCtx(tst);
  InfoFile::Level level(tst->report, kRootProtect);
  reportFormProfile(tst);
}


// An XML signature context checking X509Data consistency as option 29 asks.
int newXmlCtx(MRVctx* ctx, xmlroute::XmlCtxPtr& xml)
{
  // Builds the context in steps and gives 0 or the code of the first step that fails. `xml` owns
  // the context as soon as it exists, so a failure to set the option still leaves it to be freed
  // by the caller's pointer.
  long check = 0;
  int rc = mrvGetOptionInt(ctx, kOptCheckX509Data, &check);
  if (rc != 0)
    return rc;
  MVxmlCtx* raw = nullptr;
  if ((rc = mvXmlCreateCtx(&raw)) != 0)
    return rc;
  xml.reset(raw);
  // The option is passed by address and size. A long has four octets on some platforms and eight
  // on others, so the value is widened to keep the size passed the same on all of them.
  const long long stored = check;
  return mvXmlSetOption(xml.get(), 5, &stored, sizeof stored);
}

void ignoreXmlError(void*, xmlError*) {}

// Whether the data is XML; the probe's parse messages are kept off the
// standard error stream, a failed parse being an answer here.
bool quietIsXml(GenericFile* data)
{
  struct Quiet {
    // The member initialisers save the present handler and its context before the constructor body
    // installs the silent one. The destructor puts both back after isXml has returned, also when
    // it throws, so an application's own libxml2 handler survives the probe.
    xmlStructuredErrorFunc handler = xmlStructuredError;
    void* context = xmlStructuredErrorContext;
    Quiet() { xmlSetStructuredErrorFunc(nullptr, &ignoreXmlError); }
    ~Quiet() { xmlSetStructuredErrorFunc(context, handler); }
  } quiet;
  return XmlReader::isXml(data);
}

// The long or archive form of the signatures of the XML document `in`,
// detached from `data` when it is given.
int archiveXml(MRVctx* ctx, int type, GenericFile* data, GenericFile* in, GenericFile* out, MRVctx* tst)
{
  xmlroute::XmlCtxPtr xml;
  int rc = newXmlCtx(ctx, xml);
  if (rc != 0)
    return rc;
  if (data != nullptr) {
    // The probe decides how the data is loaded: as an XML document when it parses as one, else as
    // plain octets. It also moves the stream, hence the rewind before the load, without which the
    // document would lack its beginning.
    const XmlDocType kind = quietIsXml(data) ? XML_DOC_XML : XML_DOC_BINARY;
    MVxmlDoc* dataDoc = nullptr;
    if (data->set_pos(0) != 0)
      return 59;
    // The pointer received is not used again: the later calls reach the data through the XML
    // context it was loaded into.
    if ((rc = mvXmlLoadDocGF(xml.get(), data, false, false, nullptr, kind, &dataDoc)) != 0)
      return rc;
  }
  // An attached signature's detached references name files beside it.
  if (data == nullptr)
    xml->setDetachedFolderOf(ctx->inputPath);
  MVxmlDoc* doc = nullptr;
  if ((rc = mvXmlLoadDocGF(xml.get(), in, false, false, nullptr, XML_DOC_XML, &doc)) != 0)
    return rc;
  // A warning (10) still goes on to the save, and the save's code is what the caller gets. Archive
  // 10 and save 0 thus give 0 here; in the memory and file forms the result is 10 again if a bit
  // in ctx->warnings is set.
  if ((rc = mvXmlArchiveInt(ctx, xml.get(), type, tst, doc, nullptr)) > 10)
    return rc;
  return mvXmlSaveGF(xml.get(), out);
}

}  // namespace

namespace {

// The digests of `data` for the signers of `signature` into the message
// context, as a detached verification takes them (the caller holds option 14
// at 1 meanwhile); both streams end wherever the reading left them.
int digestSignedData(SMIMEctx* m, GenericFile* data, GenericFile* signature)
{
  // The digest algorithms are taken from the signature before processing starts, since the data
  // passes through just once and must be hashed for every signer in that pass. The caller must
  // rewind the signature before reading it again.
  int rc = mrvSetDigestAlgoFromMsgSignatureGF(m, signature);
  if (rc > 10)
    return rc;
  if ((rc = mrvProcessMsgInitInt(m, MSG_VER_SIGN)) > 10)
    return rc;
  // Verification wants an output stream, but here the digests left in the message context are the
  // result, so the content goes to a sink that is not read back.
  ZeroFile sink;
  if ((rc = mrvProcessMsgStepGF(m, data, &sink)) > 10)
    return rc;
  return mrvProcessMsgFinishGF(m, &sink);
}

// Expects an initialised context for CMS and S/MIME and answers 32 otherwise; the null, type and
// seek checks come before the format is known. CMS and XML results of 10 become 0, while the PDF
// signer's code is returned as it is.
int addArchiveForm(MRVctx* ctx, int type, GenericFile* in, GenericFile* out, MRVctx* mrvTstCtx)
{
  // The two values are single bits but are compared whole, so both together (0x2000 | 0x4000 =
  // 0x6000) are refused: one call makes one form.
  if (type != kAddLong && type != kAddArchive)
    return mrvrc::kInvPar;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  int rc = getSignatureFormat(in, &fmt, base64);
  if (rc != 0)
    return rc;
  switch (fmt) {
  case SIG_SMIME:
  case SIG_PKCS7_ENVELOPED_DATA:
  case SIG_PKCS7_SIGNED_DATA: {
    KeyManager& km = ctx->keyManager;
    std::unique_ptr<SessionGuard> guard;
    // The guard stands before any session is opened, so every return below closes the session,
    // subject to the guard's own test for a PIN entered outside the program.
    if (!km.keepsSessionOpen())
      guard.reset(new SessionGuard(km));
    if (ctx->initDone == 0)
      return 32;
    // An archive form without a time-stamp context falls back on the context's own key, so the
    // signing function (25) and a signing certificate (30) must be there. The long form, or an
    // archive form given a time-stamp context, skips both tests.
    if (type == kAddArchive && mrvTstCtx == nullptr) {
      if (!(ctx->funAvailable & FUNA_SGN))
        return 25;
      if (!km.isSignCrt())
        return 30;
    }
    // Enveloped data has no signature to extend. The refusal comes after the context tests, so an
    // uninitialised context answers 32 even for such input.
    if (fmt == SIG_PKCS7_ENVELOPED_DATA)
      return 89;
    // The session is opened for bare signed CMS alone. S/MIME input passes this step without one,
    // and the long form needs none.
    if (fmt == SIG_PKCS7_SIGNED_DATA && type == kAddArchive && mrvTstCtx == nullptr &&
        (rc = mapOpenSession(ctx, km.openSession(kAddArchive))) != 0)
      return rc;
    // A signature that carries its content is extended as it streams, its
    // content digested on the way as S/MIME's is; a detached one is
    // extended whole.
    const int carries = fmt == SIG_PKCS7_SIGNED_DATA ? signedDataCarriesContent(*in, base64) : 0;
    if (in->set_pos(0) != 0)
      return 59;
    // Any answer other than 1, not just a plain 0, takes the route that reads the signature whole.
    // S/MIME also has 0 in `carries`, which is why the format is tested again here.
    if (fmt == SIG_PKCS7_SIGNED_DATA && carries != 1) {
      // The whole signature is read and written in its own encoding.
      SMIMEctx* raw = nullptr;
      if ((rc = mrvCreateMsgCtxInt(&raw, ctx)) > 10)
        return rc;
      std::unique_ptr<SMIMEctx, MsgCtxRelease> m(raw);
      if (in->set_pos(0) != 0)
        return 59;
      // The caller's streams go in directly, without the Base64 wrapper used for the streaming
      // route below.
      rc = mrvAddArchiveFormMsgSignatureGF(m.get(), type, in, out, mrvTstCtx, false);
      return rc > 10 ? rc : 0;
    }
    const auto reprocess = [&](GenericFile* i, GenericFile* o) {
      // A fresh message context for each run, sharing the caller's report, so the engine's entries
      // appear under the root already open there.
      SMIMEctx s(false, &ctx->report);
      s.mrvCtx = ctx;
      s.tsaCtx = mrvTstCtx;
      s.streamMode = true;
      s.pkcs7Only = fmt == SIG_PKCS7_SIGNED_DATA;
      int r;
      // Engine exceptions that carry a result code become that code here. Others pass through and
      // reach mrvRunForm, where they end as 141, 161 or, in the memory forms, 100 for lack of
      // memory.
      try {
        if ((r = s.reprocessMsgInit(static_cast<std::uint32_t>(type), o)) > 10)
          return r;
        if ((r = s.reprocessMsgStep(i, o)) > 10)
          return r;
        r = s.reprocessMsgFinish(o);
      } catch (const MrvApiException& e) {
        return e.getCode();
      }
      return r;
    };
    // Bare CMS in Base64 is extended as its DER and written back in Base64.
    rc = fmt == SIG_PKCS7_SIGNED_DATA ? xmlroute::throughBase64(base64, in, out, reprocess) : reprocess(in, out);
    return rc > 10 ? rc : 0;
  }
  case SIG_PDF: {
    // The document security store, and for the archive form a document
    // time-stamp behind it from the time-stamp context's servers.
    PdfSigner signer(ctx);
    signer.tsaCtx = mrvTstCtx;
    if (in->set_pos(0) != 0)
      return 59;
    return type == kAddLong ? signer.addLong(in, out) : signer.addArchive(in, out);
  }
  case SIG_XML:
    // The null data argument marks the signature as attached, which makes archiveXml look for
    // detached references beside the input file.
    rc = xmlroute::throughBase64(base64, in, out, [&](GenericFile* i, GenericFile* o) {
      return archiveXml(ctx, type, nullptr, i, o, mrvTstCtx);
    });
    return rc > 10 ? rc : 0;
  // RFC 1421 messages and zip containers are recognised by the detection but have no long or
  // archive form here, so they end with 137.
  default:
    return 137;
  }
}

}  // namespace

// Null streams, or an input that cannot seek, go straight to addArchiveForm, which answers for
// them. With an envelope the core works on buffers, and a result above 10 leaves `out` without a
// single octet written.
int mrvAddArchiveFormGF(MRVctx* ctx, int type, GenericFile* in, GenericFile* out, MRVctx* mrvTstCtx)
{
  // CMS in a text envelope is extended as DER and goes back in its envelope.
  return throughCmsArmour(in, out, [&](GenericFile* i, GenericFile* o) {
    return addArchiveForm(ctx, type, i, o, mrvTstCtx);
  });
}

namespace {

// The order of the checks fixes which code wins: null streams, the context, the type (113 here,
// not kInvPar as in the attached form), initialisation (32), then seeking (59). Only XML and bare
// signed CMS go further; S/MIME, PDF and the rest give 89.
int addDetachedArchiveForm(MRVctx* ctx, int type, GenericFile* data, GenericFile* signatureIn,
                           GenericFile* signatureOut, MRVctx* mrvTstCtx)
{
  if (data == nullptr || signatureIn == nullptr || signatureOut == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (type != kAddLong && type != kAddArchive)
    return 113;
  if (ctx->initDone == 0)
    return 32;
  if (data->set_pos(0) != 0 || signatureIn->set_pos(0) != 0 || signatureOut->set_pos(0) != 0)
    return 59;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  if ((rc = getSignatureFormat(signatureIn, &fmt, base64)) != 0)
    return rc;
  if (fmt == SIG_XML) {
    rc = xmlroute::throughBase64(base64, signatureIn, signatureOut, [&](GenericFile* i, GenericFile* o) {
      return archiveXml(ctx, type, data, i, o, mrvTstCtx);
    });
    if (rc > 10)
      return rc;
    // What was fetched while extending goes into the databases. A failure above 10 replaces the
    // success, although the output has already been written by then.
    const int moved = ctx->moveFromNetStoreToDB();
    return moved > mrvrc::kWarning ? moved : 0;
  }
  if (fmt != SIG_PKCS7_SIGNED_DATA)
    return 89;
  {
    // A detached signature never carries the data it signs: refused from its
    // headers first, before its content would be read into memory. A
    // malformed one is left to the reader below, which refuses it as such.
    if (signedDataCarriesContent(*signatureIn, base64) == 1 && berValueComplete(*signatureIn, base64)) {
      reportFormError(ctx, "Błąd podczas weryfikacji podpisu: ");
      reportFormError(ctx, "Podpis odłączony zawiera dane");
      return 113;
    }
    if (signatureIn->set_pos(0) != 0)
      return 59;
    SignedDataReader reader;
    if ((rc = readCmsWithBase64Retry(reader, *signatureIn, nullptr)) > 10)
      return rc;
    // The second test for content, now on the parsed structure. It catches what the look at the
    // headers left open, such as an answer other than 1, and gives the same report entries and
    // code.
    if (reader.current != nullptr && reader.current->encapContentInfo.contentPresent) {
      reportFormError(ctx, "Błąd podczas weryfikacji podpisu: ");
      reportFormError(ctx, "Podpis odłączony zawiera dane");
      return 113;
    }
    if (signatureIn->set_pos(0) != 0)
      return 59;
  }
  // Holds until the function returns, so it covers the digesting and the extension alike. Being
  // declared before the message context, it is destroyed after it: the context is released while
  // the option is still 1.
  OptionScope detached(ctx, kOptDetachedInfo, 1);
  SMIMEctx* raw = nullptr;
  if ((rc = mrvCreateMsgCtxInt(&raw, ctx)) > 10)
    return rc;
  std::unique_ptr<SMIMEctx, MsgCtxRelease> m(raw);
  if ((rc = digestSignedData(m.get(), data, signatureIn)) > 10)
    return rc;
  // The signature has been read for its algorithms and must be read again from its start. The data
  // is not rewound, since its digests are now in the message context.
  if (signatureIn->set_pos(0) != 0)
    return 59;
  // Every signer is verified over the data's digest held by the context,
  // then extended; one that may not be extended ends it with 156.
  rc = mrvAddArchiveFormMsgSignatureGF(m.get(), type, signatureIn, signatureOut, mrvTstCtx, false);
  return rc > 10 ? rc : 0;
}

}  // namespace

int mrvAddDetachedArchiveFormGF(MRVctx* ctx, int type, GenericFile* data, GenericFile* signatureIn,
                                GenericFile* signatureOut, MRVctx* mrvTstCtx)
{
  // A CMS signature in a text envelope is extended as DER and goes back in its envelope.
  return throughCmsArmour(signatureIn, signatureOut, [&](GenericFile* i, GenericFile* o) {
    return addDetachedArchiveForm(ctx, type, data, i, o, mrvTstCtx);
  });
}

// ---------------------------------------------------------------- forms

namespace {

// An empty input (length 0) passes this check and is left to the format detection, unlike in
// detachedMem, which refuses it. Both streams are declared outside the run because the hand-over
// uses `out` after the core has returned.
int attachedMem(MRVctx* ctx, int type, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                MRVctx* tst)
{
  if (inMem == nullptr || inMemLen < 0 || outMem == nullptr || outMemLen == nullptr)
    return mrvrc::kInvPar;
  MemFile in(const_cast<void*>(inMem), inMemLen, 0);
  MemFile out;
  return mrvRunForm(
      ctx, kRootProtect,
      [&] {
        reportFormProfile(ctx);
        if (type == kAddArchive)
          prepareStampCtx(ctx, tst);
        // Option 23 is 0 just while the core runs. The guard lives inside the core, so the old
        // value is back before mrvRunForm moves the net store and hands the result over.
        OptionScope cache(ctx, kOptCertCache, 0);
        return mrvAddArchiveFormGF(ctx, type, &in, &out, tst);
      },
      [&] { (void)msgctx::handOut(out, outMem, outMemLen); }, true);
}

int attachedFile(MRVctx* ctx, int type, const char* inFile, const char* outFile, MRVctx* tst)
{
  if (inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File in;
  OutputFile out(true);
  return mrvRunForm(
      ctx, kRootProtect,
      [&]() -> int {
        reportFormProfile(ctx);
        if (type == kAddArchive)
          prepareStampCtx(ctx, tst);
        // The input is opened first, so a missing one gives 56 before any output is touched.
        int rc = openFormInput(ctx, in, inFile);
        if (rc != 0)
          return rc;
        // Writing over the file being read would destroy the signature, so the same file under two
        // names is refused as an output that cannot be opened. The test must come before
        // openFormOutput.
        if (sameFilePaths(inFile, outFile)) {
          reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
          return 57;
        }
        if ((rc = openFormOutput(ctx, out, outFile, "wb+", inFile)) != 0)
          return rc;
        OptionScope cache(ctx, kOptCertCache, 0);
        ctx->inputPath = inFile;
        // The context borrows the caller's path, which need not live beyond this call. The
        // destructor clears it also when the core throws; otherwise a later memory form would
        // resolve references beside an old file through a stale pointer.
        struct PathReset {
          MRVctx* c;
          ~PathReset() { c->inputPath = nullptr; }
        } reset{ctx};
        rc = mrvAddArchiveFormGF(ctx, type, &in, &out, tst);
        // Closing can reveal a write that failed late, so its result counts, but it does not hide
        // an earlier error. The file takes its final place later, in the hand-over, after the net
        // store move has succeeded.
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

// The data is opened before the signature, so if both are missing the report names the data file.
// Here the profile is reported for the archive form alone, where the attached forms report it for
// both.
int detachedFile(MRVctx* ctx, int type, const char* inFile, const char* sigFile, const char* outFile, MRVctx* tst)
{
  if (inFile == nullptr || sigFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File data;
  File sig;
  OutputFile out(true);
  return mrvRunForm(
      ctx, kRootProcess,
      [&]() -> int {
        if (type == kAddArchive) {
          reportFormProfile(ctx);
          prepareStampCtx(ctx, tst);
        }
        int rc = openFormInput(ctx, data, inFile);
        if (rc != 0)
          return rc;
        if ((rc = openFormInput(ctx, sig, sigFile)) != 0)
          return rc;
        // Neither input may be the output: both are still being read while the extended signature
        // is written.
        if (sameFilePaths(inFile, outFile) || sameFilePaths(sigFile, outFile)) {
          reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
          return 57;
        }
        if ((rc = openFormOutput(ctx, out, outFile, "wb+", inFile)) != 0)
          return rc;
        rc = mrvAddDetachedArchiveFormGF(ctx, type, &data, &sig, &out, tst);
        if (rc <= 10 && out.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

int detachedMem(MRVctx* ctx, int type, const void* inMem, long inMemLen, const void* inSgnMem, long inSgnMemLen,
                void** outMem, long* outMemLen, MRVctx* tst)
{
  if (inMem == nullptr || inMemLen <= 0 || inSgnMem == nullptr || inSgnMemLen <= 0 || outMem == nullptr ||
      outMemLen == nullptr)
    return mrvrc::kInvPar;
  MemFile data(const_cast<void*>(inMem), inMemLen, 0);
  MemFile sig(const_cast<void*>(inSgnMem), inSgnMemLen, 0);
  MemFile out;
  // mrvRunForm ignores what its hand-over returns, so the code is carried out through this
  // variable.
  int handed = 0;
  const int rc = mrvRunForm(
      ctx, kRootProcess,
      [&] {
        if (type == kAddArchive) {
          reportFormProfile(ctx);
          prepareStampCtx(ctx, tst);
        }
        return mrvAddDetachedArchiveFormGF(ctx, type, &data, &sig, &out, tst);
      },
      [&] { handed = msgctx::handOut(out, outMem, outMemLen); }, true);
  // A failed hand-over replaces a success or a warning: run 10 with a non-zero `handed` gives
  // `handed`. When the run itself failed, the hand-over did not take place and the run's code
  // stands.
  return rc <= mrvrc::kWarning && handed != 0 ? handed : rc;
}

#ifndef SUITE_MODULE_BUILD  // for the shells below
calllog::Params files(const char* a, const char* av, const char* b, const char* bv)
{
  calllog::Params p;
  p.file(a, av).file(b, bv);
  return p;
}
#endif

}  // namespace

int mrvAddArchiveFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                            MRVctx* mrvTstCtx) noexcept
{
  return attachedMem(ctx, kAddArchive, inMem, inMemLen, outMem, outMemLen, mrvTstCtx);
}

int mrvAddArchiveFormFileAPI(MRVctx* ctx, const char* inFile, const char* outFile, MRVctx* mrvTstCtx) noexcept
{
  return attachedFile(ctx, kAddArchive, inFile, outFile, mrvTstCtx);
}

// No time-stamp context is taken, as the long form is built without one; the null passed on also
// keeps prepareStampCtx out of the run.
int mrvAddLongFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen) noexcept
{
  return attachedMem(ctx, kAddLong, inMem, inMemLen, outMem, outMemLen, nullptr);
}

int mrvAddLongFormFileAPI(MRVctx* ctx, const char* inFile, const char* outFile) noexcept
{
  return attachedFile(ctx, kAddLong, inFile, outFile, nullptr);
}

int mrvAddDetachedArchiveFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem,
                                    long inSgnMemLen, void** outMem, long* outMemLen, MRVctx* mrvTstCtx) noexcept
{
  return detachedMem(ctx, kAddArchive, inMem, inMemLen, inSgnMem, inSgnMemLen, outMem, outMemLen, mrvTstCtx);
}

int mrvAddDetachedLongFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem,
                                 long inSgnMemLen, void** outMem, long* outMemLen) noexcept
{
  return detachedMem(ctx, kAddLong, inMem, inMemLen, inSgnMem, inSgnMemLen, outMem, outMemLen, nullptr);
}

int mrvAddDetachedArchiveFormFileAPI(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                     const char* outFile, MRVctx* mrvTstCtx) noexcept
{
  return detachedFile(ctx, kAddArchive, inFile, inDetachedSignatureFile, outFile, mrvTstCtx);
}

int mrvAddDetachedLongFormFileAPI(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                  const char* outFile) noexcept
{
  return detachedFile(ctx, kAddLong, inFile, inDetachedSignatureFile, outFile, nullptr);
}

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
// The arguments stand twice, once in the inner call and once in the list given to
// handlekind::checked. A changed signature must be carried through both.
int mrvAddArchiveFormMem(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                         MRVctx* mrvTstCtx) noexcept
{
  return calllog::callInteger("mrvAddArchiveFormMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvAddArchiveFormMemAPI(ctx, inMem, inMemLen, outMem, outMemLen, mrvTstCtx); }, ctx, inMem,
        inMemLen, outMem, outMemLen, mrvTstCtx);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddArchiveFormFile(MRVctx* ctx, const char* inFile, const char* outFile, MRVctx* mrvTstCtx) noexcept
{
  // The paths are gathered in a separate callable ahead of the call itself, so the log receives
  // them as named file parameters.
  return calllog::callIntegerWithParams(
      "mrvAddArchiveFormFile", [&] { return files("inFile", inFile, "outFile", outFile); },
      [&] {
        return handlekind::checked<int>([&] { return mrvAddArchiveFormFileAPI(ctx, inFile, outFile, mrvTstCtx); }, ctx,
                                        inFile, outFile, mrvTstCtx);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddLongFormMem(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen) noexcept
{
  return calllog::callInteger("mrvAddLongFormMem", [&] {
    return handlekind::checked<int>([&] { return mrvAddLongFormMemAPI(ctx, inMem, inMemLen, outMem, outMemLen); }, ctx,
                                    inMem, inMemLen, outMem, outMemLen);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddLongFormFile(MRVctx* ctx, const char* inFile, const char* outFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvAddLongFormFile", [&] { return files("inFile", inFile, "outFile", outFile); },
      [&] {
        return handlekind::checked<int>([&] { return mrvAddLongFormFileAPI(ctx, inFile, outFile); }, ctx, inFile,
                                        outFile);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddDetachedArchiveFormMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem,
                                 long inSgnMemLen, void** outMem, long* outMemLen, MRVctx* mrvTstCtx) noexcept
{
  return calllog::callInteger("mrvAddDetachedArchiveFormMem", [&] {
    return handlekind::checked<int>(
        [&] {
          return mrvAddDetachedArchiveFormMemAPI(ctx, inMem, inMemLen, inSgnMem, inSgnMemLen, outMem, outMemLen,
                                                 mrvTstCtx);
        },
        ctx, inMem, inMemLen, inSgnMem, inSgnMemLen, outMem, outMemLen, mrvTstCtx);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddDetachedLongFormMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem, long inSgnMemLen,
                              void** outMem, long* outMemLen) noexcept
{
  return calllog::callInteger("mrvAddDetachedLongFormMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvAddDetachedLongFormMemAPI(ctx, inMem, inMemLen, inSgnMem, inSgnMemLen, outMem, outMemLen); },
        ctx, inMem, inMemLen, inSgnMem, inSgnMemLen, outMem, outMemLen);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddDetachedArchiveFormFile(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                  const char* outFile, MRVctx* mrvTstCtx) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvAddDetachedArchiveFormFile",
      [&] {
        // Three paths are logged, one more than the files() helper takes, so the parameters are
        // chained here.
        calllog::Params p;
        p.file("inFile", inFile).file("inDetachedSignatureFile", inDetachedSignatureFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvAddDetachedArchiveFormFileAPI(ctx, inFile, inDetachedSignatureFile, outFile, mrvTstCtx); },
            ctx, inFile, inDetachedSignatureFile, outFile, mrvTstCtx);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvAddDetachedLongFormFile(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                               const char* outFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvAddDetachedLongFormFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("inDetachedSignatureFile", inDetachedSignatureFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>(
            [&] { return mrvAddDetachedLongFormFileAPI(ctx, inFile, inDetachedSignatureFile, outFile); }, ctx, inFile,
            inDetachedSignatureFile, outFile);
      });
}
#endif
