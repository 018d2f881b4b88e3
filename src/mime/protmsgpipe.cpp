// The CMS message pipe: generate, unprotect and reprocess jobs of one layer.
#include "src/mime/protmsgpipe.h"

#include "MemFile.h"
#include "StrUtils.h"
#include "src/misc/messagedigests.h"
#include "algmap.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"

namespace {

// The identifier octets of id-signedData and id-envelopedData with their
// tag and length, and of id-data.
const unsigned char kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const unsigned char kEnvelopedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
const unsigned char kDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const unsigned char kOpen[] = {0x30, 0x80};
const unsigned char kExplicit0[] = {0xA0, 0x80};

// The key-manager calls whose results are mapped, one row each.
enum Row { INIT_START, INIT_STEP, STEP, FINISH };

// A key-manager result as an API result. Results the call cannot give are
// an internal error.
int kmResult(int rc, Row row)
{
  switch (rc) {
  case 0: return 0;
  case 20: return 39;
  // No usable key for the mode: the profile lacks it, nothing internal.
  case 2: return 113;
  case 9:
    if (row == STEP)
      return 59;
    break;
  case 10:
    if (row == FINISH)
      return 78;
    break;
  case 11:
    if (row == STEP || row == FINISH)
      return 62;
    break;
  // Content the message's signature cannot cover.
  case 12:
    if (row == STEP)
      return 89;
    break;
  case 18:
    if (row != INIT_START)
      return 77;
    break;
  default: break;
  }
  ZIRIZ_ASSERT(0);
  return 141;
}

int putBytes(GenericFile* out, const void* p, std::size_t n)
{
  if (n == 0)
    return 0;
  return out != nullptr && out->write(n, p) == 0 ? 0 : 62;
}

int writeDer(const ASNobject& o, GenericFile* out) { return o.write(out) > 0 ? 0 : 100; }

std::size_t octetHeader(std::size_t n, unsigned char out[10]) { return smimeOctetHeader(n, out); }

}  // namespace

std::size_t smimeOctetHeader(std::size_t n, unsigned char out[10])
{
  out[0] = 0x04;
  if (n < 0x80) {
    out[1] = static_cast<unsigned char>(n);
    return 2;
  }
  std::size_t k = 0;
  for (std::size_t v = n; v != 0; v >>= 8)
    ++k;
  out[1] = static_cast<unsigned char>(0x80 | k);
  for (std::size_t i = 0; i < k; ++i)
    out[2 + i] = static_cast<unsigned char>(n >> (8 * (k - 1 - i)));
  return 2 + k;
}

namespace {

std::int64_t positionOf(GenericFile* out) { return out != nullptr ? out->get_pos() : 0; }

bool holds(int flags, int mask) { return (flags & mask) != 0; }

// The digest a digest-algorithm identifier names; sha1WithRSAEncryption,
// which old messages put there, stands for SHA-1.
bool digestOf(const ASNobjectId& oid, LvHashAlgo& hash)
{
  int length = 0;
  // Only digests the message digests can compute count: a message may name
  // any identifier and is not to stop the verification.
  if (digestOidToParameters(oid, &length, &hash) != nullptr)
    return MessageDigestCtx::canDigest(hash);
  if (oid == OID_SHA1_WITH_RSA_ENC1) {
    hash = LV_HASH_DHF_ALGO_SHA1;
    return true;
  }
  return false;
}

void addOnce(std::vector<LvHashAlgo>& list, LvHashAlgo h)
{
  for (LvHashAlgo a : list)
    if (a == h)
      return;
  list.push_back(h);
}

}  // namespace

ProtectMessagePipe::ProtectMessagePipe() {}

ProtectMessagePipe::~ProtectMessagePipe() {}

const std::vector<LvHashAlgo>& ProtectMessagePipe::defaultDigests()
{
  static const std::vector<LvHashAlgo> list = {LV_HASH_DHF_ALGO_MD5,    LV_HASH_DHF_ALGO_SHA1,
                                               LV_HASH_DHF_ALGO_SHA224, LV_HASH_DHF_ALGO_SHA256,
                                               LV_HASH_DHF_ALGO_SHA384, LV_HASH_DHF_ALGO_SHA512,
                                               LV_HASH_DHF_ALGO_RIPEMD160};
  return list;
}

std::vector<LvHashAlgo> ProtectMessagePipe::verificationDigests(const SignedData& sd, bool withSha1)
{
  std::vector<LvHashAlgo> list;
  for (__ListPosition* p = sd.digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = sd.digestAlgorithms.GetNext(p);
    LvHashAlgo h{};
    if (a != nullptr && digestOf(a->algorithm, h))
      addOnce(list, h);
  }
  if (list.empty())
    return defaultDigests();
  if (withSha1)
    addOnce(list, LV_HASH_DHF_ALGO_SHA1);
  return list;
}

int ProtectMessagePipe::initDigests(const std::vector<LvHashAlgo>& list, int row)
{
  return kmResult(ctx->mrvCtx->keyManager.processMsgInit(&msgCtx, flags & 0x79FF, &list), static_cast<Row>(row));
}

// ---------------------------------------------------------------------------
// Generate

int ProtectMessagePipe::writeCms(GenericFile* out, const void* data, std::size_t n)
{
  if (!cmsBase64_)
    return putBytes(out, data, n);
  if (n == 0)
    return 0;
  MemFile in(const_cast<void*>(data), static_cast<long>(n), 0, 0);
  const int rc = encoder.doData(in, false, *out);
  return rc == 0 || rc == 4 ? 0 : rc == 103 ? 62 : 100;
}

int ProtectMessagePipe::writeSignedPrefix(GenericFile* out)
{
  SignedData& sd = signedOut_->content.inner;
  MemFile m;
  if (m.write(2, kOpen) != 0 || m.write(sizeof kSignedDataOid, kSignedDataOid) != 0 || m.write(2, kExplicit0) != 0 ||
      m.write(2, kOpen) != 0 || writeDer(sd.version, &m) != 0 || writeDer(sd.digestAlgorithms, &m) != 0 ||
      m.write(2, kOpen) != 0 || writeDer(sd.encapContentInfo.contentType, &m) != 0)
    return 100;
  if (place_ == Place::Wrapped) {
    const unsigned char content[] = {0xA0, 0x80, 0x24, 0x80};
    if (m.write(sizeof content, content) != 0)
      return 100;
  }
  prefixWritten_ = true;
  return writeCms(out, m.pBuf, static_cast<std::size_t>(m.len));
}

int ProtectMessagePipe::writeEnvelopedPrefix(GenericFile* out)
{
  EnvelopedData& env = envOut_->content.inner;
  MemFile m;
  const unsigned char content[] = {0xA0, 0x80};
  if (m.write(2, kOpen) != 0 || m.write(sizeof kEnvelopedDataOid, kEnvelopedDataOid) != 0 ||
      m.write(2, kExplicit0) != 0 || m.write(2, kOpen) != 0 || writeDer(env.version, &m) != 0 ||
      writeDer(env.recipientInfos, &m) != 0 || m.write(2, kOpen) != 0 || m.write(sizeof kDataOid, kDataOid) != 0 ||
      writeDer(env.encryptedContentInfo.contentEncryptionAlgorithm, &m) != 0 || m.write(2, content) != 0)
    return 100;
  prefixWritten_ = true;
  return writeCms(out, m.pBuf, static_cast<std::size_t>(m.len));
}

int ProtectMessagePipe::startGenerateMsg(SMIMEctx* context, int jobFlags, ASNobject* target, GenericFile* out)
{
  if (context == nullptr || context->mrvCtx == nullptr)
    return 20;
  ctx = context;
  flags = jobFlags;
  structure = target;
  rewritten = nullptr;
  signedOut_ = nullptr;
  envOut_ = nullptr;
  prefixWritten_ = false;
  writing_ = false;
  place_ = Place::None;
  encoder.clean();
  startPosition = positionOf(out);
  endPosition = 0;

  // The digests: the configured hash (or that of the user's RSASSA-PSS key)
  // for a signature, the ones already listed for a verification.
  std::vector<LvHashAlgo> list;
  if (streamMode || holds(flags, MSG_SIGN | MSG_SIGN_SIG_ONLY | MSG_SIGN_RAW)) {
    list = ctx->messageHashes();
  } else if (holds(flags, MSG_VER_SIGN | MSG_VER_SIG_ONLY | MSG_ADD_LONG | MSG_ADD_ARCHIVE)) {
    for (int h = LV_HASH_DHF_ALGO_SHA1; h <= LV_HASH_DHF_ALGO_SHA3_512; ++h)
      if (msgCtx.digests.getHashCtx(static_cast<LvHashAlgo>(h)) != nullptr)
        list.push_back(static_cast<LvHashAlgo>(h));
  }
  if (flags & MSG_EXTERNAL_SIGNATURE)
    return 0;
  const int mode = (flags & MSG_ENCRYPT) ? static_cast<int>(MSG_ENCRYPT)
                                         : flags & (MSG_SIGN | MSG_SIGN_SIG_ONLY | MSG_IS_TIME_STAMP |
                                                    MSG_ADD_TIME_STAMP | MSG_TIME_STAMP_REQ | MSG_ENCAPS | MSG_SIGN_RAW |
                                                    MSG_VER_SIGN | MSG_VER_SIG_ONLY | MSG_ADD_LONG | MSG_ADD_ARCHIVE);
  int rc = kmResult(ctx->mrvCtx->keyManager.processMsgInit(&msgCtx, mode, &list), INIT_START);
  if (rc != 0 || !streamMode || target == nullptr || out == nullptr)
    return rc;

  if (flags & MSG_ENCRYPT) {
    envOut_ = dynamic_cast<ContentInfo<EnvelopedData>*>(target);
    if (envOut_ == nullptr)
      ZIRIZ_ASSERT(false);
    place_ = Place::Cipher;
    writing_ = true;
    cmsBase64_ = ctx->base64Body && !ctx->pkcs7Only;
    EnvelopedData& env = envOut_->content.inner;
    env.clean();
    if ((rc = ctx->encryptSessionKey(&env)) > 10)
      return rc;
    return writeEnvelopedPrefix(out);
  }
  if (!(flags & MSG_SIGN))
    return 0;
  signedOut_ = dynamic_cast<ContentInfo<SignedData>*>(target);
  if (signedOut_ == nullptr)
    ZIRIZ_ASSERT(false);
  writing_ = true;
  // Where the content goes: straight to the output as the first part of a
  // multipart/signed message, nowhere for a detached signature, else into
  // the SignedData.
  if (ctx->mimeMultipart && !ctx->pkcs7Only)
    place_ = Place::Raw;
  else if (ctx->detachedContentInfo)
    place_ = Place::None;
  else
    place_ = Place::Wrapped;
  // The signature part of a multipart/signed message is always Base64 text.
  cmsBase64_ = !ctx->pkcs7Only && (ctx->base64Body || place_ == Place::Raw);
  // A new signer that gets the long or archive form: the archive digests
  // cover the encapsulated content info as written, from its header on.
  if (signsWithForm()) {
    MemFile type;
    if (writeDer(signedOut_->content.inner.encapContentInfo.contentType, &type) != 0)
      return 100;
    feedSignedContentInfo(kOpen, sizeof kOpen);
    feedSignedContentInfo(type.pBuf, static_cast<std::size_t>(type.len));
    if (place_ == Place::Wrapped) {
      const unsigned char wrap[] = {0xA0, 0x80, 0x24, 0x80};
      feedSignedContentInfo(wrap, sizeof wrap);
    }
  }
  // The detached forms write their SignedData at the finish, when the
  // signer information is known.
  return place_ == Place::Wrapped ? writeSignedPrefix(out) : 0;
}

int ProtectMessagePipe::stepGenerateMsg(GenericFile* in, GenericFile* out)
{
  if (ctx == nullptr || in == nullptr)
    ZIRIZ_ASSERT(false);
  KeyManager& km = ctx->mrvCtx->keyManager;
  if (!writing_) {
    // Raw mode: the key manager digests (or ciphers) the data alone.
    GenericFile* target = (flags & MSG_ENCRYPT) ? out : nullptr;
    return kmResult(km.processMsgStep(&msgCtx, in, target), STEP);
  }
  unsigned char chunk[MSG_CHUNK];
  for (;;) {
    std::uint64_t got = 0;
    if (in->read(sizeof chunk, chunk, &got) != 0)
      return 59;
    if (got == 0)
      break;
    MemFile view(chunk, static_cast<long>(got), 0, 0);
    if (place_ == Place::Cipher) {
      // Cipher text is no secret: one buffer, kept, serves every chunk.
      MemFile& ct = cipherChunk_;
      (void)ct.set_size(0);
      (void)ct.set_pos(0);
      int rc = kmResult(km.processMsgStep(&msgCtx, &view, &ct), STEP);
      if (rc != 0)
        return rc;
      if (ct.len > 0) {
        unsigned char h[10];
        const std::size_t hn = octetHeader(static_cast<std::size_t>(ct.len), h);
        if ((rc = writeCms(out, h, hn)) != 0 || (rc = writeCms(out, ct.pBuf, static_cast<std::size_t>(ct.len))) != 0)
          return rc;
      }
    } else {
      // The clear data of a multipart/signed message goes straight out.
      int rc = kmResult(km.processMsgStep(&msgCtx, &view, place_ == Place::Raw ? out : nullptr), STEP);
      if (rc != 0)
        return rc;
      if (place_ == Place::Wrapped) {
        unsigned char h[10];
        const std::size_t hn = octetHeader(got, h);
        if ((rc = writeCms(out, h, hn)) != 0 || (rc = writeCms(out, chunk, got)) != 0)
          return rc;
        feedSignedContentInfo(h, hn);
        feedSignedContentInfo(chunk, got);
      }
    }
    if (got < sizeof chunk)
      break;
  }
  return 0;
}

int ProtectMessagePipe::finishGenerateMsg(GenericFile* out)
{
  if (ctx == nullptr)
    ZIRIZ_ASSERT(false);
  KeyManager& km = ctx->mrvCtx->keyManager;
  int rc = 0;
  if (place_ == Place::Cipher) {
    MemFile last;
    if ((rc = kmResult(km.processMsgFinish(&msgCtx, &last), FINISH)) != 0)
      return rc;
    unsigned char h[10];
    const std::size_t hn = octetHeader(static_cast<std::size_t>(last.len), h);
    // The content's segments, the encrypted-content info, the
    // EnvelopedData, the [0] wrapper and the ContentInfo end here.
    const unsigned char end[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (last.len > 0 && ((rc = writeCms(out, h, hn)) != 0 ||
                         (rc = writeCms(out, last.pBuf, static_cast<std::size_t>(last.len))) != 0))
      return rc;
    if ((rc = writeCms(out, end, sizeof end)) != 0)
      return rc;
  } else {
    if (!(flags & MSG_EXTERNAL_SIGNATURE) && (rc = kmResult(km.processMsgFinish(&msgCtx, nullptr), FINISH)) != 0)
      return rc;
    if (signsWithForm()) {
      // The end-of-contents octets the tail below closes the content info with.
      const unsigned char eoc[] = {0, 0, 0, 0, 0, 0};
      feedSignedContentInfo(eoc, place_ == Place::Wrapped ? 6 : 2);
    }
    if (writing_ || (flags & MSG_SIGN)) {
      SignedData& sd = signedOut_ != nullptr ? signedOut_->content.inner : ctx->signedData();
      if ((rc = ctx->addSignature(sd)) > 10)
        return rc;
    }
    if (!(flags & MSG_SIGN) && holds(flags, MSG_SIGN_SIG_ONLY | MSG_SIGN_RAW)) {
      if ((rc = ctx->createRawSignature(ctx->messageHashes().front())) > 10)
        return rc;
    }
    if (!writing_) {
      endPosition = positionOf(out);
      return 0;
    }
    SignedData& sd = signedOut_->content.inner;
    if (!prefixWritten_ && (rc = writeSignedPrefix(out)) != 0)
      return rc;
    MemFile tail;
    // The content's segments and its [0] wrapper, then the encapsulated
    // content info.
    if (place_ == Place::Wrapped) {
      const unsigned char eoc[] = {0, 0, 0, 0};
      if (tail.write(sizeof eoc, eoc) != 0)
        return 100;
    }
    const unsigned char eoc[] = {0, 0};
    const unsigned char end[] = {0, 0, 0, 0, 0, 0};
    if (tail.write(2, eoc) != 0 || (sd.certificatesPresent && writeDer(sd.certificates, &tail) != 0) ||
        (sd.crlsPresent && writeDer(sd.crls, &tail) != 0) || writeDer(sd.signerInfos, &tail) != 0 ||
        tail.write(sizeof end, end) != 0)
      return 100;
    if ((rc = writeCms(out, tail.pBuf, static_cast<std::size_t>(tail.len))) != 0)
      return rc;
  }
  if (cmsBase64_) {
    MemFile none;
    const int e = encoder.doData(none, true, *out);
    if (e != 0 && e != 4)
      return e == 103 ? 62 : 100;
  }
  endPosition = positionOf(out);
  return 0;
}

bool ProtectMessagePipe::signsWithForm() const
{
  return writing_ && signedOut_ != nullptr && (flags & MSG_SIGN) && holds(flags, MSG_ADD_LONG | MSG_ADD_ARCHIVE);
}

void ProtectMessagePipe::feedSignedContentInfo(const void* p, std::size_t n)
{
  if (signsWithForm() && n > 0)
    msgCtx.detachedDigests.step(static_cast<const unsigned char*>(p), static_cast<unsigned long>(n), "eContentInfo");
}

// ---------------------------------------------------------------------------
// Unprotect

long ProtectMessagePipe::readStructure(GenericFile* in, GenericFile& content)
{
  ASNobject* s = envIn_ != nullptr ? static_cast<ASNobject*>(envIn_) : static_cast<ASNobject*>(signedIn_);
  const std::int64_t end = in->length();
  for (int turn = 0;; ++turn) {
    const std::int64_t before = in->get_pos();
    const long r = s->doReadData(*in, false, content);
    if (r != EASN_INCOMPLETE)
      return r;
    const std::int64_t after = in->get_pos();
    // The reader keeps what it could not use yet; it is called again only
    // while it makes progress over input that is left.
    if (end < 0 || after >= end || after <= before || turn > 1024)
      return r;
  }
}

bool ProtectMessagePipe::readTypeIsRight() const
{
  if (envIn_ != nullptr)
    return envIn_->contentType == OID_PKCS7_ENVELOPED_DATA;
  return signedIn_->contentType == OID_PKCS7_SIGNED_DATA;
}

int ProtectMessagePipe::startUnprotectMsg(SMIMEctx* context, int jobFlags, ASNobject* target)
{
  if (context == nullptr || context->mrvCtx == nullptr)
    return 20;
  if (!streamMode)
    ZIRIZ_ASSERT(false);
  ctx = context;
  flags = jobFlags;
  rewritten = nullptr;
  sessionKeyReady = digestsReady = structureComplete = false;
  contentInfoDigestWanted = sha1DigestWanted = true;
  signedIn_ = nullptr;
  envIn_ = nullptr;
  contentInfoDigest_.reset();
  if (flags & MSG_DECRYPT) {
    if (target == nullptr) {
      ownEnveloped_.reset(new ContentInfo<EnvelopedData>());
      target = ownEnveloped_.get();
    }
    envIn_ = dynamic_cast<ContentInfo<EnvelopedData>*>(target);
    if (envIn_ == nullptr)
      ZIRIZ_ASSERT(false);
    // The cipher text passes through the reader to the pipe, never kept.
    envIn_->content.inner.encryptedContentInfo.encryptedContent.setMoveBodyToOut(true, -1);
  } else {
    if (target == nullptr) {
      ownSigned_.reset(new ContentInfo<SignedData>());
      target = ownSigned_.get();
    }
    signedIn_ = dynamic_cast<ContentInfo<SignedData>*>(target);
    if (signedIn_ == nullptr)
      ZIRIZ_ASSERT(false);
    signedIn_->content.inner.encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
  }
  structure = target;
  return 0;
}

int ProtectMessagePipe::stepUnprotectMsg(GenericFile* in, GenericFile* out, bool lastChunk)
{
  if (structureComplete)
    return 0;
  if (!streamMode || ctx == nullptr || structure == nullptr)
    ZIRIZ_ASSERT(false);
  if (in == nullptr)
    return 20;
  // Every step reads its content into the same buffer, which keeps its
  // allocation; decrypted clear text (a signed-then-enveloped message) is
  // cleared when the step ends.
  MemFile& content = stepContent_;
  (void)content.set_size(0);
  struct ClearAfter {
    MemFile& m;
    bool on;
    ~ClearAfter()
    {
      if (on && m.len > 0)
        ZeroizeMemory(m.pBuf, static_cast<std::size_t>(m.len));
    }
  } clearAfter{content, signedIn_ != nullptr && ctx->openingSignedAndEnveloped()};
  const std::int64_t from = in->get_pos();
  const long r = readStructure(in, content);
  digestContentInfo(in, from);
  // What the reader found wrong is answered after the content it handed on
  // before the fault has been processed, so that a message judges the same
  // whether it comes whole or in pieces.
  int fault = 0;
  if (r > 0)
    structureComplete = true;
  else if (r == EASN_INCOMPLETE)
    fault = lastChunk ? 89 : 0;
  else
    fault = r == EASN_MEM ? 100 : 89;
  if (content.len <= 0 || fault == 100)
    return fault != 0 ? fault : structureComplete && !readTypeIsRight() ? 89 : 0;
  // Content has come: the content type and what precedes the content are
  // read by now.
  if (!readTypeIsRight())
    return 89;
  KeyManager& km = ctx->mrvCtx->keyManager;
  int rc = 0;
  if (flags & MSG_DECRYPT) {
    if (!sessionKeyReady) {
      sessionKeyReady = true;
      if ((rc = ctx->decryptSessionKey(&envIn_->content.inner)) > 10)
        return rc;
      if ((rc = kmResult(km.processMsgInit(&msgCtx, MSG_DECRYPT, nullptr), INIT_STEP)) != 0)
        return rc;
    }
  } else if (!digestsReady) {
    std::vector<LvHashAlgo> list;
    if (flags & MSG_VER_SIGN) {
      list = verificationDigests(signedIn_->content.inner, sha1DigestWanted);
      for (LvHashAlgo h : extraDigests)
        addOnce(list, h);
    }
    const int mode = flags & (MSG_VER_SIGN | MSG_VER_SIG_ONLY);
    if ((rc = kmResult(km.processMsgInit(&msgCtx, mode != 0 ? mode : static_cast<int>(MSG_VER_SIGN), &list),
                       INIT_STEP)) != 0)
      return rc;
    digestsReady = true;
    // The content info's octets held until now.
    digestContentInfo(nullptr, 0);
  }
  (void)content.set_pos(0);
  if ((rc = kmResult(km.processMsgStep(&msgCtx, &content, out), STEP)) != 0)
    return rc;
  return fault;
}

void ProtectMessagePipe::digestContentInfo(GenericFile* in, std::int64_t from)
{
  if (signedIn_ == nullptr || (flags & MSG_DECRYPT) || !contentInfoDigestWanted)
    return;
  MessageDigestCtxList* digests = digestsReady ? &msgCtx.detachedDigests : nullptr;
  if (in == nullptr) {
    contentInfoDigest_.take(nullptr, 0, digests);
    return;
  }
  const std::int64_t to = in->get_pos();
  if (from < 0 || to <= from)
    return;
  const std::size_t n = static_cast<std::size_t>(to - from);
  MemFile* mem = dynamic_cast<MemFile*>(in);
  if (mem != nullptr && !mem->bUnknLen && mem->pBuf != nullptr && to <= mem->len) {
    contentInfoDigest_.take(mem->pBuf + from, n, digests);
    return;
  }
  // Another kind of input is read again, then left where the reader left it.
  std::vector<unsigned char> octets(n);
  std::uint64_t got = 0;
  if (in->set_pos(from) != 0 || in->read(n, octets.data(), &got) != 0 || got != n) {
    (void)in->set_pos(to);
    contentInfoDigest_.giveUp();
    return;
  }
  (void)in->set_pos(to);
  contentInfoDigest_.take(octets.data(), n, digests);
}

bool ProtectMessagePipe::digestContentInfoOctets(const unsigned char* p, std::size_t n)
{
  if (signedIn_ == nullptr || (flags & MSG_DECRYPT) || contentInfoDigest_.ended())
    return false;
  contentInfoDigest_.take(p, n, digestsReady ? &msgCtx.detachedDigests : nullptr);
  return !contentInfoDigest_.ended();
}

void ProtectMessagePipe::dropContentInfoDigests()
{
  contentInfoDigest_.giveUp();
  msgCtx.detachedDigests.clear();
}

int ProtectMessagePipe::finishUnprotectMsg(GenericFile* out)
{
  if (ctx == nullptr || structure == nullptr)
    ZIRIZ_ASSERT(false);
  // Input that ended inside the structure is a broken message, whether or
  // not its last chunk was marked.
  if (!structureComplete)
    return 89;
  if (flags & MSG_DECRYPT) {
    if (!sessionKeyReady)
      return 89;
  } else if (!digestsReady) {
    // No content (a detached signature): the data was digested elsewhere.
    return 0;
  }
  return kmResult(ctx->mrvCtx->keyManager.processMsgFinish(&msgCtx, out), FINISH);
}

// ---------------------------------------------------------------------------
// Reprocess

namespace {

// The key manager digests the content for a long or archive form only when
// started in exactly one of these two modes.
int formMode(int flags) { return (flags & MSG_ADD_ARCHIVE) ? MSG_ADD_ARCHIVE : MSG_ADD_LONG; }

}  // namespace

bool ProtectMessagePipe::addsForm() const
{
  return !(flags & MSG_SIGN) && holds(flags, MSG_ADD_LONG | MSG_ADD_ARCHIVE);
}

void ProtectMessagePipe::feedContentInfo(const void* p, std::size_t n)
{
  if (addsForm() && n > 0)
    msgCtx.detachedDigests.step(static_cast<const unsigned char*>(p), static_cast<unsigned long>(n), "eContentInfo");
}

int ProtectMessagePipe::startFormDigests()
{
  // The configured hash (for the new time-stamps) and every hash of the
  // existing message (for its signers' verification).
  std::vector<LvHashAlgo> list = ctx->messageHashes();
  for (__ListPosition* p = signedIn_->content.inner.digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = signedIn_->content.inner.digestAlgorithms.GetNext(p);
    LvHashAlgo h{};
    if (a != nullptr && digestOf(a->algorithm, h))
      addOnce(list, h);
  }
  const int rc = kmResult(ctx->mrvCtx->keyManager.processMsgInit(&msgCtx, formMode(flags), &list), INIT_STEP);
  if (rc != 0)
    return rc;
  // Nothing has been digested yet: the content and the content info start
  // with the first content chunk.
  msgCtx.digests.init();
  msgCtx.detachedDigests.init();
  digestsReady = true;
  return 0;
}

int ProtectMessagePipe::writeRewritten(GenericFile& content, bool final, GenericFile* out)
{
  int rc = 0;
  SignedData& existing = signedIn_->content.inner;
  if (!prefixWritten_) {
    // The encapsulated content keeps its type; the content itself is
    // written only when the existing message carries one.
    rewrittenOut_->content.inner.encapContentInfo.contentType = existing.encapContentInfo.contentType;
    const bool contentComes = content.length() > content.get_pos();
    place_ = contentComes || existing.encapContentInfo.contentPresent ? Place::Wrapped : Place::None;
    ContentInfo<SignedData>* keep = signedOut_;
    signedOut_ = rewrittenOut_;
    rc = writeSignedPrefix(out);
    signedOut_ = keep;
    if (rc != 0)
      return rc;
    // The encapsulated content info, as written, is what an archive
    // time-stamp covers: from its header through the content type and the
    // content's wrappers.
    if (addsForm()) {
      MemFile type;
      if (writeDer(rewrittenOut_->content.inner.encapContentInfo.contentType, &type) != 0)
        return 100;
      feedContentInfo(kOpen, sizeof kOpen);
      feedContentInfo(type.pBuf, static_cast<std::size_t>(type.len));
      if (place_ == Place::Wrapped) {
        const unsigned char wrap[] = {0xA0, 0x80, 0x24, 0x80};
        feedContentInfo(wrap, sizeof wrap);
      }
    }
  }
  const std::int64_t n = content.length() - content.get_pos();
  if (n > 0) {
    if (place_ != Place::Wrapped)
      return 89;
    unsigned char chunk[MSG_CHUNK];
    for (;;) {
      std::uint64_t got = 0;
      if (content.read(sizeof chunk, chunk, &got) != 0)
        return 59;
      if (got == 0)
        break;
      unsigned char h[10];
      const std::size_t hn = octetHeader(got, h);
      if ((rc = writeCms(out, h, hn)) != 0 || (rc = writeCms(out, chunk, got)) != 0)
        return rc;
      feedContentInfo(h, hn);
      feedContentInfo(chunk, got);
    }
  }
  if (!final)
    return 0;
  SignedData& sd = rewrittenOut_->content.inner;
  MemFile tail;
  if (place_ == Place::Wrapped) {
    const unsigned char eoc[] = {0, 0, 0, 0};
    if (tail.write(sizeof eoc, eoc) != 0)
      return 100;
  }
  const unsigned char eoc[] = {0, 0};
  const unsigned char end[] = {0, 0, 0, 0, 0, 0};
  if (tail.write(2, eoc) != 0 || (sd.certificatesPresent && writeDer(sd.certificates, &tail) != 0) ||
      (sd.crlsPresent && writeDer(sd.crls, &tail) != 0) || writeDer(sd.signerInfos, &tail) != 0 ||
      tail.write(sizeof end, end) != 0)
    return 100;
  if ((rc = writeCms(out, tail.pBuf, static_cast<std::size_t>(tail.len))) != 0)
    return rc;
  if (cmsBase64_) {
    MemFile none;
    const int e = encoder.doData(none, true, *out);
    if (e != 0 && e != 4)
      return e == 103 ? 62 : 100;
  }
  return 0;
}

int ProtectMessagePipe::startReprocessMsg(SMIMEctx* context, int jobFlags, ASNobject* existing, ASNobject* target)
{
  if (context == nullptr || context->mrvCtx == nullptr)
    return 20;
  ctx = context;
  flags = jobFlags;
  structure = existing;
  rewritten = target;
  envIn_ = nullptr;
  signedOut_ = nullptr;
  envOut_ = nullptr;
  signedIn_ = dynamic_cast<ContentInfo<SignedData>*>(existing);
  rewrittenOut_ = dynamic_cast<ContentInfo<SignedData>*>(target);
  if (signedIn_ == nullptr || rewrittenOut_ == nullptr)
    ZIRIZ_ASSERT(false);
  signedIn_->content.inner.encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
  sessionKeyReady = digestsReady = initialAttributesCopied = structureComplete = false;
  prefixWritten_ = false;
  writing_ = true;
  place_ = Place::None;
  encoder.clean();
  cmsBase64_ = !ctx->pkcs7Only && (ctx->base64Body || ctx->mimeMultipart);
  startPosition = endPosition = 0;
  msgCtx.processMode = flags & 0x79FF;
  if (ctx->msgFlags & MSG_SIGN)
    return initDigests(ctx->messageHashes(), INIT_START);
  if (!holds(flags, MSG_ADD_LONG | MSG_ADD_ARCHIVE))
    return 0;
  const std::vector<LvHashAlgo> list(micalgs.begin(), micalgs.end());
  return kmResult(ctx->mrvCtx->keyManager.processMsgInit(&msgCtx, formMode(flags), &list), INIT_START);
}

int ProtectMessagePipe::stepReprocessMsg(GenericFile* in, GenericFile* out, int restart)
{
  if (ctx == nullptr || signedIn_ == nullptr || rewrittenOut_ == nullptr)
    ZIRIZ_ASSERT(false);
  if (in == nullptr)
    return 20;
  if (restart != 0)
    initialAttributesCopied = false;
  if (structureComplete)
    return 0;
  MemFile content;
  const long r = readStructure(in, content);
  if (r == EASN_MEM || r == EASN_FILE)
    return 100;
  if (r == 0)
    return 89;
  if (r > 0)
    structureComplete = true;
  if (structureComplete && !readTypeIsRight())
    return 89;
  if (content.len <= 0)
    return 0;
  if (!readTypeIsRight())
    return 89;
  (void)content.set_pos(0);
  SignedData& existing = signedIn_->content.inner;
  SignedData& target = rewrittenOut_->content.inner;
  int rc = 0;
  if (!initialAttributesCopied) {
    if ((rc = ctx->copyInitialAttributes(target, existing)) > 10)
      return rc;
    initialAttributesCopied = true;
  }
  KeyManager& km = ctx->mrvCtx->keyManager;
  if (holds(flags, MSG_ADD_LONG | MSG_ADD_ARCHIVE) && !digestsReady && (rc = startFormDigests()) != 0)
    return rc;
  if (holds(flags, MSG_SIGN | MSG_ADD_LONG | MSG_ADD_ARCHIVE)) {
    if ((rc = kmResult(km.processMsgStep(&msgCtx, &content, ctx->mimeMultipart ? out : nullptr), STEP)) != 0)
      return rc;
    (void)content.set_pos(0);
  }
  return writeRewritten(content, false, out);
}

int ProtectMessagePipe::addArchiveForm(SignedData& target)
{
  // The context extends the signers of its own re-processed SignedData; a
  // caller's other target is lent to it for the addition.
  SignedData& own = ctx->reprocessedData();
  if (&own == &target)
    return ctx->addArchiveForm(flags & (MSG_ADD_LONG | MSG_ADD_ARCHIVE));
  own.clean();
  int rc = ctx->copyInitialAttributes(own, target);
  own.encapContentInfo.contentType = target.encapContentInfo.contentType;
  if (rc <= 10)
    rc = ctx->copyFinalAttributes(own, target);
  if (rc <= 10)
    rc = ctx->addArchiveForm(flags & (MSG_ADD_LONG | MSG_ADD_ARCHIVE));
  if (rc <= 10)
    rc = ctx->copyFinalAttributes(target, own);
  return rc;
}

int ProtectMessagePipe::finishReprocessMsg(GenericFile* out)
{
  if (ctx == nullptr || signedIn_ == nullptr || rewrittenOut_ == nullptr)
    ZIRIZ_ASSERT(false);
  if (!structureComplete)
    return 89;
  SignedData& existing = signedIn_->content.inner;
  SignedData& target = rewrittenOut_->content.inner;
  int rc = 0;
  if (!initialAttributesCopied) {
    if ((rc = ctx->copyInitialAttributes(target, existing)) > 10)
      return rc;
    initialAttributesCopied = true;
  }
  if ((rc = ctx->copyFinalAttributes(target, existing)) > 10)
    return rc;
  if (addsForm()) {
    // A message without content: its content info is no less covered.
    if (!digestsReady && (rc = startFormDigests()) != 0)
      return rc;
    MemFile none;
    if (!prefixWritten_ && (rc = writeRewritten(none, false, out)) != 0)
      return rc;
    // The content info ends with the end-of-contents octets the final
    // write below puts out (content segments and wrapper, then its own).
    const unsigned char eoc[] = {0, 0, 0, 0, 0, 0};
    feedContentInfo(eoc, place_ == Place::Wrapped ? 6 : 2);
  }
  if (holds(flags, MSG_SIGN | MSG_ADD_LONG | MSG_ADD_ARCHIVE) &&
      (rc = kmResult(ctx->mrvCtx->keyManager.processMsgFinish(&msgCtx, nullptr), FINISH)) != 0)
    return rc;
  if (flags & MSG_SIGN)
    rc = ctx->addSignature(target);
  else if (holds(flags, MSG_ADD_LONG | MSG_ADD_ARCHIVE))
    rc = addArchiveForm(target);
  else if (flags & MSG_COUNTER_SIGN)
    rc = ctx->addCounterSignature(&target);
  else if (flags & MSG_ADD_TIME_STAMP)
    rc = ctx->addTimeStamps(&target);
  if (rc > 10)
    return rc;
  MemFile none;
  if ((rc = writeRewritten(none, true, out)) != 0)
    return rc;
  endPosition = positionOf(out);
  return 0;
}
