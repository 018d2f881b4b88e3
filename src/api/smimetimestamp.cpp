// Signature time-stamps on the signers of a message: the digest of a
// signer's signature value goes to the time-stamp servers of the profile,
// and each token that comes back becomes one signatureTimeStampToken
// attribute of the signer.
#include <memory>
#include <stdexcept>
#include <vector>

#include "LvHashFactory.h"
#include "libut/ZirizException.h"
#include "src/api/mrvctx.h"
#include "src/api/smimectx.h"
#include "src/src/tsclient.h"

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
  const int rc = getTimeStampToken(mrvCtx, tsaCtx != nullptr ? tsaCtx : mrvCtx, digest.data(),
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

int SMIMEctx::addTimeStamps(SignedData* sd)
{
  if (sd == nullptr)
    internalError("signedData != NULL");
  if (mrvCtx->profile == nullptr || !mrvCtx->netManager.isAvailable(SU_DAT, nullptr)) {
    reportError("Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
    return 125;
  }
  for (__ListPosition* p = sd->signerInfos.GetHeadPosition(); p != nullptr;) {
    const int rc = addTimeStamp(*ASNsetList<SignerInfo>::GetNext(p));
    if (rc > 10)
      return rc;
  }
  return 0;
}
