// The trusted-list C interface: argument checks and their texts, the file
// name, enumeration, install, remove, load-all and download results.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/src/tests/net/netmgr_double.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/tests/tsl/tsl_fixture.h"
#include "src/src/tsl/tslapi.h"

using namespace tsltest;

namespace {

std::string lastText()
{
  std::string t;
  ZirizTextBuffer::getInstance()->getZirizTxt(t);
  return t;
}

}  // namespace

TEST(TslApi, ArgumentsAndTexts)
{
  ManagerScope scope;
  char buf[512];
  struct Case {
    const char* name;
    std::function<int()> call;
    int code;
    const char* text;  // null: not checked
  };
  // The lambdas run in the loop, not here, on the scope's fresh manager; with no EU list in it,
  // enumeration answers 170 and a country download 189. The first case names "/nowhere" so that a
  // directory taken over despite the bad length shows in the check after the loop.
  const Case cases[] = {
      {"negative seed length", [] { return mrvInitTSLManagerAPI("x", -1, "/nowhere"); }, 20, nullptr},
      {"no country for the file name", [&] { return mrvGetTSLFilenameAPI(nullptr, buf); }, 20, "countryCode == NULL"},
      {"no buffer for the file name", [] { return mrvGetTSLFilenameAPI("PL", nullptr); }, 20, "filename == NULL"},
      {"a code that is no territory", [&] { return mrvGetTSLFilenameAPI("../x", buf); }, 20, "Niepoprawny kod kraju: ../x"},
      {"no country pointer to enumerate", [] { return mrvEnumerateTSLAPI(nullptr, nullptr, nullptr, nullptr); }, 20,
       "countryCode == NULL"},
      {"enumeration without an EU list",
       [] {
         const char* c = nullptr;
         return mrvEnumerateTSLAPI(&c, nullptr, nullptr, nullptr);
       },
       170, "Brak EU TSL"},
      {"install of a missing file", [&] { return mrvInstallTSLAPI(scope.db().file("none").c_str()); }, 56, nullptr},
      {"download of a country without an EU list", [] { return mrvNetGetTSLAPI("DE"); }, 189, nullptr},
      {"stop", [] { return mrvStopDownloadingTSLAPI(); }, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a message left by the previous case cannot pass for this one's.
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    EXPECT_EQ(c.call(), c.code);
    if (c.text != nullptr) {
      EXPECT_EQ(lastText(), c.text);
    }
  }
  // The negative length left the directory alone.
  EXPECT_EQ(TSLManager::getInstance()->getMrvDbDir(), scope.db().path());

  ASSERT_EQ(mrvInitTSLManagerAPI(nullptr, 0, "/var/db"), 0);
  // The fill leaves no zero byte in buf, so EXPECT_STREQ also shows that the call wrote the
  // terminator.
  std::memset(buf, 'z', sizeof buf);
  ASSERT_EQ(mrvGetTSLFilenameAPI("PL", buf), 0);
  EXPECT_STREQ(buf, "/var/db/tsl/PL.xml");
  ASSERT_EQ(mrvInitTSLManagerAPI("seedseedseed", 12, ""), 0);
  EXPECT_EQ(mrvLoadAllTSLAPI(), 189);
}

// The sized file name: the name and its zero fit exactly or the call answers
// 120 and leaves the buffer as it was; no buffer or no room at all is 20. The
// unsized form stops at MRV_TSL_FILENAME_MAX: a longer name is 120, unwritten.
TEST(TslApi, FileNameIntoSizedBuffer)
{
  ManagerScope scope;
  ASSERT_EQ(mrvInitTSLManagerAPI(nullptr, 0, "/var/db"), 0);
  const std::string name = "/var/db/tsl/PL.xml";
  // 18 characters and the zero make 19. In the table below 19 therefore succeeds and 18 is too
  // short (120), while 0 and -5 are refused as arguments (20).
  const long exact = static_cast<long>(name.size()) + 1;
  struct Case {
    const char* name;
    long length;
    int code;
  };
  const Case cases[] = {
      {"room for the name and its zero", exact, 0},
      {"far more room", 512, 0},
      {"no room for the zero", exact - 1, 120},
      {"one byte", 1, 120},
      {"no length", 0, 20},
      {"a negative length", -5, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 512 bytes whatever length the call is told, so in the refused cases a stray write lands
    // inside the array and shows as a changed z.
    char buf[512];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(mrvGetTSLFilenameExAPI("PL", buf, c.length), c.code);
    if (c.code == 0)
      EXPECT_STREQ(buf, name.c_str());
    else
      EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'z'));
  }
  EXPECT_EQ(mrvGetTSLFilenameExAPI("PL", nullptr, 64), 20);
  // Both pointers are null here; the text checked next shows that the country is tested first.
  EXPECT_EQ(mrvGetTSLFilenameExAPI(nullptr, nullptr, 64), 20);
  EXPECT_EQ(lastText(), "countryCode == NULL");

  // A database directory that makes the name longer than the unsized form's
  // maximum: refused, nothing written past it.
  const std::string longDir = "/" + std::string(MRV_TSL_FILENAME_MAX, 'd');
  // Its settings cannot be read there (24), the directory is set all the same.
  const int init = mrvInitTSLManagerAPI(nullptr, 0, longDir.c_str());
  ASSERT_TRUE(init == 0 || init == 24) << init;
  // The directory has MRV_TSL_FILENAME_MAX + 1 characters and "/tsl/PL.xml" adds 11. Twice the
  // maximum leaves room for that, so the sized call below succeeds with the very buffer the
  // unsized one refused.
  std::vector<char> big(2 * MRV_TSL_FILENAME_MAX, 'z');
  EXPECT_EQ(mrvGetTSLFilenameAPI("PL", big.data()), 120);
  EXPECT_EQ(std::string(big.begin(), big.end()), std::string(big.size(), 'z'));
  EXPECT_EQ(mrvGetTSLFilenameExAPI("PL", big.data(), static_cast<long>(big.size())), 0);
  EXPECT_EQ(std::string(big.data()), longDir + "/tsl/PL.xml");
}

TEST(TslApi, InstallEnumerateRemoveLoad)
{
  ASSERT_TRUE(Pki::get().ok());
  ManagerScope scope;
  suitetest::ScratchDir served;
  nettest::HttpDouble http(served.path());
  TSLManager::getInstance()->setEuListUrl(http.url("/file/eu.xml"));
  // The double must exist first, as its address goes into the pointer. The pointer carries pl's
  // certificate and the national list is signed with pl's key; the two must agree for the download
  // to succeed.
  const std::string eu = signList(euList({Pointer{"PL", http.url("/file/pl.xml"), {"pl"}}}), "eu");
  const std::string pl = signList(nationalList("PL", providerXml("P", {Service{kCaQc, kGranted, {"qca"}, {}, ""}})), "pl");
  suitetest::writeFile(served.file("eu.xml"), eu);
  suitetest::writeFile(served.file("pl.xml"), pl);
  suitetest::writeFile(scope.db().file("eu-in"), eu);
  suitetest::writeFile(scope.db().file("pl-in"), pl);

  EXPECT_EQ(mrvInstallTSLAPI(scope.db().file("eu-in").c_str()), 0);
  // The EU list installed above is current until 2099, so it is not fetched again; its pointer
  // leads to the PL list.
  EXPECT_EQ(mrvDownloadTSLAPI(), 0);  // the PL list is fetched
  EXPECT_EQ(http.count("/file/eu.xml"), 0);
  EXPECT_EQ(http.count("/file/pl.xml"), 1);
  // Both fresh: nothing more is fetched.
  EXPECT_EQ(mrvDownloadTSLAPI(), 0);
  EXPECT_EQ(http.count("/file/pl.xml"), 1);

  const char* code = nullptr;
  const char* url = nullptr;
  // Start values that the checks below would reject, so passing them shows that the call wrote its
  // outputs.
  int state = -1;
  long age = -2;
  // A null code starts the enumeration, and passing the returned code back asks for the entry
  // after it. With a single pointer the second call ends with null.
  ASSERT_EQ(mrvEnumerateTSLAPI(&code, &url, &state, &age), 0);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code, "PL");
  EXPECT_EQ(std::string(url), http.url("/file/pl.xml"));
  EXPECT_EQ(state, 1);
  EXPECT_GE(age, 0);
  ASSERT_EQ(mrvEnumerateTSLAPI(&code, &url, &state, &age), 0);
  EXPECT_EQ(code, nullptr);

  EXPECT_EQ(mrvRemoveTSLAPI("PL"), 0);
  EXPECT_FALSE(TSLManager::getInstance()->isLoaded("PL"));
  // The removal took PL out of memory only: its stored file remains, and load-all reads it again.
  EXPECT_EQ(mrvLoadAllTSLAPI(), 0);
  EXPECT_TRUE(TSLManager::getInstance()->isLoaded("PL"));
  ::unlink(scope.tslFile("PL").c_str());
  ManagerScope::clear();
  // PL's stored file is gone and the manager was emptied, so load-all reports 191 and PL has to be
  // fetched again.
  EXPECT_EQ(mrvLoadAllTSLAPI(), 191);
  EXPECT_EQ(mrvNetGetTSLAPI("PL"), 0);
  EXPECT_EQ(mrvNetGetTSLAPI("EU"), 0);
  EXPECT_EQ(mrvInstallTSLAPI(scope.db().file("pl-in").c_str()), 0);
}
