// The digests the verifier compares for a CMS signer: the content digest
// against the message-digest attribute, the input of the signature value, the
// input of a signature time stamp and the candidate inputs of an archive time
// stamp. Every digest continues a running digest or works on a clone of it,
// so the content is read once.
#include <cstring>
#include <memory>
#include <string>

#include "ZirizException.h"
#include "algmap.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/keys/msgctx.h"

namespace {

const char kNoDigest[] = "Brak obliczonego skrótu z wiadomości";

[[noreturn]] void internal(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/cmsdigests.cpp").c_str());
}

void requireOid(LvHashAlgo algo)
{
  int n = 0;
  bool known = false;
  try {
    known = digestToOidAndLen(algo, nullptr, &n) != nullptr && n > 0;
  } catch (const ZirizException&) {
    known = false;
  }
  if (!known)
    internal("digestToOidAndLen( algo, &oid, &len, nullptr )");
}

bool isArchiveTimeStamp(const Attribute& a)
{
  return a.attrType == "1.2.840.113549.1.9.16.2.27" || a.attrType == "1.2.840.113549.1.9.16.2.48" ||
         a.attrType == "0.4.0.1733.2.4";
}

// The generation time of the archive time stamp an attribute carries, when
// it holds exactly one readable token.
bool archiveGenTime(const Attribute& a, ASNgenTime& out)
{
  if (a.attrValues.GetCount() != 1)
    return false;
  const ASNany* v = ASNsetList<ASNany>::GetAt(a.attrValues.GetHeadPosition());
  ContentInfo<SignedData> token;
  TimeStampTokenInfo info;
  LvHashAlgo algo = static_cast<LvHashAlgo>(0);
  if ((token << *v) != 1 || !recogniseTimeStampToken(&token, &info, &algo))
    return false;
  out = info.genTime;
  return true;
}

// A digest continued from `base`.
std::unique_ptr<MessageDigestCtx> cloneOf(const MessageDigestCtx& base)
{
  return std::unique_ptr<MessageDigestCtx>(base.clone());
}

}  // namespace

bool SignaturePropertiesPkcs7::checkMessageDigests() const
{
  const std::string& expected = m_signedAttributes->m_messageDigest;
  if (expected.empty())
    return true;
  const MessageDigestCtxList* md = getMessageDigest();
  if (md == nullptr)
    internal("md != NULL");
  const LvHashAlgo algo = msgDgstAlgorithms.empty() ? static_cast<LvHashAlgo>(0) : msgDgstAlgorithms.front();
  const MessageDigestCtx* running = algo != 0 ? md->getHashCtx(algo) : nullptr;
  if (running == nullptr) {
    reportVerification(kNoDigest);
    return false;
  }
  std::string value;
  if (running->isFinished()) {
    // The pipe finished the digest already: its value is the content digest.
    return running->getHash(value) == 1 && value == expected;
  }
  std::unique_ptr<MessageDigestCtx> clone = cloneOf(*running);
  clone->finish();
  return clone->getHash(value) == 1 && value == expected;
}

void SignaturePropertiesPkcs7::getMessageDigestValue(LvHashAlgo algo, std::string& out) const
{
  if (m_signerInfo->signedAttrsPresent) {
    requireOid(algo);
    unsigned char buf[64];
    m_signerInfo->digestSignedAttrs(algo, buf, sizeof buf, false);
    int n = 0;
    digestToOidAndLen(algo, nullptr, &n);
    out.assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return;
  }
  const MessageDigestCtxList* md = getMessageDigest();
  if (md == nullptr)
    internal("md != NULL");
  const MessageDigestCtx* running = md->getHashCtx(algo);
  if (running == nullptr) {
    reportVerification(kNoDigest);
    throw MrvApiException(113);
  }
  if (running->isFinished()) {
    running->getHash(out);
    return;
  }
  std::unique_ptr<MessageDigestCtx> clone = cloneOf(*running);
  clone->finish();
  clone->getHash(out);
}

void SignaturePropertiesPkcs7::getSignatureDigestValue(TimeStampToken*, LvHashAlgo algo, std::string& out) const
{
  requireOid(algo);
  unsigned len = 0;
  getSignatureValue(nullptr, &len);
  std::string value(len, '\0');
  if (len != 0)
    getSignatureValue(reinterpret_cast<unsigned char*>(&value[0]), &len);
  MessageDigestCtx d(algo);
  d.init();
  d.step(reinterpret_cast<const unsigned char*>(value.data()), value.size(), "signature");
  d.finish();
  d.getHash(out);
}

const ASNsetList<Attribute>& SignaturePropertiesPkcs7::archiveUnsignedAttrs(const TimeStampToken* token,
                                                                             ASNsetList<Attribute>& copy) const
{
  const ASNsetList<Attribute>& field = m_signerInfo->unsignedAttrs;
  if (token == nullptr)
    return field;
  // U: the field without the archive time stamps as new as the token or newer.
  copy = field;
  bool removed = false;
  for (__ListPosition* p = copy.GetHeadPosition(); p != nullptr;) {
    __ListPosition* here = p;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    // An archive attribute without a readable token has no time to compare
    // and stays: the analysis reports it on its own.
    ASNgenTime when;
    if (!isArchiveTimeStamp(*a) || !archiveGenTime(*a, when))
      continue;
    if (!(when < token->tstInfo.genTime)) {
      copy.RemoveAt(here);
      delete a;
      removed = true;
    }
  }
  if (removed)
    copy.keepReadOrder = false;
  return copy;
}

void SignaturePropertiesPkcs7::getArchiveDigestValue(TimeStampToken* token, LvHashAlgo algo,
                                                     std::list<std::string>& out)
{
  SignedData& sd = *m_signedData;
  SignerInfo& si = *m_signerInfo;
  if (token == nullptr) {
    // A new archive time stamp covers the sets in DER order; they stay so.
    if (sd.certificatesPresent)
      sd.certificates.sort();
    if (sd.crlsPresent)
      sd.crls.sort();
    if (si.unsignedAttrsPresent)
      si.unsignedAttrs.sort();
  }
  if (m_msgCtx == nullptr)
    internal("m_msgCtx != NULL");
  if (m_eciDigests == nullptr)
    internal("mdWithECIFromSmimeCtx != NULL");
  const MessageDigestCtx* base = m_eciDigests->getHashCtx(algo);
  if (base == nullptr) {
    reportVerification(kNoDigest);
    throw MrvApiException(113);
  }
  std::unique_ptr<MessageDigestCtx> v[5];
  for (auto& d : v)
    d = cloneOf(*base);

  // Rows 1 and 2: the certificates and the revocation information.
  if (sd.certificatesPresent) {
    ASNsetList<SignedCertificate> asSet(0x31), ownTag(sd.certificates.tag);
    asSet = sd.certificates;
    ownTag = sd.certificates;
    v[0]->step(&sd.certificates, "1certs");
    v[1]->step(&sd.certificates, "2certs");
    v[2]->step(&asSet, "3certs");
    v[3]->step(&sd.certificates, "4certs");
    v[4]->step(&ownTag, "5certs");
  }
  if (sd.crlsPresent) {
    ASNsetList<RevocationInfoChoice> asSet(0x31), ownTag(sd.crls.tag);
    asSet = sd.crls;
    ownTag = sd.crls;
    v[0]->step(&sd.crls, "1crls");
    v[1]->step(&sd.crls, "2crls");
    v[2]->step(&asSet, "3crls");
    v[3]->step(&sd.crls, "4crls");
    v[4]->step(&ownTag, "5crls");
  }

  // Rows 3 to 8: the signer's fields, in variants 1, 2, 4 and 5.
  const ASNobject* sid = si.sidIsKeyId ? static_cast<const ASNobject*>(&si.subjectKeyIdentifier)
                                       : static_cast<const ASNobject*>(&si.issuerAndSerialNumber);
  struct Row {
    const ASNobject* field;
    const char* name;
  };
  const Row rows[] = {{&si.version, "version"},
                      {sid, "sid"},
                      {&si.digestAlgorithm, "digestAlgorithm"},
                      {si.signedAttrsPresent ? &si.signedAttrs : nullptr, "signedAttrs"},
                      {&si.signatureAlgorithm, "signatureAlgorithm"},
                      {&si.signature, "signature"}};
  static const int kVariants[4] = {0, 1, 3, 4};
  for (const Row& r : rows) {
    if (r.field == nullptr)
      continue;
    for (int k : kVariants)
      v[k]->step(r.field, (std::to_string(k + 1) + r.name).c_str());
  }

  // Row 9: the unsigned attributes; row 10: the whole signer for variant 3.
  ASNsetList<Attribute> uCopy(si.unsignedAttrs.tag);
  const ASNsetList<Attribute>* u = si.unsignedAttrsPresent ? &archiveUnsignedAttrs(token, uCopy) : nullptr;
  if (u != nullptr) {
    v[0]->step(u, "1unsignedAttrs");
    for (__ListPosition* p = u->GetHeadPosition(); p != nullptr;) {
      const Attribute* a = ASNsetList<Attribute>::GetNext(p);
      v[1]->step(a, "2unsignedAttrs");
      v[4]->step(a, "5unsignedAttrs");
    }
    // Variant 4 writes the attributes in the order the list holds them.
    ASNsetList<Attribute> held(si.unsignedAttrs.tag);
    held = *u;
    held.keepReadOrder = true;
    v[3]->step(&held, "4unsignedAttrs");
  }
  {
    SignerInfo whole;
    whole = si;
    if (u != nullptr)
      whole.unsignedAttrs = *u;
    v[2]->step(&whole, "3signerInfo");
  }

  std::string d[5];
  for (int i = 0; i < 5; ++i) {
    v[i]->finish();
    v[i]->getHash(d[i]);
  }
  int first = ownerCtx != nullptr ? ownerCtx->cfgManager.getIntOpt(33) : 0;
  if (first < 0 || first > 4)
    first = 0;
  out.push_back(d[first]);
  for (int i = 0; i < 5; ++i)
    if (i != first)
      out.push_back(d[i]);
}
