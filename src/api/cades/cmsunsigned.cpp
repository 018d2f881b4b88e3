// The unsigned attributes of a CMS signer: signature time stamps, complete
// certificate and revocation references, certificate and revocation values,
// archive time stamps and counter-signatures, and the form they give the
// signature (T, then C, then X-L, then A).
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "algmap.h"
#include "src/api/cades/crlcrtrefs.h"
#include "src/api/cades/othersigningcertificate.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"

namespace {

const char kOidTimeStamp[] = "1.2.840.113549.1.9.16.2.14";
const char kOidCertRefs[] = "1.2.840.113549.1.9.16.2.21";
const char kOidRevRefs[] = "1.2.840.113549.1.9.16.2.22";
const char kOidCertValues[] = "1.2.840.113549.1.9.16.2.23";
const char kOidRevValues[] = "1.2.840.113549.1.9.16.2.24";
const char kOidEscTimeStamp[] = "1.2.840.113549.1.9.16.2.25";
const char kOidArchive[] = "1.2.840.113549.1.9.16.2.27";
const char kOidArchiveV2[] = "1.2.840.113549.1.9.16.2.48";
const char kOidArchiveV3[] = "0.4.0.1733.2.4";
const char kOidCounterSignature[] = "1.2.840.113549.1.9.6";

const char kErrTimeStamp[] = "Błędny format atrybutu 'id-aa-signatureTimeStampToken'";
const char kErrTimeStampAsn[] = "Błędny format ASN.1 atrybutu 'id-aa-signatureTimeStampToken'";
const char kErrCertRefs[] = "Błędny format atrybutu 'id-aa-ets-certificateRefs'";
const char kErrRevRefs[] = "Błędny format atrybutu 'id-aa-ets-revocationRefs'";
const char kErrCertValues[] = "Błędny format atrybutu 'id-aa-ets-certValues'";
const char kErrRevValues[] = "Błędny format atrybutu 'id-aa-ets-revocationValues'";
const char kErrArchive[] = "Błędny format atrybutu 'id-aa-ets-archiveTimestamp'";
const char kErrCounter[] = "Błędny format atrybutu 'id-countersignature'";
const char kErrCertRefsAlone[] = "Obecny atrybut 'id-aa-ets-certificateRefs', a brak atrybutu 'id-aa-ets-revocationRefs'";
const char kErrRevRefsAlone[] = "Obecny atrybut 'id-aa-ets-revocationRefs', a brak atrybutu 'id-aa-ets-certificateRefs'";
const char kErrRefsEmpty[] =
    "Lista referencji w atrybutach 'id-aa-ets-revocationRefs' lub 'id-aa-ets-certificateRefs' jest pusta";
const char kErrCertRefFormat[] = "Błędny format referencji w atrybucie 'id-aa-ets-certificateRefs'";
const char kErrCertRefDigest[] = "Nieznany algorytm skrótu w atrybucie 'id-aa-ets-certificateRefs'";
const char kErrRevRefDigest[] = "Nieznany algorytm skrótu w atrybucie 'id-aa-ets-revocationRefs'";
const char kWarnCertValuesAlone[] = "Obecny atrybut 'id-aa-ets-certValues', a brak atrybutu 'id-aa-ets-revocationValues'";
const char kWarnRevValuesAlone[] = "Obecny atrybut 'id-aa-ets-revocationValues', a brak atrybutu 'id-aa-ets-certValues'";

const ASNany* onlyValue(const Attribute& a)
{
  if (a.attrValues.GetCount() != 1)
    return nullptr;
  return ASNsetList<ASNany>::GetAt(a.attrValues.GetHeadPosition());
}

std::vector<unsigned char> octets(const ASNoctstr& s)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.getMemory());
  const long n = s.getContentsLength();
  return p != nullptr && n > 0 ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

// The OtherHash choice: 0 the SHA-1 octets, 1 an algorithm and its value.
bool takeHash(std::int32_t choice, const ASNoctstr& sha1, const OtherHashAlgAndValue& other, LvHashAlgo& algo,
              std::vector<unsigned char>& digest)
{
  if (choice == 0) {
    algo = LV_HASH_DHF_ALGO_SHA1;
    digest = octets(sha1);
    return true;
  }
  LvHashAlgo h = static_cast<LvHashAlgo>(0);
  if (digestOidToParameters(other.hashAlgorithm.algorithm, nullptr, &h) == nullptr)
    return false;
  algo = h;
  digest = octets(other.hashValue);
  return true;
}

const DistinguishedName* directoryNameOf(const IssuerSerial& is)
{
  if (is.issuer.GetCount() != 1)
    return nullptr;
  const GeneralName* g = ASNsequenceList<GeneralName>::GetAt(is.issuer.GetHeadPosition());
  return g->getChosenType() == GeneralName::directoryName ? &g->directory.inner.dn : nullptr;
}

}  // namespace

int SignaturePropertiesPkcs7::analyzeUnsignedAttributes(bool countersOnly)
{
  SignerInfo& si = *m_signerInfo;
  bool timeStampAccepted = false;
  bool certRefsSeen = false, revRefsSeen = false, certValuesSeen = false, revValuesSeen = false;
  ASNsequenceList<OtherCertID> certRefs;
  ASNsequenceList<CrlOcspRef> revRefs;
  ASNsequenceList<SignedCertificate> certValues;
  RevocationValues revValues;

  if (si.unsignedAttrsPresent) {
    for (__ListPosition* p = si.unsignedAttrs.GetHeadPosition(); p != nullptr;) {
      const Attribute& a = *ASNsetList<Attribute>::GetNext(p);
      const ASNobjectId& type = a.attrType;
      if (type == kOidCounterSignature) {
        const ASNany* v = onlyValue(a);
        if (v == nullptr) {
          reportAnalysis(kErrCounter);
          return 89;
        }
        std::unique_ptr<SignerInfo> counter(new SignerInfo());
        if ((*counter << *v) != 1) {
          reportAnalysis(kErrCounter);
          continue;
        }
        std::unique_ptr<SigInfo> info(new SigInfo());
        SignaturePropertiesPkcs7* props =
            new SignaturePropertiesPkcs7(ownerCtx, nullptr, m_signedData, nullptr, false, false);
        info->properties = props;
        unsigned len = 0;
        getSignatureValue(nullptr, &len);
        props->m_content.assign(len, '\0');
        if (len != 0)
          getSignatureValue(reinterpret_cast<unsigned char*>(&props->m_content[0]), &len);
        props->m_signerInfo = counter.release();
        props->m_contentGiven = true;
        props->nestingLevel = nestingLevel + 1;
        if (props->m_signerInfo->signedAttrsPresent) {
          props->m_signedAttributes->m_present = true;
          props->m_signedAttributes->m_attributes = props->m_signerInfo->signedAttrs;
        }
        m_counterSigInfos.push_back(info.get());
        info.release();
        continue;
      }
      if (countersOnly)
        continue;

      if (type == kOidTimeStamp || type == kOidArchive || type == kOidArchiveV2 || type == kOidArchiveV3) {
        const bool archive = !(type == kOidTimeStamp);
        const char* fatal = archive ? kErrArchive : kErrTimeStamp;
        const ASNany* v = onlyValue(a);
        if (v == nullptr) {
          reportAnalysis(fatal);
          return 89;
        }
        auto token = std::make_shared<TimeStampToken>();
        if ((token->contentInfo << *v) != 1) {
          reportAnalysis(archive ? kErrArchive : kErrTimeStampAsn);
          continue;
        }
        if (!recogniseTimeStampToken(&token->contentInfo, &token->tstInfo, &token->imprintAlgo)) {
          reportAnalysis(fatal);
          return 89;
        }
        if (!archive) {
          m_signatureTimeStamps.push_back(std::move(token));
          timeStampAccepted = true;
          continue;
        }
        if (type == kOidArchiveV3) {
          // One digest, over what the token's hash index names; a token
          // whose index does not hold keeps none and the cause.
          std::string digest;
          if (archiveV3Digest(*token, digest, token->digestFault))
            token->digestValues.push_back(digest);
          insertArchiveTimeStamp(std::move(token));
          continue;
        }
        // Candidate digests need the message context's digests over the
        // encapsulated content; without them (a detached analysis) the token
        // keeps none and cannot match.
        if (m_msgCtx != nullptr && m_eciDigests != nullptr && m_eciDigests->getHashCtx(token->imprintAlgo) != nullptr) {
          std::list<std::string> digests;
          getArchiveDigestValue(token.get(), token->imprintAlgo, digests);
          token->digestValues = std::move(digests);
        }
        insertArchiveTimeStamp(std::move(token));
        continue;
      }

      struct Kind {
        const char* oid;
        bool& seen;
        ASNobject& value;
        const char* error;
      } kinds[] = {{kOidCertRefs, certRefsSeen, certRefs, kErrCertRefs},
                   {kOidRevRefs, revRefsSeen, revRefs, kErrRevRefs},
                   {kOidCertValues, certValuesSeen, certValues, kErrCertValues},
                   {kOidRevValues, revValuesSeen, revValues, kErrRevValues}};
      for (Kind& k : kinds) {
        if (!(type == k.oid))
          continue;
        const ASNany* v = onlyValue(a);
        if (k.seen || v == nullptr) {
          reportAnalysis(k.error);
          return 89;
        }
        if ((k.value << *v) == 1)
          k.seen = true;
        else
          reportAnalysis(k.error);
        break;
      }
      // escTimeStamp and every other attribute: not read here.
      (void)kOidEscTimeStamp;
    }
  }
  if (countersOnly)
    return 0;

  if (timeStampAccepted)
    form = 5;

  // References.
  if (certRefsSeen && !revRefsSeen) {
    reportAnalysis(kErrCertRefsAlone);
  } else if (revRefsSeen && !certRefsSeen) {
    reportAnalysis(kErrRevRefsAlone);
  } else if (certRefsSeen && revRefsSeen) {
    if (certRefs.GetCount() == 0 || revRefs.GetCount() == 0) {
      reportAnalysis(kErrRefsEmpty);
      return 89;
    }
    for (__ListPosition* p = certRefs.GetHeadPosition(); p != nullptr;) {
      const OtherCertID& id = *ASNsequenceList<OtherCertID>::GetNext(p);
      m_crtRefs.refs.emplace_back();
      SignatureCrtRef& ref = m_crtRefs.refs.back();
      if (id.issuerSerialPresent) {
        const DistinguishedName* issuer = directoryNameOf(id.issuerSerial);
        if (issuer == nullptr) {
          m_crtRefs.refs.pop_back();
          reportAnalysis(kErrCertRefFormat);
          return 89;
        }
        ref.issuer = *issuer;
        ref.serial = id.issuerSerial.serial;
        ref.hasIssuerSerial = true;
      }
      if (!takeHash(id.otherCertHashChoice, id.otherCertHashSha1, id.otherCertHashOther, ref.hash, ref.digest)) {
        m_crtRefs.refs.pop_back();
        reportAnalysis(kErrCertRefDigest);
        return 89;
      }
    }
    for (__ListPosition* p = revRefs.GetHeadPosition(); p != nullptr;) {
      const CrlOcspRef& r = *ASNsequenceList<CrlOcspRef>::GetNext(p);
      if (r.crlidsPresent) {
        for (__ListPosition* q = r.crlids.inner.crls.GetHeadPosition(); q != nullptr;) {
          const CrlValidatedID& id = *ASNsequenceList<CrlValidatedID>::GetNext(q);
          auto crl = std::make_shared<SignatureCrlRef>();
          if (id.crlIdentifierPresent) {
            crl->issuer = id.crlIdentifier.crlissuer;
            crl->issuedTime = id.crlIdentifier.crlIssuedTime;
            crl->hasIdentifier = true;
          }
          if (!takeHash(id.crlHashChoice, id.crlHashSha1, id.crlHashOther, crl->hash, crl->digest)) {
            reportAnalysis(kErrRevRefDigest);
            return 89;
          }
          m_crlOrOcspRefs.entries.push_back({crl, nullptr});
        }
      }
      if (r.ocspidsPresent) {
        for (__ListPosition* q = r.ocspids.inner.ocspResponses.GetHeadPosition(); q != nullptr;) {
          const OcspResponsesID& id = *ASNsequenceList<OcspResponsesID>::GetNext(q);
          auto ocsp = std::make_shared<SignatureOcspRef>();
          const ResponderID& rid = id.ocspIdentifier.ocspResponderID;
          switch (rid.getChosenIndex()) {
          case 0:
            ocsp->byName = true;
            ocsp->responderName = rid.byName.inner;
            break;
          case 1:
            ocsp->byName = false;
            ocsp->responderKey = octets(rid.byKey.inner);
            break;
          default:
            throw ZirizException("Assertion 0 failed in src/api/cmsunsigned.cpp");
          }
          ocsp->producedAt = id.ocspIdentifier.producedAt;
          if (id.ocspRepHashPresent) {
            if (!takeHash(id.ocspRepHashChoice, id.ocspRepHashSha1, id.ocspRepHashOther, ocsp->hash, ocsp->digest)) {
              reportAnalysis(kErrRevRefDigest);
              return 89;
            }
            ocsp->hasDigest = true;
          }
          m_crlOrOcspRefs.entries.push_back({nullptr, ocsp});
        }
      }
    }
    form = 6;
  }

  // Values.
  if (certValuesSeen && !revValuesSeen)
    reportAnalysis(kWarnCertValuesAlone, true);
  else if (revValuesSeen && !certValuesSeen)
    reportAnalysis(kWarnRevValuesAlone, true);
  if (certValuesSeen) {
    const int r = getCrtValues(certValues);
    if (r > 10)
      return r;
    if (!m_crtValues.certificates.empty())
      form = 9;
  }
  if (revValuesSeen) {
    const int r = getRevValues(revValues);
    if (r > 10)
      return r;
    if (!m_revValues.values.empty())
      form = 9;
  }

  if (!m_archiveTimeStamps.empty())
    form = 12;
  return 0;
}

int SignaturePropertiesPkcs7::getCrtValues(const ASNsequenceList<SignedCertificate>& certificates)
{
  for (__ListPosition* p = certificates.GetHeadPosition(); p != nullptr;)
    m_crtValues.certificates.push_back(
        std::make_shared<SignedCertificate>(*ASNsequenceList<SignedCertificate>::GetNext(p)));
  return 0;
}

int SignaturePropertiesPkcs7::getRevValues(const RevocationValues& values)
{
  if (values.crlValsPresent) {
    for (__ListPosition* p = values.crlVals.inner.GetHeadPosition(); p != nullptr;) {
      auto crl = std::make_shared<SignedCertRevList>();
      *crl = *ASNsequenceList<SignedCertRevList>::GetNext(p);
      m_revValues.values.push_back(std::make_shared<CrlOrOcspValue>(crl));
    }
  }
  if (values.ocspValsPresent) {
    for (__ListPosition* p = values.ocspVals.inner.GetHeadPosition(); p != nullptr;) {
      auto ocsp = std::make_shared<BasicOCSPResponse>();
      *ocsp = *ASNsequenceList<BasicOCSPResponse>::GetNext(p);
      m_revValues.values.push_back(std::make_shared<CrlOrOcspValue>(ocsp));
    }
  }
  return 0;
}
