// The signed layer of the message context: the SignedData fields, the signer
// information with its CAdES signed attributes, and the signature that the
// key manager makes over them.
#include <ctime>
#include <stdexcept>

#include "Base64.h"
#include "LvException.h"
#include "LvHashFactory.h"
#include "algmap.h"
#include "asnoids.h"
#include "essattr.h"
#include "libut/ZirizException.h"
#include "src/api/cades/commitmenttypeindication.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepolicyid.h"
#include "src/api/cms/smimectx.h"
#include "src/api/cms/smimeguards.h"
#include "x509time.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimesign").c_str());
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

// The scheme named by a signature algorithm identifier (-1 none).
int schemeOfAlgorithm(const AlgorithmIdentifier& id)
{
  if (id.algorithm == OID_RSASSA_PSS)
    return KS_RSAPSS;
  if (isRsaPkcsV15SigAndDigOid(id.algorithm) || id.algorithm == OID_rsaEncryption)
    return KS_RSA;
  if (isECDsaSigAndDigOid(id.algorithm))
    return KS_ECDSA;
  if (isDsaSigAndDigOid(id.algorithm))
    return KS_DSA;
  return -1;
}

const ASNobjectId* commitmentOid(int value)
{
  switch (value) {
  case 1: return &OID_PKCS9_proofOfOrigin;
  case 2: return &OID_PKCS9_proofOfReceipt;
  case 3: return &OID_PKCS9_proofOfDelivery;
  case 4: return &OID_PKCS9_proofOfSender;
  case 5: return &OID_PKCS9_proofOfApproval;
  case 6: return &OID_PKCS9_proofOfCreation;
  default: return nullptr;
  }
}

std::string base64Decode(const std::string& text)
{
  MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0);
  MemFile out;
  DecodeBase64 dec;
  const int rc = dec.doData(in, true, out);
  if ((rc != 0 && rc != 4) || out.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

void fillIssuerSerial(IssuerSerial& is, const DistinguishedName& issuer, const ASNinteger& serial)
{
  GeneralName* name = asnAddNewElement<GeneralName>(is.issuer);
  name->build(issuer);
  is.serial = serial;
}

}  // namespace

void smimeSigningTime(long long seconds, X509time& out)
{
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr)
    internalError("gmtime_r");
  out.build(tm, true);
  const int year = tm.tm_year + 1900;
  // UTCTime through 2049, GeneralizedTime from 2050 on.
  out.setType(year >= 1950 && year <= 2049 ? X509time::UTC_TIME : X509time::GENERALIZED_TIME);
}

int SMIMEctx::initSignedData(SignedData& sd)
{
  const char* type = mrvCtx != nullptr ? mrvCtx->cfgManager.getStringOpt(36) : nullptr;
  if (msgFlags & MSG_IS_TIME_STAMP) {
    sd.version = 3ULL;
    sd.encapContentInfo.contentType = OID_CT_TSTInfo;
  } else if (type != nullptr && *type != '\0') {
    sd.version = 3ULL;
    if (sd.encapContentInfo.contentType.build(type) <= 0)
      internalError("contentType.build(option 36)");
  } else {
    sd.version = 1ULL;
    sd.encapContentInfo.contentType = OID_PKCS7_DATA;
  }
  sd.encapContentInfo.contentPresent = 0;
  return 0;
}

int SMIMEctx::addDigestAlgorithmToSignedDataStatic(SignedData& sd, LvHashAlgo hash)
{
  ASNobjectId oid;
  int len = 0;
  if (digestToOidAndLen(hash, &oid, &len) == nullptr)
    internalError("digestToOidAndLen(hash)");
  sd.addDigestAlgorithmToSignedData(hash);
  return 0;
}

int SMIMEctx::addDigestAlgorithmToSignedData(SignedData& sd, LvHashAlgo hash)
{
  return addDigestAlgorithmToSignedDataStatic(sd, hash);
}

int SMIMEctx::newSignerInfo(SignerInfo& si, LvHashAlgo hash, int scheme, const DistinguishedName& issuer,
                            const ASNinteger& serial, const unsigned char* certDigest, int certDigestLen,
                            const SignedCertificate* cert)
{
  ASNobjectId hashOid;
  int hashLen = 0;
  if (digestToOidAndLen(hash, &hashOid, &hashLen) == nullptr || !si.digestAlgorithm.buildDigestAlgoId(hash))
    internalError("digestToOidAndLen(hash)");
  si.version = 1ULL;

  SignedData helper;
  try {
    switch (scheme) {
    case KS_RSA: helper.attrForPkcs(&si, hash); break;
    case KS_DSA:
      if (!si.signatureAlgorithm.buildDsaSignAlgoId(hash))
        throw std::runtime_error("dsa");
      break;
    case KS_ECDSA: helper.attrForECDsa(&si, hash); break;
    case KS_RSAPSS: helper.attrForPss(&si, hash, cert, LV_MGF_ALGO_MGF1); break;
    default: throw ZirizException("Niepoprawny schemat podpisu");
    }
  } catch (const ZirizException&) {
    throw;
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).find("Niepoprawne parametry") != std::string::npos) {
      reportError("Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
      return 67;
    }
    reportError("Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
    return 113;
  }
  si.issuerAndSerialNumber.issuer = issuer;
  si.issuerAndSerialNumber.serialNumber = serial;
  si.sidIsKeyId = 0;

  const int commitment = mrvCtx->cfgManager.getIntOpt(28);
  const int useSigningTime = mrvCtx->cfgManager.getIntOpt(52);
  if (commitment < 0 || commitment > 6)
    internalError("commitmentType <= 6");

  // 1. content type; a counter-signature has none, since what it signs is a
  // signature value and not content.
  const bool counterSigner = (msgFlags & MSG_COUNTER_SIGN) != 0;
  ASNobjectId contentType;
  const char* type36 = mrvCtx->cfgManager.getStringOpt(36);
  if (reprocessState_.complete)
    contentType = signedData().encapContentInfo.contentType;  // a signer joining an existing message
  else if (msgFlags & MSG_IS_TIME_STAMP)
    contentType = OID_CT_TSTInfo;
  else if (type36 != nullptr && *type36 != '\0')
    contentType.build(type36);
  else
    contentType = OID_PKCS7_DATA;
  bool ok = counterSigner || addAttribute(si.signedAttrs, OID_PKCS9_CONTENT_TYPE, contentType, true);

  // 2. signing certificate, by the hash
  if (ok && isSha2(hash)) {
    SigningCertificateV2 sc;
    ESSCertIDV2* id = asnAddNewElement<ESSCertIDV2>(sc.certs);
    ok = id->hashAlgorithm.build(hashOid, nullptr) &&
         id->certHash.build(reinterpret_cast<const char*>(certDigest), static_cast<unsigned long>(certDigestLen)) > 0;
    fillIssuerSerial(id->issuerSerial, issuer, serial);
    id->issuerSerialPresent = true;
    ok = ok && addAttribute(si.signedAttrs, OID_PKCS9_signingCertificateV2, sc, true);
  } else if (ok) {
    SigningCertificate sc;
    ESSCertID* id = asnAddNewElement<ESSCertID>(sc.certs);
    ok = id->certHash.build(reinterpret_cast<const char*>(certDigest),
                            static_cast<unsigned long>(certDigestLen < 20 ? certDigestLen : 20)) > 0;
    fillIssuerSerial(id->issuerSerial, issuer, serial);
    id->issuerSerialPresent = true;
    ok = ok && addAttribute(si.signedAttrs, OID_PKCS9_signingCertificate, sc, true);
  }

  // 3. signing time
  if (ok && useSigningTime != 0) {
    // The context's current time (UTC) when the caller set one, else the clock.
    long long seconds = static_cast<long long>(std::time(nullptr));
    if (const ASNgenTime* set = mrvCtx->currentTime) {
      std::tm tm{};
      tm.tm_year = set->year - 1900;
      tm.tm_mon = set->month - 1;
      tm.tm_mday = set->day;
      tm.tm_hour = set->hour;
      tm.tm_min = set->minute;
      tm.tm_sec = set->second;
      seconds = static_cast<long long>(::timegm(&tm));
    }
    X509time now;
    smimeSigningTime(seconds, now);
    ok = addAttribute(si.signedAttrs, OID_PKCS9_signingTime, now, true);
  }

  // 4. signature policy
  const ConfigurationManager& cfg = mrvCtx->cfgManager;
  if (ok && !cfg.getSigPolicyOid().empty() && !cfg.getSigPolicyHashB64().empty() &&
      cfg.getSigPolicyHashAlgo() != 0) {
    const std::string policyHash = base64Decode(cfg.getSigPolicyHashB64());
    if (policyHash.empty()) {
      reportError("Błąd pobrania wartości opcji polityki podpisu: SigPolicyHash");
      return 141;
    }
    SignaturePolicyId policy;
    ASNobjectId policyHashOid;
    int n = 0;
    ok = policy.sigPolicyId.build(cfg.getSigPolicyOid().c_str()) > 0 &&
         digestToOidAndLen(cfg.getSigPolicyHashAlgo(), &policyHashOid, &n) != nullptr &&
         policy.sigPolicyHash.hashAlgorithm.build(policyHashOid, nullptr) &&
         policy.sigPolicyHash.hashValue.build(policyHash) > 0;
    ok = ok && addAttribute(si.signedAttrs, OID_ets_sigPolicyId, policy, true);
  }

  // 5. commitment type
  if (ok && commitment != 0) {
    CommitmentTypeIndication cti;
    cti.commitmentTypeId = *commitmentOid(commitment);
    ok = addAttribute(si.signedAttrs, OID_PKCS9_commitmentType, cti, true);
  }

  // 6. content hints
  const char* hintType = cfg.getStringOpt(42);
  if (ok && hintType != nullptr && *hintType != '\0') {
    ContentHints hints;
    const char* description = cfg.getStringOpt(43);
    hints.descriptionPresent = 0;
    if (description != nullptr && *description != '\0') {
      hints.contentDescription.build(description);
      hints.descriptionPresent = 1;
    }
    ok = hints.contentType.build(hintType) > 0 && addAttribute(si.signedAttrs, OID_PKCS9_contentHint, hints, true);
  }
  if (!ok)
    return 100;
  si.signedAttrsPresent = 1;
  return 0;
}

int SMIMEctx::chooseSchemeAndHash(int keyScheme, const SignedCertificate* cert, LvHashAlgo& hash, int& scheme,
                                  const AlgorithmIdentifier*& sigParams)
{
  ConfigurationManager& cfg = mrvCtx->cfgManager;
  AlgorithmIdentifier configured;
  scheme = keyScheme;
  if (cfg.getSignatureAlgorithmIdentifier(configured, false)) {
    const int s = schemeOfAlgorithm(configured);
    LvHashAlgo h = LV_HASH_DHF_ALGO_SHA256;
    signatureAlgoIdToDigestParameters(configured, &h, nullptr);
    if (s != keyScheme && !(keyScheme == KS_RSA && s == KS_RSAPSS)) {
      reportError("Schemat podpisu użytkownika niezgodny z algorytmem klucza do podpisywania");
      return 113;
    }
    scheme = s;
    hash = h;
  } else {
    hash = cfg.getHashAlgo(false, false, false);
    if (hash == 0)
      hash = ConfigurationManager::getDefaultHashAlgo(keyScheme);
  }
  if (scheme < 0) {
    reportError("Nieokreślony schemat podpisu użytkownika");
    return 113;
  }
  sigParams = nullptr;
  if (scheme == KS_RSAPSS && cert != nullptr) {
    const AlgorithmIdentifier& key = cert->tbsCertificate.subjectPublicKeyInfo.algorithm;
    if (key.algorithm == OID_RSASSA_PSS && key.parametersPresent) {
      LvHashAlgo ph = hash, mh = hash;
      LvMgfAlgo mgf{};
      unsigned long salt = 0, trailer = 0;
      bool present = false;
      if (!rsaPssAlgoIdToSignatureParams(key, &ph, &salt, &mgf, &mh, &trailer, &present)) {
        reportError("Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
        return 67;
      }
      hash = ph;
      sigParams = &key;
    }
  }
  return 0;
}

int SMIMEctx::addSignature(SignedData& sd)
{
  if (mrvCtx == nullptr)
    return 20;
  KeyManager& km = mrvCtx->keyManager;
  if (mrvCtx->userCert == nullptr) {
    const int rc = mrvCtx->loadUserCertificate();
    if (rc != 0)
      return rc;
  }
  const SignedCertificate* cert = mrvCtx->userCert;
  if (cert == nullptr)
    return 72;
  const DistinguishedName& issuer = cert->tbsCertificate.issuer;
  const ASNinteger& serial = cert->tbsCertificate.serialNumber;
  const int keyScheme = km.signKeyScheme != KS_NONE ? static_cast<int>(km.signKeyScheme)
                                                    : static_cast<int>(KeyManager::getKeyScheme(*cert));

  LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256;
  int scheme = keyScheme;
  const AlgorithmIdentifier* sigParams = nullptr;
  int rc = chooseSchemeAndHash(keyScheme, cert, hash, scheme, sigParams);
  if (rc != 0)
    return rc;

  // The certificate digest of the signing-certificate attribute.
  const LvHashAlgo certHash = isSha2(hash) ? hash : LV_HASH_DHF_ALGO_SHA1;
  const int certDigestLen = digestLength(certHash);
  if (certDigestLen <= 0) {
    reportError("Niepoprawna wartość algorytmu funkcji skrótu");
    return 113;
  }
  std::vector<unsigned char> certDigest(static_cast<std::size_t>(certDigestLen));
  cert->computeDigest(certHash, certDigest.data(), certDigestLen);

  addDigestAlgorithmToSignedData(sd, hash);

  std::unique_ptr<SignerInfo> si(new SignerInfo());
  rc = newSignerInfo(*si, hash, scheme, issuer, serial, certDigest.data(), certDigestLen, cert);
  if (rc > 10)
    return rc;

  const int addSigner = (msgFlags & MSG_TIME_STAMP_REQ) ? 1 : mrvCtx->cfgManager.getIntOpt(2);
  if (addSigner < 0 || addSigner > 2)
    internalError("addSignerMode <= 2");
  bool certAdded = false;
  if (addSigner == 1) {
    bool held = false;
    for (__ListPosition* p = sd.certificates.GetHeadPosition(); p != nullptr && !held;)
      held = *sd.certificates.GetNext(p) == *cert;
    if (!held) {
      SignedCertificate* copy = asnAddNewElement<SignedCertificate>(sd.certificates);
      *copy = *cert;
      certAdded = true;
    }
    sd.certificatesPresent = true;
  }

  rc = createSignature(sd, *si, hash, sigParams);
  // The long and archive forms build on the signature time-stamp.
  const bool forms = newSignerForms_;
  if (rc == 0 && ((msgFlags & MSG_ADD_TIME_STAMP) || forms) && !(msgFlags & MSG_TIME_STAMP_REQ)) {
    if (!timeStampServersReady()) {
      rc = 125;
    } else {
      rc = addTimeStamp(*si);
    }
  }
  if (rc > 10) {
    if (certAdded)
      sd.certificates.DeleteTail();
    return rc;
  }
  if (sd.signerInfos.Add(si.get()) != 1) {
    if (certAdded)
      sd.certificates.DeleteTail();
    return 100;
  }
  SignerInfo* added = si.release();
  if (!forms)
    return 0;
  // The new signer is verified and extended where it stands in the message;
  // one that cannot be is taken out again.
  rc = addFormsToNewSigner(sd, *added);
  if (rc > 10) {
    for (__ListPosition* p = sd.signerInfos.GetTailPosition(); p != nullptr;) {
      __ListPosition* here = p;
      if (ASNsetList<SignerInfo>::GetPrev(p) == added) {
        sd.signerInfos.RemoveAt(here);
        delete added;
        break;
      }
    }
    // The archive digest sorts the certificates: the copy is found by value.
    for (__ListPosition* p = sd.certificates.GetHeadPosition(); certAdded && p != nullptr;) {
      __ListPosition* here = p;
      SignedCertificate* c = ASNsetList<SignedCertificate>::GetNext(p);
      if (*c == *cert) {
        sd.certificates.RemoveAt(here);
        delete c;
        certAdded = false;
      }
    }
    return rc;
  }
  return 0;
}

int SMIMEctx::createSignature(SignedData&, SignerInfo& si, LvHashAlgo hash, const AlgorithmIdentifier* sigParams)
{
  (void)sigParams;
  MsgCtx* layer = getSignEnvMsgCtx();
  std::vector<unsigned char> content;
  // The stored digest counts only when it is a digest under this signer's
  // hash; otherwise the layer's running digest of that hash is finished.
  if (storedDigestAlgo != 0 && storedDigestAlgo == hash) {
    content = storedDigest;
  } else {
    MessageDigestCtx* d = layer->digests.getHashCtx(hash);
    if (d == nullptr) {
      reportError("Brak obliczonego skrótu z wiadomości");
      return 113;
    }
    if (!d->isFinished())
      d->finish();
    std::string value;
    if (d->getHash(value) != 0 && value.empty())
      internalError("getHash");
    content.assign(value.begin(), value.end());
    if (storedDigestAlgo == 0) {
      storedDigest = content;
      storedDigestAlgo = hash;
    }
  }
  ASNoctstr md;
  if (md.build(reinterpret_cast<const char*>(content.data()), content.size()) <= 0 ||
      !addAttribute(si.signedAttrs, OID_PKCS9_MESSAGE_DIGEST, md, true))
    return 100;
  si.signedAttrsPresent = 1;

  std::vector<unsigned char> toSign;
  if (mrvCtx->cfgManager.getDevType() == KDEV_VORTA) {
    // The device digests the attributes itself.
    layer->attributesToSign.free_mem();
    (void)layer->attributesToSign.set_pos(0);
    if (si.encodeSignedAttrs(&layer->attributesToSign, true) <= 0)
      return 100;
    layer->isAttributesToSign = true;
    toSign = content;
  } else {
    toSign.resize(content.size());
    si.digestSignedAttrs(hash, toSign.data(), static_cast<long>(toSign.size()), true);
  }

  const bool pss = si.signatureAlgorithm.algorithm == OID_RSASSA_PSS;
  MsgCtx* signer = &innerPipe.msgCtx;
  signer->opFlags = pss ? KM_SIGN_PSS : KM_SIGN_DIGEST_INFO;
  std::vector<unsigned char> sig(32768);
  WipeOnExit guard(sig);
  int outLen = static_cast<int>(sig.size());
  const int km = mrvCtx->keyManager.createMsgSignature(signer, toSign.data(), static_cast<int>(toSign.size()),
                                                       sig.data(), outLen, hash, sigParams);
  const int rc = signResultToApi(km, false);
  if (rc < 0)
    internalError("createMsgSignature result");
  if (rc != 0)
    return rc;
  if (outLen > 0 && si.signature.build(reinterpret_cast<const char*>(sig.data()), static_cast<unsigned long>(outLen)) <= 0)
    return 100;
  return 0;
}

int SMIMEctx::createRawSignature(LvHashAlgo hash)
{
  if (!rawSignature.empty())
    smimeWipe(rawSignature.data(), rawSignature.size());
  rawSignature.clear();
  MessageDigestCtx* d = getSignEnvMsgCtx()->digests.getHashCtx(hash);
  if (d == nullptr) {
    reportError("Brak obliczonego skrótu z wiadomości");
    return 113;
  }
  if (!d->isFinished())
    d->finish();
  std::string digest;
  (void)d->getHash(digest);
  KeyManager& km = mrvCtx->keyManager;
  const SignedCertificate* cert = mrvCtx->userCert != nullptr ? mrvCtx->userCert : km.signCert.get();
  const int scheme = km.signKeyScheme != KS_NONE ? static_cast<int>(km.signKeyScheme)
                                                 : (cert != nullptr ? static_cast<int>(KeyManager::getKeyScheme(*cert)) : -1);
  std::vector<unsigned char> sig(8192);
  WipeOnExit guard(sig);
  int outLen = static_cast<int>(sig.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(digest.data());
  const int flags = static_cast<int>(msgFlags & (KM_SIGN_DIGEST_INFO | KM_SIGN_RAW));
  const int r = scheme == KS_ECDSA
                    ? km.createECDSARawSignature(flags, p, static_cast<int>(digest.size()), sig.data(), outLen, hash)
                    : km.createRSARawSignature(flags, p, static_cast<int>(digest.size()), sig.data(), outLen, hash);
  const int rc = signResultToApi(r, true);
  if (rc < 0)
    internalError("createRawSignature result");
  if (rc != 0)
    return rc;
  rawSignature.assign(sig.begin(), sig.begin() + outLen);
  return 0;
}

int SMIMEctx::signResultToApi(int km, bool raw)
{
  switch (km) {
  case 0: return 0;
  case 1: return 20;
  case 2: return 113;
  case 4: return 100;
  case 13:
    mrvCtx->removePINs();
    return 46;
  case 14: return 80;
  case 20: return 39;
  case 25: return 44;
  case 27: return 45;
  case 31:
  case 36: return 130;
  case 37: return 131;
  case 48:
    reportError("Brak PINu tokena zawierającego klucz do podpisywania");
    return 35;
  case 51: return 150;
  case 53: return 151;
  case 60: return 165;
  case 77:
    reportError("Token odrzucił długość klucza do podpisywania");
    return 197;
  case 78:
    reportError("Upłynął czas ważności PINu tokena zawierającego klucz do podpisywania");
    return 207;
  default: break;
  }
  if (raw)
    return -1;
  switch (km) {
  case 85: return 131;
  case 73: return 194;
  case 75:
    mrvCtx->removePINs();
    return 196;
  case 76:
  case 92: return 224;
  case 81: return 225;
  case 82:
  case 84: return 227;
  case 83: return 226;
  case 86: return 223;
  case 87: return 228;
  case 88: return 229;
  case 89: return 230;
  case 90: return 231;
  case 91: return 240;
  case 93: return 241;
  case 94: return 242;
  case 95: return 220;
  case 96: return 221;
  case 97: return 106;
  case 98: return 211;
  default: return -1;
  }
}
