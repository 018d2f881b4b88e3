// Extending a verified CMS signer in place: the complete references (C form),
// the certificate and revocation values (X-L form) and an archive time stamp
// (A form) become unsigned attributes of the signer; the in-memory lists of
// signature and archive time stamps take added tokens in their order, and a
// time stamp held in the signer is swapped for a changed copy of itself.
//
// A signer that already holds references or values gets them replaced rather
// than doubled: the analysis refuses a signer with two attributes of one of
// these kinds, so a second extension must not add another one.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "algmap.h"
#include "ocspresp.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/cades/crlcrtrefs.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/validation/ltvitems.h"
#include "src/src/net/tsclient.h"

namespace {

const char kOidTimeStamp[] = "1.2.840.113549.1.9.16.2.14";
const char kOidCertRefs[] = "1.2.840.113549.1.9.16.2.21";
const char kOidRevRefs[] = "1.2.840.113549.1.9.16.2.22";
const char kOidCertValues[] = "1.2.840.113549.1.9.16.2.23";
const char kOidRevValues[] = "1.2.840.113549.1.9.16.2.24";
const char kOidArchive[] = "1.2.840.113549.1.9.16.2.27";
const char kOidArchiveV2[] = "1.2.840.113549.1.9.16.2.48";

const char kArchiveCreation[] = "Błąd podczas tworzenia postaci archiwalnej: ";

[[noreturn]] void internal(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/cmsforms.cpp").c_str());
}

// Removes every attribute of `type`; the set is then written in DER order.
void removeAll(ASNsetList<Attribute>& attrs, const char* type)
{
  for (__ListPosition* p = attrs.GetHeadPosition(); p != nullptr;) {
    __ListPosition* here = p;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a->attrType == type) {
      attrs.RemoveAt(here);
      delete a;
      attrs.keepReadOrder = false;
    }
  }
}

std::unique_ptr<Attribute> attributeOf(const char* type, const ASNobject& value)
{
  std::unique_ptr<Attribute> a(new Attribute());
  if (!a->build(type, value))
    throw MrvApiException(100);
  return a;
}

// Appends the attribute to the signer's unsigned attributes and marks them present.
void addUnsigned(SignerInfo& si, std::unique_ptr<Attribute> a)
{
  if (si.unsignedAttrs.Add(a.get()) != 1)
    throw MrvApiException(100);
  a.release();
  si.unsignedAttrsPresent = 1;
}

void addUnsigned(SignerInfo& si, const char* type, const ASNobject& value)
{
  addUnsigned(si, attributeOf(type, value));
}

// The hash in force and its identifier and length; internal error for a hash
// without an identifier.
struct HashInForce {
  explicit HashInForce(MRVctx* ctx)
  {
    if (ctx == nullptr)
      internal("ownerCtx != NULL");
    algo = ctx->cfgManager.getHashAlgo(false, true, false);
    if (digestToOidAndLen(algo, &oid, &length) == nullptr || length <= 0 || length > 64)
      internal("digestToOidAndLen( hashAlgo, &oid, &len )");
  }

  std::string digestOf(const ASNobject& o) const
  {
    unsigned char buf[64];
    o.computeDigest(algo, buf, sizeof buf);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(length));
  }

  // The OtherHash of `o`: the SHA-1 octets under SHA-1, else the algorithm and value.
  void otherHash(const ASNobject& o, ASNoctstr& sha1, OtherHashAlgAndValue& other, std::int32_t& choice) const
  {
    const std::string d = digestOf(o);
    if (algo == LV_HASH_DHF_ALGO_SHA1) {
      sha1 = d;
      choice = otherhash::SHA1_HASH;
    } else {
      other.hashAlgorithm.algorithm = oid;
      other.hashAlgorithm.parametersPresent = false;
      other.hashValue = d;
      choice = otherhash::OTHER_HASH;
    }
  }

  LvHashAlgo algo = static_cast<LvHashAlgo>(0);
  ASNobjectId oid;
  int length = 0;
};

// Later generation time first; equal times by the lower serial number. Two
// tokens that agree in both cannot be ordered.
bool newerFirst(const std::shared_ptr<TimeStampToken>& a, const std::shared_ptr<TimeStampToken>& b)
{
  if (a == b)
    return false;
  const ASNgenTime& ta = a->tstInfo.genTime;
  const ASNgenTime& tb = b->tstInfo.genTime;
  if (tb < ta)
    return true;
  if (ta < tb)
    return false;
  const int c = a->tstInfo.serialNumber.compare(b->tstInfo.serialNumber);
  if (c == 0)
    throw MrvApiException(89);
  return c < 0;
}

template <class List>
bool holdsSerial(const List& list, const TimeStampToken& token)
{
  for (const std::shared_ptr<TimeStampToken>& t : list)
    if (t->tstInfo.serialNumber == token.tstInfo.serialNumber)
      return true;
  return false;
}

bool isArchiveOid(const ASNobjectId& type)
{
  return type == kOidArchive || type == kOidArchiveV2 || type == "0.4.0.1733.2.4";
}

}  // namespace

// --- in-memory time-stamp lists -------------------------------------------------------

void SignaturePropertiesPkcs7::addSignatureTimeStampToken(std::shared_ptr<TimeStampToken> token)
{
  if (!token || holdsSerial(m_signatureTimeStamps, *token))
    return;
  m_signatureTimeStamps.push_back(std::move(token));
  if (m_signatureTimeStamps.size() >= 2)
    std::stable_sort(m_signatureTimeStamps.begin(), m_signatureTimeStamps.end(), newerFirst);
}

void SignaturePropertiesPkcs7::addArchiveTimeStampToken(std::shared_ptr<TimeStampToken> token)
{
  if (!token || holdsSerial(m_archiveTimeStamps, *token))
    return;
  m_archiveTimeStamps.push_back(std::move(token));
  if (m_archiveTimeStamps.size() >= 2)
    m_archiveTimeStamps.sort(newerFirst);
}

// --- a time stamp held in the signer --------------------------------------------------

void SignaturePropertiesPkcs7::replaceTimeStampToken(const TimeStampToken* token, TimeStampType type)
{
  if (token == nullptr || (type != 0 && type != 5) || m_signerInfo == nullptr)
    return;
  SignerInfo& si = *m_signerInfo;
  if (!si.unsignedAttrsPresent)
    return;
  for (__ListPosition* p = si.unsignedAttrs.GetHeadPosition(); p != nullptr;) {
    __ListPosition* here = p;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    const bool considered = type == 0 ? a->attrType == kOidTimeStamp : isArchiveOid(a->attrType);
    if (!considered)
      continue;
    if (a->attrValues.GetCount() != 1)
      internal("attr->attrValues.GetCount() == 1");
    const ASNany* v = ASNsetList<ASNany>::GetAt(a->attrValues.GetHeadPosition());
    if (v == nullptr || v->tag == 0x05)
      continue;
    TimeStampToken held;
    if ((held.contentInfo << *v) != 1 ||
        !SignatureVerifier::checkTimeStamp(&held.contentInfo, &held.tstInfo, &held.imprintAlgo))
      internal("SignatureVerifier::checkTimeStamp( token )");
    if (!TimeStampToken::compareTimeStampTokens(&held, token))
      continue;
    // An archive time stamp keeps the identifier it was found under. The new
    // attribute is made before the old one goes.
    std::string attrType = kOidTimeStamp;
    if (type == 5)
      a->attrType.convToString(attrType);
    std::unique_ptr<Attribute> fresh = attributeOf(attrType.c_str(), token->contentInfo);
    si.unsignedAttrs.RemoveAt(here);
    delete a;
    si.unsignedAttrs.keepReadOrder = false;
    addUnsigned(si, std::move(fresh));
    return;
  }
}

// --- C form ---------------------------------------------------------------------------

void SignaturePropertiesPkcs7::addRefForm(const ItemsToArchive* items)
{
  if (items == nullptr)
    internal("itemsToArchive != NULL");
  if (m_signerInfo == nullptr)
    internal("m_signerInfo != NULL");
  const HashInForce hash(ownerCtx);

  ASNsequenceList<OtherCertID> certRefs;
  for (const auto* list : {&items->certificates.certificates, &items->additional.certificates}) {
    for (const std::shared_ptr<SignedCertificate>& cert : *list) {
      if (!cert)
        continue;
      OtherCertID* id = asnAddNewElement<OtherCertID>(certRefs);
      hash.otherHash(*cert, id->otherCertHashSha1, id->otherCertHashOther, id->otherCertHashChoice);
      id->issuerSerialPresent = 0;
    }
  }

  ASNsequenceList<CrlOcspRef> revRefs;
  for (const auto* list : {&items->revocationValues.values, &items->additional.crls}) {
    for (const std::shared_ptr<CrlOrOcspValue>& value : *list) {
      if (!value || (!value->m_crl && !value->m_ocsp))
        continue;
      CrlOcspRef* ref = asnAddNewElement<CrlOcspRef>(revRefs);
      // Both lists are written; the one not used stays empty.
      ref->crlidsPresent = 1;
      ref->ocspidsPresent = 1;
      if (value->m_crl) {
        const SignedCertRevList& crl = *value->m_crl;
        CrlValidatedID* id = asnAddNewElement<CrlValidatedID>(ref->crlids.inner.crls);
        hash.otherHash(crl, id->crlHashSha1, id->crlHashOther, id->crlHashChoice);
        id->crlIdentifierPresent = 1;
        id->crlIdentifier.crlissuer = crl.tbsCertList.issuer;
        id->crlIdentifier.crlIssuedTime = crl.tbsCertList.thisUpdate;
        id->crlIdentifier.crlNumberPresent = 0;
      } else {
        const BasicOCSPResponse& response = *value->m_ocsp;
        OcspResponsesID* id = asnAddNewElement<OcspResponsesID>(ref->ocspids.inner.ocspResponses);
        id->ocspIdentifier.ocspResponderID = response.tbsResponseData.responderID;
        id->ocspIdentifier.producedAt = response.tbsResponseData.producedAt;
        hash.otherHash(response, id->ocspRepHashSha1, id->ocspRepHashOther, id->ocspRepHashChoice);
        id->ocspRepHashPresent = 1;
      }
    }
  }

  SignerInfo& si = *m_signerInfo;
  removeAll(si.unsignedAttrs, kOidCertRefs);
  removeAll(si.unsignedAttrs, kOidRevRefs);
  addUnsigned(si, kOidCertRefs, certRefs);
  addUnsigned(si, kOidRevRefs, revRefs);
  form = 6;
}

// --- X-L form -------------------------------------------------------------------------

void SignaturePropertiesPkcs7::addLongForm(const ItemsToArchive* items)
{
  if (items == nullptr)
    internal("itemsToArchive != NULL");
  if (m_signerInfo == nullptr || m_signedData == nullptr)
    internal("m_signerInfo != NULL && m_signedData != NULL");

  ASNsequenceList<SignedCertificate> certValues;
  for (const auto* list : {&items->certificates.certificates, &items->additional.certificates})
    for (const std::shared_ptr<SignedCertificate>& cert : *list)
      if (cert)
        *asnAddNewElement<SignedCertificate>(certValues) = *cert;

  RevocationValues revValues;
  for (const auto* list : {&items->revocationValues.values, &items->additional.crls}) {
    for (const std::shared_ptr<CrlOrOcspValue>& value : *list) {
      if (!value)
        continue;
      if (value->m_crl) {
        *asnAddNewElement<SignedCertRevList>(revValues.crlVals.inner) = *value->m_crl;
        revValues.crlValsPresent = 1;
      } else if (value->m_ocsp) {
        *asnAddNewElement<BasicOCSPResponse>(revValues.ocspVals.inner) = *value->m_ocsp;
        revValues.ocspValsPresent = 1;
      }
    }
  }

  SignerInfo& si = *m_signerInfo;
  removeAll(si.unsignedAttrs, kOidCertValues);
  removeAll(si.unsignedAttrs, kOidRevValues);
  addUnsigned(si, kOidCertValues, certValues);
  addUnsigned(si, kOidRevValues, revValues);

  const SignedCertificate* user = items->signerCertificate.get();
  if (user == nullptr)
    internal("itemsToArchive->userCertificate != NULL");
  SignedData& sd = *m_signedData;
  bool carried = false;
  if (sd.certificatesPresent)
    for (__ListPosition* p = sd.certificates.GetHeadPosition(); p != nullptr && !carried;)
      carried = *ASNsetList<SignedCertificate>::GetNext(p) == *user;
  if (!carried) {
    std::unique_ptr<SignedCertificate> copy(new SignedCertificate());
    *copy = *user;
    if (sd.certificates.Add(copy.get()) != 1)
      throw MrvApiException(100);
    copy.release();
    sd.certificatesPresent = true;
  }
  form = 9;
}

// --- A form ---------------------------------------------------------------------------

void SignaturePropertiesPkcs7::addArchiveForm(MRVctx* tsaCtx)
{
  if (m_signerInfo == nullptr)
    internal("m_signerInfo != NULL");
  const HashInForce hash(ownerCtx);
  std::list<std::string> digests;
  getArchiveDigestValue(nullptr, hash.algo, digests);
  if (digests.empty() || digests.front().size() != static_cast<std::size_t>(hash.length))
    internal("archiveDigest.size() == len");
  const std::string& digest = digests.front();

  TimeStampResponses responses;
  const int rc = getTimeStampToken(ownerCtx, tsaCtx, reinterpret_cast<const unsigned char*>(digest.data()),
                                   static_cast<unsigned>(digest.size()), hash.algo, &responses);
  if (rc != 0)
    throw MrvApiException(rc);
  if (responses.GetCount() != 1 || responses.GetHead() == nullptr || !responses.GetHead()->timeStampTokenPresent) {
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ownerCtx->report << tag << (std::string(kArchiveCreation) + mrvcodes::errorText(ownerCtx, 128));
    throw MrvApiException(156);
  }
  addUnsigned(*m_signerInfo, kOidArchiveV2, responses.GetHead()->timeStampToken);
  form = 12;
}
