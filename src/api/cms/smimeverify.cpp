// Opening a signed message: the SignedData streams through the signed layer,
// which hands the content on and digests it; the signers are judged at the
// finish by the CAdES verifier. Bare CMS (attached, or detached with the
// content given apart) and S/MIME (application/pkcs7-mime with the
// SignedData inside, or multipart/signed with the content beside it).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "algmap.h"
#include "asnany.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/cms/mimemessagereader.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cms/smimectx.h"
#include "tsp.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimeverify").c_str());
}

// The bare CMS input is read in pieces of this size.
constexpr std::size_t kReadChunk = 65536;

// Whether encoded signer infos may need a SHA-1 digest of the content: the
// DER contents of an identifier that names SHA-1 or may leave the hash to a
// SHA-1 default occur in them (sha1, sha1WithRSAEncryption, RSASSA-PSS, the
// DSA family 1.2.840.10040.4, ecdsa-with-SHA1, id-ecPublicKey). A false
// match only costs a second pass.
bool mayNeedSha1(const unsigned char* der, std::size_t n)
{
  struct Pattern {
    unsigned char octets[9];
    std::size_t length;
  };
  static const Pattern kPatterns[] = {
      {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, 5},
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}, 9},
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A}, 9},
      {{0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04}, 6},
      {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x01}, 7},
      {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}, 7},
  };
  if (der == nullptr)
    return false;
  for (const Pattern& p : kPatterns)
    if (std::search(der, der + n, p.octets, p.octets + p.length) != der + n)
      return true;
  return false;
}

// The imprint algorithms of the signers' archive time-stamps (of every
// version) that `held` does not digest with.
std::vector<LvHashAlgo> archiveDigestsMissing(const SignedData& sd, const MessageDigestCtxList& held)
{
  std::vector<LvHashAlgo> missing;
  for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
    const SignerInfo* si = sd.signerInfos.GetNext(p);
    if (si == nullptr || !si->unsignedAttrsPresent)
      continue;
    for (__ListPosition* q = si->unsignedAttrs.GetHeadPosition(); q != nullptr;) {
      const Attribute* a = si->unsignedAttrs.GetNext(q);
      const LvHashAlgo algo =
          a != nullptr ? SignatureVerifier::archiveStampImprintAlgo(*a) : static_cast<LvHashAlgo>(0);
      if (algo == 0 || held.getHashCtx(algo) != nullptr ||
          std::find(missing.begin(), missing.end(), algo) != missing.end())
        continue;
      missing.push_back(algo);
    }
  }
  return missing;
}

int readFailure(short r)
{
  if (r == -1)
    return 59;
  if (r == -2)
    return 100;
  internalError("read result");
}

// The MIME framing of a signed S/MIME message. A single-part
// application/pkcs7-mime body is the SignedData (decoded here) and goes to
// the signed layer, which writes the content it carries; a multipart/signed
// message has its first part, header included, hashed by the base reader and
// written as the content, and its second part read as a detached SignedData.
class SignedBodyReader : public MimeMessageReader {
public:
  SignedBodyReader(SMIMEctx& ctx, ProtectMessagePipe& pipe) : ctx_(ctx), pipe_(pipe) { owner = &ctx; }

protected:
  int OnHeaderReaded(mime::MIMEHeader& h) override
  {
    if (h.mediaType == mime::MIMEHeader::MEDIA_MULTIPART)
      return 0;  // multipart/signed comes to OnStartReadingSignedMultipart
    // x-pkcs7-mime reads as pkcs7-mime.
    if (h.mediaType != mime::MIMEHeader::MEDIA_APPLICATION || h.subtype != mime::MIMEHeader::SUB_PKCS7_MIME)
      return 89;
    return start(false);
  }
  int OnStartReadingSignedMultipart() override
  {
    keepEncoded = true;
    return start(true);
  }
  int OnStartReadingNote() override { return 0; }
  int OnStepReadingNote(GenericFile& d) override { return body(d, false); }
  int OnFinishReadingNote(GenericFile& d) override { return body(d, true); }
  int OnStartReadingAttachment(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingAttachment(GenericFile& d) override { return body(d, false); }
  int OnFinishReadingAttachment(GenericFile& d) override { return body(d, true); }
  // Only multipart/signed is taken apart; other multipart bodies are not
  // signed messages.
  int OnStartReadingMultipart(mime::MIMEHeader&) override { return 89; }
  int OnStepReadingMultipart(GenericFile&) override { return 89; }
  int OnFinishReadingMultipart(GenericFile&) override { return 89; }
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader& h) override
  {
    return h.mediaType == mime::MIMEHeader::MEDIA_APPLICATION &&
                   (h.subtype == mime::MIMEHeader::SUB_PKCS7_SIGNATURE || h.subtype == mime::MIMEHeader::SUB_PKCS7_MIME)
               ? 0
               : 89;
  }
  int OnAnalyzeMultipartSignature(GenericFile& data, bool last, bool& analysed) override
  {
    // The signature part carries no content: nothing is written.
    const int rc = pipe_.stepUnprotectMsg(&data, nullptr, last);
    if (rc > 10)
      return rc;
    analysed = last || pipe_.structureComplete;
    return 0;
  }

private:
  int start(bool multipart)
  {
    multipart_ = multipart;
    started_ = true;
    ctx_.signedContentInfo.clean();
    const int rc = pipe_.startUnprotectMsg(&ctx_, MSG_VER_SIGN, &ctx_.signedContentInfo);
    return rc > 10 ? rc : 0;
  }
  int body(GenericFile& d, bool last)
  {
    if (!started_)
      return 89;
    GenericFile* out = ctx_.reprocessOutput;
    if (!multipart_)
      return pipe_.stepUnprotectMsg(&d, out, last);
    // The signed content of a multipart/signed message.
    unsigned char b[4096];
    for (;;) {
      std::uint64_t got = 0;
      if (d.read(sizeof b, b, &got) != 0)
        return 59;
      if (got == 0)
        return 0;
      if (out != nullptr && out->write(got, b) != 0)
        return 62;
    }
  }
  SMIMEctx& ctx_;
  ProtectMessagePipe& pipe_;
  bool multipart_ = false;
  bool started_ = false;
};

}  // namespace

ProtectMessagePipe& SMIMEctx::verifyingPipe()
{
  return getSignEnvMsgCtx() == &innerPipe.msgCtx ? innerPipe : outerPipe;
}

int SMIMEctx::verifyMsgInit(std::uint32_t flags)
{
  if (mrvCtx == nullptr)
    return 20;
  decideTimemark();
  msgFlags = flags;
  // The signed layer is read structure by structure.
  streamMode = true;
  innerPipe.streamMode = true;
  outerPipe.streamMode = true;
  signatureResults.clear();
  signedReader.reset();
  signedContentInfo.clean();
  armourIn_.reset();
  verifying_ = true;
  verifyStepTaken_ = false;
  ProtectMessagePipe& pipe = verifyingPipe();
  if (!pkcs7Only) {
    signedReader.reset(new SignedBodyReader(*this, pipe));
    return signedReader->startAnalyzeMsg();
  }
  const int rc = pipe.startUnprotectMsg(this, static_cast<int>(flags & ~static_cast<std::uint32_t>(MSG_DECRYPT)),
                                        &signedContentInfo);
  return rc > 10 ? rc : 0;
}

int SMIMEctx::verifyMsgStep(GenericFile* in, GenericFile* out)
{
  if (in == nullptr || mrvCtx == nullptr)
    return 20;
  if (signedReader) {
    reprocessOutput = out;
    return signedReader->stepAnalyzeMsg(*in);
  }
  ProtectMessagePipe& pipe = verifyingPipe();
  // The archive digests of the content info cover the content a second
  // time, and only an archive time-stamp asks for them; its signer infos
  // come after the content. A first step over input that can be read again
  // leaves them until the signer infos are known.
  const std::int64_t from = in->get_pos();
  const bool later = wholeInputInOneStep && !verifyStepTaken_ && from >= 0 && in->set_pos(from) == 0;
  verifyStepTaken_ = true;
  if (later)
    pipe.contentInfoDigestWanted = pipe.sha1DigestWanted = false;
  // The 64 KiB piece lives on the heap, not on the stack.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kReadChunk]);
  std::vector<unsigned char> der;
  for (;;) {
    std::uint64_t got = 0;
    const short r = in->read(kReadChunk, chunk.get(), &got);
    if (r != 0)
      return readFailure(r);
    if (got == 0)
      return later ? digestContentInfoAfter(*in, from, pipe) : 0;
    int rc = 0;
    const bool direct = armourIn_.passingThrough();
    if (!direct && (rc = armourIn_.feed(chunk.get(), static_cast<std::size_t>(got), der)) != 0)
      return rc;
    if (!direct && der.empty())
      continue;
    // The message must fill the input: no octets may trail it.
    if (pipe.structureComplete)
      return 89;
    MemFile piece(direct ? chunk.get() : der.data(), static_cast<long>(direct ? got : der.size()), 0, 0);
    rc = pipe.stepUnprotectMsg(&piece, out, false);
    if (rc > 10)
      return rc;
    if (pipe.structureComplete && piece.get_pos() < piece.length())
      return 89;
  }
}

int SMIMEctx::digestContentInfoAfter(GenericFile& in, std::int64_t from, ProtectMessagePipe& pipe)
{
  // A message that stops short is refused by the finish: nothing to add.
  if (!pipe.structureComplete)
    return 0;
  MemFile signers;
  if (signedData().signerInfos.write(&signers) <= 0)
    return 100;
  const std::size_t n = static_cast<std::size_t>(signers.len);
  // An archive time-stamp in an algorithm the SignedData does not name needs
  // the content digested with it too.
  const std::vector<LvHashAlgo> missing =
      pipe.digestsReady ? archiveDigestsMissing(signedData(), pipe.msgCtx.digests) : std::vector<LvHashAlgo>();
  if (pipe.digestsReady &&
      ((pipe.msgCtx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA1) == nullptr && mayNeedSha1(signers.pBuf, n)) ||
       !missing.empty()))
    return digestFirstStepAgain(in, from, pipe, missing);
  pipe.contentInfoDigestWanted = true;
  if (!SmimeArchiveHash::mayHoldArchiveTimeStamp(signers.pBuf, n)) {
    pipe.dropContentInfoDigests();
    return 0;
  }
  // The step's input again, decoded as the step decoded it, digested up to
  // the end of the content info and read on to its end, where the step
  // left it.
  if (in.set_pos(from) != 0)
    return 59;
  CmsArmourDecoder armour;
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kReadChunk]);
  std::vector<unsigned char> der;
  for (bool more = true;;) {
    std::uint64_t got = 0;
    const short r = in.read(kReadChunk, chunk.get(), &got);
    if (r != 0)
      return readFailure(r);
    if (got == 0)
      return 0;
    if (!more)
      continue;
    if (armour.feed(chunk.get(), static_cast<std::size_t>(got), der) != 0)
      return 89;
    more = pipe.digestContentInfoOctets(der.data(), der.size());
  }
}

int SMIMEctx::digestFirstStepAgain(GenericFile& in, std::int64_t from, ProtectMessagePipe& pipe,
                                   const std::vector<LvHashAlgo>& extra)
{
  if (in.set_pos(from) != 0)
    return 59;
  // A second layer of its own reads the input as an opening that digests
  // everything from the start does; its digests replace the layer's.
  ProtectMessagePipe again;
  again.streamMode = true;
  int rc = again.startUnprotectMsg(this, static_cast<int>(msgFlags & ~static_cast<std::uint32_t>(MSG_DECRYPT)),
                                   nullptr);
  if (rc > 10)
    return rc;
  again.extraDigests = extra;
  CmsArmourDecoder armour;
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kReadChunk]);
  std::vector<unsigned char> der;
  for (;;) {
    std::uint64_t got = 0;
    const short r = in.read(kReadChunk, chunk.get(), &got);
    if (r != 0)
      return readFailure(r);
    if (got == 0)
      break;
    if (again.structureComplete)
      continue;
    if ((rc = armour.feed(chunk.get(), static_cast<std::size_t>(got), der)) != 0)
      return rc;
    MemFile piece(der.data(), static_cast<long>(der.size()), 0, 0);
    if ((rc = again.stepUnprotectMsg(&piece, nullptr, false)) > 10)
      return rc;
  }
  if (!again.structureComplete)
    return 89;
  pipe.msgCtx.digests.clear();
  pipe.msgCtx.digests.appendCopies(again.msgCtx.digests);
  pipe.msgCtx.detachedDigests.clear();
  pipe.msgCtx.detachedDigests.appendCopies(again.msgCtx.detachedDigests);
  return 0;
}

int SMIMEctx::digestDetachedContent(ProtectMessagePipe& pipe)
{
  KeyManager& km = mrvCtx->keyManager;
  // The content is digested once per hash its signers name, nothing more:
  // it may be large.
  std::vector<LvHashAlgo> list;
  for (__ListPosition* p = signedData().signerInfos.GetHeadPosition(); p != nullptr;) {
    const SignerInfo* si = signedData().signerInfos.GetNext(p);
    LvHashAlgo h{};
    if (si != nullptr && digestOidToParameters(si->digestAlgorithm.algorithm, nullptr, &h) != nullptr &&
        std::find(list.begin(), list.end(), h) == list.end())
      list.push_back(h);
  }
  if (list.empty())
    list = ProtectMessagePipe::verificationDigests(signedData());
  auto mapped = [](int k) {
    switch (k) {
    case 0: return 0;
    case 1: return 20;
    case 2: return 113;
    case 9: return 59;
    case 11: return 62;
    case 18: return 77;
    case 20: return 39;
    default: internalError("processMsg result");
    }
  };
  int rc = mapped(km.processMsgInit(&pipe.msgCtx, MSG_VER_SIGN, &list));
  if (rc != 0)
    return rc;
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kReadChunk]);
  for (;;) {
    std::uint64_t got = 0;
    const short r = detachedContent->read(kReadChunk, chunk.get(), &got);
    if (r != 0)
      return readFailure(r);
    if (got == 0)
      break;
    MemFile piece(chunk.get(), static_cast<long>(got), 0, 0);
    if ((rc = mapped(km.processMsgStep(&pipe.msgCtx, &piece, nullptr))) != 0)
      return rc;
  }
  return mapped(km.processMsgFinish(&pipe.msgCtx, nullptr));
}

int SMIMEctx::verifyMsgFinish(GenericFile* out)
{
  if (mrvCtx == nullptr)
    return 20;
  if (armourIn_.finish() != 0)
    return 89;
  ProtectMessagePipe& pipe = verifyingPipe();
  int rc = 0;
  if (signedReader) {
    reprocessOutput = out;
    rc = signedReader->finishAnalyzeMsg();
    signedReader.reset();
    if (rc > 10)
      return rc;
  }
  if (pipe.structure == nullptr)
    return 89;
  if ((rc = pipe.finishUnprotectMsg(out)) > 10)
    return rc;
  SignedData& sd = signedData();
  // A bare detached signature: its content comes apart. A multipart/signed
  // message had its content digested by the MIME reader.
  if (pkcs7Only && !pipe.digestsReady && !sd.encapContentInfo.contentPresent && detachedContent != nullptr &&
      (rc = digestDetachedContent(pipe)) != 0)
    return rc;
  return judgeSigners(sd, pipe.msgCtx);
}

int SMIMEctx::judgeSigners(SignedData& sd, MsgCtx& layer)
{
  signatureResults.clear();
  noSignerFound = false;
  long number = 0;
  for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
    SignerInfo* si = sd.signerInfos.GetNext(p);
    if (si == nullptr)
      continue;
    ++number;
    InfoFile::Tag t("I");
    t.msgClass = 1;
    mrvCtx->report << t << ("Weryfikacja podpisu nr " + std::to_string(number));
    std::unique_ptr<SigInfo> result(new SigInfo());
    auto* props = new SignaturePropertiesPkcs7(mrvCtx, &layer, &sd, si, false, ignoreDigestMismatch);
    result->properties = props;
    // The document time-stamps that follow a PDF signature whose CMS
    // encapsulates its digest stand as its archive time-stamps while that
    // PDF verification runs (its validation data are set then), as for a
    // detached one; tokens left from an earlier document never reach it.
    if (mrvCtx->pdfLtvValues.certificates != nullptr)
      for (const auto& token : mrvCtx->docTimeStamps)
        props->addArchiveTimeStampToken(token);
    SignatureVerifier verifier(mrvCtx);
    verifier.localPathOnly = localPathOnly;
    // A PDF signature's verifier reports the first signer's final result.
    verifier.verdictByCaller = number == 1 && mrvCtx->pdfLtvValues.verdictByCaller;
    try {
      verifier.verifySignatureETSI(result.get(), props, timemark, mrvCtx->currentTime);
    } catch (const MrvApiException& e) {
      return e.getCode() > 10 ? e.getCode() : 141;
    }
    signatureResults.push_back(std::move(result));
  }
  if (signatureResults.empty()) {
    InfoFile::Tag t("E");
    t.msgClass = 2;
    mrvCtx->report << t << "Wiadomość nie zawiera podpisu";
    noSignerFound = true;
    return 89;
  }
  warnOfUnlistedDigests(mrvCtx, sd);
  return 0;
}

void SMIMEctx::warnOfUnlistedDigests(MRVctx* ctx, const SignedData& sd)
{
  // The set lists the signers' algorithms (RFC 5652 5.1); one it lists that
  // no signer uses does no harm.
  for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
    const SignerInfo* si = sd.signerInfos.GetNext(p);
    if (si == nullptr)
      continue;
    bool listed = false;
    for (__ListPosition* q = sd.digestAlgorithms.GetHeadPosition(); q != nullptr && !listed;) {
      const AlgorithmIdentifier* a = sd.digestAlgorithms.GetNext(q);
      listed = a != nullptr && a->algorithm == si->digestAlgorithm.algorithm;
    }
    if (!listed) {
      InfoFile::Tag t("W");
      t.msgClass = 3;
      ctx->report << t << "Lista algorytmów skrótu wiadomości nie zawiera algorytmu skrótu podpisu";
      ctx->warnings |= WARN_DIGEST_ALGO_NOT_LISTED;
      return;
    }
  }
}
