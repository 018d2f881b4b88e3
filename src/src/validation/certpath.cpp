/*
 * Combines what the first certificate says of itself with the marks of a trusted-list service, and
 * copies paths or their certificates. The first item must be added before the service is recorded,
 * because the qualifiers are worked out from its certificate at that moment. The signature type is
 * later computed from those stored marks.
 */
#include "src/src/validation/certpath.h"

#include "asnoids.h"
#include "qcstmt.h"
#include "x509ext.h"

void CertificatePath::clear()
{
  items.clear();
  hasTslInfo = false;
  qualifiers.clear();
  qualifiedService = false;
  policyStatus = 0;
}

void CertificatePath::setTslInfo(const TSL::TSPService* service)
{
  // Set even for a null service, which then counts as not qualified with no qualifier raised.
  hasTslInfo = true;
  qualifiers.assign(TSL::kQualifierFlags, false);
  qualifiedService = false;
  if (service == nullptr)
    return;
  const std::string& t = service->serviceType;
  qualifiedService = t == TSL::tslQSrvType_CA || t == TSL::tslQSrvType_TSA || t == TSL::tslNQSrvType_TSA_TSS_QC ||
                     t == TSL::tslNQSrvType_TSA_TSS_AdESQCandQES || t == TSL::tslQSrvType_OCSP;
  if (!items.empty())
    service->getQualifiers(qualifiers, items.front()->certificate);
}

long CertificatePath::getSignatureTypeForFirstCertificate() const
{
  if (!hasTslInfo || items.empty())
    return 0;
  const SignedCertificate& c = items.front()->certificate;
  long flags = 0;
  for (__ListPosition* p = c.tbsCertificate.subject.GetHeadPosition(); p != nullptr;) {
    const RDname* rdn = c.tbsCertificate.subject.GetNext(p);
    for (__ListPosition* q = rdn->GetHeadPosition(); q != nullptr;)
      if (rdn->GetNext(q)->type == OID_DN_ORGANIZATION_IDENTIFIER)
        flags |= 4;
  }
  if (const Extension* ext = c.tbsCertificate.extensions.inner.findExtension(OID_QC_STATEMENTS)) {
    QcStatements st;
    // Statements that do not read add no flags; the subject's flag stays.
    if (st.readFromOctStr(&ext->extnValue, 0) > 0)
      for (__ListPosition* p = st.GetHeadPosition(); p != nullptr;) {
        const QcStatement* s = st.GetNext(p);
        if (s->statementId == OID_QC_STATEMENT_QC_COMPLIANCE)
          flags |= 1;
        if (s->statementId == OID_QC_STATEMENT_QC_SSCD)
          flags |= 2;
      }
  }
  const auto bit = [&](std::size_t i) { return i < qualifiers.size() && qualifiers[i]; };
  // Without a qualified service, or with bit 2 and not bit 3, the certificate's own flags stand,
  // less flag 1.
  if (!qualifiedService || (bit(2) && !bit(3)))
    return flags & ~1L;
  // The order matters, as later bits override earlier ones: flags 7 with bits 1 and 5 set go to 5,
  // then 9.
  flags |= 1;
  if (bit(0))
    flags |= 2;
  if (bit(1))
    flags &= ~2L;
  if (bit(4))
    flags |= 4;
  if (bit(5)) {
    flags &= ~4L;
    flags |= 8;
  }
  if (bit(6))
    flags &= ~12L;
  return flags;
}

int CertificatePath::copyToIfNotExisting(ASNsequenceList<SignedCertificate>& out) const
{
  int added = 0;
  // Written as i + 1 so that an empty path does not wrap the unsigned size.
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    const SignedCertificate& c = items[i]->certificate;
    bool held = false;
    for (__ListPosition* p = out.GetHeadPosition(); p != nullptr && !held;)
      held = *out.GetNext(p) == c;
    if (held)
      continue;
    out.AddTail(new SignedCertificate(c));
    ++added;
  }
  return added;
}

void CertificatePath::copyTo(CertificatePath& to) const
{
  // `to` must be another path, since it is emptied before the items are read.
  to.clear();
  for (const auto& it : items) {
    auto* n = new CertificateItem(it->certificate);
    n->certStatus = it->certStatus;
    n->revocationCheck = it->revocationCheck;
    n->evidenceKind = it->evidenceKind;
    n->fetchNewerCrl = it->fetchNewerCrl;
    n->revocationReason = it->revocationReason;
    n->revocationDate = it->revocationDate;
    n->evidenceTime = it->evidenceTime;
    to.add(n);
  }
  to.hasTslInfo = hasTslInfo;
  to.qualifiers = qualifiers;
  to.qualifiedService = qualifiedService;
  to.policyStatus = policyStatus;
}
