// The certificate search over a memory database of generated certificates: each
// walk chosen by the filter, the criteria with their edge cases (day bounds in
// UTC, empty and malformed e-mail patterns, serial numbers with a superfluous
// zero octet, statuses from a real CRL, undetermined and failed status checks),
// the search thread with a
// progress callback that stops it, and the two entry points agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/src/certstore/crtdb.h"
#include "src/src/certstore/crtfind.h"
#include "dbconfig.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "src/src/certstore/dbwander.h"
#include "src/src/validation/revmgr.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

using Blob = std::vector<char>;

// Leaf certificates under one CA, made once with the openssl command line.
struct Certs {
  suitetest::ScratchDir dir;
  std::map<std::string, Blob> der;

  bool sh(const std::string& cmd)
  {
    std::string out;
    const bool ok = suitetest::run(dir, cmd, out);
    EXPECT_TRUE(ok) << cmd << "\n" << out;
    return ok;
  }

  void load(const std::string& name)
  {
    sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
    der[name] = suitetest::readFile<Blob>(dir.file(name + ".der"));
  }

  void csr(const std::string& name, const std::string& subject, const std::string& ext)
  {
    suitetest::writeFile(dir.file(name + ".ext"), "subjectKeyIdentifier=hash\n" + ext);
    sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
       ".key -config d.cnf -utf8 -subj '" + subject + "' -out " + name + ".csr");
  }

  // A leaf valid for 20 days from now.
  void leaf(const std::string& name, const std::string& subject, const std::string& serial, const std::string& ext)
  {
    csr(name, subject, ext);
    sh("openssl x509 -req -in " + name + ".csr -CA CA.pem -CAkey CA.key -set_serial " + serial +
       " -days 20 -extfile " + name + ".ext -out " + name + ".pem");
    load(name);
  }

  // A leaf with the given validity (YYYYMMDDHHMMSSZ).
  void dated(const std::string& name, const std::string& serial, const std::string& from, const std::string& to)
  {
    csr(name, "/CN=" + name, "");
    suitetest::writeFile(dir.file("serial"), serial + "\n");
    sh("openssl ca -batch -notext -preserveDN -config ca.cnf -cert CA.pem -keyfile CA.key -in " + name +
       ".csr -out " + name + ".pem -startdate " + from + " -enddate " + to + " -extfile " + name + ".ext");
    load(name);
  }

  Certs()
  {
    suitetest::writeFile(dir.file("d.cnf"), "[req]\ndistinguished_name=dn\n[dn]\n");
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                         "default_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n");
    suitetest::writeFile(dir.file("index.txt"), "");
    sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout CA.key -out CA.pem "
       "-subj /CN=CA -days 30 -config d.cnf -addext basicConstraints=critical,CA:TRUE");
    leaf("alice", "/CN=Alice/emailAddress=Alice@Example.com", "0x1001",
         "keyUsage=digitalSignature\nsubjectAltName=email:alice@work.example.org\n");
    leaf("bob", "/CN=Bob", "0x81", "keyUsage=keyEncipherment,nonRepudiation\nsubjectAltName=email:bob@example.com\n");
    leaf("carol", "/CN=Carol/O=Acme", "0x2002", "");
    // An address holding the characters of a malformed pattern.
    leaf("star", "/CN=Star", "0x3003", "keyUsage=keyEncipherment\nsubjectAltName=email:a[b@example.com\n");
    dated("pin", "5001", "20260301080000Z", "20260331235959Z");
    dated("pstart", "5002", "20260301000000Z", "20260320000000Z");
    dated("plate", "5003", "20260302000000Z", "20260401000000Z");
    // The CA's CRL: bob revoked, carol on hold.
    sh("openssl ca -batch -config ca.cnf -cert CA.pem -keyfile CA.key -revoke bob.pem -crl_reason keyCompromise");
    sh("openssl ca -batch -config ca.cnf -cert CA.pem -keyfile CA.key -revoke carol.pem -crl_hold holdInstructionNone");
    sh("openssl ca -batch -config ca.cnf -cert CA.pem -keyfile CA.key -gencrl -crldays 30 -out crl.pem");
    sh("openssl crl -in crl.pem -outform DER -out crl.der");
    crl = suitetest::readFile<Blob>(dir.file("crl.der"));
  }

  Blob crl;
};

Certs& certs()
{
  static Certs* c = new Certs();
  return *c;
}

std::int64_t utc(int y, int mo, int d, int h, int mi)
{
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return static_cast<std::int64_t>(timegm(&t));
}

class CrtFindTest : public ::testing::Test {
protected:
  CrtFindTest()
  {
    static std::atomic<int> counter{0};
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", ("crtfind" + std::to_string(counter++)).c_str());
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
    m_db.init(&m_ctx);
    for (const auto& [name, der] : certs().der) {
      SignedCertificate c;
      EXPECT_EQ(c.readFromVector(der, 0), static_cast<long>(der.size()));
      EXPECT_EQ(m_db.insert(c), 1) << name;
    }
    // Walk the store once: identifier to name, and the cursor order.
    for (int r = m_db.top(); r == 1; r = m_db.next()) {
      SignedCertificate c;
      EXPECT_EQ(m_db.get(c), 1);
      int id = 0;
      EXPECT_EQ(m_db.getCrtId(id), 1);
      Blob der;
      c.writeToVector(der);
      for (const auto& [n, d] : certs().der)
        if (d == der)
          m_names[id] = n;
      m_order.push_back(id);
    }
    EXPECT_EQ(m_order.size(), certs().der.size());
    // The CA's CRL is the evidence of every status check.
    auto* crl = new SignedCertRevList();
    EXPECT_EQ(crl->readFromVector(certs().crl, 0), static_cast<long>(certs().crl.size()));
    EXPECT_EQ(rev().insertNonVer(crl), 1);
    countChecks();
  }
  ~CrtFindTest() override
  {
    rev().setStatusHook(nullptr);
    m_ctx.dbManager.deinit();
  }

  RevocationManager& rev() { return m_ctx.revManager; }

  // Counts the checks; each runs against the CRL unless `answers` holds an
  // outcome (result, status) for the certificate.
  void countChecks(std::map<std::string, std::pair<int, std::uint32_t>> answers = {},
                   std::function<void()> pause = nullptr)
  {
    m_checks = 0;
    std::map<Blob, std::pair<int, std::uint32_t>> byDer;
    for (const auto& [name, outcome] : answers)
      byDer[certs().der.at(name)] = outcome;
    rev().setStatusHook([this, byDer, pause](CertificateItem& item, int& result) {
      if (pause)
        pause();
      ++m_checks;
      Blob der;
      item.certificate.writeToVector(der);
      const auto it = byDer.find(der);
      if (it == byDer.end())
        return false;
      result = it->second.first;
      item.certStatus = it->second.second;
      return true;
    });
  }
  int checks() const { return m_checks.load(); }

  std::vector<std::string> namesOf(const std::list<long>& ids)
  {
    std::vector<std::string> out;
    for (long id : ids)
      out.push_back(m_names.count(static_cast<int>(id)) ? m_names[static_cast<int>(id)] : "?");
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v)
  {
    std::sort(v.begin(), v.end());
    return v;
  }

  DbConfig m_config;
  MRVctx m_ctx;
  CrtDb m_db;
  std::map<int, std::string> m_names;
  std::vector<int> m_order;
  std::atomic<int> m_checks{0};
};

const std::vector<std::string> kAll = {"alice", "bob", "carol", "pin", "plate", "pstart", "star"};

TEST_F(CrtFindTest, FiltersSelectWalksAndCriteria)
{
  struct Case {
    const char* label;
    std::function<void(DbSearchFilter&)> set;
    bool ok;
    std::vector<std::string> found;  // sorted
  };
  auto email = [](const char* text) {
    return [text](DbSearchFilter& f) {
      f.emailFilter.on = true;
      f.emailFilter.email = text;
    };
  };
  auto serial = [](const char* text) {
    return [text](DbSearchFilter& f) {
      f.serNumFilter.on = true;
      f.serNumFilter.serNum = text;
    };
  };
  auto dn = [](std::list<DnFilterItem> items) {
    return [items](DbSearchFilter& f) {
      f.dnFilter.on = true;
      f.dnFilter.items = items;
    };
  };
  auto usage = [](SearchFilterCrtKeyUsage u) {
    return [u](DbSearchFilter& f) {
      f.usageFilter.on = true;
      f.usageFilter.usages = {u};
    };
  };
  const Case cases[] = {
      {"every criterion off", [](DbSearchFilter&) {}, true, kAll},
      {"switches on, values not", [](DbSearchFilter& f) { f.periodFilter.on = true; }, true, kAll},
      // E-mail index: letter case ignored, subject and alternative addresses.
      {"exact subject address", email("ALICE@example.COM"), true, {"alice"}},
      {"exact alternative address", email("alice@WORK.example.org"), true, {"alice"}},
      {"unknown address", email("nobody@example.com"), true, {}},
      {"empty address accepts all", email(""), true, kAll},
      // Wildcards walk the whole store over lower-cased addresses.
      {"address pattern", email("*@example.com"), true, {"alice", "bob", "star"}},
      {"address pattern with serial",
       [&](DbSearchFilter& f) {
         email("*@example.com")(f);
         serial("81")(f);
       },
       true,
       {"bob"}},
      // An unclosed set is no pattern: looked up literally.
      {"malformed pattern, literal hit", email("a[b@example.com"), true, {"star"}},
      {"malformed pattern, no hit", email("*[b@example.com"), true, {}},
      // Serial index: content octets compared exactly.
      {"serial", serial("1001"), true, {"alice"}},
      {"serial with top bit set", serial("81"), true, {"bob"}},
      {"serial with superfluous zero octet", serial("001001"), true, {}},
      {"empty serial", serial(""), true, {}},
      // Name-field index on the first item, every item tested.
      {"first name field", dn({{'n', "alice"}}), true, {"alice"}},
      {"two fields", dn({{'n', "Carol"}, {'o', "acme"}}), true, {"carol"}},
      {"second field differs", dn({{'n', "Carol"}, {'o', "Other"}}), true, {}},
      {"first item without field", dn({{0, "ignored"}, {'n', "CAROL"}}), true, {"carol"}},
      {"field pattern", dn({{'n', "?o*"}}), true, {"bob"}},
      {"field pattern in second item", dn({{'n', "Carol"}, {'o', "A*E"}}), true, {"carol"}},
      {"first value too long", dn({{'n', std::string(257, 'x')}}), false, {}},
      {"first value at the limit", dn({{'n', std::string(256, 'x')}}), true, {}},
      // Key usage: a mixed usage is neither pure kind; no extension passes.
      {"encryption only", usage(SEARCH_KU_ENCRYPTION), true, {"carol", "pin", "plate", "pstart", "star"}},
      {"signature only", usage(SEARCH_KU_SIGNATURE), true, {"alice", "carol", "pin", "plate", "pstart"}},
      {"sign and encrypt", usage(SEARCH_KU_SIGN_AND_ENC), true, {"bob", "carol", "pin", "plate", "pstart"}},
      {"empty usage set",
       [](DbSearchFilter& f) { f.usageFilter.on = true; },
       true,
       {"carol", "pin", "plate", "pstart"}},
      // Period: the whole UTC days of the bounds, whatever their time of day.
      {"period of March",
       [](DbSearchFilter& f) {
         f.periodFilter.on = f.periodFilter.fromOn = f.periodFilter.toOn = true;
         f.periodFilter.from = utc(2026, 3, 1, 12, 34);
         f.periodFilter.to = utc(2026, 3, 31, 5, 0);
       },
       true,
       {"pin"}},
      {"period lower bound only",
       [](DbSearchFilter& f) {
         f.periodFilter.on = f.periodFilter.fromOn = true;
         f.periodFilter.from = utc(2026, 3, 1, 23, 59);
       },
       true,
       {"alice", "bob", "carol", "pin", "plate", "star"}},
      {"period upper bound only",
       [](DbSearchFilter& f) {
         f.periodFilter.on = f.periodFilter.toOn = true;
         f.periodFilter.to = utc(2026, 3, 31, 0, 0);
       },
       true,
       {"pin", "pstart"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    DbSearchFilter filter;
    k.set(filter);
    SearchWander cursor;
    EXPECT_EQ(findCertsInDb(&m_ctx, &cursor, &filter), k.ok);
    EXPECT_EQ(sorted(namesOf(cursor.ids)), k.found);
    EXPECT_EQ(cursor.context, &m_ctx);
    EXPECT_EQ(checks(), 0);
  }
}

TEST_F(CrtFindTest, WholeStoreInCursorOrder)
{
  std::list<long> want(m_order.begin(), m_order.end());
  DbSearchFilter off;
  const DbSearchFilter* offPtr = &off;
  for (const DbSearchFilter* f : {static_cast<const DbSearchFilter*>(nullptr), offPtr}) {
    SearchWander cursor;
    cursor.ids = {999, 998};  // stale content is replaced
    EXPECT_TRUE(findCertsInDb(&m_ctx, &cursor, f));
    EXPECT_EQ(cursor.ids, want);
  }
}

TEST_F(CrtFindTest, WildcardTestsOnlyWellFormedPatterns)
{
  struct Case {
    const char* email;
    std::list<DnFilterItem> items;
    bool wildcards;
  };
  const Case cases[] = {
      {"*@example.com", {}, true},
      {"a[b@example.com", {}, false},
      {"plain@example.com", {}, false},
      {nullptr, {{'n', "A?"}}, true},
      {nullptr, {{0, "A?"}, {'n', "plain"}}, false},
      {nullptr, {{'n', "plain"}, {'o', "[a-"}}, false},
  };
  for (const Case& k : cases) {
    DbSearchFilter f;
    if (k.email != nullptr) {
      f.emailFilter.on = true;
      f.emailFilter.email = k.email;
    } else {
      f.dnFilter.on = true;
      f.dnFilter.items = k.items;
    }
    std::list<long> ids;
    EXPECT_EQ(DbSearch(&ids, &m_ctx, &f).testWildcards(), k.wildcards) << (k.email ? k.email : "name");
    // A switched-off criterion holds no pattern.
    f.emailFilter.on = f.dnFilter.on = false;
    EXPECT_FALSE(DbSearch(&ids, &m_ctx, &f).testWildcards());
  }
}

TEST_F(CrtFindTest, StatusCriterion)
{
  // From the CA's CRL: bob revoked, carol on hold; the dated certificates
  // ended in March.
  struct Case {
    std::set<SearchFilterCrtStatus> wanted;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {{SEARCH_CRT_REVOKED}, {"bob"}},
      {{SEARCH_CRT_VALID}, {"alice", "star"}},
      {{SEARCH_CRT_SUSPENDED}, {"carol"}},
      {{SEARCH_CRT_VALID, SEARCH_CRT_OUT_OF_PERIOD}, {"alice", "pin", "plate", "pstart", "star"}},
      {{SEARCH_CRT_VALID, SEARCH_CRT_REVOKED, SEARCH_CRT_SUSPENDED, SEARCH_CRT_OUT_OF_PERIOD}, kAll},
      {{static_cast<SearchFilterCrtStatus>(9)}, {}},
      {{}, {}},
  };
  for (const Case& k : cases) {
    DbSearchFilter f;
    f.statusFilter.on = true;
    f.statusFilter.statuses = k.wanted;
    SearchWander cursor;
    EXPECT_TRUE(findCertsInDb(&m_ctx, &cursor, &f));
    EXPECT_EQ(sorted(namesOf(cursor.ids)), k.found);
  }

  // Undetermined (0) and unknown (7) statuses pass no wanted value.
  countChecks({{"alice", {0, 0}}, {"star", {0, 7}}});
  DbSearchFilter all;
  all.statusFilter.on = true;
  all.statusFilter.statuses = {SEARCH_CRT_VALID, SEARCH_CRT_REVOKED, SEARCH_CRT_SUSPENDED, SEARCH_CRT_OUT_OF_PERIOD};
  SearchWander undetermined;
  EXPECT_TRUE(findCertsInDb(&m_ctx, &undetermined, &all));
  EXPECT_EQ(sorted(namesOf(undetermined.ids)), (std::vector<std::string>{"bob", "carol", "pin", "plate", "pstart"}));

  // The revocation check comes last: a certificate the e-mail criterion
  // rejects costs none.
  countChecks();
  DbSearchFilter f;
  f.statusFilter.on = true;
  f.statusFilter.statuses = {SEARCH_CRT_REVOKED};
  f.emailFilter.on = true;
  f.emailFilter.email = "*b@example.com";
  SearchWander cursor;
  EXPECT_TRUE(findCertsInDb(&m_ctx, &cursor, &f));
  EXPECT_EQ(namesOf(cursor.ids), std::vector<std::string>{"bob"});
  EXPECT_EQ(checks(), 2);  // bob and star
}

TEST_F(CrtFindTest, FailedStatusCheckFailsTheSearch)
{
  countChecks({{"pin", {1, 0}}});
  DbSearchFilter f;
  f.statusFilter.on = true;
  f.statusFilter.statuses = {SEARCH_CRT_VALID, SEARCH_CRT_REVOKED, SEARCH_CRT_SUSPENDED, SEARCH_CRT_OUT_OF_PERIOD};
  SearchWander cursor;
  EXPECT_FALSE(findCertsInDb(&m_ctx, &cursor, &f));
  // The certificates accepted before the failure stay; none after it is tried.
  std::vector<std::string> before;
  for (int id : m_order) {
    if (m_names[id] == "pin")
      break;
    before.push_back(m_names[id]);
  }
  EXPECT_EQ(namesOf(cursor.ids), before);
  EXPECT_EQ(checks(), static_cast<int>(before.size()) + 1);

  // Through an index walk as well.
  f.serNumFilter.on = true;
  f.serNumFilter.serNum = "5001";
  EXPECT_FALSE(findCertsInDb(&m_ctx, &cursor, &f));
  EXPECT_TRUE(cursor.ids.empty());
}

// ---- the search thread ----

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool released = false;
};
Gate* g_gate = nullptr;

// The progress callback: waits until the search is testing its first
// certificate, asks it to stop, and returns once it has finished.
void stopAtFirst(std::atomic<bool>* stop, std::atomic<int>* found)
{
  {
    std::unique_lock<std::mutex> lock(g_gate->m);
    g_gate->cv.wait_for(lock, std::chrono::seconds(10), [] { return g_gate->entered; });
    EXPECT_EQ(found->load(), 0);
    stop->store(true);
    g_gate->released = true;
  }
  g_gate->cv.notify_all();
  // The flag stays set; the search keeps it so when it ends.
  EXPECT_TRUE(stop->load());
}

TEST_F(CrtFindTest, ProgressCallbackStopsTheSearch)
{
  Gate gate;
  g_gate = &gate;
  // Every check blocks until the callback has asked the search to stop.
  countChecks({}, [&gate] {
    std::unique_lock<std::mutex> lock(gate.m);
    gate.entered = true;
    gate.cv.notify_all();
    gate.cv.wait_for(lock, std::chrono::seconds(10), [&gate] { return gate.released; });
  });
  DbSearchFilter f;
  f.statusFilter.on = true;
  f.statusFilter.statuses = {SEARCH_CRT_VALID, SEARCH_CRT_REVOKED, SEARCH_CRT_SUSPENDED, SEARCH_CRT_OUT_OF_PERIOD};
  SearchWander cursor;
  EXPECT_TRUE(findCerts(&m_ctx, &cursor, &f, stopAtFirst));
  EXPECT_EQ(cursor.ids, std::list<long>{m_order.front()});
  EXPECT_EQ(checks(), 1);
  g_gate = nullptr;
}

int g_lastSeen = -1;
void watch(std::atomic<bool>* stop, std::atomic<int>* found)
{
  for (int i = 0; i < 10000 && !stop->load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(stop->load());
  g_lastSeen = found->load();
}

TEST_F(CrtFindTest, ThreadedSearchEqualsCallerThreadSearch)
{
  std::vector<std::function<void(DbSearchFilter&)>> filters = {
      [](DbSearchFilter&) {},
      [](DbSearchFilter& f) {
        f.emailFilter.on = true;
        f.emailFilter.email = "*@example.com";
      },
      [](DbSearchFilter& f) {
        f.usageFilter.on = true;
        f.usageFilter.usages = {SEARCH_KU_ENCRYPTION};
      },
      [](DbSearchFilter& f) {
        f.dnFilter.on = true;
        f.dnFilter.items = {{'n', std::string(300, 'x')}};
      },
  };
  for (size_t i = 0; i < filters.size(); ++i) {
    SCOPED_TRACE(i);
    DbSearchFilter f;
    filters[i](f);
    SearchWander here, there, quiet;
    const bool ok = findCertsInDb(&m_ctx, &here, &f);
    g_lastSeen = -1;
    EXPECT_EQ(findCerts(&m_ctx, &there, &f, watch), ok);
    EXPECT_EQ(there.ids, here.ids);
    EXPECT_EQ(g_lastSeen, static_cast<int>(here.ids.size()));
    EXPECT_EQ(findCerts(&m_ctx, &quiet, &f, nullptr), ok);
    EXPECT_EQ(quiet.ids, here.ids);
    EXPECT_EQ(there.context, &m_ctx);
  }
}

}  // namespace
