// Protecting and unprotecting messages: the protect core over the message
// engine with recipient lookup, the unprotect core dispatching on the
// detected format, and their file and memory forms.
#include "src/api/protect/protectapi_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libut/Base64File.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "libut/StrUtils.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/asic/asicapi.h"
#include "src/api/core/calllog.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/handlekind.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/mime/smimemessagereader.h"
#include "src/pdf/pdfsigner.h"
#include "src/misc/algnames.h"
#include "src/src/pem/pemanalyzer.h"
#include "src/src/pem/peminfo.h"
#include "src/src/pem/pemunprotect.h"
#include "src/src/keys/recipients.h"

namespace {

constexpr int kSignSigOnly = 0x100;
constexpr int kAddTimeStamp = 0x40;
constexpr int kTimeStampReq = 0x80;
constexpr int kBadFormat = 89;

void reportElement(MRVctx* ctx, const char* name, const std::string& text)
{
  InfoFile::Level level(ctx->report, name);
  // Through a chain writer, so the text lands inside the element.
  ctx->report << text;
}

// A temporary file of its own (created, never reused, 0600) that is
// overwritten and removed when it goes: it holds the signed plaintext.
class PrivateTemp {
public:
  // The first free name "<base>.<n>" for n = 0 .. 999; false when none.
  bool create(const std::string& base)
  {
    for (int n = 0; n < 1000; ++n) {
      const std::string name = base + "." + std::to_string(n);
      const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        file.reset(new File(fd, false));
        path = name;
        return true;
      }
      if (errno != EEXIST)
        return false;
    }
    return false;
  }
  ~PrivateTemp()
  {
    if (file) {
      (void)file->close();
      file.reset();
      (void)secure_remove(path.c_str());
    }
  }
  std::unique_ptr<File> file;
  std::string path;
};

// The recipient certificates of `adr` for the engine: 0, 91 when nobody is
// named, or the lookup's code.
int resolveRecipients(MRVctx* ctx, const char* adr, SMIMEctx& s)
{
  if (adr == nullptr)
    return 91;
  RecipientPaths paths(true);
  const int rc = prepareRecipientsList(paths, adr, ctx);
  if (rc > 10)
    return rc;
  s.recipients.clear();
  for (__ListPosition* p = paths.GetHeadPosition(); p != nullptr;) {
    CertificatePath* path = paths.GetNext(p);
    if (path != nullptr && !path->empty())
      s.recipients.push_back(std::make_shared<SignedCertificate>(path->first()->certificate));
  }
  return s.recipients.empty() ? 91 : 0;
}

// Argument checks shared by the protect forms.
int checkProtectArgs(const char* adr, int type)
{
  if (!(type & (MSG_SIGN | MSG_ENCRYPT)))
    return mrvrc::kInvPar;
  if ((type & (kTimeStampReq | kAddTimeStamp)) && !(type & MSG_SIGN))
    return mrvrc::kInvPar;
  if (adr == nullptr && !(type & MSG_SIGN))
    return mrvrc::kInvPar;
  return 0;
}

bool isVorta(MRVctx* ctx) { return ctx->cfgManager.getDevType() == KDEV_VORTA; }
bool twoPasses(MRVctx* ctx, int type) { return isVorta(ctx) && (type & MSG_SIGN) && (type & MSG_ENCRYPT); }

// Sign into a temporary, then encrypt the signed result, with the inner MIME
// header suppressed in the second pass.
int protectTwoPasses(MRVctx* ctx, const char* adr, GenericFile* in, GenericFile* temp, GenericFile* out, int type)
{
  int rc = mrvProtectMessageFullGF(ctx, nullptr, in, temp, type & ~MSG_ENCRYPT);
  ctx->secondPass = true;
  if (rc <= 10)
    rc = mrvProtectMessageFullGF(ctx, adr, temp, out, MSG_ENCRYPT);
  ctx->secondPass = false;
  return rc;
}

// Runs the message engine through a whole opening; 0 or its code.
int runOpening(SMIMEctx& s, std::uint32_t mode, GenericFile* in, GenericFile* out)
{
  int rc = s.unprotectMsgInit(mode);
  if (rc > 10)
    return rc;
  if ((rc = s.unprotectMsgStep(in, out)) > 10)
    return rc;
  rc = s.unprotectMsgFinish(out);
  return rc > 10 ? rc : 0;
}

std::shared_ptr<SMIMEctx> newOpener(MRVctx* ctx, bool bare, bool doNotCheckHash)
{
  auto s = std::make_shared<SMIMEctx>(ctx->cfgManager.getIntOpt(19) != 0, &ctx->report);
  s->mrvCtx = ctx;
  s->streamMode = true;
  s->pkcs7Only = bare;
  s->keepMimeSinglePart = ctx->cfgManager.getIntOpt(11) != 0;
  s->ignoreDigestMismatch = doNotCheckHash;
  // runOpening gives the whole input to a single step.
  s->wholeInputInOneStep = true;
  return s;
}

// One call is one use of the decryption PIN: a token session that the
// profile does not keep is held over both openings of an enveloped message
// (a content that is no signed message is opened a second time, and each
// decryption would otherwise log in anew), and closed at the end of the call
// as the profile says.
class CallSession {
public:
  explicit CallSession(KeyManager& km) : km_(km), mine_(!km.sessionHeldForCall) { km_.sessionHeldForCall = true; }
  ~CallSession()
  {
    if (!mine_)
      return;
    km_.sessionHeldForCall = false;
    if (!km_.keepsSessionOpen() && !km_.isPinExternal())
      (void)km_.closeSession();
  }
  CallSession(const CallSession&) = delete;
  CallSession& operator=(const CallSession&) = delete;

private:
  KeyManager& km_;
  bool mine_;
};

// CMS and S/MIME: decrypt and/or verify through the message engine.
int unprotectCms(MRVctx* ctx, SignatureFileFormat fmt, GenericFile* in, GenericFile* out, MsgInfo** msgInfo,
                 bool doNotCheckHash)
{
  mrvExpireUnlockedKeysInt(ctx);
  const bool decryptOnly = ctx->cfgManager.getIntOpt(19) != 0;
  std::unique_ptr<SessionGuard> decryptSession;
  std::uint32_t mode = 0;
  bool mayHoldSigned = false;
  if (fmt == SIG_SMIME) {
    int kind = -1;
    if (in->set_pos(0) != 0 || !SMimeMessageReader::IsSmimeMsg(*in, &kind) || kind == 0)
      return kBadFormat;
    if (kind == 2) {
      mode = MSG_VER_SIGN;
    } else {
      mode = decryptOnly ? MSG_DECRYPT : (MSG_DECRYPT | MSG_VER_SIGN);
      mayHoldSigned = !decryptOnly;
    }
  } else if (fmt == SIG_PKCS7_ENVELOPED_DATA) {
    if (ctx->initDone == 0)
      return 32;
    // Decryption needs the user's key: an authenticated context.
    if (ctx->authDone == 0)
      return mrvrc::kNotInited;
    if (!ctx->keyManager.isEncryptCrt())
      return 29;
    if (decryptOnly) {
      const int rc = openKeySession(ctx, MSG_DECRYPT, decryptSession, true);
      if (rc != 0)
        return rc;
      mode = MSG_DECRYPT;
    } else {
      mode = MSG_DECRYPT | MSG_VER_SIGN;
      mayHoldSigned = true;
    }
  } else {
    if (decryptOnly) {
      reportFormError(ctx, "Aktywna jest opcja 'TYLKO DESZYFRUJ' podczas gdy wiadomość nie jest zaszyfrowana");
      return 113;
    }
    if (ctx->initDone == 0)
      return 32;
    mode = MSG_VER_SIGN;
  }

  const bool bare = fmt != SIG_SMIME;
  std::shared_ptr<SMIMEctx> s = newOpener(ctx, bare, doNotCheckHash);
  if (in->set_pos(0) != 0)
    return 59;
  std::unique_ptr<CallSession> held;
  if (mayHoldSigned && ctx->cfgManager.getDevType() == KDEV_PKCS11)
    held.reset(new CallSession(ctx->keyManager));
  int rc = runOpening(*s, mode, in, out);
  // A wrong PIN has cleared the context's PINs: opening again could only
  // hide that answer behind another.
  if (rc > 10 && rc != 46 && mayHoldSigned && out->get_pos() == 0) {
    // The enveloped content was no signed message: it is opened for its
    // content alone.
    s = newOpener(ctx, bare, doNotCheckHash);
    mode = MSG_DECRYPT;
    if (in->set_pos(0) != 0)
      return 59;
    rc = runOpening(*s, mode, in, out);
  }
  // A signed message whose structure holds no signer: no signature was
  // checked, so the message is a negative one, never a verified one.
  const bool noSigner = rc == kBadFormat && s->noSignerFound;
  if (rc > 10 && !noSigner)
    return rc;
  if (ctx->skipSigInfo)
    return 0;
  std::unique_ptr<MsgInfoPkcs7> info(new MsgInfoPkcs7);
  info->status = 4;
  info->fileFormat = fmt;
  info->messageType = mode;
  info->msgCtx = s;
  for (std::unique_ptr<SigInfo>& sig : s->signatureResults) {
    if (!info->addSignature(sig.get()))
      return mrvrc::kMem;
    (void)sig.release();
  }
  s->signatureResults.clear();
  if (noSigner)
    info->status = 2;
  *msgInfo = info.release();
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- RFC 1421

int mrvUnprotectMsgGF(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, GenericFile* out2, MsgInfo** msgInfo)
{
  if (in == nullptr || out == nullptr || msgInfo == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mrvCtx);
  if (rc != 0)
    return rc;
  PEManalyzer pem;
  rc = pem.init(in);
  if (rc != 0)
    return rc == PEManalyzer::PEM_READ ? 90 : mrvrc::kInternalError;
  PEMinfo header;
  switch (pem.start_analize(&header)) {
  case 0: break;
  case 1: return kBadFormat;
  case 2: return mrvrc::kMem;
  case 3: return 98;
  case 4: return 93;
  case 5: return 92;
  default: return mrvrc::kInternalError;
  }
  const bool encrypted = header.procType == PEMinfo::PROC_ENCRYPTED || header.procType == PEMinfo::PROC_ENCRYPTED_BIN;
  std::unique_ptr<SessionGuard> guard;
  if ((rc = openKeySession(mrvCtx, encrypted ? (MSG_DECRYPT | MSG_VER_SIGN) : MSG_VER_SIGN, guard)) != 0)
    return rc;
  try {
    return unprotect(out, out2, &header, in, mrvCtx, msgInfo);
  } catch (const MrvApiException& e) {
    // A verification that cannot go on ends the call with its code.
    return e.getCode();
  }
}

// ---------------------------------------------------------------- cores

int mrvProtectMessageFullGF(MRVctx* mrvCtx, const char* adr, GenericFile* in, GenericFile* out, int type)
{
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mrvCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = mrvCtx;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  if (ctx->funAvailable == 0)
    return 25;
  if ((type & kSignSigOnly) || twoPasses(ctx, type))
    return mrvrc::kInvPar;
  KeyManager& km = ctx->keyManager;
  if (ctx->initDone == 0)
    return 32;
  if ((type & MSG_SIGN) && !km.isSignCrt())
    return 30;
  if ((type & kAddTimeStamp) && ctx->cfgManager.getIntOpt(3) != 0 && !km.isSignCrt())
    return 30;
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;

  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.streamMode = true;
  const bool bare = ctx->cfgManager.getIntOpt(7) != 0;
  if ((type & (MSG_SIGN | MSG_ENCRYPT)) == MSG_ENCRYPT && ctx->cfgManager.getIntOpt(20) != 0) {
    if (bare)
      return mrvrc::kInvPar;
    int kind = -1;
    const bool smime = SMimeMessageReader::IsSmimeMsg(*in, &kind);
    if (in->set_pos(0) != 0)
      return 59;
    if (!smime || kind != 2)
      return kBadFormat;
  }
  s.pkcs7Only = bare;
  s.base64Body = !bare && ctx->cfgManager.getIntOpt(8) != 0;
  s.mimeAttach = !bare && ctx->cfgManager.getIntOpt(9) != 0;
  s.mimeMultipart = ctx->cfgManager.getIntOpt(10) != 0;

  std::unique_ptr<SessionGuard> guard;
  if (!(type & kTimeStampReq) && !km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  if ((rc = mapOpenSession(ctx, km.openSession(type))) != 0)
    return rc;

  const LvHashAlgo hash = ctx->cfgManager.getHashAlgo(false, true, false);
  const char* hashName = getHashAlgoName(hash);
  reportElement(ctx, "Algorytm skrotu:", hashName != nullptr ? hashName : "");
  {
    std::string cipherName;
    unsigned int block = 0;
    LvBcAlgo algo{};
    bool device = false;
    int keyLength = 0;
    (void)bcOidToParameters(ctx->cfgManager.getCfgFile().getSymAlgo(isVorta(ctx)), &block, &algo, &device,
                            &cipherName, &keyLength);
    reportElement(ctx, "Algorytm szyfrowania:", cipherName);
  }

  if ((type & MSG_ENCRYPT) && (rc = resolveRecipients(ctx, adr, s)) > 10)
    return rc;
  if ((rc = s.processMsgInit(static_cast<std::uint32_t>(type), out)) > 10)
    return rc;
  if ((rc = s.processMsgStep(in, out)) > 10)
    return rc;
  rc = s.processMsgFinish(out);
  return rc > 10 ? rc : 0;
}

namespace {

struct XmlCtxFree {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};

struct ObjectRelease {
  void operator()(MsgInfo* m) const { (void)mrvDeleteObjectAPI(m); }
};

// The content of a verified XML message: the first signed object of its
// first signature, else the whole document.
int writeXmlContent(MRVctx* mrvCtx, MVxmlCtx* xml, GenericFile* out)
{
  if (!xml->selectedSignatures.empty() && xml->currentDocument != nullptr && xml->currentDocument->tree != nullptr) {
    XmlSigParser parser(xml, xml->currentDocument->tree->getRoot(), xml->documents, false, true);
    if (parser.processSignature(mrvCtx, xml->selectedSignatures.front()) == 0) {
      long objects = 0;
      if (MVxmlCtx::getObjCount(&parser, &objects) == 0 && objects > 0)
        return xml->saveObjGF(&parser, 0, out);
    }
  }
  return mvXmlSaveGF(xml, out);
}

int unprotectXml(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, MsgInfo** msgInfo, bool doNotCheckHash)
{
  long check = 0;
  int rc = mrvGetOptionInt(mrvCtx, 29, &check);
  if (rc != 0)
    return rc;
  MVxmlCtx* raw = nullptr;
  if ((rc = mvXmlCreateCtx(&raw)) != 0)
    return rc;
  std::unique_ptr<MVxmlCtx, XmlCtxFree> xml(raw);
  const long long stored = check;
  if ((rc = mvXmlSetOption(xml.get(), 5, &stored, sizeof stored)) != 0)
    return rc;
  // The result keeps the context and with it the parsed document.
  const int owns = 1;
  if ((rc = mvXmlSetOption(xml.get(), 4, &owns, sizeof owns)) != 0)
    return rc;
  // Detached references of the signature name files beside the signed file.
  xml->setDetachedFolderOf(mrvCtx->inputPath);
  MVxmlDoc* doc = nullptr;
  if ((rc = mvXmlLoadDocGF(xml.get(), in, false, false, nullptr, XML_DOC_XML, &doc)) != 0)
    return rc;
  MsgInfo* result = nullptr;
  if ((rc = mvXmlUnprotectInt(mrvCtx, xml.get(), doc, nullptr, &result, doNotCheckHash)) != 0)
    return rc;
  // From here the result owns the context.
  MVxmlCtx* kept = xml.release();
  std::unique_ptr<MsgInfo, ObjectRelease> message(result);
  rc = writeXmlContent(mrvCtx, kept, out);
  if (rc != 0)
    return rc;
  // The input stream is the caller's and ends with this call; the context
  // kept by the result holds the parsed tree only.
  doc->source = nullptr;
  *msgInfo = message.release();
  return 0;
}

}  // namespace

int mrvUnprotectMessageGF(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, MsgInfo** msgInfo,
                          bool doNotCheckHash)
{
  if (msgInfo == nullptr || in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  *msgInfo = nullptr;
  int rc = checkMRVctx(mrvCtx);
  if (rc != 0)
    return rc;
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  // CMS in a text envelope is read as its DER.
  MemFile unarmoured;
  if ((rc = cmsArmourToDer(in, unarmoured)) == 1)
    in = &unarmoured;
  else if (rc != 0)
    return rc;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool isBase64 = false;
  if ((rc = getSignatureFormat(in, &fmt, isBase64)) != 0)
    return rc;
  std::unique_ptr<Base64File> text;
  GenericFile* source = in;
  if (isBase64) {
    text.reset(new Base64File(in, 64, 0));
    source = text.get();
  }
  KeyManager& km = mrvCtx->keyManager;
  std::unique_ptr<SessionGuard> guard;
  if (!km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  switch (fmt) {
  case SIG_SMIME:
  case SIG_PKCS7_ENVELOPED_DATA:
  case SIG_PKCS7_SIGNED_DATA:
    return unprotectCms(mrvCtx, fmt, source, out, msgInfo, doNotCheckHash);
  case SIG_DUD:
    return mrvUnprotectMsgGF(mrvCtx, source, out, nullptr, msgInfo);
  case SIG_PDF: {
    // One result per signature, newest first; nothing is written to `out`.
    PdfSigner signer(mrvCtx);
    std::vector<std::unique_ptr<SigInfo>> signatures;
    // The verifier reads at random offsets: a Base64 text is decoded first.
    MemFile decoded;
    GenericFile* pdf = in;
    if (isBase64) {
      if (source->set_pos(0) != 0 || source->copyTo(decoded) != 0)
        return 59;
      pdf = &decoded;
    }
    if (pdf->set_pos(0) != 0)
      return 59;
    rc = signer.verify(pdf, signatures);
    if (rc > 10)
      return rc;
    std::unique_ptr<MsgInfo> message(new MsgInfo());
    message->status = 4;
    message->fileFormat = SIG_PDF;
    message->messageType = signatures.empty() ? 0 : MSG_VER_SIGN;
    for (auto& sig : signatures) {
      if (!message->addSignature(sig.get()))
        return 100;
      sig.release();
    }
    *msgInfo = message.release();
    return rc;
  }
  case SIG_XML:
    return unprotectXml(mrvCtx, source, out, msgInfo, doNotCheckHash);
  case SIG_ASIC:
    // The archive is read at random offsets: a Base64 text is decoded first.
    if (isBase64) {
      MemFile decoded;
      if (source->set_pos(0) != 0 || source->copyTo(decoded) != 0 || decoded.set_pos(0) != 0)
        return 59;
      return unzipAsicFile(mrvCtx, &decoded, out, msgInfo);
    }
    return unzipAsicFile(mrvCtx, in, out, msgInfo);
  default:
    return mrvrc::kInternalError;
  }
}

// ---------------------------------------------------------------- protect forms

int mrvProtectMessageFileAPI(MRVctx* mrvCtx, const char* adr, const char* inFile, const char* outFile,
                             int type) noexcept
{
  if (inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  int rc = checkProtectArgs(adr, type);
  if (rc != 0)
    return rc;
  File input;
  OutputFile output(false);
  PrivateTemp temp;
  return mrvRunForm(
      mrvCtx, kRootProtect,
      [&]() -> int {
        reportFormProfile(mrvCtx);
        if ((rc = openFormInput(mrvCtx, input, inFile)) != 0)
          return rc;
        // Writing over the input would destroy it before it is read.
        if (sameFilePaths(inFile, outFile)) {
          reportFormError(mrvCtx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
          return 57;
        }
        // A signed message takes its input's mode; an encrypted one stays
        // private.
        if ((rc = openFormOutput(mrvCtx, output, outFile, "wb+", (type & MSG_ENCRYPT) != 0 ? nullptr : inFile)) != 0)
          return rc;
        const char* slash = std::strrchr(inFile, '/');
        mrvCtx->attachName = slash != nullptr ? slash + 1 : nullptr;
        struct AttachReset {
          MRVctx* c;
          ~AttachReset() { c->attachName = nullptr; }
        } reset{mrvCtx};
        // The engine moves the content in small pieces: the files are read
        // and written through blocks, the output's flushed before it is kept.
        // A cancel of the context's calls stops the reading at the next block.
        BufferedFormFile bufferedInput(input, &mrvCtx->callsCancelled);
        BufferedFormFile bufferedOutput(output);
        if (twoPasses(mrvCtx, type)) {
          // Beside the output's own temporary file; a device output has no
          // folder of the caller's to hold it.
          if (!temp.create(output.direct() ? std::string(P_tmpdir) + "/mrvprotect" : output.tempPath()))
            return 57;
          rc = protectTwoPasses(mrvCtx, adr, &bufferedInput, temp.file.get(), &bufferedOutput, type);
        } else {
          rc = mrvProtectMessageFullGF(mrvCtx, adr, &bufferedInput, &bufferedOutput, type);
        }
        if (rc <= 10 && bufferedOutput.flush() != 0)
          rc = 62;
        {
          InfoFile::Level level(mrvCtx->report, "Wynik");
          mrvCtx->report << std::to_string(rc);
        }
        if (rc != 0)
          reportElement(mrvCtx, "Blad", mrvErrorTextAPI(mrvCtx, rc));
        if (rc <= 10 && output.fclose() != 1)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(output); });
}

int mrvProtectMessageMemAPI(MRVctx* mrvCtx, const char* adr, const void* inMem, long inMemLen, void** outMem,
                            long* outMemLen, int type) noexcept
{
  if (inMem == nullptr || inMemLen < 0 || outMem == nullptr || outMemLen == nullptr)
    return mrvrc::kInvPar;
  int rc = checkProtectArgs(adr, type);
  if (rc != 0)
    return rc;
  MemFile input(const_cast<void*>(inMem), inMemLen, 0);
  MemFile output;
  return mrvRunForm(
      mrvCtx, kRootProtect,
      [&]() -> int {
        reportFormProfile(mrvCtx);
        if (twoPasses(mrvCtx, type)) {
          MemFile temp;
          return protectTwoPasses(mrvCtx, adr, &input, &temp, &output, type);
        }
        return mrvProtectMessageFullGF(mrvCtx, adr, &input, &output, type);
      },
      [&] { (void)msgctx::handOut(output, outMem, outMemLen); }, true);
}

// ---------------------------------------------------------------- unprotect forms

namespace {

int unprotectFile(MRVctx* mrvCtx, const char* inFile, const char* outFile, MsgInfo** msgInfo, bool doNotCheckHash)
{
  if (inFile == nullptr || msgInfo == nullptr)
    return mrvrc::kInvPar;
  File input;
  OutputFile output(true);
  ZeroFile sink;
  MsgInfo* result = nullptr;
  const int rc = mrvRunForm(
      mrvCtx, kRootUnprotect,
      [&]() -> int {
        int r = openFormInput(mrvCtx, input, inFile);
        if (r != 0)
          return r;
        // The engine reads and writes the content in pieces of a few
        // kilobytes: both files go through blocks, the output's flushed
        // before it is closed.
        BufferedFormFile bufferedInput(input);
        BufferedFormFile bufferedOutput(output);
        GenericFile* out = &sink;
        if (outFile != nullptr) {
          if (sameFilePaths(inFile, outFile)) {
            reportFormError(mrvCtx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile);
            return 57;
          }
          if ((r = openFormOutput(mrvCtx, output, outFile, "wb+")) != 0)
            return r;
          out = &bufferedOutput;
        }
        mrvCtx->inputPath = inFile;
        struct PathReset {
          MRVctx* c;
          ~PathReset() { c->inputPath = nullptr; }
        } reset{mrvCtx};
        r = mrvUnprotectMessageGF(mrvCtx, &bufferedInput, out, &result, doNotCheckHash);
        if (r <= 10 && outFile != nullptr && bufferedOutput.flush() != 0)
          r = 62;
        if (r <= 10 && outFile != nullptr && output.fclose() != 1)
          r = 62;
        return r;
      },
      [&] {
        keepFormOutput(output);
        *msgInfo = result;
        result = nullptr;
      });
  delete result;
  return rc;
}

int unprotectMem(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                 MsgInfo** msgInfo, bool doNotCheckHash)
{
  if (inMem == nullptr || inMemLen <= 0 || msgInfo == nullptr || (outMem != nullptr && outMemLen == nullptr))
    return mrvrc::kInvPar;
  MemFile input(const_cast<void*>(inMem), inMemLen, 0);
  // Decrypted content is cleared when the buffer is given up.
  MemFile output;
  ZeroFile sink;
  MsgInfo* result = nullptr;
  const int rc = mrvRunForm(
      mrvCtx, kRootUnprotect,
      [&]() -> int {
        if (outMem != nullptr)
          output.reserve(inMemLen);
        return mrvUnprotectMessageGF(mrvCtx, &input, outMem != nullptr ? static_cast<GenericFile*>(&output) : &sink,
                                     &result, doNotCheckHash);
      },
      [&] {
        if (outMem != nullptr)
          (void)msgctx::handOut(output, outMem, outMemLen);
        *msgInfo = result;
        result = nullptr;
      },
      true);
  delete result;
  return rc;
}

}  // namespace

int mrvUnprotectMessageFileAPI(MRVctx* mrvCtx, const char* inFile, const char* outFile, MsgInfo** msgInfo) noexcept
{
  return unprotectFile(mrvCtx, inFile, outFile, msgInfo, false);
}

int mrvUnprotectMessageMemAPI(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                              MsgInfo** msgInfo) noexcept
{
  return unprotectMem(mrvCtx, inMem, inMemLen, outMem, outMemLen, msgInfo, false);
}

int mrvUnprotectMessageDoNotCheckHashFile(MRVctx* mrvCtx, const char* inFile, MsgInfo** msgInfo) noexcept
{
  return unprotectFile(mrvCtx, inFile, nullptr, msgInfo, true);
}

int mrvUnprotectMessageDoNotCheckHashMem(MRVctx* mrvCtx, const char* inMem, long inMemLen, MsgInfo** msgInfo) noexcept
{
  return unprotectMem(mrvCtx, inMem, inMemLen, nullptr, nullptr, msgInfo, true);
}

int mrvUnprotectMessageReservedMemAPI(MRVctx* mrvCtx, const char* inMem, long inMemLen, char* outMem,
                                      long* outMemLen, MsgInfo** msgInfo) noexcept
{
  if (inMem == nullptr || inMemLen <= 0 || msgInfo == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  // The caller's buffer is checked before the report is cleared, so the
  // complaint stays in the report as it stood before the call.
  const char* complaint = nullptr;
  if (outMem == nullptr || outMemLen == nullptr)
    complaint = "Nie został przekazany poprawny wskaźnik na wyjściowy bufor";
  else if (*outMemLen < 1)
    complaint = "Przekazano niepoprawną długość tablicy outMem";
  if (complaint != nullptr) {
    try {
      reportFormError(mrvCtx, complaint);
    } catch (...) {
    }
    return mrvrc::kInvPar;
  }
  MemFile input(const_cast<char*>(inMem), inMemLen, 0);
  ZUDAVARUVO::DetachedMemFile output(outMem, *outMemLen);
  MsgInfo* result = nullptr;
  const int rc = mrvRunForm(
      mrvCtx, kRootUnprotect, [&]() { return mrvUnprotectMessageGF(mrvCtx, &input, &output, &result, false); },
      [&] {
        *outMemLen = static_cast<long>(output.length());
        *msgInfo = result;
        result = nullptr;
      },
      true);
  delete result;
  if (rc > mrvrc::kWarning) {
    // What a failed call wrote may be decrypted content: none of it stays.
    ZeroizeMemory(outMem, static_cast<std::size_t>(output.length()));
  }
  return rc;
}

// ---------------------------------------------------------------- RFC 1421 forms

namespace {

// The frame of the RFC 1421 forms: an authenticated context, the network
// cache moved in, the reset, the root with the profile, `core`; a core
// failure is written into the report as an error. The network store stays
// where it is. With `warningRule` a success becomes 10 while a warning is set.
template <class Core, class HandOver>
int runMsgForm(MRVctx* ctx, bool warningRule, Core&& core, HandOver&& handOver) noexcept
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  try {
    cache2Db(ctx);
    resetApiCtx(ctx);
    int rc = 0;
    {
      InfoFile::Level level(ctx->report, kRootUnprotect);
      reportFormProfile(ctx);
      rc = std::forward<Core>(core)();
      if (rc > mrvrc::kWarning)
        logErr(ctx, rc);
    }
    if (rc > mrvrc::kWarning)
      return rc;
    if ((rc = std::forward<HandOver>(handOver)(rc)) > mrvrc::kWarning)
      return rc;
    return warningRule ? applyWarningRule(ctx, rc) : rc;
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const std::bad_alloc& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kMem;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

}  // namespace

int mrvUnprotectMsgFileAPI(MRVctx* mrvCtx, const char* inFile, const char* outFile, const char* outFile2,
                           MsgInfo** msgInfo) noexcept
{
  if (inFile == nullptr || outFile == nullptr || msgInfo == nullptr)
    return mrvrc::kInvPar;
  File input;
  OutputFile output(true);
  OutputFile output2(true);
  MsgInfo* result = nullptr;
  const int rc = runMsgForm(
      mrvCtx, true,
      [&]() -> int {
        int r = openFormInput(mrvCtx, input, inFile);
        if (r != 0)
          return r;
        // Neither output may be the input, nor the second the first: the
        // message or the content would be destroyed while it is read.
        for (const char* target : {outFile, outFile2}) {
          if (target != nullptr && sameFilePaths(inFile, target)) {
            reportFormError(mrvCtx, std::string("Nie można otworzyć pliku do zapisu; ") + target);
            return 57;
          }
        }
        if ((r = openFormOutput(mrvCtx, output, outFile, "w+b")) != 0)
          return r;
        if (outFile2 != nullptr) {
          if (sameFilePaths(outFile, outFile2)) {
            reportFormError(mrvCtx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile2);
            return 57;
          }
          if ((r = openFormOutput(mrvCtx, output2, outFile2, "wb")) != 0)
            return r;
          // The first output is not in place yet: compared by the path it
          // replaces.
          if (output.sameTarget(output2)) {
            reportFormError(mrvCtx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile2);
            return 57;
          }
        }
        r = mrvUnprotectMsgGF(mrvCtx, &input, &output, outFile2 != nullptr ? &output2 : nullptr, &result);
        if (r > mrvrc::kWarning)
          return r;
        if (output.fclose() != 1 || (outFile2 != nullptr && output2.fclose() != 1))
          return 62;
        return r;
      },
      [&](int r) {
        keepFormOutput(output);
        keepFormOutput(output2);
        *msgInfo = result;
        result = nullptr;
        return r;
      });
  delete result;
  return rc;
}

int mrvUnprotectMsgMemAPI(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                          void** outMem2, long* outMemLen2, MsgInfo** msgInfo) noexcept
{
  if (inMem == nullptr || inMemLen < 0 || outMem == nullptr || outMemLen == nullptr || msgInfo == nullptr ||
      (outMem2 != nullptr && outMemLen2 == nullptr))
    return mrvrc::kInvPar;
  MemFile input(const_cast<void*>(inMem), inMemLen, 0);
  MemFile output;
  MemFile output2;
  MsgInfo* result = nullptr;
  const int rc = runMsgForm(
      mrvCtx, false,
      [&]() { return mrvUnprotectMsgGF(mrvCtx, &input, &output, outMem2 != nullptr ? &output2 : nullptr, &result); },
      [&](int r) {
        void* first = nullptr;
        long firstLen = 0;
        int h = msgctx::handOut(output, &first, &firstLen);
        if (h == 0 && outMem2 != nullptr) {
          void* second = nullptr;
          long secondLen = 0;
          if ((h = msgctx::handOut(output2, &second, &secondLen)) != 0) {
            (void)mrvDeleteBufferAPI(first, firstLen);
            return h;
          }
          *outMem2 = second;
          *outMemLen2 = secondLen;
        }
        if (h != 0)
          return h;
        *outMem = first;
        *outMemLen = firstLen;
        *msgInfo = result;
        result = nullptr;
        return r;
      });
  delete result;
  return rc;
}

// ---------------------------------------------------------------- recipients

int mrvCheckRecipientAPI(MRVctx* mrvCtx, const char* address, void** outMem, long* outMemLen) noexcept
{
  if (address == nullptr || outMem == nullptr || outMemLen == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  return mrvGuardBasic([&]() -> int {
    std::string failed;
    bool any = false;
    const char* p = address;
    for (;;) {
      const char* end = std::strchr(p, ',');
      const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
      std::string item;
      for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t')
          item.push_back(p[i]);
      if (!item.empty()) {
        // An item that does not fit the lookup's 256-byte buffer cannot be
        // resolved.
        bool resolved = false;
        if (item.size() <= 255) {
          RecipientPaths paths(true);
          resolved = addRecipient(paths, item.c_str(), mrvCtx, nullptr) <= 10;
        }
        if (!resolved) {
          if (any)
            failed.push_back(',');
          failed += item;
          any = true;
        }
      }
      if (end == nullptr)
        break;
      p = end + 1;
    }
    *outMem = nullptr;
    *outMemLen = 0;
    if (!any)
      return 0;
    MemFile produced;
    if (produced.write(failed.size() + 1, failed.c_str()) != 0)
      return mrvrc::kMem;
    return msgctx::handOut(produced, outMem, outMemLen);
  });
}

// ---------------------------------------------------------------- logged entry points

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvProtectMessageFile(MRVctx* mrvCtx, const char* adr, const char* inFile, const char* outFile, int type) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvProtectMessageFile",
      [&] {
        calllog::Params params;
        params.file("inFile", inFile).file("outFile", outFile).type(type);
        return params;
      },
      [&] {
        return handlekind::checked<int>([&] { return mrvProtectMessageFileAPI(mrvCtx, adr, inFile, outFile, type); },
                                        mrvCtx, adr, inFile, outFile, type);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvProtectMessageMem(MRVctx* mrvCtx, const char* adr, const void* inMem, long inMemLen, void** outMem,
                         long* outMemLen, int type) noexcept
{
  return calllog::callInteger("mrvProtectMessageMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvProtectMessageMemAPI(mrvCtx, adr, inMem, inMemLen, outMem, outMemLen, type); }, mrvCtx, adr,
        inMem, inMemLen, outMem, outMemLen, type);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvUnprotectMessageFile(MRVctx* mrvCtx, const char* inFile, const char* outFile, MsgInfo** msgInfo) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvUnprotectMessageFile",
      [&] {
        calllog::Params params;
        params.file("inFile", inFile).file("outFile", outFile);
        return params;
      },
      [&] {
        return handlekind::checked<int>([&] { return mrvUnprotectMessageFileAPI(mrvCtx, inFile, outFile, msgInfo); },
                                        mrvCtx, inFile, outFile, msgInfo);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvUnprotectMessageMem(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                           MsgInfo** msgInfo) noexcept
{
  return calllog::callInteger("mrvUnprotectMessageMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvUnprotectMessageMemAPI(mrvCtx, inMem, inMemLen, outMem, outMemLen, msgInfo); }, mrvCtx, inMem,
        inMemLen, outMem, outMemLen, msgInfo);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvUnprotectMessageReservedMem(MRVctx* mrvCtx, const char* inMem, long inMemLen, char* outMem, long* outMemLen,
                                   MsgInfo** msgInfo) noexcept
{
  return calllog::callInteger("mrvUnprotectMessageReservedMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvUnprotectMessageReservedMemAPI(mrvCtx, inMem, inMemLen, outMem, outMemLen, msgInfo); }, mrvCtx,
        inMem, inMemLen, outMem, outMemLen, msgInfo);
  });
}
#endif

