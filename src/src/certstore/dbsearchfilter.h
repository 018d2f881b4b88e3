#pragma once
// DbSearchFilter: what a certificate search asks for. Six independent criteria
// (certificate status, key usage, e-mail address, serial number, validity period,
// subject-name fields), each with its own on/off switch; the search reads the
// filter and tests a certificate only against the criteria that are switched on.
//
// The C interface hands a filter out as a handle (an MRVObject, released with
// mrvDeleteObject) and fills the status and key-usage criteria; the other
// criteria are filled by the database's own callers through the members. The
// e-mail and name values may be wildcard patterns (src/db/dbpattern.h).
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>

#include "src/api/core/mrvobject_int.h"
#include "src/api/core/mrvenums.h"

// True when a certificate whose revocation check gave `crtStatus` (1 valid, 2
// revoked, 3 expired, 4 not yet valid, 5 on hold) has the wanted status; false
// for every status value the search does not know.
bool searchStatusAdmits(SearchFilterCrtStatus wanted, std::uint32_t crtStatus);

// Key-usage bits as numbered in the keyUsage extension, bit n at (1u << n).
enum : unsigned {
  KU_BIT_DIGITAL_SIGNATURE = 1u << 0,
  KU_BIT_NON_REPUDIATION = 1u << 1,
  KU_BIT_KEY_ENCIPHERMENT = 1u << 2,
  KU_BIT_DATA_ENCIPHERMENT = 1u << 3
};

// True when the key-usage bits `bits` (KU_BIT_ values; other bits do not count)
// have the wanted usage; false for every usage value the search does not know.
bool searchKeyUsageMatches(SearchFilterCrtKeyUsage wanted, unsigned bits);

struct StatusFilter {
  bool on = false;
  std::set<SearchFilterCrtStatus> statuses;
  // Switches the criterion off; the wanted statuses stay for a later switch-on.
  void clear() { on = false; }
};

struct UsageFilter {
  bool on = false;
  std::set<SearchFilterCrtKeyUsage> usages;
  // Switches the criterion off; the wanted usages stay for a later switch-on.
  void clear() { on = false; }
};

struct EmailFilter {
  bool on = false;
  std::string email;  // an address or a wildcard pattern
  void clear()
  {
    on = false;
    email.clear();
  }
};

struct SerNumFilter {
  bool on = false;
  std::string serNum;  // hexadecimal text
  void clear()
  {
    on = false;
    serNum.clear();
  }
};

struct PeriodFilter {
  bool on = false;
  bool fromOn = false;    // the lower bound applies
  bool toOn = false;      // the upper bound applies
  std::int64_t from = 0;  // seconds since the epoch
  std::int64_t to = 0;
  void clear()
  {
    on = fromOn = toOn = false;
    from = to = 0;
  }
};

// One subject-name field the search asks for: the field letter of the name
// attribute table ('n' common name, 'e' e-mail address, 'o' organisation, ...)
// and its value in the locale's character set, plain or a wildcard pattern. A
// field letter 0 means no field; the search ignores such an item.
struct DnFilterItem {
  char field = 0;
  std::string value;

  DnFilterItem() = default;
  DnFilterItem(char f, std::string v) : field(f), value(std::move(v)) {}
};

struct DnFilter {
  bool on = false;
  std::list<DnFilterItem> items;
  // Switches the criterion off and deletes every item.
  void clear()
  {
    on = false;
    items.clear();
  }
  // True when the list has a first item with a field letter and a value.
  bool isFirstItemValid() const
  {
    return !items.empty() && items.front().field != 0 && !items.front().value.empty();
  }
};

class DbSearchFilter : public MRVObject {
public:
  DbSearchFilter() = default;
  ~DbSearchFilter() override = default;

  // Add a wanted value to its set (once); the criterion's switch is not touched.
  void addCrtStatusFilter(SearchFilterCrtStatus status);
  void addKeyUsageFilter(SearchFilterCrtKeyUsage usage);

  // Sets the switch of one criterion; a type outside 0..5 does nothing.
  void setFilterOnOff(SearchFilterType type, bool on);

  // True when at least one of the six criteria is switched on.
  bool isAnyFilterOn() const;

  // Switches every criterion off, empties the e-mail and serial-number texts,
  // zeroes the period and deletes the name items. The status and key-usage sets
  // stay, so switching those criteria on again uses the values added before.
  void clearAll();

  StatusFilter statusFilter;
  UsageFilter usageFilter;
  EmailFilter emailFilter;
  SerNumFilter serNumFilter;
  PeriodFilter periodFilter;
  DnFilter dnFilter;
};
