#include "src/src/certstore/dbsearchfilter.h"

bool searchStatusAdmits(SearchFilterCrtStatus wanted, std::uint32_t crtStatus)
{
  switch (wanted) {
    case SEARCH_CRT_VALID:
      return crtStatus == 1;
    case SEARCH_CRT_REVOKED:
      return crtStatus == 2;
    case SEARCH_CRT_SUSPENDED:
      return crtStatus == 5;
    case SEARCH_CRT_OUT_OF_PERIOD:
      return crtStatus == 3 || crtStatus == 4;
  }
  return false;
}

bool searchKeyUsageMatches(SearchFilterCrtKeyUsage wanted, unsigned bits)
{
  const bool sign = (bits & (KU_BIT_DIGITAL_SIGNATURE | KU_BIT_NON_REPUDIATION)) != 0;
  const bool enc = (bits & (KU_BIT_KEY_ENCIPHERMENT | KU_BIT_DATA_ENCIPHERMENT)) != 0;
  switch (wanted) {
    case SEARCH_KU_ENCRYPTION:
      return enc && !sign;
    case SEARCH_KU_SIGNATURE:
      return sign && !enc;
    case SEARCH_KU_SIGN_AND_ENC:
      return sign && enc;
  }
  return false;
}

void DbSearchFilter::addCrtStatusFilter(SearchFilterCrtStatus status)
{
  statusFilter.statuses.insert(status);
}

void DbSearchFilter::addKeyUsageFilter(SearchFilterCrtKeyUsage usage)
{
  usageFilter.usages.insert(usage);
}

void DbSearchFilter::setFilterOnOff(SearchFilterType type, bool on)
{
  switch (type) {
    case SEARCH_FILTER_STATUS:
      statusFilter.on = on;
      break;
    case SEARCH_FILTER_KEY_USAGE:
      usageFilter.on = on;
      break;
    case SEARCH_FILTER_EMAIL:
      emailFilter.on = on;
      break;
    case SEARCH_FILTER_SER_NUM:
      serNumFilter.on = on;
      break;
    case SEARCH_FILTER_PERIOD:
      periodFilter.on = on;
      break;
    case SEARCH_FILTER_DN:
      dnFilter.on = on;
      break;
  }
}

bool DbSearchFilter::isAnyFilterOn() const
{
  return statusFilter.on || usageFilter.on || emailFilter.on || serNumFilter.on || periodFilter.on ||
         dnFilter.on;
}

void DbSearchFilter::clearAll()
{
  statusFilter.clear();
  usageFilter.clear();
  emailFilter.clear();
  serNumFilter.clear();
  periodFilter.clear();
  dnFilter.clear();
}
