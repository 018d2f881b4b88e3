// The enveloped layer of the message context: finding the user's recipient
// entry, having the key manager decrypt the session key (RSA key transport,
// ephemeral-static ECDH with AES key wrap) or protect it for each recipient,
// opening an enveloped message streamed (bare CMS or S/MIME) and making one
// in memory.
#include <cstring>
#include <memory>
#include <stdexcept>

#include "algmap.h"
#include "LvMgf.h"
#include "asnoids.h"
#include "ecdomain.h"
#include "keytrans.h"
#include "ecpubkey.h"
#include "libut/ZirizException.h"
#include "pbe2par.h"
#include "src/api/cms/mimemessagereader.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/api/cms/smimeguards.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimeenv").c_str());
}

// The hash of the X9.63 derivation named by a key-agreement algorithm,
// 0 when none: the standard schemes and the SHA-1 scheme of X9.63.
LvHashAlgo kdfHashOf(const ASNobjectId& oid)
{
  if (oid == OID_DHKEY_SHA224_KDF)
    return LV_HASH_DHF_ALGO_SHA224;
  if (oid == OID_DHKEY_SHA256_KDF)
    return LV_HASH_DHF_ALGO_SHA256;
  if (oid == OID_DHKEY_SHA384_KDF)
    return LV_HASH_DHF_ALGO_SHA384;
  if (oid == OID_DHKEY_SHA512_KDF)
    return LV_HASH_DHF_ALGO_SHA512;
  if (oid == "1.3.133.16.840.63.0.2")
    return LV_HASH_DHF_ALGO_SHA1;
  return static_cast<LvHashAlgo>(0);
}

std::vector<unsigned char> octets(const ASNoctstr& o)
{
  const unsigned char* m = reinterpret_cast<const unsigned char*>(o.getMemory());
  const long n = o.getContentsLength();
  return m != nullptr && n > 0 ? std::vector<unsigned char>(m, m + n) : std::vector<unsigned char>();
}

// The originator key of a key-agreement entry fits the recipient's key: an
// EC key (id-ecPublicKey) whose parameters are absent, NULL or the curve of
// the recipient's own key (RFC 5753). Its point is checked on that curve
// when the secret is derived.
bool originatorFits(const AlgorithmIdentifier& originator, const SignedCertificate& recipient)
{
  if (!(originator.algorithm == OID_EC_PUBLIC_KEY))
    return false;
  if (!originator.parametersPresent)
    return true;
  ECDomainParameters stated(0x30);
  if (stated.readAny(&originator.parameters) != 1)
    return false;
  // 3: NULL, the implicit curve, which is the recipient's.
  if (stated.getType() == 3)
    return true;
  const AlgorithmIdentifier& own = recipient.tbsCertificate.subjectPublicKeyInfo.algorithm;
  ECDomainParameters curve(0x30);
  return own.parametersPresent && curve.readAny(&own.parameters) == 1 && curve.compare(stated);
}

// The MIME framing of an S/MIME enveloped message: the decoded body goes
// through the enveloped layer, which writes the clear content.
class EnvelopeBodyReader : public MimeMessageReader {
public:
  EnvelopeBodyReader(SMIMEctx& ctx, ProtectMessagePipe& pipe) : ctx_(ctx), pipe_(pipe) {}

protected:
  int OnHeaderReaded(mime::MIMEHeader& h) override
  {
    // x-pkcs7-mime reads as pkcs7-mime.
    const bool enveloped =
        h.mediaType == mime::MIMEHeader::MEDIA_APPLICATION && h.subtype == mime::MIMEHeader::SUB_PKCS7_MIME;
    return enveloped ? 0 : 89;
  }
  int OnStartReadingSignedMultipart() override { return 89; }
  int OnStartReadingNote() override { return 0; }
  int OnStepReadingNote(GenericFile& d) override { return take(d, false); }
  int OnFinishReadingNote(GenericFile& d) override { return take(d, true); }
  int OnStartReadingAttachment(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingAttachment(GenericFile& d) override { return take(d, false); }
  int OnFinishReadingAttachment(GenericFile& d) override { return take(d, true); }
  int OnStartReadingMultipart(mime::MIMEHeader&) override { return 89; }
  int OnStepReadingMultipart(GenericFile&) override { return 89; }
  int OnFinishReadingMultipart(GenericFile&) override { return 89; }
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader&) override { return 89; }
  int OnAnalyzeMultipartSignature(GenericFile&, bool, bool&) override { return 89; }

private:
  int take(GenericFile& d, bool last)
  {
    if (!ctx_.openingSignedAndEnveloped()) {
      const int rc = pipe_.stepUnprotectMsg(&d, ctx_.reprocessOutput, last);
      return rc > 10 ? rc : 0;
    }
    // The clear text is the signed message: on into the signed layer.
    MemFile clear;
    int rc = pipe_.stepUnprotectMsg(&d, &clear, last);
    if (rc > 10)
      return rc;
    rc = ctx_.passToSignedLayer(clear, ctx_.reprocessOutput);
    return rc > 10 ? rc : 0;
  }
  SMIMEctx& ctx_;
  ProtectMessagePipe& pipe_;
};

InfoFile::Tag tag(const char* caption, int msgClass)
{
  InfoFile::Tag t(caption);
  t.msgClass = msgClass;
  return t;
}

}  // namespace

int SMIMEctx::decryptSessionKey(EnvelopedData* env)
{
  if (env == nullptr || mrvCtx == nullptr)
    return 20;
  KeyManager& km = mrvCtx->keyManager;
  MsgCtx& layer = innerPipe.msgCtx;
  const AlgorithmIdentifier& algo = env->encryptedContentInfo.contentEncryptionAlgorithm;

  // 1-2: the content cipher and its IV.
  int block = 0;
  LvBcAlgo cipher = LV_BC_ALGO_AES;
  if (bcOidToParameters(algo.algorithm, &block, &cipher, nullptr, nullptr) == nullptr || block <= 0 ||
      block > static_cast<int>(sizeof layer.iv))
    return 93;
  if (!algo.parametersPresent)
    return 89;
  ASNoctstr iv;
  if (iv.readAny(&algo.parameters) != 1) {
    Rc2CbcParameter rc2;
    if (!(algo.algorithm == OID_RC2_CBC) || rc2.readAny(&algo.parameters) != 1)
      return 89;
    if (iv.build(rc2.iv.getMemory(), static_cast<unsigned long>(rc2.iv.getContentsLength())) <= 0)
      return 89;
  }
  if (iv.getContentsLength() != block)
    return 89;
  std::memcpy(layer.iv, iv.getMemory(), static_cast<std::size_t>(block));

  mrvCtx->report.write("Poszukiwanie zaszyfrowanego klucza sesyjnego");

  // The key manager decides which entries it holds a key for: first among
  // its own keys, with report elements; then, silently, also through the key
  // archive.
  RecipientInfo* chosen = nullptr;
  RecipientEncryptedKey* chosenKey = nullptr;
  bool chosenFromArchive = false;
  for (int pass = 0; pass < 2 && chosen == nullptr; ++pass) {
    const bool useArchive = pass == 1;
    long number = 0;
    for (__ListPosition* p = env->recipientInfos.GetHeadPosition(); p != nullptr && chosen == nullptr;) {
      RecipientInfo* ri = env->recipientInfos.GetNext(p);
      ++number;
      if (!useArchive)
        mrvCtx->report << tag("I", 1) << ("Certyfikat adresata" + std::to_string(number));
      if (ri->getChosen() == &ri->kari) {
        for (__ListPosition* q = ri->kari.recipientEncryptedKeys.GetHeadPosition(); q != nullptr;) {
          RecipientEncryptedKey* rek = ri->kari.recipientEncryptedKeys.GetNext(q);
          // Entries named by a key identifier are not ours to match.
          if (rek == nullptr || rek->rid.getChosen() != &rek->rid.issuerAndSerialNumber)
            continue;
          const IssuerAndSerialNumber& id = rek->rid.issuerAndSerialNumber;
          if (!km.canDecrypt(id.serialNumber, id.issuer, useArchive))
            continue;
          if (!useArchive) {
            mrvCtx->report << tag("Wystawiony przez", 1) << id.issuer;
            mrvCtx->report << tag("Numer seryjny: ", 1) << id.serialNumber;
          }
          chosen = ri;
          chosenKey = rek;
          chosenFromArchive = useArchive;
          break;
        }
      } else if (ri->getChosen() == &ri->ktri) {
        if (!useArchive) {
          mrvCtx->report << tag("Wystawiony przez", 1) << ri->ktri.rid.issuer;
          mrvCtx->report << tag("Numer seryjny: ", 1) << ri->ktri.rid.serialNumber;
        }
        if (km.canDecrypt(ri->ktri.rid.serialNumber, ri->ktri.rid.issuer, useArchive))
          chosen = ri;
      }
    }
  }
  if (chosen == nullptr) {
    mrvCtx->report << tag("E", 2) << "Żaden z adresatów wiadomości nie odpowiada aktualnemu certyfikatowi użytkownika";
    return 95;
  }
  mrvCtx->report.write("Certyfikat adresata odpowiada aktualnemu certyfikatowi użytkownika");

  SessionKeyData keyData;
  keyData.contentAlgorithm = algo.algorithm;
  SharedInfo sharedInfo(0);
  const DistinguishedName* issuer = nullptr;
  const ASNinteger* serial = nullptr;
  bool originatorUsable = true;
  if (chosenKey == nullptr) {
    layer.typeOfKey = 0;
    // Only RSA transports keys; the result of any other entry looks like a
    // failed RSA decryption.
    if (!(chosen->ktri.keyEncryptionAlgorithm.algorithm == OID_rsaEncryption))
      return 80;
    keyData.encryptedKey = octets(chosen->ktri.encryptedKey);
    issuer = &chosen->ktri.rid.issuer;
    serial = &chosen->ktri.rid.serialNumber;
  } else {
    layer.typeOfKey = 1;
    KeyAgreeRecipientInfo& ka = chosen->kari;
    OriginatorIdentifierOrKey& oik = ka.originator.inner;
    keyData.kdfHash = kdfHashOf(ka.keyEncryptionAlgorithm.algorithm);
    if (oik.getChosen() != &oik.originatorKey || keyData.kdfHash == 0 ||
        !ka.keyEncryptionAlgorithm.parametersPresent ||
        sharedInfo.keyInfo.readAny(&ka.keyEncryptionAlgorithm.parameters) != 1 ||
        !sharedInfo.setSuppPubInfo(sharedInfo.keyInfo.algorithm))
      return 20;
    // The sender's user keying material joins the derivation as entityUInfo.
    if (ka.ukm != nullptr) {
      sharedInfo.entityUInfo = new ASNexpl<ASNoctstr>(0xA0);
      sharedInfo.entityUInfo->inner = ka.ukm->inner;
    }
    keyData.kdfVariant = LV_MGF_ALGO_KDF2;
    keyData.sharedInfo = &sharedInfo;
    keyData.encryptedKey = octets(chosenKey->encryptedKey);
    auto originator = std::make_shared<ECPublicKey>();
    *originator = oik.originatorKey.publicKey;
    km.originatorEcKey = originator;
    issuer = &chosenKey->rid.issuerAndSerialNumber.issuer;
    serial = &chosenKey->rid.issuerAndSerialNumber.serialNumber;
    const SignedCertificate* own = km.findDecryptKey(*serial, *issuer, chosenFromArchive);
    originatorUsable = own != nullptr && originatorFits(oik.originatorKey.algorithm, *own);
  }
  int km_rc = 0;
  if (keyData.encryptedKey.empty() || !originatorUsable) {
    km_rc = layer.typeOfKey == 0 ? EKM_BAD_SES_KEY : EKM_EC_KEY_UNUSABLE;
  } else {
    try {
      km_rc = km.decryptSesKey(*issuer, *serial, &layer, keyData);
    } catch (const std::invalid_argument&) {
      km_rc = EKM_BAD_ARGS;
    }
  }
  if (km_rc == 0) {
    mrvCtx->report << tag("I", 1) << "Klucz sesyjny został poprawnie odszyfrowany";
    return 0;
  }
  mrvCtx->report << tag("E", 2) << "Odszyfrowanie klucza sesyjnego nie powiodło się";
  switch (km_rc) {
  case 1: return 20;
  case 2: return 113;
  case 3: return 113;
  case 4: return 100;
  case 13:
    mrvCtx->removePINs();
    return 46;
  case 14: return 80;
  case 18: return 77;
  case 25: return 44;
  case 27: return 45;
  case 37: return 131;
  case 38: return 131;
  case 49: return 36;
  case 60: return 165;
  // A key-agreement entry whose originator key or wrapped key cannot be
  // used: the message is damaged or not for this key.
  case 68: return 80;
  case 69: return 80;
  // No decryption key: on a context that is not authenticated (a key file
  // whose PIN was wiped) the answer of every operation that needs the key.
  case 71: return mrvCtx->authDone == 0 ? 22 : 131;
  default: internalError("decryptSesKey result");
  }
}

int SMIMEctx::unprotectMsgInit(std::uint32_t flags)
{
  if (mrvCtx == nullptr)
    return 20;
  msgFlags = flags;
  innerPipe.streamMode = streamMode;
  outerPipe.streamMode = streamMode;
  envelopeReader.reset();
  armourIn_.reset();
  verifying_ = false;
  openingBoth_ = false;
  if ((flags & MSG_VER_SIGN) && !(flags & MSG_DECRYPT))
    return verifyMsgInit(flags);
  if (!(flags & MSG_DECRYPT))
    return 113;
  int rc = 0;
  if (flags & MSG_VER_SIGN) {
    // A signed-then-enveloped message in one pass: the inner layer decrypts,
    // and its clear text streams on into the outer layer, which verifies
    // (verifyingPipe, by the flags). Both are S/MIME or both bare CMS.
    if ((rc = verifyMsgInit(flags)) > 10)
      return rc;
    verifying_ = false;
    openingBoth_ = true;
  }
  // The enveloped layer is read structure by structure: the cipher text
  // passes through in pieces and is never held whole.
  streamMode = true;
  innerPipe.streamMode = true;
  envelopedContentInfo.clean();
  rc = innerPipe.startUnprotectMsg(this, MSG_DECRYPT, &envelopedContentInfo);
  if (rc > 10)
    return rc;
  if (!pkcs7Only) {
    envelopeReader.reset(new EnvelopeBodyReader(*this, innerPipe));
    rc = envelopeReader->startAnalyzeMsg();
  }
  return rc > 10 ? rc : 0;
}

int SMIMEctx::unprotectMsgStep(GenericFile* in, GenericFile* out)
{
  if (in == nullptr)
    return 20;
  if (verifying_)
    return verifyMsgStep(in, out);
  if (innerPipe.structure == nullptr)
    return 113;
  if (envelopeReader) {
    reprocessOutput = out;
    return envelopeReader->stepAnalyzeMsg(*in);
  }
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[65536]);
  std::vector<unsigned char> der;
  for (;;) {
    std::uint64_t got = 0;
    const short r = in->read(65536, chunk.get(), &got);
    if (r == -1)
      return 59;
    if (r == -2)
      return 100;
    if (r != 0)
      internalError("read result");
    if (got == 0)
      return 0;
    int rc = armourIn_.feed(chunk.get(), static_cast<std::size_t>(got), der);
    if (rc != 0)
      return rc;
    if (der.empty())
      continue;
    // The message must fill the input: no octets may trail it.
    if (innerPipe.structureComplete)
      return 89;
    MemFile piece(der.data(), static_cast<long>(der.size()), 0, 0);
    MemFile clear;
    rc = innerPipe.stepUnprotectMsg(&piece, openingBoth_ ? &clear : out, false);
    if (rc > 10)
      return rc;
    if (innerPipe.structureComplete && piece.get_pos() < piece.length())
      return 89;
    if (openingBoth_ && (rc = passToSignedLayer(clear, out)) > 10)
      return rc;
  }
}

int SMIMEctx::passToSignedLayer(MemFile& clear, GenericFile* out)
{
  if (!openingBoth_)
    internalError("openingBoth_");
  if (clear.len <= 0)
    return 0;
  (void)clear.set_pos(0);
  if (signedReader) {
    reprocessOutput = out;
    const int rc = signedReader->stepAnalyzeMsg(clear);
    return rc > 10 ? rc : 0;
  }
  // The clear text must be one SignedData and nothing after it.
  ProtectMessagePipe& pipe = verifyingPipe();
  if (pipe.structureComplete)
    return 89;
  const int rc = pipe.stepUnprotectMsg(&clear, out, false);
  if (rc > 10)
    return rc;
  if (pipe.structureComplete && clear.get_pos() < clear.length())
    return 89;
  return 0;
}

int SMIMEctx::unprotectMsgFinish(GenericFile* out)
{
  // A text envelope that stopped short is a message cut off.
  if (armourIn_.finish() != 0)
    return 89;
  if (verifying_)
    return verifyMsgFinish(out);
  if (out == nullptr || mrvCtx == nullptr)
    return 20;
  if (innerPipe.structure == nullptr)
    return 113;
  if (envelopeReader) {
    reprocessOutput = out;
    const int rc = envelopeReader->finishAnalyzeMsg();
    envelopeReader.reset();
    if (rc > 10)
      return rc;
  }
  // A message that ended early is refused by the layer (89).
  MemFile clear;
  int rc = innerPipe.finishUnprotectMsg(openingBoth_ ? &clear : out);
  // The last block's padding is wrong: the message is damaged.
  if (rc == 78)
    return 89;
  if (rc > 10 || !openingBoth_)
    return rc > 10 ? rc : 0;
  if ((rc = passToSignedLayer(clear, out)) > 10)
    return rc;
  // The signed layer ends and its signers are judged.
  return verifyMsgFinish(out);
}

namespace {

// The key-agreement scheme of the X9.63 derivation with `hash`.
const ASNobjectId* kdfSchemeOf(LvHashAlgo hash)
{
  switch (hash) {
  case LV_HASH_DHF_ALGO_SHA224: return &OID_DHKEY_SHA224_KDF;
  case LV_HASH_DHF_ALGO_SHA256: return &OID_DHKEY_SHA256_KDF;
  case LV_HASH_DHF_ALGO_SHA384: return &OID_DHKEY_SHA384_KDF;
  case LV_HASH_DHF_ALGO_SHA512: return &OID_DHKEY_SHA512_KDF;
  default: return nullptr;
  }
}

}  // namespace

int SMIMEctx::encryptSessionKey(EnvelopedData* env)
{
  if (env == nullptr || mrvCtx == nullptr)
    return 20;
  KeyManager& km = mrvCtx->keyManager;
  MsgCtx& layer = (streamMode && signedAndEnveloped()) ? outerPipe.msgCtx : innerPipe.msgCtx;
  layer.processMode = MSG_ENCRYPT;
  if (layer.sesKeyReady == 0) {
    const ASNobjectId& algo = mrvCtx->cfgManager.getCfgFile().getSymAlgo(false);
    switch (km.generateSesKey(&layer, algo)) {
    case 0: break;
    case 1: return 20;
    case 2: return 113;
    case 20: return 39;
    case 46: return 31;
    default: internalError("generateSesKey result");
    }
  }
  int block = 0;
  if (bcOidToParameters(layer.bcAlgo, &block, nullptr, nullptr, nullptr) == nullptr || block <= 0)
    internalError("bcOidToParameters(bcAlgo)");
  EncryptedContentInfo& eci = env->encryptedContentInfo;
  eci.contentType = OID_PKCS7_DATA;
  ASNoctstr iv;
  if (iv.build(reinterpret_cast<const char*>(layer.iv), static_cast<unsigned long>(block)) <= 0 ||
      !eci.contentEncryptionAlgorithm.build(layer.bcAlgo, &iv))
    return 100;
  eci.encryptedContentPresent = false;

  const LvHashAlgo hash = mrvCtx->cfgManager.getHashAlgo(false, true, false);
  bool agreement = false;
  for (const auto& cert : recipients) {
    if (!cert)
      continue;
    const TBSCertificate& tbs = cert->tbsCertificate;
    const ASNobjectId& keyOid = tbs.subjectPublicKeyInfo.algorithm.algorithm;
    const bool ec = keyOid == OID_EC_PUBLIC_KEY;
    if (!ec && !(keyOid == OID_RSA) && !(keyOid == OID_rsaEncryption)) {
      mrvCtx->report << tag("W", 3)
                     << "SMIMEctx::encryptSessionKey: wykryto próbę szyfrowania za pomocą klucza innego niż RSA. "
                        "Certyfikat pominięty";
      continue;
    }
    std::unique_ptr<RecipientInfo> ri(new RecipientInfo(0));
    try {
      SessionKeyData keyData;
      keyData.contentAlgorithm = layer.bcAlgo;
      // The wrap algorithm goes without parameters, in the entry as in the
      // shared info the derivation runs over.
      SharedInfo si(0);
      AlgorithmIdentifier wrap(0x30);
      const ASNobjectId* scheme = nullptr;
      if (!ec) {
        layer.typeOfKey = 0;
        if (!tbs.subjectPublicKeyInfo.getRSA(layer.rsaKey, nullptr))
          return 81;
      } else {
        layer.typeOfKey = 1;
        scheme = kdfSchemeOf(hash);
        if (scheme == nullptr)
          return 20;
        // A fresh ephemeral key on the recipient's named curve is made by the
        // key manager for this message.
        ECDomainParameters params;
        if (!tbs.subjectPublicKeyInfo.getEC(layer.ecKey, &params) || params.getType() != 2 ||
            !layer.ecKey.setKeyDomain(params))
          return 81;
        keyData.curveOid = params.namedCurve;
        if (!wrap.build(OID_AES256_WRAP, nullptr) || !si.keyInfo.build(OID_AES256_WRAP, nullptr) ||
            !si.setSuppPubInfo(wrap.algorithm))
          return 20;
        keyData.sharedInfo = &si;
        keyData.kdfHash = hash;
        keyData.kdfVariant = LV_MGF_ALGO_KDF2;
      }
      unsigned char ivCopy[32];
      switch (km.encryptSesKey(&layer, ivCopy, static_cast<int>(sizeof ivCopy), false, keyData)) {
      case 0: break;
      case 1: return 20;
      case 4: return 100;
      case 14:
      case 37:
      case 68: return 81;
      case 20: return 39;
      case 25: return 44;
      case 46: return 31;
      default: internalError("encryptSesKey result");
      }
      const std::vector<char> enc(keyData.encryptedKey.begin(), keyData.encryptedKey.end());
      if (!ec) {
        KeyTransRecipientInfo& kt = ri->ktri;
        ri->setChosen(&kt);
        kt.version = 0ULL;
        kt.rid.issuer = tbs.issuer;
        kt.rid.serialNumber = tbs.serialNumber;
        if (!kt.keyEncryptionAlgorithm.build(OID_rsaEncryption, nullptr) || kt.encryptedKey.build(enc.data(), enc.size()) != 1)
          return 100;
        kt.keyEncryptionAlgorithm.setNullParameters();
      } else {
        KeyAgreeRecipientInfo& ka = ri->kari;
        ri->setChosen(&ka);
        ka.version = 3ULL;
        OriginatorIdentifierOrKey& oik = ka.originator.inner;
        oik.setChosen(&oik.originatorKey);
        // The originator key is the ephemeral point the key manager made.
        ASNoctstr point;
        ECPublicKey own;
        if (keyData.ephemeralPoint.empty() ||
            point.build(reinterpret_cast<const char*>(keyData.ephemeralPoint.data()),
                        static_cast<unsigned long>(keyData.ephemeralPoint.size())) <= 0 ||
            !own.buildEC(point, nullptr) || !oik.originatorKey.algorithm.build(OID_EC_PUBLIC_KEY, nullptr))
          return 81;
        oik.originatorKey.publicKey = own;
        if (!ka.keyEncryptionAlgorithm.build(*scheme, &wrap))
          return 100;
        std::unique_ptr<RecipientEncryptedKey> rek(new RecipientEncryptedKey(0));
        rek->rid.setChosen(&rek->rid.issuerAndSerialNumber);
        rek->rid.issuerAndSerialNumber.issuer = tbs.issuer;
        rek->rid.issuerAndSerialNumber.serialNumber = tbs.serialNumber;
        if (rek->encryptedKey.build(enc.data(), enc.size()) != 1)
          return 100;
        ka.recipientEncryptedKeys.AddTail(rek.release());
        agreement = true;
      }
    } catch (const ZirizException&) {
      throw;
    } catch (const std::runtime_error&) {
      // No ephemeral key on the recipient's curve.
      return 81;
    }
    if (env->recipientInfos.Add(ri.get()) != 1)
      return 100;
    ri.release();
  }
  env->version = agreement ? 2ULL : 0ULL;
  if (env->recipientInfos.GetCount() == 0)
    return 91;
  return 0;
}

int SMIMEctx::startEnvelopedInMemory()
{
  // Signed-then-enveloped messages are made streamed only.
  if (msgFlags & MSG_SIGN)
    return 113;
  envelopedContentInfo.clean();
  envelopedContentInfo.contentType = OID_PKCS7_ENVELOPED_DATA;
  envelopedContentInfo.contentPresent = 1;
  int rc = innerPipe.startGenerateMsg(this, static_cast<int>(msgFlags), nullptr, nullptr);
  if (rc > 10)
    return rc;
  // The session key must stand before the first chunk is encrypted; the
  // recipient entries are made with it.
  EnvelopedData& env = envelopedData();
  env.clean();
  rc = encryptSessionKey(&env);
  return rc > 10 ? rc : 0;
}

int SMIMEctx::stepEnvelopedInMemory(MemFile& in, GenericFile* out)
{
  if (!(msgFlags & MSG_ENCAPS)) {
    const int rc = innerPipe.stepGenerateMsg(in, out);
    return rc > 10 ? rc : 0;
  }
  // The cipher text of the chunk joins the content the structure carries.
  MemFile ct;
  const int rc = innerPipe.stepGenerateMsg(in, &ct);
  if (rc > 10)
    return rc;
  return ct.len > 0 && encapContent.write(static_cast<std::uint64_t>(ct.len), ct.pBuf) != 0 ? 100 : 0;
}

int SMIMEctx::finishEnvelopedInMemory(GenericFile* out)
{
  // The last, padded block. It is taken here: the layer's own finish of a
  // job without structure does not hand the key manager an output.
  MemFile last;
  switch (mrvCtx->keyManager.processMsgFinish(&innerPipe.msgCtx, &last)) {
  case 0: break;
  case 2: return 113;
  case 10: return 78;
  case 11: return 62;
  case 18: return 77;
  case 20: return 39;
  default: internalError("processMsgFinish result");
  }
  if (last.len > 0) {
    GenericFile* target = (msgFlags & MSG_ENCAPS) ? &encapContent : out;
    if (target == nullptr || target->write(static_cast<std::uint64_t>(last.len), last.pBuf) != 0)
      return (msgFlags & MSG_ENCAPS) ? 100 : 62;
  }
  if (!(msgFlags & MSG_ENCAPS))
    return 0;
  EncryptedContentInfo& eci = envelopedData().encryptedContentInfo;
  if (eci.encryptedContent.build(reinterpret_cast<const char*>(encapContent.pBuf),
                                 static_cast<unsigned long>(encapContent.len)) <= 0)
    return 100;
  eci.encryptedContentPresent = true;
  return 0;
}
