// Re-processing of a signed message: the old message streams from an input
// to an output and only its signed layer changes (a new signer, a
// counter-signature, time-stamps). The encapsulated content passes through
// chunk by chunk; only the signed-layer structures (certificates, revocation
// information, signer infos) are held.
//
// The old message is read with the streaming SignedData reader, its content
// octets handed to this unit as they arrive; the new message is written with
// indefinite lengths: its head (version, digest algorithms, content type) as
// soon as the old head is known, the content as one OCTET STRING segment per
// arriving piece, and the rest at the finish.
#include <cstring>

#include "MemFile.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/mrvctx.h"
#include "src/api/smimectx.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimereprocess").c_str());
}

constexpr std::uint32_t kReprocessFlags = MSG_ADD_TIME_STAMP | MSG_SIGN | MSG_ADD_LONG | MSG_ADD_ARCHIVE | MSG_COUNTER_SIGN;

const unsigned char kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

int put(GenericFile* out, const void* p, std::size_t n)
{
  if (n == 0)
    return 0;
  return out->write(n, p) == 0 ? 0 : 62;
}

int putDer(GenericFile* out, const ASNobject& o)
{
  MemFile m;
  if (o.write(&m) <= 0)
    return 100;
  return put(out, m.pBuf, static_cast<std::size_t>(m.len));
}

}  // namespace

int SMIMEctx::copyInitialAttributes(SignedData& target, const SignedData& source)
{
  target.version = source.version;
  for (__ListPosition* p = source.digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = ASNsetList<AlgorithmIdentifier>::GetNext(p);
    bool held = false;
    for (__ListPosition* q = target.digestAlgorithms.GetHeadPosition(); q != nullptr && !held;)
      held = ASNsetList<AlgorithmIdentifier>::GetNext(q)->algorithm == a->algorithm;
    if (held)
      continue;
    AlgorithmIdentifier* copy = asnAddNewElement<AlgorithmIdentifier>(target.digestAlgorithms);
    ASNnull null;
    if (!copy->build(a->algorithm, &null))
      internalError("AlgorithmIdentifier.build");
  }
  return 0;
}

int SMIMEctx::copyFinalAttributes(SignedData& target, const SignedData& source)
{
  target.encapContentInfo.contentPresent = source.encapContentInfo.contentPresent;
  target.certificates = source.certificates;
  target.certificatesPresent = source.certificatesPresent;
  target.crls = source.crls;
  target.crlsPresent = source.crlsPresent;
  target.signerInfos = source.signerInfos;
  return 0;
}

int SMIMEctx::reprocessMsgInit(std::uint32_t flags, GenericFile* out)
{
  if (!streamMode || !(flags & kReprocessFlags) || mrvCtx == nullptr || out == nullptr)
    return 20;
  // S/MIME input and the long and archive forms are not re-processed by
  // this engine.
  if (!pkcs7Only || (flags & (MSG_ADD_LONG | MSG_ADD_ARCHIVE)))
    return 113;
  msgFlags = flags;
  reprocessState_ = ReprocessState{};
  signedContentInfo.clean();
  reprocessedContentInfo.clean();
  reprocessedContentInfo.contentType = OID_PKCS7_SIGNED_DATA;
  reprocessedContentInfo.contentPresent = 1;
  initSignedData(reprocessedData());
  reprocessedData().digestAlgorithms.clean();
  signedData().encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
  if (flags & MSG_SIGN) {
    const std::vector<LvHashAlgo> hashes = messageHashes();
    const int rc = mrvCtx->keyManager.processMsgInit(&innerPipe.msgCtx, MSG_SIGN, &hashes);
    if (rc != 0)
      return rc == 1 ? 20 : rc == 2 ? 113 : rc == 4 ? 100 : 141;
  }
  return 0;
}

int SMIMEctx::writeReprocessHead(GenericFile* out, bool withContent)
{
  SignedData& target = reprocessedData();
  SignedData& source = signedData();
  copyInitialAttributes(target, source);
  if (msgFlags & MSG_SIGN)
    addDigestAlgorithmToSignedData(target, messageHashes().front());
  target.encapContentInfo.contentType = source.encapContentInfo.contentType;
  const unsigned char open[] = {0x30, 0x80};
  const unsigned char expl[] = {0xA0, 0x80};
  int rc = 0;
  if ((rc = put(out, open, 2)) != 0 || (rc = put(out, kSignedDataOid, sizeof kSignedDataOid)) != 0 ||
      (rc = put(out, expl, 2)) != 0 || (rc = put(out, open, 2)) != 0 || (rc = putDer(out, target.version)) != 0 ||
      (rc = putDer(out, target.digestAlgorithms)) != 0 || (rc = put(out, open, 2)) != 0 ||
      (rc = putDer(out, target.encapContentInfo.contentType)) != 0)
    return rc;
  if (withContent) {
    const unsigned char content[] = {0xA0, 0x80, 0x24, 0x80};
    if ((rc = put(out, content, sizeof content)) != 0)
      return rc;
  }
  reprocessState_.headWritten = true;
  reprocessState_.contentOpen = withContent;
  return 0;
}

int SMIMEctx::reprocessContent(MemFile& piece, GenericFile* out)
{
  if (piece.len <= 0)
    return 0;
  int rc = 0;
  if (!reprocessState_.headWritten && (rc = writeReprocessHead(out, true)) != 0)
    return rc;
  if (msgFlags & MSG_SIGN) {
    MemFile view(piece.pBuf, piece.len, 0, 0);
    const int km = mrvCtx->keyManager.processMsgStep(&innerPipe.msgCtx, &view, nullptr);
    if (km != 0)
      return km == 4 ? 100 : 141;
  }
  unsigned char h[6];
  const std::size_t hn = smimeOctetHeader(static_cast<std::size_t>(piece.len), h);
  if ((rc = put(out, h, hn)) != 0 || (rc = put(out, piece.pBuf, static_cast<std::size_t>(piece.len))) != 0)
    return rc;
  piece.free_mem();
  return 0;
}

int SMIMEctx::reprocessMsgStep(GenericFile* in, GenericFile* out)
{
  if (!streamMode || !(msgFlags & kReprocessFlags) || in == nullptr || out == nullptr)
    return 20;
  if (!pkcs7Only)
    return 113;
  unsigned char chunk[MSG_CHUNK];
  for (;;) {
    std::uint64_t got = 0;
    const short r = in->read(sizeof chunk, chunk, &got);
    if (r == -1)
      return 59;
    if (r == -2)
      return 100;
    if (r != 0)
      internalError("read result");
    if (got == 0)
      return 0;
    // Octets after the end of the old message are not read.
    if (reprocessState_.complete)
      continue;
    MemFile view(chunk, static_cast<long>(got), 0, 0);
    MemFile piece;
    const long rr = signedContentInfo.doReadData(view, false, piece);
    const int rc = reprocessContent(piece, out);
    if (rc != 0)
      return rc;
    if (rr == EASN_INCOMPLETE)
      continue;
    if (rr <= 0 || !signedContentInfo.contentPresent || signedContentInfo.contentType != OID_PKCS7_SIGNED_DATA)
      return 89;
    reprocessState_.complete = true;
  }
}

int SMIMEctx::reprocessMsgFinish(GenericFile* out)
{
  if (!streamMode || !(msgFlags & kReprocessFlags) || out == nullptr)
    return 20;
  if (!pkcs7Only)
    return 113;
  if (!reprocessState_.complete)
    return 89;
  int rc = 0;
  if (!reprocessState_.headWritten &&
      (rc = writeReprocessHead(out, signedData().encapContentInfo.contentPresent != 0)) != 0)
    return rc;
  SignedData& target = reprocessedData();
  copyFinalAttributes(target, signedData());
  if ((msgFlags & MSG_SIGN) && !signedData().encapContentInfo.contentPresent) {
    // A detached message brings no content to digest for the new signer.
    reportError("Brak obliczonego skrótu z wiadomości");
    return 113;
  }
  if (msgFlags & MSG_SIGN) {
    MemFile unused;
    const int km = mrvCtx->keyManager.processMsgFinish(&innerPipe.msgCtx, &unused);
    if (km != 0)
      return km == 4 ? 100 : 141;
    rc = addSignature(target);
  } else if (msgFlags & MSG_COUNTER_SIGN) {
    rc = addCounterSignature(&target);
  } else if (msgFlags & MSG_ADD_TIME_STAMP) {
    rc = addTimeStamps(&target);
  }
  if (rc > 10)
    return rc;
  MemFile tail;
  const unsigned char eoc[] = {0, 0, 0, 0, 0, 0};
  if (reprocessState_.contentOpen && tail.write(4, eoc) != 0)
    return 100;
  if (tail.write(2, eoc) != 0)
    return 100;
  if ((target.certificatesPresent && target.certificates.GetCount() > 0 && putDer(&tail, target.certificates) != 0) ||
      (target.crlsPresent && target.crls.GetCount() > 0 && putDer(&tail, target.crls) != 0) ||
      putDer(&tail, target.signerInfos) != 0 || tail.write(6, eoc) != 0)
    return 100;
  if ((rc = put(out, tail.pBuf, static_cast<std::size_t>(tail.len))) != 0)
    return rc;
  readerReprocess = false;
  return 0;
}
