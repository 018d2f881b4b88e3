// The enveloped layer of the message context: finding the user's recipient
// entry, decrypting the session key (RSA key transport, ephemeral-static
// ECDH with AES key wrap), opening an enveloped message streamed (bare CMS
// or S/MIME) and making one in memory.
#include <cstring>
#include <map>
#include <stdexcept>

#include "algmap.h"
#include "asnoids.h"
#include "LvRbgHashIso18031.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "keytrans.h"
#include "lvgeneraldsa.h"
#include "ecpubkey.h"
#include "keyiface.h"
#include "libut/ZirizException.h"
#include "pbe2par.h"
#include "src/api/mimemessagereader.h"
#include "src/api/mrvctx.h"
#include "src/api/smimectx.h"
#include "src/api/smimeguards.h"

namespace {

// Called where a value comes back that the code has no case for, such as an unlisted key manager
// result. It throws instead of returning a code, so callers of the context's methods can see
// ZirizException besides the numeric results.
[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimeenv").c_str());
}

// The key manager's software EC key as the key-agreement code takes it.
class KeyManagerEcKey : public IECDSAPrivateKey {
public:
  // The key is borrowed and may be null: decryptSessionKey tests getKey() before it starts an
  // agreement. Signing is refused with an exception because this adapter only serves key
  // agreement.
  explicit KeyManagerEcKey(ECPrivateKey* key) : key_(key) {}
  std::vector<char> sign(LvHashAlgo, const std::vector<char>&) const override
  {
    throw std::runtime_error("KeyManagerEcKey::sign");
  }
  ECPrivateKey* getKey() const override { return key_; }

private:
  ECPrivateKey* key_;
};

// The hash of the X9.63 derivation named by a key-agreement algorithm,
// 0 when none: the standard schemes and the SHA-1 scheme of X9.63.
LvHashAlgo kdfHashOf(const ASNobjectId& oid)
{
  // The result 0 makes decryptSessionKey return 20. SHA-1 is accepted here for reading, while
  // kdfSchemeOf offers no SHA-1 scheme for writing, so the two tables are not exact inverses.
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

// A null or empty octet string becomes an empty vector, so callers need just one test, empty(),
// before they use the data.
std::vector<char> octets(const ASNoctstr& o)
{
  const char* m = o.getMemory();
  const long n = o.getContentsLength();
  return m != nullptr && n > 0 ? std::vector<char>(m, m + n) : std::vector<char>();
}

// The MIME framing of an S/MIME enveloped message: the decoded body goes
// through the enveloped layer, which writes the clear content.
class EnvelopeBodyReader : public MimeMessageReader {
public:
  // Holds references to the context and its pipe, so the reader must not outlive either. The
  // callbacks get no output argument; take() uses ctx_.reprocessOutput, which the context sets
  // before it calls the reader.
  EnvelopeBodyReader(SMIMEctx& ctx, ProtectMessagePipe& pipe) : ctx_(ctx), pipe_(pipe) {}

protected:
  // 0 lets the reader go on, 89 refuses the message. An enveloped message is a single pkcs7-mime
  // body, which is why the multipart callbacks below answer 89 as well.
  int OnHeaderReaded(mime::MIMEHeader& h) override
  {
    // x-pkcs7-mime reads as pkcs7-mime.
    const bool enveloped =
        h.mediaType == mime::MIMEHeader::MEDIA_APPLICATION && h.subtype == mime::MIMEHeader::SUB_PKCS7_MIME;
    return enveloped ? 0 : 89;
  }
  int OnStartReadingSignedMultipart() override { return 89; }
  int OnStartReadingNote() override { return 0; }
  // The body may be reported as a note or as an attachment; both ways feed the same pipe. Only the
  // Finish callbacks pass last = true.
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
    // Results up to 10 are not errors in the pipe's convention and are flattened to 0, so the MIME
    // reader sees either 0 or an error code.
    const int rc = pipe_.stepUnprotectMsg(&d, ctx_.reprocessOutput, last);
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

// Prepares innerPipe.msgCtx for decryption in three steps: the IV from the content algorithm, the
// recipient entry matching the user's certificate, then the session key from that entry. The
// recipient entries and the content algorithm must already be read into `env`, and the cipher text
// can be decrypted only after this returns 0.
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
  // The upper bound on the block size protects the copy into layer.iv further down, which writes
  // `block` octets.
  if (bcOidToParameters(algo.algorithm, &block, &cipher, nullptr, nullptr) == nullptr || block <= 0 ||
      block > static_cast<int>(sizeof layer.iv))
    return 93;
  if (!algo.parametersPresent)
    return 89;
  ASNoctstr iv;
  // The IV is first read as a plain octet string. RC2 parameters are a structure holding a version
  // besides the IV, so for that cipher a failed first read is followed by a second one that takes
  // the IV out of the structure.
  if (iv.readAny(&algo.parameters) != 1) {
    Rc2CbcParameter rc2;
    if (!(algo.algorithm == OID_RC2_CBC) || rc2.readAny(&algo.parameters) != 1)
      return 89;
    if (iv.build(rc2.iv.getMemory(), static_cast<unsigned long>(rc2.iv.getContentsLength())) <= 0)
      return 89;
  }
  // The IV must fill one block exactly: with AES and its 16-octet block, an IV of 8 octets ends
  // here with 89.
  if (iv.getContentsLength() != block)
    return 89;
  std::memcpy(layer.iv, iv.getMemory(), static_cast<std::size_t>(block));

  mrvCtx->report.write("Poszukiwanie zaszyfrowanego klucza sesyjnego");
  // The encryption certificate is preferred and the signing certificate stands in when there is
  // none. Just this one certificate is matched against the recipients; an older one of the user's
  // is not tried.
  SignedCertificate* own = km.encCert ? km.encCert.get() : km.signCert.get();
  if (own == nullptr)
    return 131;
  // The RSA map carries a null key because it serves only to match the certificate; the decryption
  // itself goes through km.decryptRSARaw. The EC map points at the local ecKey, whose inner key
  // may be null.
  std::map<SignedCertificate*, IRSAPrivateKey*> rsaMap{{own, nullptr}};
  KeyManagerEcKey ecKey(km.softDecryptionEcKey());
  std::map<SignedCertificate*, IECDSAPrivateKey*> ecMap{{own, &ecKey}};

  RecipientInfo* chosen = nullptr;
  RecipientEncryptedKey* chosenKey = nullptr;
  long number = 0;
  // Stops at the first entry that matches. GetNext moves `p` on, and `number` counts from 1 for
  // the report, including entries of kinds that are neither branch below and are passed over.
  for (__ListPosition* p = env->recipientInfos.GetHeadPosition(); p != nullptr && chosen == nullptr;) {
    RecipientInfo* ri = env->recipientInfos.GetNext(p);
    ++number;
    mrvCtx->report << tag("I", 1) << ("Certyfikat adresata" + std::to_string(number));
    // The chosen alternative is identified by the address of the member it points to, so comparing
    // with &ri->kari tells the kind of entry.
    if (ri->getChosen() == &ri->kari) {
      std::pair<SignedCertificate*, IECDSAPrivateKey*> found(nullptr, nullptr);
      RecipientEncryptedKey* rek = env->canDecryptEC(&ri->kari, ecMap, found);
      if (rek != nullptr) {
        chosen = ri;
        chosenKey = rek;
      }
    } else if (ri->getChosen() == &ri->ktri) {
      mrvCtx->report << tag("Wystawiony przez", 1) << ri->ktri.rid.issuer;
      mrvCtx->report << tag("Numer seryjny: ", 1) << ri->ktri.rid.serialNumber;
      std::pair<SignedCertificate*, IRSAPrivateKey*> found(nullptr, nullptr);
      if (env->findRecipientRsa(ri->ktri.rid.serialNumber, ri->ktri.rid.issuer, rsaMap, found))
        chosen = ri;
    }
  }
  if (chosen == nullptr) {
    mrvCtx->report << tag("E", 2) << "Żaden z adresatów wiadomości nie odpowiada aktualnemu certyfikatowi użytkownika";
    return 95;
  }
  mrvCtx->report.write("Certyfikat adresata odpowiada aktualnemu certyfikatowi użytkownika");

  std::vector<unsigned char> key(512);
  WipeOnExit wipe(key);
  // Starts as the buffer's capacity. The agreement branch sets it to the length of the unwrapped
  // key, and installSesKey later takes it as the key's length.
  int keyLen = static_cast<int>(key.size());
  // Holds key manager result codes, and the failures found in this function borrow the same
  // numbers, so the one switch at the end translates both. For example a missing EC key sets 2 and
  // is returned as 113.
  int km_rc = 0;
  if (chosenKey == nullptr) {
    layer.typeOfKey = 0;
    const std::vector<char> enc = octets(chosen->ktri.encryptedKey);
    // Only plain rsaEncryption transport is accepted. An entry with another algorithm, or with an
    // empty encrypted key, becomes code 1 and is returned as 20.
    if (!(chosen->ktri.keyEncryptionAlgorithm.algorithm == OID_rsaEncryption) || enc.empty())
      km_rc = 1;
    else
      km_rc = km.decryptRSARaw(reinterpret_cast<const unsigned char*>(enc.data()), static_cast<int>(enc.size()),
                               key.data(), keyLen);
  } else {
    layer.typeOfKey = 1;
    KeyAgreeRecipientInfo& ka = chosen->kari;
    OriginatorIdentifierOrKey& oik = ka.originator.inner;
    const LvHashAlgo kdfHash = kdfHashOf(ka.keyEncryptionAlgorithm.algorithm);
    AlgorithmIdentifier wrap(0x30);
    // The sender's ephemeral public key must stand in the message itself, and the key wrap
    // algorithm is carried as the parameters of the key-agreement algorithm. Without either of
    // them no wrapping key can be derived.
    if (oik.getChosen() != &oik.originatorKey || kdfHash == 0 || !ka.keyEncryptionAlgorithm.parametersPresent ||
        wrap.readAny(&ka.keyEncryptionAlgorithm.parameters) != 1)
      return 20;
    if (ecKey.getKey() == nullptr) {
      km_rc = 2;
    } else {
      try {
        ECPublicKey originator;
        originator = oik.originatorKey.publicKey;
        std::pair<SignedCertificate*, IECDSAPrivateKey*> pair(own, &ecKey);
        // The optional ukm enters the derivation, so it must be passed on when the message has
        // one; null stands for its absence.
        std::vector<char> sk = env->decryptEC(octets(chosenKey->encryptedKey), kdfHash, &originator, pair, &wrap,
                                              ka.ukm != nullptr ? &ka.ukm->inner : nullptr);
        // Checked before the copy, as the destination holds 512 octets; an empty or longer result
        // counts as a failed decryption.
        if (sk.empty() || sk.size() > key.size()) {
          km_rc = 14;
        } else {
          std::memcpy(key.data(), sk.data(), sk.size());
          keyLen = static_cast<int>(sk.size());
        }
        smimeWipe(sk.data(), sk.size());
      } catch (const std::exception&) {
        // A malformed sender key or a failed unwrap shows up as an exception. It is turned into
        // code 14, so the caller gets 80 and the failure is written to the report like the others.
        km_rc = 14;
      }
    }
  }
  if (km_rc == 0 && !layer.installSesKey(key.data(), keyLen, &algo.algorithm))
    km_rc = 1;
  if (km_rc == 0) {
    mrvCtx->report << tag("I", 1) << "Klucz sesyjny został poprawnie odszyfrowany";
    return 0;
  }
  mrvCtx->report << tag("E", 2) << "Odszyfrowanie klucza sesyjnego nie powiodło się";
  switch (km_rc) {
  case 1: return 20;
  case 2: return 113;
  case 4: return 100;
  // The one failure with a side effect: removePINs is called before 46 is returned.
  case 13:
    mrvCtx->removePINs();
    return 46;
  case 14: return 80;
  case 18: return 77;
  case 25: return 44;
  case 27: return 45;
  case 37: return 131;
  case 49: return 36;
  case 60: return 165;
  default: internalError("decryptSesKey result");
  }
}

// Chooses the way a message is read. MSG_VER_SIGN alone goes to verifyMsgInit, MSG_DECRYPT alone
// continues here, and both together or neither give 113. The former reader and the verifying_ mark
// are dropped first, so that step and finish do not follow the previous message's route.
int SMIMEctx::unprotectMsgInit(std::uint32_t flags)
{
  if (mrvCtx == nullptr)
    return 20;
  msgFlags = flags;
  innerPipe.streamMode = streamMode;
  outerPipe.streamMode = streamMode;
  envelopeReader.reset();
  verifying_ = false;
  // A signed message, or an enveloped one; not both in one pass yet.
  if ((flags & MSG_VER_SIGN) && !(flags & MSG_DECRYPT))
    return verifyMsgInit(flags);
  if (!(flags & MSG_DECRYPT) || (flags & MSG_VER_SIGN))
    return 113;
  // The enveloped layer is read structure by structure: the cipher text
  // passes through in pieces and is never held whole.
  streamMode = true;
  innerPipe.streamMode = true;
  envelopedContentInfo.clean();
  int rc = innerPipe.startUnprotectMsg(this, MSG_DECRYPT, &envelopedContentInfo);
  if (rc > 10)
    return rc;
  // For bare CMS no MIME reader is made, and the missing reader is what later sends step and
  // finish straight to the pipe.
  if (!pkcs7Only) {
    envelopeReader.reset(new EnvelopeBodyReader(*this, innerPipe));
    rc = envelopeReader->startAnalyzeMsg();
  }
  return rc > 10 ? rc : 0;
}

// May be called repeatedly with further pieces of the message; each call reads `in` until it
// yields nothing. A call without a started layer gives 113.
int SMIMEctx::unprotectMsgStep(GenericFile* in, GenericFile* out)
{
  if (in == nullptr)
    return 20;
  if (verifying_)
    return verifyMsgStep(in, out);
  if (innerPipe.structure == nullptr)
    return 113;
  if (envelopeReader) {
    // Set on every call and before the reader runs, since the reader's callbacks write there and
    // the caller may pass a different output each time.
    reprocessOutput = out;
    return envelopeReader->stepAnalyzeMsg(*in);
  }
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[65536]);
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
    // The message must fill the input: no octets may trail it.
    if (innerPipe.structureComplete)
      return 89;
    MemFile piece(chunk.get(), static_cast<long>(got), 0, 0);
    const int rc = innerPipe.stepUnprotectMsg(&piece, out, false);
    if (rc > 10)
      return rc;
    // Catches trailing octets in the same chunk, while the test before the step catches those in a
    // later one. For a message of 70000 octets followed by one more, the second chunk has 4465
    // octets, the layer stops at 4464, and the result is 89.
    if (innerPipe.structureComplete && piece.get_pos() < piece.length())
      return 89;
  }
}

int SMIMEctx::unprotectMsgFinish(GenericFile* out)
{
  if (verifying_)
    return verifyMsgFinish(out);
  if (out == nullptr || mrvCtx == nullptr)
    return 20;
  if (innerPipe.structure == nullptr)
    return 113;
  if (envelopeReader) {
    // Finishing the reader can still deliver the last part of the body, so the output must be in
    // place, and the pipe may be finished only after it.
    reprocessOutput = out;
    const int rc = envelopeReader->finishAnalyzeMsg();
    envelopeReader.reset();
    if (rc > 10)
      return rc;
  }
  // A message that ended early is refused by the layer (89).
  const int rc = innerPipe.finishUnprotectMsg(out);
  // The last block's padding is wrong: the message is damaged.
  if (rc == 78)
    return 89;
  return rc > 10 ? rc : 0;
}

namespace {

// The key-agreement scheme of the X9.63 derivation with `hash`.
const ASNobjectId* kdfSchemeOf(LvHashAlgo hash)
{
  // Covers the SHA-2 hashes only. With another configured hash, encryptSessionKey returns 20 as
  // soon as it meets an EC recipient, while RSA recipients do not need a scheme.
  switch (hash) {
  case LV_HASH_DHF_ALGO_SHA224: return &OID_DHKEY_SHA224_KDF;
  case LV_HASH_DHF_ALGO_SHA256: return &OID_DHKEY_SHA256_KDF;
  case LV_HASH_DHF_ALGO_SHA384: return &OID_DHKEY_SHA384_KDF;
  case LV_HASH_DHF_ALGO_SHA512: return &OID_DHKEY_SHA512_KDF;
  default: return nullptr;
  }
}

// A fresh key pair on the curve of `params`, from a generator seeded by the
// system for this key alone.
bool ephemeralKey(const ECDomainParameters& params, ECPrivateKey& out)
{
  // Without a known domain for the curve no key can be made; the caller reports this as 81.
  const LvGeneralDsaKeyDomain* domain = params.getLvDomain();
  if (domain == nullptr)
    return false;
  unsigned char seed[48];
  lvRbgOsEntropy(seed, sizeof seed);
  LvRbgHashIso18031 rbg;
  rbg.init(seed, sizeof seed);
  // The seed determines the generated private key, so it is wiped as soon as the generator has
  // taken it in.
  smimeWipe(seed, sizeof seed);
  LvGeneralDsaPublicKey pub;
  LvGeneralDsaPrivateKey priv;
  pub.setDomain(domain);
  priv.setDomain(domain);
  generateKeyPair(pub, priv, domain, &rbg);
  if (!out.build(priv))
    return false;
  // The key was built from the private half alone; the curve is attached afterwards so that the
  // key carries its parameters too.
  out.parameters.inner = params;
  out.hasParameters = true;
  return true;
}

}  // namespace

// Fills `env` except for the cipher text: the content algorithm with its IV, and one entry per
// usable recipient, each holding the same session key encrypted for that certificate. Entries are
// appended, so the callers clean the structure first.
int SMIMEctx::encryptSessionKey(EnvelopedData* env)
{
  if (env == nullptr || mrvCtx == nullptr)
    return 20;
  KeyManager& km = mrvCtx->keyManager;
  // When a streamed message is both signed and enveloped, encryption belongs to the outer pipe;
  // otherwise the inner pipe does it. The key must be put in the context of the pipe that will
  // encrypt.
  MsgCtx& layer = (streamMode && signedAndEnveloped()) ? outerPipe.msgCtx : innerPipe.msgCtx;
  layer.processMode = MSG_ENCRYPT;
  // A session key that is already there is reused together with its algorithm and IV; a new one is
  // generated only when none is ready.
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
  // Stays false while the cipher text is written apart from the structure; finishEnvelopedInMemory
  // sets it once the content is really stored.
  eci.encryptedContentPresent = false;

  const LvHashAlgo hash = mrvCtx->cfgManager.getHashAlgo(false, true, false);
  std::vector<char> sessionKey(reinterpret_cast<const char*>(layer.sesKey),
                               reinterpret_cast<const char*>(layer.sesKey) + layer.sesKeyLen);
  // The destructor clears this copy of the session key on every way out, including the early
  // returns in the loop.
  struct Wipe {
    std::vector<char>& v;
    ~Wipe() { smimeWipe(v.data(), v.size()); }
  } wipeKey{sessionKey};
  bool agreement = false;
  for (const auto& cert : recipients) {
    if (!cert)
      continue;
    const TBSCertificate& tbs = cert->tbsCertificate;
    const ASNobjectId& keyOid = tbs.subjectPublicKeyInfo.algorithm.algorithm;
    const bool ec = keyOid == OID_EC_PUBLIC_KEY;
    // An unsupported key type skips the certificate with a warning instead of failing the message.
    // With one RSA and one DSA recipient the result is a single entry and 0; with the DSA one
    // alone it is 91.
    if (!ec && !(keyOid == OID_RSA) && !(keyOid == OID_rsaEncryption)) {
      mrvCtx->report << tag("W", 3)
                     << "SMIMEctx::encryptSessionKey: wykryto próbę szyfrowania za pomocą klucza innego niż RSA. "
                        "Certyfikat pominięty";
      continue;
    }
    std::unique_ptr<RecipientInfo> ri(new RecipientInfo(0));
    try {
      if (!ec) {
        layer.typeOfKey = 0;
        RSAPublicKey rsa;
        if (!tbs.subjectPublicKeyInfo.getRSA(rsa, nullptr))
          return 81;
        const std::vector<char> enc = env->encryptSesKeyRSA(hash, sessionKey, &rsa);
        KeyTransRecipientInfo& kt = ri->ktri;
        ri->setChosen(&kt);
        kt.version = 0ULL;
        kt.rid.issuer = tbs.issuer;
        kt.rid.serialNumber = tbs.serialNumber;
        if (!kt.keyEncryptionAlgorithm.build(OID_rsaEncryption, nullptr) || kt.encryptedKey.build(enc.data(), enc.size()) != 1)
          return 100;
        // The rsaEncryption identifier goes with an explicit NULL parameter, which is added after
        // build() because build() was given none.
        kt.keyEncryptionAlgorithm.setNullParameters();
      } else {
        layer.typeOfKey = 1;
        const ASNobjectId* scheme = kdfSchemeOf(hash);
        if (scheme == nullptr)
          return 20;
        ECPublicKey peer;
        ECDomainParameters params;
        ECPrivateKey eph;
        // The ephemeral pair must lie on the curve of the recipient's key, or no common secret
        // could be computed. It is made anew for each EC recipient.
        if (!tbs.subjectPublicKeyInfo.getEC(peer, &params) || !ephemeralKey(params, eph))
          return 81;
        // The wrap algorithm goes without parameters.
        AlgorithmIdentifier wrap(0x30);
        if (!wrap.build(OID_AES256_WRAP, nullptr))
          return 20;
        SharedInfo si(0);
        // The recipient must rebuild exactly these octets for its own derivation. The wrap
        // algorithm named here therefore has to be the one sent in the message, or the unwrap
        // fails.
        if (!si.keyInfo.build(OID_AES256_WRAP, nullptr) || !si.setSuppPubInfo(wrap.algorithm))
          return 20;
        MemFile shared;
        if (si.write(&shared) <= 0)
          return 20;
        const std::vector<char> wrapped = env->encryptSesKeyEC(&shared, hash, sessionKey, &eph, &peer);
        KeyAgreeRecipientInfo& ka = ri->kari;
        ri->setChosen(&ka);
        ka.version = 3ULL;
        OriginatorIdentifierOrKey& oik = ka.originator.inner;
        oik.setChosen(&oik.originatorKey);
        ECPublicKey own;
        if (!oik.originatorKey.algorithm.build(OID_EC_PUBLIC_KEY, nullptr) || !eph.pubExport(own, nullptr))
          return 81;
        oik.originatorKey.publicKey = own;
        // The wrap algorithm becomes the parameters of the scheme, which is where
        // decryptSessionKey looks for it.
        if (!ka.keyEncryptionAlgorithm.build(*scheme, &wrap))
          return 100;
        std::unique_ptr<RecipientEncryptedKey> rek(new RecipientEncryptedKey(0));
        rek->rid.setChosen(&rek->rid.issuerAndSerialNumber);
        rek->rid.issuerAndSerialNumber.issuer = tbs.issuer;
        rek->rid.issuerAndSerialNumber.serialNumber = tbs.serialNumber;
        if (rek->encryptedKey.build(wrapped.data(), wrapped.size()) != 1)
          return 100;
        ka.recipientEncryptedKeys.AddTail(rek.release());
        agreement = true;
      }
    } catch (const std::runtime_error&) {
      // Bad recipient keys reach this point as runtime errors and end the whole operation, unlike
      // unsupported key types, which are skipped.
      return 81;
    }
    if (env->recipientInfos.Add(ri.get()) != 1)
      return 100;
    // Ownership is given up only after the list has accepted the entry; on a failed Add the
    // pointer still frees it.
    ri.release();
  }
  // A single key-agreement entry is enough for version 2; with key transport entries only it is 0.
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
  // Cleaned right before the entries are made, since encryptSessionKey adds to whatever list it
  // finds.
  env.clean();
  rc = encryptSessionKey(&env);
  return rc > 10 ? rc : 0;
}

// Without MSG_ENCAPS the cipher text goes directly to `out` and the structure stays without
// content; with it, `out` is not used and the text gathers in encapContent.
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
  // The && binds tighter than the ?:, so a chunk that yields no cipher text gives 0 and only a
  // failed append gives 100.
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
    // The last block must follow the earlier ones to the same place. Failing to store it is 100 in
    // memory and 62 on the output, a null `out` included.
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
