// Counter-signatures: a signature over the signature value of an existing
// signer, kept as a counterSignature attribute among that signer's unsigned
// attributes. Counter-signatures may be counter-signed themselves, so the
// signers of a message form a tree; this unit adds one counter-signature to
// every node of the tree, or to the one node the caller chose.
//
// The tree is rewritten in place: each counterSignature attribute that holds
// exactly one value is decoded, changed and written back into that value, so
// attributes that a counter-signature already carries (its time-stamps, its
// own counter-signatures) are kept as they were. Attributes with several
// values are not followed.
#include <exception>
#include <stdexcept>

#include <cstring>

#include "LvSha1.h"
#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/protect/protectgf.h"
#include "src/api/cms/smimectx.h"

namespace {

const char kCounterSignatureOid[] = "1.2.840.113549.1.9.6";
// Counter-signatures nest no deeper than this below a signer: the values of
// unsigned attributes are decoded only here, so the bound keeps a hostile
// message from driving the walk arbitrarily deep.
constexpr std::int32_t kMaxCounterDepth = 32;
constexpr long kOptPkcs7Only = 7;

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimecounter").c_str());
}

// Puts option 7 back to its saved value however the guarded block ends.
class Pkcs7OnlyRestore {
public:
  Pkcs7OnlyRestore(MRVctx* ctx, long saved) : ctx_(ctx), saved_(saved) {}
  ~Pkcs7OnlyRestore() { (void)mrvSetOptionInt(ctx_, kOptPkcs7Only, saved_); }
  Pkcs7OnlyRestore(const Pkcs7OnlyRestore&) = delete;
  Pkcs7OnlyRestore& operator=(const Pkcs7OnlyRestore&) = delete;

private:
  MRVctx* ctx_;
  long saved_;
};

bool isCounterSignature(const Attribute& a) { return a.attrType == kCounterSignatureOid; }

bool certificateHeld(const SignedData& sd, const SignedCertificate& cert)
{
  for (__ListPosition* p = sd.certificates.GetHeadPosition(); p != nullptr;)
    if (*ASNsetList<SignedCertificate>::GetNext(p) == cert)
      return true;
  return false;
}

}  // namespace

void SMIMEctx::signerInfoDigest(const SignerInfo& si, unsigned char out[20])
{
  std::vector<char> der;
  if (si.writeToVector(der) <= 0)
    internalError("SignerInfo encoding");
  LvSha1 h;
  h.process(reinterpret_cast<const unsigned char*>(der.data()), static_cast<unsigned>(der.size()));
  h.getHash(20, out);
}

int SMIMEctx::counterSign(MRVctx* ctx, const std::uint8_t* signatureValue, unsigned length,
                          ASNsetList<Attribute>& attributes)
{
  if (ctx == nullptr)
    internalError("ctx != NULL");
  long saved = 0;
  int rc = mrvGetOptionInt(ctx, kOptPkcs7Only, &saved);
  if (rc > 10)
    return rc;
  if ((rc = mrvSetOptionInt(ctx, kOptPkcs7Only, 1)) > 10)
    return rc;
  std::unique_ptr<SignerInfo> counter;
  try {
    Pkcs7OnlyRestore restore(ctx, saved);
    MemFile in(const_cast<std::uint8_t*>(signatureValue), static_cast<long>(length), 0, 0);
    MemFile out;
    // The counter-signer gets the signed attributes of every signature of the
    // system, without the content type.
    rc = mrvProtectMessageGF(ctx, nullptr, &in, &out, MSG_SIGN | MSG_COUNTER_SIGN);
    if (rc != 0)
      return rc;
    ContentInfo<SignedData> message;
    if (out.len <= 0 ||
        message.readFromBuff(reinterpret_cast<const char*>(out.pBuf), static_cast<long>(out.len), 0) <= 0)
      return 89;
    SignedData& sd = message.content.inner;
    if (sd.signerInfos.GetCount() < 1)
      internalError("signerInfos.GetCount() > 0");
    counter.reset(new SignerInfo());
    *counter = *ASNsetList<SignerInfo>::GetAt(sd.signerInfos.GetHeadPosition());
  } catch (const std::exception&) {
    // The option is back; the cause is not carried out of here.
    throw std::exception();
  }

  if (msgFlags & MSG_ADD_TIME_STAMP) {
    if (!timeStampServersReady())
      return 125;
    if ((rc = addTimeStamp(*counter)) > 10)
      return rc;
  }
  Attribute* a = asnAddNewElement<Attribute>(attributes);
  if (!a->build(kCounterSignatureOid, *counter)) {
    attributes.DeleteTail();
    return 100;
  }
  if (ctx->userCert == nullptr)
    return 67;
  SignedData* target = counterSignedData_ != nullptr ? counterSignedData_ : &reprocessedContentInfo.content.inner;
  if (!certificateHeld(*target, *ctx->userCert)) {
    SignedCertificate* copy = asnAddNewElement<SignedCertificate>(target->certificates);
    *copy = *ctx->userCert;
  }
  target->certificatesPresent = true;
  return 0;
}

int SMIMEctx::counterSignSigner(SignerInfo& si)
{
  const std::string value(si.signature.getMemory() != nullptr ? si.signature.getMemory() : "",
                          static_cast<std::size_t>(si.signature.getContentsLength()));
  const int rc = counterSign(mrvCtx, reinterpret_cast<const std::uint8_t*>(value.data()),
                             static_cast<unsigned>(value.size()), si.unsignedAttrs);
  if (rc == 0)
    si.unsignedAttrsPresent = 1;
  return rc;
}

template <class Fn>
int SMIMEctx::forEachCounterSignature(SignerInfo& si, Fn fn)
{
  if (!si.unsignedAttrsPresent)
    return 0;
  // Counter-signatures added below are appended to this list: only the ones
  // present now are visited.
  std::vector<Attribute*> present;
  for (__ListPosition* p = si.unsignedAttrs.GetHeadPosition(); p != nullptr;) {
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (isCounterSignature(*a) && a->getValueCount() == 1)
      present.push_back(a);
  }
  int index = 0;
  for (Attribute* a : present) {
    ++index;
    SignerInfo child;
    if (!a->getValue(child, 0))
      continue;
    bool changed = false;
    const int rc = fn(child, index, changed);
    if (changed && !a->setValue(child))
      return 100;
    if (rc != 0)
      return rc;
  }
  return 0;
}

int SMIMEctx::counterSignTree(SignerInfo& si, std::int32_t depth)
{
  if (depth > kMaxCounterDepth)
    return 89;
  int rc = forEachCounterSignature(si, [this, depth](SignerInfo& child, int, bool& changed) {
    const int r = counterSignTree(child, depth + 1);
    changed = r == 0;
    return r > 10 ? r : 0;
  });
  if (rc > 10)
    return rc;
  return counterSignSigner(si);
}

int SMIMEctx::counterSignTarget(SignerInfo& si, std::int32_t depth, const std::string& id, bool& found)
{
  if (depth == counterSigTarget.targetDepth) {
    if (!counterSigTarget.targetId.empty() && counterSigTarget.targetId != id)
      return 0;
    unsigned char digest[20];
    signerInfoDigest(si, digest);
    if (std::memcmp(digest, counterSigTarget.targetDigest, sizeof digest) != 0)
      return 0;
    found = true;
    return counterSignSigner(si);
  }
  if (depth > counterSigTarget.targetDepth || depth > kMaxCounterDepth)
    return 0;
  return forEachCounterSignature(si, [&](SignerInfo& child, int index, bool& changed) {
    const int r = counterSignTarget(child, depth + 1, id + "." + std::to_string(index), found);
    changed = found;
    if (r > 10)
      return r;
    // Found: no further sibling is looked at.
    return found ? -1 : 0;
  });
}

int SMIMEctx::addCounterSignature(SignedData* sd)
{
  if (sd == nullptr)
    internalError("signedData != NULL");
  counterSignedData_ = sd;
  struct Reset {
    SignedData*& p;
    ~Reset() { p = nullptr; }
  } reset{counterSignedData_};

  int index = 0;
  bool found = false;
  for (__ListPosition* p = sd->signerInfos.GetHeadPosition(); p != nullptr && !found;) {
    SignerInfo& si = *ASNsetList<SignerInfo>::GetNext(p);
    ++index;
    int rc = 0;
    if (counterSigTarget.targetDepth <= 0) {
      rc = counterSignTree(si, 1);
      si.unsignedAttrsPresent = si.unsignedAttrs.GetCount() > 0 ? 1 : si.unsignedAttrsPresent;
    } else {
      rc = counterSignTarget(si, 1, std::to_string(index), found);
    }
    if (rc > 10)
      return rc;
  }
  return 0;
}

int SMIMEctx::addCounterSignatureTimeStamps(SignerInfo& signer) { return stampCounterSignatures(signer, 1); }

int SMIMEctx::stampCounterSignatures(SignerInfo& signer, std::int32_t depth)
{
  if (depth > kMaxCounterDepth)
    return 89;
  // Each counter-signature is stamped below first, then on itself, and
  // written back into its attribute value; attributes with several values
  // and values that do not decode stay as they are.
  return forEachCounterSignature(signer, [this, depth](SignerInfo& child, int, bool& changed) {
    int rc = stampCounterSignatures(child, depth + 1);
    if (rc <= 10)
      rc = addTimeStamp(child);
    // What was added before a failure is kept, as for the signers.
    changed = true;
    return rc > 10 ? rc : 0;
  });
}
