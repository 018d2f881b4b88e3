// PDF signatures whose value is made outside the system: the DigestInfo of
// the signed attributes over the caller's document digest, then the
// /Contents text from the outside value once it verifies.
#include <memory>
#include <vector>

#include "Base64.h"
#include "MemFile.h"
#include "pdfsigner.h"
#include "signcert.h"
#include "signerinfo.h"
#include "src/api/extsigctx.h"
#include "src/api/mrvctx.h"
#include "src/api/msgctxapi.h"
#include "src/api/optapi.h"
#include "src/api/smimectx.h"
#include "src/src/msgctx.h"

namespace {

const char kSigning[] = "Tworzenie podpisu PDF. Błąd wywołania funkcji ";

void reportError(MRVctx* ctx, const std::string& text)
{
  InfoFile::Tag t("E");
  t.msgClass = 2;
  ctx->report << t << text;
}

std::string base64(const char* data, long length)
{
  std::string out(static_cast<std::size_t>(4 * ((length + 2) / 3) + 4), '\0');
  const long n = base64_encode_buffer(data, length, &out[0]);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

SignerInfo* firstSigner(SMIMEctx* message)
{
  SignedData& sd = message->signedData();
  __ListPosition* first = sd.signerInfos.GetHeadPosition();
  return first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
}

}  // namespace

int PdfSigner::getAttributesDigest(const char* digest, long length, HashAlgo hashAlgo, const SignedCertificate* cert,
                                   bool addTimeStamp, SMIMEctx** message, GenericFile* out)
{
  if (ctx == nullptr || digest == nullptr || message == nullptr || out == nullptr || cert == nullptr)
    return 20;
  const LvHashAlgo algo = hashAlgo2lvHashAlgo(hashAlgo);
  const long expected = msgctx::digestLength(hashAlgo);
  // A digest of another length could never match the signed attributes.
  if (algo == 0 || expected <= 0 || length != expected)
    return 20;

  delete ctx->extSigCtx;
  ctx->extSigCtx = new ExternalSigCtx;
  ctx->extSigCtx->signerInfo.reset(new SignerInfo);
  // The copy first: `cert` may be the context's own user certificate.
  SignedCertificate* copy = new SignedCertificate(*cert);
  delete ctx->userCert;
  ctx->userCert = copy;
  cert = copy;
  ctx->extSigCtx->certificate = copy;

  int rc = mrvSetOptionInt(ctx, 52, 0);
  if (rc == 0)
    rc = mrvSetOptionInt(ctx, 14, 1);
  if (rc != 0) {
    reportError(ctx, std::string(kSigning) + "mrvSetOption: " + std::to_string(rc));
    return rc;
  }
  rc = mrvCreateMsgCtxInt(message, ctx);
  if (rc != 0) {
    reportError(ctx, std::string(kSigning) + "mrvCreateMsgCtx: " + std::to_string(rc));
    return rc;
  }
  rc = mrvProcessMsgInitInt(*message, MSG_SIGN | MSG_EXTERNAL_SIGN | (addTimeStamp ? MSG_ADD_TIME_STAMP : 0));
  if (rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvProcessMsgInit: " + std::to_string(rc));
    return rc;
  }
  const std::string b64 = base64(digest, length);
  MemFile info;
  rc = mrvPrepareSignedDataForPDFGF(*message, b64.data(), static_cast<long>(b64.size()), algo, cert, &info);
  if (info.len > 0 && out->write(static_cast<std::uint64_t>(info.len), info.pBuf) != 0)
    return 62;
  return rc;
}

int PdfSigner::getContentsFromSignature(SMIMEctx* message, const char* signature, long length, HashAlgo hashAlgo,
                                        GenericFile* out, bool addTimeStamp)
{
  if (message == nullptr || signature == nullptr || length <= 0 || out == nullptr)
    return 20;
  if (msgctx::checkHandle(message) != 0)
    return 20;
  const LvHashAlgo algo = hashAlgo2lvHashAlgo(hashAlgo);
  SignerInfo* signer = firstSigner(message);
  if (algo == 0 || signer == nullptr)
    return 20;
  const SignedCertificate* cert =
      ctx != nullptr && ctx->extSigCtx != nullptr ? ctx->extSigCtx->certificate : ctx != nullptr ? ctx->userCert : nullptr;
  if (cert == nullptr)
    return 72;

  // The outside value must verify over the signed attributes with the
  // certificate's key before anything is built from it.
  const long n = msgctx::digestLength(hashAlgo);
  std::vector<unsigned char> attrs(static_cast<std::size_t>(n > 0 ? n : 64));
  signer->digestSignedAttrs(algo, attrs.data(), static_cast<long>(attrs.size()), true);
  SubPubKeyInfo key;
  key = cert->tbsCertificate.subjectPublicKeyInfo;
  const int verified = key.verifySignatureDigest(signer->signatureAlgorithm, attrs.data(), attrs.size(),
                                                 reinterpret_cast<const unsigned char*>(signature),
                                                 static_cast<unsigned long>(length));
  if (verified != 1) {
    reportError(ctx, "Tworzenie podpisu PDF. Podpis zewnętrzny nie jest zgodny z certyfikatem.");
    return 17;
  }

  const std::string b64 = base64(signature, length);
  int rc = mrvAddSignAndTimeStampToSignerInfoGF(message, b64.data(), static_cast<long>(b64.size()), algo,
                                                addTimeStamp);
  if (rc > 10)
    return rc;
  MemFile der;
  rc = mrvCreateMsgSignatureGF(message, &der);
  if (rc != 0)
    return rc;
  if (der.len <= 0 || der.len > kPdfMaxSignatureSize) {
    reportError(ctx, "Tworzenie podpisu PDF. Podpis CMS jest za duży dla pola /Contents: " + std::to_string(der.len));
    return 233;
  }
  std::string hex;
  bin2Hex(reinterpret_cast<const char*>(der.pBuf), static_cast<int>(der.len), false, hex);
  hex.resize(static_cast<std::size_t>(kPdfContentsWidth - 2), '0');
  if (out->write(hex.size(), hex.data()) != 0)
    return 62;
  return 0;
}
