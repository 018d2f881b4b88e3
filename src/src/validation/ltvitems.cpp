/*
 * Collects the certificates and revocation values a verification used and merges nested
 * collections into one without repeats. Certificates are compared with their own ==, CRLs by their
 * encodings. Between collections items move by shared_ptr, while the copyToIfNotExisting pair
 * gives a target list new objects of its own. The add methods append without comparing, so
 * eliminateDuplicates is the step that drops additional items which the main lists hold too.
 */
#include "src/src/validation/ltvitems.h"

#include "ZirizException.h"

namespace {

// Two CRLs are the same when their encodings are equal.
bool sameCrl(const SignedCertRevList& a, const SignedCertRevList& b)
{
  if (&a == &b)
    return true;
  std::vector<char> ea;
  std::vector<char> eb;
  // When either CRL yields no encoding the two count as different, so an item may be kept twice
  // but is not lost.
  return a.writeToVector(ea) > 0 && b.writeToVector(eb) > 0 && ea == eb;
}

}  // namespace

bool AdditionalItemsToArchive::addPtrIfNotPresent(std::shared_ptr<SignedCertificate> cert)
{
  for (const auto& c : certificates)
    if (*c == *cert)
      return false;
  certificates.push_back(std::move(cert));
  return true;
}

bool AdditionalItemsToArchive::addPtrIfNotPresent(std::shared_ptr<CrlOrOcspValue> value)
{
  // A value holding only an OCSP response throws here instead of returning false, so callers have
  // to filter first, as moveFrom does.
  if (value == nullptr || value->m_crl == nullptr)
    throw ZirizException("Assertion crlOrOcspLocal->m_crl != NULL failed in certmgr", __LINE__);
  for (const auto& v : crls) {
    if (v->m_crl == nullptr)
      throw ZirizException("Assertion crlOrOcsp2->m_crl failed in certmgr", __LINE__);
    if (sameCrl(*v->m_crl, *value->m_crl))
      return false;
  }
  crls.push_back(std::move(value));
  return true;
}

void AdditionalItemsToArchive::moveFrom(ItemsToArchive& source)
{
  for (auto& c : source.certificates.certificates)
    addPtrIfNotPresent(c);
  source.certificates.certificates.clear();
  // This filter keeps OCSP values away from the throw in addPtrIfNotPresent. The additional list
  // below needs none, as it holds CRL values only.
  for (auto& v : source.revocationValues.values)
    if (v->m_crl != nullptr)
      addPtrIfNotPresent(v);
  source.revocationValues.values.clear();
  for (auto& c : source.additional.certificates)
    addPtrIfNotPresent(c);
  source.additional.certificates.clear();
  for (auto& v : source.additional.crls)
    addPtrIfNotPresent(v);
  source.additional.crls.clear();
}

int AdditionalItemsToArchive::copyToIfNotExisting(ASNsetList<SignedCertRevList>& target) const
{
  // New items are appended only after the loop, so each search sees the target as it was given,
  // and a throw midway leaves it unchanged.
  std::vector<SignedCertRevList*> copies;
  for (const auto& v : crls) {
    if (v->m_crl == nullptr)
      throw ZirizException("Assertion crlOrOcsp->m_crl != NULL failed in certmgr", __LINE__);
    bool held = false;
    for (__ListPosition* p = target.GetHeadPosition(); p != nullptr && !held;)
      held = sameCrl(*target.GetNext(p), *v->m_crl);
    if (!held) {
      auto* c = new SignedCertRevList();
      *c = *v->m_crl;
      copies.push_back(c);
    }
  }
  for (SignedCertRevList* c : copies)
    target.AddTail(c);
  // The flag is cleared only when something was appended; a target that already held everything
  // keeps it.
  if (!copies.empty())
    target.keepReadOrder = false;
  return static_cast<int>(copies.size());
}

int AdditionalItemsToArchive::copyToIfNotExisting(ASNsetList<SignedCertificate>& target) const
{
  std::vector<SignedCertificate*> copies;
  for (const auto& c : certificates) {
    bool held = false;
    for (__ListPosition* p = target.GetHeadPosition(); p != nullptr && !held;)
      held = *target.GetNext(p) == *c;
    if (!held)
      copies.push_back(new SignedCertificate(*c));
  }
  for (SignedCertificate* c : copies)
    target.AddTail(c);
  if (!copies.empty())
    target.keepReadOrder = false;
  return static_cast<int>(copies.size());
}

void ItemsToArchive::add(std::shared_ptr<SignedCertificate> cert) { certificates.certificates.push_back(std::move(cert)); }

void ItemsToArchive::add(std::shared_ptr<SignedCertRevList> crl)
{
  revocationValues.values.push_back(std::make_shared<CrlOrOcspValue>(std::move(crl)));
}

void ItemsToArchive::add(std::shared_ptr<BasicOCSPResponse> response)
{
  revocationValues.values.push_back(std::make_shared<CrlOrOcspValue>(std::move(response)));
}

void ItemsToArchive::eliminateDuplicates()
{
  for (const auto& c : certificates.certificates)
    for (auto it = additional.certificates.begin(); it != additional.certificates.end(); ++it)
      if (**it == *c) {
        // erase invalidates the iterator, so the inner loop has to end here. One removal per main
        // item is enough, because addPtrIfNotPresent lets no equal pair into the list.
        additional.certificates.erase(it);
        break;
      }
  for (const auto& v : revocationValues.values) {
    if (v->m_crl == nullptr)
      continue;
    for (auto it = additional.crls.begin(); it != additional.crls.end(); ++it) {
      if ((*it)->m_crl == nullptr)
        throw ZirizException("Assertion crlOrOcsp2->m_crl failed in certmgr", __LINE__);
      if (sameCrl(*(*it)->m_crl, *v->m_crl)) {
        additional.crls.erase(it);
        break;
      }
    }
  }
}
