#include "src/src/pem/pemprotect.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base64File.h"
#include "File.h"
#include "MemFile.h"
#include "OutputFile.h"
#include "ZirizException.h"
#include "algmap.h"
#include "algnames.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "src/src/pem/peminfo.h"
#include "src/src/pem/pemstream.h"
#include "src/src/pem/pemwriter.h"
#include "rsapukey.h"
#include "src/api/core/mrvctx.h"

namespace {

const char kHashNotForKey[] = "Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego";

// The scheme of the user's signing key: its certificate's, else the stored setting.
KeyScheme userSignScheme(const KeyManager& km)
{
  return km.signCert ? KeyManager::getKeyScheme(*km.signCert) : km.signKeyScheme;
}

// Room the signature value takes: an RSA signature is as long as the modulus,
// a DSA one is a DER Dss-Sig-Value of two integers of at most q's length
// plus a leading zero each. 0 when the key's size cannot be told.
int placeholderLength(const KeyManager& km, KeyScheme scheme)
{
  const SubPubKeyInfo* spki = km.signCert ? &km.signCert->tbsCertificate.subjectPublicKeyInfo : nullptr;
  if (scheme == KS_RSA) {
    RSAPublicKey key;
    if (spki != nullptr && spki->getRSA(key, nullptr))
      return key.keyBytes();
    return (km.getKeyLen(0) + 7) / 8;
  }
  DSAParameters params;
  ASNinteger y;
  if (spki == nullptr || !spki->getDSA(y, &params))
    return 0;
  const int q = params.prvKeyBytes();
  const int integer = 2 + q + 1;
  const int body = 2 * integer;
  return body < 128 ? 2 + body : 3 + body;
}

void reportError(MRVctx* ctx, const char* text)
{
  InfoFile::Tag t("E");
  t.msgClass = 2;
  ctx->report << t << text;
}

// Drops everything of `f` from `size` on; false when the stream cannot be cut.
bool truncateStream(GenericFile* f, std::int64_t size)
{
  if (auto* m = dynamic_cast<MemFile*>(f))
    return m->set_size(size) == 1;
  // What an output file gathers reaches the file first, or it would be
  // written back past the cut.
  if (auto* out = dynamic_cast<OutputFile*>(f))
    if (!out->flush())
      return false;
  if (auto* file = dynamic_cast<File*>(f))
    return file->handle >= 0 && ::ftruncate(file->handle, static_cast<off_t>(size)) == 0;
  return false;
}

// Moves the `count` bytes at `from` of `f` to `to`, overlapping ranges allowed.
bool moveBytes(GenericFile* f, std::int64_t from, std::int64_t to, std::int64_t count)
{
  std::vector<unsigned char> buf(64 * 1024);
  const std::int64_t piece = static_cast<std::int64_t>(buf.size());
  auto copy = [&](std::int64_t offset, std::int64_t n) {
    std::uint64_t got = 0;
    return f->set_pos(from + offset) == 0 && f->read(static_cast<std::uint64_t>(n), buf.data(), &got) == 0 &&
           got == static_cast<std::uint64_t>(n) && f->set_pos(to + offset) == 0 &&
           f->write(static_cast<std::uint64_t>(n), buf.data()) == 0;
  };
  if (to < from) {
    for (std::int64_t done = 0; done < count; done += piece)
      if (!copy(done, std::min(piece, count - done)))
        return false;
  } else {
    for (std::int64_t left = count; left > 0; left -= piece) {
      const std::int64_t n = std::min(piece, left);
      if (!copy(left - n, n))
        return false;
    }
  }
  return true;
}

}  // namespace

int pemRewriteHeader(GenericFile* out, std::int64_t start, std::int64_t headerLength, std::int64_t end,
                     const MemFile& header)
{
  const std::int64_t delta = header.len - headerLength;
  if (delta < 0 && dynamic_cast<MemFile*>(out) == nullptr && dynamic_cast<File*>(out) == nullptr)
    return 62;  // a stream that cannot be cut would keep a stale tail
  if (delta > 0) {
    // Grow the stream first, so that every piece moved lands inside it.
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(std::min<std::int64_t>(delta, 64 * 1024)), 0);
    if (out->set_pos(end) != 0)
      return 62;
    for (std::int64_t left = delta; left > 0; left -= static_cast<std::int64_t>(zeros.size()))
      if (out->write(static_cast<std::uint64_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(zeros.size()))),
                     zeros.data()) != 0)
        return 62;
  }
  if (delta != 0) {
    const std::int64_t body = end - (start + headerLength);
    if (!moveBytes(out, start + headerLength, start + header.len, body))
      return 62;
    if (delta < 0 && !truncateStream(out, end + delta))
      return 62;
  }
  if (out->set_pos(start) != 0 || out->write(static_cast<std::uint64_t>(header.len), header.pBuf) != 0 ||
      out->set_pos(end + delta) != 0)
    return 62;
  return 0;
}

namespace {

// Wraps the session key of `msg` for the RSA key of `cert` (the key manager's
// key transport) into a new key-transport recipient entry of `env`: 0, 81 for
// a key that cannot take it, or the code of the key manager's failure.
int addRecipient(KeyManager& km, EnvelopedData& env, MsgCtx& msg, const SignedCertificate& cert)
{
  const TBSCertificate& tbs = cert.tbsCertificate;
  if (!isRsaSubPubKeyOid(tbs.subjectPublicKeyInfo.algorithm.algorithm) ||
      !tbs.subjectPublicKeyInfo.getRSA(msg.rsaKey, nullptr))
    return 81;
  msg.typeOfKey = 0;
  SessionKeyData keyData;
  keyData.contentAlgorithm = msg.bcAlgo;
  unsigned char ivCopy[32];
  switch (km.encryptSesKey(&msg, ivCopy, static_cast<int>(sizeof ivCopy), false, keyData)) {
  case 0: break;
  case 1: return 20;
  case 4: return 100;
  case 14: return 81;
  case 20: return 39;
  case 46: return 31;
  default: ZIRIZ_ASSERT(!"encryptSesKey");
  }
  std::unique_ptr<RecipientInfo> ri(new RecipientInfo(0));
  KeyTransRecipientInfo& kt = ri->ktri;
  ri->setChosen(&kt);
  kt.version = 0ULL;
  kt.rid.issuer = tbs.issuer;
  kt.rid.serialNumber = tbs.serialNumber;
  if (!kt.keyEncryptionAlgorithm.build(OID_rsaEncryption, nullptr) ||
      kt.encryptedKey.build(reinterpret_cast<const char*>(keyData.encryptedKey.data()),
                            keyData.encryptedKey.size()) != 1)
    return 100;
  kt.keyEncryptionAlgorithm.setNullParameters();
  if (!env.recipientInfos.AddTail(ri.get()))
    return 100;
  ri.release();
  return 0;
}

}  // namespace

int protect(GenericFile* out, GenericFile* out2, GenericFile* in, RecipientPaths& recipients, int procType,
            MRVctx* ctx)
{
  ZIRIZ_ASSERT(out != NULL && in != NULL && ctx != NULL);
  ZIRIZ_ASSERT(procType == PEMinfo::PROC_MIC_ONLY || procType == PEMinfo::PROC_ENCRYPTED ||
               procType == PEMinfo::PROC_ENCRYPTED_BIN);
  const bool encrypted = procType != PEMinfo::PROC_MIC_ONLY;
  KeyManager& km = ctx->keyManager;
  ConfigurationManager& cfg = ctx->cfgManager;

  PEMinfo info;
  info.procType = procType;
  MsgCtx msg;

  // The key scheme and the hash of the MIC.
  KeyScheme scheme = KS_NONE;
  LvHashAlgo hash = static_cast<LvHashAlgo>(0);
  AlgorithmIdentifier profileAlgo;
  if (cfg.getSignatureAlgorithmIdentifier(profileAlgo, false)) {
    scheme = getSignatureAlgorithmScheme(profileAlgo, &hash);
  } else {
    scheme = userSignScheme(km);
    hash = ConfigurationManager::getDefaultHashAlgo(scheme);
  }
  if (km.signCert) {
    const AlgorithmIdentifier& keyAlgo = km.signCert->tbsCertificate.subjectPublicKeyInfo.algorithm;
    LvHashAlgo pssHash = static_cast<LvHashAlgo>(0);
    if (isRsaPkcsPssSigAndDigOid(keyAlgo.algorithm) && keyAlgo.parametersPresent &&
        getSignatureAlgorithmScheme(keyAlgo, &pssHash) == KS_RSAPSS && pssHash != 0)
      hash = pssHash;
  }
  const int addSigner = cfg.getIntOpt(2);
  if (scheme == KS_NONE)
    return 113;

  // The user's originator entry.
  SignerInfo* signer = new SignerInfo();
  if (!info.signedData.signerInfos.AddTail(signer)) {
    delete signer;
    return 100;
  }
  ZIRIZ_ASSERT(digestToOidAndLen(hash, nullptr, nullptr, nullptr) == 1);
  if (!signer->digestAlgorithm.buildDigestAlgoId(hash))
    return 100;
  const DistinguishedName* issuer = km.getCADN(0);
  const ASNinteger* serial = km.getUserSignCrtNumber();
  if (issuer == nullptr || serial == nullptr)
    return 67;
  signer->issuerAndSerialNumber.issuer = *issuer;
  signer->issuerAndSerialNumber.serialNumber = *serial;
  signer->sidIsKeyId = 0;

  if (addSigner == 1) {
    if (ctx->userCert == nullptr)
      return 67;
    SignedCertificate* copy = info.signedData.certificates.AddNewTail();
    *copy = *ctx->userCert;
    info.signedData.certificatesPresent = true;
  } else {
    ZIRIZ_ASSERT(addSigner != 2);
  }

  // Only a MIC the format can name: RSA PKCS#1 v1.5 over MD5, SHA-1 or SHA-2,
  // or DSA over SHA-1. Anything else would be written under a wrong name.
  bool supported = false;
  if (scheme == KS_RSA) {
    supported = digestToRsaPkcsV15SigAndDigOidAndLen(hash, nullptr, nullptr) &&
                signer->signatureAlgorithm.buildRsaPkcsV15SignAlgoId(hash);
    msg.opFlags = KM_SIGN_DIGEST_INFO;
  } else if (scheme == KS_DSA) {
    supported = digestToDsaSigAndDigOidAndLen(hash, nullptr, nullptr) &&
                signer->signatureAlgorithm.buildDsaSignAlgoId(hash);
  }
  if (!supported || pemMicName(signer->signatureAlgorithm, signer->digestAlgorithm) == nullptr) {
    reportError(ctx, kHashNotForKey);
    return 113;
  }
  // The user must be able to open what is encrypted: the own recipient entry
  // needs the encryption certificate.
  if (encrypted && !km.isEncryptCrt())
    return 29;

  const std::vector<LvHashAlgo> hashes{hash};
  ZIRIZ_ASSERT(km.processMsgInit(&msg, encrypted ? (MSG_SIGN | MSG_ENCRYPT) : MSG_SIGN, &hashes) == 0);

  const int reserved = placeholderLength(km, scheme);
  if (reserved <= 0 || reserved > 4096)
    return 113;
  if (signer->signature.allocate(reserved) == nullptr)
    return 100;
  std::memset(const_cast<char*>(signer->signature.getMemory()), 0, static_cast<std::size_t>(reserved));

  if (encrypted) {
    const ASNobjectId& symAlgo = cfg.getCfgFile().getSymAlgo(cfg.getDevType() == 2);
    switch (km.generateSesKey(&msg, symAlgo)) {
    case 0: break;
    case 1: return 20;
    case 2: return 113;
    case 20: return 39;
    case 46: return 31;
    default: ZIRIZ_ASSERT(!"generateSesKey");
    }
    unsigned int block = 0;
    ZIRIZ_ASSERT(bcOidToParameters(symAlgo, &block, nullptr, nullptr, nullptr, nullptr) == 1);
    ZIRIZ_ASSERT(block > 0 && block <= sizeof msg.iv);
    ZIRIZ_ASSERT(pemCipherName(symAlgo) != NULL);
    ASNoctstr ivParam;
    if (ivParam.build(reinterpret_cast<const char*>(msg.iv), block) != 1 ||
        !info.envelopedData.encryptedContentInfo.contentEncryptionAlgorithm.build(symAlgo, &ivParam))
      return 100;
    for (__ListPosition* p = recipients.GetHeadPosition(); p != nullptr;) {
      CertificatePath* path = recipients.GetNext(p);
      if (path == nullptr || path->first() == nullptr)
        continue;
      const int r = addRecipient(km, info.envelopedData, msg, path->first()->certificate);
      if (r != 0)
        return r;
    }
    const int r = addRecipient(km, info.envelopedData, msg, *km.encCert);
    if (r != 0)
      return r;
  }

  // The content's length fixes the announced length of a binary body.
  const std::int64_t inLength = in->length();
  const std::int64_t inPos = in->get_pos();
  if (inLength < 0 || inPos < 0 || inPos > inLength)
    return 59;
  const std::int64_t contentLength = inLength - inPos;

  const std::int64_t start = out->get_pos();
  if (start < 0)
    return 62;
  int r = info.writePEMheader(out, static_cast<long>(contentLength));
  if (r != 0)
    return r;
  const std::int64_t headerEnd = out->get_pos();
  if (headerEnd < start)
    return 62;

  FullReader reader(in);
  bool lineOpen = false;
  if (procType == PEMinfo::PROC_ENCRYPTED_BIN)
    msg.inputLeft = contentLength;
  {
    std::unique_ptr<Base64File> b64;
    GenericFile* body = out;
    if (procType != PEMinfo::PROC_ENCRYPTED_BIN) {
      b64.reset(new Base64File(out, 64, 0));
      body = b64.get();
    }
    switch (km.processMsgStep(&msg, &reader, body)) {
    case 0: break;
    case 9: return 59;
    case 11: return 62;
    default: ZIRIZ_ASSERT(!"processMsgStep");
    }
    if (reader.failed())
      return 59;
    if (reader.count() != static_cast<std::uint64_t>(contentLength))
      return 59;  // the content was not as long as it said
    switch (km.processMsgFinish(&msg, body)) {
    case 0: break;
    case 11: return 62;
    default: ZIRIZ_ASSERT(!"processMsgFinish");
    }
    if (b64 && b64->flush() != 0)
      return 62;
    const std::int64_t bodyEnd = out->get_pos();
    lineOpen = b64 ? b64->lineOpen() : bodyEnd > headerEnd;
  }
  info.writePEMtrailer(out, lineOpen);
  const std::int64_t end = out->get_pos();
  if (end < headerEnd)
    return 62;

  msg.digests.finish();
  std::string digest;
  if (!msg.digests.getHash(hash, digest) || digest.empty())
    return 92;

  std::vector<unsigned char> sig(static_cast<std::size_t>(reserved));
  int sigLen = reserved;
  switch (km.createMsgSignature(&msg, reinterpret_cast<const unsigned char*>(digest.data()),
                                static_cast<int>(digest.size()), sig.data(), sigLen, hash, nullptr)) {
  case 0: break;
  case 14: return 80;
  default: ZIRIZ_ASSERT(!"createMsgSignature");
  }
  ZIRIZ_ASSERT(sigLen > 0 && sigLen <= reserved);
  if (signer->signature.build(reinterpret_cast<const char*>(sig.data()), static_cast<unsigned long>(sigLen)) != 1)
    return 100;

  MemFile header;
  if ((r = info.writePEMheader(&header, static_cast<long>(contentLength))) != 0)
    return r;
  if ((r = pemRewriteHeader(out, start, headerEnd - start, end, header)) != 0)
    return r;

  if (out2 != nullptr && (r = pemWriteMicOnlyCopy(info, in, 0, out2, 59)) != 0)
    return r;
  return 0;
}
