#include "src/src/certstore/crldb.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/certstore/crl_index.h"
#include "distpoint.h"
#include "signcert.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"

namespace {

constexpr int EMRV_INV_CRL_FMT = 88;
constexpr CommonError kCrlFormat = static_cast<CommonError>(4);
constexpr CommonError kCrlOutdated = static_cast<CommonError>(6);

const char kOidIssuingDistributionPoint[] = "2.5.29.28";
const char kOidDeltaCrlIndicator[] = "2.5.29.27";
const char kOidAuthorityKeyIdentifier[] = "2.5.29.35";

// The IssuingDistributionPoint of a CRL, decoded: false when there is none.
// One that does not decode, with trailing octets included, throws 88.
bool readIdp(const Extensions& extensions, IssuingDistributionPoint& idp)
{
  const Extension* ext = extensions.findExtension(kOidIssuingDistributionPoint);
  if (!ext)
    return false;
  const long r = idp.readFromOctStr(&ext->extnValue, 0);
  if (r <= 0 || r != ext->extnValue.getContentsLength())
    throw MrvApiException(EMRV_INV_CRL_FMT, "Niepoprawny format rozszerzenia ISSUING_DISTRIBUTION_POINT w liście CRL");
  return true;
}

bool isDelta(const Extensions& extensions) { return extensions.findExtension(kOidDeltaCrlIndicator) != nullptr; }

// The DER value of the IssuingDistributionPoint, or empty for none.
std::string idpValue(const Extensions& extensions)
{
  const Extension* ext = extensions.findExtension(kOidIssuingDistributionPoint);
  if (!ext || ext->extnValue.getMemory() == nullptr)
    return std::string();
  return std::string(ext->extnValue.getMemory(), static_cast<size_t>(ext->extnValue.getContentsLength()));
}

bool decodeAki(const Extension* ext, AuthorityKeyIdentifier& aki)
{
  if (!ext)
    return false;
  const long r = aki.readFromOctStr(&ext->extnValue, 0);
  return r > 0 && r == ext->extnValue.getContentsLength();
}

// Two authority key identifiers disagree only when both decode and differ.
bool akisAgree(const Extensions& a, const Extensions& b)
{
  AuthorityKeyIdentifier ka, kb;
  if (!decodeAki(a.findExtension(kOidAuthorityKeyIdentifier), ka) ||
      !decodeAki(b.findExtension(kOidAuthorityKeyIdentifier), kb))
    return true;
  try {
    return ka == kb;
  } catch (const std::exception&) {
    // Names the comparison cannot handle: equal encodings still mean equal values.
    std::vector<char> ea, eb;
    return ka.writeToVector(ea) > 0 && kb.writeToVector(eb) > 0 && ea == eb;
  }
}

// Reads the index under the lock. CE_OK with the decoded index, or CE_DB.
CommonError readIndex(MRVctx* context, CrlDbLock& lock, CrlIndex& index)
{
  std::vector<char> bytes;
  const int r = context->dbManager.getCrlIndex(bytes, lock);
  ZIRIZ_ASSERT(r == 0 || r == 1);
  if (r != 1 || bytes.empty())
    return CE_DB;
  if (index.readFromVector(bytes, 0) != static_cast<long>(bytes.size()))
    return CE_DB;
  return CE_OK;
}

// Loads the CRL of an item: false when the number, the file or its contents are
// bad. Its revoked entries stay unparsed until a lookup needs them: a CRL handed
// out is mostly searched for a few serials, not walked.
bool loadCrl(MRVctx* context, const CrlItem& item, SignedCertRevList& crl)
{
  int number = 0;
  if (!item.getFileNumber(number))
    return false;
  std::vector<char> bytes;
  const int r = context->dbManager.getCrlByFileNum(number, bytes);
  ZIRIZ_ASSERT(r == 0 || r == 1);
  if (r != 1 || bytes.empty())
    return false;
  return crl.readFromVectorLazy(bytes) == static_cast<long>(bytes.size());
}

// Appends the CRLs of the items that pass `wanted`, in index order.
template <class Wanted>
CommonError appendCrls(MRVctx* context, ASNsequenceList<SignedCertRevList>& list, Wanted wanted)
{
  CrlDbLock lock(0);
  CrlIndex index;
  const CommonError r = readIndex(context, lock, index);
  if (r != CE_OK)
    return r;
  for (__ListPosition* p = index.items.GetHeadPosition(); p != nullptr;) {
    const CrlItem* item = index.items.GetNext(p);
    if (!wanted(*item))
      continue;
    SignedCertRevList* crl = asnAddNewElement<SignedCertRevList>(list);
    if (!loadCrl(context, *item, *crl)) {
      list.DeleteTail();
      return CE_DB;
    }
  }
  return CE_OK;
}

bool scopeAdmits(int scope, bool isCa) { return scope == 0 || (scope == 1 && isCa) || (scope == 2 && !isCa); }

}  // namespace

int getCrlScope(const Extensions& extensions)
{
  IssuingDistributionPoint idp;
  if (!readIdp(extensions, idp))
    return 0;
  const bool caOnly = static_cast<int>(idp.onlyContainsCACerts) != 0;
  const bool userOnly = static_cast<int>(idp.onlyContainsUserCerts) != 0;
  if (caOnly && userOnly)
    throw MrvApiException(EMRV_INV_CRL_FMT, "Lista CRL, rozszerzenie ISSUING_DISTRIBUTION_POINT: pola onlyCACerts i "
                                            "onlyUserCerts nie mogą być jednocześnie ustawione");
  // A CRL of attribute certificates tells nothing about public-key certificates.
  if (static_cast<int>(idp.onlyContainsAttributeCerts) != 0)
    return 3;
  return caOnly ? 1 : userOnly ? 2 : 0;
}

bool isInScope(const DistinguishedName& issuer, bool isCa, const SignedCertRevList& crl)
{
  // The names match as certificates chain (case and spaces aside).
  if (!crl.tbsCertList.issuer.matches(issuer))
    return false;
  return scopeAdmits(getCrlScope(crl.tbsCertList.crlExtensions.inner), isCa);
}

bool isInScope(const SignedCertificate& certificate, const SignedCertRevList& crl)
{
  return isInScope(certificate.tbsCertificate.issuer, certificate.isCaCrt(), crl);
}

CommonError CRLdb::find(SignedCertRevList** out, const DistinguishedName& issuer, bool isCa, X509time* newerThan,
                        X509time* notAfter)
{
  CrlDbLock lock(0);
  CrlIndex index;
  const CommonError r = readIndex(m_context, lock, index);
  if (r != CE_OK)
    return r;

  const CrlItem* best = nullptr;
  for (__ListPosition* p = index.items.GetHeadPosition(); p != nullptr;) {
    const CrlItem* item = index.items.GetNext(p);
    // Issuers match as names do (case, insignificant spaces, string type);
    // the index keeps each CRL's issuer as written.
    if (!item->issuer.matches(issuer))
      continue;
    const Extensions& ext = item->crlExtensions.inner;
    if (!scopeAdmits(getCrlScope(ext), isCa))
      continue;
    // A delta CRL or one limited to some reasons does not tell the whole status.
    IssuingDistributionPoint idp;
    if (isDelta(ext) || (readIdp(ext, idp) && idp.onlySomeReasonsPresent))
      continue;
    if (notAfter && item->thisUpdate > *notAfter)
      continue;
    if (!best || item->thisUpdate > best->thisUpdate)
      best = item;
  }
  if (!best || (newerThan && best->thisUpdate <= *newerThan))
    return CE_OK;

  std::unique_ptr<SignedCertRevList> crl(new SignedCertRevList());
  if (!loadCrl(m_context, *best, *crl))
    return CE_DB;
  *out = crl.release();
  return CE_OK;
}

CommonError CRLdb::findCrlsByIssuer(const DistinguishedName& issuer, ASNsequenceList<SignedCertRevList>& list)
{
  return appendCrls(m_context, list, [&](const CrlItem& item) { return item.issuer.matches(issuer); });
}

CommonError CRLdb::getAllCRLs(ASNsequenceList<SignedCertRevList>& list)
{
  return appendCrls(m_context, list, [](const CrlItem&) { return true; });
}

CommonError CRLdb::insert(SignedCertRevList& crl)
{
  const Extensions& own = crl.tbsCertList.crlExtensions.inner;
  // The CRL's own extension is checked first: a malformed one is never stored.
  const int scope = getCrlScope(own);
  const std::string idp = idpValue(own);
  const bool delta = isDelta(own);

  CrlDbLock lock(1);
  CrlIndex index;
  const CommonError r = readIndex(m_context, lock, index);
  if (r != CE_OK)
    return r;

  // The first stored CRL of the same series: issuer, scope, key identifier,
  // distribution point (so reason- and point-partitioned CRLs stay apart) and
  // kind (a delta never replaces its base). The issuer as written first, then
  // one that matches as names do (case, insignificant spaces, string type).
  __ListPosition* match = nullptr;
  for (const bool exact : {true, false}) {
    for (__ListPosition* p = index.items.GetHeadPosition(); p != nullptr && match == nullptr;) {
      __ListPosition* at = p;
      const CrlItem* item = index.items.GetNext(p);
      if (exact ? !(item->issuer == crl.tbsCertList.issuer) : !item->issuer.matches(crl.tbsCertList.issuer))
        continue;
      const Extensions& ext = item->crlExtensions.inner;
      if (getCrlScope(ext) != scope || !akisAgree(ext, own) || idpValue(ext) != idp || isDelta(ext) != delta)
        continue;
      match = at;
    }
    if (match)
      break;
  }
  if (!match)
    return saveToDb(m_context, crl, index, -1);

  const CrlItem* stored = index.items.GetAt(match);
  const int order = X509time::compare_times(crl.tbsCertList.thisUpdate, stored->thisUpdate, true);
  if (order < 0)
    return kCrlOutdated;
  if (order == 0)
    return CE_OK;
  int replaced = 0;
  if (!stored->getFileNumber(replaced))
    return CE_DB;
  index.items.RemoveAt(match);
  delete stored;
  return saveToDb(m_context, crl, index, replaced);
}

CommonError CRLdb::insert(GenericFile* file)
{
  SignedCertRevList crl;
  const long r = crl.read(file, static_cast<long>(file->length()), 0);
  if (r == EASN_MEM)
    return CE_MEM;
  if (r <= 0)
    return kCrlFormat;
  return insert(crl);
}

CommonError CRLdb::saveToDb(MRVctx* context, SignedCertRevList& crl, CrlIndex& index, int replaced)
{
  int number = 0;
  if (!index.getNextFileNumber(number) || number == INT_MAX)
    return CE_DB;  // a counter no file name can carry: the index is damaged

  CrlItem* item = asnAddNewElement<CrlItem>(index.items);
  item->fileNumber = static_cast<unsigned long long>(number);
  item->copyHeader(crl);
  index.nextFileNumber = static_cast<unsigned long long>(number) + 1;

  std::vector<char> crlBytes, indexBytes;
  ZIRIZ_ASSERT(crl.writeToVector(crlBytes) > 0);
  ZIRIZ_ASSERT(index.writeToVector(indexBytes) > 0);

  const int r = context->dbManager.insertCrl(indexBytes, crlBytes, number, replaced);
  ZIRIZ_ASSERT(r == 0 || r == 1);
  return r == 1 ? CE_OK : CE_DB;
}
