// The search's name criterion takes its values in the character set of the
// environment's locale: in pl_PL.ISO-8859-2 (built into a scratch LOCPATH)
// Polish letters given in ISO-8859-2 find the UTF-8 subjects exactly (without
// regard to case) and by pattern; a subject the locale cannot represent never
// matches a pattern; in the C locale a value that does not convert fails the
// search. The conversions take the locale from the environment once per
// process, so each locale runs in a child process of this test binary.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "src/src/certstore/crtdb.h"
#include "src/src/certstore/crtfind.h"
#include "dbconfig.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "src/src/certstore/dbwander.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

using Blob = std::vector<char>;

// UTF-8 text in ISO-8859-2, by glibc's converter.
std::string latin2(const std::string& utf8)
{
  iconv_t cd = iconv_open("ISO-8859-2", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size();
  size_t ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Set in the child processes: the locale they run in ("pl" or "C").
const char kChildVar[] = "CRTFIND_LOCALE_CHILD";

// Three certificates and the locale, made once.
struct Fixture {
  suitetest::ScratchDir dir;
  std::map<std::string, Blob> der;
  bool localeBuilt = false;

  bool sh(const std::string& cmd)
  {
    std::string out;
    const bool ok = suitetest::run(dir, cmd, out);
    EXPECT_TRUE(ok) << cmd << "\n" << out;
    return ok;
  }

  void cert(const std::string& name, const std::string& subject)
  {
    sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
       ".key -config d.cnf -utf8 -subj '" + subject + "' -days 10 -out " + name + ".pem");
    sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
    der[name] = suitetest::readFile<Blob>(dir.file(name + ".der"));
  }

  Fixture()
  {
    suitetest::writeFile(dir.file("d.cnf"), "[req]\ndistinguished_name=dn\nstring_mask=utf8only\n[dn]\n");
    cert("pl", "/CN=Zażółć Gęślą Jaźń/O=Łódź");
    cert("plain", "/CN=Cena 5");
    cert("euro", "/CN=Cena €5");
    if (std::getenv(kChildVar) != nullptr)
      return;  // the parent built the locale
    std::string out;
    localeBuilt = suitetest::run(dir, "mkdir -p loc && localedef -c -i pl_PL -f ISO-8859-2 loc/pl_PL.ISO-8859-2", out) ||
                  suitetest::run(dir, "test -d loc/pl_PL.ISO-8859-2", out);
    EXPECT_TRUE(localeBuilt) << out;
  }
};

Fixture& fixture()
{
  static Fixture* f = new Fixture();
  return *f;
}

class CrtFindLocaleTest : public ::testing::Test {
protected:
  CrtFindLocaleTest()
  {
    static std::atomic<int> counter{0};
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", ("crtfindloc" + std::to_string(counter++)).c_str());
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
    CrtDb& db = m_ctx.certManager.crtDb();
    for (const auto& [name, der] : fixture().der) {
      SignedCertificate c;
      EXPECT_EQ(c.readFromVector(der, 0), static_cast<long>(der.size()));
      EXPECT_EQ(db.insert(c), 1) << name;
    }
    for (int r = db.top(); r == 1; r = db.next()) {
      SignedCertificate c;
      EXPECT_EQ(db.get(c), 1);
      int id = 0;
      EXPECT_EQ(db.getCrtId(id), 1);
      Blob der;
      c.writeToVector(der);
      for (const auto& [n, d] : fixture().der)
        if (d == der)
          m_names[id] = n;
    }
  }
  ~CrtFindLocaleTest() override { m_ctx.dbManager.deinit(); }

  // The child's locale, or null in the parent.
  static const char* child() { return std::getenv(kChildVar); }

  // Runs this test again in a child process under the locale. glibc keeps a few
  // bytes of a locale loaded through LOCPATH for good; the child does not count
  // them as a leak.
  static void runChild(const std::string& test, const std::string& which, const std::string& locale)
  {
    std::string out;
    const std::string cmd = "LOCPATH='" + fixture().dir.file("loc") + "' LC_ALL=" + locale + " ASAN_OPTIONS=detect_leaks=0 " + kChildVar + "=" +
                            which + " /proc/" + std::to_string(getpid()) +
                            "/exe --gtest_filter=CrtFindLocaleTest." + test + " 2>&1";
    EXPECT_TRUE(suitetest::run(fixture().dir, cmd, out)) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  }

  // The names of the certificates found; `ok` is what the search answered.
  std::vector<std::string> find(std::list<DnFilterItem> items, bool ok = true)
  {
    DbSearchFilter f;
    f.dnFilter.on = true;
    f.dnFilter.items = std::move(items);
    SearchWander cursor;
    EXPECT_EQ(findCertsInDb(&m_ctx, &cursor, &f), ok);
    std::vector<std::string> out;
    for (long id : cursor.ids)
      out.push_back(m_names.count(static_cast<int>(id)) ? m_names[static_cast<int>(id)] : "?");
    std::sort(out.begin(), out.end());
    return out;
  }

  DbConfig m_config;
  MRVctx m_ctx;
  std::map<int, std::string> m_names;
};

TEST_F(CrtFindLocaleTest, NameItemsInIso88592)
{
  if (child() == nullptr) {
    ASSERT_TRUE(fixture().localeBuilt);
    runChild("NameItemsInIso88592", "pl", "pl_PL.ISO-8859-2");
    return;
  }
  ASSERT_STREQ(child(), "pl");
  struct Case {
    const char* label;
    std::list<DnFilterItem> items;
    std::vector<std::string> found;  // sorted
  };
  const Case cases[] = {
      {"exact name in other case", {{'n', latin2("zażółć gęślą jaźń")}}, {"pl"}},
      {"exact organisation", {{'o', latin2("ŁÓDŹ")}}, {"pl"}},
      {"exact name and organisation", {{'n', latin2("Zażółć Gęślą Jaźń")}, {'o', latin2("łódź")}}, {"pl"}},
      {"organisation differs in one letter", {{'o', latin2("Lódź")}}, {}},
      {"pattern with Polish letters", {{'n', latin2("*jaźń")}}, {"pl"}},
      {"single-letter wildcard on a Polish letter", {{'n', latin2("zaż?łć*")}}, {"pl"}},
      // The subject holding a character outside ISO-8859-2 cannot be compared
      // in the locale and never matches a pattern.
      {"pattern over a subject the locale cannot hold", {{'n', "cena*"}}, {"plain"}},
      {"exact ASCII name", {{'n', "CENA 5"}}, {"plain"}},
      // UTF-8 bytes read as ISO-8859-2 are other letters.
      {"value in UTF-8 instead of the locale", {{'n', "zażółć gęślą jaźń"}}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find(c.items), c.found) << c.label;
}

TEST_F(CrtFindLocaleTest, UnconvertibleValueFailsTheSearchInTheCLocale)
{
  if (child() == nullptr) {
    runChild("UnconvertibleValueFailsTheSearchInTheCLocale", "C", "C");
    return;
  }
  ASSERT_STREQ(child(), "C");
  // The first item starts the name-field walk: its value must convert.
  EXPECT_EQ(find({{'o', latin2("łódź")}}, false), std::vector<std::string>{});
  // A later item's value that does not convert rejects every certificate.
  EXPECT_EQ(find({{'n', "cena 5"}, {'o', latin2("łódź")}}), std::vector<std::string>{});
  EXPECT_EQ(find({{'n', "cena 5"}}), std::vector<std::string>{"plain"});
  // A pattern over subjects outside ASCII: those cannot be converted back.
  EXPECT_EQ(find({{'n', "*"}}), std::vector<std::string>{"plain"});
}

}  // namespace
