// The message context: construction, the init, step and finish calls that
// turn an input stream into a signed message, and the output folder.
#include "src/api/cms/smimectx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/cms/mimemessagereader.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimeguards.h"

namespace {

// The most of a memory input handed to the layers in one step (a multiple
// of MSG_CHUNK).
constexpr std::int64_t kMemoryPiece = std::int64_t(256) * MSG_CHUNK;

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimectx").c_str());
}

}  // namespace

SMIMEctx::SMIMEctx(bool decryptOnlySwitch, InfoFile* report)
    : decryptOnly(decryptOnlySwitch), readerReport(report), deviceEncryptedKeys()
{
  std::memcpy(ctxTag, SMIME_MSG_CTX_MAGIC, sizeof ctxTag);
  std::snprintf(defaultAttachName, sizeof defaultAttachName, "%.254s", "MORVELAN message");
}

void SMIMEctx::decideTimemark()
{
  if (timemark != nullptr && timemark != ownTimemark_.get())
    return;
  ownTimemark_.reset(mrvCtx != nullptr && mrvCtx->verifyTime != nullptr ? new ASNgenTime(*mrvCtx->verifyTime)
                                                                          : nullptr);
  timemark = ownTimemark_.get();
}

SMIMEctx::~SMIMEctx()
{
  delete[] outputDir;
  outputDir = nullptr;
  texts.clear();
  if (!storedDigest.empty())
    smimeWipe(storedDigest.data(), storedDigest.size());
  if (!rawSignature.empty())
    smimeWipe(rawSignature.data(), rawSignature.size());
  std::memset(ctxTag, 0, sizeof ctxTag);
}

int SMIMEctx::checkHandle(const void* handle)
{
  if (handle == nullptr || !MRVObject::isLiveHandle(handle))
    return 20;
  const SMIMEctx* c = dynamic_cast<const SMIMEctx*>(static_cast<const MRVObject*>(handle));
  if (c == nullptr || std::memcmp(c->ctxTag, SMIME_MSG_CTX_MAGIC, sizeof c->ctxTag) != 0)
    return 20;
  return 0;
}

MsgCtx* SMIMEctx::getSignEnvMsgCtx()
{
  if (msgFlags & (MSG_SIGN | MSG_SIGN_SIG_ONLY | MSG_ADD_LONG | MSG_ADD_ARCHIVE))
    return &innerPipe.msgCtx;
  const bool both = (msgFlags & MSG_VER_SIGN) && (msgFlags & MSG_DECRYPT);
  if (pkcs7Only && (!both || !streamMode))
    return &innerPipe.msgCtx;
  return &outerPipe.msgCtx;
}

MsgCtx* SMIMEctx::getEncEnvMsgCtx() { return &innerPipe.msgCtx; }

void SMIMEctx::reportError(const std::string& text)
{
  if (mrvCtx == nullptr)
    return;
  InfoFile::Tag t("E");
  t.msgClass = 2;
  mrvCtx->report << t << text;
}

std::vector<LvHashAlgo> SMIMEctx::messageHashes() const
{
  LvHashAlgo h = LV_HASH_DHF_ALGO_SHA256;
  if (mrvCtx != nullptr) {
    h = mrvCtx->cfgManager.getHashAlgo(false, true, false);
    const SignedCertificate* cert = mrvCtx->userCert;
    if (cert == nullptr)
      cert = mrvCtx->keyManager.signCert.get();
    if (cert != nullptr) {
      const AlgorithmIdentifier& key = cert->tbsCertificate.subjectPublicKeyInfo.algorithm;
      if (key.algorithm == OID_RSASSA_PSS && key.parametersPresent) {
        LvHashAlgo ph = h, mh = h;
        LvMgfAlgo mgf{};
        unsigned long salt = 0, trailer = 0;
        bool present = false;
        if (rsaPssAlgoIdToSignatureParams(key, &ph, &salt, &mgf, &mh, &trailer, &present))
          h = ph;
      }
    }
  }
  return {h};
}

bool SMIMEctx::clearSigned() const
{
  return streamMode && mimeMultipart && !pkcs7Only && (msgFlags & MSG_SIGN) && !(msgFlags & MSG_TIME_STAMP_REQ);
}

bool SMIMEctx::base64AttachMode() const
{
  const bool finished = mrvCtx != nullptr && mrvCtx->secondPass;
  return (base64Body || clearSigned()) && mimeAttach && !pkcs7Only && !finished;
}

bool SMIMEctx::canonicalTextMode() const
{
  const bool finished = mrvCtx != nullptr && mrvCtx->secondPass;
  return clearSigned() && !mimeAttach && !finished;
}

int SMIMEctx::processMsgInit(std::uint32_t flags, GenericFile* out)
{
  if (mrvCtx == nullptr)
    return 20;
  decideTimemark();
  detachedMirrorsDigests = false;
  if (flags & MSG_TIME_STAMP_REQ) {
    base64Body = false;
    mimeMultipart = false;
    pkcs7Only = true;
  }
  base64Encoder.reset();
  textCanon_.reset();
  msgFlags = flags;
  innerPipe.streamMode = streamMode;
  outerPipe.streamMode = streamMode;
  headerWriter.clean();
  layerBuffer.free_mem();
  newSignerForms_ = (flags & MSG_SIGN) && (flags & (MSG_ADD_LONG | MSG_ADD_ARCHIVE)) && !(flags & MSG_TIME_STAMP_REQ);
  // The archive time-stamp of a new signer covers the content info with the
  // content in it: a detached signature, or one whose structure the caller
  // writes, has no written content info to cover.
  if (newSignerForms_ && (flags & MSG_ADD_ARCHIVE) &&
      (!streamMode || detachedContentInfo || (mimeMultipart && !pkcs7Only))) {
    reportError("Postać archiwalna nowego podpisu wymaga treści zawartej w wiadomości");
    return 113;
  }
  if ((flags & MSG_ENCRYPT) && !streamMode)
    return startEnvelopedInMemory();

  if ((streamMode || detachedContentInfo) && (flags & MSG_SIGN)) {
    signedContentInfo.contentType = OID_PKCS7_SIGNED_DATA;
    signedContentInfo.contentPresent = 1;
  }
  const std::vector<LvHashAlgo> hashes = messageHashes();
  if (flags & MSG_SIGN) {
    initSignedData(signedData());
    addDigestAlgorithmToSignedData(signedData(), hashes.front());
  }
  int rc = 0;
  if (streamMode) {
    if (out == nullptr)
      return 20;
    if (!pkcs7Only) {
      if (flags & MSG_ENCRYPT)
        rc = headerWriter.writeEncMIMEHeader(out, base64Body);
      else
        rc = mimeMultipart ? headerWriter.writeSignMultiPartMIMEHeader(out, {hashes.begin(), hashes.end()})
                           : headerWriter.writeSignSinglePartMIMEHeader(out, base64Body);
      if (rc > 10)
        return rc;
    }
    if (signedAndEnveloped()) {
      if (!pkcs7Only) {
        rc = mimeMultipart ? headerWriter.writeSignMultiPartMIMEHeader(&layerBuffer, {hashes.begin(), hashes.end()})
                           : headerWriter.writeSignSinglePartMIMEHeader(&layerBuffer, base64Body);
        if (rc > 10)
          return rc;
      }
      if ((rc = innerPipe.startGenerateMsg(this, flags & ~static_cast<std::uint32_t>(MSG_ENCRYPT),
                                           &signedContentInfo, &layerBuffer)) > 10)
        return rc;
      if ((rc = outerPipe.startGenerateEnveloped(this, &envelopedContentInfo, out)) > 10)
        return rc;
      rc = passThroughOuter(out);
    } else if (flags & MSG_ENCRYPT) {
      rc = innerPipe.startGenerateEnveloped(this, &envelopedContentInfo, out);
    } else {
      rc = innerPipe.startGenerateMsg(this, flags, (flags & MSG_SIGN) ? &signedContentInfo : nullptr, out);
    }
  } else {
    rc = innerPipe.startGenerateMsg(this, flags, nullptr, nullptr);
  }
  return rc > 10 ? rc : 0;
}

int SMIMEctx::processMsgStep(GenericFile* in, GenericFile* out)
{
  if (in == nullptr || mrvCtx == nullptr)
    return 20;
  unsigned char chunk[MSG_CHUNK];
  unsigned char raw[MSG_CHUNK];
  for (;;) {
    std::uint32_t header = 0;
    const bool finished = mrvCtx->secondPass;
    const bool skipInner = headerWriter.innerHeaderWritten || pkcs7Only || finished ||
                           (mrvCtx->cfgManager.getIntOpt(20) != 0 && (msgFlags & 3) == MSG_ENCRYPT) ||
                           (mrvCtx->cfgManager.getIntOpt(24) != 0 && (msgFlags & MSG_SIGN));
    if (!skipInner) {
      int size = static_cast<int>(sizeof chunk);
      char* text = reinterpret_cast<char*>(chunk);
      const int rc = mimeAttach
                         ? headerWriter.writeMIMEAttachHeader(
                               text, size, base64AttachMode(),
                               mrvCtx->attachName != nullptr ? mrvCtx->attachName : defaultAttachName)
                         : headerWriter.writeMIMENoteHeader(text, size);
      if (rc > 10)
        return rc;
      header = static_cast<std::uint32_t>(size);
    }
    if (header == 0 && !base64AttachMode() && !canonicalTextMode()) {
      // Input already in memory passes where it lies, in large pieces: the
      // layers below cut it into the same chunks as a read would.
      MemFile* mem = dynamic_cast<MemFile*>(in);
      if (mem != nullptr && !mem->bUnknLen && mem->pBuf != nullptr && mem->pos >= 0 && mem->pos <= mem->len) {
        const std::int64_t left = mem->len - mem->pos;
        if (left == 0)
          return 0;
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(left, kMemoryPiece));
        const unsigned char* at = mem->pBuf + mem->pos;
        if (mem->set_pos(mem->pos + n) != 0)
          return 59;
        const int rc = processMsgStepExecutivePart(at, n, out);
        if (rc > 10)
          return rc;
        continue;
      }
    }
    const std::uint32_t room = sizeof chunk - header;
    const unsigned char* data = chunk;
    std::uint64_t got = 0;
    std::uint64_t inputGot = 0;
    short r = 0;
    if (base64AttachMode()) {
      r = in->read(room / 2, raw, &got);
      if (r == 0 && got > 0) {
        MemFile enc;
        if (base64Encoder.encode(raw, got, enc, false) != 0)
          return 62;
        if (header + enc.len > static_cast<std::int64_t>(sizeof chunk))
          internalError("chunkLen <= MSG_CHUNK");
        if (enc.len > 0)
          std::memcpy(chunk + header, enc.pBuf, static_cast<std::size_t>(enc.len));
        // The encoder may hold the bytes back: the input has not ended.
        inputGot = got;
        got = static_cast<std::uint64_t>(enc.len);
      }
    } else if (canonicalTextMode()) {
      // Behind the header in a buffer of its own: CRs held back from the
      // piece before may come out with this one.
      r = in->read(room, raw, &got);
      inputGot = got;
      if (r == 0 && got > 0 && header == 0 && textCanon_.passesUnchanged(reinterpret_cast<const char*>(raw), got)) {
        // Canonical already: digested and written where it was read.
        data = raw;
      } else if (r == 0 && got > 0) {
        canonicalChunk_.assign(reinterpret_cast<const char*>(chunk), header);
        textCanon_.feed(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(got), canonicalChunk_);
        data = reinterpret_cast<const unsigned char*>(canonicalChunk_.data());
        got = canonicalChunk_.size() - header;
      }
    } else {
      r = in->read(room, chunk + header, &got);
      inputGot = got;
    }
    if (r == -1)
      return 59;
    if (r == -2)
      return 100;
    if (r != 0)
      internalError("read result");
    // Held-back CRs can make canonical text longer than one piece.
    for (std::uint64_t left = header + got; left > 0;) {
      const std::uint32_t len = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kMemoryPiece));
      const int rc = processMsgStepExecutivePart(data, len, out);
      if (rc > 10)
        return rc;
      data += len;
      left -= len;
    }
    if (inputGot == 0)
      return 0;
  }
}

int SMIMEctx::processMsgStepExecutivePart(const unsigned char* chunk, std::uint32_t length, GenericFile* out)
{
  MemFile in(const_cast<unsigned char*>(chunk), static_cast<long>(length), 0, 0);
  int rc = 0;
  if (streamMode && signedAndEnveloped()) {
    if ((rc = innerPipe.stepGenerateMsg(in, &layerBuffer)) > 10)
      return rc;
    return passThroughOuter(out);
  }
  if (streamMode) {
    rc = innerPipe.stepGenerateMsg(in, out);
    return rc > 10 ? rc : 0;
  }
  if (msgFlags & MSG_ENCRYPT)
    return stepEnvelopedInMemory(in, out);
  rc = innerPipe.stepGenerateMsg(in, out);
  if (rc > 10)
    return rc;
  if (msgFlags & MSG_ADD_ARCHIVE)
    innerPipe.msgCtx.detachedDigests.step(chunk, length, "detachedData");
  else if (msgFlags & MSG_VER_SIGN)
    detachedMirrorsDigests = true;  // same octets as the content digests: copied at the finish
  if ((msgFlags & MSG_ENCAPS) && encapContent.write(length, chunk) != 0)
    return 100;
  return 0;
}

int SMIMEctx::processMsgFinish(GenericFile* out)
{
  if (mrvCtx == nullptr)
    return 20;
  if (base64AttachMode()) {
    MemFile tail;
    if (base64Encoder.encode(nullptr, 0, tail, true) != 0)
      return 62;
    if (tail.len > MSG_CHUNK)
      internalError("tailLen <= MSG_CHUNK");
    if (tail.len > 0) {
      const int rc = processMsgStepExecutivePart(tail.pBuf, static_cast<std::uint32_t>(tail.len), out);
      if (rc > 10)
        return rc;
    }
  }
  int rc = 0;
  if (streamMode) {
    if (out == nullptr)
      return 20;
    const bool parts = (msgFlags & MSG_SIGN) && mimeMultipart && !pkcs7Only;
    GenericFile* signedOut = signedAndEnveloped() ? static_cast<GenericFile*>(&layerBuffer) : out;
    if (parts && (rc = headerWriter.writeSignMIMESignature(signedOut, true)) > 10)
      return rc;
    if ((rc = innerPipe.finishGenerateMsg(signedOut)) > 10)
      return rc;
    if (parts && (rc = headerWriter.writeSignMIMEendboundary(signedOut)) > 10)
      return rc;
    if (signedAndEnveloped()) {
      if ((rc = passThroughOuter(out)) > 10)
        return rc;
      if ((rc = outerPipe.finishGenerateMsg(out)) > 10)
        return rc;
    }
    return 0;
  }
  if (msgFlags & MSG_ENCRYPT)
    return finishEnvelopedInMemory(out);
  if ((rc = innerPipe.finishGenerateMsg(out)) > 10)
    return rc;
  if (detachedMirrorsDigests) {
    // Verification digests the detached content once; the digests of the
    // external data are the same values.
    MsgCtx& layer = innerPipe.msgCtx;
    layer.detachedDigests.clear();
    layer.detachedDigests.appendCopies(layer.digests);
    detachedMirrorsDigests = false;
  }
  if (!(msgFlags & MSG_ENCAPS))
    return 0;
  ASNoctstr& content = signedData().encapContentInfo.content.inner;
  if (content.build(reinterpret_cast<const char*>(encapContent.pBuf), static_cast<std::size_t>(encapContent.len)) <= 0 &&
      encapContent.len > 0)
    return 100;
  signedData().encapContentInfo.contentPresent = 1;
  return 0;
}

int SMIMEctx::passThroughOuter(GenericFile* out)
{
  if (layerBuffer.len <= 0)
    return 0;
  (void)layerBuffer.set_pos(0);
  const int rc = outerPipe.stepGenerateMsg(layerBuffer, out);
  layerBuffer.free_mem();
  return rc > 10 ? rc : 0;
}

int SMIMEctx::Setoutdir(const char* path)
{
  delete[] outputDir;
  outputDir = nullptr;
  if (path == nullptr)
    return 0;
  if (::mkdir(path, S_IRWXU) != 0 && errno != EEXIST)
    return 57;
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
    return 57;
  const std::size_t n = std::strlen(path);
  outputDir = new char[n + 1];
  std::memcpy(outputDir, path, n + 1);
  std::string file(path);
  if (n == 0 || (path[n - 1] != '/' && path[n - 1] != '\\'))
    file += "/";
  file += "wiadomosc.txt";
  // The note file exists from here on; one that exists keeps its content
  // until a new note replaces it, and a link in its place is not followed.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0)
    return 58;
  (void)::close(fd);
  return 0;
}

void SMIMEctx::writeInGF(GenericFile* stream, std::int64_t position, const unsigned char* bytes, std::uint32_t n)
{
  if (stream == nullptr)
    return;
  (void)stream->set_pos(position);
  (void)stream->write(n, bytes);
}
