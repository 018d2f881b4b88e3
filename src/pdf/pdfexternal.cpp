// PDF signatures whose value is made outside the system: the DigestInfo of
// the signed attributes over the caller's document digest, then the
// /Contents text from the outside value once it verifies.
#include <memory>
#include <vector>

#include "Base64.h"
#include "LvHash.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "libut/ZirizException.h"
#include "pdfappearance.h"
#include "pdfsigner.h"
#include "pdfsignint.h"
#include "signcert.h"
#include "signerinfo.h"
#include "src/api/pdf/extsigctx.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/src/keys/msgctx.h"

namespace {

using pdfsign::reportError;

// Callers append the name of the failed call and its return code, so a report ends like
// "mrvProcessMsgInit: 72".
const char kSigning[] = "Tworzenie podpisu PDF. Błąd wywołania funkcji ";

// The buffer gets four characters for each started group of three octets plus four spare: 32
// octets give 4 * 11 + 4 = 48. The string is then cut to the count the encoder returns, and a
// count of zero or less yields an empty string.
std::string base64(const char* data, long length)
{
  std::string out(static_cast<std::size_t>(4 * ((length + 2) / 3) + 4), '\0');
  const long n = base64_encode_buffer(data, length, &out[0]);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// The result points into the message's own list, so it is used only while the message lives and is
// not freed by the callers. An empty list gives null, which signExternally turns into an exception
// and getContentsFromSignature into code 20.
SignerInfo* firstSigner(SMIMEctx* message)
{
  SignedData& sd = message->signedData();
  __ListPosition* first = sd.signerInfos.GetHeadPosition();
  return first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
}

// The outside value checked with the certificate's key over the signed
// attributes of `signer`.
bool valueVerifies(const SignedCertificate& cert, SignerInfo& signer, LvHashAlgo algo, HashAlgo hashAlgo,
                   const char* value, long length)
{
  const long n = msgctx::digestLength(hashAlgo);
  std::vector<unsigned char> attrs(static_cast<std::size_t>(n > 0 ? n : 64));
  signer.digestSignedAttrs(algo, attrs.data(), static_cast<long>(attrs.size()), true);
  SubPubKeyInfo key;
  key = cert.tbsCertificate.subjectPublicKeyInfo;
  // Only a result of exactly 1 counts as verified; whatever else the key returns, error codes
  // included, refuses the value.
  return key.verifySignatureDigest(signer.signatureAlgorithm, attrs.data(), attrs.size(),
                                   reinterpret_cast<const unsigned char*>(value),
                                   static_cast<unsigned long>(length)) == 1;
}

// EMRV_MSGSIGN: the outside value is no signature of the signer's key over
// the signed attributes.
constexpr int kBadMsgSign = 94;
const char kValueRefused[] = "Tworzenie podpisu PDF. Podpis zewnętrzny nie jest zgodny z certyfikatem.";

}  // namespace

// Must hold before signExternally is called, since that function dereferences both the context and
// its external state without checking them.
bool pdfsign::externalDocumentFlow(const PdfSigner& signer)
{
  return signer.ctx != nullptr && signer.ctx->extSigCtx != nullptr && signer.ctx->extSigCtx->documentFlow;
}

// Runs twice for one signature, steered by state.externalSignature. While that is empty, the run
// stores the attribute digest in the state and returns 0 with `der` empty; once the caller has
// filled it in, the run builds the CMS message into `der`. A result of 0 alone therefore doesn't
// mean that a signature exists.
int pdfsign::signExternally(PdfSigner& signer, GenericFile* output, std::int64_t s, std::int64_t e, std::int64_t length, int addTimeStamp,
                            std::string& der)
{
  der.clear();
  MRVctx* ctx = signer.ctx;
  ExternalSigCtx& state = *ctx->extSigCtx;
  const SignedCertificate* cert = state.certificate;
  if (cert == nullptr)
    return 72;

  SMIMEctx* raw = nullptr;
  int rc = mrvCreateMsgCtxInt(&raw, ctx);
  if (rc != 0) {
    reportError(ctx, std::string(kSigning) + "mrvCreateMsgCtx: " + std::to_string(rc));
    return rc;
  }
  // Owned from here on, so each later return, and the exception below, frees the message.
  std::unique_ptr<SMIMEctx> message(raw);
  rc = mrvProcessMsgInitInt(message.get(), MSG_SIGN | MSG_EXTERNAL_SIGN | (addTimeStamp ? MSG_ADD_TIME_STAMP : 0));
  // Codes from 1 to 10 don't stop the signing; only creating the message context must return
  // exactly 0.
  if (rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvProcessMsgInit: " + std::to_string(rc));
    return rc;
  }
  // The configured hash of the context: the last of the message's digests,
  // as an ordinary signing of the context would use.
  const MessageDigestCtxList& digests = message->getSignEnvMsgCtx()->digests;
  LvHashAlgo algo = digests.size() > 0 ? digests.getHashAlgo(static_cast<int>(digests.size() - 1))
                                       : ctx->cfgManager.getHashAlgo(false, false, false);
  // Last resort when neither the message's digests nor the configuration names a hash.
  if (algo == 0)
    algo = LV_HASH_DHF_ALGO_SHA256;
  const HashAlgo hashAlgo = lvHashAlgo2hashAlgo(algo);
  std::unique_ptr<LvHash> hash(lvHashCreateObject(algo));
  if (!hash || hashAlgo == 0)
    return 113;
  hash->init();
  // Two ranges are hashed, leaving out the gap from s to e that is kept for the signature value.
  // With s = 1000, e = 9000 and length = 10000 these are 1000 octets from 0 and 1000 octets from
  // 9000.
  signer.calcDigest(output, 0, s, e, length - e, nullptr, hash.get());
  hash->finish();
  const unsigned n = hash->getHashOctets();
  std::vector<unsigned char> content(n > 0 ? n : 1);
  hash->getHash(n, content.data());
  // Hands the document digest and its algorithm to the application context in both runs, before
  // the signature value is looked at.
  if (signer.appCtx != nullptr) {
    signer.appCtx->digest.assign(content.begin(), content.begin() + n);
    signer.appCtx->hashAlgo = hashAlgo;
  }

  const std::string b64 = base64(reinterpret_cast<const char*>(content.data()), static_cast<long>(n));
  MemFile info;
  rc = mrvPrepareSignedDataForPDFGF(message.get(), b64.data(), static_cast<long>(b64.size()), algo, cert, &info);
  if (rc > 10)
    return rc;
  SignerInfo* si = firstSigner(message.get());
  if (si == nullptr)
    throw ZirizException("Assertion signerInfo != nullptr failed in src/pdf/pdfexternal");

  if (state.externalSignature.empty()) {
    // First run: the caller signs the digest of these attributes.
    const long octets = msgctx::digestLength(hashAlgo);
    std::vector<unsigned char> attrs(static_cast<std::size_t>(octets > 0 ? octets : 64));
    si->digestSignedAttrs(algo, attrs.data(), static_cast<long>(attrs.size()), true);
    state.digestForExternalSignature.assign(reinterpret_cast<const char*>(attrs.data()), attrs.size());
    // Copied by value because `si` belongs to the message, which is destroyed on return.
    if (!state.signerInfo)
      state.signerInfo.reset(new SignerInfo);
    *state.signerInfo = *si;
    return 0;
  }

  // Second run over the same input: the attributes are those of the first,
  // and the value must be a signature over them.
  const std::string& value = state.externalSignature;
  if (!valueVerifies(*cert, *si, algo, hashAlgo, value.data(), static_cast<long>(value.size()))) {
    reportError(ctx, kValueRefused);
    return kBadMsgSign;
  }
  // The check above takes the raw octets, while the call below takes Base64 text.
  const std::string b64Value = base64(value.data(), static_cast<long>(value.size()));
  rc = mrvAddSignAndTimeStampToSignerInfoGF(message.get(), b64Value.data(), static_cast<long>(b64Value.size()), algo,
                                            addTimeStamp != 0);
  if (rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvAddSignAndTimeStampToSignerInfo: " + std::to_string(rc));
    return rc;
  }
  MemFile out;
  rc = mrvCreateMsgSignatureGF(message.get(), &out);
  if (rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvCreateMsgSignature: " + std::to_string(rc));
    return rc;
  }
  der.assign(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
  // May be a code from 1 to 10 with `der` filled, so a caller must not take every nonzero result
  // as failure.
  return rc;
}

// First half of the flow in which the caller supplies the document digest. The message created
// here goes out through `message` and must be kept for getContentsFromSignature; nothing here
// frees it, even when a later step fails.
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

  // A fresh state drops the digest and outside value of any earlier signing on this context.
  delete ctx->extSigCtx;
  ctx->extSigCtx = new ExternalSigCtx;
  ctx->extSigCtx->signerInfo.reset(new SignerInfo);
  // The copy first: `cert` may be the context's own user certificate.
  SignedCertificate* copy = new SignedCertificate(*cert);
  delete ctx->userCert;
  ctx->userCert = copy;
  cert = copy;
  // The state borrows the object held in ctx->userCert, so replacing that certificate means
  // updating this pointer too.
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
  // Prepared data is written before `rc` is returned, and a failed write gives 62 in its place.
  if (info.len > 0 && out->write(static_cast<std::uint64_t>(info.len), info.pBuf) != 0)
    return 62;
  return rc;
}

// Second half, for the message from getAttributesDigest. `hashAlgo` must be the one used there,
// because the signed attributes are hashed with it again to check the value.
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
  // The user certificate is consulted only when there is no external state; a state without a
  // certificate ends in 72. Past that check `ctx` can't be null.
  const SignedCertificate* cert =
      ctx != nullptr && ctx->extSigCtx != nullptr ? ctx->extSigCtx->certificate : ctx != nullptr ? ctx->userCert : nullptr;
  if (cert == nullptr)
    return 72;

  // The outside value must verify over the signed attributes with the
  // certificate's key before anything is built from it.
  if (!valueVerifies(*cert, *signer, algo, hashAlgo, signature, length)) {
    reportError(ctx, kValueRefused);
    return kBadMsgSign;
  }

  const std::string b64 = base64(signature, length);
  int rc = mrvAddSignAndTimeStampToSignerInfoGF(message, b64.data(), static_cast<long>(b64.size()), algo,
                                                addTimeStamp);
  if (rc > 10)
    return rc;
  MemFile der;
  rc = mrvCreateMsgSignatureGF(message, &der);
  // Stricter than in signExternally: here even codes from 1 to 10 end the call.
  if (rc != 0)
    return rc;
  // Has to precede the padding, because the resize below would silently cut text that is too long.
  if (der.len <= 0 || der.len > kPdfMaxSignatureSize) {
    reportError(ctx, "Tworzenie podpisu PDF. Podpis CMS jest za duży dla pola /Contents: " + std::to_string(der.len));
    return 233;
  }
  std::string hex;
  bin2Hex(reinterpret_cast<const char*>(der.pBuf), static_cast<int>(der.len), false, hex);
  // Fills the fixed width with zeros: 3000 octets of DER give 6000 digits and the rest is '0'. A
  // reader finds the real end from the length inside the DER. The two characters held back leave
  // room for the angle brackets around a PDF hex string, which are not written here.
  hex.resize(static_cast<std::size_t>(kPdfContentsWidth - 2), '0');
  if (out->write(hex.size(), hex.data()) != 0)
    return 62;
  return 0;
}
