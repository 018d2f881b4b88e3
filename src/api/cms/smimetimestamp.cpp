// Signature time-stamps on the signers of a message: the digest of a
// signer's signature value goes to the time-stamp servers of the profile,
// and each token that comes back becomes one signatureTimeStampToken
// attribute of the signer. The long and archive forms of a re-processed
// message verify each signer first and then extend it.
#include <memory>
#include <stdexcept>
#include <vector>

#include "LvHashFactory.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/cms/smimectx.h"
#include "src/src/net/tsclient.h"

namespace {

const char kSignatureTimeStampOid[] = "1.2.840.113549.1.9.16.2.14";

[[noreturn]] void internalError(const std::string& expr)
{
  throw ZirizException(("Assertion " + expr + " failed in src/api/smimetimestamp").c_str());
}

std::vector<unsigned char> digestOf(LvHashAlgo algo, const ASNoctstr& value)
{
  unsigned octets = 0;
  try {
    octets = LvGenericHash::getGenericHashOctets(algo);
  } catch (const std::exception&) {
    octets = 0;
  }
  if (octets == 0)
    internalError("digest length of the hash");
  std::vector<unsigned char> out(octets);
  try {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    h->init();
    const long n = value.getContentsLength();
    if (n > 0)
      h->step(reinterpret_cast<const unsigned char*>(value.getMemory()), static_cast<unsigned>(n));
    h->finish();
    h->getHash(octets, out.data());
  } catch (const ZirizException&) {
    throw;
  } catch (const std::exception& e) {
    internalError(std::string("digest of the signature value: ") + e.what());
  }
  return out;
}

}  // namespace

int SMIMEctx::addTimeStamp(SignerInfo& signer)
{
  if (mrvCtx == nullptr)
    internalError("mrvCtx != NULL");
  const LvHashAlgo hash = mrvCtx->cfgManager.getHashAlgo(false, true, false);
  const std::vector<unsigned char> digest = digestOf(hash, signer.signature);
  TimeStampResponses responses;
  const int rc = getTimeStampToken(mrvCtx, timeStampCtx(), digest.data(),
                                   static_cast<unsigned>(digest.size()), hash, &responses);
  if (rc > 10)
    return rc;
  for (TimeStampResponse* r : responses) {
    if (r == nullptr || !r->timeStampTokenPresent)
      continue;
    Attribute* a = asnAddNewElement<Attribute>(signer.unsignedAttrs);
    if (!a->build(kSignatureTimeStampOid, r->timeStampToken)) {
      signer.unsignedAttrs.DeleteTail();
      return 100;
    }
    signer.unsignedAttrsPresent = 1;
  }
  return 0;
}

bool SMIMEctx::timeStampServersReady()
{
  // The servers are those of the context the tokens are asked from, so a
  // signing context that works offline still gets tokens through a
  // separate time-stamp context.
  MRVctx* servers = timeStampCtx();
  if (servers == nullptr)
    internalError("mrvCtx != NULL");
  if (servers->profile != nullptr && servers->netManager.isAvailable(SU_DAT, nullptr))
    return true;
  reportError("Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
  return false;
}

int SMIMEctx::addTimeStamps(SignedData* sd)
{
  if (sd == nullptr)
    internalError("signedData != NULL");
  if (!timeStampServersReady())
    return 125;
  // Counter-signatures first, each subtree bottom-up, then the signer.
  for (__ListPosition* p = sd->signerInfos.GetHeadPosition(); p != nullptr;) {
    SignerInfo& si = *ASNsetList<SignerInfo>::GetNext(p);
    int rc = addCounterSignatureTimeStamps(si);
    if (rc > 10)
      return rc;
    if ((rc = addTimeStamp(si)) > 10)
      return rc;
  }
  return 0;
}

// --- the long and archive forms -------------------------------------------------------

namespace {

const char kArchiveCreation[] = "Błąd podczas tworzenia postaci archiwalnej: ";

// A signer's verification and its properties, kept until the archive
// time-stamps are added after the last signer.
struct VerifiedSigner {
  std::unique_ptr<SignaturePropertiesPkcs7> props;
  std::unique_ptr<SignatureVerifier> verifier;
};

}  // namespace

int SMIMEctx::verifyForForm(SignedData& sd, SignerInfo& si, MsgCtx* layer,
                            std::unique_ptr<SignaturePropertiesPkcs7>& props,
                            std::unique_ptr<SignatureVerifier>& verifier)
{
  // The CRL needed for the form may be older than the signature only when
  // option 35 allows it.
  const bool newCrlNeeded = mrvCtx->cfgManager.getIntOpt(35) != 0;
  props.reset(new SignaturePropertiesPkcs7(mrvCtx, layer, &sd, &si, false, false));
  verifier.reset(new SignatureVerifier(mrvCtx));
  verifier->collectArchiveItems = true;
  SigInfo result;
  verifier->verifySignatureETSI(&result, props.get(), timemark, mrvCtx->currentTime);
  if (result.status == 4 || (result.status == 3 && !newCrlNeeded && result.reason == 11))
    return 0;
  const char* statusText = nullptr;
  bool warning = false;
  switch (result.status) {
  case 2: statusText = "Podpis negatywnie zweryfikowany"; break;
  case 3:
    statusText = "Podpis niekompletnie zweryfikowany";
    warning = true;
    break;
  case 1: statusText = "Brak możliwości przystąpienia do weryfikacji podpisu"; break;
  default: internalError("verification status 1 to 4");
  }
  reportError(kArchiveCreation);
  if (warning) {
    InfoFile::Tag t("W");
    t.msgClass = 3;
    mrvCtx->report << t << statusText;
  } else {
    reportError(statusText);
  }
  const char* reasonText = mrvReasonTextAPI(static_cast<int>(result.reason));
  reportError(std::string("Powód: ") + (reasonText != nullptr ? reasonText : ""));
  return 156;
}

int SMIMEctx::addArchiveForm(int form)
{
  if (mrvCtx == nullptr)
    internalError("mrvCtx != NULL");
  if (form != MSG_ADD_LONG && form != MSG_ADD_ARCHIVE)
    form = (form & MSG_ADD_ARCHIVE) ? MSG_ADD_ARCHIVE : MSG_ADD_LONG;
  SignedData& sd = reprocessedData();
  MsgCtx* layer = &innerPipe.msgCtx;
  std::vector<VerifiedSigner> kept;
  try {
    for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr;) {
      SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
      VerifiedSigner v;
      const int rc = verifyForForm(sd, *si, layer, v.props, v.verifier);
      if (rc != 0)
        return rc;
      if (v.props->form <= 8)
        v.verifier->addLongForm(v.props.get());
      if (form == MSG_ADD_ARCHIVE)
        kept.push_back(std::move(v));
    }
    for (VerifiedSigner& v : kept)
      v.verifier->addArchiveForm(v.props.get(), timeStampCtx());
  } catch (const MrvApiException& e) {
    return e.getCode();
  }
  return 0;
}

int SMIMEctx::addFormsToNewSigner(SignedData& sd, SignerInfo& si)
{
  if (mrvCtx == nullptr)
    internalError("mrvCtx != NULL");
  try {
    VerifiedSigner v;
    const int rc = verifyForForm(sd, si, getSignEnvMsgCtx(), v.props, v.verifier);
    if (rc != 0)
      return rc;
    if (v.props->form <= 8)
      v.verifier->addLongForm(v.props.get());
    if (msgFlags & MSG_ADD_ARCHIVE)
      v.verifier->addArchiveForm(v.props.get(), timeStampCtx());
  } catch (const MrvApiException& e) {
    return e.getCode();
  }
  return 0;
}
