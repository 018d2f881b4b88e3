#include "src/src/pem/pemunprotect.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base64File.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "algnames.h"
#include "asnoids.h"
#include "src/src/pem/pemstream.h"
#include "src/src/pem/pemwriter.h"
#include "src/src/keys/seskeyfailure.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/msginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"

namespace {

// The result of an RFC 1421 message keeps what its signatures' properties
// point into: a copy of the originators and the finished content digests
// (without the session key or the cipher of the operation).
class DudMsgInfo : public MsgInfo {
public:
  explicit DudMsgInfo(const SignedData& originators) : signedData(originators) {}
  // The properties go before the data they refer to.
  ~DudMsgInfo() override { Clean(); }

  SignedData signedData;
  MsgCtx digests;
};

}  // namespace

int unprotect(GenericFile* out, GenericFile* out2, PEMinfo* info, GenericFile* in, MRVctx* ctx, MsgInfo** result)
{
  ZIRIZ_ASSERT(out != NULL && info != NULL && in != NULL && ctx != NULL && result != NULL);
  const int type = info->procType;
  ZIRIZ_ASSERT(type == PEMinfo::PROC_MIC_ONLY || type == PEMinfo::PROC_ENCRYPTED ||
               type == PEMinfo::PROC_ENCRYPTED_BIN);
  KeyManager& km = ctx->keyManager;

  // 1: the digests the MICs need.
  std::vector<LvHashAlgo> hashes;
  for (__ListPosition* p = info->signedData.digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = info->signedData.digestAlgorithms.GetNext(p);
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    if (digestOidToParameters(a->algorithm, nullptr, &h, nullptr) == 1)
      hashes.push_back(h);
  }

  MsgCtx msg;
  if (type != PEMinfo::PROC_MIC_ONLY) {
    // 2: cipher and IV, the user's entry, the session key.
    const AlgorithmIdentifier& cipher = info->envelopedData.encryptedContentInfo.contentEncryptionAlgorithm;
    unsigned int block = 0;
    LvBcAlgo algo = LV_BC_ALGO_AES;
    int keyLength = 0;
    if (bcOidToParameters(cipher.algorithm, &block, &algo, nullptr, nullptr, &keyLength) != 1 || block == 0 ||
        block > sizeof msg.iv)
      return 93;
    ASNoctstr iv;
    if (!cipher.parametersPresent || iv.readAny(&cipher.parameters) != 1 ||
        iv.getContentsLength() != static_cast<long>(block))
      return 89;
    std::memcpy(msg.iv, iv.getMemory(), block);

    // The first entry the key manager can open with the user's keys (the
    // software key, the token's or a temporary one), then also with a key
    // from the key archive.
    const KeyTransRecipientInfo* chosen = nullptr;
    for (int pass = 0; pass < 2 && chosen == nullptr; ++pass) {
      for (__ListPosition* p = info->envelopedData.recipientInfos.GetHeadPosition(); p != nullptr;) {
        const RecipientInfo* ri = info->envelopedData.recipientInfos.GetNext(p);
        if (ri->getChosen() == &ri->ktri && km.canDecrypt(ri->ktri.rid.serialNumber, ri->ktri.rid.issuer, pass == 1)) {
          chosen = &ri->ktri;
          break;
        }
      }
    }
    if (chosen == nullptr)
      return 95;
    // Unwrapped by the key's own device. A block that does not unwrap to a key
    // of the cipher's length is not told apart from one that does: a random
    // key takes its place, so that the body fails its padding check (or its
    // MIC) as any wrong key would.
    SessionKeyData keyData;
    keyData.contentAlgorithm = cipher.algorithm;
    const ASNoctstr& wrapped = chosen->encryptedKey;
    if (wrapped.getContentsLength() > 0)
      keyData.encryptedKey.assign(reinterpret_cast<const unsigned char*>(wrapped.getMemory()),
                                  reinterpret_cast<const unsigned char*>(wrapped.getMemory()) +
                                      wrapped.getContentsLength());
    msg.typeOfKey = 0;
    int unwrapRc = EKM_BAD_SES_KEY;
    if (!keyData.encryptedKey.empty()) {
      try {
        unwrapRc = km.decryptSesKey(chosen->rid.issuer, chosen->rid.serialNumber, &msg, keyData);
      } catch (const std::invalid_argument&) {
        unwrapRc = EKM_BAD_ARGS;
      }
    }
    if (unwrapRc != EKM_OK) {
      const int r = sessionKeyFailureCode(ctx, unwrapRc);
      ZIRIZ_ASSERT(r != 0);
      return r;
    }
    if (msg.sesKeyLen != keyLength)
      return 77;
    ZIRIZ_ASSERT(km.processMsgInit(&msg, MSG_DECRYPT | MSG_VER_SIGN, &hashes) == 0);
  } else {
    // 3
    ZIRIZ_ASSERT(km.processMsgInit(&msg, MSG_VER_SIGN, &hashes) == 0);
  }

  // 4-5: the body, through the Base64 reader for exactly the characters the
  // analyser counted, so that the closing boundary never reaches the decoder.
  const std::int64_t outStart = out->get_pos();
  if (in->set_pos(info->bodyStart) != 0 || outStart < 0)
    return 59;
  MemFile empty;
  std::unique_ptr<Base64File> b64;
  GenericFile* source = in;
  if (type == PEMinfo::PROC_ENCRYPTED_BIN) {
    msg.inputLeft = info->bodyLength;
  } else if (info->bodyLength > 0) {
    b64.reset(new Base64File(in, 64, static_cast<unsigned long>(info->bodyLength)));
    source = b64.get();
  } else {
    source = &empty;
  }
  FullReader reader(source);
  switch (km.processMsgStep(&msg, &reader, out)) {
  case 0: break;
  case 9: return 59;
  case 10:
  case 18: return 78;
  case 11: return 62;
  default: ZIRIZ_ASSERT(!"processMsgStep");
  }
  if (reader.failed())
    return 59;
  if (type == PEMinfo::PROC_ENCRYPTED_BIN && reader.count() != static_cast<std::uint64_t>(info->bodyLength))
    return 59;
  switch (km.processMsgFinish(&msg, out)) {
  case 0: break;
  case 10:
  case 18: return 78;
  case 11: return 62;
  default: ZIRIZ_ASSERT(!"processMsgFinish");
  }
  msg.digests.finish();

  // 6: every originator, verified over the finished digests.
  std::unique_ptr<DudMsgInfo> res(new DudMsgInfo(info->signedData));
  res->messageType = 0;
  res->messageType30 = type;
  res->fileFormat = 5;
  res->status = 4;
  for (LvHashAlgo h : hashes) {
    std::string value;
    if (!msg.digests.getHash(h, value))
      continue;
    res->digests.digests.addIfNotPresent(h);
    res->digests.digests.setHash(h, reinterpret_cast<unsigned char*>(&value[0]), static_cast<unsigned>(value.size()));
  }
  int number = 0;
  for (__ListPosition* p = res->signedData.signerInfos.GetHeadPosition(); p != nullptr;) {
    SignerInfo* signer = res->signedData.signerInfos.GetNext(p);
    const std::string caption = "Podpis nr " + std::to_string(++number);
    InfoFile::Level level(ctx->report, caption.c_str());
    std::unique_ptr<SigInfo> sig(new SigInfo());
    sig->properties = new SignaturePropertiesPkcs7(ctx, &res->digests, &res->signedData, signer, false, false);
    SignatureVerifier verifier(ctx);
    verifier.verifySignatureETSI(sig.get(), sig->properties, ctx->verifyTime, nullptr);
    if (sig->status < res->status)
      res->status = sig->status;
    if (!res->AddTail(sig.get()))
      return 100;
    sig.release();
  }

  // 7: the signed-only copy.
  if (out2 != nullptr) {
    const int r = pemWriteMicOnlyCopy(*info, out, outStart, out2, 62);
    if (r != 0)
      return r;
  }
  *result = res.release();
  return 0;
}
