// The analysis of every signer of a SignedData read from hostile bytes, with
// a message context fed as the pipe feeds it, and the digests the verifier
// asks for afterwards; counter-signatures are analysed too, a few levels deep.
// A digest the input leaves no running digest for is an API error (113), not
// a fault; anything else thrown is.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "MemFile.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/keys/msgctx.h"

namespace {

void exercise(SignaturePropertiesPkcs7& p, int depth)
{
  if (p.analyze(ml::EN) != 0)
    return;
  (void)p.checkMessageDigests();
  (void)p.findCarriedSignerCertificate();
  std::string out;
  try {
    p.getMessageDigestValue(LV_HASH_DHF_ALGO_SHA256, out);
  } catch (const MrvApiException&) {
  }
  p.getSignatureDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA256, out);
  if (p.m_msgCtx != nullptr) {
    std::list<std::string> candidates;
    for (const auto& t : p.getArchiveTimeStampTokens()) {
      try {
        p.getArchiveDigestValue(t.get(), LV_HASH_DHF_ALGO_SHA256, candidates);
      } catch (const MrvApiException&) {
      }
    }
    p.getArchiveDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA256, candidates);
  }
  if (depth >= 3)
    return;
  for (unsigned i = 0; i < p.getCounterSignatureCount() && i < 8; ++i) {
    SigInfo* info = p.getCounterSignature(i);
    if (info != nullptr && info->properties != nullptr)
      exercise(*static_cast<SignaturePropertiesPkcs7*>(info->properties), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  ContentInfo<SignedData> msg;
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  if (msg.read(&in, static_cast<long>(size), 0) <= 0 || !msg.contentPresent)
    return 0;
  SignedData& sd = msg.content.inner;
  int n = 0;
  for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr && n < 8; ++n) {
    SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
    // Once with the message context, once digesting the content itself.
    MsgCtx ctx;
    ctx.digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    ctx.digests.init();
    const ASNoctstr& content = sd.encapContentInfo.content.inner;
    if (sd.encapContentInfo.contentPresent && content.getContentsLength() > 0)
      ctx.digests.step(reinterpret_cast<const unsigned char*>(content.getMemory()),
                       static_cast<unsigned long>(content.getContentsLength()), "content");
    ctx.detachedDigests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    ctx.detachedDigests.init();
    ctx.detachedDigests.step(&sd.encapContentInfo);
    SignaturePropertiesPkcs7 withCtx(nullptr, &ctx, &sd, si, false, false);
    exercise(withCtx, 0);
    SignaturePropertiesPkcs7 alone(nullptr, nullptr, &sd, si, n == 1, false);
    exercise(alone, 0);
  }
  return 0;
}
