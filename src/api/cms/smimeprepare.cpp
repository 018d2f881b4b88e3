// A signature made outside the engine (a PDF signed with another party's
// key), in two calls: the first builds the signer information over the
// document digest and hands out the DigestInfo of its signed attributes, the
// second puts the value made outside into the signer and may time-stamp it.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvHashFactory.h"
#include "algmap.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/core/base64api.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/api/cms/smimeguards.h"
#include "src/src/net/tsclient.h"

namespace {

const char kSignatureTimeStampOid[] = "1.2.840.113549.1.9.16.2.14";

[[noreturn]] void internalError(const std::string& expr)
{
  throw ZirizException(("Assertion " + expr + " failed in src/api/smimeprepare").c_str());
}

bool isSha2(LvHashAlgo h) { return h >= LV_HASH_DHF_ALGO_SHA224 && h <= LV_HASH_DHF_ALGO_SHA512; }

int digestLength(LvHashAlgo h)
{
  try {
    return static_cast<int>(LvGenericHash::getGenericHashOctets(h));
  } catch (const std::exception&) {
    return 0;
  }
}

// The octets of a Base64 text, decoded through the interface's own entry so
// that its call log records the call; empty when it is malformed or holds
// nothing.
std::vector<unsigned char> decodeBase64(const char* text, long length)
{
  std::vector<unsigned char> out;
  if (text == nullptr || length <= 0)
    return out;
  void* buffer = nullptr;
  long n = 0;
  if (mrvBase64DecodeMem(text, length, &buffer, &n) != 0 || buffer == nullptr || n <= 0) {
    if (buffer != nullptr)
      mrvDeleteBufferAPI(buffer, n > 0 ? n : 0);
    return out;
  }
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  out.assign(p, p + n);
  mrvDeleteBufferAPI(buffer, n);
  return out;
}

std::vector<unsigned char> digestOf(LvHashAlgo algo, const unsigned char* p, std::size_t n)
{
  const int octets = digestLength(algo);
  if (octets <= 0)
    internalError("digest length of the hash");
  std::vector<unsigned char> out(static_cast<std::size_t>(octets));
  try {
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    h->init();
    if (n > 0)
      h->step(p, static_cast<unsigned>(n));
    h->finish();
    h->getHash(static_cast<unsigned>(octets), out.data());
  } catch (const ZirizException&) {
    throw;
  } catch (const std::exception& e) {
    internalError(std::string("digest of the signature value: ") + e.what());
  }
  return out;
}

}  // namespace

int SMIMEctx::prepareSignedData(SignedData* sd, const char* digest, long digestLen, LvHashAlgo hash,
                                const SignedCertificate* cert, GenericFile* out)
{
  if (mrvCtx == nullptr || sd == nullptr || out == nullptr)
    return 20;
  if (cert == nullptr)
    return 72;

  // The certificate digest of the signing-certificate attribute.
  const LvHashAlgo certHash = isSha2(hash) ? hash : LV_HASH_DHF_ALGO_SHA1;
  const int certDigestLen = digestLength(certHash);
  const int hashLen = digestLength(hash);
  ASNobjectId hashOid;
  int oidLen = 0;
  if (certDigestLen <= 0 || hashLen <= 0 || digestToOidAndLen(hash, &hashOid, &oidLen) == nullptr) {
    reportError("Niepoprawna wartość algorytmu funkcji skrótu");
    return 113;
  }
  std::vector<unsigned char> certDigest(static_cast<std::size_t>(certDigestLen));
  cert->computeDigest(certHash, certDigest.data(), certDigestLen);

  const DistinguishedName& issuer = cert->tbsCertificate.issuer;
  const ASNinteger& serial = cert->tbsCertificate.serialNumber;
  if (issuer.GetCount() == 0) {
    reportError("Nie znaleziono identyfikatora wyróżniającego wystawcy certyfikatu użytkownika");
    return 67;
  }
  if (serial == 0ULL) {
    reportError("Nie znaleziono numeru seryjnego certyfikatu użytkownika");
    return 113;
  }
  // The document digest must be one of the signer's hash: a signer whose
  // messageDigest has another length could never verify.
  const std::vector<unsigned char> documentDigest = decodeBase64(digest, digestLen);
  if (documentDigest.size() != static_cast<std::size_t>(hashLen))
    return 20;

  const int scheme = static_cast<int>(KeyManager::getKeyScheme(*cert));
  std::unique_ptr<SignerInfo> si(new SignerInfo());
  int rc = newSignerInfo(*si, hash, scheme, issuer, serial, certDigest.data(), certDigestLen, cert);
  if (rc > 10)
    return rc;
  ASNoctstr md;
  if (md.build(reinterpret_cast<const char*>(documentDigest.data()), documentDigest.size()) <= 0 ||
      !addAttribute(si->signedAttrs, OID_PKCS9_MESSAGE_DIGEST, md, true))
    return 100;
  si->signedAttrsPresent = 1;

  // DigestInfo { { hash, NULL }, digest of the signed attributes as a SET }.
  std::vector<unsigned char> attrsDigest(static_cast<std::size_t>(hashLen));
  si->digestSignedAttrs(hash, attrsDigest.data(), static_cast<long>(attrsDigest.size()), true);
  AlgorithmIdentifier algorithm;
  ASNnull null;
  ASNoctstr value;
  if (!algorithm.build(hashOid, &null) ||
      value.build(reinterpret_cast<const char*>(attrsDigest.data()), attrsDigest.size()) <= 0)
    return 113;
  MemFile body;
  if (algorithm.write(&body) <= 0 || value.write(&body) <= 0)
    return 113;
  // The body is at most a few dozen octets: short or one-octet long form.
  if (body.len > 255)
    internalError("DigestInfo length");
  unsigned char header[3] = {0x30, static_cast<unsigned char>(body.len), 0};
  std::size_t hn = 2;
  if (body.len >= 0x80) {
    header[1] = 0x81;
    header[2] = static_cast<unsigned char>(body.len);
    hn = 3;
  }
  if (out->write(hn, header) != 0 || out->write(static_cast<std::size_t>(body.len), body.pBuf) != 0)
    return 113;

  addDigestAlgorithmToSignedData(*sd, hash);
  bool held = false;
  for (__ListPosition* p = sd->certificates.GetHeadPosition(); p != nullptr && !held;)
    held = *sd->certificates.GetNext(p) == *cert;
  if (!held) {
    std::unique_ptr<SignedCertificate> copy(new SignedCertificate());
    *copy = *cert;
    if (sd->certificates.Add(copy.get()) != 1)
      return 100;
    copy.release();
  }
  sd->certificatesPresent = true;
  if (sd->signerInfos.Add(si.get()) != 1)
    return 100;
  si.release();
  return 0;
}

int SMIMEctx::addSignAndTimeStampToSignerInfo(SignerInfo* signer, const char* sig, long sigLen, LvHashAlgo hash,
                                              bool timeStamp)
{
  if (mrvCtx == nullptr || signer == nullptr)
    return 20;
  const std::vector<unsigned char> value = decodeBase64(sig, sigLen);
  if (value.empty())
    return 20;
  if (signer->signature.build(reinterpret_cast<const char*>(value.data()), value.size()) <= 0)
    return 100;
  if (!timeStamp)
    return 0;

  if (mrvCtx->profile == nullptr || !mrvCtx->netManager.isAvailable(SU_DAT, nullptr)) {
    reportError("Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
    return 125;
  }
  const std::vector<unsigned char> d = digestOf(hash, value.data(), value.size());
  TimeStampResponses responses;
  const int rc = getTimeStampToken(mrvCtx, mrvCtx, d.data(), static_cast<unsigned>(d.size()), hash, &responses);
  if (rc > 10)
    return rc;
  for (TimeStampResponse* r : responses) {
    if (r == nullptr || !r->timeStampTokenPresent)
      continue;
    Attribute* a = asnAddNewElement<Attribute>(signer->unsignedAttrs);
    if (!a->build(kSignatureTimeStampOid, r->timeStampToken)) {
      signer->unsignedAttrs.DeleteTail();
      return 100;
    }
    signer->unsignedAttrsPresent = 1;
  }
  return 0;
}
