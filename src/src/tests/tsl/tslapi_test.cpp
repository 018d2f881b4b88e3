// The trusted-list C interface: argument checks and their texts, the file
// name, enumeration, install, remove, load-all and download results.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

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
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    EXPECT_EQ(c.call(), c.code);
    if (c.text != nullptr) {
      EXPECT_EQ(lastText(), c.text);
    }
  }
  // The negative length left the directory alone.
  EXPECT_EQ(TSLManager::getInstance()->getMrvDbDir(), scope.db().path());

  ASSERT_EQ(mrvInitTSLManagerAPI(nullptr, 0, "/var/db"), 0);
  std::memset(buf, 'z', sizeof buf);
  ASSERT_EQ(mrvGetTSLFilenameAPI("PL", buf), 0);
  EXPECT_STREQ(buf, "/var/db/tsl/PL.xml");
  ASSERT_EQ(mrvInitTSLManagerAPI("seedseedseed", 12, ""), 0);
  EXPECT_EQ(mrvLoadAllTSLAPI(), 189);
}

TEST(TslApi, InstallEnumerateRemoveLoad)
{
  ASSERT_TRUE(Pki::get().ok());
  ManagerScope scope;
  suitetest::ScratchDir served;
  nettest::HttpDouble http(served.path());
  TSLManager::getInstance()->setEuListUrl(http.url("/file/eu.xml"));
  const std::string eu = signList(euList({Pointer{"PL", http.url("/file/pl.xml"), {"pl"}}}), "eu");
  const std::string pl = signList(nationalList("PL", providerXml("P", {Service{kCaQc, kGranted, {"qca"}, {}, ""}})), "pl");
  suitetest::writeFile(served.file("eu.xml"), eu);
  suitetest::writeFile(served.file("pl.xml"), pl);
  suitetest::writeFile(scope.db().file("eu-in"), eu);
  suitetest::writeFile(scope.db().file("pl-in"), pl);

  EXPECT_EQ(mrvInstallTSLAPI(scope.db().file("eu-in").c_str()), 0);
  EXPECT_EQ(mrvDownloadTSLAPI(), 0);  // the PL list is fetched
  EXPECT_EQ(http.count("/file/eu.xml"), 0);
  EXPECT_EQ(http.count("/file/pl.xml"), 1);
  // Both fresh: nothing more is fetched.
  EXPECT_EQ(mrvDownloadTSLAPI(), 0);
  EXPECT_EQ(http.count("/file/pl.xml"), 1);

  const char* code = nullptr;
  const char* url = nullptr;
  int state = -1;
  long age = -2;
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
  EXPECT_EQ(mrvLoadAllTSLAPI(), 0);
  EXPECT_TRUE(TSLManager::getInstance()->isLoaded("PL"));
  ::unlink(scope.tslFile("PL").c_str());
  ManagerScope::clear();
  EXPECT_EQ(mrvLoadAllTSLAPI(), 191);
  EXPECT_EQ(mrvNetGetTSLAPI("PL"), 0);
  EXPECT_EQ(mrvNetGetTSLAPI("EU"), 0);
  EXPECT_EQ(mrvInstallTSLAPI(scope.db().file("pl-in").c_str()), 0);
}
