// Downloads of the EU list and a national list through the built-in HTTP
// client and through wget, against the HTTP double: plain answers, missing
// files, redirections, oversized bodies, addresses that are not http(s), a
// proxy that wants credentials, and the refresh by next-update time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "src/src/tests/net/netmgr_double.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/tests/tsl/tsl_fixture.h"

using namespace tsltest;

namespace {

class TslDownload : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Pki::get().ok());
    ASSERT_GT(http.port(), 0);
    m->getProxy(m_proxy[0], m_proxyPort, m_proxy[1], m_proxy[2]);
    m->setUseWget(GetParam());
    // The tool writes into the list directory, which the database holds.
    ASSERT_TRUE(utils::createDirectoryPathIfNotExists(scope.db().file("tsl")));
  }
  void TearDown() override
  {
    m->setUseWget(false);
    m->setProxy(m_proxy[0].c_str(), m_proxyPort, m_proxy[1].c_str(), m_proxy[2].c_str());
  }

  // Serves a signed EU list naming the PL list at `plPath` and a PL list with
  // the given next update.
  std::string serve(const std::string& plPath = "/file/pl.xml", const std::string& plNext = "2099-01-01T00:00:00Z",
                    const std::string& euNext = "2099-01-01T00:00:00Z")
  {
    const std::string eu = signList(euList({Pointer{"PL", http.url(plPath), {"pl"}}}, euNext), "eu");
    const std::string pl =
        signList(nationalList("PL", providerXml("P", {Service{kCaQc, kGranted, {"qca"}, {}, ""}}), plNext), "pl");
    suitetest::writeFile(served.file("eu.xml"), eu);
    suitetest::writeFile(served.file("pl.xml"), pl);
    return eu;
  }

  ManagerScope scope;
  suitetest::ScratchDir served;
  nettest::HttpDouble http{served.path()};
  TSLManager* m = TSLManager::getInstance();
  std::string m_proxy[3];
  int m_proxyPort = 0;
};

}  // namespace

TEST_P(TslDownload, Answers)
{
  const std::string eu = serve();
  struct Case {
    const char* name;
    std::string euUrl;
    int code;
  };
  const Case cases[] = {
      {"200", http.url("/file/eu.xml"), 0},
      {"404", http.url("/file/none.xml"), 103},
      {"redirect", http.url("/redirect/302?to=/file/eu.xml"), 0},
      {"oversize", http.url("/big/67108865"), 103},
      {"not http", "ftp://127.0.0.1/eu.xml", 103},
      {"a body that is no list", http.url("/hello"), 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerScope::clear();
    ::unlink(scope.tslFile("EU").c_str());
    m->setEuListUrl(c.euUrl);
    EXPECT_EQ(m->downloadTSL("EU"), c.code);
    EXPECT_EQ(m->isLoaded("EU"), c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(suitetest::readFile<std::string>(scope.tslFile("EU")), eu);
    }
  }
  // The national list comes from the address the EU list gives.
  m->setEuListUrl(http.url("/file/eu.xml"));
  ASSERT_EQ(m->downloadTSL("EU"), 0);
  EXPECT_EQ(m->getUrl4TSL("PL"), http.url("/file/pl.xml"));
  EXPECT_EQ(m->downloadTSL("PL"), 0);
  EXPECT_TRUE(m->isLoaded("PL"));
  EXPECT_EQ(codeOf([&] { m->getUrl4TSL("DE"); }), 20);
  EXPECT_EQ(m->downloadTSL("DE"), 20);
  ManagerScope::clear();
  EXPECT_EQ(m->getUrl4TSL("DE"), "");
  EXPECT_EQ(m->downloadTSL("DE"), 189);
  EXPECT_EQ(m->getUrl4TSL("EU"), http.url("/file/eu.xml"));
}

TEST_P(TslDownload, ThroughAProxyWithCredentials)
{
  serve();
  m->setEuListUrl(http.url("/file/eu.xml"));
  // The double is its own proxy and wants puser:ppass.
  m->setProxy("127.0.0.1", http.port(), "puser", "ppass");
  EXPECT_EQ(m->downloadTSL("EU"), 0);
  EXPECT_GE(http.count("proxy"), 1);
  m->setProxy("127.0.0.1", http.port(), "puser", "wrong");
  ManagerScope::clear();
  EXPECT_EQ(m->downloadTSL("EU"), 103);
}

TEST_P(TslDownload, RefreshByNextUpdate)
{
  // Both lists fresh: nothing is fetched.
  serve();
  m->setEuListUrl(http.url("/file/eu.xml"));
  ASSERT_EQ(m->downloadTSL("EU"), 0);
  ASSERT_EQ(m->downloadTSL("PL"), 0);
  const int euBefore = http.count("/file/eu.xml");
  const int plBefore = http.count("/file/pl.xml");
  m->downloadEUAndPLTsl();
  EXPECT_EQ(http.count("/file/eu.xml"), euBefore);
  EXPECT_EQ(http.count("/file/pl.xml"), plBefore);

  // A PL list past its next update is fetched again, the EU list is not.
  serve("/file/pl.xml", "2020-01-01T00:00:00Z");
  ASSERT_EQ(m->downloadTSL("PL"), 0);
  const int plAfter = http.count("/file/pl.xml");
  m->downloadEUAndPLTsl();
  EXPECT_EQ(http.count("/file/eu.xml"), euBefore);
  EXPECT_EQ(http.count("/file/pl.xml"), plAfter + 1);
}

INSTANTIATE_TEST_SUITE_P(Methods, TslDownload, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Wget" : "Http"; });

TEST(TslDownloadTool, MissingListDirectoryFails)
{
  ASSERT_TRUE(Pki::get().ok());
  ManagerScope scope;
  suitetest::ScratchDir served;
  nettest::HttpDouble http(served.path());
  TSLManager* m = TSLManager::getInstance();
  suitetest::writeFile(served.file("eu.xml"), signList(euList({}), "eu"));
  m->setEuListUrl(http.url("/file/eu.xml"));
  m->setMrvDbDir(scope.db().file("not/there").c_str());
  m->setUseWget(true);
  EXPECT_EQ(m->downloadTSL("EU"), 103);
  m->setUseWget(false);
}
