#include "src/src/certstore/crtfind.h"

#include "src/api/core/mrvctx.h"

#include <memory>
#include <string>

#include "Charset.h"
#include "ZirizException.h"
#include "asnbitst.h"
#include "asnint.h"
#include "src/src/validation/certitem.h"
#include "src/src/certstore/dbwander.h"
#include "src/src/names/dnutils.h"
#include "src/src/validation/revmgr.h"
#include "src/db/db_crt_base.h"
#include "src/db/dbpattern.h"
#include "oidtbl.h"
#include "x509ext.h"
#include "x509time.h"
#include "zudavaruvo/Abs_Thread.h"

namespace {

const char kOidKeyUsage[] = "2.5.29.15";
// Longest first name value the name-field walk looks up.
const size_t kMaxDnValue = 256;
// Room for a converted name value (one byte kept free, as for a terminator).
const int kConvertCapacity = 1023;
// Buffer for an attribute value as UTF-8.
const unsigned long kAttrBuffer = 1024;

// A text in the locale's character set as UTF-8; false when it is empty or does
// not convert.
bool localeToUtf8(const std::string& text, std::string& out)
{
  if (text.empty())
    return false;
  char buffer[kConvertCapacity + 1];
  const int n = systemDefault2Utf8(text.c_str(), static_cast<int>(text.size()), buffer, kConvertCapacity);
  if (n <= 0)
    return false;
  out.assign(buffer, static_cast<size_t>(n));
  return true;
}

// UTF-8 back to the locale's character set; false when it does not convert.
bool utf8ToLocale(const std::string& text, std::string& out)
{
  out.clear();
  if (text.empty())
    return true;
  char buffer[kConvertCapacity + 1];
  const int n = utf82SystemDefault(text.c_str(), static_cast<int>(text.size()), buffer, kConvertCapacity);
  if (n <= 0)
    return false;
  out.assign(buffer, static_cast<size_t>(n));
  return true;
}

bool isWellFormedPattern(const std::string& text)
{
  int error = 0;
  return is_pattern(text.c_str()) == 1 && is_valid_pattern(text.c_str(), &error) == 1;
}

// Seconds since the epoch at the start of the UTC day that holds t.
std::int64_t dayStart(std::int64_t t)
{
  std::int64_t d = t / 86400;
  if (t % 86400 < 0)
    --d;
  return d * 86400;
}

long long instantOf(const X509time& t) { return t.exportTime(true); }

// The key-usage bits the search looks at.
unsigned usageBits(const ASNbitstr& bits)
{
  unsigned out = 0;
  for (long n = 0; n < 4; ++n)
    if (bits[n] != 0)
      out |= 1u << n;
  return out;
}

}  // namespace

DbSearch::DbSearch(std::list<long>* results, MRVctx* ctx, const DbSearchFilter* filter)
    : m_ctx(ctx), m_results(results), m_filter(filter)
{
  m_db.init(ctx);
}

void DbSearch::add(long id)
{
  m_results->push_back(id);
  found = static_cast<int>(m_results->size());
}

bool DbSearch::filterSearch()
{
  m_results->clear();
  found = static_cast<int>(m_results->size());
  bool result;
  if (m_filter != nullptr && testWildcards())
    result = seekWithWildcards();
  else if (m_filter != nullptr && m_filter->serNumFilter.on)
    result = seekOverIndex(FIND_SER_NUM);
  else if (m_filter != nullptr && m_filter->emailFilter.on && !m_filter->emailFilter.email.empty())
    result = seekOverIndex(FIND_EMAIL);
  else if (m_filter != nullptr && m_filter->dnFilter.on && m_filter->dnFilter.isFirstItemValid())
    result = seekOverDn();
  else
    result = simpleSeek();
  stop = true;
  return result;
}

bool DbSearch::testWildcards() const
{
  if (m_filter == nullptr)
    return false;
  if (m_filter->emailFilter.on && isWellFormedPattern(m_filter->emailFilter.email))
    return true;
  if (m_filter->dnFilter.on)
    for (const DnFilterItem& item : m_filter->dnFilter.items)
      if (item.field != 0 && isWellFormedPattern(item.value))
        return true;
  return false;
}

bool DbSearch::isFitToFilter(SignedCertificate& cert, bool* error, bool wildcards)
{
  *error = false;
  if (m_filter == nullptr)
    return true;
  const DbSearchFilter& f = *m_filter;
  TBSCertificate& tbs = cert.tbsCertificate;

  if (f.emailFilter.on && !f.emailFilter.email.empty() && !isEmailInCrt(cert, f.emailFilter.email.c_str(), wildcards))
    return false;

  if (f.serNumFilter.on) {
    ASNinteger wanted;
    wanted.buildHex(f.serNumFilter.serNum.c_str());
    if (!(static_cast<const ASNoctstr&>(tbs.serialNumber) == static_cast<const ASNoctstr&>(wanted)))
      return false;
  }

  if (f.periodFilter.on) {
    if (f.periodFilter.fromOn) {
      X509time from;
      from.build(static_cast<long>(dayStart(f.periodFilter.from)), true);
      if (!(instantOf(from) < instantOf(tbs.validity.notBefore)))
        return false;
    }
    if (f.periodFilter.toOn) {
      X509time to;
      to.build(static_cast<long>(dayStart(f.periodFilter.to) + 86399), true);
      if (instantOf(to) < instantOf(tbs.validity.notAfter))
        return false;
    }
  }

  if (f.usageFilter.on) {
    const Extension* ext = tbs.extensions.inner.findExtension(kOidKeyUsage);
    if (ext != nullptr) {
      ASNbitstr bits;
      const long r = bits.readFromOctStr(&ext->extnValue, 0);
      if (r == -2) {
        *error = true;
        return false;
      }
      if (r != -1 && r != 0) {
        const unsigned have = usageBits(bits);
        bool any = false;
        for (SearchFilterCrtKeyUsage u : f.usageFilter.usages)
          any = any || searchKeyUsageMatches(u, have);
        if (!any)
          return false;
      }
    }
  }

  if (f.statusFilter.on) {
    CertificateItem item(cert);
    if (m_ctx->revManager.getCrtStatus(item) != 0) {
      *error = true;
      return false;
    }
    // Only a status the wanted set admits passes; an undetermined status (0) or
    // one the search does not know passes no wanted value.
    bool admitted = false;
    for (SearchFilterCrtStatus s : f.statusFilter.statuses)
      admitted = admitted || searchStatusAdmits(s, item.certStatus);
    if (!admitted)
      return false;
  }

  if (f.dnFilter.on) {
    const DistinguishedName& subject = tbs.subject;
    const unsigned long n = subject.getNumFields();
    for (const DnFilterItem& item : f.dnFilter.items) {
      if (item.field == 0)
        continue;
      std::string wanted;
      if (!localeToUtf8(item.value, wanted))
        return false;
      toUpperUtf8(wanted);
      std::string pattern;
      if (wildcards && !utf8ToLocale(wanted, pattern))
        return false;
      bool satisfied = false;
      for (unsigned long i = 0; i < n && !satisfied; ++i) {
        const AttributeValue* a = subject.getAttributeAtIndex(i);
        if (a == nullptr || objidToCharType(a->type) != item.field)
          continue;
        char buffer[kAttrBuffer];
        unsigned long length = sizeof buffer;
        std::string text;
        if (attrValueToUtf8(*a, nullptr, buffer, &length, nullptr) == DNU_OK)
          text.assign(buffer, length);
        toUpperUtf8(text);
        if (!wildcards) {
          satisfied = text == wanted;
        } else {
          std::string local;
          satisfied = utf8ToLocale(text, local) && match(pattern.c_str(), local.c_str());
        }
      }
      if (!satisfied)
        return false;
    }
  }
  return true;
}

bool DbSearch::testFound(ASNsequenceList<SignedCertificate>& certs, const std::list<int>& ids)
{
  if (stop)
    return true;
  auto id = ids.begin();
  for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* cert = certs.GetNext(p);
    ZIRIZ_ASSERT(cert != nullptr);
    ZIRIZ_ASSERT(id != ids.end());
    bool error = false;
    if (isFitToFilter(*cert, &error, false))
      add(*id);
    if (error)
      return false;
    ++id;
    if (stop)
      return true;
  }
  return true;
}

bool DbSearch::seekOverIndex(FindIdx idx)
{
  ASNsequenceList<SignedCertificate> certs;
  std::list<int> ids;
  int r;
  if (idx == FIND_SER_NUM) {
    ASNinteger serial;
    serial.buildHex(m_filter->serNumFilter.serNum.c_str());
    r = m_db.find(certs, &ids, serial);
  } else {
    r = m_db.find(certs, &ids, m_filter->emailFilter.email.c_str(), 0);
  }
  if (r == 3)
    return true;
  if (r == 0)
    return false;
  return testFound(certs, ids);
}

bool DbSearch::seekOverDn()
{
  const DnFilterItem& first = m_filter->dnFilter.items.front();
  if (first.value.size() > kMaxDnValue)
    return false;
  std::string value;
  if (!localeToUtf8(first.value, value))
    return false;
  ASNobjectId type;
  if (charTypeToObjId(first.field, type) != 1)
    return false;
  ASNsequenceList<SignedCertificate> certs;
  std::list<int> ids;
  const int r = m_db.find(certs, &ids, type, value.c_str(), 0);
  if (r == 3)
    return true;
  if (r == 0)
    return false;
  return testFound(certs, ids);
}

bool DbSearch::simpleSeek()
{
  int r = m_db.top();
  if (r == -1)
    return true;
  if (r != 1)
    return false;
  for (;;) {
    SignedCertificate cert;
    if (m_db.get(cert) != 1)
      return false;
    bool error = false;
    if (isFitToFilter(cert, &error, false)) {
      int id = 0;
      if (m_db.getCrtId(id) != 1)
        return false;
      add(id);
    }
    if (error)
      return false;
    if (stop)
      return true;
    if (m_db.next() != 1)
      return true;
  }
}

bool DbSearch::seekWithWildcards()
{
  int r = m_db.top();
  if (r == -1)
    return true;
  if (r != 1)
    return false;
  if (stop)
    return true;
  for (;;) {
    SignedCertificate cert;
    if (m_db.get(cert) != 1)
      return false;
    int id = 0;
    if (m_db.getCrtId(id) != 1)
      return false;
    bool error = false;
    if (isFitToFilter(cert, &error, true))
      add(id);
    if (error)
      return false;
    if (stop)
      return true;
    r = m_db.next();
    if (r == -1)
      return true;
    if (r == 0)
      return false;
  }
}

void searchThread(void* params)
{
  SearchParams* p = static_cast<SearchParams*>(params);
  try {
    p->result = p->search->filterSearch();
  } catch (const std::exception&) {
    // Nothing may escape the thread; the caller learns of the failure.
    p->result = false;
    p->search->stop = true;
  }
}

bool findCertsInDb(MRVctx* ctx, SearchWander* cursor, const DbSearchFilter* filter)
{
  cursor->context = ctx;
  DbSearch search(&cursor->ids, ctx, filter);
  return search.filterSearch();
}

bool findCerts(MRVctx* ctx, SearchWander* cursor, DbSearchFilter* filter, SearchProgress progress)
{
  using ZUDAVARUVO::Abs_Thread;
  cursor->context = ctx;
  DbSearch search(&cursor->ids, ctx, filter);
  SearchParams params;
  params.search = &search;

  Abs_Thread* thread = nullptr;
  try {
    thread = Abs_Thread::CreateThread(&params, searchThread, -1, -1, -1);
  } catch (const std::exception&) {
    return false;
  }
  if (thread == nullptr)
    return false;
  try {
    thread->startCounter.inc();
  } catch (const std::exception&) {
    delete thread;
    return false;
  }

  if (progress != nullptr)
    progress(&search.stop, &search.found);

  thread->startCounter.wait_eq(0, 0);
  delete thread;
  return params.result;
}
