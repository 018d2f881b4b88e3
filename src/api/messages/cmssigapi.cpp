// Operations on existing CMS signatures through a message context (see
// cmssigapi.h).
#include "src/api/messages/cmssigapi_int.h"

#include <memory>
#include <string>

#include "MemFile.h"
#include "algmap.h"
#include "asnany.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/callframe.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/msgctxframe.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cms/smimectx.h"
#include "src/misc/algnames.h"
#include "tsp.h"

using msgctxframe::asMsgCtx;
using msgctxframe::moveNetStore;
using msgctxframe::runOnMsgCtx;

namespace {

constexpr int kOk = 0;
constexpr int kInvPar = 20;
constexpr int kNotInited = 22;
constexpr int kKeysNotPresent = 25;
constexpr int kSKeysNotPresent = 30;
constexpr int kConfNotPresent = 32;
constexpr int kInvMsg = 89;
constexpr int kInvWorkMode = 113;
constexpr int kArchiveError = 156;
// Signature file format of a CMS SignedData.
constexpr int kSigPkcs7SignedData = 2;
// Option 3: time-stamp requests are signed; option 35: the archive form
// needs revocation data newer than the signature.
constexpr int kOptSignTsRequests = 3;
constexpr int kOptArchiveNewCrl = 35;

const char kVerifyPrefix[] = "Błąd podczas weryfikacji podpisu: ";

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/cmssigapi").c_str());
}

InfoFile::Tag tagOf(const char* name, int cls)
{
  InfoFile::Tag t(name);
  t.msgClass = cls;
  return t;
}

void reportEntry(MRVctx* ctx, const char* cls, int kind, const std::string& text)
{
  ctx->report << tagOf(cls, kind) << text;
}

// An E entry inside an E entry.
void reportNestedError(MRVctx* ctx, const std::string& text)
{
  InfoFile::Level outer(ctx->report, "E");
  reportEntry(ctx, "E", 2, text);
}

// A copy of the digests the signed layer holds, for results that outlive the
// message context: open digests continue in the same state, finished ones
// keep their values.
std::shared_ptr<MsgCtx> snapshotOf(MsgCtx& layer)
{
  auto copy = std::make_shared<MsgCtx>();
  copy->digests.appendCopies(layer.digests);
  copy->detachedDigests.appendCopies(layer.detachedDigests);
  return copy;
}

// The bare signature value of `in` checked with the verification key over the
// running digest of the configured hash. 0 with the outcome in `result`, or
// 89 or 113.
int verifyBareSignature(SMIMEctx* s, GenericFile& in, SigInfo& result, bool withForm)
{
  MRVctx* ctx = s->mrvCtx;
  const std::int64_t n = in.length();
  std::vector<unsigned char> value(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::uint64_t got = 0;
  if (n < 0 || in.set_pos(0) != 0 || (n > 0 && (in.read(value.size(), value.data(), &got) != 0 || got != value.size())))
    return kInvMsg;
  MsgCtx* layer = s->getSignEnvMsgCtx();
  const LvHashAlgo hash = ctx->cfgManager.getHashAlgo(false, true, false);
  MessageDigestCtx* d = layer->digests.getHashCtx(hash);
  if (d == nullptr) {
    reportNestedError(ctx, std::string(kVerifyPrefix) + "Brak obliczonego skrótu z wiadomości");
    return kInvWorkMode;
  }
  if (!d->isFinished())
    d->finish();
  std::string digest;
  (void)d->getHash(digest);
  result.status = 4;
  result.reason = 0;
  result.signatureType = 0;
  if (withForm)
    result.form = 2;
  const SubPubKeyInfo& spki = layer->keyInfo;
  const ASNobjectId& keyOid = spki.algorithm.algorithm;
  const unsigned char* dg = reinterpret_cast<const unsigned char*>(digest.data());
  int reason = 0;
  bool ok = false;
  if (keyOid == OID_RSA_ENC || keyOid == OID_RSA) {
    RSAPublicKey key;
    if (!spki.getRSA(key, nullptr))
      return kInvWorkMode;
    ok = SignatureVerifier::verifySignaturePkcs1Rsa(ctx, key, value.data(), static_cast<unsigned>(value.size()), dg,
                                                    static_cast<unsigned>(digest.size()), hash, &reason);
  } else if (keyOid == OID_EC_PUBLIC_KEY) {
    ECPublicKey key;
    ECDomainParameters params;
    if (!spki.getEC(key, &params))
      return kInvWorkMode;
    const int domainType = params.getType();
    if ((domainType == 1 || domainType == 2) && !key.setKeyDomain(params))
      return kInvWorkMode;
    ok = SignatureVerifier::verifySignaturePkcs1ECDsa(ctx, key, value.data(), static_cast<unsigned>(value.size()),
                                                      dg, static_cast<unsigned>(digest.size()), hash, &reason);
  } else {
    return kInvWorkMode;
  }
  if (!ok) {
    result.status = 2;
    result.reason = reason;
  }
  return kOk;
}

// The form a signature was read in, for writing it back in the same form.
struct ReadForm {
  bool base64 = false;
  CmsArmour armour = CmsArmour::kNone;
};

// Reads the signature of `in` from position 0: a text envelope as its DER,
// else DER first, then Base64.
int readSignature(SignedDataReader& reader, GenericFile& in, ReadForm* form)
{
  if (in.set_pos(0) != 0)
    return kInvMsg;
  if (form == nullptr)
    return readCmsWithBase64Retry(reader, in, nullptr);
  return readCmsWithBase64Retry(reader, in, &form->base64, &form->armour);
}

// Writes the changed signature from position 0 of `out` in its form.
int writeSignature(const SignedDataReader& reader, GenericFile& out, const ReadForm& form)
{
  if (out.set_pos(0) != 0)
    return 62;
  return writeCmsInForm(reader, out, form.base64, form.armour);
}

}  // namespace

// ---------------------------------------------------------------- verifying

int mrvVerifyMsgSignatureGF(SMIMEctx* msgCtx, GenericFile* in, SigInfo** sigInfo)
{
  if (in == nullptr || sigInfo == nullptr)
    return kInvPar;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  std::unique_ptr<SigInfo> result(new SigInfo());
  if (msgCtx->msgFlags & MSG_VER_SIG_ONLY) {
    if ((rc = verifyBareSignature(msgCtx, *in, *result, true)) != 0)
      return rc;
  } else {
    auto reader = std::make_shared<SignedDataReader>();
    if ((rc = readSignature(*reader, *in, nullptr)) > 10)
      return rc;
    SignedData& sd = *reader->current;
    __ListPosition* first = sd.signerInfos.GetHeadPosition();
    SignerInfo* si = first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
    if (si == nullptr) {
      reportEntry(ctx, "E", 2, std::string(kVerifyPrefix) + "Wskazany dokument nie zawiera podpisów.");
      return kInvMsg;
    }
    if (sd.encapContentInfo.contentPresent)
      reportNestedError(ctx, std::string(kVerifyPrefix) + "Podpis odłączony zawiera dane");
    // The result keeps what its properties point into.
    std::shared_ptr<MsgCtx> digests = snapshotOf(*msgCtx->getSignEnvMsgCtx());
    result->keepAlive.push_back(reader);
    result->keepAlive.push_back(digests);
    auto* props = new SignaturePropertiesPkcs7(ctx, digests.get(), &sd, si, false, false);
    result->properties = props;
    // The document time-stamps that follow a PDF signature stand as its
    // archive time-stamps, while that PDF verification runs (its validation
    // data are set then): tokens left from an earlier document never reach
    // another signature.
    if (ctx->pdfLtvValues.certificates != nullptr)
      for (const auto& token : ctx->docTimeStamps)
        props->addArchiveTimeStampToken(token);
    try {
      SignatureVerifier verifier(ctx);
      verifier.verdictByCaller = ctx->pdfLtvValues.verdictByCaller;
      verifier.verifySignatureETSI(result.get(), props, ctx->verifyTime, ctx->currentTime);
    } catch (const MrvApiException& e) {
      return e.getCode();
    }
    SMIMEctx::warnOfUnlistedDigests(ctx, sd);
  }
  *sigInfo = result.release();
  return moveNetStore(ctx, kOk);
}

int mrvVerifyMsgSignatureExtGF(SMIMEctx* msgCtx, GenericFile* in, MsgInfo** msgInfo)
{
  if (in == nullptr || msgInfo == nullptr || msgCtx == nullptr)
    return kInvPar;
  *msgInfo = nullptr;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  std::unique_ptr<MsgInfoPkcs7> message(new MsgInfoPkcs7());
  message->status = 4;
  message->messageType = msgCtx->msgFlags;
  if (msgCtx->msgFlags & MSG_VER_SIG_ONLY) {
    // The bare value is checked with the verification certificate, as the
    // single verification does.
    std::unique_ptr<SigInfo> sig(new SigInfo());
    if ((rc = verifyBareSignature(msgCtx, *in, *sig, false)) != 0)
      return rc;
    message->status = sig->status;
    if (!message->addSignature(sig.get()))
      return 100;
    sig.release();
  } else {
    message->reader = std::make_shared<SignedDataReader>();
    if ((rc = readSignature(*message->reader, *in, nullptr)) > 10)
      return rc;
    SignedData& sd = *message->reader->current;
    if (sd.encapContentInfo.contentPresent) {
      reportNestedError(ctx, std::string(kVerifyPrefix) + "Podpis odłączony zawiera dane");
      return kInvWorkMode;
    }
    message->fileFormat = kSigPkcs7SignedData;
    std::shared_ptr<MsgCtx> digests = snapshotOf(*msgCtx->getSignEnvMsgCtx());
    int number = 0;
    try {
      for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
        SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
        if (si == nullptr)
          continue;
        ++number;
        std::unique_ptr<SigInfo> sig(new SigInfo());
        sig->keepAlive.push_back(message->reader);
        sig->keepAlive.push_back(digests);
        const std::string levelName = "Podpis nr " + std::to_string(number);
        InfoFile::Level level(ctx->report, levelName.c_str());
        auto* props = new SignaturePropertiesPkcs7(ctx, digests.get(), &sd, si, false, false);
        sig->properties = props;
        SignatureVerifier verifier(ctx);
        verifier.verifySignatureETSI(sig.get(), props, ctx->verifyTime, ctx->currentTime);
        if (!message->addSignature(sig.get()))
          return 100;
        sig.release();
      }
    } catch (const MrvApiException& e) {
      return e.getCode();
    }
    if (number == 0) {
      // Nothing was checked: a message without signatures is never a
      // verified one.
      message->status = 2;
      reportEntry(ctx, "E", 2, std::string(kVerifyPrefix) + "Wskazany dokument nie zawiera podpisów.");
    } else {
      SMIMEctx::warnOfUnlistedDigests(ctx, sd);
    }
  }
  if ((rc = moveNetStore(ctx, kOk)) > 10)
    return rc;
  *msgInfo = message.release();
  return kOk;
}

// ---------------------------------------------------------------- time-stamps and forms

int mrvTimeStampMsgSignaturesGF(SMIMEctx* msgCtx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out)
{
  if (in == nullptr || out == nullptr)
    return kInvPar;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return kNotInited;
  if (mrvTstCtx == nullptr && !(ctx->funAvailable & FUNA_SGN) && ctx->cfgManager.getIntOpt(kOptSignTsRequests) != 0)
    return kKeysNotPresent;
  // The tokens come from the time-stamp context for this call only: the
  // message context does not keep a context its caller may release.
  struct TsaFor {
    SMIMEctx* m;
    MRVctx* kept;
    ~TsaFor() { m->tsaCtx = kept; }
  } tsaFor{msgCtx, msgCtx->tsaCtx};
  if (mrvTstCtx != nullptr)
    msgCtx->tsaCtx = mrvTstCtx;
  SignedDataReader reader;
  ReadForm form;
  if ((rc = readSignature(reader, *in, &form)) > 10)
    return rc;
  if ((rc = msgCtx->addTimeStamps(reader.current)) > 10)
    return rc;
  if ((rc = writeSignature(reader, *out, form)) != 0)
    return rc;
  return moveNetStore(ctx, kOk);
}

int mrvAddArchiveFormMsgSignatureGF(void* handle, int mode, GenericFile* in, GenericFile* out, MRVctx* mrvTstCtx,
                                    bool /*flag*/)
{
  return mrvGuardBasic([&]() -> int {
    SMIMEctx* msgCtx = asMsgCtx(handle);
    if (mode != MSG_ADD_LONG && mode != MSG_ADD_ARCHIVE)
      return kInvWorkMode;
    if (msgCtx == nullptr || msgCtx->mrvCtx == nullptr || in == nullptr || out == nullptr)
      return kInvPar;
    MRVctx* ctx = msgCtx->mrvCtx;
    KeyManager& km = ctx->keyManager;
    if (ctx->initDone == 0)
      return kConfNotPresent;
    if (mode == MSG_ADD_ARCHIVE && mrvTstCtx == nullptr) {
      if (!(ctx->funAvailable & FUNA_SGN))
        return kKeysNotPresent;
      if (!km.isSignCrt())
        return kSKeysNotPresent;
    }
    SignedDataReader reader;
    ReadForm form;
    int rc = readSignature(reader, *in, &form);
    if (rc > 10)
      return rc;
    SignedData& sd = *reader.current;
    MsgCtx* layer = msgCtx->getSignEnvMsgCtx();
    const bool newCrlNeeded = ctx->cfgManager.getIntOpt(kOptArchiveNewCrl) != 0;
    int number = 0;
    try {
      for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
        SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
        if (si == nullptr)
          continue;
        ++number;
        SigInfo result;
        const std::string levelName = "Podpis nr " + std::to_string(number);
        InfoFile::Level level(ctx->report, levelName.c_str());
        SignaturePropertiesPkcs7 props(ctx, layer, &sd, si, false, false);
        // The document time-stamps that follow a PDF signature stand as its
        // signature and archive time-stamps while that PDF's long form is
        // built (its validation data are set then); tokens left from an
        // earlier document never reach another signature.
        if (ctx->pdfLtvValues.certificates != nullptr)
          for (const auto& token : ctx->docTimeStamps) {
            props.addArchiveTimeStampToken(token);
            props.addSignatureTimeStampToken(token);
          }
        SignatureVerifier verifier(ctx);
        verifier.collectArchiveItems = true;
        verifier.verifySignatureETSI(&result, &props, ctx->verifyTime, ctx->currentTime);
        const bool accepted =
            result.status == 4 || (result.status == 3 && result.reason == 11 && !newCrlNeeded);
        if (!accepted) {
          reportEntry(ctx, "E", 2, "Błąd podczas tworzenia postaci archiwalnej: ");
          switch (result.status) {
          case 2: reportEntry(ctx, "E", 2, "Podpis negatywnie zweryfikowany"); break;
          case 3: reportEntry(ctx, "W", 3, "Podpis niekompletnie zweryfikowany"); break;
          case 1: reportEntry(ctx, "E", 2, "Brak możliwości przystąpienia do weryfikacji podpisu"); break;
          default: internalError("verification status 1 to 3");
          }
          const char* reasonText = mrvReasonTextAPI(static_cast<int>(result.reason));
          reportEntry(ctx, "I", 1, std::string("Powód: ") + (reasonText != nullptr ? reasonText : ""));
          return kArchiveError;
        }
        if (mode == MSG_ADD_ARCHIVE)
          verifier.addArchiveForm(&props, mrvTstCtx != nullptr ? mrvTstCtx : ctx);
        else
          verifier.addLongForm(&props);
      }
    } catch (const MrvApiException& e) {
      return e.getCode();
    }
    if ((rc = writeSignature(reader, *out, form)) != 0)
      return rc;
    if ((rc = moveNetStore(ctx, kOk)) > 10)
      return rc;
    return ctx->warnings != 0 ? mrvrc::kWarning : kOk;
  });
}

int mrvAddMsgSignatureGF(SMIMEctx* msgCtx, GenericFile* in, GenericFile* out)
{
  if (in == nullptr || out == nullptr)
    return kInvPar;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return kNotInited;
  if (!(ctx->funAvailable & FUNA_SGN))
    return kKeysNotPresent;
  SignedDataReader reader;
  ReadForm form;
  if ((rc = readSignature(reader, *in, &form)) > 10)
    return rc;
  SignedData& target = *reader.current;
  if (target.encapContentInfo.contentPresent) {
    reportNestedError(ctx, std::string(kVerifyPrefix) + "Podpis odłączony zawiera dane");
    return kInvWorkMode;
  }
  SignedData& own = msgCtx->signedData();
  __ListPosition* first = own.signerInfos.GetHeadPosition();
  if (first != nullptr) {
    std::unique_ptr<SignerInfo> moved(static_cast<SignerInfo*>(own.signerInfos.RemoveAt(first)));
    target.signerInfos.AddTail(moved.get());
    moved.release();
    target.signerInfos.sort();
  }
  if ((rc = msgCtx->copyInitialAttributes(target, own)) > 10)
    return rc;
  if (own.certificatesPresent) {
    for (__ListPosition* p = own.certificates.GetHeadPosition(); p != nullptr;) {
      const SignedCertificate* c = ASNsetList<SignedCertificate>::GetNext(p);
      if (c == nullptr)
        continue;
      SignedCertificate* copy = asnAddNewElement<SignedCertificate>(target.certificates);
      *copy = *c;
    }
    target.certificatesPresent = true;
  }
  if ((rc = writeSignature(reader, *out, form)) != 0)
    return rc;
  return moveNetStore(ctx, kOk);
}

int mrvSetDigestAlgoFromMsgSignatureGF(void* handle, GenericFile* in)
{
  if (in == nullptr)
    return kInvPar;
  SMIMEctx* msgCtx = asMsgCtx(handle);
  if (msgCtx == nullptr)
    return kInvPar;
  int rc = checkMRVctx(msgCtx->mrvCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  SignedDataReader reader;
  if ((rc = readSignature(reader, *in, nullptr)) > 10)
    return rc;
  SignedData& sd = *reader.current;
  MessageDigestCtxList& list = msgCtx->getSignEnvMsgCtx()->digests;
  bool sha1Read = false;
  // One running digest per distinct algorithm, however often it is named.
  auto add = [&](const ASNobjectId& oid) {
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    unsigned int length = 0;
    bool known = false;
    try {
      known = digestOidToParameters(oid, &length, &hash, nullptr) != 0 && hash != 0 &&
              MessageDigestCtx::canDigest(hash);
    } catch (const ZirizException&) {
      known = false;
    }
    if (!known) {
      reportEntry(ctx, "E", 2, "mrvSetDigestAlgoFromMsgSignature(): nieznany algorytm skrótu");
      return;
    }
    list.addIfNotPresent(hash);
    if (hash == LV_HASH_DHF_ALGO_SHA1)
      msgCtx->sideSha1 = false;
  };
  for (__ListPosition* p = sd.digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = ASNsetList<AlgorithmIdentifier>::GetNext(p);
    if (a != nullptr)
      add(a->algorithm);
  }
  for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
    SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
    if (si == nullptr)
      continue;
    add(si->digestAlgorithm.algorithm);
    // Without signed attributes the signature covers the content's digest
    // under the hash of its own algorithm.
    if (!si->signedAttrsPresent) {
      LvHashAlgo signatureHash = static_cast<LvHashAlgo>(0);
      try {
        if (signatureAlgoIdToDigestParameters(si->signatureAlgorithm, &signatureHash, nullptr) &&
            signatureHash == LV_HASH_DHF_ALGO_SHA1)
          sha1Read = true;
      } catch (const ZirizException&) {
        // An unreadable algorithm fails the verification on its own.
      }
    }
    if (!si->unsignedAttrsPresent)
      continue;
    for (__ListPosition* q = si->unsignedAttrs.GetHeadPosition(); q != nullptr;) {
      const Attribute* attr = ASNsetList<Attribute>::GetNext(q);
      const LvHashAlgo algo =
          attr != nullptr ? SignatureVerifier::archiveStampImprintAlgo(*attr) : static_cast<LvHashAlgo>(0);
      if (algo != 0)
        list.addIfNotPresent(algo);
    }
  }
  // The coming verification needs the side SHA-1 only for what this
  // signature reads without naming it; several signatures add up.
  msgCtx->namedSignatureReadsSha1 = (msgCtx->signatureNamed && msgCtx->namedSignatureReadsSha1) || sha1Read;
  msgCtx->signatureNamed = true;
  return kOk;
}

// ---------------------------------------------------------------- memory forms

namespace {

// Runs `gf(in, out)` over the caller's bytes and hands the output out when it
// succeeded.
template <class Gf>
int overMemory(void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen, Gf&& gf)
{
  MemFile in(inSgn, inSgnLen, 0, 0);
  MemFile out;
  const int rc = gf(&in, &out);
  if (rc > 10)
    return rc;
  const int given = msgctx::handOut(out, outSgn, outSgnLen);
  return given != 0 ? given : rc;
}

}  // namespace

int mrvVerifyMsgSignatureAPI(SMIMEctx* msgCtx, void* sgn, long sgnLen, SigInfo** sigInfo)
{
  if (sgn == nullptr || sigInfo == nullptr || sgnLen < 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    MemFile in(sgn, sgnLen, 0, 0);
    return mrvVerifyMsgSignatureGF(msgCtx, &in, sigInfo);
  });
}

int mrvVerifyMsgSignatureExtAPI(SMIMEctx* msgCtx, void* sgn, long sgnLen, MsgInfo** msgInfo)
{
  if (sgn == nullptr || msgInfo == nullptr || sgnLen < 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    MemFile in(sgn, sgnLen, 0, 0);
    return mrvVerifyMsgSignatureExtGF(msgCtx, &in, msgInfo);
  });
}

int mrvTimeStampMsgSignaturesAPI(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                 MRVctx* mrvTstCtx)
{
  if (inSgn == nullptr || outSgn == nullptr || outSgnLen == nullptr || inSgnLen <= 0)
    return kInvPar;
  return runOnMsgCtx(
      msgCtx,
      [&] {
        return overMemory(inSgn, inSgnLen, outSgn, outSgnLen, [&](GenericFile* in, GenericFile* out) {
          return mrvTimeStampMsgSignaturesGF(msgCtx, mrvTstCtx, in, out);
        });
      },
      false);
}

int mrvAddLongFormMsgSignatureAPI(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen)
{
  if (inSgn == nullptr || outSgn == nullptr || outSgnLen == nullptr || inSgnLen <= 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    return overMemory(inSgn, inSgnLen, outSgn, outSgnLen, [&](GenericFile* in, GenericFile* out) {
      return mrvAddArchiveFormMsgSignatureGF(msgCtx, MSG_ADD_LONG, in, out, nullptr, false);
    });
  });
}

int mrvAddArchiveFormMsgSignatureAPI(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                     MRVctx* mrvTstCtx)
{
  if (inSgn == nullptr || outSgn == nullptr || outSgnLen == nullptr || inSgnLen <= 0)
    return kInvPar;
  SMIMEctx* s = asMsgCtx(msgCtx);
  if (s == nullptr)
    return kInvPar;
  const int rc = checkMRVctx(s->mrvCtx);
  if (rc != 0)
    return rc;
  mrvExpireUnlockedKeysInt(s->mrvCtx);
  if (s->mrvCtx->authDone == 0)
    return kNotInited;
  return runOnMsgCtx(msgCtx, [&] {
    return overMemory(inSgn, inSgnLen, outSgn, outSgnLen, [&](GenericFile* in, GenericFile* out) {
      return mrvAddArchiveFormMsgSignatureGF(msgCtx, MSG_ADD_ARCHIVE, in, out, mrvTstCtx, false);
    });
  });
}

int mrvAddMsgSignatureAPI(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen)
{
  if (inSgn == nullptr || outSgn == nullptr || outSgnLen == nullptr || inSgnLen <= 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    return overMemory(inSgn, inSgnLen, outSgn, outSgnLen,
                      [&](GenericFile* in, GenericFile* out) { return mrvAddMsgSignatureGF(msgCtx, in, out); });
  });
}

int mrvSetDigestAlgoFromMsgSignatureAPI(void* msgCtx, const void* sgn, long sgnLen)
{
  if (sgn == nullptr || sgnLen < 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    MemFile in(const_cast<void*>(sgn), sgnLen, 0, 0);
    return mrvSetDigestAlgoFromMsgSignatureGF(msgCtx, &in);
  });
}
