// The certificate-search filter: the switches of the six criteria, what each
// clear keeps and drops, the wanted-value sets, the name-item check, and the
// status and key-usage tables the search applies.
#include "src/src/certstore/dbsearchfilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

namespace {

// Every member of the filter, for comparing two filters as a whole.
auto members(const DbSearchFilter& f)
{
  // Name items go into plain tuples, which compare field by field and in list order, so
  // DnFilterItem needs no comparison operator of its own.
  std::list<std::tuple<char, std::string>> items;
  for (const DnFilterItem& i : f.dnFilter.items)
    items.emplace_back(i.field, i.value);
  // make_tuple copies what it is given, so the result stays valid even when the filter was a
  // temporary, as in members(DbSearchFilter()). A member added to the filter has to be added here
  // too, or the whole-filter comparisons will not look at it.
  return std::make_tuple(f.statusFilter.on, f.statusFilter.statuses, f.usageFilter.on, f.usageFilter.usages,
                         f.emailFilter.on, f.emailFilter.email, f.serNumFilter.on, f.serNumFilter.serNum,
                         f.periodFilter.on, f.periodFilter.fromOn, f.periodFilter.toOn, f.periodFilter.from,
                         f.periodFilter.to, f.dnFilter.on, items);
}

// A filter with every switch on and every member holding something.
DbSearchFilter fullFilter()
{
  DbSearchFilter f;
  f.statusFilter = {true, {SEARCH_CRT_VALID, SEARCH_CRT_SUSPENDED}};
  f.usageFilter = {true, {SEARCH_KU_SIGNATURE}};
  f.emailFilter = {true, "*@example.com"};
  f.serNumFilter = {true, "0A1B"};
  // Both bounds differ from 0, the value a cleared period holds, so a clear that forgot one of
  // them would show in the comparison.
  f.periodFilter = {true, true, true, -86400, 4102444800LL};
  f.dnFilter.on = true;
  f.dnFilter.items = {{'n', "JAN*"}, {'o', "FIRMA"}};
  return f;
}

TEST(DbSearchFilter, NewFilterHasEverySwitchOffAndNothingInIt)
{
  const DbSearchFilter f;
  DbSearchFilter expected;
  expected.statusFilter = {false, {}};
  expected.usageFilter = {false, {}};
  expected.emailFilter = {false, ""};
  expected.serNumFilter = {false, ""};
  expected.periodFilter = {false, false, false, 0, 0};
  expected.dnFilter.on = false;
  EXPECT_EQ(members(expected), members(f));
  EXPECT_FALSE(f.isAnyFilterOn());
  EXPECT_FALSE(f.dnFilter.isFirstItemValid());
}

// Each clear changes its own criterion only, and exactly as far as it should:
// the status and key-usage sets survive every clear.
TEST(DbSearchFilter, ClearsDropOnlyWhatTheyShould)
{
  // act runs the real clear on one full filter while expect edits a second one by hand, naming
  // just the members that may change. Whatever else a clear touched, or failed to touch, shows up
  // as a difference between the two.
  struct Case {
    const char* what;
    std::function<void(DbSearchFilter&)> act;
    std::function<void(DbSearchFilter&)> expect;  // applied to a fresh fullFilter()
  };
  const Case cases[] = {
      {"status", [](DbSearchFilter& f) { f.statusFilter.clear(); },
       [](DbSearchFilter& f) { f.statusFilter.on = false; }},
      {"key usage", [](DbSearchFilter& f) { f.usageFilter.clear(); },
       [](DbSearchFilter& f) { f.usageFilter.on = false; }},
      {"e-mail", [](DbSearchFilter& f) { f.emailFilter.clear(); },
       [](DbSearchFilter& f) { f.emailFilter = {false, ""}; }},
      {"serial number", [](DbSearchFilter& f) { f.serNumFilter.clear(); },
       [](DbSearchFilter& f) { f.serNumFilter = {false, ""}; }},
      {"period", [](DbSearchFilter& f) { f.periodFilter.clear(); },
       [](DbSearchFilter& f) { f.periodFilter = {false, false, false, 0, 0}; }},
      {"name", [](DbSearchFilter& f) { f.dnFilter.clear(); },
       [](DbSearchFilter& f) {
         f.dnFilter.on = false;
         f.dnFilter.items.clear();
       }},
      {"all", [](DbSearchFilter& f) { f.clearAll(); },
       [](DbSearchFilter& f) {
         f.statusFilter.on = false;
         f.usageFilter.on = false;
         f.emailFilter = {false, ""};
         f.serNumFilter = {false, ""};
         f.periodFilter = {false, false, false, 0, 0};
         f.dnFilter.on = false;
         f.dnFilter.items.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DbSearchFilter f = fullFilter();
    c.act(f);
    DbSearchFilter expected = fullFilter();
    c.expect(expected);
    EXPECT_EQ(members(expected), members(f));
  }
}

// setFilterOnOff reaches the switch of its own criterion and no other; a type
// outside the six changes nothing, whatever the switches hold.
TEST(DbSearchFilter, SetFilterOnOffSwitchesOneCriterion)
{
  // The type is a plain integer, so the table ties the numbers 0 to 5 to their criteria, and
  // renumbering the enum makes rows fail. sw reads the one switch that this number must move.
  struct Case {
    int type;
    std::function<bool(const DbSearchFilter&)> sw;
  };
  const Case cases[] = {
      {0, [](const DbSearchFilter& f) { return f.statusFilter.on; }},
      {1, [](const DbSearchFilter& f) { return f.usageFilter.on; }},
      {2, [](const DbSearchFilter& f) { return f.emailFilter.on; }},
      {3, [](const DbSearchFilter& f) { return f.serNumFilter.on; }},
      {4, [](const DbSearchFilter& f) { return f.periodFilter.on; }},
      {5, [](const DbSearchFilter& f) { return f.dnFilter.on; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DbSearchFilter f;
    // Starting with all switches off means isAnyFilterOn can answer true only because of this
    // switch. Over the six rows it therefore has to look at each of them.
    f.setFilterOnOff(static_cast<SearchFilterType>(c.type), true);
    EXPECT_TRUE(c.sw(f));
    EXPECT_TRUE(f.isAnyFilterOn());
    for (const Case& other : cases) {
      if (other.type != c.type) {
        EXPECT_FALSE(other.sw(f)) << "criterion " << other.type;
      }
    }
    // Only the switch moves: the values of a full filter stay.
    DbSearchFilter full = fullFilter();
    // Here switching off differs from clear: turning e-mail off keeps "*@example.com", while
    // emailFilter.clear() empties it. After off and on again the filter must equal a full one.
    full.setFilterOnOff(static_cast<SearchFilterType>(c.type), false);
    EXPECT_FALSE(c.sw(full));
    full.setFilterOnOff(static_cast<SearchFilterType>(c.type), true);
    EXPECT_EQ(members(fullFilter()), members(full));
    f.setFilterOnOff(static_cast<SearchFilterType>(c.type), false);
    EXPECT_FALSE(f.isAnyFilterOn());
  }
  // The unknown types lie just above the range, just below it and far outside. Both starting
  // states are needed, since a stray write of true is invisible where the switches are already on,
  // and a stray false where they are off.
  for (int type : {6, -1, 100}) {
    SCOPED_TRACE(type);
    DbSearchFilter off;
    off.setFilterOnOff(static_cast<SearchFilterType>(type), true);
    EXPECT_EQ(members(DbSearchFilter()), members(off));
    DbSearchFilter on = fullFilter();
    on.setFilterOnOff(static_cast<SearchFilterType>(type), false);
    EXPECT_EQ(members(fullFilter()), members(on));
  }
}

TEST(DbSearchFilter, AddedValuesAreKeptOnceAndOutliveClearAll)
{
  DbSearchFilter f;
  f.addCrtStatusFilter(SEARCH_CRT_REVOKED);
  f.addCrtStatusFilter(SEARCH_CRT_REVOKED);
  f.addCrtStatusFilter(static_cast<SearchFilterCrtStatus>(77));  // unknown, kept for the search to ignore
  f.addKeyUsageFilter(SEARCH_KU_SIGN_AND_ENC);
  f.addKeyUsageFilter(SEARCH_KU_SIGN_AND_ENC);
  // Three adds leave two statuses because the members are sets. The extra parentheses keep the
  // commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::set<SearchFilterCrtStatus>{SEARCH_CRT_REVOKED, static_cast<SearchFilterCrtStatus>(77)}),
            f.statusFilter.statuses);
  EXPECT_EQ(std::set<SearchFilterCrtKeyUsage>{SEARCH_KU_SIGN_AND_ENC}, f.usageFilter.usages);
  EXPECT_FALSE(f.isAnyFilterOn()) << "adding a value must not switch its criterion on";

  f.setFilterOnOff(SEARCH_FILTER_STATUS, true);
  // clearAll turns the status switch off but leaves REVOKED and 77 in the set, so adding VALID
  // afterwards gives three wanted values, not one. A caller who wants a fresh choice has to empty
  // the set itself.
  f.clearAll();
  EXPECT_FALSE(f.isAnyFilterOn());
  f.setFilterOnOff(SEARCH_FILTER_STATUS, true);
  f.addCrtStatusFilter(SEARCH_CRT_VALID);
  EXPECT_TRUE(f.statusFilter.on);
  EXPECT_EQ((std::set<SearchFilterCrtStatus>{SEARCH_CRT_VALID, SEARCH_CRT_REVOKED,
                                             static_cast<SearchFilterCrtStatus>(77)}),
            f.statusFilter.statuses);
  EXPECT_EQ(std::set<SearchFilterCrtKeyUsage>{SEARCH_KU_SIGN_AND_ENC}, f.usageFilter.usages);
}

TEST(DbSearchFilter, FirstNameItemIsValidWithFieldAndValue)
{
  // The first item alone decides. With {0, "X"} in front, a complete KOWALSKI item behind it does
  // not help, and an incomplete item behind a good one does no harm.
  struct Case {
    const char* what;
    std::list<DnFilterItem> items;
    bool valid;
  } cases[] = {
      {"no items", {}, false},
      {"no field", {{0, "KOWALSKI"}}, false},
      {"empty value", {{'n', ""}}, false},
      {"field and value", {{'n', "KOWALSKI"}}, true},
      {"pattern value", {{'e', "*@EXAMPLE.COM"}}, true},
      {"only a later item valid", {{0, "X"}, {'n', "KOWALSKI"}}, false},
      {"first valid, later not", {{'o', "FIRMA"}, {0, ""}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DnFilter d;
    d.items = c.items;
    EXPECT_EQ(c.valid, d.isFirstItemValid());
  }
}

// Every wanted status against every certificate status the revocation check
// gives (and a few it never gives).
TEST(DbSearchFilter, StatusAdmission)
{
  // Each of the six wanted values meets each of the eight statuses, 48 checks in all. Out of
  // period is the one choice that admits two statuses, 3 and 4. Wanted 4 must not be read as
  // status 4, nor -1 as 0xFFFFFFFF, which is what -1 becomes as an unsigned 32-bit number.
  struct Case {
    int wanted;
    std::set<std::uint32_t> admitted;
  } cases[] = {
      {SEARCH_CRT_VALID, {1}},
      {SEARCH_CRT_REVOKED, {2}},
      {SEARCH_CRT_SUSPENDED, {5}},
      {SEARCH_CRT_OUT_OF_PERIOD, {3, 4}},
      {4, {}},
      {-1, {}},
  };
  for (const Case& c : cases)
    for (std::uint32_t status : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu})
      EXPECT_EQ(c.admitted.count(status) != 0,
                searchStatusAdmits(static_cast<SearchFilterCrtStatus>(c.wanted), status))
          << "wanted " << c.wanted << ", certificate status " << status;
}

// Bit n of the keyUsage extension is (1 << n): 0 digitalSignature, 1
// nonRepudiation, 2 keyEncipherment, 3 dataEncipherment; higher bits (such as
// keyAgreement, 4) do not count.
TEST(DbSearchFilter, KeyUsageTest)
{
  // The three kinds exclude one another, so a row has at most one true. 0x0A is 2 + 8, a signing
  // bit with an encryption bit, hence both; 0x14 is 4 + 16, and with 16 ignored only encryption is
  // left; 0x10 alone leaves nothing.
  struct Case {
    const char* what;
    unsigned bits;
    bool encOnly, signOnly, both;
  } cases[] = {
      {"no bits", 0x00, false, false, false},
      {"digitalSignature", 0x01, false, true, false},
      {"nonRepudiation", 0x02, false, true, false},
      {"keyEncipherment", 0x04, true, false, false},
      {"dataEncipherment", 0x08, true, false, false},
      {"digitalSignature and keyEncipherment", 0x05, false, false, true},
      {"nonRepudiation and dataEncipherment", 0x0A, false, false, true},
      {"all four", 0x0F, false, false, true},
      {"keyAgreement only", 0x10, false, false, false},
      {"keyEncipherment and keyAgreement", 0x14, true, false, false},
      {"nonRepudiation and keyCertSign", 0x22, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.encOnly, searchKeyUsageMatches(SEARCH_KU_ENCRYPTION, c.bits));
    EXPECT_EQ(c.signOnly, searchKeyUsageMatches(SEARCH_KU_SIGNATURE, c.bits));
    EXPECT_EQ(c.both, searchKeyUsageMatches(SEARCH_KU_SIGN_AND_ENC, c.bits));
    // The value 3 has to match nothing whatever the bits, even in the row with all four set.
    EXPECT_FALSE(searchKeyUsageMatches(static_cast<SearchFilterCrtKeyUsage>(3), c.bits));
  }
}

}  // namespace
