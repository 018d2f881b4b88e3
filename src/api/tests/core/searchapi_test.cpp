// The search-filter functions of the C interface: a new filter, the status and
// key-usage criteria set through the call, and handles and arguments it refuses
// without touching any filter.
#include "src/api/core/searchapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbconfig.h"
#include "src/api/core/mrvobject_int.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

// The result code the tests expect for each refused handle or argument. It is written out as a
// number, so the tests fail if the interface starts to answer with another code.
constexpr int kInvPar = 20;

// Releases a filter the interface handed out.
struct FilterHandle {
  // Null until the call fills it, so after a failed call the destructor has nothing to release.
  DbSearchFilter* f = nullptr;
  // ASSERT macros cannot be used in a constructor because they return from the function. A failure
  // here lets the test run on, so each test that needs the filter checks f for null itself.
  FilterHandle() { EXPECT_EQ(0, mrvGetDbSearchFilterCtxAPI(&f)); }
  ~FilterHandle()
  {
    if (f) {
      EXPECT_EQ(0, mrvDeleteObjectAPI(f));
    }
  }
};

// Passes the value as its four bytes in the machine's own byte order, the form the call reads.
// onoff goes through unchanged, so a test can try values other than 0 and 1.
int set(DbSearchFilter* f, int type, int onoff, std::int32_t value)
{
  char buf[4];
  std::memcpy(buf, &value, 4);
  return mrvSetCrtDbSearchFilterAPI(f, static_cast<SearchFilterType>(type), onoff, buf, 4);
}

// Builds an expected set from plain integers, so that values without an enumerator, such as
// 0x01020304, can stand beside the named ones.
template <class E>
std::set<E> setOf(std::initializer_list<int> v)
{
  std::set<E> s;
  for (int i : v)
    s.insert(static_cast<E>(i));
  return s;
}

TEST(SearchApi, NewFilterIsEmptyAndReleasable)
{
  EXPECT_EQ(kInvPar, mrvGetDbSearchFilterCtxAPI(nullptr));
  DbSearchFilter* f = nullptr;
  ASSERT_EQ(0, mrvGetDbSearchFilterCtxAPI(&f));
  ASSERT_NE(nullptr, f);
  EXPECT_TRUE(MRVObject::isLiveHandle(f));
  EXPECT_FALSE(f->isAnyFilterOn());
  EXPECT_TRUE(f->statusFilter.statuses.empty());
  EXPECT_TRUE(f->usageFilter.usages.empty());
  EXPECT_TRUE(f->dnFilter.items.empty());
  // Created while f is still alive. Had f been released first, the new filter could get the same
  // address and the comparison would prove nothing.
  DbSearchFilter* g = nullptr;
  ASSERT_EQ(0, mrvGetDbSearchFilterCtxAPI(&g));
  EXPECT_NE(f, g) << "every call hands out a filter of its own";
  EXPECT_EQ(0, mrvDeleteObjectAPI(f));
  EXPECT_EQ(0, mrvDeleteObjectAPI(g));
  // f points to a deleted object here, so only its address may be looked at. Keep this ahead of
  // any new filter, which could take over that address.
  EXPECT_FALSE(MRVObject::isLiveHandle(f));
}

// One filter through a sequence of calls: values accumulate once each, switching
// off keeps them, switching on again adds to them, and the two criteria are
// independent. Any non-zero onoff means on.
TEST(SearchApi, StatusAndKeyUsageCriteria)
{
  FilterHandle h;
  DbSearchFilter* f = h.f;
  ASSERT_NE(nullptr, f);
  // One call and the complete state expected after it. The state carries over from row to row, so
  // rows cannot be moved or dropped alone. For example, the fifth row switches status off with the
  // value 12345: the set stays {0, 3} without 12345, and the seventh row adds 1 to it, giving {0,
  // 1, 3}.
  struct Step {
    int type, onoff, value;
    bool statusOn;
    std::set<SearchFilterCrtStatus> statuses;
    bool usageOn;
    std::set<SearchFilterCrtKeyUsage> usages;
  } steps[] = {
      {0, 1, SEARCH_CRT_VALID, true, setOf<SearchFilterCrtStatus>({0}), false, {}},
      {0, 1, SEARCH_CRT_OUT_OF_PERIOD, true, setOf<SearchFilterCrtStatus>({0, 3}), false, {}},
      {0, 1, SEARCH_CRT_VALID, true, setOf<SearchFilterCrtStatus>({0, 3}), false, {}},
      {1, -5, SEARCH_KU_SIGNATURE, true, setOf<SearchFilterCrtStatus>({0, 3}), true,
       setOf<SearchFilterCrtKeyUsage>({1})},
      {0, 0, 12345, false, setOf<SearchFilterCrtStatus>({0, 3}), true, setOf<SearchFilterCrtKeyUsage>({1})},
      {1, 0, 0, false, setOf<SearchFilterCrtStatus>({0, 3}), false, setOf<SearchFilterCrtKeyUsage>({1})},
      {0, 2, SEARCH_CRT_REVOKED, true, setOf<SearchFilterCrtStatus>({0, 1, 3}), false,
       setOf<SearchFilterCrtKeyUsage>({1})},
      // Values the search does not know are kept (it ignores them), the whole
      // 32-bit range included.
      {1, 1, -2147483647 - 1, true, setOf<SearchFilterCrtStatus>({0, 1, 3}), true,
       setOf<SearchFilterCrtKeyUsage>({1, -2147483647 - 1})},
      {0, 1, 0x01020304, true, setOf<SearchFilterCrtStatus>({0, 1, 3, 0x01020304}), true,
       setOf<SearchFilterCrtKeyUsage>({1, -2147483647 - 1})},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    EXPECT_EQ(0, set(f, s.type, s.onoff, s.value));
    EXPECT_EQ(s.statusOn, f->statusFilter.on);
    EXPECT_EQ(s.statuses, f->statusFilter.statuses);
    EXPECT_EQ(s.usageOn, f->usageFilter.on);
    EXPECT_EQ(s.usages, f->usageFilter.usages);
    // The other four criteria must stay off whatever is done to these two.
    EXPECT_FALSE(f->emailFilter.on || f->serNumFilter.on || f->periodFilter.on || f->dnFilter.on);
  }
}

// The value is read from any byte address, not just an aligned one.
TEST(SearchApi, ValueNeedNotBeAligned)
{
  FilterHandle h;
  ASSERT_NE(nullptr, h.f);
  // The alignment of the array makes buf + 1 an odd address for certain. Without it the array
  // might start just below a multiple of four, and the test would pass an aligned value.
  alignas(8) char buf[16] = {};
  const std::int32_t value = SEARCH_CRT_SUSPENDED;
  std::memcpy(buf + 1, &value, 4);
  EXPECT_EQ(0, mrvSetCrtDbSearchFilterAPI(h.f, SEARCH_FILTER_STATUS, 1, buf + 1, 4));
  EXPECT_EQ(setOf<SearchFilterCrtStatus>({SEARCH_CRT_SUSPENDED}), h.f->statusFilter.statuses);
}

// A live handle of another kind.
struct OtherHandle : MRVObject {};

TEST(SearchApi, BadHandlesAreRefused)
{
  std::int32_t value = 0;
  // Live and derived from MRVObject, so being a live handle is not enough: the call must also tell
  // which kind it is.
  OtherHandle other;
  int local = 0;
  DbSearchFilter* released = nullptr;
  ASSERT_EQ(0, mrvGetDbSearchFilterCtxAPI(&released));
  ASSERT_EQ(0, mrvDeleteObjectAPI(released));
  // A local object, so it cannot land on the address released just above, as a new heap object
  // could.
  DbSearchFilter live;
  struct Case {
    const char* what;
    void* handle;
  } cases[] = {
      {"null", nullptr},
      {"another kind of handle", &other},
      {"address of a local", &local},
      {"released filter", released},
      {"inside a live filter", reinterpret_cast<char*>(&live) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Switching off needs no value, so it is tried too: the handle must be checked on both ways
    // through the call.
    for (int onoff : {0, 1})
      EXPECT_EQ(kInvPar, mrvSetCrtDbSearchFilterAPI(static_cast<DbSearchFilter*>(c.handle), SEARCH_FILTER_STATUS,
                                                    onoff, reinterpret_cast<const char*>(&value), 4));
  }
  // The last case pointed one byte into this filter; nothing may have been switched on in it.
  EXPECT_FALSE(live.isAnyFilterOn());
}

// Arguments the call refuses leave the filter as it was.
TEST(SearchApi, BadArgumentsLeaveTheFilterAlone)
{
  FilterHandle h;
  DbSearchFilter* f = h.f;
  ASSERT_NE(nullptr, f);
  // Start with one criterion on and holding a value, so that a refused call which clears, switches
  // off or adds something is noticed.
  ASSERT_EQ(0, set(f, SEARCH_FILTER_KEY_USAGE, 1, SEARCH_KU_ENCRYPTION));
  const std::int32_t value = SEARCH_CRT_REVOKED;
  const char* v = reinterpret_cast<const char*>(&value);
  // Each row spoils a single argument and keeps the others valid, so a refusal can be traced to
  // that argument.
  struct Case {
    const char* what;
    int type, onoff;
    const char* value;
    long len;
  } cases[] = {
      {"e-mail type", SEARCH_FILTER_EMAIL, 1, v, 4},
      {"serial-number type", SEARCH_FILTER_SER_NUM, 1, v, 4},
      {"period type", SEARCH_FILTER_PERIOD, 1, v, 4},
      {"name type", SEARCH_FILTER_DN, 1, v, 4},
      {"switching off another type", SEARCH_FILTER_DN, 0, v, 4},
      {"type 6", 6, 1, v, 4},
      {"negative type", -1, 0, v, 4},
      {"no value", SEARCH_FILTER_STATUS, 1, nullptr, 4},
      {"length 0", SEARCH_FILTER_STATUS, 1, v, 0},
      {"length 3", SEARCH_FILTER_KEY_USAGE, 1, v, 3},
      {"length 8", SEARCH_FILTER_STATUS, 1, v, 8},
      {"negative length", SEARCH_FILTER_KEY_USAGE, 1, v, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kInvPar, mrvSetCrtDbSearchFilterAPI(f, static_cast<SearchFilterType>(c.type), c.onoff, c.value,
                                                  c.len));
    EXPECT_FALSE(f->statusFilter.on);
    EXPECT_TRUE(f->statusFilter.statuses.empty());
    EXPECT_TRUE(f->usageFilter.on);
    EXPECT_EQ(setOf<SearchFilterCrtKeyUsage>({SEARCH_KU_ENCRYPTION}), f->usageFilter.usages);
    EXPECT_FALSE(f->emailFilter.on || f->serNumFilter.on || f->periodFilter.on || f->dnFilter.on);
  }
  // Switching off needs no value.
  EXPECT_EQ(0, mrvSetCrtDbSearchFilterAPI(f, SEARCH_FILTER_KEY_USAGE, 0, nullptr, 0));
  // The same null value that was refused with onoff 1 is accepted with onoff 0.
  EXPECT_FALSE(f->usageFilter.on);
}



// A search context over a memory database of two generated certificates.
class SearchCtxApi : public ::testing::Test {
protected:
  // The order matters: the configuration is filled before init takes it, and the database is
  // created before certificates are inserted. The counter gives each test a database name of its
  // own, so certificates of one test do not turn up in the next.
  SearchCtxApi()
  {
    static int counter = 0;
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", ("searchctx" + std::to_string(counter++)).c_str());
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
    // The name section can stay empty because -subj supplies the subject.
    suitetest::writeFile(m_dir.file("d.cnf"), "[req]\ndistinguished_name=dn\n[dn]\n");
    // The order fixes the indexes of m_der: 0 is "One", 1 is "Two".
    for (const char* cn : {"One", "Two"}) {
      std::string out;
      const std::string name(cn);
      EXPECT_TRUE(suitetest::run(m_dir,
                                 "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                                     name + ".key -config d.cnf -subj /CN=" + name + " -days 5 -outform DER -out " +
                                     name + ".der",
                                 out))
          << out;
      const auto der = suitetest::readFile<std::vector<char>>(m_dir.file(name + ".der"));
      SignedCertificate c;
      // The count of bytes read must equal the file size, so nothing is left over after the
      // certificate.
      EXPECT_EQ(c.readFromVector(der, 0), static_cast<long>(der.size()));
      EXPECT_EQ(m_ctx.certManager.crtDb().insert(c), 1);
      m_der.push_back(der);
    }
  }
  ~SearchCtxApi() override
  {
    // A test may leave its hook set; it is taken out before the database closes.
    m_ctx.revManager.setStatusHook(nullptr);
    m_ctx.dbManager.deinit();
  }

  suitetest::ScratchDir m_dir;
  // Declared before m_ctx and so destroyed after it: the context's database manager was given this
  // object's address.
  DbConfig m_config;
  MRVctx m_ctx;
  std::vector<std::vector<char>> m_der;
};

TEST_F(SearchCtxApi, RunsTheSearchIntoANewCursor)
{
  DbSearchCtx* all = nullptr;
  // A null filter is allowed and selects every certificate, here both.
  ASSERT_EQ(0, mrvGetCrtDbSearchCtxAPI(&m_ctx, nullptr, &all));
  ASSERT_NE(nullptr, all);
  EXPECT_TRUE(MRVObject::isLiveHandle(all));
  EXPECT_EQ(2, all->cursor().getCount());
  SignedCertificate* c = nullptr;
  ASSERT_EQ(1, all->cursor().getFirst(&c));
  ASSERT_NE(nullptr, c);

  // A name criterion: only the certificate of that subject.
  FilterHandle h;
  h.f->dnFilter.on = true;
  // "two" finds the subject "Two", so the letter case of the name does not matter.
  h.f->dnFilter.items = {{'n', "two"}};
  DbSearchCtx* two = nullptr;
  ASSERT_EQ(0, mrvGetCrtDbSearchCtxAPI(&m_ctx, h.f, &two));
  ASSERT_EQ(1, two->cursor().getCount());
  ASSERT_EQ(1, two->cursor().getFirst(&c));
  std::vector<char> der;
  c->writeToVector(der);
  // Compares the whole encoding, which shows that the right certificate was found and came back
  // from the database unchanged.
  EXPECT_EQ(der, m_der[1]);
  EXPECT_EQ(0, mrvDeleteObjectAPI(two));
  EXPECT_EQ(0, mrvDeleteObjectAPI(all));
}

TEST_F(SearchCtxApi, RefusesBadArgumentsAndReportsAFailedSearch)
{
  // Starts null, so the checks below can tell that a refused or failed call left no context in it.
  DbSearchCtx* out = nullptr;
  EXPECT_EQ(kInvPar, mrvGetCrtDbSearchCtxAPI(&m_ctx, nullptr, nullptr));
  EXPECT_EQ(kInvPar, mrvGetCrtDbSearchCtxAPI(nullptr, nullptr, &out));
  DbSearchFilter* released = nullptr;
  ASSERT_EQ(0, mrvGetDbSearchFilterCtxAPI(&released));
  ASSERT_EQ(0, mrvDeleteObjectAPI(released));
  // A null filter means no criteria, but a released one is refused and not treated as null.
  EXPECT_EQ(kInvPar, mrvGetCrtDbSearchCtxAPI(&m_ctx, released, &out));
  EXPECT_EQ(nullptr, out);

  // The status criterion asks the revocation manager; a failed check fails the
  // search, and no search context is handed out.
  FilterHandle h;
  ASSERT_EQ(0, set(h.f, SEARCH_FILTER_STATUS, 1, SEARCH_CRT_VALID));
  // Every check answers with a failure (5), then with the status valid.
  const auto answer = [this](int result, std::uint32_t status) {
    // Both values are captured by copy, because the hook runs during later searches, after answer
    // has returned.
    m_ctx.revManager.setStatusHook([result, status](CertificateItem& item, int& out) {
      out = result;
      item.certStatus = status;
      return true;
    });
  };
  answer(5, 0);
  // The check's own result 5 is not passed on; the search reports 158 instead.
  EXPECT_EQ(158, mrvGetCrtDbSearchCtxAPI(&m_ctx, h.f, &out));
  EXPECT_EQ(nullptr, out);
  answer(0, CRT_STATUS_VALID);
  ASSERT_EQ(0, mrvGetCrtDbSearchCtxAPI(&m_ctx, h.f, &out));
  // With the check now succeeding, the same filter lets both certificates through, so the failure
  // before left no trace in the filter or the context.
  EXPECT_EQ(2, out->cursor().getCount());
  EXPECT_EQ(0, mrvDeleteObjectAPI(out));
}

}  // namespace
