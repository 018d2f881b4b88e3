// Time-stamping signed documents: the stream core over the message engine
// and its memory and file forms.
#include "src/api/messages/tsapi.h"

#include <memory>
#include <string>

#include "libut/Base64File.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "src/api/core/calllog.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/netprefetch.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cms/smimectx.h"
#include "src/api/xml/xmlroute.h"
#include "src/db/ServerUsage.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/certstore/srvdb.h"
#include "src/src/net/srvdsc.h"
#include "src/src/net/timestamptoken.h"

namespace {

constexpr int kAddTimeStamp = 0x40;
constexpr int kOptSignTsRequests = 3;
constexpr int kNotImplFormat = 203;

// Every ds:Signature of the document, counter-signatures included.
const char kAllSignatures[] =
    "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xmlns(etsi=http://uri.etsi.org/01903/v1.3.2#) "
    "xpointer(//ds:Signature)";


struct MsgCtxRelease {
  void operator()(SMIMEctx* m) const { (void)mrvDeleteObjectAPI(m); }
};

int stampSmime(MRVctx* ctx, MRVctx* tst, GenericFile* in, GenericFile* out)
{
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.tsaCtx = tst;
  s.streamMode = true;
  s.pkcs7Only = false;
  int rc = s.reprocessMsgInit(kAddTimeStamp, out);
  if (rc > 10)
    return rc;
  if ((rc = s.reprocessMsgStep(in, out)) > 10)
    return rc;
  rc = s.reprocessMsgFinish(out);
  return rc > 10 ? rc : 0;
}

int stampXml(MRVctx* ctx, MRVctx* tst, GenericFile* in, GenericFile* out)
{
  MVxmlCtx* raw = nullptr;
  int rc = mvXmlCreateCtx(&raw);
  if (rc != 0)
    return rc;
  xmlroute::XmlCtxPtr xml(raw);
  MVxmlDoc* doc = nullptr;
  if ((rc = mvXmlLoadDocGF(xml.get(), in, false, false, nullptr, XML_DOC_XML, &doc)) != 0)
    return rc;
  // The expression is ours and valid: when it names nothing, the document
  // holds no signature.
  if ((rc = mvXmlTimeStampInt(ctx, tst, xml.get(), doc, kAllSignatures)) > 10)
    return rc == 243 ? 89 : rc;
  return mvXmlSaveGF(xml.get(), out);
}

}  // namespace

namespace {

int timeStampMessage(MRVctx* mrvCtx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out)
{
  int rc = checkMRVctx(mrvCtx);
  if (rc != 0)
    return rc;
  mrvExpireUnlockedKeysInt(mrvCtx);
  if (mrvCtx->authDone == 0)
    return mrvrc::kNotInited;
  if (in == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  KeyManager& km = mrvCtx->keyManager;
  std::unique_ptr<SessionGuard> guard;
  if (!km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  if (in->set_pos(0) != 0 || out->set_pos(0) != 0)
    return 59;
  SignatureFileFormat fmt = SIG_UNKNOWN;
  bool base64 = false;
  if ((rc = getSignatureFormat(in, &fmt, base64)) != 0)
    return rc;
  switch (fmt) {
  case SIG_PKCS7_ENVELOPED_DATA:
    return 89;
  case SIG_PKCS7_SIGNED_DATA: {
    if (mrvCtx->initDone == 0)
      return 32;
    if (mrvTstCtx == nullptr && mrvCtx->cfgManager.getIntOpt(kOptSignTsRequests) != 0) {
      if (!km.isSignCrt())
        return 30;
      if ((rc = mapOpenSession(mrvCtx, km.openSession(kAddTimeStamp))) != 0)
        return rc;
    }
    SMIMEctx* raw = nullptr;
    if ((rc = mrvCreateMsgCtxInt(&raw, mrvCtx)) > 10)
      return rc;
    std::unique_ptr<SMIMEctx, MsgCtxRelease> m(raw);
    // The whole signature is read and written in its own encoding: Base64
    // text in gives Base64 text out.
    rc = mrvTimeStampMsgSignaturesGF(m.get(), mrvTstCtx, in, out);
    return rc > 10 ? rc : 0;
  }
  case SIG_SMIME:
    return stampSmime(mrvCtx, mrvTstCtx, in, out);
  case SIG_XML:
    rc = xmlroute::throughBase64(base64, in, out,
                       [&](GenericFile* i, GenericFile* o) { return stampXml(mrvCtx, mrvTstCtx, i, o); });
    return rc > 10 ? rc : 0;
  case SIG_PDF: {
    // A document time-stamp from the time-stamp context's servers.
    PdfSigner signer(mrvCtx);
    signer.tsaCtx = mrvTstCtx;
    if (in->set_pos(0) != 0)
      return 59;
    rc = xmlroute::throughBase64(base64, in, out,
                       [&](GenericFile* i, GenericFile* o) { return signer.addDocumentTimestamp(i, o, 1); });
    return rc > 10 ? rc : 0;
  }
  default:
    return kNotImplFormat;
  }
}

}  // namespace

int mrvTimeStampMessageGF(MRVctx* mrvCtx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out)
{
  // CMS in a text envelope is stamped as DER and goes back in its envelope.
  return throughCmsArmour(in, out, [&](GenericFile* i, GenericFile* o) {
    return timeStampMessage(mrvCtx, mrvTstCtx, i, o);
  });
}

int mrvTimeStampMessageMemAPI(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const void* inMem, long inMemLen, void** outMem,
                              long* outMemLen) noexcept
{
  if (mrvCtx == nullptr || inMem == nullptr || outMem == nullptr || outMemLen == nullptr || inMemLen < 0)
    return mrvrc::kInvPar;
  MemFile in(const_cast<void*>(inMem), inMemLen, 0);
  MemFile out;
  return mrvRunForm(
      mrvCtx, kRootProtect,
      [&] {
        reportFormProfile(mrvCtx);
        return mrvTimeStampMessageGF(mrvCtx, mrvTstCtx, &in, &out);
      },
      [&] { (void)msgctx::handOut(out, outMem, outMemLen); }, true);
}

int mrvTimeStampMessageFileAPI(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const char* inFile, const char* outFile) noexcept
{
  if (mrvCtx == nullptr || inFile == nullptr || outFile == nullptr)
    return mrvrc::kInvPar;
  File in;
  OutputFile out(true);
  return mrvRunForm(
      mrvCtx, kRootProtect,
      [&]() -> int {
        reportFormProfile(mrvCtx);
        if (in.open(inFile, "rb") != 0)
          return mrvrc::kOpenInFile;
        if (sameFilePaths(inFile, outFile) || out.fopen(outFile, "wb+") != 1)
          return 57;
        int rc = mrvTimeStampMessageGF(mrvCtx, mrvTstCtx, &in, &out);
        (void)in.close();
        if (out.fclose() != 1 && rc <= 10)
          rc = 62;
        return rc;
      },
      [&] { keepFormOutput(out); });
}

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvTimeStampMessageMem(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const void* inMem, long inMemLen, void** outMem,
                           long* outMemLen) noexcept
{
  return calllog::callInteger("mrvTimeStampMessageMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvTimeStampMessageMemAPI(mrvCtx, mrvTstCtx, inMem, inMemLen, outMem, outMemLen); }, mrvCtx,
        mrvTstCtx, inMem, inMemLen, outMem, outMemLen);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvTimeStampMessageFile(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const char* inFile, const char* outFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvTimeStampMessageFile",
      [&] {
        calllog::Params p;
        p.file("inFile", inFile).file("outFile", outFile);
        return p;
      },
      [&] {
        return handlekind::checked<int>([&] { return mrvTimeStampMessageFileAPI(mrvCtx, mrvTstCtx, inFile, outFile); },
                                        mrvCtx, mrvTstCtx, inFile, outFile);
      });
}
#endif

// ---------------------------------------------------------------- tokens

namespace {

constexpr int kNoAuthorityCertificate = 122;  // EMRV_NO_SENDR_CRT
constexpr int kNoName = 123;                  // EMRV_DN_NOT_PRESENT
// A walk over a profile's servers ends here at the latest.
constexpr unsigned long kMaxServers = 100000;

}  // namespace

int mrvVerifyTimeStampAPI(MRVctx* mrvCtx, TimeStampToken* timeStampToken) noexcept
{
  if (timeStampToken == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  return mrvGuardBasic([&] {
    resetApiCtx(mrvCtx);
    cache2Db(mrvCtx);
    mrvCtx->warnings = 0;
    if (mrvCtx->authDone == 0)
      return mrvrc::kNotInited;
    SignedData& sd = timeStampToken->contentInfo.content.inner;
    __ListPosition* first = sd.signerInfos.GetHeadPosition();
    SignerInfo* signer = first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
    if (signer == nullptr)
      return 89;
    SigInfo result;
    auto* props = new SignaturePropertiesPkcs7(mrvCtx, nullptr, &sd, signer, true, false);
    result.properties = props;
    try {
      SignatureVerifier verifier(mrvCtx);
      verifier.verifySignatureETSI(&result, props, mrvCtx->verifyTime, mrvCtx->currentTime);
    } catch (const MrvApiException& e) {
      return e.getCode();
    }
    timeStampToken->verified = true;
    timeStampToken->reason = static_cast<unsigned long long>(result.reason);
    timeStampToken->statusFlag = static_cast<unsigned char>(result.signatureType & 1);
    timeStampToken->status = static_cast<unsigned long long>(result.status);
    const int moved = mrvCtx->moveFromNetStoreToDB();
    if (moved > mrvrc::kWarning)
      return moved;
    return mrvCtx->warnings != 0 ? mrvrc::kWarning : mrvrc::kOk;
  });
}

int mrvTimeStampStatusAPI(const TimeStampToken* timeStampToken, long* wasVerified, long* status, long* qual,
                          long* reason) noexcept
{
  if (timeStampToken == nullptr || wasVerified == nullptr || status == nullptr || qual == nullptr ||
      reason == nullptr)
    return mrvrc::kInvPar;
  *wasVerified = timeStampToken->verified ? 1 : 0;
  *status = static_cast<long>(timeStampToken->status);
  *qual = timeStampToken->statusFlag != 0 ? 1 : 0;
  *reason = static_cast<long>(timeStampToken->reason);
  return mrvrc::kOk;
}

int mrvTimeStampTimeAPI(const TimeStampToken* timeStampToken, long* yyyy, long* mm, long* dd, long* hh, long* m,
                        long* s) noexcept
{
  if (timeStampToken == nullptr || yyyy == nullptr || mm == nullptr || dd == nullptr || hh == nullptr ||
      m == nullptr || s == nullptr)
    return mrvrc::kInvPar;
  timeStampToken->getTime(yyyy, mm, dd, hh, m, s);
  return mrvrc::kOk;
}

int mrvGetTimeStampCertificateAPI(const TimeStampToken* timeStampToken, SignedCertificate** crt) noexcept
{
  if (timeStampToken == nullptr || crt == nullptr)
    return mrvrc::kInvPar;
  timeStampToken->getSigningCertificate(crt);
  return *crt != nullptr ? mrvrc::kOk : kNoAuthorityCertificate;
}

int mrvGetTimeStampIssuerDNAPI(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept
{
  if (timeStampToken == nullptr || dn == nullptr)
    return mrvrc::kInvPar;
  timeStampToken->getDn(dn);
  return *dn != nullptr ? mrvrc::kOk : kNoName;
}

int mrvGetTimeStampSubjectDNAPI(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept
{
  if (timeStampToken == nullptr || dn == nullptr)
    return mrvrc::kInvPar;
  timeStampToken->getSubjectDn(dn);
  return *dn != nullptr ? mrvrc::kOk : kNoName;
}

int mrvGetTimeStampServersCountAPI(MRVctx* mrvCtx, unsigned long* serversCount) noexcept
{
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  if (mrvCtx->authDone == 0)
    return mrvrc::kNotInited;
  if (serversCount == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardBasic([&] {
    resetApiCtx(mrvCtx);
    SrvSeekCtx cursor;
    SrvDsc server;
    unsigned long count = 0;
    for (int rc = mrvCtx->cfgManager.getFirstSrv(&cursor, SU_DAT, nullptr, server); rc == 0 && count < kMaxServers;
         rc = mrvCtx->cfgManager.getNextSrv(&cursor, server))
      ++count;
    *serversCount = count;
    return mrvrc::kOk;
  });
}

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvVerifyTimeStamp(MRVctx* mrvCtx, TimeStampToken* timeStampToken) noexcept
{
  return calllog::callInteger("mrvVerifyTimeStamp", [&] {
    return handlekind::checked<int>([&] { return mrvVerifyTimeStampAPI(mrvCtx, timeStampToken); }, mrvCtx,
                                    timeStampToken);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvTimeStampStatus(const TimeStampToken* timeStampToken, long* wasVerified, long* status, long* qual,
                       long* reason) noexcept
{
  return calllog::callInteger("mrvTimeStampStatus", [&] {
    return handlekind::checked<int>(
        [&] { return mrvTimeStampStatusAPI(timeStampToken, wasVerified, status, qual, reason); }, timeStampToken,
        wasVerified, status, qual, reason);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvTimeStampTime(const TimeStampToken* timeStampToken, long* yyyy, long* mm, long* dd, long* hh, long* m,
                     long* s) noexcept
{
  return calllog::callInteger("mrvTimeStampTime", [&] {
    return handlekind::checked<int>([&] { return mrvTimeStampTimeAPI(timeStampToken, yyyy, mm, dd, hh, m, s); },
                                    timeStampToken, yyyy, mm, dd, hh, m, s);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvGetTimeStampCertificate(const TimeStampToken* timeStampToken, SignedCertificate** crt) noexcept
{
  return calllog::callInteger("mrvGetTimeStampCertificate", [&] {
    return handlekind::checked<int>([&] { return mrvGetTimeStampCertificateAPI(timeStampToken, crt); }, timeStampToken,
                                    crt);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvGetTimeStampIssuerDN(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept
{
  return calllog::callInteger("mrvGetTimeStampIssuerDN", [&] {
    return handlekind::checked<int>([&] { return mrvGetTimeStampIssuerDNAPI(timeStampToken, dn); }, timeStampToken, dn);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvGetTimeStampSubjectDN(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept
{
  return calllog::callInteger("mrvGetTimeStampSubjectDN", [&] {
    return handlekind::checked<int>([&] { return mrvGetTimeStampSubjectDNAPI(timeStampToken, dn); }, timeStampToken,
                                    dn);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvGetTimeStampServersCount(MRVctx* mrvCtx, unsigned long* serversCount) noexcept
{
  return calllog::callInteger("mrvGetTimeStampServersCount", [&] {
    return handlekind::checked<int>([&] { return mrvGetTimeStampServersCountAPI(mrvCtx, serversCount); }, mrvCtx,
                                    serversCount);
  });
}
#endif
