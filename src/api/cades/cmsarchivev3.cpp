// The archive time stamp v3 of a CMS signer (0.4.0.1733.2.4): its token
// carries, as an unsigned attribute of its own signer, a hash index
// (ats-hash-index-v3, 0.4.0.19122.1.5) listing the certificates, revocation
// values and unsigned attribute values the signature held when it was
// stamped. The imprint covers the content type, the content's digest, the
// signer's signed fields and that index; the index must name only values the
// signature still holds. Values added later are not in it, which is what lets
// a signature grow after the stamp.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "algmap.h"
#include "src/api/cades/signaturepropertiespkcs7.h"

namespace {

const char kOidHashIndexV3[] = "0.4.0.19122.1.5";

const char kBadIndex[] = "Błędny format atrybutu 'ats-hash-index-v3' archiwalnego znacznika czasu";
const char kUnknownIndexHash[] = "Nieznany algorytm skrótu w atrybucie 'ats-hash-index-v3'";
const char kNoDigest[] = "Brak obliczonego skrótu z wiadomości";
const char kCertMissing[] =
    "Atrybut 'ats-hash-index-v3' wskazuje certyfikat, którego nie ma w podpisie";
const char kCrlMissing[] =
    "Atrybut 'ats-hash-index-v3' wskazuje listę CRL lub odpowiedź OCSP, której nie ma w podpisie";
const char kAttrMissing[] =
    "Atrybut 'ats-hash-index-v3' wskazuje wartość atrybutu niepodpisanego, której nie ma w podpisie";

// One DER element inside a bounded range: a one-octet identifier and a
// definite length in its shortest form that fits what remains.
struct Element {
  unsigned char tag = 0;
  const unsigned char* start = nullptr;  // the identifier octet
  const unsigned char* body = nullptr;
  std::size_t length = 0;
  const unsigned char* end() const { return body + length; }
};

bool nextElement(const unsigned char*& p, const unsigned char* end, Element& e)
{
  if (end - p < 2)
    return false;
  e.start = p;
  e.tag = p[0];
  if ((e.tag & 0x1F) == 0x1F)
    return false;
  std::size_t n = p[1];
  const unsigned char* q = p + 2;
  if (n & 0x80) {
    const std::size_t k = n & 0x7F;
    // Indefinite (k == 0) is no DER; more than four length octets exceeds
    // any value a signature holds.
    if (k == 0 || k > 4 || static_cast<std::size_t>(end - q) < k || q[0] == 0)
      return false;
    n = 0;
    for (std::size_t i = 0; i < k; ++i)
      n = (n << 8) | q[i];
    q += k;
    if (n < 0x80)
      return false;
  }
  if (static_cast<std::size_t>(end - q) < n)
    return false;
  e.body = q;
  e.length = n;
  p = q + n;
  return true;
}

// The elements of a constructed value, all of them; false when one does not
// read or the contents do not end with the last.
bool childrenOf(const Element& parent, std::vector<Element>& out)
{
  out.clear();
  const unsigned char* p = parent.body;
  const unsigned char* end = parent.end();
  while (p < end) {
    Element e;
    if (!nextElement(p, end, e))
      return false;
    out.push_back(e);
  }
  return true;
}

// The contents of a SEQUENCE OF OCTET STRING.
bool octetStrings(const Element& list, std::vector<std::string>& out)
{
  std::vector<Element> kids;
  if (list.tag != 0x30 || !childrenOf(list, kids))
    return false;
  for (const Element& k : kids) {
    if (k.tag != 0x04)
      return false;
    out.emplace_back(reinterpret_cast<const char*>(k.body), k.length);
  }
  return true;
}

struct HashIndex {
  LvHashAlgo algo = LV_HASH_DHF_ALGO_SHA256;
  std::vector<std::string> certificates, crls, attributeValues;
  // The ATSHashIndexV3 value as the attribute holds it: the imprint takes it so.
  std::string der;
};

const char* readHashIndex(const TimeStampToken& token, HashIndex& out)
{
  const SignedData& tsd = token.contentInfo.content.inner;
  __ListPosition* first = tsd.signerInfos.GetHeadPosition();
  const SignerInfo* signer = first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
  if (signer == nullptr || !signer->unsignedAttrsPresent)
    return kBadIndex;
  // Exactly one such attribute with exactly one value.
  const Attribute* found = nullptr;
  for (__ListPosition* p = signer->unsignedAttrs.GetHeadPosition(); p != nullptr;) {
    const Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (!(a->attrType == kOidHashIndexV3))
      continue;
    if (found != nullptr)
      return kBadIndex;
    found = a;
  }
  if (found == nullptr || found->attrValues.GetCount() != 1)
    return kBadIndex;
  const ASNany* value = ASNsetList<ASNany>::GetAt(found->attrValues.GetHeadPosition());
  std::vector<char> der;
  if (value == nullptr || value->writeToVector(der) <= 0)
    return kBadIndex;
  out.der.assign(der.begin(), der.end());

  const unsigned char* p = reinterpret_cast<const unsigned char*>(out.der.data());
  const unsigned char* end = p + out.der.size();
  Element whole;
  std::vector<Element> fields;
  if (!nextElement(p, end, whole) || p != end || whole.tag != 0x30 || !childrenOf(whole, fields))
    return kBadIndex;
  // hashIndAlgorithm is optional, SHA-256 by default.
  std::size_t at = 0;
  if (fields.size() == 4) {
    AlgorithmIdentifier alg;
    const Element& f = fields[0];
    const long n = static_cast<long>(f.end() - f.start);
    if (f.tag != 0x30 || alg.readFromBuff(reinterpret_cast<const char*>(f.start), n, 0) != n)
      return kBadIndex;
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    bool known = false;
    try {
      known = digestOidToParameters(alg.algorithm, nullptr, &h) != nullptr && MessageDigestCtx::canDigest(h);
    } catch (const ZirizException&) {
      known = false;
    }
    if (!known)
      return kUnknownIndexHash;
    out.algo = h;
    at = 1;
  } else if (fields.size() != 3) {
    return kBadIndex;
  }
  if (!octetStrings(fields[at], out.certificates) || !octetStrings(fields[at + 1], out.crls) ||
      !octetStrings(fields[at + 2], out.attributeValues))
    return kBadIndex;
  return nullptr;
}

std::string digestOf(LvHashAlgo algo, const ASNobject* a, const ASNobject* b = nullptr)
{
  MessageDigestCtx d(algo);
  d.init();
  d.step(a, "hashIndexEntry");
  if (b != nullptr)
    d.step(b, "hashIndexEntry");
  d.finish();
  std::string out;
  d.getHash(out);
  return out;
}

template <class T>
std::set<std::string> digestsOfElements(LvHashAlgo algo, const ASNsetList<T>& list)
{
  std::set<std::string> out;
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    out.insert(digestOf(algo, ASNsetList<T>::GetNext(p)));
  return out;
}

bool allPresent(const std::vector<std::string>& named, const std::set<std::string>& present)
{
  for (const std::string& n : named)
    if (present.count(n) == 0)
      return false;
  return true;
}

}  // namespace

bool SignaturePropertiesPkcs7::archiveV3Digest(const TimeStampToken& token, std::string& out,
                                               std::string& fault) const
{
  const SignedData& sd = *m_signedData;
  const SignerInfo& si = *m_signerInfo;
  HashIndex index;
  if (const char* bad = readHashIndex(token, index)) {
    fault = bad;
    return false;
  }

  // Every entry names a value the signature holds.
  const std::set<std::string> certs =
      sd.certificatesPresent ? digestsOfElements(index.algo, sd.certificates) : std::set<std::string>();
  if (!allPresent(index.certificates, certs)) {
    fault = kCertMissing;
    return false;
  }
  const std::set<std::string> crls =
      sd.crlsPresent ? digestsOfElements(index.algo, sd.crls) : std::set<std::string>();
  if (!allPresent(index.crls, crls)) {
    fault = kCrlMissing;
    return false;
  }
  // An unsigned attribute value is digested with its attribute's type
  // before it: one entry per value, so that a value added to an attribute
  // after the stamp leaves the entries of the others as they were.
  std::set<std::string> values;
  if (si.unsignedAttrsPresent) {
    for (__ListPosition* p = si.unsignedAttrs.GetHeadPosition(); p != nullptr;) {
      const Attribute* a = ASNsetList<Attribute>::GetNext(p);
      for (__ListPosition* q = a->attrValues.GetHeadPosition(); q != nullptr;)
        values.insert(digestOf(index.algo, &a->attrType, ASNsetList<ASNany>::GetNext(q)));
    }
  }
  if (!allPresent(index.attributeValues, values)) {
    fault = kAttrMissing;
    return false;
  }

  // The content's digest in the stamp's own algorithm.
  const LvHashAlgo algo = token.imprintAlgo;
  const MessageDigestCtxList* md = getMessageDigest();
  const MessageDigestCtx* running = md != nullptr ? md->getHashCtx(algo) : nullptr;
  if (running == nullptr) {
    fault = kNoDigest;
    return false;
  }
  std::string contentDigest;
  if (running->isFinished()) {
    running->getHash(contentDigest);
  } else {
    std::unique_ptr<MessageDigestCtx> clone(running->clone());
    clone->finish();
    clone->getHash(contentDigest);
  }

  MessageDigestCtx d(algo);
  d.init();
  d.step(&sd.encapContentInfo.contentType, "eContentType");
  d.step(reinterpret_cast<const unsigned char*>(contentDigest.data()), contentDigest.size(), "contentDigest");
  const ASNobject* sid = si.sidIsKeyId ? static_cast<const ASNobject*>(&si.subjectKeyIdentifier)
                                       : static_cast<const ASNobject*>(&si.issuerAndSerialNumber);
  d.step(&si.version, "version");
  d.step(sid, "sid");
  d.step(&si.digestAlgorithm, "digestAlgorithm");
  if (si.signedAttrsPresent)
    d.step(&si.signedAttrs, "signedAttrs");
  d.step(&si.signatureAlgorithm, "signatureAlgorithm");
  d.step(&si.signature, "signature");
  d.step(reinterpret_cast<const unsigned char*>(index.der.data()), index.der.size(), "atsHashIndexV3");
  d.finish();
  d.getHash(out);
  return true;
}
